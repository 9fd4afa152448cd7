// The simulated environment: the sample project loaded from its files, the
// notifications each script command sends in order, designer selections, component
// editors, timers on the clock, and clear errors for bad script lines.
#include "idesim/SimIde.h"
#include "components/JexCharsets.h"
#include "components/JexDataSet.h"
#include "components/JexDataSource.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "framework/Aggregates.h"
#include "framework/CheckConstraints.h"
#include "idesim/FormLoader.h"
#include "idesim/IdeScript.h"
#include "rtl/DBFields.h"
#include "rtl/FormFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace zemfa;
using namespace zemfa::ide;

namespace {

// The sample is opened where it lies in the test data. Tests that save forms work on a copied
// folder instead, as SimIdeModulesTest does.
const std::string SampleDpr = test::TestDataPath("vantor/data/Project1.dpr");

// Records every call the environment makes on the plug-in side, in order.
struct TTrace {
    // One log shared by the recorders of a test. Tests compare the whole vector, so an extra call,
    // a missing one or a wrong order fails alike; they clear it to look at a single step.
    std::vector<std::string> Calls;
};

class TRecordingIdeNotifier : public TNotifierObject, public IIdeNotifier {
public:
    // The tag starts each line of this notifier, which tells several of them apart in one trace,
    // as in "a file ofnPackageInstalled X.bpl" and "b file ofnPackageInstalled X.bpl".
    TRecordingIdeNotifier(TTrace& Trace, std::string Tag) : FTrace(Trace), FTag(std::move(Tag)) {}
    void FileNotification(TFileNotification Code, const String& FileName, bool&) override {
        // Only the last part of the path is kept, so expected lines do not depend on the folder
        // the test data lies in.
        FTrace.Calls.push_back(FTag + " file " + FileNotificationName(Code) + " " +
                               std::filesystem::path(FileName).filename().string());
        // The hook runs after the line is recorded, so the notification stays in the trace even
        // when the hook throws or causes further notifications.
        if (OnFile) OnFile(Code, FileName);
    }
    void BeforeCompile(bool&) override {}
    void AfterCompile(bool) override {}
    void Destroyed() override { FTrace.Calls.push_back(FTag + " destroyed"); }
    std::function<void(TFileNotification, const String&)> OnFile;

private:
    // Held by reference: the trace has to outlive the notifier, which still gets calls while the
    // environment is being destroyed.
    TTrace& FTrace;
    std::string FTag;
};

class TRecordingFormNotifier : public TNotifierObject, public IFormNotifier {
public:
    explicit TRecordingFormNotifier(TTrace& Trace) : FTrace(Trace) {}
    void FormActivated() override { FTrace.Calls.push_back("form activated"); }
    // Not recorded, so a save leaves no line of this recorder in a trace.
    void FormSaving() override {}
    // The environment reports an insertion as a rename from an empty name and a removal as a
    // rename to one, so this one method traces all three: '' -> 'Query9', 'Query9' -> 'Orders',
    // 'Orders' -> ''.
    void ComponentRenamed(TComponent*, const String& OldName, const String& NewName) override {
        FTrace.Calls.push_back("form renamed '" + OldName + "' -> '" + NewName + "'");
    }
    void Destroyed() override { FTrace.Calls.push_back("form destroyed"); }

private:
    TTrace& FTrace;
};

class TRecordingModuleNotifier : public TNotifierObject, public IModuleNotifier {
public:
    explicit TRecordingModuleNotifier(TTrace& Trace) : FTrace(Trace) {}
    // Answering true lets the environment go ahead, and the call itself leaves no line in the
    // trace.
    bool CheckOverwrite() override { return true; }
    void ModuleRenamed(const String& NewName) override {
        FTrace.Calls.push_back("module renamed " +
                               std::filesystem::path(NewName).filename().string());
    }
    void Destroyed() override { FTrace.Calls.push_back("module destroyed"); }

private:
    TTrace& FTrace;
};

class TRecordingDesign : public TInterfacedObject, public IDesignNotification {
public:
    explicit TRecordingDesign(TTrace& Trace) : FTrace(Trace) {}
    void ItemDeleted(IDesigner* D, TComponent* Item) override {
        // The selection is read from the designer during the call, so the count shows the state at
        // the moment of the announcement. Deleting two selected components gives "(2 selected)" on
        // each line: the selection is changed only afterwards.
        TIntf<IDesignerSelections> Sel = CreateSelectionList();
        D->GetSelections(*Sel);
        FTrace.Calls.push_back("design deleted " + ComponentName(Item) + " (" +
                               std::to_string(Sel->Count()) + " selected)");
    }
    void ItemInserted(IDesigner*, TComponent* Item) override {
        FTrace.Calls.push_back("design inserted " + ComponentName(Item));
    }
    void ItemsModified(IDesigner* D) override {
        FTrace.Calls.push_back("design modified " + D->GetRootName());
    }
    void SelectionChanged(IDesigner*, IDesignerSelections* Selection) override {
        std::string Names;
        // The comma goes in front of each name but the first, giving "Query1,Query2" in the order
        // of the selection.
        for (int32_t I = 0; I < Selection->Count(); ++I)
            Names += (I ? "," : "") + ComponentName(Selection->Get(I));
        FTrace.Calls.push_back("design selection " + Names);
    }
    void DesignerOpened(IDesigner* D, bool) override {
        FTrace.Calls.push_back("design opened " + D->GetRootName());
    }
    void DesignerClosed(IDesigner* D, bool) override {
        FTrace.Calls.push_back("design closed " + D->GetRootName());
    }

private:
    TTrace& FTrace;
};

// Each call makes a new runner, but what the commands change lives in Ide, so a later call carries
// on where the last one stopped. The result is what the script printed; a bad line comes out as
// EScriptError.
std::string RunScript(TSimIde& Ide, const std::string& Script) {
    std::ostringstream Out;
    TIdeScript Runner(Ide, Out);
    Runner.Run(Script);
    return Out.str();
}

class SimIdeTest : public ::testing::Test {
protected:
    // Forms exist only while their unit is open, so the tests that look up Form1 or its components
    // start here. The file name is resolved against the open project, which is why the project
    // comes first.
    void OpenSample() {
        Ide.OpenProject(SampleDpr);
        Ide.OpenFile("Unit1.pas");
    }

    // The trace outlives the environment, whose end still reaches the recorders.
    TTrace Trace;
    TSimIde Ide;
};

// ---- Loading the sample project ----

TEST_F(SimIdeTest, ProjectEntriesComeFromTheDprUsesClause) {
    Ide.OpenProject(SampleDpr);
    TIntf<IProject> Project = Ide.ActiveProject();
    ASSERT_TRUE(Project);
    EXPECT_EQ(Project->GetPersonality(), SPersonalityPascal);
    ASSERT_EQ(Project->GetModuleCount(), 3);
    // The expected entries in the order of the uses clause. Helpers has no form, which shows as an
    // empty form name and the type omtUnit.
    struct {
        const char* Name;
        const char* File;
        const char* Form;
        TModuleType Type;
    } const Expected[] = {{"Unit1", "Unit1.pas", "Form1", omtForm},
                          {"Unit2", "Unit2.pas", "Form2", omtForm},
                          {"Helpers", "Helpers.pas", "", omtUnit}};
    for (int32_t I = 0; I < 3; ++I) {
        TIntf<IModuleInfo> Info = Project->GetModule(I);
        EXPECT_EQ(Info->GetName(), Expected[I].Name);
        EXPECT_EQ(std::filesystem::path(Info->GetFileName()).filename().string(), Expected[I].File);
        EXPECT_TRUE(std::filesystem::exists(Info->GetFileName()));
        EXPECT_EQ(Info->GetFormName(), Expected[I].Form);
        EXPECT_EQ(Info->GetModuleType(), Expected[I].Type);
    }
    // Opening a project reads its entries but opens no module; that takes a separate OpenFile.
    EXPECT_EQ(IdeServices()->ModuleServices()->GetModuleCount(), 0);
}

TEST_F(SimIdeTest, FormComponentsAreInstantiatedWithTheirLinks) {
    OpenSample();
    TComponent* Form = Ide.FindForm("Form1");
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->ClassName(), "TForm1");
    // Taken in the form's own order. The persistent fields Query2ID and Query2AMOUNT stand right
    // after Query2 and count among the form's components.
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Form->ComponentCount(); ++I)
        Names.push_back(Form->Components(I)->Name() + ":" + Form->Components(I)->ClassName());
    EXPECT_EQ(Names, (std::vector<std::string>{
                         "Conn1:TJexConnection", "Query1:TJexQuery", "DataSource1:TJexDataSource",
                         "Query2:TJexQuery", "Query2ID:TIntegerField", "Query2AMOUNT:TFloatField",
                         "DBGrid1:TDBGrid", "Label1:TLabel", "DBEdit1:TDBEdit"}));

    auto* Conn = Ide.FindComponentPath("Form1.Conn1");
    auto* Query1 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query1"));
    auto* Query2 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query2"));
    auto* Source = dynamic_cast<TDataSource*>(Ide.FindComponentPath("Form1.DataSource1"));
    ASSERT_TRUE(Query1 && Query2 && Source);
    EXPECT_EQ(Query1->GetConnection(), Conn);
    // Query2 names no connection in its form, so the null shows that loading does not make up a
    // link. Its one link is MasterSource, checked below.
    EXPECT_EQ(Query2->GetConnection(), nullptr);
    EXPECT_EQ(Source->DataSet(), Query1);
    EXPECT_EQ(Query2->MasterSource(), Source);
    // SQL is a list of lines and its text ends each line with a line break, hence the "\n" after
    // the single statement.
    EXPECT_EQ(Query1->SQL().Text(), "select ID, NAME, ADDR, PHONES from CUSTOMER\n");
    // DesignProperty gives the value as the form file writes it, quotes included, while
    // GetPropertyText gives the plain value: compare 'customers.fdb' here with Name for the
    // label's caption below.
    EXPECT_EQ(DesignProperty(Conn, "Database"), "'customers.fdb'");
    EXPECT_TRUE(Form->InState(csDesigning));
    EXPECT_TRUE(Query1->InState(csDesigning));

    // Controls keep their place and their references.
    auto* Grid = dynamic_cast<TDBGrid*>(Ide.FindComponentPath("Form1.DBGrid1"));
    auto* Edit = dynamic_cast<TDBEdit*>(Ide.FindComponentPath("Form1.DBEdit1"));
    ASSERT_TRUE(Grid && Edit);
    // The right edge is derived from the stored place and size: Left 8 plus Width 320 gives 328.
    EXPECT_EQ(Grid->BoundsRect().Right, 328);
    EXPECT_EQ(Grid->DataSource(), Source);
    EXPECT_EQ(Edit->DataField(), "NAME");
    EXPECT_EQ(GetPropertyText(*Ide.FindComponentPath("Form1.Label1"), "Caption"), "Name");
}

TEST_F(SimIdeTest, FieldDefinitionsAndPersistentFieldsAreLoaded) {
    OpenSample();
    auto* Query1 = dynamic_cast<TDataSet*>(Ide.FindComponentPath("Form1.Query1"));
    const TFieldDefs& Defs = Query1->FieldDefs();
    ASSERT_EQ(Defs.Count(), 4);
    EXPECT_EQ(Defs[0]->Name(), "ID");
    EXPECT_TRUE(Defs[0]->Required());
    EXPECT_EQ(Defs[1]->DataType(), ftString);
    EXPECT_EQ(Defs[1]->Size(), 40);
    // An object type carries its attributes as child definitions; the second of them, index 1, is
    // CITY.
    EXPECT_EQ(Defs[2]->DataType(), ftADT);
    EXPECT_EQ(Defs[2]->ChildDefs()[1]->Name(), "CITY");
    // An array of an object type: element definitions are ADTs with their attributes.
    TFieldDef* Phones = Defs[3];
    EXPECT_EQ(Phones->DataType(), ftArray);
    // The array has one child definition for each of its two elements, and as the element is an
    // object type, each has children in turn. The test goes down to the second attribute of the
    // second element.
    ASSERT_EQ(Phones->ChildDefs().Count(), 2);
    TFieldDef* Element = Phones->ChildDefs()[1];
    EXPECT_EQ(Element->DataType(), ftADT);
    // Masked with faUnNamed so that other attribute bits may be set without failing the test.
    EXPECT_EQ(Element->Attributes() & faUnNamed, faUnNamed);
    EXPECT_EQ(Element->ChildDefs()[1]->Name(), "NUMBER");

    auto* Query2 = dynamic_cast<TDataSet*>(Ide.FindComponentPath("Form1.Query2"));
    ASSERT_EQ(Query2->Fields().Count(), 2);
    EXPECT_EQ(Query2->Fields()[0]->Name(), "Query2ID");
    EXPECT_EQ(Query2->Fields()[0]->FieldName(), "ID");
    // The dataset lists the field, but the form owns it. That is why a path such as Form1.Query2ID
    // finds it.
    EXPECT_EQ(Query2->Fields()[0]->Owner(), Ide.FindForm("Form1"));
    EXPECT_EQ(DesignProperty(Query2->Fields()[1], "DisplayLabel"), "'Amount'");
}

TEST_F(SimIdeTest, InheritedFormStartsFromItsAncestorsComponents) {
    Ide.OpenProject(SampleDpr);
    // Only the descendant's unit is opened. The components of TForm1 have to come from the
    // ancestor's form file without the test opening Unit1.
    Ide.OpenFile("Unit2.pas");
    auto* Form2 = dynamic_cast<TDesignRoot*>(Ide.FindForm("Form2"));
    ASSERT_NE(Form2, nullptr);
    EXPECT_EQ(Form2->FormClass(), "TForm2");
    EXPECT_EQ(Form2->AncestorClass(), "TForm1");
    // The nine components taken over from Form1 plus Query3, the form's own.
    EXPECT_EQ(Form2->ComponentCount(), 10);
    auto* Query1 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form2.Query1"));
    auto* Query3 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form2.Query3"));
    ASSERT_TRUE(Query1 && Query3);
    // The mark decides what may be done with a component here: one from the ancestor can be
    // changed, but not deleted or renamed.
    EXPECT_TRUE(IsFromAncestor(Query1));
    EXPECT_FALSE(IsFromAncestor(Query3));
    // The descendant's values win; links reach the inherited copies.
    EXPECT_EQ(Query1->SQL().Text(), "select ID, NAME, ADDR, PHONES from CUSTOMER\nwhere ID > 10\n");
    // The form overrides Query1's SQL and says nothing of its definitions, so the four from the
    // ancestor remain.
    EXPECT_EQ(Query1->FieldDefs().Count(), 4);
    // The link is resolved inside Form2, to its own copy of Conn1 and not to the component of
    // Form1.
    EXPECT_EQ(Query3->GetConnection(), Ide.FindComponentPath("Form2.Conn1"));
    EXPECT_EQ(DesignProperty(Form2, "Caption"), "'Customers and codes'");

    // Ancestor components cannot be deleted or renamed there; nothing changes.
    EXPECT_THROW(Ide.DeleteComponents({"Form2.Query3", "Form2.Query1"}), EIdeError);
    EXPECT_THROW(Ide.RenameComponent("Form2.Conn1", "ConnX"), EIdeError);
    // Query3 could have been deleted and stands first in the list given above. The count of 10
    // shows that the whole request is checked before the first component goes.
    EXPECT_EQ(Form2->ComponentCount(), 10);
    EXPECT_EQ(ComponentName(Ide.FindComponentPath("Form2.Conn1")), "Conn1");
}

TEST_F(SimIdeTest, BrokenFormsGiveClearErrors) {
    test::TempDir Dir;
    // Binary mode writes the line breaks exactly as they stand in the strings on each platform.
    auto Write = [&](const std::string& Name, const std::string& Text) {
        std::ofstream(Dir.File(Name), std::ios::binary) << Text;
    };
    // Four units in one project, each with a single defect in its form: an unknown class, a
    // dangling link, a syntax error and an unpublished property. One failed open must not disturb
    // the next.
    Write("P.dpr", "program P;\nuses\n  U1 in 'U1.pas' {F1},\n  U2 in 'U2.pas' {F2},\n"
                   "  U3 in 'U3.pas' {F3},\n  U4 in 'U4.pas' {F4};\nbegin\nend.\n");
    Write("U1.pas", "unit U1;\n");
    Write("U1.dfm", "object F1: TF1\n  object X1: TNoSuchClass\n  end\nend\n");
    Write("U2.pas", "unit U2;\n");
    Write("U2.dfm",
          "object F2: TF2\n  object Q1: TJexQuery\n    Connection = Missing\n  end\nend\n");
    Write("U3.pas", "unit U3;\n");
    Write("U3.dfm", "object F3: TF3\n  Left = \n");
    Write("U4.pas", "unit U4;\n");
    Write("U4.dfm", "object F4: TF4\n  object Q1: TJexQuery\n    Options.NoSuchOption = True\n"
                    "  end\nend\n");
    Ide.OpenProject(Dir.File("P.dpr"));
    try {
        Ide.OpenFile("U1.pas");
        FAIL() << "a form of an unknown class loaded";
    } catch (const EIdeError& E) {
        // The message leads from the outside in: the file, the form, then the class and the
        // component that needs it.
        EXPECT_EQ(E.Message(), "U1.dfm: F1: class TNoSuchClass of X1 is not registered");
    }
    try {
        Ide.OpenFile("U2.pas");
        FAIL() << "a dangling link loaded";
    } catch (const EIdeError& E) {
        EXPECT_EQ(E.Message(), "U2.dfm: Q1.Connection: no component named Missing");
    }
    // A form that does not parse names its file too.
    try {
        Ide.OpenFile("U3.pas");
        FAIL() << "a broken form loaded";
    } catch (const EIdeError& E) {
        // rfind from position 0 is a test for "starts with". The rest of the text comes from the
        // parser and is left open here.
        EXPECT_EQ(E.Message().rfind("U3.dfm: ", 0), 0u) << E.Message();
    }
    // A property its class does not publish is not kept silently.
    try {
        Ide.OpenFile("U4.pas");
        FAIL() << "an unknown property loaded";
    } catch (const EIdeError& E) {
        EXPECT_EQ(E.Message(), "U4.dfm: Q1.Options.NoSuchOption: TJexQuery has no published "
                               "property Options.NoSuchOption");
    }
    // Four opens failed, and none of them left a half-loaded module in the list.
    EXPECT_EQ(IdeServices()->ModuleServices()->GetModuleCount(), 0);
    // A unit that the project does not name is refused as well.
    EXPECT_THROW(Ide.OpenFile("Other.pas"), EIdeError);
}

// ---- Notifications ----

// A dataset reaches a connection of a data module of the project as "Module.Name": from
// its form file (the data module is opened for it) and from component set. The link reads
// back qualified, a name the module lacks is refused, and closing the module drops it.
TEST_F(SimIdeTest, LinksReachAComponentOfADataModule) {
    test::TempDir Dir;
    auto Write = [&](const std::string& Name, const std::string& Text) {
        test::WriteAll(Dir.File(Name), Text);
    };
    // The entry for Data names its class after the form, "{InvData: TDataModule}", which marks the
    // module as a data module.
    Write("P.dpr", "program P;\nuses\n  Orders in 'Orders.pas' {OrdersForm},\n"
                   "  Data in 'Data.pas' {InvData: TDataModule};\nbegin\nend.\n");
    Write("Orders.pas", "unit Orders;\n");
    Write("Orders.dfm", "object OrdersForm: TOrdersForm\n  object Orders: TJexQuery\n"
                        "    Connection = InvData.DataConn\n  end\n"
                        "  object Lines: TJexQuery\n  end\nend\n");
    Write("Data.pas", "unit Data;\n");
    Write("Data.dfm", "object InvData: TInvData\n  object DataConn: TJexConnection\n  end\n"
                      "  object OtherConn: TJexConnection\n  end\nend\n");
    Ide.OpenProject(Dir.File("P.dpr"));
    // Only Orders is opened. InvData can be found below because resolving Orders.Connection opened
    // its unit.
    Ide.OpenFile("Orders.pas");
    auto* Orders = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("OrdersForm.Orders"));
    auto* Lines = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("OrdersForm.Lines"));
    ASSERT_TRUE(Orders && Lines);
    EXPECT_EQ(Orders->GetConnection(), Ide.FindComponentPath("InvData.DataConn"));
    // A component of the same form reads back by its bare name; one of another module gets the
    // module's name in front, so that the text can be set again as it stands.
    EXPECT_EQ(GetPropertyText(*Orders, "Connection"), "InvData.DataConn");

    RunScript(Ide, "component set OrdersForm.Lines Connection InvData.OtherConn\n");
    EXPECT_EQ(Lines->GetConnection(), Ide.FindComponentPath("InvData.OtherConn"));
    EXPECT_EQ(GetPropertyText(*Lines, "Connection"), "InvData.OtherConn");
    try {
        Ide.SetProperty("OrdersForm.Lines", "Connection", "InvData.NoConn");
        FAIL() << "a missing component was linked";
    } catch (const EIdeError& E) {
        EXPECT_EQ(E.Message(), "Lines.Connection: no component named InvData.NoConn");
    }
    // The refused value leaves the link set before in place; it is not cleared first.
    EXPECT_EQ(Lines->GetConnection(), Ide.FindComponentPath("InvData.OtherConn"));

    Ide.CloseFile("Data.pas");
    // This is the live pointer, which must not refer to a destroyed connection. The link's name is
    // kept apart from it, as ClosingADataModuleKeepsTheFormsLinksByName shows.
    EXPECT_EQ(Orders->GetConnection(), nullptr);
    EXPECT_EQ(Lines->GetConnection(), nullptr);
}

// A form places a frame of the project twice: each frame owns the components of the
// frame's file (the same names in both), the form's changes reach the right one, links
// inside a frame stay inside it, and the form names a frame's component "Frame.Name".
TEST_F(SimIdeTest, FormHoldsFramesOfTheProject) {
    test::TempDir Dir;
    auto Write = [&](const std::string& Name, const std::string& Text) {
        test::WriteAll(Dir.File(Name), Text);
    };
    Write("P.dpr", "program P;\nuses\n  Main in 'Main.pas' {MainForm},\n"
                   "  Addr in 'Addr.pas' {AddrFrame: TFrame},\n  Bad in 'Bad.pas' {BadForm},\n"
                   "  Loop in 'Loop.pas' {LoopFrame: TFrame};\nbegin\nend.\n");
    Write("Bad.pas", "unit Bad;\n");
    Write("Bad.dfm", "object BadForm: TBadForm\n  inline Looped: TLoopFrame\n  end\nend\n");
    Write("Loop.pas", "unit Loop;\n");
    // The frame holds an instance of its own class, so building it would need another one inside,
    // without end. BadForm reaches it through an ordinary inline object.
    Write("Loop.dfm", "object LoopFrame: TLoopFrame\n  inline Inner: TLoopFrame\n  end\nend\n");
    Write("Addr.pas", "unit Addr;\n");
    Write("Addr.dfm", "object AddrFrame: TAddrFrame\n  Width = 320\n  Height = 90\n"
                      "  object Street: TEdit\n    Left = 8\n    Text = 'street'\n  end\n"
                      "  object AddrQuery: TJexQuery\n  end\n"
                      "  object AddrSource: TJexDataSource\n    DataSet = AddrQuery\n  end\nend\n");
    Write("Main.pas", "unit Main;\n");
    // Home changes the text of its Street, Work takes the frame as it is, and Shown links to a
    // component inside Work. Together they show whether changes and links reach the right copy.
    Write("Main.dfm", "object MainForm: TMainForm\n"
                      "  inline Home: TAddrFrame\n    Left = 10\n    Top = 20\n"
                      "    inherited Street: TEdit\n      Text = 'home'\n    end\n  end\n"
                      "  inline Work: TAddrFrame\n    Top = 120\n  end\n"
                      "  object Shown: TJexDataSource\n    DataSet = Work.AddrQuery\n  end\nend\n");
    Ide.OpenProject(Dir.File("P.dpr"));
    Ide.OpenFile("Main.pas");
    TComponent* Form = Ide.FindForm("MainForm");
    ASSERT_NE(Form, nullptr);
    auto* Home = dynamic_cast<TSimControl*>(Ide.FindComponentPath("MainForm.Home"));
    auto* Work = dynamic_cast<TSimControl*>(Ide.FindComponentPath("MainForm.Work"));
    ASSERT_TRUE(Home && Work);
    EXPECT_EQ(Home->ClassName(), "TAddrFrame");
    EXPECT_EQ(Home->Left(), 10);
    // The form gives Home a place but no width, so the 320 comes from the frame's own file, while
    // Left 10 above comes from the form.
    EXPECT_EQ(Home->Width(), 320);
    EXPECT_EQ(Work->Top(), 120);
    // Both frames own a Street, so the name is looked up within one frame and not in the form.
    auto* HomeStreet = dynamic_cast<TSimControl*>(FindComponentByName(Home, "Street"));
    auto* WorkStreet = dynamic_cast<TSimControl*>(FindComponentByName(Work, "Street"));
    ASSERT_TRUE(HomeStreet && WorkStreet);
    EXPECT_EQ(HomeStreet->Parent(), Home);
    EXPECT_EQ(GetPropertyText(*HomeStreet, "Text"), "home");
    EXPECT_EQ(GetPropertyText(*WorkStreet, "Text"), "street");
    EXPECT_TRUE(WorkStreet->InState(csDesigning));
    auto* WorkSource = dynamic_cast<TDataSource*>(FindComponentByName(Work, "AddrSource"));
    ASSERT_NE(WorkSource, nullptr);
    // The frame's file says just "AddrQuery". In Work's copy this must mean Work's query and not
    // the one of the same name in Home.
    EXPECT_EQ(WorkSource->DataSet(), FindComponentByName(Work, "AddrQuery"));
    auto* Shown = dynamic_cast<TDataSource*>(Ide.FindComponentPath("MainForm.Shown"));
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->DataSet(), WorkSource->DataSet());
    EXPECT_EQ(GetPropertyText(*Shown, "DataSet"), "Work.AddrQuery");

    // A frame that holds itself is refused, not followed for ever.
    try {
        Ide.OpenFile("Bad.pas");
        FAIL() << "a frame holding itself loaded";
    } catch (const EIdeError& E) {
        // The message names the form that was being opened and the inline object in it, the place
        // where the loop is entered, not the frame's own file.
        EXPECT_EQ(E.Message(), "Bad.dfm: Looped: frame TLoopFrame holds itself");
    }
}

TEST_F(SimIdeTest, EachScriptCommandSendsItsNotificationsInOrder) {
    // These two listen to the environment as a whole, so they can be registered before a project
    // is open and catch the opening itself.
    TIntf<TRecordingIdeNotifier> IdeNotifier(new TRecordingIdeNotifier(Trace, "ide"));
    IdeServices()->AddNotifier(IdeNotifier.Get());
    TIntf<TRecordingDesign> Design(new TRecordingDesign(Trace));
    IdeServices()->RegisterDesignNotification(Design.Get());
    RunScript(Ide, "project open " + SampleDpr + "\nfile open Unit1.pas\n");
    TIntf<IModule> Module = IdeServices()->ModuleServices()->FindModule("Unit1.pas");
    ASSERT_TRUE(Module);
    // The module and its form editor exist only once the unit is open, so their notifiers come
    // later and have no line for the opening.
    TIntf<TRecordingModuleNotifier> ModuleNotifier(new TRecordingModuleNotifier(Trace));
    Module->AddNotifier(ModuleNotifier.Get());
    // Editor 1 of a form's module is the one for the form file;
    // FormEditorHandsOutComponentsThatCheckTheyStillExist reads Unit1.dfm as its name.
    TIntf<IEditor> Editor = Module->GetModuleFileEditor(1);
    auto* FormEditor = dynamic_cast<IFormEditor*>(Editor.Get());
    ASSERT_NE(FormEditor, nullptr);
    TIntf<TRecordingFormNotifier> FormNotifier(new TRecordingFormNotifier(Trace));
    FormEditor->AddNotifier(FormNotifier.Get());
    EXPECT_EQ(Trace.Calls, (std::vector<std::string>{
                               "ide file ofnActiveProjectChanged Project1.dpr",
                               "ide file ofnFileOpened Unit1.pas",
                               "ide file ofnFileOpened Unit1.dfm",
                               "design opened Form1",
                           }));

    // The commands run one after another on the same environment and build on each other: Query9
    // is inserted, renamed to Orders, linked and deleted, and the unit is closed under the name it
    // was renamed to. A new case has to fit the state left by those before it.
    struct {
        const char* Command;
        // For the delete command the fields of Query2 come before Query2 itself, although they
        // were not named in the command. After the last component is gone the selection falls back
        // to the form. An insert with an empty name takes the next free one, DBGrid2 beside
        // DBGrid1.
        std::vector<std::string> Calls;
    } const Cases[] = {
        {"component insert Form1 TJexQuery Query9",
         {"form renamed '' -> 'Query9'", "design inserted Query9", "design selection Query9",
          "design modified Form1"}},
        {"component insert Form1 TDBGrid \"\"",
         {"form renamed '' -> 'DBGrid2'", "design inserted DBGrid2", "design selection DBGrid2",
          "design modified Form1"}},
        {"component rename Form1.Query9 Orders",
         {"form renamed 'Query9' -> 'Orders'", "design modified Form1"}},
        {"component set Form1.Orders Connection Conn1", {"design modified Form1"}},
        {"designer select Form1.Query1 Form1.Query2", {"design selection Query1,Query2"}},
        {"component delete Form1.Query2 Form1.Orders",
         {"form renamed 'Query2ID' -> ''", "design deleted Query2ID (2 selected)",
          "form renamed 'Query2AMOUNT' -> ''", "design deleted Query2AMOUNT (2 selected)",
          "form renamed 'Query2' -> ''", "design deleted Query2 (2 selected)",
          "form renamed 'Orders' -> ''", "design deleted Orders (2 selected)",
          "design selection Form1", "design modified Form1"}},
        {"form activate Form1", {"form activated"}},
        {"file rename Unit1.pas Customers.pas", {"module renamed Customers.pas"}},
        {"file close Customers.pas",
         {"ide file ofnFileClosing Customers.pas", "ide file ofnFileClosing Customers.dfm",
          "form destroyed", "design closed Form1", "module destroyed"}},
        {"project close", {"ide file ofnFileClosing Project1.dpr"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Command);
        // Cleared before each command, so a case is compared with its own calls alone.
        Trace.Calls.clear();
        RunScript(Ide, Case.Command);
        EXPECT_EQ(Trace.Calls, Case.Calls);
    }
    IdeServices()->UnregisterDesignNotification(Design.Get());
}

// A component freed by anyone (a plug-in, a dataset designer) is announced as the delete
// command announces it; a closing form announces none.
TEST_F(SimIdeTest, EveryRemovalIsAnnounced) {
    TIntf<TRecordingDesign> Design(new TRecordingDesign(Trace));
    IdeServices()->RegisterDesignNotification(Design.Get());
    RunScript(Ide, "project open " + SampleDpr + "\nfile open Unit1.pas\n");
    Trace.Calls.clear();
    // Freed directly, past the environment's delete command, as a plug-in would do it.
    Ide.FindComponentPath("Form1.Query2ID")->Free();
    // Nothing was selected on the form, hence the 0. The announcement must not depend on a
    // selection, as the delete command makes one.
    EXPECT_EQ(Trace.Calls, (std::vector<std::string>{"design deleted Query2ID (0 selected)"}));
    EXPECT_THROW(Ide.FindComponentPath("Form1.Query2ID"), EIdeError);
    Trace.Calls.clear();
    RunScript(Ide, "file close Unit1.pas");
    // Closing frees the same kinds of components, but as part of their form. Listeners get the
    // closing of the designer instead of a line for each component.
    for (const std::string& Call : Trace.Calls)
        EXPECT_EQ(Call.find("design deleted"), std::string::npos) << Call;
    IdeServices()->UnregisterDesignNotification(Design.Get());
}

TEST_F(SimIdeTest, PackagesAndTheEnvironmentsOwnTraceAreRecorded) {
    TIntf<TRecordingIdeNotifier> IdeNotifier(new TRecordingIdeNotifier(Trace, "ide"));
    IdeServices()->AddNotifier(IdeNotifier.Get());
    std::vector<std::string> Steps;
    // The two functions are the package's register and unregister steps. Each adds to Steps, which
    // shows when they ran and that they ran once.
    Ide.LoadPackage({"Vantor260.bpl", [&] { Steps.push_back("register"); },
                     [&] { Steps.push_back("unregister"); }});
    // Package names are compared without regard to case, so this counts as the package already
    // loaded. Its hooks are empty; were it accepted, a second line in the trace would give it
    // away.
    EXPECT_THROW(Ide.LoadPackage({"vantor260.BPL", {}, {}}), EIdeError);
    Ide.UnloadPackage("Vantor260.bpl");
    EXPECT_EQ(Steps, (std::vector<std::string>{"register", "unregister"}));
    EXPECT_EQ(Trace.Calls,
              (std::vector<std::string>{"ide file ofnPackageInstalled Vantor260.bpl",
                                        "ide file ofnPackageUninstalled Vantor260.bpl"}));
    // The clock starts at 0 and the script moves it on by 25 ms between opening and selecting, so
    // the two events carry the stamps [0] and [25].
    const std::string Out = RunScript(Ide, "project open " + SampleDpr +
                                               "\nfile open Unit1.pas\ntick 25\n"
                                               "designer select Form1.Conn1\ndump ide-events\n");
    EXPECT_NE(Out.find("[0] project opened Project1.dpr (Delphi.Personality)\n"),
              std::string::npos);
    EXPECT_NE(Out.find("[25] designer Form1 selection [Conn1]\n"), std::string::npos);
    // Dumping the events also empties the list, so the next dump begins with what happened after
    // this one.
    EXPECT_TRUE(Ide.Events().empty());
}

// Just enough of a wizard to be registered. Its one recorded call is Destroyed, which tells when
// the environment lets go of it.
class TRecordingWizard : public TNotifierObject, public IWizard {
public:
    explicit TRecordingWizard(std::vector<std::string>& Steps) : FSteps(Steps) {}
    String GetIDString() override { return "Test.Wizard"; }
    String GetName() override { return "Wizard"; }
    int32_t GetState() override { return 0; }
    void Execute() override {}
    void Destroyed() override { FSteps.push_back("wizard destroyed"); }

private:
    std::vector<std::string>& FSteps;
};

TEST_F(SimIdeTest, PackageUnitsRunAroundRegisterAndItsWizardsGoBeforeTheUnitsStop) {
    std::vector<std::string> Steps;
    // The functions stand in the order register, unregister, load, unload, which is not the order
    // in which they run.
    TPackage Package{"P.bpl",
                     [&] {
                         Steps.push_back("register");
                         // W is released when the function ends. The services hold the wizard from
                         // then on, so its end is theirs to announce.
                         TIntf<TRecordingWizard> W = MakeIntf<TRecordingWizard>(Steps);
                         IdeServices()->RegisterWizard(W.Get());
                     },
                     [&] { Steps.push_back("unregister"); }, [&] { Steps.push_back("load"); },
                     [&] { Steps.push_back("unload"); }};
    Ide.LoadPackage(Package);
    Ide.UnloadPackage("P.bpl");
    // Load runs before register and unload after unregister. The wizard goes between the last two,
    // while the package's units are still running, since its code belongs to them.
    EXPECT_EQ(Steps, (std::vector<std::string>{"load", "register", "unregister", "wizard destroyed",
                                               "unload"}));

    // A package whose units fail to start is not loaded.
    Package.Load = [] { throw EIdeError("units failed"); };
    // Load throws before register is reached, and the error comes through to the caller.
    EXPECT_THROW(Ide.LoadPackage(Package), EIdeError);
    // The failed package was not entered in the list, so there is nothing to unload.
    EXPECT_THROW(Ide.UnloadPackage("P.bpl"), EIdeError);
    // An empty function stands for a step the package does not have. Loading under the same name
    // then works, so the failure did not block the name.
    Package.Load = {};
    Ide.LoadPackage(Package);

    // Without a main menu the services say so; an about-box entry is kept whole.
    EXPECT_NE(IdeServices()->GetMainMenu(), nullptr);
    // The menu can be taken away to play an environment that has none. GetMainMenu then gives
    // null, and callers have to expect that.
    Ide.SetMainMenuAvailable(false);
    EXPECT_EQ(IdeServices()->GetMainMenu(), nullptr);
    IdeServices()->AddAboutBoxEntry({"Tamrok", "notice", "Tamrok Vantor", "text", "#102"});
    ASSERT_EQ(Ide.AboutBox().size(), 1u);
    EXPECT_EQ(Ide.AboutBox()[0].Description, "text");
    Ide.UnloadPackage("P.bpl"); // its hooks refer to this test's locals
}

TEST_F(SimIdeTest, NotifierHandlesStayValidAndRemovedNotifiersAreNotCalled) {
    TIntf<TRecordingIdeNotifier> A(new TRecordingIdeNotifier(Trace, "a"));
    TIntf<TRecordingIdeNotifier> B(new TRecordingIdeNotifier(Trace, "b"));
    TIntf<TRecordingIdeNotifier> C(new TRecordingIdeNotifier(Trace, "c"));
    IServices& S = *IdeServices();
    // The handle is what identifies a registration later. The same notifier gets a different one
    // when it is added again.
    const int32_t HA = S.AddNotifier(A.Get());
    const int32_t HB = S.AddNotifier(B.Get());
    const int32_t HC = S.AddNotifier(C.Get());
    // A removes C while the round runs: C must not hear this notification.
    A->OnFile = [&](TFileNotification, const String&) { S.RemoveNotifier(HC); };
    S.RemoveNotifier(HB);
    // B was removed and comes back behind C with the next number. Its old handle is not given out
    // again, so a stale handle cannot remove somebody else's notifier.
    EXPECT_EQ(S.AddNotifier(B.Get()), HC + 1);
    Ide.LoadPackage({"X.bpl", {}, {}});
    // At the time of the call the order is A, C, B. A removes C before C's turn: C is skipped, and
    // B behind it is still reached.
    EXPECT_EQ(Trace.Calls, (std::vector<std::string>{"a file ofnPackageInstalled X.bpl",
                                                     "b file ofnPackageInstalled X.bpl"}));
    S.RemoveNotifier(HA);
    S.RemoveNotifier(HA); // a second removal does nothing
    // One reference is the local variable, the other the registration. Had removing B by its first
    // handle leaked one, the count would be 3.
    EXPECT_EQ(B->RefCount(), 2);
}

TEST_F(SimIdeTest, ReopeningAClosingFileKeepsItOpen) {
    OpenSample();
    TIntf<TRecordingIdeNotifier> Reopener(new TRecordingIdeNotifier(Trace, "ide"));
    Reopener->OnFile = [&](TFileNotification Code, const String& FileName) {
        // The closing notice comes before the module is taken down, so a listener can still ask
        // for the file. That request stops the close.
        if (Code == ofnFileClosing) IdeServices()->ModuleServices()->OpenModule(FileName);
    };
    IdeServices()->AddNotifier(Reopener.Get());
    Ide.CloseFile("Unit1.pas");
    EXPECT_NE(Ide.FindForm("Form1"), nullptr);
    // The last event says how the close ended; without it a script could not tell a refused close
    // from a finished one.
    EXPECT_EQ(Ide.Events().back().Text, "file kept open Unit1.pas");
}

// A plug-in that opens every unit when one closes (as the tool window does when it
// scans all forms) must not keep the project from closing.
TEST_F(SimIdeTest, ClosingTheProjectEndsWhenPluginsReopenItsFiles) {
    OpenSample();
    Ide.OpenFile("Unit2.pas");
    TIntf<TRecordingIdeNotifier> Reopener(new TRecordingIdeNotifier(Trace, "ide"));
    int Refused = 0;
    Reopener->OnFile = [&](TFileNotification Code, const String&) {
        if (Code != ofnFileClosing) return;
        // Each closing notice makes the listener ask for both units, including one already closed
        // in this round. If that were allowed, closing one unit would bring back the other without
        // end.
        for (const char* Unit : {"Unit1.pas", "Unit2.pas"}) {
            try {
                IdeServices()->ModuleServices()->OpenModule(Unit);
            } catch (const EIdeError& E) {
                // Any other error from OpenModule would also be caught here, so the text is
                // checked to be the refusal meant.
                EXPECT_NE(String(E.what()).find("the project is closing"), String::npos);
                ++Refused;
            }
        }
    };
    const int32_t Handle = IdeServices()->AddNotifier(Reopener.Get());
    Ide.CloseProject();
    EXPECT_EQ(IdeServices()->ModuleServices()->GetModuleCount(), 0);
    EXPECT_FALSE(Ide.ActiveProject());
    // How often the refusal happens depends on the number of notices and is left open; it must
    // happen at least once, or the listener was not put to the test.
    EXPECT_GT(Refused, 0);
    // Files open again once the next project is open.
    IdeServices()->RemoveNotifier(Handle);
    Ide.OpenProject(SampleDpr);
    EXPECT_TRUE(Ide.OpenFile("Unit1.pas"));
}

TEST_F(SimIdeTest, FormModulesAreFoundByTheFormsCurrentName) {
    OpenSample();
    TIntf<IModuleServices> Modules = IdeServices()->ModuleServices();
    TIntf<IModule> Unit1 = Modules->FindModule("Unit1.pas");
    // The name is matched without regard to case, and the pointers are compared to show that both
    // lookups give the same module object.
    EXPECT_EQ(Modules->FindFormModule("FORM1").Get(), Unit1.Get());
    // The project knows Form2 from its uses clause, yet the search covers open modules only.
    EXPECT_FALSE(Modules->FindFormModule("Form2")) << "its unit is not open";
    Ide.OpenFile("Unit2.pas");
    EXPECT_EQ(Modules->FindFormModule("form2").Get(), Modules->FindModule("Unit2.pas").Get());
    // Renamed behind the environment's back: the form is found by its new name only.
    Ide.FindForm("Form1")->SetName("Main");
    EXPECT_FALSE(Modules->FindFormModule("Form1"));
    EXPECT_EQ(Modules->FindFormModule("MAIN").Get(), Unit1.Get());
    Ide.CloseFile("Unit1.pas");
    EXPECT_FALSE(Modules->FindFormModule("Main"));
    EXPECT_FALSE(Modules->FindFormModule(""));
}

// ---- Designer ----

TEST_F(SimIdeTest, DesignerSelectionAndComponentCreation) {
    OpenSample();
    // Any component of the form leads to the form's designer; here the way starts from a query.
    IDesigner* Designer = IdeServices()->FindRootDesigner(Ide.FindComponentPath("Form1.Query1"));
    ASSERT_NE(Designer, nullptr);
    EXPECT_EQ(IdeServices()->ActiveRoot(), Designer);
    EXPECT_EQ(Designer->GetRootName(), "Form1");

    TIntf<IDesignerSelections> List = CreateSelectionList();
    // Query1 is added before Conn1, the reverse of their order on the form, so the comparisons
    // below show that a selection keeps the order it was given.
    List->Add(Ide.FindComponentPath("Form1.Query1"));
    List->Add(Ide.FindComponentPath("Form1.Conn1"));
    Designer->SetSelections(*List);
    TIntf<IDesignerSelections> Read = CreateSelectionList();
    Designer->GetSelections(*Read);
    EXPECT_TRUE(Read->Equals(*List));
    EXPECT_EQ(RunScript(Ide, "dump selection"), "selection Form1 [Query1, Conn1]\n");
    // Two entries have the indices 0 and 1; 2 is the first one past the end.
    EXPECT_THROW(Read->Get(2), EListError);

    // Place and default size of a control; a parent control takes the new one.
    TComponent* Panel = Designer->CreateComponent("TPanel", nullptr, 10, 20, 200, 100);
    auto* Grid =
        dynamic_cast<TSimControl*>(Designer->CreateComponent("TDBGrid", Panel, 5, 6, -1, -1));
    ASSERT_NE(Grid, nullptr);
    EXPECT_EQ(Grid->Name(), "DBGrid2");
    EXPECT_EQ(Grid->Parent(), Panel);
    EXPECT_EQ(Grid->Left(), 5);
    EXPECT_EQ(Grid->Width(), DefaultControlSize("TDBGrid").Width);
    EXPECT_THROW(Designer->CreateComponent("TNoSuchClass", nullptr, 0, 0, 1, 1), EClassNotFound);

    // Failing properties leave nothing behind.
    const int32_t Count = Ide.FindForm("Form1")->ComponentCount();
    EXPECT_THROW(Ide.InsertComponent("Form1", "TJexQuery", "Q5", {"Connection=Nowhere"}),
                 EIdeError);
    EXPECT_THROW(Ide.InsertComponent("Form1", "TJexQuery", "Conn1"), EIdeError);
    EXPECT_THROW(Ide.InsertComponent("Form1", "TJexQuery", "1abc"), EIdeError);
    EXPECT_EQ(Ide.FindForm("Form1")->ComponentCount(), Count);

    // Linking to another form's components is asked for and then allowed.
    Ide.OpenFile("Unit2.pas");
    TComponent* Other = Ide.FindComponentPath("Form2.Query3");
    // Linking to another form is off until it is asked for. MakeComponentLinkable then changes the
    // answer for this pair.
    EXPECT_FALSE(Designer->IsComponentLinkable(Other));
    Designer->MakeComponentLinkable(Other);
    EXPECT_TRUE(Designer->IsComponentLinkable(Other));
    // A selection belongs to one designer, so components of two forms cannot be selected together,
    // even after a link between them was allowed.
    EXPECT_THROW(Ide.Select({"Form1.Query1", "Form2.Query3"}), EIdeError);
}

TEST_F(SimIdeTest, FormEditorHandsOutComponentsThatCheckTheyStillExist) {
    OpenSample();
    // The unit's file name is matched without regard to case.
    TIntf<IModule> Module = IdeServices()->ModuleServices()->FindModule("unit1.PAS");
    ASSERT_TRUE(Module);
    TIntf<IEditor> Editor = Module->GetModuleFileEditor(1);
    // This is a plain pointer into what Editor holds. Editor has to stay in scope for as long as
    // FormEditor is used.
    auto* FormEditor = dynamic_cast<IFormEditor*>(Editor.Get());
    EXPECT_EQ(std::filesystem::path(FormEditor->GetFileName()).filename().string(), "Unit1.dfm");
    EXPECT_EQ(FormEditor->GetRootComponent()->GetName(), "Form1");
    TIntf<IComponent> Query = FormEditor->FindComponent("QUERY1");
    ASSERT_TRUE(Query);
    EXPECT_EQ(Query->GetComponentType(), "TJexQuery");
    // There and back: the handle of a component leads the editor to the same component again.
    EXPECT_EQ(FormEditor->GetComponentFromHandle(Query->GetComponentHandle())->GetName(), "Query1");
    Query->Select(false);
    EXPECT_EQ(FormEditor->GetSelCount(), 1);
    Query->Rename("Customers");
    // The wrapper asks the live component for its name, so it follows the rename.
    EXPECT_EQ(Query->GetName(), "Customers");
    EXPECT_TRUE(Query->Delete());
    // The wrapper outlives its component because the test still holds a reference. Its calls then
    // raise an error and do not touch the freed component.
    EXPECT_THROW(Query->GetName(), EIdeError);
    Ide.CloseFile("Unit1.pas");
    // The same rule for the editor and the module: both are still held here after the unit is
    // closed, and both refuse to answer.
    EXPECT_THROW(FormEditor->GetRootComponent(), EIdeError);
    EXPECT_THROW(Module->GetModuleFileCount(), EIdeError);
}

// ---- Component editors, dataset designer, dialogs, palette ----

TEST_F(SimIdeTest, ComponentEditorOfTheNearestRegisteredClass) {
    OpenSample();
    std::vector<std::string> Ran;
    // Makes a verb that logs its caption, the component and the index of the chosen sub-item.
    // Caption is kept as a pointer, which works because the callers pass string literals.
    auto Verb = [&](const char* Caption, std::vector<String> Subs = {}) {
        return TVerb{Caption, std::move(Subs), [&Ran, Caption](TComponent* C, int32_t Sub) {
                         Ran.push_back(std::string(Caption) + " " + ComponentName(C) + " " +
                                       std::to_string(Sub));
                     }};
    };
    IServices& S = *IdeServices();
    // Registered for a base class and therefore outranked for Query1 by the entry for TJexQuery
    // below. The connection's editor, on the other hand, is found through its base class.
    S.RegisterComponentEditor("TCustomKyDataSet", {Verb("Fields Editor...")});
    S.RegisterComponentEditor("TJexQuery", {Verb("Query Editor..."), Verb("Fields Editor..."),
                                            Verb("Show in", {"Grid", "Tree"})});
    S.RegisterComponentEditor("TCustomKyConnection", {Verb("Connection Editor...")});

    const std::string Out = RunScript(Ide, "verbs Form1.Query1\nverbs Form1.Conn1\n"
                                           "verbs Form1.Label1\n"
                                           "verb Form1.Query1 \"Show in\" Tree\n"
                                           "verb Form1.Conn1 \"Connection Editor...\"\n");
    // Sub-items are printed behind their verb with ">". Label1 has no registered class above it
    // and gets an empty list, not an error.
    EXPECT_EQ(Out, "verbs Form1.Query1: \"Query Editor...\" \"Fields Editor...\" \"Show in\" "
                   ">\"Grid\" >\"Tree\"\n"
                   "verbs Form1.Conn1: \"Connection Editor...\"\n"
                   "verbs Form1.Label1:\n");
    // Tree is the second sub-item of "Show in", so index 1. A verb run without a sub-item gets -1.
    EXPECT_EQ(Ran, (std::vector<std::string>{"Show in Query1 1", "Connection Editor... Conn1 -1"}));
    TIntf<IComponentEditor> Editor =
        S.GetComponentEditor(Ide.FindComponentPath("Form1.Query1"), nullptr);
    // The verbs have the indices 0 to 2, and "Show in" has the sub-items 0 and 1. The two calls
    // here go one past the end of each.
    EXPECT_THROW(Editor->ExecuteVerb(3), EIdeError);
    EXPECT_THROW(Editor->ExecuteVerb(2, 2), EIdeError);
    // Edit is what a double click does: it runs the first verb of the list.
    Editor->Edit();
    EXPECT_EQ(Ran.back(), "Query Editor... Query1 -1");
}

TEST_F(SimIdeTest, DataSetDesignerCreatesPersistentFieldsFromDefinitions) {
    OpenSample();
    TIntf<TRecordingDesign> Design(new TRecordingDesign(Trace));
    IdeServices()->RegisterDesignNotification(Design.Get());
    auto* Query1 = dynamic_cast<TDataSet*>(Ide.FindComponentPath("Form1.Query1"));
    // Starts as false so that the true checked below has to come from the call.
    bool Temporary = false;
    TIntf<IDataSetDesigner> Designer = IdeServices()->GetDataSetDesigner(Query1, Temporary);
    EXPECT_TRUE(Temporary);
    Designer->BeginDesign();
    // The definition NAME is a string of the dataset. From it come the field's class,
    // TStringField, and its component name: the dataset's name followed by the field's,
    // Query1NAME.
    TField* Field = Designer->DoCreateField("NAME", String());
    Designer->EndDesign();
    ASSERT_NE(Field, nullptr);
    EXPECT_EQ(Field->Name(), "Query1NAME");
    EXPECT_EQ(Field->DataSet(), Query1);
    EXPECT_EQ(Field->ClassName(), "TStringField");
    // Three ways to ask for a field that cannot be made: one that exists already, one without a
    // definition and one without a name.
    EXPECT_THROW(Designer->DoCreateField("NAME", String()), EIdeError);
    EXPECT_THROW(Designer->DoCreateField("NOPE", String()), EIdeError);
    EXPECT_THROW(Designer->DoCreateField(String(), String()), EIdeError);
    // The one BeginDesign was closed above, so this EndDesign has no partner.
    EXPECT_THROW(Designer->EndDesign(), EIdeError);
    // The event changes nothing on the form. It shows up in the environment's own events, where
    // the end of this test looks for "event 9 info 0".
    Designer->DataEvent(9, 0);

    // The "New Field" dialog answers what the script queued.
    RunScript(Ide, "answer newfield ok ID\nanswer newfield cancel\n");
    EXPECT_TRUE(IdeServices()->ShowNewFieldDialog(Designer.Get(), 3));
    EXPECT_FALSE(IdeServices()->ShowNewFieldDialog(Designer.Get(), 3));
    EXPECT_THROW(IdeServices()->ShowNewFieldDialog(Designer.Get(), 3), EIdeError);
    EXPECT_NE(Query1->FindField("ID"), nullptr);
    // A name that is no field definition, or one already made: the dialog's error box,
    // no field, and the caller goes on as after Cancel.
    {
        auto Boxes = std::make_shared<TScriptedMessageSink>();
        // The sink is in place for this block only, so the two error boxes are caught here and
        // boxes elsewhere are not hidden.
        TMessageSinkScope Scope(Boxes);
        RunScript(Ide, "answer newfield ok NOPE\nanswer newfield ok ID\n");
        EXPECT_FALSE(IdeServices()->ShowNewFieldDialog(Designer.Get(), 3));
        // ID is a proper definition, but the first dialog above already made its field.
        EXPECT_FALSE(IdeServices()->ShowNewFieldDialog(Designer.Get(), 3));
        EXPECT_EQ(Boxes->ShownLines(),
                  (std::vector<String>{"Error: Field definition NOPE not found",
                                       "Error: Field ID already exists"}));
        EXPECT_EQ(Query1->FindField("NOPE"), nullptr);
    }
    // Two fields were made, so two insertions were announced. The refused and cancelled requests
    // left no line.
    EXPECT_EQ(Trace.Calls,
              (std::vector<std::string>{"design inserted Query1NAME", "design inserted Query1ID"}));
    std::vector<std::string> Texts;
    for (const TIdeEvent& E : Ide.Events())
        Texts.push_back(E.Text);
    EXPECT_NE(std::find(Texts.begin(), Texts.end(), "dataset designer Query1 event 9 info 0"),
              Texts.end());
    IdeServices()->UnregisterDesignNotification(Design.Get());
}

TEST_F(SimIdeTest, PaletteMenusWizardsDockableFormsAndHelp) {
    // The icon is a square of 32 x 32 pixels, and the last argument gives its side. The second
    // item has no pixels.
    Ide.AddPaletteItem("Data Controls", "TDBGrid", "dcldb260.bpl",
                       std::vector<uint32_t>(32 * 32, 0xFF0000), 32);
    Ide.AddPaletteItem("Zemfa Access", "TJexQuery", "dclzemfa260.bpl");
    IPaletteServices& Palette = *IdeServices()->PaletteServices();
    TIntf<IPaletteItem> Base = Palette.GetBaseGroup();
    // Items are grouped by the page they are added under, and two page names make two groups.
    ASSERT_EQ(Base->GetCount(), 2);
    TIntf<IPaletteItem> Group = Base->GetItem(0);
    EXPECT_TRUE(Group->IsGroup());
    TIntf<IPaletteItem> Grid = Group->GetItem(0);
    std::vector<uint32_t> Pixels;
    int32_t W = 0, H = 0;
    ASSERT_TRUE(Grid->PaintIcon(Pixels, W, H));
    EXPECT_EQ(W, 32);
    // Without pixels PaintIcon answers false. The caller has to draw something of its own then.
    EXPECT_FALSE(Base->GetItem(1)->GetItem(0)->PaintIcon(Pixels, W, H));
    // A group is no component and belongs to no package, so there is nothing to load for it.
    EXPECT_THROW(Palette.EnsurePackageLoaded(Group.Get()), EIdeError);
    Palette.EnsurePackageLoaded(Grid.Get());
    EXPECT_EQ(Ide.LoadedPalettePackages(), (std::vector<String>{"dcldb260.bpl"}));
    Palette.BeginUpdate();
    Palette.EndUpdate();
    // Updates are counted: the pair above is closed, and one more EndUpdate is an error.
    EXPECT_THROW(Palette.EndUpdate(), EIdeError);

    // The entry is named ToolsMenu; the lookup does not regard case.
    TMenuEntry* Tools = IdeServices()->FindMenuItem("toolsmenu");
    ASSERT_NE(Tools, nullptr);
    // Inserted at index 0 below Tools. The dump shows the nesting by two spaces of indent.
    IdeServices()->InsertMenuItem({"ZrVantor", "Vantor", "#106", {}, {}}, *Tools, 0);
    EXPECT_EQ(
        RunScript(Ide, "dump menu"),
        "FileMenu \"&File\"\nToolsMenu \"&Tools\"\n  ZrVantor \"Vantor\"\nHelpMenu \"&Help\"\n");
    IdeServices()->RegisterDockableForm("VtrToolWindow");
    EXPECT_EQ(Ide.DockableForms(), (std::vector<String>{"VtrToolWindow"}));
    IdeServices()->ShowHelp("ms-help://Tamrok/Zemfa", "Work_Vantor.htm");
    // The dump joins the help file and the topic with "|".
    EXPECT_EQ(RunScript(Ide, "dump help"), "help ms-help://Tamrok/Zemfa|Work_Vantor.htm\n");
}

// ---- Time ----

TEST_F(SimIdeTest, TimersFireOnlyWhenTheClockAdvances) {
    TClock Clock;
    // The environment and the timer are given the same clock. Without that, the script's tick
    // would move time on for one and not for the other.
    Ide.SetClock(Clock);
    TComponentPtr<TTimer> Timer = MakeComponent<TTimer>();
    Timer->SetClock(&Clock);
    Timer->SetInterval(50);
    std::vector<int64_t> Fired;
    Timer->SetOnTimer([&](TObject*) {
        Fired.push_back(Ide.Now());
        // The timer turns itself off in its second call. It must not fire at 150, 200 or 250,
        // although the clock passes them.
        if (Fired.size() == 2) Timer->SetEnabled(false);
    });
    // One millisecond short of the interval of 50.
    RunScript(Ide, "tick 49");
    EXPECT_TRUE(Fired.empty());
    // 49 + 1 reaches 50 and the timer fires. The long tick of 200 does not jump to its end: the
    // timer fires on the way with the clock at 100, which Now shows inside the call.
    RunScript(Ide, "tick 1\ntick 200\n");
    EXPECT_EQ(Fired, (std::vector<int64_t>{50, 100}));
    EXPECT_EQ(Ide.Now(), 250);
}

// ---- Script errors ----

TEST(SimIdeScriptTest, BadScriptLinesNameTheLine) {
    struct {
        std::string Script;
        std::string Message;
    } const Cases[] = {
        {"# comment\n\nfrobnicate now", "line 3: unknown command 'frobnicate now'"},
        {"tick", "line 1: usage: tick MS"},
        {"tick -5", "line 1: '-5' is not a number of milliseconds"},
        {"tick 10ms", "line 1: '10ms' is not a number of milliseconds"},
        {"component rename Form1.Query1", "line 1: usage: component rename FORM.OLD NEW"},
        {"component set Form1.Query1 SQL 'select", "line 1: unterminated quoted text"},
        {"file open Unit1.pas", "line 1: No project is open"},
        {"project open " + SampleDpr + "\ncomponent delete Form1.Query1",
         "line 2: Form Form1 is not open"},
        {"project open " + SampleDpr + "\nfile open Unit1.pas\ncomponent delete Form1.Nope",
         "line 3: Form Form1 has no component Nope"},
        {"project open " + SampleDpr +
             "\nfile open Unit1.pas\n"
             "component set Form1.Query1 Active Maybe",
         "line 3: Query1.Active: True or False expected"},
        {"project open " + SampleDpr +
             "\nfile open Unit1.pas\ncomponent set Form1.Query1 "
             "Connection Nope",
         "line 3: Query1.Connection: no component named Nope"},
        {"project open " + SampleDpr +
             "\nfile open Unit1.pas\ncomponent set Form1.Query2 "
             "MasterSource Query1",
         "line 3: Query2.MasterSource: Query1 is a TJexQuery"},
        {"answer newfield maybe", "line 1: usage: answer newfield ok FIELD | cancel"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Script);
        // A new environment for each case, because some scripts open a project and others rely on
        // none being open.
        TSimIde Fresh;
        try {
            RunScript(Fresh, Case.Script);
            ADD_FAILURE() << "no error";
        } catch (const EScriptError& E) {
            // Only the beginning is compared, so a message may go on after the expected text.
            EXPECT_EQ(E.Message().substr(0, Case.Message.size()), Case.Message);
        }
    }
}

TEST_F(SimIdeTest, ScriptWordsKeepFormFileQuotes) {
    // Single quotes belong to the value and are kept, doubled ones too, since the value is read as
    // form file text later. Double quotes just hold a word together and are dropped: "a b" becomes
    // a b.
    EXPECT_EQ(TIdeScript::SplitWords("component set F.Q SQL 'it''s here' \"a b\" x"),
              (std::vector<String>{"component", "set", "F.Q", "SQL", "'it''s here'", "a b", "x"}));
    OpenSample();
    RunScript(Ide, "component set Form1.Query1 SQL 'select ''x'' from T'\n"
                   "component set Form1.Label1 Caption 'Total:'\n");
    // The doubled quotes inside the value become single ones when it is read. SQL is a list of
    // lines, so its text gets a line break at the end, which the plain caption below does not.
    EXPECT_EQ(GetPropertyText(*Ide.FindComponentPath("Form1.Query1"), "SQL"),
              "select 'x' from T\n");
    EXPECT_EQ(GetPropertyText(*Ide.FindComponentPath("Form1.Label1"), "Caption"), "Total:");
}

} // namespace

// ---- Drag and drop on a designer ----

namespace {

// The object being dragged. Finished is called at the end of a drop whether or not it was taken,
// so its line tells how the drag ended.
class TRecordingDrag : public TDragObject {
public:
    explicit TRecordingDrag(TTrace& Trace) : FTrace(Trace) {}
    void Finished(TObject* Target, int32_t X, int32_t Y, bool Accepted) override {
        // Target may be null when nothing took the drop and is written as "nil".
        FTrace.Calls.push_back(
            Format("finished %s %d,%d %s", {Target ? Target->ClassName() : String("nil"), X, Y,
                                            String(Accepted ? "accepted" : "refused")}));
    }

private:
    TTrace& FTrace;
};

class TRecordingDropTarget : public TInterfacedObject, public IDragTarget {
public:
    // Both the form's name and Accept are copied here, so a change of the test's variable reaches
    // only targets made afterwards.
    TRecordingDropTarget(TTrace& Trace, IDesigner& Designer, bool Accept)
        : FTrace(Trace), FForm(Designer.GetRootName()), FAccept(Accept) {}
    bool DragOver(TObject* Target, TObject*, int32_t X, int32_t Y, TDragState) override {
        FTrace.Calls.push_back(Format("over %s %s %d,%d", {FForm, Name(Target), X, Y}));
        return FAccept;
    }
    void DragDrop(TObject* Target, TObject*, int32_t X, int32_t Y) override {
        // Recorded before the possible error, so the trace has the drop in either case.
        FTrace.Calls.push_back(Format("drop %s %s %d,%d", {FForm, Name(Target), X, Y}));
        if (Raise) throw EIdeError("the target failed");
    }
    static String Name(TObject* Target) {
        auto* Component = dynamic_cast<TComponent*>(Target);
        // A component without a name, and an object that is no component, is shown by its class.
        // The holder of a non-visual component's icon appears as TComponentContainer in this way.
        return Component && !ComponentName(Component).empty() ? ComponentName(Component)
                                                              : Target->ClassName();
    }
    // Static because the test does not hold the targets: the registered function makes them. It
    // has to be set back after use, or it would carry over to later drops.
    static inline bool Raise = false;

private:
    TTrace& FTrace;
    String FForm;
    bool FAccept;
};

TEST_F(SimIdeTest, DesignerDropsGoToTheTargetOfTheDragClass) {
    OpenSample();
    TRecordingDrag Drag(Trace);
    // Without a registered target nothing takes the drop.
    EXPECT_FALSE(Ide.DragDrop(Drag, "Form1", 300, 10));
    // The drag is told of its end even when there is no target.
    EXPECT_EQ(Trace.Calls, std::vector<std::string>{"finished nil 300,10 refused"});
    Trace.Calls.clear();

    bool Accept = true;
    // The target is chosen by the class name of the drag object, without regard to case. Accept is
    // captured by reference, and since later drags follow its changes, the function is asked for a
    // new target again after this one.
    Ide.Services().RegisterDragTarget("trecordingdrag", [&](IDesigner& Designer) {
        return TIntf<IDragTarget>(new TRecordingDropTarget(Trace, Designer, Accept));
    });
    // A free place, a control in its own coordinates, a non-visual component's icon
    // (Query1 at 88, 16), and a named control.
    EXPECT_TRUE(Ide.DragDrop(Drag, "Form1", 300, 10));
    TSimControl* Grid = dynamic_cast<TSimControl*>(Ide.FindComponentPath("Form1.DBGrid1"));
    ASSERT_NE(Grid, nullptr);
    // A grid does not hold controls, so its form becomes the target and the point is given in the
    // form's coordinates: 8 + 3 = 11 and 64 + 4 = 68.
    EXPECT_TRUE(Ide.DragOver(Drag, "Form1", Grid->Left() + 3, Grid->Top() + 4));
    EXPECT_TRUE(Ide.DragOver(Drag, "Form1", 90, 20));
    // When the path names a control, the point counts from that control's corner.
    EXPECT_TRUE(Ide.DragOver(Drag, "Form1.Label1", 1, 2));
    // DragDrop gives three lines: over, drop and finished. DragOver gives the first alone, since
    // the drag is still going on.
    EXPECT_EQ(Trace.Calls, (std::vector<std::string>{
                               "over Form1 Form1 300,10", "drop Form1 Form1 300,10",
                               "finished TForm1 300,10 accepted", "over Form1 Form1 11,68",
                               "over Form1 TComponentContainer 10,4", "over Form1 Label1 1,2"}));
    Trace.Calls.clear();

    // A drop lands in the deepest control that holds controls: over a grid inside a
    // panel, the panel; over a grid on the form, the form.
    IDesigner* Designer = IdeServices()->FindRootDesigner(Ide.FindForm("Form1"));
    TComponent* Panel = Designer->CreateComponent("TPanel", nullptr, 10, 240, 200, 100);
    // The grid covers 15 to 165 across and 245 to 305 down on the form, as its place counts from
    // the panel at 10, 240.
    Designer->CreateComponent("TDBGrid", Panel, 5, 5, 150, 60);
    Trace.Calls.clear();
    // The point lies on the inner grid, yet the panel gets it, in its own coordinates: 30 - 10 =
    // 20 and 260 - 240 = 20. The second point is beside the grid on the bare panel and gives 190,
    // 90.
    EXPECT_TRUE(Ide.DragOver(Drag, "Form1", 30, 260));
    EXPECT_TRUE(Ide.DragOver(Drag, "Form1", 200, 330));
    EXPECT_EQ(Trace.Calls,
              (std::vector<std::string>{"over Form1 Panel1 20,20", "over Form1 Panel1 190,90"}));
    Trace.Calls.clear();

    // A refusal drops nothing; what the target raises reaches the caller.
    Accept = false;
    // The target is asked through DragOver first; once it refuses, DragDrop is not called on it.
    EXPECT_FALSE(Ide.DragDrop(Drag, "Form1", 300, 10));
    Accept = true;
    TRecordingDropTarget::Raise = true;
    EXPECT_THROW(Ide.DragDrop(Drag, "Form1", 300, 10), EIdeError);
    // Put back at once, as the flag is shared by the targets of later drags.
    TRecordingDropTarget::Raise = false;
    // A form that is not open is an error, unlike a form where nothing takes the drag, which gives
    // false.
    EXPECT_THROW(Ide.DragOver(Drag, "Form9", 0, 0), EIdeError);

    Ide.Services().UnregisterDragTarget("TRecordingDrag");
    // The same drag was accepted before, so the name given in other letter case did remove the
    // registration.
    EXPECT_FALSE(Ide.DragOver(Drag, "Form1", 300, 10));
}

TEST_F(SimIdeTest, FormDumpShowsWhereControlsAre) {
    OpenSample();
    IDesigner* Designer = IdeServices()->FindRootDesigner(Ide.FindForm("Form1"));
    TComponent* Panel = Designer->CreateComponent("TPanel", nullptr, 10, 240, 100, 50);
    // Label1 exists on the form already, so this one is named Label2 although it sits on the
    // panel: names are counted over the whole form.
    Designer->CreateComponent("TLabel", Panel, 2, 3, 10, 10);
    const String Dump = Ide.DumpForm("Form1");
    // The grid sits on the form itself, and its properties follow the bounds directly.
    EXPECT_NE(Dump.find("  DBGrid1: TDBGrid\n    Bounds = 8, 64, 320, 120\n"
                        "    DataSource = DataSource1\n"),
              String::npos)
        << Dump;
    // A control inside another gets a Parent line, and its bounds count from that parent: 2, 3 is
    // a place on Panel1.
    EXPECT_NE(Dump.find("  Label2: TLabel\n    Bounds = 2, 3, 10, 10\n    Parent = Panel1\n"),
              String::npos)
        << Dump;
}

// A published property of a dataset as a form sets it: its dotted name, the form's value
// and the text it reads back as.
struct TFormSetting {
    // The two texts differ where the form file has its own notation: a string stands there as 'F3'
    // and reads back as F3, and a list of lines is given through its ".Strings" part.
    String Name;
    String FormValue;
    String ReadBack;
};

// Items for each collection class, written as the loader reads them back from the live
// component.
const std::map<String, String>& CollectionItems() {
    // The texts serve as input and as expected result, so they must be spelled just as the loader
    // writes them, spaces and order included. What the read-back leaves out is left out here too:
    // COND has no Active, and is active when checked live.
    static const std::map<String, String> Items = {
        {"TJexParams", "<item Name = 'ID' DataType = ftInteger ParamType = ptInput Value = 7 end "
                       "item Name = 'NAME' DataType = ftString ParamType = ptInputOutput "
                       "Size = 20 Value = 'Ann' end>"},
        {"TMacros", "<item Name = 'COND' Value = 'ID > 0' end item Name = 'TAB' "
                    "Value = 'EMPLOYEE' Active = False end>"},
        {"TAggregates", "<item AggregateName = 'TOTAL' Expression = 'SUM(SALARY)' Active = True "
                        "end item AggregateName = 'HIGHEST' Expression = 'MAX(SALARY)' "
                        "Visible = False end>"},
        {"TCheckConstraints", "<item CustomConstraint = 'SALARY > 0' ErrorMessage = 'No pay' "
                              "FromDictionary = False end>"},
        {"TJexDataSetMapRules", "<item DBType = 14 FieldType = ftWideString FieldLength = 30 end "
                                "item FieldName = 'PRICE' DBType = 7 DBScaleMin = 2 "
                                "FieldType = ftFloat IgnoreErrors = True Format = '0.00' end>"},
    };
    return Items;
}

// The items of CollectionItems as the live collections hold them.
using TLiveCheck = std::function<void(TCustomJexDataSet&)>;
// Keyed by the name of the property, while CollectionItems is keyed by the class of the
// collection. A new collection needs an entry in both: reading back the same text alone would not
// show that the live objects hold typed values.
const std::map<String, TLiveCheck>& LiveCollectionChecks() {
    static const std::map<String, TLiveCheck> Checks = {
        {"Params",
         [](TCustomJexDataSet& D) {
             // The checks return nothing, so a failed ASSERT leaves just this function and the
             // caller goes on with the next property.
             ASSERT_EQ(D.Params().Count(), 2);
             TJexParam* Id = D.ParamByName("ID");
             EXPECT_EQ(Id->DataType(), ftInteger);
             EXPECT_EQ(Id->ParamType(), ptInput);
             EXPECT_EQ(Id->AsInteger(), 7);
             TJexParam* Name = D.ParamByName("NAME");
             EXPECT_EQ(Name->DataType(), ftString);
             EXPECT_EQ(Name->ParamType(), ptInputOutput);
             EXPECT_EQ(Name->Size(), 20);
             EXPECT_EQ(Name->AsString(), "Ann");
         }},
        {"Macros",
         [](TCustomJexDataSet& D) {
             ASSERT_EQ(D.Macros().Count(), 2);
             // Looked up by name, so the check does not depend on the order of the items.
             EXPECT_EQ(D.Macros().MacroByName("COND")->Value(), "ID > 0");
             EXPECT_TRUE(D.Macros().MacroByName("COND")->Active());
             EXPECT_EQ(D.Macros().MacroByName("TAB")->Value(), "EMPLOYEE");
             EXPECT_FALSE(D.Macros().MacroByName("TAB")->Active());
         }},
        {"Aggregates",
         [](TCustomJexDataSet& D) {
             ASSERT_EQ(D.Aggregates().Count(), 2);
             // Checked for null first because the next lines dereference the result of the same
             // search.
             ASSERT_NE(D.Aggregates().Find("TOTAL"), nullptr);
             EXPECT_EQ(D.Aggregates().Find("TOTAL")->Expression(), "SUM(SALARY)");
             EXPECT_TRUE(D.Aggregates().Find("TOTAL")->Active());
             ASSERT_NE(D.Aggregates().Find("HIGHEST"), nullptr);
             EXPECT_EQ(D.Aggregates().Find("HIGHEST")->Expression(), "MAX(SALARY)");
             EXPECT_FALSE(D.Aggregates().Find("HIGHEST")->Visible());
         }},
        {"Constraints",
         [](TCustomJexDataSet& D) {
             ASSERT_EQ(D.Constraints().Count(), 1);
             EXPECT_EQ(D.Constraints()[0]->CustomConstraint(), "SALARY > 0");
             EXPECT_EQ(D.Constraints()[0]->ErrorMessage(), "No pay");
             EXPECT_FALSE(D.Constraints()[0]->FromDictionary());
         }},
        {"DataTypeMap",
         [](TCustomJexDataSet& D) {
             ASSERT_EQ(D.DataTypeMap().Count(), 2);
             // Rules have no name to search by, so they are taken by position: the order of the
             // items in the form must be kept.
             const TJexCharsetMapRule& Wide = *D.DataTypeMap().Items(0);
             EXPECT_EQ(Wide.DBType, 14);
             EXPECT_EQ(Wide.FieldType, ftWideString);
             EXPECT_EQ(Wide.FieldLength, 30);
             const TJexCharsetMapRule& Price = *D.DataTypeMap().Items(1);
             EXPECT_EQ(Price.FieldName, "PRICE");
             EXPECT_EQ(Price.DBType, 7);
             EXPECT_EQ(Price.DBScaleMin, 2);
             EXPECT_EQ(Price.FieldType, ftFloat);
             EXPECT_TRUE(Price.IgnoreErrors);
             EXPECT_EQ(Price.Format, "0.00");
         }},
    };
    return Checks;
}

// A value unlike the default for each published leaf of ClassName (sub-objects followed,
// events left out), Fresh giving the defaults.
void CollectSettings(const String& ClassName, const String& Prefix, const TComponent& Fresh,
                     std::vector<TFormSetting>& Settings) {
    // For an enumeration or a set a value unlike the default cannot be worked out here, so it is
    // listed by hand under the property's full dotted name. A published property without an entry
    // fails the test, which asks for one to be added.
    const std::map<String, String> Members = {
        {"GeneratorMode", "gmInsert"},
        {"LockMode", "lmLockDelayed"},
        {"CheckMode", "cmRefresh"},
        {"RefreshOptions", "[roAfterInsert, roAfterUpdate]"},
        {"FilterOptions", "[foCaseInsensitive]"},
        {"Options.FieldOrigins", "foTableAndField"},
        {"Options.CompressBlobMode", "cbServer"},
        {"FieldOptions.AutoCreateMode", "acCombineAlways"},
        {"FieldOptions.PositionMode", "poFirst"},
    };
    // The form's components that links name, by the property's class.
    const std::map<String, String> Targets = {
        {"TJexConnection", "Conn1"}, {"TJexTransaction", "Tr1"}, {"TJexUpdateSQL", "Upd1"},
        {"TDataSource", "Src1"},     {"TJexEncryptor", "Enc1"},
    };
    for (const TPublishedProp& Prop : GetPublishedProps(ClassName)) {
        // The prefix grows with each sub-object: below Options, the property FieldOrigins becomes
        // Options.FieldOrigins, the name used both in the form text and in the lookups.
        const String Name = Prefix + Prop.Name;
        // The comparison is with the full name, so the dataset's own Name and Active are passed
        // over, but not a member of a sub-object with such a name. The name is already given by
        // the object line of the form.
        if (Name == "Name" || Name == "Active" || Prop.Kind == TPropKind::pkMethod) continue;
        switch (Prop.Kind) {
        case TPropKind::pkBoolean: {
            // The opposite of what the fresh component has. A loader that ignored the property
            // would read back the default and fail.
            const String Value = GetPropertyText(Fresh, Name) == "True" ? "False" : "True";
            Settings.push_back({Name, Value, Value});
            break;
        }
        case TPropKind::pkInteger: {
            // Moved away from the default by 2, so a default of 0 is tested with 2. stoi throws if
            // the component gives a text that is no number.
            const String Value = std::to_string(std::stoi(GetPropertyText(Fresh, Name)) + 2);
            Settings.push_back({Name, Value, Value});
            break;
        }
        case TPropKind::pkString: {
            // A name, as field lists, tables and generators need.
            const String Value = "F" + std::to_string(Settings.size());
            Settings.push_back({Name, "'" + Value + "'", Value});
            break;
        }
        case TPropKind::pkEnumeration:
        case TPropKind::pkSet:
            // Reported without stopping, so one run lists the missing values together.
            if (!Members.contains(Name)) {
                ADD_FAILURE() << "no test value for " << ClassName << "." << Name;
                break;
            }
            Settings.push_back({Name, Members.at(Name), Members.at(Name)});
            break;
        case TPropKind::pkClass:
            // The order of these tests matters: lists of lines, links and collections are classes
            // too, and what none of the first three knows is taken for a sub-object and followed.
            // Fresh stays the component itself, because its properties are read by the full dotted
            // name.
            if (Prop.ClassName == "TStrings")
                Settings.push_back(
                    {Name + ".Strings", "(\n      'line " + Name + "')", "line " + Name + "\n"});
            else if (Targets.contains(Prop.ClassName))
                Settings.push_back({Name, Targets.at(Prop.ClassName), Targets.at(Prop.ClassName)});
            else if (CollectionItems().contains(Prop.ClassName))
                Settings.push_back({Name, CollectionItems().at(Prop.ClassName),
                                    CollectionItems().at(Prop.ClassName)});
            else
                CollectSettings(Prop.ClassName, Name + ".", Fresh, Settings);
            break;
        default:
            ADD_FAILURE() << "no test value for " << ClassName << "." << Name;
        }
    }
}

} // namespace

// Each published property of each dataset class reaches its live component from the
// form, and reads back from it, not from the design properties.
TEST(FormLoaderTest, DataSetPropertiesReachTheLiveComponents) {
    RegisterDesignClasses();
    // Owns the fresh components made below, one for each class, and frees them at the end.
    TComponentPtr<TDesignRoot> Scratch = MakeComponent<TDesignRoot>();
    for (const char* ClassName : {"TJexQuery", "TJexTable", "TJexStoredProc"}) {
        SCOPED_TRACE(ClassName);
        // GetClass gives the function that makes the component, and the owner is its argument. The
        // result is used for its default values only.
        TComponent* Fresh = GetClass(ClassName)(Scratch.get());
        std::vector<TFormSetting> Settings;
        CollectSettings(ClassName, "", *Fresh, Settings);
        // The link targets carry the names that CollectSettings uses for links. They must be in
        // the form, or loading would fail on a dangling link.
        String Text = "object Form9: TForm9\n  object Conn1: TJexConnection\n  end\n"
                      "  object Tr1: TJexTransaction\n  end\n  object Upd1: TJexUpdateSQL\n"
                      "  end\n  object Enc1: TJexEncryptor\n  end\n"
                      "  object Src1: TDataSource\n  end\n"
                      "  object Set1: " +
                      String(ClassName) + "\n";
        for (const TFormSetting& Setting : Settings)
            Text += "    " + Setting.Name + " = " + Setting.FormValue + "\n";
        Text += "  end\nend\n";
        TComponentPtr<TDesignRoot> Root = MakeComponent<TDesignRoot>();
        LoadForm(*Root, ReadFormText(Text));
        TComponent* Instance = FindComponentByName(Root.get(), "Set1");
        ASSERT_NE(Instance, nullptr);
        for (const TFormSetting& Setting : Settings) {
            // Read from the live component by its dotted name and compared with the expected text.
            EXPECT_EQ(GetPropertyText(*Instance, Setting.Name), Setting.ReadBack) << Setting.Name;
            // Empty means that the value was not merely kept aside as text of the form. Without
            // this line a property that never reached the component could still read back
            // correctly.
            EXPECT_EQ(DesignProperty(Instance, Setting.Name), "") << Setting.Name;
            // Collections get a second check on the live objects, since equal text does not show
            // whether the types and values arrived.
            if (LiveCollectionChecks().contains(Setting.Name)) {
                SCOPED_TRACE(Setting.Name);
                LiveCollectionChecks().at(Setting.Name)(
                    *dynamic_cast<TCustomJexDataSet*>(Instance));
            }
        }
        // From component set, too; an item's unknown property is an error.
        SetPropertyText(*Root, *Instance, "Constraints", "<item CustomConstraint = 'ID > 1' end>");
        // The one new item is all there is: setting a collection replaces the items loaded from
        // the form and does not add to them.
        EXPECT_EQ(GetPropertyText(*Instance, "Constraints"),
                  "<item CustomConstraint = 'ID > 1' end>");
        try {
            SetPropertyText(*Root, *Instance, "Constraints", "<item Custom = 'ID > 1' end>");
            ADD_FAILURE() << "an unknown item property loaded";
        } catch (const EIdeError& E) {
            EXPECT_EQ(E.Message(),
                      "Set1.Constraints: an item of Constraints has no property Custom");
        }
    }
    // Set alone: a unidirectional dataset refuses cached updates.
    TComponentPtr<TDesignRoot> Root = MakeComponent<TDesignRoot>();
    LoadForm(*Root, ReadFormText("object Form9: TForm9\n  object Table1: TJexTable\n"
                                 "    TableName = 'EMPLOYEE'\n    MasterFields = 'DEPT_NO'\n"
                                 "    DetailFields = 'DEPT_NO'\n    UniDirectional = True\n"
                                 "  end\nend\n"));
    auto* Table = dynamic_cast<TJexTable*>(FindComponentByName(Root.get(), "Table1"));
    ASSERT_NE(Table, nullptr);
    // Read through the class's own functions here, not through the property texts, so this check
    // does not rest on the same code as the loop above.
    EXPECT_EQ(Table->TableName(), "EMPLOYEE");
    EXPECT_EQ(Table->MasterFields(), "DEPT_NO");
    EXPECT_EQ(Table->DetailFields(), "DEPT_NO");
    EXPECT_TRUE(Table->UniDirectional());
}

// What writing a form takes from the component itself (a field's name, a control's
// bounds) is not kept from the form: the form's other properties are, and writing gives
// the component's values.
TEST(FormLoaderTest, NamesAndBoundsAreWrittenFromTheComponentNotKeptFromTheForm) {
    RegisterDesignClasses();
    TComponentPtr<TDesignRoot> Root = MakeComponent<TDesignRoot>();
    LoadForm(*Root, ReadFormText("object Form9: TForm9\n  object Query1: TJexQuery\n"
                                 "    object Query1ID: TIntegerField\n      FieldName = 'ID'\n"
                                 "      DisplayLabel = 'Key'\n    end\n  end\n"
                                 "  object DBGrid1: TDBGrid\n    Left = 8\n    Top = 64\n"
                                 "    Width = 320\n    Height = 120\n    TabOrder = 2\n  end\n"
                                 "end\n"));
    auto* Field = dynamic_cast<TField*>(FindComponentByName(Root.get(), "Query1ID"));
    auto* Grid = dynamic_cast<TSimControl*>(FindComponentByName(Root.get(), "DBGrid1"));
    ASSERT_NE(Field, nullptr);
    ASSERT_NE(Grid, nullptr);
    // The names of the properties that were kept as form text for a component, in their stored
    // order.
    const auto StoredNames = [](const TComponent* Component) {
        std::vector<String> Names;
        for (const auto& Entry : StoredProperties(Component))
            Names.push_back(Entry.first);
        return Names;
    };
    // FieldName is held by the field itself, so only DisplayLabel had to be kept. For the grid the
    // four bounds drop out in the same way and TabOrder remains.
    EXPECT_EQ(StoredNames(Field), std::vector<String>{"DisplayLabel"});
    EXPECT_EQ(StoredNames(Grid), std::vector<String>{"TabOrder"});

    // Both components are changed after loading. Had the form's values been kept as well, writing
    // would now bring back ID and 8, 64, 320, 120.
    Field->SetFieldName("KEY_ID");
    Grid->SetBounds(10, 20, 300, 100);
    // Shows each property as it would be written. A value with no text is taken as a number, which
    // is how Left comes out as "Left = 10".
    const auto Written = [](const TComponent& Component) {
        std::vector<String> Lines;
        for (const TFormProperty& Prop : FormProperties(Component))
            Lines.push_back(
                Prop.Name + " = " +
                (Prop.Value.Str.empty() ? std::to_string(Prop.Value.Int) : Prop.Value.Str));
        return Lines;
    };
    // The values taken from the component come first and the kept ones follow.
    EXPECT_EQ(Written(*Field), (std::vector<String>{"FieldName = KEY_ID", "DisplayLabel = Key"}));
    EXPECT_EQ(Written(*Grid), (std::vector<String>{"Left = 10", "Top = 20", "Width = 300",
                                                   "Height = 100", "TabOrder = 2"}));
}

// A member the live class has but this class does not publish is refused, from a form
// and from component set.
TEST(FormLoaderTest, UnpublishedMemberOfTheLiveClassIsRefused) {
    RegisterDesignClasses();
    // Aggregates is given an empty collection, so the refusal rests on the name of the property
    // and not on an item in it.
    const String Form =
        "object Form9: TForm9\n  object Proc1: TJexStoredProc\n    Aggregates = <>\n  end\nend\n";
    TComponentPtr<TDesignRoot> Root = MakeComponent<TDesignRoot>();
    try {
        LoadForm(*Root, ReadFormText(Form));
        ADD_FAILURE() << "an unpublished property loaded";
    } catch (const EIdeError& E) {
        EXPECT_EQ(E.Message(),
                  "Proc1.Aggregates: TJexStoredProc has no published property Aggregates");
    }
    // A second, intact form, since the first one failed while loading. It shows that setting the
    // property later is refused like loading it.
    TComponentPtr<TDesignRoot> Other = MakeComponent<TDesignRoot>();
    LoadForm(*Other, ReadFormText("object Form9: TForm9\n  object Proc1: TJexStoredProc\n  "
                                  "end\nend\n"));
    TComponent* Proc = FindComponentByName(Other.get(), "Proc1");
    ASSERT_NE(Proc, nullptr);
    EXPECT_THROW(SetPropertyText(*Other, *Proc, "Aggregates", "<>"), EIdeError);
}

// ---- Forms, data modules and frames written back ----

namespace {

const std::string ModulesDir = test::TestDataPath("vantor/data/modules");

// The modules sample copied into a folder of the test's own, which saving may change.
class SimIdeModulesTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the folder exists when the sample is copied
    // into it.
    SimIdeModulesTest() {
        std::filesystem::copy(ModulesDir, Dir.Path(), std::filesystem::copy_options::recursive);
    }
    void OpenProject() { Ide.OpenProject(Dir.File("Modules.dpr")); }
    // The open forms' files as saving them writes them, by file name.
    std::map<std::string, std::string> SavedForms() {
        // Saved first and then read from the disk, so the result is what the files really hold.
        Ide.SaveAll();
        std::map<std::string, std::string> Forms;
        TIntf<IModuleServices> Modules = IdeServices()->ModuleServices();
        // Goes over the open modules, which include data modules that were opened just because a
        // form links to them.
        for (int32_t I = 0; I < Modules->GetModuleCount(); ++I) {
            const std::filesystem::path Unit = Modules->GetModule(I)->GetFileName();
            const std::filesystem::path Form =
                std::filesystem::path(Unit).replace_extension(".dfm");
            Forms[Form.filename().string()] = test::ReadAll(Form);
        }
        return Forms;
    }

    test::TempDir Dir;
    std::shared_ptr<TScriptedMessageSink> Boxes = std::make_shared<TScriptedMessageSink>();
    // Declared before Ide, so the scope is destroyed after it: boxes shown while the environment
    // shuts down still reach the scripted sink.
    TMessageSinkScope BoxScope{Boxes};
    TSimIde Ide;
};

} // namespace

// Saved forms load back to forms that save to the same bytes: links into data modules
// and frames qualified, a frame's components inside its "inline" object, an inherited
// form's own and inherited objects, fields in their dataset in field order, definitions.
TEST_F(SimIdeModulesTest, SavedFormsLoadBackToTheSameForms) {
    OpenProject();
    for (const char* Unit : {"Orders.pas", "CustomersEx.pas", "Customers.pas"})
        Ide.OpenFile(Unit);
    // A change of each kind before the save: a moved field, a link set across modules.
    Ide.SetProperty("OrdersForm.LineQuery", "Connection", "LookData.LookConn");
    // The new field goes to the end of the dataset's fields at first; the next line moves it to
    // index 0, in front of OrdQueryORD_ID.
    Ide.InsertComponent("OrdersForm", "TIntegerField", "OrdQueryCUST_ID",
                        {"FieldName='CUST_ID'", "DataSet=OrdQuery"});
    Ide.SetProperty("OrdersForm.OrdQueryCUST_ID", "Index", "0");
    const std::map<std::string, std::string> Saved = SavedForms();
    const std::string& Orders = Saved.at("Orders.dfm");
    // Pieces of the saved text, each for one kind of content. Saving ends lines with "\r\n", so
    // the pieces have to spell that out. The unchanged frame is written with its place alone,
    // without the components inside it.
    for (const char* Line :
         {"    Connection = CoreData.CoreConn\r\n", "    MasterSource = WorkAddr.AddrSource\r\n",
          "    Connection = LookData.LookConn\r\n",
          "  inline WorkAddr: TAddrFrame\r\n    Left = 16\r\n    Top = 300\r\n  end\r\n",
          "    object OrdQueryCUST_ID: TIntegerField\r\n      FieldName = 'CUST_ID'\r\n    end\r\n"
          "    object OrdQueryORD_ID: TIntegerField\r\n"})
        EXPECT_NE(Orders.find(Line), std::string::npos) << Line << "\n" << Orders;
    // The file must start with "inherited": an "object" there would cut the form off from its
    // ancestor.
    EXPECT_EQ(Saved.at("CustomersEx.dfm").rfind("inherited CustomersExForm: TCustomersExForm", 0),
              0u);
    // CustLocal comes from the ancestor and differs in its top edge alone, so that is the one line
    // written for it.
    EXPECT_NE(Saved.at("CustomersEx.dfm")
                  .find("  inherited CustLocal: TJexQuery\r\n    Top = 24\r\n  end\r\n"),
              std::string::npos);
    // What it takes from its ancestor unchanged the inherited form leaves out.
    EXPECT_EQ(Saved.at("CustomersEx.dfm").find("CustPanel"), std::string::npos);
    EXPECT_NE(Saved.at("CustomersEx.dfm").find("  object ExtraQuery: TJexQuery\r\n"),
              std::string::npos);

    // After closing, the second round has nothing but the saved files to load from.
    Ide.CloseProject();
    OpenProject();
    for (const char* Unit : {"Orders.pas", "CustomersEx.pas", "Customers.pas"})
        Ide.OpenFile(Unit);
    auto* Field = dynamic_cast<TField*>(Ide.FindComponentPath("OrdersForm.OrdQueryCUST_ID"));
    ASSERT_NE(Field, nullptr);
    // The moved field is still the first one, so the order of the fields in the file sets their
    // index.
    EXPECT_EQ(Field->Index(), 0);
    // The whole map is compared: the same forms are open again, and each saves to the same bytes.
    EXPECT_EQ(SavedForms(), Saved);
    EXPECT_TRUE(Boxes->ShownLines().empty());
}

// A form may link to another module's components once its unit uses that module's unit:
// making it linkable adds the unit to the uses clause of the implementation part (made
// when there is none, in the text's own line breaks), which a save writes and a new
// session reads.
TEST_F(SimIdeModulesTest, ALinkableModuleIsAddedToTheUnitsUsesClause) {
    const String Head = "unit Customers;\n\ninterface\n\ntype\n  TCustomersForm = class(TForm)\n"
                        "  end;\n\nimplementation\n";
    // Three states of the implementation part: no uses clause, one that has to be extended, and a
    // short text with "\r\n" breaks and no blank lines. The new clause follows the breaks it
    // finds.
    const struct {
        String Before;
        String After;
    } Cases[] = {
        {Head + "\n{$R *.dfm}\n\nend.\n", Head + "\nuses\n  LookData;\n\n{$R *.dfm}\n\nend.\n"},
        {Head + "\nuses\n  SysUtils;\n\nend.\n", Head + "\nuses\n  SysUtils, LookData;\n\nend.\n"},
        {"unit Customers;\r\nimplementation\r\nend.\r\n",
         "unit Customers;\r\nimplementation\r\n\r\nuses\r\n  LookData;\r\nend.\r\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Before);
        // The unit is replaced on the disk before the project opens. That is why each case ends by
        // closing the project.
        test::WriteAll(Dir.File("Customers.pas"), Case.Before);
        OpenProject();
        Ide.OpenFile("Customers.pas");
        // The test does not open LookData; it is there because CustLocal in the form links to it.
        TComponent* Conn = Ide.FindComponentPath("LookData.LookConn");
        IDesigner* Designer =
            IdeServices()->FindRootDesigner(Ide.FindComponentPath("CustomersForm.CustLocal"));
        ASSERT_NE(Designer, nullptr);
        EXPECT_FALSE(Designer->IsComponentLinkable(Conn));
        Designer->MakeComponentLinkable(Conn);
        EXPECT_TRUE(Designer->IsComponentLinkable(Conn));
        // The change is held in memory until the unit is saved, so closing without a save would
        // drop it.
        EXPECT_EQ(test::ReadAll(Dir.File("Customers.pas")), Case.Before) << "written by a save";
        Ide.SaveFile("Customers.pas");
        EXPECT_EQ(test::ReadAll(Dir.File("Customers.pas")), Case.After);
        Ide.CloseProject();
        OpenProject();
        Ide.OpenFile("Customers.pas");
        // The designer and the connection are new objects after reopening. The answer can come
        // from nothing but the uses clause in the file.
        EXPECT_TRUE(IdeServices()
                        ->FindRootDesigner(Ide.FindComponentPath("CustomersForm.CustLocal"))
                        ->IsComponentLinkable(Ide.FindComponentPath("LookData.LookConn")));
        Ide.CloseProject();
    }
}

// A data source whose new dataset is the source's own detail, through any number of
// masters, would make that dataset its own master: refused as the master link is.
TEST_F(SimIdeModulesTest, ASourceDoesNotMakeADataSetItsOwnMaster) {
    OpenProject();
    // CoreData is opened along with the form, as a link leads to it.
    Ide.OpenFile("CustomersEx.pas");
    auto* Source = dynamic_cast<TDataSource*>(Ide.FindComponentPath("CoreData.CustSource"));
    ASSERT_NE(Source, nullptr);
    // Kept to show that the refused change leaves the source as it was, not empty.
    TDataSet* Before = Source->DataSet();
    try {
        // ExtraQuery depends on CustSource through its masters. As the dataset of that source it
        // would end up following itself.
        Ide.SetProperty("CoreData.CustSource", "DataSet", "CustomersExForm.ExtraQuery");
        ADD_FAILURE() << "set";
    } catch (const EIdeError& E) {
        EXPECT_NE(String(E.Message()).find("A dataset cannot be its own master"), String::npos)
            << E.Message();
    }
    EXPECT_EQ(Source->DataSet(), Before);
    // CustLocal does not depend on this source, so the same change is accepted with it: the
    // refusal is about the loop, not about datasets of another module.
    Ide.SetProperty("CoreData.CustSource", "DataSet", "CustomersExForm.CustLocal");
    EXPECT_EQ(Source->DataSet(), Ide.FindComponentPath("CustomersExForm.CustLocal"));
}

// A data module renamed: the project names it anew at once; saving it writes the project
// file and the closed forms' links to it. Closed without a save it keeps its file's name,
// and the open forms keep their links to it by that name.
TEST_F(SimIdeModulesTest, ARenamedDataModuleIsNamedAnewBySavingIt) {
    OpenProject();
    Ide.OpenFile("Orders.pas");
    // Finds the entry by the unit's name, which renaming the data module does not touch, and gives
    // the form name the project has for it now. An empty text means that there is no such entry.
    auto EntryName = [this] {
        TIntf<IProject> Project = Ide.ActiveProject();
        for (int32_t I = 0; I < Project->GetModuleCount(); ++I)
            if (SameText(Project->GetModule(I)->GetName(), "CoreData"))
                return Project->GetModule(I)->GetFormName();
        return String();
    };
    // The project file as it was, to show below that saving some other module does not write the
    // new name.
    const std::string Dpr = test::ReadAll(Dir.File("Modules.dpr"));
    Ide.RenameComponent("CoreData", "SalesX");
    EXPECT_EQ(EntryName(), "SalesX");
    // Orders links to the renamed module, but the new name of that module is not this file's to
    // save.
    Ide.SaveFile("Orders.pas");
    EXPECT_EQ(test::ReadAll(Dir.File("Modules.dpr")), Dpr) << "saved with the module";
    // Closing without a save drops the new name: the entry goes back to CoreData, as the file
    // still says.
    Ide.CloseFile("CoreData.pas");
    EXPECT_EQ(EntryName(), "CoreData");
    // The kept link must carry the name in the module's file. Kept as "SalesX.CoreConn" it would
    // find nothing when the module is opened again.
    EXPECT_EQ(KeptLink(Ide.FindComponentPath("OrdersForm.OrdQuery"), "Connection"),
              "CoreData.CoreConn");
    Ide.OpenFile("CoreData.pas");
    EXPECT_EQ(
        dynamic_cast<TJexQuery*>(Ide.FindComponentPath("OrdersForm.OrdQuery"))->GetConnection(),
        Ide.FindComponentPath("CoreData.CoreConn"));

    // The same rename once more, this time followed by saving the module itself.
    Ide.RenameComponent("CoreData", "SalesX");
    Ide.SaveFile("CoreData.pas");
    EXPECT_NE(test::ReadAll(Dir.File("Modules.dpr")).find("{SalesX: TDataModule}"), String::npos);
    // CustomersEx is not open in this test. Its link is rewritten in the file on the disk;
    // otherwise it would point to a name that no longer exists.
    EXPECT_NE(test::ReadAll(Dir.File("CustomersEx.dfm")).find("Connection = SalesX.CoreConn"),
              String::npos);
    EXPECT_TRUE(Boxes->ShownLines().empty());
}

// Closing a data module keeps the links of the open forms to it by name: a save writes
// them, nothing is unassigned; opening the module links them again.
TEST_F(SimIdeModulesTest, ClosingADataModuleKeepsTheFormsLinksByName) {
    OpenProject();
    Ide.OpenFile("Orders.pas");
    auto* OrdQuery = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("OrdersForm.OrdQuery"));
    // A query inside a frame on the form, to show that links of nested components are kept as
    // well.
    auto* AddrQuery =
        dynamic_cast<TJexQuery*>(Ide.FindComponentPath("OrdersForm.WorkAddr.AddrQuery"));
    ASSERT_TRUE(OrdQuery && AddrQuery);
    ASSERT_NE(Ide.FindForm("CoreData"), nullptr) << "opened for the links";
    // The text a save would write now. It is compared twice below, with the module closed and with
    // it open again.
    const std::string Before = Ide.FormFileText("OrdersForm");

    Ide.CloseFile("CoreData.pas");
    // The live pointer is gone with the module, while the property text below still gives the
    // name. Code that needs the connection must expect null here.
    EXPECT_EQ(OrdQuery->GetConnection(), nullptr);
    EXPECT_EQ(GetPropertyText(*OrdQuery, "Connection"), "CoreData.CoreConn");
    EXPECT_EQ(GetPropertyText(*OrdQuery, "MasterSource"), "CoreData.CustSource");
    EXPECT_EQ(KeptLink(AddrQuery, "Connection"), "CoreData.CoreConn");
    // The dump marks such a link with "(kept)", which tells it from one that is really connected.
    EXPECT_NE(Ide.DumpForm("OrdersForm").find("    Connection = CoreData.CoreConn (kept)\n"),
              String::npos);
    EXPECT_EQ(Ide.FormFileText("OrdersForm"), Before);

    Ide.OpenFile("CoreData.pas");
    EXPECT_EQ(OrdQuery->GetConnection(), Ide.FindComponentPath("CoreData.CoreConn"));
    EXPECT_EQ(OrdQuery->MasterSource(), Ide.FindComponentPath("CoreData.CustSource"));
    EXPECT_EQ(AddrQuery->GetConnection(), Ide.FindComponentPath("CoreData.CoreConn"));
    // Once the link is live again the kept name is removed, so there is one source for what is
    // written.
    EXPECT_TRUE(KeptLink(OrdQuery, "Connection").empty());
    EXPECT_EQ(Ide.FormFileText("OrdersForm"), Before);
    // A link set while the module is closed replaces the kept one.
    Ide.CloseFile("CoreData.pas");
    // OrdConn is a component of the form itself. If the old name were still kept, opening CoreData
    // would overwrite this choice.
    Ide.SetProperty("OrdersForm.OrdQuery", "Connection", "OrdConn");
    Ide.OpenFile("CoreData.pas");
    EXPECT_EQ(OrdQuery->GetConnection(), Ide.FindComponentPath("OrdersForm.OrdConn"));
}

// A form whose link names a component its data module no longer has opens: the link is
// reported, unassigned in memory and kept in the file.
TEST_F(SimIdeModulesTest, AFormLinkingToAMissingComponentOpensAndKeepsTheLink) {
    std::string Look = test::ReadAll(Dir.File("LookData.dfm"));
    // "LookConn" and "MainConn" both have 8 characters. The search text goes on with ": TJex" to
    // hit the line that declares the component and not a link to it.
    Look.replace(Look.find("LookConn: TJex"), 8, "MainConn");
    // The module's own link is renamed along with it, 21 characters in all, so the data module
    // loads without a fault and the form's link is the only dangling one.
    Look.replace(Look.find("Connection = LookConn"), 21, "Connection = MainConn");
    test::WriteAll(Dir.File("LookData.dfm"), Look);
    OpenProject();
    Ide.OpenFile("Customers.pas");
    auto* CustLocal = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("CustomersForm.CustLocal"));
    ASSERT_NE(CustLocal, nullptr);
    EXPECT_EQ(CustLocal->GetConnection(), nullptr);
    // Exactly one warning, with the form file, the property and the missing target. A dangling
    // link within the form itself is an error instead, as BrokenFormsGiveClearErrors shows.
    EXPECT_EQ(Boxes->ShownLines(),
              std::vector<String>{
                  "Warning: Customers.dfm: CustLocal.Connection links to LookData.LookConn, which "
                  "is not there. The form keeps the link; it stays unassigned until "
                  "LookData.LookConn is there."});
    // The name stays in what a save would write, so saving the form does not lose the link.
    EXPECT_NE(Ide.FormFileText("CustomersForm").find("Connection = LookData.LookConn"),
              String::npos);
    // Setting a component that is not there is still refused.
    EXPECT_THROW(Ide.SetProperty("CustomersForm.CustLocal", "Connection", "LookData.LookConn"),
                 EIdeError);
}

// A field inserted with DataSet joins that dataset of its own form, or the insert is
// refused and the form stays as it was; the dump shows its dataset once.
TEST_F(SimIdeModulesTest, InsertedFieldJoinsItsDataSetOrIsRefused) {
    OpenProject();
    Ide.OpenFile("Orders.pas");
    TComponent* Form = Ide.FindForm("OrdersForm");
    // The count before the refused inserts. It must be the same after each of them.
    const int32_t Count = Form->ComponentCount();
    // The dataset is missing, belongs to another module, belongs to a frame, or already has a
    // field of that name. The last case fails later than the others, when the field tries to join.
    const struct {
        const char* DataSet;
        const char* Error;
    } Cases[] = {
        {"NoSuchQuery", "F1.DataSet: no component named NoSuchQuery"},
        {"CoreData.CustQuery", "F1.DataSet: CoreData.CustQuery is not a dataset of OrdersForm"},
        {"WorkAddr.AddrQuery",
         "F1.DataSet: Cannot add fields to WorkAddr.AddrQuery: it is a component of frame "
         "WorkAddr"},
        {"OrdQuery", "F1.DataSet: Duplicate field name 'ORD_ID'"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.DataSet);
        try {
            Ide.InsertComponent("OrdersForm", "TIntegerField", "F1",
                                {"FieldName='ORD_ID'", String("DataSet=") + Case.DataSet});
            ADD_FAILURE() << "inserted";
        } catch (const EIdeError& E) {
            // Searched for within the message, so text in front of or behind it does not matter.
            EXPECT_NE(String(E.Message()).find(Case.Error), String::npos) << E.Message();
        }
        // The field component is made before its properties are set, so a refusal has to take it
        // away again.
        EXPECT_EQ(Form->ComponentCount(), Count);
    }
    Ide.InsertComponent("OrdersForm", "TIntegerField", "B010Total",
                        {"FieldName='TOTAL'", "DataSet=LineQuery"});
    auto* LineQuery = dynamic_cast<TDataSet*>(Ide.FindComponentPath("OrdersForm.LineQuery"));
    ASSERT_EQ(LineQuery->Fields().Count(), 1);
    EXPECT_EQ(LineQuery->Fields()[0]->Name(), "B010Total");
    const String Dump = Ide.DumpForm("OrdersForm");
    const size_t At = Dump.find("  B010Total: TIntegerField\n");
    ASSERT_NE(At, String::npos) << Dump;
    // The field was inserted last, so its lines end the dump and the rest of the text can be
    // compared whole. A second DataSet line would make the comparison fail.
    EXPECT_EQ(Dump.substr(At), "  B010Total: TIntegerField\n    FieldName = TOTAL\n"
                               "    DataSet = LineQuery\n");
}

// Components of a frame on a form are named through the form, "Form.Frame.Name": set and
// selected there; the frame's own file holds them, so they are neither deleted nor
// renamed through the form.
TEST_F(SimIdeModulesTest, FrameComponentsAreAddressedThroughTheForm) {
    OpenProject();
    Ide.OpenFile("Orders.pas");
    TComponent* AddrQuery = Ide.FindComponentPath("OrdersForm.WorkAddr.AddrQuery");
    ASSERT_NE(AddrQuery, nullptr);
    // The frame owns the query, not the form, which is why the path needs the frame's name in the
    // middle.
    EXPECT_EQ(AddrQuery->Owner(), Ide.FindComponentPath("OrdersForm.WorkAddr"));
    Ide.SetProperty("OrdersForm.WorkAddr.AddrQuery", "Connection", "OrdConn");
    // OrdConn is found on the form, so a component inside the frame can link to one outside it,
    // and the name reads back without a prefix.
    EXPECT_EQ(GetPropertyText(*AddrQuery, "Connection"), "OrdConn");
    Ide.Select({"OrdersForm.WorkAddr.AddrQuery"});
    // The selection belongs to the form's designer and shows the component by its own name,
    // without the frame.
    EXPECT_EQ(Ide.DumpSelection(), "selection OrdersForm [AddrQuery]\n");
    EXPECT_THROW(Ide.DeleteComponents({"OrdersForm.WorkAddr.AddrQuery"}), EIdeError);
    EXPECT_THROW(Ide.RenameComponent("OrdersForm.WorkAddr.AddrQuery", "Other"), EIdeError);
    // The frame exists but has no such component; the path raises an error and does not give null.
    EXPECT_THROW(Ide.FindComponentPath("OrdersForm.WorkAddr.Nothing"), EIdeError);
    // Fields of the frame's dataset are the frame's file's.
    bool Temporary = false;
    TIntf<IDataSetDesigner> Fields =
        IdeServices()->GetDataSetDesigner(dynamic_cast<TDataSet*>(AddrQuery), Temporary);
    EXPECT_THROW(Fields->DoCreateField("STREET", ""), EIdeError);
}
