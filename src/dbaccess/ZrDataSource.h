// The framework's data source: the class library's, under the framework's name.
#pragma once

#include "rtl/DB.h"

namespace zemfa {

class TZrDataSource : public TDataSource {
public:
    explicit TZrDataSource(TComponent* AOwner) : TDataSource(AOwner) {}
};

} // namespace zemfa
