// ctest-labels: embedded
// vantor-sim as a user runs it: the sample project copied to a folder of its own, a
// script, and the program's output against a golden file.
#include "support/EmbeddedDatabase.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using zemfa::test::EmbeddedDatabase;
using zemfa::test::TempDir;
using zemfa::test::TestDataPath;
using zemfa::test::ToolPath;

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

std::string ReadText(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// Runs the program in Dir, with its output in files there; Env: "NAME=VALUE " settings.
TRun RunVantorSim(const TempDir& Dir, const std::string& Args, const std::string& Env = "") {
    const std::string Command = "cd '" + Dir.Path() + "' && " + Env + "'" + ToolPath("vantor-sim") +
                                "' " + Args + " >'" + Dir.File("out.txt") + "' 2>'" +
                                Dir.File("err.txt") + "'";
    const int Status = std::system(Command.c_str());
    TRun Run;
    Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Run.Out = ReadText(Dir.File("out.txt"));
    Run.Err = ReadText(Dir.File("err.txt"));
    return Run;
}

// The sample project and the session script in a fresh folder, with an empty folder
// as the environment's program folder.
void CopySample(const TempDir& Dir) {
    for (const auto& Entry : fs::directory_iterator(TestDataPath("vantor/data")))
        if (Entry.is_regular_file())
            fs::copy_file(Entry.path(), fs::path(Dir.Path()) / Entry.path().filename());
    fs::copy_file(TestDataPath("idesim/data/sample-session.txt"), Dir.File("session.txt"));
    fs::create_directory(Dir.File("ide"));
}

TRun RunInSample(const TempDir& Dir, const std::string& Script, const std::string& Env = "") {
    return RunVantorSim(Dir,
                        "--ide-root '" + Dir.File("ide") + "' --registry '" +
                            Dir.File("registry.reg") + "' '" + Dir.File(Script) + "'",
                        Env);
}

// A script of the data folder copied beside the sample.
void CopyScript(const TempDir& Dir, const std::string& Name) {
    fs::copy_file(TestDataPath("idesim/data/" + Name), Dir.File(Name));
}

TEST(VantorSimTest, SampleSessionMatchesTheGolden) {
    TempDir Dir;
    CopySample(Dir);
    const TRun Run =
        RunVantorSim(Dir, "--ide-root '" + Dir.File("ide") + "' --registry '" +
                              Dir.File("registry.reg") + "' '" + Dir.File("session.txt") + "'");
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Replaced(Run.Out, Dir.Path(), "<dir>"),
              ReadText(TestDataPath("idesim/data/sample-session.golden")));
    // The package's configuration lands in the environment's program folder.
    EXPECT_TRUE(fs::exists(Dir.File("ide/Vantor.cfg")));
}

// Scripts over the sample whose output equals their goldens: the tree in the three
// groupings (two forms, the second inherited; connections, queries with field
// definitions and persistent fields, a master link); tree nodes dragged onto a form (the
// controls, labels and data source the drops make, and a refused drop); the context
// menus of a definition, "Fields" and a dataset, a control menu before and after "None",
// and a grouping chosen from the window's menu.
TEST(VantorSimTest, ScriptsMatchTheirGoldens) {
    for (const char* Name : {"tree-groupings", "tree-drag", "menus"}) {
        SCOPED_TRACE(Name);
        TempDir Dir;
        CopySample(Dir);
        CopyScript(Dir, std::string(Name) + ".txt");
        const TRun Run = RunInSample(Dir, std::string(Name) + ".txt");
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
        EXPECT_EQ(Run.Out, ReadText(TestDataPath("idesim/data/" + std::string(Name) + ".golden")));
    }
}

// The dialog for a string field: the assigned list, an added control before "None";
// Cancel asks, and "no" keeps Vantor.cfg to the byte while "yes" saves the change.
TEST(VantorSimTest, PreferencesForAStringFieldCancelAsksToSave) {
    TempDir Dir;
    CopySample(Dir);
    CopyScript(Dir, "prefs-string-field.txt");
    std::ofstream(Dir.File("load.txt")) << "# loading writes the configuration\n";
    ASSERT_EQ(RunInSample(Dir, "load.txt").ExitCode, 0);
    const std::string Before = ReadText(Dir.File("ide/Vantor.cfg"));
    ASSERT_FALSE(Before.empty());

    const TRun No = RunInSample(Dir, "prefs-string-field.txt", "PREFS_ANSWER=no ");
    ASSERT_EQ(No.ExitCode, 0) << No.Err;
    EXPECT_EQ(No.Out, ReadText(TestDataPath("idesim/data/prefs-string-field-no.golden")));
    EXPECT_EQ(ReadText(Dir.File("ide/Vantor.cfg")), Before);

    const TRun Yes = RunInSample(Dir, "prefs-string-field.txt", "PREFS_ANSWER=yes ");
    ASSERT_EQ(Yes.ExitCode, 0) << Yes.Err;
    EXPECT_EQ(Yes.Out, ReadText(TestDataPath("idesim/data/prefs-string-field-yes.golden")));
    const std::string After = ReadText(Dir.File("ide/Vantor.cfg"));
    EXPECT_NE(After.find("DBLookupComboBox=\"TDBLookupComboBox\""), std::string::npos);
}

// Scripted answers and the dialog's lines fail clearly when they do not fit.
TEST(VantorSimTest, DialogScriptErrors) {
    struct TCase {
        const char* Script;
        const char* Err;
    };
    const TCase Cases[] = {
        {"answer maybe\n", "vantor-sim: line 1: usage: answer yes|no|cancel|ok...\n"},
        {"prefs add TDBEdit\n", "vantor-sim: line 1: prefs open first (prefs add CLASS...)\n"},
        {"prefs open\nprefs open\n",
         "vantor-sim: line 2: The preferences dialog is already open\n"},
        {"prefs open\ndump prefs\n", "vantor-sim: prefs open without prefs ok|cancel\n"},
        {"prefs open Nowhere\nprefs ok\n",
         "vantor-sim: line 2: The preferences have no node Nowhere\n"},
        // The change makes Cancel ask; no answer is queued.
        {"prefs open String\nprefs check fieldtype\nprefs cancel\n",
         "vantor-sim: line 3: No answer for the message box \"Configuration has been changed. "
         "Save changes?\"\n"},
        {"prefs open String\nprefs check fieldtype\nanswer ok\nprefs cancel\n",
         "vantor-sim: line 4: The message box \"Configuration has been changed. Save "
         "changes?\" has no button ok\n"},
        {"preview Form1.Nothing\n", "vantor-sim: line 1: No dataset Form1.Nothing\n"},
        {"dump preview\n", "vantor-sim: line 1: No data preview was opened\n"},
        {"echo ${ZEMFA_NO_SUCH_VARIABLE}\n",
         "vantor-sim: The environment has no ZEMFA_NO_SUCH_VARIABLE\n"},
        // An unknown command is quoted whole.
        {"frobnicate the tree now\n",
         "vantor-sim: line 1: unknown command 'frobnicate the tree now'\n"},
        // Answers that nothing asked for are told at the end.
        {"answer yes no\nanswer newfield ok NOTE\n",
         "vantor-sim: Queued answers were never used: yes, no, newfield ok NOTE\n"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Script);
        TempDir Dir;
        CopySample(Dir);
        std::ofstream(Dir.File("s.txt")) << Case.Script;
        const TRun Run = RunInSample(Dir, "s.txt");
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_EQ(Run.Err, Case.Err);
    }
}

// A node is named by its text or by the path that "dump prefs" prints; a path that is
// not the node's is refused.
TEST(VantorSimTest, PrefsNodeTakesThePathThatTheDumpPrints) {
    const char* const Opens[] = {"prefs open prVCL/Field Types/String\n",
                                 "prefs open\nprefs node prvcl/field types/string\n",
                                 "prefs open DataSets\nprefs node String\n"};
    for (const char* Open : Opens) {
        SCOPED_TRACE(Open);
        TempDir Dir;
        CopySample(Dir);
        std::ofstream(Dir.File("s.txt")) << Open << "dump prefs\nprefs cancel\n";
        const TRun Run = RunInSample(Dir, "s.txt");
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
        EXPECT_NE(Run.Out.find("node: prVCL/Field Types/String\n"), std::string::npos) << Run.Out;
    }
    TempDir Dir;
    CopySample(Dir);
    std::ofstream(Dir.File("s.txt")) << "prefs open\nprefs node prVCL/DataSets/String\nprefs ok\n";
    const TRun Run = RunInSample(Dir, "s.txt");
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Err, "vantor-sim: line 3: The preferences have no node prVCL/DataSets/String\n");
}

// The preview of a query over a three-row table of the embedded engine, the database
// named to the script through the environment.
TEST(VantorSimTest, DataPreviewCountsTheRowsAndLeavesTheQueryClosed) {
    // vantor-sim opens it.
    EmbeddedDatabase Db("preview.fdb", 8192, zemfa::test::Linger::None);
    Db.Execute("CREATE TABLE CODES (CODE VARCHAR(10) NOT NULL PRIMARY KEY)");
    for (const char* Code : {"'A'", "'B'", "'C'"})
        Db.Execute(std::string("INSERT INTO CODES VALUES (") + Code + ")");
    TempDir Dir;
    CopySample(Dir);
    CopyScript(Dir, "data-preview.txt");
    const TRun Run = RunInSample(Dir, "data-preview.txt", "PREVIEW_DB='" + Db.Path() + "' ");
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Run.Out, ReadText(TestDataPath("idesim/data/data-preview.golden")));
    // The server's message lines of a failed preview each on a line of their own.
    std::ofstream(Dir.File("bad-preview.txt"))
        << "project open Project1.dpr\nfile open Unit1.pas Unit2.pas\n"
           "component set Form2.Conn1 Database '${PREVIEW_DB}'\n"
           "component set Form2.Query3 SQL 'select X from NOWHERE'\npreview Form2.Query3\n";
    const TRun Bad = RunInSample(Dir, "bad-preview.txt", "PREVIEW_DB='" + Db.Path() + "' ");
    ASSERT_EQ(Bad.ExitCode, 0) << Bad.Err;
    EXPECT_NE(Bad.Out.find("box Error: Dynamic SQL Error\n    SQL error code = -204\n"),
              std::string::npos)
        << Bad.Out;
}

TEST(VantorSimTest, UsageAndScriptErrors) {
    TempDir Dir;
    EXPECT_EQ(RunVantorSim(Dir, "").ExitCode, 2);
    EXPECT_EQ(RunVantorSim(Dir, "--ide-root").ExitCode, 2);
    EXPECT_EQ(RunVantorSim(Dir, "a.txt b.txt").ExitCode, 2);

    std::ofstream(Dir.File("bad.txt")) << "dump model\nproject open Missing.dpr\n";
    fs::create_directory(Dir.File("ide"));
    const TRun Bad =
        RunVantorSim(Dir, "--ide-root '" + Dir.File("ide") + "' '" + Dir.File("bad.txt") + "'");
    EXPECT_EQ(Bad.ExitCode, 1);
    EXPECT_EQ(Bad.Out, "no model\n");
    EXPECT_EQ(Replaced(Bad.Err, Dir.Path(), "<dir>"),
              "vantor-sim: line 2: Cannot open file <dir>/Missing.dpr\n");
    // A missing script stops the run before the package writes its configuration.
    const TRun Missing = RunVantorSim(Dir, "'" + Dir.File("none.txt") + "'");
    EXPECT_EQ(Missing.ExitCode, 1);
    EXPECT_EQ(Replaced(Missing.Err, Dir.Path(), "<dir>"),
              "vantor-sim: Cannot open script <dir>/none.txt\n");
    EXPECT_FALSE(fs::exists(Dir.File("Vantor.cfg")));
}

} // namespace
