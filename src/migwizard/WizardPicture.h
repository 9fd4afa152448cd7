// The side picture of this library's wizard dialog: drawn here rather than loaded, since
// the dialog's form resource is not part of the system.
#pragma once

#include "widgets/Graphics.h"

namespace zemfa {

inline constexpr int32_t WizardPictureWidth = 120;
inline constexpr int32_t WizardPictureHeight = 260;

// A blue band with two stacked pages and an arrow from the old one to the new one.
TBitmap WizardSideBitmap();

} // namespace zemfa
