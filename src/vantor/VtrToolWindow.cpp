/*
 * Draws the active project's datasets with their fields, field defs and masters as a tree in the
 * one tool window, and builds that window's images, actions, toolbar and menus. The constructor
 * makes the parts in the order they need each other; AfterConstruction then applies the stored
 * group mode, which draws the tree. A drawing runs from DrawDataSetView through AddItem, which
 * finds or makes the group, to AddDataSetNode, which fills in the dataset. The dataset list comes
 * from the proxy and can be null, so its users test for that.
 */
#include "vantor/VtrToolWindow.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrComponentAttr.h"
#include "vantor/VtrDataSetAttr.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrExports.h"
#include "vantor/VtrFieldAttr.h"
#include "vantor/VtrIDECntrlList.h"
#include "vantor/VtrResources.h"
#include "vantor/VtrServicesProxy.h"
#include "winsim/MessageBox.h"

#include <string>

namespace zemfa {

namespace {

// One action as data: CreateActions copies the values, binds Handler to the window and stores the
// new action in the member that Field points to. A null Handler leaves the action without
// OnExecute, as the separators need.
struct TActionRow {
    const char* Name;
    const char* Caption;
    const char* Hint;
    int32_t Image;
    intptr_t Tag;
    bool Checked;
    bool Enabled;
    void (TVtrToolWindow::*Handler)(TObject*);
    TAction* TVtrToolWindow::*Field;
};

using TTw = TVtrToolWindow;
// Image counts into ImageList, with -1 for no picture. acNewField and acAddAllField share one
// handler, and their tags 1 and 2 tell them apart. acProperties starts disabled until a project is
// open, and acGroupByNone starts checked to match the fallback group mode.
const TActionRow ToolWindowActions[] = {
    {"acGroupByForm", "Group DataSets by Form", "Group DataSets by form", 10, 0, false, true,
     &TTw::acGroupByFormExecute, &TTw::acGroupByForm},
    {"acGroupByConnection", "Group DataSets by Connection", "Group DataSets by connection", 11, 0,
     false, true, &TTw::acGroupByConnectionExecute, &TTw::acGroupByConnection},
    {"acGroupByNone", "No grouping", "No grouping", 12, 0, true, true, &TTw::acGroupByNoneExecute,
     &TTw::acGroupByNone},
    {"acProperties", "Options", "Options", 7, 0, false, false, &TTw::acPropertiesExecute,
     &TTw::acProperties},
    {"acRefresh", "Refresh", "Refresh", 2, 0, false, true, &TTw::acRefreshExecute, &TTw::acRefresh},
    {"acCreateField", "Create field", "", 7, 0, false, true, &TTw::acCreateFieldExecute,
     &TTw::acCreateField},
    {"acDeleteField", "Delete field", "", 9, 0, false, true, &TTw::acDeleteFieldExecute,
     &TTw::acDeleteField},
    {"acDataPreview", "Preview Data", "Preview data", 8, 0, false, true, &TTw::acDataPreviewExecute,
     &TTw::acDataPreview},
    {"acShowForm", "Show Form", "", 13, 0, false, true, &TTw::acShowFormExecute, &TTw::acShowForm},
    {"acScanAll", "Scan All", "Extract DataSets from all forms in project", 14, 0, false, true,
     &TTw::acScanAllExecute, &TTw::acScanAll},
    {"acSeparator", "-", "", -1, 0, false, true, nullptr, &TTw::acSeparator},
    {"acNewField", "New field", "Add new field", -1, 1, false, true,
     &TTw::acAddOrCreateFieldExecute, &TTw::acNewField},
    {"acAddAllField", "Add all fields", "Add all fields", -1, 2, false, true,
     &TTw::acAddOrCreateFieldExecute, &TTw::acAddAllField},
    {"acSeparator1", "-", "", -1, 0, false, true, nullptr, &TTw::acSeparator1},
    {"acStayOnTop", "Stay on Top", "", -1, 0, false, true, &TTw::acStayOnTopExecute,
     &TTw::acStayOnTop},
    {"acHide", "Hide", "", -1, 0, false, true, &TTw::acHideExecute, &TTw::acHide},
    {"acHelp", "Help", "", -1, 0, false, true, &TTw::acHelpExecute, &TTw::acHelp},
    {"acDockable", "Dockable", "", -1, 0, true, true, &TTw::acDockableExecute, &TTw::acDockable},
    {"acDescribeFields", "Describe fields", "", -1, 0, false, true, &TTw::acDescribeFieldsExecute,
     &TTw::acDescribeFields},
};

// Owns the window. The holder is made on first use, so it does not depend on the order in which
// static objects are built.
TComponentPtr<TVtrToolWindow>& FormHolder() {
    static TComponentPtr<TVtrToolWindow> Holder;
    return Holder;
}
// Plain pointer to the owned window for quick access. The window's destructor clears it too, so it
// does not dangle when the window is destroyed by another route than RemoveForm.
TVtrToolWindow* GFormInstance = nullptr;

// Gives an empty reference for null and for an object that is not a TSharedObject, so callers need
// no test of their own.
template <class T> TSharedRef<TSharedObject> RefOf(T* Attr) {
    auto* Object = dynamic_cast<TSharedObject*>(Attr);
    return Object == nullptr ? TSharedRef<TSharedObject>()
                             : TSharedRef<TSharedObject>::AddRefOf(Object);
}

} // namespace

// ---- TVtrToolButton ----

void TVtrToolButton::Click() {
    if (OnClick)
        OnClick(this);
    else if (Action != nullptr)
        Action->Execute();
}

// The button's own hint wins and the action's fills in only when it is empty. For the picture it
// is the other way round: an action's image always wins.
String TVtrToolButton::ShownHint() const {
    return Action != nullptr && Hint.empty() ? Action->Hint() : Hint;
}

int32_t TVtrToolButton::ShownImageIndex() const {
    return Action != nullptr ? Action->ImageIndex() : ImageIndex;
}

// ---- Construction ----

TVtrToolWindow::TVtrToolWindow(TComponent* AOwner, TVtrApiProxy* Proxy)
    : TForm(AOwner), FProxy(Proxy) {
    SetName("VtrToolWindow");
    SetCaption("Vantor");
    SetBounds(0, 0, 334, 515);
    // Shown by the environment (or the package's start-up), not by being made.
    SetVisible(false);
    // The order matters: actions need the images, the toolbar and the menus need the actions, and
    // the tree further down needs the toolbar's panel and FImageList.
    CreateImages();
    CreateActions();
    CreateToolBar();
    CreateMenus();
    twStatusBar = NewComponent<TStatusBar>(this);
    twStatusBar->SetName("twStatusBar");
    twStatusBar->SetParent(this);
    twStatusBar->AddPanel({}, 150);
    if (FProxy != nullptr) {
        FProxy->RegisterForm(this);
        // Covers a window made after the project was opened, since the action table starts this
        // one disabled.
        if (FProxy->GetIsProjectOpened()) acProperties->SetEnabled(true);
    }
    // The tree gets its own copy because component class pictures are appended to it. ImageList
    // keeps only the fixed ones, so their indexes are the same in both lists.
    FImageList = NewComponent<TImageList>(this);
    FImageList->Assign(*ImageList);
    CreateTree();
    FPopupMenu = NewComponent<TPopupMenu>(this);
    FPopupMenu->SetImages(ImageList);
    TVtrUtils::AssignMenuItems(FPopupMenu->Items(), PopupMenuPrototype->Items());
    FGroupingPopupMenu = NewComponent<TPopupMenu>(this);
    FGroupingPopupMenu->SetImages(ImageList);
    TVtrUtils::AssignMenuItems(FGroupingPopupMenu->Items(), pmGrouping->Items());
    tbGrouping->DropdownMenu = FGroupingPopupMenu;
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnHide = [this](TObject* Sender) { FormHide(Sender); };
}

TVtrToolWindow::~TVtrToolWindow() {
    // Compares first, so destroying some other instance leaves the registered one in place.
    if (GFormInstance == this) GFormInstance = nullptr;
}

void TVtrToolWindow::AfterConstruction() {
    TForm::AfterConstruction();
    // Runs after the constructor because it needs the tree and the grouping menu to exist.
    FormCreate(this);
}

void TVtrToolWindow::BeforeDestruction() {
    // Leaving the proxy comes first, so no event reaches a half-destroyed window. With FProxy
    // null, GetDataSetList returns null and late calls do nothing to the list.
    if (FProxy != nullptr) FProxy->UnRegisterForm();
    FProxy = nullptr;
    OnShow = nullptr;
    // Without this, hiding the window on its way out could still run FormHide and change the
    // dataset list's state.
    OnHide = nullptr;
    FMenu.reset();
    FItemMenu.reset();
    TForm::BeforeDestruction();
}

void TVtrToolWindow::CreateImages() {
    ImageList = NewComponent<TImageList>(this);
    ImageList->SetName("ImageList");
    for (int32_t I = 0; I < VtrFormImageCount; ++I)
        ImageList->AddMasked(VtrToolWindowImage(I), clFuchsia);
}

void TVtrToolWindow::CreateActions() {
    ActionList = NewComponent<TActionList>(this);
    ActionList->SetName("ActionList");
    ActionList->SetImages(ImageList);
    for (const TActionRow& Row : ToolWindowActions) {
        TAction* A = ActionList->NewAction(Row.Name, Row.Caption);
        A->SetHint(Row.Hint);
        A->SetImageIndex(Row.Image);
        A->SetActionTag(Row.Tag);
        A->SetChecked(Row.Checked);
        A->SetEnabled(Row.Enabled);
        // The handler pointer is copied into the lambda, so the action does not depend on the
        // loop's Row.
        if (Row.Handler != nullptr)
            A->OnExecute = [this, Handler = Row.Handler](TObject* Sender) {
                (this->*Handler)(Sender);
            };
        this->*Row.Field = A;
    }
}

// An empty name marks the button as a separator; such buttons are made with a null action. Each
// button also goes into FToolButtons in the order shown.
TVtrToolButton* TVtrToolWindow::AddToolButton(const String& Name, TAction* Action) {
    auto* Button = NewComponent<TVtrToolButton>(this);
    Button->SetName(Name);
    Button->SetParent(ToolBar);
    Button->Action = Action;
    Button->Separator = Name.empty();
    FToolButtons.push_back(Button);
    return Button;
}

void TVtrToolWindow::CreateToolBar() {
    pnlWorkspace = NewComponent<TSimControl>(this);
    pnlWorkspace->SetName("pnlWorkspace");
    pnlWorkspace->SetParent(this);
    pnlWorkspace->SetBounds(0, 0, 326, 462);
    ToolBar = NewComponent<TSimControl>(this);
    ToolBar->SetName("ToolBar");
    ToolBar->SetParent(pnlWorkspace);
    ToolBar->SetBounds(0, 0, 326, 23);
    tbRefresh = AddToolButton("tbRefresh", acRefresh);
    // Despite its name this button runs acScanAll, not acDataPreview.
    tbPreview = AddToolButton("tbPreview", acScanAll);
    AddToolButton("", nullptr);
    tbGrouping = AddToolButton("tbGrouping", nullptr);
    // With no action behind it, this button shows its own hint and image. InitGroupAction later
    // changes the image to that of the chosen grouping.
    tbGrouping->Hint = "Grouping mode";
    tbGrouping->ImageIndex = 12;
    tbGrouping->OnClick = [this](TObject* Sender) { tbGroupingClick(Sender); };
    AddToolButton("", nullptr);
    tbPreferences = AddToolButton("tbPreferences", acProperties);
}

void TVtrToolWindow::CreateMenus() {
    PopupMenuPrototype = NewComponent<TPopupMenu>(this);
    PopupMenuPrototype->SetName("PopupMenuPrototype");
    PopupMenuPrototype->SetImages(ImageList);
    TMenuItem& P = PopupMenuPrototype->Items();
    // Adds one item: a null action gives a plain "-" line, any other gives its caption and is
    // linked to the item.
    auto Add = [](TMenuItem& Parent, TAction* Action, const String& Name) {
        TMenuItem* Item =
            Parent.NewItem(Action != nullptr ? Action->Caption() : String("-"), {}, Name);
        if (Action != nullptr) Item->SetAction(Action);
        return Item;
    };
    Add(P, acCreateField, "miCreateField");
    Add(P, acDeleteField, "miDeletefield");
    Add(P, acSeparator1, "N2");
    Add(P, acAddAllField, "Addallfields1");
    Add(P, acNewField, "NewField1");
    Add(P, acSeparator, "miSeparator");
    Add(P, acDescribeFields, "RetrieveFields1");
    Add(P, acDataPreview, "miDatapreview");
    Add(P, acShowForm, "miShowForm");
    TMenuItem* GroupBy = P.NewItem("Group by", {}, "miGroupby");
    GroupBy->SetImageIndex(6);
    Add(*GroupBy, acGroupByNone, "miNone");
    Add(*GroupBy, acGroupByForm, "miForm");
    Add(*GroupBy, acGroupByConnection, "miConnection");
    Add(P, nullptr, "N3");
    Add(P, acStayOnTop, "StayonTop1");
    Add(P, acHide, "Hide1");
    Add(P, acHelp, "Help1");
    Add(P, acDockable, "Dockable1");
    Add(P, nullptr, "N1");
    Add(P, acProperties, "miProperties");
    pmGrouping = NewComponent<TPopupMenu>(this);
    pmGrouping->SetName("pmGrouping");
    pmGrouping->SetImages(ImageList);
    // The order has to follow the values of TGroupMode, since FormCreate uses the stored mode
    // number as the position in the copy of this menu.
    Add(pmGrouping->Items(), acGroupByNone, "None1");
    Add(pmGrouping->Items(), acGroupByForm, "Form1");
    Add(pmGrouping->Items(), acGroupByConnection, "Connection1");
}

void TVtrToolWindow::CreateTree() {
    FDataSetView = NewComponent<TVtrTreeView>(this, pnlWorkspace);
    FDataSetView->SetName("DataSetView");
    FDataSetView->SetBounds(0, 23, 326, 439);
    FDataSetView->SetImages(FImageList);
    // The tree's callbacks only pass on to the window's methods. They capture this, which is sound
    // because the tree is the window's own component.
    FDataSetView->OnContextPopup = [this](TObject* S, TPoint P, bool& Handled) {
        OnTreeViewContextPopup(S, P, Handled);
    };
    FDataSetView->OnDblClickEvent = [this](TObject* S) { OnTreeViewDblClick(S); };
    FDataSetView->OnItemMoved = [this](TObject* S, TTreeNode* N, TTreeNode* T) {
        OnItemMoved(S, N, T);
    };
    FDataSetView->OnAcceptDragging = [this](TObject* S, TTreeNode* N, TTreeNode* T) {
        return OnDataSetViewAcceptDragging(S, N, T);
    };
    FDataSetView->OnItemButtonClick = [this](TObject* S, TTreeNode* N) {
        OnDataSetViewItemButtonClick(S, N);
    };
    FDataSetView->OnBeforeChange = [this](TObject* S, TTreeNode* O, TTreeNode* N) {
        OnTreeViewBeforeChange(S, O, N);
    };
    FDataSetView->OnAfterChange = [this](TObject* S, TTreeNode* O, TTreeNode* N) {
        OnTreeViewAfterChange(S, O, N);
    };
    FDataSetView->OnSelectComponent = [this](TObject* S) { OnSelectComponent(S); };
    // Placeholder root shown until the first drawing; AddRootNode later gives it the project's
    // name or makes a new one.
    FRootNode = FDataSetView->AddChildNode(nullptr, SNoActiveProjects, ndtRoot, {});
    FRootNode->SetImageIndex(VtrImageRoot);
    FRootNode->SetSelectedIndex(VtrImageRoot);
}

// ---- The one window ----

TVtrToolWindow* TVtrToolWindow::FormInstance() {
    return GFormInstance;
}

void TVtrToolWindow::CreateForm(TVtrApiProxy* Proxy) {
    // A second call changes nothing, and its Proxy is not used.
    if (GFormInstance != nullptr) return;
    // FormInstance still returns null while the window's constructor runs, because the pointer is
    // set only afterwards.
    FormHolder() = MakeComponent<TVtrToolWindow>(Proxy);
    GFormInstance = FormHolder().get();
}

void TVtrToolWindow::ShowForm() {
    if (GFormInstance != nullptr) GFormInstance->Show();
}

void TVtrToolWindow::RemoveForm() {
    // Destroys the window if there is one; calling it without a window is harmless.
    FormHolder().reset();
    GFormInstance = nullptr;
}

// The package's exported flag (VtrExports.h), which other programs set.
bool& TVtrToolWindow::ShowOnStart() {
    return ::ShowOnStart;
}

TDataSetList* TVtrToolWindow::GetDataSetList() const {
    return FProxy != nullptr ? FProxy->DataSetList() : nullptr;
}

TVtrPreferences* TVtrToolWindow::GetPreferences() {
    TVtrConfigurationService* Service = VtrConfigurationService();
    return Service != nullptr ? &Service->GetPreferences() : nullptr;
}

// ---- Form handlers ----

void TVtrToolWindow::FormCreate(TObject* /*Sender*/) {
    try {
        // A missing configuration, a text that is no number and a number outside gmNone to
        // gmSession all end in the handler below. The window then opens ungrouped, which is also
        // what the action table and the toolbar picture start with.
        TVtrPreferences* Prefs = GetPreferences();
        if (Prefs == nullptr) throw EConvertError("No configuration");
        const int32_t Mode = StrToInt(Prefs->GetValueByName("GroupMode"));
        if (Mode < gmNone || Mode > gmSession) throw EConvertError("GroupMode out of range");
        FGroupMode = static_cast<TGroupMode>(Mode);
        // Save is false, since the value was just read from the preferences.
        InitGroupAction(FGroupingPopupMenu->Items().Items(Mode)->Action(), FGroupMode, false);
    } catch (const std::exception&) {
        FGroupMode = gmNone;
    }
}

void TVtrToolWindow::FormShow(TObject* /*Sender*/) {
    ChangeDataSetListState(drmShow);
}

void TVtrToolWindow::FormHide(TObject* /*Sender*/) {
    ChangeDataSetListState(drmHide);
}

// Showing the window wakes the dataset list and hiding it puts the list to sleep. TSvcManager
// drops file notifications while the list is dormant, so a hidden window costs little.
void TVtrToolWindow::ChangeDataSetListState(TDormantMode Mode) {
    TDataSetList* List = GetDataSetList();
    if (List == nullptr) return;
    switch (Mode) {
    case drmShow:
        List->Resurrect();
        break;
    case drmHide:
        List->GoDormant();
        break;
    default:
        throw EAssertionFailed(String("Unknown dormant mode (") + SToolWindowUnit + ")");
    }
}

void TVtrToolWindow::DoDock(TSimControl* NewDockSite) {
    // The docking flag stays set until FormEndDock clears it.
    FDataSetView->SetIsDocking(true);
    // Docking into a site takes the tree's button off its node; floating free puts it back on the
    // selected one.
    if (NewDockSite != nullptr)
        FDataSetView->ButtonMoveTo(nullptr);
    else
        FDataSetView->ButtonMoveTo(FDataSetView->GetSelectedNode());
}

void TVtrToolWindow::FormEndDock(TObject* /*Sender*/) {
    FDataSetView->SetIsDocking(false);
}

// The window's two own messages are handled here and do not reach TForm.
void TVtrToolWindow::WndProc(TMessage& Message) {
    if (Message.Msg == WM_VTR_REFRESH)
        VtrRefreshMsg(Message);
    else if (Message.Msg == WM_VTR_SHOWMAINFORM)
        VtrShowForm(Message);
    else
        TForm::WndProc(Message);
}

// ---- Grouping ----

void TVtrToolWindow::SetGroupMode(TGroupMode Mode) {
    FGroupMode = Mode;
    // A change of grouping moves datasets to other parents, so the tree is loaded afresh and not
    // refreshed.
    DrawDataSetView(dmLoad);
}

void TVtrToolWindow::InitGroupAction(TAction* Action, TGroupMode Mode, bool Save) {
    // Must come before SetGroupMode: the redraw gives new group nodes the picture this button
    // shows at that moment.
    if (Action != nullptr) tbGrouping->ImageIndex = Action->ImageIndex();
    SetGroupMode(Mode);
    acGroupByForm->SetChecked(Mode == gmForm);
    acGroupByNone->SetChecked(Mode == gmNone);
    acGroupByConnection->SetChecked(Mode == gmSession);
    if (TTreeNode* First = FDataSetView->Items().GetFirstNode()) First->Expand(false);
    if (Save) {
        if (TVtrPreferences* Prefs = GetPreferences()) {
            // Stored as a decimal number, the form FormCreate reads back with StrToInt.
            Prefs->SetValueByName("GroupMode", std::to_string(Mode));
            try {
                VtrConfigurationService()->Save();
            } catch (const std::exception& E) {
                // A failed save is reported and not raised, so the new grouping stays in effect
                // for this session.
                TVtrUtils::ReportSaveFailure("TVtrToolWindow.InitGroupAction", E);
            }
        }
    }
    FDataSetView->ClearSelection();
    SelectComponent();
}

// ---- Batches ----

void TVtrToolWindow::BeginUpdate() {
    FDataSetView->BeginUpdate();
}

void TVtrToolWindow::EndUpdate(bool Sort) {
    // Sorting happens before the batch closes, so the tree is not shown half sorted. The count
    // test below lets an EndUpdate without its BeginUpdate pass.
    if (Sort) FDataSetView->Sort();
    if (FDataSetView->Items().UpdateCount() > 0) FDataSetView->EndUpdate();
}

// ---- Tree building ----

void TVtrToolWindow::CleanDataSetView() {
    // The selection goes before the nodes it refers to, and both node pointers are then nulled
    // because their nodes no longer exist.
    FDataSetView->ClearSelection();
    FDataSetView->Items().Clear();
    FRootNode = nullptr;
    FSelectedNode = nullptr;
}

void TVtrToolWindow::AddRootNode() {
    const String Name =
        FProxy != nullptr && FProxy->GetIsProjectOpened() ? FProxy->GetActiveProjectName() : "";
    const String Text = Name.empty() ? String(SNoActiveProjects) : Name;
    // After a refresh the root is still there and only its text changes; after CleanDataSetView it
    // is made anew.
    FRootNode = FDataSetView->FindNodeByType(ndtRoot);
    if (FRootNode != nullptr) {
        FRootNode->SetText(Text);
        return;
    }
    FRootNode = FDataSetView->AddChildNode(nullptr, Text, ndtRoot, {});
    FRootNode->SetImageIndex(VtrImageRoot);
    FRootNode->SetSelectedIndex(VtrImageRoot);
    FRootNode->Expand(false);
}

// The list and the class names must be reset together. GetImageIndex works out a picture's index
// from the position of its name, so clearing one alone would give wrong pictures.
void TVtrToolWindow::ResetImages() {
    FImageList->Clear();
    FImageList->Assign(*ImageList);
    FImageClassNames.clear();
}

void TVtrToolWindow::DrawDataSetView(TDsTreeDrawMode DrawMode) {
    TDataSetList* List = GetDataSetList();
    if (FProxy == nullptr || List == nullptr) return;
    // Reading a wrapper may make the environment open a module, whose events ask for a
    // redraw while this one runs: this one reads the list to its end anyway.
    if (FDrawing) return;
    // Besides stopping nested drawings, this flag tells AddDataSetFieldDefs to leave sorting to
    // the end of the drawing. It is cleared on the error path too, or no later drawing would run.
    FDrawing = true;
    try {
        InternalDrawDataSetView(List, DrawMode);
    } catch (...) {
        FDrawing = false;
        throw;
    }
    FDrawing = false;
}

// A refresh keeps the nodes and remembers the selection; any other mode empties the tree first.
// Both then walk the whole dataset list.
void TVtrToolWindow::InternalDrawDataSetView(TDataSetList* List, TDsTreeDrawMode DrawMode) {
    ResetImages();
    if (DrawMode == dmRefresh) {
        FDataSetView->SaveSelections();
    } else {
        CleanDataSetView();
        // The emptied tree has no selection, so the two actions that need a dataset are switched
        // off.
        acDataPreview->SetEnabled(false);
        acShowForm->SetEnabled(false);
    }
    AddRootNode();
    AddStatusText("");
    FDataSetView->BeginUpdate();
    FDataSetView->BeginFieldKeys();
    // Closes what the two Begin calls opened, on success and on failure alike. Sorting uses the
    // field keys noted during the drawing, the selection is restored on the sorted tree, and
    // painting resumes last.
    auto Finish = [&] {
        FDataSetView->Sort(FDataSetView->EndFieldKeys());
        if (TTreeNode* First = FDataSetView->Items().GetFirstNode()) First->Expand(false);
        if (DrawMode == dmRefresh) FDataSetView->RestoreSelections();
        FDataSetView->EndUpdate();
    };
    try {
        TTreeNode* Parent = FRootNode;
        String GroupName;
        if (FGroupMode == gmSession) {
            std::vector<TTreeNode*> Groups;
            // Every connection gets its group before the datasets are added, so a connection
            // without datasets still shows.
            for (int32_t I = 0; I < List->GetConnectionCount(); ++I) {
                TConnectionAttr* Connection = List->GetConnection(I);
                SessionGroup(Connection->GetSessionName(), Connection, Groups);
            }
        }
        // In grouped modes null makes AddItem look up the group for the first dataset. Parent and
        // GroupName are passed by reference and carry the current group from one dataset to the
        // next.
        if (FGroupMode != gmNone) Parent = nullptr;
        for (int32_t I = 0; I < List->GetCount(); ++I)
            AddItem(List->GetItem(I), DrawMode, Parent, GroupName);
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

// Puts one dataset under its group. With forms Form1, Form1, Form2 on a new tree, the first
// dataset creates Form1, the second finds Parent already right, and the third finds no Form2 and
// creates it. Added, when given, receives the groups created here and the dataset's node.
void TVtrToolWindow::AddItem(TDataSetAttr* DataSetAttr, TDsTreeDrawMode DrawMode,
                             TTreeNode*& Parent, String& GroupName,
                             std::vector<TTreeNode*>* Added) {
    auto Made = [Added](TTreeNode* Node) {
        if (Added != nullptr) Added->push_back(Node);
    };
    if (FGroupMode == gmNone) {
        Made(AddDataSetNode(Parent, DataSetAttr, DrawMode));
        return;
    }
    if (FGroupMode != gmForm && FGroupMode != gmSession)
        throw EAssertionFailed(String("Unknown grouping (") + SToolWindowUnit + ")");
    const bool ByForm = FGroupMode == gmForm;
    const String Group = ByForm ? DataSetAttr->IntfFormName() : DataSetAttr->IntfGetSessionName();
    // Looks the group up only when the dataset does not belong to the current one, which saves
    // searches when neighbours share a group.
    if (Parent == nullptr || !SameText(Parent->Text(), Group)) Parent = GroupNode(Group);
    if (Group != GroupName) {
        GroupName = Group;
        if (!ByForm) {
            std::vector<TTreeNode*> Groups;
            // Called even when the group exists, because SessionGroup also brings the group's
            // connection data up to date.
            Parent = SessionGroup(Group, DataSetAttr->GetConnectionAttr(), Groups);
            for (TTreeNode* G : Groups)
                Made(G);
        } else if (Parent == nullptr) {
            Parent = CreateParentNode(Group, SUnassignedNode, DataSetAttr->GetFormAttr(), ndtForm);
            Made(Parent);
        }
    }
    Made(AddDataSetNode(Parent, DataSetAttr, DrawMode));
}

// Groups are the root's children: looking among them does not walk every dataset's fields.
TTreeNode* TVtrToolWindow::GroupNode(const String& Name) const {
    return FRootNode != nullptr ? FDataSetView->FindChildNodeByName(FRootNode, Name) : nullptr;
}

TTreeNode* TVtrToolWindow::SessionGroup(const String& Name, TConnectionAttr* Connection,
                                        std::vector<TTreeNode*>& Added) {
    const bool Plain = SameText(Name, SUnassignedNode) || SameText(Name, SOthersNode);
    // The unassigned and others groups stand for no single connection, so they carry none.
    if (Plain) Connection = nullptr;
    TTreeNode* Group = GroupNode(Name);
    if (Group == nullptr) {
        Group = CreateParentNode(Name, SUnassignedNode, Connection, ndtConnection);
        Added.push_back(Group);
    } else if (Connection != nullptr && FDataSetView->NodeGuid(Group) != Connection->GetGuid()) {
        // The group was made for a different connection, or for none; its text stays and its data
        // now points to this one.
        TVtrTreeView::SetNodeData(Group,
                                  TVtrUtils::CreateNodeData(ndtConnection, RefOf(Connection)));
    }
    return Group;
}

// Cleans up a group that may have lost a child or its connection. An empty group goes unless its
// connection still lives; a filled group whose connection is dead stays but gives up its
// reference. An empty master group always goes.
void TVtrToolWindow::TidyGroup(TTreeNode* Group) {
    if (Group == nullptr || Group == FRootNode) return;
    if (Group->Text() == SMasterDataSetNode) {
        if (Group->Count() == 0) TVtrUtils::DeleteNode(Group);
        return;
    }
    if (Group->Parent() != FRootNode) return;
    auto* Connection = FDataSetView->NodeType(Group) == ndtConnection
                           ? FDataSetView->NodeData(Group)->DataAs<TConnectionAttr>()
                           : nullptr;
    TDataSetList* List = GetDataSetList();
    // A connection counts as live only when it is not marked deleted and the list still returns
    // this same object for its component.
    const bool Live = Connection != nullptr && !Connection->Deleted() && List != nullptr &&
                      List->GetConnectionAttrByObj(Connection->Component()) == Connection;
    if (Group->Count() == 0) {
        if (!Live) TVtrUtils::DeleteNode(Group);
    } else if (Connection != nullptr && !Live) {
        TVtrTreeView::SetNodeData(Group, TVtrUtils::CreateNodeData(ndtBlank, {}));
    }
}

TTreeNode* TVtrToolWindow::CreateParentNode(const String& Name, const String& BeforeName,
                                            TCustomComponentAttr* Ref, TNodeDataType NodeType) {
    auto Data = Ref != nullptr ? TVtrUtils::CreateNodeData(NodeType, RefOf(Ref))
                               : TVtrUtils::CreateNodeData(ndtBlank, {});
    TTreeNode* Node = nullptr;
    // A new group goes in front of the BeforeName group if there is one, otherwise to the end of
    // the root's children.
    if (TTreeNode* Before = GroupNode(BeforeName))
        Node = FDataSetView->Items().InsertObject(Before, Name, Data.get());
    else
        Node = FDataSetView->Items().AddChildObject(FRootNode, Name, Data.get());
    // Ownership passes to the node only once it exists; if the insertion raises, Data still frees
    // the object.
    Data.release();
    Node->SetImageIndex(tbGrouping->ImageIndex);
    Node->SetSelectedIndex(tbGrouping->ImageIndex);
    return Node;
}

TTreeNode* TVtrToolWindow::AddDataSetNode(TTreeNode* Parent, TDataSetAttr* DataSetAttr,
                                          TDsTreeDrawMode DrawMode) {
    TTreeNode* Node = PutDataSetNode(Parent, DataSetAttr, DrawMode);
    AddFieldsAndFieldDefs(Node, DataSetAttr, DrawMode);
    AddMasterNode(Node, DataSetAttr, DrawMode);
    return Node;
}

// The dataset's node under Parent, found again on a refresh, with its text and image.
TTreeNode* TVtrToolWindow::PutDataSetNode(TTreeNode* Parent, TDataSetAttr* DataSetAttr,
                                          TDsTreeDrawMode DrawMode) {
    const String Text = DataSetAttr->IntfComponentName(IsShowFormName());
    TTreeNode* Node = nullptr;
    // The search stays under Parent because one dataset can have several nodes: its own and one
    // under each dataset it is master of.
    if (DrawMode == dmRefresh) Node = FDataSetView->FindChildNodeByDataRef(Parent, DataSetAttr);
    if (Node != nullptr)
        Node->SetText(Text);
    else
        Node = FDataSetView->AddWrapperNode(Parent, Text, ndtDataSet, DataSetAttr);
    const int32_t Image = GetImageIndex(DataSetAttr);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Image);
    return Node;
}

void TVtrToolWindow::AddMasterNode(TTreeNode* Node, TDataSetAttr* DataSetAttr,
                                   TDsTreeDrawMode DrawMode) {
    TDataSetList* List = GetDataSetList();
    TDataSetAttr* Master = List != nullptr ? List->IntfGetMasterDataSet(DataSetAttr) : nullptr;
    TTreeNode* MasterGroup = FDataSetView->FindChildNodeByName(Node, SMasterDataSetNode);
    // A dataset that no longer has a master loses the whole group.
    if (Master == nullptr) {
        TVtrUtils::DeleteNode(MasterGroup);
        return;
    }
    if (MasterGroup == nullptr)
        MasterGroup = FDataSetView->AddChildNode(Node, SMasterDataSetNode, ndtBlank, {});
    // A master the dataset had before goes.
    for (TTreeNode* C = MasterGroup->GetLastChild(); C != nullptr;) {
        // Taken first, since C may be deleted in the next step.
        TTreeNode* Prev = C->GetPrevSibling();
        if (TVtrTreeView::NodeGuid(C) != Master->GetGuid()) TVtrUtils::DeleteNode(C);
        C = Prev;
    }
    // Adds the master's fields but not its own master, so the nesting stops after one level and
    // masters that refer to each other cannot recurse.
    AddFieldsAndFieldDefs(PutDataSetNode(MasterGroup, Master, DrawMode), Master, DrawMode);
}

void TVtrToolWindow::AddFieldsAndFieldDefs(TTreeNode* Node, TDataSetAttr* DataSetAttr,
                                           TDsTreeDrawMode DrawMode) {
    // Fields come first because filling them empties the shared fields node, field defs included;
    // the other order would lose the defs just added.
    AddDataSetFields(Node, DataSetAttr, DrawMode);
    AddDataSetFieldDefs(Node, DataSetAttr);
}

// With AddFirst false this only looks and may return null. With true it makes a missing node as
// the first child, ahead of the master group.
TTreeNode* TVtrToolWindow::FindOrAddFieldsNode(TTreeNode* Node, bool AddFirst) {
    TTreeNode* Fields = FDataSetView->FindChildNodeByName(Node, SFieldsNode);
    if (Fields != nullptr || !AddFirst) return Fields;
    auto Data = TVtrUtils::CreateNodeData(ndtBlank, {});
    Fields = FDataSetView->Items().AddChildFirst(Node, SFieldsNode);
    Fields->SetData(Data.release());
    return Fields;
}

// Adds a field and, by calling itself, the child fields below it. Field must not be null; one that
// is not a TFieldAttr shows its component name and gets no sort key.
void TVtrToolWindow::AddFieldNode(TTreeNode* Parent, TCustomComponentAttr* Field,
                                  TDsTreeDrawMode DrawMode, const TFieldTextOptions& Options) {
    TFieldAttr* FieldAttr = Field->AsField();
    // Text, sort key and image read the field's component: one look-up for them all.
    const TCustomComponentAttr::TSingleLookUp LookUp(*Field);
    int32_t FieldIndex = -1;
    const String Text = FieldAttr != nullptr ? FieldAttr->GetDisplayName(FieldIndex, Options)
                                             : Field->ComponentName();
    TTreeNode* Node = FDataSetView->AddWrapperNode(Parent, Text, ndtField, Field);
    // GetDisplayName filled in FieldIndex along with the text. Noting it here lets the final sort
    // use it without asking the field again.
    if (FieldAttr != nullptr) FDataSetView->NoteFieldKey(Node, FieldIndex);
    if (TCommonFieldAttr* Common = Field->AsCommonField(); Common && Common->HasChild())
        for (int32_t I = 0; I < Common->GetChildCount(); ++I)
            if (TCommonFieldAttr* Child = Common->GetChildAttr(I))
                AddFieldNode(Node, Child, DrawMode, Options);
    const int32_t Image = GetImageIndex(Field);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Image);
    // The field now has its node, so it no longer counts as newly inserted.
    Field->SetIsInserted(false);
}

void TVtrToolWindow::AddDataSetFields(TTreeNode* Node, TDataSetAttr* DataSetAttr,
                                      TDsTreeDrawMode DrawMode) {
    if (!DataSetAttr->IntfInheritsFrom("TDataSet") || DataSetAttr->IntfGetFieldCount() <= 0) return;
    TTreeNode* Fields = FindOrAddFieldsNode(Node, false);
    if (Fields != nullptr) {
        // Fields are rebuilt, not matched one by one, so nodes of removed fields cannot survive.
        while (Fields->Count() > 0)
            TVtrUtils::DeleteNode(Fields->GetLastChild());
    } else {
        Fields = FindOrAddFieldsNode(Node, true);
    }
    // Read once, so every field of the dataset is shown with the same settings.
    const TFieldTextOptions Options = TFieldTextOptions::Current();
    for (int32_t I = 0; I < DataSetAttr->IntfGetFieldCount(); ++I)
        if (TFieldAttr* Field = DataSetAttr->GetField(I))
            AddFieldNode(Fields, Field, DrawMode, Options);
}

// Field defs look different once the dataset has at least one field; without fields they take
// their class picture.
int32_t TVtrToolWindow::FieldDefImage(TDataSetAttr* DataSetAttr, TCustomComponentAttr* FieldDef) {
    return DataSetAttr->IntfGetFieldCount() > 0 ? VtrImageFieldDefWithFields
                                                : GetImageIndex(FieldDef);
}

// Shows the field defs that have no field yet. With defs ID and NAME and a field for ID, only NAME
// gets a node. A def whose field has since been made loses its node, and one whose field is gone
// gets it back.
void TVtrToolWindow::AddDataSetFieldDefs(TTreeNode* Node, TDataSetAttr* DataSetAttr) {
    if (!DataSetAttr->IntfInheritsFrom("TDataSet")) return;
    const int32_t Count = DataSetAttr->IntfGetFieldDefCount();
    // Node may be the dataset's node or its fields node itself.
    TTreeNode* Fields = Node->Text() == SFieldsNode ? Node : FindOrAddFieldsNode(Node, false);
    TTreeNode* Selected = FDataSetView->GetSelectedNode();
    // Kept as text so that a new def node of the same name can take the selection in
    // AddFieldDefsNode.
    const String SelectedText = Selected != nullptr ? Selected->Text() : String();
    if (Count == 0) {
        if (Fields != nullptr) DeleteFieldDefsNodes(Fields);
        return;
    }
    if (Fields == nullptr) Fields = FindOrAddFieldsNode(Node, true);
    std::vector<TTreeNode*> Added;
    for (int32_t I = 0; I < Count; ++I) {
        IVtrFieldDefAttr* Def = DataSetAttr->IntfGetFieldDef(I);
        auto* DefAttr = dynamic_cast<TCustomComponentAttr*>(Def);
        if (Def == nullptr || DefAttr == nullptr) continue;
        TTreeNode* DefNode = FDataSetView->FindChildNodeByDataRef(Fields, DefAttr);
        // A node found by reference but of another type is not a field def's and must not be
        // renamed or deleted here.
        if (DefNode != nullptr && FDataSetView->NodeType(DefNode) != ndtFieldDef) DefNode = nullptr;
        const String Display = Def->GetDisplayName(false);
        if (DefNode != nullptr && !SameText(DefNode->Text(), Display)) DefNode->SetText(Display);
        // The match asks the dataset for a field of that name; it does not rely on the field nodes
        // in the tree.
        const bool HasField =
            DataSetAttr->IntfFieldByName(Def->GetDisplayName(true), smFieldName) != nullptr;
        if (DefNode == nullptr && !HasField)
            Added.push_back(AddFieldDefsNode(Fields, DefAttr, SelectedText, DataSetAttr));
        else if (DefNode != nullptr && HasField)
            TVtrUtils::DeleteNode(DefNode);
    }
    // A drawing sorts the whole tree at its end; a reaction puts the new nodes in place.
    if (!FDrawing) FDataSetView->SortAdded(Added);
    if (FNeedExpand) {
        Node->Expand(false);
        Fields->Expand(false);
    }
    // Every def is repainted, not just the new ones, because gaining a first field or losing the
    // last one changes the picture of all of them.
    for (int32_t I = 0; I < Fields->Count(); ++I) {
        TTreeNode* Child = Fields->Item(I);
        if (FDataSetView->NodeType(Child) != ndtFieldDef) continue;
        auto* DefAttr = FDataSetView->NodeData(Child)->DataAs<TCustomComponentAttr>();
        const int32_t Image = FieldDefImage(DataSetAttr, DefAttr);
        Child->SetImageIndex(Image);
        Child->SetSelectedIndex(Image);
    }
}

TTreeNode* TVtrToolWindow::AddFieldDefsNode(TTreeNode* Root, TCustomComponentAttr* FieldDef,
                                            const String& SelectedNodeText,
                                            TDataSetAttr* DataSetAttr) {
    auto* Def = dynamic_cast<IVtrFieldDefAttr*>(FieldDef);
    const String Text = Def != nullptr ? Def->GetDisplayName(false) : FieldDef->ComponentName();
    TTreeNode* Node = FDataSetView->AddChildNode(Root, Text, ndtFieldDef, RefOf(FieldDef));
    // Selects the new def when its text equals that of the selected node, ignoring case. An empty
    // text means nothing was selected.
    if (!SelectedNodeText.empty() && SameText(Text, SelectedNodeText))
        FDataSetView->SetSelected(Node);
    const int32_t Image = FieldDefImage(DataSetAttr, FieldDef);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Image);
    return Node;
}

void TVtrToolWindow::DeleteFieldDefs(TTreeNode* Node) {
    if (Node == nullptr) return;
    TTreeNode* Child = Node->GetFirstChild();
    while (Child != nullptr) {
        TTreeNode* Current = Child;
        // The next sibling is read before the current node may be deleted.
        Child = Child->GetNextSibling();
        if (FDataSetView->NodeType(Current) == ndtFieldDef) TVtrUtils::DeleteNode(Current);
    }
}

void TVtrToolWindow::DeleteFieldDefsNodes(TTreeNode* Node) {
    if (Node == nullptr) return;
    // Starts at the first field def found, so the field nodes in front of it are skipped.
    TTreeNode* Child = FDataSetView->FindChildNodeByType(Node, ndtFieldDef);
    while (Child != nullptr) {
        TTreeNode* Current = Child;
        Child = Child->GetNextSibling();
        if (FDataSetView->NodeType(Current) == ndtFieldDef) TVtrUtils::DeleteNode(Current);
    }
}

// ---- Images and status ----

int32_t TVtrToolWindow::GetImageIndex(TCustomComponentAttr* Attr) {
    if (Attr == nullptr) return -1;
    const TControlType Type = Attr->IntfGetControlType();
    const String ClassName = Attr->IntfGetCurrentCtrlClassName();
    if (ClassName.empty()) return -1;
    for (size_t I = 0; I < FImageClassNames.size(); ++I)
        if (SameText(FImageClassNames[I], ClassName))
            return static_cast<int32_t>(I) + ImageList->Count();
    // Made on first need and kept for later classes.
    if (!FControlList) FControlList = MakeSharedObject<TIDEControlList>();
    std::unique_ptr<TBitmap> Image = FControlList->GetImageByClassName(ClassName, Type);
    const int32_t Index = FImageList->AddMasked(*Image, Image->TransparentColor());
    // Must follow each picture added, so that names and appended pictures stay in step.
    FImageClassNames.push_back(ClassName);
    return Index;
}

void TVtrToolWindow::SetNodeImage(TCustomComponentAttr* Attr) {
    if (Attr == nullptr) return;
    const int32_t Image = GetImageIndex(Attr);
    // The same object can stand at several places in the tree, so the search goes on from each
    // node found until none is left.
    for (TTreeNode* N = FDataSetView->FindNodeByDataRef(Attr); N != nullptr;
         N = FDataSetView->FindNodeByDataRef(Attr, N)) {
        N->SetImageIndex(Image);
        N->SetSelectedIndex(Image);
    }
    AddStatusText(Attr->IntfGetCurrentCtrlClassName());
    FDataSetView->Invalidate();
}

// Turns a class name into the status text. A visual control is named itself, "Details" gets its
// own wording, any other name shows the text for none, and an empty one clears the panel.
void TVtrToolWindow::AddStatusText(const String& Text) {
    String Shown;
    if (Text.empty())
        Shown.clear();
    else if (TIDEControlList::IsVisualControl(Text))
        Shown = Format(SDragDropControl, {Text});
    else if (SameText(Text, "Details"))
        Shown = Format(SDragDropControl, {String(SDetailsChoice)});
    else
        Shown = Format(SDragDropControl, {String(SNoneChoice)});
    twStatusBar->Panel(0).Text = Shown;
}

} // namespace zemfa
