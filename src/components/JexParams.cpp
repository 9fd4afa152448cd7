/*
 * Routes each parameter value to the place where it lives. Arrays and time-zone values live in a
 * shared object, so the accessors try ArrayObject and TimeZoneObject first and fall back to the
 * base class for the rest. A blob may live in either place, and an empty stored variant is what
 * marks the object as the value. New objects are made on the connection, and where needed the
 * transaction, reached through the TJexSQL that owns the collection.
 */
#include "components/JexParams.h"

#include "clientapi/JexDataTypes.h"
#include "components/JexSQL.h"
#include "rtl/ScaledNumber.h"

#include <algorithm>
#include <cmath>

namespace zemfa {

bool UnicodeMemoParameters = false;

namespace {

constexpr int32_t CharsetUTF8 = 4;
constexpr int32_t BlobSubTypeText = 1;

bool IsSizedDataType(TFieldType Value) {
    return Value == ftString || Value == ftBytes || Value == ftVarBytes || Value == ftFixedChar ||
           Value == ftWideString || Value == ftFixedWideChar;
}

// The default branch also catches types that are not time-zone kinds, so callers test
// IsTimeZoneDataType first.
uint16_t TimeZoneInternalType(TFieldType Value) {
    switch (Value) {
    case ftJexTimeTZEx:
        return dtJexTimeTZEx;
    case ftJexTimeStampTZEx:
        return dtJexTimeStampTZEx;
    case ftJexTimeTZ:
        return dtJexTimeTZ;
    default:
        return dtJexTimeStampTZ;
    }
}

TSharedRef<TSharedObject> AsShared(TSharedObject* Object) {
    return TSharedRef<TSharedObject>(Object);
}

} // namespace

bool TJexParam::IsSharedObjectDataType(TFieldType Value) const {
    return Value == ftObjectRef || IsTimeZoneDataType(Value) || IsArrayDataType(Value) ||
           IsArray() || TKyParam::IsSharedObjectDataType(Value);
}

int32_t TJexParam::GetSize() const {
    // Types without a declared length report 0, whatever size the base class holds.
    return IsSizedDataType(DataType()) ? TKyParam::GetSize() : 0;
}

TCustomJexArray* TJexParam::ArrayObject() const {
    // The type is tested before the object is requested, so a plain parameter never asks for one;
    // an object of another class gives null.
    return IsArray() ? dynamic_cast<TCustomJexArray*>(GetParamObject()) : nullptr;
}

TJexTimeStampTZ* TJexParam::TimeZoneObject() const {
    return IsTimeZoneDataType(DataType()) ? dynamic_cast<TJexTimeStampTZ*>(GetParamObject())
                                          : nullptr;
}

String TJexParam::GetAsString() const {
    if (TCustomJexArray* Array = ArrayObject()) return Array->GetAsString();
    if (TJexTimeStampTZ* Value = TimeZoneObject()) return Value->GetAsString();
    // A NUMERIC or DECIMAL value read as a double is written in plain digits at its scale,
    // as the server writes it (0.000000009, never 9E-9), while the double names its units.
    const int32_t Scale = NumericScale();
    const Variant Value = GetAsVariant();
    int64_t Units = 0;
    // Below 2^53 units a double can still tell neighbouring units apart; at scale 2 that limit is
    // 90071992547409.92. Scale stops at 18 because 10^18 still fits in 64 bits. A value that fails
    // any test gets the base class's text. For example, 9E-9 at scale 9 becomes 9 units and is
    // written 0.000000009.
    if (Scale > 0 && Scale <= 18 && VarType(Value) == varDouble &&
        std::fabs(Value.AsDouble()) < ScaledUnitsToDouble(int64_t{1} << 53, Scale) &&
        DoubleToScaledUnits(Value.AsDouble(), 64, Scale, Units)) {
        String Text = ScaledToText({Units, Scale});
        // The scaled text uses a point, so 1234 units at scale 2 read 12,34 where the separator is
        // a comma.
        std::replace(Text.begin(), Text.end(), '.', FormatSettings().DecimalSeparator);
        return Text;
    }
    return TKyParam::GetAsString();
}

void TJexParam::SetAsString(const String& Value) {
    const TFieldType Type = DataType();
    if (Type == ftBytes || Type == ftVarBytes || Type == ftFixedChar) {
        SetAsVariant(Variant(Value));
    } else if (TCustomJexArray* Array = ArrayObject()) {
        Array->SetAsString(Value);
        // The text went into the object and no base setter ran, so the parameter is marked as
        // bound here.
        SetBound(true);
    } else if (TJexTimeStampTZ* Object = TimeZoneObject()) {
        Object->SetAsString(Value);
        SetBound(true);
    } else {
        TKyParam::SetAsString(Value);
    }
}

Variant TJexParam::GetAsVariant() const {
    if (TCustomJexArray* Array = ArrayObject()) return Array->GetItems();
    // A time-zone value travels as text in a variant, and SetAsVariant takes it back the same way.
    if (TJexTimeStampTZ* Value = TimeZoneObject())
        return Value->GetIsNull() ? Null() : Variant(Value->GetAsString());
    return TKyParam::GetAsVariant();
}

void TJexParam::SetAsVariant(const Variant& Value) {
    // The common case, a plain value for a plain type, skips the object tests.
    if (!HasObjectValue() && Value.VarType() != varByRef) {
        TParam::SetAsVariant(Value);
        return;
    }
    if (StoreObjectRef(Value)) return;
    if (TCustomJexArray* Array = ArrayObject()) {
        // Null and unassigned variants both make the array null, so SetItems only sees real
        // values.
        if (VarIsNull(Value) || VarIsEmpty(Value))
            Array->SetIsNull(true);
        else
            Array->SetItems(Value);
        SetBound(true);
    } else if (TJexTimeStampTZ* Object = TimeZoneObject()) {
        Object->SetAsString(VarToStr(Value));
        SetBound(true);
    } else {
        TKyParam::SetAsVariant(Value);
    }
}

bool TJexParam::GetIsNull() const {
    if (HasObjectValue()) {
        const TSharedObject* Object = GetParamObject();
        if (const auto* Array = dynamic_cast<const TCustomJexArray*>(Object))
            return Array->GetIsNull();
        if (const auto* Value = dynamic_cast<const TJexTimeStampTZ*>(Object))
            return Value->GetIsNull();
        // Reached when there is no object or it is of neither class: the parameter then counts as
        // null.
        return true;
    }
    // While the blob object is the value, a blob without data counts as null; once another value
    // is stored, ValueObject gives null and the base class decides.
    if (const auto* Blob = dynamic_cast<const TBlob*>(ValueObject())) return Blob->IsEmpty();
    return TKyParam::GetIsNull();
}

void TJexParam::Clear() {
    if (TCustomJexArray* Array = ArrayObject()) {
        Array->SetIsNull(true);
    } else if (TJexTimeStampTZ* Value = TimeZoneObject()) {
        Value->SetIsNull(true);
    } else {
        TKyParam::Clear();
    }
}

void TJexParam::SetBlobData(const void* Buffer, int32_t Size) {
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    // A zero or negative Size gives an empty range, so Buffer is not read and may be null.
    SetAsBlob(TBytes(Bytes, Bytes + (Size > 0 ? Size : 0)));
}

TJexBlob* TJexParam::AsIbBlob() {
    if (DataType() == ftUnknown) SetDataType(ftBlob);
    if (!IsBlobDataType(DataType())) return nullptr;
    auto* Blob = dynamic_cast<TJexBlob*>(GetParamObject());
    // The caller writes into the object: it is the value from now on.
    StoreValue(Variant());
    return Blob;
}

void TJexParam::SetAsIbBlob(TJexBlob* Value) {
    // A memo type is kept; only a type outside the blob family is changed to ftBlob.
    if (!IsBlobDataType(DataType())) SetDataType(ftBlob);
    SetParamObject(Value);
    // Empties the stored variant, since a value left from an earlier assignment would make
    // ValueObject pass over the new object.
    StoreValue(Variant());
}

TCustomJexArray* TJexParam::AsArray() {
    if (DataType() == ftUnknown) SetDataType(ftJexArray);
    return ArrayObject();
}

void TJexParam::SetAsArray(TCustomJexArray* Value) {
    if (Value == ParamObject()) return;
    // Any of the three array types is kept as it is; other types become ftJexArray.
    if (!IsArray()) SetDataType(ftJexArray);
    SetParamObject(Value);
}

TJexTimeStampTZ* TJexParam::TimeZoneValue(TFieldType Type) {
    if (DataType() == ftUnknown) SetDataType(Type);
    // The kind must match exactly: a ftJexTimeTZ parameter asked for ftJexTimeStampTZ gives null,
    // although both kinds use the same object class.
    return DataType() == Type ? TimeZoneObject() : nullptr;
}

void TJexParam::SetTimeZoneValue(TFieldType Type, TJexTimeStampTZ* Value) {
    SetDataType(Type);
    SetParamObject(Value);
}

// Walks from the collection to its owning command and on to its connection; a missing link or one
// of another class gives null.
TGDSConnection* TJexParam::GetConnection() const {
    const auto* SQL =
        Collection() != nullptr ? dynamic_cast<TJexSQL*>(Collection()->GetOwner()) : nullptr;
    const auto* Connection =
        SQL != nullptr ? dynamic_cast<TJexConnection*>(SQL->UsedConnection()) : nullptr;
    return Connection != nullptr ? Connection->GetIConnection() : nullptr;
}

TGDSTransaction* TJexParam::GetTransaction() const {
    const auto* SQL =
        Collection() != nullptr ? dynamic_cast<TJexSQL*>(Collection()->GetOwner()) : nullptr;
    const auto* Transaction =
        SQL != nullptr ? dynamic_cast<TJexTransaction*>(SQL->UsedTransaction()) : nullptr;
    return Transaction != nullptr ? Transaction->GetITransaction() : nullptr;
}

TSharedObject* TJexParam::ValueObject() const {
    if (!MayHoldValueObject(DataType())) return nullptr;
    if (HasObjectValue()) return GetParamObject();
    // A blob parameter that was given some other value holds a non-empty variant, and that is
    // bound instead of the object. SetAsIbBlob and AsIbBlob empty it, which brings the object
    // back.
    if (!VarIsEmpty(StoredValue())) return nullptr;
    return ParamObject();
}

uint16_t TJexParam::ObjectDataType() const {
    if (IsArray()) return dtJexArray;
    if (IsTimeZoneDataType(DataType())) return TimeZoneInternalType(DataType());
    return 0;
}

TSharedRef<TSharedObject> TJexParam::CreateObject() const {
    const TFieldType Type = DataType();
    if (IsBlobDataType(Type)) {
        auto Blob = MakeSharedObject<TJexBlob>(GetConnection(), GetTransaction(), false);
        // Every blob type but ftBlob is marked as text. A ftMemo with UnicodeMemoParameters off
        // stops there, while a ftWideMemo also becomes Unicode with the UTF8 character set.
        if (Type != ftBlob) Blob->SetSubType(BlobSubTypeText);
        if (Type == ftWideMemo || (Type == ftMemo && UnicodeMemoParameters)) {
            Blob->SetIsUnicode(true);
            Blob->SetCharsetID(CharsetUTF8);
        }
        return AsShared(Blob.Detach());
    }
    if (IsArrayDataType(Type))
        return AsShared(
            MakeSharedObject<TCustomJexArray>(GetConnection(), GetTransaction()).Detach());
    // A time-zone value needs only the connection, unlike blobs and arrays, and the internal type
    // tells the shared class which of the four kinds it is.
    if (IsTimeZoneDataType(Type))
        return AsShared(
            MakeSharedObject<TJexTimeStampTZ>(GetConnection(), TimeZoneInternalType(Type))
                .Detach());
    return TKyParam::CreateObject();
}

TSharedRef<TSharedObject> TJexParam::CopyObject(TSharedObject& Source) const {
    if (const auto* Array = dynamic_cast<const TCustomJexArray*>(&Source)) {
        // The copy is made for this parameter's own type, connection and transaction, and only the
        // contents come from Source. If this parameter's type makes another class of object, the
        // cast fails and the base class does the copying.
        TSharedRef<TSharedObject> Copy = CreateObject();
        if (auto* Target = dynamic_cast<TCustomJexArray*>(Copy.Get())) {
            Target->Assign(*Array);
            return Copy;
        }
    }
    if (const auto* Value = dynamic_cast<const TJexTimeStampTZ*>(&Source)) {
        TSharedRef<TSharedObject> Copy = CreateObject();
        if (auto* Target = dynamic_cast<TJexTimeStampTZ*>(Copy.Get())) {
            Target->Assign(*Value);
            return Copy;
        }
    }
    return TKyParam::CopyObject(Source);
}

// The factory makes each item a TJexParam, which the static casts in Items, FindParam and
// ParamByName rely on.
TJexParams::TJexParams(TPersistent* Owner)
    : TKyParams(Owner, [] { return std::make_unique<TJexParam>(); }) {}

} // namespace zemfa
