/*
 * Connects the development environment to the tool window: project notifications come in, dataset
 * events go out. A file notification reaches TVtrApiProxy, which drops the services of the
 * previous project, creates new ones for a supported personality and hands their dataset list the
 * shared TEvents object. The list can then report through TEvents, which passes each call to the
 * registered form if that form is an IVtrToolWindow. Until a form is registered, events are
 * dropped silently. Exceptions from the tool window are logged, not let back into the environment.
 */
#include "vantor/VtrServicesProxy.h"

#include "idesim/IdeIntf.h"
#include "rtl/SysUtils.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrConst.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrFileNames.h"
#include "vantor/VtrInteropServices.h"
#include "vantor/VtrNotifiers.h"
#include "vantor/VtrUtils.h"
#include "widgets/Forms.h"

#include <string>

namespace zemfa {

namespace {

const char* const SPersonalityDelphi = "Delphi.Personality";
const char* const SPersonalityCpp = "CPlusPlusBuilder.Personality";
// The package's own file: "Vantor" + the environment's package suffix + ".bpl".
const char* const SVantorPackage = "Vantor260.bpl";

bool IsSupportedPersonality(const String& Personality) {
    return SameText(Personality, SPersonalityDelphi) || SameText(Personality, SPersonalityCpp);
}

void LogProxyException(const String& Message) {
    TVtrUtils::AddLogMessage("Exception.Message is '" + Message + "'");
}

} // namespace

// ---- TEvents ----

void TEvents::Forward(const char* Method, const std::function<void(IVtrToolWindow&)>& Action) {
    // The cast gives null both when no form is registered and when the form is not a tool window;
    // in either case the event is lost, not queued.
    auto* ToolWindow = dynamic_cast<IVtrToolWindow*>(FOwner);
    if (ToolWindow == nullptr) return;
    // Nothing may travel back into the environment, whatever the tool window raised.
    try {
        Action(*ToolWindow);
    } catch (const std::exception& E) {
        TVtrUtils::AddLogMessage(String("TEvents.") + Method + " - failed!");
        LogProxyException(E.what());
    } catch (...) {
        TVtrUtils::AddLogMessage(String("TEvents.") + Method + " - failed!");
        LogProxyException("unknown exception");
    }
}

// Takes a function instead of a string, so the text is put together only when a tracer is set and
// a tool window is there to receive the event.
void TEvents::Trace(const std::function<String()>& Text) const {
    if (OnTrace && dynamic_cast<IVtrToolWindow*>(FOwner) != nullptr) OnTrace(Text());
}

// Queues a message instead of calling the window, so the sender does not wait for the work. Any
// registered form will do, since IVtrToolWindow is not asked for.
void TEvents::Post(const char* Method, uint32_t Msg) {
    if (FOwner == nullptr) return;
    try {
        FOwner->PostMessage(Msg, 0, 0);
    } catch (const std::exception& E) {
        TVtrUtils::AddLogMessage(String("TEvents.") + Method + " - failed!");
        LogProxyException(E.what());
    }
}

void TEvents::OnProjectOpened() {
    Trace([&] { return String("ProjectOpened"); });
    Forward("OnProjectOpened", [this](IVtrToolWindow& W) { W.OnProjectOpened(this); });
}
void TEvents::OnProjectClosed() {
    Trace([&] { return String("ProjectClosed"); });
    Forward("OnProjectClosed", [](IVtrToolWindow& W) { W.OnProjectClosed(); });
}
void TEvents::OnComponentDelete() {
    // Checked ahead of Trace, so a suppressed deletion leaves no trace line either.
    if (!IsEventEnabled(deComponentDeleted)) return;
    Trace([&] { return String("ComponentDeleted"); });
    Forward("OnComponentDelete", [this](IVtrToolWindow& W) { W.ComponentDeleted(this); });
}
void TEvents::OnComponentInsert(TCustomComponentAttr* ComponentAttr) {
    if (!IsEventEnabled(deComponentInserted)) return;
    Trace([&] { return String("ComponentInserted " + ComponentAttr->ComponentName()); });
    Forward("OnComponentInsert",
            [&](IVtrToolWindow& W) { W.ComponentInserted(this, ComponentAttr); });
}
void TEvents::OnComponentRename(const String& OldName, const String& NewName,
                                TDataSetAttr* DataSetAttr) {
    Trace([&] { return String("ComponentRenamed " + OldName + " -> " + NewName); });
    Forward("OnComponentRename",
            [&](IVtrToolWindow& W) { W.ComponentRenamed(this, OldName, NewName, DataSetAttr); });
}
void TEvents::OnRefreshDatasetList(const String& FileName, TVtrRefreshMode RefreshMode) {
    Trace([&] {
        return String("RefreshDataSetList " + FileName + " " + std::to_string(RefreshMode));
    });
    Forward("OnRefreshDatasetList",
            [&](IVtrToolWindow& W) { W.RefreshDataSetList(this, FileName, RefreshMode, false); });
}
void TEvents::OnRefershChildObject(TDataSetAttr* DataSetAttr, const String& ChildName,
                                   int32_t Action) {
    if (!IsEventEnabled(deOnRefreshChildObject)) return;
    Trace([&] {
        return String("RefreshFields " + DataSetAttr->ComponentName() + " '" + ChildName + "' " +
                      std::to_string(Action));
    });
    Forward("OnRefershChildObject",
            [&](IVtrToolWindow& W) { W.RefreshFields(this, DataSetAttr, ChildName, Action); });
}
void TEvents::OnRefreshFieldDefs(TDataSetAttr* DataSetAttr) {
    Trace([&] { return String("RefreshFieldDefs " + DataSetAttr->ComponentName()); });
    Forward("OnRefreshFieldDefs",
            [&](IVtrToolWindow& W) { W.RefreshFieldDefs(this, DataSetAttr); });
}
void TEvents::OnFieldIndexModified(TDataSetAttr* DataSetAttr, TFieldAttr* FieldAttr,
                                   int32_t OldIndex, int32_t NewIndex) {
    Trace([&] {
        return String("FieldIndexModified " + std::to_string(OldIndex) + " " +
                      std::to_string(NewIndex));
    });
    Forward("OnFieldIndexModified", [&](IVtrToolWindow& W) {
        W.OnFieldIndexModified(this, DataSetAttr, FieldAttr, OldIndex, NewIndex);
    });
}
void TEvents::OnProjectRenamed(const String& NewName) {
    Trace([&] { return String("ProjectRenamed " + NewName); });
    Forward("OnProjectRenamed", [&](IVtrToolWindow& W) { W.OnProjectRenamed(this, NewName); });
}
void TEvents::OnSessionChanged() {
    Trace([&] { return String("SessionChanged"); });
    Forward("OnSessionChanged", [](IVtrToolWindow& W) { W.OnSessionChanged(); });
}
void TEvents::OnFormRenamed(const String& OldName, const String& NewName) {
    Trace([&] { return String("FormRenamed " + OldName + " -> " + NewName); });
    Forward("OnFormRenamed", [&](IVtrToolWindow& W) { W.OnFormRenamed(OldName, NewName); });
}
void TEvents::OnSessionRenamed(const String& OldName, const String& NewName) {
    Trace([&] { return String("SessionRenamed " + OldName + " -> " + NewName); });
    Forward("OnSessionRenamed", [&](IVtrToolWindow& W) { W.OnSessionRenamed(OldName, NewName); });
}
void TEvents::OnSelectionChanged() {
    Trace([&] { return String("SelectionChanged"); });
    Forward("OnSelectionChanged", [](IVtrToolWindow& W) { W.OnSelectionChanged(); });
}
void TEvents::OnFormSelected(const String& Name) {
    Trace([&] { return String("FormSelected " + Name); });
    Forward("OnFormSelected", [&](IVtrToolWindow& W) { W.OnFormSelected(Name); });
}
// Both arguments are dropped and the message carries zeros, so its handler cannot tell from it
// which file or mode was meant.
void TEvents::SendRefreshMessage(const String& /*FileName*/, TVtrRefreshMode /*RefreshMode*/) {
    Post("SendRefreshMessage", WM_VTR_REFRESH);
}
void TEvents::ShowMainForm() {
    Post("ShowMainForm", WM_VTR_SHOWMAINFORM);
}
// One bit per event number: event 1 sets 1u << 1 = 2 in the mask. It is a flag, not a count, so a
// single EnableEvents undoes several DisableEvents. Numbers above deOnRefreshChildObject are
// ignored, which also bounds the shift.
void TEvents::DisableEvents(uint8_t Event) {
    if (Event <= deOnRefreshChildObject) FDisabledEvents |= 1u << Event;
}
void TEvents::EnableEvents(uint8_t Event) {
    // With a mask of 6, enabling event 1 clears the 2 and leaves 4.
    if (Event <= deOnRefreshChildObject) FDisabledEvents &= ~(1u << Event);
}
// No nesting count is kept here, so pairing the call with EndUpdate is up to the caller.
void TEvents::BeginUpdate() {
    Trace([&] { return String("BeginUpdate"); });
    Forward("BeginUpdate", [](IVtrToolWindow& W) { W.BeginUpdate(); });
}
void TEvents::EndUpdate(bool Sort) {
    Trace([&] { return String(Sort ? "EndUpdate(True)" : "EndUpdate(False)"); });
    Forward("EndUpdate", [Sort](IVtrToolWindow& W) { W.EndUpdate(Sort); });
}
void TEvents::BeginDelete() {
    Trace([&] { return String("BeginDelete"); });
    Forward("BeginDelete", [](IVtrToolWindow& W) { W.BeginDelete(); });
}
void TEvents::EndDelete() {
    Trace([&] { return String("EndDelete"); });
    Forward("EndDelete", [](IVtrToolWindow& W) { W.EndDelete(); });
}

// ---- TVtrApiProxy ----

TVtrApiProxy::TVtrApiProxy(ide::IServices& Services,
                           TSharedRef<TVtrConfigurationService> Configuration, TClock* Clock)
    : FServices(Services), FConfiguration(std::move(Configuration)),
      FEvents(MakeSharedObject<TEvents>()), FClock(Clock) {
    TVtrUtils::AddLogMessage("***** Vantor is started *****");
    FIDENotifier = TSharedRef<TIdeNotifier>(new TIdeNotifier(&Services, nullptr));
    // The handler captures this without owning it, so it may be called only while the proxy lives.
    FIDENotifier->FOnFileNotification = [this](TObject* Sender, int32_t Code,
                                               const String& FileName, bool& Cancel) {
        OnFileNotification(Sender, Code, FileName, Cancel);
    };
}

// UnloadAssembly finds the list through FVtrInteropServices, so it has to run before that
// reference is dropped. Its exceptions are swallowed because one leaving a destructor would
// terminate the program.
TVtrApiProxy::~TVtrApiProxy() {
    TVtrUtils::AddLogMessage("Try destroy TVtrApiProxy object");
    try {
        UnloadAssembly();
    } catch (const std::exception&) {
    }
    FVtrInteropServices = {};
    FIDENotifier->Destroyed();
}

// The pointer is borrowed: the services keep the list alive, so do not hold on to it past the
// point where FVtrInteropServices is cleared. It is null while there are no services.
TDataSetList* TVtrApiProxy::DataSetList() const {
    return FVtrInteropServices ? FVtrInteropServices->GetDataSetList().Get() : nullptr;
}

// FEvents uses the form as the receiver of events, while FToolWindow is read in
// ActiveProjectChanged to see whether the form is visible. Both are reset by UnRegisterForm, which
// has to come before the form is destroyed.
void TVtrApiProxy::RegisterForm(TForm* Form) {
    FToolWindow = Form;
    FEvents->RegisterForm(Form);
}

void TVtrApiProxy::UnRegisterForm() {
    FEvents->UnRegisterForm();
    FToolWindow = nullptr;
}

// Falls back to a fixed text both when there is no list and when the list gives an empty name.
String TVtrApiProxy::GetActiveProjectName() {
    String Name;
    if (TDataSetList* List = DataSetList()) Name = List->GetActiveProjectName();
    return Name.empty() ? String(SNoActiveProjects) : Name;
}

// Asks the environment afresh instead of returning FProjectPersonality, which holds the value from
// the last project change; empty when no project is active.
String TVtrApiProxy::GetProjectPersonality() {
    auto Project = FServices.ModuleServices()->GetActiveProject();
    return Project ? Project->GetPersonality() : String();
}

// Replays the change of active project for one that is already open, going through
// OnFileNotification so that failures are logged there. Without an active project, or with one
// that has no file name, nothing happens.
void TVtrApiProxy::AttachToProject() {
    auto Project = FServices.ModuleServices()->GetActiveProject();
    if (!Project || Project->GetFileName().empty()) return;
    bool Cancel = false;
    OnFileNotification(nullptr, ide::ofnActiveProjectChanged, Project->GetFileName(), Cancel);
}

void TVtrApiProxy::UnloadAssembly() {
    TDataSetList* List = DataSetList();
    // The list belongs to the services: ending its work is all that is asked here, the
    // last reference frees it.
    if (List != nullptr && !IsSupportedPersonality(FProjectPersonality)) List->IntfDestroyObject();
}

// Cancel is left untouched, so no operation is vetoed from here.
void TVtrApiProxy::OnFileNotification(TObject* /*Sender*/, int32_t NotifyCode,
                                      const String& FileName, bool& /*Cancel*/) {
    try {
        String Name = vtrfiles::ExtractFileName(FileName);
        // A package installed while a project is open has missed that project's change
        // notification, so it attaches itself now.
        if (NotifyCode == ide::ofnPackageInstalled && SameText(Name, SVantorPackage) &&
            FServices.ModuleServices()->GetActiveProject())
            AttachToProject();
        if (NotifyCode == ide::ofnPackageUninstalled && SameText(Name, SVantorPackage))
            TVtrUtils::AddLogMessage("***** Uninstal Vantor *****");
        if (NotifyCode == ide::ofnFileClosing && TVtrUtils::IsProject(FileName)) {
            // The tool window hears of the closing while the services still exist; the reference
            // goes afterwards, and with it access to the list.
            UnloadAssembly();
            FEvents->OnProjectClosed();
            FVtrInteropServices = {};
            FIsProjectOpened = false;
        }
        if (NotifyCode == ide::ofnActiveProjectChanged) ActiveProjectChanged(FileName);
    } catch (const std::exception& E) {
        TVtrUtils::AddLogMessage("TVtrApiProxy.OnFileNotification - failed!");
        TVtrUtils::AddLogMessage(
            Format("File Notification: FileName: %s,\r\n\t\t\t\t NotifyCode: %s",
                   {FileName, ide::FileNotificationName(NotifyCode)}));
        LogProxyException(E.what());
    }
}

// Replaces everything tied to a project: the old services go first, then new ones are made for the
// project that is active now. FileName serves the log alone; the project itself comes from the
// module services.
void TVtrApiProxy::ActiveProjectChanged(const String& FileName) {
    TVtrUtils::AddLogMessage("");
    TVtrUtils::AddLogMessage("***** Project opening: " + vtrfiles::ExtractFileName(FileName) +
                             " *****");
    TVtrUtils::AddLogMessage("Try unload assembly...");
    // Has to precede the assignment of FProjectPersonality, as UnloadAssembly goes by the
    // personality of the previous project.
    UnloadAssembly();
    FVtrInteropServices = {};
    auto Project = FServices.ModuleServices()->GetActiveProject();
    if (!Project) return;
    FProjectPersonality = Project->GetPersonality();
    if (IsSupportedPersonality(FProjectPersonality)) {
        TVtrUtils::AddLogMessage("Try create win32 instances of TVtrInteropServices");
        if (FConfiguration) FConfiguration->SetAcitvePersonality(0);
        FVtrInteropServices =
            TSharedRef<TVtrInteropServices>(new TVtrInteropServices(FServices, FClock));
    } else {
        TVtrUtils::AddLogMessage("Try create CLR instances of TVtrInteropServices");
        try {
            if (FConfiguration) FConfiguration->SetAcitvePersonality(1);
        } catch (const std::exception& E) {
            TVtrUtils::AddLogMessage(String("Failed to create Ole object: ") + E.what());
            FVtrInteropServices = {};
        }
    }
    // Only the supported branch creates services, so any other personality stops here with the
    // project counted as not open.
    if (!FVtrInteropServices) {
        FIsProjectOpened = false;
        return;
    }
    TVtrUtils::AddLogMessage("Try register configuration service in TVtrInteropService");
    // The configuration is handed over before CreateObjects runs, and the list is fetched after
    // it.
    FVtrInteropServices->RegisterConfigurationService(FConfiguration.Get());
    FVtrInteropServices->CreateObjects();
    TSharedRef<TDataSetList> List = FVtrInteropServices->GetDataSetList();
    if (!List) throw EAssertionFailed("Dataset list is not created");
    // When the registered form is hidden, the list is sent dormant before any build; with no form
    // registered this step is skipped.
    if (FToolWindow != nullptr && !FToolWindow->Visible()) List->GoDormant();
    TVtrUtils::AddLogMessage("Try register events");
    // Registered before the build below, so the list already has its receiver when that work
    // starts.
    List->RegisterEvents(FEvents.Get());
    if (FProjectPersonality == SPersonalityDelphi) {
        TVtrUtils::AddLogMessage("Try build DataSet list");
        List->BuildDataSetList(true);
    }
    TVtrUtils::AddLogMessage("Try register project notifier");
    List->IntfRegisterProjectNotifier();
    // The flag is set before the events go out, so a handler that asks finds the project open. The
    // name follows as a separate event, read from the new list.
    FIsProjectOpened = true;
    FEvents->OnProjectOpened();
    FEvents->OnProjectRenamed(GetActiveProjectName());
}

} // namespace zemfa
