/*
 * Converts packed decimal numbers to and from text, Int64, Currency and double, and compares and
 * rounds them. Numbers coming in are turned into a TDecimalText and stored by Pack; numbers going
 * out start with Unpack, so rounding and comparing work on digit characters instead of nibbles.
 * The digit text holds at least Places characters whenever a helper gets it, and the index
 * calculations rely on that. The functions share no state, and a failure comes out as false or as
 * EBcdException or its overflow subclass.
 */
#include "rtl/FmtBcd.h"

#include <algorithm>
#include <cmath>

namespace zemfa {

namespace {

// A decimal number as digit text: Digits (no sign) with the last Places after the point.
struct TDecimalText {
    bool Negative = false;
    String Digits;
    int32_t Places = 0;
};

uint8_t Nibble(const TBcd& Bcd, int32_t I) {
    const uint8_t b = Bcd.Fraction[I / 2];
    return I % 2 == 0 ? b >> 4 : b & 0x0F;
}

TDecimalText Unpack(const TBcd& Bcd) {
    TDecimalText d;
    // Precision is a whole byte and can say up to 255; the cap keeps Nibble inside the 32 bytes of
    // Fraction.
    const int32_t precision = std::min<int32_t>(Bcd.Precision, MaxFMTBcdFractionSize);
    d.Places = BcdScale(Bcd);
    d.Negative = IsBcdNegative(Bcd);
    for (int32_t i = 0; i < precision; ++i) {
        const uint8_t n = Nibble(Bcd, i);
        if (n > 9) throw EBcdException("Invalid BCD value: a digit above 9");
        d.Digits += static_cast<char>('0' + n);
    }
    // Places beyond the precision are leading zeros of the fraction.
    if (d.Places > static_cast<int32_t>(d.Digits.size()))
        d.Digits.insert(0, d.Places - d.Digits.size(), '0');
    return d;
}

bool IsZero(const TDecimalText& D) {
    return D.Digits.find_first_not_of('0') == String::npos;
}

// Packs without leading integer zeros; drops trailing decimal zeros only when needed to
// fit. False when the number does not fit in 64 digits and 63 places.
bool Pack(TDecimalText D, TBcd& Bcd) {
    // Only integer zeros may go. Zeros right after the point carry value, so 0.05 arrives as 005
    // and is stored as 05 with two places.
    const int32_t intDigits = static_cast<int32_t>(D.Digits.size()) - D.Places;
    size_t lead = 0;
    while (static_cast<int32_t>(lead) < intDigits && D.Digits[lead] == '0')
        ++lead;
    D.Digits.erase(0, lead);
    while ((D.Places > 63 || D.Digits.size() > MaxFMTBcdFractionSize) && D.Places > 0 &&
           D.Digits.back() == '0') {
        D.Digits.pop_back();
        --D.Places;
    }
    if (D.Places > 63 || D.Digits.size() > MaxFMTBcdFractionSize) return false;
    if (D.Digits.empty()) D.Digits = "0";
    TBcd r;
    r.Precision = static_cast<uint8_t>(D.Digits.size());
    r.SignSpecialPlaces = static_cast<uint8_t>(D.Places);
    if (D.Negative && !IsZero(D)) r.SignSpecialPlaces |= 0x80;
    for (size_t i = 0; i < D.Digits.size(); ++i) {
        const auto n = static_cast<uint8_t>(D.Digits[i] - '0');
        r.Fraction[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? n << 4 : n);
    }
    // Bcd is written only here, so a failed call leaves it as it was; TryStrToBcd and NormalizeBcd
    // pass that on to their callers.
    Bcd = r;
    return true;
}

// Rounds half away from zero to Places decimals (only ever removes decimals).
void RoundPlaces(TDecimalText& D, int32_t Places) {
    if (Places >= D.Places) return;
    // keep is the index of the first dropped digit, which alone decides the rounding: 1.45 to one
    // place keeps 14, sees the 5 and gives 1.5.
    const size_t keep = D.Digits.size() - (D.Places - Places);
    const bool up = D.Digits[keep] >= '5';
    D.Digits.resize(keep);
    D.Places = Places;
    if (!up) return;
    size_t i = D.Digits.size();
    // The carry runs left through the nines. If only nines were kept, or no digit at all, a new
    // leading 1 is needed: 9.96 to one place becomes 100 with one place, which is 10.0.
    while (i > 0 && D.Digits[i - 1] == '9')
        D.Digits[--i] = '0';
    if (i == 0) {
        D.Digits.insert(D.Digits.begin(), '1');
    } else {
        ++D.Digits[i - 1];
    }
}

int32_t SignificantIntDigits(const TDecimalText& D) {
    const int32_t intDigits = static_cast<int32_t>(D.Digits.size()) - D.Places;
    int32_t lead = 0;
    while (lead < intDigits && D.Digits[lead] == '0')
        ++lead;
    return intDigits - lead;
}

TDecimalText FromInt64(int64_t Value, int32_t Scale) {
    TDecimalText d;
    d.Negative = Value < 0;
    // Negating in unsigned arithmetic also covers the smallest Int64, which has no positive
    // counterpart.
    const uint64_t magnitude =
        d.Negative ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
    d.Digits = std::to_string(magnitude);
    d.Places = Scale;
    if (static_cast<int32_t>(d.Digits.size()) < Scale)
        d.Digits.insert(0, Scale - d.Digits.size(), '0');
    return d;
}

// D x 10^Scale rounded half away from zero (or cut) into Int64.
int64_t ToInt64(TDecimalText D, int32_t Scale, bool Truncate) {
    if (Scale > D.Places) {
        D.Digits.append(Scale - D.Places, '0');
        D.Places = Scale;
    }
    // The sign is held apart from the digits, so cutting goes toward zero: -1.9 gives -1.
    if (Truncate) {
        D.Digits.resize(D.Digits.size() - (D.Places - Scale));
        D.Places = Scale;
    } else {
        RoundPlaces(D, Scale);
    }
    uint64_t magnitude = 0;
    // The negative range reaches one further than the positive. The test in the loop runs before
    // the multiplication, so magnitude cannot wrap around.
    const uint64_t limit = D.Negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    for (char c : D.Digits) {
        const auto digit = static_cast<uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) throw EBcdOverflowException(SBcdOverflow);
        magnitude = magnitude * 10 + digit;
    }
    return D.Negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// D must come in freshly made, because digits and places are added to what it holds. False means
// bad text or, with Overflow set, an exponent too large to write out.
bool Parse(const String& S, const TFormatSettings& Settings, TDecimalText& D, bool& Overflow) {
    Overflow = false;
    const String t = Trim(S);
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) D.Negative = t[i++] == '-';
    size_t count = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        D.Digits += t[i++], ++count;
    if (i < t.size() && t[i] == Settings.DecimalSeparator) {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            D.Digits += t[i++];
            ++D.Places, ++count;
        }
    }
    // One digit on either side of the separator is enough: .5 and 5. both pass, a lone separator
    // does not.
    if (count == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
        int32_t e = 0;
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // The cap stops a long run of exponent digits from overflowing e.
            e = std::min(e * 10 + (t[i++] - '0'), 100000);
            ++expDigits;
        }
        if (expDigits == 0) return false;
        // The exponent moves the point. A negative one adds places; a positive one uses up places
        // first and then appends zeros, so 1.5e3 becomes 1500.
        if (negative) {
            D.Places += e;
        } else if (e <= D.Places) {
            D.Places -= e;
        } else {
            // Zero stays zero whatever the exponent, so it must not count as overflow.
            if (IsZero(D)) {
                D.Places = 0;
            } else {
                // Refused before the zeros are appended: a nonzero number followed by more than
                // 128 zeros cannot fit in 64 digits.
                if (e - D.Places > 2 * MaxFMTBcdFractionSize) {
                    Overflow = true;
                    return false;
                }
                D.Digits.append(e - D.Places, '0');
                D.Places = 0;
            }
        }
        if (D.Places > static_cast<int32_t>(D.Digits.size()))
            D.Digits.insert(0, D.Places - D.Digits.size(), '0');
    }
    if (i != t.size()) return false;
    return true;
}

void CheckScale(int32_t Scale) {
    if (Scale < 0 || Scale > 63)
        throw EBcdException(Format("BCD scale %d is outside 0 to 63", {Scale}));
}

} // namespace

bool TryStrToBcd(const String& S, TBcd& Bcd, const TFormatSettings& Settings) {
    TDecimalText d;
    bool overflow = false;
    return Parse(S, Settings, d, overflow) && Pack(d, Bcd);
}

bool TryStrToBcd(const String& S, TBcd& Bcd) {
    return TryStrToBcd(S, Bcd, FormatSettings());
}

TBcd StrToBcd(const String& S, const TFormatSettings& Settings) {
    TDecimalText d;
    bool overflow = false;
    if (!Parse(S, Settings, d, overflow)) {
        if (overflow) throw EBcdOverflowException(SBcdOverflow);
        throw EBcdException(Format(SInvalidBcdValue, {S}));
    }
    TBcd r;
    if (!Pack(d, r)) throw EBcdOverflowException(SBcdOverflow);
    return r;
}

TBcd StrToBcd(const String& S) {
    return StrToBcd(S, FormatSettings());
}

String BcdToStr(const TBcd& Bcd, const TFormatSettings& Settings) {
    TDecimalText d = Unpack(Bcd);
    while (d.Places > 0 && d.Digits.back() == '0') {
        d.Digits.pop_back();
        --d.Places;
    }
    const size_t intDigits = d.Digits.size() - d.Places;
    size_t lead = 0;
    while (lead < intDigits && d.Digits[lead] == '0')
        ++lead;
    String r = d.Negative && !IsZero(d) ? "-" : "";
    r += lead == intDigits ? String("0") : d.Digits.substr(lead, intDigits - lead);
    if (d.Places > 0) {
        r += Settings.DecimalSeparator;
        r.append(d.Digits, intDigits);
    }
    return r;
}

String BcdToStr(const TBcd& Bcd) {
    return BcdToStr(Bcd, FormatSettings());
}

TBcd ScaledInt64ToBcd(int64_t Value, int32_t Scale) {
    CheckScale(Scale);
    TBcd r;
    Pack(FromInt64(Value, Scale), r); // at most 63 + 19 digits, all but 64 of them zeros
    return r;
}

int64_t BcdToScaledInt64(const TBcd& Bcd, int32_t Scale) {
    CheckScale(Scale);
    return ToInt64(Unpack(Bcd), Scale, false);
}

TBcd IntegerToBcd(int32_t Value) {
    return ScaledInt64ToBcd(Value, 0);
}
TBcd Int64ToBcd(int64_t Value) {
    return ScaledInt64ToBcd(Value, 0);
}

int64_t BcdToInt64(const TBcd& Bcd, bool Truncate) {
    return ToInt64(Unpack(Bcd), 0, Truncate);
}

int32_t BcdToInteger(const TBcd& Bcd, bool Truncate) {
    const int64_t v = BcdToInt64(Bcd, Truncate);
    // The range is checked after rounding, so 2147483647.5 raises the overflow unless Truncate
    // cuts it to 2147483647.
    if (v < INT32_MIN || v > INT32_MAX) throw EBcdOverflowException(SBcdOverflow);
    return static_cast<int32_t>(v);
}

int32_t BcdCompare(const TBcd& Bcd1, const TBcd& Bcd2) {
    TDecimalText a = Unpack(Bcd1), b = Unpack(Bcd2);
    const bool aNeg = a.Negative && !IsZero(a), bNeg = b.Negative && !IsZero(b);
    if (aNeg != bNeg) return aNeg ? -1 : 1;
    // Align the decimals, then the integer digits, and compare the digit texts.
    const int32_t places = std::max(a.Places, b.Places);
    a.Digits.append(places - a.Places, '0');
    b.Digits.append(places - b.Places, '0');
    const size_t len = std::max(a.Digits.size(), b.Digits.size());
    a.Digits.insert(0, len - a.Digits.size(), '0');
    b.Digits.insert(0, len - b.Digits.size(), '0');
    // With equal lengths, character order is numeric order. Of two negative numbers the one with
    // the larger digits is the smaller, hence the flipped sign.
    const int c = a.Digits.compare(b.Digits);
    const int32_t sign = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return aNeg ? -sign : sign;
}

bool NormalizeBcd(const TBcd& InBcd, TBcd& OutBcd, int32_t Precision, int32_t Places) {
    if (Places < 0 || Places > 63 || Precision < 1 || Precision > MaxFMTBcdFractionSize ||
        Places > Precision)
        return false;
    TDecimalText d = Unpack(InBcd);
    // Rounding comes before the digit check because it can add an integer digit: 99.995 with
    // Precision 4 and Places 2 becomes 100.00 and is refused.
    RoundPlaces(d, Places);
    if (SignificantIntDigits(d) > Precision - Places) return false;
    // Exactly Places decimals: pad with zeros.
    d.Digits.append(Places - d.Places, '0');
    d.Places = Places;
    return Pack(d, OutBcd);
}

bool CurrToBCD(Currency Curr, TBcd& Bcd, int32_t Precision, int32_t Decimals) {
    return NormalizeBcd(ScaledInt64ToBcd(Curr.Raw, 4), Bcd, Precision, Decimals);
}

bool BCDToCurr(const TBcd& Bcd, Currency& Curr) {
    // Only an overflow becomes false; the EBcdException that Unpack raises for a digit above 9
    // still reaches the caller.
    try {
        Curr = Currency::FromRaw(BcdToScaledInt64(Bcd, 4));
        return true;
    } catch (const EBcdOverflowException&) {
        return false;
    }
}

Currency BcdToCurrency(const TBcd& Bcd) {
    return Currency::FromRaw(BcdToScaledInt64(Bcd, 4));
}

// A finite value can still be out of range: 1e300 raises EBcdOverflowException from StrToBcd.
TBcd DoubleToBcd(double Value) {
    if (!std::isfinite(Value))
        throw EBcdException(Format(SInvalidBcdValue, {FloatToStr(Value, TFormatSettings())}));
    const TFormatSettings invariant;
    return StrToBcd(FloatToStr(Value, invariant), invariant);
}

double BcdToDouble(const TBcd& Bcd) {
    const TFormatSettings invariant;
    return StrToFloat(BcdToStr(Bcd, invariant), invariant);
}

} // namespace zemfa
