// Data.DB of the class-library stand-in, as far as commands need it: the field-type
// numbering and the parameters of a statement.
#pragma once

#include "rtl/Assertions.h"
#include "rtl/Collection.h"
#include "rtl/Variants.h"

namespace zemfa {

// A field type travels as one byte: the library's own numbers (108, 110-115) share it
// with the class library's, so it is not a closed enumeration.
using TFieldType = uint8_t;
inline constexpr TFieldType ftUnknown = 0;
inline constexpr TFieldType ftString = 1;
inline constexpr TFieldType ftSmallint = 2;
inline constexpr TFieldType ftInteger = 3;
inline constexpr TFieldType ftWord = 4;
inline constexpr TFieldType ftBoolean = 5;
inline constexpr TFieldType ftFloat = 6;
inline constexpr TFieldType ftCurrency = 7;
inline constexpr TFieldType ftBCD = 8;
inline constexpr TFieldType ftDate = 9;
inline constexpr TFieldType ftTime = 10;
inline constexpr TFieldType ftDateTime = 11;
inline constexpr TFieldType ftBytes = 12;
inline constexpr TFieldType ftVarBytes = 13;
inline constexpr TFieldType ftAutoInc = 14;
inline constexpr TFieldType ftBlob = 15;
inline constexpr TFieldType ftMemo = 16;
inline constexpr TFieldType ftGraphic = 17;
inline constexpr TFieldType ftFmtMemo = 18;
inline constexpr TFieldType ftFixedChar = 23;
inline constexpr TFieldType ftWideString = 24;
inline constexpr TFieldType ftLargeint = 25;
inline constexpr TFieldType ftADT = 26;
inline constexpr TFieldType ftArray = 27;
inline constexpr TFieldType ftReference = 28;
inline constexpr TFieldType ftDataSet = 29;
inline constexpr TFieldType ftOraClob = 31;
inline constexpr TFieldType ftVariant = 32;
inline constexpr TFieldType ftGuid = 35;
inline constexpr TFieldType ftTimeStamp = 36;
inline constexpr TFieldType ftFMTBcd = 37;
inline constexpr TFieldType ftFixedWideChar = 38;
inline constexpr TFieldType ftWideMemo = 39;
inline constexpr TFieldType ftOraTimeStamp = 40;
inline constexpr TFieldType ftOraInterval = 41;
inline constexpr TFieldType ftLongWord = 42;
inline constexpr TFieldType ftShortint = 43;
inline constexpr TFieldType ftByte = 44;
inline constexpr TFieldType ftExtended = 45;
inline constexpr TFieldType ftTimeStampOffset = 49;
inline constexpr TFieldType ftSingle = 51;

// Direction of a parameter.
enum TParamType : uint8_t {
    ptUnknown = 0,
    ptInput = 1,
    ptOutput = 2,
    ptInputOutput = 3,
    ptResult = 4
};

// Message of ParamByName; argument: the name.
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";

// The field type that a value of this VarType gets in a parameter of unknown type.
TFieldType VarTypeToDataType(TVarType VarType);

class TParams;

// One statement parameter: name, direction, field type, value and the numeric
// description. A value given to a parameter of unknown type sets the type from it.
class TParam : public TCollectionItem {
public:
    TParam() = default;

    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    virtual void SetDataType(TFieldType Value);
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType Value) { FParamType = Value; }
    // Whether a value was given.
    bool Bound() const { return FBound; }
    void SetBound(bool Value) { FBound = Value; }
    int32_t Size() const { return GetSize(); }
    virtual int32_t GetSize() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    int32_t NumericScale() const { return FNumericScale; }
    void SetNumericScale(int32_t Value) { FNumericScale = Value; }

    virtual Variant GetAsVariant() const { return FValue; }
    virtual void SetAsVariant(const Variant& Value);
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& Value) { SetAsVariant(Value); }
    virtual bool GetIsNull() const;
    bool IsNull() const { return GetIsNull(); }
    // Null and Empty become "".
    virtual String GetAsString() const;
    virtual void SetAsString(const String& Value);
    // Typed writes set the field type as well.
    void SetAsInteger(int32_t Value);
    void SetAsLargeInt(int64_t Value);
    void SetAsFloat(double Value);
    void SetAsBoolean(bool Value);
    void SetAsDateTime(TDateTime Value);
    // Binary data for a blob parameter.
    void SetAsBlob(const TBytes& Value);
    int32_t AsInteger() const { return GetAsVariant().AsInteger(); }
    int64_t AsLargeInt() const { return GetAsVariant().AsInt64(); }
    double AsFloat() const { return GetAsVariant().AsDouble(); }
    bool AsBoolean() const { return GetAsVariant().AsBoolean(); }
    // The value becomes Null; the type stays.
    virtual void Clear();
    void Assign(const TPersistent& Source) override;

protected:
    void AssignTo(TPersistent& Dest) const override;
    // Stores the value as it is, without touching the type.
    void StoreValue(const Variant& Value);
    // The value as stored, without the conversions of GetAsVariant.
    const Variant& StoredValue() const { return FValue; }

private:
    String FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    bool FBound = false;
    int32_t FSize = 0;
    int32_t FPrecision = 0;
    int32_t FNumericScale = 0;
    Variant FValue;
};

class TParams : public TCollection {
public:
    TParams();
    explicit TParams(TItemFactory ItemFactory) : TCollection(std::move(ItemFactory)) {}

    TParam* Items(int32_t Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }
    TParam* operator[](int32_t Index) const { return Items(Index); }
    // A new parameter of the collection's item class.
    TParam* CreateParam(TFieldType FieldType, const String& Name, TParamType ParamType);
    // Case-insensitive; null when absent.
    TParam* FindParam(const String& Name) const;
    // Raises EDatabaseError SParameterNotFound when absent.
    TParam* ParamByName(const String& Name) const;
};

} // namespace zemfa
