#include "framework/ZrParamDesc.h"

#include "rtl/SysUtils.h"

#include <algorithm>

namespace zemfa {

TParamDesc::TParamDesc() = default;

TParamDesc::~TParamDesc() {
    for (TSharedObject* Object : FObjects)
        if (Object != nullptr) Object->Release();
}

void TParamDesc::RaiseIndexError(int32_t Index) {
    throw EListError(Format(SListIndexError, {Index}));
}

void TParamDesc::SetArraySize(int32_t Value) {
    Describe(FArraySize, Value);
    const size_t Items = static_cast<size_t>(std::max(Value, 1));
    for (size_t I = Items; I < FObjects.size(); ++I)
        if (FObjects[I] != nullptr) FObjects[I]->Release();
    if (FObjects.size() > Items) FObjects.resize(Items);
    FRest.Resize(Items - 1);
}

void TParamDesc::SetValue(const Variant& Value) {
    // The array size tells without the items' memory: they are as many.
    if (FArraySize >= 2 && VarIsArray(Value))
        SetItemsFromArray(Value);
    else
        FValue = Value;
    FIsBound = true;
}

void TParamDesc::SetItemsFromArray(const Variant& Value) {
    const int32_t Low = VarArrayLowBound(Value, 1);
    const int32_t High = VarArrayHighBound(Value, 1);
    for (int32_t I = Low; I <= High && static_cast<size_t>(I - Low) <= FRest.Count(); ++I)
        SetItemValue(I - Low, VarArrayGet(Value, {I}));
}

bool TParamDesc::GetItemNull(int32_t Index) const {
    // Null wins over an object; an object stands for the value of an Empty item. The
    // type code answers directly unless the variant refers to another one.
    // Only a value kept as a variant can be a reference.
    const size_t I = CheckIndex(Index);
    const Variant* Item = I == 0 ? &FValue : FRest.Other(I - 1);
    const TVarType Type = Item != nullptr ? Item->VarType() : FRest.Type(I - 1);
    const bool ByRef = (Type & varByRef) != 0;
    if (ByRef ? VarIsNull(*Item) : Type == varNull) return true;
    if (I < FObjects.size() && FObjects[I] != nullptr) return false;
    return ByRef ? VarIsEmpty(*Item) : Type == varEmpty;
}

void TParamDesc::SetItemNull(int32_t Index, bool Value) {
    // Not null: an item that was Null becomes Empty, so that its value object (or the
    // value written next) stands for it.
    Variant Holder;
    if (Value)
        SetItemValue(Index, Null());
    else if (VarIsNull(GetItemValue(Index, Holder)))
        SetItemValue(Index, Variant());
    FIsBound = true;
}

bool TParamDesc::GetItemText(int32_t Index, std::string_view& Bytes) const {
    const size_t I = CheckIndex(Index);
    if (I != 0) return FRest.Text(I - 1, Bytes);
    const String* Text = FValue.StringPtr();
    if (Text != nullptr) Bytes = *Text;
    return Text != nullptr;
}

TSharedObject* TParamDesc::GetItemObject(int32_t Index) const {
    const size_t I = CheckIndex(Index);
    return I < FObjects.size() ? FObjects[I] : nullptr;
}

void TParamDesc::SetItemObject(int32_t Index, TSharedObject* Value) {
    const size_t I = CheckIndex(Index);
    if (FObjects.size() <= I) FObjects.resize(I + 1, nullptr);
    if (FObjects[I] == Value) return;
    if (Value != nullptr) Value->AddRef();
    if (FObjects[I] != nullptr) FObjects[I]->Release();
    FObjects[I] = Value;
}

void TParamDesc::FreeBuffer() {
    for (TSharedObject*& Object : FObjects) {
        if (Object != nullptr) Object->Release();
        Object = nullptr;
    }
    FValue = Variant();
    FRest.Clear();
}

void TParamDesc::Clear() {
    FreeBuffer();
    FIsBound = false;
    DescriptionChanged();
}

int32_t TParamDesc::GetMaxStringSize(TZrConnection* /*Connection*/) const {
    return DefaultMaxStringSize;
}

void TParamDescs::RaiseIndexError(int32_t Index) {
    throw EListError(Format(SListIndexError, {Index}));
}

TParamDesc* TParamDescs::Add(std::unique_ptr<TParamDesc> Param) {
    // A descriptor made before may take the place of a deleted one: a command that
    // bound the list sees the change.
    Param->DescriptionChanged();
    FItems.push_back(std::move(Param));
    return FItems.back().get();
}

void TParamDescs::Delete(int32_t Index) {
    Items(Index);
    FItems.erase(FItems.begin() + Index);
}

TParamDesc* TParamDescs::FindParam(const String& Name) const {
    for (const auto& Param : FItems)
        if (SameText(Param->GetName(), Name)) return Param.get();
    return nullptr;
}

int32_t TParamDescs::IndexOf(const TParamDesc* Param) const {
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].get() == Param) return static_cast<int32_t>(I);
    return -1;
}

} // namespace zemfa
