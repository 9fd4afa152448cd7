/*
 * Cancellation moves the state from ctsInited through ctsNotifying to ctsCanceled, and ReInit
 * takes it back. State, callback list and event live in a shared block whose lock guards the state
 * and the list. Cancel signals the event and takes the list under the lock, then runs the
 * callbacks without it and raises their failures at the end. Delay sleeps on the same event and
 * reads the state after waking to tell a cancellation from another signal.
 */
#include "foundation/CancellationToken.h"

#include "foundation/BoxwoodExceptions.h"

#include <algorithm>

namespace zemfa {

namespace {

[[noreturn]] void RaiseCanceled() {
    throw OperationCanceledException("Operation canceled");
}

} // namespace

TOxCancellationToken::TOxCancellationToken() : FShared(std::make_shared<TShared>()) {
    FShared->FWaiter = CreateEvent(false);
}

TOxCancellationToken::~TOxCancellationToken() {
    {
        std::lock_guard Guard(FShared->FLock);
        // Set before the signal, so that a woken waiter sees it and leaves the event signaled for
        // the others.
        FShared->FDestroyed = true;
    }
    FShared->FWaiter->SetEvent();
}

void TOxCancellationToken::Register(const TMethod& Callback) {
    if (!Callback.Assigned()) return;
    {
        std::lock_guard Guard(FShared->FLock);
        // Testing and adding under one lock means a callback is either in the list before Cancel
        // takes it or called below; it cannot be missed.
        if (FShared->FState == ctsInited) {
            auto& List = FShared->FOnCancelEventList;
            if (std::find(List.begin(), List.end(), Callback) == List.end())
                List.push_back(Callback);
            return;
        }
    }
    // Runs on the registering thread with the lock released, so the callback may use the token;
    // its exception goes straight to the caller of Register.
    Callback();
}

void TOxCancellationToken::Unregister(const TMethod& Callback) {
    if (!Callback.Assigned()) return;
    std::lock_guard Guard(FShared->FLock);
    auto& List = FShared->FOnCancelEventList;
    // Once Cancel has taken the list nothing is found here, and the callback may still run after
    // Unregister returns.
    const auto Found = std::find(List.begin(), List.end(), Callback);
    if (Found != List.end()) List.erase(Found);
}

void TOxCancellationToken::Cancel() {
    NotifyOnCancelEvents();
}

void TOxCancellationToken::NotifyOnCancelEvents() {
    // A callback may destroy the token; the shared state outlives it here.
    const std::shared_ptr<TShared> Shared = FShared;
    TMethodArray Callbacks;
    {
        std::lock_guard Guard(Shared->FLock);
        // A second Cancel returns at once, even while the first is still running callbacks.
        if (Shared->FState != ctsInited) return;
        // A waiter woken here needs the lock before it reads the state, so it sees ctsNotifying
        // although that is set afterwards.
        Shared->FWaiter->SetEvent();
        Shared->FState = ctsNotifying;
        Callbacks.swap(Shared->FOnCancelEventList);
    }
    ExceptionArray Failures;
    for (const TMethod& Callback : Callbacks) {
        try {
            Callback();
        } catch (const Exception& E) {
            // Stored as a copy, so that one failing callback does not stop the rest.
            Failures.push_back(CloneException(E));
        } catch (const std::exception& E) {
            Failures.push_back(std::make_shared<Exception>(E.what()));
        } catch (...) {
            Failures.push_back(std::make_shared<Exception>("Unknown error in a cancel callback"));
        }
    }
    {
        std::lock_guard Guard(Shared->FLock);
        Shared->FState = ctsCanceled;
    }
    // Raised last, when the token is already ctsCanceled.
    if (!Failures.empty()) throw AggregateException(Failures);
}

bool TOxCancellationToken::IsCancellationRequested() const {
    return State() != ctsInited;
}

void TOxCancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) RaiseCanceled();
}

void TOxCancellationToken::Delay(uint32_t Timeout) {
    ThrowIfCancellationRequested();
    // Only the local reference is used after the wait: the token may be gone by then.
    const std::shared_ptr<TShared> Shared = FShared;
    Shared->Waiting.fetch_add(1);
    const TWaitResult Result = Shared->FWaiter->WaitFor(Timeout);
    Shared->Waiting.fetch_sub(1);
    // A wait that runs out returns normally, without looking at the state.
    if (Result != wrSignaled) return;
    std::lock_guard Guard(Shared->FLock);
    if (Shared->FState != ctsInited) RaiseCanceled();
    // Clears a signal that came without a cancellation, so that the next Delay really waits.
    if (!Shared->FDestroyed) Shared->FWaiter->ResetEvent();
}

void TOxCancellationToken::ReInit() {
    std::lock_guard Guard(FShared->FLock);
    FShared->FState = ctsInited;
    FShared->FOnCancelEventList.clear();
    // Reset under the lock, so that a Cancel cannot slip in between and lose its signal.
    FShared->FWaiter->ResetEvent();
}

TOxCancellationTokenState TOxCancellationToken::State() const {
    std::lock_guard Guard(FShared->FLock);
    return FShared->FState;
}

} // namespace zemfa
