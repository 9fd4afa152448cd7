// ctest-cost: 500
// The migration wizard's command line over the sample projects: converted trees, logs
// and undo files against golden files, restores back to the original bytes, and the
// runs that must be refused or fail without losing anything.
//
// ZEMFA_UPDATE_GOLDENS=1 writes the golden files from the run instead of comparing;
// review the differences before committing them.
#include "rtl/FormFiles.h"
#include "rtl/SysUtils.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

using namespace zemfa;
using namespace zemfa::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* SimNow = "ZEMFA_SIM_NOW=2024-05-06 07:08:09";

struct TRunResult {
    int ExitCode = -1;
    // The signal that ended the program, 0 when it exited.
    int Signal = 0;
    std::string Out;
    std::string Err;
};

// Runs a program with the simulated clock; Prefix goes before the program (setpriv), Env
// before the environment's own variables, and Cwd is its working folder when given.
TRunResult RunTool(const std::vector<std::string>& Args, const std::string& OutDir,
                   const std::vector<std::string>& Prefix = {},
                   const std::vector<std::string>& Env = {}, const std::string& Cwd = {}) {
    std::vector<std::string> Argv = Prefix;
    Argv.push_back(ToolPath("zemfa-migwizard"));
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    std::vector<char*> CArgv;
    for (std::string& A : Argv)
        CArgv.push_back(A.data());
    CArgv.push_back(nullptr);
    std::vector<std::string> AllEnv = Env;
    AllEnv.push_back(SimNow);
    for (char** E = environ; *E; ++E) {
        if (std::string_view(*E).rfind("ZEMFA_SIM_NOW=", 0) != 0) AllEnv.push_back(*E);
    }
    std::vector<char*> CEnv;
    for (std::string& E : AllEnv)
        CEnv.push_back(E.data());
    CEnv.push_back(nullptr);
    std::string OutFile = OutDir + "/stdout.txt", ErrFile = OutDir + "/stderr.txt";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!Cwd.empty()) posix_spawn_file_actions_addchdir_np(&Actions, Cwd.c_str());
    pid_t Pid = 0;
    TRunResult R;
    int Rc = posix_spawnp(&Pid, CArgv[0], &Actions, nullptr, CArgv.data(), CEnv.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Rc != 0) return R;
    int Status = 0;
    waitpid(Pid, &Status, 0);
    R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    R.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
    R.Out = ReadAll(OutFile);
    R.Err = ReadAll(ErrFile);
    return R;
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// The run's folders in logs and undo files, as the goldens spell them.
struct TNormaliser {
    std::vector<std::pair<std::string, std::string>> Names;

    std::string operator()(std::string Text) const {
        for (const auto& [From, To] : Names)
            Text = Replaced(std::move(Text), From, To);
        return Text;
    }
};

bool UpdatingGoldens() {
    const char* V = std::getenv("ZEMFA_UPDATE_GOLDENS");
    return V && *V == '1';
}

// Compares a tree with its golden folder (or writes it there when updating).
void ExpectTreeEquals(const fs::path& Actual, const std::string& Golden,
                      const TNormaliser& Normalise = {}) {
    fs::path GoldenRoot = TestDataPath("migwizard/data/" + Golden);
    auto Files = ReadTree(Actual);
    for (auto& [Name, Data] : Files) {
        if (Name == "Wiz_Log.txt" || Name.ends_with(".reu")) Data = Normalise(Data);
    }
    if (UpdatingGoldens()) {
        fs::remove_all(GoldenRoot);
        for (const auto& [Name, Data] : Files)
            WriteAll(GoldenRoot / Name, Data);
        return;
    }
    auto Expected = ReadTree(GoldenRoot);
    for (const auto& [Name, Data] : Expected) {
        auto It = Files.find(Name);
        if (It == Files.end()) {
            ADD_FAILURE() << Golden << ": missing " << Name;
            continue;
        }
        EXPECT_EQ(It->second, Data) << Golden << ": " << Name << " differs";
    }
    for (const auto& [Name, Data] : Files) {
        if (!Expected.count(Name)) ADD_FAILURE() << Golden << ": unexpected " << Name;
    }
}

class MigWizardTool : public ::testing::Test {
protected:
    TempDir Temp;
    fs::path Work = fs::path(Temp.Path()) / "work";
    fs::path Backup = fs::path(Temp.Path()) / "backup";
    fs::path Scratch = fs::path(Temp.Path()) / "tmp";

    void CopySample(const std::string& Sample) {
        fs::copy(TestDataPath("migwizard/data/" + Sample + "/src"), Work,
                 fs::copy_options::recursive);
    }

    TRunResult Tool(const std::vector<std::string>& Args,
                    const std::vector<std::string>& Prefix = {},
                    const std::vector<std::string>& Env = {}, const std::string& Cwd = {}) {
        return RunTool(Args, Temp.Path(), Prefix, Env, Cwd);
    }

    // A fresh copy of the bde sample converted with ZEMFA_TEST_FILE_FAULT=Fault, its
    // temporary files in Scratch.
    TRunResult ReplaceWithFault(const std::string& Fault) {
        fs::remove_all(Work);
        fs::remove_all(Backup);
        fs::create_directories(Scratch);
        CopySample("bde");
        return Tool(
            {"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir", Backup.string()},
            {}, {"ZEMFA_TEST_FILE_FAULT=" + Fault, "TMPDIR=" + Scratch.string()});
    }

    // Whatever the stopped run left, restoring its undo file (if any) gives the bde
    // sample back, with nothing else in it but the log.
    void ExpectRestoresToOriginal() {
        if (fs::exists(Backup / "RExpert.reu")) {
            TRunResult Restore = Tool({"restore", (Backup / "RExpert.reu").string()});
            EXPECT_EQ(Restore.ExitCode, 0) << Restore.Err;
        }
        auto Tree = ReadTree(Work);
        Tree.erase("Wiz_Log.txt");
        EXPECT_EQ(Tree, Original("bde"));
    }

    TNormaliser Normalise() const {
        return {{{Backup.string(), "$BACKUP"}, {Work.string(), "$WORK"}}};
    }

    std::map<std::string, std::string> Original(const std::string& Sample) const {
        return ReadTree(TestDataPath("migwizard/data/" + Sample + "/src"));
    }

    // The undo file equals its golden; every backup holds the original of its file.
    void ExpectBackupsOf(const std::string& Sample) {
        auto Backups = ReadTree(Backup);
        auto Originals = Original(Sample);
        ASSERT_TRUE(Backups.count("RExpert.reu"));
        TempDir UndoOnly;
        WriteAll(fs::path(UndoOnly.Path()) / "RExpert.reu", Backups["RExpert.reu"]);
        ExpectTreeEquals(UndoOnly.Path(), Sample + "/expected-undo", Normalise());
        Backups.erase("RExpert.reu");
        EXPECT_FALSE(Backups.empty());
        for (const auto& [Name, Data] : Backups) {
            std::string Source = Replaced(Name, ".~", ".");
            EXPECT_EQ(Data, Originals[Source]) << Name;
        }
    }
};

const char* const Success = "Replace procedure was performed successfully.\n";
const char* const Restored = "Files were successfully restored.\n";

} // namespace

// The BDE folder: the units, the text form and the binary form convert as the rules say;
// the log and the undo file are what they were when the goldens were reviewed.
TEST_F(MigWizardTool, BdeFolderConvertsToGoldens) {
    CopySample("bde");
    TRunResult R =
        Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, Success);
    ExpectTreeEquals(Work, "bde/expected", Normalise());
    ExpectBackupsOf("bde");

    // the shop's own code page survives outside identifiers
    EXPECT_NE(ReadAll(Work / "Main.pas").find("'Verk\xE4ufe'"), std::string::npos);
    // a converted binary form stays binary, with a size field that fits its data
    std::string Orders = ReadAll(Work / "Orders.dfm");
    ASSERT_TRUE(IsFormResource(Orders));
    EXPECT_NO_THROW(ReadFormResource(Orders));
    // a binary form without old classes is neither rewritten nor backed up
    EXPECT_EQ(ReadAll(Work / "About.dfm"), Original("bde")["About.dfm"]);
    EXPECT_FALSE(fs::exists(Backup / "About.~dfm"));
    // the password moved to its property, but never into the log
    EXPECT_EQ(ReadAll(Work / "Wiz_Log.txt").find("mast"), std::string::npos);
}

// Restoring the undo file gives the original tree byte for byte.
TEST_F(MigWizardTool, RestoreGivesTheOriginalBytes) {
    CopySample("bde");
    ASSERT_EQ(Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir",
                    Backup.string(), "--no-log"})
                  .ExitCode,
              0);
    ASSERT_NE(ReadTree(Work), Original("bde"));
    TRunResult R = Tool({"restore", (Backup / "RExpert.reu").string()});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, Restored);
    EXPECT_EQ(ReadTree(Work), Original("bde"));
}

// An undo file that names a missing backup restores nothing.
TEST_F(MigWizardTool, RestoreWithAMissingBackupChangesNothing) {
    CopySample("bde");
    ASSERT_EQ(Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir",
                    Backup.string(), "--no-log"})
                  .ExitCode,
              0);
    auto Converted = ReadTree(Work);
    std::string Undo = ReadAll(Backup / "RExpert.reu");
    WriteAll(Backup / "RExpert.reu",
             Undo + (Work / "Util.pas").string() + "=" + (Backup / "Util.~pas").string() + "\r\n");
    TRunResult R = Tool({"restore", (Backup / "RExpert.reu").string()});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_NE(R.Err.find("Failed to restore files."), std::string::npos);
    EXPECT_EQ(ReadTree(Work), Converted);

    WriteAll(Backup / "empty.reu", "");
    EXPECT_EQ(Tool({"restore", (Backup / "empty.reu").string()}).ExitCode, 1);
}

// A second run into a backup folder that holds an undo file would overwrite the
// backups of the originals with backups of converted files: it is refused.
TEST_F(MigWizardTool, SecondRunIntoTheSameBackupFolderIsRefused) {
    CopySample("bde");
    std::vector<std::string> Args{"replace",     "--from",       "BDE",          "--dir",
                                  Work.string(), "--backup-dir", Backup.string()};
    ASSERT_EQ(Tool(Args).ExitCode, 0);
    // put one old class back so that the second run would have something to convert
    WriteAll(Work / "Util.pas", ReadAll(Work / "Util.pas") + "{ TQuery }\r\n");
    auto Before = ReadTree(Work);
    auto Backups = ReadTree(Backup);
    TRunResult R = Tool(Args);
    EXPECT_EQ(R.ExitCode, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_NE(R.Err.find("--overwrite-backup"), std::string::npos) << R.Err;
    EXPECT_EQ(ReadTree(Work), Before);
    EXPECT_EQ(ReadTree(Backup), Backups);

    // An empty or damaged undo file may be all that is left of the list of the backups.
    for (const char* Broken : {"", "garbage"}) {
        WriteAll(Backup / "RExpert.reu", Broken);
        R = Tool(Args);
        EXPECT_EQ(R.ExitCode, 2) << Broken;
        EXPECT_NE(R.Err.find("--overwrite-backup"), std::string::npos) << R.Err;
        EXPECT_EQ(ReadTree(Work), Before);
    }

    // asked for explicitly, the run goes ahead
    Args.push_back("--overwrite-backup");
    EXPECT_EQ(Tool(Args).ExitCode, 0);
    EXPECT_NE(ReadAll(Work / "Util.pas").find("{ TJexQuery }"), std::string::npos);
}

// Folder mode converts a unit that is a symbolic link as project mode does: through the
// link, which stays a link; restoring writes the original back through it.
TEST_F(MigWizardTool, LinkedUnitInFolderModeIsConverted) {
    CopySample("bde");
    const fs::path Outside = fs::path(Temp.Path()) / "shared";
    fs::create_directories(Outside);
    fs::rename(Work / "Orders.pas", Outside / "Orders.pas");
    fs::create_symlink(Outside / "Orders.pas", Work / "Orders.pas");
    TRunResult R =
        Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(fs::is_symlink(Work / "Orders.pas"));
    EXPECT_EQ(ReadAll(Outside / "Orders.pas"),
              ReadAll(TestDataPath("migwizard/data/bde/expected/Orders.pas")));
    ASSERT_EQ(Tool({"restore", (Backup / "RExpert.reu").string()}).ExitCode, 0);
    EXPECT_TRUE(fs::is_symlink(Work / "Orders.pas"));
    EXPECT_EQ(ReadAll(Outside / "Orders.pas"), Original("bde")["Orders.pas"]);
}

// A run killed before it removed its temporary folder leaves it in TMPDIR; the next run
// or restore removes it, but never the folder of a run still going (held locked).
TEST_F(MigWizardTool, StoppedRunsTemporaryFolderGoesAtTheNextRunOrRestore) {
    auto TempFolders = [this] {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(Scratch))
            if (Entry.path().filename().string().rfind("$DS", 0) == 0)
                Names.push_back(Entry.path().filename().string());
        return Names;
    };
    auto KillWhileTheFolderStands = [&] {
        for (int64_t K = 1; K < 1000 && TempFolders().size() < 2; ++K)
            ASSERT_EQ(ReplaceWithFault("kill:" + std::to_string(K)).Signal, SIGKILL);
    };
    fs::create_directories(Scratch / "$DSgoing");
    const int Held = open((Scratch / "$DSgoing").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(Held, 0);
    ASSERT_EQ(flock(Held, LOCK_EX), 0);
    const std::vector<std::string> Going{"$DSgoing"};
    const std::string TmpDir = "TMPDIR=" + Scratch.string();
    const std::string Undo = (Backup / "RExpert.reu").string();

    KillWhileTheFolderStands();
    ASSERT_EQ(TempFolders().size(), 2u);
    // a restore that has nothing to restore clears them too
    Tool({"restore", Undo}, {}, {TmpDir});
    EXPECT_EQ(TempFolders(), Going);

    KillWhileTheFolderStands();
    ASSERT_EQ(TempFolders().size(), 2u);
    fs::remove_all(Work);
    CopySample("bde");
    ASSERT_EQ(
        Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--no-backup"}, {}, {TmpDir})
            .ExitCode,
        0);
    EXPECT_EQ(TempFolders(), Going);
    close(Held);
}

// Converting twice never extends a uses clause twice: the second run finds nothing.
TEST_F(MigWizardTool, SecondRunChangesNothing) {
    CopySample("bde");
    ASSERT_EQ(Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--no-backup", "--no-log"})
                  .ExitCode,
              0);
    auto Once = ReadTree(Work);
    ASSERT_EQ(Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--no-backup", "--no-log"})
                  .ExitCode,
              0);
    EXPECT_EQ(ReadTree(Work), Once);
    std::string Main = Once["Main.pas"];
    size_t First = Main.find("DBAccess");
    ASSERT_NE(First, std::string::npos);
    EXPECT_EQ(Main.find("DBAccess", First + 1), std::string::npos);
}

// A unit that cannot be written back fails the run: exit 1 and no success line.
TEST_F(MigWizardTool, UnwritableUnitFailsTheRun) {
    CopySample("bde");
    std::vector<std::string> Prefix;
    if (geteuid() == 0) {
        // root writes read-only files: run the tool as nobody, who may write the rest
        if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv (util-linux)";
        for (const auto& Entry : fs::recursive_directory_iterator(Temp.Path()))
            fs::permissions(Entry.path(), fs::perms::all);
        fs::permissions(Temp.Path(), fs::perms::all);
        Prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    fs::permissions(Work / "Main.pas",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TRunResult R =
        Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir", Backup.string()},
             Prefix);
    EXPECT_EQ(R.ExitCode, 1) << R.Err;
    EXPECT_NE(R.Err.find("Replace failed."), std::string::npos);
    std::string Log = ReadAll(Work / "Wiz_Log.txt");
    EXPECT_NE(Log.find("Processing file:"), std::string::npos);
    EXPECT_EQ(Log.find("successfully"), std::string::npos);
    EXPECT_EQ(ReadAll(Work / "Main.pas"), Original("bde")["Main.pas"]);
}

// The IBX project: parameter lists become login and option properties (the password
// with its apostrophe doubled), the datasets' statements and sources are renamed.
TEST_F(MigWizardTool, IbxProjectConvertsToGoldens) {
    CopySample("ibx");
    TRunResult R = Tool({"replace", "--from", "IBX", "--project", (Work / "IbxDemo.dpr").string(),
                         "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTreeEquals(Work, "ibx/expected", Normalise());
    ExpectBackupsOf("ibx");
    std::string DataMod = ReadAll(Work / "DataMod.dfm");
    for (const char* Line : {"Username = 'SYSDBA'", "Password = 'it''s#secret'",
                             "Options.Charset = 'UTF8'", "Options.Role = 'MANAGER'"})
        EXPECT_NE(DataMod.find(Line), std::string::npos) << Line;
    EXPECT_EQ(ReadAll(Work / "Wiz_Log.txt").find("secret"), std::string::npos);

    ASSERT_EQ(Tool({"restore", (Backup / "RExpert.reu").string()}).ExitCode, 0);
    auto Tree = ReadTree(Work);
    Tree.erase("Wiz_Log.txt");
    EXPECT_EQ(Tree, Original("ibx"));
}

// Folder mode reaches subfolders only when asked, and converts them as project mode
// does; project mode converts only the units it is given.
TEST_F(MigWizardTool, SubfoldersAndChosenUnits) {
    CopySample("ibx");
    auto Expected = ReadTree(TestDataPath("migwizard/data/ibx/expected"));
    Expected.erase("Wiz_Log.txt");
    std::vector<std::string> Args{"replace",     "--from",      "IBX",     "--dir",
                                  Work.string(), "--no-backup", "--no-log"};
    ASSERT_EQ(Tool(Args).ExitCode, 0);
    auto Tree = ReadTree(Work);
    EXPECT_EQ(Tree["DataMod.dfm"], Expected["DataMod.dfm"]);
    EXPECT_EQ(Tree["forms/Customers.pas"], Original("ibx")["forms/Customers.pas"]);
    Args.push_back("--subdirs");
    ASSERT_EQ(Tool(Args).ExitCode, 0);
    EXPECT_EQ(ReadTree(Work), Expected);

    fs::remove_all(Work);
    CopySample("ibx");
    std::string Dpr = (Work / "IbxDemo.dpr").string();
    ASSERT_EQ(Tool({"replace", "--from", "IBX", "--project", Dpr, "--units", "Customers.pas",
                    "--no-backup", "--no-log"})
                  .ExitCode,
              0);
    Tree = ReadTree(Work);
    EXPECT_EQ(Tree["forms/Customers.dfm"], Expected["forms/Customers.dfm"]);
    EXPECT_EQ(Tree["DataMod.pas"], Original("ibx")["DataMod.pas"]);
    EXPECT_EQ(Tool({"replace", "--from", "IBX", "--project", Dpr, "--units", "Other.pas"}).ExitCode,
              2);
}

// The FIBPlus project: datasets, transactions and the administration services.
TEST_F(MigWizardTool, FibPlusProjectConvertsToGoldens) {
    CopySample("fib");
    TRunResult R = Tool({"replace", "--from", "FIBPlus", "--project",
                         (Work / "FibDemo.dpr").string(), "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTreeEquals(Work, "fib/expected", Normalise());
    ExpectBackupsOf("fib");
    std::string Browse = ReadAll(Work / "Browse.dfm");
    std::string Admin = ReadAll(Work / "Admin.dfm");
    for (const char* Line : {"Password = 'O''Brien''s'", "Options.Charset = 'WIN1252'",
                             "IsolationLevel = iblReadCommitted"})
        EXPECT_NE(Browse.find(Line), std::string::npos) << Line;
    for (const char* Line : {"Options = [roDeactivateIndexes, roReplace, roUseAllSpace]",
                             "GlobalAction = tgRollbackGlobal", "Options = [voCheckDB, voMendDB]",
                             "Protocol = NetBEUI", "SecurityAction = saAddUser"})
        EXPECT_NE(Admin.find(Line), std::string::npos) << Line;
}

// Two same-named forms in different folders of one project each convert to their own
// golden and restore to their own original. Both forms carry a database of the alias
// their query names: each query binds to the database on its own form.
TEST_F(MigWizardTool, SameNamedFormsInAProjectStayApart) {
    CopySample("twins");
    TRunResult R = Tool({"replace", "--from", "BDE", "--project", (Work / "Twins.dpr").string(),
                         "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTreeEquals(Work, "twins/expected", Normalise());
    ExpectBackupsOf("twins");
    EXPECT_NE(ReadAll(Work / "a/Panel.dfm").find("Connection = PanelFormA.DatabaseA"),
              std::string::npos);
    ASSERT_EQ(Tool({"restore", (Backup / "RExpert.reu").string()}).ExitCode, 0);
    auto Tree = ReadTree(Work);
    Tree.erase("Wiz_Log.txt");
    EXPECT_EQ(Tree, Original("twins"));
}

// FIBPlus shapes of real projects: options written as Boolean properties (a query that
// committed by itself still does; an option without counterpart is left out and named
// in the log), a default-mode transaction that runs on its parameter list, and a unit
// that uses only the dataset units.
TEST_F(MigWizardTool, FibPlusOptionsTransactionsAndDatasetUnitsConvertToGoldens) {
    CopySample("fib2");
    TRunResult R = Tool({"replace", "--from", "FIBPlus", "--project", (Work / "Shop.dpr").string(),
                         "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    ExpectTreeEquals(Work, "fib2/expected", Normalise());
    ExpectBackupsOf("fib2");
    std::string Orders = ReadAll(Work / "Orders.dfm");
    for (const char* Line :
         {"Options.QueryRecCount = True", "Options.TrimFixedChar = True",
          "Options.DefaultValues = False", "FetchAll = True", "AutoCommit = True",
          "IsolationLevel = iblCustom", "IsolationLevel = iblSnapshot"})
        EXPECT_NE(Orders.find(Line), std::string::npos) << Line;
    EXPECT_EQ(Orders.find("poKeepSorting"), std::string::npos);
    std::string Log = ReadAll(Work / "Wiz_Log.txt");
    EXPECT_NE(Log.find("Orders: poKeepSorting = True was left out; the option has no counterpart"),
              std::string::npos);
    EXPECT_NE(ReadAll(Work / "Lookup.pas").find("DB, FIBDataSet, DBAccess"), std::string::npos);
}

// BDE shapes of real projects: two databases in one class (a unit with LF line ends),
// where each connects (server and path split, an alias kept as the database name), a
// table's sort order and detail link (the first index field for each master field), a
// table whose path is gone, values with type
// suffixes, and a descendant form whose inherited block is converted as its ancestor.
TEST_F(MigWizardTool, BdeDatabasesTablesAndInheritedFormsConvertToGoldens) {
    CopySample("bde2");
    TRunResult R =
        Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir", Backup.string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, Success);
    ExpectTreeEquals(Work, "bde2/expected", Normalise());
    ExpectBackupsOf("bde2");
    std::string Data = ReadAll(Work / "Data.pas");
    EXPECT_EQ(Data.find('\r'), std::string::npos);
    EXPECT_NE(Data.find("MainDbTransaction: TJexTransaction;\n"), std::string::npos);
    std::string Form = ReadAll(Work / "Data.dfm");
    for (const char* Line :
         {"Server = 'db.example.com'", "Database = '/data/sales.gdb'", "Database = 'ARCHIVE'",
          "IndexFieldNames = 'NAME;CITY'", "DetailFields = 'CUSTOMER_ID'", "Value = 45000.5d",
          "Value = 12.5c", "IndexFieldNames = 'CUSTOMER_ID;ISSUED_AT'",
          "IndexFieldNames = 'CUSTOMER_ID;PAID_AT DESC'"})
        EXPECT_NE(Form.find(Line), std::string::npos) << Line;
    EXPECT_EQ(Form.find("DetailFields = 'CUSTOMER_ID;"), std::string::npos);
    EXPECT_NE(ReadAll(Work / "Child.dfm").find("inherited Query1: TJexQuery"), std::string::npos);
    std::string Log = ReadAll(Work / "Wiz_Log.txt");
    EXPECT_NE(Log.find("ArchiveDb: the BDE alias 'ARCHIVE'"), std::string::npos);
    EXPECT_NE(Log.find("Legacy: DatabaseName"), std::string::npos);
}

// An object too large for the parser (a very long list, very deep nesting) keeps its
// properties under the new class: the log names it and the run ends with a warning.
TEST_F(MigWizardTool, ObjectThatCannotBeRebuiltIsNamedAndWarned) {
    std::string Lines;
    for (int I = 0; I < 100000; ++I)
        Lines += "\r\n      'select ' + '" + std::to_string(I) + "'";
    std::string Nested;
    for (int I = 0; I < 100000; ++I)
        Nested += "object P" + std::to_string(I) + ": TPanel\r\n";
    for (int I = 0; I < 100000; ++I)
        Nested += "end\r\n";
    const std::string Unit = "unit Big;\r\n\r\ninterface\r\n\r\nuses DBTables;\r\n\r\n"
                             "implementation\r\n\r\n{$R *.dfm}\r\n\r\nend.\r\n";
    WriteAll(Work / "Big.pas", Unit);
    WriteAll(Work / "Big.dfm", "object BigForm: TBigForm\r\n  object LongList: TQuery\r\n"
                               "    SQL.Strings = (" +
                                   Lines + ")\r\n  end\r\n  object Deep: TQuery\r\n" + Nested +
                                   "  end\r\nend\r\n");
    TRunResult R = Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--no-backup"});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_NE(R.Err.find("Warning: 2 object(s) could not be rebuilt"), std::string::npos) << R.Err;
    std::string Log = ReadAll(Work / "Wiz_Log.txt");
    EXPECT_NE(Log.find("Warning: LongList could not be rebuilt"), std::string::npos);
    EXPECT_NE(Log.find("Warning: Deep could not be rebuilt"), std::string::npos);
    std::string Form = ReadAll(Work / "Big.dfm");
    EXPECT_NE(Form.find("object LongList: TJexQuery"), std::string::npos);
    EXPECT_NE(Form.find("object Deep: TJexQuery"), std::string::npos);
}

// Text -> binary -> text and binary -> text -> binary are identities on every sample
// form, converted or not.
TEST_F(MigWizardTool, EverySampleFormRoundTrips) {
    int Forms = 0;
    for (const auto& Entry : fs::recursive_directory_iterator(TestDataPath("migwizard/data"))) {
        if (Entry.path().extension() != ".dfm") continue;
        SCOPED_TRACE(Entry.path().string());
        std::string Content = ReadAll(Entry.path());
        ++Forms;
        if (IsFormResource(Content)) {
            std::string Data = ReadFormResource(Content).Data;
            EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(Data)), Data);
        } else {
            if (Content.rfind("\xEF\xBB\xBF", 0) == 0) Content.erase(0, 3);
            std::string Text = ObjectBinaryToText(ObjectTextToBinary(Content));
            EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text)), Text);
            EXPECT_EQ(ReadFormText(Text), ReadFormText(Content));
        }
    }
    EXPECT_GE(Forms, 10);
}

namespace {

TFormObject ReadSampleForm(std::string Content) {
    if (IsFormResource(Content)) return ReadFormBinary(ReadFormResource(Content).Data);
    if (Content.rfind("\xEF\xBB\xBF", 0) == 0) Content.erase(0, 3);
    return ReadFormText(Content);
}

// What a converted object's property may become where its value changes on the way.
const std::map<std::string, std::vector<std::string>> ValueMappings = {
    {"Params.Strings",
     {"Username", "Password", "Server", "Port", "Database", "Options.Charset", "Options.Role"}},
    {"DBParams.Strings", {"Username", "Password", "Options.Charset", "Options.Role"}},
    {"TRParams.Strings", {"Params.Strings"}},
    {"TPBMode", {"IsolationLevel"}},
    {"DatabaseName", {"Connection", "Database"}},
    {"AliasName", {"Database"}},
    {"IndexName", {"IndexFieldNames"}},
    {"GeneratorField.ApplyEvent", {"GeneratorMode"}},
    {"AutoUpdateOptions.WhenGetGenID", {"GeneratorMode"}},
    {"AutoUpdateOptions.GeneratorName", {"KeyGenerator"}},
    {"GeneratorField.Generator", {"KeyGenerator"}},
};
// Login parameters that become properties of their own.
const std::vector<std::string> MappedParams = {"USER NAME", "PASSWORD", "SERVER NAME",
                                               "USER_NAME", "LC_CTYPE", "SQL_ROLE_NAME"};

// Checks one object of a sample's input against its golden output and golden log, then
// its children: every property of a converted object is carried over (under its name,
// renamed with its value, or mapped) or named in a log line about the object with its
// value ("Name = value was left out"; a password only by its name).
class TDropCheck {
public:
    explicit TDropCheck(std::string Log) : FLog(std::move(Log)) {}

    void Object(const TFormObject& In, const TFormObject& Out) {
        if (In.ClassName != Out.ClassName) Converted(In, Out);
        for (const TFormObject& Child : In.Children)
            for (const TFormObject& Match : Out.Children)
                if (Match.Name == Child.Name) Object(Child, Match);
    }

    int Checked = 0;

private:
    bool Logged(const std::string& Object, const std::string& What) const {
        std::istringstream Lines(FLog);
        for (std::string Line; std::getline(Lines, Line);)
            if (Line.rfind(Object + ": ", 0) == 0 && Line.find(What) != std::string::npos)
                return true;
        return false;
    }

    static bool IsSecret(const std::string& Name) {
        const std::string Upper = UpperCase(Name);
        return Upper.find("PASSW") != std::string::npos || Upper.find("PWD") != std::string::npos;
    }

    // Whether a log line about Object gives Name with this value, read back as form text.
    bool LoggedWithValue(const std::string& Object, const TFormProperty& P) const {
        if (IsSecret(P.Name)) return Logged(Object, P.Name + " (its value holds a password)");
        std::istringstream Lines(FLog);
        for (std::string Line; std::getline(Lines, Line);) {
            if (Line.rfind(Object + ": ", 0) != 0) continue;
            for (size_t At = Line.find(P.Name + " = "); At != std::string::npos;
                 At = Line.find(P.Name + " = ", At + 1)) {
                if (At > 0 && Line[At - 1] != ' ' && Line[At - 1] != '(') continue;
                const size_t From = At + P.Name.size() + 3;
                const size_t To = Line.find(" was left out", From);
                if (To == std::string::npos) continue;
                try {
                    const TFormObject Read = ReadFormText("object X: T\r\n  " + P.Name + " = " +
                                                          Line.substr(From, To - From) + "\r\nend");
                    if (Read.Props.size() == 1 && Read.Props[0].Value == P.Value) return true;
                } catch (const Exception&) {
                }
            }
        }
        return false;
    }

    static const TFormProperty* Find(const TFormObject& O, const std::string& Name) {
        for (const TFormProperty& P : O.Props)
            if (P.Name == Name) return &P;
        return nullptr;
    }

    void Converted(const TFormObject& In, const TFormObject& Out) {
        std::vector<bool> Used(Out.Props.size());
        for (const TFormProperty& P : In.Props) {
            SCOPED_TRACE(In.Name + "." + P.Name);
            ++Checked;
            const TFormValue& V = P.Value;
            // An empty set is not: a form holds a set only where it differs from the default.
            if ((V.Type == TValueType::vaCollection && V.Items.empty()) || Find(Out, P.Name) ||
                LoggedWithValue(In.Name, P))
                continue;
            if (V.Type == TValueType::vaSet) {
                for (const std::string& Member : V.Set)
                    EXPECT_TRUE(Logged(In.Name, Member) ||
                                Renamed(In, Out, {Member, TFormValue::Boolean(true)}, Used))
                        << Member;
                continue;
            }
            if (Renamed(In, Out, P, Used)) continue;
            const auto Mapping = ValueMappings.find(P.Name);
            EXPECT_TRUE(Mapping != ValueMappings.end() &&
                        std::any_of(Mapping->second.begin(), Mapping->second.end(),
                                    [&](const std::string& To) { return Find(Out, To); }))
                << "neither carried over nor named in the log";
            if (V.Type == TValueType::vaList) Entries(In.Name, V);
        }
    }

    // A property under a new name with the same value (each one counts once).
    static bool Renamed(const TFormObject& In, const TFormObject& Out, const TFormProperty& P,
                        std::vector<bool>& Used) {
        for (size_t I = 0; I < Out.Props.size(); ++I) {
            if (Used[I] || Find(In, Out.Props[I].Name) || !(Out.Props[I].Value == P.Value))
                continue;
            Used[I] = true;
            return true;
        }
        return false;
    }

    // Each entry of a mapped parameter list: a login property, or named in the log with
    // its value (a password by its name).
    void Entries(const std::string& Object, const TFormValue& List) {
        for (const TFormValue& Entry : List.List) {
            const std::string Name = Entry.Str.substr(0, Entry.Str.find('='));
            const bool Mapped =
                std::any_of(MappedParams.begin(), MappedParams.end(),
                            [&](const std::string& M) { return SameText(M, Name); });
            EXPECT_TRUE(Mapped || Logged(Object, IsSecret(Name) ? Name : Entry.Str)) << Name;
        }
    }

    std::string FLog;
};

} // namespace

// Over every sample and its goldens: whatever a converted object had is in the output or
// named in the log with its value; nothing is dropped without a word.
TEST_F(MigWizardTool, EveryPropertyIsCarriedOverOrNamedInTheLog) {
    int Checked = 0;
    for (const auto& Sample : fs::directory_iterator(TestDataPath("migwizard/data"))) {
        const fs::path Src = Sample.path() / "src";
        const fs::path Expected = Sample.path() / "expected";
        TDropCheck Check(ReadAll(Expected / "Wiz_Log.txt"));
        for (const auto& Entry : fs::recursive_directory_iterator(Src)) {
            if (Entry.path().extension() != ".dfm") continue;
            const fs::path Out = Expected / fs::relative(Entry.path(), Src);
            if (!fs::exists(Out)) continue; // a form without old classes stays as it is
            SCOPED_TRACE(Entry.path().string());
            Check.Object(ReadSampleForm(ReadAll(Entry.path())), ReadSampleForm(ReadAll(Out)));
        }
        Checked += Check.Checked;
    }
    EXPECT_GE(Checked, 100);
}

TEST_F(MigWizardTool, UsageErrorsExitWithTwo) {
    for (std::vector<std::string> Args : std::vector<std::vector<std::string>>{
             {},
             {"replace", "--dir", "/nonexistent"},
             {"replace", "--from", "ADO", "--dir", "/x"},
             {"replace", "--from", "BDE"},
             {"replace", "--from", "BDE", "--project", "/nonexistent/P.dpr"},
             {"replace", "--from", "BDE", "--dir", "/x", "--no-backup", "--backup-dir", "/y"},
             {"restore"},
             {"convert"}}) {
        TRunResult R = Tool(Args);
        EXPECT_EQ(R.ExitCode, 2) << (Args.empty() ? "" : Args[0]);
        EXPECT_NE(R.Err.find("usage"), std::string::npos);
    }
}

// The program killed at every file operation in turn (a real SIGKILL from inside the
// file layer): whatever it left, `restore` gives the original tree byte for byte.
TEST_F(MigWizardTool, KillAtEveryOperationLeavesARestorableTree) {
    int64_t K = 1;
    for (; K < 100000; ++K) {
        SCOPED_TRACE("killed at operation " + std::to_string(K));
        TRunResult R = ReplaceWithFault("kill:" + std::to_string(K));
        if (R.Signal == 0) {
            EXPECT_EQ(R.ExitCode, 0) << R.Err;
            EXPECT_EQ(R.Out, Success);
            break;
        }
        ASSERT_EQ(R.Signal, SIGKILL) << R.Err;
        ExpectRestoresToOriginal();
    }
    EXPECT_GT(K, 50);
}

// A full disk at any file operation stops the run with the file and the cause, and the
// tree comes back whole.
TEST_F(MigWizardTool, FullDiskStopsTheRunNamingTheFileAndTheCause) {
    int64_t K = 1;
    for (; K < 100000; ++K) {
        SCOPED_TRACE("disk full from operation " + std::to_string(K));
        TRunResult R = ReplaceWithFault("full:" + std::to_string(K));
        if (R.ExitCode == 0) break;
        // Exit 2: no temporary folder, nothing was started.
        EXPECT_TRUE(R.ExitCode == 1 || R.ExitCode == 2) << R.ExitCode;
        EXPECT_NE(R.Err.find("No space left on device"), std::string::npos) << R.Err;
        EXPECT_NE(R.Err.find("\"" + Temp.Path()), std::string::npos) << R.Err;
        EXPECT_TRUE(fs::is_empty(Scratch));
        ExpectRestoresToOriginal();
    }
    EXPECT_GT(K, 50);
}

// Relative folders and names with "=" and "%": the undo file holds absolute paths that
// restore from any other folder.
TEST_F(MigWizardTool, UndoFileCarriesAnyPathFromRelativeArguments) {
    struct TCase {
        const char* Sample;
        const char* From;
        std::vector<std::string> Target;
    };
    const TCase Cases[] = {{"bde", "BDE", {"--dir", "a=b%3D/work"}},
                           {"ibx", "IBX", {"--project", "./a=b%3D/work/IbxDemo.dpr"}}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Sample);
        const fs::path Root = fs::path(Temp.Path()) / "a=b%3D";
        const fs::path Tree = Root / "work";
        const fs::path Backups = Root / "back=up";
        fs::remove_all(Root);
        fs::create_directories(Root);
        fs::copy(TestDataPath("migwizard/data/" + std::string(C.Sample) + "/src"), Tree,
                 fs::copy_options::recursive);
        std::vector<std::string> Args{"replace", "--from", C.From, "--backup-dir",
                                      Backups.string()};
        Args.insert(Args.end(), C.Target.begin(), C.Target.end());
        TRunResult R = Tool(Args, {}, {}, Temp.Path());
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        ASSERT_NE(ReadTree(Tree), Original(C.Sample));
        const std::string Undo = ReadAll(Backups / "RExpert.reu");
        std::istringstream Lines(Undo);
        std::string Line;
        std::getline(Lines, Line); // the header
        int Entries = 0;
        while (std::getline(Lines, Line)) {
            ++Entries;
            EXPECT_EQ(Line.rfind(Temp.Path() + "/a%3Db%253D/work/", 0), 0u) << Line;
            EXPECT_NE(Line.find("=" + Temp.Path() + "/a%3Db%253D/back%3Dup/"), std::string::npos)
                << Line;
        }
        EXPECT_EQ(Entries, 4);
        // restored from the test's own folder, not the one the run started in
        TRunResult Restore = Tool({"restore", (Backups / "RExpert.reu").string()});
        EXPECT_EQ(Restore.ExitCode, 0) << Restore.Err;
        auto Restored = ReadTree(Tree);
        Restored.erase("Wiz_Log.txt");
        EXPECT_EQ(Restored, Original(C.Sample));
    }
}

// A file it cannot write is named, every other file is restored, and the exit code is 1;
// an undo file that is not there is named as well.
TEST_F(MigWizardTool, RestoreNamesWhatItCouldNotDo) {
    CopySample("bde");
    ASSERT_EQ(Tool({"replace", "--from", "BDE", "--dir", Work.string(), "--backup-dir",
                    Backup.string(), "--no-log"})
                  .ExitCode,
              0);
    const std::string Main = (Work / "Main.pas").string();
    const std::string Converted = ReadAll(Main);
    fs::permissions(Main, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TRunResult R = Tool({"restore", (Backup / "RExpert.reu").string()});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, "\"" + Main + "\" was not restored: Cannot write file \"" + Main +
                         "\". The file is read-only.\nFailed to restore files.\n");
    auto Tree = ReadTree(Work);
    EXPECT_EQ(Tree["Main.pas"], Converted);
    Tree.erase("Main.pas");
    auto Others = Original("bde");
    Others.erase("Main.pas");
    EXPECT_EQ(Tree, Others);

    const std::string Missing = (Backup / "Other.reu").string();
    R = Tool({"restore", Missing});
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Err, "Undo file \"" + Missing + "\" does not exist.\nFailed to restore files.\n");
}

// A real full disk: the tree, the backups and the temporary folder on a small tmpfs of
// each size in turn (a mount namespace of its own; skipped where none may be made).
TEST_F(MigWizardTool, SmallFileSystemFillsAtEverySize) {
#if defined(ZEMFA_THREAD_SANITIZER)
    // The thread sanitizer's runtime writes a scratch file of 512 KiB into TMPDIR at
    // start-up, which alone fills every size tried here.
    GTEST_SKIP() << "the thread sanitizer's runtime fills the small file system itself";
#endif
    const fs::path Mount = fs::path(Temp.Path()) / "mnt";
    const fs::path Out = fs::path(Temp.Path()) / "out";
    fs::create_directories(Mount);
    // In the namespace: $1 the program, $2 the size in KiB; the tree and the outputs are
    // copied out before the file system goes with the namespace.
    const std::string Script =
        "M=" + Mount.string() + "; O=" + Out.string() +
        "; S=" + TestDataPath("migwizard/data/bde/src") +
        "\n"
        "mount -t tmpfs -o size=\"$2\"k tmpfs \"$M\" || exit 99\n"
        "[ \"$2\" = 0 ] && exit 0\n"
        "cp -r \"$S\" \"$M/work\" && mkdir \"$M/tmp\" || exit 98\n"
        "TMPDIR=$M/tmp \"$1\" replace --from BDE --dir \"$M/work\" --backup-dir \"$M/backup\" "
        ">\"$O/replace.out\" 2>\"$O/replace.err\"\n"
        "echo $? >\"$O/replace.rc\"\n"
        "if [ -e \"$M/backup/RExpert.reu\" ]; then\n"
        "  \"$1\" restore \"$M/backup/RExpert.reu\" >\"$O/restore.out\" 2>\"$O/restore.err\"\n"
        "  echo $? >\"$O/restore.rc\"\n"
        "fi\n"
        "cp -r \"$M/work\" \"$O/tree\"\n";
    auto InNamespace = [&](int SizeKiB) {
        fs::remove_all(Out);
        fs::create_directories(Out);
        std::vector<std::string> Prefix{"unshare", "-m", "--propagation", "private",
                                        "sh",      "-c", Script,          "sh"};
        // The program's path becomes $1; the size is the first argument after it.
        return Tool({std::to_string(SizeKiB)}, Prefix);
    };
    if (geteuid() != 0 || InNamespace(0).ExitCode != 0)
        GTEST_SKIP() << "no mount namespace with a tmpfs here";
    const auto Original = this->Original("bde");
    int SizeKiB = 32;
    for (; SizeKiB <= 256; SizeKiB += 4) {
        SCOPED_TRACE("tmpfs of " + std::to_string(SizeKiB) + " KiB");
        ASSERT_EQ(InNamespace(SizeKiB).ExitCode, 0);
        const std::string Rc = ReadAll(Out / "replace.rc");
        if (Rc == "0\n") break;
        EXPECT_EQ(Rc, "1\n") << ReadAll(Out / "replace.err");
        const std::string Err = ReadAll(Out / "replace.err");
        EXPECT_NE(Err.find("No space left on device"), std::string::npos) << Err;
        EXPECT_NE(Err.find("\"" + Mount.string() + "/"), std::string::npos) << Err;
        if (fs::exists(Out / "restore.rc")) {
            EXPECT_EQ(ReadAll(Out / "restore.rc"), "0\n") << ReadAll(Out / "restore.err");
        }
        auto Tree = ReadTree(Out / "tree");
        Tree.erase("Wiz_Log.txt");
        EXPECT_EQ(Tree, Original);
    }
    EXPECT_GT(SizeKiB, 32) << "the disk was never full";
    EXPECT_LT(SizeKiB, 256) << "the run never had room enough";
}
