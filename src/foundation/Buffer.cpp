/*
 * Every BlockCopy overload reduces its two containers to a pointer and a size in bytes and passes
 * them to Copy, which alone validates and moves the data. The overloads differ only in how they
 * obtain the byte size. Both ranges are tested before the first byte is written, so a failed call
 * leaves the destination unchanged.
 */
#include "foundation/Buffer.h"

#include "foundation/BoxwoodExceptions.h"

#include <cstring>

namespace zemfa {

namespace {

// Count must already be known to be non-negative. With Size 8, offset 6 and count 2 fit, while
// offset 7 and count 2 reach 9 and do not. An offset equal to Size is accepted when Count is 0.
bool Outside(size_t Size, int32_t Offset, int32_t Count) {
    return Offset < 0 || static_cast<size_t>(Offset) + static_cast<size_t>(Count) > Size;
}

} // namespace

void Buffer::Copy(const void* Src, size_t SrcSize, int32_t SrcOffset, void* Dst, size_t DstSize,
                  int32_t DstOffset, int32_t Count) {
    // Comes before Outside, where a count of -1 would be cast to a huge value and, with offset 4,
    // wrap round to 3.
    if (Count < 0) throw ArgumentException("Negative byte count " + std::to_string(Count));
    if (Outside(SrcSize, SrcOffset, Count) || Outside(DstSize, DstOffset, Count))
        throw ArgumentException("Block copy of " + std::to_string(Count) + " bytes from offset " +
                                std::to_string(SrcOffset) + " (of " + std::to_string(SrcSize) +
                                ") to offset " + std::to_string(DstOffset) + " (of " +
                                std::to_string(DstSize) + ") is out of range");
    // An empty copy still has its offsets checked above. Leaving here keeps memmove from being
    // given the null pointer that an empty array may return.
    if (Count == 0) return;
    // memmove, not memcpy, because source and destination may be overlapping parts of one array.
    std::memmove(static_cast<char*>(Dst) + DstOffset, static_cast<const char*>(Src) + SrcOffset,
                 static_cast<size_t>(Count));
}

// size_bytes, not size, since the limits are in bytes: a span of 4 words allows offsets and counts
// up to 16.
void Buffer::BlockCopy(TWordSource Src, int32_t SrcOffset, TWordDest Dst, int32_t DstOffset,
                       int32_t Count) {
    Copy(Src.data(), Src.size_bytes(), SrcOffset, Dst.data(), Dst.size_bytes(), DstOffset, Count);
}

// sizeof gives the byte size of the fixed array, whose elements lie inside the object; it would be
// wrong for a container that keeps them elsewhere.
void Buffer::BlockCopy(TWordSource Src, int32_t SrcOffset, TCardinalConstArray& Dst,
                       int32_t DstOffset, int32_t Count) {
    Copy(Src.data(), Src.size_bytes(), SrcOffset, Dst.data(), sizeof Dst, DstOffset, Count);
}

void Buffer::BlockCopy(TWordSource Src, int32_t SrcOffset, TBytes& Dst, int32_t DstOffset,
                       int32_t Count) {
    Copy(Src.data(), Src.size_bytes(), SrcOffset, Dst.data(), Dst.size(), DstOffset, Count);
}

void Buffer::BlockCopy(const TCardinalConstArray& Src, int32_t SrcOffset, TCardinalConstArray& Dst,
                       int32_t DstOffset, int32_t Count) {
    Copy(Src.data(), sizeof Src, SrcOffset, Dst.data(), sizeof Dst, DstOffset, Count);
}

void Buffer::BlockCopy(const TCardinalConstArray& Src, int32_t SrcOffset, TBytes& Dst,
                       int32_t DstOffset, int32_t Count) {
    Copy(Src.data(), sizeof Src, SrcOffset, Dst.data(), Dst.size(), DstOffset, Count);
}

// For TBytes, size is already the byte count, so only the word side needs converting.
void Buffer::BlockCopy(const TBytes& Src, int32_t SrcOffset, TWordDest Dst, int32_t DstOffset,
                       int32_t Count) {
    Copy(Src.data(), Src.size(), SrcOffset, Dst.data(), Dst.size_bytes(), DstOffset, Count);
}

void Buffer::BlockCopy(const TBytes& Src, int32_t SrcOffset, TCardinalConstArray& Dst,
                       int32_t DstOffset, int32_t Count) {
    Copy(Src.data(), Src.size(), SrcOffset, Dst.data(), sizeof Dst, DstOffset, Count);
}

void Buffer::BlockCopy(const TBytes& Src, int32_t SrcOffset, TBytes& Dst, int32_t DstOffset,
                       int32_t Count) {
    Copy(Src.data(), Src.size(), SrcOffset, Dst.data(), Dst.size(), DstOffset, Count);
}

} // namespace zemfa
