#include "dbaccess/KyParams.h"

#include "framework/Blob.h"

namespace zemfa {

uint16_t TKyFieldTypeMap::GetDataType(TFieldType FieldType) const {
    switch (FieldType) {
    case ftString:
        return dtString;
    case ftFixedChar:
        return dtFixedChar;
    case ftWideString:
        return dtWideString;
    case ftFixedWideChar:
        return dtFixedWideChar;
    case ftShortint:
        return dtInt8;
    case ftSmallint:
        return dtInt16;
    case ftInteger:
    case ftAutoInc:
        return dtInt32;
    case ftLargeint:
        return dtInt64;
    case ftByte:
        return dtUInt8;
    case ftWord:
        return dtUInt16;
    case ftLongWord:
        return dtUInt32;
    case ftBoolean:
        return dtBoolean;
    case ftSingle:
        return dtSingle;
    case ftFloat:
        return dtFloat;
    case ftExtended:
        return dtExtended;
    case ftCurrency:
        return dtCurrency;
    case ftBCD:
        return dtBCD;
    case ftFMTBcd:
        return dtFMTBCD;
    case ftDate:
        return dtDate;
    case ftTime:
        return dtTime;
    case ftDateTime:
        return dtDateTime;
    case ftTimeStamp:
        return dtSQLTimeStamp;
    case ftTimeStampOffset:
        return dtSQLTimeStampOffset;
    case ftBytes:
        return dtBytes;
    case ftVarBytes:
        return dtVarBytes;
    case ftBlob:
    case ftGraphic:
        return dtBlob;
    case ftMemo:
    case ftFmtMemo:
        return dtMemo;
    case ftWideMemo:
        return dtWideMemo;
    case ftGuid:
        return dtGuid;
    default:
        return dtUnknown;
    }
}

TFieldType TKyFieldTypeMap::GetFieldType(uint16_t DataType) const {
    switch (DataType) {
    case dtString:
    case dtExtString:
        return ftString;
    case dtFixedChar:
        return ftFixedChar;
    case dtWideString:
    case dtExtWideString:
        return ftWideString;
    case dtFixedWideChar:
        return ftFixedWideChar;
    case dtInt8:
        return ftShortint;
    case dtInt16:
        return ftSmallint;
    case dtInt32:
        return ftInteger;
    case dtInt64:
    case dtUInt64:
        return ftLargeint;
    case dtUInt8:
        return ftByte;
    case dtUInt16:
        return ftWord;
    case dtUInt32:
        return ftLongWord;
    case dtBoolean:
        return ftBoolean;
    case dtSingle:
        return ftSingle;
    case dtFloat:
        return ftFloat;
    case dtExtended:
        return ftExtended;
    case dtCurrency:
        return ftCurrency;
    case dtBCD:
        return ftBCD;
    case dtFMTBCD:
        return ftFMTBcd;
    case dtDate:
        return ftDate;
    case dtTime:
        return ftTime;
    case dtDateTime:
        return ftDateTime;
    case dtSQLTimeStamp:
        return ftTimeStamp;
    case dtSQLTimeStampOffset:
        return ftTimeStampOffset;
    case dtBytes:
        return ftBytes;
    case dtVarBytes:
    case dtExtVarBytes:
        return ftVarBytes;
    case dtBlob:
        return ftBlob;
    case dtMemo:
        return ftMemo;
    case dtWideMemo:
        return ftWideMemo;
    case dtGuid:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

const TKyFieldTypeMap& TKyFieldTypeMap::Instance() {
    static const TKyFieldTypeMap Map;
    return Map;
}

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
