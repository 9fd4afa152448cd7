/*
 * Keeps the state that menu items and buttons share and pushes each real change out to them. A
 * setter returns early on an equal value; otherwise it stores the new one and calls Change, which
 * runs the registered links. Action and list point at each other, and SetActionList updates both
 * sides. Execute and Update offer the event to the list's handler first, then to the action's own.
 */
#include "widgets/ActnList.h"

#include <algorithm>

namespace zemfa {

TAction::TAction(TComponent* AOwner) : TBasicAction(AOwner) {}

void TAction::BeforeDestruction() {
    SetActionList(nullptr);
    TBasicAction::BeforeDestruction();
}

// The counter rises even with no links. A link removed during a round is still called in that
// round, and one added is first heard at the next change.
void TAction::Change() {
    ++FChangeCount;
    // A copy: a client may unlink itself while it hears the change.
    const auto Links = FLinks;
    for (const auto& L : Links)
        L.second(*this);
}

void TAction::SetCaption(const String& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    Change();
}

void TAction::SetHint(const String& Value) {
    if (Value == FHint) return;
    FHint = Value;
    Change();
}

void TAction::SetImageIndex(int32_t Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    Change();
}

// FChecked is set before the group is cleared. The nested calls pass false and so skip the group
// branch, which ends the recursion after one level. With A checked in group 2, checking B turns A
// off, tells A's clients and then B's.
void TAction::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    if (Value && FGroupIndex > 0 && FActionList != nullptr)
        for (TAction* Other : FActionList->FActions)
            if (Other != this && Other->FGroupIndex == FGroupIndex) Other->SetChecked(false);
    Change();
}

void TAction::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Change();
}

void TAction::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    Change();
}

void TAction::SetActionTag(intptr_t Value) {
    if (Value == Tag()) return;
    SetTag(Value);
    Change();
}

// Leaves the old list before joining the new one at its end. The free notification lets the list
// drop an action that is destroyed.
void TAction::SetActionList(TActionList* List) {
    if (List == FActionList) return;
    if (FActionList != nullptr) {
        std::erase(FActionList->FActions, this);
        RemoveFreeNotification(FActionList);
    }
    FActionList = List;
    if (FActionList != nullptr) {
        FActionList->FActions.push_back(this);
        FreeNotification(FActionList);
    }
}

int32_t TAction::Index() const {
    if (FActionList == nullptr) return -1;
    auto& A = FActionList->FActions;
    return static_cast<int32_t>(std::find(A.begin(), A.end(), this) - A.begin());
}

// The enabled test comes first, so the list's handler does not hear of a disabled action either.
// If that handler leaves Handled false, the result depends on the action's own OnExecute.
bool TAction::Execute() {
    if (!FEnabled) return false;
    if (FActionList != nullptr && FActionList->OnExecute) {
        bool Handled = false;
        FActionList->OnExecute(this, Handled);
        if (Handled) return true;
    }
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

// There is no enabled test here, so a disabled action's handler can enable it again.
bool TAction::Update() {
    if (FActionList != nullptr && FActionList->OnUpdate) {
        bool Handled = false;
        FActionList->OnUpdate(this, Handled);
        if (Handled) return true;
    }
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

// Keys count up from 1 and are not reused, so removing an old key twice does nothing.
int32_t TAction::AddChangeLink(TChangeLink Link) {
    FLinks.emplace_back(FNextLinkKey, std::move(Link));
    return FNextLinkKey++;
}

void TAction::RemoveChangeLink(int32_t Key) {
    std::erase_if(FLinks, [&](const auto& L) { return L.first == Key; });
}

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {}

// SetActionList erases the action from FActions, which is what ends the loop.
void TActionList::BeforeDestruction() {
    // Actions owned elsewhere stay, outside any list.
    while (!FActions.empty())
        FActions.back()->SetActionList(nullptr);
    TComponent::BeforeDestruction();
}

TAction* TActionList::Actions(int32_t Index) const {
    if (Index < 0 || Index >= ActionCount()) throw EListError(Format(SListIndexError, {Index}));
    return FActions[static_cast<size_t>(Index)];
}

TAction* TActionList::NewAction(const String& Name, const String& Caption) {
    TComponent* Owner = this->Owner() != nullptr ? this->Owner() : this;
    // The pointer guards the action until release, so an exception in between does not leak it.
    TComponentPtr<TAction> A(new TAction(Owner));
    A->AfterConstruction();
    A->SetName(Name);
    A->SetCaption(Caption);
    A->SetActionList(this);
    return A.release();
}

TAction* TActionList::FindAction(std::string_view Name) const {
    for (TAction* A : FActions)
        if (SameText(A->Name(), Name)) return A;
    return nullptr;
}

void TActionList::SetImages(TImageList* Value) {
    if (FImages != nullptr) RemoveFreeNotification(FImages);
    FImages = Value;
    if (FImages != nullptr) FreeNotification(FImages);
}

void TActionList::UpdateActions() {
    // Runs over a copy, because a handler may move an action to another list.
    for (TAction* A : std::vector<TAction*>(FActions))
        if (A->Visible()) A->Update();
}

void TActionList::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove) {
        if (AComponent == FImages) FImages = nullptr;
        std::erase(FActions, AComponent);
    }
    TComponent::Notification(AComponent, Operation);
}

} // namespace zemfa
