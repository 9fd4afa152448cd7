// A headless list view: columns, items with sub-items, images, data, check marks and
// (multi-)selection; rows 18 pixels high in report style.
#pragma once

#include "widgets/Controls.h"
#include "widgets/ImgList.h"

#include <memory>

namespace zemfa {

class TListView;

struct TListColumn {
    String Caption;
    int32_t Width = 50;
};

// One row of a TListView. It lives in the view's FItems and keeps a reference back, so it must not
// outlive the view; callers get plain pointers that end with Delete or Clear.
class TListItem {
public:
    explicit TListItem(TListView& Owner) : FOwner(Owner) {}
    // Copying is barred, as Index finds an item by its address and a copy would be in no list.
    TListItem(const TListItem&) = delete;
    TListItem& operator=(const TListItem&) = delete;

    TListView& ListView() const { return FOwner; }
    int32_t Index() const;
    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value);
    // Edits through this reference request no repaint; call Invalidate on the view if one is
    // wanted.
    std::vector<String>& SubItems() { return FSubItems; }
    const std::vector<String>& SubItems() const { return FSubItems; }
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value);
    void* Data() const { return FData; }
    // The pointer is just stored: deleting the item leaves what it points to alone.
    void SetData(void* Value) { FData = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value);
    void Delete();

private:
    // Lets the view clear FSelected directly, without the repaint and event of the setter.
    friend class TListView;
    TListView& FOwner;
    String FCaption;
    std::vector<String> FSubItems;
    int32_t FImageIndex = -1;
    void* FData = nullptr;
    bool FChecked = false;
    bool FSelected = false;
};

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item)>;

class TListView : public TSimControl {
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;

    std::vector<TListColumn>& Columns() { return FColumns; }
    TListColumn& AddColumn(const String& Caption, int32_t Width);

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TListItem* Item(int32_t Index) const;
    TListItem* Add();
    TListItem* Insert(int32_t Index);
    void Delete(int32_t Index);
    void Clear();
    TListItem* FindCaption(const String& Caption) const;

    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value) { FMultiSelect = Value; }
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool Value) { FCheckboxes = Value; }
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value) { FViewStyle = Value; }
    TImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* Value);

    // The first selected item, or nullptr; setting selects only that item.
    TListItem* Selected() const;
    void SetSelected(TListItem* Item);
    int32_t SelCount() const;
    // Report style: the item whose row (18 pixels, below an 18-pixel header) holds Y.
    TListItem* GetItemAt(int32_t X, int32_t Y) const;

    // Calls nest; each needs its own EndUpdate, or repaints stay pending.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int32_t UpdateCount() const { return FUpdateCount; }
    int32_t RepaintCount() const { return FRepaintCount; }

    // Fired by SetChecked when the check mark really changes; setting a caption or image does not
    // raise it.
    TLVChangeEvent OnChange;
    // Fired before the item is erased, so the item is still valid in the handler.
    TLVChangeEvent OnDeletion;
    TLVChangeEvent OnSelectItem;

    void Invalidate();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TListItem;
    std::vector<TListColumn> FColumns;
    // Held by pointer so that item addresses survive insertions; a vector of plain items would
    // move them.
    std::vector<std::unique_ptr<TListItem>> FItems;
    TImageList* FSmallImages = nullptr;
    bool FMultiSelect = false;
    bool FCheckboxes = false;
    TViewStyle FViewStyle = TViewStyle::vsReport;
    // BeginUpdate depth; above 0, Invalidate sets FPendingRepaint rather than raising
    // FRepaintCount.
    int32_t FUpdateCount = 0;
    int32_t FRepaintCount = 0;
    bool FPendingRepaint = false;
};

} // namespace zemfa
