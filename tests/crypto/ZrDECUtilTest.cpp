/*
 * Checks the word and buffer helpers against small results worked out by hand. The tests share no
 * state, and where a whole buffer is compared, the bytes a call must leave alone are checked too.
 */
#include "crypto/ZrDECUtil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zemfa;

namespace {

TEST(ZrDECUtilTest, RotateAndReverse) {
    EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
    // The count is taken modulo 32, so 33 turns by one bit.
    EXPECT_EQ(ROL(0x80000001u, 33), 0x00000003u);
    EXPECT_EQ(ROL(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(ReverseInt4(1), 8u);
    EXPECT_EQ(ReverseInt4(6), 6u);
    // Only the low four bits count: 0x13 gives 0011, mirrored to 1100, which is 12.
    EXPECT_EQ(ReverseInt4(0x13), 12u);
}

TEST(ZrDECUtilTest, Swaps) {
    EXPECT_EQ(SwapInteger(0x01020304u), 0x04030201u);
    uint8_t Buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapIntegerBuffer(Buffer, Buffer, 2);
    EXPECT_EQ(std::vector<uint8_t>(Buffer, Buffer + 8),
              (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
}

TEST(ZrDECUtilTest, XORBuffersTouchesOnlyItsRange) {
    std::vector<uint8_t> Buffer(16, 0);
    const std::vector<uint8_t> Data(7, 0xFF);
    // The offset counts four-byte words but the length counts bytes, so bytes 4 to 10 change.
    XORBuffers(Buffer.data(), 1, Data.data(), 7);
    for (size_t I = 0; I < Buffer.size(); ++I)
        EXPECT_EQ(Buffer[I], (I >= 4 && I <= 10) ? 0xFF : 0) << I;
    XORBuffers(Buffer.data(), 0, Data.data(), 0);
    EXPECT_EQ(Buffer[0], 0);
}

TEST(ZrDECUtilTest, CompareAndPut) {
    EXPECT_EQ(CompareBuffers("abc", "abd", 3), -1);
    EXPECT_EQ(CompareBuffers("abc", "abd", 2), 0);
    EXPECT_EQ(CompareBuffers("abc", "abd", 0), 0);
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc", 3));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd", 3));
    uint8_t Buffer[8] = {};
    PutIntBE(0x01020304u, Buffer, 4);
    EXPECT_EQ(std::vector<uint8_t>(Buffer, Buffer + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4}));
}

} // namespace
