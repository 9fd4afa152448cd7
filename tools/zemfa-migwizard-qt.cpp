// zemfa-migwizard-qt: the migration wizard's dialog in a real window, then the
// conversion or restore it chose, as the IDE's menu item runs them.
//
//   zemfa-migwizard-qt [--project P.dpr] [--answers FILE [--output FILE]]
//                      [--screenshot OUT.png] [--screenshots DIR]
//
// --answers plays the answers of `zemfa-migwizard wizard` through the window's widgets
// (a Browse button gets the command's value as the user's choice) and prints the
// captions, choices, messages and confirmations instead of asking; a dialog still open
// after them counts as cancelled. --screenshot draws the window once the answers (if
// any) are played and exits without a run; --screenshots DIR writes, for every page the
// window shows, DIR/PAGE.png, DIR/PAGE.txt (the page's texts, one a line) and
// DIR/PAGE.layout ("NAME X Y WIDTH HEIGHT" of the window, the picture and the page).
// The settings live in the registry file of ZEMFA_REGISTRY, as for zemfa-migwizard.
#include "migwizard/FileUtils.h"
#include "migwizard/WizardRun.h"
#include "migwizard/WizardScript.h"
#include "migwizardqt/QtMessages.h"
#include "migwizardqt/QtSaveWarn.h"
#include "migwizardqt/QtWizardInput.h"
#include "migwizardqt/QtWizardWindow.h"
#include "rtl/Classes.h"
#include "vantorqt/QtProgram.h"
#include "winsim/MessageBox.h"

#include <QApplication>
#include <QTimer>

#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

using namespace zemfa;

namespace {

const String ProductName = "Zemfa";

struct TOptions {
    String Project;
    String Answers;
    String Output;
    String Screenshot;
    String Screenshots;
};

struct TUsageError {
    String Message;
};

int Usage() {
    std::cerr << "usage: zemfa-migwizard-qt [--project P.dpr] [--answers FILE [--output FILE]] "
                 "[--screenshot OUT.png] [--screenshots DIR]\n";
    return 2;
}

bool ParseOptions(int argc, char** argv, TOptions& Options) {
    return qt::ParseValueOptions(argc, argv,
                                 {{"--project", &Options.Project},
                                  {"--answers", &Options.Answers},
                                  {"--output", &Options.Output},
                                  {"--screenshot", &Options.Screenshot},
                                  {"--screenshots", &Options.Screenshots}}) &&
           (Options.Output.empty() || !Options.Answers.empty());
}

bool Unattended(const TOptions& Options) {
    return !Options.Answers.empty() || !Options.Screenshot.empty() || !Options.Screenshots.empty();
}

// Messages of an unattended run are printed and get their default answer.
class TPrintedMessages : public IMessageSink {
public:
    explicit TPrintedMessages(TWizardOutput Output) : FOutput(std::move(Output)) {}
    int32_t Show(const TMessageBoxRequest& Request) override {
        FOutput("message: " + Request.Caption + ": " + Request.Text);
        return DefaultMessageBoxAnswer(Request.Flags);
    }

private:
    TWizardOutput FOutput;
};

// Lays the window out before its picture is taken.
void Settle() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void WritePicture(qt::TQtWizardWindow& Window, const String& FileName) {
    Settle();
    if (!qt::SavePicture(Window, FileName)) throw EFCreateError("cannot write " + FileName);
}

void WriteText(const String& FileName, const String& Text) {
    std::ofstream Out(FileName, std::ios::binary);
    if (!(Out << Text)) throw EFCreateError("cannot write " + FileName);
}

// DIR/PAGE.png, .txt and .layout of the page shown.
void WritePage(qt::TQtWizardWindow& Window, const String& Folder) {
    const String Base = JoinPath(Folder, WizardPageName(Window.Form().Page()));
    WritePicture(Window, Base + ".png");
    String Texts;
    for (const String& Text : Window.ShownTexts())
        Texts += Text + "\n";
    WriteText(Base + ".txt", Texts);
    WriteText(Base + ".layout", Window.LayoutText());
}

// Plays the answers (if any) and takes the pictures, inside the event loop so that the
// window is shown and laid out.
void RunUnattended(qt::TQtWizardWindow& Window, qt::TScriptedChooser& Chooser,
                   const TWizardScript& Script, const TOptions& Options,
                   const TWizardOutput& Print) {
    std::optional<TWizardPage> Pictured;
    auto AfterEach = [&] {
        if (Options.Screenshots.empty() || Pictured == Window.Form().Page()) return;
        Pictured = Window.Form().Page();
        WritePage(Window, Options.Screenshots);
    };
    Settle();
    qt::PlayAnswers(Window, Chooser, Script, Print, AfterEach);
    if (!Options.Screenshot.empty()) WritePicture(Window, Options.Screenshot);
    // Unanswered, the dialog closes: a cancel.
    if (Window.Form().ModalResult() == mrNone) Window.Form().Cancel();
}

// A script's fault is the user's; any other error (a picture that cannot be written)
// ends the run as a failure.
[[noreturn]] void RaiseAfterLoop(const std::exception_ptr& Failure) {
    try {
        std::rethrow_exception(Failure);
    } catch (const EWizardScriptError& E) {
        throw TUsageError{E.Message()};
    }
}

int Run(QApplication& App, const TOptions& Options) {
    TWizardScript Script;
    TProjectInfo Project;
    try {
        if (!Options.Answers.empty()) Script = TWizardScript::LoadFromFile(Options.Answers);
        if (!Options.Project.empty()) Project = ParseProjectFile(Options.Project);
    } catch (const Exception& E) {
        throw TUsageError{E.Message()};
    }
    std::ofstream OutFile;
    if (!Options.Output.empty()) {
        OutFile.open(Options.Output, std::ios::binary);
        if (!OutFile) throw TUsageError{"cannot write " + Options.Output};
    }
    std::ostream& Out = Options.Output.empty() ? std::cout : OutFile;
    const TWizardOutput Print = [&Out](const String& Line) { Out << Line << "\n" << std::flush; };

    TWizardSession Session(ProductName, Project);
    TJexWizardForm& Form = Session.Form();
    Form.FormShow();

    const bool Scripted = Unattended(Options);
    qt::TScriptedChooser Chooser(Print);
    qt::TQtWizardWindow Window(Form, Scripted ? Chooser.Chooser() : qt::TChooser());
    TMessageSinkScope Messages(Scripted ? std::make_shared<TPrintedMessages>(Print)
                                        : qt::QtMessageBoxes(&Window));
    TSaveWarnHandlerScope Confirm(Scripted ? Script.ConfirmHandler(Print)
                                           : qt::QtSaveWarnHandler(&Window));
    if (Scripted) {
        App.setQuitOnLastWindowClosed(false);
        Window.show();
        // No exception may cross Qt's event loop: it is raised again after the loop.
        std::exception_ptr Failure;
        QTimer::singleShot(0, [&] {
            try {
                RunUnattended(Window, Chooser, Script, Options, Print);
            } catch (...) {
                Failure = std::current_exception();
            }
            App.exit(0);
        });
        App.exec();
        if (Failure) RaiseAfterLoop(Failure);
    } else {
        Window.exec();
    }
    Form.FormClose();
    if (Form.ModalResult() != mrOk || !Options.Screenshot.empty()) {
        Print("cancelled");
        return 0;
    }
    if (Scripted) {
        Print("Summary:");
        Out << Form.Summary();
    }
    const TWizardRun Result = Session.Finish();
    return Result == TWizardRun::Failed || Result == TWizardRun::Warned ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    TOptions Options;
    if (!ParseOptions(argc, argv, Options)) return Usage();
    // A run that asks nobody needs no screen.
    if (Unattended(Options)) qt::DrawOffscreenWithoutDisplay();
    QApplication App(argc, argv);
    try {
        return Run(App, Options);
    } catch (const TUsageError& E) {
        std::cerr << "zemfa-migwizard-qt: " << E.Message << "\n";
        return Usage();
    } catch (const std::exception& E) {
        std::cerr << "zemfa-migwizard-qt: " << E.what() << "\n";
        return 1;
    }
}
