// The SHA-256 compression on the processor's SHA extensions. Call only when Supported()
// is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemfa::shani {

// The processor has the SHA extensions and SSE4.1.
bool Supported();

// Compresses Blocks 64-byte blocks of Data into State (the eight words of SHA-256).
void Sha256Compress(uint32_t* State, const uint8_t* Data, size_t Blocks);

} // namespace zemfa::shani
