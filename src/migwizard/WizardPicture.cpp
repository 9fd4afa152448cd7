#include "migwizard/WizardPicture.h"

namespace zemfa {

namespace {

// A page: white with a dark border and grey text lines.
void DrawPage(TBitmap& Image, int32_t Left, int32_t Top, TColor Lines) {
    constexpr int32_t Width = 44, Height = 56;
    Image.FillRect(TRect{Left, Top, Left + Width, Top + Height}, RGBColor(40, 40, 70));
    Image.FillRect(TRect{Left + 1, Top + 1, Left + Width - 1, Top + Height - 1}, clWhite);
    for (int32_t Y = Top + 8; Y < Top + Height - 6; Y += 7)
        Image.FillRect(TRect{Left + 6, Y, Left + Width - 8, Y + 2}, Lines);
}

} // namespace

TBitmap WizardSideBitmap() {
    TBitmap Image(WizardPictureWidth, WizardPictureHeight);
    // Dark blue at the top to light blue at the bottom.
    for (int32_t Y = 0; Y < WizardPictureHeight; ++Y) {
        const auto Step = static_cast<uint8_t>(Y * 120 / WizardPictureHeight);
        Image.FillRect(TRect{0, Y, WizardPictureWidth, Y + 1},
                       RGBColor(static_cast<uint8_t>(20 + Step / 2),
                                static_cast<uint8_t>(50 + Step), static_cast<uint8_t>(120 + Step)));
    }
    DrawPage(Image, 16, 40, RGBColor(160, 160, 160));
    DrawPage(Image, 60, 150, RGBColor(40, 110, 200));
    // The arrow: a shaft down the middle and a head pointing at the new page.
    Image.FillRect(TRect{56, 100, 62, 136}, RGBColor(250, 200, 40));
    for (int32_t Row = 0; Row < 10; ++Row)
        Image.FillRect(TRect{49 + Row, 136 + Row, 69 - Row, 137 + Row}, RGBColor(250, 200, 40));
    return Image;
}

} // namespace zemfa
