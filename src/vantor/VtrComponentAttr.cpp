/*
 * Turns the form, unit and component names a wrapper remembers into the live component, then acts
 * on it through the IDE's designer and component editor. A look-up goes from form name to open
 * module, form editor and root, and keeps its result as a weak reference, so a freed component
 * reads as none. The control choice is held in three linked fields, class name, index and creation
 * mode, which the control-menu methods bring into step before they answer. Renames, selection and
 * deletion marks are passed on to the dataset list when the wrapper has one. The IDE services are
 * asked for anew in each operation, and without them a method does nothing or answers from what it
 * already holds.
 */
#include "vantor/VtrComponentAttr.h"

#include "dbaccess/KyConnection.h"
#include "dbaccess/KySQL.h"
#include "rtl/DB.h"
#include "rtl/ScopeGuard.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrDesignerMenuItem.h"
#include "vantor/VtrServicesProxy.h"

namespace zemfa {

namespace {

// The result is a plain pointer; the counted reference that keeps the editor alive goes into
// Holder, so the caller must keep Holder as long as it uses the result. Holder is not touched when
// nullptr is returned.
ide::IFormEditor* FormEditorOf(ide::IModule& Module, ide::TIntf<ide::IEditor>& Holder) {
    // A module has one form editor, after its source: from the end, the first cast hits.
    for (int32_t I = Module.GetModuleFileCount() - 1; I >= 0; --I) {
        ide::TIntf<ide::IEditor> Editor = Module.GetModuleFileEditor(I);
        if (auto* FormEditor = dynamic_cast<ide::IFormEditor*>(Editor.Get())) {
            Holder = Editor;
            return FormEditor;
        }
    }
    return nullptr;
}

// Without a designer the root comes from the form editor's wrapper; nullptr when that has none
// either.
TComponent* RootOf(ide::IFormEditor& FormEditor) {
    // The designer hands the root out as it is; the form editor wraps it first.
    if (ide::IDesigner* Designer = FormEditor.GetDesigner()) return Designer->GetRoot();
    auto Root = FormEditor.GetRootComponent();
    return Root ? Root->GetComponentHandle() : nullptr;
}

// The open module whose form's root is named FormName (ignoring case).
ide::TIntf<ide::IModule> FindOpenFormModule(const String& FormName) {
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr || FormName.empty()) return {};
    return Services->ModuleServices()->FindFormModule(FormName);
}

// The details name must match exactly, the none name in any case. An empty name is not a pseudo
// name: it means that nothing has been chosen yet.
bool IsPseudoName(const String& Name) {
    return Name == SCtrlDetails || SameText(Name, SCtrlNone);
}

} // namespace

// ---- TCustomComponentAttr ----

TCustomComponentAttr::TCustomComponentAttr(TCustomComponentAttr* Owner,
                                           const String& ComponentClassName,
                                           TSvcManager* SvcManager, TDataSetList* DataSetList)
    : FClassName(ComponentClassName), FOwner(Owner), FSvcManager(SvcManager),
      FDataSetList(DataSetList) {
    TVtrUtils::AddLogMessage({"Try Create ", ComponentClassName, " wrapper..."});
    // For these two families the class name stands in as a marker for "no control chosen yet";
    // GetCurrentMenuItem replaces it with the default item. Other wrappers start with an empty
    // name, which is treated the same way there.
    if (InheritsFrom(ComponentClassName, SCtrlClassSQL))
        FCtrlClassName = SCtrlClassSQL;
    else if (InheritsFrom(ComponentClassName, SCtrlClassScript))
        FCtrlClassName = SCtrlClassScript;
    if (FSvcManager != nullptr) FGuid = FSvcManager->GetUniqueValue();
    TVtrUtils::AddLogMessage("Wrapper created");
}

TCustomComponentAttr::~TCustomComponentAttr() {
    TVtrUtils::AddLogMessage({"Destroy ", FClassName, " wrapper"});
}

void TCustomComponentAttr::SetComponent(TComponent* Value) {
    StoreComponent(Value);
}

// Not virtual on purpose of the look-up: LookUpComponent stores through here, so resolving a
// connection again does not run TConnectionAttr::SetComponent and leaves its connected flag alone.
void TCustomComponentAttr::StoreComponent(TComponent* Value) {
    FComponent.Reset(Value);
}

// Both flags are saved so that scopes can nest. An inner scope reuses what the outer one has
// already looked up; if the outer one had not looked up yet, the inner result counts only until
// the inner scope ends.
TCustomComponentAttr::TSingleLookUp::TSingleLookUp(TCustomComponentAttr& Attr)
    : FAttr(Attr), FWasSingle(Attr.FSingleLookUp), FWasLookedUp(Attr.FLookedUp) {
    FAttr.FSingleLookUp = true;
}

TCustomComponentAttr::TSingleLookUp::~TSingleLookUp() {
    FAttr.FSingleLookUp = FWasSingle;
    FAttr.FLookedUp = FWasLookedUp;
}

TComponent* TCustomComponentAttr::GetComponent() {
    if (FSingleLookUp && FLookedUp) return FComponent.Get();
    TComponent* Component = LookUpComponent();
    // Outside a single look-up scope this stays false, so the next call resolves again and notices
    // a component that was replaced in the meantime.
    FLookedUp = FSingleLookUp;
    return Component;
}

TComponent* TCustomComponentAttr::LookUpComponent() {
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr) return FComponent.Get();
    // An open form is preferred. Only when none matches is the active project searched, and a
    // match there is opened, so a plain read of the component can load a module into the IDE.
    ide::TIntf<ide::IModule> Module = FindOpenFormModule(FFormName);
    if (!Module) {
        auto Project = Services->ModuleServices()->GetActiveProject();
        for (int32_t I = 0; Project && I < Project->GetModuleCount() && !Module; ++I) {
            auto Info = Project->GetModule(I);
            // The unit name is compared only when it is set, as an empty one would match a module
            // without a file name.
            if (SameText(Info->GetFormName(), FFormName) ||
                (!FUnitName.empty() && SameText(Info->GetFileName(), FUnitName)))
                Module = Info->OpenModule();
        }
    }
    ide::TIntf<ide::IEditor> Holder;
    ide::IFormEditor* FormEditor = Module ? FormEditorOf(*Module, Holder) : nullptr;
    if (FormEditor == nullptr) return FComponent.Get();
    TComponent* Root = RootOf(*FormEditor);
    TComponent* Known = FComponent.Get();
    // The root is tested first, for the wrapper may stand for the form itself.
    if (Root != nullptr && SameText(ide::ComponentName(Root), FComponentName)) {
        StoreComponent(Root);
    } else if (Known != nullptr && Known->Owner() == Root &&
               SameText(Known->Name(), FComponentName)) {
        // The root's only component of that name is the one already known.
    } else if (auto Found = FormEditor->FindComponent(FComponentName)) {
        StoreComponent(Found->GetComponentHandle());
    }
    // When the name was not found, the component resolved earlier is still returned while it
    // lives.
    return FComponent.Get();
}

void TCustomComponentAttr::SetFormName(const String& Value) {
    if (Value == FFormName) return;
    // The new name is in place before the list is told, so the list can read it from the wrapper
    // and gets the old one as an argument. The comparison above respects case, so a change of case
    // alone is reported too.
    const String Old = std::exchange(FFormName, Value);
    if (FDataSetList != nullptr) FDataSetList->NoteFormName(this, Old);
}

void TCustomComponentAttr::SetUnitName(const String& Value) {
    if (Value == FUnitName) return;
    const String Old = std::exchange(FUnitName, Value);
    if (FDataSetList != nullptr) FDataSetList->NoteUnitName(this, Old);
}

void TCustomComponentAttr::SetSelected(bool Value) {
    // Only the step from unselected to selected is reported; selecting again or clearing the flag
    // is silent. SetDeleted follows the same rule.
    const bool Marked = Value && !FSelected;
    FSelected = Value;
    if (Marked && FDataSetList != nullptr) FDataSetList->NoteSelected(this);
}

void TCustomComponentAttr::SetDeleted(bool Value) {
    const bool Marked = Value && !FDeleted;
    FDeleted = Value;
    if (Marked && FDataSetList != nullptr) FDataSetList->NoteDeleted(this);
}

TBindableControlInfoRef TCustomComponentAttr::GetDefaultMenuItem() {
    TVtrPersonality* P = Personality();
    return P != nullptr ? P->GetDefaultDataSetBindClass(FClassName) : TBindableControlInfoRef();
}

// Asked for on each call, so a change of the active personality takes effect at once. The pointer
// belongs to the service and is not to be kept.
TVtrPersonality* TCustomComponentAttr::Personality() const {
    TVtrConfigurationService* Service = VtrConfigurationService();
    return Service != nullptr ? &Service->GetCurrentPersonality() : nullptr;
}

// Settles the control class name, then derives the creation mode from it. The mode is overwritten
// here each time, so one set from outside lasts only until the next call. Without an item list the
// mode becomes none and the name is left as it was, even with Reset.
void TCustomComponentAttr::EnumDBControlList(bool Reset) {
    if (!FCtrlMenuItems) {
        FCtrlCreationMode = ccmNone;
        return;
    }
    if (Reset) FCtrlClassName.clear();
    if (!IsPseudoName(FCtrlClassName)) {
        const bool HasItems = FCtrlMenuItems->GetCount() > 0;
        // A name is replaced when it is empty or the list has no items: with an empty list, any
        // ordinary class name becomes the none entry. A name that is merely absent from a filled
        // list passes here and is dealt with in GetCurrentMenuItem.
        if (FCtrlClassName.empty() || !HasItems) {
            auto Default = HasItems ? FCtrlMenuItems->GetDefaultItem() : TBindableControlInfoRef();
            FCtrlClassName = Default ? Default->GetClassName() : String(SCtrlNone);
        }
    }
    if (FCtrlClassName == SCtrlDetails)
        FCtrlCreationMode = ccmDetails;
    else if (SameText(FCtrlClassName, SCtrlNone))
        FCtrlCreationMode = ccmNone;
    else
        FCtrlCreationMode = ccmDataGridView;
}

// Pseudo names are tested before the list, so they give 2024 or 2025 even where the list holds
// them at an ordinary position.
int32_t TCustomComponentAttr::CtrlIndexOf(const String& ClassName) const {
    if (ClassName == SCtrlDetails) return CtrlIndexDetails;
    if (SameText(ClassName, SCtrlNone)) return CtrlIndexNone;
    return FCtrlMenuItems ? FCtrlMenuItems->IndexOf(ClassName) : -1;
}

void TCustomComponentAttr::GetCtrlMenu(IVtrMenu& List) {
    NeedCtrlMenuItems();
    // Cleared before the list is tested, so a wrapper without items leaves an empty menu and not
    // the previous wrapper's entries.
    List.Clear();
    if (!FCtrlMenuItems) return;
    for (int32_t I = 0; I < FCtrlMenuItems->GetCount(); ++I) {
        auto Item = FCtrlMenuItems->GetItem(I);
        if (!TVtrUtils::ClassIsPresent(Item->GetClassName())) continue;
        const String& Name = Item->GetClassName();
        // The tag is the position in the full list, not in the visible menu: if item 1 is skipped
        // as not present, item 2 still carries tag 2, and IntfSetCtrlIndex finds the right item
        // with it.
        const int32_t Tag = Name == SCtrlDetails ? CtrlIndexDetails
                            : Name == SCtrlNone  ? CtrlIndexNone
                                                 : I;
        List.AddItem(Item->GetCaption(), Name, Tag);
    }
}

TBindableControlInfoRef TCustomComponentAttr::GetCurrentMenuItem() {
    NeedCtrlMenuItems();
    // Taken after NeedCtrlMenuItems, which may have changed the class name. It is -1 without a
    // list, whatever the name.
    const int32_t Candidate = FCtrlMenuItems ? CtrlIndexOf(FCtrlClassName) : -1;
    TBindableControlInfoRef Result;
    if (FCtrlClassName.empty() || FCtrlClassName == SCtrlClassSQL ||
        FCtrlClassName == SCtrlClassScript) {
        Result = GetDefaultMenuItem();
        if (Result) {
            FCtrlClassName = Result->GetClassName();
            FCtrlIndex = CtrlIndexOf(FCtrlClassName);
        } else {
            FCtrlClassName = SCtrlNone;
            FCtrlIndex = CtrlIndexNone;
        }
    } else {
        if (FCtrlMenuItems) Result = FCtrlMenuItems->ItemByClassName(FCtrlClassName);
        FCtrlIndex = Candidate;
    }
    // The chosen or default class is not in the list, so name, index and result all fall back to
    // none together; otherwise the name would point to an item the menu cannot offer.
    if (FCtrlIndex == -1) {
        FCtrlClassName = SCtrlNone;
        FCtrlIndex = CtrlIndexNone;
        Result = TBindableControlInfoRef();
    }
    return Result;
}

String TCustomComponentAttr::IntfGetCurrentCtrlClassName() {
    // Pseudo names are answered as stored, since GetCurrentMenuItem would turn details into none
    // for a wrapper without a list.
    if (IsPseudoName(FCtrlClassName)) return FCtrlClassName;
    auto Item = GetCurrentMenuItem();
    return Item ? Item->GetClassName() : String(SCtrlNone);
}

int32_t TCustomComponentAttr::IntfGetCtrlIndex() {
    NeedCtrlMenuItems();
    // An empty list leaves nothing to point at, so the index becomes 2025; details needs no list
    // item and is kept.
    if (FCtrlMenuItems && FCtrlMenuItems->GetCount() == 0 && FCtrlIndex != CtrlIndexDetails)
        FCtrlIndex = CtrlIndexNone;
    return FCtrlIndex;
}

// Sets name, mode and index together. With five items, index 3 selects the fourth, while 7 is
// stored as 2025 with the none name and mode.
void TCustomComponentAttr::IntfSetCtrlIndex(int32_t Index) {
    NeedCtrlMenuItems();
    const bool InList = FCtrlMenuItems && Index >= 0 && Index < FCtrlMenuItems->GetCount();
    if (Index == CtrlIndexDetails) {
        FCtrlClassName = SCtrlDetails;
        FCtrlCreationMode = ccmDetails;
    } else if (InList) {
        FCtrlClassName = FCtrlMenuItems->GetItem(Index)->GetClassName();
        FCtrlCreationMode = ccmDataGridView;
    } else {
        // 2025, and any index the list does not have: no control rather than a stray read.
        FCtrlClassName = SCtrlNone;
        FCtrlCreationMode = ccmNone;
        Index = CtrlIndexNone;
    }
    FCtrlIndex = Index;
}

bool TCustomComponentAttr::IntfInheritsFrom(const String& ClassName) {
    TComponent* Component = GetComponent();
    // A class name unknown to the type registry answers false before any comparison. Below, the
    // name the designer reports and the component's own class name are both tried, and either may
    // match.
    if (Component == nullptr || FindClassInfo(ClassName) == nullptr) return false;
    return InheritsFrom(ide::ComponentClassName(Component), ClassName) ||
           InheritsFrom(Component->ClassName(), ClassName);
}

String TCustomComponentAttr::IntfComponentClassName() {
    return ide::ComponentClassName(GetComponent());
}

// The flag is ignored: the form name is not added here.
String TCustomComponentAttr::IntfComponentName(bool) {
    return FComponentName;
}

TControlType TCustomComponentAttr::IntfGetControlType() {
    TComponent* Component = GetComponent();
    if (Component == nullptr) return ctOther;
    // The class's name is made anew on each call: it is read only for a class the casts
    // do not know.
    if (dynamic_cast<TDataSet*>(Component) != nullptr) return ctDataSet;
    if (dynamic_cast<TField*>(Component) != nullptr) return ctField;
    if (dynamic_cast<TCustomKySQL*>(Component) != nullptr) return ctComponent;
    const String ClassName = Component->ClassName();
    // The same order by class name, for components whose ancestry is known only by name.
    if (InheritsFrom(ClassName, "TDataSet")) return ctDataSet;
    if (InheritsFrom(ClassName, "TField")) return ctField;
    if (InheritsFrom(ClassName, SCtrlClassSQL) || InheritsFrom(ClassName, SCtrlClassScript))
        return ctComponent;
    return ctOther;
}

void TCustomComponentAttr::IntfSelect(bool AddToSelection) {
    // Selection events of the list are held back while the designer's selection changes, and the
    // guard turns them on again on every way out, including the early returns and exceptions.
    if (FDataSetList != nullptr) FDataSetList->DisableEvents(deSelectionChanged);
    TScopeGuard Reenable([this] {
        if (FDataSetList != nullptr) FDataSetList->EnableEvents(deSelectionChanged);
    });
    TComponent* Component = GetComponent();
    ide::IServices* Services = ide::IdeServices();
    ide::IDesigner* Designer = Services != nullptr ? Services->ActiveRoot() : nullptr;
    if (Component == nullptr || Designer == nullptr) return;
    if (!AddToSelection) {
        Designer->SelectComponent(Component);
        return;
    }
    // The current selection is read, extended and set as a whole, so what was selected before
    // stays selected.
    auto Selection = ide::CreateSelectionList();
    Designer->GetSelections(*Selection);
    Selection->Add(Component);
    Designer->SetSelections(*Selection);
}

// Creates no control at this level: it brings the open form to the front and returns 0, meaning
// that there is no bottom edge to place the next control under.
int32_t TCustomComponentAttr::IntfCreateControl(const String&, const String& FormName, int32_t,
                                                int32_t, bool) {
    ide::TIntf<ide::IModule> Module = FindOpenFormModule(FormName);
    ide::TIntf<ide::IEditor> Holder;
    if (ide::IFormEditor* FormEditor = Module ? FormEditorOf(*Module, Holder) : nullptr)
        FormEditor->Show();
    return 0;
}

ide::TIntf<ide::IComponentEditor> TCustomComponentAttr::GetComponentEditor() {
    TComponent* Component = GetComponent();
    ide::IServices* Services = ide::IdeServices();
    if (Component == nullptr || Services == nullptr) return {};
    return Services->GetComponentEditor(Component, Services->FindRootDesigner(Component));
}

namespace {

// The editor's sub-menu of a verb in a designer menu item; clicking a sub-item runs it.
void PrepareItem(ide::IComponentEditor& Editor, int32_t Verb, TDesignerMenuItem& Item) {
    // IntfGetMenu uses one item for all verbs, so the previous verb's sub-items must go first.
    Item.ClearItems();
    const auto SubItems = Editor.GetSubVerbs(Verb);
    for (int32_t J = 0; J < int32_t(SubItems.size()); ++J) {
        TAction* Action = NewComponent<TAction>(&Item);
        Action->SetCaption(SubItems[size_t(J)]);
        // The action holds a counted reference, so the editor outlives the caller's own reference
        // for as long as the action can be clicked.
        ide::TIntf<ide::IComponentEditor> Keep = ide::IntfOf(&Editor);
        Action->OnExecute = [Keep, Verb, J](TObject*) { Keep->ExecuteVerb(Verb, J); };
        Item.AddItem(Action);
    }
}

} // namespace

void TCustomComponentAttr::IntfGetMenu(IVtrMenu& List) {
    List.Clear();
    auto Editor = GetComponentEditor();
    if (!Editor) return;
    TDesignerMenuItemRef Item = TDesignerMenuItem::Create();
    for (int32_t I = 0; I < Editor->GetVerbCount(); ++I) {
        const String Verb = Editor->GetVerb(I);
        if (SameText(Verb, SVerbShowInVantor) || SameText(Verb, SVerbCreateDefaultControl))
            continue;
        // The editor's own verb number is passed on, not the menu position: if verb 1 of three is
        // skipped, the entries carry 0 and 2, which IntfExecuteVerb can hand straight back to the
        // editor.
        List.AddItem(Verb, String(), I);
        PrepareItem(*Editor, I, *Item);
        for (int32_t J = 0; J < Item->GetCount(); ++J)
            List.AddSubItem(Item->GetItem(J)->GetCaption(), String(), J, I);
    }
}

void TCustomComponentAttr::IntfExecuteVerb(int32_t VerbId, int32_t SubMenuIndex) {
    auto Editor = GetComponentEditor();
    if (!Editor) return;
    if (VerbId < 0 || VerbId >= Editor->GetVerbCount())
        throw EListError(Format(SListIndexError, {VerbId}));
    // The sub-menu is built again, because the one made for the menu is not kept.
    TDesignerMenuItemRef Item = TDesignerMenuItem::Create();
    PrepareItem(*Editor, VerbId, *Item);
    // A sub-item that is not there runs nothing at all.
    if (Item->GetCount() > 0 && (SubMenuIndex < 0 || SubMenuIndex >= Item->GetCount()))
        throw EListError(Format(SListIndexError, {SubMenuIndex}));
    // The verb itself runs first with -1, then the sub-item: verb 1 with sub-item 2 gives
    // ExecuteVerb(1, -1) followed by ExecuteVerb(1, 2). For a verb without sub-items SubMenuIndex
    // is ignored.
    Editor->ExecuteVerb(VerbId, -1);
    if (Item->GetCount() > 0) Item->GetItem(SubMenuIndex)->ClickItem();
}

void TCustomComponentAttr::IntfEdit() {
    if (auto Editor = GetComponentEditor()) Editor->Edit();
}

TComponent* TCustomComponentAttr::GetTargetComponent(const String& TargetName,
                                                     const String& FormName) {
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr) return nullptr;
    auto ModuleServices = Services->ModuleServices();
    for (int32_t I = 0; I < ModuleServices->GetModuleCount(); ++I) {
        auto Module = ModuleServices->GetModule(I);
        ide::TIntf<ide::IEditor> Holder;
        ide::IFormEditor* FormEditor = Module ? FormEditorOf(*Module, Holder) : nullptr;
        TComponent* Root = FormEditor != nullptr ? RootOf(*FormEditor) : nullptr;
        if (Root == nullptr) continue;
        const String RootName = ide::ComponentName(Root);
        if (!FormName.empty() && RootName == FormName) {
            if (auto Found = FormEditor->FindComponent(TargetName)) {
                TComponent* Target = Found->GetComponentHandle();
                // The found component's full path must equal the name, case included; a looser
                // match by the form editor is passed over.
                if (Target != nullptr && ide::ComponentPath(Target) == TargetName) return Target;
            }
        }
        // Tested for every open form, whatever FormName says: target Form2 with form name Form1
        // still returns the root of Form2.
        if (TargetName == RootName) return Root;
    }
    // A miss ends at the active designer's root, so a result other than nullptr does not prove
    // that the target was found.
    ide::IDesigner* Designer = Services->ActiveRoot();
    return Designer != nullptr ? Designer->GetRoot() : nullptr;
}

// ---- TFormAttr ----

void TFormAttr::IntfEdit() {
    ide::IServices* Services = ide::IdeServices();
    if (Services == nullptr) return;
    auto ModuleServices = Services->ModuleServices();
    // The module is looked up by unit name, not form name, and opened only when it is not open
    // yet.
    auto Module = ModuleServices->FindModule(FUnitName);
    if (!Module) Module = ModuleServices->OpenModule(FUnitName);
    ide::TIntf<ide::IEditor> Holder;
    if (ide::IFormEditor* FormEditor = Module ? FormEditorOf(*Module, Holder) : nullptr)
        FormEditor->Show();
}

// ---- TConnectionAttr ----

void TConnectionAttr::SetComponent(TComponent* Value) {
    TCustomComponentAttr::SetComponent(Value);
    auto* Connection = dynamic_cast<TCustomKyConnection*>(Value);
    // A snapshot taken when the component is set; nullptr or another class gives false. Later
    // changes arrive through SetConnected.
    FConnected = Connection != nullptr && Connection->Connected();
}

String TConnectionAttr::GetSessionName() {
    TComponent* Connection = GetComponent();
    // A connection without an owner, or one that yields no session name, is named from the
    // remembered component and form names.
    if (Connection != nullptr && Connection->Owner() != nullptr) {
        const String Name = ConnectionSessionName(Connection);
        if (!Name.empty()) return Name;
    }
    return MakeSessionName(FComponentName, FFormName);
}

// Conn1 on Form1 gives "Conn1 {Form1}". With either part empty the result is empty, so that half a
// name is never taken for a session.
String MakeSessionName(const String& Name, const String& OwnerName) {
    if (Name.empty() || OwnerName.empty()) return String();
    return Format("%s {%s}", {Name, OwnerName});
}

// ---- TVtrSelectionList ----

IVtrCustomComponentAttr* TVtrSelectionList::GetItem(int32_t Index) {
    // Checked while still signed, so a negative index raises the error before the cast could make
    // it a huge one. The returned pointer is borrowed from the list's reference.
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FList[size_t(Index)].get();
}

// The list takes a counted reference of its own, and adding the same wrapper twice gives two
// entries.
void TVtrSelectionList::Add(IVtrCustomComponentAttr* Item) {
    FList.emplace_back(Item);
}

} // namespace zemfa
