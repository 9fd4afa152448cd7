// The field classes of Data.DB, one per internal data type a record set produces,
// and the object field with child fields. Native buffer layouts: see TField (rtl/DB.h).
#pragma once

#include "rtl/DB.h"

namespace zemfa {

// The class library's field class for a field type; an empty one for a type it has
// no class for.
TFieldClass DefaultFieldClass(TFieldType FieldType);

// ---- Text ----

// UTF-8 text of at most Size bytes (a longer value raises and leaves the record as it
// was). Numbers, Booleans and dates are written and read as their text.
class TStringField : public TField {
public:
    explicit TStringField(TComponent* AOwner);
    void SetAsString(const String& Value) override;
    void SetAsInteger(int32_t Value) override;
    void SetAsLargeInt(int64_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsBoolean(bool Value) override;
    void SetAsDateTime(TDateTime Value) override;

    int32_t GetDataSize() const override { return Size() + 1; }
    void CheckTypeSize(int32_t Value) const override;
    bool FixedChar() const { return FFixedChar; }
    void SetFixedChar(bool Value) { FFixedChar = Value; }

protected:
    String GetAsString() const override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    bool GetAsBoolean() const override;
    TDateTime GetAsDateTime() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    // The stored text, false when null.
    virtual bool ReadText(String& Value) const;
    virtual void WriteText(const String& Value);

private:
    bool FFixedChar = false;
};

// CHAR(n): blank-padded text.
class TFixedCharField : public TStringField {
public:
    explicit TFixedCharField(TComponent* AOwner);
};

// {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}; other text raises.
class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* AOwner);
    void CheckTypeSize(int32_t Value) const override;

protected:
    void WriteText(const String& Value) override;
};

// UTF-16 text of at most Size characters (units).
class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* AOwner);
    void SetAsWideString(const WideString& Value) override;

    int32_t GetDataSize() const override { return (Size() + 1) * 2; }

protected:
    WideString GetAsWideString() const override;
    Variant GetAsVariant() const override;
    bool ReadText(String& Value) const override;
    void WriteText(const String& Value) override;
    bool ReadWide(WideString& Value) const;
    void WriteWide(const WideString& Value);
};

class TFixedWideCharField : public TWideStringField {
public:
    explicit TFixedWideCharField(TComponent* AOwner);
};

// ---- Numbers ----

// Text and doubles are converted as the server converts them for the field's column (the
// dataset names its storage, else the field type's own): an empty text is no number. The
// locale's decimal separator stands for '.'. An edit text of blanks clears the field.
class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* AOwner) : TField(AOwner) {}
    void SetAsString(const String& Value) override { SetNumberText(Value); }
    void SetText(const String& Value) override;

protected:
    virtual void SetNumberText(const String& Value) = 0;
    // The column's storage and decimals as the dataset names them; false for none.
    bool NumberStorage(int32_t& Bits, int32_t& Scale) const;
    [[noreturn]] void RangeError(const String& Value, const String& Min, const String& Max) const;
};

// 32-bit and smaller integers. MinValue and MaxValue both 0 means no range but the
// type's own.
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* AOwner);
    void SetAsInteger(int32_t Value) override { WriteValue(Value); }
    void SetAsLargeInt(int64_t Value) override { WriteValue(Value); }
    void SetAsFloat(double Value) override;

    int32_t GetDataSize() const override;
    int32_t MinValue() const { return FMinValue; }
    void SetMinValue(int32_t Value) { FMinValue = Value; }
    int32_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int32_t Value) { FMaxValue = Value; }

protected:
    // The type's own range.
    void SetRange(int64_t Min, int64_t Max) {
        FMinRange = Min;
        FMaxRange = Max;
    }
    bool ReadValue(int64_t& Value) const;
    // Raises on a value outside the range.
    void WriteValue(int64_t Value);
    // Bits of the column's storage: the dataset's, else 16 for SMALLINT, 32 otherwise.
    int32_t StorageBits() const;

    String GetAsString() const override;
    void SetNumberText(const String& Value) override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    TBcd GetAsBCD() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;

private:
    int32_t FMinValue = 0;
    int32_t FMaxValue = 0;
    int64_t FMinRange = INT32_MIN;
    int64_t FMaxRange = INT32_MAX;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* AOwner);
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* AOwner);
};

class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(TComponent* AOwner);
    void SetAsInteger(int32_t Value) override { WriteValue(Value); }
    void SetAsLargeInt(int64_t Value) override { WriteValue(Value); }
    void SetAsFloat(double Value) override;

    int32_t GetDataSize() const override { return 8; }
    int64_t MinValue() const { return FMinValue; }
    void SetMinValue(int64_t Value) { FMinValue = Value; }
    int64_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(int64_t Value) { FMaxValue = Value; }

protected:
    void WriteValue(int64_t Value);
    String GetAsString() const override;
    void SetNumberText(const String& Value) override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    TBcd GetAsBCD() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;

private:
    int64_t FMinValue = 0;
    int64_t FMaxValue = 0;
};

// Doubles (TSingleField: floats). MinValue and MaxValue both 0 means no range; NaN
// and infinities are refused.
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* AOwner);
    void SetAsInteger(int32_t Value) override { WriteValue(Value); }
    void SetAsLargeInt(int64_t Value) override;
    void SetAsFloat(double Value) override { WriteValue(Value); }
    // Exactly, for a scaled column: rounded to its scale, as the server rounds.
    void SetAsCurrency(Currency Value) override;

    int32_t GetDataSize() const override { return DataType() == ftSingle ? 4 : 8; }
    double MinValue() const { return FMinValue; }
    void SetMinValue(double Value) { FMinValue = Value; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double Value) { FMaxValue = Value; }
    // Significant digits of the text form.
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }

protected:
    bool ReadValue(double& Value) const;
    void WriteValue(double Value);
    // Units of 10^-Scale of a scaled column: kept exactly where the record keeps them,
    // else as the double a fetch of them gives.
    void WriteUnits(const TScaledNumber& Value, int32_t Bits);
    String GetAsString() const override;
    void SetNumberText(const String& Value) override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;

private:
    double FMinValue = 0;
    double FMaxValue = 0;
    int32_t FPrecision = 15;
};

// Seven significant digits in its text.
class TSingleField : public TFloatField {
public:
    explicit TSingleField(TComponent* AOwner);
};

// Exact decimals with up to four places, held as Currency. Size is the number of
// decimals (0 .. 4), Precision the number of digits (0: any). MinValue and MaxValue
// both 0 means no range.
class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* AOwner);
    void SetAsInteger(int32_t Value) override;
    void SetAsLargeInt(int64_t Value) override;
    void SetAsFloat(double Value) override;
    void SetAsCurrency(Currency Value) override { WriteValue(Value); }
    void SetAsBCD(const TBcd& Value) override;

    int32_t GetDataSize() const override { return 8; }
    void CheckTypeSize(int32_t Value) const override;
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    Currency MinValue() const { return FMinValue; }
    void SetMinValue(Currency Value) { FMinValue = Value; }
    Currency MaxValue() const { return FMaxValue; }
    void SetMaxValue(Currency Value) { FMaxValue = Value; }

protected:
    bool ReadValue(Currency& Value) const;
    // Raises when Value has more decimals than Size, more digits than Precision, or
    // leaves the range.
    void WriteValue(Currency Value);
    // Units of 10^-Scale, as a Currency.
    void WriteUnits(const TScaledNumber& Value);
    String GetAsString() const override;
    void SetNumberText(const String& Value) override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    TBcd GetAsBCD() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;

private:
    int32_t FPrecision = 0;
    Currency FMinValue;
    Currency FMaxValue;
};

// The class library's currency field; here an exact Currency like TBCDField.
class TCurrencyField : public TBCDField {
public:
    explicit TCurrencyField(TComponent* AOwner);
};

// Exact decimals of up to 64 digits. Size is the number of decimals, Precision the
// number of digits (0: any); a value that does not fit raises. MinValue and MaxValue
// are decimal texts; empty means no bound.
class TFMTBCDField : public TNumericField {
public:
    explicit TFMTBCDField(TComponent* AOwner);
    void SetAsInteger(int32_t Value) override { WriteValue(IntegerToBcd(Value)); }
    void SetAsLargeInt(int64_t Value) override { WriteValue(Int64ToBcd(Value)); }
    void SetAsFloat(double Value) override;
    void SetAsCurrency(Currency Value) override;
    void SetAsBCD(const TBcd& Value) override { WriteValue(Value); }

    int32_t GetDataSize() const override { return int32_t(sizeof(TBcd)); }
    void CheckTypeSize(int32_t Value) const override;
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    const String& MinValue() const { return FMinValue; }
    void SetMinValue(const String& Value);
    const String& MaxValue() const { return FMaxValue; }
    void SetMaxValue(const String& Value);

protected:
    bool ReadValue(TBcd& Value) const;
    void WriteValue(const TBcd& Value);
    // The storage text and doubles are read for: the column's, else 64 bits at the
    // field's decimals where they hold its values; false for a wider field.
    bool ScaledStorage(int32_t& Bits, int32_t& Scale) const;
    String GetAsString() const override;
    void SetNumberText(const String& Value) override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    TBcd GetAsBCD() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;

private:
    int32_t FPrecision = 0;
    String FMinValue;
    String FMaxValue;
};

// ---- Booleans ----

// Text "True" / "False"; reads them in any case.
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* AOwner);
    // TRUE or FALSE as the server reads them; an edit text of blanks clears the field.
    void SetAsString(const String& Value) override;
    void SetText(const String& Value) override;
    void SetAsBoolean(bool Value) override;
    void SetAsInteger(int32_t Value) override { SetAsBoolean(Value != 0); }

    int32_t GetDataSize() const override { return 2; }

protected:
    String GetAsString() const override;
    bool GetAsBoolean() const override;
    int32_t GetAsInteger() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
};

// ---- Dates and times ----

// TDateTime values; a date field drops the time, a time field the date. Text is read as
// the server reads it for a DATE, TIME or TIMESTAMP; an edit text of blanks clears the
// field.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* AOwner);
    void SetAsString(const String& Value) override;
    void SetText(const String& Value) override;
    void SetAsDateTime(TDateTime Value) override;
    void SetAsFloat(double Value) override { SetAsDateTime(Value); }
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;

    int32_t GetDataSize() const override { return 8; }

protected:
    String GetAsString() const override;
    TDateTime GetAsDateTime() const override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* AOwner);
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* AOwner);
};

class TSQLTimeStampField : public TField {
public:
    explicit TSQLTimeStampField(TComponent* AOwner);
    void SetAsString(const String& Value) override;
    void SetAsDateTime(TDateTime Value) override;
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
    void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) override;

    int32_t GetDataSize() const override { return int32_t(sizeof(TSQLTimeStamp)); }

protected:
    String GetAsString() const override;
    TDateTime GetAsDateTime() const override;
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    TSQLTimeStampOffset GetAsSQLTimeStampOffset() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
};

// The zone is kept as given; AsDateTime and AsSQLTimeStamp read the local fields.
class TSQLTimeStampOffsetField : public TField {
public:
    explicit TSQLTimeStampOffsetField(TComponent* AOwner);
    void SetAsString(const String& Value) override;
    void SetAsDateTime(TDateTime Value) override;
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value) override;
    void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) override;

    int32_t GetDataSize() const override { return int32_t(sizeof(TSQLTimeStampOffset)); }

protected:
    // "yyyy-mm-dd hh:nn:ss[.zzz] +hh:mm"
    String GetAsString() const override;
    TDateTime GetAsDateTime() const override;
    TSQLTimeStamp GetAsSQLTimeStamp() const override;
    TSQLTimeStampOffset GetAsSQLTimeStampOffset() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
};

// ---- Bytes ----

// Raw bytes; the text form is the bytes as they are, the variant a byte array.
class TBinaryField : public TField {
public:
    explicit TBinaryField(TComponent* AOwner) : TField(AOwner) {}
    void SetAsString(const String& Value) override;
    void SetAsBytes(const TBytes& Value) override;
    void CheckTypeSize(int32_t Value) const override;

protected:
    String GetAsString() const override;
    TBytes GetAsBytes() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    virtual bool ReadBytes(TBytes& Value) const = 0;
    virtual void WriteBytes(const TBytes& Value) = 0;
};

// Exactly Size bytes: a shorter value is padded with zero bytes, a longer one raises.
class TBytesField : public TBinaryField {
public:
    explicit TBytesField(TComponent* AOwner);
    int32_t GetDataSize() const override { return Size(); }

protected:
    bool ReadBytes(TBytes& Value) const override;
    void WriteBytes(const TBytes& Value) override;
};

// Up to Size bytes.
class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(TComponent* AOwner);
    int32_t GetDataSize() const override { return Size() + 2; }

protected:
    bool ReadBytes(TBytes& Value) const override;
    void WriteBytes(const TBytes& Value) override;
};

// ---- Blobs ----

// Values through the dataset's blob stream; GetData gives the handle.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* AOwner);
    void SetAsString(const String& Value) override;
    void SetAsBytes(const TBytes& Value) override;

    int32_t GetDataSize() const override { return int32_t(sizeof(void*)); }
    bool IsBlob() const override { return true; }
    void CheckTypeSize(int32_t Value) const override;
    // The length of the value in bytes.
    int64_t BlobSize() const;
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;

protected:
    String GetAsString() const override;
    TBytes GetAsBytes() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    TBytes ReadAll() const;
    void WriteAll(const uint8_t* Data, size_t Size);
};

// UTF-8 text.
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* AOwner);

protected:
    Variant GetAsVariant() const override;
};

// UTF-16 text; AsString is its UTF-8 form.
class TWideMemoField : public TBlobField {
public:
    explicit TWideMemoField(TComponent* AOwner);
    void SetAsString(const String& Value) override;
    void SetAsWideString(const WideString& Value) override;

protected:
    String GetAsString() const override;
    WideString GetAsWideString() const override;
    Variant GetAsVariant() const override;
};

// ---- Object fields ----

// A field with child fields (an ADT's attributes, an array's elements). It frees its
// children when it goes. The value is a variant array of the children's values.
class TObjectField : public TField {
public:
    explicit TObjectField(TComponent* AOwner);
    ~TObjectField() override;

    int32_t GetDataSize() const override { return int32_t(sizeof(void*)); }
    void CheckTypeSize(int32_t) const override {}
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int32_t FieldCount() const { return FFields.Count(); }

protected:
    bool GetIsNull() const override;
    String GetAsString() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;

private:
    friend class TField;
    TFields FFields;
};

class TADTField : public TObjectField {
public:
    explicit TADTField(TComponent* AOwner);
};

} // namespace zemfa
