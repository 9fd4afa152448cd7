// The tool window's commands, its context and control menus, and field creation and
// deletion from the tree.
#include "vantor/VtrToolWindow.h"

#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrIDECntrlList.h"
#include "vantor/VtrMenus.h"
#include "vantor/VtrPreferences.h"
#include "vantor/VtrServicesProxy.h"
#include "winsim/MessageBox.h"

#include <algorithm>

namespace zemfa {

namespace {

// A null node and a node without data both come back as ndtBlank, so callers can pass the selected
// node or a parent straight in. The result therefore doesn't prove that a node exists: code that
// goes on to use the node after seeing ndtBlank must test the pointer itself.
TNodeDataType CmdKindOf(const TTreeNode* Node) {
    return Node != nullptr && TVtrTreeView::NodeData(Node) != nullptr ? TVtrTreeView::NodeType(Node)
                                                                      : ndtBlank;
}

// The result is a borrowed pointer, and null when the node or its data is missing. A caller that
// needs the wrapper across a change of the tree takes its own TSharedRef, as CreateFieldComponent
// and OnItemMenuClick do.
template <class T> T* CmdWrapperOf(const TTreeNode* Node) {
    TNodeData* Data = Node != nullptr ? TVtrTreeView::NodeData(Node) : nullptr;
    return Data != nullptr ? Data->DataAs<T>() : nullptr;
}

// The node that groups a dataset's fields has no type of its own: it is a blank node whose text
// equals SFieldsNode. Showing another caption on that node would break the field commands that
// look for it here.
bool CmdIsFieldsNode(const TTreeNode* Node) {
    return Node != nullptr && CmdKindOf(Node) == ndtBlank && Node->Text() == SFieldsNode;
}

// Whether Node still belongs to the tree (the model may have removed it meanwhile).
bool CmdInTree(const TVtrTreeView& Tree, const TTreeNode* Node) {
    if (Node == nullptr) return false;
    // The walk compares addresses and doesn't read through Node, so a pointer to a node that may
    // already be deleted can be asked about. The cost is one pass over the tree.
    for (TTreeNode* N = Tree.Items().GetFirstNode(); N != nullptr; N = N->GetNext())
        if (N == Node) return true;
    return false;
}

// The default argument is evaluated at the call, so the reported line is the caller's and not this
// one. Being noreturn, it lets callers use a pointer right after the check that guards it.
[[noreturn]] void CmdAssert(const char* Message, int32_t Line = __builtin_LINE()) {
    AssertErrorHandler(Message, SToolWindowUnit, Line);
}

// Switches one event of the dataset list off for the life of a scope. The destructor switches it
// on again on a return and on an exception alike, and a null list makes both steps do nothing.
// Copying is deleted because a second destructor would enable the event twice for one disable.
class TCmdListEventOff {
public:
    TCmdListEventOff(TDataSetList* List, TDsListDisabledEvent Event) : FList(List), FEvent(Event) {
        if (FList != nullptr) FList->DisableEvents(FEvent);
    }
    ~TCmdListEventOff() {
        if (FList != nullptr) FList->EnableEvents(FEvent);
    }
    TCmdListEventOff(const TCmdListEventOff&) = delete;
    TCmdListEventOff& operator=(const TCmdListEventOff&) = delete;

private:
    TDataSetList* FList;
    TDsListDisabledEvent FEvent;
};

void CmdShowError(const std::exception& E) {
    MessageBox(E.what(), "Vantor", MB_OK | MB_ICONERROR);
}

} // namespace

// ---- Toolbar and menu commands ----

void TVtrToolWindow::acRefreshExecute(TObject* /*Sender*/) {
    RefreshDataSetList(this, "", rmFullRefresh, true);
    // The button is placed by asking for the selection again, since the refresh may have replaced
    // the node that was selected before.
    FDataSetView->ButtonMoveTo(FDataSetView->GetSelectedNode());
}

void TVtrToolWindow::acScanAllExecute(TObject* Sender) {
    TVtrPreferences* Prefs = GetPreferences();
    if (Prefs != nullptr) Prefs->SetValueByName("ScanAllForms", "True");
    // The preference serves this one refresh. The guard puts it to "False" even when the refresh
    // throws, and doesn't bring back whatever value it had before.
    TScopeGuard Reset([Prefs] {
        if (Prefs != nullptr) Prefs->SetValueByName("ScanAllForms", "False");
    });
    acRefreshExecute(Sender);
}

void TVtrToolWindow::acShowFormExecute(TObject* /*Sender*/) {
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    if (Node == nullptr) return;
    const TNodeDataType Kind = CmdKindOf(Node);
    if (Kind == ndtDataSet) {
        if (auto* DataSet = CmdWrapperOf<TDataSetAttr>(Node)) DataSet->IntfShowForm();
    } else if ((Kind == ndtForm || Kind == ndtConnection) && Node->Count() > 0) {
        if (auto* DataSet = CmdWrapperOf<TDataSetAttr>(Node->GetFirstChild())) {
            DataSet->IntfShowForm();
            if (Kind == ndtConnection) DataSet->IntfSelectConnection();
        }
    }
    // Showing the form may move the selection, so it is put back on the node the command started
    // from.
    FDataSetView->SetSelected(Node);
}

void TVtrToolWindow::acGroupByNoneExecute(TObject* Sender) {
    InitGroupAction(dynamic_cast<TAction*>(Sender), gmNone, true);
}

void TVtrToolWindow::acGroupByFormExecute(TObject* Sender) {
    InitGroupAction(dynamic_cast<TAction*>(Sender), gmForm, true);
}

void TVtrToolWindow::acGroupByConnectionExecute(TObject* Sender) {
    InitGroupAction(dynamic_cast<TAction*>(Sender), gmSession, true);
}

void TVtrToolWindow::tbGroupingClick(TObject* /*Sender*/) {
    // Steps through the three grouping modes and wraps round: mode 0 gives 1, 1 gives 2, and 2
    // gives (2 + 1) % 3 = 0. The next line uses the mode as an index too, so the items of the
    // grouping menu must stand in the order of TGroupMode.
    const auto Next = static_cast<TGroupMode>((FGroupMode + 1) % 3);
    InitGroupAction(FGroupingPopupMenu->Items().Items(Next)->Action(), Next, true);
}

void TVtrToolWindow::acCreateFieldExecute(TObject* /*Sender*/) {
    FNeedSelectNode = true;
    CreateFieldComponent();
}

void TVtrToolWindow::acAddOrCreateFieldExecute(TObject* Sender) {
    // The sender's tag selects the command: 1 opens the new field dialog and 2 adds all fields.
    // Any other tag on a dataset ends in an assertion in AddOrCreateField.
    if (auto* Component = dynamic_cast<TComponent*>(Sender))
        AddOrCreateField(static_cast<int32_t>(Component->Tag()));
}

void TVtrToolWindow::acDataPreviewExecute(TObject* /*Sender*/) {
    // This command reads FSelectedNode, which the context popup handler records, and not the
    // tree's current selection.
    if (CmdKindOf(FSelectedNode) != ndtDataSet) return;
    auto* DataSet = CmdWrapperOf<TDataSetAttr>(FSelectedNode);
    if (DataSet == nullptr) return;
    // Opening runs the query: a failure is the user's to read, not the environment's.
    try {
        DataSet->IntfPreviewData();
    } catch (const std::exception& E) {
        CmdShowError(E);
    }
}

void TVtrToolWindow::acPropertiesExecute(TObject* /*Sender*/) {
    ShowPreferences();
}

void TVtrToolWindow::acHideExecute(TObject* /*Sender*/) {
    Hide();
}

void TVtrToolWindow::acDockableExecute(TObject* /*Sender*/) {
    acDockable->SetChecked(!acDockable->Checked());
    FDockable = acDockable->Checked();
}

void TVtrToolWindow::acStayOnTopExecute(TObject* /*Sender*/) {
    acStayOnTop->SetChecked(!acStayOnTop->Checked());
    FStayOnTop = acStayOnTop->Checked();
}

void TVtrToolWindow::acHelpExecute(TObject* /*Sender*/) {
    TVtrUtils::ShowHelp(VtrHelpContextToolWindow);
}

void TVtrToolWindow::acDescribeFieldsExecute(TObject* /*Sender*/) {
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    // The fields node stands for its dataset, which is its parent, so the command works from
    // either node.
    if (CmdIsFieldsNode(Node)) Node = Node->Parent();
    if (CmdKindOf(Node) != ndtDataSet) return;
    if (auto* DataSet = CmdWrapperOf<TDataSetAttr>(Node)) DataSet->ForceUpdateFieldDefs();
}

void TVtrToolWindow::OnTreeViewDblClick(TObject* /*Sender*/) {
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    const TNodeDataType Kind = CmdKindOf(Node);
    if (Kind != ndtDataSet && Kind != ndtForm && Kind != ndtConnection) return;
    // Selection events of the list stay off until the edit call returns or throws.
    TCmdListEventOff Quiet(GetDataSetList(), deSelectionChanged);
    if (auto* Attr = CmdWrapperOf<TCustomComponentAttr>(Node)) Attr->IntfEdit();
}

// ---- The context menu ----

TPopupMenu* TVtrToolWindow::ContextPopup(TPoint MousePos) {
    // Cleared first because DoContextPopup runs OnTreeViewContextPopup, which may open a local
    // menu and store it here. The result is then that local menu, the shared popup menu, or null
    // when the handler took the click without opening anything.
    FOpenedMenu = nullptr;
    if (!FDataSetView->DoContextPopup(MousePos)) {
        FPopupMenu->SetPopupComponent(FDataSetView);
        FPopupMenu->Popup(MousePos.X, MousePos.Y);
        FOpenedMenu = FPopupMenu;
    }
    return FOpenedMenu;
}

void TVtrToolWindow::OnTreeViewContextPopup(TObject* /*Sender*/, TPoint MousePos, bool& Handled) {
    // All these actions start hidden and the switch below shows those that suit the node. An
    // action added to a case must be added to this list as well, or it stays visible for the next
    // node.
    for (TAction* Action : {acCreateField, acDeleteField, acNewField, acAddAllField, acSeparator,
                            acSeparator1, acDataPreview, acShowForm, acDescribeFields})
        Action->SetVisible(false);
    // Runs on every way out, after the switch has settled the actions. A field definition shows
    // create and new, so both separators appear; the fields node shows new alone, so just the
    // first one does.
    TScopeGuard Separators([this] {
        acSeparator->SetVisible(acCreateField->Visible() || acDeleteField->Visible() ||
                                acNewField->Visible());
        acSeparator1->SetVisible(acCreateField->Visible() && acNewField->Visible());
    });
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    if (Node == nullptr) return;
    FSelectedNode = Node;
    Handled = false;
    switch (CmdKindOf(Node)) {
    case ndtField:
        acDeleteField->SetVisible(true);
        break;
    case ndtFieldDef:
        acCreateField->SetVisible(true);
        acNewField->SetVisible(true);
        acAddAllField->SetVisible(true);
        break;
    case ndtBlank:
        // A blank node other than the fields node gets no menu: marking the click as handled keeps
        // ContextPopup from opening the shared one.
        if (Node->Text() != SFieldsNode) {
            Handled = true;
            break;
        }
        acNewField->SetVisible(true);
        acAddAllField->SetVisible(true);
        acDescribeFields->SetVisible(true);
        break;
    case ndtRoot:
        break;
    case ndtForm:
        acShowForm->SetVisible(true);
        break;
    case ndtDataSet:
    case ndtConnection:
        // Datasets and connections open a menu of their own here. Handled must then be true, or
        // ContextPopup would open the shared menu as well and overwrite FOpenedMenu.
        PopupLocalMenu(Node, MousePos);
        Handled = true;
        break;
    default:
        Handled = true;
        break;
    }
}

void TVtrToolWindow::PopupLocalMenu(TTreeNode* Node, TPoint MousePos) {
    auto* Attr = CmdWrapperOf<TCustomComponentAttr>(Node);
    // The actions are set before BuildLocalMenu runs, because that method takes the items of the
    // shared menu over into the new one.
    acDataPreview->SetVisible(TVtrUtils::IsDataSetDescendant(Attr));
    acShowForm->SetVisible(true);
    if (CmdKindOf(Node) == ndtDataSet && Attr != nullptr) {
        // The question to the component can fail. The describe command is then hidden and the menu
        // still opens.
        try {
            acDescribeFields->SetVisible(Attr->IntfInheritsFrom("TDataSet"));
        } catch (const std::exception&) {
            acDescribeFields->SetVisible(false);
        }
    }
    // FOpenedMenu doesn't own its menu, so it has to let go before the old menu is freed. If
    // building the new one then fails, neither pointer refers to a dead menu.
    if (FOpenedMenu == FMenu.get()) FOpenedMenu = nullptr;
    FMenu.reset();
    FMenu = BuildLocalMenu(TVtrTreeView::NodeData(Node));
    FMenu->SetPopupComponent(FDataSetView);
    FMenu->Popup(MousePos.X, MousePos.Y + 25);
    FOpenedMenu = FMenu.get();
}

// Takes the component's own verbs first and appends the shared items after them. The node must be
// a dataset or a connection with a component behind it; anything else is an assertion, not an
// empty menu.
TComponentPtr<TPopupMenu> TVtrToolWindow::BuildLocalMenu(TNodeData* NodeData) {
    if (NodeData == nullptr ||
        (NodeData->GetNodeType() != ndtDataSet && NodeData->GetNodeType() != ndtConnection))
        CmdAssert("Local menu of an unexpected node");
    auto* Attr = NodeData->DataAs<TCustomComponentAttr>();
    if (Attr == nullptr) CmdAssert("Local menu of a node without component");
    TComponentPtr<TPopupMenu> Menu = MakeComponent<TPopupMenu>();
    TMenuItemList List;
    Attr->IntfGetMenu(List);
    auto OnClick = [this](TObject* Sender) { OnExecuteLocalMenu(Sender); };
    for (int32_t I = 0; I < List.Count(); ++I) {
        // The item's tag is its verb: the list leaves out the verbs the window offers itself.
        const int32_t Verb = List.GetTag(I);
        TMenuItem* Item = Menu->Items().NewItem(List.GetItem(I));
        Item->SetTag(Verb);
        const TMenuItemList* Sub = List.SubItems(I);
        // An item with a submenu gets no click handler, since its children do the work. They carry
        // the parent's verb as their tag and are told apart by their position, so they must be
        // added in the order of the component's list.
        if (Sub == nullptr) {
            Item->OnClick = OnClick;
            continue;
        }
        for (int32_t J = 0; J < Sub->Count(); ++J) {
            TMenuItem* SubItem = Item->NewItem(Sub->GetItem(J), OnClick);
            SubItem->SetTag(Verb);
        }
    }
    MergeWithPrototype(*Menu);
    return Menu;
}

void TVtrToolWindow::MergeWithPrototype(TPopupMenu& Menu) {
    // The copied items come from the shared menu, so the new menu takes its image list too and
    // their image indexes keep their meaning.
    Menu.SetImages(FPopupMenu->Images());
    Menu.Items().NewLine();
    TVtrUtils::AssignMenuItems(Menu.Items(), FPopupMenu->Items());
}

void TVtrToolWindow::OnExecuteLocalMenu(TObject* Sender) {
    auto* Item = dynamic_cast<TMenuItem*>(Sender);
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    auto* Attr = CmdWrapperOf<TCustomComponentAttr>(Node);
    if (Item == nullptr || Attr == nullptr) return;
    // A top-level item has the menu's root as parent, and the root has no parent; an item with a
    // grandparent therefore sits in a submenu. The third entry of a submenu runs its parent's verb
    // with index 2, while a top-level item passes -1.
    const bool SubItem = Item->Parent() != nullptr && Item->Parent()->Parent() != nullptr;
    Attr->IntfExecuteVerb(static_cast<int32_t>(Item->Tag()), SubItem ? Item->MenuIndex() : -1);
    // The verb may have removed the node, so it is looked up by address before it is selected
    // again.
    if (CmdInTree(*FDataSetView, Node)) FDataSetView->SetSelected(Node);
}

void TVtrToolWindow::BuildPopupMenu(TPopupMenu& Dest, const TPopupMenu& Source) {
    TVtrUtils::AssignMenuItems(Dest.Items(), Source.Items());
}

void TVtrToolWindow::OnConnectionLocalMenu(TObject* Sender) {
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    auto* Component = dynamic_cast<TComponent*>(Sender);
    if (Node == nullptr || Component == nullptr) return;
    // A connection's verb is run through the first dataset below it. Without a child the lookup
    // gives null and nothing happens.
    if (auto* DataSet = CmdWrapperOf<TDataSetAttr>(Node->GetFirstChild()))
        DataSet->IntfExecuteConnectionVerb(static_cast<int32_t>(Component->Tag()));
}

bool TVtrToolWindow::ClickMenuItem(const String& CaptionPath) {
    // The menu opened last is searched first, then the grouping menu, then the shared one. A
    // hidden match doesn't end the search, so the same path may still be found in a later menu.
    for (TPopupMenu* Menu : {FOpenedMenu, FGroupingPopupMenu, FPopupMenu}) {
        TMenuItem* Item = Menu != nullptr ? Menu->FindPath(CaptionPath) : nullptr;
        if (Item == nullptr || !Item->Visible()) continue;
        // Forgotten before the click, because the handler may open or free menus, and a value set
        // by the handler must not be overwritten afterwards.
        FOpenedMenu = nullptr;
        Item->Click();
        return true;
    }
    return false;
}

TPopupMenu* TVtrToolWindow::OpenControlMenu() {
    // Goes the same way as a click on the item button. That handler drops the old menu first, so
    // null here means that the selected node has no control menu.
    OnDataSetViewItemButtonClick(FDataSetView, FDataSetView->GetSelectedNode());
    return FItemMenu.get();
}

// ---- The control menu ----

void TVtrToolWindow::OnDataSetViewItemButtonClick(TObject* /*Sender*/, TTreeNode* Node) {
    // The borrowed pointer is cleared before the menu it may point to is freed. This happens even
    // for a null node, so a menu from an earlier node can't linger.
    if (FOpenedMenu == FItemMenu.get()) FOpenedMenu = nullptr;
    FItemMenu.reset();
    if (Node == nullptr) return;
    FItemMenu = BuildCtrlPopupMenu(CmdWrapperOf<TCustomComponentAttr>(Node));
    if (!FItemMenu) return;
    FItemMenu->SetPopupComponent(FDataSetView);
    const TRect R = Node->DisplayRect(true);
    // The top plus the height is the bottom edge, so the menu opens 30 below the item's text: with
    // Top 40 and Bottom 56 it is placed at 86.
    FItemMenu->Popup(R.Left + 1, R.Top + (R.Bottom - R.Top) + 30);
    FOpenedMenu = FItemMenu.get();
}

TComponentPtr<TPopupMenu> TVtrToolWindow::BuildCtrlPopupMenu(TCustomComponentAttr* Attr) {
    if (!TVtrUtils::IsDataSetDescendant(Attr)) return {};
    // The control list is created on first need and kept for later menus. ShowPreferences hands
    // the same list to its dialog, and passes null if no control menu has been built yet.
    if (!FControlList) FControlList = MakeSharedObject<TIDEControlList>();
    const TControlType CtrlType =
        dynamic_cast<TDataSetAttr*>(Attr) != nullptr ? ctDataSet : ctField;
    TMenuItemList List;
    Attr->IntfGetCtrlMenu(List);
    const int32_t Current = Attr->IntfGetCtrlIndex();
    TComponentPtr<TPopupMenu> Menu = MakeComponent<TPopupMenu>();
    // The image list is created with the menu as its owner, so it goes with the menu. Its size is
    // set before the first icon is added.
    auto* Images = NewComponent<TImageList>(Menu.get());
    Images->SetSize(FControlList->ImageWidth(), FControlList->ImageHeight());
    Menu->SetImages(Images);
    auto OnClick = [this](TObject* Sender) { OnItemMenuClick(Sender); };
    for (int32_t I = 0; I < List.Count(); ++I) {
        const String ClassName = List.InternalGetClassNames(I);
        const int32_t Tag = List.GetTag(I);
        std::unique_ptr<TBitmap> Icon = FControlList->GetImageByClassName(ClassName, CtrlType);
        TMenuItem* Item = Menu->Items().NewItem(ClassName, OnClick);
        Item->SetTag(Tag);
        // A class without an icon keeps its item, just without an image.
        if (Icon != nullptr && !Icon->Empty())
            Item->SetImageIndex(Images->AddMasked(*Icon, Icon->TransparentColor()));
        Item->SetChecked(Tag == Current);
    }
    Menu->Items().NewLine()->SetTag(-1);
    Menu->Items().NewItem(SCustomizeItem, OnClick)->SetTag(VtrCtrlIndexCustomize);
    return Menu;
}

void TVtrToolWindow::OnItemMenuClick(TObject* Sender) {
    auto* Item = dynamic_cast<TMenuItem*>(Sender);
    auto* Node = FDataSetView->GetSelectedNode();
    auto* Found = CmdWrapperOf<TCustomComponentAttr>(Node);
    if (Item == nullptr || Found == nullptr) return;
    // The preferences may rebuild the tree: the wrapper is held for the whole click.
    TSharedRef<TCustomComponentAttr> Attr = TSharedRef<TCustomComponentAttr>::AddRefOf(Found);
    const auto Tag = static_cast<int32_t>(Item->Tag());
    if (Tag == VtrCtrlIndexCustomize) {
        // Customizing chooses no control: the creation mode stays as it was.
        ShowPreferences();
    } else {
        Attr->IntfSetCtrlIndex(Tag);
        // The creation mode follows from the chosen index: the details and none entries have modes
        // of their own, and every other control counts as a grid view.
        Attr->IntfSetCtrlCreationMode(Tag == CtrlIndexDetails ? ccmDetails
                                      : Tag == CtrlIndexNone  ? ccmNone
                                                              : ccmDataGridView);
    }
    SetNodeImage(Attr.Get());
}

// ---- Preferences ----

void TVtrToolWindow::ShowPreferences() {
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    // Stays -1 unless a field or a field definition is selected, which tells the dialog that there
    // is no field type to start from.
    int32_t FieldType = -1;
    const TNodeDataType Kind = CmdKindOf(Node);
    if (Kind == ndtField || Kind == ndtFieldDef)
        if (auto* Field = CmdWrapperOf<IVtrCommonFieldAttr>(Node))
            FieldType = Field->GetFieldType();
    TVtrPreferencesServices Services;
    Services.ControlList = FControlList.Get();
    Services.DataSetList = GetDataSetList();
    auto Dialog = MakeComponent<TfmPreferences>(FieldType, Services);
    const TModalResult Result = Dialog->Execute();
    const bool Modified = Dialog->IsModified();
    // The result and the modified flag are read first, because the dialog is destroyed here,
    // before the refresh starts.
    Dialog.reset();
    if (Result != mrOk || !Modified) return;
    // The refresh may replace the nodes, so the position is remembered instead of the pointer. If
    // the tree has changed its shape, the same index can mean another node; an index past the end
    // leaves the selection alone.
    const int32_t Index = Node != nullptr ? Node->AbsoluteIndex() : -1;
    acRefreshExecute(this);
    if (Index >= 0 && Index < FDataSetView->Items().Count())
        FDataSetView->SetSelected(FDataSetView->Items().Item(Index));
}

// ---- Fields ----

void TVtrToolWindow::CreateFieldComponent() {
    if (CmdKindOf(FDataSetView->GetSelectedNode()) != ndtFieldDef) return;
    TDataSetList* List = GetDataSetList();
    FDataSetView->ItemButton().SetEnabled(false);
    TCmdListEventOff Quiet(List, deSelectionChanged);
    FDataSetView->BeginUpdate();
    // Declared after Quiet, so it runs first on the way out: the tree is updated and the button
    // moved while selection events are still off.
    TScopeGuard Finish([this] {
        FDataSetView->EndUpdate();
        FDataSetView->ItemButton().SetEnabled(true);
        FDataSetView->ButtonMoveTo(FDataSetView->GetSelectedNode());
    });
    // The definitions are collected before any field is created, since creation may change both
    // the tree and the selection. The references keep them alive meanwhile, and selected nodes of
    // other kinds are passed over.
    std::vector<TSharedRef<TCustomComponentAttr>> Defs;
    for (int32_t I = 0; I < FDataSetView->GetSelectionCount(); ++I) {
        TTreeNode* N = FDataSetView->Selections(I);
        if (CmdKindOf(N) != ndtFieldDef) continue;
        if (auto* Def = CmdWrapperOf<TCustomComponentAttr>(N))
            Defs.push_back(TSharedRef<TCustomComponentAttr>::AddRefOf(Def));
    }
    for (const auto& Def : Defs) {
        auto* Common = dynamic_cast<IVtrCommonFieldAttr*>(Def.Get());
        auto* DefIntf = dynamic_cast<IVtrFieldDefAttr*>(Def.Get());
        IVtrDataSetAttr* DataSet = Common != nullptr ? Common->GetDataSet() : nullptr;
        // The first definition that can't be turned into a field ends the whole batch, and the
        // fields created before it stay.
        if (DataSet == nullptr || DefIntf == nullptr || !DataSet->AllowCreateField()) break;
        // Read before the creation and given to the new field, so a control chosen on the
        // definition carries over.
        const int32_t CtrlIndex = Def->IntfGetCtrlIndex();
        auto* Field = dynamic_cast<TCustomComponentAttr*>(
            DataSet->IntfCreateFieldComponent(DefIntf->GetDisplayName(true)));
        // No field: the command ends without a word (the dataset designer has said why).
        if (Field == nullptr) return;
        Field->IntfSetCtrlIndex(CtrlIndex);
        SetNodeImage(Field);
    }
}

void TVtrToolWindow::acDeleteFieldExecute(TObject* /*Sender*/) {
    std::vector<int32_t> Indexes;
    for (int32_t I = 0; I < FDataSetView->GetSelectionCount(); ++I)
        if (CmdKindOf(FDataSetView->Selections(I)) == ndtField)
            Indexes.push_back(FDataSetView->Selections(I)->AbsoluteIndex());
    if (Indexes.empty()) return;
    // Sorted upwards and then walked backwards, so the lowest node goes last. With 4, 7 and 9
    // selected, removing 9 first leaves 4 and 7 where they were; starting with 4 would shift the
    // others.
    std::sort(Indexes.begin(), Indexes.end());
    TCmdListEventOff Quiet(GetDataSetList(), deSelectionChanged);
    TDeleteFieldsState State;
    {
        FDataSetView->BeginUpdate();
        TScopeGuard EndBatch([this] { FDataSetView->EndUpdate(); });
        // The selection can be dropped here because the indexes were taken beforehand.
        FDataSetView->ClearSelection();
        SelectComponent();
        for (auto It = Indexes.rbegin(); It != Indexes.rend(); ++It) {
            try {
                DeleteFieldAt(*It, State);
            } catch (const EAssertionFailed&) {
                throw;
            } catch (const std::exception&) {
                // This field stays; the others are still deleted.
            }
        }
        TidyAfterFieldDelete(State);
    }
    TTreeNode* Select = State.Candidate;
    // With no fields left, the first child still under the fields node is preferred. Otherwise the
    // neighbour chosen during the deletion is selected, or the dataset node if there is none.
    if (State.DataSet != nullptr && State.DataSet->IntfGetFieldCount() == 0) {
        if (State.Fields != nullptr && State.Fields->GetFirstChild() != nullptr)
            Select = State.Fields->GetFirstChild();
    } else if (Select == nullptr) {
        Select = State.DataSetNode;
    }
    if (CmdInTree(*FDataSetView, Select)) FDataSetView->SetSelected(Select);
    SelectComponent();
}

// Deletes one field and records in State where the selection should go. Each call overwrites the
// state of the one before, so after the loop it mostly describes the field with the lowest index.
void TVtrToolWindow::DeleteFieldAt(int32_t Index, TDeleteFieldsState& State) {
    if (Index >= FDataSetView->Items().Count()) CmdAssert("Field node not found");
    TTreeNode* Node = FDataSetView->Items().Item(Index);
    auto* Field = CmdWrapperOf<TFieldAttr>(Node);
    if (Node == nullptr || Field == nullptr || Node->Parent() == nullptr)
        CmdAssert("Field node not found");
    State.Fields = Node->Parent();
    State.DataSetNode = State.Fields->Parent();
    State.DataSet = Field->GetDataSetAttr();
    if (State.DataSet == nullptr) return;
    const int32_t Result = State.DataSet->IntfDeleteFieldComponent(Field->IntfComponentName(false));
    // A result of 1 means the field is inherited and can't be deleted here. Its node stays and
    // becomes the candidate for the selection.
    if (Result == 1) {
        MessageBox(SCantDeleteAncestor, "Error", MB_OK | MB_ICONERROR);
        State.Candidate = Node;
        return;
    }
    // The field is out of the model: its node goes now (the lower indexes still to delete
    // stay valid) and the neighbour is chosen among the nodes that stay; its other nodes
    // go when the designer tells of the removal.
    TVtrUtils::DeleteNode(Node);
    // If fields 4, 5 and 6 share a parent, deleting 6 leaves 5 as the last child, which lies
    // before the gap and is chosen. Deleting 5 moves the old 6 to index 5, so the last child isn't
    // below the gap and the item now at 5 is taken. A dataset node left without children comes
    // before both.
    TTreeNode* Last =
        CmdInTree(*FDataSetView, State.Fields) ? State.Fields->GetLastChild() : nullptr;
    if (State.DataSetNode != nullptr && CmdInTree(*FDataSetView, State.DataSetNode) &&
        State.DataSetNode->Count() == 0)
        State.Candidate = State.DataSetNode;
    else if (Last != nullptr && Last->AbsoluteIndex() < Index)
        State.Candidate = Last;
    else
        State.Candidate =
            Index < FDataSetView->Items().Count() ? FDataSetView->Items().Item(Index) : nullptr;
}

void TVtrToolWindow::TidyAfterFieldDelete(TDeleteFieldsState& State) {
    // The pointers may be stale after the deletions, so each is checked against the tree before
    // the code below reads through it.
    if (!CmdInTree(*FDataSetView, State.DataSetNode)) State.DataSetNode = nullptr;
    if (!CmdInTree(*FDataSetView, State.Fields)) State.Fields = nullptr;
    if (State.Fields != nullptr && State.Fields->Count() == 0 && State.DataSetNode != nullptr &&
        State.DataSetNode->Count() > 0) {
        // The candidate has to let go of the fields node before that node is deleted, or it would
        // be left pointing at freed memory.
        if (State.Candidate == State.Fields) State.Candidate = nullptr;
        TVtrUtils::DeleteNode(State.Fields);
        State.Fields = nullptr;
    }
    if (State.DataSetNode != nullptr && State.DataSetNode->Count() == 0) State.Fields = nullptr;
    if (!CmdInTree(*FDataSetView, State.Candidate)) State.Candidate = nullptr;
}

void TVtrToolWindow::AddOrCreateField(int32_t Mode) {
    TTreeNode* Node = FDataSetView->GetSelectedNode();
    TTreeNode* DataSetNode = nullptr;
    const TNodeDataType Kind = CmdKindOf(Node);
    // Fields and definitions sit two levels below their dataset, with the fields node between
    // them. Both parents are needed to reach it.
    if ((Kind == ndtField || Kind == ndtFieldDef) && Node->Parent() != nullptr)
        DataSetNode = Node->Parent()->Parent();
    else if (CmdIsFieldsNode(Node))
        DataSetNode = Node->Parent();
    else if (Kind == ndtDataSet)
        DataSetNode = Node;
    auto* DataSet = CmdWrapperOf<TDataSetAttr>(DataSetNode);
    if (DataSet == nullptr) return;
    FDataSetView->BeginUpdate();
    // Tells the guard whether the update batch is still open. The dialog branch closes it early,
    // and a second EndUpdate would upset the pairing with BeginUpdate.
    bool InBatch = true;
    TScopeGuard Finish([&] {
        if (InBatch) FDataSetView->EndUpdate();
        SelectComponent();
    });
    if (Mode == 1) {
        // The dialog is modal: the tree must not wait for it.
        FDataSetView->EndUpdate();
        InBatch = false;
        DataSet->IntfCreateNewField();
    } else if (Mode == 2) {
        FDataSetView->ItemButton().SetEnabled(false);
        TScopeGuard Enable([this] { FDataSetView->ItemButton().SetEnabled(true); });
        DataSet->IntfAddAllFields();
        // Looked up after the fields were added, because the fields node may have been created by
        // that very call. If it is missing or empty, the selection stays as it is.
        TTreeNode* Fields = FDataSetView->FindChildNodeByName(DataSetNode, SFieldsNode);
        if (TTreeNode* Last = Fields != nullptr ? Fields->GetLastChild() : nullptr) {
            FDataSetView->SetSelected(Last);
            FDataSetView->ButtonMoveTo(Last);
        }
    } else {
        CmdAssert("Unknown field command");
    }
}

} // namespace zemfa
