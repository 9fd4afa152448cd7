#include "vantor/VtrMenus.h"

#include "rtl/Assertions.h"

namespace zemfa {

void TMenuItemList::Clear() {
    FItems.clear();
}

void TMenuItemList::AddItem(const String& Name, const String& ClassName, int32_t Index) {
    FItems.push_back({Name, ClassName, Index, nullptr});
}

void TMenuItemList::AddSubItem(const String& Name, const String& ClassName, int32_t Index,
                               int32_t ParentIndex) {
    At(ParentIndex);
    auto& Sub = FItems[size_t(ParentIndex)].SubItems;
    if (!Sub) Sub = std::make_unique<TMenuItemList>();
    Sub->AddItem(Name, ClassName, Index);
}

void TMenuItemList::InsertItem(int32_t Index, const String& Name, const String& ClassName) {
    if (FItems.empty()) {
        AddItem(Name, ClassName, 0);
        return;
    }
    if (Index < 0 || Index > Count()) throw EListError(Format(SListIndexError, {Index}));
    FItems.insert(FItems.begin() + Index, TItem{Name, ClassName, Index, nullptr});
}

int32_t TMenuItemList::SubItemsCount(int32_t VerbId) const {
    const TItem& Item = At(VerbId);
    return Item.SubItems ? Item.SubItems->Count() : 0;
}

String TMenuItemList::GetSubItem(int32_t VerbId, int32_t Index) const {
    const TItem& Item = At(VerbId);
    if (!Item.SubItems) AssertErrorHandler("Menu item has no sub-items", "VtrToolWindow", __LINE__);
    return Item.SubItems->GetItem(Index);
}

String TMenuItemList::Entry(int32_t Index) const {
    const TItem& Item = At(Index);
    return Item.Caption + "=" + Item.ClassName;
}

const TMenuItemList::TItem& TMenuItemList::At(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FItems[size_t(Index)];
}

} // namespace zemfa
