// The dataset list's window onto the environment: active project, modules, form editors
// and designers, and the notifiers registered for them.
#pragma once

#include "vantor/VtrInterfaces.h"
#include "vantor/VtrNotifiers.h"

#include <functional>

namespace zemfa {

class TDataSetList;
class TEvents;
class TVtrConfigurationService;

using TNotifySelectionChanged =
    std::function<void(TObject* Sender, ide::IDesignerSelections* Selections)>;

// Holds counted references to the form editors, the events and the configuration service, but only
// a plain reference to the services and a plain pointer to the dataset list. Both of those must
// outlive it.
class TSvcManager : public TObject {
public:
    TSvcManager(ide::IServices& Services, TEvents* Events, TDataSetList* DataSetList);
    ~TSvcManager() override;
    TSvcManager(const TSvcManager&) = delete;
    TSvcManager& operator=(const TSvcManager&) = delete;

    ide::IServices& Services() const { return FServices; }
    ide::TIntf<ide::IModuleServices> GetModuleSvc() const;
    // Not const because it also refreshes the name that ProjectName returns.
    ide::TIntf<ide::IProject> GetActivePrj();
    ide::IDesigner* GetActiveDesigner() const;
    ide::IFormEditor* GetActiveFormEditor() const { return FActiveFormEditor.Get(); }
    void SetActiveFormEditor(ide::IFormEditor* Editor);
    ide::IFormEditor* OldActiveFormEditor() const { return FOldActiveFormEditor.Get(); }

    // The module's first editor that is a form editor; null when it has none.
    static ide::TIntf<ide::IFormEditor> GetFormEditor(ide::IModule* Module);
    ide::TIntf<ide::IModuleInfo> GetModuleInfo(const String& FileName);
    ide::TIntf<ide::IModuleInfo> FindModuleInfo(const String& FormName, const String& FileName);
    bool IsModuleFromProject(const String& FileName);
    // Both overloads hook a module notifier to what they open and return null when opening raises.
    ide::TIntf<ide::IModule> OpenModule(ide::IModuleInfo* ModuleInfo);
    ide::TIntf<ide::IModule> OpenModule(const String& FileName);
    void AddFormNotifier(ide::IModule* Module);
    void AddModuleNotifier(ide::IModule* Module);
    void RegisterEvents(TEvents* Events);
    void RegisterProjectNotifier();
    void RegisterConfigurationService(TVtrConfigurationService* Service);
    TVtrConfigurationService* ConfigurationService() const { return FConfigurationService.Get(); }
    // Counts up from 1 for each manager, so values are unique within one instance only.
    int32_t GetUniqueValue() { return ++FUniqueValue; }
    bool ProjectDestroyed() const { return FProjectDestroyed; }
    const String& ProjectName() const { return FProjectName; }
    // While true, file notifications are logged and then dropped, like those that arrive while the
    // dataset list is dormant.
    bool DisableFileNotifications = false;
    const TNotifierList& Notifiers() const { return FNotifierList; }

    // Handlers the dataset list installs.
    TOnFileNotification FFileNotification;
    // An empty handler is skipped, so each of these may stay unset.
    TNotifyEvent FFormActivated;
    TOnComponentRenamed FComponentRenamed;
    TNotifyEvent FOnPackageInstalled;
    TNotifyEvent FOnProjectDestroyed;
    TOnModuleRenamed FOnModuleRenamed;
    TNotifySelectionChanged FOnSelectionChanged;
    TDesignNotification& DesignNotification() const { return *FDesignNotification; }

private:
    void FileNotification(TObject* Sender, int32_t NotifyCode, const String& FileName,
                          bool& Cancel);
    void InternalFileNotification(int32_t NotifyCode, const String& FileName);
    void ComponentRenamed(TObject* Sender, TComponent* ComponentHandle, const String& OldName,
                          const String& NewName);
    void FormActivated(TObject* Sender);
    void ModuleRenamed(TObject* Sender, const String& OldName, const String& NewName);
    void ModuleDestroyed(TObject* Sender);
    bool ScanAllForms() const;

    ide::IServices& FServices;
    ide::TIntf<ide::IFormEditor> FActiveFormEditor;
    ide::TIntf<ide::IFormEditor> FOldActiveFormEditor;
    // Set when the project's module is destroyed and cleared by RegisterProjectNotifier. While
    // set, closing units are ignored and each handled notification clears the active form editor.
    bool FProjectDestroyed = false;
    // File name without its path; emptied when the project is destroyed.
    String FProjectName;
    // Made in the constructor and never replaced, which lets DesignNotification return a
    // reference.
    ide::TIntf<TDesignNotification> FDesignNotification;
    TSharedRef<TEvents> FEvents;
    TSharedRef<TVtrConfigurationService> FConfigurationService;
    // Not owned. FileNotification asks it for its dormant state without a null test, so it has to
    // be valid from construction on.
    TDataSetList* FDataSetList;
    // Holds the file, form and module notifiers, all bound to this object; the destructor empties
    // it before anything else.
    TNotifierList FNotifierList;
    int32_t FUniqueValue = 0;
};

// True for ".pas" and ".CPP", any case.
bool IsUnitFileName(const String& FileName);

} // namespace zemfa
