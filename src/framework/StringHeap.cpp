#include "framework/StringHeap.h"

#include "framework/MemDataTypes.h"

#include <atomic>

namespace zemfa {

// ---- TStringHeap ----

namespace {
std::atomic<int64_t> GLiveChunks{0};
constexpr int32_t ChunkSize = 64 * 1024;
} // namespace

// Live counts the references to the chunk's buffers: the chunk goes with the last.
struct TStringHeap::TChunk {
    int64_t Live;      // references to buffers not yet released
    int64_t Used;      // bytes carved so far
    int64_t Capacity;  // bytes behind the header
    int64_t Orphan;    // no heap carves from it any more
    int64_t LargeSize; // the size of the one buffer of a chunk of its own
};

namespace {

// Before each buffer, in 4 bytes (a row's short text costs little more than itself):
// how far behind it its chunk starts, in 4-byte steps that keep wide text aligned, and
// its size, or LargeSize for a buffer with a chunk of its own, which keeps the size.
struct TBufHeader {
    uint16_t ChunkSteps;
    uint16_t Size;
};
static_assert(sizeof(TBufHeader) == 4);
constexpr int64_t BufAlign = 4;
constexpr uint16_t LargeSize = 0xFFFF;

TBufHeader* HeaderOf(const void* Buf) {
    return reinterpret_cast<TBufHeader*>(static_cast<uint8_t*>(const_cast<void*>(Buf)) -
                                         sizeof(TBufHeader));
}

} // namespace

TStringHeap::TChunk* TStringHeap::ChunkOf(const void* Buf) {
    return reinterpret_cast<TChunk*>(static_cast<uint8_t*>(const_cast<void*>(Buf)) -
                                     int64_t(HeaderOf(Buf)->ChunkSteps) * BufAlign);
}

TStringHeap::TChunk* TStringHeap::NewChunk(int64_t Capacity, int64_t Orphan) {
    auto* Chunk = static_cast<TChunk*>(AllocRaw(sizeof(TChunk) + size_t(Capacity)));
    *Chunk = TChunk{0, 0, Capacity, Orphan, 0};
    GLiveChunks.fetch_add(1, std::memory_order_relaxed);
    return Chunk;
}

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
    static_assert(sizeof(TChunk) % BufAlign == 0 &&
                  (sizeof(TChunk) + ChunkSize) / BufAlign <= 0xFFFF && ChunkSize / 4 < LargeSize);
    const int64_t Need = AlignUp(int64_t(sizeof(TBufHeader)) + Size, BufAlign);
    TChunk* Chunk;
    const bool Large = Need > ChunkSize / 4;
    if (Large) {
        // A large value gets a chunk of its own that goes with it.
        Chunk = NewChunk(Need, 1);
        Chunk->LargeSize = Size;
    } else {
        if (FCurrent == nullptr || FCurrent->Used + Need > FCurrent->Capacity) {
            Clear();
            FCurrent = NewChunk(ChunkSize, 0);
        }
        Chunk = FCurrent;
    }
    const int64_t At = int64_t(sizeof(TChunk)) + Chunk->Used;
    auto* Header = reinterpret_cast<TBufHeader*>(reinterpret_cast<uint8_t*>(Chunk) + At);
    Chunk->Used += Need;
    ++Chunk->Live;
    *Header = TBufHeader{uint16_t((At + int64_t(sizeof(TBufHeader))) / BufAlign),
                         Large ? LargeSize : uint16_t(Size)};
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
    if (Buf != nullptr) ++ChunkOf(Buf)->Live;
}

void TStringHeap::DisposeBuf(void* Buf) {
    if (Buf == nullptr) return;
    TChunk* Chunk = ChunkOf(Buf);
    if (--Chunk->Live > 0) return;
    if (Chunk->Orphan != 0) {
        std::free(Chunk);
        GLiveChunks.fetch_sub(1, std::memory_order_relaxed);
    } else {
        Chunk->Used = 0; // the heap's current chunk is empty again: reuse it
    }
}

int32_t TStringHeap::BufSize(const void* Buf) {
    if (Buf == nullptr) return 0;
    const uint16_t Size = HeaderOf(Buf)->Size;
    return Size == LargeSize ? int32_t(ChunkOf(Buf)->LargeSize) : Size;
}

} // namespace zemfa
