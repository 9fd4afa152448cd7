// Whether a detail row belongs to its master's record, told in memory as the server's
// link condition tells it: the detail column's collation and padding, exact numbers.
#pragma once

#include "rtl/Variants.h"

#include <cstdint>

namespace zemfa {

// How a text column's collation tells equal texts, as far as it is known in memory.
enum class TTextEquality : uint8_t {
    // Code point or byte order (UTF8, UCS_BASIC, NONE, a single-byte set's default).
    Exact,
    // UNICODE_CI: case and compatibility forms do not count.
    CaseInsensitive,
    // Any other collation: only the server can tell.
    Unknown
};

// Whether Detail, the detail column's value, matches Master as "DETAIL = :MASTER" (with
// Nullable "IS NOT DISTINCT FROM") finds it: a null matches nothing, or with Nullable
// another null; texts compare without their trailing blanks (the collations pad with
// spaces) and as Equality says; exact numbers (BCD) digit by digit; other values by
// value. Texts of an Unknown equality compare exactly.
bool LinkValuesMatch(const Variant& Detail, const Variant& Master, TTextEquality Equality,
                     bool Nullable);

} // namespace zemfa
