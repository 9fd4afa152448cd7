// A headless tree view: nodes with text, images and data, expansion, multi-selection,
// batch updates and a fixed geometry (row height 18, text at 19 + 19 x level, 7 pixels
// per character) so that positions and hit tests are testable without a screen.
#pragma once

#include "widgets/Controls.h"
#include "widgets/ImgList.h"

#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

inline constexpr int32_t TreeRowHeight = 18;
inline constexpr int32_t TreeIndent = 19;
inline constexpr int32_t TreeCharWidth = 7;

inline constexpr const char* STreeNodeOwner = "Node does not belong to this tree";
inline constexpr const char* STreeMoveIntoItself = "A node cannot move below itself";
inline constexpr const char* STreeMergeNotChild = "A node to merge is not a child of the level";

class TTreeView;

enum class TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class TTreeNode;

// The children of a node or the top level, in order: linked for the walks, and listed for
// the positions. Each node keeps its position as a hint that a change before it shifts by
// one: a node is found near its hint, so that a change touches no other node; a hint
// that drifted far renumbers the level once.
class TTreeSiblings {
public:
    TTreeSiblings() = default;
    ~TTreeSiblings();
    TTreeSiblings(const TTreeSiblings&) = delete;
    TTreeSiblings& operator=(const TTreeSiblings&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FOrder.size()); }
    bool Empty() const { return FOrder.empty(); }
    TTreeNode* First() const { return FFirst; }
    TTreeNode* Last() const { return FLast; }
    TTreeNode* At(int32_t Index) const;
    int32_t IndexOf(const TTreeNode* Node) const;
    const std::vector<TTreeNode*>& Order() const;
    // Before nullptr: at the end.
    void Insert(std::unique_ptr<TTreeNode> Node, TTreeNode* Before);
    std::unique_ptr<TTreeNode> Remove(TTreeNode* Node);
    // Relinks the same nodes in the given order.
    void Reorder(const std::vector<TTreeNode*>& Nodes);
    void Clear();

private:
    void Renumber() const;

    TTreeNode* FFirst = nullptr;
    TTreeNode* FLast = nullptr;
    std::vector<TTreeNode*> FOrder;
};

class TTreeNode {
public:
    TTreeNode(TTreeView& Owner, TTreeNode* Parent);
    ~TTreeNode();
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    TTreeView& TreeView() const { return FOwner; }
    const String& Text() const { return FText; }
    void SetText(const String& Value);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value);
    int32_t SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int32_t Value);
    int32_t StateIndex() const { return FStateIndex; }
    void SetStateIndex(int32_t Value);
    // Not owned: whoever sets it frees it (the tree's OnDeletion is the place).
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    // A plain value beside Data.
    intptr_t DataValue() const { return FDataValue; }
    void SetDataValue(intptr_t Value) { FDataValue = Value; }

    TTreeNode* Parent() const { return FParent; }
    int32_t Level() const;
    // Position among its siblings.
    int32_t Index() const;
    // Position in tree order among all nodes.
    int32_t AbsoluteIndex() const;
    int32_t Count() const { return FChildren.Count(); }
    TTreeNode* Item(int32_t Index) const;
    bool HasChildren() const { return FHasChildren || !FChildren.Empty(); }
    // Shows the expand button even without children.
    void SetHasChildren(bool Value) { FHasChildren = Value; }
    TTreeNode* GetFirstChild() const { return FChildren.First(); }
    TTreeNode* GetLastChild() const { return FChildren.Last(); }
    TTreeNode* GetNextSibling() const { return FNext; }
    TTreeNode* GetPrevSibling() const { return FPrev; }
    // Tree order (depth-first, parents first).
    TTreeNode* GetNext() const;
    TTreeNode* GetPrev() const;
    // The next node whose ancestors are all expanded.
    TTreeNode* GetNextVisible() const;
    bool HasAsParent(const TTreeNode* Node) const;

    bool Expanded() const { return FExpanded; }
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    void SetExpanded(bool Value);
    // All ancestors expanded.
    bool IsVisible() const;

    // Selection: see TTreeView for the single and multiple forms.
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    bool Focused() const { return FFocused; }
    void SetFocused(bool Value);

    // The text rectangle (TextOnly) or the whole row, in tree coordinates; empty when the
    // node is not visible.
    TRect DisplayRect(bool TextOnly) const;

    // Moves the node (with its children) relative to Destination.
    void MoveTo(TTreeNode* Destination, TNodeAttachMode Mode);
    // Frees the node and its children (OnDeletion for each, children first).
    void Delete();
    void DeleteChildren();

private:
    friend class TTreeView;
    friend class TTreeNodes;
    friend class TTreeSiblings;
    std::unique_ptr<TTreeNode> Detach();
    void Attach(TTreeNode* NewParent, TTreeNode* Before, std::unique_ptr<TTreeNode> Self);

    TTreeView& FOwner;
    TTreeNode* FParent;
    TTreeNode* FPrev = nullptr;
    TTreeNode* FNext = nullptr;
    // Position among the siblings when last known (see TTreeSiblings).
    mutable int32_t FIndex = 0;
    TTreeSiblings FChildren;
    String FText;
    int32_t FImageIndex = -1;
    int32_t FSelectedIndex = -1;
    int32_t FStateIndex = -1;
    void* FData = nullptr;
    intptr_t FDataValue = 0;
    bool FHasChildren = false;
    bool FExpanded = false;
    bool FSelected = false;
    bool FFocused = false;
};

// The node collection of a tree view.
class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView& Owner) : FOwner(Owner) {}

    // Every node in tree order.
    int32_t Count() const { return FCount; }
    TTreeNode* Item(int32_t AbsoluteIndex) const;
    TTreeNode* operator[](int32_t AbsoluteIndex) const { return Item(AbsoluteIndex); }
    TTreeNode* GetFirstNode() const;
    // The last node in tree order, found down the last children, not by a walk.
    TTreeNode* GetLastNode() const;
    int32_t TopLevelCount() const { return FRoots.Count(); }
    TTreeNode* TopLevelItem(int32_t Index) const;

    // Sibling is any node of the level to add to (nullptr: the top level).
    TTreeNode* Add(TTreeNode* Sibling, const String& Text);
    TTreeNode* AddFirst(TTreeNode* Sibling, const String& Text);
    TTreeNode* AddObject(TTreeNode* Sibling, const String& Text, void* Data);
    TTreeNode* AddChild(TTreeNode* Parent, const String& Text);
    TTreeNode* AddChildFirst(TTreeNode* Parent, const String& Text);
    TTreeNode* AddChildObject(TTreeNode* Parent, const String& Text, void* Data);
    // Before Sibling (at the end of the top level when nullptr).
    TTreeNode* Insert(TTreeNode* Sibling, const String& Text);
    TTreeNode* InsertObject(TTreeNode* Sibling, const String& Text, void* Data);
    void Delete(TTreeNode* Node);
    void Clear();

    void BeginUpdate();
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }

private:
    friend class TTreeNode;
    friend class TTreeView;
    // Before nullptr: at the end of Parent's children.
    TTreeNode* AddAt(TTreeNode* Parent, TTreeNode* Before, const String& Text, void* Data);
    TTreeSiblings& SiblingsOf(TTreeNode* Parent);

    TTreeView& FOwner;
    int32_t FCount = 0;
    TTreeSiblings FRoots;
    int32_t FUpdateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent =
    std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCompareEvent = std::function<int32_t(TTreeNode* Node1, TTreeNode* Node2)>;

class TTreeView : public TSimControl {
public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;
    void BeforeDestruction() override;

    TTreeNodes& Items() { return FItems; }
    const TTreeNodes& Items() const { return FItems; }

    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);

    // Multi-selection: Select with bAdd keeps the others; without MultiSelect every
    // selection replaces the last one.
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    // The primary (focused) selection, or nullptr.
    TTreeNode* Selected() const { return FSelected; }
    // Selects only Node (nullptr clears the selection); OnChanging may refuse.
    void SetSelected(TTreeNode* Node);
    // Adds Node to the selection (MultiSelect) and makes it primary.
    void Select(TTreeNode* Node, bool AddToSelection);
    void Deselect(TTreeNode* Node);
    void ClearSelection(bool KeepPrimary = false);
    int32_t SelectionCount() const { return static_cast<int32_t>(FSelection.size()); }
    // In the order the nodes were selected.
    TTreeNode* Selections(int32_t Index) const;

    // Geometry: row r spans y = 18 r .. 18 r + 17 from the top item; a node's text
    // starts at 19 + 19 x level and is 7 pixels per character wide. The hit area of a
    // node runs from its indent (19 x level: state icon and icon) to the end of its text.
    TTreeNode* GetNodeAt(int32_t X, int32_t Y) const;
    // Visible nodes (ancestors expanded) in display order.
    std::vector<TTreeNode*> VisibleNodes() const;
    // Rows scrolled off the top.
    int32_t TopRow() const { return FTopRow; }
    void SetTopRow(int32_t Value);
    TTreeNode* TopItem() const;

    // Batch updates: between BeginUpdate and EndUpdate changes are collected; the last
    // EndUpdate counts one repaint when anything changed. RepaintCount() counts the
    // repaints (one per change outside a batch) so that tests can see batching.
    void BeginUpdate() { FItems.BeginUpdate(); }
    void EndUpdate() { FItems.EndUpdate(); }
    int32_t RepaintCount() const { return FRepaintCount; }

    void FullExpand();
    void FullCollapse();
    // Stable sort of the top level (Recurse: every level) by OnCompare, else by text
    // ignoring case.
    void AlphaSort(bool Recurse = true);
    void SortNodes(TTreeNode* Parent, bool Recurse);
    // The children of Parent (nullptr: the top level) sorted as SortNodes sorts them when
    // all but New (children of Parent) are in that order already: the new ones are sorted
    // and each finds its place by a binary search, so that the comparisons follow what
    // was added, and only the new ones move.
    void MergeNodes(TTreeNode* Parent, std::vector<TTreeNode*> New);

    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandingEvent OnCollapsing;
    TTVChangedEvent OnExpanded;
    TTVChangedEvent OnCollapsed;
    // Before a node goes (its data is still set).
    TTVChangedEvent OnDeletion;
    TTVChangedEvent OnAddition;
    TTVCompareEvent OnCompare;

    // Called by nodes and the collection when something shown changed.
    void Invalidate();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void NodeDeleting(TTreeNode* Node);
    bool CanChange(TTreeNode* Node);
    void Changed(TTreeNode* Node);
    void AddSelected(TTreeNode* Node);
    void RemoveSelected(TTreeNode* Node);

    TTreeNodes FItems;
    TImageList* FImages = nullptr;
    bool FMultiSelect = false;
    TTreeNode* FSelected = nullptr;
    std::vector<TTreeNode*> FSelection;
    int32_t FTopRow = 0;
    int32_t FRepaintCount = 0;
    bool FPendingRepaint = false;
    bool FDestroying = false;
};

} // namespace zemfa
