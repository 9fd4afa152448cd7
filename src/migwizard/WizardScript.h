// Scripted answers for the wizard dialog: one command a line, played page by page as
// the user would (the command-line wizard and tests use it). Format:
//   # comment; blank lines are skipped; a command's value is the rest of its line.
//   mode replace|restore         source BDE|IBX|FIBPlus              (Step1Sheet)
//   undo FILE                    browse-undo FILE                    (Step2RestoreSheet)
//   dest project|folder                                              (Step2ReplaceSheet)
//   unit NAME on|off             units all|none                      (Step3ProjSheet)
//   dir FOLDER  browse-dir FOLDER  subdirs on|off                    (Step3DirSheet)
//   backup on|off  backup-dir TEXT  browse-backup-dir FOLDER
//   log on|off  view-log on|off                                      (Step4Sheet)
//   next | back | finish | cancel | page NAME (the page shown must be NAME)
//   confirm yes|no|yes-dont-ask  (the next save warning's answer; any place)
#pragma once

#include "migwizard/SaveWarn.h"
#include "migwizard/Wizard.h"

#include <functional>
#include <memory>
#include <vector>

namespace zemfa {

// A malformed script, a command on another page than its control's, or a confirmation
// without a scripted answer.
ZEMFA_EXCEPTION_CLASS(EWizardScriptError, Exception);

struct TWizardAnswer {
    int32_t Line = 0;
    String Command;
    String Value;
};

// One line of what the played script shows.
using TWizardOutput = std::function<void(const String& Line)>;

class TWizardScript {
public:
    static TWizardScript Parse(const String& Text);
    static TWizardScript LoadFromFile(const String& FileName);

    const std::vector<TWizardAnswer>& Answers() const { return FAnswers; }

    // Operates the shown form command by command. Output gets "caption: TEXT" whenever
    // the caption changes (and first on entry) and "disabled: CONTROL" for a command on a
    // disabled control, which does nothing.
    void Drive(TWizardForm& Form, const TWizardOutput& Output) const;
    TWizardDriver Driver(TWizardOutput Output) const;

    // Answers the save warnings with the script's confirm lines in order. Output gets
    // "confirm: CAPTION: WARN / Note: NOTE" and "answer: yes|no|yes-dont-ask".
    TSaveWarnHandler ConfirmHandler(TWizardOutput Output) const;

private:
    std::vector<TWizardAnswer> FAnswers;
    std::vector<TWizardAnswer> FConfirms;
};

} // namespace zemfa
