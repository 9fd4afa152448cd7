/*
 * Checks the package's exported entry points twice: loaded at run time through dlopen and called
 * by symbol name, then called directly against a live tool window in the simulated environment.
 * The window tests share one registered window, which the fixture creates, fills with the sample
 * project and hides before each test. They then judge the calls by the window's visibility, the
 * tree's selection, the form's component count and the log.
 */
#include "VtrWindowFixture.h"

#include "rtl/ScopeGuard.h"
#include "rtl/Streaming.h"
#include "vantor/VtrExports.h"
#include "widgets/DBCtrls.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace zemfa::test {
namespace {

using TExportProc = void (*)(const char16_t*, const char16_t*);

// The package as another program loads it: every export is there and a null text is
// refused quietly.
TEST(VtrExportsTest, PackageExportsAreSafeOnNullArguments) {
    // RTLD_NOW makes an unresolved symbol fail here, with a reason from dlerror, and not at a
    // later call. RTLD_LOCAL keeps the names out of the global scope, so the lookups go through
    // this handle.
    void* Package = dlopen(ZEMFA_VANTOR_PACKAGE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Package, nullptr) << dlerror();
    for (const char* Name : {"ShowVantor", "CreateDefaultControl"}) {
        auto Proc = reinterpret_cast<TExportProc>(dlsym(Package, Name));
        ASSERT_NE(Proc, nullptr) << Name;
        Proc(nullptr, nullptr);
        Proc(u"Form1", nullptr);
        Proc(nullptr, u"Query1");
        Proc(u"", u"");
    }
    // This export is a variable, so dlsym gives its address and the value is read through the
    // pointer.
    auto* Flag = static_cast<bool*>(dlsym(Package, "ShowOnStart"));
    ASSERT_NE(Flag, nullptr);
    EXPECT_FALSE(*Flag);
    // Only the package's own names are visible.
    EXPECT_EQ(dlsym(Package, "_ZN5zemfa11TVtrToolWindow12FormInstanceEv"), nullptr);
    EXPECT_EQ(dlclose(Package), 0);
}

class VtrExportsWindowTest : public VtrWindowTest {
protected:
    // The package's one window, which the exports find.
    VtrExportsWindowTest() {
        // The fixture's own window goes first. Window is then pointed at the registered instance,
        // so the tests watch the same object the exports act on.
        Owned.reset();
        TVtrToolWindow::CreateForm(Proxy.get());
        Window = TVtrToolWindow::FormInstance();
        Window->Show();
        OpenSample();
        // Starting hidden lets a later Visible() check prove that the call under test showed the
        // window.
        Window->Hide();
    }
    ~VtrExportsWindowTest() override { TVtrToolWindow::RemoveForm(); }
    int32_t ComponentCount(const String& FormName) {
        return Ide.FindForm(FormName)->ComponentCount();
    }
};

TEST_F(VtrExportsWindowTest, ShowVantorSelectsTheDataSetAndShowsTheWindow) {
    ShowVantor(u"Form2", u"Orders");
    EXPECT_TRUE(Window->Visible());
    EXPECT_EQ(Tree().GetSelectedNode(), Node("Form2.Orders"));
    // Grouped by form the dataset is found below its form, ignoring case; the form's name
    // must match exactly.
    Window->acGroupByForm->Execute();
    Window->Hide();
    ShowVantor(u"Form1", u"QUERY2");
    EXPECT_TRUE(Window->Visible());
    EXPECT_EQ(Tree().GetSelectedNode(), Child(Node("Form1"), "Query2"));
    // Without this, Query2 would still be selected from the previous call and the null check below
    // could not show that a failed lookup selects nothing.
    Tree().ClearSelection();
    Window->Hide();
    ShowVantor(u"FORM1", u"Query2");
    EXPECT_TRUE(Window->Visible());
    EXPECT_EQ(Tree().GetSelectedNode(), nullptr);
}

TEST_F(VtrExportsWindowTest, NullTextsDoNothing) {
    Ide.ActivateForm("Form1");
    const int32_t Before = ComponentCount("Form1");
    ShowVantor(nullptr, u"Orders");
    ShowVantor(u"Form2", nullptr);
    CreateDefaultControl(nullptr, u"Query1");
    CreateDefaultControl(u"Form1", nullptr);
    EXPECT_FALSE(Window->Visible());
    EXPECT_EQ(Tree().GetSelectedNode(), nullptr);
    EXPECT_EQ(ComponentCount("Form1"), Before);
    // The same call with both names does add components, so the unchanged count above comes from
    // the null arguments and not from the setup.
    CreateDefaultControl(u"Form1", u"Query1");
    EXPECT_GT(ComponentCount("Form1"), Before) << Ide.DumpForm("Form1");
}

TEST_F(VtrExportsWindowTest, ShowOnStartShowsTheWindowOnce) {
    ShowOnStart = true;
    // Posting only queues the message; ProcessMessages delivers it. The first delivery clears
    // ShowOnStart, so the second leaves the window hidden.
    Window->PostMessage(WM_VTR_SHOWMAINFORM);
    Window->ProcessMessages();
    EXPECT_TRUE(Window->Visible());
    EXPECT_FALSE(ShowOnStart);
    Window->Hide();
    Window->PostMessage(WM_VTR_SHOWMAINFORM);
    Window->ProcessMessages();
    EXPECT_FALSE(Window->Visible());
}

// Whatever fails inside, nothing crosses back into the calling program.
TEST_F(VtrExportsWindowTest, FailuresOfAnyKindStayInside) {
    Ide.ActivateForm("Form1");
    UnRegisterClass("TDBGrid");
    // An int is thrown because a handler for std::exception alone would let it through.
    RegisterClass("TDBGrid", [](TComponent*) -> TComponent* { throw 42; });
    // The class registration outlives the test, so the guard puts the real grid factory back on
    // every way out of the scope.
    TScopeGuard Restore([] {
        UnRegisterClass("TDBGrid");
        RegisterClass("TDBGrid", ComponentFactoryOf<TDBGrid>());
    });
    TakeVtrLogLines();
    EXPECT_NO_THROW(CreateDefaultControl(u"Form1", u"Query1"));
    const auto Log = TakeVtrLogLines();
    EXPECT_NE(std::find(Log.begin(), Log.end(), "CreateDefaultControl - failed!"), Log.end());
    Window->DataSetView().OnChange = [](TObject*, TTreeNode*) { throw 7; };
    EXPECT_NO_THROW(ShowVantor(u"Form2", u"Orders"));
}

} // namespace
} // namespace zemfa::test
