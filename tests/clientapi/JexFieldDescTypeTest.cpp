/*
 * Checks how a column's database type, length, scale and the connection's type settings decide the
 * field type, its subtype, length and fixed flag. DetectFieldType does that mapping, and most of
 * the file is a table of rows for it, each starting from default settings that a small lambda
 * adjusts. DataTypeName is checked for the opposite direction, from a field type and SQL type to
 * SQL text. The last test checks the two flags a field descriptor derives from its data type.
 */
#include "clientapi/JexFieldDesc.h"
#include "clientapi/JexFieldTypes.h"

#include "client/IbaseApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zemfa;

namespace {

// Setup changes a default TFieldTypeSettings. The DB members and CharLength (bytes per character)
// are inputs; the members from DataType on are the expected result.
struct TCase {
    const char* Name;
    std::function<void(TFieldTypeSettings&)> Setup;
    int32_t DBType;
    int32_t DBLength;
    int16_t DBScale;
    int32_t CharLength;
    uint16_t DataType;
    uint16_t SubDataType;
    int32_t Length;
    bool Fixed;
};

// Leaves the defaults alone, so rows using it show the mapping with no option chosen.
const auto None = [](TFieldTypeSettings&) {};
const auto Simple = [](TFieldTypeSettings& S) { S.SimpleNumericMap = true; };
const auto Bcd = [](TFieldTypeSettings& S) { S.EnableBCD = true; };
const auto SimpleBcd = [](TFieldTypeSettings& S) {
    S.SimpleNumericMap = true;
    S.EnableBCD = true;
};
// Differs from SimpleBcd only in EnableFMTBCD. The NUMERIC(15,2) rows expect dtFMTBCD from both,
// so the extra option must not change that result.
const auto SimpleBcdFmt = [](TFieldTypeSettings& S) {
    S.SimpleNumericMap = true;
    S.EnableBCD = true;
    S.EnableFMTBCD = true;
};
const auto Fmt = [](TFieldTypeSettings& S) { S.EnableFMTBCD = true; };
const auto Uni = [](TFieldTypeSettings& S) { S.UseUnicode = true; };
// Turning LongStrings off brings in the length limit beyond which text becomes a memo.
const auto UniShort = [](TFieldTypeSettings& S) {
    S.UseUnicode = true;
    S.LongStrings = false;
};
const auto AsText = [](TFieldTypeSettings& S) { S.FieldsAsString = true; };
const auto AsWideText = [](TFieldTypeSettings& S) {
    S.FieldsAsString = true;
    S.UseUnicode = true;
};
const auto Tz = [](TFieldTypeSettings& S) { S.EnableJexTimeStampTZ = true; };
const auto Memos = [](TFieldTypeSettings& S) {
    S.EnableMemos = true;
    S.UseUnicode = true;
};

} // namespace

TEST(JexFieldDescType, DataTypesFromDatabaseTypes) {
    // With EnableBCD, a NUMERIC becomes dtBCD only if it has at most 4 decimals and at most 14
    // digits before the point: (16,2) leaves 14 and fits, (17,2) leaves 15 and becomes dtFMTBCD,
    // and (9,6) has too many decimals. Under SimpleNumericMap the split differs: (9,2) is still
    // dtBCD, but (15,2) is dtFMTBCD. For columns read as text or mapped to a simpler type,
    // SubDataType keeps the type they would otherwise have. Octets read as text become dtString
    // even with UseUnicode, and a BLOB stays a BLOB.
    const std::vector<TCase> Cases = {
        {"INTEGER", None, dbtInteger, 9, 0, 1, dtInt32, 0, 10, false},
        {"INTEGER simple", Simple, dbtInteger, 9, 0, 1, dtInt32, 0, 9, false},
        {"SMALLINT", None, dbtSmallint, 4, 0, 1, dtInt16, 0, 5, false},
        {"SMALLINT simple", Simple, dbtSmallint, 4, 0, 1, dtInt16, 0, 4, false},
        {"BIGINT", None, dbtBigint, 18, 0, 1, dtInt64, 0, 20, false},
        {"BIGINT simple", Simple, dbtBigint, 18, 0, 1, dtInt64, 0, 18, false},
        {"NUMERIC(9,0)", None, dbtNumeric, 9, 0, 1, dtInt32, 0, 10, false},
        {"NUMERIC(9,0) simple", Simple, dbtNumeric, 9, 0, 1, dtFloat, 0, 9, false},
        {"NUMERIC(9,2) float", None, dbtNumeric, 9, 2, 1, dtFloat, 0, 10, false},
        {"NUMERIC(9,2) BCD", Bcd, dbtNumeric, 9, 2, 1, dtBCD, 0, 10, false},
        {"NUMERIC(9,2) simple BCD", SimpleBcd, dbtNumeric, 9, 2, 1, dtBCD, 0, 9, false},
        {"NUMERIC(15,2) BCD", Bcd, dbtNumeric, 15, 2, 1, dtBCD, 0, 20, false},
        {"NUMERIC(16,2) BCD", Bcd, dbtNumeric, 16, 2, 1, dtBCD, 0, 20, false},
        // More integer digits than a Currency holds for every value: exact FMTBCD.
        {"NUMERIC(17,2) BCD", Bcd, dbtNumeric, 17, 2, 1, dtFMTBCD, 0, 20, false},
        {"NUMERIC(18,4) BCD", Bcd, dbtNumeric, 18, 4, 1, dtBCD, 0, 20, false},
        {"NUMERIC(18,3) BCD", Bcd, dbtNumeric, 18, 3, 1, dtFMTBCD, 0, 20, false},
        {"DECIMAL(18,2) BCD", Bcd, dbtDecimal, 18, 2, 1, dtFMTBCD, 0, 20, false},
        {"NUMERIC(9,6) BCD", Bcd, dbtNumeric, 9, 6, 1, dtFMTBCD, 0, 10, false},
        {"NUMERIC(15,2) simple BCD", SimpleBcd, dbtNumeric, 15, 2, 1, dtFMTBCD, 0, 18, false},
        {"NUMERIC(15,2) simple BCD FMT", SimpleBcdFmt, dbtNumeric, 15, 2, 1, dtFMTBCD, 0, 18,
         false},
        {"NUMERIC(18,4) FMTBCD", Fmt, dbtNumeric, 18, 4, 1, dtFMTBCD, 0, 20, false},
        {"INT128 FMTBCD", Fmt, dbtInt128, 41, 0, 1, dtFMTBCD, 0, 41, false},
        {"INT128", None, dbtInt128, 41, 0, 1, dtFloat, 0, 8, false},
        {"NUMERIC(25,2) FMTBCD", Fmt, dbtNumeric, 25, 2, 1, dtFMTBCD, 0, 41, false},
        {"DECFLOAT(34)", None, dbtDecFloat34, 34, 0, 1, dtFloat, 0, 8, false},
        {"FLOAT", None, dbtFloat, 4, 0, 1, dtFloat, dtSingle, 0, false},
        {"DOUBLE", None, dbtDouble, 8, 0, 1, dtFloat, dtFloat, 0, false},
        {"BOOLEAN", None, dbtBoolean, 1, 0, 1, dtBoolean, 0, 0, false},
        {"DATE", None, dbtDate, 4, 0, 1, dtDate, 0, 0, false},
        {"TIMESTAMP", None, dbtTimeStamp, 8, 0, 1, dtDateTime, 0, 0, false},
        {"CHAR(10)", None, dbtChar, 10, 0, 1, dtString, 0, 10, true},
        {"VARCHAR(10) WIN1251", None, dbtVarChar, 10, 0, 1, dtString, 0, 10, false},
        {"VARCHAR(60) UTF8", Uni, dbtVarChar, 240, 0, 4, dtWideString, 0, 60, false},
        // The long-string threshold counts bytes before the division by bytes per char.
        {"VARCHAR(64) UTF8 short", UniShort, dbtVarChar, 256, 0, 4, dtWideMemo, dtWideString, 64,
         false},
        {"VARCHAR(63) UTF8 short", UniShort, dbtVarChar, 252, 0, 4, dtWideString, 0, 63, false},
        {"CHAR(8) OCTETS", None, dbtCharBytes, 8, 0, 1, dtBytes, 0, 8, true},
        {"VARCHAR(8) OCTETS", None, dbtVarCharBytes, 8, 0, 1, dtVarBytes, 0, 8, false},
        {"DATE as text", AsText, dbtDate, 4, 0, 1, dtString, dtDate, 11, false},
        {"DATE as wide text", AsWideText, dbtDate, 4, 0, 1, dtWideString, dtDate, 11, false},
        {"TIMESTAMP as text", AsText, dbtTimeStamp, 8, 0, 1, dtString, dtDateTime, 25, false},
        {"TIME as text", AsText, dbtTime, 4, 0, 1, dtString, dtTime, 13, false},
        {"BOOLEAN as text", AsText, dbtBoolean, 1, 0, 1, dtString, dtBoolean, 5, false},
        {"DOUBLE as text", AsText, dbtDouble, 8, 0, 1, dtString, dtFloat, 24, false},
        {"OCTETS as wide text", AsWideText, dbtVarCharBytes, 8, 0, 1, dtString, dtVarBytes, 8,
         false},
        {"BLOB as text", AsText, dbtBlob, 8, 0, 1, dtBlob, 0, 0, false},
        {"TIMESTAMP TZ", Tz, dbtTimeStampTZ, 12, 0, 1, dtJexTimeStampTZ, 0, 0, false},
        {"TIMESTAMP TZ plain", None, dbtTimeStampTZ, 12, 0, 1, dtDateTime, dtJexTimeStampTZ, 0,
         false},
        {"TIME TZ EX plain", None, dbtTimeTZEx, 8, 0, 1, dtTime, dtJexTimeTZEx, 0, false},
        {"text BLOB", None, dbtTextBlob, 8, 0, 1, dtBlob, 0, 0, false},
        {"text BLOB WIN1252 memo", Memos, dbtTextBlob, 8, 0, 1, dtMemo, 0, 0, false},
        {"ARRAY", None, dbtArray, 8, 0, 1, dtJexArray, 0, 0, false},
    };
    for (const TCase& Case : Cases) {
        // Made anew for each row, so options set by one Setup do not carry over to the next.
        TFieldTypeSettings Settings;
        Case.Setup(Settings);
        // The two fixed arguments before CharLength say that the column is no DB_KEY and has
        // character set 0; the special cases for them are in the next test.
        const TDetectedFieldType T = DetectFieldType(Settings, Case.DBType, Case.DBLength,
                                                     Case.DBScale, false, 0, Case.CharLength, true);
        EXPECT_EQ(T.DataType, Case.DataType) << Case.Name;
        EXPECT_EQ(T.SubDataType, Case.SubDataType) << Case.Name;
        EXPECT_EQ(T.Length, Case.Length) << Case.Name;
        // The scale passes through unchanged in every row, also where the type has no use for it.
        EXPECT_EQ(T.Scale, Case.DBScale) << Case.Name;
        EXPECT_EQ(T.Fixed, Case.Fixed) << Case.Name;
    }
}

// One settings object serves the whole test, so the order counts: UseUnicode and EnableMemos are
// on for all checks, and IsFBConnection only for the last.
TEST(JexFieldDescType, SpecialColumns) {
    TFieldTypeSettings Settings;
    Settings.UseUnicode = true;
    Settings.EnableMemos = true;
    // A UTF8 text blob is a wide memo, any other a memo.
    EXPECT_EQ(DetectFieldType(Settings, dbtTextBlob, 8, 0, false, 4, 4, true).DataType, dtWideMemo);
    // Unicode and memos are on here too, so it is the character set and its single-byte width that
    // keep this a plain memo.
    EXPECT_EQ(DetectFieldType(Settings, dbtTextBlob, 8, 0, false, 53, 1, true).DataType, dtMemo);
    // The DB_KEY is bytes whatever its declared type.
    EXPECT_EQ(DetectFieldType(Settings, dbtVarChar, 8, 0, true, 1, 1, true).DataType, dtBytes);
    EXPECT_EQ(DetectFieldType(Settings, dbtVarCharBytes, 8, 0, true, 1, 1, true).DataType, dtBytes);
    // An expression on a non-Firebird server keeps its byte length.
    EXPECT_EQ(DetectFieldType(Settings, dbtVarChar, 40, 0, false, 4, 4, false).Length, 40);
    // With this flag the byte length is divided even for an expression: 40 bytes at 4 per
    // character give 10. Just before, the same column kept its 40.
    Settings.IsFBConnection = true;
    EXPECT_EQ(DetectFieldType(Settings, dbtVarChar, 40, 0, false, 4, 4, false).Length, 10);
}

TEST(JexFieldDescType, BadInputRaises) {
    TFieldTypeSettings Settings;
    // 400 and 426 are codes the detection does not accept. It has to raise, since a default type
    // would lead to reading the column's data in the wrong form.
    EXPECT_THROW(DetectFieldType(Settings, 400, 4, 0, false, 0, 1, true), EJexError);
    EXPECT_THROW(DetectFieldType(Settings, 426, 4, 0, false, 0, 1, true), EJexError);
    Settings.UseUnicode = true;
    // With Unicode the byte length is divided by the character width. An integer division by zero
    // is undefined in C++, so a width of 0 must be turned into an exception first.
    EXPECT_THROW(DetectFieldType(Settings, dbtVarChar, 40, 0, false, 4, 0, true), EZeroDivide);
}

// A NUMERIC or DECIMAL counts as 128-bit from precision 20 on, while 19 does not. For dbtInt128
// the precision has no say, and dbtBigint is not 128-bit even with precision 38.
TEST(JexFieldDescType, Int128Codes) {
    EXPECT_TRUE(IsInt128DBType(dbtInt128, 0));
    EXPECT_FALSE(IsInt128DBType(dbtNumeric, 19));
    EXPECT_TRUE(IsInt128DBType(dbtNumeric, 20));
    EXPECT_TRUE(IsInt128DBType(dbtDecimal, 38));
    EXPECT_FALSE(IsInt128DBType(dbtBigint, 38));
}

TEST(JexFieldDescType, DataTypeNames) {
    // Length, Precision and Scale fill in the brackets of the SQL text; SQLType and SQLSubType can
    // change the name chosen for the same DataType.
    struct TNameCase {
        uint16_t DataType;
        int32_t Length, Precision, Scale;
        int16_t SQLType, SQLSubType;
        const char* Text;
    };
    // The server type can outweigh the field type: dtString over SQL_DEC16 is still
    // "DECFLOAT(16)", and dtDateTime over SQL_TIMESTAMP_TZ names the time zone. Octets are
    // mentioned only for subtype 1, and a byte field of length 0 is named "BLOB". Unsigned types
    // take the next wider signed type, so that dtUInt16 values above 32767 fit into INTEGER. A
    // dtJexTimeTZ field over a plain time column gives empty text, not an error.
    const std::vector<TNameCase> Cases = {
        {dtVarBytes, 16, 0, 0, SQL_VARYING, 1, "VARCHAR(16) CHARACTER SET OCTETS"},
        {dtBytes, 16, 0, 0, SQL_TEXT, 1, "CHAR(16) CHARACTER SET OCTETS"},
        {dtVarBytes, 0, 0, 0, SQL_VARYING, 1, "BLOB"},
        {dtVarBytes, 16, 0, 0, SQL_VARYING, 4, "VARCHAR(16)"},
        {dtFMTBCD, 0, 0, 0, SQL_INT128, 0, "INT128"},
        {dtFMTBCD, 0, 15, 2, SQL_INT64, 1, "NUMERIC(15,2)"},
        {dtString, 20, 0, 0, SQL_VARYING, 0, "VARCHAR(20)"},
        {dtInt16, 0, 0, 0, 0, 0, "SMALLINT"},
        {dtUInt16, 0, 0, 0, 0, 0, "INTEGER"},
        {dtUInt32, 0, 0, 0, 0, 0, "BIGINT"},
        {dtCurrency, 0, 0, 0, 0, 0, "DOUBLE PRECISION"},
        {dtDateTime, 0, 0, 0, SQL_TIMESTAMP_TZ, 0, "TIMESTAMP WITH TIME ZONE"},
        {dtTime, 0, 0, 0, SQL_TYPE_TIME, 0, "TIME"},
        {dtJexTimeTZ, 0, 0, 0, SQL_TIME_TZ, 0, "TIME WITH TIME ZONE"},
        {dtJexTimeTZ, 0, 0, 0, SQL_TYPE_TIME, 0, ""},
        {dtString, 0, 0, 0, SQL_DEC16, 0, "DECFLOAT(16)"},
        {dtWideMemo, 0, 0, 0, SQL_BLOB, 1, "BLOB"},
        {dtBoolean, 0, 0, 0, SQL_BOOLEAN, 0, "BOOLEAN"},
    };
    for (const TNameCase& C : Cases)
        EXPECT_EQ(DataTypeName(C.DataType, C.Length, C.Precision, C.Scale, C.SQLType, C.SQLSubType),
                  C.Text)
            << C.Text;
    // Field types without an SQL name raise, unlike the empty result in the table above, so
    // callers must be ready for both.
    for (uint16_t Unknown : {uint16_t(11), uint16_t(14), uint16_t(17), uint16_t(25), uint16_t(29),
                             uint16_t(37), uint16_t(106)})
        EXPECT_THROW(DataTypeName(Unknown, 0, 0, 0, 0, 0), Exception) << Unknown;
}

TEST(JexFieldDescType, FetchBufferAndConversionFlagsFollowTheDataType) {
    // FetchBlock and Process are the expected answers of GetIsFetchBlock and GetIsProcess.
    struct TFlagCase {
        uint16_t DataType;
        bool FetchBlock;
        bool Process;
    };
    // In these rows a field with a fetch block also needs processing, but not the other way round:
    // dtString, dtFMTBCD and the plain date and time types are processed without a block.
    // Integers, floats, dtBCD and booleans need neither.
    const std::vector<TFlagCase> Cases = {
        {dtString, false, true},        {dtExtString, true, true},   {dtWideString, true, true},
        {dtExtWideString, true, true},  {dtInt32, false, false},     {dtFloat, false, false},
        {dtBCD, false, false},          {dtFMTBCD, false, true},     {dtDate, false, true},
        {dtTime, false, true},          {dtDateTime, false, true},   {dtBoolean, false, false},
        {dtBytes, false, true},         {dtVarBytes, false, true},   {dtExtVarBytes, true, true},
        {dtBlob, true, true},           {dtWideMemo, true, true},    {dtJexArray, true, true},
        {dtJexTimeStampTZ, true, true}, {dtJexTimeTZEx, true, true},
    };
    for (const TFlagCase& C : Cases) {
        // Nothing but the data type is set on the new descriptor, so both answers must follow from
        // it alone.
        TJexFieldDesc Field;
        Field.SetDataType(C.DataType);
        EXPECT_EQ(Field.GetIsFetchBlock(), C.FetchBlock) << C.DataType;
        EXPECT_EQ(Field.GetIsProcess(), C.Process) << C.DataType;
    }
}
