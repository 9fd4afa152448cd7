// Server DATE, TIME and TIMESTAMP values to and from date-time values, and scaled
// integers (the wire form of NUMERIC and DECIMAL) to BCD. Buffers are read whole before
// they are written, so source and destination may be the same slot.
#pragma once

#include "rtl/FmtBcd.h"
#include "rtl/System.h"

#include <cstdint>

namespace zemfa {

// Days from 1858-11-17 (the server's day 0) to 1899-12-30 (the date-time's day 0).
inline constexpr int32_t JexDateDelta = 15018;
// The server's day 0 as TTimeStamp.Date.
inline constexpr int32_t JexTimeStampDateDelta = 678576;
// Ten-thousandths of a second per day.
inline constexpr double JexTimeUnitsPerDay = 864000000.0;

// Src: a 4-byte DATE; Dest: an 8-byte date-time.
void JexDateToDateTime(const void* Src, void* Dest);
// Src: a 4-byte TIME; Dest: the part of the day.
void JexTimeToDateTime(const void* Src, void* Dest);
// Src: an 8-byte TIMESTAMP (DATE, then TIME); Dest: the date-time, where a day before
// 1899-12-30 subtracts its time (the class library's rule for negative values).
void JexTimeStampToDateTime(const void* Src, void* Dest);

// The other direction; times are kept to the millisecond.
void DateTimeToJexDate(TDateTime Value, void* Dest);
void DateTimeToJexTime(TDateTime Value, void* Dest);
void DateTimeToJexTimeStamp(TDateTime Value, void* Dest);

// Value x 10^(-Scale) as BCD, exact for every Int64 (the smallest included). Scale counts
// decimal places; a negative one raises EBcdException.
TBcd JexDecimalToBcd(int64_t Value, int32_t Scale);

uint16_t Reverse2(uint16_t Value);
uint32_t Reverse4(uint32_t Value);

} // namespace zemfa
