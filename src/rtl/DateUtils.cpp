/*
 * Converts between a day count held as a double, its calendar and clock parts, and text. Decoding
 * and arithmetic pass through a timestamp of whole days and milliseconds, so a date and its time
 * come from the same rounding. Sums and differences are taken on a linear millisecond count,
 * because negative day counts do not run in order of time. The formatter splits a value once and
 * then walks a format string, calling itself for formats nested in the settings. The two scanners
 * read text through a shared position, and the public parsers chain them and check that nothing is
 * left over.
 */
#include "rtl/DateUtils.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace zemfa {

namespace {

constexpr uint16_t MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

String Pad(uint32_t Value, size_t Width) {
    String s = std::to_string(Value);
    if (s.size() < Width) s.insert(0, Width - s.size(), '0');
    return s;
}

} // namespace

// Splits a value into a day number and the milliseconds of that day: -1.25 gives day 693593 and
// 21600000 ms. The range test is written as a negated comparison so that NaN, which compares false
// with everything, is rejected too.
TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
    // Beyond this the day count leaves 32 bits.
    if (!(std::fabs(DateTime) < 2147483647.0 - DateDelta))
        throw EConvertError(Format(SInvalidDateTime, {FloatToStr(DateTime)}));
    // The fraction of a negative value is the time of its day, so the day and the time are
    // rounded apart: a time that rounds to midnight carries into the next day, whatever the
    // sign. Rounding halves to even, like the FPU rounding of the class library.
    const double Day = std::trunc(DateTime);
    auto ms = static_cast<int64_t>(std::nearbyint(std::fabs(DateTime - Day) * MSecsPerDay));
    auto Days = static_cast<int64_t>(Day);
    // The fraction can round up to a full day: 2.999999999999 gives 86400000 ms, which becomes day
    // 3 at 0 ms. This keeps Time within 0 .. MSecsPerDay - 1, as TimeStampToDateTime demands. Even
    // with this carry the range test above keeps the sum with DateDelta inside 32 bits.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++Days;
    }
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(DateDelta + Days);
    ts.Time = static_cast<int32_t>(ms);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
    if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date <= 0)
        throw EConvertError(
            Format("'%d.%d' is not a valid timestamp", {TimeStamp.Date, TimeStamp.Time}));
    // The day keeps its sign and the time goes in as a positive fraction; ComposeDateTime decides
    // whether to add or subtract it. Day 693593 with 21600000 ms gives -1 and 0.25, hence -1.25.
    return ComposeDateTime(static_cast<double>(TimeStamp.Date - DateDelta),
                           static_cast<double>(TimeStamp.Time) / MSecsPerDay);
}

int64_t DateTimeToMilliseconds(TDateTime DateTime) {
    const TTimeStamp ts = DateTimeToTimeStamp(DateTime);
    return static_cast<int64_t>(ts.Date) * MSecsPerDay + ts.Time;
}

namespace {

// Inverse of DateTimeToMilliseconds. A count of less than one day gives Date 0 or a negative part,
// and TimeStampToDateTime then raises EConvertError.
TDateTime MillisecondsToDateTime(int64_t Ms) {
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(Ms / MSecsPerDay);
    ts.Time = static_cast<int32_t>(Ms % MSecsPerDay);
    return TimeStampToDateTime(ts);
}

} // namespace

bool IsLeapYear(uint16_t Year) {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

// The month is checked before it serves as an index, and the 0 returned for a bad one makes a day
// comparison against it fail.
uint16_t DaysInAMonth(uint16_t Year, uint16_t Month) {
    if (Month < 1 || Month > 12) return 0;
    return MonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

// Date is written only on success; the throwing and the date-time variants rely on the bool alone.
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Date) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInAMonth(Year, Month))
        return false;
    // Becomes the day of the year: 1 March 2024 is 1 + 31 + 29 = 61.
    int32_t days = Day;
    for (uint16_t m = 1; m < Month; ++m)
        days += DaysInAMonth(Year, m);
    // Counts the days of the complete years before this one, with one leap day per 4 years, less
    // the centuries, plus every 400th year. For 1899-12-30, y is 1898 and gives 692770 + 474 - 18
    // + 4 = 693230; day 364 of the year makes 693594, and subtracting DateDelta leaves 0.
    const int32_t y = Year - 1;
    Date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + days - DateDelta);
    return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
    TDateTime d = 0;
    if (!TryEncodeDate(Year, Month, Day, d)) throw EConvertError(SDateEncodeError);
    return d;
}

bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Time) {
    if (Hour >= HoursPerDay || Min >= MinsPerHour || Sec >= SecsPerMin || MSec >= MSecsPerSec)
        return false;
    // The largest result is 86399999, which fits 32 bits and keeps the fraction below 1. 06:00 is
    // 21600000 ms, or 0.25.
    const int32_t ms = ((Hour * MinsPerHour + Min) * SecsPerMin + Sec) * MSecsPerSec + MSec;
    Time = static_cast<double>(ms) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
    TDateTime t = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, t)) throw EConvertError(STimeEncodeError);
    return t;
}

bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute,
                       uint16_t Second, uint16_t MilliSecond, TDateTime& Value) {
    // Both parts go to locals first, so Value stays untouched when either one is invalid.
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Minute, Second, MilliSecond, t))
        return false;
    Value = ComposeDateTime(d, t);
    return true;
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour,
                         uint16_t Minute, uint16_t Second, uint16_t MilliSecond) {
    // The date is encoded first, so when both parts are bad the date error is the one raised.
    const TDateTime d = EncodeDate(Year, Month, Day);
    return ComposeDateTime(d, EncodeTime(Hour, Minute, Second, MilliSecond));
}

// Takes the day from the rounded timestamp, not from the truncated value, so a time that rounds up
// to midnight already shows the next date. The day number is then divided into cycles of 400, 100,
// 4 and 1 years.
void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    // The lengths in days are 365, 1461, 36524 and 146097: a century lacks one leap day, and a
    // 400-year cycle regains it.
    constexpr int32_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int32_t t = DateTimeToTimeStamp(Date).Date;
    if (t <= 0) {
        Year = Month = Day = 0;
        return;
    }
    // Makes the count start at 0 for 0001-01-01, so that the divisions below give whole elapsed
    // cycles.
    --t;
    int32_t y = 1;
    y += t / D400 * 400;
    t %= D400;
    // A 400-year cycle is one day longer than four centuries, so its last day yields i = 4. For
    // 0400-12-31, t is 146096 and gives i = 4, d = 0, corrected to i = 3, d = 36524; without that
    // the year would come out as 401.
    int32_t i = t / D100, d = t % D100;
    if (i == 4) { // the last day of a 400-year cycle
        --i;
        d += D100;
    }
    y += i * 100;
    y += d / D4 * 4;
    d %= D4;
    i = d / D1;
    d %= D1;
    // The same correction for the last day of a leap year: day 1460 of a four-year group divides
    // to 4 remainder 0 and is put back to year 3, day 365.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    const auto& table = MonthDays[IsLeapYear(static_cast<uint16_t>(y)) ? 1 : 0];
    int32_t m = 0;
    // Ends inside the table because d is below the length of the year; 365 is reached only in a
    // leap year, by the correction above.
    while (d >= table[m])
        d -= table[m++];
    Year = static_cast<uint16_t>(y);
    Month = static_cast<uint16_t>(m + 1);
    Day = static_cast<uint16_t>(d + 1);
}

void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
    // Uses the same rounding as DecodeDate. The units are then peeled off from the smallest up,
    // and what remains at the end is below 24 hours.
    int32_t ms = DateTimeToTimeStamp(Time).Time;
    MSec = static_cast<uint16_t>(ms % MSecsPerSec);
    ms /= MSecsPerSec;
    Sec = static_cast<uint16_t>(ms % SecsPerMin);
    ms /= SecsPerMin;
    Min = static_cast<uint16_t>(ms % MinsPerHour);
    Hour = static_cast<uint16_t>(ms / MinsPerHour);
}

void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Minute, uint16_t& Second, uint16_t& MilliSecond) {
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Minute, Second, MilliSecond);
}

uint16_t DayOfWeek(TDateTime DateTime) {
    const int32_t d = DateTimeToTimeStamp(DateTime).Date;
    // Day 1, 0001-01-01, is a Monday and gives 2; day 693594, 1899-12-30, leaves 6 and gives 7, a
    // Saturday. The second modulo keeps the result in 1 .. 7 for negative day numbers, where %
    // gives a negative remainder.
    return static_cast<uint16_t>((d % 7 + 7) % 7 + 1);
}

// Uses the whole part of Date and the fraction of Time; the other halves are dropped. The sign
// test looks at Date itself and not at the truncated day, so a Date of -0.25 still counts as
// negative. A day of -1 with 0.25 gives -1.25.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
    const double day = std::trunc(Date);
    const double time = std::fabs(Time - std::trunc(Time));
    return Date < 0 ? day - time : day + time;
}

TDateTime DateOf(TDateTime Value) {
    // Cutting toward zero is right for negative values too, since -1.25 belongs to day -1. No
    // millisecond rounding takes place here.
    return std::trunc(Value);
}

// The result is not negative and is rounded to the millisecond: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime Value) {
    return static_cast<double>(DateTimeToTimeStamp(Value).Time) / MSecsPerDay;
}

// Subtracting linear counts keeps the distance right across day 0: from -0.25 to 0.25 is 0 ms,
// since both mean 06:00 of the same day.
double MilliSecondSpan(TDateTime ANow, TDateTime AThen) {
    const int64_t d = DateTimeToMilliseconds(ANow) - DateTimeToMilliseconds(AThen);
    return static_cast<double>(d < 0 ? -d : d);
}

double SecondSpan(TDateTime ANow, TDateTime AThen) {
    return MilliSecondSpan(ANow, AThen) / MSecsPerSec;
}

double MinuteSpan(TDateTime ANow, TDateTime AThen) {
    return MilliSecondSpan(ANow, AThen) / (MSecsPerSec * SecsPerMin);
}

TDateTime IncMilliSecond(TDateTime Value, int64_t NumberOfMilliSeconds) {
    // Adding to the double would go wrong for negative values: -1.25 plus 12 hours is -1.75, the
    // same day at 18:00, while -1.25 + 0.5 would name the following day. The result is a whole
    // number of milliseconds, and landing before 0001-01-01 raises EConvertError.
    return MillisecondsToDateTime(DateTimeToMilliseconds(Value) + NumberOfMilliSeconds);
}

TDateTime IncSecond(TDateTime Value, int64_t NumberOfSeconds) {
    return IncMilliSecond(Value, NumberOfSeconds * MSecsPerSec);
}

TDateTime IncMinute(TDateTime Value, int64_t NumberOfMinutes) {
    return IncMilliSecond(Value, NumberOfMinutes * MSecsPerSec * SecsPerMin);
}

TDateTime IncDay(TDateTime Value, int32_t NumberOfDays) {
    // Widened before multiplying, because 25 days in milliseconds already exceed 32 bits.
    return IncMilliSecond(Value, static_cast<int64_t>(NumberOfDays) * MSecsPerDay);
}

TDateTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    // tm counts years from 1900 and months from 0. A leap second can be reported as 60, which
    // EncodeTime would refuse, so it is held at 59. Microseconds are cut, not rounded, and
    // therefore stay below 1000 ms.
    return EncodeDateTime(
        static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
        static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_hour),
        static_cast<uint16_t>(local.tm_min), static_cast<uint16_t>(std::min(local.tm_sec, 59)),
        static_cast<uint16_t>(tv.tv_usec / 1000));
}

// Date and Time read the clock separately, so a pair of calls around midnight can mix two days.
// Code that needs both should call Now once and split it.
TDateTime Date() {
    return DateOf(Now());
}

TDateTime Time() {
    return TimeOf(Now());
}

// ---- Text ----

namespace {

// Text cuts the time to whole milliseconds: rounding would carry 23:59:59.9999 into the
// next second, day or month. Rounding to the server's tenths of a millisecond first
// absorbs the double's own error.
TDateTime CutToMilliseconds(TDateTime Value) {
    // NaN and infinities pass through, so that the decoding afterwards raises its own
    // EConvertError.
    if (!std::isfinite(Value)) return Value;
    const double Day = std::trunc(Value);
    // 23:59:59.9999 is 863999999 tenths, and the floor below leaves 86399999 ms, shown as .999. A
    // value a hair under a whole millisecond because of binary fractions is first rounded up to it
    // and so keeps it.
    const double Tenths = std::nearbyint(std::fabs(Value - Day) * MSecsPerDay * 10);
    // The value is returned uncut, and the later rounding in DateTimeToTimeStamp carries it into
    // the next day.
    if (Tenths >= MSecsPerDay * 10.0) return Value; // midnight within the double's error
    return ComposeDateTime(Day, std::floor(Tenths / 10) / MSecsPerDay);
}

// Holds one value split into its parts and writes it by a format string. Nested formats append to
// the same output, each with its own scan state.
class TDateFormatter {
public:
    TDateFormatter(TDateTime Value, const TFormatSettings& Settings)
        : FSettings(Settings), FValue(Value) {
        // The fields are all taken from the cut value, so date, weekday and time agree with each
        // other.
        const TDateTime Shown = CutToMilliseconds(Value);
        DecodeDateTime(Shown, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMSec);
        FDayOfWeek = DayOfWeek(Shown);
        // These two steer the "c" format. A time under one millisecond counts as none, and day 0
        // counts as no date.
        FHasTime = DateTimeToTimeStamp(Shown).Time != 0;
        FHasDate = std::trunc(Shown) != 0;
    }

    // Depth counts nesting. Formats from the settings may themselves contain c, t or ddddd, or be
    // empty and so mean "c"; from depth 2 on, such tokens expand to nothing, which ends the
    // recursion.
    void Append(std::string_view Fmt, String& Out, int Depth = 0) {
        if (Fmt.empty()) Fmt = "c";
        char last = 0;
        size_t i = 0;
        while (i < Fmt.size()) {
            const char c = Fmt[i];
            char token = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            if (token >= 'A' && token <= 'Z') {
                // An m is taken as minutes when the last letter token was an hour. Separators and
                // quoted text do not reset that memory, so the m in "hh:mm" is minutes, while in
                // "hh:nn mm" the last letter is N and mm is the month.
                if (token == 'M' && last == 'H') token = 'N';
                last = token;
            }
            // The run is measured whole, but most cases consume no more than their longest form,
            // and the rest starts a new token: "mmmmm" writes the long month name and then the
            // month number.
            const size_t count = Run(Fmt, i);
            switch (token) {
            case 'Y':
                Out += count <= 2 ? Pad(FYear % 100, 2) : Pad(FYear, 4);
                i += count;
                break;
            case 'M':
                Out += count == 1   ? Pad(FMonth, 1)
                       : count == 2 ? Pad(FMonth, 2)
                       : count == 3 ? MonthName(FSettings.ShortMonthNames)
                                    : MonthName(FSettings.LongMonthNames);
                i += std::min<size_t>(count, 4);
                break;
            case 'D':
                DayToken(std::min<size_t>(count, 6), Out, Depth);
                i += std::min<size_t>(count, 6);
                break;
            case 'H':
                // The 12-hour form maps 0 to 12, 12 to 12 and 13 to 1.
                Out += Pad(Hour12(Fmt, i) ? (FHour + 11) % 12 + 1 : FHour, count >= 2 ? 2 : 1);
                i += std::min<size_t>(count, 2);
                break;
            case 'N':
                Out += Pad(FMinute, count >= 2 ? 2 : 1);
                i += std::min<size_t>(count, 2);
                break;
            case 'S':
                Out += Pad(FSecond, count >= 2 ? 2 : 1);
                i += std::min<size_t>(count, 2);
                break;
            case 'Z':
                // Padding needs the three-letter form: 7 ms is "007" for zzz and "7" for z or zz.
                Out += Pad(FMSec, count >= 3 ? 3 : 1);
                i += count >= 3 ? 3 : count;
                break;
            case 'T':
                if (Depth < 2)
                    Append(count >= 2 ? FSettings.LongTimeFormat : FSettings.ShortTimeFormat, Out,
                           Depth + 1);
                i += std::min<size_t>(count, 2);
                break;
            case 'C':
                if (Depth < 2) {
                    // Midnight on day 0 has neither part set, and it is shown as a date so that
                    // the output is not blank.
                    if (FHasDate || !FHasTime) Append(FSettings.ShortDateFormat, Out, Depth + 1);
                    if (FHasTime) {
                        if (FHasDate) Out += ' ';
                        Append(FSettings.LongTimeFormat, Out, Depth + 1);
                    }
                }
                ++i;
                break;
            case 'A':
                // AmPm reports how many characters it used, so the loop steps over the whole
                // marker.
                i += AmPm(Fmt.substr(i), Out);
                break;
            case '/':
                Out += FSettings.DateSeparator;
                ++i;
                break;
            case ':':
                Out += FSettings.TimeSeparator;
                ++i;
                break;
            case '\'':
            case '"': {
                // The literal ends at the same kind of quote that opened it, so the other kind can
                // stand inside. Without a closing quote the rest of the format is literal.
                const size_t end = Fmt.find(c, i + 1);
                Out.append(Fmt.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
                i = end == std::string_view::npos ? Fmt.size() : end + 1;
                break;
            }
            default:
                Out += c;
                ++i;
            }
        }
    }

private:
    // Days before 0001-01-01 decode to month 0, which has no name.
    template <class Names> const String& MonthName(const Names& Table) const {
        if (FMonth < 1 || FMonth > std::size(Table))
            throw EConvertError(Format(SInvalidDateTime, {FloatToStr(FValue)}));
        return Table[FMonth - 1];
    }

    // A reference, so the settings must outlive the formatter; FormatDateTime uses it as a
    // temporary within one statement.
    const TFormatSettings& FSettings;
    // The uncut value, kept for the error message.
    TDateTime FValue;
    uint16_t FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMinute = 0, FSecond = 0, FMSec = 0;
    uint16_t FDayOfWeek = 1;
    bool FHasTime = false;
    bool FHasDate = false;

    // Length of the run of the same letter (either case) at I.
    static size_t Run(std::string_view Fmt, size_t I) {
        // Folds case on both sides, so "Mm" is a run of two.
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        size_t n = 1;
        while (I + n < Fmt.size() && fold(Fmt[I + n]) == fold(Fmt[I]))
            ++n;
        return n;
    }

    static bool StartsWithText(std::string_view S, std::string_view Prefix) {
        return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
    }

    // A 12-hour clock when an am/pm marker follows in the format.
    static bool Hour12(std::string_view Fmt, size_t From) {
        // Looks only from the hour token onward and only in the format at hand: a marker before
        // the hour, or in an outer format, leaves the 24-hour clock in place.
        for (size_t i = From; i < Fmt.size(); ++i) {
            const std::string_view rest = Fmt.substr(i);
            if (StartsWithText(rest, "am/pm") || StartsWithText(rest, "a/p") ||
                StartsWithText(rest, "ampm"))
                return true;
        }
        return false;
    }

    // For "am/pm" and "a/p" the output is copied from the format, so its case is kept: "AM/PM"
    // writes PM. "ampm" takes the strings of the settings. An A that starts none of these is
    // copied as plain text.
    size_t AmPm(std::string_view Rest, String& Out) const {
        const bool pm = FHour >= 12;
        if (StartsWithText(Rest, "am/pm")) {
            Out += String(Rest.substr(pm ? 3 : 0, 2));
            return 5;
        }
        if (StartsWithText(Rest, "a/p")) {
            Out += Rest[pm ? 2 : 0];
            return 3;
        }
        if (StartsWithText(Rest, "ampm")) {
            Out += pm ? FSettings.TimePMString : FSettings.TimeAMString;
            return 4;
        }
        Out += Rest[0];
        return 1;
    }

    void DayToken(size_t Count, String& Out, int Depth) {
        switch (Count) {
        case 1:
            Out += Pad(FDay, 1);
            break;
        case 2:
            Out += Pad(FDay, 2);
            break;
        case 3:
            // FDayOfWeek runs 1 .. 7, the tables start at 0.
            Out += FSettings.ShortDayNames[FDayOfWeek - 1];
            break;
        case 4:
            Out += FSettings.LongDayNames[FDayOfWeek - 1];
            break;
        case 5:
            if (Depth < 2) Append(FSettings.ShortDateFormat, Out, Depth + 1);
            break;
        default:
            if (Depth < 2) Append(FSettings.LongDateFormat, Out, Depth + 1);
        }
    }
};

// Reads up to three numbers of a date in the settings' order.
bool ScanDate(std::string_view S, size_t& I, const TFormatSettings& Settings, TDateTime& Value) {
    uint32_t n[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        while (I < S.size() && S[I] == ' ')
            ++I;
        // At most five digits are taken, which cannot overflow 32 bits; a number above 9999 is
        // read whole and then refused by the range test instead of being split.
        size_t start = I;
        while (I < S.size() && S[I] >= '0' && S[I] <= '9' && I - start < 5)
            n[count] = n[count] * 10 + (S[I++] - '0');
        digits[count] = I - start;
        if (digits[count] == 0) return false;
        ++count;
        // A separator is taken only when another number may follow. "1/2/" therefore fails for
        // want of a third number, and one after the third number stays for the caller to reject.
        if (I < S.size() && S[I] == Settings.DateSeparator && count < 3) {
            ++I;
        } else {
            break;
        }
    }
    // A lone number is no date. With a date separator other than ':' this is how "12:30" is
    // refused here and gets its chance as a time.
    if (count < 2) return false;
    // Order of day, month and year from the short date format.
    char order[3] = {'M', 'D', 'Y'};
    // Takes the first letter of each run: "yyyy-mm-dd" gives Y, M, D. Slots the format does not
    // fill keep their letters from the default above.
    int k = 0;
    for (char c : Settings.ShortDateFormat) {
        const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if ((u == 'D' || u == 'M' || u == 'Y') && (k == 0 || order[k - 1] != u) && k < 3)
            order[k++] = u;
    }
    uint32_t y = 0, m = 0, d = 0;
    size_t yearDigits = 0;
    if (count == 2) {
        // No year: the current one, the other two in format order.
        uint16_t cy = 0, cm = 0, cd = 0;
        DecodeDate(Now(), cy, cm, cd);
        y = cy;
        // Marks the year as complete, so the two-digit window below leaves it alone.
        yearDigits = 4;
        int j = 0;
        for (char o : order) {
            if (o == 'Y') continue;
            (o == 'M' ? m : d) = n[j++];
        }
    } else {
        for (int j = 0; j < 3; ++j) {
            if (order[j] == 'Y') {
                y = n[j];
                // Digits as typed, not the value: "0050" has four and stays year 50, while "50"
                // goes through the window.
                yearDigits = digits[j];
            } else if (order[j] == 'M') {
                m = n[j];
            } else {
                d = n[j];
            }
        }
    }
    if (yearDigits <= 2) {
        // Two-digit years fall into the window around the current year.
        uint16_t cy = 0, cm = 0, cd = 0;
        DecodeDate(Now(), cy, cm, cd);
        // With a window of 50 in the year 2024 the pivot is 1974: 80 becomes 1980, and 30 gives
        // 1930, which lies below the pivot and moves to 2030. With a window of 0 the year stays in
        // the current century.
        const int32_t pivot = cy - Settings.TwoDigitYearCenturyWindow;
        int32_t full = pivot / 100 * 100 + static_cast<int32_t>(y);
        if (Settings.TwoDigitYearCenturyWindow > 0 && full < pivot) full += 100;
        y = static_cast<uint32_t>(full);
    }
    // Checked while still 32 bits wide, since narrowing could wrap a large number into a valid
    // one, such as 65537 into 1. Zeros and the length of the month are left to TryEncodeDate.
    if (y > 9999 || m > 12 || d > 31) return false;
    return TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m),
                         static_cast<uint16_t>(d), Value);
}

bool ScanTime(std::string_view S, size_t& I, const TFormatSettings& Settings, TDateTime& Value) {
    uint32_t part[4] = {0, 0, 0, 0};
    int count = 0;
    while (I < S.size() && S[I] == ' ')
        ++I;
    while (count < 4) {
        const size_t start = I;
        while (I < S.size() && S[I] >= '0' && S[I] <= '9' && I - start < 4)
            part[count] = part[count] * 10 + (S[I++] - '0');
        // A separator must be followed by digits, so "12:" is refused.
        if (I == start) return false;
        ++count;
        // The separator joins the first three numbers; a point or the decimal separator introduces
        // the fourth. That one is read as a plain number of milliseconds, so "10:00:00.5" means 5
        // ms.
        if (count < 3 && I < S.size() && S[I] == Settings.TimeSeparator) {
            ++I;
        } else if (count == 3 && I < S.size() &&
                   (S[I] == '.' || S[I] == Settings.DecimalSeparator)) {
            ++I;
        } else {
            break;
        }
    }
    while (I < S.size() && S[I] == ' ')
        ++I;
    const std::string_view rest = S.substr(I);
    int ampm = 0;
    for (const auto& [text, kind] : {std::pair<String, int>{Settings.TimeAMString, 1},
                                     {Settings.TimePMString, 2},
                                     {"AM", 1},
                                     {"PM", 2}}) {
        // The markers of the settings are tried before the English ones. An empty one is skipped,
        // since it would match at once.
        if (!text.empty() && rest.size() >= text.size() &&
            SameText(rest.substr(0, text.size()), text)) {
            ampm = kind;
            I += text.size();
            break;
        }
    }
    // An hour alone needs AM or PM to be a time.
    if (count < 2 && ampm == 0) return false;
    uint32_t hour = part[0];
    if (ampm != 0) {
        if (hour == 0 || hour > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
        hour = hour % 12 + (ampm == 2 ? 12 : 0);
    }
    if (hour > 23 || part[1] > 59 || part[2] > 59 || part[3] > 999) return false;
    return TryEncodeTime(static_cast<uint16_t>(hour), static_cast<uint16_t>(part[1]),
                         static_cast<uint16_t>(part[2]), static_cast<uint16_t>(part[3]), Value);
}

bool AtEnd(std::string_view S, size_t I) {
    while (I < S.size() && S[I] == ' ')
        ++I;
    return I == S.size();
}

} // namespace

String FormatDateTime(const String& Format, TDateTime DateTime, const TFormatSettings& Settings) {
    // An error raised for a nameless month leaves no partial text behind, because the output is
    // local.
    String out;
    TDateFormatter(DateTime, Settings).Append(Format, out);
    return out;
}

String FormatDateTime(const String& Format, TDateTime DateTime) {
    return FormatDateTime(Format, DateTime, FormatSettings());
}

String DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
    return FormatDateTime("c", DateTime, Settings);
}
String DateTimeToStr(TDateTime DateTime) {
    return DateTimeToStr(DateTime, FormatSettings());
}

String DateToStr(TDateTime Date, const TFormatSettings& Settings) {
    return FormatDateTime(Settings.ShortDateFormat, Date, Settings);
}
String DateToStr(TDateTime Date) {
    return DateToStr(Date, FormatSettings());
}

String TimeToStr(TDateTime Time, const TFormatSettings& Settings) {
    return FormatDateTime(Settings.LongTimeFormat, Time, Settings);
}
String TimeToStr(TDateTime Time) {
    return TimeToStr(Time, FormatSettings());
}

bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
    size_t i = 0;
    // The text must be used up apart from trailing spaces, so a date followed by a time is
    // refused. Value may already have been written when that check fails.
    return ScanDate(S, i, Settings, Value) && AtEnd(S, i);
}

bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
    size_t i = 0;
    return ScanTime(S, i, Settings, Value) && AtEnd(S, i);
}

bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& Settings) {
    // Date and time share this position: the time scan goes on where the date ended. Value is
    // written only once the whole text has been accepted.
    size_t i = 0;
    TDateTime date = 0, time = 0;
    if (!ScanDate(S, i, Settings, date)) {
        // A time alone is a date-time on day 0.
        i = 0;
        if (!ScanTime(S, i, Settings, time) || !AtEnd(S, i)) return false;
        Value = time;
        return true;
    }
    // With nothing after the date the time stays 0, midnight.
    if (!AtEnd(S, i)) {
        if (!ScanTime(S, i, Settings, time) || !AtEnd(S, i)) return false;
    }
    // Joined by ComposeDateTime and not by a plain sum, so that dates before 1899-12-30 get their
    // time subtracted.
    Value = ComposeDateTime(date, time);
    return true;
}

TDateTime StrToDate(const String& S, const TFormatSettings& Settings) {
    TDateTime v = 0;
    if (!TryStrToDate(S, v, Settings)) throw EConvertError(Format(SInvalidDate, {S}));
    return v;
}
TDateTime StrToDate(const String& S) {
    return StrToDate(S, FormatSettings());
}

TDateTime StrToTime(const String& S, const TFormatSettings& Settings) {
    TDateTime v = 0;
    if (!TryStrToTime(S, v, Settings)) throw EConvertError(Format(SInvalidTime, {S}));
    return v;
}
TDateTime StrToTime(const String& S) {
    return StrToTime(S, FormatSettings());
}

TDateTime StrToDateTime(const String& S, const TFormatSettings& Settings) {
    TDateTime v = 0;
    if (!TryStrToDateTime(S, v, Settings)) throw EConvertError(Format(SInvalidDateTime, {S}));
    return v;
}
TDateTime StrToDateTime(const String& S) {
    return StrToDateTime(S, FormatSettings());
}

} // namespace zemfa
