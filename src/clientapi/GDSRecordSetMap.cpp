// TGDSRecordSet: data-type map rules. A column that a rule maps to another data type is
// fetched in that type's wire form, and the server converts its values (a value it
// cannot convert fails the fetch with the server's conversion error).
#include "clientapi/GDSRecordSet.h"

#include "client/IbaseApi.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexGlobals.h"
#include "framework/KyConsts.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace zemfa {

namespace {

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
            Format("Column %s of database type %d cannot be mapped to data type %d",
                   {FieldName, DBType, int32_t(Rule->DataType)}));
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
                                                        int16_t DBScale, int32_t CharsetID,
                                                        int32_t CharLength, bool HasTable) {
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
            TFieldTypeSettings Settings = FieldTypeSettings();
            Settings.FieldsAsString = true;
            Settings.UseUnicode = false;
            Settings.LongStrings = true;
            Result.Length = Rule.FieldLength > 0
                                ? Rule.FieldLength
                                : zemfa::DetectFieldType(Settings, Converter.SourceDBType, DBLength,
                                                         DBScale, false, CharsetID, 1, HasTable)
                                      .Length;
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
    return Result;
}

void TGDSRecordSet::DefineMappedVar(const TJexFieldDesc& Field, TSQLVARAccessor& Var) {
    const int32_t Source = Field.GetSubDataType();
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

} // namespace zemfa
