// A table with neither primary key nor identity column is edited by its rows' addresses
// (RDB$DB_KEY): a plain query over such a table can be made to select them.
#pragma once

#include "rtl/System.h"

namespace zemfa {

// The text with the row address added to the select list, and the table as written
// in it; empty when the text is not one SELECT of plain columns from one table (a
// join, union, grouping, DISTINCT, expressions or a procedure are left alone; FIRST and
// SKIP are not, as ROWS is not)
// or when it selects the address already.
String SelectRowAddress(const String& SQL, String& TableName);

} // namespace zemfa
