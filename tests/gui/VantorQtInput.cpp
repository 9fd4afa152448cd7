// vantor-qt's widgets hand the user's input to the headless models in the models'
// coordinates, and show the models' menus as they are. Drawn offscreen: no display needed.
#include "gui/QtTestSupport.h"
#include "support/FileTree.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantor/VtrPackage.h"
#include "vantor/VtrTestSupport.h"
#include "vantor/VtrToolWindow.h"
#include "vantorqt/QtDesignerView.h"
#include "vantorqt/QtMenus.h"
#include "vantorqt/QtTreeView.h"
#include "vantorqt/QtVantorWindow.h"
#include "widgets/Timers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

using namespace zemfa;
using namespace zemfa::qt;

namespace {

const auto* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new test::TOffscreenQtEnvironment("VantorQtInput"));

QApplication& App() {
    return test::TOffscreenQtEnvironment::App();
}

// Qt's point of the middle of a node's text in a TQtTreeView.
QPoint TextPoint(const TTreeNode& Node) {
    const TRect R = Node.DisplayRect(true);
    return {TQtTreeView::Gutter + R.Left + 3, R.Top + TreeRowHeight / 2};
}

// Writes the project's files (P.dpr first) into Dir, opens the project and the unit, and
// shows its form in View.
void OpenInDesigner(ide::TSimIde& Ide, TQtDesignerView& View, const test::TempDir& Dir,
                    const std::vector<std::pair<std::string, std::string>>& Files, const char* Unit,
                    const char* Form) {
    for (const auto& [Name, Text] : Files)
        test::WriteAll(Dir.File(Name), Text);
    Ide.OpenProject(Dir.File("P.dpr"));
    Ide.OpenFile(Unit);
    Ide.ActivateForm(Form);
    View.SetFormName(Form);
}

class VantorQtTree : public ::testing::Test {
protected:
    VantorQtTree() {
        Tree->SetMultiSelect(true);
        Root = Tree->Items().Add(nullptr, "Root");
        A = Tree->Items().AddChild(Root, "Alpha");
        B = Tree->Items().AddChild(Root, "Beta");
    }

    // Before any widget.
    QApplication& Application = App();
    TComponentPtr<TTreeView> Tree = MakeComponent<TTreeView>();
    TTreeNode* Root;
    TTreeNode* A;
    TTreeNode* B;
    int Changes = 0;
    TQtTreeView View{*Tree, [this] { ++Changes; }};
};

} // namespace

TEST_F(VantorQtTree, ClicksExpandAndSelectThroughTheModel) {
    // The expand button sits in the gutter left of the node's icon.
    QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(8, TreeRowHeight / 2));
    ASSERT_TRUE(Root->Expanded());
    EXPECT_EQ(Tree->VisibleNodes().size(), 3u);

    QTest::mouseClick(&View, Qt::LeftButton, {}, TextPoint(*B));
    EXPECT_EQ(Tree->Selected(), B);
    QTest::mouseClick(&View, Qt::LeftButton, Qt::ControlModifier, TextPoint(*A));
    EXPECT_EQ(Tree->SelectionCount(), 2);
    // Below the last row: nothing changes.
    QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(60, 5 * TreeRowHeight));
    EXPECT_EQ(Tree->SelectionCount(), 2);
    QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(8, TreeRowHeight / 2));
    EXPECT_FALSE(Root->Expanded());
    EXPECT_EQ(Changes, 5);
}

TEST_F(VantorQtTree, HooksGetModelCoordinatesAndControls) {
    struct TDown {
        bool Right, Ctrl, Shift;
        int32_t X, Y;
    };
    std::vector<TDown> Downs;
    View.Input().MouseDown = [&](bool Right, bool Ctrl, bool Shift, int32_t X, int32_t Y) {
        Downs.push_back({Right, Ctrl, Shift, X, Y});
    };
    std::vector<TSimControl*> Clicked;
    View.Input().ControlClick = [&](TSimControl& Control, const QPoint&) {
        Clicked.push_back(&Control);
    };
    auto* Button = NewComponent<TSimControl>(Tree.get());
    Button->SetParent(Tree.get());
    Button->SetBounds(60, 0, 16, 17);

    QTest::mouseClick(&View, Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 30));
    QTest::mouseClick(&View, Qt::RightButton, {}, QPoint(TQtTreeView::Gutter, 1));
    QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(TQtTreeView::Gutter + 65, 5));
    ASSERT_EQ(Downs.size(), 2u);
    EXPECT_TRUE(!Downs[0].Right && !Downs[0].Ctrl && Downs[0].Shift);
    EXPECT_EQ(Downs[0].X, 40 - TQtTreeView::Gutter);
    EXPECT_EQ(Downs[0].Y, 30);
    EXPECT_TRUE(Downs[1].Right);
    EXPECT_EQ(Downs[1].X, 0);
    ASSERT_EQ(Clicked.size(), 1u);
    EXPECT_EQ(Clicked[0], Button);
    // A hidden control takes no clicks: the click reaches the tree.
    Button->SetVisible(false);
    QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(TQtTreeView::Gutter + 65, 5));
    EXPECT_EQ(Clicked.size(), 1u);
    EXPECT_EQ(Downs.size(), 3u);
}

TEST(VantorQtMenus, MenuShowsTheModelAndClicksIt) {
    App();
    TComponentPtr<TPopupMenu> Popup = MakeComponent<TPopupMenu>();
    std::vector<String> Ran;
    TMenuItem& Items = Popup->Items();
    Items.NewItem("&Refresh", [&](TObject*) { Ran.push_back("Refresh"); });
    Items.NewItem("Hidden")->SetVisible(false);
    Items.NewLine();
    TMenuItem* Grid = Items.NewItem("Grid");
    Grid->SetChecked(true);
    Items.NewItem("Off")->SetEnabled(false);
    TMenuItem* Sub = Items.NewItem("More");
    Sub->NewItem("Inner", [&](TObject*) { Ran.push_back("Inner"); });

    QMenu Menu;
    int Clicks = 0;
    FillMenu(Menu, Items, {}, [&] { ++Clicks; });
    const QList<QAction*> Actions = Menu.actions();
    ASSERT_EQ(Actions.size(), 5);
    EXPECT_EQ(Actions[0]->text(), "&Refresh");
    EXPECT_TRUE(Actions[1]->isSeparator());
    EXPECT_TRUE(Actions[2]->isChecked());
    EXPECT_FALSE(Actions[3]->isEnabled());
    ASSERT_NE(Actions[4]->menu(), nullptr);
    Actions[0]->trigger();
    Actions[4]->menu()->actions().at(0)->trigger();
    EXPECT_EQ(Ran, (std::vector<String>{"Refresh", "Inner"}));
    EXPECT_EQ(Clicks, 2);
}

TEST(VantorQtDesigner, ClickSelectsTheComponentUnderThePoint) {
    App();
    ide::TSimIde Ide;
    Ide.OpenProject(test::TestDataPath("vantor/data/Project1.dpr"));
    Ide.OpenFile("Unit1.pas");
    Ide.ActivateForm("Form1");
    TQtDesignerView View(Ide, [] {});
    View.SetFormName("Form1");
    const auto* Grid = dynamic_cast<TSimControl*>(Ide.FindComponentPath("Form1.DBGrid1"));
    ASSERT_NE(Grid, nullptr);

    const QPoint Origin(TQtDesignerView::FormLeft, TQtDesignerView::FormTop);
    QTest::mouseClick(&View, Qt::LeftButton, {},
                      Origin + QPoint(Grid->Left() + 5, Grid->Top() + Grid->Height() - 3));
    EXPECT_EQ(Ide.DumpSelection(), "selection Form1 [DBGrid1]\n");
    // Just outside the grid, on the form.
    QTest::mouseClick(&View, Qt::LeftButton, {},
                      Origin + QPoint(Grid->Left() + 5, Grid->Top() + Grid->Height() + 1));
    EXPECT_EQ(Ide.DumpSelection(), "selection Form1 []\n");
}

// A data module is drawn at the size its file declares, so a dataset placed far right
// and low is reached by a click.
TEST(VantorQtDesigner, DataModuleIsDrawnAtItsDeclaredSize) {
    App();
    test::TempDir Dir;
    ide::TSimIde Ide;
    TQtDesignerView View(Ide, [] {});
    OpenInDesigner(Ide, View, Dir,
                   {{"P.dpr", "program P;\nuses\n  Data in 'Data.pas' {InvData: TDataModule};\n"
                              "begin\nend.\n"},
                    {"Data.pas", "unit Data;\n"},
                    {"Data.dfm", "object InvData: TInvData\n  Height = 480\n  Width = 640\n"
                                 "  object FarQuery: TJexQuery\n    Left = 560\n    Top = 400\n"
                                 "  end\nend\n"}},
                   "Data.pas", "InvData");
    EXPECT_GE(View.sizeHint().width(), TQtDesignerView::FormLeft + 640);
    EXPECT_GE(View.sizeHint().height(), TQtDesignerView::FormTop + 480);
    View.resize(View.sizeHint());
    const QPoint Origin(TQtDesignerView::FormLeft, TQtDesignerView::FormTop);
    QTest::mouseClick(&View, Qt::LeftButton, {}, Origin + QPoint(565, 405));
    EXPECT_EQ(Ide.DumpSelection(), "selection InvData [FarQuery]\n");
}

// A frame on a form is drawn with its own components inside it; a click on one of them
// selects the frame, which is what the form holds.
TEST(VantorQtDesigner, FrameIsDrawnWithItsComponents) {
    App();
    test::TempDir Dir;
    ide::TSimIde Ide;
    TQtDesignerView View(Ide, [] {});
    OpenInDesigner(Ide, View, Dir,
                   {{"P.dpr", "program P;\nuses\n  Main in 'Main.pas' {MainForm},\n"
                              "  Addr in 'Addr.pas' {AddrFrame: TFrame};\nbegin\nend.\n"},
                    {"Addr.pas", "unit Addr;\n"},
                    {"Addr.dfm", "object AddrFrame: TAddrFrame\n  Width = 200\n  Height = 100\n"
                                 "  object Street: TEdit\n    Left = 8\n    Top = 40\n"
                                 "    Width = 120\n    Height = 21\n  end\nend\n"},
                    {"Main.pas", "unit Main;\n"},
                    {"Main.dfm", "object MainForm: TMainForm\n  ClientWidth = 400\n"
                                 "  ClientHeight = 300\n  inline Home: TAddrFrame\n"
                                 "    Left = 10\n    Top = 20\n  end\nend\n"}},
                   "Main.pas", "MainForm");
    View.resize(View.sizeHint());
    const QImage Image = View.grab().toImage();
    // Street inside the frame: at (10 + 8, 20 + 40) of the form's client area.
    const QPoint Street(TQtDesignerView::FormLeft + 18, TQtDesignerView::FormTop + 60);
    EXPECT_GT(test::OtherColouredPixels(Image, {Street.x(), Street.y(), 120, 21}), 20);
    QTest::mouseClick(&View, Qt::LeftButton, {}, Street + QPoint(60, 10));
    EXPECT_EQ(Ide.DumpSelection(), "selection MainForm [Home]\n");
}

// The window hands a drag from the tree to the environment's drop target, which the
// loaded package registered: the dataset becomes a grid with its data source.
TEST(VantorQtDesigner, TreeDragDropsThroughThePackagesTarget) {
    App();
    test::TVtrTestEnvironment Env;
    TClock Clock;
    TVtrPackage Vantor(&Clock);
    ide::TSimIde Ide;
    Ide.SetClock(Clock);
    const ide::TPackage Loaded = Vantor.ForEnvironment();
    Ide.LoadPackage(Loaded);
    Ide.OpenProject(test::TestDataPath("vantor/data/Project1.dpr"));
    Ide.OpenFile("Unit1.pas");
    Ide.ActivateForm("Form1");
    TVtrToolWindow::ShowForm();
    {
        TQtVantorWindow Window(Ide, TVtrToolWindow::FormInstance());
        TVtrTreeView& Tree = TVtrToolWindow::FormInstance()->DataSetView();
        Tree.ClickNode(Tree.FindNodeByName("Form1.Query2"), TVtrMouseButton::mbLeft, 0);
        ASSERT_TRUE(Tree.StartDrag());
        TComponent* Form1 = Ide.FindForm("Form1");
        const int32_t Before = Form1->ComponentCount();
        TDesignerDrop& Drop = Window.Designer().DropInput();
        EXPECT_TRUE(Drop.Over("Form1", 100, 240));
        Drop.Drop("Form1", 100, 240);
        Tree.EndDrag();
        EXPECT_EQ(Form1->ComponentCount(), Before + 2) << "a grid and its data source";
    }
    Ide.CloseProject();
    Ide.UnloadPackage(Loaded.FileName);
}

// An inherited form is drawn at the size its base form declares: a control far right on
// the base form is there to click.
TEST(VantorQtDesigner, InheritedFormIsDrawnAtItsBaseFormsSize) {
    App();
    ide::TSimIde Ide;
    Ide.OpenProject(test::TestDataPath("vantor/data/modules/Modules.dpr"));
    Ide.OpenFile("CustomersEx.pas");
    Ide.ActivateForm("CustomersExForm");
    TQtDesignerView View(Ide, [] {});
    View.SetFormName("CustomersExForm");
    EXPECT_GE(View.sizeHint().width(), TQtDesignerView::FormLeft + 600);
    EXPECT_GE(View.sizeHint().height(), TQtDesignerView::FormTop + 400);
    View.resize(View.sizeHint());
    const QPoint Origin(TQtDesignerView::FormLeft, TQtDesignerView::FormTop);
    QTest::mouseClick(&View, Qt::LeftButton, {}, Origin + QPoint(424 + 5, 20 + 5));
    EXPECT_EQ(Ide.DumpSelection(), "selection CustomersExForm [CustEdit]\n");
}

// A frame's caption is drawn over the frame's components, not hidden under them.
TEST(VantorQtDesigner, FrameCaptionIsDrawnOverItsComponents) {
    App();
    test::TempDir Dir;
    ide::TSimIde Ide;
    TQtDesignerView View(Ide, [] {});
    OpenInDesigner(Ide, View, Dir,
                   {{"P.dpr", "program P;\nuses\n  Main in 'Main.pas' {MainForm},\n"
                              "  Addr in 'Addr.pas' {AddrFrame: TFrame};\nbegin\nend.\n"},
                    {"Addr.pas", "unit Addr;\n"},
                    {"Addr.dfm", "object AddrFrame: TAddrFrame\n  Width = 200\n  Height = 100\n"
                                 "  object AddrQuery: TJexQuery\n    Left = 0\n    Top = 0\n"
                                 "  end\nend\n"},
                    {"Main.pas", "unit Main;\n"},
                    {"Main.dfm", "object MainForm: TMainForm\n  ClientWidth = 400\n"
                                 "  ClientHeight = 300\n  inline Home: TAddrFrame\n"
                                 "    Left = 10\n    Top = 20\n  end\nend\n"}},
                   "Main.pas", "MainForm");
    View.resize(View.sizeHint());
    const QImage Image = View.grab().toImage();
    // The query's box at the frame's corner is the colour of a component's box; the
    // caption's band lies over it.
    const QColor Box(220, 228, 245);
    int32_t Covered = 0;
    for (int Y = 3; Y < 10; ++Y)
        for (int X = 6; X < 26; ++X)
            if (Image.pixelColor(TQtDesignerView::FormLeft + 10 + X,
                                 TQtDesignerView::FormTop + 20 + Y) == Box)
                ++Covered;
    EXPECT_EQ(Covered, 0);
}

// The window shows the form the environment makes active, as a script's
// "form activate" does.
TEST(VantorQtDesigner, ActivatedFormIsTheOneShown) {
    App();
    ide::TSimIde Ide;
    Ide.OpenProject(test::TestDataPath("vantor/data/modules/Modules.dpr"));
    Ide.OpenFile("Orders.pas");
    Ide.OpenFile("Customers.pas");
    Ide.ActivateForm("OrdersForm");
    TQtVantorWindow Window(Ide, nullptr);
    EXPECT_EQ(Window.Designer().FormName(), "OrdersForm");
    Ide.ActivateForm("CustomersForm");
    Window.Refresh();
    EXPECT_EQ(Window.Designer().FormName(), "CustomersForm");
    const String Layout = Window.LayoutText();
    EXPECT_NE(Layout.find("form CustomersForm "), String::npos) << Layout;
}
