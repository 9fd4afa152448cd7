// Cancellation token with registered callbacks and a cancellable wait.
#pragma once

#include "framework/ZrFunctions.h"
#include "rtl/SyncObjs.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

enum TOxCancellationTokenState { ctsInited, ctsNotifying, ctsCanceled };

using TMethodArray = std::vector<TMethod>;

// Shared between threads: Register, Unregister, Cancel, ReInit and the state tests may
// be called from any thread. Callbacks never run under the token's lock. The token's
// state and event are shared with every thread inside Delay, so destroying the token
// while another thread waits is safe: the waiter wakes and returns.
class TOxCancellationToken : public TObject {
public:
    TOxCancellationToken();
    TOxCancellationToken(const TOxCancellationToken&) = delete;
    TOxCancellationToken& operator=(const TOxCancellationToken&) = delete;
    // Wakes every thread in Delay.
    ~TOxCancellationToken() override;

    // Adds Callback unless an equal one is registered; once cancellation has begun the
    // callback is called at once instead.
    void Register(const TMethod& Callback);
    // Removes the first equal callback.
    void Unregister(const TMethod& Callback);
    // Calls the callbacks once in registration order; their failures are raised
    // together afterwards as one AggregateException.
    void Cancel();
    bool IsCancellationRequested() const;
    // OperationCanceledException "Operation canceled" once cancellation was requested.
    void ThrowIfCancellationRequested() const;
    // Waits up to Timeout milliseconds (INFINITE: no limit); raises
    // OperationCanceledException when woken by Cancel.
    void Delay(uint32_t Timeout);
    bool CanBeCanceled() const { return true; }
    // Back to ctsInited with no callbacks.
    void ReInit();

    TOxCancellationTokenState State() const;
    // Number of threads waiting in Delay.
    int32_t WaitingCount() const { return FShared->Waiting.load(); }

private:
    struct TShared {
        mutable std::mutex FLock;
        TOxCancellationTokenState FState = ctsInited;
        TMethodArray FOnCancelEventList;
        std::shared_ptr<TEvent> FWaiter;
        bool FDestroyed = false;
        std::atomic<int32_t> Waiting{0};
    };

    void NotifyOnCancelEvents();

    std::shared_ptr<TShared> FShared;
};

} // namespace zemfa
