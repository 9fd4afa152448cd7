// Published-property metadata: lookups by name in any case, inheritance through the
// registered parents, the published list in order with republished names, dotted paths
// through class-typed properties, and registrations that would break the table.
#include "rtl/TypInfo.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

std::vector<String> NamesOf(const std::vector<TPublishedProp>& Props) {
    std::vector<String> Names;
    for (const TPublishedProp& Prop : Props)
        Names.push_back(Prop.Name);
    return Names;
}

// A small family of its own, so that the test depends on no other registration:
// TTiRoot's parent is named but never registered.
class TypInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClassInfo(
            {"TTiFont",
             "TPersistent",
             {{"Name", TPropKind::pkString, ""}, {"Size", TPropKind::pkInteger, ""}}});
        RegisterClassInfo({"TTiRoot",
                           "TTiUnregisteredBase",
                           {{"Name", TPropKind::pkString, ""}, {"Tag", TPropKind::pkInteger, ""}}});
        RegisterClassInfo({"TTiControl",
                           "TTiRoot",
                           {{"Font", TPropKind::pkClass, "TTiFont"},
                            {"Tag", TPropKind::pkInt64, ""},
                            {"OnClick", TPropKind::pkMethod, ""}}});
        RegisterClassInfo({"TTiButton", "TTiControl", {{"Caption", TPropKind::pkString, ""}}});
    }
};

TEST_F(TypInfoTest, ClassesAreFoundAndInheritInAnyCase) {
    const TClassInfo* Button = FindClassInfo("ttibutton");
    ASSERT_NE(Button, nullptr);
    EXPECT_EQ(Button->Name, "TTiButton");
    EXPECT_EQ(Button->ParentName, "TTiControl");
    EXPECT_EQ(FindClassInfo("TTiNowhere"), nullptr);

    struct {
        const char* Class;
        const char* Ancestor;
        bool Expected;
    } const Cases[] = {
        {"TTiButton", "TTiButton", true},
        {"TTIBUTTON", "ttiroot", true},
        {"TTiButton", "TTiControl", true},
        // The last registered parent names an ancestor that is not registered itself.
        {"TTiButton", "TTiUnregisteredBase", true},
        {"TTiControl", "TTiButton", false},
        {"TTiButton", "TTiFont", false},
        {"TTiNowhere", "TTiNowhere", false},
        {"TTiButton", "", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(InheritsFrom(Case.Class, Case.Ancestor), Case.Expected)
            << Case.Class << " / " << Case.Ancestor;
}

TEST_F(TypInfoTest, AnswersForNamesHoldingALineFeedStayApart) {
    RegisterClassInfo({"TTiP\nTTiQ", "TTiR", {}});
    struct {
        const char* Class;
        const char* Ancestor;
        bool Expected;
    } const Cases[] = {
        {"TTiP\nTTiQ", "TTiR", true},
        {"TTiP", "TTiQ\nTTiR", false},
        {"TTiP\n", "TTiQ\nTTiR", false},
        {"TTiP\nTTiQ", "TTiR", true},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(InheritsFrom(Case.Class, Case.Ancestor), Case.Expected)
            << Case.Class << " / " << Case.Ancestor;
}

TEST_F(TypInfoTest, PublishedPropsComeRootFirstAndARepublishedNameKeepsItsPlace) {
    auto Props = GetPublishedProps("TTIBUTTON");
    EXPECT_EQ(NamesOf(Props), (std::vector<String>{"Name", "Tag", "Font", "OnClick", "Caption"}));
    // The descendant's entry wins at the ancestor's position.
    EXPECT_EQ(Props[1].Kind, TPropKind::pkInt64);
    EXPECT_EQ(Props[2].ClassName, "TTiFont");
    EXPECT_TRUE(GetPublishedProps("TTiNowhere").empty());
}

TEST_F(TypInfoTest, DottedNamesFollowClassTypedProperties) {
    TPublishedProp Prop;
    ASSERT_TRUE(FindPublishedProp("TTiButton", "caption", Prop));
    EXPECT_EQ(Prop.Name, "Caption");
    ASSERT_TRUE(FindPublishedProp("TTiButton", "Font.Size", Prop));
    EXPECT_EQ(Prop.Name, "Size");
    EXPECT_EQ(Prop.Kind, TPropKind::pkInteger);
    ASSERT_TRUE(FindPublishedProp("TTiButton", "Font", Prop));
    EXPECT_EQ(Prop.Kind, TPropKind::pkClass);

    for (const char* Missing : {"Left", "Font.Color", "Caption.Length", "Font.", "", "Tag.X"})
        EXPECT_FALSE(FindPublishedProp("TTiButton", Missing, Prop)) << Missing;
    EXPECT_FALSE(FindPublishedProp("TTiNowhere", "Name", Prop));
}

TEST_F(TypInfoTest, RegisteringAgainReplacesAndBadEntriesAreRefused) {
    RegisterClassInfo({"TTIBUTTON", "TTiRoot", {{"Down", TPropKind::pkBoolean, ""}}});
    EXPECT_FALSE(InheritsFrom("TTiButton", "TTiControl"));
    EXPECT_EQ(NamesOf(GetPublishedProps("TTiButton")),
              (std::vector<String>{"Name", "Tag", "Down"}));

    EXPECT_THROW(RegisterClassInfo({"", "TTiRoot", {}}), EArgumentException);
    // A parent chain that comes back to the class would never end.
    EXPECT_THROW(RegisterClassInfo({"TTiRoot", "TTiButton", {}}), EArgumentException);
    EXPECT_THROW(RegisterClassInfo({"TTiSelf", "ttiself", {}}), EArgumentException);
    // The refused registration left the entry it would have replaced.
    ASSERT_NE(FindClassInfo("TTiRoot"), nullptr);
    EXPECT_EQ(FindClassInfo("TTiRoot")->ParentName, "TTiUnregisteredBase");
    EXPECT_EQ(FindClassInfo("TTiSelf"), nullptr);
}

} // namespace
} // namespace zemfa
