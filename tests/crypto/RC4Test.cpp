/*
 * Checks RC4 by reading out its key stream: zero bytes are encoded in ECB mode, so the output is
 * the stream itself and can be compared with the RFC at many offsets. The cipher object keeps its
 * place in the stream from one call to the next, and Done takes it back to the start under the
 * same key. The other tests cover the limits on IV, key length and mode.
 */
#include "CipherTestSupport.h"
#include "crypto/CipherRC4.h"

#include <gtest/gtest.h>

using namespace zemfa;
using namespace zemfa::testing;

namespace {

struct TStreamAt {
    // Offset plus 16 must not exceed 4112, the length of the stream the test produces; the entries
    // at 4096 end exactly there. A larger offset needs a longer input, or the iterators would run
    // past the end.
    size_t Offset;
    const char* Bytes;
};
struct TRC4Vector {
    const char* Key;
    std::vector<TStreamAt> Stream;
};

// RFC 6229 section 2: key streams of the keys 0x0102..., 40 to 256 bits, at the
// offsets the RFC lists.
const TRC4Vector RC4Vectors[] = {
    {"0102030405",
     {{0, "b2396305f03dc027ccc3524a0a1118a8"},
      {16, "6982944f18fc82d589c403a47a0d0919"},
      {240, "28cb1132c96ce286421dcaadb8b69eae"},
      {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
      {496, "42b7d0cdd918a8a33dd51781c81f4041"},
      {512, "6459844432a7da923cfb3eb4980661f6"},
      {752, "ec10327bde2beefd18f9277680457e22"},
      {768, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
      {1008, "45129048e6a0ed0b56b490338f078da5"},
      {1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
      {1520, "3294f744d8f9790507e70f62e5bbceea"},
      {1536, "d8729db41882259bee4f825325f5a130"},
      {2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"},
      {2048, "cc582f8ba9f265e2b1be9112e975d2d7"},
      {3056, "f2e30f9bd102ecbf75aaade9bc35c43c"},
      {3072, "ec0e11c479dc329dc8da7968fe965681"},
      {4080, "068326a2118416d21f9d04b2cd1ca050"},
      {4096, "ff25b58995996707e51fbdf08b34d875"}}},
    {"01020304050607",
     {{0, "293f02d47f37c9b633f2af5285feb46b"},
      {16, "e620f1390d19bd84e2e0fd752031afc1"},
      {240, "914f02531c9218810df60f67e338154c"},
      {256, "d0fdb583073ce85ab83917740ec011d5"},
      {496, "75f81411e871cffa70b90c74c592e454"},
      {512, "0bb87202938dad609e87a5a1b079e5e4"},
      {752, "c2911246b612e7e7b903dfeda1dad866"},
      {768, "32828f91502b6291368de8081de36fc2"},
      {1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
      {1024, "8ecb67a9ba1f55a5a067e2b026a3676f"},
      {1520, "d2aa902bd42d0d7cfd340cd45810529f"},
      {1536, "78b272c96e42eab4c60bd914e39d06e3"},
      {2032, "f4332fd31a079396ee3cee3f2a4ff049"},
      {2048, "05459781d41fda7f30c1be7e1246c623"},
      {3056, "adfd3868b8e51485d5e610017e3dd609"},
      {3072, "ad26581c0c5be45f4cea01db2f3805d5"},
      {4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
      {4096, "e74b0b9731227fd37c0ec08a47ddd8b8"}}},
    {"0102030405060708",
     {{0, "97ab8a1bf0afb96132f2f67258da15a8"},
      {16, "8263efdb45c4a18684ef87e6b19e5b09"},
      {240, "9636ebc9841926f4f7d1f362bddf6e18"},
      {256, "d0a990ff2c05fef5b90373c9ff4b870a"},
      {496, "73239f1db7f41d80b643c0c52518ec63"},
      {512, "163b319923a6bdb4527c626126703c0f"},
      {752, "49d6c8af0f97144a87df21d91472f966"},
      {768, "44173a103b6616c5d5ad1cee40c863d0"},
      {1008, "273c9c4b27f322e4e716ef53a47de7a4"},
      {1024, "c6d0e7b226259fa9023490b26167ad1d"},
      {1520, "1fe8986713f07c3d9ae1c163ff8cf9d3"},
      {1536, "8369e1a965610be887fbd0c79162aafb"},
      {2032, "0a0127abb44484b9fbef5abcae1b579f"},
      {2048, "c2cdadc6402e8ee866e1f37bdb47e42c"},
      {3056, "26b51ea37df8e1d6f76fc3b66a7429b3"},
      {3072, "bc7683205d4f443dc1f29dda3315c87b"},
      {4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
      {4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"}}},
    {"0102030405060708090a0b0c0d0e0f10",
     {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {240, "065902e4b620f6cc36c8589f66432f2b"},
      {256, "d39d566bc6bce3010768151549f3873f"},
      {496, "b6d1e6c4a5e4771cad79538df295fb11"},
      {512, "c68c1d5c559a974123df1dbc52a43b89"},
      {752, "c5ecf88de897fd57fed301701b82a259"},
      {768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
      {1008, "e7a72574f8782ae26aabcf9ebcd66065"},
      {1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
      {1520, "b40110c4190b5622a96116b0017ed297"},
      {1536, "ffa0b514647ec04f6306b892ae661181"},
      {2032, "d03d1bc03cd33d70dff9fa5d71963ebd"},
      {2048, "8a44126411eaa78bd51e8d87a8879bf5"},
      {3056, "fabeb76028ade2d0e48722e46c4615a3"},
      {3072, "c05d88abd50357f935a63c59ee537623"},
      {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
      {4096, "a36a4c301ae8ac13610ccbc12256cacc"}}},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
     {{0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
      {16, "cfa45c9f7e714b54bdfa80027cb14380"},
      {240, "114ae344ded71b35f2e60febad727fd8"},
      {256, "02e1e7056b0f623900496422943e97b6"},
      {496, "91cb93c787964e10d9527d999c6f936b"},
      {512, "49b18b42f8e8367cbeb5ef104ba1c7cd"},
      {752, "87084b3ba700bade955610672745b374"},
      {768, "e7a7b9e9ec540d5ff43bdb12792d1b35"},
      {1008, "c799b596738f6b018c76c74b1759bd90"},
      {1024, "7fec5bfd9f9b89ce6548309092d7e958"},
      {1520, "40f250b26d1f096a4afd4c340a588815"},
      {1536, "3e34135c79db010200767651cf263073"},
      {2032, "f656abccf88dd827027b2ce917d464ec"},
      {2048, "18b62503bfbc077fbabb98f20d98ab34"},
      {3056, "8aed95ee5b0dcbfbef4eb21d3a3f52f9"},
      {3072, "625a1ab00ee39a5327346bddb01a9c18"},
      {4080, "a13a7c79c7e119b5ab0296ab28c300b9"},
      {4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"}}},
};

TEST(RC4Test, Rfc6229KeyStreamInModeZero) {
    for (const auto& V : RC4Vectors) {
        TCipher_RC4 C;
        C.SetKey(Hex(V.Key));
        C.SetMode(cmECB);
        // RC4 xors its key stream into the data, so zero input gives the stream unchanged. 4112 is
        // the last offset, 4096, plus the 16 bytes compared there.
        const TBytes Stream = Encoded(C, TBytes(4112, 0));
        // The entries at 240 and 256 sit on either side of the point where RC4's 8-bit index first
        // wraps, so a slip in the wrapping shows up between them.
        for (const auto& S : V.Stream)
            EXPECT_EQ(ToHex(TBytes(Stream.begin() + S.Offset, Stream.begin() + S.Offset + 16)),
                      S.Bytes)
                << V.Key << " at " << S.Offset;
        // In pieces of awkward sizes the stream runs on unchanged.
        C.Done();
        // The restart above is needed because Encoded has already used 4112 bytes of the stream.
        // The pieces add up to 40 bytes a round: 102 rounds cover 4080, and the last 32 go in as
        // 1, 7, 15 and 9. Each call must go on at the exact byte where the one before ended;
        // dropping unused stream bytes between calls would break the match.
        EXPECT_EQ(InPieces(C, TBytes(4112, 0), true, AwkwardPieces()), Stream) << V.Key;
    }
}

TEST(RC4Test, DoneRestartsTheKeyStream) {
    TCipher_RC4 C;
    C.SetKey(Hex(RC4Vectors[0].Key));
    C.SetMode(cmECB);
    const TBytes First = Encoded(C, TBytes(40, 0));
    // Without this the second Encoded would return stream bytes 40 to 79. The key is not set
    // again, so Done must keep it.
    C.Done();
    EXPECT_EQ(Encoded(C, TBytes(40, 0)), First);
}

TEST(RC4Test, IVRules) {
    TCipher_RC4 C;
    C.SetKey(Hex(RC4Vectors[0].Key));
    // A copy, so that a change to the block inside the cipher cannot alter the value it is
    // compared with.
    const TBytes Before(C.CounterBlock().begin(), C.CounterBlock().end());
    // An IV of no bytes is accepted and leaves the counter block as it was, while the 40-byte one
    // below raises.
    C.SetIV(nullptr, 0, 0);
    EXPECT_EQ(TBytes(C.CounterBlock().begin(), C.CounterBlock().end()), Before);
    const TBytes Long(40, 1);
    EXPECT_THROW(C.Set_IV(Long), Exception);
}

TEST(RC4Test, KeyLengthLimits) {
    TCipher_RC4 C;
    EXPECT_THROW(C.SetKey(TBytes(4, 1)), Exception);
    EXPECT_THROW(C.SetKey(TBytes(257, 1)), Exception);
    // 256 bytes is the longest key RC4 can use, as its state has 256 entries. The same object has
    // just refused two keys and must still take this one.
    C.SetKey(TBytes(256, 1));
    EXPECT_TRUE(C.IsKeyed());
}

// Mode 3 has nothing to authenticate with here: its tag would be constant and any
// data would pass.
TEST(RC4Test, AuthenticatedModeIsRefused) {
    TCipher_RC4 C;
    // No key has been set, so the refusal has to come from SetMode itself and not from a later
    // encoding call.
    EXPECT_THROW(C.SetMode(cmGCM), Exception);
    // The failed call must not leave cmGCM behind; the chain mode is still cmCBC.
    EXPECT_EQ(C.ChainMode(), cmCBC);
}

} // namespace
