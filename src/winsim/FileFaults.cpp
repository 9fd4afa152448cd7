/*
 * Holds one process-wide fault setting, its operation counter and its struck flag behind a mutex,
 * with an atomic flag in front as a quick gate. A fault arrives directly or as environment text,
 * which is parsed before the shared state changes. Each later operation passes the gate, takes the
 * lock, raises the counter and compares it with the fault's position to get 0 or an errno value.
 */
#include "winsim/FileFaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace zemfa {

namespace {

struct TFaultState {
    std::mutex Lock;
    TFileFault Fault;
    int64_t Count = 0;
    bool Struck = false;
};

TFaultState& State() {
    static TFaultState S;
    return S;
}

// Switched off (the normal case) the check is one relaxed load.
std::atomic<bool> Armed{false};

bool AddsData(TFileOp Op) {
    return Op == TFileOp::Create || Op == TFileOp::Write || Op == TFileOp::Sync ||
           Op == TFileOp::MakeFolder;
}

} // namespace

void SetFileFault(const TFileFault& Fault) {
    TFaultState& S = State();
    const std::lock_guard<std::mutex> Guard(S.Lock);
    S.Fault = Fault;
    S.Count = 0;
    S.Struck = false;
    // Set last and still under the lock: an operation that sees the flag waits for the lock and
    // then finds the new fault with a fresh counter.
    Armed = Fault.Kind != TFileFaultKind::None;
}

bool ParseFileFault(const String& Text, TFileFault& Fault) {
    const size_t Colon = Text.find(':');
    if (Colon == String::npos) return false;
    const String Kind = Text.substr(0, Colon);
    char* End = nullptr;
    const long long At = std::strtoll(Text.c_str() + Colon + 1, &End, 10);
    // Refuses "fail:" (no digits read), "fail:3x" (text left over) and "fail:0" (counting starts
    // at 1).
    if (End == Text.c_str() + Colon + 1 || *End != '\0' || At < 1) return false;
    // Overwritten before the word is checked, so the content is of no use after False.
    Fault = TFileFault();
    Fault.At = At;
    if (Kind == "fail")
        Fault.Kind = TFileFaultKind::Fail;
    else if (Kind == "full")
        Fault.Kind = TFileFaultKind::DiskFull;
    else if (Kind == "stop")
        Fault.Kind = TFileFaultKind::Stop;
    else if (Kind == "kill")
        Fault.Kind = TFileFaultKind::Kill;
    else
        return false;
    return true;
}

bool UseEnvironmentFileFault() {
    const char* Text = std::getenv("ZEMFA_TEST_FILE_FAULT");
    if (Text == nullptr || *Text == '\0') return true;
    TFileFault Fault;
    if (!ParseFileFault(Text, Fault)) return false;
    SetFileFault(Fault);
    return true;
}

int64_t FileOperationCount() {
    TFaultState& S = State();
    const std::lock_guard<std::mutex> Guard(S.Lock);
    return S.Count;
}

bool FileFaultStruck() {
    TFaultState& S = State();
    const std::lock_guard<std::mutex> Guard(S.Lock);
    return S.Struck;
}

int FileOperation(TFileOp Op) {
    if (!Armed.load(std::memory_order_relaxed)) return 0;
    TFaultState& S = State();
    const std::lock_guard<std::mutex> Guard(S.Lock);
    const int64_t K = ++S.Count;
    const TFileFault& F = S.Fault;
    // With At = 3, operations 1 and 2 leave here and the third reaches the switch.
    if (K < F.At) return 0;
    switch (F.Kind) {
    case TFileFaultKind::None:
        return 0;
    case TFileFaultKind::Fail:
        if (K != F.At) return 0;
        S.Struck = true;
        return F.Error;
    case TFileFaultKind::DiskFull:
        if (!AddsData(Op)) return 0;
        S.Struck = true;
        return ENOSPC;
    case TFileFaultKind::Stop:
        S.Struck = true;
        return EIO;
    case TFileFaultKind::Kill:
        std::raise(SIGKILL);
        return EIO;
    }
    return 0;
}

} // namespace zemfa
