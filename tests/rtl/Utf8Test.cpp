/*
 * Checks UTF-8 decoding and encoding, UTF-16 surrogates, and the count of bytes at a buffer's end
 * that belong to an unfinished character. The decoding table fixes both the codes and how many
 * bytes each malformed sequence uses up. Encoding is then tested against the decoder, at the
 * values where the encoded length changes.
 */
#include "rtl/Utf8.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zemfa;

namespace {

struct TDecodeCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::vector<char32_t> Codes; // one per DecodeUtf8 call until the input ends
};

// DecodeUtf8 moves P past what it consumed, and the loop ends only because each call, even on a
// malformed byte, takes at least one.
std::vector<char32_t> DecodeAll(const std::vector<uint8_t>& Bytes) {
    std::vector<char32_t> Codes;
    const uint8_t* P = Bytes.data();
    const uint8_t* End = P + Bytes.size();
    while (P < End)
        Codes.push_back(DecodeUtf8(P, End));
    return Codes;
}

TEST(Utf8Test, DecodeTable) {
    const char32_t R = Utf8Replacement;
    const TDecodeCase Cases[] = {
        {"ascii", {'A', 0x7F}, {U'A', 0x7F}},
        {"two bytes", {0xC3, 0xA9}, {0xE9}},
        {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0x1F600}},
        {"largest", {0xF4, 0x8F, 0xBF, 0xBF}, {0x10FFFF}},
        // Overlong forms: the lead byte alone is ill-formed, every trail byte too.
        {"overlong two", {0xC0, 0xAF}, {R, R}},
        {"overlong three", {0xE0, 0x80, 0xAF}, {R, R, R}},
        {"overlong four", {0xF0, 0x8F, 0xBF, 0xBF}, {R, R, R, R}},
        // A surrogate written in UTF-8.
        {"lone surrogate", {0xED, 0xA0, 0x80, 'x'}, {R, R, R, U'x'}},
        // A cut sequence is one U+FFFD for its valid start.
        {"truncated", {0xE2, 0x82}, {R}},
        {"truncated before ascii", {0xF0, 0x9F, 0x98, 'a'}, {R, U'a'}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}},
        {"invalid lead", {0xF5, 0xFF, 'b'}, {R, R, U'b'}},
        {"stray trail", {0x80, 'c'}, {R, U'c'}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(DecodeAll(Case.Bytes), Case.Codes) << Case.Name;
}

TEST(Utf8Test, EncodeRoundTrips) {
    // These are the edges of the four lengths: 0x7F is the last one-byte code and 0x80 the first
    // of two, and likewise at 0x7FF/0x800 and 0xFFFF/0x10000.
    for (char32_t Code :
         {char32_t(0), char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800),
          char32_t(0xFFFD), char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)}) {
        uint8_t Bytes[4] = {};
        const size_t Length = EncodeUtf8(Code, Bytes);
        EXPECT_EQ(Length, Utf8Length(Code)) << std::hex << uint32_t(Code);
        const uint8_t* P = Bytes;
        EXPECT_EQ(DecodeUtf8(P, Bytes + Length), Code) << std::hex << uint32_t(Code);
        EXPECT_EQ(P, Bytes + Length) << std::hex << uint32_t(Code);
        String Text;
        AppendUtf8(Text, Code);
        // The length is given explicitly because code 0 encodes as a zero byte, which would end a
        // C string at once.
        EXPECT_EQ(Text, String(reinterpret_cast<const char*>(Bytes), Length));
    }
}

TEST(Utf8Test, AppendUtf16AndSurrogates) {
    WideString Text;
    AppendUtf16(Text, U'A');
    AppendUtf16(Text, 0x1F600);
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits give 0xD83D and its lower ten 0xDE00, the
    // pair tested below.
    ASSERT_EQ(Text, u"A\U0001F600");
    EXPECT_TRUE(IsHighSurrogate(Text[1]));
    EXPECT_TRUE(IsLowSurrogate(Text[2]));
    EXPECT_FALSE(IsHighSurrogate(Text[2]));
    EXPECT_FALSE(IsLowSurrogate(Text[1]));
    EXPECT_TRUE(IsSurrogate(0xD800));
    EXPECT_TRUE(IsSurrogate(0xDFFF));
    EXPECT_FALSE(IsSurrogate(0xD7FF));
    EXPECT_FALSE(IsSurrogate(0xE000));
}

// The tail is what a caller would hold back until more input arrives. 0xE2 announces three bytes,
// so with only 0x82 after it the tail is 2; once 0xAC follows, the character is complete and the
// tail is 0.
TEST(Utf8Test, BrokenTail) {
    struct TCase {
        std::vector<uint8_t> Bytes;
        int32_t Tail;
    };
    const TCase Cases[] = {
        {{}, 0},
        {{'a', 'b'}, 0},
        {{'a', 0xC3}, 1},
        {{'a', 0xC3, 0xA9}, 0},
        {{'a', 0xE2, 0x82}, 2},
        {{0xE2, 0x82, 0xAC}, 0},
        {{'a', 0xF0, 0x9F, 0x98}, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 0},
        {{0x80, 0x80}, 0},            // nothing but trail bytes: no start to hold back
        {{'a', 0x80, 0x80, 0x80}, 0}, // ASCII before trail bytes: not a cut character
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Utf8BrokenTail(Case.Bytes.data(), static_cast<int32_t>(Case.Bytes.size())),
                  Case.Tail)
            << Case.Bytes.size();
}

} // namespace
