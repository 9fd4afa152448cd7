#include "components/JexArrayComponent.h"

#include "clientapi/GDSCommand.h"
#include "components/JexDataSet.h"
#include "components/JexFieldTypeMap.h"
#include "dbaccess/KyParams.h"
#include "framework/KyConsts.h"
#include "rtl/Assertions.h"

#include <algorithm>

namespace zemfa {

namespace {

// A sign, the digits (with a leading zero when the scale takes them all) and the point.
uint16_t NumberTextLength(int32_t Digits, int8_t Scale) {
    const int32_t Fraction = -Scale;
    return uint16_t(1 + std::max(Digits, Fraction + 1) + (Fraction > 0 ? 1 : 0));
}

// The server measures text elements in characters of the attachment's character set, so
// room for a text in characters is made for its widest characters.
constexpr uint16_t MaxBytesPerChar = 4;

// Characters of the longest text the server writes for an element of a type that is
// not text ("-1.797693134862316e+308", "2024-01-31 23:59:59.9999").
uint16_t TextCharsOf(const TDescAccessor& Desc) {
    switch (Desc.GetDataType()) {
    case blr_short:
        return NumberTextLength(5, Desc.GetScale());
    case blr_long:
        return NumberTextLength(10, Desc.GetScale());
    case blr_int64:
        return NumberTextLength(19, Desc.GetScale());
    case blr_float:
    case blr_d_float:
    case blr_double:
        return 23;
    case blr_sql_date:
        return 10;
    case blr_sql_time:
        return 13;
    case blr_timestamp:
        return 24;
    case blr_bool:
    case blr_boolean_dtype:
        return 5;
    default:
        return 32;
    }
}

// A text column keeps its own length in bytes.
uint16_t TextLengthOf(const TDescAccessor& Desc) {
    if (IsHasValueLen(Desc)) return Desc.GetLength();
    return uint16_t(TextCharsOf(Desc) * MaxBytesPerChar);
}

struct TItemDesc {
    uint8_t DataType;
    uint16_t Length;
};

// Booleans: Firebird's one-byte type, or InterBase's 16-bit one in the long layout that
// only InterBase clients use.
TItemDesc ItemDescOf(TFieldType FieldType, const TDescAccessor& Desc) {
    switch (FieldType) {
    case ftString:
        return {blr_varying, TextLengthOf(Desc)};
    case ftSmallint:
        return {blr_short, 2};
    case ftInteger:
        return {blr_long, 4};
    case ftBoolean:
        return Desc.GetDescType() == adGDS7 ? TItemDesc{blr_boolean_dtype, 2}
                                            : TItemDesc{blr_bool, 1};
    case ftFloat:
        return {blr_double, 8};
    case ftDate:
        return {blr_sql_date, 4};
    case ftTime:
        return {blr_sql_time, 4};
    case ftDateTime:
        return {blr_timestamp, 8};
    default:
        throw Exception(SDataTypeNotSupported);
    }
}

// The descriptor of a field of the library's dataset: only it knows the column.
const TFieldDesc& ArrayFieldDesc(const TField& Field) {
    const auto* DataSet = dynamic_cast<const TCustomJexDataSet*>(Field.DataSet());
    if (DataSet == nullptr)
        AssertErrorHandler("Field.DataSet is not TCustomJexDataSet", __FILE__, __LINE__);
    return DataSet->GetFieldDesc(Field);
}

// The table of the descriptor's column as the server spells it; empty for a column of
// no table.
String GenerateTableName(const TFieldDesc& Desc) {
    const auto* ZrDesc = dynamic_cast<const TZrFieldDesc*>(&Desc);
    if (ZrDesc == nullptr || ZrDesc->GetTableInfo() == nullptr) return String();
    return JexSQLInfo().UnQuote(ZrDesc->GetTableInfo()->GetTableName());
}

} // namespace

TJexArray::TJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle, const String& TableName,
                     const String& ColumnName)
    : TCustomJexArray(DbHandle, TrHandle, TableName, ColumnName) {
    GetArrayInfo();
}

TJexArray::TJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction,
                     const String& TableName, const String& ColumnName)
    : TCustomJexArray(Connection, Transaction, TableName, ColumnName) {
    GetArrayInfo();
}

TJexArray::TJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle, const TField& Field)
    : TJexArray(DbHandle, TrHandle, GenerateTableName(ArrayFieldDesc(Field)),
                ArrayFieldDesc(Field).GetActualName()) {}

TJexArray::TJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction, const TField& Field)
    : TJexArray(Connection, Transaction, GenerateTableName(ArrayFieldDesc(Field)),
                ArrayFieldDesc(Field).GetActualName()) {}

TFieldType TJexArray::GetItemType() const {
    return TJexFieldTypeMap::Class()->GetFieldType(GetInternalItemType());
}

void TJexArray::SetItemType(TFieldType Value) {
    const TItemDesc Item = ItemDescOf(Value, GetDescAccessor());
    SetItemDataType(Item.DataType, Item.Length);
}

} // namespace zemfa
