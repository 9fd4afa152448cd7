/*
 * Drives the tool window as a user would: a test clicks a tree node, opens a menu or executes an
 * action, calls Settle, and then looks at the tree, the model's wrappers, the designer or the
 * recorded message boxes. Commands can replace nodes, so nodes are looked up again by name after
 * Settle instead of being reused. Menus are compared as lines of text, the node's own commands
 * joined to a tail shared by the window's menus. Other tests compare random edits with a full sort
 * and check what happens when a save or a deletion is refused.
 */
#include "VtrWindowFixture.h"

#include "rtl/ScopeGuard.h"
#include "vantor/VtrMenus.h"
#include "vantor/VtrPreferences.h"
#include "winsim/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/stat.h>

namespace zemfa::test {
namespace {

// The window's own commands that every context menu ends with, in the current state.
const std::vector<String> WindowTail = {"Group by",
                                        "  [x] No grouping",
                                        "  Group DataSets by Form",
                                        "  Group DataSets by Connection",
                                        "-",
                                        "Stay on Top",
                                        "Hide",
                                        "Help",
                                        "[x] Dockable",
                                        "-",
                                        "Options"};

// Adds a component editor for TJexQuery to the window fixture. Its verbs do nothing but write to
// Verbs, so a test can read which were run and in what order.
class VtrCommandsTest : public VtrWindowTest {
protected:
    VtrCommandsTest() {
        // Query components get an editor with a verb the window leaves out and a verb
        // with sub-verbs.
        Ide.Services().RegisterComponentEditor(
            "TJexQuery",
            {{"Fields Editor...", {}, [this](TComponent*, int32_t) { Verbs.push_back("fields"); }},
             {"Show in Vantor", {}, [this](TComponent*, int32_t) { Verbs.push_back("show"); }},
             {"Execute", {"Now", "Later"}, [this](TComponent*, int32_t Sub) {
                  // Sub is the index of the sub-verb, or -1 when the verb itself is run.
                  Verbs.push_back("execute " + std::to_string(Sub));
              }}});
        // Opened last, so the editor is already registered when the sample's queries appear.
        OpenSample();
    }

    // The first node of that kind below Parent (anywhere when nullptr).
    TTreeNode* NodeOfKind(TNodeDataType Kind, TTreeNode* Parent = nullptr) const {
        // GetNext walks the whole tree in display order and does not stop at the end of a branch,
        // hence the check below that leaves once a node is no longer under Parent.
        for (TTreeNode* N = Parent != nullptr ? Parent->GetFirstChild()
                                              : Tree().Items().GetFirstNode();
             N != nullptr; N = N->GetNext()) {
            if (Parent != nullptr && !N->HasAsParent(Parent)) break;
            // Nodes may carry no data, and that has to be ruled out before the type is read.
            if (TVtrTreeView::NodeData(N) != nullptr && TVtrTreeView::NodeType(N) == Kind) return N;
        }
        // Records a failure without ending the test and returns nullptr, so callers that go on to
        // use the node check it first.
        ADD_FAILURE() << "no node of kind " << int(Kind) << "\n" << DumpTree();
        return nullptr;
    }
    // Goes through the tree on each call, so it does not hold on to a node that a command has
    // replaced.
    TDataSetAttr* Query1() const {
        return TVtrTreeView::NodeData(Node("Form1.Query1"))->DataAs<TDataSetAttr>();
    }
    // Opens the control menu of the node through its item button.
    TPopupMenu* ControlMenu(TTreeNode* N) {
        // The tree has one item button, so the node is clicked first to make it the one that the
        // button serves.
        Click(N);
        EXPECT_TRUE(Tree().ItemButton().Click());
        return Window->ItemMenu();
    }
    // Accepts a null menu and reports the caption as not found, but callers then use the result
    // without another check.
    static TMenuItem* Item(TPopupMenu* Menu, const String& Caption) {
        TMenuItem* Found = Menu != nullptr ? Menu->Items().Find(Caption) : nullptr;
        EXPECT_NE(Found, nullptr) << Caption;
        return Found;
    }

    std::vector<String> Verbs;
};

// Head is taken by value, so the caller's list stays unchanged.
std::vector<String> Joined(std::vector<String> Head, const std::vector<String>& Tail) {
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
}

TEST_F(VtrCommandsTest, ContextMenusListTheNodesCommandsBeforeTheWindowsOwn) {
    // Looked up below Query1, so that the field definition in the first case comes from this
    // dataset and not from one further up.
    TTreeNode* Fields = Child(Node("Form1.Query1"), "Fields");
    const struct {
        const char* What;
        TTreeNode* Node;
        std::vector<String> Head;
    } Cases[] = {
        {"field definition",
         NodeOfKind(ndtFieldDef, Fields),
         {"Create field", "-", "Add all fields", "New field", "-"}},
        {"field", NodeOfKind(ndtField), {"Delete field", "-"}},
        {"Fields", Fields, {"Add all fields", "New field", "-", "Describe fields"}},
        {"root", Tree().Items().GetFirstNode(), {}},
    };
    // The root has an empty head: its menu consists of the window's commands alone.
    for (const auto& Case : Cases) {
        TPopupMenu* Menu = RightClick(Case.Node);
        // Stops on a wrong or null menu before it is dereferenced.
        ASSERT_EQ(Menu, Window->PopupMenu()) << Case.What;
        EXPECT_EQ(MenuLines(Menu->Items()), Joined(Case.Head, WindowTail)) << Case.What;
    }
}

// The component's verbs come first (the window's own verb left out), then a line, then
// the window's commands; each verb item runs its own verb.
TEST_F(VtrCommandsTest, DataSetMenuMergesTheComponentsVerbsWithTheWindowsCommands) {
    TPopupMenu* Menu = RightClick(Node("Form1.Query1"));
    ASSERT_NE(Menu, nullptr);
    // A component's node gets a different menu object from the one used for fields and the root.
    EXPECT_EQ(Menu, Window->LocalMenu());
    // "Show in Vantor" was registered but is absent here, and the two sub-verbs of "Execute"
    // appear indented below it.
    EXPECT_EQ(MenuLines(Menu->Items()),
              Joined({"Fields Editor...", "Execute", "  Now", "  Later", "-", "Describe fields",
                      "Preview Data", "Show Form"},
                     WindowTail));
    // Items(1) is "Later", which has to arrive at the editor as sub-verb 1.
    ASSERT_TRUE(Item(Menu, "Execute")->Items(1)->Click());
    ASSERT_TRUE(Item(RightClick(Node("Form1.Query1")), "Fields Editor...")->Click());
    // Two items were clicked but three runs are recorded, because "Execute" is also run with -1
    // ahead of its sub-verb.
    EXPECT_EQ(Verbs, (std::vector<String>{"execute -1", "execute 1", "fields"}));
    EXPECT_EQ(Tree().GetSelectedNode(), Node("Form1.Query1"));
    // A blank node other than "Fields" has no menu at all.
    TTreeNode* Form = Node("Form1.Query1");
    EXPECT_EQ(RightClick(Tree().Items().GetFirstNode()), Window->PopupMenu());
    Tree().ClickNode(Form, TVtrMouseButton::mbRight, 0);
    EXPECT_NE(Window->ContextPopup({1, 1}), Window->PopupMenu());
}

TEST_F(VtrCommandsTest, ControlMenuListsTheClassesWithTheCurrentOneChecked) {
    TDataSetAttr* Attr = Query1();
    TPopupMenu* Menu = ControlMenu(Node("Form1.Query1"));
    ASSERT_NE(Menu, nullptr);
    TMenuItemList Choices;
    // The expected lines are built from the wrapper's own choices, so the test follows the
    // configured controls instead of repeating them.
    Attr->IntfGetCtrlMenu(Choices);
    ASSERT_GT(Choices.Count(), 2);
    std::vector<String> Expected;
    for (int32_t I = 0; I < Choices.Count(); ++I) {
        const String ClassName = Choices.InternalGetClassNames(I);
        // The current choice is recognised by its control index, which each menu item carries as
        // its tag.
        Expected.push_back((Choices.GetTag(I) == Attr->IntfGetCtrlIndex() ? "[x] " : "") +
                           ClassName);
        EXPECT_EQ(Menu->Items().Items(I)->Tag(), Choices.GetTag(I)) << ClassName;
    }
    Expected.push_back("-");
    Expected.push_back("Customize");
    EXPECT_EQ(MenuLines(Menu->Items()), Expected);
    // Guards the expectation itself: if no choice or several matched the current index, comparing
    // the lines alone would not reveal it.
    EXPECT_EQ(std::count_if(Expected.begin(), Expected.end(),
                            [](const String& L) { return L.rfind("[x] ", 0) == 0; }),
              1);
    const int32_t Count = Menu->Items().Count();
    // The separator has -1 and "Customize" a reserved index, so the tag alone tells them from the
    // classes above.
    EXPECT_EQ(Menu->Items().Items(Count - 2)->Tag(), -1);
    EXPECT_EQ(Menu->Items().Items(Count - 1)->Tag(), VtrCtrlIndexCustomize);
    EXPECT_EQ(Menu->Images()->Width(), 16);
}

TEST_F(VtrCommandsTest, ChoosingNoneShowsItInTheStatusBar) {
    TDataSetAttr* Attr = Query1();
    ASSERT_TRUE(Item(ControlMenu(Node("Form1.Query1")), "None")->Click());
    EXPECT_EQ(Window->StatusBar().Panel(0).Text, "Drag'n'Drop control: <None>");
    // A special choice is shown in angle brackets in the status bar.
    EXPECT_EQ(Attr->IntfGetCtrlIndex(), CtrlIndexNone);
    EXPECT_EQ(Attr->IntfGetCtrlCreationMode(), ccmNone);
    // The menu is opened again to see that the check mark has moved to the new choice.
    EXPECT_TRUE(Item(ControlMenu(Node("Form1.Query1")), "None")->Checked());
}

// "Customize" chooses no control: it opens the preferences and the creation mode and the
// choice stay as the user left them.
TEST_F(VtrCommandsTest, CustomizeOpensThePreferencesAndKeepsTheMode) {
    TDataSetAttr* Attr = Query1();
    // Chooses something special first, so that a "Customize" that reset the mode or the choice
    // would be noticed.
    ASSERT_TRUE(Item(ControlMenu(Node("Form1.Query1")), "Details")->Click());
    ASSERT_EQ(Attr->IntfGetCtrlCreationMode(), ccmDetails);
    std::vector<String> Opened;
    TModalHandler Previous = TForm::SetGlobalModalHandler([&](TForm& Form) {
        Opened.push_back(Form.Caption());
        EXPECT_NE(dynamic_cast<TfmPreferences*>(&Form), nullptr);
        return mrCancel;
    });
    // The handler refers to Opened, a local of this test. The guard is declared after Opened and
    // so takes the handler out before that goes away, also when an ASSERT returns early.
    TScopeGuard Restore([&] { TForm::SetGlobalModalHandler(Previous); });
    ASSERT_TRUE(Item(ControlMenu(Node("Form1.Query1")), "Customize")->Click());
    // One dialog and no more, although the click also passes through the code that handles the
    // choices.
    EXPECT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Attr->IntfGetCtrlCreationMode(), ccmDetails);
    EXPECT_EQ(Attr->IntfGetCtrlIndex(), CtrlIndexDetails);
    EXPECT_EQ(Window->StatusBar().Panel(0).Text, "Drag'n'Drop control: <Details>");
}

TEST_F(VtrCommandsTest, ScanAllReadsClosedFormsOnceAndSwitchesBackOff) {
    Ide.CloseFile("Unit2.pas");
    Settle();
    Window->acRefresh->Execute();
    // The refresh drops the form of the closed unit, which shows that the scan below really has to
    // read it.
    EXPECT_EQ(Tree().FindNodeByName("Form2.Orders"), nullptr) << DumpTree();
    Window->acScanAll->Execute();
    EXPECT_NE(Tree().FindNodeByName("Form2.Orders"), nullptr) << DumpTree();
    // The scan switches the preference on for itself only; left on, later refreshes would go on
    // reading closed forms.
    EXPECT_EQ(Config->GetPreferences().GetValueByName("ScanAllForms"), "False");
}

TEST_F(VtrCommandsTest, AddAllFieldsReplacesTheDefinitionsByFields) {
    Click(Child(Node("Form1.Query1"), "Fields"));
    Window->acAddAllField->Execute();
    Settle();
    // Both definitions of Query1 have become fields, and the two checks below make sure that no
    // definition node remains beside them.
    EXPECT_EQ(Query1()->IntfGetFieldCount(), 2);
    // Fetched anew, since the node clicked above may have been replaced.
    TTreeNode* Fields = Child(Node("Form1.Query1"), "Fields");
    ASSERT_EQ(Fields->Count(), 2) << DumpTree();
    EXPECT_EQ(TVtrTreeView::NodeType(Fields->Item(0)), ndtField);
    EXPECT_EQ(TVtrTreeView::NodeType(Fields->Item(1)), ndtField);
}

// The definition's control choice goes over to its new field, whose node is selected once
// the model reports it.
TEST_F(VtrCommandsTest, CreateFieldTurnsTheDefinitionIntoAFieldAndSelectsIt) {
    TTreeNode* Fields = Child(Node("Form1.Query1"), "Fields");
    TTreeNode* Def = NodeOfKind(ndtFieldDef, Fields);
    ASSERT_NE(Def, nullptr);
    auto* DefAttr = TVtrTreeView::NodeData(Def)->DataAs<TCustomComponentAttr>();
    Click(Def);
    // Set before the field is created, so that the value found on the new field can only have come
    // from the definition.
    DefAttr->IntfSetCtrlIndex(CtrlIndexNone);
    // Taken beforehand, because the definition's wrapper need not exist any more once the field
    // does.
    const String Name = dynamic_cast<IVtrFieldDefAttr*>(DefAttr)->GetDisplayName(true);
    Window->acCreateField->Execute();
    Settle();
    auto* Field = dynamic_cast<TCustomComponentAttr*>(Query1()->IntfFieldByName(Name, smFieldName));
    ASSERT_NE(Field, nullptr) << DumpTree();
    EXPECT_EQ(Field->IntfGetCtrlIndex(), CtrlIndexNone);
    TTreeNode* Selected = Tree().GetSelectedNode();
    ASSERT_NE(Selected, nullptr) << DumpTree();
    EXPECT_EQ(TVtrTreeView::NodeData(Selected)->DataAs<TCustomComponentAttr>(), Field);
    // The wish to select the new node is held until the model reports the field, and must be
    // cleared once it is fulfilled.
    EXPECT_FALSE(Window->NeedSelectNode());
}

TEST_F(VtrCommandsTest, DeletingSelectedFieldsLeavesTheirNeighbourSelected) {
    Click(Child(Node("Form1.Query1"), "Fields"));
    Window->acAddAllField->Execute();
    Settle();
    TTreeNode* Fields = Child(Node("Form1.Query1"), "Fields");
    ASSERT_EQ(Fields->Count(), 2);
    // Deletes the second of two fields, so the one neighbour left is the first.
    Click(Fields->Item(1));
    Window->acDeleteField->Execute();
    Settle();
    EXPECT_EQ(Query1()->IntfGetFieldCount(), 1);
    Fields = Child(Node("Form1.Query1"), "Fields");
    ASSERT_NE(Fields, nullptr);
    // The freed field's node went with it: no node stands for a deleted wrapper.
    for (TTreeNode* N = Tree().Items().GetFirstNode(); N != nullptr; N = N->GetNext()) {
        // The order of the tests matters: the data is checked for null before the type is read,
        // and only field nodes are of interest.
        if (TVtrTreeView::NodeData(N) == nullptr || TVtrTreeView::NodeType(N) != ndtField) continue;
        EXPECT_FALSE(TVtrTreeView::NodeData(N)->DataAs<TCustomComponentAttr>()->IsDeleted())
            << N->Text() << "\n"
            << DumpTree();
    }

    ASSERT_NE(Tree().GetSelectedNode(), nullptr);
    // A parent of "Fields" means that a field is selected and not the "Fields" node itself.
    EXPECT_EQ(Tree().GetSelectedNode()->Parent(), Fields) << DumpTree();
}

// Query2 is shown twice, as itself and as the master of Query1, which sorts first: a new
// field reaches both nodes, and the one under the dataset's own node is selected.
TEST_F(VtrCommandsTest, NewFieldsReachEveryNodeOfADataSetShownTwice) {
    auto* Query2 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query2"));
    ASSERT_NE(Query2, nullptr);
    Query2->FieldDefs().Add("ID", ftInteger);
    Query2->FieldDefs().Add("AMOUNT", ftFloat);
    Query2->FieldDefs().Add("NOTE", ftString, 10);
    // A data source on Query2 becomes the master source of Query1, which gives Query2 its second
    // node under "Master DataSet".
    Ide.InsertComponent("Form1", "TJexDataSource", "Source2", {"DataSet=Query2"});
    Ide.SetProperty("Form1.Query1", "MasterSource", "Source2");
    List()->BuildDataSetList(true);
    Settle();
    // Searches the root's direct children, since a search by name through the whole tree could
    // meet the copy under Query1 first.
    auto OwnNode = [&] { return Child(Tree().Items().GetFirstNode(), "Form1.Query2"); };
    TTreeNode* Own = OwnNode();
    TTreeNode* AsMaster = Child(Child(Node("Form1.Query1"), "Master DataSet"), "Form1.Query2");
    ASSERT_NE(AsMaster, nullptr);
    // Collects persistent fields and leaves definitions out. A dataset without a "Fields" node
    // gives an empty list.
    auto FieldTexts = [&](TTreeNode* DataSetNode) {
        std::vector<String> Result;
        TTreeNode* Fields = Tree().FindChildNodeByName(DataSetNode, "Fields");
        for (TTreeNode* N = Fields != nullptr ? Fields->GetFirstChild() : nullptr; N != nullptr;
             N = N->GetNextSibling())
            if (TVtrTreeView::NodeType(N) == ndtField) Result.push_back(N->Text());
        return Result;
    };
    TTreeNode* Def = NodeOfKind(ndtFieldDef, Child(Own, "Fields"));
    ASSERT_NE(Def, nullptr);
    Click(Def);
    Window->acCreateField->Execute();
    Settle();
    Own = OwnNode();
    AsMaster = Child(Child(Node("Form1.Query1"), "Master DataSet"), "Form1.Query2");
    // One field was there before and one was just created, which makes 2.
    EXPECT_EQ(FieldTexts(Own).size(), 2u) << DumpTree();
    EXPECT_EQ(FieldTexts(AsMaster), FieldTexts(Own)) << DumpTree();
    ASSERT_NE(Tree().GetSelectedNode(), nullptr);
    // Two levels up from a field, past "Fields", stands the dataset's node; it must be the own one
    // and not the copy.
    EXPECT_EQ(Tree().GetSelectedNode()->Parent()->Parent(), Own) << DumpTree();
    Click(Child(Own, "Fields"));
    Window->acAddAllField->Execute();
    Settle();
    Own = OwnNode();
    AsMaster = Child(Child(Node("Form1.Query1"), "Master DataSet"), "Form1.Query2");
    // Now the three definitions added above have their fields, and the copy must show the same
    // ones in the same order.
    EXPECT_EQ(FieldTexts(Own).size(), 3u) << DumpTree();
    EXPECT_EQ(FieldTexts(AsMaster), FieldTexts(Own)) << DumpTree();
}

// The designer announces the freed field: its node goes, nothing deleted stays selected.
TEST_F(VtrCommandsTest, DeletedFieldLeavesNoNodeBehind) {
    TTreeNode* Fields = Child(Node("Form1.Query2"), "Fields");
    ASSERT_NE(Fields, nullptr);
    TTreeNode* Field = NodeOfKind(ndtField, Fields);
    ASSERT_NE(Field, nullptr);
    // Copied now, since the node is gone after the deletion and could not be asked for its text.
    const String Text = Field->Text();
    Click(Field);
    Window->acDeleteField->Execute();
    Settle();
    EXPECT_EQ(Tree().FindNodeByName(Text), nullptr) << DumpTree();
    // Sweeps the whole tree and not just the dataset, because the same field may stand under more
    // than one node.
    for (TTreeNode* N = Tree().Items().GetFirstNode(); N != nullptr; N = N->GetNext()) {
        auto* Attr = TVtrTreeView::NodeData(N) != nullptr
                         ? TVtrTreeView::NodeData(N)->DataAs<TCustomComponentAttr>()
                         : nullptr;
        EXPECT_TRUE(Attr == nullptr || !Attr->IsDeleted()) << N->Text() << "\n" << DumpTree();
    }
}

// Inserts, renames and deletes place each changed node where a full sort of the tree
// would put it, in every grouping.
TEST_F(VtrWindowTest, ChangedNodesStandWhereAFullSortPutsThem) {
    OpenSample();
    // A fixed seed repeats the same run, so the step named in a failure can be reached again.
    std::mt19937 Random(48);
    std::vector<String> Made;
    int32_t Serial = 0;
    // Gives an index from 0 to Count - 1. Count must not be 0, as the subtraction would wrap
    // around.
    auto Pick = [&Random](size_t Count) {
        return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, Count - 1)(Random));
    };
    for (const TGroupMode Mode : {gmNone, gmForm, gmSession}) {
        Window->SetGroupMode(Mode);
        for (int32_t Step = 0; Step < 40; ++Step) {
            // With nothing made yet there is nothing to rename or delete, so the step inserts;
            // otherwise the three actions are equally likely.
            const int32_t Action = Made.empty() ? 0 : static_cast<int32_t>(Pick(3));
            if (Action == 0) {
                const String Form = Pick(2) == 0 ? "Form1" : "Form2";
                static const char* const Stems[] = {"Alpha", "beta", "Query", "zeta", "Mid"};
                // The stems mix upper and lower case to try the sort's comparison. The serial
                // after the "x" keeps names apart when the random number repeats: "beta417x3" and
                // "beta417x9" are two components.
                const String Name =
                    Stems[Pick(5)] + std::to_string(Pick(1000)) + "x" + std::to_string(++Serial);
                // About half of the queries on Form1 get a connection and the others none, so
                // grouping by session has both kinds to place.
                Ide.InsertComponent(Form, "TJexQuery", Name,
                                    Form == "Form1" && Pick(2) == 0
                                        ? std::vector<String>{"Connection=Conn1"}
                                        : std::vector<String>{});
                Made.push_back(Form + "." + Name);
            } else if (Action == 1) {
                const size_t At = Pick(Made.size());
                const String Form = Made[At].substr(0, Made[At].find('.'));
                // A leading "a" or "Z" tends to send the renamed node far from where it stood,
                // which is the harder case for placing it.
                const String Name = (Pick(2) == 0 ? "a" : "Z") + std::to_string(++Serial);
                Ide.RenameComponent(Made[At], Name);
                // Keeps the list in step with the designer, since later steps rename and delete by
                // these paths.
                Made[At] = Form + "." + Name;
            } else {
                const size_t At = Pick(Made.size());
                Ide.DeleteComponents({Made[At]});
                Made.erase(Made.begin() + static_cast<std::ptrdiff_t>(At));
            }
            Settle();
            // The dump has to be taken before Sort. If the node was placed correctly, sorting
            // changes nothing and both dumps are equal.
            const String Placed = DumpTree();
            Tree().Sort();
            ASSERT_EQ(Placed, DumpTree()) << "grouping " << int(Mode) << ", step " << Step;
        }
    }
}

// A field definition is selected in the designer as the persistent object it is (no
// component), alone or added to the selection, and the designer is marked modified.
TEST_F(VtrCommandsTest, FieldDefinitionIsSelectedInTheDesigner) {
    TTreeNode* Def = NodeOfKind(ndtFieldDef, Child(Node("Form1.Query1"), "Fields"));
    ASSERT_NE(Def, nullptr);
    auto* DefIntf = dynamic_cast<IVtrFieldDefAttr*>(
        TVtrTreeView::NodeData(Def)->DataAs<TCustomComponentAttr>());
    ASSERT_NE(DefIntf, nullptr);
    const String Name = DefIntf->GetDisplayName(true);
    // Another component is selected first, so that adding and replacing give different results.
    Ide.Select({"Form1.Query2"});
    // Forgets the events up to here, so a "modified" found later stems from selecting the
    // definition.
    Ide.ClearEvents();
    // With true the definition joins Query2 in the selection; with false, further down, it
    // replaces what was selected.
    List()->SelectFieldDefs(DefIntf, true);
    EXPECT_EQ(Ide.DumpSelection(), "selection Form1 [Query2, Query1.FieldDefs[" + Name + "]]\n");
    List()->SelectFieldDefs(DefIntf, false);
    EXPECT_EQ(Ide.DumpSelection(), "selection Form1 [Query1.FieldDefs[" + Name + "]]\n");
    bool Modified = false;
    for (const auto& E : Ide.Events())
        Modified = Modified || E.Text == "designer Form1 modified";
    EXPECT_TRUE(Modified);
    // The model hears the designer's selection without failing on the definition.
    Settle();
    EXPECT_NE(Tree().Items().GetFirstNode(), nullptr);
}

// A grouping click saves at once: a file it cannot write is logged and shown, and the
// mode holds in memory.
TEST_F(VtrWindowTest, GroupingSaveThatFailsIsLoggedAndShown) {
    OpenSample();
    const String File = Config->ConfigFileName();
    ASSERT_EQ(std::remove(File.c_str()), 0);
    // A directory under the file's name cannot be opened for writing, so the save that the click
    // triggers fails.
    ASSERT_EQ(::mkdir(File.c_str(), 0755), 0);
    TScopeGuard Tidy([&] { ::rmdir(File.c_str()); });
    auto Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope Scope(Sink);
    TakeVtrLogLines();
    EXPECT_NO_THROW(Window->GroupingButton()->Click());
    // The first click moves on from no grouping to grouping by form, and the failed save does not
    // take that back.
    EXPECT_EQ(Window->GetGroupMode(), gmForm);
    // The preference holds the mode as a number, here "1" for gmForm.
    EXPECT_EQ(Config->GetPreferences().GetValueByName("GroupMode"), "1");
    ASSERT_EQ(Sink->Shown().size(), 1u);
    EXPECT_EQ(Sink->Shown()[0].Flags, MB_OK | MB_ICONERROR);
    const auto Lines = TakeVtrLogLines();
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "TVtrToolWindow.InitGroupAction - failed!"),
              Lines.end());
}

// A field of the ancestor form cannot go: the environment says so and the node stays.
TEST_F(VtrWindowTest, AnInheritedFieldIsNotDeleted) {
    Ide.OpenProject(TestDataPath("vantor/data/Project1.dpr"));
    Ide.OpenFile("Unit1.pas");
    Ide.OpenFile("Unit2.pas");
    Settle();
    auto Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope Scope(Sink);
    TTreeNode* Fields = Child(Node("Form2.Query2"), "Fields");
    ASSERT_NE(Fields, nullptr);
    // Taken before the attempt, as the refused deletion must leave the same number of fields.
    const int32_t Count = Fields->Count();
    TTreeNode* Field = Fields->GetFirstChild();
    const String Text = Field->Text();
    Click(Field);
    Window->acDeleteField->Execute();
    Settle();
    // One message for one refused field; a second box would mean that the refusal was reported
    // twice.
    ASSERT_EQ(Sink->Shown().size(), 1u);
    EXPECT_EQ(Sink->Shown()[0].Text, SCantDeleteAncestor);
    EXPECT_EQ(Sink->Shown()[0].Flags, MB_OK | MB_ICONERROR);
    Fields = Child(Node("Form2.Query2"), "Fields");
    EXPECT_EQ(Fields->Count(), Count);
    // Compared through a fresh lookup by text, so the check holds even if the nodes were rebuilt
    // in between.
    EXPECT_EQ(Tree().GetSelectedNode(), Child(Fields, Text));
}

} // namespace
} // namespace zemfa::test
