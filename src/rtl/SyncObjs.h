// Critical section and event of the class-library stand-in.
#pragma once

#include "rtl/System.h"

#include <condition_variable>
#include <mutex>

namespace zemfa {

// A recursive lock. Also a standard Lockable, so std::lock_guard and
// std::unique_lock work on it.
class TCriticalSection : public TObject {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    bool TryEnter() { return FMutex.try_lock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex FMutex;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

// A signal threads wait for. Manual reset: stays set until ResetEvent. Auto reset:
// one waiter is released and the event clears itself.
class TEvent : public TObject {
public:
    explicit TEvent(bool ManualReset = true, bool InitialState = false)
        : FManualReset(ManualReset), FSignaled(InitialState) {}

    void SetEvent();
    void ResetEvent();
    // Timeout in milliseconds; INFINITE waits for ever.
    TWaitResult WaitFor(uint32_t Timeout = INFINITE);

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FManualReset;
    bool FSignaled;
};

// The class library's simple event: manual reset, initially clear.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(true, false) {}
};

} // namespace zemfa
