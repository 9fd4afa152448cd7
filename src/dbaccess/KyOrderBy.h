// The order a statement's ORDER BY gives its rows, as an index definition over the
// fields of the dataset that runs it.
#pragma once

#include "foundation/ZrParser.h"
#include "rtl/DB.h"

#include <memory>

namespace zemfa {

// Fields: the leading ORDER BY items that name a field of the dataset (by column name,
// qualified or quoted, or by position in the select list), ";"-separated; DescFields:
// those of them sorted descending. An item of any other kind (an expression) ends the
// list, since what follows it orders only within its values. Nullptr when the
// statement has no ORDER BY or its first item names no field.
std::unique_ptr<TIndexDef> GetIndexForOrderBy(const String& SQL, const TDataSet& DataSet,
                                              TSQLParserClass ParserClass = TSQLParser::Class());

} // namespace zemfa
