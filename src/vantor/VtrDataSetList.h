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

// Wrappers held by counted reference; Index() of each is its position.
template <class T> class TAttrList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    T* operator[](int32_t Index) const { return FItems.at(Index).Attr.Get(); }
    void Add(T* Item) {
        Item->SetIndex(Count());
        FItems.push_back({Key(Item), TSharedRef<T>::AddRefOf(Item)});
        FSorted = FItems.size() < 2;
    }
    // Keeps a sorted list sorted without sorting it again: one insertion costs a move of
    // the entries behind it, whatever the project's size.
    void InsertSorted(T* Item) {
        if (!FSorted) {
            Add(Item);
            Sort();
            return;
        }
        uintptr_t K = Key(Item);
        auto It = std::upper_bound(FItems.begin(), FItems.end(), K,
                                   [](uintptr_t V, const TEntry& E) { return V < E.Key; });
        auto Pos = static_cast<int32_t>(It - FItems.begin());
        FItems.insert(It, {K, TSharedRef<T>::AddRefOf(Item)});
        for (int32_t I = Pos; I < Count(); ++I)
            FItems[I].Attr->SetIndex(I);
    }
    void Delete(int32_t Index) { FItems.erase(FItems.begin() + Index); }
    void Clear() { FItems.clear(); }
    void ResyncIndex() {
        for (int32_t I = 0; I < Count(); ++I)
            FItems[I].Attr->SetIndex(I);
    }
    // By the wrapped component's address, so that look-up by component is a binary
    // search; the addresses are kept, so a component that died since does not upset
    // the order.
    void Sort() {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [](const TEntry& A, const TEntry& B) { return A.Key < B.Key; });
        ResyncIndex();
        FSorted = true;
    }
    T* FindByComponent(const TComponent* Component) const {
        if (Component == nullptr) return nullptr;
        auto Wanted = reinterpret_cast<uintptr_t>(Component);
        if (!FSorted) {
            for (const TEntry& E : FItems)
                if (E.Key == Wanted && E.Attr->Component() == Component) return E.Attr.Get();
            return nullptr;
        }
        auto It = std::lower_bound(FItems.begin(), FItems.end(), Wanted,
                                   [](const TEntry& E, uintptr_t K) { return E.Key < K; });
        for (; It != FItems.end() && It->Key == Wanted; ++It)
            if (It->Attr->Component() == Component) return It->Attr.Get();
        return nullptr;
    }

private:
    struct TEntry {
        uintptr_t Key;
        TSharedRef<T> Attr;
    };
    static uintptr_t Key(const T* Item) { return reinterpret_cast<uintptr_t>(Item->Component()); }
    std::vector<TEntry> FItems;
    bool FSorted = true;
};

class TDataSetList : public TSharedObject {
public:
    // Clock null: the default clock.
    explicit TDataSetList(ide::IServices& Services, TClock* Clock = nullptr);

    // ---- The tool window's operations ----
    TDataSetAttr* GetItem(int32_t Index) const { return FItem[Index]; }
    int32_t GetCount() const { return FItem.Count(); }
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
    TConnectionAttr* GetConnectionAttrByObj(const TComponent* Obj) const;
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
    // The tool window's selection pushed into the designer; deleted wrappers are skipped.
    void IntfSetSelections(const std::vector<TCustomComponentAttr*>& Items);
    static String MakeSessionName(const TComponent* Connection);
    static String MakeSessionName(const String& Name, const String& OwnerName);
    void PrepareDelete(const String& FileName);
    void PrepareDelete(TDataSetAttr* DataSetAttr) { DataSetAttr->SetDeleted(true); }
    void DeleteItems();
    void Clear();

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
    void ClearSelectionCache();
    bool ScanAllForms() const;
    void Shutdown() noexcept;

    TAttrList<TDataSetAttr> FItem;
    TAttrList<TFormAttr> FFormItem;
    TAttrList<TConnectionAttr> FConnectionItem;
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
    bool FNeedEndUpdate = false;
};

// True for dataset-like components: TDataSet, the framework's SQL and script components.
bool IsDataSetLike(const TComponent* Component);
// The connection of a framework dataset or SQL component; null otherwise.
TCustomKyConnection* DataSetConnection(const TComponent* Component);

} // namespace zemfa
