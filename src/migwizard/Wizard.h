// The migration wizard's dialog as a headless model: seven pages, the caption's step
// rule, navigation and enabling, the unit list, the backup folder, the summaries, the
// folder histories, the options filled on Finish and the registry state it keeps.
// Scripts, tests and the simulated IDE drive it through the user operations below;
// messages go through the message box sink.
#pragma once

#include "migwizard/Replacer.h"
#include "migwizard/SaveWarn.h"
#include "winsim/Registry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zemfa {

// GetWizardMode's value for a restore; any other value is a replacer index.
inline constexpr int32_t WizardModeRestore = 100;

// The pages in the page control's order.
enum class TWizardPage : int32_t {
    Step1Sheet,
    Step2RestoreSheet,
    Step2ReplaceSheet,
    Step3ProjSheet,
    Step3DirSheet,
    Step4Sheet,
    FinalStepSheet
};

// "Step1Sheet" ...
String WizardPageName(TWizardPage Page);
// The fixed texts of a page (labels, captions of its controls), in layout order.
std::vector<String> WizardPageTexts(TWizardPage Page);

struct TWizControl {
    String Caption;
    bool Enabled = true;
};

struct TWizCheck : TWizControl {
    bool Checked = false;
};

struct TWizEdit : TWizControl {
    String Text;
};

struct TWizCombo : TWizEdit {
    std::vector<String> Items;
};

struct TWizCheckListItem {
    String Name;
    bool Checked = false;
};

// The sorted check list of units.
struct TWizCheckList : TWizControl {
    std::vector<TWizCheckListItem> Items;
    // Keeps the list sorted (case-insensitively); returns the index.
    size_t Add(const String& Name);
};

// The registry ini file as the options' settings store.
class TRegistryOptionsIniFile : public TOptionsIniFile {
public:
    explicit TRegistryOptionsIniFile(const String& Key, HKEY Root = HKEY_CURRENT_USER);
    TRegistryIniFile& Registry() { return FIni; }

    int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default) override;
    String ReadString(const String& Section, const String& Ident, const String& Default) override;
    bool ReadBool(const String& Section, const String& Ident, bool Default) override;
    void WriteInteger(const String& Section, const String& Ident, int32_t Value) override;
    void WriteString(const String& Section, const String& Ident, const String& Value) override;
    void WriteBool(const String& Section, const String& Ident, bool Value) override;

private:
    TRegistryIniFile FIni;
};

class TWizardForm;

// Plays the user while the dialog is shown modally: it operates the form and ends with
// Finish or Cancel (returning without either closes the dialog, the cancel result).
using TWizardDriver = std::function<void(TWizardForm&)>;

class TWizardForm {
public:
    static constexpr int32_t ClientWidth = 468;
    static constexpr int32_t ClientHeight = 324;
    // At most this many items in a folder history.
    static constexpr size_t HistoryLimit = 10;

    TWizardForm();
    virtual ~TWizardForm();
    TWizardForm(const TWizardForm&) = delete;
    TWizardForm& operator=(const TWizardForm&) = delete;

    const String& ProductName() const { return FProductName; }
    void SetProductName(const String& Value);
    TReplaceOptions* ReplaceOptions() const { return FReplaceOptions; }
    void SetReplaceOptions(TReplaceOptions* Value) { FReplaceOptions = Value; }
    // The open project (file name and modules); an empty file name is no project.
    const TProjectInfo& Project() const { return FProject; }
    void SetProject(TProjectInfo Value) { FProject = std::move(Value); }

    TWizardPage Page() const { return FPage; }
    int32_t CurStep() const;
    int32_t StepCount() const;
    const String& Caption() const { return FCaption; }
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    void SetPosition(int32_t ALeft, int32_t ATop);
    int32_t ModalResult() const { return FModalResult; }

    // Runs FormShow, lets Driver operate the dialog, then closes it; the modal result.
    int32_t ShowModal(const TWizardDriver& Driver);
    // FormShow and FormClose on their own, for callers that drive step by step.
    virtual void FormShow();
    void FormClose();

    // User operations. Each does nothing on a disabled control and returns whether it
    // acted; each ends with the action updates (enabling) applied.
    bool ClickModeReplace();
    bool ClickModeRestore();
    bool SetUndoFile(const String& Text);
    // The undo file's Browse: the chosen file goes into the box.
    bool BrowseUndoFile(const String& Chosen);
    bool ClickDestProject();
    bool ClickDestFolder();
    // Also False when the list has no unit of that name (any letter case).
    bool CheckUnit(const String& Name, bool Checked);
    bool SelectAll();
    bool DeselectAll();
    bool SetDirectory(const String& Text);
    bool BrowseFolder(const String& Chosen);
    bool SetSubDirs(bool Value);
    bool SetMakeBackup(bool Value);
    // Typing in the backup box; it then keeps its text through DefaultBackupDir.
    bool SetBackupDirText(const String& Text);
    bool BrowseBackupFolder(const String& Chosen);
    bool SetWriteLog(bool Value);
    bool SetViewLog(bool Value);
    // The buttons. Next and Back may stay on the page (a message says why); Finish
    // closes with mrOk, Cancel with mrCancel.
    bool Next();
    bool Back();
    bool Finish();
    void Cancel();

    // The backup folder of the run (see the .cpp for the rule).
    String GetBackupDir() const;
    const String& Summary() const { return lSummary.Caption; }

    virtual void BuildRestoreSummary();
    virtual void BuildReplaceSummary();
    virtual void LoadState(TOptionsIniFile& IniFile, const String& Section);
    virtual void SaveState(TOptionsIniFile& IniFile, const String& Section);
    virtual int32_t GetWizardMode() const;
    virtual void SetLabel2Caption(const String& ASourceName, const String& AProductName);
    virtual String GetConnectionDefFileName() const { return String(); }
    virtual String GetDriverConfFileName() const { return String(); }

    // After the run that followed Finish: LastUndo is saved only when a replace succeeded
    // and left its undo file in the backup folder.
    void RunFinished(bool Succeeded);

    // The controls, public so that drivers and renderers can read them.
    TWizControl Label2;
    TWizCheck rbModeReplace;
    TWizCheck rbModeRestore;
    TWizEdit edUndoFile;
    TWizControl btRestoreBrowse;
    TWizCheck rbDestProject;
    TWizCheck rbDestFolder;
    TWizCheckList lbModules;
    TWizControl btSelect;
    TWizControl btDeselect;
    TWizCombo cbDirectory;
    TWizControl btBrowseFolder;
    TWizCheck chSubDirs;
    TWizCheck chMakeBackup;
    TWizControl lBackupFolder;
    TWizCombo cbBackupDir;
    TWizControl btBrowseBackFolder;
    TWizCheck chWriteLog;
    TWizCheck chViewLog;
    TWizControl lblLogNote;
    TWizControl lSummary;
    TWizControl btPrev;
    TWizControl btNext;
    TWizControl btFinish;
    TWizControl btCancel;
    // The control that has the focus after a refused step ("edUndoFile", "cbDirectory",
    // "lbModules"), empty otherwise.
    String FocusedControl;

protected:
    // Action updates: enables the buttons and dependent controls for the current state.
    virtual void UpdateActions();
    void UpdateCaption();
    void ShowPage(TWizardPage Page);
    bool IsRestoreMode() const { return rbModeRestore.Checked; }
    // The options' caption, the title of the dialog's messages.
    String MessageTitle() const;

private:
    void NextStep();
    void PrevStep();
    void FillUnitList();
    bool CheckUnitsSelected();
    void DefaultBackupDir();
    String BaseFolder() const;
    static void AddHistory(TWizCombo& ComboBox);

    String FProductName;
    TReplaceOptions* FReplaceOptions = nullptr;
    TProjectInfo FProject;
    bool FBackupDirModified = false;
    TWizardPage FPage = TWizardPage::Step1Sheet;
    String FCaption;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FModalResult = mrNone;
    std::optional<String> FLastUndo;
};

} // namespace zemfa
