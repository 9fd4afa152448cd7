// The package loaded into the simulated environment: its units' start-up and shut-down
// steps in order, Register, the Tools-menu item, the floating-point state and a
// configuration service that cannot start.
#include "VtrTestSupport.h"

#include "idesim/SimIde.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"
#include "rtl/ScopeGuard.h"
#include "vantor/VtrDataSetList.h"
#include "vantor/VtrExpert.h"
#include "vantor/VtrInterfaces.h"
#include "vantor/VtrPackage.h"
#include "vantor/VtrResources.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "widgets/Timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <filesystem>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

namespace zemfa::test {
namespace {

namespace fs = std::filesystem;

// The default configuration with debug logging switched on.
std::string DebugConfig() {
    // Puts the debug switch right after an element of the default text. If that element is ever
    // reworded, find gives npos and replace throws, so the tests cannot run on with logging off.
    std::string text = VtrResourceText(ResDefaultConfig);
    const std::string mode = "<ScanAllForms>False</ScanAllForms>";
    text.replace(text.find(mode), mode.size(), mode + "\n<DebugMode>True</DebugMode>");
    return text;
}

// The debug log's lines without their time stamps (the clock is fixed; the stamp is
// checked once).
std::vector<std::string> LogFileLines(const std::string& FileName, std::string* Stamp = nullptr) {
    // The file holds two bytes per character, low byte first: 56 00 becomes 0x0056, "V".
    const std::string bytes = ReadFileBytes(FileName);
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    const std::string text = WideToUtf8(wide);
    std::vector<std::string> lines;
    // Lines end in CR LF. The last may lack it: end is then npos, substr takes the rest, and at
    // jumps to the size to stop the loop.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        // Two tabs part the stamp from the text, and the text starts two characters after the
        // first of them. Stamp is overwritten line by line, so the caller gets the last one.
        const size_t tabs = line.find("\t\t");
        if (Stamp != nullptr) *Stamp = line.substr(0, tabs);
        lines.push_back(line.substr(tabs + 2));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// The expected lines, split at line feeds. A final line feed adds no empty line.
std::vector<std::string> GoldenLines(const std::string& Name) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(TestDataPath("vantor/data/startup/" + Name)));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so a text that is merely part of a longer line does not count.
bool Contains(const std::vector<String>& Lines, const String& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// Loads the package as the environment would, in a folder of the test's own. Tests observe it
// through the recorded log lines, the menu, and the global services that come and go with the
// package.
class VtrPackageTest : public ::testing::Test {
protected:
    VtrPackageTest() {
        // Fixes the wall clock, which makes the stamps in the log file predictable; Clock below is
        // the separate virtual time for the timers.
        VtrEnvironment().Clock = [] { return EncodeDateTime(2026, 3, 7, 9, 5, 4, 0); };
        Ide.SetClock(Clock);
        Ide.SetRootDirectory(Env.Dir().File("ide"));
        // The recorder is shared by the whole process, so lines left by earlier tests are thrown
        // away.
        TakeVtrLogLines();
    }

    std::string LogFile() const { return Env.Dir().File("ide/Vantor_ErrorEvents.log"); }
    ide::TMenuEntry* ToolsMenu() { return Ide.Services().FindMenuItem("ToolsMenu"); }

    // Declared first and so destroyed last: Ide goes first and unloads the package, then Package,
    // Clock and finally the folder.
    TVtrTestEnvironment Env;
    TClock Clock;
    TVtrPackage Package{&Clock}; // outlives the environment, which unloads it
    ide::TSimIde Ide;
};

TEST_F(VtrPackageTest, LoadAndUnloadLogThePackagesStepsInOrder) {
    // Written before loading, because the package reads its configuration during start-up and the
    // debug log depends on it.
    WriteFileBytes(Env.Dir().File("ide/Vantor.cfg"), DebugConfig());
    const ide::TPackage vantor = Package.ForEnvironment();
    EXPECT_EQ(vantor.FileName, "Vantor260.bpl");
    Ide.LoadPackage(vantor);
    Ide.UnloadPackage(vantor.FileName);

    std::string stamp;
    EXPECT_EQ(LogFileLines(LogFile(), &stamp), GoldenLines("load-unload.log"));
    // Day first: 7 March 2026, 9:05:04, from the fixed clock.
    EXPECT_EQ(stamp, "07.03.2026 09:05:04 -");
    // Lines written while no configuration service exists reach only the recorder.
    const std::vector<String> all = TakeVtrLogLines();
    // Makes sure that the four lines taken from the front and the two from the back exist and do
    // not overlap.
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(std::vector<String>(all.begin(), all.begin() + 4),
              (std::vector<String>{"", "Try load Vantor....",
                                   "VtrInterfaces.Initialization - Try call Set8087CW",
                                   "VtrInterfaces.Initialization - success"}));
    EXPECT_EQ(std::vector<String>(all.end() - 2, all.end()),
              (std::vector<String>{"VtrInterfaces.finalization - Try call Set8087CW",
                                   "VtrInterfaces.finalization - success"}));
    // Both globals are cleared by unloading, so nothing can reach the services of a package that
    // is gone.
    EXPECT_EQ(VtrConfigurationService(), nullptr);
    EXPECT_EQ(VtrApiProxy(), nullptr);
}

TEST_F(VtrPackageTest, RegisterAddsTheAboutBoxEntryTheWizardAndTheToolsMenuItem) {
    // Set beforehand so that the check after loading proves that the load itself resets it.
    TVtrToolWindow::ShowOnStart() = true;
    Ide.LoadPackage(Package.ForEnvironment());
    EXPECT_FALSE(TVtrToolWindow::ShowOnStart());
    ASSERT_EQ(Ide.AboutBox().size(), 1u);
    EXPECT_EQ(Ide.AboutBox()[0].Company, "Tamrok");
    EXPECT_EQ(Ide.AboutBox()[0].Title, "Tamrok Vantor");
    EXPECT_EQ(Ide.AboutBox()[0].Bitmap, "#102");
    ASSERT_NE(DockFrmExpert(), nullptr);
    EXPECT_EQ(DockFrmExpert()->GetIDString(), "Quessa.Vantor");
    EXPECT_EQ(DockFrmExpert()->GetName(), "Vantor");
    EXPECT_EQ(DockFrmExpert()->GetState(), 0);
    ASSERT_NE(ToolsMenu(), nullptr);
    ASSERT_FALSE(ToolsMenu()->Items.empty());
    const ide::TMenuEntry& item = ToolsMenu()->Items.front();
    EXPECT_EQ(item.Name, "ZrVantor");
    EXPECT_EQ(item.Caption, "Vantor");
    EXPECT_EQ(item.Bitmap, "#106");
    // An index of 0 or more means that the item was given an image.
    EXPECT_GE(item.ImageIndex, 0);
    // The window exists from load on; the item and the wizard show it.
    ASSERT_NE(TVtrToolWindow::FormInstance(), nullptr);
    // Asserted, because calling an empty handler on the next line would throw.
    ASSERT_TRUE(item.OnClick);
    item.OnClick();
    EXPECT_TRUE(TVtrToolWindow::FormInstance()->Visible());
    // Hidden again, so that the wizard has to show the window itself and does not profit from the
    // click before.
    TVtrToolWindow::FormInstance()->Hide();
    DockFrmExpert()->Execute();
    EXPECT_TRUE(TVtrToolWindow::FormInstance()->Visible());

    // The environment drops the wizard at unload; the item leaves the menu with it.
    Ide.UnloadPackage("Vantor260.bpl");
    EXPECT_EQ(DockFrmExpert(), nullptr);
    EXPECT_TRUE(ToolsMenu()->Items.empty());
    EXPECT_EQ(TVtrToolWindow::FormInstance(), nullptr);
    EXPECT_FALSE(Package.Loaded());
    // The designer's drop target lives as long as the package.
    std::vector<String> events;
    for (const ide::TIdeEvent& event : Ide.Events())
        if (event.Text.find("drag target") != String::npos) events.push_back(event.Text);
    EXPECT_EQ(events, (std::vector<String>{"drag target registered TVtrDragDBControl",
                                           "drag target unregistered TVtrDragDBControl"}));
}

// Runs the load against altered menus. Whatever happens to the menu item, Register has to report
// success and the wizard has to exist; the log line tells which way was taken.
TEST_F(VtrPackageTest, WithoutAToolsMenuRegisterStillSucceeds) {
    struct TCase {
        const char* Name;
        std::function<void(std::vector<ide::TMenuEntry>&)> Arrange;
        const char* Outcome;
        bool Inserted;
    };
    const std::vector<TCase> cases = {
        {"other case", [](auto& Menu) { Menu[1].Name = "TOOLSMENU"; },
         "TVtrExpert.AddToolsMenuItem - success", true},
        {"no Tools menu", [](auto& Menu) { Menu.erase(Menu.begin() + 1); },
         "TVtrExpert.AddToolsMenuItem - Tools menu not found!", false},
        {"only nested", // only a top-level item counts
         [](auto& Menu) {
             // The second entry of the main menu is the Tools menu. It is removed and put back one
             // level down, under the first entry.
             Menu.erase(Menu.begin() + 1);
             Menu[0].Items.push_back({"ToolsMenu", "&Tools", String(), {}, {}});
         },
         "TVtrExpert.AddToolsMenuItem - Tools menu not found!", false},
    };
    const std::vector<ide::TMenuEntry> original = Ide.MainMenu();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts from the untouched menu, so that one case's changes do not carry over to the
        // next.
        Ide.MainMenu() = original;
        c.Arrange(Ide.MainMenu());
        // Taken after the case's change and before loading, to compare with the menu left after
        // unloading.
        const std::vector<ide::TMenuEntry> arranged = Ide.MainMenu();
        Ide.LoadPackage(Package.ForEnvironment());
        // Taking the lines also empties the recorder, so the next case does not find this one's
        // messages.
        const std::vector<String> lines = TakeVtrLogLines();
        EXPECT_TRUE(Contains(lines, c.Outcome));
        EXPECT_TRUE(Contains(lines, "procedure Register - success"));
        EXPECT_FALSE(Contains(lines, "procedure Register - Failed"));
        EXPECT_NE(DockFrmExpert(), nullptr);
        // The item can be found exactly when the case expects it to be inserted.
        EXPECT_EQ(Ide.Services().FindMenuItem("ZrVantor") != nullptr, c.Inserted);
        Ide.UnloadPackage("Vantor260.bpl");
        EXPECT_EQ(Ide.Services().FindMenuItem("ZrVantor"), nullptr);
        EXPECT_EQ(Ide.MainMenu().size(), arranged.size());
    }

    Ide.MainMenu() = original;
    // Here the environment gives no main menu at all. The step ends before the search for the
    // Tools menu, hence the check that the search line is absent, and the menu itself stays as it
    // was.
    Ide.SetMainMenuAvailable(false);
    Ide.LoadPackage(Package.ForEnvironment());
    const std::vector<String> lines = TakeVtrLogLines();
    EXPECT_TRUE(Contains(lines, "TVtrExpert.AddToolsMenuItem - IDE MainMenu not found!"));
    EXPECT_FALSE(Contains(lines, "TVtrExpert.AddToolsMenuItem - try find tools menu"));
    EXPECT_TRUE(Contains(lines, "procedure Register - success"));
    EXPECT_TRUE(ToolsMenu()->Items.empty());
}

#if defined(__x86_64__) || defined(__i386__)
// The control state belongs to the thread and not to the package, so the package has to give back
// what it found, even when that is an unusual state.
TEST_F(VtrPackageTest, UnloadRestoresTheFloatingPointControlStateFoundAtLoad) {
    fenv_t original;
    ASSERT_EQ(fegetenv(&original), 0);
    // Runs on a failed assertion too, so that upward rounding does not leak into later tests.
    TScopeGuard restore([&] { fesetenv(&original); });
    // A state unlike the package's: rounding upwards, double precision on the x87.
    ASSERT_EQ(fesetround(FE_UPWARD), 0);
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    // Both precision bits are cleared before the new value is set, as or-ing alone would leave
    // extended precision. From the usual 0x37F, upward rounding gives 0xB7F, and this step 0xA7F.
    word = (word & ~_FPU_EXTENDED) | _FPU_DOUBLE;
    _FPU_SETCW(word);
    // Read after the changes, so it is this odd state, not the original one, that unloading has to
    // bring back.
    const TFpuControlState before = GetFpuControlState();

    Ide.LoadPackage(Package.ForEnvironment());
    const TFpuControlState loaded = GetFpuControlState();
    // Bit 6 of the x87 control word is reserved and always reads as 1.
    EXPECT_EQ(loaded.ControlWord & ~0x40u, MCW_EM);
    // Only the mask bits are compared; the remaining bits of the register are left out.
    EXPECT_EQ(loaded.SseControl & 0x1F80u, 0x1F80u) << "every SSE exception masked";
    Ide.UnloadPackage("Vantor260.bpl");
    EXPECT_EQ(GetFpuControlState(), before);
}
#endif

// Two packages share the same units. Their start-up runs with the first load and their shut-down
// with the last unload, whichever package that is.
TEST_F(VtrPackageTest, EachUnitStartsOncePerProcessAndStopsWithTheLastPackage) {
    Ide.LoadPackage(Package.ForEnvironment());
    TVtrPackage second(&Clock);
    TakeVtrLogLines();
    second.Load();
    // The units are already running, so the second load logs nothing.
    EXPECT_TRUE(TakeVtrLogLines().empty());
    TVtrApiProxy* proxy = VtrApiProxy();
    Ide.UnloadPackage("Vantor260.bpl");
    EXPECT_FALSE(Contains(TakeVtrLogLines(), "***** Vantor prepare to destroy *****"));
    // The same object and not a new one: the first unload must not stop units that the second
    // package still uses.
    EXPECT_EQ(VtrApiProxy(), proxy);
    second.Unload();
    EXPECT_TRUE(Contains(TakeVtrLogLines(), "***** Vantor prepare to destroy *****"));
    EXPECT_EQ(VtrApiProxy(), nullptr);
}

// Neither the program folder (below a plain file) nor the current directory (where
// "Vantor.cfg" is a folder) can hold the configuration file.
class VtrPackageNoConfigTest : public VtrPackageTest {
protected:
    VtrPackageNoConfigTest() {
        // A plain file in the place of a parent folder keeps "plain/ide" from being created.
        WriteFileBytes(Env.Dir().File("plain"), "x");
        VtrEnvironment().ProgramFolder = Env.Dir().File("plain/ide");
        fs::create_directories(Env.Dir().File("cwd/Vantor.cfg"));
        // Saved before the change below. The current directory belongs to the whole process, so
        // later tests would otherwise start in this one's folder.
        FSavedDirectory = fs::current_path();
        fs::current_path(Env.Dir().File("cwd"));
    }
    // Runs before the base class's members are destroyed, so the process has left the test's
    // folder by the time Env goes.
    ~VtrPackageNoConfigTest() override { fs::current_path(FSavedDirectory); }

    fs::path FSavedDirectory;
};

TEST_F(VtrPackageNoConfigTest, AFailingConfigurationServiceFallsBackToTheDefaults) {
    // Proves the premise first: if the service could start here, the checks below would say
    // nothing about the fallback.
    EXPECT_ANY_THROW(TVtrConfigurationService()) << "the fixture must make the service fail";
    // Drops the lines of that attempt, so the failure found below comes from loading the package.
    TakeVtrLogLines();
    Ide.LoadPackage(Package.ForEnvironment());
    const std::vector<String> lines = TakeVtrLogLines();
    EXPECT_TRUE(Contains(lines, "VtrCfgIntf.Initialization - Failed"));
    EXPECT_TRUE(Contains(lines, "procedure Register - success"));

    // Failing to start still leaves a service in place, and its dump equals that of the default
    // configuration.
    ASSERT_NE(VtrConfigurationService(), nullptr);
    EXPECT_EQ(VtrPreference("GroupMode"), "0");
    EXPECT_EQ(DumpConfiguration(*VtrConfigurationService()),
              ReadFileBytes(TestDataPath("vantor/data/DefaultConfig.dump")));
    // The per-project services read their preferences through it.
    ASSERT_NE(VtrApiProxy(), nullptr);
    TVtrToolWindow::ShowForm(); // a hidden window's list sleeps
    Ide.OpenProject(TestDataPath("vantor/data/dslist/Project1.dpr"));
    Ide.OpenFile("Unit1.pas");
    ASSERT_NE(VtrApiProxy()->DataSetList(), nullptr);
    // Datasets in the list show that the per-project part works on the defaults as well.
    EXPECT_GT(VtrApiProxy()->DataSetList()->GetCount(), 0);
    EXPECT_FALSE(Contains(TakeVtrLogLines(), "TVtrApiProxy.OnFileNotification - failed!"));
    // Nothing was written anywhere.
    EXPECT_TRUE(fs::is_directory(Env.Dir().File("cwd/Vantor.cfg")));
}

} // namespace
} // namespace zemfa::test
