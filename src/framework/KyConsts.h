// Message texts of the framework. Placeholders follow Format: %d integer, %s text.
#pragma once

namespace zemfa {

inline constexpr const char* SConnectionClosed = "Connection is closed";
// Arguments: the value, the field name.
inline constexpr const char* SInexactDouble =
    "The value %s of field '%s' has more digits than a double holds and would be stored "
    "rounded: give it as text (AsString) or read the column with EnableFMTBCD";
// The same condition as met by the connection component.
inline constexpr const char* SConnectionIsClosed = "Connection is closed";
inline constexpr const char* SConnectionOpen =
    "Cannot perform this operation on an open connection";
inline constexpr const char* SConnectionNotDefined = "Connection is not defined";
inline constexpr const char* SConnectionNotConnected = "Connection is not connected";
inline constexpr const char* STransactionNotAssigned = "Transaction is not assigned";
inline constexpr const char* SNotInTransaction = "Connection is not in a transaction";
inline constexpr const char* SNoConnectionsInTransaction = "Transaction has no connections";
inline constexpr const char* SUnsupportedIsolationLevel = "Unsupported isolation level";
inline constexpr const char* SInvalidBatchOperation = "Invalid batch operation";
inline constexpr const char* SInvalidBatchParameters = "Invalid batch parameters";
inline constexpr const char* SLoaderNoTable = "The loader has no table name";
inline constexpr const char* SLoaderNoColumns = "The loader has no columns";
inline constexpr const char* SLoaderNotPrepared = "The loader is not prepared";
// Arguments: the index given, the number of columns.
inline constexpr const char* SLoaderColumnIndex =
    "Column index %d is out of range: the loader has %d columns";
// Arguments: the row given, the current row.
inline constexpr const char* SLoaderRowOrder =
    "Row %d cannot take values now: rows come in order, and the current row is %d";
inline constexpr const char* SNotRows = "SQL statement does not return rows";
inline constexpr const char* SUnknownDataType = "Unknown data type";
inline constexpr const char* SDataTypeNotSupported = "Data type is not supported";
inline constexpr const char* STableNameNotDefined = "Table name is not defined";
// Argument: field name.
inline constexpr const char* SNeedBlobType = "Field '%s' is not a blob field";
// Argument: field name.
inline constexpr const char* SCannotConvertType = "Cannot convert the value of field '%s'";
// Argument: parameter name.
inline constexpr const char* SUnknownParamDataType = "Unknown data type of parameter %s";

} // namespace zemfa
