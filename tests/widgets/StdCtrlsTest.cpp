// Check boxes tell their clicks also when code sets them (dialogs guard their loading
// against that); page controls run OnChange only for a user's choice.
#include "widgets/StdCtrls.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TEST(StdCtrlsTest, CheckBoxClicksOnEveryChange) {
    auto Box = MakeComponent<TCheckBox>();
    int32_t Clicks = 0;
    Box->OnClick = [&Clicks](TObject*) { ++Clicks; };
    Box->SetChecked(false);
    EXPECT_EQ(Clicks, 0);
    Box->SetChecked(true);
    Box->Click();
    EXPECT_FALSE(Box->Checked());
    EXPECT_EQ(Clicks, 2);
}

TEST(StdCtrlsTest, PagesAndNotebook) {
    auto Pages = MakeComponent<TPageControl>();
    int32_t Changes = 0;
    Pages->OnChange = [&Changes](TObject*) { ++Changes; };
    EXPECT_EQ(Pages->ActivePageIndex(), -1);
    Pages->AddPage("tsA", "A");
    Pages->AddPage("tsB", "B");
    EXPECT_EQ(Pages->ActivePageName(), "tsA");
    Pages->SetActivePageIndex(1);
    EXPECT_EQ(Changes, 0);
    Pages->SelectPage(0);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Pages->ActivePageCaption(), "A");
    EXPECT_THROW(Pages->SetActivePageIndex(2), EListError);
    EXPECT_EQ(Pages->ActivePageIndex(), 0);

    auto Book = MakeComponent<TNotebook>();
    Book->AddPage("First");
    Book->AddPage("Default");
    Book->SetActivePage("default");
    EXPECT_EQ(Book->ActivePage(), "Default");
    Book->SetActivePage("Nowhere");
    EXPECT_EQ(Book->ActivePage(), "Default");
}

} // namespace
} // namespace zemfa
