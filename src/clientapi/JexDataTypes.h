// The library's own numbers beside the framework's: internal data types for arrays,
// DB_KEY and time-zone values, their field types, and the database type codes of the
// type map (the codes the parameter descriptor already names are in JexParamDesc.h).
#pragma once

#include "clientapi/JexParamDesc.h"
#include "framework/MemData.h"

#include <cstdint>

namespace zemfa {

// Internal data types.
inline constexpr uint16_t dtJexArray = 37;
inline constexpr uint16_t dtDbKey = 101; // the subtype of a bytes field
inline constexpr uint16_t dtJexTimeTZEx = 102;
inline constexpr uint16_t dtJexTimeStampTZEx = 103;
inline constexpr uint16_t dtJexTimeTZ = 104;
inline constexpr uint16_t dtJexTimeStampTZ = 105;

inline constexpr bool IsJexTimeZoneDataType(uint16_t DataType) {
    return DataType >= dtJexTimeTZEx && DataType <= dtJexTimeStampTZ;
}

// Field types on which the components choose their field classes.
inline constexpr int32_t ftJexArray = 110;
inline constexpr int32_t ftDbKey = 111;
inline constexpr int32_t ftJexTimeTZEx = 112;
inline constexpr int32_t ftJexTimeStampTZEx = 113;
inline constexpr int32_t ftJexTimeTZ = 114;
inline constexpr int32_t ftJexTimeStampTZ = 115;

// Database type codes (dbtBoolean, dbtTimeStamp, dbtInt128, dbtDecFloat16 and
// dbtDecFloat34 come with JexParamDesc.h).
inline constexpr int32_t dbtSmallint = 402;
inline constexpr int32_t dbtInteger = 403;
inline constexpr int32_t dbtBigint = 404;
inline constexpr int32_t dbtFloat = 405;
inline constexpr int32_t dbtDouble = 406;
inline constexpr int32_t dbtNumeric = 407;
inline constexpr int32_t dbtDecimal = 408;
inline constexpr int32_t dbtDate = 409;
inline constexpr int32_t dbtTime = 410;
inline constexpr int32_t dbtChar = 412;
inline constexpr int32_t dbtVarChar = 413;
inline constexpr int32_t dbtCharBytes = 414;    // CHAR of character set OCTETS
inline constexpr int32_t dbtVarCharBytes = 415; // VARCHAR of character set OCTETS
inline constexpr int32_t dbtBlob = 416;
inline constexpr int32_t dbtTextBlob = 417;
inline constexpr int32_t dbtArray = 418;
inline constexpr int32_t dbtTimeTZ = 422;
inline constexpr int32_t dbtTimeStampTZ = 423;
inline constexpr int32_t dbtTimeTZEx = 424;
inline constexpr int32_t dbtTimeStampTZEx = 425;

} // namespace zemfa
