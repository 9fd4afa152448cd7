/*
 * Carries the dialog's choice through to its end: ask for confirmation, run the replacer, then
 * turn its result, exception or error list into message boxes and a TWizardRun. RunWizardChoice
 * picks replace or restore by the form's mode. TWizardSession owns the replacers, the settings
 * store and the form; its constructor loads the stored settings, and Finish runs the choice, tells
 * the form how it went and saves the settings again.
 */
#include "migwizard/WizardRun.h"

#include "migwizard/ReplaceExpert.h"
#include "migwizard/SaveWarn.h"
#include "winsim/MessageBox.h"

namespace zemfa {

TWizardRun WizardReplace(TJexReplacers& Replacers, const TJexWizardForm& Form,
                         const TProjectInfo& Project, const TReplacerSetup& Setup) {
    TReplaceOptions& Options = Replacers.Options();
    const String Caption = Options.Caption();
    // The warning is shown just for a replace inside a named project. With an empty project file
    // name or another destination the run starts without a question.
    const bool ToProject = !Project.FileName.empty() && Options.Dest == sdProject;
    if (ToProject && !ShowSaveWarning(Caption, true, Form.ProductName(), false))
        return TWizardRun::Declined;
    TJexComponentReplacer& Replacer = Replacers.Replacer(Form.GetWizardMode());
    Replacer.SetProject(Project);
    // Setup comes after SetProject, so it gets a replacer that has its project. An empty
    // std::function would throw when called, hence the test.
    if (Setup) Setup(Replacer);
    try {
        if (!Replacer.PerformReplace()) {
            MessageBox("Replace failed.", Caption, MB_OK | MB_ICONERROR);
            return TWizardRun::Failed;
        }
    } catch (const Exception& E) {
        MessageBox(E.Message(), Caption, MB_OK | MB_ICONERROR);
        MessageBox("Replace failed.", Caption, MB_OK | MB_ICONERROR);
        return TWizardRun::Failed;
    }
    if (const int32_t Unrebuilt = Replacer.UnrebuiltObjects(); Unrebuilt > 0) {
        MessageBox(Format(SObjectsNotRebuilt, {Unrebuilt}), Caption, MB_OK | MB_ICONWARNING);
        return TWizardRun::Warned;
    }
    MessageBox(SReplaceSucceeded, Caption, MB_OK | MB_ICONINFORMATION);
    return TWizardRun::Done;
}

TWizardRun WizardRestore(TJexReplacers& Replacers, const TJexWizardForm& Form) {
    const String Caption = Replacers.Options().Caption();
    if (!ShowSaveWarning(Caption, false, Form.ProductName(), true)) return TWizardRun::Declined;
    bool Ok = false;
    try {
        Ok = Replacers.Replacer(0).PerformRestore(Form.edUndoFile.Text);
    } catch (const Exception& E) {
        MessageBox(E.Message(), Caption, MB_OK | MB_ICONERROR);
    }
    // Listed after an exception too: Ok is then still false, and the closing failure message
    // follows these errors.
    for (const String& Error : Replacers.Replacer(0).RestoreErrors())
        MessageBox(Error, Caption, MB_OK | MB_ICONERROR);
    if (Ok)
        MessageBox(SRestoreSucceeded, Caption, MB_OK | MB_ICONINFORMATION);
    else
        MessageBox("Failed to restore files.", Caption, MB_OK | MB_ICONERROR);
    return Ok ? TWizardRun::Done : TWizardRun::Failed;
}

TWizardRun RunWizardChoice(TJexReplacers& Replacers, const TJexWizardForm& Form,
                           const TProjectInfo& Project, const TReplacerSetup& Setup) {
    return Form.GetWizardMode() == WizardModeRestore
               ? WizardRestore(Replacers, Form)
               : WizardReplace(Replacers, Form, Project, Setup);
}

// FSection is read from FReplacers, which works because members are built in the order the class
// declares them: FReplacers first, FForm last.
TWizardSession::TWizardSession(const String& ProductName, const TProjectInfo& Project)
    : FProject(Project), FSection(FReplacers.Options().Caption()),
      FIni(WizardRegistryKey(ProductName)) {
    TReplaceOptions& Options = FReplacers.Options();
    FForm.SetProductName(ProductName);
    FForm.SetReplaceOptions(&Options);
    FForm.SetProject(Project);
    FForm.SetLabel2Caption(Options.SourceName(), ProductName);
    FForm.rbModeReplace.Caption = Format("&Replace %s components", {Options.SourceName()});
    Options.LoadFromIniFile(FIni, FSection);
    FForm.LoadState(FIni, FSection);
}

TWizardRun TWizardSession::Finish(const TReplacerSetup& Setup) {
    const TWizardRun Result = RunWizardChoice(FReplacers, FForm, FProject, Setup);
    // A run with a warning made its undo file too.
    FForm.RunFinished(Result == TWizardRun::Done || Result == TWizardRun::Warned);
    // Reached for Failed and Declined as well; an exception out of RunWizardChoice would skip both
    // saves.
    FReplacers.Options().SaveToIniFile(FIni, FSection);
    FForm.SaveState(FIni, FSection);
    return Result;
}

} // namespace zemfa
