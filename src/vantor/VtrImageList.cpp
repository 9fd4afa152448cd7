/*
 * Maps class names to images by one offset: a name's position plus FDisp is taken as its image
 * index. AddNamed looks the name up first and adds an image only on a miss, and both public adds
 * go through it. Delete adjusts either the offset or the name list, depending on which side of
 * FDisp the image lies.
 */
#include "vantor/VtrImageList.h"

#include "rtl/SysUtils.h"

namespace zemfa {

void TVtrImageList::Assign(const TPersistent& Source) {
    TImageList::Assign(Source);
    // With 5 assigned images, the name at position 0 stands for image 5.
    FDisp = Count();
}

template <class AddImage> int32_t TVtrImageList::AddNamed(const String& ClassName, AddImage Add) {
    const int32_t Index = IndexByClassName(ClassName);
    if (Index >= 0) return Index + FDisp;
    // The image goes in first, so an exception from Add leaves the names unchanged.
    const int32_t Result = Add();
    FClassNames.push_back(ClassName);
    return Result;
}

int32_t TVtrImageList::Add(const TBitmap& Image, const TBitmap* Mask, const String& ClassName) {
    return AddNamed(ClassName, [&] { return TImageList::Add(Image, Mask); });
}

int32_t TVtrImageList::AddMasked(const TBitmap& Image, TColor MaskColor, const String& ClassName) {
    return AddNamed(ClassName, [&] { return TImageList::AddMasked(Image, MaskColor); });
}

int32_t TVtrImageList::IndexByClassName(const String& ClassName) const {
    for (size_t I = 0; I < FClassNames.size(); ++I)
        if (SameText(FClassNames[I], ClassName)) return static_cast<int32_t>(I);
    return -1;
}

void TVtrImageList::Clear() {
    TImageList::Clear();
    FClassNames.clear();
}

void TVtrImageList::Delete(int32_t Index) {
    // The base list checks the index before anything changes.
    TImageList::Delete(Index);
    // With FDisp 5, deleting image 3 lowers the offset to 4, while deleting image 7 erases the
    // name at position 2.
    if (Index < FDisp) {
        --FDisp;
        return;
    }
    const auto Name = static_cast<size_t>(Index - FDisp);
    if (Name < FClassNames.size()) FClassNames.erase(FClassNames.begin() + Name);
}

String TVtrImageList::GetImgClassNames(int32_t Index) const {
    if (Index < 0 || Index >= ClassNameCount()) throw EListError(Format(SListIndexError, {Index}));
    return FClassNames[static_cast<size_t>(Index)];
}

} // namespace zemfa
