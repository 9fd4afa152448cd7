/*
 * Keeps the counted references that TAttribute and TDBObject hold on their object types, and gives
 * TDBObject its default attribute access. Setters and destructors go through Retarget, so a link
 * holds one reference while it is set. By default, reading yields a blank value and writing
 * throws.
 */
#include "framework/ObjectTypes.h"

#include "framework/KyConsts.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

template <class T> void Retarget(T*& Slot, T* Value) {
    // Adding before releasing keeps the object alive when Value is already in Slot.
    if (Value != nullptr) Value->AddRef();
    if (Slot != nullptr) Slot->Release();
    Slot = Value;
}

} // namespace

TAttribute::~TAttribute() {
    Retarget<TObjectType>(FObjectType, nullptr);
}

void TAttribute::SetObjectType(TObjectType* Value) {
    Retarget(FObjectType, Value);
}

TAttribute& TObjectType::GetAttributes(int32_t Index) const {
    if (Index < 0 || Index >= AttributeCount()) throw EListError(Format(SListIndexError, {Index}));
    return *FAttributes[size_t(Index)];
}

TAttribute& TObjectType::AddAttribute() {
    FAttributes.push_back(std::make_unique<TAttribute>(this));
    TAttribute& Result = *FAttributes.back();
    // The count already includes the new attribute, so numbers start at 1: number 1 is at index 0.
    Result.SetAttributeNo(AttributeCount());
    return Result;
}

TDBObject::~TDBObject() {
    Retarget<TObjectType>(FObjectType, nullptr);
}

void TDBObject::SetObjectType(TObjectType* Value) {
    Retarget(FObjectType, Value);
}

void TDBObject::GetAttributeValue(const String& /*Name*/, std::unique_ptr<uint8_t[]>& Buffer,
                                  uint16_t& Length, bool& IsBlank, bool& NativeBuffer) {
    Buffer.reset();
    Length = 0;
    IsBlank = true;
    NativeBuffer = true;
}

void TDBObject::SetAttributeValue(const String& /*Name*/, const void* /*Buffer*/,
                                  uint16_t /*Length*/) {
    throw Exception(SDataTypeNotSupported);
}

bool TDBObject::GetAttrIsNull(const String& /*Name*/) const {
    return GetIsNull();
}

} // namespace zemfa
