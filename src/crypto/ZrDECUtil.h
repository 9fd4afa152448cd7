// Bit and byte functions under the cipher base and the ciphers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zemfa {

// Rotation by Shift modulo 32.
uint32_t ROL(uint32_t Value, uint32_t Shift);
// The low four bits in reverse order; higher bits are dropped.
uint32_t ReverseInt4(uint32_t Value);
uint32_t SwapInteger(uint32_t Value);
// Count 32-bit words byte-swapped from Source into Dest (they may be the same).
void SwapIntegerBuffer(const void* Source, void* Dest, size_t Count);
// Count bytes at Buffer + 4 * WordIndex XORed with the first Count bytes of Data.
void XORBuffers(void* Buffer, size_t WordIndex, const void* Data, size_t Count);
// 0 when equal, else First[i] - Second[i] at the first differing byte. Not constant
// time: tags and MACs are compared with ConstantTimeEqual.
int32_t CompareBuffers(const void* First, const void* Second, size_t Count);
void PutIntBE(uint32_t Value, void* Buffer, size_t Offset);

// Equality whose running time depends only on Count.
bool ConstantTimeEqual(const void* First, const void* Second, size_t Count);
// Zero fill that the compiler may not drop as a dead store.
void SecureZero(void* Buffer, size_t Count);

inline uint32_t GetBE32(const uint8_t* P) {
    return (uint32_t{P[0]} << 24) | (uint32_t{P[1]} << 16) | (uint32_t{P[2]} << 8) | P[3];
}
inline void PutBE32(uint8_t* P, uint32_t V) {
    P[0] = uint8_t(V >> 24);
    P[1] = uint8_t(V >> 16);
    P[2] = uint8_t(V >> 8);
    P[3] = uint8_t(V);
}
inline uint32_t GetLE32(const uint8_t* P) {
    uint32_t V;
    std::memcpy(&V, P, 4);
    return V; // x86-64 and every other target here is little-endian
}
inline void PutLE32(uint8_t* P, uint32_t V) {
    std::memcpy(P, &V, 4);
}
inline uint64_t GetBE64(const uint8_t* P) {
    return (uint64_t{GetBE32(P)} << 32) | GetBE32(P + 4);
}
inline void PutBE64(uint8_t* P, uint64_t V) {
    PutBE32(P, uint32_t(V >> 32));
    PutBE32(P + 4, uint32_t(V));
}
inline void PutLE64(uint8_t* P, uint64_t V) {
    std::memcpy(P, &V, 8);
}
inline uint32_t Rotl32(uint32_t V, unsigned N) {
    return (V << (N & 31)) | (V >> ((32 - N) & 31));
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the ciphers assume a little-endian target");

} // namespace zemfa
