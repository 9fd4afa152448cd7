/*
 * Converts Variant values into typed statement parameters and looks parameters up by name. The
 * setters settle the field type first and then pass the value to StoreValue, which also marks the
 * parameter as bound. Type changes go through the virtual SetDataType, so a subclass sees them,
 * including those made by CreateParam and Assign.
 */
#include "rtl/DB.h"

namespace zemfa {

// Picks a type wide enough for the source: a Word up to 65535 needs ftInteger, a LongWord up to
// 4294967295 needs ftLargeint. Flag bits outside the mask are ignored.
TFieldType VarTypeToDataType(TVarType VarType) {
    switch (VarType & varTypeMask) {
    case varSmallint:
    case varShortInt:
    case varByte:
        return ftSmallint;
    case varWord:
    case varInteger:
        return ftInteger;
    case varLongWord:
    case varInt64:
    case varUInt64:
        return ftLargeint;
    case varSingle:
    case varDouble:
        return ftFloat;
    case varCurrency:
        return ftBCD;
    case varDate:
        return ftDateTime;
    case varBoolean:
        return ftBoolean;
    case varString:
        return ftString;
    case varOleStr:
    case varUString:
        return ftWideString;
    case varFMTBcd:
        return ftFMTBcd;
    case varSQLTimeStamp:
        return ftTimeStamp;
    case varSQLTimeStampOffset:
        return ftTimeStampOffset;
    default:
        return ftUnknown;
    }
}

void TParam::SetDataType(TFieldType Value) {
    FDataType = Value;
}

void TParam::StoreValue(const Variant& Value) {
    // A by-reference value is copied: its target belongs to the caller.
    FValue = (Value.VarType() & varByRef) != 0 ? Value.Deref() : Value;
    FBound = true;
}

// A type that is already known stays, whatever the value holds. Null maps to ftUnknown, so a later
// value can still decide the type, yet the parameter counts as bound.
void TParam::SetAsVariant(const Variant& Value) {
    // Arrays are rows of a batch: their elements decide the type.
    if (FDataType == ftUnknown && !Value.IsArray())
        SetDataType(VarTypeToDataType(VarTypeOfTarget(Value)));
    StoreValue(Value);
}

bool TParam::GetIsNull() const {
    return FValue.IsNull() || FValue.IsEmpty();
}

String TParam::GetAsString() const {
    return GetIsNull() ? String() : GetAsVariant().AsString();
}

// Unlike the numeric setters, keeps a known type: text given to an ftInteger parameter leaves it
// ftInteger.
void TParam::SetAsString(const String& Value) {
    if (FDataType == ftUnknown) SetDataType(ftString);
    StoreValue(Variant(Value));
}

void TParam::SetAsInteger(int32_t Value) {
    SetDataType(ftInteger);
    StoreValue(Variant(Value));
}

void TParam::SetAsLargeInt(int64_t Value) {
    SetDataType(ftLargeint);
    StoreValue(Variant(Value));
}

void TParam::SetAsFloat(double Value) {
    SetDataType(ftFloat);
    StoreValue(Variant(Value));
}

void TParam::SetAsBoolean(bool Value) {
    SetDataType(ftBoolean);
    StoreValue(Variant(Value));
}

void TParam::SetAsDateTime(TDateTime Value) {
    SetDataType(ftDateTime);
    StoreValue(Variant::FromDateTime(Value));
}

void TParam::SetAsBlob(const TBytes& Value) {
    SetDataType(ftBlob);
    // Bounds are inclusive: 3 bytes give 0..2, and no bytes give 0..-1, for which the loop does
    // nothing.
    Variant A = VarArrayCreate({0, static_cast<int32_t>(Value.size()) - 1}, varByte);
    for (size_t I = 0; I < Value.size(); ++I)
        VarArrayPut(A, Variant(Value[I]), {static_cast<int32_t>(I)});
    StoreValue(A);
}

// FBound is left alone, so a parameter given a value earlier stays bound, now to Null.
void TParam::Clear() {
    FValue = Null();
}

void TParam::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TParam*>(&Source);
    if (Other == nullptr) {
        TCollectionItem::Assign(Source);
        return;
    }
    if (Other == this) return;
    FName = Other->FName;
    SetDataType(Other->FDataType);
    FParamType = Other->FParamType;
    FSize = Other->FSize;
    FPrecision = Other->FPrecision;
    FNumericScale = Other->FNumericScale;
    // Read through the virtual getter, so a subclass's conversion applies; set directly because
    // StoreValue would force FBound to true.
    FValue = Other->GetAsVariant();
    FBound = Other->FBound;
}

void TParam::AssignTo(TPersistent& Dest) const {
    if (auto* Other = dynamic_cast<TParam*>(&Dest)) {
        Other->Assign(*this);
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

TParams::TParams() : TCollection([] { return std::make_unique<TParam>(); }) {}

// The cast relies on the item factory making TParam or a class derived from it.
TParam* TParams::CreateParam(TFieldType FieldType, const String& Name, TParamType ParamType) {
    auto* Param = static_cast<TParam*>(Add());
    Param->SetName(Name);
    Param->SetDataType(FieldType);
    Param->SetParamType(ParamType);
    return Param;
}

// With duplicate names the lowest index wins.
TParam* TParams::FindParam(const String& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameText(Items(I)->Name(), Name)) return Items(I);
    return nullptr;
}

TParam* TParams::ParamByName(const String& Name) const {
    TParam* Param = FindParam(Name);
    if (Param == nullptr) DatabaseError(Format(SParameterNotFound, {Name}));
    return Param;
}

} // namespace zemfa
