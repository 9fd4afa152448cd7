// Whether a detail row belongs to its master's record, told in memory as the server's
// link condition tells it: the detail column's collation and padding, exact numbers.
#pragma once

#include "rtl/Variants.h"

#include "framework/FieldDesc.h"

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

// A link value's type as the server converts and compares it.
struct TLinkType {
    enum TKind : uint8_t { Other, Exact, Float, Double, Text, Date, Time, TimeStamp, Boolean };
    TKind Kind = Other;
    // Exact numbers: the bits of the integer storage and the digits after the point.
    int32_t Bits = 0;
    int32_t Scale = 0;
};

// The type of a field's values in memory: Other for those the link does not compare.
TLinkType LinkTypeOf(const TFieldDesc& Desc);

// Whether the server's link, which converts the master's value to the detail column's
// type, finds the rows a compare of the values in memory finds: every value of Master
// converts to Detail unchanged (no rounding, no other form of a text) or is refused by
// the server (an exact number beyond the column's range).
bool LinkConvertsExactly(const TLinkType& Master, const TLinkType& Detail);

// Whether Detail, the detail column's value, matches Master as "DETAIL = :MASTER" (with
// Nullable "IS NOT DISTINCT FROM") finds it: a null matches nothing, or with Nullable
// another null; texts compare without their trailing blanks (the collations pad with
// spaces) and as Equality says; exact numbers (BCD) digit by digit; other values by
// value. Texts of an Unknown equality compare exactly.
bool LinkValuesMatch(const Variant& Detail, const Variant& Master, TTextEquality Equality,
                     bool Nullable);

} // namespace zemfa
