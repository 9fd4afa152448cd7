// One record's layout over the field descriptors, and reading values out of records.
#pragma once

#include "framework/Blob.h"
#include "framework/FieldDesc.h"
#include "framework/MemDataTypes.h"
#include "framework/StringHeap.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zemfa {

// ---- Records ----

// Field descriptors and the layout of one record: the data of every field, by falling
// alignment so that little room goes to padding, then one null flag bit per field in
// the order of the field list (set for null). Text and bytes that keep a value length
// have it as a 16-bit word right before their data. Complex fields (values outside the
// record) hold a pointer: the handle of a shared value object, or a string-heap buffer.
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
    static bool HasValueLen(uint16_t DataType) {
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
    static bool IsBlobDataType(uint16_t DataType);
    // Text and bytes kept in the string heap (2, 4, 30).
    static bool IsHeapDataType(uint16_t DataType);
    // Object, reference, array and nested-table values: value objects in the slot.
    virtual bool IsObjectDataType(uint16_t DataType) const {
        return DataType >= dtObject && DataType <= dtTable;
    }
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
    // FreeComplexFields of Count records Stride bytes apart from First on, field by field.
    void FreeComplexFields(void* First, int64_t Stride, int32_t Count);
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
    // The exact units that a field with an exact scale keeps beside its double.
    static int64_t GetExactUnits(const TFieldDesc& Field, const void* RecBuf) {
        int64_t Units;
        std::memcpy(&Units, static_cast<const uint8_t*>(RecBuf) + Field.GetExactOffset(),
                    sizeof(Units));
        return Units;
    }
    static void SetExactUnits(const TFieldDesc& Field, void* RecBuf, int64_t Units) {
        std::memcpy(static_cast<uint8_t*>(RecBuf) + Field.GetExactOffset(), &Units, sizeof(Units));
    }
    // Offset of the byte that holds the field's null flag, and the flag's bit in it.
    int32_t GetNullFlagOffset(const TFieldDesc& Field) const {
        return FDataSize + (Field.GetFieldNo() - 1) / 8;
    }
    static uint8_t GetNullFlagMask(const TFieldDesc& Field) {
        return uint8_t(1u << ((Field.GetFieldNo() - 1) % 8));
    }
    // The null flag as an indicator: IndicatorNull or IndicatorNotNull.
    int16_t GetIndicator(const TFieldDesc& Field, const void* RecBuf) const {
        const uint8_t Flags = static_cast<const uint8_t*>(RecBuf)[GetNullFlagOffset(Field)];
        return (Flags & GetNullFlagMask(Field)) != 0 ? IndicatorNull : IndicatorNotNull;
    }
    // Sets the null flag for IndicatorNull, else clears it.
    void SetIndicator(const TFieldDesc& Field, void* RecBuf, int16_t Value) const {
        uint8_t& Flags = static_cast<uint8_t*>(RecBuf)[GetNullFlagOffset(Field)];
        const uint8_t Mask = GetNullFlagMask(Field);
        Flags = Value == IndicatorNull ? uint8_t(Flags | Mask) : uint8_t(Flags & ~Mask);
    }
    // Overrides answer for values kept in objects; the null of a value in the slot is
    // always its null flag.
    virtual bool GetNull(TFieldDesc& Field, const void* RecBuf) {
        return GetIndicator(Field, RecBuf) == IndicatorNull;
    }
    virtual void SetNull(TFieldDesc& Field, void* RecBuf, bool Value);
    // The value length of text and bytes (units for UTF-16), else 0.
    int32_t GetValueLen(const TFieldDesc& Field, const void* RecBuf) const {
        const uint16_t DataType = Field.GetDataType();
        uint16_t Len = 0;
        if (DataType == dtVarBytes)
            std::memcpy(&Len, GetFieldSlot(Field, RecBuf), sizeof(Len));
        else if (HasValueLen(DataType))
            std::memcpy(&Len, static_cast<const uint8_t*>(RecBuf) + Field.GetLenOffset(),
                        sizeof(Len));
        return Len;
    }
    // The field's value; Null() when null. Numbers, dates, Booleans and 8-bit text are
    // read here; GetDataAsVariant makes the other types' values.
    Variant GetFieldValue(TFieldDesc& Field, const void* RecBuf);
    // The value that comparisons, sums and links take: GetFieldValue, but a double that
    // keeps its column's exact value beside it (TFieldDesc::GetExactScale) gives that
    // value, and a Currency its value at the column's scale, as a BCD.
    Variant GetExactFieldValue(TFieldDesc& Field, const void* RecBuf);
    virtual void GetDataAsVariant(const void* DataBuf, int32_t DataLen, uint16_t DataType,
                                  uint16_t SubDataType, bool HasParent, bool IsFixed,
                                  Variant& Value, bool UseRollback);

    // Writing values. A write never changes a value object that another record shares:
    // the record gets its own object first (DetachComplexField). Bad values raise
    // EDatabaseError and leave the record as it was.
    //
    // Value into the field of RecBuf; Null or Empty sets the field null. Numbers, dates,
    // times, Booleans, text (UTF-8 for 8-bit fields, UTF-16 for wide ones; in the record
    // or in the string heap by the field's type), bytes (a byte array or text) and blob
    // values (text or bytes) are converted here; a by-reference object variant puts its
    // object into a blob or object field.
    virtual void PutFieldAsVariant(TFieldDesc& Field, void* RecBuf, const Variant& Value);
    // The value in the record's own form: ValueLen bytes of 8-bit text or bytes, ValueLen
    // UTF-16 units of wide text, the slot's bytes of other plain types, and a pointer to a
    // pointer-sized handle for blob and object fields. ValuePtr nullptr sets null.
    virtual void PutField(TFieldDesc& Field, void* RecBuf, const void* ValuePtr, int32_t ValueLen);
    // The slot's bytes of a plain type (number, date, Boolean), set not null: the end of
    // PutField for such a type, for writers that checked the type before.
    void PutPlainField(TFieldDesc& Field, void* RecBuf, const void* ValuePtr) {
        std::memcpy(GetFieldSlot(Field, RecBuf), ValuePtr, size_t(Field.GetSize()));
        SetNull(Field, RecBuf, false);
    }
    // Reads the value in the form PutField takes: DestLen receives its length (bytes,
    // UTF-16 units or the handle's size) and, when Dest is given, Dest the value, text
    // with a terminating zero. A handle comes without a reference of the caller's own.
    void GetField(TFieldDesc& Field, const void* RecBuf, void* Dest, int32_t& DestLen,
                  bool& IsBlank);
    // The value object of a blob or object field (nullptr for none); no reference is
    // taken for the caller.
    TSharedObject* GetFieldObject(const TFieldDesc& Field, const void* RecBuf) const;
    // Puts Value (nullptr: none) into the field: the record takes a reference to it and
    // drops the one it held; the field is null without an object.
    void PutFieldObject(TFieldDesc& Field, void* RecBuf, TSharedObject* Value);
    // When others share the field's value object, the record gets a new one of its own
    // (CreateComplexField) holding a copy of the value when KeepValue, else empty.
    void DetachComplexField(TFieldDesc& Field, void* RecBuf, bool KeepValue);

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
    // A field whose value lives outside the record, found once per layout so that
    // records are set up and released without classifying every field again.
    struct TComplexField {
        TFieldDesc* Field;
        bool Blob;
        bool Heap;
    };

    // GetFieldValue of the types that GetDataAsVariant reads.
    Variant OtherFieldValue(TFieldDesc& Field, const void* RecBuf);
    // The parts of PutField and PutFieldAsVariant by kind of slot.
    void PutText(TFieldDesc& Field, void* RecBuf, const void* Data, int32_t Len);
    void PutBytes(TFieldDesc& Field, void* RecBuf, const void* Data, int32_t Len);
    void PutBlobData(TFieldDesc& Field, void* RecBuf, const void* Data, int64_t Len);
    void PutNumberAsVariant(TFieldDesc& Field, void* RecBuf, const Variant& Value);

    TFieldDescs FFields;
    TStringHeap FStringHeap;
    std::vector<TComplexField> FComplexFields;
    int32_t FRecordSize = 0;
    int32_t FDataSize = 0;
    bool FHasComplexFields = false;
    bool FTrimFixedChar = true;
    bool FLongStrings = true;
    bool FFlatBuffers = false;
};

} // namespace zemfa
