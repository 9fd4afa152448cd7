// The field-type map of InterBase/Firebird over the framework's, the library's server
// enumerator, and the dataset service and updater of the server: keys from generators,
// the server's default expressions, number ranges, record counts, DB_KEY as a key.
#pragma once

#include "dbaccess/KyDataSetService.h"
#include "dbaccess/KyFieldTypes.h"
#include "dbaccess/ZrServerEnumerator.h"

#include <map>
#include <vector>

namespace zemfa {

class TCustomJexSQLGenerator;
class TCustomJexDataSetService;

// The text that stands for an empty-string default.
inline constexpr const char* SEmptyStringDefault = "ZEMFA_EMPTY_STRING";

// Arguments: the table, what the application can do.
inline constexpr const char* SNoRowKey =
    "Cannot find the row to change in table %s: it has no primary key or identity column "
    "and the query does not select RDB$DB_KEY. %s";
inline constexpr const char* SRowKeyNextOpen = "The dataset selects RDB$DB_KEY from its next open.";
inline constexpr const char* SRowKeyByApplication = "Select RDB$DB_KEY or set KeyFields.";

// Process-wide: defaults read the old way (enclosing quotes stripped, the decimal
// separator of the format settings).
bool DefaultExpressionOldBehavior();
void SetDefaultExpressionOldBehavior(bool Value);

class TCustomJexDataSetUpdater : public TKyDataSetUpdater {
public:
    explicit TCustomJexDataSetUpdater(TCustomJexDataSetService& Service);

    // In insert mode the generator's value is in the record before the application
    // fills it.
    void PrepareAppend() override;
    // In post mode the key comes from the INSERT itself and is read back, or from the
    // generator just before it.
    void PerformAppend() override;
    // Besides ReturnParams, an inserted record reads its row back with DMLRefresh or
    // when the table has an identity column.
    bool NeedReturnParams() override;
    // NOW, TODAY, TOMORROW, YESTERDAY, CURRENT_TIME..., CURRENT_DATE and the empty
    // string marker; literals as the base reads them.
    bool GetDefaultExpressionValue(const String& Text, Variant& Value) override;
    TCustomKyDataSet& CheckUpdateQuery(TStatementType StatementType) override;

    // What the system tables tell of a table's columns (the exact name): the declared
    // precision and the default source. Columns with neither are left out.
    struct TColumnFacts {
        String Name;
        int32_t Precision = 0;
        bool HasDefault = false;
        String DefaultSource;
    };
    // One query per table while the updater lives (until the dataset closes).
    const std::vector<TColumnFacts>& TableColumns(const String& Table,
                                                  const String& OperationName = String());

    // Fetches the key generator's next value into the key field.
    void GetGeneratorVal();
    // Before an open of Text (the dataset's statement, macros expanded): a plain query
    // over one table that has neither primary key nor identity column selects the row
    // address, so that its first post or delete finds the row. Asks the server once.
    void SelectRowAddressIfKeyless(const String& Text);
    // Whether the INSERT itself makes the key and returns it.
    bool Sequenced();

protected:
    // Whether the dataset names a key generator (learning the keys is not needed).
    bool HasKeyGenerator() const;
    void LearnTable(TKySQLGeneratorService& Service) override;
    // A row of a table without keys cannot be found: a clear error, not a statement.
    String GetUpdateStatement(TStatementType Kind, std::vector<TSQLGenParam>& Roles) override;
    TComponentPtr<TCustomKyDataSet> CreateUpdateQuery() override;

    TCustomJexDataSetService& FDataSetService;

private:
    // Whether a plain query over the table now selects the row address from the next
    // open on.
    bool SelectRowAddressNextOpen();

    std::map<String, std::vector<TColumnFacts>> FColumnFacts;
    bool FKeyless = false;
    bool FRowAddressNextOpen = false;
};

class TCustomJexDataSetService : public TKyDataSetService {
public:
    using TKyDataSetService::TKyDataSetService;

    TCustomJexDataSetUpdater& JexUpdater();
    TCustomJexSQLGenerator& JexSQLGenerator();

    void SetNumberRange(TFieldDef& FieldDef) override;
    // Reads the columns' and their domains' defaults from the system tables.
    void FillFieldsDefaultValues() override;
    // The DB_KEY fields.
    std::vector<TField*> DetectHiddenFields() override;
    // The primary key's columns; without one, those of IndexName.
    String GetDBKeyList(const String& TableName, const String& IndexName) override;
    bool NeedParamValuesOnPrepare() override { return true; }

protected:
    void CreateDataSetUpdater() override;
    void SetDataSetUpdater(std::unique_ptr<TKyDataSetUpdater> Value) override;
    void CreateSQLGenerator() override;
    void SetSQLGenerator(std::unique_ptr<TKySQLGenerator> Value) override;

private:
    // The declared digits of a NUMERIC or DECIMAL column; 0 when unknown.
    int32_t DeclaredPrecision(const TField& Field);
    TField* DefaultValueField(const String& Column);
    void SetDefaultExpression(TField& Field, const String& Source);

    TCustomJexDataSetUpdater* FUpdater = nullptr;
    TCustomJexSQLGenerator* FSQLGenerator = nullptr;
};

// Fixed-width text keeps its own field types; object-like field types the server has no
// columns for map to no data type, except that ftADT stands for an array.
class TCustomJexFieldTypeMap : public TKyFieldTypeMap {
public:
    using TKyFieldTypeMap::GetDataType;
    TFieldType GetFieldType(uint16_t DataType) const override;
    uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const override;

    static const TCustomJexFieldTypeMap* Class();

protected:
    TCustomJexFieldTypeMap() = default;
};

class TJexServerEnumerator : public TZrServerEnumerator {};

} // namespace zemfa
