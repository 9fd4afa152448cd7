// Blob values kept in the framework's memory as a list of pieces.
#pragma once

#include "framework/SharedObject.h"
#include "rtl/SysUtils.h"

#include <cstdint>

namespace zemfa {

// One piece of a blob value: a header followed by Size bytes, of which Used hold data.
struct TPieceHeader {
    TPieceHeader* Prev;
    TPieceHeader* Next;
    int32_t Size;
    int32_t Used;
    void* Blob;
    void* Reserved;
};
using PPieceHeader = TPieceHeader*;

// Pieces of large values have this many data bytes (with the header, 4 MiB); freed ones
// are kept for the next large value in the large block cache.
inline constexpr int32_t LargePieceBytes = (4 << 20) - static_cast<int32_t>(sizeof(TPieceHeader));

// A blob value kept in the framework's memory as a list of pieces. Text of a Unicode
// blob is UTF-16; of any other blob, 8-bit bytes.
class TBlob : public TSharedObject {
public:
    explicit TBlob(bool IsUnicode = false) : FIsUnicode(IsUnicode) {}

    bool IsUnicode() const { return FIsUnicode; }
    virtual void SetIsUnicode(bool Value) { FIsUnicode = Value; }
    int32_t GetPieceSize() const { return FPieceSize; }
    void SetPieceSize(int32_t Value);

    // A new piece of Size bytes (Used 0), not yet in the list.
    PPieceHeader AllocPiece(int32_t Size);
    void AppendPiece(PPieceHeader Piece);
    // Unlinks the piece when it is in the list, then frees it.
    void FreePiece(PPieceHeader Piece);
    PPieceHeader FirstPiece() const { return FFirstPiece; }
    PPieceHeader LastPiece() const { return FLastPiece; }
    static void* PieceData(PPieceHeader Piece) { return Piece + 1; }
    // Compresses a piece when compression is on; the base keeps pieces as they are.
    virtual void CompressPiece(PPieceHeader& /*Piece*/) {}

    virtual int64_t GetSize() const;
    // Copies up to Count bytes from Position; the bytes read. Position beyond the end
    // reads nothing; a negative one raises.
    virtual int64_t Read(int64_t Position, int64_t Count, void* Dest) const;
    // Writes Count bytes at Position (at most the current size), growing the value.
    virtual void Write(int64_t Position, int64_t Count, const void* Source);
    virtual void Truncate(int64_t Length);
    virtual void Clear();
    bool IsEmpty() const { return GetSize() == 0; }

    TBytes AsBytes() const;
    // The text as UTF-8: Unicode blobs are converted, others returned byte for byte.
    String AsString() const;
    WideString AsWideString() const;

    // Line ends for readers that expect CR LF: every LF not already behind a CR becomes
    // CR LF (UTF-16 units in a Unicode blob). AddCR converts this value and marks it
    // modified; AddCRTo writes the converted value into Dest (cleared first, taking this
    // blob's Unicode setting) and leaves this one as it is, for a value others share.
    void AddCR();
    void AddCRTo(TBlob& Dest) const;
    // The state flag of the value: set when the value was changed through the record
    // store (a written field value, AddCR). Callers that change the value only for
    // reading save it before and restore it after.
    bool GetModified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

protected:
    ~TBlob() override;

private:
    PPieceHeader FFirstPiece = nullptr;
    PPieceHeader FLastPiece = nullptr;
    int32_t FPieceSize = 64 * 1024 - static_cast<int32_t>(sizeof(TPieceHeader));
    bool FIsUnicode = false;
    bool FModified = false;
};

// A blob whose pieces may be compressed; compression itself is not built in, so
// Compress keeps the pieces as they are and the value reads the same.
class TCompressedBlob : public TBlob {
public:
    using TBlob::TBlob;
    virtual void Compress() {}
    // Marked for compression (client side when read, server side when written); the
    // value reads the same either way.
    bool GetCompressed() const { return FCompressed; }
    void SetCompressed(bool Value) { FCompressed = Value; }

protected:
    ~TCompressedBlob() override = default;

private:
    bool FCompressed = false;
};

} // namespace zemfa
