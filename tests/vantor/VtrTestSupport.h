// The tool window's tests: an environment of their own (registry file, program folder,
// clock) that each test sets up and takes down again, and whole-file helpers.
#pragma once

#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrUtils.h"
#include "winsim/Registry.h"

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace zemfa::test {

inline std::string ReadFileBytes(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFileBytes(const std::string& FileName, const std::string& Bytes) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    out << Bytes;
}

inline bool FileThere(const std::string& FileName) {
    return std::ifstream(FileName).good();
}

// The tool window's environment pointed into a fresh folder: registry file, program
// folder "ide/", no configuration service; everything is restored afterwards.
class TVtrTestEnvironment {
public:
    TVtrTestEnvironment() : FSaved(VtrEnvironment()) {
        VtrEnvironment() = TVtrEnvironment();
        VtrEnvironment().RegistryFileName = FDir.File("registry.reg");
        VtrEnvironment().ProgramFolder = FDir.File("ide");
        ::mkdir(FDir.File("ide").c_str(), 0755);
        SetVtrConfigurationService({});
    }
    ~TVtrTestEnvironment() {
        SetVtrConfigurationService({});
        VtrEnvironment() = FSaved;
    }
    TVtrTestEnvironment(const TVtrTestEnvironment&) = delete;
    TVtrTestEnvironment& operator=(const TVtrTestEnvironment&) = delete;

    const TempDir& Dir() const { return FDir; }
    // The registry value ConfigFilePath of the tool window's key.
    void SetConfigFilePath(const std::string& Value) {
        TRegistry registry(VtrEnvironment().RegistryFileName);
        registry.SetRootKey(HKEY_CURRENT_USER);
        registry.OpenKey(CurrentIDEInfo().VtrManRegistryKey, true);
        registry.WriteString("ConfigFilePath", Value);
    }
    // A new service made the package's one.
    TVtrConfigurationService& StartService() {
        SetVtrConfigurationService(MakeSharedObject<TVtrConfigurationService>());
        return *VtrConfigurationService();
    }

private:
    TempDir FDir;
    TVtrEnvironment FSaved;
};

} // namespace zemfa::test
