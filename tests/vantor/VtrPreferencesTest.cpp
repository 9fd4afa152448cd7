// The options dialog over the configuration file: the assigned and installed lists of
// the active personality, adding, removing and the default, the display options, and
// closing with or without saving (a reload that fails still drops the changes).
#include "VtrAttrFixture.h"
#include "VtrTestSupport.h"

#include "idesim/SimIde.h"
#include "rtl/FieldTypeNames.h"
#include "rtl/ScopeGuard.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrIDECntrlList.h"
#include "vantor/VtrPreferences.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace zemfa::test {
namespace {

// The field type number the tests pass as DataType. The dialog turns 1 into the "String" node, the
// second of its ascending groups after "Unknown".
constexpr int32_t FtString = 1;

// Reads the rows from top to bottom, so comparing the result checks the order of a list as well as
// its content.
std::vector<String> Captions(const TListView& List) {
    std::vector<String> Result;
    for (int32_t I = 0; I < List.Count(); ++I)
        Result.push_back(List.Item(I)->Caption());
    return Result;
}

std::vector<String> Marks(const TListView& List) {
    std::vector<String> Result;
    for (int32_t I = 0; I < List.Count(); ++I) {
        const auto& Sub = List.Item(I)->SubItems();
        Result.push_back(Sub.empty() ? String() : Sub[0]);
    }
    return Result;
}

// Lists direct children only, so grandchildren do not show up in the expected values. Node is
// dereferenced at once and must not be null.
std::vector<String> Children(const TTreeNode* Node) {
    std::vector<String> Result;
    for (int32_t I = 0; I < Node->Count(); ++I)
        Result.push_back(Node->Item(I)->Text());
    return Result;
}

// Member order matters here: Env is declared first and therefore destroyed last, so the
// configuration service is still in place while the other members go. Config is a plain pointer to
// the service that Env's StartService made current.
class VtrPreferencesTest : public ::testing::Test {
protected:
    // The palette gets one grid and three field controls, and the installed list is expected to
    // split them that way between datasets and fields. The service is started last, once Env has
    // redirected the environment to its own folder.
    VtrPreferencesTest() {
        RegisterWidgetClasses();
        Ide.AddPaletteItem("Data Controls", "TDBGrid", "dclDB260.bpl");
        Ide.AddPaletteItem("Data Controls", "TDBEdit", "dclDB260.bpl");
        Ide.AddPaletteItem("Data Controls", "TDBLookupComboBox", "dclDB260.bpl");
        Ide.AddPaletteItem("Data Controls", "TDBCheckBox", "dclDB260.bpl");
        Config = &Env.StartService();
    }
    // Show leaves its last handler installed, so the handler that was there before the test is put
    // back once, here.
    ~VtrPreferencesTest() override { TForm::SetGlobalModalHandler(Previous); }

    // Looked up by name on each call instead of being kept, so StringList still reaches the
    // current group after a closing dialog has reloaded the configuration.
    int32_t StringGroup() { return Config->GetCurrentPersonality().GetFieldGroupIndex("ftString"); }
    TBindableControlInfoList& StringList() {
        return *Config->GetCurrentPersonality().GetFieldBindCtrlInfoList(StringGroup());
    }
    // A file that does not exist reads as an empty string, not as an error.
    String CfgBytes() { return ReadFileBytes(Config->ConfigFileName()); }

    // Shows the dialog; Script plays the user and gives the modal result.
    bool Show(int32_t DataType, std::function<TModalResult(TfmPreferences&)> Script) {
        // The script is copied into the handler, which stays installed after Show returns. The
        // cast is to a reference, so a form of another type throws std::bad_cast instead of being
        // scripted by mistake.
        TForm::SetGlobalModalHandler(
            [Script](TForm& Form) { return Script(dynamic_cast<TfmPreferences&>(Form)); });
        // The result tells whether changes were kept. It is false for Cancel answered with "No",
        // and also for OK when nothing was changed.
        return ShowVtrPreferences(DataType);
    }

    TVtrTestEnvironment Env;
    ide::TSimIde Ide;
    // Not owned, and set in the constructor body, after Env and Ide exist.
    TVtrConfigurationService* Config = nullptr;
    std::shared_ptr<TScriptedMessageSink> Sink = std::make_shared<TScriptedMessageSink>();
    // Built from Sink, so it has to be declared after it. From here on message boxes are recorded
    // and answered by the script.
    TMessageSinkScope SinkScope{Sink};
    // Installing an empty handler hands back the one in force before, which the destructor needs.
    TModalHandler Previous = TForm::SetGlobalModalHandler({});
};

TEST_F(VtrPreferencesTest, StringFieldShowsItsGroupsAssignedList) {
    const String Before = CfgBytes();
    const bool Saved = Show(FtString, [](TfmPreferences& Dlg) {
        EXPECT_EQ(Dlg.Caption(), "Vantor - Customize controls");
        TTreeNode* Node = Dlg.ComponentTypes().Selected();
        EXPECT_NE(Node, nullptr);
        // The ASSERT macros return void and cannot be used in a lambda that gives a modal result,
        // so the null case leaves by hand before the node is dereferenced.
        if (Node == nullptr) return mrCancel;
        EXPECT_EQ(Node->Text(), "String");
        EXPECT_EQ(Node->Parent()->Text(), "Field Types");
        EXPECT_EQ(Node->Parent()->Parent()->Text(), "prVCL");
        EXPECT_EQ(Children(Node->Parent()->Parent()),
                  (std::vector<String>{"DataSets", "Field Types"}));
        // Ascending field types: the personality keeps its groups descending.
        const auto Groups = Children(Node->Parent());
        // Only the first three groups are compared, which is enough to prove the ascending order
        // without listing the rest.
        EXPECT_EQ(std::vector<String>(Groups.begin(), Groups.begin() + 3),
                  (std::vector<String>{"Unknown", "String", "Smallint"}));
        EXPECT_EQ(Captions(Dlg.CurrCtrlList()),
                  (std::vector<String>{"TDBEdit", "TDBText", "TDBMemo", "TDBRichEdit",
                                       "TDBComboBox", "None"}));
        EXPECT_EQ(Marks(Dlg.CurrCtrlList()),
                  (std::vector<String>{"<Default>", "", "", "", "", ""}));
        // The installed list holds the palette's field controls with their packages.
        EXPECT_EQ(Captions(Dlg.AviableCtrlList()),
                  (std::vector<String>{"TDBEdit", "TDBLookupComboBox", "TDBCheckBox"}));
        // The captions above put TDBEdit in row 0, so this is the package it was registered with.
        EXPECT_EQ(Marks(Dlg.AviableCtrlList())[0], "dclDB260.bpl");
        EXPECT_TRUE(Dlg.AddAction().Enabled());
        EXPECT_TRUE(Dlg.RemoveAction().Enabled());
        return mrCancel;
    });
    EXPECT_FALSE(Saved);
    // Cancel without a change must not ask anything.
    EXPECT_TRUE(Sink->Shown().empty());
    EXPECT_EQ(CfgBytes(), Before);
    // OK without changes writes nothing either.
    std::remove(Config->ConfigFileName().c_str());
    // The file was removed just above, so its mere existence afterwards would prove a write.
    // Comparing bytes could not tell a rewrite with equal content from no write.
    EXPECT_FALSE(Show(FtString, [](TfmPreferences&) { return mrOk; }));
    EXPECT_FALSE(FileThere(Config->ConfigFileName()));
}

TEST_F(VtrPreferencesTest, DataSetsAndUnknownTypes) {
    // A DataType of -1 stands for the datasets and not for a field type.
    Show(-1, [](TfmPreferences& Dlg) {
        EXPECT_EQ(Dlg.ComponentTypes().Selected()->Text(), "DataSets");
        EXPECT_EQ(Dlg.CntType(), ctDataSet);
        EXPECT_EQ(Captions(Dlg.CurrCtrlList()),
                  (std::vector<String>{"TDBGrid", "TZrDBGrid", "TDBCtrlGrid", "None", "Details"}));
        // Of the four palette items just the grid is offered here; the other three appear under
        // the field groups.
        EXPECT_EQ(Captions(Dlg.AviableCtrlList()), (std::vector<String>{"TDBGrid"}));
        // The root is no kind of control: both lists go empty, nothing can be added.
        Dlg.ComponentTypes().SetSelected(Dlg.ComponentTypes().Items()[0]);
        EXPECT_EQ(Dlg.CntType(), ctOther);
        EXPECT_EQ(Dlg.CurrCtrlList().Count(), 0);
        EXPECT_EQ(Dlg.AviableCtrlList().Count(), 0);
        EXPECT_FALSE(Dlg.AddAction().Enabled());
        return mrCancel;
    });
    // A type without a group selects nothing.
    Show(FieldTypeEnumCount + 5, [](TfmPreferences& Dlg) {
        // The number passed lies beyond the count of field types, so no group can match it and the
        // tree is left without a selection.
        EXPECT_EQ(Dlg.ComponentTypes().Selected(), nullptr);
        EXPECT_EQ(Dlg.CurrCtrlList().Count(), 0);
        return mrCancel;
    });
}

// The dialog works directly on the configuration in memory: the list behind StringList changes
// while the dialog is still open, and the file follows when it closes.
TEST_F(VtrPreferencesTest, AddingGoesBeforeNoneWithTheDerivedCaption) {
    const bool Saved = Show(FtString, [this](TfmPreferences& Dlg) {
        Dlg.AddControls({"TDBLookupComboBox", "TDBCheckBox"});
        EXPECT_EQ(Captions(Dlg.CurrCtrlList()),
                  (std::vector<String>{"TDBEdit", "TDBText", "TDBMemo", "TDBRichEdit",
                                       "TDBComboBox", "TDBLookupComboBox", "TDBCheckBox", "None"}));
        // Already assigned: nothing happens.
        Dlg.AddControls({"TDBEdit"});
        // Six assigned entries from the start plus the two added make 8. The repeated TDBEdit does
        // not count again.
        EXPECT_EQ(Dlg.CurrCtrlList().Count(), 8);
        auto Added = StringList().ItemByClassName("TDBLookupComboBox");
        EXPECT_EQ(Added ? Added->GetCaption() : String("<none>"), "DBLookupComboBox");
        EXPECT_EQ(StringList().IndexOf(String("TDBEdit")), 0);
        EXPECT_EQ(StringList().GetCount(), 8);

        Dlg.SetDefaultControl("TDBCheckBox");
        // There is one default at a time: the mark leaves TDBEdit in row 0 and appears in row 6.
        EXPECT_EQ(Marks(Dlg.CurrCtrlList()),
                  (std::vector<String>{"", "", "", "", "", "", "<Default>", ""}));
        Dlg.RemoveControls({"TDBText", "TDBMemo"});
        // 8 entries less the two removed leave 6, with "None" counted among them.
        EXPECT_EQ(StringList().GetCount(), 6);
        EXPECT_EQ(StringList().IndexOf(String("TDBText")), -1);
        // Enter closes the dialog as OK does. The script itself returns mrNone, so the result can
        // only come from the key.
        Dlg.KeyPress(13);
        return mrNone;
    });
    EXPECT_TRUE(Saved);
    EXPECT_TRUE(Sink->Shown().empty());
    const String Text = CfgBytes();
    // In the file the caption is the attribute's name and the class is its value.
    EXPECT_NE(Text.find("DBLookupComboBox=\"TDBLookupComboBox\""), String::npos);
    EXPECT_NE(Text.find("DefaultClass=\"TDBCheckBox\""), String::npos);
    EXPECT_FALSE(Config->Modified());
}

TEST_F(VtrPreferencesTest, CancelAfterAChangeAsksAndKeepsOrDropsIt) {
    struct TCase {
        int32_t Answer;
        bool Kept;
    };
    // The order of the cases matters. "No" leaves the file and the lists as they were, so the
    // "Yes" case, which does change them, starts from the same state.
    for (const TCase Case : {TCase{IDNO, false}, TCase{IDYES, true}}) {
        SCOPED_TRACE(Case.Answer);
        const String Before = CfgBytes();
        Sink->QueueAnswer(Case.Answer);
        // The sink keeps its messages across both cases, so the number shown so far is the base
        // for expecting exactly one more.
        const size_t Shown = Sink->Shown().size();
        const bool Saved = Show(FtString, [](TfmPreferences& Dlg) {
            Dlg.AddControls({"TDBLookupComboBox"});
            // A second kind of change, to a preference and not to a control list, so that both are
            // seen to be kept or dropped together.
            Dlg.FieldsType().Click();
            // Escape stands for Cancel, and with changes pending it leads to the question.
            Dlg.KeyPress(27);
            return mrNone;
        });
        EXPECT_EQ(Saved, Case.Kept);
        ASSERT_EQ(Sink->Shown().size(), Shown + 1);
        EXPECT_EQ(Sink->ShownLines().back(),
                  "Confirm: Configuration has been changed. Save changes?");
        // Masked, since the flags may carry an icon besides the buttons.
        EXPECT_EQ(Sink->Shown().back().Flags & MB_YESNO, MB_YESNO);
        EXPECT_FALSE(Config->Modified());
        EXPECT_EQ(bool(StringList().ItemByClassName("TDBLookupComboBox")), Case.Kept);
        // A dropped option goes back to having no stored value at all, which reads as an empty
        // string and not as "False".
        EXPECT_EQ(Config->GetPreferences().GetValueByName("ShowFieldType"),
                  Case.Kept ? "True" : "");
        // The file must differ exactly when the change was kept.
        EXPECT_EQ(CfgBytes() == Before, !Case.Kept);
    }
}

// "No" drops the changes even when the file cannot be read again: the configuration goes
// back to what the dialog opened with, and nothing is raised.
TEST_F(VtrPreferencesTest, FailedReloadDropsTheChangesAndRaisesNothing) {
    struct TCase {
        const char* Name;
        std::function<void(const String& FileName)> Break;
    };
    const TCase Cases[] = {
        {"missing file", [](const String& FileName) { std::remove(FileName.c_str()); }},
        {"unreadable file",
         [](const String& FileName) { WriteFileBytes(FileName, "<Vantor>\n<!-- never closed\n"); }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from a file saved afresh, because the case before it removed the file
        // or made it unreadable.
        Config->Save();
        Sink->QueueAnswer(IDNO);
        // Empties the log, so that the lines checked below belong to this case.
        TakeVtrLogLines();
        // Starts as true, so the check for false also proves that Show returned a value.
        bool Saved = true;
        EXPECT_NO_THROW(Saved = Show(FtString, [&](TfmPreferences& Dlg) {
                            Dlg.AddControls({"TDBLookupComboBox"});
                            // The file is broken while the dialog is open: the change is already
                            // in memory, and the reload on closing is the first to meet the
                            // damage.
                            Case.Break(Config->ConfigFileName());
                            return mrCancel;
                        }));
        EXPECT_FALSE(Saved);
        EXPECT_FALSE(StringList().ItemByClassName("TDBLookupComboBox"));
        EXPECT_FALSE(Config->Modified());
        const auto Lines = TakeVtrLogLines();
        // Searched as part of a line, so further text after the message does not matter.
        EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const String& L) {
            return L.find("TfmPreferences.FormClose - reload failed") != String::npos;
        }));
    }
}

// OK where the file cannot be written: logged and shown as the grouping's save is, the
// changes held in memory, nothing raised out of the dialog.
TEST_F(VtrPreferencesTest, SaveThatFailsIsLoggedAndShown) {
    const String File = Config->ConfigFileName();
    ASSERT_EQ(std::remove(File.c_str()), 0);
    // A directory in the file's place makes the write fail for every user, root included, which
    // taking away write permission would not.
    ASSERT_EQ(::mkdir(File.c_str(), 0755), 0);
    // Removes the directory on every way out, also when an ASSERT below returns early.
    TScopeGuard Tidy([&] { ::rmdir(File.c_str()); });
    TakeVtrLogLines();
    const size_t Shown = Sink->Shown().size();
    bool Saved = false;
    EXPECT_NO_THROW(Saved = Show(FtString, [](TfmPreferences& Dlg) {
                        Dlg.AddControls({"TDBLookupComboBox"});
                        return mrOk;
                    }));
    // True although nothing reached the disk: the result says that the user kept the changes, not
    // that the file was written.
    EXPECT_TRUE(Saved);
    // The new control is still in the list in memory, since a failed save does not undo it.
    EXPECT_TRUE(StringList().ItemByClassName("TDBLookupComboBox"));
    ASSERT_EQ(Sink->Shown().size(), Shown + 1);
    EXPECT_EQ(Sink->Shown().back().Flags, MB_OK | MB_ICONERROR);
    const auto Lines = TakeVtrLogLines();
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "TfmPreferences.FormClose - failed!"),
              Lines.end());
}

TEST_F(VtrPreferencesTest, DisplayOptionsAndSamples) {
    // Switched off so that the sample starts as the bare field name; the reset further down shows
    // that the default is on.
    Config->GetPreferences().SetValueByName("ShowObjectName", "False");
    Show(FtString, [this](TfmPreferences& Dlg) {
        EXPECT_FALSE(Dlg.FieldsType().Checked());
        EXPECT_FALSE(Dlg.FieldsObjectName().Checked());
        EXPECT_EQ(Dlg.FieldSample(), "DEPTNO");
        EXPECT_EQ(Dlg.DataFieldSample(), "DEPTNO");
        Dlg.FieldsType().Click();
        Dlg.FieldsObjectName().Click();
        Dlg.DataFieldsType().Click();
        // Each option adds its own part to the sample: the type gives "[Integer]" and the object
        // name gives "{Query1DEPTNO}". For the data fields only the type was clicked, so their
        // sample stops after "[Integer]".
        EXPECT_EQ(Dlg.FieldSample(), "DEPTNO[Integer]{Query1DEPTNO}");
        EXPECT_EQ(Dlg.DataFieldSample(), "DEPTNO[Integer]");
        TVtrPreferences& Prefs = Config->GetPreferences();
        // The clicks reach the preferences at once, before the dialog is closed.
        EXPECT_EQ(Prefs.GetValueByName("ShowFieldType"), "True");
        EXPECT_EQ(Prefs.GetValueByName("ShowObjectName"), "True");
        EXPECT_EQ(Prefs.GetValueByName("ShowDataFieldType"), "True");
        // The options page's caption and tree.
        Dlg.Pages().SelectPage(1);
        // The caption follows the selected page; it was "Vantor - Customize controls" on the first
        // one.
        EXPECT_EQ(Dlg.Caption(), "Vantor - Options");
        TTreeNode* Display = Dlg.OptionsTree().Items()[0];
        EXPECT_EQ(Display->Text(), "Display Options");
        EXPECT_EQ(Children(Display), (std::vector<String>{"General"}));
        Dlg.OptionsTree().SetSelected(Display);
        EXPECT_EQ(Display->Item(0)->ImageIndex(), 0);
        // Selecting the parent node "Display Options" already brings up the page of its child
        // "General".
        EXPECT_EQ(Dlg.OptionsNotebook().ActivePage(), "DisplayOptionsGeneral");
        // Reset: the defaults, shown again.
        Dlg.ResetClick();
        // After the reset the type is off and the object name on, which is why the sample below
        // has the braces but no brackets.
        EXPECT_FALSE(Dlg.FieldsType().Checked());
        EXPECT_TRUE(Dlg.FieldsObjectName().Checked());
        EXPECT_EQ(Dlg.FieldSample(), "DEPTNO{Query1DEPTNO}");
        EXPECT_EQ(Captions(Dlg.CurrCtrlList()).size(), 6u);
        return mrOk;
    });
    // Closing with OK saved the reset values, so nothing is left pending.
    EXPECT_FALSE(Config->Modified());
}

// Dropping the changes reloads the lists exactly as the file holds them, whatever the
// dialog did to the memory copy first.
TEST_F(VtrPreferencesTest, DroppedChangesLeaveTheListsAsTheFileSays) {
    // A file that holds one group only: the others have no item at all, not even "None".
    String Sections;
    // The three personalities get the same sections, so the test does not depend on which of them
    // is active.
    for (const char* Name : {"prVCL", "prCLR", "prCLX"})
        Sections += String("<") + Name +
                    "><DatasetSection Grid=\"TDBGrid\" DefaultClass=\"TDBGrid\"/><FieldSection>"
                    "<ftString><CtrlClassNames DBEdit=\"TDBEdit\"/></ftString></FieldSection></" +
                    Name + ">";
    WriteFileBytes(Config->ConfigFileName(),
                   "<Vantor><Preferences><GroupMode>0</GroupMode></Preferences><CustomizeSection>" +
                       Sections + "</CustomizeSection></Vantor>");
    Config->Load();
    // Checks the starting point: group 3 really is empty. A list that gained even a "None" from
    // the dialog would then show in the dump.
    ASSERT_EQ(Config->GetCurrentPersonality().GetFieldCtrlCount(3), 0);
    // The dump is taken from the configuration in memory right after loading and is what both
    // cases must come back to.
    const String Before = DumpConfiguration(*Config);
    const struct {
        const char* Name;
        std::function<TModalResult(TfmPreferences&)> Script;
    } Cases[] = {
        {"reset",
         [](TfmPreferences& Dlg) {
             Dlg.ResetClick();
             return mrCancel;
         }},
        {"visit every group",
         [](TfmPreferences& Dlg) {
             // Selecting a node makes the dialog show its lists, so this walks through the empty
             // groups too.
             for (int32_t I = 0; I < Dlg.ComponentTypes().Items().Count(); ++I)
                 Dlg.ComponentTypes().SetSelected(Dlg.ComponentTypes().Items()[I]);
             // Acts on whichever node the loop selected last.
             Dlg.AddControls({"TDBEdit"});
             Dlg.ResetClick();
             return mrCancel;
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sink->QueueAnswer(IDNO);
        Show(-1, Case.Script);
        // Any entry the dialog added to a group that the file leaves empty would make the dumps
        // differ.
        EXPECT_EQ(DumpConfiguration(*Config), Before);
    }
}

// The list headers and the options page's labels, as a renderer reads them.
TEST_F(VtrPreferencesTest, FixedTextsOfBothPages) {
    Show(FtString, [](TfmPreferences& Dlg) {
        std::vector<String> Texts;
        // The labels come in a fixed order, the first page's two headers before those of the
        // options page.
        for (const TSimControl* Label : Dlg.FixedTexts()) {
            EXPECT_NE(Label->Parent(), nullptr);
            Texts.push_back(VarToStr(Label->GetProp("Caption")));
        }
        // The trailing space of "Fields " belongs to the text and is compared with it.
        EXPECT_EQ(Texts, (std::vector<String>{"List of assigned DB Controls",
                                              "List of DB Controls installed in IDE", "Fields ",
                                              "Sample:", "Data Fields", "Sample:"}));
        return mrCancel;
    });
}

TEST_F(VtrPreferencesTest, FirstColumnClickSortsDescendingOneDirectionForBoth) {
    Show(FtString, [](TfmPreferences& Dlg) {
        Dlg.ColumnClick(Dlg.CurrCtrlList(), 0);
        // In descending order "None" ends up last simply because N sorts before T.
        EXPECT_EQ(Captions(Dlg.CurrCtrlList()),
                  (std::vector<String>{"TDBText", "TDBRichEdit", "TDBMemo", "TDBEdit",
                                       "TDBComboBox", "None"}));
        // The mark travels with its row, from 0 to 3.
        EXPECT_EQ(Marks(Dlg.CurrCtrlList())[3], "<Default>");
        // The other list shares the direction: its first click sorts ascending.
        Dlg.ColumnClick(Dlg.AviableCtrlList(), 0);
        EXPECT_EQ(Captions(Dlg.AviableCtrlList()),
                  (std::vector<String>{"TDBCheckBox", "TDBEdit", "TDBLookupComboBox"}));
        return mrCancel;
    });
}

TEST_F(VtrPreferencesTest, DoubleClicksDragsAndKeys) {
    const bool Saved = Show(-1, [](TfmPreferences& Dlg) {
        TListView& Assigned = Dlg.CurrCtrlList();
        TListView& Installed = Dlg.AviableCtrlList();
        // The target comes first and the source second. Dropping installed controls on the
        // assigned list is allowed, dragging the assigned list onto itself is not.
        EXPECT_TRUE(Dlg.DragOver(Assigned, Installed));
        EXPECT_FALSE(Dlg.DragOver(Assigned, Assigned));
        Dlg.DblClick(Assigned, Assigned.Item(1));
        // A double click on an assigned row makes it the default.
        EXPECT_EQ(Marks(Assigned), (std::vector<String>{"", "<Default>", "", "", ""}));
        Dlg.RemoveControls({"TDBGrid"});
        EXPECT_EQ(Captions(Assigned),
                  (std::vector<String>{"TZrDBGrid", "TDBCtrlGrid", "None", "Details"}));
        // DragDrop takes the rows selected in the source list, so one has to be selected first.
        Installed.Item(0)->SetSelected(true);
        Dlg.DragDrop(Assigned, Installed);
        // The dropped control goes in before "None" and not at the end, just as AddControls does.
        EXPECT_EQ(Captions(Assigned),
                  (std::vector<String>{"TZrDBGrid", "TDBCtrlGrid", "TDBGrid", "None", "Details"}));
        // Clicking empty space keeps the focused item selected.
        Dlg.SetDefaultControl("TZrDBGrid");
        // Clears the selection, so the one found afterwards must come from the click on empty
        // space.
        for (int32_t I = 0; I < Assigned.Count(); ++I)
            Assigned.Item(I)->SetSelected(false);
        Dlg.ClickEmpty(Assigned);
        EXPECT_EQ(Assigned.SelCount(), 1);
        EXPECT_EQ(Assigned.Selected()->Caption(), "TZrDBGrid");
        Dlg.KeyPress(13);
        return mrNone;
    });
    EXPECT_TRUE(Saved);
    // Enter saved the default that was set last, not the one chosen by the double click.
    EXPECT_NE(CfgBytes().find("DefaultClass=\"TZrDBGrid\""), String::npos);
}

// Kept changes reach the wrappers of the dataset list; dropped ones do not.
TEST_F(VtrAttrTest, PreferencesTellTheDataSetListWhatTheyKeep) {
    List->IntfRegisterConfigurationService(VtrConfigurationService());
    List->BuildDataSetList(true);
    TDataSetAttr* Attr = List->GetDataSetAttrByObj(Component<TComponent>("Form1.Query2"));
    ASSERT_NE(Attr, nullptr);
    // Makes the wrapper take its control class from the configuration, which gives the default
    // TDBGrid to compare with.
    Attr->EnumDBControlList(false);
    EXPECT_EQ(Attr->CtrlClassName(), "TDBGrid");
    // Keeps the handler found here. The second handler is set without keeping the returned one, so
    // Previous still holds the right one to restore at the end.
    TModalHandler Previous = TForm::SetGlobalModalHandler([](TForm& Form) {
        dynamic_cast<TfmPreferences&>(Form).SetDefaultControl("TZrDBGrid");
        return mrOk;
    });
    // The third member hands the dataset list to the dialog, and through it the wrapper learns of
    // the new default.
    EXPECT_TRUE(ShowVtrPreferences(-1, {nullptr, nullptr, List.Get()}));
    EXPECT_EQ(Attr->CtrlClassName(), "TZrDBGrid");

    auto Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope Scope(Sink);
    // Only the second dialog asks a question, since it is cancelled with a change pending.
    Sink->QueueAnswer(IDNO);
    TForm::SetGlobalModalHandler([](TForm& Form) {
        dynamic_cast<TfmPreferences&>(Form).SetDefaultControl("TDBCtrlGrid");
        return mrCancel;
    });
    EXPECT_FALSE(ShowVtrPreferences(-1, {nullptr, nullptr, List.Get()}));
    TForm::SetGlobalModalHandler(Previous);
    // Still the class kept by the first dialog; TDBCtrlGrid was dropped with the answer "No".
    EXPECT_EQ(Attr->CtrlClassName(), "TZrDBGrid");
}

} // namespace
} // namespace zemfa::test
