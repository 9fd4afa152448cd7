#include "components/JexDumpProcessor.h"

#include "components/JexConnection.h"
#include "rtl/Assertions.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

constexpr const char* SDumpNoConnection = "The dump processor has no connection";

} // namespace

std::unique_ptr<TDataSet> TCustomJexDumpProcessor::CreateQuery() {
    if (Connection() == nullptr) DatabaseError(SDumpNoConnection);
    // The connection makes datasets of its own kind once the dataset component exists;
    // until then the dump reads only datasets handed to it.
    return TKyDumpProcessor::CreateQuery();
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
