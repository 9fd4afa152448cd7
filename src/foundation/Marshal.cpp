/*
 * Heap blocks come straight from the C allocator, and strings and byte arrays are copied to and
 * from raw addresses with memcpy. Sizes pass through one check before allocation, and array ranges
 * through another before copying, so bad values raise ArgumentException. Nothing is tracked here:
 * the caller owns each block until FreeHGlobal and must know how much memory lies behind a
 * pointer.
 */
#include "foundation/Marshal.h"

#include "foundation/BoxwoodExceptions.h"

#include <cstdlib>

namespace zemfa {

namespace {

size_t CheckedSize(intptr_t Size) {
    // Size 0 becomes 1 for realloc too, where a zero size could free the block instead of resizing
    // it.
    if (Size < 0) throw ArgumentException("Negative memory block size " + std::to_string(Size));
    // malloc(0) may give a null pointer; a block is always a real address.
    return Size == 0 ? 1 : static_cast<size_t>(Size);
}

void CheckRange(const TBytes& Bytes, int32_t StartIndex, int32_t Length) {
    // The sum is taken in 64 bits, so 2147483647 + 1 is rejected instead of wrapping negative.
    // Length is not tested for a negative value; both callers return first when it is below 1.
    if (StartIndex < 0 ||
        static_cast<int64_t>(StartIndex) + Length > static_cast<int64_t>(Bytes.size()))
        throw ArgumentException("Byte range " + std::to_string(StartIndex) + " + " +
                                std::to_string(Length) + " is outside the array of " +
                                std::to_string(Bytes.size()) + " bytes");
}

} // namespace

void* Marshal::AllocHGlobal(intptr_t Size) {
    void* Block = std::malloc(CheckedSize(Size));
    if (Block == nullptr) throw EOutOfMemory("Out of memory");
    return Block;
}

void* Marshal::ReallocHGlobal(void* Block, intptr_t Size) {
    void* NewBlock = std::realloc(Block, CheckedSize(Size));
    // A failed realloc leaves the old block allocated, so the caller still owns Block after this
    // exception. On success only the returned address may be used.
    if (NewBlock == nullptr) throw EOutOfMemory("Out of memory");
    return NewBlock;
}

void Marshal::FreeHGlobal(void* Block) {
    std::free(Block);
}

AnsiString Marshal::PtrToStringAnsi(const void* Ptr) {
    AnsiString Result;
    Result.SetPtr(static_cast<const char*>(Ptr));
    return Result;
}

AnsiString Marshal::PtrToStringAnsi(const void* Ptr, int32_t Len) {
    AnsiString Result;
    if (Len < 1) return Result;
    Result.SetLength(Len);
    std::memcpy(Result.Ptr(), Ptr, static_cast<size_t>(Len));
    return Result;
}

WideString Marshal::PtrToStringUni(const void* Ptr) {
    // The text may be unaligned: look at each code unit through memcpy.
    const char* P = static_cast<const char*>(Ptr);
    int32_t Len = 0;
    // Len ends as the count of code units before the zero: for "ab" it stops at 2, and 4 bytes are
    // copied.
    for (;; ++Len) {
        char16_t Unit;
        std::memcpy(&Unit, P + 2 * static_cast<size_t>(Len), sizeof Unit);
        if (Unit == 0) break;
    }
    return PtrToStringUni(Ptr, Len);
}

WideString Marshal::PtrToStringUni(const void* Ptr, int32_t Len) {
    if (Len < 1) return WideString();
    WideString Result(static_cast<size_t>(Len), u'\0');
    std::memcpy(Result.data(), Ptr, 2 * static_cast<size_t>(Len));
    return Result;
}

void Marshal::Copy(const TBytes& Source, int32_t StartIndex, void* Destination, int32_t Length) {
    if (Length < 1) return;
    CheckRange(Source, StartIndex, Length);
    std::memcpy(Destination, Source.data() + StartIndex, static_cast<size_t>(Length));
}

void Marshal::Copy(const void* Source, TBytes& Destination, int32_t StartIndex, int32_t Length) {
    // Returning before the check means an empty copy never raises, even with a StartIndex outside
    // the array. Destination is not resized; it must already hold the range.
    if (Length < 1) return;
    CheckRange(Destination, StartIndex, Length);
    std::memcpy(Destination.data() + StartIndex, Source, static_cast<size_t>(Length));
}

} // namespace zemfa
