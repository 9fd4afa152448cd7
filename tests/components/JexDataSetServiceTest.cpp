// ctest-labels: embedded
// The query's dataset service on the embedded engine: keys from a generator, rows
// found by DB_KEY, the columns' defaults, number ranges and record counts, with names
// that need quotes wherever the service writes SQL.
#include "components/JexDataSet.h"

#include "components/Jex.h"
#include "components/JexFields.h"
#include "components/JexRowAddress.h"
#include "components/JexServices.h"
#include "rtl/DBFields.h"
#include "rtl/DateUtils.h"
#include "rtl/ScopeGuard.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Checks the dataset service by running real statements against one embedded Firebird database.
// The suite creates the tables once, and each test gets a fresh connection and query, so options
// set in one test do not reach the next, whereas table rows do. Tests that compare a whole table
// therefore empty it first. The editing tests change rows through the query, commit, and then read
// the result back through Db, outside the query under test. The row address test at the class's
// side needs no database, because it only compares statement texts.
class JexDataSetServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("service.fdb");
        // The CHECK gives the generator test an insert that the server refuses.
        Db->Execute("CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) "
                    "CHECK (NAME <> 'bad'))");
        // With the C++ escapes removed, the name is gen "g" x: blanks need quoting, and the inner
        // quotes have to be doubled again in SQL.
        Db->Execute("CREATE SEQUENCE \"gen \"\"g\"\" x\"");
        Db->Execute("CREATE TABLE \"no key \"\"t\"\"\" (A INTEGER, \"b\" VARCHAR(10))");
        Db->Execute("CREATE DOMAIN DOM_D INTEGER DEFAULT 3");
        // Each column covers another kind of default: literals, a quote inside a string, an empty
        // string, a domain's default, a column default over a domain's, and the server expressions
        // CURRENT_TIMESTAMP and USER.
        Db->Execute("CREATE TABLE \"dflt 't' \"\"q\"\"\" (ID INTEGER NOT NULL PRIMARY KEY, "
                    "\"MixedCase\" VARCHAR(10) DEFAULT 'mx', N INTEGER DEFAULT 7, "
                    "S VARCHAR(10) DEFAULT 'it''s', TS TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
                    "DD DOM_D, DC DOM_D DEFAULT 4, E VARCHAR(10) DEFAULT USER, "
                    "DT DATE DEFAULT '2020-01-01', F NUMERIC(9,2) DEFAULT 1.5, "
                    "ES VARCHAR(5) DEFAULT '')");
        // Same column names, other defaults: only the table asked for counts.
        Db->Execute("CREATE TABLE \"DFLT 'T' \"\"Q\"\"\" (N INTEGER DEFAULT 99)");
        // A named domain, so that precision is also looked up for a column whose type is not
        // written out in its table.
        Db->Execute("CREATE DOMAIN DEC_9_3 DECIMAL(9,3)");
        Db->Execute(
            "CREATE TABLE R (S SMALLINT, I INTEGER, N92 NUMERIC(9,2), "
            "N184 NUMERIC(18,4), BI BIGINT, D DOUBLE PRECISION, N4 NUMERIC(4), D9 DEC_9_3)");
        Db->Execute("CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY)");
        Db->Execute("CREATE TABLE \"my table\" (ID INTEGER NOT NULL PRIMARY KEY, "
                    "V VARCHAR(10) DEFAULT 'dv')");
        // Fills C with the IDs 1 to 100. The record count test relies on these numbers: 90 rows
        // lie above 10, and 10 rows are at most 10.
        Db->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100) DO BEGIN "
                    "INSERT INTO C VALUES (:I); I = I + 1; END END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
    }
    // The query works on the connection, so it is released first.
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    // Firebird shows a transaction's changes to other transactions only after the commit, so tests
    // call this before they check tables through Db.
    void Commit() { Connection->DefaultTransaction()->Commit(); }
    // When the query yields no value the result is the text <null>, so a comparison fails with a
    // readable message instead of an access to an empty optional.
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }
    // GEN_ID with a step of 0 reads the generator without advancing it, so the check itself uses
    // up no key.
    static int64_t Generator() {
        return std::stoll(Value("SELECT GEN_ID(\"gen \"\"g\"\" x\", 0) FROM RDB$DATABASE"));
    }

    // Shared by all tests of the suite, since gtest makes a new fixture object for each test.
    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexDataSetServiceTest::Db = nullptr;

TEST_F(JexDataSetServiceTest, AGeneratorMakesTheKeyWhenTheRecordIsInsertedOrPosted) {
    struct Case {
        TGeneratorMode Mode;
        const char* InsertSQL;
        // True if the key must already be in the field after Append, false if it may appear only
        // with Post.
        bool KeyBeforePost;
    };
    const Case Cases[] = {{gmInsert, "", true},
                          // The INSERT takes the key from the generator and returns it.
                          {gmPost, "", false},
                          // The application's INSERT gets the value as its parameter.
                          {gmPost, "INSERT INTO G (ID, NAME) VALUES (:ID, :NAME)", false}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Mode));
        SCOPED_TRACE(C.InsertSQL);
        // Taken anew in each round, because the generator keeps its value between rounds; only the
        // difference is checked.
        const int64_t Before = Generator();
        Query->Close();
        Query->SetText("SELECT ID, NAME FROM G");
        // The blanks around the quoted name are deliberate: they must not become part of the
        // generator's name.
        Query->SetKeyGenerator(" \"gen \"\"g\"\" x\" ");
        Query->SetGeneratorMode(C.Mode);
        // A step other than 1 shows that the step is honoured. From 0, the three rounds give the
        // keys 5, 10 and 15.
        Query->SetGeneratorStep(5);
        Query->SetSQLInsert(C.InsertSQL);
        Query->Open();
        Query->Append();
        EXPECT_EQ(Query->FieldByName("ID")->IsNull(), !C.KeyBeforePost);
        Query->FieldByName("NAME")->SetAsString("n");
        Query->Post();
        const int32_t Id = Query->FieldByName("ID")->AsInteger();
        EXPECT_EQ(Id, Before + 5);
        Commit();
        // Exactly one step was taken. If both Append and Post drew a value, the generator would
        // stand at Before + 10.
        EXPECT_EQ(Generator(), Before + 5);
        EXPECT_EQ(Value("SELECT NAME FROM G WHERE ID = " + std::to_string(Id)), "n");
    }
    // A failed insert leaves the options as they were.
    Query->Append();
    // The query still has the settings of the last case, gmPost with the application's own INSERT,
    // and 'bad' violates the CHECK of table G.
    Query->FieldByName("NAME")->SetAsString("bad");
    EXPECT_THROW(Query->Post(), EJexError);
    // The record stays in insert state after the error, so the user could correct it or, as here,
    // cancel it.
    EXPECT_EQ(Query->State(), dsInsert);
    EXPECT_TRUE(Query->Options().StrictUpdate());
    EXPECT_FALSE(Query->Options().ReturnParams());
    Query->Cancel();
}

TEST_F(JexDataSetServiceTest, ATableWithoutKeysIsEditedByTheRowsDbKey) {
    // Other tests fill this table too, and the final comparison covers all its rows.
    Db->Execute("DELETE FROM \"no key \"\"t\"\"\"");
    // Two equal rows: only the row's address tells them apart.
    Db->Execute("INSERT INTO \"no key \"\"t\"\"\" VALUES (1, 'x')");
    Db->Execute("INSERT INTO \"no key \"\"t\"\"\" VALUES (1, 'x')");
    Query->SetText("SELECT RDB$DB_KEY, A, \"b\" FROM \"no key \"\"t\"\"\"");
    Query->Open();
    EXPECT_FALSE(Query->FieldByName("RDB$DB_KEY")->Visible());
    Query->Edit();
    Query->FieldByName("b")->SetAsString("edited");
    Query->Post();
    // Moves on to the second of the equal rows. Had the edit been located by column values, it
    // would have changed this row as well.
    Query->Next();
    Query->Delete();
    Query->Append();
    Query->FieldByName("A")->SetAsInteger(2);
    Query->FieldByName("b")->SetAsString("new");
    Query->Post();
    EXPECT_FALSE(Query->FieldByName("RDB$DB_KEY")->IsNull());
    // The returned address finds the new row again.
    Query->Edit();
    Query->FieldByName("A")->SetAsInteger(3);
    Query->Post();
    Commit();
    // The first row was edited, the second deleted, and the appended one went from 2 to 3, which
    // leaves 1edited and 3new. The inner ORDER BY fixes the order in which LIST joins them.
    EXPECT_EQ(Value("SELECT LIST(A || \"b\", ',') FROM (SELECT * FROM \"no key \"\"t\"\"\" "
                    "ORDER BY A)"),
              "1edited,3new");
}

// Written unquoted, a name that is no plain identifier is the exact name, as in the
// statements generated for it.
TEST_F(JexDataSetServiceTest, AnUpdatingTableNamedWithABlankFindsItsKeyAndDefaults) {
    Db->Execute("DELETE FROM \"my table\"");
    Db->Execute("INSERT INTO \"my table\" VALUES (1, 'a')");
    Db->Execute("INSERT INTO \"my table\" VALUES (2, 'b')");
    Query->SetText("SELECT ID, V FROM \"my table\" ORDER BY ID");
    // The name is given without quotes although it contains a blank; both the key and the defaults
    // must be found under it.
    Query->SetUpdatingTable("my table");
    Query->Options().SetDefaultValues(true);
    Query->Open();
    Query->Edit();
    Query->FieldByName("V")->SetAsString("edited");
    Query->Post();
    Query->Append();
    // Shows that the defaults were looked up for the right table, before anything is posted.
    EXPECT_EQ(Query->FieldByName("V")->AsString(), "dv");
    Query->FieldByName("ID")->SetAsInteger(3);
    Query->Post();
    Commit();
    EXPECT_EQ(Value("SELECT LIST(ID || V, ',') FROM (SELECT * FROM \"my table\" ORDER BY ID)"),
              "1edited,2b,3dv");
}

// A plain query over a table without keys selects the row address (hidden) from its
// first open on, so that its first post and delete find their rows. One over a table
// with a key, a read-only one and one with KeyFields keep their text as written.
TEST_F(JexDataSetServiceTest, APlainQueryOverATableWithoutKeysSelectsTheRowAddressAtOnce) {
    Db->Execute("DELETE FROM \"no key \"\"t\"\"\"");
    Db->Execute("INSERT INTO \"no key \"\"t\"\"\" VALUES (1, 'x')");
    Db->Execute("INSERT INTO \"no key \"\"t\"\"\" VALUES (2, 'y')");
    const String Text = "SELECT A, \"b\" FROM \"no key \"\"t\"\"\" ORDER BY A";
    Query->SetText(Text);
    Query->Open();
    // The address is added to what is executed, not to the text the application set: two columns
    // are written, yet the query has three fields.
    EXPECT_EQ(Trim(Query->Text()), Text);
    EXPECT_EQ(Query->FieldCount(), 3);
    EXPECT_FALSE(Query->FieldByName("RDB$DB_KEY")->Visible());
    Query->Edit();
    Query->FieldByName("b")->SetAsString("edited");
    Query->Post();
    Query->Next();
    Query->Delete();
    Query->Append();
    Query->FieldByName("A")->SetAsInteger(3);
    Query->Post();
    Commit();
    // Row 3 was posted without a value for b. COALESCE turns that null into '-', since otherwise
    // the concatenation would be null and LIST would skip the row.
    EXPECT_EQ(Value("SELECT LIST(A || COALESCE(\"b\", '-'), ',') FROM (SELECT * FROM "
                    "\"no key \"\"t\"\"\" ORDER BY A)"),
              "1edited,3-");

    // Each entry prepares a query that must keep its two columns: a table with a primary key, a
    // read-only query, and one that names its key fields itself.
    const std::function<void(TJexQuery&)> LeftAsWritten[] = {
        [](TJexQuery& Q) { Q.SetText("SELECT ID, NAME FROM G"); },
        [&](TJexQuery& Q) {
            Q.SetText(Text);
            Q.SetReadOnly(true);
        },
        [&](TJexQuery& Q) {
            Q.SetText(Text);
            Q.SetKeyFields("A");
        }};
    for (const auto& Prepare : LeftAsWritten) {
        // A new query for each entry, so that ReadOnly or KeyFields of one does not influence the
        // next.
        auto Other = test::QueryOn(*Connection);
        Prepare(*Other);
        Other->Open();
        EXPECT_EQ(Other->FieldCount(), 2) << Other->Text();
    }
}

// A selected row address is a TJexDbKeyField whose text is its 16 hexadecimal digits;
// an alias names it, so that the addresses of a join stay apart, and the address still
// finds the row to change.
TEST_F(JexDataSetServiceTest, ASelectedRowAddressIsADbKeyFieldUnderItsAlias) {
    Db->Execute("DELETE FROM \"no key \"\"t\"\"\"");
    Db->Execute("INSERT INTO \"no key \"\"t\"\"\" VALUES (1, 'x')");
    Db->Execute("INSERT INTO \"no key \"\"t\"\"\" VALUES (2, 'y')");
    // A is unique here, so the self-join pairs each row with itself, and K1 and K2 must hold the
    // same address within a row.
    Query->SetText("SELECT N.RDB$DB_KEY AS K1, M.RDB$DB_KEY AS K2, N.A FROM "
                   "\"no key \"\"t\"\"\" N JOIN \"no key \"\"t\"\"\" M ON M.A = N.A ORDER BY N.A");
    Query->Open();
    std::vector<String> Texts;
    for (; !Query->Eof(); Query->Next()) {
        for (const char* Name : {"K1", "K2"}) {
            TField* Field = Query->FieldByName(Name);
            EXPECT_NE(dynamic_cast<TJexDbKeyField*>(Field), nullptr) << Name;
            EXPECT_EQ(Field->DataType(), ftBytes);
            // The field definition keeps the special type ftDbKey, while the field itself reports
            // the general ftBytes.
            EXPECT_EQ(Query->FieldDefs().Find(Name)->DataType(), ftDbKey);
            const String Text = Field->AsString();
            // Two digits for each byte: an address of 8 bytes gives 16 characters.
            EXPECT_EQ(Text.size(), 16U) << Text;
            EXPECT_EQ(Text.find_first_not_of("0123456789ABCDEF"), String::npos) << Text;
        }
        EXPECT_EQ(Query->FieldByName("K1")->AsString(), Query->FieldByName("K2")->AsString());
        Texts.push_back(Query->FieldByName("K1")->AsString());
    }
    ASSERT_EQ(Texts.size(), 2U);
    // Equal within a row but different between rows, so the text does identify a row.
    EXPECT_NE(Texts[0], Texts[1]);
    Query->Close();

    Query->SetText("SELECT RDB$DB_KEY AS ADDR, A, \"b\" FROM \"no key \"\"t\"\"\" ORDER BY A");
    Query->Open();
    // Hiding must depend on what the column is, not on its name, which is ADDR here.
    EXPECT_FALSE(Query->FieldByName("ADDR")->Visible());
    Query->Edit();
    Query->FieldByName("b")->SetAsString("by alias");
    Query->Post();
    Commit();
    EXPECT_EQ(Value("SELECT LIST(A || \"b\", ',') FROM (SELECT * FROM \"no key \"\"t\"\"\" "
                    "ORDER BY A)"),
              "1by alias,2y");
}

TEST(JexRowAddressTest, OnlyAPlainSelectOfOneTableGetsTheRowAddress) {
    // Each pair holds a statement and its expected rewriting; an empty text means that it gets no
    // address. A bare star becomes T.*, because Firebird accepts no further column after a plain
    // star. The address is qualified by the alias if there is one, as with x in the second case.
    // Joins, aggregates, expressions, DISTINCT, GROUP BY, UNION, procedures and WITH are turned
    // down, as are statements that already select the address.
    const std::pair<const char*, const char*> Cases[] = {
        {"SELECT * FROM T", "SELECT T.*, T.RDB$DB_KEY FROM T"},
        {"select * from \"a b\" x where x.a = :a",
         "select x.*, x.RDB$DB_KEY from \"a b\" x where x.a = :a"},
        {"SELECT A, B AS C FROM T WHERE A IN (SELECT A FROM U UNION SELECT 1 FROM V) ORDER BY A, B",
         "SELECT A, B AS C , T.RDB$DB_KEY FROM T WHERE A IN (SELECT A FROM U UNION SELECT 1 FROM "
         "V) "
         "ORDER BY A, B"},
        {"SELECT A FROM T JOIN U ON U.A = T.A", ""},
        {"SELECT A FROM T, U", ""},
        {"SELECT COUNT(*) FROM T", ""},
        {"SELECT A || B FROM T", ""},
        {"SELECT DISTINCT A FROM T", ""},
        {"SELECT FIRST 1 * FROM T", "SELECT FIRST 1 T.*, T.RDB$DB_KEY FROM T"},
        {"SELECT FIRST :N SKIP (2 + 1) A FROM T ORDER BY A",
         "SELECT FIRST :N SKIP (2 + 1) A , T.RDB$DB_KEY FROM T ORDER BY A"},
        {"SELECT SKIP ? A FROM T", "SELECT SKIP ? A , T.RDB$DB_KEY FROM T"},
        {"SELECT FIRST 1 SKIP FROM T", ""},
        {"SELECT A FROM T GROUP BY A", ""},
        {"SELECT A FROM T UNION SELECT A FROM U", ""},
        {"SELECT * FROM P(1)", ""},
        {"WITH X AS (SELECT * FROM T) SELECT * FROM X", ""},
        {"SELECT \"a\"\"\" FROM \"\"\"t\"\"\" WHERE \"a\"\"\" = 'x'",
         "SELECT \"a\"\"\" , \"\"\"t\"\"\".RDB$DB_KEY FROM \"\"\"t\"\"\" WHERE \"a\"\"\" = 'x'"},
        {"UPDATE T SET A = 1", ""},
        {"SELECT RDB$DB_KEY, A FROM T", ""},
        {"SELECT A, x.rdb$db_key AS K FROM T x", ""}};
    for (const auto& [Text, Expected] : Cases) {
        // Filled by the call; only the returned text is compared here.
        String Table;
        EXPECT_EQ(SelectRowAddress(Text, Table), Expected) << Text;
    }
}

TEST_F(JexDataSetServiceTest, ANewRecordTakesTheColumnsDefaults) {
    Db->Execute("DELETE FROM \"dflt 't' \"\"q\"\"\"");
    // The column n is selected under the alias "nn", so its default has to be found by the
    // column's real name.
    Query->SetText("SELECT ID, \"MixedCase\", n AS \"nn\", S, TS, DD, DC, E, DT, F, ES FROM "
                   "\"dflt 't' \"\"q\"\"\"");
    Query->Options().SetDefaultValues(true);
    Query->Open();
    Query->Append();
    EXPECT_EQ(Query->FieldByName("MixedCase")->AsString(), "mx");
    // 7 comes from this table. A lookup that ignored the case of the table name could return 99
    // from the other one.
    EXPECT_EQ(Query->FieldByName("nn")->AsInteger(), 7);
    EXPECT_EQ(Query->FieldByName("S")->AsString(), "it's");
    // Date-times count in days, so 1.0 / 24 allows a difference of one hour.
    EXPECT_NEAR(Query->FieldByName("TS")->AsDateTime(), Now(), 1.0 / 24);
    EXPECT_EQ(Query->FieldByName("DD")->AsInteger(), 3);
    // The column's own default wins over its domain's.
    EXPECT_EQ(Query->FieldByName("DC")->AsInteger(), 4);
    EXPECT_EQ(Query->FieldByName("F")->AsFloat(), 1.5);
    // A default of '' is a value of its own and must not be taken for a missing default.
    EXPECT_FALSE(Query->FieldByName("ES")->IsNull());
    // An expression only the server knows is left to it.
    EXPECT_EQ(Query->FieldByName("E")->DefaultExpression(), "USER");
    EXPECT_TRUE(Query->FieldByName("E")->IsNull());
    Query->FieldByName("ID")->SetAsInteger(1);
    Query->Post();
    Commit();
    // E holds SYSDBA because the server applied its default during the insert. Had NULL been sent
    // for E, the column would be null and so would the whole concatenation. F shows as 1.50
    // because of its scale of 2.
    EXPECT_EQ(Value("SELECT \"MixedCase\" || N || S || DD || DC || E || DT || F || '[' || ES || "
                    "']' FROM \"dflt 't' \"\"q\"\"\""),
              "mx7it's34SYSDBA2020-01-011.50[]");
}

TEST_F(JexDataSetServiceTest, DefaultsReadTheOldWayTakeTheLocalSeparator) {
    TFormatSettings& Settings = FormatSettings();
    // A copy, since Settings refers to the global settings that the next line changes.
    const TFormatSettings Saved = Settings;
    Settings.DecimalSeparator = ',';
    SetDefaultExpressionOldBehavior(true);
    // Both switches apply to the whole process, so the guard restores them even if the test leaves
    // early through an exception.
    TScopeGuard Restore([&Settings, Saved] {
        Settings = Saved;
        SetDefaultExpressionOldBehavior(false);
    });
    Query->SetText("SELECT F, ES, S FROM \"dflt 't' \"\"q\"\"\"");
    Query->Options().SetDefaultValues(true);
    Query->Open();
    EXPECT_EQ(Query->FieldByName("F")->DefaultExpression(), "1,5");
    EXPECT_EQ(Query->FieldByName("ES")->DefaultExpression(), SEmptyStringDefault);
    // In this mode the text between the quotes stays as declared, with the quote still doubled.
    EXPECT_EQ(Query->FieldByName("S")->DefaultExpression(), "it''s");
    Query->Append();
    // The text 1,5 is read back with the same separator it was written with, so the number is
    // still 1.5.
    EXPECT_EQ(Query->FieldByName("F")->AsFloat(), 1.5);
    EXPECT_FALSE(Query->FieldByName("ES")->IsNull());
    Query->Cancel();
}

TEST_F(JexDataSetServiceTest, NumberRangesFollowTheColumnTypes) {
    Query->SetText("SELECT S, I, N92, N184, BI, D FROM R");
    Query->Options().SetNumberRange(true);
    Query->Open();
    auto* S = dynamic_cast<TIntegerField*>(Query->FieldByName("S"));
    auto* I = dynamic_cast<TIntegerField*>(Query->FieldByName("I"));
    auto* BI = dynamic_cast<TLargeintField*>(Query->FieldByName("BI"));
    auto* D = dynamic_cast<TFloatField*>(Query->FieldByName("D"));
    // The casts also check the field classes; a null pointer must stop the test before the limits
    // are read.
    ASSERT_TRUE(S && I && BI && D);
    EXPECT_EQ(S->MinValue(), -32768);
    EXPECT_EQ(S->MaxValue(), 32767);
    EXPECT_EQ(I->MinValue(), INT32_MIN);
    EXPECT_EQ(I->MaxValue(), INT32_MAX);
    EXPECT_EQ(BI->MinValue(), INT64_MIN);
    EXPECT_EQ(D->MaxValue(), 1.7e308);
    EXPECT_EQ(D->MinValue(), -1.7e308);
}

// Firebird 3 describes no precision: the declared one comes from the column's domain;
// an expression has the digits of its storage (10 in an INTEGER), and a BCD field at
// most 14 before the point.
TEST_F(JexDataSetServiceTest, DecimalRangesFollowTheDeclaredPrecisionAndScale) {
    struct Case {
        bool Fmt;
        const char* Name;
        const char* Max;
    };
    // The digits before the point are the precision less the scale: NUMERIC(9,2) leaves 7, hence
    // 9999999.99, and NUMERIC(18,4) leaves 14. For the expression E the 10 digits of its INTEGER
    // storage count, which leaves 8 before the point.
    const Case Cases[] = {{false, "N92", "9999999.99"}, {false, "N184", "99999999999999.9999"},
                          {false, "D9", "999999.999"},  {false, "E", "99999999.99"},
                          {true, "N92", "9999999.99"},  {true, "N184", "99999999999999.9999"},
                          {true, "D9", "999999.999"},   {true, "E", "99999999.99"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        SCOPED_TRACE(C.Fmt);
        Query->Close();
        // The field mapping is changed while disconnected, and Open then connects again with the
        // options of this case.
        Connection->Disconnect();
        Connection->Options().SetEnableBCD(!C.Fmt);
        Connection->Options().SetEnableFMTBCD(C.Fmt);
        Query->SetText("SELECT N92, N184, D9, CAST(N92 AS NUMERIC(9,2)) AS E FROM R");
        Query->Options().SetNumberRange(true);
        Query->Open();
        TField* Field = Query->FieldByName(C.Name);
        // The two branches also check the mapping: a TBCDField may appear only with Fmt off, a
        // TFMTBCDField only with it on.
        if (auto* Bcd = dynamic_cast<TBCDField*>(Field)) {
            EXPECT_FALSE(C.Fmt);
            EXPECT_EQ(CurrToStr(Bcd->MaxValue()), C.Max);
            EXPECT_EQ(CurrToStr(Bcd->MinValue()), "-" + std::string(C.Max));
        } else if (auto* FmtBcd = dynamic_cast<TFMTBCDField*>(Field)) {
            EXPECT_TRUE(C.Fmt);
            EXPECT_EQ(FmtBcd->MaxValue(), C.Max);
            EXPECT_EQ(FmtBcd->MinValue(), "-" + std::string(C.Max));
        } else {
            ADD_FAILURE() << "not a decimal field";
        }
    }
    Query->Append();
    // Eight digits before the point exceed the maximum of 9999999.99, so the field refuses the
    // value before any post. The next line shows that the lower limit itself is still allowed.
    EXPECT_THROW(Query->FieldByName("N92")->SetAsString("10000000"), Exception);
    Query->FieldByName("N92")->SetAsString("-9999999.99");
    Query->Cancel();
    // A NUMERIC kept in an integer holds its declared digits.
    Query->Close();
    Query->SetText("SELECT N4 FROM R");
    Query->Open();
    auto* N4 = dynamic_cast<TIntegerField*>(Query->FieldByName("N4"));
    ASSERT_NE(N4, nullptr);
    // The limit comes from the 4 declared digits, not from the 32767 that the SMALLINT storage
    // could hold.
    EXPECT_EQ(N4->MaxValue(), 9999);
    EXPECT_EQ(N4->MinValue(), -9999);
}

TEST_F(JexDataSetServiceTest, RecordCountAsksTheServerWhileRowsAreStillThere) {
    Query->SetText("SELECT ID FROM C WHERE ID > :P");
    Query->ParamByName("P")->SetAsInteger(10);
    // Small blocks keep most of the 90 matching rows on the server after Open, so the first count
    // sees just the 10 fetched ones.
    Query->SetFetchRows(10);
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 10);
    Query->Close();
    Query->Options().SetQueryRecCount(true);
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 90);
    Query->Append();
    Query->FieldByName("ID")->SetAsInteger(1000);
    Query->Post();
    // The appended ID 1000 also satisfies ID > 10. It is the current row afterwards, so Delete
    // removes it and the count returns to 90.
    EXPECT_EQ(Query->RecordCount(), 91);
    Query->Delete();
    EXPECT_EQ(Query->RecordCount(), 90);
    // Fetching the remaining rows must not add them to a count that already includes them.
    Query->Last();
    EXPECT_EQ(Query->RecordCount(), 90);
    Query->Close();
    // The application's count statement receives the query's parameter P, still 10, and IDs 1 to
    // 10 satisfy its condition.
    Query->SetSQLRecCount("SELECT COUNT(*) FROM C WHERE ID <= :P");
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 10);
    // No count is made for a query that is not one SELECT: the fetched rows still count.
    Query->Close();
    Query->SetSQLRecCount("");
    // C holds 100 rows, so 10 is the size of the first fetched block and not a count made by the
    // server.
    Query->SetText("WITH X AS (SELECT ID FROM C) SELECT ID FROM X");
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 10);
}

} // namespace
} // namespace zemfa
