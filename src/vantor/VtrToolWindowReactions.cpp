// The tool window's reactions to the model's events, its messages and the tree's
// selection and drag callbacks. Each reaction changes only the part of the tree that the
// event concerns.
#include "vantor/VtrToolWindow.h"

#include "rtl/ScopeGuard.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"

#include <algorithm>
#include <functional>

namespace zemfa {

namespace {

// A null node and a node without data both read as ndtBlank, so callers can compare kinds without
// a null test of their own. The answer alone cannot tell a missing node from a blank one.
TNodeDataType ReactKindOf(const TTreeNode* Node) {
    return Node != nullptr && TVtrTreeView::NodeData(Node) != nullptr ? TVtrTreeView::NodeType(Node)
                                                                      : ndtBlank;
}

// Gives null when the node or its data is missing; callers test the result before they use it. The
// kind of node is not checked here, so callers that need a certain kind ask ReactKindOf first.
template <class T> T* ReactWrapperOf(const TTreeNode* Node) {
    TNodeData* Data = Node != nullptr ? TVtrTreeView::NodeData(Node) : nullptr;
    return Data != nullptr ? Data->DataAs<T>() : nullptr;
}

// A null wrapper becomes an empty reference, which is what a node without a wrapper carries, and
// does not reach AddRefOf.
TSharedRef<TSharedObject> ReactRefOf(TCustomComponentAttr* Attr) {
    return Attr == nullptr ? TSharedRef<TSharedObject>()
                           : TSharedRef<TSharedObject>::AddRefOf(Attr);
}

// Every node that stands for Attr, of one of the kinds, in tree order.
std::vector<TTreeNode*> ReactNodesOf(const TVtrTreeView& Tree, TCustomComponentAttr* Attr,
                                     std::initializer_list<TNodeDataType> Kinds) {
    // The result is a snapshot, so a caller may move or retitle the nodes while it loops. Deleting
    // one of them would leave its pointer in the vector.
    std::vector<TTreeNode*> Nodes;
    if (Attr == nullptr) return Nodes;
    // The tree finds nodes by the wrapper's number and, given N, returns the next match strictly
    // after N in tree order. The loop therefore meets each node once and ends when no later match
    // is left.
    for (TTreeNode* N = Tree.FindNodeByDataRef(Attr); N != nullptr;
         N = Tree.FindNodeByDataRef(Attr, N))
        if (std::find(Kinds.begin(), Kinds.end(), ReactKindOf(N)) != Kinds.end())
            Nodes.push_back(N);
    return Nodes;
}

// A batch update of the tree for the scope.
class TReactBatch {
public:
    // The destructor ends the update on every way out of the scope, exceptions included. Only a
    // reference is held, so the tree has to outlive the batch.
    explicit TReactBatch(TTreeView& Tree) : FTree(Tree) { FTree.BeginUpdate(); }
    ~TReactBatch() { FTree.EndUpdate(); }
    TReactBatch(const TReactBatch&) = delete;
    TReactBatch& operator=(const TReactBatch&) = delete;

private:
    TTreeView& FTree;
};

// One of the dataset list's events switched off for the scope.
class TReactListEventOff {
public:
    // A null list is allowed and makes both ends do nothing. The pointer is kept rather than asked
    // for again, so the list that was switched off is the one switched on.
    TReactListEventOff(TDataSetList* List, TDsListDisabledEvent Event)
        : FList(List), FEvent(Event) {
        if (FList != nullptr) FList->DisableEvents(FEvent);
    }
    ~TReactListEventOff() {
        if (FList != nullptr) FList->EnableEvents(FEvent);
    }
    TReactListEventOff(const TReactListEventOff&) = delete;
    TReactListEventOff& operator=(const TReactListEventOff&) = delete;

private:
    TDataSetList* FList;
    TDsListDisabledEvent FEvent;
};

// The dataset's node below another dataset's "Master DataSet".
bool IsMasterOccurrence(const TTreeNode* Node) {
    // The test rests on the parent's text matching the caption exactly, so a change to that node's
    // text would make its dataset count as an own node. Node itself must not be null.
    return Node->Parent() != nullptr && Node->Parent()->Text() == SMasterDataSetNode;
}

// Answers by the class the component descends from, not by the kind of its tree node. Drag
// acceptance asks this before it lets a dataset change its group.
bool ReactIsDataSetClass(TCustomComponentAttr& Attr) {
    return Attr.IntfInheritsFrom("TCustomKyDataSet") || Attr.IntfInheritsFrom("TCustomKySQL") ||
           Attr.IntfInheritsFrom("TKyScript");
}

} // namespace

// ---- Project ----

void TVtrToolWindow::OnProjectOpened(TObject* /*Sender*/) {
    // The tree is drawn first because the node to expand comes from that drawing; an empty tree
    // has no first node and skips the expansion.
    DrawDataSetView(dmLoad);
    if (TTreeNode* First = FDataSetView->Items().GetFirstNode()) First->Expand(false);
    acProperties->SetEnabled(true);
}

void TVtrToolWindow::OnProjectClosed() {
    CleanDataSetView();
    AddRootNode();
    // The environment still names the closing project while it tells of the close.
    if (FRootNode != nullptr) FRootNode->SetText(SNoActiveProjects);
    acProperties->SetEnabled(false);
}

// The root is looked up by its type and FRootNode is set again from the result, so a pointer kept
// from an earlier drawing is not relied on.
void TVtrToolWindow::OnProjectRenamed(TObject* /*Sender*/, const String& NewName) {
    FRootNode = FDataSetView->FindNodeByType(ndtRoot);
    if (FRootNode == nullptr) {
        FRootNode = FDataSetView->AddChildNode(nullptr, SNoActiveProjects, ndtRoot, {});
        FRootNode->SetImageIndex(VtrImageRoot);
        FRootNode->SetSelectedIndex(VtrImageRoot);
        return;
    }
    // The active project's own name comes first. NewName is the fallback for when there is no
    // proxy or the proxy returns an empty name.
    String Name = FProxy != nullptr ? FProxy->GetActiveProjectName() : String();
    FRootNode->SetText(Name.empty() ? NewName : Name);
}

// ---- Components ----

void TVtrToolWindow::ComponentInserted(TObject* /*Sender*/, TCustomComponentAttr* ComponentAttr) {
    // A dataset goes below a form group, a session group or the first top-level node, depending on
    // FGroupMode. A connection shows up here in session mode alone, as a group. Anything that is
    // neither leaves the tree as it was.
    if (ComponentAttr == nullptr) return;
    // Only the new nodes are out of order: each goes where the sort would put it.
    std::vector<TTreeNode*> Added;
    FDataSetView->BeginUpdate();
    // The guard covers the early returns too. It places the nodes before EndUpdate, so the tree is
    // not shown with them in the wrong place, and it can use Added because that vector is declared
    // earlier and so destroyed later.
    TScopeGuard Finish([this, &Added] {
        for (TTreeNode* N : Added)
            FDataSetView->PlaceNode(N);
        FDataSetView->EndUpdate();
    });
    if (auto* Connection = dynamic_cast<TConnectionAttr*>(ComponentAttr)) {
        if (FGroupMode == gmSession) SessionGroup(Connection->GetSessionName(), Connection, Added);
        return;
    }
    auto* DataSet = dynamic_cast<TDataSetAttr*>(ComponentAttr);
    if (DataSet == nullptr) return;
    TTreeNode* Parent = FDataSetView->Items().GetFirstNode();
    if (FGroupMode == gmForm) {
        const String Name = DataSet->IntfFormName();
        // An existing group is reused and stays out of Added. The first dataset of a form thus
        // adds two nodes, the group and itself, and the second adds one.
        Parent = GroupNode(Name);
        if (Parent == nullptr) {
            Parent = CreateParentNode(Name, SUnassignedNode, DataSet->GetFormAttr(), ndtForm);
            Added.push_back(Parent);
        }
    } else if (FGroupMode == gmSession) {
        Parent = SessionGroup(DataSet->IntfGetSessionName(), DataSet->GetConnectionAttr(), Added);
    }
    TTreeNode* Node = FDataSetView->AddChildNode(
        Parent, DataSet->IntfComponentName(IsShowFormName()), ndtDataSet, ReactRefOf(DataSet));
    // The dataset follows any new group in Added, so the group is placed first and its child after
    // it.
    Added.push_back(Node);
    const int32_t Image = GetImageIndex(DataSet);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Image);
}

void TVtrToolWindow::ComponentDeleted(TObject* /*Sender*/) {
    TReactBatch Batch(*FDataSetView);
    // The event does not say which component went; the list's deleted wrappers tell that. With no
    // list nothing is removed.
    if (TDataSetList* List = GetDataSetList()) RemoveDeletedNodes(*List);
}

// Works in two passes: first the nodes go and their parents are remembered, then TidyGroup looks
// at each remembered parent. Tidying in between would judge a group by children that are about to
// be deleted.
void TVtrToolWindow::RemoveDeletedNodes(TDataSetList& List) {
    std::vector<TTreeNode*> Parents;
    // The deleted wrappers' nodes, last first: a node goes before any node it is inside.
    std::vector<TTreeNode*> Deleted =
        NodesOfWrappers(List.DeletedWrappers(), {ndtDataSet, ndtConnection});
    // Suppose a deleted dataset at place 0.2 holds a copy of another deleted one at 0.2.1. Tree
    // order lists 0.2 first, and deleting it would free 0.2.1 while Deleted still points to it.
    // Reversed, 0.2.1 goes first.
    std::reverse(Deleted.begin(), Deleted.end());
    for (TTreeNode* Node : Deleted) {
        // A connection's group holds datasets of other forms too: tidying decides.
        if (ReactKindOf(Node) == ndtConnection && Node->Parent() == FRootNode) {
            if (std::find(Parents.begin(), Parents.end(), Node) == Parents.end())
                Parents.push_back(Node);
            continue;
        }
        // The parent has to be read here, since DeleteNode below frees Node.
        TTreeNode* Parent = Node->Parent();
        // A remembered group inside the removed subtree goes with it.
        std::erase_if(Parents, [Node](TTreeNode* P) { return P == Node || P->HasAsParent(Node); });
        TVtrUtils::DeleteNode(Node);
        // Each parent is listed once. Tidying may remove a group, and a second entry would then
        // hand TidyGroup a freed node.
        if (Parent != nullptr && std::find(Parents.begin(), Parents.end(), Parent) == Parents.end())
            Parents.push_back(Parent);
    }
    for (TTreeNode* Parent : Parents)
        TidyGroup(Parent);
}

void TVtrToolWindow::ComponentRenamed(TObject* /*Sender*/, const String& /*OldName*/,
                                      const String& NewName, TDataSetAttr* DataSetAttr) {
    // Without form names the text starts after the first dot: "Form1.Query1" becomes "Query1" and
    // "A.B.C" becomes "B.C". A name without a dot is used whole, as is each name when form names
    // are shown.
    String Text = NewName;
    if (!IsShowFormName()) {
        const size_t Dot = NewName.find('.');
        if (Dot != String::npos) Text = NewName.substr(Dot + 1);
    }
    // Only the renamed nodes are out of order: each goes where the sort would put it.
    std::vector<TTreeNode*> Renamed;
    FDataSetView->BeginUpdate();
    // Placing waits until all texts are set, because a node's place depends on its text. The
    // button moves last, after EndUpdate, as it is positioned from the selected node's display
    // rectangle, which the rename may have changed.
    TScopeGuard Finish([this, &Renamed] {
        for (TTreeNode* N : Renamed)
            FDataSetView->PlaceNode(N);
        FDataSetView->EndUpdate();
        FDataSetView->ButtonMoveTo(FDataSetView->GetSelectedNode());
    });
    if (DataSetAttr == nullptr) return;
    // Copies of the dataset below a "Master DataSet" node are matched too, so all of them take the
    // new name.
    Renamed = ReactNodesOf(*FDataSetView, DataSetAttr,
                           {ndtDataSet, ndtField, ndtFieldDef, ndtConnection, ndtForm, ndtBlank});
    for (TTreeNode* N : Renamed)
        N->SetText(Text);
}

// ---- The dataset list ----

void TVtrToolWindow::RefreshDataSetList(TObject* /*Sender*/, const String& FileName,
                                        TVtrRefreshMode RefreshMode, bool Rebuild) {
    if (FProxy == nullptr) return;
    // Without an open project the call attaches to one and stops there; nothing is drawn in this
    // call.
    if (!FProxy->GetIsProjectOpened()) {
        FProxy->AttachToProject();
        return;
    }
    TDataSetList* List = GetDataSetList();
    if (List == nullptr) return;
    {
        // The load event stays off while the mode's work is done, so rebuilding the list does not
        // set off another load reaction. On leaving the block the batch ends first and the event
        // comes back on after it.
        TReactListEventOff Loading(List, deDataSetListLoad);
        TReactBatch Batch(*FDataSetView);
        switch (RefreshMode) {
        case rmAdd:
            RefreshAddFile(*List, FileName);
            break;
        case rmFullRefresh:
            // Rebuild decides whether the model is read anew. Without it the tree is redrawn from
            // the list as it stands, which is how VtrRefreshMsg calls this.
            if (Rebuild) List->BuildDataSetList(true);
            DrawDataSetView(dmRefresh);
            break;
        case rmRemove:
            RemoveDeletedNodes(*List);
            break;
        }
    }
    // Runs after the block so that the batch has ended and the load event is on again. The redraw
    // may have changed what is selected, so the model is given the tree's present selection.
    SelectComponent();
}

// Adds one unit's datasets without redrawing the others. Parent and GroupName are declared outside
// the loop, so AddItem gets the same two variables for each dataset of the unit.
void TVtrToolWindow::RefreshAddFile(TDataSetList& List, const String& FileName) {
    TTreeNode* Parent = FRootNode;
    String GroupName;
    // The rest of the tree is sorted: only the file's nodes find their places.
    std::vector<TTreeNode*> Added;
    // The field indexes read for the new nodes' texts are their sort keys.
    FDataSetView->BeginFieldKeys();
    // Makes sure that noting stops if AddItem or SessionGroup throws. On the normal path
    // EndFieldKeys has already run below, and the second call just drops an empty table.
    TScopeGuard Stop([this] { FDataSetView->EndFieldKeys(); });
    // The unit's connections have their groups, whether their datasets are here or not.
    if (FGroupMode == gmSession)
        for (TConnectionAttr* Connection : List.ConnectionsOfUnit(FileName))
            SessionGroup(Connection->GetSessionName(), Connection, Added);
    for (TDataSetAttr* DataSet : List.DataSetsOfUnit(FileName))
        AddItem(DataSet, dmLoad, Parent, GroupName, &Added);
    // The noted keys go in with the nodes, so SortAdded reads an index from the model just for
    // fields that have no key yet.
    FDataSetView->SortAdded(Added, FDataSetView->EndFieldKeys());
    if (TTreeNode* First = FDataSetView->Items().GetFirstNode()) First->Expand(false);
}

// ---- Fields ----

TTreeNode* TVtrToolWindow::InsertFieldNode(TTreeNode* Fields, TFieldAttr* Field) {
    // The field's index is taken as its place among the children. With three children, index 1
    // inserts before Item(1), while 3 or -1 appends at the end.
    const int32_t Index = Field->IntfGetFieldIndex();
    const String Text = Field->IntfGetDisplayName();
    auto Data = TVtrUtils::CreateNodeData(ndtField, ReactRefOf(Field));
    TTreeNode* Node =
        Index >= 0 && Index < Fields->Count()
            ? FDataSetView->Items().InsertObject(Fields->Item(Index), Text, Data.get())
            : FDataSetView->Items().AddChildObject(Fields, Text, Data.get());
    // The node owns the data from here on. Releasing before the insertion would leak the data if
    // the insertion threw.
    Data.release();
    const int32_t Image = GetImageIndex(Field);
    Node->SetImageIndex(Image);
    Node->SetSelectedIndex(Image);
    return Node;
}

// Action picks the work for each node of the dataset: 0 inserts the named field, 1 refreshes texts
// and definitions, 3 inserts the fields marked as inserted, and other values refresh the texts and
// drop an empty fields node. Afterwards the fields' marks are cleared.
void TVtrToolWindow::RefreshFields(TObject* Sender, TDataSetAttr* DataSetAttr,
                                   const String& ChildName, int32_t Action) {
    // MoveFieldNode switches this event off while it changes an index, so the call returns at once
    // during such a move.
    if (!IsEventEnabled(deRefreshFields) || DataSetAttr == nullptr) return;
    std::vector<TFieldAttr*> Inserted;
    // The marked fields are gathered once, before any node is touched, so that each copy of the
    // dataset receives the same set.
    for (int32_t I = 0; I < DataSetAttr->IntfGetFieldCount(); ++I)
        if (auto* Field = dynamic_cast<TFieldAttr*>(DataSetAttr->IntfGetField(I));
            Field != nullptr && Field->IsInserted())
            Inserted.push_back(Field);
    auto* Field = dynamic_cast<TFieldAttr*>(DataSetAttr->IntfFieldByName(ChildName, smName));
    // A dataset may be shown more than once: the marks go after its last node.
    TScopeGuard ClearMarks([&Inserted, Field, Action] {
        for (TFieldAttr* F : Inserted)
            F->SetIsInserted(false);
        if (Action == 0 && Field != nullptr) Field->SetIsInserted(false);
    });
    TTreeNode* NewSelection = nullptr;
    for (TTreeNode* Node : ReactNodesOf(*FDataSetView, DataSetAttr, {ndtDataSet, ndtField})) {
        TTreeNode* Fields = FDataSetView->FindChildNodeByName(Node, SFieldsNode);
        // Remembered now because the rebuilding below may close the node. A fields node created in
        // this pass counts as expanded and is therefore shown open.
        bool Expanded = Fields != nullptr && Fields->Expanded();
        if (DataSetAttr->IntfGetFieldCount() > 0 || DataSetAttr->IntfGetFieldDefCount() > 0) {
            if (Fields == nullptr) {
                Fields = FindOrAddFieldsNode(Node, true);
                Expanded = true;
            }
            // Actions 2 and 4 leave the field definition nodes as they are; the others delete them
            // and add them again from the dataset.
            if (Action != 2 && Action != 4) {
                DeleteFieldDefs(Fields);
                AddDataSetFieldDefs(Node, DataSetAttr);
            }
        } else {
            // A dataset with neither fields nor definitions keeps no fields node. Fields is set to
            // null so that the switch below does not use the deleted node.
            TVtrUtils::DeleteNode(Fields);
            Fields = nullptr;
        }
        switch (Action) {
        case 0:
            if (Field != nullptr && Fields != nullptr) InsertFieldNode(Fields, Field);
            break;
        case 1:
            if (Field != nullptr && FDataSetView->FindNodeByDataRef(Field, Node) == nullptr)
                RefreshFields(Sender, DataSetAttr, ChildName, 0);
            FDataSetView->RefreshChildNodes(Fields);
            // Passes 1 as the action, for which DoRefreshFieldDefs updates the dataset's
            // definitions and makes sure the fields node exists, but adds or deletes no definition
            // node.
            DoRefreshFieldDefs(Node, DataSetAttr, 1, Field);
            // Looked up again because the call above may have just created the node.
            Fields = FDataSetView->FindChildNodeByName(Node, SFieldsNode);
            break;
        case 3:
            // The last field inserted below the dataset's own node is preferred for selection. If
            // a master copy comes first in the tree, its node is taken and then replaced by the
            // own node's; if the own node comes first, a later copy does not replace it.
            if (TTreeNode* Last = RefreshInsertedFields(Inserted, Fields);
                Last != nullptr && (NewSelection == nullptr || !IsMasterOccurrence(Node)))
                NewSelection = Last;
            break;
        default:
            FDataSetView->RefreshChildNodes(Fields);
            // RefreshChildNodes has just removed the deleted fields, so the count is taken after
            // it. A fields node left without children goes too.
            if (Fields != nullptr && Fields->Count() == 0) {
                TVtrUtils::DeleteNode(Fields);
                Fields = nullptr;
            }
            break;
        }
        if (Expanded && Fields != nullptr) {
            Node->Expand(false);
            Fields->Expand(false);
        }
    }
    // FNeedSelectNode is a one-time request. It is used up when an inserted node was found to
    // select, and otherwise stays set for a later call.
    if (!FNeedSelectNode || NewSelection == nullptr) return;
    FNeedSelectNode = false;
    FDataSetView->SetSelected(NewSelection);
    SelectComponent();
}

// Returns the node of the last field inserted, which the caller may select, or null when there is
// no fields node or nothing was marked.
TTreeNode* TVtrToolWindow::RefreshInsertedFields(const std::vector<TFieldAttr*>& Inserted,
                                                 TTreeNode* Fields) {
    TTreeNode* Last = nullptr;
    if (Fields != nullptr)
        for (TFieldAttr* Field : Inserted)
            Last = InsertFieldNode(Fields, Field);
    return Last;
}

void TVtrToolWindow::RefreshFieldDefs(TObject* /*Sender*/, TDataSetAttr* DataSetAttr) {
    if (DataSetAttr == nullptr) return;
    TReactBatch Batch(*FDataSetView);
    // Every copy of the dataset: its own node and any "Master DataSet" one; its own node
    // shows its master as it is now.
    for (TTreeNode* Node : ReactNodesOf(*FDataSetView, DataSetAttr, {ndtDataSet})) {
        AddDataSetFieldDefs(Node, DataSetAttr);
        // A copy gets its field definitions and stops there. Going on would build a master branch
        // below a node that is itself inside one.
        if (IsMasterOccurrence(Node)) continue;
        // May leave the dataset without a master node, so the node is looked up again before it is
        // sorted.
        AddMasterNode(Node, DataSetAttr, dmRefresh);
        // The master's fields come in the model's order: the sort puts them in theirs.
        if (TTreeNode* Master = FDataSetView->FindChildNodeByName(Node, SMasterDataSetNode))
            FDataSetView->SortAdded({Master});
    }
}

// Takes the dataset by its place in the list. Places outside 0 to GetCount() - 1 are ignored.
void TVtrToolWindow::RefreshFieldDefs(TObject* Sender, int32_t Index) {
    TDataSetList* List = GetDataSetList();
    if (List == nullptr || Index < 0 || Index >= List->GetCount()) return;
    RefreshFieldDefs(Sender, List->GetItem(Index));
}

// These action numbers are not those of RefreshFields: here 0 deletes the definition node of the
// field's name, 2 adds one, and any other value just updates the definitions and ensures the
// fields node.
void TVtrToolWindow::DoRefreshFieldDefs(TTreeNode* RootNode, TDataSetAttr* DataSetAttr,
                                        int32_t Action, TFieldAttr* FieldAttr) {
    if (RootNode == nullptr || DataSetAttr == nullptr) return;
    // Must come before the lookup by name below, so that the lookup works on the current
    // definitions.
    DataSetAttr->IntfUpdateFieldDefs();
    TTreeNode* Fields = FDataSetView->FindChildNodeByName(RootNode, SFieldsNode);
    if (Fields == nullptr) Fields = FDataSetView->AddChildNode(RootNode, SFieldsNode, ndtBlank, {});
    const String Name = FieldAttr != nullptr ? FieldAttr->IntfGetFieldName() : String();
    if (Action == 0) {
        TVtrUtils::DeleteNode(FDataSetView->FindChildNodeByName(Fields, Name));
    } else if (Action == 2) {
        auto* Def = dynamic_cast<TCustomComponentAttr*>(DataSetAttr->IntfFieldDefsByName(Name));
        // A name for which the dataset has no definition adds no node.
        if (Def == nullptr) return;
        TTreeNode* Node = FDataSetView->AddChildNode(Fields, Name, ndtFieldDef, ReactRefOf(Def));
        const int32_t Image = DataSetAttr->IntfGetFieldCount() > 0 ? VtrImageFieldDefWithFields
                                                                   : GetImageIndex(FieldAttr);
        Node->SetImageIndex(Image);
        Node->SetSelectedIndex(Image);
    }
}

void TVtrToolWindow::OnFieldIndexModified(TObject* Sender, TDataSetAttr* DataSetAttr,
                                          TFieldAttr* FieldAttr, int32_t OldIndex,
                                          int32_t NewIndex) {
    // Each node of the dataset is adjusted, own and copies alike, since all of them show the field
    // order. MoveFieldNode disables this event and adjusts the copies itself.
    if (!IsEventEnabled(deOnFieldIndexModified) || DataSetAttr == nullptr) return;
    for (TTreeNode* Node : ReactNodesOf(*FDataSetView, DataSetAttr, {ndtDataSet}))
        InternalFieldIndexModified(Sender, Node, DataSetAttr, FieldAttr, OldIndex, NewIndex);
}

void TVtrToolWindow::InternalFieldIndexModified(TObject* /*Sender*/, TTreeNode* Node,
                                                TDataSetAttr* /*DataSetAttr*/,
                                                TFieldAttr* FieldAttr, int32_t /*OldIndex*/,
                                                int32_t NewIndex) {
    // Without a fields node, or with the field not shown in it, there is nothing to move. The
    // field is found by its wrapper, not by its text, because the text contains the index that is
    // changing.
    TTreeNode* Fields = FDataSetView->FindChildNodeByName(Node, SFieldsNode);
    if (Fields == nullptr || FieldAttr == nullptr || NewIndex < 0) return;
    TTreeNode* FieldNode = FDataSetView->FindChildNodeByDataRef(Fields, FieldAttr);
    if (FieldNode == nullptr) return;
    // A field moved to the end may name a place past the last node: it goes last.
    if (NewIndex >= Fields->Count())
        FieldNode->MoveTo(Fields, TNodeAttachMode::naAddChild);
    else
        FDataSetView->MoveItem(FieldNode, Fields->Item(NewIndex));
    // The texts show the indexes: every field between the two places has a new one.
    RetextFields(Fields);
}

void TVtrToolWindow::RetextFields(TTreeNode* Fields) {
    // A null Fields ends the loop before it starts. Children of other kinds, such as field
    // definitions, keep their texts.
    for (TTreeNode* C = Fields != nullptr ? Fields->GetFirstChild() : nullptr; C != nullptr;
         C = C->GetNextSibling())
        if (auto* F = ReactKindOf(C) == ndtField ? ReactWrapperOf<TFieldAttr>(C) : nullptr)
            C->SetText(F->IntfGetDisplayName());
}

// ---- Connections and forms ----

void TVtrToolWindow::OnSessionChanged() {
    TDataSetList* List = GetDataSetList();
    if (List == nullptr) return;
    if (FGroupMode != gmSession) {
        // Nothing shows the session: the marks go.
        for (TDataSetAttr* DataSet : List->TakeSessionChanges())
            DataSet->SetSessionChanged(false);
        return;
    }
    // Nodes to select again are collected and handled after the batch, when they have been sorted
    // and stand in their final places.
    std::vector<TTreeNode*> Reselect;
    {
        TReactBatch Batch(*FDataSetView);
        // The model hands over what changed: the cost follows the change, not the project.
        const std::vector<TDataSetAttr*> Changed = List->TakeSessionChanges();
        // The marks are read once: none may survive a failure half-way.
        TScopeGuard ClearMarks([&Changed] {
            for (TDataSetAttr* DataSet : Changed)
                DataSet->SetSessionChanged(false);
        });
        // Only the moved nodes and new groups are out of order: each goes to its place.
        std::vector<TTreeNode*> Moved;
        for (TDataSetAttr* DataSet : Changed)
            if (TTreeNode* Node = MoveToNewSession(DataSet, Moved)) Reselect.push_back(Node);
        FDataSetView->SortAdded(Moved);
    }
    for (TTreeNode* Node : Reselect)
        FDataSetView->Select(Node, true);
}

TTreeNode* TVtrToolWindow::MoveToNewSession(TDataSetAttr* DataSet, std::vector<TTreeNode*>& Moved) {
    // Gives back the node to select again, or null if the node was not selected or did not have to
    // move. A dataset whose mark is already cleared is skipped.
    if (DataSet->IsDeleted() || !DataSet->IsSessionChanged()) return nullptr;
    // The dataset's own node, not a copy below another dataset's "Master DataSet".
    TTreeNode* Node = nullptr;
    for (TTreeNode* N : ReactNodesOf(*FDataSetView, DataSet, {ndtDataSet}))
        if (!IsMasterOccurrence(N)) Node = N;
    if (Node == nullptr) return nullptr;
    const String Name = DataSet->IntfGetSessionName();
    TTreeNode* OldParent = Node->Parent();
    // A dataset already below a group of that name, ignoring case, stays there and is not sorted
    // again.
    if (OldParent != nullptr && SameText(OldParent->Text(), Name)) return nullptr;
    TTreeNode* Target = SessionGroup(Name, DataSet->GetConnectionAttr(), Moved);
    // Both states are read before the move, which may lose them. Expansion is restored right here;
    // the selection is left to the caller.
    const bool Expanded = Node->Expanded();
    const bool Selected = Node->Selected();
    Node->MoveTo(Target, TNodeAttachMode::naAddChild);
    Moved.push_back(Node);
    Node->SetExpanded(Expanded);
    // Comes after the move, so that the old group is judged without this dataset.
    TidyGroup(OldParent);
    return Selected ? Node : nullptr;
}

void TVtrToolWindow::OnFormRenamed(const String& OldName, const String& NewName) {
    // The new texts may be anywhere in the tree, so the whole tree is sorted rather than single
    // nodes placed. The guard does this even when RenameNodes throws.
    FDataSetView->BeginUpdate();
    TScopeGuard Finish([this] {
        FDataSetView->Sort();
        FDataSetView->EndUpdate();
    });
    if (FGroupMode == gmForm) {
        FDataSetView->RenameNodes(OldName, NewName);
        return;
    }
    // Starts after the root, whose text is the project's name. Because GetNext goes into children
    // as well, copies below master nodes are renamed with the rest.
    for (TTreeNode* N = FRootNode != nullptr ? FRootNode->GetNext() : nullptr; N != nullptr;
         N = N->GetNext()) {
        String Text;
        if (ReactKindOf(N) == ndtDataSet) {
            if (auto* DataSet = ReactWrapperOf<TDataSetAttr>(N))
                Text = DataSet->IntfComponentName(true);
        } else if (ReactKindOf(N) == ndtConnection) {
            if (auto* Connection = ReactWrapperOf<TConnectionAttr>(N))
                Text = Connection->GetSessionName();
        }
        // An empty text means another kind of node, a missing wrapper or a name not given; the old
        // text then stays.
        if (!Text.empty()) N->SetText(Text);
    }
}

void TVtrToolWindow::OnSessionRenamed(const String& OldName, const String& NewName) {
    if (FGroupMode != gmSession) return;
    TTreeNode* Group = GroupNode(OldName);
    if (Group == nullptr || Group->Text() == NewName) return;
    TReactBatch Batch(*FDataSetView);
    TTreeNode* Existing = GroupNode(NewName);
    // Existing can be Group itself if the lookup treats both names alike. Then, as when no other
    // group has the name, changing the text is enough and one node has to find its place.
    if (Existing == nullptr || Existing == Group) {
        Group->SetText(NewName);
        FDataSetView->PlaceNode(Group);
        return;
    }
    // A group of that name shows links kept by it: one group holds them all.
    std::vector<TTreeNode*> Moved;
    SessionGroup(NewName, ReactWrapperOf<TConnectionAttr>(Group), Moved);
    // Takes the first child each time because a moved child leaves Group. Stepping from a moved
    // child to its next sibling would continue in the other group.
    while (TTreeNode* Child = Group->GetFirstChild()) {
        Child->MoveTo(Existing, TNodeAttachMode::naAddChild);
        Moved.push_back(Child);
    }
    // Group is empty by now. Deleting it earlier would delete the datasets still below it.
    TVtrUtils::DeleteNode(Group);
    FDataSetView->SortAdded(Moved);
}

// ---- Selection ----

void TVtrToolWindow::OnFormSelected(const String& Name) {
    // Takes the first node in tree order whose text equals Name exactly, and keeps the present
    // selection if there is none.
    if (TTreeNode* Node = FDataSetView->FindNodeByName(Name)) FDataSetView->SetSelected(Node);
}

void TVtrToolWindow::OnSelectComponent(TObject* /*Sender*/) {
    SelectComponent();
}

// Passes the tree's selection on to the model's list and shows the class name of a single selected
// dataset or field in the status text.
void TVtrToolWindow::SelectComponent() {
    TDataSetList* List = GetDataSetList();
    if (List == nullptr) return;
    const int32_t Count = FDataSetView->GetSelectionCount();
    if (Count == 0) {
        List->IntfSetSelections({});
        return;
    }
    // The tree is the source of this change. With the event on, the list could answer by driving
    // the tree's selection in return, and OnSelectionChanged begins by clearing it.
    TReactListEventOff Quiet(List, deSelectionChanged);
    std::vector<TCustomComponentAttr*> Items;
    if (Count > 1) {
        for (int32_t I = 0; I < Count; ++I) {
            TTreeNode* N = FDataSetView->Selections(I);
            const TNodeDataType Kind = ReactKindOf(N);
            // With several nodes selected, just these four kinds are passed on. A single node is
            // passed on whatever its kind, as long as it has a wrapper, so a form node counts
            // alone but not among others.
            if (Kind != ndtDataSet && Kind != ndtField && Kind != ndtFieldDef &&
                Kind != ndtConnection)
                continue;
            if (auto* Attr = ReactWrapperOf<TCustomComponentAttr>(N)) Items.push_back(Attr);
        }
    } else if (auto* Attr = ReactWrapperOf<TCustomComponentAttr>(FDataSetView->Selections(0))) {
        Items.push_back(Attr);
    }
    // Stays null for a multiple selection. The two reads below then give null and ndtBlank, and
    // the status text is cleared.
    TTreeNode* Single = Count == 1 ? FDataSetView->Selections(0) : nullptr;
    auto* SingleAttr = ReactWrapperOf<TCustomComponentAttr>(Single);
    const TNodeDataType Kind = ReactKindOf(Single);
    if (SingleAttr != nullptr && (Kind == ndtDataSet || Kind == ndtField) &&
        !SingleAttr->IsDeleted())
        AddStatusText(SingleAttr->IntfGetCurrentCtrlClassName());
    else
        AddStatusText("");
    List->IntfSetSelections(Items);
}

// The nodes of the wrappers the model handed over, of the kinds, in tree order: the tree's
// index is asked, neither the tree nor the model's lists are walked.
std::vector<TTreeNode*>
TVtrToolWindow::NodesOfWrappers(const std::vector<TCustomComponentAttr*>& Attrs,
                                std::initializer_list<TNodeDataType> Kinds) const {
    std::vector<TTreeNode*> Nodes;
    for (TCustomComponentAttr* Attr : Attrs)
        for (TTreeNode* N : FDataSetView->NodesOfGuid(Attr->GetGuid()))
            if (std::find(Kinds.begin(), Kinds.end(), ReactKindOf(N)) != Kinds.end())
                Nodes.push_back(N);
    // NodesOfGuid orders the nodes of one wrapper; with several wrappers the joined list needs one
    // sort over all of them.
    TVtrTreeView::SortInTreeOrder(Nodes);
    return Nodes;
}

void TVtrToolWindow::OnSelectionChanged() {
    // Rebuilds the tree's selection from the model's, the opposite way to SelectComponent. The old
    // selection goes first, even when there is no list to read a new one from.
    FDataSetView->ClearSelection();
    int32_t Added = 0;
    TTreeNodes& Nodes = FDataSetView->Items();
    // The batch starts with the second node added.
    TScopeGuard EndBatch([&] {
        if (Added > 1) Nodes.EndUpdate();
    });
    TDataSetList* List = GetDataSetList();
    if (List == nullptr) return;
    std::vector<TCustomComponentAttr*> Attrs = List->SelectedWrappers();
    // Deleted wrappers may still have nodes until RemoveDeletedNodes has run; those are not
    // selected.
    std::erase_if(Attrs, [](TCustomComponentAttr* Attr) { return Attr->IsDeleted(); });
    const auto Selected = NodesOfWrappers(Attrs, {ndtDataSet, ndtField, ndtConnection});
    for (TTreeNode* N : Selected) {
        if (N->Selected()) continue;
        // One node is selected without a batch. With three, the first is selected, the batch opens
        // before the second, and the guard closes it after the third because Added is then 3.
        if (Added == 1) Nodes.BeginUpdate();
        FDataSetView->Select(N, true);
        ++Added;
    }
}

void TVtrToolWindow::OnTreeViewBeforeChange(TObject* /*Sender*/, TTreeNode* /*OldNode*/,
                                            TTreeNode* NewNode) {
    // The selection has not changed yet, so the actions are set from NewNode and not from the
    // tree. For a null NewNode both are disabled.
    FSelectedNode = NewNode;
    const TNodeDataType Kind = ReactKindOf(NewNode);
    acDataPreview->SetEnabled(
        NewNode != nullptr && Kind == ndtDataSet &&
        TVtrUtils::IsDataSetDescendant(ReactWrapperOf<TCustomComponentAttr>(NewNode)));
    acShowForm->SetEnabled(NewNode != nullptr &&
                           (Kind == ndtDataSet || Kind == ndtForm || Kind == ndtConnection));
}

void TVtrToolWindow::OnTreeViewAfterChange(TObject* /*Sender*/, TTreeNode* /*OldNode*/,
                                           TTreeNode* /*NewNode*/) {}

// ---- Dragging inside the tree ----

void TVtrToolWindow::OnItemMoved(TObject* Sender, TTreeNode* Node, TTreeNode* Target) {
    // Dropping a dataset changes its connection in the model and does not move the node here. A
    // dropped field has already been moved by the tree, so what remains is to bring the model and
    // the dataset's copies into line.
    const TNodeDataType Kind = ReactKindOf(Node);
    const TNodeDataType TargetKind = ReactKindOf(Target);
    if (Kind == ndtDataSet) {
        TConnectionAttr* Connection = nullptr;
        // A dataset dropped on another dataset takes the connection of the group that one is in.
        // Any target that leads to no connection changes nothing.
        if (TargetKind == ndtDataSet && ReactKindOf(Target->Parent()) == ndtConnection)
            Connection = ReactWrapperOf<TConnectionAttr>(Target->Parent());
        else if (TargetKind == ndtConnection)
            Connection = ReactWrapperOf<TConnectionAttr>(Target);
        auto* DataSet = ReactWrapperOf<TDataSetAttr>(Node);
        if (Connection != nullptr && DataSet != nullptr)
            DataSet->SetConnection(Connection->IntfFormName(),
                                   Connection->IntfComponentName(false));
    } else if (Kind == ndtField && TargetKind == ndtField) {
        MoveFieldNode(Sender, Node, Target);
    }
}

void TVtrToolWindow::MoveFieldNode(TObject* Sender, TTreeNode* Node, TTreeNode* Target) {
    auto* Field = ReactWrapperOf<TFieldAttr>(Node);
    auto* TargetField = ReactWrapperOf<TFieldAttr>(Target);
    if (Field == nullptr || TargetField == nullptr) return;
    // The model's echo of the move must not move the node a second time.
    DisableEvents(deOnFieldIndexModified);
    DisableEvents(deRefreshFields);
    TScopeGuard Enable([this] {
        EnableEvents(deOnFieldIndexModified);
        EnableEvents(deRefreshFields);
    });
    // Both indexes are read before either changes, because setting the dragged field's index can
    // shift the target's.
    const int32_t OldIndex = Field->IntfGetFieldIndex();
    const int32_t NewIndex = TargetField->IntfGetFieldIndex();
    Field->IntfSetFieldIndex(NewIndex);
    if (TDataSetList* List = GetDataSetList()) List->SetActiveDesignerModified();
    TTreeNode* Fields = Node->Parent();
    RetextFields(Fields);
    TDataSetAttr* DataSet = Field->GetDataSetAttr();
    // The tree has already moved the dragged node below this dataset node, so the loop skips it.
    // The other copies are moved by hand, as the event that would do so is switched off.
    TTreeNode* Own = Fields != nullptr ? Fields->Parent() : nullptr;
    for (TTreeNode* Other : ReactNodesOf(*FDataSetView, DataSet, {ndtDataSet})) {
        if (Other == Own) continue;
        InternalFieldIndexModified(Sender, Other, DataSet, Field, OldIndex, NewIndex);
    }
}

bool TVtrToolWindow::OnDataSetViewAcceptDragging(TObject* /*Sender*/, TTreeNode* Node,
                                                 TTreeNode* Target) {
    // A field may be dropped on another field of the same parent, which reorders it. A dataset may
    // be dropped in session mode, on a node that is not its sibling and not the root. Other kinds
    // are refused.
    if (Node == nullptr || Target == nullptr) return false;
    const TNodeDataType Kind = ReactKindOf(Node);
    if (Kind == ndtField)
        return ReactKindOf(Target) == ndtField && Target != Node &&
               Target->Parent() == Node->Parent();
    if (Kind != ndtDataSet || FGroupMode != gmSession) return false;
    auto* Attr = ReactWrapperOf<TCustomComponentAttr>(Node);
    return Attr != nullptr && ReactIsDataSetClass(*Attr) && Target->Parent() != Node->Parent() &&
           Target != FRootNode && ReactKindOf(Target) != ndtRoot;
}

// ---- Messages ----

void TVtrToolWindow::VtrRefreshMsg(TMessage& /*Message*/) {
    RefreshDataSetList(this, "", rmFullRefresh, false);
}

void TVtrToolWindow::VtrShowForm(TMessage& /*Message*/) {
    // ShowOnStart gives access to the stored flag itself. Clearing it after the first showing
    // makes later messages of this kind do nothing.
    if (!ShowOnStart()) return;
    Show();
    ShowOnStart() = false;
}

void TVtrToolWindow::DoRefreshObjects(TTreeNode* Node) {
    // Handles Node and the siblings after it, going down into each one's children. Null stands for
    // the first top-level node, so the whole tree is refreshed.
    for (TTreeNode* N = Node != nullptr ? Node : FDataSetView->Items().GetFirstNode(); N != nullptr;
         N = N->GetNextSibling()) {
        if (auto* DataSet =
                ReactKindOf(N) == ndtDataSet ? ReactWrapperOf<TDataSetAttr>(N) : nullptr) {
            N->SetText(DataSet->IntfComponentName(IsShowFormName()));
            DataSet->IntfGetCurrentCtrlClassName();
            const int32_t Image = GetImageIndex(DataSet);
            N->SetImageIndex(Image);
            N->SetSelectedIndex(Image);
            DataSet->IntfUpdateFieldDefs();
            // Fields and definitions are brought up to date before the walk goes down, so it meets
            // the children as they are now.
            AddDataSetFields(N, DataSet, dmRefresh);
            AddDataSetFieldDefs(N, DataSet);
        }
        // The test for a child is needed: a null argument would start again from the top of the
        // tree and the recursion would not end.
        if (N->GetFirstChild() != nullptr) DoRefreshObjects(N->GetFirstChild());
    }
}

} // namespace zemfa
