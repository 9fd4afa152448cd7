// Three-way comparison of field values for sorting and locating: the record's value
// against a searched one, nulls placed by the options.
#pragma once

#include "framework/MemData.h"
#include "rtl/Variants.h"

#include <cstdint>

namespace zemfa {

inline constexpr const char* SCannotCompareValues = "Cannot compare a value of data type %d "
                                                    "with a field of data type %d";

// Above 0 when the record's value sorts after the searched one. A null sorts before any
// value, after it with coInvertNullOrder; two nulls are equal.
int32_t CompareNulls(bool RecordNull, bool ValueNull, TCompareOptions Options);

// Record against Value: numbers, date-times, Booleans and text (coCaseInsensitive,
// coPartialKey: only the searched text's length of the record's text counts), and arrays
// element by element in storage order, a shorter array first when one begins the other.
// Values of kinds that do not compare raise EDatabaseError naming both data types.
int32_t CompareVariantValues(const Variant& Record, const Variant& Value, TCompareOptions Options,
                             uint16_t ValueType, uint16_t DataType);

} // namespace zemfa
