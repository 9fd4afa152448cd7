// The headless bitmaps and image lists as Qt images: pixels copied, masks made alpha.
#pragma once

#include "widgets/Graphics.h"
#include "widgets/ImgList.h"

#include <QColor>
#include <QIcon>
#include <QImage>

#include <vector>

namespace zemfa::qt {

// White pixels of Mask (same size as Image) become transparent; without a mask every
// pixel is opaque.
QImage ToQImage(const TBitmap& Image, const TBitmap* Mask = nullptr);
QColor ToQColor(TColor Color);
// One icon per image of the list, by index.
std::vector<QIcon> ImageListIcons(const TImageList& List);

} // namespace zemfa::qt
