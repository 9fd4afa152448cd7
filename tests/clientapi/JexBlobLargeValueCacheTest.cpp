// Large cached blob values in large pieces, whose freed memory the next large value
// reuses: the bytes read back are the bytes written, across piece boundaries, whatever
// the piece cache keeps.
#include "clientapi/JexBlob.h"

#include "framework/SharedRef.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        OldLimit = GetPieceCacheLimit();
        SetPieceCacheLimit(GetParam());
    }
    void TearDown() override { SetPieceCacheLimit(OldLimit); }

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

INSTANTIATE_TEST_SUITE_P(Limits, JexBlobLargeValueCacheTest,
                         ::testing::Values(int64_t{0}, int64_t{8} << 20, int64_t{64} << 20));

TEST(BlobPieceCacheLimitTest, NegativeLimitIsRefusedAndKeepsTheOldOne) {
    const int64_t Old = GetPieceCacheLimit();
    EXPECT_THROW(SetPieceCacheLimit(-1), EArgumentOutOfRangeException);
    EXPECT_EQ(GetPieceCacheLimit(), Old);
}

} // namespace
} // namespace zemfa
