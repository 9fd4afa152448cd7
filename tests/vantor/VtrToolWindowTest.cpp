// The tool window over the sample project (two forms, the second inherited, queries with
// field definitions and persistent fields, a master link) and its tree view: searches,
// selection, the item button, sorting, moving, drag rules, grouping and its storage.
#include "vantor/VtrToolWindow.h"

#include "components/JexDataSet.h"
#include "idesim/SimIde.h"
#include "rtl/DBFields.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrFieldAttr.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrTreeView.h"
#include "widgets/Timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <unordered_map>

namespace zemfa::test {
namespace {

struct TToolWindowEnvironment {
    TToolWindowEnvironment() {
        VtrEnvironment().ProgramFolder = Dir.Path();
        VtrEnvironment().RegistryFileName = Dir.File("registry.reg");
    }
    ~TToolWindowEnvironment() { VtrEnvironment() = TVtrEnvironment(); }
    TempDir Dir;
};

std::string ReadFileText(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The texts of the selected nodes in tree order.
std::vector<String> SelectedTexts(const TVtrTreeView& Tree) {
    std::vector<String> Result;
    for (TTreeNode* N = Tree.Items().GetFirstNode(); N != nullptr; N = N->GetNext())
        if (N->Selected()) Result.push_back(N->Text());
    return Result;
}

std::vector<String> ChildTexts(const TTreeNode* Parent) {
    std::vector<String> Result;
    for (int32_t I = 0; I < Parent->Count(); ++I)
        Result.push_back(Parent->Item(I)->Text());
    return Result;
}

class VtrToolWindowTest : public ::testing::Test {
protected:
    VtrToolWindowTest() {
        Ide.SetClockHandler([this](int64_t Ms) { Clock.Advance(static_cast<uint64_t>(Ms)); },
                            [this] { return static_cast<int64_t>(Clock.Now()); });
        SetVtrConfigurationService(Config);
        Proxy = std::make_unique<TVtrApiProxy>(Ide.Services(), Config, &Clock);
    }
    ~VtrToolWindowTest() override {
        Window.reset();
        Proxy.reset();
        SetVtrConfigurationService({});
    }

    void OpenSample() {
        Window = MakeComponent<TVtrToolWindow>(Proxy.get());
        Window->Show();
        Ide.OpenProject(TestDataPath("vantor/data/Project1.dpr"), ide::SPersonalityPascal);
        Ide.OpenFile("Unit1.pas");
        Ide.OpenFile("Unit2.pas");
    }

    TVtrTreeView& Tree() const { return Window->DataSetView(); }
    TTreeNode* Top(const String& Text) const {
        TTreeNode* Node = Tree().FindChildNodeByName(Window->RootNode(), Text);
        EXPECT_NE(Node, nullptr) << Text;
        return Node;
    }
    TTreeNode* FieldsOf(const String& DataSet) const {
        return Tree().FindChildNodeByName(Top(DataSet), SFieldsNode);
    }

    TToolWindowEnvironment Environment;
    TClock Clock;
    ide::TSimIde Ide;
    TSharedRef<TVtrConfigurationService> Config = MakeSharedObject<TVtrConfigurationService>();
    std::unique_ptr<TVtrApiProxy> Proxy;
    TComponentPtr<TVtrToolWindow> Window;
};

// ---- The form ----

TEST_F(VtrToolWindowTest, FormHasItsToolbarStatusBarAndMenus) {
    OpenSample();
    EXPECT_EQ(Window->Caption(), "Vantor");
    EXPECT_EQ(Window->Width(), 334);
    EXPECT_EQ(Window->Height(), 515);
    ASSERT_EQ(Window->StatusBar().PanelCount(), 1);
    EXPECT_EQ(Window->StatusBar().Panel(0).Width, 150);
    std::vector<String> Buttons;
    for (TVtrToolButton* B : Window->ToolButtons())
        Buttons.push_back(B->Separator ? "|" : B->Name());
    EXPECT_EQ(Buttons, (std::vector<String>{"tbRefresh", "tbPreview", "|", "tbGrouping", "|",
                                            "tbPreferences"}));
    EXPECT_EQ(Window->ToolButtons()[1]->Action, Window->acScanAll);
    EXPECT_EQ(Window->GroupingButton()->ShownHint(), "Grouping mode");
    EXPECT_EQ(Window->GroupingButton()->ShownImageIndex(), 12);
    std::vector<String> Items;
    for (int32_t I = 0; I < Window->PopupMenu()->Items().Count(); ++I)
        Items.push_back(Window->PopupMenu()->Items().Items(I)->Caption());
    EXPECT_EQ(Items, (std::vector<String>{"Create field", "Delete field", "-", "Add all fields",
                                          "New field", "-", "Describe fields", "Preview Data",
                                          "Show Form", "Group by", "-", "Stay on Top", "Hide",
                                          "Help", "Dockable", "-", "Options"}));
    TMenuItem* GroupBy = Window->PopupMenu()->Items().Find("Group by");
    ASSERT_NE(GroupBy, nullptr);
    EXPECT_EQ(GroupBy->ImageIndex(), 6);
    ASSERT_EQ(GroupBy->Count(), 3);
    const TMenuItem& Grouping = Window->GroupingPopupMenu()->Items();
    ASSERT_EQ(Grouping.Count(), 3);
    EXPECT_EQ(Grouping.Items(gmNone)->Action(), Window->acGroupByNone);
    EXPECT_EQ(Grouping.Items(gmForm)->Action(), Window->acGroupByForm);
    EXPECT_EQ(Grouping.Items(gmSession)->Action(), Window->acGroupByConnection);
    // A project is open: the options may be shown.
    EXPECT_TRUE(Window->acProperties->Enabled());
}

TEST_F(VtrToolWindowTest, WithoutAProjectOnlyTheRootShows) {
    Window = MakeComponent<TVtrToolWindow>(Proxy.get());
    ASSERT_EQ(Tree().Items().Count(), 1);
    EXPECT_EQ(Window->RootNode()->Text(), "<No active projects>");
    EXPECT_EQ(Window->RootNode()->ImageIndex(), 1);
    EXPECT_FALSE(Window->acProperties->Enabled());
}

TEST_F(VtrToolWindowTest, HidingTheWindowPutsTheListToSleep) {
    OpenSample();
    TDataSetList* List = Proxy->DataSetList();
    ASSERT_NE(List, nullptr);
    Window->Hide();
    EXPECT_TRUE(List->Dormant());
    Window->Show();
    EXPECT_FALSE(List->Dormant());
}

// ---- Grouping ----

TEST_F(VtrToolWindowTest, ChoosingAGroupingSavesItAtOnce) {
    OpenSample();
    const std::string File = Environment.Dir.File("Vantor.cfg");
    struct {
        int32_t Item;
        TGroupMode Mode;
        const char* Stored;
        int32_t Image;
    } const Cases[] = {
        {gmForm, gmForm, "<GroupMode>1</GroupMode>", 10},
        {gmSession, gmSession, "<GroupMode>2</GroupMode>", 11},
        {gmNone, gmNone, "<GroupMode>0</GroupMode>", 12},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored);
        ASSERT_TRUE(Window->GroupingPopupMenu()->Items().Items(C.Item)->Click());
        EXPECT_NE(ReadFileText(File).find(C.Stored), std::string::npos);
        EXPECT_EQ(Window->GetGroupMode(), C.Mode);
        EXPECT_EQ(Window->acGroupByForm->Checked(), C.Mode == gmForm);
        EXPECT_EQ(Window->acGroupByConnection->Checked(), C.Mode == gmSession);
        EXPECT_EQ(Window->acGroupByNone->Checked(), C.Mode == gmNone);
        EXPECT_EQ(Window->GroupingButton()->ImageIndex, C.Image);
    }
    // The toolbar button steps through the groupings: none, form, session, none.
    Window->GroupingButton()->Click();
    EXPECT_EQ(Window->GetGroupMode(), gmForm);
    EXPECT_NE(ReadFileText(File).find("<GroupMode>1</GroupMode>"), std::string::npos);
}

TEST_F(VtrToolWindowTest, StoredGroupingOpensTheWindowAndABadOneOpensItUngrouped) {
    struct {
        const char* Stored;
        TGroupMode Mode;
    } const Cases[] = {{"1", gmForm},  {"2", gmSession}, {"7", gmNone},
                       {"-1", gmNone}, {"form", gmNone}, {"", gmNone}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Stored);
        Config->GetPreferences().SetValueByName("GroupMode", C.Stored);
        Config->Save();
        // A new start of the package reads the file.
        auto Fresh = MakeSharedObject<TVtrConfigurationService>();
        SetVtrConfigurationService(Fresh);
        auto Opened = MakeComponent<TVtrToolWindow>(nullptr);
        EXPECT_EQ(Opened->GetGroupMode(), C.Mode);
        EXPECT_EQ(Opened->acGroupByNone->Checked(), C.Mode == gmNone);
        EXPECT_EQ(Opened->acGroupByForm->Checked(), C.Mode == gmForm);
        EXPECT_EQ(Opened->acGroupByConnection->Checked(), C.Mode == gmSession);
    }
    SetVtrConfigurationService(Config);
}

TEST_F(VtrToolWindowTest, GroupNodesKeepUnassignedLast) {
    OpenSample();
    Window->acGroupByConnection->Execute();
    const std::vector<String> Groups = ChildTexts(Window->RootNode());
    ASSERT_FALSE(Groups.empty());
    EXPECT_EQ(Groups.back(), "{Unassigned}");
    Window->acGroupByForm->Execute();
    EXPECT_EQ(ChildTexts(Window->RootNode()), (std::vector<String>{"Form1", "Form2"}));
    // Grouped by form, datasets carry their bare names.
    EXPECT_EQ(ChildTexts(Tree().FindChildNodeByName(Window->RootNode(), "Form2")),
              (std::vector<String>{"Query1", "Query2", "Query3"}));
}

// ---- Searches ----

TEST_F(VtrToolWindowTest, SearchesByNameKindAndWrapper) {
    OpenSample();
    TVtrTreeView& T = Tree();
    TTreeNode* Root = Window->RootNode();
    TTreeNode* Q1 = Top("Form1.Query1");
    // By name: anywhere exact, among children ignoring case, from StartAt itself.
    TTreeNode* Fields = T.FindNodeByName("Fields");
    ASSERT_NE(Fields, nullptr);
    EXPECT_EQ(Fields->Parent(), Q1);
    EXPECT_EQ(T.FindNodeByName("fields"), nullptr);
    EXPECT_EQ(T.FindNodeByName("Fields", Fields), Fields);
    EXPECT_EQ(T.FindChildNodeByName(Root, "form2.QUERY3"), Top("Form2.Query3"));
    EXPECT_EQ(T.FindChildNodeByName(nullptr, "PROJECT1.dpr"), Root);
    EXPECT_EQ(T.FindChildNodeByName(Q1, "ADDR"), nullptr);
    // By kind.
    EXPECT_EQ(T.FindNodeByType(ndtFieldDef)->Parent(), Fields);
    EXPECT_EQ(T.FindNodeByType(ndtRoot, Q1), nullptr);
    EXPECT_EQ(T.FindChildNodeByType(Root, ndtDataSet), Q1);
    EXPECT_EQ(T.FindChildNodeByType(Root, ndtField), nullptr);
    // By wrapper: a dataset shown twice (itself, and as Query2's master).
    TSharedObject* Attr = TVtrTreeView::NodeData(Q1)->GetDataRef();
    EXPECT_EQ(T.FindNodeByDataRef(Attr), Q1);
    TTreeNode* AsMaster = T.FindNodeByDataRef(Attr, Q1);
    ASSERT_NE(AsMaster, nullptr);
    EXPECT_EQ(AsMaster->Parent()->Text(), "Master DataSet");
    EXPECT_EQ(T.FindNodeByDataRef(Attr, AsMaster), nullptr);
    EXPECT_EQ(T.FindNodeByDataRef(nullptr), nullptr);
    EXPECT_EQ(T.FindChildNodeByDataRef(Root, Attr), Q1);
    // Blank nodes count as number 0.
    EXPECT_EQ(T.FindChildNodeByDataRef(Q1, nullptr), Fields);
    EXPECT_EQ(T.FindNodeByData(TVtrTreeView::NodeData(AsMaster)), AsMaster);
    // Binary search among the sorted children of the first node, ignoring case.
    for (int32_t I = 0; I < Root->Count(); ++I)
        EXPECT_EQ(T.FastFindNodeByName(LowerCase(Root->Item(I)->Text())), Root->Item(I));
    EXPECT_EQ(T.FastFindNodeByName("Form1.Query15"), nullptr);
}

// ---- Selection ----

TEST_F(VtrToolWindowTest, ClicksSelectLikeTheDesigner) {
    OpenSample();
    TVtrTreeView& T = Tree();
    TTreeNode* Q2 = Top("Form1.Query2");
    TTreeNode* F0 = FieldsOf("Form1.Query2")->Item(0);
    TTreeNode* F1 = FieldsOf("Form1.Query2")->Item(1);
    const String Q = Q2->Text(), A = F0->Text(), B = F1->Text();
    T.ClickNode(Q2, TVtrMouseButton::mbLeft, 0);
    EXPECT_EQ(SelectedTexts(T), std::vector<String>{Q});
    T.ClickNode(F0, TVtrMouseButton::mbLeft, vssCtrl);
    EXPECT_EQ(SelectedTexts(T), (std::vector<String>{Q, A}));
    // A plain click on a field keeps what is selected.
    T.ClickNode(F1, TVtrMouseButton::mbLeft, 0);
    EXPECT_EQ(SelectedTexts(T), (std::vector<String>{Q, A, B}));
    // A plain click on a dataset replaces it.
    T.ClickNode(Top("Form2.Query3"), TVtrMouseButton::mbLeft, 0);
    EXPECT_EQ(SelectedTexts(T), std::vector<String>{"Form2.Query3"});
    // Shift extends as Ctrl does.
    T.ClickNode(Q2, TVtrMouseButton::mbLeft, vssShift);
    EXPECT_EQ(SelectedTexts(T), (std::vector<String>{Q, "Form2.Query3"}));
    // A right click selects only the node under the mouse.
    T.ClickNode(F1, TVtrMouseButton::mbRight, 0);
    EXPECT_EQ(SelectedTexts(T), std::vector<String>{B});
    EXPECT_EQ(T.GetSelectedNode(), F1);
}

TEST_F(VtrToolWindowTest, SelectionSurvivesARefreshByWrapper) {
    OpenSample();
    TVtrTreeView& T = Tree();
    T.ClickNode(Top("Form1.Query1"), TVtrMouseButton::mbLeft, 0);
    T.ClickNode(FieldsOf("Form1.Query2")->Item(1), TVtrMouseButton::mbLeft, vssCtrl);
    Window->DrawDataSetView(dmRefresh);
    // Query1 is shown twice (also as Query2's master): both nodes come back selected.
    std::vector<TTreeNode*> Selected;
    for (TTreeNode* N = T.Items().GetFirstNode(); N != nullptr; N = N->GetNext())
        if (N->Selected()) Selected.push_back(N);
    ASSERT_EQ(Selected.size(), 3u);
    EXPECT_EQ(Selected[0], Top("Form1.Query1"));
    EXPECT_EQ(Selected[1], FieldsOf("Form1.Query2")->Item(1));
    EXPECT_EQ(Selected[2]->Parent()->Text(), "Master DataSet");
}

TEST_F(VtrToolWindowTest, FailingChangeHandlersDoNotStopTheSelection) {
    OpenSample();
    TVtrTreeView& T = Tree();
    int32_t Calls = 0;
    T.OnBeforeChange = [&](TObject*, TTreeNode*, TTreeNode*) {
        ++Calls;
        throw std::runtime_error("before");
    };
    T.OnAfterChange = [&](TObject*, TTreeNode*, TTreeNode*) {
        ++Calls;
        throw std::runtime_error("after");
    };
    EXPECT_NO_THROW(T.SetSelected(Top("Form2.Query3")));
    EXPECT_EQ(T.GetSelectedNode(), Top("Form2.Query3"));
    EXPECT_EQ(Calls, 2);
}

// ---- The item button ----

TEST_F(VtrToolWindowTest, ItemButtonSitsAfterTheTextOrAtTheRightEdge) {
    OpenSample();
    TVtrTreeView& T = Tree();
    const TVtrItemButton& B = T.ItemButton();
    TTreeNode* F0 = FieldsOf("Form1.Query2")->Item(0);
    T.ClickNode(F0, TVtrMouseButton::mbLeft, 0);
    const TRect R = F0->DisplayRect(true);
    EXPECT_TRUE(B.Visible());
    EXPECT_EQ(B.BoundsRect(), (TRect{R.Right, R.Top - 1, R.Right + 16, R.Top + 16}));
    // A tree narrower than text and button: pushed against the right edge.
    struct {
        int32_t Width;
        bool Visible;
        int32_t Left;
    } const Cases[] = {
        {R.Right + 10, true, R.Right + 10 - 16},
        {R.Right + 16, true, R.Right},
        {R.Left + 37, true, R.Left + 21},
        // The button would cover the text's first 20 pixels: hidden.
        {R.Left + 36, false, R.Left + 20},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Width);
        T.Resize(C.Width, T.Height());
        EXPECT_EQ(B.Visible(), C.Visible);
        EXPECT_EQ(B.Left(), C.Left);
    }
    T.Resize(326, T.Height());
    EXPECT_TRUE(B.Visible());
    // Two selected nodes: no button.
    T.ClickNode(FieldsOf("Form1.Query2")->Item(1), TVtrMouseButton::mbLeft, vssCtrl);
    T.AfterItemDraw();
    EXPECT_FALSE(B.Visible());
    // Group, root and "Fields" nodes have none.
    for (TTreeNode* N : {Window->RootNode(), FieldsOf("Form1.Query2")}) {
        T.ClickNode(N, TVtrMouseButton::mbRight, 0);
        T.AfterItemDraw();
        EXPECT_FALSE(B.Visible()) << N->Text();
    }
    // A dataset has one, and its click reports the selected node.
    TTreeNode* Clicked = nullptr;
    T.OnItemButtonClick = [&](TObject*, TTreeNode* Node) { Clicked = Node; };
    T.ClickNode(Top("Form2.Query3"), TVtrMouseButton::mbLeft, 0);
    ASSERT_TRUE(T.ItemButton().Click());
    EXPECT_EQ(Clicked, Top("Form2.Query3"));
}

// ---- Sorting, images, drawing ----

TEST_F(VtrToolWindowTest, SortKeepsFieldsInFieldOrderAndTheRestAlphabetical) {
    OpenSample();
    TTreeNode* Fields = FieldsOf("Form1.Query2");
    Fields->Item(0)->SetText("zz");
    Fields->Item(1)->SetText("aa");
    Top("Form2.Query3")->SetText("A first");
    Tree().Sort();
    EXPECT_EQ(ChildTexts(Fields), (std::vector<String>{"zz", "aa"}));
    EXPECT_EQ(ChildTexts(Window->RootNode()).front(), "A first");
    const std::vector<String> Defs = ChildTexts(FieldsOf("Form1.Query1"));
    EXPECT_TRUE(std::is_sorted(Defs.begin(), Defs.end(), [](const String& A, const String& B) {
        return CompareText(A, B) < 0;
    }));
}

// The field indexes noted as a file's nodes are made are their sort keys: read once,
// with the texts. A node deleted before the sort is forgotten.
TEST_F(VtrToolWindowTest, FieldKeysNotedAsNodesAreMadeSortThem) {
    OpenSample();
    TTreeNode* Fields = FieldsOf("Form1.Query2");
    const std::vector<String> Before = ChildTexts(Fields);
    ASSERT_EQ(Before.size(), 2u);
    auto RefOf = [](TTreeNode* Node) {
        return TSharedRef<TSharedObject>::AddRefOf(TVtrTreeView::NodeData(Node)->GetDataRef());
    };
    // Read from the wrappers, "a" would come first (index 0) and "b" second.
    Tree().BeginFieldKeys();
    TTreeNode* A = Tree().AddChildNode(Fields, "a", ndtField, RefOf(Fields->Item(0)));
    Tree().NoteFieldKey(A, 9);
    TTreeNode* B = Tree().AddChildNode(Fields, "b", ndtField, RefOf(Fields->Item(1)));
    Tree().NoteFieldKey(B, 5);
    TTreeNode* Gone = Tree().AddChildNode(Fields, "gone", ndtField, RefOf(Fields->Item(1)));
    Tree().NoteFieldKey(Gone, 7);
    TVtrUtils::DeleteNode(Gone);
    const TVtrTreeView::TFieldKeys Keys = Tree().EndFieldKeys();
    EXPECT_EQ(Keys.Size(), 2u);
    ASSERT_TRUE(Keys.Contains(A) && Keys.Contains(B));
    EXPECT_EQ(*Keys.Find(A), 9);
    EXPECT_EQ(*Keys.Find(B), 5);
    // Outside Begin and End nothing is noted.
    Tree().NoteFieldKey(A, 1);
    EXPECT_EQ(Tree().EndFieldKeys().Size(), 0u);
    Tree().SortAdded({A, B}, Keys);
    EXPECT_EQ(ChildTexts(Fields), (std::vector<String>{Before[0], Before[1], "b", "a"}));
}

// A drawing reads the preferences once for a dataset's fields; each field shows them.
TEST_F(VtrToolWindowTest, FieldTextsFollowThePreferences) {
    OpenSample();
    struct {
        const char* ShowFieldType;
        const char* ShowObjectName;
        std::vector<String> Texts;
    } const Cases[] = {
        {"False", "True", {"0 - ID{Query2ID}", "1 - AMOUNT{Query2AMOUNT}"}},
        {"True", "True", {"0 - ID[Integer]{Query2ID}", "1 - AMOUNT[Float]{Query2AMOUNT}"}},
        {"True", "False", {"0 - ID[Integer]", "1 - AMOUNT[Float]"}},
        {"", "", {"0 - ID{Query2ID}", "1 - AMOUNT{Query2AMOUNT}"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(String(C.ShowFieldType) + "/" + C.ShowObjectName);
        Config->GetPreferences().SetValueByName("ShowFieldType", C.ShowFieldType);
        Config->GetPreferences().SetValueByName("ShowObjectName", C.ShowObjectName);
        Window->DrawDataSetView(dmLoad);
        EXPECT_EQ(ChildTexts(FieldsOf("Form1.Query2")), C.Texts);
    }
}

// The nodes of a wrapper follow nodes coming and going and their data changing.
TEST_F(VtrToolWindowTest, NodesOfAWrapperFollowTheNodesAndTheirData) {
    OpenSample();
    TTreeNode* Field = FieldsOf("Form1.Query2")->Item(0);
    TCustomComponentAttr* Attr = TVtrTreeView::NodeData(Field)->Wrapper();
    ASSERT_NE(Attr, nullptr);
    const int32_t Guid = Attr->GetGuid();
    auto Ref = [Attr] { return TSharedRef<TSharedObject>::AddRefOf(Attr); };
    using TNodes = std::vector<TTreeNode*>;
    EXPECT_EQ(Tree().NodesOfGuid(Guid), TNodes{Field});
    TTreeNode* Copy = Tree().AddChildNode(Window->RootNode(), "copy", ndtField, Ref());
    EXPECT_EQ(Tree().NodesOfGuid(Guid), (TNodes{Field, Copy}));
    TVtrTreeView::SetNodeData(Copy, TVtrUtils::CreateNodeData(ndtBlank, {}));
    EXPECT_EQ(Tree().NodesOfGuid(Guid), TNodes{Field});
    TVtrTreeView::SetNodeData(Copy, TVtrUtils::CreateNodeData(ndtField, Ref()));
    TVtrTreeView::SetNodeData(Copy, TVtrUtils::CreateNodeData(ndtField, Ref()));
    EXPECT_EQ(Tree().NodesOfGuid(Guid), (TNodes{Field, Copy}));
    // The data goes before the node does.
    TVtrUtils::DeleteNode(Copy);
    EXPECT_EQ(Tree().NodesOfGuid(Guid), TNodes{Field});
    TVtrUtils::DeleteNode(Field);
    EXPECT_TRUE(Tree().NodesOfGuid(Guid).empty());
}

TEST_F(VtrToolWindowTest, ImagesComeOncePerControlClassAfterTheFormsImages) {
    OpenSample();
    auto* Attr = TVtrTreeView::NodeData(Top("Form1.Query1"))->DataAs<TCustomComponentAttr>();
    const int32_t Image = Window->GetImageIndex(Attr);
    const auto& Names = Window->ImageClassNames();
    const auto It = std::find(Names.begin(), Names.end(), Attr->IntfGetCurrentCtrlClassName());
    ASSERT_NE(It, Names.end());
    EXPECT_EQ(Image, VtrFormImageCount + (It - Names.begin()));
    const size_t Count = Names.size();
    EXPECT_EQ(Window->GetImageIndex(Attr), Image);
    EXPECT_EQ(Names.size(), Count);
    EXPECT_EQ(Window->Images().Count(), VtrFormImageCount + static_cast<int32_t>(Count));
    EXPECT_EQ(Top("Form1.Query1")->ImageIndex(), Image);
    EXPECT_EQ(Window->GetImageIndex(nullptr), -1);
    // Definitions of a dataset without fields show the control they would create.
    TTreeNode* Def = FieldsOf("Form1.Query1")->Item(0);
    EXPECT_EQ(Def->ImageIndex(),
              Window->GetImageIndex(TVtrTreeView::NodeData(Def)->DataAs<TCustomComponentAttr>()));
}

// Classes the palette has no picture for get one of ours, one per kind: a user tells a
// dataset from a field at a glance.
TEST_F(VtrToolWindowTest, ClassesWithoutPalettePictureShowAPictureOfTheirKind) {
    OpenSample();
    // The opaque pixels of an image of the tree, as a renderer draws them.
    auto Drawn = [this](const TTreeNode* Node) {
        std::vector<TColor> Pixels;
        const int32_t Index = Node->ImageIndex();
        EXPECT_GE(Index, 0) << Node->Text();
        if (Index < 0) return Pixels;
        const TBitmap& Image = Window->Images().Image(Index);
        const TBitmap& Mask = Window->Images().MaskOf(Index);
        for (int32_t Y = 0; Y < Image.Height(); ++Y)
            for (int32_t X = 0; X < Image.Width(); ++X)
                Pixels.push_back((Mask.Pixel(X, Y) & 0xFFFFFF) == clWhite ? TColor(-1)
                                                                          : Image.Pixel(X, Y));
        return Pixels;
    };
    auto Opaque = [](const std::vector<TColor>& Pixels) {
        return std::count_if(Pixels.begin(), Pixels.end(),
                             [](TColor C) { return C != TColor(-1); });
    };
    const std::vector<TColor> DataSet = Drawn(Top("Form1.Query2"));
    const std::vector<TColor> Field = Drawn(FieldsOf("Form1.Query2")->Item(0));
    EXPECT_GT(Opaque(DataSet), 20);
    EXPECT_GT(Opaque(Field), 20);
    EXPECT_NE(DataSet, Field);
}

// The window's own pictures (the tree's root, the toolbar and menu actions): each one
// its own, drawn on a transparent ground.
TEST_F(VtrToolWindowTest, TheWindowsOwnPicturesAreEachTheirOwn) {
    OpenSample();
    const TImageList& Images = Window->Images();
    ASSERT_GE(Images.Count(), VtrFormImageCount);
    for (int32_t I = 0; I < VtrFormImageCount; ++I) {
        EXPECT_EQ(Images.Image(I).Pixel(0, 0), clFuchsia) << I;
        for (int32_t J = 0; J < I; ++J)
            EXPECT_FALSE(Images.Image(I).SamePixels(Images.Image(J))) << I << " " << J;
    }
}

// A field's index set in the designer moves the live field in its dataset's list, and
// its node follows.
TEST_F(VtrToolWindowTest, FieldIndexSetInTheDesignerReachesTheTree) {
    OpenSample();
    auto* Query2 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query2"));
    ASSERT_NE(Query2, nullptr);
    ASSERT_EQ(Query2->Fields().Count(), 2);
    TField* Amount = Query2->Fields()[1];
    const String AmountText = FieldsOf("Form1.Query2")->Item(1)->Text();
    // As in the object inspector: the field is selected, then its index set.
    Ide.Select({"Form1.Query2AMOUNT"});
    Ide.SetProperty("Form1.Query2AMOUNT", "Index", "0");
    Ide.Tick(1000);
    Window->ProcessMessages();
    EXPECT_EQ(Amount->Index(), 0);
    EXPECT_EQ(Query2->Fields()[0], Amount);
    TTreeNode* Fields = FieldsOf("Form1.Query2");
    ASSERT_EQ(Fields->Count(), 2);
    auto* First = TVtrTreeView::NodeData(Fields->Item(0))->DataAs<TFieldAttr>();
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->GetFieldComponent(), Amount) << ChildTexts(Fields).front();
    // Past the end: last.
    Amount->SetIndex(9);
    EXPECT_EQ(Amount->Index(), 1);
}

TEST_F(VtrToolWindowTest, DefinitionsBesideFieldsShowTheFieldDefinitionImage) {
    OpenSample();
    auto* Query2 = dynamic_cast<TJexQuery*>(Ide.FindComponentPath("Form1.Query2"));
    ASSERT_NE(Query2, nullptr);
    Query2->FieldDefs().Add("EXTRA", ftInteger);
    Proxy->DataSetList()->BuildDataSetList(true);
    Window->DrawDataSetView(dmLoad);
    TTreeNode* Extra = Tree().FindChildNodeByName(FieldsOf("Form1.Query2"), "EXTRA");
    ASSERT_NE(Extra, nullptr);
    EXPECT_EQ(TVtrTreeView::NodeType(Extra), ndtFieldDef);
    EXPECT_EQ(Extra->ImageIndex(), 5);
    // Definitions that have their field are not shown twice.
    EXPECT_EQ(FieldsOf("Form1.Query2")->Count(), 3);
}

TEST_F(VtrToolWindowTest, DefinitionsAreGreyAndTheRootBold) {
    OpenSample();
    const TVtrTreeView& T = Tree();
    EXPECT_EQ(T.ItemDrawing(FieldsOf("Form1.Query1")->Item(0)).FontColor, 8421504);
    EXPECT_TRUE(T.ItemDrawing(Window->RootNode()).Bold);
    const TVtrItemDrawing Plain = T.ItemDrawing(Top("Form1.Query1"));
    EXPECT_FALSE(Plain.Bold);
    EXPECT_EQ(Plain.FontColor, clBlack);
}

TEST_F(VtrToolWindowTest, StatusTextNamesTheControlADropCreates) {
    OpenSample();
    struct {
        const char* ClassName;
        const char* Shown;
    } const Cases[] = {
        {"TDBEdit", "Drag'n'Drop control: TDBEdit"},
        {"details", "Drag'n'Drop control: <Details>"},
        {"None", "Drag'n'Drop control: <None>"},
        {"TNoSuchControl", "Drag'n'Drop control: <None>"},
        {"", ""},
    };
    for (const auto& C : Cases) {
        Window->AddStatusText(C.ClassName);
        EXPECT_EQ(Window->StatusBar().Panel(0).Text, C.Shown) << C.ClassName;
    }
}

TEST_F(VtrToolWindowTest, RefreshChildNodesDropsDeletedFieldsAndRetextsTheRest) {
    OpenSample();
    TTreeNode* Fields = FieldsOf("Form1.Query2");
    ASSERT_EQ(Fields->Count(), 2);
    const String Kept = Fields->Item(1)->Text();
    Fields->Item(1)->SetText("stale");
    auto* Gone = TVtrTreeView::NodeData(Fields->Item(0))->DataAs<TCustomComponentAttr>();
    Gone->SetDeleted(true);
    Tree().RefreshChildNodes(Fields);
    EXPECT_EQ(ChildTexts(Fields), std::vector<String>{Kept});
}

// ---- Dragging ----

TEST_F(VtrToolWindowTest, DragStartsOnlyForWhatCanBecomeAControl) {
    OpenSample();
    TVtrTreeView& T = Tree();
    TTreeNode* Q2 = Top("Form1.Query2");
    TTreeNode* F0 = FieldsOf("Form1.Query2")->Item(0);
    TTreeNode* F1 = FieldsOf("Form1.Query2")->Item(1);
    TTreeNode* Def = FieldsOf("Form1.Query1")->Item(0);
    struct {
        const char* Name;
        std::vector<TTreeNode*> Selection;
        bool Starts;
        size_t Items;
    } const Cases[] = {
        {"dataset", {Q2}, true, 1},
        {"field", {F0}, true, 1},
        {"two fields", {F0, F1}, true, 2},
        {"fields node", {FieldsOf("Form1.Query2")}, false, 0},
        {"root", {Window->RootNode()}, false, 0},
        {"fields and a dataset", {F0, Q2}, false, 0},
        {"fields and the root", {F0, Window->RootNode(), F1}, true, 2},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        T.ClearSelection();
        for (TTreeNode* N : C.Selection)
            T.Select(N, true);
        EXPECT_EQ(T.StartDrag(), C.Starts);
        EXPECT_EQ(T.DragItems().size(), C.Items);
        T.EndDrag();
    }
    // A definition drags when it can become a control.
    auto* DefAttr = TVtrTreeView::NodeData(Def)->DataAs<IVtrFieldDefAttr>();
    T.SetSelected(Def);
    EXPECT_EQ(T.StartDrag(), DefAttr->EnableCreateControl());
    T.EndDrag();
    // Group nodes never drag.
    Window->acGroupByForm->Execute();
    T.SetSelected(T.FindChildNodeByName(Window->RootNode(), "Form1"));
    EXPECT_FALSE(T.StartDrag());
}

TEST_F(VtrToolWindowTest, DropOnTheTreeMovesAFieldAndReportsIt) {
    OpenSample();
    TVtrTreeView& T = Tree();
    TTreeNode* Fields = FieldsOf("Form1.Query2");
    TTreeNode* F0 = Fields->Item(0);
    TTreeNode* F1 = Fields->Item(1);
    const String A = F0->Text(), B = F1->Text();
    std::vector<std::pair<TTreeNode*, TTreeNode*>> Moves;
    T.OnItemMoved = [&](TObject*, TTreeNode* N, TTreeNode* Target) {
        Moves.emplace_back(N, Target);
    };
    T.OnAcceptDragging = [](TObject*, TTreeNode* N, TTreeNode* Target) {
        return N->Parent() == Target->Parent() && N != Target;
    };
    T.ClickNode(F0, TVtrMouseButton::mbLeft, 0);
    ASSERT_TRUE(T.StartDrag());
    const TRect R = F1->DisplayRect(true);
    EXPECT_TRUE(T.DragOver(R.Left + 2, R.Top + 2));
    const TRect Q = Top("Form1.Query1")->DisplayRect(true);
    EXPECT_FALSE(T.DragOver(Q.Left + 2, Q.Top + 2));
    T.DragDrop(R.Left + 2, R.Top + 2);
    EXPECT_EQ(ChildTexts(Fields), (std::vector<String>{B, A}));
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0], std::make_pair(F0, F1));
    EXPECT_FALSE(T.BeginDragState());
}

// ---- The tree alone ----

class TCountedRef : public TSharedObject {
public:
    explicit TCountedRef(int32_t& Destroyed) : FDestroyed(Destroyed) {}

protected:
    ~TCountedRef() override { ++FDestroyed; }

private:
    int32_t& FDestroyed;
};

TSharedRef<TSharedObject> CountedRef(int32_t& Destroyed) {
    auto Ref = MakeSharedObject<TCountedRef>(std::ref(Destroyed));
    return TSharedRef<TSharedObject>::AddRefOf(Ref.Get());
}

TEST(VtrTreeViewTest, MoveItemPlacesByDirection) {
    struct {
        const char* Source;
        const char* Dest;
        std::vector<String> Order;
    } const Cases[] = {
        {"A", "C", {"B", "C", "A", "D"}}, // down: just after the target
        {"D", "B", {"A", "D", "B", "C"}}, // up: just before it
        {"B", "D", {"A", "C", "D", "B"}}, // onto the last: appended
        {"C", "A", {"C", "A", "B", "D"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Source) + " -> " + C.Dest);
        auto T = MakeComponent<TVtrTreeView>(nullptr);
        TTreeNode* P = T->AddChildNode(nullptr, "P", ndtBlank, {});
        for (const char* Text : {"A", "B", "C", "D"})
            T->AddChildNode(P, Text, ndtBlank, {});
        T->MoveItem(T->FindNodeByName(C.Source), T->FindNodeByName(C.Dest));
        EXPECT_EQ(ChildTexts(P), C.Order);
    }
}

TEST(VtrTreeViewTest, NodeDataIsFreedExactlyOnce) {
    int32_t Destroyed = 0;
    auto T = MakeComponent<TVtrTreeView>(nullptr);
    TTreeNode* P = T->AddChildNode(nullptr, "P", ndtBlank, {});
    TTreeNode* A = T->AddChildNode(P, "A", ndtBlank, CountedRef(Destroyed));
    TTreeNode* B = T->AddChildNode(P, "B", ndtBlank, CountedRef(Destroyed));
    TTreeNode* C = T->AddChildNode(B, "C", ndtBlank, CountedRef(Destroyed));
    T->AddChildNode(P, "D", ndtBlank, CountedRef(Destroyed));
    (void)C;
    TVtrUtils::DeleteNode(A);
    EXPECT_EQ(Destroyed, 1);
    B->Delete();
    EXPECT_EQ(Destroyed, 3);
    T.reset();
    EXPECT_EQ(Destroyed, 4);
}

TEST(VtrTreeViewTest, RenameNodesRenamesEveryExactMatch) {
    auto T = MakeComponent<TVtrTreeView>(nullptr);
    TTreeNode* P = T->AddChildNode(nullptr, "Conn1", ndtBlank, {});
    T->AddChildNode(P, "Conn1", ndtBlank, {});
    T->AddChildNode(P, "conn1", ndtBlank, {});
    T->RenameNodes("Conn1", "Main");
    EXPECT_EQ(P->Text(), "Main");
    EXPECT_EQ(ChildTexts(P), (std::vector<String>{"Main", "conn1"}));
    EXPECT_THROW(T->RenameNodes("Main", "MAIN"), EAssertionFailed);
    EXPECT_EQ(P->Text(), "Main");
}

TEST(VtrTreeViewTest, KeysAskForHelpAndReportArrowSelections) {
    auto T = MakeComponent<TVtrTreeView>(nullptr);
    TTreeNode* A = T->AddChildNode(nullptr, "A", ndtBlank, {});
    TTreeNode* B = T->AddChildNode(nullptr, "B", ndtBlank, {});
    int32_t Selects = 0;
    T->OnSelectComponent = [&](TObject*) { ++Selects; };
    T->SetSelected(A);
    T->KeyDown(VK_VTR_DOWN, 0);
    T->KeyUp(VK_VTR_DOWN, 0);
    EXPECT_EQ(T->Selected(), B);
    EXPECT_EQ(Selects, 1);
    T->KeyDown(VK_VTR_F1, 0);
    T->KeyUp(VK_VTR_F1, 0);
    EXPECT_EQ(T->HelpRequests(), 1);
    EXPECT_EQ(Selects, 1);
    EXPECT_EQ(T->Selected(), B);
}

// The sort keys' table against a standard map through generated sets, erases, sets again
// of erased nodes and growth: every node reads back what the map holds, also just after
// the table grew, which must not bring erased nodes back.
TEST(VtrFieldKeysTest, ReadsBackWhatAMapHolds) {
    std::vector<TTreeNode*> Nodes;
    for (uintptr_t I = 1; I <= 5000; ++I)
        Nodes.push_back(reinterpret_cast<TTreeNode*>(I * 48));
    TVtrFieldKeys Keys;
    std::unordered_map<const TTreeNode*, int32_t> Expected;
    auto ExpectSame = [&](int Step) {
        for (TTreeNode* Node : Nodes) {
            auto It = Expected.find(Node);
            const int32_t* Key = Keys.Find(Node);
            ASSERT_EQ(Key != nullptr, It != Expected.end()) << "step " << Step;
            if (Key != nullptr) {
                EXPECT_EQ(*Key, It->second);
            }
        }
    };
    std::mt19937 Random(7);
    for (int Step = 0; Step < 40000; ++Step) {
        // The nodes in use grow with the steps, so that the table grows among erases.
        const size_t InUse = std::min(Nodes.size(), size_t(Step / 6 + 1));
        TTreeNode* Node = Nodes[Random() % InUse];
        if (Random() % 4 == 0) {
            Keys.Erase(Node);
            Expected.erase(Node);
        } else {
            const auto Key = static_cast<int32_t>(Random() % 100);
            Keys.Set(Node, Key);
            Expected[Node] = Key;
        }
        ASSERT_EQ(Keys.Size(), Expected.size()) << "step " << Step;
        if (Step % 1000 == 999) ExpectSame(Step);
        if (HasFatalFailure()) return;
    }
    ExpectSame(40000);
    EXPECT_EQ(Keys.Size(), Expected.size());
    Keys.Clear();
    EXPECT_FALSE(Keys.Contains(Nodes[0]));
}

} // namespace
} // namespace zemfa::test
