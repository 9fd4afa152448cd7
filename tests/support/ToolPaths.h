#pragma once
#include <string>

namespace zemfa::test {

// A program of the build's tools folder (zemfa-reg, ZemfaSetup, ...).
inline std::string ToolPath(const std::string& Name) {
    return std::string(ZEMFA_TOOLS_DIR) + "/" + Name;
}

// A file under tests/, such as "setup/data/registry.reg".
inline std::string TestDataPath(const std::string& Relative) {
    return std::string(ZEMFA_TESTS_DIR) + "/" + Relative;
}

} // namespace zemfa::test
