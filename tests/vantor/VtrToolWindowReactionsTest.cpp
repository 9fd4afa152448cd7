#include "VtrWindowFixture.h"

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

    // Text, kind and depth of every node: what a freshly built tree must show the same.
    String Shape() const {
        std::ostringstream Out;
        for (TTreeNode* N = Tree().Items().GetFirstNode(); N != nullptr; N = N->GetNext())
            Out << String(size_t(N->Level()) * 2, ' ') << N->Text() << " #"
                << int(TVtrTreeView::NodeType(N)) << "\n";
        return Out.str();
    }
    // The live tree, then the tree drawn again from the model: equal when every reaction
    // kept the tree right.
    void ExpectTreeAsBuilt(const String& Edit) {
        const String Live = Shape();
        Window->DrawDataSetView(dmLoad);
        EXPECT_EQ(Live, Shape()) << "after " << Edit;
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

} // namespace
} // namespace zemfa::test
