// Byte copies between word arrays, the key-schedule buffer and byte arrays.
#pragma once

#include "foundation/ZrTypes.h"

#include <span>

namespace zemfa {

// Class-level operations only. BlockCopy offsets and Count are in bytes whatever the
// element type; overlapping ranges copy as if through a temporary buffer; a range
// outside either side raises ArgumentException before anything is copied.
class Buffer {
public:
    Buffer() = delete;

    using TWordSource = std::span<const uint32_t>;
    using TWordDest = std::span<uint32_t>;

    static void BlockCopy(TWordSource Src, int32_t SrcOffset, TWordDest Dst, int32_t DstOffset,
                          int32_t Count);
    static void BlockCopy(TWordSource Src, int32_t SrcOffset, TCardinalConstArray& Dst,
                          int32_t DstOffset, int32_t Count);
    static void BlockCopy(TWordSource Src, int32_t SrcOffset, TBytes& Dst, int32_t DstOffset,
                          int32_t Count);
    static void BlockCopy(const TCardinalConstArray& Src, int32_t SrcOffset,
                          TCardinalConstArray& Dst, int32_t DstOffset, int32_t Count);
    static void BlockCopy(const TCardinalConstArray& Src, int32_t SrcOffset, TBytes& Dst,
                          int32_t DstOffset, int32_t Count);
    static void BlockCopy(const TBytes& Src, int32_t SrcOffset, TWordDest Dst, int32_t DstOffset,
                          int32_t Count);
    static void BlockCopy(const TBytes& Src, int32_t SrcOffset, TCardinalConstArray& Dst,
                          int32_t DstOffset, int32_t Count);
    static void BlockCopy(const TBytes& Src, int32_t SrcOffset, TBytes& Dst, int32_t DstOffset,
                          int32_t Count);

    // The byte at Ptr + Index; not checked.
    static uint8_t GetByte(const void* Ptr, int32_t Index) {
        return static_cast<const uint8_t*>(Ptr)[Index];
    }
    static void SetByte(void* Ptr, int32_t Index, uint8_t Value) {
        static_cast<uint8_t*>(Ptr)[Index] = Value;
    }

private:
    static void Copy(const void* Src, size_t SrcSize, int32_t SrcOffset, void* Dst, size_t DstSize,
                     int32_t DstOffset, int32_t Count);
};

} // namespace zemfa
