/*
 * Keeps one process-wide pointer to the installed loop in an atomic, without owning the loop.
 */
#include "dbaccess/KyDelayedCalls.h"

#include <atomic>

namespace zemfa {

namespace {
std::atomic<TKyDelayedCalls*> GCurrent{nullptr};
} // namespace

TKyDelayedCalls* TKyDelayedCalls::Current() {
    return GCurrent.load();
}

void TKyDelayedCalls::SetCurrent(TKyDelayedCalls* Value) {
    GCurrent.store(Value);
}

} // namespace zemfa
