// Data.DB of the class-library stand-in: the field-type numbering, the parameters of a
// statement, field and index definitions, the field base, the dataset and the data
// source. The field classes are in rtl/DBFields.h.
#pragma once

#include "rtl/Assertions.h"
#include "rtl/Collection.h"
#include "rtl/Component.h"
#include "rtl/FilterExpression.h"
#include "rtl/Streaming.h"
#include "rtl/Variants.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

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
    // Null and Empty clear the field; anything else goes to SetVarValue.
    virtual void SetAsVariant(const Variant& Value);
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& Value) { SetAsVariant(Value); }
    virtual bool GetIsNull() const;
    bool IsNull() const { return GetIsNull(); }
    // The type of the value as stored, without copying it.
    TVarType StoredType() const { return FValue.VarType(); }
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
    String AsString() const { return GetAsString(); }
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

// ---- Messages ----

inline constexpr const char* SFieldNameNotFound = "Field '%s' not found";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldAccessError = "Cannot convert field '%s' to type %s";
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SFieldValueError = "'%s' is not a valid value for field '%s'";
inline constexpr const char* SFieldTooLong =
    "Value of %d bytes is too long for field '%s' of size %d";
inline constexpr const char* SInvalidFieldSize = "Invalid field size %d for field '%s'";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
// Arguments: the field's name, its type's name, the name of the data's type.
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting %s, actual %s";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type %d";
inline constexpr const char* SNoDataSet = "Field '%s' has no dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SNotSupportedByDataSet = "The dataset does not support %s";

// ---- Field and index definitions ----

// Attributes of a field definition (a set of bits).
using TFieldAttributes = uint8_t;
inline constexpr TFieldAttributes faHiddenCol = 0x01;
inline constexpr TFieldAttributes faReadonly = 0x02;
inline constexpr TFieldAttributes faRequired = 0x04;
inline constexpr TFieldAttributes faLink = 0x08;
inline constexpr TFieldAttributes faUnNamed = 0x10;
inline constexpr TFieldAttributes faFixed = 0x20;

class TDataSet;
class TField;
struct TScaledNumber;
class TFieldDefs;
class TObjectField;

// Makes a field of one class; the owner frees it (none: the caller does).
using TFieldClass = std::function<TField*(TComponent* Owner)>;

template <class T> TFieldClass FieldClassOf() {
    return [](TComponent* Owner) -> TField* {
        TComponentPtr<T> Field(new T(Owner));
        Field->AfterConstruction();
        return Field.release();
    };
}

// The description of one column of a dataset, with child definitions for object
// columns (an array's elements, an ADT's attributes).
class TFieldDef : public TCollectionItem {
public:
    TFieldDef();
    ~TFieldDef() override;

    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    int32_t Size() const { return FSize; }
    void SetSize(int32_t Value) { FSize = Value; }
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t Value) { FPrecision = Value; }
    TFieldAttributes Attributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes Value) { FAttributes = Value; }
    bool Required() const { return (FAttributes & faRequired) != 0; }
    void SetRequired(bool Value);
    // 1-based number of the column in the record; set by the collection when 0.
    int32_t FieldNo() const { return FFieldNo; }
    void SetFieldNo(int32_t Value) { FFieldNo = Value; }
    bool HasChildDefs() const;
    // Created on first use.
    TFieldDefs& ChildDefs();
    // The definition this one is a child of, or none.
    TFieldDef* ParentDef() const;
    TDataSet* DataSet() const;

    // A field of the dataset's class for DataType, named and sized after this
    // definition, with its children; owned by Owner.
    TField* CreateField(TComponent* Owner, TObjectField* ParentField = nullptr,
                        const String& FieldName = String());
    void Assign(const TPersistent& Source) override;

private:
    String FName;
    TFieldType FDataType = ftUnknown;
    int32_t FSize = 0;
    int32_t FPrecision = 0;
    TFieldAttributes FAttributes = 0;
    int32_t FFieldNo = 0;
    std::unique_ptr<TFieldDefs> FChildDefs;
};

class TFieldDefs : public TCollection {
public:
    explicit TFieldDefs(TDataSet* DataSet, TFieldDef* ParentDef = nullptr);

    TFieldDef* Items(int32_t Index) const {
        return static_cast<TFieldDef*>(TCollection::Items(Index));
    }
    TFieldDef* operator[](int32_t Index) const { return Items(Index); }
    TFieldDef* AddFieldDef();
    TFieldDef* Add(const String& Name, TFieldType DataType, int32_t Size = 0,
                   bool Required = false);
    // Case-insensitive; -1 / null when absent.
    int32_t IndexOf(const String& Name) const;
    TFieldDef* FindDef(const String& Name) const;
    // Raises EDatabaseError SFieldNameNotFound when absent.
    TFieldDef* Find(const String& Name) const;
    TDataSet* DataSet() const { return FDataSet; }
    TFieldDef* ParentDef() const { return FParentDef; }

private:
    TDataSet* FDataSet;
    TFieldDef* FParentDef;
};

using TIndexOptions = uint16_t;
inline constexpr TIndexOptions ixPrimary = 0x01;
inline constexpr TIndexOptions ixUnique = 0x02;
inline constexpr TIndexOptions ixDescending = 0x04;
inline constexpr TIndexOptions ixCaseInsensitive = 0x08;

// An index (or an order) over fields named in a ';'-separated list; DescFields names
// the fields sorted descending.
class TIndexDef : public TCollectionItem {
public:
    TIndexDef() = default;
    TIndexDef(const String& Name, const String& Fields, TIndexOptions Options = 0)
        : FName(Name), FFields(Fields), FOptions(Options) {}

    const String& Name() const { return FName; }
    void SetName(const String& Value) { FName = Value; }
    const String& Fields() const { return FFields; }
    void SetFields(const String& Value) { FFields = Value; }
    const String& DescFields() const { return FDescFields; }
    void SetDescFields(const String& Value) { FDescFields = Value; }
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions Value) { FOptions = Value; }

private:
    String FName;
    String FFields;
    String FDescFields;
    TIndexOptions FOptions = 0;
};

// ---- Fields ----

// A list of fields it does not own: a dataset's top-level fields or an object
// field's children. The fields take themselves out when they go.
class TFields : public TObject {
public:
    explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    TField* Fields(int32_t Index) const;
    TField* operator[](int32_t Index) const { return Fields(Index); }
    int32_t IndexOf(const TField* Field) const;
    // By FieldName, case-insensitive, then through object fields' children by
    // FieldName and by FullName; null when absent.
    TField* FindField(const String& FieldName) const;
    // Raises EDatabaseError SFieldNameNotFound naming the field.
    TField* FieldByName(const String& FieldName) const;
    TField* FieldByNumber(int32_t FieldNo) const;
    TDataSet* DataSet() const { return FDataSet; }

private:
    friend class TField;
    friend class TObjectField;
    friend class TDataSet;
    void Add(TField* Field) { FList.push_back(Field); }
    void Remove(TField* Field);
    void Move(TField* Field, int32_t NewIndex);

    TDataSet* FDataSet;
    std::vector<TField*> FList;
};

// Where a field's value lies in the record its dataset shows while browsing, for reads
// that skip the dataset's calls; the dataset notes it when it binds the fields, only for
// values it would copy as they lie. Record is the dataset's variable holding the browse
// record (nullptr: none), EditRecord the one holding the record being edited or inserted
// (nullptr: such reads go the long way, as text's do); the bits NullMask of the byte at
// NullOffset are set for null.
// Size bytes at Offset are the native value; a Size of 0 marks UTF-8 text, its 16-bit
// length at LenOffset and its bytes at Offset (Indirect: at the address stored there),
// which the field reads itself when the length leaves room for the terminating zero in
// Room.
struct TDirectSlot {
    void* const* Record = nullptr;
    void* const* EditRecord = nullptr;
    int32_t Offset = 0;
    int32_t NullOffset = 0;
    int32_t LenOffset = 0;
    int32_t Size = 0;
    int32_t Room = 0;
    uint8_t NullMask = 0;
    bool Indirect = false;
};

// Where a field's value comes from: a column of the record (fkData), or the dataset's
// OnCalcFields for the current record (fkCalculated, fkInternalCalc); the rest are kept
// for streamed forms and hold values as calculated fields do.
enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// What TDataSet::GetFieldData hands over and SetFieldData takes for a field, by field
// class (native format; the same bytes as the record store's slot of the matching
// internal data type, so a dataset over it copies without conversion):
//
//   TStringField, TFixedCharField, TGuidField   Size + 1 bytes: UTF-8 text, zero-terminated
//   TWideStringField, TFixedWideCharField       (Size + 1) * 2 bytes: UTF-16, zero-terminated
//   TSmallintField  int16      TIntegerField  int32      TLargeintField  int64
//   TWordField      uint16     TBooleanField  uint16 (0 false, else true)
//   TFloatField     double     TSingleField   float
//   TBCDField, TCurrencyField   Currency (int64 scaled by 10 000)
//   TFMTBCDField                TBcd (34 bytes)
//   TDateField, TTimeField, TDateTimeField   TDateTime (double); a date field's value has
//                                             no time, a time field's no date
//   TSQLTimeStampField          TSQLTimeStamp (Fractions in milliseconds)
//   TSQLTimeStampOffsetField    TSQLTimeStampOffset (Fractions in milliseconds)
//   TBytesField                 Size bytes
//   TVarBytesField              uint16 length, then Size bytes
//   TBlobField, TMemoField, TWideMemoField, TObjectField, TADTField, and the library's
//   object fields                pointer-sized handle of the value object (0: none);
//                                blob values are read and written through
//                                TDataSet::CreateBlobStream (memo: UTF-8, wide memo: UTF-16)
//
// A null Buffer asks GetFieldData only whether the field is null; SetFieldData with a
// null Buffer makes the field null (or, for a handle-valued field, marks it written).
// NativeFormat false asks for the same layouts: nothing here has a second format.
class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner);
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Adds the field to the dataset's fields; both datasets must be closed.
    void SetDataSet(TDataSet* Value);
    TObjectField* ParentField() const { return FParentField; }
    // Makes the field a child of an object field (of the same dataset).
    void SetParentField(TObjectField* Value);
    // The field's place in its dataset's (or parent field's) fields; -1 without one.
    int32_t Index() const;
    // Moves the field to that place (clamped to the list); the dataset must be closed.
    void SetIndex(int32_t Value);

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    // The name the dataset gives the field (GetFieldFullName), else PathName.
    String FullName() const;
    // The name through the parents: "ADDR.CITY"; element names as given ("ARR[1]").
    String PathName() const;
    const String& Origin() const { return FRareTexts ? FRareTexts->Origin : NoText(); }
    void SetOrigin(const String& Value) { RareTexts().Origin = Value; }
    const String& DefaultExpression() const {
        return FRareTexts ? FRareTexts->DefaultExpression : NoText();
    }
    void SetDefaultExpression(const String& Value) { RareTexts().DefaultExpression = Value; }
    TFieldType DataType() const { return FDataType; }
    // 1-based column number in the record; 0 until the dataset binds the field.
    int32_t FieldNo() const { return FFieldNo; }
    int32_t Size() const { return GetSize(); }
    // The dataset must be closed; CheckTypeSize decides which sizes the class takes.
    void SetSize(int32_t Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    TFieldKind FieldKind() const { return FFieldKind; }
    // The dataset must be closed.
    void SetFieldKind(TFieldKind Value);
    // Whether the value is the dataset's calculation, not a column's.
    bool Calculated() const { return FFieldKind != fkData; }

    bool IsNull() const { return GetIsNull(); }
    // Readers raise EDatabaseError SFieldAccessError when the class has no such value
    // and EConvertError when text does not read as one; writers leave the record as it
    // was when they raise.
    String AsString() const { return GetAsString(); }
    virtual void SetAsString(const String& Value);
    WideString AsWideString() const { return GetAsWideString(); }
    virtual void SetAsWideString(const WideString& Value);
    int32_t AsInteger() const { return GetAsInteger(); }
    virtual void SetAsInteger(int32_t Value);
    int64_t AsLargeInt() const { return GetAsLargeInt(); }
    virtual void SetAsLargeInt(int64_t Value);
    double AsFloat() const { return GetAsFloat(); }
    virtual void SetAsFloat(double Value);
    Currency AsCurrency() const { return GetAsCurrency(); }
    virtual void SetAsCurrency(Currency Value);
    TBcd AsBCD() const { return GetAsBCD(); }
    virtual void SetAsBCD(const TBcd& Value);
    bool AsBoolean() const { return GetAsBoolean(); }
    virtual void SetAsBoolean(bool Value);
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    virtual void SetAsDateTime(TDateTime Value);
    TSQLTimeStamp AsSQLTimeStamp() const { return GetAsSQLTimeStamp(); }
    virtual void SetAsSQLTimeStamp(const TSQLTimeStamp& Value);
    TSQLTimeStampOffset AsSQLTimeStampOffset() const { return GetAsSQLTimeStampOffset(); }
    virtual void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value);
    TBytes AsBytes() const { return GetAsBytes(); }
    virtual void SetAsBytes(const TBytes& Value);
    // Null when the field is null.
    Variant AsVariant() const { return GetAsVariant(); }
    // Null and Empty clear the field; anything else goes to SetVarValue.
    virtual void SetAsVariant(const Variant& Value);
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& Value) { SetAsVariant(Value); }
    String Text() const { return GetText(false); }
    String DisplayText() const { return GetText(true); }
    virtual void SetText(const String& Value) { SetAsString(Value); }
    // The value the record had before the current edit (Null for a new record).
    Variant OldValue() const;

    // Makes the field null.
    virtual void Clear();
    // Copies the value into Buffer (GetDataSize bytes, native format); false when null.
    // A null Buffer only asks for the null state.
    bool GetData(void* Buffer, bool NativeFormat = true) const;
    // Writes Buffer (native format); a null Buffer writes null. The dataset must be in
    // edit or insert mode and the field writable.
    void SetData(const void* Buffer, bool NativeFormat = true);
    // SetData of Length characters of text, zero characters inside it included, where the
    // dataset keeps a length.
    void SetTextData(const void* Buffer, int32_t Length);
    // Characters of the text GetData gives, where the dataset keeps a length (zero
    // characters inside it count); -1 where it does not.
    int32_t DataTextLength() const;
    // Bytes of the native buffer.
    virtual int32_t GetDataSize() const { return 0; }
    virtual bool IsBlob() const { return false; }
    // Raises EDatabaseError SInvalidFieldSize for a size the class does not take; the
    // base takes 0 only.
    virtual void CheckTypeSize(int32_t Value) const;

    // Stores FieldName, Origin, DefaultExpression, Size and the flags that differ from
    // their defaults.
    void DefineProperties(TFiler& Filer) override;
    // From a field: its value (Null clears).
    void Assign(const TPersistent& Source) override;

protected:
    void SetDataType(TFieldType Value) { FDataType = Value; }
    void SetFieldNo(int32_t Value) { FFieldNo = Value; }
    void SetSizeValue(int32_t Value) { FSize = Value; }

    virtual int32_t GetSize() const { return FSize; }
    virtual bool GetIsNull() const;
    virtual String GetAsString() const;
    virtual WideString GetAsWideString() const;
    virtual int32_t GetAsInteger() const;
    virtual int64_t GetAsLargeInt() const;
    virtual double GetAsFloat() const;
    virtual Currency GetAsCurrency() const;
    virtual TBcd GetAsBCD() const;
    virtual bool GetAsBoolean() const;
    virtual TDateTime GetAsDateTime() const;
    virtual TSQLTimeStamp GetAsSQLTimeStamp() const;
    virtual TSQLTimeStampOffset GetAsSQLTimeStampOffset() const;
    virtual TBytes GetAsBytes() const;
    virtual Variant GetAsVariant() const;
    // A value that is neither Null nor Empty; the base raises SFieldAccessError.
    virtual void SetVarValue(const Variant& Value);
    virtual String GetText(bool DisplayText) const;

    [[noreturn]] void AccessError(const char* TypeName) const;
    // Raises unless the dataset is in edit or insert mode and the field writable.
    void CheckWritable() const;
    // The text of a direct text slot of the browse record: 1 with Text and Len, 0 when
    // null, -1 when the read takes the long way (GetData).
    int32_t ReadDirectText(const char*& Text, int32_t& Len) const;
    // Reads / writes a value of the native layout.
    template <class T> bool ReadNative(T& Value) const;
    template <class T> void WriteNative(const T& Value) { SetData(&Value); }

private:
    friend class TDataSet;
    friend class TFieldDef;
    friend class TObjectField;
    void Detach() noexcept;
    void CheckNameUnique(TDataSet* DataSet, const String& Name) const;
    // 1 when the field reads the browse record directly and holds a value (Slot: its
    // bytes), 0 when it is null, -1 for the long way.
    int32_t DirectValue(const uint8_t*& Slot) const;
    // GetData through the dataset.
    bool ReadData(void* Buffer, bool NativeFormat) const;

    // Texts few fields are given, apart: a form's fields are many.
    struct TRareTexts {
        String Origin;
        String DefaultExpression;
    };
    static const String& NoText();
    TRareTexts& RareTexts();

    TDataSet* FDataSet = nullptr;
    TObjectField* FParentField = nullptr;
    String FFieldName;
    std::unique_ptr<TRareTexts> FRareTexts;
    int32_t FFieldNo = 0;
    int32_t FSize = 0;
    TFieldType FDataType = ftUnknown;
    bool FReadOnly = false;
    bool FRequired = false;
    bool FVisible = true;
    TFieldKind FFieldKind = fkData;
    // A calculated field's value for the current record, in the native format.
    bool FCalcNull = true;
    TDirectSlot FDirect;
    std::vector<uint8_t> FCalcValue;
};

// ---- Dataset ----

enum TDataSetState : uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// The subclass's record cursor: GetRecord moves to the next or prior record, or
// checks the current one.
enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// A position the dataset can return to; its bytes are the subclass's business.
using TBookmark = TBytes;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
// Decides on the record the fields read: Accept (true when called) false hides it.
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

// Argument: the field name.
inline constexpr const char* SFilterFieldNotFound = "Field '%s' of the filter expression not found";

// How Locate and Lookup compare text (a set of bits).
using TLocateOptions = uint8_t;
inline constexpr TLocateOptions loCaseInsensitive = 0x01;
inline constexpr TLocateOptions loPartialKey = 0x02;
// Arguments: the number of key fields, of values.
inline constexpr const char* SLocateValueCount = "%d key fields are given %d values";
inline constexpr const char* SFilterRecordBusy =
    "Not possible while the filter decides on a record";
inline constexpr const char* SCalcFieldsBusy =
    "Not possible while OnCalcFields calculates a record";

// What a dataset tells the links of its data sources: it opened or closed (or the data
// source changed its dataset), its records or the current record's values changed, or
// it moved to another record.
enum TDataEvent : uint8_t { deActiveChanged, deDataSetChange, deDataSetScroll };

class TDataSource;

// Cached updates: what a kept change does to its record, the statement it needs, and
// what an update handler decided.
enum TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// How a form designer makes and places a dataset's persistent fields. There is no designer
// here: the settings are kept for forms and code that set them.
enum class TFieldsAutoCreateMode : uint8_t { acExclusive, acCombineComputed, acCombineAlways };
enum class TFieldsPositionMode : uint8_t { poLast, poFirst, poFieldNo };
class TFieldOptions : public TPersistent {
public:
    TFieldsAutoCreateMode AutoCreateMode() const { return FAutoCreateMode; }
    void SetAutoCreateMode(TFieldsAutoCreateMode Value) { FAutoCreateMode = Value; }
    TFieldsPositionMode PositionMode() const { return FPositionMode; }
    void SetPositionMode(TFieldsPositionMode Value) { FPositionMode = Value; }
    bool UpdatePersistent() const { return FUpdatePersistent; }
    void SetUpdatePersistent(bool Value) { FUpdatePersistent = Value; }

private:
    TFieldsAutoCreateMode FAutoCreateMode = TFieldsAutoCreateMode::acExclusive;
    TFieldsPositionMode FPositionMode = TFieldsPositionMode::poLast;
    bool FUpdatePersistent = false;
};

// What an edit, post or delete that failed does next: fail raises the error, abort
// raises the silent EAbort, retry runs the operation again (after the handler mended
// what made it fail).
enum TDataAction : uint8_t { daFail, daAbort, daRetry };
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

// The cursor state machine of a dataset. The subclass owns the records: it opens and
// closes its cursor, fills FieldDefs, moves through GetRecord, copies values through
// GetFieldData/SetFieldData, and keeps an edit buffer between InternalEdit or
// InternalInsert and InternalPost or InternalCancel.
class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;
    // Closes through the subclass's InternalClose, frees the default fields and lets
    // go of the persistent ones.
    void BeforeDestruction() override;

    // ---- Opening ----
    bool Active() const { return FState != dsInactive; }
    // While the component's properties are read, the value is only kept; Loaded then
    // opens the dataset.
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    bool Modified() const { return FModified; }
    // Raises EDatabaseError SDataSetOpen on an open dataset.
    virtual void CheckInactive() const;
    // Raises EDatabaseError SDataSetClosed on a closed dataset.
    void CheckActive() const;
    // Posts a modified edit, cancels an unmodified one.
    void CheckBrowseMode();
    virtual bool CanModify() const { return !FReadOnly; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

    // ---- Fields ----
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int32_t FieldCount() const { return FFields.Count(); }
    // Whether the fields were made from FieldDefs at Open (and go at Close).
    bool DefaultFields() const { return FDefaultFields; }
    TField* FindField(const String& FieldName) const { return FFields.FindField(FieldName); }
    // Raises EDatabaseError SFieldNameNotFound naming the field.
    TField* FieldByName(const String& FieldName) const { return FFields.FieldByName(FieldName); }
    // The fields of names separated by ';' ("A; B"), in that order; raises as FieldByName.
    std::vector<TField*> GetFieldList(const String& FieldNames) const;
    // The class of a default field; an empty one for a type without a class.
    virtual TFieldClass GetFieldClass(TFieldType FieldType) const;
    // Copies a field's value in native format (see TField); false when null.
    virtual bool GetFieldData(const TField* Field, void* Buffer, bool NativeFormat) const;
    virtual void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
    // The exact value of a field whose record keeps one beside its double (a scaled
    // integer column read as a float), Old for the value before the edit; false (here
    // always) for other fields and null.
    virtual bool GetFieldExactValue(const TField& /*Field*/, bool /*Old*/,
                                    TScaledNumber& /*Value*/) const {
        return false;
    }
    // Whether a float field holds single-precision values (of a FLOAT column): the
    // server compares them with exact numbers and text in single precision. Here for
    // ftSingle fields.
    virtual bool GetFieldSinglePrecision(const TField& Field) const;
    // The value comparisons and statements take of a field of this dataset: its exact
    // value (a BCD) where the record keeps one, else Value (OldValue with Old).
    Variant FieldExactValue(const TField& Field, bool Old = false) const;
    // Stores a value in such a field, places beyond its scale rounded half away from zero
    // as the server rounds them; false (nothing stored) for other fields and for a value
    // beyond its 64 bits.
    virtual bool SetFieldExactValue(TField& /*Field*/, const TScaledNumber& /*Value*/) {
        return false;
    }
    // The integer storage (Bits 16, 32 or 64) and decimals of the server column behind a
    // numeric field, for which text and doubles are converted as the server converts them;
    // false (here always) for a field of no such column.
    virtual bool GetFieldNumberStorage(const TField& /*Field*/, int32_t& /*Bits*/,
                                       int32_t& /*Scale*/) const {
        return false;
    }
    // Characters of a text field's value where the record keeps its length; -1 here.
    virtual int32_t GetFieldTextLength(const TField* /*Field*/) const { return -1; }
    // The field whose text SetTextData is writing and its characters (else null and -1):
    // SetFieldData takes them over the text's first zero.
    const TField* WrittenTextField() const { return FWrittenTextField; }
    int32_t WrittenTextLength() const { return FWrittenTextLength; }
    // The value stream of a blob field; the base has none and raises.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    // The edit changed something (SetData sets it).
    virtual void SetModified(bool Value) { FModified = Value; }

    // ---- Navigation ----
    void First();
    void Last();
    void Next();
    void Prior();
    // Moves up to Distance records (negative: back); the number moved, with sign.
    int32_t MoveBy(int32_t Distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FBof && FEof; }
    // 1-based number of the current record; -1 when unknown.
    virtual int32_t RecNo() const { return -1; }
    virtual void SetRecNo(int32_t Value);
    // -1 when unknown.
    virtual int32_t RecordCount() const { return -1; }
    // Bookmarks of the current record; GotoBookmark raises for one that is not valid.
    virtual TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& Bookmark);
    virtual bool BookmarkValid(const TBookmark& Bookmark) const;

    // ---- Editing ----
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();

    // ---- Provider ----
    // The dataset's default order, or none.
    virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
    virtual String PSGetTableName() { return String(); }
    virtual void PSSetCommandText(const String& /*CommandText*/) {}
    virtual void PSSetParams(TParams& /*Params*/) {}

    // ---- Events ----
    const TDataSetNotifyEvent& BeforeOpen() const { return FBeforeOpen; }
    void SetBeforeOpen(TDataSetNotifyEvent Value) { FBeforeOpen = std::move(Value); }
    const TDataSetNotifyEvent& AfterOpen() const { return FAfterOpen; }
    void SetAfterOpen(TDataSetNotifyEvent Value) { FAfterOpen = std::move(Value); }
    const TDataSetNotifyEvent& BeforeClose() const { return FBeforeClose; }
    void SetBeforeClose(TDataSetNotifyEvent Value) { FBeforeClose = std::move(Value); }
    const TDataSetNotifyEvent& AfterClose() const { return FAfterClose; }
    void SetAfterClose(TDataSetNotifyEvent Value) { FAfterClose = std::move(Value); }
    const TDataSetNotifyEvent& BeforeInsert() const { return FBeforeInsert; }
    void SetBeforeInsert(TDataSetNotifyEvent Value) { FBeforeInsert = std::move(Value); }
    const TDataSetNotifyEvent& AfterInsert() const { return FAfterInsert; }
    void SetAfterInsert(TDataSetNotifyEvent Value) { FAfterInsert = std::move(Value); }
    const TDataSetNotifyEvent& BeforeEdit() const { return FBeforeEdit; }
    void SetBeforeEdit(TDataSetNotifyEvent Value) { FBeforeEdit = std::move(Value); }
    const TDataSetNotifyEvent& AfterEdit() const { return FAfterEdit; }
    void SetAfterEdit(TDataSetNotifyEvent Value) { FAfterEdit = std::move(Value); }
    const TDataSetNotifyEvent& BeforePost() const { return FBeforePost; }
    void SetBeforePost(TDataSetNotifyEvent Value) { FBeforePost = std::move(Value); }
    const TDataSetNotifyEvent& AfterPost() const { return FAfterPost; }
    void SetAfterPost(TDataSetNotifyEvent Value) { FAfterPost = std::move(Value); }
    const TDataSetNotifyEvent& BeforeCancel() const { return FBeforeCancel; }
    void SetBeforeCancel(TDataSetNotifyEvent Value) { FBeforeCancel = std::move(Value); }
    const TDataSetNotifyEvent& AfterCancel() const { return FAfterCancel; }
    void SetAfterCancel(TDataSetNotifyEvent Value) { FAfterCancel = std::move(Value); }
    const TDataSetNotifyEvent& BeforeDelete() const { return FBeforeDelete; }
    void SetBeforeDelete(TDataSetNotifyEvent Value) { FBeforeDelete = std::move(Value); }
    const TDataSetNotifyEvent& AfterDelete() const { return FAfterDelete; }
    void SetAfterDelete(TDataSetNotifyEvent Value) { FAfterDelete = std::move(Value); }
    const TDataSetNotifyEvent& BeforeScroll() const { return FBeforeScroll; }
    void SetBeforeScroll(TDataSetNotifyEvent Value) { FBeforeScroll = std::move(Value); }
    const TDataSetNotifyEvent& AfterScroll() const { return FAfterScroll; }
    void SetAfterScroll(TDataSetNotifyEvent Value) { FAfterScroll = std::move(Value); }
    const TDataSetNotifyEvent& OnNewRecord() const { return FOnNewRecord; }
    void SetOnNewRecord(TDataSetNotifyEvent Value) { FOnNewRecord = std::move(Value); }
    // Told of a database error of the edit's start, the post or the delete; the record
    // and the state stay as they were before the failed step.
    const TDataSetErrorEvent& OnEditError() const { return FOnEditError; }
    void SetOnEditError(TDataSetErrorEvent Value) { FOnEditError = std::move(Value); }
    const TDataSetErrorEvent& OnPostError() const { return FOnPostError; }
    void SetOnPostError(TDataSetErrorEvent Value) { FOnPostError = std::move(Value); }
    const TDataSetErrorEvent& OnDeleteError() const { return FOnDeleteError; }
    void SetOnDeleteError(TDataSetErrorEvent Value) { FOnDeleteError = std::move(Value); }

    // ---- Calculated fields ----
    // Gives the calculated fields their values: run for every record the dataset moves
    // to (and a posted or new one), with the fields' values cleared first and the state
    // dsCalcFields, in which only calculated fields are written.
    const TDataSetNotifyEvent& OnCalcFields() const { return FOnCalcFields; }
    void SetOnCalcFields(TDataSetNotifyEvent Value) { FOnCalcFields = std::move(Value); }
    // Whether a change of a data field during an edit runs the calculation again.
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

    // ---- Filter ----
    // The records shown are those that meet Filter (see FilterExpression.h) and that
    // OnFilterRecord accepts, while Filtered is on: the subclass's GetRecord passes over
    // the others (RecordAccepted). A change on an open dataset posts an
    // edit first and shows the current record again, or the nearest one that is still
    // shown. A text that does not parse, or names no field of the open dataset, raises
    // and the filter stays as it was.
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value);
    const String& Filter() const { return FFilterText; }
    void SetFilter(const String& Value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions Value);
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(TFilterRecordEvent Value);

    // ---- Finding records ----
    // Moves to the first record, in the dataset's order and of those it shows, whose
    // fields KeyFields ("A;B") hold KeyValues: one value for one field, else a Variant
    // array of one per field; Null finds a null. True when one was found; otherwise the
    // dataset stays where it was. Values compare as the filters compare them (see
    // FilterExpression.h): as the server's WHERE K = value does, text given for a number,
    // date or Boolean read as the server reads it. loCaseInsensitive compares text as the
    // UNICODE_CI collation does; with loPartialKey a text value finds the texts that start
    // with it, as STARTING WITH does (case-insensitively as the server's LIKE).
    bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    // The values of ResultFields ("A;B") in the record Locate would find, without moving
    // (calculated fields are calculated for it): one Variant for one field, a Variant
    // array for several, Null when no record matches.
    Variant Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields);

    // ---- Refresh ----
    // Reads the records again (a modified edit is posted first) and stays on the record
    // InternalRefresh chose; BeforeRefresh and AfterRefresh bracket it.
    void Refresh();
    const TDataSetNotifyEvent& BeforeRefresh() const { return FBeforeRefresh; }
    void SetBeforeRefresh(TDataSetNotifyEvent Value) { FBeforeRefresh = std::move(Value); }
    const TDataSetNotifyEvent& AfterRefresh() const { return FAfterRefresh; }
    void SetAfterRefresh(TDataSetNotifyEvent Value) { FAfterRefresh = std::move(Value); }

    // ---- Field options ----
    TFieldOptions& FieldOptions() { return FFieldOptions; }
    const TFieldOptions& FieldOptions() const { return FFieldOptions; }

protected:
    // Whether records are being filtered: Filtered, with an expression or a handler.
    bool FilterActive() const { return FFiltered && Active() && (FFilterBound || FOnFilterRecord); }
    // Whether the record the fields read now meets the filter. The handler runs in
    // dsFilter state, where moving and editing raise.
    bool RecordAccepted();
    // The filter of an open dataset changed: the subclass forgets what it knew of the
    // filtered view before the dataset shows its records again.
    virtual void FilterChanged() {}
    // Whether the active filter needs the calculated fields of the record it decides on:
    // its expression reads one, or a handler (which may read them) decides.
    bool FilterReadsCalcFields() const;
    // Calculates the calculated fields of the record the fields read in dsCalcFields,
    // also one the cursor is not on: a record a filter, Locate or an aggregate visits.
    // Raises SCalcFieldsBusy inside OnCalcFields, where it would call itself for ever.
    void CalculateRecordFields();
    // While it lives, records other than the current one may be calculated: the current
    // record's calculated values come back when it goes. Keep false keeps nothing.
    class TCalcValuesKept {
    public:
        TCalcValuesKept(TDataSet& DataSet, bool Keep);
        ~TCalcValuesKept();
        TCalcValuesKept(const TCalcValuesKept&) = delete;
        TCalcValuesKept& operator=(const TCalcValuesKept&) = delete;

    private:
        TDataSet& FDataSet;
        bool FKeep;
        std::vector<std::pair<bool, std::vector<uint8_t>>> FValues;
    };

    // Opens the cursor and fills FieldDefs; the base then makes or binds the fields.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Before the first record / after the last one.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // gmNext / gmPrior move when there is a record that way (grOK) and otherwise stay
    // (grEOF / grBOF); gmCurrent tells whether there is a current record.
    virtual TGetResult GetRecord(TGetMode GetMode) = 0;
    // Starts an edit buffer from the current record.
    virtual void InternalEdit() {}
    // Starts an empty record before the current one, or after the last with Append.
    virtual void InternalInsert(bool /*Append*/) {}
    // Stores the edit buffer (a new record becomes the current one). The base checks
    // the required fields; overrides call it first.
    virtual void InternalPost();
    // Drops the edit buffer; the current record is the one before the edit.
    virtual void InternalCancel() {}
    // Removes the current record; the next (else the prior) one becomes current.
    virtual void InternalDelete() = 0;
    virtual void InternalGotoBookmark(const TBookmark& Bookmark);
    // Reads the records again and makes one of them current (none: empty); the base
    // cannot and raises.
    virtual void InternalRefresh();
    // Visits the records the dataset shows, in its order, each as the record the fields
    // read, until Matches answers true: that record's bookmark, else an empty one. The
    // current record stays; the base cannot and raises.
    virtual TBookmark LocateRecord(const std::function<bool()>& Matches);
    // After the cursor moved to an unknown place (delete, cancel, bookmark).
    void Resync();
    virtual void DoBeforeRefresh() { Fire(FBeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(FAfterRefresh); }

    // Makes the default fields from FieldDefs.
    virtual void CreateFields();
    // Gives the fields their FieldNo from FieldDefs; Binding false clears them.
    virtual void BindFields(bool Binding);
    // Raises EDatabaseError SFieldTypeMismatch when the field's class cannot hold the
    // definition's type.
    virtual void CheckFieldCompatibility(const TField& Field, const TFieldDef& Def) const;
    void DestroyFields();
    // A field's full name (TField::FullName): the name through its parents.
    virtual String GetFieldFullName(const TField& Field) const { return Field.PathName(); }
    // Lets the field read its value straight from the browse record (see TDirectSlot);
    // binding the fields clears it.
    static void SetDirectSlot(TField& Field, const TDirectSlot& Slot) { Field.FDirect = Slot; }
    void CheckRequiredFields();
    void SetState(TDataSetState Value) { FState = Value; }
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    virtual void DoBeforeOpen() { Fire(FBeforeOpen); }
    virtual void DoAfterOpen() { Fire(FAfterOpen); }
    virtual void DoBeforeClose() { Fire(FBeforeClose); }
    virtual void DoAfterClose() {
        DataEvent(deActiveChanged);
        Fire(FAfterClose);
    }
    virtual void DoBeforeInsert() { Fire(FBeforeInsert); }
    virtual void DoAfterInsert() { Fire(FAfterInsert); }
    virtual void DoBeforeEdit() { Fire(FBeforeEdit); }
    virtual void DoAfterEdit() { Fire(FAfterEdit); }
    virtual void DoBeforePost() { Fire(FBeforePost); }
    virtual void DoAfterPost() {
        DataEvent(deDataSetChange);
        Fire(FAfterPost);
    }
    virtual void DoBeforeCancel() { Fire(FBeforeCancel); }
    virtual void DoAfterCancel() {
        DataEvent(deDataSetChange);
        Fire(FAfterCancel);
    }
    virtual void DoBeforeDelete() { Fire(FBeforeDelete); }
    virtual void DoAfterDelete() { Fire(FAfterDelete); }
    virtual void DoBeforeScroll() {
        LinksBeforeScroll();
        Fire(FBeforeScroll);
    }
    virtual void DoAfterScroll() {
        DataEvent(deDataSetScroll);
        Fire(FAfterScroll);
    }
    virtual void DoOnNewRecord() { Fire(FOnNewRecord); }
    virtual void DoOnCalcFields() { Fire(FOnCalcFields); }
    // Calculates the calculated fields of the current record (see OnCalcFields).
    void CalculateFields();

    // Tells the links of the data sources over this dataset.
    void DataEvent(TDataEvent Event);
    // Asks the links whether the dataset may leave its record; one that may not raises.
    void LinksBeforeScroll();
    // Asks the links whether the record may be posted as it stands; one that may not raises.
    void LinksBeforePost();

private:
    friend class TField;
    friend class TFieldDef;
    friend class TDataSource;
    // Runs with a temporary state; the state before comes back on every path.
    class TTempState;

    void Fire(const TDataSetNotifyEvent& Event) {
        if (Event) Event(this);
    }
    void OpenCursor();
    void CloseCursor() noexcept;
    // Runs Operation until it succeeds, asking ErrorEvent what to do on a database error.
    // A member, not a std::function: each post and edit passes here.
    void CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent);
    void BeginInsertAppend();
    void EndInsertAppend();
    void CheckCanModify() const;
    void CheckFieldWritable(const TField& Field) const;
    void WriteFieldData(TField* Field, const void* Buffer, bool NativeFormat);
    Variant ReadOldValue(const TField& Field);
    bool ReadCalcValue(const TField& Field, void* Buffer) const;
    void WriteCalcValue(TField& Field, const void* Buffer);
    // After the cursor reached a record: its calculated fields.
    void RecordRead() {
        if (FCalcFieldCount > 0) CalculateFields();
    }

    class TFilterReader;
    class TLocateMatcher;
    // The expression's names bound to the fields of the open dataset; raises for a
    // name of no field.
    std::unique_ptr<TFilterReader> BindFilter(const TFilterExpression& Expression) const;
    void RefreshFilter();

    TFieldDefs FFieldDefs;
    TFields FFields;
    TDataSetState FState = dsInactive;
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    const TField* FWrittenTextField = nullptr;
    int32_t FWrittenTextLength = -1;
    bool FReadOnly = false;
    bool FDefaultFields = false;
    bool FStreamedActive = false;
    bool FAutoCalcFields = true;
    int32_t FCalcFieldCount = 0;
    TDataSetNotifyEvent FOnCalcFields;

    // The data sources whose dataset this is; they take themselves out.
    std::vector<TDataSource*> FDataSources;
    TDataSetNotifyEvent FBeforeRefresh, FAfterRefresh;
    TFieldOptions FFieldOptions;
    TDataSetNotifyEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeInsert,
        FAfterInsert, FBeforeEdit, FAfterEdit, FBeforePost, FAfterPost, FBeforeCancel, FAfterCancel,
        FBeforeDelete, FAfterDelete, FBeforeScroll, FAfterScroll, FOnNewRecord;
    String FFilterText;
    std::unique_ptr<TFilterExpression> FFilterExpression;
    std::unique_ptr<TFilterReader> FFilterReader;
    TFilterRecordEvent FOnFilterRecord;
    TFilterOptions FFilterOptions = 0;
    bool FFiltered = false;
    // The expression is not empty and its names are bound to the open dataset's fields.
    bool FFilterBound = false;

    TDataSetErrorEvent FOnEditError, FOnPostError, FOnDeleteError;
};

inline int32_t TField::DirectValue(const uint8_t*& Slot) const {
    if (FDirect.Record == nullptr) return -1;
    const TDataSetState State = FDataSet->State();
    void* const* Record = State == dsBrowse                      ? FDirect.Record
                          : State == dsEdit || State == dsInsert ? FDirect.EditRecord
                                                                 : nullptr;
    if (Record == nullptr) return -1;
    const auto* Rec = static_cast<const uint8_t*>(*Record);
    if (Rec == nullptr) return 0;
    Slot = Rec + FDirect.Offset;
    return (Rec[FDirect.NullOffset] & FDirect.NullMask) != 0 ? 0 : 1;
}

inline bool TField::GetData(void* Buffer, bool NativeFormat) const {
    const uint8_t* Slot = nullptr;
    // Text is copied the long way, which adds the zero.
    const int32_t Direct = Buffer == nullptr || FDirect.Size > 0 ? DirectValue(Slot) : -1;
    if (Direct < 0) return ReadData(Buffer, NativeFormat);
    if (Direct > 0 && Buffer != nullptr) std::memcpy(Buffer, Slot, size_t(FDirect.Size));
    return Direct > 0;
}

template <class T> bool TField::ReadNative(T& Value) const {
    const uint8_t* Slot = nullptr;
    const int32_t Direct = FDirect.Size == int32_t(sizeof(T)) ? DirectValue(Slot) : -1;
    if (Direct < 0) return ReadData(&Value, true);
    if (Direct > 0) std::memcpy(&Value, Slot, sizeof(T));
    return Direct > 0;
}

class TDataLink;

// Links visual or other consumers to a dataset; forgets the dataset when it goes. The
// links it serves hear of the dataset's changes (TDataEvent) while it is enabled.
class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner) : TComponent(AOwner) {}
    ~TDataSource() override;
    // Leaves its dataset and tells its links that it goes.
    void BeforeDestruction() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // The dataset's state; dsInactive without a dataset or while disabled.
    TDataSetState State() const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void NotifyLinks(TDataEvent Event);
    void NotifyBeforeScroll();
    void NotifyBeforePost();
    void LeaveDataSet() noexcept;

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataLink*> FLinks;
};

// A consumer of a data source's dataset: it hears the dataset's events through
// DataEvent. It leaves its data source when it goes; a data source that goes first
// leaves it without one (and tells it deActiveChanged).
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    // The data source's dataset; nullptr without one.
    TDataSet* DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }
    // Whether the data source is enabled over an open dataset.
    bool Active() const { return FDataSource != nullptr && FDataSource->State() != dsInactive; }

protected:
    virtual void DataEvent(TDataEvent Event) = 0;
    // Before the dataset leaves its record: raising keeps it where it is, for a link
    // whose own state would be lost by the move.
    virtual void BeforeScroll() {}
    // Before the dataset posts its edited record: raising keeps the edit, for a link
    // whose own state the new values would lose.
    virtual void BeforePost() {}

private:
    friend class TDataSource;
    TDataSource* FDataSource = nullptr;
};

} // namespace zemfa
