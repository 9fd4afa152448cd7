// Field type detection: the internal data type, subtype, length, scale and fixed flag of
// a result column from its database type code and the options of the connection, the
// command and the record set; and the reverse direction, the SQL text of a data type.
#pragma once

#include "clientapi/JexDataTypes.h"
#include "rtl/System.h"

#include <cstdint>

namespace zemfa {

// What the detection reads of its surroundings.
struct TFieldTypeSettings {
    // Connection.
    bool UseUnicode = false;
    bool EnableMemos = false;
    bool SimpleNumericMap = false;
    bool EnableJexTimeStampTZ = false;
    bool EnableBCD = false;
    bool EnableFMTBCD = false;
    int32_t SQLDialect = 3;
    uint16_t DBCharsetId = 0;
    bool IsFBConnection = false;
    // The client library's version times 10000.
    int32_t ClientVersion = 0;
    // Command.
    bool CommandEnableBCD = false;
    bool CommandEnableFMTBCD = false;
    // Record set.
    bool FieldsAsString = false;
    bool LongStrings = true;
    // Unit settings.
    int32_t IntegerPrecision = 10;
    int32_t FloatPrecision = 16;
};

struct TDetectedFieldType {
    uint16_t DataType = dtUnknown;
    uint16_t SubDataType = 0;
    int32_t Length = 0;
    int32_t Scale = 0;
    bool Fixed = false;
    // Chosen by a data-type map rule; with AsText the value is fetched as text and
    // converted here, so that a value that does not convert can be taken as null.
    bool Mapped = false;
    bool MappedAsText = false;
};

// DBLength is the precision of numbers and the byte length of text; DBScale the number
// of decimals. A scaled number becomes BCD only when every value of its precision fits a
// Currency (at most 14 integer digits and 4 decimals); when BCD is asked for and does not
// fit, it becomes FMTBCD, which keeps every value exact. An unknown code raises
// SDataTypeNotSupported; a CharLength of 0 for text measured in characters raises
// EZeroDivide.
TDetectedFieldType DetectFieldType(const TFieldTypeSettings& Settings, int32_t DBType,
                                   int32_t DBLength, int16_t DBScale, bool IsDbKey,
                                   int32_t CharsetID, int32_t CharLength, bool HasTable);

// INT128, and NUMERIC or DECIMAL of precision 20 or more.
bool IsInt128DBType(int32_t DBType, int32_t Precision);

// The SQL type text of a data type ("NUMERIC(15,2)", "VARCHAR(16) CHARACTER SET OCTETS");
// raises SUnknownDataType for a data type without one.
String DataTypeName(uint16_t DataType, int32_t Length, int32_t Precision, int32_t Scale,
                    int16_t SQLType, int16_t SQLSubType, bool Unused = false);

} // namespace zemfa
