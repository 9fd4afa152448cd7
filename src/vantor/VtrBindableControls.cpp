/*
 * Keeps an ordered list of control descriptions with one default, holding items by counted
 * reference so that lists can share them. Class names are the key: adding, deleting and choosing a
 * default look items up through IndexOf, and the pseudo-controls get special places. FDefaultItem
 * may point to an item outside FItems, so the methods that remove items also look after the
 * default.
 */
#include "vantor/VtrBindableControls.h"

#include "rtl/SysUtils.h"

#include <algorithm>

namespace zemfa {

void TBindableControlInfo::Assign(const TBindableControlInfo& Source) {
    FCaption = Source.FCaption;
    FClassName = Source.FClassName;
}

TBindableControlInfoRef NewControlInfo(const String& ClassName, const String& Caption) {
    return MakeSharedObject<TBindableControlInfo>(ClassName, Caption);
}

bool IsPseudoControl(const String& ClassName) {
    return SameText(ClassName, SCtrlNone) || SameText(ClassName, SCtrlDetails);
}

void TBindableControlInfoList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= GetCount()) throw EListError(Format(SListIndexError, {Index}));
}

TBindableControlInfoRef TBindableControlInfoList::GetItem(int32_t Index) const {
    CheckIndex(Index);
    return FItems[size_t(Index)];
}

// Not const, because the adopted first item is stored; later insertions in front of it do not
// change the default.
TBindableControlInfoRef TBindableControlInfoList::GetDefaultItem() {
    if (!FDefaultItem && !FItems.empty()) FDefaultItem = FItems.front();
    return FDefaultItem;
}

void TBindableControlInfoList::SetDefaultItem(TBindableControlInfoRef Item) {
    FDefaultItem = std::move(Item);
    if (!FDefaultItem) return;
    const String& className = FDefaultItem->GetClassName();
    if (className.empty() || IsPseudoControl(className)) return;
    const int32_t at = IndexOf(className);
    if (at < 0) return;
    // The reference is held here while the item is out of the vector. With Edit, Memo, Grid and a
    // default of class "grid", the order becomes Grid, Edit, Memo, and the list's own Grid object
    // replaces the one passed in.
    TBindableControlInfoRef own = FItems[size_t(at)];
    FItems.erase(FItems.begin() + at);
    FItems.insert(FItems.begin(), own);
    FDefaultItem = std::move(own);
}

int32_t TBindableControlInfoList::IndexOf(const TBindableControlInfo& Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->GetClassName() == Item.GetClassName()) return int32_t(i);
    return -1;
}

int32_t TBindableControlInfoList::IndexOf(const String& ClassName) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i]->GetClassName(), ClassName)) return int32_t(i);
    return -1;
}

// With Edit, Details, None a new Memo lands at 1, giving Edit, Memo, Details, None.
int32_t TBindableControlInfoList::Add(TBindableControlInfoRef Item) {
    int32_t at = IndexOf(String(SCtrlDetails));
    if (at < 0) at = IndexOf(String(SCtrlNone));
    if (at < 0) at = GetCount();
    FItems.insert(FItems.begin() + at, std::move(Item));
    return at;
}

void TBindableControlInfoList::Delete(const String& ClassName) {
    if (FDefaultItem && SameText(FDefaultItem->GetClassName(), ClassName)) FDefaultItem = {};
    const int32_t at = IndexOf(ClassName);
    if (at >= 0) FItems.erase(FItems.begin() + at);
}

void TBindableControlInfoList::Delete(int32_t Index) {
    CheckIndex(Index);
    // Compares objects, not names, so a default of the same class name held as another object
    // stays.
    if (FDefaultItem.Get() == FItems[size_t(Index)].Get()) FDefaultItem = {};
    FItems.erase(FItems.begin() + Index);
}

void TBindableControlInfoList::Clear() {
    FDefaultItem = {};
    FItems.clear();
}

TBindableControlInfoRef TBindableControlInfoList::ItemByClassName(const String& ClassName) const {
    const int32_t at = IndexOf(ClassName);
    return at < 0 ? TBindableControlInfoRef() : FItems[size_t(at)];
}

void TBindableControlInfoList::Assign(const TBindableControlInfoList& Source) {
    // Without this test Clear would empty the source before it is copied.
    if (&Source == this) return;
    Clear();
    FItems = Source.FItems;
    FDefaultItem = Source.FDefaultItem;
}

void TBindableControlInfoList::PutItems(int32_t Index, const TBindableControlInfo& Value) {
    CheckIndex(Index);
    // Writes into the item object itself, so a list that shares it through Assign shows the change
    // too.
    FItems[size_t(Index)]->Assign(Value);
}

} // namespace zemfa
