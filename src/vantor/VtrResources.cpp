#include "vantor/VtrResources.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrConst.h"

namespace zemfa {

namespace {

// Each resource file holds its text as one raw string literal, the opening line's break
// included.
String ResourceBody(const char* Literal) {
    String text(Literal);
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    return text;
}

} // namespace

const String& VtrResourceText(int32_t Id) {
    static const String defaultConfig = ResourceBody(
#include "vantor/res/DefaultConfig.cfg.inc"
    );
    static const String optionsTree = ResourceBody(
#include "vantor/res/OptionsTree.xml.inc"
    );
    if (Id == ResDefaultConfig) return defaultConfig;
    if (Id == ResOptionsTree) return optionsTree;
    throw EArgumentOutOfRangeException(Format("Resource %d not found", {Id}));
}

namespace {

struct TPicture {
    int32_t Id;
    const char* Rows[16];
};

constexpr TPicture Pictures[] = {
#include "vantor/res/Bitmaps.inc"
};

TColor PictureColor(char Letter) {
    switch (Letter) {
    case '#':
        return clBlack;
    case 'w':
        return clWhite;
    case 'r':
        return clRed;
    case 'g':
        return RGBColor(0, 128, 0);
    case 'b':
        return RGBColor(0, 0, 160);
    case 'y':
        return RGBColor(255, 255, 0);
    case 'k':
        return RGBColor(128, 128, 128);
    default:
        return clFuchsia;
    }
}

} // namespace

TBitmap VtrResourceBitmap(int32_t Id) {
    for (const TPicture& picture : Pictures) {
        if (picture.Id != Id) continue;
        TBitmap bitmap(16, 16);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                bitmap.SetPixel(x, y, PictureColor(picture.Rows[y][x]));
        bitmap.SetTransparent(true);
        return bitmap;
    }
    throw EArgumentOutOfRangeException(Format("Bitmap resource %d not found", {Id}));
}

} // namespace zemfa
