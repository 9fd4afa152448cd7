// The main function of every test program. A program whose tests were all
// skipped exits with ZEMFA_TEST_SKIP_CODE, which ctest shows as skipped; a
// failure anywhere gives gtest's own non-zero code and fails the program.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int Result = RUN_ALL_TESTS();
    const ::testing::UnitTest& Unit = *::testing::UnitTest::GetInstance();
    const bool AllSkipped =
        Unit.test_to_run_count() > 0 && Unit.skipped_test_count() == Unit.test_to_run_count();
    return Result == 0 && AllSkipped ? ZEMFA_TEST_SKIP_CODE : Result;
}
