#include "dbaccess/KyParams.h"

#include "framework/Blob.h"

namespace zemfa {

void TKyParam::SetDataType(TFieldType Value) {
    if (Value != DataType()) FParamObject = TSharedRef<TSharedObject>();
    TParam::SetDataType(Value);
}

TSharedObject* TKyParam::GetParamObject() const {
    if (!FParamObject && IsSharedObjectDataType(DataType())) FParamObject = CreateObject();
    return FParamObject.Get();
}

void TKyParam::SetParamObject(TSharedObject* Value) {
    FParamObject = TSharedRef<TSharedObject>::AddRefOf(Value);
    SetBound(true);
}

TSharedRef<TSharedObject> TKyParam::CreateObject() const {
    if (!IsBlobDataType(DataType())) return {};
    return TSharedRef<TSharedObject>(MakeSharedObject<TBlob>(DataType() == ftWideMemo).Detach());
}

TSharedRef<TSharedObject> TKyParam::CopyObject(TSharedObject& Source) const {
    return TSharedRef<TSharedObject>::AddRefOf(&Source);
}

bool TKyParam::StoreObjectRef(const Variant& Value) {
    if (Value.VarType() != varByRef) return false;
    auto* Object = dynamic_cast<TSharedObject*>(Value.RefObject());
    // Keeping the caller's pointer without a reference would leave it dangling once the
    // caller lets the object go; anything but a shared object has no owner to share.
    if (!IsSharedObjectDataType(DataType())) DatabaseError(Format(SParamNotObjectType, {Name()}));
    ZEMFA_ASSERT(Object != nullptr);
    SetParamObject(Object);
    StoreValue(Variant());
    return true;
}

void TKyParam::SetAsVariant(const Variant& Value) {
    if (!StoreObjectRef(Value)) TParam::SetAsVariant(Value);
}

void TKyParam::Clear() {
    // A blob object is dropped rather than emptied: others may hold it.
    if (IsBlobDataType(DataType())) FParamObject = TSharedRef<TSharedObject>();
    TParam::Clear();
}

void TKyParam::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TKyParam*>(&Source);
    if (Other == this) return;
    if (Other == nullptr) {
        TParam::Assign(Source);
        FParamObject = TSharedRef<TSharedObject>();
        return;
    }
    // The base would read the value through the object, which need not be readable yet
    // (an array without its descriptor); the description and stored value are copied.
    SetName(Other->Name());
    SetDataType(Other->DataType());
    SetParamType(Other->ParamType());
    SetSize(Other->TParam::GetSize());
    SetPrecision(Other->Precision());
    SetNumericScale(Other->NumericScale());
    StoreValue(Other->StoredValue());
    SetBound(Other->Bound());
    TSharedObject* Object = Other->ParamObject();
    FParamObject = Object != nullptr ? CopyObject(*Object) : TSharedRef<TSharedObject>();
}

TKyParams::TKyParams(TPersistent* Owner)
    : TParams([] { return std::make_unique<TKyParam>(); }), FOwner(Owner) {}

} // namespace zemfa
