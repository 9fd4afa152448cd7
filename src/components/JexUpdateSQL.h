// The library's update object: statements that the library's datasets run in place of
// generated ones, held in the library's SQL commands.
#pragma once

#include "dbaccess/KyUpdateSQL.h"

namespace zemfa {

class TCustomJexDataSet;

class TJexUpdateSQL : public TCustomKyUpdateSQL {
public:
    explicit TJexUpdateSQL(TComponent* Owner) : TCustomKyUpdateSQL(Owner) {}

    TCustomJexDataSet* DataSet() const;

    // Serves TCustomJexDataSet and its descendants; the statements are TJexSQL commands.
    TKyDataSetClass DataSetClass() const override;
    TKySQLClass SQLClass() const override;

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexUpdateSQL() override = default;
};

} // namespace zemfa
