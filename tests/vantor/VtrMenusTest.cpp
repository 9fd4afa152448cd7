/*
 * Checks the list that holds a menu's items and their sub-items. Items are read back by position,
 * as caption and class name joined by "=", while sub-items are looked up by the tag of their
 * parent. Most tests fill a list first, then read it back. Wrong positions and unknown tags have
 * to raise and not pass silently.
 */
#include "vantor/VtrMenus.h"

#include <gtest/gtest.h>

namespace zemfa::test {
namespace {

TEST(VtrMenuItemListTest, ItemsKeepCaptionClassAndTagInOrder) {
    TMenuItemList List;
    List.AddItem("Grid", "TDBGrid", 0);
    List.AddItem("Details", "Details", 2024);
    // No tag is passed here; the inserted item reads back with tag 1, between 0 and 2024.
    List.InsertItem(1, "Edit", "TDBEdit");
    ASSERT_EQ(List.Count(), 3);
    const struct {
        const char* Entry;
        int32_t Tag;
    } Expected[] = {{"Grid=TDBGrid", 0}, {"Edit=TDBEdit", 1}, {"Details=Details", 2024}};
    for (int32_t I = 0; I < 3; ++I) {
        EXPECT_EQ(List.Entry(I), Expected[I].Entry) << I;
        EXPECT_EQ(List.GetTag(I), Expected[I].Tag) << I;
    }
    EXPECT_EQ(List.GetItem(1), "Edit");
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

TEST(VtrMenuItemListTest, InsertIntoEmptyListAddsWithTagZero) {
    TMenuItemList List;
    // Position 5 is accepted while the list is empty, but with one item position 3 raises and the
    // count stays 1.
    List.InsertItem(5, "Grid", "TDBGrid");
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetTag(0), 0);
    EXPECT_THROW(List.InsertItem(3, "Edit", "TDBEdit"), EListError);
    EXPECT_EQ(List.Count(), 1);
}

// Two controls may show the same caption; each item keeps the class it was made for.
TEST(VtrMenuItemListTest, EqualCaptionsKeepTheirOwnClass) {
    TMenuItemList List;
    List.AddItem("Grid", "TDBGrid", 0);
    List.AddItem("Grid", "TZrDBGrid", 1);
    EXPECT_EQ(List.InternalGetClassNames(0), "TDBGrid");
    EXPECT_EQ(List.InternalGetClassNames(1), "TZrDBGrid");
}

TEST(VtrMenuItemListTest, SubItemsBelongToTheirParent) {
    TMenuItemList List;
    List.AddItem("Fields Editor...", "", 0);
    List.AddItem("Connection", "", 1);
    List.AddSubItem("Connect", "", 0, 1);
    List.AddSubItem("Disconnect", "", 1, 1);
    EXPECT_EQ(List.SubItemsCount(0), 0);
    EXPECT_EQ(List.SubItemsCount(1), 2);
    EXPECT_EQ(List.GetSubItem(1, 1), "Disconnect");
    // A known parent without sub-items fails an assertion; the unknown parent tag 7 below is a
    // list error instead.
    EXPECT_THROW(List.GetSubItem(0, 0), EAssertionFailed);
    EXPECT_THROW(List.AddSubItem("X", "", 0, 7), EListError);
    EXPECT_THROW(List.GetTag(2), EListError);
}

// The component's verbs without the ones the window offers itself: the sub-items of verb 2
// belong to the second item.
TEST(VtrMenuItemListTest, SubItemsFindTheirParentByVerb) {
    TMenuItemList List;
    List.AddItem("Fields Editor...", "", 0);
    List.AddItem("Execute", "", 2);
    List.AddSubItem("Now", "", 0, 2);
    EXPECT_EQ(List.SubItemsCount(2), 1);
    EXPECT_EQ(List.GetSubItem(2, 0), "Now");
    ASSERT_NE(List.SubItems(1), nullptr);
    EXPECT_EQ(List.SubItems(0), nullptr);
    // SubItemsCount takes a tag, SubItems a position: 1 is a valid position here, but no item has
    // tag 1.
    EXPECT_THROW(List.SubItemsCount(1), EListError);
}

} // namespace
} // namespace zemfa::test
