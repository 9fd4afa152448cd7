// The dataset list over the simulated environment: the model of the sample project and
// its reactions to deletions, renames and connection changes, with the deferred
// callbacks on the virtual clock.
#include "VtrModelFixture.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include "components/JexClassInfo.h"
#include "idesim/FormLoader.h"
#include "widgets/DBCtrls.h"

namespace zemfa::test {
namespace {

// One line per dataset gives form, component and session, followed by its children. Query2 lists
// its persistent field and not its definitions, because fields take the place of definitions once
// there are some. Query3 and Orders have neither.
const char* const SampleModel = "Form1.Query1 Conn1 {Form1}\n"
                                "  ID\n"
                                "  POINTS\n"
                                "  POINTS[0]\n"
                                "  POINTS[0].X\n"
                                "  POINTS[0].Y\n"
                                "  POINTS[1]\n"
                                "  POINTS[1].X\n"
                                "  POINTS[1].Y\n"
                                "Form1.Query2 Conn1 {Form1}\n"
                                "  0 - ID{Query2ID}\n"
                                "Form1.Query3 {Unassigned}\n"
                                "Form2.Orders Conn2 {Form2}\n";

// The typed dump goes through the same display names, so the type stands between the field's name
// and its component: "0 - ID[Integer]{Query2ID}".
TEST_F(VtrModelTest, ModelOfTheSampleNamesSessionsDefinitionsAndFields) {
    OpenSample();
    EXPECT_EQ(DumpModel(), SampleModel);
    EXPECT_EQ(List()->GetConnectionCount(), 2);
    String Typed = DumpModel(true);
    EXPECT_NE(Typed.find("  0 - ID[Integer]{Query2ID}\n"), String::npos) << Typed;
}

// Compares addresses, not names: the window and the tests hold plain wrapper pointers, which a
// rebuild without clearing must leave valid and in the same order.
TEST_F(VtrModelTest, SecondBuildWithoutClearingKeepsTheWrappers) {
    OpenSample();
    std::vector<TDataSetAttr*> Before;
    for (int32_t I = 0; I < List()->GetCount(); ++I)
        Before.push_back(List()->GetItem(I));
    List()->BuildDataSetList(false);
    ASSERT_EQ(List()->GetCount(), static_cast<int32_t>(Before.size()));
    for (int32_t I = 0; I < List()->GetCount(); ++I)
        EXPECT_EQ(List()->GetItem(I), Before[I]);
    // Look-up by component finds each wrapper.
    for (TDataSetAttr* Attr : Before)
        EXPECT_EQ(List()->GetDataSetAttrByObj(Attr->Component()), Attr);
}

// Forms and connections are found by name ignoring case, and by the new name only once a
// form is renamed.
TEST_F(VtrModelTest, FormAndConnectionLookUpsIgnoreCaseAndFollowARenamedForm) {
    OpenSample();
    TConnectionAttr* Conn1 = List()->GetConnectionAttr("form1", "CONN1");
    ASSERT_NE(Conn1, nullptr);
    EXPECT_EQ(Conn1->Component(), Component<TComponent>("Form1.Conn1"));
    // A connection is found only on the form it belongs to, so the right name with the wrong form
    // gives nullptr.
    EXPECT_EQ(List()->GetConnectionAttr("Form2", "Conn1"), nullptr);
    EXPECT_EQ(List()->GetConnectionAttr("Form1", "Conn2"), nullptr);
    // The form's wrapper is reached through one of its datasets, which also shows that look-up by
    // name and the dataset's link lead to the same object.
    TFormAttr* Form1 =
        List()->GetDataSetAttrByObj(Component<TComponent>("Form1.Query1"))->GetFormAttr();
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(List()->GetFormAttr("FORM1"), Form1);

    Ide.Select({"Form1"});
    Ide.RenameComponent("Form1", "Main");
    // The wrapper survives the rename and only its key changes, so the pointer taken before must
    // come back under the new name.
    EXPECT_EQ(List()->GetFormAttr("main"), Form1);
    EXPECT_EQ(List()->GetFormAttr("Form1"), nullptr);
    // A connection is looked up by form and name together, so renaming the form has to move its
    // connections to the new key too.
    EXPECT_EQ(List()->GetConnectionAttr("MAIN", "conn1"), Conn1);
    EXPECT_EQ(List()->GetConnectionAttr("Form1", "Conn1"), nullptr);
    EXPECT_NE(List()->GetConnectionAttr("Form2", "Conn2"), nullptr);
}

// The first deletion opens a bracket and the rest join it. The bracket stays open until the
// deferred callback has removed the wrappers, so the window redraws once for all three.
TEST_F(VtrModelTest, DeletingThreeSelectedDataSetsClosesOneBracketAtTheDeferredDelete) {
    OpenSample();
    // Without persistent fields, whose deletion has a bracket of its own.
    Ide.DeleteComponents({"Form1.Query2ID"});
    // Lets the deferred removal of the field run out, so that its own trace lines cannot mix with
    // those checked below.
    Ide.Tick(500);
    Ide.Select({"Form1.Query1", "Form1.Query2", "Form1.Query3"});
    Window.Trace.clear();
    uint64_t Start = Clock.Now();
    Ide.DeleteComponents({"Form1.Query1", "Form1.Query2", "Form1.Query3"});
    EXPECT_TRUE(Window.Only("EndUpdate").empty()) << "closed before the deferred delete";
    Ide.Tick(500);
    // The deferred delete is due 100 after the deletion on the virtual clock. Had Start been 500,
    // the last two lines would carry 600 even though the clock is moved on by 500.
    String Due = std::to_string(Start + 100);
    std::vector<String> Expected = {std::to_string(Start) + " BeginUpdate",
                                    Due + " ComponentDeleted", Due + " EndUpdate(False)"};
    EXPECT_EQ(Window.Trace, Expected);
    EXPECT_EQ(List()->GetCount(), 1);
    EXPECT_FALSE(List()->NeedEndUpdate());
    // Selection events flow again once the bracket is closed.
    Ide.Select({"Form2.Orders"});
    // The trace has not been cleared since before the deletion, so a count of one also means that
    // no selection event got through while the bracket was open.
    EXPECT_EQ(Window.Only("SelectionChanged").size(), 1u);
}

// The wrappers a pass over every dataset and connection finds, in the order the list
// hands its own out.
std::vector<TCustomComponentAttr*> ScanWrappers(TDataSetList& List,
                                                bool (TCustomComponentAttr::*Test)() const) {
    // Test is a pointer to a member function, so the same pass serves both Selected and Deleted,
    // over datasets first and then connections.
    std::vector<TCustomComponentAttr*> Found;
    for (int32_t I = 0; I < List.GetCount(); ++I)
        if ((List.GetItem(I)->*Test)()) Found.push_back(List.GetItem(I));
    for (int32_t I = 0; I < List.GetConnectionCount(); ++I)
        if ((List.GetConnection(I)->*Test)()) Found.push_back(List.GetConnection(I));
    // Sorted by address, because the list hands out its own vectors in that order and the two are
    // compared element by element.
    std::sort(Found.begin(), Found.end());
    return Found;
}

// The window is handed the selected and the deleted wrappers instead of looking through
// the whole list: what it is handed is what that look would find.
TEST_F(VtrModelTest, SelectedAndDeletedWrappersAreWhatAFullPassFinds) {
    OpenSample();
    // Called after each step with a word for it, so that a failure tells at which point the list's
    // own record and the full pass parted.
    auto Check = [this](const char* When) {
        EXPECT_EQ(List()->SelectedWrappers(),
                  ScanWrappers(*List(), &TCustomComponentAttr::Selected))
            << When;
        EXPECT_EQ(List()->DeletedWrappers(), ScanWrappers(*List(), &TCustomComponentAttr::Deleted))
            << When;
    };
    Ide.InsertComponent("Form1", "TJexQuery", "Fresh");
    EXPECT_EQ(List()->SelectedWrappers().size(), 1u);
    Check("inserted");
    // One dataset and one connection, so that both loops of the full pass have something to find.
    Ide.Select({"Form1.Query1", "Form1.Conn1"});
    EXPECT_EQ(List()->SelectedWrappers().size(), 2u);
    Check("selected");
    // Deletion first only marks the wrappers. They stay in the list, and in DeletedWrappers, until
    // the deferred callback removes them at the tick below.
    Ide.DeleteComponents({"Form1.Fresh", "Form1.Query3"});
    EXPECT_EQ(List()->DeletedWrappers().size(), 2u);
    Check("deleted");
    Ide.Tick(500);
    EXPECT_TRUE(List()->DeletedWrappers().empty());
    Check("removed");
}

// The window gets a single SessionRenamed with the old and new names, however many datasets use
// the connection. In the model both queries on Conn1 follow, while the unassigned one and the one
// on Conn2 keep their session.
TEST_F(VtrModelTest, RenamingAConnectionRenamesEverySessionItNames) {
    OpenSample();
    Ide.Select({"Form1.Conn1"});
    Window.Trace.clear();
    Ide.RenameComponent("Form1.Conn1", "Main");
    EXPECT_EQ(Window.Only("SessionRenamed"),
              std::vector<String>{std::to_string(Clock.Now()) +
                                  " SessionRenamed Conn1 {Form1} -> Main {Form1}"});
    String Model = DumpModel();
    EXPECT_NE(Model.find("Form1.Query1 Main {Form1}\n"), String::npos) << Model;
    EXPECT_NE(Model.find("Form1.Query2 Main {Form1}\n"), String::npos) << Model;
    EXPECT_NE(Model.find("Form1.Query3 {Unassigned}\n"), String::npos) << Model;
    EXPECT_NE(Model.find("Form2.Orders Conn2 {Form2}\n"), String::npos) << Model;
}

TEST_F(VtrModelTest, TogglingAConnectionRereadsFieldDefinitionsInsideOneBracket) {
    // A real database, because the test truly connects. Being a local, it lives until the end of
    // the test, which is why the connection is closed on the last line.
    EmbeddedDatabase Database;
    OpenSample();
    auto* Conn1 = Component<TJexConnection>("Form1.Conn1");
    Conn1->SetDatabase(Database.Path());
    Conn1->SetUsername("SYSDBA");
    Conn1->SetLoginPrompt(false);
    // Added without telling the list, so NAME can appear in the model only if the toggle makes the
    // wrappers read their definitions again.
    Component<TJexQuery>("Form1.Query1")->FieldDefs().Add("NAME", ftString, 20);
    Ide.Select({"Form1.Conn1"});
    Window.Trace.clear();
    Conn1->SetConnected(true);
    // Setting Connected alone sends no event; the designer's Modified is what makes the list
    // compare the connection's state.
    Ide.Services().ActiveRoot()->Modified();
    std::vector<String> Lines;
    // Cuts off the time in front of each trace line: "500 BeginUpdate" becomes "BeginUpdate".
    for (const String& Line : Window.Trace)
        Lines.push_back(Line.substr(Line.find(' ') + 1));
    std::vector<String> Refreshes(Lines.begin() + 1, Lines.end() - 1);
    // The order in which the two datasets are refreshed is not part of the rule, so the lines are
    // sorted before the comparison.
    std::sort(Refreshes.begin(), Refreshes.end());
    // Four is the least there can be: the two ends of the bracket and one refresh for each of the
    // two datasets on Conn1.
    ASSERT_GE(Lines.size(), 4u) << ::testing::PrintToString(Window.Trace);
    EXPECT_EQ(Lines.front(), "BeginUpdate");
    EXPECT_EQ(Lines.back(), "EndUpdate(True)");
    EXPECT_EQ(Refreshes,
              (std::vector<String>{"RefreshFields Query1 '' 0", "RefreshFields Query2 '' 0"}));
    EXPECT_NE(DumpModel().find("  NAME\n"), String::npos);
    Conn1->SetConnected(false);
}

// The project closes while the deferred delete is still waiting. Releasing the list must cancel
// its callbacks, or the tick would call into an object that no longer exists.
TEST_F(VtrModelTest, CallbacksOfAReleasedListNeverFire) {
    OpenSample();
    Ide.Select({"Form1.Query1"});
    Ide.DeleteComponents({"Form1.Query1"});
    EXPECT_GT(Clock.PendingCount(), 0);
    Ide.CloseProject();
    EXPECT_EQ(List(), nullptr);
    EXPECT_EQ(Clock.PendingCount(), 0);
    Window.Trace.clear();
    Ide.Tick(500);
    EXPECT_TRUE(Window.Only("ComponentDeleted").empty());
}

// Two callbacks wait at once: the refresh from the modified field, and the removal of the dataset
// that field belongs to. The refresh must still run, exactly once, and must not keep the removal
// from finishing.
TEST_F(VtrModelTest, AFieldCallbackOutlivesItsDeletedDataSet) {
    OpenSample();
    Ide.InsertComponent("Form1", "TIntegerField", "Query1ID", {"FieldName='ID'"});
    Component<TField>("Form1.Query1ID")->SetDataSet(Component<TJexQuery>("Form1.Query1"));
    Ide.Select({"Form1.Query1ID"});
    // Queues the field's refresh. The clock must not move before the dataset is deleted, or the
    // two callbacks would not overlap.
    Ide.Services().ActiveRoot()->Modified();
    Ide.Select({"Form1.Query1"});
    Ide.DeleteComponents({"Form1.Query1"});
    Window.Trace.clear();
    Ide.Tick(500);
    EXPECT_EQ(Window.Only("RefreshFields Query1 '' 3").size(), 1u)
        << ::testing::PrintToString(Window.Trace);
    EXPECT_EQ(Window.Only("ComponentDeleted").size(), 1u);
}

TEST_F(VtrModelTest, DestroyObjectEndsTheWorkButNotTheObject) {
    OpenSample();
    // An extra reference that keeps the list alive past the project, so that its state after the
    // destruction can be looked at.
    TSharedRef<TDataSetList> Held = TSharedRef<TDataSetList>::AddRefOf(List());
    Held->IntfDestroyObject();
    EXPECT_EQ(Held->GetCount(), 0);
    // A destroyed list must ignore a late request to build; otherwise it would fill again with
    // wrappers nobody clears.
    Held->BuildDataSetList(true);
    EXPECT_EQ(Held->GetCount(), 0);
    Ide.CloseProject();
    // Only the test's own reference is left, which shows that the closed project has let go of the
    // list.
    EXPECT_EQ(Held->RefCount(), 1);
}

TEST_F(VtrModelTest, ScanAllFormsOpensEveryFormOfTheProject) {
    // Set before the project opens, because the forms are scanned while it is being opened.
    Config->GetPreferences().SetValueByName("ScanAllForms", "True");
    Ide.OpenProject(SamplePath("Project1.dpr"));
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 4);
}

// The model reopens what closes under ScanAllForms; the project's end still ends.
TEST_F(VtrModelTest, ClosingTheProjectEndsUnderScanAllForms) {
    Config->GetPreferences().SetValueByName("ScanAllForms", "True");
    OpenSample();
    ASSERT_EQ(List()->GetCount(), 4);
    Ide.CloseProject();
    EXPECT_FALSE(Ide.ActiveProject());
    EXPECT_EQ(Ide.FindForm("Form1"), nullptr);
    EXPECT_EQ(Ide.FindForm("Form2"), nullptr);
    EXPECT_EQ(List(), nullptr);
    // The next project opens as usual.
    Ide.OpenProject(SamplePath("Project1.dpr"));
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 4);
}

// Without the preference the list exists but stays empty until a unit is opened. Unit2 brings in
// its one dataset, Orders, and a single refresh of the window.
TEST_F(VtrModelTest, WithoutScanAllFormsOnlyOpenModulesContribute) {
    Ide.OpenProject(SamplePath("Project1.dpr"));
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 0);
    Ide.OpenFile("Unit2.pas");
    EXPECT_EQ(List()->GetCount(), 1);
    EXPECT_EQ(Window.Only("RefreshDataSetList").size(), 1u);
}

// An opened unit finds its datasets without a pass over the list: by its name ignoring
// case, in list order, by the new name once the unit is renamed, without the deleted.
TEST_F(VtrModelTest, DataSetsOfAUnitFollowRenamesAndDeletions) {
    OpenSample();
    // Joins the names with a space after each, so the result shows the order as well as the
    // members. A unit with no datasets gives an empty string.
    auto Names = [this](const String& Unit) {
        String Out;
        for (TDataSetAttr* Attr : List()->DataSetsOfUnit(Unit))
            Out += Attr->ComponentName() + " ";
        return Out;
    };
    // The positions follow the sample's order: item 0 is Query1 on Form1, and item 3 is Orders on
    // Form2.
    const String Unit1 = List()->GetItem(0)->UnitName();
    const String Unit2 = List()->GetItem(3)->UnitName();
    EXPECT_EQ(Names(Unit1), "Query1 Query2 Query3 ");
    EXPECT_EQ(Names(UpperCase(Unit2)), "Orders ");
    EXPECT_EQ(Names("Nowhere.pas"), "");
    // The event is sent directly and no file is touched. All datasets of the unit must move to the
    // new name together, with nothing left under the old one.
    List()->OnModuleRenamed(nullptr, Unit1, "Renamed.pas");
    EXPECT_EQ(Names(Unit1), "");
    EXPECT_EQ(Names("renamed.PAS"), "Query1 Query2 Query3 ");
    Ide.DeleteComponents({"Form1.Query1"});
    Ide.Tick(500);
    // The deleted dataset drops out of the unit's group once the deferred removal has run, and the
    // other two keep their order.
    EXPECT_EQ(Names("Renamed.pas"), "Query2 Query3 ");
    EXPECT_EQ(Names(Unit2), "Orders ");
    List()->Clear();
    EXPECT_EQ(Names("Renamed.pas"), "");
}

// Only Orders belongs to Unit2, so the count falls from 4 to 3. IndexOfName reports a missing
// dataset with -1.
TEST_F(VtrModelTest, ClosingAUnitRemovesItsWrappers) {
    OpenSample();
    Ide.CloseFile("Unit2.pas");
    EXPECT_EQ(List()->GetCount(), 3);
    EXPECT_EQ(List()->IndexOfName("Form2", "Orders"), -1);
}

} // namespace
} // namespace zemfa::test

namespace zemfa::test {
namespace {

// Type is both input and output. A dataset or field class sets it, and a known class that is
// neither leaves the given value alone. An unknown class resets it to ctOther, even from
// ctComponent.
TEST(VtrDataSetListClassTest, ClassTypeByNameFollowsTheAncestry) {
    RegisterJexClassInfo();
    struct TCase {
        const char* ClassName;
        TControlType Given;
        TControlType Expected;
    };
    const TCase Cases[] = {
        {"TJexQuery", ctOther, ctDataSet},         {"TIntegerField", ctOther, ctField},
        {"TDataSource", ctComponent, ctComponent}, {"TJexConnection", ctOther, ctOther},
        {"TNoSuchClass", ctComponent, ctOther},
    };
    for (const TCase& Case : Cases) {
        // A fresh copy for each case, since the call may overwrite it.
        TControlType Type = Case.Given;
        TDataSetList::IntfGetClassTypeByName(Case.ClassName, Type);
        EXPECT_EQ(Type, Case.Expected) << Case.ClassName;
    }
}

TEST_F(VtrModelTest, DataSourceIsFoundOrMadeBesideTheDataSet) {
    OpenSample();
    Ide.Select({"Form1.Query1"});
    ide::IDesigner* Designer = Ide.Services().ActiveRoot();
    ASSERT_NE(Designer, nullptr);
    auto* Query1 = Component<TJexQuery>("Form1.Query1");
    // The new data source is placed at an offset from the point given: 10 + 18 = 28 across and 20
    // + 23 = 43 down.
    TDataSource* Made = List()->GetDataSource(Designer, Query1, nullptr, 10, 20);
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->DataSet(), Query1);
    EXPECT_EQ(Made->Owner(), Ide.FindForm("Form1"));
    EXPECT_EQ(ide::GetPropertyText(*Made, "Left"), "28");
    EXPECT_EQ(ide::GetPropertyText(*Made, "Top"), "43");
    // The second call finds the data source already tied to Query1 and returns it, so its
    // different position creates nothing new.
    EXPECT_EQ(List()->GetDataSource(Designer, Query1, nullptr, 0, 0), Made);
}

TEST_F(VtrModelTest, DefaultControlIsTheDataSetsGridBoundThroughADataSource) {
    OpenSample();
    Ide.Select({"Form1.Query1"});
    TComponent* Form1 = Ide.FindForm("Form1");
    const int32_t Before = Form1->ComponentCount();
    // An unknown dataset name is passed over silently: no exception and no component added to the
    // form.
    List()->CreateDefaultControl("Form1", "NoSuchQuery");
    EXPECT_EQ(Form1->ComponentCount(), Before);
    List()->CreateDefaultControl("Form1", "Query1");
    std::vector<TDBGrid*> Grids;
    for (int32_t I = 0; I < Form1->ComponentCount(); ++I)
        if (auto* Grid = dynamic_cast<TDBGrid*>(Form1->Components(I))) Grids.push_back(Grid);
    // An ASSERT and not an EXPECT, because the lines below read the first element.
    ASSERT_EQ(Grids.size(), 1u);
    ASSERT_NE(Grids[0]->DataSource(), nullptr);
    EXPECT_EQ(Grids[0]->DataSource()->DataSet(), Component<TJexQuery>("Form1.Query1"));
}

TEST_F(VtrModelTest, ChangedPreferencesReachEveryWrappersControlList) {
    OpenSample();
    TDataSetAttr* Query1 = List()->GetItem(List()->IndexOfName("Form1", "Query1"));
    ASSERT_NE(Query1, nullptr);
    EXPECT_EQ(Query1->IntfGetCurrentCtrlClassName(), "TDBGrid");
    TVtrPersonality& Personality = Config->GetCurrentPersonality();
    Personality.AddDataSetInfo("DBCtrlGrid2", "TDBCtrlGrid2");
    Personality.SetDefaultDataSetInfo("TDBCtrlGrid2");
    // Changing the personality does not reach existing wrappers by itself. This call passes the
    // change on, after which a wrapper without a choice of its own gives the new default class.
    List()->IntfPreferencesWasChanged();
    EXPECT_EQ(Query1->IntfGetCurrentCtrlClassName(), "TDBCtrlGrid2");
}

} // namespace
} // namespace zemfa::test
