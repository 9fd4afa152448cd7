#include "vantor/VtrPersonality.h"

namespace zemfa {

std::vector<TFieldGroup> MakeFieldGroups() {
    return {};
}

TVtrPersonality::TVtrPersonality(TVtrConfigurationService& Service, TPersonality Personality)
    : FConfigurationService(Service), FPersonality(Personality),
      FDataSetBindControlList(MakeSharedObject<TBindableControlInfoList>()) {}
TBindableControlInfoRef
TVtrPersonality::GetDefaultDataSetBindClass(const String& ComponentClassName) {
    (void)ComponentClassName;
    return {};
}
TBindableControlInfoRef TVtrPersonality::GetDefaultFieldBindClass(int32_t FieldType) {
    (void)FieldType;
    return {};
}
TBindableControlInfoListRef TVtrPersonality::GetFieldBindControlInfoList(int32_t FieldType) const {
    (void)FieldType;
    return {};
}
int32_t TVtrPersonality::GetFieldCtrlCount(int32_t FieldType) const {
    (void)FieldType;
    return 0;
}
String TVtrPersonality::GetFieldGroup(int32_t Index) const {
    return FGroups.at(size_t(Index)).Name;
}
int32_t TVtrPersonality::GetFieldGroupNumber(int32_t Index) const {
    return FGroups.at(size_t(Index)).Number;
}
TBindableControlInfoListRef TVtrPersonality::GetFieldBindCtrlInfoList(int32_t Index) const {
    return FGroups.at(size_t(Index)).List;
}
void TVtrPersonality::DeleteDataSetInfo(const String& ClassName) {
    (void)ClassName;
}
void TVtrPersonality::DeleteFieldInfo(int32_t GroupIndex, const String& ClassName) {
    (void)GroupIndex;
    (void)ClassName;
}
void TVtrPersonality::AddDataSetInfo(const String& Caption, const String& ClassName) {
    (void)Caption;
    (void)ClassName;
}
void TVtrPersonality::AddFieldInfo(int32_t GroupIndex, const String& Caption,
                                   const String& ClassName) {
    (void)GroupIndex;
    (void)Caption;
    (void)ClassName;
}
void TVtrPersonality::SetDefaultDataSetInfo(const String& ClassName) {
    (void)ClassName;
}
void TVtrPersonality::SetDefaultFieldInfo(int32_t GroupIndex, const String& ClassName) {
    (void)GroupIndex;
    (void)ClassName;
}
void TVtrPersonality::Load() {}
void TVtrPersonality::LoadDefault() {}
void TVtrPersonality::InternalLoad(const String& XmlText) {
    (void)XmlText;
}
int32_t TVtrPersonality::GetFieldGroupIndex(const String& Name) const {
    (void)Name;
    return -1;
}
void TVtrPersonality::InternalSave(XmlTextWriter& Writer) {
    (void)Writer;
}
void TVtrPersonality::Clear() {}
void TVtrPersonality::LoadFieldGroup() {}
void TVtrPersonality::LoadFieldSection(XmlTextReader& Reader) {
    (void)Reader;
}

} // namespace zemfa
