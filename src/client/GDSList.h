// The process-wide list of client-library objects, one per library file, and the
// start-up and shutdown of the binding.
#pragma once

#include "client/GDS.h"

#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

class TGDSList {
public:
    TGDSList() = default;
    // Clears the list; a notification that raises here is dropped.
    ~TGDSList();
    TGDSList(const TGDSList&) = delete;
    TGDSList& operator=(const TGDSList&) = delete;

    // The shared object for LibFile, created, loaded and bound on the first request
    // while the list is locked. Never null: raises when the library cannot be loaded.
    TGDS* GetGDS(const String& LibFile);
    // The first object whose file matches LibFile (trimmed, letter case ignored), or for
    // an empty name the first object of all; null when there is none.
    TGDS* FindGDS(const String& LibFile);
    // Destroys every object, first created first, each after its notifications.
    void Clear();
    int32_t Count();

    // The list with its lock held until UnlockList.
    std::vector<std::unique_ptr<TGDS>>& LockList();
    void UnlockList();

private:
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TGDS>> FList;
};

// The binding's process-wide state, alive from the start-up of the first unit that
// includes this header until the shutdown of the last one.
extern TGDSList& GDSList;
// One lock around the notification lists of all library objects.
extern std::recursive_mutex& GDSNotificationSection;

// Makes the list empty itself at exit before the client libraries loaded so far shut
// down. A library installs its exit handlers when it is loaded, after our static objects
// were built, so they run first; a connection detaching afterwards calls into a library
// that is gone. Called after each load, as each load installs its handlers anew.
void ClearGDSListBeforeLibraryExit();

// Keeps the use count of the binding's start-up and shutdown: one per including unit.
class TJexCallUnit {
public:
    TJexCallUnit();
    ~TJexCallUnit();
    TJexCallUnit(const TJexCallUnit&) = delete;
    TJexCallUnit& operator=(const TJexCallUnit&) = delete;
};

static TJexCallUnit JexCallUnit;

} // namespace zemfa
