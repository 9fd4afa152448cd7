// A value that several record buffers refer to through its handle.
#pragma once

#include "rtl/System.h"

#include <atomic>
#include <cstdint>

namespace zemfa {

// ---- Shared value objects ----

// A value that several record buffers may refer to. It starts with one reference;
// the last Release deletes it. A record slot holds the object's own pointer as its
// handle (GetGCHandle), so one slot write makes the reference.
class TSharedObject : public TObject {
public:
    TSharedObject() = default;
    TSharedObject(const TSharedObject&) = delete;
    TSharedObject& operator=(const TSharedObject&) = delete;

    // Each returns the new count; Release deletes the object when it reaches 0.
    int32_t AddRef();
    int32_t Release();
    // The class library's name for dropping one reference.
    void Free() { Release(); }
    int32_t RefCount() const { return FRefCount.load(std::memory_order_acquire); }

    void* GetGCHandle() { return this; }
    // The object behind a handle (nullptr for none).
    static TSharedObject* FromHandle(const void* Handle) {
        return static_cast<TSharedObject*>(const_cast<void*>(Handle));
    }

protected:
    ~TSharedObject() override = default;

private:
    std::atomic<int32_t> FRefCount{1};
};

} // namespace zemfa
