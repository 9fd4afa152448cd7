/*
 * Maps increasing integers to object pointers under one mutex, so a handle is a table key cast to
 * a pointer, not an address to dereference. The table does not own its targets. Its lock is
 * released before the caller uses the pointer it got, so keeping the object alive is up to the
 * caller.
 */
#include "framework/MemUtils.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

namespace zemfa {

namespace {

struct TGCHandleTable {
    std::mutex Lock;
    std::unordered_map<uintptr_t, TObject*> Targets;
    uintptr_t LastHandle = 0;
};

// Never destroyed: the client library may call back while the program ends, after
// the static objects are gone.
TGCHandleTable& Table() {
    alignas(TGCHandleTable) static unsigned char Storage[sizeof(TGCHandleTable)];
    static TGCHandleTable* const Instance = new (Storage) TGCHandleTable();
    return *Instance;
}

} // namespace

TGCHandle AllocGCHandle(TObject* Target) {
    TGCHandleTable& T = Table();
    const std::lock_guard<std::mutex> Guard(T.Lock);
    // Incremented before use, so the first handle is 1 and not null.
    const uintptr_t Handle = ++T.LastHandle;
    T.Targets.emplace(Handle, Target);
    return reinterpret_cast<TGCHandle>(Handle);
}

TObject* GetGCHandleTarget(TGCHandle Handle) {
    TGCHandleTable& T = Table();
    const std::lock_guard<std::mutex> Guard(T.Lock);
    const auto Found = T.Targets.find(reinterpret_cast<uintptr_t>(Handle));
    return Found == T.Targets.end() ? nullptr : Found->second;
}

void FreeGCHandle(TGCHandle Handle) {
    TGCHandleTable& T = Table();
    const std::lock_guard<std::mutex> Guard(T.Lock);
    T.Targets.erase(reinterpret_cast<uintptr_t>(Handle));
}

} // namespace zemfa
