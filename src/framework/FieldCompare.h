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

// Record against Value as the server compares them: numbers exactly where both are
// exact (integers, Currency, BCD: read a record's value with TData::GetExactFieldValue),
// date-times, Booleans, text without its trailing blanks (coCaseInsensitive: as the
// UNICODE_CI collation; coPartialKey: 0 when the record's text starts with the searched
// one, as STARTING WITH matches), and arrays element by element in storage order, a
// shorter array first when one begins the other. Values of kinds that do not compare
// raise EDatabaseError naming both data types. Sorts, Locate and links compare with it.
int32_t CompareVariantValues(const Variant& Record, const Variant& Value, TCompareOptions Options,
                             uint16_t ValueType, uint16_t DataType);

} // namespace zemfa
