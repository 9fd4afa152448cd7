// Files and folders as bytes, for comparing what a program left with what it was given.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zemfa::test {

// The whole file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& File);
// Writes the file, creating its folders.
void WriteAll(const std::filesystem::path& File, const std::string& Data);
// Relative path ('/' between names) -> bytes of every file below Root, hidden ones
// included; empty when Root is missing.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& Root);

} // namespace zemfa::test
