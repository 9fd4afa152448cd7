/*
 * Cuts incoming bitmaps into tiles of the list's size and keeps its own image and mask for each
 * tile. Add, Insert and Replace pass their input through Split, which checks the sizes before
 * FImages is touched, so a refused bitmap leaves the list as it was. Changes to the images then
 * end in Change, which counts them and tells the listener. A new size drops the stored tiles,
 * since entries must match FWidth and FHeight.
 */
#include "widgets/ImgList.h"

namespace zemfa {

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TImageList::SetSize(int32_t AWidth, int32_t AHeight) {
    if (AWidth <= 0 || AHeight <= 0)
        throw EArgumentException(
            Format("Image list size %dx%d is not positive", {AWidth, AHeight}));
    // Setting the current size again keeps the images and raises no change.
    if (AWidth == FWidth && AHeight == FHeight) return;
    FWidth = AWidth;
    FHeight = AHeight;
    FImages.clear();
    Change();
}

void TImageList::Change() {
    // Counted first, so a handler that reads ChangeCount sees the new value.
    ++FChangeCount;
    if (OnChange) OnChange(this);
}

void TImageList::CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException(Format(SImageIndexError, {Index}));
}

std::vector<TImageList::TImageEntry> TImageList::Split(const TBitmap& Image,
                                                       const TBitmap* Mask) const {
    // The width comparison also refuses a bitmap 0 wide, which the remainder test alone would
    // pass.
    if (Image.Height() != FHeight || Image.Width() < FWidth || Image.Width() % FWidth != 0)
        throw EInvalidOperation(
            Format(SImageSizeError, {Image.Width(), Image.Height(), FWidth, FHeight}));
    if (Mask != nullptr && (Mask->Width() != Image.Width() || Mask->Height() != Image.Height()))
        throw EInvalidOperation(
            Format(SImageSizeError, {Mask->Width(), Mask->Height(), FWidth, FHeight}));
    std::vector<TImageEntry> Parts;
    for (int32_t Left = 0; Left < Image.Width(); Left += FWidth) {
        TImageEntry E{TBitmap(FWidth, FHeight), TBitmap(FWidth, FHeight)};
        // Drawing at -Left brings source column Left to column 0 of the tile: a 48 x 16 strip in a
        // 16 x 16 list is drawn at 0, -16 and -32, giving three entries.
        E.Image.Draw(-Left, 0, Image);
        if (Mask != nullptr) E.Mask.Draw(-Left, 0, *Mask);
        Parts.push_back(std::move(E));
    }
    return Parts;
}

int32_t TImageList::Add(const TBitmap& Image, const TBitmap* Mask) {
    const int32_t First = Count();
    std::vector<TImageEntry> Parts = Split(Image, Mask);
    for (TImageEntry& E : Parts)
        FImages.push_back(std::move(E));
    Change();
    return First;
}

int32_t TImageList::AddMasked(const TBitmap& Image, TColor MaskColor) {
    const TBitmap Mask = Image.CreateMask(MaskColor);
    return Add(Image, &Mask);
}

void TImageList::Insert(int32_t Index, const TBitmap& Image, const TBitmap* Mask) {
    // Index may equal Count, which appends; CheckIndex would refuse that.
    if (Index < 0 || Index > Count())
        throw EArgumentOutOfRangeException(Format(SImageIndexError, {Index}));
    std::vector<TImageEntry> Parts = Split(Image, Mask);
    FImages.insert(FImages.begin() + Index, std::make_move_iterator(Parts.begin()),
                   std::make_move_iterator(Parts.end()));
    Change();
}

void TImageList::Replace(int32_t Index, const TBitmap& Image, const TBitmap* Mask) {
    CheckIndex(Index);
    std::vector<TImageEntry> Parts = Split(Image, Mask);
    // A wider strip passes Split but yields several tiles, and one slot can take just one.
    if (Parts.size() != 1)
        throw EInvalidOperation(
            Format(SImageSizeError, {Image.Width(), Image.Height(), FWidth, FHeight}));
    FImages[static_cast<size_t>(Index)] = std::move(Parts.front());
    Change();
}

void TImageList::ReplaceMasked(int32_t Index, const TBitmap& Image, TColor MaskColor) {
    const TBitmap Mask = Image.CreateMask(MaskColor);
    Replace(Index, Image, &Mask);
}

void TImageList::Delete(int32_t Index) {
    CheckIndex(Index);
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TImageList::Clear() {
    FImages.clear();
    Change();
}

void TImageList::Move(int32_t CurIndex, int32_t NewIndex) {
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    // NewIndex is the final position, counted with the item already out: in A B C D, Move(0, 2)
    // first leaves B C D, then gives B C A D.
    TImageEntry E = std::move(FImages[static_cast<size_t>(CurIndex)]);
    FImages.erase(FImages.begin() + CurIndex);
    FImages.insert(FImages.begin() + NewIndex, std::move(E));
    Change();
}

void TImageList::GetBitmap(int32_t Index, TBitmap& Image) const {
    CheckIndex(Index);
    const TImageEntry& E = FImages[static_cast<size_t>(Index)];
    Image.Assign(E.Image);
    if (FBkColor == clNone) return;
    for (int32_t Y = 0; Y < FHeight; ++Y)
        for (int32_t X = 0; X < FWidth; ++X)
            if (E.Mask.Pixel(X, Y) == clWhite) Image.SetPixel(X, Y, FBkColor);
}

void TImageList::GetMask(int32_t Index, TBitmap& Mask) const {
    Mask.Assign(MaskOf(Index));
}

// The reference points into FImages, so it must not be kept across a call that changes the list.
const TBitmap& TImageList::Image(int32_t Index) const {
    CheckIndex(Index);
    return FImages[static_cast<size_t>(Index)].Image;
}

const TBitmap& TImageList::MaskOf(int32_t Index) const {
    CheckIndex(Index);
    return FImages[static_cast<size_t>(Index)].Mask;
}

void TImageList::Assign(const TPersistent& Source) {
    const auto* Other = dynamic_cast<const TImageList*>(&Source);
    // AssignError has to leave by an exception, as the lines below dereference Other.
    if (Other == nullptr) AssignError(&Source);
    if (Other == this) return;
    // The size is set directly, not by SetSize, so the listener hears of one change, after the
    // images are in place.
    FWidth = Other->FWidth;
    FHeight = Other->FHeight;
    FBkColor = Other->FBkColor;
    FImages = Other->FImages;
    Change();
}

} // namespace zemfa
