/*
 * Builds sub-menus from menu items that live by reference count. Each way of creating an item ends
 * in the private Insert, which puts it into FItemList; the Add forms pass the current count as the
 * index. The returned pointers are borrowed: a caller that keeps one past ClearItems or the
 * parent's end needs a reference of its own.
 */
#include "vantor/VtrDesignerMenuItem.h"

namespace zemfa {

TDesignerMenuItemRef TDesignerMenuItem::Create() {
    TComponentPtr<TDesignerMenuItem> Item = MakeComponent<TDesignerMenuItem>();
    // The count must stand at 1 before the reference takes over the pointer. Started from 0, the
    // first Release would give -1, and the item would never free itself.
    Item->FRefCount = 1;
    return TDesignerMenuItemRef(Item.release());
}

int32_t TDesignerMenuItem::Release() {
    // The new count is kept in a local because the item, and FRefCount with it, is gone after
    // Free.
    const int32_t Count = --FRefCount;
    if (Count == 0) Free();
    return Count;
}

TDesignerMenuItem* TDesignerMenuItem::GetItem(int32_t Index) const {
    if (Index < 0 || Index >= GetCount()) throw EListError(Format(SListIndexError, {Index}));
    return FItemList[size_t(Index)].Get();
}

TDesignerMenuItem* TDesignerMenuItem::Insert(int32_t Index, TDesignerMenuItemRef Item) {
    // The count itself is a valid index here, unlike in GetItem: with three items, 3 appends and 4
    // raises.
    if (Index < 0 || Index > GetCount()) throw EListError(Format(SListIndexError, {Index}));
    // Read before the move, which leaves Item empty.
    TDesignerMenuItem* Result = Item.Get();
    FItemList.insert(FItemList.begin() + Index, std::move(Item));
    return Result;
}

TDesignerMenuItem* TDesignerMenuItem::InsertItem(int32_t Index, const String& ACaption,
                                                 uint16_t ShortCut, bool AChecked, bool AEnabled,
                                                 TNotifyEvent AOnClick, int32_t HelpContext,
                                                 const String& AName) {
    TDesignerMenuItemRef Item = Create();
    Item->SetCaption(ACaption);
    Item->FShortCut = ShortCut;
    Item->SetChecked(AChecked);
    Item->SetEnabled(AEnabled);
    Item->OnClick = std::move(AOnClick);
    Item->FHelpContext = HelpContext;
    if (!AName.empty()) Item->SetName(AName);
    return Insert(Index, std::move(Item));
}

TDesignerMenuItem* TDesignerMenuItem::AddItem(const String& ACaption, uint16_t ShortCut,
                                              bool AChecked, bool AEnabled, TNotifyEvent AOnClick,
                                              int32_t HelpContext, const String& AName) {
    return InsertItem(GetCount(), ACaption, ShortCut, AChecked, AEnabled, std::move(AOnClick),
                      HelpContext, AName);
}

TDesignerMenuItem* TDesignerMenuItem::InsertItem(int32_t Index, TAction* AAction,
                                                 const String& AName) {
    TDesignerMenuItemRef Item = Create();
    Item->SetAction(AAction);
    if (!AName.empty()) Item->SetName(AName);
    return Insert(Index, std::move(Item));
}

TDesignerMenuItem* TDesignerMenuItem::AddItem(TAction* AAction, const String& AName) {
    return InsertItem(GetCount(), AAction, AName);
}

TDesignerMenuItem* TDesignerMenuItem::InsertLine(int32_t Index, const String& AName) {
    return InsertItem(Index, cLineCaption, 0, false, true, {}, 0, AName);
}

TDesignerMenuItem* TDesignerMenuItem::AddLine(const String& AName) {
    return InsertLine(GetCount(), AName);
}

void TDesignerMenuItem::ClickItem() {
    if (Action() != nullptr && Action()->OnExecute) Action()->OnExecute(this);
}

} // namespace zemfa
