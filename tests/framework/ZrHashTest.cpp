/*
 * Checks the hash classes against published digests and then against themselves. The table of
 * vectors serves two tests: one hashes each message in a single call, the other uses only the
 * table's classes and compares data fed in pieces with the same data in one call. The SHA-256
 * compression is also run beside its portable form on generated blocks.
 */
#include "framework/ZrHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace zemfa;

namespace {

std::string HexOf(const TBytes& Bytes) {
    // Lower case, as the digests in the table, because the texts are compared exactly. The high
    // half of a byte comes first: 0xA9 gives "a9".
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (uint8_t B : Bytes)
        Out += {Digits[B >> 4], Digits[B & 15]};
    return Out;
}

TBytes Bytes(const std::string& Text) {
    return TBytes(Text.begin(), Text.end());
}

struct THashVector {
    const char* Source;
    // A function that makes a new hash object, so each use starts from a clean state.
    THashAlgorithmClass HashClass;
    std::string Message;
    const char* Digest;
};

// The table below copies these strings when it is built, so they have to be defined before it.
// Two448 has 56 characters, 448 bits, and Two896 has 112.
const std::string Abc = "abc";
const std::string Two448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string Two896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
                           "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

// RFC 1321 appendix A.5 (MD5 test suite); FIPS 180-4 examples from NIST's
// "Cryptographic Standards and Guidelines: Examples with Intermediate Values" (SHA-1,
// SHA-256, SHA-384, SHA-512, SHA-512/256 for "abc" and the 448- and 896-bit messages).
const THashVector Vectors[] = {
    {"RFC 1321", &THash_MD5::Create, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"RFC 1321", &THash_MD5::Create, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"RFC 1321", &THash_MD5::Create, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"RFC 1321", &THash_MD5::Create, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"RFC 1321", &THash_MD5::Create, "abcdefghijklmnopqrstuvwxyz",
     "c3fcd3d76192e4007dfb496cca67e13b"},
    {"RFC 1321", &THash_MD5::Create,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"RFC 1321", &THash_MD5::Create,
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"FIPS 180-4", &THash_SHA1::Create, Abc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"FIPS 180-4", &THash_SHA1::Create, Two448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"FIPS 180-4", &THash_SHA256::Create, Abc,
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"FIPS 180-4", &THash_SHA256::Create, Two448,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"FIPS 180-4", &THash_SHA384::Create, Abc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
     "8086072ba1e7cc2358baeca134c825a7"},
    {"FIPS 180-4", &THash_SHA384::Create, Two896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
     "fcc7c71a557e2db966c3e9fa91746039"},
    {"FIPS 180-4", &THash_SHA512::Create, Abc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"FIPS 180-4", &THash_SHA512::Create, Two896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {"FIPS 180-4", &THash_SHA512_256::Create, Abc,
     "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"},
};

TEST(ZrHashTest, PublishedVectors) {
    for (const auto& V : Vectors) {
        auto H = V.HashClass();
        EXPECT_EQ(HexOf(H->ComputeHash(Bytes(V.Message))), V.Digest)
            << V.Source << " " << V.Message;
        // The digest stays readable through Hash() after ComputeHash has returned it.
        EXPECT_EQ(H->Hash().size(), size_t(H->GetHashSize()));
    }
}

// FIPS 180-4 examples: one million times "a".
TEST(ZrHashTest, MillionA) {
    // 1000000 is 15625 blocks of 64 bytes exactly, so the padding has to fill a further block of
    // its own.
    const TBytes Data(1000000, 'a');
    EXPECT_EQ(HexOf(THash_SHA1().ComputeHash(Data)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(HexOf(THash_SHA256().ComputeHash(Data)),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ZrHashTest, PiecesEqualOneCallAtEveryPaddingBoundary) {
    for (const auto& V : Vectors) {
        // Padding adds one byte and the length, which takes 8 bytes for 64-byte blocks and 16 for
        // 128-byte ones. So 55 + 1 + 8 = 64 just fits while 56 needs another block, and 111 + 1 +
        // 16 = 128 just fits while 112 does not. The others lie at the edge of a full block, and
        // 200 goes past one for both sizes.
        for (size_t Length : {55, 56, 63, 64, 111, 112, 127, 128, 200}) {
            const TBytes Data(Length, uint8_t(Length));
            auto One = V.HashClass(), Pieces = V.HashClass();
            size_t Done = 0;
            // Steps grow as 1, 3, 7, 15, 31, so the pieces begin at odd places within a block. The
            // last is cut to what is left: 55 bytes go in as 1, 3, 7, 15 and 29.
            for (size_t Step = 1; Done < Data.size(); Step = Step * 2 + 1) {
                const size_t N = std::min(Step, Data.size() - Done);
                Pieces->TransformBlock(Data.data(), int32_t(Done), int32_t(N), nullptr, 0);
                Done += N;
            }
            // Closes the hash without adding data; a null pointer is fine with a count of 0.
            // Hash() is read only after this call.
            Pieces->TransformFinalBlock(nullptr, 0, 0);
            EXPECT_EQ(Pieces->Hash(), One->ComputeHash(Data)) << V.Source << " " << Length;
        }
    }
}

TEST(ZrHashTest, TheSha256CompressionAgreesWithThePortableOne) {
    uint32_t Fast[8];
    uint32_t Portable[8];
    std::copy_n(Sha256InitialState(), 8, Fast);
    std::copy_n(Sha256InitialState(), 8, Portable);
    uint8_t Block[64];
    uint32_t Seed = 12345;
    // The states carry over from round to round, so each round also starts from a new state. The
    // test stops at the first difference, since the states have parted by then.
    for (int Round = 0; Round < 200; ++Round) {
        for (uint8_t& B : Block) {
            // A simple generator with a fixed seed, so each run sees the same blocks. The unsigned
            // product wraps around by definition, and the byte is taken from bits 16 to 23 because
            // the low bits of such a generator repeat soon.
            Seed = Seed * 1103515245 + 12345;
            B = static_cast<uint8_t>(Seed >> 16);
        }
        Sha256Compress(Fast, Block);
        Sha256CompressPortable(Portable, Block);
        ASSERT_TRUE(std::equal(Fast, Fast + 8, Portable)) << "round " << Round;
    }
}

TEST(ZrHashTest, SizesAndBlocks) {
    EXPECT_EQ(THash_MD5().Get_BlockSize(), 64);
    EXPECT_EQ(THash_SHA256().Get_BlockSize(), 64);
    EXPECT_EQ(THash_SHA384().Get_BlockSize(), 128);
    EXPECT_EQ(THash_SHA512_256().GetHashSize(), 32);
}

TEST(ZrHashTest, NegativeCountRaises) {
    THash_SHA1 H;
    const uint8_t Data[1] = {};
    // The pointer and the offset are valid, so only the count of -1 can be the reason for the
    // error.
    EXPECT_THROW(H.TransformBlock(Data, 0, -1, nullptr, 0), EArgumentException);
}

} // namespace
