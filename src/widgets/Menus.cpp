/*
 * Keeps a tree of menu items and runs their clicks. FParent and the parent's FItems mirror each
 * other: Insert sets both, while Remove and an item's own destruction undo the tie. The pointers
 * in FItems are plain, yet a parent frees its sub-items. A linked action pushes its state into the
 * item through a change link, and Click prefers OnClick to that action. TMenu wraps one root item,
 * from which FindPath descends.
 */
#include "widgets/Menus.h"

#include <algorithm>

namespace zemfa {

String StripHotkey(std::string_view Caption) {
    String Result;
    for (size_t I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == '&') {
            // A pair gives one & and skips its second half, while a lone & is dropped: "&Save &&
            // E&xit" becomes "Save & Exit".
            if (I + 1 < Caption.size() && Caption[I + 1] == '&') {
                Result += '&';
                ++I;
            }
            continue;
        }
        Result += Caption[I];
    }
    return Result;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    // Made without BeforeDestruction (a plain delete): still leave the parent.
    if (FParent != nullptr) std::erase(FParent->FItems, this);
}

void TMenuItem::BeforeDestruction() {
    // The change link captures this, so it has to be cut before the item goes.
    SetAction(nullptr);
    if (FParent != nullptr) {
        std::erase(FParent->FItems, this);
        // Cleared so that the destructor does not try to leave the parent again.
        FParent = nullptr;
    }
    Clear();
    TComponent::BeforeDestruction();
}

void TMenuItem::SetAction(TAction* Value) {
    if (Value == FAction) return;
    if (FAction != nullptr) {
        FAction->RemoveChangeLink(FActionLink);
        RemoveFreeNotification(FAction);
    }
    FAction = Value;
    FActionLink = 0;
    if (FAction != nullptr) {
        FreeNotification(FAction);
        FActionLink = FAction->AddChangeLink([this](TAction& A) { ActionChanged(A); });
        // The link reports later changes, so the present state is copied once here. Setting
        // nullptr instead leaves the last copied values in place.
        ActionChanged(*FAction);
    }
}

void TMenuItem::ActionChanged(TAction& A) {
    FCaption = A.Caption();
    FHint = A.Hint();
    FImageIndex = A.ImageIndex();
    FChecked = A.Checked();
    FEnabled = A.Enabled();
    FVisible = A.Visible();
    SetTag(A.Tag());
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove) {
        if (AComponent == FAction) {
            FAction = nullptr;
            FActionLink = 0;
        }
    }
    TComponent::Notification(AComponent, Operation);
}

TMenuItem* TMenuItem::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SMenuIndexError, {Index}));
    return FItems[static_cast<size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}

void TMenuItem::Insert(int32_t Index, TMenuItem* Item) {
    if (Item == nullptr) throw EArgumentException("Menu item to insert is nil");
    if (Item->FParent != nullptr) throw EInvalidOperation(Format(SMenuReinserted, {Item->Name()}));
    // Walks from this item up to the root: putting an ancestor under its own descendant would
    // close a loop.
    for (const TMenuItem* P = this; P != nullptr; P = P->FParent)
        if (P == Item) throw EInvalidOperation(SMenuIntoItself);
    if (Index < 0 || Index > Count()) throw EListError(Format(SMenuIndexError, {Index}));
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
}

void TMenuItem::Delete(int32_t Index) {
    // No erase is needed here: the item takes itself out of FItems as it is destroyed.
    TMenuItem* Item = Items(Index);
    Item->Free();
}

TComponentPtr<TMenuItem> TMenuItem::Remove(TMenuItem* Item) {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    if (It == FItems.end()) throw EInvalidOperation(SMenuNotFound);
    FItems.erase(It);
    Item->FParent = nullptr;
    // An item with an owner stays the owner's.
    if (Item->Owner() != nullptr) return nullptr;
    return TComponentPtr<TMenuItem>(Item);
}

void TMenuItem::Clear() {
    // The loop ends because a freed item removes itself from FItems; without that it would free
    // the same pointer again.
    while (!FItems.empty())
        FItems.back()->Free();
}

int32_t TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto It = std::find(FItems.begin(), FItems.end(), Item);
    return It == FItems.end() ? -1 : static_cast<int32_t>(It - FItems.begin());
}

void TMenuItem::SetMenuIndex(int32_t Value) {
    if (FParent == nullptr) return;
    auto& Siblings = FParent->FItems;
    // This item is among the siblings, so the upper bound is at least 0. In A B C, calling
    // SetMenuIndex(9) on A clamps to 2 and gives B C A.
    Value = std::clamp(Value, 0, static_cast<int32_t>(Siblings.size()) - 1);
    std::erase(Siblings, this);
    Siblings.insert(Siblings.begin() + Value, this);
}

TMenuItem* TMenuItem::Find(std::string_view ACaption) const {
    const String Wanted = StripHotkey(ACaption);
    for (TMenuItem* I : FItems)
        if (SameText(StripHotkey(I->FCaption), Wanted)) return I;
    return nullptr;
}

TMenuItem* TMenuItem::NewItem(const String& ACaption, TNotifyEvent OnClickHandler,
                              const String& AName) {
    // The smart pointer frees the item if a step up to Add throws; release comes after, when the
    // parent holds it.
    TComponentPtr<TMenuItem> Item(new TMenuItem(Owner()));
    Item->AfterConstruction();
    Item->SetName(AName);
    Item->FCaption = ACaption;
    Item->OnClick = std::move(OnClickHandler);
    TMenuItem* Result = Item.get();
    Add(Result);
    Item.release();
    return Result;
}

TMenuItem* TMenuItem::NewLine() {
    return NewItem(cLineCaption);
}

bool TMenuItem::Click() {
    if (!FEnabled) return false;
    if (OnClick) {
        // A copy: the handler may free this item.
        TNotifyEvent Handler = OnClick;
        Handler(this);
        return true;
    }
    if (FAction != nullptr) return FAction->Execute();
    return false;
}

// The root has no owner, so items it makes by NewItem have none either and are freed by their
// parent.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {
    FItems->AfterConstruction();
}

TMenu::~TMenu() = default;

void TMenu::SetImages(TImageList* Value) {
    if (FImages != nullptr) RemoveFreeNotification(FImages);
    FImages = Value;
    if (FImages != nullptr) FreeNotification(FImages);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
    TComponent::Notification(AComponent, Operation);
}

TMenuItem* TMenu::FindPath(std::string_view Path) const {
    const TMenuItem* Current = FItems.get();
    size_t Start = 0;
    for (;;) {
        const size_t Bar = Path.find('|', Start);
        const std::string_view Step =
            Path.substr(Start, Bar == std::string_view::npos ? Path.npos : Bar - Start);
        // A step takes the first match and does not go back to try a later one. For "File|Open",
        // Bar is 4 and the step is "File"; Start becomes 5, no bar is left, and "Open" ends the
        // search.
        TMenuItem* Next = Current->Find(Step);
        if (Next == nullptr || Bar == std::string_view::npos) return Next;
        Current = Next;
        Start = Bar + 1;
    }
}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
    FPopupPoint = {X, Y};
    ++FPopupCount;
    if (OnPopup) OnPopup(this);
}

} // namespace zemfa
