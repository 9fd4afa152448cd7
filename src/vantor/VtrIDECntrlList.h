// The data-aware controls of the environment's component palette: which can be created
// for a dataset or a field, their packages and 16 x 16 icons; and the classification of
// any class name.
#pragma once

#include "framework/SharedRef.h"
#include "idesim/IdeIntf.h"
#include "vantor/VtrUtils.h"
#include "widgets/Graphics.h"

#include <memory>
#include <vector>

namespace zemfa {

class TIDEControlItem : public TSharedObject {
public:
    TIDEControlItem(const String& ControlName, const String& PackageName)
        : FControlName(ControlName), FPackageName(PackageName) {}

    // The icon and its mask stay the item's.
    const TBitmap& GetImage() const { return FBitmap; }
    const TBitmap& GetMask() const { return FMask; }
    const String& GetControlName() const { return FControlName; }
    const String& GetPackageName() const { return FPackageName; }
    // A copy of Value. An icon higher and wider than 16 is reduced to 16 x 16; its
    // transparent (bottom-left) colour stays transparent and no other pixel becomes so.
    void SetBitmap(const TBitmap& Value);

private:
    TBitmap FBitmap;
    TBitmap FMask;
    String FControlName;
    String FPackageName;
};
using TIDEControlItemRef = TSharedRef<TIDEControlItem>;

class TIDEControlList : public TSharedObject {
public:
    // The palette is the environment's (ide::IdeServices()) unless one is given here; it
    // must outlive the list. Without either the lists stay empty.
    explicit TIDEControlList(ide::IPaletteServices* Palette = nullptr) : FPalette(Palette) {}

    void Load();
    // Empties the lists; IsLoaded does not change.
    void Clear();
    // A new 16 x 16 icon for the class name, owned by the caller.
    std::unique_ptr<TBitmap> GetImageByClassName(const String& ClassName, TControlType CtrlType);
    // The icon into Icon: the package's own pictures for "None", "Details" and
    // "Default", else the palette icon of the class, else for a registered control the
    // picture of its kind (CtrlType when the class does not tell), else a blank 16 x 16
    // bitmap.
    void GetCtrlImageByClassName(const String& ClassName, TControlType CtrlType, TBitmap& Icon);
    // Our own 16 x 16 picture of a control kind (fuchsia transparent): a grid for
    // datasets, an edit box for fields, a plain box for the rest.
    static TBitmap KindImage(TControlType Type);
    // The palette item's icon; without one, for a registered control the picture of its
    // kind (CtrlType when the class does not tell), else a blank 16 x 16 bitmap.
    static TBitmap ControlIcon(ide::IPaletteItem* Item, const String& ClassName,
                               TControlType CtrlType);
    TIDEControlItemRef GetFieldCtrl(int32_t Index) const;
    int32_t GetFieldCtrlCount() const { return int32_t(FFldList.size()); }
    TIDEControlItemRef GetDataSetCtrl(int32_t Index) const;
    int32_t GetDataSetCtrlCount() const { return int32_t(FDsList.size()); }
    TIDEControlItemRef GetComponentCtrl(int32_t Index) const;
    int32_t GetComponentCtrlCount() const { return int32_t(FComponentList.size()); }
    bool IsLoaded() const { return FLoaded; }
    int32_t ImageHeight() const { return 16; }
    int32_t ImageWidth() const { return 16; }
    // Registered and neither a SQL nor a script component.
    static bool IsVisualControl(const String& ClassName);
    // Never raises: any failure is ctOther.
    static TControlType GetControlType(const String& ClassName);

private:
    ide::IPaletteServices* Palette() const;
    void InternalLoad();

    ide::IPaletteServices* FPalette;
    std::vector<TIDEControlItemRef> FDsList;
    std::vector<TIDEControlItemRef> FFldList;
    std::vector<TIDEControlItemRef> FComponentList;
    bool FLoaded = false;
};
using TIDEControlListRef = TSharedRef<TIDEControlList>;

// The icon of a palette item on a white bitmap of the icon's size (16 x 16 without one).
TBitmap PaletteItemIcon(ide::IPaletteItem& Item);
// The first component palette item of that class (ignoring case), depth-first in
// palette order; empty when none.
ide::TIntf<ide::IPaletteItem> FindPaletteItem(ide::IPaletteItem& Group, const String& ClassName);

} // namespace zemfa
