/*
 * Draws a designer form as a picture and turns clicks and drops on it into calls on the simulated
 * IDE and the owner's handlers. Painting and hit testing both take positions from DrawnRect in the
 * form's client coordinates; paintEvent shifts the painter there and ToClient shifts mouse points
 * by the same offset, so the two agree. The form is looked up by name at each use and its pointer
 * is not kept. A click or drop does not repaint here: it calls FChanged, and Sync is what resizes
 * and redraws the view.
 */
#include "vantorqt/QtDesignerView.h"

#include "idesim/FormLoader.h"
#include "rtl/DB.h"
#include "widgets/Controls.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace zemfa::qt {

namespace {

constexpr int DesignIconSize = 28;
constexpr int CaptionHeight = 22;
const char* const NodesMime = "application/x-vantor-nodes";

// Empty text gives Default, and so does text that std::stoi rejects or that overflows an int,
// since both exceptions derive from std::exception. Leading digits are enough: "12px" reads as 12.
int PropInt(const TComponent& Instance, const char* Name, int Default) {
    const String Text = ide::GetPropertyText(Instance, Name);
    try {
        return Text.empty() ? Default : std::stoi(Text);
    } catch (const std::exception&) {
        return Default;
    }
}

// A string property as shown: the form file's quotes and doubled quotes undone.
QString ShownText(const String& PropertyText) {
    QString Text = QString::fromStdString(PropertyText);
    // The length test keeps a lone quote, which both starts and ends with one, from being cut.
    // 'It''s' becomes It's; text without the outer quotes passes unchanged.
    if (Text.size() >= 2 && Text.startsWith('\'') && Text.endsWith('\''))
        Text = Text.mid(1, Text.size() - 2).replace("''", "'");
    return Text;
}

// A control's rectangle in the form's client coordinates.
QRect ControlRect(const TSimControl& Control) {
    QRect R(Control.Left(), Control.Top(), Control.Width(), Control.Height());
    for (const TSimControl* P = Control.Parent(); P != nullptr; P = P->Parent())
        R.translate(P->Left(), P->Top());
    return R;
}

// A non-visual component's box at its design position.
QRect IconRect(const TComponent& Instance) {
    return {PropInt(Instance, "Left", 0), PropInt(Instance, "Top", 0), DesignIconSize,
            DesignIconSize};
}

bool IsDrawn(const TComponent& Instance) {
    // Fields belong to their dataset's editor, not to the form's surface.
    return dynamic_cast<const TField*>(&Instance) == nullptr;
}

// The one source of positions for painting and for ComponentAt, so a change here moves both
// together. Visual controls are tested first, because inside a frame they already get the frame's
// offset through their parents. A non-visual component at 8,8 in a frame whose rectangle starts at
// 40,60 gets a 28 pixel box at 48,68.
QRect DrawnRect(const TComponent& Instance) {
    if (const auto* Control = dynamic_cast<const TSimControl*>(&Instance))
        return ControlRect(*Control);
    // A frame's non-visual components sit at their places in the frame.
    if (const auto* Frame = dynamic_cast<const ide::TInlineFrame*>(Instance.Owner()))
        return IconRect(Instance).translated(ControlRect(*Frame).topLeft());
    return IconRect(Instance);
}

// A control's label: its caption, else its name and class.
QString ControlLabel(const TComponent& Item) {
    const QString Caption = ShownText(ide::GetPropertyText(Item, "Caption"));
    return Caption.isEmpty() ? QString::fromStdString(Item.Name()) + ": " +
                                   QString::fromStdString(Item.ClassName())
                             : Caption;
}

// A frame's caption on a band of its own, drawn over what the frame holds.
void PaintFrameCaption(QPainter& Painter, const TComponent& Frame) {
    const QRect Box = DrawnRect(Frame);
    const QString Label = ControlLabel(Frame);
    const QRect Text = Painter.fontMetrics().boundingRect(Label);
    // Starts one pixel inside the frame so the outline stays visible, and is capped to the frame's
    // inner width: a label 50 wide in a frame 40 wide gets min(56, 38) = 38.
    const QRect Band(Box.left() + 1, Box.top() + 1, std::min(Text.width() + 6, Box.width() - 2),
                     Text.height() + 2);
    Painter.fillRect(Band, QColor(232, 232, 216));
    Painter.setPen(QColor(60, 60, 60));
    Painter.drawText(Band.adjusted(3, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, Label);
}

void PaintItem(QPainter& Painter, const TComponent& Item, bool Selected) {
    const QRect Box = DrawnRect(Item);
    const bool Visual = dynamic_cast<const TSimControl*>(&Item) != nullptr;
    const bool Frame = dynamic_cast<const ide::TInlineFrame*>(&Item) != nullptr;
    Painter.fillRect(Box, Visual ? QColor(255, 255, 255) : QColor(220, 228, 245));
    Painter.setPen(QColor(90, 90, 90));
    // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle given, so it
    // is shrunk by one to keep the outline inside Box.
    Painter.drawRect(Box.adjusted(0, 0, -1, -1));
    const QString Name = QString::fromStdString(Item.Name());
    if (Frame) {
        // Its caption comes after its components, on top of them.
    } else if (Visual) {
        Painter.drawText(Box.adjusted(3, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop,
                         ControlLabel(Item));
    } else {
        // Drops the first letter of the class name and shows the next three, so TQuery reads
        // "Que".
        Painter.drawText(Box, Qt::AlignCenter, QString::fromStdString(Item.ClassName()).mid(1, 3));
        // The name gets 12 pixels more than the box on each side, 52 in all, and is elided beyond
        // that. It lies outside DrawnRect, so a click on the name does not hit the component.
        const QRect Under(Box.left() - 12, Box.bottom() + 1, Box.width() + 24, 14);
        Painter.drawText(Under, Qt::AlignHCenter | Qt::AlignTop,
                         Painter.fontMetrics().elidedText(Name, Qt::ElideRight, Under.width()));
    }
    if (Selected) {
        Painter.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
        // Lands two pixels outside Box on all four sides, clear of the item's own outline.
        Painter.drawRect(Box.adjusted(-2, -2, 1, 1));
    }
}

// Owner's components, and inside each frame the frame's own; a click on a frame's
// component selects the frame, as the form holds only the frame.
void PaintItems(QPainter& Painter, const TComponent& Owner, const String& Selected) {
    for (int32_t I = 0; I < Owner.ComponentCount(); ++I) {
        const TComponent& Item = *Owner.Components(I);
        if (!IsDrawn(Item)) continue;
        PaintItem(Painter, Item, SameText(Item.Name(), Selected));
        if (dynamic_cast<const ide::TInlineFrame*>(&Item) != nullptr) {
            // The order matters: PaintItem has filled the frame's background, its contents go over
            // that, and the caption band goes last. The selection is not passed down, so a
            // component in the frame that shares its name with the selected item gets no outline.
            // Nested frames recurse the same way.
            PaintItems(Painter, Item, String());
            PaintFrameCaption(Painter, Item);
        }
    }
}

} // namespace

// Ide is kept by reference and must outlive the view. Changed must be callable, as the mouse and
// drop handlers call it without testing it.
TQtDesignerView::TQtDesignerView(ide::TSimIde& Ide, std::function<void()> Changed, QWidget* Parent)
    : QWidget(Parent), FIde(Ide), FChanged(std::move(Changed)) {
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QFont Small = font();
    Small.setPixelSize(11);
    setFont(Small);
}

// Gives nullptr when no name is set or the IDE does not find the form; callers test for that
// before using it.
TComponent* TQtDesignerView::Form() const {
    return FFormName.empty() ? nullptr : FIde.FindForm(FFormName);
}

void TQtDesignerView::SetFormName(const String& Value) {
    FFormName = Value;
    // The selected name belongs to the previous form and could match a component of the new one.
    // Only the view's outline is cleared; the IDE's selection is left as it is.
    FSelected.clear();
    Sync();
}

void TQtDesignerView::Sync() {
    // The minimum follows the form's size, so a layout cannot squeeze the view below it;
    // updateGeometry then tells the layout that the hint may have changed.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

QSize TQtDesignerView::sizeHint() const {
    const TComponent* Root = Form();
    if (Root == nullptr) return {320, 240};
    // The margins leave room for the caption bar and border: a 400 by 300 client area gives a view
    // of 420 by 344.
    return {FormLeft + ClientSize(*Root).width() + 10, FormTop + ClientSize(*Root).height() + 10};
}

QSize TQtDesignerView::ClientSize(const TComponent& Root) {
    // A data module's file declares Width and Height, a form's its client size.
    return {PropInt(Root, "ClientWidth", PropInt(Root, "Width", 400)),
            PropInt(Root, "ClientHeight", PropInt(Root, "Height", 300))};
}

void TQtDesignerView::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), QColor(128, 128, 128));
    const TComponent* Root = Form();
    if (Root == nullptr) return;
    const QRect Client(QPoint(FormLeft, FormTop), ClientSize(*Root));
    const QRect Caption(FormLeft, FormTop - CaptionHeight, Client.width(), CaptionHeight);
    Painter.fillRect(Caption.adjusted(-2, -2, 2, 0), QColor(0, 84, 166));
    Painter.setPen(Qt::white);
    Painter.drawText(Caption.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     ShownText(ide::GetPropertyText(*Root, "Caption")));
    // Fills two pixels beyond the client area on the left, right and bottom; the next fill covers
    // the middle and leaves the rest as the border.
    Painter.fillRect(Client.adjusted(-2, 0, 2, 2), QColor(0, 84, 166));
    Painter.fillRect(Client, QColor(240, 240, 240));
    Painter.setPen(QColor(160, 160, 160));
    for (int Y = Client.top(); Y < Client.bottom(); Y += 8)
        for (int X = Client.left(); X < Client.right(); X += 8)
            Painter.drawPoint(X, Y);
    // Client is in view coordinates, so the clip has to be set before the translation. After it,
    // items are painted at their client coordinates and cannot spill over the border.
    Painter.setClipRect(Client);
    Painter.translate(Client.topLeft());
    PaintItems(Painter, *Root, FSelected);
}

QRect TQtDesignerView::ClientRect() const {
    const TComponent* Root = Form();
    if (Root == nullptr) return {};
    return {QPoint(FormLeft, FormTop), ClientSize(*Root)};
}

QPoint TQtDesignerView::ToClient(const QPoint& P) {
    return P - QPoint(FormLeft, FormTop);
}

TComponent* TQtDesignerView::ComponentAt(const QPoint& P) const {
    const TComponent* Root = Form();
    if (Root == nullptr) return nullptr;
    // The last drawn is on top.
    for (int32_t I = Root->ComponentCount() - 1; I >= 0; --I) {
        TComponent* Item = Root->Components(I);
        if (IsDrawn(*Item) && DrawnRect(*Item).contains(P)) return Item;
    }
    return nullptr;
}

void TQtDesignerView::mousePressEvent(QMouseEvent* Event) {
    if (Form() == nullptr) return;
    TComponent* Hit = ComponentAt(ToClient(Event->position().toPoint()));
    FSelected = Hit != nullptr ? Hit->Name() : String();
    // The IDE takes the selection as form and component joined by a dot, such as Form1.Button1. A
    // click on no component passes an empty list, which clears it. FChanged comes last so that the
    // owner sees the new selection.
    FIde.Select(Hit != nullptr ? std::vector<String>{FFormName + "." + FSelected}
                               : std::vector<String>{});
    FChanged();
}

void TQtDesignerView::dragEnterEvent(QDragEnterEvent* Event) {
    // Qt sends move events only after the enter event is accepted, so the position is not judged
    // here but in dragMoveEvent.
    if (Form() != nullptr && Event->mimeData()->hasFormat(NodesMime)) Event->acceptProposedAction();
}

void TQtDesignerView::dragMoveEvent(QDragMoveEvent* Event) {
    const QPoint P = ToClient(Event->position().toPoint());
    // Asked again at each move, since the answer depends on the point. Without an Over handler the
    // drop is refused.
    if (Form() != nullptr && Event->mimeData()->hasFormat(NodesMime) && FDrop.Over &&
        FDrop.Over(FFormName, P.x(), P.y()))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TQtDesignerView::dropEvent(QDropEvent* Event) {
    if (!FDrop.Drop || Form() == nullptr) return;
    const QPoint P = ToClient(Event->position().toPoint());
    Event->acceptProposedAction();
    // Runs before FChanged, so the owner refreshes with the drop already carried out.
    FDrop.Drop(FFormName, P.x(), P.y());
    FChanged();
}

} // namespace zemfa::qt
