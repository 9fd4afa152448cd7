// The library's data source: links consumers to one of the library's datasets.
#pragma once

#include "dbaccess/ZrDataSource.h"

namespace zemfa {

class TJexDataSource : public TZrDataSource {
public:
    explicit TJexDataSource(TComponent* AOwner) : TZrDataSource(AOwner) {}
};

} // namespace zemfa
