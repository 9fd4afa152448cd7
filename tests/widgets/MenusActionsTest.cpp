/*
 * Checks menus, actions and component names, above all who frees what when items have both an
 * owner and a parent. The menu tests change one item tree step by step, then tear forms down in
 * the order most likely to free an item twice. The action test ties a menu item to an action and
 * watches state flow from the action to the item and clicks flow back. Name rules come last, since
 * the lookups by name rely on them.
 */
#include "widgets/ActnList.h"
#include "widgets/Menus.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TEST(MenusTest, SubItemsInsertAddDeleteAndFind) {
    auto Form = MakeComponent<TComponent>();
    TPopupMenu* Menu = NewComponent<TPopupMenu>(Form.get());
    TMenuItem& Root = Menu->Items();
    std::vector<String> Clicks;
    TMenuItem* Open = Root.NewItem(
        "&Open", [&](TObject*) { Clicks.push_back("open"); }, "miOpen");
    Root.NewLine();
    TMenuItem* Recent = Root.NewItem("Recent");
    Recent->NewItem("a.dpr");
    Recent->NewItem("b.dpr");
    EXPECT_EQ(Root.Count(), 3);
    EXPECT_TRUE(Root[1]->IsLine());
    // Made by the menu, the items belong to their parents only.
    EXPECT_EQ(Open->Name(), "miOpen");
    EXPECT_EQ(Open->Owner(), nullptr);
    // Unlike the items made by the menu, this one is owned by the form and will also have a
    // parent. Deleting it through the menu must therefore also remove it from the form.
    TMenuItem* Kept = NewComponent<TMenuItem>(Form.get());
    Kept->SetName("miKept");
    Recent->Add(Kept);
    // The search ignores both case and the ampersand of the hotkey, so open finds &Open.
    EXPECT_EQ(Root.Find("open"), Open);
    EXPECT_EQ(Menu->FindPath("Recent|B.DPR"), Recent->Items(1));
    EXPECT_EQ(Menu->FindPath("Recent|c.dpr"), nullptr);

    // Insert at a position; an item in a menu cannot go into another one.
    auto Close = MakeComponent<TMenuItem>();
    Close->SetCaption("Close");
    // Insert takes over the ownership held by Close, so later steps need this plain pointer to
    // reach the item.
    TMenuItem* CloseRaw = Close.get();
    Root.Insert(1, std::move(Close));
    EXPECT_EQ(CloseRaw->MenuIndex(), 1);
    EXPECT_THROW(Recent->Add(CloseRaw), EInvalidOperation);
    // Recent is the parent of that item, so adding it there would make the tree contain itself.
    EXPECT_THROW(Recent->Items(0)->Add(Recent), EInvalidOperation);
    EXPECT_THROW(Root.Insert(9, MakeComponent<TMenuItem>()), EListError);
    // The order goes from Open, Close, line, Recent to Close, Open, line, Recent.
    CloseRaw->SetMenuIndex(0);
    EXPECT_EQ(Root[0], CloseRaw);

    // Delete frees the item with its sub-items; the owner forgets them.
    Root.Delete(Recent->MenuIndex());
    // Four items less Recent leaves three; its sub-items were not counted at this level.
    EXPECT_EQ(Root.Count(), 3);
    EXPECT_EQ(Form->FindComponent("miKept"), nullptr);
    // Remove hands an item without owner back to the caller.
    TComponentPtr<TMenuItem> Back = Root.Remove(CloseRaw);
    // Back now owns the item and frees it when the test ends.
    EXPECT_EQ(Back.get(), CloseRaw);
    EXPECT_EQ(CloseRaw->Parent(), nullptr);

    // Clicks run only on enabled items.
    EXPECT_TRUE(Open->Click());
    Open->SetEnabled(false);
    // A disabled item reports false and does not run its handler, so Clicks still holds a single
    // entry.
    EXPECT_FALSE(Open->Click());
    EXPECT_EQ(Clicks, (std::vector<String>{"open"}));

    Menu->SetPopupComponent(Form.get());
    int Popups = 0;
    Menu->OnPopup = [&](TObject*) { ++Popups; };
    Menu->Popup(10, 20);
    EXPECT_EQ(Popups, 1);
    EXPECT_EQ(Menu->PopupPoint(), (TPoint{10, 20}));
    // A doubled ampersand stands for one literal character, while a single one marks the hotkey
    // and is dropped.
    EXPECT_EQ(StripHotkey("Save && &Exit"), "Save & Exit");
}

TEST(MenusTest, OwnerGoingFirstFreesItemsCleanly) {
    auto Form = MakeComponent<TComponent>();
    TMainMenu* Menu = NewComponent<TMainMenu>(Form.get());
    TMenuItem* File = Menu->Items().NewItem("File");
    File->NewItem("Exit");
    // Items made before the menu too: the form frees last-made first.
    auto Form2 = MakeComponent<TComponent>();
    // Early has both an owner and a parent. Menu2 is freed first and takes Early with it, so the
    // form must have forgotten the item by then or it would be freed twice.
    TMenuItem* Early = NewComponent<TMenuItem>(Form2.get());
    TMainMenu* Menu2 = NewComponent<TMainMenu>(Form2.get());
    Menu2->Items().Add(Early);
    Form.reset();
    Form2.reset();
    // There is nothing to compare: the test passes if both teardowns finish without a crash.
    SUCCEED();
}

TEST(ActionsTest, ExecuteUpdateAndClientsFollow) {
    auto Form = MakeComponent<TComponent>();
    TActionList* List = NewComponent<TActionList>(Form.get());
    TAction* Refresh = List->NewAction("actRefresh", "&Refresh");
    TAction* Hide = List->NewAction("actHide", "Hide");
    EXPECT_EQ(List->ActionCount(), 2);
    EXPECT_EQ(Hide->Index(), 1);
    EXPECT_EQ(List->FindAction("ACTREFRESH"), Refresh);
    // The action is registered by name with the form that owns the list, not just in the list.
    EXPECT_EQ(Form->FindComponent("actRefresh"), Refresh);

    int Runs = 0;
    Refresh->OnExecute = [&](TObject*) { ++Runs; };
    // Disables the action once it has run twice, which the update checks below depend on.
    Refresh->OnUpdate = [&](TObject* Sender) {
        static_cast<TAction*>(Sender)->SetEnabled(Runs < 2);
    };
    TPopupMenu* Menu = NewComponent<TPopupMenu>(Form.get());
    TMenuItem* Item = Menu->Items().NewItem("x");
    Item->SetAction(Refresh);
    // Linking copies the action's state at once, replacing the caption x. The changes that follow
    // must reach the item without linking again.
    EXPECT_EQ(Item->Caption(), "&Refresh");
    Refresh->SetHint("Reload");
    Refresh->SetImageIndex(4);
    Refresh->SetChecked(true);
    Refresh->SetActionTag(7);
    Refresh->SetVisible(false);
    EXPECT_EQ(Item->Hint(), "Reload");
    EXPECT_EQ(Item->ImageIndex(), 4);
    EXPECT_TRUE(Item->Checked());
    EXPECT_EQ(Item->Tag(), 7);
    EXPECT_FALSE(Item->Visible());

    // The click runs the action through the item and the next line runs it directly, giving 2
    // runs. Being invisible does not stop either.
    EXPECT_TRUE(Item->Click());
    EXPECT_TRUE(Refresh->Execute());
    EXPECT_EQ(Runs, 2);
    List->UpdateActions(); // Refresh is invisible: not updated
    EXPECT_TRUE(Refresh->Enabled());
    Refresh->SetVisible(true);
    List->UpdateActions();
    // The update handler now runs and finds 2 < 2 false; the item follows the action into the
    // disabled state.
    EXPECT_FALSE(Refresh->Enabled());
    EXPECT_FALSE(Item->Enabled());
    EXPECT_FALSE(Refresh->Execute());
    EXPECT_EQ(Runs, 2);

    // The list's handler may take over.
    Refresh->SetEnabled(true);
    // The action is enabled again first, as a disabled one refuses to execute. With Handled set,
    // Execute reports success but the action's own handler is skipped, so Runs stays at 2.
    List->OnExecute = [](TBasicAction*, bool& Handled) { Handled = true; };
    EXPECT_TRUE(Refresh->Execute());
    EXPECT_EQ(Runs, 2);

    // Grouped actions check one at a time.
    Refresh->SetGroupIndex(1);
    Hide->SetGroupIndex(1);
    // Refresh has been checked since the earlier step. Checking Hide in the same group clears it,
    // and the linked item follows.
    Hide->SetChecked(true);
    EXPECT_FALSE(Refresh->Checked());
    EXPECT_FALSE(Item->Checked());

    // An action that goes leaves its clients and its list.
    Refresh->Free();
    // The item must drop its pointer when the action is freed, or the click below would use a dead
    // object.
    EXPECT_EQ(Item->Action(), nullptr);
    EXPECT_EQ(List->ActionCount(), 1);
    EXPECT_FALSE(Item->Click());
}

TEST(ComponentNamesTest, NamesAreIdentifiersUniqueInTheirOwner) {
    auto Owner = MakeComponent<TComponent>();
    TComponent* A = NewComponent<TComponent>(Owner.get());
    TComponent* B = NewComponent<TComponent>(Owner.get());
    A->SetName("Query1");
    EXPECT_THROW(B->SetName("QUERY1"), EComponentError);
    EXPECT_THROW(B->SetName("1Query"), EComponentError);
    EXPECT_THROW(B->SetName("Query 2"), EComponentError);
    // The refused names leave the component unnamed, as it was before.
    EXPECT_EQ(B->Name(), "");
    B->SetName("Query2");
    // A change of case in its own name is allowed, so the uniqueness check must not count the
    // component itself.
    A->SetName("query1");
    EXPECT_EQ(Owner->FindComponent("QUERY1"), A);
    EXPECT_EQ(Owner->FindComponent(""), nullptr);
    // Clearing the name also ends lookup under the old one.
    A->SetName("");
    EXPECT_EQ(Owner->FindComponent("query1"), nullptr);
}

} // namespace
} // namespace zemfa
