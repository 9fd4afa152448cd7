// What follows the wizard dialog's Finish, as the IDE's menu item runs it: the
// confirmation, then the replace or restore the dialog chose, its outcome told through
// message boxes. Shared by the wizard's command line and its window.
#pragma once

#include "migwizard/JexReplacer.h"
#include "migwizard/JexWizard.h"

#include <functional>

namespace zemfa {

// How the run ended; a declined confirmation is the user's choice, no failure.
// Warned: converted, but objects were left that could not be rebuilt.
enum class TWizardRun { Done, Warned, Failed, Declined };

// Prepares the replacer before a replace (the callers' clock, for instance).
using TReplacerSetup = std::function<void(TComponentReplacer& Replacer)>;

TWizardRun WizardReplace(TJexReplacers& Replacers, const TJexWizardForm& Form,
                         const TProjectInfo& Project, const TReplacerSetup& Setup = {});
TWizardRun WizardRestore(TJexReplacers& Replacers, const TJexWizardForm& Form);
// The one of the two that the dialog's mode names.
TWizardRun RunWizardChoice(TJexReplacers& Replacers, const TJexWizardForm& Form,
                           const TProjectInfo& Project, const TReplacerSetup& Setup = {});

// The wizard's dialog in a program of its own (command line or window): the form over
// the replacers with the settings of the product's registry key loaded, and what
// follows Finish.
class TWizardSession {
public:
    TWizardSession(const String& ProductName, const TProjectInfo& Project);
    TWizardSession(const TWizardSession&) = delete;
    TWizardSession& operator=(const TWizardSession&) = delete;

    TJexWizardForm& Form() { return FForm; }
    // Runs the dialog's choice and keeps the settings whatever the run gave.
    TWizardRun Finish(const TReplacerSetup& Setup = {});

private:
    TJexReplacers FReplacers;
    TProjectInfo FProject;
    String FSection;
    TRegistryOptionsIniFile FIni;
    TJexWizardForm FForm;
};

} // namespace zemfa
