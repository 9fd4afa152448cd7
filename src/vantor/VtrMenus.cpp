/*
 * Stores menu items in order and finds them in two ways: by position through At, which checks the
 * range, and by tag through IndexOfVerb, which scans for the first match. Both raise EListError on
 * a miss, so their callers use the result without a further check. Sub-items live in a nested list
 * of the same type, owned by the parent item. MenuLines works apart from these lists and turns a
 * widget menu into text.
 */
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
    // With only verbs 0 and 2 listed, ParentIndex 2 finds position 1; using 2 as a position would
    // run past the end.
    auto& Sub = FItems[size_t(IndexOfVerb(ParentIndex))].SubItems;
    if (!Sub) Sub = std::make_unique<TMenuItemList>();
    Sub->AddItem(Name, ClassName, Index);
}

void TMenuItemList::InsertItem(int32_t Index, const String& Name, const String& ClassName) {
    if (FItems.empty()) {
        AddItem(Name, ClassName, 0);
        return;
    }
    if (Index < 0 || Index > Count()) throw EListError(Format(SListIndexError, {Index}));
    // Index equal to Count() appends. Later items keep their tags: inserting at 1 into tags 0, 1
    // gives 0, 1, 1, and a search for verb 1 then finds the new item.
    FItems.insert(FItems.begin() + Index, TItem{Name, ClassName, Index, nullptr});
}

int32_t TMenuItemList::SubItemsCount(int32_t VerbId) const {
    const TItem& Item = FItems[size_t(IndexOfVerb(VerbId))];
    return Item.SubItems ? Item.SubItems->Count() : 0;
}

String TMenuItemList::GetSubItem(int32_t VerbId, int32_t Index) const {
    const TItem& Item = FItems[size_t(IndexOfVerb(VerbId))];
    if (!Item.SubItems) AssertErrorHandler("Menu item has no sub-items", "VtrToolWindow", __LINE__);
    return Item.SubItems->GetItem(Index);
}

String TMenuItemList::Entry(int32_t Index) const {
    const TItem& Item = At(Index);
    return Item.Caption + "=" + Item.ClassName;
}

int32_t TMenuItemList::IndexOfVerb(int32_t VerbId) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (FItems[size_t(I)].Tag == VerbId) return I;
    throw EListError(Format(SListIndexError, {VerbId}));
}

const TMenuItemList::TItem& TMenuItemList::At(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FItems[size_t(Index)];
}

namespace {

void AddMenuLines(const TMenuItem& Items, size_t Level, std::vector<String>& Lines) {
    for (int32_t I = 0; I < Items.Count(); ++I) {
        const TMenuItem& Item = *Items.Items(I);
        // Skipping before the recursion leaves out the whole subtree of an invisible item, even
        // its visible sub-items.
        if (!Item.Visible()) continue;
        Lines.push_back(String(Level * 2, ' ') + (Item.Checked() ? "[x] " : "") + Item.Caption());
        AddMenuLines(Item, Level + 1, Lines);
    }
}

} // namespace

std::vector<String> MenuLines(const TMenuItem& Items) {
    std::vector<String> Lines;
    AddMenuLines(Items, 0, Lines);
    return Lines;
}

} // namespace zemfa
