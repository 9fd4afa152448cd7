#include "vantor/VtrCfgIntf.h"

namespace zemfa {

String TVtrPreferences::GetValueByName(const String& Name) const {
    return FParamList.Values(Name);
}
void TVtrPreferences::SetValueByName(const String& Name, const String& Value) {
    FParamList.SetValues(Name, Value);
    FModified = true;
}
void TVtrPreferences::Load() {}
void TVtrPreferences::LoadDefault() {}
void TVtrPreferences::InternalLoad(const String& XmlText) {
    (void)XmlText;
}
void TVtrPreferences::InternalSave(XmlTextWriter& Writer) {
    (void)Writer;
}

TVtrConfigurationService::TVtrConfigurationService() {
    FPreferences = std::make_unique<TVtrPreferences>(*this);
    for (int32_t i = 0; i < PersonalityCount; ++i)
        FPersonalityList[size_t(i)] = std::make_unique<TVtrPersonality>(*this, TPersonality(i));
}
void TVtrConfigurationService::Load() {}
void TVtrConfigurationService::LoadDefault() {}
void TVtrConfigurationService::Save() {}
bool TVtrConfigurationService::Modified() const {
    return false;
}
void TVtrConfigurationService::SetAcitvePersonality(int32_t Personality) {
    FActivePersonality = TPersonality(Personality);
}
String TVtrConfigurationService::ReadConfigText() const {
    return {};
}
void TVtrConfigurationService::FindConfigFilePath() {}
void TVtrConfigurationService::EnsureConfigFile() {}

namespace {
TVtrConfigurationServiceRef& GlobalService() {
    static TVtrConfigurationServiceRef service;
    return service;
}
} // namespace

TVtrConfigurationService* VtrConfigurationService() {
    return GlobalService().Get();
}
void SetVtrConfigurationService(TVtrConfigurationServiceRef Service) {
    GlobalService() = std::move(Service);
}
String VtrPreference(const String& Name) {
    auto* service = VtrConfigurationService();
    return service ? service->GetPreferences().GetValueByName(Name) : String();
}

} // namespace zemfa
