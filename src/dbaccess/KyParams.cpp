#include "dbaccess/KyParams.h"

namespace zemfa {

uint16_t TKyFieldTypeMap::GetDataType(TFieldType FieldType) const {
    switch (FieldType) {
    case ftString:
        return dtString;
    case ftFixedChar:
        return dtFixedChar;
    case ftWideString:
        return dtWideString;
    case ftFixedWideChar:
        return dtFixedWideChar;
    case ftShortint:
        return dtInt8;
    case ftSmallint:
        return dtInt16;
    case ftInteger:
    case ftAutoInc:
        return dtInt32;
    case ftLargeint:
        return dtInt64;
    case ftByte:
        return dtUInt8;
    case ftWord:
        return dtUInt16;
    case ftLongWord:
        return dtUInt32;
    case ftBoolean:
        return dtBoolean;
    case ftSingle:
        return dtSingle;
    case ftFloat:
        return dtFloat;
    case ftExtended:
        return dtExtended;
    case ftCurrency:
        return dtCurrency;
    case ftBCD:
        return dtBCD;
    case ftFMTBcd:
        return dtFMTBCD;
    case ftDate:
        return dtDate;
    case ftTime:
        return dtTime;
    case ftDateTime:
        return dtDateTime;
    case ftTimeStamp:
        return dtSQLTimeStamp;
    case ftTimeStampOffset:
        return dtSQLTimeStampOffset;
    case ftBytes:
        return dtBytes;
    case ftVarBytes:
        return dtVarBytes;
    case ftBlob:
    case ftGraphic:
        return dtBlob;
    case ftMemo:
    case ftFmtMemo:
        return dtMemo;
    case ftWideMemo:
        return dtWideMemo;
    case ftGuid:
        return dtGuid;
    default:
        return dtUnknown;
    }
}

TFieldType TKyFieldTypeMap::GetFieldType(uint16_t DataType) const {
    switch (DataType) {
    case dtString:
    case dtExtString:
        return ftString;
    case dtFixedChar:
        return ftFixedChar;
    case dtWideString:
    case dtExtWideString:
        return ftWideString;
    case dtFixedWideChar:
        return ftFixedWideChar;
    case dtInt8:
        return ftShortint;
    case dtInt16:
        return ftSmallint;
    case dtInt32:
        return ftInteger;
    case dtInt64:
    case dtUInt64:
        return ftLargeint;
    case dtUInt8:
        return ftByte;
    case dtUInt16:
        return ftWord;
    case dtUInt32:
        return ftLongWord;
    case dtBoolean:
        return ftBoolean;
    case dtSingle:
        return ftSingle;
    case dtFloat:
        return ftFloat;
    case dtExtended:
        return ftExtended;
    case dtCurrency:
        return ftCurrency;
    case dtBCD:
        return ftBCD;
    case dtFMTBCD:
        return ftFMTBcd;
    case dtDate:
        return ftDate;
    case dtTime:
        return ftTime;
    case dtDateTime:
        return ftDateTime;
    case dtSQLTimeStamp:
        return ftTimeStamp;
    case dtSQLTimeStampOffset:
        return ftTimeStampOffset;
    case dtBytes:
        return ftBytes;
    case dtVarBytes:
    case dtExtVarBytes:
        return ftVarBytes;
    case dtBlob:
        return ftBlob;
    case dtMemo:
        return ftMemo;
    case dtWideMemo:
        return ftWideMemo;
    case dtGuid:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

const TKyFieldTypeMap& TKyFieldTypeMap::Instance() {
    static const TKyFieldTypeMap Map;
    return Map;
}

TKyParams::TKyParams(TPersistent* Owner)
    : TParams([] { return std::make_unique<TKyParam>(); }), FOwner(Owner) {}

} // namespace zemfa
