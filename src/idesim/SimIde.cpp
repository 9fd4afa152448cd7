#include "idesim/SimIde.h"

namespace zemfa::ide {

// Filled in step by step; every operation raises until then.
class TSimServices : public TInterfacedObject {};

namespace {
[[noreturn]] void NotYet() {
    throw EIdeError("The simulated environment does not offer this yet");
}
IServices* GServices = nullptr;
} // namespace

IServices* IdeServices() {
    return GServices;
}

TSimIde::TSimIde() : FServices(new TSimServices) {}
TSimIde::~TSimIde() = default;
IServices& TSimIde::Services() {
    NotYet();
}
void TSimIde::SetRootDirectory(const String&) {
    NotYet();
}
const String& TSimIde::RootDirectory() const {
    NotYet();
}
void TSimIde::OpenProject(const String&, const String&) {
    NotYet();
}
void TSimIde::CloseProject() {
    NotYet();
}
TIntf<IProject> TSimIde::ActiveProject() {
    NotYet();
}
TIntf<IModule> TSimIde::OpenFile(const String&) {
    NotYet();
}
void TSimIde::CloseFile(const String&) {
    NotYet();
}
void TSimIde::RenameFile(const String&, const String&) {
    NotYet();
}
void TSimIde::ActivateForm(const String&) {
    NotYet();
}
TComponent* TSimIde::FindForm(const String&) {
    NotYet();
}
TComponent* TSimIde::FindComponentPath(const String&) {
    NotYet();
}
TComponent* TSimIde::InsertComponent(const String&, const String&, const String&,
                                     const std::vector<String>&) {
    NotYet();
}
void TSimIde::DeleteComponents(const std::vector<String>&) {
    NotYet();
}
void TSimIde::RenameComponent(const String&, const String&) {
    NotYet();
}
void TSimIde::SetProperty(const String&, const String&, const String&) {
    NotYet();
}
void TSimIde::Select(const std::vector<String>&) {
    NotYet();
}
int64_t TSimIde::Now() const {
    NotYet();
}
void TSimIde::Tick(int64_t) {
    NotYet();
}
void TSimIde::SetClockHandler(std::function<void(int64_t)>, std::function<int64_t()>) {
    NotYet();
}
void TSimIde::LoadPackage(TPackage) {
    NotYet();
}
void TSimIde::UnloadPackage(const String&) {
    NotYet();
}
void TSimIde::QueueNewFieldAnswer(bool, const String&) {
    NotYet();
}
const std::vector<TIdeEvent>& TSimIde::Events() const {
    NotYet();
}
void TSimIde::ClearEvents() {
    NotYet();
}
void TSimIde::AddEvent(const String&) {
    NotYet();
}
const std::vector<String>& TSimIde::HelpCalls() const {
    NotYet();
}
std::vector<TMenuEntry>& TSimIde::MainMenu() {
    NotYet();
}
const std::vector<String>& TSimIde::DockableForms() const {
    NotYet();
}
String TSimIde::DumpProject() {
    NotYet();
}
String TSimIde::DumpForm(const String&) {
    NotYet();
}
String TSimIde::DumpSelection() {
    NotYet();
}

} // namespace zemfa::ide
