// vantor-qt: the tool window and the simulated form designer in one real window. The
// package runs in the simulated environment as in vantor-sim; the window draws the
// headless models and hands them the input, and the environment's clock follows the
// real one while the window is open.
//
//   vantor-qt [--ide-root DIR] [--registry FILE] [--project P.dpr] [--script S]
//             [--screenshot OUT.png [--layout FILE]]
//
// --script runs environment commands (idesim/IdeScript.h) after the project opened, and
// "tree expand all|TEXT" (the expand buttons of the tool window's tree).
// --screenshot draws the window once it is laid out, writes the picture as PNG and
// exits; --layout then writes the window's and the tree's rectangles
// ("NAME X Y WIDTH HEIGHT" lines) for checks of the picture. Without a display the
// screenshot is drawn offscreen.
#include "idesim/IdeScript.h"
#include "idesim/SimIde.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrPackage.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "vantor/VtrUtils.h"
#include "vantorqt/QtDialogs.h"
#include "vantorqt/QtPalette.h"
#include "vantorqt/QtProgram.h"
#include "vantorqt/QtVantorWindow.h"
#include "widgets/Timers.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

using namespace zemfa;

namespace {

struct TOptions {
    String IdeRoot;
    String Registry;
    String Project;
    String Script;
    String Screenshot;
    String Layout;
};

// Milliseconds of virtual time a screenshot waits for the tool window's deferred work.
constexpr int64_t SettleMilliseconds = 2000;
// How often the environment's clock follows the real one while the window is open.
constexpr int TickMilliseconds = 100;

// Opens the project and every form of it; the first form becomes the active designer.
void OpenProject(ide::TSimIde& Ide, const String& FileName) {
    Ide.OpenProject(FileName);
    ide::TIntf<ide::IProject> Project = Ide.ActiveProject();
    String First;
    for (int32_t I = 0; I < Project->GetModuleCount(); ++I) {
        ide::TIntf<ide::IModuleInfo> Module = Project->GetModule(I);
        if (Module->GetFormName().empty()) continue;
        Module->OpenModule();
        if (First.empty()) First = Module->GetFormName();
    }
    if (!First.empty()) Ide.ActivateForm(First);
}

// "tree expand all|TEXT": what clicks on the expand buttons would do.
void ExpandTree(const std::vector<String>& Args) {
    TVtrToolWindow* Window = TVtrToolWindow::FormInstance();
    if (Args.size() != 1) throw ide::EScriptError("usage: tree expand all|TEXT");
    if (Window == nullptr) throw ide::EScriptError("The package is not loaded");
    if (Args[0] == "all") return Window->DataSetView().FullExpand();
    TTreeNode* Node = Window->DataSetView().FindNodeByName(Args[0]);
    if (Node == nullptr) throw ide::EScriptError("No tree node " + Args[0]);
    Node->Expand(false);
}

void RunScript(ide::TSimIde& Ide, const String& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw ide::EScriptError("Cannot open script " + FileName);
    std::ostringstream Text;
    Text << In.rdbuf();
    ide::TIdeScript Script(Ide, std::cout);
    Script.AddCommand("tree expand", ExpandTree);
    Script.SetBaseDirectory(std::filesystem::path(FileName).parent_path().string());
    Script.Run(Text.str());
}

// While the window is open for a user, the models' dialogs and message boxes are Qt's.
class TInteractiveScope {
public:
    explicit TInteractiveScope(QWidget& Window)
        : FPrevious(TForm::SetGlobalModalHandler(qt::QtModalHandler(&Window))),
          FBoxes(std::make_shared<qt::TQtMessageSink>(&Window)) {}
    ~TInteractiveScope() { TForm::SetGlobalModalHandler(std::move(FPrevious)); }
    TInteractiveScope(const TInteractiveScope&) = delete;
    TInteractiveScope& operator=(const TInteractiveScope&) = delete;

private:
    TModalHandler FPrevious;
    TMessageSinkScope FBoxes;
};

bool WriteScreenshot(qt::TQtVantorWindow& Window, const TOptions& Options) {
    Window.Refresh();
    if (!qt::SavePicture(Window, Options.Screenshot)) {
        std::cerr << "vantor-qt: cannot write " << Options.Screenshot << "\n";
        return false;
    }
    if (Options.Layout.empty()) return true;
    std::ofstream Out(Options.Layout, std::ios::binary);
    Out << Window.LayoutText();
    return static_cast<bool>(Out);
}

int Usage() {
    std::cerr << "usage: vantor-qt [--ide-root DIR] [--registry FILE] [--project P.dpr] "
                 "[--script S] [--screenshot OUT.png [--layout FILE]]\n";
    return 2;
}

bool ParseOptions(int argc, char** argv, TOptions& Options) {
    return qt::ParseValueOptions(argc, argv,
                                 {{"--ide-root", &Options.IdeRoot},
                                  {"--registry", &Options.Registry},
                                  {"--project", &Options.Project},
                                  {"--script", &Options.Script},
                                  {"--screenshot", &Options.Screenshot},
                                  {"--layout", &Options.Layout}}) &&
           (Options.Layout.empty() || !Options.Screenshot.empty());
}

int Run(QApplication& App, const TOptions& Options) {
    VtrEnvironment().ProgramFolder = Options.IdeRoot;
    VtrEnvironment().RegistryFileName = Options.Registry;
    TClock Clock;
    TVtrPackage Vantor(&Clock); // outlives the environment, which unloads it
    ide::TSimIde Ide;
    Ide.SetClock(Clock);
    Ide.SetRootDirectory(Options.IdeRoot);
    qt::AddDataControlPalette(Ide);
    const ide::TPackage Loaded = Vantor.ForEnvironment();
    Ide.LoadPackage(Loaded);
    TVtrToolWindow::ShowForm();
    if (!Options.Project.empty()) OpenProject(Ide, Options.Project);
    if (!Options.Script.empty()) RunScript(Ide, Options.Script);
    Ide.Tick(SettleMilliseconds);
    int Result = 0;
    {
        qt::TQtVantorWindow Window(Ide, TVtrToolWindow::FormInstance());
        Window.show();
        QTimer Ticker;
        std::optional<TInteractiveScope> Interactive;
        if (Options.Screenshot.empty()) {
            Interactive.emplace(Window);
            QObject::connect(&Ticker, &QTimer::timeout, [&] {
                // An open menu or dialog shows model items that a timer could replace.
                if (QApplication::activePopupWidget() != nullptr ||
                    QApplication::activeModalWidget() != nullptr)
                    return;
                Ide.Tick(TickMilliseconds);
                Window.Refresh();
            });
            Ticker.start(TickMilliseconds);
        } else {
            // Runs once the window has been shown and laid out.
            QTimer::singleShot(0, [&] { App.exit(WriteScreenshot(Window, Options) ? 0 : 1); });
        }
        Result = App.exec();
    }
    if (Ide.ActiveProject()) Ide.CloseProject();
    Ide.UnloadPackage(Loaded.FileName);
    return Result;
}

} // namespace

int main(int argc, char** argv) {
    TOptions Options;
    if (!ParseOptions(argc, argv, Options)) return Usage();
    // A screenshot needs no screen.
    if (!Options.Screenshot.empty()) qt::DrawOffscreenWithoutDisplay();
    QApplication App(argc, argv);
    try {
        return Run(App, Options);
    } catch (const std::exception& E) {
        std::cerr << "vantor-qt: " << E.what() << "\n";
        return 1;
    }
}
