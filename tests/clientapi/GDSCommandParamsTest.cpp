// ctest-labels: embedded
// Parameters of the command against the embedded engine: every Firebird 3 scalar type
// bound and stored exactly, describing, null rules, text limits, GUIDs and dialect 1.
#include "clientapi/GDSCommand.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexGlobals.h"
#include "clientapi/JexProps.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Apart from ID every column is nullable, so a case can fill the one column it is about and leave
// the rest NULL. LONGTEXT takes up to 8000 * 4 = 32000 bytes in UTF8, just under Firebird's limit
// for a VARCHAR, which leaves room for the long-text test.
constexpr const char* TableSQL =
    "CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, SI SMALLINT, I INTEGER, BI BIGINT, "
    "F FLOAT, D DOUBLE PRECISION, N92 NUMERIC(9,2), N184 NUMERIC(18,4), D152 DECIMAL(15,2), "
    "N180 NUMERIC(18,0), N41 NUMERIC(4,1), DT DATE, TM TIME, TS TIMESTAMP, "
    "CU VARCHAR(20) CHARACTER SET UTF8, CW VARCHAR(20) CHARACTER SET WIN1251, "
    "CO VARCHAR(8) CHARACTER SET OCTETS, FCU CHAR(5) CHARACTER SET UTF8, "
    "FCW CHAR(4) CHARACTER SET WIN1251, B BOOLEAN, G CHAR(16) CHARACTER SET OCTETS, "
    "S4 VARCHAR(4) CHARACTER SET UTF8, LONGTEXT VARCHAR(8000) CHARACTER SET UTF8)";

// Builds a one-dimensional byte array variant with bounds 0 to size - 1. An empty list gives the
// bounds 0 and -1, an array with no elements, which the cases use for an empty OCTETS value as
// distinct from NULL.
Variant Bytes(std::initializer_list<uint8_t> Values) {
    Variant A = VarArrayCreate({0, static_cast<int32_t>(Values.size()) - 1}, varByte);
    int32_t I = 0;
    for (const uint8_t B : Values)
        VarArrayPut(A, Variant(B), {I++});
    return A;
}

// Goes from text to decimal without passing through a double, so 123456789012.3456 keeps all of
// its 16 digits.
TBcd Bcd(const char* Text) {
    return StrToBcd(Text);
}

// One value bound as DataType into Column, and an SQL literal it must equal.
struct TTypeCase {
    // Pasted into the INSERT and into the checking condition as it stands, so it must be a plain
    // column name of table V.
    const char* Column;
    uint16_t DataType;
    Variant Value;
    // SQL source text, not a value: it carries its own quotes, prefix or function call, because it
    // is pasted after an equals sign and evaluated by the server.
    const char* Literal;
};

// The pairs put the edges of each type beside ordinary values. A date-time of -1.25 shows how
// negative values count: the whole part steps back one day from 1899-12-30, and the fraction still
// runs forward, 0.25 of a day being 06:00, so the result is 1899-12-29 06:00:00.
std::vector<TTypeCase> TypeCases() {
    TSQLTimeStamp Stamp;
    Stamp.Year = 2001;
    Stamp.Month = 2;
    Stamp.Day = 3;
    Stamp.Hour = 4;
    Stamp.Minute = 5;
    Stamp.Second = 6;
    // The fraction counts milliseconds, so 789 has to arrive as .789 of a second in the expected
    // TIMESTAMP literal.
    Stamp.Fractions = 789;
    return {
        {"SI", dtInt16, Variant(int16_t{-12345}), "-12345"},
        {"SI", dtInt16, Variant(true), "1"},
        {"I", dtInt32, Variant(int32_t{INT32_MIN}), "-2147483648"},
        {"I", dtInt32, Variant("77"), "77"},
        {"BI", dtInt64, Variant(int64_t{INT64_MAX}), "9223372036854775807"},
        {"BI", dtInt64, Variant(uint64_t{42}), "42"},
        {"F", dtSingle, Variant(1.5), "1.5"},
        {"D", dtFloat, Variant(0.1), "0.1"},
        {"D", dtFloat, Variant(-1.5e10), "-1.5e10"},
        {"N92", dtBCD, Variant(Currency(12.34)), "12.34"},
        {"N184", dtBCD, Variant(Currency(-99999.9999)), "-99999.9999"},
        {"N184", dtCurrency, Variant(Currency(int64_t{5})), "5"},
        {"N184", dtFMTBCD, Variant(Bcd("123456789012.3456")), "123456789012.3456"},
        {"D152", dtFMTBCD, Variant(Bcd("-0.05")), "-0.05"},
        {"N41", dtFMTBCD, Variant(Bcd("123.4")), "123.4"},
        {"N92", dtFloat, Variant(1234.5), "1234.5"},
        {"N180", dtInt64, Variant(int64_t{-123456789012345678}), "-123456789012345678"},
        {"N180", dtFMTBCD, Variant(Bcd("999999999999999999")), "999999999999999999"},
        {"DT", dtDate, VarFromDateTime(EncodeDate(2024, 2, 29)), "DATE '2024-02-29'"},
        {"DT", dtDate, Variant("02/29/2024"), "DATE '2024-02-29'"},
        {"DT", dtDate, VarFromDateTime(EncodeDate(1, 1, 1)), "DATE '0001-01-01'"},
        {"TM", dtTime, VarFromDateTime(EncodeTime(13, 45, 30, 250)), "TIME '13:45:30.2500'"},
        {"TS", dtDateTime, VarFromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 250)),
         "TIMESTAMP '2024-02-29 13:45:30.2500'"},
        {"TS", dtDateTime, VarFromDateTime(-1.25), "TIMESTAMP '1899-12-29 06:00:00'"},
        {"TS", dtSQLTimeStamp, VarSQLTimeStampCreate(Stamp), "TIMESTAMP '2001-02-03 04:05:06.789'"},
        {"CU", dtString, Variant("h\xC3\xA9llo \xE2\x82\xAC"), "'h\xC3\xA9llo \xE2\x82\xAC'"},
        {"CU", dtString, Variant(""), "''"},
        {"CU", dtWideString, Variant(WideString(u"\u00e9\U0001F600")),
         "'\xC3\xA9\xF0\x9F\x98\x80'"},
        {"CW", dtString, Variant("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"),
         "'\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82'"},
        {"CW", dtWideString, Variant(WideString(u"\u0416\u0436")), "'\xD0\x96\xD0\xB6'"},
        {"FCU", dtFixedChar, Variant("ab"), "'ab'"},
        {"FCW", dtFixedWideChar, Variant(WideString(u"\u0401")), "'\xD0\x81'"},
        {"CO", dtVarBytes, Bytes({0x00, 0x01, 0xFF, 0x80}), "x'0001FF80'"},
        {"CO", dtVarBytes, Bytes({}), "x''"},
        {"B", dtBoolean, Variant(true), "TRUE"},
        {"B", dtBoolean, Variant(false), "FALSE"},
        {"G", dtGuid, Variant("{01234567-89AB-CDEF-0123-456789ABCDEF}"),
         "CHAR_TO_UUID('01234567-89AB-CDEF-0123-456789ABCDEF')"},
        {"G", dtGuid, Variant("0123456789abcdef0123456789abcdef"),
         "CHAR_TO_UUID('01234567-89AB-CDEF-0123-456789ABCDEF')"},
        {"G", dtBytes, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         "x'0102030405060708090A0B0C0D0E0F10'"},
    };
}

// One database serves the whole suite, while connection, transaction and command are new for each
// test. The bool parameter selects the text mode. Tests work inside the fixture's open transaction
// and look at their results from there, so nothing has to be committed before it is checked.
class GDSCommandParamsTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs once, before the first test of either text mode, so the tables here are shared by all
    // tests. A test that needs a new table or procedure adds it here, and its rows must be cleared
    // in SetUp or by the test itself.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("params.fdb");
        Db->Execute(TableSQL);
        Db->Execute("CREATE TABLE BL (ID INTEGER, BT BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
                    "BB BLOB SUB_TYPE BINARY)");
        Db->Execute(
            "CREATE PROCEDURE P_SUM (A INTEGER, B INTEGER) RETURNS (S INTEGER, T VARCHAR(10)) "
            "AS BEGIN S = A + B; T = 'sum'; END");
        Db->Execute("CREATE PROCEDURE \"My Proc\" RETURNS (X INTEGER) AS BEGIN X = 42; END");
        // A column may carry the name RETURNING unquoted. The test that compares statement
        // analysis with the server needs it, to have the word appear as a column, an alias and a
        // parameter as well as a clause.
        Db->Execute("CREATE TABLE R (ID INTEGER, A INTEGER, RETURNING INTEGER)");
        // The columns differ in storage width and scale: NUMERIC(4,2) sits in 16 bits,
        // NUMERIC(9,2) in 32 and the others in 64. Width and scale together decide whether all
        // values of a column fit a Currency.
        Db->Execute("CREATE TABLE NX (ID INTEGER, N42 NUMERIC(4,2), N92 NUMERIC(9,2), "
                    "N152 NUMERIC(15,2), N182 NUMERIC(18,2), N184 DECIMAL(18,4))");
        // Character sets of one byte, of up to four bytes and NONE stand side by side, because the
        // length in bytes and the length in characters differ between them. VU is the one varying
        // column, which must not be padded.
        Db->Execute("CREATE TABLE CH (ID INTEGER, CN CHAR(8) CHARACTER SET NONE, "
                    "CU CHAR(5) CHARACTER SET UTF8, CW CHAR(4) CHARACTER SET WIN1252, "
                    "C40 CHAR(40) CHARACTER SET UTF8, VU VARCHAR(6) CHARACTER SET UTF8, "
                    "C8U CHAR(8) CHARACTER SET UTF8)");
        Db->Execute("CREATE DOMAIN BOOL_S AS SMALLINT");
        Db->Execute("CREATE DOMAIN BOOL_I AS INTEGER");
        Db->Execute("CREATE DOMAIN BOOL_B AS BIGINT");
        Db->Execute("CREATE TABLE BD (ID INTEGER, S BOOL_S, I BOOL_I, B BOOL_B)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Clearing comes before the connection opens its transaction. It is needed although TearDown
    // rolls back, since some tests insert rows through Db, outside that transaction. V has a
    // primary key, so a leftover row would also make the next insert of the same ID fail.
    void SetUp() override {
        Db->Execute("DELETE FROM V");
        Db->Execute("DELETE FROM BL");
        Db->Execute("DELETE FROM NX");
        Db->Execute("DELETE FROM BD");
        Db->Execute("DELETE FROM CH");
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        // Unicode mode, or UTF-8 text through the 8-bit path; a UTF8 attachment both times.
        Connection.SetCharset("UTF8");
        Connection.SetUseUnicode(GetParam());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        Command.SetConnection(&Connection);
        Command.SetTransaction(&Transaction);
    }
    // Goes from the inside out: the command is closed while its transaction still exists, and the
    // transaction ends before the connection goes. CutOffParams does not belong to the fixture, so
    // without the reset a test that turns it on would change how later tests send long text.
    void TearDown() override {
        Command.Close();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
        CutOffParams = false;
    }

    // The caller owns the command. It borrows the fixture's connection and transaction, so it must
    // be gone before TearDown; a local in the test body is, even when the test leaves early. The
    // command is returned unprepared, which lets the caller still set describing and BCD options.
    std::unique_ptr<TGDSCommand> NewCommand(const String& SQL) {
        auto C = std::make_unique<TGDSCommand>();
        C->SetConnection(&Connection);
        C->SetTransaction(&Transaction);
        C->SetSQL(SQL);
        return C;
    }
    // Rows that an UPDATE with the condition touches.
    int32_t Matches(const String& Condition, const String& Table = "V") {
        // Setting ID to itself changes nothing, but makes the server evaluate the condition and
        // report how many rows met it. The stored value is thus compared on the server and is
        // never converted back by the client code under test. It runs in the same transaction, so
        // uncommitted rows count too.
        auto C = NewCommand("UPDATE " + Table + " SET ID = ID WHERE " + Condition);
        C->Execute();
        return C->GetRowsUpdated();
    }

    static EmbeddedDatabase* Db;
    // Members are destroyed in reverse order of declaration: the command first, then the
    // transaction, then the connection. Changing the order here would leave a command or
    // transaction holding a pointer to an object already destroyed.
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSCommand Command;
};

EmbeddedDatabase* GDSCommandParamsTest::Db = nullptr;

TEST_P(GDSCommandParamsTest, EveryScalarTypeIsStoredExactly) {
    int32_t Id = 0;
    for (const TTypeCase& Case : TypeCases()) {
        // A new ID for each case ties the check to the row just inserted, so an equal value stored
        // by an earlier case, such as the two GUID spellings, cannot make it pass.
        ++Id;
        SCOPED_TRACE(String(Case.Column) + " = " + Case.Literal);
        auto Insert =
            NewCommand(String("INSERT INTO V (ID, ") + Case.Column + ") VALUES (:ID, :V)");
        Insert->Params()[0]->SetDataType(dtInt32);
        Insert->Params()[0]->SetValue(Id);
        Insert->Params()[1]->SetDataType(Case.DataType);
        Insert->Params()[1]->SetValue(Case.Value);
        // A fatal assertion: when one case raises, the test ends there and the trace names the
        // column and literal. A wrong row count or value is only recorded, and the remaining cases
        // still run.
        ASSERT_NO_THROW(Insert->Execute());
        EXPECT_EQ(Insert->GetRowsInserted(), 1);
        EXPECT_EQ(
            Matches("ID = " + std::to_string(Id) + " AND " + Case.Column + " = " + Case.Literal),
            1);
    }
}

// Prepares once and executes twenty times with only the values changing, so it covers repeated
// binding rather than conversion.
TEST_P(GDSCommandParamsTest, OnePreparedInsertForManyRows) {
    Command.SetSQL("INSERT INTO V (ID, I, CU) VALUES (:ID, :I, :CU)");
    Command.Params()[0]->SetDataType(dtInt32);
    Command.Params()[1]->SetDataType(dtInt32);
    Command.Params()[2]->SetDataType(dtString);
    Command.Prepare();
    for (int32_t Id = 1; Id <= 20; ++Id) {
        Command.Params()[0]->SetValue(Id);
        Command.Params()[1]->SetValue(Id * 10);
        // Lengths change from row to row: the items follow.
        Command.Params()[2]->SetValue(String(static_cast<size_t>(Id % 7), 'x'));
        Command.Execute();
    }
    // Lengths run from 0 to 6. Rows 7 and 14 bind an empty text, which must be stored as '' and
    // not as NULL: CHAR_LENGTH of NULL is NULL, the comparison would not be true, and the count
    // would drop from 20 to 18.
    EXPECT_EQ(Matches("I = ID * 10 AND CHAR_LENGTH(CU) = MOD(ID, 7)"), 20);
}

// An empty text is no number, date or truth value: refused as the server refuses it, not
// sent as NULL; NULL goes as NULL.
TEST_P(GDSCommandParamsTest, NullsAndTheEmptyStringForNumbers) {
    Command.SetSQL("INSERT INTO V (ID, I, CU, TS, B) VALUES (:ID, :I, :CU, :TS, :B)");
    // The types come from the server here, so the test sets none. Parameters 1, 3 and 4 are I, TS
    // and B, the integer, the time stamp and the boolean.
    Command.SetUseDescribeParams(true);
    Command.Prepare();
    ASSERT_EQ(Command.Params().Count(), 5);
    Command.Params()[0]->SetValue(1);
    Command.Params()[2]->SetNull(true);
    // One parameter at a time is the empty text. The inner loop first puts all three back to NULL,
    // so the empty text of the round before cannot be the one that raises the error.
    for (const int32_t Empty : {1, 3, 4}) {
        SCOPED_TRACE(Empty);
        for (const int32_t Other : {1, 3, 4})
            Command.Params()[Other]->SetValue(Null());
        Command.Params()[Empty]->SetValue("");
        try {
            Command.Execute();
            ADD_FAILURE() << "accepted";
        } catch (const EJexError& E) {
            EXPECT_EQ(
                E.Message(),
                "Dynamic SQL Error\rSQL error code = -303\rconversion error from string \"\"");
        }
    }
    // The three refused executions must leave no row behind; otherwise the final insert of ID 1
    // would also break the primary key.
    EXPECT_EQ(Matches("ID = 1"), 0);
    // Sets NULL in both ways, by the null flag and by assigning a null value, and expects the same
    // result from each. ID keeps the 1 and CU the null flag they were given before the loop.
    Command.Params()[1]->SetNull(true);
    Command.Params()[3]->SetValue(Null());
    Command.Params()[4]->SetNull(true);
    Command.Execute();
    EXPECT_EQ(Matches("ID = 1 AND I IS NULL AND CU IS NULL AND TS IS NULL AND B IS NULL"), 1);
}

TEST_P(GDSCommandParamsTest, DescribedTypes) {
    Command.SetSQL("INSERT INTO V (ID, SI, BI, N92, N180, CU, FCU, CO, G, B, DT, TM, TS, D, F) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Command.SetUseDescribeParams(true);
    Command.SetEnableBCD(true);
    Command.Prepare();
    ASSERT_EQ(Command.Params().Count(), 15);
    // Both helpers look the parameter up on each call rather than holding a pointer, so they stay
    // valid when the command is prepared again further down and its parameters are described anew.
    const auto Type = [this](int32_t I) { return Command.Params()[I]->GetDataType(); };
    const auto Size = [this](int32_t I) { return Command.Params()[I]->GetSize(); };
    EXPECT_EQ(Type(0), dtInt32);
    EXPECT_EQ(Type(1), dtInt16);
    EXPECT_EQ(Type(2), dtInt64);
    EXPECT_EQ(Type(3), dtBCD);
    EXPECT_EQ(Command.Params()[3]->GetScale(), 2);
    // NUMERIC(18,0) has no decimals and is described as a 64-bit integer even with BCD on; the BCD
    // option matters only for columns with a scale.
    EXPECT_EQ(Type(4), dtInt64);
    EXPECT_EQ(Type(5), GetParam() ? dtWideString : dtString);
    // The size counts characters in Unicode mode and bytes otherwise: VARCHAR(20) in UTF8 gives 20
    // or 20 * 4 = 80.
    EXPECT_EQ(Size(5), GetParam() ? 20 : 80);
    EXPECT_EQ(Type(6), GetParam() ? dtFixedWideChar : dtFixedChar);
    EXPECT_EQ(Type(7), dtVarBytes);
    EXPECT_EQ(Size(7), 8);
    EXPECT_EQ(Type(8), dtBytes);
    EXPECT_EQ(Size(8), 16);
    EXPECT_EQ(Type(9), dtBoolean);
    EXPECT_EQ(Type(10), dtDate);
    EXPECT_EQ(Type(11), dtTime);
    EXPECT_EQ(Type(12), dtDateTime);
    EXPECT_EQ(Type(13), dtFloat);
    EXPECT_EQ(Type(14), dtFloat);
    // A FLOAT column shares the data type of DOUBLE PRECISION, and only the subtype tells that the
    // column has single precision.
    EXPECT_EQ(Command.Params()[14]->GetSubDataType(), dtSingle);
    EXPECT_EQ(static_cast<TJexParamDesc*>(Command.Params()[3])->GetDBType(), 407);

    // NUMERIC(9,2) without BCD: FMTBCD when that option is on, else double.
    Command.Unprepare();
    // The mapping is chosen while the statement is described, so an option is changed between
    // Unprepare and Prepare for the described type to follow it.
    Command.SetEnableBCD(false);
    Command.SetEnableFMTBCD(true);
    Command.Prepare();
    EXPECT_EQ(Type(3), dtFMTBCD);
    Command.Unprepare();
    Command.SetEnableFMTBCD(false);
    Command.Prepare();
    EXPECT_EQ(Type(3), dtFloat);
}

// VARCHAR(4) and a parameter size of 4 meet a six-letter text, once with cutting off and once with
// it on. The second Execute reuses the same value, which shows that the refused one left both text
// and statement intact.
TEST_P(GDSCommandParamsTest, TextLongerThanItsSize) {
    Command.SetSQL("INSERT INTO V (ID, S4) VALUES (1, :S)");
    TParamDesc* S = Command.Params()[0];
    S->SetDataType(dtString);
    S->SetSize(4);
    S->SetValue("abcdef");
    // Without cutting the whole text goes to the server, which refuses it.
    EXPECT_THROW(Command.Execute(), EJexError);
    CutOffParams = true;
    Command.Execute();
    EXPECT_EQ(Matches("S4 = 'abcd'"), 1);
    // Cutting counts characters and never splits one.
    Command.SetSQL("INSERT INTO V (ID, S4) VALUES (2, :S)");
    Command.Params()[0]->SetDataType(dtString);
    Command.Params()[0]->SetSize(4);
    // Six characters in 13 bytes: two of 2 bytes, one of 3, one of 4 and two letters. Cutting to
    // size 4 must keep the first four characters, which are 11 bytes. Counting bytes would keep
    // only the first two, and counting UTF-16 units would split the fourth, which needs two units.
    Command.Params()[0]->SetValue("\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80zz");
    Command.Execute();
    EXPECT_EQ(Matches("ID = 2 AND S4 = '\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'"), 1);
}

TEST_P(GDSCommandParamsTest, TextWithoutASizeGetsAnItemItFits) {
    const String Long(6000, 'q');
    Command.SetSQL("INSERT INTO V (ID, LONGTEXT) VALUES (:ID, :T)");
    Command.Params()[0]->SetDataType(dtInt32);
    Command.Params()[1]->SetDataType(dtString);
    // Prepared before any value is known and with no size given, so the room for the text has to
    // follow each value: 5 bytes for the first row, 6000 for the second, on the same prepared
    // statement.
    Command.Prepare();
    Command.Params()[0]->SetValue(1);
    Command.Params()[1]->SetValue("short");
    Command.Execute();
    Command.Params()[0]->SetValue(2);
    Command.Params()[1]->SetValue(Long);
    Command.Execute();
    EXPECT_EQ(Matches("ID = 1 AND LONGTEXT = 'short'"), 1);
    EXPECT_EQ(Matches("ID = 2 AND CHAR_LENGTH(LONGTEXT) = 6000"), 1);
    // More than a TEXT entry can declare is refused before the server sees it.
    Command.Params()[0]->SetValue(3);
    // The length of an entry is a signed 16-bit number in the Firebird API, at most 32767, so
    // 40000 cannot be expressed. The refusal must leave the statement prepared.
    Command.Params()[1]->SetValue(String(40000, 'q'));
    EXPECT_THROW(Command.Execute(), Exception);
    EXPECT_TRUE(Command.GetPrepared());
}

TEST_P(GDSCommandParamsTest, GuidRoundTripKeepsTheValue) {
    const String Guid = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
    // The RETURNING clause adds an output parameter behind :G, so the same GUID is both written
    // and read back by one execution.
    Command.SetSQL("INSERT INTO V (ID, G) VALUES (1, :G) RETURNING G");
    ASSERT_EQ(Command.Params().Count(), 2);
    Command.Params()[0]->SetDataType(dtGuid);
    Command.Params()[0]->SetValue(Guid);
    Command.Params()[1]->SetDataType(dtGuid);
    Command.Params()[1]->SetSize(16);
    Command.Execute();
    EXPECT_EQ(Command.Params()[1]->GetValue().AsString(), Guid);
    // Comparing the returned text alone would miss a byte order that is swapped on the way in and
    // swapped back on the way out. The server's own conversions, one in each direction, prove that
    // the stored bytes stand in text order, 00 11 22 33 and so on.
    EXPECT_EQ(Matches("G = CHAR_TO_UUID('00112233-4455-6677-8899-AABBCCDDEEFF')"), 1);
    EXPECT_EQ(Matches("UUID_TO_CHAR(G) = '00112233-4455-6677-8899-AABBCCDDEEFF'"), 1);
}

TEST_P(GDSCommandParamsTest, ReturningReadsOutputValues) {
    Command.SetSQL("INSERT INTO V (ID, I, CU, N92, TS, B) VALUES (:ID, 5, 'x\xC3\xA9', 1.25, "
                   "TIMESTAMP '2020-01-02 03:04:05', TRUE) RETURNING I, CU, N92, TS, B");
    Command.SetEnableBCD(true);
    // One input and five outputs, known from the statement text before anything is prepared.
    // Outputs come after the inputs in the order of the RETURNING list, which is why the indexes 1
    // to 5 below follow I, CU, N92, TS and B.
    ASSERT_EQ(Command.Params().Count(), 6);
    Command.Params()[0]->SetDataType(dtInt32);
    Command.Params()[0]->SetValue(1);
    Command.Execute();
    EXPECT_EQ(Command.GetStatementKind(), skReturning);
    // The output of a plain column is named with the prefix RET_ before the column name, so it
    // cannot be confused with an input named after the same column.
    EXPECT_EQ(Command.Params()[1]->GetName(), "RET_I");
    EXPECT_EQ(Command.Params()[1]->GetValue().AsInteger(), 5);
    EXPECT_EQ(Command.Params()[2]->GetValue().AsString(), "x\xC3\xA9");
    EXPECT_EQ(Command.Params()[3]->GetValue().AsCurrency(), Currency(1.25));
    EXPECT_DOUBLE_EQ(Command.Params()[4]->GetValue().AsDateTime(),
                     EncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
    EXPECT_TRUE(Command.Params()[5]->GetValue().AsBoolean());
    // The insert is counted although the statement also returns a row.
    EXPECT_EQ(Command.GetRowsInserted(), 1);
}

TEST_P(GDSCommandParamsTest, UnboundParameterBeforeABoundOne) {
    // The statement has a single marker, and Bound is the one parameter that gets a value. The
    // value 5 must reach that marker even though an input without a value stands before it in the
    // list.
    Command.SetSQL("INSERT INTO V (ID) VALUES (?)");
    TParamDesc* Unbound = Command.AddParam();
    Unbound->SetName("SKIPPED");
    Unbound->SetParamType(pdInput);
    Unbound->SetDataType(dtInt32);
    TParamDesc* Bound = Command.AddParam();
    Bound->SetParamType(pdInput);
    Bound->SetDataType(dtInt32);
    Bound->SetValue(5);
    Command.Execute();
    EXPECT_EQ(Matches("ID = 5"), 1);
}

TEST_P(GDSCommandParamsTest, ParameterWithoutValueIsNamed) {
    Command.SetSQL("INSERT INTO V (ID, SI, I) VALUES (:ID, :SI, :I)");
    for (TParamDesc* Param : {Command.Params()[0], Command.Params()[1], Command.Params()[2]})
        Param->SetDataType(dtInt32);
    // The same failure is tried with the command unprepared and then prepared, because the missing
    // value must be noticed on both ways into Execute. The ID differs between the rounds, and the
    // later success keeps the 2 of the last one.
    for (const bool Prepared : {false, true}) {
        SCOPED_TRACE(Prepared);
        if (Prepared) Command.Prepare();
        Command.Params()[0]->SetValue(Prepared ? 2 : 1);
        Command.Params()[2]->SetValue(3);
        try {
            Command.Execute();
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find("\"SI\""), String::npos) << E.Message();
        }
        // The condition holds for every row, so this counts the whole table and proves that
        // nothing was inserted in either round.
        EXPECT_EQ(Matches("1 = 1"), 0);
    }
    // Supplying the missing value is enough to make the command work; the other two values are
    // still in place from the last round.
    Command.Params()[1]->SetValue(7);
    Command.Execute();
    EXPECT_EQ(Matches("ID = 2 AND SI = 7 AND I = 3"), 1);
}

TEST_P(GDSCommandParamsTest, BadValuesRaiseAndLeaveTheCommandUsable) {
    Command.SetSQL("INSERT INTO V (ID, SI, G) VALUES (:ID, :SI, :G)");
    Command.Params()[0]->SetDataType(dtInt32);
    Command.Params()[1]->SetDataType(dtInt16);
    Command.Params()[2]->SetDataType(dtGuid);
    Command.Prepare();
    Command.Params()[0]->SetValue(1);
    // SMALLINT ends at 32767, so 70000 must be refused while the value is converted, with
    // EConvertError, instead of being cut to 16 bits. G is NULL meanwhile, so that only SI can be
    // at fault.
    Command.Params()[1]->SetValue(70000);
    Command.Params()[2]->SetNull(true);
    EXPECT_THROW(Command.Execute(), EConvertError);
    // SI is made valid before G gets the bad text, so the next error can only come from the GUID.
    // The statement is never prepared again: the last Execute has to succeed on the one prepared
    // at the start.
    Command.Params()[1]->SetValue(7);
    Command.Params()[2]->SetValue("not a guid");
    EXPECT_THROW(Command.Execute(), EConvertError);
    // Text that is no number: the server's own conversion error.
    Command.Params()[1]->SetValue("seven");
    Command.Params()[2]->SetNull(true);
    EXPECT_THROW(Command.Execute(), EJexError);
    Command.Params()[1]->SetValue(7);
    Command.Execute();
    EXPECT_EQ(Matches("ID = 1 AND SI = 7 AND G IS NULL"), 1);
}

TEST_P(GDSCommandParamsTest, ProcedureOutputs) {
    // Without output parameters the procedure still runs.
    Command.SetSQL("EXECUTE PROCEDURE P_SUM(1, 2)");
    Command.Execute();
    // Described: the outputs become parameters and receive the result row.
    Command.SetSQL("EXECUTE PROCEDURE P_SUM(:A, :B)");
    Command.SetUseDescribeParams(true);
    Command.Prepare();
    // Two inputs and two outputs. Only the inputs appear in the statement text; S and T are added
    // from the server's description, behind the inputs.
    ASSERT_EQ(Command.Params().Count(), 4);
    EXPECT_EQ(Command.Params()[2]->GetName(), "S");
    EXPECT_EQ(Command.Params()[2]->GetParamType(), pdOutput);
    Command.Params()[0]->SetValue(40);
    Command.Params()[1]->SetValue(2);
    Command.Execute();
    EXPECT_EQ(Command.Params()[2]->GetValue().AsInteger(), 42);
    EXPECT_EQ(Command.Params()[3]->GetValue().AsString(), "sum");
}

TEST_P(GDSCommandParamsTest, ProcCallDescribedFromTheServer) {
    // An unquoted name is folded to upper case, as the server does with identifiers. The returned
    // text shows the parameter names, while the command itself keeps question marks and holds the
    // names in its parameters.
    EXPECT_EQ(Command.CreateProcCall("p_sum", true, false), "EXECUTE PROCEDURE P_SUM(:A, :B)");
    EXPECT_EQ(Command.GetSQL(), "EXECUTE PROCEDURE P_SUM(?, ?)");
    ASSERT_EQ(Command.Params().Count(), 4);
    EXPECT_EQ(Command.Params()[0]->GetName(), "A");
    EXPECT_EQ(Command.Params()[0]->GetDataType(), dtInt32);
    EXPECT_EQ(Command.Params()[3]->GetName(), "T");
    // The call is described but not left prepared, so the Execute below has to prepare it first.
    EXPECT_FALSE(Command.GetPrepared());
    Command.Params()[0]->SetValue(1);
    Command.Params()[1]->SetValue(2);
    Command.Execute();
    EXPECT_EQ(Command.Params()[2]->GetValue().AsInteger(), 3);

    // A quoted name keeps its case and its blank. The procedure has no inputs, so no parentheses
    // follow the name, and its one output X becomes parameter 0.
    EXPECT_EQ(Command.CreateProcCall("\"My Proc\"", true, false), "EXECUTE PROCEDURE \"My Proc\"");
    ASSERT_EQ(Command.Params().Count(), 1);
    Command.Execute();
    EXPECT_EQ(Command.Params()[0]->GetValue().AsInteger(), 42);
    // A name that is no procedure stays a name: the server reports it unknown.
    EXPECT_THROW(Command.CreateProcCall("P_SUM; DELETE FROM V", true, false), EJexError);
}

TEST_P(GDSCommandParamsTest, BlobParameters) {
    // Far more than a VARCHAR can hold, so this text can only arrive whole as a blob.
    const String Long(100000, 'b');
    struct TBlobCase {
        const char* Column;
        uint16_t DataType;
        Variant Value;
        String Condition;
    };
    const TBlobCase Cases[] = {
        {"BT", dtMemo, Variant("h\xC3\xA9llo"), "CAST(BT AS VARCHAR(20)) = 'h\xC3\xA9llo'"},
        {"BT", dtWideMemo, Variant(WideString(u"\u0416\U0001F600")),
         "CAST(BT AS VARCHAR(20)) = '\xD0\x96\xF0\x9F\x98\x80'"},
        {"BT", dtMemo, Variant(Long), "CHAR_LENGTH(BT) = 100000"},
        {"BB", dtBlob, Bytes({0x00, 0x01, 0x02, 0xFF}), "BB = x'000102FF'"},
        {"BB", dtBlob, Null(), "BB IS NULL"},
    };
    int32_t Id = 0;
    for (const TBlobCase& Case : Cases) {
        SCOPED_TRACE(Case.Condition);
        ++Id;
        auto Insert =
            NewCommand(String("INSERT INTO BL (ID, ") + Case.Column + ") VALUES (:ID, :B)");
        Insert->Params()[0]->SetDataType(dtInt32);
        Insert->Params()[0]->SetValue(Id);
        Insert->Params()[1]->SetDataType(Case.DataType);
        Insert->Params()[1]->SetValue(Case.Value);
        ASSERT_NO_THROW(Insert->Execute());
        auto Check = NewCommand("UPDATE BL SET ID = ID WHERE ID = " + std::to_string(Id) + " AND " +
                                Case.Condition);
        Check->Execute();
        EXPECT_EQ(Check->GetRowsUpdated(), 1);
    }
    // A prepared insert takes a new value each time, not the blob of the last one.
    Command.SetSQL("INSERT INTO BL (ID, BT) VALUES (:ID, :B)");
    Command.Params()[0]->SetDataType(dtInt32);
    Command.Params()[1]->SetDataType(dtMemo);
    Command.Prepare();
    for (const char* Text : {"first", "second"}) {
        // Both rows get the ID 100, which works because BL has no key; the check after the loop
        // then finds them with one condition.
        Command.Params()[0]->SetValue(100);
        Command.Params()[1]->SetValue(Text);
        Command.Execute();
    }
    auto Check = NewCommand("UPDATE BL SET ID = ID WHERE ID = 100 AND CAST(BT AS VARCHAR(10)) IN "
                            "('first', 'second')");
    Check->Execute();
    EXPECT_EQ(Check->GetRowsUpdated(), 2);
}

TEST_P(GDSCommandParamsTest, BlobOutputParameter) {
    Command.SetSQL("INSERT INTO BL (ID, BT) VALUES (1, :B) RETURNING BT");
    Command.Params()[0]->SetDataType(dtMemo);
    Command.Params()[0]->SetValue("returned text");
    Command.Params()[1]->SetDataType(dtMemo);
    Command.Execute();
    // A blob output is handed over as an object rather than a plain value. The size is asked first
    // and the buffer made to fit, then the whole content is read from position 0.
    TSharedObject* Object = Command.Params()[1]->GetItemObject(0);
    ASSERT_NE(Object, nullptr);
    auto* Blob = dynamic_cast<TBlob*>(Object);
    ASSERT_NE(Blob, nullptr);
    String Text(static_cast<size_t>(Blob->GetSize()), '\0');
    Blob->Read(0, Blob->GetSize(), Text.data());
    EXPECT_EQ(Text, "returned text");
}

// Described NUMERIC and DECIMAL parameters carry every value the column holds exactly,
// both ways, whichever mapping is chosen: BCD only where every value fits a Currency,
// and never through a double on the way to the server.
TEST_P(GDSCommandParamsTest, ScaledValuesReachTheServerExactly) {
    struct TScaledCase {
        const char* Column;
        const char* Value;
        uint16_t BcdType; // the described type with EnableBCD
    };
    // A Currency is a 64-bit integer with four decimals and ends at 922337203685477.5807. A 64-bit
    // column with two decimals reaches 92233720368547758.07, a hundred times more, so N152 and
    // N182 must be FMTBCD. N42, N92 and N184 fit entirely. The values go to the limits of the
    // storage, not of the declared precision: -327.68 is -32768 in 16 bits.
    const TScaledCase Cases[] = {
        {"N42", "-327.68", dtBCD},
        {"N92", "-21474836.48", dtBCD},
        {"N152", "1000000000000000.00", dtFMTBCD},
        {"N152", "-92233720368547758.08", dtFMTBCD},
        {"N182", "9999999999999999.99", dtFMTBCD},
        {"N182", "92233720368547758.07", dtFMTBCD},
        {"N184", "12345678901234.5678", dtBCD},
        {"N184", "922337203685477.5807", dtBCD},
        {"N184", "-922337203685477.5808", dtBCD},
        {"N184", "0.0001", dtBCD},
    };
    enum TMode { Plain, WithBcd, WithFmtBcd };
    int32_t Id = 0;
    for (const TMode Mode : {Plain, WithBcd, WithFmtBcd})
        for (const TScaledCase& Case : Cases)
            for (const bool AsText : {false, true}) {
                // The ID runs on through all 3 * 10 * 2 = 60 combinations of mode, value and form,
                // so each check sees its own row.
                ++Id;
                SCOPED_TRACE(String(Case.Column) + " = " + Case.Value + " mode " +
                             std::to_string(Mode) + (AsText ? " as text" : " as BCD"));
                auto C = NewCommand(String("INSERT INTO NX (ID, ") + Case.Column +
                                    ") VALUES (:ID, :V) RETURNING " + Case.Column);
                C->SetUseDescribeParams(true);
                C->SetEnableBCD(Mode == WithBcd);
                C->SetEnableFMTBCD(Mode == WithFmtBcd);
                ASSERT_NO_THROW(C->Prepare());
                ASSERT_EQ(C->Params().Count(), 3);
                // The input and the returned output belong to the same column and must get the
                // same type. Without either option that type is double, yet the value sent must
                // still arrive exactly.
                const uint16_t Expected = Mode == WithBcd      ? Case.BcdType
                                          : Mode == WithFmtBcd ? dtFMTBCD
                                                               : dtFloat;
                EXPECT_EQ(C->Params()[1]->GetDataType(), Expected);
                EXPECT_EQ(C->Params()[2]->GetDataType(), Expected);
                C->Params()[0]->SetValue(Id);
                C->Params()[1]->SetValue(AsText ? Variant(Case.Value)
                                                : VarFMTBcdCreate(Bcd(Case.Value)));
                ASSERT_NO_THROW(C->Execute());
                EXPECT_EQ(Matches("ID = " + std::to_string(Id) + " AND " + Case.Column + " = " +
                                      Case.Value,
                                  "NX"),
                          1);
                // Without BCD the output is a double, which cannot hold 18 digits, so only the
                // stored value is checked in that mode. Otherwise both sides are turned into text
                // by the same function, so trailing zeros cannot make equal values differ.
                if (Mode != Plain) {
                    EXPECT_EQ(BcdToStr(C->Params()[2]->GetValue().AsBcd()),
                              BcdToStr(Bcd(Case.Value)));
                }
            }
    // A value no column of the type holds is refused before the server sees it.
    auto C = NewCommand("INSERT INTO NX (ID, N184) VALUES (0, :V)");
    C->SetUseDescribeParams(true);
    C->Prepare();
    // With four decimals this is 9223372036854775808, one more than a 64-bit integer holds. It
    // must be refused, not wrap round to the lowest negative value, which is a legal value of the
    // column.
    C->Params()[0]->SetValue(VarFMTBcdCreate(Bcd("922337203685477.5808")));
    EXPECT_THROW(C->Execute(), EConvertError);
    // A fifth decimal is rounded, not refused: 1.00005 is 10000.5 units of the last place and
    // becomes 10001, that is 1.0001. Rounding halves to the even digit would give 1.0000 instead.
    C->Params()[0]->SetValue(VarFMTBcdCreate(Bcd("1.00005")));
    C->Execute();
    EXPECT_EQ(Matches("ID = 0 AND N184 = 1.0001", "NX"), 1);
}

// Dates and times given as text are read as the server reads them (to its 1/10 000 s), for
// every date and time type; what it refuses is refused with its error.
TEST_P(GDSCommandParamsTest, DatesAndTimesFromText) {
    // The separator decides the order of the parts: dashes put the year first, dots the day and
    // slashes the month, so 1.2.2000 is the first of February and 01/02/2000 the second of
    // January. Missing seconds or a missing time count as zero, and blanks around the text are
    // ignored.
    const TTypeCase Cases[] = {
        {"DT", dtDate, Variant("2000-01-02"), "DATE '2000-01-02'"},
        {"DT", dtDate, Variant("1.2.2000"), "DATE '2000-02-01'"},
        {"DT", dtDate, Variant("0001-01-01"), "DATE '0001-01-01'"},
        {"DT", dtDate, Variant("01/02/2000"), "DATE '2000-01-02'"},
        {"TM", dtTime, Variant("13:45:00.1234"), "TIME '13:45:00.1234'"},
        {"TM", dtTime, Variant("13:45:07.5"), "TIME '13:45:07.5'"},
        {"TM", dtTime, Variant("23:59:59.9999"), "TIME '23:59:59.9999'"},
        {"TM", dtTime, Variant("7:05"), "TIME '07:05:00'"},
        {"TS", dtDateTime, Variant("2000-01-02 13:45:00.1234"),
         "TIMESTAMP '2000-01-02 13:45:00.1234'"},
        {"TS", dtDateTime, Variant("2000-01-02 13:45"), "TIMESTAMP '2000-01-02 13:45:00'"},
        {"TS", dtDateTime, Variant(" 2000-01-02 "), "TIMESTAMP '2000-01-02 00:00:00'"},
        {"TS", dtDateTime, Variant("1899-12-29 23:59:59.9999"),
         "TIMESTAMP '1899-12-29 23:59:59.9999'"},
        {"TS", dtDateTime, Variant("9999-12-31 23:59:59.9999"),
         "TIMESTAMP '9999-12-31 23:59:59.9999'"},
        {"TS", dtDateTime, Variant("01/02/2000 13:45:30"), "TIMESTAMP '2000-01-02 13:45:30'"},
        {"TS", dtSQLTimeStamp, Variant("2000-01-02 13:45:00.5"),
         "TIMESTAMP '2000-01-02 13:45:00.5'"},
        {"TS", dtSQLTimeStamp, Variant(WideString(u"2000-01-02 01:02:03")),
         "TIMESTAMP '2000-01-02 01:02:03'"},
        // The server's own text of a date, as a time stamp read as text comes back.
        {"TS", dtDateTime, Variant("01-JAN-0001"), "TIMESTAMP '0001-01-01 00:00:00'"},
        {"TS", dtDateTime, Variant("31-Dec-9999 23:59:59.9999"),
         "TIMESTAMP '9999-12-31 23:59:59.9999'"},
        {"DT", dtDate, Variant("2-FEB-2000"), "DATE '2000-02-02'"},
    };
    int32_t Id = 0;
    for (const TTypeCase& Case : Cases) {
        ++Id;
        SCOPED_TRACE(Case.Value.AsString() + " as " + Case.Column);
        auto Insert =
            NewCommand(String("INSERT INTO V (ID, ") + Case.Column + ") VALUES (:ID, :V)");
        Insert->Params()[0]->SetDataType(dtInt32);
        Insert->Params()[0]->SetValue(Id);
        Insert->Params()[1]->SetDataType(Case.DataType);
        Insert->Params()[1]->SetValue(Case.Value);
        ASSERT_NO_THROW(Insert->Execute());
        EXPECT_EQ(
            Matches("ID = " + std::to_string(Id) + " AND " + Case.Column + " = " + Case.Literal),
            1);
    }
    // Described parameters take the same texts; bad ones are refused as the server refuses
    // them: a date with a time, T between date and time, a fifth decimal of a second.
    Command.SetSQL("INSERT INTO V (ID, DT, TM, TS) VALUES (:ID, :DT, :TM, :TS)");
    Command.SetUseDescribeParams(true);
    Command.Prepare();
    Command.Params()[0]->SetValue(100);
    Command.Params()[1]->SetValue("2024-02-29");
    Command.Params()[2]->SetValue("12:00:00.0001");
    // The number is the index of the parameter that gets the bad text, 1 for DT and 3 for TS. TM
    // keeps its good value throughout. In the last pair TS still holds the bad text of the pair
    // before, and the error must name the text of DT, the earlier parameter.
    for (const auto& [Param, Bad] :
         {std::pair{3, "2023-02-29"}, std::pair{3, "2000-01-02 24:00"},
          std::pair{3, "2000-01-02T13:45"}, std::pair{3, "2000-01-02 13:45:00.12345"},
          std::pair{3, "2000-01-02X13:45"}, std::pair{1, "2000-01-02 13:45:00"}}) {
        SCOPED_TRACE(Bad);
        Command.Params()[1]->SetValue("2024-02-29");
        Command.Params()[Param]->SetValue(Bad);
        try {
            Command.Execute();
            ADD_FAILURE() << "accepted";
        } catch (const EJexError& E) {
            EXPECT_EQ(E.ErrorCode(), -303);
            EXPECT_EQ(E.Message(), "Dynamic SQL Error\rSQL error code = -303\rconversion error "
                                   "from string \"" +
                                       String(Bad) + "\"");
        }
    }
    Command.Params()[1]->SetValue("2024-02-29");
    // Both bad parameters are replaced by good ones, and the same prepared statement must then
    // store all values, down to the last 1/10 000 of a second.
    Command.Params()[3]->SetValue("2024-02-29 23:59:59.9999");
    Command.Execute();
    EXPECT_EQ(Matches("ID = 100 AND DT = DATE '2024-02-29' AND TM = TIME '12:00:00.0001' AND "
                      "TS = TIMESTAMP '2024-02-29 23:59:59.9999'"),
              1);
}

// A boolean sent to an integer column (a boolean domain) is 1 or 0, whether the
// parameter is typed boolean or as the described integer, described or not.
TEST_P(GDSCommandParamsTest, BooleansForIntegerColumnsAreOneAndZero) {
    int32_t Id = 0;
    for (const bool Describe : {true, false})
        for (const char* Column : {"S", "I", "B"})
            for (const bool AsBoolean : {true, false})
                for (const bool Value : {true, false}) {
                    ++Id;
                    SCOPED_TRACE(String(Column) +
                                 (AsBoolean ? " typed boolean " : " typed integer ") +
                                 (Value ? "true" : "false") + (Describe ? ", described" : ""));
                    auto C =
                        NewCommand(String("INSERT INTO BD (ID, ") + Column + ") VALUES (:ID, :V)");
                    C->SetUseDescribeParams(Describe);
                    C->Prepare();
                    // Undescribed, the caller types both: the value is a boolean.
                    if (!Describe) C->Params()[0]->SetDataType(dtInt32);
                    // A described parameter that is not to be typed boolean keeps the integer type
                    // from the server, so the boolean value has to be converted to fit it.
                    if (AsBoolean || !Describe) C->Params()[1]->SetDataType(dtBoolean);
                    C->Params()[0]->SetValue(Id);
                    C->Params()[1]->SetValue(Value);
                    ASSERT_NO_THROW(C->Execute());
                    EXPECT_EQ(Matches("ID = " + std::to_string(Id) + " AND " + Column + " = " +
                                          (Value ? "1" : "0"),
                                      "BD"),
                              1);
                }
}

// Text for an OCTETS column goes as its bytes, whether the parameter was described as
// bytes or typed by its value; the second row takes the binding that only writes values.
TEST_P(GDSCommandParamsTest, TextForOctetsGoesAsItsBytesDescribedOrNot) {
    // Counts on through both ways of typing: the first text gets the IDs 1 and 3, the second 2 and
    // 4. The checks at the end separate the texts by odd and even ID.
    int32_t Id = 0;
    for (const bool Describe : {false, true}) {
        SCOPED_TRACE(Describe ? "described" : "typed by the value");
        auto C = NewCommand("INSERT INTO V (ID, CO, G) VALUES (:ID, :CO, :G)");
        C->SetUseDescribeParams(Describe);
        C->Prepare();
        if (!Describe) {
            C->Params()[0]->SetDataType(dtInt32);
            C->Params()[1]->SetDataType(dtString);
            C->Params()[2]->SetDataType(dtWideString);
        }
        for (const char* Text : {"ab\xC3\xA9", "xyz"}) {
            ++Id;
            C->Params()[0]->SetValue(Id);
            C->Params()[1]->SetValue(Text);
            // Sixteen letters of one byte each fill CHAR(16) exactly. Sent as UTF-16 they would
            // take 32 bytes and not fit, so the text has to be turned into single bytes first.
            C->Params()[2]->SetValue(WideString(u"0123456789abcdef"));
            ASSERT_NO_THROW(C->Execute());
        }
    }
    // The expected count of 2 stands for one row from the described command and one from the
    // command typed by the caller.
    EXPECT_EQ(Matches("MOD(ID, 2) = 1 AND CO = x'6162C3A9' AND "
                      "G = x'30313233343536373839616263646566'"),
              2);
    EXPECT_EQ(Matches("MOD(ID, 2) = 0 AND CO = x'78797A'"), 2);
}

// Question marks are parameters in the order they stand, beside named ones and in the
// inputs of an EXECUTE BLOCK; inside its body they are the block's own.
TEST_P(GDSCommandParamsTest, QuestionMarksAreParametersInTextOrder) {
    struct TMarkCase {
        const char* SQL;
        int32_t Inputs;
    };
    // A question mark inside a quoted text is no parameter. In the blocks, :A, :B and :X after
    // BEGIN are the block's own variables, while a :B in the header, after the equals sign, is an
    // input of the statement. X is 0, so adding it leaves the bound value unchanged.
    const TMarkCase Cases[] = {
        {"INSERT INTO V (ID, I) VALUES (?, ?)", 2},
        {"INSERT INTO V (ID, I) VALUES (:ID, ?)", 2},
        {"INSERT INTO V (ID, I, CU) VALUES (?,?, '?')", 2},
        {"EXECUTE BLOCK (A INT = ?, B INT = ?) AS BEGIN INSERT INTO V (ID, I) VALUES (:A, :B); "
         "END",
         2},
        {"EXECUTE BLOCK (A INT = ?, B INT = :B) AS DECLARE X INT = 0; BEGIN "
         "INSERT INTO V (ID, I) VALUES (:A, :B + :X); END",
         2},
    };
    int32_t Id = 0;
    for (const TMarkCase& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        ++Id;
        auto C = NewCommand(Case.SQL);
        ASSERT_EQ(C->Params().Count(), Case.Inputs);
        for (int32_t I = 0; I < Case.Inputs; ++I)
            C->Params()[I]->SetDataType(dtInt32);
        C->Params()[0]->SetValue(Id);
        C->Params()[1]->SetValue(Id * 10);
        ASSERT_NO_THROW(C->Execute());
        // The two values differ, so inputs bound in the wrong order would be noticed: the first
        // case must store ID 1 with I 10, not the reverse.
        EXPECT_EQ(Matches("ID = " + std::to_string(Id) + " AND I = " + std::to_string(Id * 10)), 1);
    }
}

// With Unicode on and trimming off, a CHAR output comes back padded to exactly its
// declared length in characters, whatever its character set and however it was typed.
TEST_P(GDSCommandParamsTest, CharOutputsHaveTheirDeclaredLength) {
    // Lengths in characters are those of Unicode mode; the 8-bit run has nothing to add.
    if (!GetParam()) return;
    struct TCharCase {
        const char* Column;
        const char* Stored;
        const char* Expected;
    };
    // CN counts bytes on the server: its first text has 2 characters in 5 bytes and is stored with
    // 3 blanks, 5 characters in all, so the client must add 3 more to reach 8. VU is a VARCHAR and
    // keeps just the blank that was stored.
    const TCharCase Cases[] = {
        {"CN", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC      "},
        {"CN", "abcdefgh", "abcdefgh"},
        // Eight characters, not eight UTF-16 units.
        {"CN",
         "\xF0\x9F\x98\x80"
         "abc",
         "\xF0\x9F\x98\x80"
         "abc    "},
        {"CU", "ab", "ab   "},
        {"C8U", "ab", "ab      "},
        {"C8U", "\xF0\x9F\x98\x80\xC3\xA9", "\xF0\x9F\x98\x80\xC3\xA9      "},
        {"C8U", "abcdefgh", "abcdefgh"},
        {"CU", "\xF0\x9F\x98\x80\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xF0\x9F\x98\x80\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"CW", "\xC3\xA9", "\xC3\xA9   "},
        {"C40", "x", "x                                       "},
        {"VU", "ab ", "ab "},
    };
    // Counts UTF-8 characters by skipping continuation bytes, those whose top two bits are 10. The
    // bytes C3 A9 E2 82 AC have two that are not, C3 and E2, so the result is 2.
    const auto Chars = [](const String& Text) {
        return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), [](char B) {
            return (static_cast<uint8_t>(B) & 0xC0) != 0x80;
        }));
    };
    // Described from the statement, typed by the caller without a size, or with one.
    const int32_t Typings[] = {-1, 0, 1};
    int32_t Id = 0;
    for (const TCharCase& Case : Cases)
        for (const int32_t Typing : Typings) {
            ++Id;
            SCOPED_TRACE(String(Case.Column) + " typing " + std::to_string(Typing));
            Db->Execute("INSERT INTO CH (ID, " + String(Case.Column) + ") VALUES (" +
                        std::to_string(Id) + ", '" + Case.Stored + "')");
            auto C =
                NewCommand("UPDATE CH SET ID = ID WHERE ID = :ID RETURNING " + String(Case.Column));
            C->Params()[0]->SetDataType(dtInt32);
            C->Params()[0]->SetValue(Id);
            TParamDesc* Out = C->Params()[1];
            const bool Fixed = String(Case.Column) != "VU";
            if (Typing >= 0) Out->SetDataType(Fixed ? dtFixedWideChar : dtWideString);
            // The size given is the length of the expected text in characters: the full declared
            // length for the CHAR columns, but 3 for VU, less than the 6 it is declared with.
            if (Typing == 1) Out->SetSize(Chars(Case.Expected));
            ASSERT_NO_THROW(C->Execute());
            EXPECT_EQ(Out->GetValue().AsString(), Case.Expected);
        }
}

// Each execution sets every output's null flag from the server: a value after a null is
// a value, a null after a value is null.
TEST_P(GDSCommandParamsTest, OutputNullFlagsFollowEveryExecution) {
    Db->Execute("INSERT INTO V (ID) VALUES (1)");
    Db->Execute("INSERT INTO V (ID, I, CU, TS, B, N92) VALUES "
                "(2, 5, 'abc', TIMESTAMP '2020-01-02 03:04:05', TRUE, 1.25)");
    Db->Execute("INSERT INTO BL (ID) VALUES (1)");
    Db->Execute("INSERT INTO BL (ID, BT, BB) VALUES (2, 'abc', x'616263')");
    // The two commands live through all four executions, since the test is about what one
    // execution leaves behind for the next.
    auto Scalars = NewCommand("UPDATE V SET ID = ID WHERE ID = :ID RETURNING I, CU, TS, B, N92");
    auto Blobs = NewCommand("UPDATE BL SET ID = ID WHERE ID = :ID RETURNING BT, BB");
    Blobs->Params()[1]->SetDataType(dtMemo);
    Blobs->Params()[2]->SetDataType(dtBlob);
    // A missing object, or one that is no blob, gives a marker text, so a comparison fails with a
    // readable message instead of reading through a null pointer.
    const auto BlobText = [](TParamDesc* P) {
        auto* Blob = dynamic_cast<TBlob*>(P->GetItemObject(0));
        if (Blob == nullptr) return String("<none>");
        String Text(static_cast<size_t>(Blob->GetSize()), '\0');
        Blob->Read(0, Blob->GetSize(), Text.data());
        return Text;
    };
    // Row 1 holds nulls and row 2 values, so this order goes from null to value twice and from
    // value back to null once on the same parameters.
    for (const int32_t Id : {1, 2, 1, 2}) {
        SCOPED_TRACE("row " + std::to_string(Id));
        const bool Null = Id == 1;
        for (TGDSCommand* C : {Scalars.get(), Blobs.get()}) {
            C->Params()[0]->SetDataType(dtInt32);
            C->Params()[0]->SetValue(Id);
            C->Execute();
            // Starts at 1 because parameter 0 is the input ID; the rest are outputs, and in either
            // row they are all null or all set.
            for (int32_t I = 1; I < C->Params().Count(); ++I)
                EXPECT_EQ(C->Params()[I]->GetNull(), Null) << C->Params()[I]->GetName();
        }
        if (Null) continue;
        EXPECT_EQ(Scalars->Params()[1]->GetValue().AsInteger(), 5);
        EXPECT_EQ(Scalars->Params()[2]->GetValue().AsString(), "abc");
        EXPECT_TRUE(Scalars->Params()[4]->GetValue().AsBoolean());
        EXPECT_EQ(BlobText(Blobs->Params()[1]), "abc");
        EXPECT_EQ(BlobText(Blobs->Params()[2]), "abc");
    }
}

// The analysis finds the inputs and outputs that the server describes, and the statement
// runs with them.
TEST_P(GDSCommandParamsTest, ReturningAgreesWithTheServer) {
    struct TReturningCase {
        const char* SQL;
        const char* FirstOutput; // expected value of the first output, when there is one
    };
    // The order matters, as each statement works on the rows left by those before it, with every
    // input set to 1. The two inserts leave rows with A NULL and A 3; the third case finds the row
    // with 3, counts 2 rows and sets its A to 1; the fifth then matches only the row whose A is
    // still NULL. The word RETURNING also stands as alias, column and parameter name.
    const TReturningCase Cases[] = {
        {"INSERT INTO R (ID, A) VALUES (:ID, NULL) RETURNING COALESCE(A, 7)", "7"},
        {"INSERT INTO R (ID, A) VALUES (:ID, 3) RETURNING IIF(A IN (1, 3), 'x', 'y') AS K, ID",
         "x"},
        {"UPDATE R SET A = :A WHERE ID = :ID AND A = 3 RETURNING (SELECT COUNT(*) FROM R), A", "2"},
        {"SELECT ID RETURNING FROM R WHERE A = :A", nullptr},
        {"UPDATE R SET RETURNING = :V WHERE R.RETURNING IS NULL AND A IS NULL "
         "RETURNING RETURNING",
         "1"},
        {"UPDATE R SET A = :RETURNING WHERE ID = :ID", nullptr},
        {"INSERT INTO R (RETURNING) VALUES (:A) RETURNING RETURNING, ID", "1"},
    };
    // SetUp does not clear this table, and the expected count of 2 holds only when it starts
    // empty.
    Db->Execute("DELETE FROM R");
    for (const TReturningCase& Case : Cases) {
        SCOPED_TRACE(Case.SQL);
        // The same statement goes to two commands: one takes its parameters from the text alone,
        // the other from the server. The second is only prepared, so it does not change the rows
        // the later cases rely on.
        auto Parsed = NewCommand(Case.SQL);
        auto Described = NewCommand(Case.SQL);
        Described->SetUseDescribeParams(true);
        ASSERT_NO_THROW(Described->Prepare());
        // Counts the outputs when the flag is true and all other parameters when it is false, by
        // comparing two truth values and adding the result as 0 or 1.
        const auto Count = [](const TGDSCommand& C, bool Output) {
            int32_t N = 0;
            for (int32_t I = 0; I < C.Params().Count(); ++I)
                N += (C.Params()[I]->GetParamType() == pdOutput) == Output;
            return N;
        };
        EXPECT_EQ(Count(*Parsed, false), Count(*Described, false));
        EXPECT_EQ(Count(*Parsed, true), Count(*Described, true));
        for (int32_t I = 0; I < Parsed->Params().Count(); ++I) {
            TParamDesc* P = Parsed->Params()[I];
            if (P->GetParamType() == pdOutput) continue;
            P->SetDataType(dtInt32);
            P->SetValue(1);
        }
        ASSERT_NO_THROW(Parsed->Execute());
        // Outputs stand behind the inputs, so the number of inputs is also the index of the first
        // output. The result is trimmed before comparing, since a CHAR result may be padded.
        const int32_t Inputs = Count(*Parsed, false);
        if (Case.FirstOutput != nullptr) {
            ASSERT_GT(Parsed->Params().Count(), Inputs);
            EXPECT_EQ(TrimRight(VarToStr(Parsed->Params()[Inputs]->GetValue())), Case.FirstOutput);
        }
    }
}

// Runs every test of the fixture twice, with true for Unicode mode and false for UTF-8 through the
// 8-bit path. The names built here show which of the two a failure belongs to.
INSTANTIATE_TEST_SUITE_P(TextModes, GDSCommandParamsTest, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "Unicode" : "Utf8Charset"; });

// A dialect-1 database: DATE there is a time stamp.
TEST(GDSCommandDialect1Test, DateParameterCarriesTheWholeTimeStamp) {
    test::TempDir Dir;
    const String Path = Dir.Path() + "/dialect1.fdb";
    {
        const test::ClientApi& Api = test::ClientApi::Get();
        ISC_STATUS_ARRAY Status{};
        isc_db_handle Handle = 0;
        isc_tr_handle Tr = 0;
        const String Create = "CREATE DATABASE '" + Path + "' USER 'SYSDBA'";
        // The 1 is the SQL dialect, and a database created by a dialect-1 statement becomes a
        // dialect-1 database. The length 0 tells the API that the text ends at its null character.
        // The call fills the database handle, which is detached below so that the connection can
        // attach by itself.
        Api.ExecuteImmediate(Status, &Handle, &Tr, 0, Create.c_str(), 1, nullptr);
        test::CheckStatus(Status, "create dialect-1 database");
        Api.DetachDatabase(Status, &Handle);
    }
    {
        TGDSConnection Connection;
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Path);
        Connection.Connect("");
        // The test never sets a dialect, so the 1 must come from the database itself.
        EXPECT_EQ(Connection.GetSQLDialect(), 1);
        TGDSTransaction Transaction;
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        Transaction.ExecuteImmediate("CREATE TABLE D1 (ID INTEGER, DT DATE)");
        // A new table can be used once the transaction that creates it has committed, so the
        // insert gets a transaction of its own.
        Transaction.Commit();
        Transaction.StartTransaction();
        TGDSCommand Command;
        Command.SetConnection(&Connection);
        Command.SetTransaction(&Transaction);
        Command.SetSQL("INSERT INTO D1 (ID, DT) VALUES (:ID, :DT)");
        Command.Params()[0]->SetDataType(dtInt32);
        Command.Params()[0]->SetValue(1);
        // The parameter is typed as a date, but the value also has a time of 07:08:09. In dialect
        // 1 the column stores both, so the time must not be dropped because of the parameter's
        // type.
        Command.Params()[1]->SetDataType(dtDate);
        Command.Params()[1]->SetValue(VarFromDateTime(EncodeDateTime(2024, 5, 6, 7, 8, 9, 0)));
        Command.Execute();
        // The full time stamp is compared on the server. Had the time been lost, the row would
        // hold midnight and the update would touch no row.
        Command.SetSQL("UPDATE D1 SET ID = 2 WHERE DT = '2024-05-06 07:08:09'");
        Command.Execute();
        EXPECT_EQ(Command.GetRowsUpdated(), 1);
        Transaction.Commit();
        Connection.Disconnect();
    }
    // Comes after the inner block, when command, transaction and connection are destroyed and the
    // attachment is closed. The directory object was declared first and outlives the database file
    // in it.
    test::DropDatabase(Path, {});
}

} // namespace
} // namespace zemfa
