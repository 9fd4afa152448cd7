// A reference to a component that the component's destruction clears: what the model
// keeps of designed components, which the user may delete at any moment.
#pragma once

#include "rtl/Component.h"

#include <memory>

namespace zemfa {

class TWeakComponent {
public:
    TWeakComponent() = default;
    explicit TWeakComponent(TComponent* Component) { Reset(Component); }
    TWeakComponent(const TWeakComponent& Other) : TWeakComponent(Other.Get()) {}
    TWeakComponent& operator=(const TWeakComponent& Other) {
        Reset(Other.Get());
        return *this;
    }

    TComponent* Get() const { return FWatch ? FWatch->Target : nullptr; }
    template <class T> T* As() const { return dynamic_cast<T*>(Get()); }
    void Reset(TComponent* Component = nullptr);

private:
    // Asks the component for its free notification and forgets it on removal.
    class TWatch : public TComponent {
    public:
        explicit TWatch(TComponent* AOwner) : TComponent(AOwner) {}
        TComponent* Target = nullptr;

    protected:
        void Notification(TComponent* AComponent, TOperation Operation) override {
            if (Operation == opRemove && AComponent == Target) Target = nullptr;
            TComponent::Notification(AComponent, Operation);
        }
    };
    TComponentPtr<TWatch> FWatch;
};

inline void TWeakComponent::Reset(TComponent* Component) {
    if (Component == nullptr) {
        FWatch.reset();
        return;
    }
    if (!FWatch) FWatch = MakeComponent<TWatch>();
    if (FWatch->Target != nullptr) FWatch->RemoveFreeNotification(FWatch->Target);
    FWatch->Target = Component;
    FWatch->FreeNotification(Component);
}

} // namespace zemfa
