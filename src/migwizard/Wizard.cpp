/*
 * Models a modal wizard without a window: plain control records hold texts, check marks and
 * enabled flags, and the current page decides which moves are allowed. ShowModal resets the
 * controls, hands the form to a driver and returns the modal result the driver left. User
 * operations change a control and then call UpdateActions, whose enabled flags later operations
 * test before acting. Next checks the page's input and moves on through ShowPage; the final page
 * shows a summary built on the way in. Finish copies the controls into the options object, which
 * the form points to but does not own. RunFinished has to come after the run and before SaveState
 * for the new undo file to be remembered.
 */
#include "migwizard/Wizard.h"

#include "migwizard/FileUtils.h"
#include "winsim/MessageBox.h"
#include "winsim/WinPaths.h"

#include <algorithm>

namespace zemfa {

namespace {

constexpr const char* WizUndoFileName = "RExpert.reu";
constexpr const char* WizBackupFolderName = "RBackup";

// "/work/app.dpr" gives "/work", "/app.dpr" gives "/", and a bare "app.dpr" gives an empty string.
// The root has its own case because a cut at position 0 would lose it.
String WizFolderOf(const String& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == String::npos) return String();
    return Slash == 0 ? String("/") : Path.substr(0, Slash);
}

// Unlike WizFolderOf this accepts both separators, so a module listed as "src\Unit1.pas" comes out
// as "Unit1.pas".
String WizFileNameOf(const String& Path) {
    const size_t Slash = Path.find_last_of("/\\");
    return Slash == String::npos ? Path : Path.substr(Slash + 1);
}

bool EndsWithUpperPas(const String& Name) {
    const String Upper = UpperCase(Name);
    // The length test must come first: for a shorter name size() - 4 would wrap round to a huge
    // position and compare would throw.
    return Upper.size() >= 4 && Upper.compare(Upper.size() - 4, 4, ".PAS") == 0;
}

// The history text of a combo box: one item a line.
String JoinHistoryLines(const std::vector<String>& Items) {
    // LoadState takes this text apart again with SplitLines, so an item must not hold a line break
    // itself.
    String Text;
    for (const String& Item : Items)
        Text += Item + "\r\n";
    return Text;
}

bool ContainsText(const std::vector<String>& Items, const String& Text) {
    return std::any_of(Items.begin(), Items.end(),
                       [&](const String& Item) { return SameText(Item, Text); });
}

TScreenSize SafeScreenSize() {
    try {
        return ScreenSize();
    } catch (const Exception&) {
        return TScreenSize{}; // a bad ZEMFA_SCREEN must not keep the dialog from opening
    }
}

} // namespace

String WizardPageName(TWizardPage Page) {
    switch (Page) {
    case TWizardPage::Step1Sheet:
        return "Step1Sheet";
    case TWizardPage::Step2RestoreSheet:
        return "Step2RestoreSheet";
    case TWizardPage::Step2ReplaceSheet:
        return "Step2ReplaceSheet";
    case TWizardPage::Step3ProjSheet:
        return "Step3ProjSheet";
    case TWizardPage::Step3DirSheet:
        return "Step3DirSheet";
    case TWizardPage::Step4Sheet:
        return "Step4Sheet";
    case TWizardPage::FinalStepSheet:
        return "FinalStepSheet";
    }
    return String();
}

// The constructor sets several of the same captions on the controls, so a changed wording has to
// be changed in both places.
std::vector<String> WizardPageTexts(TWizardPage Page) {
    switch (Page) {
    case TWizardPage::Step1Sheet:
        return {"Welcome to Migration Wizard",
                "If any problem occurs during the migration process, you can restore your "
                "project from backup files. However, it is highly recommended to make a "
                "reserved copy of your project before running the migration process.",
                "Step 1 - Select mode", "R&estore original files from backup"};
    case TWizardPage::Step2RestoreSheet:
        return {"Step 2 - Select backup file", "&Backup file:", "Bro&wse...",
                "Note: Backup file is created while replacing if 'Make backup' option is "
                "selected."};
    case TWizardPage::Step2ReplaceSheet:
        return {"Step 2 - Select location of files to search", "&Current open project",
                "&Disk folder",
                "Note: Using 'Current open project' option gives more information about "
                "files."};
    case TWizardPage::Step3ProjSheet:
        return {"Step 3 - Select units to replace components", "Select All", "Deselect All"};
    case TWizardPage::Step3DirSheet:
        return {"Step 3 - Select folder to search units", "Target &folder:", "&Browse...",
                "Include &subfolders"};
    case TWizardPage::Step4Sheet:
        return {"Step 4 - Set advanced options",
                "&Make backup",
                "Backup &folder:",
                "&Browse...",
                "&Write log",
                "View log after replace",
                "Note: Log file will be placed in project folder or target folder you "
                "selected."};
    case TWizardPage::FinalStepSheet:
        return {"Step 5 - Start units converting",
                "If you want to review or change any settings, click Back. Otherwise click "
                "Finish to start replacing.",
                "Summary:"};
    }
    return {};
}

size_t TWizCheckList::Add(const String& Name) {
    // upper_bound finds the first item that sorts after Name, so an equal name goes behind those
    // already there and duplicates are kept. With "Unit1.pas" and "Unit3.pas" listed, "unit2.pas"
    // lands at index 1. The search relies on the list being sorted already.
    auto Pos = std::upper_bound(Items.begin(), Items.end(), Name,
                                [](const String& N, const TWizCheckListItem& Item) {
                                    return CompareText(N, Item.Name) < 0;
                                });
    Pos = Items.insert(Pos, TWizCheckListItem{Name, false});
    return static_cast<size_t>(Pos - Items.begin());
}

// TRegistryOptionsIniFile

TRegistryOptionsIniFile::TRegistryOptionsIniFile(const String& Key, HKEY Root) : FIni(Key, Root) {}

// This and the methods below pass straight on to the registry ini file, which lets LoadState and
// SaveState work through TOptionsIniFile without knowing the store.
int32_t TRegistryOptionsIniFile::ReadInteger(const String& Section, const String& Ident,
                                             int32_t Default) {
    return FIni.ReadInteger(Section, Ident, Default);
}

String TRegistryOptionsIniFile::ReadString(const String& Section, const String& Ident,
                                           const String& Default) {
    return FIni.ReadString(Section, Ident, Default);
}

bool TRegistryOptionsIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
    return FIni.ReadBool(Section, Ident, Default);
}

void TRegistryOptionsIniFile::WriteInteger(const String& Section, const String& Ident,
                                           int32_t Value) {
    FIni.WriteInteger(Section, Ident, Value);
}

void TRegistryOptionsIniFile::WriteString(const String& Section, const String& Ident,
                                          const String& Value) {
    FIni.WriteString(Section, Ident, Value);
}

void TRegistryOptionsIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
    FIni.WriteBool(Section, Ident, Value);
}

// TWizardForm

TWizardForm::TWizardForm() {
    rbModeReplace.Checked = true;
    rbModeRestore.Caption = "R&estore original files from backup";
    btRestoreBrowse.Caption = "Bro&wse...";
    rbDestProject.Caption = "&Current open project";
    rbDestProject.Checked = true;
    rbDestFolder.Caption = "&Disk folder";
    btSelect.Caption = "Select All";
    btDeselect.Caption = "Deselect All";
    btBrowseFolder.Caption = "&Browse...";
    chSubDirs.Caption = "Include &subfolders";
    chMakeBackup.Caption = "&Make backup";
    chMakeBackup.Checked = true;
    lBackupFolder.Caption = "Backup &folder:";
    btBrowseBackFolder.Caption = "&Browse...";
    chWriteLog.Caption = "&Write log";
    chWriteLog.Checked = true;
    chViewLog.Caption = "View log after replace";
    lblLogNote.Caption =
        "Note: Log file will be placed in project folder or target folder you selected.";
    btPrev.Caption = "< Back";
    btNext.Caption = "Next >";
    btFinish.Caption = "Finish";
    btCancel.Caption = "Cancel";
    // Centres the dialog: a 1024 by 768 screen gives (1024 - 468) / 2 = 278 and (768 - 324) / 2 =
    // 222. LoadState passes this position as the default for the stored one.
    const TScreenSize Screen = SafeScreenSize();
    FLeft = (Screen.Width - ClientWidth) / 2;
    FTop = (Screen.Height - ClientHeight) / 2;
}

TWizardForm::~TWizardForm() = default;

void TWizardForm::SetProductName(const String& Value) {
    FProductName = Value;
    UpdateCaption();
}

void TWizardForm::SetPosition(int32_t ALeft, int32_t ATop) {
    FLeft = ALeft;
    FTop = ATop;
}

// The two second pages share number 2 and the two third pages share number 3, since a run takes
// only one of each pair. The final page is step 3 when restoring, which goes 1, 2, 3, and step 5
// when replacing.
int32_t TWizardForm::CurStep() const {
    switch (FPage) {
    case TWizardPage::Step1Sheet:
        return 1;
    case TWizardPage::Step2RestoreSheet:
    case TWizardPage::Step2ReplaceSheet:
        return 2;
    case TWizardPage::Step3ProjSheet:
    case TWizardPage::Step3DirSheet:
        return 3;
    case TWizardPage::Step4Sheet:
        return 4;
    case TWizardPage::FinalStepSheet:
        return IsRestoreMode() ? 3 : 5;
    }
    return 1;
}

int32_t TWizardForm::StepCount() const {
    return IsRestoreMode() ? 3 : 5;
}

String TWizardForm::MessageTitle() const {
    return FReplaceOptions ? FReplaceOptions->Caption() : FCaption;
}

// The driver performs all the user's steps before it returns. An empty driver leaves mrNone, which
// also becomes mrCancel. FormClose empties the unit list, so it must follow the driver, whose
// Finish still reads that list.
int32_t TWizardForm::ShowModal(const TWizardDriver& Driver) {
    FModalResult = mrNone;
    FormShow();
    if (Driver) Driver(*this);
    if (FModalResult == mrNone) FModalResult = mrCancel;
    FormClose();
    return FModalResult;
}

void TWizardForm::FormShow() {
    FModalResult = mrNone;
    const bool HasProject = !FProject.FileName.empty();
    rbDestProject.Enabled = HasProject;
    // The project is preselected only when one is open and the options ask for it; otherwise the
    // folder button is set, so exactly one of the two is checked.
    const bool ToProject = HasProject && FReplaceOptions && FReplaceOptions->Dest == sdProject;
    rbDestProject.Checked = ToProject;
    rbDestFolder.Checked = !ToProject;
    // Mode and undo file are not touched here, so the values LoadState put in them are still there
    // when the dialog opens.
    if (FReplaceOptions) {
        cbDirectory.Text = FReplaceOptions->Directory;
        chSubDirs.Checked = FReplaceOptions->IncludeSubDirs;
        chMakeBackup.Checked = FReplaceOptions->MakeBackup;
        chWriteLog.Checked = FReplaceOptions->WriteLog;
        chViewLog.Checked = FReplaceOptions->ViewLog;
    }
    // The backup box starts empty and unmodified, so that DefaultBackupDir can fill it once the
    // target is known.
    cbBackupDir.Text.clear();
    FBackupDirModified = false;
    FocusedControl.clear();
    ShowPage(TWizardPage::Step1Sheet);
}

void TWizardForm::FormClose() {
    // FillUnitList does nothing on a filled list, so clearing it here is what makes the next
    // showing read the project's modules afresh.
    lbModules.Items.clear();
}

void TWizardForm::ShowPage(TWizardPage Page) {
    FPage = Page;
    UpdateCaption();
    UpdateActions();
}

void TWizardForm::UpdateCaption() {
    FCaption =
        Format("%s Migration Wizard - Step %d of %d", {FProductName, CurStep(), StepCount()});
}

void TWizardForm::UpdateActions() {
    btPrev.Enabled = FPage != TWizardPage::Step1Sheet;
    // Next needs only some text in the box here; whether the file or folder exists is tested in
    // NextStep, which can then tell the user why it refuses.
    switch (FPage) {
    case TWizardPage::Step2RestoreSheet:
        btNext.Enabled = !edUndoFile.Text.empty();
        break;
    case TWizardPage::Step3DirSheet:
        btNext.Enabled = !cbDirectory.Text.empty();
        break;
    case TWizardPage::FinalStepSheet:
        btNext.Enabled = false;
        break;
    default:
        btNext.Enabled = true;
        break;
    }
    btFinish.Enabled = FPage == TWizardPage::FinalStepSheet;
    // SetBackupDirText, BrowseBackupFolder and SetViewLog test these flags, so a change to either
    // check box must be followed by this method.
    lBackupFolder.Enabled = chMakeBackup.Checked;
    cbBackupDir.Enabled = chMakeBackup.Checked;
    btBrowseBackFolder.Enabled = chMakeBackup.Checked;
    chViewLog.Enabled = chWriteLog.Checked;
    lblLogNote.Enabled = chWriteLog.Checked;
}

// User operations

bool TWizardForm::ClickModeReplace() {
    // The two mode buttons are separate records with no group behind them, so a click must clear
    // the other one. The caption is refreshed as well, because the mode decides whether it says
    // "of 5" or "of 3".
    rbModeReplace.Checked = true;
    rbModeRestore.Checked = false;
    UpdateCaption();
    UpdateActions();
    return true;
}

bool TWizardForm::ClickModeRestore() {
    rbModeRestore.Checked = true;
    rbModeReplace.Checked = false;
    UpdateCaption();
    UpdateActions();
    return true;
}

bool TWizardForm::SetUndoFile(const String& Text) {
    edUndoFile.Text = Text;
    UpdateActions();
    return true;
}

bool TWizardForm::BrowseUndoFile(const String& Chosen) {
    return SetUndoFile(Chosen);
}

bool TWizardForm::ClickDestProject() {
    if (!rbDestProject.Enabled) return false;
    rbDestProject.Checked = true;
    rbDestFolder.Checked = false;
    UpdateActions();
    return true;
}

bool TWizardForm::ClickDestFolder() {
    rbDestFolder.Checked = true;
    rbDestProject.Checked = false;
    UpdateActions();
    return true;
}

bool TWizardForm::CheckUnit(const String& Name, bool Checked) {
    for (TWizCheckListItem& Item : lbModules.Items) {
        if (SameText(Item.Name, Name)) {
            Item.Checked = Checked;
            UpdateActions();
            return true;
        }
    }
    return false;
}

bool TWizardForm::SelectAll() {
    for (TWizCheckListItem& Item : lbModules.Items)
        Item.Checked = true;
    UpdateActions();
    return true;
}

bool TWizardForm::DeselectAll() {
    for (TWizCheckListItem& Item : lbModules.Items)
        Item.Checked = false;
    UpdateActions();
    return true;
}

bool TWizardForm::SetDirectory(const String& Text) {
    cbDirectory.Text = Text;
    UpdateActions();
    return true;
}

bool TWizardForm::BrowseFolder(const String& Chosen) {
    return SetDirectory(Chosen);
}

bool TWizardForm::SetSubDirs(bool Value) {
    chSubDirs.Checked = Value;
    UpdateActions();
    return true;
}

bool TWizardForm::SetMakeBackup(bool Value) {
    chMakeBackup.Checked = Value;
    UpdateActions();
    return true;
}

bool TWizardForm::SetBackupDirText(const String& Text) {
    if (!cbBackupDir.Enabled) return false;
    cbBackupDir.Text = Text;
    // From here on DefaultBackupDir leaves the box alone, even if the user goes back and picks
    // another target. FormShow resets the flag.
    FBackupDirModified = true;
    UpdateActions();
    return true;
}

bool TWizardForm::BrowseBackupFolder(const String& Chosen) {
    if (!btBrowseBackFolder.Enabled) return false;
    // A folder chosen by browsing counts as typed text, so it is kept from being replaced by the
    // default too.
    return SetBackupDirText(Chosen);
}

bool TWizardForm::SetWriteLog(bool Value) {
    chWriteLog.Checked = Value;
    UpdateActions();
    return true;
}

bool TWizardForm::SetViewLog(bool Value) {
    if (!chViewLog.Enabled) return false;
    chViewLog.Checked = Value;
    UpdateActions();
    return true;
}

// Navigation

bool TWizardForm::Next() {
    if (!btNext.Enabled) return false;
    // Cleared before the step, so that a name found here afterwards can only come from a refusal
    // of this step.
    FocusedControl.clear();
    NextStep();
    return true;
}

bool TWizardForm::Back() {
    if (!btPrev.Enabled) return false;
    FocusedControl.clear();
    PrevStep();
    return true;
}

void TWizardForm::NextStep() {
    // To starts as the current page, so a refused step simply shows the same page again.
    TWizardPage To = FPage;
    switch (FPage) {
    case TWizardPage::Step1Sheet:
        To = IsRestoreMode() ? TWizardPage::Step2RestoreSheet : TWizardPage::Step2ReplaceSheet;
        break;
    case TWizardPage::Step2RestoreSheet:
        if (IsRegularFile(edUndoFile.Text)) {
            BuildRestoreSummary();
            To = TWizardPage::FinalStepSheet;
        } else {
            MessageBox(Format("Undo file \"%s\" does not exist.", {edUndoFile.Text}),
                       MessageTitle(), MB_OK | MB_ICONINFORMATION);
            FocusedControl = "edUndoFile";
        }
        break;
    case TWizardPage::Step2ReplaceSheet:
        if (rbDestProject.Checked) {
            FillUnitList();
            To = TWizardPage::Step3ProjSheet;
        } else {
            To = TWizardPage::Step3DirSheet;
        }
        break;
    case TWizardPage::Step3ProjSheet:
        if (CheckUnitsSelected()) {
            // The target is settled once a step 3 page has been passed, so this is the first
            // moment at which a default backup folder can be derived.
            DefaultBackupDir();
            To = TWizardPage::Step4Sheet;
        }
        break;
    case TWizardPage::Step3DirSheet:
        if (IsFolder(cbDirectory.Text)) {
            DefaultBackupDir();
            To = TWizardPage::Step4Sheet;
        } else {
            MessageBox(Format("Target directory \"%s\" does not exist.", {cbDirectory.Text}),
                       MessageTitle(), MB_OK | MB_ICONINFORMATION);
            FocusedControl = "cbDirectory";
        }
        break;
    case TWizardPage::Step4Sheet:
        // Rebuilt on each way into the final page, so settings changed after going Back show up in
        // the summary.
        BuildReplaceSummary();
        To = TWizardPage::FinalStepSheet;
        break;
    case TWizardPage::FinalStepSheet:
        break;
    }
    ShowPage(To);
}

void TWizardForm::PrevStep() {
    TWizardPage To = FPage;
    switch (FPage) {
    case TWizardPage::Step1Sheet:
        break;
    case TWizardPage::Step2RestoreSheet:
    case TWizardPage::Step2ReplaceSheet:
        To = TWizardPage::Step1Sheet;
        break;
    case TWizardPage::Step3ProjSheet:
    case TWizardPage::Step3DirSheet:
        To = TWizardPage::Step2ReplaceSheet;
        break;
    case TWizardPage::Step4Sheet:
        // Goes back by the same choice that led here: the target buttons pick the step 3 page, as
        // the mode picks the page before the final one below.
        To = rbDestProject.Checked ? TWizardPage::Step3ProjSheet : TWizardPage::Step3DirSheet;
        break;
    case TWizardPage::FinalStepSheet:
        To = IsRestoreMode() ? TWizardPage::Step2RestoreSheet : TWizardPage::Step4Sheet;
        break;
    }
    ShowPage(To);
}

void TWizardForm::FillUnitList() {
    if (!lbModules.Items.empty()) return; // going back and forth keeps the user's choice
    for (const String& Module : FProject.Modules) {
        // Names ending in .pas, in any letter case, are listed by file name alone, so the folder
        // part is missing from the ModuleList that Finish builds too.
        if (EndsWithUpperPas(Module)) lbModules.Add(WizFileNameOf(Module));
    }
    SelectAll();
}

bool TWizardForm::CheckUnitsSelected() {
    // any_of is false for an empty list, so a project without .pas modules cannot get past this
    // page.
    const bool Any = std::any_of(lbModules.Items.begin(), lbModules.Items.end(),
                                 [](const TWizCheckListItem& Item) { return Item.Checked; });
    if (!Any) {
        MessageBox("At least one unit should be selected.", MessageTitle(),
                   MB_OK | MB_ICONINFORMATION);
        FocusedControl = "lbModules";
    }
    return Any;
}

String TWizardForm::BaseFolder() const {
    // For the project "/work/app/app.dpr" this is "/work/app"; for a folder search it is the
    // folder text as entered.
    return rbDestProject.Checked ? WizFolderOf(FProject.FileName) : cbDirectory.Text;
}

void TWizardForm::DefaultBackupDir() {
    // Runs each time step 3 is left forwards, so a default the user has not touched follows a
    // changed target. With the base "/work/app" it is the RBackup folder inside it.
    if (!FBackupDirModified) cbBackupDir.Text = JoinPath(BaseFolder(), WizBackupFolderName);
}

// An absolute backup folder is used as it is; any other is taken from the project's or
// the chosen folder (a path "beginning with a drive" is an absolute path here).
String TWizardForm::GetBackupDir() const {
    const String& Text = cbBackupDir.Text;
    // With the base "/work/app" the text "old" means the folder old inside it, while "/bak" stays
    // "/bak".
    if (!Text.empty() && Text.front() == '/') return Text;
    return JoinPath(BaseFolder(), Text);
}

bool TWizardForm::Finish() {
    // UpdateActions enables this button on the final page alone, so the options cannot be filled
    // before the user gets there.
    if (!btFinish.Enabled) return false;
    if (FReplaceOptions) {
        TReplaceOptions& O = *FReplaceOptions;
        if (rbDestProject.Checked) {
            O.Dest = sdProject;
            // Unchecked units are removed from the list itself, and the rest is written one name a
            // line, as in "A.pas\r\nB.pas\r\n".
            std::erase_if(lbModules.Items,
                          [](const TWizCheckListItem& Item) { return !Item.Checked; });
            String List;
            for (const TWizCheckListItem& Item : lbModules.Items)
                List += Item.Name + "\r\n";
            O.ModuleList = List;
        } else {
            // ModuleList keeps its former value in this case; Dest tells the two kinds of run
            // apart.
            O.Dest = sdDirectory;
        }
        O.Directory = cbDirectory.Text;
        O.IncludeSubDirs = chSubDirs.Checked;
        O.MakeBackup = chMakeBackup.Checked;
        O.ConnectionDefFileName = GetConnectionDefFileName();
        O.DriverConfFileName = GetDriverConfFileName();
        // Stores the resolved folder, not the text of the box, because RunFinished looks for the
        // undo file there.
        O.BackupDir = GetBackupDir();
        O.WriteLog = chWriteLog.Checked;
        O.ViewLog = chViewLog.Checked;
    }
    // The histories take the texts as entered, and only on Finish, so a cancelled dialog adds
    // nothing to them.
    AddHistory(cbDirectory);
    AddHistory(cbBackupDir);
    FModalResult = mrOk;
    return true;
}

void TWizardForm::Cancel() {
    FModalResult = mrCancel;
}

void TWizardForm::AddHistory(TWizCombo& ComboBox) {
    const String Text = ComboBox.Text;
    // A text already listed in any letter case keeps its place; it is not moved to the front.
    if (Text.empty() || ContainsText(ComboBox.Items, Text)) return;
    // New items go to the front. With 10 items listed, an eleventh comes in first and the last one
    // is dropped.
    ComboBox.Items.insert(ComboBox.Items.begin(), Text);
    if (ComboBox.Items.size() > HistoryLimit) ComboBox.Items.pop_back();
}

// Summaries

void TWizardForm::BuildReplaceSummary() {
    const String Source = FReplaceOptions ? FReplaceOptions->SourceName() : String();
    String S = "Mode: " + Format("Replace %s components\n\n", {Source}) + "Scan destination: ";
    S += rbDestProject.Checked ? String("Current open project\n\n")
                               : Format("Folder \"%s\"\n\n", {cbDirectory.Text});
    // Shows the resolved folder, the same value Finish stores, so a relative entry appears with
    // its base folder.
    if (chMakeBackup.Checked) S += Format("Backup dir: \"%s\"\n\n", {GetBackupDir()});
    if (chWriteLog.Checked) {
        S += "Write log file\n\n";
        if (chViewLog.Checked) S += "View log afer replace\n\n";
    }
    if (rbDestProject.Checked) {
        S += "Units list:\n";
        for (const TWizCheckListItem& Item : lbModules.Items) {
            if (Item.Checked) S += Item.Name + "\n";
        }
    }
    lSummary.Caption = S;
}

void TWizardForm::BuildRestoreSummary() {
    lSummary.Caption = "Mode: " + String("Restore original files from backup\n\n") +
                       Format("Undo file: \"%s\"\n\n", {edUndoFile.Text});
}

// State

void TWizardForm::LoadState(TOptionsIniFile& IniFile, const String& Section) {
    FLeft = IniFile.ReadInteger(Section, "Left", FLeft);
    FTop = IniFile.ReadInteger(Section, "Top", FTop);
    cbDirectory.Items = SplitLines(IniFile.ReadString(Section, "DirHistory", String()));
    cbBackupDir.Items = SplitLines(IniFile.ReadString(Section, "BackDirHistory", String()));
    // Only one flag is stored for the mode. The restore button is derived from it, which keeps
    // exactly one of the two checked.
    rbModeReplace.Checked = IniFile.ReadBool(Section, "ReplaceMode", rbModeReplace.Checked);
    rbModeRestore.Checked = !rbModeReplace.Checked;
    edUndoFile.Text = IniFile.ReadString(Section, "LastUndo", String());
    UpdateCaption();
    UpdateActions();
}

void TWizardForm::SaveState(TOptionsIniFile& IniFile, const String& Section) {
    IniFile.WriteInteger(Section, "Left", FLeft);
    IniFile.WriteInteger(Section, "Top", FTop);
    IniFile.WriteString(Section, "DirHistory", JoinHistoryLines(cbDirectory.Items));
    IniFile.WriteString(Section, "BackDirHistory", JoinHistoryLines(cbBackupDir.Items));
    IniFile.WriteBool(Section, "ReplaceMode", rbModeReplace.Checked);
    // Written only when a run of this form left an undo file; otherwise the path stored earlier is
    // not overwritten.
    if (FLastUndo) IniFile.WriteString(Section, "LastUndo", *FLastUndo);
}

void TWizardForm::RunFinished(bool Succeeded) {
    // A failed run, a restore, a form without options or a run without backups leaves FLastUndo as
    // it was. The path is built from the BackupDir that Finish put into the options, and it counts
    // only if the file is really there.
    if (!Succeeded || IsRestoreMode() || !FReplaceOptions || !FReplaceOptions->MakeBackup) return;
    const String Undo = JoinPath(FReplaceOptions->BackupDir, WizUndoFileName);
    if (IsRegularFile(Undo)) FLastUndo = Undo;
}

int32_t TWizardForm::GetWizardMode() const {
    // A derived form can override this to return the index of another replacer; this one knows
    // only 0.
    return IsRestoreMode() ? WizardModeRestore : 0;
}

void TWizardForm::SetLabel2Caption(const String& ASourceName, const String& AProductName) {
    // The values fill the %s places in order, so the product name has to be passed twice, around
    // the source name.
    Label2.Caption = Format("Wizard facilitates converting your application to %s. It replaces "
                            "all standard %s components to corresponding %s components. You may "
                            "need to make some changes manually to compile your application "
                            "successfully.",
                            {AProductName, ASourceName, AProductName});
}

} // namespace zemfa
