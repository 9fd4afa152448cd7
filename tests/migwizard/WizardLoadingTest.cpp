// The setup program and the simulated environment together: after ZemfaSetup registers
// the wizard and the tool window on a copy of a simulated installation, vantor-sim on
// that registry writes its configuration into the registered folder, and the environment
// started on it loads the library that the Experts value names and shows its menu item.
#include "migwizard/MigWizardLibrary.h"

#include "winsim/Process.h"
#include "winsim/RegistryFile.h"
#include "winsim/WinPaths.h"
#include "winsim/WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zemfa::test {
namespace {

namespace fs = std::filesystem;

// The environment's key of version 26 in the setup fixture.
const char* const SIdeKey = "Software\\Embarcadero\\BDS\\20.0";

class WizardLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(TestDataPath("setup/data/winroot"), FDir.File("winroot"),
                 fs::copy_options::recursive);
        fs::copy_file(TestDataPath("setup/data/registry.reg"), FDir.File("registry.reg"));
        RegisterMigWizardLibrary();
    }

    // ZemfaSetup registers the wizard for version 26 on the copied installation.
    void RegisterWithSetup() {
        const TProcessResult Setup =
            RunProcess({ToolPath("ZemfaSetup"), "-CN=Delphi", "-CV=26", "-N=Zemfa",
                        "-FN=Tamrok Zemfa Components", "-PATH=C:\\Zemfa", "-P=Win32", "-MW",
                        "-MWN=jexmigwizard"});
        ASSERT_EQ(Setup.ExitCode, 0) << Setup.Describe();
    }

    TempDir FDir;
    TEnvSetting FRegistry{"ZEMFA_REGISTRY", FDir.File("registry.reg")};
    TEnvSetting FWinRoot{"ZEMFA_WINROOT", FDir.File("winroot")};
    TEnvSetting FAppData{"ZEMFA_APPDATA", std::nullopt};
    TEnvSetting FSystem{"ZEMFA_SYSTEMDIR", std::nullopt};
    TEnvSetting FScreen{"ZEMFA_SCREEN", std::string("1024x768")};
    TEnvSetting FMsgLog{"ZEMFA_MSGLOG", std::nullopt};
};

TEST_F(WizardLoadingTest, ToolWindowAndWizardFindWhatSetupRegistered) {
    ASSERT_NO_FATAL_FAILURE(RegisterWithSetup());

    ide::TSimIde Ide;
    auto Host = ide::MakeIntf<ide::TWizardHost>(Ide);
    EXPECT_EQ(Host->LoadExperts(SIdeKey), std::vector<String>{"jexmigwizard260.dll"});
    // The fixture's other expert is a library this environment cannot load.
    EXPECT_EQ(Host->MessageView(),
              std::vector<String>{"Cannot load wizard library C:\\GExperts\\GExpertsRS102.dll"});
    const ide::TMenuEntry* Item = Ide.Services().FindMenuItem("RExpertItemBDE_IBX_FibPlusZemfa");
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->Caption, "&Migration Wizard");
    const ide::TMenuEntry* Product = Ide.Services().FindMenuItem("ZemfaMenu");
    ASSERT_NE(Product, nullptr);
    ASSERT_EQ(Product->Items.size(), 1u);
    EXPECT_EQ(Product->Items[0].Name, Item->Name);
    ASSERT_NE(MigWizardExpert(), nullptr);
    EXPECT_EQ(MigWizardExpert()->GetIDString(), "Tamrok.BDE/IBX/FibPlusMigrationWizard.Zemfa");
}

// A value of another type in the Experts key (a number, say) is skipped with a message;
// the experts after it load.
TEST_F(WizardLoadingTest, NonStringExpertValueIsSkipped) {
    TRegistryFile(FDir.File("registry.reg")).Modify([](TRegTree& Tree) {
        Tree.Create(String("HKEY_CURRENT_USER\\") + SIdeKey + "\\Experts")
            .SetValue({"Broken", REG_DWORD, std::string("\x01\0\0\0", 4)});
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(RegisterWithSetup());
    ide::TSimIde Ide;
    auto Host = ide::MakeIntf<ide::TWizardHost>(Ide);
    EXPECT_EQ(Host->LoadExperts(SIdeKey), std::vector<String>{"jexmigwizard260.dll"});
    EXPECT_EQ(Host->MessageView(),
              (std::vector<String>{"Cannot load wizard library C:\\GExperts\\GExpertsRS102.dll",
                                   "Expert value Broken is not a string; skipped"}));
}

TEST_F(WizardLoadingTest, WithoutRegistrationNothingIsLoaded) {
    ide::TSimIde Ide;
    auto Host = ide::MakeIntf<ide::TWizardHost>(Ide);
    EXPECT_EQ(Host->LoadExperts(SIdeKey), std::vector<String>{});
    EXPECT_EQ(Ide.Services().FindMenuItem("RExpertItemBDE_IBX_FibPlusZemfa"), nullptr);
}

} // namespace
} // namespace zemfa::test
