// Texts to and from client buffers.
#include "client/GDSStrings.h"
#include "rtl/Encoding.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zemfa;

namespace {

// Checks the conversions between UTF-8, UTF-16 and the system's 8-bit code page when the
// destination is a caller's buffer of limited size. The helpers and tests fill buffers with a
// known byte first, so that a write past the permitted size or an unexpected terminator shows up.
// Tables of cases then pin down the returned size, the place where a text is cut and the treatment
// of malformed input. The last tests use the string helpers for client buffers, partly under code
// page 1252, where UTF-8 and 8-bit bytes differ.
constexpr unsigned char Fill = 0xAA;

// UTF-8 into a UTF-16 buffer of DestBytes bytes (plus guard bytes behind it).
struct TDecoded {
    int32_t Result;
    std::u16string Units; // the units the result covers
    bool GuardIntact;     // nothing written past DestBytes
};

// Old chooses the hand-written decoder, so that both decoders can be tested through the same
// guarded buffer. DestBytes is the size the decoder is told; the vector is eight bytes longer.
TDecoded Decode(const std::string& Source, int32_t DestBytes, bool AddNull, bool Old = false) {
    std::vector<unsigned char> Dest(static_cast<size_t>(DestBytes) + 8, Fill);
    const auto Size = static_cast<int32_t>(Source.size());
    const int32_t Result = Old ? Utf8ToWsOld(Source.data(), Size, Dest.data(), DestBytes, AddNull)
                               : Utf8ToWs(Source.data(), Size, Dest.data(), DestBytes, AddNull);
    // Result counts bytes and a UTF-16 unit has two, so a result of 10 gives five units. A
    // terminator is included in the count and therefore appears in Units.
    std::u16string Units(static_cast<size_t>(Result) / 2, u'\0');
    std::memcpy(Units.data(), Dest.data(), Units.size() * 2);
    bool Guard = true;
    for (size_t Index = static_cast<size_t>(DestBytes); Index < Dest.size(); ++Index)
        Guard = Guard && Dest[Index] == Fill;
    return {Result, Units, Guard};
}

struct TDecodeCase {
    const char* Title;
    // A std::string, so that a case can carry a zero byte inside its length; a bare character
    // pointer would end the text there.
    std::string Source;
    int32_t DestBytes;
    bool AddNull;
    int32_t Result;
    std::u16string Units;
};

// With AddNull the terminator counts towards the result and takes space from the text: "abc" gives
// 8 bytes when there is room, but in 6 bytes it becomes "ab" and a zero. A surrogate pair needs 4
// bytes and is dropped whole when they are not there, so "a" and an emoji in 4 bytes give only 2.
TEST(Utf8ToWs, Cases) {
    const TDecodeCase Cases[] = {
        {"fits", "h\xC3\xA9llo", 20, false, 10, u"h\u00e9llo"},
        {"fits with terminator", "abc", 20, true, 8, std::u16string(u"abc\0", 4)},
        {"full buffer: terminator replaces the last character", "abc", 6, true, 6,
         std::u16string(u"ab\0", 3)},
        {"too small: cut at the buffer", "h\xC3\xA9llo", 4, false, 4, u"h\u00e9"},
        {"empty source with terminator", "", 8, true, 2, std::u16string(1, u'\0')},
        {"no room at all", "abc", 0, true, 0, u""},
        {"odd size: whole units only", "abc", 5, false, 4, u"ab"},
        {"long ASCII run", std::string(40, 'x'), 80, false, 80, std::u16string(40, u'x')},
        {"long ASCII run cut", std::string(40, 'x'), 20, false, 20, std::u16string(10, u'x')},
        {"ASCII start of a mixed word", "row 12 \xC3\xA9t\xC3\xA9 and more", 60, false, 38,
         u"row 12 \u00e9t\u00e9 and more"},
        {"mixed word after an ASCII word", "abcdefghij\xE2\x82\xACklmnop", 60, false, 34,
         u"abcdefghij\u20acklmnop"},
        {"mixed word cut after its character", "abcdefg\xC3\xA9xyzuvw", 16, false, 16,
         u"abcdefg\u00e9"},
        {"mixed word cut before its character", "abcdefg\xC3\xA9xyzuvw", 14, false, 14, u"abcdefg"},
        {"mixed word with a terminator", "abcdefg\xC3\xA9xyzuvw", 18, true, 18,
         std::u16string(u"abcdefg\u00e9\0", 9)},
        {"surrogate pair", "a\xF0\x9F\x98\x80", 6, false, 6, u"a\U0001F600"},
        {"pair not cut", "a\xF0\x9F\x98\x80", 4, false, 2, u"a"},
        {"pair not cut by the terminator", "a\xF0\x9F\x98\x80", 6, true, 4,
         std::u16string(u"a\0", 2)},
        {"zero byte is a character", std::string("a\0b", 3), 20, false, 6,
         std::u16string(u"a\0b", 3)},
        {"lone lead byte", "a\xC3", 20, false, 4, u"a\uFFFD"},
        {"truncated sequence", "\xE2\x82", 20, false, 2, u"\uFFFD"},
        {"lead byte without its trail", "\xC3(x", 20, false, 6, u"\uFFFD(x"},
        {"invalid bytes", "\xFF\xC0\x80", 20, false, 6, u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", 20, false, 6, u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const TDecodeCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        const TDecoded Decoded = Decode(Case.Source, Case.DestBytes, Case.AddNull);
        EXPECT_EQ(Decoded.Result, Case.Result);
        EXPECT_EQ(Decoded.Units, Case.Units);
        EXPECT_TRUE(Decoded.GuardIntact) << "written past the buffer";
    }
}

TEST(Utf8ToWs, NeverWritesHalfAUnit) {
    for (bool AddNull : {false, true}) {
        // Five bytes hold two whole units and one spare byte. With or without a terminator the
        // result is 4, and the spare byte keeps its fill value.
        unsigned char Dest[5];
        std::memset(Dest, Fill, sizeof Dest);
        EXPECT_EQ(Utf8ToWs("abc", 3, Dest, 5, AddNull), 4);
        EXPECT_EQ(Dest[4], Fill);
    }
}

TEST(Utf8ToWs, NullPointersAreAssertions) {
    char16_t Dest[4];
    try {
        Utf8ToWs(nullptr, 1, Dest, 8, false);
        // Reached only when the call returns without raising, which would otherwise let the test
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const EAssertionFailed& E) {
        EXPECT_STREQ(E.what(), "Utf8ToWs: Source is nil");
    }
    try {
        Utf8ToWsOld("a", 1, nullptr, 8, false);
        ADD_FAILURE();
    } catch (const EAssertionFailed& E) {
        // The old decoder reports its errors under the name Utf8ToWs too, so the text does not
        // tell which of the two raised.
        EXPECT_STREQ(E.what(), "Utf8ToWs: Destination is nil");
    }
}

TEST(Utf8ToWsOld, DecodesByHandAndStopsAtZero) {
    // The source has 8 bytes: one for "h", two for "é", three for the euro sign, a zero and an
    // "x". Decoding ends at the zero, so the "x" is missing from the result, whereas Utf8ToWs
    // treats a zero byte as a character.
    const TDecoded Decoded = Decode(std::string("h\xC3\xA9\xE2\x82\xAC\0x", 8), 20, true, true);
    EXPECT_EQ(Decoded.Units, std::u16string(u"h\u00e9\u20ac\0", 4));
    EXPECT_EQ(Decoded.Result, 8);
    EXPECT_EQ(Decode("abc", 6, true, true).Units, std::u16string(u"ab\0", 3));
    EXPECT_EQ(Decode("abc", 4, false, true).Units, u"ab");
}

TEST(Utf8ToWsOld, MalformedSequencesAreAssertions) {
    // Where Utf8ToWs puts U+FFFD, the old decoder raises. The message depends on the position: a
    // bad second byte of a three-byte sequence also mentions the range, a bad third byte does not.
    const std::pair<std::string, const char*> Cases[] = {
        {"a\xC3", "Utf8ToWs: Incomplete multibyte char"},
        {"\xE2\x82", "Utf8ToWs: Incomplete multibyte char"},
        {"\xE2", "Utf8ToWs: Incomplete multibyte char"},
        {"\xE2\x28\xA1", "Utf8ToWs: Malformed trail byte or out of range char"},
        {"\xC3\x28", "Utf8ToWs: Malformed trail byte"},
        {"\xE2\x82\x28", "Utf8ToWs: Malformed trail byte"},
    };
    for (const auto& [Source, Message] : Cases) {
        SCOPED_TRACE(Source);
        try {
            Decode(Source, 20, false, true);
            ADD_FAILURE();
        } catch (const EAssertionFailed& E) {
            EXPECT_STREQ(E.what(), Message);
        }
    }
}

struct TAnsiCase {
    std::string Source;
    int32_t DestBytes;
    // Includes the terminator: "héllo" has 6 bytes in UTF-8 and gives 7. A buffer of one byte has
    // room for the terminator alone, hence 1 with an empty text.
    int32_t Result;
    std::string Text;
};

TEST(Utf8ToAnsi, IntoABuffer) {
    const TAnsiCase Cases[] = {
        {"h\xC3\xA9llo", 20, 7, "h\xC3\xA9llo"},
        {"h\xC3\xA9llo", 1, 1, ""},
        // Two UTF-16 units fit, but "é" needs two bytes where one is left: not cut.
        {"h\xC3\xA9llo", 3, 2, "h"},
        {"h\xC3\xA9llo", 4, 4, "h\xC3\xA9"},
        {"a\xF0\x9F\x98\x80z", 6, 6, "a\xF0\x9F\x98\x80"},
        {"a\xF0\x9F\x98\x80z", 5, 2, "a"},
    };
    for (const TAnsiCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Source << " in " << Case.DestBytes);
        std::vector<char> Dest(static_cast<size_t>(Case.DestBytes) + 4, '#');
        EXPECT_EQ(Utf8ToAnsi(Case.Source.data(), static_cast<int32_t>(Case.Source.size()),
                             Dest.data(), Case.DestBytes),
                  Case.Result);
        // Reads up to the first zero, so this comparison depends on the terminator having been
        // written inside the buffer.
        EXPECT_EQ(std::string(Dest.data()), Case.Text);
        EXPECT_EQ(Dest[static_cast<size_t>(Case.DestBytes)], '#');
    }
}

TEST(Utf8ToAnsi, AsAValue) {
    const std::string Source = "h\xC3\xA9llo";
    EXPECT_EQ(Utf8ToAnsi(Source.data(), static_cast<int32_t>(Source.size())), Source.c_str());
    // The length argument decides, not the pointer: with 0 the result is empty although the source
    // has text.
    EXPECT_EQ(Utf8ToAnsi("abc", 0).Length(), 0);
}

struct TEncodeCase {
    std::u16string Source;
    int32_t DestBytes;
    std::string Text;
};

// The result counts bytes without a terminator, and none is written. The euro sign needs 3 bytes,
// so a buffer of 2 stays empty with result 0. A surrogate without its partner is encoded as
// U+FFFD, which takes 3 bytes.
TEST(WsToUtf8, CutsOnlyBetweenCharacters) {
    const TEncodeCase Cases[] = {
        {u"h\u00e9llo", 100, "h\xC3\xA9llo"},
        {u"h\u00e9llo", 6, "h\xC3\xA9llo"},
        {u"h\u00e9llo", 2, "h"},
        {u"h\u00e9llo", 3, "h\xC3\xA9"},
        {u"\u20ac", 2, ""},
        {u"a\U0001F600", 4, "a"},
        {u"a\U0001F600", 5, "a\xF0\x9F\x98\x80"},
        {u"a\xD800z", 100, "a\xEF\xBF\xBDz"},
        {u"\xDC00", 100, "\xEF\xBF\xBD"},
        {u"", 10, ""},
    };
    for (const TEncodeCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        // The four extra bytes keep the index Result valid even when the text fills DestBytes
        // completely.
        std::vector<char> Dest(static_cast<size_t>(Case.DestBytes) + 4, '#');
        const int32_t Result = WsToUtf8(Case.Source.c_str(), Dest.data(), Case.DestBytes);
        EXPECT_EQ(std::string(Dest.data(), static_cast<size_t>(Result)), Case.Text);
        EXPECT_EQ(Dest[static_cast<size_t>(Result)], '#') << "no terminator";
    }
    char Dest[4];
    EXPECT_EQ(WsToUtf8(nullptr, Dest, 4), 0);
}

TEST(AnsiToUtf8, CutsOnlyBetweenCharacters) {
    char Dest[16];
    std::memset(Dest, '#', sizeof Dest);
    EXPECT_EQ(AnsiToUtf8("h\xC3\xA9llo", Dest, 16), 6);
    EXPECT_EQ(std::string(Dest, 6), "h\xC3\xA9llo");
    EXPECT_EQ(Dest[6], '#');
    // One byte remains after "h" and "é" needs two, so only "h" is written.
    EXPECT_EQ(AnsiToUtf8("h\xC3\xA9llo", Dest, 2), 1);
    // All three bytes go to text; no room is kept back for a terminator.
    EXPECT_EQ(AnsiToUtf8("abcdef", Dest, 3), 3);
    EXPECT_EQ(AnsiToUtf8(nullptr, Dest, 16), 0);
}

TEST(ClientBuffers, StringsRoundTrip) {
    for (bool UseUnicode : {true, false}) {
        const TGDSString Empty = StringToPtrGDS("", UseUnicode);
        // An empty string still gives a buffer holding a terminator, so a client function can be
        // handed its pointer.
        EXPECT_EQ(Empty.get()[0], '\0');
        const TGDSString Text = StringToPtrGDS("h\xC3\xA9llo", UseUnicode);
        EXPECT_STREQ(Text.get(), "h\xC3\xA9llo");
        EXPECT_EQ(PtrToStringGDS(Text.get(), UseUnicode), "h\xC3\xA9llo");
        // The length counts bytes: 3 covers "h" and the two bytes of "é".
        EXPECT_EQ(PtrToStringGDS(Text.get(), 3, UseUnicode), "h\xC3\xA9");
    }
    const char Bytes[] = {'a', '\0', 'b'};
    // UTF-8 keeps a zero byte inside the length; the 8-bit code page ends the text there.
    EXPECT_EQ(PtrToStringGDS(Bytes, 3, true), std::string(Bytes, 3));
    EXPECT_EQ(PtrToStringGDS(Bytes, 3, false), "a");
    EXPECT_EQ(PtrToStringGDS(Bytes, 0, true), "");
    EXPECT_EQ(PtrToStringGDS(nullptr, true), "");
}

// The system's 8-bit code page set to 1252 for one test.
class CodePage1252 : public ::testing::Test {
protected:
    void SetUp() override { TEncoding::SetDefaultCodePage(1252); }
    // GoogleTest runs this even after a fatal assertion in the test body, so code page 1252 does
    // not stay in force for later tests.
    void TearDown() override { TEncoding::SetDefaultCodePage(0); }
};

TEST_F(CodePage1252, ClientBuffersFollowTheUnicodeArgument) {
    // A Unicode client reads UTF-8, any other client the system code page.
    const struct {
        bool UseUnicode;
        const char* Bytes;
    } Cases[] = {{true, "h\xC3\xA9\xE2\x82\xAC"}, {false, "h\xE9\x80"}};
    for (const auto& Case : Cases) {
        // The input has 6 bytes in UTF-8. In code page 1252 "é" is E9 and the euro sign is 80, so
        // the second case gives 3 bytes, and reading them back must restore the original text.
        const TGDSString Text = StringToPtrGDS("h\xC3\xA9\xE2\x82\xAC", Case.UseUnicode);
        EXPECT_STREQ(Text.get(), Case.Bytes) << Case.UseUnicode;
        EXPECT_EQ(PtrToStringGDS(Text.get(), Case.UseUnicode), "h\xC3\xA9\xE2\x82\xAC");
    }
}

TEST_F(CodePage1252, AnsiToUtf8DecodesTheSystemCodePage) {
    char Dest[16];
    // Three bytes grow to six, as "h", "é" and the euro sign take 1, 2 and 3 bytes in UTF-8. The
    // destination therefore has to be sized for the UTF-8 text and not for the input.
    EXPECT_EQ(AnsiToUtf8("h\xE9\x80", Dest, 16), 6);
    EXPECT_EQ(std::string(Dest, 6), "h\xC3\xA9\xE2\x82\xAC");
    // Only whole characters fit.
    EXPECT_EQ(AnsiToUtf8("h\xE9\x80", Dest, 5), 3);
}

} // namespace
