#include "framework/LargeBlockCache.h"

#include "framework/MemDataTypes.h"
#include "rtl/SysUtils.h"

#include <cstdlib>
#include <mutex>
#include <new>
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
    return AllocRaw(Bytes);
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
