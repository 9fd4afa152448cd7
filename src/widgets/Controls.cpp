/*
 * Maintains the tree of controls and their values by name. Six names lead to the control's own
 * fields, all others to FProps in the order first set, where an entry holds either a value or a
 * component reference. Parent, children and references are plain pointers, which Notification
 * clears when a component goes.
 */
#include "widgets/Controls.h"

#include <algorithm>

namespace zemfa {

TSimControl::TSimControl(TComponent* AOwner) : TComponent(AOwner) {}

// The control leaves its own parent first. Each SetParent(nullptr) on a child erases it from
// FControls, so the loop ends.
void TSimControl::BeforeDestruction() {
    SetParent(nullptr);
    // Children stay with their owners; they only lose this parent.
    while (!FControls.empty())
        FControls.back()->SetParent(nullptr);
    TComponent::BeforeDestruction();
}

void TSimControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // Checked before any field is assigned, so a refused size leaves the old bounds whole. Zero is
    // allowed.
    if (AWidth < 0 || AHeight < 0)
        throw EArgumentException(
            Format("Control %s: size %dx%d is negative", {Name(), AWidth, AHeight}));
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
}

void TSimControl::SetParent(TSimControl* Value) {
    if (Value == FParent) return;
    // Walks up from the new parent before anything changes. If A holds B and B holds C,
    // A.SetParent(C) visits C, B and A, and raises with the tree untouched.
    for (TSimControl* P = Value; P != nullptr; P = P->FParent)
        if (P == this) throw EInvalidOperation("A control cannot be its own parent");
    if (FParent != nullptr) {
        std::erase(FParent->FControls, this);
        // The parent link and the component properties share one notification. While a property
        // still refers to the old parent it must stay, or that pointer would not be cleared when
        // the parent goes.
        const bool StillUsed = std::any_of(FProps.begin(), FProps.end(), [&](const TPropEntry& P) {
            return P.Component == FParent;
        });
        if (!StillUsed) RemoveFreeNotification(FParent);
    }
    FParent = Value;
    if (FParent != nullptr) {
        FParent->FControls.push_back(this);
        FreeNotification(FParent);
    }
}

TSimControl* TSimControl::Controls(int32_t Index) const {
    if (Index < 0 || Index >= ControlCount()) throw EListError(Format(SListIndexError, {Index}));
    return FControls[static_cast<size_t>(Index)];
}

// Looks at direct children only and does not ask whether they are visible. Where two overlap, the
// one added later wins.
TSimControl* TSimControl::ControlAtPos(TPoint P) const {
    for (auto It = FControls.rbegin(); It != FControls.rend(); ++It)
        if ((*It)->BoundsRect().Contains(P)) return *It;
    return nullptr;
}

TSimControl::TPropEntry* TSimControl::FindEntry(std::string_view Name) {
    for (TPropEntry& E : FProps)
        if (SameText(E.Name, Name)) return &E;
    return nullptr;
}

const TSimControl::TPropEntry* TSimControl::FindEntry(std::string_view Name) const {
    for (const TPropEntry& E : FProps)
        if (SameText(E.Name, Name)) return &E;
    return nullptr;
}

// Finds or adds. The reference points into FProps and holds only until another entry is added. A
// name keeps the spelling it was first set with.
TSimControl::TPropEntry& TSimControl::Entry(std::string_view Name) {
    if (Name.empty()) throw EArgumentException("A property needs a name");
    if (TPropEntry* E = FindEntry(Name)) return *E;
    FProps.push_back(TPropEntry{String(Name), Variant(), nullptr, false});
    return FProps.back();
}

namespace {

enum class TOwnProp { None, Left, Top, Width, Height, Visible, Enabled };

// None means that the name belongs in FProps, as "Caption" does.
TOwnProp OwnPropOf(std::string_view Name) {
    static const std::pair<const char*, TOwnProp> Names[] = {
        {"Left", TOwnProp::Left},       {"Top", TOwnProp::Top},
        {"Width", TOwnProp::Width},     {"Height", TOwnProp::Height},
        {"Visible", TOwnProp::Visible}, {"Enabled", TOwnProp::Enabled},
    };
    for (const auto& [N, P] : Names)
        if (SameText(N, Name)) return P;
    return TOwnProp::None;
}

} // namespace

// The six own names count as present even if nobody set them, though PropNames does not list them.
bool TSimControl::HasProp(std::string_view Name) const {
    return OwnPropOf(Name) != TOwnProp::None || FindEntry(Name) != nullptr;
}

// A component reference reads as an empty value, just like a name not set; IsComponentProp tells
// the two apart.
Variant TSimControl::GetProp(std::string_view Name) const {
    switch (OwnPropOf(Name)) {
    case TOwnProp::Left:
        return Variant(FLeft);
    case TOwnProp::Top:
        return Variant(FTop);
    case TOwnProp::Width:
        return Variant(FWidth);
    case TOwnProp::Height:
        return Variant(FHeight);
    case TOwnProp::Visible:
        return Variant(FVisible);
    case TOwnProp::Enabled:
        return Variant(FEnabled);
    case TOwnProp::None:
        break;
    }
    const TPropEntry* E = FindEntry(Name);
    return E == nullptr || E->IsComponent ? Variant() : E->Value;
}

// Own names go through the normal setters, so a negative "Width" raises here as well, and
// overrides of SetBounds and SetVisible take part.
void TSimControl::SetProp(std::string_view Name, const Variant& Value) {
    switch (OwnPropOf(Name)) {
    case TOwnProp::Left:
        return SetLeft(Value.AsInteger());
    case TOwnProp::Top:
        return SetTop(Value.AsInteger());
    case TOwnProp::Width:
        return SetWidth(Value.AsInteger());
    case TOwnProp::Height:
        return SetHeight(Value.AsInteger());
    case TOwnProp::Visible:
        return SetVisible(Value.AsBoolean());
    case TOwnProp::Enabled:
        return SetEnabled(Value.AsBoolean());
    case TOwnProp::None:
        break;
    }
    TPropEntry& E = Entry(Name);
    if (E.IsComponent && E.Component != nullptr) RemoveFreeNotification(E.Component);
    E.IsComponent = false;
    E.Component = nullptr;
    E.Value = Value;
}

TComponent* TSimControl::GetComponentProp(std::string_view Name) const {
    const TPropEntry* E = FindEntry(Name);
    return E == nullptr ? nullptr : E->Component;
}

bool TSimControl::IsComponentProp(std::string_view Name) const {
    const TPropEntry* E = FindEntry(Name);
    return E != nullptr && E->IsComponent;
}

// A null Value still marks the entry as a component reference, so the name stays known as one.
void TSimControl::SetComponentProp(std::string_view Name, TComponent* Value) {
    TPropEntry& E = Entry(Name);
    TComponent* Old = E.Component;
    E.IsComponent = true;
    E.Value = Variant();
    E.Component = Value;
    if (Value != nullptr) FreeNotification(Value);
    // The entry already holds the new value, so the search finds only other users. If "DataSource"
    // and "ListSource" both hold D, clearing the first keeps the notification for the second.
    if (Old != nullptr && Old != Value && Old != FParent) {
        bool StillUsed = std::any_of(FProps.begin(), FProps.end(),
                                     [&](const TPropEntry& P) { return P.Component == Old; });
        if (!StillUsed) RemoveFreeNotification(Old);
    }
}

std::vector<String> TSimControl::PropNames() const {
    std::vector<String> Names;
    for (const TPropEntry& E : FProps)
        Names.push_back(E.Name);
    return Names;
}

void TSimControl::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove) {
        // Only the pointer is cleared; the entry and its IsComponent mark remain.
        for (TPropEntry& E : FProps)
            if (E.Component == AComponent) E.Component = nullptr;
        if (AComponent == FParent) {
            FParent = nullptr;
        } else {
            // The child is unhooked by hand, without SetParent, as it is already going away. A
            // component cannot be both parent and child, since SetParent refuses cycles.
            auto It = std::find(FControls.begin(), FControls.end(), AComponent);
            if (It != FControls.end()) {
                (*It)->FParent = nullptr;
                FControls.erase(It);
            }
        }
    }
    TComponent::Notification(AComponent, Operation);
}

} // namespace zemfa
