/*
 * TEvent keeps a flag under a mutex and lets threads wait on a condition variable until that flag
 * is set or their time runs out.
 */
#include "rtl/SyncObjs.h"

#include <chrono>

namespace zemfa {

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignaled = true;
    }
    if (FManualReset) {
        FCondition.notify_all();
    } else {
        FCondition.notify_one();
    }
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout) {
    std::unique_lock<std::mutex> lock(FMutex);
    const auto signaled = [this] { return FSignaled; };
    if (Timeout == INFINITE) {
        FCondition.wait(lock, signaled);
    } else if (!FCondition.wait_for(lock, std::chrono::milliseconds(Timeout), signaled)) {
        return wrTimeout;
    }
    // Still under the lock, so one waiter alone takes an auto-reset signal.
    if (!FManualReset) FSignaled = false;
    return wrSignaled;
}

} // namespace zemfa
