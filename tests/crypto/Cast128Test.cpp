#include "CipherTestSupport.h"
#include "crypto/CipherCast128.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

// RFC 2144 appendix B.1: single plaintext-key-ciphertext sets, 128-, 80- and 40-bit keys.
struct TCast128Vector {
    const char* Key;
    int Rounds;
    const char* Cipher;
};
const TCast128Vector Cast128Vectors[] = {
    {"0123456712345678234567893456789a", 16, "238b4fe5847e44b2"},
    {"01234567123456782345", 12, "eb6a711a2c02271b"},
    {"0123456712", 12, "7ac816d16e9b302e"},
};

TEST(Cast128Test, Rfc2144Vectors) {
    for (const auto& V : Cast128Vectors) {
        TCipher_Cast128 C;
        C.SetKey(Hex(V.Key));
        C.SetMode(cmECB);
        EXPECT_EQ(C.Rounds(), V.Rounds);
        EXPECT_EQ(ToHex(Encoded(C, Hex("0123456789abcdef"))), V.Cipher) << V.Key;
        EXPECT_EQ(ToHex(Decoded(C, Hex(V.Cipher))), "0123456789abcdef") << V.Key;
    }
}

// RFC 2144 appendix B.2, shortened to 10 000 iterations: the full million makes the
// check no stronger for a table or schedule fault and costs seconds under the
// sanitizers. Expected values from OpenSSL's CAST5 run the same way.
TEST(Cast128Test, MaintenanceRun) {
    TBytes A = Hex("0123456712345678234567893456789a"), B = A;
    for (int I = 0; I < 10000; ++I) {
        TCipher_Cast128 KeyB, KeyA;
        KeyB.SetKey(B);
        KeyB.SetMode(cmECB);
        A = Encoded(KeyB, A);
        KeyA.SetKey(A);
        KeyA.SetMode(cmECB);
        B = Encoded(KeyA, B);
    }
    EXPECT_EQ(ToHex(A), "fd9f563662cc64d7f2fb6be67d23a0f8");
    EXPECT_EQ(ToHex(B), "e8c3c8eae136a412228cf7414395373b");
}

TEST(Cast128Test, KeyLengths) {
    TCipher_Cast128 C;
    EXPECT_THROW(C.SetKey(TBytes(4, 1)), Exception);
    EXPECT_THROW(C.SetKey(TBytes(17, 1)), Exception);
    C.SetKey(TBytes(11, 1));
    EXPECT_EQ(C.Rounds(), 16);
}

} // namespace
