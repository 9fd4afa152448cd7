/*
 * Walks the environment's component palette, keeps the entries whose package name ends in ".bpl"
 * and sorts them by class into lists for datasets, fields and SQL or script components, each item
 * with its package and icon. Load empties the lists and runs InternalLoad, which copies the
 * entries while a palette update is open and classifies them once it is closed. The classification
 * and the choice of an icon are static and don't read the lists, so an icon can be asked for by
 * class name before any Load. Palette pictures come first there, drawn pictures of the control
 * kind second and a blank bitmap last.
 */
#include "vantor/VtrIDECntrlList.h"

#include "rtl/TypInfo.h"
#include "vantor/VtrResources.h"
#include "vantor/VtrUtilsResample.h"

namespace zemfa {

namespace {

constexpr int32_t IconSize = 16;

// Registered for the walk only; the list changes only when Load runs again.
class TVtrPaletteNotifier : public ide::TNotifierObject, public ide::IPaletteNotifier {
public:
    void ItemAdded() override {}
    void ItemRemoved() override {}
};

// These classes count as ctComponent in GetControlType but not as visual in IsVisualControl, so
// one without a palette picture gets a blank icon, not a kind picture.
bool IsSqlOrScript(const String& ClassName) {
    return InheritsFrom(ClassName, "TCustomKySQL") || InheritsFrom(ClassName, "TKyScript");
}

bool HasBplExtension(const String& PackageName) {
    // The length test comes first because size() - 4 would wrap around for a shorter name.
    return PackageName.size() >= 4 && SameText(PackageName.substr(PackageName.size() - 4), ".bpl");
}

// Holds the palette item beyond the walk: InternalLoad paints its icon after the update has ended.
struct TPaletteEntry {
    String ClassName;
    String PackageName;
    ide::TIntf<ide::IPaletteItem> Item;
};

// Flattens the tree depth-first into Entries, so the lists later keep the palette's order. Groups
// themselves are not entered, and empty slots are skipped.
void CollectPalette(ide::IPaletteItem& Group, std::vector<TPaletteEntry>& Entries) {
    for (int32_t i = 0; i < Group.GetCount(); ++i) {
        ide::TIntf<ide::IPaletteItem> item = Group.GetItem(i);
        if (!item) continue;
        if (item->IsGroup()) {
            CollectPalette(*item, Entries);
            continue;
        }
        const String className = item->GetClassName();
        const String packageName = item->GetPackageName();
        if ((className.empty() && packageName.empty()) || !HasBplExtension(packageName)) continue;
        Entries.push_back({className, packageName, item});
    }
}

// A colour the bitmap does not hold, so that a key made of it marks only what it should.
TColor UnusedColor(const TBitmap& Bitmap) {
    // Counts down without a lower bound, which ends because the bitmap has few pixels: a 16 x 16
    // one holds at most 256 colours, so the 257th candidate at the latest is free.
    for (TColor candidate = RGBColor(255, 0, 254);; --candidate)
        if (!Bitmap.ContainsColor(candidate)) return candidate;
}

} // namespace

// Width and height go in as 16 and come back as the size painted. A refusal, a size of zero or
// less, or fewer pixels than width times height gives a white 16 x 16 bitmap, so the loop below
// never reads past the buffer.
TBitmap PaletteItemIcon(ide::IPaletteItem& Item) {
    std::vector<uint32_t> pixels;
    int32_t width = IconSize;
    int32_t height = IconSize;
    if (!Item.PaintIcon(pixels, width, height) || width <= 0 || height <= 0 ||
        pixels.size() < size_t(width) * size_t(height)) {
        TBitmap blank(IconSize, IconSize);
        blank.Fill(clWhite);
        return blank;
    }
    TBitmap bitmap(width, height);
    bitmap.Fill(clWhite);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Pixels lie row by row with red in bits 16 to 23, and the top byte is dropped:
            // 0xFF336699 becomes red 0x33, green 0x66, blue 0x99.
            const uint32_t rgb = pixels[size_t(y) * size_t(width) + size_t(x)];
            bitmap.SetPixel(x, y, RGBColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
        }
    return bitmap;
}

// Applies no ".bpl" filter, so it can also find items that Load leaves out of the lists.
ide::TIntf<ide::IPaletteItem> FindPaletteItem(ide::IPaletteItem& Group, const String& ClassName) {
    for (int32_t i = 0; i < Group.GetCount(); ++i) {
        ide::TIntf<ide::IPaletteItem> item = Group.GetItem(i);
        if (!item) continue;
        if (item->IsGroup()) {
            // An empty result from a subgroup does not end the search; it goes on with the next
            // sibling.
            if (auto found = FindPaletteItem(*item, ClassName)) return found;
        } else if (SameText(item->GetClassName(), ClassName)) {
            return item;
        }
    }
    return {};
}

// ---- TIDEControlItem ----

void TIDEControlItem::SetBitmap(const TBitmap& Value) {
    FBitmap.Assign(Value);
    // Both sides must exceed 16: a 32 x 16 icon is kept at its size with whatever transparency it
    // came with.
    if (Value.Height() > IconSize && Value.Width() > IconSize) {
        const TColor key = Value.Pixel(0, Value.Height() - 1);
        // Transparent pixels blend as white while the colours are filtered; which pixels
        // stay transparent is decided by the mask filtered alongside, so pixels that were
        // white to begin with stay visible.
        TBitmap mask = Value.CreateMask(key);
        FBitmap.ReplaceColor(key, clWhite);
        Stretch(IconSize, IconSize, rfBox, 0, FBitmap);
        // The mask goes through the same filter as the colours so that the two still match pixel
        // for pixel. From a 32 x 32 icon each result pixel averages four: with three of them
        // transparent the mask is about 191 and the pixel takes the key, with one it is about 64
        // and the blended colour stays.
        Stretch(IconSize, IconSize, rfBox, 0, mask);
        // Must be taken after the stretch, when the blended colours exist. If a blend equals the
        // key, the bitmap contains the key and the spare colour therefore differs from it.
        const TColor spare = UnusedColor(FBitmap);
        for (int32_t y = 0; y < IconSize; ++y)
            for (int32_t x = 0; x < IconSize; ++x) {
                if (GetRValue(mask.Pixel(x, y)) >= 128)
                    FBitmap.SetPixel(x, y, key);
                else if (FBitmap.Pixel(x, y) == key)
                    FBitmap.SetPixel(x, y, spare); // a blend that happens to hit the key
            }
        FBitmap.SetTransparentColor(key);
        FBitmap.SetTransparent(true);
    }
    // Taken last, so that it reflects the key pixels and transparency set above.
    FMask = FBitmap.Mask();
}

// ---- TIDEControlList ----

ide::IPaletteServices* TIDEControlList::Palette() const {
    // A palette given to the constructor wins over the environment's. The result is nullptr when
    // there are no environment services, and callers have to check for it.
    if (FPalette != nullptr) return FPalette;
    ide::IServices* services = ide::IdeServices();
    if (services == nullptr) return nullptr;
    ide::TIntf<ide::IPaletteServices> palette = services->PaletteServices();
    // The environment keeps its palette services as long as it runs.
    return palette.Get();
}

void TIDEControlList::Load() {
    Clear();
    InternalLoad();
    // Set even when there was no palette and the lists stayed empty. If InternalLoad throws, the
    // flag keeps its former value although the lists were already cleared.
    FLoaded = true;
}

void TIDEControlList::Clear() {
    FDsList.clear();
    FFldList.clear();
    FComponentList.clear();
}

// Works in two passes: the walk merely collects names and items, and classes are examined and
// icons painted after EndUpdate and the notifier's removal. An exception in the second pass thus
// can't leave the palette in an open update.
void TIDEControlList::InternalLoad() {
    ide::IPaletteServices* palette = Palette();
    if (palette == nullptr) return;
    std::vector<TPaletteEntry> entries;
    auto notifier = ide::MakeIntf<TVtrPaletteNotifier>();
    int32_t index = palette->AddPaletteNotifier(notifier.Get());
    bool began = false;
    try {
        palette->BeginUpdate();
        began = true;
        if (ide::TIntf<ide::IPaletteItem> base = palette->GetBaseGroup())
            CollectPalette(*base, entries);
    } catch (...) {
        // EndUpdate must pair with a BeginUpdate that succeeded; if BeginUpdate itself threw, just
        // the notifier is undone.
        if (began) palette->EndUpdate();
        notifier->Destroyed();
        palette->RemovePaletteNotifier(index);
        throw;
    }
    palette->EndUpdate();
    notifier->Destroyed();
    palette->RemovePaletteNotifier(index);
    for (const TPaletteEntry& entry : entries) {
        const TControlType type = GetControlType(entry.ClassName);
        std::vector<TIDEControlItemRef>* target = type == ctDataSet     ? &FDsList
                                                  : type == ctField     ? &FFldList
                                                  : type == ctComponent ? &FComponentList
                                                                        : nullptr;
        // Entries of kind ctOther belong to no list and are dropped before an icon is made for
        // them.
        if (target == nullptr) continue;
        auto item = MakeSharedObject<TIDEControlItem>(entry.ClassName, entry.PackageName);
        item->SetBitmap(ControlIcon(entry.Item.Get(), entry.ClassName, type));
        target->push_back(std::move(item));
    }
}

TControlType TIDEControlList::GetControlType(const String& ClassName) {
    try {
        // Decided by name before the registration test, so this class is ctDataSet even when no
        // class information is found for it.
        if (SameText(ClassName, "TcxGrid")) return ctDataSet;
        if (FindClassInfo(ClassName) == nullptr) return ctOther;
        // Has to precede the TControl test, which would turn a non-visual component into ctOther.
        if (IsSqlOrScript(ClassName)) return ctComponent;
        if (!InheritsFrom(ClassName, "TControl")) return ctOther;
        bool hasDataField = false;
        bool hasDataSource = false;
        // A text property named DataField plus a property of type TDataSource, whatever its name,
        // makes a field control, as with TDBEdit. TDataSource alone makes a dataset control, as
        // with TDBGrid, and DataField alone gives ctOther. An object property named DataBinding
        // stands for both.
        for (const TPublishedProp& prop : GetPublishedProps(ClassName)) {
            const bool text = prop.Kind == TPropKind::pkString ||
                              prop.Kind == TPropKind::pkWideString ||
                              prop.Kind == TPropKind::pkChar;
            if (text && SameText(prop.Name, "DataField")) hasDataField = true;
            if (prop.Kind == TPropKind::pkClass && SameText(prop.ClassName, "TDataSource"))
                hasDataSource = true;
            if (prop.Kind == TPropKind::pkClass && SameText(prop.Name, "DataBinding"))
                hasDataField = hasDataSource = true;
            if (hasDataField && hasDataSource) break;
        }
        if (hasDataField && hasDataSource) return ctField;
        return hasDataSource ? ctDataSet : ctOther;
    } catch (...) {
        return ctOther;
    }
}

bool TIDEControlList::IsVisualControl(const String& ClassName) {
    // Does not ask for TControl: a registered class of another kind passes too.
    return FindClassInfo(ClassName) != nullptr && !IsSqlOrScript(ClassName);
}

TBitmap TIDEControlList::KindImage(TControlType Type) {
    TBitmap image(IconSize, IconSize);
    // Fuchsia is the transparent key set at the end, so none of the shapes may be drawn in it.
    image.Fill(clFuchsia);
    if (Type == ctDataSet) {
        image.FillRect({1, 2, 15, 14}, clWhite);
        image.FillRect({1, 2, 15, 5}, static_cast<TColor>(0x8B4513));
        for (int32_t y = 2; y < 14; ++y)
            for (int32_t x = 1; x < 15; ++x)
                if (y == 2 || y == 13 || x == 1 || x == 14 || x == 6 || y == 8)
                    image.SetPixel(x, y, static_cast<TColor>(0x603010));
    } else if (Type == ctField) {
        image.FillRect({1, 4, 15, 12}, clWhite);
        for (int32_t x = 1; x < 15; ++x) {
            image.SetPixel(x, 4, static_cast<TColor>(0x207020));
            image.SetPixel(x, 11, static_cast<TColor>(0x207020));
        }
        for (int32_t y = 4; y < 12; ++y) {
            image.SetPixel(1, y, static_cast<TColor>(0x207020));
            image.SetPixel(14, y, static_cast<TColor>(0x207020));
        }
        for (int32_t x = 3; x < 10; ++x)
            image.SetPixel(x, 8, clBlack);
        for (int32_t y = 6; y < 11; ++y)
            image.SetPixel(11, y, clBlack);
    } else {
        image.FillRect({3, 3, 13, 13}, static_cast<TColor>(0x808080));
        image.FillRect({5, 5, 11, 11}, static_cast<TColor>(0xC0C0C0));
    }
    image.SetTransparentColor(clFuchsia);
    image.SetTransparent(true);
    return image;
}

namespace {

// Starts from a size of 0, so a painter that reports success without setting a size counts as
// having no icon. The pixels are discarded; PaletteItemIcon paints again to get them.
bool HasPaletteIcon(ide::IPaletteItem& Item) {
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    return Item.PaintIcon(pixels, width, height) && width > 0 && height > 0;
}

} // namespace

TBitmap TIDEControlList::ControlIcon(ide::IPaletteItem* Item, const String& ClassName,
                                     TControlType CtrlType) {
    if (Item != nullptr && HasPaletteIcon(*Item)) return PaletteItemIcon(*Item);
    // A control the palette shows no picture of has the picture of its kind, in the
    // tree, the menus and the options dialog's lists alike.
    if (IsVisualControl(ClassName)) {
        const TControlType kind = GetControlType(ClassName);
        // The class's own kind wins if it is a dataset or field control; otherwise the caller's
        // CtrlType chooses. A registered class classified as ctOther but requested as ctField gets
        // the edit box.
        return KindImage(kind == ctDataSet || kind == ctField ? kind : CtrlType);
    }
    TBitmap blank(IconSize, IconSize);
    if (Item != nullptr) blank.Fill(clWhite);
    return blank;
}

void TIDEControlList::GetCtrlImageByClassName(const String& ClassName, TControlType CtrlType,
                                              TBitmap& Icon) {
    // These three names are handled before the palette search, so a palette class of the same name
    // would not be shown.
    if (SameText(ClassName, "None")) return Icon.Assign(VtrResourceBitmap(103));
    if (SameText(ClassName, "Details")) return Icon.Assign(VtrResourceBitmap(104));
    if (SameText(ClassName, "Default")) return Icon.Assign(VtrResourceBitmap(105));
    ide::IPaletteServices* palette = Palette();
    ide::TIntf<ide::IPaletteItem> base =
        palette ? palette->GetBaseGroup() : ide::TIntf<ide::IPaletteItem>();
    ide::TIntf<ide::IPaletteItem> item =
        base ? FindPaletteItem(*base, ClassName) : ide::TIntf<ide::IPaletteItem>();
    // Without a palette the item is empty as well, and ControlIcon falls back to the kind picture
    // or a blank.
    if (!item || !HasPaletteIcon(*item))
        return Icon.Assign(ControlIcon(item.Get(), ClassName, CtrlType));
    // The palette's picture on white, at 16 x 16.
    TBitmap work(IconSize, IconSize);
    // The white ground fills whatever a picture smaller than 16 x 16 leaves uncovered.
    work.Fill(clWhite);
    work.Draw(0, 0, PaletteItemIcon(*item));
    Icon.Assign(work);
}

std::unique_ptr<TBitmap> TIDEControlList::GetImageByClassName(const String& ClassName,
                                                              TControlType CtrlType) {
    auto icon = std::make_unique<TBitmap>();
    GetCtrlImageByClassName(ClassName, CtrlType, *icon);
    return icon;
}

namespace {

TIDEControlItemRef ItemAt(const std::vector<TIDEControlItemRef>& List, int32_t Index) {
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index. On an
    // empty list every index raises EListError.
    if (Index < 0 || Index >= int32_t(List.size()))
        throw EListError(Format(SListIndexError, {Index}));
    return List[size_t(Index)];
}

} // namespace

TIDEControlItemRef TIDEControlList::GetFieldCtrl(int32_t Index) const {
    return ItemAt(FFldList, Index);
}
TIDEControlItemRef TIDEControlList::GetDataSetCtrl(int32_t Index) const {
    return ItemAt(FDsList, Index);
}
TIDEControlItemRef TIDEControlList::GetComponentCtrl(int32_t Index) const {
    return ItemAt(FComponentList, Index);
}

} // namespace zemfa
