// A simulated environment with the sample project, the proxy and a tool window that
// records what the model tells it, with the virtual time of each event.
#pragma once

#include "idesim/SimIde.h"
#include "rtl/DBFields.h"
#include "rtl/ScopeGuard.h"
#include "support/TempDir.h"
#include "support/ToolPaths.h"
#include "vantor/VtrCfgIntf.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrUtils.h"
#include "widgets/Forms.h"
#include "widgets/Timers.h"

#include "components/JexDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zemfa::test {

// Stands in for the tool window: the callbacks write one trace line through Add, made of the
// virtual time, the event name and its arguments. Tests compare these lines, so changing a text
// here changes what they must expect.
class TRecordingWindow : public TForm, public IVtrToolWindow {
public:
    TRecordingWindow(TComponent* AOwner, TClock& Clock) : TForm(AOwner), FClock(Clock) {}

    std::vector<String> Trace;
    // Names of events that raise, to show the sink keeps them from the caller.
    std::vector<String> Raise;

    void OnProjectOpened(TObject*) override { Add("ProjectOpened"); }
    void OnProjectClosed() override { Add("ProjectClosed"); }
    void ComponentDeleted(TObject*) override { Add("ComponentDeleted"); }
    void ComponentInserted(TObject*, TCustomComponentAttr* Attr) override {
        Add("ComponentInserted " + Attr->ComponentName());
    }
    void ComponentRenamed(TObject*, const String& OldName, const String& NewName,
                          TDataSetAttr*) override {
        Add("ComponentRenamed " + OldName + " " + NewName);
    }
    // The mode is written as its number, so expected lines depend on the order of the
    // enumeration's values.
    void RefreshDataSetList(TObject*, const String& FileName, TVtrRefreshMode Mode, bool) override {
        Add("RefreshDataSetList " + FileName + " " + std::to_string(Mode));
    }
    // The child name is quoted so that an empty one still shows, as ''.
    void RefreshFields(TObject*, TDataSetAttr* Attr, const String& ChildName,
                       int32_t Action) override {
        Add("RefreshFields " + Attr->ComponentName() + " '" + ChildName + "' " +
            std::to_string(Action));
    }
    void RefreshFieldDefs(TObject*, TDataSetAttr* Attr) override {
        Add("RefreshFieldDefs " + Attr->ComponentName());
    }
    void OnFieldIndexModified(TObject*, TDataSetAttr*, TFieldAttr*, int32_t, int32_t) override {
        Add("FieldIndexModified");
    }
    void OnProjectRenamed(TObject*, const String& NewName) override {
        Add("ProjectRenamed " + NewName);
    }
    void OnSessionChanged() override { Add("SessionChanged"); }
    void OnFormRenamed(const String& OldName, const String& NewName) override {
        Add("FormRenamed " + OldName + " " + NewName);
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

    // The trace lines that start with Prefix.
    std::vector<String> Only(const String& Prefix) const {
        // A line begins with its time, so the text is looked for anywhere in it: "EndUpdate" finds
        // "0 EndUpdate(True)".
        std::vector<String> Lines;
        for (const String& Line : Trace)
            if (Line.find(Prefix) != String::npos) Lines.push_back(Line);
        return Lines;
    }

private:
    // The event name is the text up to the first space, or all of it without one, so Raise needs
    // "EndUpdate(True)" but just "FormRenamed". The line is stored before the throw, so an event
    // that raises still appears in the trace.
    void Add(const String& Text) {
        String Name = Text.substr(0, Text.find(' '));
        Trace.push_back(std::to_string(FClock.Now()) + " " + Text);
        if (std::find(Raise.begin(), Raise.end(), Name) != Raise.end())
            throw std::runtime_error("window failed in " + Name);
    }
    // Held by reference: the clock has to outlive the window.
    TClock& FClock;
};

// The configuration service's folder and registry file, in a folder of the test's own.
struct TVtrModelEnvironment {
    // Has to run before a configuration service is created, so that the service finds the test's
    // folder and not the default one.
    TVtrModelEnvironment() {
        VtrEnvironment().ProgramFolder = Dir.Path();
        VtrEnvironment().RegistryFileName = Dir.File("registry.reg");
    }
    // The body runs before Dir is destroyed, so the global environment does not keep paths into a
    // folder that is gone.
    ~TVtrModelEnvironment() { VtrEnvironment() = TVtrEnvironment(); }
    TempDir Dir;
};

// Joins the simulated environment, the proxy and the recording window on one clock, so that times
// in the trace follow from the delays a test runs through.
class VtrModelTest : public ::testing::Test {
protected:
    VtrModelTest() {
        // Time that the environment lets pass moves the same clock that the proxy and the window
        // read.
        Ide.SetClockHandler([this](int64_t Ms) { Clock.Advance(static_cast<uint64_t>(Ms)); },
                            [this] { return static_cast<int64_t>(Clock.Now()); });
        Window.Show();
        // The service is made global before the proxy is built, and the window is registered once
        // the proxy exists.
        SetVtrConfigurationService(Config);
        Proxy = std::make_unique<TVtrApiProxy>(Ide.Services(), Config, &Clock);
        Proxy->RegisterForm(&Window);
        // Drops the log lines of the set-up, so a test reads its own.
        TakeVtrLogLines();
    }
    // Takes down in reverse: the window is unregistered while the proxy still exists, and the
    // proxy goes before the global service is cleared.
    ~VtrModelTest() override {
        Proxy->UnRegisterForm();
        Proxy.reset();
        SetVtrConfigurationService({});
    }

    static String SamplePath(const String& Name) {
        return TestDataPath("vantor/data/dslist/" + Name);
    }

    // Opens the sample with both units open and the field definitions of Query1:
    // ID, and POINTS, an array of two objects with X and Y.
    void OpenSample(const char* Personality = ide::SPersonalityPascal) {
        Ide.OpenProject(SamplePath("Project1.dpr"), Personality);
        Ide.OpenFile("Unit1.pas");
        Ide.OpenFile("Unit2.pas");
        auto* Query1 = Component<TJexQuery>("Form1.Query1");
        Query1->FieldDefs().Add("ID", ftInteger);
        TFieldDef* Points = Query1->FieldDefs().Add("POINTS", ftArray, 2);
        // Gives POINT0 and POINT1, matching the size 2 passed for POINTS.
        for (int I = 0; I < 2; ++I) {
            TFieldDef* Point = Points->ChildDefs().Add("POINT" + std::to_string(I), ftADT);
            Point->ChildDefs().Add("X", ftInteger);
            Point->ChildDefs().Add("Y", ftInteger);
        }
        // The definitions were added after the units were opened, so the list is built again to
        // take them in. There may be no list, hence the check.
        if (List() != nullptr) List()->BuildDataSetList(true);
        // Events from opening the project are dropped; a test's trace starts with its own first
        // action.
        Window.Trace.clear();
    }

    // A wrong path or type records a failure without ending the test, and returns null.
    template <class T> T* Component(const String& Path) {
        auto* Result = dynamic_cast<T*>(Ide.FindComponentPath(Path));
        EXPECT_NE(Result, nullptr) << Path;
        return Result;
    }

    TDataSetList* List() const { return Proxy->DataSetList(); }

    // Every dataset by form and name, with its session, definitions and fields.
    String DumpModel(bool ShowFieldType = false) const {
        return DumpDataSetList(List(), Config.Get(), ShowFieldType);
    }

    // The order of these members matters: Environment comes first, so its folder is set before
    // Config is created and is reset after the others are gone. Clock precedes Ide, WindowPtr and
    // Proxy, which use it. Proxy stays empty until the constructor's body fills it.
    TVtrModelEnvironment Environment;
    TClock Clock;
    ide::TSimIde Ide;
    TComponentPtr<TRecordingWindow> WindowPtr = MakeComponent<TRecordingWindow>(Clock);
    TRecordingWindow& Window = *WindowPtr;
    TSharedRef<TVtrConfigurationService> Config = MakeSharedObject<TVtrConfigurationService>();
    std::unique_ptr<TVtrApiProxy> Proxy;
};

} // namespace zemfa::test
