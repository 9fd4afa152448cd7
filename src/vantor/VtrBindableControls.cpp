#include "vantor/VtrBindableControls.h"

namespace zemfa {

void TBindableControlInfo::Assign(const TBindableControlInfo& Source) {
    FCaption = Source.FCaption;
    FClassName = Source.FClassName;
}
TBindableControlInfoRef NewControlInfo(const String& ClassName, const String& Caption) {
    return MakeSharedObject<TBindableControlInfo>(ClassName, Caption);
}
TBindableControlInfoRef TBindableControlInfoList::GetItem(int32_t Index) const {
    return FItems.at(size_t(Index));
}
TBindableControlInfoRef TBindableControlInfoList::GetDefaultItem() {
    return FDefaultItem;
}
void TBindableControlInfoList::SetDefaultItem(TBindableControlInfoRef Item) {
    FDefaultItem = Item;
}
int32_t TBindableControlInfoList::IndexOf(const TBindableControlInfo& Item) const {
    (void)Item;
    return -1;
}
int32_t TBindableControlInfoList::IndexOf(const String& ClassName) const {
    (void)ClassName;
    return -1;
}
int32_t TBindableControlInfoList::Add(TBindableControlInfoRef Item) {
    FItems.push_back(Item);
    return GetCount() - 1;
}
void TBindableControlInfoList::Delete(const String& ClassName) {
    (void)ClassName;
}
void TBindableControlInfoList::Delete(int32_t Index) {
    (void)Index;
}
void TBindableControlInfoList::Clear() {
    FItems.clear();
    FDefaultItem = {};
}
TBindableControlInfoRef TBindableControlInfoList::ItemByClassName(const String& ClassName) const {
    (void)ClassName;
    return {};
}
void TBindableControlInfoList::Assign(const TBindableControlInfoList& Source) {
    FItems = Source.FItems;
    FDefaultItem = Source.FDefaultItem;
}
void TBindableControlInfoList::PutItems(int32_t Index, const TBindableControlInfo& Value) {
    FItems.at(size_t(Index))->Assign(Value);
}
void TBindableControlInfoList::CheckIndex(int32_t Index) const {
    (void)Index;
}
bool IsPseudoControl(const String& ClassName) {
    (void)ClassName;
    return false;
}

} // namespace zemfa
