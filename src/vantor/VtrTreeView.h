// The tool window's tree: searches by name, kind and wrapper, a designer-like
// multi-selection, the item button that opens the control menu, drag rules, field-order
// sorting and selection save/restore. Every node's Data is a TNodeData the tree frees;
// its DataValue is the tree's own.
#pragma once

#include "framework/SharedRef.h"
#include "vantor/VtrUtils.h"
#include "widgets/TreeView.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace zemfa {

class TCustomComponentAttr;

// Keys held during a click or key press.
using TVtrShiftState = uint8_t;
inline constexpr TVtrShiftState vssShift = 1;
inline constexpr TVtrShiftState vssCtrl = 2;

enum class TVtrMouseButton : uint8_t { mbLeft, mbRight };

inline constexpr int32_t VtrItemButtonWidth = 16;
inline constexpr int32_t VtrItemButtonHeight = 17;
// Drawing attributes of the items.
inline constexpr TColor VtrFieldDefColor = 8421504;
inline constexpr int32_t VtrHelpContextToolWindow = 10001;
inline constexpr uint16_t VK_VTR_F1 = 112;
inline constexpr uint16_t VK_VTR_UP = 38;
inline constexpr uint16_t VK_VTR_DOWN = 40;

inline constexpr const char* SRenameSameName = "Rename of %s to a name equal ignoring case";
inline constexpr const char* SFastFindCompare = "Node names cannot be compared";

using TNotifyItemButtonClick = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TNotifyOnChanged =
    std::function<void(TObject* Sender, TTreeNode* OldNode, TTreeNode* NewNode)>;
using TNotifyActions =
    std::function<void(TObject* Sender, uint16_t CharCode, TVtrShiftState ShiftState)>;
using TAcceptDraggingEvent =
    std::function<bool(TObject* Sender, TTreeNode* Node, TTreeNode* Target)>;

// How one item is drawn.
struct TVtrItemDrawing {
    TColor FontColor = clBlack;
    bool Bold = false;
};

// The small button at the end of the selected node's text.
class TVtrItemButton : public TSimControl {
public:
    explicit TVtrItemButton(TComponent* AOwner);
    bool Click();
    TNotifyEvent OnClick;
};

// Tree nodes' field indexes, read once before a sort. One array with
// open addressing, not a heap block per node: a build keys every field node of the
// project, and that many small blocks freed at once leave the heap a long tidy-up
// that the next reaction would pay for.
class TVtrFieldKeys {
public:
    const int32_t* Find(const TTreeNode* Node) const;
    bool Contains(const TTreeNode* Node) const { return Find(Node) != nullptr; }
    void Set(const TTreeNode* Node, int32_t Key);
    void Erase(const TTreeNode* Node);
    void Clear() { *this = TVtrFieldKeys(); }
    size_t Size() const { return FLive; }

private:
    struct TSlot {
        const TTreeNode* Node = nullptr; // null: never taken
        int32_t Key = 0;
        bool Gone = false;
    };
    // Node's slot, or the free slot where its probe ends.
    size_t SlotOf(const TTreeNode* Node) const;
    void Grow();
    std::vector<TSlot> FSlots;
    size_t FTaken = 0; // slots that hold a node, erased or not
    size_t FLive = 0;
    int FShift = 64;
};

class TVtrTreeView : public TTreeView {
public:
    TVtrTreeView(TComponent* AOwner, TSimControl* AParent);
    ~TVtrTreeView() override;
    void BeforeDestruction() override;

    // ---- Searches (nullptr when nothing matches) ----
    TTreeNode* FindNodeByName(const String& Name, TTreeNode* StartAt = nullptr) const;
    TTreeNode* FindChildNodeByName(TTreeNode* RootNode, const String& ChildName) const;
    TTreeNode* FindNodeByType(TNodeDataType NodeType, TTreeNode* StartAt = nullptr) const;
    TTreeNode* FindChildNodeByType(TTreeNode* RootNode, TNodeDataType NodeType) const;
    // By the wrapper's unique number, from the node after StartAt.
    TTreeNode* FindNodeByDataRef(TSharedObject* DataRef, TTreeNode* StartAt = nullptr) const;
    TTreeNode* FindChildNodeByDataRef(TTreeNode* RootNode, TSharedObject* DataRef) const;
    // Every node of the wrapper with that unique number, in tree order (an index kept
    // as nodes come and go: no walk over the tree).
    std::vector<TTreeNode*> NodesOfGuid(int32_t Guid) const;
    // The nodes sorted in tree order.
    static void SortInTreeOrder(std::vector<TTreeNode*>& Nodes);
    // By the node's data object, from the node after StartAt.
    TTreeNode* FindNodeByData(const TNodeData* Data, TTreeNode* StartAt = nullptr) const;
    // Binary search among the children of the first node, which must be sorted.
    TTreeNode* FastFindNodeByName(const String& Name) const;

    // ---- Node data ----
    static TNodeData* NodeData(const TTreeNode* Node);
    static TNodeDataType NodeType(const TTreeNode* Node);
    // The wrapper's unique number; 0 for nodes without one.
    static int32_t NodeGuid(const TTreeNode* Node);
    // Gives the node its data (owned by the tree from now on).
    static void SetNodeData(TTreeNode* Node, std::unique_ptr<TNodeData> Data);
    TTreeNode* AddChildNode(TTreeNode* Parent, const String& Text, TNodeDataType NodeType,
                            TSharedRef<TSharedObject> DataRef);
    // The same for a wrapper the caller has as one.
    TTreeNode* AddWrapperNode(TTreeNode* Parent, const String& Text, TNodeDataType NodeType,
                              TCustomComponentAttr* Wrapper);

    TTreeNode* GetSelectedNode() const;
    int32_t GetSelectionCount() const { return SelectionCount(); }

    // Field nodes' indexes, the sort keys of fields among their siblings.
    using TFieldKeys = TVtrFieldKeys;

    // ---- Operations ----
    void MoveItem(TTreeNode* SourceItem, TTreeNode* DestItem);
    void RenameNodes(const String& Name, const String& NewName);
    void RefreshChildNodes(TTreeNode* Node);
    // Keys: the field indexes the caller read as it made the nodes, as for SortAdded.
    void Sort(TFieldKeys Keys = {});
    // Moves Node among its siblings to where Sort would put it, the other siblings being
    // in Sort's order already: a changed node costs a binary search, not a sort.
    void PlaceNode(TTreeNode* Node);
    // Sorts the nodes added to a sorted tree (with everything below them) and merges each
    // into its siblings: the cost follows what was added, not the tree's size. Keys holds
    // the field indexes the caller read as it made the nodes; the others are read here.
    void SortAdded(const std::vector<TTreeNode*>& Added, TFieldKeys Keys = {});
    // Between the two, NoteFieldKey keeps the field indexes of the nodes being made (a node
    // deleted meanwhile is forgotten); EndFieldKeys hands them over for SortAdded.
    void BeginFieldKeys();
    void NoteFieldKey(const TTreeNode* Node, int32_t FieldIndex);
    TFieldKeys EndFieldKeys();
    void SaveSelections();
    void RestoreSelections();
    void ButtonMoveTo(TTreeNode* Node);
    TTreeNode* InternalGetNodeAt(int32_t X, int32_t Y) const;

    // ---- Input (what the platform would deliver) ----
    void MouseDown(TVtrMouseButton Button, TVtrShiftState Shift, int32_t X, int32_t Y);
    void DblClick(int32_t X, int32_t Y);
    void KeyDown(uint16_t Key, TVtrShiftState Shift);
    void KeyUp(uint16_t Key, TVtrShiftState Shift);
    void Resize(int32_t AWidth, int32_t AHeight);
    // A click in the middle of the node's text.
    void ClickNode(TTreeNode* Node, TVtrMouseButton Button, TVtrShiftState Shift);
    // The context menu request; Handled as the handlers leave it.
    bool DoContextPopup(TPoint MousePos);
    void Change(TTreeNode* Node);
    void DoItemButtonClick(TObject* Sender);

    // ---- Drawing ----
    TVtrItemDrawing ItemDrawing(const TTreeNode* Node) const;
    // What custom drawing does to the item button after each item.
    void AfterItemDraw();

    // ---- Dragging ----
    // Starts a drag of the selection; False (silent abort) when it may not start.
    bool StartDrag();
    void EndDrag();
    bool DragOver(int32_t X, int32_t Y) const;
    void DragDrop(int32_t X, int32_t Y);
    bool BeginDragState() const { return FBeginDrag; }
    TTreeNode* DragedItem() const { return FDragedItem; }
    // The wrappers the running drag carries.
    const std::vector<TSharedRef<TCustomComponentAttr>>& DragItems() const { return FDragItems; }

    TVtrItemButton& ItemButton() const { return *FSpeedButton; }
    bool EnabledMoveButton() const { return FEnabledMoveButton; }
    void SetEnabledMoveButton(bool Value) { FEnabledMoveButton = Value; }
    bool IsDocking() const { return FIsDocking; }
    void SetIsDocking(bool Value) { FIsDocking = Value; }
    TTreeNode* TopItemCached() const { return FTopItem; }
    bool Focused() const { return FFocused; }
    int32_t HelpRequests() const { return FHelpRequests; }

    TNotifyOnChanged OnItemMoved;
    TAcceptDraggingEvent OnAcceptDragging;
    TNotifyItemButtonClick OnItemButtonClick;
    TNotifyOnChanged OnBeforeChange;
    TNotifyOnChanged OnAfterChange;
    TNotifyEvent OnDblClickEvent;
    TNotifyEvent OnSelectComponent;
    TNotifyActions OnActions;
    // The context menu request: Handled False lets the form's own popup menu open.
    std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)> OnContextPopup;

private:
    static void ReadFieldKey(TTreeNode* Node, TFieldKeys& Keys);
    void SortWithKeys(const TFieldKeys& Keys, const std::function<void()>& Run);
    TTreeNode* AddDataNode(TTreeNode* Parent, const String& Text, std::unique_ptr<TNodeData> Data);
    void NodeDeleted(TTreeNode* Node);
    void IndexNode(TTreeNode* Node);
    void UnindexNode(TTreeNode* Node);
    // The nodes of each wrapper unique number. An indexed node's DataValue is the number
    // it is indexed under (the node's data may go before the node does); 0 for none.
    std::unordered_multimap<int32_t, TTreeNode*> FNodesByGuid;
    TFieldKeys FNotedKeys;
    bool FNotingKeys = false;
    void FollowSelected();
    void Focus();
    bool CollectDragItem(TTreeNode* Node, bool Single, bool& Abort);

    bool FBeginDrag = false;
    TTreeNode* FDragedItem = nullptr;
    std::vector<TSharedRef<TCustomComponentAttr>> FDragItems;
    // Owned by the tree.
    TVtrItemButton* FSpeedButton = nullptr;
    bool FIsDocking = false;
    TTreeNode* FTopItem = nullptr;
    bool FEnabledMoveButton = true;
    std::vector<int32_t> FSelections;
    bool FFocused = false;
    int32_t FHelpRequests = 0;
};

} // namespace zemfa
