/*
 * Moves whole files and folder trees between disk and memory in binary mode, so line ends and zero
 * bytes stay as they are.
 */
#include "support/FileTree.h"

#include <fstream>
#include <sstream>

namespace zemfa::test {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

void WriteAll(const fs::path& File, const std::string& Data) {
    // A bare name such as "x.txt" has no parent, and create_directories must not be given an empty
    // path.
    if (File.has_parent_path()) fs::create_directories(File.parent_path());
    // The temporary stream closes at the end of the statement, so the data has left its buffer
    // before the function returns.
    std::ofstream(File, std::ios::binary) << Data;
}

std::map<std::string, std::string> ReadTree(const fs::path& Root) {
    std::map<std::string, std::string> Files;
    if (!fs::exists(Root)) return Files;
    for (const auto& Entry : fs::recursive_directory_iterator(Root))
        if (Entry.is_regular_file())
            Files[fs::relative(Entry.path(), Root).generic_string()] = ReadAll(Entry.path());
    return Files;
}

} // namespace zemfa::test
