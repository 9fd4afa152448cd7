// Field descriptors of the record store and the field list that owns them.
#pragma once

#include "framework/MemDataTypes.h"
#include "framework/SharedObject.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zemfa {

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
    // A double that shows a scaled 64-bit integer column keeps the column's exact value
    // beside it: its units of 10^-ExactScale, in an 8-byte slot at ExactOffset that the
    // record layout adds. -1 for a field without one.
    int32_t GetExactScale() const { return FExactScale; }
    void SetExactScale(int32_t Value) { FExactScale = Value; }
    int32_t GetExactOffset() const { return FExactOffset; }
    void SetExactOffset(int32_t Value) { FExactOffset = Value; }
    // The integer storage (Bits 16, 32 or 64) and decimals of a server column that keeps
    // the value as an exact number; false (here always) for other columns.
    virtual bool GetNumberStorage(int32_t& /*Bits*/, int32_t& /*Scale*/) const { return false; }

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
    int32_t FExactScale = -1;
    int32_t FExactOffset = -1;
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

using TFieldDescFactory = std::unique_ptr<TFieldDesc> (*)();

} // namespace zemfa
