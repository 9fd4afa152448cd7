/*
 * Runs delayed calls as one-shot timers on a clock. Schedule files a timer under a new id; when it
 * fires, or Cancel comes first, the timer is disabled and moved from FTimers to FSpent, which a
 * later Schedule empties.
 */
#include "widgets/DelayedCalls.h"

#include "rtl/ScopeGuard.h"

namespace zemfa {

TClockDelayedCalls::TClockDelayedCalls(TClock& Clock) : FClock(Clock) {
    FPrevious = Current();
    SetCurrent(this);
}

TClockDelayedCalls::~TClockDelayedCalls() {
    if (Current() == this) SetCurrent(FPrevious);
}

uint64_t TClockDelayedCalls::Schedule(uint32_t Ms, std::function<void()> Call) {
    // The closure of a running call lives in its timer, so spent timers are freed only when
    // FFiring shows no call on the stack.
    if (FFiring == 0) FSpent.clear();
    const uint64_t Id = ++FNextId;
    auto Timer = MakeComponent<TTimer>();
    Timer->SetClock(&FClock);
    // A zero interval never fires: the shortest delay stands for "at the next turn".
    Timer->SetInterval(Ms == 0 ? 1 : Ms);
    Timer->SetOnTimer([this, Id, Call = std::move(Call)](TObject*) {
        Fire(Id);
        ++FFiring;
        const TScopeGuard Done([this] { --FFiring; });
        Call();
    });
    FTimers.emplace(Id, std::move(Timer));
    return Id;
}

void TClockDelayedCalls::Fire(uint64_t Id) {
    auto It = FTimers.find(Id);
    if (It == FTimers.end()) return;
    It->second->SetEnabled(false);
    FSpent.push_back(std::move(It->second));
    FTimers.erase(It);
}

void TClockDelayedCalls::Cancel(uint64_t Id) noexcept {
    auto It = FTimers.find(Id);
    if (It == FTimers.end()) return;
    It->second->SetEnabled(false);
    FSpent.push_back(std::move(It->second));
    FTimers.erase(It);
}

} // namespace zemfa
