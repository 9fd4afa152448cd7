// Freed large blocks of memory kept for the next large value of the same size: blob
// pieces, parameter arrays and array columns' elements. A value built again then reuses
// memory that is mapped already, instead of meeting a page fault for every 4 KiB of fresh
// memory (most of the cost of moving a large value through memory once), since the C
// library gives large freed blocks back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace zemfa {

// Blocks from this size on go through the cache; smaller ones stay with the C library.
inline constexpr size_t LargeBlockMinBytes = size_t{1} << 20;
// The C library's default size from which it maps every block afresh: an array column's
// elements, read whole again and again, keep their blocks from here on.
inline constexpr size_t MappedBlockMinBytes = size_t{128} << 10;

// A kept block of exactly Bytes, else a new one; raises EOutOfMemory.
void* TakeLargeBlock(size_t Bytes);
// Keeps the block of Bytes for reuse while the cache has room, else frees it.
void GiveLargeBlock(void* Block, size_t Bytes);

// Bytes of freed large blocks kept for reuse (64 MiB unless set; 0 keeps none).
int64_t GetLargeBlockCacheLimit();
// Lowering the limit frees what is kept beyond it at once.
void SetLargeBlockCacheLimit(int64_t Bytes);

// For containers of values that can grow large: their buffers of MinBytes and more come
// from the cache.
template <typename T, size_t MinBytes = LargeBlockMinBytes> struct TLargeBlockAllocator {
    using value_type = T;
    static_assert(alignof(T) <= alignof(std::max_align_t), "blocks have malloc's alignment");
    template <typename U> struct rebind { using other = TLargeBlockAllocator<U, MinBytes>; };

    TLargeBlockAllocator() = default;
    template <typename U> TLargeBlockAllocator(const TLargeBlockAllocator<U, MinBytes>&) noexcept {}

    T* allocate(size_t Count) {
        if (Count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t Bytes = Count * sizeof(T);
        if (Bytes < MinBytes) return static_cast<T*>(::operator new(Bytes));
        return static_cast<T*>(TakeLargeBlock(Bytes));
    }
    void deallocate(T* Block, size_t Count) noexcept {
        const size_t Bytes = Count * sizeof(T);
        if (Bytes < MinBytes)
            ::operator delete(Block);
        else
            GiveLargeBlock(Block, Bytes);
    }
    template <typename U> bool operator==(const TLargeBlockAllocator<U, MinBytes>&) const noexcept {
        return true;
    }
};

} // namespace zemfa
