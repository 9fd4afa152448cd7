/*
 * Checks TCipher_Rijndael against published AES vectors in mode zero, chaining, counter mode and
 * GCM, and against itself on long random data. The parameterized fixture caps the class-wide
 * instruction path before a cipher is built and lifts the cap afterwards, so one set of vectors
 * covers table code and hardware code alike. Vectors are hex strings that are decoded for each
 * use; most tests build a new cipher per direction, because the chaining value or counter moves on
 * with the data. GCM tests hand over the associated data, and for decryption the expected tag,
 * before any data. The closing test takes the table path as its reference and compares output and
 * tags of the faster paths with it.
 */
#include "CipherTestSupport.h"
#include "crypto/CipherRijndael.h"
#include "crypto/ZrDECUtil.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

// Every test runs on each path that the processor has.
class RijndaelTest : public ::testing::TestWithParam<TAesPath> {
protected:
    // GTEST_SKIP returns from SetUp, so an unavailable path never becomes the limit. The
    // comparison relies on TAesPath being ordered from the plainest path to the most demanding
    // one.
    void SetUp() override {
        if (GetParam() > TCipher_Rijndael::BestPath())
            GTEST_SKIP() << "the processor lacks this path's instructions";
        TCipher_Rijndael::SetPathLimit(GetParam());
    }
    // The limit is static and outlives the test, so it goes back to the widest path for whatever
    // runs next in the process. GoogleTest calls TearDown after a skipped SetUp too.
    void TearDown() override { TCipher_Rijndael::SetPathLimit(TAesPath::Wide); }

    std::unique_ptr<TCipher_Rijndael> Make(const TBytes& Key, uint8_t Mode, const TBytes& IV) {
        auto C = std::make_unique<TCipher_Rijndael>();
        C->SetKey(Key);
        C->SetMode(Mode);
        // Set_IV raises on an empty vector, so an empty IV here means that none is set, as mode
        // zero and GcmIVAtAnOffset need.
        if (!IV.empty()) C->Set_IV(IV);
        // Without this check a cipher that quietly fell back to another path would still pass the
        // vectors, and the path under test would go untested.
        EXPECT_EQ(C->Path(), GetParam());
        return C;
    }
};

// FIPS 197 appendix C.1 to C.3.
struct TBlockVector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};
// One plaintext block under keys of 16, 24 and 32 bytes, which covers the three key schedules.
const TBlockVector Fips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST_P(RijndaelTest, Fips197InModeZero) {
    for (const auto& V : Fips197) {
        // One object serves both directions, since in mode zero no block depends on an earlier
        // one.
        auto C = Make(Hex(V.Key), cmECB, {});
        EXPECT_EQ(ToHex(Encoded(*C, Hex(V.Plain))), V.Cipher) << V.Key;
        EXPECT_EQ(ToHex(Decoded(*C, Hex(V.Cipher))), V.Plain) << V.Key;
    }
}

// NIST SP 800-38A appendix F: F.2.1/F.2.2 (CBC-AES128), F.2.5/F.2.6 (CBC-AES256),
// F.5.1/F.5.2 (CTR-AES128), F.5.5/F.5.6 (CTR-AES256).
const char* const Sp80038aPlain = "6bc1bee22e409f96e93d7e117393172a"
                                  "ae2d8a571e03ac9c9eb76fac45af8e51"
                                  "30c81c46a35ce411e5fbc1191a0a52ef"
                                  "f69f2445df4f9b17ad2b417be66c3710";
const char* const Key128 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const Key256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
struct TModeVector {
    const char* Key;
    uint8_t Mode;
    const char* IV;
    const char* Cipher;
};
// The counter vectors start at a block ending in fdfeff, so the second block already needs a
// carry: fdfeff becomes fdff00.
const TModeVector Sp80038a[] = {
    {Key128, cmCBC, "000102030405060708090a0b0c0d0e0f",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {Key256, cmCBC, "000102030405060708090a0b0c0d0e0f",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {Key128, cmCTR, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {Key256, cmCTR, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

TEST_P(RijndaelTest, Sp80038aInOneCall) {
    for (const auto& V : Sp80038a) {
        // A new cipher per direction puts the chaining value or counter back at the IV. The
        // temporary from Make lives until the whole expression ends, so dereferencing it inline is
        // valid.
        EXPECT_EQ(ToHex(Encoded(*Make(Hex(V.Key), V.Mode, Hex(V.IV)), Hex(Sp80038aPlain))),
                  V.Cipher);
        EXPECT_EQ(ToHex(Decoded(*Make(Hex(V.Key), V.Mode, Hex(V.IV)), Hex(V.Cipher))),
                  Sp80038aPlain);
    }
}

TEST_P(RijndaelTest, Sp80038aInPieces) {
    for (const auto& V : Sp80038a) {
        // Chaining streams whole blocks; the counter mode any piece size.
        const std::vector<size_t> Pieces =
            V.Mode == cmCBC ? std::vector<size_t>{16, 32, 16} : AwkwardPieces();
        // The chaining pieces add up to 16 + 32 + 16 = 64 bytes, the length of the plaintext. The
        // result must equal the one-call ciphertext, which proves that the state carried between
        // calls is complete.
        auto E = Make(Hex(V.Key), V.Mode, Hex(V.IV));
        EXPECT_EQ(ToHex(InPieces(*E, Hex(Sp80038aPlain), true, Pieces)), V.Cipher);
        auto D = Make(Hex(V.Key), V.Mode, Hex(V.IV));
        EXPECT_EQ(ToHex(InPieces(*D, Hex(V.Cipher), false, Pieces)), Sp80038aPlain);
    }
}

// "The Galois/Counter Mode of Operation (GCM)", McGrew and Viega, appendix B: test
// cases 1 to 6 (AES-128) and 13 to 18 (AES-256).
struct TGcmVector {
    // Used only to name the failing vector in messages.
    int Case;
    const char* Key;
    const char* Plain;
    const char* AAD;
    // Three lengths occur: 12 bytes, 8 bytes (cases 5 and 17) and 60 bytes (cases 6 and 18). GCM
    // uses a 12-byte IV directly in its first counter block and hashes other lengths into one, so
    // both derivations are covered.
    const char* IV;
    const char* Cipher;
    const char* Tag;
};
const char* const GcmKey128 = "feffe9928665731c6d6a8f9467308308";
const char* const GcmKey256 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
const char* const GcmPlain64 = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                               "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
// The 64-byte text without its last four bytes. 60 = 3 * 16 + 12, so the last block is partial,
// both for the key stream and for the hash.
const char* const GcmPlain60 = "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                               "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
// 20 bytes, one whole block and four bytes more, so hashing it needs zero padding before the
// ciphertext begins.
const char* const GcmAAD = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
const char* const GcmIV60 = "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
                            "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b";
// Cases 1 and 13 have neither text nor associated data, so there the tag alone is tested.
const TGcmVector Gcm[] = {
    {1, "00000000000000000000000000000000", "", "", "000000000000000000000000", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {2, "00000000000000000000000000000000", "00000000000000000000000000000000", "",
     "000000000000000000000000", "0388dace60b6a392f328c2b971b2fe78",
     "ab6e47d42cec13bdf53a67b21257bddf"},
    {3, GcmKey128, GcmPlain64, "", "cafebabefacedbaddecaf888",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {4, GcmKey128, GcmPlain60, GcmAAD, "cafebabefacedbaddecaf888",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
     "5bc94fbc3221a5db94fae95ae7121a47"},
    {5, GcmKey128, GcmPlain60, GcmAAD, "cafebabefacedbad",
     "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c7423"
     "73806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
     "3612d2e79e3b0785561be14aaca2fccb"},
    {6, GcmKey128, GcmPlain60, GcmAAD, GcmIV60,
     "8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca7"
     "01e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5",
     "619cc5aefffe0bfa462af43c1699d050"},
    {13, "0000000000000000000000000000000000000000000000000000000000000000", "", "",
     "000000000000000000000000", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {14, "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "", "000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {15, GcmKey256, GcmPlain64, "", "cafebabefacedbaddecaf888",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {16, GcmKey256, GcmPlain60, GcmAAD, "cafebabefacedbaddecaf888",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
     "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
    {17, GcmKey256, GcmPlain60, GcmAAD, "cafebabefacedbad",
     "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
     "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f",
     "3a337dbf46a792c45e454913fe2ea8f2"},
    {18, GcmKey256, GcmPlain60, GcmAAD, GcmIV60,
     "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf4"
     "0fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f",
     "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
};

TEST_P(RijndaelTest, GcmTestCases) {
    for (const auto& V : Gcm) {
        auto E = Make(Hex(V.Key), cmGCM, Hex(V.IV));
        // The associated data is hashed ahead of the ciphertext, so it has to be in place before
        // the first data call.
        E->AssociatedData = Hex(V.AAD);
        EXPECT_EQ(ToHex(Encoded(*E, Hex(V.Plain))), V.Cipher) << "case " << V.Case;
        EXPECT_EQ(ToHex(TBytes(E->TagBlock().begin(), E->TagBlock().end())), V.Tag)
            << "case " << V.Case;

        auto D = Make(Hex(V.Key), cmGCM, Hex(V.IV));
        D->AssociatedData = Hex(V.AAD);
        // The decoder compares tags itself and raises on a mismatch, so the expected tag must be
        // known before decoding.
        D->ExpectedTag = Hex(V.Tag);
        EXPECT_EQ(ToHex(Decoded(*D, Hex(V.Cipher))), V.Plain) << "case " << V.Case;
    }
}

TEST_P(RijndaelTest, GcmWrongTagRaisesAndWipesTheOutput) {
    for (const auto& V : Gcm) {
        auto D = Make(Hex(V.Key), cmGCM, Hex(V.IV));
        D->AssociatedData = Hex(V.AAD);
        D->ExpectedTag = Hex(V.Tag);
        // Flips one bit in the last of the 16 tag bytes, so a comparison that stopped early would
        // accept the tag.
        D->ExpectedTag[15] ^= 1;
        TBytes Data = Hex(V.Cipher);
        // A try block rather than EXPECT_THROW, since the message is compared as well. ADD_FAILURE
        // does not leave the test, so the wipe check below still runs.
        try {
            D->DecodeInPlace(Data.data(), Data.size());
            ADD_FAILURE() << "case " << V.Case << " accepted a wrong tag";
        } catch (const Exception& E) {
            EXPECT_STREQ(E.what(), SDataCorrupt);
        }
        // Decoding works in place, so the buffer would otherwise hold unauthenticated plaintext.
        // For cases 1 and 13 it is empty and this compares two empty vectors.
        EXPECT_EQ(Data, TBytes(Data.size(), 0)) << "case " << V.Case;
    }
}

TEST_P(RijndaelTest, GcmIVAtAnOffset) {
    // The IV lies at bytes 4 to 19 of 22, with FF bytes on both sides. GCM hashes a 16-byte IV, so
    // taking in a single wrong byte would change the counter block compared below.
    const TBytes Buffer = Hex("ffffffff000102030405060708090a0b0c0d0e0fffff");
    auto A = Make(Hex(GcmKey128), cmGCM, {});
    A->SetIV(Buffer.data(), 4, 16);
    auto B = Make(Hex(GcmKey128), cmGCM, Hex("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(TBytes(A->CounterBlock().begin(), A->CounterBlock().end()),
              TBytes(B->CounterBlock().begin(), B->CounterBlock().end()));
}

TEST_P(RijndaelTest, GcmMissingTagRaises) {
    auto D = Make(Hex(GcmKey128), cmGCM, Hex("cafebabefacedbaddecaf888"));
    // ExpectedTag is left unset: decoding in GCM must raise instead of returning data that nothing
    // has verified.
    TBytes Data(16, 1);
    EXPECT_THROW(D->DecodeInPlace(Data.data(), Data.size()), Exception);
}

// GCM increments only the last 32 bits of the counter (inc32, SP 800-38D): a counter
// word of FFFFFFFE runs on to FFFFFFFF, then 00000000, and the first 96 bits stay. Forty
// blocks wrap inside a step of the wide path and end in its tail.
TEST_P(RijndaelTest, GcmCounterWrapsInLast32Bits) {
    // The using-declaration makes the inherited Counter callable from the test, which needs to
    // write the counter block directly.
    struct TProbe : TCipher_Rijndael {
        using TSymmetricAlgorithm::Counter;
    };
    const TBytes Key = Hex(GcmKey128);
    // The prefix ends in FF so that a carry wrongly leaving the last four bytes would show: f8ff
    // would become f900.
    const TBytes Prefix = Hex("cafebabefacedbaddecaf8ff");
    for (uint32_t Start : {0xFFFFFFFEu, 0xFFFFFFF0u - 16}) {
        TProbe G;
        G.SetKey(Key);
        G.SetMode(cmGCM);
        G.Set_IV(Hex("cafebabefacedbaddecaf888"));
        // This comes after Set_IV, which sets the counter block itself and would overwrite these
        // bytes.
        std::copy(Prefix.begin(), Prefix.end(), G.Counter());
        PutIntBE(Start, G.Counter(), 12);
        // From FFFFFFFE two blocks use FFFFFFFF and 00000000. The other start is FFFFFFE0, where
        // forty blocks run from FFFFFFE1 and the 32nd gets 00000000, leaving eight more after the
        // wrap.
        const size_t Blocks = Start == 0xFFFFFFFEu ? 2 : 40;
        // Zero plaintext makes the ciphertext equal to the key stream, so it can be compared with
        // encrypted counter blocks.
        TBytes Data(16 * Blocks, 0);
        G.EncodeInPlace(Data.data(), Data.size());

        TBytes Counters;
        for (uint32_t I = 1; I <= Blocks; ++I) {
            Counters.insert(Counters.end(), Prefix.begin(), Prefix.end());
            Counters.resize(Counters.size() + 4);
            PutIntBE(Start + I, Counters.data(), Counters.size() - 4);
        }
        auto Ecb = Make(Key, cmECB, {});
        EXPECT_EQ(ToHex(Data), ToHex(Encoded(*Ecb, Counters))) << Start;
        // The counter block is left at the last block used, not at the next one; from FFFFFFFE it
        // ends in 00000000.
        EXPECT_EQ(ToHex(TBytes(G.CounterBlock().begin(), G.CounterBlock().end())),
                  ToHex(TBytes(Counters.end() - 16, Counters.end())))
            << Start;
    }
}

// Instantiates each TEST_P above once per entry of AesPaths, with AesPathName supplying the suffix
// of the test name.
INSTANTIATE_TEST_SUITE_P(Paths, RijndaelTest, AesPaths(), AesPathName);

} // namespace

namespace {

// Long messages take the wide, eight-block and four-block paths, which the short vectors
// above do not reach: each must agree with the tables.
TEST(RijndaelPathsTest, HardwareMatchesTablesOnLongMessages) {
    if (!TCipher_Rijndael::HardwareSupported()) GTEST_SKIP() << "no AES-NI on this processor";
    // 4133 bytes are 258 blocks and five bytes, so the run ends in a partial block after the
    // multi-block loops. The second argument is the seed: equal seeds must give equal bytes, as
    // the two ciphers below rely on it for the same key and IV.
    const TBytes Data = RandomBytes(4096 + 37, 11);
    for (size_t KeyLength : {16, 24, 32})
        for (uint8_t Mode : {cmECB, cmCBC, cmCTR, cmGCM}) {
            // Results are kept per path. Tables must come first in the loop below, because later
            // paths are compared with its entry.
            std::map<TAesPath, TBytes> Out, Tags;
            for (TAesPath Path : {TAesPath::Tables, TAesPath::AesNI, TAesPath::Wide}) {
                if (Path > TCipher_Rijndael::BestPath()) continue;
                TCipher_Rijndael::SetPathLimit(Path);
                TCipher_Rijndael C;
                C.SetKey(RandomBytes(KeyLength, 12));
                C.SetMode(Mode);
                C.Set_IV(RandomBytes(Mode == cmGCM ? 12 : 16, 13));
                C.AssociatedData = RandomBytes(100, 14);
                // Mode zero refuses a partial block, so it gets the first 4096 bytes, which are
                // 256 whole blocks.
                const TBytes In = Mode == cmECB ? TBytes(Data.begin(), Data.begin() + 4096) : Data;
                Out[Path] = Encoded(C, In);
                Tags[Path].assign(C.TagBlock().begin(), C.TagBlock().end());
                // Decryption through the same path restores the data.
                TCipher_Rijndael D;
                D.SetKey(RandomBytes(KeyLength, 12));
                D.SetMode(Mode);
                D.Set_IV(RandomBytes(Mode == cmGCM ? 12 : 16, 13));
                D.AssociatedData = C.AssociatedData;
                D.ExpectedTag = Tags[Path];
                EXPECT_EQ(Decoded(D, Out[Path]), In) << KeyLength << "/" << int(Mode);
                // For the table path itself this compares an entry with itself; it carries weight
                // for the other two. A round trip alone would not do, since a path wrong in the
                // same way in both directions would pass it.
                EXPECT_EQ(Out[Path], Out[TAesPath::Tables]) << KeyLength << "/" << int(Mode);
                EXPECT_EQ(Tags[Path], Tags[TAesPath::Tables]) << KeyLength << "/" << int(Mode);
            }
            // This test has no fixture to lift the limit, so it does so after each combination of
            // key length and mode.
            TCipher_Rijndael::SetPathLimit(TAesPath::Wide);
        }
}

} // namespace
