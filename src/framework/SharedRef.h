// One reference to a shared value object, held for a scope or an owner and dropped when
// the holder goes.
#pragma once

#include "framework/SharedObject.h"

#include <utility>

namespace zemfa {

template <class T> class TSharedRef {
public:
    TSharedRef() = default;
    // Takes over a reference that the caller owns, such as the one a new object starts with.
    explicit TSharedRef(T* Object) noexcept : FObject(Object) {}
    TSharedRef(const TSharedRef& Other) noexcept : FObject(Other.FObject) {
        if (FObject != nullptr) FObject->AddRef();
    }
    TSharedRef(TSharedRef&& Other) noexcept : FObject(std::exchange(Other.FObject, nullptr)) {}
    TSharedRef& operator=(TSharedRef Other) noexcept {
        std::swap(FObject, Other.FObject);
        return *this;
    }
    ~TSharedRef() {
        if (FObject != nullptr) FObject->Release();
    }

    // A new reference to an object that others hold.
    static TSharedRef AddRefOf(T* Object) {
        if (Object != nullptr) Object->AddRef();
        return TSharedRef(Object);
    }

    T* Get() const noexcept { return FObject; }
    T* operator->() const noexcept { return FObject; }
    T& operator*() const noexcept { return *FObject; }
    explicit operator bool() const noexcept { return FObject != nullptr; }
    // Hands the reference over to the caller, who then releases it.
    T* Detach() noexcept { return std::exchange(FObject, nullptr); }

private:
    T* FObject = nullptr;
};

// A new shared object, its first reference held.
template <class T, class... A> TSharedRef<T> MakeSharedObject(A&&... Args) {
    return TSharedRef<T>(new T(std::forward<A>(Args)...));
}

} // namespace zemfa
