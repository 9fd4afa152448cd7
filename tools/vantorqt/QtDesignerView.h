// A form of the simulated designer: its client area with a dot grid, visual controls as
// labelled rectangles at their bounds, the other components as labelled boxes at their
// design positions. Clicks select in the designer; drops go to the owner's handler.
#pragma once

#include "idesim/SimIde.h"

#include <QWidget>

#include <functional>

namespace zemfa::qt {

// A drop of what the tool window's tree drags: the form, the control under the point
// (empty: the form) and the point in the form's client coordinates.
using TDropHandler =
    std::function<void(const String& FormName, const String& TargetName, int32_t X, int32_t Y)>;

class TQtDesignerView : public QWidget {
public:
    TQtDesignerView(ide::TSimIde& Ide, std::function<void()> Changed, QWidget* Parent = nullptr);

    // The open form to show; empty shows nothing.
    void SetFormName(const String& Value);
    const String& FormName() const { return FFormName; }
    void SetDropHandler(TDropHandler Handler) { FDropHandler = std::move(Handler); }
    void Sync();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    TComponent* Form() const;
    static QSize ClientSize(const TComponent& Root);
    // A point of the view in the form's client coordinates.
    static QPoint ToClient(const QPoint& P);
    // The component drawn at P (client coordinates), or nullptr.
    TComponent* ComponentAt(const QPoint& P) const;

    ide::TSimIde& FIde;
    std::function<void()> FChanged;
    String FFormName;
    String FSelected;
    TDropHandler FDropHandler;
};

} // namespace zemfa::qt
