// The tool window's image list: one image per control class after the assigned images,
// found again by class name, and deletion that keeps every name on its own picture.
#include "vantor/VtrImageList.h"

#include <gtest/gtest.h>

namespace zemfa::test {
namespace {

// A 16 x 16 image whose top-left pixel tells it apart.
TBitmap Picture(TColor Marker) {
    TBitmap Image(16, 16);
    Image.SetPixel(0, 0, Marker);
    return Image;
}

TColor MarkerOf(const TVtrImageList& List, int32_t Index) {
    return List.Image(Index).Pixel(0, 0);
}

const std::vector<std::pair<String, TColor>> Named = {
    {"TDBGrid", 11}, {"TDBEdit", 12}, {"TDBMemo", 13}};

// Two assigned images (markers 1 and 2), then TDBGrid (11), TDBEdit (12), TDBMemo (13).
void Fill(TVtrImageList& List) {
    TImageList Form(nullptr);
    Form.Add(Picture(1), nullptr);
    Form.Add(Picture(2), nullptr);
    List.Assign(Form);
    for (const auto& [Name, Marker] : Named)
        List.AddMasked(Picture(Marker), clFuchsia, Name);
}

// Every class name still finds its own picture.
void ExpectNamesOnTheirPictures(const TVtrImageList& List) {
    for (const auto& [Name, Marker] : Named) {
        const int32_t Index = List.IndexByClassName(Name);
        if (Index < 0) continue;
        EXPECT_EQ(MarkerOf(List, Index + List.Disp()), Marker) << Name;
    }
}

class VtrImageListTest : public ::testing::Test {
protected:
    VtrImageListTest() { Fill(List); }
    TVtrImageList List{nullptr};
};

TEST_F(VtrImageListTest, ClassNamesFollowTheAssignedImages) {
    EXPECT_EQ(List.Disp(), 2);
    EXPECT_EQ(List.Count(), 5);
    EXPECT_EQ(List.IndexByClassName("TDBEdit"), 1);
    EXPECT_EQ(List.IndexByClassName("tdbedit"), 1);
    EXPECT_EQ(List.IndexByClassName("TLabel"), -1);
    EXPECT_EQ(List.GetImgClassNames(2), "TDBMemo");
    EXPECT_THROW(List.GetImgClassNames(3), EListError);
    ExpectNamesOnTheirPictures(List);
}

TEST_F(VtrImageListTest, AClassNameAddsOneImage) {
    // Again, in another case and by Add: the first image's index, nothing added.
    EXPECT_EQ(List.AddMasked(Picture(99), clFuchsia, "TDBEdit"), 3);
    EXPECT_EQ(List.Add(Picture(99), nullptr, "tdbEDIT"), 3);
    EXPECT_EQ(List.Count(), 5);
    EXPECT_EQ(MarkerOf(List, 3), 12);
    EXPECT_EQ(List.Add(Picture(14), nullptr, "TLabel"), 5);
    EXPECT_EQ(List.IndexByClassName("TLabel"), 3);
}

TEST_F(VtrImageListTest, DeleteKeepsEveryNameOnItsPicture) {
    // Each image index in turn, from a fresh list: assigned images first, then named ones.
    struct Case {
        int32_t Index;
        int32_t Disp;
        std::vector<String> Names;
    };
    const std::vector<Case> Cases = {
        {0, 1, {"TDBGrid", "TDBEdit", "TDBMemo"}},
        {1, 1, {"TDBGrid", "TDBEdit", "TDBMemo"}},
        {2, 2, {"TDBEdit", "TDBMemo"}},
        {3, 2, {"TDBGrid", "TDBMemo"}},
        {4, 2, {"TDBGrid", "TDBEdit"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Index);
        TVtrImageList Fresh(nullptr);
        Fill(Fresh);
        Fresh.Delete(C.Index);
        EXPECT_EQ(Fresh.Count(), 4);
        EXPECT_EQ(Fresh.Disp(), C.Disp);
        ASSERT_EQ(Fresh.ClassNameCount(), static_cast<int32_t>(C.Names.size()));
        for (int32_t I = 0; I < Fresh.ClassNameCount(); ++I)
            EXPECT_EQ(Fresh.GetImgClassNames(I), C.Names[static_cast<size_t>(I)]);
        ExpectNamesOnTheirPictures(Fresh);
    }
}

TEST_F(VtrImageListTest, DeleteOutsideTheListChangesNothing) {
    EXPECT_THROW(List.Delete(5), EArgumentOutOfRangeException);
    EXPECT_THROW(List.Delete(-1), EArgumentOutOfRangeException);
    EXPECT_EQ(List.Count(), 5);
    EXPECT_EQ(List.ClassNameCount(), 3);
    ExpectNamesOnTheirPictures(List);
}

TEST_F(VtrImageListTest, ClearKeepsTheAssignedCount) {
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.ClassNameCount(), 0);
    EXPECT_EQ(List.IndexByClassName("TDBGrid"), -1);
    EXPECT_EQ(List.Disp(), 2);
}

} // namespace
} // namespace zemfa::test
