// ZemfaSetup run as a program on a copy of a simulated installation (tests/setup/data):
// registry exports and edited files against golden files, the refused command lines,
// the assembly-cache tool through a fake that logs its arguments, and the mended faults.
#include "setup/SetupEnvFiles.h"
#include "setup/ZrSetupUtils.h"

#include "winsim/WinPaths.h"
#include "winsim/WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>

namespace zemfa::test {
namespace {

namespace fs = std::filesystem;

const char* const SIdeBin = "C:\\Program Files (x86)\\Embarcadero\\Studio\\20.0\\Bin\\";
const char* const SConfig26 = "C:\\Users\\user\\AppData\\Roaming\\Embarcadero\\BDS\\20.0\\";
const char* const SDelphi7Bin = "C:\\Program Files\\Borland\\Delphi7\\Bin\\";
const char* const SSharedDlls =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The Done-means command line: a Pascal entry of version 26 with the wizard and the tool
// window.
std::vector<std::string> Register26(std::vector<std::string> Extra = {}) {
    std::vector<std::string> Args = {"-CN=Delphi",
                                     "-CV=26",
                                     "-N=Zemfa",
                                     "-FN=Tamrok Zemfa Components",
                                     "-PATH=C:\\Zemfa",
                                     "-P=Win32",
                                     "-MW",
                                     "-MWN=jexmigwizard",
                                     "-VT"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    return Args;
}

struct TSetupRun {
    int ExitCode = -1;
    int Signal = 0; // the signal that ended the program, if one did
    std::string Errors;
    double Seconds = 0;
};

class ZemfaSetupTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    // The simulated installation as the fixture has it.
    void Reset() {
        fs::remove_all(FDir.File("winroot"));
        fs::copy(TestDataPath("setup/data/winroot"), FDir.File("winroot"),
                 fs::copy_options::recursive);
        fs::copy_file(TestDataPath("setup/data/registry.reg"), FDir.File("registry.reg"),
                      fs::copy_options::overwrite_existing);
    }

    TSetupRun Run(const std::vector<std::string>& Args) {
        const std::string ErrorFile = FDir.File("stderr.txt");
        const auto Start = std::chrono::steady_clock::now();
        const pid_t Child = fork();
        if (Child == 0) {
            // No descriptor of the test's own: a child the program leaves behind must
            // not keep the test runner's output open.
            const int Fd = open(ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int Null = open("/dev/null", O_RDWR);
            dup2(Null, 0);
            dup2(Null, 1);
            dup2(Fd, 2);
            std::vector<char*> Argv;
            const std::string Program = ToolPath("ZemfaSetup");
            Argv.push_back(const_cast<char*>(Program.c_str()));
            for (const std::string& Arg : Args)
                Argv.push_back(const_cast<char*>(Arg.c_str()));
            Argv.push_back(nullptr);
            execv(Program.c_str(), Argv.data());
            _exit(127);
        }
        int Status = 0;
        waitpid(Child, &Status, 0);
        TSetupRun Result;
        Result.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        Result.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
        Result.Errors = ReadWhole(ErrorFile);
        fs::remove(ErrorFile);
        return Result;
    }

    std::string Export() const {
        return FormatRegistryText(TRegistryFile(FDir.File("registry.reg")).Load());
    }
    static std::string FixtureExport() {
        return FormatRegistryText(TRegistryFile(TestDataPath("setup/data/registry.reg")).Load());
    }
    static std::string Golden(const std::string& Name) {
        return ReadWhole(TestDataPath("setup/data/golden/" + Name));
    }
    // A file of the simulated machine by its Windows name.
    static std::string WinFile(const std::string& WindowsPath) {
        return ReadWhole(MapPath(WindowsPath));
    }
    static bool WinFileExists(const std::string& WindowsPath) {
        return fs::exists(MapPath(WindowsPath));
    }

    // Every file of the run's folder with its content, but the registry stand-in's own
    // lock and the temporary that a writer killed before its rename leaves (the next
    // writer replaces it).
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> Files;
        for (const auto& Entry : fs::recursive_directory_iterator(FDir.Path()))
            if (Entry.is_regular_file() && Entry.path().filename() != "registry.reg.lock" &&
                Entry.path().filename() != "registry.reg.tmp")
                Files[fs::relative(Entry.path(), FDir.Path()).string()] =
                    ReadWhole(Entry.path().string());
        return Files;
    }

    void Change(const std::function<void(TRegTree&)>& Edit) {
        TRegistryFile(FDir.File("registry.reg")).Modify([&Edit](TRegTree& Tree) {
            Edit(Tree);
            return true;
        });
    }
    void SetSharedCount(const std::string& File, uint32_t Count) {
        Change([&](TRegTree& Tree) {
            TRegValue Value{File, REG_DWORD, std::string(4, '\0')};
            for (size_t I = 0; I < 4; ++I)
                Value.Data[I] = static_cast<char>((Count >> (8 * I)) & 0xFF);
            Tree.Create(SSharedDlls).SetValue(Value);
        });
    }
    std::string Value(const std::string& Key, const std::string& Name) const {
        const TRegTree Tree = TRegistryFile(FDir.File("registry.reg")).Load();
        const TRegKey* K = Tree.Find(Key);
        const TRegValue* V = K ? K->FindValue(Name) : nullptr;
        return V ? V->Data : std::string("<none>");
    }

    TempDir FDir;
    TEnvSetting FRegistry{"ZEMFA_REGISTRY", FDir.File("registry.reg")};
    TEnvSetting FWinRoot{"ZEMFA_WINROOT", FDir.File("winroot")};
    TEnvSetting FAppData{"ZEMFA_APPDATA", std::nullopt};
    TEnvSetting FSystem{"ZEMFA_SYSTEMDIR", std::nullopt};
    TEnvSetting FScreen{"ZEMFA_SCREEN", std::string("1024x768")};
    TEnvSetting FTimeout{"ZEMFA_PROCESS_TIMEOUT", std::nullopt};
    TEnvSetting FMsgLog{"ZEMFA_MSGLOG", std::nullopt};
    TEnvSetting FGacLog{"GACUTIL_LOG", FDir.File("gacutil.log")};
    TEnvSetting FGacMode{"FAKE_GACUTIL", std::nullopt};
};

TEST_F(ZemfaSetupTest, RegistersPackagesPathsExpertAndToolWindow) {
    const TSetupRun R = Run(Register26());
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    EXPECT_EQ(R.Errors, "");
    EXPECT_EQ(Export(), Golden("register26.reg"));
    EXPECT_EQ(WinFile(std::string(SConfig26) + "EnvOptions.proj"),
              Golden("register26-EnvOptions.proj"));
    for (const char* Layout : {"Default Layout.dst", "Classic Undocked.dst"}) {
        const std::string Text = WinFile(SConfig26 + std::string(Layout));
        EXPECT_EQ(Text, Golden(std::string("register26-") + Layout)) << Layout;
        EXPECT_NE(Text.find("\r\n[VtrToolWindow]\r\n"), std::string::npos);
        EXPECT_NE(Text.find("TabDockClients=VtrToolWindow,StructureView,"), std::string::npos);
        // The environment's own files stay as they were.
        EXPECT_EQ(WinFile(SIdeBin + std::string(Layout)),
                  ReadWhole(TestDataPath("setup/data/winroot/c/Program Files (x86)/Embarcadero/"
                                         "Studio/20.0/Bin/") +
                            Layout));
    }
}

TEST_F(ZemfaSetupTest, SecondRunChangesNoByte) {
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    const auto First = Snapshot();
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    EXPECT_EQ(Snapshot(), First);
    const std::string Search =
        Value("HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32", "Search Path");
    EXPECT_EQ(Search,
              "$(BDSLIB)\\$(Platform)\\release;$(BDSUSERDIR)\\Imports;C:\\Zemfa\\Lib\\Win32;"
              "C:\\Zemfa\\Bin\\Win32");
    // In the options file: Bin and Lib once in the Delphi list and once in the C++ one.
    const std::string Options = WinFile(std::string(SConfig26) + "EnvOptions.proj");
    auto Count = [&Options](const std::string& Text) {
        size_t N = 0;
        for (size_t At = Options.find(Text); At != std::string::npos;
             At = Options.find(Text, At + 1))
            ++N;
        return N;
    };
    EXPECT_EQ(Count("C:\\Zemfa\\Bin\\Win32"), 2u);
    EXPECT_EQ(Count("C:\\Zemfa\\Lib\\Win32"), 2u);
    EXPECT_EQ(Count("C:\\Zemfa\\Include\\Win32"), 1u);
}

const char* const SGlobals26 = "HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Globals";
const char* const SReread = "ForceEnvOptionsUpdate";

// The environment's request to reread its options as a test sets it: nullopt deletes it.
void SetRereadRequest(TRegTree& Tree, const std::optional<std::string>& Value) {
    if (Value)
        Tree.Create(SGlobals26).SetValue({SReread, REG_SZ, *Value});
    else if (TRegKey* Globals = Tree.Find(SGlobals26))
        Globals->DeleteValue(SReread);
}

// Registering and removing again gives back every file byte for byte: a path list that
// ends in ";" keeps it, the registry file keeps the order of its sections, the empty tool
// window key and the layout copies that registering made go, and the request to reread
// the options, which the environment has not consumed, is what it was before (absent,
// "0" or "1").
class ZemfaSetupRoundTripTest : public ZemfaSetupTest,
                                public ::testing::WithParamInterface<std::optional<std::string>> {};

TEST_P(ZemfaSetupRoundTripTest, RegisterThenRemoveLeavesEveryFileAsItWas) {
    const std::string Options = std::string(SConfig26) + "EnvOptions.proj";
    std::string Text = WinFile(Options);
    const std::string List = "$(BDSLIB)\\$(Platform)\\release;$(BDSUSERDIR)\\Imports<";
    ASSERT_NE(Text.find(List), std::string::npos);
    Text.replace(Text.find(List), List.size(),
                 "$(BDSLIB)\\$(Platform)\\release;$(BDSUSERDIR)\\Imports;<");
    WriteWhole(MapPath(Options), Text);
    const std::optional<std::string> Request = GetParam();
    if (Request) Change([&Request](TRegTree& Tree) { SetRereadRequest(Tree, Request); });
    const auto Before = Snapshot();
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    ASSERT_NE(Snapshot(), Before);
    EXPECT_EQ(Value(SGlobals26, SReread), "1");
    const TSetupRun R = Run(Register26({"-U"}));
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    // the registry file's own order, case and CR LF line ends included
    EXPECT_EQ(Snapshot(), Before);
}

INSTANTIATE_TEST_SUITE_P(RequestBefore, ZemfaSetupRoundTripTest,
                         ::testing::Values(std::nullopt, std::string("0"), std::string("1")));

// What the user had before registering is there again after removing: a layout of their
// own that equals the environment's default, the tool window's own settings key (with a
// folder of its own, or empty), and the registry file's spelling of a section that
// registering changes (a hex value over several lines, comment and blank lines).
TEST_F(ZemfaSetupTest, RegisterThenRemoveKeepsWhatTheUserHad) {
    const std::string VantorKey = "HKEY_CURRENT_USER\\Software\\Tamrok\\Vantor\\BDS\\20.0";
    const std::string Registry = FDir.File("registry.reg");
    const struct {
        const char* What;
        std::function<void()> Prepare;
    } Cases[] = {
        {"own default layout",
         [] {
             for (const char* Layout : {"Default Layout.dst", "Classic Undocked.dst"}) {
                 fs::create_directories(fs::path(MapPath(SConfig26)));
                 WriteWhole(MapPath(SConfig26 + std::string(Layout)),
                            WinFile(SIdeBin + std::string(Layout)));
             }
         }},
        {"own config folder",
         [&] {
             Change([&](TRegTree& Tree) {
                 Tree.Create(VantorKey).SetValue({"ConfigFilePath", REG_SZ, "D:\\Vantor\\"});
                 Tree.Create(VantorKey).SetValue({"GroupMode", REG_SZ, "2"});
             });
         }},
        {"empty settings key", [&] { Change([&](TRegTree& Tree) { Tree.Create(VantorKey); }); }},
        {"spelling of the changed section",
         [&] {
             std::string Text = ReadWhole(Registry);
             const std::string Experts =
                 "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Experts]\r\n";
             ASSERT_NE(Text.find(Experts), std::string::npos);
             Text.replace(Text.find(Experts), Experts.size(),
                          Experts + "; the user's own experts\r\n"
                                    "\"Blob\"=hex:01,02,03,04,05,06,07,08,\\\r\n"
                                    "  09,0a,0b,0c\r\n\r\n");
             WriteWhole(Registry, Text + "\r\n");
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        fs::remove_all(FDir.File("winroot"));
        fs::copy(TestDataPath("setup/data/winroot"), FDir.File("winroot"),
                 fs::copy_options::recursive);
        fs::copy_file(TestDataPath("setup/data/registry.reg"), Registry,
                      fs::copy_options::overwrite_existing);
        Case.Prepare();
        const auto Before = Snapshot();
        ASSERT_EQ(Run(Register26()).ExitCode, 0);
        // registering changes that section, and only its new value is spelled anew
        if (std::string(Case.What) == "spelling of the changed section") {
            EXPECT_NE(ReadWhole(Registry).find(
                          "Experts]\r\n; the user's own experts\r\n\"Blob\"=hex:01,02,03,04,05,"
                          "06,07,08,\\\r\n  09,0a,0b,0c\r\n\r\n\"GExperts\"=\"C:\\\\GExperts\\\\"
                          "GExpertsRS102.dll\"\r\n\"jexmigwizard\"="),
                      std::string::npos);
        }
        const TSetupRun R = Run(Register26({"-U"}));
        EXPECT_EQ(R.ExitCode, 0) << R.Errors;
        EXPECT_EQ(Snapshot(), Before);
    }
}

// Two products' setup programs at once: each of two processes runs Edit for its product
// and each of Rounds numbers.
void InTwoProcessesAtOnce(int Rounds, const std::function<void(const char*, int)>& Edit) {
    std::vector<pid_t> Children;
    for (const char* Product : {"Zemfa", "Other"}) {
        const pid_t Child = fork();
        if (Child == 0) {
            for (int I = 0; I < Rounds; ++I)
                Edit(Product, I);
            _exit(0);
        }
        Children.push_back(Child);
    }
    for (const pid_t Child : Children) {
        int Status = 0;
        waitpid(Child, &Status, 0);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    }
}

const char* const SVantor26 = "HKEY_CURRENT_USER\\Software\\Tamrok\\Vantor\\BDS\\20.0";

// The tool window's settings of the user's own: a configuration folder of their choice
// for version 26 and an empty key for version 7.
void AddUsersToolWindowKeys(TRegTree& Tree) {
    Tree.Create(SVantor26).SetValue({"ConfigFilePath", REG_SZ, "D:\\My Vantor\\"});
    Tree.Create("HKEY_CURRENT_USER\\Software\\Tamrok\\Vantor\\Delphi\\7.0");
}

// A removal where no registration is recorded (never registered, removed already) takes
// nothing: the tool window's keys are the user's. It says so and ends as done.
TEST_F(ZemfaSetupTest, RemovalWithoutARecordChangesNothing) {
    Change(AddUsersToolWindowKeys);
    std::vector<std::string> Both = Register26({"-U"});
    Both[0] = "-CN=Delphi|Delphi";
    Both[1] = "-CV=26|7";
    const std::string Said = "KySetup.exe: Zemfa is not registered with Delphi 26: nothing was "
                             "removed.\nKySetup.exe: Zemfa is not registered with Delphi 7: "
                             "nothing was removed.\n";
    auto Before = Snapshot();
    TSetupRun R = Run(Both);
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Errors, Said);
    EXPECT_EQ(Snapshot(), Before);
    EXPECT_EQ(Value(SVantor26, "ConfigFilePath"), "D:\\My Vantor\\");

    // Registered and removed: a second removal finds nothing of it.
    std::vector<std::string> Register = Both;
    Register.pop_back();
    ASSERT_EQ(Run(Register).ExitCode, 0);
    ASSERT_EQ(Run(Both).ExitCode, 0);
    EXPECT_EQ(Value(SVantor26, "ConfigFilePath"), "D:\\My Vantor\\");
    Before = Snapshot();
    R = Run(Both);
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Errors, Said);
    EXPECT_EQ(Snapshot(), Before);
}

// The installer removes what a registration killed on the way did: everything is as it
// was before, the user's own configuration folder and the read-only mode of the options
// file included, and no temporary file of the killed run is left. Killed at every fifth
// change of a file or of the registry: a file's write is three changes (create, write,
// rename), so each of them is met.
TEST_F(ZemfaSetupTest, RemovalAfterARegistrationKilledAnywhere) {
    const fs::path Options = MapPath(std::string(SConfig26) + "EnvOptions.proj");
    const fs::perms ReadOnly = fs::perms::owner_read | fs::perms::group_read;
    int Killed = 0;
    int LeftTemporaries = 0;
    for (int K = 1;; K += 5) {
        SCOPED_TRACE("killed at change " + std::to_string(K));
        Reset();
        Change(AddUsersToolWindowKeys);
        fs::permissions(Options, ReadOnly);
        const auto Before = Snapshot();
        TSetupRun R;
        {
            TEnvSetting Fault("ZEMFA_TEST_FILE_FAULT", "kill:" + std::to_string(K));
            R = Run(Register26());
        }
        if (R.Signal != SIGKILL) {
            EXPECT_EQ(R.ExitCode, 0) << R.Errors;
            break;
        }
        ++Killed;
        for (const auto& [Name, Content] : Snapshot())
            LeftTemporaries += Name.find(".zemfa-tmp.") != std::string::npos;
        EXPECT_EQ(fs::status(Options).permissions() & fs::perms::mask, ReadOnly);
        R = Run(Register26({"-U"}));
        EXPECT_EQ(R.ExitCode, 0) << R.Errors;
        EXPECT_EQ(Snapshot(), Before);
        EXPECT_EQ(fs::status(Options).permissions() & fs::perms::mask, ReadOnly);
        EXPECT_FALSE(fs::exists(FDir.File("registry.reg.tmp")));
        if (HasFailure()) break;
    }
    EXPECT_GE(Killed, 6);
    EXPECT_GE(LeftTemporaries, 2);
}

// A temporary file beside an edited file goes when the run that wrote it has ended; one
// of a live run stays, and so do other names.
TEST_F(ZemfaSetupTest, TemporariesOfEndedRunsGo) {
    const pid_t Ended = fork();
    if (Ended == 0) _exit(0);
    waitpid(Ended, nullptr, 0);
    const std::string Options = MapPath(std::string(SConfig26) + "EnvOptions.proj");
    const std::string Folder = fs::path(Options).parent_path().string();
    auto Temporary = [&](const std::string& File, const std::string& Owner) {
        const std::string Name = File + ".zemfa-tmp." + Owner + ".0";
        WriteWhole(Folder + "/" + Name, "partial");
        return Name;
    };
    const std::string Dead = Temporary("EnvOptions.proj", std::to_string(Ended));
    const std::vector<std::string> Kept = {
        Temporary("EnvOptions.proj", std::to_string(getpid())),  // a live run's
        Temporary("EnvOptions.proj", std::to_string(getppid())), // another live one's
        Temporary("EnvOptions.proj", "x"),                       // not a setup run's name
        Temporary("Other.proj", std::to_string(Ended)),          // of a file not read
    };
    ASSERT_TRUE(setup::ReadWholeFile(Options));
    EXPECT_FALSE(fs::exists(Folder + "/" + Dead));
    for (const std::string& Name : Kept)
        EXPECT_TRUE(fs::exists(Folder + "/" + Name)) << Name;
}

// The user chooses another configuration folder after registering: removing leaves their
// choice as they left it, whatever the tool window's key held before (nothing, an empty
// key, a folder of their own), and takes back the rest of the registration.
TEST_F(ZemfaSetupTest, RemovalKeepsAConfigFolderTheUserChoseSince) {
    const std::string Registry = FDir.File("registry.reg");
    const auto UsersChoice = [](TRegTree& Tree) {
        Tree.Create(SVantor26).SetValue({"ConfigFilePath", REG_SZ, "E:\\Later\\"});
    };
    const struct {
        const char* Before;
        std::function<void(TRegTree&)> Prepare;
    } Cases[] = {
        {"no key", [](TRegTree&) {}},
        {"empty key", [](TRegTree& Tree) { Tree.Create(SVantor26); }},
        {"own folder",
         [](TRegTree& Tree) {
             Tree.Create(SVantor26).SetValue({"ConfigFilePath", REG_SZ, "D:\\Mine\\"});
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Before);
        Reset();
        Change(Case.Prepare);
        Change(UsersChoice);
        const std::string Expected = Export();
        Reset();
        Change(Case.Prepare);
        ASSERT_EQ(Run(Register26()).ExitCode, 0);
        ASSERT_EQ(Value(SVantor26, "ConfigFilePath"), SConfig26);
        Change(UsersChoice);
        const TSetupRun R = Run(Register26({"-U"}));
        EXPECT_EQ(R.ExitCode, 0) << R.Errors;
        EXPECT_EQ(Value(SVantor26, "ConfigFilePath"), "E:\\Later\\");
        EXPECT_EQ(Export(), Expected);
    }
}

// Registering and removing replace files (the options file, the registry file) but keep
// each one's mode: a read-only options file and a private registry stay so.
TEST_F(ZemfaSetupTest, RewrittenFilesKeepTheirMode) {
    const fs::path Options = MapPath(std::string(SConfig26) + "EnvOptions.proj");
    const fs::path Registry = FDir.File("registry.reg");
    const auto Mode = [](const fs::path& File) {
        return fs::status(File).permissions() & fs::perms::mask;
    };
    const std::string Before = ReadWhole(Options.string());
    fs::permissions(Options,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(Registry, fs::perms::owner_read | fs::perms::owner_write);
    const fs::perms OptionsMode = Mode(Options);
    const fs::perms RegistryMode = Mode(Registry);
    for (const bool Remove : {false, true}) {
        SCOPED_TRACE(Remove ? "removed" : "registered");
        const TSetupRun R = Run(Remove ? Register26({"-U"}) : Register26());
        EXPECT_EQ(R.ExitCode, 0) << R.Errors;
        EXPECT_EQ(ReadWhole(Options.string()) == Before, Remove);
        EXPECT_EQ(Mode(Options), OptionsMode);
        EXPECT_EQ(Mode(Registry), RegistryMode);
    }
}

// A registration killed at its first registry write leaves the registry's temporary file;
// the next run takes it away although it has nothing to do (a removal of a registration
// that never began). The temporary of a writer at work (it holds the lock) stays.
TEST_F(ZemfaSetupTest, RegistryTemporaryOfAKilledRunGoes) {
    const std::string Temporary = FDir.File("registry.reg.tmp");
    {
        TEnvSetting Fault("ZEMFA_TEST_FILE_FAULT", "kill:1");
        ASSERT_EQ(Run(Register26()).Signal, SIGKILL);
    }
    ASSERT_TRUE(fs::exists(Temporary));
    const auto Before = Snapshot();
    TSetupRun R = Run(Register26({"-U"}));
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    EXPECT_NE(R.Errors.find("nothing was removed"), std::string::npos) << R.Errors;
    EXPECT_FALSE(fs::exists(Temporary));
    EXPECT_EQ(Snapshot(), Before);

    WriteWhole(Temporary, "a writer's partial registry");
    const int Lock = open(FDir.File("registry.reg.lock").c_str(), O_RDWR);
    ASSERT_GE(Lock, 0);
    ASSERT_EQ(flock(Lock, LOCK_EX), 0);
    R = Run({"-CN=Delphi", "-CV=26"});
    close(Lock);
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    EXPECT_TRUE(fs::exists(Temporary));
}

// Two setup programs at once edit the user's options file: each edit is one locked
// read-modify-write with a temporary file of its own, so neither loses the other's folders.
TEST_F(ZemfaSetupTest, OptionsFileOfTwoProcessesAtOnce) {
    const std::string Options = MapPath(std::string(SConfig26) + "EnvOptions.proj");
    constexpr int Rounds = 40;
    auto Folder = [](const char* Product, int I) {
        return std::string("C:\\") + Product + "\\" + std::to_string(I);
    };
    InTwoProcessesAtOnce(Rounds, [&](const char* Product, int I) {
        for (const setup::TEnvOptionsEdit& Edit : setup::EnvOptionsPlatformEdits(
                 26, setup::ipWin32, {Folder(Product, I), Folder(Product, I), {}}, false))
            setup::UpdateEnvOptionsFile(Options, Edit);
    });
    const std::string Text = ReadWhole(Options);
    auto Listed = [&Text](const std::string& Item) {
        return Text.find(Item + ";") != std::string::npos ||
               Text.find(Item + "<") != std::string::npos;
    };
    for (const char* Product : {"Zemfa", "Other"})
        for (int I = 0; I < Rounds; ++I)
            EXPECT_TRUE(Listed(Folder(Product, I))) << Product << " " << I;
    for (const auto& Entry : fs::directory_iterator(fs::path(Options).parent_path()))
        EXPECT_EQ(Entry.path().filename().string().find("zemfa-tmp"), std::string::npos);
}

// Once the environment has consumed the request (reset or deleted it), it knows the
// registered paths: removing asks it again to reread its options.
TEST_F(ZemfaSetupTest, RemovingAfterTheRereadAsksForAnother) {
    for (const std::optional<std::string>& Consumed :
         {std::optional<std::string>("0"), std::optional<std::string>()}) {
        ASSERT_EQ(Run(Register26()).ExitCode, 0);
        Change([&](TRegTree& Tree) { SetRereadRequest(Tree, Consumed); });
        ASSERT_EQ(Run(Register26({"-U"})).ExitCode, 0);
        EXPECT_EQ(Value(SGlobals26, SReread), "1") << Consumed.value_or("deleted");
        // nothing of the kept value is left
        EXPECT_EQ(Export().find("Tamrok\\Setup"), std::string::npos);
    }
}

// Two products in one environment: the first one's removal leaves the request that the
// second one's registration still needs, and the second one's removal gives back what
// was there before both.
TEST_F(ZemfaSetupTest, TwoProductsShareTheRereadRequest) {
    const std::vector<std::string> Other = {"-CN=Delphi",           "-CV=26",          "-N=Other",
                                            "-FN=Other Components", "-PATH=C:\\Other", "-P=Win32"};
    auto Removing = [](std::vector<std::string> Args) {
        Args.push_back("-U");
        return Args;
    };
    const auto Before = Snapshot();
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    ASSERT_EQ(Run(Other).ExitCode, 0);
    ASSERT_EQ(Run(Register26({"-U"})).ExitCode, 0);
    EXPECT_EQ(Value(SGlobals26, SReread), "1");
    ASSERT_EQ(Run(Removing(Other)).ExitCode, 0);
    EXPECT_EQ(Snapshot(), Before);

    // The environment rereads between the two registrations: the first removal must ask
    // again, and so must the second, whatever the second registration kept.
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    Change([](TRegTree& Tree) { SetRereadRequest(Tree, std::string("0")); });
    ASSERT_EQ(Run(Other).ExitCode, 0);
    ASSERT_EQ(Run(Register26({"-U"})).ExitCode, 0);
    EXPECT_EQ(Value(SGlobals26, SReread), "1");
    ASSERT_EQ(Run(Removing(Other)).ExitCode, 0);
    EXPECT_EQ(Value(SGlobals26, SReread), "1");
    EXPECT_EQ(Export().find("Tamrok\\Setup"), std::string::npos);
}

TEST_F(ZemfaSetupTest, RefusedCommandLinesChangeNothing) {
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    const TCase Cases[] = {
        {{"-CN=Delphi|Delphi", "-CV=26", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32"},
         "KySetup.exe: Invalid IDE parameters list\n"},
        {{"-CN=Delphi", "-CV=26|7", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32"},
         "KySetup.exe: Invalid IDE parameters list\n"},
        {{"-CN=Delphi", "-CV=2x", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32"},
         "KySetup.exe: '2x' is not a valid integer value\n"},
        // Names that would reach other registry keys, or break the registry file's lines.
        {{"-CN=Delphi", "-CV=26", "-N=..\\..\\Other", "-FN=x", "-PATH=C:\\Zemfa", "-P=Net"},
         "KySetup.exe: Invalid product name: ..\\..\\Other\n"},
        {{"-CN=Delphi", "-CV=26", "-N=Zemfa", "-PL=ze\nmfa", "-FN=x", "-PATH=C:\\Zemfa",
          "-P=Win32"},
         "KySetup.exe: Invalid package prefix: ze\nmfa\n"},
        // The wizard's value needs its name, or it would be the Experts key's default.
        {{"-CN=Delphi", "-CV=26", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-MW"},
         "KySetup.exe: The -MW option needs -MWN, the file name of the wizard\n"},
        {{"-CN=Delphi", "-CV=26", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-MW",
          "-MWN="},
         "KySetup.exe: The -MW option needs -MWN, the file name of the wizard\n"},
    };
    const auto Before = Snapshot();
    for (const TCase& C : Cases) {
        const TSetupRun R = Run(C.Args);
        EXPECT_EQ(R.ExitCode, 2) << C.Message;
        EXPECT_EQ(R.Errors, C.Message);
        EXPECT_EQ(Snapshot(), Before) << C.Message;
    }
}

TEST_F(ZemfaSetupTest, NothingToDo) {
    const auto Before = Snapshot();
    const std::vector<std::vector<std::string>> Lines = {
        Register26({"-N=DUMMY"}), // the first -N decides: it is Zemfa here
        {"-CN=Delphi", "-CV=26", "-N=DUMMY", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-VT"},
        {"-CN=Delphi", "-CV=26", "-N=dummy", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-VT"},
        {"-CN=Delphi", "-CV=26", "-N=N/A", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-VT"},
        {"-CN=Delphi", "-CV=26", "-N=Zemfa", "-FN=x", "-P=Win32", "-VT"},
        {"-CN=Delphi", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-VT"},
        {}};
    for (size_t I = 1; I < Lines.size(); ++I) {
        const TSetupRun R = Run(Lines[I]);
        EXPECT_EQ(R.ExitCode, 0) << I;
        EXPECT_EQ(R.Errors, "") << I;
        EXPECT_EQ(Snapshot(), Before) << I;
    }
    EXPECT_EQ(Run(Lines[0]).ExitCode, 0);
    EXPECT_EQ(Export(), Golden("register26.reg"));
}

TEST_F(ZemfaSetupTest, LowerCaseSwitchIsNoSwitchButValueNamesAreFree) {
    const TSetupRun R =
        Run({"-cn=Delphi", "-cv=26", "-n=Zemfa", "-fn=Tamrok Zemfa Components", "-path=C:\\Zemfa",
             "-p=win32", "-MW", "-mwn=jexmigwizard", "-VT", "-u"});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    EXPECT_EQ(Export(), Golden("register26.reg"));
}

TEST_F(ZemfaSetupTest, MissingEnvironmentIsSkipped) {
    // 13 has no row in the table (its key would be empty: never the hive itself), 27 has
    // one but is not installed; 26 is registered all the same.
    TSetupRun R =
        Run({"-CN=Delphi|Delphi|Delphi", "-CV=13|27|26", "-N=Zemfa", "-FN=Tamrok Zemfa Components",
             "-PATH=C:\\Zemfa", "-P=Win32", "-MW", "-MWN=jexmigwizard", "-VT"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Errors,
              "Warning: Delphi 13 is not installed.\nWarning: Delphi 27 is not installed.\n");
    EXPECT_EQ(Export(), Golden("register26.reg"));
    // An uninstall cleans the environments that are there.
    R = Run({"-CN=Delphi|Delphi", "-CV=27|26", "-N=Zemfa", "-FN=Tamrok Zemfa Components",
             "-PATH=C:\\Zemfa", "-P=Win32", "-MW", "-MWN=jexmigwizard", "-VT", "-U"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Experts", "jexmigwizard"),
              "<none>");
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\Software\\Tamrok\\Vantor\\BDS\\20.0", "ConfigFilePath"),
              "<none>");
}

TEST_F(ZemfaSetupTest, SharedCountsGuardBothWays) {
    const std::string Bpl = std::string(SIdeBin) + "Vantor260.bpl";
    const std::string Packages =
        "HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Known Packages";
    const std::string Config = "HKEY_CURRENT_USER\\Software\\Tamrok\\Vantor\\BDS\\20.0";
    // No installer counts the tool window: it is not registered.
    SetSharedCount(Bpl, 0);
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    EXPECT_EQ(Value(Packages, Bpl), "<none>");
    EXPECT_EQ(Value(Config, "ConfigFilePath"), "<none>");
    // Two installers count it: registered, and a removal by one of them leaves it.
    SetSharedCount(Bpl, 2);
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    EXPECT_EQ(Value(Packages, Bpl), "Tamrok Vantor");
    ASSERT_EQ(Run(Register26({"-U"})).ExitCode, 0);
    EXPECT_EQ(Value(Packages, Bpl), "Tamrok Vantor");
    EXPECT_EQ(Value(Config, "ConfigFilePath"), SConfig26);
    // The uninstaller lowered the count to 0 before the removal: it is removed all the same.
    ASSERT_EQ(Run(Register26()).ExitCode, 0);
    SetSharedCount(Bpl, 0);
    ASSERT_EQ(Run(Register26({"-U"})).ExitCode, 0);
    EXPECT_EQ(Value(Packages, Bpl), "<none>");
    EXPECT_EQ(Value(Config, "ConfigFilePath"), "<none>");
    EXPECT_FALSE(WinFileExists(SConfig26 + std::string("Default Layout.dst")));
}

TEST_F(ZemfaSetupTest, OldVersionLayoutValues) {
    const TSetupRun R = Run({"-CN=Delphi", "-CV=7", "-N=Zemfa", "-FN=Tamrok Zemfa Components",
                             "-PATH=C:\\Zemfa", "-P=Win32", "-VT"});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    const std::string Layout = WinFile(std::string(SDelphi7Bin) + "Vantor.dst");
    EXPECT_EQ(Layout, Golden("Vantor7.dst"));
    // By hand: H = 78, W = 1016, screen 1024x768. D = 768 - 78 - 10 = 680,
    // E = round(680 / 3) - 15 = 227 - 15 = 212, C = 78 + 27 = 105.
    for (const char* Line :
         {"[Main Window]\r\nCreate=1\r\nVisible=1\r\nState=0\r\nLeft=0\r\nTop=0\r\nWidth=1024\r\n",
          "ClientWidth=1016\r\nClientHeight=78\r\n",
          "[PropertyInspector]\r\nCreate=1\r\nVisible=1\r\nState=0\r\nLeft=0\r\nTop=529\r\n"
          "Width=189\r\nHeight=212\r\n",
          "[ObjectTree]\r\nCreate=1\r\nVisible=1\r\nState=0\r\nLeft=0\r\nTop=105\r\nWidth=190\r\n"
          "Height=212\r\n",
          "[VtrToolWindow]\r\nCreate=1\r\nVisible=1\r\nState=0\r\nLeft=0\r\nTop=317\r\n"
          "Width=190\r\nHeight=212\r\n"})
        EXPECT_NE(Layout.find(Line), std::string::npos) << Line;
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\7.0\\Session", "DesktopName"),
              "Vantor");
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\Software\\Tamrok\\Vantor\\Delphi\\7.0", "ShowOnStart"),
              "False");
}

TEST_F(ZemfaSetupTest, RemovalCreatesNoDesktop) {
    std::vector<std::string> Args = {"-CN=Delphi",      "-CV=7",
                                     "-N=Zemfa",        "-FN=Tamrok Zemfa Components",
                                     "-PATH=C:\\Zemfa", "-P=Win32"};
    // Registered without the tool window, removed with it.
    ASSERT_EQ(Run(Args).ExitCode, 0);
    Args.insert(Args.end(), {"-VT", "-MW", "-MWN=jexmigwizard", "-U"});
    const TSetupRun R = Run(Args);
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    EXPECT_EQ(R.Errors, "");
    EXPECT_FALSE(WinFileExists(std::string(SDelphi7Bin) + "Vantor.dst"));
    EXPECT_EQ(Export(), FixtureExport());
}

TEST_F(ZemfaSetupTest, HelpContentsAndDefaultProject) {
    fs::remove(MapPath("C:\\Program Files\\Borland\\Delphi7\\Help\\d7vcl.cnt"));
    TSetupRun R = Run({"-CN=Delphi", "-CV=7", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32",
                       "-H", "-G=Win32"});
    EXPECT_EQ(R.ExitCode, 1);
    // Once for the product, once for the shared controls.
    EXPECT_EQ(R.Errors, "Warning: Cannot find Delphi 7 help files.\n"
                        "Warning: Cannot find Delphi 7 help files.\n");
    EXPECT_EQ(WinFile("C:\\Program Files\\Borland\\Delphi7\\Help\\d7.cnt"),
              ":Base d7.hlp\r\n:Title Delphi 7 Help\r\n:Index Delphi Help=d7.hlp\r\n"
              ":Include d7vcl.cnt\r\n\r\n;ZEMFA help support\r\n:Index ZEMFA=Zemfa.hlp\r\n"
              ":Include Zemfa.cnt\r\n\r\n;ZRCONTROLS help support\r\n"
              ":Index ZRCONTROLS=ZrControls.hlp\r\n");

    const std::string Project = "C:\\Program Files\\Borland\\CBuilder6\\Bin\\default.bpr";
    R = Run({"-CN=CBuilder", "-CV=6", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32"});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    const std::string Text = WinFile(Project);
    EXPECT_NE(Text.find("<INCLUDEPATH value=\"$(BCB)\\include;$(BCB)\\include\\vcl;"
                        "C:\\Zemfa\\Include\"/>\r\n"
                        "    <LIBPATH value=\"$(BCB)\\lib\\obj;$(BCB)\\lib;C:\\Zemfa\\Lib\"/>"),
              std::string::npos)
        << Text;
    EXPECT_EQ(
        Value("HKEY_CURRENT_USER\\Software\\Borland\\C++Builder\\6.0\\Library", "Search Path"),
        "$(BCB)\\Lib;$(BCB)\\Include;C:\\Zemfa\\Lib;C:\\Zemfa\\Bin;C:\\Zemfa\\Include");
    // Removing leaves the project as registering made it: that step only adds.
    ASSERT_EQ(
        Run({"-CN=CBuilder", "-CV=6", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=Win32", "-U"})
            .ExitCode,
        0);
    EXPECT_EQ(WinFile(Project), Text);
}

TEST_F(ZemfaSetupTest, SubFoldersPointIntoTheVersionFolder) {
    ASSERT_EQ(Run(Register26({"-S", "-R=Express"})).ExitCode, 0);
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Experts", "jexmigwizard"),
              "C:\\Zemfa\\Bin\\Delphi26\\Win32\\jexmigwizard260.dll");
    EXPECT_EQ(
        Value("HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32", "Search Path"),
        "$(BDSLIB)\\$(Platform)\\release;$(BDSUSERDIR)\\Imports;C:\\Zemfa\\Lib\\Delphi26\\Win32;"
        "C:\\Zemfa\\Bin\\Delphi26\\Win32;C:\\Zemfa\\Lib;C:\\Zemfa\\Source");
}

TEST_F(ZemfaSetupTest, AllPlatforms) {
    const std::string Library = "HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\20.0\\Library\\";
    const std::vector<std::pair<std::string, std::string>> Expected = {
        {"OSX32", "C:\\Zemfa\\Lib\\OSX32;C:\\Zemfa\\Bin\\OSX32"},
        {"OSX64", "C:\\Zemfa\\Lib\\OSX64;C:\\Zemfa\\Bin\\OSX64"},
        {"OSXARM64", "<none>"}, // version 26 has no such platform
        {"Linux64", "C:\\Zemfa\\Lib\\Linux64;C:\\Zemfa\\Bin\\Linux64"},
        {"iOSSimulator", "C:\\Zemfa\\Lib\\iOSSimulator"},
        {"iOSSimARM64", "<none>"},
        {"iOSDevice32", "C:\\Zemfa\\Lib\\iOSDevice32"},
        {"iOSDevice64", "C:\\Zemfa\\Lib\\iOSDevice64"},
        {"Android32", "C:\\Zemfa\\Lib\\Android32"},
        {"Android64", "C:\\Zemfa\\Lib\\Android64"},
    };
    Change([&](TRegTree& Tree) {
        for (const auto& [Platform, Path] : Expected)
            Tree.Create(Library + Platform);
    });
    const TSetupRun R =
        Run({"-CN=Delphi", "-CV=26", "-N=Zemfa", "-FN=x", "-PATH=C:\\Zemfa", "-P=all"});
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    for (const auto& [Platform, Path] : Expected)
        EXPECT_EQ(Value(Library + Platform, "Search Path"), Path) << Platform;
    EXPECT_EQ(Value(Library + "Win64", "Search Path"),
              "$(BDSLIB)\\$(Platform)\\release;C:\\Zemfa\\Lib\\Win64;C:\\Zemfa\\Bin\\Win64");
    // Win32|Net: the other platforms stay untouched.
    ASSERT_EQ(Run({"-CN=Delphi", "-CV=26", "-N=Zemfa", "-FN=x", "-PATH=C:\\Other", "-P=Win32|Net"})
                  .ExitCode,
              0);
    EXPECT_EQ(Value(Library + "Linux64", "Search Path"),
              "C:\\Zemfa\\Lib\\Linux64;C:\\Zemfa\\Bin\\Linux64");
    EXPECT_NE(Value(Library + "Win32", "Search Path").find("C:\\Other\\Lib\\Win32"),
              std::string::npos);
}

// ---- The .NET personality and the assembly-cache tool ----

std::vector<std::string> RegisterNet(std::vector<std::string> Extra = {}) {
    std::vector<std::string> Args = {
        "-CN=Delphi",      "-CV=11", "-N=Zemfa", "-FN=Tamrok Zemfa Components",
        "-PATH=C:\\Zemfa", "-P=Net", "-WOX",     "-VT"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    return Args;
}

TEST_F(ZemfaSetupTest, AssembliesGoToTheCacheByArgumentVector) {
    TSetupRun R = Run(RegisterNet());
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    // One argument a line: paths with blanks arrive whole, with no quotes added.
    EXPECT_EQ(ReadWhole(FDir.File("gacutil.log")),
              "/i\nC:\\Program Files\\Borland\\BDS\\5.0\\Bin\\Tamrok.Wox.dll\n--\n"
              "/i\nC:\\Program Files\\Borland\\BDS\\5.0\\Bin\\Tamrok.Wox.AdoNet.dll\n--\n"
              "/i\nC:\\Zemfa\\Bin\\Tamrok.Zemfa.dll\n--\n"
              "/i\nC:\\Zemfa\\Bin\\Tamrok.Zemfa.AdoNet.dll\n--\n");
    EXPECT_EQ(Export(), Golden("register11-net.reg"));
    EXPECT_NE(WinFile("C:\\Users\\user\\AppData\\Roaming\\Borland\\BDS\\5.0\\EnvOptions.proj")
                  .find("<DotNetNamespaceSearchPath>Borland.Vcl;Tamrok.Wox;Tamrok.Zemfa<"),
              std::string::npos);
    fs::remove(FDir.File("gacutil.log"));
    R = Run(RegisterNet({"-U"}));
    EXPECT_EQ(R.ExitCode, 0) << R.Errors;
    const std::string Log = ReadWhole(FDir.File("gacutil.log"));
    EXPECT_NE(Log.find("/u\nTamrok.Zemfa, Version=13.2.1.5, Culture=neutral, "
                       "PublicKeyToken=5c1e04d29a7b3f86\n--\n"),
              std::string::npos)
        << Log;
}

TEST_F(ZemfaSetupTest, FailingCacheToolIsAnError) {
    TEnvSetting Mode("FAKE_GACUTIL", std::string("fail"));
    const TSetupRun R = Run(RegisterNet());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Errors.rfind("KySetup.exe: ", 0), 0u) << R.Errors;
    EXPECT_NE(R.Errors.find("exit code 3"), std::string::npos) << R.Errors;
    // The loop ended at the first failure.
    EXPECT_EQ(ReadWhole(FDir.File("gacutil.log")),
              "/i\nC:\\Program Files\\Borland\\BDS\\5.0\\Bin\\Tamrok.Wox.dll\n--\n");
}

TEST_F(ZemfaSetupTest, HangingCacheToolIsKilled) {
    TEnvSetting Mode("FAKE_GACUTIL", std::string("sleep"));
    TEnvSetting Timeout("ZEMFA_PROCESS_TIMEOUT", std::string("1"));
    const TSetupRun R = Run(RegisterNet());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_LT(R.Seconds, 30.0);
    EXPECT_EQ(R.Errors.rfind("KySetup.exe: ", 0), 0u) << R.Errors;
    EXPECT_NE(R.Errors.find("time-out"), std::string::npos) << R.Errors;
}

TEST_F(ZemfaSetupTest, NoSdk) {
    Change([](TRegTree& Tree) {
        Tree.Find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\.NETFramework")
            ->DeleteValue("sdkInstallRootv2.0");
    });
    const TSetupRun R = Run(RegisterNet());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Errors, "KySetup.exe: Can not find .Net Framework SDK\n");
}

// ---- Registry routines ----

TEST_F(ZemfaSetupTest, RegistryRoutines) {
    using namespace setup;
    const std::string Key = "Software\\Zemfa Test";
    WriteRegistryString(Key, "Name", "1", HKEY_CURRENT_USER, false, false);
    EXPECT_EQ(ReadRegistryValue(Key, "Name", HKEY_CURRENT_USER), "");
    WriteRegistryString(Key, "Name", "1", HKEY_CURRENT_USER, true, false);
    WriteRegistryString(Key, "NAME", "2", HKEY_CURRENT_USER, true, false);
    EXPECT_EQ(ReadRegistryValue(Key, "name", HKEY_CURRENT_USER), "2");
    UpdatePathList(Key, "Path", "A", false);
    EXPECT_EQ(ReadRegistryValue(Key, "Path", HKEY_CURRENT_USER), "A");
    WriteRegistryString(Key, "Path", "a;;B;A;", HKEY_CURRENT_USER, false, false);
    UpdatePathList(Key, "Path", "A", false); // there already: nothing written
    EXPECT_EQ(ReadRegistryValue(Key, "Path", HKEY_CURRENT_USER), "a;;B;A;");
    // every copy goes, each with one separator; the empty item stays
    UpdatePathList(Key, "Path", "a", true);
    EXPECT_EQ(ReadRegistryValue(Key, "Path", HKEY_CURRENT_USER), ";B;");
    // A removal neither creates the value nor the key.
    UpdatePathList(Key, "Other", "a", true);
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\" + Key, "Other"), "<none>");
    WriteRegistryString(Key + "\\New", "X", "1", HKEY_CURRENT_USER, true, true);
    EXPECT_EQ(Export().find("Zemfa Test\\New"), std::string::npos);
    DeleteRegistryValuesContaining(Key, "AM");
    EXPECT_EQ(ReadRegistryValue(Key, "Name", HKEY_CURRENT_USER), "");
    EXPECT_EQ(ReadRegistryValue(Key, "Path", HKEY_CURRENT_USER), ";B;");

    const std::string Dlls = SSharedDlls;
    Change([&](TRegTree& Tree) {
        TRegKey& K = Tree.Create(Dlls);
        K.SetValue({"C:\\s", REG_SZ, " 2 "});
        K.SetValue({"C:\\b", REG_BINARY, std::string("\x01\x01", 2)});
        K.SetValue({"C:\\big", REG_BINARY, std::string("\x01\x01\x01\x01\x01", 5)});
    });
    EXPECT_EQ(SharedDllCount("c:\\S"), 2);
    EXPECT_EQ(SharedDllCount("C:\\b"), 257);
    EXPECT_EQ(SharedDllCount("C:\\big"), 0);
    EXPECT_EQ(SharedDllCount("C:\\none"), 0);
    EXPECT_EQ(SharedDllCount(std::string(SIdeBin) + "Vantor260.bpl"), 1);

    Change([](TRegTree& Tree) {
        TRegKey& K = Tree.Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\.NETFramework");
        K.SetValue({"sdkInstallRootv1.x", REG_SZ, "C:\\Bad\\"});
        K.SetValue({"sdkInstallRootv1.2", REG_SZ, "C:\\One2\\"});
    });
    EXPECT_EQ(FindDotNetSdk(1, 1), "C:\\One2\\");
    EXPECT_EQ(FindDotNetSdk(1, 3), std::nullopt);
    EXPECT_EQ(FindDotNetSdk(2, 0), "C:\\Program Files\\Microsoft.NET\\SDK\\v2.0\\");
}

// Two setup programs at once edit the same search path: each list change is one locked
// read-modify-write, so neither loses the other's entries.
TEST_F(ZemfaSetupTest, PathListsOfTwoProcessesAtOnce) {
    const std::string Key = "Software\\Embarcadero\\BDS\\20.0\\Library\\Win32";
    constexpr int Rounds = 40;
    InTwoProcessesAtOnce(Rounds, [&Key](const char* Product, int I) {
        setup::UpdatePathList(Key, "Search Path",
                              std::string("C:\\") + Product + "\\" + std::to_string(I), false);
    });
    const std::string List = Value("HKEY_CURRENT_USER\\" + Key, "Search Path") + ";";
    for (const char* Product : {"Zemfa", "Other"})
        for (int I = 0; I < Rounds; ++I)
            EXPECT_NE(List.find(std::string("C:\\") + Product + "\\" + std::to_string(I) + ";"),
                      std::string::npos)
                << Product << " " << I;
}

} // namespace
} // namespace zemfa::test
