// The library's dump processor: reads tables through the library's datasets and writes
// BOOLEAN values in the form the server understands.
#pragma once

#include "dbaccess/KyDump.h"

namespace zemfa {

class TCustomJexDumpProcessor : public TKyDumpProcessor {
public:
    using TKyDumpProcessor::TKyDumpProcessor;

    // A boolean is its field text on Firebird 3 and later, which have the BOOLEAN type,
    // and 1 or 0 on every other server; anything else is the base's text.
    String GetFieldValueForDump(TField& Field) override;

protected:
    // Prepares the query and turns the record set's switches 12 and 37 off.
    void PrepareTableQuery(TCustomKyDataSet& Query) override;

private:
    bool ServerHasBoolean() const;
};

} // namespace zemfa
