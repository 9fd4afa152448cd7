#include "framework/SharedObject.h"

namespace zemfa {

// ---- TSharedObject ----

int32_t TSharedObject::AddRef() {
    return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TSharedObject::Release() {
    const int32_t Count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (Count == 0) delete this; // the last reference owns the object
    return Count;
}

} // namespace zemfa
