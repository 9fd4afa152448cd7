// TFieldDef and TFieldDefs of Data.DB.
#include "rtl/DB.h"
#include "rtl/DBFields.h"

namespace zemfa {

namespace {

// CheckTypeSize answers by raising, so this turns the exception into a yes or no. Any other kind
// of exception still reaches the caller.
bool TakesSize(const TField& Field, int32_t Size) {
    try {
        Field.CheckTypeSize(Size);
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

} // namespace

TFieldDef::TFieldDef() = default;
TFieldDef::~TFieldDef() = default;

// Changes the faRequired bit alone and keeps the other attributes.
void TFieldDef::SetRequired(bool Value) {
    if (Value)
        FAttributes |= faRequired;
    else
        FAttributes &= static_cast<TFieldAttributes>(~faRequired);
}

bool TFieldDef::HasChildDefs() const {
    return FChildDefs != nullptr && FChildDefs->Count() > 0;
}

// The collection is made at the first call, so asking for it changes the definition. HasChildDefs
// looks without creating one.
TFieldDefs& TFieldDef::ChildDefs() {
    if (FChildDefs == nullptr) FChildDefs = std::make_unique<TFieldDefs>(DataSet(), this);
    return *FChildDefs;
}

// The parent is found through the collection that holds this definition. One outside a TFieldDefs
// has neither parent nor dataset.
TFieldDef* TFieldDef::ParentDef() const {
    const auto* Defs = dynamic_cast<const TFieldDefs*>(Collection());
    return Defs != nullptr ? Defs->ParentDef() : nullptr;
}

TDataSet* TFieldDef::DataSet() const {
    const auto* Defs = dynamic_cast<const TFieldDefs*>(Collection());
    return Defs != nullptr ? Defs->DataSet() : nullptr;
}

TField* TFieldDef::CreateField(TComponent* Owner, TObjectField* ParentField,
                               const String& FieldName) {
    // A dataset may choose its own class for a type; a definition without one uses the default
    // class.
    TDataSet* Owning = DataSet();
    TFieldClass FieldClass =
        Owning != nullptr ? Owning->GetFieldClass(FDataType) : DefaultFieldClass(FDataType);
    if (!FieldClass) DatabaseError(Format(SUnknownFieldType, {FName, int32_t(FDataType)}));
    TField* Field = FieldClass(Owner);
    try {
        // A definition without a size keeps the class's default where 0 is no size for it.
        if (FSize != 0 || TakesSize(*Field, 0)) Field->SetSize(FSize);
        // The name is set directly, without a check, and has to be there before the field is
        // attached: SetDataSet then tests it for duplicates.
        Field->FFieldName = FieldName.empty() ? FName : FieldName;
        Field->FRequired = Required();
        Field->FReadOnly = (FAttributes & faReadonly) != 0;
        Field->FVisible = (FAttributes & faHiddenCol) == 0;
        Field->FFieldNo = FFieldNo;
        if (auto* Bcd = dynamic_cast<TFMTBCDField*>(Field))
            Bcd->SetPrecision(FPrecision);
        else if (auto* Currency = dynamic_cast<TBCDField*>(Field))
            Currency->SetPrecision(FPrecision);
        // Attaching comes after the properties and before the children, which take their dataset
        // from this field in SetParentField.
        if (ParentField != nullptr)
            Field->SetParentField(ParentField);
        else
            Field->SetDataSet(Owning);
        auto* Object = dynamic_cast<TObjectField*>(Field);
        if (Object != nullptr && FChildDefs)
            for (int32_t I = 0; I < FChildDefs->Count(); ++I)
                FChildDefs->Items(I)->CreateField(Owner, Object);
    } catch (...) {
        // The new field is freed before the exception goes on; its destructor takes it out of any
        // list it had already joined.
        Field->Free();
        throw;
    }
    return Field;
}

void TFieldDef::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TFieldDef*>(&Source);
    if (Other == nullptr) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Assigning a definition to itself stops here, before any member or child definition is
    // touched.
    if (Other == this) return;
    FName = Other->FName;
    FDataType = Other->FDataType;
    FSize = Other->FSize;
    FPrecision = Other->FPrecision;
    FAttributes = Other->FAttributes;
    FFieldNo = Other->FFieldNo;
    // If the source has no children, existing ones are cleared, but no empty collection is
    // created.
    if (Other->HasChildDefs())
        ChildDefs().Assign(*Other->FChildDefs);
    else if (FChildDefs)
        FChildDefs->Clear();
}

// The factory makes every item a TFieldDef, which the static_cast in AddFieldDef relies on.
TFieldDefs::TFieldDefs(TDataSet* DataSet, TFieldDef* ParentDef)
    : TCollection([] { return std::make_unique<TFieldDef>(); }), FDataSet(DataSet),
      FParentDef(ParentDef) {}

TFieldDef* TFieldDefs::AddFieldDef() {
    auto* Def = static_cast<TFieldDef*>(TCollection::Add());
    // Count already includes the new item, so numbers start at 1.
    Def->SetFieldNo(Count());
    return Def;
}

TFieldDef* TFieldDefs::Add(const String& Name, TFieldType DataType, int32_t Size, bool Required) {
    // The name is tested before anything is added, so a duplicate leaves the list as it was.
    if (FindDef(Name) != nullptr) DatabaseError(Format(SDuplicateFieldName, {Name}));
    TFieldDef* Def = AddFieldDef();
    Def->SetName(Name);
    Def->SetDataType(DataType);
    Def->SetSize(Size);
    Def->SetRequired(Required);
    return Def;
}

// Names match without regard to case, and the first match wins.
int32_t TFieldDefs::IndexOf(const String& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameText(Items(I)->Name(), Name)) return I;
    return -1;
}

TFieldDef* TFieldDefs::FindDef(const String& Name) const {
    const int32_t Index = IndexOf(Name);
    return Index < 0 ? nullptr : Items(Index);
}

// Unlike FindDef, which returns null, a missing name raises.
TFieldDef* TFieldDefs::Find(const String& Name) const {
    TFieldDef* Def = FindDef(Name);
    if (Def == nullptr) DatabaseError(Format(SFieldNameNotFound, {Name}));
    return Def;
}

} // namespace zemfa
