// Control creation of the dataset, field and field-definition wrappers: what a drop of
// tree items on a form designer (or a dataset's default control) puts on the form.
#include "idesim/SimIde.h"
#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrDataSetAttr.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
#include "widgets/Controls.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

namespace zemfa {

namespace {

// What StartCreation found. Designer is looked up only for a Target that was found, so a Designer
// that is not null implies a Target that is not null, and callers need to test Designer alone.
struct TCreationContext {
    TComponent* Target = nullptr;
    ide::IDesigner* Designer = nullptr;
};

// The common start: the target component and the designer of its form.
TCreationContext StartCreation(const String& TargetName, const String& FormName) {
    TCreationContext Context;
    Context.Target = TCustomComponentAttr::GetTargetComponent(TargetName, FormName);
    ide::IServices* Services = ide::IdeServices();
    if (Context.Target != nullptr && Services != nullptr)
        Context.Designer = Services->FindRootDesigner(Context.Target);
    // A target that was not found, or a missing environment, raises nothing here. Designer stays
    // null, and the callers turn that into a result of 0.
    return Context;
}

// Whether the designer's form may use Component; asks to make it so when not. Only Yes
// goes on.
bool ConfirmLink(ide::IDesigner& Designer, TComponent* Component) {
    // A null component has nothing to link and passes. Callers that need a component have to test
    // for null themselves before they come here.
    if (Component == nullptr || Designer.IsComponentLinkable(Component)) return true;
    const String OwnerName = ide::ComponentName(Component->Owner());
    const int32_t Answer = MessageBox(Format(SVtrLinkForms, {Designer.GetRootName(), OwnerName}),
                                      "Confirm", MB_YESNOCANCEL);
    if (Answer != IDYES) return false;
    Designer.MakeComponentLinkable(Component);
    return true;
}

// A component of a frame's own unit, dropped on a form that places that frame: the form
// links to the same component of the frame placed on it, never to the frame's unit.
template <class T> T* OnTargetForm(T* Component, ide::IDesigner& Designer) {
    // The component comes back unchanged when its design root is unknown, when the designer has no
    // root, or when it already lives on the form being designed.
    auto* Root = dynamic_cast<ide::TDesignRoot*>(ide::DesignRootOf(Component));
    TComponent* Form = Designer.GetRoot();
    if (Root == nullptr || Form == nullptr || Root == Form) return Component;
    T* Placed = nullptr;
    // The path inside the frame's unit is looked up again inside the placed frame. With a
    // component path of Query1 and a frame of the same class on the form, the result is that
    // frame's own Query1. The null test on Placed makes the first hit win, while a frame that
    // lacks the component, or has one of another type there, lets the search go on.
    ide::ForEachDesigned(*Form, [&](TComponent& Item) {
        if (Placed == nullptr && dynamic_cast<ide::TInlineFrame*>(&Item) != nullptr &&
            SameText(Item.ClassName(), Root->FormClass()))
            Placed =
                dynamic_cast<T*>(ide::FindComponentByPath(&Item, ide::ComponentPath(Component)));
    });
    // Without a placed copy the original is returned, so a caller that then calls ConfirmLink asks
    // the user about linking to the other unit.
    return Placed != nullptr ? Placed : Component;
}

// The lower edge in the parent's coordinates. Null and components that are not controls give 0,
// which the creation methods also return for "nothing was placed", so a null result can be passed
// in directly.
int32_t BottomOf(const TComponent* Component) {
    auto* Control = dynamic_cast<const TSimControl*>(Component);
    return Control != nullptr ? Control->Top() + Control->Height() : 0;
}

// Sets a published class-typed property through the control's property bag; false when
// the class does not publish it.
bool SetClassProp(TComponent* Component, const String& PropName, TComponent* Value) {
    // The cast also covers a null Component. The property is looked up before it is set, so
    // callers can offer a property to a control of unknown class and learn from the result whether
    // it was taken.
    auto* Control = dynamic_cast<TSimControl*>(Component);
    TPublishedProp Prop;
    if (Control == nullptr || !FindPublishedProp(Control->ClassName(), PropName, Prop) ||
        Prop.Kind != TPropKind::pkClass)
        return false;
    Control->SetComponentProp(PropName, Value);
    return true;
}

// The string counterpart of SetClassProp. It checks only that the property is published, not its
// kind.
bool SetStrProp(TComponent* Component, const String& PropName, const String& Value) {
    auto* Control = dynamic_cast<TSimControl*>(Component);
    TPublishedProp Prop;
    if (Control == nullptr || !FindPublishedProp(Control->ClassName(), PropName, Prop))
        return false;
    Control->SetProp(PropName, Variant(Value));
    return true;
}

// The first published class-typed property of Instance whose class is registered and
// inherits from ClassName; empty when none.
String GetPropNameByClassType(const TComponent* Instance, const String& ClassName) {
    for (const TPublishedProp& Prop : GetPublishedProps(Instance->ClassName()))
        if (Prop.Kind == TPropKind::pkClass && FindClassInfo(Prop.ClassName) != nullptr &&
            InheritsFrom(Prop.ClassName, ClassName))
            return Prop.Name;
    return String();
}

// A label (when asked) and a data control of ClassName below it, bound to the field.
TComponent* CreateBoundControl(ide::IDesigner& Designer, TComponent* Target,
                               const String& ClassName, const String& Caption,
                               const String& FieldName, TDataSource* DataSource, int32_t X,
                               int32_t Y, bool CreateLabel) {
    int32_t Offset = 0;
    if (CreateLabel) {
        // The label is created before the control because the control's position depends on the
        // label's real height.
        TComponent* Label = Designer.CreateComponent("TLabel", Target, X, Y, 10, 10);
        if (auto* LabelControl = dynamic_cast<TSimControl*>(Label)) {
            LabelControl->SetProp("Caption", Variant(Caption));
            // Three pixels separate label and control: a drop at Y = 20 with a label 13 high gives
            // Offset 16, so the control starts at 36. Without a label Offset stays 0 and the
            // control takes the drop point itself.
            Offset = LabelControl->Height() + 3;
        }
    }
    const TSize Size = DefaultControlSize(ClassName);
    TComponent* Control =
        Designer.CreateComponent(ClassName, Target, X, Y + Offset, Size.Width, Size.Height);
    // Binding can raise after the control is already on the form. The exception ends here so that
    // the caller still receives the control and can place the next one below it.
    try {
        SetClassProp(Control, "DataSource", DataSource);
        SetStrProp(Control, "DataField", FieldName);
    } catch (const Exception&) { // an unbound control stays on the form
    }
    // Runs whether or not the direct binding worked. A class without the nested DataBinding
    // properties is left as it is, because SetClassProp returns false for it.
    SupportDevExpressEditors(Control, DataSource, FieldName);
    return Control;
}

} // namespace

// Binds controls that publish their data link under a DataBinding sub-object instead of directly.
// The field name is set only when the class accepted the data source, and whatever either step
// raises is swallowed, since the control is usable without a binding.
void SupportDevExpressEditors(TComponent* Component, TDataSource* DataSource,
                              const String& FieldName) {
    try {
        if (SetClassProp(Component, "DataBinding.DataSource", DataSource))
            SetStrProp(Component, "DataBinding.DataField", FieldName);
    } catch (const Exception&) { // the editor stays unbound
    }
}

// ---- Dataset ----

int32_t TDataSetAttr::IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                                        int32_t Y, bool CreateLabel) {
    TCustomComponentAttr::IntfCreateControl(TargetName, FormName, X, Y, CreateLabel);
    const TCreationContext Context = StartCreation(TargetName, FormName);
    TDataSet* DataSet = GetDataSetComponent();
    if (Context.Designer == nullptr || DataSet == nullptr) return 0;
    // The redirection to a placed frame comes before ConfirmLink. In the other order the user
    // would be asked about linking to the frame's unit although the form already holds its own
    // copy of the dataset.
    DataSet = OnTargetForm(DataSet, *Context.Designer);
    if (!ConfirmLink(*Context.Designer, DataSet)) return 0;
    NeedCtrlMenuItems();
    if (FCtrlCreationMode == ccmNone) return 0;
    if (FCtrlCreationMode == ccmDetails)
        return CreateDetails(Context.Target, Context.Designer, X, Y, CreateLabel);

    auto Item = GetCurrentMenuItem();
    if (!Item) return 0;
    const String ClassName = Item->GetClassName();
    // The package is loaded before FindClassInfo looks for the class. A class that its package
    // registers on loading would otherwise be reported as not installed.
    TVtrUtils::EnsurePackageLoaded(ClassName);
    if (ClassName.empty()) return 0;
    if (FindClassInfo(ClassName) == nullptr)
        throw EVtrManagerException(Format(SVtrControlNotInstalled, {ClassName}));
    // A drop point takes the class's size; the default control starts without one.
    TSize Size{0, 0};
    // Only X and Y both at -1 mean "no drop point". A drop at X = -1, Y = 40 still takes the size
    // from DefaultControlSize.
    if (X != -1 || Y != -1) Size = DefaultControlSize(ClassName);
    TComponent* Control =
        Context.Designer->CreateComponent(ClassName, Context.Target, X, Y, Size.Width, Size.Height);
    auto* SimControl = dynamic_cast<TSimControl*>(Control);
    // The data source is requested after the control exists, because its position is taken from
    // the control's actual Left and Top. These can differ from X and Y, above all when no drop
    // point was given. The raw coordinates serve only for a component that is not a TSimControl.
    TDataSource* DataSource =
        FDataSetList != nullptr
            ? FDataSetList->GetDataSource(Context.Designer, DataSet, Context.Target,
                                          SimControl != nullptr ? SimControl->Left() : X,
                                          SimControl != nullptr ? SimControl->Top() : Y)
            : nullptr;
    // A grid that keeps its data link in a separate view component is bound through that view,
    // found by name: a control called Grid1 is expected to have Grid1DBTableView1. Other controls
    // have no such component and skip this step.
    const String ViewName = Format("%sDBTableView1", {ide::ComponentName(Control)});
    if (TComponent* View = Context.Designer->GetComponent(ViewName))
        SetClassProp(View, "DataController.DataSource", DataSource);
    // The property is found by its type and not by the name DataSource, so a control that
    // publishes its data source under another name is bound as well.
    const String PropName = GetPropNameByClassType(Control, "TDataSource");
    if (!PropName.empty()) SetClassProp(Control, PropName, DataSource);
    return BottomOf(Control);
}

// Stacks one control per field below the drop point and returns the bottom of the last one placed,
// or 0 when none was. Each control starts 5 pixels below the one before: a bottom of 40 moves Y to
// 45.
int32_t TDataSetAttr::CreateDetails(TComponent* Target, ide::IDesigner* Designer, int32_t X,
                                    int32_t Y, bool CreateLabel) {
    int32_t Bottom = 0;
    // Persistent fields take precedence. The field definitions are used only when the dataset has
    // no field wrappers at all.
    if (GetFieldCount() > 0) {
        for (int32_t I = 0; I < GetFieldCount(); ++I) {
            TComponent* Control = GetField(I)->CreateControl(Target, Designer, X, Y, CreateLabel);
            // A field without a control leaves Y alone, so no gap appears in the column.
            if (Control == nullptr) continue;
            Bottom = BottomOf(Control);
            Y = Bottom + 5;
        }
        return Bottom;
    }
    const String TargetName = ide::ComponentName(Target);
    TComponent* TargetOwner = Target->Owner();
    // The definition wrapper looks the target up again by component and form name. A target
    // without a named owner is taken to be the form itself, so its own name serves for both.
    const String OwnerName = TargetOwner != nullptr && !ide::ComponentName(TargetOwner).empty()
                                 ? ide::ComponentName(TargetOwner)
                                 : TargetName;
    for (int32_t I = 0; I < GetFieldDefsCount(); ++I) {
        // The reference keeps the wrapper alive through its own CreateControl, whose cleanup
        // refreshes the definition wrappers and may drop this one from the lists. For the same
        // reason the loop reads the count anew on each pass.
        TSharedRef<TFieldDefsAttr> Def = TSharedRef<TFieldDefsAttr>::AddRefOf(GetFieldDefs(I));
        const int32_t B = Def->CreateControl(TargetName, OwnerName, Designer, X, Y, CreateLabel);
        if (B == 0) continue;
        Bottom = B;
        Y = B + 5;
    }
    return Bottom;
}

// ---- Persistent field ----

TComponent* TFieldAttr::CreateControl(TComponent* Target, ide::IDesigner* Designer, int32_t X,
                                      int32_t Y, bool CreateLabel) {
    TField* Field = GetFieldComponent();
    if (Field == nullptr || Designer == nullptr) return nullptr;
    Field = OnTargetForm(Field, *Designer);
    if (!ConfirmLink(*Designer, Field)) return nullptr;
    TVtrPersonality* P = Personality();
    // The personality decides by field type whether there is a control to create. Without a
    // personality the count is 0 and the method returns null.
    const int32_t Count = P != nullptr ? P->GetFieldCtrlCount(GetFieldType()) : 0;
    NeedCtrlMenuItems();
    if (Count < 1 || FCtrlCreationMode == ccmNone) return nullptr;
    auto Item = GetCurrentMenuItem();
    if (!Item) return nullptr;
    // The data source is asked for the dataset of the redirected field. For a field of a placed
    // frame that is the dataset inside the frame, not the one in the frame's own unit.
    TDataSource* DataSource =
        FDataSetList != nullptr
            ? FDataSetList->GetDataSource(Designer, Field->DataSet(), Target, X, Y)
            : nullptr;
    return CreateBoundControl(*Designer, Target, Item->GetClassName(), Field->FieldName(),
                              Field->FieldName(), DataSource, X, Y, CreateLabel);
}

int32_t TFieldAttr::IntfCreateControl(const String& TargetName, const String& FormName, int32_t X,
                                      int32_t Y, bool CreateLabel) {
    TCustomComponentAttr::IntfCreateControl(TargetName, FormName, X, Y, CreateLabel);
    const TCreationContext Context = StartCreation(TargetName, FormName);
    // A failed StartCreation needs no test here: CreateControl returns null for a null designer,
    // and BottomOf turns that into 0.
    return BottomOf(CreateControl(Context.Target, Context.Designer, X, Y, CreateLabel));
}

// ---- Field definition ----

int32_t TFieldDefsAttr::CreateControl(const String& TargetName, const String& FormName,
                                      ide::IDesigner* Designer, int32_t X, int32_t Y,
                                      bool CreateLabel) {
    NeedCtrlMenuItems();
    if (FCtrlCreationMode == ccmNone) return 0;
    TDataSet* DataSet = FDataSetAttr->GetDataSetComponent();
    if (DataSet == nullptr) AssertErrorHandler(SDataSetComponentNotFound, __FILE__, __LINE__);
    // The state is read before anything below can close the dataset, so that the cleanup reopens
    // only a dataset that was open at the start.
    const bool WasActive = DataSet->Active();
    TEvents* Events = FDataSetList != nullptr ? FDataSetList->Events() : nullptr;
    // Both gates are closed while the control is created and the definitions are refreshed. The
    // cleanup opens them in reverse order, and each Disable here needs its matching Enable there.
    if (FDataSetList != nullptr) FDataSetList->DisableEvents(deSelectionChanged);
    if (Events != nullptr) Events->DisableEvents(deOnRefreshChildObject);
    // Whatever happens, the gates open again and the definition wrappers keep the
    // user's control choices.
    TSharedRef<TDataSetAttr> DataSetAttr = TSharedRef<TDataSetAttr>::AddRefOf(FDataSetAttr);
    // These two references must be declared before the scope guard. Locals are destroyed in
    // reverse order, so the guard's code runs while the dataset wrapper and this object are still
    // held.
    TSharedRef<TFieldDefsAttr> Self = TSharedRef<TFieldDefsAttr>::AddRefOf(this);
    TScopeGuard Restore([&] {
        if (Events != nullptr) Events->EnableEvents(deOnRefreshChildObject);
        if (FDataSetList != nullptr) FDataSetList->EnableEvents(deSelectionChanged);
        if (WasActive && !DataSet->Active()) {
            try {
                DataSet->Open();
            } catch (const Exception&) { // the form keeps its controls
            }
        }
        // The refresh comes before the restore because the saved choices are matched by name to
        // the wrappers that exist afterwards. Restoring first would set them on wrappers the
        // refresh may drop.
        if (FDataSetList != nullptr)
            FDataSetList->InternalUpdateFieldDefs(DataSetAttr.Get(), false, false);
        DataSetAttr->RestoreFieldDefsInfo();
    });
    DataSetAttr->SaveFieldDefsInfo();
    const String ClassName = IntfGetCurrentCtrlClassName();
    // These exits still run the guard, so the gates reopen and the saved choices return even when
    // no control is created.
    if (ClassName.empty() || IsPseudoControl(ClassName) || Designer == nullptr) return 0;
    TComponent* Target = GetTargetComponent(TargetName, FormName);
    TDataSource* DataSource =
        FDataSetList != nullptr
            ? FDataSetList->GetDataSource(Designer, OnTargetForm(DataSet, *Designer), Target, X, Y)
            : nullptr;
    return BottomOf(CreateBoundControl(*Designer, Target, ClassName, FDisplayName, FDisplayName,
                                       DataSource, X, Y, CreateLabel));
}

int32_t TFieldDefsAttr::IntfCreateControl(const String& TargetName, const String& FormName,
                                          int32_t X, int32_t Y, bool CreateLabel) {
    TCustomComponentAttr::IntfCreateControl(TargetName, FormName, X, Y, CreateLabel);
    const TCreationContext Context = StartCreation(TargetName, FormName);
    // The names are passed along with the designer because CreateControl finds the target itself.
    // A null designer is accepted there and ends in a result of 0.
    return CreateControl(TargetName, FormName, Context.Designer, X, Y, CreateLabel);
}

} // namespace zemfa
