// The field-type map of InterBase/Firebird over the framework's, and the library's
// server enumerator.
#pragma once

#include "dbaccess/KyFieldTypes.h"
#include "dbaccess/ZrServerEnumerator.h"

namespace zemfa {

// Fixed-width text keeps its own field types; object-like field types the server has no
// columns for map to no data type, except that ftADT stands for an array.
class TCustomJexFieldTypeMap : public TKyFieldTypeMap {
public:
    using TKyFieldTypeMap::GetDataType;
    TFieldType GetFieldType(uint16_t DataType) const override;
    uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const override;

    static const TCustomJexFieldTypeMap* Class();

protected:
    TCustomJexFieldTypeMap() = default;
};

class TJexServerEnumerator : public TZrServerEnumerator {};

} // namespace zemfa
