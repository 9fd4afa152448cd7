/*
 * Checks two Blowfish ciphers against published single-block ECB results, then the accepted key
 * lengths and a key schedule that also takes a salt. One table of vectors serves both classes: the
 * big-endian one uses it as it stands, while the little-endian one gets key bytes unchanged but
 * text and ciphertext with every 4-byte group reversed. Keyed prepares a cipher in ECB mode, and
 * Encoded and Decoded then run data through it. The remaining tests call SetKey or InitEx
 * themselves and look at IsKeyed to see what a refused or accepted key leaves behind.
 */
#include "CipherTestSupport.h"
#include "crypto/CipherBlowfish.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

struct TBlowfishVector {
    // All three are hex text of 16 digits, so 8 bytes each; Plain and Cipher are exactly one
    // block, which ECB needs.
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Eric Young's Blowfish test data (ECB, key/plain/cipher), as published on Bruce
// Schneier's Blowfish page.
const TBlowfishVector BlowfishVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
    {"07a1133e4a0b2686", "0248d43806f67172", "1730e5778bea1da4"},
    {"3849674c2602319e", "51454b582ddf440a", "a25e7856cf2651eb"},
    {"04b915ba43feb5b6", "42fd443059577fa2", "353882b109ce8f1a"},
    {"0113b970fd34f2ce", "059b5e0851cf143a", "48f4d0884c379918"},
    {"0170f175468fb5e6", "0756d8e0774761d2", "432193b78951fc98"},
    {"43297fad38e373fe", "762514b829bf486a", "13f04154d69d1ae5"},
    {"07a7137045da2a16", "3bdd119049372802", "2eedda93ffd39c79"},
    {"04689104c2fd3b2f", "26955f6835af609a", "d887e0393c2da6e3"},
    {"37d06bb516cb7546", "164d5e404f275232", "5f99d04f5b163969"},
    {"1f08260d1ac2465e", "6b056e18759f5cca", "4a057a3b24d3977b"},
    {"584023641aba6176", "004bd6ef09176062", "452031c1e4fada8e"},
    {"025816164629b007", "480d39006ee762f2", "7555ae39f59b87bd"},
    {"49793ebc79b3258f", "437540c8698f3cfa", "53c55f9cb49fc019"},
    {"4fb05e1515ab73a7", "072d43a077075292", "7a8e7bfa937e89a3"},
    {"49e95d6d4ca229bf", "02fe55778117f12a", "cf9c5d7a4986adb5"},
    {"018310dc409b26d6", "1d9d5c5018f728c2", "d1abb290658bc778"},
    {"1c587f1c13924fef", "305532286d6f295a", "55cb3774d13ef201"},
    {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
    {"1f1f1f1f0e0e0e0e", "0123456789abcdef", "a790795108ea3cae"},
    {"e0fee0fef1fef1fe", "0123456789abcdef", "c39e072d9fac631d"},
    {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
    {"ffffffffffffffff", "0000000000000000", "f21e9a77b71c49bc"},
    {"0123456789abcdef", "0000000000000000", "245946885754369a"},
    {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
};

// The little-endian class reads each 32-bit half in platform order.
TBytes SwapHalves(TBytes Block) {
    // The bytes 01 23 45 67 89 ab cd ef become 67 45 23 01 ef cd ab 89. The size must be a
    // multiple of 4, or the last reverse would run past the end. Applying it twice gives the input
    // back.
    for (size_t I = 0; I < Block.size(); I += 4)
        std::reverse(Block.begin() + I, Block.begin() + I + 4);
    return Block;
}

template <class T> std::unique_ptr<T> Keyed(const char* Key) {
    auto C = std::make_unique<T>();
    C->SetKey(Hex(Key));
    C->SetMode(cmECB);
    return C;
}

TEST(BlowfishTest, EricYoungVectorsBigEndian) {
    for (const auto& V : BlowfishVectors) {
        // The temporary cipher lives until the end of the full expression, so dereferencing it
        // inside the call is valid. Results are compared as text, so the table must use the same
        // letter case as ToHex.
        EXPECT_EQ(ToHex(Encoded(*Keyed<TCipher_Blowfish>(V.Key), Hex(V.Plain))), V.Cipher) << V.Key;
        EXPECT_EQ(ToHex(Decoded(*Keyed<TCipher_Blowfish>(V.Key), Hex(V.Cipher))), V.Plain) << V.Key;
    }
}

TEST(BlowfishTest, EricYoungVectorsLittleEndian) {
    for (const auto& V : BlowfishVectors) {
        auto C = Keyed<TCipher_BlowfishLE>(V.Key);
        // One object serves both directions here, since ECB carries nothing over from one block to
        // the next.
        EXPECT_EQ(Encoded(*C, SwapHalves(Hex(V.Plain))), SwapHalves(Hex(V.Cipher))) << V.Key;
        EXPECT_EQ(Decoded(*C, SwapHalves(Hex(V.Cipher))), SwapHalves(Hex(V.Plain))) << V.Key;
    }
}

TEST(BlowfishTest, KeySizeMessage) {
    TCipher_Blowfish C;
    try {
        C.SetKey(TBytes(3, 1));
        // FAIL returns from the test at once, so the checks after the catch run only when the
        // short key did raise.
        FAIL() << "a 3-byte key was accepted";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Length from Encryption key is invalid.\r\n"
                               "Keysize for TCipher_Blowfish must be 4-56 bytes");
    }
    EXPECT_FALSE(C.IsKeyed());
    // 3 bytes is one below the lower limit and 56 is the upper limit itself. The refused key must
    // leave the object unkeyed but still able to take a valid one.
    C.SetKey(TBytes(56, 1));
    EXPECT_TRUE(C.IsKeyed());
}

TEST(BlowfishTest, SaltedScheduleWithZeroSaltIsThePlainOne) {
    const TBytes Key = Hex("0123456789abcdef");
    TCipher_BlowfishLE Salted;
    Salted.SetMode(cmECB);
    Salted.InitEx(Key, TBytes(16, 0));
    ASSERT_TRUE(Salted.IsKeyed());
    auto Plain = Keyed<TCipher_BlowfishLE>("0123456789abcdef");
    // Init without IV and SetKey differ only in the IV, which mode 0 does not use.
    EXPECT_EQ(Encoded(Salted, TBytes(16, 7)), Encoded(*Plain, TBytes(16, 7)));

    TCipher_BlowfishLE Other;
    Other.SetMode(cmECB);
    // This salt differs from the zero salt in a single bit, the lowest of its fourth byte, and
    // that alone must change the ciphertext of the same two blocks.
    Other.InitEx(Key, Hex("00000001000000000000000000000000"));
    EXPECT_NE(Encoded(Other, TBytes(16, 7)), Encoded(*Plain, TBytes(16, 7)));
}

TEST(BlowfishTest, SaltedScheduleRefusesBadInput) {
    // The same object goes through all three refusals: a 10-byte salt, an empty salt and an empty
    // key. None of them may leave it keyed.
    TCipher_BlowfishLE C;
    EXPECT_THROW(C.InitEx(Hex("01"), TBytes(10, 0)), Exception);
    EXPECT_THROW(C.InitEx(Hex("01"), TBytes()), Exception);
    EXPECT_THROW(C.InitEx(TBytes(), TBytes(16, 0)), Exception);
    EXPECT_FALSE(C.IsKeyed());
}

} // namespace
