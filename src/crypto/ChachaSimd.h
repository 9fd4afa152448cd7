// ChaCha20 key stream for several blocks at once with AVX2, behind a run-time check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemfa::chachasimd {

bool Supported();
// XORs the key stream of Blocks 64-byte blocks (a multiple of 8) into Data; State's
// counter word is the first block's and is not changed.
void XorBlocks8(const uint32_t* State, uint8_t* Data, size_t Blocks);

} // namespace zemfa::chachasimd
