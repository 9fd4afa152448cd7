// zemfa-migwizard wizard: the dialog played from answers files over the sample
// projects, its printed captions and summary, and the registry section it keeps
// between runs (histories, confirmations, the last undo file).
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "winsim/Registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

// Plays scripted sessions of the zemfa-migwizard tool in a child process and checks the exit code,
// the captured output, the project files and the saved registry section. Wizard writes the answers
// file, spawns the tool with a controlled environment, waits for it and returns the results; Ini
// and Snapshot then show what the run left on disk. Runs within one test share the registry file
// and the project copy, so their order matters: a later run starts from the settings, backups and
// converted sources of the earlier ones.
extern char** environ;

using namespace zemfa;
using namespace zemfa::test;
namespace fs = std::filesystem;

namespace {

// Used both as the registry section to read and as the title the tool prints before its messages,
// so the two expectations change together.
const char* const WizSection = "BDE/IBX/FibPlus Migration Wizard";

// ExitCode stays -1 when the tool could not be started or did not exit normally, which keeps those
// cases apart from the statuses 0, 1 and 2 that the tests expect.
struct TWizRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Binary mode keeps carriage returns and other bytes as they are, so comparisons are exact. A file
// that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& File) {
    std::ifstream In(File, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// Maps relative paths to contents, so comparing two snapshots reveals changed, added and removed
// files alike. Empty folders leave no trace in it. Keys use forward slashes, as in "Main.pas" for
// a file directly under Root.
std::map<std::string, std::string> Snapshot(const fs::path& Root) {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
        if (Entry.is_regular_file())
            Files[fs::relative(Entry.path(), Root).generic_string()] = Slurp(Entry.path());
    }
    return Files;
}

class WizardToolTest : public ::testing::Test {
protected:
    // The sources are copied because the tool rewrites them in place. The registry file is only
    // named here, not created: a test's first run starts without saved settings.
    void SetUp() override {
        Registry = Tmp.File("registry.reg");
        App = Tmp.File("app");
        fs::copy(TestDataPath("migwizard/data/bde/src"), App, fs::copy_options::recursive);
    }

    // Writes the answers and runs the wizard command on the test's registry.
    TWizRun Wizard(const std::string& Answers, const std::vector<std::string>& Extra = {}) {
        const std::string AnswersFile = Tmp.File("answers.txt");
        // The temporary stream is closed at the end of this statement, so the answers are on disk
        // before the child starts.
        std::ofstream(AnswersFile, std::ios::binary) << Answers;
        std::vector<std::string> Argv{ToolPath("zemfa-migwizard"), "wizard", "--answers",
                                      AnswersFile};
        Argv.insert(Argv.end(), Extra.begin(), Extra.end());
        // posix_spawn takes null-terminated arrays of pointers. These point into the strings of
        // Argv, which must therefore not be changed or resized from here until the spawn.
        std::vector<char*> CArgv;
        for (std::string& A : Argv)
            CArgv.push_back(A.data());
        CArgv.push_back(nullptr);
        // The fixed registry and clock come first, and inherited values of the same names are
        // dropped below, so the child sees one value for each.
        std::vector<std::string> Env{"ZEMFA_REGISTRY=" + Registry,
                                     "ZEMFA_SIM_NOW=2024-05-06 07:08:09"};
        for (char** E = environ; *E; ++E) {
            const std::string_view V(*E);
            // rfind with position 0 is a prefix test; the equals sign keeps longer names from
            // matching. ZEMFA_SCREEN is removed without a replacement, so a screen size set by the
            // caller cannot shift the dialog position that the first test expects.
            if (V.rfind("ZEMFA_REGISTRY=", 0) != 0 && V.rfind("ZEMFA_SIM_NOW=", 0) != 0 &&
                V.rfind("ZEMFA_SCREEN=", 0) != 0)
                Env.emplace_back(V);
        }
        std::vector<char*> CEnv;
        for (std::string& E : Env)
            CEnv.push_back(E.data());
        CEnv.push_back(nullptr);
        const std::string OutFile = Tmp.File("out.txt"), ErrFile = Tmp.File("err.txt");
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        // With an empty standard input the tool cannot hang waiting for a terminal. Output goes to
        // files, not pipes, so the parent can simply wait without draining anything.
        posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, OutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t Pid = 0;
        TWizRun R;
        const int Rc = posix_spawn(&Pid, CArgv[0], &Actions, nullptr, CArgv.data(), CEnv.data());
        posix_spawn_file_actions_destroy(&Actions);
        // posix_spawn returns its error number directly. On failure there is no child to wait for,
        // and the untouched result carries -1 with empty output.
        if (Rc != 0) return R;
        int Status = 0;
        waitpid(Pid, &Status, 0);
        R.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        R.Out = Slurp(OutFile);
        R.Err = Slurp(ErrFile);
        return R;
    }

    // Step4 is inserted while the fourth page is shown, so it may hold only commands of that page
    // and must be empty or end with a newline. With "backup off\n" the script reads: next, dest
    // folder, next, dir, next, backup off, next, finish.
    std::string FolderAnswers(const std::string& Dir, const std::string& Step4 = "") {
        return "next\ndest folder\nnext\ndir " + Dir + "\nnext\n" + Step4 + "next\nfinish\n";
    }

    // Builds a new object at each call, so a check made after a run does not reuse one made before
    // it.
    TRegistryIniFile Ini() const {
        return TRegistryIniFile("Software\\Tamrok\\Zemfa", HKEY_CURRENT_USER, Registry);
    }

    TempDir Tmp;
    std::string Registry;
    std::string App;
};

TEST_F(WizardToolTest, FolderModePrintsTheSummaryAndSavesTheSection) {
    const TWizRun R = Wizard(FolderAnswers(App, "subdirs off\n"));
    // "subdirs" belongs to the folder page: the run stops with the script's error.
    EXPECT_EQ(R.ExitCode, 2) << R.Out << R.Err;
    EXPECT_NE(R.Err.find("subdirs belongs to Step3DirSheet, the dialog shows Step4Sheet"),
              std::string::npos)
        << R.Err;
    // The script failed after the folder had been entered, yet nothing was stored. The run below
    // therefore still starts from an empty registry.
    EXPECT_FALSE(fs::exists(Registry));

    const TWizRun Ok = Wizard("next\ndest folder\nnext\ndir " + App +
                              "\nsubdirs on\nnext\nbackup-dir Bak\nnext\nfinish\n");
    ASSERT_EQ(Ok.ExitCode, 0) << Ok.Out << Ok.Err;
    const std::string Msg = std::string("message: ") + WizSection + ": ";
    // The whole output is compared, so one extra or missing line fails the test. The relative
    // "Bak" appears in the summary resolved against the scanned folder.
    EXPECT_EQ(Ok.Out, "caption: Zemfa Migration Wizard - Step 1 of 5\n"
                      "caption: Zemfa Migration Wizard - Step 2 of 5\n"
                      "caption: Zemfa Migration Wizard - Step 3 of 5\n"
                      "caption: Zemfa Migration Wizard - Step 4 of 5\n"
                      "caption: Zemfa Migration Wizard - Step 5 of 5\n"
                      "Summary:\n"
                      "Mode: Replace BDE/IBX/FibPlus components\n\n"
                      "Scan destination: Folder \"" +
                          App +
                          "\"\n\n"
                          "Backup dir: \"" +
                          App +
                          "/Bak\"\n\n"
                          "Write log file\n\n" +
                          Msg + "Replace procedure was performed successfully.\n");
    EXPECT_TRUE(fs::exists(App + "/Bak/RExpert.reu"));

    const TRegistryIniFile Reg = Ini();
    // The order counts, and so does absence: a folder replacement asks no question here, so no
    // confirmation value may appear.
    const std::vector<String> Expected = {
        "Dest", "Directory", "IncludeSubDirs", "MakeBackup",     "WriteLog",    "ViewLog",
        "Left", "Top",       "DirHistory",     "BackDirHistory", "ReplaceMode", "LastUndo"};
    EXPECT_EQ(Reg.ReadSection(WizSection), Expected);
    // The defaults passed to these reads differ from the expected values, so a missing value fails
    // instead of passing by accident. Dest is 1 for a folder and 0 for the current project.
    EXPECT_EQ(Reg.ReadInteger(WizSection, "Dest", -1), 1);
    EXPECT_EQ(Reg.ReadString(WizSection, "Directory", ""), App);
    EXPECT_TRUE(Reg.ReadBool(WizSection, "IncludeSubDirs", false));
    EXPECT_TRUE(Reg.ReadBool(WizSection, "MakeBackup", false));
    EXPECT_TRUE(Reg.ReadBool(WizSection, "WriteLog", false));
    EXPECT_FALSE(Reg.ReadBool(WizSection, "ViewLog", true));
    // The dialog is centred: (1920 - 468) / 2 = 726 from the left and (1080 - 324) / 2 = 378 from
    // the top.
    EXPECT_EQ(Reg.ReadInteger(WizSection, "Left", -1), (1920 - 468) / 2);
    EXPECT_EQ(Reg.ReadInteger(WizSection, "Top", -1), (1080 - 324) / 2);
    // A history is one string in which each item, the last included, ends with a carriage return
    // and line feed. The backup history keeps "Bak" as typed, not the resolved path.
    EXPECT_EQ(Reg.ReadString(WizSection, "DirHistory", ""), App + "\r\n");
    EXPECT_EQ(Reg.ReadString(WizSection, "BackDirHistory", ""), "Bak\r\n");
    EXPECT_TRUE(Reg.ReadBool(WizSection, "ReplaceMode", false));
    EXPECT_EQ(Reg.ReadString(WizSection, "LastUndo", ""), App + "/Bak/RExpert.reu");

    // The next run starts from the saved choices: the folder is filled in already.
    const TWizRun Next = Wizard("next\nnext\nnext\npage Step4Sheet\ncancel\n");
    EXPECT_EQ(Next.ExitCode, 0) << Next.Out << Next.Err;
}

TEST_F(WizardToolTest, CancelWritesNothing) {
    const TWizRun First = Wizard(FolderAnswers(App, "backup off\n"));
    ASSERT_EQ(First.ExitCode, 0) << First.Out << First.Err;
    const std::string Before = Slurp(Registry);
    const auto Files = Snapshot(App);
    // Three ways to leave without Finish: cancel at once, let the answers run out, and cancel
    // after changing the mode. The second counts as a cancel too, and the changed mode must not be
    // saved.
    for (const char* Answers : {"cancel\n", "next\nnext\n", "next\nback\nmode restore\ncancel\n"}) {
        SCOPED_TRACE(Answers);
        const TWizRun R = Wizard(Answers);
        EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
        EXPECT_NE(R.Out.find("cancelled\n"), std::string::npos);
        EXPECT_EQ(Slurp(Registry), Before);
        EXPECT_EQ(Snapshot(App), Files);
    }
}

TEST_F(WizardToolTest, TwelveRunsKeepTenHistoryItemsNewestFirst) {
    std::vector<std::string> Dirs;
    for (int I = 0; I < 12; ++I) {
        Dirs.push_back(Tmp.File("dir" + std::to_string(I)));
        fs::create_directories(Dirs.back());
    }
    for (int I = 0; I < 12; ++I) {
        // The last run repeats the fourth folder: it keeps its place.
        const std::string& Dir = I == 11 ? Dirs[3] : Dirs[static_cast<size_t>(I)];
        const TWizRun R = Wizard(FolderAnswers(Dir, "backup off\nlog off\n"));
        ASSERT_EQ(R.ExitCode, 0) << I << R.Out << R.Err;
    }
    std::string Expected, ExpectedBackup;
    // Runs 0 to 10 use eleven different folders, so the limit of ten pushes out dir0 and leaves
    // dir10 down to dir1. Run 11 repeats dir3, which is already listed, so nothing moves.
    for (int I = 10; I >= 1; --I) {
        Expected += Dirs[static_cast<size_t>(I)] + "\r\n";
        ExpectedBackup += Dirs[static_cast<size_t>(I)] + "/RBackup\r\n";
    }
    EXPECT_EQ(Ini().ReadString(WizSection, "DirHistory", ""), Expected);
    // The current folder does follow the last run, even though the history order did not change.
    EXPECT_EQ(Ini().ReadString(WizSection, "Directory", ""), Dirs[3]);
    // The backup box was filled in (though unused): its history follows the same rule.
    EXPECT_EQ(Ini().ReadString(WizSection, "BackDirHistory", ""), ExpectedBackup);
    // Backups were off in all twelve runs, so there was never an undo file to remember.
    EXPECT_FALSE(Ini().ValueExists(WizSection, "LastUndo"));
}

TEST_F(WizardToolTest, DontAskIsStoredAndTheNextRestoreAsksNothing) {
    // This conversion makes the backup and stores its undo file, which the restore below depends
    // on.
    ASSERT_EQ(Wizard(FolderAnswers(App)).ExitCode, 0);
    // The undo file comes from the registry: the restore page is filled in.
    const TWizRun R = Wizard("mode restore\nnext\nnext\nfinish\nconfirm yes-dont-ask\n");
    ASSERT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    // Restoring takes three pages instead of five. The expected text is one unbroken piece, so the
    // question must come directly after the summary and its answer directly after the question.
    EXPECT_NE(R.Out.find("caption: Zemfa Migration Wizard - Step 3 of 3\n"
                         "Summary:\nMode: Restore original files from backup\n\nUndo file: \"" +
                         App +
                         "/RBackup/RExpert.reu\"\n\n"
                         "confirm: BDE/IBX/FibPlus Migration Wizard: Old files will be "
                         "restored from backup. Continue? / Note: Current project will be "
                         "closed.\nanswer: yes-dont-ask\n"),
              std::string::npos)
        << R.Out;
    EXPECT_NE(R.Out.find("Files were successfully restored."), std::string::npos);
    // The value tells whether to ask again. Reading with a default of true proves that false was
    // really stored.
    EXPECT_FALSE(Ini().ReadBool(WizSection, "RestoreDirWarn", true));
    EXPECT_EQ(Slurp(App + "/Main.pas"), Slurp(TestDataPath("migwizard/data/bde/src/Main.pas")));

    // Converted again, then restored without a confirm line: asking would fail the run.
    // The restore was remembered as the mode: back to replace first.
    ASSERT_EQ(Wizard("mode replace\n" + FolderAnswers(App, "backup-dir Bak2\n")).ExitCode, 0);
    const TWizRun Quiet = Wizard("mode restore\nnext\nnext\nfinish\n");
    EXPECT_EQ(Quiet.ExitCode, 0) << Quiet.Out << Quiet.Err;
    EXPECT_EQ(Quiet.Out.find("confirm:"), std::string::npos);
    EXPECT_EQ(Slurp(App + "/Main.pas"), Slurp(TestDataPath("migwizard/data/bde/src/Main.pas")));
}

TEST_F(WizardToolTest, NoConvertsNothing) {
    const auto Files = Snapshot(App);
    // The unit line belongs to the third page, which lists units when the destination is a
    // project. Switching Util.pas off leaves Main.pas and Orders.pas in the summary.
    const std::string Answers = "next\ndest project\nnext\nunit Util.pas off\nnext\nnext\n"
                                "finish\nconfirm no\n";
    const TWizRun R = Wizard(Answers, {"--project", App + "/BdeDemo.dpr"});
    ASSERT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    EXPECT_NE(R.Out.find("Scan destination: Current open project\n\n"
                         "Backup dir: \"" +
                         App +
                         "/RBackup\"\n\n"
                         "Write log file\n\n"
                         "Units list:\nMain.pas\nOrders.pas\n"),
              std::string::npos)
        << R.Out;
    EXPECT_NE(R.Out.find("confirm: BDE/IBX/FibPlus Migration Wizard: Current project will be "
                         "saved. Continue? / Note: Project forms will be hidden.\nanswer: no\n"),
              std::string::npos)
        << R.Out;
    EXPECT_EQ(R.Out.find("successfully"), std::string::npos);
    // The snapshot was taken before the run, so this also rules out a backup written before the
    // question was answered.
    EXPECT_EQ(Snapshot(App), Files);
    EXPECT_FALSE(Ini().ValueExists(WizSection, "ReplaceProjWarn"));
    EXPECT_FALSE(Ini().ValueExists(WizSection, "LastUndo"));
    // The settings of a finished dialog are kept even so.
    EXPECT_EQ(Ini().ReadInteger(WizSection, "Dest", -1), 0);

    // Yes converts the chosen units only.
    const TWizRun Yes = Wizard("next\nnext\nnext\nnext\nfinish\nconfirm yes\n",
                               {"--project", App + "/BdeDemo.dpr"});
    ASSERT_EQ(Yes.ExitCode, 0) << Yes.Out << Yes.Err;
    EXPECT_NE(Slurp(App + "/Main.pas"), Files.at("Main.pas"));
    // A plain yes stores true, so the question will come again; the answer no left the value
    // absent.
    EXPECT_TRUE(Ini().ReadBool(WizSection, "ReplaceProjWarn", false));
}

TEST_F(WizardToolTest, FailedRunKeepsTheLastUndoFile) {
    ASSERT_EQ(Wizard(FolderAnswers(App)).ExitCode, 0);
    const std::string Undo = App + "/RBackup/RExpert.reu";
    ASSERT_EQ(Ini().ReadString(WizSection, "LastUndo", ""), Undo);
    // A second run into the same backup folder is refused: a failed run.
    const std::string Other = Tmp.File("other");
    fs::create_directories(Other);
    const TWizRun R = Wizard(FolderAnswers(Other, "backup-dir " + App + "/RBackup\n"));
    // Status 1 means the replacement itself failed, unlike the 2 that a faulty answers script
    // gives.
    EXPECT_EQ(R.ExitCode, 1) << R.Out << R.Err;
    EXPECT_NE(R.Out.find("Replace failed."), std::string::npos) << R.Out;
    EXPECT_EQ(Ini().ReadString(WizSection, "LastUndo", ""), Undo);
    EXPECT_EQ(Ini().ReadString(WizSection, "Directory", ""), Other); // Finish was pressed
    // A run without backups makes no undo file: the last one stays too.
    ASSERT_EQ(Wizard(FolderAnswers(Other, "backup off\n")).ExitCode, 0);
    EXPECT_EQ(Ini().ReadString(WizSection, "LastUndo", ""), Undo);
}

TEST_F(WizardToolTest, ProjectDestinationNeedsAProject) {
    // No project is passed, so choosing it is reported as disabled without ending the run. The
    // page lines name the sheets expected at those points: the dialog goes on to the folder page.
    const TWizRun R = Wizard("next\ndest project\npage Step2ReplaceSheet\nnext\npage "
                             "Step3DirSheet\ncancel\n");
    EXPECT_EQ(R.ExitCode, 0) << R.Out << R.Err;
    EXPECT_NE(R.Out.find("disabled: rbDestProject\n"), std::string::npos) << R.Out;
}

} // namespace
