/*
 * Keeps items in order, tracks which are checked or selected, and counts repaints instead of
 * drawing. Items hold no position and call back into their view: a setter stores the value, then
 * calls Invalidate and, for check and selection changes, the matching event. Between BeginUpdate
 * and the last EndUpdate, repaint requests merge into one.
 */
#include "widgets/ListView.h"

#include <algorithm>

namespace zemfa {

int32_t TListItem::Index() const {
    for (int32_t I = 0; I < FOwner.Count(); ++I)
        if (FOwner.Item(I) == this) return I;
    return -1;
}

void TListItem::SetCaption(const String& Value) {
    FCaption = Value;
    FOwner.Invalidate();
}

void TListItem::SetImageIndex(int32_t Value) {
    FImageIndex = Value;
    FOwner.Invalidate();
}

void TListItem::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    FOwner.Invalidate();
    if (FOwner.OnChange) FOwner.OnChange(&FOwner, this);
}

void TListItem::SetSelected(bool Value) {
    if (Value == FSelected) return;
    // Single selection: the flags of the others are cleared directly, so OnSelectItem fires for
    // this item alone.
    if (Value && !FOwner.MultiSelect())
        for (auto& Other : FOwner.FItems)
            Other->FSelected = false;
    FSelected = Value;
    FOwner.Invalidate();
    if (FOwner.OnSelectItem) FOwner.OnSelectItem(&FOwner, this);
}

// This object is destroyed by the call, so nothing may use it afterwards.
void TListItem::Delete() {
    FOwner.Delete(Index());
}

TListView::TListView(TComponent* AOwner) : TSimControl(AOwner) {
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView() = default;

TListColumn& TListView::AddColumn(const String& Caption, int32_t Width) {
    FColumns.push_back(TListColumn{Caption, Width});
    Invalidate();
    return FColumns.back();
}

TListItem* TListView::Item(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FItems[static_cast<size_t>(Index)].get();
}

TListItem* TListView::Add() {
    return Insert(Count());
}

TListItem* TListView::Insert(int32_t Index) {
    if (Index < 0 || Index > Count()) throw EListError(Format(SListIndexError, {Index}));
    auto It = FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(*this));
    Invalidate();
    return It->get();
}

void TListView::Delete(int32_t Index) {
    TListItem* Gone = Item(Index);
    // The handler still finds the item in the list; it must not shift positions, because the erase
    // below goes by Index.
    if (OnDeletion) OnDeletion(this, Gone);
    FItems.erase(FItems.begin() + Index);
    Invalidate();
}

void TListView::Clear() {
    BeginUpdate();
    // Deleting from the back moves no other item, and OnDeletion runs for the last item first.
    while (!FItems.empty())
        Delete(Count() - 1);
    EndUpdate();
}

TListItem* TListView::FindCaption(const String& Caption) const {
    for (const auto& I : FItems)
        if (SameText(I->Caption(), Caption)) return I.get();
    return nullptr;
}

void TListView::SetSmallImages(TImageList* Value) {
    if (FSmallImages != nullptr) RemoveFreeNotification(FSmallImages);
    FSmallImages = Value;
    if (FSmallImages != nullptr) FreeNotification(FSmallImages);
}

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
    // The image list is not owned, so the pointer must go when that component does.
    if (Operation == opRemove && AComponent == FSmallImages) FSmallImages = nullptr;
    TSimControl::Notification(AComponent, Operation);
}

TListItem* TListView::Selected() const {
    for (const auto& I : FItems)
        if (I->FSelected) return I.get();
    return nullptr;
}

void TListView::SetSelected(TListItem* Item) {
    // Clearing first also resets Item's own flag; otherwise SetSelected(true) would return early
    // for an item already selected and skip OnSelectItem.
    for (auto& I : FItems)
        I->FSelected = false;
    if (Item != nullptr) Item->SetSelected(true);
    Invalidate();
}

int32_t TListView::SelCount() const {
    return static_cast<int32_t>(
        std::count_if(FItems.begin(), FItems.end(), [](const auto& I) { return I->FSelected; }));
}

TListItem* TListView::GetItemAt(int32_t X, int32_t Y) const {
    constexpr int32_t RowHeight = 18;
    if (X < 0 || X >= Width() || Y < RowHeight) return nullptr;
    // Y from 18 to 35 gives row 0; Y = 40 gives (40 - 18) / 18 = 1.
    const int32_t Row = (Y - RowHeight) / RowHeight;
    return Row < Count() ? FItems[static_cast<size_t>(Row)].get() : nullptr;
}

void TListView::EndUpdate() {
    if (FUpdateCount == 0) throw EInvalidOperation("EndUpdate without BeginUpdate");
    // Just the outermost EndUpdate repaints, once for however many requests came in; with none
    // pending the count stays.
    if (--FUpdateCount == 0 && FPendingRepaint) {
        FPendingRepaint = false;
        ++FRepaintCount;
    }
}

void TListView::Invalidate() {
    if (FUpdateCount > 0)
        FPendingRepaint = true;
    else
        ++FRepaintCount;
}

} // namespace zemfa
