/*
 * Checks conversions between UTF-8, UTF-16 and an ANSI code page, then byte swapping, class tests
 * and pointer arithmetic. The buffer conversions run with room to spare, with a tight buffer and
 * with a null target that asks for the size. The class tests set matching by type identity against
 * matching by name, with two classes called TBase in different namespaces. The ANSI test changes a
 * static default and has to set it again before it ends.
 */
#include "crypto/ZrFunctionsSetup.h"
#include "rtl/Encoding.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::setup;

namespace {

TEST(ZrFunctionsSetupTest, Utf8EncodeKeepsAFinalCharacterOutsideTheBasicPlane) {
    const WideString Text = u"a\u00e9\U0001F600";
    EXPECT_EQ(Utf8Encode(Text), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8Decode("a\xC3\xA9\xF0\x9F\x98\x80"), Text);
    EXPECT_EQ(Utf8Encode(WideString()), "");
    EXPECT_EQ(Utf8Decode(String()), WideString());
}

TEST(ZrFunctionsSetupTest, WideToUtf8BufferOfExactSizeDropsTheLastCharacter) {
    const WideString Text = u"ab\u00e9"; // 4 UTF-8 bytes
    char Buffer[8];
    std::fill(std::begin(Buffer), std::end(Buffer), 'x');
    // The result counts the terminator: the two bytes of the last character and a zero do not both
    // fit after "ab", so 3 bytes are written.
    EXPECT_EQ(WideToUtf8Buffer(Buffer, 4, Text.data(), Text.size()), 3);
    EXPECT_EQ(String(Buffer, 2), "ab");
    EXPECT_EQ(Buffer[2], 0);
    EXPECT_EQ(WideToUtf8Buffer(Buffer, 8, Text.data(), Text.size()), 5);
    EXPECT_EQ(String(Buffer), "ab\xC3\xA9");
    // The size query leaves the terminator out: it gives 4, while the full conversion above
    // returned 5.
    EXPECT_EQ(WideToUtf8Buffer(nullptr, 0, Text.data(), Text.size()), 4);
    EXPECT_EQ(WideToUtf8Buffer(Buffer, 8, nullptr, 3), 0);
    EXPECT_EQ(WideToUtf8Buffer(Buffer, 3, Text.data(), Text.size()), 0);
}

TEST(ZrFunctionsSetupTest, Utf8ToWideBufferDropsAWholeSurrogatePair) {
    const String Text = "a\xF0\x9F\x98\x80"; // 3 UTF-16 units
    char16_t Buffer[8] = {};
    // Half a surrogate pair would be invalid text, so both units go and 'a' plus the terminator
    // make 2.
    EXPECT_EQ(Utf8ToWideBuffer(Buffer, 3, Text.data(), Text.size()), 2);
    EXPECT_EQ(Buffer[0], u'a');
    EXPECT_EQ(Buffer[1], 0);
    EXPECT_EQ(Utf8ToWideBuffer(Buffer, 8, Text.data(), Text.size()), 4);
    EXPECT_EQ(Utf8ToWideBuffer(nullptr, 0, Text.data(), Text.size()), 3);
}

TEST(ZrFunctionsSetupTest, SwapByteOrder16LeavesAnOddLastByte) {
    uint8_t Buffer[5] = {1, 2, 3, 4, 5};
    SwapByteOrder16(Buffer, 5);
    EXPECT_EQ(std::vector<uint8_t>(Buffer, Buffer + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
    uint8_t Copy[5] = {};
    SwapByteOrder16Copy(Buffer, Copy, 5);
    EXPECT_EQ(std::vector<uint8_t>(Copy, Copy + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(ZrFunctionsSetupTest, AnsiConversionsGoThroughTheSystemCodePage) {
    TEncoding::SetDefaultCodePage(1252);
    EXPECT_EQ(AnsiToUtf8String("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(Utf8ToAnsiString("caf\xC3\xA9"), "caf\xE9");
    TEncoding::SetDefaultCodePage(0);
}

struct TBase : TObject {};
struct TDerived : TBase {};
namespace other {
// A class of the same name elsewhere, as another module would have it.
struct TBase : TObject {};
} // namespace other

TEST(ZrFunctionsSetupTest, ClassTests) {
    TDerived Derived;
    TBase Base;
    EXPECT_TRUE(IsClassOf(&Derived, typeid(TBase)));
    EXPECT_FALSE(IsClassOf(&Base, typeid(TDerived)));
    EXPECT_FALSE(IsClassOf(&Derived, typeid(other::TBase)));
    // The namespace plays no part here, so the other TBase matches an ancestor of TDerived.
    EXPECT_TRUE(IsClassByName(&Derived, typeid(other::TBase)));
    EXPECT_TRUE(IsClassByName(&Derived, typeid(TObject)));
    EXPECT_FALSE(IsClassByName(nullptr, typeid(TBase)));
    EXPECT_FALSE(IsClassByName(&Base, typeid(TDerived)));
    // A test program is not a library.
    EXPECT_EQ(ClassTestHook(), &IsClassOf);
}

TEST(ZrFunctionsSetupTest, PtrOffset) {
    char Buffer[8];
    EXPECT_EQ(PtrOffset(Buffer, 5), Buffer + 5);
}

} // namespace
