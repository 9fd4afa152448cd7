// Component wrappers: identity, classification, component-editor menus, the control
// menu and its index, selection, target look-up, and the wrapper of a freed component.
#include "VtrAttrFixture.h"

#include "components/JexSQL.h"
#include "vantor/VtrDesignerMenuItem.h"

namespace zemfa::test {
namespace {

struct TMenuLine {
    String Text;
    bool operator==(const TMenuLine&) const = default;
};

// Records each call as one line of text, so an expected menu can be written as a plain list.
// Sub-items are indented and show their parent's index after their own; their class name is not
// recorded.
class TRecordingMenu : public IVtrMenu {
public:
    std::vector<String> Lines;
    void Clear() override { Lines.clear(); }
    void AddItem(const String& Name, const String& ClassName, int32_t Index) override {
        Lines.push_back(Name + "|" + ClassName + "|" + std::to_string(Index));
    }
    void AddSubItem(const String& Name, const String&, int32_t Index,
                    int32_t ParentIndex) override {
        Lines.push_back("  " + Name + "|" + std::to_string(Index) + "<" +
                        std::to_string(ParentIndex));
    }
};

TEST_F(VtrAttrTest, ControlTypeOfTheWrappedComponent) {
    struct TCase {
        const char* Path;
        TControlType Expected;
    };
    const TCase Cases[] = {
        {"Form1.Query1", ctDataSet}, {"Form1.Query2ID", ctField},    {"Form1.SQL1", ctComponent},
        {"Form1.Conn1", ctOther},    {"Form1.DataSource9", ctOther}, {"Form1.Label1", ctOther},
    };
    for (const TCase& Case : Cases) {
        TComponent* Component = Ide.FindComponentPath(Case.Path);
        // The wrapper gets names only and no component, so the type and the component checked
        // below must come from a look-up by form and component name.
        TSharedRef<TCustomComponentAttr> Attr(new TCustomComponentAttr(
            nullptr, Component->ClassName(), &List->SvcManager(), List.Get()));
        Attr->SetFormName("Form1");
        Attr->SetComponentName(ide::ComponentName(Component));
        EXPECT_EQ(Attr->IntfGetControlType(), Case.Expected) << Case.Path;
        EXPECT_EQ(Attr->GetComponent(), Component) << Case.Path;
    }
    // Without a component, and for any field definition.
    TSharedRef<TCustomComponentAttr> Gone(
        new TCustomComponentAttr(nullptr, "TJexQuery", &List->SvcManager(), List.Get()));
    Gone->SetFormName("Form1");
    Gone->SetComponentName("NoSuchQuery");
    // The class name alone says TJexQuery, yet without a live component the answer is ctOther:
    // classification goes by the component found.
    EXPECT_EQ(Gone->IntfGetControlType(), ctOther);
    auto Query1 = DataSetAttr("Form1.Query1");
    ASSERT_GT(Query1->GetFieldDefsCount(), 0);
    EXPECT_EQ(Query1->GetFieldDefs(0)->IntfGetControlType(), ctField);
}

TEST_F(VtrAttrTest, IdentityAndInheritance) {
    auto Query1 = DataSetAttr("Form1.Query1");
    EXPECT_EQ(Query1->IntfComponentClassName(), "TJexQuery");
    EXPECT_EQ(Query1->IntfComponentName(false), "Query1");
    EXPECT_EQ(Query1->IntfComponentName(true), "Form1.Query1");
    EXPECT_EQ(Query1->IntfFormName(), "Form1");
    EXPECT_EQ(Query1->IntfUnitName(), "Unit1.pas");
    EXPECT_TRUE(Query1->IntfInheritsFrom("TDataSet"));
    EXPECT_TRUE(Query1->IntfInheritsFrom("TCustomKyDataSet"));
    EXPECT_FALSE(Query1->IntfInheritsFrom("TField"));
    EXPECT_FALSE(Query1->IntfInheritsFrom("TNoSuchClass"));
    // Unique numbers from the service manager, in creation order.
    auto Query2 = DataSetAttr("Form1.Query2");
    // Only growth is checked, not a step of 1, so numbers drawn in between do not matter.
    EXPECT_GT(Query2->GetGuid(), Query1->GetGuid());
}

TEST_F(VtrAttrTest, ComponentEditorVerbsAsMenuAndExecution) {
    std::vector<String> Ran;
    auto Record = [&Ran](const String& Verb) {
        return
            [&Ran, Verb](TComponent*, int32_t Sub) { Ran.push_back(Verb + std::to_string(Sub)); };
    };
    Ide.Services().RegisterComponentEditor("TJexQuery",
                                           {{"Fields Editor...", {}, Record("fields")},
                                            {"Show in Vantor", {}, Record("show")},
                                            {"CREATE DEFAULT CONTROL", {}, Record("default")},
                                            {"Mode", {"Fast", "Safe"}, Record("mode")}});
    auto Query1 = DataSetAttr("Form1.Query1");
    TRecordingMenu Menu;
    Menu.Lines.push_back("stale");
    Query1->IntfGetMenu(Menu);
    // Verbs 1 and 2 are left out, but Mode keeps its registered index 3 and is not renumbered,
    // since IntfExecuteVerb takes the same index. The missing "stale" line shows that the menu is
    // cleared first.
    EXPECT_EQ(Menu.Lines,
              (std::vector<String>{"Fields Editor...||0", "Mode||3", "  Fast|0<3", "  Safe|1<3"}));

    Query1->IntfExecuteVerb(0, 0);
    Query1->IntfExecuteVerb(3, 1);
    // A verb without sub-items runs with -1. Choosing a sub-item runs the handler twice, first
    // with -1 and then with the item's index, hence "mode-1" before "mode1".
    EXPECT_EQ(Ran, (std::vector<String>{"fields-1", "mode-1", "mode1"}));
    // Mode has the sub-items 0 and 1, so 2 is out of range. Both bad calls throw before a handler
    // runs, as the unchanged count of 3 shows.
    EXPECT_THROW(Query1->IntfExecuteVerb(3, 2), EListError);
    EXPECT_THROW(Query1->IntfExecuteVerb(7, 0), EListError);
    EXPECT_EQ(Ran.size(), 3u);
}

TEST_F(VtrAttrTest, ControlMenuFromThePersonality) {
    auto Query1 = DataSetAttr("Form1.Query1");
    TRecordingMenu Menu;
    Query1->IntfGetCtrlMenu(Menu);
    // Ordinary controls carry their position in the list. Details and None stand at 3 and 4 but
    // report 2024 and 2025, so their numbers do not shift when controls are added.
    EXPECT_EQ(Menu.Lines, (std::vector<String>{"DBGrid|TDBGrid|0", "ZrDBGrid|TZrDBGrid|1",
                                               "DBCtrlGrid|TDBCtrlGrid|2", "Details|Details|2024",
                                               "None|None|2025"}));
    // The default control until the user picks another.
    EXPECT_EQ(Query1->IntfGetCurrentCtrlClassName(), "TDBGrid");
    EXPECT_EQ(Query1->IntfGetCtrlIndex(), 0);
    EXPECT_EQ(Query1->IntfGetCtrlCreationMode(), ccmDataGridView);
}

TEST_F(VtrAttrTest, SettingTheControlIndex) {
    struct TCase {
        int32_t Index;
        String ClassName;
        TCtrlCreationMode Mode;
        int32_t StoredIndex;
    };
    // Indexes the list does not have mean no control (they were read out of range).
    const TCase Cases[] = {
        {CtrlIndexDetails, "Details", ccmDetails, CtrlIndexDetails},
        {CtrlIndexNone, "None", ccmNone, CtrlIndexNone},
        {1, "TZrDBGrid", ccmDataGridView, 1},
        {0, "TDBGrid", ccmDataGridView, 0},
        {99, "None", ccmNone, CtrlIndexNone},
        {-1, "None", ccmNone, CtrlIndexNone},
        {5, "None", ccmNone, CtrlIndexNone},
    };
    auto Query1 = DataSetAttr("Form1.Query1");
    // One wrapper runs through all the cases, so each starts from the state the previous one left.
    // The first bad index follows TDBGrid and must replace it with None, not keep it; 5 is the
    // first index past the five entries.
    for (const TCase& Case : Cases) {
        Query1->IntfSetCtrlIndex(Case.Index);
        EXPECT_EQ(Query1->CtrlClassName(), Case.ClassName) << Case.Index;
        EXPECT_EQ(Query1->IntfGetCtrlCreationMode(), Case.Mode) << Case.Index;
        EXPECT_EQ(Query1->IntfGetCtrlIndex(), Case.StoredIndex) << Case.Index;
    }
}

TEST_F(VtrAttrTest, EmptyControlListReportsNone) {
    // Cleared before the wrapper is made, so that it finds no default control to start with.
    VtrConfigurationService()->GetCurrentPersonality().GetDataSetBindCtrlInfoList()->Clear();
    auto Query1 = DataSetAttr("Form1.Query1");
    TRecordingMenu Menu;
    Query1->IntfGetCtrlMenu(Menu);
    EXPECT_TRUE(Menu.Lines.empty());
    EXPECT_EQ(Query1->IntfGetCtrlIndex(), CtrlIndexNone);
    EXPECT_EQ(Query1->IntfGetCtrlCreationMode(), ccmNone);
    // Details can still be chosen, because its index does not refer to an entry of the list.
    Query1->IntfSetCtrlIndex(CtrlIndexDetails);
    EXPECT_EQ(Query1->IntfGetCtrlIndex(), CtrlIndexDetails);
}

TEST_F(VtrAttrTest, SqlComponentStartsWithItsPseudoControl) {
    TComponent* SQL1 = Ide.FindComponentPath("Form1.SQL1");
    TSharedRef<TDataSetAttr> Attr(
        new TDataSetAttr(nullptr, SQL1->ClassName(), &List->SvcManager(), List.Get()));
    // Checked before a component is set: the starting value comes from the constructor, which was
    // given only the class name.
    EXPECT_EQ(Attr->CtrlClassName(), "TCustomKySQL");
    Attr->SetFormName("Form1");
    Attr->SetComponent(SQL1);
    Attr->SetComponentName("SQL1");
    // No bindable list for a SQL component: its own class is no listed control.
    EXPECT_EQ(Attr->IntfGetCurrentCtrlClassName(), "None");
    EXPECT_EQ(Attr->IntfGetCtrlCreationMode(), ccmNone);
    EXPECT_EQ(Attr->IntfGetFieldDefCount(), 0);
}

TEST_F(VtrAttrTest, FreedComponentIsNeverHandedOut) {
    auto Query3 = DataSetAttr("Form1.Query3");
    // The component must be resolved once before it is freed, or the wrapper would hold no pointer
    // to forget and the test would prove little.
    ASSERT_NE(Query3->Component(), nullptr);
    Ide.DeleteComponents({"Form1.Query3"});
    // The last resolved component was freed: the wrapper forgot it.
    EXPECT_EQ(Query3->Component(), nullptr);
    EXPECT_EQ(Query3->GetComponent(), nullptr);
    EXPECT_EQ(Query3->IntfGetControlType(), ctOther);
    // Answers that depend on the component fall back to neutral values such as "Others", while the
    // names are the wrapper's own and stay readable.
    EXPECT_EQ(Query3->GetSessionName(), "Others");
    EXPECT_FALSE(Query3->IntfInheritsFrom("TDataSet"));
    EXPECT_EQ(Query3->IntfComponentName(true), "Form1.Query3");
}

// Inside a single look-up the component is looked up once; a freed one still reads as
// none, and after it each call looks up again.
TEST_F(VtrAttrTest, SingleLookUpResolvesOnceAndForgetsAFreedComponent) {
    TSharedRef<TCustomComponentAttr> Attr(
        new TCustomComponentAttr(nullptr, "TJexQuery", &List->SvcManager(), List.Get()));
    Attr->SetFormName("Form1");
    Attr->SetComponentName("Extra");
    TComponent* Extra = nullptr;
    {
        // The null found first is remembered for the life of this guard, so the query inserted
        // meanwhile stays unseen until the block ends.
        const TCustomComponentAttr::TSingleLookUp LookUp(*Attr);
        EXPECT_EQ(Attr->GetComponent(), nullptr);
        Extra = Ide.InsertComponent("Form1", "TJexQuery", "Extra");
        ASSERT_NE(Extra, nullptr);
        // Taken as looked up.
        EXPECT_EQ(Attr->GetComponent(), nullptr);
    }
    EXPECT_EQ(Attr->GetComponent(), Extra);
    {
        const TCustomComponentAttr::TSingleLookUp LookUp(*Attr);
        EXPECT_EQ(Attr->GetComponent(), Extra);
        {
            // A second guard may be opened on the same wrapper inside the first and answers with
            // the same component.
            const TCustomComponentAttr::TSingleLookUp Inner(*Attr);
            EXPECT_EQ(Attr->GetComponent(), Extra);
        }
        Ide.DeleteComponents({"Form1.Extra"});
        // Remembering must not outlive the object: deleting the component inside the guard has to
        // turn the answer into null, not leave a dangling pointer.
        EXPECT_EQ(Attr->GetComponent(), nullptr);
        EXPECT_EQ(Attr->IntfGetControlType(), ctOther);
    }
    Extra = Ide.InsertComponent("Form1", "TJexQuery", "Extra");
    // A new component under the old name is found, since the wrapper searches by name again.
    EXPECT_EQ(Attr->GetComponent(), Extra);
    EXPECT_EQ(Attr->IntfGetControlType(), ctDataSet);
}

TEST_F(VtrAttrTest, SelectInDesignerReopensTheSelectionGate) {
    auto Query1 = DataSetAttr("Form1.Query1");
    auto Query2 = DataSetAttr("Form1.Query2");
    Query1->IntfSelect(false);
    // With true the component is added to the selection, with false it replaces it, so Query2
    // disappears after the last call.
    Query2->IntfSelect(true);
    // Selecting from a wrapper must leave this event enabled, or later selection changes would go
    // unreported.
    EXPECT_TRUE(List->IsEventEnabled(deSelectionChanged));
    const String Selection = Ide.DumpSelection();
    EXPECT_NE(Selection.find("Query1"), String::npos) << Selection;
    EXPECT_NE(Selection.find("Query2"), String::npos) << Selection;
    Query1->IntfSelect(false);
    EXPECT_EQ(Ide.DumpSelection().find("Query2"), String::npos) << Ide.DumpSelection();
}

TEST_F(VtrAttrTest, TargetComponentNamesAreCaseSensitive) {
    TComponent* Form1 = Ide.FindComponentPath("Form1");
    TComponent* Form2 = Ide.FindComponentPath("Form2");
    EXPECT_EQ(TCustomComponentAttr::GetTargetComponent("Query1", "Form1"),
              Ide.FindComponentPath("Form1.Query1"));
    // With an empty form name the first argument names the form itself.
    EXPECT_EQ(TCustomComponentAttr::GetTargetComponent("Form2", ""), Form2);
    // No match: the root of the active designer.
    Ide.ActivateForm("Form1");
    // A failed look-up gives the form and not null, so a caller cannot detect it with a null
    // check.
    EXPECT_EQ(TCustomComponentAttr::GetTargetComponent("query1", "Form1"), Form1);
    EXPECT_EQ(TCustomComponentAttr::GetTargetComponent("Query1", "form1"), Form1);
}

TEST_F(VtrAttrTest, ConnectionSessionName) {
    TComponent* Conn1 = Ide.FindComponentPath("Form1.Conn1");
    TConnectionAttr* Attr = List->CreateConnectionAttr(Conn1);
    EXPECT_EQ(Attr->GetSessionName(), "Conn1 {Form1}");
    EXPECT_FALSE(Attr->Connected());
    // If either part is missing the whole name is empty, not a half-filled "Conn1 {}".
    EXPECT_EQ(MakeSessionName("Conn1", ""), "");
    EXPECT_EQ(MakeSessionName("", "Form1"), "");
}

TEST_F(VtrAttrTest, SelectionListHoldsItsWrappers) {
    TSharedRef<TVtrSelectionList> Selection(new TVtrSelectionList);
    auto Query1 = DataSetAttr("Form1.Query1");
    // Later counts are compared with this starting value, so references held elsewhere do not
    // matter.
    const int32_t Before = Query1->RefCount();
    Selection->Add(Query1.Get());
    // The temporary reference dies at the end of this statement; from then on only the list keeps
    // this wrapper alive.
    Selection->Add(DataSetAttr("Form1.Query2").Get());
    EXPECT_EQ(Selection->Count(), 2);
    EXPECT_EQ(Query1->RefCount(), Before + 1);
    // The second wrapper lives on in the list only.
    EXPECT_EQ(Selection->GetItem(1)->IntfComponentName(false), "Query2");
    EXPECT_THROW(Selection->GetItem(2), EListError);
    EXPECT_THROW(Selection->GetItem(-1), EListError);
    Selection->Clear();
    EXPECT_EQ(Selection->Count(), 0);
    EXPECT_EQ(Query1->RefCount(), Before);
}

TEST(VtrDesignerMenuItemTest, ItemsLinesAndClicks) {
    TDesignerMenuItemRef Menu = TDesignerMenuItem::Create();
    int32_t Clicks = 0;
    TObject* Sender = nullptr;
    TComponentPtr<TAction> Action = MakeComponent<TAction>();
    Action->SetCaption("From action");
    Action->OnExecute = [&](TObject* S) {
        ++Clicks;
        Sender = S;
    };
    Menu->AddItem("First", 0x4F, true, false);
    Menu->AddLine();
    TDesignerMenuItem* ByAction = Menu->AddItem(Action.get());
    Menu->InsertItem(0, "Zero", 0, false, true);
    // Index 4 equals the count at this point and so appends, while 7 on five items throws below.
    Menu->InsertLine(4);
    std::vector<String> Captions;
    for (int32_t I = 0; I < Menu->GetCount(); ++I)
        Captions.push_back(Menu->GetItem(I)->GetCaption());
    EXPECT_EQ(Captions, (std::vector<String>{"Zero", "First", "-", "From action", "-"}));
    EXPECT_TRUE(Menu->GetItem(2)->IsLine());
    EXPECT_TRUE(Menu->GetItem(1)->Checked());
    EXPECT_FALSE(Menu->GetItem(1)->Enabled());
    EXPECT_EQ(Menu->GetItem(1)->ShortCut(), 0x4F);
    EXPECT_TRUE(Menu->SameAs(Menu.Get()));
    EXPECT_FALSE(Menu->SameAs(ByAction));
    EXPECT_THROW(Menu->GetItem(5), EListError);
    EXPECT_THROW(Menu->InsertLine(7), EListError);
    // Only an action's execute handler runs, with the item as sender.
    Menu->GetItem(1)->ClickItem();
    EXPECT_EQ(Clicks, 0);
    ByAction->ClickItem();
    EXPECT_EQ(Clicks, 1);
    // The sender is the menu item, not the action, so a handler can tell which item was clicked.
    EXPECT_EQ(Sender, ByAction);
    // An item held elsewhere outlives the menu's list.
    TDesignerMenuItemRef Kept = TDesignerMenuItemRef::AddRefOf(ByAction);
    Menu->ClearItems();
    EXPECT_EQ(Menu->GetCount(), 0);
    EXPECT_EQ(Kept->GetCaption(), "From action");
}

} // namespace
} // namespace zemfa::test
