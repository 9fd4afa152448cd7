// ctest-labels: embedded
// Master/detail through the dataset components on the embedded engine: a detail query
// follows its master's current record through DetailFields or through parameters named
// like master fields, fills its link fields on insert, is empty for a closed or empty
// master, and lets go of a master or data source that is freed. With LocalMasterDetail
// it shows the same rows out of one query.
#include "components/JexDataSet.h"

#include "components/Jex.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexMasterDetailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("md.fdb");
        Db->Execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, ORDER_ID INTEGER, "
                    "QTY INTEGER)");
        Db->Execute("CREATE PROCEDURE ITEMS_OF (ORDER_ID INTEGER) RETURNS (ID INTEGER, "
                    "QTY INTEGER) AS BEGIN FOR SELECT ID, QTY FROM ITEMS WHERE ORDER_ID = "
                    ":ORDER_ID ORDER BY ID INTO :ID, :QTY DO SUSPEND; END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM ITEMS");
        Db->Execute("DELETE FROM ORDERS");
        Db->Execute("INSERT INTO ORDERS VALUES (1, 'one')");
        Db->Execute("INSERT INTO ORDERS VALUES (2, 'two')");
        Db->Execute("INSERT INTO ORDERS VALUES (3, 'three')");
        Db->Execute("INSERT INTO ITEMS VALUES (10, 1, 5)");
        Db->Execute("INSERT INTO ITEMS VALUES (11, 1, 6)");
        Db->Execute("INSERT INTO ITEMS VALUES (20, 2, 7)");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Master = test::QueryOn(*Connection);
        Master->SetText("SELECT ID, NAME FROM ORDERS ORDER BY ID");
        Source = MakeComponent<TDataSource>();
        Source->SetDataSet(Master.get());
        Detail = test::QueryOn(*Connection);
    }
    void TearDown() override {
        Detail.reset();
        Source.reset();
        Master.reset();
        Connection.reset();
    }
    // The detail's item ids, in order.
    std::string DetailIds() {
        std::string Ids;
        for (Detail->First(); !Detail->Eof(); Detail->Next())
            Ids += (Ids.empty() ? "" : ",") + Detail->FieldByName("ID")->AsString();
        return Ids;
    }
    // Master and a detail with cached updates open; item 10's QTY changed to 99, pending.
    void OpenWithACachedDetailChange() {
        Detail->SetText("SELECT ID, ORDER_ID, QTY FROM ITEMS WHERE ORDER_ID = :ID ORDER BY ID");
        Detail->SetMasterSource(Source.get());
        Detail->SetCachedUpdates(true);
        Master->Open();
        Detail->Open();
        Detail->Edit();
        Detail->FieldByName("QTY")->SetAsInteger(99);
        Detail->Post();
    }
    // The detail over Text, linked by ORDER_ID to the master's ID in memory.
    void LinkLocally(const char* Text) {
        Detail->SetText(Text);
        Detail->SetMasterFields("ID");
        Detail->SetDetailFields("ORDER_ID");
        Detail->Options().SetLocalMasterDetail(true);
        Detail->SetMasterSource(Source.get());
    }
    // Opening the detail raises Message and leaves it closed.
    void ExpectOpenRefused(const String& Message) {
        try {
            Detail->Open();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), Message);
        }
        EXPECT_FALSE(Detail->Active());
    }
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Master;
    TComponentPtr<TDataSource> Source;
    TComponentPtr<TJexQuery> Detail;
};

EmbeddedDatabase* JexMasterDetailTest::Db = nullptr;

// The two ways to link a query: the link's own condition, or parameters of the text.
struct LinkCase {
    const char* Name;
    const char* SQL;
    const char* MasterFields;
    const char* DetailFields;
};

class JexMasterDetailLinkTest : public JexMasterDetailTest,
                                public ::testing::WithParamInterface<LinkCase> {};

TEST_P(JexMasterDetailLinkTest, TheDetailFollowsTheMasterAndAnInsertFillsTheLink) {
    const LinkCase& Case = GetParam();
    Detail->SetText(Case.SQL);
    Detail->SetMasterFields(Case.MasterFields);
    Detail->SetDetailFields(Case.DetailFields);
    Detail->SetMasterSource(Source.get());
    Master->Open();
    Detail->Open();
    EXPECT_EQ(DetailIds(), "10,11");
    int32_t Opens = 0;
    Detail->SetAfterOpen([&](TDataSet*) { ++Opens; });
    Master->Next();
    EXPECT_EQ(DetailIds(), "20");
    Master->Next();
    EXPECT_EQ(DetailIds(), "");
    EXPECT_TRUE(Detail->IsEmpty());
    // Reading again does not reopen the dataset: the prepared statement stays.
    EXPECT_EQ(Opens, 0);
    EXPECT_TRUE(Detail->Prepared());

    Detail->Append();
    // Only DetailFields name the link fields.
    if (std::string(Case.DetailFields).empty()) Detail->FieldByName("ORDER_ID")->SetAsInteger(3);
    EXPECT_EQ(Detail->FieldByName("ORDER_ID")->AsInteger(), 3);
    EXPECT_TRUE(Detail->FieldByName("ID")->IsNull());
    Detail->FieldByName("ID")->SetAsInteger(30);
    Detail->FieldByName("QTY")->SetAsInteger(1);
    Detail->Post();
    Connection->DefaultTransaction()->CommitRetaining();
    EXPECT_EQ(Value("SELECT ORDER_ID FROM ITEMS WHERE ID = 30"), "3");
    Master->First();
    Master->Last();
    EXPECT_EQ(DetailIds(), "30");
    Master->Prior();
    EXPECT_EQ(DetailIds(), "20");
}

INSTANTIATE_TEST_SUITE_P(
    Links, JexMasterDetailLinkTest,
    ::testing::Values(LinkCase{"DetailFields", "SELECT ID, ORDER_ID, QTY FROM ITEMS ORDER BY ID",
                               "ID", "ORDER_ID"},
                      LinkCase{"ParameterNamedLikeTheMasterField",
                               "SELECT ID, ORDER_ID, QTY FROM ITEMS WHERE ORDER_ID = :ID "
                               "ORDER BY ID",
                               "", ""},
                      LinkCase{"ConditionAddedToAWhere",
                               "SELECT I.ID, I.ORDER_ID, I.QTY FROM ITEMS I WHERE I.QTY > 0 "
                               "OR I.QTY IS NULL ORDER BY I.ID",
                               "ID", "I.ORDER_ID"}),
    [](const ::testing::TestParamInfo<LinkCase>& Info) { return std::string(Info.param.Name); });

TEST_F(JexMasterDetailTest, AClosedOrEmptyMasterEmptiesTheDetail) {
    Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID");
    Detail->SetMasterFields("ID");
    Detail->SetDetailFields("ORDER_ID");
    Detail->SetMasterSource(Source.get());
    Detail->Open();
    // Opened before its master: nothing to show yet.
    EXPECT_TRUE(Detail->IsEmpty());
    Master->Open();
    EXPECT_EQ(DetailIds(), "10,11");
    Master->Close();
    EXPECT_TRUE(Detail->Active());
    EXPECT_TRUE(Detail->IsEmpty());
    Master->SetText("SELECT ID, NAME FROM ORDERS WHERE ID < 0");
    Master->Open();
    EXPECT_TRUE(Detail->IsEmpty());
}

TEST_F(JexMasterDetailTest, AMasterPostThatChangesTheLinkedValueMovesTheDetail) {
    Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS WHERE ORDER_ID = :ID ORDER BY ID");
    Detail->SetMasterSource(Source.get());
    Master->Open();
    Detail->Open();
    Master->Append();
    EXPECT_TRUE(Detail->IsEmpty());
    Master->FieldByName("ID")->SetAsInteger(2);
    EXPECT_TRUE(Detail->IsEmpty());
    Master->FieldByName("NAME")->SetAsString("again");
    // The key is taken: the failed post keeps the master's edit, the detail stays.
    EXPECT_THROW(Master->Post(), EDatabaseError);
    Master->FieldByName("ID")->SetAsInteger(4);
    Master->Post();
    EXPECT_TRUE(Detail->IsEmpty());
    Master->Edit();
    Master->FieldByName("NAME")->SetAsString("four");
    Master->Post();
    Master->First();
    EXPECT_EQ(DetailIds(), "10,11");
}

TEST_F(JexMasterDetailTest, DetailsFollowThroughTwoLevelsAndATableCanBeADetail) {
    auto Table = MakeComponent<TJexTable>();
    Table->SetConnection(Connection.get());
    Table->SetTableName("ITEMS");
    Table->SetOrderFields("ID");
    Table->SetMasterFields("ID");
    Table->SetDetailFields("ORDER_ID");
    Table->SetMasterSource(Source.get());
    auto ItemSource = MakeComponent<TDataSource>();
    ItemSource->SetDataSet(Table.get());
    // The third level: the order of the current item again.
    Detail->SetText("SELECT ID, NAME FROM ORDERS WHERE ID = :ORDER_ID");
    Detail->SetMasterSource(ItemSource.get());
    Master->Open();
    Table->Open();
    Detail->Open();
    Master->Next();
    EXPECT_EQ(Table->FieldByName("ID")->AsInteger(), 20);
    EXPECT_EQ(Detail->FieldByName("NAME")->AsString(), "two");
    Master->Next();
    EXPECT_TRUE(Table->IsEmpty());
    EXPECT_TRUE(Detail->IsEmpty());
}

TEST_F(JexMasterDetailTest, AFreedMasterOrDataSourceLeavesTheDetailUsable) {
    Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID");
    Detail->SetMasterFields("ID");
    Detail->SetDetailFields("ORDER_ID");
    Detail->SetMasterSource(Source.get());
    Master->Open();
    Detail->Open();
    EXPECT_EQ(DetailIds(), "10,11");
    Master.reset();
    // A master that went is a closed one.
    EXPECT_TRUE(Detail->IsEmpty());
    EXPECT_EQ(Detail->MasterSource(), Source.get());
    Source.reset();
    // No master any more: the detail is a plain query again.
    EXPECT_EQ(Detail->MasterSource(), nullptr);
    EXPECT_EQ(DetailIds(), "10,11,20");
    Detail->Close();
    Detail->Open();
    EXPECT_EQ(DetailIds(), "10,11,20");
}

TEST_F(JexMasterDetailTest, BadLinksRaiseAndChangeNothing) {
    Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS");
    auto Own = MakeComponent<TDataSource>();
    Own->SetDataSet(Detail.get());
    EXPECT_THROW(Detail->SetMasterSource(Own.get()), EDatabaseError);
    EXPECT_EQ(Detail->MasterSource(), nullptr);
    // A master whose own master is this dataset.
    Master->SetMasterSource(Own.get());
    EXPECT_THROW(Detail->SetMasterSource(Source.get()), EDatabaseError);
    Master->SetMasterSource(nullptr);
    Detail->SetMasterSource(Source.get());
    // Lists of different lengths wait for the other one; opening with them raises.
    Detail->SetMasterFields("ID");
    Detail->SetDetailFields("ORDER_ID");
    Master->Open();
    Detail->Open();
    Detail->SetMasterFields("ID;NAME");
    EXPECT_EQ(DetailIds(), "10,11");
    Detail->Close();
    EXPECT_THROW(Detail->Open(), EDatabaseError);
    EXPECT_FALSE(Detail->Active());
    Detail->SetMasterFields("ID");
    Detail->Open();
    EXPECT_EQ(DetailIds(), "10,11");
}

// A master field the master does not have would match no row: opening raises, naming it,
// whether the link is DetailFields or a parameter.
TEST_F(JexMasterDetailTest, AMasterFieldTheMasterDoesNotHaveRaisesAtOpen) {
    struct TCase {
        const char* Text;
        const char* MasterFields;
        const char* DetailFields;
    };
    const TCase Cases[] = {
        {"SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID", "NOPE", "ORDER_ID"},
        {"SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID", "ID;NOPE", "ORDER_ID;QTY"},
        {"SELECT ID, ORDER_ID FROM ITEMS WHERE ORDER_ID = :NOPE ORDER BY ID", "NOPE", ""},
    };
    Detail->SetMasterSource(Source.get());
    Master->Open();
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Detail->SetText(Case.Text);
        Detail->SetMasterFields(Case.MasterFields);
        Detail->SetDetailFields(Case.DetailFields);
        ExpectOpenRefused(Format(SMasterFieldNotFound, {"NOPE"}));
    }
    // Known from the master's field definitions also while it is closed.
    Master->Close();
    EXPECT_THROW(Detail->Open(), EDatabaseError);
    Detail->SetMasterFields("ID");
    Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS WHERE ORDER_ID = :ID ORDER BY ID");
    Master->Open();
    Detail->Open();
    EXPECT_EQ(DetailIds(), "10,11");
}

TEST_F(JexMasterDetailTest, CachedChangesOfTheDetailAreNotDroppedByAMasterMove) {
    OpenWithACachedDetailChange();
    EXPECT_THROW(Master->Next(), EDatabaseError);
    // The change waits, on the records it was made on, and the master stays on its
    // record: a row appended now gets the master's key.
    EXPECT_EQ(Master->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(Detail->UpdatesPending());
    EXPECT_EQ(Detail->FieldByName("QTY")->AsInteger(), 99);
    EXPECT_EQ(DetailIds(), "10,11");
    // An edit of the detail not yet posted is posted first, then the move refused.
    Detail->First();
    Detail->Edit();
    Detail->FieldByName("QTY")->SetAsInteger(98);
    for (const auto& Move : std::vector<std::function<void()>>{
             [&] { Master->Next(); }, [&] { Master->Last(); }, [&] { Master->Append(); }}) {
        EXPECT_THROW(Move(), EDatabaseError);
        EXPECT_EQ(Master->State(), dsBrowse);
        EXPECT_EQ(Master->FieldByName("ID")->AsInteger(), 1);
    }
    EXPECT_EQ(Detail->State(), dsBrowse);
    EXPECT_EQ(Detail->FieldByName("QTY")->AsInteger(), 98);
    Detail->ApplyUpdates();
    Detail->CommitUpdates();
    Master->First();
    Master->Next();
    EXPECT_EQ(DetailIds(), "20");
    EXPECT_EQ(Value("SELECT QTY FROM ITEMS WHERE ID = 10"), "98");
}

// A master post that changes the linked value is refused before anything reaches the
// server; one that keeps it goes through.
TEST_F(JexMasterDetailTest, AMasterPostThatWouldDropTheDetailsCachedChangesSendsNothing) {
    OpenWithACachedDetailChange();
    Master->Edit();
    Master->FieldByName("ID")->SetAsInteger(5);
    EXPECT_THROW(Master->Post(), EDatabaseError);
    EXPECT_EQ(Master->State(), dsEdit);
    EXPECT_EQ(Value("SELECT LIST(ID) FROM ORDERS WHERE ID IN (1, 5)"), "1");
    Master->Cancel();
    EXPECT_EQ(Master->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(Detail->UpdatesPending());
    EXPECT_EQ(DetailIds(), "10,11");
    Master->Edit();
    Master->FieldByName("NAME")->SetAsString("uno");
    Master->Post();
    EXPECT_EQ(Value("SELECT NAME FROM ORDERS WHERE ID = 1"), "uno");
    EXPECT_TRUE(Detail->UpdatesPending());
    Detail->ApplyUpdates();
    EXPECT_EQ(Value("SELECT QTY FROM ITEMS WHERE ID = 10"), "99");
}

TEST_F(JexMasterDetailTest, AStoredProcedureTakesItsInputFromTheMasterField) {
    Master->SetText("SELECT ID AS ORDER_ID, NAME FROM ORDERS ORDER BY ID");
    auto Proc = MakeComponent<TJexStoredProc>();
    Proc->SetConnection(Connection.get());
    Proc->SetStoredProcName("ITEMS_OF");
    Proc->SetMasterSource(Source.get());
    Master->Open();
    Proc->Open();
    EXPECT_EQ(Proc->RecordCount(), 2);
    EXPECT_EQ(Proc->FieldByName("ID")->AsInteger(), 10);
    Master->Next();
    EXPECT_EQ(Proc->RecordCount(), 1);
    EXPECT_EQ(Proc->FieldByName("QTY")->AsInteger(), 7);
    EXPECT_EQ(Proc->ParamByName("ORDER_ID")->AsInteger(), 2);
}

// LocalMasterDetail: the detail's rows for each master row, as the server's link shows
// them, and how many times the detail's query ran to show them.
struct LocalCase {
    const char* Name;
    const char* MasterSQL;
    const char* DetailSQL;
    const char* MasterFields;
    const char* DetailFields;
    bool Nullable;
    const char* Rows;
    // RecordCount on each master row.
    const char* Counts;
    // Queries of the detail while the master moves over its rows under the option.
    size_t LocalQueries;
};

class JexLocalMasterDetailTest : public JexMasterDetailTest,
                                 public ::testing::WithParamInterface<LocalCase> {
protected:
    // The detail's ids for each master row, "|" between rows.
    std::string RowsPerMasterRow() {
        std::string Rows;
        for (Master->First(); !Master->Eof(); Master->Next())
            Rows += (Rows.empty() ? "" : "|") + DetailIds();
        return Rows;
    }
    // Detail statements executed since the last call.
    size_t DetailQueries() {
        const size_t Count = size_t(std::count_if(Lines.begin(), Lines.end(), [](const auto& L) {
            return L.Flag == tfQExecute && L.Text.find("FROM ITEMS") != String::npos;
        }));
        Lines.clear();
        return Count;
    }
    std::vector<test::SQLLine> Lines;
};

TEST_P(JexLocalMasterDetailTest, TheDetailShowsTheServerLinksRowsOutOfOneQuery) {
    const LocalCase& Case = GetParam();
    Db->Execute("INSERT INTO ITEMS VALUES (40, NULL, 1)");
    Db->Execute("INSERT INTO ITEMS VALUES (21, 2, NULL)");
    Master->SetText(Case.MasterSQL);
    Detail->SetText(Case.DetailSQL);
    Detail->SetMasterFields(Case.MasterFields);
    Detail->SetDetailFields(Case.DetailFields);
    Detail->Options().SetMasterFieldsNullable(Case.Nullable);
    Detail->SetMasterSource(Source.get());
    Master->Open();
    Detail->Open();
    const std::string ByServer = RowsPerMasterRow();
    EXPECT_EQ(ByServer, Case.Rows);

    Master->First();
    auto Monitor = test::MakeRecordingMonitor(Lines);
    Monitor->SetTraceFlags(TraceFlag(tfQExecute));
    Monitor->SetTransport(nullptr);
    // Switched on while open: the detail reads again, without the link.
    Detail->Options().SetLocalMasterDetail(true);
    EXPECT_EQ(RowsPerMasterRow(), ByServer);
    EXPECT_EQ(DetailQueries(), Case.LocalQueries);
    // Backwards too, and the count follows the master's record.
    std::string Counts;
    for (Master->Last(); !Master->Bof(); Master->Prior())
        Counts = std::to_string(Detail->RecordCount()) + (Counts.empty() ? "" : "|") + Counts;
    EXPECT_EQ(Counts, Case.Counts);
    // Opened again with the option on: one query again.
    DetailQueries();
    Detail->Close();
    Detail->Open();
    EXPECT_EQ(RowsPerMasterRow(), ByServer);
    EXPECT_EQ(DetailQueries(), Case.LocalQueries);
    Detail->Options().SetLocalMasterDetail(false);
    EXPECT_EQ(RowsPerMasterRow(), ByServer);
}

INSTANTIATE_TEST_SUITE_P(
    Links, JexLocalMasterDetailTest,
    ::testing::Values(
        LocalCase{"DetailFields", "SELECT ID, NAME FROM ORDERS ORDER BY ID",
                  "SELECT ID, ORDER_ID, QTY FROM ITEMS ORDER BY ID", "ID", "ORDER_ID", false,
                  "10,11|20,21|", "2|2|0", 1},
        LocalCase{"QualifiedInAWhere", "SELECT ID, NAME FROM ORDERS ORDER BY ID",
                  "SELECT I.ID, I.ORDER_ID FROM ITEMS I WHERE I.ID < 40 ORDER BY I.ID", "ID",
                  "I.ORDER_ID", false, "10,11|20,21|", "2|2|0", 1},
        LocalCase{"TwoFields", "SELECT ID, ID * 2 + 3 AS ODD FROM ORDERS ORDER BY ID",
                  "SELECT ID, ORDER_ID, QTY FROM ITEMS ORDER BY ID", "ID;ODD", "ORDER_ID;QTY",
                  false, "10|20|", "1|1|0", 1},
        // A null master value finds nothing, or with MasterFieldsNullable the null rows.
        LocalCase{"NullMasterValue",
                  "SELECT ID, NAME FROM ORDERS UNION ALL SELECT CAST(NULL AS INTEGER), 'none' FROM "
                  "RDB$DATABASE "
                  "ORDER BY 1 NULLS LAST",
                  "SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID", "ID", "ORDER_ID", false,
                  "10,11|20,21||", "2|2|0|0", 1},
        LocalCase{"MasterFieldsNullable",
                  "SELECT ID, NAME FROM ORDERS UNION ALL SELECT CAST(NULL AS INTEGER), 'none' FROM "
                  "RDB$DATABASE "
                  "ORDER BY 1 NULLS LAST",
                  "SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID", "ID", "ORDER_ID", true,
                  "10,11|20,21||40", "2|2|0|1", 1},
        // A parameter of the text follows the master on the server: each row reads again.
        LocalCase{"WithAParameterOfTheText", "SELECT ID, NAME FROM ORDERS ORDER BY ID",
                  "SELECT ID, ORDER_ID FROM ITEMS WHERE ID > :ID * 10 ORDER BY ID", "ID",
                  "ORDER_ID", false, "11|21|", "1|1|0", 3}),
    [](const ::testing::TestParamInfo<LocalCase>& Info) { return std::string(Info.param.Name); });

TEST_F(JexMasterDetailTest, UnderLocalMasterDetailAnInsertFillsTheLinkAndARefreshReadsOnce) {
    LinkLocally("SELECT ID, ORDER_ID, QTY FROM ITEMS ORDER BY ID");
    TAggregate* Sum = Detail->Aggregates().Add();
    Sum->SetExpression("SUM(QTY)");
    Sum->SetActive(true);
    Detail->SetAggregatesActive(true);
    Master->Open();
    Detail->Open();
    // Aggregates count the master's rows.
    EXPECT_EQ(Sum->Value().AsInteger(), 11);
    Master->Next();
    EXPECT_EQ(Sum->Value().AsInteger(), 7);
    std::vector<test::SQLLine> Lines;
    auto Monitor = test::MakeRecordingMonitor(Lines);
    Monitor->SetTraceFlags(TraceFlag(tfQExecute));
    Monitor->SetTransport(nullptr);
    Master->Last();
    EXPECT_TRUE(Detail->IsEmpty());
    Detail->Append();
    EXPECT_EQ(Detail->FieldByName("ORDER_ID")->AsInteger(), 3);
    Detail->FieldByName("ID")->SetAsInteger(30);
    Detail->FieldByName("QTY")->SetAsInteger(4);
    Detail->Post();
    EXPECT_EQ(Sum->Value().AsInteger(), 4);
    Connection->DefaultTransaction()->CommitRetaining();
    EXPECT_EQ(Value("SELECT ORDER_ID FROM ITEMS WHERE ID = 30"), "3");
    EXPECT_EQ(DetailIds(), "30");
    Master->First();
    EXPECT_EQ(DetailIds(), "10,11");
    Master->Last();
    EXPECT_EQ(DetailIds(), "30");

    // Another writer's row comes with a refresh, which reads every row once: the only
    // query of the detail since it opened.
    Db->Execute("INSERT INTO ITEMS VALUES (31, 3, 1)");
    Connection->DefaultTransaction()->CommitRetaining();
    Detail->Refresh();
    EXPECT_EQ(DetailIds(), "30,31");
    Master->First();
    EXPECT_EQ(DetailIds(), "10,11");
    EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                            [](const auto& L) {
                                return L.Flag == tfQExecute &&
                                       L.Text.find("FROM ITEMS") != String::npos;
                            }),
              1);
}

// Without a loop to wait on, a delayed detail chooses its rows when it is read.
TEST_F(JexMasterDetailTest, UnderLocalMasterDetailADelayedDetailChoosesItsRowsWhenRead) {
    LinkLocally("SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID");
    Detail->Options().SetDetailDelay(60000);
    Master->Open();
    Detail->Open();
    Master->Next();
    Master->Next();
    Master->Prior();
    EXPECT_EQ(Detail->RecordCount(), 1);
    EXPECT_EQ(DetailIds(), "20");
}

TEST_F(JexMasterDetailTest, UnderLocalMasterDetailADetailFieldTheQueryDoesNotHaveRaises) {
    LinkLocally("SELECT ID, QTY FROM ITEMS ORDER BY ID");
    Master->Open();
    ExpectOpenRefused(Format(SDetailFieldNotFound, {"ORDER_ID"}));
    Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID");
    Detail->Open();
    EXPECT_EQ(DetailIds(), "10,11");
}

} // namespace
} // namespace zemfa
