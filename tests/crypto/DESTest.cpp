/*
 * Checks the single and triple DES ciphers in ECB mode, first against published hex vectors and
 * then by comparing keyings that must agree. The data tests set key and mode on a new object and
 * run data through Encoded or Decoded, which work on a copy, so a row can be used in both
 * directions. One table serves both ciphers, since triple DES with three equal keys gives the
 * single DES result. The last test covers key lengths that must be refused.
 */
#include "CipherTestSupport.h"
#include "crypto/CipherDES.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

struct TDesVector {
    const char* Key;
    // Plain and Cipher must be lower case without spaces, because they are compared as text with
    // the output of ToHex. Key is parsed by Hex and may use either case.
    const char* Plain;
    const char* Cipher;
};

// FIPS 46-3 worked example (key 133457799BBCDFF1); NIST SP 800-17 appendix A: variable
// plaintext (Table A.1, first 8), variable key (Table A.2, first 8) and the
// substitution table test (Table A.4, all 19).
const TDesVector DesVectors[] = {
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"0101010101010101", "2000000000000000", "2e8653104f3834ea"},
    {"0101010101010101", "1000000000000000", "4bd388ff6cd81d4f"},
    {"0101010101010101", "0800000000000000", "20b9e767b2fb1456"},
    {"0101010101010101", "0400000000000000", "55579380d77138ef"},
    {"0101010101010101", "0200000000000000", "6cc5defaaf04512f"},
    {"0101010101010101", "0100000000000000", "0d9f279ba5d87260"},
    {"8101010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"4101010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    {"2101010101010101", "0000000000000000", "7ad16ffb79c45926"},
    {"1101010101010101", "0000000000000000", "d3746294ca6a6cf3"},
    {"0901010101010101", "0000000000000000", "809f5f873c1fd761"},
    {"0501010101010101", "0000000000000000", "c02faffec989d1fc"},
    {"0301010101010101", "0000000000000000", "4615aa1d33e72f10"},
    {"0181010101010101", "0000000000000000", "2055123350c00858"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
    {"3849674c2602319e", "51454b582ddf440a", "7178876e01f19b2a"},
    {"04b915ba43feb5b6", "42fd443059577fa2", "af37fb421f8c4095"},
    {"0113b970fd34f2ce", "059b5e0851cf143a", "86a560f10ec6d85b"},
    {"0170f175468fb5e6", "0756d8e0774761d2", "0cd3da020021dc09"},
    {"43297fad38e373fe", "762514b829bf486a", "ea676b2cb7db2b7a"},
    {"07a7137045da2a16", "3bdd119049372802", "dfd64a815caf1a0f"},
    {"04689104c2fd3b2f", "26955f6835af609a", "5c513c9c4886c088"},
    {"37d06bb516cb7546", "164d5e404f275232", "0a2aeeae3ff4ab77"},
    {"1f08260d1ac2465e", "6b056e18759f5cca", "ef1bf03e5dfa575a"},
    {"584023641aba6176", "004bd6ef09176062", "88bf0db6d70dee56"},
    {"025816164629b007", "480d39006ee762f2", "a1f9915541020b56"},
    {"49793ebc79b3258f", "437540c8698f3cfa", "6fbf1cafcffd0556"},
    {"4fb05e1515ab73a7", "072d43a077075292", "2f22e49bab7ca1ac"},
    {"49e95d6d4ca229bf", "02fe55778117f12a", "5a6b612cc26cce4a"},
    {"018310dc409b26d6", "1d9d5c5018f728c2", "5f4c038ed12b2e41"},
    {"1c587f1c13924fef", "305532286d6f295a", "63fac0d034d9f793"},
};

TEST(DESTest, PublishedVectors) {
    for (const auto& V : DesVectors) {
        TCipher_1DES C;
        C.SetKey(Hex(V.Key));
        // ECB carries no chaining value from block to block, so one object can encode and then
        // decode, and each 8-byte block depends on the key and its own input alone.
        C.SetMode(cmECB);
        EXPECT_EQ(ToHex(Encoded(C, Hex(V.Plain))), V.Cipher) << V.Key;
        EXPECT_EQ(ToHex(Decoded(C, Hex(V.Cipher))), V.Plain) << V.Key;
    }
}

// Triple DES with every key the same is single DES.
TEST(DESTest, TripleWithOneKeyIsSingle) {
    for (const auto& V : DesVectors) {
        TBytes Key = Hex(V.Key);
        Key.insert(Key.end(), Key.begin(), Key.begin() + 8);
        Key.insert(Key.end(), Key.begin(), Key.begin() + 8);
        TCipher_3DES C;
        C.SetKey(Key);
        C.SetMode(cmECB);
        // Triple DES encrypts, decrypts and encrypts again. With equal keys the decryption undoes
        // the first encryption and one single DES encryption remains, so the Cipher column applies
        // unchanged.
        EXPECT_EQ(ToHex(Encoded(C, Hex(V.Plain))), V.Cipher) << V.Key;
    }
}

// NIST SP 800-67 rev. 1 appendix B: the three-key example (its plaintext keeps the
// published "qufck").
TEST(DESTest, TripleDesExample) {
    TCipher_3DES C;
    C.SetKey(Hex("0123456789abcdef23456789abcdef01456789abcdef0123"));
    C.SetMode(cmECB);
    // The 24 characters make three whole 8-byte blocks, so no padding is needed and the result is
    // 48 hex digits.
    const std::string Text = "The qufck brown fox jump";
    const TBytes Plain(Text.begin(), Text.end());
    EXPECT_EQ(ToHex(Encoded(C, Plain)), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
    EXPECT_EQ(Decoded(C, Hex("a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900")), Plain);
}

TEST(DESTest, SixteenByteKeyIsK1K2K1) {
    TCipher_3DES Two, Three;
    // Here K1 is 0123456789abcdef and K2 is 23456789abcdef01. The 24-byte key below spells out the
    // same pair and repeats K1 as its last 8 bytes.
    Two.SetKey(Hex("0123456789abcdef23456789abcdef01"));
    Three.SetKey(Hex("0123456789abcdef23456789abcdef010123456789abcdef"));
    Two.SetMode(cmECB);
    Three.SetMode(cmECB);
    // Eight blocks from a fixed seed, so a failure comes back with the same data.
    const TBytes Data = RandomBytes(64, 5);
    EXPECT_EQ(Encoded(Two, Data), Encoded(Three, Data));
}

TEST(DESTest, KeyLengths) {
    TCipher_1DES One;
    EXPECT_THROW(One.SetKey(TBytes(7, 1)), Exception);
    EXPECT_THROW(One.SetKey(TBytes(16, 1)), Exception);
    TCipher_3DES Three;
    EXPECT_THROW(Three.SetKey(TBytes(8, 1)), Exception);
    // 20 bytes lies between the two-key length of 16 and the three-key length of 24, so a cipher
    // that padded or cut odd lengths would fail here.
    EXPECT_THROW(Three.SetKey(TBytes(20, 1)), Exception);
}

} // namespace
