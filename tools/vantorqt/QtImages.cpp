/*
 * Copies model bitmaps pixel by pixel into 32-bit Qt images with alpha, and builds icons from an
 * image list by pairing each picture with its own mask.
 */
#include "vantorqt/QtImages.h"

#include <QPixmap>

namespace zemfa::qt {

QImage ToQImage(const TBitmap& Image, const TBitmap* Mask) {
    QImage Out(Image.Width(), Image.Height(), QImage::Format_ARGB32);
    // A mask of another size is ignored, and the image then comes out fully opaque.
    const bool UseMask =
        Mask != nullptr && Mask->Width() == Image.Width() && Mask->Height() == Image.Height();
    for (int32_t Y = 0; Y < Image.Height(); ++Y)
        for (int32_t X = 0; X < Image.Width(); ++X) {
            const TColor C = Image.Pixel(X, Y);
            // Only the three colour bytes are compared, so extra bits above them do not matter.
            const bool Clear = UseMask && (Mask->Pixel(X, Y) & 0xFFFFFF) == clWhite;
            Out.setPixel(X, Y, qRgba(GetRValue(C), GetGValue(C), GetBValue(C), Clear ? 0 : 255));
        }
    return Out;
}

QColor ToQColor(TColor Color) {
    return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

std::vector<QIcon> ImageListIcons(const TImageList& List) {
    std::vector<QIcon> Icons;
    for (int32_t I = 0; I < List.Count(); ++I)
        Icons.emplace_back(QPixmap::fromImage(ToQImage(List.Image(I), &List.MaskOf(I))));
    return Icons;
}

} // namespace zemfa::qt
