#include "client/GDSList.h"

#include "rtl/SysUtils.h"

#include <cstdlib>
#include <new>

namespace zemfa {

namespace {

// Storage that the first unit start constructs and the last unit end destroys, so the
// list outlives every unit that uses it whatever the order of static destruction.
union TJexCallState {
    constexpr TJexCallState() : Unused() {}
    ~TJexCallState() {}

    char Unused;
    struct {
        TGDSList List;
        std::recursive_mutex NotificationSection;
    } Objects;
};

constinit TJexCallState State;
constinit int UseCount = 0;

} // namespace

constinit TGDSList& GDSList = State.Objects.List;
constinit std::recursive_mutex& GDSNotificationSection = State.Objects.NotificationSection;

namespace {

void ClearGDSListAtExit() {
    if (UseCount == 0) return;
    try {
        // Connections roll back and detach while the libraries still work.
        GDSList.Clear();
    } catch (...) { // exit goes on; the list's destructor drops what is left
    }
}

} // namespace

void ClearGDSListBeforeLibraryExit() {
    std::atexit(&ClearGDSListAtExit);
}

TJexCallUnit::TJexCallUnit() {
    // No library is loaded at start, and the process locale is left alone.
    if (UseCount++ == 0) new (&State.Objects) decltype(State.Objects)();
}

TJexCallUnit::~TJexCallUnit() {
    if (--UseCount == 0) {
        GDSList.~TGDSList();
        GDSNotificationSection.~recursive_mutex();
    }
}

TGDSList::~TGDSList() {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    // Each object still calls its notifications from its destructor, dropping errors.
    while (!FList.empty())
        FList.erase(FList.begin());
}

std::vector<std::unique_ptr<TGDS>>& TGDSList::LockList() {
    FLock.lock();
    return FList;
}

void TGDSList::UnlockList() {
    FLock.unlock();
}

TGDS* TGDSList::FindGDS(const String& LibFile) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    const String Name = Trim(LibFile);
    for (const auto& GDS : FList)
        if (Name.empty() || SameText(GDS->GDSDLL, Name)) return GDS.get();
    return nullptr;
}

TGDS* TGDSList::GetGDS(const String& LibFile) {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    if (TGDS* Found = FindGDS(LibFile)) return Found;
    FList.push_back(std::make_unique<TGDS>(LibFile));
    return FList.back().get();
}

void TGDSList::Clear() {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    while (!FList.empty()) {
        FList.front()->CallNotifications();
        FList.erase(FList.begin());
    }
}

int32_t TGDSList::Count() {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    return static_cast<int32_t>(FList.size());
}

} // namespace zemfa
