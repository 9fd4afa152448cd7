// The library's data source: links consumers to one of the library's datasets.
#pragma once

#include "dbaccess/ZrDataSource.h"

namespace zemfa {

class TJexDataSource : public TZrDataSource {
public:
    explicit TJexDataSource(TComponent* AOwner) : TZrDataSource(AOwner) {}

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexDataSource() override = default;
};

} // namespace zemfa
