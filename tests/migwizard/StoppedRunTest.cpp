// Conversion runs that meet a failing file operation, a full disk or a stop (the disk as a
// killed process leaves it) at every file operation in turn: each leaves every file its
// original or restorable from the undo file, and a failure names the file and the cause.
#include "migwizard/FileUtils.h"
#include "migwizard/JexReplacer.h"
#include "rtl/Classes.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "winsim/FileFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zemfa {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::ReadTree;
using test::WriteAll;

// Switches a fault on for one scope; off again whatever happens.
class TFaultScope {
public:
    explicit TFaultScope(const TFileFault& Fault) { SetFileFault(Fault); }
    ~TFaultScope() { SetFileFault(TFileFault()); }
    TFaultScope(const TFaultScope&) = delete;
    TFaultScope& operator=(const TFaultScope&) = delete;
};

struct TSample {
    const char* Name;
    const char* Library;
    // Project mode when set, else the folder with its subfolders.
    const char* Project;
};

struct TMode {
    const char* Name;
    TFileFaultKind Kind;
    // What a failure message must say; empty where the run just stands still.
    const char* Cause;
};

class StoppedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* Old = std::getenv("TMPDIR");
        FHadTmp = Old != nullptr;
        if (Old) FOldTmp = Old;
        fs::create_directories(Scratch);
        setenv("TMPDIR", Scratch.c_str(), 1);
    }
    void TearDown() override {
        SetFileFault(TFileFault());
        if (FHadTmp)
            setenv("TMPDIR", FOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    std::map<std::string, std::string> Original(const TSample& S) const {
        return ReadTree(test::TestDataPath("migwizard/data/" + std::string(S.Name) + "/src"));
    }

    void FreshTree(const TSample& S) {
        fs::remove_all(Work);
        fs::remove_all(Backup);
        fs::copy(test::TestDataPath("migwizard/data/" + std::string(S.Name) + "/src"), Work,
                 fs::copy_options::recursive);
    }

    // One run; the message of the error that stopped it, empty when it ran through.
    std::string Run(const TSample& S, bool& Succeeded) {
        TJexReplacers Replacers;
        TReplaceOptions& Options = Replacers.Options();
        TJexComponentReplacer& Replacer = Replacers.Replacer(*FindSourceLibrary(S.Library));
        if (S.Project) {
            Options.Dest = sdProject;
            const TProjectInfo Project = ParseProjectFile((Work / S.Project).string());
            for (const String& Module : Project.Modules)
                Options.ModuleList += fs::path(Module).filename().string() + "\r\n";
            Replacer.SetProject(Project);
        } else {
            Options.Dest = sdDirectory;
            Options.Directory = Work.string();
            Options.IncludeSubDirs = true;
        }
        Options.BackupDir = Backup.string();
        Replacer.Log().SetClock([] { return 46000.5; });
        Succeeded = false;
        try {
            Succeeded = Replacer.PerformReplace();
        } catch (const Exception& E) {
            return E.Message();
        }
        return std::string();
    }

    // Whatever the stopped run left: the undo file (if one is there) gives the original
    // tree back byte for byte, with nothing else in it but the log.
    void ExpectRestorable(const TSample& S) {
        const fs::path Undo = Backup / "RExpert.reu";
        if (fs::exists(Undo)) {
            TJexReplacers Replacers;
            TJexComponentReplacer& Replacer = Replacers.Replacer(0);
            EXPECT_TRUE(Replacer.PerformRestore(Undo.string()));
            for (const String& Error : Replacer.RestoreErrors())
                ADD_FAILURE() << Error;
        }
        auto Tree = ReadTree(Work);
        Tree.erase("Wiz_Log.txt");
        EXPECT_EQ(Tree, Original(S));
    }

    // Strikes operation 1, 2, ... until a run ends before its turn; returns the count.
    int64_t EveryOperation(const TSample& S, const TMode& M) {
        for (int64_t K = 1; K < 100000; ++K) {
            SCOPED_TRACE(std::string(S.Name) + ", " + M.Name + " at operation " +
                         std::to_string(K));
            FreshTree(S);
            bool Succeeded = false;
            bool Struck = false;
            std::string Message;
            {
                const TFaultScope Fault({M.Kind, K, EIO});
                Message = Run(S, Succeeded);
                Struck = FileFaultStruck();
            }
            if (!Struck) {
                EXPECT_TRUE(Succeeded) << Message;
                EXPECT_NE(ReadTree(Work), Original(S));
                return K;
            }
            if (*M.Cause && !Message.empty()) {
                EXPECT_NE(Message.find(M.Cause), std::string::npos) << Message;
                EXPECT_NE(Message.find("\"/"), std::string::npos) << Message;
            }
            // A full disk still lets the run clean up after itself.
            if (M.Kind == TFileFaultKind::DiskFull) {
                EXPECT_TRUE(fs::is_empty(Scratch));
            }
            ExpectRestorable(S);
            fs::remove_all(Scratch);
            fs::create_directories(Scratch);
        }
        ADD_FAILURE() << "the run never ended";
        return 0;
    }

    test::TempDir Temp;
    fs::path Work = fs::path(Temp.Path()) / "work";
    fs::path Backup = fs::path(Temp.Path()) / "backup";
    fs::path Scratch = fs::path(Temp.Path()) / "tmp";

private:
    bool FHadTmp = false;
    std::string FOldTmp;
};

const TSample Bde{"bde", "BDE", nullptr};
const TSample Ibx{"ibx", "IBX", "IbxDemo.dpr"};
const TMode Stop{"stop", TFileFaultKind::Stop, ""};
const TMode Fail{"fail", TFileFaultKind::Fail, "Input/output error"};
const TMode Full{"full disk", TFileFaultKind::DiskFull, "No space left on device"};

TEST_F(StoppedRunTest, StopAtEveryOperationLeavesARestorableTree) {
    for (const TSample& S : {Bde, Ibx})
        EXPECT_GT(EveryOperation(S, Stop), 50) << S.Name;
}

TEST_F(StoppedRunTest, FailureAtEveryOperationIsNamedAndRestorable) {
    EXPECT_GT(EveryOperation(Bde, Fail), 50);
}

TEST_F(StoppedRunTest, FullDiskAtEveryOperationIsNamedAndRestorable) {
    EXPECT_GT(EveryOperation(Bde, Full), 50);
}

// The undo file is written before the first original is replaced: the first stop that
// finds a file changed finds it complete.
TEST_F(StoppedRunTest, UndoFileIsOnDiskBeforeTheFirstOriginalIsTouched) {
    const auto Original = this->Original(Bde);
    for (int64_t K = 1;; ++K) {
        FreshTree(Bde);
        bool Succeeded = false;
        {
            const TFaultScope Fault({TFileFaultKind::Stop, K, EIO});
            Run(Bde, Succeeded);
        }
        ASSERT_FALSE(Succeeded) << "no original was touched in the whole run";
        auto Tree = ReadTree(Work);
        Tree.erase("Wiz_Log.txt");
        if (Tree == Original) continue;
        // The first stop that finds a file changed: the undo file names every file.
        SCOPED_TRACE("operation " + std::to_string(K));
        const std::string Undo = ReadAll(Backup / "RExpert.reu");
        for (const char* Name : {"Main.pas", "Orders.pas", "Main.dfm", "Orders.dfm"})
            EXPECT_NE(Undo.find((Work / Name).string() + "="), std::string::npos) << Name;
        break;
    }
}

// A file replaced whole keeps its permissions, a link keeps pointing at the file it
// named, and a failure at any of its operations leaves the old content and no
// temporary file.
TEST_F(StoppedRunTest, DurableWriteReplacesWholeOrNotAtAll) {
    const fs::path File = Work / "A.pas";
    fs::create_directories(Work);
    WriteAll(File, "old");
    ASSERT_EQ(chmod(File.c_str(), 0640), 0);
    fs::create_symlink(File, Work / "Link.pas");
    WriteFileDurably((Work / "Link.pas").string(), "new");
    EXPECT_TRUE(fs::is_symlink(Work / "Link.pas"));
    EXPECT_EQ(ReadAll(File), "new");
    EXPECT_EQ(fs::status(File).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    for (int64_t K = 1;; ++K) {
        SCOPED_TRACE("operation " + std::to_string(K));
        WriteAll(File, "old");
        bool Raised = false;
        {
            const TFaultScope Fault({TFileFaultKind::DiskFull, K, EIO});
            try {
                WriteFileDurably(File.string(), "newer");
            } catch (const EWriteError& E) {
                Raised = true;
                EXPECT_EQ(E.Message(),
                          "Cannot write file \"" + File.string() + "\". No space left on device");
            }
            if (!FileFaultStruck()) break;
        }
        EXPECT_TRUE(Raised);
        // Only the last step, the folder's flush, comes after the new content is in.
        EXPECT_TRUE(ReadAll(File) == "old" || ReadAll(File) == "newer");
        EXPECT_FALSE(fs::exists(TempFileBeside(File.string())));
    }
    EXPECT_EQ(ReadAll(File), "newer");
    // A temporary file a stopped run left is taken over.
    WriteAll(TempFileBeside(File.string()), "stale");
    WriteFileDurably(File.string(), "newest");
    EXPECT_EQ(ReadAll(File), "newest");
    EXPECT_FALSE(fs::exists(TempFileBeside(File.string())));
}

TEST_F(StoppedRunTest, LogWriteOnAFullDiskRaisesNamingTheLog) {
    const std::string LogFile = Temp.File("log.txt");
    TLogWriter Log;
    Log.OpenLogFile(LogFile);
    const TFaultScope Fault({TFileFaultKind::DiskFull, 1, EIO});
    try {
        Log.WriteLine("line");
        FAIL() << "no error";
    } catch (const EWriteError& E) {
        EXPECT_EQ(E.Message(), "Cannot write file \"" + LogFile + "\". No space left on device");
    }
}

TEST(FileFaultsTest, Texts) {
    struct TCase {
        const char* Text;
        bool Valid;
        TFileFaultKind Kind;
        int64_t At;
    };
    for (const TCase& C : {TCase{"fail:3", true, TFileFaultKind::Fail, 3},
                           TCase{"full:1", true, TFileFaultKind::DiskFull, 1},
                           TCase{"stop:12", true, TFileFaultKind::Stop, 12},
                           TCase{"kill:7", true, TFileFaultKind::Kill, 7},
                           TCase{"kill:0", false, TFileFaultKind::None, 0},
                           TCase{"kill:", false, TFileFaultKind::None, 0},
                           TCase{"kill:2x", false, TFileFaultKind::None, 0},
                           TCase{"crash:2", false, TFileFaultKind::None, 0},
                           TCase{"2", false, TFileFaultKind::None, 0}}) {
        TFileFault Fault;
        EXPECT_EQ(ParseFileFault(C.Text, Fault), C.Valid) << C.Text;
        if (!C.Valid) continue;
        EXPECT_EQ(Fault.Kind, C.Kind) << C.Text;
        EXPECT_EQ(Fault.At, C.At) << C.Text;
    }
}

} // namespace
} // namespace zemfa
