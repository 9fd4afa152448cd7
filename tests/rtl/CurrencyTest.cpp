/*
 * Checks a money type stored as a 64-bit count of ten-thousandths, covering its text forms, its
 * conversions from other number types and its arithmetic. Many expectations compare the raw count,
 * so a result off by one ten-thousandth shows. Text and multiplication round halves to even, while
 * rounding to whole units takes halves away from zero.
 */
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zemfa;

TEST(Currency, TextRoundTripsAtTheLimits) {
    struct Case {
        Currency Value;
        const char* Text;
    } cases[] = {{MaxCurrency, "922337203685477.5807"},
                 {MinCurrency, "-922337203685477.5808"},
                 {Currency::FromRaw(-1), "-0.0001"},
                 {Currency(int64_t(100)), "100"},
                 {Currency(1.5), "1.5"},
                 {Currency(), "0"}};
    // Each row is checked both ways. The minimum has no positive counterpart, so reading its
    // digits first and negating afterwards would overflow.
    for (const auto& c : cases) {
        EXPECT_EQ(CurrToStr(c.Value), c.Text);
        EXPECT_EQ(StrToCurr(c.Text), c.Value) << c.Text;
    }
}

TEST(Currency, ReadsTextExactlyAndRoundsHalvesToEven) {
    // The raw value would be 12345.5, and the even neighbour is 12346; the next line has 12344.5
    // and goes down to 12344.
    EXPECT_EQ(StrToCurr("1.23455").Raw, 12346);
    EXPECT_EQ(StrToCurr("1.23445").Raw, 12344);
    EXPECT_EQ(StrToCurr("-0.00005").Raw, 0);
    EXPECT_EQ(StrToCurr(" 1e3 ").Raw, 10000000);
    EXPECT_EQ(StrToCurr("12.5E-1").Raw, 12500);
    // Digits far below the last decimal place round to zero instead of raising.
    EXPECT_EQ(StrToCurr("0.0000000000000000000000000000001").Raw, 0);
    for (const char* bad :
         {"", "abc", "1,5", "922337203685477.5808", "-922337203685477.5809", "1e20", "."})
        EXPECT_THROW(StrToCurr(bad), EConvertError) << bad;
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(StrToCurr("1,5", comma).Raw, 15000);
    EXPECT_EQ(CurrToStr(Currency(1.5), comma), "1,5");
}

TEST(Currency, ConversionsAndArithmeticCheckTheRange) {
    EXPECT_EQ(Currency(-1.23456).Raw, -12346);
    EXPECT_EQ(Currency(int64_t(922337203685477)).Raw, 9223372036854770000);
    // One unit more than the line above: 9223372036854780000 exceeds the 64-bit limit of
    // 9223372036854775807.
    EXPECT_THROW(Currency(int64_t(922337203685478)), EOverflow);
    // Every integer type gives whole units, checked the same way.
    EXPECT_EQ(Currency(12).Raw, 120000);
    EXPECT_EQ(Currency(int16_t(-7)).Raw, -70000);
    EXPECT_EQ(Currency(40000u).Raw, 400000000);
    EXPECT_EQ(Currency(922337203685477LL).Raw, 9223372036854770000);
    // Cast to a signed type without a check, this would become -1 and be accepted.
    EXPECT_THROW(Currency(UINT64_MAX), EOverflow);
    EXPECT_THROW(Currency(-922337203685478LL), EOverflow);
    EXPECT_THROW(Currency(1e300), EOverflow);
    EXPECT_THROW(Currency(NAN), EInvalidOp);
    EXPECT_THROW(MaxCurrency + Currency::FromRaw(1), EOverflow);
    EXPECT_THROW(MinCurrency - Currency::FromRaw(1), EOverflow);
    // The raw minimum is -2^63, and 2^63 does not fit.
    EXPECT_THROW(-MinCurrency, EOverflow);
    EXPECT_THROW(Currency(int64_t(1)) / Currency(), EZeroDivide);
    EXPECT_EQ((Currency(int64_t(1)) / Currency(int64_t(3))).Raw, 3333);
    EXPECT_EQ((Currency(2.5) * Currency(1.5)).Raw, 37500);
    EXPECT_EQ((Currency::FromRaw(5) * Currency::FromRaw(5000)).Raw, 2); // 2.5 -> 2
    EXPECT_EQ(Currency(2.5).Round(), 3);
    EXPECT_EQ(Currency(-2.5).Round(), -3);
    EXPECT_EQ(Currency(-2.7).Trunc(), -2);
    EXPECT_DOUBLE_EQ(Currency(-1.25).ToDouble(), -1.25);
    EXPECT_LT(Currency(-1.0), Currency(0.5));
}
