/*
 * Checks THMAC over several hash classes, against published MACs and against results worked out
 * another way. Mac builds a new object for a single ComputeHash call and serves as the reference
 * for the other routes: data fed through TransformBlock and closed by TransformFinalBlock, and one
 * object reused for several messages. The block size has tests of its own, since HMAC fits the key
 * to that size before applying its pads. When data is fed in pieces, TransformFinalBlock has to
 * come before Hash is read.
 */
#include "CipherTestSupport.h"
#include "crypto/ZrHMAC.h"
#include "framework/ZrHash.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

// The rows cover both ways HMAC treats a key: one shorter than the hash block is filled up with
// zeros, a longer one is hashed first. The 4-byte key 4a656665 takes the first way with each hash.
// The 80-byte keys of RFC 2202 cases 6 and 7 exceed the 64-byte block of MD5 and SHA-1, and the
// 131-byte keys of RFC 4231 cases 6 and 7 exceed even the 128-byte block of SHA-384 and SHA-512.
struct THmacVector {
    const char* Source;
    THashAlgorithmClass HashClass;
    const char* Key;
    // The message in hex, from 8 bytes (case 1) to 152 bytes (RFC 4231 case 7). Hex skips
    // characters that are not digits and drops an unpaired last digit without an error, so a
    // mistyped row shows up as a wrong MAC.
    const char* Data;
    // RFC 4231 case 5 publishes only the first 128 bits.
    const char* Mac;
};

// RFC 2202 sections 2 and 3 (HMAC-MD5, HMAC-SHA-1) and RFC 4231 section 4 (HMAC-SHA-256,
// -384, -512), test cases 1 to 7; keys and data in hex.
const THmacVector HmacVectors[] = {
    {"RFC 2202 1", &THash_MD5::Create, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "4869205468657265",
     "9294727a3638bb1c13f48ef8158bfc9d"},
    {"RFC 2202 1", &THash_SHA1::Create, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
     "4869205468657265", "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"RFC 2202 2", &THash_MD5::Create, "4a656665",
     "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "750c783e6ab0b503eaa86e310a5db738"},
    {"RFC 2202 2", &THash_SHA1::Create, "4a656665",
     "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"RFC 2202 3", &THash_MD5::Create, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "dddddddddddddddddddddddddddddddddddd",
     "56be34521d144c88dbb8c733f0e8b3f6"},
    {"RFC 2202 3", &THash_SHA1::Create, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "dddddddddddddddddddddddddddddddddddd",
     "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"RFC 2202 4", &THash_MD5::Create, "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "697eaf0aca3a3aea3a75164746ffaa79"},
    {"RFC 2202 4", &THash_SHA1::Create, "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {"RFC 2202 5", &THash_MD5::Create, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c",
     "546573742057697468205472756e636174696f6e", "56461ef2342edc00f9bab995690efd4c"},
    {"RFC 2202 5", &THash_SHA1::Create, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c",
     "546573742057697468205472756e636174696f6e", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    {"RFC 2202 6", &THash_MD5::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b6579202d2048617368204b6579204669727374",
     "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {"RFC 2202 6", &THash_SHA1::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b6579202d2048617368204b6579204669727374",
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"RFC 2202 7", &THash_MD5::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b657920616e64204c6172676572205468616e204f6e6520426c6f636b2d"
     "53697a652044617461",
     "6f630fad67cda0ee1fb1f562db3aa53e"},
    {"RFC 2202 7", &THash_SHA1::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b657920616e64204c6172676572205468616e204f6e6520426c6f636b2d"
     "53697a652044617461",
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    {"RFC 4231 1", &THash_SHA256::Create, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
     "4869205468657265", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"RFC 4231 1", &THash_SHA384::Create, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
     "4869205468657265",
     "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59c"
     "faea9ea9076ede7f4af152e8b2fa9cb6"},
    {"RFC 4231 1", &THash_SHA512::Create, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
     "4869205468657265",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
     "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
    {"RFC 4231 2", &THash_SHA256::Create, "4a656665",
     "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"RFC 4231 2", &THash_SHA384::Create, "4a656665",
     "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
     "8e2240ca5e69e2c78b3239ecfab21649"},
    {"RFC 4231 2", &THash_SHA512::Create, "4a656665",
     "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
     "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"RFC 4231 3", &THash_SHA256::Create, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "dddddddddddddddddddddddddddddddddddd",
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {"RFC 4231 3", &THash_SHA384::Create, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "dddddddddddddddddddddddddddddddddddd",
     "88062608d3e6ad8a0aa2ace014c8a86f0aa635d947ac9febe83ef4e55966144b"
     "2a5ab39dc13814b94e3ab6e101a34f27"},
    {"RFC 4231 3", &THash_SHA512::Create, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "dddddddddddddddddddddddddddddddddddd",
     "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
     "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
    {"RFC 4231 4", &THash_SHA256::Create, "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {"RFC 4231 4", &THash_SHA384::Create, "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "3e8a69b7783c25851933ab6290af6ca77a9981480850009cc5577c6e1f573b4e"
     "6801dd23c4a7d679ccf8a386c674cffb"},
    {"RFC 4231 4", &THash_SHA512::Create, "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd",
     "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
     "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
    {"RFC 4231 5", &THash_SHA256::Create, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c",
     "546573742057697468205472756e636174696f6e", "a3b6167473100ee06e0c796c2955552b"},
    {"RFC 4231 5", &THash_SHA384::Create, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c",
     "546573742057697468205472756e636174696f6e", "3abf34c3503b2a23a46efc619baef897"},
    {"RFC 4231 5", &THash_SHA512::Create, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c",
     "546573742057697468205472756e636174696f6e", "415fad6271580a531d4179bc891d87a6"},
    {"RFC 4231 6", &THash_SHA256::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b6579202d2048617368204b6579204669727374",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"RFC 4231 6", &THash_SHA384::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b6579202d2048617368204b6579204669727374",
     "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c6"
     "0c2ef6ab4030fe8296248df163f44952"},
    {"RFC 4231 6", &THash_SHA512::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a"
     "65204b6579202d2048617368204b6579204669727374",
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
     "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
    {"RFC 4231 7", &THash_SHA256::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaa",
     "5468697320697320612074657374207573696e672061206c6172676572207468"
     "616e20626c6f636b2d73697a65206b657920616e642061206c61726765722074"
     "68616e20626c6f636b2d73697a6520646174612e20546865206b6579206e6565"
     "647320746f20626520686173686564206265666f7265206265696e6720757365"
     "642062792074686520484d414320616c676f726974686d2e",
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    {"RFC 4231 7", &THash_SHA384::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaa",
     "5468697320697320612074657374207573696e672061206c6172676572207468"
     "616e20626c6f636b2d73697a65206b657920616e642061206c61726765722074"
     "68616e20626c6f636b2d73697a6520646174612e20546865206b6579206e6565"
     "647320746f20626520686173686564206265666f7265206265696e6720757365"
     "642062792074686520484d414320616c676f726974686d2e",
     "6617178e941f020d351e2f254e8fd32c602420feb0b8fb9adccebb82461e99c5"
     "a678cc31e799176d3860e6110c46523e"},
    {"RFC 4231 7", &THash_SHA512::Create,
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaa",
     "5468697320697320612074657374207573696e672061206c6172676572207468"
     "616e20626c6f636b2d73697a65206b657920616e642061206c61726765722074"
     "68616e20626c6f636b2d73697a6520646174612e20546865206b6579206e6565"
     "647320746f20626520686173686564206265666f7265206265696e6720757365"
     "642062792074686520484d414320616c676f726974686d2e",
     "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
     "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
};

// The object lives for one call, so no state from an earlier key or message can reach the result.
// That is what lets the piecewise and reuse tests compare against it.
TBytes Mac(THashAlgorithmClass HashClass, const TBytes& Key, const TBytes& Data) {
    THMAC H(HashClass, Key);
    return H.ComputeHash(Data);
}

TEST(HMACTest, PublishedVectors) {
    for (const auto& V : HmacVectors) {
        const std::string Expected = V.Mac;
        const std::string Got = ToHex(Mac(V.HashClass, Hex(V.Key), Hex(V.Data)));
        // Only as many digits as the row gives are compared. RFC 4231 case 5 lists 32, so the 64
        // digits of SHA-256 are cut to 32 first, while full-length rows are compared whole. A
        // result shorter than Expected still fails, because substr then returns fewer digits.
        EXPECT_EQ(Got.substr(0, Expected.size()), Expected) << V.Source;
    }
}

TEST(HMACTest, FedInPiecesEqualsOneCall) {
    for (const auto& V : HmacVectors) {
        THMAC H(V.HashClass, Hex(V.Key));
        const TBytes Data = Hex(V.Data);
        size_t Done = 0;
        for (size_t I = 0; Done < Data.size(); ++I) {
            // The 4 must match the number of entries in AwkwardPieces. The minimum trims the last
            // piece: 28 bytes go in as 1, 7, 15 and 5. In the 152-byte messages the eighth piece
            // covers bytes 63 to 79, so a 64-byte boundary falls inside one call.
            const size_t N = std::min(AwkwardPieces()[I % 4], Data.size() - Done);
            H.TransformBlock(Data.data(), int32_t(Done), int32_t(N), nullptr, 0);
            Done += N;
        }
        // Closes the MAC without adding data, the null pointer going with a count of 0. Hash is
        // read only after this call.
        H.TransformFinalBlock(nullptr, 0, 0);
        // Comparing with Mac instead of V.Mac checks the full length even for RFC 4231 case 5,
        // where the row holds a shortened value.
        EXPECT_EQ(H.Hash(), Mac(V.HashClass, Hex(V.Key), Data)) << V.Source;
    }
}

// The digest length cannot stand in for the block size: SHA-256 and SHA-512/256 both give 32
// bytes, yet their blocks are 64 and 128 bytes. A wrong size would change how a key is padded and
// the length beyond which it is hashed first.
TEST(HMACTest, BlockSizeComesFromTheHash) {
    struct TCase {
        THashAlgorithmClass HashClass;
        int32_t Block;
    };
    // The one-byte key is there just to build the object; the block size expected depends on the
    // hash alone.
    for (const TCase& C :
         {TCase{&THash_MD5::Create, 64}, TCase{&THash_SHA1::Create, 64},
          TCase{&THash_SHA256::Create, 64}, TCase{&THash_SHA384::Create, 128},
          TCase{&THash_SHA512::Create, 128}, TCase{&THash_SHA512_256::Create, 128}})
        EXPECT_EQ(THMAC(C.HashClass, Hex("00")).Get_BlockSize(), C.Block);
}

// SHA-512/256 has a 32-byte digest on 128-byte blocks: padding the key to 64 bytes
// because the digest is short would give a wrong MAC. Expected value: RFC 2104 with
// a 128-byte block (Python's hmac module with sha512_256).
TEST(HMACTest, ShortDigestOnLongBlocks) {
    const std::string Text = "The quick brown fox jumps over the lazy dog";
    const TBytes Data(Text.begin(), Text.end());
    EXPECT_EQ(ToHex(Mac(&THash_SHA512_256::Create, {'k', 'e', 'y'}, Data)),
              "7fb65e03577da9151a1016e9c2e514d4d48842857f13927f348588173dca6d89");
}

// HMAC hashes the key xor the outer pad, followed by the hash of the key xor the inner pad and the
// message. With an empty message the inner hash covers one pad block and nothing else, so the
// expected MAC can be built from THash_SHA256 without THMAC.
TEST(HMACTest, EmptyMessageIsOuterOfInnerPad) {
    const TBytes Key = {'k', 'e', 'y'};
    // 64 is the SHA-256 block size; 0x36 and 0x5C are the HMAC pad bytes. Starting from filled
    // pads also takes care of the zero fill of the key: past its 3 bytes, xor with 0 would leave
    // the pad byte as it is.
    TBytes IPad(64, 0x36), OPad(64, 0x5C);
    // For 'k' (0x6B) the first byte becomes 0x5D in IPad and 0x37 in OPad. The key must stay
    // within 64 bytes here, since the loop indexes the pads by key position and HMAC would hash a
    // longer key first.
    for (size_t I = 0; I < Key.size(); ++I)
        IPad[I] ^= Key[I], OPad[I] ^= Key[I];
    THash_SHA256 Hash;
    // The 32 bytes of Inner go after the 64 of OPad, so the outer hash runs over 96 bytes. One
    // Hash object serves all these calls, which works only if each ComputeHash starts afresh.
    const TBytes Inner = Hash.ComputeHash(IPad);
    OPad.insert(OPad.end(), Inner.begin(), Inner.end());
    EXPECT_EQ(Mac(&THash_SHA256::Create, Key, {}), Hash.ComputeHash(OPad));

    // The same MAC without any TransformBlock call. The inner pad has to be hashed although no
    // data came first; if it were left out, the inner hash would cover an empty input instead of
    // the pad block.
    THMAC H(&THash_SHA256::Create, Key);
    H.TransformFinalBlock(nullptr, 0, 0);
    EXPECT_EQ(H.Hash(), Hash.ComputeHash(OPad));
}

// One object takes three messages, the first given up before it is finished. Initialize has to
// drop the data fed so far but keep the key, because the key is not passed again.
TEST(HMACTest, InitializeBetweenMessagesEqualsFreshObjects) {
    THMAC H(&THash_SHA1::Create, Hex("0102030405"));
    const TBytes A = {'a', 'b', 'c'}, B = {'x'};
    // These three bytes are not closed with TransformFinalBlock. If Initialize left them in, the
    // next MAC would cover "abcx" instead of "x".
    H.TransformBlock(A.data(), 0, 3, nullptr, 0);
    H.Initialize();
    EXPECT_EQ(H.ComputeHash(B), Mac(&THash_SHA1::Create, Hex("0102030405"), B));
    // No Initialize stands between this call and the one before, so ComputeHash itself must leave
    // the object ready for another message under the same key.
    EXPECT_EQ(H.ComputeHash(A), Mac(&THash_SHA1::Create, Hex("0102030405"), A));
}

// The key is a valid one, which leaves the null class as the reason to fail. EArgumentException is
// asked for here, not the plain Exception that the cipher tests expect.
TEST(HMACTest, NullHashClassRaises) {
    EXPECT_THROW(THMAC(nullptr, Hex("00")), EArgumentException);
}

} // namespace
