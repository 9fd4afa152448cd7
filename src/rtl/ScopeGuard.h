// The C++ form of a finally block: a cleanup that runs when the scope ends, however it
// ends.
#pragma once

#include <exception>
#include <utility>

namespace zemfa {

// Runs Cleanup at the end of the scope unless Dismiss was called. Left normally, an error
// of the cleanup reaches the caller; left by an exception, the cleanup's own error is
// dropped so that the first one is the one reported.
template <class F> class TScopeGuard {
public:
    explicit TScopeGuard(F Cleanup)
        : FCleanup(std::move(Cleanup)), FExceptions(std::uncaught_exceptions()) {}
    ~TScopeGuard() noexcept(false) {
        if (!FActive) return;
        if (std::uncaught_exceptions() == FExceptions) {
            FCleanup();
            return;
        }
        try {
            FCleanup();
        } catch (...) { // the error that unwinds the scope is the one to report
        }
    }
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;

    // The work succeeded: nothing to undo (for guards that undo a failed step).
    void Dismiss() { FActive = false; }

private:
    F FCleanup;
    int FExceptions;
    bool FActive = true;
};

} // namespace zemfa
