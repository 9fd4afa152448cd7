// The field classes of the library's own field types (ARRAY columns, DB_KEY, and the
// time-zone types), their numbers beside the class library's, and their registration
// for streaming.
#pragma once

#include "clientapi/JexDataTypes.h"
#include "clientapi/JexTimeStampTZ.h"
#include "components/JexArrayComponent.h"
#include "framework/KyConsts.h"
#include "rtl/DBFields.h"

namespace zemfa {

// The internal data type and sub data type of one of the library's field types; false
// (both left as they were) for any other field type.
bool JexFieldTypeToDataType(TFieldType FieldType, uint16_t& DataType, uint16_t& SubDataType);
// The library's field type of an internal data type; ftUnknown for the framework's own.
TFieldType JexDataTypeToFieldType(uint16_t DataType, uint16_t SubDataType);

// A DB_KEY is a bytes field whose text is its 32-bit groups in hexadecimal.
class TJexDbKeyField : public TBytesField {
public:
    explicit TJexDbKeyField(TComponent* AOwner);

protected:
    String GetAsString() const override;
    String GetText(bool DisplayText) const override;
};

// The record holds the handle of the array value object (0: none); the field reaches
// the object through it and never owns it. Writing a field whose record holds no object
// changes nothing.
class TJexArrayField : public TField {
public:
    explicit TJexArrayField(TComponent* AOwner);

    // Nullptr when the record holds no array. Record sets fetch plain client-API arrays,
    // so this is the base class.
    TCustomJexArray* AsArray() const;
    bool Modified() const;

    // The array's text form; the dataset is told that the field was written.
    void SetAsString(const String& Value) override;
    // A variant array of the elements.
    void SetAsVariant(const Variant& Value) override;
    void SetText(const String& Value) override { SetAsString(Value); }
    // Makes the array null; the record keeps its handle.
    void Clear() override;
    // The record's handle; Size is the array's.
    int32_t GetDataSize() const override { return int32_t(sizeof(void*)); }
    void CheckTypeSize(int32_t) const override {}

protected:
    int32_t GetSize() const override;
    bool GetIsNull() const override;
    String GetAsString() const override;
    Variant GetAsVariant() const override;
    String GetText(bool DisplayText) const override;
};

// A TIMESTAMP WITH TIME ZONE column; the subclasses are the other three time-zone kinds.
// The record holds the handle of the value object (0: none), as for arrays.
class TJexTimeStampTZField : public TField {
public:
    explicit TJexTimeStampTZField(TComponent* AOwner);

    TJexTimeStampTZ* AsTimeStampTZ() const;

    // Writers set the object's value and hand its handle to the dataset.
    void SetAsDateTime(TDateTime Value) override;
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
    void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) override;
    // Empty text clears the field.
    void SetAsString(const String& Value) override;
    // Makes the value null; the record keeps its handle.
    void Clear() override;
    int32_t GetDataSize() const override { return int32_t(sizeof(void*)); }

    // Adds "DataType", always written; reading it gives the field its class's type
    // whatever the stored number.
    void DefineProperties(TFiler& Filer) override;

protected:
    bool GetIsNull() const override;
    TDateTime GetAsDateTime() const override;
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    TSQLTimeStampOffset GetAsSQLTimeStampOffset() const override;
    String GetAsString() const override;
    Variant GetAsVariant() const override;
    // SQL time stamps and text; anything else raises EConvertError SCannotConvertType.
    void SetVarValue(const Variant& Value) override;

    virtual void ReadDataType(TReader& Reader);
    void WriteDataType(TWriter& Writer) const;
    // Reads the stored number and sets Type instead.
    void ReadOwnDataType(TReader& Reader, TFieldType Type);

private:
    // Checks that the field may be written; nullptr when there is no object.
    TJexTimeStampTZ* WritableObject() const;
    void WriteHandle(TJexTimeStampTZ* Object);
};

class TJexTimeTZField : public TJexTimeStampTZField {
public:
    explicit TJexTimeTZField(TComponent* AOwner);

protected:
    void ReadDataType(TReader& Reader) override { ReadOwnDataType(Reader, ftJexTimeTZ); }
};

class TJexTimeStampTZExField : public TJexTimeStampTZField {
public:
    explicit TJexTimeStampTZExField(TComponent* AOwner);

protected:
    void ReadDataType(TReader& Reader) override { ReadOwnDataType(Reader, ftJexTimeStampTZEx); }
};

class TJexTimeTZExField : public TJexTimeStampTZField {
public:
    explicit TJexTimeTZExField(TComponent* AOwner);

protected:
    void ReadDataType(TReader& Reader) override { ReadOwnDataType(Reader, ftJexTimeTZEx); }
};

// Registers the six classes for streaming under their names, each only when no class of
// that name is registered yet, so a second call does nothing.
void RegisterFieldClasses();
// The field class of one of the library's field types; empty for any other type.
TFieldClass JexFieldClass(TFieldType FieldType);
// Whether the field is a blob or memo field (or a descendant of one).
bool IsLargeDataTypeUsed(const TField* Field);

} // namespace zemfa
