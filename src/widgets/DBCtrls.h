// The visual control classes a form may hold, as metadata-only components: each has
// a position, a size, a parent and its published values, a default size, and its
// published properties registered with the class metadata (rtl/TypInfo.h); all are
// creatable by class name through the class registry.
#pragma once

#include "widgets/Controls.h"

namespace zemfa {

class TDataSource;

// The default size of a new control of that class name (ignoring case); {0, 0} for an
// unknown class.
TSize DefaultControlSize(std::string_view ClassName);
// The data-aware control classes (a data source, or a data binding holding one), in
// the order they are registered.
std::vector<String> DataControlClassNames();
// True for the controls that hold other controls (panels, a control grid's panel),
// by class name ignoring case; a drop lands in the deepest of them under the point.
bool AcceptsControls(std::string_view ClassName);

// A control with a data source and, for field controls, a data field.
class TSimDataControl : public TSimControl {
public:
    explicit TSimDataControl(TComponent* AOwner) : TSimControl(AOwner) {}
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    String DataField() const;
    void SetDataField(const String& Value);

protected:
    // "DataBinding." for controls that keep both inside a binding object.
    String FBindingPrefix;
};

// The class of each control sets its default size in its constructor.
#define ZEMFA_SIM_CONTROL(Name, Base)                                                              \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        explicit Name(TComponent* AOwner);                                                         \
    }

ZEMFA_SIM_CONTROL(TWinControl, TSimControl);
ZEMFA_SIM_CONTROL(TLabel, TSimControl);
ZEMFA_SIM_CONTROL(TPanel, TSimControl);
ZEMFA_SIM_CONTROL(TButton, TSimControl);
ZEMFA_SIM_CONTROL(TEdit, TSimControl);
ZEMFA_SIM_CONTROL(TDBGrid, TSimDataControl);
ZEMFA_SIM_CONTROL(TZrDBGrid, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBCtrlGrid, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBNavigator, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBEdit, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBText, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBMemo, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBRichEdit, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBImage, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBCheckBox, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBRadioGroup, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBComboBox, TSimDataControl);
ZEMFA_SIM_CONTROL(TDBLookupComboBox, TSimDataControl);
// An editor bound through a "DataBinding" object (DataSource and DataField inside it).
ZEMFA_SIM_CONTROL(TSimBindingEdit, TSimDataControl);

#undef ZEMFA_SIM_CONTROL

// The grid-like panel of a TDBCtrlGrid, which holds the controls of one record.
class TDBCtrlPanel : public TSimControl {
public:
    explicit TDBCtrlPanel(TComponent* AOwner);
    // The grid the panel belongs to (its parent).
    TDBCtrlGrid* Grid() const;
};

// Registers the classes of this layer (controls, forms, menus, actions, timers, image
// lists, tree and list views, status bar) with the class registry and their published
// properties with the class metadata, TControl and its family included. Safe to call
// more than once.
void RegisterWidgetClasses();

} // namespace zemfa
