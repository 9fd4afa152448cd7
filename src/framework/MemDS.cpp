#include "framework/MemDS.h"

#include <array>
#include <iterator>

namespace zemfa {

namespace {

struct TTypePair {
    uint16_t DataType;
    TFieldType FieldType;
};

// Data type to field type; the first pair of a field type is its data type. Fixed-width
// text is plain text here: a map that keeps it fixed says so itself.
constexpr TTypePair TypePairs[] = {
    {dtString, ftString},
    {dtWideString, ftWideString},
    {dtInt16, ftSmallint},
    {dtInt32, ftInteger},
    {dtUInt16, ftWord},
    {dtBoolean, ftBoolean},
    {dtFloat, ftFloat},
    {dtCurrency, ftCurrency},
    {dtBCD, ftBCD},
    {dtDate, ftDate},
    {dtTime, ftTime},
    {dtDateTime, ftDateTime},
    {dtBytes, ftBytes},
    {dtVarBytes, ftVarBytes},
    {dtBlob, ftBlob},
    {dtMemo, ftMemo},
    {dtWideMemo, ftWideMemo},
    {dtInt64, ftLargeint},
    {dtObject, ftADT},
    {dtArray, ftArray},
    {dtReference, ftReference},
    {dtTable, ftDataSet},
    {dtVariant, ftVariant},
    {dtGuid, ftGuid},
    {dtSQLTimeStamp, ftTimeStamp},
    {dtFMTBCD, ftFMTBcd},
    {dtUInt32, ftLongWord},
    {dtInt8, ftShortint},
    {dtUInt8, ftByte},
    {dtExtended, ftExtended},
    {dtSQLTimeStampOffset, ftTimeStampOffset},
    {dtSingle, ftSingle},
    // Data types that share a field type with one above.
    {dtExtString, ftString},
    {dtFixedChar, ftString},
    {dtExtWideString, ftWideString},
    {dtFixedWideChar, ftWideString},
    {dtUInt64, ftLargeint},
    {dtExtVarBytes, ftVarBytes},
};

// Field types whose data type is that of another field type.
constexpr TTypePair FieldTypeAliases[] = {
    {dtString, ftFixedChar}, {dtWideString, ftFixedWideChar},
    {dtInt32, ftAutoInc},    {dtBlob, ftGraphic},
    {dtMemo, ftFmtMemo},     {dtMemo, ftOraClob},
};

// The pairs' data type of each field type, as the scans find it: parameters ask for it
// at each execution.
const std::array<uint16_t, 256>& PairDataTypes() {
    static const std::array<uint16_t, 256> Types = [] {
        std::array<uint16_t, 256> Found{};
        for (auto It = std::rbegin(FieldTypeAliases); It != std::rend(FieldTypeAliases); ++It)
            Found[It->FieldType] = It->DataType;
        for (auto It = std::rbegin(TypePairs); It != std::rend(TypePairs); ++It)
            Found[It->FieldType] = It->DataType;
        return Found;
    }();
    return Types;
}

} // namespace

const TFieldTypeMap* TFieldTypeMap::Class() {
    static const TFieldTypeMap Instance;
    return &Instance;
}

TFieldType TFieldTypeMap::GetFieldType(uint16_t DataType) const {
    for (const TTypePair& Pair : TypePairs)
        if (Pair.DataType == DataType) return Pair.FieldType;
    return ftUnknown;
}

uint16_t TFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t SubDataType) const {
    if (SubDataType != dtUnknown && FieldType != ftUnknown &&
        GetFieldType(SubDataType) == FieldType)
        return SubDataType;
    return PairDataTypes()[FieldType];
}

} // namespace zemfa
