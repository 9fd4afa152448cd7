// The CREATE DATABASE statement of a connection, built from its parameter lines.
// Lines are clauses ("PAGE_SIZE 8192", "DEFAULT CHARACTER SET UTF8"); each is checked
// against the clauses the statement knows and written anew, never pasted, so no line
// can add SQL of its own.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <vector>

namespace zemfa {

// Argument: the clause name (never the value: it may be a password).
inline constexpr const char* SCreateParamUnknown = "Unknown database creation parameter %s";
inline constexpr const char* SCreateParamInvalid =
    "Invalid value of database creation parameter %s";
inline constexpr const char* SCreateParamRepeated =
    "Database creation parameter %s is given more than once";
inline constexpr const char* SOnlineDumpNotSupported =
    "Online dump is an InterBase feature; Firebird servers do not support it";

struct TCreateDatabaseSQL {
    String SQL;
    // The SQL_DIALECT line; 0 when there is none.
    int32_t Dialect = 0;
};

// Known clauses: USER, PASSWORD, SET NAMES and DIFFERENCE FILE take a text (bare or
// as a quoted literal), written as a literal with its quotes doubled; PAGE_SIZE,
// LENGTH and SQL_DIALECT a positive integer; ROLE a plain identifier; DEFAULT
// CHARACTER SET a plain identifier with an optional COLLATION and identifier. An "="
// may follow the name. Blank and "utf8_filename" lines are skipped. Username and
// Password are written when no line gives them. Raises for any other line.
TCreateDatabaseSQL BuildCreateDatabaseSQL(const String& AttachString,
                                          const std::vector<String>& Lines, const String& Username,
                                          const String& Password);

} // namespace zemfa
