// TGDSRecordSet: data-type map rules. A column that a rule maps to another data type is
// fetched in that type's wire form, and the server converts its values: a value it
// cannot convert fails the fetch with the server's conversion error. Under a rule that
// ignores errors the value comes as text instead and is converted here, and one that
// does not convert becomes null.
#include "clientapi/GDSRecordSet.h"

#include "client/IbaseApi.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexDateTime.h"
#include "clientapi/JexGlobals.h"
#include "foundation/Marshal.h"
#include "framework/KyConsts.h"
#include "rtl/DateUtils.h"
#include "rtl/FmtBcd.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace zemfa {

namespace {

// Arguments: the column, its database type code, the rule's data type.
constexpr const char* SCannotMapColumn =
    "Column %s of database type %d cannot be mapped to data type %d";

bool IsTextDBType(int32_t DBType) {
    return DBType == dbtChar || DBType == dbtVarChar;
}

bool IsTimeZoneDBType(int32_t DBType) {
    return DBType >= dbtTimeTZ && DBType <= dbtTimeStampTZEx;
}

bool IsTextDataType(uint16_t DataType) {
    return DataType == dtString || DataType == dtWideString;
}

void SetVar(TSQLVARAccessor& Var, int16_t SQLType, int32_t Length, int32_t Scale) {
    Var.sqltype(static_cast<int16_t>(SQLType | (Var.IsNullable() ? 1 : 0)));
    Var.sqllen(static_cast<uint16_t>(Length));
    Var.sqlscale(static_cast<int16_t>(Scale));
    Var.sqlsubtype(0);
}

// Digits of Text from Pos on (at most MaxDigits), as a number; false without any.
bool ReadNumber(const String& Text, size_t& Pos, size_t MaxDigits, int32_t& Value) {
    const size_t Start = Pos;
    Value = 0;
    while (Pos < Text.size() && Pos - Start < MaxDigits && Text[Pos] >= '0' && Text[Pos] <= '9')
        Value = Value * 10 + (Text[Pos++] - '0');
    return Pos > Start;
}

bool Skip(const String& Text, size_t& Pos, char C) {
    if (Pos >= Text.size() || Text[Pos] != C) return false;
    ++Pos;
    return true;
}

// "hh:mm[:ss[.ffff]]" from Pos on, as a fraction of a day.
bool ReadTime(const String& Text, size_t& Pos, double& Time) {
    int32_t H, M, S = 0, Fraction = 0;
    if (!ReadNumber(Text, Pos, 2, H) || !Skip(Text, Pos, ':') || !ReadNumber(Text, Pos, 2, M))
        return false;
    if (Skip(Text, Pos, ':')) {
        if (!ReadNumber(Text, Pos, 2, S)) return false;
        if (Skip(Text, Pos, '.')) {
            const size_t Start = Pos;
            if (!ReadNumber(Text, Pos, 4, Fraction)) return false;
            for (size_t k = Pos - Start; k < 4; ++k)
                Fraction *= 10;
        }
    }
    if (H > 23 || M > 59 || S > 59) return false;
    Time = ((H * 3600 + M * 60 + S) * 10000.0 + Fraction) / (86400.0 * 10000.0);
    return true;
}

// "yyyy-mm-dd" from Pos on.
bool ReadDate(const String& Text, size_t& Pos, TDateTime& Date) {
    int32_t Y, M, D;
    if (!ReadNumber(Text, Pos, 4, Y) || !Skip(Text, Pos, '-') || !ReadNumber(Text, Pos, 2, M) ||
        !Skip(Text, Pos, '-') || !ReadNumber(Text, Pos, 2, D))
        return false;
    return TryEncodeDate(uint16_t(Y), uint16_t(M), uint16_t(D), Date);
}

// The value of Text in the record form of DataType at Dest; false when Text is none.
bool TextToValue(const String& Text, uint16_t DataType, int32_t Scale, uint8_t* Dest) {
    size_t Pos = 0;
    switch (DataType) {
    case dtBoolean:
        if (SameText(Text, "TRUE") || SameText(Text, "FALSE")) {
            Marshal::WriteInt16(Dest, SameText(Text, "TRUE") ? 1 : 0);
            return true;
        }
        return false;
    case dtFloat: {
        double Value;
        const auto End = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        if (End.ec != std::errc() || End.ptr != Text.data() + Text.size()) return false;
        Marshal::WriteDouble(Dest, Value);
        return true;
    }
    case dtDate:
    case dtDateTime: {
        TDateTime Date;
        double Time = 0;
        if (!ReadDate(Text, Pos, Date)) return false;
        if (DataType == dtDateTime && Skip(Text, Pos, ' ') && !ReadTime(Text, Pos, Time))
            return false;
        if (Pos != Text.size()) return false;
        // Times of days before 1899-12-30 count backwards from the negative day.
        Marshal::WriteDouble(Dest, Date < 0 ? Date - Time : Date + Time);
        return true;
    }
    case dtTime: {
        double Time;
        if (!ReadTime(Text, Pos, Time) || Pos != Text.size()) return false;
        Marshal::WriteDouble(Dest, Time);
        return true;
    }
    default:
        break;
    }
    // Exact numbers go through a BCD, which rounds half away from zero like the server.
    TBcd Bcd;
    if (!TryStrToBcd(Text, Bcd, TFormatSettings())) return false;
    try {
        switch (DataType) {
        case dtInt16:
        case dtInt32:
        case dtInt64: {
            const int64_t Value = BcdToInt64(Bcd);
            const int64_t Limit = DataType == dtInt16   ? INT16_MAX
                                  : DataType == dtInt32 ? INT32_MAX
                                                        : INT64_MAX;
            if (Value > Limit || Value < -Limit - 1) return false;
            if (DataType == dtInt16)
                Marshal::WriteInt16(Dest, int16_t(Value));
            else if (DataType == dtInt32)
                Marshal::WriteInt32(Dest, int32_t(Value));
            else
                Marshal::WriteInt64(Dest, Value);
            return true;
        }
        case dtBCD:
            Marshal::WriteInt64(Dest, BcdToScaledInt64(Bcd, 4));
            return true;
        case dtFMTBCD: {
            const TBcd Scaled = ScaledInt64ToBcd(BcdToScaledInt64(Bcd, Scale), Scale);
            std::memcpy(Dest, &Scaled, sizeof(Scaled));
            return true;
        }
        default:
            return false;
        }
    } catch (const EBcdException&) { // out of the type's range
        return false;
    }
}

} // namespace

const TZrMapRule* TGDSRecordSet::GetMapRule(const String& FieldName, int32_t DBType,
                                            int32_t DBLength, int32_t DBScale,
                                            int32_t CharsetID) const {
    const TGDSConnection* Connection =
        FGDSCommand != nullptr ? FGDSCommand->GetGDSConnection() : nullptr;
    if (const TZrMapRule* Rule =
            FMapRules.DetectFieldNameMapRule(FieldName, DBType, DBLength, DBScale))
        return Rule;
    if (Connection != nullptr)
        if (const TZrMapRule* Rule = Connection->GetMapRules().DetectFieldNameMapRule(
                FieldName, DBType, DBLength, DBScale))
            return Rule;
    if (const TZrMapRule* Rule =
            FMapRules.DetectDBTypeMapRule(DBType, DBLength, DBScale, CharsetID))
        return Rule;
    if (Connection != nullptr)
        return Connection->GetMapRules().DetectDBTypeMapRule(DBType, DBLength, DBScale, CharsetID);
    return nullptr;
}

const TJexMapRules& TGDSRecordSet::RuleSetOf(const TZrMapRule& Rule) const {
    for (int32_t i = 0; i < FMapRules.Count(); ++i)
        if (&FMapRules.Items(i) == &Rule) return FMapRules;
    return FGDSCommand->GetGDSConnection()->GetMapRules();
}

const TZrFetchConverter* TGDSRecordSet::GetMapFetchConverter(const String& FieldName,
                                                             int32_t DBType, int32_t DBLength,
                                                             int32_t DBScale, int32_t CharsetID) {
    if (FieldIsEncrypted(FieldName)) return nullptr;
    const TZrMapRule* Rule = GetMapRule(FieldName, DBType, DBLength, DBScale, CharsetID);
    if (Rule == nullptr) return nullptr;
    const TZrFetchConverter* Converter = FMapRules.GetConverterManager().DetectFetchConverter(
        DBType, DBLength, DBScale, Rule->DataType);
    // A rule that cannot be applied would leave the column silently in another type than
    // the one asked for.
    if (Converter == nullptr && !Rule->IgnoreErrors && !RuleSetOf(*Rule).GetIgnoreInvalidRules())
        throw EDatabaseError(
            Format(SCannotMapColumn, {FieldName, DBType, int32_t(Rule->DataType)}));
    return Converter;
}

const TZrOnDemandConverter* TGDSRecordSet::GetMapOnDemandConverter(TFieldDesc& Field,
                                                                   const TZrMapRule*& Rule) {
    const auto* Zr = dynamic_cast<TZrFieldDesc*>(&Field);
    const auto* Jex = dynamic_cast<TJexFieldDesc*>(&Field);
    Rule = Zr == nullptr ? nullptr
                         : GetMapRule(Field.GetName(), Zr->GetDBType(), Zr->GetDBLength(),
                                      Zr->GetDBScale(), Jex != nullptr ? Jex->GetCharsetID() : 0);
    if (Rule == nullptr) return nullptr;
    const uint16_t FieldType = Field.GetDataType();
    // A rule of 8-bit or UTF-16 text accepts the form held outside the record too.
    const bool SameType = Rule->DataType == FieldType ||
                          (Rule->DataType == dtString && FieldType == dtExtString) ||
                          (Rule->DataType == dtWideString && FieldType == dtExtWideString);
    const auto Fits = [](int32_t Setting, int32_t Value) {
        return Setting == rlAny || Setting == Value;
    };
    if (SameType && Rule->FieldLength != rlAny && Fits(Rule->FieldLength, Zr->GetDBLength()) &&
        Fits(Rule->FieldScale, Zr->GetDBScale())) {
        Rule = nullptr;
        return nullptr;
    }
    return FMapRules.GetConverterManager().DetectOnDemandConverter(FieldType, Rule->DataType);
}

TDetectedFieldType TGDSRecordSet::DetectMappedFieldType(const TZrFetchConverter& Converter,
                                                        const TZrMapRule& Rule, int32_t DBLength,
                                                        int16_t DBScale, int32_t CharLength,
                                                        bool HasTable) {
    TDetectedFieldType Result;
    Result.Mapped = true;
    Result.DataType = Converter.DestDataType;
    Result.SubDataType = static_cast<uint16_t>(Converter.SourceDBType);
    Result.Length = DBLength;
    Result.Scale = DBScale;
    Result.Fixed = Converter.SourceDBType == dbtChar;
    int32_t Len = DBLength;
    if (Result.DataType == dtWideString && (HasTable || GetIsFBConnection())) {
        if (CharLength == 0) throw EZeroDivide("Division by zero: character length 0");
        Len /= CharLength;
    }
    if (IsTextDataType(Result.DataType)) {
        Result.Length = Len;
        // Text made of another type needs the length of that type's text, not its bytes.
        if (!IsTextDBType(Converter.SourceDBType)) {
            Result.Length = Rule.FieldLength > 0 ? Rule.FieldLength
                                                 : MappedTextLength(Converter.SourceDBType,
                                                                    DBLength, DBScale, HasTable);
            Result.Fixed = false;
        }
    } else if (Result.DataType == dtFMTBCD) {
        // The server hands scaled 64-bit integers over.
        Result.Length = Rule.FieldLength > 0 ? std::min(Rule.FieldLength, 18) : 18;
        Result.Scale = Rule.FieldScale >= 0 ? std::min(Rule.FieldScale, Result.Length) : DBScale;
    } else if (Result.DataType == dtBCD) {
        Result.Scale =
            Rule.FieldScale >= 0 ? std::min(Rule.FieldScale, 4) : std::min<int32_t>(DBScale, 4);
    }
    // Only conversions that can fail on a value need the text form.
    Result.MappedAsText = Rule.IgnoreErrors && !IsTextDataType(Result.DataType) &&
                          !IsTimeZoneDBType(Converter.SourceDBType);
    return Result;
}

int32_t TGDSRecordSet::MappedTextLength(int32_t DBType, int32_t DBLength, int16_t DBScale,
                                        bool HasTable) {
    TFieldTypeSettings Settings = FieldTypeSettings();
    Settings.FieldsAsString = true;
    Settings.UseUnicode = false;
    Settings.LongStrings = true;
    return zemfa::DetectFieldType(Settings, DBType, DBLength, DBScale, false, 0, 1, HasTable)
        .Length;
}

void TGDSRecordSet::DefineMappedVar(TJexFieldDesc& Field, TSQLVARAccessor& Var, bool AsText) {
    const int32_t Source = Field.GetSubDataType();
    if (AsText) {
        Field.SetConvertText(true);
        // Text columns keep their own text and character set, with a length word.
        if (IsTextDBType(Source))
            Var.sqltype(static_cast<int16_t>(SQL_VARYING | (Var.IsNullable() ? 1 : 0)));
        else
            SetVar(Var, SQL_VARYING,
                   MappedTextLength(Source, Field.GetDBLength(),
                                    static_cast<int16_t>(Field.GetDBScale()),
                                    Field.GetTableInfo() != nullptr),
                   0);
        return;
    }
    switch (Field.GetDataType()) {
    case dtString:
    case dtWideString:
        // Text keeps the column's own form and character set.
        if (!IsTextDBType(Source)) SetVar(Var, SQL_VARYING, Field.GetLength(), 0);
        break;
    case dtInt16:
        SetVar(Var, SQL_SHORT, 2, 0);
        break;
    case dtInt32:
        SetVar(Var, SQL_LONG, 4, 0);
        break;
    case dtInt64:
        SetVar(Var, SQL_INT64, 8, 0);
        break;
    case dtFloat:
        SetVar(Var, SQL_DOUBLE, 8, 0);
        break;
    case dtBCD:
        SetVar(Var, SQL_INT64, 8, -4);
        break;
    case dtFMTBCD:
        SetVar(Var, SQL_INT64, 8, -Field.GetScale());
        break;
    case dtDate:
        SetVar(Var, SQL_TYPE_DATE, 4, 0);
        break;
    case dtTime:
        if (!IsTimeZoneDBType(Source)) SetVar(Var, SQL_TYPE_TIME, 4, 0);
        break;
    case dtDateTime:
        if (!IsTimeZoneDBType(Source)) SetVar(Var, SQL_TIMESTAMP, 8, 0);
        break;
    case dtBoolean:
        SetVar(Var, SQL_BOOLEAN, 1, 0);
        break;
    default:
        break;
    }
}

void TGDSRecordSet::ConvertMappedText(TFetchColumn& Column, uint8_t* Rec, uint8_t* /*Slot*/) {
    TJexFieldDesc& Field = *Column.Field;
    uint8_t* RecordSlot = Rec + Field.GetOffset();
    const uint16_t Len = std::min<uint16_t>(Marshal::ReadUInt16(RecordSlot), Column.SQLLen);
    const String Text = Trim(String(reinterpret_cast<const char*>(RecordSlot) + 2, Len));
    std::memset(RecordSlot, 0, size_t(Field.GetSize()));
    if (!TextToValue(Text, Field.GetDataType(), Field.GetScale(), RecordSlot))
        SetNull(Field, Rec, true);
}

} // namespace zemfa
