/*
 * Describes the widget classes in one table and derives the rest from it: the class information
 * for streaming and the designer, the default sizes and the list of data-bound controls.
 * RegisterWidgetClasses publishes the table and then the factories that create components by name.
 * Constructors look up their size in the same table. Data controls keep their source and field in
 * the property bag of TSimControl, under names that FBindingPrefix can move below a sub-object.
 */
#include "widgets/DBCtrls.h"

#include "components/JexClassInfo.h"
#include "rtl/DB.h"
#include "rtl/Streaming.h"
#include "rtl/TypInfo.h"
#include "widgets/ActnList.h"
#include "widgets/Forms.h"
#include "widgets/ListView.h"
#include "widgets/Menus.h"
#include "widgets/StatusBar.h"
#include "widgets/Timers.h"
#include "widgets/TreeView.h"

#include <mutex>
#include <sstream>

namespace zemfa {
namespace {

// One published class. Published lists only what the class adds to its Parent, so inherited
// properties are not repeated.
struct TControlRow {
    const char* Name;
    const char* Parent;
    // "Name:kind" as in the library's table: s, i, b, e, S (set), m (event), c=Class.
    const char* Published;
    // The size a new control starts with. Zero marks a class that is not placed by itself, a test
    // DataControlClassNames relies on.
    int32_t Width;
    int32_t Height;
};

// The trailing space matters, since the next literal is joined directly to this one. Without it,
// "ReadOnly:b" after the macro would turn the class name into "TDataSourceReadOnly:b".
#define ZEMFA_DATA_PROPS "DataField:s DataSource:c=TDataSource "
// Parents describe the published hierarchy, which can differ from the C++ one: TDBEdit stands
// under TWinControl here, but its constructor below calls TSimDataControl. A parent found in the
// table comes before its children; keep that order when adding rows.
constexpr TControlRow ControlRows[] = {
    {"TControl", "TComponent",
     "Align:e Anchors:S Enabled:b Height:i Hint:s Left:i PopupMenu:c=TPopupMenu ShowHint:b Top:i "
     "Visible:b Width:i OnClick:m OnDblClick:m",
     0, 0},
    {"TGraphicControl", "TControl", "", 0, 0},
    {"TWinControl", "TControl", "TabOrder:i TabStop:b", 0, 0},
    {"TCustomControl", "TWinControl", "", 0, 0},
    {"TScrollingWinControl", "TWinControl", "", 0, 0},
    {"TCustomForm", "TScrollingWinControl", "", 0, 0},
    {"TForm", "TCustomForm", "Caption:s ClientHeight:i ClientWidth:i ActiveControl:c=TWinControl",
     640, 480},
    {"TLabel", "TGraphicControl", "AutoSize:b Caption:s FocusControl:c=TWinControl Transparent:b",
     31, 13},
    {"TCustomPanel", "TCustomControl", "", 0, 0},
    {"TPanel", "TCustomPanel", "Caption:s BevelOuter:e", 185, 41},
    {"TButton", "TWinControl", "Caption:s ModalResult:i Default:b Cancel:b", 75, 25},
    {"TEdit", "TWinControl", "Text:s ReadOnly:b MaxLength:i", 121, 21},
    {"TCustomDBGrid", "TCustomControl", "", 0, 0},
    {"TDBGrid", "TCustomDBGrid",
     "Columns:c=TDBGridColumns DataSource:c=TDataSource Options:S ReadOnly:b", 320, 120},
    {"TZrDBGrid", "TCustomDBGrid",
     "Columns:c=TDBGridColumns DataSource:c=TDataSource Options:S ReadOnly:b", 320, 120},
    {"TDBCtrlGrid", "TWinControl",
     "ColCount:i DataSource:c=TDataSource PanelHeight:i PanelWidth:i RowCount:i", 200, 216},
    {"TDBCtrlPanel", "TWinControl", "", 0, 0},
    {"TDBNavigator", "TCustomPanel", "DataSource:c=TDataSource VisibleButtons:S Flat:b", 240, 25},
    {"TDBEdit", "TWinControl", ZEMFA_DATA_PROPS "ReadOnly:b MaxLength:i", 121, 21},
    {"TDBText", "TGraphicControl", ZEMFA_DATA_PROPS "AutoSize:b", 65, 17},
    {"TDBMemo", "TWinControl", ZEMFA_DATA_PROPS "ReadOnly:b WordWrap:b", 185, 89},
    {"TDBRichEdit", "TWinControl", ZEMFA_DATA_PROPS "ReadOnly:b", 185, 89},
    {"TDBImage", "TCustomControl", ZEMFA_DATA_PROPS "Stretch:b", 105, 105},
    {"TDBCheckBox", "TWinControl", "Caption:s " ZEMFA_DATA_PROPS "ValueChecked:s ValueUnchecked:s",
     97, 17},
    {"TDBRadioGroup", "TCustomControl",
     "Caption:s " ZEMFA_DATA_PROPS "Items:c=TStrings Values:c=TStrings", 185, 105},
    {"TDBComboBox", "TWinControl", ZEMFA_DATA_PROPS "Items:c=TStrings Style:e", 145, 21},
    {"TDBLookupComboBox", "TWinControl",
     ZEMFA_DATA_PROPS "KeyField:s ListField:s ListSource:c=TDataSource", 145, 21},
    {"TSimDataBinding", "TPersistent", ZEMFA_DATA_PROPS, 0, 0},
    {"TSimBindingEdit", "TWinControl", "DataBinding:c=TSimDataBinding Text:s", 121, 21},
    {"TTreeView", "TWinControl", "Images:c=TImageList MultiSelect:b ReadOnly:b OnChange:m", 121,
     97},
    {"TListView", "TWinControl", "Checkboxes:b MultiSelect:b SmallImages:c=TImageList ViewStyle:e",
     250, 150},
    {"TStatusBar", "TWinControl", "SimplePanel:b SimpleText:s", 200, 19},
    // Non-visual components.
    {"TTimer", "TComponent", "Enabled:b Interval:i OnTimer:m", 0, 0},
    {"TCustomImageList", "TComponent", "", 0, 0},
    {"TImageList", "TCustomImageList", "BkColor:i Height:i Width:i", 0, 0},
    {"TMenuItem", "TComponent",
     "Action:c=TBasicAction Caption:s Checked:b Enabled:b GroupIndex:i Hint:s ImageIndex:i "
     "RadioItem:b "
     "Visible:b OnClick:m",
     0, 0},
    {"TMenu", "TComponent", "Images:c=TImageList Items:c=TMenuItem", 0, 0},
    {"TMainMenu", "TMenu", "", 0, 0},
    {"TPopupMenu", "TMenu", "OnPopup:m", 0, 0},
    {"TBasicAction", "TComponent", "OnExecute:m OnUpdate:m", 0, 0},
    {"TContainedAction", "TBasicAction", "Category:s", 0, 0},
    {"TAction", "TContainedAction",
     "Caption:s Checked:b Enabled:b GroupIndex:i Hint:s ImageIndex:i Visible:b", 0, 0},
    {"TCustomActionList", "TComponent", "", 0, 0},
    {"TActionList", "TCustomActionList", "Images:c=TImageList OnExecute:m OnUpdate:m", 0, 0},
};
#undef ZEMFA_DATA_PROPS

// The match is exact and minds case: "s" is a string, "S" a set. An unknown code raises, so a slip
// in the table shows as soon as RegisterWidgetClasses runs.
TPropKind KindOf(const String& Code) {
    static const std::pair<const char*, TPropKind> Kinds[] = {
        {"s", TPropKind::pkString},      {"w", TPropKind::pkWideString}, {"ch", TPropKind::pkChar},
        {"i", TPropKind::pkInteger},     {"i64", TPropKind::pkInt64},    {"f", TPropKind::pkFloat},
        {"e", TPropKind::pkEnumeration}, {"b", TPropKind::pkBoolean},    {"S", TPropKind::pkSet},
        {"m", TPropKind::pkMethod},      {"v", TPropKind::pkVariant},
    };
    for (const auto& [Name, Kind] : Kinds)
        if (Code == Name) return Kind;
    throw EArgumentException(Format("Unknown property kind %s", {Code}));
}

// Splits the text at spaces and each word at its first colon. "Align:e" gives the name Align with
// pkEnumeration; "PopupMenu:c=TPopupMenu" gives pkClass with the class name TPopupMenu. An empty
// text gives no properties.
std::vector<TPublishedProp> ParseProps(const char* Text) {
    std::vector<TPublishedProp> Props;
    std::istringstream In(Text);
    String Word;
    while (In >> Word) {
        const size_t Colon = Word.find(':');
        TPublishedProp P;
        P.Name = Word.substr(0, Colon);
        const String Kind = Word.substr(Colon + 1);
        // True only if the code starts with "c=". Testing for the letter alone would also catch
        // "ch", the character kind.
        if (Kind.rfind("c=", 0) == 0) {
            P.Kind = TPropKind::pkClass;
            P.ClassName = Kind.substr(2);
        } else {
            P.Kind = KindOf(Kind);
        }
        Props.push_back(std::move(P));
    }
    return Props;
}

// A name that already has a class keeps it, so repeated registration does not replace an earlier
// factory.
template <class T> void RegisterFactory(const char* Name) {
    if (!GetClass(Name)) RegisterClass(Name, ComponentFactoryOf<T>());
}

// Only classes that can be created by name are listed. Bases such as TCustomForm have class
// information but no factory, and so has TDBCtrlPanel, which the TDBCtrlGrid constructor makes. A
// new control needs a table row and a line here.
void RegisterFactories() {
    RegisterFactory<TForm>("TForm");
    RegisterFactory<TLabel>("TLabel");
    RegisterFactory<TPanel>("TPanel");
    RegisterFactory<TButton>("TButton");
    RegisterFactory<TEdit>("TEdit");
    RegisterFactory<TDBGrid>("TDBGrid");
    RegisterFactory<TZrDBGrid>("TZrDBGrid");
    RegisterFactory<TDBCtrlGrid>("TDBCtrlGrid");
    RegisterFactory<TDBNavigator>("TDBNavigator");
    RegisterFactory<TDBEdit>("TDBEdit");
    RegisterFactory<TDBText>("TDBText");
    RegisterFactory<TDBMemo>("TDBMemo");
    RegisterFactory<TDBRichEdit>("TDBRichEdit");
    RegisterFactory<TDBImage>("TDBImage");
    RegisterFactory<TDBCheckBox>("TDBCheckBox");
    RegisterFactory<TDBRadioGroup>("TDBRadioGroup");
    RegisterFactory<TDBComboBox>("TDBComboBox");
    RegisterFactory<TDBLookupComboBox>("TDBLookupComboBox");
    RegisterFactory<TSimBindingEdit>("TSimBindingEdit");
    RegisterFactory<TTreeView>("TTreeView");
    RegisterFactory<TListView>("TListView");
    RegisterFactory<TStatusBar>("TStatusBar");
    RegisterFactory<TTimer>("TTimer");
    RegisterFactory<TImageList>("TImageList");
    RegisterFactory<TMenuItem>("TMenuItem");
    RegisterFactory<TMainMenu>("TMainMenu");
    RegisterFactory<TPopupMenu>("TPopupMenu");
    RegisterFactory<TAction>("TAction");
    RegisterFactory<TActionList>("TActionList");
}

// Runs inside constructors, where the virtual SetBounds resolves to the class being constructed;
// an override in a further derived class is not reached.
void SetDefaultSize(TSimControl& Control, std::string_view ClassName) {
    const TSize Size = DefaultControlSize(ClassName);
    Control.SetBounds(0, 0, Size.Width, Size.Height);
}

} // namespace

// Ignores case: "tbutton" gives 75 by 25. A name without a row gives a default TSize.
TSize DefaultControlSize(std::string_view ClassName) {
    for (const TControlRow& Row : ControlRows)
        if (SameText(Row.Name, ClassName)) return {Row.Width, Row.Height};
    return {};
}

std::vector<String> DataControlClassNames() {
    std::vector<String> Names;
    for (const TControlRow& Row : ControlRows) {
        const std::string_view Published = Row.Published;
        // The colon ends the name, so a longer property name starting with "DataSource" does not
        // match. Only the row's own text is searched; a binding inherited from a parent row would
        // not count. TSimBindingEdit qualifies through "DataBinding:", while TSimDataBinding has a
        // data source but no width and is left out.
        const bool Bound = Published.find("DataSource:") != std::string_view::npos ||
                           Published.find("DataBinding:") != std::string_view::npos;
        // A control that can be placed: the binding object itself is none.
        if (Bound && Row.Width > 0) Names.push_back(Row.Name);
    }
    return Names;
}

// A fixed list, apart from the table: TGroupBox, TScrollBox and TTabSheet have no row there.
// TDBCtrlGrid is refused because its inner TDBCtrlPanel takes the controls.
bool AcceptsControls(std::string_view ClassName) {
    for (const char* Name : {"TPanel", "TDBCtrlPanel", "TGroupBox", "TScrollBox", "TTabSheet"})
        if (SameText(Name, ClassName)) return true;
    return false;
}

// The lock makes concurrent callers take turns. A later call parses and registers the class
// information again, while the factories already present are skipped.
void RegisterWidgetClasses() {
    static std::mutex Lock;
    std::lock_guard<std::mutex> Guard(Lock);
    RegisterJexClassInfo();
    for (const TControlRow& Row : ControlRows)
        RegisterClassInfo({Row.Name, Row.Parent, ParseProps(Row.Published)});
    RegisterFactories();
}

// Gives null when nothing is set, when the source has been destroyed, or when the stored component
// is of another type. With the prefix "DataBinding." the entry looked up is
// "DataBinding.DataSource".
TDataSource* TSimDataControl::DataSource() const {
    return dynamic_cast<TDataSource*>(GetComponentProp(FBindingPrefix + "DataSource"));
}

void TSimDataControl::SetDataSource(TDataSource* Value) {
    SetComponentProp(FBindingPrefix + "DataSource", Value);
}

// An unset field comes back as an empty Variant, which is turned into an empty string without
// converting it.
String TSimDataControl::DataField() const {
    const Variant V = GetProp(FBindingPrefix + "DataField");
    return V.IsEmpty() ? String() : V.AsString();
}

void TSimDataControl::SetDataField(const String& Value) {
    SetProp(FBindingPrefix + "DataField", Variant(Value));
}

// Defines a constructor that sizes the control. #Name turns the class name into the lookup key, so
// the class and its table row must be spelled alike. Base must be the direct base class.
#define ZEMFA_SIM_CONTROL_BODY(Name, Base)                                                         \
    Name::Name(TComponent* AOwner) : Base(AOwner) {                                                \
        SetDefaultSize(*this, #Name);                                                              \
    }

ZEMFA_SIM_CONTROL_BODY(TWinControl, TSimControl)
ZEMFA_SIM_CONTROL_BODY(TLabel, TSimControl)
ZEMFA_SIM_CONTROL_BODY(TPanel, TSimControl)
ZEMFA_SIM_CONTROL_BODY(TButton, TSimControl)
ZEMFA_SIM_CONTROL_BODY(TEdit, TSimControl)
ZEMFA_SIM_CONTROL_BODY(TDBGrid, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TZrDBGrid, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBNavigator, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBEdit, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBText, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBMemo, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBRichEdit, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBImage, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBCheckBox, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBRadioGroup, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBComboBox, TSimDataControl)
ZEMFA_SIM_CONTROL_BODY(TDBLookupComboBox, TSimDataControl)

#undef ZEMFA_SIM_CONTROL_BODY

TDBCtrlGrid::TDBCtrlGrid(TComponent* AOwner) : TSimDataControl(AOwner) {
    // Must come first, because the panel below copies the grid's Width and Height, 200 by 216 from
    // the table.
    SetDefaultSize(*this, "TDBCtrlGrid");
    // The panel of the first record, which holds the controls dropped on the grid.
    TDBCtrlPanel* Panel = NewComponent<TDBCtrlPanel>(this);
    Panel->SetBounds(0, 0, Width(), Height());
    // Makes the panel the grid's first child, through which TDBCtrlPanel::Grid finds its way back.
    Panel->SetParent(this);
}

TSimBindingEdit::TSimBindingEdit(TComponent* AOwner) : TSimDataControl(AOwner) {
    SetDefaultSize(*this, "TSimBindingEdit");
    // Has to be set before a source or field is stored; values stored under another prefix would
    // no longer be found.
    FBindingPrefix = "DataBinding.";
}

TDBCtrlPanel::TDBCtrlPanel(TComponent* AOwner) : TSimControl(AOwner) {}

// Worked out from the parent on each call, so there is no second pointer to keep in step. It is
// null while the panel has no parent or sits in something other than a TDBCtrlGrid.
TDBCtrlGrid* TDBCtrlPanel::Grid() const {
    return dynamic_cast<TDBCtrlGrid*>(Parent());
}

} // namespace zemfa
