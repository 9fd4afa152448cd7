/*
 * Bounds test behind the byte-array reads, reporting a bad range as ArgumentException with the
 * size, index and array length.
 */
#include "foundation/BitConverter.h"

#include "foundation/BoxwoodExceptions.h"

namespace zemfa {

void BitConverter::CheckRange(const TBytes& Source, int32_t Index, size_t Size) {
    // Negative is tested first: cast to size_t, -1 plus 4 would wrap to 3 and pass.
    if (Index < 0 || static_cast<size_t>(Index) + Size > Source.size())
        throw ArgumentException("Cannot read " + std::to_string(Size) + " bytes at index " +
                                std::to_string(Index) + " of an array of " +
                                std::to_string(Source.size()) + " bytes");
}

} // namespace zemfa
