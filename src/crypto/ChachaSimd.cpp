#include "crypto/ChachaSimd.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zemfa::chachasimd {

namespace {

std::atomic<TLevel> LevelLimit{TLevel::Avx512Ifma};

constexpr uint64_t SimdMask26 = 0x3FFFFFF;
constexpr uint64_t SimdMask44 = 0xFFFFFFFFFFFULL;
constexpr uint64_t SimdMask42 = 0x3FFFFFFFFFFULL;

} // namespace

TLevel Active() {
    return std::min(Supported(), LevelLimit.load(std::memory_order_relaxed));
}

void SetLimit(TLevel Limit) {
    LevelLimit = Limit;
}

// Sums rather than ORs where a limb may carry past its width.
void Limbs26(const uint64_t* H, uint64_t* L) {
    L[0] = H[0] & SimdMask26;
    L[1] = (H[0] >> 26) + ((H[1] & 0xFF) << 18);
    L[2] = (H[1] >> 8) & SimdMask26;
    L[3] = (H[1] >> 34) + ((H[2] & 0xFFFF) << 10);
    L[4] = H[2] >> 16;
}

} // namespace zemfa::chachasimd

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass a deliberately undefined vector as the unused merge
// source of unmasked operations, which its own warning then reports as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define ZEMFA_AVX2 __attribute__((target("avx2")))
#define ZEMFA_AVX512 __attribute__((target("avx512f")))
// The helpers of the loops must be inlined: called, they pass their vectors through memory.
#define ZEMFA_AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline
#define ZEMFA_IFMA __attribute__((target("avx512f,avx512ifma")))
#define ZEMFA_IFMA_INLINE __attribute__((target("avx512f,avx512ifma"), always_inline)) inline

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

ZEMFA_AVX512_INLINE void Quarter16(__m512i& A, __m512i& B, __m512i& C, __m512i& D) {
    A = _mm512_add_epi32(A, B), D = _mm512_rol_epi32(_mm512_xor_si512(D, A), 16);
    C = _mm512_add_epi32(C, D), B = _mm512_rol_epi32(_mm512_xor_si512(B, C), 12);
    A = _mm512_add_epi32(A, B), D = _mm512_rol_epi32(_mm512_xor_si512(D, A), 8);
    C = _mm512_add_epi32(C, D), B = _mm512_rol_epi32(_mm512_xor_si512(B, C), 7);
}

// X[0..3] hold words 4g to 4g+3 of sixteen blocks, one block per lane; the 128-bit lane
// L of Out[k] gets those four words of block 4L+k.
ZEMFA_AVX512_INLINE void Transpose4(const __m512i* X, __m512i* Out) {
    const __m512i T0 = _mm512_unpacklo_epi32(X[0], X[1]), T1 = _mm512_unpackhi_epi32(X[0], X[1]);
    const __m512i T2 = _mm512_unpacklo_epi32(X[2], X[3]), T3 = _mm512_unpackhi_epi32(X[2], X[3]);
    Out[0] = _mm512_unpacklo_epi64(T0, T2), Out[1] = _mm512_unpackhi_epi64(T0, T2);
    Out[2] = _mm512_unpacklo_epi64(T1, T3), Out[3] = _mm512_unpackhi_epi64(T1, T3);
}

ZEMFA_AVX512_INLINE void XorBlock(uint8_t* Data, __m512i Stream) {
    _mm512_storeu_si512(Data, _mm512_xor_si512(_mm512_loadu_si512(Data), Stream));
}

// Poly1305 in radix 2^26, one block per 64-bit lane: limbs stay near 26 bits so that the
// 32x32-bit products of five of them add up without overflow.
ZEMFA_AVX512_INLINE __m512i Times5(__m512i V) {
    return _mm512_add_epi64(V, _mm512_slli_epi64(V, 2));
}

ZEMFA_AVX512_INLINE __m512i Mul(__m512i A, __m512i B) {
    return _mm512_mul_epu32(A, B);
}

ZEMFA_AVX512_INLINE __m512i Sum(__m512i A, __m512i B, __m512i C, __m512i D, __m512i E) {
    return _mm512_add_epi64(_mm512_add_epi64(_mm512_add_epi64(A, B), _mm512_add_epi64(C, D)), E);
}

// The bits of limb From above 26 move to limb To (from limb 4 to 0 as 2^130 = 5).
ZEMFA_AVX512_INLINE void Carry(__m512i* D, int From, int To) {
    const __m512i C = _mm512_srli_epi64(D[From], 26);
    D[From] = _mm512_and_si512(D[From], _mm512_set1_epi64(SimdMask26));
    D[To] = _mm512_add_epi64(D[To], To == 0 ? Times5(C) : C);
}

// H := H * R modulo 2^130 - 5 in every lane; S is 5R (2^130 = 5).
ZEMFA_AVX512_INLINE void PolyMultiply(__m512i* H, const __m512i* R, const __m512i* S) {
    __m512i D[5];
    D[0] = Sum(Mul(H[0], R[0]), Mul(H[1], S[4]), Mul(H[2], S[3]), Mul(H[3], S[2]), Mul(H[4], S[1]));
    D[1] = Sum(Mul(H[0], R[1]), Mul(H[1], R[0]), Mul(H[2], S[4]), Mul(H[3], S[3]), Mul(H[4], S[2]));
    D[2] = Sum(Mul(H[0], R[2]), Mul(H[1], R[1]), Mul(H[2], R[0]), Mul(H[3], S[4]), Mul(H[4], S[3]));
    D[3] = Sum(Mul(H[0], R[3]), Mul(H[1], R[2]), Mul(H[2], R[1]), Mul(H[3], R[0]), Mul(H[4], S[4]));
    D[4] = Sum(Mul(H[0], R[4]), Mul(H[1], R[3]), Mul(H[2], R[2]), Mul(H[3], R[1]), Mul(H[4], R[0]));
    // Two carry chains side by side (3-4-0-1 and 0-1-2-3-4) to shorten the latency; every
    // limb ends below 2^26 + 2^11.
    Carry(D, 3, 4), Carry(D, 0, 1);
    Carry(D, 4, 0), Carry(D, 1, 2);
    Carry(D, 0, 1), Carry(D, 2, 3);
    Carry(D, 3, 4);
#pragma GCC unroll 5
    for (int I = 0; I < 5; ++I)
        H[I] = D[I];
}

// Eight 16-byte blocks, block j in lane j, as limbs with the 2^128 bit set.
ZEMFA_AVX512_INLINE void LoadPolyBlocks(const uint8_t* Data, __m512i* M) {
    const __m512i A = _mm512_loadu_si512(Data), B = _mm512_loadu_si512(Data + 64);
    const __m512i Low =
        _mm512_permutex2var_epi64(A, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), B);
    const __m512i High =
        _mm512_permutex2var_epi64(A, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), B);
    const __m512i Mask = _mm512_set1_epi64(SimdMask26);
    M[0] = _mm512_and_si512(Low, Mask);
    M[1] = _mm512_and_si512(_mm512_srli_epi64(Low, 26), Mask);
    M[2] = _mm512_and_si512(
        _mm512_or_si512(_mm512_srli_epi64(Low, 52), _mm512_slli_epi64(High, 12)), Mask);
    M[3] = _mm512_and_si512(_mm512_srli_epi64(High, 14), Mask);
    M[4] = _mm512_or_si512(_mm512_srli_epi64(High, 40), _mm512_set1_epi64(1 << 24));
}

// The sum of eight lanes' limbs (each below 2^30) back in limbs of 44, 44 and 42 bits.
inline void Limbs44(const uint64_t* L, uint64_t* H) {
    H[0] = L[0] + (L[1] << 26);
    H[1] = (H[0] >> 44) + (L[2] << 8) + (L[3] << 34);
    H[0] &= SimdMask44;
    H[2] = (H[1] >> 44) + (L[4] << 16);
    H[1] &= SimdMask44;
    H[0] += (H[2] >> 42) * 5;
    H[2] &= SimdMask42;
    H[1] += H[0] >> 44;
    H[0] &= SimdMask44;
}

// Poly1305 in limbs of 44, 44 and 42 bits, one value per 64-bit lane, multiplied with the
// 52-bit multiply-adds of IFMA: the low and the high 52 bits of each product are summed
// apart (Low, High) and carried together.
struct TIfmaSums {
    __m512i Low[3], High[3];
};

// Sums += A * B, with S = 20 B for the parts that pass 2^130 (2^132 = 4 * 5 modulo p).
ZEMFA_IFMA_INLINE void MulAdd44(TIfmaSums& D, const __m512i* A, const __m512i* B,
                                const __m512i* S) {
    const __m512i Terms[3][3] = {{B[0], S[2], S[1]}, {B[1], B[0], S[2]}, {B[2], B[1], B[0]}};
#pragma GCC unroll 3
    for (int K = 0; K < 3; ++K)
#pragma GCC unroll 3
        for (int I = 0; I < 3; ++I) {
            D.Low[K] = _mm512_madd52lo_epu64(D.Low[K], A[I], Terms[K][I]);
            D.High[K] = _mm512_madd52hi_epu64(D.High[K], A[I], Terms[K][I]);
        }
}

// The sums back in limbs below 2^44, 2^44 + 2^14 and 2^42: a high part is worth 2^52, 8 bits
// above its limb (10 above the last one).
ZEMFA_IFMA_INLINE void Carry44(const TIfmaSums& D, __m512i* H) {
    const __m512i M44 = _mm512_set1_epi64(SimdMask44), M42 = _mm512_set1_epi64(SimdMask42);
    __m512i C = _mm512_add_epi64(_mm512_srli_epi64(D.Low[0], 44), _mm512_slli_epi64(D.High[0], 8));
    H[0] = _mm512_and_si512(D.Low[0], M44);
    const __m512i T1 = _mm512_add_epi64(D.Low[1], C);
    C = _mm512_add_epi64(_mm512_srli_epi64(T1, 44), _mm512_slli_epi64(D.High[1], 8));
    H[1] = _mm512_and_si512(T1, M44);
    const __m512i T2 = _mm512_add_epi64(D.Low[2], C);
    C = _mm512_add_epi64(_mm512_srli_epi64(T2, 42), _mm512_slli_epi64(D.High[2], 10));
    H[2] = _mm512_and_si512(T2, M42);
    H[0] = _mm512_add_epi64(H[0], Times5(C));
    H[1] = _mm512_add_epi64(H[1], _mm512_srli_epi64(H[0], 44));
    H[0] = _mm512_and_si512(H[0], M44);
}

// Eight 16-byte blocks, block j in lane j, as 44-bit limbs with the 2^128 bit set.
ZEMFA_IFMA_INLINE void LoadPolyBlocks44(const uint8_t* Data, __m512i* M) {
    const __m512i A = _mm512_loadu_si512(Data), B = _mm512_loadu_si512(Data + 64);
    const __m512i Low =
        _mm512_permutex2var_epi64(A, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), B);
    const __m512i High =
        _mm512_permutex2var_epi64(A, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), B);
    const __m512i M44 = _mm512_set1_epi64(SimdMask44);
    M[0] = _mm512_and_si512(Low, M44);
    M[1] = _mm512_and_si512(
        _mm512_or_si512(_mm512_srli_epi64(Low, 44), _mm512_slli_epi64(High, 20)), M44);
    M[2] = _mm512_or_si512(_mm512_srli_epi64(High, 24), _mm512_set1_epi64(int64_t(1) << 40));
}

ZEMFA_IFMA_INLINE void Broadcast44(const uint64_t* Limbs, __m512i* R, __m512i* S) {
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I) {
        R[I] = _mm512_set1_epi64(int64_t(Limbs[I]));
        S[I] = _mm512_slli_epi64(Times5(R[I]), 2);
    }
}
} // namespace

TLevel Supported() {
    static const TLevel Level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f"))
            return __builtin_cpu_supports("avx512ifma") ? TLevel::Avx512Ifma : TLevel::Avx512;
        return __builtin_cpu_supports("avx2") ? TLevel::Avx2 : TLevel::Portable;
    }();
    return Level;
}

// Eight blocks side by side: lane b of X[i] is word i of block b.
ZEMFA_AVX2 void XorBlocks8(const uint32_t* State, uint8_t* Data, size_t Blocks) {
    const __m256i Step = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    uint32_t Counter = State[12];
    for (; Blocks >= 8; Blocks -= 8, Data += 512, Counter += 8) {
        __m256i In[16], X[16];
#pragma GCC unroll 16
        for (int I = 0; I < 16; ++I)
            In[I] = _mm256_set1_epi32(int(State[I]));
        In[12] = _mm256_add_epi32(Step, _mm256_set1_epi32(int(Counter)));
#pragma GCC unroll 16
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
#pragma GCC unroll 16
        for (int I = 0; I < 16; ++I)
            X[I] = _mm256_add_epi32(X[I], In[I]);
        __m256i Low[8], High[8];
        Transpose(X, Low);
        Transpose(X + 8, High);
#pragma GCC unroll 16
        for (int B = 0; B < 8; ++B) {
            auto* P = reinterpret_cast<__m256i*>(Data + 64 * B);
            _mm256_storeu_si256(P, _mm256_xor_si256(_mm256_loadu_si256(P), Low[B]));
            _mm256_storeu_si256(P + 1, _mm256_xor_si256(_mm256_loadu_si256(P + 1), High[B]));
        }
    }
}

// Sixteen blocks side by side from Counter on: lane b of X[i] is word i of block b; Sink
// takes block b's 64 bytes (b, vector). With Previous, the block before them is made on the
// scalar units in the same loop. The short loops are unrolled so that their vectors stay in
// registers.
template <class TSink>
ZEMFA_AVX512_INLINE void Blocks16(const uint32_t* State, uint32_t Counter, TSink&& Sink,
                                  uint8_t* Previous) {
    const __m512i Step = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m512i In[16], X[16];
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
        In[I] = _mm512_set1_epi32(int(State[I]));
    In[12] = _mm512_add_epi32(Step, _mm512_set1_epi32(int(Counter)));
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
        X[I] = In[I];
    uint32_t P[16];
    std::copy_n(State, 16, P);
    P[12] = Counter - 1;
    for (int R = 0; R < 10; ++R) {
        Quarter16(X[0], X[4], X[8], X[12]);
        Quarter16(X[1], X[5], X[9], X[13]);
        Quarter16(X[2], X[6], X[10], X[14]);
        Quarter16(X[3], X[7], X[11], X[15]);
        Quarter16(X[0], X[5], X[10], X[15]);
        Quarter16(X[1], X[6], X[11], X[12]);
        Quarter16(X[2], X[7], X[8], X[13]);
        Quarter16(X[3], X[4], X[9], X[14]);
        if (Previous != nullptr) DoubleRound(P);
    }
    if (Previous != nullptr) {
        for (int I = 0; I < 16; ++I) {
            const uint32_t Word = P[I] + (I == 12 ? Counter - 1 : State[I]);
            std::memcpy(Previous + 4 * I, &Word, 4);
        }
    }
#pragma GCC unroll 16
    for (int I = 0; I < 16; ++I)
        X[I] = _mm512_add_epi32(X[I], In[I]);
    // G[g][k] lane L: words 4g to 4g+3 of block 4L+k; then a 4x4 transposition of
    // 128-bit lanes puts the 64 bytes of each block together.
    __m512i G[4][4];
#pragma GCC unroll 16
    for (int Group = 0; Group < 4; ++Group)
        Transpose4(X + 4 * Group, G[Group]);
#pragma GCC unroll 16
    for (int K = 0; K < 4; ++K) {
        const __m512i P0 = _mm512_shuffle_i32x4(G[0][K], G[1][K], 0x44);
        const __m512i P1 = _mm512_shuffle_i32x4(G[0][K], G[1][K], 0xEE);
        const __m512i P2 = _mm512_shuffle_i32x4(G[2][K], G[3][K], 0x44);
        const __m512i P3 = _mm512_shuffle_i32x4(G[2][K], G[3][K], 0xEE);
        Sink(K, _mm512_shuffle_i32x4(P0, P2, 0x88));
        Sink(4 + K, _mm512_shuffle_i32x4(P0, P2, 0xDD));
        Sink(8 + K, _mm512_shuffle_i32x4(P1, P3, 0x88));
        Sink(12 + K, _mm512_shuffle_i32x4(P1, P3, 0xDD));
    }
}

// The sink of Blocks16 (a lambda would not take the target's instructions).
struct TXorInto {
    uint8_t* Data;
    ZEMFA_AVX512_INLINE void operator()(int B, __m512i Stream) const {
        XorBlock(Data + 64 * B, Stream);
    }
};

ZEMFA_AVX512 void XorBlocks16(const uint32_t* State, uint8_t* Data, size_t Blocks) {
    uint32_t Counter = State[12];
    for (; Blocks >= 16; Blocks -= 16, Data += 1024, Counter += 16)
        Blocks16(State, Counter, TXorInto{Data}, nullptr);
}

ZEMFA_AVX512 void XorBlocks16After(const uint32_t* State, uint8_t* Data, uint8_t* Previous) {
    Blocks16(State, State[12], TXorInto{Data}, Previous);
}

// Lane j sums blocks j, j+8, ... by Horner's rule in r^8; at the end it is multiplied by
// r^(8-j), the power its last block still lacks, and the lanes are added up.
ZEMFA_AVX512 void Poly1305Blocks8(uint64_t* H, const uint64_t (*Powers)[8], const uint8_t* Data,
                                  size_t Blocks) {
    __m512i Acc[5], M[5], R[5], S[5];
    uint64_t L[5];
    Limbs26(H, L);
    LoadPolyBlocks(Data, Acc);
#pragma GCC unroll 16
    for (int I = 0; I < 5; ++I) {
        Acc[I] = _mm512_add_epi64(Acc[I], _mm512_maskz_set1_epi64(1, int64_t(L[I])));
        R[I] = _mm512_set1_epi64(int64_t(Powers[I][0]));
        S[I] = Times5(R[I]);
    }
    for (Data += 128, Blocks -= 8; Blocks != 0; Data += 128, Blocks -= 8) {
        PolyMultiply(Acc, R, S);
        LoadPolyBlocks(Data, M);
#pragma GCC unroll 16
        for (int I = 0; I < 5; ++I)
            Acc[I] = _mm512_add_epi64(Acc[I], M[I]);
    }
#pragma GCC unroll 16
    for (int I = 0; I < 5; ++I) {
        R[I] = _mm512_loadu_si512(Powers[I]);
        S[I] = Times5(R[I]);
    }
    PolyMultiply(Acc, R, S);
#pragma GCC unroll 16
    for (int I = 0; I < 5; ++I)
        L[I] = uint64_t(_mm512_reduce_add_epi64(Acc[I]));
    Limbs44(L, H);
}

// Out := A * B in every lane.
ZEMFA_IFMA_INLINE void Multiply44(const __m512i* A, const __m512i* B, __m512i* Out) {
    const __m512i S[3] = {_mm512_slli_epi64(Times5(B[0]), 2), _mm512_slli_epi64(Times5(B[1]), 2),
                          _mm512_slli_epi64(Times5(B[2]), 2)};
    TIfmaSums D;
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I)
        D.Low[I] = D.High[I] = _mm512_setzero_si512();
    MulAdd44(D, A, B, S);
    Carry44(D, Out);
}

// Lane j gets r^(8-j) as r^(2 or 1) * r^(2 or 0), then times r^4 in lanes 0 to 3; r^16 is
// r^8 squared.
ZEMFA_IFMA void Poly1305Powers(const uint64_t* R, const uint64_t* R2, uint64_t (*Powers)[8],
                               uint64_t* Step) {
    __m512i A[3], B[3], P[3];
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I) {
        const __m512i One = _mm512_set1_epi64(I == 0 ? 1 : 0);
        const __m512i Square = _mm512_set1_epi64(int64_t(R2[I]));
        A[I] = _mm512_mask_blend_epi64(0xAA, Square, _mm512_set1_epi64(int64_t(R[I])));
        B[I] = _mm512_mask_blend_epi64(0xCC, Square, One);
    }
    Multiply44(A, B, P);
    const __m512i First = _mm512_setzero_si512();
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I)
        B[I] = _mm512_mask_blend_epi64(0xF0, _mm512_permutexvar_epi64(First, P[I]),
                                       _mm512_set1_epi64(I == 0 ? 1 : 0));
    Multiply44(P, B, A);
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I) {
        _mm512_storeu_si512(Powers[I], A[I]);
        B[I] = _mm512_permutexvar_epi64(First, A[I]);
    }
    Multiply44(B, B, P);
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I)
        Step[I] = uint64_t(_mm_cvtsi128_si64(_mm512_castsi512_si128(P[I])));
}

// Lane j sums blocks 16i + j (times r^8) and 16i + 8 + j of each step i, the sum so far
// times r^16; the products of the earlier eight blocks do not wait for the sum, so two
// steps' work overlaps. At the end lane j is multiplied by r^(8-j) and the lanes added up.
ZEMFA_IFMA void Poly1305Blocks16(uint64_t* H, const uint64_t (*Powers)[8], const uint64_t* Step,
                                 const uint8_t* Data, size_t Blocks) {
    __m512i R8[3], S8[3], R16[3], S16[3], Acc[3], M[3];
    const uint64_t R8Limbs[3] = {Powers[0][0], Powers[1][0], Powers[2][0]};
    Broadcast44(R8Limbs, R8, S8);
    Broadcast44(Step, R16, S16);
    const __m512i Zero = _mm512_setzero_si512();
    for (size_t Done = 0; Done < Blocks; Done += 16, Data += 256) {
        TIfmaSums D;
        LoadPolyBlocks44(Data + 128, D.Low);
        D.High[0] = D.High[1] = D.High[2] = Zero;
        LoadPolyBlocks44(Data, M);
        if (Done == 0) {
#pragma GCC unroll 3
            for (int I = 0; I < 3; ++I)
                M[I] = _mm512_add_epi64(M[I], _mm512_maskz_set1_epi64(1, int64_t(H[I])));
        }
        MulAdd44(D, M, R8, S8);
        if (Done != 0) MulAdd44(D, Acc, R16, S16);
        Carry44(D, Acc);
    }
    __m512i R[3];
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I)
        R[I] = _mm512_loadu_si512(Powers[I]);
    Multiply44(Acc, R, Acc);
    uint64_t L[3];
#pragma GCC unroll 3
    for (int I = 0; I < 3; ++I)
        L[I] = uint64_t(_mm512_reduce_add_epi64(Acc[I]));
    H[0] = L[0] & SimdMask44;
    L[1] += L[0] >> 44;
    H[1] = L[1] & SimdMask44;
    L[2] += L[1] >> 44;
    H[2] = L[2] & SimdMask42;
    H[0] += (L[2] >> 42) * 5;
    H[1] += H[0] >> 44;
    H[0] &= SimdMask44;
}

} // namespace zemfa::chachasimd

#else

namespace zemfa::chachasimd {

// Other processors take the scalar code; the vector functions are never called there.
TLevel Supported() {
    return TLevel::Portable;
}
void XorBlocks8(const uint32_t*, uint8_t*, size_t) {}
void XorBlocks16(const uint32_t*, uint8_t*, size_t) {}
void XorBlocks16After(const uint32_t*, uint8_t*, uint8_t*) {}
void Poly1305Blocks8(uint64_t*, const uint64_t (*)[8], const uint8_t*, size_t) {}
void Poly1305Blocks16(uint64_t*, const uint64_t (*)[8], const uint64_t*, const uint8_t*, size_t) {}
void Poly1305Powers(const uint64_t*, const uint64_t*, uint64_t (*)[8], uint64_t*) {}

} // namespace zemfa::chachasimd

#endif
