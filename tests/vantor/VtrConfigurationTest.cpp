// The configuration service over Vantor.cfg: creation from the default content, the
// folder from the registry, the file written whole or not at all, escaping, preferences.
#include "VtrTestSupport.h"

#include "foundation/XmlTextReader.h"
#include "rtl/DB.h"
#include "vantor/VtrResources.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zemfa {
namespace {

using test::FileThere;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The default content as the service first writes it: one element per line, CRLF.
std::string DefaultFileBytes() {
    std::string text;
    std::istringstream in(VtrResourceText(ResDefaultConfig));
    for (std::string line; std::getline(in, line);)
        text += line + "\r\n";
    return text;
}

// What every save of the default configuration writes.
std::string SavedDefaultBytes() {
    return ReadFileBytes(test::TestDataPath("vantor/data/DefaultConfig.saved.cfg"));
}

// The text with its first From replaced by To; From must be there.
std::string WithFirst(std::string Text, const std::string& From, const std::string& To) {
    const size_t At = Text.find(From);
    EXPECT_NE(At, std::string::npos) << From;
    return At == std::string::npos ? Text : Text.replace(At, From.size(), To);
}

std::vector<std::string> FolderEntries(const std::string& Folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(Folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VtrConfigurationTest : public ::testing::Test {
protected:
    test::TVtrTestEnvironment FEnv;
    std::string FFolder = FEnv.Dir().File("cfg");

    void SetUp() override { ::mkdir(FFolder.c_str(), 0755); }
    std::string CfgFile() const { return FFolder + "/Vantor.cfg"; }
};

TEST_F(VtrConfigurationTest, EmptyFolderGetsTheDefaultFileAndItsDumpMatchesTheGolden) {
    FEnv.SetConfigFilePath(FFolder + "/");
    TVtrConfigurationService& service = FEnv.StartService();
    EXPECT_EQ(service.ConfigFilePath(), FFolder + "/");
    // The first file is written as a save writes it: the file has one format.
    EXPECT_EQ(ReadFileBytes(CfgFile()), SavedDefaultBytes());
    EXPECT_EQ(DumpConfiguration(service),
              ReadFileBytes(test::TestDataPath("vantor/data/DefaultConfig.dump")));
    EXPECT_FALSE(service.Modified());
    EXPECT_EQ(FolderEntries(FFolder), std::vector<std::string>{"Vantor.cfg"});

    // Saved, the file holds every group of every personality in group order.
    service.Save();
    EXPECT_EQ(ReadFileBytes(CfgFile()),
              ReadFileBytes(test::TestDataPath("vantor/data/DefaultConfig.saved.cfg")));
    EXPECT_EQ(FolderEntries(FFolder), std::vector<std::string>{"Vantor.cfg"});
    // ... and loads back to the same controls (groups the default content left out now
    // hold "None" as every loaded group does), which save to the same bytes.
    service.Load();
    EXPECT_EQ(service.GetCurrentPersonality().GetFieldCtrlCount(ftSingle), 1);
    EXPECT_EQ(service.GetCurrentPersonality().GetFieldCtrlCount(ftString), 6);
    service.Save();
    EXPECT_EQ(ReadFileBytes(CfgFile()),
              ReadFileBytes(test::TestDataPath("vantor/data/DefaultConfig.saved.cfg")));
}

TEST_F(VtrConfigurationTest, FolderWithoutTrailingDelimiterIsStillTheFolder) {
    // A value without its delimiter once made "cfgVantor.cfg" beside the folder.
    struct TCase {
        std::string Value;
        bool Windows;
    };
    for (const TCase& c :
         {TCase{FFolder, false}, TCase{"C:\\Tools\\Cfg", true}, TCase{"C:\\Tools\\Cfg\\", true}}) {
        SCOPED_TRACE(c.Value);
        test::TempDir root;
        const char* oldRoot = std::getenv("ZEMFA_WINROOT");
        const std::string savedRoot = oldRoot ? oldRoot : "";
        ::setenv("ZEMFA_WINROOT", root.Path().c_str(), 1);
        const std::string folder = c.Windows ? root.Path() + "/c/Tools/Cfg" : FFolder;
        if (c.Windows) {
            ::mkdir((root.Path() + "/c").c_str(), 0755);
            ::mkdir((root.Path() + "/c/Tools").c_str(), 0755);
            ::mkdir(folder.c_str(), 0755);
        }
        ::unlink((FFolder + "/Vantor.cfg").c_str());
        FEnv.SetConfigFilePath(c.Value);
        TVtrConfigurationService& service = FEnv.StartService();
        service.GetPreferences().SetValueByName("DebugPath", "x");
        service.Save();
        EXPECT_EQ(service.ConfigFileName(), folder + "/Vantor.cfg");
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Vantor.cfg"});
        EXPECT_FALSE(FileThere(folder + "Vantor.cfg"));
        SetVtrConfigurationService({});
        if (oldRoot)
            ::setenv("ZEMFA_WINROOT", savedRoot.c_str(), 1);
        else
            ::unsetenv("ZEMFA_WINROOT");
    }
}

TEST_F(VtrConfigurationTest, NoRegistryValueUsesTheProgramFolder) {
    TVtrConfigurationService& service = FEnv.StartService();
    EXPECT_EQ(service.ConfigFilePath(), FEnv.Dir().File("ide") + "/");
    EXPECT_TRUE(FileThere(FEnv.Dir().File("ide/Vantor.cfg")));
}

TEST_F(VtrConfigurationTest, UncreatableFolderFallsBackToTheCurrentDirectory) {
    FEnv.SetConfigFilePath(FEnv.Dir().File("missing") + "/");
    test::TempDir cwd;
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(cwd.Path().c_str()), 0);
    {
        TVtrConfigurationService& service = FEnv.StartService();
        EXPECT_EQ(service.ConfigFilePath(), "");
        EXPECT_EQ(ReadFileBytes(cwd.File("Vantor.cfg")), SavedDefaultBytes());
        EXPECT_EQ(service.GetPreferences().GetValueByName("GroupMode"), "0");
        SetVtrConfigurationService({});
    }
    ASSERT_EQ(::chdir(old), 0);
}

TEST_F(VtrConfigurationTest, ValuesThatNeedEscapingSurviveLoadAndSave) {
    FEnv.SetConfigFilePath(FFolder + "/");
    // Written by hand: references of every kind, in texts and attributes.
    WriteFileBytes(CfgFile(),
                   "<Vantor>\r\n<Preferences>\r\n"
                   "<DebugPath>/tmp/a&amp;b &lt;c&gt; &quot;d&quot; &#x27;e&#x27;</DebugPath>\r\n"
                   "<Note>x</y> &#x26;lt;</Note>\r\n"
                   "</Preferences>\r\n<CustomizeSection>\r\n<prVCL>\r\n"
                   "<DatasetSection Grid=\"T&lt;Grid&gt;&amp;&quot;\" "
                   "DefaultClass=\"T&lt;Grid&gt;&amp;&quot;\" />\r\n<FieldSection/>\r\n"
                   "</prVCL>\r\n<prCLR><DatasetSection/><FieldSection/></prCLR>\r\n"
                   "<prCLX><DatasetSection/><FieldSection/></prCLX>\r\n"
                   "</CustomizeSection>\r\n</Vantor>\r\n");
    TVtrConfigurationService& service = FEnv.StartService();
    TVtrPreferences& prefs = service.GetPreferences();
    EXPECT_EQ(prefs.GetValueByName("DebugPath"), "/tmp/a&b <c> \"d\" 'e'");
    EXPECT_EQ(prefs.GetValueByName("Note"), "x</y> &lt;");
    TBindableControlInfoListRef grids =
        service.GetCurrentPersonality().GetDataSetBindCtrlInfoList();
    EXPECT_EQ(grids->GetItem(0)->GetClassName(), "T<Grid>&\"");
    // The default is the listed item itself.
    EXPECT_EQ(grids->GetDefaultItem().Get(), grids->GetItem(0).Get());

    // Values set in memory, and a name that no file can hold (kept, but not written).
    prefs.SetValueByName("Odd", "1 < 2 & 'three' > \"four\"");
    prefs.SetValueByName("Not a name", "lost");
    prefs.SetValueByName("<Bad>", "lost");
    service.Save();
    service.Load();
    EXPECT_EQ(prefs.GetValueByName("DebugPath"), "/tmp/a&b <c> \"d\" 'e'");
    EXPECT_EQ(prefs.GetValueByName("Note"), "x</y> &lt;");
    EXPECT_EQ(prefs.GetValueByName("Odd"), "1 < 2 & 'three' > \"four\"");
    EXPECT_EQ(prefs.GetValueByName("Not a name"), "");
    EXPECT_EQ(grids->GetItem(0)->GetClassName(), "T<Grid>&\"");
    EXPECT_EQ(grids->GetDefaultItem()->GetClassName(), "T<Grid>&\"");
    // A second round changes nothing.
    const std::string once = ReadFileBytes(CfgFile());
    service.Save();
    service.Load();
    service.Save();
    EXPECT_EQ(ReadFileBytes(CfgFile()), once);
}

TEST_F(VtrConfigurationTest, FailedSaveLeavesTheOldFileWhole) {
    FEnv.SetConfigFilePath(FFolder + "/");
    TVtrConfigurationService& service = FEnv.StartService();
    service.GetPreferences().SetValueByName("DebugPath", std::string(20000, 'x'));
    const std::string before = ReadFileBytes(CfgFile());
    // A file-size limit makes the write fail part way, as a full disk would.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(service.Save(), EWriteError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFileBytes(CfgFile()), before);
    EXPECT_EQ(FolderEntries(FFolder), std::vector<std::string>{"Vantor.cfg"});
    // Nothing in memory is lost: the next save writes it.
    EXPECT_TRUE(service.Modified());
    service.Save();
    service.Load();
    EXPECT_EQ(service.GetPreferences().GetValueByName("DebugPath"), std::string(20000, 'x'));
}

TEST_F(VtrConfigurationTest, BrokenFileKeepsDefaultsAndStaysUntilSaved) {
    FEnv.SetConfigFilePath(FFolder + "/");
    const std::string broken =
        "<Vantor>\r\n<!-- never closed\r\n<Preferences><GroupMode>2</GroupMode>";
    WriteFileBytes(CfgFile(), broken);
    TVtrConfigurationService& service = FEnv.StartService();
    EXPECT_EQ(service.GetPreferences().GetValueByName("GroupMode"), "0");
    EXPECT_EQ(service.GetCurrentPersonality().GetDataSetCtrlCount(), 5);
    EXPECT_FALSE(service.Modified());
    EXPECT_EQ(ReadFileBytes(CfgFile()), broken);
    EXPECT_THROW(service.Load(), XmlException);
    // Load left the model as it was.
    EXPECT_EQ(service.GetPreferences().GetValueByName("GroupMode"), "0");
    EXPECT_EQ(service.GetCurrentPersonality().GetDataSetCtrlCount(), 5);
}

// Anything that does not read as a whole configuration: logged, the defaults used in
// memory, and the file kept until the user saves from the options dialog.
TEST_F(VtrConfigurationTest, FileThatIsNoWholeConfigurationIsKeptUntilTheUserSaves) {
    FEnv.SetConfigFilePath(FFolder + "/");
    const std::string whole = DefaultFileBytes();
    const struct {
        const char* Name;
        std::string Bytes;
    } Cases[] = {
        {"empty", ""},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"cut after a section", whole.substr(0, whole.find("</prVCL>") + 8)},
        {"binary", std::string("\x7f"
                               "ELF\x02\x01\x01\0\0\xff\xfe<\x01>",
                               14)},
        {"another root",
         "<Settings><Preferences><GroupMode>2</GroupMode></Preferences></Settings>"},
        {"no personalities",
         "<Vantor><Preferences><GroupMode>2</GroupMode></Preferences></Vantor>"},
        {"two roots", whole + "<Vantor/>"},
        {"a stray < in a text", WithFirst(whole, "0</GroupMode>", "0<</GroupMode>")},
        {"a stray < in a value", WithFirst(whole, "\"TDBGrid\"", "\"TDB<Grid\"")},
        {"a duplicate attribute", WithFirst(whole, "ZrDBGrid=", "DBGrid=")},
        {"no blank between attributes",
         WithFirst(whole, "\"TDBMemo\" DBRichEdit", "\"TDBMemo\"$DBRichEdit")},
        {"a bad reference", WithFirst(whole, "0</GroupMode>", "0&</GroupMode>")},
        {"an undefined entity", WithFirst(whole, "\"TDBGrid\"", "\"TDB&nope;Edit\"")},
        {"a reference to no character", WithFirst(whole, "0</GroupMode>", "&#0;</GroupMode>")},
        {"a grouping that is none", WithFirst(whole, "0</GroupMode>", "7</GroupMode>")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFileBytes(CfgFile(), Case.Bytes);
        TakeVtrLogLines();
        TVtrConfigurationService& service = FEnv.StartService();
        const auto lines = TakeVtrLogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "TVtrConfigurationService.Load - failed!"),
                  lines.end());
        EXPECT_TRUE(service.KeepsBrokenFile());
        EXPECT_EQ(DumpConfiguration(service),
                  ReadFileBytes(test::TestDataPath("vantor/data/DefaultConfig.dump")));
        EXPECT_THROW(service.Load(), XmlException);
        // A save of the program's own (a grouping click) leaves the file alone.
        service.GetPreferences().SetValueByName("GroupMode", "2");
        EXPECT_NO_THROW(service.Save());
        EXPECT_EQ(ReadFileBytes(CfgFile()), Case.Bytes);
        // The user's save writes the memory copy, which loads whole again.
        service.SaveByUser();
        EXPECT_FALSE(service.KeepsBrokenFile());
        EXPECT_NO_THROW(service.Load());
        EXPECT_EQ(service.GetPreferences().GetValueByName("GroupMode"), "2");
        EXPECT_EQ(service.GetCurrentPersonality().GetDataSetCtrlCount(), 5);
        SetVtrConfigurationService({});
    }
}

// A Vantor.cfg that is a link: the file it points to takes the new content.
TEST_F(VtrConfigurationTest, LinkedFileIsWrittenThrough) {
    FEnv.SetConfigFilePath(FFolder + "/");
    ::mkdir((FFolder + "/real").c_str(), 0755);
    WriteFileBytes(FFolder + "/real/settings.cfg", DefaultFileBytes());
    ASSERT_EQ(::symlink("real/settings.cfg", CfgFile().c_str()), 0);
    TVtrConfigurationService& service = FEnv.StartService();
    service.GetPreferences().SetValueByName("GroupMode", "1");
    service.Save();
    struct stat st {};
    ASSERT_EQ(::lstat(CfgFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadFileBytes(FFolder + "/real/settings.cfg").find("<GroupMode>1</GroupMode>"),
              std::string::npos);
    EXPECT_EQ(FolderEntries(FFolder + "/real"), std::vector<std::string>{"settings.cfg"});
}

// Captions that are no XML names are not written, and so do not count as controls: the
// file loads back to what was saved and saves to the same bytes.
TEST_F(VtrConfigurationTest, ListOfUnwritableCaptionsSavesTheSameBytesTwice) {
    FEnv.SetConfigFilePath(FFolder + "/");
    TVtrConfigurationService& service = FEnv.StartService();
    TVtrPersonality& personality = service.GetCurrentPersonality();
    const int32_t group = personality.GetFieldGroupIndex("ftString");
    TBindableControlInfoList& list = *personality.GetFieldBindCtrlInfoList(group);
    list.Clear();
    personality.AddFieldInfo(group, "My Edit", "TMyEdit");
    personality.SetDefaultFieldInfo(group, "TMyEdit");
    service.Save();
    const std::string once = ReadFileBytes(CfgFile());
    service.Load();
    service.Save();
    EXPECT_EQ(ReadFileBytes(CfgFile()), once);
    service.Load();
    service.Save();
    EXPECT_EQ(ReadFileBytes(CfgFile()), once);
}

TEST_F(VtrConfigurationTest, PreferencesLoadRules) {
    FEnv.SetConfigFilePath(FFolder + "/");
    std::string sections;
    for (const char* name : {"prVCL", "prCLR", "prCLX"})
        sections +=
            std::string("    <") + name + "><DatasetSection/><FieldSection/></" + name + ">\r\n";
    WriteFileBytes(CfgFile(),
                   "<Vantor>\r\n  <Preferences>\r\n    <GroupMode>2</GroupMode>\r\n"
                   "    <ScanAllForms>True</ScanAllForms>\r\n    <DebugMode/>\r\n"
                   "    <DebugPath></DebugPath>\r\n    <ShowFieldType>True</ShowFieldType>\r\n"
                   "  </Preferences>\r\n  <Outside>1</Outside>\r\n  <CustomizeSection>\r\n" +
                       sections + "  </CustomizeSection>\r\n</Vantor>\r\n");
    TVtrConfigurationService& service = FEnv.StartService();
    EXPECT_FALSE(service.KeepsBrokenFile());
    const TStringList& params = service.GetPreferences().Params();
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params[0], "GroupMode=2");
    EXPECT_EQ(params[1], "ScanAllForms=False");
    EXPECT_EQ(params[2], "ShowFieldType=True");
    EXPECT_EQ(service.GetPreferences().GetValueByName("showfieldtype"), "True");
    // Empty sections: the datasets' pseudo-controls only, no field group holds one.
    EXPECT_EQ(service.GetCurrentPersonality().GetDataSetCtrlCount(), 2);
    EXPECT_EQ(service.GetCurrentPersonality().GetFieldCtrlCount(1), 0);

    // An empty value removes the preference.
    service.GetPreferences().SetValueByName("GroupMode", "");
    EXPECT_EQ(params.Count(), 2);
}

TEST_F(VtrConfigurationTest, ModifiedReportsTheCurrentPersonalityAndSaveWritesAll) {
    FEnv.SetConfigFilePath(FFolder + "/");
    TVtrConfigurationService& service = FEnv.StartService();
    service.GetPersonality(prCLR).AddDataSetInfo("MyGrid", "TMyGrid");
    EXPECT_FALSE(service.Modified());
    service.SetAcitvePersonality(prCLR);
    EXPECT_TRUE(service.Modified());
    EXPECT_EQ(service.GetActivePersonality(), prCLR);
    EXPECT_THROW(service.SetAcitvePersonality(3), EArgumentOutOfRangeException);
    service.SetAcitvePersonality(prVCL);
    service.Save();
    EXPECT_FALSE(service.GetPersonality(prCLR).Modified());
    service.Load();
    EXPECT_EQ(
        service.GetPersonality(prCLR).GetDataSetBindCtrlInfoList()->IndexOf(String("TMyGrid")), 3);
    EXPECT_EQ(
        service.GetPersonality(prVCL).GetDataSetBindCtrlInfoList()->IndexOf(String("TMyGrid")), -1);

    // LoadDefault touches the memory copy only, marked modified.
    service.GetPreferences().SetValueByName("GroupMode", "1");
    service.Save();
    service.LoadDefault();
    EXPECT_TRUE(service.Modified());
    EXPECT_EQ(service.GetPreferences().GetValueByName("GroupMode"), "0");
    service.Load();
    EXPECT_EQ(service.GetPreferences().GetValueByName("GroupMode"), "1");
}

} // namespace
} // namespace zemfa
