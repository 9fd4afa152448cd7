#include "crypto/ChachaSimd.h"

#include <cstring>

#define ZEMFA_AVX2 __attribute__((target("avx2")))

namespace zemfa::chachasimd {

namespace {

typedef uint32_t TLanes __attribute__((vector_size(32)));

ZEMFA_AVX2 inline TLanes Rotl(TLanes V, int N) {
    return (V << N) | (V >> (32 - N));
}

ZEMFA_AVX2 inline void Quarter(TLanes& A, TLanes& B, TLanes& C, TLanes& D) {
    A += B, D ^= A, D = Rotl(D, 16);
    C += D, B ^= C, B = Rotl(B, 12);
    A += B, D ^= A, D = Rotl(D, 8);
    C += D, B ^= C, B = Rotl(B, 7);
}

} // namespace

bool Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Eight blocks side by side: lane b of X[i] is word i of block b.
ZEMFA_AVX2 void XorBlocks8(const uint32_t* State, uint8_t* Data, size_t Blocks) {
    const TLanes Step = {0, 1, 2, 3, 4, 5, 6, 7};
    uint32_t Counter = State[12];
    for (; Blocks >= 8; Blocks -= 8, Data += 512, Counter += 8) {
        TLanes In[16], X[16];
        for (int I = 0; I < 16; ++I)
            In[I] = TLanes{} + State[I];
        In[12] = Step + Counter;
        for (int I = 0; I < 16; ++I)
            X[I] = In[I];
        for (int R = 0; R < 10; ++R) {
            Quarter(X[0], X[4], X[8], X[12]);
            Quarter(X[1], X[5], X[9], X[13]);
            Quarter(X[2], X[6], X[10], X[14]);
            Quarter(X[3], X[7], X[11], X[15]);
            Quarter(X[0], X[5], X[10], X[15]);
            Quarter(X[1], X[6], X[11], X[12]);
            Quarter(X[2], X[7], X[8], X[13]);
            Quarter(X[3], X[4], X[9], X[14]);
        }
        alignas(32) uint32_t Words[16][8];
        for (int I = 0; I < 16; ++I) {
            const TLanes Sum = X[I] + In[I];
            std::memcpy(Words[I], &Sum, sizeof Sum);
        }
        for (int B = 0; B < 8; ++B) {
            uint32_t Block[16];
            std::memcpy(Block, Data + 64 * B, 64);
            for (int I = 0; I < 16; ++I)
                Block[I] ^= Words[I][B];
            std::memcpy(Data + 64 * B, Block, 64);
        }
    }
}

} // namespace zemfa::chachasimd
