/*
 * Paints a model tree and turns mouse, key and drag events into calls on it. Rows follow
 * VisibleNodes at a fixed height, so painting, hit tests and size come from the same list. The
 * model's x coordinates begin behind Gutter: drawing adds it, and the event handlers subtract it
 * before they call the model. Functions set in FInput replace the built-in reactions or add to the
 * painting. Handled input ends with FChanged, which lets the owner bring the view up to date
 * through Sync.
 */
#include "vantorqt/QtTreeView.h"

#include "vantorqt/QtImages.h"
#include "vantorqt/QtMenus.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zemfa::qt {

namespace {

// 7 pixels a character, as the model measures text.
QFont TreeFont() {
    QFont Font("DejaVu Sans Mono");
    Font.setStyleHint(QFont::Monospace);
    Font.setPixelSize(11);
    return Font;
}

// The platform's virtual-key code of a Qt key; 0 for keys the models do not read.
uint16_t VirtualKey(int Key) {
    switch (Key) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    // The function keys are consecutive in both numberings: F5 gives 112 + 4 = 116.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F12)
        return static_cast<uint16_t>(112 + Key - Qt::Key_F1);
    // For letters and digits both numberings use the upper-case ASCII code, such as 65 for A, so
    // the value passes unchanged.
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return static_cast<uint16_t>(Key);
    return 0;
}

} // namespace

// Changed must hold a function, because the event handlers call it without a test. The view keeps
// a reference to Tree, which must therefore outlive it.
TQtTreeView::TQtTreeView(TTreeView& Tree, std::function<void()> Changed, QWidget* Parent)
    : QWidget(Parent), FTree(Tree), FChanged(std::move(Changed)) {
    setFont(TreeFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    Sync();
}

void TQtTreeView::Sync() {
    // Converting the pictures is the costly part of a refresh: only when they changed.
    const TImageList* Images = FTree.Images();
    // -1 stands for having no image list.
    const int32_t Changes = Images != nullptr ? Images->ChangeCount() : -1;
    // The list is compared as well as its counter, since two different lists can have the same
    // count.
    if (Images != FIconSource || Changes != FIconChanges) {
        FIcons = Images != nullptr ? ImageListIcons(*Images) : std::vector<QIcon>();
        FIconSource = Images;
        FIconChanges = Changes;
    }
    // In a resizable scroll area the minimum size brings up the scroll bars; without it a long
    // tree would be squeezed into the visible part.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

// Takes the widest visible row, but at least 200 pixels, and one row height for each visible node.
// An empty tree still asks for one row.
QSize TQtTreeView::sizeHint() const {
    int Width = 200;
    const std::vector<TTreeNode*> Nodes = FTree.VisibleNodes();
    for (const TTreeNode* Node : Nodes)
        Width = std::max(Width, Gutter + TreeIndent * (Node->Level() + 1) +
                                    TreeCharWidth * static_cast<int>(Node->Text().size()) + 24);
    return {Width, std::max(TreeRowHeight, TreeRowHeight * static_cast<int>(Nodes.size()))};
}

// Gives the place where PaintNode draws the icon, one pixel below the row's top. A node that is
// not visible, such as one under a collapsed parent, gives an empty rectangle.
QRect TQtTreeView::IconRect(const TTreeNode& Node) const {
    const std::vector<TTreeNode*> Nodes = FTree.VisibleNodes();
    const auto At = std::find(Nodes.begin(), Nodes.end(), &Node);
    if (At == Nodes.end()) return {};
    const int Row = static_cast<int>(At - Nodes.begin());
    return {Gutter + TreeIndent * Node.Level(), Row * TreeRowHeight + 1, 16, 16};
}

void TQtTreeView::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    const std::vector<TTreeNode*> Nodes = FTree.VisibleNodes();
    for (size_t Row = 0; Row < Nodes.size(); ++Row)
        PaintNode(Painter, *Nodes[Row], static_cast<int>(Row));
    // Runs before the controls are read, so a handler that moves or hides one affects this same
    // painting.
    if (FInput.AfterDraw) FInput.AfterDraw();
    // Child controls (the item button) where the model put them.
    for (int32_t I = 0; I < FTree.ControlCount(); ++I) {
        const TSimControl* Control = FTree.Controls(I);
        if (!Control->Visible()) continue;
        const TRect R = Control->BoundsRect();
        const QRect Box(Gutter + R.Left, R.Top, R.Width(), R.Height());
        Painter.fillRect(Box, palette().button());
        Painter.setPen(palette().color(QPalette::Mid));
        // A one-pixel outline reaches one pixel past the rectangle at the right and bottom, so the
        // box is made smaller to stay within the control's bounds.
        Painter.drawRect(Box.adjusted(0, 0, -1, -1));
        Painter.setPen(palette().color(QPalette::ButtonText));
        Painter.drawText(Box, Qt::AlignCenter, "...");
    }
}

void TQtTreeView::PaintNode(QPainter& Painter, const TTreeNode& Node, int Row) {
    const int Y = Row * TreeRowHeight;
    const int Level = Node.Level();
    if (Node.HasChildren()) {
        // ExpanderAt tests the strip that starts at Gutter * Level, so a change of position here
        // must be made there too.
        const QRect Box(Gutter * Level + 5, Y + 4, 9, 9);
        Painter.setPen(palette().color(QPalette::Mid));
        Painter.drawRect(Box);
        Painter.setPen(palette().color(QPalette::Text));
        Painter.drawLine(Box.left() + 2, Box.center().y(), Box.right() - 2, Box.center().y());
        // The upright stroke turns the minus of an open node into the plus of a closed one.
        if (!Node.Expanded())
            Painter.drawLine(Box.center().x(), Box.top() + 2, Box.center().x(), Box.bottom() - 2);
    }
    // A selected node without a selected picture of its own falls back to its normal one.
    const int32_t Image =
        Node.Selected() && Node.SelectedIndex() >= 0 ? Node.SelectedIndex() : Node.ImageIndex();
    if (Image >= 0 && Image < static_cast<int32_t>(FIcons.size()))
        FIcons[static_cast<size_t>(Image)].paint(&Painter, Gutter + TreeIndent * Level, Y + 1, 16,
                                                 16);
    const TRect Text = Node.DisplayRect(true);
    // Only the horizontal extent comes from the model; the height follows from the row number.
    const QRect TextBox(Gutter + Text.Left, Y, Text.Width() + 4, TreeRowHeight);
    if (Node.Selected()) {
        Painter.fillRect(TextBox, palette().highlight());
        Painter.setPen(palette().color(QPalette::HighlightedText));
    } else {
        QColor Colour = palette().color(QPalette::Text);
        bool Bold = false;
        // Asked only for unselected nodes, so the highlight colours win over the handler's. It
        // starts from the normal text colour and a plain font.
        if (FInput.Look) FInput.Look(Node, Colour, Bold);
        QFont Font = font();
        Font.setBold(Bold);
        Painter.setFont(Font);
        Painter.setPen(Colour);
    }
    Painter.drawText(TextBox.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(Node.Text()));
    // Puts the plain font back, or a bold node would make the next selected one bold.
    Painter.setFont(font());
}

TTreeNode* TQtTreeView::ExpanderAt(const QPoint& P) const {
    const std::vector<TTreeNode*> Nodes = FTree.VisibleNodes();
    const int Row = P.y() / TreeRowHeight;
    // Division rounds toward zero, so a y of -1 would count as row 0 without the first test.
    if (P.y() < 0 || Row >= static_cast<int>(Nodes.size())) return nullptr;
    TTreeNode* Node = Nodes[static_cast<size_t>(Row)];
    const int Left = Gutter * Node->Level();
    return Node->HasChildren() && P.x() >= Left && P.x() < Left + Gutter ? Node : nullptr;
}

// Searches backwards because later controls are painted on top, so the one the user sees wins.
TSimControl* TQtTreeView::ControlAt(const QPoint& P) const {
    for (int32_t I = FTree.ControlCount() - 1; I >= 0; --I) {
        TSimControl* Control = FTree.Controls(I);
        if (Control->Visible() && Control->BoundsRect().Contains({P.x() - Gutter, P.y()}))
            return Control;
    }
    return nullptr;
}

// X and Y are already the model's coordinates. A right click on a selected node leaves the
// selection alone, so a menu can apply to several nodes; on an unselected node it selects that one
// first.
void TQtTreeView::DefaultMouseDown(bool Right, bool Ctrl, int32_t X, int32_t Y) {
    TTreeNode* Node = FTree.GetNodeAt(X, Y);
    if (Node == nullptr) return;
    if (Ctrl && !Right && FTree.MultiSelect())
        FTree.Select(Node, true);
    else if (!Node->Selected() || !Right)
        FTree.SetSelected(Node);
}

void TQtTreeView::mousePressEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    const bool Right = Event->button() == Qt::RightButton;
    // Arms a possible drag. The expander and control branches disarm it again, so a drag cannot
    // begin there.
    FPressed = Event->button() == Qt::LeftButton;
    FPressPoint = P;
    // The order decides who gets the click: the expander, then a control on top of the row, then
    // the row. A right click skips the first two and goes to the row.
    if (TTreeNode* Node = ExpanderAt(P); Node != nullptr && !Right) {
        Node->Expanded() ? Node->Collapse(false) : Node->Expand(false);
        FPressed = false;
    } else if (TSimControl* Control = ControlAt(P); Control != nullptr && !Right) {
        const TRect R = Control->BoundsRect();
        // The handler gets the screen position of the control's lower left corner.
        if (FInput.ControlClick)
            FInput.ControlClick(*Control, mapToGlobal(QPoint(Gutter + R.Left, R.Bottom)));
        FPressed = false;
    } else {
        const bool Ctrl = Event->modifiers() & Qt::ControlModifier;
        const bool Shift = Event->modifiers() & Qt::ShiftModifier;
        if (FInput.MouseDown)
            FInput.MouseDown(Right, Ctrl, Shift, P.x() - Gutter, P.y());
        else
            DefaultMouseDown(Right, Ctrl, P.x() - Gutter, P.y());
    }
    FChanged();
}

void TQtTreeView::mouseMoveEvent(QMouseEvent* Event) {
    if (!FPressed || !(Event->buttons() & Qt::LeftButton)) return;
    // A small movement during a click is not yet a drag: 3 pixels across and 4 down count as 7
    // against the platform's distance.
    if ((Event->position().toPoint() - FPressPoint).manhattanLength() <
        QApplication::startDragDistance())
        return;
    // Cleared before the handler is asked, so a refused drag is not offered again until the next
    // press.
    FPressed = false;
    if (!FInput.StartDrag || !FInput.StartDrag()) return;
    auto* Drag = new QDrag(this);
    auto* Data = new QMimeData;
    // The format carries no nodes; the drop side knows the drag by its source widget.
    Data->setData("application/x-vantor-nodes", QByteArray());
    Drag->setMimeData(Data);
    // Waits until the drag is over, with dropEvent running inside this call. EndDrag follows after
    // a drop and after a cancelled drag alike.
    Drag->exec(Qt::CopyAction);
    if (FInput.EndDrag) FInput.EndDrag();
    FChanged();
}

// Qt sends the second press of a double click here and not to mousePressEvent, so the first press
// has already been handled.
void TQtTreeView::mouseDoubleClickEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (FInput.DoubleClick) {
        FInput.DoubleClick(P.x() - Gutter, P.y());
    } else if (TTreeNode* Node = FTree.GetNodeAt(P.x() - Gutter, P.y()); Node != nullptr) {
        Node->Expanded() ? Node->Collapse(false) : Node->Expand(false);
    }
    FChanged();
}

void TQtTreeView::contextMenuEvent(QContextMenuEvent* Event) {
    const int32_t X = Event->pos().x() - Gutter;
    const int32_t Y = Event->pos().y();
    if (FInput.ContextMenu) {
        FInput.ContextMenu(X, Y, Event->globalPos());
    } else if (auto* Popup = dynamic_cast<TPopupMenu*>(FTree.GetComponentProp("PopupMenu"))) {
        ExecPopup(*Popup, X, Y, Event->globalPos(), FChanged);
    }
    // Needed even after ExecPopup, which calls FChanged only when an item was clicked.
    FChanged();
}

void TQtTreeView::keyPressEvent(QKeyEvent* Event) {
    const uint16_t Key = VirtualKey(Event->key());
    // Keys without a code or a handler go to the base class, which passes them on to the parents,
    // so a dialog can still react to Enter or Escape.
    if (Key == 0 || !FInput.KeyDown) {
        QWidget::keyPressEvent(Event);
        return;
    }
    FInput.KeyDown(Key, Event->modifiers() & Qt::ControlModifier,
                   Event->modifiers() & Qt::ShiftModifier);
    FChanged();
}

// Only drags from this same view are let in; whether a place allows the drop is decided on each
// move.
void TQtTreeView::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->source() == this && FInput.DragOver) Event->acceptProposedAction();
}

void TQtTreeView::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (Event->source() == this && FInput.DragOver && FInput.DragOver(P.x() - Gutter, P.y()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

// Runs before EndDrag, so state set up by StartDrag is still there for the handler.
void TQtTreeView::dropEvent(QDropEvent* Event) {
    const QPoint P = Event->position().toPoint();
    if (Event->source() != this || !FInput.DragDrop) return;
    Event->acceptProposedAction();
    FInput.DragDrop(P.x() - Gutter, P.y());
    FChanged();
}

} // namespace zemfa::qt
