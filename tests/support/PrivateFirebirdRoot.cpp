#include "support/PrivateFirebirdRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zemfa::test {

namespace {

void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
    if (!Out.flush()) throw std::runtime_error("cannot write " + Path);
}

} // namespace

PrivateFirebirdRoot::PrivateFirebirdRoot() {
    const std::string Packaged = ZEMFA_FIREBIRD_ROOT;
    // Firebird takes a module only under the very path it loads it from: the engine is
    // named by its packaged place, not reached through a link in this folder.
    WriteFile(FDir.File("plugins.conf"),
              "Plugin = Engine12 {\n\tModule = " + Packaged + "/plugins/libEngine12\n}\n");
    std::filesystem::create_symlink(Packaged + "/firebird.msg", FDir.File("firebird.msg"));
    std::filesystem::create_directory(FDir.File("lock"));
    // Only a boot build takes its log folder (and every other one) from FIREBIRD.
    setenv("FIREBIRD", Path().c_str(), 1);
    setenv("FIREBIRD_LOCK", FDir.File("lock").c_str(), 1);
    setenv("FIREBIRD_BOOT_BUILD", "1", 1);
}

void PrivateFirebirdRoot::WriteLog(const std::string& Text) const {
    WriteFile(FDir.File("firebird3.0.log"), Text);
}

} // namespace zemfa::test
