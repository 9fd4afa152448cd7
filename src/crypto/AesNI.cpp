/*
 * Runs AES and GHASH on the processor's own instructions: single blocks, chained and counter
 * modes, and GCM with both halves in one loop. Callers ask Supported or WideSupported first, then
 * pass expanded round keys; decryption needs the set that MakeDecryptionKeys derives. GHASH
 * likewise needs a table of powers, from GhashPowers for GhashBlocks and from GhashPowersWide for
 * the two GCM loops. Data is changed in place, and the chain, counter and hash state are written
 * back to the caller's buffers, so a long message can be processed over several calls. On other
 * processors the same functions exist as empty stubs.
 */
#include "crypto/AesNI.h"

#include "framework/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstring>
// GCC 12's AVX-512 intrinsics start from deliberately undefined registers, which its
// uninitialised-use warnings take for a fault.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

// Only the functions below use these instructions; the rest of the build stays portable.
#define ZEMFA_AESNI __attribute__((target("aes,pclmul,ssse3,sse4.1")))

namespace zemfa::aesni {

bool Supported() {
    // The four features tested are those in ZEMFA_AESNI. Running the functions below without them
    // would raise an illegal instruction, so keep this list and the macro in step.
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("pclmul") &&
           __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}

namespace {

ZEMFA_AESNI inline __m128i Load(const uint8_t* P) {
    // The unaligned load lets callers pass buffers at any address.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}
ZEMFA_AESNI inline void Store(uint8_t* P, __m128i V) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V);
}

struct TKeys {
    // Room for 14 rounds plus the initial key, the most that AES uses; a larger Rounds would
    // overrun it.
    __m128i K[15];
};

ZEMFA_AESNI inline void LoadKeys(const uint8_t* Keys, int Rounds, TKeys& Out) {
    // Rounds counts the rounds after the first XOR, so there is one more key than rounds: 10
    // rounds read 11 keys, or 176 bytes.
    for (int R = 0; R <= Rounds; ++R)
        Out.K[R] = Load(Keys + 16 * R);
}

ZEMFA_AESNI inline __m128i EncryptOne(const TKeys& K, int Rounds, __m128i B) {
    // With 10 rounds, key 0 is XORed in, keys 1 to 9 go through full rounds, and key 10 goes to
    // the last round, which has no column mixing and so needs its own instruction.
    B = _mm_xor_si128(B, K.K[0]);
    for (int R = 1; R < Rounds; ++R)
        B = _mm_aesenc_si128(B, K.K[R]);
    return _mm_aesenclast_si128(B, K.K[Rounds]);
}

ZEMFA_AESNI inline __m128i DecryptOne(const TKeys& K, int Rounds, __m128i B) {
    // The keys are used in ascending order here too, because MakeDecryptionKeys has already
    // reversed them.
    B = _mm_xor_si128(B, K.K[0]);
    for (int R = 1; R < Rounds; ++R)
        B = _mm_aesdec_si128(B, K.K[R]);
    return _mm_aesdeclast_si128(B, K.K[Rounds]);
}

// Every loop over the lanes is unrolled: GCC keeps them in registers then, in memory
// between rounds otherwise.
constexpr size_t Lanes = 8;

// Gives the same result as EncryptOne on eight independent blocks. Taking all lanes through one
// round before the next lets the processor overlap the instructions instead of waiting for each
// result.
ZEMFA_AESNI inline void EncryptLanes(const TKeys& K, int Rounds, __m128i* B) {
#pragma GCC unroll 8
    for (size_t L = 0; L < Lanes; ++L)
        B[L] = _mm_xor_si128(B[L], K.K[0]);
    for (int R = 1; R < Rounds; ++R)
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            B[L] = _mm_aesenc_si128(B[L], K.K[R]);
#pragma GCC unroll 8
    for (size_t L = 0; L < Lanes; ++L)
        B[L] = _mm_aesenclast_si128(B[L], K.K[Rounds]);
}

// The counterpart of EncryptLanes; it takes keys from MakeDecryptionKeys, as DecryptOne does.
ZEMFA_AESNI inline void DecryptLanes(const TKeys& K, int Rounds, __m128i* B) {
#pragma GCC unroll 8
    for (size_t L = 0; L < Lanes; ++L)
        B[L] = _mm_xor_si128(B[L], K.K[0]);
    for (int R = 1; R < Rounds; ++R)
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            B[L] = _mm_aesdec_si128(B[L], K.K[R]);
#pragma GCC unroll 8
    for (size_t L = 0; L < Lanes; ++L)
        B[L] = _mm_aesdeclast_si128(B[L], K.K[Rounds]);
}

// The counter as two big-endian halves.
struct TCounter {
    uint64_t Hi;
    uint64_t Lo;
    bool Inc32;

    void Next() {
        if (Inc32) {
            // Only the low 32 bits count and nothing carries out of them: a Lo of
            // 0x00000001FFFFFFFF becomes 0x0000000100000000.
            Lo = (Lo & 0xFFFFFFFF00000000ULL) | uint32_t(Lo + 1);
        } else if (++Lo == 0) {
            // Byte 0 never changes.
            Hi = (Hi & 0xFF00000000000000ULL) | ((Hi + 1) & 0x00FFFFFFFFFFFFFFULL);
        }
    }
    ZEMFA_AESNI __m128i Block() const {
        // Swapping both halves back restores big-endian byte order, and Hi goes into the low half
        // because that is stored first in memory.
        return _mm_set_epi64x(int64_t(__builtin_bswap64(Lo)), int64_t(__builtin_bswap64(Hi)));
    }
};

} // namespace

ZEMFA_AESNI void MakeDecryptionKeys(const uint8_t* EncKeys, uint8_t* DecKeys, int Rounds) {
    // The aesdec instructions expect the keys in reverse order, with all but the outer two passed
    // through aesimc. For 10 rounds, output 0 is key 10, output 1 is the transformed key 9, and
    // output 10 is key 0. The buffers must not overlap, since key 0 is read last.
    Store(DecKeys, Load(EncKeys + 16 * Rounds));
    for (int R = 1; R < Rounds; ++R)
        Store(DecKeys + 16 * R, _mm_aesimc_si128(Load(EncKeys + 16 * (Rounds - R))));
    Store(DecKeys + 16 * Rounds, Load(EncKeys));
}

ZEMFA_AESNI void EncryptBlocks(const uint8_t* Keys, int Rounds, uint8_t* Data, size_t Blocks) {
    TKeys K;
    LoadKeys(Keys, Rounds, K);
    // Blocks do not depend on each other, so eight go at once and the rest singly: 20 blocks make
    // two wide passes and four single ones.
    for (; Blocks >= Lanes; Blocks -= Lanes, Data += 16 * Lanes) {
        __m128i B[Lanes];
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            B[L] = Load(Data + 16 * L);
        EncryptLanes(K, Rounds, B);
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            Store(Data + 16 * L, B[L]);
    }
    for (; Blocks > 0; --Blocks, Data += 16)
        Store(Data, EncryptOne(K, Rounds, Load(Data)));
}

ZEMFA_AESNI void DecryptBlocks(const uint8_t* DecKeys, int Rounds, uint8_t* Data, size_t Blocks) {
    TKeys K;
    LoadKeys(DecKeys, Rounds, K);
    // Splits the work as EncryptBlocks does, but needs the keys from MakeDecryptionKeys.
    for (; Blocks >= Lanes; Blocks -= Lanes, Data += 16 * Lanes) {
        __m128i B[Lanes];
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            B[L] = Load(Data + 16 * L);
        DecryptLanes(K, Rounds, B);
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            Store(Data + 16 * L, B[L]);
    }
    for (; Blocks > 0; --Blocks, Data += 16)
        Store(Data, DecryptOne(K, Rounds, Load(Data)));
}

ZEMFA_AESNI void EncryptChain(const uint8_t* Keys, int Rounds, uint8_t* Data, size_t Blocks,
                              uint8_t* Chain) {
    TKeys K;
    LoadKeys(Keys, Rounds, K);
    __m128i C = Load(Chain);
    for (; Blocks > 0; --Blocks, Data += 16) {
        // Each block is XORed with the ciphertext before it, so it cannot start until that one is
        // done; this is why no lanes are used here.
        C = EncryptOne(K, Rounds, _mm_xor_si128(Load(Data), C));
        Store(Data, C);
    }
    // The last ciphertext block becomes the chain for the next call. With zero blocks Chain comes
    // back unchanged.
    Store(Chain, C);
}

ZEMFA_AESNI void DecryptChain(const uint8_t* DecKeys, int Rounds, uint8_t* Data, size_t Blocks,
                              uint8_t* Chain) {
    TKeys K;
    LoadKeys(DecKeys, Rounds, K);
    __m128i C = Load(Chain);
    for (; Blocks >= Lanes; Blocks -= Lanes, Data += 16 * Lanes) {
        // Decryption can use the lanes because all the ciphertext is already known. In keeps a
        // copy, as the stores below overwrite Data while the next block still needs the old
        // ciphertext.
        __m128i In[Lanes], B[Lanes];
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            B[L] = In[L] = Load(Data + 16 * L);
        DecryptLanes(K, Rounds, B);
        // The first block's predecessor lies in the previous step or in Chain; the others find
        // theirs in In.
        Store(Data, _mm_xor_si128(B[0], C));
#pragma GCC unroll 8
        for (size_t L = 1; L < Lanes; ++L)
            Store(Data + 16 * L, _mm_xor_si128(B[L], In[L - 1]));
        C = In[Lanes - 1];
    }
    for (; Blocks > 0; --Blocks, Data += 16) {
        // Kept for the same reason as above: the store replaces the ciphertext that the next block
        // needs.
        const __m128i In = Load(Data);
        Store(Data, _mm_xor_si128(DecryptOne(K, Rounds, In), C));
        C = In;
    }
    Store(Chain, C);
}

ZEMFA_AESNI void CounterXor(const uint8_t* Keys, int Rounds, uint8_t* Counter, uint8_t* Data,
                            size_t Blocks, bool Inc32, bool PreIncrement) {
    TKeys K;
    LoadKeys(Keys, Rounds, K);
    uint64_t Hi, Lo;
    std::memcpy(&Hi, Counter, 8);
    std::memcpy(&Lo, Counter + 8, 8);
    // The counter bytes are big-endian, so they are swapped into numbers for counting and swapped
    // back at the end.
    TCounter C{__builtin_bswap64(Hi), __builtin_bswap64(Lo), Inc32};
    for (; Blocks >= Lanes; Blocks -= Lanes, Data += 16 * Lanes) {
        __m128i B[Lanes];
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L) {
            // PreIncrement decides which values are used. From 5, three blocks use 6, 7 and 8 with
            // it, or 5, 6 and 7 without; both leave 8, which is the last one used in the first
            // case and the next one to use in the second.
            if (PreIncrement) C.Next();
            B[L] = C.Block();
            if (!PreIncrement) C.Next();
        }
        EncryptLanes(K, Rounds, B);
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L)
            Store(Data + 16 * L, _mm_xor_si128(B[L], Load(Data + 16 * L)));
    }
    for (; Blocks > 0; --Blocks, Data += 16) {
        if (PreIncrement) C.Next();
        Store(Data, _mm_xor_si128(EncryptOne(K, Rounds, C.Block()), Load(Data)));
        if (!PreIncrement) C.Next();
    }
    Hi = __builtin_bswap64(C.Hi);
    Lo = __builtin_bswap64(C.Lo);
    std::memcpy(Counter, &Hi, 8);
    std::memcpy(Counter + 8, &Lo, 8);
}

// ---- GHASH: elements are kept byte-reflected, multiplied as in Intel's carry-less
// multiplication paper (shift left by one, then reduce modulo x^128 + x^7 + x^2 + x + 1).

namespace {

ZEMFA_AESNI inline __m128i Reflect(__m128i V) {
    // Reverses the 16 bytes. Applying it twice gives the input back, so it serves for both loading
    // and storing.
    return _mm_shuffle_epi8(V, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The 256-bit product of A and B, unreduced.
ZEMFA_AESNI inline void ClMul(__m128i A, __m128i B, __m128i& Lo, __m128i& Hi) {
    __m128i T3 = _mm_clmulepi64_si128(A, B, 0x00);
    __m128i T4 = _mm_clmulepi64_si128(A, B, 0x10);
    const __m128i T5 = _mm_clmulepi64_si128(A, B, 0x01);
    __m128i T6 = _mm_clmulepi64_si128(A, B, 0x11);
    T4 = _mm_xor_si128(T4, T5);
    // The two cross products straddle the middle of the result, so the low half of their sum is
    // added to the top of Lo and the high half to the bottom of Hi.
    Lo = _mm_xor_si128(T3, _mm_slli_si128(T4, 8));
    Hi = _mm_xor_si128(T6, _mm_srli_si128(T4, 8));
}

// Takes the low half in T3 and the high half in T6. Every step is a shift or an XOR, so the
// reduction of a sum equals the sum of the reductions; callers rely on this to add several
// products first and reduce once.
ZEMFA_AESNI inline __m128i Reduce(__m128i T3, __m128i T6) {
    // Shifts all 256 bits left by one, which the reflected bit order requires. The shifts work on
    // separate dwords, so each dword's top bit is saved here and put into the next one; T9 carries
    // the bit from T3 over to T6.
    __m128i T7 = _mm_srli_epi32(T3, 31);
    __m128i T8 = _mm_srli_epi32(T6, 31);
    T3 = _mm_slli_epi32(T3, 1);
    T6 = _mm_slli_epi32(T6, 1);
    __m128i T9 = _mm_srli_si128(T7, 12);
    T8 = _mm_slli_si128(T8, 4);
    T7 = _mm_slli_si128(T7, 4);
    T3 = _mm_or_si128(T3, T7);
    T6 = _mm_or_si128(T6, T8);
    T6 = _mm_or_si128(T6, T9);
    // First phase of the reduction: the left shifts by 31, 30 and 25 are the parts that right
    // shifts by 1, 2 and 7 push over a dword boundary. T8 keeps what belongs to the second phase.
    T7 = _mm_slli_epi32(T3, 31);
    T8 = _mm_slli_epi32(T3, 30);
    T9 = _mm_slli_epi32(T3, 25);
    T7 = _mm_xor_si128(T7, T8);
    T7 = _mm_xor_si128(T7, T9);
    T8 = _mm_srli_si128(T7, 4);
    T7 = _mm_slli_si128(T7, 12);
    T3 = _mm_xor_si128(T3, T7);
    // Second phase: the right shifts by 1, 2 and 7 stand for the terms x, x^2 and x^7 of the
    // polynomial, and T3 itself for the 1.
    __m128i T2 = _mm_srli_epi32(T3, 1);
    __m128i T4 = _mm_srli_epi32(T3, 2);
    __m128i T5 = _mm_srli_epi32(T3, 7);
    T2 = _mm_xor_si128(T2, T4);
    T2 = _mm_xor_si128(T2, T5);
    T2 = _mm_xor_si128(T2, T8);
    T3 = _mm_xor_si128(T3, T2);
    return _mm_xor_si128(T6, T3);
}

ZEMFA_AESNI inline __m128i GfMul(__m128i A, __m128i B) {
    __m128i Lo, Hi;
    ClMul(A, B, Lo, Hi);
    return Reduce(Lo, Hi);
}

} // namespace

ZEMFA_AESNI void GhashPowers(const uint8_t* H, uint8_t* Powers) {
    // H comes in plain byte order, but the powers are stored reflected, so GhashBlocks and
    // GhashPowersWide load them as they are. Powers takes 64 bytes, from H up to H^4.
    const __m128i H1 = Reflect(Load(H));
    const __m128i H2 = GfMul(H1, H1);
    const __m128i H3 = GfMul(H2, H1);
    const __m128i H4 = GfMul(H3, H1);
    Store(Powers, H1);
    Store(Powers + 16, H2);
    Store(Powers + 32, H3);
    Store(Powers + 48, H4);
}

ZEMFA_AESNI void GhashBlocks(const uint8_t* Powers, uint8_t* X, const uint8_t* Data,
                             size_t Blocks) {
    const __m128i H1 = Load(Powers), H2 = Load(Powers + 16), H3 = Load(Powers + 32),
                  H4 = Load(Powers + 48);
    // X holds the running hash in plain byte order on entry and on return, so calls can follow one
    // another.
    __m128i Y = Reflect(Load(X));
    // Four blocks per reduction: Y' = (Y + D0) H^4 + D1 H^3 + D2 H^2 + D3 H.
    for (; Blocks >= 4; Blocks -= 4, Data += 64) {
        // The multiplications form one chain: keep its loads from waiting on memory.
        _mm_prefetch(reinterpret_cast<const char*>(Data) + 512, _MM_HINT_T0);
        __m128i Lo, Hi, L, H;
        // Only the first block takes in Y, and it gets the highest power, since it would pass
        // through four multiplications if the blocks were handled singly.
        ClMul(_mm_xor_si128(Y, Reflect(Load(Data))), H4, Lo, Hi);
        ClMul(Reflect(Load(Data + 16)), H3, L, H);
        Lo = _mm_xor_si128(Lo, L);
        Hi = _mm_xor_si128(Hi, H);
        ClMul(Reflect(Load(Data + 32)), H2, L, H);
        Lo = _mm_xor_si128(Lo, L);
        Hi = _mm_xor_si128(Hi, H);
        ClMul(Reflect(Load(Data + 48)), H1, L, H);
        Lo = _mm_xor_si128(Lo, L);
        Hi = _mm_xor_si128(Hi, H);
        Y = Reduce(Lo, Hi);
    }
    // The one to three blocks left over are multiplied by H and reduced one at a time.
    for (; Blocks > 0; --Blocks, Data += 16)
        Y = GfMul(_mm_xor_si128(Y, Reflect(Load(Data))), H1);
    Store(X, Reflect(Y));
}

// ---- GCM in steps of eight blocks: the key stream of one step and the GHASH of its
// ciphertext in one loop, so that the processor overlaps the two.

ZEMFA_AESNI void GhashPowersWide(const uint8_t* Powers, uint8_t* Wide) {
    const __m128i H1 = Load(Powers);
    __m128i P = H1;
    for (size_t I = WideBlocks; I-- > 0; P = GfMul(P, H1))
        Store(Wide + 16 * I, P);
}

// Blocks must be a multiple of eight, because the loop works in whole steps: 12 would process 16
// blocks and run past the data. Counter is raised before each use, so it ends as the last value
// used.
ZEMFA_AESNI void GcmEight(const uint8_t* Keys, int Rounds, const uint8_t* Wide, uint8_t* Counter,
                          uint8_t* X, uint8_t* Data, size_t Blocks, bool Encrypt) {
    TKeys K;
    LoadKeys(Keys, Rounds, K);
    // The table is ordered from high to low, so its last eight entries are the powers that an
    // eight-block step needs.
    const uint8_t* Pow = Wide + 16 * (WideBlocks - Lanes); // H^8 down to H
    // The counter byte-reversed: inc32 is an addition to the first dword, wrapping there.
    __m128i Ctr = Reflect(Load(Counter));
    const __m128i One = _mm_set_epi32(0, 0, 0, 1);
    __m128i Y = Reflect(Load(X));
    for (size_t Done = 0; Done < Blocks; Done += Lanes, Data += 16 * Lanes) {
        __m128i B[Lanes];
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L) {
            Ctr = _mm_add_epi32(Ctr, One);
            B[L] = Reflect(Ctr);
        }
        EncryptLanes(K, Rounds, B);
        // Y' = (Y + C0) H^8 + C1 H^7 + ... + C7 H: one reduction per step.
        __m128i Lo = _mm_setzero_si128(), Hi = Lo, Mid = Lo;
#pragma GCC unroll 8
        for (size_t L = 0; L < Lanes; ++L) {
            // The input is read before the store overwrites it, since decryption still hashes it
            // below.
            const __m128i In = Load(Data + 16 * L), Out = _mm_xor_si128(B[L], In);
            Store(Data + 16 * L, Out);
            // GHASH covers the ciphertext, which is the output when encrypting and the input when
            // decrypting.
            __m128i C = Reflect(Encrypt ? Out : In);
            if (L == 0) C = _mm_xor_si128(C, Y);
            const __m128i P = Load(Pow + 16 * L);
            Lo = _mm_xor_si128(Lo, _mm_clmulepi64_si128(C, P, 0x00));
            Hi = _mm_xor_si128(Hi, _mm_clmulepi64_si128(C, P, 0x11));
            // The cross products are gathered on their own, so that splitting them between the
            // halves is done once per step and not once per block.
            Mid = _mm_xor_si128(Mid, _mm_xor_si128(_mm_clmulepi64_si128(C, P, 0x01),
                                                   _mm_clmulepi64_si128(C, P, 0x10)));
        }
        Y = Reduce(_mm_xor_si128(Lo, _mm_slli_si128(Mid, 8)),
                   _mm_xor_si128(Hi, _mm_srli_si128(Mid, 8)));
    }
    Store(X, Reflect(Y));
    Store(Counter, Reflect(Ctr));
}

// ---- GCM with VAES and VPCLMULQDQ: four blocks per 512-bit register, sixteen per step.

#define ZEMFA_VAES                                                                                 \
    __attribute__((target("aes,pclmul,ssse3,sse4.1,avx512f,avx512bw,avx512vl,vaes,vpclmulqdq")))

// GcmWide needs all of these at once, and also the basic set, because it calls the 128-bit Load,
// Reflect and Reduce.
bool WideSupported() {
    __builtin_cpu_init();
    // The checks of avx512f and its kin include the operating system's saving of the registers.
    return Supported() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && cpu::HasVaesAndVpclmulqdq();
}

namespace {

ZEMFA_VAES inline __m512i Reflect4(__m512i V) {
    // The shuffle works inside each 128-bit lane, so the four blocks are reversed separately and
    // keep their places.
    return _mm512_shuffle_epi8(V, _mm512_broadcast_i32x4(_mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                                      10, 11, 12, 13, 14, 15)));
}

// The sum of the four 128-bit lanes.
ZEMFA_VAES inline __m128i Fold4(__m512i V) {
    // Adds the upper 256 bits to the lower, then the upper 128 of that to the lower. The lanes
    // hold separate products of one sum, so they may be added before the reduction.
    const __m256i H = _mm256_xor_si256(_mm512_castsi512_si256(V), _mm512_extracti64x4_epi64(V, 1));
    return _mm_xor_si128(_mm256_castsi256_si128(H), _mm256_extracti128_si256(H, 1));
}

} // namespace

// Does the work of GcmEight in steps of WideBlocks, so Blocks must be a multiple of that number.
ZEMFA_VAES void GcmWide(const uint8_t* Keys, int Rounds, const uint8_t* Wide, uint8_t* Counter,
                        uint8_t* X, uint8_t* Data, size_t Blocks, bool Encrypt) {
    // Each round key is repeated in all four lanes, because one instruction then encrypts four
    // blocks with it.
    __m512i K[15];
    for (int R = 0; R <= Rounds; ++R)
        K[R] = _mm512_broadcast_i32x4(Load(Keys + 16 * R));
    // Register J holds the powers for blocks 4J to 4J + 3, so Pow[0] runs from H^16 to H^13.
    __m512i Pow[4];
    for (size_t J = 0; J < 4; ++J)
        Pow[J] = _mm512_loadu_si512(Wide + 64 * J);
    // Counter blocks byte-reversed, so that the 32 bits that inc32 counts are each lane's
    // first dword: an addition there wraps within them as inc32 does.
    __m512i Ctr =
        _mm512_add_epi32(Reflect4(_mm512_broadcast_i32x4(Load(Counter))),
                         _mm512_set_epi32(0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1));
    // Every register holds four consecutive counters, so the next one is four further in each
    // lane: a start value of 5 gives 6 to 9, then 10 to 13.
    const __m512i Four = _mm512_set_epi32(0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4);
    __m128i Y = Reflect(Load(X));
    for (size_t Done = 0; Done < Blocks; Done += WideBlocks, Data += 16 * WideBlocks) {
        __m512i B[4], In[4];
#pragma GCC unroll 4
        for (size_t J = 0; J < 4; ++J) {
            // The counters are kept reversed for the addition and must be turned back to
            // big-endian before encryption.
            B[J] = _mm512_xor_si512(Reflect4(Ctr), K[0]);
            Ctr = _mm512_add_epi32(Ctr, Four);
            In[J] = _mm512_loadu_si512(Data + 64 * J);
        }
        for (int R = 1; R < Rounds; ++R)
#pragma GCC unroll 4
            for (size_t J = 0; J < 4; ++J)
                B[J] = _mm512_aesenc_epi128(B[J], K[R]);
        // Y' = (Y + C0) H^16 + C1 H^15 + ... + C15 H: one reduction per step.
        __m512i Lo = _mm512_setzero_si512(), Hi = Lo, Mid = Lo;
#pragma GCC unroll 4
        for (size_t J = 0; J < 4; ++J) {
            const __m512i Out = _mm512_xor_si512(_mm512_aesenclast_epi128(B[J], K[Rounds]), In[J]);
            _mm512_storeu_si512(Data + 64 * J, Out);
            __m512i C = Reflect4(Encrypt ? Out : In[J]);
            // Y belongs to the first block only. The zero-extending cast clears the other three
            // lanes; a plain cast would leave them undefined.
            if (J == 0) C = _mm512_xor_si512(C, _mm512_zextsi128_si512(Y));
            Lo = _mm512_xor_si512(Lo, _mm512_clmulepi64_epi128(C, Pow[J], 0x00));
            Hi = _mm512_xor_si512(Hi, _mm512_clmulepi64_epi128(C, Pow[J], 0x11));
            // The constant 0x96 selects a three-way XOR, which adds both cross products in one
            // instruction.
            Mid = _mm512_ternarylogic_epi64(Mid, _mm512_clmulepi64_epi128(C, Pow[J], 0x01),
                                            _mm512_clmulepi64_epi128(C, Pow[J], 0x10), 0x96);
        }
        // The lanes are folded first, so the shifts and the reduction run once on 128 bits.
        const __m128i M = Fold4(Mid);
        Y = Reduce(_mm_xor_si128(Fold4(Lo), _mm_slli_si128(M, 8)),
                   _mm_xor_si128(Fold4(Hi), _mm_srli_si128(M, 8)));
    }
    Store(X, Reflect(Y));
    // The last counter used, as CounterXor leaves it.
    uint32_t Last;
    std::memcpy(&Last, Counter + 12, 4);
    // Ctr already holds the counters after the last step, so the value is computed from Blocks
    // instead. It wraps within 32 bits: 0xFFFFFFF8 plus 32 blocks gives 0x00000018, and the first
    // 12 bytes stay as they were.
    Last = __builtin_bswap32(uint32_t(__builtin_bswap32(Last) + Blocks));
    std::memcpy(Counter + 12, &Last, 4);
}

} // namespace zemfa::aesni

#else

namespace zemfa::aesni {

// Other processors take the table code; these are never called there.
bool Supported() {
    return false;
}
// These stubs let callers link on every platform. They leave their buffers untouched, so a call
// made without asking Supported would pass data through unchanged.
void MakeDecryptionKeys(const uint8_t*, uint8_t*, int) {}
void EncryptBlocks(const uint8_t*, int, uint8_t*, size_t) {}
void DecryptBlocks(const uint8_t*, int, uint8_t*, size_t) {}
void EncryptChain(const uint8_t*, int, uint8_t*, size_t, uint8_t*) {}
void DecryptChain(const uint8_t*, int, uint8_t*, size_t, uint8_t*) {}
void CounterXor(const uint8_t*, int, uint8_t*, uint8_t*, size_t, bool, bool) {}
void GhashPowers(const uint8_t*, uint8_t*) {}
void GhashBlocks(const uint8_t*, uint8_t*, const uint8_t*, size_t) {}
bool WideSupported() {
    // Must stay false for as long as GcmWide is empty here.
    return false;
}
void GhashPowersWide(const uint8_t*, uint8_t*) {}
void GcmEight(const uint8_t*, int, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, size_t, bool) {}
void GcmWide(const uint8_t*, int, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, size_t, bool) {}

} // namespace zemfa::aesni

#endif
