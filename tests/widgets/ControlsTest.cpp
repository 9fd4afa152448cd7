/*
 * Checks the simulated widget set at two levels: what the class registry says about a class by
 * name, and what live controls do once a form owns them. Registration comes first, because the
 * property lookups, size defaults and factories are all reached by class name. A table of classes
 * drives the registry checks, creating one control per row on a form of its own. The other tests
 * build small forms by hand and follow data links, generic properties, parents and hit testing,
 * with emphasis on what remains after a component is freed or a bad value refused. Status bar and
 * list view are tested without the registration.
 */
#include "widgets/DBCtrls.h"
#include "widgets/Forms.h"
#include "widgets/ListView.h"
#include "widgets/StatusBar.h"

#include "rtl/DB.h"
#include "rtl/Streaming.h"
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

struct ControlsFixture : ::testing::Test {
    // This runs before each test in the fixture, so registration must tolerate being repeated
    // within one process.
    void SetUp() override { RegisterWidgetClasses(); }
};

// What the control classification reads: the published DataSource (of class
// TDataSource), DataField (a string) and DataBinding (an object), and TControl ancestry.
struct TClassCase {
    // The key for registry, size and factory lookups, and also the exact ClassName() the created
    // object must report.
    const char* Name;
    // The three flags are compared for equality, so a property that appears on a class where the
    // flag is false fails the test as well.
    bool HasDataSource;
    bool HasDataField;
    bool HasDataBinding;
    // Expected both from DefaultControlSize, which needs no instance, and from a freshly created
    // control.
    int32_t Width;
    int32_t Height;
};

// TDBGrid has a data source but no single field, TDBEdit has both, and TSimBindingEdit has neither
// at top level because its field sits inside DataBinding. TLabel and TPanel are the plain cases
// with no data properties.
constexpr TClassCase ClassCases[] = {
    {"TDBGrid", true, false, false, 320, 120},
    {"TZrDBGrid", true, false, false, 320, 120},
    {"TDBCtrlGrid", true, false, false, 200, 216},
    {"TDBNavigator", true, false, false, 240, 25},
    {"TDBEdit", true, true, false, 121, 21},
    {"TDBText", true, true, false, 65, 17},
    {"TDBMemo", true, true, false, 185, 89},
    {"TDBRichEdit", true, true, false, 185, 89},
    {"TDBImage", true, true, false, 105, 105},
    {"TDBCheckBox", true, true, false, 97, 17},
    {"TDBRadioGroup", true, true, false, 185, 105},
    {"TDBComboBox", true, true, false, 145, 21},
    {"TDBLookupComboBox", true, true, false, 145, 21},
    {"TSimBindingEdit", false, false, true, 121, 21},
    {"TLabel", false, false, false, 31, 13},
    {"TPanel", false, false, false, 185, 41},
};

TEST_F(ControlsFixture, ControlClassesPublishWhatClassificationReads) {
    for (const TClassCase& C : ClassCases) {
        SCOPED_TRACE(C.Name);
        EXPECT_TRUE(InheritsFrom(C.Name, "TControl"));
        EXPECT_TRUE(InheritsFrom(C.Name, "TComponent"));
        // One result object serves all lookups, so its fields are read only after a lookup has
        // returned true; otherwise they could describe an earlier property.
        TPublishedProp P;
        const bool DS = FindPublishedProp(C.Name, "DataSource", P);
        EXPECT_EQ(DS, C.HasDataSource);
        if (DS) {
            EXPECT_EQ(P.Kind, TPropKind::pkClass);
            EXPECT_EQ(P.ClassName, "TDataSource");
        }
        const bool DF = FindPublishedProp(C.Name, "DataField", P);
        EXPECT_EQ(DF, C.HasDataField);
        if (DF) {
            EXPECT_EQ(P.Kind, TPropKind::pkString);
        }
        const bool DB = FindPublishedProp(C.Name, "DataBinding", P);
        EXPECT_EQ(DB, C.HasDataBinding);
        if (DB) {
            EXPECT_EQ(P.Kind, TPropKind::pkClass);
            // A dotted path steps into the object property, which is how the field name is found
            // on a class without its own DataField.
            EXPECT_TRUE(FindPublishedProp(C.Name, "DataBinding.DataField", P));
        }
        EXPECT_TRUE(FindPublishedProp(C.Name, "Left", P));
        EXPECT_EQ(DefaultControlSize(C.Name).Width, C.Width);

        // Creatable by name, with its default size.
        TComponentFactory Factory = GetClass(C.Name);
        // An assertion rather than an expectation, since calling an empty factory below would
        // fail. It ends the whole test, not just this row.
        ASSERT_TRUE(Factory);
        auto Form = MakeComponent<TForm>();
        // The form becomes the owner, so the control is freed with it at the end of each pass.
        TComponent* Made = Factory(Form.get());
        auto* Control = dynamic_cast<TSimControl*>(Made);
        ASSERT_NE(Control, nullptr);
        EXPECT_EQ(Made->ClassName(), C.Name);
        EXPECT_EQ(Control->Width(), C.Width);
        EXPECT_EQ(Control->Height(), C.Height);
    }
    // Non-visual components are no controls; the registration may run again.
    RegisterWidgetClasses();
    for (const char* Name :
         {"TTimer", "TImageList", "TPopupMenu", "TActionList", "TAction", "TMenuItem"}) {
        EXPECT_TRUE(GetClass(Name)) << Name;
        EXPECT_TRUE(InheritsFrom(Name, "TComponent")) << Name;
        EXPECT_FALSE(InheritsFrom(Name, "TControl")) << Name;
    }
    EXPECT_TRUE(InheritsFrom("TForm", "TControl"));
    // An unknown class name yields zero width instead of an exception.
    EXPECT_EQ(DefaultControlSize("TNoSuchGrid").Width, 0);
}

TEST_F(ControlsFixture, DataBindingAndComponentPropsForgetFreedComponents) {
    auto Form = MakeComponent<TForm>();
    auto* Edit = NewComponent<TDBEdit>(Form.get());
    auto* Bound = NewComponent<TSimBindingEdit>(Form.get());
    auto* Source = NewComponent<TDataSource>(Form.get());
    Edit->SetDataSource(Source);
    Edit->SetDataField("NAME");
    Bound->SetDataSource(Source);
    Bound->SetDataField("ID");
    EXPECT_EQ(Edit->DataSource(), Source);
    EXPECT_EQ(Edit->DataField(), "NAME");
    EXPECT_EQ(Bound->GetComponentProp("DataBinding.DataSource"), Source);
    EXPECT_EQ(Bound->GetProp("DataBinding.DataField").AsString(), "ID");
    EXPECT_EQ(Edit->PropNames(), (std::vector<String>{"DataSource", "DataField"}));
    // Both links must be cleared by the source going away, the direct one and the one held in the
    // binding. The field name is plain text and survives, so Edit keeps NAME with no source.
    Source->Free();
    EXPECT_EQ(Edit->DataSource(), nullptr);
    EXPECT_EQ(Bound->DataSource(), nullptr);
    EXPECT_EQ(Edit->DataField(), "NAME");
}

TEST_F(ControlsFixture, GenericPropsReachPositionSizeAndCaption) {
    auto Form = MakeComponent<TForm>();
    // Property names match without regard to case: caption, LEFT and options below reach the same
    // values as their usual spellings.
    Form->SetProp("caption", Variant(String("Main")));
    Form->SetProp("Width", Variant(int32_t(300)));
    auto* Grid = NewComponent<TDBGrid>(Form.get());
    Grid->SetProp("LEFT", Variant(int32_t(8)));
    Grid->SetProp("Visible", Variant(false));
    // Options is kept as the text it was given. PropNames later lists it alone, although Left and
    // Visible were set through the same call.
    Grid->SetProp("Options", Variant(String("[dgTitles]")));
    EXPECT_EQ(Form->Caption(), "Main");
    EXPECT_EQ(Form->Width(), 300);
    EXPECT_EQ(Grid->Left(), 8);
    EXPECT_FALSE(Grid->Visible());
    EXPECT_EQ(Grid->GetProp("Height").AsInteger(), 120);
    EXPECT_EQ(Grid->GetProp("options").AsString(), "[dgTitles]");
    EXPECT_EQ(Grid->PropNames(), (std::vector<String>{"Options"}));
    // A negative size is refused before anything changes, so the width is still the default 320.
    EXPECT_THROW(Grid->SetProp("Width", Variant(int32_t(-5))), EArgumentException);
    EXPECT_EQ(Grid->Width(), 320);
}

TEST_F(ControlsFixture, ParentsBoundsAndHitTest) {
    auto Form = MakeComponent<TForm>();
    auto* Panel = NewComponent<TPanel>(Form.get());
    auto* Label = NewComponent<TLabel>(Form.get());
    Panel->SetParent(Form.get());
    // The panel covers x from 10 up to but not including 110, so the point at x = 110 below misses
    // it while x = 20 hits.
    Panel->SetBounds(10, 10, 100, 50);
    Label->SetParent(Panel);
    Label->SetLeft(5);
    // The form answers with its direct child; the label nested in the panel is not what it
    // returns.
    EXPECT_EQ(Form->ControlAtPos({20, 20}), Panel);
    EXPECT_EQ(Form->ControlAtPos({110, 20}), nullptr);
    EXPECT_EQ(Panel->ControlCount(), 1);
    // Label already sits inside Panel, so this would make the parent chain a loop.
    EXPECT_THROW(Panel->SetParent(Label), EInvalidOperation);
    EXPECT_THROW(Label->SetWidth(-1), EArgumentException);
    EXPECT_EQ(Label->Width(), 31);
    // A parent that goes leaves its children without one; they stay with their owner.
    Panel->Free();
    EXPECT_EQ(Label->Parent(), nullptr);
    // The orphaned label does not move up to the form, although the form still owns it.
    EXPECT_EQ(Form->ControlCount(), 0);
    // The grid's record panel belongs to the grid.
    auto* Grid = NewComponent<TDBCtrlGrid>(Form.get());
    // Guards the Controls(0) access that follows.
    ASSERT_EQ(Grid->ControlCount(), 1);
    auto* RecordPanel = dynamic_cast<TDBCtrlPanel*>(Grid->Controls(0));
    ASSERT_NE(RecordPanel, nullptr);
    EXPECT_EQ(RecordPanel->Grid(), Grid);
}

TEST(StatusAndListTest, PanelsAndItems) {
    auto Bar = MakeComponent<TStatusBar>();
    Bar->AddPanel("Ready");
    Bar->AddPanel("3 datasets", 120);
    EXPECT_EQ(Bar->DisplayText(), "Ready | 3 datasets");
    // Panel returns a reference, so the assignment changes the bar itself.
    Bar->Panel(0).Text = "Busy";
    Bar->DeletePanel(1);
    EXPECT_EQ(Bar->DisplayText(), "Busy");
    EXPECT_THROW(Bar->Panel(1), EListError);
    // In simple mode the display shows the simple text in place of the panels, so Busy disappears
    // from it.
    Bar->SetSimplePanel(true);
    Bar->SetSimpleText("Simple");
    EXPECT_EQ(Bar->DisplayText(), "Simple");

    auto List = MakeComponent<TListView>();
    List->AddColumn("Name", 100);
    // Three additions, their captions and a sub-item count as one repaint when the batch ends.
    // With the one for the column that makes 2.
    List->BeginUpdate();
    for (const char* C : {"a", "b", "c"})
        List->Add()->SetCaption(C);
    List->Item(1)->SubItems().push_back("sub");
    List->EndUpdate();
    EXPECT_EQ(List->RepaintCount(), 2); // the column, then the batch
    List->SetMultiSelect(true);
    List->Item(0)->SetSelected(true);
    List->Item(2)->SetSelected(true);
    EXPECT_EQ(List->SelCount(), 2);
    // With several items selected, Selected gives the first of them.
    EXPECT_EQ(List->Selected(), List->Item(0));
    // The y value is 39: 18 for the header, 18 for the first row and 3 pixels into the second. At
    // y = 5 the point is in the header, so no item is found.
    EXPECT_EQ(List->GetItemAt(5, 18 + 18 + 3), List->Item(1));
    EXPECT_EQ(List->GetItemAt(5, 5), nullptr);
    // The remaining items move up, so b goes from index 1 to 0. Searching for B shows that the
    // caption match ignores case.
    List->Item(0)->Delete();
    EXPECT_EQ(List->FindCaption("B")->Index(), 0);
}

} // namespace
} // namespace zemfa
