/*
 * Checks bitmaps and image lists by comparing pixels, raw rows and stored bytes. A generated
 * pattern gives each small test bitmap recognisable pixels, so a swapped row, column or colour
 * channel shows up. The bitmap tests cover both row orders in memory and in BMP files, refused
 * input, and masks made from a key colour. The image list test runs one list through a sequence of
 * edits, so its later indexes depend on the earlier steps. Refused calls are expected to leave the
 * target as it was.
 */
#include "widgets/Graphics.h"
#include "widgets/ImgList.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Red grows with the column, green with the row, and blue holds their sum: pixel (1, 2) is red 40,
// green 100, blue 3. The casts would wrap from column 7 or row 6 on, beyond the sizes used here.
TBitmap Pattern(int32_t W, int32_t H, TScanLineOrder Order) {
    TBitmap B(W, H, Order);
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X)
            B.SetPixel(X, Y,
                       RGBColor(static_cast<uint8_t>(X * 40), static_cast<uint8_t>(Y * 50),
                                static_cast<uint8_t>(X + Y)));
    return B;
}

// Reads four bytes, lowest first, without a bounds check, so At + 3 must lie inside D. The top
// byte is widened to unsigned before the shift, because a value of 128 or more would otherwise
// reach the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& D, size_t At) {
    return D[At] | D[At + 1] << 8 | D[At + 2] << 16 | static_cast<uint32_t>(D[At + 3]) << 24;
}

TEST(BitmapTest, ScanLinesInBothOrders) {
    TBitmap Top = Pattern(3, 4, TScanLineOrder::TopDown);
    TBitmap Bottom = Pattern(3, 4, TScanLineOrder::BottomUp);
    EXPECT_TRUE(Top.SamePixels(Bottom));
    // Three pixels of four bytes make 12. The sign gives the direction in memory to the next lower
    // row of the picture.
    EXPECT_EQ(Top.RowStride(), 12);
    EXPECT_EQ(Bottom.RowStride(), -12);
    // Row 1 is reached from row 0 by the stride in either order.
    EXPECT_EQ(Bottom.ScanLine(0) + Bottom.RowStride(), Bottom.ScanLine(1));
    EXPECT_EQ(Top.ScanLine(0) + Top.RowStride(), Top.ScanLine(1));
    // Four bytes in is the second pixel of the row. Its bytes are stored blue, green, red, hence
    // the reversed indexes in the next line.
    const uint8_t* P = Bottom.ScanLine(2) + 4;
    EXPECT_EQ(RGBColor(P[2], P[1], P[0]), Top.Pixel(1, 2));
    // Changing the order rearranges the rows in memory while the picture stays the same.
    Bottom.SetScanLineOrder(TScanLineOrder::TopDown);
    EXPECT_TRUE(Top.SamePixels(Bottom));
    EXPECT_THROW(Top.ScanLine(4), EArgumentOutOfRangeException);
    EXPECT_THROW(Top.Pixel(3, 0), EArgumentOutOfRangeException);
    // Resizing keeps the top-left pixels.
    Top.SetSize(2, 5);
    // The new size is 2 by 5: row 3 existed before and is kept, while row 4 is new and comes out
    // black.
    EXPECT_EQ(Top.Pixel(1, 3), Bottom.Pixel(1, 3));
    EXPECT_EQ(Top.Pixel(1, 4), clBlack);
}

TEST(BitmapTest, BmpRoundTripInBothOrdersAndDepths) {
    test::TempDir Dir;
    for (TScanLineOrder Order : {TScanLineOrder::TopDown, TScanLineOrder::BottomUp})
        for (TPixelFormat Format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
            TBitmap Src = Pattern(5, 3, Order);
            Src.SetPixelFormat(Format);
            const std::vector<uint8_t> Bytes = Src.SaveToBytes();
            const bool Is24 = Format == TPixelFormat::pf24bit;
            // 24-bit rows are padded to four bytes.
            const size_t RowBytes = Is24 ? 16 : 20;
            // Five 24-bit pixels take 15 bytes, padded to 16, so the file has 54 + 48 = 102 bytes.
            // At 32 bits a row takes 20 and the file 114.
            EXPECT_EQ(Bytes.size(), 54 + 3 * RowBytes);
            EXPECT_EQ(Le32(Bytes, 2), Bytes.size());
            // The height field carries the row order in its sign, so the unsigned value is cast
            // back before comparing: -3 means top-down.
            EXPECT_EQ(static_cast<int32_t>(Le32(Bytes, 22)),
                      Order == TScanLineOrder::TopDown ? -3 : 3);
            EXPECT_EQ(Bytes[28], Is24 ? 24 : 32);
            // The first stored row is the top row only for top-down files.
            const int32_t FirstRow = Order == TScanLineOrder::TopDown ? 0 : 2;
            const TColor C = Src.Pixel(1, FirstRow);
            // Skips the 54 header bytes and one pixel, which lands on column 1 of the first stored
            // row.
            const size_t At = 54 + (Is24 ? 3 : 4);
            EXPECT_EQ(RGBColor(Bytes[At + 2], Bytes[At + 1], Bytes[At]), C);

            // All four combinations write to the same name, so saving must replace the earlier
            // file completely.
            const String File = Dir.File("p.bmp");
            Src.SaveToFile(File);
            TBitmap Back;
            Back.LoadFromFile(File);
            EXPECT_TRUE(Back.SamePixels(Src));
            EXPECT_EQ(Back.ScanLineOrder(), Order);
            EXPECT_EQ(Back.PixelFormat(), Format);
            // Saving the loaded bitmap again must give identical bytes, which also covers header
            // fields not checked one by one.
            EXPECT_EQ(Back.SaveToBytes(), Bytes);
        }
}

TEST(BitmapTest, BadFilesRaiseAndKeepTheBitmap) {
    TBitmap B = Pattern(2, 2, TScanLineOrder::TopDown);
    std::vector<uint8_t> Good = B.SaveToBytes();
    // Works on a copy of the good bytes, so the changes do not add up and each input is bad in one
    // place.
    auto Mutate = [&](size_t At, uint8_t V) {
        std::vector<uint8_t> D = Good;
        D[At] = V;
        return D;
    };
    // The first entry is an input with no bytes at all.
    const std::vector<std::vector<uint8_t>> Bad = {
        {},
        Mutate(0, 'X'),                                     // signature
        Mutate(28, 8),                                      // 8 bits per pixel
        Mutate(30, 1),                                      // RLE
        std::vector<uint8_t>(Good.begin(), Good.end() - 1), // truncated pixels
        Mutate(18, 0),                                      // zero width
    };
    for (const auto& D : Bad) {
        // The same bitmap takes all the bad inputs in turn, so a load that changed it before
        // failing would show in the next check.
        EXPECT_THROW(B.LoadFromBytes(D), EInvalidGraphic);
        EXPECT_TRUE(B.SamePixels(Pattern(2, 2, TScanLineOrder::TopDown)));
    }
    EXPECT_THROW(B.LoadFromFile("/nonexistent/x.bmp"), EFOpenError);
}

TEST(BitmapTest, TransparencyAndMask) {
    TBitmap B(3, 2);
    B.Fill(clWhite);
    // With a height of 2, (0, 1) is the bottom-left corner, the pixel the automatic transparent
    // colour is taken from.
    B.SetPixel(0, 1, clFuchsia);
    B.SetPixel(2, 0, clFuchsia);
    EXPECT_EQ(B.TransparentColor(), clFuchsia); // bottom-left pixel
    B.SetTransparent(true);
    TBitmap M = B.Mask();
    // White in the mask marks a see-through pixel and black a drawn one.
    EXPECT_EQ(M.Pixel(0, 1), clWhite);
    EXPECT_EQ(M.Pixel(2, 0), clWhite);
    EXPECT_EQ(M.Pixel(1, 1), clBlack);
    // Naming a colour switches from the corner pixel to a fixed key, so the white pixel (1, 1)
    // turns see-through in the next mask.
    B.SetTransparentColor(clWhite);
    EXPECT_EQ(B.TransparentMode(), TTransparentMode::tmFixed);
    EXPECT_EQ(B.Mask().Pixel(1, 1), clWhite);
    // The result is the number of pixels changed, here the two set above.
    EXPECT_EQ(B.ReplaceColor(clFuchsia, clRed), 2);
    EXPECT_FALSE(B.ContainsColor(clFuchsia));
    // A key colour that no genuine pixel has, so that white stays white.
    EXPECT_EQ(B.AbsentColor(), clFuchsia);
    // Pixel (1, 1) is never set and stays black, which is why 0 counts as taken below.
    TBitmap Busy(2, 2);
    Busy.SetPixel(0, 0, clFuchsia);
    Busy.SetPixel(1, 0, 1);
    Busy.SetPixel(0, 1, clWhite);
    EXPECT_EQ(Busy.AbsentColor(), 2); // black (0), 1 and fuchsia are taken
    // Copies are independent.
    TBitmap Copy;
    Copy.Assign(B);
    Copy.SetPixel(1, 1, clBlack);
    EXPECT_EQ(B.Pixel(1, 1), clWhite);
}

TEST(ImageListTest, AddSplitReplaceDeleteAndMasks) {
    auto List = MakeComponent<TImageList>();
    TBitmap Strip(48, 16);
    // The first 16 columns stay black, the next 16 are red and the last 16 fuchsia. The blue pixel
    // at x = 40 becomes (8, 8) in the third image, since 40 - 32 = 8.
    Strip.FillRect({16, 0, 32, 16}, clRed);
    Strip.FillRect({32, 0, 48, 16}, clFuchsia);
    Strip.SetPixel(40, 8, clBlue);
    // A strip three images wide adds three.
    EXPECT_EQ(List->AddMasked(Strip, clFuchsia), 0);
    EXPECT_EQ(List->Count(), 3);
    EXPECT_EQ(List->Image(1).Pixel(0, 0), clRed);
    EXPECT_EQ(List->MaskOf(2).Pixel(0, 0), clWhite);
    EXPECT_EQ(List->MaskOf(2).Pixel(8, 8), clBlack);
    EXPECT_EQ(List->MaskOf(0).Pixel(0, 0), clBlack);
    // Copies out, with the background colour in masked pixels when one is set.
    TBitmap Out;
    List->SetBkColor(clLime);
    List->GetBitmap(2, Out);
    EXPECT_EQ(Out.Pixel(0, 0), clLime);
    EXPECT_EQ(Out.Pixel(8, 8), clBlue);
    // The caller's bitmap stays the caller's.
    Strip.Fill(clBlack);
    EXPECT_EQ(List->Image(1).Pixel(0, 0), clRed);

    TBitmap Green(16, 16);
    Green.Fill(clLime);
    List->Replace(0, Green, nullptr);
    EXPECT_EQ(List->Image(0).Pixel(3, 3), clLime);
    // The images after the deleted one move down together with their masks, so the fuchsia image
    // is now at index 1.
    List->Delete(1);
    EXPECT_EQ(List->Count(), 2);
    EXPECT_EQ(List->MaskOf(1).Pixel(0, 0), clWhite);
    List->Insert(0, Green, nullptr);
    EXPECT_EQ(List->Count(), 3);
    // Before the move the order is green, green, fuchsia; afterwards it is green, fuchsia, green.
    List->Move(0, 2);
    EXPECT_EQ(List->Image(2).Pixel(0, 0), clLime);

    // Four refusals follow: a width of 20 is no multiple of 16, a height of 17 does not fit, Strip
    // holds three images where one is replaced, and index 3 is one past the end. None may count as
    // a change.
    const int32_t Changes = List->ChangeCount();
    EXPECT_THROW(List->Add(TBitmap(20, 16), nullptr), EInvalidOperation);
    EXPECT_THROW(List->Add(TBitmap(16, 17), nullptr), EInvalidOperation);
    EXPECT_THROW(List->Replace(0, Strip, nullptr), EInvalidOperation);
    EXPECT_THROW(List->Delete(3), EArgumentOutOfRangeException);
    EXPECT_EQ(List->Count(), 3);
    EXPECT_EQ(List->ChangeCount(), Changes);

    auto Copy = MakeComponent<TImageList>();
    Copy->Assign(*List);
    EXPECT_EQ(Copy->Count(), 3);
    // Emptying the source must not reach the copy, so Assign has to copy the images rather than
    // share them.
    List->Clear();
    EXPECT_EQ(Copy->Count(), 3);
}

} // namespace
} // namespace zemfa
