// The data-aware controls of the environment's component palette: which can be created
// for a dataset or a field, their packages and 16 x 16 icons; and the classification of
// any class name.
#pragma once

#include "framework/SharedRef.h"
#include "vantor/VtrUtils.h"

#include <memory>
#include <vector>

namespace zemfa {

class TBitmap;

// The palette as the control list walks it (the environment's palette services).
class IVtrPalette {
public:
    virtual ~IVtrPalette() = default;
    struct TEntry {
        bool IsGroup = false;
        bool IsComponent = false;
        String ClassName;
        String PackageName;
    };
    // Bracket a walk; After runs once at its end, also after a failed walk.
    virtual void BeginWalk() = 0;
    virtual void EndWalk() = 0;
    virtual void AfterWalk() = 0;
    // A notifier that ignores every event, registered for the walk; its index.
    virtual int32_t AddNotifier() = 0;
    virtual void RemoveNotifier(int32_t Index) = 0;
    // Groups are addressed by path of indexes from the base group ({} is the base group).
    virtual int32_t ItemCount(const std::vector<int32_t>& Group) = 0;
    virtual TEntry Item(const std::vector<int32_t>& Group, int32_t Index) = 0;
    // Paints the entry's icon at 0, 0 in 16 x 16; false when it has none.
    virtual bool PaintIcon(const std::vector<int32_t>& Group, int32_t Index, TBitmap& Canvas) = 0;
};

class TIDEControlItem : public TSharedObject {
public:
    TIDEControlItem(const String& ControlName, const String& PackageName);
    ~TIDEControlItem() override;

    // The icon and its mask stay the item's.
    const TBitmap& GetImage() const { return *FBitmap; }
    const TBitmap& GetMask() const { return *FMask; }
    const String& GetControlName() const { return FControlName; }
    const String& GetPackageName() const { return FPackageName; }
    // A copy of Value; an icon higher and wider than 16 is reduced to 16 x 16 with its
    // transparent colour kept and no other pixel made transparent.
    void SetBitmap(const TBitmap& Value);

private:
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FMask;
    String FControlName;
    String FPackageName;
};
using TIDEControlItemRef = TSharedRef<TIDEControlItem>;

class TIDEControlList : public TSharedObject {
public:
    // The palette is the caller's and outlives the list; nullptr gives empty lists.
    explicit TIDEControlList(IVtrPalette* Palette);

    void Load();
    // Empties the lists; IsLoaded does not change.
    void Clear();
    // A new 16 x 16 icon for the class name, the caller's.
    std::unique_ptr<TBitmap> GetImageByClassName(const String& ClassName, TControlType CtrlType);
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
    void InternalLoad();

    IVtrPalette* FPalette;
    std::vector<TIDEControlItemRef> FDsList;
    std::vector<TIDEControlItemRef> FFldList;
    std::vector<TIDEControlItemRef> FComponentList;
    bool FLoaded = false;
};
using TIDEControlListRef = TSharedRef<TIDEControlList>;

} // namespace zemfa
