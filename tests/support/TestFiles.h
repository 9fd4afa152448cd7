// Which tests of a test executable belong to which test file: the files of one
// folder share an executable, and each file's tests run as a program of their own.
#pragma once

#include <string>

namespace zemfa::test {

// The gtest filter naming every test defined in NAME.cpp (NAME without folder or
// extension); "" when the executable has none.
std::string FilterOfFile(const std::string& Name);

// True when this run takes a test defined in the source file Path (a __FILE__):
// set-up shared by a file's tests happens only where they run. Valid once the
// tests are filtered, as in a global environment's SetUp.
bool RunsTestsOf(const char* Path);

} // namespace zemfa::test
