// A test program for the runner's own check: one test of each outcome, picked
// with --gtest_filter. With ZEMFA_SAMPLE_EXIT_CODE set, the program ends with
// that code after its tests, as a program that fails at exit (a leak report,
// a crash in a destructor) does.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void ExitWithSampleCode() {
    std::_Exit(std::atoi(std::getenv("ZEMFA_SAMPLE_EXIT_CODE")));
}

TEST(Sample, Passes) {}

TEST(Sample, Fails) {
    ADD_FAILURE() << "the failure the runner must report";
}

TEST(Sample, Skips) {
    if (std::getenv("ZEMFA_SAMPLE_EXIT_CODE") != nullptr) std::atexit(ExitWithSampleCode);
    GTEST_SKIP() << "skipped on purpose";
}

} // namespace
