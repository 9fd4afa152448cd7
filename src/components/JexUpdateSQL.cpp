/*
 * Ties the update object to this library's datasets and commands by overriding the dataset test
 * and the command factory of its base.
 */
#include "components/JexUpdateSQL.h"

#include "components/JexDataSet.h"

namespace zemfa {

TCustomJexDataSet* TJexUpdateSQL::DataSet() const {
    return static_cast<TCustomJexDataSet*>(TCustomKyUpdateSQL::DataSet());
}

TKyDataSetClass TJexUpdateSQL::DataSetClass() const {
    return &IsDataSetOf<TCustomJexDataSet>;
}

TKySQLClass TJexUpdateSQL::SQLClass() const {
    return [] { return TComponentPtr<TCustomKySQL>(MakeComponent<TJexSQL>().release()); };
}

} // namespace zemfa
