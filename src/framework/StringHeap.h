// Reference-counted buffers for values kept outside the record.
#pragma once

#include <cstdint>

namespace zemfa {

// ---- String heap ----

// Buffers for values kept outside the record (long strings and bytes). Buffers are
// reference counted (record copies share them) and carved out of shared chunks, so a
// block of rows costs few allocations; the chunk counts the references of all its
// buffers and goes when the last is released.
// Buffers outlive the heap that made them until they are released.
class TStringHeap {
public:
    TStringHeap() = default;
    ~TStringHeap();
    TStringHeap(const TStringHeap&) = delete;
    TStringHeap& operator=(const TStringHeap&) = delete;

    // Size bytes, not cleared, with one reference.
    void* NewBuf(int32_t Size);
    // A copy of Len bytes with a zero byte behind them.
    char* AllocStr(const void* Str, int32_t Len);
    // Like AllocStr after dropping trailing blanks; Len becomes the kept length.
    char* AllocTrimmedStr(const void* Str, int32_t& Len);
    // A copy of Len UTF-16 units with a zero unit behind them.
    char16_t* AllocWideStr(const void* Str, int32_t Len);

    // The reference counting of a buffer; nullptr is ignored.
    static void AddRef(void* Buf);
    static void DisposeBuf(void* Buf);
    static int32_t BufSize(const void* Buf);

    // Lets go of the current chunk; live buffers stay valid until released.
    void Clear();
    // Chunks with live buffers, the current one included (for tests).
    static int64_t LiveChunkCount();

private:
    struct TChunk;
    static TChunk* ChunkOf(const void* Buf);
    static TChunk* NewChunk(int64_t Capacity, int64_t Orphan);
    TChunk* FCurrent = nullptr;
};

} // namespace zemfa
