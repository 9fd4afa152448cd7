/*
 * Builds a dialog once from a headless form and from then on only brings it up to date. The
 * constructor makes the pages and buttons and ends with Refresh, which needs all the widget
 * pointers to be set. Input from tabs, lists, check boxes and tool buttons goes through Act, which
 * changes the form and then refreshes; the trees change their model themselves and call Refresh
 * directly. FRefreshing is set during a refresh, so signals raised by updating widgets do not
 * travel back into the form.
 */
#include "vantorqt/QtPreferencesDialog.h"

#include "vantorqt/QtImages.h"
#include "vantorqt/QtMenus.h"
#include "vantorqt/QtModelWidgets.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zemfa::qt {

namespace {

// Reads the caption by property name, so one helper serves controls of different classes.
String CaptionOf(const TSimControl& Control) {
    return VarToStr(Control.GetProp("Caption"));
}

// A list header: white text on the workspace colour, 20 pixels high.
QLabel* NewHeader(const TSimControl& Model) {
    auto* Label = Named(new QLabel(Q(CaptionOf(Model))), Model.Name());
    Label->setFixedHeight(20);
    Label->setStyleSheet("QLabel { background-color: #ababab; color: white; padding-left: 4px; }");
    return Label;
}

// Name becomes the object name, by which Control later finds the button again.
QPushButton* NewButton(const String& Name, const String& Caption, const String& Hint) {
    auto* Button = Named(new QPushButton(Q(Caption)), Name);
    Button->setToolTip(Q(Hint));
    return Button;
}

// A component that is missing and one that is not a control both end in the exception, so callers
// can use the reference without a test.
const TSimControl& ModelControl(const TfmPreferences& Form, const char* Name) {
    const auto* Control = dynamic_cast<const TSimControl*>(Form.FindComponent(Name));
    if (Control == nullptr) throw EInvalidOperation(String("The dialog has no ") + Name);
    return *Control;
}

// The buttons below the assigned list and the actions they run.
std::vector<std::pair<const char*, TAction*>> ToolButtons(const TfmPreferences& Form) {
    return {{"sbAdd", &Form.AddAction()},
            {"sbRemove", &Form.RemoveAction()},
            {"sbSetDefault", &Form.SetDefaultAction()}};
}

// A row's text in each of Columns columns.
QStringList RowTexts(const TListItem& Item, int Columns) {
    QStringList Texts;
    for (int Column = 0; Column < Columns; ++Column) {
        // Column 1 is SubItems[0]. For column 0 the subtraction wraps to a huge value, which is
        // harmless because the caption case is tested first. A caption with one sub-item in three
        // columns gives caption, sub-item, empty text.
        const auto Sub = static_cast<size_t>(Column - 1);
        Texts << Q(Column == 0                    ? Item.Caption()
                   : Sub < Item.SubItems().size() ? Item.SubItems()[Sub]
                                                  : String());
    }
    return Texts;
}

// Reads a drawn row in the same form as a model row, so that SameRows can compare the two
// directly.
QStringList RowTexts(const QTreeWidgetItem& Row, int Columns) {
    QStringList Texts;
    for (int Column = 0; Column < Columns; ++Column)
        Texts << Row.text(Column);
    return Texts;
}

// Rows dragged from one list of the dialog to the other: the drag names its list by the
// model list's name; the drop goes to the model, which decides what it means.
class TQtCtrlList : public QTreeWidget {
public:
    // Written by mimeData and required by Answer, so drags of any other kind are refused.
    static constexpr const char* ListMime = "application/x-vantor-options-list";

    explicit TQtCtrlList(TListView& List) : FList(List) {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        // With copy as the only action, Qt does not remove the dragged rows from their list after
        // the drop, as it would for a move; the rows change only through the model.
        setDefaultDropAction(Qt::CopyAction);
    }

    // Whether the rows of the named list may drop here; the drop.
    std::function<bool(const String& Source)> Over;
    // Called without a test for being set, and only after Over has agreed, so both must be
    // assigned together.
    std::function<void(const String& Source)> Drop;

protected:
    QStringList mimeTypes() const override { return {ListMime}; }
    // The dragged rows are not recorded, because the model's DragDrop receives just the two lists.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>&) const override {
        auto* Data = new QMimeData;
        Data->setData(ListMime, QByteArray::fromStdString(FList.Name()));
        return Data;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    void dragEnterEvent(QDragEnterEvent* Event) override { Answer(*Event); }
    void dragMoveEvent(QDragMoveEvent* Event) override { Answer(*Event); }
    // The base class is not called, since it would insert rows of its own; the new rows appear
    // when the list is refreshed from the model.
    void dropEvent(QDropEvent* Event) override {
        if (!Answer(*Event)) return;
        Drop(SourceOf(*Event));
    }

private:
    static String SourceOf(const QDropEvent& Event) {
        return Event.mimeData()->data(ListMime).toStdString();
    }
    // Enter, move and drop share this test, so the cursor and the drop follow one rule. The format
    // is checked first, and Over is therefore asked only about drags that name a list.
    bool Answer(QDropEvent& Event) {
        const bool Allowed = Event.mimeData()->hasFormat(ListMime) && Over && Over(SourceOf(Event));
        if (Allowed) {
            Event.setDropAction(Qt::CopyAction);
            Event.accept();
        } else {
            Event.ignore();
        }
        return Allowed;
    }

    TListView& FList;
};

// Compares row count and texts only; icons and selection are left out because SyncList sets them
// in either case.
bool SameRows(const QTreeWidget& Widget, const TListView& List) {
    if (Widget.topLevelItemCount() != List.Count()) return false;
    const int Columns = Widget.columnCount();
    for (int32_t I = 0; I < List.Count(); ++I)
        if (RowTexts(*Widget.topLevelItem(I), Columns) != RowTexts(*List.Item(I), Columns))
            return false;
    return true;
}

} // namespace

TQtPreferencesDialog::TQtPreferencesDialog(TfmPreferences& Form, QWidget* Parent)
    : QDialog(Parent), FForm(Form) {
    setMinimumSize(Form.Width(), Form.Height());
    auto* Main = new QVBoxLayout(this);
    FPages = Named(new QTabWidget, Form.Pages().Name());
    TPageControl& Pages = Form.Pages();
    FPages->addTab(Named(BuildControlsPage(), Pages.PageName(0)), Q(Pages.PageCaption(0)));
    FPages->addTab(Named(BuildOptionsPage(), Pages.PageName(1)), Q(Pages.PageCaption(1)));
    // Connected after both tabs are added, because adding the first tab already changes the
    // current index and would send a page selection to the model.
    connect(FPages, &QTabWidget::currentChanged, this,
            [this](int Index) { Act([&] { FForm.Pages().SelectPage(Index); }); });
    // Makes the pages descendants of this dialog. The first Refresh depends on it, since
    // SyncActions finds the tool buttons by name among the descendants.
    Main->addWidget(FPages, 1);
    BuildButtons();
    Refresh();
}

// Searches all descendants by object name and answers null when none carries it.
QWidget* TQtPreferencesDialog::Control(const String& Name) const {
    // Qt matches any object to an empty name.
    return Name.empty() ? nullptr : findChild<QWidget*>(Q(Name));
}

QSplitter* TQtPreferencesDialog::BesideTree(TTreeView& Tree, const char* Name, TQtTreeView*& View,
                                            QWidget* Right) {
    auto* Scroll = Named(new QScrollArea, Name);
    // The callback is Refresh and not Act, because the tree view has already applied the input to
    // its model when it calls. View is set here for the caller, which passes the member that
    // Refresh later uses.
    View = new TQtTreeView(Tree, [this] { Refresh(); });
    Scroll->setWidget(View);
    Scroll->setWidgetResizable(true);
    Scroll->setMinimumWidth(100);
    auto* Splitter = new QSplitter;
    Splitter->addWidget(Scroll);
    Splitter->addWidget(Right);
    // Index 1 is the right side, so extra width goes there and not to the tree.
    Splitter->setStretchFactor(1, 1);
    return Splitter;
}

// List must be one of the form's own lists: the handlers keep a reference to it for as long as the
// widget lives.
QTreeWidget* TQtPreferencesDialog::BuildList(TListView& List, const char* Name) {
    auto* Widget = Named(new TQtCtrlList(List), Name);
    // Turns the name carried by a drag back into the model's list. An unknown name or a component
    // of another class gives null, and the drag is then refused.
    auto Source = [this](const String& SourceName) -> TListView* {
        return dynamic_cast<TListView*>(FForm.FindComponent(SourceName));
    };
    // Asked repeatedly while the mouse moves, so it only queries the form and does not refresh;
    // the drop below goes through Act.
    Widget->Over = [this, &List, Source](const String& SourceName) {
        TListView* From = Source(SourceName);
        return From != nullptr && FForm.DragOver(List, *From);
    };
    Widget->Drop = [this, &List, Source](const String& SourceName) {
        if (TListView* From = Source(SourceName)) Act([&] { FForm.DragDrop(List, *From); });
    };
    Widget->setRootIsDecorated(false);
    Widget->setUniformRowHeights(true);
    Widget->setSelectionMode(List.MultiSelect() ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
    Widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Widget->setColumnCount(static_cast<int>(List.Columns().size()));
    QStringList Headers;
    for (const TListColumn& Column : List.Columns())
        Headers << Q(Column.Caption);
    Widget->setHeaderLabels(Headers);
    for (size_t I = 0; I < List.Columns().size(); ++I)
        Widget->setColumnWidth(static_cast<int>(I), List.Columns()[I].Width);
    // Qt emits sectionClicked only for clickable sections, so the column clicks below depend on
    // this.
    Widget->header()->setSectionsClickable(true);
    connect(Widget->header(), &QHeaderView::sectionClicked, this,
            [this, &List](int Column) { Act([&] { FForm.ColumnClick(List, Column); }); });
    // SyncList selects rows too. Without the flag, a selection that is only partly drawn would be
    // written back into the model.
    connect(Widget, &QTreeWidget::itemSelectionChanged, this, [this, Widget, &List] {
        if (!FRefreshing) Act([&] { TakeSelection(*Widget, List); });
    });
    connect(Widget, &QTreeWidget::itemDoubleClicked, this,
            [this, Widget, &List](QTreeWidgetItem* Row) {
                // The model gets null when the row is not a top-level one, for which the index is
                // -1.
                const int Index = Widget->indexOfTopLevelItem(Row);
                Act([&] { FForm.DblClick(List, Index >= 0 ? List.Item(Index) : nullptr); });
            });
    // The list is recognised by its address: the assigned list gets its own menu, and any other
    // list gets the second one.
    TPopupMenu* Popup =
        &List == &FForm.CurrCtrlList() ? &FForm.AssignedPopupMenu() : &FForm.AviablePopupMenu();
    Widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Widget, &QWidget::customContextMenuRequested, this,
            [this, Widget, Popup](const QPoint& At) {
                // At is relative to the viewport below the header, so the viewport maps it to the
                // screen; mapping through the widget would be off by the header's height.
                ExecPopup(*Popup, At.x(), At.y(), Widget->viewport()->mapToGlobal(At),
                          [this] { Refresh(); });
                // Opening the menu can change the model even when nothing is chosen, a case in
                // which the callback above does not run.
                Refresh();
            });
    return Widget;
}

QWidget* TQtPreferencesDialog::BuildControlsPage() {
    auto* Lists = new QWidget;
    auto* L = new QVBoxLayout(Lists);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(NewHeader(ModelControl(FForm, "pnAssignedHeader")));
    FAssigned = BuildList(FForm.CurrCtrlList(), "FCurrCtrlList");
    L->addWidget(FAssigned, 1);
    auto* ToolBar = Named(new QWidget, "pnToolBar");
    auto* Row = new QHBoxLayout(ToolBar);
    Row->setContentsMargins(0, 0, 0, 0);
    for (auto [Name, Action] : ToolButtons(FForm)) {
        QPushButton* Button = NewButton(Name, Action->Caption(), Action->Hint());
        Button->setMinimumSize(89, 26);
        // Action is copied as a pointer to the form's own action, so it stays usable after the
        // temporary vector of the loop is gone.
        connect(Button, &QPushButton::clicked, this,
                [this, Action] { Act([Action] { Action->Execute(); }); });
        Row->addWidget(Button);
    }
    // Takes up the spare width, which keeps the buttons together at the left.
    Row->addStretch();
    L->addWidget(ToolBar);
    L->addWidget(NewHeader(ModelControl(FForm, "pnAviableHeader")));
    FInstalled = BuildList(FForm.AviableCtrlList(), "FAviableCtrlList");
    L->addWidget(FInstalled, 1);
    return BesideTree(FForm.ComponentTypes(), "FComponentTypes", FComponentTypes, Lists);
}

QWidget* TQtPreferencesDialog::BuildOptionsPage() {
    return BesideTree(FForm.OptionsTree(), "tvOptions", FOptions, BuildNotebook());
}

// Makes one widget for each control and notes the pair in FNotebook. Captions, check marks and
// enabled states are left to SyncNotebook, which the constructor's Refresh runs.
QWidget* TQtPreferencesDialog::BuildNotebook() {
    TNotebook& Notebook = FForm.OptionsNotebook();
    auto* Page = Named(new QWidget, Notebook.Name());
    auto* L = new QVBoxLayout(Page);
    // Top to bottom as the model places them, each at its indent.
    std::vector<TSimControl*> Controls;
    for (int32_t I = 0; I < Notebook.ControlCount(); ++I)
        Controls.push_back(Notebook.Controls(I));
    // The sort is stable, so controls at the same height keep the model's order: tops of 40, 8 and
    // 40 give the 8, then the first 40, then the second.
    std::stable_sort(
        Controls.begin(), Controls.end(),
        [](const TSimControl* A, const TSimControl* B) { return A->Top() < B->Top(); });
    for (TSimControl* Model : Controls) {
        QWidget* Widget = nullptr;
        if (auto* Box = dynamic_cast<TCheckBox*>(Model)) {
            auto* Check = new QCheckBox;
            // The clicked signal comes from the user and not from setChecked, so updating the box
            // does not click the model. Qt has already toggled the box by now; the refresh then
            // sets it to what the model holds.
            connect(Check, &QCheckBox::clicked, this,
                    [this, Box] { Act([Box] { Box->Click(); }); });
            Widget = Check;
        } else if (dynamic_cast<TVtrSamplePanel*>(Model) != nullptr) {
            auto* Sample = new QLabel;
            Sample->setFrameShape(QFrame::Box);
            Sample->setFixedSize(Model->Width(), Model->Height());
            Sample->setStyleSheet("QLabel { background-color: white; color: black; }");
            Widget = Sample;
        } else {
            Widget = new QLabel;
        }
        auto* Row = new QHBoxLayout;
        Row->addSpacing(Model->Left());
        Row->addWidget(Named(Widget, Model->Name()));
        Row->addStretch();
        L->addLayout(Row);
        // SyncNotebook chooses its casts by these classes, so a new kind of widget here needs a
        // branch there as well.
        FNotebook.emplace_back(Widget, Model);
    }
    L->addStretch();
    return Page;
}

void TQtPreferencesDialog::BuildButtons() {
    auto* Row = new QHBoxLayout;
    Row->addStretch();
    const std::vector<TfmPreferences::TButtonInfo>& Buttons = TfmPreferences::Buttons();
    // Matched to the model's buttons by position, so both must keep the same order. A fifth button
    // in the model would make Clicks.at throw instead of going without an action.
    const std::vector<std::function<void()>> Clicks = {
        [this] { accept(); },
        [this] { reject(); },
        [this] { Act([this] { FForm.ResetClick(); }); },
        [this] { Act([this] { FForm.HelpClick(); }); },
    };
    for (size_t I = 0; I < Buttons.size(); ++I) {
        QPushButton* Button =
            NewButton("bb" + Buttons[I].Caption, Buttons[I].Caption, Buttons[I].Hint);
        // Enter closes with Ok, as the form's key press does.
        Button->setDefault(I == 0);
        connect(Button, &QPushButton::clicked, this, Clicks.at(I));
        Row->addWidget(Button);
    }
    // The cast holds because the constructor installed a QVBoxLayout as this dialog's layout
    // before calling here.
    static_cast<QVBoxLayout*>(layout())->addLayout(Row);
}

// The model's result is set before the base class ends the dialog, so it is in place when a
// waiting caller continues.
void TQtPreferencesDialog::accept() {
    FForm.SetModalResult(mrOk);
    QDialog::accept();
}

// Qt also comes here for Escape and for the window's close button, so those count as Cancel.
void TQtPreferencesDialog::reject() {
    FForm.SetModalResult(mrCancel);
    QDialog::reject();
}

// Does nothing during a refresh, which stops an endless loop of update and signal. The refresh
// follows even when the model changed nothing, so a widget that ran ahead of the model is set
// back.
void TQtPreferencesDialog::Act(const std::function<void()>& Operation) {
    if (FRefreshing) return;
    Operation();
    Refresh();
}

// Copies the selection from widget to model by row index, so both must list the same rows. When no
// row is selected the model decides, and the refresh after it draws that decision.
void TQtPreferencesDialog::TakeSelection(QTreeWidget& Widget, TListView& List) {
    if (Widget.selectedItems().isEmpty()) {
        // A click beside the rows keeps the focused item selected.
        FForm.ClickEmpty(List);
        return;
    }
    for (int32_t I = 0; I < List.Count() && I < Widget.topLevelItemCount(); ++I)
        List.Item(I)->SetSelected(Widget.topLevelItem(I)->isSelected());
}

// Calls may nest: the guard puts back the previous value, so an inner refresh leaves the flag set
// for the outer one. It also restores the flag when an exception passes through.
void TQtPreferencesDialog::Refresh() {
    // The widgets' signals during the update are the model's own changes.
    const QScopedValueRollback<bool> Refreshing(FRefreshing, true);
    setWindowTitle(Q(FForm.Caption()));
    FPages->setCurrentIndex(FForm.Pages().ActivePageIndex());
    FComponentTypes->Sync();
    FOptions->Sync();
    SyncList(*FAssigned, FForm.CurrCtrlList());
    SyncList(*FInstalled, FForm.AviableCtrlList());
    SyncNotebook();
    SyncActions();
}

void TQtPreferencesDialog::SyncList(QTreeWidget& Widget, TListView& List) {
    // Rows are rebuilt only when a text or the count differs. Otherwise the refresh after each
    // click would lose the current row and the scroll position.
    if (!SameRows(Widget, List)) {
        Widget.clear();
        for (int32_t I = 0; I < List.Count(); ++I)
            Widget.addTopLevelItem(
                new QTreeWidgetItem(RowTexts(*List.Item(I), Widget.columnCount())));
    }
    const std::vector<QIcon> Icons =
        List.SmallImages() != nullptr ? ImageListIcons(*List.SmallImages()) : std::vector<QIcon>();
    // Both sides have the same number of rows by now, so each index has a widget row.
    for (int32_t I = 0; I < List.Count(); ++I) {
        const TListItem& Item = *List.Item(I);
        QTreeWidgetItem& Row = *Widget.topLevelItem(I);
        const auto Image = static_cast<size_t>(Item.ImageIndex());
        // The sign is tested first, because -1 becomes a huge value in Image. An index without a
        // picture sets an empty icon, which also clears an earlier one.
        Row.setIcon(0, Item.ImageIndex() >= 0 && Image < Icons.size() ? Icons[Image] : QIcon());
        Row.setSelected(Item.Selected());
    }
}

void TQtPreferencesDialog::SyncNotebook() {
    for (auto [Widget, Model] : FNotebook) {
        Widget->setEnabled(Model->Enabled());
        // BuildNotebook makes check boxes only for TCheckBox models, so the reference cast cannot
        // throw; the other widgets it makes are labels, as the casts below assume.
        if (auto* Check = qobject_cast<QCheckBox*>(Widget)) {
            const auto& Box = dynamic_cast<const TCheckBox&>(*Model);
            Check->setText(Q(Box.Caption()));
            Check->setChecked(Box.Checked());
        } else if (auto* Sample = dynamic_cast<const TVtrSamplePanel*>(Model)) {
            static_cast<QLabel*>(Widget)->setText(Q(Sample->Caption()));
        } else {
            static_cast<QLabel*>(Widget)->setText(Q(CaptionOf(*Model)));
        }
    }
}

void TQtPreferencesDialog::SyncActions() {
    for (auto [Name, Action] : ToolButtons(FForm)) {
        // Found without a null test, because BuildControlsPage made the buttons from this same
        // table of names.
        auto* Button = static_cast<QPushButton*>(Control(Name));
        Button->setText(Q(Action->Caption()));
        Button->setEnabled(Action->Enabled());
    }
}

} // namespace zemfa::qt
