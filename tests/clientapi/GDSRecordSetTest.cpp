// ctest-labels: embedded
// The record set against the embedded engine: describing columns, field types, block
// fetch of every Firebird 3 scalar type, tables and aliases, domains and computed columns.
#include "clientapi/GDSRecordSet.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexArray.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexDateTime.h"
#include "clientapi/JexProps.h"
#include "framework/KyConsts.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Enough rows for several blocks in each fetch mode: 25 rows a block give two full blocks and one
// of ten, 20 give three full ones, 7 leave four rows over.
constexpr int32_t RowCount = 60;

// Rows 7, 14 and so on up to 56 are null in every column but ID, eight rows in all. Rows 1 to 4,
// which carry the extreme values, are not among them.
bool IsNullRow(int32_t i) {
    return i % 7 == 0;
}

// A decimal text of Precision digits and Scale decimals, different for every row, with
// the largest and smallest values of the precision in rows 1 and 2.
String DecimalText(int32_t i, int32_t Precision, int32_t Scale) {
    // Rows 1 and 2 are all nines, so for precision 4 and scale 2 they read 99.99 and -99.99. Row 3
    // keeps four leading digits of its product and becomes 32.33, row 4 keeps three and becomes
    // -4.31. Even rows are negative.
    String Digits;
    if (i <= 2) {
        Digits = String(size_t(Precision), '9');
    } else {
        uint64_t Value = uint64_t(i) * 7919u * 104729u * 1299709u;
        String All = std::to_string(Value);
        // From row 3 on the product has 16 or 17 digits, too few for a precision of 18, so a small
        // number made from the row is appended until the length is reached.
        while (int32_t(All.size()) < Precision)
            All += std::to_string(Value % 97 + i);
        // Drops up to two digits depending on the row, so that a column also gets values shorter
        // than its full precision.
        Digits = All.substr(0, size_t(std::max(1, Precision - i % 3)));
    }
    // Puts zeros in front until one digit is left for the place before the point. Row 5 at
    // precision 4 and scale 2 keeps only 53 and becomes 0.53.
    if (int32_t(Digits.size()) <= Scale)
        Digits = String(size_t(Scale + 1 - Digits.size()), '0') + Digits;
    String Text = Digits.substr(0, Digits.size() - size_t(Scale));
    if (Scale > 0) Text += "." + Digits.substr(Digits.size() - size_t(Scale));
    return (i % 2 == 0 ? "-" : "") + Text;
}

// The first cases are the ends of the date range and days around which a day count changes its
// sign; row 4 is the day before day zero of TDateTime and so comes out as -1. The other rows run
// in steps of 37 days, from 715 days before 2000-01-01 in row 5 to 1320 days after it in row 60.
TDateTime RowDate(int32_t i) {
    switch (i) {
    case 1:
        return EncodeDate(1, 1, 1);
    case 2:
        return EncodeDate(9999, 12, 31);
    case 3:
        return EncodeDate(1858, 11, 17);
    case 4:
        return EncodeDate(1899, 12, 29);
    default:
        return IncDay(EncodeDate(2000, 1, 1), i * 37 - 900);
    }
}

// Ten-thousandths of a second since midnight.
int32_t RowTime(int32_t i) {
    // Row 4 gets six o'clock, exactly a quarter of a day, to go with its negative date.
    if (i == 4) return 6 * 36000000;
    // The product is formed in 64 bits because it passes the 32-bit range from row 18 on; the
    // remainder keeps it below one day of 864000000 units. Row 1 is 123456791 units, that is
    // 03:25:45.6791.
    return int32_t((int64_t(i) * 123456791) % 864000000);
}

String DateLiteral(TDateTime Date) {
    uint16_t Y, M, D;
    DecodeDate(Date, Y, M, D);
    char Buf[32];
    // Four digits with leading zeros matter for row 1, whose year must be written as 0001.
    std::snprintf(Buf, sizeof(Buf), "%04u-%02u-%02u", Y, M, D);
    return Buf;
}

String TimeLiteral(int32_t Units) {
    char Buf[32];
    // Units are ten-thousandths of a second: 36000000 make an hour, 600000 a minute and 10000 a
    // second. For 123456791 the divisions give 3, 25 and 45 with 6791 left over.
    std::snprintf(Buf, sizeof(Buf), "%02d:%02d:%02d.%04d", Units / 36000000, Units / 600000 % 60,
                  Units / 10000 % 60, Units % 10000);
    return Buf;
}

// No text is longer than five characters, but five emoji take 20 bytes in UTF-8 and ten units in
// UTF-16, which separates counting characters from counting either. None ends in a blank, so a
// trimmed column can be compared with the text itself.
const std::vector<String> CharTexts = {"a", "é", "😀x", "Жук", "abcde", "😀😀😀😀😀", "", "ab c"};
// Ten emoji fill VARCHAR(10) to its 40 bytes. The text with two blanks at its end must keep them,
// since trimming applies to CHAR columns only.
const std::vector<String> VarCharTexts = {"",        "hello", "😀😀😀😀😀😀😀😀😀😀", "日本語テキスト",
                                          "ÄÖÜäöüß", "end  ", "x"};
const std::vector<String> Win1251Texts = {"Жук", "мир", "abc", "", "ёЁ", "Щ"};
const std::vector<String> Win1251VarTexts = {"Привет", "ёЁ", "", "Ярослав", "abc"};

// One emoji and then up to 48 letters, so the longest text has 49 characters and fits VARCHAR(50).
// Row 3 gives the emoji followed by abc. The varying length makes a value taken from a
// neighbouring row noticeable.
String LongText(int32_t i) {
    String Text = "😀";
    for (int32_t k = 0; k < i % 49; ++k)
        Text += char('a' + k % 26);
    return Text;
}

// The zero in front catches code that treats the bytes as terminated text. Three times the row
// stays at or below 180 and needs no wrapping.
TBytes CharOctets(int32_t i) {
    return {0, uint8_t(i), 0xFF, uint8_t(i * 3)};
}

// Lengths run from 0 to the full 8 bytes of the column. Row 9 gives an empty value that is still
// not null, and larger sums wrap in the cast: 270 becomes 14.
TBytes VarOctets(int32_t i) {
    TBytes Bytes;
    for (int32_t k = 0; k < i % 9; ++k)
        Bytes.push_back(uint8_t(i + k * 31));
    return Bytes;
}

String HexLiteral(const TBytes& Bytes) {
    String Text = "x'";
    char Buf[3];
    for (uint8_t B : Bytes) {
        std::snprintf(Buf, sizeof(Buf), "%02X", B);
        Text += Buf;
    }
    return Text + "'";
}

// Doubles each quote inside the text, as an SQL literal requires.
String Quote(const String& Text) {
    String Result = "'";
    for (char C : Text) {
        Result += C;
        if (C == '\'') Result += C;
    }
    return Result + "'";
}

// Rows 1 and 2 are the limits of the type. For the others the remainder less 32768 always lies
// within 16 bits, for example -31199 in row 3.
int16_t RowSmallint(int32_t i) {
    return i == 1 ? INT16_MIN : i == 2 ? INT16_MAX : int16_t((i * 523) % 65536 - 32768);
}
int32_t RowInteger(int32_t i) {
    return i == 1 ? INT32_MIN : i == 2 ? INT32_MAX : i * 7919 * (i % 2 ? -1 : 1);
}
// From row 10 on the values exceed 2 to the power of 53, beyond which a double no longer holds
// every integer, so a detour through floating point would show. Row 60 is about 6e16 and still far
// from overflowing.
int64_t RowBigint(int32_t i) {
    return i == 1   ? INT64_MIN
           : i == 2 ? INT64_MAX
                    : int64_t(i) * 1000000007LL * 1000003 * (i % 2 ? -1 : 1);
}
// Multiples of an eighth are exact in single precision, which allows the fetched value to be
// compared for equality. Row 1 is -10.875 and row 30 is 0.
double RowFloat(int32_t i) {
    return (i * 3 - 90) / 8.0;
}
// The fraction is a sixteenth, exact in binary and in four decimals, so the value survives both
// the SQL literal and the fetch unchanged.
double RowDouble(int32_t i) {
    return (i * 1e10 + 0.0625) * (i % 2 ? -1 : 1);
}
bool RowBoolean(int32_t i) {
    return i % 3 == 0;
}

struct TNumericColumn {
    const char* Name;
    const char* Type;
    int32_t Precision;
    int32_t Scale;
};

// The scales decide what a column becomes under each numeric mode: up to four decimals can fit a
// Currency, the six of C_NUM_15_6 cannot, and C_DEC_18_0 has no fraction at all.
const std::vector<TNumericColumn> NumericColumns = {
    {"C_NUM_4_2", "NUMERIC(4,2)", 4, 2},    {"C_NUM_9_2", "NUMERIC(9,2)", 9, 2},
    {"C_NUM_18_4", "NUMERIC(18,4)", 18, 4}, {"C_NUM_18_2", "NUMERIC(18,2)", 18, 2},
    {"C_DEC_9_3", "DECIMAL(9,3)", 9, 3},    {"C_DEC_18_0", "DECIMAL(18,0)", 18, 0},
    {"C_NUM_15_6", "NUMERIC(15,6)", 15, 6},
};

// Serves both the INSERT and the SELECT. The values in CreateFixture are appended in exactly this
// order, so a column added here needs its value at the same place there, and one more NULL for the
// null rows.
String ColumnList() {
    String Columns = "ID, C_SMALLINT, C_INTEGER, C_BIGINT, C_FLOAT, C_DOUBLE";
    for (const auto& N : NumericColumns)
        Columns += String(", ") + N.Name;
    return Columns +
           ", C_DATE, C_TIME, C_TIMESTAMP, C_CHAR_UTF8, C_VARCHAR_UTF8, C_VARCHAR_UTF8_50, "
           "C_CHAR_1251, C_VARCHAR_1251, C_CHAR_OCTETS, C_VARCHAR_OCTETS, C_BOOLEAN";
}

void CreateFixture(EmbeddedDatabase& Db) {
    String Create = "CREATE TABLE ALLTYPES (ID INTEGER NOT NULL PRIMARY KEY, C_SMALLINT SMALLINT, "
                    "C_INTEGER INTEGER, C_BIGINT BIGINT, C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION";
    for (const auto& N : NumericColumns)
        Create += String(", ") + N.Name + " " + N.Type;
    Create +=
        ", C_DATE DATE, C_TIME TIME, C_TIMESTAMP TIMESTAMP, "
        "C_CHAR_UTF8 CHAR(5) CHARACTER SET UTF8, C_VARCHAR_UTF8 VARCHAR(10) CHARACTER SET UTF8, "
        "C_VARCHAR_UTF8_50 VARCHAR(50) CHARACTER SET UTF8, "
        "C_CHAR_1251 CHAR(5) CHARACTER SET WIN1251, "
        "C_VARCHAR_1251 VARCHAR(10) CHARACTER SET WIN1251, "
        "C_CHAR_OCTETS CHAR(4) CHARACTER SET OCTETS, "
        "C_VARCHAR_OCTETS VARCHAR(8) CHARACTER SET OCTETS, C_BOOLEAN BOOLEAN)";
    Db.Execute(Create);
    // One attachment for all rows: each attach of the embedded engine costs time.
    test::RawAttachment Attachment(Db.Path(), EmbeddedDatabase::Login());
    for (int32_t i = 1; i <= RowCount; ++i) {
        String Values = std::to_string(i);
        if (IsNullRow(i)) {
            // One NULL for each column except ID: 16 columns of the fixed list and the seven
            // numeric ones, 23 in all.
            for (size_t k = 0; k < 16 + NumericColumns.size(); ++k)
                Values += ", NULL";
        } else {
            Values += ", " + std::to_string(RowSmallint(i));
            Values += ", " + std::to_string(RowInteger(i));
            // The smallest BIGINT is written as a difference, because its digits without the sign
            // are one beyond the largest value and the minus is applied only after the number is
            // read.
            Values += i == 1 ? ", -9223372036854775807 - 1" : ", " + std::to_string(RowBigint(i));
            Values += ", " + FloatToStr(RowFloat(i), TFormatSettings::Invariant());
            char Buf[64];
            std::snprintf(Buf, sizeof(Buf), "%.4f", RowDouble(i));
            Values += String(", ") + Buf;
            for (const auto& N : NumericColumns)
                Values += ", " + DecimalText(i, N.Precision, N.Scale);
            Values += ", DATE '" + DateLiteral(RowDate(i)) + "'";
            Values += ", TIME '" + TimeLiteral(RowTime(i)) + "'";
            Values +=
                ", TIMESTAMP '" + DateLiteral(RowDate(i)) + " " + TimeLiteral(RowTime(i)) + "'";
            Values += ", " + Quote(CharTexts[size_t(i) % CharTexts.size()]);
            Values += ", " + Quote(VarCharTexts[size_t(i) % VarCharTexts.size()]);
            Values += ", " + Quote(LongText(i));
            Values += ", " + Quote(Win1251Texts[size_t(i) % Win1251Texts.size()]);
            Values += ", " + Quote(Win1251VarTexts[size_t(i) % Win1251VarTexts.size()]);
            Values += ", " + HexLiteral(CharOctets(i));
            Values += ", " + HexLiteral(VarOctets(i));
            Values += RowBoolean(i) ? ", TRUE" : ", FALSE";
        }
        Attachment.Execute("INSERT INTO ALLTYPES (" + ColumnList() + ") VALUES (" + Values + ")");
    }
}

// A null or any other variant that is not an array gives no bytes, so a comparison with expected
// bytes fails plainly instead of raising.
TBytes VariantBytes(const Variant& V) {
    TBytes Bytes;
    if (!V.IsArray()) return Bytes;
    for (int32_t k = VarArrayLowBound(V, 1); k <= VarArrayHighBound(V, 1); ++k)
        Bytes.push_back(uint8_t(VarArrayGet(V, {k}).AsInteger()));
    return Bytes;
}

// UTF-8 text cut or padded with blanks to Count characters.
String PadChars(const String& Text, size_t Count) {
    WideString Wide = Utf8ToWide(Text);
    size_t Chars = 0;
    // Counts characters and not UTF-16 units by leaving out the second half of each surrogate
    // pair. An emoji followed by x has three units but two characters and gets three blanks on the
    // way to five.
    for (size_t k = 0; k < Wide.size(); ++k)
        if (Wide[k] < 0xDC00 || Wide[k] > 0xDFFF) ++Chars;
    while (Chars < Count) {
        Wide += u' ';
        ++Chars;
    }
    return WideToUtf8(Wide);
}

// The suite shares one database; each test has its own connection and a transaction that is rolled
// back at the end. NewRecordSet stores the record set in the fixture, and Value reads from its
// current record.
class GDSRecordSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("recordset.fdb");
        // ALLTYPES has to be filled before the statements below run, since one of them copies its
        // IDs into SEQ.
        CreateFixture(*Db);
        test::RawAttachment Attachment(Db->Path(), EmbeddedDatabase::Login());
        for (const char* SQL :
             {"CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
              "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, A_ID INTEGER, TITLE VARCHAR(20))",
              "INSERT INTO A VALUES (1, 'one')", "INSERT INTO A VALUES (2, 'two')",
              "INSERT INTO B VALUES (10, 1, 'ten')", "CREATE DOMAIN MY_BOOLEAN_T AS INTEGER",
              "CREATE DOMAIN SMALL_BOOLEAN AS SMALLINT", "CREATE DOMAIN big_boolean_d AS BIGINT",
              "CREATE TABLE FLAGS (ID INTEGER NOT NULL, F1 MY_BOOLEAN_T, F2 SMALL_BOOLEAN, "
              "F3 big_boolean_d, PLAIN INTEGER)",
              "INSERT INTO FLAGS VALUES (1, 1, 0, 1, 5)",
              "INSERT INTO FLAGS VALUES (2, 0, 1, NULL, 6)",
              "CREATE TABLE CALC (A INTEGER, B COMPUTED BY (A * 2))",
              "INSERT INTO CALC (A) VALUES (21)",
              "CREATE TABLE \"Mixed Table\" (A INTEGER, \"b\" COMPUTED BY (A + 1))",
              "INSERT INTO \"Mixed Table\" (A) VALUES (1)",
              "CREATE TABLE SEQ (ID INTEGER NOT NULL)", "INSERT INTO SEQ SELECT ID FROM ALLTYPES",
              "CREATE TABLE BLOBS (ID INTEGER, T BLOB SUB_TYPE TEXT CHARACTER SET UTF8, "
              "B BLOB SUB_TYPE BINARY)",
              "INSERT INTO BLOBS VALUES (1, 'text 😀', x'00FF')",
              "INSERT INTO BLOBS VALUES (2, NULL, NULL)",
              "CREATE TABLE ARR (ID INTEGER, V INTEGER[1:3])", "INSERT INTO ARR (ID) VALUES (1)",
              // Eleven nullable columns, each null in rows of its own pattern.
              "CREATE TABLE SPARSE (ID INTEGER NOT NULL, C1 SMALLINT, C2 INTEGER, C3 BIGINT, "
              "C4 DOUBLE PRECISION, C5 VARCHAR(8), C6 VARCHAR(60) CHARACTER SET UTF8, "
              "C7 TIMESTAMP, C8 BOOLEAN, C9 NUMERIC(18,4), C10 CHAR(3), C11 BLOB SUB_TYPE TEXT)",
              "EXECUTE BLOCK AS DECLARE K INTEGER = 1; BEGIN WHILE (K <= 200) DO BEGIN "
              "INSERT INTO SPARSE VALUES (:K, IIF(MOD(:K, 2) = 0, NULL, :K), "
              "IIF(MOD(:K, 3) = 0, NULL, :K), IIF(MOD(:K, 5) = 0, NULL, :K), "
              "IIF(MOD(:K, 7) = 0, NULL, :K), IIF(MOD(:K, 4) = 1, NULL, :K), "
              "IIF(MOD(:K, 6) = 1, NULL, :K), IIF(MOD(:K, 9) < 4, NULL, "
              "DATEADD(:K DAY TO TIMESTAMP '2020-01-01 00:00:00')), "
              "IIF(MOD(:K, 11) < 6, NULL, MOD(:K, 2) = 0), IIF(MOD(:K, 13) > 2, NULL, :K), "
              "IIF(MOD(:K, 8) = 3, NULL, MOD(:K, 1000)), IIF(MOD(:K, 10) = 7, NULL, :K)); "
              "K = K + 1; END END"})
            Attachment.Execute(SQL);
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }

    // The character set is UTF8 in both modes; UseUnicode only decides whether text arrives as
    // wide strings or as UTF-8 bytes. Both are set before the connection opens.
    void Connect(bool UseUnicode) {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetCharset("UTF8");
        Connection.SetUseUnicode(UseUnicode);
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void SetUp() override { Connect(true); }
    void TearDown() override {
        // The record set may still hold an open statement, so it is destroyed before the
        // transaction ends and the connection closes.
        RecordSet.reset();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // Replaces the previous record set and destroys it, so a reference from an earlier call is
    // invalid afterwards. The options are left at their defaults; a test sets them between this
    // call and Open.
    TGDSRecordSet& NewRecordSet(const String& SQL) {
        RecordSet = std::make_unique<TGDSRecordSet>();
        RecordSet->SetConnection(&Connection);
        RecordSet->SetTransaction(&Transaction);
        RecordSet->SetSQL(SQL);
        return *RecordSet;
    }

    // Needs a current record, so it is called only after a successful fetch or positioning.
    // FieldByName looks for the label of the column, not the name in its table.
    Variant Value(const String& Name) {
        TFieldDesc& Field = RecordSet->Fields().FieldByName(Name);
        return RecordSet->GetFieldValue(Field, RecordSet->GetCurrentRecord());
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    std::unique_ptr<TGDSRecordSet> RecordSet;
};

EmbeddedDatabase* GDSRecordSetTest::Db = nullptr;

// ---- Every scalar type, value by value ----

enum TNumerics { nmFloat, nmBCD, nmFMTBCD };

struct TFetchCase {
    const char* Name;
    bool UseUnicode;
    TNumerics Numerics;
    bool FlatBuffers;
    bool TrimFixedChar;
    int32_t FetchRows;
};

// Found by the test framework through the argument's namespace; it prints the name of the mode in
// place of the bytes of the structure.
void PrintTo(const TFetchCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class GDSRecordSetFetchTest : public GDSRecordSetTest,
                              public ::testing::WithParamInterface<TFetchCase> {
protected:
    // Connects once in the mode of the parameter. Calling the base version too would open the
    // connection twice, the first time always with Unicode.
    void SetUp() override { Connect(GetParam().UseUnicode); }

    // Follows the data type the field really has and not the mode of the test; which type is right
    // for which mode is checked before the rows are read.
    void CheckNumeric(const TNumericColumn& N, int32_t i) {
        const Variant V = Value(N.Name);
        const String Text = DecimalText(i, N.Precision, N.Scale);
        TFieldDesc& Field = RecordSet->Fields().FieldByName(N.Name);
        switch (Field.GetDataType()) {
        case dtBCD:
            EXPECT_EQ(V.AsCurrency(), StrToCurr(Text, TFormatSettings::Invariant()))
                << N.Name << " " << i;
            break;
        case dtFMTBCD:
            // Both sides go through the same conversion to text, so differences in how the digits
            // are stored, such as trailing zeros, do not count.
            EXPECT_EQ(BcdToStr(V.AsBcd(), TFormatSettings::Invariant()),
                      BcdToStr(StrToBcd(Text, TFormatSettings::Invariant()),
                               TFormatSettings::Invariant()))
                << N.Name << " " << i;
            break;
        // Works only for a scale of 0, where DecimalText writes no point.
        case dtInt64:
            EXPECT_EQ(V.AsInt64(), StrToInt64(Text)) << N.Name << " " << i;
            break;
        case dtFloat:
            // Most decimal fractions and 18-digit numbers have no exact double, so this comparison
            // allows a few units in the last place while the other branches are exact.
            EXPECT_DOUBLE_EQ(V.AsDouble(), StrToFloat(Text, TFormatSettings::Invariant()))
                << N.Name << " " << i;
            break;
        default:
            ADD_FAILURE() << N.Name << " has data type " << Field.GetDataType();
        }
    }

    String Text(const String& Name) {
        const Variant V = Value(Name);
        EXPECT_EQ(V.VarType(), GetParam().UseUnicode ? varOleStr : varUString) << Name;
        return V.AsString();
    }
};

TEST_P(GDSRecordSetFetchTest, EveryScalarTypeFetchesExactly) {
    const TFetchCase& Case = GetParam();
    TGDSRecordSet& Rs =
        NewRecordSet("SELECT " + ColumnList() + ", RDB$DB_KEY FROM ALLTYPES ORDER BY ID");
    // These settings decide the field types and the record layout, so they are made before Open
    // describes the statement.
    Rs.SetFetchRows(Case.FetchRows);
    Rs.SetFlatBuffers(Case.FlatBuffers);
    Rs.SetTrimFixedChar(Case.TrimFixedChar);
    // The two switches are never both on here; with both off, nmFloat, numbers with decimals
    // become doubles.
    Rs.GetGDSCommand()->SetEnableBCD(Case.Numerics == nmBCD);
    Rs.GetGDSCommand()->SetEnableFMTBCD(Case.Numerics == nmFMTBCD);
    Rs.Open();

    // Field types for the mode.
    const auto Type = [&](const char* Name) { return Rs.Fields().FieldByName(Name).GetDataType(); };
    const uint16_t TextType = Case.UseUnicode ? dtWideString : dtString;
    const uint16_t LongTextType = Case.UseUnicode ? dtExtWideString : dtExtString;
    EXPECT_EQ(Type("ID"), dtInt32);
    EXPECT_EQ(Type("C_SMALLINT"), dtInt16);
    EXPECT_EQ(Type("C_BIGINT"), dtInt64);
    EXPECT_EQ(Type("C_FLOAT"), dtFloat);
    EXPECT_EQ(Type("C_DATE"), dtDate);
    EXPECT_EQ(Type("C_TIME"), dtTime);
    EXPECT_EQ(Type("C_TIMESTAMP"), dtDateTime);
    EXPECT_EQ(Type("C_BOOLEAN"), dtBoolean);
    EXPECT_EQ(Type("C_CHAR_UTF8"), TextType);
    // The ten characters take up to 40 bytes as UTF-8. Such a column is kept inline in Unicode
    // mode and goes to the separate string storage in the other, while the 50-character column
    // goes there in both. Flat buffers keep either one inline.
    EXPECT_EQ(Type("C_VARCHAR_UTF8"),
              Case.UseUnicode || Case.FlatBuffers ? TextType : LongTextType);
    EXPECT_EQ(Type("C_VARCHAR_UTF8_50"), Case.FlatBuffers ? TextType : LongTextType);
    EXPECT_EQ(Type("C_CHAR_OCTETS"), dtBytes);
    EXPECT_EQ(Type("C_VARCHAR_OCTETS"), dtVarBytes);
    EXPECT_EQ(Type("RDB$DB_KEY"), dtBytes);
    EXPECT_EQ(Rs.Fields().FieldByName("RDB$DB_KEY").GetSubDataType(), dtDbKey);
    EXPECT_TRUE(Rs.Fields().FieldByName("RDB$DB_KEY").GetReadOnly());
    // The length counts characters in Unicode mode and bytes otherwise: five characters of up to
    // four bytes make 20.
    EXPECT_EQ(Rs.Fields().FieldByName("C_CHAR_UTF8").GetLength(), Case.UseUnicode ? 5 : 20);
    EXPECT_TRUE(Rs.Fields().FieldByName("ID").GetRequired());
    EXPECT_FALSE(Rs.Fields().FieldByName("C_INTEGER").GetRequired());
    if (Case.Numerics == nmBCD) {
        EXPECT_EQ(Type("C_NUM_4_2"), dtBCD);
        EXPECT_EQ(Type("C_NUM_9_2"), dtBCD);
        // Every NUMERIC(18,4) value fits a Currency; NUMERIC(18,2) ones may not.
        EXPECT_EQ(Type("C_NUM_18_4"), dtBCD);
        EXPECT_EQ(Type("C_NUM_18_2"), dtFMTBCD);
        EXPECT_EQ(Type("C_NUM_15_6"), dtFMTBCD);
    }
    if (Case.Numerics == nmFMTBCD) {
        EXPECT_EQ(Type("C_NUM_18_2"), dtFMTBCD);
    }
    if (Case.Numerics == nmFloat) {
        EXPECT_EQ(Type("C_NUM_18_2"), dtFloat);
    }
    // Outside the mode checks because it holds in each of them: a scale of 0 needs no decimal type
    // and stays a 64-bit integer.
    EXPECT_EQ(Type("C_DEC_18_0"), dtInt64);

    std::set<TBytes> DbKeys;
    int32_t i = 0;
    while (Rs.GetNextRecord(nullptr)) {
        ++i;
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(Value("ID").AsInteger(), i);
        const bool Nulls = IsNullRow(i);
        // Starts after ID and stops before the row key in the last column, since these two are
        // never null. Checking the flag in every row also shows that one left over from an earlier
        // row is not carried along.
        for (int32_t f = 1; f < Rs.Fields().Count() - 1; ++f) {
            TFieldDesc& Field = Rs.Fields()[f];
            EXPECT_EQ(Rs.GetNull(Field, Rs.GetCurrentRecord()), Nulls) << Field.GetName();
        }
        const TBytes DbKey = VariantBytes(Value("RDB$DB_KEY"));
        EXPECT_EQ(DbKey.size(), 8u);
        DbKeys.insert(DbKey);
        if (Nulls) {
            EXPECT_TRUE(Value("C_VARCHAR_UTF8_50").IsNull());
            continue;
        }
        EXPECT_EQ(Value("C_SMALLINT").AsInteger(), RowSmallint(i));
        EXPECT_EQ(Value("C_INTEGER").AsInteger(), RowInteger(i));
        EXPECT_EQ(Value("C_BIGINT").AsInt64(), RowBigint(i));
        EXPECT_EQ(Value("C_FLOAT").AsDouble(), RowFloat(i));
        EXPECT_EQ(Value("C_DOUBLE").AsDouble(), RowDouble(i));
        for (const auto& N : NumericColumns)
            CheckNumeric(N, i);
        const TDateTime Date = RowDate(i);
        // Turns the units into a fraction of a day, the form in which a time is kept in a date and
        // time value.
        const double Time = RowTime(i) / 864000000.0;
        EXPECT_EQ(Value("C_DATE").AsDateTime(), Date);
        EXPECT_EQ(Value("C_TIME").AsDateTime(), Time);
        // For days before day zero the time is counted away from zero. Row 4 is day -1 at six
        // o'clock and gives -1.25; adding the quarter would give -0.75, which is a different day.
        EXPECT_DOUBLE_EQ(Value("C_TIMESTAMP").AsDateTime(), Date >= 0 ? Date + Time : Date - Time);
        const String Char = CharTexts[size_t(i) % CharTexts.size()];
        // Without trimming, a CHAR value comes back filled with blanks to five characters, not to
        // five bytes or UTF-16 units.
        EXPECT_EQ(Text("C_CHAR_UTF8"), Case.TrimFixedChar ? Char : PadChars(Char, 5));
        EXPECT_EQ(Text("C_VARCHAR_UTF8"), VarCharTexts[size_t(i) % VarCharTexts.size()]);
        EXPECT_EQ(Text("C_VARCHAR_UTF8_50"), LongText(i));
        const String Char1251 = Win1251Texts[size_t(i) % Win1251Texts.size()];
        EXPECT_EQ(Text("C_CHAR_1251"), Case.TrimFixedChar ? Char1251 : PadChars(Char1251, 5));
        EXPECT_EQ(Text("C_VARCHAR_1251"), Win1251VarTexts[size_t(i) % Win1251VarTexts.size()]);
        EXPECT_EQ(VariantBytes(Value("C_CHAR_OCTETS")), CharOctets(i));
        EXPECT_EQ(VariantBytes(Value("C_VARCHAR_OCTETS")), VarOctets(i));
        EXPECT_EQ(Value("C_BOOLEAN").AsBoolean(), RowBoolean(i));
    }
    EXPECT_EQ(i, RowCount);
    // A set drops duplicates, so its size shows that each row had a key of its own and that no key
    // was repeated across a block boundary.
    EXPECT_EQ(DbKeys.size(), size_t(RowCount));
    EXPECT_EQ(Rs.GetRecordCount(), RowCount);
    EXPECT_EQ(Rs.GetGDSCommand()->GetCursorState(), csFetched);
    Rs.Close();
}

// Block sizes are part of the modes: 20 divides the 60 rows and leaves no short last block, 25 and
// 7 leave one, and 1 makes each row a block of its own. The last function turns the mode's name
// into the test name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, GDSRecordSetFetchTest,
    ::testing::Values(TFetchCase{"UnicodeBCD", true, nmBCD, false, true, 25},
                      TFetchCase{"UnicodeFMTBCD", true, nmFMTBCD, false, true, 25},
                      TFetchCase{"UnicodeFloat", true, nmFloat, false, true, 25},
                      TFetchCase{"AnsiBCD", false, nmBCD, false, true, 25},
                      TFetchCase{"AnsiFMTBCD", false, nmFMTBCD, false, true, 20},
                      TFetchCase{"AnsiFloat", false, nmFloat, false, true, 7},
                      TFetchCase{"UnicodeFlatUntrimmed", true, nmBCD, true, false, 25},
                      TFetchCase{"UnicodeUntrimmedOneRowBlocks", true, nmFMTBCD, false, false, 1}),
    [](const ::testing::TestParamInfo<TFetchCase>& Info) { return String(Info.param.Name); });

// ---- Description ----

TEST_F(GDSRecordSetTest, AliasesOfJoinedTablesComeFromTheServer) {
    TGDSRecordSet& Rs = NewRecordSet(
        "SELECT X.ID, X.NAME AS LABEL, Y.TITLE, Z.NAME FROM A X JOIN B Y ON Y.A_ID = X.ID "
        "JOIN A Z ON Z.ID = X.ID");
    Rs.Open();
    // Table A appears twice under different aliases and counts twice, which is why three entries
    // are expected for two tables.
    ASSERT_EQ(Rs.TablesInfo().Count(), 3);
    TFieldDesc& Label = Rs.Fields().FieldByName("LABEL");
    auto* LabelTable = static_cast<TZrFieldDesc&>(Label).GetTableInfo();
    ASSERT_NE(LabelTable, nullptr);
    EXPECT_EQ(LabelTable->GetTableName(), "A");
    EXPECT_EQ(LabelTable->GetTableAlias(), "X");
    EXPECT_EQ(Label.GetActualName(), "NAME");
    auto* Title = static_cast<TZrFieldDesc&>(Rs.Fields().FieldByName("TITLE")).GetTableInfo();
    ASSERT_NE(Title, nullptr);
    EXPECT_EQ(Title->GetTableName(), "B");
    EXPECT_EQ(Title->GetTableAlias(), "Y");
    // Reached by position, because the query selects two NAME columns and only the first of them
    // has a label of its own.
    auto* Self = static_cast<TZrFieldDesc&>(Rs.Fields()[3]).GetTableInfo();
    ASSERT_NE(Self, nullptr);
    EXPECT_EQ(Self->GetTableAlias(), "Z");
    // The same table under another alias must be a separate entry; sharing one would make updates
    // through X and Z indistinguishable.
    EXPECT_NE(Self, LabelTable);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value("TITLE").AsString(), "ten");
    EXPECT_FALSE(Rs.GetNextRecord(nullptr));
}

TEST_F(GDSRecordSetTest, AnExpressionColumnIsReadOnlyAndBelongsToNoTable) {
    TGDSRecordSet& Rs =
        NewRecordSet("SELECT ID, ID + 1 AS NEXT_ID, 'x' || NAME AS TEXT FROM A ORDER BY ID");
    Rs.Open();
    auto& Next = static_cast<TZrFieldDesc&>(Rs.Fields().FieldByName("NEXT_ID"));
    EXPECT_TRUE(Next.GetReadOnly());
    EXPECT_FALSE(Next.GetRequired());
    // NEXT_ID is computed from a column of A but is not a column of it, so it has neither a table
    // nor the NOT NULL of ID.
    EXPECT_EQ(Next.GetTableInfo(), nullptr);
    auto& Id = static_cast<TZrFieldDesc&>(Rs.Fields().FieldByName("ID"));
    EXPECT_FALSE(Id.GetReadOnly());
    EXPECT_TRUE(Id.GetRequired());
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value("NEXT_ID").AsInteger(), 2);
    EXPECT_EQ(Value("TEXT").AsString(), "xone");
}

TEST_F(GDSRecordSetTest, IntegerColumnsOfBooleanDomainsBecomeBooleans) {
    // The domain option has to work whether or not the domain names are asked for as well; the
    // name of F1 is expected in both rounds.
    for (bool SetDomainNames : {false, true}) {
        SCOPED_TRACE(SetDomainNames ? "with domain names" : "without domain names");
        TGDSRecordSet& Rs = NewRecordSet("SELECT ID, F1, F2, F3, PLAIN FROM FLAGS ORDER BY ID");
        Rs.SetProp(pidBooleanDomainFields, true);
        Rs.SetProp(pidSetDomainNames, SetDomainNames);
        Rs.Open();
        const struct {
            const char* Name;
            uint16_t Sub;
        } Flags[] = {{"F1", dtInt32}, {"F2", dtInt16}, {"F3", dtInt64}};
        // The three integer widths become booleans of 2 bytes, while the sub type keeps the width
        // the server really sends. Without it the fetch could not know how many bytes to read.
        for (const auto& F : Flags) {
            TFieldDesc& Field = Rs.Fields().FieldByName(F.Name);
            EXPECT_EQ(Field.GetDataType(), dtBoolean) << F.Name;
            EXPECT_EQ(Field.GetSubDataType(), F.Sub) << F.Name;
            EXPECT_EQ(Field.GetSize(), 2) << F.Name;
        }
        EXPECT_EQ(Rs.Fields().FieldByName("PLAIN").GetDataType(), dtInt32);
        EXPECT_EQ(static_cast<TJexFieldDesc&>(Rs.Fields().FieldByName("F1")).GetDomainName(),
                  "MY_BOOLEAN_T");
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_TRUE(Value("F1").AsBoolean());
        EXPECT_FALSE(Value("F2").AsBoolean());
        EXPECT_TRUE(Value("F3").AsBoolean());
        EXPECT_EQ(Value("PLAIN").AsInteger(), 5);
        ASSERT_TRUE(Rs.GetNextRecord(nullptr));
        EXPECT_FALSE(Value("F1").AsBoolean());
        EXPECT_TRUE(Value("F2").AsBoolean());
        // The conversion to boolean keeps a null and does not turn it into false.
        EXPECT_TRUE(Value("F3").IsNull());
        Rs.Close();
    }
}

TEST_F(GDSRecordSetTest, WithoutTheOptionDomainsChangeNothing) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT F1 FROM FLAGS");
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtInt32);
    EXPECT_EQ(static_cast<TJexFieldDesc&>(Rs.Fields()[0]).GetDomainName(), "");
}

TEST_F(GDSRecordSetTest, ComputedColumnsAreReadOnlyUnderTheirLabels) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT A, B AS DOUBLED FROM CALC");
    // Asks for more about the columns than the statement describes. Under the label DOUBLED the
    // column has to be traced back to B of CALC before it can be known as computed.
    Rs.SetExtendedFieldsInfo(true);
    Rs.Open();
    auto& Doubled = static_cast<TJexFieldDesc&>(Rs.Fields().FieldByName("DOUBLED"));
    EXPECT_TRUE(Doubled.GetReadOnly());
    EXPECT_TRUE(Doubled.GetSkipSetReadOnly());
    // GetSkipSetReadOnly protects the flag: an attempt to make the computed column writable is
    // ignored and raises nothing.
    Doubled.SetFieldReadOnly(false, nullptr);
    EXPECT_TRUE(Doubled.GetReadOnly());
    EXPECT_FALSE(Rs.Fields().FieldByName("A").GetReadOnly());
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value("DOUBLED").AsInteger(), 42);
}

TEST_F(GDSRecordSetTest, ComputedColumnsOfQuotedTablesAreFound) {
    // The name has a blank and small letters, so the lookup of computed columns must keep its
    // spelling. GetTableNames puts it in single quotes, ready for use as a text literal.
    TGDSRecordSet& Rs = NewRecordSet("SELECT A, \"b\" FROM \"Mixed Table\"");
    Rs.SetExtendedFieldsInfo(true);
    Rs.Open();
    EXPECT_EQ(Rs.GetTableNames(false), "'Mixed Table'");
    EXPECT_TRUE(Rs.Fields().FieldByName("b").GetReadOnly());
    EXPECT_FALSE(Rs.Fields().FieldByName("A").GetReadOnly());
}

// The server labels an address without an alias DB_KEY: it is named RDB$DB_KEY then,
// and keeps an alias the query gives.
TEST_F(GDSRecordSetTest, ColumnsNamedDbKeyAreTheRowKey) {
    TGDSRecordSet& Plain = NewRecordSet("SELECT RDB$DB_KEY, ID FROM A");
    Plain.Open();
    EXPECT_EQ(Plain.Fields()[0].GetName(), "RDB$DB_KEY");
    EXPECT_EQ(Plain.Fields()[0].GetSubDataType(), dtDbKey);
    // This call destroys the first record set, so Plain may not be used from here on.
    TGDSRecordSet& Rs = NewRecordSet("SELECT A.RDB$DB_KEY AS K, ID FROM A ORDER BY ID");
    Rs.Open();
    TFieldDesc& Key = Rs.Fields()[0];
    EXPECT_EQ(Key.GetName(), "K");
    EXPECT_EQ(Key.GetActualName(), "RDB$DB_KEY");
    EXPECT_EQ(Key.GetDataType(), dtBytes);
    EXPECT_EQ(Key.GetSubDataType(), dtDbKey);
    EXPECT_TRUE(Key.GetReadOnly());
    EXPECT_FALSE(Key.GetRequired());
    // The row key serves as the identity of the row although it was selected under another name
    // and is read-only.
    EXPECT_EQ(Rs.GetIdentityField(), &Key);
}

TEST_F(GDSRecordSetTest, FieldsAsStringReadsEveryColumnAsText) {
    TGDSRecordSet& Rs = NewRecordSet(
        "SELECT C_DATE, C_TIME, C_TIMESTAMP, C_INTEGER, C_BOOLEAN, C_DOUBLE, "
        "CAST(-1.7976931348623157e308 AS DOUBLE PRECISION) AS HUGE, CAST(0.1 AS DOUBLE PRECISION) "
        "AS TENTH, C_FLOAT FROM ALLTYPES WHERE ID = 5");
    Rs.SetProp(pidFieldsAsString, true);
    Rs.Open();
    // The type becomes text, and the sub type remembers what the column was. The lengths leave
    // room for the longest text: 13 for a time with four decimals, 11 for the smallest INTEGER
    // with its sign, 5 for FALSE.
    const struct {
        const char* Name;
        uint16_t Sub;
        int32_t Length;
    } Columns[] = {{"C_DATE", dtDate, 11},          {"C_TIME", dtTime, 13},
                   {"C_TIMESTAMP", dtDateTime, 25}, {"C_INTEGER", dtInt32, 11},
                   {"C_BOOLEAN", dtBoolean, 5},     {"C_DOUBLE", dtFloat, 24}};
    for (const auto& C : Columns) {
        TFieldDesc& Field = Rs.Fields().FieldByName(C.Name);
        EXPECT_EQ(Field.GetDataType(), dtWideString) << C.Name;
        EXPECT_EQ(Field.GetSubDataType(), C.Sub) << C.Name;
        EXPECT_EQ(Field.GetLength(), C.Length) << C.Name;
    }
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value("C_DATE").AsString(), DateLiteral(RowDate(5)));
    EXPECT_EQ(Value("C_TIME").AsString(), TimeLiteral(RowTime(5)));
    EXPECT_EQ(Value("C_INTEGER").AsString(), std::to_string(RowInteger(5)));
    EXPECT_EQ(Value("C_BOOLEAN").AsString(), RowBoolean(5) ? "TRUE" : "FALSE");
    // The text of a double is parsed before comparing, so the check is about the value and not
    // about the way its digits are written.
    EXPECT_DOUBLE_EQ(StrToFloat(Value("C_DOUBLE").AsString(), TFormatSettings::Invariant()),
                     RowDouble(5));
    // The longest text a double takes.
    EXPECT_EQ(Value("HUGE").AsString(), "-1.797693134862316e+308");
    EXPECT_DOUBLE_EQ(StrToFloat(Value("TENTH").AsString(), TFormatSettings::Invariant()), 0.1);
}

TEST_F(GDSRecordSetTest, LongTextBecomesAMemoWhenLongStringsAreOff) {
    TGDSRecordSet& Rs = NewRecordSet(
        "SELECT CAST(C_VARCHAR_UTF8_50 || C_VARCHAR_UTF8_50 AS VARCHAR(100) CHARACTER SET UTF8) AS "
        "M, "
        "CAST(C_VARCHAR_UTF8 AS VARCHAR(10) CHARACTER SET UTF8) AS S FROM ALLTYPES ORDER BY ID");
    Rs.SetLongStrings(false);
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtWideMemo);
    EXPECT_EQ(Rs.Fields()[0].GetSubDataType(), dtWideString);
    EXPECT_EQ(Rs.Fields()[1].GetDataType(), dtWideString);
    int32_t i = 0;
    while (Rs.GetNextRecord(nullptr)) {
        ++i;
        const Variant M = Value("M");
        if (IsNullRow(i)) {
            // Joining null with null is null on the server, and the memo must report that and not
            // an empty text.
            EXPECT_TRUE(M.IsNull());
            continue;
        }
        EXPECT_EQ(M.AsString(), LongText(i) + LongText(i)) << i;
    }
    EXPECT_EQ(i, RowCount);
}

TEST_F(GDSRecordSetTest, BlobColumnsGetTheirValueObjects) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT T, B FROM BLOBS ORDER BY ID");
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtBlob);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    const void* Rec = Rs.GetCurrentRecord();
    auto* Blob = dynamic_cast<TJexBlob*>(
        TSharedObject::FromHandle(ReadSlotPtr(Rs.GetFieldSlot(Rs.Fields()[1], Rec))));
    ASSERT_NE(Blob, nullptr);
    // The blob came from the server, so it carries an id. An id of 0 would belong to a blob that
    // was never stored.
    EXPECT_NE(Blob->GetID(), 0);
    EXPECT_EQ(Blob->AsBytes(), (TBytes{0x00, 0xFF}));
    EXPECT_EQ(Value("T").AsString(), "text 😀");
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_TRUE(Value("T").IsNull());
    EXPECT_TRUE(Value("B").IsNull());
}

TEST_F(GDSRecordSetTest, ArrayColumnsHoldSharedArrayObjects) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID, V FROM ARR");
    Rs.Open();
    TFieldDesc& V = Rs.Fields()[1];
    EXPECT_EQ(V.GetDataType(), dtJexArray);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    void* Handle = ReadSlotPtr(Rs.GetFieldSlot(V, Rs.GetCurrentRecord()));
    auto* Array = dynamic_cast<TCustomJexArray*>(TSharedObject::FromHandle(Handle));
    ASSERT_NE(Array, nullptr);
    // The row's array is null, yet the slot holds an object: the null comes from the array itself
    // and not from a missing handle.
    EXPECT_TRUE(Rs.GetNull(V, Rs.GetCurrentRecord()));
    EXPECT_EQ(Array->RefCount(), 1);
    // A copy of the record shares the object until the copy goes.
    void* Copy = Rs.AllocRecBuf();
    // Copies the current record including the handle, so the count rises to 2. FreeRecBuf gives up
    // exactly the copy's share.
    Rs.GetRecord(Copy);
    EXPECT_EQ(Array->RefCount(), 2);
    Rs.FreeRecBuf(Copy);
    EXPECT_EQ(Array->RefCount(), 1);
}

TEST_F(GDSRecordSetTest, TheConnectionsNumericOptionsApply) {
    // Set on the connection and not on the command, before the record set is created. The result
    // matches the mode in which the command's own switch is on.
    Connection.SetEnableBCD(true);
    TGDSRecordSet& Rs = NewRecordSet("SELECT C_NUM_9_2, C_NUM_18_2 FROM ALLTYPES WHERE ID = 2");
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtBCD);
    EXPECT_EQ(Rs.Fields()[1].GetDataType(), dtFMTBCD);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    // Row 2 holds the most negative number of each precision: nine nines with two decimals and,
    // below, eighteen.
    EXPECT_EQ(Value("C_NUM_9_2").AsCurrency(), StrToCurr("-9999999.99"));
    EXPECT_EQ(BcdToStr(Value("C_NUM_18_2").AsBcd()), "-9999999999999999.99");
    Connection.SetEnableBCD(false);
}

// ---- Life cycle and faults ----

TEST_F(GDSRecordSetTest, ExecFetchOfAnInsertRaisesSNotRowsAndInsertsNothing) {
    TGDSRecordSet& Rs = NewRecordSet("INSERT INTO A (ID, NAME) VALUES (99, 'new')");
    try {
        Rs.ExecFetch(false);
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message(), SNotRows);
    }
    // The INSERT must have been refused before it was executed, so the row is looked for in the
    // same transaction, where it would be visible even without a commit.
    TGDSRecordSet& Check = NewRecordSet("SELECT COUNT(*) FROM A WHERE ID = 99");
    Check.Open();
    ASSERT_TRUE(Check.GetNextRecord(nullptr));
    EXPECT_EQ(Check.GetFieldValue(Check.Fields()[0], Check.GetCurrentRecord()).AsInteger(), 0);
}

TEST_F(GDSRecordSetTest, ClosingAndReopeningGivesTheSameRows) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID, C_VARCHAR_UTF8_50 FROM ALLTYPES ORDER BY ID");
    // Reads from the current position to the end and joins both columns into one text per row.
    // VarToStr turns the null texts into empty ones, so the rows can be compared as plain strings.
    const auto ReadAll = [&] {
        std::vector<String> Rows;
        while (Rs.GetNextRecord(nullptr))
            Rows.push_back(Value("ID").AsString() + "|" + VarToStr(Value("C_VARCHAR_UTF8_50")));
        return Rows;
    };
    Rs.Open();
    const std::vector<String> First = ReadAll();
    ASSERT_EQ(First.size(), size_t(RowCount));
    Rs.Close();
    EXPECT_FALSE(Rs.GetActive());
    Rs.Open();
    EXPECT_EQ(ReadAll(), First);
    // Called while the record set is still open and at its end; it must go back to the first row
    // without a Close before it.
    Rs.Reopen();
    EXPECT_EQ(ReadAll(), First);
    Rs.Close();
    // Prepared once, opened twice.
    Rs.Prepare();
    Rs.Open();
    EXPECT_EQ(ReadAll(), First);
    Rs.Close();
    Rs.Open();
    EXPECT_EQ(ReadAll(), First);
    // Close keeps the description of a statement that was prepared explicitly, which is what
    // allowed the second Open. UnPrepare drops it together with the fields.
    Rs.UnPrepare();
    EXPECT_EQ(Rs.Fields().Count(), 0);
}

TEST_F(GDSRecordSetTest, AFetchErrorInsideABlockDropsItsRowsAndRaises) {
    // With text in the string heap: the failed block's records hold values to let go of.
    TGDSRecordSet& Rs =
        NewRecordSet("SELECT ID, CAST(C_DATE AS DATE) AS D, C_VARCHAR_UTF8_50 AS T, "
                     "1000 / (ID - 32) AS Q FROM ALLTYPES ORDER BY ID");
    Rs.Open();
    // Seen counts rows delivered to the caller. Blocks hold 25 rows by default, so the first block
    // passes, and the division by zero at ID 32 strikes inside the second.
    int32_t Seen = 0;
    try {
        while (Rs.GetNextRecord(nullptr)) {
            ++Seen;
            EXPECT_EQ(Value("ID").AsInteger(), Seen);
        }
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_NE(E.ErrorNumber(), 0);
    }
    // Rows 26 to 31 were fetched into the failed block but never converted: none is kept.
    EXPECT_EQ(Seen, 25);
    EXPECT_EQ(Rs.GetRecordCount(), 25);
    // After the error the rows of the first block can still be reached by number, with their texts
    // intact.
    ASSERT_TRUE(Rs.SetRecNo(25));
    EXPECT_EQ(Value("ID").AsInteger(), 25);
    EXPECT_EQ(Value("D").AsDateTime(), RowDate(25));
    EXPECT_EQ(VarToStr(Value("T")), IsNullRow(25) ? String() : LongText(25));
    Rs.Close();
    // The failed fetch must not leave the cursor in a state that prevents opening the statement
    // again.
    Rs.Open();
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value("ID").AsInteger(), 1);
}

// Null flags and values of many nullable columns against the server's own answer: the
// query's NULLS column holds a bit per column, set by the server for a null. With the
// blob column the rows are fetched in place, without it through the staged record.
TEST_F(GDSRecordSetTest, NullsOfManyColumnsAreTheServers) {
    String Columns = "C1, C2, C3, C4, C5, C6, C7, C8, C9, C10";
    String Mask = "0";
    // Adds one term per column, worth 2 to the power of its number, so bit 0 stays unused. In row
    // 6 the columns C1, C2 and C9 are null, which gives 2 + 4 + 512 = 518.
    for (int32_t c = 1; c <= 11; ++c)
        Mask += " + IIF(C" + std::to_string(c) + " IS NULL, " + std::to_string(1 << c) + ", 0)";
    for (const bool WithBlob : {false, true}) {
        SCOPED_TRACE(WithBlob ? "with the blob" : "without the blob");
        TGDSRecordSet& Rs =
            NewRecordSet("SELECT ID, " + Columns + (WithBlob ? ", C11" : "") + ", " + Mask +
                         " AS NULLS, TRIM(C10) AS T10 FROM SPARSE ORDER BY ID");
        // Seven rows a block over 200 rows give 28 full blocks and a rest of four, so null flags
        // meet block boundaries at changing places.
        Rs.SetFetchRows(7);
        Rs.Open();
        int32_t Rows = 0;
        while (Rs.GetNextRecord(nullptr)) {
            ++Rows;
            const int32_t Id = Value("ID").AsInteger();
            const int32_t Nulls = Value("NULLS").AsInteger();
            // The mask always covers C11, but without the blob column the query does not select
            // it, so its bit is left unchecked.
            for (int32_t c = 1; c <= (WithBlob ? 11 : 10); ++c) {
                const String Name = "C" + std::to_string(c);
                TFieldDesc& Field = Rs.Fields().FieldByName(Name);
                const bool Null = (Nulls >> c & 1) != 0;
                ASSERT_EQ(Rs.GetNull(Field, Rs.GetCurrentRecord()), Null) << Name << " row " << Id;
                const Variant V = Value(Name);
                ASSERT_EQ(V.IsNull(), Null) << Name << " row " << Id;
                // C7 and C8 hold a date and a boolean. The other columns hold the row's ID, which
                // lets one comparison serve them all.
                if (Null || c == 7 || c == 8) continue;
                // C10 is a CHAR(3) and may be padded, so the server's own trimmed text is the
                // measure.
                const String Expected = c == 10 ? VarToStr(Value("T10")) : std::to_string(Id);
                EXPECT_EQ(VarToStr(V), Expected) << Name << " row " << Id;
            }
        }
        EXPECT_EQ(Rows, 200);
        Rs.Close();
    }
}

TEST_F(GDSRecordSetTest, AColumnThatDoesNotFitItsSlotIsRefusedBeforeTheFetch) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID, NAME FROM A");
    // Prepared first, so that the layout exists when the length is changed underneath it; Open
    // then finds a prepared statement and does not describe it again.
    Rs.Prepare();
    // A described length the record was not laid out for.
    Rs.GetFieldXSQLDA()->Vars(1).sqllen(200);
    Rs.Open();
    // Open passes, and the mismatch is noticed at the first fetch, before the server could write
    // past the slot. No record is added.
    EXPECT_THROW(Rs.GetNextRecord(nullptr), EJexError);
    EXPECT_EQ(Rs.GetRecordCount(), 0);
    // Discards the altered description. The next Open prepares afresh, with the true length, and
    // works.
    Rs.UnPrepare();
    Rs.Open();
    EXPECT_TRUE(Rs.GetNextRecord(nullptr));
}

TEST_F(GDSRecordSetTest, UniDirectionalFetchingKeepsOneBlock) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID, C_VARCHAR_UTF8_50 FROM ALLTYPES ORDER BY ID");
    Rs.SetUniDirectional(true);
    Rs.SetFetchRows(10);
    Rs.Open();
    int32_t Count = 0;
    while (Rs.GetNextRecord(nullptr)) {
        ++Count;
        EXPECT_EQ(Value("ID").AsInteger(), Count);
        // Earlier blocks are given up as the next one arrives, so memory stays level, but a record
        // address is good only until the following block is fetched.
        EXPECT_LE(Rs.BlockCount(), 1);
    }
    EXPECT_EQ(Count, RowCount);
}

TEST_F(GDSRecordSetTest, FetchAllAndSetToEndReadEveryRow) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID FROM SEQ ORDER BY ID");
    Rs.SetFetchAll(true);
    Rs.Open();
    // With FetchAll the rows are there right after Open and the cursor is used up. With it off,
    // the same Open below brings none until something asks for them.
    EXPECT_EQ(Rs.GetRecordCount(), RowCount);
    EXPECT_EQ(Rs.GetGDSCommand()->GetCursorState(), csFetched);
    Rs.Close();
    Rs.SetFetchAll(false);
    Rs.Open();
    EXPECT_EQ(Rs.GetRecordCount(), 0);
    Rs.SetToEnd();
    EXPECT_EQ(Rs.GetRecordCount(), RowCount);
    // SetToEnd stops behind the last row, so one step back lands on row 60 and not on row 59.
    ASSERT_TRUE(Rs.GetPriorRecord(nullptr));
    EXPECT_EQ(Value("ID").AsInteger(), RowCount);
}

TEST_F(GDSRecordSetTest, AutoCloseDropsTheStatementAfterTheLastRow) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID FROM A ORDER BY ID");
    Rs.SetProp(pidAutoClose, true);
    Rs.Open();
    EXPECT_NE(Rs.GetGDSCommand()->GetStmtHandle(), 0u);
    int32_t Count = 0;
    while (Rs.GetNextRecord(nullptr))
        ++Count;
    EXPECT_EQ(Count, 2);
    // The statement handle is released once the end has been seen, but the fetched rows stay in
    // memory and can still be visited by number.
    EXPECT_EQ(Rs.GetGDSCommand()->GetStmtHandle(), 0u);
    ASSERT_TRUE(Rs.SetRecNo(1));
    EXPECT_EQ(Value("ID").AsInteger(), 1);
    Rs.Close();
    // There is no statement any more at this point, so Open has to prepare it again.
    Rs.Open();
    EXPECT_TRUE(Rs.GetNextRecord(nullptr));
}

TEST_F(GDSRecordSetTest, NewSqlTextDescribesNewFields) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID FROM A ORDER BY ID");
    Rs.Prepare();
    Rs.Open();
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    // Changing the text closes the record set and drops the prepared statement, even though it was
    // prepared explicitly. The old ID field would otherwise be applied to columns of another
    // table.
    Rs.SetSQL("SELECT TITLE, A_ID FROM B");
    EXPECT_FALSE(Rs.GetActive());
    EXPECT_FALSE(Rs.GetPrepared());
    Rs.Open();
    ASSERT_EQ(Rs.Fields().Count(), 2);
    ASSERT_TRUE(Rs.GetNextRecord(nullptr));
    EXPECT_EQ(Value("TITLE").AsString(), "ten");
}

TEST_F(GDSRecordSetTest, PropertiesOfTheRecordSet) {
    TGDSRecordSet& Rs = NewRecordSet("SELECT ID FROM A");
    Variant V;
    for (int32_t Prop :
         {pidFieldsAsString, pidAutoClose, pidDeferredBlobRead, pidComplexArrayFields,
          pidDeferredArrayRead, pidBooleanDomainFields, pidSetDomainNames}) {
        ASSERT_TRUE(Rs.SetProp(Prop, true)) << Prop;
        ASSERT_TRUE(Rs.GetProp(Prop, V)) << Prop;
        EXPECT_TRUE(V.AsBoolean()) << Prop;
    }
    ASSERT_TRUE(Rs.GetProp(pidCursorName, V));
    EXPECT_EQ(V.AsString().substr(0, 1), "A");
    // Follows from the loop, which left pidAutoClose on: the statement is to be dropped after the
    // last row.
    EXPECT_TRUE(Rs.NeedUnPrepareAfterFetch());
}

} // namespace
} // namespace zemfa
