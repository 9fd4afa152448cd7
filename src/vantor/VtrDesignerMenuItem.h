// The menu item through which a component editor describes a verb's sub-menu: the items
// it creates are counted references in its own list, and a sub-item can be clicked.
#pragma once

#include "framework/SharedRef.h"
#include "widgets/Menus.h"

#include <vector>

namespace zemfa {

class TDesignerMenuItem;
// A counted reference; the item frees itself with its last one.
using TDesignerMenuItemRef = TSharedRef<TDesignerMenuItem>;

class TDesignerMenuItem : public TMenuItem {
public:
    explicit TDesignerMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}
    // A new item without owner, its first reference held.
    static TDesignerMenuItemRef Create();

    int32_t AddRef() { return ++FRefCount; }
    int32_t Release();

    // The action's caption when an action is assigned.
    String GetCaption() const { return Action() != nullptr ? Action()->Caption() : Caption(); }
    TDesignerMenuItem* GetItem(int32_t Index) const;
    int32_t GetCount() const { return int32_t(FItemList.size()); }
    void ClearItems() { FItemList.clear(); }
    bool SameAs(const TDesignerMenuItem* Item) const { return Item == this; }

    TDesignerMenuItem* AddItem(const String& ACaption, uint16_t ShortCut, bool AChecked,
                               bool AEnabled, TNotifyEvent AOnClick = {}, int32_t HelpContext = 0,
                               const String& AName = String());
    // Index may be the count (append); EListError otherwise.
    TDesignerMenuItem* InsertItem(int32_t Index, const String& ACaption, uint16_t ShortCut,
                                  bool AChecked, bool AEnabled, TNotifyEvent AOnClick = {},
                                  int32_t HelpContext = 0, const String& AName = String());
    TDesignerMenuItem* AddItem(TAction* AAction, const String& AName = String());
    TDesignerMenuItem* InsertItem(int32_t Index, TAction* AAction, const String& AName = String());
    TDesignerMenuItem* AddLine(const String& AName = String());
    TDesignerMenuItem* InsertLine(int32_t Index, const String& AName = String());

    // Runs the action's execute handler with this item as sender; nothing without one.
    void ClickItem();

    uint16_t ShortCut() const { return FShortCut; }
    int32_t HelpContext() const { return FHelpContext; }

private:
    TDesignerMenuItem* Insert(int32_t Index, TDesignerMenuItemRef Item);

    std::vector<TDesignerMenuItemRef> FItemList;
    int32_t FRefCount = 0;
    uint16_t FShortCut = 0;
    int32_t FHelpContext = 0;
};

} // namespace zemfa
