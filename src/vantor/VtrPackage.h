// The tool window's package as the environment loads it: the initialisation parts of its
// units in a fixed order, each once per process, and their finalisation parts in reverse.
#pragma once

#include "idesim/SimIde.h"
#include "rtl/System.h"

namespace zemfa {

class TClock;

// "Vantor" + the environment's package suffix + ".bpl".
String VtrPackageFileName();

class TVtrPackage {
public:
    // Clock null: the default clock (the services proxy's timers).
    explicit TVtrPackage(TClock* Clock = nullptr) : FClock(Clock) {}
    // Unloads when still loaded.
    ~TVtrPackage();
    TVtrPackage(const TVtrPackage&) = delete;
    TVtrPackage& operator=(const TVtrPackage&) = delete;

    // Runs the initialisation part of every unit not yet initialised in this process;
    // a second Load of the same object does nothing. Never raises.
    void Load();
    // Runs the finalisation part of every unit that no other loaded package still
    // uses, in reverse order. Never raises.
    void Unload();
    bool Loaded() const { return FLoaded; }

    // The package as the simulated environment takes it: Load, Register, and at unload
    // Unload. The object must outlive its loaded state in the environment.
    ide::TPackage ForEnvironment();

private:
    TClock* FClock;
    bool FLoaded = false;
};

} // namespace zemfa
