/*
 * Registers notifier objects with the environment and forwards its calls to the handlers that are
 * set, skipping empty ones. A form, IDE or module notifier stores the index AddNotifier returned
 * and then joins its owner list, which holds a counted reference. Destroyed undoes this: it
 * unregisters, drops the environment object and leaves the list. TNotifierList::Clear takes the
 * same path but erases the handlers first. TDesignNotification has no index or owner list and
 * instead remembers the current designer.
 */
#include "vantor/VtrNotifiers.h"

#include "vantor/VtrUtils.h"

#include <algorithm>

namespace zemfa {

// ---- TVtrCustomNotifier ----

TVtrCustomNotifier::TVtrCustomNotifier(const char* ClassName, String Name, TNotifierList* Owner)
    : FName(std::move(Name)), FOwner(Owner), FClassName(ClassName) {
    TVtrUtils::AddLogMessage("Notifier " + FClassName + ".Create");
}

TVtrCustomNotifier::~TVtrCustomNotifier() {
    TVtrUtils::AddLogMessage("Notifier " + FClassName + ".Destroy");
}

void TVtrCustomNotifier::EraseCallback() {
    TVtrUtils::AddLogMessage("Notifier " + FClassName + ".EraseCallBack");
}

void TVtrCustomNotifier::LeaveOwner() {
    // FOwner is emptied before the call, so a repeated LeaveOwner does nothing. Remove may drop
    // the last reference, so a caller that goes on using the object needs one of its own.
    if (TNotifierList* Owner = std::exchange(FOwner, nullptr)) Owner->Remove(this);
}

// ---- TFormNotifier ----

TFormNotifier::TFormNotifier(ide::IFormEditor* FormEditor, TNotifierList* Owner)
    : TVtrCustomNotifier("TFormNotifier", FormEditor->GetFileName(), Owner),
      FFormEditor(ide::IntfOf(FormEditor)) {
    // RemoveNotifier needs this index later. The list is joined only once registration has
    // succeeded.
    FIndex = FormEditor->AddNotifier(this);
    if (FOwner != nullptr) FOwner->Add(this);
}

TFormNotifier::~TFormNotifier() {
    // Covers a notifier released without Destroyed. After Destroyed the index is NoNotifier and
    // FFormEditor is empty, so the check also prevents a call through a null reference.
    if (Registered()) FFormEditor->RemoveNotifier(FIndex);
}

void TFormNotifier::EraseCallback() {
    FOnComponentRenamed = nullptr;
    FOnDestroyed = nullptr;
    FOnFormActivated = nullptr;
    FOnFormSaving = nullptr;
    FOnModified = nullptr;
    TVtrCustomNotifier::EraseCallback();
}

void TFormNotifier::Destroyed() {
    // The owner list may hold the last reference.
    auto Self = ide::IntfOf<TVtrCustomNotifier>(this);
    if (Registered()) {
        // The handler runs before unregistering, while FormEditor() still returns the editor.
        if (FOnDestroyed) FOnDestroyed(this);
        // FIndex is reset before RemoveNotifier runs, so a nested Destroyed finds nothing left to
        // unregister.
        FFormEditor->RemoveNotifier(std::exchange(FIndex, ide::NoNotifier));
        FFormEditor = {};
    }
    EraseCallback();
    LeaveOwner();
}

void TFormNotifier::FormActivated() {
    if (FOnFormActivated) FOnFormActivated(this);
}
void TFormNotifier::FormSaving() {
    if (FOnFormSaving) FOnFormSaving(this);
}
void TFormNotifier::Modified() {
    if (FOnModified) FOnModified(this);
}
void TFormNotifier::ComponentRenamed(TComponent* ComponentHandle, const String& OldName,
                                     const String& NewName) {
    if (FOnComponentRenamed) FOnComponentRenamed(this, ComponentHandle, OldName, NewName);
}

// ---- TIdeNotifier ----

TIdeNotifier::TIdeNotifier(ide::IServices* Services, TNotifierList* Owner)
    : TVtrCustomNotifier("TIdeNotifier", "IDENotifier", Owner), FServices(ide::IntfOf(Services)) {
    FIndex = Services->AddNotifier(this);
    if (FOwner != nullptr) FOwner->Add(this);
}

TIdeNotifier::~TIdeNotifier() {
    if (Registered()) FServices->RemoveNotifier(FIndex);
}

void TIdeNotifier::EraseCallback() {
    FOnFileNotification = nullptr;
    FOnDestroyed = nullptr;
    FOnBeforeCompile = nullptr;
    FOnAfterCompile = nullptr;
    TVtrCustomNotifier::EraseCallback();
}

void TIdeNotifier::Destroyed() {
    // Unregistering and leaving the list can each release a reference; this one keeps the members
    // valid to the end of the method.
    auto Self = ide::IntfOf<TVtrCustomNotifier>(this);
    if (Registered()) {
        FServices->RemoveNotifier(std::exchange(FIndex, ide::NoNotifier));
        FServices = {};
        // Unlike the form notifier, this one reports after unregistering, so Registered() is
        // already false inside the handler.
        if (FOnDestroyed) FOnDestroyed(this);
    }
    FOnFileNotification = nullptr;
    LeaveOwner();
}

void TIdeNotifier::FileNotification(ide::TFileNotification NotifyCode, const String& FileName,
                                    bool& Cancel) {
    // Cancel is passed on by reference and keeps the caller's value when no handler is set.
    if (FOnFileNotification) FOnFileNotification(this, NotifyCode, FileName, Cancel);
}
void TIdeNotifier::BeforeCompile(bool& Cancel) {
    if (FOnBeforeCompile) FOnBeforeCompile(this, Cancel);
}
void TIdeNotifier::AfterCompile(bool Succeeded) {
    if (FOnAfterCompile) FOnAfterCompile(this, Succeeded);
}

// ---- TModuleNotifier ----

TModuleNotifier::TModuleNotifier(ide::IModule* Module, TNotifierList* Owner)
    : TVtrCustomNotifier("TModuleNotifier", Module->GetFileName(), Owner),
      FModule(ide::IntfOf(Module)) {
    FIndex = Module->AddNotifier(this);
    if (FOwner != nullptr) FOwner->Add(this);
}

TModuleNotifier::~TModuleNotifier() {
    if (Registered()) FModule->RemoveNotifier(FIndex);
}

void TModuleNotifier::EraseCallback() {
    FOnDestroyed = nullptr;
    FOnModuleRenamed = nullptr;
    TVtrCustomNotifier::EraseCallback();
}

void TModuleNotifier::Destroyed() {
    auto Self = ide::IntfOf<TVtrCustomNotifier>(this);
    if (Registered()) {
        FModule->RemoveNotifier(std::exchange(FIndex, ide::NoNotifier));
        FModule = {};
        // The handler can still read Name(), but the module reference is already gone.
        if (FOnDestroyed) FOnDestroyed(this);
    }
    FOnDestroyed = nullptr;
    FOnModuleRenamed = nullptr;
    LeaveOwner();
}

void TModuleNotifier::ModuleRenamed(const String& NewName) {
    // The handler receives FName itself as the old name, so FName may change only afterwards.
    // Until then IndexOfName still finds the module under its old name.
    if (FOnModuleRenamed) FOnModuleRenamed(this, FName, NewName);
    FName = NewName;
}

// ---- TNotifierList ----

void TNotifierList::Add(TVtrCustomNotifier* Notifier) {
    FItems.push_back(ide::IntfOf(Notifier));
}

void TNotifierList::Remove(TVtrCustomNotifier* Notifier) {
    auto It = std::find_if(FItems.begin(), FItems.end(),
                           [Notifier](const auto& Item) { return Item.Get() == Notifier; });
    // A miss is normal during Clear, which empties FItems before its notifiers leave.
    if (It == FItems.end()) return;
    // Keeps the notifier alive until the list is consistent again.
    auto Keep = std::move(*It);
    FItems.erase(It);
}

void TNotifierList::Clear() {
    // Each Destroyed calls back into Remove, which would erase elements under the loop if it ran
    // over FItems. The local vector also holds the references until every notifier has been
    // handled.
    auto Items = std::move(FItems);
    FItems.clear();
    for (auto& Item : Items) {
        // Erasing first keeps FOnDestroyed from running for notifiers that the list itself drops.
        Item->EraseCallback();
        Item->Destroyed();
    }
}

// When names repeat, the notifier added first is found.
int32_t TNotifierList::IndexOfName(const String& Name) const {
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I]->Name() == Name) return static_cast<int32_t>(I);
    return -1;
}

// ---- TDesignNotification ----

void TDesignNotification::EraseCallback() {
    // Only the handlers go; FDesigner stays and keeps following later calls.
    FOnItemDeleted = nullptr;
    FOnItemInserted = nullptr;
    FOnItemsModified = nullptr;
    FOnSelectionChanged = nullptr;
    FOnDesignerInitialized = nullptr;
    FOnDesignerClosed = nullptr;
}

void TDesignNotification::ItemDeleted(ide::IDesigner* Designer, TComponent* Item) {
    if (FOnItemDeleted) FOnItemDeleted(this, Designer, Item);
}
void TDesignNotification::ItemInserted(ide::IDesigner* Designer, TComponent* Item) {
    if (FOnItemInserted) FOnItemInserted(this, Designer, Item);
}
void TDesignNotification::ItemsModified(ide::IDesigner* Designer) {
    if (FOnItemsModified) FOnItemsModified(this, Designer);
}
void TDesignNotification::SelectionChanged(ide::IDesigner* Designer,
                                           ide::IDesignerSelections* Selection) {
    // Stored before the handler runs, since the handler gets only the selection and can reach the
    // designer through Designer().
    FDesigner = ide::IntfOf(Designer);
    if (FOnSelectionChanged) FOnSelectionChanged(this, Selection);
}
void TDesignNotification::DesignerOpened(ide::IDesigner* Designer, bool /*Resurrecting*/) {
    FDesigner = ide::IntfOf(Designer);
    if (FOnDesignerInitialized) FOnDesignerInitialized(this, Designer);
}
void TDesignNotification::DesignerClosed(ide::IDesigner* Designer, bool /*GoingDormant*/) {
    // The close of another designer leaves the remembered one in place. When the remembered one
    // closes, Designer() is already null in the handler, which gets the pointer as an argument
    // instead.
    if (FDesigner.Get() == Designer) FDesigner = {};
    if (FOnDesignerClosed) FOnDesignerClosed(this, Designer);
}

} // namespace zemfa
