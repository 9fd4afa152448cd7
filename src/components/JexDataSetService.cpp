/*
 * Gives the library's datasets their updater, SQL generator and field origins. The service creates
 * the first two, and the updater copies the dataset's reading options to its update query, so both
 * read values alike.
 */
#include "components/JexDataSetService.h"

#include "components/JexDataSet.h"
#include "components/JexSQLGenerator.h"
#include "components/JexTable.h"

namespace zemfa {

void TJexDataSetUpdater::SetUpdateQueryOptions(TStatementType /*StatementType*/) {
    const auto* Source = dynamic_cast<const TCustomJexDataSet*>(&DataSet());
    auto* Query = dynamic_cast<TCustomJexDataSet*>(UpdateQuery());
    // With either side of another class nothing is copied. The query must be closed here:
    // SetCacheBlobs checks that even for an unchanged value.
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
    // Off whatever the source dataset has, unlike the options copied above.
    To.SetExtendedFieldsInfo(false);
}

void TJexDataSetService::CreateDataSetUpdater() {
    SetDataSetUpdater(std::make_unique<TJexDataSetUpdater>(*this));
}

void TJexDataSetService::CreateSQLGenerator() {
    SetSQLGenerator(std::make_unique<TCustomJexSQLGenerator>());
}

void TJexDataSetService::SetFieldOrigin(TField& Field, const TFieldDesc& FieldDesc) {
    const auto* Table = dynamic_cast<const TCustomJexTable*>(&DataSet());
    const TFieldOrigins Origins = DataSet().Options().FieldOrigins();
    if (Table == nullptr || Origins == foNone) {
        TCustomJexDataSetService::SetFieldOrigin(Field, FieldDesc);
        return;
    }
    // For table EMP and field NAME, foTableAndField gives "EMP.NAME"; with an empty table name the
    // origin stays "NAME".
    String Origin = Field.FieldName();
    if (Origins == foTableAndField && !Table->TableName().empty())
        Origin = Table->TableName() + "." + Origin;
    const auto* ZrDesc = dynamic_cast<const TZrFieldDesc*>(&FieldDesc);
    const TZrTableInfo* Info = ZrDesc != nullptr ? ZrDesc->GetTableInfo() : nullptr;
    // The alias comes with the field's description; without a table info or an alias, the bare
    // field name stands.
    if (Origins == foTableAliasAndField && Info != nullptr && !Info->GetTableAlias().empty())
        Origin = Info->GetTableAlias() + "." + Origin;
    Field.SetOrigin(Origin);
}

} // namespace zemfa
