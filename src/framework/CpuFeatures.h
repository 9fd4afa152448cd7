// Processor extensions that the compilers' __builtin_cpu_supports does not name alike
// (clang 14 knows neither sha nor vaes), read from CPUID leaf 7 directly.
#pragma once

namespace zemfa::cpu {

// The SHA-256 instructions (SHA-NI).
bool HasSha();
// AES and carry-less multiplication on 256- and 512-bit registers.
bool HasVaesAndVpclmulqdq();

} // namespace zemfa::cpu
