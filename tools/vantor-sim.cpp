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
#include "idesim/IdeScript.h"
#include "idesim/SimIde.h"
#include "rtl/ScopeGuard.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrDragAndDropIntf.h"
#include "vantor/VtrMenus.h"
#include "vantor/VtrPackage.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "vantor/VtrUtils.h"
#include "widgets/Forms.h"
#include "widgets/Timers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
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

// What the script keeps beside the loaded package: the event trace of its tool window.
class TVantorSim {
public:
    TVantorSim(ide::TSimIde& Ide, std::ostream& Out) : FIde(Ide), FOut(Out) {}
    ~TVantorSim() { Unregister(); }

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
        Script.Run(Text.str());
        if (Ide.ActiveProject()) Ide.CloseProject();
        Ide.UnloadPackage(Loaded.FileName);
        return 0;
    } catch (const std::exception& E) {
        std::cerr << "vantor-sim: " << E.what() << "\n";
        return 1;
    }
}
