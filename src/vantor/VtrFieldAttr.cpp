/*
 * Presents a dataset's fields and field definitions as tree wrappers with a text, an index, a type
 * and children. TFieldAttr reads the live field component and falls back to its remembered name
 * and index when there is none; TFieldDefsAttr reads the definition it was given and answers with
 * neutral values without one. Their common base keeps the children as counted references and picks
 * the offered controls by GetFieldType, which each kind of wrapper has to supply.
 */
#include "vantor/VtrFieldAttr.h"

#include "rtl/Assertions.h"
#include "rtl/DBFields.h"
#include "rtl/FieldTypeNames.h"
#include "vantor/VtrDataSetAttr.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"

#include <string>

namespace zemfa {

namespace {

bool PreferenceIsTrue(const String& Name, bool Default) {
    const String Value = VtrPreference(Name);
    // The default serves only an empty value. Other text outside the accepted spellings, such as
    // "Yes", is false even when the default is true.
    if (Value.empty()) return Default;
    return SameText(Value, "True") || Value == "1" || SameText(Value, "-1");
}

} // namespace

// ---- TFieldPrototype ----

void TFieldPrototype::AssignData(IVtrFieldDefAttr& Source) {
    FDataType = TFieldType(Source.GetFieldType());
    FPrecision = Source.GetPrecision();
    FSize = Source.GetSize();
    // Passing true asks for the bare field name, without the type suffix.
    FName = Source.GetDisplayName(true);
}

// ---- TFieldTextOptions ----

TFieldTextOptions TFieldTextOptions::Current() {
    return {PreferenceIsTrue("ShowFieldType", false), PreferenceIsTrue("ShowObjectName", true)};
}

// ---- TCommonFieldAttr ----

TCommonFieldAttr::TCommonFieldAttr(TCustomComponentAttr* Owner, TDataSetAttr* DataSetAttr,
                                   const String& ComponentClassName, TSvcManager* SvcManager,
                                   TDataSetList* DataSetList)
    : TCustomComponentAttr(Owner, ComponentClassName, SvcManager, DataSetList),
      FDataSetAttr(DataSetAttr) {
    // Later methods use FDataSetAttr without a null test, so a wrapper must not exist without its
    // dataset.
    if (DataSetAttr == nullptr) AssertErrorHandler("DataSetAttr is nil", __FILE__, __LINE__);
}

TCommonFieldAttr::~TCommonFieldAttr() = default;

int32_t TCommonFieldAttr::GetFieldType() {
    // No return follows, so the handler must not come back to this function.
    AssertErrorHandler(SMustBeOverriden, __FILE__, __LINE__);
}

TCommonFieldAttr* TCommonFieldAttr::GetChildAttr(int32_t Index) const {
    if (Index < 0 || Index >= int32_t(FChildList.size()))
        throw EListError(Format(SListIndexError, {Index}));
    return FChildList[size_t(Index)].Get();
}

void TCommonFieldAttr::DeleteChild(int32_t Index) {
    // Called only for its range check, which raises before erase could get a bad position.
    GetChildAttr(Index);
    FChildList.erase(FChildList.begin() + Index);
}

void TCommonFieldAttr::AppendChild(TCommonFieldAttr* Child) {
    // The list takes a reference of its own; whatever the caller holds is untouched.
    FChildList.push_back(TSharedRef<TCommonFieldAttr>::AddRefOf(Child));
}

String TCommonFieldAttr::DataTypeToStr(TFieldType DataType) {
    // A type beyond the name table is shown as its number. For the others the two-letter prefix is
    // cut off, so ftUnknown reads "Unknown".
    if (DataType >= FieldTypeEnumCount) return IntToStr(DataType);
    return String(FieldTypeEnumNames[DataType] + 2);
}

IVtrDataSetAttr* TCommonFieldAttr::GetDataSet() {
    return FDataSetAttr;
}

void TCommonFieldAttr::EnumDBControlList(bool Reset) {
    if (TVtrPersonality* P = Personality()) {
        const int32_t Type = GetFieldType();
        // Filled before the base class enumerates. Without a personality the previous list stays
        // in place.
        FCtrlMenuItems = P->GetFieldBindControlInfoList(Type);
    }
    TCustomComponentAttr::EnumDBControlList(Reset);
}

// ---- TFieldAttr ----

TFieldAttr::TFieldAttr(TCustomComponentAttr* Owner, TDataSetAttr* DataSetAttr,
                       TSvcManager* SvcManager, TDataSetList* DataSetList)
    : TCommonFieldAttr(Owner, DataSetAttr, "TField", SvcManager, DataSetList) {}

String TFieldAttr::GetDisplayName() {
    int32_t FieldIndex = -1;
    return GetDisplayName(FieldIndex, TFieldTextOptions::Current());
}

String TFieldAttr::GetDisplayName(int32_t& FieldIndex, const TFieldTextOptions& Options) {
    TField* Field = GetFieldComponent();
    const String FieldName = Field != nullptr ? Field->FieldName() : FFieldName;
    // The field already at hand is passed on, which saves the second component lookup that
    // GetFieldIndex would make.
    FieldIndex = Field != nullptr ? ReadFieldIndex(Field) : GetFieldIndex();
    // Built in place: one text per field of every dataset the tree shows.
    String Result = std::to_string(FieldIndex);
    // With both options on, a Float field Price at index 2 whose component is Table1Price reads "2
    // - Price[Float]{Table1Price}".
    Result.append(" - ").append(FieldName);
    if (Options.ShowFieldType)
        Result.append("[")
            .append(DataTypeToStr(Field != nullptr ? Field->DataType() : ftUnknown))
            .append("]");
    if (Options.ShowObjectName) Result.append("{").append(FComponentName).append("}");
    return Result;
}

int32_t TFieldAttr::GetFieldIndex() {
    TField* Field = nullptr;
    try {
        Field = GetFieldComponent();
    } catch (const Exception&) {
        // A lookup that raises resets the index to -1, while a lookup that merely finds no
        // component keeps the last known one.
        FFieldIndex = -1;
        return FFieldIndex;
    }
    return Field != nullptr ? ReadFieldIndex(Field) : FFieldIndex;
}

int32_t TFieldAttr::ReadFieldIndex(TField* Field) {
    try {
        int32_t Index = -1;
        // A nested field is counted among its parent's fields, a top-level one among the
        // dataset's.
        if (Field->ParentField() != nullptr)
            Index = Field->ParentField()->Fields().IndexOf(Field);
        else if (Field->DataSet() != nullptr)
            Index = Field->DataSet()->Fields().IndexOf(Field);
        // A field missing from the list does not overwrite the stored index: if it was 3, the
        // result is still 3. Only an exception sets it to -1.
        if (Index != -1) FFieldIndex = Index;
    } catch (const Exception&) {
        FFieldIndex = -1;
    }
    return FFieldIndex;
}

void TFieldAttr::SetFieldIndex(int32_t Value) {
    FFieldIndex = Value;
}

String TFieldAttr::IntfGetFieldName() {
    TField* Field = GetFieldComponent();
    // Unlike the display name, this does not fall back to FFieldName: no component means an empty
    // text.
    return Field != nullptr ? Field->FieldName() : String();
}

TCommonFieldAttr* TFieldAttr::AddChild(TPersistent* Field) {
    auto* Child = dynamic_cast<TField*>(Field);
    if (Child == nullptr) return nullptr;
    TFieldAttr* Attr = FDataSetAttr->InternalAddField(this, Child, ide::ComponentName(Child));
    AppendChild(Attr);
    return Attr;
}

TCommonFieldAttr* TFieldAttr::IsHasParent() {
    // The owner's type decides: a field owned by anything but another field wrapper has no parent.
    return dynamic_cast<TFieldAttr*>(FOwner);
}

int32_t TFieldAttr::IsGetFieldNo() {
    TField* Field = GetFieldComponent();
    return Field != nullptr ? Field->FieldNo() : -1;
}

int32_t TFieldAttr::GetFieldType() {
    TField* Field = GetFieldComponent();
    return Field != nullptr ? Field->DataType() : ftUnknown;
}

// ---- TFieldDefsAttr ----

TFieldDefsAttr::TFieldDefsAttr(TCustomComponentAttr* Owner, TDataSetAttr* DataSetAttr,
                               TSvcManager* SvcManager, TDataSetList* DataSetList)
    : TCommonFieldAttr(Owner, DataSetAttr, "TFieldDef", SvcManager, DataSetList) {
    // Both names are copied once, at construction; the constructor sets up no link to later
    // changes in the owner.
    if (Owner != nullptr) {
        FFormName = Owner->GetFormName();
        FUnitName = Owner->IntfUnitName();
    }
}

String TFieldDefsAttr::GetDisplayName(bool FieldNameOnly) {
    // The name-only form is tested first and skips the preference lookup. With the preference on,
    // a Float definition Price reads "Price[Float]".
    if (FieldNameOnly || !PreferenceIsTrue("ShowDataFieldType", false)) return FDisplayName;
    return FDisplayName + Format("[%s]", {DataTypeToStr(TFieldType(GetFieldType()))});
}

TCommonFieldAttr* TFieldDefsAttr::AddChild(TPersistent* Field) {
    auto* Def = dynamic_cast<TFieldDef*>(Field);
    if (Def == nullptr) return nullptr;
    // This reference holds the new wrapper until the child list has its own. After the return the
    // list keeps it alive, and the caller's pointer is borrowed.
    TSharedRef<TFieldDefsAttr> Attr(
        new TFieldDefsAttr(this, FDataSetAttr, FSvcManager, FDataSetList));
    Attr->SetPersistent(Def);
    AppendChild(Attr.Get());
    return Attr.Get();
}

bool TFieldDefsAttr::IsHasChild() {
    return FPersistent != nullptr && FPersistent->HasChildDefs();
}

TCommonFieldAttr* TFieldDefsAttr::IsHasParent() {
    // A top-level definition has no ParentDef and so reports no parent, whatever its owner is.
    if (FPersistent == nullptr || FPersistent->ParentDef() == nullptr) return nullptr;
    return dynamic_cast<TCommonFieldAttr*>(FOwner);
}

int32_t TFieldDefsAttr::IsGetFieldNo() {
    return FPersistent != nullptr ? FPersistent->FieldNo() : -1;
}

int32_t TFieldDefsAttr::GetFieldType() {
    // A wrapper without a definition reports an unknown type here, and likewise -1 as field number
    // and 0 as size and precision.
    return FPersistent != nullptr ? FPersistent->DataType() : ftUnknown;
}

int32_t TFieldDefsAttr::GetPrecision() {
    return FPersistent != nullptr ? FPersistent->Precision() : 0;
}

int32_t TFieldDefsAttr::GetSize() {
    return FPersistent != nullptr ? FPersistent->Size() : 0;
}

int32_t TFieldDefsAttr::GetFieldNo() {
    return IsGetFieldNo();
}

TFieldPrototype* TFieldDefsAttr::GetFieldDefsProxy() {
    // The same member is refilled on each call, so the returned pointer shows a snapshot that the
    // next call overwrites, and it ends with this wrapper.
    FFieldDefProxy.AssignData(*this);
    return &FFieldDefProxy;
}

bool TFieldDefsAttr::EnableCreateControl() {
    // Definitions offer controls only while the dataset has no fields; a single field is enough to
    // turn this off.
    return FDataSetAttr->IntfGetFieldCount() == 0;
}

} // namespace zemfa
