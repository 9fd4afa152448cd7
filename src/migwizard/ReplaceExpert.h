// The migration wizard as the environment holds it: its identity, the menu item that
// opens the wizard dialog, and the flows that follow the dialog's Finish (convert the
// project or a folder, or restore files from a backup) with their messages and the
// remembered settings.
#pragma once

#include "migwizard/IDEUtils.h"
#include "migwizard/Wizard.h"

#include <memory>

namespace zemfa {

inline constexpr const char* SMigrationWizardItem = "&Migration Wizard";
inline constexpr const char* SCannotStartReplace =
    "Cannot start replace process.\nProject was not saved.";
inline constexpr const char* SReplaceFailed = "Replace failed.";
// Objects that kept their properties under the new class; the log names them.
inline constexpr const char* SObjectsNotRebuilt =
    "%d object(s) could not be rebuilt; only their class names were changed. The log names "
    "them.";
inline constexpr const char* SRestoreFailed = "Failed to restore files.";

// Creates the wizard dialog of a click.
using TWizardFormClass = std::function<std::unique_ptr<TWizardForm>()>;

class TCompReplaceExpert : public ide::TNotifierObject, public ide::IWizard {
public:
    // Registers ComponentReplacer as the default replacer and adds the menu item. The
    // replacers are not owned; they must outlive the expert's clicks.
    static ide::TIntf<TCompReplaceExpert> Create(TWizardFormClass WizardFormClass,
                                                 const String& ProductName,
                                                 const TKyProductMenu& WizardMenu,
                                                 TComponentReplacer* ComponentReplacer);

    void RegisterReplacer(TComponentReplacer* ComponentReplacer);
    // EAssertionFailed for an index outside the list.
    TComponentReplacer* GetReplacer(int32_t ReplacerIndex) const;
    TComponentReplacer* GetDefaultReplacer() const;

    String GetIDString() override;
    String GetName() override;
    int32_t GetState() override { return 0; }
    void Execute() override {}

    // The menu item's click: the dialog, then a replace or a restore. Exceptions of the
    // run are logged in the message view and shown; none leaves the click.
    void ExecuteWizard();
    // True when the project or folder was converted.
    bool PerformReplace(TComponentReplacer& ComponentReplacer);
    // True when the files were restored.
    bool PerformRestore(const String& UndoFile);
    void LoadDesktop(TWizardForm& Form);
    void SaveDesktop(TWizardForm& Form);

    // Plays the user in the dialog of the next clicks (the simulated environment has no
    // user); without one the dialog is closed unanswered.
    void SetDialogDriver(TWizardDriver Driver) { FDialogDriver = std::move(Driver); }
    // The dialog while a click shows it, else nullptr.
    static TWizardForm* WizardForm();

    // The name of the wizard's menu item: "RExpertItem" + source name with "_" for "/" +
    // product name.
    String MenuItemName() const;

private:
    TCompReplaceExpert(TWizardFormClass WizardFormClass, const String& ProductName,
                       TComponentReplacer* ComponentReplacer);
    String PlainProductName() const { return StripHotkey(FProductName); }
    const TReplaceOptions& Options() const;
    void RunWizard();
    bool RunMode(TWizardForm& Form);
    void ReportError(const String& Message, TComponentReplacer* Replacer);

    String FProductName;
    TWizardFormClass FWizardFormClass;
    std::vector<TComponentReplacer*> FReplacers;
    TWizardDriver FDialogDriver;
};

} // namespace zemfa
