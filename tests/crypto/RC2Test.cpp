/*
 * Checks RC2 in ECB mode against published vectors in both directions, then how the effective key
 * size, which is separate from the length of the key in bytes, is chosen and bounded.
 */
#include "CipherTestSupport.h"
#include "crypto/CipherRC2.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

// RFC 2268 section 5: key, effective key length in bits, plaintext, ciphertext.
struct TRC2Vector {
    const char* Key;
    // The same 16-byte key appears with 64 and with 128 bits and gives different ciphertexts, so
    // this value counts apart from the key length.
    int32_t Effective;
    const char* Plain;
    const char* Cipher;
};
const TRC2Vector RC2Vectors[] = {
    {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
    {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
    {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
    {"88", 64, "0000000000000000", "61a8a244adacccf0"},
    {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
    {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
    {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
    {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129, "0000000000000000",
     "5b78d3a43dfff1f1"},
};

TEST(RC2Test, Rfc2268Vectors) {
    for (const auto& V : RC2Vectors) {
        TCipher_RC2 C;
        // Comes before SetKey, because a first key set without it fixes the effective size from
        // its own length.
        C.SetEffectiveKeySize(V.Effective);
        C.SetKey(Hex(V.Key));
        C.SetMode(cmECB);
        EXPECT_EQ(ToHex(Encoded(C, Hex(V.Plain))), V.Cipher) << V.Key << "/" << V.Effective;
        EXPECT_EQ(ToHex(Decoded(C, Hex(V.Cipher))), V.Plain) << V.Key << "/" << V.Effective;
    }
}

TEST(RC2Test, EffectiveSizeComesFromTheFirstKeyAndStays) {
    TCipher_RC2 C;
    C.SetKey(Hex("88bca90e90875a7f0f79c384627bafb2"));
    EXPECT_EQ(C.EffectiveKeySize(), 128);
    C.SetKey(Hex("88bca90e90875a7f"));
    // An 8-byte key alone would give 64, but the 128 taken from the first key (16 * 8) stays.
    EXPECT_EQ(C.EffectiveKeySize(), 128);
}

TEST(RC2Test, EffectiveSizeRange) {
    TCipher_RC2 C;
    // 1025 is one past RC2's upper limit of 1024 bits.
    EXPECT_THROW(C.SetEffectiveKeySize(1025), Exception);
    EXPECT_THROW(C.SetEffectiveKeySize(-1), Exception);
}

} // namespace
