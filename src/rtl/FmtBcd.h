// TBcd of the class library (Data.FmtBcd): up to 64 decimal digits with a scale.
#pragma once

#include "rtl/Currency.h"
#include "rtl/SysUtils.h"

namespace zemfa {

ZEMFA_EXCEPTION_CLASS(EBcdException, Exception);
ZEMFA_EXCEPTION_CLASS(EBcdOverflowException, EBcdException);

inline constexpr const char* SInvalidBcdValue = "'%s' is not a valid BCD value";
inline constexpr const char* SBcdOverflow = "BCD overflow";

// The 34-byte layout of the class library. Precision digits are stored as packed
// nibbles from the high nibble of Fraction[0] on; the last Places of them follow the
// decimal point. A Precision of 0 (NullBcd) is zero.
struct TBcd {
    uint8_t Precision = 0;
    // Bit 7: negative; bit 6: special (unused here); bits 0-5: decimal places.
    uint8_t SignSpecialPlaces = 0;
    uint8_t Fraction[32] = {};
};

static_assert(sizeof(TBcd) == 34, "layout of the class library");

inline constexpr TBcd NullBcd{};
inline constexpr int32_t MaxFMTBcdFractionSize = 64;

inline uint8_t BcdScale(const TBcd& Bcd) {
    return Bcd.SignSpecialPlaces & 0x3F;
}
inline bool IsBcdNegative(const TBcd& Bcd) {
    return (Bcd.SignSpecialPlaces & 0x80) != 0;
}

// Text: blanks, a sign, digits, the settings' decimal separator ('.' by default, never
// the C locale), digits, an optional exponent. Leading zeros are dropped, the written
// decimals kept. More than 64 digits or 63 decimals raise EBcdOverflowException; bad
// text raises EBcdException "'%s' is not a valid BCD value".
TBcd StrToBcd(const String& S);
TBcd StrToBcd(const String& S, const TFormatSettings& Settings);
bool TryStrToBcd(const String& S, TBcd& Bcd);
bool TryStrToBcd(const String& S, TBcd& Bcd, const TFormatSettings& Settings);
// Shortest text: no leading zeros, no trailing zeros after the separator ("-1.5", "0").
String BcdToStr(const TBcd& Bcd);
String BcdToStr(const TBcd& Bcd, const TFormatSettings& Settings);

// Value x 10^(-Scale), exact for every Int64 (Scale 0 .. 63, else EBcdException).
TBcd ScaledInt64ToBcd(int64_t Value, int32_t Scale);
// Bcd x 10^Scale as Int64; dropped decimals round half away from zero. Raises
// EBcdOverflowException when the result does not fit.
int64_t BcdToScaledInt64(const TBcd& Bcd, int32_t Scale);
TBcd IntegerToBcd(int32_t Value);
TBcd Int64ToBcd(int64_t Value);
// Rounds (or cuts with Truncate) to an integer; EBcdOverflowException out of range.
int64_t BcdToInt64(const TBcd& Bcd, bool Truncate = false);
int32_t BcdToInteger(const TBcd& Bcd, bool Truncate = false);

// -1, 0 or 1; trailing zeros and scale do not matter (1.50 equals 1.5).
int32_t BcdCompare(const TBcd& Bcd1, const TBcd& Bcd2);

// Rounds half away from zero to Places decimals; false (OutBcd untouched) when the
// integer digits do not fit in Precision - Places.
bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, int32_t Precision, int32_t Places);

// The class library's signatures: false when the value does not fit.
bool CurrToBCD(Currency Curr, TBcd& Bcd, int32_t Precision = 32, int32_t Decimals = 4);
// Rounds to four decimals.
bool BCDToCurr(const TBcd& Bcd, Currency& Curr);
Currency BcdToCurrency(const TBcd& Bcd);

// Fifteen significant digits, as FloatToStr; NaN and infinities raise EBcdException.
TBcd DoubleToBcd(double Value);
double BcdToDouble(const TBcd& Bcd);

} // namespace zemfa
