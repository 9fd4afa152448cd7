/*
 * Tests CPUID leaf 7 for the SHA extensions and for VAES together with VPCLMULQDQ, reading the
 * leaf again on each call.
 */
#include "framework/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace zemfa::cpu {

namespace {

struct TLeaf7 {
    unsigned Ebx = 0;
    unsigned Ecx = 0;
};

TLeaf7 ReadLeaf7() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
    if (__get_cpuid_count(7, 0, &Eax, &Ebx, &Ecx, &Edx)) return {Ebx, Ecx};
#endif
    // Reached on other architectures or without leaf 7; zero bits make both tests false.
    return {};
}

} // namespace

bool HasSha() {
    return (ReadLeaf7().Ebx & (1u << 29)) != 0;
}

bool HasVaesAndVpclmulqdq() {
    const unsigned Both = (1u << 9) | (1u << 10);
    return (ReadLeaf7().Ecx & Both) == Both;
}

} // namespace zemfa::cpu
