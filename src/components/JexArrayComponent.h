// The value object of one ARRAY column as the components hand it out: the client-API
// array, described from its table and column, whose element type is also set and read
// as a field type.
#pragma once

#include "clientapi/JexArray.h"
#include "rtl/DB.h"

namespace zemfa {

class TJexArray : public TCustomJexArray {
public:
    // Both describe the array from the server's description of TableName.ColumnName.
    TJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle, const String& TableName,
              const String& ColumnName);
    TJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction, const String& TableName,
              const String& ColumnName);
    // Both describe the array from the table and column of Field, a field of the
    // library's dataset (EAssertionFailed for any other).
    TJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle, const TField& Field);
    TJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction, const TField& Field);

    // ftUnknown for an element type without a field type.
    TFieldType GetItemType() const;
    // Elements are then read and written in that type, the server converting them. Text
    // elements keep the length of a text column, and otherwise get room for the longest
    // text of the element type. Types other than ftString to ftDateTime, ftWord,
    // ftCurrency and ftBCD raise Exception SDataTypeNotSupported and change nothing.
    void SetItemType(TFieldType Value);
};

} // namespace zemfa
