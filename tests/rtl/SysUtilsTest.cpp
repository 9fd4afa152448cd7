/*
 * Pins down the exact text and numbers that the runtime's exceptions, string comparison, number
 * conversion and Format produce. Most tests are tables of an input and its expected result, with
 * the input streamed in many of them so that a failure names its case. Malformed input has to
 * raise EConvertError, and in places the message is compared too. Number text depends on
 * process-wide format settings, so a test that changes them restores them before it ends.
 */
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zemfa;

TEST(ExceptionFamily, CarriesMessageAndClassName) {
    try {
        // Catching by base reference keeps the thrown object's dynamic type. That is why ClassName
        // still answers EJexError and the cast below works.
        throw EJexError(-902, 335544344, "I/O error", "Unsuccessful execution");
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "I/O error");
        EXPECT_STREQ(e.ClassName(), "EJexError");
        const auto& jex = dynamic_cast<const EJexError&>(e);
        EXPECT_EQ(jex.ErrorCode(), -902);
        EXPECT_EQ(jex.ErrorNumber(), 335544344);
    }
    EXPECT_STREQ(EConvertError("x").ClassName(), "EConvertError");
    // Variant cast errors are caught as conversion errors.
    EXPECT_THROW(throw EVariantTypeCastError("x"), EConvertError);
}

// Only a carriage return without a line feed after it is turned into a line feed in what(). In
// "kept\r\nas it is\r" the pair in the middle stays and the last character changes, while
// Message() returns the text untouched.
TEST(ExceptionFamily, WhatJoinsLinesWithLineFeedsAndMessageKeepsCarriageReturns) {
    struct TCase {
        const char* Message;
        const char* What;
    };
    const TCase Cases[] = {
        {"one line", "one line"},
        {"I/O error\rfile not found\rerrno 2", "I/O error\nfile not found\nerrno 2"},
        {"kept\r\nas it is\r", "kept\r\nas it is\n"},
        {"\r", "\n"},
    };
    for (const TCase& C : Cases) {
        EJexError E(-902, 335544344, C.Message, "");
        EXPECT_EQ(E.Message(), C.Message);
        EXPECT_STREQ(E.what(), C.What) << C.Message;
    }
    Exception E("a\rb");
    // The text behind what() has to follow each SetMessage, both from a message with a carriage
    // return to one without and back again.
    E.SetMessage("plain");
    EXPECT_STREQ(E.what(), "plain");
    E.SetMessage("c\rd");
    EXPECT_STREQ(E.what(), "c\nd");
    const Exception Copy = E;
    EXPECT_STREQ(Copy.what(), "c\nd");
}

// Restores the process-wide format settings after a test changed them.
class FormatSettingsGuard {
public:
    FormatSettingsGuard() : FSaved(FormatSettings()) {}
    ~FormatSettingsGuard() { FormatSettings() = FSaved; }

private:
    // Held by value: a reference would see the test's own changes and restore nothing.
    TFormatSettings FSaved;
};

TEST(CompareText, FoldsAsciiToUpperCaseOnly) {
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_TRUE(SameText("Select", "SELECT"));
    // Folded, 'A' sorts before 'B', although the raw byte of 'a' (0x61) is above that of 'B'
    // (0x42). CompareStr further down keeps the raw order.
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_LT(CompareText("ab", "ABC"), 0);
    // Folding to upper case puts '_' (0x5F) after every letter, and '[' as well.
    EXPECT_GT(CompareText("_", "z"), 0);
    EXPECT_GT(CompareText("[", "z"), 0);
    // Non-ASCII bytes compare as they are: no case folding of UTF-8 letters.
    EXPECT_NE(CompareText("\xC3\xA4", "\xC3\x84"), 0);
    EXPECT_FALSE(SameText("a", "a "));
    EXPECT_LT(CompareStr("B", "a"), 0);
    EXPECT_EQ(UpperCase("straße"), "STRAßE");
    EXPECT_EQ(LowerCase("ÄBC"), "Äbc");
    EXPECT_EQ(Trim(" \t x y\r\n"), "x y");
}

// Hexadecimal text fills the 32-bit pattern, so $FFFFFFFF gives -1, while decimal 2147483648 is
// refused as out of range. Blanks are accepted in front, as in " -7", but not behind, as in "1 ".
TEST(IntegerText, ParsesLikeTheClassLibrary) {
    struct Case {
        const char* Text;
        int32_t Value;
    } cases[] = {{"42", 42},
                 {" -7", -7},
                 {"+3", 3},
                 {"$FF", 255},
                 {"0x10", 16},
                 {"$FFFFFFFF", -1},
                 {"2147483647", INT32_MAX},
                 {"-2147483648", INT32_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
    for (const char* bad : {"", "2147483648", "-2147483649", "12a", "1 ", "-", "$", "1.0"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", -1), -1);
    try {
        StrToInt("abc");
        // Leaves the test as failed when nothing was raised; without it a missing exception would
        // pass unnoticed.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // The digit count is a minimum: asking for 4 digits of a 32-bit -1 still gives all 8, and 255
    // is padded to 8.
    EXPECT_EQ(IntToHex(int32_t(-1), 4), "FFFFFFFF");
    EXPECT_EQ(IntToHex(int32_t(255), 8), "000000FF");
    EXPECT_EQ(IntToHex(int64_t(-1), 2), "FFFFFFFFFFFFFFFF");
}

TEST(BoolText, NamesAndNumbers) {
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false, true), "False");
    EXPECT_TRUE(StrToBool("true"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_THROW(StrToBool("yes"), EConvertError);
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3. Plain notation ends
// where the digits run out: 1e14 needs 15 and stays plain, 1e15 would need 16 and turns to 1E15.
// For small values the switch lies between 0.00001 and 1E-6.
TEST(FloatText, GeneralFormWithFifteenDigits) {
    struct Case {
        double Value;
        const char* Text;
    } cases[] = {{1.5, "1.5"},
                 {-2.5, "-2.5"},
                 {0.0, "0"},
                 {0.1 + 0.2, "0.3"},
                 {1e14, "100000000000000"},
                 {1e15, "1E15"},
                 {1e20, "1E20"},
                 {1.5e-10, "1.5E-10"},
                 {0.00001, "0.00001"},
                 {0.000001, "1E-6"},
                 {123456789012345678.0, "1.23456789012346E17"},
                 {1.0 / 3.0, "0.333333333333333"}};
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
    // Four significant digits round 1.2345 to 1.235, and the last argument gives the exponent two
    // digits.
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1.235E+03");
    EXPECT_EQ(FloatToStrF(-1234.567, ffNumber, 18, 2), "-1,234.57");
    EXPECT_EQ(FloatToStrF(1.0 / 0.0, ffGeneral, 15, 0), "INF");
}

TEST(FloatText, ReadsWithoutTheLocale) {
    EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
    // Unlike StrToInt, the float reader also accepts a blank behind the number.
    EXPECT_DOUBLE_EQ(StrToFloat(" -2.5e3 "), -2500.0);
    EXPECT_DOUBLE_EQ(StrToFloat("5."), 5.0);
    EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
    for (const char* bad : {"", "1,5", "abc", "1e", ".", "inf", "nan", "1e999", "1.5x"})
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    // Must be created before the separator changes, because it saves the settings as they are now.
    // Its destructor also runs if the test is left early, so later tests don't inherit the comma.
    FormatSettingsGuard guard;
    FormatSettings().DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
    EXPECT_EQ(FloatToStr(1.5), "1,5");
}

// Width and precision of strings count characters, not bytes: "%.2s" keeps the two-byte \xC3\xA4
// and the b. An explicit index also moves the position for the next plain specifier, so "%1:s %0:s
// %s" gives b a b. A star takes its number from the arguments: {4, 7, 1, 2.25} reads as width 4,
// value 7, precision 1, value 2.25. Halves round away from zero, so 2.5 becomes 3.
TEST(Format, ClassLibraryFormatStrings) {
    struct Case {
        String Result;
        const char* Expected;
    } cases[] = {
        {Format("%s=%s", {"Name", String("TFoo")}), "Name=TFoo"},
        {Format("Record count: %d", {12}), "Record count: 12"},
        {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
        {Format("%.3d", {-5}), "-005"},
        {Format("%d", {INT64_MIN}), "-9223372036854775808"},
        {Format("%u", {-1}), "4294967295"},
        {Format("%x %.4X", {255, 10}), "FF 000A"},
        {Format("%x", {-1}), "FFFFFFFF"},
        {Format("%x", {int64_t(-1)}), "FFFFFFFFFFFFFFFF"},
        {Format("%5s|%-3s|", {"ab", "x"}), "   ab|x  |"},
        {Format("%.2s", {"\xC3\xA4"
                         "bc"}),
         "\xC3\xA4"
         "b"},
        {Format("%3s", {"\xC3\xA4"}), "  \xC3\xA4"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("%*d|%.*f", {4, 7, 1, 2.25}), "   7|2.3"},
        {Format("%f", {1.0}), "1.00"},
        {Format("%.2f", {0.125}), "0.13"},
        {Format("%.0f", {2.5}), "3"},
        {Format("%.2f", {-0.001}), "0.00"},
        {Format("%e", {1234.5}), "1.23450000000000E+003"},
        {Format("%g", {1.5}), "1.5"},
        {Format("%n", {1234567.891}), "1,234,567.89"},
        {Format("%m", {Currency(int64_t(-1234))}), "(\xC2\xA4"
                                                   "1,234.00)"},
        {Format("%s%%", {'c'}), "c%"},
        {Format("%.4f", {Currency::FromRaw(-12345)}), "-1.2345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Result, c.Expected);
}

TEST(Format, WrongArgumentsRaise) {
    EXPECT_THROW(Format("%d", {"x"}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    // An integer isn't widened for a floating-point specifier; it raises just as text given to %d
    // does.
    EXPECT_THROW(Format("%f", {1}), EConvertError);
    EXPECT_THROW(Format("%z", {1}), EConvertError);
    EXPECT_THROW(Format("50%", {}), EConvertError);
    try {
        Format("%s and %s", {"one"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "No argument for format '%s and %s'");
    }
    try {
        Format("%d", {1.5});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
    }
}

TEST(Format, UsesTheSettingsSeparators) {
    TFormatSettings settings;
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
    // The settings are passed as an argument and the process-wide ones stay untouched, so no guard
    // is needed here.
    EXPECT_EQ(Format("%n", {1234.5}, settings), "1.234,50");
}
