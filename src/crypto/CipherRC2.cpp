#include "crypto/CipherRC2.h"

#include "crypto/ZrDECUtil.h"

namespace zemfa {

// What GetContext reports: block, context, key bits min / max / step.
constexpr TCipherContext RC2Context{8, 128, 8, 1024, 8};

namespace {

// RC2_Data: PITABLE of RFC 2268 section 2, a permutation of 0..255 from pi.
constexpr uint8_t RC2_Data[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

constexpr int MixShift[4] = {1, 2, 3, 5};

inline uint16_t Rol16(uint16_t V, int N) {
    return uint16_t((V << N) | (V >> (16 - N)));
}
inline uint16_t Ror16(uint16_t V, int N) {
    return uint16_t((V >> N) | (V << (16 - N)));
}

} // namespace

TCipher_RC2::TCipher_RC2() : TSymmetricAlgorithm(RC2Context) {}

TCipher_RC2::~TCipher_RC2() {
    TSymmetricAlgorithm::Protect();
}

TCipherContext TCipher_RC2::GetContext() const {
    return RC2Context;
}

void TCipher_RC2::SetEffectiveKeySize(int32_t Bits) {
    if (Bits < 0 || Bits > 1024)
        throw Exception(Format("%s: the effective key size must be 1 to 1024 bits", {ClassName()}));
    FEffectiveKeySize = Bits;
}

void TCipher_RC2::Init(std::span<const uint8_t> Key, const uint8_t* IV) {
    InitBegin(Key);
    if (FEffectiveKeySize == 0) FEffectiveKeySize = int32_t(Key.size() * 8);
    // The key expansion of RFC 2268 section 2.
    uint8_t L[128] = {};
    const size_t T = Key.size();
    std::copy(Key.begin(), Key.end(), L);
    for (size_t I = T; I < 128; ++I)
        L[I] = RC2_Data[uint8_t(L[I - 1] + L[I - T])];
    const int T8 = (FEffectiveKeySize + 7) / 8;
    const uint8_t TM = uint8_t(0xFF >> (8 * T8 - FEffectiveKeySize));
    L[128 - T8] = RC2_Data[L[128 - T8] & TM];
    for (int I = 127 - T8; I >= 0; --I)
        L[I] = RC2_Data[L[I + 1] ^ L[I + T8]];
    uint8_t* K = ContextBytes();
    std::copy_n(L, 128, K);
    SecureZero(L, sizeof L);
    InitEnd(IV);
}

void TCipher_RC2::Encode(uint8_t* Data, size_t WordIndex, size_t) {
    uint8_t* P = Data + 4 * WordIndex;
    const uint8_t* KB = ContextBytes();
    auto K = [KB](int J) { return uint16_t(KB[2 * J] | (KB[2 * J + 1] << 8)); };
    uint16_t R[4];
    for (int I = 0; I < 4; ++I)
        R[I] = uint16_t(P[2 * I] | (P[2 * I + 1] << 8));
    int J = 0;
    auto Mix = [&] {
        for (int I = 0; I < 4; ++I) {
            R[I] = uint16_t(R[I] + K(J++) + (R[(I + 3) % 4] & R[(I + 2) % 4]) +
                            (~R[(I + 3) % 4] & R[(I + 1) % 4]));
            R[I] = Rol16(R[I], MixShift[I]);
        }
    };
    auto Mash = [&] {
        for (int I = 0; I < 4; ++I)
            R[I] = uint16_t(R[I] + K(R[(I + 3) % 4] & 63));
    };
    for (int Round = 0; Round < 16; ++Round) {
        Mix();
        if (Round == 4 || Round == 10) Mash();
    }
    for (int I = 0; I < 4; ++I) {
        P[2 * I] = uint8_t(R[I]);
        P[2 * I + 1] = uint8_t(R[I] >> 8);
    }
}

void TCipher_RC2::Decode(uint8_t* Data, size_t WordIndex, size_t) {
    uint8_t* P = Data + 4 * WordIndex;
    const uint8_t* KB = ContextBytes();
    auto K = [KB](int J) { return uint16_t(KB[2 * J] | (KB[2 * J + 1] << 8)); };
    uint16_t R[4];
    for (int I = 0; I < 4; ++I)
        R[I] = uint16_t(P[2 * I] | (P[2 * I + 1] << 8));
    int J = 63;
    auto RMix = [&] {
        for (int I = 3; I >= 0; --I) {
            R[I] = Ror16(R[I], MixShift[I]);
            R[I] = uint16_t(R[I] - K(J--) - (R[(I + 3) % 4] & R[(I + 2) % 4]) -
                            (~R[(I + 3) % 4] & R[(I + 1) % 4]));
        }
    };
    auto RMash = [&] {
        for (int I = 3; I >= 0; --I)
            R[I] = uint16_t(R[I] - K(R[(I + 3) % 4] & 63));
    };
    for (int Round = 15; Round >= 0; --Round) {
        RMix();
        if (Round == 5 || Round == 11) RMash();
    }
    for (int I = 0; I < 4; ++I) {
        P[2 * I] = uint8_t(R[I]);
        P[2 * I + 1] = uint8_t(R[I] >> 8);
    }
}

} // namespace zemfa
