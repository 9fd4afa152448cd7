#include "framework/LargeBlockCache.h"

#include "framework/MemDataTypes.h"
#include "rtl/SysUtils.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace zemfa {

namespace {

struct TKeptBlock {
    void* Block;
    size_t Bytes;
};

// Never destroyed, so that values freed while the process ends still find it; what it
// keeps stays reachable from it.
struct TLargeBlockCache {
    std::mutex Lock;
    std::vector<TKeptBlock> Blocks; // the oldest first
    int64_t Kept = 0;
    int64_t Limit = int64_t{64} << 20;

    // Frees the oldest blocks until Bytes more fit the limit: a size that does not come
    // again so gives way to the ones in use.
    void MakeRoom(size_t Bytes) {
        size_t Count = 0;
        for (; Count < Blocks.size() && Kept + int64_t(Bytes) > Limit; ++Count) {
            std::free(Blocks[Count].Block);
            Kept -= int64_t(Blocks[Count].Bytes);
        }
        Blocks.erase(Blocks.begin(), Blocks.begin() + std::ptrdiff_t(Count));
    }
};

TLargeBlockCache& Cache() {
    static TLargeBlockCache* Instance = new TLargeBlockCache;
    return *Instance;
}

// Fresh memory of 2 MiB and more faults in large pages where the system offers them:
// one fault for 2 MiB instead of 512, which is most of the first fill's cost where free
// memory is short. Elsewhere, or when the aligned block is refused, plain malloc.
void* NewLargeBlock(size_t Bytes) {
#ifdef MADV_HUGEPAGE
    constexpr size_t HugePage = size_t{2} << 20;
    if (Bytes >= HugePage) {
        const size_t Rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
        if (void* Block = std::aligned_alloc(HugePage, Rounded)) {
            // Advice only: where it is refused the block keeps small pages.
            madvise(Block, Rounded, MADV_HUGEPAGE);
            return Block;
        }
    }
#endif
    return AllocRaw(Bytes);
}

} // namespace

void* TakeLargeBlock(size_t Bytes) {
    {
        TLargeBlockCache& C = Cache();
        std::lock_guard<std::mutex> Guard(C.Lock);
        // The newest first: the one most likely still in the processor's caches.
        for (size_t I = C.Blocks.size(); I-- > 0;) {
            if (C.Blocks[I].Bytes != Bytes) continue;
            void* Block = C.Blocks[I].Block;
            C.Blocks.erase(C.Blocks.begin() + std::ptrdiff_t(I));
            C.Kept -= int64_t(Bytes);
            return Block;
        }
    }
    return NewLargeBlock(Bytes);
}

void GiveLargeBlock(void* Block, size_t Bytes) {
    if (Block == nullptr) return;
    TLargeBlockCache& C = Cache();
    std::lock_guard<std::mutex> Guard(C.Lock);
    if (int64_t(Bytes) > C.Limit) {
        std::free(Block);
        return;
    }
    C.MakeRoom(Bytes);
    try {
        C.Blocks.push_back({Block, Bytes});
    } catch (const std::bad_alloc&) { // freeing must not fail
        std::free(Block);
        return;
    }
    C.Kept += int64_t(Bytes);
}

int64_t GetLargeBlockCacheLimit() {
    TLargeBlockCache& C = Cache();
    std::lock_guard<std::mutex> Guard(C.Lock);
    return C.Limit;
}

void SetLargeBlockCacheLimit(int64_t Bytes) {
    if (Bytes < 0)
        throw EArgumentOutOfRangeException("Large block cache limit must not be negative");
    TLargeBlockCache& C = Cache();
    std::lock_guard<std::mutex> Guard(C.Lock);
    C.Limit = Bytes;
    C.MakeRoom(0);
}

} // namespace zemfa
