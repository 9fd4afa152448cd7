// What the Qt programs' tests share: the application of the in-process widget tests,
// the programs under a virtual X server, and the checks of their pictures. Pictures are
// checked for size and content only: fonts differ between machines.
#pragma once

#include "winsim/Process.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zemfa::test {

// An offscreen application that lives from before the first test to after the last: a
// static one would go after the libraries it needs at exit. Register it with
// ::testing::AddGlobalTestEnvironment, which owns it.
class TOffscreenQtEnvironment : public ::testing::Environment {
public:
    explicit TOffscreenQtEnvironment(std::string ProgramName);
    void SetUp() override;
    void TearDown() override;
    static QApplication& App();

private:
    std::string FName;
    int FArgc = 1;
    char* FArgv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> FApp;
};

// A program under xvfb-run with a 1280x1024 screen, two minutes at the most.
TProcessResult RunUnderXvfb(const std::vector<String>& Argv);

struct TArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// The "NAME X Y WIDTH HEIGHT" lines of a layout file.
std::map<std::string, TArea> ReadLayout(const std::string& FileName);
// How many of the area's pixels differ from its most frequent colour.
int OtherColouredPixels(const QImage& Image, const TArea& A);

} // namespace zemfa::test
