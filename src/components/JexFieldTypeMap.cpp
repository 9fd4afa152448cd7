/*
 * Maps field types to data types and back, trying the library's own types first and leaving the
 * rest to the inherited map. It also holds the display names of the time-zone field types.
 */
#include "components/JexFieldTypeMap.h"

#include "components/JexFields.h"

namespace zemfa {

// One shared instance, made on the first call; callers do not own it.
const TJexFieldTypeMap* TJexFieldTypeMap::Class() {
    static const TJexFieldTypeMap Instance;
    return &Instance;
}

TFieldType TJexFieldTypeMap::GetFieldType(uint16_t DataType) const {
    // Without its sub data type a bytes column is no DB_KEY.
    const TFieldType Own = JexDataTypeToFieldType(DataType, 0);
    return Own != ftUnknown ? Own : TCustomJexFieldTypeMap::GetFieldType(DataType);
}

uint16_t TJexFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t SubDataType) const {
    uint16_t DataType = dtUnknown;
    // Filled by the call but not passed on: for ftDbKey the caller gets dtBytes without the mark
    // that tells a DB_KEY from other bytes.
    uint16_t OwnSubDataType = 0;
    if (JexFieldTypeToDataType(FieldType, DataType, OwnSubDataType)) return DataType;
    return TCustomJexFieldTypeMap::GetDataType(FieldType, SubDataType);
}

TJexFieldTypeInfos::TJexFieldTypeInfos() {
    Add(TFieldType(ftJexTimeTZEx), "JexTime With Extended Time Zone", false, false);
    Add(TFieldType(ftJexTimeStampTZEx), "JexTimeStamp With Extended Time Zone", false, false);
    Add(TFieldType(ftJexTimeTZ), "JexTime With Time Zone", false, false);
    Add(TFieldType(ftJexTimeStampTZ), "JexTimeStamp With Time Zone", false, false);
}

const TJexFieldTypeInfos& JexFieldTypeInfos() {
    static const TJexFieldTypeInfos Infos;
    return Infos;
}

} // namespace zemfa
