/*
 * Shows the wizard's form model as a Qt dialog. The model holds the wizard's state: a widget's
 * signal goes through Act, which runs one operation of the model and then has Refresh copy the
 * whole model back into the widgets. FRefreshing keeps the signals raised by that copying from
 * reaching the model again. The constructor builds pages and buttons before the first Refresh,
 * since the Sync methods find the widgets by their object names. Once the model has a modal
 * result, Act closes the dialog.
 */
#include "migwizardqt/QtWizardWindow.h"

#include "migwizard/WizardPicture.h"
#include "vantorqt/QtImages.h"
#include "vantorqt/QtModelWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zemfa::qt {

namespace {

// The page's fixed text at Index (WizardPageTexts), for the labels the model keeps no
// control of.
QString PageText(TWizardPage Page, size_t Index) {
    return Q(WizardPageTexts(Page).at(Index));
}

QLabel* NewTitle(const QString& Text) {
    auto* Label = new QLabel(Text);
    QFont Font = Label->font();
    Font.setBold(true);
    Label->setFont(Font);
    return Label;
}

QLabel* NewText(const QString& Text) {
    auto* Label = new QLabel(Text);
    Label->setWordWrap(true);
    return Label;
}

// "Undo files (*.reu)|*.reu|All files (*.*)|*.*" as Qt's "Undo files (*.reu);;All ...".
QString QtFilter(const String& Filter) {
    // The parts alternate between a name and its bare pattern, so the step of 2 keeps the names.
    // Qt reads the pattern from the brackets in the name, so each name must carry it there.
    const QStringList Parts = Q(Filter).split('|');
    QStringList Names;
    for (qsizetype I = 0; I < Parts.size(); I += 2)
        Names << Parts[I];
    return Names.join(";;");
}

// "/a/b.reu" gives "/a". A bare file name gives an empty string, and so does a file directly under
// the root, where the slash is at 0.
String FolderOf(const String& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == String::npos ? String() : Path.substr(0, Slash);
}

// Widget must not be null, so the names passed by the callers have to match those given in
// BuildPages and BuildButtons. Widgets that are neither button nor label get just their enabled
// state.
void SyncControl(QWidget* Widget, const TWizControl& Model) {
    Widget->setEnabled(Model.Enabled);
    if (auto* Button = qobject_cast<QAbstractButton*>(Widget)) Button->setText(Q(Model.Caption));
    if (auto* Label = qobject_cast<QLabel*>(Widget)) Label->setText(Q(Model.Caption));
}

// setChecked raises toggled but not clicked, and the window listens to clicked. Qt also refuses to
// uncheck the checked button of an exclusive group, so of two partners the model must have one
// checked.
void SyncCheck(QAbstractButton* Button, const TWizCheck& Model) {
    SyncControl(Button, Model);
    // A radio button is unchecked by checking its partner.
    if (Model.Checked || qobject_cast<QCheckBox*>(Button) != nullptr)
        Button->setChecked(Model.Checked);
}

void SyncCombo(QComboBox* Box, const TWizCombo& Model) {
    SyncControl(Box, Model);
    QStringList Items;
    for (const String& Item : Model.Items)
        Items << Q(Item);
    QStringList Shown;
    for (int I = 0; I < Box->count(); ++I)
        Shown << Box->itemText(I);
    // The list is rebuilt only when it differs, because clear() drops the current entry and the
    // typed text.
    if (Shown != Items) {
        Box->clear();
        Box->addItems(Items);
    }
    // This follows the rebuild because adding items to an empty editable box puts the first one
    // into the edit field. Equal text is left alone: a refresh follows each keystroke, and setting
    // the text again would move the cursor.
    if (Box->isEditable() && Box->currentText() != Q(Model.Text)) Box->setEditText(Q(Model.Text));
}

void SyncList(QListWidget* List, const TWizCheckList& Model) {
    SyncControl(List, Model);
    // Comparing the sizes first keeps the index into Model.Items in range. Rows whose names still
    // match are kept, which matters when the refresh comes from an itemChanged signal: the item
    // being reported must not be deleted then.
    bool Same = List->count() == static_cast<int>(Model.Items.size());
    for (int I = 0; Same && I < List->count(); ++I)
        Same = List->item(I)->text() == Q(Model.Items[static_cast<size_t>(I)].Name);
    if (!Same) {
        List->clear();
        for (const TWizCheckListItem& Item : Model.Items) {
            // The constructor appends the row to List, which owns it.
            auto* Row = new QListWidgetItem(Q(Item.Name), List);
            Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable);
        }
    }
    // Check marks are set for kept and new rows alike; here the rows and Model.Items have the same
    // length and order.
    for (int I = 0; I < List->count(); ++I)
        List->item(I)->setCheckState(Model.Items[static_cast<size_t>(I)].Checked ? Qt::Checked
                                                                                 : Qt::Unchecked);
}

QComboBox* NewHistoryBox(const char* Name) {
    auto* Box = Named(new QComboBox, Name);
    Box->setEditable(true);
    // The model keeps the history; Enter must not add to it.
    Box->setInsertPolicy(QComboBox::NoInsert);
    return Box;
}

QRect InWindow(const QWidget& Window, const QWidget& Widget) {
    return QRect(Widget.mapTo(&Window, QPoint(0, 0)), Widget.size());
}

// A rectangle at 10, 20 that is 100 wide and 50 high, named "page", gives "page 10 20 100 50" and
// a line break.
String AreaLine(const char* Name, const QRect& R) {
    return Format("%s %d %d %d %d\n", {String(Name), R.x(), R.y(), R.width(), R.height()});
}

} // namespace

TChooser QtChooser(QWidget* Parent) {
    // Parent is kept as a plain pointer and must still exist when the chooser is called. The
    // constructor passes the window itself, which holds the chooser.
    return [Parent](const TChooseRequest& Request) -> std::optional<String> {
        const QString Chosen =
            Request.Folder
                ? QFileDialog::getExistingDirectory(Parent, Q(Request.Title),
                                                    Q(Request.StartFolder))
                : QFileDialog::getOpenFileName(Parent, Q(Request.Title), Q(Request.StartFolder),
                                               QtFilter(Request.Filter));
        // Qt returns an empty string when the user cancels.
        if (Chosen.isEmpty()) return std::nullopt;
        return Chosen.toStdString();
    };
}

// An empty Chooser is replaced by Qt's own file dialogs. Form is kept by reference and must
// outlive the window.
TQtWizardWindow::TQtWizardWindow(TJexWizardForm& Form, TChooser Chooser, QWidget* Parent)
    : QDialog(Parent), FForm(Form), FChooser(Chooser ? std::move(Chooser) : QtChooser(this)) {
    setMinimumSize(TWizardForm::ClientWidth, TWizardForm::ClientHeight);
    auto* Main = new QVBoxLayout(this);
    auto* Top = new QHBoxLayout;
    FPicture = Named(new QLabel, "Image1");
    FPicture->setPixmap(QPixmap::fromImage(ToQImage(WizardSideBitmap())));
    FPicture->setAlignment(Qt::AlignTop);
    Top->addWidget(FPicture);
    FPages = Named(new QStackedWidget, "StepsPageControl");
    FPages->setMinimumWidth(TWizardForm::ClientWidth - WizardPictureWidth);
    Top->addWidget(FPages, 1);
    Main->addLayout(Top, 1);
    auto* Line = new QFrame;
    Line->setFrameShape(QFrame::HLine);
    Main->addWidget(Line);
    // The pages come before the buttons, and both before Refresh, which uses the widgets it looks
    // up without testing for null.
    BuildPages();
    BuildButtons();
    // The window is not visible yet, so moveEvent does not write this position back to the form.
    move(FForm.Left(), FForm.Top());
    Refresh();
}

// Gives nullptr when no action has that name.
QAction* TQtWizardWindow::Action(const char* Name) const {
    return findChild<QAction*>(Name);
}

QWidget* TQtWizardWindow::Control(const String& Name) const {
    // Qt matches any object to an empty name.
    return Name.empty() ? nullptr : findChild<QWidget*>(Q(Name));
}

// While Refresh runs, the call is dropped, operation and all. Otherwise the order matters: the
// widgets first show the result of the operation, then the dialog ends, accepted for mrOk and
// rejected for any other result. done() does not go through reject(), so the form's Cancel is not
// run a second time.
void TQtWizardWindow::Act(const std::function<void()>& Operation) {
    if (FRefreshing) return;
    Operation();
    Refresh();
    if (FForm.ModalResult() != mrNone) done(FForm.ModalResult() == mrOk ? Accepted : Rejected);
}

// The chooser runs outside Act, so the model is untouched while its dialog is open. A cancelled
// choice changes nothing and causes no refresh.
void TQtWizardWindow::Choose(TChooseRequest Request,
                             const std::function<void(const String&)>& Apply) {
    if (FRefreshing) return;
    const std::optional<String> Chosen = FChooser(Request);
    if (Chosen) Act([&] { Apply(*Chosen); });
}

// Escape and the title bar's close button arrive here without passing Act, so the form has to be
// told of the cancel.
void TQtWizardWindow::reject() {
    FForm.Cancel();
    QDialog::reject();
}

void TQtWizardWindow::moveEvent(QMoveEvent* Event) {
    QDialog::moveEvent(Event);
    // Moves before the window is shown are placement by the program or the system, not the user's
    // choice, and are not stored.
    if (isVisible()) FForm.SetPosition(x(), y());
}

// Creates the seven pages and connects their widgets. The NewPage calls must follow the order of
// TWizardPage, because Refresh uses the page's value as the index in the stack: Step3DirSheet is
// added fifth, so its value must be 4. Captions and states that the model holds are left empty
// here and come with the first Refresh.
void TQtWizardWindow::BuildPages() {
    using P = TWizardPage;
    // The stack takes the page over; the caller gets the page's layout to fill.
    auto NewPage = [this](P Page) {
        auto* Widget = Named(new QWidget, WizardPageName(Page).c_str());
        FPages->addWidget(Widget);
        return new QVBoxLayout(Widget);
    };
    // clicked comes after the button has changed its state, so Checked is the new one. If the
    // model does not accept it, the refresh in Act sets a check box back. Apply is copied into the
    // connection because it must outlast this method.
    auto Check = [this](QAbstractButton* Button, const std::function<void(bool)>& Apply) {
        connect(Button, &QAbstractButton::clicked, this,
                [this, Apply](bool Checked) { Act([&] { Apply(Checked); }); });
        return Button;
    };
    auto Push = [this](QPushButton* Button, const std::function<void()>& Apply) {
        connect(Button, &QPushButton::clicked, this, [this, Apply] { Act(Apply); });
        return Button;
    };
    // Request is a function so that the start folder is read from the model at the moment of the
    // click, not when the page is built.
    auto Browse = [this](QPushButton* Button, const std::function<TChooseRequest()>& Request,
                         const std::function<void(const String&)>& Apply) {
        connect(Button, &QPushButton::clicked, this,
                [this, Request, Apply] { Choose(Request(), Apply); });
        return Button;
    };
    // editTextChanged comes for each edit and also when an entry of the history is picked, so the
    // model follows both.
    auto Edited = [this](QComboBox* Box, const std::function<void(const String&)>& Apply) {
        connect(Box, &QComboBox::editTextChanged, this,
                [this, Apply](const QString& Text) { Act([&] { Apply(Text.toStdString()); }); });
        return Box;
    };
    // The lambdas that capture F by reference refer to the form itself, not to this local name,
    // and stay valid after the method returns.
    TJexWizardForm& F = FForm;

    QVBoxLayout* L = NewPage(P::Step1Sheet);
    L->addWidget(NewTitle(PageText(P::Step1Sheet, 0)));
    L->addWidget(Named(NewText(QString()), "Label2"));
    L->addWidget(NewText(PageText(P::Step1Sheet, 1)));
    L->addWidget(NewTitle(PageText(P::Step1Sheet, 2)));
    auto* Replace = new QHBoxLayout;
    Replace->addWidget(
        Check(Named(new QRadioButton, "rbModeReplace"), [&F](bool) { F.ClickModeReplace(); }));
    auto* Sources = Named(new QComboBox, "cbReplaceComponents");
    // Filling the empty box changes its index too; that happens during Refresh, so Act drops it
    // and the model's own choice stands.
    connect(Sources, &QComboBox::currentIndexChanged, this,
            [this](int Index) { Act([&] { FForm.SelectSource(Index); }); });
    Replace->addWidget(Sources);
    Replace->addStretch();
    L->addLayout(Replace);
    L->addWidget(
        Check(Named(new QRadioButton, "rbModeRestore"), [&F](bool) { F.ClickModeRestore(); }));
    L->addStretch();

    L = NewPage(P::Step2RestoreSheet);
    L->addWidget(NewTitle(PageText(P::Step2RestoreSheet, 0)));
    auto* UndoRow = new QHBoxLayout;
    auto* UndoLabel = new QLabel(PageText(P::Step2RestoreSheet, 1));
    auto* Undo = Named(new QLineEdit, "edUndoFile");
    UndoLabel->setBuddy(Undo);
    connect(Undo, &QLineEdit::textChanged, this,
            [this](const QString& Text) { Act([&] { FForm.SetUndoFile(Text.toStdString()); }); });
    UndoRow->addWidget(UndoLabel);
    UndoRow->addWidget(Undo, 1);
    UndoRow->addWidget(Browse(
        Named(new QPushButton, "btRestoreBrowse"),
        [&F] {
            // Asks for a file, starting in the folder of the undo file entered so far:
            // "/a/old.reu" opens "/a".
            return TChooseRequest{false, String(), UndoFileFilter, FolderOf(F.edUndoFile.Text)};
        },
        [&F](const String& File) { F.BrowseUndoFile(File); }));
    L->addLayout(UndoRow);
    L->addWidget(NewText(PageText(P::Step2RestoreSheet, 3)));
    L->addStretch();

    L = NewPage(P::Step2ReplaceSheet);
    L->addWidget(NewTitle(PageText(P::Step2ReplaceSheet, 0)));
    L->addWidget(
        Check(Named(new QRadioButton, "rbDestProject"), [&F](bool) { F.ClickDestProject(); }));
    L->addWidget(
        Check(Named(new QRadioButton, "rbDestFolder"), [&F](bool) { F.ClickDestFolder(); }));
    L->addWidget(NewText(PageText(P::Step2ReplaceSheet, 3)));
    L->addStretch();

    L = NewPage(P::Step3ProjSheet);
    L->addWidget(NewTitle(PageText(P::Step3ProjSheet, 0)));
    auto* Units = Named(new QListWidget, "lbModules");
    // The signal gives the item, not its row, so the model is told the unit by name.
    connect(Units, &QListWidget::itemChanged, this, [this](QListWidgetItem* Item) {
        Act([&] {
            FForm.CheckUnit(Item->text().toStdString(), Item->checkState() == Qt::Checked);
        });
    });
    L->addWidget(Units, 1);
    auto* Select = new QHBoxLayout;
    Select->addWidget(Push(Named(new QPushButton, "btSelect"), [&F] { F.SelectAll(); }));
    Select->addWidget(Push(Named(new QPushButton, "btDeselect"), [&F] { F.DeselectAll(); }));
    Select->addStretch();
    L->addLayout(Select);

    L = NewPage(P::Step3DirSheet);
    L->addWidget(NewTitle(PageText(P::Step3DirSheet, 0)));
    auto* DirLabel = new QLabel(PageText(P::Step3DirSheet, 1));
    L->addWidget(DirLabel);
    auto* DirRow = new QHBoxLayout;
    QComboBox* Dir =
        Edited(NewHistoryBox("cbDirectory"), [&F](const String& Text) { F.SetDirectory(Text); });
    DirLabel->setBuddy(Dir);
    DirRow->addWidget(Dir, 1);
    DirRow->addWidget(Browse(
        Named(new QPushButton, "btBrowseFolder"),
        [&F] {
            return TChooseRequest{true, SelectDirectoryTitle, String(), F.cbDirectory.Text};
        },
        [&F](const String& Folder) { F.BrowseFolder(Folder); }));
    L->addLayout(DirRow);
    L->addWidget(Check(Named(new QCheckBox, "chSubDirs"), [&F](bool On) { F.SetSubDirs(On); }));
    L->addStretch();

    L = NewPage(P::Step4Sheet);
    L->addWidget(NewTitle(PageText(P::Step4Sheet, 0)));
    // Not wrapped in Check, unlike chSubDirs: the connection through the action below already
    // reaches the model, and a second one would run the operation twice.
    auto* Backup = Named(new QCheckBox, "chMakeBackup");
    L->addWidget(Backup);
    auto* BackupLabel = Named(new QLabel, "lBackupFolder");
    L->addWidget(BackupLabel);
    auto* BackupRow = new QHBoxLayout;
    QComboBox* BackupDir = Edited(NewHistoryBox("cbBackupDir"),
                                  [&F](const String& Text) { F.SetBackupDirText(Text); });
    BackupLabel->setBuddy(BackupDir);
    BackupRow->addWidget(BackupDir, 1);
    BackupRow->addWidget(Browse(
        Named(new QPushButton, "btBrowseBackFolder"),
        [&F] {
            return TChooseRequest{true, SelectDirectoryTitle, String(), F.cbBackupDir.Text};
        },
        [&F](const String& Folder) { F.BrowseBackupFolder(Folder); }));
    L->addLayout(BackupRow);
    auto* Log = Named(new QCheckBox, "chWriteLog");
    L->addWidget(Log);
    L->addWidget(Check(Named(new QCheckBox, "chViewLog"), [&F](bool On) { F.SetViewLog(On); }));
    L->addWidget(Named(NewText(QString()), "lblLogNote"));
    L->addStretch();

    // The two check boxes act through their actions, as the action list links them.
    auto* MakeBackup = Named(new QAction(this), "actMakeBackup");
    auto* WriteLog = Named(new QAction(this), "actWriteLog");
    for (auto [Box, Action] : {std::pair{Backup, MakeBackup}, std::pair{Log, WriteLog}}) {
        Action->setCheckable(true);
        // trigger() flips the action's own state and passes that on, not the box's. Both must
        // therefore agree before the click: box and action off, a click turns the box on, the
        // trigger turns the action on, and the model gets true. SyncCheck and SyncActions keep
        // them equal.
        connect(Box, &QCheckBox::clicked, Action, &QAction::trigger);
    }
    connect(MakeBackup, &QAction::triggered, this,
            [this](bool On) { Act([&] { FForm.SetMakeBackup(On); }); });
    connect(WriteLog, &QAction::triggered, this,
            [this](bool On) { Act([&] { FForm.SetWriteLog(On); }); });

    L = NewPage(P::FinalStepSheet);
    L->addWidget(NewTitle(PageText(P::FinalStepSheet, 0)));
    L->addWidget(NewText(PageText(P::FinalStepSheet, 1)));
    L->addWidget(new QLabel(PageText(P::FinalStepSheet, 2)));
    auto* Scroll = new QScrollArea;
    auto* Summary = Named(new QLabel, "lSummary");
    Summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Scroll->setWidget(Summary);
    // Lets the label grow with its text. Otherwise it would keep the size it had when put in,
    // while still empty.
    Scroll->setWidgetResizable(true);
    L->addWidget(Scroll, 1);
}

// Adds the row of buttons below the pages, outside the stack, so they stay in view on all pages.
// It needs the layout that the constructor sets.
void TQtWizardWindow::BuildButtons() {
    auto* Row = new QHBoxLayout;
    Row->addStretch();
    struct TButton {
        const char* Button;
        const char* Action;
        // The bool result is not used; whether the step succeeded shows in the model's page and
        // modal result, which Act reads afterwards.
        bool (TWizardForm::*Operation)();
    };
    for (const TButton& B : {TButton{"btPrev", "actBack", &TWizardForm::Back},
                             TButton{"btNext", "actNext", &TWizardForm::Next},
                             TButton{"btFinish", "actFinish", &TWizardForm::Finish}}) {
        auto* Action = Named(new QAction(this), B.Action);
        auto* Button = Named(new QPushButton, B.Button);
        // Enter goes to the next page.
        Button->setDefault(B.Action == String("actNext"));
        // The click runs through the action, so triggering actNext directly takes the same path as
        // pressing btNext.
        connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
        connect(Action, &QAction::triggered, this,
                [this, Operation = B.Operation] { Act([&] { (FForm.*Operation)(); }); });
        Row->addWidget(Button);
    }
    Row->addSpacing(12);
    auto* Cancel = Named(new QPushButton, "btCancel");
    // Has no action of its own. The form's modal result then closes the dialog in Act.
    connect(Cancel, &QPushButton::clicked, this, [this] { Act([this] { FForm.Cancel(); }); });
    Row->addWidget(Cancel);
    // The cast holds because the constructor made the window's layout a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addLayout(Row);
}

// Copies the model into the widgets, on hidden pages as well as the shown one. The guard puts the
// former value of FRefreshing back even when an exception leaves the method.
void TQtWizardWindow::Refresh() {
    // The widgets' signals during the update are the model's own changes.
    const QScopedValueRollback<bool> Refreshing(FRefreshing, true);
    setWindowTitle(Q(FForm.Caption()));
    FPages->setCurrentIndex(static_cast<int>(FForm.Page()));
    SyncFirstPages();
    SyncLaterPages();
    SyncActions();
    SyncControl(Control("btPrev"), FForm.btPrev);
    SyncControl(Control("btNext"), FForm.btNext);
    SyncControl(Control("btFinish"), FForm.btFinish);
    SyncControl(Control("btCancel"), FForm.btCancel);
    // Comes last because a disabled widget does not accept the focus and the update above may just
    // have enabled it. An empty or unknown name leaves the focus where it is.
    if (QWidget* Focused = Control(FForm.FocusedControl)) Focused->setFocus();
}

void TQtWizardWindow::SyncFirstPages() {
    TJexWizardForm& F = FForm;
    SyncControl(Control("Label2"), F.Label2);
    SyncCheck(findChild<QRadioButton*>("rbModeReplace"), F.rbModeReplace);
    SyncCheck(findChild<QRadioButton*>("rbModeRestore"), F.rbModeRestore);
    auto* Sources = findChild<QComboBox*>("cbReplaceComponents");
    SyncCombo(Sources, F.cbReplaceComponents);
    // The index is set after the items, since rebuilding them resets it. The box's choice follows
    // this index, not a text.
    Sources->setCurrentIndex(F.ReplaceComponentsIndex());
    auto* Undo = findChild<QLineEdit*>("edUndoFile");
    Undo->setEnabled(F.edUndoFile.Enabled);
    // setText moves the cursor to the end, so it is skipped for equal text; otherwise typing in
    // the middle would jump after each letter.
    if (Undo->text() != Q(F.edUndoFile.Text)) Undo->setText(Q(F.edUndoFile.Text));
    SyncControl(Control("btRestoreBrowse"), F.btRestoreBrowse);
    SyncCheck(findChild<QRadioButton*>("rbDestProject"), F.rbDestProject);
    SyncCheck(findChild<QRadioButton*>("rbDestFolder"), F.rbDestFolder);
}

void TQtWizardWindow::SyncLaterPages() {
    TJexWizardForm& F = FForm;
    SyncList(findChild<QListWidget*>("lbModules"), F.lbModules);
    SyncControl(Control("btSelect"), F.btSelect);
    SyncControl(Control("btDeselect"), F.btDeselect);
    SyncCombo(findChild<QComboBox*>("cbDirectory"), F.cbDirectory);
    SyncControl(Control("btBrowseFolder"), F.btBrowseFolder);
    SyncCheck(findChild<QCheckBox*>("chSubDirs"), F.chSubDirs);
    SyncCheck(findChild<QCheckBox*>("chMakeBackup"), F.chMakeBackup);
    SyncControl(Control("lBackupFolder"), F.lBackupFolder);
    SyncCombo(findChild<QComboBox*>("cbBackupDir"), F.cbBackupDir);
    SyncControl(Control("btBrowseBackFolder"), F.btBrowseBackFolder);
    SyncCheck(findChild<QCheckBox*>("chWriteLog"), F.chWriteLog);
    SyncCheck(findChild<QCheckBox*>("chViewLog"), F.chViewLog);
    SyncControl(Control("lblLogNote"), F.lblLogNote);
    SyncControl(Control("lSummary"), F.lSummary);
}

void TQtWizardWindow::SyncActions() {
    for (auto [Name, Model] : {std::pair{"actMakeBackup", &FForm.chMakeBackup},
                               std::pair{"actWriteLog", &FForm.chWriteLog}}) {
        Action(Name)->setText(Q(Model->Caption));
        // setChecked does not raise triggered, so the model is not called from here.
        Action(Name)->setChecked(Model->Checked);
    }
    // The actions take caption and enabled state from the same model controls as the buttons, so
    // the two cannot drift apart.
    for (auto [Name, Model] :
         {std::pair{"actBack", &FForm.btPrev}, std::pair{"actNext", &FForm.btNext},
          std::pair{"actFinish", &FForm.btFinish}}) {
        Action(Name)->setText(Q(Model->Caption));
        Action(Name)->setEnabled(Model->Enabled);
    }
}

std::vector<String> TQtWizardWindow::ShownTexts() const {
    // The qualification is needed because the member's name hides the free function. Only the
    // current page is read, not the buttons below it or the window's title.
    return qt::ShownTexts(*FPages->currentWidget());
}

String TQtWizardWindow::LayoutText() const {
    // Picture and page are measured from the window's top left corner, so the three lines share
    // one origin and the first starts with "window 0 0".
    return AreaLine("window", rect()) + AreaLine("picture", InWindow(*this, *FPicture)) +
           AreaLine("page", InWindow(*this, *FPages->currentWidget()));
}

} // namespace zemfa::qt
