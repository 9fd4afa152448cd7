/*
 * Pins down the exact behaviour of the Boxwood helpers: raw memory access, byte conversion, block
 * copies, string builders, a memory stream, shared encodings and exception cloning. Each test
 * builds its own objects and leaves no state for another, so their order does not matter. Many
 * expectations are exact numbers, such as a capacity after growth, a clamped position or the bytes
 * next to a write, so a change of growth rule or range check shows up here even when the resulting
 * text is right. Failure cases usually check as well that the target kept its content.
 */
#include "foundation/Boxwood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zemfa {
namespace {

// ---- Marshal ----

TEST(MarshalTest, TypedAccessWorksAtEveryAlignment) {
    // Offsets 0 to 7 cover each possible misalignment of an 8-byte value. The widest access starts
    // at 7 and ends at byte 14, well inside the block.
    for (int32_t Offset = 0; Offset < 8; ++Offset) {
        // The block itself is aligned to 16, so Offset alone decides how far an address is from
        // alignment.
        alignas(16) uint8_t Block[32] = {};
        // The values are negative or have their top bit set where that matters, so a wrong sign
        // extension or a lost high byte changes the result.
        Marshal::WriteInt16(Block, Offset, -2);
        EXPECT_EQ(Marshal::ReadInt16(Block, Offset), -2);
        Marshal::WriteUInt16(Block, Offset, 0xBEEF);
        EXPECT_EQ(Marshal::ReadUInt16(Block, Offset), 0xBEEF);
        Marshal::WriteInt32(Block, Offset, -123456789);
        EXPECT_EQ(Marshal::ReadInt32(Block, Offset), -123456789);
        Marshal::WriteUInt32(Block, Offset, 0xDEADBEEF);
        EXPECT_EQ(Marshal::ReadUInt32(Block, Offset), 0xDEADBEEFu);
        Marshal::WriteInt64(Block, Offset, INT64_MIN + 5);
        EXPECT_EQ(Marshal::ReadInt64(Block, Offset), INT64_MIN + 5);
        Marshal::WriteUInt64(Block, Offset, UINT64_MAX - 5);
        EXPECT_EQ(Marshal::ReadUInt64(Block, Offset), UINT64_MAX - 5);
        Marshal::WriteNativeInt(Block, Offset, -7);
        EXPECT_EQ(Marshal::ReadNativeInt(Block, Offset), -7);
        Marshal::WriteNativeUInt(Block, Offset, 7u);
        EXPECT_EQ(Marshal::ReadNativeUInt(Block, Offset), 7u);
        Marshal::WriteDouble(Block, Offset, -2.5);
        EXPECT_EQ(Marshal::ReadDouble(Block, Offset), -2.5);
        Marshal::WriteIntPtr(Block, Offset, &Block[3]);
        EXPECT_EQ(Marshal::ReadIntPtr(Block, Offset), &Block[3]);
        Marshal::WriteInt8(Block + Offset, -1);
        EXPECT_EQ(Marshal::ReadInt8(Block + Offset), -1);
        Marshal::WriteByte(Block, Offset, 0xAB);
        EXPECT_EQ(Marshal::ReadByte(Block + Offset), 0xAB);
    }
}

TEST(MarshalTest, ValuesUseNativeLittleEndianOrder) {
    uint8_t Block[16] = {};
    Marshal::WriteInt64(Block, 4, 0x1122334455667788);
    // Low 32 bits at +4, high 32 bits at +8.
    EXPECT_EQ(Marshal::ReadUInt32(Block, 4), 0x55667788u);
    EXPECT_EQ(Marshal::ReadUInt32(Block, 8), 0x11223344u);
    EXPECT_EQ(Block[4], 0x88);
    EXPECT_EQ(Block[11], 0x11);
    // The 8-byte write covers bytes 4 to 11. The zeros at 3 and 12 show that it touched neither
    // neighbour.
    EXPECT_EQ(Block[3], 0);
    EXPECT_EQ(Block[12], 0);
    Marshal::WriteUInt16(Block, 0x0102);
    EXPECT_EQ(Block[0], 0x02);
    EXPECT_EQ(Block[1], 0x01);
}

TEST(MarshalTest, BlocksAllocateResizeAndFree) {
    void* Block = Marshal::AllocHGlobal(4);
    Marshal::WriteInt32(Block, 0x01020304);
    // Resizing may move the block, so the returned pointer replaces the old one, and the first
    // four bytes must survive the move.
    Block = Marshal::ReallocHGlobal(Block, 4096);
    EXPECT_EQ(Marshal::ReadInt32(Block), 0x01020304);
    Marshal::FreeHGlobal(Block);
    // A size of 0 is a valid request whose result can be passed to FreeHGlobal, while a negative
    // size raises.
    Marshal::FreeHGlobal(Marshal::AllocHGlobal(0));
    EXPECT_THROW(Marshal::AllocHGlobal(-1), ArgumentException);
}

TEST(MarshalTest, AnsiStringMarshalling) {
    char Text[] = "client";
    // Without a length the result wraps the caller's characters instead of copying them, so Text
    // has to outlive Wrapped. The form with a length makes its own copy.
    const AnsiString Wrapped = Marshal::PtrToStringAnsi(Text);
    EXPECT_EQ(Wrapped.Ptr(), Text);
    EXPECT_EQ(Wrapped.Length(), 6);

    const AnsiString Copied = Marshal::PtrToStringAnsi(Text, 3);
    EXPECT_NE(Copied.Ptr(), Text);
    EXPECT_STREQ(Copied, "cli");

    // A length of 0 gives the one shared empty text, which is why addresses are compared here and
    // not just characters.
    const AnsiString Empty = Marshal::PtrToStringAnsi(Text, 0);
    EXPECT_EQ(Empty.Length(), 0);
    EXPECT_EQ(static_cast<const char*>(Empty), AnsiString::EmptyText());

    EXPECT_EQ(Marshal::StringToHGlobalAnsi(AnsiString()), AnsiString::EmptyText());
    // The pointer handed out is the string's own buffer and not a new allocation, so it is valid
    // only while the string keeps that buffer.
    EXPECT_EQ(Marshal::StringToHGlobalAnsi(Copied), Copied.Ptr());
    // Because that pointer still belongs to Copied, FreeCoTaskMem must leave the characters alone;
    // the next check reads them again.
    Marshal::FreeCoTaskMem(Marshal::StringToHGlobalAnsi(Copied));
    EXPECT_STREQ(Copied, "cli");
}

TEST(MarshalTest, Utf16Marshalling) {
    // Unaligned UTF-16 text with a zero in the middle.
    uint8_t Block[16] = {};
    const char16_t Units[] = {u'a', u'\0', u'\x20AC', u'\0'};
    // Starting at byte 1 puts each 16-bit unit at an odd address, so the reader cannot rely on
    // aligned access.
    std::memcpy(Block + 1, Units, sizeof Units);
    // Without a length, reading ends at the first zero unit. With a length of 3 the zero is
    // ordinary content and the unit after it is included.
    EXPECT_EQ(Marshal::PtrToStringUni(Block + 1), u"a");
    EXPECT_EQ(Marshal::PtrToStringUni(Block + 1, 3), WideString(u"a\0\x20AC", 3));
    EXPECT_EQ(Marshal::PtrToStringUni(Block + 1, 0), u"");

    const WideString S = u"xy";
    EXPECT_EQ(Marshal::StringToHGlobalUni(S), S.c_str());
}

TEST(MarshalTest, CopyBetweenByteArraysAndMemory) {
    const TBytes Source{1, 2, 3, 4, 5};
    uint8_t Block[4] = {9, 9, 9, 9};
    // Index 1 and count 3 take the values 2, 3 and 4. The last byte of Block keeps its 9, which
    // shows that the copy stops in time.
    Marshal::Copy(Source, 1, Block, 3);
    EXPECT_EQ(Block[0], 2);
    EXPECT_EQ(Block[2], 4);
    EXPECT_EQ(Block[3], 9);

    TBytes Dest(4, 0);
    Marshal::Copy(Block, Dest, 1, 2);
    EXPECT_EQ(Dest, (TBytes{0, 2, 3, 0}));

    // Nothing happens for a count below 1, not even a look at the pointer.
    Marshal::Copy(Source, 99, nullptr, 0);
    Marshal::Copy(nullptr, Dest, 99, -1);
    EXPECT_EQ(Dest, (TBytes{0, 2, 3, 0}));

    // Each range is checked against the array it indexes: 3 + 3 is more than the 5 source bytes,
    // and in the last case 3 + 2 is more than the 4 destination bytes.
    EXPECT_THROW(Marshal::Copy(Source, 3, Block, 3), ArgumentException);
    EXPECT_THROW(Marshal::Copy(Source, -1, Block, 1), ArgumentException);
    EXPECT_THROW(Marshal::Copy(Block, Dest, 3, 2), ArgumentException);
}

// The smallest object the counting helpers can work on. It starts with one reference, and both
// methods return the new count; reaching 0 destroys nothing, so it can live on the stack.
struct Counted {
    int32_t Count = 1;
    int32_t AddRef() { return ++Count; }
    int32_t Release() { return --Count; }
};

TEST(MarshalTest, ReferenceCounting) {
    Counted Object;
    EXPECT_EQ(Marshal::AddRef(&Object), 2);
    // Getting the interface pointer takes a reference of its own, from 2 to 3, so the caller owes
    // a matching Release.
    EXPECT_EQ(Marshal::GetIUnknownForObject(&Object), &Object);
    EXPECT_EQ(Object.Count, 3);
    EXPECT_EQ(Marshal::Release(&Object), 2);
}

// ---- BitConverter ----

TEST(BitConverterTest, GetBytesInNativeOrder) {
    EXPECT_EQ(BitConverter::GetBytes(uint16_t{0x0102}), (TBytes{0x02, 0x01}));
    EXPECT_EQ(BitConverter::GetBytes(uint32_t{0x01020304}), (TBytes{4, 3, 2, 1}));
    EXPECT_EQ(BitConverter::GetBytes(int64_t{-2}),
              (TBytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 1.0 has the bits 0x3FF0000000000000, so in little-endian order its only nonzero bytes, F0
    // and 3F, come last.
    EXPECT_EQ(BitConverter::GetBytes(1.0), (TBytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(BitConverter::GetBytes(1.0f), (TBytes{0, 0, 0x80, 0x3F}));
    EXPECT_TRUE(BitConverter::IsLittleEndian());
}

TEST(BitConverterTest, DoubleBitsRoundTrip) {
    const int64_t Bits = BitConverter::DoubleToInt64Bits(1.0);
    // The exponent field of a double starts at bit 52 and is biased by 1023, so 1.0 is that bias
    // alone with a zero fraction.
    EXPECT_EQ(Bits, int64_t{1023} << 52);
    EXPECT_EQ(BitConverter::Int64BitsToDouble(Bits), 1.0);
    EXPECT_TRUE(std::isnan(BitConverter::Int64BitsToDouble(0x7FF8000000000001)));
    // Negative zero differs from zero only in the sign bit, which as a signed 64-bit integer is
    // INT64_MIN. Converting by value instead of by bits would lose it.
    EXPECT_EQ(BitConverter::DoubleToInt64Bits(-0.0), INT64_MIN);
}

TEST(BitConverterTest, ReadsAtByteIndexes) {
    // The bytes from index 1 to 8 read as 0x3FF0000000000102 and those from 2 to 9 as
    // 0x803FF00000000001, so a read that is off by one gives a visibly different value.
    const TBytes Bytes{0xFF, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x80};
    EXPECT_EQ(BitConverter::ToUInt16(Bytes, 1), 0x0102);
    EXPECT_EQ(BitConverter::ToInt16(Bytes, 0), 0x02FF);
    EXPECT_EQ(BitConverter::ToInt32(Bytes, 1), 0x0102);
    EXPECT_EQ(BitConverter::ToUInt32(Bytes, 0), 0x000102FFu);
    EXPECT_EQ(BitConverter::ToInt64(Bytes, 1), 0x3FF0000000000102);
    EXPECT_EQ(BitConverter::ToDouble(BitConverter::GetBytes(-3.25), 0), -3.25);
    EXPECT_EQ(BitConverter::ToSingle(BitConverter::GetBytes(0.5f), 0), 0.5f);

    const char* Text = reinterpret_cast<const char*>(Bytes.data());
    EXPECT_EQ(BitConverter::ToUInt16(Text, 1), 0x0102);
    EXPECT_EQ(BitConverter::ToInt32(Text, 1), 0x0102);
    EXPECT_EQ(BitConverter::ToInt64(Text, 1), 0x3FF0000000000102);
    EXPECT_EQ(BitConverter::ToDouble(Text, 2), BitConverter::Int64BitsToDouble(0x803FF00000000001));

    // Eight bytes from index 3 would end at 11, but the array has only 10.
    EXPECT_THROW(BitConverter::ToInt64(Bytes, 3), ArgumentException);
    EXPECT_THROW(BitConverter::ToUInt16(Bytes, -1), ArgumentException);
    EXPECT_THROW(BitConverter::ToInt32(TBytes(), 0), ArgumentException);
}

// ---- Buffer ----

TEST(BufferTest, BlockCopyCountsBytesWhateverTheElementType) {
    const TLongWordArr Words{0x04030201, 0x08070605};
    TBytes Bytes(8, 0);
    // Offsets and count are bytes even for arrays of 32-bit words. The words lie in memory as 1 to
    // 8, so five bytes from offset 1 are 2 to 6.
    Buffer::BlockCopy(Words, 1, Bytes, 2, 5);
    EXPECT_EQ(Bytes, (TBytes{0, 0, 2, 3, 4, 5, 6, 0}));

    TLongWordArr Back(2, 0);
    Buffer::BlockCopy(Bytes, 2, Back, 0, 4);
    EXPECT_EQ(Back[0], 0x05040302u);

    TCardinalConstArray Schedule{};
    // Byte offset 4 is the start of element 1, so the two words land in elements 1 and 2.
    Buffer::BlockCopy(Words, 0, Schedule, 4, 8);
    EXPECT_EQ(Schedule[1], 0x04030201u);
    EXPECT_EQ(Schedule[2], 0x08070605u);
    TCardinalConstArray Copy{};
    Buffer::BlockCopy(Schedule, 4, Copy, 0, 4);
    EXPECT_EQ(Copy[0], 0x04030201u);
    TBytes Out(4);
    Buffer::BlockCopy(Schedule, 8, Out, 0, 4);
    EXPECT_EQ(Out, (TBytes{5, 6, 7, 8}));
    Buffer::BlockCopy(Out, 0, Copy, 4095, 1);
    // Byte 4095 is 1023 * 4 + 3, the highest byte of element 1023 in little-endian order, hence
    // the shift by 24.
    EXPECT_EQ(Copy[1023] >> 24, 5u);
    TLongWordArr Other(1);
    Buffer::BlockCopy(Words, 4, Other, 0, 4);
    EXPECT_EQ(Other[0], 0x08070605u);
}

TEST(BufferTest, OverlappingRangesCopyAsThroughATemporary) {
    TBytes Bytes{1, 2, 3, 4, 5, 6};
    // The destination starts inside the source. A plain loop from the front would read bytes it
    // had already overwritten and give 1, 2, 1, 2, 1, 2.
    Buffer::BlockCopy(Bytes, 0, Bytes, 2, 4);
    EXPECT_EQ(Bytes, (TBytes{1, 2, 1, 2, 3, 4}));
    // The same with the destination below the source, where a loop from the back would go wrong.
    Buffer::BlockCopy(Bytes, 2, Bytes, 0, 4);
    EXPECT_EQ(Bytes, (TBytes{1, 2, 3, 4, 3, 4}));
}

TEST(BufferTest, RangesOutsideEitherSideRaise) {
    TBytes Bytes(4);
    const TLongWordArr Words(1);
    TCardinalConstArray Schedule{};
    EXPECT_THROW(Buffer::BlockCopy(Bytes, 1, Bytes, 0, 4), ArgumentException);
    // One word is 4 bytes, so the source range fits; the destination fails because 1 + 4 is more
    // than 4.
    EXPECT_THROW(Buffer::BlockCopy(Words, 0, Bytes, 1, 4), ArgumentException);
    EXPECT_THROW(Buffer::BlockCopy(Bytes, 0, Schedule, 4174, 4), ArgumentException);
    EXPECT_THROW(Buffer::BlockCopy(Bytes, -1, Bytes, 0, 1), ArgumentException);
    EXPECT_THROW(Buffer::BlockCopy(Bytes, 0, Bytes, 0, -1), ArgumentException);
    // An empty range may begin exactly at the end, so index 4 of 4 bytes is accepted when the
    // count is 0.
    Buffer::BlockCopy(Bytes, 4, Bytes, 4, 0);
}

TEST(BufferTest, GetAndSetByte) {
    uint8_t Block[3] = {1, 2, 3};
    EXPECT_EQ(Buffer::GetByte(Block, 2), 3);
    Buffer::SetByte(Block, 1, 9);
    EXPECT_EQ(Block[1], 9);
}

// ---- builders ----

TEST(AnsiStringBuilderTest, GrowsByHalfTheOldCapacityBeyondTheNeed) {
    AnsiStringBuilder B(4);
    B.Append(AnsiString("abcde"));
    // The new capacity is the used length plus the added length plus half the old capacity: 0 + 5
    // + 2 = 7. The next two characters fill it exactly without growing it.
    EXPECT_EQ(B.Capacity(), 0 + 5 + 4 / 2);
    EXPECT_EQ(B.Length(), 5);
    B.Append('f');
    B.Append('g');
    EXPECT_EQ(B.Capacity(), 7);
    B.Append('h');
    EXPECT_EQ(B.Capacity(), 7 + 7 / 2 + 1);
    EXPECT_STREQ(B.ToString(), "abcdefgh");

    AnsiStringBuilder Zero(0);
    Zero.Append('x');
    // Half of 0 adds nothing, so the needed length has to be part of the sum or a builder with no
    // capacity could never grow.
    EXPECT_EQ(Zero.Capacity(), 1);
}

TEST(AnsiStringBuilderTest, AppendForms) {
    AnsiStringBuilder B(AnsiString("<"), 2);
    // The numeric pairs are start and count: 2, 3 takes "234" and 1, 2 takes "yz". An empty
    // string, a null pointer and a count of 0 add nothing, the last even with a start of 99.
    B.Append(AnsiString("0123456"), 2, 3)
        .Append(TBytes{'x', 'y', 'z'}, 1, 2)
        .Append('-', 3)
        .Append(String("str"))
        .Append("lit")
        .Append(AnsiString())
        .Append(static_cast<const char*>(nullptr))
        .Append(AnsiString("abc"), 99, 0);
    EXPECT_STREQ(B.ToString(), "<234yz---strlit");

    AnsiStringBuilder Other(0);
    Other.Append(&B).Append(static_cast<const AnsiStringBuilder*>(nullptr));
    // The builder is source and target at once. Its 15 characters become 30, so the buffer may be
    // replaced during the append, and the text must still be read correctly.
    Other.Append(Other);
    EXPECT_STREQ(Other.ToString(), "<234yz---strlit<234yz---strlit");
}

TEST(AnsiStringBuilderTest, InsertAndLength) {
    AnsiStringBuilder B(AnsiString("held"), 4);
    // The tail "ld" moves right to make room, giving "he", "llo wor", "ld". Inserting at Length,
    // as done below, is the same as appending.
    B.Insert(2, AnsiString("llo wor"));
    EXPECT_STREQ(B.ToString(), "hello world");
    B.Insert(0, AnsiString(">"));
    B.Insert(B.Length(), AnsiString("<"));
    EXPECT_STREQ(B.ToString(), ">hello world<");

    const int32_t Capacity = B.Capacity();
    // Shortening moves only the used length. The capacity and the old characters stay, which is
    // why index 3 can still be read afterwards.
    B.SetActualLength(3);
    EXPECT_EQ(B.Capacity(), Capacity);
    EXPECT_STREQ(B.ToString(), ">he");
    // Characters beyond the used length are read as they stand.
    EXPECT_EQ(B.GetChar(3), 'l');
    B.SetActualLength(0);
    EXPECT_EQ(B.ToString().Length(), 0);
}

TEST(AnsiStringBuilderTest, LengtheningGrowsOnlyBeyondTheCapacity) {
    AnsiStringBuilder B(AnsiString("ab"), 4);
    B.SetActualLength(4);
    EXPECT_EQ(B.Capacity(), 4);
    B.SetActualLength(10);
    // Lengthening counts only the extra characters as added: 4 used + 6 more + half of 4 gives 12.
    EXPECT_EQ(B.Capacity(), 4 + 6 + 4 / 2);
    EXPECT_EQ(B.Length(), 10);
    const AnsiString Text = B.ToString();
    EXPECT_EQ(Text.Length(), 10);
    // The comparison stops at the first zero, so it shows that the character after "ab" is zero
    // although the length is 10.
    EXPECT_STREQ(Text, "ab");
}

TEST(AnsiStringBuilderTest, GetCharOutsideTheCapacityIsZero) {
    AnsiStringBuilder B(8);
    B.Append(AnsiString("ab"));
    EXPECT_EQ(B.GetChar(1), 'b');
    // Indexes 2 to 7 lie beyond the text but inside the capacity and read the unused zeros. Index
    // 8 and -1 lie outside the buffer and give zero instead of raising.
    EXPECT_EQ(B.GetChar(2), '\0');
    EXPECT_EQ(B.Chars(7), '\0');
    EXPECT_EQ(B.GetChar(8), '\0');
    EXPECT_EQ(B.GetChar(-1), '\0');
}

TEST(AnsiStringBuilderTest, ReplaceExamples) {
    struct Case {
        const char* Text;
        const char* Old;
        const char* New;
        const char* Expected;
    };
    // Matches are taken from left to right and inserted text is not searched again: "aa" with "a"
    // replaced by "aa" ends at "aaaa", and "aaaa" with "aa" replaced by "a" gives "aa", not "a".
    // An empty search text changes nothing.
    const Case Cases[] = {
        {"aaaa", "aa", "a", "aa"},
        {"aa", "a", "aa", "aaaa"},
        {"abcabc", "b", "XYZ", "aXYZcaXYZc"},
        {"abcabc", "bc", "", "aa"},
        {"xabcx", "abc", "123", "x123x"},
        {"abc", "", "x", "abc"},
        {"abc", "abcd", "x", "abc"},
        {"abab", "ab", "ba", "baba"},
        {"", "a", "b", ""},
    };
    for (const auto& C : Cases) {
        AnsiStringBuilder B(AnsiString(C.Text), 2);
        B.Replace(AnsiString(C.Old), AnsiString(C.New));
        EXPECT_STREQ(B.ToString(), C.Expected) << C.Text << " " << C.Old << " " << C.New;
    }
}

TEST(AnsiStringBuilderTest, OccurrenceMustLieInTheUsedPart) {
    AnsiStringBuilder B(AnsiString("abcd"), 8);
    // The "d" is still in the buffer but no longer in use, so a search over the whole buffer would
    // wrongly find "cd".
    B.SetActualLength(3);
    B.Replace(AnsiString("cd"), AnsiString("X"));
    EXPECT_STREQ(B.ToString(), "abc");
}

TEST(AnsiStringBuilderTest, OutOfRangeRaisesAndLeavesTheBuilderAlone) {
    AnsiStringBuilder B(AnsiString("abc"), 4);
    EXPECT_THROW(B.Append(AnsiString("xyz"), 2, 5), ArgumentException);
    EXPECT_THROW(B.Append(AnsiString("xyz"), -1, 1), ArgumentException);
    EXPECT_THROW(B.Append(AnsiString("xyz"), 0, -1), ArgumentException);
    EXPECT_THROW(B.Append(AnsiString(), 0, 1), ArgumentException);
    EXPECT_THROW(B.Append(TBytes{1, 2}, 1, 2), ArgumentException);
    // INT32_MAX + 2 does not fit in 32 bits. A check that simply added start and count could wrap
    // to a negative sum and let the range through.
    EXPECT_THROW(B.Append(TBytes{1, 2}, INT32_MAX, 2), ArgumentException);
    EXPECT_THROW(B.Append('x', -1), ArgumentException);
    EXPECT_THROW(B.Insert(4, AnsiString("x")), ArgumentException);
    EXPECT_THROW(B.Insert(-1, AnsiString("x")), ArgumentException);
    EXPECT_THROW(B.SetActualLength(-1), ArgumentException);
    EXPECT_THROW(AnsiStringBuilder(-1), ArgumentException);
    EXPECT_STREQ(B.ToString(), "abc");
    // An unchanged capacity shows that the arguments are checked before any growth.
    EXPECT_EQ(B.Capacity(), 4);
}

TEST(WideStringBuilderTest, SameOperationsOnUtf16) {
    WideStringBuilder B(4);
    B.Append(WideString(u"abcde"));
    // Capacity counts UTF-16 units and not bytes: 0 + 5 + 4 / 2, as in the 8-bit builder.
    EXPECT_EQ(B.Capacity(), 7);
    B.Append(u'\x20AC').Append(u'-', 2).Append(u"lit").Append(WideString(u"0123"), 1, 2);
    EXPECT_EQ(B.ToString(), u"abcde\x20AC--lit12");
    B.Insert(0, u"<");
    // Each of the two dashes doubles, giving four equals signs; the next Replace removes them as
    // two matches.
    B.Replace(u"-", u"==");
    EXPECT_EQ(B.ToString(), u"<abcde\x20AC====lit12");
    B.Replace(u"==", u"");
    EXPECT_EQ(B.ToString(), u"<abcde\x20AClit12");
    EXPECT_EQ(B.GetChar(6), u'\x20AC');
    EXPECT_EQ(B.GetChar(B.Capacity()), u'\0');

    WideStringBuilder Other(WideString(u"x"), 1);
    Other.Append(&B).Append(static_cast<const WideStringBuilder*>(nullptr));
    EXPECT_EQ(Other.Length(), 1 + B.Length());

    EXPECT_THROW(B.Append(WideString(u"ab"), 1, 2), ArgumentException);
    EXPECT_THROW(B.Insert(B.Length() + 1, u"x"), ArgumentException);
    EXPECT_THROW(B.Append(u'x', -2), ArgumentException);
    EXPECT_EQ(B.ToString(), u"<abcde\x20AClit12");
}

// ---- MemoryStream ----

TEST(MemoryStreamTest, FreshStreamHasRoomButNoContent) {
    // The argument is only the capacity. GetBuffer shows the whole buffer of 100 bytes, while
    // ToArray returns just the written part.
    MemoryStream S(100);
    EXPECT_TRUE(S.ToArray().empty());
    EXPECT_EQ(S.GetBuffer().size(), 100u);
    EXPECT_EQ(S.Position(), 0);
    EXPECT_EQ(S.Length(), 0);
}

TEST(MemoryStreamTest, SetPositionExtendsTheLength) {
    MemoryStream S(0);
    // Moving past the end makes the gap part of the content, filled with zeros, and grows the
    // capacity to hold it.
    S.SetPosition(10);
    EXPECT_EQ(S.Length(), 10);
    EXPECT_EQ(S.Capacity(), 10);
    EXPECT_EQ(S.ToArray(), TBytes(10, 0));
    EXPECT_THROW(S.SetPosition(-1), ArgumentException);
}

TEST(MemoryStreamTest, WritingGrowsByHalfTheCapacity) {
    MemoryStream S(4);
    const TBytes Data{1, 2, 3, 4, 5, 6, 7};
    S.Write(Data, 0, 5);
    // The stream grows by half its old capacity, 4 + 2 = 6, which is enough for 5 bytes. The
    // seventh byte then takes it from 6 to 9. The builders add the half to the needed length
    // instead.
    EXPECT_EQ(S.Capacity(), 6);
    S.WriteByte(6);
    S.Write(Data, 6, 1);
    EXPECT_EQ(S.Capacity(), 9);
    EXPECT_EQ(S.ToArray(), Data);
    EXPECT_EQ(S.Position(), 7);

    S.SetPosition(1);
    // Writing in the middle replaces bytes 1 and 2 and keeps the length of 7, since the write ends
    // before the old end.
    S.Write("xy", 0, 2);
    EXPECT_EQ(S.ToArray(), (TBytes{1, 'x', 'y', 4, 5, 6, 7}));
    S.Write(Data, 0, 0);
    EXPECT_EQ(S.Length(), 7);
    EXPECT_THROW(S.Write(Data, 5, 3), ArgumentException);
    EXPECT_THROW(S.Write(Data, -1, 1), ArgumentException);
    EXPECT_EQ(S.Length(), 7);
}

TEST(MemoryStreamTest, ReadsStopAtTheWrittenLength) {
    MemoryStream S(64);
    S.Write(TBytes{10, 20, 30}, 0, 3);
    S.SetPosition(1);
    TBytes Out(8, 0);
    // Six bytes are asked for, but only two lie between position 1 and the length of 3. The unused
    // capacity of 64 is never read as content.
    EXPECT_EQ(S.Read(Out, 2, 8 - 2), 2);
    EXPECT_EQ(Out, (TBytes{0, 0, 20, 30, 0, 0, 0, 0}));
    EXPECT_EQ(S.Read(Out, 0, 4), 0);
    EXPECT_EQ(S.ReadByte(), -1);
    S.SetPosition(0);
    EXPECT_EQ(S.ReadByte(), 10);
    uint8_t Raw[2] = {};
    EXPECT_EQ(S.Read(Raw, 1, 1), 1);
    EXPECT_EQ(Raw[1], 20);
    EXPECT_EQ(S.Read(Raw, 0, 0), 0);
    // The destination range is checked with the requested count. One unread byte remains and would
    // fit at index 7, but 7 + 2 is more than 8, so the call raises.
    EXPECT_THROW(S.Read(Out, 7, 2), ArgumentException);
}

TEST(MemoryStreamTest, SeekIsClampedToTheContent) {
    MemoryStream S(32);
    S.Write(TBytes(10, 1), 0, 10);
    struct Case {
        int32_t Start, Offset, Origin, Expected;
    };
    // Origin 0 counts from the start, 1 from the current position and 2 backwards from the end.
    // With 10 bytes, offset 4 from the end gives 6, and -4 would give 14, which is clamped to 10.
    const Case Cases[] = {{5, 3, 0, 3},  {5, 20, 0, 10}, {5, -3, 0, 0}, {5, 2, 1, 7},
                          {5, -9, 1, 0}, {5, 0, 2, 10},  {5, 4, 2, 6},  {5, -4, 2, 10}};
    for (const auto& C : Cases) {
        // Each case sets its own start, because the previous Seek moved the position. Starts
        // inside the content leave the length at 10.
        S.SetPosition(C.Start);
        EXPECT_EQ(S.Seek(C.Offset, C.Origin), C.Expected) << C.Offset << " " << C.Origin;
        EXPECT_EQ(S.Position(), C.Expected);
    }
    EXPECT_THROW(S.Seek(0, 3), ArgumentException);
}

TEST(MemoryStreamTest, ShrinkingKeepsCapacityAndCloseEmpties) {
    MemoryStream S(4);
    S.Write(TBytes{1, 2, 3, 4}, 0, 4);
    S.SetLength(2);
    EXPECT_EQ(S.Capacity(), 4);
    EXPECT_EQ(S.ToArray(), (TBytes{1, 2}));
    S.SetLength(3);
    // The bytes beyond a shrink stay as they were.
    EXPECT_EQ(S.ToArray(), (TBytes{1, 2, 3}));
    EXPECT_THROW(S.SetLength(-1), ArgumentException);

    // Close drops the buffer but leaves the stream usable. The following WriteByte has to grow
    // from a capacity of 0, where adding half would give no room.
    S.Close();
    EXPECT_EQ(S.Capacity(), 0);
    EXPECT_EQ(S.Length(), 0);
    S.WriteByte(7);
    EXPECT_EQ(S.ToArray(), (TBytes{7}));
}

// ---- Encoding ----

TEST(EncodingTest, AccessorsHandOutTheSharedEncodings) {
    // Addresses are compared because the accessors must return the shared objects themselves and
    // not equal copies.
    EXPECT_EQ(&Encoding::Default(), &TEncoding::Default());
    EXPECT_EQ(&Encoding::ANSI(), &TEncoding::ANSI());
    EXPECT_EQ(Encoding::Default().CodePage(), TEncoding::DefaultCodePage());
    EXPECT_EQ(Encoding::ANSI().CodePage(), TEncoding::DefaultCodePage());
    EXPECT_EQ(&Encoding::UTF8(), &TEncoding::UTF8());
    EXPECT_EQ(Encoding::UTF8().CodePage(), CP_UTF8);
    EXPECT_EQ(Encoding::ASCII().CodePage(), CP_ASCII);
    EXPECT_EQ(Encoding::Unicode().GetBytes(std::u16string_view(u"A")), (TBytes{'A', 0}));
    EXPECT_EQ(Encoding::BigEndianUnicode().GetBytes(std::u16string_view(u"A")), (TBytes{0, 'A'}));
}

// ---- exceptions ----

TEST(BoxwoodExceptionsTest, AggregateJoinsMessagesLineByLine) {
    const ExceptionArray Inner{std::make_shared<Exception>("first"),
                               std::make_shared<ArgumentException>("second")};
    const AggregateException E(Inner);
    // The line break stands only between messages, so one message has none and an empty array
    // gives an empty text.
    EXPECT_EQ(E.Message(), "first\r\nsecond");
    ASSERT_EQ(E.Exceptions().size(), 2u);
    EXPECT_STREQ(E.Exceptions()[1]->ClassName(), "ArgumentException");
    EXPECT_EQ(AggregateException(ExceptionArray{}).Message(), "");
    const AggregateException Plain(String("text"));
    EXPECT_EQ(Plain.Message(), "text");
    EXPECT_TRUE(Plain.Exceptions().empty());
    EXPECT_EQ(ArgumentException().Message(), "");
}

// Derives from a class that CloneException does recognise, to show that the exact class name
// decides and not the base class.
ZEMFA_EXCEPTION_CLASS(DerivedArgumentException, ArgumentException);

TEST(BoxwoodExceptionsTest, CloneExceptionMatchesByClassName) {
    struct Case {
        std::shared_ptr<Exception> Source;
        const char* ClassName;
    };
    // The first five keep their class. The others, including the derived one, come back as a plain
    // Exception, so a caller can rely on the message but not on the type.
    const Case Cases[] = {
        {std::make_shared<ArgumentException>("m"), "ArgumentException"},
        {std::make_shared<InvalidDataException>("m"), "InvalidDataException"},
        {std::make_shared<InvalidOperationException>("m"), "InvalidOperationException"},
        {std::make_shared<JSONException>("m"), "JSONException"},
        {std::make_shared<OperationCanceledException>("m"), "OperationCanceledException"},
        {std::make_shared<NotSupportedException>("m"), "Exception"},
        {std::make_shared<AggregateException>(String("m")), "Exception"},
        {std::make_shared<DerivedArgumentException>("m"), "Exception"},
        {std::make_shared<EListError>("m"), "Exception"},
    };
    for (const auto& C : Cases) {
        const auto Clone = CloneException(*C.Source);
        EXPECT_STREQ(Clone->ClassName(), C.ClassName) << C.Source->ClassName();
        EXPECT_EQ(Clone->Message(), "m");
        // The clone must be a separate object, not a second pointer to the source.
        EXPECT_NE(Clone.get(), C.Source.get());
    }
}

} // namespace
} // namespace zemfa
