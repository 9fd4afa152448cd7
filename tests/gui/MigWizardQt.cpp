// zemfa-migwizard-qt in a real X server (xvfb-run): every page of the wizard's window is
// drawn (not blank, with the page's texts from the model), and a folder conversion and
// its restore go through the window's widgets.
#include "gui/QtTestSupport.h"
#include "migwizard/Wizard.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

using namespace zemfa;
using namespace zemfa::test;
namespace fs = std::filesystem;

namespace {

// Splits a file at its newlines, which are dropped; a last line without a newline still counts,
// and an empty file gives an empty vector.
std::vector<std::string> Lines(const fs::path& File) {
    std::vector<std::string> Result;
    std::istringstream In(ReadAll(File));
    std::string Line;
    while (std::getline(In, Line))
        Result.push_back(Line);
    return Result;
}

// The units, forms and project of a folder by name, without the backups.
std::map<std::string, std::string> Sources(const fs::path& Root) {
    // Keyed by bare file name, so maps taken from different folders compare equal when names and
    // contents agree. The iterator does not descend, which keeps the backup folder out.
    std::map<std::string, std::string> Files;
    for (const auto& Entry : fs::directory_iterator(Root)) {
        // The comparison is case-sensitive: Main.PAS would be left out.
        const std::string Ext = Entry.path().extension().string();
        if (Entry.is_regular_file() && (Ext == ".pas" || Ext == ".dfm" || Ext == ".dpr"))
            Files[Entry.path().filename().string()] = ReadAll(Entry.path());
    }
    return Files;
}

bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

class MigWizardQt : public ::testing::Test {
protected:
    void SetUp() override {
        // The started program inherits this process-wide variable, so its registry is a file in
        // the test's own folder, shared by the runs of one test and by no other test.
        setenv("ZEMFA_REGISTRY", Dir.File("registry.reg").c_str(), 1);
        // The conversion rewrites files in place, so each test works on its own copy of the
        // sources.
        fs::copy(TestDataPath("migwizard/data/bde/src"), App, fs::copy_options::recursive);
    }
    void TearDown() override { unsetenv("ZEMFA_REGISTRY"); }

    // Writes the script of commands, starts the wizard on it and waits for its end. A second call
    // in the same test overwrites answers.txt but finds App and the registry as the first left
    // them. Read Output() before the next call, since both runs are given the same out.txt.
    TProcessResult Run(const std::string& Answers, std::vector<String> Args = {}) {
        WriteAll(Dir.File("answers.txt"), Answers);
        std::vector<String> Argv{ToolPath("zemfa-migwizard-qt"), "--answers",
                                 Dir.File("answers.txt"), "--output", Dir.File("out.txt")};
        Argv.insert(Argv.end(), Args.begin(), Args.end());
        return RunUnderXvfb(Argv);
    }
    std::string Output() const { return ReadAll(Dir.File("out.txt")); }

    TempDir Dir;
    // Must stay below Dir: members are initialised in declaration order and this one uses Dir.
    std::string App = Dir.File("app");
};

} // namespace

// Pictures into a folder that is not there: the error is told and the run fails, not
// an exception through Qt's event loop.
TEST_F(MigWizardQt, ScreenshotsIntoAMissingFolderFailWithAMessage) {
    WriteAll(Dir.File("answers.txt"), "cancel\n");
    const TProcessResult R =
        RunUnderXvfb({"/bin/sh", "-c", "\"$@\" 2>\"$0\"", Dir.File("err.txt"),
                      ToolPath("zemfa-migwizard-qt"), "--answers", Dir.File("answers.txt"),
                      "--output", Dir.File("out.txt"), "--screenshots", Dir.File("missing")});
    // Tells a crash from an orderly failure; the exit code alone would not say which it was.
    EXPECT_FALSE(R.Signalled) << R.Describe();
    EXPECT_EQ(R.ExitCode, 1) << R.Describe();
    // Qt may add lines of its own.
    EXPECT_TRUE(
        Contains(ReadAll(Dir.File("err.txt")),
                 "zemfa-migwizard-qt: cannot write " + Dir.File("missing/Step1Sheet.png") + "\n"));
    EXPECT_FALSE(fs::exists(Dir.File("missing")));
}

TEST_F(MigWizardQt, EveryPageIsDrawnWithItsTexts) {
    const std::string Pages = Dir.File("pages");
    fs::create_directory(Pages);
    // Walks both branches so that each page is shown once: the project branch as far as the unit
    // list, then back and through the folder branch to the final page. Four steps back
    // (Step4Sheet, Step3DirSheet, Step2ReplaceSheet, Step1Sheet) return to the start, where
    // restore mode opens the last page not yet seen.
    const TProcessResult R = Run("next\ndest project\nnext\npage Step3ProjSheet\nback\n"
                                 "dest folder\nnext\nbrowse-dir " +
                                     App +
                                     "\nnext\nnext\npage FinalStepSheet\n"
                                     "back\nback\nback\nback\nmode restore\nnext\n"
                                     "page Step2RestoreSheet\ncancel\n",
                                 {"--project", App + "/BdeDemo.dpr", "--screenshots", Pages});
    ASSERT_TRUE(R.Succeeded()) << R.Describe() << Output();
    EXPECT_TRUE(Contains(Output(), "choose folder: Select directory\n")) << Output();
    EXPECT_TRUE(Contains(Output(), "cancelled\n")) << Output();

    // Relies on the pages being numbered from 0 without gaps and on FinalStepSheet being the last;
    // a page added after it would go untested.
    for (int32_t I = 0; I <= static_cast<int32_t>(TWizardPage::FinalStepSheet); ++I) {
        const auto Page = static_cast<TWizardPage>(I);
        const std::string Base = Pages + "/" + WizardPageName(Page);
        SCOPED_TRACE(Base);
        QImage Image;
        ASSERT_TRUE(Image.load(QString::fromStdString(Base + ".png"), "PNG"));
        EXPECT_GE(Image.width(), TWizardForm::ClientWidth);
        EXPECT_GE(Image.height(), TWizardForm::ClientHeight);
        const std::map<std::string, TArea> Layout = ReadLayout(Base + ".layout");
        // Stops here when an area is missing, because the at() calls below would throw.
        ASSERT_TRUE(Layout.count("window") && Layout.count("picture") && Layout.count("page"));
        EXPECT_EQ(Image.width(), Layout.at("window").Width);
        EXPECT_EQ(Image.height(), Layout.at("window").Height);
        // The picture is a drawing, the page has its texts and controls.
        const TArea Picture = Layout.at("picture");
        // More than half of the pixels must differ from the commonest colour: a 100x200 picture
        // needs over 10000, while a blank one gives 0.
        EXPECT_GT(OtherColouredPixels(Image, Picture), Picture.Width * Picture.Height / 2);
        // A page is mostly background, so a fixed, low count is asked for instead of a share of
        // the area.
        EXPECT_GT(OtherColouredPixels(Image, Layout.at("page")), 300);

        const std::vector<std::string> Drawn = Lines(Base + ".txt");
        // Each text must be a whole line of the .txt file, not just part of one.
        for (const String& Text : WizardPageTexts(Page))
            EXPECT_NE(std::find(Drawn.begin(), Drawn.end(), Text), Drawn.end()) << Text;
    }
    // What the model fills in: the description, the source list and the project's units.
    const std::vector<std::string> First = Lines(Pages + "/Step1Sheet.txt");
    for (const char* Text : {"Replace BDE components", "FIBPlus"})
        EXPECT_NE(std::find(First.begin(), First.end(), Text), First.end()) << Text;
    EXPECT_TRUE(Contains(ReadAll(Pages + "/Step1Sheet.txt"),
                         "Wizard facilitates converting your application to Zemfa."));
    const std::vector<std::string> Units = Lines(Pages + "/Step3ProjSheet.txt");
    for (const char* Unit : {"Main.pas", "Orders.pas", "Util.pas"})
        EXPECT_NE(std::find(Units.begin(), Units.end(), Unit), Units.end()) << Unit;
    // The final page was reached through the folder branch, so its summary names the folder and
    // not the project given on the command line.
    EXPECT_TRUE(
        Contains(ReadAll(Pages + "/FinalStepSheet.txt"), "Scan destination: Folder \"" + App));
}

TEST_F(MigWizardQt, FolderConversionAndRestoreGoThroughTheWindow) {
    // Taken before the first run, which changes these files in place.
    const std::map<std::string, std::string> Originals = Sources(App);
    const TProcessResult Replace =
        Run("source BDE\nnext\npage Step2ReplaceSheet\ndest folder\nnext\nbrowse-dir " + App +
            "\nsubdirs off\nnext\npage Step4Sheet\nnext\npage FinalStepSheet\nfinish\n");
    ASSERT_TRUE(Replace.Succeeded()) << Replace.Describe() << Output();
    EXPECT_TRUE(Contains(Output(), "choose folder: Select directory\n")) << Output();
    EXPECT_TRUE(Contains(Output(), "Replace procedure was performed successfully.\n")) << Output();
    const std::map<std::string, std::string> Expected =
        Sources(TestDataPath("migwizard/data/bde/expected"));
    // Whole maps are compared, so a missing or an extra source file fails as well as a changed
    // one.
    EXPECT_TRUE(Sources(App) == Expected) << "the folder converts as the command line does";
    const std::string Undo = App + "/RBackup/RExpert.reu";
    // The second run reads this file, so going on without it would be pointless.
    ASSERT_TRUE(fs::exists(Undo));

    // A new process: it knows of the conversion just what the first run left on disk. The last
    // command answers the question that finishing a restore asks.
    const TProcessResult Restore = Run("mode restore\nnext\nbrowse-undo " + Undo +
                                       "\nnext\npage FinalStepSheet\nfinish\n"
                                       "confirm yes\n");
    ASSERT_TRUE(Restore.Succeeded()) << Restore.Describe() << Output();
    EXPECT_TRUE(Contains(Output(), "choose file: Undo files (*.reu)|*.reu|All files (*.*)|*.*\n"))
        << Output();
    EXPECT_TRUE(Contains(Output(), "answer: yes\n")) << Output();
    EXPECT_TRUE(Contains(Output(), "Files were successfully restored.\n")) << Output();
    EXPECT_TRUE(Sources(App) == Originals) << "the originals are back byte for byte";
}

// A command on another page than the one shown, or on a disabled control, is told and
// changes nothing; the dialog is not run.
TEST_F(MigWizardQt, MisplacedAndDisabledCommandsAreTold) {
    // The wizard opens on its first page, which has no folder box, so the command is refused with
    // exit code 2.
    const TProcessResult Misplaced = Run("dir " + App + "\n");
    EXPECT_EQ(Misplaced.ExitCode, 2) << Misplaced.Describe();

    // The second "next" meets a disabled button because no undo file is chosen yet. Unlike a
    // misplaced command, this is reported and the script goes on to "cancel", so the run succeeds.
    const TProcessResult Disabled = Run("mode restore\nnext\nnext\ncancel\n");
    ASSERT_TRUE(Disabled.Succeeded()) << Disabled.Describe() << Output();
    EXPECT_TRUE(Contains(Output(), "disabled: btNext\ncancelled\n")) << Output();
}
