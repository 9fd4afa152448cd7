#include "framework/ZrAlerter.h"

namespace zemfa {

TZrAlerter::TZrAlerter() : FEventNames(std::make_unique<TStringList>()) {}

TZrAlerter::~TZrAlerter() = default;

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
    const TAlerterErrorCallback Handler = GetOnError();
    if (!Handler) return;
    try {
        Handler(E);
    } catch (...) {
    }
}

} // namespace zemfa
