#include "VtrWindowFixture.h"

#include "idesim/FormLoader.h"
#include "support/FileTree.h"
#include "vantor/VtrDragAndDropIntf.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <filesystem>
#include <map>
#include <random>

namespace zemfa::test {
namespace {

class VtrReactionsTest : public VtrWindowTest {
protected:
    VtrReactionsTest() { OpenSample(); }

    void Group(TGroupMode Mode) {
        TAction* Actions[] = {Window->acGroupByNone, Window->acGroupByForm,
                              Window->acGroupByConnection};
        Actions[Mode]->Execute();
        ASSERT_EQ(Window->GetGroupMode(), Mode);
    }
    TDataSetAttr* DataSetOf(const String& Text) const {
        return TVtrTreeView::NodeData(Node(Text))->DataAs<TDataSetAttr>();
    }
    // The field names below the dataset's "Fields", in tree order.
    std::vector<String> FieldOrder(const String& DataSetText) const {
        std::vector<String> Names;
        TTreeNode* Fields = Child(Node(DataSetText), "Fields");
        for (TTreeNode* N = Fields != nullptr ? Fields->GetFirstChild() : nullptr; N != nullptr;
             N = N->GetNextSibling())
            if (auto* Field = TVtrTreeView::NodeData(N)->DataAs<TFieldAttr>())
                Names.push_back(Field->IntfGetFieldName());
        return Names;
    }
};

// Inserting, renaming and deleting a dataset change its node in each grouping; the last
// dataset of a form takes the form's group with it.
TEST_F(VtrReactionsTest, DesignerEditsKeepTheTreeRight) {
    const struct {
        TGroupMode Mode;
        const char* Inserted;
        const char* Renamed;
        const char* Parent;
    } Cases[] = {
        {gmNone, "Form2.Query9", "Form2.Query8", "Project1.dpr"},
        {gmForm, "Query9", "Query8", "Form2"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(int(Case.Mode));
        Group(Case.Mode);
        Ide.InsertComponent("Form2", "TJexQuery", "Query9");
        Settle();
        TTreeNode* Inserted = Node(Case.Inserted);
        ASSERT_NE(Inserted, nullptr);
        ASSERT_NE(Inserted->Parent(), nullptr);
        EXPECT_EQ(Inserted->Parent()->Text(), Case.Parent);
        EXPECT_EQ(TVtrTreeView::NodeType(Inserted), ndtDataSet);

        Ide.RenameComponent("Form2.Query9", "Query8");
        Settle();
        EXPECT_EQ(Tree().FindNodeByName(Case.Inserted), nullptr) << DumpTree();
        EXPECT_NE(Tree().FindNodeByName(Case.Renamed), nullptr) << DumpTree();

        Ide.DeleteComponents({"Form2.Query8", "Form2.Orders"});
        Settle();
        EXPECT_EQ(Tree().FindNodeByName(Case.Renamed), nullptr) << DumpTree();
        EXPECT_EQ(DumpTree().find("Orders"), String::npos) << DumpTree();
        if (Case.Mode == gmForm) {
            EXPECT_EQ(Tree().FindNodeByName("Form2"), nullptr) << DumpTree();
        }
        EXPECT_NE(DumpTree().find("Query1"), String::npos);
        // Back to the sample for the next grouping.
        Ide.InsertComponent("Form2", "TJexQuery", "Orders");
        Settle();
    }
}

// A field moved to a place at or past the end of "Fields" goes last instead of nowhere.
TEST_F(VtrReactionsTest, FieldIndexPastTheEndAppendsTheFieldsNode) {
    const struct {
        int32_t NewIndex;
        std::vector<String> Order;
    } Cases[] = {
        {0, {"ID", "NAME"}},
        {1, {"NAME", "ID"}},
        {2, {"NAME", "ID"}},
        {7, {"NAME", "ID"}},
    };
    DataSetOf("Form1.Query1")->IntfAddAllFields();
    Settle();
    ASSERT_EQ(FieldOrder("Form1.Query1"), (std::vector<String>{"ID", "NAME"})) << DumpTree();
    for (const auto& Case : Cases) {
        TDataSetAttr* Query1 = DataSetOf("Form1.Query1");
        auto* Id = dynamic_cast<TFieldAttr*>(Query1->IntfFieldByName("ID", smFieldName));
        ASSERT_NE(Id, nullptr);
        Window->OnFieldIndexModified(nullptr, Query1, Id, 0, Case.NewIndex);
        EXPECT_EQ(FieldOrder("Form1.Query1"), Case.Order) << Case.NewIndex;
        // Back to ID first.
        Window->OnFieldIndexModified(nullptr, Query1, Id, 1, 0);
        ASSERT_EQ(FieldOrder("Form1.Query1"), (std::vector<String>{"ID", "NAME"}));
    }
}

TEST_F(VtrReactionsTest, SelectionFollowsTheDesignerBothWays) {
    Ide.ActivateForm("Form1");
    Click(Node("Form1.Query2"));
    EXPECT_NE(Ide.DumpSelection().find("Query2"), String::npos) << Ide.DumpSelection();
    EXPECT_NE(Window->StatusBar().Panel(0).Text, "");
    Ide.Select({"Form1.Query1", "Form1.Query3"});
    Settle();
    ASSERT_EQ(Tree().GetSelectionCount(), 2);
    EXPECT_TRUE(Node("Form1.Query1")->Selected());
    EXPECT_TRUE(Node("Form1.Query3")->Selected());
    // A "Fields" node stands for no component: nothing to show in the status bar.
    Click(Child(Node("Form1.Query1"), "Fields"));
    EXPECT_EQ(Window->StatusBar().Panel(0).Text, "");
}

TEST_F(VtrReactionsTest, ANewConnectionMovesTheDataSetToItsGroup) {
    Group(gmSession);
    TTreeNode* Query3 = Node("Form1.Query3");
    ASSERT_NE(Query3, nullptr);
    const String Unassigned = Query3->Parent()->Text();
    EXPECT_EQ(Unassigned, "{Unassigned}");
    // The designer reports changes of what it has selected.
    Ide.Select({"Form1.Query3"});
    Ide.SetProperty("Form1.Query3", "Connection", "Conn1");
    Settle();
    Query3 = Node("Form1.Query3");
    ASSERT_NE(Query3, nullptr);
    EXPECT_EQ(Query3->Parent(), Node("Form1.Query1")->Parent()) << DumpTree();
    EXPECT_EQ(Tree().FindNodeByName("{Unassigned}"), nullptr) << DumpTree();
}

// A field dragged onto another inside "Fields" takes that field's place; the model's echo
// of the change does not move the node again.
TEST_F(VtrReactionsTest, FieldDroppedOnAFieldTakesItsPlaceOnce) {
    DataSetOf("Form1.Query1")->IntfAddAllFields();
    Settle();
    TTreeNode* Fields = Child(Node("Form1.Query1"), "Fields");
    ASSERT_EQ(Fields->Count(), 2);
    TTreeNode* Id = Fields->Item(0);
    TTreeNode* Name = Fields->Item(1);
    EXPECT_TRUE(Window->OnDataSetViewAcceptDragging(nullptr, Id, Name));
    EXPECT_FALSE(Window->OnDataSetViewAcceptDragging(nullptr, Id, Id));
    EXPECT_FALSE(Window->OnDataSetViewAcceptDragging(nullptr, Id, Fields));
    Tree().MoveItem(Id, Name);
    Window->OnItemMoved(nullptr, Id, Name);
    Settle();
    EXPECT_EQ(FieldOrder("Form1.Query1"), (std::vector<String>{"NAME", "ID"})) << DumpTree();
    EXPECT_TRUE(Window->IsEventEnabled(deOnFieldIndexModified));
    EXPECT_TRUE(Window->IsEventEnabled(deRefreshFields));
}

// Grouped by connection a dataset dropped on another connection's group takes that
// connection; without grouping the drop is refused.
TEST_F(VtrReactionsTest, DataSetDroppedOnAConnectionTakesIt) {
    TTreeNode* Query3 = Node("Form1.Query3");
    TTreeNode* Query1 = Node("Form1.Query1");
    EXPECT_FALSE(Window->OnDataSetViewAcceptDragging(nullptr, Query3, Query1));
    Group(gmSession);
    Query3 = Node("Form1.Query3");
    TTreeNode* Conn1 = Node("Form1.Query1")->Parent();
    ASSERT_EQ(TVtrTreeView::NodeType(Conn1), ndtConnection) << DumpTree();
    EXPECT_TRUE(Window->OnDataSetViewAcceptDragging(nullptr, Query3, Conn1));
    EXPECT_FALSE(Window->OnDataSetViewAcceptDragging(nullptr, Query3, Tree().Items()[0]));
    Window->OnItemMoved(nullptr, Query3, Conn1);
    auto* Component = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query3"));
    ASSERT_NE(Component->Connection(), nullptr);
    EXPECT_EQ(Component->Connection()->Name(), "Conn1");
}

TEST_F(VtrReactionsTest, ClosingTheProjectLeavesTheRootAlone) {
    EXPECT_EQ(Tree().Items().GetFirstNode()->Text(), "Project1.dpr");
    EXPECT_TRUE(Window->acProperties->Enabled());
    Ide.CloseProject();
    Settle();
    EXPECT_EQ(DumpTree(), "<No active projects>\n");
    EXPECT_FALSE(Window->acProperties->Enabled());
}

// A project with a master-detail pair (OrdTable's master is CustQuery) shown twice in the
// tree, and a second form with its own connection and a dataset without one.
class VtrTreeSyncTest : public VtrWindowTest {
protected:
    VtrTreeSyncTest() {
        Ide.OpenProject(TestDataPath("vantor/data/orders/Orders.dpr"));
        Ide.OpenFile("Main.pas");
        Ide.OpenFile("Stock.pas");
        List()->BuildDataSetList(true);
        Settle();
    }

    // The persistent fields of a dataset, by component name.
    std::vector<String> FieldNames(const String& DataSetPath) {
        std::vector<String> Names;
        if (auto* DataSet = dynamic_cast<TDataSet*>(Ide.FindComponentPath(DataSetPath)))
            for (int32_t I = 0; I < DataSet->Fields().Count(); ++I)
                Names.push_back(DataSet->Fields()[I]->Name());
        return Names;
    }
};

// Units opened one by one with the window shown are merged into the sorted tree: the
// tree is the one a fresh build shows, in every grouping and whichever unit comes first.
TEST_F(VtrTreeSyncTest, UnitsOpenedOneByOneGiveTheTreeOfAFreshBuild) {
    for (TGroupMode Mode : {gmNone, gmForm, gmSession})
        for (const auto& Units : {std::vector<String>{"Main.pas", "Stock.pas"},
                                  std::vector<String>{"Stock.pas", "Main.pas"}}) {
            SCOPED_TRACE(int(Mode));
            Window->SetGroupMode(Mode);
            Ide.CloseProject();
            Ide.OpenProject(TestDataPath("vantor/data/orders/Orders.dpr"));
            for (const String& Unit : Units)
                Ide.OpenFile(Unit);
            Settle();
            ExpectTreeAsBuilt("opening " + Units[0] + " first");
        }
}

// The two edits that left the tree behind the model, each in every grouping.
TEST_F(VtrTreeSyncTest, FieldOrderAndDeletedFieldReachEveryCopyOfTheDataSet) {
    for (TGroupMode Mode : {gmNone, gmForm, gmSession}) {
        SCOPED_TRACE(int(Mode));
        Window->SetGroupMode(Mode);
        Ide.SetProperty("MainForm.OrdTableCUST_ID", "Index", "0");
        Settle();
        ExpectTreeAsBuilt("Index 0");
        Ide.SetProperty("MainForm.OrdTableCUST_ID", "Index", "1");
        Settle();
        ExpectTreeAsBuilt("Index 1");
        Ide.DeleteComponents({"MainForm.CustQueryCUST_ID"});
        Settle();
        ExpectTreeAsBuilt("delete CustQueryCUST_ID");
        Ide.InsertComponent("MainForm", "TIntegerField", "CustQueryCUST_ID",
                            {"FieldName=CUST_ID", "DataSet=CustQuery"});
        Settle();
        ExpectTreeAsBuilt("insert CustQueryCUST_ID");
    }
}

// Random designer edits, in each grouping: after each one the live tree is the tree a
// fresh build shows.
TEST_F(VtrTreeSyncTest, RandomEditsLeaveTheTreeAsAFreshBuild) {
    const String DataSets[] = {"MainForm.CustQuery", "MainForm.OrdTable", "StockForm.ItemQuery"};
    std::mt19937 Random(20261216);
    auto Pick = [&Random](size_t Count) {
        return std::uniform_int_distribution<size_t>(0, Count - 1)(Random);
    };
    int32_t Made = 0;
    std::vector<String> Extra;
    for (TGroupMode Mode : {gmNone, gmForm, gmSession}) {
        Window->SetGroupMode(Mode);
        for (int Step = 0; Step < 40; ++Step) {
            const String DataSet = DataSets[Pick(3)];
            const String Form = DataSet.substr(0, DataSet.find('.'));
            const std::vector<String> Fields = FieldNames(DataSet);
            String Edit;
            switch (Pick(5)) {
            case 0:
            case 1:
                if (Fields.empty()) continue;
                Edit = Form + "." + Fields[Pick(Fields.size())] + " Index " +
                       std::to_string(Pick(Fields.size()));
                Ide.SetProperty(Edit.substr(0, Edit.find(' ')), "Index",
                                Edit.substr(Edit.rfind(' ') + 1));
                break;
            case 2:
                if (Fields.empty()) continue;
                Edit = "delete " + Form + "." + Fields[Pick(Fields.size())];
                Ide.DeleteComponents({Edit.substr(7)});
                break;
            case 3: {
                const String Name = "Field" + std::to_string(++Made);
                Edit = "insert " + Form + "." + Name;
                Ide.InsertComponent(Form, "TIntegerField", Name,
                                    {"FieldName=F" + std::to_string(Made),
                                     "DataSet=" + DataSet.substr(Form.size() + 1)});
                break;
            }
            default:
                if (!Extra.empty() && Pick(2) == 0) {
                    Edit = "delete " + Extra.back();
                    Ide.DeleteComponents({Extra.back()});
                    Extra.pop_back();
                } else {
                    const String Name = "Query" + std::to_string(++Made);
                    Edit = "insert " + Form + "." + Name;
                    Ide.InsertComponent(Form, "TJexQuery", Name);
                    Extra.push_back(Form + "." + Name);
                }
                break;
            }
            Settle();
            SCOPED_TRACE(int(Mode));
            ExpectTreeAsBuilt(Edit);
            if (HasFailure()) return;
        }
    }
}

// Answers every box as a user who links what is dragged: Yes where it is offered, else
// the first button; keeps the boxes' lines.
class TLinkingUser : public IMessageSink {
public:
    int32_t Show(const TMessageBoxRequest& Request) override {
        Lines.push_back(Request.Caption + ": " + Request.Text);
        const std::vector<int32_t> Buttons = MessageBoxButtons(Request.Flags);
        return std::find(Buttons.begin(), Buttons.end(), IDYES) != Buttons.end() ? IDYES
                                                                                 : Buttons.front();
    }
    std::vector<String> Lines;
};

// The modules sample in a folder of the test's own: a form linked to two data modules,
// with a frame whose dataset is another dataset's master; a form and its inherited form.
class VtrModulesTest : public VtrWindowTest {
protected:
    VtrModulesTest() {
        CopySample();
        RegisterVtrDragTarget(Ide.Services());
    }
    ~VtrModulesTest() override { UnregisterVtrDragTarget(Ide.Services()); }

    // The sample's files as they come, over what saves left.
    void CopySample() {
        std::filesystem::copy(TestDataPath("vantor/data/modules"), Project.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    void Open(const std::vector<String>& Units) {
        Ide.OpenProject(Project.File("Modules.dpr"));
        for (const String& Unit : Units)
            Ide.OpenFile(Unit);
        Settle();
    }
    // The open units, in the environment's order.
    std::vector<String> OpenUnits() {
        std::vector<String> Units;
        ide::TIntf<ide::IModuleServices> Modules = Ide.Services().ModuleServices();
        for (int32_t I = 0; I < Modules->GetModuleCount(); ++I)
            Units.push_back(
                std::filesystem::path(Modules->GetModule(I)->GetFileName()).filename().string());
        return Units;
    }
    // Each open form's file as saving writes it, by form name.
    std::map<String, String> FormFiles() {
        std::map<String, String> Files;
        for (const String& Form : OpenForms())
            Files[Form] = Ide.FormFileText(Form);
        return Files;
    }
    std::vector<String> OpenForms() {
        std::vector<String> Forms;
        ide::TIntf<ide::IProject> Current = Ide.ActiveProject();
        for (int32_t I = 0; Current && I < Current->GetModuleCount(); ++I) {
            const String Form = Current->GetModule(I)->GetFormName();
            if (!Form.empty() && Ide.FindForm(Form) != nullptr) Forms.push_back(Form);
        }
        return Forms;
    }
    // Whether an open form inherits from Form, also through another form, or places it as
    // a frame: the environment carries Form's changes into those when they open, not while
    // they are open.
    bool HasOpenDependents(const String& Form) {
        auto* Root = dynamic_cast<ide::TDesignRoot*>(Ide.FindForm(Form));
        if (Root == nullptr) return false;
        // The sample's chain of inherited forms, each class with its ancestor's.
        const std::map<String, String> AncestorOf = {{"TCustomersExForm", "TCustomersForm"},
                                                     {"TCustomersVipForm", "TCustomersExForm"}};
        auto Inherits = [&](String Class) {
            for (auto It = AncestorOf.find(Class); It != AncestorOf.end();
                 It = AncestorOf.find(Class)) {
                Class = It->second;
                if (SameText(Class, Root->FormClass())) return true;
            }
            return false;
        };
        bool Found = false;
        for (const String& Other : OpenForms()) {
            auto* OtherRoot = dynamic_cast<ide::TDesignRoot*>(Ide.FindForm(Other));
            if (OtherRoot == Root) continue;
            Found = Found || Inherits(OtherRoot->FormClass());
            ide::ForEachDesigned(*OtherRoot, [&](TComponent& Item) {
                Found = Found || (dynamic_cast<ide::TInlineFrame*>(&Item) != nullptr &&
                                  SameText(Item.ClassName(), Root->FormClass()));
            });
        }
        return Found;
    }
    // The dataset's node (not a copy below another dataset's master node).
    TTreeNode* DataSetNode(const String& Path) {
        TDataSetAttr* Attr = List()->GetDataSetAttrByObj(Ide.FindComponentPath(Path));
        for (TTreeNode* N = Attr != nullptr ? Tree().FindNodeByDataRef(Attr) : nullptr;
             N != nullptr; N = Tree().FindNodeByDataRef(Attr, N))
            if (N->Parent() == nullptr || N->Parent()->Text() != SMasterDataSetNode) return N;
        ADD_FAILURE() << "no node of " << Path << "\n" << DumpTree();
        return nullptr;
    }
    // Drags the dataset's node onto the form and drops it at X, Y.
    bool DragOnto(const String& DataSet, const String& Form, int32_t X, int32_t Y) {
        TTreeNode* Node = DataSetNode(DataSet);
        if (Node == nullptr) return false;
        Tree().ClearSelection();
        Click(Node);
        if (!Tree().StartDrag()) return false;
        TVtrDragDBControl Drag(&Tree(), MakeDragList(Tree().DragItems()));
        const bool Dropped = Ide.DragDrop(Drag, Form, X, Y);
        Tree().EndDrag();
        Settle();
        return Dropped;
    }
    // The tree as it is, as the model draws it again, and as a fresh load of the saved
    // files with the same units open draws it; then the saved forms as the fresh load
    // writes them again. The fresh load goes on as the environment.
    void ExpectAsFreshLoad(const String& Step) {
        Settle();
        const String Live = TreeShape();
        const std::map<String, String> Saved = FormFiles();
        Ide.SaveAll();
        Window->DrawDataSetView(dmLoad);
        const String Drawn = TreeShape();
        const std::vector<String> Units = OpenUnits();
        Ide.CloseProject();
        Ide.OpenProject(Project.File("Modules.dpr"));
        for (const String& Unit : Units)
            Ide.OpenFile(Unit);
        // A form opens the data modules it links to: those the user had closed close again.
        for (const String& Unit : OpenUnits())
            if (std::find(Units.begin(), Units.end(), Unit) == Units.end()) Ide.CloseFile(Unit);
        Settle();
        const String Fresh = TreeShape();
        EXPECT_EQ(Live, Fresh) << "after " << Step;
        EXPECT_EQ(Drawn, Fresh) << "drawn again after " << Step;
        EXPECT_EQ(Saved, FormFiles()) << "after " << Step;
    }
    // The children's texts of the group (or dataset) node of that text.
    std::vector<String> Below(const String& Text) { return Texts(Node(Text)); }

    test::TempDir Project;
    std::shared_ptr<TLinkingUser> User = std::make_shared<TLinkingUser>();
    TMessageSinkScope UserScope{User};
};

// A connection renamed while nothing of it is selected renames its group with every
// dataset that shows it, of any form, and a regrouping finds no group of the old name; a
// connection set on a dataset that is not selected moves its node, across modules too,
// under its new connection and module.
TEST_F(VtrModulesTest, EveryLinkChangeMovesEveryNodeThatShowsIt) {
    Open({"Orders.pas", "CustomersEx.pas"});
    Window->SetGroupMode(gmSession);
    const std::vector<String> OnCore = {"CoreData.CustQuery", "CustomersExForm.ExtraQuery",
                                        "OrdersForm.OrdQuery", "OrdersForm.WorkAddr.AddrQuery"};
    EXPECT_EQ(Below("CoreConn {CoreData}"), OnCore);
    Ide.Select({"OrdersForm.OrdConn"});
    Ide.RenameComponent("CoreData.CoreConn", "MainConn");
    Settle();
    EXPECT_EQ(Tree().FindNodeByName("CoreConn {CoreData}"), nullptr) << DumpTree();
    EXPECT_EQ(Below("MainConn {CoreData}"), OnCore);
    ExpectTreeAsBuilt("the rename");

    Ide.SetProperty("OrdersForm.LineQuery", "Connection", "CoreData.MainConn");
    Settle();
    EXPECT_EQ(Tree().FindNodeByName("OrdConn {CoreData}"), nullptr) << DumpTree();
    EXPECT_EQ(DataSetNode("OrdersForm.LineQuery")->Parent()->Text(), "MainConn {CoreData}");
    ExpectTreeAsBuilt("a connection across modules");
    Ide.SetProperty("OrdersForm.LineQuery", "Connection", "OrdConn");
    Settle();
    EXPECT_EQ(DataSetNode("OrdersForm.LineQuery")->Parent()->Text(), "OrdConn {OrdersForm}");
    ExpectTreeAsBuilt("the connection back");
}

// Closing a data module keeps its links in the tree by their names, not unassigned;
// opening it again gives the tree and the forms they had.
TEST_F(VtrModulesTest, ClosingADataModuleKeepsTheLinksThatShowIt) {
    Open({"Orders.pas"});
    for (TGroupMode Mode : {gmSession, gmForm, gmNone}) {
        SCOPED_TRACE(int(Mode));
        Window->SetGroupMode(Mode);
        const String Before = TreeShape();
        const String Orders = Ide.FormFileText("OrdersForm");
        Ide.CloseFile("CoreData.pas");
        Settle();
        EXPECT_EQ(Tree().FindNodeByName(SUnassignedNode), nullptr) << DumpTree();
        if (Mode == gmSession) {
            EXPECT_EQ(
                Below("CoreConn {CoreData}"),
                (std::vector<String>{"OrdersForm.OrdQuery", "OrdersForm.WorkAddr.AddrQuery"}));
        }
        ExpectTreeAsBuilt("the close");
        EXPECT_EQ(Ide.FormFileText("OrdersForm"), Orders);
        Ide.OpenFile("CoreData.pas");
        Settle();
        EXPECT_EQ(TreeShape(), Before);
    }
}

// A frame's datasets show under the form it is placed on, named through the frame, also
// as the master of another dataset, without the frame's own unit open; the tool window
// refuses fields for them, which the form's file cannot hold.
TEST_F(VtrModulesTest, FrameDataSetsShowUnderTheirFormAndTakeNoFields) {
    Open({"Orders.pas"});
    Window->SetGroupMode(gmForm);
    EXPECT_NE(Child(Node("OrdersForm"), "WorkAddr.AddrQuery"), nullptr);
    TTreeNode* Master = Child(Node("LineQuery"), SMasterDataSetNode);
    EXPECT_EQ(Texts(Master), std::vector<String>{"WorkAddr.AddrQuery"});

    TComponent* Form = Ide.FindForm("OrdersForm");
    const int32_t Count = Form->ComponentCount();
    Click(Node("WorkAddr.AddrQuery"));
    Window->acAddAllField->Execute();
    Settle();
    EXPECT_EQ(Form->ComponentCount(), Count);
    EXPECT_EQ(User->Lines, std::vector<String>{"Error: Cannot add fields to WorkAddr.AddrQuery: it "
                                               "is a component of frame WorkAddr"});

    Ide.RenameComponent("OrdersForm.WorkAddr", "HomeAddr");
    Settle();
    EXPECT_NE(Child(Node("OrdersForm"), "HomeAddr.AddrQuery"), nullptr);
    ExpectTreeAsBuilt("the frame's rename");
}

// A dataset of a data module dropped on a form links the new control to the module's
// data source by its qualified name; a frame's dataset to the source of the frame placed
// on the form, also when it is dragged from the frame's own unit.
TEST_F(VtrModulesTest, DroppedDataSetsLinkByTheNamesTheFormKnows) {
    Open({"Orders.pas", "AddrFrame.pas"});
    auto GridSource = [this](int32_t Before) {
        TComponent* Form = Ide.FindForm("OrdersForm");
        for (int32_t I = Before; I < Form->ComponentCount(); ++I)
            if (dynamic_cast<TDBGrid*>(Form->Components(I)) != nullptr)
                return ide::GetPropertyText(*Form->Components(I), "DataSource");
        return String("no grid");
    };
    const struct {
        const char* DataSet;
        const char* Source;
    } Cases[] = {{"CoreData.CustQuery", "CoreData.CustSource"},
                 {"OrdersForm.WorkAddr.AddrQuery", "WorkAddr.AddrSource"},
                 {"AddrFrame.AddrQuery", "WorkAddr.AddrSource"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.DataSet);
        const int32_t Before = Ide.FindForm("OrdersForm")->ComponentCount();
        ASSERT_TRUE(DragOnto(Case.DataSet, "OrdersForm", 500, 250));
        EXPECT_EQ(GridSource(Before), Case.Source);
        EXPECT_NE(Ide.FormFileText("OrdersForm").find(String("DataSource = ") + Case.Source),
                  String::npos);
    }
    EXPECT_NE(Ide.DumpForm("OrdersForm").find("    DataSource = CoreData.CustSource\n"),
              String::npos);
    // The data module's link was asked for once; the frame's components are the form's.
    EXPECT_EQ(User->Lines.size(), 1u);
}

// Fields of the ancestor's dataset moved in an inherited form, to the front and after a
// field the form added, stay where the user put them: the form's file keeps the order and
// a fresh load shows it, as does the form that inherits from that one in turn.
TEST_F(VtrModulesTest, InheritedFieldOrderIsWrittenAndReadBack) {
    Open({"CustomersEx.pas"});
    Window->SetGroupMode(gmForm);
    Ide.InsertComponent("CustomersExForm", "TIntegerField", "CustLocalNOTE",
                        {"FieldName='NOTE'", "DataSet=CustLocal"});
    Ide.SetProperty("CustomersExForm.CustLocalCITY", "Index", "0");
    Ide.SetProperty("CustomersExForm.CustLocalID", "Index", "3");
    Settle();
    const std::vector<String> Order = {"CustLocalCITY", "CustLocalNAME", "CustLocalNOTE",
                                       "CustLocalID"};
    auto FieldsOf = [this](const String& DataSet) {
        std::vector<String> Names;
        auto* Live = dynamic_cast<TDataSet*>(Ide.FindComponentPath(DataSet));
        for (int32_t I = 0; Live != nullptr && I < Live->Fields().Count(); ++I)
            Names.push_back(Live->Fields()[I]->Name());
        return Names;
    };
    EXPECT_EQ(FieldsOf("CustomersExForm.CustLocal"), Order);
    ExpectAsFreshLoad("the moves");
    EXPECT_EQ(FieldsOf("CustomersExForm.CustLocal"), Order);
    Ide.OpenFile("CustomersVip.pas");
    Settle();
    EXPECT_EQ(FieldsOf("CustomersVipForm.CustLocal"), Order);
    ExpectAsFreshLoad("opening the form inheriting from it");
    EXPECT_TRUE(User->Lines.empty()) << User->Lines.front();
}

// A frame placed inside a frame: a link of the outer frame's dataset into the inner frame
// resolves on every form that places the outer frame, which shows the master dataset.
TEST_F(VtrModulesTest, LinksReachThroughFramesInsideFrames) {
    Open({"CustomersVip.pas", "ContFrame.pas"});
    EXPECT_TRUE(User->Lines.empty()) << User->Lines.front();
    Window->SetGroupMode(gmForm);
    const struct {
        const char* DataSet;
        const char* Master;
    } Cases[] = {{"ContQuery", "Addr.AddrQuery"},
                 {"EdAddr.ContQuery", "EdAddr.Addr.AddrQuery"},
                 {"VipQuery", "EdAddr.Addr.AddrQuery"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.DataSet);
        EXPECT_EQ(Texts(Child(Node(Case.DataSet), SMasterDataSetNode)),
                  std::vector<String>{Case.Master});
    }
    // The outer frame's link is its file's: the form does not write it as a change.
    EXPECT_EQ(Ide.FormFileText("CustomersVipForm").find("ContQuery"), String::npos)
        << Ide.FormFileText("CustomersVipForm");
    ExpectAsFreshLoad("the load");
    EXPECT_TRUE(User->Lines.empty()) << User->Lines.front();
}

// A data module renamed and saved: the project names it anew, the open forms and the
// closed ones link to it by its new name, and a fresh load opens them without a warning.
TEST_F(VtrModulesTest, RenamingADataModuleReachesTheProjectAndEveryForm) {
    Open({"Orders.pas"});
    Window->SetGroupMode(gmSession);
    Ide.RenameComponent("CoreData", "SalesX");
    Settle();
    EXPECT_EQ(Tree().FindNodeByName("CoreConn {CoreData}"), nullptr) << DumpTree();
    EXPECT_NE(Tree().FindNodeByName("CoreConn {SalesX}"), nullptr) << DumpTree();
    ExpectAsFreshLoad("the rename");
    EXPECT_NE(test::ReadAll(Project.File("Modules.dpr"))
                  .find("CoreData in 'CoreData.pas' {SalesX: TDataModule}"),
              String::npos);
    EXPECT_NE(test::ReadAll(Project.File("CustomersEx.dfm")).find("Connection = SalesX.CoreConn"),
              String::npos);
    Ide.OpenFile("CustomersEx.pas");
    Settle();
    EXPECT_TRUE(User->Lines.empty()) << User->Lines.front();
    EXPECT_EQ(
        ide::GetPropertyText(*Ide.FindComponentPath("CustomersExForm.ExtraQuery"), "MasterSource"),
        "SalesX.CustSource");
    ExpectAsFreshLoad("opening a form that was closed");
}

// A frame placed on a form renamed: its datasets' and their fields' nodes name it anew,
// in every grouping, as a fresh load shows them.
TEST_F(VtrModulesTest, RenamingAFrameRenamesItsFieldsNodes) {
    Open({"CustomersVip.pas"});
    for (TGroupMode Mode : {gmNone, gmForm, gmSession}) {
        SCOPED_TRACE(int(Mode));
        Window->SetGroupMode(Mode);
        const bool Back = Mode == gmForm;
        Ide.RenameComponent(Back ? "CustomersVipForm.HomeA" : "CustomersVipForm.EdAddr",
                            Back ? "EdAddr" : "HomeA");
        Settle();
        const String Old = Back ? "HomeA" : "EdAddr";
        EXPECT_EQ(DumpTree().find(Old), String::npos) << DumpTree();
        Window->SetGroupMode(Mode == gmSession ? gmNone : gmSession);
        EXPECT_EQ(DumpTree().find(Old), String::npos) << DumpTree();
        Window->SetGroupMode(Mode);
        ExpectAsFreshLoad("the frame's rename");
    }
}

// A drop on a non-visual component's icon is refused with the reason; a reference to a
// data module the user accepts is written into the unit's uses clause, so the question
// does not come again once the form is opened anew.
TEST_F(VtrModulesTest, ARefusedDropSaysWhyAndAnAcceptedReferenceIsWritten) {
    Open({"Customers.pas"});
    EXPECT_FALSE(DragOnto("LookData.LookQuery", "CustomersForm", 20, 20));
    EXPECT_EQ(User->Lines,
              std::vector<String>{"Information: Controls cannot be dropped on CustLocal: it is a "
                                  "non-visual component. Drop them on the form or on a control."});
    User->Lines.clear();
    ASSERT_TRUE(DragOnto("LookData.LookQuery", "CustomersForm", 300, 380));
    ASSERT_EQ(User->Lines.size(), 1u);
    EXPECT_NE(User->Lines[0].find("Add the reference?"), String::npos) << User->Lines[0];
    ExpectAsFreshLoad("the drop");
    EXPECT_NE(test::ReadAll(Project.File("Customers.pas")).find("uses\n  LookData;"), String::npos)
        << test::ReadAll(Project.File("Customers.pas"));
    ASSERT_TRUE(DragOnto("LookData.LookQuery", "CustomersForm", 300, 380));
    EXPECT_EQ(User->Lines.size(), 1u);
}

// A form's link that cannot be made while the form it names is still opening is kept by
// name and made when that form is open, also where the frame's file or the ancestor
// links the component elsewhere: every fresh load shows the form's own links, whichever
// module a link opens first.
TEST_F(VtrModulesTest, ALinkKeptWhileItsFormOpensIsTheFormsOwn) {
    Open({"Orders.pas", "CustomersEx.pas", "Customers.pas", "CustomersVip.pas"});
    Ide.SetProperty("CustomersVipForm.EdAddr.ContQuery", "MasterSource", "OrdersForm.OrdSource");
    Ide.SetProperty("CustomersVipForm.CustLocal", "Connection", "OrdersForm.OrdConn");
    ExpectAsFreshLoad("links into another form");
    // The data module opens the form that links to the form that opens the module.
    Ide.SetProperty("CoreData.CustQuery", "MasterSource",
                    "CustomersVipForm.EdAddr.Addr.AddrSource");
    for (const char* Load : {"a link back", "the load after"}) {
        ExpectAsFreshLoad(Load);
        EXPECT_EQ(ide::GetPropertyText(*Ide.FindComponentPath("CustomersVipForm.EdAddr.ContQuery"),
                                       "MasterSource"),
                  "OrdersForm.OrdSource");
        EXPECT_EQ(ide::GetPropertyText(*Ide.FindComponentPath("CustomersVipForm.CustLocal"),
                                       "Connection"),
                  "OrdersForm.OrdConn");
    }
}

// A data module closed while another form's dataset has its master through the module's
// data source: the master node goes, though the master dataset stays open elsewhere.
TEST_F(VtrModulesTest, ClosingTheModuleOfAMastersSourceTakesTheMasterNode) {
    Open({"CustomersEx.pas", "Customers.pas"});
    Ide.SetProperty("CoreData.CustSource", "DataSet", "CustomersForm.CustLocal");
    Settle();
    EXPECT_EQ(Texts(Child(DataSetNode("CustomersExForm.ExtraQuery"), SMasterDataSetNode)),
              std::vector<String>{"CustomersForm.CustLocal"});
    Ide.CloseFile("CoreData.pas");
    Settle();
    EXPECT_EQ(
        Tree().FindChildNodeByName(DataSetNode("CustomersExForm.ExtraQuery"), SMasterDataSetNode),
        nullptr)
        << DumpTree();
    ExpectTreeAsBuilt("the close");
}

// Generated user steps across forms, data modules, frames placed inside frames and a
// chain of three inherited forms: after each one the tree is the one the model draws
// again and the one a fresh load of the saved files shows, and the saved forms are what
// the fresh load saves, in each grouping. The steps rename datasets, connections, frames
// and data modules, move fields (the form's own and inherited ones), link, insert,
// delete, drop, open and close.
TEST_F(VtrModulesTest, GeneratedStepsLeaveTheTreeAndTheFilesAsAFreshLoad) {
    const std::vector<String> Units = {"Orders.pas",    "CoreData.pas",    "LookData.pas",
                                       "AddrFrame.pas", "Customers.pas",   "CustomersEx.pas",
                                       "ContFrame.pas", "CustomersVip.pas"};
    for (TGroupMode Mode : {gmNone, gmForm, gmSession}) {
        SCOPED_TRACE(int(Mode));
        Window->SetGroupMode(Mode);
        CopySample();
        Open({"Orders.pas", "CustomersEx.pas", "Customers.pas", "CustomersVip.pas"});
        std::mt19937 Random(20261217 + unsigned(Mode));
        auto Pick = [&Random](size_t Count) {
            return std::uniform_int_distribution<size_t>(0, Count - 1)(Random);
        };
        // The components of the open forms that Accept takes, as "Form.Path".
        auto Paths = [this](const std::function<bool(TComponent&)>& Accept) {
            std::vector<String> Found;
            for (const String& Form : OpenForms())
                ide::ForEachDesigned(*Ide.FindForm(Form), [&](TComponent& Item) {
                    if (Accept(Item)) Found.push_back(Form + "." + ide::ComponentPath(&Item));
                });
            return Found;
        };
        // How the form of From names the component at Path.
        auto LinkText = [this](const String& From, const String& Path) {
            return ide::LinkName(*Ide.FindComponentPath(From), Ide.FindComponentPath(Path));
        };
        auto IsDataSet = [](TComponent& C) {
            return dynamic_cast<TCustomKyDataSet*>(&C) != nullptr;
        };
        auto IsConnection = [](TComponent& C) {
            return dynamic_cast<TCustomKyConnection*>(&C) != nullptr;
        };
        auto IsSource = [](TComponent& C) { return dynamic_cast<TDataSource*>(&C) != nullptr; };
        auto IsFrame = [](TComponent& C) {
            return dynamic_cast<ide::TInlineFrame*>(&C) != nullptr;
        };
        auto Own = [](TComponent& C) {
            return ide::FrameOf(&C) == nullptr && !ide::IsFromAncestor(&C);
        };
        // The form a path names, when a change of it may be made now.
        auto Changeable = [this](const String& Path) {
            return !HasOpenDependents(Path.substr(0, Path.find('.')));
        };
        // Not a form others inherit from or place as frames: a name it gives a component
        // (a rename, the controls a drop makes) is one those others' files may name too,
        // open or not.
        auto NamesFree = [](const String& Path) {
            const String Form = Path.substr(0, Path.find('.'));
            for (const char* Base : {"CustomersForm", "CustomersExForm", "AddrFrame", "ContFrame"})
                if (SameText(Form, Base)) return false;
            return true;
        };
        // The open data modules, by their names now.
        auto DataModules = [this] {
            std::vector<String> Found;
            ide::TIntf<ide::IProject> Current = Ide.ActiveProject();
            for (int32_t I = 0; I < Current->GetModuleCount(); ++I) {
                ide::TIntf<ide::IModuleInfo> Info = Current->GetModule(I);
                if (Info->GetModuleType() == ide::omtDataModule &&
                    Ide.FindForm(Info->GetFormName()) != nullptr)
                    Found.push_back(Info->GetFormName());
            }
            return Found;
        };
        // The name with an "X" added, or taken away again.
        auto Toggled = [](const String& Path) {
            String Name = Path.substr(Path.rfind('.') + 1);
            return Name.back() == 'X' ? Name.substr(0, Name.size() - 1) : Name + "X";
        };
        int32_t Made = 0;
        for (int Step = 0; Step < 50; ++Step) {
            String Edit;
            try {
                switch (Pick(16)) {
                case 0:
                case 12: {
                    // A connection, dataset or frame of the form's own.
                    const auto Found = Paths([&](TComponent& C) {
                        return (IsConnection(C) || IsDataSet(C) || IsFrame(C)) && Own(C);
                    });
                    if (Found.empty()) continue;
                    const String Path = Found[Pick(Found.size())];
                    if (!Changeable(Path) || !NamesFree(Path)) continue;
                    Edit = "rename " + Path + " " + Toggled(Path);
                    Ide.RenameComponent(Path, Toggled(Path));
                    break;
                }
                case 13: {
                    const auto Found = DataModules();
                    if (Found.empty()) continue;
                    const String Module = Found[Pick(Found.size())];
                    Edit = "rename " + Module + " " + Toggled(Module);
                    Ide.RenameComponent(Module, Toggled(Module));
                    break;
                }
                case 14:
                case 15: {
                    // A field of a dataset of the form, its own or one its ancestor has.
                    const auto Fields = Paths([](TComponent& C) {
                        return dynamic_cast<TField*>(&C) != nullptr && ide::FrameOf(&C) == nullptr;
                    });
                    if (Fields.empty()) continue;
                    const String Field = Fields[Pick(Fields.size())];
                    if (!Changeable(Field)) continue;
                    auto* Live = dynamic_cast<TField*>(Ide.FindComponentPath(Field));
                    const String Index =
                        std::to_string(Pick(size_t(Live->DataSet()->Fields().Count())));
                    Edit = "set " + Field + " Index " + Index +
                           (ide::IsFromAncestor(Live) ? " (inherited)" : "");
                    Ide.SetProperty(Field, "Index", Index);
                    break;
                }
                case 1:
                case 2: {
                    const auto DataSets = Paths(IsDataSet);
                    const auto Connections = Paths(IsConnection);
                    if (DataSets.empty()) continue;
                    const String DataSet = DataSets[Pick(DataSets.size())];
                    if (!Changeable(DataSet)) continue;
                    const size_t Which = Pick(Connections.size() + 1);
                    const String Value =
                        Which == Connections.size() ? "nil" : LinkText(DataSet, Connections[Which]);
                    Edit = "set " + DataSet + " Connection " + Value;
                    Ide.SetProperty(DataSet, "Connection", Value);
                    break;
                }
                case 3: {
                    const auto DataSets = Paths(IsDataSet);
                    const auto Sources = Paths(IsSource);
                    if (DataSets.empty()) continue;
                    const String DataSet = DataSets[Pick(DataSets.size())];
                    if (!Changeable(DataSet)) continue;
                    const size_t Which = Pick(Sources.size() + 1);
                    const String Value =
                        Which == Sources.size() ? "nil" : LinkText(DataSet, Sources[Which]);
                    Edit = "set " + DataSet + " MasterSource " + Value;
                    Ide.SetProperty(DataSet, "MasterSource", Value);
                    break;
                }
                case 4: {
                    const auto Sources =
                        Paths([&](TComponent& C) { return IsSource(C) && Own(C); });
                    const auto DataSets = Paths(IsDataSet);
                    if (Sources.empty() || DataSets.empty()) continue;
                    const String Source = Sources[Pick(Sources.size())];
                    if (!Changeable(Source)) continue;
                    const String Value = LinkText(Source, DataSets[Pick(DataSets.size())]);
                    Edit = "set " + Source + " DataSet " + Value;
                    Ide.SetProperty(Source, "DataSet", Value);
                    break;
                }
                case 5: {
                    const String Unit = Units[Pick(Units.size())];
                    const std::vector<String> Opened = OpenUnits();
                    const bool IsOpen =
                        std::find(Opened.begin(), Opened.end(), Unit) != Opened.end();
                    Edit = (IsOpen ? "close " : "open ") + Unit;
                    IsOpen ? Ide.CloseFile(Unit) : void(Ide.OpenFile(Unit));
                    break;
                }
                case 6:
                case 7: {
                    const std::vector<String> Forms = OpenForms();
                    const auto Connections = Paths(IsConnection);
                    if (Forms.empty()) continue;
                    const String Form = Forms[Pick(Forms.size())];
                    if (!Changeable(Form)) continue;
                    const bool Query = Pick(2) == 0;
                    const String Name = (Query ? "GenQuery" : "GenConn") + std::to_string(++Made);
                    std::vector<String> Props;
                    if (Query && !Connections.empty()) {
                        const String Target = Connections[Pick(Connections.size())];
                        Props.push_back(
                            "Connection=" +
                            ide::LinkName(*Ide.FindForm(Form), Ide.FindComponentPath(Target)));
                    }
                    Edit = "insert " + Form + "." + Name;
                    Ide.InsertComponent(Form, Query ? "TJexQuery" : "TJexConnection", Name, Props);
                    break;
                }
                case 8: {
                    // A field of the form's own, also on a dataset its ancestor has.
                    const auto DataSets = Paths(
                        [&](TComponent& C) { return IsDataSet(C) && ide::FrameOf(&C) == nullptr; });
                    if (DataSets.empty()) continue;
                    const String DataSet = DataSets[Pick(DataSets.size())];
                    if (!Changeable(DataSet)) continue;
                    const String Form = DataSet.substr(0, DataSet.find('.'));
                    const String Name = "GenField" + std::to_string(++Made);
                    Edit = "insert field " + Form + "." + Name + " of " + DataSet;
                    Ide.InsertComponent(Form, "TIntegerField", Name,
                                        {"FieldName='F" + std::to_string(Made) + "'",
                                         "DataSet=" + DataSet.substr(Form.size() + 1)});
                    break;
                }
                case 9: {
                    const auto Generated =
                        Paths([](TComponent& C) { return C.Name().rfind("Gen", 0) == 0; });
                    if (Generated.empty()) continue;
                    Edit = "delete " + Generated[Pick(Generated.size())];
                    if (!Changeable(Edit.substr(7))) continue;
                    Ide.DeleteComponents({Edit.substr(7)});
                    break;
                }
                case 10: {
                    const auto DataSets = Paths(IsDataSet);
                    const std::vector<String> Forms = OpenForms();
                    if (DataSets.empty() || Forms.empty()) continue;
                    const String DataSet = DataSets[Pick(DataSets.size())];
                    const String Form = Forms[Pick(Forms.size())];
                    if (!Changeable(Form) || !NamesFree(Form)) continue;
                    Edit = "drop " + DataSet + " on " + Form;
                    DragOnto(DataSet, Form, 500, 250);
                    break;
                }
                default: {
                    const auto Any = Paths([](TComponent&) { return true; });
                    if (Any.empty()) continue;
                    Edit = "select " + Any[Pick(Any.size())];
                    Ide.Select({Edit.substr(7)});
                    break;
                }
                }
            } catch (const Exception& E) {
                Edit += " (refused: " + E.Message() + ")";
            }
            ExpectAsFreshLoad(Edit);
            if (HasFailure()) return;
        }
        Ide.CloseProject();
    }
}

} // namespace
} // namespace zemfa::test
