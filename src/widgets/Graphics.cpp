/*
 * Holds the bitmap's pixel operations and reads and writes BMP files. Rows are addressed from the
 * top, and RowOffset turns them into memory positions, so pixel access, filling, drawing and masks
 * work the same in either row order. Loading checks the headers and the data length before it
 * reads pixels, and replaces the bitmap as its last step. Resizing, pixel writes and loading raise
 * FChangeCount, while a change of row order does not, as the picture stays the same.
 */
#include "widgets/Graphics.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zemfa {
namespace {

constexpr size_t BmpFileHeaderSize = 14;
constexpr size_t BmpInfoHeaderSize = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Joins the bytes one by one, so the result does not depend on the machine's byte order. Each byte
// is widened before its shift, which keeps a high top byte out of a sign bit. The caller has
// checked the length.
uint32_t ReadLE32(std::span<const uint8_t> D, size_t At) {
    return static_cast<uint32_t>(D[At]) | static_cast<uint32_t>(D[At + 1]) << 8 |
           static_cast<uint32_t>(D[At + 2]) << 16 | static_cast<uint32_t>(D[At + 3]) << 24;
}
uint16_t ReadLE16(std::span<const uint8_t> D, size_t At) {
    return static_cast<uint16_t>(D[At] | D[At + 1] << 8);
}
void WriteLE32(std::vector<uint8_t>& D, uint32_t V) {
    for (int I = 0; I < 4; ++I)
        D.push_back(static_cast<uint8_t>(V >> (8 * I)));
}
void WriteLE16(std::vector<uint8_t>& D, uint16_t V) {
    D.push_back(static_cast<uint8_t>(V));
    D.push_back(static_cast<uint8_t>(V >> 8));
}

[[noreturn]] void BadBitmap(const char* Why) {
    throw EInvalidGraphic(Format(SInvalidBitmap, {Why}));
}

// Bytes of one row in a file, rounded up to a multiple of four: 5 pixels at 24 bits need 15 bytes
// and take 16.
size_t BmpRowBytes(int32_t Width, int32_t Bits) {
    return (static_cast<size_t>(Width) * static_cast<size_t>(Bits) / 8 + 3) & ~size_t(3);
}

} // namespace

TBitmap::TBitmap(int32_t AWidth, int32_t AHeight, TScanLineOrder Order) : FOrder(Order) {
    SetSize(AWidth, AHeight);
    // SetSize counted the first sizing as a change; a new bitmap starts with none.
    FChangeCount = 0;
}

void TBitmap::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TBitmap*>(&Source);
    if (Other == nullptr) AssignError(&Source);
    if (Other == this) return;
    // The change count belongs to this object: the copy below brings the other bitmap's count
    // along, so the own one is put back, plus one for the assignment.
    const int32_t Changes = FChangeCount;
    *this = *Other;
    FChangeCount = Changes + 1;
}

// Maps a row counted from the top to its place in FPixels. With width 10 and height 3, row 0 of a
// bottom-up bitmap is stored third, at byte 80.
size_t TBitmap::RowOffset(int32_t Row) const {
    const int32_t Stored = FOrder == TScanLineOrder::TopDown ? Row : FHeight - 1 - Row;
    return static_cast<size_t>(Stored) * static_cast<size_t>(FWidth) * 4;
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
    if (AWidth < 0 || AHeight < 0)
        throw EArgumentException(Format("Bitmap size %dx%d is negative", {AWidth, AHeight}));
    if (AWidth == FWidth && AHeight == FHeight) return;
    // The old pixels move to Old, and the new buffer starts as zeros, which is black. From 4x4 to
    // 2x6, W is 2 and rows 0 to 3 are copied; rows 4 and 5 stay black.
    TBitmap Old = std::move(*this);
    FWidth = AWidth;
    FHeight = AHeight;
    FOrder = Old.FOrder;
    FPixelFormat = Old.FPixelFormat;
    FTransparent = Old.FTransparent;
    FTransparentMode = Old.FTransparentMode;
    FTransparentColor = Old.FTransparentColor;
    FChangeCount = Old.FChangeCount + 1;
    FPixels.assign(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight) * 4, 0);
    const int32_t W = std::min(AWidth, Old.FWidth);
    for (int32_t Y = 0; Y < std::min(AHeight, Old.FHeight); ++Y)
        std::memcpy(ScanLine(Y), Old.ScanLine(Y), static_cast<size_t>(W) * 4);
}

void TBitmap::SetScanLineOrder(TScanLineOrder Value) {
    if (Value == FOrder) return;
    const size_t RowBytes = static_cast<size_t>(FWidth) * 4;
    // Swaps the outer rows and works inwards, which mirrors the buffer in place; with an odd
    // height the middle row stays.
    for (int32_t Y = 0; Y < FHeight / 2; ++Y)
        std::swap_ranges(FPixels.begin() + static_cast<ptrdiff_t>(Y * RowBytes),
                         FPixels.begin() + static_cast<ptrdiff_t>((Y + 1) * RowBytes),
                         FPixels.begin() + static_cast<ptrdiff_t>((FHeight - 1 - Y) * RowBytes));
    FOrder = Value;
}

uint8_t* TBitmap::ScanLine(int32_t Row) {
    if (Row < 0 || Row >= FHeight)
        throw EArgumentOutOfRangeException(Format(SScanLineIndex, {Row}));
    return FPixels.data() + RowOffset(Row);
}

const uint8_t* TBitmap::ScanLine(int32_t Row) const {
    if (Row < 0 || Row >= FHeight)
        throw EArgumentOutOfRangeException(Format(SScanLineIndex, {Row}));
    return FPixels.data() + RowOffset(Row);
}

intptr_t TBitmap::RowStride() const {
    const auto RowBytes = static_cast<intptr_t>(FWidth) * 4;
    // Width 10 gives -40 for a bottom-up bitmap: the next row down is stored 40 bytes earlier.
    return FOrder == TScanLineOrder::TopDown ? RowBytes : -RowBytes;
}

void TBitmap::CheckPixel(int32_t X, int32_t Y) const {
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
        throw EArgumentOutOfRangeException(Format(SPixelIndex, {X, Y}));
}

TColor TBitmap::Pixel(int32_t X, int32_t Y) const {
    CheckPixel(X, Y);
    const uint8_t* P = ScanLine(Y) + static_cast<size_t>(X) * 4;
    return RGBColor(P[2], P[1], P[0]);
}

void TBitmap::SetPixel(int32_t X, int32_t Y, TColor Color) {
    CheckPixel(X, Y);
    uint8_t* P = ScanLine(Y) + static_cast<size_t>(X) * 4;
    P[0] = GetBValue(Color);
    P[1] = GetGValue(Color);
    P[2] = GetRValue(Color);
    P[3] = 0;
    ++FChangeCount;
}

void TBitmap::Fill(TColor Color) {
    FillRect(TRect{0, 0, FWidth, FHeight}, Color);
}

void TBitmap::FillRect(const TRect& R, TColor Color) {
    // The rectangle is cut to the bitmap, so one that lies outside or is reversed fills nothing;
    // the call still counts as one change.
    const int32_t L = std::max(R.Left, 0), T = std::max(R.Top, 0);
    const int32_t Rt = std::min(R.Right, FWidth), B = std::min(R.Bottom, FHeight);
    for (int32_t Y = T; Y < B; ++Y) {
        uint8_t* P = ScanLine(Y);
        for (int32_t X = L; X < Rt; ++X) {
            uint8_t* Px = P + static_cast<size_t>(X) * 4;
            Px[0] = GetBValue(Color);
            Px[1] = GetGValue(Color);
            Px[2] = GetRValue(Color);
            Px[3] = 0;
        }
    }
    ++FChangeCount;
}

void TBitmap::Draw(int32_t X, int32_t Y, const TBitmap& Source) {
    for (int32_t SY = 0; SY < Source.FHeight; ++SY) {
        const int32_t DY = Y + SY;
        if (DY < 0 || DY >= FHeight) continue;
        // The source columns that land inside. At X = -2, a source 5 wide on a bitmap 10 wide
        // gives From 2 and To 5, so columns 2 to 4 go to 0 to 2.
        const int32_t From = std::max(0, -X), To = std::min(Source.FWidth, FWidth - X);
        if (From >= To) continue;
        std::memcpy(ScanLine(DY) + static_cast<size_t>(X + From) * 4,
                    Source.ScanLine(SY) + static_cast<size_t>(From) * 4,
                    static_cast<size_t>(To - From) * 4);
    }
    ++FChangeCount;
}

bool TBitmap::ContainsColor(TColor Color) const {
    for (int32_t Y = 0; Y < FHeight; ++Y)
        for (int32_t X = 0; X < FWidth; ++X)
            if (Pixel(X, Y) == (Color & 0xFFFFFF)) return true;
    return false;
}

// Each replaced pixel goes through SetPixel, so FChangeCount rises by the number returned, not by
// one.
int32_t TBitmap::ReplaceColor(TColor From, TColor To) {
    int32_t Changed = 0;
    for (int32_t Y = 0; Y < FHeight; ++Y)
        for (int32_t X = 0; X < FWidth; ++X)
            if (Pixel(X, Y) == (From & 0xFFFFFF)) {
                SetPixel(X, Y, To);
                ++Changed;
            }
    return Changed;
}

TColor TBitmap::AbsentColor() const {
    std::vector<TColor> Used;
    Used.reserve(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
    for (int32_t Y = 0; Y < FHeight; ++Y)
        for (int32_t X = 0; X < FWidth; ++X)
            Used.push_back(Pixel(X, Y));
    std::sort(Used.begin(), Used.end());
    if (!std::binary_search(Used.begin(), Used.end(), clFuchsia)) return clFuchsia;
    // Fewer pixels than colours: a gap exists.
    TColor Candidate = 0;
    // Walks the sorted colours until a gap shows. With 0, 0, 1, 3 in use, the candidate goes to 1,
    // passes the duplicate, goes to 2 and stops at 3, so 2 is returned.
    for (TColor C : Used) {
        if (C > Candidate) break;
        if (C == Candidate) ++Candidate;
    }
    return Candidate;
}

TColor TBitmap::TransparentColor() const {
    // A fixed mode that still holds clDefault has no colour of its own and falls through to the
    // automatic choice.
    if (FTransparentMode == TTransparentMode::tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (Empty()) return clNone;
    return Pixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor Value) {
    FTransparentColor = Value;
    FTransparentMode = Value == clDefault ? TTransparentMode::tmAuto : TTransparentMode::tmFixed;
}

TBitmap TBitmap::CreateMask(TColor Color) const {
    TBitmap Mask(FWidth, FHeight, FOrder);
    for (int32_t Y = 0; Y < FHeight; ++Y)
        for (int32_t X = 0; X < FWidth; ++X)
            if (Pixel(X, Y) == (Color & 0xFFFFFF)) Mask.SetPixel(X, Y, clWhite);
    Mask.FChangeCount = 0;
    return Mask;
}

TBitmap TBitmap::Mask() const {
    if (!FTransparent || Empty()) return TBitmap(FWidth, FHeight, FOrder);
    return CreateMask(TransparentColor());
}

bool TBitmap::SamePixels(const TBitmap& Other) const {
    if (FWidth != Other.FWidth || FHeight != Other.FHeight) return false;
    // Rows are compared by their place in the picture, so bitmaps of different row order can
    // match; the reserved byte counts too.
    for (int32_t Y = 0; Y < FHeight; ++Y)
        if (std::memcmp(ScanLine(Y), Other.ScanLine(Y), static_cast<size_t>(FWidth) * 4) != 0)
            return false;
    return true;
}

void TBitmap::LoadFromBytes(std::span<const uint8_t> Data) {
    // These 54 bytes hold each header field read below, so the reads at fixed offsets stay inside
    // Data.
    if (Data.size() < BmpFileHeaderSize + BmpInfoHeaderSize) BadBitmap("file too short");
    if (Data[0] != 'B' || Data[1] != 'M') BadBitmap("no BM signature");
    const uint32_t PixelOffset = ReadLE32(Data, 10);
    const uint32_t InfoSize = ReadLE32(Data, 14);
    if (InfoSize < BmpInfoHeaderSize) BadBitmap("unsupported header");
    const auto W = static_cast<int32_t>(ReadLE32(Data, 18));
    const auto H = static_cast<int32_t>(ReadLE32(Data, 22));
    const uint16_t Bits = ReadLE16(Data, 28);
    const uint32_t Compression = ReadLE32(Data, 30);
    if (ReadLE16(Data, 26) != 1) BadBitmap("planes must be 1");
    if (Bits != 24 && Bits != 32) BadBitmap("only 24 and 32 bits per pixel are read");
    if (Compression != BI_RGB && !(Bits == 32 && Compression == BI_BITFIELDS))
        BadBitmap("compressed bitmaps are not read");
    // INT32_MIN is ruled out before std::abs, because its positive value does not fit an int32_t.
    if (W <= 0 || H == 0 || H == INT32_MIN || W > 65535 || std::abs(H) > 65535)
        BadBitmap("bad dimensions");
    const int32_t AbsH = std::abs(H);
    const size_t RowBytes = BmpRowBytes(W, Bits);
    // The offset is tested first, so that the unsigned subtraction cannot wrap around.
    if (PixelOffset > Data.size() ||
        Data.size() - PixelOffset < RowBytes * static_cast<size_t>(AbsH))
        BadBitmap("pixel data truncated");
    TBitmap Result(W, AbsH, H < 0 ? TScanLineOrder::TopDown : TScanLineOrder::BottomUp);
    Result.FPixelFormat = Bits == 24 ? TPixelFormat::pf24bit : TPixelFormat::pf32bit;
    for (int32_t FileRow = 0; FileRow < AbsH; ++FileRow) {
        // File row 0 is the top row for a negative height and the bottom one otherwise: with H = 3
        // it becomes row 2.
        const int32_t Row = H < 0 ? FileRow : AbsH - 1 - FileRow;
        const uint8_t* Src = Data.data() + PixelOffset + static_cast<size_t>(FileRow) * RowBytes;
        uint8_t* Dst = Result.ScanLine(Row);
        if (Bits == 32) {
            std::memcpy(Dst, Src, static_cast<size_t>(W) * 4);
        } else {
            for (int32_t X = 0; X < W; ++X) {
                std::memcpy(Dst + static_cast<size_t>(X) * 4, Src + static_cast<size_t>(X) * 3, 3);
                Dst[static_cast<size_t>(X) * 4 + 3] = 0;
            }
        }
    }
    // Transparency is not taken from the file, so the bitmap's own settings carry over.
    Result.FTransparent = FTransparent;
    Result.FTransparentMode = FTransparentMode;
    Result.FTransparentColor = FTransparentColor;
    Result.FChangeCount = FChangeCount + 1;
    *this = std::move(Result);
}

std::vector<uint8_t> TBitmap::SaveToBytes() const {
    const int32_t Bits = FPixelFormat == TPixelFormat::pf24bit ? 24 : 32;
    const size_t RowBytes = BmpRowBytes(FWidth, Bits);
    const size_t ImageSize = RowBytes * static_cast<size_t>(FHeight);
    std::vector<uint8_t> D;
    D.reserve(BmpFileHeaderSize + BmpInfoHeaderSize + ImageSize);
    D.push_back('B');
    D.push_back('M');
    WriteLE32(D, static_cast<uint32_t>(BmpFileHeaderSize + BmpInfoHeaderSize + ImageSize));
    WriteLE32(D, 0);
    WriteLE32(D, static_cast<uint32_t>(BmpFileHeaderSize + BmpInfoHeaderSize));
    WriteLE32(D, static_cast<uint32_t>(BmpInfoHeaderSize));
    WriteLE32(D, static_cast<uint32_t>(FWidth));
    const bool TopDown = FOrder == TScanLineOrder::TopDown;
    // A negative height marks the rows as top-down, which LoadFromBytes reads back into the same
    // order.
    WriteLE32(D, static_cast<uint32_t>(TopDown ? -FHeight : FHeight));
    WriteLE16(D, 1);
    WriteLE16(D, static_cast<uint16_t>(Bits));
    WriteLE32(D, BI_RGB);
    WriteLE32(D, static_cast<uint32_t>(ImageSize));
    WriteLE32(D, 2835); // 72 dpi
    WriteLE32(D, 2835);
    WriteLE32(D, 0);
    WriteLE32(D, 0);
    for (int32_t FileRow = 0; FileRow < FHeight; ++FileRow) {
        const uint8_t* Src = ScanLine(TopDown ? FileRow : FHeight - 1 - FileRow);
        const size_t Start = D.size();
        if (Bits == 32) {
            D.insert(D.end(), Src, Src + static_cast<size_t>(FWidth) * 4);
        } else {
            for (int32_t X = 0; X < FWidth; ++X)
                D.insert(D.end(), Src + static_cast<size_t>(X) * 4,
                         Src + static_cast<size_t>(X) * 4 + 3);
        }
        // Pads the row with zeros to RowBytes: a 24-bit row 3 pixels wide grows from 9 bytes to
        // 12.
        D.resize(Start + RowBytes, 0);
    }
    return D;
}

void TBitmap::LoadFromFile(const String& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw EFOpenError(Format(SFOpenErrorEx, {FileName, "cannot read"}));
    std::vector<uint8_t> Data((std::istreambuf_iterator<char>(In)),
                              std::istreambuf_iterator<char>());
    LoadFromBytes(Data);
}

void TBitmap::SaveToFile(const String& FileName) const {
    // Encoded before the file is opened, so a failure while encoding leaves an existing file as it
    // was.
    const std::vector<uint8_t> Data = SaveToBytes();
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    if (!Out) throw EFCreateError(Format(SFCreateErrorEx, {FileName, "cannot write"}));
    Out.write(reinterpret_cast<const char*>(Data.data()),
              static_cast<std::streamsize>(Data.size()));
    if (!Out) throw EFCreateError(Format(SFCreateErrorEx, {FileName, "write failed"}));
}

} // namespace zemfa
