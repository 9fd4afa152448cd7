// Currency of the class library: a 64-bit integer scaled by 10 000.
#pragma once

#include "rtl/System.h"

#include <compare>
#include <concepts>
#include <utility>

namespace zemfa {

struct TFormatSettings;

struct Currency {
    // The value times 10 000; the range is about +-922 337 203 685 477.5807.
    int64_t Raw = 0;

    constexpr Currency() = default;
    // Whole units; raises EOverflow outside the range.
    explicit Currency(int64_t Units);
    // Whole units of any other integer type, so that Currency(12) is not ambiguous
    // between the integer and the floating-point constructors.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, int64_t>) explicit Currency(T Units)
        : Currency(std::in_range<int64_t>(Units) ? static_cast<int64_t>(Units) : INT64_MAX) {}
    // Rounds to the nearest 1/10 000, halves to even (the FPU rule the class library
    // uses); raises EOverflow outside the range and EInvalidOp for NaN.
    explicit Currency(double Value);

    static constexpr Currency FromRaw(int64_t Raw) {
        Currency c;
        c.Raw = Raw;
        return c;
    }

    double ToDouble() const { return static_cast<double>(Raw) / 10000.0; }
    // Whole units, the fraction cut off.
    int64_t Trunc() const { return Raw / 10000; }
    // Whole units, halves away from zero.
    int64_t Round() const;

    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr bool operator==(Currency, Currency) = default;

    // Arithmetic raises EOverflow when the result leaves the range and EZeroDivide on
    // division by zero; products and quotients round halves to even.
    friend Currency operator+(Currency A, Currency B);
    friend Currency operator-(Currency A, Currency B);
    friend Currency operator*(Currency A, Currency B);
    friend Currency operator/(Currency A, Currency B);
    Currency operator-() const;
    Currency& operator+=(Currency B) { return *this = *this + B; }
    Currency& operator-=(Currency B) { return *this = *this - B; }
};

inline constexpr Currency MinCurrency = Currency::FromRaw(INT64_MIN);
inline constexpr Currency MaxCurrency = Currency::FromRaw(INT64_MAX);

// Shortest text with up to four decimals ("1.5", "-0.0001", "100"); the decimal
// separator comes from the format settings ('.' by default, never the C locale).
String CurrToStr(Currency Value);
String CurrToStr(Currency Value, const TFormatSettings& Settings);
// Reads "[-+]digits[sep digits][E[-+]digits]" with surrounding blanks; more than four
// decimals round halves to even. Raises EConvertError on bad text or overflow.
Currency StrToCurr(const String& S);
Currency StrToCurr(const String& S, const TFormatSettings& Settings);
bool TryStrToCurr(const String& S, Currency& Value);
bool TryStrToCurr(const String& S, Currency& Value, const TFormatSettings& Settings);

} // namespace zemfa
