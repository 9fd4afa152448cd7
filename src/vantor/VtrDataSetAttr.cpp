/*
 * Wraps a dataset, SQL or script component for the tool window and carries the user's edits back
 * to the form. InternalAddField puts a field wrapper into FFieldsList whoever its owner is, and
 * AddField also puts it into FFields, the dataset's direct children. Definition wrappers are
 * renewed by a walk that reuses those with a known name. Fields are created and deleted between
 * the dataset designer's BeginDesign and EndDesign, followed by Modified and a deFieldListChange
 * event. Work that may replace definition wrappers is enclosed by SaveFieldDefsInfo and
 * RestoreFieldDefsInfo, which keep the chosen controls.
 */
#include "vantor/VtrDataSetAttr.h"

#include "dbaccess/KyDataSet.h"
#include "dbaccess/KySQL.h"
#include "idesim/SimIde.h"
#include "rtl/Assertions.h"
#include "rtl/DBFields.h"
#include "rtl/ScopeGuard.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrDataPreview.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrKindCast.h"
#include "vantor/VtrServicesProxy.h"
#include "winsim/MessageBox.h"

#include <algorithm>
#include <set>

namespace zemfa {

namespace {

// Recognised by class name, unlike the datasets and SQL components, which are recognised by a
// cast.
bool IsScriptComponent(const TComponent* Component) {
    return InheritsFrom(Component->ClassName(), SCtrlClassScript);
}

// Framework datasets, SQL components and script components have a session.
bool HasSession(const TComponent* Component) {
    return KindCast<const TCustomKyDataSet>(Component) != nullptr ||
           KindCast<const TCustomKySQL>(Component) != nullptr || IsScriptComponent(Component);
}

// The connection assigned to the component right now. Null also means a component of another kind,
// script components included, even though HasSession accepts those.
TCustomKyConnection* ConnectionOf(const TComponent* Component) {
    if (auto* DataSet = KindCast<const TCustomKyDataSet>(Component))
        return DataSet->GetConnection();
    if (auto* SQL = KindCast<const TCustomKySQL>(Component)) return SQL->GetConnection();
    return nullptr;
}

// A component that its form took over from the form it inherits: the ancestor form,
// open in the environment, has a component of the same name.
bool IsFromAncestor(const TComponent* Component) {
    // Only a component owned directly by a design root qualifies. For a component inside a placed
    // frame the cast gives null and the answer is false.
    auto* Root =
        Component != nullptr ? dynamic_cast<ide::TDesignRoot*>(Component->Owner()) : nullptr;
    ide::IServices* Services = ide::IdeServices();
    if (Root == nullptr || Services == nullptr) return false;
    const String Name = ide::ComponentName(Component);
    auto ModuleServices = Services->ModuleServices();
    // Goes through the editors of every open module. For a form whose ancestor class is TBaseForm,
    // the component Orders counts as inherited when an open root of class TBaseForm has an Orders
    // too. If the ancestor form is not open, the answer is false.
    for (int32_t I = 0; I < ModuleServices->GetModuleCount(); ++I) {
        auto Module = ModuleServices->GetModule(I);
        for (int32_t E = 0; Module && E < Module->GetModuleFileCount(); ++E) {
            auto Editor = Module->GetModuleFileEditor(E);
            auto* FormEditor = dynamic_cast<ide::IFormEditor*>(Editor.Get());
            auto RootIntf = FormEditor != nullptr ? FormEditor->GetRootComponent()
                                                  : ide::TIntf<ide::IComponent>();
            auto* Other = RootIntf ? dynamic_cast<ide::TDesignRoot*>(RootIntf->GetComponentHandle())
                                   : nullptr;
            if (Other != nullptr && Other != Root &&
                SameText(Other->FormClass(), Root->AncestorClass()) &&
                ide::FindComponentByName(Other, Name) != nullptr)
                return true;
        }
    }
    return false;
}

void ShowError(const String& Message) {
    MessageBox(Message, "Error", MB_OK | MB_ICONERROR);
}

} // namespace

// ---- Creation and links ----

TDataSetAttr::TDataSetAttr(TCustomComponentAttr* Owner, const String& ComponentClassName,
                           TSvcManager* SvcManager, TDataSetList* DataSetList)
    : TCustomComponentAttr(Owner, ComponentClassName, SvcManager, DataSetList) {
    FCtrlCreationMode = ccmDataGridView;
}

TDataSetAttr::~TDataSetAttr() {
    // The links are weak: the other side must not keep a pointer to a dead wrapper.
    if (FAncestor != nullptr && FAncestor->FDescendant == this) FAncestor->FDescendant = nullptr;
    // Each side is cleared only if it still points back here, since LinkAncestor may have paired
    // the other wrapper with someone else in the meantime.
    if (FDescendant != nullptr && FDescendant->FAncestor == this) FDescendant->FAncestor = nullptr;
}

// Keeps the link one to one in both directions. If A has descendant B and C is linked to A, then B
// loses its ancestor, A points to C and C points to A. Passing null only undoes the present link.
void TDataSetAttr::LinkAncestor(TDataSetAttr* Ancestor) {
    if (FAncestor != nullptr && FAncestor->FDescendant == this) FAncestor->FDescendant = nullptr;
    FAncestor = Ancestor;
    if (Ancestor == nullptr) return;
    if (Ancestor->FDescendant != nullptr && Ancestor->FDescendant != this)
        Ancestor->FDescendant->FAncestor = nullptr;
    Ancestor->FDescendant = this;
    // The session name is taken from the ancestor once, on the first link made while the flag is
    // set. Later links leave it alone, and a call with null returns earlier and keeps the flag for
    // the next ancestor.
    if (FTryExtractAcnestorProp) {
        FSessionName = Ancestor->FSessionName;
        FTryExtractAcnestorProp = false;
    }
}

void TDataSetAttr::SetComponentName(const String& Value) {
    TCustomComponentAttr::SetComponentName(Value);
    if (FDataSetList == nullptr || Component() == nullptr) return;
    // When no ancestor is found the present link stays; this method does not remove it.
    if (TDataSetAttr* Ancestor = FDataSetList->FindDataSetAncestor(Component(), Value))
        LinkAncestor(Ancestor);
}

void TDataSetAttr::SetComponent(TComponent* Value) {
    TCustomComponentAttr::SetComponent(Value);
    if (Value == nullptr || FDataSetList == nullptr) return;
    // Both calls are made for their side effect: they create the form's and the connection's
    // wrapper when the list has none yet. Their results are not needed here.
    GetFormAttr();
    GetConnectionAttr();
}

void TDataSetAttr::SetFormName(const String& Value) {
    // The field wrappers carry the form name themselves, so a rename has to reach each of them as
    // well as the dataset.
    for (auto& Field : FFieldsList)
        Field->SetFormName(Value);
    TCustomComponentAttr::SetFormName(Value);
}

void TDataSetAttr::EnumDBControlList(bool Reset) {
    TComponent* Component = GetComponent();
    // SQL and script components get a fixed control class, while other components get the menu the
    // personality offers for datasets. The choice is made before the inherited method runs, which
    // comes last in each case.
    if (Component != nullptr && dynamic_cast<TCustomKySQL*>(Component) != nullptr) {
        FCtrlClassName = SCtrlClassSQL;
    } else if (Component != nullptr && IsScriptComponent(Component)) {
        FCtrlClassName = SCtrlClassScript;
    } else if (TVtrPersonality* P = Personality()) {
        FCtrlMenuItems = P->GetDataSetBindCtrlInfoList();
    }
    TCustomComponentAttr::EnumDBControlList(Reset);
}

TBindableControlInfoRef TDataSetAttr::GetDefaultMenuItem() {
    TVtrPersonality* P = Personality();
    if (P == nullptr) return {};
    TComponent* Component = GetComponent();
    // The live component's class decides. The remembered class name stands in while the component
    // cannot be reached.
    return P->GetDefaultDataSetBindClass(Component != nullptr ? Component->ClassName()
                                                              : FClassName);
}

String TDataSetAttr::IntfComponentName(bool AddFormName) {
    return AddFormName ? Format("%s.%s", {FFormName, FComponentName}) : FComponentName;
}

String TDataSetAttr::GetSessionName() {
    return SessionNameOf(GetComponent());
}

String TDataSetAttr::SessionNameOf(const TComponent* Component) {
    // A component without a session, or one already being destroyed, is grouped under SVtrOthers.
    // One that could have a session but yields no name goes under SVtrUnassigned, so the result
    // tells the two cases apart.
    if (Component == nullptr || Component->InState(csDestroying) || !HasSession(Component))
        return SVtrOthers;
    // The connection as it is: a stale name would mix an old connection with a new form.
    const String Name = LiveSessionName(Component);
    return Name.empty() ? String(SVtrUnassigned) : Name;
}

// Returns the connection's wrapper and creates it on first use. Null means that the component has
// no connection or that this wrapper belongs to no list.
TConnectionAttr* TDataSetAttr::GetConnectionAttr() {
    TCustomKyConnection* Connection = ConnectionOf(GetComponent());
    if (Connection == nullptr || FDataSetList == nullptr) return nullptr;
    // The connection's own wrapper, also for a connection of another module.
    if (TConnectionAttr* Attr = FDataSetList->GetConnectionAttrByObj(Connection)) return Attr;
    return FDataSetList->CreateConnectionAttr(Connection);
}

// Looks the form up by name first and creates its wrapper from the component's design root
// otherwise. Without a live component that has an owner there is nothing to create it from, and
// the result is null.
TFormAttr* TDataSetAttr::GetFormAttr() {
    if (FDataSetList == nullptr) return nullptr;
    if (TFormAttr* Attr = FDataSetList->GetFormAttr(FFormName)) return Attr;
    TComponent* Component = GetComponent();
    return Component != nullptr && Component->Owner() != nullptr
               ? FDataSetList->CreateFormAttr(ide::DesignRootOf(Component))
               : nullptr;
}

// ---- Persistent fields ----

TFieldAttr* TDataSetAttr::GetField(int32_t Index) const {
    if (Index < 0 || Index >= GetFieldCount()) throw EListError(Format(SListIndexError, {Index}));
    return FFieldsList[size_t(Index)].Get();
}

// Compares object identity, so it finds the wrapper of exactly this field whatever its name. A
// null Field finds nothing, even if a wrapper has no component.
TFieldAttr* TDataSetAttr::FieldAttrByObject(const TComponent* Field) const {
    for (const auto& Attr : FFieldsList)
        if (Field != nullptr && Attr->Component() == Field) return Attr.Get();
    return nullptr;
}

TFieldAttr* TDataSetAttr::FieldByName(const String& ChildName, TSearchMode SearchMode) {
    if (SearchMode != smName && SearchMode != smDisplayName && SearchMode != smFieldName)
        AssertErrorHandler(SUnknownSearchMode, __FILE__, __LINE__);
    for (const auto& Attr : FFieldsList) {
        String Name;
        // A deleted wrapper can remain in the list for a while. It is compared under the text
        // SObjectWasDeleted, so a search for its former name passes over it and can find a new
        // field of that name.
        if (Attr->IsDeleted()) {
            Name = SObjectWasDeleted;
        } else {
            switch (SearchMode) {
            case smName:
                Name = Attr->ComponentName();
                break;
            case smDisplayName:
                Name = Attr->GetDisplayName();
                break;
            case smFieldName: {
                TField* Field = Attr->GetFieldComponent();
                Name = Field != nullptr ? Field->FullName() : String();
                break;
            }
            }
        }
        if (SameText(Name, ChildName)) return Attr.Get();
    }
    return nullptr;
}

// Searches by the index stored in each wrapper, which need not be its position in the list. With
// three wrappers, 0 to 3 are accepted and 4 raises. An accepted index that no wrapper holds gives
// null.
TFieldAttr* TDataSetAttr::GetFieldByIndex(int32_t Index) {
    // Index = count is accepted and finds nothing.
    if (Index < 0 || Index > GetFieldCount())
        throw EVtrManagerException(Format(SListIndexError, {Index}));
    for (const auto& Attr : FFieldsList)
        if (Attr->GetFieldIndex() == Index) return Attr.Get();
    return nullptr;
}

// Builds the wrapper of one field at any depth and lists it in FFieldsList. AddField must be used
// for a direct child of the dataset, because this method does not touch FFields.
TFieldAttr* TDataSetAttr::InternalAddField(TCustomComponentAttr* Owner, TField* Component,
                                           const String& FieldName) {
    TSharedRef<TFieldAttr> Attr(new TFieldAttr(Owner, this, FSvcManager, FDataSetList));
    Attr->SetComponentName(FieldName);
    Attr->SetFormName(Component->Owner() != nullptr
                          ? ide::ComponentName(ide::DesignRootOf(Component))
                          : String());
    Attr->SetUnitName(FUnitName);
    Attr->SetComponent(Component);
    Attr->SetFieldName(Component->FieldName());
    Attr->SetIsInserted(true);
    int32_t Index = Attr->ReadFieldIndex(Component);
    // An inherited field may have no index of its own to read. It is then placed after its
    // siblings: under an object field with two children it gets index 2. The count is taken before
    // the wrapper joins the list, so it does not include itself.
    if (Index == -1 && IsFromAncestor(Component)) {
        auto* OwnerField = dynamic_cast<TFieldAttr*>(Owner);
        Index = OwnerField != nullptr ? OwnerField->GetChildCount() : GetFieldCount();
    }
    Attr->SetIndex(Index);
    FFieldsList.push_back(Attr);
    return Attr.Get();
}

TFieldAttr* TDataSetAttr::AddField(TField* Component, const String& FieldName) {
    TFieldAttr* Attr = InternalAddField(this, Component, FieldName);
    // The second reference, held in FFields, marks the field as a direct child of the dataset.
    // Removing a field has to clear both lists, as the DeleteField methods do.
    FFields.push_back(TSharedRef<TFieldAttr>::AddRefOf(Attr));
    return Attr;
}

// Adds wrappers for a collection of fields and descends into object fields, passing the new
// wrapper on as Owner. Owner must be this object or a TFieldAttr, since anything else would break
// the static casts below.
void TDataSetAttr::AddFields(TCustomComponentAttr* Owner, TFields& Fields, TDataSet* DataSet) {
    for (int32_t I = 0; I < Fields.Count(); ++I) {
        TField* Field = Fields[I];
        // A field gets a wrapper only if it has the same owner as the dataset and is not being
        // destroyed. A skipped field is not descended into either.
        if (Field->InState(csDestroying) || Field->Owner() != DataSet->Owner()) continue;
        TFieldAttr* Attr =
            Owner == this
                ? AddField(Field, ide::ComponentPath(Field))
                : static_cast<TFieldAttr*>(static_cast<TFieldAttr*>(Owner)->AddChild(Field));
        if (auto* ObjectField = KindCast<TObjectField>(Field))
            AddFields(Attr, ObjectField->Fields(), DataSet);
    }
}

void TDataSetAttr::IntfUpdateFields() {
    TDataSet* DataSet = GetDataSetComponent();
    if (DataSet == nullptr) return;
    // The wrappers are rebuilt from nothing, so pointers to earlier field wrappers must not be
    // kept across this call unless a reference holds them. With no dataset component the old
    // wrappers stay.
    ClearFields();
    AddFields(this, DataSet->Fields(), DataSet);
}

void TDataSetAttr::DeleteField(int32_t Index) {
    if (Index < 0 || Index >= GetFieldCount()) throw EListError(Format(SListIndexError, {Index}));
    TFieldAttr* Attr = FFieldsList[size_t(Index)].Get();
    // Attr stays valid here because FFieldsList still holds its reference, which goes only in the
    // next step.
    std::erase_if(FFields, [Attr](const auto& F) { return F.Get() == Attr; });
    FFieldsList.erase(FFieldsList.begin() + Index);
}

// Matches by component, so a wrapper whose component was already set to null is not found and
// stays in both lists.
void TDataSetAttr::DeleteField(TField* Value) {
    auto Same = [Value](const auto& F) { return F->Component() == Value; };
    std::erase_if(FFields, Same);
    std::erase_if(FFieldsList, Same);
}

void TDataSetAttr::ClearFields() {
    FFields.clear();
    FFieldsList.clear();
}

// ---- Field definitions ----

struct TDataSetAttr::TWalk {
    // The wrappers met so far, in walk order. The references keep them alive until UpdateFieldDefs
    // has replaced the lists, and Created tells whether one of them had to be made.
    std::vector<TSharedRef<TFieldDefsAttr>> Visited;
    bool Created = false;
};

TFieldDefsAttr* TDataSetAttr::GetFieldDefs(int32_t Index) const {
    if (Index < 0 || Index >= GetFieldDefsCount())
        throw EListError(Format(SListIndexError, {Index}));
    return FFieldDefsList[size_t(Index)].Get();
}

int32_t TDataSetAttr::IntfGetFieldDefCount() {
    // Without a live dataset the count is 0 even while wrappers are still listed, so a caller that
    // loops up to it does not touch them.
    return GetDataSetComponent() != nullptr ? GetFieldDefsCount() : 0;
}

void TDataSetAttr::IntfPreviewData() {
    TDataSet* DataSet = GetDataSetComponent();
    if (DataSet == nullptr) return;
    // The window is created once and kept for later previews of the same wrapper.
    if (!FDataPreview) FDataPreview = MakeComponent<TfmDataPreview>();
    // A shown window already holds the state to restore: the dataset is open by now.
    if (!FDataPreview->Visible()) FDataPreview->SetDataSet(DataSet);
    FDataPreview->SetCaption(
        Format(SVtrDataPreviewFmt, {TVtrUtils::GetOwnerName(DataSet), DataSet->Name()}));
    FDataPreview->Show();
}

void TDataSetAttr::ClearFieldDefs() {
    FFieldDefs.clear();
    FFieldDefsList.clear();
}

// Finds or makes the wrapper of one definition under its full name and points it at the current
// Def. Reusing a wrapper is what keeps the state it holds when the dataset rebuilds its
// definitions.
void TDataSetAttr::VisitFieldDef(TFieldDef* Def, const String& Name, TWalk& Walk) {
    TSharedRef<TFieldDefsAttr> Attr;
    for (const auto& Existing : FFieldDefsList)
        if (SameText(Existing->GetDisplayName(true), Name)) Attr = Existing;
    // A wrapper serves only one definition per walk. If two definitions share a name, the second
    // finds a wrapper that is already visited and gets a new one instead.
    for (const auto& Seen : Walk.Visited)
        if (Seen.Get() == Attr.Get()) Attr = TSharedRef<TFieldDefsAttr>();
    if (!Attr) {
        Attr =
            TSharedRef<TFieldDefsAttr>(new TFieldDefsAttr(this, this, FSvcManager, FDataSetList));
        FFieldDefs.push_back(Attr);
        Walk.Created = true;
    }
    Attr->SetPersistent(Def);
    Attr->SetDisplayName(Name);
    Walk.Visited.push_back(Attr);
}

void TDataSetAttr::AddFieldDefsAttr(const String& ParentName, TFieldDefs& FieldDefs, TWalk& Walk) {
    for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
        TFieldDef* Def = FieldDefs[I];
        const String Name = ParentName + Def->Name();
        VisitFieldDef(Def, Name, Walk);
        if (!Def->HasChildDefs()) continue;
        TFieldDefs& Children = Def->ChildDefs();
        if (Def->DataType() == ftArray) {
            // An array holds one definition per element, or one shared by all of them.
            for (int32_t K = 0; K < Def->Size() && Children.Count() > 0; ++K) {
                TFieldDef* Element = Children[std::min(K, Children.Count() - 1)];
                const String ElementName = Format("%s[%d]", {Name, K});
                VisitFieldDef(Element, ElementName, Walk);
                // Only elements that are objects are descended into, which gives names such as
                // Tags[1].Code.
                if (Element->DataType() == ftADT && Element->HasChildDefs())
                    AddFieldDefsAttr(ElementName + ".", Element->ChildDefs(), Walk);
            }
        } else if ((Def->Attributes() & faUnNamed) != 0) {
            // An unnamed parent adds nothing to the path, so its children are listed under their
            // bare names.
            AddFieldDefsAttr(String(), Children, Walk);
        } else {
            AddFieldDefsAttr(Name + ".", Children, Walk);
        }
    }
}

// Brings the definition wrappers in line with the dataset. The result is true when the walk had to
// make a wrapper, or when the dataset has no definitions and existing wrappers were cleared.
bool TDataSetAttr::UpdateFieldDefs(bool) {
    TDataSet* DataSet = GetDataSetComponent();
    if (DataSet == nullptr || DataSet->FieldDefs().Count() == 0) {
        const bool Existed = !FFieldDefsList.empty();
        ClearFieldDefs();
        return Existed;
    }
    TWalk Walk;
    AddFieldDefsAttr(String(), DataSet->FieldDefs(), Walk);
    // Wrappers the walk did not reach point at definitions that are gone: drop them
    // from both lists.
    std::erase_if(FFieldDefs, [&Walk](const auto& Attr) {
        return std::none_of(Walk.Visited.begin(), Walk.Visited.end(),
                            [&Attr](const auto& V) { return V.Get() == Attr.Get(); });
    });
    // This must follow the clean-up of FFieldDefs, which still reads Walk.Visited; the move
    // empties it. The list thereby also takes over the order of the walk.
    FFieldDefsList = std::move(Walk.Visited);
    return Walk.Created;
}

// The full names the dataset's definitions have now, nested ones and array elements included, in
// walk order.
std::vector<String> TDataSetAttr::FieldDefNames() {
    std::vector<String> Names;
    TDataSet* DataSet = GetDataSetComponent();
    if (DataSet == nullptr) return Names;
    // A scratch wrapper list: walk without touching this wrapper's own lists.
    TSharedRef<TDataSetAttr> Scratch(new TDataSetAttr(nullptr, FClassName, nullptr, nullptr));
    // Names the base class's method on purpose: the override would look up form and connection
    // wrappers, which a scratch object has no use for.
    Scratch->TCustomComponentAttr::SetComponent(DataSet);
    TWalk Walk;
    Scratch->AddFieldDefsAttr(String(), DataSet->FieldDefs(), Walk);
    for (const auto& Attr : Walk.Visited)
        Names.push_back(Attr->GetDisplayName(true));
    return Names;
}

// Removes wrappers whose definition has disappeared, without adding any for new ones; adding is
// the work of UpdateFieldDefs. The tree is told only if something was removed and the dataset
// still exists.
void TDataSetAttr::ValidateFieldDefs() {
    TDataSet* DataSet = GetDataSetComponent();
    bool Removed = false;
    if (DataSet != nullptr && DataSet->FieldDefs().Count() > 0) {
        const std::vector<String> Names = FieldDefNames();
        for (int32_t I = GetFieldDefsCount() - 1; I >= 0; --I) {
            TFieldDefsAttr* Attr = FFieldDefsList[size_t(I)].Get();
            const String Name = Attr->GetDisplayName(true);
            if (std::any_of(Names.begin(), Names.end(),
                            [&Name](const String& N) { return SameText(N, Name); }))
                continue;
            auto Same = std::find_if(FFieldDefs.begin(), FFieldDefs.end(), [&Name](const auto& A) {
                return SameText(A->GetDisplayName(true), Name);
            });
            if (Same != FFieldDefs.end()) FFieldDefs.erase(Same);
            FFieldDefsList.erase(FFieldDefsList.begin() + I);
            Removed = true;
        }
    } else {
        Removed = !FFieldDefsList.empty();
        ClearFieldDefs();
    }
    if (DataSet != nullptr && Removed) RefreshChildren();
}

void TDataSetAttr::RefreshChildren() {
    if (FDataSetList != nullptr && FDataSetList->Events() != nullptr)
        FDataSetList->Events()->OnRefershChildObject(this, String(), 0);
}

// Searches by the short form of the display name, GetDisplayName(false), as SaveFieldDefsInfo
// stores it. GetFieldDefAttrByFieldName below compares the full form, so the two are not
// interchangeable for nested definitions.
IVtrFieldDefAttr* TDataSetAttr::IntfFieldDefsByName(const String& FieldDefsName) {
    for (const auto& Attr : FFieldDefsList)
        if (SameText(Attr->GetDisplayName(false), FieldDefsName)) return Attr.Get();
    return nullptr;
}

TFieldDefsAttr* TDataSetAttr::GetFieldDefAttrByFieldName(const String& Name) const {
    for (const auto& Attr : FFieldDefsList)
        if (SameText(Attr->GetDisplayName(true), Name)) return Attr.Get();
    return nullptr;
}

IVtrFieldDefAttr* TDataSetAttr::GetFieldDefByFieldName(const String& FieldName) {
    return GetFieldDefAttrByFieldName(FieldName);
}

void TDataSetAttr::ForceUpdateFieldDefs() {
    if (FDataSetList != nullptr) FDataSetList->InternalUpdateFieldDefs(this, false, false);
}

// Notes the chosen control of each definition wrapper by name, because the wrappers themselves may
// be replaced before RestoreFieldDefsInfo runs. There is a single buffer, which both methods
// clear, so the pairs must not be nested: the inner one would leave the outer nothing to restore.
void TDataSetAttr::SaveFieldDefsInfo() {
    FList.clear();
    for (const auto& Attr : FFieldDefsList)
        FList.push_back({Attr->GetDisplayName(false), Attr->IntfGetCtrlIndex()});
}

void TDataSetAttr::RestoreFieldDefsInfo() {
    for (const TFieldDefsCache& Entry : FList) {
        auto* Attr = dynamic_cast<TFieldDefsAttr*>(IntfFieldDefsByName(Entry.FName));
        // An index of -1 stands for "no choice" and leaves the wrapper as it is. Entries whose
        // definition no longer exists are dropped.
        if (Attr != nullptr && Entry.FImageIndex != -1) Attr->IntfSetCtrlIndex(Entry.FImageIndex);
    }
    FList.clear();
    RefreshChildren();
}

// ---- Creating and deleting persistent fields ----

void TDataSetAttr::CheckFieldAdd(const TDataSet& DataSet) {
    // The form cannot write a frame's fields back: the frame's own file holds them.
    if (const TComponent* Frame = ide::FrameOf(&DataSet))
        throw EVtrManagerException(
            Format(ide::SFieldsInFrame, {ide::ComponentPath(&DataSet), ide::ComponentName(Frame)}));
}

// Turns the exception of CheckFieldAdd into an error box and a result. Callers use it to stop
// before they begin a series of steps or open a dialog.
bool TDataSetAttr::RefusedForFields(const TDataSet& DataSet) {
    try {
        CheckFieldAdd(DataSet);
        return false;
    } catch (const Exception& E) {
        ShowError(E.Message());
        return true;
    }
}

// Creates the persistent field through the dataset designer and returns its wrapper, or null with
// the reason in ErrorMessage. ForceCreate only suppresses the error box; the field is refused on
// the same conditions either way.
TFieldAttr* TDataSetAttr::CreateFieldComponent(const String& Name, bool ForceCreate,
                                               String& ErrorMessage) {
    ErrorMessage.clear();
    TDataSet* DataSet = GetDataSetComponent();
    if (DataSet == nullptr) AssertErrorHandler(SDataSetComponentNotFound, __FILE__, __LINE__);
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr) throw EVtrManagerException("No development environment");
    bool Temporary = false;
    auto Designer = Services->GetDataSetDesigner(DataSet, Temporary);
    TField* Field = nullptr;
    try {
        // Checked before BeginDesign, so a refusal leaves no design session to close. If
        // DoCreateField raises, the guard calls EndDesign during unwinding, before the error box
        // appears.
        CheckFieldAdd(*DataSet);
        Designer->BeginDesign();
        TScopeGuard End([&Designer] { Designer->EndDesign(); });
        Field = Designer->DoCreateField(Name, String());
    } catch (const Exception& E) {
        if (!ForceCreate) ShowError(E.Message());
        ErrorMessage = E.Message();
    }
    // The form is marked as modified and the field list announced only when a field was really
    // created.
    if (Field != nullptr) {
        if (ide::IDesigner* Root = Services->FindRootDesigner(Field)) Root->Modified();
        Designer->DataEvent(deFieldListChange, 0);
    }
    // The definitions are refreshed after a failure too, since the attempt may already have
    // changed them.
    if (FDataSetList != nullptr) FDataSetList->InternalUpdateFieldDefs(this, false, false);
    if (Field == nullptr) return nullptr;
    // The designer's insertion may already have brought the wrapper.
    if (TFieldAttr* Attr = FieldAttrByObject(Field)) return Attr;
    const String ComponentName = ide::ComponentName(Field);
    return AddField(Field, ComponentName);
}

IVtrFieldAttr* TDataSetAttr::IntfCreateFieldComponent(const String& FieldDefName) {
    // A request for a field that already exists returns its wrapper and changes nothing.
    if (TFieldAttr* Existing = FieldByName(FieldDefName, smFieldName)) return Existing;
    // Only datasets outside the TCustomKyDataSet family need their choices carried over here. The
    // order matters: save, create, refresh the wrappers, then restore onto the refreshed ones.
    const bool KeepChoices = dynamic_cast<TCustomKyDataSet*>(GetComponent()) == nullptr;
    if (KeepChoices) SaveFieldDefsInfo();
    String ErrorMessage;
    TFieldAttr* Attr = CreateFieldComponent(FieldDefName, false, ErrorMessage);
    if (KeepChoices) {
        if (FDataSetList != nullptr) FDataSetList->InternalUpdateFieldDefs(this, false, true);
        RestoreFieldDefsInfo();
    }
    return Attr;
}

void TDataSetAttr::IntfAddAllFields() {
    TDataSet* DataSet = GetDataSetComponent();
    // Asked once before the loop. Otherwise a dataset in a frame would bring up one error box for
    // each definition.
    if (DataSet == nullptr || RefusedForFields(*DataSet)) return;
    std::vector<String> Names;
    // The names are copied first because each CreateFieldComponent refreshes the definitions while
    // the loop is running. Only top-level definitions are taken.
    for (int32_t I = 0; I < DataSet->FieldDefs().Count(); ++I)
        Names.push_back(DataSet->FieldDefs()[I]->Name());
    for (const String& Name : Names) {
        if (FieldByName(Name, smFieldName) != nullptr) continue;
        String ErrorMessage;
        CreateFieldComponent(Name, false, ErrorMessage);
    }
}

// Returns 1 for an inherited field, which is left untouched, and 0 in the other cases. A result of
// 0 therefore does not prove that the field was freed, since an exception from Free is shown and
// also ends in 0.
int32_t TDataSetAttr::DeleteFieldComponent(TField* Field) {
    if (IsFromAncestor(Field)) return 1;
    TDataSet* DataSet = GetDataSetComponent();
    if (DataSet == nullptr) AssertErrorHandler(SDataSetComponentIsNil, __FILE__, __LINE__);
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr || Field == nullptr) return 0;
    bool Temporary = false;
    auto Designer = Services->GetDataSetDesigner(DataSet, Temporary);
    // Both designers are fetched while the field still exists. The root designer is found through
    // the dataset, so it can be used after the field is gone.
    ide::IDesigner* Root = Services->FindRootDesigner(DataSet);
    // The lists let go of the field before it is freed, so no listed wrapper is matched against a
    // dead pointer afterwards.
    DeleteField(Field);
    try {
        Designer->BeginDesign();
        TScopeGuard End([&Designer] { Designer->EndDesign(); });
        Field->Free();
    } catch (const Exception& E) {
        ShowError(E.Message());
    }
    if (Root != nullptr) Root->Modified();
    Designer->DataEvent(deFieldListChange, 0);
    return 0;
}

int32_t TDataSetAttr::IntfDeleteFieldComponent(const String& ComponentName) {
    const bool KeepChoices = dynamic_cast<TCustomKyDataSet*>(GetComponent()) == nullptr;
    if (KeepChoices) SaveFieldDefsInfo();
    // The guard covers every exit below, so the saved choices come back also when the wrapper or
    // its field is not found.
    TScopeGuard Restore([this, KeepChoices] {
        if (KeepChoices) RestoreFieldDefsInfo();
    });
    TFieldAttr* Attr = FieldByName(ComponentName, smName);
    if (Attr == nullptr) return 0;
    // Deleting the field can take the wrapper out of both lists. This reference keeps it alive
    // until SetDeleted has been called.
    TSharedRef<TFieldAttr> Keep = TSharedRef<TFieldAttr>::AddRefOf(Attr);
    Attr->SetComponent(nullptr);
    TField* Field = Attr->GetFieldComponent();
    if (Field == nullptr) return 0;
    const int32_t Result = DeleteFieldComponent(Field);
    // Its nodes go when the designer tells of the removal.
    if (Result == 0) Attr->SetDeleted(true);
    return Result;
}

bool TDataSetAttr::IntfCreateNewField() {
    TDataSet* DataSet = GetDataSetComponent();
    ide::IServices* Services = ide::IdeServices();
    if (DataSet == nullptr || Services == nullptr || RefusedForFields(*DataSet)) return false;
    bool Temporary = false;
    auto Designer = Services->GetDataSetDesigner(DataSet, Temporary);
    // Three columns are the base, and each additional field kind the designer supports adds one. A
    // designer with internal calculated fields but no aggregates gets 4, one with both gets 5.
    const int32_t Columns =
        3 + (Designer->SupportsInternalCalc() ? 1 : 0) + (Designer->SupportsAggregates() ? 1 : 0);
    const int32_t FieldCount = DataSet->Fields().Count();
    // A cancelled dialog ends here, before the form is marked as modified or any event is sent.
    if (!Services->ShowNewFieldDialog(Designer.Get(), Columns)) return false;
    if (ide::IDesigner* Root = Services->FindRootDesigner(DataSet)) {
        Root->SelectComponent(DataSet);
        Root->Modified();
        // The count taken before the dialog shows whether a field was added. If so, the last one,
        // being the newest, becomes the selection in place of the dataset.
        if (DataSet->Fields().Count() > FieldCount)
            Root->SelectComponent(DataSet->Fields()[DataSet->Fields().Count() - 1]);
    }
    Designer->DataEvent(deFieldListChange, 0);
    return true;
}

// ---- The form ----

void TDataSetAttr::IntfShowForm() {
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr) return;
    auto ModuleServices = Services->ModuleServices();
    auto Project = ModuleServices->GetActiveProject();
    for (int32_t I = 0; Project && I < Project->GetModuleCount(); ++I) {
        auto Info = Project->GetModule(I);
        if (!SameText(Info->GetFileName(), FUnitName)) continue;
        auto Module = Info->OpenModule();
        ide::TIntf<ide::IEditor> Source;
        ide::TIntf<ide::IEditor> Form;
        for (int32_t E = 0; Module && E < Module->GetModuleFileCount(); ++E) {
            auto Editor = Module->GetModuleFileEditor(E);
            if (dynamic_cast<ide::IFormEditor*>(Editor.Get()) != nullptr)
                Form = Editor;
            else if (dynamic_cast<ide::ISourceEditor*>(Editor.Get()) != nullptr)
                Source = Editor;
        }
        // Shown only when the module has both editors. The form comes second so that it ends up in
        // front of the source.
        if (Source && Form) {
            Source->Show();
            Form->Show();
        }
        break;
    }
    IntfSelect(false);
}

// Selects the form or other owner of the component. An active designer is required from the start,
// even though the component's own root designer is preferred once it is found.
void TDataSetAttr::IntfSelectParent(bool Show) {
    TComponent* Component = GetComponent();
    ide::IServices* Services = ide::IdeServices();
    ide::IDesigner* Designer = Services != nullptr ? Services->ActiveRoot() : nullptr;
    if (Component == nullptr || Component->Owner() == nullptr || Designer == nullptr) return;
    if (Show) IntfShowForm();
    if (ide::IDesigner* Root = Services->FindRootDesigner(Component)) Designer = Root;
    Designer->SelectComponent(Component->Owner());
}

// ---- The connection ----

void TDataSetAttr::IntfSelectConnection() {
    TCustomKyConnection* Connection = ConnectionOf(GetComponent());
    ide::IServices* Services = ide::IdeServices();
    ide::IDesigner* Designer = Services != nullptr ? Services->ActiveRoot() : nullptr;
    if (Connection != nullptr && Designer != nullptr) Designer->SelectComponent(Connection);
}

// An Index of -1 opens the connection's editor; other values run the verb with that number.
void TDataSetAttr::IntfExecuteConnectionVerb(int32_t Index) {
    TConnectionAttr* Attr = GetConnectionAttr();
    if (Attr == nullptr) return;
    if (Index == -1)
        Attr->IntfEdit();
    else
        Attr->IntfExecuteVerb(Index, -1);
}

void TDataSetAttr::IntfGetConnectionMenu(IVtrMenu& Menu) {
    // Cleared before the tests, so a component without a connection gets an empty menu and not the
    // entries of the previous one.
    Menu.Clear();
    TCustomKyConnection* Connection = ConnectionOf(GetComponent());
    ide::IServices* Services = ide::IdeServices();
    if (Connection == nullptr || Services == nullptr) return;
    auto Editor = Services->GetComponentEditor(Connection, Services->FindRootDesigner(Connection));
    // The position of the verb travels with the item as its number, which is the form in which
    // IntfExecuteConnectionVerb expects it.
    for (int32_t I = 0; Editor && I < Editor->GetVerbCount(); ++I)
        Menu.AddItem(Editor->GetVerb(I), String(), I);
}

void TDataSetAttr::SetConnection(const String& FormName, const String& ConnectionName) {
    TComponent* Component = GetComponent();
    if (Component == nullptr || !HasSession(Component) || FDataSetList == nullptr) return;
    TConnectionAttr* Attr = FDataSetList->GetConnectionAttr(FormName, ConnectionName);
    auto* Connection =
        Attr != nullptr ? dynamic_cast<TCustomKyConnection*>(Attr->GetComponent()) : nullptr;
    // Nothing has been changed up to this point. An unknown name, or a wrapper without a live
    // connection, leaves the component and its session as they were.
    if (Connection == nullptr) return;
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(Component))
        DataSet->SetConnection(Connection);
    else if (auto* SQL = dynamic_cast<TCustomKySQL*>(Component))
        SQL->SetConnection(Connection);
    ide::IServices* Services = ide::IdeServices();
    if (ide::IDesigner* Root =
            Services != nullptr ? Services->FindRootDesigner(Component) : nullptr)
        Root->Modified();
    // The new name is set before SyncLinks runs and the change is noted before OnSessionChanged is
    // raised, so a listener that reads this wrapper finds the new session.
    FSessionName = ConnectionName;
    FDataSetList->SyncLinks(this);
    FSessionChanged = true;
    FDataSetList->NoteSessionChanged(this);
    if (FDataSetList->Events() != nullptr) FDataSetList->Events()->OnSessionChanged();
}

} // namespace zemfa
