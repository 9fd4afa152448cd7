/*
 * Keeps a tree of nodes, its selection and its repaint count, with no drawing. A level of siblings
 * owns its nodes both as a linked list and as a vector, and each node owns the level of its
 * children, so freeing a node frees what is below it. Additions go through AddAt and deletions
 * through TTreeNodes::Delete, which keep the node count right and tell the view. Changes that show
 * end in TTreeView::Invalidate, which counts a repaint at once or leaves one pending until the
 * outermost EndUpdate. Selection lives in the view's list and in flags on the nodes, and both must
 * change together.
 */
#include "widgets/TreeView.h"

#include <algorithm>

namespace zemfa {
namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
int32_t TreeTextChars(const String& S) {
    // For "é", bytes C3 A9, the lead byte masks to C0 and counts while A9 masks to 80 and does
    // not, giving 1. DisplayRect and GetNodeAt both measure text with this, so the two agree.
    return static_cast<int32_t>(std::count_if(
        S.begin(), S.end(), [](char C) { return (static_cast<uint8_t>(C) & 0xC0) != 0x80; }));
}

// How far a position hint is searched before the level is renumbered.
constexpr int32_t TreeHintDrift = 32;

// Counts the node itself as well, so a leaf gives 1; Delete takes this number off the total.
int32_t SubtreeSize(const TTreeNode& Node) {
    int32_t Size = 1;
    for (const TTreeNode* C = Node.GetFirstChild(); C != nullptr; C = C->GetNextSibling())
        Size += SubtreeSize(*C);
    return Size;
}

} // namespace

// ---- TTreeSiblings ----

TTreeSiblings::~TTreeSiblings() {
    // Nodes are held by raw pointers here, so they must be freed explicitly.
    Clear();
}

TTreeNode* TTreeSiblings::At(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FOrder[static_cast<size_t>(Index)];
}

// Probes outward from the remembered position: with a hint of 10 it looks at 10, then 9 and 11,
// then 8 and 12, up to 32 away. Node must be in this level, because after the renumbering its hint
// is returned without another check.
int32_t TTreeSiblings::IndexOf(const TTreeNode* Node) const {
    const int32_t Hint = Node->FIndex;
    for (int32_t Drift = 0; Drift <= TreeHintDrift; ++Drift)
        for (const int32_t At : {Hint - Drift, Hint + Drift})
            if (At >= 0 && At < Count() && FOrder[static_cast<size_t>(At)] == Node)
                return Node->FIndex = At;
    Renumber();
    return Node->FIndex;
}

const std::vector<TTreeNode*>& TTreeSiblings::Order() const {
    return FOrder;
}

// Takes ownership of Node, which must be unlinked; Before must belong to this level. Inserting at
// 2 in a level of five leaves the old nodes 2 to 4 with hints one too low, which IndexOf corrects
// when it is asked for them.
void TTreeSiblings::Insert(std::unique_ptr<TTreeNode> Node, TTreeNode* Before) {
    // Looked up before anything is relinked, while the list and the vector still agree.
    const int32_t At = Before != nullptr ? IndexOf(Before) : Count();
    TTreeNode* N = Node.release();
    N->FNext = Before;
    N->FPrev = Before != nullptr ? Before->FPrev : FLast;
    (N->FPrev != nullptr ? N->FPrev->FNext : FFirst) = N;
    (Before != nullptr ? Before->FPrev : FLast) = N;
    FOrder.insert(FOrder.begin() + At, N);
    N->FIndex = At;
}

// Gives ownership back to the caller: dropping the result frees the node and its subtree. The
// node's FParent is left as it was.
std::unique_ptr<TTreeNode> TTreeSiblings::Remove(TTreeNode* Node) {
    FOrder.erase(FOrder.begin() + IndexOf(Node));
    (Node->FPrev != nullptr ? Node->FPrev->FNext : FFirst) = Node->FNext;
    (Node->FNext != nullptr ? Node->FNext->FPrev : FLast) = Node->FPrev;
    Node->FPrev = Node->FNext = nullptr;
    return std::unique_ptr<TTreeNode>(Node);
}

// Nodes must hold exactly the nodes of this level, each once: one left out would be neither linked
// nor freed, since ownership follows the links.
void TTreeSiblings::Reorder(const std::vector<TTreeNode*>& Nodes) {
    FFirst = FLast = nullptr;
    for (TTreeNode* N : Nodes) {
        N->FPrev = FLast;
        N->FNext = nullptr;
        (FLast != nullptr ? FLast->FNext : FFirst) = N;
        FLast = N;
    }
    FOrder = Nodes;
    // A sort can move nodes by any distance, so the hints are set afresh instead of being left to
    // drift.
    Renumber();
}

// Const, because the hints are mutable: IndexOf can refresh them during a lookup.
void TTreeSiblings::Renumber() const {
    for (size_t I = 0; I < FOrder.size(); ++I)
        FOrder[I]->FIndex = static_cast<int32_t>(I);
}

void TTreeSiblings::Clear() {
    // The returned pointer is dropped at once, which frees the node, and its own children go
    // through the same loop in their level. Taking the last one leaves no later entries in the
    // vector to shift.
    while (FLast != nullptr)
        Remove(FLast);
}

// ---- TTreeNode ----

TTreeNode::TTreeNode(TTreeView& Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}

// Destroying FChildren frees the subtree. No event runs here: OnDeletion is raised earlier, from
// NodeDeleting.
TTreeNode::~TTreeNode() = default;

void TTreeNode::SetText(const String& Value) {
    if (Value == FText) return;
    FText = Value;
    FOwner.Invalidate();
}

void TTreeNode::SetImageIndex(int32_t Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    FOwner.Invalidate();
}

void TTreeNode::SetSelectedIndex(int32_t Value) {
    if (Value == FSelectedIndex) return;
    FSelectedIndex = Value;
    FOwner.Invalidate();
}

void TTreeNode::SetStateIndex(int32_t Value) {
    if (Value == FStateIndex) return;
    FStateIndex = Value;
    FOwner.Invalidate();
}

int32_t TTreeNode::Level() const {
    int32_t L = 0;
    for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent)
        ++L;
    return L;
}

int32_t TTreeNode::Index() const {
    return FOwner.FItems.SiblingsOf(FParent).IndexOf(this);
}

// Walks the tree from its first node, so the cost grows with the position; -1 means that the walk
// did not meet this node.
int32_t TTreeNode::AbsoluteIndex() const {
    int32_t I = 0;
    for (const TTreeNode* N = FOwner.FItems.GetFirstNode(); N != nullptr; N = N->GetNext(), ++I)
        if (N == this) return I;
    return -1;
}

TTreeNode* TTreeNode::Item(int32_t Index) const {
    return FChildren.At(Index);
}

// Goes down to the first child if there is one, else to the next sibling of the nearest node,
// itself or an ancestor, that has one. From the last node the climb runs out of parents and gives
// nullptr.
TTreeNode* TTreeNode::GetNext() const {
    if (!FChildren.Empty()) return FChildren.First();
    for (const TTreeNode* N = this; N != nullptr; N = N->FParent)
        if (TTreeNode* S = N->GetNextSibling()) return S;
    return nullptr;
}

// The mirror of GetNext: the node before is the deepest last descendant of the previous sibling,
// or the parent when there is no such sibling.
TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* S = GetPrevSibling();
    if (S == nullptr) return FParent;
    while (!S->FChildren.Empty())
        S = S->FChildren.Last();
    return S;
}

// Like GetNext, but it goes below a node only if that node is expanded. Started from a visible
// node it therefore gives the next displayed row.
TTreeNode* TTreeNode::GetNextVisible() const {
    if (FExpanded && !FChildren.Empty()) return FChildren.First();
    for (const TTreeNode* N = this; N != nullptr; N = N->FParent)
        if (TTreeNode* S = N->GetNextSibling()) return S;
    return nullptr;
}

// Strict: a node is not its own parent, which is why MoveTo tests for the node itself separately.
bool TTreeNode::HasAsParent(const TTreeNode* Node) const {
    for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent)
        if (P == Node) return true;
    return false;
}

void TTreeNode::Expand(bool Recurse) {
    if (!FExpanded && HasChildren()) {
        bool Allow = true;
        // The handler can refuse by clearing Allow, and it runs before the flag changes.
        if (FOwner.OnExpanding) FOwner.OnExpanding(&FOwner, this, Allow);
        if (Allow) {
            FExpanded = true;
            FOwner.Invalidate();
            if (FOwner.OnExpanded) FOwner.OnExpanded(&FOwner, this);
        }
    }
    // Recursion does not depend on this node having opened: the children are visited even after a
    // refusal. First() is read after the handlers ran, so children they added are reached too.
    if (Recurse)
        for (TTreeNode* C = FChildren.First(); C != nullptr; C = C->FNext)
            C->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
    // Unlike Expand this does not ask for children, so a node that lost them while expanded can
    // still be collapsed.
    if (FExpanded) {
        bool Allow = true;
        if (FOwner.OnCollapsing) FOwner.OnCollapsing(&FOwner, this, Allow);
        if (Allow) {
            FExpanded = false;
            FOwner.Invalidate();
            if (FOwner.OnCollapsed) FOwner.OnCollapsed(&FOwner, this);
        }
    }
    if (Recurse)
        for (TTreeNode* C = FChildren.First(); C != nullptr; C = C->FNext)
            C->Collapse(true);
}

void TTreeNode::SetExpanded(bool Value) {
    if (Value)
        Expand(false);
    else
        Collapse(false);
}

bool TTreeNode::IsVisible() const {
    for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent)
        if (!P->FExpanded) return false;
    return true;
}

// With MultiSelect on, setting this adds the node to the selection; otherwise it replaces the
// selection.
void TTreeNode::SetSelected(bool Value) {
    if (Value)
        FOwner.Select(this, FOwner.MultiSelect());
    else
        FOwner.Deselect(this);
}

// Changes the flag of this node alone: the view's primary selection stays and no change event
// runs.
void TTreeNode::SetFocused(bool Value) {
    if (Value == FFocused) return;
    FFocused = Value;
    FOwner.Invalidate();
}

TRect TTreeNode::DisplayRect(bool TextOnly) const {
    for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent)
        if (!P->FExpanded) return {};
    // The rows above it are counted, not listed: a reaction asks this of a large tree.
    int32_t Row = 0;
    const TTreeNode* N = FOwner.FItems.GetFirstNode();
    for (; N != nullptr && N != this; N = N->GetNextVisible())
        ++Row;
    if (N == nullptr) return {};
    // Relative to the scroll position: with TopRow 2, row 5 starts at (5 - 2) * 18 = 54, and row
    // 1, scrolled off, at -18.
    const int32_t Top = (Row - FOwner.TopRow()) * TreeRowHeight;
    if (!TextOnly) return {0, Top, FOwner.Width(), Top + TreeRowHeight};
    // At level 1 the text starts at 19 + 19 = 38, and four characters end it at 38 + 28 = 66.
    const int32_t Left = TreeIndent + TreeIndent * Level();
    return {Left, Top, Left + TreeCharWidth * TreeTextChars(FText), Top + TreeRowHeight};
}

std::unique_ptr<TTreeNode> TTreeNode::Detach() {
    return FOwner.FItems.SiblingsOf(FParent).Remove(this);
}

// Self must own this very node, and Before must be nullptr or a child of NewParent.
void TTreeNode::Attach(TTreeNode* NewParent, TTreeNode* Before, std::unique_ptr<TTreeNode> Self) {
    FParent = NewParent;
    FOwner.FItems.SiblingsOf(NewParent).Insert(std::move(Self), Before);
}

// The node keeps its flags, data and children, and neither OnDeletion nor OnAddition runs. A
// nullptr Destination means the top level in every mode.
void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
    if (Destination != nullptr && &Destination->FOwner != &FOwner)
        throw EInvalidOperation(STreeNodeOwner);
    // Without this check the node would be linked below itself and cut off from the roots. Both
    // checks come before Detach, so a refused move changes nothing.
    if (Destination == this || (Destination != nullptr && Destination->HasAsParent(this)))
        throw EInvalidOperation(STreeMoveIntoItself);
    std::unique_ptr<TTreeNode> Self = Detach();
    TTreeNode* NewParent = nullptr;
    TTreeNode* Before = nullptr;
    const bool Child =
        Mode == TNodeAttachMode::naAddChild || Mode == TNodeAttachMode::naAddChildFirst;
    if (Child)
        NewParent = Destination;
    else if (Destination != nullptr)
        NewParent = Destination->FParent;
    switch (Mode) {
    case TNodeAttachMode::naAdd:
    case TNodeAttachMode::naAddChild:
        break;
    case TNodeAttachMode::naAddFirst:
    case TNodeAttachMode::naAddChildFirst:
        // Read after the detach: a node that was first in this level must not be taken as its own
        // Before.
        Before = FOwner.FItems.SiblingsOf(NewParent).First();
        break;
    case TNodeAttachMode::naInsert:
        // With a nullptr Destination this stays nullptr, which puts the node at the end of the top
        // level.
        Before = Destination;
        break;
    }
    Attach(NewParent, Before, std::move(Self));
    FOwner.Invalidate();
}

void TTreeNode::Delete() {
    FOwner.FItems.Delete(this);
}

void TTreeNode::DeleteChildren() {
    // Goes through the collection, so that the events, the selection and the count are dealt with
    // for each subtree.
    while (!FChildren.Empty())
        FOwner.FItems.Delete(FChildren.Last());
}

// ---- TTreeNodes ----

TTreeSiblings& TTreeNodes::SiblingsOf(TTreeNode* Parent) {
    return Parent == nullptr ? FRoots : Parent->FChildren;
}

// Walks from the first node, so a loop over all indexes costs quadratic time; following GetNext
// does not. An index out of range, negative ones included, is found out only after the whole walk.
TTreeNode* TTreeNodes::Item(int32_t AbsoluteIndex) const {
    int32_t I = 0;
    for (TTreeNode* Node = GetFirstNode(); Node != nullptr; Node = Node->GetNext(), ++I)
        if (I == AbsoluteIndex) return Node;
    throw EListError(Format(SListIndexError, {AbsoluteIndex}));
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return FRoots.First();
}

TTreeNode* TTreeNodes::GetLastNode() const {
    TTreeNode* Node = FRoots.Last();
    while (Node != nullptr && !Node->FChildren.Empty())
        Node = Node->FChildren.Last();
    return Node;
}

TTreeNode* TTreeNodes::TopLevelItem(int32_t Index) const {
    return FRoots.At(Index);
}

// The one place where nodes are made: the Add and Insert methods only work out Parent and Before.
TTreeNode* TTreeNodes::AddAt(TTreeNode* Parent, TTreeNode* Before, const String& Text, void* Data) {
    if (Parent != nullptr && &Parent->FOwner != &FOwner) throw EInvalidOperation(STreeNodeOwner);
    auto Node = std::make_unique<TTreeNode>(FOwner, Parent);
    Node->FText = Text;
    Node->FData = Data;
    // Kept because Node gives up its pointer in the call to Attach.
    TTreeNode* Result = Node.get();
    Result->Attach(Parent, Before, std::move(Node));
    ++FCount;
    FOwner.Invalidate();
    // Runs last, so that the handler finds the node linked and counted, with its text and data
    // set.
    if (FOwner.OnAddition) FOwner.OnAddition(&FOwner, Result);
    return Result;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const String& Text) {
    return AddObject(Sibling, Text, nullptr);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const String& Text) {
    TTreeNode* Parent = Sibling == nullptr ? nullptr : Sibling->Parent();
    // The new node goes in front of the whole level, not just in front of Sibling.
    return AddAt(Parent, SiblingsOf(Parent).First(), Text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const String& Text, void* Data) {
    // Sibling only names the level: the new node goes to its end, wherever Sibling stands.
    return AddAt(Sibling == nullptr ? nullptr : Sibling->Parent(), nullptr, Text, Data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const String& Text) {
    return AddAt(Parent, nullptr, Text, nullptr);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const String& Text) {
    return AddAt(Parent, Parent != nullptr ? Parent->GetFirstChild() : FRoots.First(), Text,
                 nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const String& Text, void* Data) {
    return AddAt(Parent, nullptr, Text, Data);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const String& Text) {
    return InsertObject(Sibling, Text, nullptr);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const String& Text, void* Data) {
    if (Sibling == nullptr) return AddAt(nullptr, nullptr, Text, Data);
    return AddAt(Sibling->Parent(), Sibling, Text, Data);
}

// The order matters: the handlers run while the subtree is still linked, then it is detached, then
// counted while Gone still owns it. The nodes are freed on return, so pointers to them must not be
// kept.
void TTreeNodes::Delete(TTreeNode* Node) {
    if (Node == nullptr) return;
    if (&Node->FOwner != &FOwner) throw EInvalidOperation(STreeNodeOwner);
    FOwner.NodeDeleting(Node);
    std::unique_ptr<TTreeNode> Gone = Node->Detach();
    FCount -= SubtreeSize(*Gone);
    FOwner.Invalidate();
}

void TTreeNodes::Clear() {
    // An empty tree counts no repaint.
    if (FRoots.Empty()) return;
    BeginUpdate();
    // Closes the batch also when an OnDeletion handler throws.
    struct TEnd {
        TTreeNodes& N;
        ~TEnd() { N.EndUpdate(); }
    } End{*this};
    while (!FRoots.Empty())
        Delete(FRoots.Last());
}

void TTreeNodes::BeginUpdate() {
    ++FUpdateCount;
}

void TTreeNodes::EndUpdate() {
    if (FUpdateCount == 0) throw EInvalidOperation("EndUpdate without BeginUpdate");
    // Only the outermost call counts: after two BeginUpdate calls and three changes, the first
    // EndUpdate counts nothing and the second counts one repaint.
    if (--FUpdateCount == 0 && FOwner.FPendingRepaint) {
        FOwner.FPendingRepaint = false;
        ++FOwner.FRepaintCount;
    }
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* AOwner) : TSimControl(AOwner), FItems(*this) {
    SetBounds(0, 0, 121, 97);
}

TTreeView::~TTreeView() {
    FDestroying = true;
    // Frees nodes without events. After BeforeDestruction has run there are none left here.
    FItems.FRoots.Clear();
}

void TTreeView::BeforeDestruction() {
    // Set first, so that Invalidate and OnChange stay silent while the nodes go; OnDeletion still
    // runs.
    FDestroying = true;
    // The handlers still run, so that node data is freed.
    FItems.FUpdateCount = 0;
    FItems.Clear();
    TSimControl::BeforeDestruction();
}

void TTreeView::SetImages(TImageList* Value) {
    if (FImages != nullptr) RemoveFreeNotification(FImages);
    FImages = Value;
    if (FImages != nullptr) FreeNotification(FImages);
    Invalidate();
}

void TTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    // The image list is not owned: when it is freed elsewhere, the pointer must be dropped.
    if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
    TSimControl::Notification(AComponent, Operation);
}

void TTreeView::SetMultiSelect(bool Value) {
    if (Value == FMultiSelect) return;
    FMultiSelect = Value;
    // Only the primary node may stay selected once multi-selection is off.
    if (!Value) ClearSelection(true);
}

void TTreeView::Invalidate() {
    if (FDestroying) return;
    if (FItems.UpdateCount() > 0)
        FPendingRepaint = true;
    else
        ++FRepaintCount;
}

bool TTreeView::CanChange(TTreeNode* Node) {
    bool Allow = true;
    if (OnChanging) OnChanging(this, Node, Allow);
    return Allow;
}

// OnChange runs after the selection is fully updated, so the handler can read it.
void TTreeView::Changed(TTreeNode* Node) {
    Invalidate();
    if (OnChange && !FDestroying) OnChange(this, Node);
}

// A node already in the list keeps its place, so Selections() stays in the order of first
// selection.
void TTreeView::AddSelected(TTreeNode* Node) {
    if (std::find(FSelection.begin(), FSelection.end(), Node) == FSelection.end())
        FSelection.push_back(Node);
    Node->FSelected = true;
}

void TTreeView::RemoveSelected(TTreeNode* Node) {
    std::erase(FSelection, Node);
    Node->FSelected = false;
    Node->FFocused = false;
}

void TTreeView::SetSelected(TTreeNode* Node) {
    if (Node != nullptr && &Node->FOwner != this) throw EInvalidOperation(STreeNodeOwner);
    // Nothing to do only if Node is the sole selection already. When it is primary among several,
    // the call goes on and drops the others.
    if (Node == FSelected && FSelection.size() == (Node == nullptr ? 0u : 1u)) return;
    if (!CanChange(Node)) return;
    // Loops over a copy, because RemoveSelected erases from FSelection.
    for (TTreeNode* N : std::vector<TTreeNode*>(FSelection))
        RemoveSelected(N);
    if (FSelected != nullptr) FSelected->FFocused = false;
    FSelected = Node;
    if (Node != nullptr) {
        AddSelected(Node);
        Node->FFocused = true;
    }
    Changed(Node);
}

void TTreeView::Select(TTreeNode* Node, bool AddToSelection) {
    if (!FMultiSelect || !AddToSelection || Node == nullptr) {
        SetSelected(Node);
        return;
    }
    if (&Node->FOwner != this) throw EInvalidOperation(STreeNodeOwner);
    if (Node == FSelected) return;
    // Asked before any state changes, so a refusal leaves the selection as it was.
    if (!CanChange(Node)) return;
    if (FSelected != nullptr) FSelected->FFocused = false;
    AddSelected(Node);
    Node->FFocused = true;
    FSelected = Node;
    Changed(Node);
}

// OnChanging is not asked here. If the primary node goes, the latest entry left in the list takes
// over: with A, B, C selected and C primary, deselecting C makes B primary.
void TTreeView::Deselect(TTreeNode* Node) {
    if (Node == nullptr || !Node->FSelected) return;
    RemoveSelected(Node);
    if (Node == FSelected) {
        FSelected = FSelection.empty() ? nullptr : FSelection.back();
        if (FSelected != nullptr) FSelected->FFocused = true;
    }
    Changed(FSelected);
}

void TTreeView::ClearSelection(bool KeepPrimary) {
    bool Any = false;
    for (TTreeNode* N : std::vector<TTreeNode*>(FSelection)) {
        if (KeepPrimary && N == FSelected) continue;
        RemoveSelected(N);
        Any = true;
    }
    if (!KeepPrimary && FSelected != nullptr) {
        FSelected = nullptr;
        Any = true;
    }
    // One event for the whole call, and none if nothing was selected.
    if (Any) Changed(FSelected);
}

TTreeNode* TTreeView::Selections(int32_t Index) const {
    if (Index < 0 || Index >= SelectionCount()) throw EListError(Format(SListIndexError, {Index}));
    return FSelection[static_cast<size_t>(Index)];
}

std::vector<TTreeNode*> TTreeView::VisibleNodes() const {
    std::vector<TTreeNode*> Rows;
    for (TTreeNode* N = FItems.GetFirstNode(); N != nullptr; N = N->GetNextVisible())
        Rows.push_back(N);
    return Rows;
}

void TTreeView::SetTopRow(int32_t Value) {
    // Only the lower end is limited: a value past the last row is kept, and TopItem then gives
    // nullptr.
    Value = std::max(Value, 0);
    if (Value == FTopRow) return;
    FTopRow = Value;
    Invalidate();
}

// Walks to the top row only: the rows below it may be many.
TTreeNode* TTreeView::TopItem() const {
    TTreeNode* N = FItems.GetFirstNode();
    for (int32_t Row = 0; N != nullptr && Row < FTopRow; ++Row)
        N = N->GetNextVisible();
    return N;
}

TTreeNode* TTreeView::GetNodeAt(int32_t X, int32_t Y) const {
    // Needed because division rounds toward zero: a Y of -5 would otherwise count as the top row.
    if (Y < 0 || X < 0) return nullptr;
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    // With TopRow 3, a Y of 40 gives row 3 + 40 / 18 = 5.
    const int32_t Row = FTopRow + Y / TreeRowHeight;
    if (Row >= static_cast<int32_t>(Rows.size())) return nullptr;
    TTreeNode* Node = Rows[static_cast<size_t>(Row)];
    const int32_t Level = Node->Level();
    const int32_t TextRight =
        TreeIndent + TreeIndent * Level + TreeCharWidth * TreeTextChars(Node->Text());
    // For four characters at level 1 the hit area is X from 19 to 65; the right end is exclusive.
    return X >= TreeIndent * Level && X < TextRight ? Node : nullptr;
}

void TTreeView::FullExpand() {
    // The batch makes one repaint of all the nodes that open.
    BeginUpdate();
    for (TTreeNode* R = FItems.FRoots.First(); R != nullptr; R = R->FNext)
        R->Expand(true);
    EndUpdate();
}

void TTreeView::FullCollapse() {
    BeginUpdate();
    for (TTreeNode* R = FItems.FRoots.First(); R != nullptr; R = R->FNext)
        R->Collapse(true);
    EndUpdate();
}

void TTreeView::AlphaSort(bool Recurse) {
    SortNodes(nullptr, Recurse);
}

void TTreeView::SortNodes(TTreeNode* Parent, bool Recurse) {
    auto& Siblings = FItems.SiblingsOf(Parent);
    // Sorts a copy, so a comparison that throws leaves the level as it was.
    std::vector<TTreeNode*> Order = Siblings.Order();
    // OnCompare replaces the text comparison entirely when set. Stable, so equal nodes keep their
    // present order.
    std::stable_sort(Order.begin(), Order.end(), [&](TTreeNode* A, TTreeNode* B) {
        return OnCompare ? OnCompare(A, B) < 0 : CompareText(A->Text(), B->Text()) < 0;
    });
    Siblings.Reorder(Order);
    if (Recurse)
        for (TTreeNode* N : Order)
            SortNodes(N, true);
    Invalidate();
}

// Relies on the old nodes being in sorted order already: the binary searches give wrong places
// otherwise. Take old a, c, e and new d, b: Sorted is b, d, their Before entries are c and e, and
// the level becomes a, b, c, d, e.
void TTreeView::MergeNodes(TTreeNode* Parent, std::vector<TTreeNode*> New) {
    // Checked before anything moves: the level is rebuilt from its own nodes.
    for (const TTreeNode* N : New)
        if (N == nullptr || &N->FOwner != this || N->FParent != Parent)
            throw EInvalidOperation(STreeMergeNotChild);
    auto& Siblings = FItems.SiblingsOf(Parent);
    auto Less = [this](TTreeNode* A, TTreeNode* B) {
        return OnCompare ? OnCompare(A, B) < 0 : CompareText(A->Text(), B->Text()) < 0;
    };
    // The new ones in their order among the siblings, which the sort keeps among equals.
    std::sort(New.begin(), New.end(),
              [](const TTreeNode* A, const TTreeNode* B) { return A->Index() < B->Index(); });
    // The sort by position put duplicates side by side. They must go before the subtraction below,
    // which is unsigned, and before the single pass that separates old from new.
    New.erase(std::unique(New.begin(), New.end()), New.end());
    std::vector<TTreeNode*> Old;
    Old.reserve(static_cast<size_t>(Siblings.Count()) - New.size());
    // New and the level are in the same order, so one pass with one iterator tells them apart.
    auto Next = New.begin();
    for (TTreeNode* N : Siblings.Order())
        if (Next != New.end() && N == *Next)
            ++Next;
        else
            Old.push_back(N);
    std::vector<TTreeNode*> Sorted = New;
    std::stable_sort(Sorted.begin(), Sorted.end(), Less);
    // Each new node goes after the old ones not greater than it (as a stable sort of old
    // then new puts it): a binary search each, all before anything moves.
    std::vector<TTreeNode*> Before;
    auto From = Old.begin();
    for (TTreeNode* N : Sorted) {
        // Starts from the previous place, since Sorted ascends and a later node never belongs
        // earlier. The upper bound puts a new node behind old ones equal to it.
        From = std::upper_bound(From, Old.end(), N, Less);
        Before.push_back(From != Old.end() ? *From : nullptr);
    }
    // Few nodes are moved one by one. Before holds old nodes only, which stay put, and new nodes
    // sharing an entry line up in front of it in sorted order.
    if (Sorted.size() <= 8) {
        for (size_t I = 0; I < Sorted.size(); ++I)
            Siblings.Insert(Siblings.Remove(Sorted[I]), Before[I]);
    } else {
        // Many new ones: the level is relinked once in its merged order.
        std::vector<TTreeNode*> Merged;
        Merged.reserve(static_cast<size_t>(Siblings.Count()));
        auto Place = Old.begin();
        // Copies old nodes up to the one that must follow, then adds the new one. A nullptr entry
        // matches no old node, so all that remain are copied first.
        for (size_t I = 0; I < Sorted.size(); ++I) {
            for (; Place != Old.end() && *Place != Before[I]; ++Place)
                Merged.push_back(*Place);
            Merged.push_back(Sorted[I]);
        }
        Merged.insert(Merged.end(), Place, Old.end());
        Siblings.Reorder(Merged);
    }
    Invalidate();
}

// Only raises events and clears selection: no node is unlinked here, so the sibling links stay
// usable through the recursion.
void TTreeView::NodeDeleting(TTreeNode* Node) {
    // Children first, as the nodes go.
    for (TTreeNode* C = Node->FChildren.Last(); C != nullptr; C = C->FPrev)
        NodeDeleting(C);
    const bool WasPrimary = Node == FSelected;
    if (Node->FSelected) RemoveSelected(Node);
    // The fallback may itself lie in the subtree being deleted; it is then replaced in its own
    // turn, as parents come after their children.
    if (WasPrimary) FSelected = FSelection.empty() ? nullptr : FSelection.back();
    if (OnDeletion) OnDeletion(this, Node);
    if (WasPrimary && !FDestroying) Changed(FSelected);
}

} // namespace zemfa
