// The dataset service and updater of the library's datasets: the server's service
// with the library's updater and SQL generator, and field origins of tables.
#pragma once

#include "components/JexServices.h"

namespace zemfa {

class TJexDataSetUpdater : public TCustomJexDataSetUpdater {
public:
    using TCustomJexDataSetUpdater::TCustomJexDataSetUpdater;

protected:
    // The update query reads values as the dataset does.
    void SetUpdateQueryOptions(TStatementType StatementType) override;
};

class TJexDataSetService : public TCustomJexDataSetService {
public:
    using TCustomJexDataSetService::TCustomJexDataSetService;

protected:
    void CreateDataSetUpdater() override;
    void CreateSQLGenerator() override;

public:
    // A table's fields take its TableName (not the described relation) as their table.
    void SetFieldOrigin(TField& Field, const TFieldDesc& FieldDesc) override;
};

} // namespace zemfa
