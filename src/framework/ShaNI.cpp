#include "framework/ShaNI.h"

#include "framework/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Only the functions below use these instructions; the rest of the build stays portable.
#define ZEMFA_SHANI __attribute__((target("sha,ssse3,sse4.1")))

namespace zemfa::shani {

namespace {

// Four rounds: the message words plus their constants, two rounds per instruction.
ZEMFA_SHANI inline void Rounds(__m128i& ABEF, __m128i& CDGH, __m128i W, int Group) {
    __m128i M = _mm_add_epi32(
        W, _mm_load_si128(reinterpret_cast<const __m128i*>(Sha256RoundConstants + 4 * Group)));
    CDGH = _mm_sha256rnds2_epu32(CDGH, ABEF, M);
    M = _mm_shuffle_epi32(M, 0x0E);
    ABEF = _mm_sha256rnds2_epu32(ABEF, CDGH, M);
}

ZEMFA_SHANI void CompressBlock(__m128i& ABEF, __m128i& CDGH, const uint8_t* Block) {
    // Each 32-bit word of the block is big-endian.
    const __m128i Swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i W[16];
    for (int G = 0; G < 4; ++G)
        W[G] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * G)),
                                Swap);
    for (int G = 4; G < 16; ++G) {
        const __m128i Sum = _mm_add_epi32(_mm_sha256msg1_epu32(W[G - 4], W[G - 3]),
                                          _mm_alignr_epi8(W[G - 1], W[G - 2], 4));
        W[G] = _mm_sha256msg2_epu32(Sum, W[G - 1]);
    }
    const __m128i SavedABEF = ABEF;
    const __m128i SavedCDGH = CDGH;
    for (int G = 0; G < 16; ++G)
        Rounds(ABEF, CDGH, W[G], G);
    ABEF = _mm_add_epi32(ABEF, SavedABEF);
    CDGH = _mm_add_epi32(CDGH, SavedCDGH);
}

} // namespace

bool Supported() {
    __builtin_cpu_init();
    return cpu::HasSha() && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}

ZEMFA_SHANI void Sha256Compress(uint32_t* State, const uint8_t* Data, size_t Blocks) {
    // The instructions keep the state as the words A B E F and C D G H (named from the
    // highest lane down).
    const __m128i CDAB =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(State)), 0xB1);
    const __m128i EFGH =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(State + 4)), 0x1B);
    __m128i ABEF = _mm_alignr_epi8(CDAB, EFGH, 8);
    __m128i CDGH = _mm_blend_epi16(EFGH, CDAB, 0xF0);
    for (size_t B = 0; B < Blocks; ++B)
        CompressBlock(ABEF, CDGH, Data + 64 * B);
    const __m128i FEBA = _mm_shuffle_epi32(ABEF, 0x1B);
    const __m128i DCHG = _mm_shuffle_epi32(CDGH, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_blend_epi16(FEBA, DCHG, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(State + 4), _mm_alignr_epi8(DCHG, FEBA, 8));
}

} // namespace zemfa::shani

#else

namespace zemfa::shani {

bool Supported() {
    return false;
}

void Sha256Compress(uint32_t*, const uint8_t*, size_t) {}

} // namespace zemfa::shani

#endif
