// The package's raw-data resources, embedded at build time from src/vantor/res/.
#pragma once

#include "rtl/System.h"
#include "widgets/Graphics.h"

namespace zemfa {

// The text of resource 101 (default configuration) or 102 (options tree); raises
// EArgumentOutOfRangeException for another number.
const String& VtrResourceText(int32_t Id);

// The package's 16 x 16 bitmaps 101 to 106 (103 "None", 104 "Details", 105 "Default",
// 106 the tool window's icon); EArgumentOutOfRangeException for another number.
TBitmap VtrResourceBitmap(int32_t Id);

// The tool window's own 16 x 16 pictures, by image index (0 to VtrFormImageCount - 1: the
// tree's root, the actions' and the grouping's images), transparent in clFuchsia.
TBitmap VtrToolWindowImage(int32_t Index);

} // namespace zemfa
