// A 32-bit bitmap in memory: pixels stored blue, green, red, reserved, rows kept top-down
// or bottom-up as a device-independent bitmap may be, a transparent colour and a mask,
// and BMP files of 24 or 32 bits per pixel.
#pragma once

#include "rtl/Classes.h"

#include <span>
#include <vector>

namespace zemfa {

// 0x00BBGGRR, as the class library keeps colours.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor RGBColor(uint8_t R, uint8_t G, uint8_t B) {
    return static_cast<TColor>(R | (G << 8) | (B << 16));
}
inline constexpr uint8_t GetRValue(TColor C) {
    return static_cast<uint8_t>(C & 0xFF);
}
inline constexpr uint8_t GetGValue(TColor C) {
    return static_cast<uint8_t>((C >> 8) & 0xFF);
}
inline constexpr uint8_t GetBValue(TColor C) {
    return static_cast<uint8_t>((C >> 16) & 0xFF);
}

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect&) const = default;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    // Left and top inside, right and bottom outside.
    bool Contains(TPoint P) const {
        return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom;
    }
};

struct TSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

enum class TScanLineOrder { TopDown, BottomUp };
// Memory is 32 bits per pixel either way; the format says what a saved file holds.
enum class TPixelFormat { pf24bit, pf32bit };
enum class TTransparentMode { tmAuto, tmFixed };

ZEMFA_EXCEPTION_CLASS(EInvalidGraphic, Exception);
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid: %s";
inline constexpr const char* SScanLineIndex = "Scan line index out of range (%d)";
inline constexpr const char* SPixelIndex = "Pixel (%d, %d) out of range";

class TBitmap : public TPersistent {
public:
    TBitmap() = default;
    TBitmap(int32_t AWidth, int32_t AHeight, TScanLineOrder Order = TScanLineOrder::TopDown);

    void Assign(const TPersistent& Source) override;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // New pixels are black; kept ones keep their place from the top-left corner.
    // Negative sizes raise EArgumentException.
    void SetSize(int32_t AWidth, int32_t AHeight);
    void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
    void SetHeight(int32_t Value) { SetSize(FWidth, Value); }

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }

    // Changing the order moves the rows in memory; every pixel keeps its place.
    TScanLineOrder ScanLineOrder() const { return FOrder; }
    void SetScanLineOrder(TScanLineOrder Value);
    // The bytes of row Row (0 = top), 4 per pixel: blue, green, red, reserved. Other rows
    // are reached from here by RowStride(), which is negative for bottom-up bitmaps.
    uint8_t* ScanLine(int32_t Row);
    const uint8_t* ScanLine(int32_t Row) const;
    intptr_t RowStride() const;

    TColor Pixel(int32_t X, int32_t Y) const;
    // Writes the colour with the reserved byte 0.
    void SetPixel(int32_t X, int32_t Y, TColor Color);
    void Fill(TColor Color);
    void FillRect(const TRect& R, TColor Color);
    // Copies Source with its top-left corner at (X, Y); what lies outside is cut.
    void Draw(int32_t X, int32_t Y, const TBitmap& Source);
    bool ContainsColor(TColor Color) const;
    // Returns how many pixels changed.
    int32_t ReplaceColor(TColor From, TColor To);
    // A colour no pixel has (clFuchsia when free, else the lowest free value): a key for
    // transparent pixels that cannot meet a genuine colour of the picture.
    TColor AbsentColor() const;

    // Transparency: in automatic mode the transparent colour is the bottom-left pixel's
    // (clNone when empty); setting a colour makes the mode fixed.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode Value) { FTransparentMode = Value; }
    TColor TransparentColor() const;
    void SetTransparentColor(TColor Value);
    // A bitmap of the same size: white where the pixel has Color, black elsewhere.
    TBitmap CreateMask(TColor Color) const;
    // The mask of the transparent colour (all black when not transparent).
    TBitmap Mask() const;

    // Counts changes made through the bitmap's operations and Modified(); scan-line
    // writes are counted only when the writer calls Modified().
    void Modified() { ++FChangeCount; }
    int32_t ChangeCount() const { return FChangeCount; }

    // BMP files: BITMAPINFOHEADER with 24 or 32 bits per pixel, rows bottom-up (positive
    // height) or top-down (negative height). Loading keeps the file's row order and sets
    // the pixel format; saving writes rows in the bitmap's order. Anything else raises
    // EInvalidGraphic and leaves the bitmap as it was.
    void LoadFromBytes(std::span<const uint8_t> Data);
    std::vector<uint8_t> SaveToBytes() const;
    void LoadFromFile(const String& FileName);
    void SaveToFile(const String& FileName) const;

    bool SamePixels(const TBitmap& Other) const;

private:
    size_t RowOffset(int32_t Row) const;
    void CheckPixel(int32_t X, int32_t Y) const;

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TScanLineOrder FOrder = TScanLineOrder::TopDown;
    TPixelFormat FPixelFormat = TPixelFormat::pf32bit;
    bool FTransparent = false;
    TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
    TColor FTransparentColor = clDefault;
    int32_t FChangeCount = 0;
    // Rows in memory order: the first row stored is the top row for top-down bitmaps and
    // the bottom row for bottom-up ones.
    std::vector<uint8_t> FPixels;
};

} // namespace zemfa
