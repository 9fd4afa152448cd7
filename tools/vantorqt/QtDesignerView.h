// A form of the simulated designer: its client area with a dot grid, visual controls as
// labelled rectangles at their bounds, the other components as labelled boxes at their
// design positions. Clicks select in the designer; drops go to the owner's handler.
#pragma once

#include "idesim/SimIde.h"

#include <QWidget>

#include <functional>

namespace zemfa::qt {

// What the tool window's tree drags, over a form at a point of the form's client
// coordinates: whether it may drop there, and the drop. The environment finds the
// control under the point.
struct TDesignerDrop {
    std::function<bool(const String& FormName, int32_t X, int32_t Y)> Over;
    std::function<void(const String& FormName, int32_t X, int32_t Y)> Drop;
};

class TQtDesignerView : public QWidget {
public:
    TQtDesignerView(ide::TSimIde& Ide, std::function<void()> Changed, QWidget* Parent = nullptr);

    // The open form to show; empty shows nothing.
    void SetFormName(const String& Value);
    const String& FormName() const { return FFormName; }
    TDesignerDrop& DropInput() { return FDrop; }
    // The form's client area in the view, at the size its file declares; empty without one.
    QRect ClientRect() const;
    void Sync();
    QSize sizeHint() const override;

    // The form's client area starts here, below its caption bar.
    static constexpr int FormLeft = 10;
    static constexpr int FormTop = 34;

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
    TDesignerDrop FDrop;
};

} // namespace zemfa::qt
