// The words a Firebird or InterBase server reserves, with the lexer's keywords: a name
// spelled like one must be quoted where it stands in SQL.
#pragma once

#include "rtl/System.h"

namespace zemfa {

// UpperName is already in upper case.
bool IsJexReservedWord(const String& UpperName);

} // namespace zemfa
