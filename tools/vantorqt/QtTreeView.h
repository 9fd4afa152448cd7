// A headless tree view drawn with its own geometry (rows of 18 pixels, text at
// 19 + 19 x level) beside a gutter for the expand buttons; clicks, drags and context
// requests go to the headless tree in its coordinates.
#pragma once

#include "widgets/TreeView.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <vector>

namespace zemfa::qt {

// What the tree forwards that only its owner knows how to deliver.
struct TTreeInput {
    // Mouse down at the model's (X, Y); Right for the right button. Default: the
    // headless tree's own selection rules.
    std::function<void(bool Right, bool Ctrl, bool Shift, int32_t X, int32_t Y)> MouseDown;
    // The context menu at the model's (X, Y); Global is the screen point.
    std::function<void(int32_t X, int32_t Y, const QPoint& Global)> ContextMenu;
    std::function<void(int32_t X, int32_t Y)> DoubleClick;
    // A drag leaves the tree; returns whether the model let it start.
    std::function<bool()> StartDrag;
    std::function<void()> EndDrag;
    // A child control of the tree (the item button) was clicked; Global is the screen
    // point of its bottom-left corner.
    std::function<void(TSimControl& Control, const QPoint& Global)> ControlClick;
    // A drag over the tree at the model's (X, Y): whether it may drop there; the drop.
    std::function<bool(int32_t X, int32_t Y)> DragOver;
    std::function<void(int32_t X, int32_t Y)> DragDrop;
    // A key with its virtual-key code (letters and digits as their upper-case code).
    std::function<void(uint16_t Key, bool Ctrl, bool Shift)> KeyDown;
    // How a node's text is drawn (colour and weight).
    std::function<void(const TTreeNode& Node, QColor& Colour, bool& Bold)> Look;
    // Runs after the nodes are drawn (the model places its item button then).
    std::function<void()> AfterDraw;
};

class TQtTreeView : public QWidget {
public:
    TQtTreeView(TTreeView& Tree, std::function<void()> Changed, QWidget* Parent = nullptr);

    TTreeInput& Input() { return FInput; }
    // Re-reads the images and the size after the model changed.
    void Sync();
    QSize sizeHint() const override;
    // Where the node's image is drawn, in the widget's coordinates; empty when the node
    // is not shown.
    QRect IconRect(const TTreeNode& Node) const;

    // Left of the model's x = 0.
    static constexpr int Gutter = TreeIndent;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void PaintNode(QPainter& Painter, const TTreeNode& Node, int Row);
    void DefaultMouseDown(bool Right, bool Ctrl, int32_t X, int32_t Y);
    TSimControl* ControlAt(const QPoint& P) const;
    // The node whose expand button is at P, or nullptr.
    TTreeNode* ExpanderAt(const QPoint& P) const;

    TTreeView& FTree;
    std::function<void()> FChanged;
    TTreeInput FInput;
    std::vector<QIcon> FIcons;
    const TImageList* FIconSource = nullptr;
    int32_t FIconChanges = -1;
    QPoint FPressPoint;
    bool FPressed = false;
};

} // namespace zemfa::qt
