// The dataset service: what a dataset hands over while it edits data. One per dataset,
// made on demand; it makes and owns the updater and the SQL generator, also on demand.
#pragma once

#include "dbaccess/KyDataSetUpdater.h"
#include "framework/ZrProps.h"

#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

class TCustomKyDataSet;
class TFieldDef;
class TFieldDesc;

class TKyDataSetService : public TObject {
public:
    explicit TKyDataSetService(TCustomKyDataSet& DataSet);
    ~TKyDataSetService() override;
    TKyDataSetService(const TKyDataSetService&) = delete;
    TKyDataSetService& operator=(const TKyDataSetService&) = delete;

    TCustomKyDataSet& DataSet() const { return FDataSet; }
    TKyDataSetUpdater& Updater();
    TKySQLGenerator& SQLGenerator();
    // Forgets what was learned of the updating table (keys, identity, statements): the
    // table, the key fields or the fields changed.
    void ResetUpdater();

    // Whether the property was taken.
    virtual bool SetProp(int32_t Prop, const Variant& Value);
    // Per numeric field definition while the NumberRange option is on.
    virtual void SetNumberRange(TFieldDef& FieldDef);
    // After the fields are bound while the DefaultValues option is on.
    virtual void FillFieldsDefaultValues();
    // Per data field after the fields are bound: its Origin as the FieldOrigins option
    // asks (the column, prefixed by its table's name or alias); foNone leaves it.
    virtual void SetFieldOrigin(TField& Field, const TFieldDesc& FieldDesc);
    // Fields the application does not see (row addresses).
    virtual std::vector<TField*> DetectHiddenFields();
    // The rows the query gives on the server (the record-count statement); 0 when none
    // can be made.
    virtual int32_t GetRecCount();
    // A key made of the row address alone is found again for another table.
    virtual void ResetTableKeyFields();
    // The columns of a table's index ("A;B"); empty when it has none.
    virtual String GetDBKeyList(const String& TableName, const String& IndexName);
    virtual bool NeedParamValuesOnPrepare() { return false; }

    // The field a key generator fills; nullptr without one.
    TField* GetKeyGeneratorField();
    void SetKeyGeneratorValue(const Variant& Value);
    TField* GetIdentityField();
    bool IsDMLRefresh();
    bool IsAutoCommit() const;

protected:
    virtual void CreateDataSetUpdater();
    virtual void SetDataSetUpdater(std::unique_ptr<TKyDataSetUpdater> Value);
    virtual void CreateSQLGenerator();
    virtual void SetSQLGenerator(std::unique_ptr<TKySQLGenerator> Value);
    void SetAutoCommit(bool Value);
    TKyDataSetUpdater* GetDataSetUpdater() const { return FUpdater.get(); }
    TKySQLGenerator* GetSQLGenerator() const { return FSQLGenerator.get(); }

private:
    TCustomKyDataSet& FDataSet;
    // The generator first: the updater's statements refer to it.
    std::unique_ptr<TKySQLGenerator> FSQLGenerator;
    std::unique_ptr<TKyDataSetUpdater> FUpdater;
};

// A dataset's service class: makes the service for the dataset.
using TKyDataSetServiceClass = std::function<std::unique_ptr<TKyDataSetService>(TCustomKyDataSet&)>;

} // namespace zemfa
