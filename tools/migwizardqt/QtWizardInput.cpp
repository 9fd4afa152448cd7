/*
 * Plays a script of answers against the live wizard window. PlayAnswers takes the answers in
 * order, and Play turns each into a TWidgetAction, finds the named widget, checks that the user
 * could reach it and runs the action on it. The window's own signals then carry the change to the
 * model. Browse answers first leave their value in the TScriptedChooser, which the window asks
 * when its button is clicked, so the window must have been built with that object's Chooser().
 */
#include "migwizardqt/QtWizardInput.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

namespace zemfa::qt {

namespace {

// The widget a command works on and what it does with it.
struct TWidgetAction {
    // The object name the window gave the widget. Run casts to the widget type it expects without
    // a check, so name and Run must fit together.
    String Control;
    std::function<void(QWidget& Widget)> Run;
};

void Click(QWidget& Widget) {
    static_cast<QAbstractButton&>(Widget).click();
}

// A check box set as the user would: a click when it shows the other state.
TWidgetAction CheckTo(const char* Control, const String& Value) {
    // Anything but "on" means off. A click is used instead of setChecked because the window
    // listens to clicked, which setChecked does not emit.
    return {Control, [On = Value == "on"](QWidget& W) {
                if (static_cast<QAbstractButton&>(W).isChecked() != On) Click(W);
            }};
}

TWidgetAction Browse(const char* Control, TScriptedChooser& Chooser, const String& Value) {
    return {Control, [&Chooser, Value](QWidget& W) {
                // The value must be in place before the click, as the click asks the chooser
                // before it returns.
                Chooser.SetNext(Value);
                Click(W);
            }};
}

TWidgetAction TypeInto(const char* Control, const String& Value) {
    return {Control, [Value](QWidget& W) {
                const QString Text = QString::fromStdString(Value);
                // An editable combo box and a line edit share this command form; both report the
                // new text through the signals the window is connected to.
                if (auto* Box = qobject_cast<QComboBox*>(&W))
                    Box->setEditText(Text);
                else
                    static_cast<QLineEdit&>(W).setText(Text);
            }};
}

TWidgetAction CheckUnit(const String& Value) {
    // The last space splits the value, so a unit name may hold spaces: "My Unit on" gives the flag
    // "on" and the name "My Unit". Without a space the flag is empty and the error is raised.
    const size_t Space = Value.rfind(' ');
    const String Flag = Space == String::npos ? String() : Value.substr(Space + 1);
    if (Flag != "on" && Flag != "off") throw EWizardScriptError("unit needs NAME on|off");
    const QString Name = QString::fromStdString(Trim(Value.substr(0, Space)));
    return {"lbModules", [Name, On = Flag == "on"](QWidget& W) {
                // MatchFixedString compares the whole name but ignores case. With several matches
                // the first one is set.
                const QList<QListWidgetItem*> Found =
                    static_cast<QListWidget&>(W).findItems(Name, Qt::MatchFixedString);
                if (Found.isEmpty()) throw EWizardScriptError("no unit " + Name.toStdString());
                Found.front()->setCheckState(On ? Qt::Checked : Qt::Unchecked);
            }};
}

TWidgetAction SelectSource(const String& Value) {
    return {"cbReplaceComponents", [Value](QWidget& W) {
                auto& Box = static_cast<QComboBox&>(W);
                const int Index = Box.findText(QString::fromStdString(Value), Qt::MatchFixedString);
                // Raised while the action runs, as the list of libraries is known only from the
                // box.
                if (Index < 0) throw EWizardScriptError("unknown source library " + Value);
                Box.setCurrentIndex(Index);
            }};
}

TWidgetAction ActionOf(const TWizardAnswer& A, TScriptedChooser& Chooser) {
    const String& C = A.Command;
    const String& V = A.Value;
    // Two-way commands test one word and take the other button for any other value: "restore"
    // presses rbModeRestore, the rest rbModeReplace.
    if (C == "mode") return {V == "restore" ? "rbModeRestore" : "rbModeReplace", Click};
    if (C == "source") return SelectSource(V);
    if (C == "undo") return TypeInto("edUndoFile", V);
    if (C == "browse-undo") return Browse("btRestoreBrowse", Chooser, V);
    if (C == "dest") return {V == "project" ? "rbDestProject" : "rbDestFolder", Click};
    if (C == "unit") return CheckUnit(V);
    if (C == "units") return {V == "all" ? "btSelect" : "btDeselect", Click};
    if (C == "dir") return TypeInto("cbDirectory", V);
    if (C == "browse-dir") return Browse("btBrowseFolder", Chooser, V);
    if (C == "subdirs") return CheckTo("chSubDirs", V);
    if (C == "backup") return CheckTo("chMakeBackup", V);
    if (C == "backup-dir") return TypeInto("cbBackupDir", V);
    if (C == "browse-backup-dir") return Browse("btBrowseBackFolder", Chooser, V);
    if (C == "log") return CheckTo("chWriteLog", V);
    if (C == "view-log") return CheckTo("chViewLog", V);
    if (C == "next") return {"btNext", Click};
    if (C == "back") return {"btPrev", Click};
    if (C == "finish") return {"btFinish", Click};
    if (C == "cancel") return {"btCancel", Click};
    throw EWizardScriptError("unknown command " + C);
}

// The page that holds Widget; nullptr for the buttons below the pages.
QWidget* PageOf(QStackedWidget& Pages, const QWidget& Widget) {
    // isAncestorOf also finds widgets nested deeper in the page, such as the summary inside its
    // scroll area.
    for (int I = 0; I < Pages.count(); ++I)
        if (Pages.widget(I)->isAncestorOf(&Widget)) return Pages.widget(I);
    return nullptr;
}

String ShownPage(TQtWizardWindow& Window) {
    return Window.Pages().currentWidget()->objectName().toStdString();
}

// Runs one answer; False when its widget was disabled.
bool Play(TQtWizardWindow& Window, TScriptedChooser& Chooser, const TWizardAnswer& A) {
    // A check on the script's course that touches no widget: it fails unless the page shown has
    // the given name.
    if (A.Command == "page") {
        if (ShownPage(Window) != A.Value)
            throw EWizardScriptError("the window shows " + ShownPage(Window) + ", not " + A.Value);
        return true;
    }
    const TWidgetAction Action = ActionOf(A, Chooser);
    QWidget* Widget = Window.Control(Action.Control);
    if (Widget == nullptr) throw EWizardScriptError("the window has no " + Action.Control);
    const QWidget* Page = PageOf(Window.Pages(), *Widget);
    if (Page != nullptr && Page != Window.Pages().currentWidget())
        throw EWizardScriptError(A.Command + " belongs to " + Page->objectName().toStdString() +
                                 ", the window shows " + ShownPage(Window));
    // Qt's setters work on disabled widgets as well, so without this test a script could type
    // where a user cannot.
    if (!Widget->isEnabled()) return false;
    Action.Run(*Widget);
    return true;
}

} // namespace

TScriptedChooser::TScriptedChooser(TWizardOutput Output) : FOutput(std::move(Output)) {}

TChooser TScriptedChooser::Chooser() const {
    // The copied shared pointer refers to the same slot as FNext, so a value set after the window
    // received its chooser still reaches it.
    return [Output = FOutput, Next = FNext](const TChooseRequest& Request) {
        Output(Request.Folder ? "choose folder: " + Request.Title
                              : "choose file: " + Request.Filter);
        std::optional<String> Chosen;
        // The swap empties the slot, so one value answers one request. A request with nothing set
        // gets nullopt, as if the user had cancelled.
        std::swap(Chosen, *Next);
        return Chosen;
    };
}

void PlayAnswers(TQtWizardWindow& Window, TScriptedChooser& Chooser, const TWizardScript& Script,
                 const TWizardOutput& Output, const std::function<void()>& AfterEach) {
    QString Caption = Window.windowTitle();
    Output("caption: " + Caption.toStdString());
    if (AfterEach) AfterEach();
    for (const TWizardAnswer& A : Script.Answers()) {
        try {
            // ActionOf is called again just to name the control; building an action changes
            // nothing until its Run is called.
            if (!Play(Window, Chooser, A)) Output("disabled: " + ActionOf(A, Chooser).Control);
        } catch (const EWizardScriptError& E) {
            // Adds the answer's line to script errors; other exceptions pass through as they are.
            throw EWizardScriptError("answers line " + IntToStr(A.Line) + ": " + E.Message());
        }
        // Compared before the test for closing, so that a title changed by the last answer is
        // still reported.
        if (Window.windowTitle() != Caption) {
            Caption = Window.windowTitle();
            Output("caption: " + Caption.toStdString());
        }
        if (Window.Form().ModalResult() != mrNone) return; // the window has closed
        if (AfterEach) AfterEach();
    }
}

} // namespace zemfa::qt
