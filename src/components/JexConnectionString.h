// The connection-string builder of the connection component: the keywords of the
// library's property ids (listed in docs/components.md).
#pragma once

#include "dbaccess/ZrConnectionString.h"

namespace zemfa {

class TJexConnectionStringBuilder : public TZrConnectionStringBuilder {
public:
    using TZrConnectionStringBuilder::TZrConnectionStringBuilder;
    const std::vector<TConnectionStringKeyword>& Keywords() const override;
};

} // namespace zemfa
