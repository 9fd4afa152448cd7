/*
 * Feeds input to a concrete hash through HashCore and HashFinal, either at once with ComputeHash
 * or piecewise with TransformBlock calls closed by one TransformFinalBlock. Both ways store the
 * digest in FHashValue and then call Initialize, which prepares the object for another message.
 */
#include "framework/ZrHashAlgorithm.h"

#include <algorithm>

namespace zemfa {

THashAlgorithm::~THashAlgorithm() = default;

void THashAlgorithm::CheckRange(const uint8_t* Data, int32_t Offset, int32_t Count) {
    // A null pointer passes with Count 0, so an empty block needs no buffer.
    if (Offset < 0 || Count < 0 || (Data == nullptr && Count > 0))
        throw EArgumentException(SInvalidInputArgs);
}

TBytes THashAlgorithm::ComputeHash(std::span<const uint8_t> Buffer) {
    if (Buffer.size() > size_t(INT32_MAX)) {
        for (size_t Done = 0; Done < Buffer.size();) {
            // HashCore counts in int32_t, so larger buffers go in pieces of at most 1 GiB.
            const size_t N = std::min(Buffer.size() - Done, size_t(1) << 30);
            HashCore(Buffer.data() + Done, 0, int32_t(N));
            Done += N;
        }
    } else {
        HashCore(Buffer.data(), 0, int32_t(Buffer.size()));
    }
    FHashValue = HashFinal();
    Initialize();
    FState = 0;
    return FHashValue;
}

int32_t THashAlgorithm::TransformBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count,
                                       uint8_t* Output, int32_t OutputOffset) {
    CheckRange(Input, InputOffset, Count);
    FState = 1;
    HashCore(Input, InputOffset, Count);
    if (Output != nullptr && Count > 0 && (Input != Output || InputOffset != OutputOffset))
        std::copy_n(Input + InputOffset, Count, Output + OutputOffset);
    return Count;
}

TBytes THashAlgorithm::TransformFinalBlock(const uint8_t* Input, int32_t InputOffset,
                                           int32_t Count) {
    CheckRange(Input, InputOffset, Count);
    HashCore(Input, InputOffset, Count);
    FHashValue = HashFinal();
    Initialize();
    FState = 0;
    // The result is a copy of the input block; the digest stays in FHashValue.
    return Count > 0 ? TBytes(Input + InputOffset, Input + InputOffset + Count) : TBytes();
}

} // namespace zemfa
