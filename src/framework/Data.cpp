/*
 * Lays records out in memory, keeps the references that records hold to outside values, and turns
 * stored values into variants. Preparing describes the fields and then assigns their offsets; the
 * record functions depend on that layout, so buffers made under it must be released before the
 * fields are cleared or laid out anew. The layout step also lists the fields whose slot holds a
 * handle, and that list drives reference counting when records are copied and freed. Reading tests
 * for null first, takes common types straight from the slot and leaves the rest to an overridable
 * conversion.
 */
#include "framework/Data.h"

#include "rtl/Encoding.h"
#include "rtl/ScaledNumber.h"

#include <algorithm>
#include <limits>

namespace zemfa {

namespace {

// Positions are summed in 64 bits and checked against this limit, so that a finished record size
// fits int32_t.
constexpr int64_t MaxRecordSize = int64_t{1} << 30;

// A length of 0 asks for the bounds 0 to -1, an empty array, and the loop then stores nothing.
Variant BytesToVariant(const void* Data, int32_t Len) {
    Variant Result = VarArrayCreate({0, Len - 1}, varByte);
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    for (int32_t i = 0; i < Len; ++i)
        VarArrayPut(Result, Variant(Bytes[i]), {i});
    return Result;
}

// Alignment of a field's data in the record: natural for numbers and pointers, and
// the largest power of two (up to 8) that divides the size, so that slots laid out by
// falling alignment follow one another without padding.
int64_t FieldAlignment(int32_t Size) {
    // Size 12 fails for 8 and gives 4, size 6 gives 2, and size 7 falls through to 1. Size 0 is
    // divisible at once and gives 8.
    for (int64_t Alignment = 8; Alignment > 1; Alignment /= 2)
        if (Size % Alignment == 0) return Alignment;
    return 1;
}

// The kinds GetFieldValue reads straight from the slot.
bool IsSlotValue(uint16_t DataType) {
    // Keep this list in step with the switch in GetFieldValue: a case added there for a type
    // missing here is not reached, because such a type leaves through OtherFieldValue first.
    switch (DataType) {
    case dtInt16:
    case dtInt32:
    case dtInt64:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtDate:
    case dtTime:
    case dtDateTime:
    case dtBoolean:
    case dtString:
    case dtExtString:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- TData ----

TData::~TData() = default;

// The point to override for another descriptor class: CreateFieldDesc builds whatever the factory
// returned here makes.
TFieldDescFactory TData::GetFieldDescType() const {
    return []() { return std::make_unique<TFieldDesc>(); };
}

std::unique_ptr<TFieldDesc> TData::CreateFieldDesc() const {
    return GetFieldDescType()();
}

// The flag is set after InternalOpen returns, so an open that throws leaves the object inactive
// and can be tried again.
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
    // FActive is still true while this runs; the guard resets it on the way out, by return or by
    // exception.
    InternalClose();
}

// Either everything succeeds and FPrepared is set last, or the object goes back to unprepared. A
// failure in InternalPrepare itself passes straight out, since nothing has been described yet.
void TData::Prepare() {
    if (FPrepared) return;
    InternalPrepare();
    try {
        InitFields();
    } catch (...) {
        // Half-made descriptors must go, because InitFields takes a non-empty field list as
        // finished and would skip the description at the next Prepare.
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
    // Closing comes first, while the descriptors and the layout that InternalClose may need still
    // exist.
    Close();
    FPrepared = false;
    InternalUnPrepare();
    ClearFields();
}

// Fields that are already there keep their descriptors and offsets; neither step runs again until
// ClearFields has emptied the list.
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
    // The entries point at the descriptors that Clear has just dropped, so the list must not
    // outlive them.
    FComplexFields.clear();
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

// Two of the four tests are virtual: a derived class that widens IsObjectDataType or
// IsSharedObjectDataType thereby changes slot sizes, the layout's list of complex fields and the
// way PutField treats the type.
bool TData::IsComplexDataType(uint16_t DataType) const {
    return IsHeapDataType(DataType) || IsBlobDataType(DataType) || IsObjectDataType(DataType) ||
           IsSharedObjectDataType(DataType);
}

// Child fields of an object field and fields of another kind than fdkData are passed over, even
// when their type matches.
bool TData::HasFields(std::initializer_list<uint16_t> DataTypes) const {
    for (const auto& Field : FFields) {
        if (Field->HasParent() || Field->GetFieldDescKind() != fdkData) continue;
        if (std::find(DataTypes.begin(), DataTypes.end(), Field->GetDataType()) != DataTypes.end())
            return true;
    }
    return false;
}

// Length counts characters or bytes without the terminator: 10 gives 11 for dtString, 22 for
// dtWideString and 12 for dtVarBytes, whose length word lies inside the slot. A complex type takes
// one pointer whatever its length. An unknown type gives 0, which PutField uses to refuse it.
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

// Three fields, an int32, a dtString of size 6 and a double, are placed as double at 0, int32 at 8
// and text at 14, behind its length word at 12. The data ends at 20, one flag byte makes 21, and
// rounding up to 8 gives a record of 24 bytes. Calling this again recomputes every offset, so
// record buffers of the former layout no longer fit.
void TData::InitRecordSize() {
    FHasComplexFields = false;
    FComplexFields.clear();
    // The slots of the fields and of the exact units beside doubles, laid out by
    // falling alignment (stable: in field order within one alignment).
    struct TSlot {
        TFieldDesc* Field;
        bool Exact;
        int64_t Alignment;
    };
    std::vector<TSlot> Slots;
    for (const auto& Field : FFields) {
        const int32_t Size = std::max(Field->GetSize(), 0);
        const uint16_t DataType = Field->GetDataType();
        // A value length in front of the data or at its start is a 16-bit word.
        int64_t Alignment = HasValueLen(DataType) ? 2 : FieldAlignment(Size);
        if (DataType == dtVarBytes) Alignment = std::max<int64_t>(Alignment, 2);
        Slots.push_back({Field.get(), false, Alignment});
        // Reset first, so that a field without an exact scale does not keep an offset from an
        // earlier layout.
        Field->SetExactOffset(-1);
        if (Field->GetExactScale() >= 0) Slots.push_back({Field.get(), true, 8});
        // Children and fields of other kinds get a slot but no entry in the list, so the loops
        // that create, reference and free complex values pass them by.
        if (!Field->HasParent() && Field->GetFieldDescKind() == fdkData &&
            IsComplexDataType(DataType)) {
            FHasComplexFields = true;
            FComplexFields.push_back(
                {Field.get(), IsBlobDataType(DataType), IsHeapDataType(DataType)});
        }
    }
    // Being stable, the sort leaves the exact units of a double directly behind it, as both have
    // alignment 8 and were added one after the other.
    std::stable_sort(Slots.begin(), Slots.end(),
                     [](const TSlot& A, const TSlot& B) { return A.Alignment > B.Alignment; });
    int64_t Pos = 0;
    for (const TSlot& Slot : Slots) {
        TFieldDesc& Field = *Slot.Field;
        if (Slot.Exact) {
            Pos = AlignUp(Pos, 8);
            Field.SetExactOffset(static_cast<int32_t>(Pos));
            Pos += 8;
            continue;
        }
        const int32_t Size = std::max(Field.GetSize(), 0);
        Pos = AlignUp(Pos, Slot.Alignment);
        // The field's offset is that of the data, not of the length word. A heap field's pointer
        // is therefore aligned to 2 bytes only, and is read and written through ReadSlotPtr and
        // WriteSlotPtr.
        if (HasValueLen(Field.GetDataType())) Pos += 2; // room for the value length
        if (Pos + Size > MaxRecordSize) throw EDatabaseError(SRecordSizeTooLarge);
        Field.SetOffset(static_cast<int32_t>(Pos));
        Field.SetSlotSize(Size);
        Pos += Size;
    }
    FDataSize = static_cast<int32_t>(Pos);
    // One flag bit per descriptor, children included, rounded up to whole bytes: 8 fields take 1
    // byte and 9 take 2. The final rounding to 8 keeps the slots aligned when records stand one
    // after another.
    const int64_t RecordSize = AlignUp(FDataSize + (int64_t(FFields.Count()) + 7) / 8, 8);
    if (RecordSize > MaxRecordSize) throw EDatabaseError(SRecordSizeTooLarge);
    FRecordSize = static_cast<int32_t>(RecordSize);
}

// Zeroed slots matter beyond tidiness: a complex field's slot must read as a null handle before
// the free and reference loops look at it. Old handles are overwritten without being released.
void TData::InitRecord(void* RecBuf) const {
    std::memset(RecBuf, 0, size_t(FRecordSize));
    // Every field null: all flag bits set, the spare ones of the last byte too.
    std::memset(static_cast<uint8_t*>(RecBuf) + FDataSize, 0xFF, (size_t(FFields.Count()) + 7) / 8);
}

void* TData::AllocRecBuf() const {
    void* RecBuf = AllocRaw(size_t(FRecordSize));
    InitRecord(RecBuf);
    return RecBuf;
}

// The buffer goes back through std::free, so it has to come from AllocRecBuf or a matching
// allocation.
void TData::FreeRecBuf(void* RecBuf) {
    if (RecBuf == nullptr) return;
    FreeComplexFields(RecBuf, true);
    std::free(RecBuf);
}

void TData::CopyRecBuf(const void* Source, void* Dest) {
    // The bytes of Dest are overwritten, handles included, and no reference is dropped for them.
    // Dest must hold no values of its own at this point, or they leak.
    std::memcpy(Dest, Source, size_t(FRecordSize));
    AddRefComplexFields(Dest);
}

void TData::CreateComplexFields(void* RecBuf, bool WithBlob) {
    for (const TComplexField& Complex : FComplexFields)
        if (WithBlob || !Complex.Blob) CreateComplexField(RecBuf, *Complex.Field);
}

// WithBlob false spares the blobs but still frees heap text, heap bytes and the other objects.
void TData::FreeComplexFields(void* RecBuf, bool WithBlob) {
    for (const TComplexField& Complex : FComplexFields) {
        if (Complex.Heap) {
            // Heap text and bytes belong to the record alone: given back here, row after
            // row, without the per-field hook.
            void* Slot = GetFieldSlot(*Complex.Field, RecBuf);
            if (void* Handle = ReadSlotPtr(Slot)) {
                TStringHeap::DisposeBuf(Handle);
                WriteSlotPtr(Slot, nullptr);
            }
        } else if (WithBlob || !Complex.Blob) {
            FreeComplexField(RecBuf, *Complex.Field);
        }
    }
}

// Does the work of the one-record form with WithBlob true, but with the loops swapped: the kind of
// field is tested once per field instead of once per record. Stride must be the distance between
// record starts, and a Count of 0 does nothing.
void TData::FreeComplexFields(void* First, int64_t Stride, int32_t Count) {
    for (const TComplexField& Complex : FComplexFields) {
        auto* Rec = static_cast<uint8_t*>(First);
        if (!Complex.Heap) {
            for (int32_t i = 0; i < Count; ++i, Rec += Stride)
                FreeComplexField(Rec, *Complex.Field);
            continue;
        }
        uint8_t* Slot = Rec + Complex.Field->GetOffset();
        for (int32_t i = 0; i < Count; ++i, Slot += Stride)
            if (void* Handle = ReadSlotPtr(Slot)) {
                TStringHeap::DisposeBuf(Handle);
                WriteSlotPtr(Slot, nullptr);
            }
    }
}

// Must run once for each bytewise copy of a record, since both copies will later release the same
// handles. Null slots are skipped.
void TData::AddRefComplexFields(void* RecBuf) {
    for (const TComplexField& Complex : FComplexFields) {
        void* Handle = ReadSlotPtr(GetFieldSlot(*Complex.Field, RecBuf));
        if (Handle == nullptr) continue;
        if (Complex.Heap)
            TStringHeap::AddRef(Handle);
        else
            TSharedObject::FromHandle(Handle)->AddRef();
    }
}

// Writes the slot without looking at what it held. DetachComplexField relies on this, as it keeps
// the former handle aside and releases it itself. Objects other than blobs start with an empty
// slot.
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
        // Cleared when the last reference went. While others still hold the object, the handle
        // stays in the slot with no reference behind it, so the caller must rewrite or discard the
        // slot next.
        WriteSlotPtr(Slot, nullptr);
    } else if (TSharedObject::FromHandle(Handle)->Release() == 0) {
        WriteSlotPtr(Slot, nullptr);
    }
}

// Copies the value only: the length word in front of heap text and the null flag are left to the
// caller. Heap data is duplicated into a new buffer. A blob is written into the object already in
// Dest, so both slots must hold one; for the other object types nothing happens here.
void TData::CopyComplexField(const void* Source, void* Dest, TFieldDesc& Field) {
    const void* From = ReadSlotPtr(GetFieldSlot(Field, Source));
    void* DestSlot = GetFieldSlot(Field, Dest);
    void* To = ReadSlotPtr(DestSlot);
    const uint16_t DataType = Field.GetDataType();
    if (IsHeapDataType(DataType)) {
        TStringHeap::DisposeBuf(To);
        // Emptied before the allocation, so that a NewBuf that throws does not leave a disposed
        // handle in the slot.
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

// Clearing the flag is all that Value false does. For null, heap text keeps its buffer and length
// word until the next write or free, so readers must test for null before they look at either.
void TData::SetNull(TFieldDesc& Field, void* RecBuf, bool Value) {
    SetIndicator(Field, RecBuf, Value ? IndicatorNull : IndicatorNotNull);
    if (!Value) return;
    // A value object that another record shares (an edit buffer's old values) keeps
    // its value: this record gets an empty one of its own.
    if (IsComplexDataType(Field.GetDataType())) DetachComplexField(Field, RecBuf, false);
    if (IsBlobDataType(Field.GetDataType())) {
        void* Handle = ReadSlotPtr(GetFieldSlot(Field, RecBuf));
        if (Handle != nullptr) static_cast<TBlob*>(TSharedObject::FromHandle(Handle))->Clear();
    }
}

Variant TData::GetFieldValue(TFieldDesc& Field, const void* RecBuf) {
    const uint16_t DataType = Field.GetDataType();
    if (!IsSlotValue(DataType))
        return GetNull(Field, RecBuf) ? Null() : OtherFieldValue(Field, RecBuf);
    // The null of a value in the slot is its indicator (GetNull's overrides answer for
    // values kept in objects): read without the virtual call.
    if (GetIndicator(Field, RecBuf) == IndicatorNull) return Null();
    const auto* Slot = static_cast<const uint8_t*>(GetFieldSlot(Field, RecBuf));
    switch (DataType) {
    // The values read straight from the slot, built in place in the result.
    case dtInt16:
        return LoadSlot<int16_t>(Slot);
    case dtInt32:
        return LoadSlot<int32_t>(Slot);
    case dtInt64:
        return LoadSlot<int64_t>(Slot);
    case dtFloat:
        return LoadSlot<double>(Slot);
    case dtCurrency:
    case dtBCD:
        return Currency::FromRaw(LoadSlot<int64_t>(Slot));
    case dtDate:
    case dtTime:
    case dtDateTime:
        return Variant::FromDateTime(LoadSlot<double>(Slot));
    case dtBoolean:
        return LoadSlot<uint16_t>(Slot) != 0;
    case dtString:
    case dtExtString: {
        // The text ends by its stored length, not at the first zero byte, so embedded zeros are
        // kept.
        const auto* Text =
            DataType == dtString ? Slot : static_cast<const uint8_t*>(ReadSlotPtr(Slot));
        return std::string_view(reinterpret_cast<const char*>(Text),
                                size_t(GetValueLen(Field, RecBuf)));
    }
    default:
        return OtherFieldValue(Field, RecBuf);
    }
}

// Null fields and fields without exact digits fall back to GetFieldValue. The exact units take
// precedence over the double beside them, which may be rounded.
Variant TData::GetExactFieldValue(TFieldDesc& Field, const void* RecBuf) {
    const uint16_t DataType = Field.GetDataType();
    const bool Currency = DataType == dtCurrency || DataType == dtBCD;
    if ((Field.GetExactScale() < 0 && !Currency) || GetIndicator(Field, RecBuf) == IndicatorNull)
        return GetFieldValue(Field, RecBuf);
    if (Field.GetExactScale() >= 0)
        return Variant(ScaledToBcd({GetExactUnits(Field, RecBuf), Field.GetExactScale()}));
    // A Currency has four places; the column's scale is what an average is cut to.
    TScaledNumber Value = {LoadSlot<int64_t>(GetFieldSlot(Field, RecBuf)), 4};
    // Drops trailing zeros down to the column's scale and stops at the first other digit, so
    // nothing is lost. At scale 2, units 123400 become 1234 with two places, 12.34, while 123456
    // stays 12.3456. A negative column scale counts as 0.
    while (Value.Scale > std::max(Field.GetScale(), 0) && Value.Units % 10 == 0) {
        Value.Units /= 10;
        --Value.Scale;
    }
    return Variant(ScaledToBcd(Value));
}

Variant TData::OtherFieldValue(TFieldDesc& Field, const void* RecBuf) {
    const void* DataBuf = GetFieldSlot(Field, RecBuf);
    // Heap types hand over the buffer itself; blobs hand over the slot, and GetDataAsVariant reads
    // the handle from it.
    if (IsHeapDataType(Field.GetDataType())) DataBuf = ReadSlotPtr(DataBuf);
    Variant Value;
    GetDataAsVariant(DataBuf, GetValueLen(Field, RecBuf), Field.GetDataType(),
                     Field.GetSubDataType(), Field.HasParent(), Field.GetFixed(), Value, false);
    return Value;
}

// DataLen matters for text, dtBytes and dtExtVarBytes, and counts units for UTF-16. The other
// types take their size from the type or carry their own end. The caller has ruled out null
// before.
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
        Value = LoadSlot<int8_t>(Data);
        break;
    case dtInt16:
        Value = LoadSlot<int16_t>(Data);
        break;
    case dtInt32:
        Value = LoadSlot<int32_t>(Data);
        break;
    case dtInt64:
        Value = LoadSlot<int64_t>(Data);
        break;
    case dtUInt8:
        Value = LoadSlot<uint8_t>(Data);
        break;
    case dtUInt16:
        Value = LoadSlot<uint16_t>(Data);
        break;
    case dtUInt32:
        Value = LoadSlot<uint32_t>(Data);
        break;
    case dtUInt64:
        Value = LoadSlot<uint64_t>(Data);
        break;
    case dtSingle:
        Value = LoadSlot<float>(Data);
        break;
    case dtFloat:
    case dtExtended:
        Value = LoadSlot<double>(Data);
        break;
    case dtCurrency:
    case dtBCD:
        Value = Currency::FromRaw(LoadSlot<int64_t>(Data));
        break;
    case dtFMTBCD:
        Value = LoadSlot<TBcd>(Data);
        break;
    case dtDate:
    case dtTime:
    case dtDateTime:
        Value = Variant::FromDateTime(LoadSlot<double>(Data));
        break;
    case dtSQLTimeStamp:
        Value = LoadSlot<TSQLTimeStamp>(Data);
        break;
    case dtSQLTimeStampOffset:
        Value = LoadSlot<TSQLTimeStampOffset>(Data);
        break;
    case dtBoolean:
        Value = LoadSlot<uint16_t>(Data) != 0;
        break;
    case dtGuid:
        // A GUID has no length word, so its text runs to the terminating zero that PutText writes.
        Value = String(reinterpret_cast<const char*>(Data));
        break;
    case dtBytes:
    case dtExtVarBytes:
        Value = BytesToVariant(Data, DataLen);
        break;
    case dtVarBytes:
        // The length is taken from the word at the start of the data, and the bytes follow it.
        Value = BytesToVariant(Data + 2, LoadSlot<uint16_t>(Data));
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

} // namespace zemfa
