// The main function of every test program. A program whose tests were all
// skipped exits with ZEMFA_TEST_SKIP_CODE, which ctest shows as skipped; a
// failure anywhere gives gtest's own non-zero code and fails the program.
//
// The test files of one folder are built into one executable; "--zemfa_file=NAME"
// runs the tests of NAME.cpp alone, as that file's own program did. ctest runs each
// file so. An explicit --gtest_filter picks tests across the files instead.
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Takes "--zemfa_file=NAME" out of the arguments and returns NAME ("" without it).
std::string TakeFileFlag(int& argc, char** argv) {
    static const char Flag[] = "--zemfa_file=";
    std::string File;
    int Kept = 1;
    for (int I = 1; I < argc; ++I) {
        if (std::strncmp(argv[I], Flag, sizeof Flag - 1) == 0)
            File = argv[I] + sizeof Flag - 1;
        else
            argv[Kept++] = argv[I];
    }
    argc = Kept;
    argv[argc] = nullptr;
    return File;
}

} // namespace

int main(int argc, char** argv) {
    const std::string File = TakeFileFlag(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!File.empty() && GTEST_FLAG_GET(filter) == "*") {
        const std::string Filter = zemfa::test::FilterOfFile(File);
        if (Filter.empty()) {
            fprintf(stderr, "no test is defined in %s.cpp\n", File.c_str());
            return 1;
        }
        GTEST_FLAG_SET(filter, Filter);
    }
    const int Result = RUN_ALL_TESTS();
    const ::testing::UnitTest& Unit = *::testing::UnitTest::GetInstance();
    const bool AllSkipped =
        Unit.test_to_run_count() > 0 && Unit.skipped_test_count() == Unit.test_to_run_count();
    return Result == 0 && AllSkipped ? ZEMFA_TEST_SKIP_CODE : Result;
}
