// ChaCha20 key stream and Poly1305 blocks with AVX2 and AVX-512, behind run-time checks.
#pragma once

#include "crypto/ZrDECUtil.h"

#include <cstddef>
#include <cstdint>

namespace zemfa::chachasimd {

// The widest code that runs: ChaCha20 takes 8 blocks at once with AVX2 and 16 with
// AVX-512, where Poly1305 also takes 8 blocks at once; with the 52-bit multiplies of
// AVX-512 IFMA, Poly1305 takes 16.
enum class TLevel { Portable, Avx2, Avx512, Avx512Ifma };

// What the processor offers.
TLevel Supported();
// What runs: the processor's level, at most Limit. Tests lower the limit to run each
// narrower path on a processor that has the wider one.
TLevel Active();
void SetLimit(TLevel Limit);

inline void QuarterRound(uint32_t& A, uint32_t& B, uint32_t& C, uint32_t& D) {
    A += B, D ^= A, D = Rotl32(D, 16);
    C += D, B ^= C, B = Rotl32(B, 12);
    A += B, D ^= A, D = Rotl32(D, 8);
    C += D, B ^= C, B = Rotl32(B, 7);
}

// A column round and a diagonal round of the block function over the words X.
inline void DoubleRound(uint32_t* X) {
    QuarterRound(X[0], X[4], X[8], X[12]);
    QuarterRound(X[1], X[5], X[9], X[13]);
    QuarterRound(X[2], X[6], X[10], X[14]);
    QuarterRound(X[3], X[7], X[11], X[15]);
    QuarterRound(X[0], X[5], X[10], X[15]);
    QuarterRound(X[1], X[6], X[11], X[12]);
    QuarterRound(X[2], X[7], X[8], X[13]);
    QuarterRound(X[3], X[4], X[9], X[14]);
}

// XORs the key stream of Blocks 64-byte blocks (a multiple of 8, of 16 for XorBlocks16)
// into Data; State's counter word is the first block's and is not changed.
void XorBlocks8(const uint32_t* State, uint8_t* Data, size_t Blocks);
void XorBlocks16(const uint32_t* State, uint8_t* Data, size_t Blocks);

// XorBlocks16 of 16 blocks that also writes the key stream block before them into
// Previous, which the scalar units work out alongside at almost no cost (a message's
// Poly1305 key beside its first blocks).
void XorBlocks16After(const uint32_t* State, uint8_t* Data, uint8_t* Previous);

// The limbs of 26 bits of a Poly1305 value in limbs of 44, 44 and 42 bits (the first two
// may carry a little); limbs 1 and 3 may then carry a little too.
void Limbs26(const uint64_t* H, uint64_t* L);

// Poly1305 over Blocks full 16-byte blocks (a multiple of 8) with AVX-512: H, three limbs
// of 44, 44 and 42 bits (the first two may carry a little), becomes H r^Blocks plus the
// blocks' sum, in the same form. Powers[i][j] is limb i (26 bits) of r^(8-j).
void Poly1305Blocks8(uint64_t* H, const uint64_t (*Powers)[8], const uint8_t* Data, size_t Blocks);

// The same with AVX-512 IFMA over a multiple of 16 blocks, in limbs of 44, 44 and 42 bits
// throughout: Powers[i][j] is limb i of r^(8-j), Step limb i of r^16.
void Poly1305Blocks16(uint64_t* H, const uint64_t (*Powers)[8], const uint64_t* Step,
                      const uint8_t* Data, size_t Blocks);
// Its Powers and Step from r and r^2 (44-bit limbs), in three vector multiplications.
void Poly1305Powers(const uint64_t* R, const uint64_t* R2, uint64_t (*Powers)[8], uint64_t* Step);

} // namespace zemfa::chachasimd
