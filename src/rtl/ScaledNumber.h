// Exact numbers as the server keeps BIGINT and NUMERIC values: an integer count of units
// of 10^-Scale. Comparisons and sums stay exact where a double would round past 2^53.
#pragma once

#include "rtl/FmtBcd.h"

#include <cstdint>

namespace zemfa {

__extension__ typedef __int128 TInt128;

struct TScaledNumber {
    TInt128 Units = 0;
    int32_t Scale = 0;
};

// Below 0, 0 or above 0; exact whenever both fit 128 bits at the larger scale, else by
// their long double values.
int32_t CompareScaled(const TScaledNumber& A, const TScaledNumber& B);
// A + B, A - B or A * B (Op '+', '-' or '*'); false when the result's units leave the
// 64 bits the server's BIGINT and NUMERIC(18) hold.
bool ScaledArithmetic(char Op, const TScaledNumber& A, const TScaledNumber& B,
                      TScaledNumber& Result);
bool FitsInt64(const TScaledNumber& Value);
long double ScaledToLongDouble(const TScaledNumber& Value);
// "[-]digits[.digits]" (no exponent) whose digits fit 64-bit units; false for other text.
bool ReadScaledText(std::string_view Text, TScaledNumber& Value);
// The value of a BCD whose digits fit 64-bit units; false for a wider one.
bool TryBcdToScaled(const TBcd& Bcd, TScaledNumber& Value);
// A value with 64-bit units (FitsInt64) as a BCD.
TBcd ScaledToBcd(const TScaledNumber& Value);
// Its text with '.', no trailing zeros in the fraction ("-12.5").
String ScaledToText(const TScaledNumber& Value);
// Units of 10^-Scale (0 to 18) as the double a fetch gives: the units as a double divided
// by the power of ten, as the engine computes it.
double ScaledUnitsToDouble(int64_t Units, int32_t Scale);
// The units the server stores for Value in a column of Bits storage at Scale
// (SQLDoubleToScaled, which raises its overflow); false when their neighbours give the same
// double, the double of an end of 64 bits too (Value stands for several values: more digits
// than a double holds).
bool DoubleToScaledUnits(double Value, int32_t Bits, int32_t Scale, int64_t& Units);
// Value at Scale, or more places (Scale - Value.Scale more zeros); false when the places
// beyond Scale are not zeros or the units leave 64 bits.
bool RescaleExactly(TScaledNumber& Value, int32_t Scale);
// Value at Scale, places beyond it rounded half away from zero, as the server rounds an
// exact number to a column's scale; false when the units leave 64 bits.
bool RoundToScale(TScaledNumber& Value, int32_t Scale);

class Variant;
// An integer (not a Boolean, not beyond 64 signed bits), Currency or BCD (whose digits
// fit 64-bit units) Variant as an exact number; false for other values.
bool VarToScaled(const Variant& Value, TScaledNumber& Result);
// -1, 0 or 1 as the server orders two numbers (dates and times as their TDateTime,
// Booleans as 0 and 1):
// exactly where both are exact (VarToScaled), else an integer in long double, which holds
// every 64-bit integer, against the other's double.
int32_t VarCompareNumbers(const Variant& A, const Variant& B);

} // namespace zemfa
