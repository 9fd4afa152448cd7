#include "widgets/Timers.h"

#include <algorithm>

namespace zemfa {

TClock::~TClock() {
    // Timers outlive their clock only as disarmed timers.
    for (TTimer* T : FAttached)
        T->FClock = nullptr;
}

TClock& TClock::Default() {
    static TClock Clock;
    return Clock;
}

void TClock::Arm(TTimer* Timer, uint64_t Due) {
    Disarm(Timer);
    FTimers.push_back(TEntry{Timer, Due, FSequence++});
}

void TClock::Disarm(TTimer* Timer) noexcept {
    std::erase_if(FTimers, [&](const TEntry& E) { return E.Timer == Timer; });
}

void TClock::Forget(TTimer* Timer) noexcept {
    Disarm(Timer);
    std::erase(FAttached, Timer);
}

void TClock::Advance(uint64_t Ms) {
    const uint64_t Target = FNow + Ms;
    for (;;) {
        // Looked up afresh each time: handlers arm, disarm and free timers.
        auto Next =
            std::min_element(FTimers.begin(), FTimers.end(), [](const TEntry& A, const TEntry& B) {
                return A.Due != B.Due ? A.Due < B.Due : A.Sequence < B.Sequence;
            });
        if (Next == FTimers.end() || Next->Due > Target) break;
        TTimer* Timer = Next->Timer;
        // An inner Advance may have moved past this due time already.
        FNow = std::max(FNow, Next->Due);
        // Re-armed before the handler runs, so that the handler can stop it.
        Next->Due = FNow + Timer->FInterval;
        Next->Sequence = FSequence++;
        Timer->Fire();
    }
    FNow = std::max(FNow, Target);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    SetClock(&TClock::Default());
}

TTimer::~TTimer() {
    if (FClock != nullptr) FClock->Forget(this);
}

void TTimer::BeforeDestruction() {
    // From here on the timer never fires, also while its owner is being freed.
    if (FClock != nullptr) FClock->Forget(this);
    FClock = nullptr;
    TComponent::BeforeDestruction();
}

void TTimer::SetClock(TClock* Value) {
    if (Value == FClock) return;
    if (FClock != nullptr) FClock->Forget(this);
    FClock = Value;
    if (FClock != nullptr) FClock->FAttached.push_back(this);
    UpdateTimer();
}

void TTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(uint32_t Value) {
    if (Value == FInterval) return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (FClock == nullptr) return;
    FClock->Disarm(this);
    if (FEnabled && FInterval > 0 && FOnTimer && !InState(csDestroying))
        FClock->Arm(this, FClock->Now() + FInterval);
}

void TTimer::Fire() {
    ++FFireCount;
    // A copy: the handler may replace itself or free the timer.
    TNotifyEvent Handler = FOnTimer;
    Handler(this);
}

} // namespace zemfa
