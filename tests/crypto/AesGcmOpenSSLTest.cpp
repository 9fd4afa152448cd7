// AES-GCM on every path against OpenSSL's EVP: the same ciphertext and tag for every
// message length up to 2000 bytes (every way a message splits into steps of sixteen and
// of eight blocks, single blocks and a partial block), for IV and associated data of many
// lengths and for messages of a few MiB; and decryption that refuses any changed byte.
#include "CipherTestSupport.h"
#include "crypto/CipherRijndael.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

struct TSealed {
    TBytes Data;
    TBytes Tag;
};

void Ok(int Result) {
    if (Result != 1) throw std::runtime_error("OpenSSL refused a GCM call");
}

TSealed OpenSslSeal(const TBytes& Key, const TBytes& IV, const TBytes& AAD, const TBytes& Plain) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> Ctx(EVP_CIPHER_CTX_new(),
                                                                              EVP_CIPHER_CTX_free);
    EVP_CIPHER_CTX* C = Ctx.get();
    const EVP_CIPHER* Cipher = Key.size() == 16   ? EVP_aes_128_gcm()
                               : Key.size() == 24 ? EVP_aes_192_gcm()
                                                  : EVP_aes_256_gcm();
    Ok(EVP_EncryptInit_ex(C, Cipher, nullptr, nullptr, nullptr));
    Ok(EVP_CIPHER_CTX_ctrl(C, EVP_CTRL_GCM_SET_IVLEN, int(IV.size()), nullptr));
    Ok(EVP_EncryptInit_ex(C, nullptr, nullptr, Key.data(), IV.data()));
    int Out = 0;
    if (!AAD.empty()) Ok(EVP_EncryptUpdate(C, nullptr, &Out, AAD.data(), int(AAD.size())));
    TSealed S{Plain, TBytes(16)};
    if (!Plain.empty())
        Ok(EVP_EncryptUpdate(C, S.Data.data(), &Out, Plain.data(), int(Plain.size())));
    uint8_t Last[16];
    Ok(EVP_EncryptFinal_ex(C, Last, &Out));
    Ok(EVP_CIPHER_CTX_ctrl(C, EVP_CTRL_GCM_GET_TAG, 16, S.Tag.data()));
    return S;
}

class AesGcmOpenSSLTest : public ::testing::TestWithParam<TAesPath> {
protected:
    void SetUp() override {
        if (GetParam() > TCipher_Rijndael::BestPath())
            GTEST_SKIP() << "the processor lacks this path's instructions";
        TCipher_Rijndael::SetPathLimit(GetParam());
    }
    void TearDown() override { TCipher_Rijndael::SetPathLimit(TAesPath::Wide); }

    static std::unique_ptr<TCipher_Rijndael> Keyed(const TBytes& Key) {
        auto C = std::make_unique<TCipher_Rijndael>();
        C->SetKey(Key);
        C->SetMode(cmGCM);
        return C;
    }

    // Ours encrypts as OpenSSL does and decrypts its output; false after a reported difference.
    bool Agrees(TCipher_Rijndael& E, TCipher_Rijndael& D, const TBytes& Key, const TBytes& IV,
                const TBytes& AAD, const TBytes& Plain) {
        EXPECT_EQ(E.Path(), GetParam());
        const TSealed Theirs = OpenSslSeal(Key, IV, AAD, Plain);
        E.Set_IV(IV);
        E.AssociatedData = AAD;
        const TBytes Ours = Encoded(E, Plain);
        const TBytes OurTag(E.TagBlock().begin(), E.TagBlock().end());
        const std::string Where =
            "key " + std::to_string(Key.size()) + ", IV " + std::to_string(IV.size()) + ", AAD " +
            std::to_string(AAD.size()) + ", text " + std::to_string(Plain.size());
        EXPECT_TRUE(Ours == Theirs.Data) << Where;
        EXPECT_EQ(ToHex(OurTag), ToHex(Theirs.Tag)) << Where;
        D.Set_IV(IV);
        D.AssociatedData = AAD;
        D.ExpectedTag = Theirs.Tag;
        EXPECT_TRUE(Decoded(D, Theirs.Data) == Plain) << Where;
        return Ours == Theirs.Data && OurTag == Theirs.Tag;
    }
};

TEST_P(AesGcmOpenSSLTest, EveryLengthUpTo2000Bytes) {
    for (size_t KeyLength : {16, 32}) {
        const TBytes Key = RandomBytes(KeyLength, 1);
        auto E = Keyed(Key), D = Keyed(Key);
        for (size_t Length = 0; Length <= 2000; ++Length) {
            // Associated data of lengths that vary with the text's, up to 19 blocks.
            const TBytes AAD = RandomBytes((Length * 13) % 300, uint32_t(Length));
            const TBytes IV = RandomBytes(12, uint32_t(Length + 7));
            if (!Agrees(*E, *D, Key, IV, AAD, RandomBytes(Length, uint32_t(Length + 3)))) return;
        }
    }
}

// IVs other than 12 bytes go through GHASH too, and so does the associated data.
TEST_P(AesGcmOpenSSLTest, IVAndAssociatedDataLengths) {
    for (size_t KeyLength : {16, 24, 32}) {
        const TBytes Key = RandomBytes(KeyLength, 2);
        auto E = Keyed(Key), D = Keyed(Key);
        uint32_t Seed = 0;
        for (size_t IVLength : {1, 8, 12, 16, 17, 60, 100})
            for (size_t AADLength : {0, 1, 15, 16, 17, 64, 255, 256, 257, 1000})
                for (size_t Length : {0, 1, 16, 255, 256, 257, 1023}) {
                    ++Seed;
                    // Short IVs repeat at random: the first byte keeps each one new.
                    TBytes IV = RandomBytes(IVLength, Seed);
                    IV[0] = uint8_t(Seed);
                    if (!Agrees(*E, *D, Key, IV, RandomBytes(AADLength, Seed),
                                RandomBytes(Length, Seed)))
                        return;
                }
    }
}

TEST_P(AesGcmOpenSSLTest, MessagesOfAFewMiB) {
    for (size_t KeyLength : {16, 32}) {
        const TBytes Key = RandomBytes(KeyLength, 3);
        auto E = Keyed(Key), D = Keyed(Key);
        for (size_t Length : {(size_t(3) << 20) + 17, (size_t(1) << 20) - 1})
            Agrees(*E, *D, Key, RandomBytes(12, uint32_t(Length)), RandomBytes(33, 4),
                   RandomBytes(Length, 5));
    }
}

// A changed byte anywhere (in a wide step, in the tail, in the partial block, in the
// associated data, in the tag) fails decryption, which then leaves no plaintext.
TEST_P(AesGcmOpenSSLTest, AnyChangedByteFailsTheTag) {
    const TBytes Key = RandomBytes(32, 6), IV = RandomBytes(12, 7), AAD = RandomBytes(40, 8);
    const TSealed Sealed = OpenSslSeal(Key, IV, AAD, RandomBytes(16 * 37 + 5, 9));
    struct TChange {
        size_t Data, AAD, Tag; // the byte to change; SIZE_MAX: none
    };
    constexpr size_t None = SIZE_MAX;
    for (const TChange& Change :
         {TChange{0, None, None}, TChange{16 * 20 + 3, None, None}, TChange{16 * 33, None, None},
          TChange{16 * 37 + 4, None, None}, TChange{None, 39, None}, TChange{None, None, 15}}) {
        auto D = Keyed(Key);
        D->Set_IV(IV);
        D->AssociatedData = AAD;
        D->ExpectedTag = Sealed.Tag;
        TBytes Data = Sealed.Data;
        if (Change.Data != None) Data[Change.Data] ^= 0x10;
        if (Change.AAD != None) D->AssociatedData[Change.AAD] ^= 1;
        if (Change.Tag != None) D->ExpectedTag[Change.Tag] ^= 0x80;
        EXPECT_THROW(D->DecodeInPlace(Data.data(), Data.size()), Exception)
            << Change.Data << "/" << Change.AAD << "/" << Change.Tag;
        EXPECT_EQ(Data, TBytes(Data.size(), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, AesGcmOpenSSLTest, AesPaths(), AesPathName);

} // namespace
