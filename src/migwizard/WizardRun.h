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

} // namespace zemfa
