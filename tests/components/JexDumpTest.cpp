// ctest-labels: embedded
#include "components/JexDumpProcessor.h"

#include "components/JexConnection.h"
#include "rtl/DateUtils.h"
#include "rtl/FmtBcd.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"
#include "support/VectorDataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// isql-fb from PATH, else Debian's place; empty when missing.
std::string FindIsql() {
    // An unset PATH gives an empty list, and the search goes straight to the fixed place below.
    const char* Path = std::getenv("PATH");
    std::stringstream Dirs(Path != nullptr ? Path : "");
    std::string Dir;
    // An empty entry, as in "a::b", is passed over; it would otherwise turn into /isql-fb in the
    // root directory.
    while (std::getline(Dirs, Dir, ':'))
        if (!Dir.empty() && access((Dir + "/isql-fb").c_str(), X_OK) == 0) return Dir + "/isql-fb";
    return access("/usr/bin/isql-fb", X_OK) == 0 ? "/usr/bin/isql-fb" : "";
}

// Runs Script against Database; isql's output, with its exit status in Status.
std::string RunIsql(const std::string& Isql, const std::string& Script, const std::string& Database,
                    int& Status) {
    // Error output is joined to the normal output, so a failed check can print both. The single
    // quotes let the paths hold blanks; a path must not hold a single quote itself.
    const std::string Command =
        "ISC_USER=SYSDBA '" + Isql + "' -q -i '" + Script + "' '" + Database + "' 2>&1";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) {
        // Not 0, so a caller that checks the status fails here as well.
        Status = -1;
        return "popen failed";
    }
    std::string Output;
    char Buffer[4096];
    // Reads to the end before pclose, so that isql can write all it has to say. Appending by N
    // keeps zero bytes.
    for (size_t N; (N = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
        Output.append(Buffer, N);
    // This is the wait status, not the bare exit code; 0 still means a normal exit with code 0,
    // which is what the callers test.
    Status = pclose(Pipe);
    return Output;
}

// A Count of zero or less gives an empty string.
String Repeat(const String& Piece, int Count) {
    String Result;
    for (int I = 0; I < Count; ++I)
        Result += Piece;
    return Result;
}

// Blanks, quotes and lower case make this name usable in SQL only when quoted, as "dump ""odd""
// table".
const String TableName = "dump \"odd\" table";
// Quotes, blanks and lower case in names; a column per common type.
const char* const Columns[][2] = {
    {"ID", "INTEGER"},
    {"SI", "SMALLINT"},
    {"BI", "BIGINT"},
    {"lower text", "VARCHAR(200)"},
    {"Q\"uote", "CHAR(10)"},
    {"DP", "DOUBLE PRECISION"},
    {"FL", "FLOAT"},
    {"N", "NUMERIC(18,4)"},
    {"DEC", "DECIMAL(18,9)"},
    {"D", "DATE"},
    {"T", "TIME"},
    {"TS", "TIMESTAMP"},
    {"TSM", "TIMESTAMP"},
    {"B", "BOOLEAN"},
    {"MT", "BLOB SUB_TYPE TEXT"},
    {"MB", "BLOB SUB_TYPE BINARY"},
    {"VB", "VARCHAR(16) CHARACTER SET OCTETS"},
    {"G", "CHAR(38)"},
};

// Doubles each double quote inside the name and puts the whole in quotes: Q"uote becomes
// "Q""uote".
String QuoteName(const String& Name) {
    String Result = "\"";
    for (char C : Name)
        Result += C == '"' ? String("\"\"") : String(1, C);
    return Result + "\"";
}

// Both tables are made from the same list, so they can be compared column by column under the same
// names.
String CreateTable(const String& Name) {
    String Sql = "CREATE TABLE " + QuoteName(Name) + " (";
    // C has to be a reference: its address tells the first column, which gets no comma before it.
    // The list starts as "ID" INTEGER, "SI" SMALLINT.
    for (const auto& C : Columns)
        Sql += String(&C == &Columns[0] ? "" : ", ") + QuoteName(C[0]) + " " + C[1];
    return Sql + ")";
}

// The long values: built by the same rule on both sides.
const String LongTextPiece =
    "It's \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 line\r\nbreak '' end.";
// The piece is 38 bytes, so the text has 38912. The count of 1024 must match the ten doublings of
// T in FillExpected, as 2 to the power of 10 is 1024.
String LongText() {
    return Repeat(LongTextPiece, 1024);
}
// Gives 64 runs of the bytes 0 to 255, 16384 in all. FillExpected reaches the same with six
// doublings of one run, as 2 to the power of 6 is 64.
TBytes LongBytes() {
    TBytes Bytes;
    for (int I = 0; I < 64 * 256; ++I)
        Bytes.push_back(uint8_t(I % 256));
    return Bytes;
}

class JexDumpTest : public ::testing::Test {
protected:
    // Makes the same four rows twice, by SQL in EXPECTED and through fields in Data, while the
    // table named TableName stays empty for the dump to fill. The field definitions keep the order
    // of Columns, which the check of the INSERT head relies on.
    void SetUp() override {
        Db.Execute(CreateTable(TableName));
        Db.Execute(CreateTable("EXPECTED"));
        FillExpected();
        TFieldDefs& Defs = Data->FieldDefs();
        Defs.Add("ID", ftInteger);
        Defs.Add("SI", ftSmallint);
        Defs.Add("BI", ftLargeint);
        // Sizes of text fields are in bytes: 200 characters of up to four UTF-8 bytes make 800,
        // and the ten of the next column make 40.
        Defs.Add("lower text", ftString, 800);
        Defs.Add("Q\"uote", ftFixedChar, 40);
        Defs.Add("DP", ftFloat);
        Defs.Add("FL", ftSingle);
        // For this field and the next the number is the scale, 4 and 9 decimals, as in the column
        // types NUMERIC(18,4) and DECIMAL(18,9).
        Defs.Add("N", ftBCD, 4);
        Defs.Add("DEC", ftFMTBcd, 9)->SetPrecision(18);
        Defs.Add("D", ftDate);
        Defs.Add("T", ftTime);
        Defs.Add("TS", ftDateTime);
        Defs.Add("TSM", ftTimeStamp);
        Defs.Add("B", ftBoolean);
        Defs.Add("MT", ftMemo);
        Defs.Add("MB", ftBlob);
        Defs.Add("VB", ftVarBytes, 16);
        Defs.Add("G", ftGuid);
        Data->Open();
        FillDataSet();
    }

    // The true rows, written by hand in SQL.
    void FillExpected() {
        // No column list follows the table name, so each full row must give its values in the
        // order of Columns.
        const String Into = "INSERT INTO EXPECTED VALUES ";
        Db.Execute(
            Into +
            "(1, -32768, -9223372036854775808, 'It''s ' || ASCII_CHAR(10) || "
            "'\"x\" \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80' || ASCII_CHAR(13) || ASCII_CHAR(10) "
            "|| ASCII_CHAR(9) || 'end', 'a''b', PI(), CAST(1e0/3e0 AS FLOAT), "
            "-922337203685477.5808, -999999999.999999999, '0001-01-01', '23:59:59.999', "
            "'9999-12-31 23:59:59.999', '2024-02-29 13:45:01.125', TRUE, "
            "'short memo', x'00FF27', x'0027', '{01234567-89AB-CDEF-0123-456789ABCDEF}')");
        // A row that is NULL in all 17 columns after ID, to show that the dump does not turn NULL
        // into zero or empty text.
        Db.Execute(Into + "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                          "NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        // Mostly upper limits and empty values. The empty strings must come back empty, not NULL,
        // while the last column is NULL here.
        Db.Execute(Into + "(3, 32767, 9223372036854775807, '', '', 1.7976931348623157e308, "
                          "0, 922337203685477.5807, 999999999.999999999, '1899-12-29', "
                          "'00:00:00', '1858-11-17 00:00:00.001', '1970-01-01 00:00:00', "
                          "FALSE, '', x'', x'', NULL)");
        // The long blobs, built by repeating one piece.
        String Piece;
        // Rewrites the piece for use inside an SQL literal: a line break closes the literal, joins
        // ASCII_CHAR and opens it again, and a single quote is doubled, so It's becomes It''s.
        for (char C : LongTextPiece)
            Piece += C == '\r'   ? String("' || ASCII_CHAR(13) || '")
                     : C == '\n' ? String("' || ASCII_CHAR(10) || '")
                     : C == '\'' ? String("''")
                                 : String(1, C);
        // Doubling keeps the number of blob concatenations small.
        Db.Execute("EXECUTE BLOCK AS DECLARE T BLOB SUB_TYPE TEXT; "
                   "DECLARE B BLOB SUB_TYPE BINARY; DECLARE I INT = 0; "
                   "DECLARE P VARCHAR(256) CHARACTER SET OCTETS = x''; BEGIN T = '" +
                   Piece +
                   "'; "
                   "WHILE (I < 256) DO BEGIN P = P || ASCII_CHAR(I); I = I + 1; END "
                   "B = P; I = 0; WHILE (I < 10) DO BEGIN T = T || T; "
                   "IF (I < 6) THEN B = B || B; I = I + 1; END "
                   "INSERT INTO EXPECTED (ID, MT, MB, \"lower text\") VALUES (4, :T, :B, "
                   "'\xC3\xA9'); END");
    }

    // The same rows through the field classes.
    void FillDataSet() {
        // Looks the field up by name and works on the current record, so the calls after an Append
        // fill the new row.
        auto F = [&](const char* Name) { return Data->FieldByName(Name); };
        Data->Append();
        F("ID")->SetAsInteger(1);
        F("SI")->SetAsInteger(-32768);
        F("BI")->SetAsLargeInt(std::numeric_limits<int64_t>::min());
        F("lower text")->SetAsString("It's \n\"x\" \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\tend");
        F("Q\"uote")->SetAsString("a'b");
        F("DP")->SetAsFloat(3.141592653589793);
        // Divides in single precision first, so that the value equals CAST(1e0/3e0 AS FLOAT) in
        // EXPECTED.
        F("FL")->SetAsFloat(double(1.0f / 3.0f));
        // The raw value counts ten-thousandths: the lowest 64-bit integer stands for
        // -922337203685477.5808.
        F("N")->SetAsCurrency(Currency::FromRaw(std::numeric_limits<int64_t>::min()));
        F("DEC")->SetAsBCD(StrToBcd("-999999999.999999999"));
        F("D")->SetAsDateTime(EncodeDate(1, 1, 1));
        F("T")->SetAsDateTime(EncodeTime(23, 59, 59, 999));
        F("TS")->SetAsDateTime(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999));
        F("TSM")->SetAsSQLTimeStamp({2024, 2, 29, 13, 45, 1, 125});
        F("B")->SetAsBoolean(true);
        F("MT")->SetAsString("short memo");
        F("MB")->SetAsBytes({0x00, 0xFF, 0x27});
        F("VB")->SetAsBytes({0x00, 0x27});
        F("G")->SetAsString("{01234567-89AB-CDEF-0123-456789ABCDEF}");
        Data->Post();
        // Sets nothing but ID, which leaves the other fields NULL like row 2 of EXPECTED.
        Data->Append();
        F("ID")->SetAsInteger(2);
        Data->Post();
        Data->Append();
        F("ID")->SetAsInteger(3);
        F("SI")->SetAsInteger(32767);
        F("BI")->SetAsLargeInt(std::numeric_limits<int64_t>::max());
        // Set on purpose, as a field left alone would stay NULL and differ from the '' in
        // EXPECTED.
        F("lower text")->SetAsString("");
        F("Q\"uote")->SetAsString("");
        F("DP")->SetAsFloat(std::numeric_limits<double>::max());
        F("FL")->SetAsFloat(0);
        F("N")->SetAsCurrency(Currency::FromRaw(std::numeric_limits<int64_t>::max()));
        F("DEC")->SetAsBCD(StrToBcd("999999999.999999999"));
        // Day 0 is 1899-12-30, so -1 is the 1899-12-29 of EXPECTED, a date before the zero day.
        F("D")->SetAsDateTime(-1);
        F("T")->SetAsDateTime(0);
        F("TS")->SetAsDateTime(EncodeDateTime(1858, 11, 17, 0, 0, 0, 1));
        F("TSM")->SetAsSQLTimeStamp({1970, 1, 1, 0, 0, 0, 0});
        F("B")->SetAsBoolean(false);
        F("MT")->SetAsString("");
        F("MB")->SetAsBytes({});
        F("VB")->SetAsBytes({});
        Data->Post();
        Data->Append();
        // Carries the long values; the fields not named here stay NULL, as in the INSERT of the
        // block above.
        F("ID")->SetAsInteger(4);
        F("MT")->SetAsString(LongText());
        F("MB")->SetAsBytes(LongBytes());
        F("lower text")->SetAsString("\xC3\xA9");
        Data->Post();
    }

    // Rows of EXPECTED without an equal row in the dumped table, column by column.
    void ExpectEqualTables() {
        const String Dumped = QuoteName(TableName);
        // Checked first because the join below passes over rows that are missing from the dumped
        // table.
        EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) FROM " + Dumped), "4");
        for (const auto& C : Columns) {
            SCOPED_TRACE(C[0]);
            const String Column = QuoteName(C[0]);
            // IS DISTINCT FROM takes two NULLs as equal and NULL against a value as different.
            // With <> both would give NULL, and a lost value would go uncounted.
            EXPECT_EQ(Db.QueryValue("SELECT COUNT(*) FROM EXPECTED E JOIN " + Dumped +
                                    " D ON D.ID = E.ID WHERE D." + Column + " IS DISTINCT FROM E." +
                                    Column),
                      "0");
        }
    }

    // Writes the script into the directory of the test database and returns its path; a second
    // call would overwrite the first script.
    std::string WriteDump(TKyDumpProcessor& Processor) {
        TStringList Lines;
        Processor.DumpTable(Lines, TableName, Data.get());
        const std::string File = Db.Dir().File("dump.sql");
        std::ofstream Out(File, std::ios::binary);
        for (int32_t I = 0; I < Lines.GetCount(); ++I)
            Out << Lines.Get(I) << "\n";
        return File;
    }

    // isql-fb runs the dumped scripts on it.
    EmbeddedDatabase Db{"test.fdb", 8192, test::Linger::None};
    TComponentPtr<TVectorDataSet> Data = MakeComponent<TVectorDataSet>();
};

TEST_F(JexDumpTest, IsqlRecreatesEveryRowFromTheDump) {
    const std::string Isql = FindIsql();
    if (Isql.empty()) GTEST_SKIP() << "isql-fb is not installed (package firebird3.0-utils)";
    auto Connection = test::EmbeddedConnection(Db.Path());
    // Connected before the dump, because the processor writes booleans in the form that the
    // attached server takes.
    Connection->Connect();
    TCustomJexDumpProcessor Processor(Connection.get());
    const std::string Script = WriteDump(Processor);
    // The embedded engine lets one process at a time open the file.
    Connection->Disconnect();
    int Status = 0;
    const std::string Output = RunIsql(Isql, Script, Db.Path(), Status);
    EXPECT_EQ(Status, 0) << Output;
    ExpectEqualTables();
}

TEST_F(JexDumpTest, LinesQuoteNamesAndWriteOneStatementPerRow) {
    TKyDumpProcessor Processor;
    TStringList Lines;
    Processor.DumpTable(Lines, TableName, Data.get());
    // Two SET lines, one INSERT for each of the four rows, and COMMIT. An ASSERT, since the lines
    // are read by index up to 6 below.
    ASSERT_EQ(Lines.GetCount(), 2 + 4 + 1);
    EXPECT_EQ(Lines.Get(0), "SET NAMES UTF8;");
    EXPECT_EQ(Lines.Get(1), "SET SQL DIALECT 3;");
    EXPECT_EQ(Lines.Get(6), "COMMIT;");
    const String Head = "INSERT INTO \"dump \"\"odd\"\" table\" (\"ID\", \"SI\", \"BI\", \"lower "
                        "text\", \"Q\"\"uote\"";
    // Index 3 is the second row, after the two SET lines and row 1.
    EXPECT_EQ(Lines.Get(3).substr(0, Head.size()), Head);
    EXPECT_NE(Lines.Get(3).find(") VALUES (2, NULL, NULL, NULL,"), String::npos);
    TMemoryStream Stream;
    Processor.DumpTable(Stream, TableName, Data.get());
    String Joined;
    for (int32_t I = 0; I < Lines.GetCount(); ++I)
        Joined += Lines.Get(I) + "\n";
    // The stream form holds the same lines, each ended by a line feed, the last one too.
    EXPECT_EQ(String(Stream.Memory(), Stream.Memory() + Stream.Size()), Joined);
}

TEST_F(JexDumpTest, ValuesBecomeExactLiterals) {
    TKyDumpProcessor Processor;
    // Filling left the cursor on row 4; the values below are those of row 1.
    Data->First();
    auto Text = [&](const char* Name) {
        return Processor.GetFieldValueForDump(*Data->FieldByName(Name));
    };
    EXPECT_EQ(Text("BI"), "-9223372036854775808");
    // The exponent makes this a double precision literal in Firebird; without it the number would
    // be an exact decimal.
    EXPECT_EQ(Text("DP"), "3.141592653589793e+00");
    EXPECT_EQ(Text("N"), "-922337203685477.5808");
    EXPECT_EQ(Text("T"), "TIME '23:59:59.9990'");
    EXPECT_EQ(Text("D"), "DATE '0001-01-01'");
    EXPECT_EQ(Text("TSM"), "TIMESTAMP '2024-02-29 13:45:01.125'");
    EXPECT_EQ(Text("B"), "TRUE");
    EXPECT_EQ(Text("MB"), "x'00FF27'");
    EXPECT_EQ(Text("Q\"uote"), "'a''b'");
    // Control characters leave the literal and are joined by ASCII_CHAR, which keeps the statement
    // on one line. Characters beyond ASCII stay as they are.
    EXPECT_EQ(Text("lower text"), "'It''s ' || ASCII_CHAR(10) || '\"x\" \xC3\xA9\xE2\x82\xAC"
                                  "\xF0\x9F\x98\x80' || ASCII_CHAR(13) || ASCII_CHAR(10) || "
                                  "ASCII_CHAR(9) || 'end'");
    Data->Next();
    EXPECT_EQ(Text("B"), "NULL");
    Data->Edit();
    // Text that is not UTF-8 keeps its bytes.
    Data->FieldByName("lower text")->SetAsString("a\xFF");
    // 61 is the letter a, and FF cannot occur in UTF-8. The whole value turns into hex, not just
    // the odd byte.
    EXPECT_EQ(Text("lower text"), "x'61FF'");
    // Drops the edit, so row 2 keeps its NULL.
    Data->Cancel();
}

TEST_F(JexDumpTest, BooleansFollowTheServer) {
    Data->First();
    TField& B = *Data->FieldByName("B");
    TCustomJexDumpProcessor Unattached;
    EXPECT_EQ(Unattached.GetFieldValueForDump(B), "1") << "no server known: the old form";
    auto Connection = test::EmbeddedConnection(Db.Path());
    TCustomJexDumpProcessor Processor(Connection.get());
    // Having a connection is not enough: while it is closed the form is still 1. The same
    // processor gives True after Connect, so it asks at each call.
    EXPECT_EQ(Processor.GetFieldValueForDump(B), "1");
    Connection->Connect();
    EXPECT_EQ(Processor.GetFieldValueForDump(B), "True");
    Data->Next();
    EXPECT_EQ(Processor.GetFieldValueForDump(B), "NULL");
    Data->Next();
    EXPECT_EQ(Processor.GetFieldValueForDump(B), "False");
    // The two moves led to row 3, whose SI is the highest SMALLINT.
    EXPECT_EQ(Processor.GetFieldValueForDump(*Data->FieldByName("SI")), "32767");
    Connection->Disconnect();
}

TEST_F(JexDumpTest, ATableIsReadByItsNameAndRecreatedByIsql) {
    const std::string Isql = FindIsql();
    if (Isql.empty()) GTEST_SKIP() << "isql-fb is not installed (package firebird3.0-utils)";
    auto Connection = test::EmbeddedConnection(Db.Path());
    Connection->Connect();
    TCustomJexDumpProcessor Processor(Connection.get());
    const std::string FromRows = WriteDump(Processor);
    Connection->Disconnect();
    int Status = 0;
    // The comma operator runs isql first and then yields the Status it has set, so the comparison
    // sees the new value.
    EXPECT_EQ((RunIsql(Isql, FromRows, Db.Path(), Status), Status), 0);

    // Now the table holds the rows: dumped by its name, emptied, and filled again.
    TStringList Lines;
    // No data set is passed, so the rows come from the table itself. Connection is closed at this
    // point, and the call has to open it.
    Processor.DumpTable(Lines, TableName);
    EXPECT_EQ(Lines.GetCount(), 2 + 4 + 1);
    Connection->ExecSQL("DELETE FROM " + QuoteName(TableName));
    // The dump's query read in the default transaction, which the delete joined.
    Connection->Commit();
    Connection->Disconnect();
    const std::string File = Db.Dir().File("by-name.sql");
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before isql reads it.
    std::ofstream(File, std::ios::binary) << Lines.Text();
    const std::string Output = RunIsql(Isql, File, Db.Path(), Status);
    EXPECT_EQ(Status, 0) << Output;
    ExpectEqualTables();
}

TEST_F(JexDumpTest, WithoutAConnectionOrTableTheDumpSaysWhatItNeeds) {
    TCustomJexDumpProcessor Processor;
    TStringList Lines;
    EXPECT_THROW(Processor.DumpTable(Lines, TableName), EDatabaseError);
    // A data set does not make up for an empty name, as the INSERT lines need a table to name.
    EXPECT_THROW(Processor.DumpTable(Lines, "", Data.get()), EDatabaseError);
    // Both calls fail before they add a line, so the caller's list stays as it was.
    EXPECT_EQ(Lines.GetCount(), 0);
}

} // namespace
} // namespace zemfa
