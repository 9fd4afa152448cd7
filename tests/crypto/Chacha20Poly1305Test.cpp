#include "CipherTestSupport.h"
#include "crypto/ChachaSimd.h"
#include "crypto/CipherChacha20Poly1305.h"
#include "framework/ZrHash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

using namespace zemfa;
using namespace zemfa::testing;
using chachasimd::TLevel;

namespace {

// Tests of the key stream and the MAC run on every path the processor has: the portable
// code, AVX2, AVX-512 and AVX-512 IFMA.
class Chacha20Poly1305Paths : public ::testing::TestWithParam<TLevel> {
protected:
    void SetUp() override {
        if (GetParam() > chachasimd::Supported()) GTEST_SKIP() << "not on this processor";
        chachasimd::SetLimit(GetParam());
        ASSERT_EQ(chachasimd::Active(), GetParam());
    }
    void TearDown() override { chachasimd::SetLimit(TLevel::Avx512Ifma); }
};

const std::string Sunscreen =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
    "future, sunscreen would be it.";

TBytes Text(const std::string& S) {
    return TBytes(S.begin(), S.end());
}

// RFC 8439 section 2.3.2: the block function with counter 1.
TEST(Chacha20Poly1305Test, BlockFunction) {
    const TBytes Key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const TBytes Nonce = Hex("000000090000004a00000000");
    uint32_t State[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int I = 0; I < 8; ++I)
        std::memcpy(&State[4 + I], Key.data() + 4 * I, 4);
    State[12] = 1;
    for (int I = 0; I < 3; ++I)
        std::memcpy(&State[13 + I], Nonce.data() + 4 * I, 4);
    TBytes Out(64);
    TCipher_Chacha20Poly1305::Block(State, Out.data());
    EXPECT_EQ(ToHex(Out), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                          "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

// RFC 8439 section 2.4.2: encryption with the counter starting at 1.
const char* const Rfc8439Cipher = "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
                                  "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
                                  "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
                                  "5af90bbf74a35be6b40b8eedf2785e42874d";

std::unique_ptr<TCipher_Chacha20Poly1305> Rfc8439Stream() {
    auto C = std::make_unique<TCipher_Chacha20Poly1305>();
    C->SetKey(Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    C->Set_IV(Hex("000000000000004a00000000"));
    return C;
}

TEST_P(Chacha20Poly1305Paths, StreamInModeTwo) {
    for (bool Encoding : {true, false}) {
        const TBytes In = Encoding ? Text(Sunscreen) : Hex(Rfc8439Cipher);
        const TBytes Out = Encoding ? Hex(Rfc8439Cipher) : Text(Sunscreen);
        for (const auto& Pieces : {std::vector<size_t>{1000}, AwkwardPieces()}) {
            // Keying leaves the counter at 0; the vector starts at 1.
            auto C = Rfc8439Stream();
            TBytes Block0(64);
            C->DecodeInPlace(Block0.data(), Block0.size());
            EXPECT_EQ(ToHex(InPieces(*C, In, Encoding, Pieces)), ToHex(Out));
        }
    }
}

// RFC 8439 section 2.5.2.
TEST_P(Chacha20Poly1305Paths, Poly1305) {
    const TBytes Key = Hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
    const TBytes Message = Text("Cryptographic Forum Research Group");
    for (size_t Piece : {size_t(34), size_t(1), size_t(7), size_t(17)}) {
        TPoly1305 P;
        P.Start(Key.data());
        for (size_t Done = 0; Done < Message.size(); Done += Piece)
            P.Update(Message.data() + Done, std::min(Piece, Message.size() - Done));
        TBytes Tag(16);
        P.Final(Tag.data());
        EXPECT_EQ(ToHex(Tag), "a8061dc1305136c6c22b8baf0c0127a9") << Piece;
    }
}

struct TAeadVector {
    const char* Source;
    const char* AAD;
    const char* Tag;
};
// RFC 8439 section 2.8.2 (12 bytes of associated data); the same key, nonce and text
// with 0 and 20 bytes of associated data, tags from OpenSSL's EVP ChaCha20-Poly1305.
const TAeadVector Aead[] = {
    {"RFC 8439 2.8.2", "50515253c0c1c2c3c4c5c6c7", "1ae10b594f09e26a7e902ecbd0600691"},
    {"OpenSSL, no AAD", "", "6a23a4681fd59456aea1d29f82477216"},
    {"OpenSSL, 20-byte AAD", "000102030405060708090a0b0c0d0e0f10111213",
     "0b4aabcd3ede429fd964a2c503e8a77e"},
};
const char* const AeadCipher = "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
                               "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
                               "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
                               "3ff4def08e4b7a9de576d26586cec64b6116";

std::unique_ptr<TCipher_Chacha20Poly1305> AeadCipherObject(const char* AAD) {
    auto C = std::make_unique<TCipher_Chacha20Poly1305>();
    C->SetKey(Hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"));
    C->SetMode(cmGCM);
    C->Set_IV(Hex("070000004041424344454647"));
    C->AssociatedData = Hex(AAD);
    return C;
}

TEST_P(Chacha20Poly1305Paths, AeadVectors) {
    for (const auto& V : Aead) {
        auto E = AeadCipherObject(V.AAD);
        EXPECT_EQ(ToHex(Encoded(*E, Text(Sunscreen))), AeadCipher) << V.Source;
        EXPECT_EQ(ToHex(TBytes(E->TagBlock().begin(), E->TagBlock().end())), V.Tag) << V.Source;

        auto D = AeadCipherObject(V.AAD);
        D->ExpectedTag = Hex(V.Tag);
        EXPECT_EQ(Decoded(*D, Hex(AeadCipher)), Text(Sunscreen)) << V.Source;
    }
}

TEST_P(Chacha20Poly1305Paths, WrongTagRaisesAndWipesTheOutput) {
    auto D = AeadCipherObject(Aead[0].AAD);
    D->ExpectedTag = Hex(Aead[0].Tag);
    D->ExpectedTag[0] ^= 0x80;
    TBytes Data = Hex(AeadCipher);
    EXPECT_THROW(D->DecodeInPlace(Data.data(), Data.size()), Exception);
    EXPECT_EQ(Data, TBytes(Data.size(), 0));
}

// Whole runs of eight blocks take the vector path; short pieces the scalar one.
TEST_P(Chacha20Poly1305Paths, LongRunsMatchPieces) {
    const TBytes Data = RandomBytes(64 * 19 + 5, 21);
    auto One = Rfc8439Stream();
    const TBytes Whole = Encoded(*One, Data);
    auto Pieces = Rfc8439Stream();
    EXPECT_EQ(InPieces(*Pieces, Data, true, AwkwardPieces()), Whole);

    auto E = AeadCipherObject(Aead[0].AAD);
    const TBytes Sealed = Encoded(*E, Data);
    auto D = AeadCipherObject(Aead[0].AAD);
    D->ExpectedTag.assign(E->TagBlock().begin(), E->TagBlock().end());
    EXPECT_EQ(Decoded(*D, Sealed), Data);
}

// A message long enough for the vector path; tag and SHA-256 of the ciphertext from
// OpenSSL's EVP ChaCha20-Poly1305 with the RFC 8439 2.8.2 key, nonce and AAD.
TEST_P(Chacha20Poly1305Paths, LongMessageMatchesOpenSSL) {
    TBytes Data(1221);
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = uint8_t(I * 131 + 7);
    auto E = AeadCipherObject(Aead[0].AAD);
    const TBytes Sealed = Encoded(*E, Data);
    EXPECT_EQ(ToHex(TBytes(E->TagBlock().begin(), E->TagBlock().end())),
              "464d3e75a787dd9b7dca0533a0fe7943");
    EXPECT_EQ(ToHex(THash_SHA256().ComputeHash(Sealed)),
              "24894db2f8ca2e4688f2580b977d9e0e392c1dd81eb5ea854f898fef75a5e899");
}

// The 32-bit block counter must not come round to a value it already had: the key
// stream would repeat.
TEST_P(Chacha20Poly1305Paths, CounterDoesNotWrapInModeTwo) {
    struct TProbe : TCipher_Chacha20Poly1305 {
        using TSymmetricAlgorithm::Counter;
    };
    for (size_t First : {size_t(128), size_t(100), size_t(64 * 9)}) {
        TProbe C;
        C.SetKey(TBytes(32, 5));
        C.Set_IV(Hex("000000000000004a00000000"));
        const uint32_t Start = uint32_t(0) - uint32_t((First + 63) / 64);
        std::memcpy(C.Counter() + 48, &Start, 4);
        TBytes Data(First, 1);
        C.EncodeInPlace(Data.data(), Data.size());
        TBytes More(64, 2);
        EXPECT_THROW(C.EncodeInPlace(More.data(), More.size()), Exception) << First;
        EXPECT_EQ(More, TBytes(64, 2));
        // A new nonce starts a new key stream.
        C.Set_IV(Hex("000000000000004a00000001"));
        C.EncodeInPlace(More.data(), More.size());
    }
    TProbe C;
    C.SetKey(TBytes(32, 5));
    const uint32_t Start = 0xFFFFFFFE;
    std::memcpy(C.Counter() + 48, &Start, 4);
    TBytes Data(129, 1);
    EXPECT_THROW(C.EncodeInPlace(Data.data(), Data.size()), Exception);
    EXPECT_EQ(Data, TBytes(129, 1));
}

// The block function over the data gives output that nothing decrypts.
TEST(Chacha20Poly1305Test, BlockModesRaise) {
    TCipher_Chacha20Poly1305 C;
    EXPECT_EQ(C.ChainMode(), cmCTR);
    EXPECT_THROW(C.SetMode(cmECB), Exception);
    EXPECT_THROW(C.SetMode(cmCBC), Exception);
    EXPECT_EQ(C.ChainMode(), cmCTR);
}

TEST(Chacha20Poly1305Test, KeyAndNonceRules) {
    TCipher_Chacha20Poly1305 C;
    EXPECT_THROW(C.SetKey(TBytes(16, 1)), Exception);
    C.SetKey(TBytes(32, 1));
    EXPECT_THROW(C.Set_IV(TBytes(11, 1)), Exception);
}

// ---- Cross-checks with OpenSSL over many lengths ----

template <typename T, void (*Free)(T*)> struct TOpenSslDeleter {
    void operator()(T* P) const { Free(P); }
};
using TEvpCipherContext =
    std::unique_ptr<EVP_CIPHER_CTX, TOpenSslDeleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

// OpenSSL's ChaCha20-Poly1305 of Text: the ciphertext followed by the tag.
TBytes OpenSslSealed(const TBytes& Key, const TBytes& Nonce, const TBytes& AAD,
                     const TBytes& Text) {
    TEvpCipherContext C(EVP_CIPHER_CTX_new());
    TBytes Out(Text.size() + 16);
    int N = 0, Last = 0;
    bool Ok = EVP_EncryptInit_ex(C.get(), EVP_chacha20_poly1305(), nullptr, Key.data(),
                                 Nonce.data()) == 1;
    if (!AAD.empty())
        Ok = Ok && EVP_EncryptUpdate(C.get(), nullptr, &N, AAD.data(), int(AAD.size())) == 1;
    N = 0;
    if (!Text.empty())
        Ok = Ok && EVP_EncryptUpdate(C.get(), Out.data(), &N, Text.data(), int(Text.size())) == 1;
    Ok = Ok && EVP_EncryptFinal_ex(C.get(), Out.data() + N, &Last) == 1 &&
         EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_AEAD_GET_TAG, 16, Out.data() + Text.size()) == 1;
    EXPECT_TRUE(Ok);
    return Out;
}

// OpenSSL's ChaCha20 key stream over Text from block Counter on.
TBytes OpenSslStream(const TBytes& Key, uint32_t Counter, const TBytes& Nonce, const TBytes& Text) {
    TBytes IV(16), Out(Text.size());
    std::memcpy(IV.data(), &Counter, 4);
    std::copy(Nonce.begin(), Nonce.end(), IV.begin() + 4);
    TEvpCipherContext C(EVP_CIPHER_CTX_new());
    int N = 0;
    EXPECT_TRUE(EVP_EncryptInit_ex(C.get(), EVP_chacha20(), nullptr, Key.data(), IV.data()) == 1 &&
                EVP_EncryptUpdate(C.get(), Out.data(), &N, Text.data(), int(Text.size())) == 1);
    return Out;
}

TBytes OpenSslPoly1305(const TBytes& Key, const TBytes& Message) {
    TBytes Tag(16);
    size_t N = 0;
    EXPECT_NE(EVP_Q_mac(nullptr, "POLY1305", nullptr, nullptr, nullptr, Key.data(), Key.size(),
                        Message.data(), Message.size(), Tag.data(), Tag.size(), &N),
              nullptr);
    return Tag;
}

// Every length up to 2000 bytes, and lengths around the runs the vector code takes (8 and
// 16 blocks of 64 bytes, pieces of 64 blocks), up to a few MiB.
std::vector<size_t> AeadLengths() {
    std::vector<size_t> Lengths;
    for (size_t L = 0; L <= 2000; ++L)
        Lengths.push_back(L);
    for (size_t Blocks : {32, 40, 48, 56, 63, 64, 65, 72, 80, 127, 128, 129, 200})
        for (int Delta : {-17, -1, 0, 1, 15, 16, 63})
            Lengths.push_back(size_t(int(64 * Blocks) + Delta));
    for (size_t L : {size_t(1) << 20, (size_t(3) << 20) + 13})
        Lengths.push_back(L);
    return Lengths;
}

// Ours seals as OpenSSL does, opens OpenSSL's output and refuses a changed tag, with
// associated data of many lengths (long ones go through the vector MAC too).
TEST_P(Chacha20Poly1305Paths, AeadMatchesOpenSSL) {
    for (size_t Length : AeadLengths()) {
        const uint32_t Seed = uint32_t(Length);
        const TBytes Key = RandomBytes(32, Seed), Nonce = RandomBytes(12, Seed + 1);
        const size_t AadLength = Length % 5 == 0   ? 0
                                 : Length % 7 == 0 ? 300 + Length % 301
                                                   : Length % 41;
        const TBytes AAD = RandomBytes(AadLength, Seed + 2), Text = RandomBytes(Length, Seed + 3);
        const TBytes Theirs = OpenSslSealed(Key, Nonce, AAD, Text);

        TCipher_Chacha20Poly1305 E;
        E.SetKey(Key);
        E.SetMode(cmGCM);
        E.Set_IV(Nonce);
        E.AssociatedData = AAD;
        TBytes Ours = Encoded(E, Text);
        Ours.insert(Ours.end(), E.TagBlock().begin(), E.TagBlock().end());
        ASSERT_EQ(Ours, Theirs) << "length " << Length << ", associated data " << AadLength;

        const TBytes Sealed(Theirs.begin(), Theirs.end() - 16);
        for (bool Changed : {false, true}) {
            TCipher_Chacha20Poly1305 D;
            D.SetKey(Key);
            D.SetMode(cmGCM);
            D.Set_IV(Nonce);
            D.AssociatedData = AAD;
            D.ExpectedTag.assign(Theirs.end() - 16, Theirs.end());
            if (!Changed) {
                ASSERT_EQ(Decoded(D, Sealed), Text) << Length;
                continue;
            }
            D.ExpectedTag[Length % 16] ^= 1;
            TBytes Data = Sealed;
            EXPECT_THROW(D.DecodeInPlace(Data.data(), Data.size()), Exception) << Length;
            EXPECT_EQ(Data, TBytes(Length, 0)) << Length;
        }
    }
}

// Mode 2 in pieces that start the vector runs at any stream position, from block 0 and
// from a block counter that ends exactly at 2^32 (the lanes' counters must not carry).
TEST_P(Chacha20Poly1305Paths, StreamMatchesOpenSSL) {
    struct TProbe : TCipher_Chacha20Poly1305 {
        using TSymmetricAlgorithm::Counter;
    };
    const TBytes Key = RandomBytes(32, 5), Nonce = RandomBytes(12, 6);
    const std::vector<size_t> Pieces{1000, 3, 64 * 17 + 5, 1500, 64 * 16, 64 * 8 + 63};
    for (size_t Length : {size_t(64 * 40), size_t(64 * 100 + 31), size_t(1) << 20}) {
        for (bool AtTheEnd : {false, true}) {
            const uint32_t Start = AtTheEnd ? uint32_t(0) - uint32_t((Length + 63) / 64) : 0;
            const TBytes Text = RandomBytes(Length, uint32_t(Length));
            TProbe C;
            C.SetKey(Key);
            C.Set_IV(Nonce);
            std::memcpy(C.Counter() + 48, &Start, 4);
            EXPECT_EQ(InPieces(C, Text, true, Pieces), OpenSslStream(Key, Start, Nonce, Text))
                << Length << (AtTheEnd ? " at the end" : "");
        }
    }
}

// The MAC alone in pieces of every size, and with the largest limbs (r and every block
// all ones) where the vector code's carries are tightest; each after an unfinished message
// under another key.
TEST_P(Chacha20Poly1305Paths, Poly1305MatchesOpenSSL) {
    std::mt19937 Gen(9);
    for (size_t Length = 0; Length <= 1200; Length += Length < 300 ? 1 : 7) {
        for (bool Ones : {false, true}) {
            const uint32_t Seed = uint32_t(Length);
            const TBytes Key = Ones ? TBytes(32, 0xFF) : RandomBytes(32, Seed);
            const TBytes Message = Ones ? TBytes(Length, 0xFF) : RandomBytes(Length, Seed + 1);
            // The last message's key and powers of r must not linger.
            TPoly1305 P;
            P.Start(RandomBytes(32, Seed + 2).data());
            P.Update(RandomBytes(400, Seed + 3).data(), 400);
            P.Start(Key.data());
            for (size_t Done = 0; Done < Length;) {
                const size_t N = std::min<size_t>(Gen() % 400, Length - Done);
                P.Update(Message.data() + Done, N);
                Done += N;
            }
            TBytes Tag(16);
            P.Final(Tag.data());
            ASSERT_EQ(ToHex(Tag), ToHex(OpenSslPoly1305(Key, Message)))
                << Length << (Ones ? " all ones" : "");
        }
    }
}

std::string LevelName(const ::testing::TestParamInfo<TLevel>& Info) {
    static const char* const Names[] = {"Portable", "Avx2", "Avx512", "Avx512Ifma"};
    return Names[int(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Levels, Chacha20Poly1305Paths,
                         ::testing::Values(TLevel::Portable, TLevel::Avx2, TLevel::Avx512,
                                           TLevel::Avx512Ifma),
                         LevelName);

} // namespace
