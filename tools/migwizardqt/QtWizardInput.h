// The wizard's answers (migwizard/WizardScript.h) played through the window's widgets:
// each command becomes the click, the choice or the typing a user would do, so the
// model hears of it only through the window.
#pragma once

#include "migwizard/WizardScript.h"
#include "migwizardqt/QtWizardWindow.h"

#include <memory>

namespace zemfa::qt {

// Answers the Browse buttons with the value of the command that pressed them, and
// reports each request ("choose folder: Select directory", "choose file: FILTER").
class TScriptedChooser {
public:
    explicit TScriptedChooser(TWizardOutput Output);
    TChooser Chooser() const;
    void SetNext(const String& Value) { *FNext = Value; }

private:
    TWizardOutput FOutput;
    std::shared_ptr<std::optional<String>> FNext = std::make_shared<std::optional<String>>();
};

// Output gets "caption: TEXT" on entry and on every change of the window's title, and
// "disabled: CONTROL" for a command on a disabled widget, which does nothing. AfterEach
// runs on entry and after every command. Stops when the window closes; raises
// EWizardScriptError for a command on another page than the one shown.
void PlayAnswers(TQtWizardWindow& Window, TScriptedChooser& Chooser, const TWizardScript& Script,
                 const TWizardOutput& Output, const std::function<void()>& AfterEach = {});

} // namespace zemfa::qt
