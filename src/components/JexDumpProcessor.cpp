#include "components/JexDumpProcessor.h"

#include "components/JexConnection.h"
#include "components/JexDataSet.h"
#include "framework/ZrProps.h"
#include "rtl/Assertions.h"
#include "rtl/ScopeGuard.h"
#include "rtl/SysUtils.h"

namespace zemfa {

void TCustomJexDumpProcessor::PrepareTableQuery(TCustomKyDataSet& Query) {
    // Exact NUMERIC and DECIMAL values: the query describes them as FMTBCD whatever the
    // connection's own setting, which is back before the rows are read.
    TKyConnectionOptions& Options = Connection()->Options();
    const bool WasFMTBCD = Options.EnableFMTBCD();
    Options.SetEnableFMTBCD(true);
    TScopeGuard Restore([&] { Options.SetEnableFMTBCD(WasFMTBCD); });
    Query.Prepare();
    Query.GetIRecordSet()->SetProp(pidRsFlag12, Variant(false));
    Query.GetIRecordSet()->SetProp(pidRsFlag37, Variant(false));
}

String TCustomJexDumpProcessor::GetFieldValueForDump(TField& Field) {
    if (Field.IsNull() || Field.DataType() != ftBoolean)
        return TKyDumpProcessor::GetFieldValueForDump(Field);
    const bool Value = Field.AsBoolean();
    if (!ServerHasBoolean()) return Value ? "1" : "0";
    // A field class whose text is not the value's own name still writes valid SQL.
    const String Text = Field.AsString();
    if (SameText(Text, "True") || SameText(Text, "False")) return Text;
    return Value ? "TRUE" : "FALSE";
}

bool TCustomJexDumpProcessor::ServerHasBoolean() const {
    auto* Connection = dynamic_cast<TJexConnection*>(this->Connection());
    if (Connection == nullptr || Connection->GetIConnection() == nullptr) return false;
    return Connection->IsFirebirdConnection() && Connection->GetMajorServerVersion() >= 3;
}

} // namespace zemfa
