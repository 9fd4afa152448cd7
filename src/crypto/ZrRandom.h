// Key and IV material from the operating system's cryptographic random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemfa {

// Fills Buffer from getrandom; raises when the source fails (never falls back to a
// weaker generator).
void SecureRandomBytes(uint8_t* Buffer, size_t Count);

} // namespace zemfa
