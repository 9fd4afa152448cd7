#include "crypto/ChachaSimd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define ZEMFA_AVX2 __attribute__((target("avx2")))

namespace zemfa::chachasimd {

namespace {

ZEMFA_AVX2 inline __m256i Rotl(__m256i V, int N) {
    return _mm256_or_si256(_mm256_slli_epi32(V, N), _mm256_srli_epi32(V, 32 - N));
}

// Rotations by whole bytes as byte shuffles.
ZEMFA_AVX2 inline __m256i Rotl16(__m256i V) {
    const __m256i M = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12,
                                      15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
    return _mm256_shuffle_epi8(V, M);
}
ZEMFA_AVX2 inline __m256i Rotl8(__m256i V) {
    const __m256i M = _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3, 14, 13,
                                      12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3);
    return _mm256_shuffle_epi8(V, M);
}

ZEMFA_AVX2 inline void Quarter(__m256i& A, __m256i& B, __m256i& C, __m256i& D) {
    A = _mm256_add_epi32(A, B), D = Rotl16(_mm256_xor_si256(D, A));
    C = _mm256_add_epi32(C, D), B = Rotl(_mm256_xor_si256(B, C), 12);
    A = _mm256_add_epi32(A, B), D = Rotl8(_mm256_xor_si256(D, A));
    C = _mm256_add_epi32(C, D), B = Rotl(_mm256_xor_si256(B, C), 7);
}

// X[0..7] hold words 0-7 (or 8-15) of eight blocks, one block per lane; Out[b] gets
// those eight words of block b.
ZEMFA_AVX2 inline void Transpose(const __m256i* X, __m256i* Out) {
    const __m256i T0 = _mm256_unpacklo_epi32(X[0], X[1]), T1 = _mm256_unpackhi_epi32(X[0], X[1]);
    const __m256i T2 = _mm256_unpacklo_epi32(X[2], X[3]), T3 = _mm256_unpackhi_epi32(X[2], X[3]);
    const __m256i T4 = _mm256_unpacklo_epi32(X[4], X[5]), T5 = _mm256_unpackhi_epi32(X[4], X[5]);
    const __m256i T6 = _mm256_unpacklo_epi32(X[6], X[7]), T7 = _mm256_unpackhi_epi32(X[6], X[7]);
    const __m256i U0 = _mm256_unpacklo_epi64(T0, T2), U1 = _mm256_unpackhi_epi64(T0, T2);
    const __m256i U2 = _mm256_unpacklo_epi64(T1, T3), U3 = _mm256_unpackhi_epi64(T1, T3);
    const __m256i U4 = _mm256_unpacklo_epi64(T4, T6), U5 = _mm256_unpackhi_epi64(T4, T6);
    const __m256i U6 = _mm256_unpacklo_epi64(T5, T7), U7 = _mm256_unpackhi_epi64(T5, T7);
    Out[0] = _mm256_permute2x128_si256(U0, U4, 0x20);
    Out[4] = _mm256_permute2x128_si256(U0, U4, 0x31);
    Out[1] = _mm256_permute2x128_si256(U1, U5, 0x20);
    Out[5] = _mm256_permute2x128_si256(U1, U5, 0x31);
    Out[2] = _mm256_permute2x128_si256(U2, U6, 0x20);
    Out[6] = _mm256_permute2x128_si256(U2, U6, 0x31);
    Out[3] = _mm256_permute2x128_si256(U3, U7, 0x20);
    Out[7] = _mm256_permute2x128_si256(U3, U7, 0x31);
}

} // namespace

bool Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Eight blocks side by side: lane b of X[i] is word i of block b.
ZEMFA_AVX2 void XorBlocks8(const uint32_t* State, uint8_t* Data, size_t Blocks) {
    const __m256i Step = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    uint32_t Counter = State[12];
    for (; Blocks >= 8; Blocks -= 8, Data += 512, Counter += 8) {
        __m256i In[16], X[16];
        for (int I = 0; I < 16; ++I)
            In[I] = _mm256_set1_epi32(int(State[I]));
        In[12] = _mm256_add_epi32(Step, _mm256_set1_epi32(int(Counter)));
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
        for (int I = 0; I < 16; ++I)
            X[I] = _mm256_add_epi32(X[I], In[I]);
        __m256i Low[8], High[8];
        Transpose(X, Low);
        Transpose(X + 8, High);
        for (int B = 0; B < 8; ++B) {
            auto* P = reinterpret_cast<__m256i*>(Data + 64 * B);
            _mm256_storeu_si256(P, _mm256_xor_si256(_mm256_loadu_si256(P), Low[B]));
            _mm256_storeu_si256(P + 1, _mm256_xor_si256(_mm256_loadu_si256(P + 1), High[B]));
        }
    }
}

} // namespace zemfa::chachasimd

#else

namespace zemfa::chachasimd {

// Other processors take the scalar code; XorBlocks8 is never called there.
bool Supported() {
    return false;
}
void XorBlocks8(const uint32_t*, uint8_t*, size_t) {}

} // namespace zemfa::chachasimd

#endif
