// Messages of the component framework. Placeholders follow Format: %d integer, %s text.
#pragma once

namespace zemfa {

inline constexpr const char* STransactionNotActive = "Transaction is not active";
inline constexpr const char* STransactionActive =
    "Cannot perform this operation on an active transaction";
inline constexpr const char* SNoConnectionClass = "The connection has no client-API class";
inline constexpr const char* SPoolingNotSupported = "This connection cannot be pooled";
inline constexpr const char* SCommandNotExecuted = "The command is not executed";
inline constexpr const char* SMapRulesNotSupported =
    "Data type map rules cannot be handed to this connection yet";
// Argument: the keyword.
inline constexpr const char* SUnknownConnectStringKeyword =
    "Unknown keyword '%s' in the connection string";
// Argument: the text in error.
inline constexpr const char* SBadConnectStringPart =
    "'%s' in the connection string is not of the form Name=Value";
// Argument: the secret keyword. Its value may hold the text in error, which is not shown.
inline constexpr const char* SBadConnectStringAfterSecret =
    "The value of '%s' in the connection string, or the part after it, is not of the form "
    "Name=Value: quote a value that holds ';' or a quote, as %s=\"a;b\"";
// Argument: the secret keyword, twice. A value after it was refused; it is not shown, as it
// may be a piece of the secret's value.
inline constexpr const char* SBadConnectStringValueAfterSecret =
    "A value after '%s' in the connection string is not valid: quote a value that holds ';' "
    "or a quote, as %s=\"a;b\"";
inline constexpr const char* SInvalidBatchIters = "Iters must be at least 1 and Offset at least 0";

} // namespace zemfa
