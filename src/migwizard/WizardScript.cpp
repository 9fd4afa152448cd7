/*
 * Plays a text of commands against the wizard form. Parse splits the text into lines and checks
 * them against a static command table, so a misspelt command or value fails before the form is
 * touched; confirm lines go to a list of their own. Drive looks the commands up again in the same
 * table, compares the page shown with the one the command needs and runs its action.
 * ConfirmHandler works beside it and deals out the confirm answers in order.
 */
#include "migwizard/WizardScript.h"

#include "migwizard/JexWizard.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace zemfa {

namespace {

// What a command does to the form; False when its control was disabled.
using TScriptAction = bool (*)(TWizardForm& Form, const String& Value);

// One row of the command table. Parse uses Name and Values, Drive uses Page, Control and Action.
struct TScriptCommand {
    const char* Name;
    // The page whose control the command uses; none for the buttons and checks.
    std::optional<TWizardPage> Page;
    // The control reported when disabled.
    const char* Control;
    // Allowed values ("on|off"), empty for free text, nullptr for no value.
    const char* Values;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // through the form and the value.
    TScriptAction Action;
};

bool IsOn(const String& Value) {
    return Value == "on";
}

// Throws instead of returning a failure, because False from an action would be reported as a
// disabled control.
TJexWizardForm& JexForm(TWizardForm& Form) {
    auto* Jex = dynamic_cast<TJexWizardForm*>(&Form);
    if (!Jex) throw EWizardScriptError("this wizard has no source-library list");
    return *Jex;
}

constexpr TWizardPage PgStep1 = TWizardPage::Step1Sheet;
constexpr TWizardPage PgRestore = TWizardPage::Step2RestoreSheet;
constexpr TWizardPage PgReplace = TWizardPage::Step2ReplaceSheet;
constexpr TWizardPage PgProj = TWizardPage::Step3ProjSheet;
constexpr TWizardPage PgDir = TWizardPage::Step3DirSheet;
constexpr TWizardPage PgStep4 = TWizardPage::Step4Sheet;

// Built on the first call and constant from then on, so the pointers that FindScriptCommand hands
// out stay valid for the rest of the program.
const std::vector<TScriptCommand>& ScriptCommands() {
    static const std::vector<TScriptCommand> Commands = {
        {"mode", PgStep1, "mode", "replace|restore",
         [](TWizardForm& F, const String& V) {
             return V == "restore" ? F.ClickModeRestore() : F.ClickModeReplace();
         }},
        {"source", PgStep1, "cbReplaceComponents", "",
         [](TWizardForm& F, const String& V) {
             TJexWizardForm& Jex = JexForm(F);
             // Tested before the selection to keep two outcomes apart: a disabled list is reported
             // and the script goes on, an unknown library ends it.
             if (!Jex.cbReplaceComponents.Enabled) return false;
             if (!Jex.SelectSource(V)) throw EWizardScriptError("unknown source library " + V);
             return true;
         }},
        {"undo", PgRestore, "edUndoFile", "",
         [](TWizardForm& F, const String& V) { return F.SetUndoFile(V); }},
        {"browse-undo", PgRestore, "btRestoreBrowse", "",
         [](TWizardForm& F, const String& V) { return F.BrowseUndoFile(V); }},
        {"dest", PgReplace, "rbDestProject", "project|folder",
         [](TWizardForm& F, const String& V) {
             return V == "project" ? F.ClickDestProject() : F.ClickDestFolder();
         }},
        {"unit", PgProj, "lbModules", "",
         [](TWizardForm& F, const String& V) {
             // Split at the last space, so a name may contain spaces: "My Unit on" gives the name
             // "My Unit" and the flag "on". The table lists the value as free text, so a bad flag
             // shows up when the command is played, not in Parse.
             const size_t Space = V.rfind(' ');
             const String Flag = Space == String::npos ? String() : V.substr(Space + 1);
             // A value without a space has an empty flag and stops here.
             if (Flag != "on" && Flag != "off") throw EWizardScriptError("unit needs NAME on|off");
             const String Name = Trim(V.substr(0, Space));
             if (!F.CheckUnit(Name, IsOn(Flag))) throw EWizardScriptError("no unit " + Name);
             return true;
         }},
        {"units", PgProj, "lbModules", "all|none",
         [](TWizardForm& F, const String& V) {
             return V == "all" ? F.SelectAll() : F.DeselectAll();
         }},
        {"dir", PgDir, "cbDirectory", "",
         [](TWizardForm& F, const String& V) { return F.SetDirectory(V); }},
        {"browse-dir", PgDir, "btBrowseFolder", "",
         [](TWizardForm& F, const String& V) { return F.BrowseFolder(V); }},
        {"subdirs", PgDir, "chSubDirs", "on|off",
         [](TWizardForm& F, const String& V) { return F.SetSubDirs(IsOn(V)); }},
        {"backup", PgStep4, "chMakeBackup", "on|off",
         [](TWizardForm& F, const String& V) { return F.SetMakeBackup(IsOn(V)); }},
        {"backup-dir", PgStep4, "cbBackupDir", "",
         [](TWizardForm& F, const String& V) { return F.SetBackupDirText(V); }},
        {"browse-backup-dir", PgStep4, "btBrowseBackFolder", "",
         [](TWizardForm& F, const String& V) { return F.BrowseBackupFolder(V); }},
        {"log", PgStep4, "chWriteLog", "on|off",
         [](TWizardForm& F, const String& V) { return F.SetWriteLog(IsOn(V)); }},
        {"view-log", PgStep4, "chViewLog", "on|off",
         [](TWizardForm& F, const String& V) { return F.SetViewLog(IsOn(V)); }},
        {"next", std::nullopt, "Next >", nullptr,
         [](TWizardForm& F, const String&) { return F.Next(); }},
        {"back", std::nullopt, "< Back", nullptr,
         [](TWizardForm& F, const String&) { return F.Back(); }},
        {"finish", std::nullopt, "Finish", nullptr,
         [](TWizardForm& F, const String&) { return F.Finish(); }},
        {"cancel", std::nullopt, "Cancel", nullptr,
         [](TWizardForm& F, const String&) {
             F.Cancel();
             // Cancel is never reported as disabled.
             return true;
         }},
        {"page", std::nullopt, "", "",
         [](TWizardForm& F, const String& V) {
             // A check that changes nothing on the form. Its row names no page, so a mismatch gets
             // this message rather than Drive's.
             if (WizardPageName(F.Page()) != V)
                 throw EWizardScriptError("the dialog shows " + WizardPageName(F.Page()) +
                                          ", not " + V);
             return true;
         }},
    };
    return Commands;
}

// Names must match exactly, case included; nullptr means there is no such command.
const TScriptCommand* FindScriptCommand(const String& Name) {
    for (const TScriptCommand& C : ScriptCommands()) {
        if (Name == C.Name) return &C;
    }
    return nullptr;
}

// Compares whole items between the bars: "on|off" accepts "on" but neither "o" nor "on|off"
// itself.
bool ValueAllowed(const char* Values, const String& Value) {
    std::istringstream In(Values);
    String Item;
    while (std::getline(In, Item, '|')) {
        if (Item == Value) return true;
    }
    return false;
}

EWizardScriptError LineError(int32_t Line, const String& Text) {
    return EWizardScriptError("answers line " + IntToStr(Line) + ": " + Text);
}

// Values selects the rule: nullptr refuses a value, an empty text takes any value but an empty
// one, and a list takes just its items.
void CheckValue(const TWizardAnswer& A, const char* Values) {
    if (!Values) {
        if (!A.Value.empty()) throw LineError(A.Line, A.Command + " takes no value");
        return;
    }
    if (A.Value.empty()) throw LineError(A.Line, A.Command + " needs a value");
    // The test of the first character keeps free text away from ValueAllowed, which finds no item
    // in an empty list and would refuse everything.
    if (*Values && !ValueAllowed(Values, A.Value))
        throw LineError(A.Line, A.Command + " takes " + Values);
}

} // namespace

TWizardScript TWizardScript::Parse(const String& Text) {
    TWizardScript Script;
    std::istringstream In(Text);
    String Raw;
    int32_t LineNo = 0;
    while (std::getline(In, Raw)) {
        // Counted before blank and comment lines are skipped, so the numbers in errors match the
        // text as written.
        ++LineNo;
        const String Line = Trim(Raw);
        if (Line.empty() || Line.front() == '#') continue;
        // Without a space, substr(0, npos) takes the whole line as the command. Only a blank
        // separates: a tab after the command would become part of its name.
        const size_t Space = Line.find(' ');
        TWizardAnswer A{LineNo, Line.substr(0, Space),
                        Space == String::npos ? String() : Trim(Line.substr(Space + 1))};
        // Not in the table, since it operates no control. Where it stands among the commands does
        // not matter, only its order among the other confirm lines.
        if (A.Command == "confirm") {
            CheckValue(A, "yes|no|yes-dont-ask");
            Script.FConfirms.push_back(A);
            continue;
        }
        const TScriptCommand* C = FindScriptCommand(A.Command);
        if (!C) throw LineError(LineNo, "unknown command " + A.Command);
        CheckValue(A, C->Values);
        Script.FAnswers.push_back(A);
    }
    return Script;
}

TWizardScript TWizardScript::LoadFromFile(const String& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    if (!In) throw EWizardScriptError("cannot read the answers file " + FileName);
    std::ostringstream Text;
    // An empty file sets the fail bit of Text here, but str() still gives an empty text and so a
    // script without commands.
    Text << In.rdbuf();
    return Parse(Text.str());
}

// Returns when the commands run out, even if the dialog is still open, or as soon as it closes;
// commands left after that are not played.
void TWizardScript::Drive(TWizardForm& Form, const TWizardOutput& Output) const {
    String Caption = Form.Caption();
    Output("caption: " + Caption);
    for (const TWizardAnswer& A : FAnswers) {
        // Never null: Parse alone fills FAnswers, and it admits only names found in the table.
        const TScriptCommand& C = *FindScriptCommand(A.Command);
        if (C.Page && *C.Page != Form.Page())
            throw LineError(A.Line, A.Command + " belongs to " + WizardPageName(*C.Page) +
                                        ", the dialog shows " + WizardPageName(Form.Page()));
        // Actions do not know their line, so it is added here. The page error above is thrown
        // outside this block and therefore gets its line number once.
        try {
            if (!C.Action(Form, A.Value)) Output(String("disabled: ") + C.Control);
        } catch (const EWizardScriptError& E) {
            throw LineError(A.Line, E.Message());
        }
        if (Form.Caption() != Caption) {
            Caption = Form.Caption();
            Output("caption: " + Caption);
        }
        if (Form.ModalResult() != mrNone) return; // the dialog has closed
    }
}

// The driver keeps a pointer to this script, which must outlive it.
TWizardDriver TWizardScript::Driver(TWizardOutput Output) const {
    return [this, Output = std::move(Output)](TWizardForm& Form) { Drive(Form, Output); };
}

// Copies the confirm lines, so unlike Driver's result the handler does not need the script to stay
// alive.
TSaveWarnHandler TWizardScript::ConfirmHandler(TWizardOutput Output) const {
    // Shared, because copies of a std::function copy the captures: all copies of one handler
    // continue at the same position, while a new call of ConfirmHandler starts at the first line
    // again.
    auto Next = std::make_shared<size_t>(0);
    return [Confirms = FConfirms, Next, Output = std::move(Output)](TSaveWarnForm& Form) {
        Output("confirm: " + Form.Caption + ": " + Form.lblWarn + " / Note: " + Form.lblNote);
        if (*Next >= Confirms.size())
            throw EWizardScriptError("the answers have no confirm line for this question");
        const String& Answer = Confirms[(*Next)++].Value;
        Output("answer: " + Answer);
        Form.chkDontAsk = Answer == "yes-dont-ask";
        return Answer == "no" ? mrNo : mrYes;
    };
}

} // namespace zemfa
