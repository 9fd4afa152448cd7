// TFields and the TField base of Data.DB.
#include "rtl/DB.h"
#include "rtl/DBFields.h"
#include "rtl/Encoding.h"
#include "rtl/SQLCasts.h"
#include "rtl/ScopeGuard.h"

#include <algorithm>

namespace zemfa {

// ---- TFields ----

TField* TFields::Fields(int32_t Index) const {
    // A negative index or one at or past Count raises EListError, so the vector is read only
    // inside its bounds.
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return FList[static_cast<size_t>(Index)];
}

// Compares pointers, not names, and gives -1 for a field that is not in the list. TField::Index
// passes that -1 on to its caller.
int32_t TFields::IndexOf(const TField* Field) const {
    auto It = std::find(FList.begin(), FList.end(), Field);
    return It == FList.end() ? -1 : static_cast<int32_t>(It - FList.begin());
}

// Takes the pointer out of the list without freeing the field. A field that is not listed changes
// nothing.
void TFields::Remove(TField* Field) {
    std::erase(FList, Field);
}

// A field that is not in the list is ignored, so Move cannot add one.
void TFields::Move(TField* Field, int32_t NewIndex) {
    const auto It = std::find(FList.begin(), FList.end(), Field);
    if (It == FList.end()) return;
    FList.erase(It);
    // The bound is taken after the erase, when the list is one shorter. With four fields, three
    // are left, so a NewIndex of 9 becomes 3 and the field goes last, while -2 becomes 0 and it
    // goes first.
    const auto At = std::clamp<int32_t>(NewIndex, 0, static_cast<int32_t>(FList.size()));
    FList.insert(FList.begin() + At, Field);
}

namespace {

// Searches depth first in list order and returns the first match, or null. Every field met is
// tried by its full name; a child of an object field is also tried by its short name.
TField* FindByFullName(const std::vector<TField*>& List, const String& Name) {
    for (TField* Field : List) {
        if (SameText(Field->FullName(), Name)) return Field;
        if (auto* Object = dynamic_cast<TObjectField*>(Field)) {
            // All direct children are compared before the search goes a level deeper, so a near
            // match wins over a more deeply nested one under the same object field.
            for (int32_t I = 0; I < Object->Fields().Count(); ++I) {
                TField* Child = Object->Fields()[I];
                if (SameText(Child->FieldName(), Name) || SameText(Child->FullName(), Name))
                    return Child;
            }
            // The recursion takes a vector of pointers, so the children are gathered in a
            // temporary one. The fields themselves are not copied.
            std::vector<TField*> Children;
            for (int32_t I = 0; I < Object->Fields().Count(); ++I)
                Children.push_back(Object->Fields()[I]);
            if (TField* Found = FindByFullName(Children, Name)) return Found;
        }
    }
    return nullptr;
}

} // namespace

// The short names of the whole top level are tried before any full name or nested field. A
// top-level field therefore wins over a nested one of the same name, even when the object field
// comes earlier in the list.
TField* TFields::FindField(const String& FieldName) const {
    for (TField* Field : FList)
        if (SameText(Field->FieldName(), FieldName)) return Field;
    return FindByFullName(FList, FieldName);
}

// The lookup is FindField's, but a miss raises, so callers need not test the result for null.
TField* TFields::FieldByName(const String& FieldName) const {
    TField* Field = FindField(FieldName);
    if (Field == nullptr) DatabaseError(Format(SFieldNameNotFound, {FieldName}));
    return Field;
}

// Looks at this list only, not inside object fields, and returns the first field with the number,
// or null.
TField* TFields::FieldByNumber(int32_t FieldNo) const {
    for (TField* Field : FList)
        if (Field->FieldNo() == FieldNo) return Field;
    return nullptr;
}

// ---- TField ----

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// The result is a reference, so the empty string has to outlive the call. The static gives all
// callers the same one.
const String& TField::NoText() {
    static const String Empty;
    return Empty;
}

// The block is allocated at the first call, so a field that never asks for it holds only a null
// pointer.
TField::TRareTexts& TField::RareTexts() {
    if (!FRareTexts) FRareTexts = std::make_unique<TRareTexts>();
    return *FRareTexts;
}

// Leaves the owner's list first, so that neither the parent field nor the dataset keeps a pointer
// to a destroyed field.
TField::~TField() {
    Detach();
}

// A nested field has FDataSet set as well, but stands only in its parent's list, so the parent has
// to be tested first. FDirect is reset because its Record pointer belongs to the attachment that
// ends here.
void TField::Detach() noexcept {
    if (FParentField != nullptr)
        FParentField->FFields.Remove(this);
    else if (FDataSet != nullptr)
        FDataSet->FFields.Remove(this);
    FParentField = nullptr;
    FDataSet = nullptr;
    FDirect = TDirectSlot();
}

// Only the dataset's own list is searched, without regard to case. The field itself is skipped, so
// it may be checked while already attached, and empty names may occur more than once.
void TField::CheckNameUnique(TDataSet* DataSet, const String& Name) const {
    if (DataSet == nullptr || Name.empty()) return;
    for (int32_t I = 0; I < DataSet->Fields().Count(); ++I) {
        const TField* Other = DataSet->Fields()[I];
        if (Other != this && SameText(Other->FieldName(), Name))
            DatabaseError(Format(SDuplicateFieldName, {Name}));
    }
}

void TField::SetDataSet(TDataSet* Value) {
    // A nested field of the same dataset does not stop here: the call moves it out of its parent
    // to the top level.
    if (Value == FDataSet && FParentField == nullptr) return;
    if (FDataSet != nullptr) FDataSet->CheckInactive();
    // Both datasets and the name are checked before Detach. If a check raises, the field is still
    // attached where it was.
    if (Value != nullptr) {
        Value->CheckInactive();
        CheckNameUnique(Value, FFieldName);
    }
    Detach();
    FDataSet = Value;
    if (Value != nullptr) Value->FFields.Add(this);
}

// The position is counted in the list that holds the field: the parent's for a nested field, the
// dataset's otherwise. Without either it is -1.
int32_t TField::Index() const {
    if (FParentField != nullptr) return FParentField->FFields.IndexOf(this);
    return FDataSet != nullptr ? FDataSet->FFields.IndexOf(this) : -1;
}

// An index out of range does not raise, as Move clamps it. For a field without an owner the call
// has no effect.
void TField::SetIndex(int32_t Value) {
    if (FDataSet != nullptr) FDataSet->CheckInactive();
    if (FParentField != nullptr)
        FParentField->FFields.Move(this, Value);
    else if (FDataSet != nullptr)
        FDataSet->FFields.Move(this, Value);
}

// No name is checked here: names need to be unique only among a dataset's top-level fields. As in
// SetDataSet, the state checks come before Detach.
void TField::SetParentField(TObjectField* Value) {
    if (Value == FParentField) return;
    if (FDataSet != nullptr) FDataSet->CheckInactive();
    if (Value != nullptr && Value->DataSet() != nullptr) Value->DataSet()->CheckInactive();
    Detach();
    FParentField = Value;
    // Detach has already cleared FDataSet, so a null parent leaves the field without any owner.
    if (Value != nullptr) {
        // The dataset is copied from the parent at this moment, so a parent should be attached
        // before its children are added, as TFieldDef::CreateField does.
        FDataSet = Value->DataSet();
        Value->FFields.Add(this);
    }
}

// The early return compares exactly, so a change of case alone still goes through; CheckNameUnique
// skips the field itself and lets it pass. The name of a nested field is not checked against
// others.
void TField::SetFieldName(const String& Value) {
    if (Value == FFieldName) return;
    if (FDataSet != nullptr) {
        FDataSet->CheckInactive();
        if (FParentField == nullptr) CheckNameUnique(FDataSet, Value);
    }
    FFieldName = Value;
}

// An attached field leaves the form of its full name to the dataset. Only a detached one builds
// the path itself.
String TField::FullName() const {
    return FDataSet != nullptr ? FDataSet->GetFieldFullName(*this) : PathName();
}

// Child CITY of ADDR gives "ADDR.CITY". If the parent's full name is "T.ARR" and its field name
// "ARR", the child "ARR[1]" gives "T.ARR[1]": the repeated "ARR" is cut and only "[1]" is
// appended.
String TField::PathName() const {
    if (FParentField == nullptr) return FFieldName;
    const String Parent = FParentField->FullName();
    const String& ParentName = FParentField->FieldName();
    // Elements of an array are named after it: "ARR[1]".
    if (FFieldName.size() > ParentName.size() && FFieldName[ParentName.size()] == '[' &&
        SameText(FFieldName.substr(0, ParentName.size()), ParentName))
        return Parent + FFieldName.substr(ParentName.size());
    return Parent + "." + FFieldName;
}

// The size is stored only after CheckTypeSize has accepted it, so a refused one leaves the old
// value.
void TField::SetSize(int32_t Value) {
    if (FDataSet != nullptr) FDataSet->CheckInactive();
    CheckTypeSize(Value);
    FSize = Value;
}

// This base version accepts no size but 0.
void TField::CheckTypeSize(int32_t Value) const {
    if (Value != 0) DatabaseError(Format(SInvalidFieldSize, {Value, FFieldName}));
}

// Calculated values come from the dataset's calculation storage, where NativeFormat plays no part;
// all others come through GetFieldData.
bool TField::ReadData(void* Buffer, bool NativeFormat) const {
    if (FDataSet == nullptr) DatabaseError(Format(SNoDataSet, {FFieldName}));
    if (Calculated()) return FDataSet->ReadCalcValue(*this, Buffer);
    return FDataSet->GetFieldData(this, Buffer, NativeFormat);
}

void TField::SetFieldKind(TFieldKind Value) {
    if (Value == FFieldKind) return;
    if (FDataSet != nullptr) FDataSet->CheckInactive();
    FFieldKind = Value;
}

// Returns 1 with Text and Len set. A result of 0 or less from DirectValue is passed on, and then,
// as with -1 below, Text and Len stay untouched. Only a slot with FDirect.Size 0 is read this way.
int32_t TField::ReadDirectText(const char*& Text, int32_t& Len) const {
    const uint8_t* Slot = nullptr;
    const int32_t Direct = FDirect.Size == 0 ? DirectValue(Slot) : -1;
    if (Direct <= 0) return Direct;
    // The length is stored apart from the text, at LenOffset in the current record, and is copied
    // with memcpy because that address need not be aligned. With a Room of 21 a length of 20 is
    // accepted and 21 is refused.
    uint16_t Length;
    std::memcpy(&Length, static_cast<const uint8_t*>(*FDirect.Record) + FDirect.LenOffset,
                sizeof(Length));
    // A value without room for its zero is refused the long way.
    if (Length + 1 > FDirect.Room) return -1;
    Len = Length;
    Text = reinterpret_cast<const char*>(Slot);
    // An indirect slot holds a pointer to the text instead of the text, so the pointer's own bytes
    // are copied out.
    if (FDirect.Indirect) std::memcpy(&Text, Slot, sizeof(Text));
    // For an empty value the slot's content is not used, so Text points to a terminated string
    // whatever the slot holds.
    if (Len == 0) Text = "";
    return 1;
}

// A null Buffer writes NULL, which is how Clear works.
void TField::SetData(const void* Buffer, bool NativeFormat) {
    if (FDataSet == nullptr) DatabaseError(Format(SNoDataSet, {FFieldName}));
    FDataSet->WriteFieldData(this, Buffer, NativeFormat);
}

// SetData has no length parameter, so the length travels in two members of the dataset during the
// call. The guard resets them even when the write raises; otherwise a later write would find a
// stale length. A length of -1 means that none was given.
void TField::SetTextData(const void* Buffer, int32_t Length) {
    if (FDataSet == nullptr) DatabaseError(Format(SNoDataSet, {FFieldName}));
    FDataSet->FWrittenTextField = this;
    FDataSet->FWrittenTextLength = Length;
    const TScopeGuard Reset([this] {
        FDataSet->FWrittenTextField = nullptr;
        FDataSet->FWrittenTextLength = -1;
    });
    SetData(Buffer);
}

// Without a dataset this answers -1 instead of raising as the reads and writes do.
int32_t TField::DataTextLength() const {
    return FDataSet == nullptr ? -1 : FDataSet->GetFieldTextLength(this);
}

void TField::CheckWritable() const {
    if (FDataSet == nullptr) DatabaseError(Format(SNoDataSet, {FFieldName}));
    FDataSet->CheckFieldWritable(*this);
}

void TField::Clear() {
    SetData(nullptr);
}

Variant TField::OldValue() const {
    if (FDataSet == nullptr) DatabaseError(Format(SNoDataSet, {FFieldName}));
    return FDataSet->ReadOldValue(*this);
}

// Does not return, which is why the getters below can end in it without a return statement. They
// are the defaults for a field class that does not support the type concerned.
void TField::AccessError(const char* TypeName) const {
    DatabaseError(Format(SFieldAccessError, {FFieldName, TypeName}));
}

// With a null buffer the read only reports whether there is a value and copies nothing.
bool TField::GetIsNull() const {
    return !GetData(nullptr);
}

String TField::GetAsString() const {
    AccessError("String");
}

void TField::SetAsString(const String&) {
    AccessError("String");
}

// The wide accessors convert to and from UTF-8 around the String accessors. A class that supports
// only String thus has both, and one that does not raises the error for "String".
WideString TField::GetAsWideString() const {
    return Utf8ToWide(GetAsString());
}

void TField::SetAsWideString(const WideString& Value) {
    SetAsString(WideToUtf8(Value));
}

int32_t TField::GetAsInteger() const {
    AccessError("Integer");
}

void TField::SetAsInteger(int32_t) {
    AccessError("Integer");
}

int64_t TField::GetAsLargeInt() const {
    AccessError("LargeInt");
}

void TField::SetAsLargeInt(int64_t) {
    AccessError("LargeInt");
}

double TField::GetAsFloat() const {
    AccessError("Float");
}

void TField::SetAsFloat(double) {
    AccessError("Float");
}

Currency TField::GetAsCurrency() const {
    AccessError("Currency");
}

void TField::SetAsCurrency(Currency) {
    AccessError("Currency");
}

TBcd TField::GetAsBCD() const {
    AccessError("BCD");
}

void TField::SetAsBCD(const TBcd&) {
    AccessError("BCD");
}

bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}

void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}

TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}

void TField::SetAsDateTime(TDateTime) {
    AccessError("DateTime");
}

TSQLTimeStamp TField::GetAsSQLTimeStamp() const {
    AccessError("SQLTimeStamp");
}

void TField::SetAsSQLTimeStamp(const TSQLTimeStamp&) {
    AccessError("SQLTimeStamp");
}

TSQLTimeStampOffset TField::GetAsSQLTimeStampOffset() const {
    AccessError("SQLTimeStampOffset");
}

void TField::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset&) {
    AccessError("SQLTimeStampOffset");
}

TBytes TField::GetAsBytes() const {
    AccessError("Bytes");
}

void TField::SetAsBytes(const TBytes&) {
    AccessError("Bytes");
}

Variant TField::GetAsVariant() const {
    AccessError("Variant");
}

namespace {

// Date, time and Boolean types are not in the list, so AsSQLCasts neither checks a value for them
// as a number nor turns a Boolean into 1 or 0.
bool IsNumberFieldType(TFieldType Type) {
    switch (Type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
    case ftSingle:
        return true;
    default:
        return false;
    }
}

// A boolean for a number or text field as SQL casts it: 1 or 0, TRUE or FALSE (the
// variant's own rule would make true -1 and "True"); and text of a truth value is no
// number, as SQL refuses it.
Variant AsSQLCasts(TFieldType Type, const Variant& Value) {
    if (IsNumberFieldType(Type)) CheckSQLNumberText(Value);
    if (VarType(Value) != varBoolean) return Value;
    // True becomes 1 for ftInteger and "TRUE" for ftMemo. For any type named in neither list, such
    // as ftBoolean, it stays a Boolean.
    const bool Flag = Value.AsBoolean();
    if (IsNumberFieldType(Type)) return Variant(int32_t(Flag ? 1 : 0));
    switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
        return Variant(String(Flag ? "TRUE" : "FALSE"));
    default:
        return Value;
    }
}

} // namespace

// Null and Empty both clear the field, so SetVarValue receives only real values from here, already
// converted by AsSQLCasts.
void TField::SetAsVariant(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty())
        Clear();
    else
        SetVarValue(AsSQLCasts(DataType(), Value));
}

void TField::SetVarValue(const Variant&) {
    AccessError("Variant");
}

// Null is tested first, so it shows as empty text and GetAsString is not called for it.
String TField::GetText(bool /*DisplayText*/) const {
    return IsNull() ? String() : GetAsString();
}

// From another field only the value is taken, not its name, size or flags. It passes through
// SetAsVariant, so the receiving field converts it to its own type. Null is handled apart, before
// the value is read.
void TField::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TField*>(&Source);
    if (Other == nullptr) {
        TComponent::Assign(Source);
        return;
    }
    if (Other->IsNull())
        Clear();
    else
        SetAsVariant(Other->AsVariant());
}

void TField::DefineProperties(TFiler& Filer) {
    TComponent::DefineProperties(Filer);
    // The last argument says whether the property is stored: an empty text is not written. Reading
    // goes through the setters, so a loaded FieldName meets the same checks as one set in code.
    auto Text = [&Filer](const char* Name, auto Get, auto Apply) {
        Filer.DefineProperty(
            Name, [Apply](TReader& Reader) { Apply(Reader.ReadString()); },
            [Get](TWriter& Writer) { Writer.WriteString(Get()); }, !Get().empty());
    };
    Text(
        "FieldName", [this]() -> const String& { return FFieldName; },
        [this](const String& V) { SetFieldName(V); });
    Text(
        "Origin", [this]() -> const String& { return Origin(); },
        [this](const String& V) { SetOrigin(V); });
    Text(
        "DefaultExpression", [this]() -> const String& { return DefaultExpression(); },
        [this](const String& V) { SetDefaultExpression(V); });
    // Written only when it is not 0. Loading calls SetSize, so a size the class refuses raises
    // while reading.
    Filer.DefineProperty(
        "Size", [this](TReader& Reader) { SetSize(Reader.ReadInteger()); },
        [this](TWriter& Writer) { Writer.WriteInteger(FSize); }, FSize != 0);
    // Value is captured by reference and must be a member of this field, as the three below are; a
    // local would be gone when the filer calls back. A flag is written only when it differs from
    // its default, so Visible is stored only when false.
    auto Flag = [&Filer](const char* Name, bool& Value, bool Default) {
        Filer.DefineProperty(
            Name, [&Value](TReader& Reader) { Value = Reader.ReadBoolean(); },
            [&Value](TWriter& Writer) { Writer.WriteBoolean(Value); }, Value != Default);
    };
    Flag("ReadOnly", FReadOnly, false);
    Flag("Required", FRequired, false);
    Flag("Visible", FVisible, true);
}

} // namespace zemfa
