#include "framework/LargeBlockCache.h"

#include "framework/MemDataTypes.h"
#include "rtl/SysUtils.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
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

// A large block is filled whole right after it is taken: its fresh pages are mapped in
// one call rather than by a fault for every 4 KiB. Small pages on purpose: on virtual
// machines that hand free memory back to their host, large pages come from exactly the
// blocks the host must map again, at many times the cost.
void* NewLargeBlock(size_t Bytes) {
    void* Block = AllocRaw(Bytes);
#ifdef MADV_POPULATE_WRITE
    const auto Page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t From = (uintptr_t(Block) + Page - 1) & ~(Page - 1);
    const uintptr_t To = (uintptr_t(Block) + Bytes) & ~(Page - 1);
    // Advice only: an older kernel refuses it, and the pages fault in as they are written.
    if (To > From) madvise(reinterpret_cast<void*>(From), To - From, MADV_POPULATE_WRITE);
#endif
    return Block;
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
