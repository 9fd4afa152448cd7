// Messages of the public components.
#pragma once

namespace zemfa {

inline constexpr const char* SDatabaseNameMissing = "Database name is missing";
// Argument: the character's code.
inline constexpr const char* SDatabaseNameControlChar =
    "Database name contains the control character #%d";
// Argument: the character-set name.
inline constexpr const char* SInvalidCharset = "Invalid character set name: %s";
// Argument: the value.
inline constexpr const char* SInvalidCharLength = "CharLength must be 0 to 6, not %d";

} // namespace zemfa
