/*
 * Keeps a value as a doubly linked chain of blocks, each a header with its bytes directly behind
 * it. A byte's position is the sum of the Used counts before it, so reading, writing and
 * truncating walk the chain from the front, and GetSize adds the counts up again on each call.
 * Write overwrites what exists, fills the last piece, then links new pieces through AllocPiece and
 * AppendPiece; FreePiece takes them out again. The text conversions and AddCR work on a flat copy
 * from AsBytes.
 */
#include "framework/Blob.h"

#include "framework/LargeBlockCache.h"
#include "framework/MemDataTypes.h"
#include "rtl/Encoding.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zemfa {

namespace {

constexpr size_t LargeBlockBytes = sizeof(TPieceHeader) + size_t(LargePieceBytes);

} // namespace

// ---- TBlob ----

TBlob::~TBlob() {
    // In a destructor this runs TBlob's own Clear, even for an object of a derived class.
    Clear();
}

void TBlob::SetPieceSize(int32_t Value) {
    if (Value < 1) throw EArgumentOutOfRangeException("Piece size must be positive");
    FPieceSize = Value;
}

PPieceHeader TBlob::AllocPiece(int32_t Size) {
    if (Size < 0) throw EArgumentOutOfRangeException("Negative piece size");
    const size_t Bytes = sizeof(TPieceHeader) + size_t(Size);
    // Only a block of exactly LargeBlockBytes comes from the cache. FreePiece decides by Size
    // where a block goes back to, so Size must stay as it is set here.
    void* Block = Bytes == LargeBlockBytes ? TakeLargeBlock(Bytes) : AllocRaw(Bytes);
    auto* Piece = static_cast<PPieceHeader>(Block);
    *Piece = TPieceHeader{nullptr, nullptr, Size, 0, nullptr, nullptr};
    return Piece;
}

void TBlob::AppendPiece(PPieceHeader Piece) {
    Piece->Blob = this;
    Piece->Next = nullptr;
    Piece->Prev = FLastPiece;
    if (FLastPiece != nullptr)
        FLastPiece->Next = Piece;
    else
        FFirstPiece = Piece;
    FLastPiece = Piece;
}

void TBlob::FreePiece(PPieceHeader Piece) {
    if (Piece == nullptr) return;
    // Blob marks the owner: it is null until AppendPiece sets it, so a piece that was never linked
    // skips the unlinking and is only freed.
    if (Piece->Blob == this) {
        (Piece->Prev ? Piece->Prev->Next : FFirstPiece) = Piece->Next;
        (Piece->Next ? Piece->Next->Prev : FLastPiece) = Piece->Prev;
    }
    if (Piece->Size == LargePieceBytes)
        GiveLargeBlock(Piece, LargeBlockBytes);
    else
        std::free(Piece);
}

int64_t TBlob::GetSize() const {
    int64_t Size = 0;
    for (PPieceHeader Piece = FFirstPiece; Piece != nullptr; Piece = Piece->Next)
        Size += Piece->Used;
    return Size;
}

int64_t TBlob::Read(int64_t Position, int64_t Count, void* Dest) const {
    if (Position < 0 || Count < 0) throw EArgumentOutOfRangeException(SInvalidBlobPosition);
    auto* Out = static_cast<uint8_t*>(Dest);
    int64_t Done = 0;
    int64_t Start = 0;
    for (PPieceHeader Piece = FFirstPiece; Piece != nullptr && Done < Count; Piece = Piece->Next) {
        const int64_t End = Start + Piece->Used;
        // Start and End are the piece's range within the value. With pieces of 4 and 6 used bytes,
        // reading 5 from position 3 takes 1 byte of the first (From 3, End 4), then 4 of the
        // second (From 4, End 10).
        const int64_t From = std::max(Position + Done, Start);
        if (From < End) {
            const int64_t Len = std::min(End - From, Count - Done);
            std::memcpy(Out + Done, static_cast<uint8_t*>(PieceData(Piece)) + (From - Start),
                        size_t(Len));
            Done += Len;
        }
        Start = End;
    }
    return Done;
}

void TBlob::Write(int64_t Position, int64_t Count, const void* Source) {
    const int64_t Size = GetSize();
    if (Position < 0 || Position > Size || Count < 0)
        throw EArgumentOutOfRangeException(SInvalidBlobPosition);
    const auto* In = static_cast<const uint8_t*>(Source);
    int64_t Done = 0;
    int64_t Pos = Position;
    int64_t Start = 0;
    // Bytes that exist already are overwritten in place.
    for (PPieceHeader Piece = FFirstPiece; Piece != nullptr && Done < Count; Piece = Piece->Next) {
        const int64_t End = Start + Piece->Used;
        if (Pos < End) {
            const int64_t Len = std::min(End - Pos, Count - Done);
            std::memcpy(static_cast<uint8_t*>(PieceData(Piece)) + (Pos - Start), In + Done,
                        size_t(Len));
            Done += Len;
            Pos += Len;
        }
        Start = End;
    }
    // The rest is appended: first into the free room of the last piece.
    if (Done < Count && FLastPiece != nullptr && FLastPiece->Used < FLastPiece->Size) {
        // Only the last piece may grow, because more used bytes in an earlier one would shift the
        // position of everything behind it.
        const int64_t Len = std::min<int64_t>(FLastPiece->Size - FLastPiece->Used, Count - Done);
        std::memcpy(static_cast<uint8_t*>(PieceData(FLastPiece)) + FLastPiece->Used, In + Done,
                    size_t(Len));
        FLastPiece->Used += static_cast<int32_t>(Len);
        Done += Len;
    }
    while (Done < Count) {
        // Pieces grow with the value up to the piece size, so appends cost linear time
        // and a small value keeps a small piece.
        const int64_t Remaining = Count - Done;
        // A piece is at least as large as the bytes left or the value so far, capped at
        // FPieceSize. Three appends of 10 bytes to an empty blob allocate 10, 10 and 20 bytes, the
        // last with 10 free for the next append.
        const int64_t Grown =
            std::max<int64_t>(Remaining, std::min<int64_t>(Size + Done, FPieceSize));
        const auto PieceSize = static_cast<int32_t>(std::min<int64_t>(Grown, FPieceSize));
        PPieceHeader Piece = AllocPiece(PieceSize);
        const int64_t Len = std::min<int64_t>(PieceSize, Remaining);
        std::memcpy(PieceData(Piece), In + Done, size_t(Len));
        Piece->Used = static_cast<int32_t>(Len);
        AppendPiece(Piece);
        Done += Len;
    }
}

void TBlob::Truncate(int64_t Length) {
    if (Length < 0) throw EArgumentOutOfRangeException(SInvalidBlobPosition);
    int64_t Start = 0;
    PPieceHeader Piece = FFirstPiece;
    while (Piece != nullptr) {
        // Read before FreePiece, which gives the header away together with the data.
        PPieceHeader Next = Piece->Next;
        const int64_t Used = Piece->Used;
        // With pieces of 4 and 6 used bytes, a Length of 4 frees the second, while 7 cuts its Used
        // to 3 and leaves the room for a later Write. A Length past the end changes nothing.
        if (Start >= Length)
            FreePiece(Piece);
        else if (Start + Used > Length)
            Piece->Used = static_cast<int32_t>(Length - Start);
        Start += Used;
        Piece = Next;
    }
}

void TBlob::Clear() {
    while (FFirstPiece != nullptr)
        FreePiece(FFirstPiece);
}

TBytes TBlob::AsBytes() const {
    TBytes Result(static_cast<size_t>(GetSize()));
    Read(0, int64_t(Result.size()), Result.data());
    return Result;
}

String TBlob::AsString() const {
    if (FIsUnicode) return WideToUtf8(AsWideString());
    const TBytes Bytes = AsBytes();
    return String(Bytes.begin(), Bytes.end());
}

WideString TBlob::AsWideString() const {
    if (!FIsUnicode) return Utf8ToWide(AsString());
    const TBytes Bytes = AsBytes();
    // A trailing odd byte is dropped: 5 bytes give 2 units.
    WideString Result(Bytes.size() / 2, u'\0');
    if (!Result.empty()) std::memcpy(Result.data(), Bytes.data(), Result.size() * 2);
    return Result;
}

namespace {

// Units of type Unit with CR inserted before every LF that has none before it; bytes
// behind the last whole unit are kept as they are.
template <class Unit> TBytes WithCR(const TBytes& Bytes) {
    const size_t Count = Bytes.size() / sizeof(Unit);
    TBytes Result;
    Result.reserve(Bytes.size() + Bytes.size() / 16);
    Unit Prev = 0;
    for (size_t I = 0; I < Count; ++I) {
        Unit Item;
        std::memcpy(&Item, Bytes.data() + I * sizeof(Unit), sizeof(Unit));
        // Prev starts at 0 and takes each source unit, so a leading LF gets a CR and two LFs in a
        // row get one each, while an existing CR LF passes unchanged.
        if (Item == Unit('\n') && Prev != Unit('\r')) {
            const Unit CR = Unit('\r');
            const auto* CRBytes = reinterpret_cast<const uint8_t*>(&CR);
            Result.insert(Result.end(), CRBytes, CRBytes + sizeof(Unit));
        }
        const auto* ItemBytes = reinterpret_cast<const uint8_t*>(&Item);
        Result.insert(Result.end(), ItemBytes, ItemBytes + sizeof(Unit));
        Prev = Item;
    }
    Result.insert(Result.end(), Bytes.begin() + std::ptrdiff_t(Count * sizeof(Unit)), Bytes.end());
    return Result;
}

} // namespace

void TBlob::AddCRTo(TBlob& Dest) const {
    // The flat copy must be complete before Dest is cleared, since AddCR passes this same blob as
    // Dest.
    const TBytes Bytes = AsBytes();
    const TBytes Converted = FIsUnicode ? WithCR<char16_t>(Bytes) : WithCR<uint8_t>(Bytes);
    Dest.Clear();
    if (&Dest != this) Dest.SetIsUnicode(FIsUnicode);
    Dest.Write(0, int64_t(Converted.size()), Converted.data());
}

void TBlob::AddCR() {
    AddCRTo(*this);
    // AddCRTo sets no modified flag, so the change in place is marked here.
    FModified = true;
}

} // namespace zemfa
