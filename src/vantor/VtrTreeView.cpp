/*
 * Extends a general tree view with typed data on each node and an index from a wrapper's number to
 * its nodes. Adding or deleting a node passes through IndexNode and NodeDeleted, which keep that
 * index current, so lookups by wrapper need no walk. Sorting first reads the field indexes into a
 * key table and then compares by that table, for the whole tree, for added nodes or for one node.
 * Mouse and key input changes the selection, moves the item button and calls the owner's handlers.
 * A drag runs from StartDrag through DragOver to DragDrop and shares the dragged node and the
 * collected wrappers.
 */
#include "vantor/VtrTreeView.h"

#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"
#include "vantor/VtrComponentAttr.h"
#include "vantor/VtrFieldAttr.h"

#include <algorithm>
#include <utility>

namespace zemfa {

namespace {

// A node without data matches no kind, not even ndtBlank, although NodeType reports ndtBlank for
// it. Callers that care about such nodes test NodeData as well.
bool IsKind(const TTreeNode* Node, std::initializer_list<TNodeDataType> Kinds) {
    const TNodeData* Data = TVtrTreeView::NodeData(Node);
    return Data != nullptr &&
           std::find(Kinds.begin(), Kinds.end(), Data->GetNodeType()) != Kinds.end();
}

IVtrCustomComponentAttr* NodeWrapper(const TTreeNode* Node) {
    const TNodeData* Data = TVtrTreeView::NodeData(Node);
    return Data == nullptr ? nullptr : Data->Wrapper();
}

bool FieldDefAllowsControl(const TTreeNode* Node) {
    const TNodeData* Data = TVtrTreeView::NodeData(Node);
    auto* Def = Data == nullptr ? nullptr : Data->DataAs<IVtrFieldDefAttr>();
    return Def != nullptr && Def->EnableCreateControl();
}

// The first of RootNode's children (the top-level nodes for none) that Match takes. Asked
// on every insert: no list of the level is made.
template <class TMatch>
TTreeNode* FindOfLevel(const TTreeView& Tree, TTreeNode* RootNode, TMatch Match) {
    // The count is taken once, so Match must not add or remove nodes of the level.
    const int32_t Count = RootNode != nullptr ? RootNode->Count() : Tree.Items().TopLevelCount();
    for (int32_t I = 0; I < Count; ++I) {
        TTreeNode* Node = RootNode != nullptr ? RootNode->Item(I) : Tree.Items().TopLevelItem(I);
        if (Match(Node)) return Node;
    }
    return nullptr;
}

IVtrFieldAttr* FieldOf(const TTreeNode* Node) {
    const TNodeData* Data = TVtrTreeView::NodeData(Node);
    if (Data == nullptr || Data->GetNodeType() != ndtField || Data->Wrapper() == nullptr)
        return nullptr;
    return Data->Wrapper()->AsField();
}

using TFieldKeys = TVtrTreeView::TFieldKeys;

// Fields by their index; everything else by text ignoring case. Fields come before their
// siblings of other kinds, so that the order stays one order (the sort needs that).
int32_t CompareNodes(const TTreeNode* A, const TTreeNode* B, const TFieldKeys& Keys) {
    const int32_t* KA = Keys.Find(A);
    const int32_t* KB = Keys.Find(B);
    // Both comparison rules cannot be mixed freely. Take field Z with index 0, field A with index
    // 1 and a plain node M: by index Z comes before A, by text A before M and M before Z, which is
    // a circle. Putting fields first breaks it.
    if (KA != nullptr && KB != nullptr) return *KA < *KB ? -1 : (*KA > *KB ? 1 : 0);
    if (KA != nullptr || KB != nullptr) return KA != nullptr ? -1 : 1;
    return CompareText(A->Text(), B->Text());
}

} // namespace

// ---- TVtrFieldKeys ----

size_t TVtrFieldKeys::SlotOf(const TTreeNode* Node) const {
    // Fibonacci hashing: the product's high bits mix every bit of the address.
    const size_t Mask = FSlots.size() - 1;
    // FShift leaves as many high bits as the table needs: 60 for 16 slots gives a start from 0 to
    // 15. The mask wraps the probe round and works because the size is a power of two.
    size_t At = size_t((reinterpret_cast<uintptr_t>(Node) * 0x9E3779B97F4A7C15ull) >> FShift);
    // Stops at the node's own slot or at the first one not yet used. Erased slots are passed over,
    // and a free slot must exist or the loop would not end.
    while (FSlots[At].Node != nullptr && FSlots[At].Node != Node)
        At = (At + 1) & Mask;
    return At;
}

const int32_t* TVtrFieldKeys::Find(const TTreeNode* Node) const {
    // An empty table has no slot to probe, so this test comes first. The pointer returned points
    // into the table and is good until a Set makes it grow.
    if (FSlots.empty()) return nullptr;
    const TSlot& Slot = FSlots[SlotOf(Node)];
    return Slot.Node == Node && !Slot.Gone ? &Slot.Key : nullptr;
}

void TVtrFieldKeys::Set(const TTreeNode* Node, int32_t Key) {
    // At most half full, so that a probe stays short and always ends.
    if (2 * (FTaken + 1) > FSlots.size()) Grow();
    // Looked up after the growth, which moves entries to other slots. With 16 slots the eighth
    // entry still fits, and the ninth makes the table grow since 18 is more than 16.
    TSlot& Slot = FSlots[SlotOf(Node)];
    // FTaken counts slots in use, erased ones included, and decides when to grow. FLive counts the
    // entries that can be found. Setting an erased node again raises FLive alone.
    if (Slot.Node == nullptr) ++FTaken;
    if (Slot.Node == nullptr || Slot.Gone) ++FLive;
    Slot = {Node, Key, false};
}

void TVtrFieldKeys::Erase(const TTreeNode* Node) {
    if (FSlots.empty()) return;
    TSlot& Slot = FSlots[SlotOf(Node)];
    if (Slot.Node != Node || Slot.Gone) return;
    // The slot is marked and not emptied. Another node that started at the same slot may be stored
    // further on, and an empty slot here would end the search before reaching it.
    Slot.Gone = true;
    --FLive;
}

void TVtrFieldKeys::Grow() {
    std::vector<TSlot> Old = std::move(FSlots);
    size_t Size = 16;
    FShift = 60;
    // With eight slots taken the size must reach 36, so it doubles from 16 to 64 and the shift
    // drops from 60 to 58. That leaves room for the entries put back below without growing again.
    while (Size < 4 * (FTaken + 1)) {
        Size *= 2;
        --FShift;
    }
    FSlots.assign(Size, TSlot{});
    FTaken = 0;
    FLive = 0;
    // Erased entries are left out here, so growing also frees their slots. Set counts both totals
    // up again from zero.
    for (const TSlot& Slot : Old)
        if (Slot.Node != nullptr && !Slot.Gone) Set(Slot.Node, Slot.Key);
}

// ---- TVtrItemButton ----

TVtrItemButton::TVtrItemButton(TComponent* AOwner) : TSimControl(AOwner) {
    // Starts hidden; ButtonMoveTo gives it a place and decides whether it is shown.
    SetBounds(0, 0, VtrItemButtonWidth, VtrItemButtonHeight);
    SetVisible(false);
}

bool TVtrItemButton::Click() {
    // The result tells whether the handler ran: a hidden or disabled button, or one without a
    // handler, gives false.
    if (!Visible() || !Enabled() || !OnClick) return false;
    OnClick(this);
    return true;
}

// ---- TVtrTreeView ----

TVtrTreeView::TVtrTreeView(TComponent* AOwner, TSimControl* AParent) : TTreeView(AOwner) {
    SetParent(AParent);
    SetMultiSelect(true);
    FSpeedButton = NewComponent<TVtrItemButton>(this);
    FSpeedButton->SetParent(this);
    FSpeedButton->OnClick = [this](TObject* Sender) { DoItemButtonClick(Sender); };
    // These two handlers keep the index in step with the tree. Nodes inserted directly through
    // Items(), as the tool window does for fields, are covered as well.
    OnDeletion = [this](TObject*, TTreeNode* Node) { NodeDeleted(Node); };
    OnAddition = [this](TObject*, TTreeNode* Node) { IndexNode(Node); };
    // The bool is left unnamed and untouched, so a handler cannot refuse the change.
    // GetSelectedNode still gives the old node at this point.
    OnChanging = [this](TObject*, TTreeNode* Node, bool&) {
        try {
            if (OnBeforeChange) OnBeforeChange(this, GetSelectedNode(), Node);
        } catch (...) {
            // A handler's failure must not stop the selection.
        }
    };
    OnChange = [this](TObject*, TTreeNode* Node) { Change(Node); };
}

TVtrTreeView::~TVtrTreeView() = default;

void TVtrTreeView::BeforeDestruction() {
    // The base deletes every node, last first, and OnDeletion frees each node's data.
    TTreeView::BeforeDestruction();
    // The collected wrappers are let go after the nodes. Until then FNodesByGuid and the other
    // members still exist, which NodeDeleted needs while the base deletes the nodes.
    FDragItems.clear();
}

void TVtrTreeView::NodeDeleted(TTreeNode* Node) {
    // The pointers kept to this node are cleared first, so that a drag or the next redraw does not
    // use a freed node.
    if (Node == FDragedItem) FDragedItem = nullptr;
    if (Node == FTopItem) FTopItem = nullptr;
    UnindexNode(Node);
    // A later node may be created at the same address and would otherwise be given this node's
    // key.
    if (FNotingKeys) FNotedKeys.Erase(Node);
    TVtrUtils::FreeNodeData(Node);
}

// The number is also stored in the node itself. UnindexNode can then find the entry even after the
// node's data was replaced or freed.
void TVtrTreeView::IndexNode(TTreeNode* Node) {
    const int32_t Guid = NodeGuid(Node);
    // New data of another wrapper, or of none, leaves the old number.
    if (Node->DataValue() != 0) UnindexNode(Node);
    if (Guid == 0) return;
    Node->SetDataValue(Guid);
    // Several entries may share one number, since a dataset can stand in the tree both as itself
    // and as another one's master.
    FNodesByGuid.emplace(Guid, Node);
}

void TVtrTreeView::UnindexNode(TTreeNode* Node) {
    const auto Guid = static_cast<int32_t>(Node->DataValue());
    if (Guid == 0) return;
    const auto [First, Last] = FNodesByGuid.equal_range(Guid);
    // Other nodes may have the same number, so the entry is searched by its node and one entry is
    // erased.
    const auto It = std::find_if(First, Last, [Node](const auto& E) { return E.second == Node; });
    if (It != Last) FNodesByGuid.erase(It);
    Node->SetDataValue(0);
}

namespace {

// The node's place as the sibling indexes from the top.
std::vector<int32_t> TreePath(const TTreeNode* Node) {
    // The third child of the first top-level node has the path 0, 2. Comparing paths element by
    // element gives tree order: 0, 2 comes before its child 0, 2, 0, and that before 0, 3. A path
    // holds until the tree changes.
    std::vector<int32_t> Path;
    for (const TTreeNode* N = Node; N != nullptr; N = N->Parent())
        Path.push_back(N->Index());
    std::reverse(Path.begin(), Path.end());
    return Path;
}

} // namespace

void TVtrTreeView::SortInTreeOrder(std::vector<TTreeNode*>& Nodes) {
    // Paths are computed once per node rather than at each comparison. Nodes must not contain null
    // pointers' children: each entry is a node of this one tree.
    std::vector<std::pair<std::vector<int32_t>, TTreeNode*>> Keyed;
    for (TTreeNode* N : Nodes)
        Keyed.emplace_back(TreePath(N), N);
    std::sort(Keyed.begin(), Keyed.end());
    for (size_t I = 0; I < Keyed.size(); ++I)
        Nodes[I] = Keyed[I].second;
}

std::vector<TTreeNode*> TVtrTreeView::NodesOfGuid(int32_t Guid) const {
    std::vector<std::pair<std::vector<int32_t>, TTreeNode*>> Found;
    // Zero stands for a node without a wrapper; such nodes are not in the index.
    if (Guid == 0) return {};
    const auto [First, Last] = FNodesByGuid.equal_range(Guid);
    for (auto It = First; It != Last; ++It)
        // A node whose data was taken before it went no longer counts.
        if (NodeGuid(It->second) == Guid) Found.emplace_back(TreePath(It->second), It->second);
    std::sort(Found.begin(), Found.end());
    std::vector<TTreeNode*> Nodes;
    for (auto& Entry : Found)
        Nodes.push_back(Entry.second);
    return Nodes;
}

// ---- Node data ----

TNodeData* TVtrTreeView::NodeData(const TTreeNode* Node) {
    // The cast is unchecked, so a node's data pointer must be null or point to a TNodeData.
    return Node == nullptr ? nullptr : static_cast<TNodeData*>(Node->Data());
}

// ndtBlank is the answer both for blank data and for none, which is why the searches by type test
// NodeData too.
TNodeDataType TVtrTreeView::NodeType(const TTreeNode* Node) {
    const TNodeData* Data = NodeData(Node);
    return Data == nullptr ? ndtBlank : Data->GetNodeType();
}

int32_t TVtrTreeView::NodeGuid(const TTreeNode* Node) {
    IVtrCustomComponentAttr* Attr = NodeWrapper(Node);
    return Attr == nullptr ? 0 : Attr->GetGuid();
}

// The node takes over the data, and the index entry is renewed afterwards from the new wrapper.
// Null data is possible and leaves the node out of the index. A node of another kind of tree is
// not indexed.
void TVtrTreeView::SetNodeData(TTreeNode* Node, std::unique_ptr<TNodeData> Data) {
    TVtrUtils::FreeNodeData(Node);
    Node->SetData(Data.release());
    if (auto* Tree = dynamic_cast<TVtrTreeView*>(&Node->TreeView())) Tree->IndexNode(Node);
}

TTreeNode* TVtrTreeView::AddChildNode(TTreeNode* Parent, const String& Text, TNodeDataType NodeType,
                                      TSharedRef<TSharedObject> DataRef) {
    return AddDataNode(Parent, Text, TVtrUtils::CreateNodeData(NodeType, std::move(DataRef)));
}

TTreeNode* TVtrTreeView::AddWrapperNode(TTreeNode* Parent, const String& Text,
                                        TNodeDataType NodeType, TCustomComponentAttr* Wrapper) {
    return AddDataNode(Parent, Text, std::make_unique<TNodeData>(NodeType, Wrapper));
}

TTreeNode* TVtrTreeView::AddDataNode(TTreeNode* Parent, const String& Text,
                                     std::unique_ptr<TNodeData> Data) {
    // The data goes in with the insertion so that IndexNode, called on addition, can read the
    // wrapper's number. The unique_ptr lets go after the call, and so still frees the data if the
    // insertion throws.
    TTreeNode* Node = Items().AddChildObject(Parent, Text, Data.get());
    Data.release();
    return Node;
}

// ---- Searches ----

TTreeNode* TVtrTreeView::FindNodeByName(const String& Name, TTreeNode* StartAt) const {
    // StartAt itself is examined, and the text must match exactly. FindChildNodeByName looks at
    // one level and ignores case.
    for (TTreeNode* N = StartAt != nullptr ? StartAt : Items().GetFirstNode(); N != nullptr;
         N = N->GetNext())
        if (N->Text() == Name) return N;
    return nullptr;
}

TTreeNode* TVtrTreeView::FindChildNodeByName(TTreeNode* RootNode, const String& ChildName) const {
    return FindOfLevel(*this, RootNode,
                       [&](const TTreeNode* N) { return SameText(N->Text(), ChildName); });
}

TTreeNode* TVtrTreeView::FindNodeByType(TNodeDataType Type, TTreeNode* StartAt) const {
    for (TTreeNode* N = StartAt != nullptr ? StartAt : Items().GetFirstNode(); N != nullptr;
         N = N->GetNext())
        if (NodeData(N) != nullptr && NodeType(N) == Type) return N;
    return nullptr;
}

TTreeNode* TVtrTreeView::FindChildNodeByType(TTreeNode* RootNode, TNodeDataType Type) const {
    return FindOfLevel(*this, RootNode, [&](const TTreeNode* N) {
        return NodeData(N) != nullptr && NodeType(N) == Type;
    });
}

// Unlike the searches by name and type, this one leaves StartAt out, so passing the last hit back
// gives the next. Matching goes by the wrapper's number, not by its address.
TTreeNode* TVtrTreeView::FindNodeByDataRef(TSharedObject* DataRef, TTreeNode* StartAt) const {
    auto* Wanted = dynamic_cast<IVtrCustomComponentAttr*>(DataRef);
    if (Wanted == nullptr) return nullptr;
    const std::vector<TTreeNode*> Nodes = NodesOfGuid(Wanted->GetGuid());
    if (StartAt == nullptr) return Nodes.empty() ? nullptr : Nodes.front();
    // StartAt need not be a match itself; the first node whose path is greater is the answer.
    const std::vector<int32_t> After = TreePath(StartAt);
    for (TTreeNode* N : Nodes)
        if (TreePath(N) > After) return N;
    return nullptr;
}

TTreeNode* TVtrTreeView::FindChildNodeByDataRef(TTreeNode* RootNode, TSharedObject* DataRef) const {
    auto* Wanted = dynamic_cast<IVtrCustomComponentAttr*>(DataRef);
    const int32_t Guid = Wanted == nullptr ? 0 : Wanted->GetGuid();
    return FindOfLevel(*this, RootNode, [&](const TTreeNode* N) { return NodeGuid(N) == Guid; });
}

TTreeNode* TVtrTreeView::FindNodeByData(const TNodeData* Data, TTreeNode* StartAt) const {
    // StartAt is left out here as well. The data pointers are compared, so this finds the node
    // that owns exactly this data.
    for (TTreeNode* N = StartAt != nullptr ? StartAt->GetNext() : Items().GetFirstNode();
         N != nullptr; N = N->GetNext())
        if (NodeData(N) == Data) return N;
    return nullptr;
}

TTreeNode* TVtrTreeView::FastFindNodeByName(const String& Name) const {
    TTreeNode* First = Items().GetFirstNode();
    if (First == nullptr) return nullptr;
    // A binary search over the first node's children, which must be sorted by text ignoring case.
    // Fields sorted by index would not fit. Among A, C, E the name "e" is compared with C, then
    // with E and found.
    int32_t Low = 0;
    int32_t High = First->Count() - 1;
    while (Low <= High) {
        const int32_t Mid = (Low + High) / 2;
        TTreeNode* Node = First->Item(Mid);
        int32_t Cmp = 0;
        try {
            Cmp = CompareText(Node->Text(), Name);
        } catch (...) {
            throw EAssertionFailed(String(SFastFindCompare));
        }
        if (Cmp == 0) return Node;
        if (Cmp < 0)
            Low = Mid + 1;
        else
            High = Mid - 1;
    }
    return nullptr;
}

TTreeNode* TVtrTreeView::GetSelectedNode() const {
    // Falls back to the sole selected node when the tree names no primary one. With several
    // selected and no primary the answer is null.
    if (Selected() != nullptr) return Selected();
    return SelectionCount() == 1 ? Selections(0) : nullptr;
}

// ---- Operations ----

void TVtrTreeView::MoveItem(TTreeNode* SourceItem, TTreeNode* DestItem) {
    if (SourceItem == nullptr || DestItem == nullptr || SourceItem == DestItem) return;
    // Null when DestItem is the last of its level or a top-level node; the move then ends in the
    // branch that appends.
    TTreeNode* Next = DestItem->Parent() != nullptr ? DestItem->GetNextSibling() : nullptr;
    // Tree order by the sibling indexes up the two paths, not by a walk from the top.
    const bool Down = TreePath(SourceItem) < TreePath(DestItem);
    // The item takes the place DestItem had. Going down, A dropped on C in A, B, C, D is inserted
    // before D, giving B, C, A, D. Going up, D dropped on B is inserted before B, giving A, D, B,
    // C.
    if (Next != nullptr && Next != SourceItem && Down)
        SourceItem->MoveTo(Next, TNodeAttachMode::naInsert);
    else if (Next != nullptr && !Down)
        SourceItem->MoveTo(DestItem, TNodeAttachMode::naInsert);
    else
        SourceItem->MoveTo(DestItem, TNodeAttachMode::naAdd);
}

void TVtrTreeView::RenameNodes(const String& Name, const String& NewName) {
    // The names must differ by more than case, or this throws before the update has begun.
    if (SameText(Name, NewName)) throw EAssertionFailed(Format(SRenameSameName, {Name}));
    BeginUpdate();
    try {
        // Each node with exactly the old text is renamed, whatever its kind. The order may be
        // wrong afterwards, and sorting is left to the caller.
        for (TTreeNode* N = Items().GetFirstNode(); N != nullptr; N = N->GetNext())
            if (N->Text() == Name) N->SetText(NewName);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TVtrTreeView::RefreshChildNodes(TTreeNode* Node) {
    if (Node == nullptr) return;
    TTreeNode* Child = Node->GetFirstChild();
    while (Child != nullptr) {
        TTreeNode* Current = Child;
        // The next sibling is read first because Current may be deleted below.
        Child = Child->GetNextSibling();
        if (NodeType(Current) != ndtField || NodeData(Current) == nullptr) continue;
        auto* Field = NodeData(Current)->DataAs<IVtrFieldAttr>();
        IVtrCustomComponentAttr* Attr = NodeWrapper(Current);
        // Deletion is tested first, so a field that is gone is not asked for its name.
        if (Attr != nullptr && Attr->IsDeleted())
            TVtrUtils::DeleteNode(Current);
        else if (Field != nullptr)
            Current->SetText(Field->IntfGetDisplayName());
    }
}

void TVtrTreeView::Sort(TFieldKeys Keys) {
    // Keys handed in are kept, and the model is asked just for the fields that have none.
    for (TTreeNode* N = Items().GetFirstNode(); N != nullptr; N = N->GetNext())
        ReadFieldKey(N, Keys);
    SortWithKeys(Keys, [this] { AlphaSort(true); });
}

// Sorts the new subtrees inside themselves and then merges their tops into levels that are already
// in order. This holds only if the old siblings were sorted before the call.
void TVtrTreeView::SortAdded(const std::vector<TTreeNode*>& Added, TFieldKeys Keys) {
    if (Added.empty()) return;
    // Used as a set: the zero stored for each node has no meaning, what counts is whether the node
    // is present.
    TFieldKeys New;
    for (const TTreeNode* N : Added)
        New.Set(N, 0);
    auto InsideNew = [&New](const TTreeNode* N) {
        for (const TTreeNode* P = N->Parent(); P != nullptr; P = P->Parent())
            if (New.Contains(P)) return true;
        return false;
    };
    // The new subtrees' tops, by the parent they join.
    std::vector<TTreeNode*> Tops;
    std::vector<std::pair<TTreeNode*, std::vector<TTreeNode*>>> Joins;
    for (TTreeNode* N : Added) {
        // A node inside another added node is skipped because sorting that outer subtree covers
        // it. A node listed twice is taken once.
        if (N == nullptr || InsideNew(N) || std::find(Tops.begin(), Tops.end(), N) != Tops.end())
            continue;
        Tops.push_back(N);
        auto Join = std::find_if(Joins.begin(), Joins.end(),
                                 [N](const auto& J) { return J.first == N->Parent(); });
        if (Join == Joins.end()) Join = Joins.insert(Joins.end(), {N->Parent(), {}});
        Join->second.push_back(N);
    }
    // The walk goes on while the node is still inside Top and stops at the first one beyond it.
    for (TTreeNode* Top : Tops)
        for (TTreeNode* N = Top; N != nullptr && (N == Top || N->HasAsParent(Top));
             N = N->GetNext())
            ReadFieldKey(N, Keys);
    // A sorted level has its fields first: the old siblings' keys are read up to the
    // first one that is no field, not along the whole level.
    for (const auto& [Parent, Nodes] : Joins)
        for (TTreeNode* N = Parent != nullptr ? Parent->GetFirstChild() : nullptr; N != nullptr;
             N = N->GetNextSibling()) {
            ReadFieldKey(N, Keys);
            // New nodes do not end the walk, because they are not in their places yet and may
            // stand before old fields.
            if (!Keys.Contains(N) && !New.Contains(N)) break;
        }
    SortWithKeys(Keys, [&] {
        // The subtrees are sorted first and their tops merged after. With A, C, E in place, B and
        // D join to give A, B, C, D, E, and the old ones need no sort of their own.
        for (TTreeNode* Top : Tops)
            SortNodes(Top, true);
        for (auto& [Parent, Nodes] : Joins)
            MergeNodes(Parent, std::move(Nodes));
    });
}

void TVtrTreeView::BeginFieldKeys() {
    // Keys left from an earlier round are dropped, as their nodes may be gone.
    FNotedKeys.Clear();
    FNotingKeys = true;
}

void TVtrTreeView::NoteFieldKey(const TTreeNode* Node, int32_t FieldIndex) {
    // Outside BeginFieldKeys and EndFieldKeys a note is ignored, so callers need not know whether
    // a round is open.
    if (FNotingKeys) FNotedKeys.Set(Node, FieldIndex);
}

TVtrTreeView::TFieldKeys TVtrTreeView::EndFieldKeys() {
    FNotingKeys = false;
    // The table moves out to the caller and an empty one stays, so calling this twice does no
    // harm.
    return std::exchange(FNotedKeys, {});
}

// The field indexes are read before anything moves: reading one may make the environment
// open a module, and nothing of that may run while the nodes are being sorted.
void TVtrTreeView::ReadFieldKey(TTreeNode* Node, TFieldKeys& Keys) {
    // A key already present wins, including one noted while the node was created; the model is not
    // asked again.
    if (Keys.Contains(Node)) return;
    IVtrFieldAttr* Field = FieldOf(Node);
    if (Field == nullptr) return;
    // Reading may free the node; the wrapper lives on until the key is read.
    auto Ref = TSharedRef<TSharedObject>::AddRefOf(NodeData(Node)->GetDataRef());
    Keys.Set(Node, Field->IntfGetFieldIndex());
}

void TVtrTreeView::SortWithKeys(const TFieldKeys& Keys, const std::function<void()>& Run) {
    // The handler holds a reference to the caller's table, so it must be gone before this returns.
    // The guard clears it even if Run throws.
    OnCompare = [&Keys](TTreeNode* A, TTreeNode* B) { return CompareNodes(A, B, Keys); };
    TScopeGuard Reset([this] { OnCompare = nullptr; });
    Run();
}

// Finds one node's place by a binary search among its siblings, which must be in order already
// apart from this node.
void TVtrTreeView::PlaceNode(TTreeNode* Node) {
    if (Node == nullptr) return;
    TTreeNode* Parent = Node->Parent();
    const int32_t Count = Parent != nullptr ? Parent->Count() : Items().TopLevelCount();
    auto Sibling = [&](int32_t I) {
        return Parent != nullptr ? Parent->Item(I) : Items().TopLevelItem(I);
    };
    const int32_t Own = Node->Index();
    // The siblings without Node, in their order.
    auto Other = [&](int32_t I) { return Sibling(I < Own ? I : I + 1); };
    TFieldKeys Keys;
    auto Compare = [&](TTreeNode* A, TTreeNode* B) {
        ReadFieldKey(A, Keys);
        ReadFieldKey(B, Keys);
        return CompareNodes(A, B, Keys);
    };
    // A stable sort keeps equal siblings in their order: Node goes after the equal ones
    // before it and before the equal ones after it.
    int32_t Low = 0;
    // Take A, C, D, B with B to place. Mid 1 gives C, which is greater, so High becomes 1; Mid 0
    // gives A, which is smaller, so Low becomes 1. B is inserted before C.
    int32_t High = Count - 1;
    while (Low < High) {
        const int32_t Mid = (Low + High) / 2;
        const int32_t Cmp = Compare(Other(Mid), Node);
        if (Cmp < 0 || (Cmp == 0 && Other(Mid)->Index() < Own))
            Low = Mid + 1;
        else
            High = Mid;
    }
    // Low is the index the node would end up with, so an equal value means no move. A node without
    // siblings leaves here too, and Count - 2 below is not used for it.
    if (Low == Own) return;
    if (Low < Count - 1)
        Node->MoveTo(Other(Low), TNodeAttachMode::naInsert);
    else
        Node->MoveTo(Other(Count - 2), TNodeAttachMode::naAdd);
}

void TVtrTreeView::SaveSelections() {
    FSelections.clear();
    // Numbers are kept instead of node pointers, so the selection can be found again after the
    // tree was rebuilt. Nodes without a wrapper are not remembered.
    for (int32_t I = 0; I < SelectionCount(); ++I)
        if (NodeWrapper(Selections(I)) != nullptr) FSelections.push_back(NodeGuid(Selections(I)));
}

void TVtrTreeView::RestoreSelections() {
    // The nodes are collected before the selection is cleared and set, so handlers called by
    // selecting cannot disturb the walk. Each node of a remembered wrapper is selected, copies
    // included.
    std::vector<TTreeNode*> Found;
    for (TTreeNode* N = Items().GetFirstNode(); N != nullptr; N = N->GetNext())
        if (NodeWrapper(N) != nullptr &&
            std::find(FSelections.begin(), FSelections.end(), NodeGuid(N)) != FSelections.end())
            Found.push_back(N);
    ClearSelection();
    for (TTreeNode* N : Found)
        Select(N, true);
}

void TVtrTreeView::ButtonMoveTo(TTreeNode* Node) {
    TVtrItemButton& B = *FSpeedButton;
    if (Node == nullptr || !FEnabledMoveButton) {
        if (B.Visible()) B.SetVisible(false);
        return;
    }
    const TRect R = Node->DisplayRect(true);
    const int32_t W = Width();
    // A button already in its place, behind the text or at the right edge, is left alone, which
    // saves hiding and showing it at each redraw.
    const bool AfterText = B.Left() == R.Right && B.Top() + 1 == R.Top && B.Left() + B.Width() < W;
    const bool AtEdge = B.Left() + B.Width() == W && B.Top() + 1 == R.Top && R.Right >= B.Left();
    if (B.Visible() && (AfterText || AtEdge)) return;
    B.SetVisible(false);
    // In a tree 200 wide with a button 20 wide, text ending at 150 puts the button at 150. Text
    // ending at 190 would push it past the edge, so it goes to 180 and covers the end of the text.
    const int32_t Left = R.Right + B.Width() >= W ? W - B.Width() : R.Right;
    B.SetBounds(Left, R.Top - 1, B.Width(), B.Height());
    // The button is hidden by now and is shown again just for nodes that pass the tests below.
    if (!IsKind(Node, {ndtDataSet, ndtField, ndtFieldDef})) return;
    if (NodeType(Node) == ndtFieldDef && !FieldDefAllowsControl(Node)) return;
    if (!TVtrUtils::IsDataSetDescendant(NodeWrapper(Node))) return;
    // At least 20 pixels of text must stay visible before the button. With the text starting at
    // 170 and the button at 180 it stays hidden.
    if (R.Left + 20 < B.Left()) B.SetVisible(true);
}

TTreeNode* TVtrTreeView::InternalGetNodeAt(int32_t X, int32_t Y) const {
    return GetNodeAt(X, Y);
}

// ---- Input ----

void TVtrTreeView::Focus() {
    if (Visible()) FFocused = true;
}

void TVtrTreeView::MouseDown(TVtrMouseButton Button, TVtrShiftState Shift, int32_t X, int32_t Y) {
    TTreeNode* Node = InternalGetNodeAt(X, Y);
    const bool Extend = (Shift & (vssShift | vssCtrl)) != 0;
    // The right button replaces the selection with the node under the pointer, or with nothing, so
    // a menu refers to what was clicked.
    if (Button == TVtrMouseButton::mbRight) {
        ClearSelection();
        if (Node != nullptr) Select(Node, false);
    } else if (Node != nullptr) {
        Select(Node, true);
        Node->SetFocused(true);
        SelectionCount() == 1 ? ButtonMoveTo(Node) : ButtonMoveTo(nullptr);
        // Without Shift or Ctrl the other nodes are deselected. Fields and field definitions are
        // left out of this.
        if (!Extend && !IsKind(Node, {ndtField, ndtFieldDef})) ClearSelection(true);
    }
    FTopItem = TopItem();
    if (Button == TVtrMouseButton::mbLeft && Node == nullptr)
        ButtonMoveTo(Extend && SelectionCount() == 1 ? Selections(0) : nullptr);
    // Called once the selection is settled, since the handler reads it from the tree.
    if (OnSelectComponent) OnSelectComponent(this);
    Focus();
    // The repaint that follows.
    AfterItemDraw();
}

void TVtrTreeView::ClickNode(TTreeNode* Node, TVtrMouseButton Button, TVtrShiftState Shift) {
    if (Node == nullptr) return;
    // A node inside a closed parent has no row to click, so its parents are opened before its
    // rectangle is read.
    for (TTreeNode* P = Node->Parent(); P != nullptr; P = P->Parent())
        P->Expand(false);
    const TRect R = Node->DisplayRect(true);
    MouseDown(Button, Shift, (R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
}

void TVtrTreeView::DblClick(int32_t X, int32_t Y) {
    FBeginDrag = false;
    TTreeNode* Node = InternalGetNodeAt(X, Y);
    if (Node != nullptr && OnDblClickEvent) OnDblClickEvent(this);
    // The first press of a double click may have started a drag; its collected wrappers are
    // released here.
    EndDrag();
    Focus();
}

void TVtrTreeView::KeyDown(uint16_t Key, TVtrShiftState Shift) {
    if (Key == VK_VTR_F1) {
        // The platform turns F1 into a help request.
        ++FHelpRequests;
        TVtrUtils::ShowHelp(VtrHelpContextToolWindow);
        return;
    }
    if (Key == VK_VTR_UP || Key == VK_VTR_DOWN) {
        // The arrows step through the rows that are visible, skipping closed branches. At the
        // first or last row, or without a selected row, the selection stays.
        const std::vector<TTreeNode*> Rows = VisibleNodes();
        auto It = std::find(Rows.begin(), Rows.end(), Selected());
        if (It != Rows.end()) {
            if (Key == VK_VTR_UP && It != Rows.begin()) Select(*(It - 1), false);
            if (Key == VK_VTR_DOWN && It + 1 != Rows.end()) Select(*(It + 1), false);
        }
    }
    if (SelectionCount() > 0 && (Shift & (vssShift | vssCtrl)) == 0) ClearSelection(true);
}

void TVtrTreeView::KeyUp(uint16_t Key, TVtrShiftState /*Shift*/) {
    // KeyDown changes the selection without reporting it, so holding an arrow key reports once, on
    // release.
    if ((Key == VK_VTR_UP || Key == VK_VTR_DOWN) && OnSelectComponent) OnSelectComponent(this);
    Focus();
}

void TVtrTreeView::Resize(int32_t AWidth, int32_t AHeight) {
    SetBounds(Left(), Top(), AWidth, AHeight);
    // The button's place depends on the width, so it is set again, except while the view is
    // docking.
    if (!FIsDocking) ButtonMoveTo(GetSelectedNode());
}

bool TVtrTreeView::DoContextPopup(TPoint MousePos) {
    bool Handled = false;
    if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
    if (TTreeNode* Node = Selected()) {
        Node->SetSelected(true);
        Node->SetFocused(true);
    }
    // The handler is called although nothing was selected anew, so that what depends on the
    // selection is current when the menu opens. Null stands for the old node.
    if (OnAfterChange) OnAfterChange(this, nullptr, GetSelectedNode());
    return Handled;
}

void TVtrTreeView::Change(TTreeNode* Node) {
    try {
        if (Node != nullptr) Node->SetFocused(Node->Selected());
        FTopItem = TopItem();
        if (OnAfterChange) OnAfterChange(this, GetSelectedNode(), Node);
    } catch (...) {
        // The selection has changed; a handler's failure is not the tree's.
    }
}

void TVtrTreeView::DoItemButtonClick(TObject* Sender) {
    if (OnItemButtonClick) OnItemButtonClick(Sender, GetSelectedNode());
}

// ---- Drawing ----

TVtrItemDrawing TVtrTreeView::ItemDrawing(const TTreeNode* Node) const {
    TVtrItemDrawing Result;
    if (NodeType(Node) == ndtFieldDef && NodeData(Node) != nullptr)
        Result.FontColor = VtrFieldDefColor;
    if (NodeType(Node) == ndtRoot && NodeData(Node) != nullptr) Result.Bold = true;
    return Result;
}

void TVtrTreeView::AfterItemDraw() {
    // Hides the button for a multiple selection, and for an empty one if it was still showing.
    // Otherwise ButtonMoveTo decides, and it copes with a null node.
    if (SelectionCount() > 1 || (SelectionCount() == 0 && FSpeedButton->Visible()))
        FSpeedButton->SetVisible(false);
    else
        ButtonMoveTo(GetSelectedNode());
}

// ---- Dragging ----

bool TVtrTreeView::CollectDragItem(TTreeNode* Node, bool Single, bool& Abort) {
    // Abort tells the caller to give up the whole drag, while a plain false just leaves this node
    // out. A definition that allows no control, or the root, stops a single drag but is passed
    // over among several nodes.
    const TNodeDataType Kind = NodeType(Node);
    auto* Attr =
        NodeData(Node) == nullptr ? nullptr : NodeData(Node)->DataAs<TCustomComponentAttr>();
    auto Collect = [&] {
        // The list holds a reference of its own, so the wrapper outlives its node if that goes
        // during the drag.
        if (Attr != nullptr) FDragItems.push_back(TSharedRef<TCustomComponentAttr>::AddRefOf(Attr));
        return true;
    };
    switch (Kind) {
    case ndtField:
        return Collect();
    case ndtFieldDef:
        if (FieldDefAllowsControl(Node)) return Collect();
        Abort = Single;
        return false;
    case ndtRoot:
        Abort = Single;
        return false;
    case ndtDataSet:
        if (Single) return Collect();
        // A dataset can be dragged alone. As part of a multiple selection it stops the drag, even
        // if the other nodes are fields.
        Abort = true;
        return false;
    default:
        Abort = true;
        return false;
    }
}

bool TVtrTreeView::StartDrag() {
    FDragItems.clear();
    FBeginDrag = false;
    FDragedItem = GetSelectedNode();
    // IsKind is false for a node without data, so that case needs the separate test.
    if (FDragedItem == nullptr || IsKind(FDragedItem, {ndtBlank, ndtForm, ndtConnection}) ||
        NodeData(FDragedItem) == nullptr)
        return false;
    bool Abort = false;
    if (SelectionCount() < 2) {
        CollectDragItem(FDragedItem, true, Abort);
    } else {
        std::vector<TTreeNode*> Nodes;
        for (int32_t I = 0; I < SelectionCount(); ++I)
            Nodes.push_back(Selections(I));
        // The selection may be in the order of the clicks; sorting makes the wrappers follow the
        // order seen in the tree.
        SortInTreeOrder(Nodes);
        for (TTreeNode* N : Nodes) {
            CollectDragItem(N, false, Abort);
            if (Abort) break;
        }
    }
    // An abort may come after some wrappers were collected, so they are dropped. An empty list
    // covers nodes that were passed over or had no wrapper.
    if (Abort || FDragItems.empty()) {
        FDragItems.clear();
        return false;
    }
    FBeginDrag = true;
    return true;
}

void TVtrTreeView::EndDrag() {
    FBeginDrag = false;
    FDragItems.clear();
}

bool TVtrTreeView::DragOver(int32_t X, int32_t Y) const {
    TTreeNode* Node = InternalGetNodeAt(X, Y);
    // Needs a drag started by StartDrag and a handler that agrees; without a handler nothing is
    // accepted. The cast is there because the handler takes a sender that is not const.
    return FBeginDrag && Node != nullptr && OnAcceptDragging &&
           OnAcceptDragging(const_cast<TVtrTreeView*>(this), FDragedItem, Node);
}

void TVtrTreeView::DragDrop(int32_t X, int32_t Y) {
    FBeginDrag = false;
    TTreeNode* Target = InternalGetNodeAt(X, Y);
    // Kept in a local so that the move and the handler get the same node, whatever happens to
    // FDragedItem in between.
    TTreeNode* Dragged = FDragedItem;
    if (Target == nullptr || Dragged == nullptr) return;
    // A dataset's node stays put, because its group follows from its connection, which the handler
    // changes. A field is moved before the handler runs, and the tool window counts on that.
    if (NodeType(Dragged) != ndtDataSet) MoveItem(Dragged, Target);
    if (OnItemMoved) OnItemMoved(this, Dragged, Target);
}

} // namespace zemfa
