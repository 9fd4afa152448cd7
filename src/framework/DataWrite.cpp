// Writing values into records and reading them back in native form.
#include "framework/Data.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace zemfa {

namespace {

// A length word holds at most this many bytes or units.
constexpr int32_t MaxValueLen = 0xFFFF;

// Len and Room must be in the same unit: characters, bytes or UTF-16 units, depending on which
// limit was exceeded.
[[noreturn]] void RaiseTooLong(const TFieldDesc& Field, int64_t Len, int32_t Room) {
    throw EDatabaseError(Format(SFieldValueTooLong, {Field.GetName(), Len, Room}));
}

[[noreturn]] void RaiseCannotPut(const TFieldDesc& Field) {
    throw EDatabaseError(Format(SCannotPutValue, {Field.GetName(), int32_t(Field.GetDataType())}));
}

// Converts through int64_t and compares before narrowing: for uint8_t, 300 exceeds 255 and -1 lies
// below 0, so both raise instead of wrapping. uint64_t has its own branch because its maximum does
// not fit the signed comparison.
template <class T> T CheckedInteger(const Variant& Value, const TFieldDesc& Field) {
    if constexpr (std::is_same_v<T, uint64_t>) {
        return Value.AsUInt64();
    } else {
        const int64_t Number = Value.AsInt64();
        if (Number < int64_t(std::numeric_limits<T>::min()) ||
            (std::is_same_v<T, uint32_t> ? Number > int64_t(UINT32_MAX)
                                         : Number > int64_t(std::numeric_limits<T>::max())))
            throw EDatabaseError(Format(SValueOutOfRange, {Field.GetName()}));
        return static_cast<T>(Number);
    }
}

// The bytes of a one-dimensional array of byte values, or of text.
TBytes VariantBytes(const Variant& Value, const TFieldDesc& Field) {
    // Text gives its bytes unchanged, without a terminator.
    if (!VarIsArray(Value)) {
        const String Text = Value.AsString();
        return TBytes(Text.begin(), Text.end());
    }
    if (VarArrayDimCount(Value) != 1) RaiseCannotPut(Field);
    TBytes Bytes;
    // The array's own bounds are used, so it need not start at 0. An element outside 0 to 255
    // raises rather than being cut to a byte.
    for (int32_t I = VarArrayLowBound(Value, 1); I <= VarArrayHighBound(Value, 1); ++I) {
        const int32_t Byte = VarArrayGet(Value, {I}).AsInteger();
        if (Byte < 0 || Byte > 255)
            throw EDatabaseError(Format(SValueOutOfRange, {Field.GetName()}));
        Bytes.push_back(uint8_t(Byte));
    }
    return Bytes;
}

bool IsWideText(uint16_t DataType) {
    return DataType == dtWideString || DataType == dtExtWideString || DataType == dtFixedWideChar;
}

// Characters of Len bytes of UTF-8 or Len units of UTF-16.
int32_t CharCount(const void* Data, int32_t Len, bool Wide) {
    // Counts the units that start a character. In UTF-8, the two bytes of an accented e, C3 A9,
    // count 1, as A9 is a continuation byte. In UTF-16, the pair D83D DE00 counts 1, as DE00 is a
    // low surrogate.
    int32_t Count = 0;
    for (int32_t I = 0; I < Len; ++I) {
        if (Wide) {
            char16_t Unit;
            std::memcpy(&Unit, static_cast<const char16_t*>(Data) + I, sizeof(Unit));
            Count += Unit < 0xDC00 || Unit > 0xDFFF; // a low surrogate ends a pair
        } else {
            Count += (static_cast<const uint8_t*>(Data)[I] & 0xC0) != 0x80;
        }
    }
    return Count;
}

} // namespace

// Plain and heap types give nullptr, because their slot holds no object handle. The null flag is
// not consulted.
TSharedObject* TData::GetFieldObject(const TFieldDesc& Field, const void* RecBuf) const {
    const uint16_t DataType = Field.GetDataType();
    if (!IsComplexDataType(DataType) || IsHeapDataType(DataType)) return nullptr;
    return TSharedObject::FromHandle(ReadSlotPtr(GetFieldSlot(Field, RecBuf)));
}

void TData::PutFieldObject(TFieldDesc& Field, void* RecBuf, TSharedObject* Value) {
    const uint16_t DataType = Field.GetDataType();
    if (!IsComplexDataType(DataType) || IsHeapDataType(DataType)) RaiseCannotPut(Field);
    void* Slot = GetFieldSlot(Field, RecBuf);
    TSharedObject* Old = TSharedObject::FromHandle(ReadSlotPtr(Slot));
    // The new reference is taken before the old one is dropped: when Value is the object already
    // in the field, releasing first could destroy it.
    if (Value != nullptr) Value->AddRef();
    WriteSlotPtr(Slot, Value != nullptr ? Value->GetGCHandle() : nullptr);
    if (Old != nullptr) Old->Release();
    SetIndicator(Field, RecBuf, Value != nullptr ? IndicatorNotNull : IndicatorNull);
}

// Call this before changing a value object in place. A count of 1 means that this record is the
// sole holder, and nothing needs to be done.
void TData::DetachComplexField(TFieldDesc& Field, void* RecBuf, bool KeepValue) {
    const uint16_t DataType = Field.GetDataType();
    // Heap buffers are replaced on write, never written in place.
    if (!IsComplexDataType(DataType) || IsHeapDataType(DataType)) return;
    void* Slot = GetFieldSlot(Field, RecBuf);
    void* Handle = ReadSlotPtr(Slot);
    if (Handle == nullptr || TSharedObject::FromHandle(Handle)->RefCount() <= 1) return;
    // The shared object stays referenced by this record until its copy is made.
    CreateComplexField(RecBuf, Field);
    if (KeepValue && ReadSlotPtr(Slot) != nullptr) {
        try {
            // CopyComplexField reads slots of records: a scratch record carries the source.
            std::unique_ptr<uint8_t[]> Source(new uint8_t[size_t(GetRecordSize())]());
            WriteSlotPtr(GetFieldSlot(Field, Source.get()), Handle);
            CopyComplexField(Source.get(), RecBuf, Field);
        } catch (...) {
            // Puts the record back as it was: the new object goes, and the old handle returns with
            // the reference that was not yet released.
            if (void* Made = ReadSlotPtr(Slot)) TSharedObject::FromHandle(Made)->Release();
            WriteSlotPtr(Slot, Handle);
            throw;
        }
    }
    // The record's own reference to the shared object; the other holders keep theirs.
    TSharedObject::FromHandle(Handle)->Release();
}

// Length checks come before the first write, so text that is too long raises and leaves the record
// unchanged. Text is not cut to fit. Data holds Len bytes, or Len UTF-16 units for wide types.
void TData::PutText(TFieldDesc& Field, void* RecBuf, const void* Data, int32_t Len) {
    const uint16_t DataType = Field.GetDataType();
    const bool Wide = IsWideText(DataType);
    void* Slot = GetFieldSlot(Field, RecBuf);
    if (Len < 0) RaiseCannotPut(Field);
    // The declared length counts characters; the room below counts bytes or units.
    if (Field.GetLength() > 0 && DataType != dtGuid) {
        const int32_t Chars = CharCount(Data, Len, Wide);
        if (Chars > Field.GetLength()) RaiseTooLong(Field, Chars, Field.GetLength());
    }
    if (IsHeapDataType(DataType)) {
        if (Len > MaxValueLen) RaiseTooLong(Field, Len, MaxValueLen);
        // Allocated before the old buffer is disposed, so a failing allocation leaves the field
        // with its former value.
        void* Buf = Wide ? static_cast<void*>(FStringHeap.AllocWideStr(Data, Len))
                         : static_cast<void*>(FStringHeap.AllocStr(Data, Len));
        TStringHeap::DisposeBuf(ReadSlotPtr(Slot));
        WriteSlotPtr(Slot, Buf);
    } else {
        const int32_t UnitSize = Wide ? 2 : 1;
        // One unit is kept back for the terminating zero: a wide slot of 22 bytes has room for 10
        // units. A slot of size 0 gives -1, so that even empty text is refused.
        const int32_t Room = std::min(Field.GetSize() / UnitSize - 1, MaxValueLen);
        if (Len > Room) RaiseTooLong(Field, Len, std::max(Room, 0));
        std::memcpy(Slot, Data, size_t(Len) * size_t(UnitSize));
        // Writes a single zero unit. What a longer earlier value left behind it stays, so slots
        // cannot be compared over their full size.
        std::memset(static_cast<uint8_t*>(Slot) + size_t(Len) * size_t(UnitSize), 0,
                    size_t(UnitSize));
    }
    // GUIDs skip this: they have no length word, and these two bytes would belong to a
    // neighbouring slot.
    if (HasValueLen(DataType))
        StoreSlot<uint16_t>(static_cast<uint8_t*>(RecBuf) + Field.GetLenOffset(), uint16_t(Len));
    SetNull(Field, RecBuf, false);
}

// As in PutText, the length is checked first and a new heap buffer is made before the old one
// goes. No terminator is added, and short values are not padded.
void TData::PutBytes(TFieldDesc& Field, void* RecBuf, const void* Data, int32_t Len) {
    const uint16_t DataType = Field.GetDataType();
    auto* Slot = static_cast<uint8_t*>(GetFieldSlot(Field, RecBuf));
    if (Len < 0) RaiseCannotPut(Field);
    if (DataType == dtExtVarBytes) {
        if (Len > MaxValueLen) RaiseTooLong(Field, Len, MaxValueLen);
        void* Buf = FStringHeap.NewBuf(Len);
        if (Len > 0) std::memcpy(Buf, Data, size_t(Len));
        TStringHeap::DisposeBuf(ReadSlotPtr(Slot));
        WriteSlotPtr(Slot, Buf);
    } else {
        // The length word of dtVarBytes is inside the slot, so a size of 12 leaves room for 10
        // bytes.
        const int32_t Room =
            std::min(DataType == dtVarBytes ? Field.GetSize() - 2 : Field.GetSize(), MaxValueLen);
        if (Len > Room) RaiseTooLong(Field, Len, std::max(Room, 0));
        if (DataType == dtVarBytes) {
            StoreSlot<uint16_t>(Slot, uint16_t(Len));
            Slot += 2;
        }
        // An empty value may come with a null Data pointer, which memcpy must not be given.
        if (Len > 0) std::memcpy(Slot, Data, size_t(Len));
    }
    if (HasValueLen(DataType))
        StoreSlot<uint16_t>(static_cast<uint8_t*>(RecBuf) + Field.GetLenOffset(), uint16_t(Len));
    SetNull(Field, RecBuf, false);
}

// Len counts bytes, for wide text too. The old contents are not copied when detaching, since the
// whole value is replaced.
void TData::PutBlobData(TFieldDesc& Field, void* RecBuf, const void* Data, int64_t Len) {
    DetachComplexField(Field, RecBuf, false);
    void* Slot = GetFieldSlot(Field, RecBuf);
    // Covers a slot that was empty from the start as well as one that detaching left empty.
    if (ReadSlotPtr(Slot) == nullptr) CreateComplexField(RecBuf, Field);
    auto* Blob = static_cast<TBlob*>(TSharedObject::FromHandle(ReadSlotPtr(Slot)));
    if (Blob == nullptr) RaiseCannotPut(Field);
    Blob->Clear();
    Blob->Write(0, Len, Data);
    Blob->SetModified(true);
    SetNull(Field, RecBuf, false);
}

// The conversion is evaluated before StoreSlot runs, so a value that cannot be converted raises
// with slot and null flag untouched. The type of the stored expression sets the number of bytes
// written and must match the size that GetBufferSize gives for the field type.
void TData::PutNumberAsVariant(TFieldDesc& Field, void* RecBuf, const Variant& Value) {
    void* Slot = GetFieldSlot(Field, RecBuf);
    switch (Field.GetDataType()) {
    case dtInt8:
        StoreSlot(Slot, CheckedInteger<int8_t>(Value, Field));
        break;
    case dtInt16:
        StoreSlot(Slot, CheckedInteger<int16_t>(Value, Field));
        break;
    case dtInt32:
        StoreSlot(Slot, CheckedInteger<int32_t>(Value, Field));
        break;
    case dtInt64:
        StoreSlot(Slot, CheckedInteger<int64_t>(Value, Field));
        break;
    case dtUInt8:
        StoreSlot(Slot, CheckedInteger<uint8_t>(Value, Field));
        break;
    case dtUInt16:
        StoreSlot(Slot, CheckedInteger<uint16_t>(Value, Field));
        break;
    case dtUInt32:
        StoreSlot(Slot, CheckedInteger<uint32_t>(Value, Field));
        break;
    case dtUInt64:
        StoreSlot(Slot, CheckedInteger<uint64_t>(Value, Field));
        break;
    case dtSingle:
        StoreSlot(Slot, static_cast<float>(Value.AsDouble()));
        break;
    case dtFloat:
    case dtExtended:
        StoreSlot(Slot, Value.AsDouble());
        break;
    case dtCurrency:
    case dtBCD:
        // Stores the scaled integer with four decimal places: 12.34 is kept as 123400.
        StoreSlot(Slot, Value.AsCurrency().Raw);
        break;
    case dtFMTBCD:
        StoreSlot(Slot, Value.AsBcd());
        break;
    case dtDate:
    case dtTime:
    case dtDateTime:
        StoreSlot(Slot, Value.AsDateTime());
        break;
    case dtSQLTimeStamp:
        StoreSlot(Slot, Value.AsSQLTimeStamp());
        break;
    case dtSQLTimeStampOffset:
        StoreSlot(Slot, Value.AsSQLTimeStampOffset());
        break;
    case dtBoolean:
        // Two bytes, as the readers load dtBoolean as uint16_t and test for nonzero.
        StoreSlot(Slot, uint16_t(Value.AsBoolean() ? 1 : 0));
        break;
    default:
        RaiseCannotPut(Field);
    }
    SetNull(Field, RecBuf, false);
}

// Sorts values by the field's type and hands them to the matching writer. Objects and nulls are
// dealt with before any conversion, so they reach fields of every kind through the same two
// branches.
void TData::PutFieldAsVariant(TFieldDesc& Field, void* RecBuf, const Variant& Value) {
    // An object variant reads as Empty: its object comes first.
    if (TObject* Object = Value.RefObject()) {
        auto* Shared = dynamic_cast<TSharedObject*>(Object);
        if (Shared == nullptr) RaiseCannotPut(Field);
        PutFieldObject(Field, RecBuf, Shared);
        return;
    }
    if (VarIsNull(Value) || VarIsEmpty(Value)) {
        SetNull(Field, RecBuf, true);
        return;
    }
    const uint16_t DataType = Field.GetDataType();
    switch (DataType) {
    case dtString:
    case dtExtString:
    case dtFixedChar:
    case dtGuid: {
        const String Text = Value.AsString();
        // Checked as size_t before the length is narrowed to int32_t, so that a huge text cannot
        // turn into a small or negative length.
        if (Text.size() > size_t(MaxValueLen))
            RaiseTooLong(Field, int64_t(Text.size()), MaxValueLen);
        PutText(Field, RecBuf, Text.data(), int32_t(Text.size()));
        return;
    }
    case dtWideString:
    case dtExtWideString:
    case dtFixedWideChar: {
        const WideString Text = Value.AsWideString();
        if (Text.size() > size_t(MaxValueLen))
            RaiseTooLong(Field, int64_t(Text.size()), MaxValueLen);
        PutText(Field, RecBuf, Text.data(), int32_t(Text.size()));
        return;
    }
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes: {
        const TBytes Bytes = VariantBytes(Value, Field);
        if (Bytes.size() > size_t(MaxValueLen))
            RaiseTooLong(Field, int64_t(Bytes.size()), MaxValueLen);
        PutBytes(Field, RecBuf, Bytes.data(), int32_t(Bytes.size()));
        return;
    }
    default:
        break;
    }
    if (IsBlobDataType(DataType)) {
        const auto* Blob = static_cast<const TBlob*>(GetFieldObject(Field, RecBuf));
        // A Unicode blob takes text as UTF-16, so three letters are written as 6 bytes. A byte
        // array goes in as it is, whatever the blob holds.
        if (Blob != nullptr && Blob->IsUnicode() && !VarIsArray(Value)) {
            const WideString Text = Value.AsWideString();
            PutBlobData(Field, RecBuf, Text.data(), int64_t(Text.size()) * 2);
        } else {
            const TBytes Bytes = VariantBytes(Value, Field);
            PutBlobData(Field, RecBuf, Bytes.data(), int64_t(Bytes.size()));
        }
        return;
    }
    // What is left among the complex types are object values, which can be set through an object
    // variant only.
    if (IsComplexDataType(DataType)) RaiseCannotPut(Field);
    PutNumberAsVariant(Field, RecBuf, Value);
}

// Takes a value already in stored form, without conversion or range checks. ValueLen matters for
// text and bytes; for the rest ValuePtr must supply as many bytes as the slot takes.
void TData::PutField(TFieldDesc& Field, void* RecBuf, const void* ValuePtr, int32_t ValueLen) {
    if (ValuePtr == nullptr) {
        SetNull(Field, RecBuf, true);
        return;
    }
    const uint16_t DataType = Field.GetDataType();
    switch (DataType) {
    case dtString:
    case dtExtString:
    case dtFixedChar:
    case dtGuid:
    case dtWideString:
    case dtExtWideString:
    case dtFixedWideChar:
        PutText(Field, RecBuf, ValuePtr, ValueLen);
        return;
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes:
        PutBytes(Field, RecBuf, ValuePtr, ValueLen);
        return;
    default:
        break;
    }
    if (IsComplexDataType(DataType)) {
        // ValuePtr points at the handle, not at the object. The record takes its own reference and
        // the caller keeps the one it has; a null handle sets the field null.
        PutFieldObject(Field, RecBuf, TSharedObject::FromHandle(ReadSlotPtr(ValuePtr)));
        return;
    }
    // Length 0 is enough here, as the types whose size depends on it have been handled above. A
    // result of 0 marks a type with no stored form.
    if (GetBufferSize(DataType, 0) == 0) RaiseCannotPut(Field);
    PutPlainField(Field, RecBuf, ValuePtr);
}

// Can be called first with Dest null to learn the length. Dest then needs room for the terminator
// on top: three wide units report DestLen 3 but write 6 bytes and a 2-byte zero, 8 in all. A null
// field leaves Dest untouched.
void TData::GetField(TFieldDesc& Field, const void* RecBuf, void* Dest, int32_t& DestLen,
                     bool& IsBlank) {
    IsBlank = GetNull(Field, RecBuf);
    DestLen = 0;
    if (IsBlank) return;
    const uint16_t DataType = Field.GetDataType();
    const auto* Slot = static_cast<const uint8_t*>(GetFieldSlot(Field, RecBuf));
    // From here on Slot points at the text or bytes themselves, so heap and in-record values share
    // the cases below.
    if (IsHeapDataType(DataType)) Slot = static_cast<const uint8_t*>(ReadSlotPtr(Slot));
    int32_t Bytes = 0;
    int32_t Zero = 0; // bytes of the terminating zero behind text
    switch (DataType) {
    case dtGuid:
        // The search for the zero is bounded by the slot's size, so it cannot run into the next
        // field.
        DestLen = int32_t(::strnlen(reinterpret_cast<const char*>(Slot), size_t(Field.GetSize())));
        Bytes = DestLen;
        Zero = 1;
        break;
    case dtString:
    case dtExtString:
    case dtFixedChar:
        DestLen = Bytes = GetValueLen(Field, RecBuf);
        Zero = 1;
        break;
    case dtWideString:
    case dtExtWideString:
    case dtFixedWideChar:
        DestLen = GetValueLen(Field, RecBuf);
        Bytes = DestLen * 2;
        Zero = 2;
        break;
    case dtBytes:
    case dtExtVarBytes:
        DestLen = Bytes = GetValueLen(Field, RecBuf);
        break;
    case dtVarBytes:
        DestLen = Bytes = GetValueLen(Field, RecBuf);
        // Steps over the length word, which is not part of the value handed out.
        Slot += 2;
        break;
    default:
        // For a complex field the handle itself is copied, and no reference is added. It stays
        // valid only as long as some record or other holder keeps the object.
        DestLen = Bytes = IsComplexDataType(DataType) ? int32_t(sizeof(void*)) : Field.GetSize();
        break;
    }
    if (Dest == nullptr) return;
    if (Bytes > 0) std::memcpy(Dest, Slot, size_t(Bytes));
    std::memset(static_cast<uint8_t*>(Dest) + Bytes, 0, size_t(Zero));
}

} // namespace zemfa
