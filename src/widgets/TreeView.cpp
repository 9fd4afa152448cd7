#include "widgets/TreeView.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace zemfa {
namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
int32_t TreeTextChars(const String& S) {
    return static_cast<int32_t>(std::count_if(
        S.begin(), S.end(), [](char C) { return (static_cast<uint8_t>(C) & 0xC0) != 0x80; }));
}

int32_t SubtreeSize(const TTreeNode& Node) {
    int32_t Size = 1;
    for (int32_t I = 0; I < Node.Count(); ++I)
        Size += SubtreeSize(*Node.Item(I));
    return Size;
}

} // namespace

// ---- TTreeNode ----

TTreeNode::TTreeNode(TTreeView& Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}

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

// A node added or removed before it leaves its stored position stale; the position is
// checked against the level and the level renumbered only when it is wrong, so that a
// change of a wide level costs no pass over it.
int32_t TTreeNode::Index() const {
    auto& Siblings = FOwner.FItems.SiblingsOf(FParent);
    const auto At = static_cast<size_t>(FIndex);
    if (At >= Siblings.size() || Siblings[At].get() != this) TTreeNodes::Renumber(Siblings, 0);
    return FIndex;
}

int32_t TTreeNode::AbsoluteIndex() const {
    int32_t I = 0;
    for (const TTreeNode* N = FOwner.FItems.GetFirstNode(); N != nullptr; N = N->GetNext(), ++I)
        if (N == this) return I;
    return -1;
}

TTreeNode* TTreeNode::Item(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FChildren[static_cast<size_t>(Index)].get();
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& Siblings = FOwner.FItems.SiblingsOf(FParent);
    const int32_t I = Index();
    return I + 1 < static_cast<int32_t>(Siblings.size())
               ? Siblings[static_cast<size_t>(I + 1)].get()
               : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const int32_t I = Index();
    return I > 0 ? FOwner.FItems.SiblingsOf(FParent)[static_cast<size_t>(I - 1)].get() : nullptr;
}

TTreeNode* TTreeNode::GetNext() const {
    if (!FChildren.empty()) return FChildren.front().get();
    for (const TTreeNode* N = this; N != nullptr; N = N->FParent)
        if (TTreeNode* S = N->GetNextSibling()) return S;
    return nullptr;
}

TTreeNode* TTreeNode::GetPrev() const {
    TTreeNode* S = GetPrevSibling();
    if (S == nullptr) return FParent;
    while (!S->FChildren.empty())
        S = S->FChildren.back().get();
    return S;
}

TTreeNode* TTreeNode::GetNextVisible() const {
    if (FExpanded && !FChildren.empty()) return FChildren.front().get();
    for (const TTreeNode* N = this; N != nullptr; N = N->FParent)
        if (TTreeNode* S = N->GetNextSibling()) return S;
    return nullptr;
}

bool TTreeNode::HasAsParent(const TTreeNode* Node) const {
    for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent)
        if (P == Node) return true;
    return false;
}

void TTreeNode::Expand(bool Recurse) {
    if (!FExpanded && HasChildren()) {
        bool Allow = true;
        if (FOwner.OnExpanding) FOwner.OnExpanding(&FOwner, this, Allow);
        if (Allow) {
            FExpanded = true;
            FOwner.Invalidate();
            if (FOwner.OnExpanded) FOwner.OnExpanded(&FOwner, this);
        }
    }
    if (Recurse)
        for (auto& C : FChildren)
            C->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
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
        for (auto& C : FChildren)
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

void TTreeNode::SetSelected(bool Value) {
    if (Value)
        FOwner.Select(this, FOwner.MultiSelect());
    else
        FOwner.Deselect(this);
}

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
    const int32_t Top = (Row - FOwner.TopRow()) * TreeRowHeight;
    if (!TextOnly) return {0, Top, FOwner.Width(), Top + TreeRowHeight};
    const int32_t Left = TreeIndent + TreeIndent * Level();
    return {Left, Top, Left + TreeCharWidth * TreeTextChars(FText), Top + TreeRowHeight};
}

std::unique_ptr<TTreeNode> TTreeNode::Detach() {
    auto& Siblings = FOwner.FItems.SiblingsOf(FParent);
    auto It = Siblings.begin() + Index();
    std::unique_ptr<TTreeNode> Self = std::move(*It);
    Siblings.erase(It);
    return Self;
}

void TTreeNode::Attach(TTreeNode* NewParent, int32_t Index, std::unique_ptr<TTreeNode> Self) {
    FParent = NewParent;
    auto& Siblings = FOwner.FItems.SiblingsOf(NewParent);
    Index = std::clamp(Index, 0, static_cast<int32_t>(Siblings.size()));
    Siblings.insert(Siblings.begin() + Index, std::move(Self));
    FIndex = Index;
}

void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
    if (Destination != nullptr && &Destination->FOwner != &FOwner)
        throw EInvalidOperation(STreeNodeOwner);
    if (Destination == this || (Destination != nullptr && Destination->HasAsParent(this)))
        throw EInvalidOperation(STreeMoveIntoItself);
    std::unique_ptr<TTreeNode> Self = Detach();
    TTreeNode* NewParent = nullptr;
    int32_t At = 0;
    const bool Child =
        Mode == TNodeAttachMode::naAddChild || Mode == TNodeAttachMode::naAddChildFirst;
    if (Child)
        NewParent = Destination;
    else if (Destination != nullptr)
        NewParent = Destination->FParent;
    const auto Size = static_cast<int32_t>(FOwner.FItems.SiblingsOf(NewParent).size());
    switch (Mode) {
    case TNodeAttachMode::naAdd:
    case TNodeAttachMode::naAddChild:
        At = Size;
        break;
    case TNodeAttachMode::naAddFirst:
    case TNodeAttachMode::naAddChildFirst:
        At = 0;
        break;
    case TNodeAttachMode::naInsert:
        At = Destination != nullptr ? Destination->Index() : Size;
        break;
    }
    Attach(NewParent, At, std::move(Self));
    FOwner.Invalidate();
}

void TTreeNode::Delete() {
    FOwner.FItems.Delete(this);
}

void TTreeNode::DeleteChildren() {
    while (!FChildren.empty())
        FOwner.FItems.Delete(FChildren.back().get());
}

// ---- TTreeNodes ----

std::vector<std::unique_ptr<TTreeNode>>& TTreeNodes::SiblingsOf(TTreeNode* Parent) {
    return Parent == nullptr ? FRoots : Parent->FChildren;
}

void TTreeNodes::Renumber(std::vector<std::unique_ptr<TTreeNode>>& Siblings, size_t From) {
    for (size_t I = From; I < Siblings.size(); ++I)
        Siblings[I]->FIndex = static_cast<int32_t>(I);
}

TTreeNode* TTreeNodes::Item(int32_t AbsoluteIndex) const {
    int32_t I = 0;
    for (TTreeNode* Node = GetFirstNode(); Node != nullptr; Node = Node->GetNext(), ++I)
        if (I == AbsoluteIndex) return Node;
    throw EListError(Format(SListIndexError, {AbsoluteIndex}));
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return FRoots.empty() ? nullptr : FRoots.front().get();
}

TTreeNode* TTreeNodes::GetLastNode() const {
    TTreeNode* Node = FRoots.empty() ? nullptr : FRoots.back().get();
    while (Node != nullptr && !Node->FChildren.empty())
        Node = Node->FChildren.back().get();
    return Node;
}

TTreeNode* TTreeNodes::TopLevelItem(int32_t Index) const {
    if (Index < 0 || Index >= TopLevelCount()) throw EListError(Format(SListIndexError, {Index}));
    return FRoots[static_cast<size_t>(Index)].get();
}

TTreeNode* TTreeNodes::AddAt(TTreeNode* Parent, int32_t Index, const String& Text, void* Data) {
    if (Parent != nullptr && &Parent->FOwner != &FOwner) throw EInvalidOperation(STreeNodeOwner);
    auto Node = std::make_unique<TTreeNode>(FOwner, Parent);
    Node->FText = Text;
    Node->FData = Data;
    TTreeNode* Result = Node.get();
    Result->Attach(Parent, Index, std::move(Node));
    ++FCount;
    FOwner.Invalidate();
    if (FOwner.OnAddition) FOwner.OnAddition(&FOwner, Result);
    return Result;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const String& Text) {
    return AddObject(Sibling, Text, nullptr);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* Sibling, const String& Text) {
    return AddAt(Sibling == nullptr ? nullptr : Sibling->Parent(), 0, Text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const String& Text, void* Data) {
    return AddAt(Sibling == nullptr ? nullptr : Sibling->Parent(), INT32_MAX, Text, Data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const String& Text) {
    return AddAt(Parent, INT32_MAX, Text, nullptr);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* Parent, const String& Text) {
    return AddAt(Parent, 0, Text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const String& Text, void* Data) {
    return AddAt(Parent, INT32_MAX, Text, Data);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const String& Text) {
    return InsertObject(Sibling, Text, nullptr);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const String& Text, void* Data) {
    if (Sibling == nullptr) return AddAt(nullptr, INT32_MAX, Text, Data);
    return AddAt(Sibling->Parent(), Sibling->Index(), Text, Data);
}

void TTreeNodes::Delete(TTreeNode* Node) {
    if (Node == nullptr) return;
    if (&Node->FOwner != &FOwner) throw EInvalidOperation(STreeNodeOwner);
    FOwner.NodeDeleting(Node);
    std::unique_ptr<TTreeNode> Gone = Node->Detach();
    FCount -= SubtreeSize(*Gone);
    FOwner.Invalidate();
}

void TTreeNodes::Clear() {
    if (FRoots.empty()) return;
    BeginUpdate();
    struct TEnd {
        TTreeNodes& N;
        ~TEnd() { N.EndUpdate(); }
    } End{*this};
    while (!FRoots.empty())
        Delete(FRoots.back().get());
}

void TTreeNodes::BeginUpdate() {
    ++FUpdateCount;
}

void TTreeNodes::EndUpdate() {
    if (FUpdateCount == 0) throw EInvalidOperation("EndUpdate without BeginUpdate");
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
    FItems.FRoots.clear();
}

void TTreeView::BeforeDestruction() {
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
    if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
    TSimControl::Notification(AComponent, Operation);
}

void TTreeView::SetMultiSelect(bool Value) {
    if (Value == FMultiSelect) return;
    FMultiSelect = Value;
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

void TTreeView::Changed(TTreeNode* Node) {
    Invalidate();
    if (OnChange && !FDestroying) OnChange(this, Node);
}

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
    if (Node == FSelected && FSelection.size() == (Node == nullptr ? 0u : 1u)) return;
    if (!CanChange(Node)) return;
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
    if (!CanChange(Node)) return;
    if (FSelected != nullptr) FSelected->FFocused = false;
    AddSelected(Node);
    Node->FFocused = true;
    FSelected = Node;
    Changed(Node);
}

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
    if (Y < 0 || X < 0) return nullptr;
    const std::vector<TTreeNode*> Rows = VisibleNodes();
    const int32_t Row = FTopRow + Y / TreeRowHeight;
    if (Row >= static_cast<int32_t>(Rows.size())) return nullptr;
    TTreeNode* Node = Rows[static_cast<size_t>(Row)];
    const int32_t Level = Node->Level();
    const int32_t TextRight =
        TreeIndent + TreeIndent * Level + TreeCharWidth * TreeTextChars(Node->Text());
    return X >= TreeIndent * Level && X < TextRight ? Node : nullptr;
}

void TTreeView::FullExpand() {
    BeginUpdate();
    for (auto& R : FItems.FRoots)
        R->Expand(true);
    EndUpdate();
}

void TTreeView::FullCollapse() {
    BeginUpdate();
    for (auto& R : FItems.FRoots)
        R->Collapse(true);
    EndUpdate();
}

void TTreeView::AlphaSort(bool Recurse) {
    SortNodes(nullptr, Recurse);
}

void TTreeView::SortNodes(TTreeNode* Parent, bool Recurse) {
    auto& Siblings = FItems.SiblingsOf(Parent);
    std::stable_sort(Siblings.begin(), Siblings.end(), [&](const auto& A, const auto& B) {
        return OnCompare ? OnCompare(A.get(), B.get()) < 0 : CompareText(A->Text(), B->Text()) < 0;
    });
    TTreeNodes::Renumber(Siblings, 0);
    if (Recurse)
        for (auto& N : Siblings)
            SortNodes(N.get(), true);
    Invalidate();
}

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
    New.erase(std::unique(New.begin(), New.end()), New.end());
    std::vector<TTreeNode*> Old;
    Old.reserve(Siblings.size() - New.size());
    auto Next = New.begin();
    for (auto& N : Siblings)
        if (Next != New.end() && N.get() == *Next)
            ++Next;
        else
            Old.push_back(N.get());
    std::vector<TTreeNode*> Sorted = New;
    std::stable_sort(Sorted.begin(), Sorted.end(), Less);
    // Each new node goes after the old ones not greater than it (as a stable sort of old
    // then new puts it): a binary search each, all before anything moves.
    std::vector<size_t> Places;
    auto From = Old.begin();
    for (TTreeNode* N : Sorted) {
        From = std::upper_bound(From, Old.end(), N, Less);
        Places.push_back(static_cast<size_t>(From - Old.begin()));
    }
    MoveMerged(Siblings, New, Sorted, Places);
    Invalidate();
}

// Puts the siblings in their merged order in one pass. Only the new ones get their
// positions: the old ones behind them are renumbered when asked (Index()).
void TTreeView::MoveMerged(std::vector<std::unique_ptr<TTreeNode>>& Siblings,
                           const std::vector<TTreeNode*>& New,
                           const std::vector<TTreeNode*>& Sorted,
                           const std::vector<size_t>& Places) {
    std::vector<std::unique_ptr<TTreeNode>> Old;
    std::unordered_map<const TTreeNode*, std::unique_ptr<TTreeNode>> Taken;
    Old.reserve(Siblings.size() - New.size());
    auto Next = New.begin();
    for (auto& N : Siblings)
        if (Next != New.end() && N.get() == *Next) {
            ++Next;
            Taken.emplace(N.get(), std::move(N));
        } else {
            Old.push_back(std::move(N));
        }
    Siblings.clear();
    auto From = Old.begin();
    for (size_t I = 0; I < Sorted.size(); ++I) {
        const auto To = Old.begin() + static_cast<std::ptrdiff_t>(Places[I]);
        std::move(From, To, std::back_inserter(Siblings));
        From = To;
        Sorted[I]->FIndex = static_cast<int32_t>(Siblings.size());
        Siblings.push_back(std::move(Taken.at(Sorted[I])));
    }
    std::move(From, Old.end(), std::back_inserter(Siblings));
}

void TTreeView::NodeDeleting(TTreeNode* Node) {
    // Children first, as the nodes go.
    for (auto It = Node->FChildren.rbegin(); It != Node->FChildren.rend(); ++It)
        NodeDeleting(It->get());
    const bool WasPrimary = Node == FSelected;
    if (Node->FSelected) RemoveSelected(Node);
    if (WasPrimary) FSelected = FSelection.empty() ? nullptr : FSelection.back();
    if (OnDeletion) OnDeletion(this, Node);
    if (WasPrimary && !FDestroying) Changed(FSelected);
}

} // namespace zemfa
