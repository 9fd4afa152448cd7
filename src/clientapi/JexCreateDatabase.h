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
// as a quoted literal), written as a literal with its quotes doubled; PAGE_SIZE and
// SQL_DIALECT a positive integer; LENGTH a positive integer with an optional PAGE or
// PAGES; ROLE a plain identifier or a delimited one ("Mixed"); DEFAULT CHARACTER SET a
// plain identifier with an optional COLLATION and identifier; FILE, once per secondary
// file, a path (bare without blanks, or a literal) with an optional LENGTH [=] n
// [PAGE[S]] and STARTING [AT [PAGE]] n. An "=" may follow the name. Blank and
// "utf8_filename" lines are skipped. Username and Password are written when no line
// gives them. Raises for any other line.
// Whether the line starts with the name of a clause that BuildCreateDatabaseSQL knows.
bool IsCreateDatabaseClause(const String& Line);

TCreateDatabaseSQL BuildCreateDatabaseSQL(const String& AttachString,
                                          const std::vector<String>& Lines, const String& Username,
                                          const String& Password);

} // namespace zemfa
