#include "vantor/VtrUtilsResample.h"

namespace zemfa {

float DefaultFilterRadius(TResamplingFilter) {
    return 0.5f;
}

double FilterWeight(TResamplingFilter, double) {
    return 0;
}

void Stretch(uint32_t, uint32_t, TResamplingFilter, float, const TBitmap&, TBitmap&) {
    throw ENotSupportedException("Stretch");
}

void Stretch(uint32_t NewWidth, uint32_t NewHeight, TResamplingFilter Filter, float Radius,
             TBitmap& Bitmap) {
    Stretch(NewWidth, NewHeight, Filter, Radius, Bitmap, Bitmap);
}

} // namespace zemfa
