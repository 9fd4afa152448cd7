// The package's raw-data resources, embedded at build time from src/vantor/res/.
#pragma once

#include "rtl/System.h"

namespace zemfa {

// The text of resource 101 (default configuration) or 102 (options tree); raises
// EArgumentOutOfRangeException for another number.
const String& VtrResourceText(int32_t Id);

} // namespace zemfa
