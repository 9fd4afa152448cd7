// Parameters of the components, with the InterBase/Firebird value objects: blobs,
// arrays and the time-zone values, made on the connection and transaction of the
// command that owns the parameter.
#pragma once

#include "clientapi/JexArray.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexTimeStampTZ.h"
#include "dbaccess/KyParams.h"

namespace zemfa {

class TGDSConnection;
class TGDSTransaction;

// The framework's field type of an object reference; its values are shared objects.
inline constexpr TFieldType ftObjectRef = 108;

// When set, memo parameters get Unicode (UTF8) blobs as wide memos do. Set only by the
// application, before parameters are used.
extern bool UnicodeMemoParameters;

class TJexParam : public TKyParam {
public:
    TJexParam() = default;

    static bool IsArrayDataType(TFieldType Value) {
        return Value == ftADT || Value == ftArray || Value == ftJexArray;
    }
    static bool IsTimeZoneDataType(TFieldType Value) {
        return Value >= ftJexTimeTZEx && Value <= ftJexTimeStampTZ;
    }
    // The types whose value ValueObject may give: an array, a time-zone value, a blob.
    static bool MayHoldValueObject(TFieldType Value) {
        return IsArrayDataType(Value) || IsTimeZoneDataType(Value) || IsBlobDataType(Value);
    }
    bool IsArray() const { return IsArrayDataType(DataType()); }
    bool IsSharedObjectDataType(TFieldType Value) const override;

    int32_t GetSize() const override;
    String GetAsString() const override;
    void SetAsString(const String& Value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& Value) override;
    bool GetIsNull() const override;
    // Arrays and time-zone values become null; their objects stay.
    void Clear() override;
    void SetBlobData(const void* Buffer, int32_t Size);

    // Typed views of the value object; null when the data type is another. Reading one
    // of a parameter of unknown type gives it that type; reading the blob makes the blob
    // object the value.
    TJexBlob* AsIbBlob();
    void SetAsIbBlob(TJexBlob* Value);
    TCustomJexArray* AsArray();
    void SetAsArray(TCustomJexArray* Value);
    TJexTimeStampTZ* AsTimeTZEx() { return TimeZoneValue(ftJexTimeTZEx); }
    void SetAsTimeTZEx(TJexTimeStampTZ* Value) { SetTimeZoneValue(ftJexTimeTZEx, Value); }
    TJexTimeStampTZ* AsTimeStampTZEx() { return TimeZoneValue(ftJexTimeStampTZEx); }
    void SetAsTimeStampTZEx(TJexTimeStampTZ* Value) { SetTimeZoneValue(ftJexTimeStampTZEx, Value); }
    TJexTimeStampTZ* AsTimeTZ() { return TimeZoneValue(ftJexTimeTZ); }
    void SetAsTimeTZ(TJexTimeStampTZ* Value) { SetTimeZoneValue(ftJexTimeTZ, Value); }
    TJexTimeStampTZ* AsTimeStampTZ() { return TimeZoneValue(ftJexTimeStampTZ); }
    void SetAsTimeStampTZ(TJexTimeStampTZ* Value) { SetTimeZoneValue(ftJexTimeStampTZ, Value); }

    // The client-API objects of the owning command; null for a free-standing collection.
    TGDSConnection* GetConnection() const;
    TGDSTransaction* GetTransaction() const;
    // The object that stands for the value when the command binds it, or null when the
    // stored value does: always for arrays and time-zone values, for blobs while no
    // other value was given since the blob object was taken.
    TSharedObject* ValueObject() const;
    // The internal data type of the value object's kind; 0 for the other types.
    uint16_t ObjectDataType() const;

protected:
    TSharedRef<TSharedObject> CreateObject() const override;
    TSharedRef<TSharedObject> CopyObject(TSharedObject& Source) const override;

private:
    bool HasObjectValue() const { return IsArray() || IsTimeZoneDataType(DataType()); }
    TCustomJexArray* ArrayObject() const;
    TJexTimeStampTZ* TimeZoneObject() const;
    TJexTimeStampTZ* TimeZoneValue(TFieldType Type);
    void SetTimeZoneValue(TFieldType Type, TJexTimeStampTZ* Value);
};

class TJexParams : public TKyParams {
public:
    explicit TJexParams(TPersistent* Owner);
    TJexParam* Items(int32_t Index) const {
        return static_cast<TJexParam*>(TKyParams::Items(Index));
    }
    TJexParam* FindParam(const String& Name) const {
        return static_cast<TJexParam*>(TKyParams::FindParam(Name));
    }
    TJexParam* ParamByName(const String& Name) const {
        return static_cast<TJexParam*>(TKyParams::ParamByName(Name));
    }
};

} // namespace zemfa
