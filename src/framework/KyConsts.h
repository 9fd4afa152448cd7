// Message texts of the framework. Placeholders follow Format: %d integer, %s text.
#pragma once

namespace zemfa {

inline constexpr const char* SConnectionClosed = "Connection is closed";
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
inline constexpr const char* SNotRows = "SQL statement does not return rows";
inline constexpr const char* SUnknownDataType = "Unknown data type";
inline constexpr const char* SDataTypeNotSupported = "Data type is not supported";
// Argument: parameter name.
inline constexpr const char* SUnknownParamDataType = "Unknown data type of parameter %s";

} // namespace zemfa
