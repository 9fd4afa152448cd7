/*
 * Turns numbers, booleans and strings into text and back without depending on the C locale, and
 * expands printf-like format strings. Floating-point and Currency values both become a TDecimal, a
 * digit string with a decimal exponent, and the fixed, exponent, general and currency layouts
 * round and print from that alone. Format drives a TFormatter over the format string and sends
 * number arguments through the same helpers. Parsing goes through the TryStrTo functions; the
 * StrTo forms add an EConvertError and the Def forms a fallback value. Overloads without a
 * settings argument read the shared FormatSettings object.
 */
#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace zemfa {

// Rebuilds FWhat from FMessage and has to run after each change of the message. A carriage return
// followed by a line feed is left alone, so a message with only such breaks leaves FWhat empty and
// what() returns FMessage.
void Exception::JoinLines() {
    FWhat.clear();
    for (size_t I = FMessage.find('\r'); I != String::npos; I = FMessage.find('\r', I + 1)) {
        if (I + 1 < FMessage.size() && FMessage[I + 1] == '\n') continue;
        if (FWhat.empty()) FWhat = FMessage;
        FWhat[I] = '\n';
    }
}

TFormatSettings& FormatSettings() {
    // Built on the first call and shared by all callers, so a change made through the reference
    // shows in later conversions that take no settings.
    static TFormatSettings settings;
    return settings;
}

// ---- Text comparison ----

namespace {

// Folds only a to z, so bytes of multi-byte UTF-8 characters, which are 0x80 or above, pass
// unchanged.
unsigned char FoldUpper(char C) {
    const auto u = static_cast<unsigned char>(C);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

unsigned char FoldLower(char C) {
    const auto u = static_cast<unsigned char>(C);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool IsBlank(char C) {
    // The cast matters where char is signed: UTF-8 bytes would be negative there and count as
    // blanks.
    return static_cast<unsigned char>(C) <= ' ';
}

} // namespace

int32_t CompareText(std::string_view S1, std::string_view S2) {
    const size_t n = std::min(S1.size(), S2.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned bytes are subtracted, so the result is a distance, not just -1, 0 or 1, and
        // non-ASCII bytes sort after ASCII ones.
        const int32_t d = FoldUpper(S1[i]) - FoldUpper(S2[i]);
        if (d != 0) return d;
    }
    return S1.size() < S2.size() ? -1 : (S1.size() > S2.size() ? 1 : 0);
}

bool SameText(std::string_view S1, std::string_view S2) {
    // Names are mostly compared with themselves, spelled alike.
    return S1.size() == S2.size() && (S1 == S2 || CompareText(S1, S2) == 0);
}

int32_t CompareStr(std::string_view S1, std::string_view S2) {
    const int c = S1.compare(S2);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameStr(std::string_view S1, std::string_view S2) {
    return S1 == S2;
}

String UpperCase(std::string_view S) {
    String r(S);
    for (char& c : r)
        c = static_cast<char>(FoldUpper(c));
    return r;
}

String LowerCase(std::string_view S) {
    String r(S);
    for (char& c : r)
        c = static_cast<char>(FoldLower(c));
    return r;
}

String TrimLeft(std::string_view S) {
    size_t b = 0;
    while (b < S.size() && IsBlank(S[b]))
        ++b;
    return String(S.substr(b));
}

String TrimRight(std::string_view S) {
    size_t e = S.size();
    while (e > 0 && IsBlank(S[e - 1]))
        --e;
    return String(S.substr(0, e));
}

String QuotedStr(std::string_view S) {
    String Result;
    Result.reserve(S.size() + 2);
    Result += '\'';
    for (const char C : S) {
        if (C == '\'') Result += '\'';
        Result += C;
    }
    Result += '\'';
    return Result;
}

String Trim(std::string_view S) {
    size_t b = 0, e = S.size();
    while (b < e && IsBlank(S[b]))
        ++b;
    while (e > b && IsBlank(S[e - 1]))
        --e;
    return String(S.substr(b, e - b));
}

// ---- Integers ----

String IntToStr(int64_t Value) {
    return std::to_string(Value);
}
String UIntToStr(uint64_t Value) {
    return std::to_string(Value);
}

namespace {

String HexDigits(uint64_t Value, int32_t Digits) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, Value, 16);
    String r(buf, res.ptr);
    for (char& c : r)
        c = static_cast<char>(FoldUpper(c));
    if (Digits > static_cast<int32_t>(r.size())) r.insert(0, Digits - r.size(), '0');
    return r;
}

// Reads the integer text of StrToInt; Bits is 32 or 64. Hex text may use the full
// unsigned range of the width, as in the class library.
bool ParseInteger(std::string_view S, int Bits, int64_t& Value) {
    size_t i = 0;
    while (i < S.size() && (S[i] == ' ' || S[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+')) negative = S[i++] == '-';
    int base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    } else if (i < S.size() && (S[i] == 'x' || S[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= S.size()) return false;
    uint64_t magnitude = 0;
    // Reading into an unsigned 64-bit value takes no sign, so a second one, as in "+-5", fails.
    // Text left over, trailing blanks included, fails as well, and so does a number beyond 64
    // bits.
    auto res = std::from_chars(S.data() + i, S.data() + S.size(), magnitude, base);
    if (res.ec != std::errc() || res.ptr != S.data() + S.size()) return false;
    const uint64_t signedLimit = Bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
    if (base == 16) {
        if (Bits == 32 && magnitude > 0xFFFFFFFFull) return false;
        // The top bit of the width becomes the sign: with 32 bits "$FFFFFFFF" is -1 and
        // "$7FFFFFFF" is 2147483647.
        const int64_t v = Bits == 32 ? static_cast<int32_t>(static_cast<uint32_t>(magnitude))
                                     : static_cast<int64_t>(magnitude);
        // Negating as unsigned avoids signed overflow on the lowest value. With 32 bits
        // "-$80000000" first gives 2147483648, which the cast below turns back into -2147483648.
        Value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
        if (Bits == 32) Value = static_cast<int32_t>(Value);
        return true;
    }
    // The negative range reaches one further: with 32 bits "-2147483648" passes and "2147483648"
    // does not.
    if (magnitude > signedLimit + (negative ? 1 : 0)) return false;
    Value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

} // namespace

String IntToHex(int32_t Value, int32_t Digits) {
    return HexDigits(static_cast<uint32_t>(Value), Digits);
}
String IntToHex(uint32_t Value, int32_t Digits) {
    return HexDigits(Value, Digits);
}
String IntToHex(int64_t Value, int32_t Digits) {
    return HexDigits(static_cast<uint64_t>(Value), Digits);
}
String IntToHex(uint64_t Value, int32_t Digits) {
    return HexDigits(Value, Digits);
}

bool TryStrToInt(const String& S, int32_t& Value) {
    int64_t v = 0;
    if (!ParseInteger(S, 32, v)) return false;
    Value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(const String& S, int64_t& Value) {
    return ParseInteger(S, 64, Value);
}

int32_t StrToInt(const String& S) {
    int32_t v = 0;
    // Format receives S as an argument, so a percent sign in the bad text is printed as it stands.
    if (!TryStrToInt(S, v)) throw EConvertError(Format(SInvalidInteger, {S}));
    return v;
}

int64_t StrToInt64(const String& S) {
    int64_t v = 0;
    if (!TryStrToInt64(S, v)) throw EConvertError(Format(SInvalidInteger, {S}));
    return v;
}

int32_t StrToIntDef(const String& S, int32_t Default) {
    int32_t v = 0;
    return TryStrToInt(S, v) ? v : Default;
}

int64_t StrToInt64Def(const String& S, int64_t Default) {
    int64_t v = 0;
    return TryStrToInt64(S, v) ? v : Default;
}

// ---- Booleans ----

String BoolToStr(bool B, bool UseBoolStrs) {
    if (UseBoolStrs) return B ? "True" : "False";
    return B ? "-1" : "0";
}

bool TryStrToBool(const String& S, bool& Value) {
    if (SameText(S, "True")) {
        Value = true;
        return true;
    }
    if (SameText(S, "False")) {
        Value = false;
        return true;
    }
    // Other text must parse as a number under the shared settings, so "-1" and "2" are true and
    // "0" is false.
    double number = 0;
    if (!TryStrToFloat(S, number)) return false;
    Value = number != 0;
    return true;
}

bool StrToBool(const String& S) {
    bool v = false;
    if (!TryStrToBool(S, v)) throw EConvertError(Format(SInvalidBoolean, {S}));
    return v;
}

// ---- Floating point ----

namespace {

// A decimal value 0.Digits x 10^Exponent; Digits has no trailing zeros and is empty
// for zero.
struct TDecimal {
    // 1500 is held as Digits "15" with Exponent 4, and 0.05 as "5" with Exponent -1. Digits also
    // stays empty for infinities and NaN, so test those flags before taking an empty string for
    // zero.
    bool Negative = false;
    bool Infinite = false;
    bool NaN = false;
    String Digits;
    int32_t Exponent = 0;
};

// Restores the rule that Digits has no trailing zeros; code that changes the digits calls it last.
// Zero gets Exponent 0 but keeps its Negative flag, so the layouts check for empty Digits before
// they print a minus sign.
void StripTrailingZeros(TDecimal& D) {
    while (!D.Digits.empty() && D.Digits.back() == '0')
        D.Digits.pop_back();
    if (D.Digits.empty()) D.Exponent = 0;
}

// 17 significant digits hold every double exactly enough to round from.
TDecimal DecimalOf(double Value) {
    TDecimal d;
    d.Negative = std::signbit(Value);
    if (std::isnan(Value)) {
        d.NaN = true;
        d.Negative = false;
        return d;
    }
    if (std::isinf(Value)) {
        d.Infinite = true;
        return d;
    }
    if (Value == 0) {
        d.Negative = false;
        return d;
    }
    char buf[48];
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 16);
    const std::string_view text(buf, res.ptr - buf);
    // With 16 decimals the text has the shape d.ddde+XX, so the digits are the first character and
    // those from index 2 up to the 'e'.
    const size_t e = text.find('e');
    d.Digits.push_back(text[0]);
    d.Digits.append(text.substr(2, e - 2));
    int32_t exp10 = 0;
    const char* expBegin = text.data() + e + 1;
    if (*expBegin == '+') ++expBegin;
    std::from_chars(expBegin, text.data() + text.size(), exp10);
    // The text has one digit before the point and TDecimal none, so the exponent goes up by one:
    // 1.5e+03 becomes 0.15 x 10^4.
    d.Exponent = exp10 + 1;
    StripTrailingZeros(d);
    return d;
}

TDecimal DecimalOf(Currency Value) {
    TDecimal d;
    d.Negative = Value.Raw < 0;
    const uint64_t magnitude =
        d.Negative ? 0 - static_cast<uint64_t>(Value.Raw) : static_cast<uint64_t>(Value.Raw);
    if (magnitude == 0) {
        d.Negative = false;
        return d;
    }
    d.Digits = std::to_string(magnitude);
    // Raw counts ten-thousandths, hence the 4: 12.5 has Raw 125000, six digits, so Exponent is 2
    // and Digits ends as "125".
    d.Exponent = static_cast<int32_t>(d.Digits.size()) - 4;
    StripTrailingZeros(d);
    return d;
}

// Keeps the first Keep digits, rounding halves away from zero.
void RoundDigits(TDecimal& D, int32_t Keep) {
    if (Keep >= static_cast<int32_t>(D.Digits.size())) return;
    // The digit that would decide the rounding lies before the first one and is 0, so the value
    // rounds to zero.
    if (Keep < 0) {
        D.Digits.clear();
        StripTrailingZeros(D);
        return;
    }
    // Only this first dropped digit decides. Keep may be 0: 0.5 to no decimals has Digits "5" and
    // Exponent 0, becomes "1" with Exponent 1, and prints as 1.
    const bool up = D.Digits[Keep] >= '5';
    D.Digits.resize(Keep);
    if (up) {
        int32_t i = Keep - 1;
        // The carry runs left through nines. Keeping 2 digits of "999" turns "99" into "00", puts
        // a 1 in front and raises Exponent by one; the strip below leaves "1".
        while (i >= 0 && D.Digits[i] == '9')
            D.Digits[i--] = '0';
        if (i < 0) {
            D.Digits.insert(D.Digits.begin(), '1');
            ++D.Exponent;
        } else {
            ++D.Digits[i];
        }
    }
    StripTrailingZeros(D);
}

// Positions outside the stored digits read as 0, which stands in for stripped trailing zeros and,
// with a negative Pos, for zeros right after the decimal point.
char DigitAt(const TDecimal& D, int32_t Pos) {
    return Pos >= 0 && Pos < static_cast<int32_t>(D.Digits.size()) ? D.Digits[Pos] : '0';
}

String ExponentText(int32_t Exp, int32_t MinDigits, bool PlusSign) {
    String r = Exp < 0 ? "-" : (PlusSign ? "+" : "");
    String digits = std::to_string(Exp < 0 ? -Exp : Exp);
    MinDigits = std::clamp(MinDigits, 0, 4);
    if (MinDigits > static_cast<int32_t>(digits.size()))
        digits.insert(0, MinDigits - digits.size(), '0');
    return r + digits;
}

String SpecialText(const TDecimal& D) {
    if (D.NaN) return "NAN";
    return D.Negative ? "-INF" : "INF";
}

String FormatGeneral(TDecimal D, int32_t Precision, int32_t Digits, char Sep) {
    Precision = std::clamp(Precision, 1, 18);
    RoundDigits(D, Precision);
    if (D.Digits.empty()) return "0";
    String r = D.Negative ? "-" : "";
    const auto len = static_cast<int32_t>(D.Digits.size());
    // A positive Exponent counts the digits before the point. With Precision 15, 1E14 is written
    // out and 1E15 switches to the exponent form; below one, 0.00001 is written out and 0.000001
    // becomes 1E-6.
    if (D.Exponent > Precision || D.Exponent < -4) {
        r += D.Digits[0];
        if (len > 1) {
            r += Sep;
            r.append(D.Digits, 1);
        }
        return r + "E" + ExponentText(D.Exponent - 1, Digits, false);
    }
    if (D.Exponent <= 0) {
        r += '0';
        r += Sep;
        r.append(-D.Exponent, '0');
        return r + D.Digits;
    }
    for (int32_t i = 0; i < D.Exponent; ++i)
        r += DigitAt(D, i);
    if (len > D.Exponent) {
        r += Sep;
        r.append(D.Digits, D.Exponent);
    }
    return r;
}

// Prints exactly Precision digits, padding with zeros, and always signs the exponent: 1234.5 with
// Precision 5 and Digits 3 gives "1.2345E+003".
String FormatExponent(TDecimal D, int32_t Precision, int32_t Digits, char Sep) {
    Precision = std::clamp(Precision, 1, 18);
    RoundDigits(D, Precision);
    String r = D.Negative && !D.Digits.empty() ? "-" : "";
    r += DigitAt(D, 0);
    if (Precision > 1) {
        r += Sep;
        for (int32_t i = 1; i < Precision; ++i)
            r += DigitAt(D, i);
    }
    // Zero would otherwise show an exponent of -1, because its stored Exponent is 0.
    const int32_t exp = D.Digits.empty() ? 0 : D.Exponent - 1;
    return r + "E" + ExponentText(exp, Digits, true);
}

// Digits of the fixed form without sign; Thousands 0 means none.
String FixedDigits(TDecimal& D, int32_t Decimals, char Sep, char Thousands) {
    Decimals = std::clamp(Decimals, 0, 18);
    // Exponent digits stand before the point, so this keeps Exponent + Decimals of them. The
    // rounding changes the caller's D, which FormatDecimal relies on to see whether anything but
    // zero is left.
    RoundDigits(D, D.Exponent + Decimals);
    String intPart;
    if (D.Exponent <= 0 || D.Digits.empty()) {
        intPart = "0";
    } else {
        for (int32_t i = 0; i < D.Exponent; ++i)
            intPart += DigitAt(D, i);
    }
    String r;
    if (Thousands != 0) {
        const size_t n = intPart.size();
        for (size_t i = 0; i < n; ++i) {
            // A separator goes in wherever a multiple of three digits is still to come: in 1234
            // that holds at i = 1, giving 1,234.
            if (i > 0 && (n - i) % 3 == 0) r += Thousands;
            r += intPart[i];
        }
    } else {
        r = intPart;
    }
    if (Decimals > 0) {
        r += Sep;
        for (int32_t i = 0; i < Decimals; ++i)
            r += DigitAt(D, D.Exponent + i);
    }
    return r;
}

// Number comes without its sign; the case picked places the sign or brackets. Format 0 and values
// outside the table share the default branch.
String ApplyCurrencyFormat(const String& Number, bool Negative, const TFormatSettings& S) {
    const String& c = S.CurrencyString;
    if (!Negative) {
        switch (S.CurrencyFormat) {
        case 1:
            return Number + c;
        case 2:
            return c + " " + Number;
        case 3:
            return Number + " " + c;
        default:
            return c + Number;
        }
    }
    switch (S.NegCurrFormat) {
    case 1:
        return "-" + c + Number;
    case 2:
        return c + "-" + Number;
    case 3:
        return c + Number + "-";
    case 4:
        return "(" + Number + c + ")";
    case 5:
        return "-" + Number + c;
    case 6:
        return Number + "-" + c;
    case 7:
        return Number + c + "-";
    case 8:
        return "-" + Number + " " + c;
    case 9:
        return "-" + c + " " + Number;
    case 10:
        return Number + " " + c + "-";
    case 11:
        return c + " " + Number + "-";
    case 12:
        return c + " -" + Number;
    case 13:
        return Number + "- " + c;
    case 14:
        return "(" + c + " " + Number + ")";
    case 15:
        return "(" + Number + " " + c + ")";
    default:
        return "(" + c + Number + ")";
    }
}

String FormatDecimal(TDecimal D, TFloatFormat Fmt, int32_t Precision, int32_t Digits,
                     const TFormatSettings& S) {
    if (D.NaN || D.Infinite) return SpecialText(D);
    const char sep = S.DecimalSeparator;
    switch (Fmt) {
    case ffExponent:
        return FormatExponent(D, Precision, Digits, sep);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // Too many integer digits for the precision: the class library falls back to
        // the general form.
        if (!D.Digits.empty() && D.Exponent > std::clamp(Precision, 1, 18))
            return FormatGeneral(D, Precision, 0, sep);
        const char thousands = Fmt == ffFixed ? 0 : S.ThousandSeparator;
        String number = FixedDigits(D, Digits, sep, thousands);
        // Read after FixedDigits has rounded D: -0.004 with 2 decimals is zero by now and prints
        // "0.00" without a minus sign.
        const bool negative = D.Negative && !D.Digits.empty();
        if (Fmt == ffCurrency) return ApplyCurrencyFormat(number, negative, S);
        return negative ? "-" + number : number;
    }
    default:
        return FormatGeneral(D, Precision, Digits, sep);
    }
}

// Locale-free strtod: the "C" locale object is made once and never installed.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

String FloatToStrF(double Value, TFloatFormat Format, int32_t Precision, int32_t Digits,
                   const TFormatSettings& Settings) {
    return FormatDecimal(DecimalOf(Value), Format, Precision, Digits, Settings);
}

String FloatToStrF(double Value, TFloatFormat Format, int32_t Precision, int32_t Digits) {
    return FloatToStrF(Value, Format, Precision, Digits, FormatSettings());
}

String FloatToStr(double Value, const TFormatSettings& Settings) {
    // Fifteen digits hide binary noise: the sum 0.1 + 0.2 is stored as 0.30000000000000004 and
    // prints as 0.3.
    return FloatToStrF(Value, ffGeneral, 15, 0, Settings);
}

String FloatToStr(double Value) {
    return FloatToStr(Value, FormatSettings());
}

// Checks the characters by hand and copies them into text with '.' as the separator, the form
// strtod_l expects in the "C" locale. Value is written only on success.
bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& Settings) {
    const String t = Trim(S);
    String text;
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) text += t[i++];
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        text += t[i++], ++digits;
    if (i < t.size() && t[i] == Settings.DecimalSeparator) {
        text += '.';
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            text += t[i++], ++digits;
    }
    // The count covers both sides of the separator, so ".5" and "5." pass under the default
    // settings but "." alone does not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        text += t[i++];
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) text += t[i++];
        size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            text += t[i++], ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    char* end = nullptr;
    const double v = strtod_l(text.c_str(), &end, CLocale());
    // strtod_l returns infinity for a number too large for a double, such as 1E400.
    if (std::isinf(v)) return false;
    Value = v;
    return true;
}

bool TryStrToFloat(const String& S, double& Value) {
    return TryStrToFloat(S, Value, FormatSettings());
}

double StrToFloat(const String& S, const TFormatSettings& Settings) {
    double v = 0;
    if (!TryStrToFloat(S, v, Settings)) throw EConvertError(Format(SInvalidFloat, {S}));
    return v;
}

double StrToFloat(const String& S) {
    return StrToFloat(S, FormatSettings());
}

double StrToFloatDef(const String& S, double Default) {
    double v = 0;
    return TryStrToFloat(S, v) ? v : Default;
}

// ---- Format ----

namespace {

size_t Utf8Length(std::string_view S) {
    size_t n = 0;
    for (char c : S)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Byte length of the first Chars characters.
size_t Utf8Prefix(std::string_view S, size_t Chars) {
    size_t i = 0;
    while (i < S.size() && Chars > 0) {
        ++i;
        // Takes the rest of a multi-byte character along, so a cut does not split it.
        while (i < S.size() && (static_cast<unsigned char>(S[i]) & 0xC0) == 0x80)
            ++i;
        --Chars;
    }
    return i;
}

// Walks the format string once. FPos is the read position and FArg the next argument; the parsing
// methods move both as they go, so the order of their calls matters. The object keeps views of the
// caller's format and arguments, so it must not outlive the Format call.
class TFormatter {
public:
    TFormatter(std::string_view Fmt, std::initializer_list<TVarRec> Args,
               const TFormatSettings& Settings)
        : FFmt(Fmt), FArgs(Args), FSettings(Settings) {}

    String Run() {
        String out;
        size_t i = 0;
        while (i < FFmt.size()) {
            const size_t pct = FFmt.find('%', i);
            out.append(FFmt.substr(i, pct == std::string_view::npos ? pct : pct - i));
            if (pct == std::string_view::npos) break;
            FPos = pct + 1;
            out += Specifier();
            i = FPos;
        }
        return out;
    }

private:
    std::string_view FFmt;
    std::initializer_list<TVarRec> FArgs;
    const TFormatSettings& FSettings;
    size_t FPos = 0;
    size_t FArg = 0;

    [[noreturn]] void Invalid() const {
        throw EConvertError(Format(SInvalidFormat, {FFmt}, FSettings));
    }

    const TVarRec& NextArg() {
        if (FArg >= FArgs.size()) throw EConvertError(Format(SArgumentMissing, {FFmt}, FSettings));
        return FArgs.begin()[FArg++];
    }

    char Peek() const { return FPos < FFmt.size() ? FFmt[FPos] : '\0'; }

    // A number or "*" (taken from the arguments); false when neither is there.
    bool Number(int32_t& Value) {
        if (Peek() == '*') {
            ++FPos;
            // The star uses up an argument before the value does: "%*.*f" takes width, precision
            // and value in that order.
            const TVarRec& a = NextArg();
            if (a.Kind() != TVarRec::vtInteger) Invalid();
            Value = static_cast<int32_t>(a.AsInt64());
            return true;
        }
        if (Peek() < '0' || Peek() > '9') return false;
        Value = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            // The cap of 1048576 keeps the next multiplication by ten within int, however many
            // digits follow.
            Value = std::min(Value * 10 + (Peek() - '0'), 1 << 20);
            ++FPos;
        }
        return true;
    }

    String Specifier() {
        if (Peek() == '%') {
            ++FPos;
            return "%";
        }
        int32_t first = 0, width = -1, prec = -1;
        bool left = false;
        // A leading number is an index if a colon follows and a width otherwise: "%1:5s" sets FArg
        // to 1 and then reads width 5, while "%5d" has its width at once.
        bool hasFirst = Number(first);
        if (hasFirst && Peek() == ':') {
            ++FPos;
            // Later specifiers go on from here, so after "%0:s" a plain "%s" takes argument 1.
            FArg = static_cast<size_t>(std::max(first, 0));
            hasFirst = false;
        }
        if (hasFirst) {
            width = first;
        } else {
            if (Peek() == '-') {
                left = true;
                ++FPos;
            }
            if (!Number(width)) width = -1;
        }
        if (Peek() == '.') {
            ++FPos;
            // A bare point means precision 0, whereas -1 stands for no precision given.
            if (!Number(prec)) prec = 0;
        }
        if (FPos >= FFmt.size()) Invalid();
        const char type = static_cast<char>(FoldUpper(FFmt[FPos++]));
        String text = Convert(type, prec);
        // Width is counted in UTF-8 characters, so a two-byte letter takes up one column of the
        // padding.
        const auto len = static_cast<int32_t>(Utf8Length(text));
        if (width > len) {
            const String pad(width - len, ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    static String MinDigits(String Digits, int32_t Prec) {
        if (Prec > static_cast<int32_t>(Digits.size())) Digits.insert(0, Prec - Digits.size(), '0');
        return Digits;
    }

    String Convert(char Type, int32_t Prec) {
        // The argument is taken before the type is looked at, so a stray percent sign with no
        // arguments left reports a missing argument rather than an invalid format.
        const TVarRec& a = NextArg();
        const auto kind = a.Kind();
        const bool integer =
            kind == TVarRec::vtInteger || kind == TVarRec::vtInt64 || kind == TVarRec::vtUInt64;
        switch (Type) {
        case 'D': {
            if (!integer) Invalid();
            if (kind == TVarRec::vtUInt64) return MinDigits(std::to_string(a.AsUInt64()), Prec);
            const int64_t v = a.AsInt64();
            // The magnitude is padded on its own, so -7 with precision 4 gives "-0007"; negating
            // as unsigned covers the lowest int64_t.
            const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            return (v < 0 ? "-" : "") + MinDigits(std::to_string(mag), Prec);
        }
        case 'U':
        case 'X': {
            if (!integer) Invalid();
            uint64_t v = a.AsUInt64();
            // A negative argument of 32 bits or less was stored sign-extended; cutting it back
            // makes -1 print as 4294967295 or FFFFFFFF.
            if (kind == TVarRec::vtInteger) v = static_cast<uint32_t>(a.AsInt64());
            if (Type == 'U') return MinDigits(std::to_string(v), Prec);
            return HexDigits(v, Prec);
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N':
        case 'M':
            return FloatText(Type, a, Prec);
        case 'P':
            if (kind != TVarRec::vtPointer) Invalid();
            return HexDigits(reinterpret_cast<uintptr_t>(a.AsPointer()), sizeof(void*) * 2);
        case 'S': {
            String s;
            if (kind == TVarRec::vtString) {
                s = String(a.AsText());
            } else if (kind == TVarRec::vtChar) {
                s = String(1, static_cast<char>(a.AsInt64()));
            } else {
                Invalid();
            }
            if (Prec >= 0) s.resize(Utf8Prefix(s, static_cast<size_t>(Prec)));
            return s;
        }
        default:
            Invalid();
        }
    }

    // Accepts floating-point and Currency arguments only, so an integer passed to "%f" raises the
    // format error. A missing precision arrives as a negative Prec.
    String FloatText(char Type, const TVarRec& A, int32_t Prec) {
        TDecimal d;
        if (A.Kind() == TVarRec::vtExtended) {
            d = DecimalOf(A.AsExtended());
        } else if (A.Kind() == TVarRec::vtCurrency) {
            // The raw integer goes straight to DecimalOf, so no binary rounding touches a Currency
            // amount.
            d = DecimalOf(Currency::FromRaw(A.AsInt64()));
        } else {
            Invalid();
        }
        // Prec is the number of significant digits for E and G but the number of decimals for F, N
        // and M, which pass 18 as the precision.
        switch (Type) {
        case 'E':
            return FormatDecimal(d, ffExponent, Prec < 0 ? 15 : Prec, 3, FSettings);
        case 'F':
            return FormatDecimal(d, ffFixed, 18, Prec < 0 ? 2 : Prec, FSettings);
        case 'G':
            return FormatDecimal(d, ffGeneral, Prec < 0 ? 15 : Prec, 3, FSettings);
        case 'N':
            return FormatDecimal(d, ffNumber, 18, Prec < 0 ? 2 : Prec, FSettings);
        default:
            return FormatDecimal(d, ffCurrency, 18, Prec < 0 ? FSettings.CurrencyDecimals : Prec,
                                 FSettings);
        }
    }
};

} // namespace

String Format(std::string_view Fmt, std::initializer_list<TVarRec> Args,
              const TFormatSettings& Settings) {
    return TFormatter(Fmt, Args, Settings).Run();
}

String Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
    return Format(Fmt, Args, FormatSettings());
}

} // namespace zemfa
