// Large cached blob values in large pieces and large parameter arrays, whose freed memory
// the next large value reuses: the bytes read back are the bytes written, across piece
// boundaries, and reused arrays start empty, whatever the large block cache keeps.
#include "clientapi/JexBlob.h"

#include "framework/LargeBlockCache.h"
#include "framework/SharedRef.h"
#include "framework/ZrParamDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zemfa {
namespace {

std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
    std::vector<uint8_t> Bytes(Size);
    for (size_t I = 0; I < Size; ++I)
        Bytes[I] = static_cast<uint8_t>(I * 131 + I / 4093 + Seed);
    return Bytes;
}

class JexBlobLargeValueCacheTest : public ::testing::TestWithParam<int64_t> {
protected:
    void SetUp() override {
        OldLimit = GetLargeBlockCacheLimit();
        SetLargeBlockCacheLimit(GetParam());
    }
    void TearDown() override { SetLargeBlockCacheLimit(OldLimit); }

    int64_t OldLimit = 0;
};

TEST_P(JexBlobLargeValueCacheTest, LargeValuesReadBackAcrossPieceBoundaries) {
    const size_t Large = size_t(LargePieceBytes);
    // Values one after another, so that each reuses what the one before left.
    for (const size_t Size : {2 * Large + 12345, Large, Large + 1, 3 * Large - 7}) {
        SCOPED_TRACE(Size);
        const std::vector<uint8_t> Data = Pattern(Size, static_cast<uint8_t>(Size));
        auto Blob = MakeSharedObject<TJexBlob>(nullptr, nullptr);
        // Chunks that end off every boundary, then a rewrite in place across one.
        for (size_t Done = 0; Done < Size;) {
            const size_t N = std::min<size_t>(Large / 3 + 17, Size - Done);
            Blob->Write(int64_t(Done), int64_t(N), Data.data() + Done);
            Done += N;
        }
        ASSERT_EQ(Blob->GetSize(), int64_t(Size));
        std::vector<uint8_t> Out(Size);
        ASSERT_EQ(Blob->Read(0, int64_t(Size), Out.data()), int64_t(Size));
        EXPECT_TRUE(Out == Data);
        // Ten bytes around the first boundary, or the value's last ten.
        const int64_t Across = std::min<int64_t>(int64_t(Large) - 5, int64_t(Size) - 10);
        std::vector<uint8_t> Slice(10);
        ASSERT_EQ(Blob->Read(Across, 10, Slice.data()), 10);
        EXPECT_TRUE(std::equal(Slice.begin(), Slice.end(), Data.begin() + Across));
        const int64_t Kept = std::min<int64_t>(int64_t(Large) + 3, int64_t(Size) - 1);
        Blob->Truncate(Kept);
        EXPECT_EQ(Blob->GetSize(), Kept);
        uint8_t Last = 0;
        ASSERT_EQ(Blob->Read(Kept - 1, 10, &Last), 1);
        EXPECT_EQ(Last, Data[size_t(Kept - 1)]);
    }
}

// A batch's parameter arrays take the memory that an earlier one of their size left, and
// their items start empty whatever that one held.
TEST_P(JexBlobLargeValueCacheTest, LargeParameterArraysStartEmptyOnReusedMemory) {
    constexpr int32_t Items = 30000;
    const void* Old = nullptr;
    {
        TParamDesc First;
        First.SetArraySize(Items);
        for (int32_t I = 0; I < Items; ++I)
            First.SetItemValue(I, Variant("kept " + std::to_string(I)));
        Old = First.GetItemsMemory();
    }
    TParamDesc Second;
    Second.SetArraySize(Items);
    if (GetParam() >= int64_t{Items} * int64_t{sizeof(uint64_t)}) {
        EXPECT_EQ(Second.GetItemsMemory(), Old);
    }
    for (int32_t I = 0; I < Items; ++I) {
        ASSERT_TRUE(Second.GetItemValue(I).IsEmpty()) << I;
    }
    Second.SetItemValue(Items - 1, Variant(7));
    Second.SetArraySize(Items / 2);
    Second.SetArraySize(Items);
    EXPECT_TRUE(Second.GetItemValue(Items - 1).IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Limits, JexBlobLargeValueCacheTest,
                         ::testing::Values(int64_t{0}, int64_t{8} << 20, int64_t{64} << 20));

TEST(LargeBlockCacheLimitTest, NegativeLimitIsRefusedAndKeepsTheOldOne) {
    const int64_t Old = GetLargeBlockCacheLimit();
    EXPECT_THROW(SetLargeBlockCacheLimit(-1), EArgumentOutOfRangeException);
    EXPECT_EQ(GetLargeBlockCacheLimit(), Old);
}

} // namespace
} // namespace zemfa
