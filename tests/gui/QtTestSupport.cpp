/*
 * Gives the GUI tests a QApplication for in-process widgets, a way to run a program under a
 * virtual X server, and measures of the pictures it saves. A layout file read by ReadLayout
 * supplies the areas in which OtherColouredPixels counts.
 */
#include "gui/QtTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zemfa::test {

TOffscreenQtEnvironment::TOffscreenQtEnvironment(std::string ProgramName)
    : FName(std::move(ProgramName)) {
    // QApplication keeps using argc and argv, so both are members that outlive it.
    FArgv[0] = FName.data();
}

void TOffscreenQtEnvironment::SetUp() {
    // Qt reads the platform when the application is constructed, so this comes first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
}

void TOffscreenQtEnvironment::TearDown() {
    FApp.reset();
}

QApplication& TOffscreenQtEnvironment::App() {
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// A server that resets when its last client leaves signals xvfb-run again, and a signal
// during xvfb-run's clean-up turns the program's exit code into xvfb-run's 5.
TProcessResult RunUnderXvfb(const std::vector<String>& Argv) {
    std::vector<String> All{"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -noreset"};
    All.insert(All.end(), Argv.begin(), Argv.end());
    return RunProcess(All, std::chrono::seconds(120));
}

std::map<std::string, TArea> ReadLayout(const std::string& FileName) {
    std::map<std::string, TArea> Areas;
    std::ifstream In(FileName);
    std::string Line;
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::string Name;
        TArea A;
        // A line lacking a number is skipped; a repeated name keeps its last area.
        if (Fields >> Name >> A.X >> A.Y >> A.Width >> A.Height) Areas[Name] = A;
    }
    return Areas;
}

// The area must lie inside the image.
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

} // namespace zemfa::test
