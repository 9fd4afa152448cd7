/*
 * Encrypts random data with each cipher in the case list and decrypts it again, in one call and in
 * pieces, expecting the same data back. Keyed derives key, IV and associated data from fixed
 * seeds, so an encryptor and a decryptor built with equal arguments match without sharing state.
 * The fixture runs the tests twice, switching the AES code between hardware and tables through a
 * static setting that TearDown turns on again.
 */
#include "CipherTestSupport.h"
#include "crypto/ZrCipher.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

struct TCipherCase {
    const char* Name;
    TSymmetricAlgorithmClass Make;
    size_t KeyLength;
    // Modes the cipher accepts. Each row must include cmCTR, because the counter mode test uses it
    // without looking here; ChaCha20 lacks cmECB and cmCBC because its class raises on them.
    std::vector<uint8_t> Modes;
};

const std::vector<uint8_t> BlockModes{cmECB, cmCBC, cmCTR};

const std::vector<TCipherCase>& Cases() {
    static const std::vector<TCipherCase> List{
        {"AES-128", CipherClassOf<TCipher_Rijndael>, 16, {cmECB, cmCBC, cmCTR, cmGCM}},
        {"AES-192", CipherClassOf<TCipher_Rijndael>, 24, {cmECB, cmCBC, cmCTR, cmGCM}},
        {"AES-256", CipherClassOf<TCipher_Rijndael>, 32, {cmECB, cmCBC, cmCTR, cmGCM}},
        {"Blowfish", CipherClassOf<TCipher_Blowfish>, 16, BlockModes},
        {"BlowfishLE", CipherClassOf<TCipher_BlowfishLE>, 16, BlockModes},
        {"DES", CipherClassOf<TCipher_1DES>, 8, BlockModes},
        {"3DES", CipherClassOf<TCipher_3DES>, 24, BlockModes},
        {"CAST-128", CipherClassOf<TCipher_Cast128>, 16, BlockModes},
        {"RC2", CipherClassOf<TCipher_RC2>, 16, BlockModes},
        {"RC4", CipherClassOf<TCipher_RC4>, 16, BlockModes},
        {"ChaCha20", CipherClassOf<TCipher_Chacha20Poly1305>, 32, {cmCTR, cmGCM}},
    };
    return List;
}

std::unique_ptr<TSymmetricAlgorithm> Keyed(const TCipherCase& Case, uint8_t Mode, uint32_t Seed) {
    auto C = Case.Make();
    // The key seed is fixed, while Seed varies the IV and the associated data. Seed 45, for
    // example, gives 45 % 40 = 5 bytes of associated data, and multiples of 40 give none.
    C->SetKey(RandomBytes(Case.KeyLength, 1));
    C->SetMode(Mode);
    const size_t IVLength = Mode == cmGCM ? 12 : size_t(C->BlockLength());
    C->Set_IV(RandomBytes(IVLength, Seed));
    C->AssociatedData = RandomBytes(Seed % 40, Seed + 1);
    return C;
}

// Random data of every length from 0 to 300 bytes, encrypted and decrypted by fresh
// objects, on both AES paths.
class CipherRoundTripTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the hardware path is not switched on where the
        // processor lacks it.
        if (GetParam() && !TCipher_Rijndael::HardwareSupported())
            GTEST_SKIP() << "no AES-NI on this processor";
        TCipher_Rijndael::SetHardwareEnabled(GetParam());
    }
    void TearDown() override { TCipher_Rijndael::SetHardwareEnabled(true); }
};

TEST_P(CipherRoundTripTest, EveryLengthUpTo300) {
    for (const auto& Case : Cases()) {
        for (uint8_t Mode : Case.Modes) {
            for (uint32_t Length = 0; Length <= 300; ++Length) {
                const TBytes Data = RandomBytes(Length, Length + 7);
                auto E = Keyed(Case, Mode, Length);
                auto D = Keyed(Case, Mode, Length);
                const bool Partial = Length % size_t(E->BlockLength()) != 0;
                // ECB cannot take a partial block: 12 bytes with an 8-byte block leave 4 over and
                // must raise. Ciphers with an output block size of 1 work bytewise and go on to
                // the round trip.
                if (Mode == cmECB && Partial && E->GetOutputBlockSize() != 1) {
                    TBytes Copy = Data;
                    EXPECT_THROW(E->EncodeInPlace(Copy.data(), Copy.size()), Exception);
                    continue;
                }
                const TBytes Cipher = Encoded(*E, Data);
                // The tag exists only once encryption is done, and the decryptor needs it before
                // Decoded runs.
                if (Mode == cmGCM)
                    D->ExpectedTag.assign(E->TagBlock().begin(), E->TagBlock().end());
                ASSERT_EQ(Decoded(*D, Cipher), Data)
                    << Case.Name << " mode " << int(Mode) << " length " << Length;
                // Short data could encrypt to itself by chance, one byte about once in 256 times,
                // and empty data always equals its ciphertext.
                if (Length >= 16 && Mode != cmECB) {
                    EXPECT_NE(Cipher, Data) << Case.Name << " mode " << int(Mode);
                }
            }
        }
    }
}

// Streaming modes give the one-call result when fed in awkward pieces.
TEST_P(CipherRoundTripTest, CounterModeInAwkwardPieces) {
    for (const auto& Case : Cases()) {
        // 300 is a multiple of neither 8 nor 16, so the run also ends inside a block.
        const TBytes Data = RandomBytes(300, 99);
        const TBytes Whole = Encoded(*Keyed(Case, cmCTR, 5), Data);
        auto E = Keyed(Case, cmCTR, 5);
        EXPECT_EQ(InPieces(*E, Data, true, AwkwardPieces()), Whole) << Case.Name;
        auto D = Keyed(Case, cmCTR, 5);
        EXPECT_EQ(InPieces(*D, Whole, false, AwkwardPieces()), Data) << Case.Name;
    }
}

// Chaining streams in whole blocks.
TEST_P(CipherRoundTripTest, ChainingInWholeBlocks) {
    for (const auto& Case : Cases()) {
        // Leaves out ciphers without chaining, on which SetMode would raise.
        if (std::find(Case.Modes.begin(), Case.Modes.end(), cmCBC) == Case.Modes.end()) continue;
        const TBytes Data = RandomBytes(320, 98);
        const size_t B = size_t(Keyed(Case, cmCBC, 6)->BlockLength());
        // 320 bytes are 40 blocks of 8 or 20 of 16, so pieces sized in multiples of B never split
        // a block, not even the last one.
        const std::vector<size_t> Pieces{B, 3 * B, 2 * B};
        const TBytes Whole = Encoded(*Keyed(Case, cmCBC, 6), Data);
        auto E = Keyed(Case, cmCBC, 6);
        EXPECT_EQ(InPieces(*E, Data, true, Pieces), Whole) << Case.Name;
        auto D = Keyed(Case, cmCBC, 6);
        EXPECT_EQ(InPieces(*D, Whole, false, Pieces), Data) << Case.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CipherRoundTripTest, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "AesNI" : "Tables"; });

} // namespace
