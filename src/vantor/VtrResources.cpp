/*
 * Turns the text and pictures compiled in from the include files into values the package can use.
 * A text is unpacked once and then shared by reference, while a bitmap is painted anew from its
 * rows of letters on each call. An unknown number raises EArgumentOutOfRangeException in all three
 * lookups.
 */
#include "vantor/VtrResources.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrConst.h"

namespace zemfa {

namespace {

// Each resource file holds its text as one raw string literal, the opening line's break
// included.
String ResourceBody(const char* Literal) {
    String text(Literal);
    // Just one line break goes: a literal starting with two of them keeps the second, so a blank
    // line meant as content survives.
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    return text;
}

} // namespace

const String& VtrResourceText(int32_t Id) {
    // Both texts are built on the first call, whichever number is asked for.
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
    // BitmapOf reads sixteen letters from each row without checking, so a row must not be shorter.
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
    // Letters not listed above come out in the transparent colour.
    default:
        return clFuchsia;
    }
}

} // namespace

namespace {

constexpr TPicture ToolWindowPictures[] = {
#include "vantor/res/ToolWindowImages.inc"
};

TBitmap BitmapOf(const TPicture& Picture) {
    TBitmap Bitmap(16, 16);
    for (int32_t Y = 0; Y < 16; ++Y)
        for (int32_t X = 0; X < 16; ++X)
            Bitmap.SetPixel(X, Y, PictureColor(Picture.Rows[Y][X]));
    Bitmap.SetTransparent(true);
    return Bitmap;
}

} // namespace

TBitmap VtrResourceBitmap(int32_t Id) {
    for (const TPicture& Picture : Pictures)
        if (Picture.Id == Id) return BitmapOf(Picture);
    throw EArgumentOutOfRangeException(Format("Bitmap resource %d not found", {Id}));
}

TBitmap VtrToolWindowImage(int32_t Index) {
    for (const TPicture& Picture : ToolWindowPictures)
        if (Picture.Id == Index) return BitmapOf(Picture);
    throw EArgumentOutOfRangeException(Format("Tool window image %d not found", {Index}));
}

} // namespace zemfa
