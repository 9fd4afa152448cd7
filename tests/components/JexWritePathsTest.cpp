// ctest-labels: embedded
// ctest-cost: 120
// Every road a row takes to the server stores the same bytes: one table of rows (every
// column type, each end of its range, NULLs, text of every character set and outside
// the BMP) goes through a command row by row, a command's batch, the bulk loader and a
// dataset post (with and without cached updates), over a UTF8 and a NONE connection.
// What each road stored is read back untouched (a NONE attachment, raw message bytes,
// blob contents) and compared column by column with rows the server made from SQL
// literals sent over an attachment of the same character set. Single values at the edges
// (too long, Booleans for numbers and text, zero characters, CHAR of 32767 bytes) go the
// same roads, undescribed and described: each stores what the server makes of its literal,
// or every road refuses it.
#include "components/JexConnection.h"
#include "components/JexDataSet.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSLoader.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"
#include "rtl/FmtBcd.h"
#include "rtl/Utf8.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// How a column's value is given by the application and written as an SQL literal.
enum TKind { kInt, kNum, kFloat, kDate, kTime, kStamp, kBool, kText, kBytes };

// Kind decides both the variant type that AppValue makes and the form of the SQL text that Literal
// writes, so the two describe the same value.
struct TColumn {
    const char* Name;
    const char* Type;
    TKind Kind;
    // Over a NONE connection text goes unconverted: the application gives a column of a
    // single-byte set its own bytes, of this code page.
    uint32_t CodePage = 0;
};

// The order is shared by everything below: cell C of a row belongs to column C, and with ID in
// front it is parameter, loader column and result field C + 1. A new column therefore needs a cell
// in each row that is written out.
const std::vector<TColumn> Columns = {
    {"SI", "SMALLINT", kInt},
    {"I", "INTEGER", kInt},
    {"BI", "BIGINT", kInt},
    {"N42", "NUMERIC(4,2)", kNum},
    {"N93", "DECIMAL(9,3)", kNum},
    {"N152", "NUMERIC(15,2)", kNum},
    {"N182", "NUMERIC(18,2)", kNum},
    {"N184", "NUMERIC(18,4)", kNum},
    {"N180", "DECIMAL(18,0)", kNum},
    {"N189", "NUMERIC(18,9)", kNum},
    {"F", "FLOAT", kFloat},
    {"D", "DOUBLE PRECISION", kFloat},
    {"DT", "DATE", kDate},
    {"TM", "TIME", kTime},
    {"TS", "TIMESTAMP", kStamp},
    {"B", "BOOLEAN", kBool},
    {"CU", "CHAR(8) CHARACTER SET UTF8", kText},
    {"VU", "VARCHAR(20) CHARACTER SET UTF8", kText},
    {"VU2", "VARCHAR(2) CHARACTER SET UTF8", kText},
    {"CW", "CHAR(4) CHARACTER SET WIN1252", kText, 1252},
    {"VW", "VARCHAR(20) CHARACTER SET WIN1252", kText, 1252},
    {"VW2", "VARCHAR(2) CHARACTER SET WIN1252", kText, 1252},
    {"CN", "CHAR(8) CHARACTER SET NONE", kText},
    {"VN", "VARCHAR(20) CHARACTER SET NONE", kText},
    {"CO", "CHAR(4) CHARACTER SET OCTETS", kBytes},
    {"VO", "VARCHAR(8) CHARACTER SET OCTETS", kBytes},
    {"BT", "BLOB SUB_TYPE TEXT CHARACTER SET UTF8", kText},
    {"BW", "BLOB SUB_TYPE TEXT CHARACTER SET WIN1252", kText, 1252},
    {"BN", "BLOB SUB_TYPE TEXT CHARACTER SET NONE", kText},
    {"BB", "BLOB SUB_TYPE BINARY", kBytes},
};

// Rows in column order (null: NULL): the lower ends, the upper ends, small values and
// text outside the BMP, zeros and blanks, values inside the ranges with quotes in the
// text, and NULLs. Numbers, dates and times are in their text form, text is UTF-8 (bytes
// that are not UTF-8 go to NONE columns as they are), bytes are in hex.
const std::vector<std::vector<const char*>> Rows = {
    {"-32768",
     "-2147483648",
     "-9223372036854775808",
     "-327.68",
     "-2147483.648",
     "-92233720368547758.08",
     "-92233720368547758.08",
     "-922337203685477.5808",
     "-9223372036854775808",
     "-9223372036.854775808",
     "-3.0e38",
     "-1.797693134862315e308",
     "0001-01-01",
     "00:00:00.0000",
     "0001-01-01 00:00:00.0000",
     "FALSE",
     "",
     "",
     "",
     "",
     "",
     "",
     "",
     "",
     "00000000",
     "",
     "a",
     "b",
     "c",
     "00"},
    {"32767",
     "2147483647",
     "9223372036854775807",
     "327.67",
     "2147483.647",
     "92233720368547758.07",
     "92233720368547758.07",
     "922337203685477.5807",
     "9223372036854775807",
     "9223372036.854775807",
     "3.0e38",
     "1.797693134862315e308",
     "9999-12-31",
     "23:59:59.9999",
     "9999-12-31 23:59:59.9999",
     "TRUE",
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
     "x\xE2\x82\xAC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F 1234567890123",
     "\xC3\xA9\xE2\x82\xAC",
     "\xC3\xA9\xE2\x82\xAC"
     "ab",
     "\xE2\x82\xAC\xC3\xA9 abc",
     "\xC3\xA9\xE2\x82\xAC",
     "\xC3\xA9\xE2\x82\xAC",
     "\xE9\xFF abc",
     "FFFFFFFF",
     "00FF00FF00FF00FF",
     "\xF0\x9F\x98\x80 blob \xC3\xA9",
     "\xC3\xA9\xE2\x82\xAC blob \xC3\xA4",
     "\xE9\xFF blob",
     "00FF0080"},
    {"1",
     "-1",
     "1",
     "0.01",
     "-0.001",
     "0.01",
     "-0.01",
     "0.0001",
     "-1",
     "0.000000001",
     "1.5",
     "0.1",
     "1899-12-30",
     "12:34:56.7891",
     "1899-12-29 23:59:59.9999",
     "TRUE",
     "\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80",
     "\xF0\x9F\x98\x80x",
     "a",
     " a",
     "ab",
     " a",
     "\xF0\x9F\x98\x80",
     "01",
     "01",
     "\xF0\x9F\x98\x80 blob",
     "\xC3\xBC",
     "\xF0\x9F\x98\x80 none",
     "01"},
    {"0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "0",
     "1899-12-31",
     "00:00:00.0001",
     "1899-12-30 00:00:00.0001",
     "FALSE",
     "abc",
     "end  ",
     "x",
     "a b",
     "w ",
     "x ",
     "ab ",
     "y ",
     "20",
     "00",
     "a ",
     " b",
     "c ",
     "20"},
    {"12345",
     "123456789",
     "1234567890123456789",
     "-1.5",
     "1234.5",
     "9999999999999.99",
     "-0.5",
     "-99999999999.9999",
     "123456789012345678",
     "999999.999999999",
     "1e-30",
     "1e-300",
     "1000-06-15",
     "23:59:59.9995",
     "0001-01-01 15:15:00.0000",
     "TRUE",
     "a'b",
     "\xE2\x84\xA4\xF0\x9D\x94\xBD'\xF0\x9F\x98\x80",
     "''",
     "\xC3\x9F'",
     "\xE2\x80\x9Cq\xE2\x80\x9D",
     "\xC3\xBF",
     "\x7F\x80",
     "'\x80'",
     "27",
     "FF",
     "\xE2\x84\xA4 blob",
     "\xE2\x80\x9C\xC3\xBF",
     "\x80",
     "FFFE"},
    std::vector<const char*>(Columns.size(), nullptr),
};

// ---- Values and literals ----

String Field(const String& Text, size_t From, size_t Count) {
    return Text.substr(From, Count);
}
// The fields stand at fixed positions, and the conversion stops at the first character that is no
// digit, so separators cost nothing.
int32_t Number(const String& Text, size_t From, size_t Count) {
    return std::atoi(Field(Text, From, Count).c_str());
}

// hh:nn:ss.ffff as a fraction of a day, every 1/10 000 s of it.
TDateTime TimeOfDay(const String& Text) {
    // Counted in whole numbers first: "12:34:56.7891" is 45296 seconds, so 452960000 + 7891 =
    // 452967891 ticks. The 64-bit factor lifts the product out of 32-bit arithmetic.
    const int64_t Ticks =
        ((Number(Text, 0, 2) * 60 + Number(Text, 3, 2)) * 60 + Number(Text, 6, 2)) *
            int64_t{10000} +
        Number(Text, 9, 4);
    // The one division by 864000000 is the only step that rounds, so the result is the double
    // nearest to the tick and not a sum of rounded parts.
    return static_cast<double>(Ticks) / (86400.0 * 10000.0);
}

// Reads the first ten characters and ignores the rest, so the text of a timestamp can be passed
// whole.
TDateTime DateOf(const String& Text) {
    return EncodeDate(static_cast<uint16_t>(Number(Text, 0, 4)),
                      static_cast<uint16_t>(Number(Text, 5, 2)),
                      static_cast<uint16_t>(Number(Text, 8, 2)));
}

Variant Bytes(const String& Text) {
    // The upper bound of a variant array is inclusive: three bytes need 0 to 2, and no bytes need
    // 0 to -1. An empty value thus stays an array without elements and is not confused with NULL.
    if (Text.empty()) return VarArrayCreate({0, -1}, varByte);
    Variant A = VarArrayCreate({0, static_cast<int32_t>(Text.size()) - 1}, varByte);
    // The cast keeps bytes from 0x80 up positive where char is signed.
    for (size_t I = 0; I < Text.size(); ++I)
        VarArrayPut(A, Variant(static_cast<uint8_t>(Text[I])), {static_cast<int32_t>(I)});
    return A;
}

// The variant an application hands every road: each kind as its own type of value.
// A cell's value as the bytes or text the application has over either connection.
String CellText(const TColumn& Column, const char* Cell, bool Utf8) {
    const String Text = Cell;
    if (Column.Kind == kBytes) {
        String Bytes;
        // Two digits make a byte, so "00FF" gives the bytes 0 and 255. An empty cell gives an
        // empty value.
        for (size_t I = 0; I + 1 < Text.size(); I += 2)
            Bytes += static_cast<char>(std::stoi(Text.substr(I, 2), nullptr, 16));
        return Bytes;
    }
    // Text stays UTF-8 on a UTF8 connection, and also on a NONE connection when the column has no
    // code page; the NONE columns then receive exactly the bytes of the table.
    if (Column.Kind != kText || Utf8 || Column.CodePage == 0) return Text;
    // With code page 1252 the UTF-8 bytes C3 A9 E2 82 AC, an accented e and the euro sign, become
    // E9 80. A NONE attachment does not convert, so the application has to supply these itself.
    const TBytes Bytes = TEncoding::GetEncoding(Column.CodePage)->GetBytes(std::string_view(Text));
    return String(Bytes.begin(), Bytes.end());
}

Variant AppValue(const TColumn& Column, const char* Cell, bool Utf8) {
    // Only a null pointer means NULL; an empty cell is an empty text or byte array and has to be
    // stored as such.
    if (Cell == nullptr) return Null();
    const String Text = CellText(Column, Cell, Utf8);
    switch (Column.Kind) {
    case kInt:
        // SMALLINT and INTEGER columns get a 64-bit value as well, so each road has to narrow it
        // to the column.
        return Variant(static_cast<int64_t>(std::strtoll(Text.c_str(), nullptr, 10)));
    case kNum:
        // Decimal digits are kept exactly. A value such as 92233720368547758.07 has more digits
        // than a double can carry, and the invariant settings fix the point as decimal separator.
        return VarFMTBcdCreate(StrToBcd(Text, TFormatSettings::Invariant()));
    case kFloat:
        return Variant(std::strtod(Text.c_str(), nullptr));
    case kDate:
        return VarFromDateTime(DateOf(Text));
    case kTime:
        return VarFromDateTime(TimeOfDay(Text));
    case kStamp: {
        // For "1899-12-29 23:59:59.9999" the date is -1 and the time nearly 1, so the value is
        // about -1.999999999. Adding the time would give a moment next to 1899-12-30 00:00
        // instead.
        const TDateTime Date = DateOf(Text);
        const TDateTime Time = TimeOfDay(Text.substr(11));
        // A day before 1899-12-30 counts its time away from zero.
        return VarFromDateTime(Date < 0 ? Date - Time : Date + Time);
    }
    case kBool:
        return Variant(Text == "TRUE");
    case kText:
        return Variant(Text);
    case kBytes:
        return Bytes(Text);
    }
    // The switch returns for each kind; this line gives the function a result for a value outside
    // the enumeration.
    return Null();
}

// Decides how Literal writes a text. The loop relies on the decoder moving P forward, and an empty
// text passes as valid.
bool IsUtf8(const String& Text) {
    const auto* P = reinterpret_cast<const uint8_t*>(Text.data());
    const uint8_t* End = P + Text.size();
    while (P < End)
        if (DecodeUtf8(P, End) == Utf8Replacement) return false;
    return true;
}

// The buffer holds two digits and the closing zero. Without the cast to an unsigned byte, 0xE9
// could be widened with its sign and no longer fit two digits.
String Hex(const String& Bytes) {
    String Result;
    char Digits[3];
    for (const char C : Bytes) {
        std::snprintf(Digits, sizeof Digits, "%02X", static_cast<uint8_t>(C));
        Result += Digits;
    }
    return Result;
}

// A quote inside a literal is written twice: a'b becomes 'a''b', and the cell of two quotes
// becomes six in a row.
String Quoted(const String& Text) {
    String Result = "'";
    for (const char C : Text)
        Result += C == '\'' ? String("''") : String(1, C);
    return Result + "'";
}

// The same value as an SQL literal, read by the server in the attachment's character set.
String Literal(const TColumn& Column, const char* Cell, bool Utf8) {
    if (Cell == nullptr) return "NULL";
    const String Text = CellText(Column, Cell, Utf8);
    switch (Column.Kind) {
    case kFloat:
        // Without an exponent the server would read 0.1 as an exact decimal; 0.1e0 is a double
        // from the start, like the value the application hands over. A text that has an exponent
        // already is left alone.
        return Text.find('e') == String::npos ? Text + "e0" : Text;
    case kDate:
        return "DATE '" + Text + "'";
    case kTime:
        return "TIME '" + Text + "'";
    case kStamp:
        return "TIMESTAMP '" + Text + "'";
    case kText:
        // Bytes that are no valid UTF-8, such as E9 80 for a code page column on a NONE
        // connection, go as a hex literal, which names them without passing through a text
        // encoding.
        return IsUtf8(Text) ? Quoted(Text) : "x'" + Hex(Text) + "'";
    case kBytes:
        return "x'" + Hex(Text) + "'";
    // Integers, decimals and truth values are written in the table just as SQL reads them.
    default:
        return Text;
    }
}

// Used for the inserts and for every read, so stored rows and source cells line up by position.
String ColumnList() {
    String Names = "ID";
    for (const TColumn& Column : Columns)
        Names += String(", ") + Column.Name;
    return Names;
}

// The parameters come in the order of ColumnList, so the writers can address them by index: 0 is
// ID, C + 1 is column C.
String InsertSQL() {
    String Values = ":ID";
    for (const TColumn& Column : Columns)
        Values += String(", :") + Column.Name;
    return "INSERT INTO W (" + ColumnList() + ") VALUES (" + Values + ")";
}

// ---- The roads ----

enum TRoad { rdExecute, rdBatch, rdLoader, rdPost, rdCachedPost };

const char* RoadName(TRoad Road) {
    // Indexed by the enumeration value, so the names must follow the order of TRoad.
    static const char* const Names[] = {"Execute", "ExecuteBatch", "Loader", "Post", "CachedPost"};
    return Names[Road];
}

// The connection and transaction of the client-API roads, committed on success.
class TClientSide {
public:
    TClientSide(const String& Path, const String& Charset) {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Path);
        Connection.SetCharset(Charset);
        // AppValue gives decimals as BCD variants; WriteByPost sets the same option on its own
        // connection, so all roads work with the same kind of number.
        Connection.SetEnableFMTBCD(true);
        Connection.Connect("");
        // The transaction starts on the connections it has been given, so the connection is opened
        // and added before the start.
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    ~TClientSide() {
        // Reached in a running transaction only when a road failed before its commit. The rollback
        // removes what it had written, and it has to come before the disconnect.
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }
    // An INSERT of every column whose parameters the server describes.
    std::unique_ptr<TGDSCommand> Inserter() {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(&Connection);
        Command->SetTransaction(&Transaction);
        // Set before Prepare, which is when the server's description of the parameters is fetched.
        // Types and sizes then come from the table, so the writers set values alone.
        Command->SetProp(pidDescribeParams, Variant(true));
        Command->SetSQL(InsertSQL());
        Command->Prepare();
        return Command;
    }

    // Connection stands before Transaction, so the transaction object, which refers to it, is
    // destroyed first. Commands and loaders are declared after the client for the same reason.
    TGDSConnection Connection;
    TGDSTransaction Transaction;
};

// One prepared command serves all rows: each pass overwrites every parameter, NULLs included, so
// nothing of the previous row can remain.
void WriteByExecute(const String& Path, const String& Charset, int32_t FirstId) {
    const bool Utf8 = Charset == "UTF8";
    TClientSide Client(Path, Charset);
    auto Command = Client.Inserter();
    for (size_t R = 0; R < Rows.size(); ++R) {
        Command->Params()[0]->SetValue(Variant(FirstId + static_cast<int32_t>(R)));
        for (size_t C = 0; C < Columns.size(); ++C)
            Command->Params()[static_cast<int32_t>(C + 1)]->SetValue(
                AppValue(Columns[C], Rows[R][C], Utf8));
        Command->Execute();
    }
    // Without this the destructor would roll the rows back.
    Client.Transaction.Commit();
}

void WriteByBatch(const String& Path, const String& Charset, int32_t FirstId) {
    const bool Utf8 = Charset == "UTF8";
    const auto Count = static_cast<int32_t>(Rows.size());
    TClientSide Client(Path, Charset);
    auto Command = Client.Inserter();
    // Each parameter, ID included, has to be sized for all rows before items can be set.
    for (int32_t I = 0; I < Command->Params().Count(); ++I)
        Command->Params()[I]->SetArraySize(Count);
    for (int32_t R = 0; R < Count; ++R) {
        // Items are counted from 0 here, while the loader below counts its rows from 1.
        Command->Params()[0]->SetItemValue(R, Variant(FirstId + R));
        for (size_t C = 0; C < Columns.size(); ++C)
            Command->Params()[static_cast<int32_t>(C + 1)]->SetItemValue(
                R, AppValue(Columns[C], Rows[static_cast<size_t>(R)][C], Utf8));
    }
    // All rows go to the server in a single call, unlike the row by row execution above.
    Command->ExecuteBatch(Count, 0);
    Client.Transaction.Commit();
}

void WriteByLoader(const String& Path, const String& Charset, int32_t FirstId) {
    const bool Utf8 = Charset == "UTF8";
    TClientSide Client(Path, Charset);
    TGDSLoader Loader;
    Loader.SetConnection(&Client.Connection);
    Loader.SetTransaction(&Client.Transaction);
    Loader.SetTableName("W");
    // The order of these calls gives the column numbers used with PutColumnData: ID is 0 and
    // column C is C + 1.
    Loader.AddColumn("ID");
    for (const TColumn& Column : Columns)
        Loader.AddColumn(Column.Name);
    Loader.Prepare();
    for (size_t R = 0; R < Rows.size(); ++R) {
        // The loader numbers rows from 1 and columns from 0.
        const auto Row = static_cast<int32_t>(R + 1);
        Loader.PutColumnData(0, Row, Variant(FirstId + static_cast<int32_t>(R)));
        for (size_t C = 0; C < Columns.size(); ++C)
            Loader.PutColumnData(static_cast<int32_t>(C + 1), Row,
                                 AppValue(Columns[C], Rows[R][C], Utf8));
    }
    // Load sends the rows and Finish closes the loading; the commit waits for both.
    Loader.Load();
    Loader.Finish();
    Client.Transaction.Commit();
}

void WriteByPost(const String& Path, const String& Charset, int32_t FirstId, bool Cached) {
    const bool Utf8 = Charset == "UTF8";
    auto Connection = test::EmbeddedConnection(Path, Charset);
    Connection->Options().SetEnableFMTBCD(true);
    auto Query = test::QueryOn(*Connection);
    Query->SetCachedUpdates(Cached);
    // The condition matches no row, as every ID written is positive. The dataset opens empty but
    // with all its fields, which is enough to append to.
    Query->SetText("SELECT " + ColumnList() + " FROM W WHERE ID < 0");
    Query->Open();
    for (size_t R = 0; R < Rows.size(); ++R) {
        Query->Append();
        Query->FieldByName("ID")->SetValue(Variant(FirstId + static_cast<int32_t>(R)));
        for (size_t C = 0; C < Columns.size(); ++C)
            Query->FieldByName(Columns[C].Name)->SetValue(AppValue(Columns[C], Rows[R][C], Utf8));
        Query->Post();
    }
    // With cached updates the posts stay in the dataset until this call. No commit follows on
    // either path, so the writes have to be committed without one for Stored to find them.
    if (Cached) Query->ApplyUpdates();
    Query->Close();
}

void WriteRows(TRoad Road, const String& Path, const String& Charset, int32_t FirstId) {
    switch (Road) {
    case rdExecute:
        return WriteByExecute(Path, Charset, FirstId);
    case rdBatch:
        return WriteByBatch(Path, Charset, FirstId);
    case rdLoader:
        return WriteByLoader(Path, Charset, FirstId);
    case rdPost:
        return WriteByPost(Path, Charset, FirstId, false);
    case rdCachedPost:
        return WriteByPost(Path, Charset, FirstId, true);
    }
}

// ---- The test ----

const std::vector<String> Charsets = {"UTF8", "NONE"};

// Rows of charset C: the literal rows from 1000 * C + 1, road R's from 1000 * C + 100 * (R + 1)
// + 1.
int32_t FirstId(size_t Charset, int32_t Block) {
    // Block 0 belongs to the literals and block R + 1 to road R. For NONE, charset 1, and rdPost,
    // road 3, this gives 1000 + 400 + 1 = 1401, and its rows are 1401 and up. A block has room for
    // 100 rows, and the blocks of one charset end before the next thousand.
    return static_cast<int32_t>(Charset) * 1000 + Block * 100 + 1;
}

String Shown(const std::optional<String>& Value) {
    // Hex makes padding, zero bytes and encoding differences visible in a failure message, and an
    // empty value, x'', differs from NULL.
    return Value ? "x'" + Hex(*Value) + "'" : String("NULL");
}

class JexWritePathsTest : public ::testing::TestWithParam<std::tuple<size_t, TRoad>> {
protected:
    static void SetUpTestSuite() {
        // One table serves all parameter combinations; they keep apart by their ID blocks.
        Db = new EmbeddedDatabase("writepaths.fdb");
        String Table = "CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY";
        for (const TColumn& Column : Columns)
            Table += String(", ") + Column.Name + " " + Column.Type;
        Db->Execute(Table + ")");
        // The server's own reading of each value, sent as literals in each character set.
        for (size_t Charset = 0; Charset < Charsets.size(); ++Charset) {
            // Literals are read in the character set of the attachment that sends them, so each
            // set gets its own reference rows.
            test::RawAttachment Attachment(Db->Path(), {}, Charsets[Charset]);
            for (size_t R = 0; R < Rows.size(); ++R) {
                String Values = std::to_string(FirstId(Charset, 0) + static_cast<int32_t>(R));
                // Index 0 of Charsets is UTF8, which is what the comparison passes on to Literal.
                for (size_t C = 0; C < Columns.size(); ++C)
                    Values += ", " + Literal(Columns[C], Rows[R][C], Charset == 0);
                Attachment.Execute("INSERT INTO W (" + ColumnList() + ") VALUES (" + Values + ")");
            }
        }
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Rows from First on, as stored.
    static std::vector<test::RawRow> Stored(int32_t First) {
        // A NONE attachment hands back text bytes without conversion, whichever character set the
        // writer used. Comparing over UTF8 could hide a wrong byte or fail on it.
        test::RawAttachment Reader(Db->Path(), {}, "NONE");
        // BETWEEN includes both ends, hence the - 1: six rows from 1401 are 1401 to 1406.
        return Reader.QueryRows("SELECT " + ColumnList() + " FROM W WHERE ID BETWEEN " +
                                std::to_string(First) + " AND " +
                                std::to_string(First + static_cast<int32_t>(Rows.size()) - 1) +
                                " ORDER BY ID");
    }

    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexWritePathsTest::Db = nullptr;

TEST_P(JexWritePathsTest, StoresWhatTheServerMakesOfTheSameLiterals) {
    const auto [Charset, Road] = GetParam();
    // The literal rows occupy block 0, so the road's number is moved up by one.
    const int32_t First = FirstId(Charset, static_cast<int32_t>(Road) + 1);
    // Clears the whole block of 100 IDs, so rows already there cannot clash with the primary key.
    Db->Execute("DELETE FROM W WHERE ID BETWEEN " + std::to_string(First) + " AND " +
                std::to_string(First + 99));
    ASSERT_NO_THROW(WriteRows(Road, Db->Path(), Charsets[Charset], First));
    const std::vector<test::RawRow> Expected = Stored(FirstId(Charset, 0));
    const std::vector<test::RawRow> Actual = Stored(First);
    // Both counts are asserted before the loops index into the results; a missing row ends the
    // test here.
    ASSERT_EQ(Expected.size(), Rows.size());
    ASSERT_EQ(Actual.size(), Rows.size());
    // Field 0 is the ID, which differs between the two sets by design, so the comparison starts at
    // C + 1. EXPECT lets the loop go on, and one run lists every column that differs.
    for (size_t R = 0; R < Rows.size(); ++R)
        for (size_t C = 0; C < Columns.size(); ++C)
            EXPECT_EQ(Shown(Actual[R][C + 1]), Shown(Expected[R][C + 1]))
                << Columns[C].Type << " " << Columns[C].Name << ", row " << R + 1 << " ("
                << Literal(Columns[C], Rows[R][C], Charset == 0) << ")";
}

// Two character sets times five roads make ten tests, each of which can be run by itself.
INSTANTIATE_TEST_SUITE_P(EveryRoad, JexWritePathsTest,
                         ::testing::Combine(::testing::Values(size_t{0}, size_t{1}),
                                            ::testing::Values(rdExecute, rdBatch, rdLoader, rdPost,
                                                              rdCachedPost)),
                         [](const auto& Info) {
                             // Gives names such as NONE_Loader. The framework accepts letters,
                             // digits and underscores only, and each name has to be unique.
                             return Charsets[std::get<0>(Info.param)] + "_" +
                                    RoadName(std::get<1>(Info.param));
                         });

// ---- Single values at the edges ----

// One value for one column, on every road: what it stores is what the server makes of
// the literal, or (no literal) every road refuses it and stores nothing.
struct TEdgeCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* Name;
    const char* Type;
    // A function and not a value, so the variant is made when the test runs and not while the
    // table is initialized. Only lambdas without captures convert to this pointer.
    Variant (*Value)();
    // Placed into the INSERT as it stands, so it may be an expression such as a CAST or a
    // concatenation, and text brings its own quotes.
    const char* Literal;
    // What the loader stores instead, where its own rule differs.
    const char* LoaderLiteral = nullptr;
    // For text refused as no number: the last line of the error that the server gives
    // the row road, which every road but the batch gives alike.
    const char* Refusal = nullptr;
};

// The first two differ only in whether the server describes the parameters. The values also serve
// as row numbers, so each road writes rows of its own.
enum TEdgeRoad { erExecute, erDescribed, erBatch, erLoader, erPost, erCachedPost };

const char* EdgeRoadName(TEdgeRoad Road) {
    // Indexed by the enumeration value, in the same order as TEdgeRoad.
    static const char* const Names[] = {"Execute", "Described", "Batch",
                                        "Loader",  "Post",      "CachedPost"};
    return Names[Road];
}

// The position of a case names its table. Texts with a zero character are built with an explicit
// length, as in String("a\0b", 3), because the zero would otherwise end them after "a". The cases
// that are too long exceed their column by one: 11 bytes for 10, four characters for three.
const std::vector<TEdgeCase> EdgeCases = {
    {"OctetsVarcharTooLong", "VARCHAR(10) CHARACTER SET OCTETS",
     [] { return Bytes("0123456789A"); }, nullptr},
    {"OctetsCharTooLong", "CHAR(10) CHARACTER SET OCTETS", [] { return Bytes("0123456789A"); },
     nullptr},
    {"TextTooLong", "VARCHAR(3) CHARACTER SET UTF8", [] { return Variant(String("abcd")); },
     nullptr},
    {"Char32766None", "CHAR(32766) CHARACTER SET NONE", [] { return Variant(String("abc")); },
     "'abc'"},
    {"Char32767None", "CHAR(32767) CHARACTER SET NONE", [] { return Variant(String("abc")); },
     "'abc'"},
    {"TrueIntoSmallint", "SMALLINT", [] { return Variant(true); }, "1"},
    {"FalseIntoInteger", "INTEGER", [] { return Variant(false); }, "0"},
    {"TrueIntoBigint", "BIGINT", [] { return Variant(true); }, "1"},
    {"TrueIntoNumeric", "NUMERIC(9,2)", [] { return Variant(true); }, "1"},
    {"FalseIntoNumeric", "NUMERIC(9,2)", [] { return Variant(false); }, "0"},
    {"TrueIntoVarchar", "VARCHAR(10) CHARACTER SET UTF8", [] { return Variant(true); },
     "CAST(TRUE AS VARCHAR(10))"},
    {"FalseIntoVarchar", "VARCHAR(10) CHARACTER SET UTF8", [] { return Variant(false); },
     "CAST(FALSE AS VARCHAR(10))"},
    {"ZeroInsideVarchar", "VARCHAR(10) CHARACTER SET UTF8",
     [] { return Variant(String("a\0b", 3)); }, "'a' || ASCII_CHAR(0) || 'b'"},
    {"ZeroInsideChar", "CHAR(5) CHARACTER SET NONE", [] { return Variant(String("a\0b", 3)); },
     "'a' || ASCII_CHAR(0) || 'b'"},
    // The text of a truth value is no number: the server's conversion error on every road.
    {"TrueTextIntoSmallint", "SMALLINT", [] { return Variant(String("TRUE")); }, nullptr, nullptr,
     "conversion error from string \"TRUE\""},
    {"FalseTextIntoInteger", "INTEGER", [] { return Variant(String("False")); }, nullptr, nullptr,
     "conversion error from string \"False\""},
    {"TrueTextIntoBigint", "BIGINT", [] { return Variant(String("true")); }, nullptr, nullptr,
     "conversion error from string \"true\""},
    {"TrueTextIntoNumeric", "NUMERIC(9,2)", [] { return Variant(String("TRUE")); }, nullptr,
     nullptr, "conversion error from string \"TRUE\""},
    {"TrueTextIntoDouble", "DOUBLE PRECISION", [] { return Variant(String("TRUE")); }, nullptr,
     nullptr, "conversion error from string \"TRUE\""},
    // Past the column's length only its pad: the server drops it.
    {"BlanksPastCharNone", "CHAR(4) CHARACTER SET NONE", [] { return Variant(String("ab    ")); },
     "'ab    '"},
    {"BlanksPastVarcharNone", "VARCHAR(4) CHARACTER SET NONE",
     [] { return Variant(String("abcd  ")); }, "'abcd  '"},
    {"ZeroPastOctetsChar", "CHAR(4) CHARACTER SET OCTETS",
     [] { return Bytes(String("abcd\0", 5)); }, "x'6162636400'"},
    {"ZeroPastOctetsVarchar", "VARCHAR(4) CHARACTER SET OCTETS",
     [] { return Bytes(String("abcd\0", 5)); }, "x'6162636400'"},
    // The loader's rule: an empty value sets the item null.
    {"EmptyTextBlob", "BLOB SUB_TYPE TEXT CHARACTER SET UTF8", [] { return Variant(String()); },
     "''", "NULL"},
};

// Each case has a table of its own because the type of V changes; case 4 uses E4.
String EdgeTable(size_t Case) {
    return "E" + std::to_string(Case);
}

// Rows Id and Id + 50 (a batch of two rows goes as one group), each holding Value.
void WriteEdge(TEdgeRoad Road, const String& Path, size_t Case, int32_t Id) {
    // Made once and used for both rows, so the two stored values must be equal.
    const Variant Value = EdgeCases[Case].Value();
    const String Table = EdgeTable(Case);
    if (Road == erPost || Road == erCachedPost) {
        auto Connection = test::EmbeddedConnection(Path, "UTF8");
        auto Query = test::QueryOn(*Connection);
        Query->SetCachedUpdates(Road == erCachedPost);
        // No row has an ID below zero except the reference row -1, so this opens on that row at
        // most; what counts are the fields to append to.
        Query->SetText("SELECT ID, V FROM " + Table + " WHERE ID < 0");
        Query->Open();
        // The roads have Ids 1 to 6, so their rows are 1 to 6 and 51 to 56 and never meet. The
        // loader, for instance, writes 4 and 54.
        for (const int32_t Row : {Id, Id + 50}) {
            Query->Append();
            Query->FieldByName("ID")->SetValue(Variant(Row));
            Query->FieldByName("V")->SetValue(Value);
            Query->Post();
        }
        // For a refused value the error may come from the assignment, from the post or, with
        // cached updates, from here; the test accepts each of them as long as nothing is stored.
        if (Road == erCachedPost) Query->ApplyUpdates();
        return;
    }
    TClientSide Client(Path, "UTF8");
    if (Road == erLoader) {
        TGDSLoader Loader;
        Loader.SetConnection(&Client.Connection);
        Loader.SetTransaction(&Client.Transaction);
        Loader.SetTableName(Table);
        Loader.AddColumn("ID");
        Loader.AddColumn("V");
        Loader.Prepare();
        // Rows 1 and 2 are the loader's own numbering, which its error message quotes; the IDs are
        // separate from it.
        for (const int32_t Row : {1, 2}) {
            Loader.PutColumnData(0, Row, Variant(Row == 1 ? Id : Id + 50));
            Loader.PutColumnData(1, Row, Value);
        }
        Loader.Load();
        Loader.Finish();
        return Client.Transaction.Commit();
    }
    TGDSCommand Command;
    Command.SetConnection(&Client.Connection);
    Command.SetTransaction(&Client.Transaction);
    // With false the command knows nothing about the columns, so how the value is sent depends on
    // the types set below.
    Command.SetProp(pidDescribeParams, Variant(Road == erDescribed));
    Command.SetSQL("INSERT INTO " + Table + " (ID, V) VALUES (:ID, :V)");
    Command.Prepare();
    if (Road != erDescribed) {
        // Undescribed, each parameter has its value's type.
        const bool Text = VarIsStr(Value), Flag = VarType(Value) == varBoolean;
        Command.Params()[0]->SetDataType(dtInt32);
        // The three cases cover what the table supplies: truth values, texts and byte arrays. A
        // truth value meant for a SMALLINT is thus sent as a Boolean, and the conversion is left
        // to the way it is stored.
        Command.Params()[1]->SetDataType(Flag ? dtBoolean : Text ? dtString : dtVarBytes);
    }
    if (Road == erBatch) {
        // Sizes come before the items, as in the batch of whole rows.
        Command.Params()[0]->SetArraySize(2);
        Command.Params()[1]->SetArraySize(2);
        Command.Params()[0]->SetItemValue(0, Variant(Id));
        Command.Params()[0]->SetItemValue(1, Variant(Id + 50));
        Command.Params()[1]->SetItemValue(0, Value);
        Command.Params()[1]->SetItemValue(1, Value);
        Command.ExecuteBatch(2, 0);
    } else {
        for (const int32_t Row : {Id, Id + 50}) {
            Command.Params()[0]->SetValue(Variant(Row));
            Command.Params()[1]->SetValue(Value);
            Command.Execute();
        }
    }
    // A refused value leaves by exception before this line, and the client's destructor rolls back
    // a first row that had already been sent.
    Client.Transaction.Commit();
}

class JexWriteEdgesTest : public ::testing::TestWithParam<std::tuple<size_t, TEdgeRoad>> {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("writeedges.fdb");
        for (size_t Case = 0; Case < EdgeCases.size(); ++Case) {
            const TEdgeCase& Edge = EdgeCases[Case];
            // ID has no primary key here, as the IDs of the roads and of the two reference rows
            // are distinct by construction.
            Db->Execute("CREATE TABLE " + EdgeTable(Case) + " (ID INTEGER NOT NULL, V " +
                        Edge.Type + ")");
            // Row 0 holds the server's reading of the literal, row -1 what the loader is expected
            // to store. They are equal unless LoaderLiteral is given: EmptyTextBlob has an empty
            // blob in row 0 and NULL in row -1. A case without a literal gets neither row.
            for (const auto& [Id, Literal] :
                 {std::pair{0, Edge.Literal},
                  std::pair{-1, Edge.LoaderLiteral ? Edge.LoaderLiteral : Edge.Literal}})
                if (Literal != nullptr)
                    Db->Execute("INSERT INTO " + EdgeTable(Case) + " (ID, V) VALUES (" +
                                std::to_string(Id) + ", " + Literal + ")");
        }
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Selects V alone, so the value is field 0 of each row, and reads it over NONE so that no
    // conversion touches it.
    static std::vector<test::RawRow> Stored(size_t Case, const String& Where) {
        test::RawAttachment Reader(Db->Path(), {}, "NONE");
        return Reader.QueryRows("SELECT V FROM " + EdgeTable(Case) + " WHERE " + Where +
                                " ORDER BY ID");
    }

    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* JexWriteEdgesTest::Db = nullptr;

TEST_P(JexWriteEdgesTest, StoresTheServersValueOrRefuses) {
    const auto [Case, Road] = GetParam();
    const TEdgeCase& Edge = EdgeCases[Case];
    // Starts at 1, which keeps the roads clear of the reference rows 0 and -1.
    const int32_t Id = static_cast<int32_t>(Road) + 1;
    const String Rows = "ID IN (" + std::to_string(Id) + ", " + std::to_string(Id + 50) + ")";
    if (Edge.Literal == nullptr) {
        try {
            WriteEdge(Road, Db->Path(), Case, Id);
            // Reached only when the write went through; the check for stored rows further down
            // still runs.
            ADD_FAILURE() << "not refused";
        } catch (const Exception& E) {
            // The batch's block refuses it in words of its own; the loader names the
            // failing row as the caller numbered it (the first, row 1).
            if (Edge.Refusal != nullptr && Road != erBatch) {
                // The message is compared as a whole: two fixed lines, the conversion error, and
                // for the loader a last line with the row. The first row fails already, so the
                // number is 1.
                EXPECT_EQ(E.Message(), "Dynamic SQL Error\rSQL error code = -303\r" +
                                           String(Edge.Refusal) +
                                           (Road == erLoader ? "\rAt batch row: 1" : ""));
                // The exception is caught by its base type, so the cast is needed to reach the
                // server's codes. ASSERT stops here if it is of another type, before the pointer
                // is used.
                const auto* Server = dynamic_cast<const EJexError*>(&E);
                ASSERT_NE(Server, nullptr) << E.ClassName();
                EXPECT_EQ(Server->ErrorCode(), -303);
                EXPECT_EQ(Server->ErrorNumber(), 335544569);
                EXPECT_EQ(Server->SQLErrorMsg(), "Incompatible column/host variable data type");
            }
        }
        // Covers both IDs, so a road that refused one row and kept the other fails as well.
        EXPECT_TRUE(Stored(Case, Rows).empty()) << "a refused value was stored";
        return;
    }
    ASSERT_NO_THROW(WriteEdge(Road, Db->Path(), Case, Id));
    // The loader is measured against its own reference row, the other roads against the server's
    // reading.
    const std::vector<test::RawRow> Expected =
        Stored(Case, Road == erLoader ? String("ID = -1") : String("ID = 0"));
    const std::vector<test::RawRow> Actual = Stored(Case, Rows);
    // Both counts are asserted before the first elements are used; two rows show that neither was
    // dropped.
    ASSERT_EQ(Expected.size(), 1u);
    ASSERT_EQ(Actual.size(), 2u);
    for (const test::RawRow& Row : Actual)
        EXPECT_EQ(Shown(Row[0]), Shown(Expected[0][0])) << Edge.Type << " from " << Edge.Literal;
}

// The upper end of the range is excluded, so it runs over every index of EdgeCases, and a case
// added to the table is tested on all six roads without a change here.
INSTANTIATE_TEST_SUITE_P(EveryRoad, JexWriteEdgesTest,
                         ::testing::Combine(::testing::Range(size_t{0}, EdgeCases.size()),
                                            ::testing::Values(erExecute, erDescribed, erBatch,
                                                              erLoader, erPost, erCachedPost)),
                         [](const auto& Info) {
                             return String(EdgeCases[std::get<0>(Info.param)].Name) + "_" +
                                    EdgeRoadName(std::get<1>(Info.param));
                         });

} // namespace
} // namespace zemfa
