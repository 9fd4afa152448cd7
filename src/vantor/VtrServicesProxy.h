// The proxy that starts and stops the per-project services on the environment's file
// notifications, and the event sink through which the model reaches the tool window.
#pragma once

#include "framework/SharedRef.h"
#include "vantor/VtrInterfaces.h"

#include <functional>

namespace zemfa {

class TForm;
class TClock;
class TIdeNotifier;
class TVtrInteropServices;
class TVtrConfigurationService;
class TDataSetList;
namespace ide {
class IServices;
}

// Forwards every event to the registered tool window form; drops them while none is
// registered. Nothing the tool window raises gets back to the caller.
class TEvents : public TSharedObject {
public:
    void OnProjectOpened();
    void OnProjectClosed();
    void OnComponentDelete();
    void OnComponentInsert(TCustomComponentAttr* ComponentAttr);
    void OnComponentRename(const String& OldName, const String& NewName, TDataSetAttr* DataSetAttr);
    void OnRefreshDatasetList(const String& FileName, TVtrRefreshMode RefreshMode);
    void OnRefershChildObject(TDataSetAttr* DataSetAttr, const String& ChildName, int32_t Action);
    void OnRefreshFieldDefs(TDataSetAttr* DataSetAttr);
    void OnFieldIndexModified(TDataSetAttr* DataSetAttr, TFieldAttr* FieldAttr, int32_t OldIndex,
                              int32_t NewIndex);
    void OnProjectRenamed(const String& NewName);
    void RegisterForm(TForm* Form) { FOwner = Form; }
    void UnRegisterForm() { FOwner = nullptr; }
    void OnSessionChanged();
    void OnFormRenamed(const String& OldName, const String& NewName);
    void OnSessionRenamed(const String& OldName, const String& NewName);
    void OnSelectionChanged();
    void OnFormSelected(const String& Name);
    // Both post the message with zero parameters; the arguments are not used.
    void SendRefreshMessage(const String& FileName, TVtrRefreshMode RefreshMode);
    void ShowMainForm();
    // Values outside TDisableEvent are ignored.
    void DisableEvents(uint8_t Event);
    void EnableEvents(uint8_t Event);
    void BeginUpdate();
    void EndUpdate(bool Sort);
    void BeginDelete();
    void EndDelete();

    bool IsEventEnabled(TDisableEvent Event) const {
        return (FDisabledEvents & (1u << Event)) == 0;
    }
    TForm* Owner() const { return FOwner; }

    // Watches the events that reach a registered tool window (the simulator's trace):
    // called before the window's method with a one-line description.
    std::function<void(const String& Text)> OnTrace;

protected:
    ~TEvents() override = default;

private:
    // Calls Action on the registered tool window; logs what it raises as
    // "TEvents.<Method> - failed!".
    void Forward(const char* Method, const std::function<void(IVtrToolWindow&)>& Action);
    void Post(const char* Method, uint32_t Msg);
    void Trace(const std::function<String()>& Text) const;

    TForm* FOwner = nullptr;
    uint32_t FDisabledEvents = 0;
};

// The one object that decides when the per-project services exist.
class TVtrApiProxy : public TObject {
public:
    // Clock null: the default clock (the deferred callbacks' timers).
    TVtrApiProxy(ide::IServices& Services, TSharedRef<TVtrConfigurationService> Configuration,
                 TClock* Clock = nullptr);
    ~TVtrApiProxy() override;
    TVtrApiProxy(const TVtrApiProxy&) = delete;
    TVtrApiProxy& operator=(const TVtrApiProxy&) = delete;

    void OnFileNotification(TObject* Sender, int32_t NotifyCode, const String& FileName,
                            bool& Cancel);
    void RegisterForm(TForm* Form);
    void UnRegisterForm();
    String GetActiveProjectName();
    String GetProjectPersonality();
    bool GetIsProjectOpened() const { return FIsProjectOpened; }
    void AttachToProject();
    void UnloadAssembly();

    TEvents& Events() const { return *FEvents; }
    // The services of the active project; null while stopped.
    TVtrInteropServices* InteropServices() const { return FVtrInteropServices.Get(); }
    TDataSetList* DataSetList() const;

private:
    void ActiveProjectChanged(const String& FileName);

    ide::IServices& FServices;
    TSharedRef<TVtrConfigurationService> FConfiguration;
    TSharedRef<TVtrInteropServices> FVtrInteropServices;
    TSharedRef<TEvents> FEvents;
    TSharedRef<TIdeNotifier> FIDENotifier;
    String FProjectPersonality = "Delphi.Personality";
    bool FIsProjectOpened = false;
    TForm* FToolWindow = nullptr;
    TClock* FClock;
};

} // namespace zemfa
