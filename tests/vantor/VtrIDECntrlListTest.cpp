// The palette's control list: classification of class names, the walk that collects
// dataset and field controls, icons, and the reduction of large icons.
#include "VtrTestSupport.h"

#include "idesim/SimIde.h"
#include "rtl/TypInfo.h"
#include "vantor/VtrIDECntrlList.h"
#include "vantor/VtrResources.h"
#include "widgets/DBCtrls.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

class VtrIDECntrlListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterWidgetClasses();
        // A grid-like class that only this test registers, and a script component.
        RegisterClassInfo(
            {"TVtrTestGrid", "TWinControl", {{"Source", TPropKind::pkClass, "TDataSource"}}});
        RegisterClassInfo({"TVtrTestCharField",
                           "TWinControl",
                           {{"DataField", TPropKind::pkChar, ""},
                            {"DataSource", TPropKind::pkClass, "TDataSource"}}});
        RegisterClassInfo({"TVtrTestIntField",
                           "TWinControl",
                           {{"DataField", TPropKind::pkInteger, ""},
                            {"DataSource", TPropKind::pkClass, "TDataSource"}}});
        RegisterClassInfo({"TKyScript", "TComponent", {}});
        RegisterClassInfo({"TVtrTestScript", "TKyScript", {}});
    }
};

TEST_F(VtrIDECntrlListTest, ControlTypes) {
    const std::pair<const char*, TControlType> cases[] = {
        {"TDBGrid", ctDataSet},
        {"TZrDBGrid", ctDataSet},
        {"TDBCtrlGrid", ctDataSet},
        {"TDBNavigator", ctDataSet},
        {"TVtrTestGrid", ctDataSet},
        {"TcxGrid", ctDataSet},
        {"TCXGRID", ctDataSet},
        {"TDBEdit", ctField},
        {"TDBMemo", ctField},
        {"TSimBindingEdit", ctField},
        {"TVtrTestCharField", ctField},
        {"TVtrTestIntField", ctDataSet},
        {"TLabel", ctOther},
        {"TEdit", ctOther},
        {"TJexQuery", ctOther},
        {"TJexSQL", ctComponent},
        {"TVtrTestScript", ctComponent},
        {"TNoSuchClass", ctOther},
        {"", ctOther},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(TIDEControlList::GetControlType(name), type) << name;
    EXPECT_TRUE(TIDEControlList::IsVisualControl("TDBGrid"));
    EXPECT_TRUE(TIDEControlList::IsVisualControl("TLabel"));
    EXPECT_FALSE(TIDEControlList::IsVisualControl("TJexSQL"));
    EXPECT_FALSE(TIDEControlList::IsVisualControl("TcxGrid"));
}

std::vector<uint32_t> SolidIcon(int32_t Size, uint32_t Rgb) {
    return std::vector<uint32_t>(size_t(Size * Size), Rgb);
}

TEST_F(VtrIDECntrlListTest, LoadCollectsBplControlsInPaletteOrder) {
    ide::TSimIde ide;
    ide.AddPaletteItem("Data Controls", "TDBGrid", "dclDB260.bpl", SolidIcon(16, 0x102030));
    ide.AddPaletteItem("Data Controls", "TDBEdit", "dclDB260.BPL");
    ide.AddPaletteItem("Data Controls", "TDBText", "dclDB260.dll"); // not a package
    ide.AddPaletteItem("Standard", "TLabel", "dclstd260.bpl");      // other
    ide.AddPaletteItem("Zemfa", "TJexSQL", "dclzr260.bpl");         // component
    ide.AddPaletteItem("Zemfa", "TZrDBGrid", "dclzr260.bpl", SolidIcon(32, 0x00FF00), 32);
    ide.AddPaletteItem("Zemfa", "TSimBindingEdit", "dclzr260.bpl");
    TIDEControlList list;
    EXPECT_FALSE(list.IsLoaded());
    list.Load();
    EXPECT_TRUE(list.IsLoaded());
    ASSERT_EQ(list.GetDataSetCtrlCount(), 2);
    EXPECT_EQ(list.GetDataSetCtrl(0)->GetControlName(), "TDBGrid");
    EXPECT_EQ(list.GetDataSetCtrl(0)->GetPackageName(), "dclDB260.bpl");
    EXPECT_EQ(list.GetDataSetCtrl(0)->GetImage().Pixel(5, 5), RGBColor(0x10, 0x20, 0x30));
    EXPECT_EQ(list.GetDataSetCtrl(1)->GetControlName(), "TZrDBGrid");
    EXPECT_EQ(list.GetDataSetCtrl(1)->GetImage().Width(), 16);
    ASSERT_EQ(list.GetFieldCtrlCount(), 2);
    EXPECT_EQ(list.GetFieldCtrl(0)->GetControlName(), "TDBEdit");
    // No icon: the picture of its kind.
    EXPECT_TRUE(list.GetFieldCtrl(0)->GetImage().SamePixels(TIDEControlList::KindImage(ctField)));
    EXPECT_EQ(list.GetFieldCtrl(1)->GetControlName(), "TSimBindingEdit");
    ASSERT_EQ(list.GetComponentCtrlCount(), 1);
    EXPECT_EQ(list.GetComponentCtrl(0)->GetControlName(), "TJexSQL");
    EXPECT_THROW(list.GetFieldCtrl(2), EListError);

    // Items are shared with callers and survive a reload or a clear of the list.
    TIDEControlItemRef kept = list.GetDataSetCtrl(0);
    list.Clear();
    EXPECT_TRUE(list.IsLoaded());
    EXPECT_EQ(list.GetDataSetCtrlCount(), 0);
    EXPECT_EQ(kept->GetControlName(), "TDBGrid");
    // The palette is bracketed and its notifier removed again: another load works alike.
    list.Load();
    EXPECT_EQ(list.GetDataSetCtrlCount(), 2);
}

TEST_F(VtrIDECntrlListTest, ImagesByClassNameAreTheCallersOwn) {
    ide::TSimIde ide;
    ide.AddPaletteItem("Data Controls", "TDBGrid", "dclDB260.bpl", SolidIcon(16, 0x0000FF));
    TIDEControlList list;
    std::unique_ptr<TBitmap> grid = list.GetImageByClassName("tdbgrid", ctField);
    ASSERT_EQ(grid->Width(), 16);
    EXPECT_EQ(grid->Pixel(3, 3), RGBColor(0, 0, 255));
    std::unique_ptr<TBitmap> missing = list.GetImageByClassName("TNoSuch", ctDataSet);
    EXPECT_EQ(missing->Width(), 16);
    EXPECT_EQ(missing->Height(), 16);
    for (const auto& [name, id] : {std::pair{"None", 103}, {"DETAILS", 104}, {"default", 105}})
        EXPECT_TRUE(list.GetImageByClassName(name, ctOther)->SamePixels(VtrResourceBitmap(id)))
            << name;
    EXPECT_FALSE(VtrResourceBitmap(103).SamePixels(VtrResourceBitmap(104)));
}

// A control the palette has no picture of has the picture of its kind, wherever its icon
// is asked for (the tree, the control menu, the options dialog): the grids a grid, the
// field controls an edit box; a class that is no control stays blank.
TEST_F(VtrIDECntrlListTest, ControlsWithoutAPalettePictureShowTheirKind) {
    ide::TSimIde ide;
    ide.AddPaletteItem("Data Controls", "TDBGrid", "dclDB260.bpl");
    TIDEControlList list;
    const TBitmap grid = TIDEControlList::KindImage(ctDataSet);
    const TBitmap edit = TIDEControlList::KindImage(ctField);
    EXPECT_FALSE(grid.SamePixels(edit));
    for (const char* name : {"TDBGrid", "TZrDBGrid", "TDBCtrlGrid"})
        EXPECT_TRUE(list.GetImageByClassName(name, ctField)->SamePixels(grid)) << name;
    EXPECT_TRUE(list.GetImageByClassName("TDBEdit", ctDataSet)->SamePixels(edit));
    std::unique_ptr<TBitmap> none = list.GetImageByClassName("TNoSuch", ctDataSet);
    EXPECT_FALSE(none->SamePixels(grid));
    EXPECT_TRUE(none->SamePixels(TBitmap(16, 16)));
}

TEST_F(VtrIDECntrlListTest, EnsurePackageLoadedGoesThroughThePalette) {
    ide::TSimIde ide;
    ide.AddPaletteItem("Data Controls", "TDBGrid", "dclDB260.bpl");
    ide.AddPaletteItem("Zemfa", "TZrDBGrid", "dclzr260.bpl");
    TVtrUtils::EnsurePackageLoaded("tzrdbgrid");
    TVtrUtils::EnsurePackageLoaded("TNoSuch");
    EXPECT_EQ(ide.LoadedPalettePackages(), std::vector<String>{"dclzr260.bpl"});
}

// A 32 x 32 icon: fuchsia background (the key, bottom-left), a white square and a blue one.
TBitmap LargeIcon() {
    TBitmap icon(32, 32);
    icon.Fill(clFuchsia);
    icon.FillRect({4, 4, 14, 14}, clWhite);
    icon.FillRect({18, 18, 28, 28}, clBlue);
    return icon;
}

TEST_F(VtrIDECntrlListTest, ReducedIconKeepsWhitePixelsVisible) {
    TIDEControlItem item("TDBGrid", "p.bpl");
    item.SetBitmap(LargeIcon());
    const TBitmap& image = item.GetImage();
    ASSERT_EQ(image.Width(), 16);
    ASSERT_EQ(image.Height(), 16);
    // The white square stays white and visible; the background stays transparent.
    EXPECT_EQ(image.Pixel(4, 4), clWhite);
    EXPECT_EQ(item.GetMask().Pixel(4, 4), clBlack);
    EXPECT_EQ(image.Pixel(11, 11), clBlue);
    EXPECT_EQ(image.Pixel(0, 15), clFuchsia);
    EXPECT_EQ(item.GetMask().Pixel(0, 15), clWhite);
    EXPECT_EQ(item.GetMask().Pixel(15, 0), clWhite);
    EXPECT_TRUE(image.Transparent());
    EXPECT_EQ(image.TransparentColor(), clFuchsia);

    // The same in bottom-up memory order.
    TBitmap bottomUp = LargeIcon();
    bottomUp.SetScanLineOrder(TScanLineOrder::BottomUp);
    TIDEControlItem other("TDBGrid", "p.bpl");
    other.SetBitmap(bottomUp);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(other.GetImage().Pixel(x, y), image.Pixel(x, y)) << x << "," << y;
}

TEST_F(VtrIDECntrlListTest, SmallOrNarrowIconsAreCopiedUnchanged) {
    for (const auto& [w, h] : {std::pair{16, 16}, {32, 16}, {16, 32}, {8, 40}}) {
        TBitmap icon(w, h);
        icon.Fill(clWhite);
        icon.SetPixel(1, 1, clRed);
        TIDEControlItem item("TDBEdit", "p.bpl");
        item.SetBitmap(icon);
        EXPECT_TRUE(item.GetImage().SamePixels(icon)) << w << "x" << h;
    }
}

} // namespace
} // namespace zemfa
