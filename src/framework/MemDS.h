// The in-memory dataset unit: the map between the class library's field types and the
// record store's internal data types.
#pragma once

#include "framework/MemDataTypes.h"
#include "rtl/DB.h"

#include <cstdint>

namespace zemfa {

// A field-type map is used as a class: its class object (one static instance per map
// class, Class()) answers the class-level questions through virtuals, so that a map
// class derived from it changes the answers it overrides and keeps the others.
class TFieldTypeMap {
public:
    virtual ~TFieldTypeMap() = default;

    // The field type of an internal data type; ftUnknown for one without a field.
    virtual TFieldType GetFieldType(uint16_t DataType) const;
    // The internal data type of a field type; SubDataType, when given, is the data type
    // the column has in the record store (so that text kept in the string heap stays
    // there). dtUnknown for a field type without data.
    virtual uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const;

    static const TFieldTypeMap* Class();

protected:
    TFieldTypeMap() = default;
};

// The class reference of a field-type map: its class object.
using TFieldTypeMapClass = const TFieldTypeMap*;

} // namespace zemfa
