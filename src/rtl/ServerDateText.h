// Dates, times and time stamps given as text, read as the server reads such a literal
// where it meets a DATE, TIME or TIMESTAMP value ('2024-12-31 23:59:59.9999',
// '31.12.2024', 'DEC 31 2024', 'TODAY'), in ticks of 1/10 000 s: the server's precision.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <string_view>

namespace zemfa {

using TDateTime = double;

enum class TServerDateKind : uint8_t { Date, Time, TimeStamp };

inline constexpr int64_t TicksPerSecond = 10000;
inline constexpr int64_t TicksPerDay = 86400 * TicksPerSecond;

// The value of Text for a value of Kind: a date or time stamp as days since 1899-12-30
// times TicksPerDay plus its time of day, a time as its time of day. The forms are the
// server's: up to seven numbers (year, month, day, hours, minutes, seconds, up to four
// digits of a fraction; a time starts at the hours) between '-', '/', ',', ':', '.' or
// blanks; a four-digit number first is the year (Y-M-D), else a month name (three letters
// or more) gives its place, a '.' between the first numbers means D.M.Y, anything else
// M-D-Y; a year of two digits is within 50 years of the current one, a missing year the
// current one; NOW, and for a date or time stamp TODAY, TOMORROW and YESTERDAY, in the
// local time. A date takes no time; a time stamp without one is at midnight. False for
// text the server refuses (it raises a conversion error then).
bool TryServerTextToTicks(std::string_view Text, TServerDateKind Kind, int64_t& Ticks);

// A date-time value in ticks (to the nearest tick), by the class library's rule for
// values before 1899-12-30: the integral part is the day, the fraction's absolute value
// the time of day.
int64_t DateTimeToTicks(TDateTime Value);

} // namespace zemfa
