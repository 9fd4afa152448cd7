// Headless menus: items with captions, sub-items, state, images and click handlers, an
// optional action that supplies caption and state, pop-up and main menus.
#pragma once

#include "widgets/ActnList.h"
#include "widgets/Controls.h"

namespace zemfa {

inline constexpr const char* SMenuIndexError = "Menu index out of range (%d)";
inline constexpr const char* SMenuReinserted = "Menu item %s is already in a menu";
inline constexpr const char* SMenuNotFound = "Sub-menu is not in menu";
inline constexpr const char* SMenuIntoItself = "A menu item cannot hold itself";

// A caption of "-" makes a separator line.
inline constexpr const char* cLineCaption = "-";

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    void BeforeDestruction() override;

    const String& Caption() const { return FCaption; }
    void SetCaption(const String& Value) { FCaption = Value; }
    const String& Hint() const { return FHint; }
    void SetHint(const String& Value) { FHint = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value) { FChecked = Value; }
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value) { FRadioItem = Value; }
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value) { FGroupIndex = Value; }
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value) { FImageIndex = Value; }
    bool IsLine() const { return FCaption == cLineCaption; }

    // The action's caption, hint, image, checked, enabled, visible and tag follow it
    // from now on; Click executes it.
    TAction* Action() const { return FAction; }
    void SetAction(TAction* Value);

    // Sub-items. A sub-item belongs to one parent; the parent frees its sub-items when it
    // goes (they may have an owner as well, which then forgets them).
    TMenuItem* Parent() const { return FParent; }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TMenuItem* Items(int32_t Index) const;
    TMenuItem* operator[](int32_t Index) const { return Items(Index); }
    void Add(TMenuItem* Item);
    // Takes the item only when it goes in: a refused one is freed with the pointer.
    void Add(TComponentPtr<TMenuItem> Item) {
        Add(Item.get());
        Item.release();
    }
    // Index may be Count (append).
    void Insert(int32_t Index, TMenuItem* Item);
    void Insert(int32_t Index, TComponentPtr<TMenuItem> Item) {
        Insert(Index, Item.get());
        Item.release();
    }
    // Frees the sub-item at Index.
    void Delete(int32_t Index);
    // Takes Item out without freeing it: the caller owns it again.
    TComponentPtr<TMenuItem> Remove(TMenuItem* Item);
    void Clear();
    int32_t IndexOf(const TMenuItem* Item) const;
    int32_t MenuIndex() const { return FParent == nullptr ? -1 : FParent->IndexOf(this); }
    void SetMenuIndex(int32_t Value);
    // The sub-item with that caption, ignoring "&" and case; nullptr when none.
    TMenuItem* Find(std::string_view ACaption) const;
    // A new sub-item made by the menu (owned by the item's owner when it has one).
    TMenuItem* NewItem(const String& ACaption, TNotifyEvent OnClickHandler = {},
                       const String& AName = {});
    TMenuItem* NewLine();

    // Runs OnClick, or the action, when the item is enabled; True when something ran.
    bool Click();
    TNotifyEvent OnClick;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ActionChanged(TAction& A);

    String FCaption;
    String FHint;
    bool FVisible = true;
    bool FEnabled = true;
    bool FChecked = false;
    bool FRadioItem = false;
    int32_t FGroupIndex = 0;
    int32_t FImageIndex = -1;
    TAction* FAction = nullptr;
    int32_t FActionLink = 0;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;

    // The root item; its sub-items are the menu's items.
    TMenuItem& Items() { return *FItems; }
    const TMenuItem& Items() const { return *FItems; }
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    // Depth-first search of a caption path such as "File|Open" (ignoring "&" and case).
    TMenuItem* FindPath(std::string_view Path) const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TComponentPtr<TMenuItem> FItems;
    TImageList* FImages = nullptr;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

    // Runs OnPopup and remembers where and for which component the menu opened.
    void Popup(int32_t X, int32_t Y);
    TPoint PopupPoint() const { return FPopupPoint; }
    int32_t PopupCount() const { return FPopupCount; }
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
    TNotifyEvent OnPopup;

private:
    TPoint FPopupPoint;
    int32_t FPopupCount = 0;
    TComponent* FPopupComponent = nullptr;
};

// "&Open" -> "Open" ("&&" stays one "&").
String StripHotkey(std::string_view Caption);

} // namespace zemfa
