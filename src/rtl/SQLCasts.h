// What the server makes of text and doubles for each of its column types. A value
// converted here is the value the server stores for the same input (a text parameter,
// a double parameter), and input it refuses raises the error it raises for a parameter.
// Every road that converts a value in the client (parameters, the loader, dataset
// fields) converts it here.
#pragma once

#include "rtl/Variants.h"

#include <cstdint>
#include <string_view>

namespace zemfa {

// The server's refusal of a parameter value it cannot convert: its SQL code, status code
// and first message lines, then the engine's message (for text that is no value: the
// conversion error that quotes the text).
inline constexpr int32_t SQLCodeConversionError = -303;
inline constexpr int32_t ErrorNumberConversionError = 335544569;
inline constexpr const char* SStringConversionError =
    "Dynamic SQL Error\rSQL error code = -303\rconversion error from string \"%s\"";
inline constexpr const char* SConversionSQLErrorMsg = "Incompatible column/host variable data type";

[[noreturn]] void RaiseSQLConversionError(std::string_view Text);
// A value beyond what the column's storage holds.
[[noreturn]] void RaiseSQLOverflow();
// Text longer than its parameter takes (Expected and Actual in characters).
[[noreturn]] void RaiseSQLTruncation(size_t Expected, size_t Actual);

// Text that the variant reads as a number only by its truth-value rule ('TRUE' as -1) is
// no number to SQL: raises the server's own conversion error for it; anything else passes.
void CheckSQLNumberText(const Variant& Value);

// ---- Exact numbers ----

// Text as the server reads it for a SMALLINT, INTEGER or BIGINT column (Bits 16, 32 or
// 64), or a NUMERIC or DECIMAL one stored in one of them, of Scale decimals: its units of
// 10^-Scale, rounded half away from zero. Blanks around the number, a sign, an exponent
// and 0x with up to 16 hexadecimal digits are read; the digits read, decimals included,
// must fit the storage (INTEGER takes '1.000000000' but not '1.0000000000').
int64_t SQLTextToScaled(std::string_view Text, int32_t Bits, int32_t Scale);
// A double for such a column, as the server rounds it: Value x 10^Scale in double
// arithmetic, plus 0.5 + 1e-14 away from zero, cut to an integer. So halves go away from
// zero, and so do values a hair below them: 139.4545 is 139.455 at scale 3 although the
// double lies just below the half (139.454499999...), 0.49999999999999 is 1.
int64_t SQLDoubleToScaled(double Value, int32_t Bits, int32_t Scale);

// ---- Floating point and truth values ----

// Text for a DOUBLE PRECISION column: digits accumulated in a double and scaled by the
// exponent, as the server does (not always the double nearest to the text); exponents
// beyond 308 (also '1e-330') overflow.
double SQLTextToDouble(std::string_view Text);
// Text for a FLOAT column: the double, refused beyond the float's range.
float SQLTextToFloat(std::string_view Text);
// Text for a BOOLEAN column: TRUE or FALSE in any case, white space around them allowed.
bool SQLTextToBoolean(std::string_view Text);

// ---- Dates and times ----

enum class TSQLStampKind { Date, Time, TimeStamp };

// A DATE and a TIME in the server's form: days since 1858-11-17 and 1/10 000 s.
struct TSQLStamp {
    int32_t Date = 15018; // 1899-12-30, the day of a time given alone
    int32_t Time = 0;
};

// Text for a DATE, TIME or TIMESTAMP column, read as the server reads it: yyyy-mm-dd,
// mm/dd/yyyy, dd.mm.yyyy, month names, two-digit years, a time hh:nn[:ss[.ffff]], and the
// words NOW, TODAY, TOMORROW and YESTERDAY (the clock of this machine).
TSQLStamp SQLTextToStamp(std::string_view Text, TSQLStampKind Kind);
// The date-time of a server value: the time of a day before 1899-12-30 counted away from
// zero, as fetched values are.
TDateTime SQLStampToDateTime(const TSQLStamp& Stamp);

} // namespace zemfa
