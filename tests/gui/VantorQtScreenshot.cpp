// vantor-qt in a real X server (xvfb-run): the window comes up with the sample project,
// its screenshot is at least the window's minimum size, and the tool window's tree
// shows something. Pictures are compared by size and content only: fonts differ
// between machines.
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantorqt/QtVantorWindow.h"
#include "winsim/Process.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <map>
#include <sstream>

using namespace zemfa;
using namespace zemfa::test;

namespace {

struct TArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The "NAME X Y WIDTH HEIGHT" lines of --layout.
std::map<std::string, TArea> ReadLayout(const std::string& FileName) {
    std::map<std::string, TArea> Areas;
    std::ifstream In(FileName);
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::string Name;
        TArea A;
        if (Fields >> Name >> A.X >> A.Y >> A.Width >> A.Height) Areas[Name] = A;
    }
    return Areas;
}

// How many of the area's pixels differ from its most frequent colour.
int OtherColouredPixels(const QImage& Image, const TArea& A) {
    std::map<QRgb, int> Counts;
    for (int Y = A.Y; Y < A.Y + A.Height; ++Y)
        for (int X = A.X; X < A.X + A.Width; ++X)
            ++Counts[Image.pixel(X, Y)];
    int Most = 0;
    for (const auto& [Colour, Count] : Counts)
        Most = std::max(Most, Count);
    return A.Width * A.Height - Most;
}

// A server that resets when its last client leaves signals xvfb-run again, and a signal
// during xvfb-run's clean-up turns the program's exit code into xvfb-run's 5.
TProcessResult RunVantorQt(const TempDir& Dir, std::vector<String> Args) {
    std::vector<String> Argv{"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset"};
    for (const String& Arg : {ToolPath("vantor-qt"), String("--ide-root"), Dir.Path(),
                              String("--registry"), Dir.File("registry.reg")})
        Argv.push_back(Arg);
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return RunProcess(Argv, std::chrono::seconds(120));
}

} // namespace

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
