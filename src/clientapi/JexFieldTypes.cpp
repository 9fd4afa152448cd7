/*
 * Chooses a column's data type, subtype, length and scale from its database type code and the
 * settings, and names data types in SQL. DetectFieldType first has
 * ConvertOLEDBTypeToInternalFormat set the native type and a working length in bytes. It then
 * applies the string setting, moves long strings to memos and turns bytes into characters; the
 * order matters, since each step reads the type or length left by the one before. DataTypeName
 * works separately, from a data type and the column's SQL type.
 */
#include "clientapi/JexFieldTypes.h"

#include "client/CharSetMap.h"
#include "client/IbaseApi.h"
#include "client/JexError.h"
#include "framework/KyConsts.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

// Integer digits a Currency holds for every value: 922 337 203 685 477.5807.
constexpr int32_t MaxBcdIntegerDigits = 14;
constexpr int32_t MaxBcdScale = 4;
// Characters of a float's text beyond its digits: sign, point, "e-308" and a spare.
constexpr int32_t FloatTextExtra = 8;

bool IsBlobType(uint16_t DataType) {
    return DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo;
}

// The data type of a scaled number (or of an integer kind that the simple map treats
// like one).
uint16_t ScaledDataType(const TFieldTypeSettings& Settings, int32_t Precision, int16_t Scale,
                        int32_t KindLength) {
    const bool BcdAsked = Settings.EnableBCD || Settings.CommandEnableBCD;
    // NUMERIC(18,4) has 14 integer digits and fits; NUMERIC(18,2) has 16 and does not. Under the
    // simple map KindLength is 18 for 64-bit kinds, so even NUMERIC(10,2) fails the test and
    // becomes FMTBCD when BCD is asked for.
    const bool BcdFits = Scale <= MaxBcdScale && Precision - Scale <= MaxBcdIntegerDigits &&
                         (!Settings.SimpleNumericMap || KindLength <= MaxBcdIntegerDigits);
    if (BcdAsked && BcdFits) return dtBCD;
    // A BCD that could overflow stays exact as FMTBCD.
    if (BcdAsked) return dtFMTBCD;
    // The general switch counts only outside SQL dialect 1, while the command's own switch works
    // in every dialect.
    if ((Settings.SQLDialect != 1 && Settings.EnableFMTBCD) || Settings.CommandEnableFMTBCD)
        return dtFMTBCD;
    return dtFloat;
}

// The mapping from the database type code; Len is the working length in bytes.
void ConvertOLEDBTypeToInternalFormat(const TFieldTypeSettings& Settings, int32_t DBType,
                                      int32_t DBLength, int16_t DBScale, bool IsDbKey,
                                      int32_t CharsetID, TDetectedFieldType& Result, int32_t& Len) {
    Result.Length = 0;
    Result.SubDataType = 0;
    Len = DBLength;
    // For NUMERIC and DECIMAL the length argument carries the precision, not a count of bytes.
    const int32_t P = DBLength;
    // Precision 19 is stored as INT128 by the servers that allow it.
    const bool Wide128 = (DBType == dbtNumeric || DBType == dbtDecimal) && P > 18;
    // Precision 19 is caught by Wide128 alone, because IsInt128DBType starts at 20.
    if (DBType == dbtDecFloat16 || DBType == dbtDecFloat34 || IsInt128DBType(DBType, P) ||
        Wide128) {
        Result.DataType = Settings.EnableFMTBCD ? dtFMTBCD : dtFloat;
        Result.Length = Settings.EnableFMTBCD ? 41 : 8;
        return;
    }
    const bool Simple = Settings.SimpleNumericMap;
    const auto Tz = [&](uint16_t Type, uint16_t Plain) {
        // With time-zone types switched off, the column becomes a plain time or timestamp and the
        // subtype remembers the zone type: dbtTimeTZ gives dtTime with subtype dtJexTimeTZ.
        Result.DataType = Settings.EnableJexTimeStampTZ ? Type : Plain;
        Result.SubDataType = Settings.EnableJexTimeStampTZ ? 0 : Type;
    };
    switch (DBType) {
    case dbtBoolean:
        Result.DataType = dtBoolean;
        // Read as text the server sends TRUE or FALSE.
        Len = 5;
        break;
    case dbtSmallint:
    case dbtInteger:
    case dbtBigint:
    case dbtNumeric:
    case dbtDecimal: {
        const bool Scaled = DBType == dbtNumeric || DBType == dbtDecimal;
        // The precision picks the storage kind: NUMERIC(4) is taken as 16-bit, NUMERIC(9) as
        // 32-bit and NUMERIC(10) as 64-bit.
        if (DBType == dbtSmallint || (Scaled && P < 5)) {
            Result.DataType = dtInt16;
            Result.Length = Simple ? 4 : Settings.IntegerPrecision / 2;
        } else if (DBType == dbtInteger || (Scaled && P <= 9)) {
            Result.DataType = dtInt32;
            Result.Length = Simple ? 9 : Settings.IntegerPrecision;
        } else {
            Result.DataType = dtInt64;
            Result.Length = Simple ? 18 : Settings.IntegerPrecision * 2;
        }
        // A scale makes any of these kinds a scaled number. With scale 0, NUMERIC and DECIMAL stay
        // integers unless the simple map is on. Result.Length must be set by now, as it is passed
        // on as the kind's length.
        if (DBScale != 0 || (Simple && Scaled))
            Result.DataType = ScaledDataType(Settings, P, DBScale, Result.Length);
        // One character more than the digits, for reading as text: INTEGER under the simple map
        // has 9 digits and a working length of 10.
        Len = Result.Length + 1;
        break;
    }
    case dbtFloat:
    case dbtDouble:
        Result.DataType = dtFloat;
        // The field is a double in both cases; the subtype keeps the difference between FLOAT and
        // DOUBLE.
        Result.SubDataType = DBType == dbtFloat ? dtSingle : dtFloat;
        // Read as text: sign, digits, point and an exponent such as e-308.
        Len = Settings.FloatPrecision + FloatTextExtra;
        break;
    case dbtDate:
        Result.DataType = dtDate;
        Len = 11;
        break;
    case dbtTime:
        Result.DataType = dtTime;
        Len = 13;
        break;
    case dbtTimeStamp:
        Result.DataType = dtDateTime;
        Len = 25;
        break;
    case dbtChar:
    case dbtVarChar:
        Result.DataType = IsDbKey ? dtBytes : Settings.UseUnicode ? dtWideString : dtString;
        break;
    case dbtCharBytes:
        Result.DataType = dtBytes;
        break;
    case dbtVarCharBytes:
        Result.DataType = IsDbKey ? dtBytes : dtVarBytes;
        break;
    case dbtBlob:
        Result.DataType = dtBlob;
        break;
    case dbtTextBlob:
        // UseUnicode alone does not give a wide memo: the column's character set must be Unicode
        // or the database must pass IsInterBaseUtf8. Otherwise the text stays a dtMemo.
        if (!Settings.EnableMemos)
            Result.DataType = dtBlob;
        else if (!Settings.UseUnicode)
            Result.DataType = dtMemo;
        else if (IsUnicodeCharsetID(CharsetID) ||
                 IsInterBaseUtf8(Settings.DBCharsetId, Settings.ClientVersion))
            Result.DataType = dtWideMemo;
        else
            Result.DataType = dtMemo;
        break;
    case dbtArray:
        Result.DataType = dtJexArray;
        break;
    case dbtTimeTZ:
        Tz(dtJexTimeTZ, dtTime);
        break;
    case dbtTimeStampTZ:
        Tz(dtJexTimeStampTZ, dtDateTime);
        break;
    case dbtTimeTZEx:
        Tz(dtJexTimeTZEx, dtTime);
        break;
    case dbtTimeStampTZEx:
        Tz(dtJexTimeStampTZEx, dtDateTime);
        break;
    default:
        RaiseError(SDataTypeNotSupported);
    }
}

} // namespace

bool IsInt128DBType(int32_t DBType, int32_t Precision) {
    return DBType == dbtInt128 ||
           ((DBType == dbtNumeric || DBType == dbtDecimal) && Precision >= 20);
}

TDetectedFieldType DetectFieldType(const TFieldTypeSettings& Settings, int32_t DBType,
                                   int32_t DBLength, int16_t DBScale, bool IsDbKey,
                                   int32_t CharsetID, int32_t CharLength, bool HasTable) {
    TDetectedFieldType Result;
    Result.Length = DBLength;
    int32_t Len = DBLength;
    ConvertOLEDBTypeToInternalFormat(Settings, DBType, DBLength, DBScale, IsDbKey, CharsetID,
                                     Result, Len);
    const uint16_t Native = Result.DataType;
    if (IsBlobType(Result.DataType)) Result.Length = 0;
    // The subtype keeps the native type, replacing any set before. Bytes columns become narrow
    // strings even under UseUnicode, which is why Native is saved before DataType changes.
    if (Settings.FieldsAsString && !IsBlobType(Result.DataType) && Result.DataType != dtJexArray) {
        Result.SubDataType = Result.DataType;
        Result.DataType = Settings.UseUnicode && Native != dtBytes && Native != dtVarBytes
                              ? dtWideString
                              : dtString;
    }
    // Len still counts bytes here. A Unicode VARCHAR(100) at 4 bytes per character has 400 and
    // becomes a wide memo; the division below then brings its length to 100 where it applies.
    if (!Settings.LongStrings && Len >= 256) {
        if (Result.DataType == dtString) {
            Result.DataType = dtMemo;
            Result.SubDataType = dtString;
        } else if (Result.DataType == dtWideString) {
            Result.DataType = dtWideMemo;
            Result.SubDataType = dtWideString;
        }
    }
    const uint16_t Sub = Result.SubDataType;
    if ((Result.DataType == dtWideString || Sub == dtWideString || Sub == dtFixedWideChar) &&
        (HasTable || Settings.IsFBConnection)) {
        // Integer division by zero is undefined in C++, so it is turned into an exception first.
        if (CharLength == 0) throw EZeroDivide("Division by zero: character length 0");
        Len /= CharLength;
    }
    // Only the types listed take the working length; numbers and dates keep the length set by the
    // conversion.
    switch (Result.DataType) {
    case dtString:
    case dtExtString:
    case dtWideString:
    case dtExtWideString:
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes:
        Result.Length = Len;
        break;
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
        // A memo made from a long string keeps that string's length, while a real blob keeps the 0
        // set above.
        if (Sub == dtString || Sub == dtWideString) Result.Length = Len;
        break;
    default:
        break;
    }
    Result.Scale = DBScale;
    Result.Fixed = DBType == dbtChar || DBType == dbtCharBytes;
    return Result;
}

namespace {

String GetDataTypeNameFB4(int16_t SQLType, int32_t Precision, int32_t Scale) {
    switch (SQLType) {
    case SQL_TIMESTAMP_TZ_EX:
    case SQL_TIMESTAMP_TZ:
        return "TIMESTAMP WITH TIME ZONE";
    case SQL_TIME_TZ_EX:
    case SQL_TIME_TZ:
        return "TIME WITH TIME ZONE";
    case SQL_INT128:
        // INT128 storage with a precision is a NUMERIC: 38 and 2 give "NUMERIC(38,2)".
        if (Precision < 1) return "INT128";
        return "NUMERIC(" + std::to_string(Precision) + "," + std::to_string(Scale) + ")";
    case SQL_DEC16:
        return "DECFLOAT(16)";
    case SQL_DEC34:
        return "DECFLOAT(34)";
    default:
        return String();
    }
}

} // namespace

String DataTypeName(uint16_t DataType, int32_t Length, int32_t Precision, int32_t Scale,
                    int16_t SQLType, int16_t SQLSubType, bool /*Unused*/) {
    const String FB4 = GetDataTypeNameFB4(SQLType, Precision, Scale);
    // Or prefers the name taken from the SQL type, and only where a case asks for it: a
    // DECFLOAT(16) column read as dtFloat is still named DOUBLE PRECISION.
    const auto Or = [&FB4](const String& Plain) { return FB4.empty() ? Plain : FB4; };
    const String VarChar = "VARCHAR(" + std::to_string(Length) + ")";
    switch (DataType) {
    case 0:
    case dtString:
    case dtExtString:
    case dtWideString:
    case dtExtWideString:
    case dtFixedChar:
    case dtFixedWideChar:
        return Or(VarChar);
    case dtInt8:
    case dtInt16:
        return "SMALLINT";
    case dtInt32:
    case dtUInt16:
        return "INTEGER";
    case dtInt64:
    case dtUInt32:
        return "BIGINT";
    case dtSingle:
        return "FLOAT";
    case dtFloat:
    case dtCurrency:
        return "DOUBLE PRECISION";
    case dtBCD:
    case dtFMTBCD:
        return Or("NUMERIC(" + std::to_string(Precision) + "," + std::to_string(Scale) + ")");
    case dtDate:
        return "DATE";
    case dtTime:
        return Or("TIME");
    case dtDateTime:
    case dtSQLTimeStamp:
        return Or("TIMESTAMP");
    case dtBoolean:
        return "BOOLEAN";
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes: {
        const bool Text = SQLType == SQL_VARYING || SQLType == SQL_TEXT;
        // The low byte of the subtype is the character set. A value other than 1 means ordinary
        // text, so no OCTETS clause is added; with 1, SQL_TEXT of length 8 gives "CHAR(8)
        // CHARACTER SET OCTETS".
        if (Text && (SQLSubType & 0xFF) != 1) return VarChar;
        if (Length < 1) return "BLOB";
        if (SQLType == SQL_TEXT) return "CHAR(" + std::to_string(Length) + ") CHARACTER SET OCTETS";
        return VarChar + " CHARACTER SET OCTETS";
    }
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
        return "BLOB";
    case dtJexTimeTZEx:
    case dtJexTimeStampTZEx:
    case dtJexTimeTZ:
    case dtJexTimeStampTZ:
        // The name depends on SQLType alone here, and is empty when that is not one of the types
        // GetDataTypeNameFB4 knows.
        return FB4;
    default:
        throw Exception(SUnknownDataType);
    }
}

} // namespace zemfa
