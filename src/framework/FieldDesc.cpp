/*
 * Copies field descriptors, keeps their reference to a shared object type counted, and looks
 * descriptors up in the list that owns them. The references and pointers TFieldDescs hands out are
 * to its own descriptors, so they end when the list is cleared or destroyed.
 */
#include "framework/FieldDesc.h"

namespace zemfa {

// ---- TFieldDesc ----

TFieldDesc::~TFieldDesc() {
    if (FObjectType != nullptr) FObjectType->Release();
}

void TFieldDesc::SetObjectType(TSharedObject* Value) {
    // Taken before the old reference is dropped, so setting the same object again cannot release
    // its last reference in between.
    if (Value != nullptr) Value->AddRef();
    if (FObjectType != nullptr) FObjectType->Release();
    FObjectType = Value;
}

void TFieldDesc::Assign(const TFieldDesc& Source) {
    FName = Source.FName;
    FActualName = Source.FActualName;
    FDataType = Source.FDataType;
    FSubDataType = Source.FSubDataType;
    FLength = Source.FLength;
    FScale = Source.FScale;
    FSize = Source.FSize;
    FOffset = Source.FOffset;
    FSlotSize = Source.FSlotSize;
    FFieldNo = Source.FFieldNo;
    FColumnIndex = Source.FColumnIndex;
    FExactScale = Source.FExactScale;
    FExactOffset = Source.FExactOffset;
    FRequired = Source.FRequired;
    FReadOnly = Source.FReadOnly;
    FFixed = Source.FFixed;
    FHidden = Source.FHidden;
    FFieldDescKind = Source.FFieldDescKind;
    // Copied as a plain pointer: the copy refers to Source's parent itself, not to a copy of that
    // parent.
    FParentField = Source.FParentField;
    // Goes through the setter so that this descriptor takes a reference of its own, which its
    // destructor releases.
    SetObjectType(Source.FObjectType);
}

// ---- TFieldDescs ----

TFieldDesc& TFieldDescs::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, {Index}));
    return *FItems[size_t(Index)];
}

TFieldDesc& TFieldDescs::Add(std::unique_ptr<TFieldDesc> Field) {
    FItems.push_back(std::move(Field));
    return *FItems.back();
}

TFieldDesc* TFieldDescs::FindField(const String& Name) const {
    // The first match in list order wins where names repeat.
    for (const auto& Field : FItems)
        if (SameText(Field->GetName(), Name)) return Field.get();
    return nullptr;
}

TFieldDesc& TFieldDescs::FieldByName(const String& Name) const {
    TFieldDesc* Field = FindField(Name);
    if (Field == nullptr) throw EDatabaseError(Format(SFieldNotFound, {Name}));
    return *Field;
}

} // namespace zemfa
