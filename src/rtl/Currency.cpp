/*
 * Does fixed-point arithmetic on a 64-bit count of ten-thousandths and converts it to and from
 * text. Intermediate results are held in 128 bits, then rounded where needed and tested against
 * the 64-bit range. Arithmetic reports a failure by throwing, mostly through Checked, while
 * TryStrToCurr returns false, which StrToCurr turns into EConvertError.
 */
#include "rtl/Currency.h"

#include "rtl/SysUtils.h"

#include <cmath>

namespace zemfa {

namespace {

__extension__ typedef __int128 Int128;

constexpr int64_t Scale = 10000;

Currency Checked(Int128 Raw) {
    if (Raw > INT64_MAX || Raw < INT64_MIN) throw EOverflow(SOverflow);
    return Currency::FromRaw(static_cast<int64_t>(Raw));
}

// Numerator / Denominator rounded to nearest, halves to even.
Int128 DivideRound(Int128 Numerator, Int128 Denominator) {
    if (Denominator < 0) {
        Numerator = -Numerator;
        Denominator = -Denominator;
    }
    Int128 q = Numerator / Denominator;
    Int128 r = Numerator % Denominator;
    if (r < 0) r = -r;
    const Int128 twice = r * 2;
    // The sign comes from Numerator because q may be 0: -3 / 4 gives q = 0 and twice = 6 > 4,
    // hence -1. On ties an odd q moves away from zero: 5 / 2 stays 2, 7 / 2 becomes 4.
    if (twice > Denominator || (twice == Denominator && q % 2 != 0)) q += Numerator < 0 ? -1 : 1;
    return q;
}

} // namespace

Currency::Currency(int64_t Units) : Raw(Checked(static_cast<Int128>(Units) * Scale).Raw) {}

Currency::Currency(double Value) {
    if (std::isnan(Value)) throw EInvalidOp(SInvalidOp);
    // Uses the current floating-point rounding mode, which is to even by default. Infinities get
    // past the NaN test and fail the range check below.
    const double scaled = std::nearbyint(Value * Scale);
    // 2^63 is exact in double; anything at or beyond it does not fit.
    if (!(scaled < 9223372036854775808.0 && scaled >= -9223372036854775808.0))
        throw EOverflow(SOverflow);
    Raw = static_cast<int64_t>(scaled);
}

int64_t Currency::Round() const {
    const int64_t q = Raw / Scale;
    // The remainder has the sign of Raw, so both directions need a test: 25000 gives 2 and 5000,
    // hence 3; -25000 gives -3.
    const int64_t r = Raw % Scale;
    if (r >= Scale / 2) return q + 1;
    if (r <= -Scale / 2) return q - 1;
    return q;
}

Currency operator+(Currency A, Currency B) {
    return Checked(static_cast<Int128>(A.Raw) + B.Raw);
}

Currency operator-(Currency A, Currency B) {
    return Checked(static_cast<Int128>(A.Raw) - B.Raw);
}

Currency operator*(Currency A, Currency B) {
    // The raw product carries the scale twice, so one is divided out: 1.5 * 2 is 15000 * 20000 /
    // 10000 = 30000.
    return Checked(DivideRound(static_cast<Int128>(A.Raw) * B.Raw, Scale));
}

Currency operator/(Currency A, Currency B) {
    if (B.Raw == 0) throw EZeroDivide(SZeroDivide);
    // Scaling the numerator first keeps four decimals: 1 / 3 is 100000000 / 30000, rounded to
    // 3333.
    return Checked(DivideRound(static_cast<Int128>(A.Raw) * Scale, B.Raw));
}

Currency Currency::operator-() const {
    // Widened first, because the negation of INT64_MIN does not fit in 64 bits; Checked then
    // raises EOverflow.
    return Checked(-static_cast<Int128>(Raw));
}

String CurrToStr(Currency Value, const TFormatSettings& Settings) {
    const bool negative = Value.Raw < 0;
    // Unsigned negation also gives the right magnitude for INT64_MIN, where a signed one would
    // overflow.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(Value.Raw) : static_cast<uint64_t>(Value.Raw);
    String r = (negative ? "-" : "") + std::to_string(magnitude / Scale);
    String fraction = std::to_string(magnitude % Scale);
    // Restores the leading zeros: raw 10500 leaves "500", padded to "0500" and trimmed to "05",
    // which gives "1.05".
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty()) r += Settings.DecimalSeparator + fraction;
    return r;
}

String CurrToStr(Currency Value) {
    return CurrToStr(Value, FormatSettings());
}

bool TryStrToCurr(const String& S, Currency& Value, const TFormatSettings& Settings) {
    const String t = Trim(S);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    // Significant digits as an integer, with the power of ten they are scaled by.
    Int128 mantissa = 0;
    int32_t exponent = 0;
    size_t digits = 0;
    const auto addDigit = [&](char c, bool fraction) {
        ++digits;
        // Below 2^100 another digit cannot overflow 128 bits. A dropped integer digit still raises
        // the exponent; a dropped decimal has no effect on it.
        if (mantissa < static_cast<Int128>(1) << 100) {
            mantissa = mantissa * 10 + (c - '0');
            if (fraction) --exponent;
        } else {
            // Far beyond any currency: keep only the magnitude.
            if (!fraction) ++exponent;
        }
    };
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        addDigit(t[i++], false);
    if (i < t.size() && t[i] == Settings.DecimalSeparator) {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            addDigit(t[i++], true);
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone sign or
    // separator does not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) expNegative = t[i++] == '-';
        int32_t e = 0;
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // The cap keeps a long exponent from overflowing the int.
            e = std::min(e * 10 + (t[i++] - '0'), 100000);
            ++expDigits;
        }
        if (expDigits == 0) return false;
        exponent += expNegative ? -e : e;
    }
    if (i != t.size()) return false;
    // Raw = mantissa x 10^(exponent + 4).
    int32_t shift = exponent + 4;
    // "1.25" has mantissa 125 and exponent -2, so shift 2 gives 12500. "0.00015" has shift -1, and
    // 15 / 10 rounds to 2.
    Int128 raw = mantissa;
    if (shift >= 0) {
        for (; shift > 0 && raw != 0; --shift) {
            if (raw > static_cast<Int128>(INT64_MAX) * 10) return false;
            raw *= 10;
        }
    } else {
        Int128 divisor = 1;
        for (; shift < 0 && divisor < (static_cast<Int128>(1) << 110); ++shift)
            divisor *= 10;
        // If shift is still negative, the divisor is at least 2^110 and the mantissa below 2^104,
        // so the quotient rounds to 0.
        raw = shift < 0 ? 0 : DivideRound(raw, divisor);
    }
    // The sign is applied before the range check because the lowest value has a magnitude one
    // above INT64_MAX.
    if (negative) raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN) return false;
    // Value is written on success alone; after a false result the caller's old value stands.
    Value = Currency::FromRaw(static_cast<int64_t>(raw));
    return true;
}

bool TryStrToCurr(const String& S, Currency& Value) {
    return TryStrToCurr(S, Value, FormatSettings());
}

Currency StrToCurr(const String& S, const TFormatSettings& Settings) {
    Currency v;
    if (!TryStrToCurr(S, v, Settings)) throw EConvertError(Format(SInvalidFloat, {S}));
    return v;
}

Currency StrToCurr(const String& S) {
    return StrToCurr(S, FormatSettings());
}

} // namespace zemfa
