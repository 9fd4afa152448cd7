// The headless widgets' loop as the library's delayed calls: each call is a timer on a
// clock, fired when the clock is advanced past it.
#pragma once

#include "dbaccess/KyDelayedCalls.h"
#include "widgets/Timers.h"

#include <map>
#include <vector>

namespace zemfa {

class TClockDelayedCalls : public TKyDelayedCalls {
public:
    // Installs itself as the current delayed calls while it lives.
    explicit TClockDelayedCalls(TClock& Clock = TClock::Default());
    ~TClockDelayedCalls() override;
    TClockDelayedCalls(const TClockDelayedCalls&) = delete;
    TClockDelayedCalls& operator=(const TClockDelayedCalls&) = delete;

    uint64_t Schedule(uint32_t Ms, std::function<void()> Call) override;
    void Cancel(uint64_t Id) noexcept override;
    // Calls scheduled and not yet run.
    size_t PendingCount() const { return FTimers.size(); }

private:
    void Fire(uint64_t Id);

    TClock& FClock;
    TKyDelayedCalls* FPrevious = nullptr;
    uint64_t FNextId = 0;
    std::map<uint64_t, TComponentPtr<TTimer>> FTimers;
    // Fired calls' timers, freed once no handler runs: a timer outlives its handler.
    std::vector<TComponentPtr<TTimer>> FSpent;
    int32_t FFiring = 0;
};

} // namespace zemfa
