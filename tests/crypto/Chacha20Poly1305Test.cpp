#include "CipherTestSupport.h"
#include "crypto/CipherChacha20Poly1305.h"
#include "framework/ZrHash.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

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

TEST(Chacha20Poly1305Test, StreamInModeTwo) {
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
TEST(Chacha20Poly1305Test, Poly1305) {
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

TEST(Chacha20Poly1305Test, AeadVectors) {
    for (const auto& V : Aead) {
        auto E = AeadCipherObject(V.AAD);
        EXPECT_EQ(ToHex(Encoded(*E, Text(Sunscreen))), AeadCipher) << V.Source;
        EXPECT_EQ(ToHex(TBytes(E->TagBlock().begin(), E->TagBlock().end())), V.Tag) << V.Source;

        auto D = AeadCipherObject(V.AAD);
        D->ExpectedTag = Hex(V.Tag);
        EXPECT_EQ(Decoded(*D, Hex(AeadCipher)), Text(Sunscreen)) << V.Source;
    }
}

TEST(Chacha20Poly1305Test, WrongTagRaisesAndWipesTheOutput) {
    auto D = AeadCipherObject(Aead[0].AAD);
    D->ExpectedTag = Hex(Aead[0].Tag);
    D->ExpectedTag[0] ^= 0x80;
    TBytes Data = Hex(AeadCipher);
    EXPECT_THROW(D->DecodeInPlace(Data.data(), Data.size()), Exception);
    EXPECT_EQ(Data, TBytes(Data.size(), 0));
}

// Whole runs of eight blocks take the vector path; short pieces the scalar one.
TEST(Chacha20Poly1305Test, LongRunsMatchPieces) {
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
TEST(Chacha20Poly1305Test, LongMessageMatchesOpenSSL) {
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
TEST(Chacha20Poly1305Test, CounterDoesNotWrapInModeTwo) {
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

} // namespace
