// The proxy's state machine on the environment's notifications and the event sink
// between the model and the tool window.
#include "VtrModelFixture.h"

#include "vantor/VtrIDECntrlList.h"
#include "vantor/VtrInteropServices.h"
#include "vantor/VtrSvcManager.h"

namespace zemfa::test {
namespace {

// Constructing the services builds nothing yet; both lists appear with CreateObjects.
TEST_F(VtrModelTest, ListsAreNilBeforeCreateObjects) {
    auto Services = TSharedRef<TVtrInteropServices>(new TVtrInteropServices(Ide.Services()));
    EXPECT_FALSE(Services->GetDataSetList());
    EXPECT_FALSE(Services->GetIDEControlList());
    // The grid has to be on the palette before CreateObjects, which loads the control list
    // straight away.
    Ide.AddPaletteItem("Data Controls", "TDBGrid", "dclDB260.bpl");
    Services->CreateObjects();
    EXPECT_TRUE(Services->GetDataSetList());
    ASSERT_TRUE(Services->GetIDEControlList());
    EXPECT_TRUE(Services->GetIDEControlList()->IsLoaded());
    // The single registered grid is the one dataset control counted.
    EXPECT_EQ(Services->GetIDEControlList()->GetDataSetCtrlCount(), 1);
}

// Opens the same project file under three personalities. C++ gets a list that stays empty, the
// default personality gets one filled at once, and an unknown personality gets no list at all.
TEST_F(VtrModelTest, ProxyStartsServicesPerPersonality) {
    EXPECT_EQ(Proxy->GetActiveProjectName(), "<No active projects>");
    // With this on, the 4 entries expected below are there without the test opening a single unit.
    Config->GetPreferences().SetValueByName("ScanAllForms", "True");

    Ide.OpenProject(SamplePath("Project1.dpr"), ide::SPersonalityCpp);
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(Proxy->GetIsProjectOpened());
    EXPECT_EQ(List()->GetCount(), 0) << "a C++ project is not built at once";

    Ide.OpenProject(SamplePath("Project1.dpr"));
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 4);
    EXPECT_EQ(Proxy->GetActiveProjectName(), "Project1.dpr");

    // Closing the project's units would reopen them under ScanAllForms.
    Config->GetPreferences().SetValueByName("ScanAllForms", "False");
    Window.Trace.clear();
    Ide.OpenProject(SamplePath("Project1.dpr"), "Other.Personality");
    // The list of the project before is given up too, and the proxy reports no open project
    // although the environment has one.
    EXPECT_EQ(List(), nullptr);
    EXPECT_FALSE(Proxy->GetIsProjectOpened());
    EXPECT_EQ(Proxy->GetActiveProjectName(), "<No active projects>");
}

TEST_F(VtrModelTest, HiddenToolWindowGetsADormantList) {
    // Has to come before the project is opened, because the list is created dormant or awake at
    // that moment.
    Window.Hide();
    Ide.OpenProject(SamplePath("Project1.dpr"));
    Ide.OpenFile("Unit1.pas");
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(List()->Dormant());
    // A dormant list ignores the unit that was opened and stays empty.
    EXPECT_EQ(List()->GetCount(), 0);
    Window.Trace.clear();
    // Waking the list makes it catch up: the three entries of the opened unit appear, and the
    // window is told once, not once per entry.
    List()->Resurrect();
    EXPECT_FALSE(List()->Dormant());
    EXPECT_EQ(List()->GetCount(), 3);
    EXPECT_EQ(Window.Only("RefreshDataSetList").size(), 1u);
}

TEST_F(VtrModelTest, PackageInstalledAttachesOnlyForOwnPackage) {
    Ide.OpenProject(SamplePath("Project1.dpr"));
    // Opening and closing leaves no list behind, so a list seen below could only come from the
    // notification.
    Ide.CloseProject();
    bool Cancel = false;
    // The notification is sent to the proxy directly. The file name decides: Other260.bpl is not
    // its own package, so nothing is attached.
    Proxy->OnFileNotification(nullptr, ide::ofnPackageInstalled, "/x/Other260.bpl", Cancel);
    EXPECT_EQ(List(), nullptr);
    Proxy->OnFileNotification(nullptr, ide::ofnPackageUninstalled, "/x/Vantor260.bpl", Cancel);
    auto Lines = TakeVtrLogLines();
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "***** Uninstal Vantor *****"), Lines.end());
}

// The sink on its own: gates, posts, and what the tool window raises.
class VtrEventsTest : public ::testing::Test {
protected:
    // Drains the log, so that a test sees only the lines it caused itself.
    VtrEventsTest() {
        Events->RegisterForm(&Window);
        TakeVtrLogLines();
    }
    TClock Clock;
    // WindowPtr owns the window and takes Clock, which is therefore declared before it. Events is
    // declared last and destroyed first, so the window outlives the sink that it is registered
    // with.
    TComponentPtr<TRecordingWindow> WindowPtr = MakeComponent<TRecordingWindow>(Clock);
    TRecordingWindow& Window = *WindowPtr;
    TSharedRef<TEvents> Events = MakeSharedObject<TEvents>();
};

TEST_F(VtrEventsTest, DisabledEventsDoNotReachTheWindow) {
    auto Attr = MakeSharedObject<TDataSetAttr>(nullptr, "TJexQuery", nullptr, nullptr);
    Attr->SetComponentName("Q");
    Events->DisableEvents(deComponentInserted);
    Events->DisableEvents(deOnRefreshChildObject);
    // Switching off 200 as well stops neither the rename nor the delete that follow.
    Events->DisableEvents(200);
    Events->OnComponentInsert(Attr.Get());
    Events->OnRefershChildObject(Attr.Get(), "X", 0);
    Events->OnComponentRename("A", "F.B", Attr.Get());
    Events->OnComponentDelete();
    // The insert and the child refresh are swallowed, not kept for later: they are absent here and
    // do not turn up after enabling either.
    EXPECT_EQ(Window.Trace,
              (std::vector<String>{"0 ComponentRenamed A F.B", "0 ComponentDeleted"}));
    Events->EnableEvents(deComponentInserted);
    Events->OnComponentInsert(Attr.Get());
    EXPECT_EQ(Window.Trace.back(), "0 ComponentInserted Q");
}

TEST_F(VtrEventsTest, NothingReachesAnUnregisteredWindow) {
    Events->UnRegisterForm();
    Events->OnProjectOpened();
    Events->ShowMainForm();
    EXPECT_TRUE(Window.Trace.empty());
    // Both ways to the window are checked, direct calls through the trace and posted messages
    // through the queue.
    EXPECT_EQ(Window.PendingMessageCount(), 0);
}

TEST_F(VtrEventsTest, PostsIgnoreTheirArguments) {
    Events->SendRefreshMessage("a.pas", rmAdd);
    Events->SendRefreshMessage("", rmFullRefresh);
    Events->ShowMainForm();
    // Three calls give three pending messages. Neither an empty file name nor another mode makes a
    // post disappear or merge with the one before.
    EXPECT_EQ(Window.PendingMessageCount(), 3);
}

TEST_F(VtrEventsTest, WhatTheWindowRaisesStaysInTheSink) {
    // Names the window methods that are to throw when the sink calls them.
    Window.Raise = {"ComponentRenamed", "BeginUpdate"};
    EXPECT_NO_THROW(Events->OnComponentRename("A", "F.B", nullptr));
    EXPECT_NO_THROW(Events->BeginUpdate());
    // Each failure leaves two lines, the sink's method and then the exception's message.
    EXPECT_EQ(TakeVtrLogLines(),
              (std::vector<String>{"TEvents.OnComponentRename - failed!",
                                   "Exception.Message is 'window failed in ComponentRenamed'",
                                   "TEvents.BeginUpdate - failed!",
                                   "Exception.Message is 'window failed in BeginUpdate'"}));
}

TEST_F(VtrEventsTest, EvenNonExceptionObjectsStayInTheSink) {
    struct TOddWindow : TRecordingWindow {
        using TRecordingWindow::TRecordingWindow;
        // An int has no message and no exception base class, so a handler for exception types
        // alone would let it through.
        void OnSessionChanged() override { throw 42; }
    };
    auto Odd = MakeComponent<TOddWindow>(Clock);
    Events->RegisterForm(Odd.get());
    EXPECT_NO_THROW(Events->OnSessionChanged());
    auto Lines = TakeVtrLogLines();
    ASSERT_FALSE(Lines.empty());
    // Only the first line is checked, as there is no message text to expect from an int.
    EXPECT_EQ(Lines.front(), "TEvents.OnSessionChanged - failed!");
}

} // namespace
} // namespace zemfa::test

namespace zemfa::test {
namespace {

TEST_F(VtrModelTest, ServiceManagerKeepsOneNotifierPerFileAndCountsFromOne) {
    OpenSample();
    TSvcManager& Svc = List()->SvcManager();
    // The list's wrappers have taken values already; a new manager starts at one.
    const int32_t Next = Svc.GetUniqueValue();
    EXPECT_GT(Next, 1);
    EXPECT_EQ(Svc.GetUniqueValue(), Next + 1);
    {
        // A manager of its own with its own counter: it starts at 1 whatever the list's manager
        // has reached.
        TSvcManager Fresh(Ide.Services(), nullptr, nullptr);
        EXPECT_EQ(Fresh.GetUniqueValue(), 1);
        EXPECT_EQ(Fresh.GetUniqueValue(), 2);
    }
    int32_t Before = Svc.Notifiers().Count();
    auto Module = Svc.GetModuleSvc()->FindModule("Unit1.pas");
    ASSERT_TRUE(Module);
    Svc.AddFormNotifier(Module.Get());
    Svc.AddModuleNotifier(Module.Get());
    // The sample's unit already has its notifiers, so asking for them again must not add to the
    // count.
    EXPECT_EQ(Svc.Notifiers().Count(), Before);
}

TEST_F(VtrModelTest, RenamedProjectFileReachesTheWindowInFull) {
    OpenSample();
    Window.Trace.clear();
    String NewName = SamplePath("Renamed.dpr");
    Ide.RenameFile(SamplePath("Project1.dpr"), NewName);
    // The window receives the whole path, while the manager keeps only the file name,
    // "Renamed.dpr".
    EXPECT_EQ(Window.Only("ProjectRenamed"), std::vector<String>{"0 ProjectRenamed " + NewName});
    EXPECT_EQ(List()->SvcManager().ProjectName(), "Renamed.dpr");
}

} // namespace
} // namespace zemfa::test
