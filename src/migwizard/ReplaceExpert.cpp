/*
 * Runs the migration wizard from its menu click to the final message. ExecuteWizard guards
 * RunWizard, which fills a new form, loads the stored settings, shows the dialog and passes the
 * chosen mode to RunMode, which starts a replace or a restore. The first registered replacer is
 * the default: its options supply the captions, the menu name and the stored settings, and it does
 * every restore. Errors of a run end in ReportError, so the form still learns the result and the
 * settings are still saved.
 */
#include "migwizard/ReplaceExpert.h"

#include "migwizard/SaveWarn.h"
#include "winsim/MessageBox.h"

namespace zemfa {

namespace {

TWizardForm* GWizardForm = nullptr;

// Clears the dialog variable however the click ends.
struct TWizardFormScope {
    explicit TWizardFormScope(TWizardForm* Form) { GWizardForm = Form; }
    ~TWizardFormScope() { GWizardForm = nullptr; }
    TWizardFormScope(const TWizardFormScope&) = delete;
    TWizardFormScope& operator=(const TWizardFormScope&) = delete;
};

// Reopens the project that a restore closed, also when the restore raised.
struct TReopenProject {
    explicit TReopenProject(String AName) : Name(std::move(AName)) {}
    ~TReopenProject() {
        // An empty name means no project was open before the restore, so there is nothing to
        // reopen.
        if (!Name.empty()) TIDEUtils::OpenProject(Name);
    }
    TReopenProject(const TReopenProject&) = delete;
    TReopenProject& operator=(const TReopenProject&) = delete;
    String Name;
};

TProjectInfo ActiveProjectInfo() {
    TProjectInfo Info;
    Info.FileName = TIDEUtils::GetProjectName();
    for (int32_t I = 0; I < TIDEUtils::GetUnitCount(); ++I)
        Info.Modules.push_back(TIDEUtils::GetUnitName(I));
    return Info;
}

bool EndsWithPas(const String& FileName) {
    // The length test keeps the subtraction from wrapping on short names; "Main.pas" and
    // "MAIN.PAS" both pass.
    return FileName.size() >= 4 && SameText(FileName.substr(FileName.size() - 4), ".PAS");
}

} // namespace

TCompReplaceExpert::TCompReplaceExpert(TWizardFormClass WizardFormClass, const String& ProductName,
                                       TComponentReplacer* ComponentReplacer)
    : FProductName(ProductName), FWizardFormClass(std::move(WizardFormClass)) {
    // Goes through the nil check, so no expert comes to exist without a default replacer.
    RegisterReplacer(ComponentReplacer);
}

ide::TIntf<TCompReplaceExpert> TCompReplaceExpert::Create(TWizardFormClass WizardFormClass,
                                                          const String& ProductName,
                                                          const TKyProductMenu& WizardMenu,
                                                          TComponentReplacer* ComponentReplacer) {
    ide::TIntf<TCompReplaceExpert> Expert(
        new TCompReplaceExpert(std::move(WizardFormClass), ProductName, ComponentReplacer));
    // The menu item keeps the expert alive for as long as the environment can click it.
    ide::TIntf<TCompReplaceExpert> Held = Expert;
    TIDEUtils::AddWizard(WizardMenu, SMigrationWizardItem, Expert->MenuItemName(),
                         [Held] { Held->ExecuteWizard(); });
    return Expert;
}

void TCompReplaceExpert::RegisterReplacer(TComponentReplacer* ComponentReplacer) {
    if (ComponentReplacer == nullptr) throw EAssertionFailed("A replacer to register is nil");
    // The place in the list is the replacer's index, which RunMode receives as the wizard mode, so
    // the order of registration matters.
    FReplacers.push_back(ComponentReplacer);
}

TComponentReplacer* TCompReplaceExpert::GetReplacer(int32_t ReplacerIndex) const {
    if (ReplacerIndex < 0 || ReplacerIndex >= static_cast<int32_t>(FReplacers.size()))
        throw EAssertionFailed(Format("Replacer index out of range (%d)", {ReplacerIndex}));
    return FReplacers[static_cast<size_t>(ReplacerIndex)];
}

TComponentReplacer* TCompReplaceExpert::GetDefaultReplacer() const {
    if (FReplacers.empty()) throw EAssertionFailed("No replacer is registered");
    return FReplacers.front();
}

const TReplaceOptions& TCompReplaceExpert::Options() const {
    return *GetDefaultReplacer()->ReplaceOptions();
}

String TCompReplaceExpert::MenuItemName() const {
    // Works on a copy, so the options keep their slash: a source "A/B" gives "RExpertItemA_B"
    // followed by the product name.
    String Source = Options().SourceName();
    for (char& C : Source)
        if (C == '/') C = '_';
    return "RExpertItem" + Source + PlainProductName();
}

String TCompReplaceExpert::GetIDString() {
    return Format("Tamrok.%sMigrationWizard", {Options().SourceName()}) + "." + PlainProductName();
}

String TCompReplaceExpert::GetName() {
    return Options().Caption();
}

TWizardForm* TCompReplaceExpert::WizardForm() {
    return GWizardForm;
}

void TCompReplaceExpert::LoadDesktop(TWizardForm& Form) {
    TRegistryOptionsIniFile Ini(WizardRegistryKey(PlainProductName()));
    const String Section = Options().Caption();
    // The options are loaded before the form's own state. SaveDesktop uses the same key and
    // section, and the two must stay in step for settings to be found again.
    GetDefaultReplacer()->ReplaceOptions()->LoadFromIniFile(Ini, Section);
    Form.LoadState(Ini, Section);
}

void TCompReplaceExpert::SaveDesktop(TWizardForm& Form) {
    TRegistryOptionsIniFile Ini(WizardRegistryKey(PlainProductName()));
    const String Section = Options().Caption();
    Options().SaveToIniFile(Ini, Section);
    Form.SaveState(Ini, Section);
}

void TCompReplaceExpert::ExecuteWizard() {
    try {
        RunWizard();
    } catch (const std::exception& E) {
        // Reached by what RunMode doesn't catch, such as a failure while the form is set up. No
        // replacer is known here, so nothing goes to a log.
        ReportError(E.what(), nullptr);
    }
}

void TCompReplaceExpert::RunWizard() {
    std::unique_ptr<TWizardForm> Form = FWizardFormClass();
    // Declared after Form and so destroyed before it: WizardForm answers null by the time the form
    // is deleted.
    const TWizardFormScope Scope(Form.get());
    const String Source = Options().SourceName();
    Form->SetProductName(PlainProductName());
    Form->SetReplaceOptions(GetDefaultReplacer()->ReplaceOptions());
    Form->SetProject(ActiveProjectInfo());
    Form->SetLabel2Caption(Source, PlainProductName());
    Form->rbModeReplace.Caption = Format("&Replace %s components", {Source});
    LoadDesktop(*Form);
    // Any other result leaves before SaveDesktop, so a cancelled dialog doesn't overwrite the
    // stored settings.
    if (Form->ShowModal(FDialogDriver) != mrOk) return;
    Form->RunFinished(RunMode(*Form));
    // Saved also after a failed run: the dialog was finished.
    SaveDesktop(*Form);
}

bool TCompReplaceExpert::RunMode(TWizardForm& Form) {
    const int32_t Mode = Form.GetWizardMode();
    // Every mode but restore is used as a replacer index. The lookup stands outside the try block,
    // so a bad index goes up to ExecuteWizard, and RunFinished and SaveDesktop are skipped.
    TComponentReplacer* Replacer =
        Mode == WizardModeRestore ? GetDefaultReplacer() : GetReplacer(Mode);
    try {
        return Mode == WizardModeRestore ? PerformRestore(Form.edUndoFile.Text)
                                         : PerformReplace(*Replacer);
    } catch (const std::exception& E) {
        // A conversion that raises must not reach the environment's menu handling.
        ReportError(E.what(), Replacer);
        return false;
    }
}

void TCompReplaceExpert::ReportError(const String& Message, TComponentReplacer* Replacer) {
    // Options needs a default replacer and would raise without one, hence the plain product name
    // for an empty list.
    const String Caption = FReplacers.empty() ? PlainProductName() : Options().Caption();
    TIDEUtils::AddMessage(Caption + ": " + Message);
    if (Replacer != nullptr && Replacer->Log().IsOpen()) Replacer->Log().WriteLine(Message);
    MessageBox(Message, Caption, MB_OK | MB_ICONERROR);
}

bool TCompReplaceExpert::PerformReplace(TComponentReplacer& ComponentReplacer) {
    const TReplaceOptions& O = *ComponentReplacer.ReplaceOptions();
    const String Caption = O.Caption();
    const bool ProjectDest = O.Dest == sdProject;
    // The user is asked only when the destination is the project and one is open; declining
    // returns false before anything is saved or hidden.
    if (ProjectDest && !TIDEUtils::GetProjectName().empty() &&
        !ShowSaveWarning(Caption, true, PlainProductName(), false))
        return false;
    if (ProjectDest) {
        if (!TIDEUtils::SaveProject()) {
            MessageBox(SCannotStartReplace, Caption, MB_OK | MB_ICONINFORMATION);
            return false;
        }
        TIDEUtils::HideProjectForms();
        // Taken after the save, so the replacer gets the project and unit names as they stand at
        // that moment.
        ComponentReplacer.SetProject(ActiveProjectInfo());
    }
    if (!ComponentReplacer.PerformReplace()) {
        MessageBox(SReplaceFailed, Caption, MB_OK | MB_ICONERROR);
        return false;
    }
    // Only units with a .pas name are reloaded, and only after a successful run; the failure path
    // above has already returned.
    if (ProjectDest)
        for (int32_t I = 0; I < TIDEUtils::GetUnitCount(); ++I) {
            const String Unit = TIDEUtils::GetUnitName(I);
            if (EndsWithPas(Unit)) TIDEUtils::ReloadFile(Unit);
        }
    // Done, with objects left to check: the run made its undo file all the same.
    if (const int32_t Unrebuilt = ComponentReplacer.UnrebuiltObjects(); Unrebuilt > 0) {
        MessageBox(Format(SObjectsNotRebuilt, {Unrebuilt}), Caption, MB_OK | MB_ICONWARNING);
        return true;
    }
    MessageBox(SReplaceSucceeded, Caption, MB_OK | MB_ICONINFORMATION);
    return true;
}

bool TCompReplaceExpert::PerformRestore(const String& UndoFile) {
    const String Caption = Options().Caption();
    if (!ShowSaveWarning(Caption, false, PlainProductName(), true)) return false;
    bool Restored = false;
    {
        // The name is read before CloseProject. The block ends after the message box, so the user
        // sees the outcome first and the project opens again afterwards; if the restore raises, it
        // is reopened before RunMode reports the error.
        const TReopenProject Reopen(TIDEUtils::GetProjectName());
        TIDEUtils::CloseProject();
        Restored = GetDefaultReplacer()->PerformRestore(UndoFile);
        // Listed whatever the result, so a restore that counts as successful can still leave
        // messages.
        for (const String& Error : GetDefaultReplacer()->RestoreErrors())
            TIDEUtils::AddMessage(Caption + ": " + Error);
        MessageBox(Restored ? SRestoreSucceeded : SRestoreFailed, Caption,
                   MB_OK | (Restored ? MB_ICONINFORMATION : MB_ICONERROR));
    }
    return Restored;
}

} // namespace zemfa
