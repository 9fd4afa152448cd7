/*
 * Follows the environment for the dataset list: it finds the active project, module, form editor
 * and designer, and hooks notifiers to them. File notifications enter at FileNotification, which
 * drops them while the list is dormant. An opened unit or form gets a form and a module notifier,
 * and a closing unit makes the list drop its items. The notifiers then report renames, activation
 * and destruction, which go on to TEvents or to the handlers in the public fields. FNotifierList
 * is searched by file name before a form or module is hooked, so a file already in it is not
 * hooked again.
 */
#include "vantor/VtrSvcManager.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrFileNames.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrUtils.h"

namespace zemfa {

using namespace std::placeholders;

namespace {
const char* SvcBoolText(bool Value) {
    return Value ? "True" : "False";
}
} // namespace

bool IsUnitFileName(const String& FileName) {
    String Ext = vtrfiles::ExtractFileExt(FileName);
    return SameText(Ext, ".pas") || SameText(Ext, ".CPP");
}

// Sets up the two callbacks that last as long as the object: file notifications and selection
// changes. Form and module notifiers are added later, as files open.
TSvcManager::TSvcManager(ide::IServices& Services, TEvents* Events, TDataSetList* DataSetList)
    : FServices(Services), FEvents(TSharedRef<TEvents>::AddRefOf(Events)),
      FDataSetList(DataSetList) {
    TVtrUtils::AddLogMessage("Try create TSvcManager instance...");
    auto* Notifier = new TIdeNotifier(&Services, &FNotifierList);
    // The list holds the reference from here on.
    Notifier->Release();
    // The pointer stays valid after Release because the list keeps its own reference.
    Notifier->FOnFileNotification = std::bind(&TSvcManager::FileNotification, this, _1, _2, _3, _4);
    FDesignNotification = ide::MakeIntf<TDesignNotification>();
    FServices.RegisterDesignNotification(FDesignNotification.Get());
    // The lambda reads FOnSelectionChanged at each call, so the handler may be installed or
    // cleared after construction.
    FDesignNotification->FOnSelectionChanged = [this](TObject* Sender,
                                                      ide::IDesignerSelections* Selections) {
        if (FOnSelectionChanged) FOnSelectionChanged(Sender, Selections);
    };
    TVtrUtils::AddLogMessage("TSvcManager instance created.");
}

TSvcManager::~TSvcManager() {
    // The listed notifiers are bound to this object, so they go first, while all its members still
    // exist.
    FNotifierList.Clear();
    // The callback captures this and has to be gone before the object is.
    FDesignNotification->EraseCallback();
    FServices.UnregisterDesignNotification(FDesignNotification.Get());
}

ide::TIntf<ide::IModuleServices> TSvcManager::GetModuleSvc() const {
    return FServices.ModuleServices();
}

ide::TIntf<ide::IProject> TSvcManager::GetActivePrj() {
    auto ModuleSvc = GetModuleSvc();
    if (!ModuleSvc) return {};
    auto Project = ModuleSvc->GetActiveProject();
    // Every successful look-up also refreshes the cached name, without its path. With no active
    // project the last name stays.
    if (Project) FProjectName = vtrfiles::ExtractFileName(Project->GetFileName());
    return Project;
}

ide::IDesigner* TSvcManager::GetActiveDesigner() const {
    // The environment's active root wins; the designer kept by the design notification is the
    // fallback.
    if (ide::IDesigner* Designer = FServices.ActiveRoot()) return Designer;
    return FDesignNotification->Designer();
}

void TSvcManager::SetActiveFormEditor(ide::IFormEditor* Editor) {
    // Null clears the active editor but keeps the old one. With A active, setting B gives old A
    // and active B; setting null then leaves old A and no active editor.
    if (Editor != nullptr) FOldActiveFormEditor = FActiveFormEditor;
    FActiveFormEditor = ide::IntfOf(Editor);
}

ide::TIntf<ide::IFormEditor> TSvcManager::GetFormEditor(ide::IModule* Module) {
    if (Module == nullptr) return {};
    for (int32_t I = 0; I < Module->GetModuleFileCount(); ++I) {
        auto Editor = Module->GetModuleFileEditor(I);
        // The cast yields null for a null editor as well as for one of another kind, so both are
        // passed over.
        if (auto* FormEditor = dynamic_cast<ide::IFormEditor*>(Editor.Get()))
            return ide::IntfOf(FormEditor);
    }
    return {};
}

ide::TIntf<ide::IModuleInfo> TSvcManager::GetModuleInfo(const String& FileName) {
    auto Project = GetActivePrj();
    if (!Project) return {};
    for (int32_t I = 0; I < Project->GetModuleCount(); ++I) {
        auto Info = Project->GetModule(I);
        // File names are compared without regard to case, and the first match ends the search.
        if (SameText(Info->GetFileName(), FileName)) return Info;
    }
    return {};
}

ide::TIntf<ide::IModuleInfo> TSvcManager::FindModuleInfo(const String& FormName,
                                                         const String& FileName) {
    auto Project = GetActivePrj();
    if (!Project) return {};
    for (int32_t I = 0; I < Project->GetModuleCount(); ++I) {
        auto Info = Project->GetModule(I);
        // Either match is enough, so the first module in project order that fits one of the two
        // names is returned.
        if (Info->GetFormName() == FormName || Info->GetFileName() == FileName) return Info;
    }
    return {};
}

bool TSvcManager::IsModuleFromProject(const String& FileName) {
    return static_cast<bool>(GetModuleInfo(FileName));
}

ide::TIntf<ide::IModule> TSvcManager::OpenModule(ide::IModuleInfo* ModuleInfo) {
    try {
        auto Module = ModuleInfo->OpenModule();
        // Hooking the module here means that its rename or destruction is reported even when it
        // was opened by this code and not by the user.
        if (Module) AddModuleNotifier(Module.Get());
        return Module;
    } catch (const std::exception&) {
        return {};
    }
}

ide::TIntf<ide::IModule> TSvcManager::OpenModule(const String& FileName) {
    try {
        auto Module = GetModuleSvc()->OpenModule(FileName);
        if (Module) AddModuleNotifier(Module.Get());
        return Module;
    } catch (const std::exception&) {
        return {};
    }
}

void TSvcManager::AddFormNotifier(ide::IModule* Module) {
    auto Editor = GetFormEditor(Module);
    // A module without a form editor needs no form notifier, and a listed name means the form is
    // already hooked.
    if (!Editor || FNotifierList.IndexOfName(Editor->GetFileName()) >= 0) return;
    auto* Notifier = new TFormNotifier(Editor.Get(), &FNotifierList);
    Notifier->Release();
    Notifier->FOnComponentRenamed = std::bind(&TSvcManager::ComponentRenamed, this, _1, _2, _3, _4);
    Notifier->FOnFormActivated = std::bind(&TSvcManager::FormActivated, this, _1);
}

void TSvcManager::AddModuleNotifier(ide::IModule* Module) {
    if (Module == nullptr) return;
    String FileName = Module->GetFileName();
    // Form files are left out here; their events come through the form notifier.
    if (SameText(vtrfiles::ExtractFileExt(FileName), ".dfm") ||
        FNotifierList.IndexOfName(FileName) >= 0)
        return;
    auto* Notifier = new TModuleNotifier(Module, &FNotifierList);
    Notifier->Release();
    Notifier->FOnModuleRenamed = std::bind(&TSvcManager::ModuleRenamed, this, _1, _2, _3);
    Notifier->FOnDestroyed = std::bind(&TSvcManager::ModuleDestroyed, this, _1);
}

void TSvcManager::RegisterEvents(TEvents* Events) {
    FEvents = TSharedRef<TEvents>::AddRefOf(Events);
}

void TSvcManager::RegisterProjectNotifier() {
    // Ends the state ModuleDestroyed began, so closing units are handled again for the new
    // project.
    FProjectDestroyed = false;
    auto Project = GetActivePrj();
    AddModuleNotifier(Project.Get());
}

void TSvcManager::RegisterConfigurationService(TVtrConfigurationService* Service) {
    FConfigurationService = TSharedRef<TVtrConfigurationService>::AddRefOf(Service);
}

bool TSvcManager::ScanAllForms() const {
    // Raised rather than answered with False, so the configuration service must be registered
    // before the first unit closes.
    if (!FConfigurationService) throw EAssertionFailed("Configuration services is not registered");
    return SameText(FConfigurationService->GetPreferences().GetValueByName("ScanAllForms"), "True");
}

void TSvcManager::FileNotification(TObject* Sender, int32_t NotifyCode, const String& FileName,
                                   bool& Cancel) {
    TVtrUtils::AddLogMessage(Format(
        "File Notification: FileName: %s,\r\n\t\t\t\t NotifyCode: %s, "
        "Dormant status: %s",
        {FileName, ide::FileNotificationName(NotifyCode), SvcBoolText(FDataSetList->Dormant())}));
    // The notification is logged before this test, so the log also shows the ones that are
    // dropped.
    if (FDataSetList->Dormant() || DisableFileNotifications) return;
    try {
        // After the project is gone its form editor must not stay active.
        if (FProjectDestroyed) SetActiveFormEditor(nullptr);
        // The object's own bookkeeping comes first, so the installed handler finds the notifiers
        // hooked and closed items removed. An exception in the first step skips the handler.
        InternalFileNotification(NotifyCode, FileName);
        if (FFileNotification) FFileNotification(Sender, NotifyCode, FileName, Cancel);
    } catch (const std::exception& E) {
        TVtrUtils::AddLogMessage("TSvcManager.FileNotification - failed!");
        TVtrUtils::AddLogMessage(String("Exception.Message is '") + E.what() + "'");
    }
}

void TSvcManager::InternalFileNotification(int32_t NotifyCode, const String& FileName) {
    if (NotifyCode == ide::ofnFileOpened) {
        ide::TIntf<ide::IModule> Module;
        auto ModuleSvc = GetModuleSvc();
        if (IsModuleFromProject(FileName) && IsUnitFileName(FileName)) {
            Module = ModuleSvc->FindModule(FileName);
        } else if (vtrfiles::ExtractFileExt(FileName) == ".dfm" &&
                   (IsModuleFromProject(vtrfiles::ChangeFileExt(FileName, ".pas")) ||
                    IsModuleFromProject(vtrfiles::ChangeFileExt(FileName, ".CPP")))) {
            // A form file is reached through its unit, whose extension depends on the project's
            // personality: "Main.dfm" becomes "Main.CPP" in a C++Builder project and "Main.pas"
            // otherwise.
            auto Project = GetActivePrj();
            bool Cpp = Project && Project->GetPersonality() == "CPlusPlusBuilder.Personality";
            Module =
                ModuleSvc->FindModule(vtrfiles::ChangeFileExt(FileName, Cpp ? ".CPP" : ".pas"));
        }
        if (Module) {
            AddFormNotifier(Module.Get());
            AddModuleNotifier(Module.Get());
        }
    } else if (NotifyCode == ide::ofnFileClosing && IsUnitFileName(FileName) &&
               !FProjectDestroyed) {
        // With no current module the whole closing step is skipped, the list's removal included.
        auto Current = GetModuleSvc()->CurrentModule();
        if (!Current) return;
        SetActiveFormEditor(GetFormEditor(Current.Get()).Get());
        if (ScanAllForms())
            if (auto Info = GetModuleInfo(FileName)) OpenModule(Info.Get());
        // The window is told between PrepareDelete and DeleteItems, so it can react before the
        // items are deleted.
        FDataSetList->PrepareDelete(FileName);
        if (FEvents) FEvents->OnRefreshDatasetList(FileName, rmRemove);
        FDataSetList->DeleteItems();
    } else if (NotifyCode == ide::ofnPackageInstalled) {
        if (FOnPackageInstalled) FOnPackageInstalled(this);
    }
}

void TSvcManager::ComponentRenamed(TObject* Sender, TComponent* ComponentHandle,
                                   const String& OldName, const String& NewName) {
    if (FComponentRenamed) FComponentRenamed(Sender, ComponentHandle, OldName, NewName);
}

void TSvcManager::FormActivated(TObject* Sender) {
    // A sender of another type leaves the active editor alone, but the window is still shown and
    // the handler still called.
    if (auto* Notifier = dynamic_cast<TFormNotifier*>(Sender))
        SetActiveFormEditor(Notifier->FormEditor());
    if (FEvents) FEvents->ShowMainForm();
    if (FFormActivated) FFormActivated(Sender);
}

void TSvcManager::ModuleRenamed(TObject* Sender, const String& OldName, const String& NewName) {
    // A project's new name goes to the tool window only; any other module's goes to the installed
    // handler only.
    if (TVtrUtils::IsProject(NewName)) {
        FProjectName = vtrfiles::ExtractFileName(NewName);
        if (FEvents) FEvents->OnProjectRenamed(NewName);
    } else if (FOnModuleRenamed) {
        FOnModuleRenamed(Sender, OldName, NewName);
    }
}

void TSvcManager::ModuleDestroyed(TObject* Sender) {
    auto* Notifier = dynamic_cast<TModuleNotifier*>(Sender);
    // Only the project's own module counts; the end of an ordinary unit is ignored here.
    if (Notifier == nullptr || !TVtrUtils::IsProject(Notifier->Name())) return;
    FProjectDestroyed = true;
    if (FOnProjectDestroyed) FOnProjectDestroyed(this);
    FProjectName.clear();
    // The empty name tells the window that no project is left.
    if (FEvents) FEvents->OnProjectRenamed(String());
}

} // namespace zemfa
