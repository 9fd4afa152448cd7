// Time-zone values of command parameters (TIME and TIMESTAMP WITH TIME ZONE): a value
// object bound as it is, or a date-time, text or SQL time-stamp value converted into the
// parameter's item by the client library's time-zone utilities.
#pragma once

#include "rtl/Variants.h"

#include <cstdint>

namespace zemfa {

class TGDSCommand;
class TJexParamDesc;

// The data pointer of a time-zone item for its XSQLVAR. An item holding a value object
// binds the object's buffer (none when the object is null and the item is an input). Other
// input values are converted into Item: text with its own zone or the local offset,
// date-times and SQL time stamps at the local offset, SQL time stamps with offset at
// theirs. A client without time-zone utilities (older than Firebird 4) raises.
void* BindTimeZoneParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                        const Variant& Value, void* Item);

// The XSQLVAR type (with the null flag) of a time-zone item of kind 102 to 105. Where the
// client has no zone table of its own the connection binds time zones to their extended
// forms, whose offset is what the value's conversions then read: the plain kinds travel in
// that form too. A client without time-zone utilities raises, null values and value
// objects included.
int16_t TimeZoneParamSQLType(TGDSCommand& Command, const TJexParamDesc& Param, uint16_t Kind);

// After execution: the output item's value object (made when the item has none) takes the
// value that the client wrote at Data.
void ReadOutTimeZoneParam(TGDSCommand& Command, TJexParamDesc& Param, int32_t ItemIndex,
                          const void* Data);

} // namespace zemfa
