// Message texts of the product. Placeholders follow Format: %d integer, %s text.
#pragma once

namespace zemfa {

// Arguments: hour, minute, second, ten-thousandths of a second.
inline constexpr const char* SBadTimeSpecification =
    "Invalid time: hour %d, minute %d, second %d, fraction %d";
// Argument: time zone id.
inline constexpr const char* SBadTimeZoneID = "Unknown time zone id %d";
// Argument: time zone name.
inline constexpr const char* SBadTimeZoneName = "Unknown time zone name \"%s\"";
// Arguments: sign text, hours, minutes.
inline constexpr const char* SBadTimeZoneOffset = "Invalid time zone offset %s%.2d:%.2d";
inline constexpr const char* SBadTimeStampTZObject = "Invalid time zone value object";

inline constexpr const char* SCannotChangeStreamed =
    "Cannot change the streamed mode of a blob that holds data";
inline constexpr const char* SCannotDisableBlobCache =
    "Cannot disable the cache of a blob that holds data";
inline constexpr const char* SCantReadEmptyBlobID = "Cannot read a blob with an empty blob id";
inline constexpr const char* SCantSetReadPosition =
    "Cannot set the read position of a streamed blob";

inline constexpr const char* SCantExecuteNonSelectStatement =
    "Cannot open a cursor on a statement that returns no rows";
inline constexpr const char* SCursorNotOpened = "Cursor is not open";
inline constexpr const char* SEmptySQL = "SQL statement is empty";
inline constexpr const char* SSQLInfoError = "Cannot read statement information";
inline constexpr const char* SWrongSQLType = "Wrong SQL type";

inline constexpr const char* SConnClosedOnTrStart =
    "Cannot start the transaction: a connection of it is closed";

// Argument: item name.
inline constexpr const char* SDPBConstantNotSupported =
    "Database parameter block item %s is not supported";
inline constexpr const char* SDPBConstantUnknown = "Unknown database parameter block item %s";
// Argument: the line as given.
inline constexpr const char* SDPBLineInvalid = "Invalid database parameter line \"%s\"";
inline constexpr const char* STPBConstantNotSupported =
    "Transaction parameter block item %s is not supported";
inline constexpr const char* STPBConstantUnknown = "Unknown transaction parameter block item %s";

// Argument: the longest allowed name.
inline constexpr const char* SEventNameTooLong =
    "Event name \"%s\" has %d characters; at most %d are allowed";
inline constexpr const char* SSendEventNotSupported =
    "Posting events is not supported by this server";

// Information replies. Arguments: item code, offset of the item in the reply.
inline constexpr const char* SInfoItemPastEnd =
    "Malformed information reply: item %d at offset %d runs past the end of the reply";
// Arguments: byte count, offset.
inline constexpr const char* SInfoValuePastEnd =
    "Malformed information reply: %d bytes at offset %d run past the end of the reply";
inline constexpr const char* SInfoUnsupportedLength = "Unsupported length";

// Argument: argument name.
inline constexpr const char* SInvalidArgument = "Invalid value of argument %s";

} // namespace zemfa
