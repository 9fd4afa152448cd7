#include "components/JexDataSetService.h"

#include "components/JexDataSet.h"
#include "components/JexSQLGenerator.h"

namespace zemfa {

void TJexDataSetUpdater::SetUpdateQueryOptions(TStatementType /*StatementType*/) {
    const auto* Source = dynamic_cast<const TCustomJexDataSet*>(&DataSet());
    auto* Query = dynamic_cast<TCustomJexDataSet*>(UpdateQuery());
    if (Source == nullptr || Query == nullptr) return;
    const TJexDataSetOptions& From = Source->Options();
    TJexDataSetOptions& To = Query->Options();
    To.SetFieldsAsString(From.FieldsAsString());
    To.SetCacheBlobs(From.CacheBlobs());
    To.SetStreamedBlobs(From.StreamedBlobs());
    To.SetComplexArrayFields(From.ComplexArrayFields());
    To.SetCacheArrays(From.CacheArrays());
    To.SetDeferredArrayRead(From.DeferredArrayRead());
    To.SetBooleanDomainFields(From.BooleanDomainFields());
    To.SetSetDomainNames(From.SetDomainNames());
    To.SetQueryRowsAffected(From.QueryRowsAffected());
    To.SetExtendedFieldsInfo(false);
}

void TJexDataSetService::CreateDataSetUpdater() {
    SetDataSetUpdater(std::make_unique<TJexDataSetUpdater>(*this));
}

void TJexDataSetService::CreateSQLGenerator() {
    SetSQLGenerator(std::make_unique<TCustomJexSQLGenerator>());
}

} // namespace zemfa
