#include "framework/StringHeap.h"

#include "framework/MemDataTypes.h"

#include <atomic>

namespace zemfa {

// ---- TStringHeap ----

namespace {
std::atomic<int64_t> GLiveChunks{0};
constexpr int32_t ChunkSize = 64 * 1024;
} // namespace

struct TStringHeap::TChunk {
    int64_t Live;     // buffers not yet released
    int64_t Used;     // bytes carved so far
    int64_t Capacity; // bytes behind the header
    int64_t Orphan;   // no heap carves from it any more
};

namespace {

struct TBufHeader {
    void* Chunk;
    int32_t RefCount;
    int32_t Size;
};
static_assert(sizeof(TBufHeader) == 16);

TBufHeader* HeaderOf(const void* Buf) {
    return reinterpret_cast<TBufHeader*>(static_cast<uint8_t*>(const_cast<void*>(Buf)) -
                                         sizeof(TBufHeader));
}

} // namespace

TStringHeap::~TStringHeap() {
    Clear();
}

void TStringHeap::Clear() {
    if (FCurrent == nullptr) return;
    if (FCurrent->Live == 0) {
        std::free(FCurrent);
        GLiveChunks.fetch_sub(1, std::memory_order_relaxed);
    } else {
        FCurrent->Orphan = 1;
    }
    FCurrent = nullptr;
}

int64_t TStringHeap::LiveChunkCount() {
    return GLiveChunks.load(std::memory_order_relaxed);
}

void* TStringHeap::NewBuf(int32_t Size) {
    if (Size < 0) throw EArgumentOutOfRangeException("Negative buffer size");
    const int64_t Need = AlignUp(int64_t(sizeof(TBufHeader)) + Size, 8);
    TChunk* Chunk;
    if (Need > ChunkSize / 4) {
        // A large value gets a chunk of its own that goes with it.
        Chunk = static_cast<TChunk*>(AllocRaw(sizeof(TChunk) + size_t(Need)));
        *Chunk = TChunk{0, 0, Need, 1};
        GLiveChunks.fetch_add(1, std::memory_order_relaxed);
    } else {
        if (FCurrent == nullptr || FCurrent->Used + Need > FCurrent->Capacity) {
            Clear();
            FCurrent = static_cast<TChunk*>(AllocRaw(sizeof(TChunk) + ChunkSize));
            *FCurrent = TChunk{0, 0, ChunkSize, 0};
            GLiveChunks.fetch_add(1, std::memory_order_relaxed);
        }
        Chunk = FCurrent;
    }
    auto* Header =
        reinterpret_cast<TBufHeader*>(reinterpret_cast<uint8_t*>(Chunk + 1) + Chunk->Used);
    Chunk->Used += Need;
    ++Chunk->Live;
    *Header = TBufHeader{Chunk, 1, Size};
    return Header + 1;
}

char* TStringHeap::AllocStr(const void* Str, int32_t Len) {
    auto* Buf = static_cast<char*>(NewBuf(Len + 1));
    if (Len > 0) std::memcpy(Buf, Str, size_t(Len));
    Buf[Len] = '\0';
    return Buf;
}

char* TStringHeap::AllocTrimmedStr(const void* Str, int32_t& Len) {
    const auto* Text = static_cast<const char*>(Str);
    while (Len > 0 && Text[Len - 1] == ' ')
        --Len;
    return AllocStr(Str, Len);
}

char16_t* TStringHeap::AllocWideStr(const void* Str, int32_t Len) {
    auto* Buf = static_cast<char16_t*>(NewBuf((Len + 1) * 2));
    if (Len > 0) std::memcpy(Buf, Str, size_t(Len) * 2);
    Buf[Len] = u'\0';
    return Buf;
}

void TStringHeap::AddRef(void* Buf) {
    if (Buf != nullptr) ++HeaderOf(Buf)->RefCount;
}

void TStringHeap::DisposeBuf(void* Buf) {
    if (Buf == nullptr) return;
    TBufHeader* Header = HeaderOf(Buf);
    if (--Header->RefCount > 0) return;
    auto* Chunk = static_cast<TChunk*>(Header->Chunk);
    if (--Chunk->Live > 0) return;
    if (Chunk->Orphan != 0) {
        std::free(Chunk);
        GLiveChunks.fetch_sub(1, std::memory_order_relaxed);
    } else {
        Chunk->Used = 0; // the heap's current chunk is empty again: reuse it
    }
}

int32_t TStringHeap::BufSize(const void* Buf) {
    return Buf == nullptr ? 0 : HeaderOf(Buf)->Size;
}

} // namespace zemfa
