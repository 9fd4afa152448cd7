#include "components/JexServices.h"

#include "clientapi/JexDataTypes.h"

namespace zemfa {

const TCustomJexFieldTypeMap* TCustomJexFieldTypeMap::Class() {
    static const TCustomJexFieldTypeMap Instance;
    return &Instance;
}

TFieldType TCustomJexFieldTypeMap::GetFieldType(uint16_t DataType) const {
    switch (DataType) {
    case dtFixedChar:
        return ftFixedChar;
    case dtFixedWideChar:
        return ftFixedWideChar;
    default:
        return TKyFieldTypeMap::GetFieldType(DataType);
    }
}

uint16_t TCustomJexFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t SubDataType) const {
    switch (FieldType) {
    case ftFixedWideChar:
        return dtFixedWideChar;
    case ftFixedChar:
        return dtFixedChar;
    case ftADT:
        return dtJexArray;
    case ftReference:
    case ftDataSet:
    case ftVariant:
        return dtUnknown;
    default:
        return TKyFieldTypeMap::GetDataType(FieldType, SubDataType);
    }
}

} // namespace zemfa
