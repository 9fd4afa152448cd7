/*
 * Keeps decimal numbers exact as a count of units in 128 bits, so that values with different
 * numbers of places can be compared, added, multiplied and rounded without passing through a
 * double. Values come in from text, a BCD, a Variant or a double; where two scales differ, Rescale
 * multiplies the coarser value up. The 128 bits are working room, and FitsInt64 decides whether a
 * result may leave it. A false return can leave a partial result in the output argument, so use
 * that only after true.
 */
#include "rtl/ScaledNumber.h"

#include "rtl/SQLCasts.h"
#include "rtl/Variants.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zemfa {

namespace {

// Scales up by 10^Digits; false when the units would leave 128 bits.
bool Rescale(TScaledNumber& Value, int32_t Digits) {
    for (; Digits > 0; --Digits) {
        if (__builtin_mul_overflow(Value.Units, TInt128(10), &Value.Units)) return false;
        ++Value.Scale;
    }
    return true;
}

// Raises the smaller scale to the larger, so no digit is lost: 1.5 (15 at 1) and 1.25 (125 at 2)
// become 150 and 125 at 2.
bool Align(TScaledNumber& A, TScaledNumber& B) {
    return A.Scale < B.Scale ? Rescale(A, B.Scale - A.Scale) : Rescale(B, A.Scale - B.Scale);
}

int32_t Sign(long double Difference) {
    return Difference < 0 ? -1 : Difference > 0;
}

} // namespace

int32_t CompareScaled(const TScaledNumber& A, const TScaledNumber& B) {
    TScaledNumber X = A, Y = B;
    // A and B, not X and Y: a failed Rescale has already spoiled its operand.
    if (!Align(X, Y)) return Sign(ScaledToLongDouble(A) - ScaledToLongDouble(B));
    return X.Units < Y.Units ? -1 : X.Units > Y.Units;
}

bool ScaledArithmetic(char Op, const TScaledNumber& A, const TScaledNumber& B,
                      TScaledNumber& Result) {
    TScaledNumber X = A, Y = B;
    if (Op == '*') {
        // A product needs no common scale, as the scales add up: 1.5 * 0.25 is 15 * 25 = 375 at
        // scale 3, 0.375.
        Result.Scale = X.Scale + Y.Scale;
        return !__builtin_mul_overflow(X.Units, Y.Units, &Result.Units) && FitsInt64(Result);
    }
    if (!Align(X, Y)) return false;
    Result.Scale = X.Scale;
    const bool Overflow = Op == '+' ? __builtin_add_overflow(X.Units, Y.Units, &Result.Units)
                                    : __builtin_sub_overflow(X.Units, Y.Units, &Result.Units);
    return !Overflow && FitsInt64(Result);
}

bool FitsInt64(const TScaledNumber& Value) {
    return Value.Units >= INT64_MIN && Value.Units <= INT64_MAX;
}

long double ScaledToLongDouble(const TScaledNumber& Value) {
    return static_cast<long double>(Value.Units) / std::pow(10.0L, Value.Scale);
}

bool ReadScaledText(std::string_view Text, TScaledNumber& Value) {
    const size_t Point = Text.find('.');
    String Digits(Text.substr(0, Point));
    // Without its point the text is the unit count: "-12.50" gives -1250 at scale 2.
    if (Point != std::string_view::npos) Digits.append(Text.substr(Point + 1));
    // std::from_chars takes a minus sign but refuses a plus.
    if (!Digits.empty() && Digits[0] == '+') Digits.erase(0, 1);
    int64_t Units = 0;
    const char* Last = Digits.data() + Digits.size();
    // Stopping short of Last refuses a second point, a blank or an exponent; too many digits for
    // 64 bits set R.ec.
    if (auto R = std::from_chars(Digits.data(), Last, Units);
        Digits.empty() || R.ec != std::errc() || R.ptr != Last)
        return false;
    Value.Units = Units;
    Value.Scale = Point == std::string_view::npos ? 0 : int32_t(Text.size() - Point - 1);
    return true;
}

bool TryBcdToScaled(const TBcd& Bcd, TScaledNumber& Value) {
    try {
        Value.Scale = BcdScale(Bcd);
        Value.Units = BcdToScaledInt64(Bcd, Value.Scale);
        return true;
    } catch (const EBcdException&) {
        return false;
    }
}

TBcd ScaledToBcd(const TScaledNumber& Value) {
    return ScaledInt64ToBcd(static_cast<int64_t>(Value.Units), Value.Scale);
}

String ScaledToText(const TScaledNumber& Value) {
    return BcdToStr(ScaledToBcd(Value), TFormatSettings::Invariant());
}

double ScaledUnitsToDouble(int64_t Units, int32_t Scale) {
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                             1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                             1e14, 1e15, 1e16, 1e17, 1e18};
    const double Value = double(Units);
    return Scale > 0 ? Value / PowersOfTen[std::min(Scale, 18)] : Value;
}

bool DoubleToScaledUnits(double Value, int32_t Bits, int32_t Scale, int64_t& Units) {
    // The double of either end of 64 bits also stands for the values past it: a value read
    // from the column, not one beyond its range.
    if (Bits == 64 && (Value == ScaledUnitsToDouble(INT64_MAX, Scale) ||
                       Value == ScaledUnitsToDouble(INT64_MIN, Scale)))
        return false;
    Units = SQLDoubleToScaled(Value, Bits, Scale);
    // The ends are refused here because Units - 1 or Units + 1 below would overflow.
    if (Units == INT64_MIN || Units == INT64_MAX) return false;
    // A neighbour with the same double is a value the double cannot tell apart.
    const double Own = ScaledUnitsToDouble(Units, Scale);
    // 9007199254740992 at scale 0 is refused, since its upper neighbour rounds to the same double;
    // 0.1 at scale 2 gives 10 units and passes, as 0.09 and 0.11 differ from it.
    return ScaledUnitsToDouble(Units - 1, Scale) != Own &&
           ScaledUnitsToDouble(Units + 1, Scale) != Own;
}

bool RescaleExactly(TScaledNumber& Value, int32_t Scale) {
    for (; Value.Scale > Scale; --Value.Scale) {
        // Only zeros are dropped, so the number stays equal even when this stops halfway: 1.250 to
        // scale 1 fails holding 125 at 2.
        if (Value.Units % 10 != 0) return false;
        Value.Units /= 10;
    }
    return Rescale(Value, Scale - Value.Scale) && FitsInt64(Value);
}

bool RoundToScale(TScaledNumber& Value, int32_t Scale) {
    if (Value.Scale <= Scale) return Rescale(Value, Scale - Value.Scale) && FitsInt64(Value);
    TInt128 Dropped = 0;
    // Dropped ends as the first digit beyond Scale, which alone decides: 12.349 to scale 1 drops
    // 9, then 4, and stays 12.3, where rounding at each step would give 12.4.
    for (; Value.Scale > Scale; --Value.Scale) {
        Dropped = Value.Units % 10;
        Value.Units /= 10;
    }
    // The remainder has the sign of Units, hence two tests: -1.25 to scale 1 cuts to -12, drops -5
    // and becomes -13.
    if (Dropped >= 5) ++Value.Units;
    if (Dropped <= -5) --Value.Units;
    return FitsInt64(Value);
}

bool VarToScaled(const Variant& Value, TScaledNumber& Result) {
    const TVarType Type = VarType(Value);
    if (VarIsOrdinal(Value) && Type != varBoolean && Type != varUInt64) {
        Result = {Value.AsInt64(), 0};
        return true;
    }
    if (Type == varCurrency) {
        Result = {Value.AsCurrency().Raw, 4};
        return true;
    }
    return VarIsFMTBcd(Value) && TryBcdToScaled(Value.AsBcd(), Result);
}

int32_t VarCompareNumbers(const Variant& A, const Variant& B) {
    TScaledNumber X, Y;
    const bool ExactA = VarToScaled(A, X), ExactB = VarToScaled(B, Y);
    if (ExactA && ExactB) return CompareScaled(X, Y);
    const auto Wide = [](const Variant& V, bool Exact, const TScaledNumber& Scaled) {
        // An exact value with places goes through its double instead, so that a Currency 0.1
        // equals a double 0.1; the long double quotient could be closer to a tenth and differ.
        if (Exact && Scaled.Scale == 0) return ScaledToLongDouble(Scaled);
        if (VarIsSQLTimeStamp(V) || VarType(V) == varDate) return (long double)V.AsDateTime();
        if (VarType(V) == varBoolean) return V.AsBoolean() ? 1.0L : 0.0L; // FALSE < TRUE
        return (long double)V.AsDouble();
    };
    const long double L = Wide(A, ExactA, X), R = Wide(B, ExactB, Y);
    return L < R ? -1 : L > R;
}

} // namespace zemfa
