// The tool window's utilities: the debug log's exact bytes and when it writes, the
// environment table, help search and small helpers.
#include "VtrTestSupport.h"

#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::FileThere;
using test::ReadFileBytes;
using test::WriteFileBytes;

std::string Utf16Le(const std::u16string& Text) {
    std::string bytes;
    for (char16_t unit : Text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

class VtrDebugLogTest : public ::testing::Test {
protected:
    test::TVtrTestEnvironment FEnv;
    std::string FLogDir = FEnv.Dir().File("logs");
    TVtrConfigurationService* FService = nullptr;

    void SetUp() override {
        ::mkdir(FLogDir.c_str(), 0755);
        FEnv.SetConfigFilePath(FEnv.Dir().Path() + "/");
        FService = &FEnv.StartService();
        // 2026-03-07 09:05:04
        VtrEnvironment().Clock = [] { return EncodeDateTime(2026, 3, 7, 9, 5, 4, 0); };
    }
    void SetPrefs(const std::string& Mode, const std::string& Path) {
        FService->GetPreferences().SetValueByName("DebugMode", Mode);
        FService->GetPreferences().SetValueByName("DebugPath", Path);
    }
    std::string LogFile() const { return FLogDir + "/Vantor_ErrorEvents.log"; }
};

TEST_F(VtrDebugLogTest, OneMessageAppendsItsLineInUtf16WithoutTruncating) {
    const std::string existing = Utf16Le(u"earlier line\r\n");
    WriteFileBytes(LogFile(), existing);
    SetPrefs("True", FLogDir); // no trailing delimiter: still inside the folder
    TVtrUtils::AddLogMessage("Try create TDataSetList instance...");
    EXPECT_EQ(ReadFileBytes(LogFile()),
              existing +
                  Utf16Le(u"07.03.2026 09:05:04 -\t\tTry create TDataSetList instance...\r\n"));

    // Reopened for the next message: appended again, tabs and breaks kept, non-ASCII as
    // UTF-16 units (a surrogate pair for the last character).
    TVtrUtils::AddLogMessage("a\tb\r\nc \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(ReadFileBytes(LogFile()),
              existing +
                  Utf16Le(u"07.03.2026 09:05:04 -\t\tTry create TDataSetList instance...\r\n") +
                  Utf16Le(u"07.03.2026 09:05:04 -\t\ta\tb\r\nc \u00e9 \U0001F600\r\n"));
}

TEST_F(VtrDebugLogTest, OnlyDebugModeTrueInAnyCaseWrites) {
    struct TCase {
        const char* Mode;
        bool Writes;
    };
    for (const TCase& c :
         {TCase{"True", true}, TCase{"true", true}, TCase{"TRUE", true}, TCase{"Yes", false},
          TCase{"1", false}, TCase{"False", false}, TCase{"", false}, TCase{" True", false}}) {
        SCOPED_TRACE(c.Mode);
        ::unlink(LogFile().c_str());
        SetPrefs(c.Mode, FLogDir + "/");
        TVtrUtils::AddLogMessage("m");
        EXPECT_EQ(FileThere(LogFile()), c.Writes);
    }
    // Without a configuration service nothing is written either.
    SetPrefs("True", FLogDir);
    SetVtrConfigurationService({});
    ::unlink(LogFile().c_str());
    TVtrUtils::AddLogMessage("m");
    EXPECT_FALSE(FileThere(LogFile()));
}

TEST_F(VtrDebugLogTest, EmptyPathIsTheProgramFolderAndFailuresAreSilent) {
    SetPrefs("True", "");
    TVtrUtils::AddLogMessage("m");
    EXPECT_EQ(ReadFileBytes(FEnv.Dir().File("ide/Vantor_ErrorEvents.log")),
              Utf16Le(u"07.03.2026 09:05:04 -\t\tm\r\n"));
    SetPrefs("True", FEnv.Dir().File("no/such/folder"));
    EXPECT_NO_THROW(TVtrUtils::AddLogMessage("m"));
    VtrEnvironment().Clock = []() -> TDateTime { throw EConvertError("clock"); };
    EXPECT_NO_THROW(TVtrUtils::AddLogMessage("m"));
}

TEST(VtrEnvironmentTableTest, RowsAndTheToolWindowKeys) {
    const auto& infos = IDEInfos();
    ASSERT_EQ(infos.size(), size_t(IDEVerCount));
    EXPECT_EQ(infos[ivLazarus].VtrManRegistryKey, "");
    EXPECT_EQ(infos[ivCB5].VtrManRegistryKey, "Software\\Tamrok\\Vantor\\C++Builder\\5.0");
    EXPECT_EQ(infos[ivD2007].PackageSuffix, "105");
    const TIDEInfo& current = CurrentIDEInfo();
    EXPECT_EQ(current.Name, "RAD Studio 10.3");
    EXPECT_EQ(current.Version, 26);
    EXPECT_EQ(current.BdsVersion, 20);
    EXPECT_EQ(current.PackageSuffix, "260");
    EXPECT_EQ(current.VtrManRegistryKey, "Software\\Tamrok\\Vantor\\BDS\\20.0");
    EXPECT_EQ(infos[ivDXE12].RegistryKey, "Software\\Embarcadero\\BDS\\23.0");
}

TEST(VtrUtilsHelpersTest, SmallHelpers) {
    EXPECT_EQ(TVtrUtils::StrToInt("", 7), 7);
    EXPECT_EQ(TVtrUtils::StrToInt("1x", 7), 7);
    EXPECT_EQ(TVtrUtils::StrToInt("-12", 7), -12);
    for (const char* name : {"P.dpr", "a/b/P.DPROJ", "P.bdsproj", "Pkg.dpk"})
        EXPECT_TRUE(TVtrUtils::IsProject(name)) << name;
    for (const char* name : {"Unit1.pas", "P.dpr.bak", "dpr", "a.dpr/x", ""})
        EXPECT_FALSE(TVtrUtils::IsProject(name)) << name;
    EXPECT_TRUE(TVtrUtils::ClassIsPresent("TAnything"));

    auto ref = MakeSharedObject<TBindableControlInfo>("TDBGrid", "DBGrid");
    TSharedObject* object = ref.Get();
    {
        auto node =
            TVtrUtils::CreateNodeData(ndtDataSet, TSharedRef<TSharedObject>::AddRefOf(object));
        EXPECT_EQ(node->GetNodeType(), ndtDataSet);
        EXPECT_EQ(node->DataAs<TBindableControlInfo>()->GetCaption(), "DBGrid");
        EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(object->RefCount(), 1);
}

TEST(VtrHelpTest, FirstInstalledProductInSearchOrder) {
    test::TVtrTestEnvironment env;
    const std::string root = env.Dir().File("win");
    ::setenv("ZEMFA_WINROOT", root.c_str(), 1);
    std::vector<std::pair<std::string, std::string>> calls;
    VtrEnvironment().HelpViewer = [&](const String& Namespace, const String& Topic) {
        calls.emplace_back(Namespace, Topic);
    };
    TRegistry registry(VtrEnvironment().RegistryFileName);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Quillon and Zemfa are registered, only Quillon's help file exists; Pamir has no value.
    registry.OpenKey("\\Software\\Tamrok\\Pamir", true);
    registry.WriteString("Other", "C:\\P");
    registry.OpenKey("\\Software\\Tamrok\\Zemfa", true);
    registry.WriteString("InstallDirD26", "C:\\Z");
    registry.OpenKey("\\Software\\Tamrok\\Quillon", true);
    registry.WriteString("InstallDirD26", "C:\\Q");
    for (const char* dir : {"", "/c", "/c/Q", "/c/Q/Doc", "/c/Z"})
        ::mkdir((root + dir).c_str(), 0755);
    WriteFileBytes(root + "/c/Q/Doc/Quillon.hxs", "help");
    String folder;
    EXPECT_EQ(TVtrUtils::FindHelpProduct(&folder), "Quillon");
    EXPECT_EQ(folder, "C:\\Q\\");
    TVtrUtils::ShowHelp(0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].second.find("Quillon"), std::string::npos);
    EXPECT_NE(calls[0].second.find("Work_Vantor.htm"), std::string::npos);
    // Zemfa comes before Quillon once its file is there.
    ::mkdir((root + "/c/Z/Doc").c_str(), 0755);
    WriteFileBytes(root + "/c/Z/Doc/Zemfa.hxs", "help");
    EXPECT_EQ(TVtrUtils::FindHelpProduct(), "Zemfa");
    ::unsetenv("ZEMFA_WINROOT");
}

} // namespace
} // namespace zemfa
