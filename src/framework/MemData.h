// The framework's in-memory record store: field descriptors, the record layout with
// 16-bit null indicators, blocks of records, the string heap for values kept outside
// the record, shared value objects referenced from record slots, and navigation over
// the fetched records. The record sets of the client-API layer fill the records; this
// unit does the bookkeeping.
#pragma once

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zemfa {

// ---- Internal data types (the framework's numbering) ----

inline constexpr uint16_t dtUnknown = 0;
inline constexpr uint16_t dtString = 1;        // 8-bit text in the record
inline constexpr uint16_t dtExtString = 2;     // 8-bit text in the string heap
inline constexpr uint16_t dtWideString = 3;    // UTF-16 text in the record
inline constexpr uint16_t dtExtWideString = 4; // UTF-16 text in the string heap
inline constexpr uint16_t dtFixedChar = 5;
inline constexpr uint16_t dtFixedWideChar = 6;
inline constexpr uint16_t dtInt8 = 7;
inline constexpr uint16_t dtInt16 = 8;
inline constexpr uint16_t dtInt32 = 9;
inline constexpr uint16_t dtInt64 = 10;
inline constexpr uint16_t dtUInt8 = 11;
inline constexpr uint16_t dtUInt16 = 12;
inline constexpr uint16_t dtUInt32 = 13;
inline constexpr uint16_t dtUInt64 = 14;
inline constexpr uint16_t dtSingle = 15;
inline constexpr uint16_t dtFloat = 16; // double
inline constexpr uint16_t dtExtended = 17;
inline constexpr uint16_t dtCurrency = 18;
inline constexpr uint16_t dtBCD = 19;    // Currency: Int64 scaled by 10 000
inline constexpr uint16_t dtFMTBCD = 20; // TBcd, 34 bytes
inline constexpr uint16_t dtDate = 21;   // TDateTime
inline constexpr uint16_t dtTime = 22;
inline constexpr uint16_t dtDateTime = 23;
inline constexpr uint16_t dtSQLTimeStamp = 24;
inline constexpr uint16_t dtSQLTimeStampOffset = 25;
inline constexpr uint16_t dtBoolean = 26; // 16-bit word, 0 false
inline constexpr uint16_t dtBytes = 27;
inline constexpr uint16_t dtVarBytes = 28; // 16-bit length then the bytes
inline constexpr uint16_t dtExtVarBytes = 30;
inline constexpr uint16_t dtBlob = 31;
inline constexpr uint16_t dtMemo = 32;
inline constexpr uint16_t dtWideMemo = 33;
inline constexpr uint16_t dtObject = 35;
inline constexpr uint16_t dtGuid = 39;

// Kinds of field descriptors: only data fields are read from a cursor.
enum TFieldDescKind : uint8_t { fdkData = 0, fdkLookup = 1, fdkCalculated = 2 };

// Null indicator values of a record.
inline constexpr int16_t IndicatorNull = -1;
inline constexpr int16_t IndicatorNotNull = 0;

inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SRecordSizeTooLarge = "Record size is too large";
inline constexpr const char* SNoCurrentRecord = "No current record";
inline constexpr const char* SInvalidBlobPosition = "Invalid blob position";

// Pointer-sized handles in record slots, read and written at any alignment.
inline void* ReadSlotPtr(const void* Slot) {
    void* Value;
    std::memcpy(&Value, Slot, sizeof(Value));
    return Value;
}
inline void WriteSlotPtr(void* Slot, const void* Value) {
    std::memcpy(Slot, &Value, sizeof(Value));
}

// ---- Shared value objects ----

// A value that several record buffers may refer to. It starts with one reference;
// the last Release deletes it. A record slot holds the object's own pointer as its
// handle (GetGCHandle), so one slot write makes the reference.
class TSharedObject : public TObject {
public:
    TSharedObject() = default;
    TSharedObject(const TSharedObject&) = delete;
    TSharedObject& operator=(const TSharedObject&) = delete;

    // Each returns the new count; Release deletes the object when it reaches 0.
    int32_t AddRef();
    int32_t Release();
    // The class library's name for dropping one reference.
    void Free() { Release(); }
    int32_t RefCount() const { return FRefCount.load(std::memory_order_acquire); }

    void* GetGCHandle() { return this; }
    // The object behind a handle (nullptr for none).
    static TSharedObject* FromHandle(const void* Handle) {
        return static_cast<TSharedObject*>(const_cast<void*>(Handle));
    }

protected:
    ~TSharedObject() override = default;

private:
    std::atomic<int32_t> FRefCount{1};
};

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

protected:
    ~TBlob() override;

private:
    PPieceHeader FFirstPiece = nullptr;
    PPieceHeader FLastPiece = nullptr;
    int32_t FPieceSize = 64 * 1024 - static_cast<int32_t>(sizeof(TPieceHeader));
    bool FIsUnicode = false;
};

// A blob whose pieces may be compressed; compression itself is not built in, so
// Compress keeps the pieces as they are and the value reads the same.
class TCompressedBlob : public TBlob {
public:
    using TBlob::TBlob;
    virtual void Compress() {}

protected:
    ~TCompressedBlob() override = default;
};

// ---- String heap ----

// Buffers for values kept outside the record (long strings and bytes). Each buffer is
// reference counted (record copies share it) and carved out of shared chunks, so a
// block of rows costs few allocations; a chunk goes when its last buffer is released.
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
    TChunk* FCurrent = nullptr;
};

// ---- Field descriptors ----

class TData;

class TFieldDesc : public TObject {
public:
    TFieldDesc() = default;
    ~TFieldDesc() override;
    TFieldDesc(const TFieldDesc&) = delete;
    TFieldDesc& operator=(const TFieldDesc&) = delete;

    virtual void Assign(const TFieldDesc& Source);

    const String& GetName() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    const String& GetActualName() const { return FActualName; }
    void SetActualName(const String& Value) { FActualName = Value; }
    uint16_t GetDataType() const { return FDataType; }
    virtual void SetDataType(uint16_t Value) { FDataType = Value; }
    uint16_t GetSubDataType() const { return FSubDataType; }
    virtual void SetSubDataType(uint16_t Value) { FSubDataType = Value; }
    int32_t GetLength() const { return FLength; }
    void SetLength(int32_t Value) { FLength = Value; }
    int32_t GetScale() const { return FScale; }
    void SetScale(int32_t Value) { FScale = Value; }
    // Bytes of the value in the record (the length word of text not counted).
    int32_t GetSize() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }
    // Data offset in the record; set by the record layout.
    int32_t GetOffset() const { return FOffset; }
    void SetOffset(int32_t Value) { FOffset = Value; }
    // Bytes the layout reserved at the data offset (Size at layout time).
    int32_t GetSlotSize() const { return FSlotSize; }
    void SetSlotSize(int32_t Value) { FSlotSize = Value; }
    // The 16-bit value length of text and bytes lies right before the data.
    int32_t GetLenOffset() const { return FOffset - 2; }
    // 1-based position in the field list.
    int32_t GetFieldNo() const { return FFieldNo; }
    void SetFieldNo(int32_t Value) { FFieldNo = Value; }
    // 0-based column of the cursor, or negative for none.
    int32_t GetColumnIndex() const { return FColumnIndex; }
    void SetColumnIndex(int32_t Value) { FColumnIndex = Value; }
    bool GetRequired() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool GetFixed() const { return FFixed; }
    void SetFixed(bool Value) { FFixed = Value; }
    bool GetHidden() const { return FHidden; }
    void SetHidden(bool Value) { FHidden = Value; }
    TFieldDescKind GetFieldDescKind() const { return FFieldDescKind; }
    void SetFieldDescKind(TFieldDescKind Value) { FFieldDescKind = Value; }
    TFieldDesc* GetParentField() const { return FParentField; }
    void SetParentField(TFieldDesc* Value) { FParentField = Value; }
    bool HasParent() const { return FParentField != nullptr; }
    // The type of an object or array field; the descriptor holds one reference.
    TSharedObject* GetObjectType() const { return FObjectType; }
    void SetObjectType(TSharedObject* Value);

private:
    String FName;
    String FActualName;
    uint16_t FDataType = dtUnknown;
    uint16_t FSubDataType = 0;
    int32_t FLength = 0;
    int32_t FScale = 0;
    int32_t FSize = 0;
    int32_t FOffset = 0;
    int32_t FSlotSize = 0;
    int32_t FFieldNo = 0;
    int32_t FColumnIndex = -1;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FFixed = false;
    bool FHidden = false;
    TFieldDescKind FFieldDescKind = fdkData;
    TFieldDesc* FParentField = nullptr;
    TSharedObject* FObjectType = nullptr;
};

// The field list; owns its descriptors.
class TFieldDescs {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Raises EListError outside 0 .. Count - 1.
    TFieldDesc& Items(int32_t Index) const;
    TFieldDesc& operator[](int32_t Index) const { return Items(Index); }
    TFieldDesc& Add(std::unique_ptr<TFieldDesc> Field);
    void Clear() { FItems.clear(); }
    // By name, case-insensitively; nullptr when absent.
    TFieldDesc* FindField(const String& Name) const;
    // Like FindField, raising EDatabaseError "Field '%s' not found".
    TFieldDesc& FieldByName(const String& Name) const;

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TFieldDesc>> FItems;
};

// ---- Records ----

using TFieldDescFactory = std::unique_ptr<TFieldDesc> (*)();

// Field descriptors and the layout of one record: the data of every field, then one
// signed 16-bit null indicator per field in the order of the field list (-1 null,
// 0 not null). Text and bytes that keep a value length have it as a 16-bit word right
// before their data. Complex fields (values outside the record) hold a pointer: the
// handle of a shared value object, or a string-heap buffer.
class TData : public TObject {
public:
    TData() = default;
    ~TData() override;
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    TFieldDescs& Fields() { return FFields; }
    const TFieldDescs& Fields() const { return FFields; }
    // A new descriptor of the class of GetFieldDescType.
    std::unique_ptr<TFieldDesc> CreateFieldDesc() const;
    virtual TFieldDescFactory GetFieldDescType() const;
    // Adds the child fields of an object field; the base has none.
    virtual void InitObjectFields(TSharedObject* /*ObjectType*/, TFieldDesc& /*Parent*/) {}

    // Life cycle.
    virtual void Open();
    virtual void Close();
    virtual void Prepare();
    virtual void UnPrepare();
    bool GetActive() const { return FActive; }
    bool GetPrepared() const { return FPrepared; }

    // Record layout.
    virtual void InitRecordSize();
    int32_t GetRecordSize() const { return FRecordSize; }
    int32_t GetDataSize() const { return FDataSize; }
    virtual int32_t GetBufferSize(uint16_t DataType, int32_t Length) const;
    virtual int32_t GetIndicatorItemSize() const { return 2; }
    static bool HasValueLen(uint16_t DataType);
    static bool IsBlobDataType(uint16_t DataType);
    // Text and bytes kept in the string heap (2, 4, 30).
    static bool IsHeapDataType(uint16_t DataType);
    virtual bool IsObjectDataType(uint16_t DataType) const { return DataType == dtObject; }
    virtual bool IsSharedObjectDataType(uint16_t DataType) const;
    // Values outside the record: heap text and bytes, blobs, objects, shared objects.
    bool IsComplexDataType(uint16_t DataType) const;
    bool HasComplexFields() const { return FHasComplexFields; }
    // Whether a data field without parent has one of the data types.
    bool HasFields(std::initializer_list<uint16_t> DataTypes) const;

    // Record buffers of RecordSize bytes: cleared, every field null.
    void* AllocRecBuf() const;
    // Releases the complex fields, then the buffer.
    void FreeRecBuf(void* RecBuf);
    void InitRecord(void* RecBuf) const;
    // Copies a record; the copy takes its own references to shared values.
    void CopyRecBuf(const void* Source, void* Dest);
    void CreateComplexFields(void* RecBuf, bool WithBlob);
    // Drops the record's references to its values; slots whose value went are nil.
    void FreeComplexFields(void* RecBuf, bool WithBlob);
    void AddRefComplexFields(void* RecBuf);
    virtual void CreateComplexField(void* RecBuf, TFieldDesc& Field);
    virtual void FreeComplexField(void* RecBuf, TFieldDesc& Field);
    // Gives the value in Dest's slot the value of Source's slot.
    virtual void CopyComplexField(const void* Source, void* Dest, TFieldDesc& Field);

    // Values.
    void* GetFieldSlot(const TFieldDesc& Field, void* RecBuf) const {
        return static_cast<uint8_t*>(RecBuf) + Field.GetOffset();
    }
    const void* GetFieldSlot(const TFieldDesc& Field, const void* RecBuf) const {
        return static_cast<const uint8_t*>(RecBuf) + Field.GetOffset();
    }
    // Offset of the field's indicator in the record.
    int32_t GetIndicatorOffset(const TFieldDesc& Field) const {
        return FDataSize + GetIndicatorItemSize() * (Field.GetFieldNo() - 1);
    }
    int16_t GetIndicator(const TFieldDesc& Field, const void* RecBuf) const;
    void SetIndicator(const TFieldDesc& Field, void* RecBuf, int16_t Value) const;
    virtual bool GetNull(TFieldDesc& Field, const void* RecBuf);
    virtual void SetNull(TFieldDesc& Field, void* RecBuf, bool Value);
    // The value length of text and bytes (units for UTF-16), else 0.
    int32_t GetValueLen(const TFieldDesc& Field, const void* RecBuf) const;
    // The field's value; Null() when null.
    Variant GetFieldValue(TFieldDesc& Field, const void* RecBuf);
    virtual void GetDataAsVariant(const void* DataBuf, int32_t DataLen, uint16_t DataType,
                                  uint16_t SubDataType, bool HasParent, bool IsFixed,
                                  Variant& Value, bool UseRollback);

    TStringHeap& StringHeap() { return FStringHeap; }

    // Settings.
    bool GetTrimFixedChar() const { return FTrimFixedChar; }
    void SetTrimFixedChar(bool Value) { FTrimFixedChar = Value; }
    bool GetLongStrings() const { return FLongStrings; }
    void SetLongStrings(bool Value) { FLongStrings = Value; }
    bool GetFlatBuffers() const { return FFlatBuffers; }
    void SetFlatBuffers(bool Value) { FFlatBuffers = Value; }

protected:
    virtual void InternalPrepare() {}
    virtual void InternalUnPrepare() {}
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    virtual void CreateFieldDescs() {}
    // Describes the fields and lays the record out when there are none yet.
    virtual void InitFields();
    virtual void ClearFields();

    bool FActive = false;
    bool FPrepared = false;

private:
    TFieldDescs FFields;
    TStringHeap FStringHeap;
    int32_t FRecordSize = 0;
    int32_t FDataSize = 0;
    bool FHasComplexFields = false;
    bool FTrimFixedChar = true;
    bool FLongStrings = true;
    bool FFlatBuffers = false;
};

// ---- Sorting ----

// How values are compared when records are sorted or located.
enum TCompareOption : uint8_t {
    coCaseInsensitive = 0,
    coPartialKey = 1,
    coPartialCompare = 2,
    coOrdinalCompare = 3,
    coInvertNullOrder = 4, // nulls sort after the values instead of before
};
// A set of TCompareOption: bit (1 << option) per member.
using TCompareOptions = uint8_t;
constexpr TCompareOptions CompareOptionBit(TCompareOption Option) {
    return TCompareOptions(1u << Option);
}

// One column of a local sort; DescendingOrder is its first Boolean setting.
struct TSortColumn {
    TFieldDesc* FieldDesc = nullptr;
    bool DescendingOrder = false;
    bool CaseSensitive = true;
};

// ---- Blocks and navigation ----

struct TBlockHeader;

// The header before each record of a block.
struct TItemHeader {
    TBlockHeader* Block;
    TItemHeader* Prev;
    TItemHeader* Next;
    int64_t Order; // 1-based record number
};

// A block: this header, then ItemCount items of header and record.
struct TBlockHeader {
    TBlockHeader* Prev;
    TBlockHeader* Next;
    int32_t ItemCount;
    int32_t UsedItems; // items in the record list, from the first on
    int32_t InList;    // 1 while the block is in the block list
    int32_t Reserved;
};

static_assert(sizeof(TItemHeader) % 8 == 0 && sizeof(TBlockHeader) % 8 == 0,
              "records stay 8-byte aligned");

// Records kept in blocks and a cursor over them. Fetching more rows is the derived
// record set's Fetch; navigation calls it when it runs past the last record.
class TMemData : public TData {
public:
    TMemData() = default;
    ~TMemData() override;

    // A cleared block of ItemCount records (every field null), not in the list yet.
    TBlockHeader* AllocBlock(int32_t ItemCount);
    // Puts the first Count items of the block into the record list.
    void AddBlockItems(TBlockHeader* Block, int32_t Count);
    // Releases the values of every record of the block and frees it; a block in the
    // list is taken out first.
    void FreeBlock(TBlockHeader* Block);
    // Frees every block and resets the cursor.
    void ClearItems();
    int32_t GetItemStride() const {
        return static_cast<int32_t>(sizeof(TItemHeader)) + GetRecordSize();
    }
    TItemHeader* GetItem(TBlockHeader* Block, int32_t Index) const;
    static void* GetItemRecord(TItemHeader* Item) { return Item + 1; }
    TBlockHeader* FirstBlock() const { return FFirstBlock; }
    int32_t BlockCount() const { return FBlockCount; }

    // Navigation. The cursor starts before the first record.
    void SetToBegin();
    virtual void SetToEnd();
    // Moves on and copies the record into RecBuf (when given); false at the end.
    virtual bool GetNextRecord(void* RecBuf);
    virtual bool GetPriorRecord(void* RecBuf);
    // Copies the current record; raises without one.
    void GetRecord(void* RecBuf);
    // The current record in its block, valid until the block goes; nullptr for none.
    void* GetCurrentRecord() const { return FCurrentItem ? GetItemRecord(FCurrentItem) : nullptr; }
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    // Records fetched so far (in unidirectional mode also those already freed).
    int64_t GetRecordCount() const { return FRecordCount; }
    // 1-based number of the current record, 0 for none.
    int64_t GetRecNo() const { return FCurrentItem ? FCurrentItem->Order : 0; }
    // Moves to record RecNo, fetching as needed; false when there is no such record.
    bool SetRecNo(int64_t RecNo);

    // Fetches one more block; false when no more rows came.
    virtual bool Fetch(bool /*FetchBack*/ = false) { return false; }
    bool GetFetchedAll() const { return FFetchedAll; }
    void SetFetchedAll(bool Value) { FFetchedAll = Value; }
    // Forward only: a block is freed as soon as the cursor has left it.
    bool GetUniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool Value) { FUniDirectional = Value; }

    // The options for comparing the values of a sort column: case-insensitive unless
    // the column is case-sensitive.
    virtual TCompareOptions GetSortOptions(const TSortColumn& SortColumn);

protected:
    void InternalClose() override;

private:
    void FreeBlocksBefore(TBlockHeader* Block);

    TBlockHeader* FFirstBlock = nullptr;
    TBlockHeader* FLastBlock = nullptr;
    int32_t FBlockCount = 0;
    TItemHeader* FFirstItem = nullptr;
    TItemHeader* FLastItem = nullptr;
    TItemHeader* FCurrentItem = nullptr;
    int64_t FRecordCount = 0;
    bool FBOF = true;
    bool FEOF = false;
    bool FFetchedAll = false;
    bool FUniDirectional = false;
};

} // namespace zemfa
