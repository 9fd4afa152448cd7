// Parameters of the framework's components.
#pragma once

#include "dbaccess/KyFieldTypes.h"
#include "framework/MemDataTypes.h"
#include "framework/SharedRef.h"
#include "rtl/DB.h"

namespace zemfa {

// Message of a by-reference object given to a parameter that keeps no value object.
inline constexpr const char* SParamNotObjectType =
    "Parameter '%s': an object can only be given to a parameter of an object data type";

// A parameter that keeps one shared value object (blob, array ...) for the data types
// whose value is an object. The parameter holds a reference of its own to that object,
// so the object lives as long as the parameter keeps it, whoever else lets it go.
class TKyParam : public TParam {
public:
    TKyParam() = default;

    static bool IsBlobDataType(TFieldType Value) {
        return Value == ftBlob || Value == ftMemo || Value == ftWideMemo;
    }
    virtual bool IsSharedObjectDataType(TFieldType Value) const { return IsBlobDataType(Value); }
    // A new type frees the value object; the next use makes one for the new type.
    void SetDataType(TFieldType Value) override;
    // The value object, made on first use for a shared-object type; null otherwise.
    TSharedObject* GetParamObject() const;
    // The value object when there is one, without making it.
    TSharedObject* ParamObject() const { return FParamObject.Get(); }
    // Takes a reference of its own to Value (null drops the object).
    void SetParamObject(TSharedObject* Value);
    // A by-reference object variant gives the value object.
    void SetAsVariant(const Variant& Value) override;
    void Clear() override;
    // Copies the value object too, so that changing one parameter leaves the other.
    void Assign(const TPersistent& Source) override;

protected:
    // A new value object of the current data type, its first reference held; none for a
    // type without one.
    virtual TSharedRef<TSharedObject> CreateObject() const;
    // A value object of this parameter's type holding the value of Source; the base
    // shares Source, subclasses copy the kinds they know.
    virtual TSharedRef<TSharedObject> CopyObject(TSharedObject& Source) const;
    // Stores a by-reference object variant; false when Value is not one.
    bool StoreObjectRef(const Variant& Value);

private:
    mutable TSharedRef<TSharedObject> FParamObject;
};

// The parameter collection of a command; the owner decides which connection value
// objects belong to.
class TKyParams : public TParams {
public:
    explicit TKyParams(TPersistent* Owner);
    TKyParams(TPersistent* Owner, TItemFactory ItemFactory)
        : TParams(std::move(ItemFactory)), FOwner(Owner) {}

    TPersistent* GetOwner() const override { return FOwner; }
    TKyParam* Items(int32_t Index) const { return static_cast<TKyParam*>(TParams::Items(Index)); }
    TKyParam* FindParam(const String& Name) const {
        return static_cast<TKyParam*>(TParams::FindParam(Name));
    }
    TKyParam* ParamByName(const String& Name) const {
        return static_cast<TKyParam*>(TParams::ParamByName(Name));
    }

private:
    TPersistent* FOwner;
};

} // namespace zemfa
