/*
 * Keeps what event alerters share: links to a connection and a transaction, plus two handlers
 * guarded by one mutex. Derived classes supply Start, Stop and SendEvent and can report a failure
 * through DoError. Losing the connection stops the alerter, while losing the transaction only
 * clears the pointer.
 */
#include "framework/ZrAlerter.h"

#include "framework/ZrAccess.h"

namespace zemfa {

TZrAlerter::TZrAlerter() : FEventNames(std::make_unique<TStringList>()) {}

TZrAlerter::~TZrAlerter() = default;

void TZrAlerter::SetConnection(TZrConnection* Value) {
    FConnectionLink.Set(Value != nullptr ? &Value->Links() : nullptr);
    FConnection = Value;
}

void TZrAlerter::SetTransaction(TZrTransaction* Value) {
    FTransactionLink.Set(Value != nullptr ? &Value->Links() : nullptr);
    FTransaction = Value;
}

void TZrAlerter::LinkGone(TZrLink& Link) noexcept {
    if (&Link == &FTransactionLink) {
        FTransaction = nullptr;
        return;
    }
    // Listening needs the attachment, which goes with the connection.
    try {
        // Runs while FConnection is still set, so Stop can use it; an error is dropped because
        // this function is noexcept.
        Stop();
    } catch (...) {
    }
    FConnection = nullptr;
}

bool TZrAlerter::SetProp(int32_t /*Prop*/, const Variant& /*Value*/) {
    return false;
}

bool TZrAlerter::GetProp(int32_t /*Prop*/, Variant& Value) {
    Value = Unassigned();
    return false;
}

TAlerterEventCallback TZrAlerter::GetEventCallback() const {
    const std::lock_guard<std::mutex> Guard(FHandlerLock);
    return FEventCallback;
}

void TZrAlerter::SetEventCallback(TAlerterEventCallback Value) {
    const std::lock_guard<std::mutex> Guard(FHandlerLock);
    FEventCallback = std::move(Value);
}

TAlerterErrorCallback TZrAlerter::GetOnError() const {
    const std::lock_guard<std::mutex> Guard(FHandlerLock);
    return FOnError;
}

void TZrAlerter::SetOnError(TAlerterErrorCallback Value) {
    const std::lock_guard<std::mutex> Guard(FHandlerLock);
    FOnError = std::move(Value);
}

void TZrAlerter::DoError(const Exception& E) const {
    // The copy is called with the lock released, so a handler may itself call SetOnError without
    // deadlocking.
    const TAlerterErrorCallback Handler = GetOnError();
    if (!Handler) return;
    try {
        Handler(E);
    } catch (...) {
    }
}

} // namespace zemfa
