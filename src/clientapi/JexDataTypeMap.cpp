/*
 * Holds the client-API side of data-type mapping: which column types can be fetched as which data
 * types, and which rule applies to a column. TJexMapRules stores the rules AddRule builds and
 * searches them by database type, while its GetConverterManager hands out the one shared
 * TJexConverterManager, whose CanFetch decides on conversions.
 */
#include "clientapi/JexDataTypeMap.h"

#include "clientapi/JexDataTypes.h"
#include "clientapi/JexParamDesc.h"

namespace zemfa {

namespace {

// Relies on the numeric codes lying together between dbtSmallint and dbtDecimal; a code added
// inside that range counts as a number everywhere here.
bool IsNumberDBType(int32_t DBType) {
    return DBType >= dbtSmallint && DBType <= dbtDecimal;
}

bool IsTextTarget(uint16_t DataType) {
    return DataType == dtString || DataType == dtWideString;
}

bool IsNumberTarget(uint16_t DataType) {
    switch (DataType) {
    case dtInt16:
    case dtInt32:
    case dtInt64:
    case dtFloat:
    case dtBCD:
    case dtFMTBCD:
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t TJexConverterManager::GetDBType(int16_t SQLType, int16_t SQLSubType) {
    return JexGetDBType(SQLType, SQLSubType);
}

TJexConverterManager& TJexConverterManager::Instance() {
    // Created on the first call and shared by all rule sets, so it should stay without
    // per-connection state.
    static TJexConverterManager Manager;
    return Manager;
}

bool TJexConverterManager::CanFetch(int32_t DBType, int32_t /*DBLength*/, int32_t /*DBScale*/,
                                    uint16_t DataType) const {
    // Numbers are settled before the switch, which therefore has no cases for them. Length and
    // scale play no part in the answer.
    if (IsNumberDBType(DBType)) return IsNumberTarget(DataType) || IsTextTarget(DataType);
    switch (DBType) {
    case dbtChar:
    case dbtVarChar:
        return IsNumberTarget(DataType) || IsTextTarget(DataType) || DataType == dtDate ||
               DataType == dtTime || DataType == dtDateTime || DataType == dtBoolean;
    case dbtBoolean:
        return DataType == dtBoolean || IsTextTarget(DataType);
    case dbtDate:
        // A date may widen to a date-time but not become a time; only a timestamp can give either
        // part.
        return DataType == dtDate || DataType == dtDateTime || IsTextTarget(DataType);
    case dbtTime:
        return DataType == dtTime || IsTextTarget(DataType);
    case dbtTimeStamp:
        return DataType == dtDate || DataType == dtTime || DataType == dtDateTime ||
               IsTextTarget(DataType);
    case dbtTimeTZ:
    case dbtTimeTZEx:
        // Unlike the plain types, the time-zone types are not offered as text.
        return DataType == dtTime;
    case dbtTimeStampTZ:
    case dbtTimeStampTZEx:
        return DataType == dtDateTime;
    default:
        return false;
    }
}

TJexMapRule& TJexMapRules::AddRule(const String& FieldName, int32_t DBType, int32_t DBLengthMin,
                                   int32_t DBLengthMax, int32_t DBScaleMin, int32_t DBScaleMax,
                                   int32_t CharsetID, uint16_t DataType, int32_t FieldLength,
                                   int32_t FieldScale, bool IgnoreErrors, const String& Format) {
    // Filled completely before Add, because the move leaves Rule empty.
    auto Rule = std::make_unique<TJexMapRule>();
    Rule->FieldName = FieldName;
    Rule->DBType = DBType;
    Rule->DBLengthMin = DBLengthMin;
    Rule->DBLengthMax = DBLengthMax;
    Rule->DBScaleMin = DBScaleMin;
    Rule->DBScaleMax = DBScaleMax;
    Rule->CharsetID = CharsetID;
    Rule->DataType = DataType;
    Rule->FieldLength = FieldLength;
    Rule->FieldScale = FieldScale;
    Rule->IgnoreErrors = IgnoreErrors;
    Rule->Format = Format;
    return static_cast<TJexMapRule&>(Add(std::move(Rule)));
}

const TJexMapRule* TJexMapRules::DetectDBTypeMapRule(int32_t DBType, int32_t DBLength,
                                                     int32_t DBScale, int32_t CharsetID) const {
    for (const auto& Item : Rules()) {
        // The cast holds only while every rule in the set is a TJexMapRule, as AddRule makes them.
        const auto& Rule = static_cast<const TJexMapRule&>(*Item);
        // The first match wins, so a rule with csAny hides a later one for a single character set
        // with the same type and ranges; put the narrower rule first.
        if (Rule.FieldName.empty() && Rule.DBType == DBType && Rule.FitsRanges(DBLength, DBScale) &&
            (Rule.CharsetID == csAny || Rule.CharsetID == CharsetID))
            return &Rule;
    }
    return nullptr;
}

TZrConverterManager& TJexMapRules::GetConverterManager() const {
    return TJexConverterManager::Instance();
}

} // namespace zemfa
