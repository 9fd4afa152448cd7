/*
 * Checks conversion between text and bytes in several encodings, along with size bounds and
 * refusal of arrays that are too short. A TEncodingUnit is built for a code page number, which
 * decides what Default returns, and it hands out references to encodings that live as long as the
 * unit. The default code page set through TEncoding is static and so shared between tests; those
 * that change it set it back to 0 at their end.
 */
#include "crypto/BoxwoodSetup.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::setup;

namespace {

TEST(BoxwoodSetupTest, DefaultFollowsTheSystemCodePage) {
    TEncodingUnit Western(1252);
    // Code page 1252 has no shared instance of its own, so Default must be a separate ANSIEncoding
    // object.
    EXPECT_NE(dynamic_cast<ANSIEncoding*>(&Western.Default()), nullptr);
    EXPECT_TRUE(Western.Default().IsSingleByte());
    EXPECT_NE(&Western.Default(), &Western.ASCII());

    // Code page 932 mixes one-byte and two-byte characters, so it must not report itself as
    // single-byte.
    TEncodingUnit Japanese(932);
    EXPECT_FALSE(Japanese.Default().IsSingleByte());

    // Shared instances: freed once, with the unit.
    TEncodingUnit Utf8(65001);
    EXPECT_EQ(&Utf8.Default(), &Utf8.UTF8());
    TEncodingUnit Ascii(20127);
    EXPECT_EQ(&Ascii.Default(), &Ascii.ASCII());
    EXPECT_TRUE(Ascii.ASCII().IsSingleByte());
    TEncodingUnit Unicode(1200);
    EXPECT_EQ(&Unicode.Default(), &Unicode.Unicode());
    TEncodingUnit BigEndian(1201);
    EXPECT_EQ(&BigEndian.Default(), &BigEndian.BigEndianUnicode());
}

TEST(BoxwoodSetupTest, Utf16BothByteOrders) {
    TEncodingUnit Unit(65001);
    const WideString AB = u"AB";
    EXPECT_EQ(Unit.Unicode().GetBytes(AB), (TBytes{0x41, 0, 0x42, 0}));
    EXPECT_EQ(Unit.BigEndianUnicode().GetBytes(AB), (TBytes{0, 0x41, 0, 0x42}));
    EXPECT_EQ(Unit.Unicode().GetWideString(TBytes{0x41, 0, 0x42, 0}), AB);
    EXPECT_EQ(Unit.BigEndianUnicode().GetWideString(TBytes{0, 0x41, 0, 0x42}), AB);
    // An odd last byte is left out.
    EXPECT_EQ(Unit.Unicode().GetWideString(TBytes{0x41, 0, 0x42, 0, 0x43}), AB);
}

TEST(BoxwoodSetupTest, BigEndianWritesOnlyItsBytes) {
    TEncodingUnit Unit(65001);
    TBytes Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    // Text positions count from 1 and array positions from 0: two characters from the first one go
    // to offset 4, and the four bytes before it must keep their values.
    EXPECT_EQ(Unit.BigEndianUnicode().GetBytes(WideString(u"AB"), 1, 2, Bytes, 4), 4);
    EXPECT_EQ(Bytes, (TBytes{1, 2, 3, 4, 0, 0x41, 0, 0x42}));
}

TEST(BoxwoodSetupTest, MaxCounts) {
    TEncodingUnit Unit(65001);
    // A UTF-16 unit takes at most three bytes in UTF-8, as a surrogate pair needs four for two
    // units; 10 units therefore give 30.
    EXPECT_EQ(Unit.UTF8().GetMaxByteCount(10), 30);
    // Two bytes make one unit, so 7 bytes round down to 3.
    EXPECT_EQ(Unit.Unicode().GetMaxCharCount(7), 3);
    EXPECT_EQ(Unit.ASCII().GetMaxByteCount(10), 10);
}

TEST(BoxwoodSetupTest, ShortArrayRaisesAndWritesNothing) {
    TEncodingUnit Unit(65001);
    TBytes Bytes(3, 9);
    try {
        Unit.UTF8().GetBytes(WideString(u"\u00e9\u00e9"), 1, 2, Bytes, 0);
        FAIL() << "four bytes went into three";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Invalid buffer length");
    }
    // The 9s must all survive, which means the room is checked before the first byte is stored.
    EXPECT_EQ(Bytes, TBytes(3, 9));
    EXPECT_THROW(Unit.Unicode().GetBytes(WideString(u"AB"), 1, 2, Bytes, 0), Exception);
}

TEST(BoxwoodSetupTest, Utf8) {
    TEncodingUnit Unit(65001);
    TEncoding::SetDefaultCodePage(65001);
    const String Text = "caf\xC3\xA9";
    EXPECT_EQ(Unit.UTF8().GetBytes(Text), TBytes(Text.begin(), Text.end()));
    EXPECT_EQ(Unit.UTF8().GetWideString(TBytes(Text.begin(), Text.end())), u"caf\u00e9");
    TBytes Bytes(8, 0);
    // Position 4 is the accented letter, and the count of 1 means one character, not one byte: C3
    // A9 is written at offset 1 and the result is 2.
    EXPECT_EQ(Unit.UTF8().GetBytes(Text, 4, 1, Bytes, 1), 2);
    EXPECT_EQ(Bytes[1], 0xC3);
    EXPECT_EQ(Unit.UTF8().GetBytes(Text, 1, 0, Bytes, 0), 0);
    EXPECT_EQ(Unit.UTF8().GetString(TBytes()), "");
    TEncoding::SetDefaultCodePage(0);
}

TEST(BoxwoodSetupTest, CodePage) {
    TEncodingUnit Unit(65001);
    CodePageEncoding& Cyrillic = Unit.GetCodePageEncoding(1251);
    // Addresses are compared: asking again for the same code page must return the existing object.
    EXPECT_EQ(&Unit.GetCodePageEncoding(1251), &Cyrillic);
    const WideString Text = u"\u041f\u0440\u0438";
    const TBytes Bytes = Cyrillic.GetBytes(Text);
    // In 1251 the letters from U+0410 to U+044F map to C0 to FF, so U+041F gives C0 + 0F = CF.
    EXPECT_EQ(Bytes, (TBytes{0xCF, 0xF0, 0xE8}));
    EXPECT_EQ(Cyrillic.GetWideString(Bytes), Text);
    TBytes Short(2);
    EXPECT_THROW(Cyrillic.GetBytes(Text, 1, 3, Short, 0), Exception);
    EXPECT_EQ(Cyrillic.GetBytes(WideString()), TBytes());
}

TEST(BoxwoodSetupTest, AnsiUsesTheSystemCodePage) {
    TEncoding::SetDefaultCodePage(1252);
    TEncodingUnit Unit(1252);
    EXPECT_EQ(Unit.Default().GetBytes(WideString(u"caf\u00e9")), (TBytes{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(Unit.Default().GetWideString(TBytes{'c', 'a', 'f', 0xE9}), u"caf\u00e9");
    // The start is an offset from 0 into the array, so 1 and 2 pick the second and third bytes.
    EXPECT_EQ(Unit.Default().GetString(TBytes{'a', 'b', 'c'}, 1, 2), "bc");
    TEncoding::SetDefaultCodePage(0);
}

} // namespace
