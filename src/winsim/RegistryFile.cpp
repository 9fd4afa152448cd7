#include "winsim/RegistryFile.h"

namespace zemfa {

namespace {
[[noreturn]] void NotYet() {
    throw ERegistryException("the registry file is not built yet");
}
} // namespace

TRegKey* TRegKey::FindSubKey(const String&) const {
    NotYet();
}
TRegKey& TRegKey::AddSubKey(const String&) {
    NotYet();
}
bool TRegKey::DeleteSubKey(const String&) {
    NotYet();
}
const TRegValue* TRegKey::FindValue(const String&) const {
    NotYet();
}
void TRegKey::SetValue(TRegValue) {
    NotYet();
}
bool TRegKey::DeleteValue(const String&) {
    NotYet();
}
TRegKey* TRegTree::Find(const String&) const {
    NotYet();
}
TRegKey& TRegTree::Create(const String&) {
    NotYet();
}
bool TRegTree::Delete(const String&) {
    NotYet();
}
String CanonicalHiveName(std::string_view) {
    NotYet();
}
std::vector<String> SplitRegistryPath(const String&) {
    NotYet();
}
void MergeRegistryText(TRegTree&, std::string_view, const String&) {
    NotYet();
}
TRegTree ParseRegistryText(std::string_view, const String&) {
    NotYet();
}
String FormatRegistryText(const TRegTree&, const String&) {
    NotYet();
}
TRegistryFile::TRegistryFile(String FileName) : FFileName(std::move(FileName)) {}
String TRegistryFile::DefaultFileName() {
    NotYet();
}
TRegTree TRegistryFile::Load() const {
    NotYet();
}
void TRegistryFile::Modify(const std::function<bool(TRegTree&)>&) const {
    NotYet();
}
void TRegistryFile::SetBeforeRenameHook(std::function<void()>) {
    NotYet();
}

} // namespace zemfa
