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
//   dump model [types]        every dataset with its session, definitions and fields
//   dump events               the tool window's events since the last dump
//   dump cfg                  the configuration in memory
//   dump log                  the debug log lines since the last dump
#include "idesim/IdeScript.h"
#include "idesim/SimIde.h"
#include "rtl/ScopeGuard.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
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

// The tool window as the script sees it: every event it receives, with the time.
class TSimToolWindow : public TForm, public IVtrToolWindow {
public:
    TSimToolWindow(TComponent* AOwner, ide::TSimIde& Ide) : TForm(AOwner), FIde(Ide) {}

    std::vector<String> Trace;

    void OnProjectOpened(TObject*) override { Add("ProjectOpened"); }
    void OnProjectClosed() override { Add("ProjectClosed"); }
    void ComponentDeleted(TObject*) override { Add("ComponentDeleted"); }
    void ComponentInserted(TObject*, TCustomComponentAttr* Attr) override {
        Add("ComponentInserted " + Attr->ComponentName());
    }
    void ComponentRenamed(TObject*, const String& OldName, const String& NewName,
                          TDataSetAttr*) override {
        Add("ComponentRenamed " + OldName + " -> " + NewName);
    }
    void RefreshDataSetList(TObject*, const String& FileName, TVtrRefreshMode Mode, bool) override {
        Add("RefreshDataSetList " + FileName + " " + std::to_string(Mode));
    }
    void RefreshFields(TObject*, TDataSetAttr* Attr, const String& ChildName,
                       int32_t Action) override {
        Add("RefreshFields " + Attr->ComponentName() + " '" + ChildName + "' " +
            std::to_string(Action));
    }
    void RefreshFieldDefs(TObject*, TDataSetAttr* Attr) override {
        Add("RefreshFieldDefs " + Attr->ComponentName());
    }
    void OnFieldIndexModified(TObject*, TDataSetAttr*, TFieldAttr*, int32_t OldIndex,
                              int32_t NewIndex) override {
        Add("FieldIndexModified " + std::to_string(OldIndex) + " " + std::to_string(NewIndex));
    }
    void OnProjectRenamed(TObject*, const String& NewName) override {
        Add("ProjectRenamed " + NewName);
    }
    void OnSessionChanged() override { Add("SessionChanged"); }
    void OnFormRenamed(const String& OldName, const String& NewName) override {
        Add("FormRenamed " + OldName + " -> " + NewName);
    }
    void OnSessionRenamed(const String& OldName, const String& NewName) override {
        Add("SessionRenamed " + OldName + " -> " + NewName);
    }
    void OnSelectionChanged() override { Add("SelectionChanged"); }
    void OnFormSelected(const String& Name) override { Add("FormSelected " + Name); }
    void BeginUpdate() override { Add("BeginUpdate"); }
    void EndUpdate(bool Sort) override { Add(Sort ? "EndUpdate(True)" : "EndUpdate(False)"); }
    void BeginDelete() override { Add("BeginDelete"); }
    void EndDelete() override { Add("EndDelete"); }

private:
    void Add(const String& Text) {
        Trace.push_back("[" + std::to_string(FIde.Now()) + "] " + Text);
    }

    ide::TSimIde& FIde;
};

// Every dataset by form and name, with its session, definitions and fields.
String DumpModel(TDataSetList* List, bool ShowFieldType) {
    return DumpDataSetList(List, VtrConfigurationService(), ShowFieldType);
}

// The package and what it keeps while loaded.
class TVantorSim {
public:
    TVantorSim(ide::TSimIde& Ide, TClock& Clock) : FIde(Ide), FClock(Clock) {}
    ~TVantorSim() { Unregister(); }

    void Register() {
        FConfig = MakeSharedObject<TVtrConfigurationService>();
        SetVtrConfigurationService(FConfig);
        FWindow = MakeComponent<TSimToolWindow>(FIde);
        FWindow->Show();
        FProxy = std::make_unique<TVtrApiProxy>(FIde.Services(), FConfig, &FClock);
        FProxy->RegisterForm(FWindow.get());
    }
    void Unregister() {
        if (!FProxy) return;
        FProxy->UnRegisterForm();
        FProxy.reset();
        FWindow.reset();
        SetVtrConfigurationService(TVtrConfigurationServiceRef());
        FConfig = TVtrConfigurationServiceRef();
    }

    void AddCommands(ide::TIdeScript& Script, std::ostream& Out) {
        Script.AddCommand("window", [this](const std::vector<String>& A) {
            if (A.size() != 1 || (A[0] != "show" && A[0] != "hide"))
                throw ide::EScriptError("usage: window show|hide");
            A[0] == "show" ? Window().Show() : Window().Hide();
        });
        Script.AddCommand("pref", [this](const std::vector<String>& A) {
            if (A.size() != 2) throw ide::EScriptError("usage: pref NAME VALUE");
            Config().GetPreferences().SetValueByName(A[0], A[1]);
        });
        Script.AddCommand("cfg save", [this](const std::vector<String>&) { Config().Save(); });
        Script.AddCommand("dump model", [this, &Out](const std::vector<String>& A) {
            Out << DumpModel(FProxy ? FProxy->DataSetList() : nullptr,
                             !A.empty() && A[0] == "types");
        });
        Script.AddCommand("dump events", [this, &Out](const std::vector<String>&) {
            for (const String& Line : Window().Trace)
                Out << Line << "\n";
            Window().Trace.clear();
        });
        Script.AddCommand("dump cfg", [this, &Out](const std::vector<String>&) {
            Out << DumpConfiguration(Config());
        });
        Script.AddCommand("dump log", [&Out](const std::vector<String>&) {
            for (const String& Line : TakeVtrLogLines())
                Out << Line << "\n";
        });
    }

private:
    TSimToolWindow& Window() const {
        if (!FWindow) throw ide::EScriptError("The package is not loaded");
        return *FWindow;
    }
    TVtrConfigurationService& Config() const {
        if (!FConfig) throw ide::EScriptError("The package is not loaded");
        return *FConfig;
    }

    ide::TSimIde& FIde;
    TClock& FClock;
    TVtrConfigurationServiceRef FConfig;
    TComponentPtr<TSimToolWindow> FWindow;
    std::unique_ptr<TVtrApiProxy> FProxy;
};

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
        ide::TSimIde Ide;
        Ide.SetClock(Clock);
        Ide.SetRootDirectory(IdeRoot);
        TVantorSim Package(Ide, Clock);
        ide::TIdeScript Script(Ide, std::cout);
        Package.AddCommands(Script, std::cout);
        // A script that cannot be read stops the run before the package writes anything.
        std::ifstream In(ScriptFile, std::ios::binary);
        if (!In) throw ide::EScriptError("Cannot open script " + ScriptFile);
        std::ostringstream Text;
        Text << In.rdbuf();
        Script.SetBaseDirectory(std::filesystem::path(ScriptFile).parent_path().string());
        Ide.LoadPackage(
            {"Vantor260.bpl", [&] { Package.Register(); }, [&] { Package.Unregister(); }});
        Script.Run(Text.str());
        if (Ide.ActiveProject()) Ide.CloseProject();
        Ide.UnloadPackage("Vantor260.bpl");
        return 0;
    } catch (const std::exception& E) {
        std::cerr << "vantor-sim: " << E.what() << "\n";
        return 1;
    }
}
