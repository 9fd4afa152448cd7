// Array columns as object fields: one child field per element, nested per dimension,
// each reading and writing its element of the record's array value.
#include "components/JexDataSet.h"

#include "clientapi/JexArray.h"
#include "rtl/DBFields.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

namespace {

// Scaled integer elements: at most the digits of a 64-bit integer.
constexpr int32_t ElementBcdPrecision = 18;

// Yields a type only if it has an element attribute and a size above zero, so callers may take
// attribute 0 of the column's type unchecked. On nullptr, InitFieldDefs falls back to the plain
// value field and ArrayElement finds no element.
const TJexArrayType* ArrayTypeOf(const TFieldDesc& Desc) {
    if (Desc.GetDataType() != dtArray) return nullptr;
    const auto* Type = dynamic_cast<const TJexArrayType*>(Desc.GetObjectType());
    return Type != nullptr && Type->AttributeCount() > 0 && Type->GetSize() > 0 ? Type : nullptr;
}

// Another array type while dimensions remain, nullptr once the elements are plain values;
// ArrayElement steps down one dimension per call.
const TObjectType* ElementType(const TObjectType& Type) {
    return Type.GetAttributes(0).GetObjectType();
}

// Copied bytewise because a field buffer need not be aligned for T. Exactly sizeof(T) bytes are
// written, so the type of the argument decides the layout.
template <class T> void Put(void* Buffer, T Value) {
    std::memcpy(Buffer, &Value, sizeof(Value));
}

template <class T> T Get(const void* Buffer) {
    T Value;
    std::memcpy(&Value, Buffer, sizeof(Value));
    return Value;
}

// The element in the field's native layout (see TField).
void ElementToNative(const TField& Field, const Variant& Value, void* Buffer) {
    // The casts set the width written: two bytes for a small integer and also for a Boolean.
    // NativeToElement reads the same widths back, so the two switches must change together.
    switch (Field.DataType()) {
    case ftSmallint:
        return Put(Buffer, int16_t(Value.AsInteger()));
    case ftInteger:
        return Put(Buffer, Value.AsInteger());
    case ftLargeint:
        return Put(Buffer, Value.AsInt64());
    case ftFloat:
        return Put(Buffer, Value.AsDouble());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Put(Buffer, Value.AsDateTime());
    case ftBoolean:
        return Put(Buffer, uint16_t(Value.AsBoolean() ? 1 : 0));
    case ftFMTBcd:
        return Put(Buffer, VarToBcd(Value));
    case ftString: {
        const String Text = Value.AsString();
        // One byte is kept for the closing zero: with a data size of 11, a text of 12 bytes is cut
        // to 10.
        const size_t Len = std::min(Text.size(), size_t(Field.GetDataSize() - 1));
        std::memcpy(Buffer, Text.data(), Len);
        static_cast<char*>(Buffer)[Len] = 0;
        return;
    }
    default:
        DatabaseError(Format(SArrayElementType, {Field.FieldName(), int32_t(Field.DataType())}));
    }
}

// The reverse of ElementToNative. It touches only the buffer, so SetFieldData can call it, and let
// it raise, before the record is changed.
Variant NativeToElement(const TField& Field, const void* Buffer) {
    switch (Field.DataType()) {
    case ftSmallint:
        return Variant(Get<int16_t>(Buffer));
    case ftInteger:
        return Variant(Get<int32_t>(Buffer));
    case ftLargeint:
        return Variant(Get<int64_t>(Buffer));
    case ftFloat:
        return Variant(Get<double>(Buffer));
    case ftDate:
    case ftTime:
    case ftDateTime:
        return VarFromDateTime(Get<TDateTime>(Buffer));
    case ftBoolean:
        return Variant(Get<uint16_t>(Buffer) != 0);
    case ftFMTBcd:
        return VarFMTBcdCreate(Get<TBcd>(Buffer));
    case ftString: {
        const auto* Text = static_cast<const char*>(Buffer);
        // The length search stops at the field's data size, so a text that fills the buffer
        // without a closing zero is not read past its end.
        return Variant(String(Text, ::strnlen(Text, size_t(Field.GetDataSize()))));
    }
    default:
        DatabaseError(Format(SArrayElementType, {Field.FieldName(), int32_t(Field.DataType())}));
    }
}

} // namespace

// ---- Field definitions ----

TFieldType TCustomJexDataSet::GetFieldType(uint16_t DataType) const {
    const TFieldType FieldType = TCustomKyDataSet::GetFieldType(DataType);
    // Provisional: the data type alone does not tell whether the array's bounds are known, so
    // InitFieldDefs later turns ftADT back into ftJexArray where they are not.
    if (FieldType == ftJexArray && Options().ComplexArrayFields()) return ftADT;
    return FieldType;
}

TFieldType TCustomJexDataSet::GetFieldType(const TFieldDesc& FieldDesc, int32_t& Size,
                                           int32_t& Precision) const {
    if (FieldDesc.GetSubDataType() != dtDbKey)
        return TCustomKyDataSet::GetFieldType(FieldDesc, Size, Precision);
    Size = FieldDesc.GetLength();
    Precision = 0;
    return TFieldType(ftDbKey);
}

void TCustomJexDataSet::CheckFieldCompatibility(const TField& Field, const TFieldDef& Def) const {
    // This one pairing skips the base check entirely; no sizes are compared for it.
    if (Field.DataType() == ftBytes && Def.DataType() == ftDbKey) return;
    TCustomKyDataSet::CheckFieldCompatibility(Field, Def);
}

void TCustomJexDataSet::InitFieldDefs() {
    TCustomKyDataSet::InitFieldDefs();
    for (int32_t I = 0; I < FieldDefs().Count(); ++I) {
        TFieldDef& Def = *FieldDefs()[I];
        if (Def.DataType() != ftADT) continue;
        // FieldNo counts from 1 and the descriptors from 0, so a definition with FieldNo 1 belongs
        // to descriptor 0.
        const TFieldDesc& Desc = GetData()->Fields()[Def.FieldNo() - 1];
        if (Desc.GetDataType() != dtArray) continue;
        // An array the server could not describe (no table column) keeps its value field.
        if (const TJexArrayType* Type = ArrayTypeOf(Desc))
            AddElementDefs(Def, *Type);
        else
            Def.SetDataType(TFieldType(ftJexArray));
    }
}

// Calls itself once per dimension. A column A of bounds 1..2 by 1..3 gets the rows A[1] and A[2],
// each with three children, A[1, 1] to A[1, 3] under the first. Children must stay in element
// order, since ArrayElement works out an index from a field's position under its parent.
void TCustomJexDataSet::AddElementDefs(TFieldDef& Def, const TObjectType& Type) {
    const TAttribute& Element = Type.GetAttributes(0);
    const TObjectType* Inner = Element.GetObjectType();
    TFieldType FieldType = ftADT;
    int32_t Size = 0;
    int32_t Precision = 0;
    // Elements of one dimension share a type, so it is worked out once before the loop; rows of a
    // further dimension stay ftADT with no size.
    if (Inner == nullptr) {
        FieldType = GetFieldType(Element.GetDataType());
        if (FieldType == ftString) Size = Element.GetLength();
        if (FieldType == ftFMTBcd) {
            // Decimal places are a negative scale: -4 gives a Size of 4, a positive scale gives 0,
            // and anything below -18 is held at 18.
            Size = std::clamp(-Element.GetScale(), 0, ElementBcdPrecision);
            Precision = ElementBcdPrecision;
        }
    }
    for (int32_t K = 0; K < Type.GetSize(); ++K) {
        TFieldDef* Child = Def.ChildDefs().AddFieldDef();
        // The child starts with its parent's name because GetObjectFieldDefName extends the name
        // it finds. That call must also precede the recursion, as the next level builds on the
        // finished name.
        Child->SetName(Def.Name());
        Child->SetDataType(FieldType);
        Child->SetSize(Size);
        Child->SetPrecision(Precision);
        // The element reads through its column's descriptor.
        Child->SetFieldNo(Def.FieldNo());
        Child->SetAttributes(Def.Attributes() & (faReadonly | faHiddenCol));
        GetObjectFieldDefName(*Child, K, Type);
        if (Inner != nullptr) AddElementDefs(*Child, *Inner);
    }
}

void TCustomJexDataSet::GetObjectFieldDefName(TFieldDef& FieldDef, int32_t Index,
                                              const TObjectType& ObjectType) const {
    const auto* Type = dynamic_cast<const TJexArrayType*>(&ObjectType);
    // The position is shifted by the dimension's low bound: with a low bound of 1, Index 0 is
    // named 1. A type that is not a TJexArrayType counts from 0.
    const String N = IntToStr((Type != nullptr ? Type->GetLowBound() : 0) + Index);
    String Name = FieldDef.Name();
    // A closing bracket means the parent is itself an element: A[1] becomes "A[1," and then "A[1,
    // 2]", keeping all indices in one pair of brackets.
    if (!Name.empty() && Name.back() == ']') {
        Name.back() = ',';
        Name += " " + N + "]";
    } else {
        Name += "[" + N + "]";
    }
    FieldDef.SetName(Name);
    FieldDef.SetAttributes(FieldDef.Attributes() | faUnNamed);
}

// ---- Element values ----

const TFieldDesc* TCustomJexDataSet::ArrayElement(const TField& Field,
                                                  std::vector<int32_t>& Indices) const {
    std::vector<int32_t> Positions;
    const TField* Top = &Field;
    // Climbs from the field to its column, so positions are gathered innermost first and have to
    // be read backwards below.
    for (; Top->ParentField() != nullptr; Top = Top->ParentField())
        Positions.push_back(Top->ParentField()->Fields().IndexOf(Top));
    if (Positions.empty() || GetData() == nullptr) return nullptr;
    const TFieldDesc& Desc = GetFieldDesc(*Top);
    const TObjectType* Type = ArrayTypeOf(Desc);
    Indices.clear();
    // For A[1, 2] with both low bounds 1, Positions holds 1, 0; read in reverse and shifted, it
    // gives the indices 1, 2. A row field yields fewer indices than the array has dimensions.
    for (auto Position = Positions.rbegin(); Position != Positions.rend(); ++Position) {
        // Reached when the column has no usable array type or the fields nest deeper than its
        // dimensions. Indices may be partly filled by then, so callers must test the result first.
        if (Type == nullptr) return nullptr;
        const auto* ArrayType = dynamic_cast<const TJexArrayType*>(Type);
        Indices.push_back((ArrayType != nullptr ? ArrayType->GetLowBound() : 0) + *Position);
        Type = ElementType(*Type);
    }
    return &Desc;
}

bool TCustomJexDataSet::GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const {
    // Every read of every field passes here: a column of its own goes straight on.
    if (Field->ParentField() == nullptr)
        return TCustomKyDataSet::GetFieldData(Field, Buffer, NativeFormat);
    return GetElementData(*Field, Buffer, NativeFormat);
}

bool TCustomJexDataSet::GetElementData(const TField& Element, void* Buffer,
                                       bool NativeFormat) const {
    const TField* Field = &Element;
    std::vector<int32_t> Indices;
    const TFieldDesc* Desc = ArrayElement(*Field, Indices);
    if (Desc == nullptr) return TCustomKyDataSet::GetFieldData(Field, Buffer, NativeFormat);
    const void* Rec = GetActiveRecBuf();
    // False means null here: without a current record, or with the column null as a whole, each of
    // its elements reads as null.
    if (Rec == nullptr || GetData()->GetNull(const_cast<TFieldDesc&>(*Desc), Rec)) return false;
    auto* Array = dynamic_cast<TCustomJexArray*>(GetData()->GetFieldObject(*Desc, Rec));
    if (Array == nullptr || Array->GetIsNull()) return false;
    // A field between the column and its elements (a row of a two-dimensional array)
    // holds no value of its own.
    if (dynamic_cast<const TObjectField*>(Field) != nullptr) {
        // A row reports that it has a value and hands out a null pointer in place of data.
        if (Buffer != nullptr) Put(Buffer, static_cast<void*>(nullptr));
        return true;
    }
    // A null Buffer only asks whether there is a value, so the element is not fetched.
    if (Buffer != nullptr) ElementToNative(*Field, Array->GetItemValue(Indices), Buffer);
    return true;
}

void TCustomJexDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    std::vector<int32_t> Indices;
    const TFieldDesc* Desc =
        Field->ParentField() != nullptr ? ArrayElement(*Field, Indices) : nullptr;
    // Top-level columns, children of other object columns and array rows take the base path; only
    // single elements are written below.
    if (Desc == nullptr || dynamic_cast<const TObjectField*>(Field) != nullptr) {
        TCustomKyDataSet::SetFieldData(Field, Buffer, NativeFormat);
        return;
    }
    // Elements have no null state of their own; GetElementData takes null from the whole column
    // only.
    if (Buffer == nullptr) DatabaseError(Format(SArrayElementNull, {Field->FieldName()}));
    // Converted before the record changes: a bad value leaves it as it was.
    const Variant Value = NativeToElement(*Field, Buffer);
    auto* Array = dynamic_cast<TCustomJexArray*>(GetEditedFieldObject(*Desc));
    if (Array == nullptr) DatabaseError(Format(SNeedArrayType, {Desc->GetName()}));
    Array->SetItemValue(Indices, Value);
    // Needed when the column was null before: GetElementData tests this flag first and would go on
    // reporting the new element as null. It is cleared last, so a failed SetItemValue does not
    // reach it.
    GetData()->SetNull(const_cast<TFieldDesc&>(*Desc), GetActiveRecBuf(), false);
}

} // namespace zemfa
