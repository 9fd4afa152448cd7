// RunProcess: exit codes, arguments passed as they are (no shell), the time-out that
// ends the whole process group, programs given by Windows paths.
#include "winsim/Process.h"

#include "WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace zemfa {
namespace {

using std::chrono::milliseconds;
using test::ReadWhole;
using test::TEnvSetting;

// Runs small shell scripts through RunProcess and checks the TProcessResult that comes back.
// Script writes an executable file into the fixture's temporary folder and returns its path, which
// a test then passes as the first element of the argument list. The cases go from plain exits,
// failed starts and signals to argument passing, time-outs, Windows program paths and the default
// time-out read from the environment.
class ProcessTest : public ::testing::Test {
protected:
    test::TempDir FDir;

    // The "#!/bin/sh" line and the mode 0755 let the file be started directly by its path. Name
    // may hold folders, as "c/Tools/ZrGacUtil.exe" does; that test makes them first.
    String Script(const String& Name, const String& Body) {
        String file = FDir.File(Name);
        test::WriteWhole(file, "#!/bin/sh\n" + Body + "\n");
        ::chmod(file.c_str(), 0755);
        return file;
    }
};

// Whether the process has ended (gone, or a zombie waiting for its reaper).
bool ProcessEnded(pid_t Pid) {
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    String text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name in /proc/PID/stat stands in parentheses and may itself hold ")", so the
    // last one is searched. In "123 (sleep) Z 1" the state letter is two characters after it. A
    // process that is gone has no such file, which leaves the text empty.
    size_t paren = text.rfind(')');
    return text.empty() || (paren != String::npos && text.substr(paren + 2, 1) == "Z");
}

TEST_F(ProcessTest, ExitCodesAndStartFailures) {
    struct TCase {
        const char* Body;
        int32_t ExitCode;
        bool Succeeded;
    };
    const TCase cases[] = {{"exit 0", 0, true}, {"exit 3", 3, false}, {"exit 255", 255, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Body);
        TProcessResult result = RunProcess({Script("exit.sh", c.Body)}, milliseconds(30000));
        EXPECT_TRUE(result.Started);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        EXPECT_FALSE(result.TimedOut);
        EXPECT_EQ(result.Succeeded(), c.Succeeded);
    }
    TProcessResult missing = RunProcess({FDir.File("no-such-tool")});
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.ExitCode, -1);
    EXPECT_EQ(missing.Describe(),
              "cannot start: " + FDir.File("no-such-tool") + ": No such file or directory");
    // "$$" is the script's own process id, so the shell ends by a signal it sends itself. That is
    // reported through Signal, with ExitCode -1 and without TimedOut.
    TProcessResult signalled = RunProcess({Script("crash.sh", "kill -SEGV $$")});
    EXPECT_TRUE(signalled.Signalled);
    EXPECT_EQ(signalled.Signal, SIGSEGV);
    EXPECT_EQ(signalled.ExitCode, -1);
    EXPECT_FALSE(signalled.TimedOut);
    // An empty argument list throws; it does not come back as a result with Started false.
    EXPECT_THROW(RunProcess({}), EArgumentException);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
    String log = FDir.File("argv.txt");
    // The quoted "$@" keeps every argument one word, and the brackets make an empty argument
    // visible as "[]". The tool's own path holds a space too.
    String tool =
        Script("log args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + log + "'");
    const std::vector<String> args = {"/i", "C:\\Program Files\\Zemfa\\Bin\\Tamrok.Zemfa.dll",
                                      "say \"hi\" 'there'", "$HOME; rm -rf * `id` | x", ""};
    std::vector<String> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    TProcessResult result = RunProcess(argv, milliseconds(30000));
    ASSERT_TRUE(result.Succeeded()) << result.Describe();
    String expected;
    for (const String& arg : args)
        expected += "[" + arg + "]\n";
    EXPECT_EQ(ReadWhole(log), expected);
}

TEST_F(ProcessTest, TimeOutKillsTheGroupAndReports) {
    String pidFile = FDir.File("child.pid");
    // The script stores the pid of its background sleep and then waits, so both processes are
    // alive when the 300 ms run out.
    String tool = Script("hang.sh", "sleep 60 &\necho $! > '" + pidFile + "'\nwait");
    auto start = std::chrono::steady_clock::now();
    TProcessResult result = RunProcess({tool}, milliseconds(300));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_TRUE(result.Signalled);
    EXPECT_EQ(result.Signal, SIGTERM);
    EXPECT_EQ(result.ExitCode, -1);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.Describe(), "killed after the time-out");
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // The grandchild went with the group.
    pid_t child = std::stoi(ReadWhole(pidFile));
    // The orphan ends and is reaped independently of RunProcess, so its end is polled for: 500
    // tries of 10 ms, about five seconds.
    bool ended = false;
    for (int tries = 0; tries < 500 && !ended; ++tries) {
        ended = ProcessEnded(child);
        if (!ended) std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(ended);
}

TEST_F(ProcessTest, ProgramThatIgnoresTermIsKilled) {
    // An ignored signal stays ignored in the programs a shell starts, so SIGTERM ends neither the
    // loop nor its sleep. Only the SIGKILL that follows does.
    String tool = Script("stubborn.sh", "trap '' TERM\nwhile :; do sleep 1; done");
    auto start = std::chrono::steady_clock::now();
    TProcessResult result = RunProcess({tool}, milliseconds(200));
    EXPECT_TRUE(result.TimedOut);
    EXPECT_EQ(result.Signal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(ProcessTest, WindowsProgramPathsAreMapped) {
    TEnvSetting root("ZEMFA_WINROOT", FDir.Path());
    ASSERT_EQ(::mkdir(FDir.File("c").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(FDir.File("c/Tools").c_str(), 0755), 0);
    Script("c/Tools/ZrGacUtil.exe", "exit 7");
    // The folder "c" under the root is drive C:, and the names differ from those on disk in case.
    // Exit code 7 shows that the script there ran.
    TProcessResult result = RunProcess({"C:\\TOOLS\\zrgacutil.EXE", "/i"}, milliseconds(30000));
    EXPECT_EQ(result.ExitCode, 7);
}

TEST_F(ProcessTest, DefaultTimeOutIsASetting) {
    struct TCase {
        std::optional<std::string> Setting;
        std::optional<milliseconds> Expected;
    };
    // The setting counts whole seconds, so "5" gives 5000 ms, and blanks around it are ignored.
    // Unset and empty both mean 300 seconds, while zero, negative, fractional and non-numeric
    // texts throw.
    const TCase cases[] = {{std::nullopt, milliseconds(300000)},
                           {"", milliseconds(300000)},
                           {"5", milliseconds(5000)},
                           {" 12 ", milliseconds(12000)},
                           {"0", std::nullopt},
                           {"-3", std::nullopt},
                           {"1.5", std::nullopt},
                           {"soon", std::nullopt}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Setting.value_or("(unset)"));
        TEnvSetting setting("ZEMFA_PROCESS_TIMEOUT", c.Setting);
        if (c.Expected)
            EXPECT_EQ(DefaultProcessTimeout(), *c.Expected);
        else
            EXPECT_THROW(DefaultProcessTimeout(), EConvertError);
    }
    // RunProcess without a time-out uses the setting.
    TEnvSetting setting("ZEMFA_PROCESS_TIMEOUT", "1");
    TProcessResult result = RunProcess({Script("slow.sh", "exec sleep 30")});
    EXPECT_TRUE(result.TimedOut);
}

} // namespace
} // namespace zemfa
