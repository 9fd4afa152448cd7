/*
 * Checks the conversion of text between UTF-8 strings, UTF-16 strings and the bytes of Unicode
 * encodings and code pages. Input that can't be converted gives a replacement character instead of
 * an error, while an unsupported code page raises EEncodingError. The default code page is shared
 * by the whole process, so the test that changes it has to restore it. The last test covers input
 * that arrives in pieces and may end inside a character.
 */
#include "rtl/Encoding.h"

#include <gtest/gtest.h>

using namespace zemfa;

namespace {

// Inside EXPECT_EQ the call's parentheses keep the commas of the list from splitting the macro's
// arguments.
TBytes Bytes(std::initializer_list<uint8_t> List) {
    return TBytes(List);
}

// Restores the system code page after a test changed it.
class DefaultCodePageGuard {
public:
    // Runs however the test is left, so a later test never sees the changed code page.
    ~DefaultCodePageGuard() { TEncoding::SetDefaultCodePage(0); }
};

} // namespace

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToWide("a\xC3\xA4\xF0\x9F\x98\x80"), u"a\u00E4\U0001F600");
    // A sequence that starts well but breaks off gives one U+FFFD for its bytes, as E2 82 does.
    // Where the second byte is already not allowed, each byte gives its own, so ED A0 80 becomes
    // three.
    struct Case {
        const char* Utf8;
        const char16_t* Wide;
    } cases[] = {{"\xC3", u"\uFFFD"},                               // cut short
                 {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
                 {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
                 {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
                 {"\xE2\x82x", u"\uFFFDx"}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWide(c.Utf8), c.Wide) << c.Utf8;
    // A high surrogate without its low half can't be written in UTF-8 and becomes U+FFFD.
    EXPECT_EQ(WideToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Encoding, StandardEncodings) {
    EXPECT_EQ(TEncoding::Unicode().GetBytes(u"AB"), Bytes({0x41, 0, 0x42, 0}));
    EXPECT_EQ(TEncoding::BigEndianUnicode().GetBytes("AB"), Bytes({0, 0x41, 0, 0x42}));
    EXPECT_EQ(TEncoding::Unicode().GetString(Bytes({0x41, 0, 0x42, 0})), "AB");
    EXPECT_EQ(TEncoding::BigEndianUnicode().GetWideString(Bytes({0, 0x41, 0, 0x42})), u"AB");
    EXPECT_EQ(TEncoding::UTF8().GetBytes(u"\u00E4"), Bytes({0xC3, 0xA4}));
    // Characters are counted as UTF-16 units, so one code point outside the basic plane counts as
    // 2.
    EXPECT_EQ(TEncoding::UTF8().GetCharCount(Bytes({0xF0, 0x9F, 0x98, 0x80})), 2);
    EXPECT_EQ(TEncoding::UTF8().GetByteCount(u"\U0001F600"), 4);
    // One '?' stands for a whole character, not for each of its UTF-8 bytes or UTF-16 units.
    EXPECT_EQ(TEncoding::ASCII().GetBytes("a\u00E4\U0001F600"), Bytes({'a', '?', '?'}));
    EXPECT_EQ(TEncoding::ASCII().GetString(Bytes({'a', 0xE4})), "a?");
    EXPECT_EQ(TEncoding::UTF8().GetPreamble(), Bytes({0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(TEncoding::Unicode().GetPreamble(), Bytes({0xFF, 0xFE}));
    EXPECT_EQ(&TEncoding::UTF8(), &TEncoding::UTF8());
    // The odd byte at the end is half a unit and becomes U+FFFD.
    EXPECT_EQ(TEncoding::Unicode().GetWideString(Bytes({0x41, 0, 0x42})), u"A\uFFFD");
}

TEST(Encoding, CodePagesThroughIconv) {
    const auto cp1251 = TEncoding::GetEncoding(1251);
    EXPECT_TRUE(cp1251->IsSingleByte());
    EXPECT_EQ(cp1251->GetBytes("\u041F\u0440\u0438\u0432\u0435\u0442"),
              Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}));
    EXPECT_EQ(cp1251->GetString(Bytes({0xCF, 0xF0})), "\u041F\u0440");
    // Characters the code page lacks become '?'; a surrogate pair is one of them.
    EXPECT_EQ(cp1251->GetBytes(u"a\u3042\U0001F600b"), Bytes({'a', '?', '?', 'b'}));
    const auto cp932 = TEncoding::GetEncoding(932);
    EXPECT_FALSE(cp932->IsSingleByte());
    EXPECT_EQ(cp932->GetBytes(u"\u3042"), Bytes({0x82, 0xA0}));
    // The last 0x82 is a lead byte without its second byte.
    EXPECT_EQ(cp932->GetWideString(Bytes({0x82, 0xA0, 0x82})), u"\u3042\uFFFD");
    EXPECT_EQ(TEncoding::GetEncoding(28591)->GetBytes(u"\u00E9"), Bytes({0xE9}));
    // Goes through Unicode: 0xCF is U+041F in code page 1251, and that is D0 9F in UTF-8.
    EXPECT_EQ(TEncoding::Convert(*cp1251, TEncoding::UTF8(), Bytes({0xCF})), Bytes({0xD0, 0x9F}));
    EXPECT_THROW(TEncoding::GetEncoding(4), EEncodingError);
}

TEST(Encoding, DefaultIsTheSystemCodePageAndCanBeSetInTests) {
    // The tests run without setlocale: the C locale counts as UTF-8.
    EXPECT_EQ(TEncoding::Default().CodePage(), CP_UTF8);
    EXPECT_EQ(&TEncoding::Default(), &TEncoding::Default());
    DefaultCodePageGuard guard;
    TEncoding::SetDefaultCodePage(1251);
    EXPECT_EQ(TEncoding::Default().CodePage(), 1251u);
    EXPECT_EQ(TEncoding::ANSI().GetBytes("\u041F"), Bytes({0xCF}));
    // The failed call must keep the setting made before it, 1251.
    EXPECT_THROW(TEncoding::SetDefaultCodePage(4), EEncodingError);
    EXPECT_EQ(TEncoding::DefaultCodePage(), 1251u);
}

// Only a character that the end cuts waits for more bytes; bytes that are no character
// are decoded as they stand.
TEST(Encoding, CompleteStringLeavesOutACutCharacter) {
    auto Japanese = TEncoding::GetEncoding(932);
    // Used is the number of bytes consumed; the caller keeps the rest for the next piece. For 'a',
    // E2, 82 it is 1 and two bytes wait. Encoding is a borrowed pointer, so Japanese has to
    // outlive the table.
    struct Case {
        const TEncoding* Encoding;
        TBytes Bytes;
        size_t Used;
        const char* Text;
    } Cases[] = {
        {&TEncoding::UTF8(), {'a', 0xE2, 0x82}, 1, "a"},
        {&TEncoding::Unicode(), {'a', 0, 'b'}, 2, "a"},
        {&TEncoding::Unicode(), {'a', 0, 0x3D, 0xD8}, 2, "a"},
        {&TEncoding::BigEndianUnicode(), {0xD8, 0x3D, 0xDE, 0x00}, 4, "\xF0\x9F\x98\x80"},
        {&TEncoding::BigEndianUnicode(), {0xD8}, 0, ""},
        {Japanese.get(), {'a', 0x83}, 1, "a"},
        {Japanese.get(), {0x83}, 0, ""},
        {Japanese.get(), {0x83, 0x41}, 2, "\xE3\x82\xA2"},
        {Japanese.get(),
         {0xFF, 'a', 0xFF},
         3,
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"},
    };
    for (const Case& C : Cases) {
        // No case expects 99, so a call that never sets Used is noticed.
        size_t Used = 99;
        EXPECT_EQ(C.Encoding->GetCompleteString(C.Bytes, Used), C.Text) << C.Encoding->CodePage();
        EXPECT_EQ(Used, C.Used) << C.Encoding->CodePage();
    }
}
