/*
 * Makes the folder with mkdtemp under the system's temporary path; the destructor deletes the
 * tree.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zemfa::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zemfa-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot create a temporary folder");
    FPath = buffer.data();
}

TempDir::~TempDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

} // namespace zemfa::test
