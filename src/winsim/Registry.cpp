#include "winsim/Registry.h"

namespace zemfa {

namespace {
[[noreturn]] void RegNotYet() {
    throw ERegistryException("the registry is not built yet");
}
} // namespace

String HiveName(HKEY) {
    RegNotYet();
}
TRegistry::TRegistry() : FFile(TRegistryFile::DefaultFileName()) {}
TRegistry::TRegistry(const String& FileName) : FFile(FileName) {}
void TRegistry::SetRootKey(HKEY Value) {
    FRootKey = Value;
}
bool TRegistry::OpenKey(const String&, bool) {
    RegNotYet();
}
bool TRegistry::OpenKeyReadOnly(const String&) {
    RegNotYet();
}
void TRegistry::CloseKey() {}
bool TRegistry::CreateKey(const String&) {
    RegNotYet();
}
bool TRegistry::KeyExists(const String&) const {
    RegNotYet();
}
bool TRegistry::DeleteKey(const String&) {
    RegNotYet();
}
bool TRegistry::HasSubKeys() const {
    RegNotYet();
}
std::vector<String> TRegistry::GetKeyNames() const {
    RegNotYet();
}
std::vector<String> TRegistry::GetValueNames() const {
    RegNotYet();
}
bool TRegistry::ValueExists(const String&) const {
    RegNotYet();
}
bool TRegistry::DeleteValue(const String&) {
    RegNotYet();
}
bool TRegistry::GetDataInfo(const String&, TRegDataInfo&) const {
    RegNotYet();
}
TRegDataType TRegistry::GetDataType(const String&) const {
    RegNotYet();
}
int32_t TRegistry::GetDataSize(const String&) const {
    RegNotYet();
}
String TRegistry::ReadString(const String&) const {
    RegNotYet();
}
void TRegistry::WriteString(const String&, const String&) {
    RegNotYet();
}
void TRegistry::WriteExpandString(const String&, const String&) {
    RegNotYet();
}
int32_t TRegistry::ReadInteger(const String&) const {
    RegNotYet();
}
void TRegistry::WriteInteger(const String&, int32_t) {
    RegNotYet();
}
int32_t TRegistry::ReadBinaryData(const String&, void*, int32_t) const {
    RegNotYet();
}
TBytes TRegistry::ReadBinaryData(const String&) const {
    RegNotYet();
}
void TRegistry::WriteBinaryData(const String&, const void*, int32_t) {
    RegNotYet();
}

TRegistryIniFile::TRegistryIniFile(const String& Key, HKEY Root)
    : TRegistryIniFile(Key, Root, TRegistryFile::DefaultFileName()) {}
TRegistryIniFile::TRegistryIniFile(const String& Key, HKEY Root, const String& RegistryFileName)
    : FKey(Key), FRoot(Root), FRegistryFileName(RegistryFileName) {}
String TRegistryIniFile::ReadString(const String&, const String&, const String&) const {
    RegNotYet();
}
void TRegistryIniFile::WriteString(const String&, const String&, const String&) {
    RegNotYet();
}
int32_t TRegistryIniFile::ReadInteger(const String&, const String&, int32_t) const {
    RegNotYet();
}
void TRegistryIniFile::WriteInteger(const String&, const String&, int32_t) {
    RegNotYet();
}
bool TRegistryIniFile::ReadBool(const String&, const String&, bool) const {
    RegNotYet();
}
void TRegistryIniFile::WriteBool(const String&, const String&, bool) {
    RegNotYet();
}
bool TRegistryIniFile::SectionExists(const String&) const {
    RegNotYet();
}
bool TRegistryIniFile::ValueExists(const String&, const String&) const {
    RegNotYet();
}
std::vector<String> TRegistryIniFile::ReadSection(const String&) const {
    RegNotYet();
}
std::vector<String> TRegistryIniFile::ReadSections() const {
    RegNotYet();
}
void TRegistryIniFile::EraseSection(const String&) {
    RegNotYet();
}
void TRegistryIniFile::DeleteKey(const String&, const String&) {
    RegNotYet();
}

} // namespace zemfa
