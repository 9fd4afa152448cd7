// Filtered two-pass resampling of bitmaps (general filtered image rescaling): seven
// filters, mirrored edges, integer weights scaled by 256. Part of the VtrUtils unit.
#pragma once

#include "widgets/Graphics.h"

namespace zemfa {

enum TResamplingFilter : uint8_t {
    rfBox,
    rfTriangle,
    rfHermite,
    rfBell,
    rfSpline,
    rfLanczos3,
    rfMitchell,
};

float DefaultFilterRadius(TResamplingFilter Filter);
// The filter's weight at distance X (in source pixels).
double FilterWeight(TResamplingFilter Filter, double X);

// Target becomes Source resampled to NewWidth x NewHeight, 32 bits per pixel, transparent
// with the automatic colour; a radius of 0 takes the filter's default. An empty source
// leaves Target alone; a zero size leaves Target empty. A side of 1 on either end scales
// by Dst/Src; channels are clamped to 0..255. Source and Target may be the same bitmap.
void Stretch(uint32_t NewWidth, uint32_t NewHeight, TResamplingFilter Filter, float Radius,
             const TBitmap& Source, TBitmap& Target);
// Resizes Bitmap in place.
void Stretch(uint32_t NewWidth, uint32_t NewHeight, TResamplingFilter Filter, float Radius,
             TBitmap& Bitmap);

} // namespace zemfa
