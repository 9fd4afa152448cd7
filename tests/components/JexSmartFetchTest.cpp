// ctest-labels: embedded
// ctest-cost: 300
// SmartFetch on the embedded engine: an open fetches the keys (and the prefetched
// fields) of every row, a record's other fields come by key a block at a time when it is
// first reached, the values are the same as without it, and filters, local order, edits,
// cached updates and master/detail see whole records.
#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <random>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

constexpr int WideRows = 100000;

class JexSmartFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("smart.fdb");
        Db->Execute("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, "
                    "B BIGINT, F FLOAT, DP DOUBLE PRECISION, N152 NUMERIC(15,2), "
                    "N184 NUMERIC(18,4), D92 DECIMAL(9,2), DT DATE, T TIME, TS TIMESTAMP, "
                    "BO BOOLEAN, C CHAR(10), V VARCHAR(200), WV VARCHAR(1000), "
                    "M BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE 0)");
        Db->Execute("EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= " +
                    std::to_string(WideRows) +
                    ") DO BEGIN INSERT INTO W VALUES (:K, MOD(:K, 30000), :K * 7, :K * 1000000007, "
                    ":K / 8.0, :K / 3.0, :K / 100.0, :K / 10000.0, :K / 100.0, "
                    "DATEADD(MOD(:K, 5000) DAY TO DATE '2000-01-01'), "
                    "DATEADD(MOD(:K, 86400) SECOND TO TIME '00:00:00'), "
                    "DATEADD(:K SECOND TO TIMESTAMP '2020-01-01 00:00:00'), MOD(:K, 2) = 0, "
                    "'c' || MOD(:K, 97), IIF(MOD(:K, 7) = 0, NULL, 'text ' || :K), "
                    "LPAD('', 900, 'w' || :K), IIF(MOD(:K, 11) = 0, NULL, 'memo ' || :K), "
                    "CAST('bytes' || :K AS VARCHAR(20) CHARACTER SET OCTETS)); K = K + 1; END END");
        Db->Execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Db->Execute("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, ORDER_ID INTEGER, "
                    "NAME VARCHAR(20))");
        // No primary key: K and G hold NULLs and repeats.
        Db->Execute("CREATE TABLE NK (K INTEGER, G INTEGER, V VARCHAR(10))");
        Db->Execute("INSERT INTO NK VALUES (1, 1, 'a')");
        Db->Execute("INSERT INTO NK VALUES (2, 1, 'b')");
        Db->Execute("INSERT INTO NK VALUES (NULL, NULL, 'n1')");
        Db->Execute("INSERT INTO NK VALUES (NULL, 2, 'n2')");
        Db->Execute("INSERT INTO NK VALUES (3, NULL, 'c')");
        Db->Execute("CREATE TABLE OK (K CHAR(2) CHARACTER SET OCTETS NOT NULL PRIMARY KEY, "
                    "V VARCHAR(10))");
        Db->Execute("INSERT INTO OK VALUES (x'0001', 'low')");
        Db->Execute("INSERT INTO OK VALUES (x'FF00', 'high')");
        Db->Execute("INSERT INTO OK VALUES (x'4142', 'text')");
        // Keys whose values differ below the second.
        Db->Execute("CREATE TABLE TSK (TS TIMESTAMP, T TIME, V VARCHAR(10))");
        for (const char* Row : {"'2024-01-01 10:00:00.1000', '10:00:00.1000', 'a'",
                                "'2024-01-01 10:00:00.2000', '10:00:00.2000', 'b'",
                                "'2024-01-01 10:00:00.2001', '10:00:00.2001', 'c'",
                                "'2024-01-01 10:00:00.0000', '10:00:00.0000', 'd'"})
            Db->Execute(std::string("INSERT INTO TSK VALUES (") + Row + ")");
        MakeGeneratedTables();
        Db->Execute("CREATE TABLE NKP (ID INTEGER NOT NULL PRIMARY KEY)");
        for (const char* Id : {"1", "2", "9"})
            Db->Execute(std::string("INSERT INTO NKP VALUES (") + Id + ")");
    }
    // G: keys of every kind a query may be read by: K and U in a case-insensitive
    // collation (U unique as stored, not for the server), TS apart below the second with
    // NULLs; GJ: rows an outer join finds for some of G's; GNK: no key, a row twice.
    static void MakeGeneratedTables() {
        Db->Execute("CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, "
                    "K VARCHAR(8) CHARACTER SET UTF8 COLLATE UNICODE_CI, "
                    "U VARCHAR(8) CHARACTER SET UTF8 COLLATE UNICODE_CI, TS TIMESTAMP, N INTEGER)");
        Db->Execute("CREATE TABLE GJ (ID INTEGER NOT NULL PRIMARY KEY, GID INTEGER, "
                    "W VARCHAR(8))");
        Db->Execute("CREATE TABLE GNK (ID INTEGER, V VARCHAR(8))");
        std::mt19937 Random(66);
        const char* Pool[] = {"abc", "ABC", "Abc", "xy", "XY", "q"};
        String Block = "EXECUTE BLOCK AS BEGIN\n";
        for (int Id = 1; Id <= 40; ++Id) {
            const uint32_t Pick = Random() % 7;
            const String K = Pick == 6 ? "NULL" : "'" + String(Pool[Pick]) + "'";
            String U = "uv" + std::to_string((Id + 1) / 2);
            for (size_t I = 0; I < 2; ++I)
                if (Random() % 2 == 0) U[I] = char(std::toupper(U[I]));
            // Tenths of seconds apart, some by 1/10 000 more: nine rows in one second.
            const String TS = Id % 13 == 0 ? String("NULL")
                                           : "DATEADD(" + std::to_string(Id * 100 + Random() % 3) +
                                                 " MILLISECOND TO TIMESTAMP '2024-01-01 10:00:00')";
            Block += "INSERT INTO G VALUES (" + std::to_string(Id) + ", " + K + ", '" + U + "', " +
                     TS + ", " + std::to_string(Id) + ");\n";
            if (Random() % 3 == 0)
                Block += "INSERT INTO GJ VALUES (" + std::to_string(100 + Id) + ", " +
                         std::to_string(Id) + ", 'w" + std::to_string(Id) + "');\n";
        }
        for (int Id = 1; Id <= 20; ++Id)
            Block += "INSERT INTO GNK VALUES (" + std::to_string(Id == 6 ? 5 : Id) + ", 'v" +
                     std::to_string(Random() % 100) + "');\n";
        Db->Execute(Block + "END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = Smart("SELECT * FROM W WHERE ID <= 30 ORDER BY ID");
    }
    void TearDown() override {
        Monitor.reset();
        Query.reset();
        Connection.reset();
    }
    TComponentPtr<TJexQuery> Smart(const String& Text, int32_t Block = 10) {
        auto Q = test::QueryOn(*Connection);
        Q->SetText(Text);
        Q->SmartFetch().SetEnabled(true);
        Q->SmartFetch().SetLiveBlock(Block);
        return Q;
    }
    void StartMonitor() {
        Monitor = test::MakeRecordingMonitor(Lines);
        Monitor->SetTraceFlags(TraceFlag(tfQExecute));
        Monitor->SetTransport(nullptr);
    }
    // Executed statements since the last call that contain Part.
    size_t Executed(const String& Part) {
        const size_t Count = size_t(std::count_if(Lines.begin(), Lines.end(), [&](const auto& L) {
            return L.Text.find(Part) != String::npos;
        }));
        Lines.clear();
        return Count;
    }
    static String RowText(TDataSet& D) {
        String Text;
        for (int32_t I = 0; I < D.Fields().Count(); ++I)
            Text += (D.Fields()[I]->IsNull() ? "<null>" : D.Fields()[I]->AsString()) + "|";
        return Text;
    }

    // The values of Shape's fields in every row of D.
    static String AllRows(TDataSet& D, const TDataSet& Shape) {
        String Text;
        for (D.First(); !D.Eof(); D.Next()) {
            for (int32_t I = 0; I < Shape.Fields().Count(); ++I) {
                const TField* Field = D.FieldByName(Shape.Fields()[I]->FieldName());
                Text += (Field->IsNull() ? "<null>" : Field->AsString()) + "|";
            }
            Text += "\n";
        }
        return Text;
    }
    static String Raised(const std::function<void()>& Run) {
        try {
            Run();
        } catch (const EDatabaseError& E) {
            return E.Message();
        }
        return "<nothing raised>";
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
    TComponentPtr<TJexSQLMonitor> Monitor;
    std::vector<test::SQLLine> Lines;
};

EmbeddedDatabase* JexSmartFetchTest::Db = nullptr;

TEST_F(JexSmartFetchTest, EveryRowHasTheValuesOfAPlainOpen) {
    auto Plain = test::QueryOn(*Connection);
    Plain->SetText("SELECT * FROM W ORDER BY ID");
    auto Keys = Smart("SELECT * FROM W ORDER BY ID", 500);
    Keys->SmartFetch().SetPrefetchedFields("I; V");
    Plain->Open();
    Keys->Open();
    int Rows = 0;
    for (; !Plain->Eof(); Plain->Next(), Keys->Next(), ++Rows) {
        ASSERT_FALSE(Keys->Eof());
        ASSERT_EQ(RowText(*Keys), RowText(*Plain)) << "row " << Rows + 1;
    }
    EXPECT_EQ(Rows, WideRows);
    EXPECT_TRUE(Keys->Eof());
    EXPECT_EQ(Keys->RecordCount(), WideRows);
}

TEST_F(JexSmartFetchTest, TheKeysComeFirstAndTheRestByKeyABlockAtATime) {
    StartMonitor();
    Query->SmartFetch().SetPrefetchedFields("C");
    Query->Open();
    // The query meets no row, the keys and prefetched fields come whole, and the first
    // record's block by key.
    // Besides the statements that learn the table's keys.
    Lines.erase(std::remove_if(Lines.begin(), Lines.end(),
                               [](const auto& L) { return L.Text.find("RDB$") != String::npos; }),
                Lines.end());
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_NE(Lines[0].Text.find("1 = 0"), String::npos) << Lines[0].Text;
    // FIRST 0 too: a false condition alone leaves the server reading every row.
    EXPECT_NE(Lines[0].Text.find("SELECT FIRST 0 "), String::npos) << Lines[0].Text;
    EXPECT_NE(Lines[1].Text.find("SELECT Q.ID, Q.C FROM ("), String::npos) << Lines[1].Text;
    EXPECT_NE(Lines[2].Text.find("Q.ID IS NOT DISTINCT FROM :SF_0_0 OR "
                                 "Q.ID IS NOT DISTINCT FROM :SF_1_0"),
              String::npos)
        << Lines[2].Text;
    Lines.clear();
    // Every later block runs the statement the first one prepared.
    Monitor->SetTraceFlags(TraceFlag(tfQExecute) | TraceFlag(tfQPrepare));
    EXPECT_EQ(Query->RecordCount(), 30);
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "text 1");
    for (int I = 1; I < 10; ++I)
        Query->Next();
    EXPECT_EQ(Executed("SF_"), 0u);
    Query->Next();
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "text 11");
    EXPECT_EQ(Executed("SF_"), 1u);
    Query->Last();
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "text 30");
    EXPECT_EQ(Executed("SF_"), 1u);
    Query->First();
    EXPECT_EQ(Executed("SF_"), 0u);
}

TEST_F(JexSmartFetchTest, ARowDeletedBeforeItsBlockIsHandledAsRefreshHandlesIt) {
    Query->Open();
    Db->Execute("DELETE FROM W WHERE ID = 15");
    String Ids;
    for (Query->Next(); !Query->Eof(); Query->Next())
        Ids +=
            Query->FieldByName("ID")->AsString() + (Query->FieldByName("V")->IsNull() ? "" : ",");
    EXPECT_EQ(Ids.find("15,"), String::npos) << Ids;
    EXPECT_EQ(Query->RecordCount(), 29);
    Query->Close();
    Db->Execute("DELETE FROM W WHERE ID = 25");
    Query->Options().SetRemoveOnRefresh(false);
    Query->Open();
    Db->Execute("DELETE FROM W WHERE ID = 20");
    // Record 15 is gone since the first part: 19 is the 18th.
    for (int I = 1; I < 18; ++I)
        Query->Next();
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 19);
    EXPECT_THROW(Query->Next(), EDatabaseError);
    Db->Execute("INSERT INTO W (ID, V) VALUES (15, 'text 15')");
    Db->Execute("INSERT INTO W (ID, V) VALUES (20, 'text 20')");
    Db->Execute("INSERT INTO W (ID, V) VALUES (25, 'text 25')");
}

TEST_F(JexSmartFetchTest, FiltersLocalOrderEditsAndCachedUpdatesSeeWholeRecords) {
    Query->Open();
    Query->SetFilter("V = 'text 27'");
    Query->SetFiltered(true);
    EXPECT_EQ(Query->RecordCount(), 1);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 27);
    Query->SetFiltered(false);
    Query->SetIndexFieldNames("C DESC; ID");
    Query->First();
    EXPECT_EQ(Query->FieldByName("C")->AsString(), "c9");
    Query->SetIndexFieldNames("");
    Query->First();
    Query->Next();
    Query->Edit();
    Query->FieldByName("V")->SetAsString("edited");
    Query->Post();
    EXPECT_EQ(Db->QueryValue("SELECT V FROM W WHERE ID = 2"), "edited");
    Db->Execute("UPDATE W SET V = 'outside' WHERE ID = 3");
    Query->Refresh();
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 2);
    Query->Next();
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "outside");
    Db->Execute("UPDATE W SET V = 'text 3' WHERE ID = 3");
    Query->Close();
    Query->SetCachedUpdates(true);
    Query->Open();
    Query->Last();
    Query->Edit();
    Query->FieldByName("V")->SetAsString("cached");
    Query->Post();
    Query->ApplyUpdates();
    Query->CommitUpdates();
    EXPECT_EQ(Db->QueryValue("SELECT V FROM W WHERE ID = 30"), "cached");
    Db->Execute("UPDATE W SET V = 'text 2' WHERE ID = 2");
    Db->Execute("UPDATE W SET V = 'text 30' WHERE ID = 30");
}

TEST_F(JexSmartFetchTest, ATableFetchesItsKeysFirstToo) {
    auto Table = MakeComponent<TJexTable>();
    Table->SetConnection(Connection.get());
    Table->SetTableName("W");
    Table->SetFilterSQL("ID <= 5");
    Table->SmartFetch().SetEnabled(true);
    StartMonitor();
    Table->Open();
    EXPECT_EQ(Executed("SELECT Q.ID FROM ("), 1u);
    EXPECT_EQ(Table->RecordCount(), 5);
    EXPECT_EQ(Table->FieldByName("V")->AsString(), "text 1");
}

TEST_F(JexSmartFetchTest, ADetailFetchesItsRowsByKey) {
    Db->Execute("DELETE FROM ITEMS");
    Db->Execute("DELETE FROM ORDERS");
    Db->Execute("INSERT INTO ORDERS VALUES (1, 'one')");
    Db->Execute("INSERT INTO ORDERS VALUES (2, 'two')");
    Db->Execute("INSERT INTO ITEMS VALUES (10, 1, 'a')");
    Db->Execute("INSERT INTO ITEMS VALUES (11, 1, 'b')");
    Db->Execute("INSERT INTO ITEMS VALUES (20, 2, 'c')");
    auto Master = test::QueryOn(*Connection);
    Master->SetText("SELECT * FROM ORDERS ORDER BY ID");
    auto Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Master.get());
    auto Detail = Smart("SELECT * FROM ITEMS ORDER BY ID", 1);
    Detail->SetMasterSource(Source.get());
    Detail->SetMasterFields("ID");
    Detail->SetDetailFields("ORDER_ID");
    Master->Open();
    Detail->Open();
    String Names;
    for (; !Detail->Eof(); Detail->Next())
        Names += Detail->FieldByName("NAME")->AsString();
    Master->Next();
    for (; !Detail->Eof(); Detail->Next())
        Names += Detail->FieldByName("NAME")->AsString();
    EXPECT_EQ(Names, "abc");
}

// Blocks read the query's own rows as a derived table: NULL keys, groups, outer joins,
// byte-string keys, row limits, window values and joined tables with the same column
// names.
TEST_F(JexSmartFetchTest, EveryQueryShapeGivesTheRowsOfAPlainOpen) {
    const struct {
        const char* Text;
        const char* Keys;
        int32_t Block;
    } Cases[] = {
        {"SELECT K, V FROM NK WHERE V <> 'n2'", "K", 2},
        {"SELECT G, COUNT(*) AS C, MAX(V) AS M FROM NK GROUP BY G", "G", 2},
        {"SELECT P.ID, NK.K, NK.V FROM NKP P LEFT JOIN NK ON NK.K = P.ID", "K", 2},
        {"SELECT K, V FROM OK ORDER BY V", "", 2},
        {"SELECT FIRST 60 SKIP 5 ID, I FROM W ORDER BY ID", "", 10},
        {"SELECT ID, I FROM W ORDER BY ID OFFSET 2 ROWS FETCH NEXT 6 ROWS ONLY", "", 10},
        {"SELECT FIRST 5 SKIP 2 ID, I FROM W ORDER BY ID", "", 3},
        {"SELECT ID, ROW_NUMBER() OVER (ORDER BY ID DESC) AS RN FROM W WHERE ID <= 30", "", 4},
        {"SELECT ID, V FROM W WHERE ID <= 12 ORDER BY ID;", "", 5},
        {"SELECT ID, V FROM W WHERE ID <= 12 FOR UPDATE", "", 5},
        {"SELECT I.ID, I.NAME, O.ID AS OID, O.NAME AS ONAME FROM ITEMS I JOIN ORDERS O ON "
         "O.ID = I.ORDER_ID ORDER BY I.ID",
         "ID", 2},
        {"SELECT TS, V FROM TSK ORDER BY V", "TS", 2},
        {"SELECT T, V FROM TSK ORDER BY V DESC", "T", 3},
        {"SELECT ID, I + 1, V FROM W WHERE ID <= 12 ORDER BY ID", "", 5},
        {"SELECT * FROM (SELECT ID, V FROM W WHERE ID <= 3 UNION ALL SELECT ID + 9, V FROM W "
         "WHERE ID <= 3) U",
         "ID", 2},
        // Number keys out of order, below zero, of two fields, scaled, and a NULL beside
        // a -1: every key apart.
        {"SELECT -ID AS NID, S, V FROM W WHERE ID <= 40 ORDER BY ID", "NID", 7},
        {"SELECT CAST(-ID AS SMALLINT) AS NS, V FROM W WHERE ID <= 20 ORDER BY ID DESC", "NS", 6},
        {"SELECT ID / 10 AS HI, MOD(ID, 10) AS LO, V FROM W WHERE ID <= 30 ORDER BY ID DESC",
         "HI;LO", 4},
        {"SELECT CAST(CAST(ID AS NUMERIC(18,4)) / 8 AS NUMERIC(18,4)) AS Q, DP, V FROM W WHERE "
         "ID <= 20 ORDER BY ID DESC",
         "Q", 3},
        {"SELECT CAST(ID AS DOUBLE PRECISION) / 3 AS DQ, V FROM W WHERE ID <= 20 ORDER BY V", "DQ",
         3},
        {"SELECT IIF(V = 'a', -1, K) AS KM, V FROM NK WHERE V IN ('a', 'n1', 'c')", "KM", 2},
    };
    Db->Execute("DELETE FROM ITEMS");
    Db->Execute("DELETE FROM ORDERS");
    Db->Execute("INSERT INTO ORDERS VALUES (1, 'one')");
    Db->Execute("INSERT INTO ITEMS VALUES (10, 1, 'a')");
    Db->Execute("INSERT INTO ITEMS VALUES (11, 1, 'b')");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto Plain = test::QueryOn(*Connection);
        Plain->SetText(Case.Text);
        Plain->Open();
        auto Keys = Smart(Case.Text, Case.Block);
        Keys->SetKeyFields(Case.Keys);
        Keys->Open();
        // A plain open of a table without a key adds its row address.
        EXPECT_EQ(AllRows(*Keys, *Keys), AllRows(*Plain, *Keys));
        EXPECT_EQ(Keys->RecordCount(), Plain->RecordCount());
    }
}

// A key that does not name one row, or that cannot be read, refuses the open; the
// dataset opens again once the cause is gone.
TEST_F(JexSmartFetchTest, KeysThatCannotTellTheRowsApartAreRefused) {
    const struct {
        const char* Text;
        const char* Keys;
        const char* Message;
    } Cases[] = {
        {"SELECT K, V FROM NK", "K", "the key (K) is (NULL) in two rows"},
        {"SELECT G, V FROM NK ORDER BY V", "G", "the key (G) is (1) in two rows"},
        {"SELECT P.ID, NK.V FROM NKP P LEFT JOIN NK ON NK.K = P.ID + 10", "V",
         "the key (V) is (NULL) in two rows"},
        {"SELECT ID, V FROM W WHERE ID <= 3 WITH LOCK", "", SSmartFetchLock},
        {"SELECT ID, V FROM W WHERE ID <= 3 UNION ALL SELECT ID + 9, V FROM W WHERE ID <= 3", "ID",
         SSmartFetchUnion},
        {"SELECT V, I FROM W WHERE ID <= 3", "ID", "key field 'ID' is not among"},
        {"SELECT V, I FROM W WHERE ID <= 3", "", "key field 'ID' is not among"},
        {"SELECT 1 AS ONE, V FROM NK", "", SSmartFetchNoKeys},
        {"SELECT G, G + 0 AS G2, V FROM NK", "G;G2", "in two rows"},
        {"SELECT CAST(G AS NUMERIC(18,4)) AS NG, V FROM NK ORDER BY V DESC", "NG", "in two rows"},
        {"SELECT -ID / 2 AS H, V FROM W WHERE ID <= 9 ORDER BY ID DESC", "H", "in two rows"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto Q = Smart(Case.Text, 2);
        Q->SetKeyFields(Case.Keys);
        const String Message = Raised([&] { Q->Open(); });
        EXPECT_NE(Message.find(Case.Message), String::npos) << Message;
        EXPECT_FALSE(Q->Active());
        Q->SmartFetch().SetEnabled(false);
        Q->Open();
        EXPECT_FALSE(Q->Eof());
    }
}

// Aggregates switched on after the open see every record, not only those read so far.
TEST_F(JexSmartFetchTest, AggregatesSwitchedOnAfterTheOpenReadTheWaitingRecordsFirst) {
    TAggregate* Sum = Query->Aggregates().Add();
    Sum->SetExpression("SUM(I)");
    Sum->SetActive(true);
    Query->Open();
    Query->SetAggregatesActive(true);
    EXPECT_EQ(Sum->Value().AsString(), Db->QueryValue("SELECT SUM(I) FROM W WHERE ID <= 30"));
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 1);
    Query->Last();
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "text 30");
}

// The blocks read the rows of the open: a parameter the application changed since
// applies from the next open.
TEST_F(JexSmartFetchTest, BlocksReadWithTheParameterValuesOfTheOpen) {
    auto Q = Smart("SELECT ID, V FROM W WHERE ID <= :TOP ORDER BY ID", 3);
    Q->ParamByName("TOP")->SetAsInteger(11);
    Q->Open();
    Q->ParamByName("TOP")->SetAsInteger(1);
    String Ids;
    for (; !Q->Eof(); Q->Next())
        Ids += Q->FieldByName("ID")->AsString() + "=" + Q->FieldByName("V")->AsString() + ";";
    EXPECT_EQ(Ids, "1=text 1;2=text 2;3=text 3;4=text 4;5=text 5;6=text 6;7=;"
                   "8=text 8;9=text 9;10=text 10;11=text 11;");
    Q->Close();
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), 1);
}

// The application's Commit while records wait, also between blocks: reading on and
// Refresh work as they do for a dataset without SmartFetch.
TEST_F(JexSmartFetchTest, ReadingOnAndRefreshWorkAfterTheApplicationsCommit) {
    Query->Open();
    Connection->Commit();
    int32_t Count = 0;
    for (; !Query->Eof(); Query->Next(), ++Count) {
        const int32_t Id = Query->FieldByName("ID")->AsInteger();
        ASSERT_EQ(Query->FieldByName("V")->AsString(),
                  Id % 7 == 0 ? String() : "text " + std::to_string(Id));
        if (Id == 15) Connection->Commit();
    }
    EXPECT_EQ(Count, 30);
    Db->Execute("UPDATE W SET V = 'outside' WHERE ID = 30");
    Query->Refresh();
    EXPECT_EQ(Query->RecordCount(), 30);
    Query->Last();
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "outside");
    Db->Execute("UPDATE W SET V = 'text 30' WHERE ID = 30");
}

// A field's value exactly: a date-time to the 1/10 000 second; Fold: text as the
// case-insensitive collation compares it (the generated texts are ASCII).
String ExactText(const TField& Field, bool Fold = false) {
    if (Field.IsNull()) return "<null>";
    switch (Field.DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return std::to_string(std::llround(Field.AsDateTime() * 864000000.0));
    default:
        return Fold ? UpperCase(Field.AsString()) : Field.AsString();
    }
}

// The values of Shape's fields in each record of D, and the key of each as stored and
// as the server compares it.
struct TReadRows {
    std::vector<String> Rows;
    std::vector<String> Keys;
    std::vector<String> ServerKeys;
};

// The values of Shape's fields in D's current record.
String RowOf(const TDataSet& D, const TDataSet& Shape) {
    String Row;
    for (int32_t I = 0; I < Shape.Fields().Count(); ++I)
        Row += ExactText(*D.FieldByName(Shape.Fields()[I]->FieldName())) + "|";
    return Row;
}

TReadRows ReadRows(TDataSet& D, const TDataSet& Shape, const String& KeyFields) {
    TReadRows Read;
    for (D.First(); !D.Eof(); D.Next()) {
        const String Row = RowOf(D, Shape);
        String Key;
        String ServerKey;
        for (const String& Name : SplitFieldList(KeyFields)) {
            Key += ExactText(*D.FieldByName(Name)) + "|";
            ServerKey += ExactText(*D.FieldByName(Name), true) + "|";
        }
        Read.Rows.push_back(Row);
        Read.Keys.push_back(Key);
        Read.ServerKeys.push_back(ServerKey);
    }
    return Read;
}

size_t CountOf(const std::vector<String>& Values, const String& Value) {
    return size_t(std::count(Values.begin(), Values.end(), Value));
}

// Rows of an order with ties under a row limit: as many as a plain open gives, with the
// same ordered values, each one a row of the table as it stands.
void ExpectTiedRows(TJexConnection& Connection, TDataSet& D, const char* Tied,
                    const std::vector<String>& Got, const std::vector<String>& Want) {
    ASSERT_EQ(Got.size(), Want.size());
    const int32_t Position = D.FieldByName(Tied)->Index();
    const auto Folded = [Position](const String& Row) {
        size_t From = 0;
        for (int32_t I = 0; I < Position; ++I)
            From = Row.find('|', From) + 1;
        return UpperCase(Row.substr(From, Row.find('|', From) - From));
    };
    auto Table = test::QueryOn(Connection);
    Table->SetText("SELECT * FROM G");
    Table->Open();
    std::vector<String> Rows;
    for (; !Table->Eof(); Table->Next())
        Rows.push_back(RowOf(*Table, D));
    for (size_t Row = 0; Row < Got.size(); ++Row) {
        EXPECT_EQ(Folded(Got[Row]), Folded(Want[Row])) << "row " << Row;
        EXPECT_EQ(CountOf(Rows, Got[Row]), 1u) << "row " << Row << ": " << Got[Row];
    }
}

// Generated shapes, keys and parameter values over the generated tables. The parameter
// changes after each open: the rows stay those of the open, also when the application
// commits between blocks. SmartFetch refuses only a key two rows hold alike (a query
// that limits its rows opens whole); a refresh only where the server finds more than
// the record's row for its key.
TEST_F(JexSmartFetchTest, GeneratedQueriesGiveTheRowsOfAPlainOpen) {
    const struct {
        const char* Text;
        std::vector<const char*> Keys;
        // The query limits its rows: it opens with whole rows, its keys unchecked.
        bool Limited = false;
        // The field the rows are ordered by with ties: which of the tied rows come is the
        // server's choice.
        const char* Tied = nullptr;
    } Shapes[] = {
        {"SELECT ID, K, U, TS, N FROM G WHERE N <= :P ORDER BY ID", {"ID", "U", "TS", "K", "ID;K"}},
        {"SELECT FIRST 12 SKIP 3 ID, U, TS FROM G WHERE N <= :P ORDER BY ID",
         {"ID", "U", "TS"},
         true},
        {"SELECT ID, U, N + 1, TS FROM G WHERE N <= :P ORDER BY ID", {"ID", "U"}},
        {"SELECT G.ID, G.U, J.ID AS JID, J.W FROM G LEFT JOIN GJ J ON J.GID = G.ID "
         "WHERE G.N <= :P ORDER BY G.ID",
         {"ID", "JID"}},
        {"SELECT K, COUNT(*) AS C, MAX(N) AS M FROM G WHERE N <= :P GROUP BY K ORDER BY 3", {"K"}},
        {"SELECT ID, U, ROW_NUMBER() OVER (ORDER BY ID DESC) AS RN FROM G WHERE N <= :P "
         "ORDER BY ID",
         {"ID", "U"}},
        {"SELECT ID, U, TS FROM G WHERE N <= :P ORDER BY ID ROWS 4 TO 14", {"ID", "TS"}, true},
        {"SELECT ID, V FROM GNK WHERE ID <= :P ORDER BY ID ROWS 2 TO 9", {"", "ID"}, true},
        // Orders with ties (K in a case-insensitive collation) under a row limit: any of
        // the tied rows may be picked, by each statement anew.
        {"SELECT FIRST 5 SKIP 3 K, ID, N FROM G WHERE N <= :P ORDER BY 1 DESC", {"ID"}, true, "K"},
        {"SELECT ID, K FROM G WHERE N <= :P ORDER BY K ROWS 3 TO 9", {"ID"}, true, "K"},
        {"SELECT ID, K, TS FROM G WHERE N <= :P ORDER BY K OFFSET 4 ROWS FETCH NEXT 7 ROWS ONLY",
         {"ID"},
         true,
         "K"},
    };
    int32_t Refused = 0;
    int32_t Refreshed = 0;
    int32_t RefreshRefused = 0;
    for (const auto& Shape : Shapes)
        for (const char* Keys : Shape.Keys)
            for (const int32_t Top : {12, 30}) {
                SCOPED_TRACE(String(Shape.Text) + " by (" + Keys +
                             ") with P = " + std::to_string(Top));
                // Without KeyFields the keyless table's rows are found by their address.
                const String KeyNames = *Keys != '\0' ? String(Keys) : "RDB$DB_KEY";
                auto Plain = test::QueryOn(*Connection);
                Plain->SetText(Shape.Text);
                Plain->ParamByName("P")->SetAsInteger(Top);
                // Read whole before the commit below.
                Plain->SetFetchAll(true);
                Plain->Open();

                auto Fetched = Smart(Shape.Text, 4);
                Fetched->SetKeyFields(Keys);
                Fetched->ParamByName("P")->SetAsInteger(Top);
                const String Message = Raised([&] { Fetched->Open(); });
                if (Fetched->Active()) {
                    Fetched->ParamByName("P")->SetAsInteger(Top - 9);
                    // The application commits after the first block.
                    Fetched->Next();
                    Connection->Commit();
                    const TReadRows Got = ReadRows(*Fetched, *Fetched, KeyNames);
                    const TReadRows Want = ReadRows(*Plain, *Fetched, KeyNames);
                    if (Shape.Tied != nullptr)
                        ExpectTiedRows(*Connection, *Fetched, Shape.Tied, Got.Rows, Want.Rows);
                    else
                        EXPECT_EQ(Got.Rows, Want.Rows);
                    for (const String& Key : Want.Keys)
                        EXPECT_TRUE(Shape.Limited || CountOf(Want.Keys, Key) == 1)
                            << "not refused: " << Key;
                } else if (Message.find("in two rows") != String::npos) {
                    ++Refused;
                    const TReadRows Want = ReadRows(*Plain, *Plain, KeyNames);
                    EXPECT_TRUE(
                        std::any_of(Want.Keys.begin(), Want.Keys.end(),
                                    [&](const String& K) { return CountOf(Want.Keys, K) > 1; }))
                        << Message;
                } else {
                    ADD_FAILURE() << Message;
                }

                auto Full = test::QueryOn(*Connection);
                Full->SetText(Shape.Text);
                Full->SetKeyFields(Keys);
                Full->Options().SetFullRefresh(true);
                Full->ParamByName("P")->SetAsInteger(Top);
                Full->Open();
                Full->ParamByName("P")->SetAsInteger(Top - 9);
                const TReadRows Want = ReadRows(*Plain, *Full, KeyNames);
                // A refresh reads the limited query again, whose ties may fall otherwise.
                if (Shape.Tied != nullptr) continue;
                size_t Row = 0;
                for (Full->First(); !Full->Eof(); Full->Next(), ++Row) {
                    ASSERT_LT(Row, Want.Rows.size());
                    const String Refresh = Raised([&] { Full->RefreshRecord(); });
                    if (CountOf(Want.ServerKeys, Want.ServerKeys[Row]) > 1) {
                        EXPECT_NE(Refresh.find("in more than one row"), String::npos)
                            << "row " << Row << ": " << Refresh;
                        ++RefreshRefused;
                    } else {
                        EXPECT_EQ(Refresh, "<nothing raised>") << "row " << Row;
                        ++Refreshed;
                    }
                    EXPECT_EQ(RowOf(*Full, *Full), Want.Rows[Row]) << "row " << Row;
                }
                EXPECT_EQ(Row, Want.Rows.size());
            }
    // The generator gives both answers.
    EXPECT_GT(Refused, 0);
    EXPECT_GT(Refreshed, 0);
    EXPECT_GT(RefreshRefused, 0);
}

// Random steps of a user (moves, Locate, edits posted or cancelled, inserts, appends,
// deletes, a refresh of all or of the record, a filter, a local order, a reopen) on two
// tables alike, one read with SmartFetch in small blocks and one whole: after each step
// both show the same record, count and place, and now and then the same records.
TEST_F(JexSmartFetchTest, GeneratedStepsShowWhatAWholeReadShows) {
    for (const char* Table : {"SFA", "SFB"}) {
        Db->Execute(std::string("RECREATE TABLE ") + Table +
                    " (ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, V VARCHAR(20), "
                    "M BLOB SUB_TYPE TEXT)");
        Db->Execute(std::string("EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= 50) "
                                "DO BEGIN INSERT INTO ") +
                    Table +
                    " VALUES (:K, MOD(:K * 7, 13), 'v' || :K, IIF(MOD(:K, 4) = 0, NULL, "
                    "'memo ' || :K)); K = K + 1; END END");
    }
    auto Fetched = Smart("SELECT ID, I, V, M FROM SFA ORDER BY ID", 4);
    auto Whole = test::QueryOn(*Connection);
    Whole->SetText("SELECT ID, I, V, M FROM SFB ORDER BY ID");
    // SmartFetch counts every row from the open on.
    Whole->SetFetchAll(true);
    TJexQuery* const Both[] = {Fetched.get(), Whole.get()};
    std::mt19937 Random(31);
    const auto Any = [&](int32_t From, int32_t To) {
        return std::uniform_int_distribution<int32_t>(From, To)(Random);
    };
    const auto Walk = [](TDataSet& D) {
        String Text;
        for (D.First(); !D.Eof(); D.Next())
            Text += RowText(D) + "\n";
        return Text;
    };
    for (TJexQuery* Q : Both)
        Q->Open();
    int32_t NextId = 51;
    for (int32_t Step = 0; Step < 400; ++Step) {
        const int32_t Kind = Any(0, 12);
        // The same step with the same values on both.
        const int32_t By = Any(-7, 7), Id = Any(1, NextId), Field = Any(0, 2), Value = Any(0, 20);
        const bool Cancelled = Any(0, 3) == 0;
        const String Filter = "I > " + std::to_string(Any(0, 12));
        // Once set, an order is only replaced: where a record inserted among fetched
        // ones goes when the order is cleared depends on how the rows came in blocks.
        const char* const Orders[] = {"ID", "I DESC; ID", "V; ID"};
        const char* const Order = Orders[Any(0, 2)];
        std::vector<bool> Located;
        for (TJexQuery* Q : Both) {
            switch (Kind) {
            case 0:
                Q->First();
                break;
            case 1:
                Q->Last();
                break;
            case 2:
                Q->MoveBy(By);
                break;
            case 3:
                Located.push_back(Q->Locate("ID", Variant(Id), {}));
                break;
            case 4:
            case 5:
            case 6: {
                if (Q->IsEmpty()) break;
                if (Kind == 4) {
                    Q->Edit();
                } else {
                    Kind == 5 ? Q->Append() : Q->Insert();
                    Q->FieldByName("ID")->SetAsInteger(NextId);
                }
                TField& Changed = *Q->Fields()[1 + Field];
                if (Value == 0)
                    Changed.Clear();
                else if (Field == 0)
                    Changed.SetAsInteger(Value);
                else
                    Changed.SetAsString((Field == 1 ? "w" : "memo ") + std::to_string(Value));
                Cancelled ? Q->Cancel() : Q->Post();
                break;
            }
            case 7:
                if (!Q->IsEmpty()) Q->Delete();
                break;
            case 8:
                Q->Refresh();
                break;
            case 9:
                if (!Q->IsEmpty()) Q->RefreshRecord();
                break;
            case 10:
                Q->SetFilter(Filter);
                Q->SetFiltered(!Q->Filtered());
                break;
            case 11:
                Q->SetIndexFieldNames(Order);
                break;
            default:
                Q->Close();
                Q->Open();
                break;
            }
        }
        if ((Kind == 5 || Kind == 6) && !Cancelled) ++NextId;
        SCOPED_TRACE("step " + std::to_string(Step) + ", kind " + std::to_string(Kind));
        ASSERT_TRUE(Located.empty() || Located[0] == Located[1]);
        ASSERT_EQ(Fetched->RecordCount(), Whole->RecordCount());
        ASSERT_EQ(Fetched->RecNo(), Whole->RecNo());
        ASSERT_EQ(Fetched->Eof(), Whole->Eof());
        if (!Whole->IsEmpty()) {
            ASSERT_EQ(RowText(*Fetched), RowText(*Whole));
        }
        if (Step % 25 == 24) {
            ASSERT_EQ(Walk(*Fetched), Walk(*Whole));
        }
    }
    ASSERT_EQ(Walk(*Fetched), Walk(*Whole));
}

} // namespace
} // namespace zemfa
