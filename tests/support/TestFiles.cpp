/*
 * Walks gtest's registry of suites and tests and compares the stem of each test's source path with
 * a wanted name, either to build a filter or to see whether a selected test comes from that file.
 */
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zemfa::test {
namespace {

// "tests/db/FooTest.cpp" gives "FooTest"; folders do not count.
std::string Stem(const char* Path) {
    return std::filesystem::path(Path).stem().string();
}

template <typename Visit> void ForEachTest(Visit&& Do) {
    const ::testing::UnitTest& Unit = *::testing::UnitTest::GetInstance();
    for (int S = 0; S < Unit.total_test_suite_count(); ++S) {
        const ::testing::TestSuite& Suite = *Unit.GetTestSuite(S);
        for (int T = 0; T < Suite.total_test_count(); ++T)
            Do(Suite, *Suite.GetTestInfo(T));
    }
}

} // namespace

std::string FilterOfFile(const std::string& Name) {
    std::string Filter;
    ForEachTest([&](const ::testing::TestSuite& Suite, const ::testing::TestInfo& Test) {
        if (Stem(Test.file()) != Name) return;
        // gtest separates patterns with colons: "Suite.A:Suite.B".
        if (!Filter.empty()) Filter += ':';
        Filter += std::string(Suite.name()) + '.' + Test.name();
    });
    return Filter;
}

bool RunsTestsOf(const char* Path) {
    const std::string Name = Stem(Path);
    bool Runs = false;
    ForEachTest([&](const ::testing::TestSuite&, const ::testing::TestInfo& Test) {
        Runs = Runs || (Test.should_run() && Stem(Test.file()) == Name);
    });
    return Runs;
}

} // namespace zemfa::test
