#include "rtl/SQLCasts.h"

#include "rtl/DateUtils.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

namespace zemfa {

namespace {

// The longest text (in bytes, blanks at its end not counted) that the server reads as a
// number, and as a date, time or truth value.
constexpr size_t NumberTextRoom = 52;
constexpr size_t WordTextRoom = 102;
// Exponents from this on overflow whatever they scale.
constexpr int32_t ExponentLimit = 3276;

[[noreturn]] void RaiseSQLCastError(const String& Detail) {
    throw EJexError(SQLCodeConversionError, ErrorNumberConversionError,
                    "Dynamic SQL Error\rSQL error code = -303\r" + Detail, SConversionSQLErrorMsg);
}

void CheckTextRoom(std::string_view Text, size_t Room) {
    size_t Kept = Text.size();
    while (Kept > 0 && Text[Kept - 1] == ' ')
        --Kept;
    if (Kept > Room) RaiseSQLTruncation(Room, Text.size());
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

void SkipBlanks(std::string_view Text, size_t& P) {
    while (P < Text.size() && Text[P] == ' ')
        ++P;
}

// Blanks, then nothing: the end of a number.
void ExpectEnd(std::string_view Text, size_t& P) {
    SkipBlanks(Text, P);
    if (P < Text.size()) RaiseSQLConversionError(Text);
}

int32_t HexDigit(char C) {
    if (IsDigit(C)) return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

// Number text as the server splits it: Value x 10^Exponent.
struct TTextNumber {
    int64_t Value = 0;
    int32_t Exponent = 0;
};

// The digits after 0x: up to 16 of them (trailing blanks counted), up to 8 read as a
// 32-bit value, more as a 64-bit one.
int64_t ReadHexNumber(std::string_view Text, size_t P, bool Wide) {
    size_t Q = P;
    while (Q < Text.size() && Text[Q] != '\0' && Text[Q] != ' ')
        ++Q;
    const size_t DigitsEnd = Q;
    SkipBlanks(Text, Q);
    if (Q != Text.size() || Text.size() - P > 16) RaiseSQLConversionError(Text);
    uint64_t Bits = 0;
    for (size_t I = P; I < DigitsEnd; ++I) {
        const int32_t Nibble = HexDigit(Text[I]);
        if (Nibble < 0) RaiseSQLConversionError(Text);
        Bits = Bits << 4 | static_cast<uint64_t>(Nibble);
    }
    const int64_t Value =
        DigitsEnd - P <= 8 ? int64_t{static_cast<int32_t>(Bits)} : static_cast<int64_t>(Bits);
    if (!Wide && (Value < INT32_MIN || Value > INT32_MAX)) RaiseSQLOverflow();
    return Value;
}

// The exponent after 'e': its digits with an optional sign, blanks after them.
int32_t ReadExponent(std::string_view Text, size_t P) {
    int32_t Exponent = 0;
    int32_t Sign = 0;
    bool DigitSeen = false;
    for (; P < Text.size(); ++P) {
        const char C = Text[P];
        if (IsDigit(C)) {
            DigitSeen = true;
            Exponent = Exponent * 10 + (C - '0');
            if (Exponent >= ExponentLimit) RaiseSQLOverflow();
        } else if ((C == '-' || C == '+') && !DigitSeen && Sign == 0) {
            Sign = C == '-' ? -1 : 1;
        } else if (C == ' ') {
            ExpectEnd(Text, P);
        } else {
            RaiseSQLConversionError(Text);
        }
    }
    if (!DigitSeen) RaiseSQLConversionError(Text);
    return Sign == -1 ? -Exponent : Exponent;
}

// Every digit is read into one integer of the storage's width (Wide: 64 bits, else 32),
// decimals included; one more digit than it holds overflows.
TTextNumber DecomposeNumber(std::string_view Text, bool Wide) {
    size_t P = 0;
    SkipBlanks(Text, P);
    if (P + 2 < Text.size() && Text[P] == '0' && (Text[P + 1] == 'x' || Text[P + 1] == 'X'))
        return {ReadHexNumber(Text, P + 2, Wide), 0};
    const uint64_t LimitBy10 = uint64_t(Wide ? INT64_MAX : INT32_MAX) / 10;
    uint64_t Magnitude = 0;
    TTextNumber Result;
    int32_t Sign = 0;
    bool DigitSeen = false, Fraction = false;
    for (; P < Text.size(); ++P) {
        const char C = Text[P];
        if (IsDigit(C)) {
            DigitSeen = true;
            // The last digit may reach the lowest value, one beyond the highest.
            if (Magnitude >= LimitBy10 && (Magnitude > LimitBy10 || C > (Sign == -1 ? '8' : '7')))
                RaiseSQLOverflow();
            Magnitude = Magnitude * 10 + static_cast<uint64_t>(C - '0');
            if (Fraction) --Result.Exponent;
        } else if (C == '.') {
            if (Fraction) RaiseSQLConversionError(Text);
            Fraction = true;
        } else if ((C == '-' || C == '+') && !DigitSeen && Sign == 0 && !Fraction) {
            Sign = C == '-' ? -1 : 1;
        } else if (C == 'e' || C == 'E') {
            break;
        } else if (C == ' ') {
            ExpectEnd(Text, P);
        } else {
            RaiseSQLConversionError(Text);
        }
    }
    if (!DigitSeen) RaiseSQLConversionError(Text);
    Result.Value = static_cast<int64_t>(Sign == -1 ? 0 - Magnitude : Magnitude);
    if (P < Text.size()) Result.Exponent += ReadExponent(Text, P + 1);
    return Result;
}

// The server's powers of ten for scaling a double: two table entries multiplied, not
// always the double nearest to the power.
double PowerOfTen(int32_t Exponent) {
    static constexpr double Upper[] = {1e0,   1e32,  1e64,  1e96,  1e128,
                                       1e160, 1e192, 1e224, 1e256, 1e288};
    static constexpr double Lower[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23,
                                       1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
    return Lower[Exponent & 0x1F] * Upper[Exponent >> 5];
}

int64_t CheckStorage(int64_t Value, int32_t Bits) {
    if ((Bits <= 16 && Value != static_cast<int16_t>(Value)) ||
        (Bits <= 32 && Value != static_cast<int32_t>(Value)))
        RaiseSQLOverflow();
    return Value;
}

} // namespace

void RaiseSQLConversionError(std::string_view Text) {
    // The server's message quotes the text up to a zero character.
    RaiseSQLCastError("conversion error from string \"" + String(Text.substr(0, Text.find('\0'))) +
                      "\"");
}

void RaiseSQLOverflow() {
    RaiseSQLCastError(
        "arithmetic exception, numeric overflow, or string truncation\rnumeric value is out of "
        "range");
}

void RaiseSQLTruncation(size_t Expected, size_t Actual) {
    RaiseSQLCastError("arithmetic exception, numeric overflow, or string truncation\rstring right "
                      "truncation\rexpected length " +
                      std::to_string(Expected) + ", actual " + std::to_string(Actual));
}

void CheckSQLNumberText(const Variant& Value) {
    if (!VarIsStr(Value)) return;
    const String Text = Value.AsString();
    if (SameText(Text, "True") || SameText(Text, "False")) RaiseSQLConversionError(Text);
}

// ---- Exact numbers ----

int64_t SQLTextToScaled(std::string_view Text, int32_t Bits, int32_t Scale) {
    CheckTextRoom(Text, NumberTextRoom);
    const bool Wide = Bits > 32;
    const TTextNumber Number = DecomposeNumber(Text, Wide);
    int64_t Value = Number.Value;
    // Digits to drop (rounding at the first of them) or zeros to add.
    int64_t Shift = -int64_t{Scale} - Number.Exponent;
    if (Shift > 0) {
        int64_t Dropped = 0;
        for (; Shift > 0; --Shift) {
            if (Shift == 1) Dropped = Value % 10;
            Value /= 10;
        }
        if (Dropped > 4)
            ++Value;
        else if (Dropped < -4)
            --Value;
    } else {
        const int64_t Limit = (Wide ? INT64_MAX : INT32_MAX) / 10;
        for (; Shift < 0; ++Shift) {
            if (Value > Limit || Value < -Limit) RaiseSQLOverflow();
            Value *= 10;
        }
    }
    return CheckStorage(Value, Bits);
}

int64_t SQLDoubleToScaled(double Value, int32_t Bits, int32_t Scale) {
    if (Scale < 0)
        Value /= PowerOfTen(-Scale);
    else if (Scale > 0)
        Value *= PowerOfTen(Scale);
    // The server adds a hair more than the half.
    constexpr double Half = 0.5 + 1e-14;
    Value += Value > 0 ? Half : -Half;
    if (Bits <= 32) {
        // Within a unit beyond either end rounds to that end.
        if (!(Value > double(INT32_MIN) - 1.0 && Value < double(INT32_MAX) + 1.0))
            RaiseSQLOverflow();
        const double Kept = std::clamp(Value, double(INT32_MIN), double(INT32_MAX));
        return CheckStorage(static_cast<int32_t>(Kept), Bits);
    }
    // 2^63 itself is refused: the server's own cast would wrap it to the other sign.
    if (!(Value >= -0x1p63 && Value < 0x1p63)) RaiseSQLOverflow();
    return static_cast<int64_t>(Value);
}

// ---- Floating point and truth values ----

double SQLTextToDouble(std::string_view Text) {
    CheckTextRoom(Text, NumberTextRoom);
    size_t P = 0;
    SkipBlanks(Text, P);
    double Value = 0;
    int32_t Decimals = 0, Sign = 0;
    bool DigitSeen = false, PastSign = false, Fraction = false;
    for (; P < Text.size(); ++P) {
        const char C = Text[P];
        if (IsDigit(C)) {
            DigitSeen = PastSign = true;
            if (Fraction) ++Decimals;
            // Two steps: the server's own rounding, never a fused multiply-add.
            const double Shifted = Value * 10.0;
            Value = Shifted + (C - '0');
        } else if (C == '.') {
            PastSign = true;
            if (Fraction) RaiseSQLConversionError(Text);
            Fraction = true;
        } else if ((C == '-' || C == '+') && !PastSign) {
            Sign = C == '-' ? -1 : 1;
            PastSign = true;
        } else if (C == 'e' || C == 'E') {
            break;
        } else if (C == ' ') {
            ExpectEnd(Text, P);
        } else {
            RaiseSQLConversionError(Text);
        }
    }
    if (!DigitSeen) RaiseSQLConversionError(Text);
    if (Sign == -1) Value = -Value;
    if (P < Text.size()) Decimals -= ReadExponent(Text, P + 1);
    if (std::abs(Decimals) > DBL_MAX_10_EXP) RaiseSQLOverflow();
    if (Decimals > 0)
        Value /= PowerOfTen(Decimals);
    else if (Decimals < 0)
        Value *= PowerOfTen(-Decimals);
    if (std::isinf(Value)) RaiseSQLOverflow();
    return Value;
}

float SQLTextToFloat(std::string_view Text) {
    const double Value = SQLTextToDouble(Text);
    if (std::fabs(Value) > FLT_MAX) RaiseSQLOverflow();
    return static_cast<float>(Value);
}

bool SQLTextToBoolean(std::string_view Text) {
    CheckTextRoom(Text, WordTextRoom);
    std::string_view Word = Text;
    const auto Space = [](char C) {
        return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r';
    };
    while (!Word.empty() && Space(Word.front()))
        Word.remove_prefix(1);
    while (!Word.empty() && Space(Word.back()))
        Word.remove_suffix(1);
    if (SameText(String(Word), "TRUE")) return true;
    if (SameText(String(Word), "FALSE")) return false;
    RaiseSQLConversionError(Text);
}

// ---- Dates and times ----

namespace {

// The parts of a date and time text: year, month, day, hours, minutes, seconds and
// fraction, in the order read. Digits[I] counts the digits of part I: 0 for a part not
// given, EnglishMonth for a month by name.
constexpr int32_t EnglishMonth = -1;

struct TStampParts {
    uint16_t Values[7] = {};
    int32_t Digits[7] = {};
    int32_t Count = 0; // parts begun
    bool MonthNamed = false;
    bool DotSeen = false;
};

bool IsLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

bool IsSpaceOrTab(char C) {
    return C == ' ' || C == '\t';
}

// The server's day number of a date, computed in its own 16-bit arithmetic: months and
// years outside the calendar give days that the range check or the calendar refuses.
int64_t EncodeServerDate(int32_t Year, int32_t Month, int32_t Day) {
    auto M = static_cast<uint16_t>(Month);
    auto Y = static_cast<uint16_t>(Year);
    if (M > 2) {
        M = static_cast<uint16_t>(M - 3);
    } else {
        M = static_cast<uint16_t>(M + 9);
        Y = static_cast<uint16_t>(Y - 1);
    }
    const int64_t Century = Y / 100;
    const int64_t YearOfCentury = Y - 100 * Century;
    return 146097 * Century / 4 + 1461 * YearOfCentury / 4 + (153 * M + 2) / 5 + Day + 1721119 -
           2400001;
}

// The day of 0001-01-01 and of 9999-12-31.
constexpr int64_t FirstServerDay = -678575;
constexpr int64_t LastServerDay = 2973483;

TSQLStamp CurrentStamp() {
    const TTimeStamp Now = DateTimeToTimeStamp(zemfa::Now());
    return {Now.Date - 678576, Now.Time * 10};
}

// A word instead of a date: NOW, TODAY, TOMORROW, YESTERDAY. The character right after
// the word is not looked at, anything after it must be blank.
TSQLStamp StampOfWord(std::string_view Text, const String& Word, size_t P, TSQLStampKind Kind) {
    while (++P < Text.size())
        if (!IsSpaceOrTab(Text[P]) && Text[P] != '\0') RaiseSQLConversionError(Text);
    TSQLStamp Stamp = CurrentStamp();
    if (Word == "NOW") return Stamp;
    if (Kind == TSQLStampKind::Time) RaiseSQLConversionError(Text);
    Stamp.Time = 0;
    if (Word == "TODAY") return Stamp;
    if (Word == "TOMORROW") return {Stamp.Date + 1, 0};
    if (Word == "YESTERDAY") return {Stamp.Date - 1, 0};
    RaiseSQLConversionError(Text);
}

// Letters at P: a month name (three letters or more of it) while a month may come, else
// a word. Returns the month, or 0 after Stamp took the word.
int32_t ReadLetters(std::string_view Text, size_t& P, int32_t Part, TSQLStampKind Kind,
                    TSQLStamp& Stamp) {
    static const char* const Months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    String Word;
    // Ten letters at most are read.
    while (P < Text.size() && Word.size() < 10 && IsLetter(Text[P]))
        Word += static_cast<char>(std::toupper(static_cast<unsigned char>(Text[P++])));
    if (Word.size() < 3) RaiseSQLConversionError(Text);
    if (Part < 2)
        for (int32_t Month = 0; Month < 12; ++Month)
            if (String(Months[Month]).starts_with(Word)) return Month + 1;
    Stamp = StampOfWord(Text, Word, P, Kind);
    return 0;
}

// Reads the parts; false when a word gave the whole value (in Stamp).
bool ReadStampParts(std::string_view Text, TSQLStampKind Kind, TStampParts& Parts,
                    TSQLStamp& Stamp) {
    size_t P = 0;
    int32_t I = Kind == TSQLStampKind::Time ? 3 : 0;
    for (; I < 7; ++I) {
        while (P < Text.size() && IsSpaceOrTab(Text[P]))
            ++P;
        if (P == Text.size()) break;
        if (IsDigit(Text[P])) {
            uint16_t Value = 0;
            int32_t Digits = 0;
            for (; P < Text.size() && IsDigit(Text[P]); ++P, ++Digits)
                Value = static_cast<uint16_t>(Value * 10 + (Text[P] - '0'));
            Parts.Values[I] = Value;
            Parts.Digits[I] = Digits;
        } else if (IsLetter(Text[P]) && !Parts.MonthNamed) {
            const int32_t Month = ReadLetters(Text, P, I, Kind, Stamp);
            if (Month == 0) return false;
            Parts.Values[I] = static_cast<uint16_t>(Month);
            Parts.Digits[I] = EnglishMonth;
            Parts.MonthNamed = true;
        } else {
            RaiseSQLConversionError(Text);
        }
        while (P < Text.size() && IsSpaceOrTab(Text[P]))
            ++P;
        if (P == Text.size()) break;
        const char C = Text[P];
        if (C == '/' || C == '-' || C == ',' || C == ':' || C == '.') {
            if (C == '.' && I <= 1) Parts.DotSeen = true;
            ++P;
        }
    }
    Parts.Count = I;
    const int32_t First = Kind == TSQLStampKind::Time ? 3 : 0;
    if (I - First < 1 || (Kind == TSQLStampKind::Date && I > 2)) RaiseSQLConversionError(Text);
    for (; P < Text.size(); ++P)
        if (!IsSpaceOrTab(Text[P]) && Text[P] != '\0') RaiseSQLConversionError(Text);
    return true;
}

// Year, month and day from the parts: yyyy first, a month name first (month, day, year),
// a month name second or a dot among the first separators (day, month, year), else
// month, day, year. A missing year is this year's; a year of one or two digits the
// nearest in the 50 years around it.
void ReadDate(std::string_view Text, const TStampParts& Parts, int32_t& Year, int32_t& Month,
              int32_t& Day) {
    int32_t YearAt = 2, MonthAt = 0, DayAt = 1;
    if (Parts.Digits[0] >= 3) {
        YearAt = 0, MonthAt = 1, DayAt = 2;
    } else if (Parts.Digits[0] != EnglishMonth &&
               (Parts.Digits[1] == EnglishMonth || Parts.DotSeen)) {
        MonthAt = 1, DayAt = 0;
    }
    if (Parts.Digits[YearAt] > 4 || Parts.Digits[MonthAt] > 2 || Parts.Digits[MonthAt] == 0 ||
        Parts.Digits[DayAt] > 2 || Parts.Digits[DayAt] <= 0)
        RaiseSQLConversionError(Text);
    Year = Parts.Values[YearAt];
    Month = Parts.Values[MonthAt];
    Day = Parts.Values[DayAt];
    uint16_t ThisYear, Unused1, Unused2;
    DecodeDate(zemfa::Now(), ThisYear, Unused1, Unused2);
    if (Parts.Digits[YearAt] == 0)
        Year = ThisYear;
    else if (Parts.Digits[YearAt] <= 2)
        Year += Year < (ThisYear - 1900 - 50) % 100 ? 2000 : 1900;
}

} // namespace

TSQLStamp SQLTextToStamp(std::string_view Text, TSQLStampKind Kind) {
    CheckTextRoom(Text, WordTextRoom);
    TStampParts Parts;
    TSQLStamp Stamp;
    if (!ReadStampParts(Text, Kind, Parts, Stamp)) {
        if (Kind == TSQLStampKind::Date) Stamp.Time = 0;
        if (Kind == TSQLStampKind::Time) Stamp.Date = TSQLStamp().Date;
        return Stamp;
    }
    const int32_t* Digits = Parts.Digits;
    const uint16_t* Values = Parts.Values;
    int32_t Year = 0, Month = 0, Day = 0;
    if (Kind != TSQLStampKind::Time) ReadDate(Text, Parts, Year, Month, Day);
    // Hours, minutes and seconds of two digits at most, minutes given, four decimals.
    if (Parts.Count > 2 && (Values[3] > 23 || Values[4] > 59 || Values[5] > 59 || Digits[3] > 2 ||
                            Digits[4] > 2 || Digits[4] == 0 || Digits[5] > 2 || Digits[6] > 4))
        RaiseSQLConversionError(Text);
    int32_t Fraction = Values[6];
    for (int32_t D = Digits[6]; D < 4; ++D)
        Fraction *= 10;
    Stamp.Time = ((Values[3] * 60 + Values[4]) * 60 + Values[5]) * 10000 + Fraction;
    if (Kind == TSQLStampKind::Time) return Stamp;
    const int64_t Days = EncodeServerDate(Year, Month, Day);
    if (Days < FirstServerDay || Days > LastServerDay)
        RaiseSQLCastError(Kind == TSQLStampKind::Date
                              ? "value exceeds the range for valid dates"
                              : "value exceeds the range for valid timestamps");
    if (Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInAMonth(static_cast<uint16_t>(Year), static_cast<uint16_t>(Month)))
        RaiseSQLConversionError(Text);
    Stamp.Date = static_cast<int32_t>(Days);
    if (Kind == TSQLStampKind::Date) Stamp.Time = 0;
    return Stamp;
}

TDateTime SQLStampToDateTime(const TSQLStamp& Stamp) {
    const auto Day = static_cast<double>(int64_t{Stamp.Date} - TSQLStamp().Date);
    const double Time = Stamp.Time / 864000000.0;
    return Day >= 0 ? Day + Time : Day - Time;
}

} // namespace zemfa
