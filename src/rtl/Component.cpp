#include "rtl/Component.h"

#include <algorithm>

namespace zemfa {

void TComponentDeleter::operator()(TComponent* Component) const noexcept {
    if (Component == nullptr) return;
    if (!Component->InState(csDestroying)) {
        try {
            Component->BeforeDestruction();
        } catch (...) {
            // A destructor does not raise: the component goes all the same.
        }
    }
    delete Component;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr) FOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    FComponentState |= csDestroying;
    DestroyComponents();
    NotifyRemoval();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

static bool IsComponentIdent(std::string_view S) {
    if (S.empty()) return false;
    auto Alpha = [](char C) {
        return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    };
    if (!Alpha(S[0])) return false;
    return std::all_of(S.begin(), S.end(),
                       [&](char C) { return Alpha(C) || (C >= '0' && C <= '9'); });
}

void TComponent::SetName(const String& NewName) {
    if (NewName == FName) return;
    if (!NewName.empty() && !IsComponentIdent(NewName))
        throw EComponentError(Format(SInvalidName, {NewName}));
    if (FOwner != nullptr && !NewName.empty()) {
        TComponent* Other = FOwner->FindComponent(NewName);
        if (Other != nullptr && Other != this)
            throw EComponentError(Format(SDuplicateName, {NewName}));
    }
    FName = NewName;
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
    if (AName.empty()) return nullptr;
    for (TComponent* C : FComponents)
        if (SameText(C->FName, AName)) return C;
    return nullptr;
}

TComponent* TComponent::Components(int32_t Index) const {
    if (Index < 0 || Index >= ComponentCount()) throw EListError(Format(SListIndexError, {Index}));
    return FComponents[static_cast<size_t>(Index)];
}

void TComponent::SetDesigning(bool Value) {
    if (Value)
        FComponentState |= csDesigning;
    else
        FComponentState &= static_cast<TComponentState>(~csDesigning);
}

void TComponent::BeginLoading() {
    FComponentState |= csLoading | csReading;
}

void TComponent::EndReading() {
    FComponentState &= static_cast<TComponentState>(~csReading);
}

void TComponent::EndLoading() {
    EndReading();
    struct TClear {
        TComponent& C;
        ~TClear() { C.FComponentState &= static_cast<TComponentState>(~csLoading); }
    } Clear{*this};
    Loaded();
}

void TComponent::Loaded() {}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove) RemoveFreeNotification(AComponent);
}

void TComponent::FreeNotification(TComponent* Component) {
    if (Component == nullptr || Component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component) == FFreeNotifies.end())
        FFreeNotifies.push_back(Component);
    if (std::find(Component->FFreeNotifies.begin(), Component->FFreeNotifies.end(), this) ==
        Component->FFreeNotifies.end())
        Component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* Component) {
    std::erase(FFreeNotifies, Component);
    if (Component != nullptr) std::erase(Component->FFreeNotifies, this);
}

void TComponent::Free() noexcept {
    TComponentDeleter()(this);
}

void TComponent::BeforeDestruction() {
    FComponentState |= csDestroying;
    DestroyComponents();
    NotifyRemoval();
}

void TComponent::InsertComponent(TComponent* Component) {
    FComponents.push_back(Component);
}

void TComponent::RemoveComponent(TComponent* Component) {
    std::erase(FComponents, Component);
}

void TComponent::DestroyComponents() noexcept {
    // Last created first, as the class library does; each removes itself.
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back();
        FComponents.pop_back();
        Last->FOwner = nullptr;
        Last->Free();
    }
}

void TComponent::NotifyRemoval() noexcept {
    if (FRemovalNotified) return;
    FRemovalNotified = true;
    // A copy: receivers change the lists while they forget this component.
    const std::vector<TComponent*> Receivers = FFreeNotifies;
    for (TComponent* Receiver : Receivers) {
        // One that an earlier receiver freed has left the list.
        if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Receiver) == FFreeNotifies.end())
            continue;
        try {
            Receiver->Notification(this, opRemove);
        } catch (...) {
            // Forgetting a component that goes has nothing to report.
        }
        RemoveFreeNotification(Receiver);
    }
    if (FOwner != nullptr && !FOwner->InState(csDestroying)) {
        try {
            FOwner->Notification(this, opRemove);
        } catch (...) {
        }
    }
}

} // namespace zemfa
