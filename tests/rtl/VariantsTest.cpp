/*
 * Tests the variant type from its numeric type codes through conversions, text, arrays and
 * comparison. Conversions either give an exact result or raise an error whose message names the
 * source and target types, and both outcomes are listed in tables. Whole numbers are tried at the
 * limits of 64 bits, where a detour through double would lose digits. Array tests cover bounds
 * that don't start at 0, element conversion, deep copies and resizing.
 */
#include "rtl/Variants.h"
#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zemfa;

// The codes are written as numbers, so a changed constant can't slip through by changing on both
// sides. An array adds 0x2000 to its element's code: integers (3) give 0x2003, and VarArrayOf,
// whose elements are variants (12), gives 0x200C.
TEST(Variant, TypeCodesOfTheClassLibrary) {
    struct Case {
        Variant Value;
        TVarType Type;
    } cases[] = {{Variant(), 0},
                 {Null(), 1},
                 {Variant(int16_t(1)), 2},
                 {Variant(1), 3},
                 {Variant(1.5f), 4},
                 {Variant(1.5), 5},
                 {Variant(Currency(1.5)), 6},
                 {Variant::FromDateTime(1.5), 7},
                 {Variant(WideString(u"x")), 8},
                 {Variant(true), 11},
                 {Variant(int8_t(1)), 16},
                 {Variant(uint8_t(1)), 17},
                 {Variant(uint16_t(1)), 18},
                 {Variant(uint32_t(1)), 19},
                 {Variant(int64_t(1)), 20},
                 {Variant(1LL), 20},
                 {Variant(uint64_t(1)), 21},
                 {Variant::FromAnsiString("x"), 0x100},
                 {Variant("x"), 0x102},
                 {VarArrayCreate({0, 1}, varInteger), 0x2003},
                 {VarArrayOf({1, "a"}), 0x200C},
                 {Variant(StrToBcd("1")), varFMTBcd},
                 {Variant(TSQLTimeStamp{}), varSQLTimeStamp},
                 {Variant(TSQLTimeStampOffset{}), varSQLTimeStampOffset}};
    for (const auto& c : cases)
        EXPECT_EQ(VarType(c.Value), c.Type) << VarTypeAsText(c.Type);
    int32_t target = 5;
    // The variant keeps the address and not the value, so it reads 6 after the assignment below.
    // The target has to outlive it.
    const Variant ref = Variant::ByRef(&target);
    EXPECT_EQ(VarType(ref), varByRef | varInteger);
    target = 6;
    EXPECT_EQ(ref.AsInteger(), 6);
    EXPECT_EQ(VarTypeAsText(varArray | varInteger), "Array Integer");
}

// A moved value keeps its type code and value, whatever the target held before.
TEST(Variant, MoveAssignmentTakesKindAndValue) {
    const String Long(40, 'x');
    const Variant Values[] = {Variant(7),
                              Variant(int64_t(1) << 40),
                              Variant(2.5),
                              Variant::FromDateTime(3.25),
                              Variant(Currency(1.5)),
                              Variant(String("ab")),
                              Variant(Long),
                              Variant(WideString(u"w")),
                              Variant(true),
                              Null(),
                              Variant()};
    // Every value is moved over every kind, 121 pairs in all, so that replacing one kind of
    // content by another is covered in both directions. Both sides are copies, which keeps the
    // table intact for the next round.
    for (const Variant& Before : Values)
        for (const Variant& Value : Values) {
            Variant Target = Before;
            Variant Source = Value;
            Target = std::move(Source);
            EXPECT_EQ(Target.VarType(), Value.VarType());
            // Null has no text, and AsString would raise on it, so for Null and empty only the
            // type code is compared.
            if (!Value.IsNull() && !Value.IsEmpty()) {
                EXPECT_EQ(Target.AsString(), Value.AsString());
            }
        }
    Variant Self(Long);
    Variant& Alias = Self;
    // Moving a variant onto itself has to keep its value, so the assignment must not clear the
    // target before it has taken the source's content.
    Self = std::move(Alias);
    EXPECT_EQ(Self.AsString(), Long);
}

TEST(Variant, NumericConversions) {
    // The nearest even number wins on a tie: 2.5 gives 2 and 3.5 gives 4. Numeric text follows the
    // same rule, so "1.5" below gives 2.
    EXPECT_EQ(Variant(2.5).AsInteger(), 2); // halves to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    EXPECT_EQ(Variant(Currency(2.5)).AsInteger(), 2);
    // True is -1 as an integer, and the text "True" converts to the same number.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant(" 42").AsInteger(), 42);
    EXPECT_EQ(Variant("1.5").AsInteger(), 2);
    EXPECT_EQ(Variant("True").AsInteger(), -1);
    EXPECT_EQ(Variant(INT64_MIN).AsInt64(), INT64_MIN);
    // A double has 53 bits of precision and would round this value up to 2^64, out of range, so
    // the conversion has to stay in integers.
    EXPECT_EQ(Variant(UINT64_MAX).AsUInt64(), UINT64_MAX);
    EXPECT_EQ(Variant("18446744073709551615").AsUInt64(), UINT64_MAX);
    EXPECT_DOUBLE_EQ(Variant("-1.5e3").AsDouble(), -1500);
    EXPECT_DOUBLE_EQ(Variant(StrToBcd("12.25")).AsDouble(), 12.25);
    // Raw counts ten-thousandths, so 12.3456 is stored as 123456. The next line holds the lowest
    // amount, whose raw value is INT64_MIN.
    EXPECT_EQ(Variant("12.3456").AsCurrency().Raw, 123456);
    EXPECT_EQ(Variant(StrToBcd("-922337203685477.5808")).AsCurrency(), MinCurrency);
    EXPECT_EQ(BcdToStr(Variant(INT64_MIN).AsBcd()), "-9223372036854775808");
    EXPECT_EQ(BcdToStr(Variant(Currency::FromRaw(-5)).AsBcd()), "-0.0005");
    EXPECT_TRUE(Variant("-1").AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
}

// Two kinds of failure are told apart by their message: a value with no meaning in the target type
// could not be converted, while a number that is too large or of the wrong sign gives a range
// check error. INT32_MAX + 1 is the first Int64 value past the Integer range.
TEST(Variant, FailedConversionsRaiseConvertErrors) {
    struct Case {
        Variant Value;
        std::function<void(const Variant&)> Convert;
        const char* Message;
    } cases[] = {
        {Null(), [](const Variant& v) { v.AsInteger(); },
         "Could not convert variant of type (Null) into type (Integer)"},
        {Variant("abc"), [](const Variant& v) { v.AsDouble(); },
         "Could not convert variant of type (UnicodeString) into type (Double)"},
        {Variant("abc"), [](const Variant& v) { v.AsBoolean(); },
         "Could not convert variant of type (UnicodeString) into type (Boolean)"},
        {Variant("1,5"), [](const Variant& v) { v.AsBcd(); },
         "Could not convert variant of type (UnicodeString) into type (FMTBcd)"},
        {Null(), [](const Variant& v) { v.AsString(); },
         "Could not convert variant of type (Null) into type (UnicodeString)"},
        {VarArrayOf({1}), [](const Variant& v) { v.AsInteger(); },
         "Could not convert variant of type (Array Variant) into type (Integer)"},
        {Variant("x"), [](const Variant& v) { v.AsDateTime(); },
         "Could not convert variant of type (UnicodeString) into type (Date)"},
        {Variant(int64_t(INT32_MAX) + 1), [](const Variant& v) { v.AsInteger(); },
         "Range check error converting variant of type (Int64) into type (Integer)"},
        {Variant(1e300), [](const Variant& v) { v.AsInt64(); },
         "Range check error converting variant of type (Double) into type (Int64)"},
        {Variant(-1), [](const Variant& v) { v.AsUInt64(); },
         "Range check error converting variant of type (Integer) into type (UInt64)"},
        {Variant(1e300), [](const Variant& v) { v.AsCurrency(); },
         "Range check error converting variant of type (Double) into type (Currency)"},
        {Variant(70000), [](const Variant& v) { VarAsType(v, varSmallint); },
         "Range check error converting variant of type (Integer) into type (Smallint)"},
    };
    for (const auto& c : cases) {
        try {
            c.Convert(c.Value);
            // Records the failure and goes on, so one conversion that doesn't raise won't hide the
            // cases after it.
            ADD_FAILURE() << c.Message;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
    EXPECT_THROW(VarAsType(Variant(1), 0x0FFF), EVariantBadVarTypeError);
}

TEST(Variant, TextWithoutTheLocale) {
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    // Widened to double, 0.1f is 0.100000001490116 at fifteen digits. The short text therefore
    // requires formatting at single precision.
    EXPECT_EQ(Variant(0.1f).AsString(), "0.1");
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(Currency(-1.5)).AsString(), "-1.5");
    EXPECT_EQ(Variant(uint64_t(UINT64_MAX)).AsString(), "18446744073709551615");
    EXPECT_EQ(Variant(StrToBcd("-0.50")).AsString(), "-0.5");
    EXPECT_EQ(Variant(WideString(u"\u00E4\U0001F600")).AsString(), "\u00E4\U0001F600");
    EXPECT_EQ(Variant("\u00E4").AsWideString(), u"\u00E4");
    EXPECT_EQ(Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 13, 8, 9, 0)).AsString(),
              "03/05/2024 13:08:09");
    // VarToStr turns Null into empty text where AsString raises, and VarToStrDef lets the caller
    // choose the replacement.
    EXPECT_EQ(VarToStr(Null()), "");
    EXPECT_EQ(VarToStrDef(Null(), "n/a"), "n/a");
    EXPECT_EQ(VarToStr(Variant()), "");
}

TEST(Variant, SqlTimeStampAndBcdKinds) {
    const TSQLTimeStamp ts{2024, 3, 5, 13, 8, 9, 250};
    const Variant v = VarSQLTimeStampCreate(ts);
    EXPECT_TRUE(VarIsSQLTimeStamp(v));
    EXPECT_EQ(v.AsDateTime(), EncodeDateTime(2024, 3, 5, 13, 8, 9, 250));
    // Milliseconds survive the way through a date-time value and back, so the 250 in ts must still
    // compare equal.
    EXPECT_EQ(VarToSQLTimeStamp(Variant::FromDateTime(v.AsDateTime())), ts);
    EXPECT_EQ(VarToSQLTimeStamp(Variant("03/05/2024 13:08:09")).Second, 9);
    // Hours and minutes of the offset both carry the sign: -5 and -30 together print as -05:30.
    const TSQLTimeStampOffset o{2024, 3, 5, 13, 8, 9, 0, -5, -30};
    EXPECT_EQ(VarToSQLTimeStampOffset(Variant(o)), o);
    EXPECT_EQ(Variant(o).AsString(), "03/05/2024 13:08:09 -05:30");
    EXPECT_THROW((void)VarToSQLTimeStamp(Variant("x")), EConvertError);
    const Variant b = VarFMTBcdCreate(StrToBcd("123.45"));
    EXPECT_TRUE(VarIsFMTBcd(b));
    EXPECT_EQ(VarAsType(b, varInteger).AsInteger(), 123);
    EXPECT_EQ(BcdToStr(VarToBcd(VarAsType(Variant("7.5"), varFMTBcd))), "7.5");
}

TEST(Variant, ByteArraysRoundTripAndOtherValuesAreRefused) {
    for (const TBytes& Bytes : {TBytes{}, TBytes{0}, TBytes{0, 0x7F, 0x80, 0xFF}}) {
        const Variant V = VarFromBytes(Bytes);
        EXPECT_EQ(VarType(V), varArray | varByte);
        EXPECT_EQ(VarArrayLowBound(V, 1), 0);
        EXPECT_EQ(VarToBytes(V), Bytes);
    }
    // Bytes are taken in order from the low bound, whatever it is. With bounds 5 to 6, index 6 is
    // the second byte, and the untouched index 5 stays 0.
    Variant Shifted = VarArrayCreate({5, 6}, varByte);
    VarArrayPut(Shifted, 200, {6});
    EXPECT_EQ(VarToBytes(Shifted), (TBytes{0, 200}));
    // Neither a number nor text counts as bytes, and an array must have byte elements and exactly
    // one dimension.
    for (const Variant& Bad : {Variant(1), Variant("ab"), VarArrayCreate({0, 1}, varInteger),
                               VarArrayCreate({0, 1, 0, 1}, varByte)})
        EXPECT_THROW(VarToBytes(Bad), EVariantTypeCastError);
}

TEST(Variant, ArraysWithAnyBounds) {
    // Bounds come in low and high pairs, one pair per dimension: -2 to 1 and 5 to 7 make 4 by 3
    // elements.
    Variant a = VarArrayCreate({-2, 1, 5, 7}, varInteger);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), -2);
    EXPECT_EQ(VarArrayHighBound(a, 1), 1);
    EXPECT_EQ(VarArrayLowBound(a, 2), 5);
    EXPECT_EQ(VarArrayHighBound(a, 2), 7);
    EXPECT_EQ(VarType(VarArrayGet(a, {-2, 5})), varInteger); // elements start as 0
    EXPECT_EQ(VarArrayGet(a, {-2, 5}).AsInteger(), 0);
    VarArrayPut(a, "12", {1, 7}); // converted to the element type
    EXPECT_EQ(VarType(VarArrayGet(a, {1, 7})), varInteger);
    EXPECT_EQ(VarArrayGet(a, {1, 7}).AsInteger(), 12);
    EXPECT_THROW(VarArrayPut(a, "x", {1, 7}), EVariantTypeCastError);
    // The refused assignment above must leave the old element, so conversion has to succeed before
    // anything is stored.
    EXPECT_EQ(VarArrayGet(a, {1, 7}).AsInteger(), 12);
    // In turn: above the first dimension's high bound, below its low bound, above the second's
    // high bound, and one index for two dimensions.
    for (auto bad : {std::vector<int32_t>{2, 5}, {-3, 5}, {0, 8}, {0}})
        EXPECT_THROW(VarArrayGet(a, std::span<const int32_t>(bad)), EVariantBadIndexError);
    EXPECT_THROW(VarArrayLowBound(a, 3), EVariantBadIndexError);
    EXPECT_THROW(VarArrayDimCount(Variant(1)), EVariantNotAnArrayError);
    // Copies are deep, as the class library copies variant arrays.
    Variant copy = a;
    VarArrayPut(copy, 99, {1, 7});
    EXPECT_EQ(VarArrayGet(a, {1, 7}).AsInteger(), 12);
    // Only the last dimension's high bound changes. Existing elements keep their value and their
    // indexes, and the new column 8 starts at 0.
    VarArrayRedim(a, 8);
    EXPECT_EQ(VarArrayHighBound(a, 2), 8);
    EXPECT_EQ(VarArrayGet(a, {1, 7}).AsInteger(), 12);
    EXPECT_EQ(VarArrayGet(a, {1, 8}).AsInteger(), 0);
    // A high bound one below the low bound makes an empty array; one step further, as in {1, -1},
    // is refused. A bound without its partner is refused too.
    EXPECT_EQ(VarArrayHighBound(VarArrayCreate({1, 0}, varVariant), 1), 0); // empty
    EXPECT_THROW(VarArrayCreate({1, -1}, varInteger), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0, 1}, varNull), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate({0}, varInteger), EVariantArrayCreateError);
    const Variant list = VarArrayOf({1, "two", Null()});
    EXPECT_EQ(list[1].AsString(), "two");
    EXPECT_TRUE(VarIsNull(list[2]));
}

// Numbers compare by value across types, so UINT64_MAX is greater than -1 even though their 64-bit
// patterns match. INT64_MAX and INT64_MAX - 1 would both round to 2^63 as doubles and look equal.
// Text compares case-sensitively: 'a' (0x61) is above 'B' (0x42). An empty variant equals 0 and
// empty text, while Null equals only Null among these cases. Text that isn't a number, and arrays
// even with the same contents, give vrNotEqual instead of an error.
TEST(Variant, LooseComparison) {
    struct Case {
        Variant A, B;
        TVariantRelationship Result;
    } cases[] = {{Variant(1), Variant(1.0), vrEqual},
                 {Variant(1), Variant("1"), vrEqual},
                 {Variant("a"), Variant("B"), vrGreaterThan},
                 {Variant(Null()), Variant(Null()), vrEqual},
                 {Variant(Null()), Variant(0), vrNotEqual},
                 {Variant(), Variant(0), vrEqual},
                 {Variant(), Variant(""), vrEqual},
                 {Variant(StrToBcd("1.50")), Variant(1.5), vrEqual},
                 {Variant(UINT64_MAX), Variant(-1), vrGreaterThan},
                 {Variant(INT64_MAX), Variant(INT64_MAX - 1), vrGreaterThan},
                 {Variant(true), Variant(-1), vrEqual},
                 {Variant("x"), Variant(1), vrNotEqual},
                 {VarArrayOf({1}), VarArrayOf({1}), vrNotEqual}};
    for (const auto& c : cases)
        EXPECT_EQ(VarCompareValue(c.A, c.B), c.Result) << VarToStr(c.A) << " " << VarToStr(c.B);
    EXPECT_TRUE(Variant("x") == Variant("x"));
}
