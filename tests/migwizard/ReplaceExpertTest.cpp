// The migration wizard in the simulated environment: the library's entry and the menu
// it adds, the identity strings, and the click flows (project save, conversion, unit
// reload, restore around a closed project group) with their messages.
#include "migwizard/MigWizardLibrary.h"

#include "migwizard/SaveWarn.h"
#include "winsim/MessageBox.h"
#include "winsim/Registry.h"
#include "winsim/WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zemfa::test {
namespace {

namespace fs = std::filesystem;
using ide::TMenuEntry;

// Serves as the wizard's name, the caption of its message boxes and the name of its registry
// section.
const char* const SCaption = "BDE/IBX/FibPlus Migration Wizard";
// The name, not the caption, is what ClickMenuItem gets to find the item.
const char* const SItemName = "RExpertItemBDE_IBX_FibPlusZemfa";

// Covers one menu level only; for a submenu the caller passes the Items of its parent.
std::vector<String> Names(const std::vector<TMenuEntry>& Items) {
    std::vector<String> Result;
    for (const TMenuEntry& Item : Items)
        Result.push_back(Item.Name + "|" + Item.Caption);
    return Result;
}

// Plays the user: Setup chooses, then Next is pressed until Finish acts (all units of
// the unit page ticked on the way).
TWizardDriver FinishWith(std::function<void(TWizardForm&)> Setup) {
    // Setup is captured by value because the returned driver outlives this call.
    return [Setup](TWizardForm& Form) {
        Setup(Form);
        // The limit keeps a dialog that never finishes from hanging the test. Ticking the units
        // comes before Finish is tried on the same page, so the run sees them selected.
        for (int Step = 0; Step < 10; ++Step) {
            if (Form.Page() == TWizardPage::Step3ProjSheet) Form.SelectAll();
            if (Form.Finish() || !Form.Next()) return;
        }
    };
}

// Gives each test its own copy of the demo project, its own registry file, a sink that records
// message boxes and a simulated environment. A test calls Load() first, then opens a project if it
// needs one, and plays the user through Click().
class ReplaceExpertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The conversion rewrites sources in place, so the tests work on a copy and the data
        // folder can still serve for comparison.
        fs::copy(TestDataPath("migwizard/data/bde/src"), FDir.File("proj"),
                 fs::copy_options::recursive);
        ide::RegisterWizardLibrary(SMigWizardLibrary, InitWizard);
    }

    // Loads the wizard library as the environment does on start.
    TCompReplaceExpert& Load() {
        // InitWizard hands the wizard to the callback, which registers it with the environment's
        // services. Click() dereferences MigWizardExpert(), so this has to run before it.
        InitWizard(*FHost, [this](ide::IWizard* W) { FIde.Services().RegisterWizard(W); });
        return *MigWizardExpert();
    }
    String Project(const String& Name = "BdeDemo.dpr") const { return FDir.File("proj/" + Name); }
    void Click(TWizardDriver Driver) {
        // The driver must be in place before the click, because it is what operates the dialog
        // that the click opens.
        MigWizardExpert()->SetDialogDriver(std::move(Driver));
        // Nothing may escape into the environment's menu handling.
        ASSERT_TRUE(FHost->ClickMenuItem(SItemName));
    }
    // The events of the environment's trace that contain one of the words.
    std::vector<String> Trace(std::initializer_list<const char*> Words) const {
        std::vector<String> Result;
        // Events keep their order, and the break lists an event once even if it contains several
        // of the words.
        for (const ide::TIdeEvent& E : FIde.Events())
            for (const char* Word : Words)
                if (E.Text.find(Word) != String::npos) {
                    Result.push_back(E.Text);
                    break;
                }
        return Result;
    }
    // A number of the wizard's registry section; -1 when missing.
    int32_t Setting(const String& Ident) const {
        // Opened anew on each call, so the value comes from the registry file of this test and not
        // from the wizard's memory.
        TRegistryIniFile Ini("Software\\Tamrok\\Zemfa", HKEY_CURRENT_USER, FDir.File("reg.reg"));
        return Ini.ReadInteger(SCaption, Ident, -1);
    }

    // Members are built in this order and destroyed in reverse. FDir has to precede FRegistry,
    // FSink its scope, and FIde the host, since each later one is made from the earlier.
    TempDir FDir;
    TEnvSetting FRegistry{"ZEMFA_REGISTRY", FDir.File("reg.reg")};
    // The scope below receives the sink as it is at construction. A test that puts a new one here
    // must also call SetMessageSink, or the boxes go on to the old one.
    std::shared_ptr<TScriptedMessageSink> FSink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope FSinkScope{FSink};
    int FWarnings = 0;
    // Answers the save warning with yes, so that runs go on unattended, and counts how often it
    // was asked.
    TSaveWarnHandlerScope FWarn{[this](TSaveWarnForm&) {
        ++FWarnings;
        return mrYes;
    }};
    ide::TSimIde FIde;
    ide::TIntf<ide::TWizardHost> FHost = ide::MakeIntf<ide::TWizardHost>(FIde);
};

TEST_F(ReplaceExpertTest, IdentityAndMenuItemBeforeTheLastTopLevelItem) {
    TCompReplaceExpert& Expert = Load();
    EXPECT_EQ(Expert.GetIDString(), "Tamrok.BDE/IBX/FibPlusMigrationWizard.Zemfa");
    EXPECT_EQ(Expert.GetName(), SCaption);
    EXPECT_EQ(Expert.GetState(), 0);
    EXPECT_EQ(Trace({"wizard registered"}),
              std::vector<String>{"wizard registered Tamrok.BDE/IBX/FibPlusMigrationWizard.Zemfa"});
    const auto& Menu = FIde.MainMenu();
    // The product menu goes before the last top-level item, so Help stays at the end.
    EXPECT_EQ(Names(Menu), (std::vector<String>{"FileMenu|&File", "ToolsMenu|&Tools",
                                                "ZemfaMenu|&Zemfa", "HelpMenu|&Help"}));
    EXPECT_EQ(Names(Menu[2].Items), std::vector<String>{String(SItemName) + "|&Migration Wizard"});
    // The replacers in the order of the dialog's list.
    for (int32_t I = 0; I < 3; ++I)
        EXPECT_EQ(Expert.GetReplacer(I), &MigWizardReplacers().Replacer(I));
    // Valid indexes are 0 to 2; 3 is the first one outside.
    EXPECT_THROW(Expert.GetReplacer(3), EAssertionFailed);
}

TEST_F(ReplaceExpertTest, ExistingProductItemOrCaptionClash) {
    struct TCase {
        const char* Name;
        std::vector<TMenuEntry> Before;
        std::vector<String> After;
        size_t ProductIndex;
        std::vector<String> Children;
    };
    const String Wizard = String(SItemName) + "|&Migration Wizard";
    // Captions are compared without the ampersand and without regard to case, so "ZE&MFA" clashes
    // with "&Zemfa" and the product menu takes its alternative caption. An item already named
    // ZemfaMenu is reused: it keeps its place and its children, gets the caption, and the wizard's
    // item is added behind them. A clash counts only if it stands before the product item.
    const std::vector<TCase> Cases = {
        {"item present: renamed, no second one",
         {{"FileMenu", "&File", "", {}, {}},
          {"ZemfaMenu", "Old", "", {{"Other", "&Other", "", {}, {}}}, {}},
          {"HelpMenu", "&Help", "", {}, {}}},
         {"FileMenu|&File", "ZemfaMenu|&Zemfa", "HelpMenu|&Help"},
         1,
         {"Other|&Other", Wizard}},
        {"caption clash: alternative caption",
         {{"FileMenu", "&File", "", {}, {}},
          {"OtherZemfa", "ZE&MFA", "", {}, {}},
          {"HelpMenu", "&Help", "", {}, {}}},
         {"FileMenu|&File", "OtherZemfa|ZE&MFA", "ZemfaMenu|Ze&mfa Components", "HelpMenu|&Help"},
         2,
         {Wizard}},
        {"clash after the product item counts not",
         {{"ZemfaMenu", "X", "", {}, {}},
          {"OtherZemfa", "&Zemfa", "", {}, {}},
          {"HelpMenu", "&Help", "", {}, {}}},
         {"ZemfaMenu|&Zemfa", "OtherZemfa|&Zemfa", "HelpMenu|&Help"},
         0,
         {Wizard}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Replacing the whole menu also removes what the previous case added; it must happen
        // before Load(), which changes the menu it finds.
        FIde.MainMenu() = C.Before;
        Load();
        const auto& Menu = FIde.MainMenu();
        EXPECT_EQ(Names(Menu), C.After);
        // Fatal, because the next line indexes the menu with this value.
        ASSERT_LT(C.ProductIndex, Menu.size());
        EXPECT_EQ(Names(Menu[C.ProductIndex].Items), C.Children);
    }
}

TEST_F(ReplaceExpertTest, ProjectThatCannotBeSavedIsNotConverted) {
    Load();
    FIde.OpenProject(Project());
    // The host now refuses to save, which is what stops the run; the save warning itself is still
    // answered with yes.
    FHost->SetSaveRefused(true);
    const String Before = ReadWhole(Project("Main.pas"));
    Click(FinishWith([](TWizardForm&) {}));
    ASSERT_EQ(FSink->Shown().size(), 1u);
    const TMessageBoxRequest Box = FSink->Shown()[0];
    EXPECT_EQ(Box.Text, "Cannot start replace process.\nProject was not saved.");
    EXPECT_EQ(Box.Caption, SCaption);
    // The mask keeps the icon bits of the flags and leaves out the buttons.
    EXPECT_EQ(Box.Flags & 0xF0, MB_ICONINFORMATION);
    EXPECT_EQ(FWarnings, 1);
    EXPECT_EQ(ReadWhole(Project("Main.pas")), Before);
    EXPECT_TRUE(FHost->ReloadedFiles().empty());
    // Finished, so the settings are saved although the run failed.
    EXPECT_EQ(Setting("Dest"), 0);
}

TEST_F(ReplaceExpertTest, ConvertedProjectReloadsItsUnits) {
    Load();
    FIde.OpenProject(Project());
    Click(FinishWith([](TWizardForm&) {}));
    // ShownLines gives each box as caption, colon and text; comparing the whole list also proves
    // that no other box appeared.
    EXPECT_EQ(
        FSink->ShownLines(),
        std::vector<String>{String(SCaption) + ": Replace procedure was performed successfully."});
    std::vector<String> Expected;
    // The project's units; About.pas lies in the folder but is none of them.
    for (const char* Unit : {"Main.pas", "Orders.pas", "Util.pas"})
        Expected.push_back(fs::path(Project(Unit)).lexically_normal().string());
    std::vector<String> Reloaded = FHost->ReloadedFiles();
    // The order of reloading is not part of the test, so both lists are sorted.
    std::sort(Reloaded.begin(), Reloaded.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Reloaded, Expected);
    EXPECT_EQ(ReadWhole(Project("Main.pas")),
              ReadWhole(TestDataPath("migwizard/data/bde/expected/Main.pas")));
    // One entry means that the project was saved exactly once.
    EXPECT_EQ(Trace({"project saved"}), std::vector<String>{"project saved BdeDemo.dpr"});
}

TEST_F(ReplaceExpertTest, RestoreClosesTheGroupAndReopensTheProject) {
    Load();
    FIde.OpenProject(Project());
    // A normal conversion first: it writes the backups and the undo file that the restore needs.
    Click(FinishWith([](TWizardForm&) {}));
    const String Undo = FDir.File("proj/RBackup/RExpert.reu");
    ASSERT_TRUE(fs::exists(Undo));
    // Forgets the events of the conversion, so that the trace below holds only those of the
    // restore.
    FIde.ClearEvents();
    // A fresh sink starts with an empty list; otherwise the success message of the conversion
    // would be counted as well.
    FSink = std::make_shared<TScriptedMessageSink>();
    SetMessageSink(FSink);
    Click(FinishWith([&](TWizardForm& Form) {
        Form.ClickModeRestore();
        Form.SetUndoFile(Undo);
    }));
    EXPECT_EQ(FSink->ShownLines(),
              std::vector<String>{String(SCaption) + ": Files were successfully restored."});
    EXPECT_EQ(Trace({"project closed", "project opened"}),
              (std::vector<String>{"project closed BdeDemo.dpr",
                                   "project opened BdeDemo.dpr (Delphi.Personality)"}));
    ASSERT_TRUE(FIde.ActiveProject());
    // The reopened project must be the same file, not just any project.
    EXPECT_EQ(FIde.ActiveProject()->GetFileName(), fs::path(Project()).lexically_normal().string());
    EXPECT_EQ(ReadWhole(Project("Main.pas")),
              ReadWhole(TestDataPath("migwizard/data/bde/src/Main.pas")));

    // A restore that fails still reopens the project.
    fs::remove(FDir.File("proj/RBackup/Main.~pas"));
    FIde.ClearEvents();
    FSink = std::make_shared<TScriptedMessageSink>();
    SetMessageSink(FSink);
    // Uses the same undo file a second time, so the test relies on a successful restore leaving it
    // in place.
    Click(FinishWith([&](TWizardForm& Form) {
        Form.ClickModeRestore();
        Form.SetUndoFile(Undo);
    }));
    ASSERT_EQ(FSink->Shown().size(), 1u);
    EXPECT_EQ(FSink->Shown()[0].Text, "Failed to restore files.");
    EXPECT_EQ(FSink->Shown()[0].Flags & 0xF0, MB_ICONERROR);
    // One close and one open, as in the restore that succeeded.
    EXPECT_EQ(Trace({"project closed", "project opened"}).size(), 2u);
    EXPECT_TRUE(FIde.ActiveProject());
    // The messages view names the backup that is missing.
    ASSERT_EQ(FHost->MessageView().size(), 1u);
    // The line holds paths of the temporary folder, so only its fixed parts are compared: rfind
    // from position 0 tests the beginning, and the two searches below test the ends of both paths.
    const String Line = FHost->MessageView()[0];
    EXPECT_EQ(Line.rfind(String(SCaption) + ": Backup \"", 0), 0u) << Line;
    EXPECT_NE(Line.find("/RBackup/Main.~pas\" of \""), String::npos) << Line;
    EXPECT_NE(Line.find("/Main.pas\" does not exist."), String::npos) << Line;
}

TEST_F(ReplaceExpertTest, ExceptionOfAConversionIsShownNotPassedToTheMenu) {
    Load();
    // A backup folder that already holds an undo file refuses the run with an exception.
    fs::create_directories(FDir.File("proj/RBackup"));
    WriteWhole(FDir.File("proj/RBackup/RExpert.reu"), "x=y\r\n");
    FIde.OpenProject(Project());
    Click(FinishWith([](TWizardForm&) {}));
    ASSERT_EQ(FSink->Shown().size(), 1u);
    EXPECT_EQ(FSink->Shown()[0].Caption, SCaption);
    EXPECT_EQ(FSink->Shown()[0].Flags & 0xF0, MB_ICONERROR);
    // The wording is left open; what counts is that the box says something and that the messages
    // view repeats the same text after the caption.
    EXPECT_NE(FSink->Shown()[0].Text, "");
    ASSERT_EQ(FHost->MessageView().size(), 1u);
    EXPECT_EQ(FHost->MessageView()[0], String(SCaption) + ": " + FSink->Shown()[0].Text);
    // The refusal must come before any source is changed.
    EXPECT_EQ(ReadWhole(Project("Main.pas")),
              ReadWhole(TestDataPath("migwizard/data/bde/src/Main.pas")));
    // The click is over: the settings are saved, the dialog is gone.
    EXPECT_EQ(Setting("Dest"), 0);
    EXPECT_EQ(TCompReplaceExpert::WizardForm(), nullptr);
}

TEST_F(ReplaceExpertTest, CancelLeavesTheRegistryUntouched) {
    Load();
    FIde.OpenProject(Project());
    // Goes one page on before cancelling, so the dialog is left midway and not on its first page.
    Click([](TWizardForm& Form) {
        Form.Next();
        Form.Cancel();
    });
    // The registry file may exist, as long as it has no key of the wizard. The order of the two
    // operands matters: the file is read only if it is there.
    EXPECT_FALSE(fs::exists(FDir.File("reg.reg")) &&
                 ReadWhole(FDir.File("reg.reg")).find("Tamrok") != String::npos);
    EXPECT_TRUE(FSink->Shown().empty());
    EXPECT_EQ(FWarnings, 0);
}

TEST_F(ReplaceExpertTest, FolderModeWithoutProjectAsksNoProjectQuestions) {
    Load();
    // Without a project the backup folder is named by the user's input, and the test creates it
    // beforehand.
    fs::create_directories(FDir.File("backup"));
    Click(FinishWith([&](TWizardForm& Form) {
        Form.ClickDestFolder();
        Form.SetDirectory(FDir.File("proj"));
        Form.SetBackupDirText(FDir.File("backup"));
    }));
    EXPECT_EQ(
        FSink->ShownLines(),
        std::vector<String>{String(SCaption) + ": Replace procedure was performed successfully."});
    EXPECT_TRUE(FHost->ReloadedFiles().empty());
    // With no project open there is nothing to save or reload, even though files in the folder are
    // converted.
    EXPECT_EQ(Trace({"project saved"}), std::vector<String>{});
    // Folder mode is stored as 1, where the project runs above store 0.
    EXPECT_EQ(Setting("Dest"), 1);
}

// An object that could not be rebuilt is no plain success: the user is told to look at
// it, and the run's undo file is remembered for a restore.
TEST_F(ReplaceExpertTest, ObjectThatCannotBeRebuiltIsAWarning) {
    Load();
    // Builds 100000 panels nested in each other, with as many matching ends after them. Placed
    // inside Query1 in MainForm, they make a well-formed form 100002 levels deep, so it is the
    // depth and not a syntax error that the wizard has to cope with.
    String Deep;
    for (int I = 0; I < 100000; ++I)
        Deep += "object P" + std::to_string(I) + ": TPanel\r\n";
    for (int I = 0; I < 100000; ++I)
        Deep += "end\r\n";
    // Overwrites the form in the test's copy of the project, so the run meets it among the
    // ordinary files.
    WriteWhole(FDir.File("proj/Main.dfm"),
               "object MainForm: TMainForm\r\n  object Query1: TQuery\r\n" + Deep +
                   "  end\r\nend\r\n");
    fs::create_directories(FDir.File("backup"));
    Click(FinishWith([&](TWizardForm& Form) {
        Form.ClickDestFolder();
        Form.SetDirectory(FDir.File("proj"));
        Form.SetBackupDirText(FDir.File("backup"));
    }));
    // Only one object is counted, although the form holds 100000 more: the panels are not objects
    // to be replaced.
    EXPECT_EQ(FSink->ShownLines(),
              std::vector<String>{String(SCaption) +
                                  ": 1 object(s) could not be rebuilt; only their class names "
                                  "were changed. The log names them."});
    TRegistryIniFile Ini("Software\\Tamrok\\Zemfa", HKEY_CURRENT_USER, FDir.File("reg.reg"));
    // The undo file lies in the chosen backup folder, and its full path is remembered even though
    // the run ended with a warning.
    EXPECT_EQ(Ini.ReadString(SCaption, "LastUndo", ""), FDir.File("backup/RExpert.reu"));
}

// The messages of a finished run are spelled right, and the tools guide quotes them as
// the program shows them (its lines joined).
TEST(ReplaceExpertMessages, GuideQuotesTheProgramsText) {
    EXPECT_STREQ(SReplaceSucceeded, "Replace procedure was performed successfully.");
    EXPECT_STREQ(SRestoreSucceeded, "Files were successfully restored.");
    std::string Guide;
    bool Blank = false;
    // Reduces each run of spaces and line breaks to a single space, so a sentence wrapped in the
    // guide as "was performed", line break, "successfully." still matches the program's text.
    for (const char C : ReadWhole(TestDataPath("../docs/tools.md"))) {
        const bool Space = C == ' ' || C == '\n';
        if (!Space || !Blank) Guide += Space ? ' ' : C;
        Blank = Space;
    }
    // The quotation marks are part of the search, so the guide must quote each message whole and
    // not just contain its words.
    for (const char* Text : {SReplaceSucceeded, SRestoreSucceeded, SReplaceFailed, SRestoreFailed})
        EXPECT_NE(Guide.find('"' + std::string(Text) + '"'), std::string::npos) << Text;
}

} // namespace
} // namespace zemfa::test
