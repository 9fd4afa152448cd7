/*
 * Checks the conversions between the server's date and time integers and the double used for
 * date-times, in both directions, and the exact conversion of scaled integers to BCD. Server day
 * 15018 is day 0 of the double, and a day has 864000000 time units. The local helpers wrap the
 * pointer-based converters so that table rows can compare plain values. The in-place cases pass
 * one record slot as both source and target, which the converters have to support.
 */
#include "clientapi/JexDateTime.h"

#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zemfa;

namespace {

// Result is left unset on purpose of the check: the converter has to fill all eight bytes from the
// four it reads.
double FromDate(int32_t Days) {
    double Result;
    JexDateToDateTime(&Days, &Result);
    return Result;
}

double FromTime(int32_t Units) {
    double Result;
    JexTimeToDateTime(&Units, &Result);
    return Result;
}

// A raw timestamp is two 32-bit integers in a row, the days first and the time units second.
double FromTimeStamp(int32_t Days, int32_t Units) {
    int32_t Raw[2] = {Days, Units};
    double Result;
    JexTimeStampToDateTime(Raw, &Result);
    return Result;
}

constexpr int32_t Hour = 36000000; // ten-thousandths of a second

} // namespace

TEST(JexDateTime, ServerValuesToDateTimes) {
    struct TCase {
        int32_t Days;
        int32_t Units;
        double Expected;
    };
    // The fraction of the double is a size without sign, so before day 0 it is taken away: 15017 -
    // 15018 = -1, and six hours (0.25) give -1.25, not -0.75. The last row is one unit short of
    // midnight, the largest time a day can hold.
    const std::vector<TCase> Cases = {
        {51544, 0, 36526.0},      // 2000-01-01
        {0, 0, -15018.0},         // 1858-11-17
        {15018, 0, 0.0},          // 1899-12-30
        {15017, 6 * Hour, -1.25}, // a day before: the time is subtracted
        {15019, 6 * Hour, 1.25},
        {15018, 18 * Hour, 0.75}, // day 0 counts forward
        {-678575, 0, -693593.0},  // 0001-01-01
        {2973483, 864000000 - 1, 2958465.0 + (864000000.0 - 1) / 864000000.0}, // 9999-12-31
    };
    for (const TCase& Case : Cases) {
        // The date converter knows no time, so it is compared only where the time part is zero.
        if (Case.Units == 0) {
            EXPECT_DOUBLE_EQ(FromDate(Case.Days), Case.Expected) << Case.Days;
        }
        EXPECT_DOUBLE_EQ(FromTimeStamp(Case.Days, Case.Units), Case.Expected) << Case.Days;
    }
    EXPECT_DOUBLE_EQ(FromTime(12 * Hour), 0.5);
    EXPECT_DOUBLE_EQ(FromTime(0), 0.0);
    EXPECT_DOUBLE_EQ(FromTime(1), 1.0 / 864000000.0);
}

TEST(JexDateTime, DateTimesToServerValues) {
    struct TCase {
        double Value;
        int32_t Days;
        int32_t Units;
    };
    // Going back, -1.25 splits into day -1 and 0.25 of a day, giving 15017 and six hours. The 2024
    // row shows milliseconds becoming units: 86399 seconds are 863990000 and 999 ms add 9990.
    const std::vector<TCase> Cases = {
        {36526.0, 51544, 0},
        {0.5, 15018, 12 * Hour},
        {-1.25, 15017, 6 * Hour},
        {1.25, 15019, 6 * Hour},
        {EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), 60369, 863990000 + 9990},
        {EncodeDate(1, 1, 1), -678575, 0},
    };
    for (const TCase& Case : Cases) {
        int32_t Date = 0, Time = 0, Stamp[2] = {};
        DateTimeToJexDate(Case.Value, &Date);
        DateTimeToJexTime(Case.Value, &Time);
        DateTimeToJexTimeStamp(Case.Value, Stamp);
        EXPECT_EQ(Date, Case.Days) << Case.Value;
        EXPECT_EQ(Time, Case.Units) << Case.Value;
        EXPECT_EQ(Stamp[0], Case.Days) << Case.Value;
        EXPECT_EQ(Stamp[1], Case.Units) << Case.Value;
        // The way back has to return the starting value, which ties both directions to the same
        // rule for negative days.
        EXPECT_DOUBLE_EQ(FromTimeStamp(Stamp[0], Stamp[1]), Case.Value);
    }
}

TEST(JexDateTime, ConversionsWorkInPlace) {
    // The record slot holds the raw value and receives the double.
    alignas(8) uint8_t Slot[8];
    const int32_t Raw[2] = {15019, 6 * Hour};
    std::memcpy(Slot, Raw, 8);
    // Source and target are the same eight bytes, so both integers must be read before the double
    // is stored; storing first would destroy the units.
    JexTimeStampToDateTime(Slot, Slot);
    double Value;
    std::memcpy(&Value, Slot, 8);
    EXPECT_DOUBLE_EQ(Value, 1.25);

    // Only the first four bytes are replaced. The other four still hold part of the earlier
    // double, and the date conversion must not let them affect the result.
    const int32_t Date = 51544;
    std::memcpy(Slot, &Date, 4);
    JexDateToDateTime(Slot, Slot);
    std::memcpy(&Value, Slot, 8);
    EXPECT_DOUBLE_EQ(Value, 36526.0);
}

TEST(JexDateTime, ScaledIntegersBecomeExactBcd) {
    struct TCase {
        int64_t Value;
        int32_t Scale;
        const char* Text;
        int32_t Places;
    };
    // The number is Value divided by ten to the power Scale. Places stays at Scale even when
    // trailing zeros drop out of the text, as for -125000 with scale 4, but is 0 for zero.
    // INT64_MIN is included because its magnitude does not fit in int64_t, so simply negating it
    // would overflow. With scale 25 its 19 digits need six zeros after the point.
    const std::vector<TCase> Cases = {
        {-125000, 4, "-12.5", 4},
        {5, 3, "0.005", 3},
        {0, 4, "0", 0},
        {1234, 0, "1234", 0},
        {-1, 1, "-0.1", 1},
        {10, 1, "1", 1},
        {INT64_MAX, 4, "922337203685477.5807", 4},
        {INT64_MIN, 4, "-922337203685477.5808", 4},
        {INT64_MIN, 0, "-9223372036854775808", 0},
        {INT64_MIN, 19, "-0.9223372036854775808", 19},
        {INT64_MIN, 25, "-0.0000009223372036854775808", 25},
    };
    for (const TCase& Case : Cases) {
        const TBcd Bcd = JexDecimalToBcd(Case.Value, Case.Scale);
        EXPECT_EQ(BcdToStr(Bcd, TFormatSettings::Invariant()), Case.Text) << Case.Value;
        EXPECT_EQ(BcdScale(Bcd), Case.Places) << Case.Value;
        EXPECT_EQ(IsBcdNegative(Bcd), Case.Value < 0) << Case.Value;
    }
    // Scaling back gives the integer again.
    EXPECT_EQ(BcdToScaledInt64(JexDecimalToBcd(INT64_MIN, 4), 4), INT64_MIN);
    // A negative scale is refused, not taken as a multiplication.
    EXPECT_THROW(JexDecimalToBcd(1, -1), EBcdException);
}

// Sets a comma as the process-wide separator: a conversion that went through text formatted with
// those settings would misread or reject 0.005.
TEST(JexDateTime, ScaledIntegersIgnoreTheProcessDecimalSeparator) {
    TFormatSettings& Settings = FormatSettings();
    const char Saved = Settings.DecimalSeparator;
    Settings.DecimalSeparator = ',';
    const TBcd Bcd = JexDecimalToBcd(5, 3);
    // Restored before the check, so the comma does not reach later tests.
    Settings.DecimalSeparator = Saved;
    EXPECT_EQ(BcdToStr(Bcd, TFormatSettings::Invariant()), "0.005");
}

TEST(JexDateTime, ByteSwaps) {
    EXPECT_EQ(Reverse2(0x1234), 0x3412);
    EXPECT_EQ(Reverse4(0x12345678u), 0x78563412u);
}
