// The components' field-type map, which adds the library's own field types (arrays,
// DB_KEY, time zones), and the display names of the time-zone field types.
#pragma once

#include "components/JexServices.h"

namespace zemfa {

// The map that the SQL command, the array value and the map rules of the components
// use. A DB_KEY field is a bytes field, so data type 27 maps back to ftBytes.
class TJexFieldTypeMap : public TCustomJexFieldTypeMap {
public:
    using TCustomJexFieldTypeMap::GetDataType;
    TFieldType GetFieldType(uint16_t DataType) const override;
    uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const override;

    static const TJexFieldTypeMap* Class();

protected:
    TJexFieldTypeMap() = default;
};

class TJexFieldTypeInfos : public TFieldTypeInfos {
public:
    TJexFieldTypeInfos();
};

// The process-wide table, made on first use and freed at exit.
const TJexFieldTypeInfos& JexFieldTypeInfos();

} // namespace zemfa
