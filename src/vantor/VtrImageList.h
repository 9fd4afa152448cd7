// The tool window's image list: after the images it was assigned, one image per control
// class name, so that the tree and the control menu find a class's picture by its name.
#pragma once

#include "widgets/ImgList.h"

#include <vector>

namespace zemfa {

class TVtrImageList : public TImageList {
public:
    explicit TVtrImageList(TComponent* AOwner) : TImageList(AOwner) {}

    // The images of Source, none of them with a class name; they stay in front.
    void Assign(const TPersistent& Source) override;
    // The image index of ClassName when the list has it (nothing is added), else the
    // index of the image added for it.
    int32_t Add(const TBitmap& Image, const TBitmap* Mask, const String& ClassName);
    int32_t AddMasked(const TBitmap& Image, TColor MaskColor, const String& ClassName);
    // The position among the class names (ignoring case), -1 when absent; the image
    // index is this + Disp().
    int32_t IndexByClassName(const String& ClassName) const;
    // Drops every image and class name; the count of assigned images stays as it was.
    void Clear();
    // Deletes image Index and, past the assigned images, its class name.
    void Delete(int32_t Index);
    // The class name at a position of the class names; raises EListError outside them.
    String GetImgClassNames(int32_t Index) const;
    int32_t ClassNameCount() const { return static_cast<int32_t>(FClassNames.size()); }
    int32_t Disp() const { return FDisp; }

private:
    // Adds through the base list; the class name is kept only when the image went in.
    template <class AddImage> int32_t AddNamed(const String& ClassName, AddImage Add);

    std::vector<String> FClassNames;
    int32_t FDisp = 0;
};

} // namespace zemfa
