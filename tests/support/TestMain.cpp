// The main function of every test program. A program whose tests were all
// skipped exits with ZEMFA_TEST_SKIP_CODE, which ctest shows as skipped; a
// failure anywhere gives gtest's own non-zero code and fails the program.
//
// The test files of one folder are built into one executable; "--zemfa_file=NAME"
// runs the tests of NAME.cpp alone, as that file's own program did. ctest runs each
// file so. An explicit --gtest_filter picks tests across the files instead.
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef ZEMFA_RESIDENT_ENGINE
#include <dlfcn.h>
#include <firebird/Interface.h>
#endif

namespace {

#ifdef ZEMFA_RESIDENT_ENGINE
// These programs load the engine's modules at start-up, and a module loaded so stays.
// When no attachment has used the engine for about a minute, the plugin manager shuts
// the engine down for an unload that then does not happen, and the engine refuses every
// later attachment ("connection shutdown"). A provider held for the whole run keeps the
// engine in use.
Firebird::IMaster* Master = nullptr;
Firebird::IPluginBase* HeldProvider = nullptr;

// Also at exit, before the engine's own shutdown, which waits for every provider: a
// test may end its process without the environments' tear-down (a death test's child).
void ReleaseEngine() {
    if (HeldProvider != nullptr) Master->getPluginManager()->releasePlugin(HeldProvider);
    HeldProvider = nullptr;
}

class TEngineKeeper : public ::testing::Environment {
public:
    // After the environments that the test files register: one of them chooses the
    // engine's root folder, which the engine reads once.
    void SetUp() override {
        using GetMaster = Firebird::IMaster* (*)();
        const auto Get =
            reinterpret_cast<GetMaster>(dlsym(RTLD_DEFAULT, "fb_get_master_interface"));
        if (Get == nullptr || HeldProvider != nullptr) return;
        Master = Get();
        Firebird::CheckStatusWrapper Status(Master->getStatus());
        Firebird::IPluginSet* Set = Master->getPluginManager()->getPlugins(
            &Status, Firebird::IPluginManager::TYPE_PROVIDER, "Engine12", nullptr);
        if (Set != nullptr) {
            HeldProvider = Set->getPlugin(&Status);
            Set->release();
        }
        Status.dispose();
        if (HeldProvider == nullptr) {
            fprintf(stderr, "warning: the engine's provider is not held\n");
            return;
        }
        static const bool AtExit = std::atexit(ReleaseEngine) == 0;
        (void)AtExit;
    }
    void TearDown() override { ReleaseEngine(); }
};
#endif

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
#ifdef ZEMFA_RESIDENT_ENGINE
    ::testing::AddGlobalTestEnvironment(new TEngineKeeper);
#endif
    const int Result = RUN_ALL_TESTS();
    const ::testing::UnitTest& Unit = *::testing::UnitTest::GetInstance();
    const bool AllSkipped =
        Unit.test_to_run_count() > 0 && Unit.skipped_test_count() == Unit.test_to_run_count();
    return Result == 0 && AllSkipped ? ZEMFA_TEST_SKIP_CODE : Result;
}
