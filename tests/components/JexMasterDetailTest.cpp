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
#include "rtl/ScaledNumber.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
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

// Also where a null master value finds the rows whose value is null: no master record is
// not a null one.
TEST_F(JexMasterDetailTest, AClosedOrEmptyMasterEmptiesTheDetail) {
    Db->Execute("INSERT INTO ITEMS VALUES (30, NULL, 1)");
    Db->Execute("INSERT INTO ITEMS VALUES (31, NULL, 2)");
    for (const bool Nullable : {false, true}) {
        SCOPED_TRACE(Nullable ? "MasterFieldsNullable" : "the default");
        Master->Close();
        Master->SetText("SELECT ID, NAME FROM ORDERS ORDER BY ID");
        Detail->SetText("SELECT ID, ORDER_ID FROM ITEMS ORDER BY ID");
        Detail->SetMasterFields("ID");
        Detail->SetDetailFields("ORDER_ID");
        Detail->Options().SetMasterFieldsNullable(Nullable);
        Detail->SetMasterSource(Source.get());
        Detail->Open();
        // Opened before its master: nothing to show yet.
        EXPECT_TRUE(Detail->IsEmpty());
        EXPECT_EQ(Detail->RecordCount(), 0);
        Master->Open();
        EXPECT_EQ(DetailIds(), "10,11");
        Master->Close();
        EXPECT_TRUE(Detail->Active());
        EXPECT_TRUE(Detail->IsEmpty());
        EXPECT_EQ(Detail->RecordCount(), 0);
        Master->SetText("SELECT ID, NAME FROM ORDERS WHERE ID < 0");
        Master->Open();
        EXPECT_TRUE(Detail->IsEmpty());
        EXPECT_EQ(Detail->RecordCount(), 0);
        Detail->Close();
    }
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
    // The first move after the insert reached the server reads the rows once more, so
    // that the new row stands where the query's order puts it; the next ones do not.
    Master->First();
    EXPECT_EQ(DetailIds(), "10,11");
    Master->Last();
    EXPECT_EQ(DetailIds(), "30");

    // Another writer's row comes with a refresh, which reads every row once: the
    // detail's second query since the insert.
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
              2);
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

// A master's NUMERIC value with more digits than a double holds reaches a new detail
// record exactly, and the server stores it so, with the link on the server and in memory.
TEST_F(JexMasterDetailTest, ANewDetailRecordTakesAnExactMasterValueExactly) {
    Db->Execute("CREATE TABLE XM (ID INTEGER NOT NULL PRIMARY KEY, K NUMERIC(18,4))");
    Db->Execute("CREATE TABLE XD (ID INTEGER NOT NULL PRIMARY KEY, K NUMERIC(18,4))");
    Db->Execute("INSERT INTO XM VALUES (1, 12345678901234.5671)");
    Db->Execute("INSERT INTO XM VALUES (2, 12345678901234.5672)");
    Master->SetText("SELECT ID, K FROM XM ORDER BY ID");
    Detail->SetText("SELECT ID, K FROM XD ORDER BY ID");
    Detail->SetMasterFields("K");
    Detail->SetDetailFields("K");
    Detail->SetMasterSource(Source.get());
    for (const bool Local : {false, true}) {
        SCOPED_TRACE(Local ? "LocalMasterDetail" : "the server's link");
        Detail->Options().SetLocalMasterDetail(Local);
        Master->Open();
        Detail->Open();
        Master->Next();
        Detail->Append();
        Detail->FieldByName("ID")->SetAsInteger(Local ? 2 : 1);
        Detail->Post();
        Connection->DefaultTransaction()->CommitRetaining();
        EXPECT_EQ(Value("SELECT K FROM XD WHERE ID = " + std::to_string(Local ? 2 : 1)),
                  "12345678901234.5672");
        EXPECT_EQ(DetailIds(), Local ? "1,2" : "1");
        Master->First();
        EXPECT_EQ(DetailIds(), "");
        Detail->Close();
        Master->Close();
    }
}

// ---- LocalMasterDetail against the server's link, on generated link shapes ----

// A link shape: the types of the key columns of master and detail (the detail's carry
// the collation the link compares by) and their values, as SQL literals.
struct TLinkShape {
    std::string Name;
    std::vector<std::string> MasterTypes;
    std::vector<std::string> DetailTypes;
    std::vector<std::vector<std::string>> MasterKeys;
    std::vector<std::vector<std::string>> DetailKeys;
};

const std::vector<TLinkShape>& LinkShapes() {
    static const std::vector<TLinkShape> Shapes = {
        {"Integer",
         {"INTEGER"},
         {"INTEGER"},
         {{"1"}, {"2"}, {"3"}, {"NULL"}},
         {{"1"}, {"2"}, {"4"}, {"NULL"}}},
        {"BigintBeyondADouble",
         {"BIGINT"},
         {"BIGINT"},
         {{"9007199254740992"}, {"9007199254740993"}, {"NULL"}},
         {{"9007199254740992"}, {"9007199254740993"}, {"9007199254740994"}, {"NULL"}}},
        {"NumericBeyondADouble",
         {"NUMERIC(18,4)"},
         {"NUMERIC(18,4)"},
         {{"12345678901234.5671"}, {"12345678901234.5672"}, {"NULL"}},
         {{"12345678901234.5671"}, {"12345678901234.5672"}, {"12345678901234.5673"}, {"NULL"}}},
        {"DoubleSums",
         {"DOUBLE PRECISION"},
         {"DOUBLE PRECISION"},
         {{"0.1e0"}, {"0.3e0"}},
         {{"0.1e0"}, {"0.3e0"}, {"0.1e0 + 0.2e0"}}},
        {"TextOfItsCharacterSet",
         {"VARCHAR(10)"},
         {"VARCHAR(10)"},
         {{"'A'"}, {"'a'"}, {"'B'"}, {"NULL"}},
         {{"'A'"}, {"'a'"}, {"'A  '"}, {"'b'"}, {"NULL"}}},
        {"TextUnicodeCI",
         {"VARCHAR(10)"},
         {"VARCHAR(10) COLLATE UNICODE_CI"},
         {{"'A'"}, {"'B'"}, {"'\xC3\x9F'"}, {"'\xC7\x86'"}},
         {{"'A'"}, {"'a'"}, {"'a '"}, {"'b'"}, {"'SS'"}, {"'\xC3\x9F'"}, {"'\xC7\x84'"}}},
        {"CharPadding",
         {"VARCHAR(5)"},
         {"CHAR(5)"},
         {{"'A'"}, {"'AB'"}, {"'A '"}},
         {{"'A'"}, {"'AB'"}, {"'A B'"}, {"''"}}},
        {"CollationOnlyTheServerKnows",
         {"VARCHAR(10)"},
         {"VARCHAR(10) COLLATE UNICODE_CI_AI"},
         {{"'e'"}, {"'X'"}},
         {{"'\xC3\xA9'"}, {"'E'"}, {"'x'"}, {"'y'"}}},
        {"TimestampFractions",
         {"TIMESTAMP"},
         {"TIMESTAMP"},
         {{"'2020-01-01 10:00:00.1234'"}, {"'2020-01-01 10:00:00.1235'"}},
         {{"'2020-01-01 10:00:00.1234'"},
          {"'2020-01-01 10:00:00.1235'"},
          {"'2020-01-01 10:00:00.1236'"}}},
        {"Composite",
         {"INTEGER", "VARCHAR(10)"},
         {"INTEGER", "VARCHAR(10) COLLATE UNICODE_CI"},
         {{"1", "'a'"}, {"1", "'B'"}, {"2", "'a'"}, {"NULL", "'a'"}},
         {{"1", "'A'"}, {"1", "'b'"}, {"2", "'a'"}, {"2", "NULL"}, {"NULL", "'a'"}}},
    };
    return Shapes;
}

// The key column names of a shape: K1, K2, ...
std::string KeyColumns(size_t Count, const char* Separator) {
    std::string Columns;
    for (size_t I = 1; I <= Count; ++I)
        Columns += (I > 1 ? Separator : "") + std::string("K") + std::to_string(I);
    return Columns;
}

// Each master key once, each detail key on two rows of generated quantities, inserted
// in a generated order (fixed seed).
std::vector<std::string> ShapeRows(const TLinkShape& Shape, const std::string& Master,
                                   const std::string& Detail) {
    const std::string Keys = KeyColumns(Shape.MasterTypes.size(), ", ");
    std::vector<std::string> Rows;
    for (size_t I = 0; I < Shape.MasterKeys.size(); ++I) {
        std::string Values;
        for (const std::string& Key : Shape.MasterKeys[I])
            Values += ", " + Key;
        Rows.push_back("INSERT INTO " + Master + " (ID, " + Keys + ", NAME) VALUES (" +
                       std::to_string(I + 1) + Values + ", 'm" + std::to_string(I + 1) + "')");
    }
    std::mt19937 Random(4711);
    std::vector<std::string> Details;
    int32_t Id = 0;
    for (const std::vector<std::string>& Tuple : Shape.DetailKeys)
        for (int32_t Copy = 0; Copy < 2; ++Copy) {
            std::string Values;
            for (const std::string& Key : Tuple)
                Values += ", " + Key;
            Details.push_back("INSERT INTO " + Detail + " (ID, " + Keys + ", QTY) VALUES (" +
                              std::to_string(++Id) + Values + ", " + std::to_string(Random() % 4) +
                              ")");
        }
    std::shuffle(Details.begin(), Details.end(), Random);
    Rows.insert(Rows.end(), Details.begin(), Details.end());
    return Rows;
}

// A value of a master row, kept for writing into a detail row later: exact where the
// master keeps it exactly.
struct TKeptValue {
    bool Exact = false;
    TScaledNumber Number;
    Variant Value;
};

TKeptValue KeepValue(const TField& Field) {
    TKeptValue Kept;
    Kept.Exact = Field.DataSet()->GetFieldExactValue(Field, false, Kept.Number);
    Kept.Value = Field.Value();
    return Kept;
}

void WriteValue(TField& Field, const TKeptValue& Kept) {
    if (Kept.Exact && Field.DataSet()->SetFieldExactValue(Field, Kept.Number)) return;
    Field.SetValue(Kept.Value);
}

class JexLinkDifferentialTest : public JexMasterDetailTest {
protected:
    // The user's steps on master and detail of Shape, and what the detail shows after
    // each: its rows in order and its count, or the error a step raised.
    // Each run in one transaction that the test started, so that no post commits, and
    // that goes back to nothing at the end.
    std::vector<std::string> Steps(const TLinkShape& Shape, const std::string& Master,
                                   const std::string& Detail, bool Nullable, bool Local) {
        return Steps(*Connection, Shape, Master, Detail, Nullable, Local);
    }
    std::vector<std::string> Steps(TJexConnection& On, const TLinkShape& Shape,
                                   const std::string& Master, const std::string& Detail,
                                   bool Nullable, bool Local) {
        TJexConnection* const Connection = &On;
        Connection->DefaultTransaction()->StartTransaction();
        std::string Block = "EXECUTE BLOCK AS BEGIN\n";
        for (const std::string& Row : ShapeRows(Shape, Master, Detail))
            Block += Row + ";\n";
        Connection->ExecSQL(Block + "END");
        const size_t Count = Shape.MasterTypes.size();
        const std::string Keys = KeyColumns(Count, ", ");
        const String Link = KeyColumns(Count, ";");
        auto M = test::QueryOn(*Connection);
        M->SetText("SELECT ID, " + Keys + ", NAME FROM " + Master + " ORDER BY ID");
        auto MSource = MakeComponent<TDataSource>();
        MSource->SetDataSet(M.get());
        auto D = test::QueryOn(*Connection);
        D->SetText("SELECT ID, " + Keys + ", QTY FROM " + Detail + " ORDER BY QTY DESC, ID");
        D->SetMasterFields(Link);
        D->SetDetailFields(Link);
        D->Options().SetMasterFieldsNullable(Nullable);
        D->Options().SetLocalMasterDetail(Local);
        D->SetMasterSource(MSource.get());

        std::vector<std::string> Log;
        const auto Show = [&](const std::string& Step) {
            std::string Ids;
            for (D->First(); !D->Eof(); D->Next())
                Ids += (Ids.empty() ? "" : ",") + D->FieldByName("ID")->AsString();
            const std::string Current =
                M->Active() && !M->IsEmpty() ? M->FieldByName("ID")->AsString() : "-";
            Log.push_back(Step + " @" + Current + ": [" + Ids + "] " +
                          std::to_string(D->RecordCount()));
        };
        const auto Do = [&](const std::string& Step, const std::function<void()>& Action) {
            try {
                Action();
                Show(Step);
            } catch (const Exception& E) {
                Log.push_back(Step + ": " + E.Message());
            }
        };
        const auto Walk = [&](const std::string& Step) {
            // A master whose open raised (a value the link cannot convert) stays closed.
            if (!M->Active()) {
                Log.push_back(Step + ": master closed");
                return;
            }
            for (M->First(); M->Active() && !M->Eof(); M->Next())
                Do(Step, [] {});
        };
        const auto KeysOfRow = [&](int32_t RecNo) {
            M->SetRecNo(RecNo);
            std::vector<TKeptValue> Kept;
            for (size_t I = 1; I <= Count; ++I)
                Kept.push_back(KeepValue(*M->FieldByName("K" + std::to_string(I))));
            return Kept;
        };
        const auto WriteKeys = [&](TDataSet& To, const std::vector<TKeptValue>& Kept) {
            for (size_t I = 1; I <= Count; ++I)
                WriteValue(*To.FieldByName("K" + std::to_string(I)), Kept[I - 1]);
        };
        int32_t NextId = 100;
        const auto Insert = [&](int32_t Qty) {
            D->Append();
            D->FieldByName("ID")->SetAsInteger(++NextId);
            D->FieldByName("QTY")->SetAsInteger(Qty);
            D->Post();
        };
        const auto Back = [&] {
            const int32_t RecNo = M->RecNo();
            M->Next();
            M->First();
            M->SetRecNo(RecNo);
        };

        Do("opened before its master", [&] { D->Open(); });
        Do("master opened", [&] { M->Open(); });
        Walk("walk");
        Do("insert", [&] {
            M->SetRecNo(2);
            Insert(9);
        });
        Do("away and back", Back);
        Do("edit to another master", [&] {
            const std::vector<TKeptValue> Other = KeysOfRow(1);
            M->SetRecNo(2);
            D->First();
            D->Edit();
            WriteKeys(*D, Other);
            D->FieldByName("QTY")->SetAsInteger(8);
            D->Post();
        });
        Do("away and back", Back);
        Do("to the first", [&] { M->First(); });
        Do("delete", [&] {
            D->Last();
            if (!D->IsEmpty()) D->Delete();
        });
        Do("master post", [&] {
            M->Edit();
            M->FieldByName("NAME")->SetAsString("edited");
            M->Post();
        });
        Do("master post of another link", [&] {
            const std::vector<TKeptValue> Other = KeysOfRow(M->RecordCount());
            M->First();
            M->Edit();
            WriteKeys(*M, Other);
            M->Post();
        });
        Do("master refresh", [&] { M->Refresh(); });
        Do("master closed", [&] { M->Close(); });
        Do("insert under no master", [&] { Insert(7); });
        Do("master opened again", [&] { M->Open(); });
        Do("empty master", [&] { M->SetFilterSQL("ID < 0"); });
        Do("master shows its rows again", [&] { M->SetFilterSQL(""); });
        Do("cached edit and insert", [&] {
            D->SetCachedUpdates(true);
            M->SetRecNo(2);
            D->First();
            if (!D->IsEmpty()) {
                D->Edit();
                D->FieldByName("QTY")->SetAsInteger(0);
                D->Post();
            }
            Insert(5);
        });
        Do("cancelled", [&] { D->CancelUpdates(); });
        Do("cached changes applied", [&] {
            const std::vector<TKeptValue> Other = KeysOfRow(1);
            M->SetRecNo(2);
            D->First();
            if (!D->IsEmpty()) {
                D->Edit();
                WriteKeys(*D, Other);
                D->Post();
            }
            Insert(6);
            D->ApplyUpdates();
            D->CommitUpdates();
        });
        Do("away and back", Back);
        Walk("walk again");
        D->Close();
        M->Close();
        Connection->DefaultTransaction()->Rollback();
        return Log;
    }
};

// Every shape, with and without MasterFieldsNullable, through every step: with the link
// kept in memory the detail shows what the server's link shows.
TEST_F(JexLinkDifferentialTest, LocalMasterDetailShowsWhatTheServersLinkShows) {
    const std::vector<TLinkShape>& Shapes = LinkShapes();
    // A master and a detail table per shape, made in one go.
    for (size_t S = 0; S < Shapes.size(); ++S) {
        std::string MasterKeys, DetailKeys;
        for (size_t I = 0; I < Shapes[S].MasterTypes.size(); ++I) {
            MasterKeys += ", K" + std::to_string(I + 1) + " " + Shapes[S].MasterTypes[I];
            DetailKeys += ", K" + std::to_string(I + 1) + " " + Shapes[S].DetailTypes[I];
        }
        Connection->ExecSQL("CREATE TABLE LM" + std::to_string(S) +
                            " (ID INTEGER NOT NULL PRIMARY KEY" + MasterKeys +
                            ", NAME VARCHAR(10))");
        Connection->ExecSQL("CREATE TABLE LD" + std::to_string(S) +
                            " (ID INTEGER NOT NULL PRIMARY KEY" + DetailKeys + ", QTY INTEGER)");
    }
    if (Connection->DefaultTransaction()->GetActive()) Connection->DefaultTransaction()->Commit();
    for (size_t S = 0; S < Shapes.size(); ++S)
        for (const bool Nullable : {false, true}) {
            SCOPED_TRACE(Shapes[S].Name + (Nullable ? ", MasterFieldsNullable" : ""));
            const std::string Master = "LM" + std::to_string(S), Detail = "LD" + std::to_string(S);
            const std::vector<std::string> ByServer =
                Steps(Shapes[S], Master, Detail, Nullable, false);
            const std::vector<std::string> InMemory =
                Steps(Shapes[S], Master, Detail, Nullable, true);
            EXPECT_EQ(InMemory, ByServer);
        }
}

// Column types of one kind, with the values (SQL literals) master and detail rows take.
// Each value is given to every type of the kind; the server converts it on insert.
struct TTypeKind {
    std::vector<std::string> Types;
    std::vector<std::string> MasterValues;
    std::vector<std::string> DetailValues;
};

constexpr size_t NumberKind = 0, TextKind = 1, DateKind = 2;

const std::vector<TTypeKind>& TypeKinds() {
    static const std::vector<TTypeKind> Kinds = {
        {{"SMALLINT", "INTEGER", "BIGINT", "NUMERIC(4,1)", "NUMERIC(9,2)", "NUMERIC(18,4)",
          "DECIMAL(9,3)", "DOUBLE PRECISION", "FLOAT"},
         {"1", "2.5", "-3", "0.1", "NULL"},
         {"1", "3", "2.5", "2.49", "-3", "0.1", "0.12", "NULL"}},
        // Latin-1 letters, so that every character set here holds them.
        {{"VARCHAR(10)", "CHAR(6)", "VARCHAR(10) CHARACTER SET UTF8",
          "CHAR(6) CHARACTER SET UTF8 COLLATE UNICODE_CI",
          "VARCHAR(10) CHARACTER SET UTF8 COLLATE UCS_BASIC",
          "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
          "VARCHAR(10) CHARACTER SET WIN1252", "CHAR(6) CHARACTER SET WIN1252 COLLATE WIN_PTBR",
          "VARCHAR(10) CHARACTER SET ISO8859_1 COLLATE ES_ES_CI_AI",
          "CHAR(6) CHARACTER SET ISO8859_1", "VARCHAR(10) CHARACTER SET ISO8859_1 COLLATE DE_DE"},
         {"'A'", "'\xC3\xA9'", "'b '", "'1'", "'2.5'", "NULL"},
         {"'A'", "'a'", "'a '", "'\xC3\x89'", "'e'", "'B'", "'1'", "'01'", "' 1'", "'1.0'", "'3e0'",
          "'3'", "NULL"}},
        {{"DATE", "TIME", "TIMESTAMP"},
         {"TIMESTAMP '2020-01-01 00:00:00'", "TIMESTAMP '2020-01-02 10:30:00'", "NULL"},
         {"TIMESTAMP '2020-01-01 00:00:00'", "TIMESTAMP '2020-01-02 00:00:00'",
          "TIMESTAMP '2020-01-02 10:30:00'", "TIMESTAMP '2020-01-01 10:30:00.5'", "NULL"}},
    };
    return Kinds;
}

// A pair of master and detail types, and the connections it is tried over.
struct TTypePair {
    TLinkShape Shape;
    std::vector<const char*> Charsets;
};

// Pairs of master and detail types (fixed seed): each type of a kind as master, with a
// type of its own kind and now and then one of another kind as detail, and the pairs
// that once compared otherwise than the server. Pairs of texts are tried over a UTF8
// and a single-byte connection, the others over one of them.
std::vector<TTypePair> TypePairs() {
    const std::vector<TTypeKind>& Kinds = TypeKinds();
    const std::vector<const char*> Both = {"UTF8", "WIN1252"};
    std::mt19937 Random(1234);
    std::vector<TTypePair> Pairs;
    const auto Add = [&](size_t MK, size_t MI, size_t DK, size_t DI) {
        const TTypeKind& M = Kinds[MK];
        const TTypeKind& D = Kinds[DK];
        TLinkShape Shape{M.Types[MI] + " -> " + D.Types[DI], {M.Types[MI]}, {D.Types[DI]}, {}, {}};
        for (const std::string& Value : M.MasterValues)
            Shape.MasterKeys.push_back({Value});
        for (const std::string& Value : D.DetailValues)
            Shape.DetailKeys.push_back({Value});
        const bool Texts = MK == TextKind || DK == TextKind;
        Pairs.push_back({Shape, Texts ? Both : std::vector<const char*>{Both[Pairs.size() % 2]}});
    };
    for (size_t K = 0; K < Kinds.size(); ++K)
        for (size_t MI = 0; MI < Kinds[K].Types.size(); ++MI) {
            Add(K, MI, K, Random() % Kinds[K].Types.size());
            if (Random() % 4 != 0) continue;
            const size_t Other = (K + 1 + Random() % (Kinds.size() - 1)) % Kinds.size();
            Add(K, MI, Other, Random() % Kinds[Other].Types.size());
        }
    // VARCHAR to UNICODE_CI, WIN_PTBR and ES_ES_CI_AI; TIMESTAMP to DATE; INTEGER to
    // VARCHAR and back.
    for (const size_t Detail : {3, 7, 8})
        Add(TextKind, 0, TextKind, Detail);
    Add(DateKind, 2, DateKind, 0);
    Add(NumberKind, 1, TextKind, 0);
    Add(TextKind, 0, NumberKind, 1);
    return Pairs;
}

// Latin-1 letters written in UTF-8 as the single bytes of WIN1252, which holds them at
// the same codes.
std::string InWin1252(const std::string& Utf8) {
    std::string Result;
    for (size_t I = 0; I < Utf8.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Utf8[I]);
        if ((Byte == 0xC2 || Byte == 0xC3) && I + 1 < Utf8.size())
            Result += char(((Byte & 0x03) << 6) | (static_cast<unsigned char>(Utf8[++I]) & 0x3F));
        else
            Result += Utf8[I];
    }
    return Result;
}

// Pairs of master and detail types: with the link kept in memory the detail shows what
// the server's link shows after every step, texts in several character sets and
// collations over a UTF8 and a single-byte connection.
TEST_F(JexLinkDifferentialTest, LocalMasterDetailFollowsTheServersConversionsOfTypePairs) {
    const std::vector<TTypePair> Pairs = TypePairs();
    for (size_t S = 0; S < Pairs.size(); ++S) {
        Connection->ExecSQL("CREATE TABLE PM" + std::to_string(S) +
                            " (ID INTEGER NOT NULL PRIMARY KEY, K1 " +
                            Pairs[S].Shape.MasterTypes[0] + ", NAME VARCHAR(10))");
        Connection->ExecSQL("CREATE TABLE PD" + std::to_string(S) +
                            " (ID INTEGER NOT NULL PRIMARY KEY, K1 " +
                            Pairs[S].Shape.DetailTypes[0] + ", QTY INTEGER)");
    }
    if (Connection->DefaultTransaction()->GetActive()) Connection->DefaultTransaction()->Commit();
    for (const char* Charset : {"UTF8", "WIN1252"}) {
        auto On = test::EmbeddedConnection(Db->Path(), Charset);
        for (size_t S = 0; S < Pairs.size(); ++S) {
            const std::vector<const char*>& Over = Pairs[S].Charsets;
            if (std::find(Over.begin(), Over.end(), Charset) == Over.end()) continue;
            TLinkShape Shape = Pairs[S].Shape;
            // The texts of the rows in the connection's character set.
            if (std::string(Charset) == "WIN1252")
                for (auto* Keys : {&Shape.MasterKeys, &Shape.DetailKeys})
                    for (std::vector<std::string>& Tuple : *Keys)
                        for (std::string& Key : Tuple)
                            Key = InWin1252(Key);
            const bool Nullable = S % 2 == 1;
            SCOPED_TRACE(Charset + (": " + Shape.Name) +
                         (Nullable ? ", MasterFieldsNullable" : ""));
            const std::string Master = "PM" + std::to_string(S), Detail = "PD" + std::to_string(S);
            const std::vector<std::string> ByServer =
                Steps(*On, Shape, Master, Detail, Nullable, false);
            const std::vector<std::string> InMemory =
                Steps(*On, Shape, Master, Detail, Nullable, true);
            EXPECT_EQ(InMemory, ByServer);
        }
    }
}

} // namespace
} // namespace zemfa
