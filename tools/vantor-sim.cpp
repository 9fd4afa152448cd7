// vantor-sim: loads the tool window's package into the simulated environment, runs a
// script of environment commands and prints what the script asks for: the model, the
// events the tool window received with their virtual times, the configuration.
//
//   vantor-sim [--ide-root DIR] [--registry FILE] SCRIPT
//
// Script commands beyond the environment's own (idesim/IdeScript.h):
//   window show|hide          the tool window's visibility (a hidden window's list sleeps)
//   pref NAME VALUE           sets a preference in memory
//   cfg save                  writes Vantor.cfg
//   group none|form|session   chooses a grouping from the toolbar's grouping menu, as a
//                             user does (the choice is saved to Vantor.cfg at once)
//   tree click PATH           left click on a node; PATH is a node's text, or texts
//   tree ctrlclick PATH         joined by "/" each found below the one before
//   tree rightclick PATH        ("Form1.Query1/Fields/ID"); quote texts with blanks
//   tree drag PATH... -> FORM[.TARGET] X Y
//                             selects only these nodes (the first clicked, the others with
//                             Ctrl), drags them and drops them on the form's designer at X, Y
//                             (form coordinates, or TARGET's); prints whether it dropped
//   dump form FORM            the form's components with their places and values
//   menu click CAPTION        clicks an item of the menu that opened last (a right
//                             click's), else of the toolbar's grouping menu, else of the
//                             window's own; "Group by|Form" reaches a sub-item
//   ctrlmenu [CAPTION]        opens the selected node's control menu (its item button)
//                             and clicks the item with that caption
//   dump menu                 the menu that opened last: its visible items, sub-items
//                             indented, "[x] " on checked ones
//   dump model [types]        every dataset with its session, definitions and fields
//   dump events               the tool window's events since the last dump
//   dump tree                 the tool window's tree: one node a line, indented by level,
//                             "TEXT [KIND img=N]" and " *" on selected nodes
//   dump status               the status bar's text
//   dump actions              the window's actions: name, caption, hint, image, tag, state
//   dump cfg                  the configuration in memory
//   dump log                  the debug log lines since the last dump
//
// Dialogs. A script answers message boxes and modal forms ahead of time:
//   answer yes|no|cancel|ok...  queues answers; the next message box or modal form takes
//                             the first (printed "box CAPTION: TEXT -> ANSWER", "modal
//                             CAPTION -> ANSWER").
//                             A box or form with no answer left fails the line that opened
//                             it, except an OK-only box, which is answered ok. ("answer
//                             newfield" stays the environment's new-field dialog.)
//   palette add GROUP CLASS PACKAGE   a control on the environment's palette
// The preferences dialog is modal, so its lines are played back while it is shown:
//   prefs open [NODE]         starts the dialog's lines; NODE is a node of its tree to select
//   prefs node TEXT           selects a node of the dialog's tree
//   prefs add CLASS...        selects those installed controls and clicks Add
//   prefs remove CLASS...     selects those assigned controls and clicks Remove
//   prefs default CLASS       makes the assigned control the default
//   prefs column assigned|installed N   clicks column N of a list's header
//   prefs check fieldtype|objectname|datafieldtype   clicks a display option
//   prefs reset               the Reset button
//   dump prefs                the dialog's caption, selected node, the assigned list with
//                             the default's "<Default>", the installed list with packages
//                             (" *" ends selected items)
//   prefs ok|cancel           ends the lines: the dialog opens as the window's Options
//                             command opens it (the field type of the selected field node;
//                             ShowVtrPreferences when the command shows nothing), the lines
//                             run in order and the button closes it. The question asked on
//                             closing takes a queued answer.
// A modal preferences dialog opened otherwise (a menu) takes its button from "answer".
//   preview FORM.DATASET      the dataset's data preview, as the wrapper opens it
//   preview close             closes that preview (the dataset is left as it was found)
//   dump preview              its caption, visibility, status panels and dataset state
// "${NAME}" in a script line is the environment variable NAME (a database path, say).
#include "idesim/IdeScript.h"
#include "idesim/SimIde.h"
#include "rtl/DB.h"
#include "rtl/ScopeGuard.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataPreview.h"
#include "vantor/VtrDataSetAttr.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrDragAndDropIntf.h"
#include "vantor/VtrFieldAttr.h"
#include "vantor/VtrMenus.h"
#include "vantor/VtrPackage.h"
#include "vantor/VtrPreferences.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "vantor/VtrUtils.h"
#include "widgets/Forms.h"
#include "widgets/Timers.h"
#include "winsim/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

using namespace zemfa;

namespace {

// Every dataset by form and name, with its session, definitions and fields.
String DumpModel(TDataSetList* List, bool ShowFieldType) {
    return DumpDataSetList(List, VtrConfigurationService(), ShowFieldType);
}

const char* NodeKindName(const TTreeNode* Node) {
    if (TVtrTreeView::NodeData(Node) == nullptr) return "none";
    switch (TVtrTreeView::NodeType(Node)) {
    case ndtDataSet:
        return "dataset";
    case ndtField:
        return "field";
    case ndtFieldDef:
        return "fielddef";
    case ndtBlank:
        return "blank";
    case ndtRoot:
        return "root";
    case ndtForm:
        return "form";
    case ndtConnection:
        return "connection";
    }
    return "?";
}

String DumpTree(const TVtrTreeView& Tree) {
    String Out;
    for (TTreeNode* N = Tree.Items().GetFirstNode(); N != nullptr; N = N->GetNext()) {
        Out += String(2 * N->Level(), ' ') + N->Text() + " [" + NodeKindName(N) +
               " img=" + std::to_string(N->ImageIndex()) + "]";
        Out += N->Selected() ? " *\n" : "\n";
    }
    return Out;
}

String DumpActions(const TActionList& List) {
    String Out;
    for (int32_t I = 0; I < List.ActionCount(); ++I) {
        const TAction& A = *List.Actions(I);
        Out += A.Name() + " \"" + A.Caption() + "\" hint=\"" + A.Hint() +
               "\" img=" + std::to_string(A.ImageIndex()) + " tag=" + std::to_string(A.Tag());
        Out += A.Checked() ? " checked" : "";
        Out += A.Enabled() ? "" : " disabled";
        Out += A.Visible() ? "" : " hidden";
        Out += "\n";
    }
    return Out;
}

// A node by its text, or by texts joined with "/" each found below the one before.
TTreeNode* FindTreePath(const TVtrTreeView& Tree, const String& Path) {
    TTreeNode* Found = nullptr;
    size_t From = 0;
    while (From <= Path.size()) {
        const size_t Slash = Path.find('/', From);
        const String Text = Path.substr(From, Slash == String::npos ? String::npos : Slash - From);
        TTreeNode* Start = Found == nullptr ? Tree.Items().GetFirstNode() : Found->GetFirstChild();
        TTreeNode* Next = nullptr;
        for (TTreeNode* N = Start; N != nullptr && (Found == nullptr || N->HasAsParent(Found));
             N = N->GetNext())
            if (N->Text() == Text) {
                Next = N;
                break;
            }
        if (Next == nullptr) throw ide::EScriptError("No tree node " + Path);
        Found = Next;
        if (Slash == String::npos) break;
        From = Slash + 1;
    }
    return Found;
}

String JoinWords(const std::vector<String>& Words) {
    String Out;
    for (const String& W : Words)
        Out += (Out.empty() ? "" : " ") + W;
    return Out;
}

// ---- Dialogs ----

// The answer names of the script, numbered as both message boxes and modal results are.
const std::pair<const char*, int32_t> SimAnswers[] = {
    {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};

String AnswerName(int32_t Answer) {
    for (const auto& [Name, Value] : SimAnswers)
        if (Value == Answer) return Name;
    return std::to_string(Answer);
}

// A box's text on the script's output: the server's message lines (separated by CR, or
// CR LF) each on a line of its own, the further ones indented.
String BoxLines(const String& Text) {
    String Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\r' || Text[I] == '\n') {
            if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
            Out += "\n    ";
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

// Message boxes and modal forms take their answers from one queue, in the order they ask.
class TSimAnswers : public IMessageSink {
public:
    explicit TSimAnswers(std::ostream& Out) : FOut(Out) {}

    void Queue(const String& Name) {
        for (const auto& [Text, Value] : SimAnswers)
            if (SameText(Name, Text)) return FAnswers.push_back(Value);
        throw ide::EScriptError("usage: answer yes|no|cancel|ok...");
    }
    int32_t Show(const TMessageBoxRequest& Request) override {
        const std::vector<int32_t> Buttons = MessageBoxButtons(Request.Flags);
        int32_t Answer = IDOK;
        if (!FAnswers.empty()) {
            Answer = FAnswers.front();
            FAnswers.pop_front();
        } else if (Buttons != std::vector<int32_t>{IDOK}) {
            throw ide::EScriptError("No answer for the message box \"" + Request.Text + "\"");
        }
        if (std::find(Buttons.begin(), Buttons.end(), Answer) == Buttons.end())
            throw ide::EScriptError("The message box \"" + Request.Text + "\" has no button " +
                                    AnswerName(Answer));
        FOut << "box " << Request.Caption << ": " << BoxLines(Request.Text) << " -> "
             << AnswerName(Answer) << "\n";
        return Answer;
    }
    // The answers no box or form took, in queue order.
    std::vector<String> Unused() const {
        std::vector<String> Names;
        for (int32_t Answer : FAnswers)
            Names.push_back(AnswerName(Answer));
        return Names;
    }
    // A modal form's result; mrNone (the form raises) when no answer is left.
    TModalResult Modal(TForm& Form) {
        if (FAnswers.empty()) return mrNone;
        const int32_t Answer = FAnswers.front();
        FAnswers.pop_front();
        FOut << "modal " << Form.Caption() << " -> " << AnswerName(Answer) << "\n";
        return Answer;
    }

private:
    std::ostream& FOut;
    std::deque<int32_t> FAnswers;
};

String NodePath(const TTreeNode* Node) {
    if (Node == nullptr) return "(none)";
    return Node->Parent() == nullptr ? Node->Text() : NodePath(Node->Parent()) + "/" + Node->Text();
}

// The node with that text, or with the path that "dump prefs" prints, selected.
bool SelectPrefsNode(TfmPreferences& Dlg, const String& Text) {
    if (Dlg.SelectNode(Text)) return true;
    TTreeView& Tree = Dlg.ComponentTypes();
    for (int32_t I = 0; I < Tree.Items().Count(); ++I)
        if (SameText(NodePath(Tree.Items()[I]), Text)) {
            Tree.SetSelected(Tree.Items()[I]);
            return true;
        }
    return false;
}

String DumpListView(const TListView& List) {
    String Out;
    for (int32_t I = 0; I < List.Count(); ++I) {
        Out += "  " + List.Item(I)->Caption();
        for (const String& Sub : List.Item(I)->SubItems())
            Out += Sub.empty() ? "" : " " + Sub;
        Out += List.Item(I)->Selected() ? " *\n" : "\n";
    }
    return Out;
}

String DumpPreferences(const TfmPreferences& Dlg) {
    return "caption: " + Dlg.Caption() + "\nnode: " + NodePath(Dlg.ComponentTypes().Selected()) +
           "\nassigned:\n" + DumpListView(Dlg.CurrCtrlList()) + "installed:\n" +
           DumpListView(Dlg.AviableCtrlList());
}

// Replaces each "${NAME}" by the environment variable NAME; an unset one is an error.
String ExpandEnvironment(String Text) {
    for (size_t At = Text.find("${"); At != String::npos; At = Text.find("${", At)) {
        const size_t End = Text.find('}', At);
        if (End == String::npos) throw ide::EScriptError("Unterminated ${ in the script");
        const String Name = Text.substr(At + 2, End - At - 2);
        const char* Value = std::getenv(Name.c_str());
        if (Value == nullptr) throw ide::EScriptError("The environment has no " + Name);
        Text.replace(At, End - At + 1, Value);
        At += std::strlen(Value);
    }
    return Text;
}

// What the script keeps beside the loaded package: the event trace of its tool window.
class TVantorSim {
public:
    TVantorSim(ide::TSimIde& Ide, std::ostream& Out)
        : FAnswers(std::make_shared<TSimAnswers>(Out)), FAnswerScope(FAnswers),
          FPreviousModal(TForm::SetGlobalModalHandler([this](TForm& F) { return Modal(F); })),
          FIde(Ide), FOut(Out) {}
    ~TVantorSim() {
        Unregister();
        TForm::SetGlobalModalHandler(std::move(FPreviousModal));
    }
    // A script may not end inside the preferences dialog's lines.
    void CheckFinished() const {
        if (FPrefs) throw ide::EScriptError("prefs open without prefs ok|cancel");
        // An answer nobody asked for means the script and the run went apart.
        std::vector<String> Unused = FAnswers->Unused();
        for (const String& Answer : FIde.UnusedNewFieldAnswers())
            Unused.push_back("newfield " + Answer);
        if (Unused.empty()) return;
        String List;
        for (const String& Answer : Unused)
            List += (List.empty() ? "" : ", ") + Answer;
        throw ide::EScriptError("Queued answers were never used: " + List);
    }

    // After the package's Register: its proxy, configuration and window exist.
    void Register() {
        if (VtrApiProxy() == nullptr) throw ide::EScriptError("The package is not loaded");
        VtrApiProxy()->Events().OnTrace = [this](const String& Text) {
            if (TVtrToolWindow* W = TVtrToolWindow::FormInstance())
                W->EventTrace.push_back("[" + std::to_string(FIde.Now()) + "] " + Text);
        };
        Window().Show();
    }
    void Unregister() {
        if (VtrApiProxy() != nullptr) VtrApiProxy()->Events().OnTrace = nullptr;
    }

    void AddCommands(ide::TIdeScript& Script);

private:
    struct TSimCommand {
        const char* Name;
        void (TVantorSim::*Run)(const std::vector<String>& Args);
    };
    static const TSimCommand Commands[];

    void WindowCommand(const std::vector<String>& A) {
        if (A.size() != 1 || (A[0] != "show" && A[0] != "hide"))
            throw ide::EScriptError("usage: window show|hide");
        A[0] == "show" ? Window().Show() : Window().Hide();
    }
    void PrefCommand(const std::vector<String>& A) {
        if (A.size() != 2) throw ide::EScriptError("usage: pref NAME VALUE");
        Config().GetPreferences().SetValueByName(A[0], A[1]);
    }
    void CfgSave(const std::vector<String>&) { Config().Save(); }
    void GroupCommand(const std::vector<String>& A) {
        static const char* const Modes[] = {"none", "form", "session"};
        const auto* It = std::find(std::begin(Modes), std::end(Modes), A.empty() ? "" : A[0]);
        if (A.size() != 1 || It == std::end(Modes))
            throw ide::EScriptError("usage: group none|form|session");
        // The toolbar's drop-down lists the groupings in TGroupMode order.
        Window().GroupingPopupMenu()->Items().Items(int32_t(It - std::begin(Modes)))->Click();
    }
    void Click(const std::vector<String>& A, TVtrMouseButton Button, TVtrShiftState Shift) {
        if (A.empty()) throw ide::EScriptError("usage: tree click|ctrlclick|rightclick PATH");
        TVtrTreeView& Tree = Window().DataSetView();
        Tree.ClickNode(FindTreePath(Tree, JoinWords(A)), Button, Shift);
        if (Button == TVtrMouseButton::mbRight) Window().ContextPopup({0, 0});
    }
    void TreeClick(const std::vector<String>& A) { Click(A, TVtrMouseButton::mbLeft, 0); }
    void TreeCtrlClick(const std::vector<String>& A) { Click(A, TVtrMouseButton::mbLeft, vssCtrl); }
    void TreeRightClick(const std::vector<String>& A) { Click(A, TVtrMouseButton::mbRight, 0); }
    void TreeDrag(const std::vector<String>& A) {
        const auto Arrow = std::find(A.begin(), A.end(), "->");
        if (Arrow == A.begin() || A.end() - Arrow != 4)
            throw ide::EScriptError("usage: tree drag PATH... -> FORM[.TARGET] X Y");
        TVtrTreeView& Tree = Window().DataSetView();
        // Only the dragged nodes: a click on a field keeps what was selected before.
        Tree.ClearSelection();
        for (auto It = A.begin(); It != Arrow; ++It)
            Tree.ClickNode(FindTreePath(Tree, *It), TVtrMouseButton::mbLeft,
                           It == A.begin() ? 0 : vssCtrl);
        if (!Tree.StartDrag()) {
            FOut << "drag not started\n";
            return;
        }
        TScopeGuard End([&] { Tree.EndDrag(); });
        TVtrDragDBControl Drag(&Tree, MakeDragList(Tree.DragItems()));
        const bool Dropped =
            FIde.DragDrop(Drag, Arrow[1], ScriptInt(Arrow[2]), ScriptInt(Arrow[3]));
        FOut << (Dropped ? "drop accepted\n" : "drop refused\n");
    }
    static int32_t ScriptInt(const String& Text) {
        const int32_t Value = StrToIntDef(Text, INT32_MIN);
        if (Value == INT32_MIN) throw ide::EScriptError(Text + " is not a number");
        return Value;
    }
    void DumpModelCommand(const std::vector<String>& A) {
        FOut << DumpModel(VtrApiProxy() ? VtrApiProxy()->DataSetList() : nullptr,
                          !A.empty() && A[0] == "types");
    }
    void DumpEvents(const std::vector<String>&) {
        for (const String& Line : Window().EventTrace)
            FOut << Line << "\n";
        Window().EventTrace.clear();
    }
    void DumpTreeCommand(const std::vector<String>&) { FOut << DumpTree(Window().DataSetView()); }
    void DumpStatus(const std::vector<String>&) {
        FOut << "status: " << Window().StatusBar().Panel(0).Text << "\n";
    }
    void DumpActionsCommand(const std::vector<String>&) { FOut << DumpActions(Window().Actions()); }
    void DumpCfg(const std::vector<String>&) { FOut << DumpConfiguration(Config()); }
    void DumpLog(const std::vector<String>&) {
        for (const String& Line : TakeVtrLogLines())
            FOut << Line << "\n";
    }

    // ---- Menus ----
    void MenuClick(const std::vector<String>& A) {
        if (A.empty()) throw ide::EScriptError("usage: menu click CAPTION");
        const String Caption = JoinWords(A);
        if (!Window().ClickMenuItem(Caption)) throw ide::EScriptError("No menu item " + Caption);
    }
    void CtrlMenu(const std::vector<String>& A) {
        if (Window().OpenControlMenu() == nullptr)
            throw ide::EScriptError("The selected node has no control menu");
        if (!A.empty() && !Window().ClickMenuItem(JoinWords(A)))
            throw ide::EScriptError("No control menu item " + JoinWords(A));
    }
    void DumpMenu(const std::vector<String>&) {
        TPopupMenu* Menu = Window().OpenedMenu();
        if (Menu == nullptr) {
            FOut << "menu: none\n";
            return;
        }
        FOut << "menu:\n";
        for (const String& Line : MenuLines(Menu->Items()))
            FOut << "  " << Line << "\n";
    }

    // ---- Dialogs: answers, the preferences dialog, the data preview ----
    using TPrefsStep = std::function<void(TfmPreferences&)>;
    struct TPrefsSession {
        String Node;
        std::vector<TPrefsStep> Steps;
    };

    TModalResult Modal(TForm& Form) {
        auto* Dlg = dynamic_cast<TfmPreferences*>(&Form);
        if (Dlg == nullptr || !FPlaying) return FAnswers->Modal(Form);
        TPrefsSession Session = std::move(*FPlaying);
        FPlaying.reset();
        if (!Session.Node.empty() && !SelectPrefsNode(*Dlg, Session.Node))
            throw ide::EScriptError("The preferences have no node " + Session.Node);
        for (const TPrefsStep& Step : Session.Steps)
            Step(*Dlg);
        return FPrefsResult;
    }
    void AnswerCommand(const std::vector<String>& A) {
        if (A.empty()) throw ide::EScriptError("usage: answer yes|no|cancel|ok...");
        for (const String& Word : A)
            FAnswers->Queue(Word);
    }
    void PaletteAdd(const std::vector<String>& A) {
        if (A.size() != 3) throw ide::EScriptError("usage: palette add GROUP CLASS PACKAGE");
        FIde.AddPaletteItem(A[0], A[1], A[2]);
    }
    TPrefsSession& Prefs(const char* Usage) {
        if (!FPrefs) throw ide::EScriptError(String("prefs open first (") + Usage + ")");
        return *FPrefs;
    }
    void PrefsStep(const char* Usage, TPrefsStep Step) {
        Prefs(Usage).Steps.push_back(std::move(Step));
    }
    void PrefsOpen(const std::vector<String>& A) {
        if (FPrefs) throw ide::EScriptError("The preferences dialog is already open");
        FPrefs = TPrefsSession{JoinWords(A), {}};
    }
    void PrefsNode(const std::vector<String>& A) {
        const String Text = JoinWords(A);
        PrefsStep("prefs node TEXT", [Text](TfmPreferences& Dlg) {
            if (!SelectPrefsNode(Dlg, Text))
                throw ide::EScriptError("The preferences have no node " + Text);
        });
    }
    void PrefsAdd(const std::vector<String>& A) {
        PrefsStep("prefs add CLASS...", [A](TfmPreferences& Dlg) { Dlg.AddControls(A); });
    }
    void PrefsRemove(const std::vector<String>& A) {
        PrefsStep("prefs remove CLASS...", [A](TfmPreferences& Dlg) { Dlg.RemoveControls(A); });
    }
    void PrefsDefault(const std::vector<String>& A) {
        if (A.size() != 1) throw ide::EScriptError("usage: prefs default CLASS");
        PrefsStep("prefs default CLASS",
                  [Name = A[0]](TfmPreferences& Dlg) { Dlg.SetDefaultControl(Name); });
    }
    void PrefsColumn(const std::vector<String>& A) {
        const char* Usage = "usage: prefs column assigned|installed N";
        if (A.size() != 2 || (A[0] != "assigned" && A[0] != "installed") || A[1].size() != 1 ||
            A[1][0] < '0' || A[1][0] > '9')
            throw ide::EScriptError(Usage);
        PrefsStep(
            Usage, [Assigned = A[0] == "assigned", Column = A[1][0] - '0'](TfmPreferences& Dlg) {
                Dlg.ColumnClick(Assigned ? Dlg.CurrCtrlList() : Dlg.AviableCtrlList(), Column);
            });
    }
    void PrefsCheck(const std::vector<String>& A) {
        static const char* const Boxes[] = {"fieldtype", "objectname", "datafieldtype"};
        const auto* It = std::find(std::begin(Boxes), std::end(Boxes), A.empty() ? "" : A[0]);
        if (A.size() != 1 || It == std::end(Boxes))
            throw ide::EScriptError("usage: prefs check fieldtype|objectname|datafieldtype");
        PrefsStep("prefs check", [Which = It - std::begin(Boxes)](TfmPreferences& Dlg) {
            TCheckBox* Box[] = {&Dlg.FieldsType(), &Dlg.FieldsObjectName(), &Dlg.DataFieldsType()};
            Box[Which]->Click();
        });
    }
    void PrefsReset(const std::vector<String>&) {
        PrefsStep("prefs reset", [](TfmPreferences& Dlg) { Dlg.ResetClick(); });
    }
    void DumpPrefs(const std::vector<String>&) {
        PrefsStep("dump prefs", [this](TfmPreferences& Dlg) { FOut << DumpPreferences(Dlg); });
    }
    void PrefsOk(const std::vector<String>&) { PrefsClose(mrOk); }
    void PrefsCancel(const std::vector<String>&) { PrefsClose(mrCancel); }
    void PrefsClose(TModalResult Result) {
        Prefs("prefs ok|cancel");
        FPlaying = std::move(FPrefs);
        FPrefs.reset();
        FPrefsResult = Result;
        TScopeGuard Done([this] { FPlaying.reset(); });
        // The Options command, as the toolbar's button runs it.
        TAction* Options = Window().Actions().FindAction("acProperties");
        if (Options != nullptr && Options->Enabled()) Options->Execute();
        if (FPlaying)
            ShowVtrPreferences(SelectedFieldType(),
                               {nullptr, nullptr, VtrApiProxy()->DataSetList()});
        if (FPlaying) throw ide::EScriptError("The preferences dialog did not open");
    }
    // The field type of the selected field or field-definition node, else -1.
    int32_t SelectedFieldType() const {
        const TTreeNode* Node = Window().DataSetView().Selected();
        const TNodeData* Data = Node != nullptr ? TVtrTreeView::NodeData(Node) : nullptr;
        if (Data == nullptr) return -1;
        if (auto* Field = Data->DataAs<IVtrCommonFieldAttr>()) return Field->GetFieldType();
        if (auto* Def = Data->DataAs<IVtrFieldDefAttr>()) return Def->GetFieldType();
        return -1;
    }
    TDataSetAttr& FindDataSet(const String& Path) const {
        TDataSetList* List = VtrApiProxy() ? VtrApiProxy()->DataSetList() : nullptr;
        for (int32_t I = 0; List != nullptr && I < List->GetCount(); ++I) {
            TDataSetAttr* Attr = List->GetItem(I);
            if (SameText(Attr->FormName() + "." + Attr->ComponentName(), Path)) return *Attr;
        }
        throw ide::EScriptError("No dataset " + Path);
    }
    TfmDataPreview& Preview() const {
        if (FPreviewPath.empty()) throw ide::EScriptError("No data preview was opened");
        TfmDataPreview* Form = FindDataSet(FPreviewPath).DataPreview();
        if (Form == nullptr) throw ide::EScriptError("No data preview of " + FPreviewPath);
        return *Form;
    }
    void PreviewCommand(const std::vector<String>& A) {
        if (A.size() != 1) throw ide::EScriptError("usage: preview FORM.DATASET | preview close");
        FindDataSet(A[0]).IntfPreviewData();
        FPreviewPath = A[0];
    }
    void PreviewClose(const std::vector<String>&) { Preview().Close(); }
    void DumpPreview(const std::vector<String>&) {
        TfmDataPreview& Form = Preview();
        FOut << "caption: " << Form.Caption() << "\nvisible: " << (Form.Visible() ? "yes" : "no")
             << "\nstatus:";
        for (int32_t I = 0; I < Form.StatusBar().PanelCount(); ++I)
            FOut << " [" << Form.StatusBar().Panel(I).Text << "]";
        TComponent* DataSet = FIde.FindComponentPath(FPreviewPath);
        auto* Set = dynamic_cast<TDataSet*>(DataSet);
        FOut << "\n" << FPreviewPath << ": " << (Set && Set->Active() ? "open" : "closed") << "\n";
    }

    std::shared_ptr<TSimAnswers> FAnswers;
    TMessageSinkScope FAnswerScope;
    TModalHandler FPreviousModal;
    std::optional<TPrefsSession> FPrefs;
    std::optional<TPrefsSession> FPlaying;
    TModalResult FPrefsResult = mrCancel;
    String FPreviewPath;
    // ---- end of the dialogs ----

    TVtrToolWindow& Window() const {
        TVtrToolWindow* W = TVtrToolWindow::FormInstance();
        if (W == nullptr) throw ide::EScriptError("The package is not loaded");
        return *W;
    }
    TVtrConfigurationService& Config() const {
        if (VtrConfigurationService() == nullptr)
            throw ide::EScriptError("The package is not loaded");
        return *VtrConfigurationService();
    }

    ide::TSimIde& FIde;
    std::ostream& FOut;
};

// The script's commands; a new command is one more row.
const TVantorSim::TSimCommand TVantorSim::Commands[] = {
    {"window", &TVantorSim::WindowCommand},
    {"pref", &TVantorSim::PrefCommand},
    {"cfg save", &TVantorSim::CfgSave},
    {"group", &TVantorSim::GroupCommand},
    {"tree click", &TVantorSim::TreeClick},
    {"tree ctrlclick", &TVantorSim::TreeCtrlClick},
    {"tree rightclick", &TVantorSim::TreeRightClick},
    {"tree drag", &TVantorSim::TreeDrag},
    {"menu click", &TVantorSim::MenuClick},
    {"ctrlmenu", &TVantorSim::CtrlMenu},
    {"dump menu", &TVantorSim::DumpMenu},
    {"dump model", &TVantorSim::DumpModelCommand},
    {"dump events", &TVantorSim::DumpEvents},
    {"dump tree", &TVantorSim::DumpTreeCommand},
    {"dump status", &TVantorSim::DumpStatus},
    {"dump actions", &TVantorSim::DumpActionsCommand},
    {"dump cfg", &TVantorSim::DumpCfg},
    {"dump log", &TVantorSim::DumpLog},
    // Dialogs
    {"answer", &TVantorSim::AnswerCommand},
    {"palette add", &TVantorSim::PaletteAdd},
    {"prefs open", &TVantorSim::PrefsOpen},
    {"prefs node", &TVantorSim::PrefsNode},
    {"prefs add", &TVantorSim::PrefsAdd},
    {"prefs remove", &TVantorSim::PrefsRemove},
    {"prefs default", &TVantorSim::PrefsDefault},
    {"prefs column", &TVantorSim::PrefsColumn},
    {"prefs check", &TVantorSim::PrefsCheck},
    {"prefs reset", &TVantorSim::PrefsReset},
    {"prefs ok", &TVantorSim::PrefsOk},
    {"prefs cancel", &TVantorSim::PrefsCancel},
    {"dump prefs", &TVantorSim::DumpPrefs},
    {"preview", &TVantorSim::PreviewCommand},
    {"preview close", &TVantorSim::PreviewClose},
    {"dump preview", &TVantorSim::DumpPreview},
};

void TVantorSim::AddCommands(ide::TIdeScript& Script) {
    for (const TSimCommand& C : Commands)
        Script.AddCommand(C.Name,
                          [this, Run = C.Run](const std::vector<String>& A) { (this->*Run)(A); });
}

int Usage() {
    std::cerr << "usage: vantor-sim [--ide-root DIR] [--registry FILE] SCRIPT\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    String IdeRoot, Registry, ScriptFile;
    for (int I = 1; I < argc; ++I) {
        const String Arg = argv[I];
        if ((Arg == "--ide-root" || Arg == "--registry") && I + 1 < argc)
            (Arg == "--ide-root" ? IdeRoot : Registry) = argv[++I];
        else if (!Arg.empty() && Arg[0] != '-' && ScriptFile.empty())
            ScriptFile = Arg;
        else
            return Usage();
    }
    if (ScriptFile.empty()) return Usage();
    try {
        VtrEnvironment().ProgramFolder = IdeRoot;
        VtrEnvironment().RegistryFileName = Registry;
        TClock Clock;
        TVtrPackage Vantor(&Clock); // outlives the environment, which unloads it
        ide::TSimIde Ide;
        Ide.SetClock(Clock);
        Ide.SetRootDirectory(IdeRoot);
        TVantorSim Package(Ide, std::cout);
        ide::TIdeScript Script(Ide, std::cout);
        Package.AddCommands(Script);
        // A script that cannot be read stops the run before the package writes anything.
        std::ifstream In(ScriptFile, std::ios::binary);
        if (!In) throw ide::EScriptError("Cannot open script " + ScriptFile);
        std::ostringstream Text;
        Text << In.rdbuf();
        Script.SetBaseDirectory(std::filesystem::path(ScriptFile).parent_path().string());
        ide::TPackage Loaded = Vantor.ForEnvironment();
        Loaded.Register = [&, Register = Loaded.Register] {
            Register();
            Package.Register();
        };
        Loaded.Unregister = [&, Unregister = Loaded.Unregister] {
            Package.Unregister();
            if (Unregister) Unregister();
        };
        Ide.LoadPackage(Loaded);
        Script.Run(ExpandEnvironment(Text.str()));
        Package.CheckFinished();
        if (Ide.ActiveProject()) Ide.CloseProject();
        Ide.UnloadPackage(Loaded.FileName);
        return 0;
    } catch (const std::exception& E) {
        std::cerr << "vantor-sim: " << E.what() << "\n";
        return 1;
    }
}
