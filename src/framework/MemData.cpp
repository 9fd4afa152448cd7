#include "framework/MemData.h"

#include "rtl/Encoding.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace zemfa {

namespace {

constexpr int64_t MaxRecordSize = int64_t{1} << 30;

int64_t AlignUp(int64_t Value, int64_t Alignment) {
    return (Value + Alignment - 1) / Alignment * Alignment;
}

void* AllocRaw(size_t Size) {
    void* Block = std::malloc(Size == 0 ? 1 : Size);
    if (Block == nullptr) throw EOutOfMemory("Out of memory");
    return Block;
}

template <class T> T Load(const void* Ptr) {
    T Value;
    std::memcpy(&Value, Ptr, sizeof(T));
    return Value;
}

template <class T> void Store(void* Ptr, T Value) {
    std::memcpy(Ptr, &Value, sizeof(T));
}

Variant BytesToVariant(const void* Data, int32_t Len) {
    Variant Result = VarArrayCreate({0, Len - 1}, varByte);
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    for (int32_t i = 0; i < Len; ++i)
        VarArrayPut(Result, Variant(Bytes[i]), {i});
    return Result;
}

// Alignment of a field's data in the record: natural for numbers and pointers.
int64_t FieldAlignment(int32_t Size) {
    if (Size >= 8) return 8;
    if (Size >= 4) return 4;
    if (Size >= 2) return 2;
    return 1;
}

} // namespace

// ---- TSharedObject ----

int32_t TSharedObject::AddRef() {
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TSharedObject::Release() {
    const int32_t Count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (Count == 0) delete this; // the last reference owns the object
    return Count;
}

// ---- TBlob ----

TBlob::~TBlob() {
    Clear();
}

void TBlob::SetPieceSize(int32_t Value) {
    if (Value < 1) throw EArgumentOutOfRangeException("Piece size must be positive");
    FPieceSize = Value;
}

PPieceHeader TBlob::AllocPiece(int32_t Size) {
    if (Size < 0) throw EArgumentOutOfRangeException("Negative piece size");
    auto* Piece = static_cast<PPieceHeader>(AllocRaw(sizeof(TPieceHeader) + size_t(Size)));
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
    if (Piece->Blob == this) {
        (Piece->Prev ? Piece->Prev->Next : FFirstPiece) = Piece->Next;
        (Piece->Next ? Piece->Next->Prev : FLastPiece) = Piece->Prev;
    }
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
        PPieceHeader Next = Piece->Next;
        const int64_t Used = Piece->Used;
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
    WideString Result(Bytes.size() / 2, u'\0');
    std::memcpy(Result.data(), Bytes.data(), Result.size() * 2);
    return Result;
}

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

// ---- TFieldDesc ----

TFieldDesc::~TFieldDesc() {
    if (FObjectType != nullptr) FObjectType->Release();
}

void TFieldDesc::SetObjectType(TSharedObject* Value) {
    if (Value != nullptr) Value->AddRef();
    if (FObjectType != nullptr) FObjectType->Release();
    FObjectType = Value;
}

void TFieldDesc::Assign(const TFieldDesc& Source) {
    FName = Source.FName;
    FActualName = Source.FActualName;
    FDataType = Source.FDataType;
    FSubDataType = Source.FSubDataType;
    FLength = Source.FLength;
    FScale = Source.FScale;
    FSize = Source.FSize;
    FOffset = Source.FOffset;
    FSlotSize = Source.FSlotSize;
    FFieldNo = Source.FFieldNo;
    FColumnIndex = Source.FColumnIndex;
    FRequired = Source.FRequired;
    FReadOnly = Source.FReadOnly;
    FFixed = Source.FFixed;
    FHidden = Source.FHidden;
    FFieldDescKind = Source.FFieldDescKind;
    FParentField = Source.FParentField;
    SetObjectType(Source.FObjectType);
}

// ---- TFieldDescs ----

TFieldDesc& TFieldDescs::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return *FItems[size_t(Index)];
}

TFieldDesc& TFieldDescs::Add(std::unique_ptr<TFieldDesc> Field) {
    FItems.push_back(std::move(Field));
    return *FItems.back();
}

TFieldDesc* TFieldDescs::FindField(const String& Name) const {
    for (const auto& Field : FItems)
        if (SameText(Field->GetName(), Name)) return Field.get();
    return nullptr;
}

TFieldDesc& TFieldDescs::FieldByName(const String& Name) const {
    TFieldDesc* Field = FindField(Name);
    if (Field == nullptr) throw EDatabaseError(Format(SFieldNotFound, {Name}));
    return *Field;
}

// ---- TData ----

TData::~TData() = default;

TFieldDescFactory TData::GetFieldDescType() const {
    return []() { return std::make_unique<TFieldDesc>(); };
}

std::unique_ptr<TFieldDesc> TData::CreateFieldDesc() const {
    return GetFieldDescType()();
}

void TData::Open() {
    if (FActive) return;
    InternalOpen();
    FActive = true;
}

void TData::Close() {
    if (!FActive) return;
    // Closed even when closing reports an error.
    struct TGuard {
        bool& Active;
        ~TGuard() { Active = false; }
    } Guard{FActive};
    InternalClose();
}

void TData::Prepare() {
    if (FPrepared) return;
    InternalPrepare();
    try {
        InitFields();
    } catch (...) {
        ClearFields();
        try {
            InternalUnPrepare();
        } catch (...) { // the description's error is the one to report
        }
        throw;
    }
    FPrepared = true;
}

void TData::UnPrepare() {
    if (!FPrepared) return;
    Close();
    FPrepared = false;
    InternalUnPrepare();
    ClearFields();
}

void TData::InitFields() {
    if (FFields.Count() > 0) return;
    CreateFieldDescs();
    InitRecordSize();
}

void TData::ClearFields() {
    FFields.Clear();
    FRecordSize = 0;
    FDataSize = 0;
    FHasComplexFields = false;
}

bool TData::HasValueLen(uint16_t DataType) {
    switch (DataType) {
    case dtString:
    case dtExtString:
    case dtWideString:
    case dtExtWideString:
    case dtFixedChar:
    case dtFixedWideChar:
    case dtBytes:
    case dtExtVarBytes:
        return true;
    default:
        return false;
    }
}

bool TData::IsBlobDataType(uint16_t DataType) {
    return DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo;
}

bool TData::IsHeapDataType(uint16_t DataType) {
    return DataType == dtExtString || DataType == dtExtWideString || DataType == dtExtVarBytes;
}

bool TData::IsSharedObjectDataType(uint16_t DataType) const {
    return IsBlobDataType(DataType);
}

bool TData::IsComplexDataType(uint16_t DataType) const {
    return IsHeapDataType(DataType) || IsBlobDataType(DataType) || IsObjectDataType(DataType) ||
           IsSharedObjectDataType(DataType);
}

bool TData::HasFields(std::initializer_list<uint16_t> DataTypes) const {
    for (const auto& Field : FFields) {
        if (Field->HasParent() || Field->GetFieldDescKind() != fdkData) continue;
        if (std::find(DataTypes.begin(), DataTypes.end(), Field->GetDataType()) != DataTypes.end())
            return true;
    }
    return false;
}

int32_t TData::GetBufferSize(uint16_t DataType, int32_t Length) const {
    if (IsComplexDataType(DataType)) return int32_t(sizeof(void*));
    switch (DataType) {
    case dtString:
    case dtFixedChar:
    case dtGuid:
        return Length + 1;
    case dtWideString:
    case dtFixedWideChar:
        return (Length + 1) * 2;
    case dtInt8:
    case dtUInt8:
        return 1;
    case dtInt16:
    case dtUInt16:
    case dtBoolean:
        return 2;
    case dtInt32:
    case dtUInt32:
    case dtSingle:
        return 4;
    case dtInt64:
    case dtUInt64:
    case dtFloat:
    case dtExtended:
    case dtCurrency:
    case dtBCD:
    case dtDate:
    case dtTime:
    case dtDateTime:
        return 8;
    case dtFMTBCD:
        return int32_t(sizeof(TBcd));
    case dtSQLTimeStamp:
        return int32_t(sizeof(TSQLTimeStamp));
    case dtSQLTimeStampOffset:
        return int32_t(sizeof(TSQLTimeStampOffset));
    case dtBytes:
        return Length;
    case dtVarBytes:
        return Length + 2;
    default:
        return 0;
    }
}

void TData::InitRecordSize() {
    int64_t Pos = 0;
    FHasComplexFields = false;
    for (const auto& Field : FFields) {
        const int32_t Size = std::max(Field->GetSize(), 0);
        if (HasValueLen(Field->GetDataType()))
            Pos = AlignUp(Pos, 2) + 2; // room for the value length in front
        else
            Pos = AlignUp(Pos, FieldAlignment(Size));
        if (Pos + Size > MaxRecordSize) throw EDatabaseError(SRecordSizeTooLarge);
        Field->SetOffset(static_cast<int32_t>(Pos));
        Field->SetSlotSize(Size);
        Pos += Size;
        if (!Field->HasParent() && Field->GetFieldDescKind() == fdkData &&
            IsComplexDataType(Field->GetDataType()))
            FHasComplexFields = true;
    }
    FDataSize = static_cast<int32_t>(AlignUp(Pos, 2));
    const int64_t RecordSize =
        AlignUp(FDataSize + int64_t(GetIndicatorItemSize()) * FFields.Count(), 8);
    if (RecordSize > MaxRecordSize) throw EDatabaseError(SRecordSizeTooLarge);
    FRecordSize = static_cast<int32_t>(RecordSize);
}

void TData::InitRecord(void* RecBuf) const {
    std::memset(RecBuf, 0, size_t(FRecordSize));
    auto* Ind = static_cast<uint8_t*>(RecBuf) + FDataSize;
    for (int32_t i = 0; i < FFields.Count(); ++i)
        Store<int16_t>(Ind + i * GetIndicatorItemSize(), IndicatorNull);
}

void* TData::AllocRecBuf() const {
    void* RecBuf = AllocRaw(size_t(FRecordSize));
    InitRecord(RecBuf);
    return RecBuf;
}

void TData::FreeRecBuf(void* RecBuf) {
    if (RecBuf == nullptr) return;
    FreeComplexFields(RecBuf, true);
    std::free(RecBuf);
}

void TData::CopyRecBuf(const void* Source, void* Dest) {
    std::memcpy(Dest, Source, size_t(FRecordSize));
    AddRefComplexFields(Dest);
}

void TData::CreateComplexFields(void* RecBuf, bool WithBlob) {
    for (const auto& Field : FFields) {
        if (Field->HasParent() || Field->GetFieldDescKind() != fdkData) continue;
        const uint16_t DataType = Field->GetDataType();
        if (IsComplexDataType(DataType) && (WithBlob || !IsBlobDataType(DataType)))
            CreateComplexField(RecBuf, *Field);
    }
}

void TData::FreeComplexFields(void* RecBuf, bool WithBlob) {
    for (const auto& Field : FFields) {
        if (Field->HasParent() || Field->GetFieldDescKind() != fdkData) continue;
        const uint16_t DataType = Field->GetDataType();
        if (IsComplexDataType(DataType) && (WithBlob || !IsBlobDataType(DataType)))
            FreeComplexField(RecBuf, *Field);
    }
}

void TData::AddRefComplexFields(void* RecBuf) {
    for (const auto& Field : FFields) {
        if (Field->HasParent() || Field->GetFieldDescKind() != fdkData) continue;
        const uint16_t DataType = Field->GetDataType();
        if (!IsComplexDataType(DataType)) continue;
        void* Handle = ReadSlotPtr(GetFieldSlot(*Field, RecBuf));
        if (Handle == nullptr) continue;
        if (IsHeapDataType(DataType))
            TStringHeap::AddRef(Handle);
        else
            TSharedObject::FromHandle(Handle)->AddRef();
    }
}

void TData::CreateComplexField(void* RecBuf, TFieldDesc& Field) {
    void* Slot = GetFieldSlot(Field, RecBuf);
    if (IsBlobDataType(Field.GetDataType())) {
        auto* Blob = new TCompressedBlob(Field.GetDataType() == dtWideMemo);
        WriteSlotPtr(Slot, Blob->GetGCHandle());
    } else {
        WriteSlotPtr(Slot, nullptr);
    }
}

void TData::FreeComplexField(void* RecBuf, TFieldDesc& Field) {
    void* Slot = GetFieldSlot(Field, RecBuf);
    void* Handle = ReadSlotPtr(Slot);
    if (Handle == nullptr) return;
    if (IsHeapDataType(Field.GetDataType())) {
        TStringHeap::DisposeBuf(Handle);
        WriteSlotPtr(Slot, nullptr);
    } else if (TSharedObject::FromHandle(Handle)->Release() == 0) {
        WriteSlotPtr(Slot, nullptr);
    }
}

void TData::CopyComplexField(const void* Source, void* Dest, TFieldDesc& Field) {
    const void* From = ReadSlotPtr(GetFieldSlot(Field, Source));
    void* DestSlot = GetFieldSlot(Field, Dest);
    void* To = ReadSlotPtr(DestSlot);
    const uint16_t DataType = Field.GetDataType();
    if (IsHeapDataType(DataType)) {
        TStringHeap::DisposeBuf(To);
        WriteSlotPtr(DestSlot, nullptr);
        if (From != nullptr) {
            const int32_t Size = TStringHeap::BufSize(From);
            void* Copy = FStringHeap.NewBuf(Size);
            std::memcpy(Copy, From, size_t(Size));
            WriteSlotPtr(DestSlot, Copy);
        }
    } else if (IsBlobDataType(DataType) && From != nullptr && To != nullptr && From != To) {
        const auto* SourceBlob = static_cast<const TBlob*>(TSharedObject::FromHandle(From));
        auto* DestBlob = static_cast<TBlob*>(TSharedObject::FromHandle(To));
        const TBytes Data = SourceBlob->AsBytes();
        DestBlob->Clear();
        DestBlob->SetIsUnicode(SourceBlob->IsUnicode());
        DestBlob->Write(0, int64_t(Data.size()), Data.data());
    }
}

int16_t TData::GetIndicator(const TFieldDesc& Field, const void* RecBuf) const {
    return Load<int16_t>(static_cast<const uint8_t*>(RecBuf) + GetIndicatorOffset(Field));
}

void TData::SetIndicator(const TFieldDesc& Field, void* RecBuf, int16_t Value) const {
    Store<int16_t>(static_cast<uint8_t*>(RecBuf) + GetIndicatorOffset(Field), Value);
}

bool TData::GetNull(TFieldDesc& Field, const void* RecBuf) {
    return GetIndicator(Field, RecBuf) == IndicatorNull;
}

void TData::SetNull(TFieldDesc& Field, void* RecBuf, bool Value) {
    SetIndicator(Field, RecBuf, Value ? IndicatorNull : IndicatorNotNull);
    if (Value && IsBlobDataType(Field.GetDataType())) {
        void* Handle = ReadSlotPtr(GetFieldSlot(Field, RecBuf));
        if (Handle != nullptr) static_cast<TBlob*>(TSharedObject::FromHandle(Handle))->Clear();
    }
}

int32_t TData::GetValueLen(const TFieldDesc& Field, const void* RecBuf) const {
    if (Field.GetDataType() == dtVarBytes) return Load<uint16_t>(GetFieldSlot(Field, RecBuf));
    if (!HasValueLen(Field.GetDataType())) return 0;
    return Load<uint16_t>(static_cast<const uint8_t*>(RecBuf) + Field.GetLenOffset());
}

Variant TData::GetFieldValue(TFieldDesc& Field, const void* RecBuf) {
    if (GetNull(Field, RecBuf)) return Null();
    const void* DataBuf = GetFieldSlot(Field, RecBuf);
    if (IsHeapDataType(Field.GetDataType())) DataBuf = ReadSlotPtr(DataBuf);
    Variant Value;
    GetDataAsVariant(DataBuf, GetValueLen(Field, RecBuf), Field.GetDataType(),
                     Field.GetSubDataType(), Field.HasParent(), Field.GetFixed(), Value, false);
    return Value;
}

void TData::GetDataAsVariant(const void* DataBuf, int32_t DataLen, uint16_t DataType,
                             uint16_t /*SubDataType*/, bool /*HasParent*/, bool /*IsFixed*/,
                             Variant& Value, bool /*UseRollback*/) {
    const auto* Data = static_cast<const uint8_t*>(DataBuf);
    switch (DataType) {
    case dtString:
    case dtExtString:
    case dtFixedChar:
        Value = String(reinterpret_cast<const char*>(Data), size_t(DataLen));
        break;
    case dtWideString:
    case dtExtWideString:
    case dtFixedWideChar: {
        WideString Text(size_t(DataLen), u'\0');
        std::memcpy(Text.data(), Data, size_t(DataLen) * 2);
        Value = Text;
        break;
    }
    case dtInt8:
        Value = Load<int8_t>(Data);
        break;
    case dtInt16:
        Value = Load<int16_t>(Data);
        break;
    case dtInt32:
        Value = Load<int32_t>(Data);
        break;
    case dtInt64:
        Value = Load<int64_t>(Data);
        break;
    case dtUInt8:
        Value = Load<uint8_t>(Data);
        break;
    case dtUInt16:
        Value = Load<uint16_t>(Data);
        break;
    case dtUInt32:
        Value = Load<uint32_t>(Data);
        break;
    case dtUInt64:
        Value = Load<uint64_t>(Data);
        break;
    case dtSingle:
        Value = Load<float>(Data);
        break;
    case dtFloat:
    case dtExtended:
        Value = Load<double>(Data);
        break;
    case dtCurrency:
    case dtBCD:
        Value = Currency::FromRaw(Load<int64_t>(Data));
        break;
    case dtFMTBCD:
        Value = Load<TBcd>(Data);
        break;
    case dtDate:
    case dtTime:
    case dtDateTime:
        Value = Variant::FromDateTime(Load<double>(Data));
        break;
    case dtSQLTimeStamp:
        Value = Load<TSQLTimeStamp>(Data);
        break;
    case dtSQLTimeStampOffset:
        Value = Load<TSQLTimeStampOffset>(Data);
        break;
    case dtBoolean:
        Value = Load<uint16_t>(Data) != 0;
        break;
    case dtBytes:
    case dtExtVarBytes:
        Value = BytesToVariant(Data, DataLen);
        break;
    case dtVarBytes:
        Value = BytesToVariant(Data + 2, Load<uint16_t>(Data));
        break;
    case dtBlob:
    case dtMemo:
    case dtWideMemo: {
        const void* Handle = ReadSlotPtr(Data);
        const auto* Blob = static_cast<const TBlob*>(TSharedObject::FromHandle(Handle));
        if (Blob == nullptr)
            Value = Null();
        else if (DataType == dtWideMemo)
            Value = Blob->AsWideString();
        else
            Value = Blob->AsString();
        break;
    }
    default:
        Value = Unassigned();
        break;
    }
}

// ---- TMemData ----

TMemData::~TMemData() {
    ClearItems();
}

TBlockHeader* TMemData::AllocBlock(int32_t ItemCount) {
    if (ItemCount < 1) throw EArgumentOutOfRangeException("A block holds at least one record");
    const int64_t Size = int64_t(sizeof(TBlockHeader)) + int64_t(ItemCount) * GetItemStride();
    if (Size > std::numeric_limits<int32_t>::max()) throw EDatabaseError(SRecordSizeTooLarge);
    auto* Block = static_cast<TBlockHeader*>(AllocRaw(size_t(Size)));
    *Block = TBlockHeader{nullptr, nullptr, ItemCount, 0, 0, 0};
    for (int32_t i = 0; i < ItemCount; ++i) {
        TItemHeader* Item = GetItem(Block, i);
        *Item = TItemHeader{Block, nullptr, nullptr, 0};
        InitRecord(GetItemRecord(Item));
    }
    return Block;
}

TItemHeader* TMemData::GetItem(TBlockHeader* Block, int32_t Index) const {
    return reinterpret_cast<TItemHeader*>(reinterpret_cast<uint8_t*>(Block + 1) +
                                          int64_t(Index) * GetItemStride());
}

void TMemData::AddBlockItems(TBlockHeader* Block, int32_t Count) {
    Count = std::clamp(Count, 0, Block->ItemCount);
    if (Block->InList == 0) {
        Block->Prev = FLastBlock;
        Block->Next = nullptr;
        (FLastBlock ? FLastBlock->Next : FFirstBlock) = Block;
        FLastBlock = Block;
        Block->InList = 1;
        ++FBlockCount;
    }
    for (int32_t i = Block->UsedItems; i < Count; ++i) {
        TItemHeader* Item = GetItem(Block, i);
        Item->Prev = FLastItem;
        Item->Next = nullptr;
        Item->Order = ++FRecordCount;
        (FLastItem ? FLastItem->Next : FFirstItem) = Item;
        FLastItem = Item;
    }
    Block->UsedItems = std::max(Block->UsedItems, Count);
}

void TMemData::FreeBlock(TBlockHeader* Block) {
    if (Block == nullptr) return;
    if (HasComplexFields())
        for (int32_t i = 0; i < Block->ItemCount; ++i)
            FreeComplexFields(GetItemRecord(GetItem(Block, i)), true);
    if (Block->InList != 0) {
        if (Block->UsedItems > 0) {
            TItemHeader* First = GetItem(Block, 0);
            TItemHeader* Last = GetItem(Block, Block->UsedItems - 1);
            (First->Prev ? First->Prev->Next : FFirstItem) = Last->Next;
            (Last->Next ? Last->Next->Prev : FLastItem) = First->Prev;
            if (FCurrentItem != nullptr && FCurrentItem->Block == Block) FCurrentItem = nullptr;
        }
        (Block->Prev ? Block->Prev->Next : FFirstBlock) = Block->Next;
        (Block->Next ? Block->Next->Prev : FLastBlock) = Block->Prev;
        --FBlockCount;
    }
    std::free(Block);
}

void TMemData::ClearItems() {
    while (FFirstBlock != nullptr)
        FreeBlock(FFirstBlock);
    FFirstItem = FLastItem = FCurrentItem = nullptr;
    FRecordCount = 0;
    FFetchedAll = false;
    SetToBegin();
}

void TMemData::FreeBlocksBefore(TBlockHeader* Block) {
    while (FFirstBlock != nullptr && FFirstBlock != Block)
        FreeBlock(FFirstBlock);
}

void TMemData::InternalClose() {
    ClearItems();
}

void TMemData::SetToBegin() {
    FCurrentItem = nullptr;
    FBOF = true;
    FEOF = false;
}

void TMemData::SetToEnd() {
    FCurrentItem = nullptr;
    FBOF = false;
    FEOF = true;
}

bool TMemData::GetNextRecord(void* RecBuf) {
    if (FEOF && FCurrentItem == nullptr) return false;
    auto NextItem = [this] { return FCurrentItem ? FCurrentItem->Next : FFirstItem; };
    TItemHeader* Next = NextItem();
    while (Next == nullptr && !FFetchedAll && Fetch(false))
        Next = NextItem();
    if (Next == nullptr) {
        SetToEnd();
        return false;
    }
    FCurrentItem = Next;
    FBOF = false;
    FEOF = false;
    if (FUniDirectional) FreeBlocksBefore(Next->Block);
    if (RecBuf != nullptr) GetRecord(RecBuf);
    return true;
}

bool TMemData::GetPriorRecord(void* RecBuf) {
    if (FBOF && FCurrentItem == nullptr) return false;
    TItemHeader* Prior = FCurrentItem ? FCurrentItem->Prev : FLastItem;
    if (FCurrentItem == nullptr && FEOF && !FFetchedAll) {
        while (Fetch(false)) {
        }
        Prior = FLastItem;
    }
    if (Prior == nullptr) {
        SetToBegin();
        return false;
    }
    FCurrentItem = Prior;
    FBOF = false;
    FEOF = false;
    if (RecBuf != nullptr) GetRecord(RecBuf);
    return true;
}

void TMemData::GetRecord(void* RecBuf) {
    if (FCurrentItem == nullptr) throw EDatabaseError(SNoCurrentRecord);
    FreeComplexFields(RecBuf, true);
    CopyRecBuf(GetItemRecord(FCurrentItem), RecBuf);
}

bool TMemData::SetRecNo(int64_t RecNo) {
    if (RecNo < 1) return false;
    while (FRecordCount < RecNo && !FFetchedAll && Fetch(false)) {
    }
    if (FRecordCount < RecNo || FFirstItem == nullptr || FFirstItem->Order > RecNo) return false;
    TItemHeader* Item = FFirstItem;
    while (Item != nullptr && Item->Order < RecNo)
        Item = Item->Next;
    if (Item == nullptr) return false;
    FCurrentItem = Item;
    FBOF = false;
    FEOF = false;
    return true;
}

TCompareOptions TMemData::GetSortOptions(const TSortColumn& SortColumn) {
    return SortColumn.CaseSensitive ? TCompareOptions(0) : CompareOptionBit(coCaseInsensitive);
}

} // namespace zemfa
