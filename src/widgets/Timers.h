// Time for the headless widgets: a virtual clock that moves only when told to, and
// timers that fire only from TClock::Advance, in due order. Nothing runs on its own.
#pragma once

#include "rtl/Classes.h"
#include "rtl/Component.h"

#include <vector>

namespace zemfa {

class TTimer;

class TClock {
public:
    TClock() = default;
    ~TClock();
    TClock(const TClock&) = delete;
    TClock& operator=(const TClock&) = delete;

    // The clock that timers use unless given another one.
    static TClock& Default();

    // Milliseconds since the clock was made.
    uint64_t Now() const { return FNow; }
    // Moves the clock by Ms, firing every timer that falls due on the way: earliest due
    // first, timers due at the same moment in the order they were armed. Now() is the
    // due time while a handler runs. A handler may arm, stop or free timers and may call
    // Advance itself (the inner call moves the clock further first). A handler's
    // exception ends the call with the clock at that moment; the timer stays armed.
    void Advance(uint64_t Ms);
    // Armed timers.
    int32_t PendingCount() const { return static_cast<int32_t>(FTimers.size()); }

private:
    friend class TTimer;
    struct TEntry {
        TTimer* Timer;
        uint64_t Due;
        uint64_t Sequence;
    };
    void Arm(TTimer* Timer, uint64_t Due);
    void Disarm(TTimer* Timer) noexcept;
    void Forget(TTimer* Timer) noexcept;

    uint64_t FNow = 0;
    uint64_t FSequence = 0;
    std::vector<TEntry> FTimers;
    // Every timer attached, armed or not: each is told when the clock goes.
    std::vector<TTimer*> FAttached;
};

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    void BeforeDestruction() override;

    // Default TClock::Default(); switching clocks keeps the settings and re-arms.
    TClock* Clock() const { return FClock; }
    void SetClock(TClock* Value);

    // Default True. Arming runs from the moment the timer is enabled or its interval
    // or handler changes: each restarts the count.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // Milliseconds, default 1000; 0 keeps the timer from firing.
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t Value);
    // A timer without a handler is not armed.
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);
    // Times the handler ran.
    int32_t FireCount() const { return FFireCount; }

private:
    friend class TClock;
    void UpdateTimer();
    void Fire();

    TClock* FClock = nullptr;
    bool FEnabled = true;
    uint32_t FInterval = 1000;
    TNotifyEvent FOnTimer;
    int32_t FFireCount = 0;
};

} // namespace zemfa
