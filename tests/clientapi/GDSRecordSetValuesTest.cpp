// ctest-labels: embedded
// Values that the record set reads exactly as the server holds them: numbers as text,
// Boolean domains over wide integers, CHAR padding, characters beyond the BMP in Unicode
// mode, times next to midnight, and client texts under an 8-bit code page that is not UTF-8.
#include "clientapi/GDSRecordSet.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "framework/KyConsts.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Holds the default 8-bit code page for one scope, so that a failed ASSERT, which leaves the test
// body early, still puts it back for the tests that follow.
class CodePageGuard {
public:
    explicit CodePageGuard(uint32_t CodePage) { TEncoding::SetDefaultCodePage(CodePage); }
    // Sets 0 rather than the value found at construction, so guards must not be nested: the inner
    // one would also end the code page of the outer one.
    ~CodePageGuard() { TEncoding::SetDefaultCodePage(0); }
    // A copy would reset the code page when it dies, while the original is still in scope.
    CodePageGuard(const CodePageGuard&) = delete;
    CodePageGuard& operator=(const CodePageGuard&) = delete;
};

// One database file serves the whole suite, while each test opens its own connection, transaction
// and record set. A test calls Connect, then Open, then GetNextRecord, and reads the row with
// Value. TearDown closes whatever a test leaves open. Rows that a test commits stay for the later
// tests, so a test has to delete them or keep to a table of its own.
class GDSRecordSetValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("values.fdb");
        // The statements run in list order: a domain comes before the table that uses it, and a
        // table before its rows. The NUMS rows 2 and 3 are the limits of the storage, not of the
        // declared precision: NUMERIC(4,2) is a 16-bit integer, so -32768 reads as -327.68. In
        // FLAGS, 65536, 4294967296 and 281474976710656 are 2^16, 2^32 and 2^48, whose low bits are
        // all zero. In SCALED, X and Y stay below 2^31, so W stays within about 2^62 and cannot
        // overflow BIGINT.
        for (const char* SQL : {
                 "CREATE TABLE NUMS (ID INTEGER, N42 NUMERIC(4,2), N93 NUMERIC(9,3), "
                 "N152 NUMERIC(15,2), D184 DECIMAL(18,4), N44 NUMERIC(4,4))",
                 "INSERT INTO NUMS VALUES (1, 1.50, 1.5, 1.50, 1.5, 0.5)",
                 "INSERT INTO NUMS VALUES (2, -327.68, -2147483.648, -92233720368547758.08, "
                 "-922337203685477.5808, -3.2768)",
                 "INSERT INTO NUMS VALUES (3, 327.67, 2147483.647, 92233720368547758.07, "
                 "922337203685477.5807, 0.0001)",
                 "INSERT INTO NUMS VALUES (4, 0, -0.001, 0.05, -0.0001, 0)",
                 "CREATE DOMAIN INT_BOOLEAN AS INTEGER",
                 "CREATE DOMAIN BIG_BOOLEAN AS BIGINT",
                 "CREATE TABLE FLAGS (ID INTEGER, I INT_BOOLEAN, B BIG_BOOLEAN)",
                 "INSERT INTO FLAGS VALUES (1, 65536, 4294967296)",
                 "INSERT INTO FLAGS VALUES (2, -65536, -4294967296)",
                 "INSERT INTO FLAGS VALUES (3, 0, 0)",
                 "INSERT INTO FLAGS VALUES (4, 1, 1)",
                 "INSERT INTO FLAGS VALUES (5, -1, 281474976710656)",
                 "CREATE TABLE CHARS (ID INTEGER, N8 CHAR(8) CHARACTER SET NONE, "
                 "N40 CHAR(40) CHARACTER SET NONE, U8 CHAR(8) CHARACTER SET UTF8, "
                 "U40 CHAR(40) CHARACTER SET UTF8)",
                 // The UTF-8 bytes of "é€" in the columns without a character set.
                 "INSERT INTO CHARS VALUES (1, x'C3A9E282AC', x'C3A9E282AC', 'é€', 'é€')",
                 "INSERT INTO CHARS VALUES (2, 'abc', 'abc', '😀b', '😀b')",
                 "CREATE TABLE WIDE (ID INTEGER, V VARCHAR(10) CHARACTER SET UTF8, "
                 "T BLOB SUB_TYPE TEXT CHARACTER SET UTF8)",
                 "CREATE TABLE STAMPS (ID INTEGER, TS TIMESTAMP, T TIME)",
                 "CREATE TABLE PHOTOS (PHOTO BLOB SUB_TYPE BINARY, O VARCHAR(4) CHARACTER SET "
                 "OCTETS, T BLOB SUB_TYPE TEXT CHARACTER SET UTF8)",
                 "INSERT INTO PHOTOS VALUES (x'00FF41', x'00FF41', 'é')",
                 "CREATE TABLE SCALED (N42 NUMERIC(4,2), N93 NUMERIC(9,3), N184 NUMERIC(18,4), "
                 "N1818 NUMERIC(18,18), N180 NUMERIC(18,0))",
                 // Pseudo-random values over the whole range of each storage type.
                 "EXECUTE BLOCK AS DECLARE K INTEGER = 0; DECLARE X BIGINT = 1; "
                 "DECLARE Y BIGINT = 7; DECLARE W BIGINT; BEGIN WHILE (K < 3000) DO BEGIN "
                 "X = MOD(X * 48271, 2147483647); Y = MOD(Y * 48271, 2147483647); "
                 "W = (X - 1073741824) * 4294967296 + Y * 2; "
                 "INSERT INTO SCALED VALUES (MOD(:X, 65535) * 0.01 - 327.67, "
                 "(:X - 1073741824) * 0.001, :W * 0.0001, :W * 0.000000000000000001, :W); "
                 "K = K + 1; END END",
             })
            Db->Execute(SQL);
    }
    // Runs after the last test's TearDown, so no connection of the fixture is attached any more
    // when the database object goes.
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }

    // A new connection and transaction for every mode.
    void Connect(bool UseUnicode, const String& Charset = "UTF8") {
        // Lets a test call Connect again inside a loop: the earlier record set, transaction and
        // connection are closed in the right order before new ones replace them.
        Disconnect();
        Connection = std::make_unique<TGDSConnection>();
        Connection->SetUsername("SYSDBA");
        Connection->SetDatabase(Db->Path());
        Connection->SetCharset(Charset);
        Connection->SetUseUnicode(UseUnicode);
        Connection->Connect("");
        Transaction = std::make_unique<TGDSTransaction>();
        // The transaction gets a plain pointer, and the fixture keeps ownership, so the connection
        // has to outlive the transaction.
        Transaction->AddConnection(Connection.get());
        Transaction->StartTransaction();
    }
    // Takes things down in the reverse order of their use: the record set first, then the
    // transaction, and the connection last. It does nothing for members that are already empty, so
    // a test may call it and TearDown may call it again.
    void Disconnect() {
        RecordSet.reset();
        // Commits rather than rolls back, since a test may need its rows to be seen from another
        // attachment afterwards, as the DELETE on WIDE does.
        if (Transaction && Transaction->GetInTransaction()) Transaction->Commit();
        Transaction.reset();
        if (Connection) Connection->Disconnect();
        Connection.reset();
    }
    // Also runs when a failed ASSERT has left the test body before its own Disconnect.
    void TearDown() override { Disconnect(); }

    // Needs a prior Connect. The result refers to the fixture's own record set and is good until
    // the next Open, Connect or Disconnect. The options are set before the record set opens, and
    // Boolean domains are on for every query made here.
    TGDSRecordSet& Open(const String& SQL, bool FieldsAsString = false, bool Trim = true) {
        RecordSet = std::make_unique<TGDSRecordSet>();
        RecordSet->SetConnection(Connection.get());
        RecordSet->SetTransaction(Transaction.get());
        RecordSet->SetSQL(SQL);
        RecordSet->SetProp(pidFieldsAsString, FieldsAsString);
        RecordSet->SetTrimFixedChar(Trim);
        RecordSet->SetProp(pidBooleanDomainFields, true);
        RecordSet->Open();
        return *RecordSet;
    }

    // Reads from the current record, so a GetNextRecord that returned true has to come first.
    // Column counts from 0 in the order of the SELECT list.
    Variant Value(int32_t Column) {
        return RecordSet->GetFieldValue(RecordSet->Fields()[Column], RecordSet->GetCurrentRecord());
    }

    // The caller owns the command, which works in the same transaction as the record set and
    // therefore sees and adds to the same uncommitted rows.
    std::unique_ptr<TGDSCommand> NewCommand(const String& SQL) {
        auto C = std::make_unique<TGDSCommand>();
        C->SetConnection(Connection.get());
        C->SetTransaction(Transaction.get());
        C->SetSQL(SQL);
        return C;
    }

    static EmbeddedDatabase* Db;
    // The order of these three members matters: they are destroyed from the last to the first, so
    // the record set goes before the transaction and the transaction before the connection.
    std::unique_ptr<TGDSConnection> Connection;
    std::unique_ptr<TGDSTransaction> Transaction;
    std::unique_ptr<TGDSRecordSet> RecordSet;
};

EmbeddedDatabase* GDSRecordSetValuesTest::Db = nullptr;

// Counts characters in UTF-8 by skipping the continuation bytes, which have the form 10xxxxxx. For
// "é€", the bytes C3 A9 E2 82 AC, only C3 and E2 count, which gives 2.
size_t CharCount(const String& Text) {
    size_t Count = 0;
    for (char C : Text)
        if ((static_cast<uint8_t>(C) & 0xC0) != 0x80) ++Count;
    return Count;
}

TEST_F(GDSRecordSetValuesTest, ScaledNumbersAsTextAreExactWithoutPadding) {
    // Values beyond the declared precision that the storage type holds, too.
    const std::vector<std::vector<String>> Expected = {
        {"1.50", "1.500", "1.50", "1.5000", "0.5000"},
        {"-327.68", "-2147483.648", "-92233720368547758.08", "-922337203685477.5808", "-3.2768"},
        {"327.67", "2147483.647", "92233720368547758.07", "922337203685477.5807", "0.0001"},
        {"0.00", "-0.001", "0.05", "-0.0001", "0.0000"},
    };
    for (bool Unicode : {true, false})
        for (bool Trim : {true, false}) {
            SCOPED_TRACE(String(Unicode ? "Unicode" : "8-bit") + (Trim ? ", trimmed" : ""));
            Connect(Unicode);
            // A row at a time: a value that does not fit its text fails the whole fetch.
            for (size_t Row = 0; Row < Expected.size(); ++Row) {
                // Row counts from 0 and ID from 1. Fields are asked for as strings, so the text
                // comes from the record set's own formatting and not from a conversion of a
                // double, which could not hold all 19 digits of -92233720368547758.08.
                TGDSRecordSet& Rs = Open("SELECT N42, N93, N152, D184, N44 FROM NUMS WHERE ID = " +
                                             std::to_string(Row + 1),
                                         true, Trim);
                ASSERT_TRUE(Rs.GetNextRecord(nullptr));
                // The texts are compared whole, so a trailing space fails the test even with
                // trimming off. Zeros after the point up to the scale belong to the value: 1.5 in
                // NUMERIC(9,3) is "1.500".
                for (size_t k = 0; k < Expected[Row].size(); ++k)
                    EXPECT_EQ(Value(int32_t(k)).AsString(), Expected[Row][k])
                        << "row " << Row + 1 << ", column " << k;
            }
            Disconnect();
        }
}

TEST_F(GDSRecordSetValuesTest, ScaledNumbersAsDoublesAreTheEnginesOwnDoubles) {
    // Each column next to the engine's own double of it, bit for bit.
    const auto Select = [](std::initializer_list<const char*> Columns, const char* Table) {
        String SQL;
        for (const char* Column : Columns)
            SQL += String(SQL.empty() ? "SELECT " : ", ") + Column + ", CAST(" + Column +
                   " AS DOUBLE PRECISION)";
        return SQL + " FROM " + Table;
    };
    // Each query goes with the number of rows its table was filled with: 3000 by the loop in the
    // block, 4 by the single inserts.
    const std::pair<String, int32_t> Queries[] = {
        {Select({"N42", "N93", "N184", "N1818", "N180"}, "SCALED"), 3000},
        {Select({"N42", "N93", "N152", "D184", "N44"}, "NUMS"), 4},
    };
    Connect(false);
    for (const auto& [SQL, Expected] : Queries) {
        TGDSRecordSet& Rs = Open(SQL);
        // The columns that the default settings keep as doubles.
        std::vector<int32_t> Doubles;
        // Five columns and their casts make ten fields, and the step of 2 visits only the columns
        // themselves. Those that are not dtFloat are left out, since they would not be read as
        // doubles at all.
        for (int32_t k = 0; k < 10; k += 2)
            if (Rs.Fields()[k].GetDataType() == dtFloat) Doubles.push_back(k);
        // Without a lower bound, a change of the type mapping could leave the list empty, and the
        // test would pass with nothing compared.
        ASSERT_GE(Doubles.size(), 3u) << SQL;
        int32_t Rows = 0;
        while (Rs.GetNextRecord(nullptr)) {
            ++Rows;
            for (int32_t k : Doubles) {
                const double Ours = Value(k).AsDouble(), Engine = Value(k + 1).AsDouble();
                // Compares the bytes, because == would take 0.0 and -0.0 as equal and so is weaker
                // than identical bits.
                ASSERT_EQ(std::memcmp(&Ours, &Engine, sizeof(double)), 0)
                    << SQL << ": row " << Rows << ", column " << k << ": " << Ours << " vs "
                    << Engine;
            }
        }
        // Catches a fetch that ends early, which the loop alone would take for the normal end.
        EXPECT_EQ(Rows, Expected);
    }
}

TEST_F(GDSRecordSetValuesTest, BooleanDomainsReadTheWholeInteger) {
    // One pair per row by ID. A read of only the low 16 bits would turn 65536 into 0 and the first
    // row into false; a read of the low 32 bits would do the same to 4294967296.
    const std::vector<std::pair<bool, bool>> Expected = {
        {true, true}, {true, true}, {false, false}, {true, true}, {true, true}};
    Connect(true);
    TGDSRecordSet& Rs = Open("SELECT I, B FROM FLAGS ORDER BY ID");
    // Checked first, since AsBoolean on a plain integer field would test the conversion of the
    // Variant instead of the reading of the domain.
    ASSERT_EQ(Rs.Fields()[0].GetDataType(), dtBoolean);
    ASSERT_EQ(Rs.Fields()[1].GetDataType(), dtBoolean);
    for (const auto& [I, B] : Expected) {
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_EQ(Value(0).AsBoolean(), I);
        EXPECT_EQ(Value(1).AsBoolean(), B);
    }
}

TEST_F(GDSRecordSetValuesTest, BinaryBlobsReadAsBytesAsOctetsDo) {
    // Bytes that text handling would spoil: 00 ends a C string, and FF occurs nowhere in valid
    // UTF-8.
    const TBytes Expected{0x00, 0xFF, 0x41};
    for (const bool Unicode : {false, true}) {
        SCOPED_TRACE(Unicode ? "Unicode" : "8-bit");
        Connect(Unicode);
        Open("SELECT PHOTO, O, T FROM PHOTOS");
        ASSERT_TRUE(RecordSet->GetNextRecord(nullptr));
        // Column 0 is the binary blob and column 1 the OCTETS column with the same bytes; both
        // must come as a byte array and not as a string.
        for (const int32_t Column : {0, 1}) {
            EXPECT_TRUE(Value(Column).IsArray()) << Column;
            EXPECT_EQ(VarToBytes(Value(Column)), Expected) << Column;
        }
        // A text blob stays text.
        EXPECT_EQ(Value(2).AsString(), "é");
        Disconnect();
    }
}

TEST_F(GDSRecordSetValuesTest, UntrimmedCharsHaveTheirDeclaredLengthInEveryMode) {
    for (bool Unicode : {true, false})
        for (bool FlatBuffers : {false, true}) {
            SCOPED_TRACE(String(Unicode ? "Unicode" : "8-bit") + (FlatBuffers ? ", flat" : ""));
            Connect(Unicode);
            // Set up by hand instead of through Open, because SetFlatBuffers has to come before
            // the record set opens.
            RecordSet = std::make_unique<TGDSRecordSet>();
            RecordSet->SetConnection(Connection.get());
            RecordSet->SetTransaction(Transaction.get());
            RecordSet->SetSQL("SELECT N8, N40, U8, U40 FROM CHARS ORDER BY ID");
            RecordSet->SetTrimFixedChar(false);
            RecordSet->SetFlatBuffers(FlatBuffers);
            RecordSet->Open();
            for (const String Text : {"é€", "abc"}) {
                ASSERT_TRUE(RecordSet->GetNextRecord(nullptr));
                // In the second row the UTF8 columns hold another text than the NONE columns: a
                // character of four bytes, so that bytes and characters differ there too.
                const String Utf8 = Text == "abc" ? "😀b" : Text;
                // Without Unicode, text of charset NONE stays bytes, one per character.
                const size_t NoneChars = Unicode ? 0 : Text.size() - CharCount(Text);
                const struct {
                    String Text;
                    size_t Length;
                } Columns[] = {
                    {Text, 8 - NoneChars}, {Text, 40 - NoneChars}, {Utf8, 8}, {Utf8, 40}};
                // For "é€" in N8 the server pads 5 bytes with 3 spaces. In 8-bit mode that is 2 +
                // 3 = 5 characters, the same as 8 - (5 - 2); in Unicode mode it is 8. The UTF8
                // columns have 8 and 40 characters in both modes, whatever number of bytes these
                // take.
                for (int32_t k = 0; k < 4; ++k) {
                    const String Got = Value(k).AsString();
                    EXPECT_EQ(CharCount(Got), Columns[k].Length) << "column " << k << ": " << Got;
                    // Only the start is compared as text; the padding behind it is covered by the
                    // count above.
                    EXPECT_EQ(Got.substr(0, Columns[k].Text.size()), Columns[k].Text);
                }
            }
            Disconnect();
        }
}

TEST_F(GDSRecordSetValuesTest, UnicodeModeKeepsCharactersBeyondTheBmpWithAnyCharset) {
    // U+1F600 takes four bytes in UTF-8 and a surrogate pair in UTF-16, so code that handles one
    // 16-bit unit at a time would break it.
    const String Smile = "\xF0\x9F\x98\x80";
    for (const char* Charset : {"WIN1252", "NONE", "UTF8", ""}) {
        SCOPED_TRACE(Charset);
        Connect(true, Charset);
        // The two parameters take different ways in: V gets a UTF-8 String as dtWideString, T a
        // UTF-16 WideString as dtWideMemo.
        auto Insert = NewCommand("INSERT INTO WIDE (ID, V, T) VALUES (1, :V, :T)");
        Insert->Params()[0]->SetDataType(dtWideString);
        Insert->Params()[0]->SetValue(Smile + "x");
        Insert->Params()[1]->SetDataType(dtWideMemo);
        Insert->Params()[1]->SetValue(Variant(WideString(u"\U0001F600y")));
        Insert->Execute();
        // The subquery compares the stored text with its UTF-8 bytes on the server, where 78 is
        // "x" and 79 is "y". An error in writing that reading undoes would pass the two text
        // checks but not this one.
        TGDSRecordSet& Rs = Open("SELECT V, T, (SELECT COUNT(*) FROM WIDE WHERE "
                                 "V = _UTF8 x'F09F988078' AND "
                                 "CAST(T AS VARCHAR(10) CHARACTER SET UTF8) = _UTF8 x'F09F988079') "
                                 "FROM WIDE");
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_EQ(Value(0).AsString(), Smile + "x");
        EXPECT_EQ(Value(1).AsString(), Smile + "y");
        EXPECT_EQ(Value(2).AsInteger(), 1) << "stored as sent";
        // The commit in Disconnect has to precede the DELETE, which runs outside this transaction
        // and would otherwise not see the row. A row left over would make the count 2 for the next
        // charset.
        Disconnect();
        Db->Execute("DELETE FROM WIDE");
    }
}

// A server value next to midnight and what it reads as to the millisecond.
struct TStampCase {
    // Four decimals, the finest step of the engine's times, one tenth of a millisecond.
    const char* Literal;
    uint16_t Year, Month, Day, Hour, Minute, Second, MSec;
};

// Rounding may carry all the way up: 23:59:59.9999 on 2000-12-31 becomes midnight of 2001-01-01,
// and on 1600-02-28 it leads to the 29th, as 1600 is a leap year. Many cases lie around
// 1899-12-30, day zero of OLE and Delphi dates. The last one, .9990, is a whole millisecond, so
// nothing carries beyond the year 9999.
const TStampCase StampCases[] = {
    {"1899-12-29 23:59:59.9999", 1899, 12, 30, 0, 0, 0, 0},
    {"1899-12-30 23:59:59.9999", 1899, 12, 31, 0, 0, 0, 0},
    {"1899-12-28 23:59:59.9997", 1899, 12, 29, 0, 0, 0, 0},
    {"1899-12-29 00:00:00.0004", 1899, 12, 29, 0, 0, 0, 0},
    {"1899-12-30 00:00:00.0001", 1899, 12, 30, 0, 0, 0, 0},
    {"1899-12-28 12:34:56.7896", 1899, 12, 28, 12, 34, 56, 790},
    {"1850-06-15 00:00:00.9997", 1850, 6, 15, 0, 0, 1, 0},
    {"1850-06-15 00:00:59.9998", 1850, 6, 15, 0, 1, 0, 0},
    {"1850-06-15 10:59:59.9996", 1850, 6, 15, 11, 0, 0, 0},
    {"1600-02-28 23:59:59.9999", 1600, 2, 29, 0, 0, 0, 0},
    {"0001-01-01 00:00:00.0001", 1, 1, 1, 0, 0, 0, 0},
    {"2000-12-31 23:59:59.9999", 2001, 1, 1, 0, 0, 0, 0},
    {"2000-01-01 10:59:59.9996", 2000, 1, 1, 11, 0, 0, 0},
    {"2000-01-01 12:34:56.7894", 2000, 1, 1, 12, 34, 56, 789},
    {"9999-12-31 23:59:59.9990", 9999, 12, 31, 23, 59, 59, 999},
};

TEST_F(GDSRecordSetValuesTest, TimesNextToMidnightRoundAndRoundTrip) {
    for (size_t i = 0; i < std::size(StampCases); ++i) {
        // The date and the space take 11 characters, so the rest is the time alone, such as
        // "23:59:59.9999".
        const String Time = String(StampCases[i].Literal).substr(11);
        Db->Execute("INSERT INTO STAMPS VALUES (" + std::to_string(i) + ", TIMESTAMP '" +
                    StampCases[i].Literal + "', TIME '" + Time + "')");
    }
    Connect(true);
    // The copies written below go into the same table while this cursor is open; their IDs start
    // at 1000, so the condition keeps them out. ORDER BY lines the rows up with StampCases.
    TGDSRecordSet& Rs = Open("SELECT ID, TS, T FROM STAMPS WHERE ID < 1000 ORDER BY ID");
    auto Insert = NewCommand("INSERT INTO STAMPS VALUES (:ID, :TS, :T)");
    Insert->Params()[0]->SetDataType(dtInt32);
    Insert->Params()[1]->SetDataType(dtDateTime);
    Insert->Params()[2]->SetDataType(dtTime);
    for (const TStampCase& Case : StampCases) {
        SCOPED_TRACE(Case.Literal);
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        const TDateTime Stamp = Value(1).AsDateTime();
        uint16_t Y, Mo, D, H, Mi, S, Ms;
        // Decoding gives the rounded milliseconds, while Stamp itself goes back to the server
        // below as it was read.
        DecodeDateTime(Stamp, Y, Mo, D, H, Mi, S, Ms);
        EXPECT_EQ((std::vector<uint16_t>{Y, Mo, D, H, Mi, S, Ms}),
                  (std::vector<uint16_t>{Case.Year, Case.Month, Case.Day, Case.Hour, Case.Minute,
                                         Case.Second, Case.MSec}));
        // Written back, the server holds the value it gave.
        const int32_t Id = 1000 + Value(0).AsInteger();
        Insert->Params()[0]->SetValue(Id);
        Insert->Params()[1]->SetValue(VarFromDateTime(Stamp));
        Insert->Params()[2]->SetValue(VarFromDateTime(Value(2).AsDateTime()));
        Insert->Execute();
        const String Time = String(Case.Literal).substr(11);
        auto Same =
            NewCommand("UPDATE STAMPS SET ID = ID WHERE ID = " + std::to_string(Id) +
                       " AND TS = TIMESTAMP '" + Case.Literal + "' AND T = TIME '" + Time + "'");
        // The update changes nothing and serves to count: it hits one row only if both columns
        // equal the literals with all four decimals. So .9999 must come back as .9999, not as the
        // midnight that decoding shows.
        Same->Execute();
        EXPECT_EQ(Same->GetRowsUpdated(), 1);
    }
}

TEST_F(GDSRecordSetValuesTest, TextUnderCodePage1252ReachesAUnicodeConnectionAsUtf8) {
    // A local of the test body, so the code page is back to 0 before TearDown disconnects.
    CodePageGuard CodePage(1252);
    Connect(true);
    // The literal is "é" as two UTF-8 bytes. Read as code page 1252 they would be two characters,
    // and recoding those to UTF-8 would make 4 bytes; a length of 2 shows that they arrived
    // unchanged. RDB$DATABASE has exactly one row.
    TGDSRecordSet& Rs = Open("SELECT OCTET_LENGTH('\xC3\xA9'), '\xC3\xA9' FROM RDB$DATABASE");
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value(0).AsInteger(), 2);
    EXPECT_EQ(Value(1).AsString(), "\xC3\xA9");
}

} // namespace
} // namespace zemfa
