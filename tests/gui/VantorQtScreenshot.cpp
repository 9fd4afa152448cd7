// vantor-qt in a real X server (xvfb-run): the window comes up with the sample project,
// its screenshot is at least the window's minimum size, and the tool window's tree
// shows something.
#include "gui/QtTestSupport.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantorqt/QtVantorWindow.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace zemfa;
using namespace zemfa::test;

namespace {

TProcessResult RunVantorQt(const TempDir& Dir, std::vector<String> Args) {
    std::vector<String> Argv{ToolPath("vantor-qt"), "--ide-root", Dir.Path(), "--registry",
                             Dir.File("registry.reg")};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return RunUnderXvfb(Argv);
}

} // namespace

// An environment folder that is not there: a message and a failed run, and nothing
// written into the current folder instead.
TEST(VantorQtScreenshot, MissingEnvironmentFolderFailsAndWritesNothing) {
    TempDir Dir;
    const std::string Work = Dir.File("work");
    std::filesystem::create_directory(Work);
    const TProcessResult Run = RunProcess(
        {"/bin/sh", "-c", "cd \"$0\" && QT_QPA_PLATFORM=offscreen \"$@\" 2>../err.txt", Work,
         ToolPath("vantor-qt"), "--ide-root", "/proc/nope", "--screenshot", Dir.File("out.png")});
    EXPECT_FALSE(Run.Signalled) << Run.Describe();
    EXPECT_EQ(Run.ExitCode, 1) << Run.Describe();
    // Qt may add lines of its own.
    EXPECT_NE(ReadAll(Dir.File("err.txt"))
                  .find("vantor-qt: The environment folder /proc/nope does not exist\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(Work));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("out.png")));
}

TEST(VantorQtScreenshot, SampleProjectShowsDesignerAndTree) {
    TempDir Dir;
    const TProcessResult Run =
        RunVantorQt(Dir, {"--project", TestDataPath("vantor/data/Project1.dpr"), "--screenshot",
                          Dir.File("out.png"), "--layout", Dir.File("layout.txt")});
    ASSERT_TRUE(Run.Succeeded()) << Run.Describe();

    QImage Image;
    ASSERT_TRUE(Image.load(QString::fromStdString(Dir.File("out.png")), "PNG"));
    EXPECT_GE(Image.width(), qt::TQtVantorWindow::MinimumWidth);
    EXPECT_GE(Image.height(), qt::TQtVantorWindow::MinimumHeight);

    const std::map<std::string, TArea> Layout = ReadLayout(Dir.File("layout.txt"));
    ASSERT_TRUE(Layout.count("window") && Layout.count("tree"));
    EXPECT_EQ(Image.width(), Layout.at("window").Width);
    EXPECT_EQ(Image.height(), Layout.at("window").Height);
    const TArea Tree = Layout.at("tree");
    ASSERT_GT(Tree.Width, 0);
    ASSERT_GT(Tree.Height, 0);
    ASSERT_LE(Tree.X + Tree.Width, Image.width());
    ASSERT_LE(Tree.Y + Tree.Height, Image.height());
    // At least the root node's image and text, not an empty background.
    EXPECT_GT(OtherColouredPixels(Image, Tree), 100);
}

// Every kind of node has a picture: a dataset's and a field's image are not blank, and
// not the same picture.
TEST(VantorQtScreenshot, DataSetAndFieldIconsAreDrawn) {
    TempDir Dir;
    {
        std::ofstream Script(Dir.File("expand.txt"));
        Script << "tree expand all\n";
    }
    const TProcessResult Run =
        RunVantorQt(Dir, {"--project", TestDataPath("vantor/data/Project1.dpr"), "--script",
                          Dir.File("expand.txt"), "--screenshot", Dir.File("out.png"), "--layout",
                          Dir.File("layout.txt")});
    ASSERT_TRUE(Run.Succeeded()) << Run.Describe();
    QImage Image;
    ASSERT_TRUE(Image.load(QString::fromStdString(Dir.File("out.png")), "PNG"));
    const std::map<std::string, TArea> Layout = ReadLayout(Dir.File("layout.txt"));
    ASSERT_TRUE(Layout.count("icon-dataset") && Layout.count("icon-field"));
    const TArea DataSet = Layout.at("icon-dataset");
    const TArea Field = Layout.at("icon-field");
    EXPECT_GT(OtherColouredPixels(Image, DataSet), 20);
    EXPECT_GT(OtherColouredPixels(Image, Field), 20);
    bool Differ = false;
    for (int Y = 0; Y < 16 && !Differ; ++Y)
        for (int X = 0; X < 16 && !Differ; ++X)
            Differ =
                Image.pixel(DataSet.X + X, DataSet.Y + Y) != Image.pixel(Field.X + X, Field.Y + Y);
    EXPECT_TRUE(Differ);
}

// Mistakes in the command line or the project end the program with a message, not with
// a picture of an empty window.
TEST(VantorQtScreenshot, BadInputFailsWithoutPicture) {
    struct TCase {
        const char* Why;
        std::vector<String> Args;
        int32_t ExitCode;
    };
    TempDir Dir;
    const String Out = Dir.File("out.png");
    const std::vector<TCase> Cases{
        {"unknown option", {"--frobnicate", "x", "--screenshot", Out}, 2},
        {"layout without screenshot", {"--layout", Dir.File("layout.txt")}, 2},
        {"missing project", {"--project", Dir.File("none.dpr"), "--screenshot", Out}, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const TProcessResult Run = RunVantorQt(Dir, Case.Args);
        ASSERT_TRUE(Run.Started) << Run.Error;
        EXPECT_EQ(Run.ExitCode, Case.ExitCode);
        EXPECT_FALSE(std::ifstream(Out).good());
    }
}

// A script's "form activate" chooses the form the window shows; an inherited form is
// drawn at its base form's size.
TEST(VantorQtScreenshot, ScriptChoosesTheFormShown) {
    TempDir Dir;
    {
        std::ofstream Script(Dir.File("activate.txt"));
        Script << "form activate CustomersExForm\n";
    }
    const TProcessResult Run =
        RunVantorQt(Dir, {"--project", TestDataPath("vantor/data/modules/Modules.dpr"), "--script",
                          Dir.File("activate.txt"), "--screenshot", Dir.File("out.png"), "--layout",
                          Dir.File("layout.txt")});
    ASSERT_TRUE(Run.Succeeded()) << Run.Describe();
    const std::string Layout = ReadAll(Dir.File("layout.txt"));
    const size_t At = Layout.find("form CustomersExForm ");
    ASSERT_NE(At, std::string::npos) << Layout;
    std::istringstream Line(Layout.substr(At + 21));
    int X = 0, Y = 0, Width = 0, Height = 0;
    Line >> X >> Y >> Width >> Height;
    EXPECT_EQ(Width, 600);
    EXPECT_EQ(Height, 400);
}
