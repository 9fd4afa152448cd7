/*
 * Implements the field classes for DB_KEY, array and time-zone columns, with the type conversions
 * and class registration they need. For arrays and time-zone values the record holds only a handle
 * to a shared value object, and the getters follow that handle to read from the object. Setters
 * first check that the field may be written, then change the edited record's own object, so that
 * other records sharing the value keep theirs. A DB_KEY field instead reads its bytes straight
 * from the record.
 */
#include "components/JexFields.h"

#include "framework/MemDataSet.h"
#include "framework/SharedObject.h"
#include "rtl/Streaming.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zemfa {

// ---- Field-type numbers ----

bool JexFieldTypeToDataType(TFieldType FieldType, uint16_t& DataType, uint16_t& SubDataType) {
    // On false both outputs are left untouched, so callers must set them beforehand or ignore
    // them.
    switch (FieldType) {
    case ftJexArray:
        DataType = dtJexArray;
        SubDataType = 0;
        return true;
    case ftDbKey:
        DataType = dtBytes;
        SubDataType = dtDbKey;
        return true;
    case ftJexTimeTZEx:
    case ftJexTimeStampTZEx:
    case ftJexTimeTZ:
    case ftJexTimeStampTZ:
        // Mapped by distance from the first time-zone type: a field type 2 above ftJexTimeTZEx
        // gives the data type 2 above dtJexTimeTZEx. Both ranges must therefore list the types in
        // the same order, here and in the reverse function.
        DataType = uint16_t(dtJexTimeTZEx + (FieldType - ftJexTimeTZEx));
        SubDataType = 0;
        return true;
    default:
        return false;
    }
}

TFieldType JexDataTypeToFieldType(uint16_t DataType, uint16_t SubDataType) {
    if (DataType == dtJexArray) return ftJexArray;
    // Only the sub data type tells a DB_KEY from an ordinary bytes column; without it the result
    // is ftUnknown and the caller has to look elsewhere.
    if (DataType == dtBytes && SubDataType == dtDbKey) return ftDbKey;
    if (IsJexTimeZoneDataType(DataType))
        return TFieldType(ftJexTimeTZEx + (DataType - dtJexTimeTZEx));
    return ftUnknown;
}

namespace {

// The object whose handle the record holds for the field; nullptr for none. The record
// keeps its reference.
template <class T> T* HandleObject(const TField& Field) {
    void* Handle = nullptr;
    Field.GetData(&Handle);
    // The cast is not checked at run time: T must be the class that this kind of field stores.
    return static_cast<T*>(TSharedObject::FromHandle(Handle));
}

// The edited record's own value object: the old record (and any other record sharing
// the value) keeps its value for a cancel and for telling what changed. Current is the
// object of the active record, returned as it is outside an edit.
template <class T> T* EditedObject(const TField& Field, T* Current) {
    auto* DataSet = dynamic_cast<TMemDataSet*>(Field.DataSet());
    // GetEditedFieldObject is asked for only in dsEdit and dsInsert. In any other state, or with a
    // dataset that is no TMemDataSet, the caller gets the shared object itself, which is why
    // setters call CheckWritable first.
    if (DataSet == nullptr || (DataSet->State() != dsEdit && DataSet->State() != dsInsert))
        return Current;
    return dynamic_cast<T*>(DataSet->GetEditedFieldObject(DataSet->GetFieldDesc(Field)));
}

TCustomJexArray* WritableArray(const TJexArrayField& Field) {
    return EditedObject(Field, Field.AsArray());
}

} // namespace

// ---- DB_KEY ----

TJexDbKeyField::TJexDbKeyField(TComponent* AOwner) : TBytesField(AOwner) {
    // The field reports ftBytes, not ftDbKey; ftDbKey serves to pick this class in JexFieldClass.
    SetDataType(ftBytes);
    // A table's DB_KEY: 8 bytes, 16 hex digits.
    SetSizeValue(8);
}

String TJexDbKeyField::GetAsString() const {
    TBytes Bytes(size_t(Size()), 0);
    if (!GetData(Bytes.data())) return String();
    String Result;
    // Each 4 bytes are read as a native integer and written as 8 hex digits. On a little-endian
    // machine the bytes 80 00 00 00 01 00 00 00 give "0000008000000001". Bytes after the last full
    // group are not shown.
    for (size_t At = 0; At + 4 <= Bytes.size(); At += 4) {
        int32_t Group;
        // Copied rather than cast, since the byte buffer promises no int32_t object to point at.
        std::memcpy(&Group, Bytes.data() + At, sizeof Group);
        Result += IntToHex(Group, 8);
    }
    return Result;
}

String TJexDbKeyField::GetText(bool /*DisplayText*/) const {
    return GetAsString();
}

// ---- Arrays ----

TJexArrayField::TJexArrayField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftJexArray);
}

TCustomJexArray* TJexArrayField::AsArray() const {
    return HandleObject<TCustomJexArray>(*this);
}

bool TJexArrayField::Modified() const {
    const TCustomJexArray* Array = AsArray();
    return Array != nullptr && Array->GetModified();
}

// Null has two forms: no object at all, or an object that is marked null.
bool TJexArrayField::GetIsNull() const {
    const TCustomJexArray* Array = AsArray();
    return Array == nullptr || Array->GetIsNull();
}

int32_t TJexArrayField::GetSize() const {
    const TCustomJexArray* Array = AsArray();
    // A field's size is 32 bits; an array too large for it is too large to read whole.
    if (Array == nullptr) return 0;
    try {
        // A size of 3,000,000,000 is reported as 2,147,483,647 instead of wrapping to a negative
        // number.
        return int32_t(std::min<int64_t>(Array->GetArraySize(), INT32_MAX));
    } catch (const Exception&) { // more bytes than 64 bits count
        return INT32_MAX;
    }
}

String TJexArrayField::GetAsString() const {
    TCustomJexArray* Array = AsArray();
    return Array != nullptr ? Array->GetAsString() : String();
}

String TJexArrayField::GetText(bool /*DisplayText*/) const {
    return GetAsString();
}

Variant TJexArrayField::GetAsVariant() const {
    TCustomJexArray* Array = AsArray();
    // Without an object the result is Unassigned, while the time-zone fields return Null.
    return Array != nullptr ? Array->GetItems() : Unassigned();
}

// The object is shared with the stored record, so nothing changes it unless the
// dataset is editing.
void TJexArrayField::SetAsString(const String& Value) {
    CheckWritable();
    if (TCustomJexArray* Array = WritableArray(*this)) Array->SetAsString(Value);
    SetData(nullptr);
}

void TJexArrayField::SetAsVariant(const Variant& Value) {
    CheckWritable();
    // Changes the items inside the object; the handle in the record is not written again.
    if (TCustomJexArray* Array = WritableArray(*this)) Array->SetItems(Value);
}

void TJexArrayField::Clear() {
    CheckWritable();
    if (TCustomJexArray* Array = WritableArray(*this)) Array->SetIsNull(true);
    SetData(nullptr);
}

// ---- Time-zone values ----

TJexTimeStampTZField::TJexTimeStampTZField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftJexTimeStampTZ);
}

// The base constructor has already set ftJexTimeStampTZ; this body runs after it and puts the
// class's own type in its place. The two classes below do the same.
TJexTimeTZField::TJexTimeTZField(TComponent* AOwner) : TJexTimeStampTZField(AOwner) {
    SetDataType(ftJexTimeTZ);
}

TJexTimeStampTZExField::TJexTimeStampTZExField(TComponent* AOwner) : TJexTimeStampTZField(AOwner) {
    SetDataType(ftJexTimeStampTZEx);
}

TJexTimeTZExField::TJexTimeTZExField(TComponent* AOwner) : TJexTimeStampTZField(AOwner) {
    SetDataType(ftJexTimeTZEx);
}

TJexTimeStampTZ* TJexTimeStampTZField::AsTimeStampTZ() const {
    return HandleObject<TJexTimeStampTZ>(*this);
}

bool TJexTimeStampTZField::GetIsNull() const {
    const TJexTimeStampTZ* Value = AsTimeStampTZ();
    return Value == nullptr || Value->GetIsNull();
}

TDateTime TJexTimeStampTZField::GetAsDateTime() const {
    // Null reads as 0, which is a valid date too, so callers that care must ask IsNull first. The
    // value is given in local time; GetAsSQLTimeStampOffset is the getter that keeps the offset.
    return IsNull() ? 0 : AsTimeStampTZ()->GetAsLocalDateTime();
}

TSQLTimeStamp TJexTimeStampTZField::GetAsSQLTimeStamp() const {
    return IsNull() ? NullSQLTimeStamp : AsTimeStampTZ()->GetAsLocalSQLTimeStamp();
}

TSQLTimeStampOffset TJexTimeStampTZField::GetAsSQLTimeStampOffset() const {
    return IsNull() ? NullSQLTimeStampOffset : AsTimeStampTZ()->GetAsSQLTimeStampOffset();
}

String TJexTimeStampTZField::GetAsString() const {
    TJexTimeStampTZ* Value = AsTimeStampTZ();
    return Value != nullptr ? Value->GetAsString() : String();
}

Variant TJexTimeStampTZField::GetAsVariant() const {
    // The variant holds text, a form that SetVarValue accepts back.
    return IsNull() ? Null() : Variant(AsTimeStampTZ()->GetAsString());
}

// As for arrays, a write goes to the edited record's own object.
TJexTimeStampTZ* TJexTimeStampTZField::WritableObject() const {
    // Raises before anything is touched if the field may not be written. The setters take nullptr
    // as nothing to write to.
    CheckWritable();
    TJexTimeStampTZ* Current = AsTimeStampTZ();
    return Current != nullptr ? EditedObject(*this, Current) : nullptr;
}

void TJexTimeStampTZField::WriteHandle(TJexTimeStampTZ* Object) {
    // SetData gets the address of the handle, the mirror of how HandleObject reads it. Setters
    // call this after changing the object, so the new value is in place when the field's data is
    // set.
    void* Handle = Object->GetGCHandle();
    SetData(&Handle);
}

void TJexTimeStampTZField::SetAsDateTime(TDateTime Value) {
    if (TJexTimeStampTZ* Object = WritableObject()) {
        Object->SetAsLocalDateTime(Value);
        WriteHandle(Object);
    }
}

void TJexTimeStampTZField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    if (TJexTimeStampTZ* Object = WritableObject()) {
        Object->SetAsLocalSQLTimeStamp(Value);
        WriteHandle(Object);
    }
}

void TJexTimeStampTZField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) {
    if (TJexTimeStampTZ* Object = WritableObject()) {
        Object->SetAsSQLTimeStampOffset(Value);
        WriteHandle(Object);
    }
}

void TJexTimeStampTZField::SetAsString(const String& Value) {
    // Empty text means null and is not given to the object to parse.
    if (Value.empty()) return Clear();
    if (TJexTimeStampTZ* Object = WritableObject()) {
        Object->SetAsString(Value);
        WriteHandle(Object);
    }
}

void TJexTimeStampTZField::Clear() {
    if (TJexTimeStampTZ* Object = WritableObject()) {
        Object->SetIsNull(true);
        WriteHandle(Object);
    }
}

void TJexTimeStampTZField::SetVarValue(const Variant& Value) {
    // Accepts timestamps and text; another kind of variant raises EConvertError with the field's
    // name.
    if (VarIsSQLTimeStamp(Value))
        SetAsSQLTimeStamp(Value.AsSQLTimeStamp());
    else if (VarIsStr(Value))
        SetAsString(Value.AsString());
    else
        throw EConvertError(Format(SCannotConvertType, {FieldName()}));
}

void TJexTimeStampTZField::DefineProperties(TFiler& Filer) {
    TField::DefineProperties(Filer);
    // The final true has the property written every time, with no test for a default value.
    Filer.DefineProperty(
        "DataType", [this](TReader& Reader) { ReadDataType(Reader); },
        [this](TWriter& Writer) { WriteDataType(Writer); }, true);
}

void TJexTimeStampTZField::ReadDataType(TReader& Reader) {
    ReadOwnDataType(Reader, ftJexTimeStampTZ);
}

void TJexTimeStampTZField::ReadOwnDataType(TReader& Reader, TFieldType Type) {
    // The stored number is read only to move the reader past it; the type comes from the caller,
    // so a stream cannot give the field a type foreign to its class.
    Reader.ReadInteger();
    SetDataType(Type);
}

void TJexTimeStampTZField::WriteDataType(TWriter& Writer) const {
    Writer.WriteInteger(DataType());
}

// ---- Registration ----

namespace {

template <class T> void RegisterOnce(const char* Name) {
    // A name that is already registered is left alone, so RegisterFieldClasses may run more than
    // once.
    if (!GetClass(Name)) RegisterClass(Name, ComponentFactoryOf<T>());
}

} // namespace

TFieldClass JexFieldClass(TFieldType FieldType) {
    switch (FieldType) {
    case ftJexArray:
        return FieldClassOf<TJexArrayField>();
    case ftDbKey:
        return FieldClassOf<TJexDbKeyField>();
    case ftJexTimeTZEx:
        return FieldClassOf<TJexTimeTZExField>();
    case ftJexTimeStampTZEx:
        return FieldClassOf<TJexTimeStampTZExField>();
    case ftJexTimeTZ:
        return FieldClassOf<TJexTimeTZField>();
    case ftJexTimeStampTZ:
        return FieldClassOf<TJexTimeStampTZField>();
    default:
        // An empty class tells the caller that the type is not one of the library's own.
        return {};
    }
}

void RegisterFieldClasses() {
    RegisterOnce<TJexArrayField>("TJexArrayField");
    RegisterOnce<TJexDbKeyField>("TJexDbKeyField");
    RegisterOnce<TJexTimeTZField>("TJexTimeTZField");
    RegisterOnce<TJexTimeStampTZField>("TJexTimeStampTZField");
    RegisterOnce<TJexTimeTZExField>("TJexTimeTZExField");
    RegisterOnce<TJexTimeStampTZExField>("TJexTimeStampTZExField");
}

bool IsLargeDataTypeUsed(const TField* Field) {
    // True for blob fields and their descendants. Array and time-zone fields derive from TField
    // directly and give false, as does nullptr.
    return dynamic_cast<const TBlobField*>(Field) != nullptr;
}

} // namespace zemfa
