// The wizard window's widgets hand every click, choice and text to the dialog model and
// show what the model made of it. Drawn offscreen: no display needed.
#include "gui/QtTestSupport.h"
#include "migwizard/JexWizard.h"
#include "migwizardqt/QtWizardWindow.h"
#include "support/TempDir.h"
#include "winsim/MessageBox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <memory>

using namespace zemfa;
using namespace zemfa::qt;

namespace {

// The variable exists for its initialiser, which registers the environment before the tests run.
// Its SetUp creates the QApplication ahead of the first fixture, and a widget built without one
// aborts the program.
const auto* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new test::TOffscreenQtEnvironment("MigWizardQtInput"));

class MigWizardQtInput : public ::testing::Test {
protected:
    // Window is a member and so already built when this body runs: the name, project and FormShow
    // reach it as changes to a model it is attached to.
    MigWizardQtInput() {
        Form.SetProductName("Zemfa");
        Form.SetProject(TProjectInfo{"/p/P.dpr", {"/p/Main.pas", "/p/About.pas"}});
        Form.FormShow();
    }

    // Looks a widget up by object name and type. A wrong name or type throws, so the test fails
    // with the name instead of dereferencing null.
    template <class TWidget> TWidget& W(const char* Name) {
        auto* Widget = Window.findChild<TWidget*>(Name);
        if (Widget == nullptr) throw std::runtime_error(std::string("no widget ") + Name);
        return *Widget;
    }
    // Works for push buttons, radio buttons and check boxes alike. Qt ignores click() on a
    // disabled button, so check isEnabled() where that matters.
    void Click(const char* Name) { W<QAbstractButton>(Name).click(); }

    // The order of these members matters: MessageScope is built from Messages, and Window from
    // Form. Window goes first on destruction, while Form, Asked and Answer, which it or its
    // callback refers to, still exist.
    std::shared_ptr<TScriptedMessageSink> Messages = std::make_shared<TScriptedMessageSink>();
    TMessageSinkScope MessageScope{Messages};
    TJexWizardForm Form;
    std::vector<TChooseRequest> Asked;
    // Empty stands for a cancelled chooser. A value stays in force for later requests until it is
    // reset.
    std::optional<String> Answer;
    TQtWizardWindow Window{Form, [this](const TChooseRequest& Request) {
                               Asked.push_back(Request);
                               return Answer;
                           }};
};

} // namespace

TEST_F(MigWizardQtInput, ModeSourceAndUndoFileGoToTheModel) {
    // Index 1 becomes mode 1, and the radio button's caption follows the choice.
    W<QComboBox>("cbReplaceComponents").setCurrentIndex(1);
    EXPECT_EQ(Form.GetWizardMode(), 1);
    EXPECT_EQ(W<QRadioButton>("rbModeReplace").text(), "Replace IBX components");
    Click("rbModeRestore");
    EXPECT_EQ(Form.GetWizardMode(), WizardModeRestore);
    EXPECT_FALSE(W<QComboBox>("cbReplaceComponents").isEnabled());
    EXPECT_EQ(Window.windowTitle(), "Zemfa Migration Wizard - Step 1 of 3");

    Click("btNext");
    EXPECT_EQ(Form.Page(), TWizardPage::Step2RestoreSheet);
    EXPECT_EQ(Window.Pages().currentWidget()->objectName(), "Step2RestoreSheet");
    // The action and the button are separate ways to go on, so both must follow the model.
    EXPECT_FALSE(Window.Action("actNext")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btNext").isEnabled());
    // A cancelled chooser changes nothing; a chosen file fills the box and enables Next.
    Click("btRestoreBrowse");
    EXPECT_TRUE(Form.edUndoFile.Text.empty());
    Answer = "/bak/RExpert.reu";
    Click("btRestoreBrowse");
    EXPECT_EQ(W<QLineEdit>("edUndoFile").text(), "/bak/RExpert.reu");
    EXPECT_TRUE(W<QPushButton>("btNext").isEnabled());
    Answer.reset();
    Click("btRestoreBrowse");
    // Cancelled requests are recorded too: one cancelled, one answered, one cancelled.
    ASSERT_EQ(Asked.size(), 3u);
    EXPECT_FALSE(Asked[0].Folder);
    EXPECT_EQ(Asked[0].Filter, "Undo files (*.reu)|*.reu|All files (*.*)|*.*");
    EXPECT_EQ(Asked[2].StartFolder, "/bak") << "the folder of the current undo file";
    // Clearing the box by hand disables Next again, as if no file had been chosen.
    W<QLineEdit>("edUndoFile").setText("");
    EXPECT_TRUE(Form.edUndoFile.Text.empty());
    EXPECT_FALSE(Window.Action("actNext")->isEnabled());
}

TEST_F(MigWizardQtInput, UnitsOptionsAndFinishGoToTheModel) {
    Click("btNext");
    EXPECT_TRUE(W<QRadioButton>("rbDestProject").isEnabled());
    Click("rbDestProject");
    Click("btNext");
    QListWidget& Units = W<QListWidget>("lbModules");
    ASSERT_EQ(Units.count(), 2);
    EXPECT_EQ(Units.item(0)->text(), "About.pas") << "sorted";
    // Rows and model items share their order: row 0 is About.pas in both, although the project
    // lists Main.pas first.
    Units.item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Form.lbModules.Items[0].Checked);
    // The opposite direction: the model clears its items and the list has to show it.
    Click("btDeselect");
    EXPECT_EQ(Units.item(1)->checkState(), Qt::Unchecked);
    // With no unit checked, Next stays enabled but the model refuses to leave the page and shows a
    // message.
    Click("btNext");
    EXPECT_EQ(Form.Page(), TWizardPage::Step3ProjSheet);
    EXPECT_EQ(Messages->ShownLines(),
              std::vector<String>{"Zemfa Migration Wizard - Step 3 of 5: At least one unit "
                                  "should be selected."});
    Units.item(1)->setCheckState(Qt::Checked);
    Click("btNext");
    ASSERT_EQ(Form.Page(), TWizardPage::Step4Sheet);

    QComboBox& Backup = W<QComboBox>("cbBackupDir");
    // The default lies beside the project file: /p/P.dpr gives /p/RBackup.
    EXPECT_EQ(Backup.currentText(), "/p/RBackup");
    // One click must reach the model, the matching action and the controls that depend on the box.
    Click("chMakeBackup");
    EXPECT_FALSE(Form.chMakeBackup.Checked);
    EXPECT_FALSE(Window.Action("actMakeBackup")->isChecked());
    EXPECT_FALSE(Backup.isEnabled());
    EXPECT_FALSE(W<QLabel>("lBackupFolder").isEnabled());
    Click("chMakeBackup");
    // A relative name is resolved against the project's folder, so "Bak" gives /p/Bak.
    Backup.setEditText("Bak");
    EXPECT_EQ(Form.GetBackupDir(), "/p/Bak");
    Answer = "/elsewhere";
    Click("btBrowseBackFolder");
    ASSERT_FALSE(Asked.empty());
    EXPECT_TRUE(Asked.back().Folder);
    EXPECT_EQ(Asked.back().Title, "Select directory");
    EXPECT_EQ(Form.cbBackupDir.Text, "/elsewhere");
    // Viewing the log depends on writing it, so switching one off disables the other.
    Click("chWriteLog");
    EXPECT_FALSE(W<QCheckBox>("chViewLog").isEnabled());

    Click("btNext");
    ASSERT_EQ(Form.Page(), TWizardPage::FinalStepSheet);
    EXPECT_EQ(W<QLabel>("lSummary").text().toStdString(), Form.Summary());
    EXPECT_EQ(Window.windowTitle(), "Zemfa Migration Wizard - Step 5 of 5");
    // Finishing sets the model's result and also closes the Qt dialog as accepted.
    Click("btFinish");
    EXPECT_EQ(Form.ModalResult(), mrOk);
    EXPECT_EQ(Window.result(), QDialog::Accepted);
}

// The folder page: typed text and the folder chooser reach the model; a missing folder
// keeps the page and the focus goes to the box.
TEST_F(MigWizardQtInput, FolderPageTakesTypedAndChosenFolders) {
    test::TempDir Dir;
    Click("btNext");
    Click("rbDestFolder");
    Click("btNext");
    ASSERT_EQ(Form.Page(), TWizardPage::Step3DirSheet);
    QComboBox& Folder = W<QComboBox>("cbDirectory");
    // An empty box disables Next at once, whereas a folder that does not exist is noticed when
    // Next is clicked.
    Folder.setEditText("");
    EXPECT_FALSE(W<QPushButton>("btNext").isEnabled());
    Folder.setEditText(QString::fromStdString(Dir.File("none")));
    EXPECT_EQ(Form.cbDirectory.Text, Dir.File("none"));
    Click("btNext");
    EXPECT_EQ(Form.Page(), TWizardPage::Step3DirSheet);
    EXPECT_EQ(Form.FocusedControl, "cbDirectory");
    EXPECT_EQ(Messages->Shown().size(), 1u);
    // The folder exists this time, so the same Next click now leaves the page.
    Answer = Dir.Path();
    Click("btBrowseFolder");
    EXPECT_EQ(Folder.currentText().toStdString(), Dir.Path());
    Click("chSubDirs");
    EXPECT_TRUE(Form.chSubDirs.Checked);
    Click("btNext");
    EXPECT_EQ(Form.Page(), TWizardPage::Step4Sheet);
    Click("btCancel");
    EXPECT_EQ(Form.ModalResult(), mrCancel);
}
