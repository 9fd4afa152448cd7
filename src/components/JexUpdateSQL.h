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
};

} // namespace zemfa
