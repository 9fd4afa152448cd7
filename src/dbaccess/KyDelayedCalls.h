// Calls run after a delay by the application's own loop (a detail waiting for its master
// to settle). Without one installed nothing runs by itself: what waits runs when it is
// next needed.
#pragma once

#include <cstdint>
#include <functional>

namespace zemfa {

class TKyDelayedCalls {
public:
    virtual ~TKyDelayedCalls() = default;
    // Runs Call once, Ms milliseconds from now, on the loop's thread; the id for Cancel.
    virtual uint64_t Schedule(uint32_t Ms, std::function<void()> Call) = 0;
    // A call not yet run is dropped; an unknown id is ignored.
    virtual void Cancel(uint64_t Id) noexcept = 0;

    // The installed loop, or nullptr; the caller keeps it alive while installed, and a
    // loop taken away drops the calls it still holds (callers then forget them).
    static TKyDelayedCalls* Current();
    static void SetCurrent(TKyDelayedCalls* Value);
};

} // namespace zemfa
