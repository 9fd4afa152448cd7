// A Firebird root folder of the test program's own for the embedded engine, so that
// the engine's log file is the test's and nothing else on the machine writes to it.
// It must be made before the engine first runs in the process (the engine reads its
// place once) and lives as long as the engine may run.
#pragma once

#include "support/TempDir.h"

#include <string>

namespace zemfa::test {

class PrivateFirebirdRoot {
public:
    // Sets FIREBIRD, FIREBIRD_LOCK and FIREBIRD_BOOT_BUILD for this process; the
    // packaged engine modules serve it.
    PrivateFirebirdRoot();
    PrivateFirebirdRoot(const PrivateFirebirdRoot&) = delete;
    PrivateFirebirdRoot& operator=(const PrivateFirebirdRoot&) = delete;

    const std::string& Path() const { return FDir.Path(); }
    // Replaces the engine's log file with Text, byte for byte.
    void WriteLog(const std::string& Text) const;

private:
    TempDir FDir;
};

} // namespace zemfa::test
