// What SQL makes of a value that the variant's own rules would convert otherwise.
#pragma once

#include "rtl/Variants.h"

namespace zemfa {

// The server's refusal of text that is no number for a parameter that takes one: its SQL
// code, status code and message (argument: the text).
inline constexpr int32_t SQLCodeConversionError = -303;
inline constexpr int32_t ErrorNumberConversionError = 335544569;
inline constexpr const char* SStringConversionError =
    "Dynamic SQL Error\rSQL error code = -303\rconversion error from string \"%s\"";
inline constexpr const char* SConversionSQLErrorMsg = "Incompatible column/host variable data type";

// Text that the variant reads as a number only by its truth-value rule ('TRUE' as -1) is
// no number to SQL: raises the server's own conversion error for it; anything else passes.
void CheckSQLNumberText(const Variant& Value);

} // namespace zemfa
