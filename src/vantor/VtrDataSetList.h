// The model behind the tool window: one wrapper per dataset, connection and form of the
// active project, kept current while the user edits forms.
#pragma once

#include "vantor/VtrComponentAttr.h"
#include "vantor/VtrDataSetAttr.h"
#include "vantor/VtrDefferedCallbacks.h"
#include "vantor/VtrFieldAttr.h"
#include "vantor/VtrSvcManager.h"
#include "vantor/VtrUtils.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zemfa {

class TEvents;
class TClock;
class TCustomKyConnection;

// Members of the list's own disabled-event set.
enum TDsListDisabledEvent : uint8_t {
    deDataSetListLoad,
    deComponentRename,
    deComponentInsert,
    deComponentDelete,
    deRefreshDataSetList,
    deOnItemModified,
    deOnItemInserted,
    deOnItemDeleted,
    deRefreshFieldAttr,
    deRefershChildObject,
    deRefreshFieldDefs,
    deNewSessionAdded,
    deFieldIndexModified,
    deComponentRenamed,
    dePackageInstalled,
    deFileNotification,
    deProjectClose,
    deSelectionChanged,
};

enum TRefreshMode : uint8_t { rmInclude, rmNone };

// Wrappers held by counted reference; Index() of each is its position. Adding appends
// and removing moves the last wrapper into the gap, so neither costs more in a large
// project; look-up by component hashes the address each wrapper was added with (kept,
// so that a component that died since does not upset the index).
template <class T> class TAttrList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    T* operator[](int32_t Index) const { return FItems.at(Index).Attr.Get(); }
    void Add(T* Item) {
        Item->SetIndex(Count());
        FItems.push_back({Key(Item), TSharedRef<T>::AddRefOf(Item)});
        FByComponent.emplace(Key(Item), Item);
        ++FFormCounts[Item->FormName()];
        FByForm.Add(Item->FormName(), Item);
        FByUnit.Add(Item->UnitName(), Item);
    }
    void Delete(int32_t Index) {
        const TEntry& Gone = FItems.at(Index);
        auto [First, Last] = FByComponent.equal_range(Gone.Key);
        for (auto It = First; It != Last; ++It)
            if (It->second == Gone.Attr.Get()) {
                FByComponent.erase(It);
                break;
            }
        ForgetFormName(Gone.Attr.Get(), Gone.Attr->FormName());
        FByUnit.Forget(Gone.Attr->UnitName(), Gone.Attr.Get());
        TEntry Held = std::move(FItems[Index]);
        if (Index != Count() - 1) {
            FItems[Index] = std::move(FItems.back());
            FItems[Index].Attr->SetIndex(Index);
        }
        FItems.pop_back();
    }
    // Removes Item if this list holds it.
    bool Remove(T* Item) {
        const int32_t Index = Item->Index();
        if (Index < 0 || Index >= Count() || FItems[Index].Attr.Get() != Item) return false;
        Delete(Index);
        return true;
    }
    // Whether Item, seen as its base class B, is one of this list's.
    template <class B> bool Holds(const B* Item) const {
        const int32_t Index = Item->Index();
        return Index >= 0 && Index < Count() &&
               static_cast<const B*>(FItems[Index].Attr.Get()) == Item;
    }
    // How many wrappers carry the form name (exact case).
    int32_t CountOfForm(const String& FormName) const {
        auto It = FFormCounts.find(FormName);
        return It != FFormCounts.end() ? It->second : 0;
    }
    // The wrapper at Index took another form name.
    void FormNameChanged(int32_t Index, const String& OldName) {
        T* Item = FItems.at(Index).Attr.Get();
        ForgetFormName(Item, OldName);
        ++FFormCounts[Item->FormName()];
        FByForm.Add(Item->FormName(), Item);
    }
    void UnitNameChanged(int32_t Index, const String& OldName) {
        T* Item = FItems.at(Index).Attr.Get();
        FByUnit.Forget(OldName, Item);
        FByUnit.Add(Item->UnitName(), Item);
    }
    // The wrappers whose unit is UnitName (ignoring case), in list order, as a scan
    // would find them.
    std::vector<T*> InUnit(const String& UnitName) const {
        std::vector<T*> Found;
        auto [First, Last] = FByUnit.Range(UnitName);
        for (auto It = First; It != Last; ++It)
            Found.push_back(It->second);
        std::sort(Found.begin(), Found.end(),
                  [](const T* A, const T* B) { return A->Index() < B->Index(); });
        return Found;
    }
    // The wrappers whose form name is FormName (ignoring case).
    std::vector<T*> InForm(const String& FormName) const {
        std::vector<T*> Found;
        auto [First, Last] = FByForm.Range(FormName);
        for (auto It = First; It != Last; ++It)
            Found.push_back(It->second);
        return Found;
    }
    // The earliest wrapper whose form name is FormName (ignoring case) and that Match
    // takes, as a scan would find it.
    template <class TMatch> T* FindInForm(const String& FormName, TMatch Match) const {
        T* Found = nullptr;
        auto [First, Last] = FByForm.Range(FormName);
        for (auto It = First; It != Last; ++It)
            if ((Found == nullptr || It->second->Index() < Found->Index()) && Match(It->second))
                Found = It->second;
        return Found;
    }
    void Clear() {
        FByComponent.clear();
        FFormCounts.clear();
        FByForm.Clear();
        FByUnit.Clear();
        // Wrappers that go may look at the list: it is empty before they do.
        std::vector<TEntry> Gone = std::move(FItems);
        FItems.clear();
    }
    void ResyncIndex() {
        for (int32_t I = 0; I < Count(); ++I)
            FItems[I].Attr->SetIndex(I);
    }
    T* FindByComponent(const TComponent* Component) const {
        if (Component == nullptr) return nullptr;
        T* Found = nullptr;
        auto [First, Last] = FByComponent.equal_range(reinterpret_cast<uintptr_t>(Component));
        // The earliest in the list, as a scan would find it.
        for (auto It = First; It != Last; ++It)
            if (It->second->Component() == Component &&
                (Found == nullptr || It->second->Index() < Found->Index()))
                Found = It->second;
        return Found;
    }

private:
    struct TEntry {
        uintptr_t Key;
        TSharedRef<T> Attr;
    };
    static uintptr_t Key(const T* Item) { return reinterpret_cast<uintptr_t>(Item->Component()); }
    void ForgetFormName(const T* Item, const String& FormName) {
        auto It = FFormCounts.find(FormName);
        if (It != FFormCounts.end() && --It->second == 0) FFormCounts.erase(It);
        FByForm.Forget(FormName, Item);
    }
    // Wrappers by a name folded to upper case: the look-ups by name ignore case.
    class TNameIndex {
    public:
        void Add(const String& Name, T* Item) { FMap.emplace(UpperCase(Name), Item); }
        void Forget(const String& Name, const T* Item) {
            auto [First, Last] = FMap.equal_range(UpperCase(Name));
            for (auto It = First; It != Last; ++It)
                if (It->second == Item) {
                    FMap.erase(It);
                    return;
                }
        }
        auto Range(const String& Name) const { return FMap.equal_range(UpperCase(Name)); }
        void Clear() { FMap.clear(); }

    private:
        std::unordered_multimap<String, T*> FMap;
    };
    std::vector<TEntry> FItems;
    std::unordered_multimap<uintptr_t, T*> FByComponent;
    // Lets a build skip its search for known wrappers of a form that has none.
    std::unordered_map<String, int32_t> FFormCounts;
    TNameIndex FByForm;
    // Lets an opened unit find its wrappers without a pass over the list.
    TNameIndex FByUnit;
};

class TDataSetList;

// Every dataset of List by form and name, with its session, field definitions and
// fields as the tree names them (with ShowFieldType their types as well), one per line:
// what scripts and tests compare. Config's preferences are as before afterwards.
String DumpDataSetList(TDataSetList* List, TVtrConfigurationService* Config, bool ShowFieldType);

class TDataSetList : public TSharedObject {
public:
    // Clock null: the default clock.
    explicit TDataSetList(ide::IServices& Services, TClock* Clock = nullptr);

    // ---- The tool window's operations ----
    TDataSetAttr* GetItem(int32_t Index) const { return FItem[Index]; }
    int32_t GetCount() const { return FItem.Count(); }
    // The dataset wrappers of a unit, in list order.
    std::vector<TDataSetAttr*> DataSetsOfUnit(const String& UnitName) const {
        return FItem.InUnit(UnitName);
    }
    std::vector<TConnectionAttr*> ConnectionsOfUnit(const String& UnitName) const {
        return FConnectionItem.InUnit(UnitName);
    }
    TConnectionAttr* GetConnection(int32_t Index) const { return FConnectionItem[Index]; }
    int32_t GetConnectionCount() const { return FConnectionItem.Count(); }
    int32_t GetFormCount() const { return FFormItem.Count(); }
    TFormAttr* GetForm(int32_t Index) const { return FFormItem[Index]; }
    void RegisterEvents(TEvents* Events);
    void BuildDataSetList(bool AClear);
    void SetActiveDesignerModified();
    void EnableEvents(uint8_t Event);
    void DisableEvents(uint8_t Event);
    bool IsEventEnabled(TDsListDisabledEvent Event) const {
        return (FDisabledEvents & (1u << Event)) == 0;
    }
    void IntfRegisterProjectNotifier() { FSvcManager->RegisterProjectNotifier(); }
    TDataSetAttr* IntfGetMasterDataSet(TDataSetAttr* Source) const;
    // Ends the list's work for the project: notifiers, timers and wrappers go; the
    // object itself lives on while anyone holds a reference.
    void IntfDestroyObject();
    void IntfRegisterConfigurationService(TVtrConfigurationService* Service);
    // The wrappers read their control lists again (fields, definitions, then the dataset).
    void IntfPreferencesWasChanged();
    String GetActiveProjectName();
    bool IsModuleFromProject(const String& FileName) {
        return FSvcManager->IsModuleFromProject(FileName);
    }
    void GoDormant() { FDormant = true; }
    void Resurrect();
    bool Dormant() const { return FDormant; }
    bool NeedEndUpdate() const { return FNeedEndUpdate; }

    // ---- Look-ups ----
    TDataSetAttr* GetDataSetAttrByObj(const TComponent* Obj) const {
        return FItem.FindByComponent(Obj);
    }
    int32_t IndexOfObject(const TComponent* Obj) const;
    int32_t IndexOfName(const String& FormName, const String& DataSetName) const;
    TFieldAttr* GetFieldAttrByObj(const TComponent* Obj) const;
    TDataSetAttr* FindDataSetByFieldObj(const TComponent* Obj, int32_t& Index) const;
    TConnectionAttr* GetConnectionAttrByObj(const TComponent* Obj) const {
        return FConnectionItem.FindByComponent(Obj);
    }
    TConnectionAttr* GetConnectionAttr(const String& FormName, const String& ConnectionName) const;
    TFormAttr* GetFormAttr(const String& FormName) const;
    TFormAttr* GetFormAttr(const TComponent* Component) const;
    TFormAttr* CreateFormAttr(TComponent* Component);
    TConnectionAttr* CreateConnectionAttr(TComponent* Component);
    // For a component an inheriting form took from its ancestor: the wrapper of the
    // component named Name on the ancestor form; else null.
    // Virtual so that a test can link wrappers without an inherited form.
    virtual TDataSetAttr* FindDataSetAncestor(TComponent* Component, const String& Name) const;
    // The data source new controls of DataSet bind to: one of the dataset's own form,
    // else one of the designer's form, else a new one the designer makes at X+18, Y+23.
    TDataSource* GetDataSource(ide::IDesigner* Designer, TDataSet* DataSet, TComponent* Dest,
                               int32_t X, int32_t Y);
    // ctDataSet or ctField by the registered class's ancestry; ClassType stays as given
    // when neither is an ancestor, ctOther for an unregistered class.
    static void IntfGetClassTypeByName(const String& ClassName, TControlType& ClassType);
    // Selects Obj in the active designer without the list hearing its own selection.
    void Select(TComponent* Obj, bool AddToSelection);
    // Selects the field definition's object in the active designer (a persistent object,
    // not a component), then marks the designer modified.
    void SelectFieldDefs(IVtrFieldDefAttr* Intf, bool AddToSelection);
    // The tool window's selection pushed into the designer; deleted wrappers are skipped.
    void IntfSetSelections(const std::vector<TCustomComponentAttr*>& Items);
    // The default control of the active designer's dataset DataSetName, made as a drop
    // without a point would make it; failures are logged, never raised.
    void CreateDefaultControl(const String& FormName, const String& DataSetName);
    static String MakeSessionName(const TComponent* Connection);
    static String MakeSessionName(const String& Name, const String& OwnerName);
    void PrepareDelete(const String& FileName);
    void PrepareDelete(TDataSetAttr* DataSetAttr) { DataSetAttr->SetDeleted(true); }
    // Removes the dataset and connection wrappers marked deleted.
    void DeleteItems();
    // A wrapper marked deleted: when it is one of the list's, DeleteItems removes it.
    void NoteDeleted(TCustomComponentAttr* Attr);
    // A wrapper selected: SelectedWrappers hands it out while it stays selected.
    void NoteSelected(TCustomComponentAttr* Attr);
    // The dataset and connection wrappers marked deleted since the last DeleteItems, and
    // the deleted ones of the last selection: a delete costs what it removes, not the list.
    std::vector<TCustomComponentAttr*> DeletedWrappers() const;
    // The selected dataset and connection wrappers and the last selection's wrappers.
    std::vector<TCustomComponentAttr*> SelectedWrappers() const;
    // A wrapper's form name changed from OldName.
    void NoteFormName(TCustomComponentAttr* Attr, const String& OldName);
    // A wrapper's unit name changed from OldName.
    void NoteUnitName(TCustomComponentAttr* Attr, const String& OldName);
    void Clear();

    // ---- The datasets' links (connection, master) ----
    // Compares the dataset's links as they are now with what the tool window was told:
    // a new session marks it session-changed for the deferred session change, a new
    // master refreshes its definitions and master node. Every link change reaches the
    // tree this way, whatever was selected.
    void SyncLinks(TDataSetAttr* Attr);
    // The dataset's session changed: the next OnSessionChanged moves its node.
    void NoteSessionChanged(TDataSetAttr* Attr);
    // The datasets marked session-changed since the last call; the marks stay for the
    // caller to clear.
    std::vector<TDataSetAttr*> TakeSessionChanges();
    // After a change of the form: each dataset's field places and links, and the links
    // of the datasets of other modules that lead into it.
    void ResyncForm(TComponent* Form);

    // ---- Handlers of the environment's notifications ----
    void OnComponentRenamed(TObject* Sender, TComponent* ComponentHandle, const String& OldName,
                            const String& NewName);
    void OnItemModified(TObject* Sender, ide::IDesigner* Designer);
    void OnItemDeleted(TObject* Sender, ide::IDesigner* Designer, TComponent* Item);
    void OnSelectionChanged(TObject* Sender, ide::IDesignerSelections* Selections);
    void OnFileNotification(TObject* Sender, int32_t NotifyCode, const String& FileName,
                            bool& Cancel);
    void OnProjectClose(TObject* Sender);
    void OnModuleRenamed(TObject* Sender, const String& OldName, const String& NewName);

    TSvcManager& SvcManager() const { return *FSvcManager; }
    TEvents* Events() const { return FEvents.Get(); }
    TDefferdDeleteDataSet& DeleteCallback() const { return *FDefferdDeleteDataSet; }

    // ---- Used by the deferred callbacks ----
    void ResyncIndex() { FItem.ResyncIndex(); }
    void DoRefreshChildObject(TObject* Sender, TDataSetAttr* DataSetAttr, TComponent* Component,
                              const String& Name, int32_t Action);
    // The multi-delete bracket ends with the deletion it was opened for.
    void CloseDeleteBracket();
    void InternalUpdateFieldDefs(TDataSetAttr* DataSetAttr, bool Force, bool NoClear);

protected:
    ~TDataSetList() override;

private:
    friend class TComponentList;
    void GetDsListFromModule(ide::IModule* Module);
    // Runs Change on the list that holds Attr, if any.
    template <class TChange> void ChangeHolder(TCustomComponentAttr* Attr, TChange Change);
    TCustomComponentAttr* DoComponentInserted(TObject* Sender, TComponent* Component,
                                              const String& UnitName, const String& Name);
    void DoComponentRename(TObject* Sender, TComponent* Component, const String& OldName,
                           const String& NewName);
    void DoComponentDelete(TObject* Sender, TComponent* Component);
    void InternalOnItemModified(ide::IDesigner* Designer, ide::IDesignerSelections& Selections);
    void RefreshFieldAttr(TDataSet* DataSet, TDataSetAttr* DataSetAttr, TRefreshMode Mode);
    TDataSetAttr* GetOrCreateDataSetAttr(TComponent* Component, ide::IDesigner* Designer);
    void ModifiedConnection(TCustomKyConnection* Connection, bool& UpdateOpened);
    void ModifiedForm(TComponent* Form);
    // A connection, frame or form renamed: the tree's groups and the wrappers' names.
    void RenamedContainer(TComponent* Component, const String& OldName, const String& NewName);
    // Records the links without telling the tool window (a wrapper it has not shown).
    void InitLinks(TDataSetAttr* Attr) { FollowLinks(Attr, false); }
    void FollowLinks(TDataSetAttr* Attr, bool Notify);
    void IndexLinks(TDataSetAttr* Attr, std::vector<String> Modules);
    static bool FieldPlacesKnown(TDataSet& DataSet, TDataSetAttr& Attr);
    void FollowDescendants(TDataSetAttr* Attr, const String& Session);
    void UpdateFieldsInfo(TDataSetAttr* DataSetAttr);
    void ClearSelectionCache();

public:
    // The wrappers the designer's last selection named.
    const std::vector<TSharedRef<TCustomComponentAttr>>& SelectionCache() const {
        return FSelectionChache;
    }

private:
    bool ScanAllForms() const;
    void Shutdown() noexcept;

    TAttrList<TDataSetAttr> FItem;
    // Datasets by the other modules their links lead into (upper-case form names).
    std::unordered_multimap<String, TDataSetAttr*> FByLinkedModule;
    // Marked session-changed since the tool window last moved them.
    std::vector<TSharedRef<TDataSetAttr>> FSessionChanges;
    TAttrList<TFormAttr> FFormItem;
    TAttrList<TConnectionAttr> FConnectionItem;
    // Marked since the last DeleteItems, so that it need not look at every wrapper.
    std::vector<TSharedRef<TCustomComponentAttr>> FMarkedDeleted;
    // Selected since they were last seen unselected (may repeat or have lost it since).
    std::vector<TSharedRef<TCustomComponentAttr>> FMarkedSelected;
    std::unique_ptr<TSvcManager> FSvcManager;
    uint32_t FDisabledEvents = 0;
    TSharedRef<TEvents> FEvents;
    bool FBuildInProgress = false;
    TSharedRef<TVtrConfigurationService> FConfigurationService;
    std::vector<TSharedRef<TCustomComponentAttr>> FSelectionChache;
    bool FDormant = false;
    std::unique_ptr<TDefferdDeleteDataSet> FDefferdDeleteDataSet;
    std::unique_ptr<TDefferedFieldCallback> FDefferedAddField;
    std::unique_ptr<TDefferedFieldCallback> FDefferedDeleteField;
    std::unique_ptr<TDefferedOnSessionChange> FDefferedOnSessionChange;
    std::unique_ptr<TDefferedDescendantFieldCallBack> FDefferedDescendantFieldCallBack;
    std::unique_ptr<TDefferedResyncForm> FDefferedResyncForm;
    bool FNeedEndUpdate = false;
};

// True for dataset-like components: TDataSet, the framework's SQL and script components.
bool IsDataSetLike(const TComponent* Component);
// The connection of a framework dataset or SQL component; null otherwise.
TCustomKyConnection* DataSetConnection(const TComponent* Component);
// A connection's session as the tree shows it: "%s {%s}" of its name in its form
// ("Frame.Conn" for a frame's) and the form's name.
String ConnectionSessionName(const TComponent* Connection);
// The session of a dataset-like component now: its connection's, or that of the link its
// form keeps by name ("InvData.DataConn": "DataConn {InvData}"); "" without either.
String LiveSessionName(const TComponent* DataSet);

} // namespace zemfa
