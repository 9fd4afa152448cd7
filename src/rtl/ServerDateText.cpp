#include "rtl/ServerDateText.h"

#include "rtl/DateUtils.h"

#include <array>
#include <cmath>

namespace zemfa {

namespace {

// The seven numbers a text gives: year, month, day (in the order the text implies),
// hours, minutes, seconds and the fraction; Digits counts each one's digits (0: none).
struct TDateParts {
    std::array<uint32_t, 7> Value{};
    std::array<int32_t, 7> Digits{};
    int32_t Count = 0; // the place after the last number read
    int32_t MonthAt = -1;
    bool Dot = false; // a '.' after the first or second number
};

constexpr int32_t FractionDigits = 4;

bool IsDateTextBlank(char C) {
    return C == ' ' || C == '\t';
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

bool IsLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

char Upper(char C) {
    return C >= 'a' && C <= 'z' ? char(C - 32) : C;
}

// A word that is the start of a month's name (three letters or more): its number.
int32_t MonthOf(const String& Word) {
    static const char* const Months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    for (int32_t M = 0; M < 12; ++M)
        if (String(Months[M]).compare(0, Word.size(), Word) == 0) return M + 1;
    return 0;
}

// NOW, TODAY, TOMORROW or YESTERDAY, where the server takes them.
bool TryWordTicks(const String& Word, TServerDateKind Kind, int64_t& Ticks) {
    const int64_t Now = DateTimeToTicks(zemfa::Now());
    if (Word == "NOW") {
        Ticks = Kind == TServerDateKind::Time ? Now % TicksPerDay : Now;
        if (Kind == TServerDateKind::Date) Ticks -= Now % TicksPerDay;
        return true;
    }
    if (Kind == TServerDateKind::Time) return false;
    const int64_t Today = Now - Now % TicksPerDay;
    const int64_t Shift = Word == "TODAY"       ? 0
                          : Word == "TOMORROW"  ? 1
                          : Word == "YESTERDAY" ? -1
                                                : 2;
    if (Shift == 2) return false;
    Ticks = Today + Shift * TicksPerDay;
    return true;
}

// The text's numbers and month name into Parts; a magic word ends the reading with its
// value in WordTicks. False for text the server refuses.
bool ReadParts(std::string_view Text, TServerDateKind Kind, TDateParts& Parts, bool& IsWord,
               int64_t& WordTicks) {
    size_t P = 0;
    const size_t End = Text.size();
    const int32_t First = Kind == TServerDateKind::Time ? 3 : 0;
    int32_t I = First;
    for (; I < 7; ++I) {
        while (P < End && IsDateTextBlank(Text[P]))
            ++P;
        if (P == End) break;
        uint32_t N = 0;
        if (IsDigit(Text[P])) {
            int32_t Digits = 0;
            while (P < End && IsDigit(Text[P])) {
                N = (N * 10 + uint32_t(Text[P++] - '0')) & 0xFFFF; // the server's 16 bits
                ++Digits;
            }
            Parts.Digits[size_t(I)] = Digits;
        } else if (IsLetter(Text[P]) && Parts.MonthAt < 0) {
            String Word;
            while (P < End && Word.size() < 10 && IsLetter(Text[P]))
                Word += Upper(Text[P++]);
            if (Word.size() < 3) return false;
            const int32_t Month = I < 2 ? MonthOf(Word) : 0;
            if (Month == 0) {
                // Only blanks may follow a word, after the one character that ends it.
                for (size_t Q = P + 1; Q < End; ++Q)
                    if (!IsDateTextBlank(Text[Q]) && Text[Q] != '\0') return false;
                IsWord = true;
                return TryWordTicks(Word, Kind, WordTicks);
            }
            N = uint32_t(Month);
            Parts.MonthAt = I;
            Parts.Digits[size_t(I)] = 2;
        } else {
            return false;
        }
        Parts.Value[size_t(I)] = N;
        while (P < End && IsDateTextBlank(Text[P]))
            ++P;
        if (P == End) break;
        const char C = Text[P];
        if (C == '/' || C == '-' || C == ',' || C == ':' || C == '.') {
            if (C == '.' && I <= 1) Parts.Dot = true;
            ++P;
        }
    }
    Parts.Count = I;
    if (I - First < 1) return false;
    if (Kind == TServerDateKind::Date && I > 2) return false;
    for (; P < End; ++P)
        if (!IsDateTextBlank(Text[P])) return false;
    return true;
}

// Days since 1899-12-30 of the date the parts give; false for no valid date.
bool DateDays(const TDateParts& Parts, int64_t& Days) {
    // The places of year, month and day.
    size_t Y = 2, M = 0, D = 1;
    if (Parts.Digits[0] >= 3) {
        Y = 0;
        M = 1;
        D = 2;
    } else if (Parts.MonthAt == 1 || (Parts.MonthAt < 0 && Parts.Dot)) {
        M = 1;
        D = 0;
    }
    if (Parts.Digits[Y] > 4 || Parts.Digits[M] > 2 || Parts.Digits[M] == 0 || Parts.Digits[D] > 2 ||
        Parts.Digits[D] <= 0)
        return false;
    uint16_t ThisYear = 0, Month = 0, Day = 0;
    DecodeDate(Now(), ThisYear, Month, Day);
    int64_t Year = Parts.Value[Y];
    if (Parts.Digits[Y] == 0)
        Year = ThisYear;
    else if (Parts.Digits[Y] <= 2)
        Year += Year < (ThisYear - 1950) % 100 ? 2000 : 1900;
    TDateTime Date = 0;
    if (Year < 1 || Year > 9999 ||
        !TryEncodeDate(uint16_t(Year), uint16_t(Parts.Value[M]), uint16_t(Parts.Value[D]), Date))
        return false;
    Days = int64_t(Date);
    return true;
}

// Ticks of the time of day the parts give; false for no valid time.
bool TimeTicks(const TDateParts& Parts, int64_t& Ticks) {
    Ticks = 0;
    if (Parts.Count <= 2) return true;
    const auto& V = Parts.Value;
    const auto& N = Parts.Digits;
    if (V[3] > 23 || V[4] > 59 || V[5] > 59 || N[3] > 2 || N[3] == 0 || N[4] > 2 || N[4] == 0 ||
        N[5] > 2 || N[6] > FractionDigits)
        return false;
    int64_t Fraction = V[6];
    for (int32_t Digits = N[6]; Digits < FractionDigits; ++Digits)
        Fraction *= 10;
    Ticks = ((int64_t(V[3]) * 60 + V[4]) * 60 + V[5]) * TicksPerSecond + Fraction;
    return true;
}

} // namespace

bool TryServerTextToTicks(std::string_view Text, TServerDateKind Kind, int64_t& Ticks) {
    TDateParts Parts;
    bool IsWord = false;
    int64_t WordTicks = 0;
    if (!ReadParts(Text, Kind, Parts, IsWord, WordTicks)) return false;
    if (IsWord) {
        Ticks = WordTicks;
        return true;
    }
    int64_t Days = 0, Time = 0;
    if (Kind != TServerDateKind::Time && !DateDays(Parts, Days)) return false;
    if (!TimeTicks(Parts, Time)) return false;
    Ticks = Days * TicksPerDay + Time;
    return true;
}

int64_t DateTimeToTicks(TDateTime Value) {
    const double Day = std::trunc(Value);
    return int64_t(Day) * TicksPerDay + std::llround(std::fabs(Value - Day) * double(TicksPerDay));
}

} // namespace zemfa
