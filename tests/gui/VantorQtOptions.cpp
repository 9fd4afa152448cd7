// vantor-qt's options dialog is drawn from the headless dialog: its two pages as tabs,
// the control-type tree, both lists filled, every button with its text and no label
// without its caption; a user's change made through it is saved in Vantor.cfg.
// Drawn offscreen: no display needed.
#include "gui/QtTestSupport.h"
#include "idesim/SimIde.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrPersonality.h"
#include "vantor/VtrPreferences.h"
#include "vantor/VtrTestSupport.h"
#include "vantorqt/QtDialogs.h"
#include "vantorqt/QtModelWidgets.h"
#include "vantorqt/QtPalette.h"
#include "vantorqt/QtPreferencesDialog.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace zemfa;
using namespace zemfa::qt;

namespace {

// Running this at namespace scope registers the environment before main starts the tests.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const auto* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new test::TOffscreenQtEnvironment("VantorQtOptions"));

// The data type handed to ShowVtrPreferences. With 1 the dialog opens with the tree's "String"
// node selected, which the first test checks.
constexpr int32_t FtString = 1;

// Reads one column of the top-level rows from top to bottom, so a comparison with it checks the
// order and number of rows as well as their texts.
std::vector<String> Column(const QTreeWidget& List, int Index) {
    std::vector<String> Texts;
    for (int I = 0; I < List.topLevelItemCount(); ++I)
        Texts.push_back(List.topLevelItem(I)->text(Index).toStdString());
    return Texts;
}

// Looks in the first column, findItems' default, and wants the whole caption to match. The result
// is null when there is no such row, so callers that dereference it rely on the row being there.
QTreeWidgetItem* Row(const QTreeWidget& List, const QString& Caption) {
    const QList<QTreeWidgetItem*> Found = List.findItems(Caption, Qt::MatchExactly);
    return Found.isEmpty() ? nullptr : Found.first();
}

// visualItemRect is in the viewport's coordinates, so the click has to go to the viewport and not
// to the tree widget. Selection then changes the way it does for a user.
void ClickRow(QTreeWidget& List, QTreeWidgetItem& Item) {
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, List.visualItemRect(&Item).center());
}

void ClickButton(TQtPreferencesDialog& Dialog, const char* Name) {
    // The cast gives null both for an unknown name and for a control that is not a push button.
    // The assertion leaves this helper alone; the calling script goes on.
    auto* Button = qobject_cast<QPushButton*>(Dialog.Control(Name));
    ASSERT_NE(Button, nullptr) << Name;
    QTest::mouseClick(Button, Qt::LeftButton);
}

// The rows selected in the list named From dropped on To, as a drag between the lists
// would drop them.
void DropRows(QTreeWidget& To, const char* From) {
    QMimeData Data;
    // What travels is the name of the source list, not the rows. The rows are those selected
    // there, so tests click a row before they call this.
    Data.setData("application/x-vantor-options-list", From);
    const QPoint At = To.viewport()->rect().center();
    // The drop goes where the drag entered and was accepted.
    QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(To.viewport(), &Enter);
    // sendEvent delivers before it returns, so Data may be a local: both events are done with it
    // when the function ends.
    QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, {});
    QApplication::sendEvent(To.viewport(), &Drop);
}

// The widgets compared have different parents, so their own geometry cannot be compared directly.
// Mapping the top-left corner to the dialog puts them in one coordinate system.
QRect InDialog(const QWidget& Dialog, const QWidget& Widget) {
    return QRect(Widget.mapTo(&Dialog, QPoint(0, 0)), Widget.size());
}

// The dialog is created inside ShowVtrPreferences, so a script has no pointer to it and must
// search the top-level widgets. Hidden dialogs are passed over, and null means that none is on
// screen.
TQtPreferencesDialog* OpenDialog() {
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (auto* Dialog = dynamic_cast<TQtPreferencesDialog*>(Widget))
            if (Dialog->isVisible()) return Dialog;
    return nullptr;
}

class VantorQtOptions : public ::testing::Test {
protected:
    VantorQtOptions() {
        RegisterWidgetClasses();
        // The palette is filled before the service starts. Of these four controls the string type
        // later offers three as installed: TDBGrid is not among them.
        for (const char* Control : {"TDBGrid", "TDBEdit", "TDBLookupComboBox", "TDBCheckBox"})
            Ide.AddPaletteItem("Data Controls", Control, "dclDB260.bpl");
        Config = &Env.StartService();
    }
    // The modal handler is global, so the one found at construction is put back; otherwise later
    // tests would go on opening Qt dialogs.
    ~VantorQtOptions() override { TForm::SetGlobalModalHandler(Previous); }

    // Opens the dialog as the tool window does, through vantor-qt's modal handler; Script
    // plays the user once it is shown. Whatever Script leaves open is cancelled.
    bool Show(int32_t DataType, const std::function<void(TQtPreferencesDialog&)>& Script) {
        // The timer is queued first because ShowVtrPreferences blocks until the dialog closes; it
        // fires once the dialog's own event loop runs. Script can be captured by reference since
        // Show is still on the stack then.
        QTimer::singleShot(0, [&Script] {
            TQtPreferencesDialog* Dialog = OpenDialog();
            if (Dialog == nullptr) {
                ADD_FAILURE() << "the options dialog is not shown";
                // If some other modal window came up instead, it is closed so that the blocked
                // call can return and the test fails without hanging.
                if (QWidget* Other = QApplication::activeModalWidget()) Other->close();
                return;
            }
            Script(*Dialog);
            // A failed ASSERT in Script returns early with the dialog still open. Rejecting it
            // here ends the modal loop in that case too.
            if (Dialog->isVisible()) Dialog->reject();
        });
        return ShowVtrPreferences(DataType);
    }

    // The members are built in this order: the application before anything that makes widgets, the
    // sink before the scope that installs it, and the modal handler last.
    QApplication& Application = test::TOffscreenQtEnvironment::App();
    test::TVtrTestEnvironment Env;
    ide::TSimIde Ide;
    TVtrConfigurationService* Config = nullptr;
    std::shared_ptr<TScriptedMessageSink> Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope SinkScope{Sink};
    TModalHandler Previous = TForm::SetGlobalModalHandler(QtModalHandler(nullptr));
};

} // namespace

TEST_F(VantorQtOptions, DrawsBothPagesTheTreeTheListsAndTheButtons) {
    // Queued ahead of time because the question appears while the dialog is being rejected, when
    // the test body is blocked inside Show.
    Sink->QueueAnswer(IDNO);
    const bool Saved = Show(FtString, [](TQtPreferencesDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), "Vantor - Customize controls");
        QTabWidget& Pages = Dialog.Pages();
        ASSERT_EQ(Pages.count(), 2);
        EXPECT_EQ(Pages.tabText(0), "Customize controls");
        EXPECT_EQ(Pages.tabText(1), "Options");
        EXPECT_TRUE(Pages.tabBar()->isVisible());
        EXPECT_EQ(Pages.currentIndex(), 0);

        // The tree shows its nodes, beside the lists and not under them.
        TQtTreeView& Tree = Dialog.ComponentTypes();
        EXPECT_TRUE(Tree.isVisible());
        EXPECT_GE(Dialog.Control("FComponentTypes")->width(), 100);
        EXPECT_GE(Tree.height(), 4 * TreeRowHeight);
        EXPECT_EQ(Dialog.Form().ComponentTypes().Selected()->Text(), "String");
        const QRect TreeArea = InDialog(Dialog, *Dialog.Control("FComponentTypes"));
        const QRect Assigned = InDialog(Dialog, Dialog.AssignedList());
        const QRect Installed = InDialog(Dialog, Dialog.InstalledList());
        EXPECT_FALSE(TreeArea.intersects(Assigned));
        EXPECT_FALSE(Assigned.intersects(Installed));
        EXPECT_GT(Assigned.height(), 40);
        EXPECT_GT(Installed.height(), 40);

        // Both lists filled from the model, with their columns.
        EXPECT_EQ(Column(Dialog.AssignedList(), 0),
                  (std::vector<String>{"TDBEdit", "TDBText", "TDBMemo", "TDBRichEdit",
                                       "TDBComboBox", "None"}));
        EXPECT_EQ(Column(Dialog.AssignedList(), 1)[0], "<Default>");
        EXPECT_EQ(Column(Dialog.InstalledList(), 0),
                  (std::vector<String>{"TDBEdit", "TDBLookupComboBox", "TDBCheckBox"}));
        EXPECT_EQ(Column(Dialog.InstalledList(), 1)[0], "dclDB260.bpl");
        EXPECT_EQ(Dialog.InstalledList().headerItem()->text(1), "Packages");

        struct TButton {
            const char* Name;
            const char* Text;
        };
        for (const TButton& B : {TButton{"sbAdd", "Add"}, TButton{"sbRemove", "Remove"},
                                 TButton{"sbSetDefault", "Set Default"}, TButton{"bbOk", "Ok"},
                                 TButton{"bbCancel", "Cancel"}, TButton{"bbReset", "Reset"},
                                 TButton{"bbHelp", "Help"}}) {
            auto* Button = qobject_cast<QPushButton*>(Dialog.Control(B.Name));
            ASSERT_NE(Button, nullptr) << B.Name;
            EXPECT_EQ(Button->text(), B.Text);
            EXPECT_TRUE(Button->isVisible()) << B.Name;
        }
        EXPECT_EQ(Dialog.Control("bbReset")->toolTip(), "Load default settings");

        // The options page is its own tab: hidden until chosen.
        EXPECT_FALSE(Dialog.Control("cbFieldsType")->isVisible());
        // tabRect is in the tab bar's coordinates, so the click is sent to the bar. Changing the
        // page also changes the window title and hides the first page's lists.
        QTest::mouseClick(Pages.tabBar(), Qt::LeftButton, {}, Pages.tabBar()->tabRect(1).center());
        EXPECT_EQ(Dialog.windowTitle(), "Vantor - Options");
        EXPECT_FALSE(Dialog.AssignedList().isVisible());
        EXPECT_TRUE(Dialog.OptionsTree().isVisible());
        auto* FieldType = qobject_cast<QCheckBox*>(Dialog.Control("cbFieldsType"));
        ASSERT_NE(FieldType, nullptr);
        EXPECT_TRUE(FieldType->isVisible());
        EXPECT_EQ(FieldType->text(), "Field type");
        auto* Sample = qobject_cast<QLabel*>(Dialog.Control("pnFieldsSample"));
        ASSERT_NE(Sample, nullptr);
        EXPECT_EQ(Sample->text(), "DEPTNO{Query1DEPTNO}");
        // Ticking the box puts "[Integer]" into the sample text at once. It is also the change
        // that makes the later cancel ask whether to save.
        QTest::mouseClick(FieldType, Qt::LeftButton);
        EXPECT_EQ(Sample->text(), "DEPTNO[Integer]{Query1DEPTNO}");

        // Every label has its text: no "Name: TClass" stand-ins.
        const std::vector<String> Texts = ShownTexts(Dialog);
        for (const char* Text :
             {"List of assigned DB Controls", "List of DB Controls installed in IDE", "Fields ",
              "Object name", "Data Fields", "Sample:"})
            EXPECT_NE(std::find(Texts.begin(), Texts.end(), Text), Texts.end()) << Text;
        for (const String& Text : Texts)
            EXPECT_EQ(Text.find(": T"), String::npos) << Text;
        for (const QLabel* Label : Dialog.findChildren<QLabel*>())
            EXPECT_FALSE(Label->text().isEmpty()) << Label->objectName().toStdString();
    });
    // Cancelled after a change: the model asks whether to keep it, and "No" drops it.
    EXPECT_FALSE(Saved);
    EXPECT_EQ(Sink->ShownLines(),
              (std::vector<String>{"Confirm: Configuration has been changed. Save changes?"}));
    EXPECT_EQ(Config->GetPreferences().GetValueByName("ShowFieldType"), "");
}

TEST_F(VantorQtOptions, AddedControlIsSavedInTheConfigurationFile) {
    const String File = Config->ConfigFileName();
    // Guards the next line: "Vantor.cfg" has 10 characters, and with a shorter name the
    // subtraction would wrap round and substr would throw.
    ASSERT_GE(File.size(), 10u);
    EXPECT_EQ(File.substr(File.size() - 10), "Vantor.cfg");
    // The control must be missing from the file beforehand, or finding it after the dialog would
    // prove nothing about the save.
    EXPECT_EQ(test::ReadFileBytes(File).find("\"TDBLookupComboBox\""), String::npos);

    const bool Saved = Show(FtString, [](TQtPreferencesDialog& Dialog) {
        QTreeWidgetItem* Lookup = Row(Dialog.InstalledList(), "TDBLookupComboBox");
        ASSERT_NE(Lookup, nullptr);
        ClickRow(Dialog.InstalledList(), *Lookup);
        // The click on the Qt row has to reach the headless list behind it, where
        // TDBLookupComboBox is item 1 after TDBEdit. Add works from that selection.
        EXPECT_TRUE(Dialog.Form().AviableCtrlList().Item(1)->Selected());
        EXPECT_FALSE(Dialog.Form().AviableCtrlList().Item(0)->Selected());
        ClickButton(Dialog, "sbAdd");
        // The added control goes in before "None", which stays the last row.
        EXPECT_EQ(Column(Dialog.AssignedList(), 0),
                  (std::vector<String>{"TDBEdit", "TDBText", "TDBMemo", "TDBRichEdit",
                                       "TDBComboBox", "TDBLookupComboBox", "None"}));
        ClickButton(Dialog, "bbOk");
        EXPECT_FALSE(Dialog.isVisible());
    });
    EXPECT_TRUE(Saved);
    EXPECT_NE(test::ReadFileBytes(File).find("DBLookupComboBox=\"TDBLookupComboBox\""),
              String::npos);
    EXPECT_FALSE(Config->Modified());
}

// Rows dragged from the installed list to the assigned one are added, and back again
// removed; a drop on the list the rows come from does nothing.
TEST_F(VantorQtOptions, RowsDraggedBetweenTheListsAreAddedAndRemoved) {
    Sink->QueueAnswer(IDNO);
    Show(FtString, [](TQtPreferencesDialog& Dialog) {
        QTreeWidget& Assigned = Dialog.AssignedList();
        QTreeWidget& Installed = Dialog.InstalledList();
        ClickRow(Installed, *Row(Installed, "TDBCheckBox"));
        // The same row is first dropped on its own list and then on the other one, so the missing
        // row after this drop shows that the target decides, not the selection.
        DropRows(Installed, "FAviableCtrlList");
        EXPECT_EQ(Row(Assigned, "TDBCheckBox"), nullptr);
        DropRows(Assigned, "FAviableCtrlList");
        ASSERT_NE(Row(Assigned, "TDBCheckBox"), nullptr);
        ClickRow(Assigned, *Row(Assigned, "TDBText"));
        DropRows(Installed, "FCurrCtrlList");
        EXPECT_EQ(Column(Assigned, 0), (std::vector<String>{"TDBEdit", "TDBMemo", "TDBRichEdit",
                                                            "TDBComboBox", "TDBCheckBox", "None"}));
    });
    // Cancelled and not kept: the string fields' list is as it was.
    TVtrPersonality& Personality = Config->GetCurrentPersonality();
    // Read after the dialog has closed, so it shows what the configuration kept and not what the
    // lists displayed.
    TBindableControlInfoListRef Strings =
        Personality.GetFieldBindCtrlInfoList(Personality.GetFieldGroupIndex("ftString"));
    EXPECT_FALSE(Strings->ItemByClassName("TDBCheckBox"));
    EXPECT_TRUE(Strings->ItemByClassName("TDBText"));
}

// vantor-qt's environment has the data-aware controls on its palette: the dialog lists
// those a dataset can make as installed, Add takes one, and every control shows a picture.
TEST(VantorQtPalette, InstalledControlsComeFromTheProgramsPalette) {
    // Called for its effect: a QApplication has to exist before widgets are made, and this test
    // has no fixture that holds one.
    QApplication& Application = test::TOffscreenQtEnvironment::App();
    (void)Application;
    test::TVtrTestEnvironment Env;
    ide::TSimIde Ide;
    AddDataControlPalette(Ide);
    Env.StartService();
    auto Sink = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope SinkScope(Sink);
    Sink->QueueAnswer(IDNO);
    const TModalHandler Previous = TForm::SetGlobalModalHandler(QtModalHandler(nullptr));
    QTimer::singleShot(0, [] {
        TQtPreferencesDialog* Dialog = OpenDialog();
        // Inside the lambda the assertion returns from the lambda only; the test body is still
        // waiting in ShowVtrPreferences below.
        ASSERT_NE(Dialog, nullptr);
        QTreeWidget& Installed = Dialog->InstalledList();
        QTreeWidget& Assigned = Dialog->AssignedList();
        EXPECT_EQ(Column(Installed, 0),
                  (std::vector<String>{"TDBGrid", "TDBCtrlGrid", "TDBNavigator", "TZrDBGrid"}));
        for (const char* Grid : {"TDBGrid", "TZrDBGrid", "TDBCtrlGrid"}) {
            // The local variable hides the helper of the same name, hence the leading "::" in the
            // call.
            QTreeWidgetItem* Row = ::Row(Assigned, Grid);
            ASSERT_NE(Row, nullptr) << Grid;
            const QImage Icon = Row->icon(0).pixmap(16, 16).toImage();
            // The icon has 16 x 16 = 256 pixels. More than 20 must be counted, so a blank picture
            // fails while the exact drawing stays free.
            EXPECT_GT(test::OtherColouredPixels(Icon, {0, 0, 16, 16}), 20) << Grid;
        }
        ClickRow(Installed, *::Row(Installed, "TDBNavigator"));
        ClickButton(*Dialog, "sbAdd");
        EXPECT_NE(::Row(Assigned, "TDBNavigator"), nullptr);
        Dialog->reject();
    });
    ShowVtrPreferences(-1);
    // There is no fixture destructor here, so the global handler is restored by hand.
    TForm::SetGlobalModalHandler(Previous);
}
