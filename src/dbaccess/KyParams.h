// Parameters of the framework's components, and the field-type map between the field
// types of parameters and the internal data types of the client-API descriptors.
#pragma once

#include "framework/MemDataTypes.h"
#include "rtl/DB.h"

namespace zemfa {

// Field type <-> internal data type; a class-level question, so a metaclass object.
class TKyFieldTypeMap {
public:
    virtual ~TKyFieldTypeMap() = default;
    // dtUnknown for a field type without an internal counterpart.
    virtual uint16_t GetDataType(TFieldType FieldType) const;
    // ftUnknown for a data type without a field type.
    virtual TFieldType GetFieldType(uint16_t DataType) const;

    static const TKyFieldTypeMap& Instance();
};

class TKyParam : public TParam {
public:
    TKyParam() = default;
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
