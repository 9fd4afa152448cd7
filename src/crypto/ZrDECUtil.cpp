/*
 * Small stateless helpers that reorder, combine, compare and wipe raw bytes. Buffers are read and
 * written through memcpy or byte by byte, so no alignment is needed. Units differ between
 * functions: some sizes and offsets are 32-bit words, others bytes.
 */
#include "crypto/ZrDECUtil.h"

#include <cstring>

namespace zemfa {

uint32_t ROL(uint32_t Value, uint32_t Shift) {
    return Rotl32(Value, Shift & 31);
}

uint32_t ReverseInt4(uint32_t Value) {
    return ((Value & 1) << 3) | ((Value & 2) << 1) | ((Value & 4) >> 1) | ((Value & 8) >> 3);
}

uint32_t SwapInteger(uint32_t Value) {
    return __builtin_bswap32(Value);
}

// Each word is read whole before it is written back, which is what lets Source and Dest be the
// same buffer.
void SwapIntegerBuffer(const void* Source, void* Dest, size_t Count) {
    const auto* In = static_cast<const uint8_t*>(Source);
    auto* Out = static_cast<uint8_t*>(Dest);
    for (size_t I = 0; I < Count; ++I) {
        uint32_t Word;
        std::memcpy(&Word, In + 4 * I, 4);
        Word = __builtin_bswap32(Word);
        std::memcpy(Out + 4 * I, &Word, 4);
    }
}

// WordIndex counts 32-bit words but Count is bytes: with WordIndex 2 and Count 13, work starts at
// byte 8, takes one 8-byte step, then five single bytes.
void XORBuffers(void* Buffer, size_t WordIndex, const void* Data, size_t Count) {
    auto* Out = static_cast<uint8_t*>(Buffer) + 4 * WordIndex;
    const auto* In = static_cast<const uint8_t*>(Data);
    size_t I = 0;
    for (; I + 8 <= Count; I += 8) {
        uint64_t A, B;
        std::memcpy(&A, Out + I, 8);
        std::memcpy(&B, In + I, 8);
        A ^= B;
        std::memcpy(Out + I, &A, 8);
    }
    for (; I < Count; ++I)
        Out[I] ^= In[I];
}

int32_t CompareBuffers(const void* First, const void* Second, size_t Count) {
    const auto* A = static_cast<const uint8_t*>(First);
    const auto* B = static_cast<const uint8_t*>(Second);
    for (size_t I = 0; I < Count; ++I)
        if (A[I] != B[I]) return int32_t(A[I]) - int32_t(B[I]);
    return 0;
}

void PutIntBE(uint32_t Value, void* Buffer, size_t Offset) {
    PutBE32(static_cast<uint8_t*>(Buffer) + Offset, Value);
}

bool ConstantTimeEqual(const void* First, const void* Second, size_t Count) {
    const volatile auto* A = static_cast<const volatile uint8_t*>(First);
    const volatile auto* B = static_cast<const volatile uint8_t*>(Second);
    uint8_t Diff = 0;
    // Differences gather in Diff with no early exit, and the volatile reads keep the compiler from
    // adding one.
    for (size_t I = 0; I < Count; ++I)
        Diff |= uint8_t(A[I] ^ B[I]);
    return Diff == 0;
}

void SecureZero(void* Buffer, size_t Count) {
    // An empty vector may hand over a null pointer, which memset must not get even for zero bytes.
    if (Count == 0) return;
    std::memset(Buffer, 0, Count);
    // The barrier claims to read the buffer, so the fill is not a dead store; a byte-wise
    // volatile loop would cost as much as the cipher on short messages.
    __asm__ __volatile__("" : : "r"(Buffer) : "memory");
}

} // namespace zemfa
