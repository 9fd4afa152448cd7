// Freed large blocks of memory kept for the next large value of the same size: blob
// pieces and parameter arrays. A value built again then reuses memory that is mapped
// already, instead of meeting a page fault for every 4 KiB of fresh memory (most of the
// cost of moving a large value through memory once), since the C library gives large
// freed blocks back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace zemfa {

// Blocks from this size on go through the cache; smaller ones stay with the C library.
inline constexpr size_t LargeBlockMinBytes = size_t{1} << 20;

// A kept block of exactly Bytes, else a new one; raises EOutOfMemory.
void* TakeLargeBlock(size_t Bytes);
// Keeps the block of Bytes for reuse while the cache has room, else frees it.
void GiveLargeBlock(void* Block, size_t Bytes);

// Bytes of freed large blocks kept for reuse (64 MiB unless set; 0 keeps none).
int64_t GetLargeBlockCacheLimit();
// Lowering the limit frees what is kept beyond it at once.
void SetLargeBlockCacheLimit(int64_t Bytes);

// For containers of values that can grow large: their large buffers come from the cache.
template <typename T> struct TLargeBlockAllocator {
    using value_type = T;
    static_assert(alignof(T) <= alignof(std::max_align_t), "blocks have malloc's alignment");

    TLargeBlockAllocator() = default;
    template <typename U> TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t Count) {
        if (Count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t Bytes = Count * sizeof(T);
        if (Bytes < LargeBlockMinBytes) return static_cast<T*>(::operator new(Bytes));
        return static_cast<T*>(TakeLargeBlock(Bytes));
    }
    void deallocate(T* Block, size_t Count) noexcept {
        const size_t Bytes = Count * sizeof(T);
        if (Bytes < LargeBlockMinBytes)
            ::operator delete(Block);
        else
            GiveLargeBlock(Block, Bytes);
    }
    template <typename U> bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace zemfa
