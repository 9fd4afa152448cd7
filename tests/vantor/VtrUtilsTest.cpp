// The tool window's utilities: the debug log's exact bytes and when it writes, the
// environment table, help search and small helpers.
#include "VtrTestSupport.h"

#include "components/JexClassInfo.h"
#include "components/JexConnection.h"
#include "components/JexDataSet.h"
#include "components/JexSQL.h"
#include "idesim/SimIde.h"
#include "rtl/DateUtils.h"
#include "rtl/TypInfo.h"
#include "widgets/TreeView.h"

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

// Every test here gets its own folder, a running configuration service and a clock that stands
// still, so the time stamp in a log line can be compared byte for byte.
class VtrDebugLogTest : public ::testing::Test {
protected:
    // Must stay above FLogDir, whose initializer calls FEnv.Dir(); members are built in the order
    // they are declared.
    test::TVtrTestEnvironment FEnv;
    std::string FLogDir = FEnv.Dir().File("logs");
    // Points at the service that StartService returns by reference; the fixture does not delete
    // it.
    TVtrConfigurationService* FService = nullptr;

    void SetUp() override {
        ::mkdir(FLogDir.c_str(), 0755);
        FEnv.SetConfigFilePath(FEnv.Dir().Path() + "/");
        FService = &FEnv.StartService();
        // 2026-03-07 09:05:04
        VtrEnvironment().Clock = [] { return EncodeDateTime(2026, 3, 7, 9, 5, 4, 0); };
    }
    // Goes through the preferences by name, so the next message is judged by the new values
    // without a configuration being loaded.
    void SetPrefs(const std::string& Mode, const std::string& Path) {
        FService->GetPreferences().SetValueByName("DebugMode", Mode);
        FService->GetPreferences().SetValueByName("DebugPath", Path);
    }
    std::string LogFile() const { return FLogDir + "/Vantor_ErrorEvents.log"; }
};

TEST_F(VtrDebugLogTest, OneMessageAppendsItsLineInUtf16WithoutTruncating) {
    // Text already in the file is part of each expected result, so a logger that truncated on
    // opening would fail at the first comparison.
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
    // The four UTF-8 bytes F0 9F 98 80 are U+1F600, which is the pair D83D DE00 and so stands in
    // the file as 3D D8 00 DE.
    EXPECT_EQ(ReadFileBytes(LogFile()),
              existing +
                  Utf16Le(u"07.03.2026 09:05:04 -\t\tTry create TDataSetList instance...\r\n") +
                  Utf16Le(u"07.03.2026 09:05:04 -\t\ta\tb\r\nc \u00e9 \U0001F600\r\n"));
}

// DebugMode read with the configuration's text counts as one set by name, also when a
// later load turns it off.
TEST_F(VtrDebugLogTest, DebugModeLoadedWithTheConfigurationDecidesTheWrite) {
    // Mode is a std::string, not a char pointer, so that the + below joins text and the comparison
    // with "False" looks at characters rather than addresses.
    for (const std::string Mode : {"true", "False", "True"}) {
        SCOPED_TRACE(Mode);
        ::unlink(LogFile().c_str());
        FService->GetPreferences().InternalLoad("<Configuration><Preferences><DebugMode>" + Mode +
                                                "</DebugMode><DebugPath>" + FLogDir +
                                                "/</DebugPath></Preferences></Configuration>");
        TVtrUtils::AddLogMessage("m");
        EXPECT_EQ(FileThere(LogFile()), Mode != "False");
    }
    // A text that breaks off after its DebugMode leaves the flag as far as it was read.
    EXPECT_ANY_THROW(FService->GetPreferences().InternalLoad(
        "<Configuration><Preferences><DebugMode>False</DebugMode><!-- unclosed"));
    // The last pass of the loop left the flag true, so false here can only come from the text that
    // failed to load.
    EXPECT_FALSE(FService->GetPreferences().DebugMode());
}

// The recent lines are a ring: past its size the oldest go, and the rest come in order,
// also when the ring is taken half full and then filled past its end again.
TEST_F(VtrDebugLogTest, RecentLinesKeepTheLatestThousandInOrder) {
    // Taking the lines also empties the ring, so whatever was logged earlier does not count
    // towards the 300 below.
    TakeVtrLogLines();
    for (int I = 0; I < 300; ++I)
        TVtrUtils::AddLogMessage("a" + std::to_string(I));
    EXPECT_EQ(TakeVtrLogLines().size(), 300u);
    for (int Round = 0; Round < 2; ++Round) {
        for (int I = 0; I < 2500; ++I)
            TVtrUtils::AddLogMessage("line " + std::to_string(I));
        std::vector<String> Lines = TakeVtrLogLines();
        // An assertion that ends the test, because the loop after it indexes Lines and counts on
        // the size.
        ASSERT_EQ(Lines.size(), 1000u);
        for (size_t I = 0; I < Lines.size(); ++I)
            ASSERT_EQ(Lines[I], "line " + std::to_string(1500 + I)) << I;
    }
}

TEST_F(VtrDebugLogTest, OnlyDebugModeTrueInAnyCaseWrites) {
    struct TCase {
        const char* Mode;
        bool Writes;
    };
    // The match ignores case but nothing else: a leading space is not trimmed, and "1" or "Yes"
    // does not count as true.
    for (const TCase& c :
         {TCase{"True", true}, TCase{"true", true}, TCase{"TRUE", true}, TCase{"Yes", false},
          TCase{"1", false}, TCase{"False", false}, TCase{"", false}, TCase{" True", false}}) {
        SCOPED_TRACE(c.Mode);
        ::unlink(LogFile().c_str());
        // The folder ends in a delimiter here and has none in the first test; both must lead to
        // the same LogFile().
        SetPrefs(c.Mode, FLogDir + "/");
        TVtrUtils::AddLogMessage("m");
        EXPECT_EQ(FileThere(LogFile()), c.Writes);
    }
    // Every message is kept for tests, written or not.
    TakeVtrLogLines();
    // The mode is still " True" from the last case, so this message reaches the kept lines without
    // being written to the file.
    TVtrUtils::AddLogMessage("kept");
    EXPECT_EQ(TakeVtrLogLines(), std::vector<String>{"kept"});
    // Without a configuration service nothing is written either.
    SetPrefs("True", FLogDir);
    // Comes after SetPrefs, which needs the service. With DebugMode just set to True, the missing
    // file below is due to the missing service alone. FService is not used from here on.
    SetVtrConfigurationService({});
    ::unlink(LogFile().c_str());
    TVtrUtils::AddLogMessage("m");
    EXPECT_FALSE(FileThere(LogFile()));
}

TEST_F(VtrDebugLogTest, EmptyPathIsTheProgramFolderAndFailuresAreSilent) {
    SetPrefs("True", "");
    TVtrUtils::AddLogMessage("m");
    // With an empty path the log lands in the environment's "ide" folder, not in the logs folder
    // the other tests use.
    EXPECT_EQ(ReadFileBytes(FEnv.Dir().File("ide/Vantor_ErrorEvents.log")),
              Utf16Le(u"07.03.2026 09:05:04 -\t\tm\r\n"));
    SetPrefs("True", FEnv.Dir().File("no/such/folder"));
    EXPECT_NO_THROW(TVtrUtils::AddLogMessage("m"));
    // The return type has to be spelled out: a body that only throws would be deduced as void and
    // would not fit the clock's type. SetUp installs a fresh clock for the next test of this
    // fixture.
    VtrEnvironment().Clock = []() -> TDateTime { throw EConvertError("clock"); };
    EXPECT_NO_THROW(TVtrUtils::AddLogMessage("m"));
}

TEST(VtrEnvironmentTableTest, RowsAndTheToolWindowKeys) {
    const auto& infos = IDEInfos();
    // The rows are indexed by the version constants, so the size is asserted before any row is
    // read.
    ASSERT_EQ(infos.size(), size_t(IDEVerCount));
    EXPECT_EQ(infos[ivLazarus].VtrManRegistryKey, "");
    EXPECT_EQ(infos[ivCB5].VtrManRegistryKey, "Software\\Tamrok\\Vantor\\C++Builder\\5.0");
    EXPECT_EQ(infos[ivD2007].PackageSuffix, "105");
    // The row's numbers and texts have to agree: version 26 goes with suffix "260", and BDS
    // version 20 with the key ending in "20.0".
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
    // A number followed by other text is refused as a whole and gives the default 7, not the
    // leading 1.
    EXPECT_EQ(TVtrUtils::StrToInt("1x", 7), 7);
    EXPECT_EQ(TVtrUtils::StrToInt("-12", 7), -12);
    for (const char* name : {"P.dpr", "a/b/P.DPROJ", "P.bdsproj", "Pkg.dpk"})
        EXPECT_TRUE(TVtrUtils::IsProject(name)) << name;
    // Only the last extension of the file name counts: ".bak" hides ".dpr", a bare "dpr" has no
    // dot, and in "a.dpr/x" the dot belongs to the folder.
    for (const char* name : {"Unit1.pas", "P.dpr.bak", "dpr", "a.dpr/x", ""})
        EXPECT_FALSE(TVtrUtils::IsProject(name)) << name;
    EXPECT_TRUE(TVtrUtils::ClassIsPresent("TAnything"));

    auto ref = MakeSharedObject<TBindableControlInfo>("TDBGrid", "DBGrid");
    TSharedObject* object = ref.Get();
    {
        // AddRefOf takes a reference of its own from the plain pointer, so the count is 2 while
        // the node data lives and falls back to 1 when the block ends.
        auto node =
            TVtrUtils::CreateNodeData(ndtDataSet, TSharedRef<TSharedObject>::AddRefOf(object));
        EXPECT_EQ(node->GetNodeType(), ndtDataSet);
        EXPECT_EQ(node->DataAs<TBindableControlInfo>()->GetCaption(), "DBGrid");
        EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(object->RefCount(), 1);
}

TEST(VtrUtilsHelpersTest, DeleteNodeFreesDataAndCollapsesAChildlessParent) {
    TComponentPtr<TTreeView> tree = MakeComponent<TTreeView>();
    auto ref = MakeSharedObject<TBindableControlInfo>("TDBGrid", "DBGrid");
    // Each call adds one reference to the shared object, and release() gives up ownership so the
    // tree node can hold the data as a plain pointer. It is freed below through DeleteNode and
    // FreeNodeData.
    auto data = [&](TNodeDataType Type) {
        return TVtrUtils::CreateNodeData(Type, TSharedRef<TSharedObject>::AddRefOf(ref.Get()))
            .release();
    };
    TTreeNode* root = tree->Items().AddChildObject(nullptr, "Root", data(ndtRoot));
    TTreeNode* only = tree->Items().AddChildObject(root, "Only", data(ndtDataSet));
    tree->Items().AddChildObject(only, "F1", data(ndtField));
    tree->Items().AddChildObject(only, "F2", data(ndtField));
    root->SetExpanded(true);
    only->SetExpanded(true);
    // One reference is held by ref and one by each of the four nodes.
    EXPECT_EQ(ref->RefCount(), 5);
    // Frees the data of the node and of both its children, taking the count from 5 to 2. The
    // pointer is not to be used afterwards.
    TVtrUtils::DeleteNode(only);
    EXPECT_EQ(root->Count(), 0);
    EXPECT_FALSE(root->Expanded());
    EXPECT_EQ(ref->RefCount(), 2);
    // Frees only the data: the node stays in the tree, and its pointer is cleared so the freed
    // data cannot be reached through it.
    TVtrUtils::FreeNodeData(root);
    EXPECT_EQ(root->Data(), nullptr);
    EXPECT_EQ(ref->RefCount(), 1);
}

TEST(VtrUtilsHelpersTest, ConnectionsOfDataSetsAndSqlComponents) {
    TComponentPtr<TComponent> owner = MakeComponent<TComponent>();
    TComponent& form = *owner;
    form.SetName("Form1");
    auto* conn = NewComponent<TJexConnection>(&form);
    conn->SetName("Conn1");
    auto* query = NewComponent<TJexQuery>(&form);
    query->SetName("Query1");
    auto* sql = NewComponent<TJexSQL>(&form);
    auto* other = NewComponent<TComponent>(&form);
    other->SetName("Other1");
    EXPECT_EQ(TVtrUtils::GetOwnerName(query), "Form1");
    EXPECT_EQ(TVtrUtils::GetOwnerName(&form), "");
    // The casts give both entries one type, without which the braced list could not be deduced.
    for (TComponent* component : {static_cast<TComponent*>(query), static_cast<TComponent*>(sql)}) {
        EXPECT_EQ(TVtrUtils::ExtractConnection(component), nullptr);
        TVtrUtils::AssignConnections(component, conn);
        EXPECT_EQ(TVtrUtils::ExtractConnection(component), conn);
        EXPECT_EQ(TVtrUtils::ExtractConnectionName(component), "Conn1");
    }
    EXPECT_EQ(TVtrUtils::ExtractConnection(other), nullptr);
    EXPECT_EQ(TVtrUtils::ExtractConnectionName(nullptr), "");
    try {
        TVtrUtils::AssignConnections(other, conn);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // rfind with start position 0 can match only at the beginning, so this checks the prefix
        // and leaves the rest of the message open.
        EXPECT_EQ(
            std::string(e.what()).rfind(
                "Component Other1 is not descendant TCustomKyDataSet or TCustomKySQL or TKyScript",
                0),
            0u)
            << e.what();
    }
}

TEST(VtrUtilsHelpersTest, PropertyNameByClassType) {
    RegisterJexClassInfo();
    RegisterClassInfo({"TVtrTestSourceBase", "TComponent", {}});
    RegisterClassInfo({"TVtrTestSource", "TVtrTestSourceBase", {}});
    RegisterClassInfo({"TVtrTestHolder",
                       "TComponent",
                       {{"Name", TPropKind::pkString, ""},
                        {"Unknown", TPropKind::pkClass, "TNotRegistered"},
                        {"Link", TPropKind::pkClass, "TVtrTestSource"},
                        {"Second", TPropKind::pkClass, "TVtrTestSource"}}});
    // "Name" is no class property and "Unknown" names an unregistered class, so both are passed
    // over. "Link" matches because its class descends from the one asked for, and it wins over
    // "Second" by coming first.
    EXPECT_EQ(TVtrUtils::GetPropNameByClassType("TVtrTestHolder", "TVtrTestSourceBase"), "Link");
    EXPECT_EQ(TVtrUtils::GetPropNameByClassType("TVtrTestHolder", "TDataSource"), "");
    EXPECT_EQ(TVtrUtils::GetPropNameByClassType("TNoSuchClass", "TComponent"), "");
}

TEST(VtrHelpTest, FirstInstalledProductInSearchOrder) {
    test::TVtrTestEnvironment env;
    const std::string root = env.Dir().File("win");
    ::setenv("ZEMFA_WINROOT", root.c_str(), 1);
    ide::TSimIde ide;
    // Opens the registry file of the test environment, so env has to exist before this line.
    TRegistry registry(VtrEnvironment().RegistryFileName);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Quillon and Zemfa are registered, only Quillon's help file exists; Pamir has no value.
    registry.OpenKey("\\Software\\Tamrok\\Pamir", true);
    registry.WriteString("Other", "C:\\P");
    registry.OpenKey("\\Software\\Tamrok\\Zemfa", true);
    registry.WriteString("InstallDirD26", "C:\\Z");
    registry.OpenKey("\\Software\\Tamrok\\Quillon", true);
    registry.WriteString("InstallDirD26", "C:\\Q");
    // Parents come before children because mkdir makes one level at a time. The drive "C:\" is
    // looked up as the folder "/c" under the root.
    for (const char* dir : {"", "/c", "/c/Q", "/c/Q/Doc", "/c/Z"})
        ::mkdir((root + dir).c_str(), 0755);
    WriteFileBytes(root + "/c/Q/Doc/Quillon.hxs", "help");
    String folder;
    EXPECT_EQ(TVtrUtils::FindHelpProduct(&folder), "Quillon");
    // The registry value has no trailing backslash; the returned folder does.
    EXPECT_EQ(folder, "C:\\Q\\");
    TVtrUtils::ShowHelp(0);
    ASSERT_EQ(ide.HelpCalls().size(), 1u);
    EXPECT_EQ(ide.HelpCalls()[0], "ms-help://Tamrok/Quillon|Quillon/Work_Vantor.htm");
    // Zemfa comes before Quillon once its file is there.
    ::mkdir((root + "/c/Z/Doc").c_str(), 0755);
    // Zemfa's registry value and folder were there all along, so the changed answer shows that the
    // files are looked up again on each call.
    WriteFileBytes(root + "/c/Z/Doc/Zemfa.hxs", "help");
    EXPECT_EQ(TVtrUtils::FindHelpProduct(), "Zemfa");
    ::unsetenv("ZEMFA_WINROOT");
}

} // namespace
} // namespace zemfa
