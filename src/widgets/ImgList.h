// An image list: equally sized images with their masks (white = transparent), kept as
// copies so that callers keep ownership of what they pass in.
#pragma once

#include "rtl/Component.h"
#include "widgets/Graphics.h"

namespace zemfa {

inline constexpr const char* SImageIndexError = "Invalid ImageList index (%d)";
inline constexpr const char* SImageSizeError = "Image of %dx%d does not fit an image list of %dx%d";

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);

    // Default 16 x 16. Changing the size clears the list.
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetSize(int32_t AWidth, int32_t AHeight);

    int32_t Count() const { return static_cast<int32_t>(FImages.size()); }
    // An image as wide as several images adds one image per Width() columns; its height
    // must be Height(). Returns the index of the first added image. A mask of another
    // size, or nullptr (nothing transparent), is allowed only as given above.
    int32_t Add(const TBitmap& Image, const TBitmap* Mask);
    // The mask is made from the pixels of MaskColor.
    int32_t AddMasked(const TBitmap& Image, TColor MaskColor);
    void Insert(int32_t Index, const TBitmap& Image, const TBitmap* Mask);
    void Replace(int32_t Index, const TBitmap& Image, const TBitmap* Mask);
    void ReplaceMasked(int32_t Index, const TBitmap& Image, TColor MaskColor);
    void Delete(int32_t Index);
    void Clear();
    void Move(int32_t CurIndex, int32_t NewIndex);
    // Copies of one image and its mask.
    void GetBitmap(int32_t Index, TBitmap& Image) const;
    void GetMask(int32_t Index, TBitmap& Mask) const;
    const TBitmap& Image(int32_t Index) const;
    const TBitmap& MaskOf(int32_t Index) const;

    // Colour the masked pixels take in copies; clNone keeps them as stored.
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value) { FBkColor = Value; }

    // Copies the images of another list.
    void Assign(const TPersistent& Source) override;

    TNotifyEvent OnChange;
    int32_t ChangeCount() const { return FChangeCount; }

private:
    struct TImageEntry {
        TBitmap Image;
        TBitmap Mask;
    };
    std::vector<TImageEntry> Split(const TBitmap& Image, const TBitmap* Mask) const;
    void CheckIndex(int32_t Index) const;
    void Change();

    int32_t FWidth = 16;
    int32_t FHeight = 16;
    TColor FBkColor = clNone;
    int32_t FChangeCount = 0;
    std::vector<TImageEntry> FImages;
};

} // namespace zemfa
