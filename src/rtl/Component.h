// TComponent of the class-library stand-in: owner and owned components, component
// state, free notifications, loading, and two-phase creation so that a base class can
// reach the overridable factories of its subclass.
#pragma once

#include "rtl/Classes.h"

#include <memory>
#include <utility>
#include <vector>

namespace zemfa {

enum TOperation : uint8_t { opInsert = 0, opRemove = 1 };

using TComponentState = uint8_t;
inline constexpr TComponentState csLoading = 0x01;
inline constexpr TComponentState csReading = 0x02;
inline constexpr TComponentState csDesigning = 0x04;
inline constexpr TComponentState csDestroying = 0x08;

class TComponent;

// A reference to a component that the component's destruction clears. It asks for no
// free notification: the component keeps its weak references in a list of their own,
// so that a reference costs neither a receiver component nor a table entry.
class TWeakComponent {
public:
    TWeakComponent() = default;
    explicit TWeakComponent(TComponent* Component) { Reset(Component); }
    TWeakComponent(const TWeakComponent& Other) : TWeakComponent(Other.Get()) {}
    TWeakComponent& operator=(const TWeakComponent& Other) {
        Reset(Other.Get());
        return *this;
    }
    ~TWeakComponent() { Reset(); }

    TComponent* Get() const { return FTarget; }
    template <class T> T* As() const { return dynamic_cast<T*>(Get()); }
    void Reset(TComponent* Component = nullptr);

private:
    friend class TComponent;
    TComponent* FTarget = nullptr;
    // The other references to the same component.
    TWeakComponent* FPrev = nullptr;
    TWeakComponent* FNext = nullptr;
};

ZEMFA_EXCEPTION_CLASS(EComponentError, Exception);
inline constexpr const char* SInvalidName = "'%s' is not a valid component name";
inline constexpr const char* SDuplicateName = "A component named %s already exists";

// Frees a component the way its owner would: BeforeDestruction while the dynamic type
// is whole, then the destructor.
struct TComponentDeleter {
    void operator()(TComponent* Component) const noexcept;
};
// A component without an owner.
template <class T> using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;

class TComponent : public TPersistent {
public:
    // Create components through NewComponent / MakeComponent: they run AfterConstruction.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    // Names: empty, or an identifier unique (ignoring case) among the owner's components;
    // a bad or taken name raises EComponentError and leaves the old one.
    const String& Name() const { return FName; }
    void SetName(const String& NewName);
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }
    // The owned component of that name (ignoring case), or nullptr.
    TComponent* FindComponent(std::string_view AName) const;
    // Counts the renames of components without an owner (forms, data modules), so that
    // an index of their names knows when it is stale.
    static uint64_t OwnerlessRenameCount();
    int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
    TComponent* Components(int32_t Index) const;

    TComponentState ComponentState() const { return FComponentState; }
    bool InState(TComponentState Flags) const { return (FComponentState & Flags) != 0; }
    // What a designer sets on the components it shows.
    void SetDesigning(bool Value);

    // The loading bracket of a stored form: csLoading and csReading while the
    // properties are read; EndReading when they are (the other components of the form
    // may still be reading); EndLoading calls Loaded once, then the state is clear again.
    void BeginLoading();
    void EndReading();
    void EndLoading();

    // Asks for Notification(this, opRemove) on Component when this one goes.
    void FreeNotification(TComponent* Component);
    void RemoveFreeNotification(TComponent* Component);

    // Runs BeforeDestruction, then destroys the component; its errors are dropped.
    void Free() noexcept;

    // Second phase of creation: the dynamic type is whole, so overrides are reached.
    virtual void AfterConstruction() {}
    // First phase of destruction, while the dynamic type is whole. Overrides do their
    // own clean-up first and call the base last; the base frees the owned components
    // and tells the components that asked for it.
    virtual void BeforeDestruction();

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    virtual void Loaded();

private:
    friend struct TComponentDeleter;
    friend class TWeakComponent;
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component);
    void DestroyComponents() noexcept;
    void NotifyRemoval() noexcept;
    void ClearWeakReferences() noexcept;
    void AddNotify(TComponent* Component);
    void EraseNotify(TComponent* Component) noexcept;
    bool HasNotify(TComponent* Component) const;

    // Both kept small unless a component has many: a large form's names and a shared
    // free-notification receiver must not cost a scan per look-up or removal.
    struct TNameIndex;
    struct TNotifyIndex;

    TComponent* FOwner = nullptr;
    String FName;
    intptr_t FTag = 0;
    TComponentState FComponentState = 0;
    // Owned: freed with this component.
    std::vector<TComponent*> FComponents;
    // Owned components by name, built once there are many of them.
    mutable std::unique_ptr<TNameIndex> FNameIndex;
    // Both directions: each side forgets the other when either goes. Kept in the order
    // of the requests, which is the order of the notifications; once indexed, removed
    // ones leave null holes until they are squeezed out.
    std::vector<TComponent*> FFreeNotifies;
    // Positions in FFreeNotifies, once there are many.
    std::unique_ptr<TNotifyIndex> FNotifyIndex;
    // The first of the weak references to this component.
    TWeakComponent* FWeakReferences = nullptr;
    bool FRemovalNotified = false;
};

// A component owned by Owner (which must be given); the owner frees it.
template <class T, class... Args> T* NewComponent(TComponent* Owner, Args&&... A) {
    if (Owner == nullptr) throw EInvalidOperation("NewComponent needs an owner");
    TComponentPtr<T> Component(new T(Owner, std::forward<Args>(A)...));
    Component->AfterConstruction();
    return Component.release();
}

// A component without an owner, freed by the returned pointer.
template <class T, class... Args> TComponentPtr<T> MakeComponent(Args&&... A) {
    TComponentPtr<T> Component(new T(nullptr, std::forward<Args>(A)...));
    Component->AfterConstruction();
    return Component;
}

} // namespace zemfa
