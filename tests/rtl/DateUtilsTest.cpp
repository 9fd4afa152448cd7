/*
 * Checks the conversions between TDateTime, its calendar and clock parts, time stamps and text.
 * Day 0 is 1899-12-30; the whole part counts days from there and the fraction is the time of day,
 * also for negative values. Encoding and decoding are mostly tested as a pair, so that each
 * confirms the other. The text tests use the default settings, month/day/year with slashes, unless
 * they pass their own TFormatSettings.
 */
#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zemfa;

TEST(EncodeDate, KnownDaysAndCalendarLimits) {
    // Covers day 0, the day before it and both ends of the calendar. 2000-02-29 is 36585: 36526
    // for 1 January, plus 31 days of January and 28 of February.
    struct Case {
        uint16_t Y, M, D;
        double Value;
    } cases[] = {{1899, 12, 30, 0},  {2000, 1, 1, 36526},        {1858, 11, 17, -15018},
                 {1, 1, 1, -693593}, {9999, 12, 31, 2958465},    {2000, 2, 29, 36585},
                 {1899, 12, 29, -1}, {1970, 1, 1, UnixDateDelta}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Value) << c.Y << "-" << c.M << "-" << c.D;
        uint16_t y, m, d;
        DecodeDate(c.Value, y, m, d);
        EXPECT_EQ(std::tie(y, m, d), std::tie(c.Y, c.M, c.D));
    }
}

TEST(EncodeDate, InvalidValuesRaise) {
    // 1900 is divisible by 100 but not by 400, so it has no 29 February. The other rows step just
    // outside the range of a year, month or day.
    struct Case {
        uint16_t Y, M, D;
    } cases[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},     {10000, 1, 1},
                 {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0}};
    for (const auto& c : cases) {
        // A marker value: a failed TryEncodeDate must leave the caller's variable as it was.
        TDateTime d = 123;
        EXPECT_FALSE(TryEncodeDate(c.Y, c.M, c.D, d));
        EXPECT_EQ(d, 123);
        try {
            EncodeDate(c.Y, c.M, c.D);
            ADD_FAILURE() << c.Y << "-" << c.M << "-" << c.D;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    for (auto [h, n, s, ms] :
         {std::array<uint16_t, 4>{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}})
        EXPECT_THROW(EncodeTime(h, n, s, ms), EConvertError);
}

TEST(DecodeDate, EveryDayOfTheCalendarRoundTrips) {
    // Starts on an imaginary day 0 of the first month, so that 0001-01-01 passes as its successor.
    uint16_t prevY = 1, prevM = 1, prevD = 0;
    for (int32_t day = -693593; day <= 2958465; ++day) {
        uint16_t y, m, d;
        DecodeDate(day, y, m, d);
        // Each day is the next one after its predecessor.
        const bool next = (y == prevY && m == prevM && d == prevD + 1) ||
                          (y == prevY && m == prevM + 1 && d == 1) ||
                          (y == prevY + 1 && m == 1 && d == 1);
        // Asserts instead of expecting, so the first bad day ends the loop and doesn't repeat the
        // failure for millions of days.
        ASSERT_TRUE(next) << day;
        ASSERT_EQ(EncodeDate(y, m, d), day);
        prevY = y, prevM = m, prevD = d;
    }
    uint16_t y, m, d;
    DecodeDate(-693594, y, m, d); // before the calendar
    // The parts are unsigned, so a sum of 0 means that all three are 0.
    EXPECT_EQ(y + m + d, 0);
}

TEST(DateTime, NegativeValuesKeepTheTimeAsAbsoluteFraction) {
    struct Case {
        double Value;
        uint16_t Y, M, D, H, N;
    } cases[] = {{-1.25, 1899, 12, 29, 6, 0},
                 {-0.25, 1899, 12, 30, 6, 0},
                 {0.25, 1899, 12, 30, 6, 0},
                 {-2.75, 1899, 12, 28, 18, 0},
                 {-15018.5, 1858, 11, 17, 12, 0}};
    for (const auto& c : cases) {
        uint16_t y, m, d, h, n, s, ms;
        DecodeDateTime(c.Value, y, m, d, h, n, s, ms);
        EXPECT_EQ(std::tie(y, m, d, h, n), std::tie(c.Y, c.M, c.D, c.H, c.N)) << c.Value;
    }
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(EncodeDateTime(1858, 11, 17, 12, 0, 0, 0), -15018.5);
    // For a negative day the time is subtracted: -2 - 0.75 gives -2.75, which is 18:00 on day -2.
    EXPECT_EQ(ComposeDateTime(-2, 0.75), -2.75);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    // 1899-12-29 06:00 and 1899-12-30 06:00 are one day apart.
    EXPECT_DOUBLE_EQ(MinuteSpan(-1.25, 0.25), 1440);
    // Plain addition would go wrong across day 0. One day after 06:00 on day -1 is 06:00 on day 0,
    // 0.25; six hours before day 0 is 18:00 on day -1, so -1.75 and not -0.25.
    EXPECT_EQ(IncMilliSecond(-1.25, MSecsPerDay), 0.25);
    EXPECT_EQ(IncMinute(-0.0, -360), -1.75);
}

TEST(DateTime, TimeStampsOfTheClassLibrary) {
    // The stamp counts days from DateDelta, 693594, so 36526 becomes 730120, and half a day is
    // 43200000 milliseconds.
    const TTimeStamp ts = DateTimeToTimeStamp(36526.5);
    EXPECT_EQ(ts.Date, 730120);
    EXPECT_EQ(ts.Time, 43200000);
    EXPECT_EQ(DateTimeToTimeStamp(-15018).Date, 678576);
    const TTimeStamp neg = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(neg.Date, DateDelta - 1);
    EXPECT_EQ(neg.Time, 6 * 3600 * 1000);
    EXPECT_EQ(TimeStampToDateTime(neg), -1.25);
    EXPECT_EQ(TimeStampToDateTime(ts), 36526.5);
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{MSecsPerDay, 1}), EConvertError);
    // None of these can be turned into a day number, so they must raise before any conversion to
    // an integer.
    for (double bad : {double(NAN), double(INFINITY), 1e300})
        EXPECT_THROW(DateTimeToTimeStamp(bad), EConvertError);
    // Milliseconds survive the double.
    uint16_t h, n, s, ms;
    // Near the last day neighbouring doubles lie about 0.04 ms apart, so decoding has to round;
    // cutting off could turn 999 into 998.
    DecodeTime(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(std::tie(h, n, s, ms), std::make_tuple(23, 59, 59, 999));
    // Days of the week count from Sunday as 1.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3); // a Tuesday
}

TEST(DateText, FormatDateTimeSpecifiers) {
    const TDateTime v = EncodeDateTime(2024, 3, 5, 13, 8, 9, 45);
    // "mm" means the month except right after the hours, where it means minutes. An am/pm
    // specifier switches to the 12-hour clock and sets the case of the suffix, quoted text is
    // copied as it stands, and an empty format acts like "c".
    struct Case {
        const char* Format;
        const char* Expected;
    } cases[] = {{"dd.mm.yyyy hh:mm:ss -", "05.03.2024 13:08:09 -"},
                 {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 13:08:09.045"},
                 {"d/m/yy h:n:s", "5/3/24 13:8:9"},
                 {"ddd, d mmm", "Tue, 5 Mar"},
                 {"dddd mmmm", "Tuesday March"},
                 {"h:nn am/pm", "1:08 pm"},
                 {"hh AMPM", "01 PM"},
                 {"'at' hh\"h\"", "at 13h"},
                 {"c", "03/05/2024 13:08:09"},
                 {"", "03/05/2024 13:08:09"},
                 {"ddddd t", "03/05/2024 13:08"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Format, v), c.Expected) << c.Format;
    // The default format leaves out a time of midnight, and for day 0 it leaves out the date.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "03/05/2024");
    EXPECT_EQ(DateTimeToStr(EncodeTime(6, 0, 0, 0)), "06:00:00");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
}

// Days before 0001-01-01 have no month: a name raises, numbers and day names still format.
TEST(DateText, MonthNamesBeforeYearOneRaise) {
    // One day before the calendar starts, at noon: the half is again taken as an absolute
    // fraction.
    const TDateTime early = -693594.5;
    for (const char* fmt : {"mmm", "mmmm", "dddddd", "d mmm yyyy"})
        EXPECT_THROW(FormatDateTime(fmt, early), EConvertError) << fmt;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", early), "0000-00-00 12:00");
    EXPECT_EQ(FormatDateTime("mmm", -693593.0), "Jan"); // 0001-01-01 itself
}

TEST(DateText, ReadsInTheSettingsOrder) {
    EXPECT_EQ(StrToDateTime("03/05/2024 13:08:09"), EncodeDateTime(2024, 3, 5, 13, 8, 9, 0));
    EXPECT_EQ(StrToDateTime("3/5/2024"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime("1:08 PM"), EncodeTime(13, 8, 0, 0));
    // The digits after the point are a count of milliseconds, not a decimal fraction: ".5" is 5
    // ms.
    EXPECT_EQ(StrToTime("13:08:09.5"), EncodeTime(13, 8, 9, 5));
    // "31/12/2024" fails because the month comes first, and a lone hour after a date is not a
    // time.
    for (const char* bad : {"31/12/2024", "2024", "12/31/2024 25:00", "x", "", "12/31/2024 1"})
        EXPECT_THROW(StrToDateTime(bad), EConvertError) << bad;
    // The order of the parts comes from ShortDateFormat and the separator from its own member, so
    // both have to be changed together.
    TFormatSettings german;
    german.ShortDateFormat = "dd.mm.yyyy";
    german.DateSeparator = '.';
    EXPECT_EQ(StrToDateTime("31.12.2024 13:45", german),
              EncodeDateTime(2024, 12, 31, 13, 45, 0, 0));
    german.ShortDateFormat = "yyyy-mm-dd";
    german.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2024-12-31", german), EncodeDate(2024, 12, 31));
    EXPECT_EQ(DateToStr(EncodeDate(2024, 12, 31), german), "2024-12-31");
}
