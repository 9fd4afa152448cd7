/*
 * Shows message boxes and modal forms as Qt dialogs and turns their outcome back into the
 * toolkit's answer codes. TQtMessageSink does this for message requests; QtModalHandler returns a
 * function that runs a form, either in the dedicated preferences dialog or in a TQtFormView. That
 * view paints the form's controls and lays working tree widgets over the picture. Both paths block
 * until the dialog closes.
 */
#include "vantorqt/QtDialogs.h"

#include "vantorqt/QtPreferencesDialog.h"
#include "vantorqt/QtTreeView.h"
#include "widgets/TreeView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zemfa::qt {

namespace {

// Serves both directions: Show adds buttons through it and later finds the answer by comparing its
// results with the pressed button, so two answers in use must not share a button.
QMessageBox::StandardButton ButtonOf(int32_t Answer) {
    switch (Answer) {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

QMessageBox::Icon IconOf(uint32_t Flags) {
    // The flags also carry the button set and the default button, so only the icon bits are
    // compared: MB_YESNO with MB_ICONQUESTION is 0x24, and the mask leaves 0x20.
    switch (Flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QString ControlLabel(const TSimControl& Control) {
    for (const char* Name : {"Caption", "Text"}) {
        const String Value = VarToStr(Control.GetProp(Name));
        if (!Value.empty()) return QString::fromStdString(Value);
    }
    return QString::fromStdString(Control.Name() + ": " + Control.ClassName());
}

void PaintControls(QPainter& Painter, const TSimControl& Parent, QPoint Origin) {
    for (int32_t I = 0; I < Parent.ControlCount(); ++I) {
        const TSimControl& Control = *Parent.Controls(I);
        // Skips the whole branch, so children of a hidden control are not painted either.
        if (!Control.Visible()) continue;
        const QPoint At = Origin + QPoint(Control.Left(), Control.Top());
        // Trees get no box, because AddTrees puts a real widget at the same place.
        if (dynamic_cast<const TTreeView*>(&Control) == nullptr) {
            const QRect Box(At, QSize(Control.Width(), Control.Height()));
            Painter.setPen(QColor(150, 150, 150));
            Painter.drawRect(Box.adjusted(0, 0, -1, -1));
            // Only controls without children are labelled; a container's text would run beneath
            // the controls painted inside it.
            if (Control.ControlCount() == 0) {
                Painter.setPen(Control.Enabled() ? QColor(0, 0, 0) : QColor(140, 140, 140));
                Painter.drawText(Box.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignVCenter,
                                 ControlLabel(Control));
            }
        }
        // At becomes the origin for the children: a child at 5,5 in a panel at 20,30 is drawn at
        // 25,35.
        PaintControls(Painter, Control, At);
    }
}

} // namespace

int32_t TQtMessageSink::Show(const TMessageBoxRequest& Request) {
    QMessageBox Box(IconOf(Request.Flags), QString::fromStdString(Request.Caption),
                    QString::fromStdString(Request.Text), QMessageBox::NoButton, FParent);
    for (int32_t Answer : MessageBoxButtons(Request.Flags))
        Box.addButton(ButtonOf(Answer));
    // Has to follow the loop above, as QMessageBox can only make a button the default once it has
    // been added.
    Box.setDefaultButton(ButtonOf(DefaultMessageBoxAnswer(Request.Flags)));
    const int Pressed = Box.exec();
    // With standard buttons exec returns the pressed button's own value, so the answer is found by
    // mapping each candidate again.
    for (int32_t Answer : MessageBoxButtons(Request.Flags))
        if (ButtonOf(Answer) == Pressed) return Answer;
    // Closed by the window's close button: the box's cancel, else its default.
    const std::vector<int32_t> Buttons = MessageBoxButtons(Request.Flags);
    return std::find(Buttons.begin(), Buttons.end(), IDCANCEL) != Buttons.end()
               ? IDCANCEL
               : DefaultMessageBoxAnswer(Request.Flags);
}

TQtFormView::TQtFormView(TForm& Form, std::function<void()> Changed, QWidget* Parent)
    : QWidget(Parent), FForm(Form), FChanged(std::move(Changed)) {
    AddTrees(FForm, QPoint(0, 0));
    Sync();
}

// Adds up offsets as PaintControls does, so each tree lands where the painting left its place
// free. It runs once, from the constructor; Sync refreshes the trees found then and does not look
// for new ones. Qt ownership frees the widgets: the view owns each scroll area, and the area owns
// its tree.
void TQtFormView::AddTrees(TSimControl& Control, QPoint Origin) {
    for (int32_t I = 0; I < Control.ControlCount(); ++I) {
        TSimControl& Child = *Control.Controls(I);
        const QPoint At = Origin + QPoint(Child.Left(), Child.Top());
        if (auto* Tree = dynamic_cast<TTreeView*>(&Child)) {
            auto* Area = new QScrollArea(this);
            Area->setWidget(new TQtTreeView(*Tree, FChanged));
            Area->setWidgetResizable(true);
            Area->setGeometry(QRect(At, QSize(Child.Width(), Child.Height())));
            FTrees.push_back(Area);
        }
        AddTrees(Child, At);
    }
}

void TQtFormView::Sync() {
    setMinimumSize(FForm.Width(), FForm.Height());
    // The static casts rely on AddTrees being what fills FTrees: each entry is a QScrollArea
    // holding a TQtTreeView.
    for (QWidget* Area : FTrees)
        static_cast<TQtTreeView*>(static_cast<QScrollArea*>(Area)->widget())->Sync();
    update();
}

void TQtFormView::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    PaintControls(Painter, FForm, QPoint(0, 0));
}

TModalHandler QtModalHandler(QWidget* Parent) {
    // The handler keeps the Parent pointer, so that widget must live as long as the handler is in
    // use.
    return [Parent](TForm& Form) -> TModalResult {
        if (auto* Options = dynamic_cast<TfmPreferences*>(&Form)) {
            TQtPreferencesDialog Dialog(*Options, Parent);
            return Dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
        }
        QDialog Dialog(Parent);
        Dialog.setWindowTitle(QString::fromStdString(Form.Caption()));
        auto* Layout = new QVBoxLayout(&Dialog);
        // Declared before the widget is made because the callback captures the variable by
        // reference. It is still null while the constructor runs, hence the test in the callback.
        // The reference stays valid because exec returns before this scope ends.
        TQtFormView* View = nullptr;
        View = new TQtFormView(Form, [&View] {
            // Runs before Sync so that whatever the messages change in the form is included in the
            // repaint.
            TForm::ProcessAllMessages();
            if (View != nullptr) View->Sync();
        });
        Layout->addWidget(View, 1);
        // The form's own buttons are only painted, so this pair ends the dialog. Closing the
        // window counts as a rejection and gives mrCancel.
        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        Layout->addWidget(Buttons);
        QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
        QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
        return Dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
    };
}

} // namespace zemfa::qt
