// The wizard dialog model: captions and step counts, navigation with its messages, the
// enabling rules, the unit list, the backup folder rule, the summaries, the options
// Finish fills, the histories and the registry state, the save warning and the answers
// scripts.
#include "migwizard/JexWizard.h"
#include "migwizard/SaveWarn.h"
#include "migwizard/WizardScript.h"
#include "support/TempDir.h"
#include "winsim/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace zemfa;
using namespace zemfa::test;
namespace fs = std::filesystem;

namespace {

// The wizard uses this one string in two roles: it is the caption of its message boxes and the
// section name under which its settings are stored. The tests therefore compare shown messages and
// look up saved values with the same constant.
const String WizCaption = "BDE/IBX/FibPlus Migration Wizard";

// Settings in memory, to see exactly what LoadState and SaveState touch.
class TMemoryIni : public TOptionsIniFile {
public:
    // One flat map stands in for sections and names, with the key "section|name". Values are kept
    // as text, so a test can compare the stored form directly, such as "21" for an integer or "1"
    // for a true flag.
    std::map<String, String> Values;

    // The default comes back only when the key is missing. Text that is present goes through
    // StrToInt, so a value written by WriteInteger comes back as the same number.
    int32_t ReadInteger(const String& S, const String& I, int32_t D) override {
        auto It = Values.find(S + "|" + I);
        return It == Values.end() ? D : StrToInt(It->second);
    }
    String ReadString(const String& S, const String& I, const String& D) override {
        auto It = Values.find(S + "|" + I);
        return It == Values.end() ? D : It->second;
    }
    // Text other than "1" reads as false, even when the default is true; the default counts only
    // for a missing key. WriteBool keeps to the same pair, "1" and "0".
    bool ReadBool(const String& S, const String& I, bool D) override {
        auto It = Values.find(S + "|" + I);
        return It == Values.end() ? D : It->second == "1";
    }
    void WriteInteger(const String& S, const String& I, int32_t V) override {
        Values[S + "|" + I] = IntToStr(V);
    }
    void WriteString(const String& S, const String& I, const String& V) override {
        Values[S + "|" + I] = V;
    }
    void WriteBool(const String& S, const String& I, bool V) override {
        Values[S + "|" + I] = V ? "1" : "0";
    }
    bool Has(const String& I) const { return Values.count(WizCaption + "|" + I) != 0; }
    // Uses at(), so asking for a value that was not saved throws instead of quietly adding an
    // empty entry, which operator[] would do and which would then make Has answer true.
    String Get(const String& I) const { return Values.at(WizCaption + "|" + I); }
};

// Gives each test a fresh form, its own options, a temporary folder and a sink that catches
// message boxes. Tests drive the form through the calls a user's clicks would cause and then look
// at the page, the controls, the options and the caught messages.
class WizardDialogTest : public ::testing::Test {
protected:
    // The members are already built when this runs, so the registry variable takes effect for what
    // the form does from here on, not for its construction. It points the registry at a file in
    // the temporary folder, which keeps one test's stored answers from reaching the next.
    void SetUp() override {
        ::setenv("ZEMFA_REGISTRY", Tmp.File("registry.reg").c_str(), 1);
        Folder = Tmp.File("app");
        fs::create_directories(Folder);
        Form.SetProductName("Zemfa");
        Form.SetReplaceOptions(&Options);
        Form.SetLabel2Caption(Options.SourceName(), "Zemfa");
    }
    void TearDown() override { ::unsetenv("ZEMFA_REGISTRY"); }

    // The parent folders are made first because an ofstream does not create them; without that
    // step the file would silently not appear and the existence checks would see nothing.
    void Touch(const std::string& File) {
        fs::create_directories(fs::path(File).parent_path());
        std::ofstream(File) << "x";
    }
    // The names are chosen for the unit list: one in a subfolder with an upper-case extension, one
    // that is not a .pas file, and an order that is not alphabetical. The files themselves are not
    // created; just their names matter here.
    TProjectInfo Project() const {
        return {Folder + "/Demo.dpr",
                {Folder + "/Main.pas", Folder + "/sub/about.PAS", Folder + "/Data.inc",
                 Folder + "/Util.pas"}};
    }
    // Shows the dialog and goes to the folder page with the folder filled in.
    void ToFolderStep4() {
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // from whatever page was reached. Calling it again on the same form starts over, since
        // FormShow returns to the first page.
        Form.FormShow();
        ASSERT_TRUE(Form.Next());
        Form.ClickDestFolder();
        ASSERT_TRUE(Form.Next());
        Form.SetDirectory(Folder);
        ASSERT_TRUE(Form.Next());
        ASSERT_EQ(Form.Page(), TWizardPage::Step4Sheet);
    }

    TempDir Tmp;
    std::string Folder;
    // Declared before Form because the form is handed a pointer to it in SetUp. Members are
    // destroyed in reverse order, so the options outlive the form that points at them.
    TReplaceOptions Options{"BDE/IBX/FibPlus"};
    TJexWizardForm Form;
    // Must stand before SinkScope, which is initialised from it. The test keeps its own shared
    // pointer so that it can queue answers and read what was shown while the scope has the sink
    // installed.
    std::shared_ptr<TScriptedMessageSink> Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope SinkScope{Sink};
};

// The number of steps depends on the mode: replacing takes five pages and restoring three. Both
// paths end on FinalStepSheet, which is therefore step 5 in one and step 3 in the other, so the
// page alone does not give the caption.
TEST_F(WizardDialogTest, CaptionFollowsTheStepRuleInBothModes) {
    Form.FormShow();
    EXPECT_EQ(Form.Caption(), "Zemfa Migration Wizard - Step 1 of 5");
    Form.ClickModeRestore();
    EXPECT_EQ(Form.Caption(), "Zemfa Migration Wizard - Step 1 of 3");
    Form.ClickModeReplace();
    EXPECT_EQ(Form.StepCount(), 5);

    // Replace through a folder: 1..5 of 5.
    std::vector<String> Captions{Form.Caption()};
    Form.Next();
    Form.ClickDestFolder();
    Captions.push_back(Form.Caption());
    Form.Next();
    Form.SetDirectory(Folder);
    Captions.push_back(Form.Caption());
    Form.Next();
    Captions.push_back(Form.Caption());
    Form.Next();
    Captions.push_back(Form.Caption());
    EXPECT_EQ(Captions, (std::vector<String>{"Zemfa Migration Wizard - Step 1 of 5",
                                             "Zemfa Migration Wizard - Step 2 of 5",
                                             "Zemfa Migration Wizard - Step 3 of 5",
                                             "Zemfa Migration Wizard - Step 4 of 5",
                                             "Zemfa Migration Wizard - Step 5 of 5"}));
    EXPECT_EQ(Form.Page(), TWizardPage::FinalStepSheet);

    // Restore: the final page is step 3 of 3.
    const std::string Undo = Tmp.File("bak/RExpert.reu");
    Touch(Undo);
    // Showing the form again brings it from the final page of the first walk back to step 1, so
    // one form can serve both modes in a row.
    Form.FormShow();
    Form.ClickModeRestore();
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::Step2RestoreSheet);
    EXPECT_EQ(Form.Caption(), "Zemfa Migration Wizard - Step 2 of 3");
    Form.SetUndoFile(Undo);
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::FinalStepSheet);
    EXPECT_EQ(Form.Caption(), "Zemfa Migration Wizard - Step 3 of 3");
    EXPECT_EQ(Form.Summary(),
              "Mode: Restore original files from backup\n\nUndo file: \"" + Undo + "\"\n\n");
    // Going back from the shared final page must follow the path that led there: in restore mode
    // that is the undo page, not the options page of the replace path.
    Form.Back();
    EXPECT_EQ(Form.Page(), TWizardPage::Step2RestoreSheet);
    EXPECT_EQ(Form.GetWizardMode(), WizardModeRestore);
}

// Two separate rules are checked. An empty name disables Next, so nothing happens and no message
// appears. A filled-in name enables it, and whether the file exists is tested only when Next is
// pressed.
TEST_F(WizardDialogTest, UndoPageNeedsAnExistingFile) {
    Form.FormShow();
    Form.ClickModeRestore();
    Form.Next();
    EXPECT_FALSE(Form.btNext.Enabled);
    EXPECT_FALSE(Form.Next());
    EXPECT_EQ(Form.Page(), TWizardPage::Step2RestoreSheet);

    const std::string Missing = Tmp.File("none/RExpert.reu");
    Form.SetUndoFile(Missing);
    EXPECT_TRUE(Form.btNext.Enabled);
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::Step2RestoreSheet);
    EXPECT_EQ(Form.FocusedControl, "edUndoFile");
    // A count of exactly one also proves that the earlier attempt with the empty name was silent.
    ASSERT_EQ(Sink->Shown().size(), 1u);
    EXPECT_EQ(Sink->Shown()[0].Text, "Undo file \"" + Missing + "\" does not exist.");
    EXPECT_EQ(Sink->Shown()[0].Caption, WizCaption);
    EXPECT_EQ(Sink->Shown()[0].Flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_FALSE(Form.btFinish.Enabled);
}

TEST_F(WizardDialogTest, FolderPageNeedsAnExistingFolder) {
    Form.FormShow();
    Form.Next();
    Form.ClickDestFolder();
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::Step3DirSheet);
    // The empty folder is refused through the disabled button, without a message. That is why the
    // list at the end holds a single line, the one for the missing folder.
    Form.SetDirectory("");
    EXPECT_FALSE(Form.Next());
    Form.SetDirectory(Folder + "/gone");
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::Step3DirSheet);
    EXPECT_EQ(Form.FocusedControl, "cbDirectory");
    EXPECT_EQ(Sink->ShownLines(), (std::vector<String>{WizCaption + ": Target directory \"" +
                                                       Folder + "/gone\" does not exist."}));
}

TEST_F(WizardDialogTest, WithoutProjectOnlyTheFolderDestination) {
    Options.Dest = sdProject; // the saved choice cannot hold without a project
    Form.FormShow();
    EXPECT_FALSE(Form.rbDestProject.Enabled);
    EXPECT_TRUE(Form.rbDestFolder.Checked);
    EXPECT_FALSE(Form.ClickDestProject());
    Form.Next();
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::Step3DirSheet);

    // No Finish has run, so Options.Dest still says sdProject. That the project choice is checked
    // now shows that the earlier fall back to the folder changed the buttons alone and did not
    // overwrite the saved option.
    Form.SetProject(Project());
    Form.FormShow();
    EXPECT_TRUE(Form.rbDestProject.Enabled);
    EXPECT_TRUE(Form.rbDestProject.Checked);
    Options.Dest = sdDirectory;
    Form.FormShow();
    EXPECT_TRUE(Form.rbDestFolder.Checked);
}

TEST_F(WizardDialogTest, UnitListHoldsTheProjectsPasUnitsAndKeepsTheChoice) {
    Form.SetProject(Project());
    Form.FormShow();
    Form.Next();
    Form.Next();
    ASSERT_EQ(Form.Page(), TWizardPage::Step3ProjSheet);
    std::vector<String> Names;
    for (const auto& Item : Form.lbModules.Items) {
        Names.push_back(Item.Name);
        EXPECT_TRUE(Item.Checked);
    }
    // The order ignores case: comparing plain character codes would put "about.PAS" last, after
    // "Util.pas", because capitals sort before small letters. The extension test ignores case as
    // well, "Data.inc" is left out, and a unit in a subfolder is listed without its path.
    EXPECT_EQ(Names, (std::vector<String>{"about.PAS", "Main.pas", "Util.pas"}));

    // With no unit checked the button can still be pressed, but the page stays, the list gets the
    // focus and a message tells why.
    Form.DeselectAll();
    Form.Next();
    EXPECT_EQ(Form.Page(), TWizardPage::Step3ProjSheet);
    EXPECT_EQ(Form.FocusedControl, "lbModules");
    EXPECT_EQ(Sink->ShownLines(),
              (std::vector<String>{WizCaption + ": At least one unit should be selected."}));

    // The unit is found whatever the case of its name: "main.pas" checks "Main.pas", which is item
    // 1 in the sorted list. Item 0, "about.PAS", stays unchecked.
    Form.CheckUnit("main.pas", true);
    Form.Back();
    Form.Next();
    EXPECT_FALSE(Form.lbModules.Items[0].Checked); // back and forth keeps the choice
    EXPECT_TRUE(Form.lbModules.Items[1].Checked);
    Form.Next();
    // The default backup folder is RBackup beside the project file, here in the folder that holds
    // Demo.dpr.
    EXPECT_EQ(Form.cbBackupDir.Text, Folder + "/RBackup");
    Form.Next();
    EXPECT_EQ(Form.Summary(), "Mode: Replace BDE/IBX/FibPlus components\n\n"
                              "Scan destination: Current open project\n\n"
                              "Backup dir: \"" +
                                  Folder +
                                  "/RBackup\"\n\n"
                                  "Write log file\n\n"
                                  "Units list:\nMain.pas\n");
    ASSERT_TRUE(Form.Finish());
    EXPECT_EQ(Options.Dest, sdProject);
    // The option holds one name a line, each ended by a carriage return and line feed, the last
    // one too. The summary above shows the same list with plain line feeds.
    EXPECT_EQ(Options.ModuleList, "Main.pas\r\n");
    EXPECT_EQ(Options.BackupDir, Folder + "/RBackup");
    // Closing drops the list from the form. The choice is not lost, since Finish has already
    // copied it into Options.ModuleList.
    Form.FormClose();
    EXPECT_TRUE(Form.lbModules.Items.empty());
}

// A null Typed leaves the box untouched and so tests the default. The drive-letter case shows that
// absolute means starting with a slash here: "C:\Bak" counts as relative and is joined to the
// chosen folder like any other name.
TEST_F(WizardDialogTest, BackupFolderRule) {
    struct TCase {
        const char* Typed;
        std::string Expected;
    };
    // A relative folder is taken from the chosen folder; an absolute path as it is.
    const std::vector<TCase> Cases = {
        {nullptr, Folder + "/RBackup"},   {"Bak", Folder + "/Bak"},
        {"old/Bak", Folder + "/old/Bak"}, {"/var/tmp/Bak", "/var/tmp/Bak"},
        {"C:\\Bak", Folder + "/C:\\Bak"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Typed ? C.Typed : "(default)");
        ToFolderStep4();
        if (C.Typed) Form.SetBackupDirText(C.Typed);
        EXPECT_EQ(Form.GetBackupDir(), C.Expected);
        // A typed folder survives going back and forth; the default follows the folder.
        Form.Back();
        Form.Next();
        EXPECT_EQ(Form.GetBackupDir(), C.Expected);
    }
}

TEST_F(WizardDialogTest, EnablingFollowsTheChecks) {
    ToFolderStep4();
    EXPECT_TRUE(Form.btPrev.Enabled);
    EXPECT_TRUE(Form.btNext.Enabled);
    EXPECT_FALSE(Form.btFinish.Enabled);
    // Turning the backup off disables the folder box together with its label and browse button.
    // The setters obey the same state as the controls: on a disabled one they return false, as a
    // user could not type there either.
    Form.SetMakeBackup(false);
    EXPECT_FALSE(Form.cbBackupDir.Enabled);
    EXPECT_FALSE(Form.lBackupFolder.Enabled);
    EXPECT_FALSE(Form.btBrowseBackFolder.Enabled);
    EXPECT_FALSE(Form.SetBackupDirText("x"));
    Form.SetWriteLog(false);
    EXPECT_FALSE(Form.chViewLog.Enabled);
    EXPECT_FALSE(Form.lblLogNote.Enabled);
    EXPECT_FALSE(Form.SetViewLog(true));
    Form.Next();
    // With backup and log both off, their lines are missing from the summary altogether; they are
    // not replaced by a line saying "off".
    EXPECT_EQ(Form.Summary(), "Mode: Replace BDE/IBX/FibPlus components\n\n"
                              "Scan destination: Folder \"" +
                                  Folder + "\"\n\n");
    EXPECT_FALSE(Form.btNext.Enabled);
    EXPECT_TRUE(Form.btFinish.Enabled);
    Form.FormShow();
    EXPECT_FALSE(Form.btPrev.Enabled);
    EXPECT_FALSE(Form.Back());
}

TEST_F(WizardDialogTest, FinishFillsTheFolderOptions) {
    ToFolderStep4();
    // Going back from step 4 to the folder page and forward again must keep the folder already
    // filled in, as the summary and Options.Directory confirm below.
    Form.Back();
    Form.SetSubDirs(true);
    Form.Next();
    Form.SetBackupDirText("Bak");
    Form.SetViewLog(true);
    Form.Next();
    EXPECT_EQ(Form.Summary(), "Mode: Replace BDE/IBX/FibPlus components\n\n"
                              "Scan destination: Folder \"" +
                                  Folder +
                                  "\"\n\n"
                                  "Backup dir: \"" +
                                  Folder +
                                  "/Bak\"\n\n"
                                  "Write log file\n\nView log afer replace\n\n");
    ASSERT_TRUE(Form.Finish());
    EXPECT_EQ(Form.ModalResult(), mrOk);
    EXPECT_EQ(Options.Dest, sdDirectory);
    EXPECT_EQ(Options.Directory, Folder);
    EXPECT_TRUE(Options.IncludeSubDirs);
    EXPECT_TRUE(Options.MakeBackup);
    EXPECT_EQ(Options.BackupDir, Folder + "/Bak");
    EXPECT_TRUE(Options.WriteLog);
    EXPECT_TRUE(Options.ViewLog);
    // The two histories differ in what they keep. The backup list remembers the text as typed,
    // "Bak", while Options.BackupDir above gets the full path built from it, so the same entry can
    // be used again with another folder.
    EXPECT_EQ(Form.cbDirectory.Items, std::vector<String>{Folder});
    EXPECT_EQ(Form.cbBackupDir.Items, std::vector<String>{"Bak"});
}

TEST_F(WizardDialogTest, ShowModalWithoutFinishIsCancel) {
    // Moving through pages does not set a result; a dialog left without a successful Finish counts
    // as cancelled. In the second call Finish is pressed on the first page, where it is disabled
    // and has no effect.
    EXPECT_EQ(Form.ShowModal([](TWizardForm& F) { F.Next(); }), mrCancel);
    EXPECT_EQ(Form.ShowModal([](TWizardForm& F) { F.Finish(); }), mrCancel); // disabled
}

TEST_F(WizardDialogTest, StateRoundTripAndHistoryLimit) {
    TMemoryIni Ini;
    Form.LoadState(Ini, WizCaption);
    // Nothing is stored yet, so the position comes from the screen and form widths: (1920 - 468) /
    // 2 = 726.
    EXPECT_EQ(Form.Left(), (1920 - 468) / 2); // centred on the default screen
    // Runs 0 to 10 add eleven different folders, one more than the history holds, and run 11
    // repeats d5. Each run uses a new form, so the history can pass from one to the next only
    // through the stored settings.
    for (int I = 0; I < 12; ++I) {
        const std::string Dir = Tmp.File("d" + std::to_string(I));
        fs::create_directories(Dir);
        TJexWizardForm Run;
        Run.SetReplaceOptions(&Options);
        Run.LoadState(Ini, WizCaption);
        Run.FormShow();
        Run.Next();
        Run.Next();
        Run.SetDirectory(I == 11 ? Tmp.File("d5") : Dir); // the last run repeats one
        Run.Next();
        Run.Next();
        ASSERT_TRUE(Run.Finish());
        Run.SetPosition(10 + I, 20);
        Run.SaveState(Ini, WizCaption);
    }
    String Expected;
    // The newest folder comes first and ten are kept. After run 10 the list is d10 down to d1,
    // with d0 pushed out. Run 11 finds d5 already there and leaves it in its place, without moving
    // it to the front or adding it twice.
    for (int I = 10; I >= 1; --I)
        Expected += Tmp.File("d" + std::to_string(I)) + "\r\n";
    EXPECT_EQ(Ini.Get("DirHistory"), Expected);
    // The last run had I = 11, so its left edge was saved as 10 + 11 = 21.
    EXPECT_EQ(Ini.Get("Left"), "21");
    EXPECT_EQ(Ini.Get("ReplaceMode"), "1");
    EXPECT_FALSE(Ini.Has("LastUndo")); // no run made an undo file

    TJexWizardForm Again;
    // The stored values are changed by hand to a state the loop did not produce, so the checks
    // below can pass only if LoadState really reads them.
    Ini.WriteBool(WizCaption, "ReplaceMode", false);
    Ini.WriteString(WizCaption, "LastUndo", "/x/RExpert.reu");
    Again.LoadState(Ini, WizCaption);
    EXPECT_EQ(Again.cbDirectory.Items.size(), 10u);
    EXPECT_TRUE(Again.rbModeRestore.Checked);
    EXPECT_FALSE(Again.rbModeReplace.Checked);
    EXPECT_EQ(Again.edUndoFile.Text, "/x/RExpert.reu");
    EXPECT_EQ(Again.Top(), 20);
}

// Three conditions must hold together before LastUndo is replaced: the run succeeded, a backup was
// asked for, and the undo file exists. Each later case breaks exactly one of them.
TEST_F(WizardDialogTest, LastUndoOnlyAfterASuccessfulRunThatMadeOne) {
    struct TCase {
        const char* Name;
        bool Succeeded;
        bool MakeBackup;
        bool UndoExists;
        bool Written;
    };
    const std::vector<TCase> Cases = {
        {"success with undo file", true, true, true, true},
        {"failed run", false, true, true, false},
        {"no backup", true, false, true, false},
        {"no undo file made", true, true, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Clears what the case before left behind. Otherwise the undo file of an earlier case
        // would still exist in the one that needs it missing.
        fs::remove_all(Folder + "/RBackup");
        if (C.UndoExists) Touch(Folder + "/RBackup/RExpert.reu");
        TMemoryIni Ini;
        // Starts from an older entry, so a case that must not write is seen to keep the old path,
        // which a restore may still need.
        Ini.WriteString(WizCaption, "LastUndo", "/old/RExpert.reu");
        TJexWizardForm Run;
        Run.SetReplaceOptions(&Options);
        Run.LoadState(Ini, WizCaption);
        Run.FormShow();
        Run.Next();
        Run.Next();
        Run.SetDirectory(Folder);
        Run.Next();
        Run.SetMakeBackup(C.MakeBackup);
        Run.Next();
        ASSERT_TRUE(Run.Finish());
        // Has to come between Finish and SaveState: it tells the form how the run ended, and
        // SaveState uses that to decide about LastUndo.
        Run.RunFinished(C.Succeeded);
        Run.SaveState(Ini, WizCaption);
        EXPECT_EQ(Ini.Get("LastUndo"),
                  C.Written ? Folder + "/RBackup/RExpert.reu" : String("/old/RExpert.reu"));
    }
}

TEST_F(WizardDialogTest, SourceListGivesModeAndCaption) {
    Form.FormShow();
    EXPECT_EQ(Form.rbModeReplace.Caption, "Replace BDE components");
    EXPECT_EQ(Form.GetWizardMode(), 0);
    // Sources are found by name without regard to case, and the caption shows the list's own
    // spelling. The mode number is the index in that list: 0 for BDE, 2 for FIBPlus.
    EXPECT_TRUE(Form.SelectSource("fibplus"));
    EXPECT_EQ(Form.rbModeReplace.Caption, "Replace FIBPlus components");
    EXPECT_EQ(Form.GetWizardMode(), 2);
    // Index 3 is past the last source, so it is refused and the selection stays as it was.
    EXPECT_FALSE(Form.SelectSource(3));
    Form.ClickModeRestore();
    EXPECT_FALSE(Form.cbReplaceComponents.Enabled);
    // In restore mode the fixed restore value takes the place of the source index, although a
    // source is still selected.
    EXPECT_EQ(Form.GetWizardMode(), WizardModeRestore);
    EXPECT_EQ(Form.Label2.Caption,
              "Wizard facilitates converting your application to Zemfa. It replaces BDE, IBX and "
              "FibPlus components to corresponding Zemfa components. You may need to make some "
              "changes manually to compile your application successfully.");
    // The label text follows the source name given. The combined name set in SetUp lists the three
    // libraries, while a plain "BDE" speaks of all standard BDE components.
    TWizardForm Plain;
    Plain.SetLabel2Caption("BDE", "Zemfa");
    EXPECT_EQ(Plain.Label2.Caption,
              "Wizard facilitates converting your application to Zemfa. It replaces all standard "
              "BDE components to corresponding Zemfa components. You may need to make some "
              "changes manually to compile your application successfully.");
    EXPECT_EQ(WizardPageTexts(TWizardPage::FinalStepSheet).front(),
              "Step 5 - Start units converting");
}

// The stored value means "ask again": true keeps the question and false silences it. There is a
// separate value for each pairing of project or folder with replace or restore, so silencing one
// leaves the others asking.
TEST_F(WizardDialogTest, SaveWarningAsksStoresAndStaysQuiet) {
    struct TCase {
        bool IsProject;
        bool IsRestore;
        const char* Value;
        const char* Warn;
        const char* Note;
    };
    const std::vector<TCase> Cases = {
        {true, false, "ReplaceProjWarn", "Current project will be saved. Continue?",
         "Project forms will be hidden."},
        {true, true, "RestoreProjWarn", "Old files will be restored from backup. Continue?",
         "Current project will be closed."},
        {false, false, "ReplaceDirWarn", "Current project will be saved. Continue?",
         "Current project will be closed."},
        {false, true, "RestoreDirWarn", "Old files will be restored from backup. Continue?",
         "Current project will be closed."},
    };
    TRegistryIniFile Reg(WizardRegistryKey("Zemfa"));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Value);
        EXPECT_EQ(SaveWarnValueName(C.IsProject, C.IsRestore), C.Value);
        int Asked = 0;
        int32_t Answer = mrNo;
        bool DontAsk = false;
        // The handler takes the place of the dialog until the end of this pass. It captures by
        // reference, so the later changes to Answer and DontAsk steer the following calls without
        // installing it again.
        TSaveWarnHandlerScope Scope([&](TSaveWarnForm& F) {
            ++Asked;
            EXPECT_EQ(F.Caption, WizCaption);
            EXPECT_EQ(F.lblWarn, C.Warn);
            EXPECT_EQ(F.lblNote, C.Note);
            EXPECT_EQ(F.chkDontAskCaption, "&Don't ask me this again");
            EXPECT_EQ(F.OKBtnCaption, "&Yes");
            EXPECT_EQ(F.CancelBtnCaption, "&No");
            F.chkDontAsk = DontAsk;
            return Answer;
        });
        // No: False, nothing stored.
        EXPECT_FALSE(ShowSaveWarning(WizCaption, C.IsProject, "Zemfa", C.IsRestore));
        EXPECT_FALSE(Reg.ValueExists(WizCaption, C.Value));
        // Closing with "don't ask" ticked is still No.
        DontAsk = true;
        Answer = mrCancel;
        EXPECT_FALSE(ShowSaveWarning(WizCaption, C.IsProject, "Zemfa", C.IsRestore));
        EXPECT_FALSE(Reg.ValueExists(WizCaption, C.Value));
        // Yes stores the opposite of "don't ask".
        DontAsk = false;
        Answer = mrYes;
        EXPECT_TRUE(ShowSaveWarning(WizCaption, C.IsProject, "Zemfa", C.IsRestore));
        // The default passed in is the opposite of what is expected, here and in the check for
        // false below, so a value that was not stored cannot pass unnoticed.
        EXPECT_TRUE(Reg.ReadBool(WizCaption, C.Value, false));
        DontAsk = true;
        EXPECT_TRUE(ShowSaveWarning(WizCaption, C.IsProject, "Zemfa", C.IsRestore));
        EXPECT_FALSE(Reg.ReadBool(WizCaption, C.Value, true));
        // The four calls so far were all asked: No, closed, Yes, and Yes with the tick. The third
        // stored true, which is why the fourth still asked.
        EXPECT_EQ(Asked, 4);
        // From now on it is not asked.
        Answer = mrNo;
        // The handler would now answer No, so a true result together with the unchanged count
        // proves that the question was skipped and taken as Yes.
        EXPECT_TRUE(ShowSaveWarning(WizCaption, C.IsProject, "Zemfa", C.IsRestore));
        EXPECT_EQ(Asked, 4);
    }
}

// When no handler is installed, the warning becomes a Yes/No message box with the note joined on
// as a second line. Answers must be queued before the call that needs them.
TEST_F(WizardDialogTest, SaveWarningWithoutHandlerAsksTheMessageSink) {
    Sink->QueueAnswer(IDNO);
    EXPECT_FALSE(ShowSaveWarning(WizCaption, false, "Zemfa", true));
    ASSERT_EQ(Sink->Shown().size(), 1u);
    EXPECT_EQ(Sink->Shown()[0].Text,
              "Old files will be restored from backup. Continue?\nNote: Current project will be "
              "closed.");
    EXPECT_EQ(Sink->Shown()[0].Flags, MB_YESNO | MB_ICONQUESTION);
    Sink->QueueAnswer(IDYES);
    // The No before stored nothing, so the question comes up again. A message box has no "don't
    // ask" tick, so Yes stores true and later runs go on asking.
    EXPECT_TRUE(ShowSaveWarning(WizCaption, false, "Zemfa", true));
    EXPECT_TRUE(
        TRegistryIniFile(WizardRegistryKey("Zemfa")).ReadBool(WizCaption, "RestoreDirWarn", false));
}

TEST_F(WizardDialogTest, AnswersScriptDrivesPageByPage) {
    const TWizardScript Script = TWizardScript::Parse("# folder run\n"
                                                      "source IBX\n"
                                                      "next\n"
                                                      "dest folder\n"
                                                      "next\n"
                                                      "dir " +
                                                      Folder +
                                                      "\n"
                                                      "next\n"
                                                      "log off\n"
                                                      "view-log on\n"
                                                      "next\n"
                                                      "page FinalStepSheet\n"
                                                      "finish\n");
    std::vector<String> Out;
    EXPECT_EQ(Form.ShowModal(Script.Driver([&](const String& L) { Out.push_back(L); })), mrOk);
    // The opening page is reported before the first "next", which gives five captions for four
    // moves. Setting "view-log" after "log off" meets a disabled control: the driver reports its
    // name and carries on with the script instead of stopping.
    EXPECT_EQ(Out, (std::vector<String>{"caption: Zemfa Migration Wizard - Step 1 of 5",
                                        "caption: Zemfa Migration Wizard - Step 2 of 5",
                                        "caption: Zemfa Migration Wizard - Step 3 of 5",
                                        "caption: Zemfa Migration Wizard - Step 4 of 5",
                                        "disabled: chViewLog",
                                        "caption: Zemfa Migration Wizard - Step 5 of 5"}));
    EXPECT_EQ(Form.GetWizardMode(), 1);
    EXPECT_FALSE(Options.WriteLog);
}

TEST_F(WizardDialogTest, AnswersScriptErrors) {
    struct TCase {
        const char* Text;
        const char* Message;
    };
    const std::vector<TCase> Cases = {
        {"jump\n", "answers line 1: unknown command jump"},
        {"next\nmode sideways\n", "answers line 2: mode takes replace|restore"},
        {"dir\n", "answers line 1: dir needs a value"},
        {"next now\n", "answers line 1: next takes no value"},
        {"confirm maybe\n", "answers line 1: confirm takes yes|no|yes-dont-ask"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        try {
            TWizardScript::Parse(C.Text);
            ADD_FAILURE() << "no error";
        } catch (const EWizardScriptError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
    const TWizardScript Wrong = TWizardScript::Parse("\n\ndir /tmp\n");
    Form.FormShow();
    try {
        Wrong.Drive(Form, [](const String&) {});
        ADD_FAILURE() << "no error";
    } catch (const EWizardScriptError& E) {
        EXPECT_EQ(E.Message(),
                  "answers line 3: dir belongs to Step3DirSheet, the dialog shows Step1Sheet");
    }
    // A script with no "confirm" line has no answer for the save warning. Asking it then raises an
    // error, so an unattended run does not guess a Yes or a No.
    const TWizardScript NoConfirm = TWizardScript::Parse("next\n");
    TSaveWarnHandlerScope Scope(NoConfirm.ConfirmHandler([](const String&) {}));
    EXPECT_THROW(ShowSaveWarning(WizCaption, false, "Zemfa", true), EWizardScriptError);
}

} // namespace
