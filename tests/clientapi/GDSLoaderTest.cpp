// ctest-labels: embedded
// The bulk loader against the embedded engine: every Firebird 3 scalar type through
// 100 000 rows, batches sent as rows start, table and column names that need quotes,
// checked column indexes and row order, and the reset-to-null option.
#include "clientapi/GDSLoader.h"

#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Puts each char of Text into one element of a varByte array whose bounds are inclusive: "b12"
// gives bounds 0 to 2. The callers here pass at least one character, so the upper bound does not
// drop to -1.
Variant Bytes(const String& Text) {
    Variant A = VarArrayCreate({0, static_cast<int32_t>(Text.size()) - 1}, varByte);
    for (size_t I = 0; I < Text.size(); ++I)
        VarArrayPut(A, Variant(static_cast<uint8_t>(Text[I])), {static_cast<int32_t>(I)});
    return A;
}

// One column of the type table: its name and SQL type, the value of row R, and a
// condition that holds exactly when the stored value is that value.
struct TColumnCase {
    // Used three times: in the CREATE TABLE of the suite, as the column given to the loader, and
    // inside Check. A new name must therefore be valid unquoted in all three.
    const char* Name;
    const char* Type;
    // R is the zero-based row number, which the test also stores as ID. That is why Check can
    // compute the expected value from ID alone.
    std::function<Variant(int32_t)> Value;
    // Evaluated by the server over the stored column, so a value that was changed on its way in is
    // not hidden by the same conversion on its way back.
    const char* Check;
};

// Builds the timestamp as text with four fraction digits. R = 1234 is one day after 2001-01-01 and
// 234 * 86 = 20124 seconds, with 1234 % 7 = 2, so the result is "2001-01-02 05:35:24.2000". The TS
// check rebuilds the same moment with DATEADD, where the fraction is 2 * 100 milliseconds.
String TimeStampText(int32_t R) {
    uint16_t Y, M, D;
    DecodeDate(EncodeDate(2001, 1, 1) + R / 1000, Y, M, D);
    // At most 999 * 86 = 85914 seconds, which is less than a day, so the time never runs over into
    // the next date.
    const int32_t Seconds = (R % 1000) * 86;
    char Text[40];
    std::snprintf(Text, sizeof(Text), "%04u-%02u-%02u %02d:%02d:%02d.%04d", Y, M, D, Seconds / 3600,
                  Seconds / 60 % 60, Seconds % 60, (R % 7) * 1000);
    return Text;
}

// The order matters: case C becomes loader column C + 1, after ID. Values and checks are written
// for R from 0 to 99999, so more rows need the ranges looked at again.
std::vector<TColumnCase> ColumnCases() {
    // The formulas are chosen to fit their types to the last row. SI stays within -15000 to 14999.
    // BI reaches 99999 * 92233720368547, just under the 64-bit limit. F counts in quarters up to
    // 24999.75, which a FLOAT holds exactly, so plain equality works in its check.
    return {
        {"SI", "SMALLINT",
         [](int32_t R) { return Variant(static_cast<int16_t>(R % 30000 - 15000)); },
         "SI = MOD(ID, 30000) - 15000"},
        {"BI", "BIGINT", [](int32_t R) { return Variant(int64_t{R} * 92233720368547); },
         "BI = CAST(ID AS BIGINT) * 92233720368547"},
        {"F", "FLOAT", [](int32_t R) { return Variant(R / 4.0); }, "F = ID / 4e0"},
        {"D", "DOUBLE PRECISION", [](int32_t R) { return Variant(R * 1.5 + 0.1); },
         "D = ID * 1.5e0 + 0.1e0"},
        {"N92", "NUMERIC(9,2)", [](int32_t R) { return Variant(std::to_string(R) + ".25"); },
         "N92 = ID + 0.25"},
        {"N184", "NUMERIC(18,4)",
         [](int32_t R) {
             char Text[40];
             // Writing nine zeros after R multiplies it by 1000000000 without arithmetic: R =
             // 12345 gives "12345000000000.2345". The largest row fills all 18 digits of the type,
             // more than a double can carry exactly, hence the text.
             std::snprintf(Text, sizeof(Text), "%d000000000.%04d", R, R % 10000);
             return Variant(String(Text));
         },
         "N184 = CAST(ID AS BIGINT) * 1000000000 + MOD(ID, 10000) / 10000.0000"},
        {"N41", "NUMERIC(4,1)",
         [](int32_t R) {
             // R = 12345 gives 345 / 10 = 34 and 12345 % 10 = 5, so "34.5". The value never
             // exceeds 99.9.
             return Variant(std::to_string(R % 1000 / 10) + "." + std::to_string(R % 10));
         },
         "N41 = MOD(ID, 1000) / 10.0"},
        {"DC", "DECIMAL(15,2)", [](int32_t R) { return Variant(R * 3 / 4.0); },
         "DC = ID * 3 / 4.00"},
        {"DT", "DATE", [](int32_t R) { return VarFromDateTime(EncodeDate(2000, 1, 1) + R % 5000); },
         "DT = DATE '2000-01-01' + MOD(ID, 5000)"},
        {"TM", "TIME",
         [](int32_t R) {
             // There are more rows than seconds in a day, so the time wraps: R = 99999 becomes
             // second 13599, which is 03:46:39, plus 900 milliseconds.
             const int32_t S = R % 86400;
             return VarFromDateTime(
                 EncodeTime(static_cast<uint16_t>(S / 3600), static_cast<uint16_t>(S / 60 % 60),
                            static_cast<uint16_t>(S % 60), static_cast<uint16_t>(R % 10 * 100)));
         },
         "TM = DATEADD(MOD(ID, 10) * 100 MILLISECOND TO TIME '00:00:00' + MOD(ID, 86400))"},
        {"TS", "TIMESTAMP", [](int32_t R) { return Variant(TimeStampText(R)); },
         "TS = DATEADD(MOD(ID, 7) * 100 MILLISECOND TO DATEADD(MOD(ID, 1000) * 86 SECOND TO "
         "TIMESTAMP '2001-01-01 00:00:00' + ID / 1000))"},
        {"C", "CHAR(10)", [](int32_t R) { return Variant("c" + std::to_string(R)); },
         "C = 'c' || ID"},
        {"V", "VARCHAR(20)",
         [](int32_t R) {
             // Every tenth row is null, so nulls and values mix within one batch. The other rows
             // carry a two-byte and a three-byte UTF-8 character, which would not compare equal if
             // the connection's character set were mishandled.
             return R % 10 == 0 ? Null() : Variant("v\xC3\xA9\xE2\x82\xAC" + std::to_string(R));
         },
         "(MOD(ID, 10) = 0 AND V IS NULL OR V = 'v\xC3\xA9\xE2\x82\xAC' || ID)"},
        {"O", "VARCHAR(8) CHARACTER SET OCTETS", [](int32_t R) { return Bytes(std::to_string(R)); },
         "O = CAST(CAST(ID AS VARCHAR(8)) AS VARCHAR(8) CHARACTER SET OCTETS)"},
        {"B", "BOOLEAN", [](int32_t R) { return Variant(R % 2 == 1); }, "B = (MOD(ID, 2) = 1)"},
        {"BT", "BLOB SUB_TYPE TEXT",
         [](int32_t R) { return Variant("text \xC3\xA9 " + std::to_string(R)); },
         "BT = 'text \xC3\xA9 ' || ID"},
        {"BB", "BLOB SUB_TYPE BINARY", [](int32_t R) { return Bytes("b" + std::to_string(R)); },
         "CAST(BB AS VARCHAR(20) CHARACTER SET OCTETS) = "
         "CAST('b' || ID AS VARCHAR(20) CHARACTER SET OCTETS)"},
    };
}

// One database serves the whole suite, while each test gets its own connection, transaction and
// loader. The tests write through that transaction and read back through Query in the same one, so
// uncommitted rows are visible to them. TearDown rolls back, and the exact counts in the tests
// depend on the tables being empty again.
class GDSLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("loader.fdb");
        // Building the statement from ColumnCases keeps table L in step with the columns the
        // loader is given; a new case needs no change here.
        String Table = "CREATE TABLE L (ID INTEGER NOT NULL";
        for (const TColumnCase& Case : ColumnCases())
            Table += String(", ") + Case.Name + " " + Case.Type;
        Db->Execute(Table + ")");
        // The primary key is what UPDATE OR INSERT matches on, and what makes a repeated ID fail
        // in the failing-row test.
        Db->Execute("CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)");
        Db->Execute("CREATE TABLE \"Order Lines\" (\"Line No\" INTEGER, \"v\" INTEGER)");
        // Inside a quoted name a doubled quote stands for one, so the stored name is My "Tab".
        Db->Execute("CREATE TABLE \"My \"\"Tab\"\"\" (ID INTEGER)");
        // Unquoted, so the server stores the name as TLOW.
        Db->Execute("CREATE TABLE tlow (ID INTEGER)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        // The string values and the literals in the check conditions are UTF-8 bytes, so both
        // sides need this character set.
        Connection.SetCharset("UTF8");
        Connection.Connect("");
        // The transaction must know its connection before it starts, and the connection must be
        // open by then.
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        Loader.SetConnection(&Connection);
        Loader.SetTransaction(&Transaction);
    }
    // Goes from user to used: the loader lets go of its command first, then the transaction ends,
    // then the connection closes.
    void TearDown() override {
        Loader.Reset();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }
    // Returns the single value of a SELECT as text. The statement is wrapped in a block that
    // selects into one VARCHAR(200), so counts and strings come back the same way. SQL must have
    // one column and no INTO, and more than one row is a server error. No row leaves R null and
    // gives "null".
    String Query(const String& SQL) {
        TGDSCommand C;
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL("EXECUTE BLOCK RETURNS (R VARCHAR(200)) AS BEGIN " + SQL +
                 " INTO :R; SUSPEND; END");
        // The output parameter is described by hand and has to agree with the RETURNS clause in
        // name, type and size.
        TParamDesc* Out = C.AddParam();
        Out->SetName("R");
        Out->SetParamType(pdOutput);
        Out->SetDataType(dtString);
        Out->SetSize(200);
        C.Prepare();
        C.Execute();
        // The row made by SUSPEND is fetched here, so Out is read only after this call and copied
        // into Result before Close.
        C.ExecuteNext();
        const String Result = Out->GetNull() ? "null" : Out->GetValue().AsString();
        C.Close();
        return Result;
    }
    // Runs inside the test's transaction, so TearDown takes these changes back too.
    void Exec(const String& SQL) {
        TGDSCommand C;
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL(SQL);
        C.Execute();
    }
    // Loads K (ID, V) with Rows rows of ID = r + 1, V = 10 * (r + 1).
    void LoadK(int32_t Rows) {
        // Load is left to the caller. With the default batch of 50 and the few rows the tests ask
        // for, all of them are still waiting when this returns.
        Loader.SetTableName("K");
        // Without this, a second use within one test would add ID and V to the columns already
        // there.
        Loader.ClearColumns();
        Loader.AddColumn("ID");
        Loader.AddColumn("V");
        Loader.Prepare();
        for (int32_t R = 1; R <= Rows; ++R) {
            Loader.PutColumnData(0, R, Variant(R));
            Loader.PutColumnData(1, R, Variant(10 * R));
        }
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    // Declared after the connection and the transaction, so it is destroyed before the two objects
    // it points to.
    TGDSLoader Loader;
};

EmbeddedDatabase* GDSLoaderTest::Db = nullptr;

TEST_F(GDSLoaderTest, EveryScalarTypeOfAHundredThousandRowsReadsBackEqual) {
    constexpr int32_t Rows = 100000;
    const std::vector<TColumnCase> Cases = ColumnCases();
    Loader.SetTableName("L");
    Loader.AddColumn("ID");
    for (const TColumnCase& Case : Cases)
        Loader.AddColumn(Case.Name);
    Loader.Prepare();
    EXPECT_EQ(Loader.GetGeneratedRows(), 50);
    for (int32_t R = 0; R < Rows; ++R) {
        // The loader numbers rows from 1, while R and ID start at 0.
        Loader.PutColumnData(0, R + 1, Variant(R));
        for (size_t C = 0; C < Cases.size(); ++C)
            Loader.PutColumnData(static_cast<int32_t>(C + 1), R + 1, Cases[C].Value(R));
    }
    // Row 100000 fills the last batch of 50, but no further row starts to send it, so Load has to.
    Loader.Load();
    EXPECT_EQ(Loader.GetLoadedRows(), Rows);
    Loader.Finish();
    // The IDs 0 to 99999 add up to 99999 * 100000 / 2 = 4999950000, which would show a lost or
    // doubled row.
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(ID) FROM L"), "100000,4999950000");
    // A row whose stored value is wrong fails the condition and lowers the count, so the count has
    // to be the full number of rows.
    for (const TColumnCase& Case : Cases)
        EXPECT_EQ(Query(String("SELECT COUNT(*) FROM L WHERE ") + Case.Check), "100000")
            << Case.Name;
}

TEST_F(GDSLoaderTest, FullBatchesGoWhenTheNextRowStarts) {
    // 120 rows, 50 a batch: sent as rows 51 and 101 start, the last 20 by Load.
    Loader.SetTableName("K");
    Loader.AddColumn("ID");
    Loader.AddColumn("V");
    Loader.Prepare();
    EXPECT_EQ(Loader.GetInsertHeader(), "INSERT INTO K(ID,V) VALUES (");
    // The statement has parameters for one row only, although a batch holds 50; the rows are items
    // of the parameters, not more SQL text.
    EXPECT_EQ(Loader.GetCommand().GetUserSQL(), "INSERT INTO K(ID,V) VALUES (:P0,:P1)");
    std::vector<int32_t> LoadedAt;
    for (int32_t R = 1; R <= 120; ++R) {
        Loader.PutColumnData(0, R, Variant(R));
        // Taken after the first column of row R, so index 49 belongs to row 50 and index 50 to row
        // 51. The count is still 0 with row 50 begun and turns to 50 with row 51.
        LoadedAt.push_back(Loader.GetLoadedRows());
        Loader.PutColumnData(1, R, Variant(10 * R));
    }
    EXPECT_EQ(LoadedAt[49], 0);
    EXPECT_EQ(LoadedAt[50], 50);
    EXPECT_EQ(LoadedAt[100], 100);
    Loader.Load();
    EXPECT_EQ(Loader.GetLoadedRows(), 120);
    // 10 * (1 + ... + 120) = 10 * 7260 = 72600.
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(V) FROM K"), "120,72600");
}

TEST_F(GDSLoaderTest, ModesAndProperties) {
    Loader.SetProp(pidInsertMode, Variant(uint8_t{1}));
    Loader.SetProp(pidRowsPerBatch, Variant(int32_t{30}));
    Variant Value;
    ASSERT_TRUE(Loader.GetProp(pidInsertMode, Value));
    EXPECT_EQ(Value.AsInteger(), 1);
    ASSERT_TRUE(Loader.GetProp(pidRowsPerBatch, Value));
    EXPECT_EQ(Value.AsInteger(), 30);
    EXPECT_THROW(Loader.SetProp(pidRowsPerBatch, Variant(int32_t{0})), Exception);

    Loader.SetTableName("K");
    Loader.AddColumn("ID");
    Loader.AddColumn("V");
    // Fewer rows than a batch: the batch is that many rows.
    Loader.Prepare(20);
    EXPECT_EQ(Loader.GetGeneratedRows(), 20);
    // rfind with position 0 can match only at the start, so this is a prefix test. Mode 1 is the
    // one that writes UPDATE OR INSERT.
    EXPECT_EQ(Loader.GetInsertHeader().rfind("UPDATE OR INSERT INTO K(", 0), 0u);
    // Prepare was told 20 rows, yet 45 are accepted: the number sets the batch size and is no
    // upper limit.
    for (int32_t R = 1; R <= 45; ++R) {
        // R = 1 and R = 16 both give key 2, so a key also repeats within one batch of 20.
        Loader.PutColumnData(0, R, Variant(R % 15 + 1)); // keys repeat: updates
        Loader.PutColumnData(1, R, Variant(R));
    }
    Loader.Load();
    // Each of the 15 keys is written three times and the last write stays. Those are rows 31 to
    // 45, whose sum is 15 * 38 = 570.
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(V) FROM K"), "15,570");

    Loader.Reset();
    // SetProp takes the unknown mode; it is refused when Prepare has to build the statement.
    Loader.SetProp(pidInsertMode, Variant(uint8_t{7}));
    EXPECT_THROW(Loader.Prepare(), EAssertionFailed);
}

TEST_F(GDSLoaderTest, NamesAreQuotedWhereTheServerNeedsIt) {
    struct TCase {
        const char* Table;
        std::vector<String> Columns;
        bool QuoteNames;
        const char* Header;
        const char* Check;
    };
    // The first case needs quotes because of the blank even with QuoteNames off, and its second
    // column arrives already quoted and keeps its lower case. In the second case id is raised to
    // upper case before it is quoted. The third gets no quotes, only upper case.
    const TCase Cases[] = {
        {"Order Lines",
         {"Line No", "\"v\""},
         false,
         "INSERT INTO \"Order Lines\"(\"Line No\",\"v\") VALUES (",
         "SELECT COUNT(*) || ',' || SUM(\"v\") FROM \"Order Lines\""},
        {"My \"Tab\"",
         {"id"},
         true,
         "INSERT INTO \"My \"\"Tab\"\"\"(\"ID\") VALUES (",
         "SELECT COUNT(*) || ',' || SUM(ID) FROM \"My \"\"Tab\"\"\""},
        {"tlow",
         {"id"},
         false,
         "INSERT INTO TLOW(ID) VALUES (",
         "SELECT COUNT(*) || ',' || SUM(ID) FROM TLOW"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Table);
        Loader.Reset();
        // The column list is cleared apart from Reset, so that one case's columns do not carry
        // over into the next.
        Loader.ClearColumns();
        Loader.SetTableName(Case.Table);
        Loader.SetQuoteNames(Case.QuoteNames);
        for (const String& Column : Case.Columns)
            Loader.AddColumn(Column);
        Loader.Prepare();
        EXPECT_EQ(Loader.GetInsertHeader(), Case.Header);
        for (int32_t R = 1; R <= 3; ++R)
            for (size_t C = 0; C < Case.Columns.size(); ++C)
                Loader.PutColumnData(static_cast<int32_t>(C), R, Variant(R));
        Loader.Load();
        // Every column of row R holds R, so three rows sum to 1 + 2 + 3 = 6.
        EXPECT_EQ(Query(Case.Check), "3,6");
    }
    // A table name that tries to be more than a name stays one: no such table.
    LoadK(2);
    Loader.Load();
    Loader.Reset();
    Loader.ClearColumns();
    Loader.SetQuoteNames(false);
    Loader.SetTableName("K(ID) VALUES (9); DELETE FROM K; --");
    Loader.AddColumn("ID");
    EXPECT_THROW(Loader.Prepare(), EJexError);
    // The two rows loaded before are still there, so neither statement inside the name was run.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM K"), "2");
}

TEST_F(GDSLoaderTest, ColumnIndexesAndRowOrderAreChecked) {
    LoadK(3);
    // Out of range: nothing is written, the loader goes on.
    EXPECT_THROW(Loader.PutColumnData(2, 4, Variant(1)), EListError);
    // Columns 0 and 1 exist, so 2 and -1 are the nearest indexes outside.
    EXPECT_THROW(Loader.PutColumnData(-1, 4, Variant(1)), EListError);
    // An earlier row, a skipped row, row 0.
    EXPECT_THROW(Loader.PutColumnData(0, 2, Variant(1)), Exception);
    // Row 3 is the current one, so only rows 3 and 4 would be accepted.
    EXPECT_THROW(Loader.PutColumnData(0, 5, Variant(1)), Exception);
    EXPECT_THROW(Loader.PutColumnData(0, 0, Variant(1)), Exception);
    // Row 4 is still the next one, which shows that the refused calls did not move the current
    // row.
    Loader.PutColumnData(0, 4, Variant(4));
    Loader.PutColumnData(1, 4, Variant(40));
    Loader.Load();
    EXPECT_EQ(Query("SELECT COUNT(*) || ',' || SUM(V) FROM K"), "4,100");
    // Not prepared (again): refused.
    Loader.Finish();
    EXPECT_THROW(Loader.PutColumnData(0, 1, Variant(1)), Exception);
}

// A failing row is named by the row number its values were given with, in a batch sent
// as a row starts and in the last one; the batches sent before stay in the transaction,
// none of the failing batch's rows do.
TEST_F(GDSLoaderTest, AFailingRowIsNamedAsTheCallerNumberedIt) {
    // Row 733 lies in the batch 701 to 750, sent when row 751 starts. Row 990 lies in 951 to 1000,
    // which only Load sends.
    for (const int32_t Bad : {733, 990}) {
        SCOPED_TRACE(Bad);
        Exec("DELETE FROM K");
        // This row takes ID -1, so the bad row, which is given -1 too, breaks the primary key.
        Exec("INSERT INTO K (ID, V) VALUES (-1, 0)");
        Loader.Reset();
        Loader.SetTableName("K");
        Loader.ClearColumns();
        Loader.AddColumn("ID");
        Loader.AddColumn("V");
        Loader.Prepare();
        try {
            for (int32_t R = 1; R <= 1000; ++R) {
                Loader.PutColumnData(0, R, Variant(R == Bad ? -1 : R));
                Loader.PutColumnData(1, R, Variant(R));
            }
            Loader.Load();
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            // The number is the caller's, 733, and not 33, its place within the batch.
            const String Named = "\rAt batch row: " + std::to_string(Bad);
            EXPECT_TRUE(E.Message().ends_with(Named)) << E.Message();
        }
        // The rows of the full batches before the bad one: 733 / 50 * 50 = 700, and 950 for row
        // 990.
        const int32_t Before = Bad / 50 * 50;
        // ID > 0 leaves out the row with -1. Count and maximum together show that good rows of the
        // failing batch, such as 701 to 732, are gone too.
        EXPECT_EQ(Query("SELECT COUNT(*) || ',' || MAX(ID) FROM K WHERE ID > 0"),
                  std::to_string(Before) + "," + std::to_string(Before));
    }
}

TEST_F(GDSLoaderTest, UnsetColumnsRepeatThePreviousBatchOrGoNull) {
    for (const bool Reset : {false, true}) {
        SCOPED_TRACE(Reset ? "reset to null" : "kept");
        Exec("DELETE FROM K");
        Loader.Reset();
        Loader.ClearColumns();
        Loader.SetResetToNull(Reset);
        Loader.SetTableName("K");
        Loader.AddColumn("ID");
        Loader.AddColumn("V");
        // With two rows a batch, rows 3 and 4 use the places that rows 1 and 2 had in the first
        // batch.
        Loader.SetRowsPerBatch(2);
        Loader.Prepare();
        // Rows 3 and 4 leave V unset.
        for (int32_t R = 1; R <= 4; ++R) {
            Loader.PutColumnData(0, R, Variant(R + (Reset ? 100 : 0)));
            if (R <= 2) Loader.PutColumnData(1, R, Variant(10 * R));
        }
        Loader.Load();
        // Kept values make row 3 repeat the 10 of row 1 and row 4 the 20 of row 2. LIST skips
        // nulls, so COALESCE turns them into -1 to keep them visible.
        EXPECT_EQ(Query("SELECT LIST(COALESCE(V, -1), ',') FROM (SELECT V FROM K ORDER BY ID)"),
                  Reset ? "10,20,-1,-1" : "10,20,10,20");
    }
}

TEST_F(GDSLoaderTest, NullOrEmptyBlobValuesAreNullWithoutAnObject) {
    Loader.SetTableName("L");
    Loader.AddColumn("ID");
    Loader.AddColumn("BT");
    Loader.Prepare();
    const Variant Values[] = {Null(), Variant(String()), Variant("x")};
    for (int32_t R = 1; R <= 3; ++R) {
        // Negative IDs mark the rows of this test, and descending order gives -1, -2, -3, the
        // order they were put in.
        Loader.PutColumnData(0, R, Variant(-R));
        Loader.PutColumnData(1, R, Values[R - 1]);
        if (R < 3) {
            // Looks into the waiting batch before Load. Parameter 1 is BT, and items count from 0
            // while rows count from 1.
            EXPECT_TRUE(Loader.GetCommand().Params()[1]->GetItemNull(R - 1));
            EXPECT_EQ(Loader.GetCommand().Params()[1]->GetItemObject(R - 1), nullptr);
        }
    }
    Loader.Load();
    EXPECT_EQ(Query("SELECT LIST(COALESCE(BT, 'null'), ',') FROM (SELECT BT FROM L WHERE ID < 0 "
                    "ORDER BY ID DESC)"),
              "null,null,x");
}

} // namespace
} // namespace zemfa
