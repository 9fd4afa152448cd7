/*
 * Runs the life of a component in an ownership tree: joining an owner, naming, loading state and
 * teardown. Teardown has two phases: BeforeDestruction frees the owned components and notifies the
 * receivers while the dynamic type is whole, then the destructor repeats both steps for whatever
 * is left and leaves the owner. Name look-ups and free notifications scan their lists while these
 * are short and use a hash index later, so a change to either list must reach its index too.
 */
#include "rtl/Component.h"

#include "rtl/TextHash.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace zemfa {

namespace {

// Owners with fewer components, and receivers with fewer requests, are scanned.
constexpr size_t ComponentIndexFrom = 16;
constexpr size_t NotifyIndexFrom = 8;

std::atomic<uint64_t> OwnerlessRenames{0};

} // namespace

// Keys are views of the components' own names: a name leaves the index before it
// changes.
struct TComponent::TNameIndex {
    std::unordered_map<std::string_view, TComponent*, TTextHashIgnoreCase, TTextEqualIgnoreCase>
        Names;

    void Add(TComponent* Component) {
        if (!Component->FName.empty()) Names.emplace(Component->FName, Component);
    }
    void Remove(TComponent* Component) {
        if (Component->FName.empty()) return;
        auto It = Names.find(Component->FName);
        // The pointer is compared as well, so that a component cannot remove an entry that belongs
        // to another one of the same name.
        if (It != Names.end() && It->second == Component) Names.erase(It);
    }
};

// Where each request sits in a long list: a removal leaves a hole instead of shifting
// the rest, and the holes are squeezed out in bulk.
struct TComponent::TNotifyIndex {
    std::unordered_map<TComponent*, size_t> Positions;
};

void TComponentDeleter::operator()(TComponent* Component) const noexcept {
    if (Component == nullptr) return;
    if (!Component->InState(csDestroying)) {
        try {
            // If an override throws before it reaches the base method, the destructor still frees
            // the owned components and notifies the receivers.
            Component->BeforeDestruction();
        } catch (...) {
            // A destructor does not raise: the component goes all the same.
        }
    }
    delete Component;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    // If a derived constructor throws later, this class's destructor still runs and takes the
    // pointer out of the owner again.
    if (FOwner != nullptr) FOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    FComponentState |= csDestroying;
    DestroyComponents();
    NotifyRemoval();
    if (FOwner != nullptr) FOwner->RemoveComponent(this);
    // Taken while it was going.
    ClearWeakReferences();
}

void TWeakComponent::Reset(TComponent* Component) {
    if (Component == FTarget) return;
    if (FTarget != nullptr) {
        // A reference without FPrev is the head of the target's list, so the target's own pointer
        // has to move on instead.
        if (FPrev != nullptr)
            FPrev->FNext = FNext;
        else
            FTarget->FWeakReferences = FNext;
        if (FNext != nullptr) FNext->FPrev = FPrev;
        FPrev = FNext = nullptr;
    }
    FTarget = Component;
    if (FTarget != nullptr) {
        FNext = FTarget->FWeakReferences;
        if (FNext != nullptr) FNext->FPrev = this;
        FTarget->FWeakReferences = this;
    }
}

void TComponent::ClearWeakReferences() noexcept {
    // Pops the head until the list is empty. With FTarget null, a later Reset or destructor of the
    // reference no longer touches this component.
    while (TWeakComponent* Ref = FWeakReferences) {
        FWeakReferences = Ref->FNext;
        Ref->FTarget = nullptr;
        Ref->FPrev = Ref->FNext = nullptr;
    }
}

// Accepts ASCII letters, digits and underscores, with no digit in front: "Edit1" passes, "1Edit"
// and an empty text do not.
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
        // The look-up ignores case while the test above does not, so renaming "Edit1" to "EDIT1"
        // finds this component itself, which is no duplicate.
        TComponent* Other = FOwner->FindComponent(NewName);
        if (Other != nullptr && Other != this)
            throw EComponentError(Format(SDuplicateName, {NewName}));
    }
    // Fetched after the look-up, because FindComponent may just have built the index with the old
    // name in it.
    TNameIndex* Index = FOwner != nullptr ? FOwner->FNameIndex.get() : nullptr;
    if (Index != nullptr) Index->Remove(this);
    FName = NewName;
    if (Index != nullptr) Index->Add(this);
    if (FOwner == nullptr) OwnerlessRenames.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TComponent::OwnerlessRenameCount() {
    return OwnerlessRenames.load(std::memory_order_relaxed);
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
    if (AName.empty()) return nullptr;
    // The first look-up among 16 or more components builds the index. It then stays, however few
    // components remain, and is kept up to date by SetName and the removals.
    if (!FNameIndex && FComponents.size() >= ComponentIndexFrom) {
        FNameIndex = std::make_unique<TNameIndex>();
        for (TComponent* C : FComponents)
            FNameIndex->Add(C);
    }
    if (FNameIndex) {
        auto It = FNameIndex->Names.find(AName);
        return It != FNameIndex->Names.end() ? It->second : nullptr;
    }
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
    // The ~ operator promotes the 8-bit flag to int; the cast brings the mask back to the state's
    // type.
    FComponentState &= static_cast<TComponentState>(~csReading);
}

void TComponent::EndLoading() {
    EndReading();
    // Clears csLoading on leaving the scope, even if Loaded throws. Loaded itself therefore still
    // sees csLoading, but no longer csReading.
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
    AddNotify(Component);
    Component->AddNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* Component) {
    EraseNotify(Component);
    if (Component != nullptr) Component->EraseNotify(this);
}

void TComponent::AddNotify(TComponent* Component) {
    // A repeated request changes nothing, so a receiver is notified once and a single removal is
    // enough.
    if (HasNotify(Component)) return;
    FFreeNotifies.push_back(Component);
    if (FNotifyIndex) {
        // The index starts with the ninth request. Until then removals shift the list, so it has
        // no holes when the positions are first recorded.
        FNotifyIndex->Positions.emplace(Component, FFreeNotifies.size() - 1);
    } else if (FFreeNotifies.size() > NotifyIndexFrom) {
        FNotifyIndex = std::make_unique<TNotifyIndex>();
        for (size_t I = 0; I < FFreeNotifies.size(); ++I)
            FNotifyIndex->Positions.emplace(FFreeNotifies[I], I);
    }
}

void TComponent::EraseNotify(TComponent* Component) noexcept {
    if (!FNotifyIndex) {
        auto It = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component);
        if (It != FFreeNotifies.end()) FFreeNotifies.erase(It);
        return;
    }
    auto& Positions = FNotifyIndex->Positions;
    auto It = Positions.find(Component);
    if (It == Positions.end()) return;
    FFreeNotifies[It->second] = nullptr;
    Positions.erase(It);
    // Squeezes only when holes clearly outnumber live entries, which spreads the cost over many
    // removals. With 20 requests, 6 left gives 20 <= 2 * 6 + 8 and returns; 5 left gives 20 > 18
    // and compacts.
    if (FFreeNotifies.size() <= 2 * Positions.size() + NotifyIndexFrom) return;
    std::erase(FFreeNotifies, nullptr);
    // Each pointer still in the list has an entry, so find succeeds, and overwriting its position
    // allocates nothing in this noexcept method.
    for (size_t I = 0; I < FFreeNotifies.size(); ++I)
        Positions.find(FFreeNotifies[I])->second = I;
}

bool TComponent::HasNotify(TComponent* Component) const {
    // Null marks a hole in the list, never a request. NotifyRemoval relies on this to skip the
    // holes in its copy.
    if (Component == nullptr) return false;
    if (FNotifyIndex) return FNotifyIndex->Positions.contains(Component);
    return std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component) != FFreeNotifies.end();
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
    // The caller is the component's constructor, so the name is still empty and nothing is
    // entered; SetName adds the entry later.
    if (FNameIndex) FNameIndex->Add(Component);
}

void TComponent::RemoveComponent(TComponent* Component) {
    // The latest components are the likeliest to go.
    auto It = std::find(FComponents.rbegin(), FComponents.rend(), Component);
    if (It == FComponents.rend()) return;
    // The base of a reverse iterator lies one past its element, so the step by std::next makes it
    // point at the element itself.
    FComponents.erase(std::next(It).base());
    if (FNameIndex) FNameIndex->Remove(Component);
}

void TComponent::DestroyComponents() noexcept {
    // Last created first, as the class library does; each removes itself.
    while (!FComponents.empty()) {
        // Read afresh on each pass, since freeing one component may free its siblings too. Last is
        // unlinked and loses its owner before Free, so it neither searches this list nor notifies
        // this owner.
        TComponent* Last = FComponents.back();
        FComponents.pop_back();
        if (FNameIndex) FNameIndex->Remove(Last);
        Last->FOwner = nullptr;
        Last->Free();
    }
}

void TComponent::NotifyRemoval() noexcept {
    // Both teardown phases come here; the flag lets only the first call notify.
    if (FRemovalNotified) return;
    FRemovalNotified = true;
    // Before the receivers run: none of them finds this component through one.
    ClearWeakReferences();
    // A copy: receivers change the lists while they forget this component.
    const std::vector<TComponent*> Receivers = FFreeNotifies;
    for (TComponent* Receiver : Receivers) {
        // One that an earlier receiver freed has left the list.
        if (!HasNotify(Receiver)) continue;
        try {
            Receiver->Notification(this, opRemove);
        } catch (...) {
            // Forgetting a component that goes has nothing to report.
        }
        RemoveFreeNotification(Receiver);
    }
    // The owner is told without having asked, unless it is going itself, as when a component it is
    // freeing frees this sibling in turn.
    if (FOwner != nullptr && !FOwner->InState(csDestroying)) {
        try {
            FOwner->Notification(this, opRemove);
        } catch (...) {
        }
    }
}

} // namespace zemfa
