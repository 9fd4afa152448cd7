/*
 * Gives a dataset its updater and its SQL generator, and answers questions on record counts, field
 * origins, index columns and key fields. Both helpers are built on first use and then kept, so
 * other methods reach them through Updater() and SQLGenerator(). Replacing the generator drops the
 * updater, while ResetUpdater drops the updater but keeps the generator. The count and the index
 * columns are read through a query borrowed from the updater, which is opened, read and closed
 * within one method.
 */
#include "dbaccess/KyDataSetService.h"

#include "dbaccess/KyDataSet.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace zemfa {

namespace {

// Columns come in index order, which GetDBKeyList keeps; TRIM removes the blank padding of the
// catalogue's fixed-length names.
constexpr const char* SIndexColumnsSQL =
    "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :I "
    "ORDER BY RDB$FIELD_POSITION";

} // namespace

TKyDataSetService::TKyDataSetService(TCustomKyDataSet& DataSet) : FDataSet(DataSet) {}

TKyDataSetService::~TKyDataSetService() = default;

TKyDataSetUpdater& TKyDataSetService::Updater() {
    if (FUpdater == nullptr) CreateDataSetUpdater();
    // Catches a creation step that left the pointer empty, before it is dereferenced.
    if (FUpdater == nullptr) DatabaseError("The dataset service made no updater");
    return *FUpdater;
}

TKySQLGenerator& TKyDataSetService::SQLGenerator() {
    if (FSQLGenerator == nullptr) CreateSQLGenerator();
    if (FSQLGenerator == nullptr) DatabaseError("The dataset service made no SQL generator");
    // The options may change between two statements.
    TKySQLGeneratorService& Service = FSQLGenerator->Service();
    Service.SetQuoteNames(FDataSet.Options().QuoteNames());
    Service.SetUpdateAllFields(FDataSet.Options().UpdateAllFields());
    Service.SetInsertAllSetFields(FDataSet.Options().InsertAllSetFields());
    return *FSQLGenerator;
}

void TKyDataSetService::CreateDataSetUpdater() {
    SetDataSetUpdater(std::make_unique<TKyDataSetUpdater>(*this));
}

// Takes ownership and destroys the former updater, so references obtained from Updater() end here.
// Null makes the next Updater() call build a new one.
void TKyDataSetService::SetDataSetUpdater(std::unique_ptr<TKyDataSetUpdater> Value) {
    FUpdater = std::move(Value);
}

void TKyDataSetService::CreateSQLGenerator() {
    SetSQLGenerator(std::make_unique<TKySQLGenerator>());
}

void TKyDataSetService::SetSQLGenerator(std::unique_ptr<TKySQLGenerator> Value) {
    // The first SQLGenerator() call passes here too, so it also discards an updater made earlier;
    // take the Updater() reference after the generator exists.
    SetDataSetUpdater(nullptr);
    FSQLGenerator = std::move(Value);
}

// The generator keeps its settings (key generator, mode, step); the fields it knew
// may be gone.
void TKyDataSetService::ResetUpdater() {
    SetDataSetUpdater(nullptr);
    // No generator is built just to be cleared.
    if (FSQLGenerator == nullptr) return;
    FSQLGenerator->ForgetStatements();
    TKySQLGeneratorService& Service = FSQLGenerator->Service();
    Service.SetKeyFields(String());
    Service.SetIdentityField(nullptr);
    Service.SetUpdatingTable(String());
    Service.SetUpdatingTableInfo(nullptr);
}

// Returns false for an id it doesn't handle. The generator ids build the generator when there is
// none, and their values are lost once SetSQLGenerator puts another in its place.
bool TKyDataSetService::SetProp(int32_t Prop, const Variant& Value) {
    switch (Prop) {
    case pidAutoCommit:
        SetAutoCommit(Value.AsBoolean());
        return true;
    case pidGeneratorMode:
        SQLGenerator().SetGeneratorMode(TGeneratorMode(uint8_t(Value.AsInteger())));
        return true;
    case pidGeneratorStep:
        SQLGenerator().SetGeneratorStep(Value.AsInteger());
        return true;
    default:
        return false;
    }
}

void TKyDataSetService::SetAutoCommit(bool Value) {
    FDataSet.SetAutoCommit(Value);
}

bool TKyDataSetService::IsAutoCommit() const {
    return FDataSet.AutoCommit();
}

bool TKyDataSetService::IsDMLRefresh() {
    return FDataSet.DMLRefresh();
}

void TKyDataSetService::SetNumberRange(TFieldDef& /*FieldDef*/) {}

void TKyDataSetService::FillFieldsDefaultValues() {}

void TKyDataSetService::SetFieldOrigin(TField& Field, const TFieldDesc& FieldDesc) {
    const TFieldOrigins Origins = FDataSet.Options().FieldOrigins();
    if (Origins == foNone) return;
    const String& Column = FieldDesc.GetActualName();
    String Origin = Column.empty() ? Field.FieldName() : Column;
    const auto* ZrDesc = dynamic_cast<const TZrFieldDesc*>(&FieldDesc);
    const TZrTableInfo* Table = ZrDesc != nullptr ? ZrDesc->GetTableInfo() : nullptr;
    if (Table != nullptr) {
        // The String() branch makes the whole expression a temporary, which the reference keeps
        // alive to the end of this block. An empty prefix leaves the bare column name, without a
        // dot.
        const String& Prefix = Origins == foTableAndField        ? Table->GetTableName()
                               : Origins == foTableAliasAndField ? Table->GetTableAlias()
                                                                 : String();
        if (!Prefix.empty()) Origin = Prefix + "." + Origin;
    }
    Field.SetOrigin(Origin);
}

std::vector<TField*> TKyDataSetService::DetectHiddenFields() {
    std::vector<TField*> Result;
    const TFields& Fields = FDataSet.Fields();
    for (int32_t I = 0; I < Fields.Count(); ++I)
        if (SQLGenerator().Service().IsRowAddress(*Fields[I])) Result.push_back(Fields[I]);
    return Result;
}

// The query's parameters reach the count by name, unnamed ones by position.
int32_t TKyDataSetService::GetRecCount() {
    String SQL = Trim(FDataSet.SQLRecCount());
    // A blank custom statement counts as none and is replaced by one generated from the dataset's
    // query; if that is empty too, the count is 0 and nothing is run.
    if (SQL.empty()) SQL = SQLGenerator().GenerateRecCountSQL(FDataSet.GetCommand().QuerySQL());
    if (SQL.empty()) return 0;
    TCustomKyDataSet& Query = Updater().CheckUpdateQuery(TStatementType::stQuery);
    const TKyMonitorOperationScope Scope(Query, {"Get RecordCount", &FDataSet});
    Query.SetText(SQL);
    TKyParams& Params = Query.Params();
    for (int32_t I = 0; I < Params.Count(); ++I) {
        TKyParam& Param = *Params.Items(I);
        TKyParam* Source = FDataSet.FindParam(Param.Name());
        // Position is tried whenever the name finds nothing: an unmatched count parameter at index
        // 2 takes the dataset's third parameter. If the dataset has only two, the parameter isn't
        // assigned.
        if (Source == nullptr && I < FDataSet.Params().Count()) Source = FDataSet.Params().Items(I);
        if (Source != nullptr) Param.SetValue(Source->Value());
    }
    Query.Open();
    // Read before Close; a result without rows counts as 0.
    const int32_t Count = Query.Eof() ? 0 : Query.Fields()[0]->AsInteger();
    Query.Close();
    return Count;
}

void TKyDataSetService::ResetTableKeyFields() {
    // Matches in upper or lower case, but only as the whole list: rdb$db_key is cleared, while
    // ID;RDB$DB_KEY stays.
    if (UpperCase(FDataSet.KeyFields()) == "RDB$DB_KEY") FDataSet.SetKeyFields(String());
}

// The index name is a parameter: a name never becomes SQL.
String TKyDataSetService::GetDBKeyList(const String& /*TableName*/, const String& IndexName) {
    if (IndexName.empty()) return String();
    TCustomKyDataSet& Query = Updater().CheckUpdateQuery(TStatementType::stCustom);
    Query.SetText(SIndexColumnsSQL);
    Query.ParamByName("I")->SetAsString(IndexName);
    Query.Open();
    // Names are joined with semicolons, so columns A and B give A;B, and an index that isn't found
    // gives an empty string.
    String Result;
    for (; !Query.Eof(); Query.Next())
        Result += (Result.empty() ? "" : ";") + Query.Fields()[0]->AsString();
    Query.Close();
    return Result;
}

// Builds the updater if there is none. The result can be null, so test it as SetKeyGeneratorValue
// does, which then drops the value silently.
TField* TKyDataSetService::GetKeyGeneratorField() {
    return Updater().Generator().KeyGeneratorField();
}

void TKyDataSetService::SetKeyGeneratorValue(const Variant& Value) {
    if (TField* Field = GetKeyGeneratorField()) Field->SetValue(Value);
}

TField* TKyDataSetService::GetIdentityField() {
    return Updater().Generator().Service().IdentityField();
}

} // namespace zemfa
