// Several writers of one registry file: none loses another's values, and a writer killed
// in the middle of a write leaves the last complete file.
#include "winsim/Process.h"
#include "winsim/Registry.h"

#include "WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zemfa {
namespace {

using test::ReadWhole;
using test::TEnvSetting;
using test::ToolPath;

// Each value rewrites the whole file under the lock: a sanitized tool takes minutes for
// a thousand, and a few hundred still interleave the two writers many times.
#if defined(ZEMFA_THREAD_SANITIZER) || defined(ZEMFA_ADDRESS_SANITIZER)
constexpr int ValuesPerWriter = 250;
#else
constexpr int ValuesPerWriter = 1000;
#endif
const String WriterKey = "HKEY_CURRENT_USER\\Software\\Tamrok\\Writers";

String ValueName(char Writer, int Index) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d", Writer, Index);
    return name;
}

// "zemfa-reg set KEY A0000 dword 0 A0001 dword 1 ...": each value is its own locked write.
std::vector<String> SetCommand(char Writer, int Count) {
    std::vector<String> argv{ToolPath("zemfa-reg"), "set", WriterKey};
    for (int i = 0; i < Count; ++i) {
        argv.push_back(ValueName(Writer, i));
        argv.push_back("dword");
        argv.push_back(std::to_string(i));
    }
    return argv;
}

// How many values of Writer the file holds, checking that they are 0..n-1 in order.
int CountPrefix(const TRegTree& Tree, char Writer) {
    const TRegKey* key = Tree.Find(WriterKey);
    if (!key) return 0;
    int count = 0;
    for (const TRegValue& value : key->Values()) {
        if (value.Name[0] != Writer) continue;
        EXPECT_EQ(value.Name, ValueName(Writer, count));
        int32_t number = -1;
        std::memcpy(&number, value.Data.data(), 4);
        EXPECT_EQ(number, count);
        ++count;
    }
    return count;
}

class RegistryConcurrencyTest : public ::testing::Test {
protected:
    test::TempDir FDir;
    String FFile = FDir.File("registry.reg");
    TEnvSetting FRegistry{"ZEMFA_REGISTRY", FFile};
};

TEST_F(RegistryConcurrencyTest, TwoToolProcessesLoseNoValue) {
    TProcessResult results[2];
    std::thread first([&] { results[0] = RunProcess(SetCommand('A', ValuesPerWriter)); });
    std::thread second([&] { results[1] = RunProcess(SetCommand('B', ValuesPerWriter)); });
    first.join();
    second.join();
    for (const TProcessResult& result : results)
        ASSERT_TRUE(result.Succeeded()) << result.Describe();
    TRegTree tree = TRegistryFile(FFile).Load();
    EXPECT_EQ(CountPrefix(tree, 'A'), ValuesPerWriter);
    EXPECT_EQ(CountPrefix(tree, 'B'), ValuesPerWriter);
    EXPECT_EQ(tree.Find(WriterKey)->Values().size(), 2u * ValuesPerWriter);
}

TEST_F(RegistryConcurrencyTest, KilledToolLeavesACompleteFile) {
    std::vector<String> argv = SetCommand('A', ValuesPerWriter);
    std::vector<char*> args;
    for (String& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Killed once it has written some values (or after it ended, which proves the same).
    TRegistryFile file(FFile);
    int status = 0;
    bool ended = false;
    while (!ended && CountPrefix(file.Load(), 'A') < 50) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    int written = CountPrefix(file.Load(), 'A');
    EXPECT_GE(written, 50);
    // The lock died with the writer: the next write goes through and keeps everything.
    TRegistry reg(FFile);
    ASSERT_TRUE(reg.OpenKey("Software\\Tamrok\\Writers", false));
    reg.WriteString("Later", "1");
    EXPECT_EQ(CountPrefix(file.Load(), 'A'), written);
    EXPECT_EQ(reg.ReadString("Later"), "1");
}

TEST_F(RegistryConcurrencyTest, WriterKilledBeforeTheRenameLeavesTheLastState) {
    TRegistry reg(FFile);
    ASSERT_TRUE(reg.OpenKey("Software\\Tamrok\\Zemfa", true));
    reg.WriteString("Before", "kept");
    String before = ReadWhole(FFile);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TRegistryFile::SetBeforeRenameHook([] { ::raise(SIGKILL); });
        try {
            reg.WriteString("Lost", "never seen");
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The complete new text was written, but never became the registry.
    EXPECT_NE(ReadWhole(FFile + ".tmp").find("\"Lost\""), String::npos);
    EXPECT_EQ(ReadWhole(FFile), before);
    EXPECT_FALSE(reg.ValueExists("Lost"));
    reg.WriteString("After", "1");
    EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"Before", "After"}));
}

} // namespace
} // namespace zemfa
