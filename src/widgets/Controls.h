// The base of the headless controls: position, size, parent and a bag of published
// values that the designer and form files set by name. Nothing is drawn.
#pragma once

#include "rtl/Component.h"
#include "rtl/Variants.h"
#include "widgets/Graphics.h"

#include <map>
#include <vector>

namespace zemfa {

class TSimControl : public TComponent {
public:
    explicit TSimControl(TComponent* AOwner);
    void BeforeDestruction() override;

    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    // A negative width or height raises EArgumentException.
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
    TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value) { FVisible = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }

    // The parent shows this control; it does not own it. A parent that goes leaves its
    // children without one. Making a control its own ancestor raises EInvalidOperation.
    TSimControl* Parent() const { return FParent; }
    void SetParent(TSimControl* Value);
    int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
    TSimControl* Controls(int32_t Index) const;
    // The child whose bounds hold the point (client coordinates), last added first.
    TSimControl* ControlAtPos(TPoint P) const;

    // Published values by name (ignoring case), as a form file or the designer sets them.
    // Left, Top, Width, Height, Visible and Enabled go to the control itself; other
    // names are kept as given.
    bool HasProp(std::string_view Name) const;
    // Empty when not set.
    virtual Variant GetProp(std::string_view Name) const;
    virtual void SetProp(std::string_view Name, const Variant& Value);
    // Component-valued properties (DataSource, PopupMenu ...); cleared when the
    // component goes.
    TComponent* GetComponentProp(std::string_view Name) const;
    void SetComponentProp(std::string_view Name, TComponent* Value);
    // Whether Name holds a component reference (set, or cleared since).
    bool IsComponentProp(std::string_view Name) const;
    // Names of the set values and component references, in the order first set.
    std::vector<String> PropNames() const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    struct TPropEntry {
        String Name;
        Variant Value;
        TComponent* Component = nullptr;
        bool IsComponent = false;
    };
    TPropEntry* FindEntry(std::string_view Name);
    const TPropEntry* FindEntry(std::string_view Name) const;
    TPropEntry& Entry(std::string_view Name);

    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    TSimControl* FParent = nullptr;
    std::vector<TSimControl*> FControls;
    std::vector<TPropEntry> FProps;
};

} // namespace zemfa
