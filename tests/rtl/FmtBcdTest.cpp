/*
 * Checks packed decimal numbers: the bytes of a TBcd and its conversions to and from text, scaled
 * 64-bit integers, currency and double. Most checks build a value with StrToBcd and read it back
 * with BcdToStr, so an error in either shows up in many tests. Failure comes in two styles: text
 * and integer conversions throw, while the currency conversions and NormalizeBcd return false and
 * hand their result back through a reference argument.
 */
#include "rtl/FmtBcd.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>

using namespace zemfa;

TEST(Bcd, ClassLibraryLayout) {
    static_assert(offsetof(TBcd, Precision) == 0);
    static_assert(offsetof(TBcd, SignSpecialPlaces) == 1);
    static_assert(offsetof(TBcd, Fraction) == 2);
    // Digits are packed two to a byte, high half first, so five digits fill 0x12, 0x34 and 0x50,
    // the last low half staying zero.
    const TBcd b = StrToBcd("123.45");
    EXPECT_EQ(b.Precision, 5);
    EXPECT_EQ(b.SignSpecialPlaces, 2);
    EXPECT_EQ(b.Fraction[0], 0x12);
    EXPECT_EQ(b.Fraction[1], 0x34);
    EXPECT_EQ(b.Fraction[2], 0x50);
    // Precision counts the zero after the point but not the one before it, giving 2. Bit 0x80 is
    // the sign; the places share that byte.
    const TBcd n = StrToBcd("-0.05");
    EXPECT_EQ(n.Precision, 2);
    EXPECT_EQ(n.SignSpecialPlaces, 0x80 | 2);
    EXPECT_EQ(n.Fraction[0], 0x05);
    // Raising the places of an integer's BCD rescales it (the wire form of NUMERIC).
    TBcd scaled = StrToBcd("12345");
    scaled.SignSpecialPlaces += 2;
    EXPECT_EQ(BcdToStr(scaled), "123.45");
}

TEST(Bcd, TextRoundTrips) {
    // 64 digits is the most a value holds, so a 65th nine must overflow.
    const String nines(64, '9');
    struct Case {
        String Text, Expected;
    } cases[] = {{"0", "0"},
                 {"-1.5", "-1.5"},
                 {"0.001", "0.001"},
                 {"1.50", "1.5"},
                 {"-0", "0"},
                 {"-0.00", "0"},
                 {"1E3", "1000"},
                 {"-1.5e-3", "-0.0015"},
                 {"  +007.10 ", "7.1"},
                 {nines, nines},
                 {"0." + String(62, '0') + "1", "0." + String(62, '0') + "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(BcdToStr(StrToBcd(c.Text)), c.Expected) << c.Text;
    EXPECT_THROW(StrToBcd(nines + "9"), EBcdOverflowException);
    // At most 63 places fit: 62 zeros and a 1 pass above, 1E-64 needs one more.
    EXPECT_THROW(StrToBcd("1E-64"), EBcdOverflowException);
    for (const char* bad : {"", "abc", "1.2.3", "1e", "1,5", "Infinity", "NaN"}) {
        try {
            StrToBcd(bad);
            ADD_FAILURE() << bad;
        } catch (const EBcdException& e) {
            EXPECT_EQ(e.Message(), Format("'%s' is not a valid BCD value", {bad}));
        }
    }
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(BcdToStr(StrToBcd("1,5", comma), comma), "1,5");
    EXPECT_EQ(BcdToStr(NullBcd), "0");
}

TEST(Bcd, ScaledInt64RoundTripsAtTheLimits) {
    // INT64_MIN has 19 digits, so scale 19 puts them all behind the point and 63 adds leading
    // zeros.
    for (int64_t v : {INT64_MIN, INT64_MAX, int64_t(0), int64_t(-1), int64_t(1)})
        for (int32_t scale : {0, 4, 18, 19, 63})
            EXPECT_EQ(BcdToScaledInt64(ScaledInt64ToBcd(v, scale), scale), v) << v << " " << scale;
    EXPECT_EQ(BcdToStr(ScaledInt64ToBcd(INT64_MIN, 4)), "-922337203685477.5808");
    EXPECT_EQ(BcdToStr(ScaledInt64ToBcd(INT64_MAX, 18)), "9.223372036854775807");
    EXPECT_EQ(BcdToStr(ScaledInt64ToBcd(5, 3)), "0.005");
    EXPECT_EQ(BcdToStr(ScaledInt64ToBcd(-1, 63)), "-0." + String(62, '0') + "1");
    EXPECT_THROW(ScaledInt64ToBcd(1, 64), EBcdException);
    EXPECT_THROW(ScaledInt64ToBcd(1, -1), EBcdException);
}

// Halves round away from zero: 1.005 at scale 2 is 100.5 and becomes 101, its negative -101.
TEST(Bcd, ToInt64RoundsAndChecksTheRange) {
    struct Case {
        const char* Text;
        int32_t Scale;
        int64_t Value;
    } cases[] = {{"-9223372036854775808", 0, INT64_MIN},
                 {"9223372036854775807", 0, INT64_MAX},
                 {"1.005", 2, 101},
                 {"-1.005", 2, -101},
                 {"1.004", 2, 100},
                 {"1.5", 3, 1500},
                 {"-922337203685477.5808", 4, INT64_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(BcdToScaledInt64(StrToBcd(c.Text), c.Scale), c.Value);
    EXPECT_THROW(BcdToScaledInt64(StrToBcd("9223372036854775808"), 0), EBcdOverflowException);
    EXPECT_THROW(BcdToScaledInt64(StrToBcd("922337203685477.5808"), 4), EBcdOverflowException);
    // 1 at scale 19 is 10^19, above the int64_t maximum of about 9.22 * 10^18.
    EXPECT_THROW(BcdToScaledInt64(StrToBcd("1"), 19), EBcdOverflowException);
    EXPECT_EQ(BcdToInt64(StrToBcd("-2.5")), -3);
    // With true as second argument the fraction is cut off instead of rounded.
    EXPECT_EQ(BcdToInt64(StrToBcd("-2.5"), true), -2);
    EXPECT_THROW(BcdToInteger(StrToBcd("2147483648")), EBcdOverflowException);
    TBcd bad = StrToBcd("12");
    // The low half becomes 0xA, which is no decimal digit.
    bad.Fraction[0] = 0x1A;
    EXPECT_THROW(BcdToStr(bad), EBcdException);
}

TEST(Bcd, CompareIgnoresScaleAndTrailingZeros) {
    struct Case {
        const char *A, *B;
        int32_t Result;
    } cases[] = {{"1.50", "1.5", 0}, {"-1", "0.5", -1}, {"-2", "-1", -1},
                 {"10", "9.99", 1},  {"-0.00", "0", 0}, {"0.001", "0.0001", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(BcdCompare(StrToBcd(c.A), StrToBcd(c.B)), c.Result) << c.A << " " << c.B;
        EXPECT_EQ(BcdCompare(StrToBcd(c.B), StrToBcd(c.A)), -c.Result);
    }
    EXPECT_EQ(BcdCompare(NullBcd, StrToBcd("0")), 0);
}

TEST(Bcd, CurrencyDoubleAndNormalize) {
    TBcd b;
    ASSERT_TRUE(CurrToBCD(MinCurrency, b));
    Currency c;
    ASSERT_TRUE(BCDToCurr(b, c));
    EXPECT_EQ(c, MinCurrency);
    // Ten digits with four places leave six before the point, too few for MaxCurrency.
    EXPECT_FALSE(CurrToBCD(MaxCurrency, b, 10, 4));
    EXPECT_FALSE(BCDToCurr(StrToBcd("1E20"), c));
    ASSERT_TRUE(BCDToCurr(StrToBcd("1.23456"), c));
    // Raw counts ten-thousandths, so 1.23456 rounds to 1.2346.
    EXPECT_EQ(c.Raw, 12346);
    ASSERT_TRUE(NormalizeBcd(StrToBcd("123.456"), b, 5, 2));
    EXPECT_EQ(BcdScale(b), 2);
    EXPECT_EQ(BcdToStr(b), "123.46");
    // Rounding comes before the size check: 999.995 becomes 1000.00, six digits where five are
    // allowed.
    EXPECT_FALSE(NormalizeBcd(StrToBcd("999.995"), b, 5, 2));
    EXPECT_EQ(BcdToStr(DoubleToBcd(0.1)), "0.1");
    EXPECT_EQ(BcdToStr(DoubleToBcd(-1e20)), "-100000000000000000000");
    EXPECT_THROW(DoubleToBcd(NAN), EBcdException);
    EXPECT_DOUBLE_EQ(BcdToDouble(StrToBcd("-123.45")), -123.45);
}
