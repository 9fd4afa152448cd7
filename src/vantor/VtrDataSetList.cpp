/*
 * Keeps a model of the open project's datasets, connections and forms as wrapper objects in three
 * lists, for use inside a form designer. A build walks the project's modules, wraps each form's
 * components in a scratch list and merges them into the lists, where a wrapper already known keeps
 * its identity. Events of the service manager and the designer are bound to the list in its
 * constructor. Deleting takes two steps: wrappers are first marked and noted, and DeleteItems
 * later removes those still marked. Selection is tracked through a list of noted wrappers and a
 * separate cache. Shutdown releases the timers first and the service manager last, and most
 * methods that use the manager test whether it is still there.
 */
#include "vantor/VtrDataSetList.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KyDataSet.h"
#include "dbaccess/KySQL.h"
#include "idesim/SimIde.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrFieldAttr.h"
#include "vantor/VtrFileNames.h"
#include "vantor/VtrKindCast.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrUtils.h"
#include "widgets/Timers.h"

#include <unordered_map>

namespace zemfa {

using namespace std::placeholders;

// SQL command components count as datasets too, so a wrapper in the dataset list need not stand
// for a TDataSet. Code that touches fields therefore casts first.
bool IsDataSetLike(const TComponent* Component) {
    // Most of a form's components are fields: one cast that succeeds settles them.
    if (KindCast<const TField>(Component) != nullptr) return false;
    return KindCast<const TDataSet>(Component) != nullptr ||
           KindCast<const TCustomKySQL>(Component) != nullptr;
}

// Null also comes back for a component of neither kind, so a caller can't tell that case from a
// missing connection.
TCustomKyConnection* DataSetConnection(const TComponent* Component) {
    if (auto* DataSet = KindCast<const TCustomKyDataSet>(Component))
        return DataSet->GetConnection();
    if (auto* Sql = KindCast<const TCustomKySQL>(Component)) return Sql->GetConnection();
    return nullptr;
}

// Gives "Db {MainForm}" for a connection Db owned directly by MainForm, and an empty name for no
// connection.
String ConnectionSessionName(const TComponent* Connection) {
    if (Connection == nullptr) return String();
    // A form's datasets mostly share one connection, and a change of the form asks each:
    // the last name made is kept with the names it was made of, so a renamed connection
    // or form (or another one at the same address) makes it anew.
    struct TLast {
        const TComponent* Connection = nullptr;
        const TComponent* Root = nullptr;
        String Name, RootName, Session;
    };
    // One entry for each thread, so no lock is needed. The two kept pointers are only compared and
    // never followed, so they may outlive their components.
    thread_local TLast Last;
    const TComponent* Root = Connection->Owner();
    // A connection with no owner, or one whose owner is itself owned (it sits on a frame), goes
    // past the kept entry: the entry knows only the direct owner's name, and here the name depends
    // on the whole path and the design root.
    if (Root == nullptr || Root->Owner() != nullptr)
        return TDataSetList::MakeSessionName(ide::ComponentPath(Connection),
                                             ide::ComponentName(ide::DesignRootOf(Connection)));
    if (Last.Connection != Connection || Last.Root != Root || Last.Name != Connection->Name() ||
        Last.RootName != Root->Name())
        Last = {Connection, Root, Connection->Name(), Root->Name(),
                TDataSetList::MakeSessionName(Connection->Name(), Root->Name())};
    return Last.Session;
}

// Asks the live connection first. Without one it falls back on the link text kept by the designer,
// so the session can be named although the connection's object is not at hand.
String LiveSessionName(const TComponent* DataSet) {
    if (const TCustomKyConnection* Connection = DataSetConnection(DataSet))
        return ConnectionSessionName(Connection);
    const String Kept = ide::KeptLink(DataSet, "Connection");
    // Split at the first dot: "Data.Db" gives "Db {Data}", and "Data.Frame1.Db" gives "Frame1.Db
    // {Data}", with the frame left in the connection's part. A text without a dot names no form
    // and gives an empty session.
    const size_t Dot = Kept.find('.');
    if (Dot == String::npos) return String();
    return TDataSetList::MakeSessionName(Kept.substr(Dot + 1), Kept.substr(0, Dot));
}

namespace {

String DsListConnectionName(const TComponent* Component) {
    TCustomKyConnection* Connection = DataSetConnection(Component);
    return Connection != nullptr ? ide::ComponentPath(Connection) : String();
}

void LogDsListFailure(const char* Where, const std::exception& E) {
    TVtrUtils::AddLogMessage(Where);
    TVtrUtils::AddLogMessage(String("Exception.Message is '") + E.what() + "'");
}

} // namespace

// Scratch list of one build step: the wrappers of one form's components, merged into
// the list's own afterwards.
class TComponentList {
public:
    // Holds references to the list and the editor and must not outlive either. GetDsListFromModule
    // makes it as a local for one module.
    TComponentList(TDataSetList& Owner, ide::IFormEditor& FormEditor, bool Cpp)
        : FOwner(Owner), FFormEditor(FormEditor), FCpp(Cpp) {}

    // Components owned by the form's root that Accept takes, wrapped by Make.
    template <class T, class TAccept> std::vector<TSharedRef<T>> Build(TAccept Accept) {
        std::vector<TSharedRef<T>> Items;
        auto RootIntf = FFormEditor.GetRootComponent();
        TComponent* Root = RootIntf ? RootIntf->GetComponentHandle() : nullptr;
        if (Root == nullptr) return Items;
        // The unit's name is the form file's name with another extension: Main.dfm becomes
        // Main.pas, or Main.CPP in a C++ project.
        String UnitName =
            vtrfiles::ChangeFileExt(FFormEditor.GetFileName(), FCpp ? ".CPP" : ".pas");
        // The form's components and those of the frames placed on it ("Frame.Name").
        ide::ForEachDesigned(*Root, [&](TComponent& Item) {
            TComponent* Component = &Item;
            if (!Accept(Component)) return;
            auto Attr =
                MakeSharedObject<T>(nullptr, Component->ClassName(), &FOwner.SvcManager(), &FOwner);
            Attr->SetFormName(ide::ComponentName(Root));
            Attr->SetUnitName(UnitName);
            Attr->SetComponent(Component);
            Attr->SetComponentName(ide::ComponentPath(Component));
            // T is known at compile time, so only the branch for the wrapper type being built is
            // instantiated, and the other types need no session or connected setters.
            if constexpr (std::is_same_v<T, TDataSetAttr>) {
                Attr->SetSessionName(DsListConnectionName(Component));
                // An SQL command component is wrapped as well but is not a TDataSet, so it is left
                // without this field reading.
                if (dynamic_cast<TDataSet*>(Component) != nullptr) {
                    Attr->IntfUpdateFields();
                    Attr->UpdateFieldDefs(false);
                }
            }
            if constexpr (std::is_same_v<T, TConnectionAttr>) {
                if (auto* Connection = dynamic_cast<TCustomKyConnection*>(Component))
                    Attr->SetConnected(Connection->Connected());
            }
            Items.push_back(std::move(Attr));
        });
        return Items;
    }

    // A wrapper already known by form and component name (exact case) keeps its
    // identity: only its names are refreshed.
    template <class T>
    static void AddOrReplace(std::vector<TSharedRef<T>>& Items, TAttrList<T>& BaseList) {
        if (Items.empty()) return;
        // One pass over the list finds the known wrappers of the forms being merged, so
        // a project's build stays linear in its size.
        std::vector<String> Forms;
        // Build gives each wrapper of a call the same form name, so this list holds one entry
        // there and the linear searches stay cheap.
        for (const auto& Item : Items)
            if (std::find(Forms.begin(), Forms.end(), Item->FormName()) == Forms.end())
                Forms.push_back(Item->FormName());
        // Usually none: the forms of a build are new to the list.
        const bool AnyKnown = std::any_of(Forms.begin(), Forms.end(), [&](const String& Form) {
            return BaseList.CountOfForm(Form) > 0;
        });
        // Keyed by form name, a zero character and component name. The separator keeps pairs apart
        // that would otherwise join to the same text, such as "AB" with "C" and "A" with "BC".
        std::unordered_map<String, T*> Known;
        // AnyKnown stands in the loop's condition, so a merge of forms new to the list doesn't
        // walk it at all.
        for (int32_t I = 0; AnyKnown && I < BaseList.Count(); ++I) {
            T* Attr = BaseList[I];
            if (std::find(Forms.begin(), Forms.end(), Attr->FormName()) != Forms.end())
                Known.emplace(Attr->FormName() + '\0' + Attr->ComponentName(), Attr);
        }
        for (auto& Item : Items) {
            auto It = Known.find(Item->FormName() + '\0' + Item->ComponentName());
            if (It == Known.end()) {
                BaseList.Add(Item.Get());
                continue;
            }
            // The list keeps its old wrapper, and pointers to it stay good. The new one from the
            // scratch list is dropped together with Items.
            T* Existing = It->second;
            Existing->SetComponentName(Item->ComponentName());
            if constexpr (std::is_same_v<T, TDataSetAttr>) {
                if (dynamic_cast<TDataSet*>(Existing->Component()) != nullptr)
                    Existing->UpdateFieldDefs(false);
            }
        }
    }

private:
    TDataSetList& FOwner;
    ide::IFormEditor& FFormEditor;
    bool FCpp;
};

// ---- Life cycle ----

TDataSetList::TDataSetList(ide::IServices& Services, TClock* Clock) {
    TVtrUtils::AddLogMessage("Try create TDataSetList instance...");
    // The deferred callbacks are made before the service manager, so they exist by the time an
    // event handler bound below can run.
    FDefferdDeleteDataSet = std::make_unique<TDefferdDeleteDataSet>(this);
    FDefferedAddField = std::make_unique<TDefferedFieldCallback>(this, 3);
    FDefferedDeleteField = std::make_unique<TDefferedFieldCallback>(this, 4);
    FDefferedOnSessionChange = std::make_unique<TDefferedOnSessionChange>(this);
    FDefferedDescendantFieldCallBack = std::make_unique<TDefferedDescendantFieldCallBack>(this);
    FDefferedResyncForm = std::make_unique<TDefferedResyncForm>(this);
    // A clock passed in drives the timers of all the callbacks made above. With null each timer
    // keeps the clock it has. A callback added to the class has to be added to this list too.
    if (Clock != nullptr)
        for (TDefferedCallback* Callback :
             {static_cast<TDefferedCallback*>(FDefferdDeleteDataSet.get()),
              static_cast<TDefferedCallback*>(FDefferedAddField.get()),
              static_cast<TDefferedCallback*>(FDefferedDeleteField.get()),
              static_cast<TDefferedCallback*>(FDefferedOnSessionChange.get()),
              static_cast<TDefferedCallback*>(FDefferedDescendantFieldCallBack.get()),
              static_cast<TDefferedCallback*>(FDefferedResyncForm.get())})
            Callback->Timer().SetClock(Clock);
    FSvcManager = std::make_unique<TSvcManager>(Services, nullptr, this);
    TSvcManager& Svc = *FSvcManager;
    // The handlers are bound to the bare this pointer, so the manager must not call them once the
    // list is gone. Shutdown destroys the manager for that reason, at the latest from the
    // destructor.
    Svc.FComponentRenamed = std::bind(&TDataSetList::OnComponentRenamed, this, _1, _2, _3, _4);
    // An empty handler: the event is taken and ignored, as is the insertion of an item below.
    Svc.FOnPackageInstalled = [](TObject*) {};
    Svc.FFileNotification = std::bind(&TDataSetList::OnFileNotification, this, _1, _2, _3, _4);
    Svc.FOnProjectDestroyed = std::bind(&TDataSetList::OnProjectClose, this, _1);
    Svc.FOnModuleRenamed = std::bind(&TDataSetList::OnModuleRenamed, this, _1, _2, _3);
    Svc.FOnSelectionChanged = std::bind(&TDataSetList::OnSelectionChanged, this, _1, _2);
    TDesignNotification& Design = Svc.DesignNotification();
    Design.FOnItemsModified = std::bind(&TDataSetList::OnItemModified, this, _1, _2);
    Design.FOnItemDeleted = std::bind(&TDataSetList::OnItemDeleted, this, _1, _2, _3);
    Design.FOnItemInserted = [](TObject*, ide::IDesigner*, TComponent*) {};
    TVtrUtils::AddLogMessage("TDataSetList instance created");
}

TDataSetList::~TDataSetList() {
    Shutdown();
}

// Reached from IntfDestroyObject and again from the destructor, so it has to stand a second run:
// by then the pointers are null and the lists empty, and resetting them does nothing.
void TDataSetList::Shutdown() noexcept {
    try {
        // Callbacks first: their timers go with them.
        FDefferdDeleteDataSet.reset();
        FDefferedAddField.reset();
        FDefferedDeleteField.reset();
        FDefferedOnSessionChange.reset();
        FDefferedDescendantFieldCallBack.reset();
        FDefferedResyncForm.reset();
        // Clear leaves the selection cache alone, so it is emptied here, or its references would
        // keep wrappers alive past the manager.
        FSelectionChache.clear();
        Clear();
        // Last, because the wrappers were given a pointer to the manager when they were made. The
        // list's own references to them are gone by now.
        FSvcManager.reset();
    } catch (const std::exception& E) {
        LogDsListFailure("TDataSetList.Destroy - failed", E);
    }
}

void TDataSetList::IntfDestroyObject() {
    Shutdown();
}

void TDataSetList::RegisterEvents(TEvents* Events) {
    // Takes a reference of its own, so the event sink lives at least as long as the list uses it.
    FEvents = TSharedRef<TEvents>::AddRefOf(Events);
    if (FSvcManager) FSvcManager->RegisterEvents(Events);
}

void TDataSetList::IntfRegisterConfigurationService(TVtrConfigurationService* Service) {
    FConfigurationService = TSharedRef<TVtrConfigurationService>::AddRefOf(Service);
    if (FSvcManager) FSvcManager->RegisterConfigurationService(Service);
}

void TDataSetList::IntfPreferencesWasChanged() {
    for (int32_t I = 0; I < GetCount(); ++I) {
        TDataSetAttr* DataSet = GetItem(I);
        for (int32_t F = 0; F < DataSet->GetFieldCount(); ++F)
            DataSet->GetField(F)->EnumDBControlList(true);
        for (int32_t F = 0; F < DataSet->GetFieldDefsCount(); ++F)
            DataSet->GetFieldDefs(F)->EnumDBControlList(true);
        DataSet->EnumDBControlList(true);
    }
}

void TDataSetList::EnableEvents(uint8_t Event) {
    // One bit for each event: event 3 is the mask 8. Numbers from 32 up are ignored, as shifting a
    // 32-bit value that far is undefined. The bits don't count, so one EnableEvents undoes several
    // DisableEvents calls.
    if (Event < 32) FDisabledEvents &= ~(1u << Event);
}

void TDataSetList::DisableEvents(uint8_t Event) {
    if (Event < 32) FDisabledEvents |= 1u << Event;
}

bool TDataSetList::ScanAllForms() const {
    // A build can't choose its modules without the preferences, so a missing service throws here.
    // BuildDataSetList may have cleared the list already by then.
    if (!FConfigurationService) throw EAssertionFailed("Configuration services is not registered");
    return SameText(FConfigurationService->GetPreferences().GetValueByName("ScanAllForms"), "True");
}

// ---- Building ----

void TDataSetList::BuildDataSetList(bool AClear) {
    // While the list is dormant a build does nothing. Resurrect is the way back.
    if (FDormant || !FSvcManager) return;
    // Comes before the project is looked up, so with no active project a clearing build leaves the
    // lists empty.
    if (AClear) Clear();
    auto Project = FSvcManager->GetActivePrj();
    if (!Project) return;
    FBuildInProgress = true;
    // Resets the flag on each way out, also when ScanAllForms or a module throws. A flag left set
    // would make the list look busy for good.
    struct TBuildFlag {
        bool& Flag;
        ~TBuildFlag() { Flag = false; }
    } Reset{FBuildInProgress};
    auto ModuleSvc = FSvcManager->GetModuleSvc();
    // Two ways to pick modules: with the preference set, all forms and data modules of the
    // project, opening those not found open; otherwise only the modules the module service already
    // has, as far as they belong to the project.
    if (ScanAllForms()) {
        for (int32_t I = 0; I < Project->GetModuleCount(); ++I) {
            auto Info = Project->GetModule(I);
            if (Info->GetModuleType() != ide::omtForm &&
                Info->GetModuleType() != ide::omtDataModule)
                continue;
            if (!IsUnitFileName(Info->GetFileName())) continue;
            auto Module = ModuleSvc->FindModule(Info->GetFileName());
            if (Module) {
                FSvcManager->AddFormNotifier(Module.Get());
                FSvcManager->AddModuleNotifier(Module.Get());
            } else {
                Module = FSvcManager->OpenModule(Info.Get());
            }
            // Opening can yield no module. That form is skipped and the build goes on with the
            // next.
            if (Module) GetDsListFromModule(Module.Get());
        }
    } else {
        for (int32_t I = 0; I < ModuleSvc->GetModuleCount(); ++I) {
            auto Module = ModuleSvc->GetModule(I);
            if (!FSvcManager->IsModuleFromProject(Module->GetFileName())) continue;
            FSvcManager->AddModuleNotifier(Module.Get());
            FSvcManager->AddFormNotifier(Module.Get());
            GetDsListFromModule(Module.Get());
        }
    }
    // Raised once, after the last module. The build flag is still set while the handler runs, as
    // the guard resets it only on leaving the method.
    if (IsEventEnabled(deDataSetListLoad) && FEvents) FEvents->OnProjectOpened();
}

void TDataSetList::GetDsListFromModule(ide::IModule* Module) {
    auto Editor = TSvcManager::GetFormEditor(Module);
    // Done before the test for an editor below: with no active form editor yet, the one of this
    // module becomes active.
    if (FSvcManager->GetActiveFormEditor() == nullptr)
        FSvcManager->SetActiveFormEditor(Editor.Get());
    if (!Editor) return;
    auto Project = FSvcManager->GetActivePrj();
    bool Cpp = Project && Project->GetPersonality() == "CPlusPlusBuilder.Personality";
    TComponentList List(*this, *Editor, Cpp);
    auto DataSets = List.Build<TDataSetAttr>([](TComponent* C) { return IsDataSetLike(C); });
    TComponentList::AddOrReplace(DataSets, FItem);
    // Only wrappers the list took over get their links set up. One whose form and name were
    // already known was not added, and Holds is false for it.
    for (const auto& DataSet : DataSets)
        if (FItem.Holds(DataSet.Get())) InitLinks(DataSet.Get());
    auto Connections = List.Build<TConnectionAttr>(
        [](TComponent* C) { return KindCast<TCustomKyConnection>(C) != nullptr; });
    TComponentList::AddOrReplace(Connections, FConnectionItem);
}

void TDataSetList::SetActiveDesignerModified() {
    if (!FSvcManager) return;
    if (ide::IDesigner* Designer = FSvcManager->GetActiveDesigner()) Designer->Modified();
}

String TDataSetList::GetActiveProjectName() {
    if (!FSvcManager) return String();
    FSvcManager->GetActivePrj();
    return FSvcManager->ProjectName();
}

void TDataSetList::Resurrect() {
    if (!FDormant) return;
    // Has to come before the build, which returns at once while the list is dormant.
    FDormant = false;
    BuildDataSetList(true);
    if (FEvents) FEvents->OnRefreshDatasetList(String(), rmFullRefresh);
}

TDataSetAttr* TDataSetList::IntfGetMasterDataSet(TDataSetAttr* Source) const {
    if (Source == nullptr) return nullptr;
    // Goes from the dataset to its master source and from there to the dataset behind it, and then
    // looks up that one's wrapper. Other kinds of component have no master here.
    auto* DataSet = KindCast<TCustomKyDataSet>(Source->Component());
    if (DataSet == nullptr || DataSet->MasterSource() == nullptr) return nullptr;
    return GetDataSetAttrByObj(DataSet->MasterSource()->DataSet());
}

// ---- Look-ups ----

int32_t TDataSetList::IndexOfObject(const TComponent* Obj) const {
    for (int32_t I = 0; I < FItem.Count(); ++I)
        if (FItem[I]->Component() == Obj) return I;
    return -1;
}

// Both names must match in exact case, as in AddOrReplace. GetConnectionAttr, in contrast, ignores
// the case of the connection's name.
int32_t TDataSetList::IndexOfName(const String& FormName, const String& DataSetName) const {
    for (int32_t I = 0; I < FItem.Count(); ++I)
        if (FItem[I]->ComponentName() == DataSetName && FItem[I]->FormName() == FormName) return I;
    return -1;
}

TFieldAttr* TDataSetList::GetFieldAttrByObj(const TComponent* Obj) const {
    int32_t Index;
    TDataSetAttr* DataSetAttr = FindDataSetByFieldObj(Obj, Index);
    return DataSetAttr != nullptr ? DataSetAttr->FieldAttrByObject(Obj) : nullptr;
}

// Index is both the loop's counter and the result: the position of the dataset found, or -1
// together with a null return. Each dataset is asked in turn, so the cost grows with the list.
TDataSetAttr* TDataSetList::FindDataSetByFieldObj(const TComponent* Obj, int32_t& Index) const {
    for (Index = 0; Index < FItem.Count(); ++Index)
        if (FItem[Index]->FieldAttrByObject(Obj) != nullptr) return FItem[Index];
    Index = -1;
    return nullptr;
}

TConnectionAttr* TDataSetList::GetConnectionAttr(const String& FormName,
                                                 const String& ConnectionName) const {
    return FConnectionItem.FindInForm(FormName, [&](TConnectionAttr* Attr) {
        return SameText(Attr->ComponentName(), ConnectionName);
    });
}

TFormAttr* TDataSetList::GetFormAttr(const String& FormName) const {
    return FFormItem.FindInForm(FormName, [](TFormAttr*) { return true; });
}

TFormAttr* TDataSetList::GetFormAttr(const TComponent* Component) const {
    for (int32_t I = 0; I < FFormItem.Count(); ++I)
        if (FFormItem[I]->Component() == Component) return FFormItem[I];
    return nullptr;
}

TFormAttr* TDataSetList::CreateFormAttr(TComponent* Component) {
    // Doesn't look for a wrapper that is already there, so a caller should try GetFormAttr first
    // or the form gets a second one.
    auto Attr =
        MakeSharedObject<TFormAttr>(nullptr, Component->ClassName(), FSvcManager.get(), this);
    String Name = ide::ComponentName(Component);
    if (ide::IDesigner* Designer =
            FSvcManager ? FSvcManager->Services().FindRootDesigner(Component) : nullptr)
        Attr->SetUnitName(Designer->ModuleFileName());
    // The names are set before Add, because the list finds its wrappers by form and unit name. The
    // bare pointer returned stays good as long as the list holds the wrapper.
    Attr->SetFormName(Name);
    Attr->SetComponentName(Name);
    Attr->SetComponent(Component);
    FFormItem.Add(Attr.Get());
    return Attr.Get();
}

String TDataSetList::MakeSessionName(const TComponent* Connection) {
    return ConnectionSessionName(Connection);
}

String TDataSetList::MakeSessionName(const String& Name, const String& OwnerName) {
    // A session needs both parts. An empty result stands for no session, never for half a name.
    if (Name.empty() || OwnerName.empty()) return String();
    // Built on every form change for each of its datasets: no format parsing.
    String Session;
    // The 3 is for the space and the two braces: "Db" and "Main" give "Db {Main}", 2 + 4 + 3 = 9
    // characters, so the text is allocated at most once.
    Session.reserve(Name.size() + OwnerName.size() + 3);
    Session.append(Name).append(" {").append(OwnerName).append("}");
    return Session;
}

// Marks the wrappers of a unit that is about to go but removes none; DeleteItems does that later.
// It also gathers the names of the unit's forms to find datasets elsewhere that link to them.
void TDataSetList::PrepareDelete(const String& FileName) {
    std::vector<String> Modules;
    auto Note = [&Modules](const String& FormName) {
        // In upper case, as the index of linked modules is searched by this text, and names
        // differing only in case make one entry.
        const String Module = UpperCase(FormName);
        if (std::find(Modules.begin(), Modules.end(), Module) == Modules.end())
            Modules.push_back(Module);
    };
    for (TDataSetAttr* Attr : FItem.InUnit(FileName)) {
        Attr->SetDeleted(true);
        Note(Attr->FormName());
    }
    // The unit's connections go with it; their groups stay for what still names them.
    for (TConnectionAttr* Attr : FConnectionItem.InUnit(FileName)) {
        Attr->SetDeleted(true);
        Note(Attr->FormName());
    }
    // Form wrappers are not marked here. Their names still count, so that links into a form
    // without datasets or connections of its own are found as well.
    for (TFormAttr* Attr : FFormItem.InUnit(FileName))
        Note(Attr->FormName());
    // Datasets of other forms that link into the unit's module (a master through its
    // data source) see their links again once the module is gone.
    for (const String& Module : Modules) {
        // Several datasets may link into one module, hence a range. Those marked deleted above are
        // passed over, and for the rest the whole form is handed to the deferred resync, to be
        // looked at after the module has gone.
        auto [First, Last] = FByLinkedModule.equal_range(Module);
        for (auto It = First; It != Last; ++It)
            if (TComponent* Component = It->second->Component(); Component != nullptr)
                if (!It->second->Deleted())
                    FDefferedResyncForm->AddForm(ide::DesignRootOf(Component));
    }
}

// Notes only wrappers the dataset or connection list holds, so scratch wrappers of a build never
// get in. The reference taken keeps the wrapper alive until DeleteItems or Clear.
void TDataSetList::NoteDeleted(TCustomComponentAttr* Attr) {
    auto* DataSet = dynamic_cast<TDataSetAttr*>(Attr);
    auto* Connection = dynamic_cast<TConnectionAttr*>(Attr);
    if ((DataSet != nullptr && FItem.Holds(DataSet)) ||
        (Connection != nullptr && FConnectionItem.Holds(Connection)))
        FMarkedDeleted.push_back(TSharedRef<TCustomComponentAttr>::AddRefOf(Attr));
}

void TDataSetList::NoteSelected(TCustomComponentAttr* Attr) {
    // Taken without a test. SelectedWrappers sorts out later what is still selected and still in a
    // list.
    FMarkedSelected.push_back(TSharedRef<TCustomComponentAttr>::AddRefOf(Attr));
}

namespace {

// The wrappers once, in a fixed order.
std::vector<TCustomComponentAttr*> Distinct(std::vector<TCustomComponentAttr*> Attrs) {
    // A wrapper may be both noted and in the selection cache. std::unique drops only equal
    // neighbours, so the pointers are sorted first; the order is that of their addresses.
    std::sort(Attrs.begin(), Attrs.end());
    Attrs.erase(std::unique(Attrs.begin(), Attrs.end()), Attrs.end());
    return Attrs;
}

} // namespace

std::vector<TCustomComponentAttr*> TDataSetList::DeletedWrappers() const {
    std::vector<TCustomComponentAttr*> Attrs;
    // The mark is tested again, since it may have been taken back after the wrapper was noted.
    // Field wrappers can come only from the selection cache, as NoteDeleted takes none.
    for (const auto& Attr : FMarkedDeleted)
        if (Attr->Deleted()) Attrs.push_back(Attr.Get());
    for (const auto& Attr : FSelectionChache)
        if (Attr->Deleted()) Attrs.push_back(Attr.Get());
    return Distinct(std::move(Attrs));
}

std::vector<TCustomComponentAttr*> TDataSetList::SelectedWrappers() const {
    std::vector<TCustomComponentAttr*> Attrs;
    for (const auto& Attr : FMarkedSelected) {
        auto* DataSet = dynamic_cast<TDataSetAttr*>(Attr.Get());
        auto* Connection = dynamic_cast<TConnectionAttr*>(Attr.Get());
        // A noted wrapper may have been removed from its list since, or have been a scratch one,
        // so being selected is not enough. Entries of the cache below need only be selected.
        if (Attr->Selected() && ((DataSet != nullptr && FItem.Holds(DataSet)) ||
                                 (Connection != nullptr && FConnectionItem.Holds(Connection))))
            Attrs.push_back(Attr.Get());
    }
    for (const auto& Attr : FSelectionChache)
        if (Attr->Selected()) Attrs.push_back(Attr.Get());
    return Distinct(std::move(Attrs));
}

// Change is a generic lambda, as the three lists have different types. A wrapper in none of them,
// such as one still being filled before Add, changes nothing.
template <class TChange>
void TDataSetList::ChangeHolder(TCustomComponentAttr* Attr, TChange Change) {
    // Field wrappers come by the hundred thousand: no casts for them.
    if (FItem.Holds(Attr))
        Change(FItem);
    else if (FConnectionItem.Holds(Attr))
        Change(FConnectionItem);
    else if (FFormItem.Holds(Attr))
        Change(FFormItem);
}

void TDataSetList::NoteFormName(TCustomComponentAttr* Attr, const String& OldName) {
    // Passes the old name on so that the list can find the entry the wrapper was filed under.
    // NoteUnitName does the same for units.
    ChangeHolder(Attr, [&](auto& List) { List.FormNameChanged(Attr->Index(), OldName); });
}

void TDataSetList::NoteUnitName(TCustomComponentAttr* Attr, const String& OldName) {
    ChangeHolder(Attr, [&](auto& List) { List.UnitNameChanged(Attr->Index(), OldName); });
}

void TDataSetList::DeleteItems() {
    // The marks are moved out first, so that a wrapper noted during the removal goes into the
    // fresh list and can't upset this loop. The references in Marked also keep each wrapper alive
    // until the end.
    std::vector<TSharedRef<TCustomComponentAttr>> Marked = std::move(FMarkedDeleted);
    FMarkedDeleted.clear();
    for (const auto& Attr : Marked) {
        // A mark taken back in the meantime saves the wrapper, for instance when its component
        // turned up again.
        if (!Attr->Deleted()) continue;
        if (auto* DataSet = dynamic_cast<TDataSetAttr*>(Attr.Get())) {
            // Links are emptied only for a dataset the list really held, so that the index of
            // linked modules doesn't lead to a removed wrapper.
            if (FItem.Remove(DataSet)) IndexLinks(DataSet, {});
        } else if (auto* Connection = dynamic_cast<TConnectionAttr*>(Attr.Get())) {
            FConnectionItem.Remove(Connection);
        }
    }
}

void TDataSetList::Clear() {
    FMarkedDeleted.clear();
    FMarkedSelected.clear();
    // Emptied before the lists, as its entries point to wrappers that the lists keep alive.
    FByLinkedModule.clear();
    FSessionChanges.clear();
    FItem.Clear();
    FConnectionItem.Clear();
    FFormItem.Clear();
}

void TDataSetList::ClearSelectionCache() {
    // Unselecting has to come before the pruning below, or these wrappers would count as selected
    // and stay noted.
    for (auto& Attr : FSelectionChache)
        Attr->SetSelected(false);
    FSelectionChache.clear();
    // What is no longer selected is forgotten, so that the list stays short.
    std::erase_if(FMarkedSelected, [](const auto& Attr) { return !Attr->Selected(); });
}

void TDataSetList::CloseDeleteBracket() {
    if (!FNeedEndUpdate) return;
    // Reset before the event goes out, so that a call coming back through EndUpdate finds the
    // bracket closed and EndUpdate is sent once for each bracket.
    FNeedEndUpdate = false;
    EnableEvents(deSelectionChanged);
    if (FEvents) FEvents->EndUpdate(false);
}

TConnectionAttr* TDataSetList::CreateConnectionAttr(TComponent* Component) {
    auto Attr =
        MakeSharedObject<TConnectionAttr>(nullptr, Component->ClassName(), FSvcManager.get(), this);
    if (ide::IDesigner* Designer =
            FSvcManager ? FSvcManager->Services().FindRootDesigner(Component) : nullptr)
        Attr->SetUnitName(Designer->ModuleFileName());
    // Filed under the outermost form with the path as its name: a connection Db on Frame1 of
    // MainForm becomes "Frame1.Db" of MainForm, the same naming as in Build.
    Attr->SetFormName(ide::ComponentName(ide::DesignRootOf(Component)));
    Attr->SetComponentName(ide::ComponentPath(Component));
    Attr->SetComponent(Component);
    FConnectionItem.Add(Attr.Get());
    return Attr.Get();
}

TDataSetAttr* TDataSetList::FindDataSetAncestor(TComponent* Component, const String& Name) const {
    // Only a component inherited from an ancestor form, and owned directly by a design root, has
    // something to look for.
    if (Component == nullptr || !ide::IsFromAncestor(Component)) return nullptr;
    auto* Root = dynamic_cast<ide::TDesignRoot*>(Component->Owner());
    if (Root == nullptr) return nullptr;
    for (int32_t I = 0; I < FItem.Count(); ++I) {
        TComponent* Candidate = FItem[I]->Component();
        auto* CandidateRoot =
            Candidate != nullptr ? dynamic_cast<ide::TDesignRoot*>(Candidate->Owner()) : nullptr;
        // The candidate's form must be of the class this form descends from: for a form with the
        // ancestor class TBase, a dataset of the same name on the form whose class is TBase. Only
        // the direct ancestor is tried, and class names match regardless of case.
        if (CandidateRoot != nullptr && CandidateRoot != Root &&
            SameText(CandidateRoot->FormClass(), Root->AncestorClass()) &&
            FItem[I]->ComponentName() == Name)
            return FItem[I];
    }
    return nullptr;
}

namespace {

// Looks only at the root's direct components and takes the first source bound to the dataset. A
// null root simply has none, which lets the caller try several roots in a row.
TDataSource* DsListSourceOf(TComponent* Root, TDataSet* DataSet) {
    if (Root == nullptr) return nullptr;
    for (int32_t I = 0; I < Root->ComponentCount(); ++I)
        if (auto* Source = dynamic_cast<TDataSource*>(Root->Components(I)))
            if (Source->DataSet() == DataSet) return Source;
    return nullptr;
}

} // namespace

TDataSource* TDataSetList::GetDataSource(ide::IDesigner* Designer, TDataSet* DataSet,
                                         TComponent* Dest, int32_t X, int32_t Y) {
    if (Designer == nullptr || DataSet == nullptr) return nullptr;
    ide::IDesigner* Own =
        FSvcManager ? FSvcManager->Services().FindRootDesigner(DataSet->Owner()) : nullptr;
    if (Own == nullptr) throw EAssertionFailed("The dataset's form has no designer");
    // A frame's dataset has its source in the frame: the one the form links to.
    if (TDataSource* Source = DsListSourceOf(DataSet->Owner(), DataSet)) return Source;
    // Next come the dataset's own form and then the form being worked on. A new source is made
    // only if none of the three has one, so repeated calls don't pile up sources.
    if (TDataSource* Source = DsListSourceOf(Own->GetRoot(), DataSet)) return Source;
    if (TDataSource* Source = DsListSourceOf(Designer->GetRoot(), DataSet)) return Source;
    // Set off from the given point: 100, 50 puts the source at 118, 73. It is bound to the dataset
    // right away, so that the next call finds it.
    auto* Source = dynamic_cast<TDataSource*>(
        Designer->CreateComponent("TDataSource", Dest, X + 18, Y + 23, 30, 30));
    if (Source == nullptr) throw EAssertionFailed("TDataSource was not created");
    Source->SetDataSet(DataSet);
    Designer->Modified();
    return Source;
}

void TDataSetList::IntfGetClassTypeByName(const String& ClassName, TControlType& ClassType) {
    // Walks up the parents by name until it meets TDataSet or TField: a class two steps below
    // TField answers ctField on the third pass. A name without class info is ctOther.
    const TClassInfo* Info = FindClassInfo(ClassName);
    if (Info == nullptr) {
        ClassType = ctOther;
        return;
    }
    // Guards against a parent chain that loops.
    for (int32_t Depth = 0; Info != nullptr && Depth < 64; ++Depth) {
        if (Info->Name == "TDataSet") {
            ClassType = ctDataSet;
            return;
        }
        if (Info->Name == "TField") {
            ClassType = ctField;
            return;
        }
        Info = Info->ParentName.empty() ? nullptr : FindClassInfo(Info->ParentName);
    }
}

void TDataSetList::Select(TComponent* Obj, bool AddToSelection) {
    if (!FSvcManager || Obj == nullptr) return;
    // The change made here must not come back as a selection event of the user's. The guard below
    // switches the event on again on each return.
    DisableEvents(deSelectionChanged);
    struct TReenable {
        TDataSetList& List;
        ~TReenable() { List.EnableEvents(deSelectionChanged); }
    } Reenable{*this};
    ide::IDesigner* Designer = FSvcManager->GetActiveDesigner();
    if (Designer == nullptr) return;
    try {
        if (!AddToSelection) {
            Designer->SelectComponent(Obj);
            return;
        }
        // The designer takes a whole selection at once, so adding means reading the present one,
        // appending to it and setting it again.
        auto Selections = ide::CreateSelectionList();
        Designer->GetSelections(*Selections);
        Selections->Add(Obj);
        Designer->SetSelections(*Selections);
    } catch (const std::exception&) {
        // Nothing selected: the designer keeps its selection.
    }
}

void TDataSetList::SelectFieldDefs(IVtrFieldDefAttr* Intf, bool AddToSelection) {
    auto* Def = dynamic_cast<TFieldDefsAttr*>(Intf);
    TFieldDef* Object = Def != nullptr ? Def->GetFieldDefComponent() : nullptr;
    if (!FSvcManager || Object == nullptr) return;
    ide::IDesigner* Designer = FSvcManager->GetActiveDesigner();
    if (Designer == nullptr) return;
    {
        // The inner block ends the guard's life before the designer is marked modified, so the
        // selection event is on again by then.
        DisableEvents(deSelectionChanged);
        struct TReenable {
            TDataSetList& List;
            ~TReenable() { List.EnableEvents(deSelectionChanged); }
        } Reenable{*this};
        try {
            auto Selections = ide::CreateSelectionList();
            // Without AddToSelection the list starts empty and the field definition replaces what
            // was selected.
            if (AddToSelection) Designer->GetSelections(*Selections);
            Selections->AddPersistent(Object);
            Designer->SetSelections(*Selections);
        } catch (const std::exception&) {
            // Nothing selected: the designer keeps its selection.
        }
    }
    SetActiveDesignerModified();
}

void TDataSetList::IntfSetSelections(const std::vector<TCustomComponentAttr*>& Items) {
    if (!FSvcManager || FSvcManager->GetActiveDesigner() == nullptr) return;
    std::vector<TComponent*> Objects;
    for (TCustomComponentAttr* Item : Items)
        if (Item != nullptr && !Item->Deleted() && Item->Component() != nullptr)
            Objects.push_back(Item->Component());
    // Tests what was asked for, not what is left: if the only item is deleted or has no component,
    // the selection stays as it is.
    if (Items.size() == 1) {
        if (Objects.empty()) return;
        // A single component is selected in the designer of its own form, which need not be the
        // active one. The active designer is the fallback.
        ide::IDesigner* Designer = FSvcManager->Services().FindRootDesigner(Objects[0]);
        if (Designer == nullptr) Designer = FSvcManager->GetActiveDesigner();
        try {
            Designer->SelectComponent(Objects[0]);
        } catch (const std::exception&) {
        }
        return;
    }
    auto Selections = ide::CreateSelectionList();
    for (TComponent* Object : Objects)
        Selections->Add(Object);
    DisableEvents(deSelectionChanged);
    try {
        // With no component left the designer isn't called, so a list of deleted items doesn't
        // empty the selection.
        if (Selections->Count() > 0) FSvcManager->GetActiveDesigner()->SetSelections(*Selections);
    } catch (const std::exception&) {
    }
    EnableEvents(deSelectionChanged);
}

void TDataSetList::CreateDefaultControl(const String& FormName, const String& DataSetName) {
    try {
        ide::IDesigner* Designer = FSvcManager ? FSvcManager->GetActiveDesigner() : nullptr;
        if (Designer == nullptr) return;
        // The dataset is looked up by name in the active designer; FormName plays no part in that
        // and is only handed on. Errors end up in the log and don't reach the caller.
        if (TDataSetAttr* Attr = GetDataSetAttrByObj(Designer->GetComponent(DataSetName)))
            Attr->IntfCreateControl(FormName, FormName, -1, -1, true);
    } catch (const std::exception& E) {
        TVtrUtils::AddLogMessage("TDataSetList.CreateDefaultControl - failed!");
        TVtrUtils::AddLogMessage(String("Exception.Message is '") + E.what() + "'");
    }
}

String DumpDataSetList(TDataSetList* List, TVtrConfigurationService* Config, bool ShowFieldType) {
    if (List == nullptr) return "no model\n";
    if (Config == nullptr) return "no configuration\n";
    TVtrPreferences& Prefs = Config->GetPreferences();
    // The preference is changed only for the time of the dump. Its value and the modified flag are
    // saved first, so that a dump leaves no trace in the configuration.
    const String Saved = Prefs.GetValueByName("ShowFieldType");
    const bool WasModified = Prefs.Modified();
    Prefs.SetValueByName("ShowFieldType", ShowFieldType ? "True" : "False");
    // Runs also when the dump throws. The flag is put back after the value, since setting the
    // value may raise it again.
    TScopeGuard Restore([&] {
        Prefs.SetValueByName("ShowFieldType", Saved);
        Prefs.SetModified(WasModified);
    });
    std::vector<TDataSetAttr*> Items;
    for (int32_t I = 0; I < List->GetCount(); ++I)
        Items.push_back(List->GetItem(I));
    // Sorted by form and component name, so the text doesn't depend on the order in which the
    // modules were built.
    std::sort(Items.begin(), Items.end(), [](TDataSetAttr* A, TDataSetAttr* B) {
        return A->FormName() + "." + A->ComponentName() < B->FormName() + "." + B->ComponentName();
    });
    String Out;
    for (TDataSetAttr* Attr : Items) {
        // One line for each dataset with its session, followed by its field definitions and then
        // its fields, both indented by two spaces.
        Out += Attr->FormName() + "." + Attr->ComponentName() + " " + Attr->GetSessionName() + "\n";
        for (int32_t I = 0; I < Attr->GetFieldDefsCount(); ++I)
            Out += "  " + Attr->GetFieldDefs(I)->GetDisplayName(true) + "\n";
        for (int32_t I = 0; I < Attr->GetFieldCount(); ++I)
            Out += "  " + Attr->GetField(I)->GetDisplayName() + "\n";
    }
    return Out;
}

} // namespace zemfa
