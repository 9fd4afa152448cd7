// Windows paths mapped under ZEMFA_WINROOT, shell folders, the screen size and file
// versions.
#include "winsim/WinPaths.h"
#include "winsim/FileVersion.h"

#include "WinsimTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zemfa {
namespace {

using test::TEnvSetting;

// Builds a small drive C: in the temporary folder, points ZEMFA_WINROOT at it and compares what
// MapPath makes of Windows paths with the real names on disk. Shell folders, the screen size and
// the default root come from environment variables, which the tests set or unset through
// TEnvSetting objects. File versions are read from small text files next to the mapped path, so no
// real Windows program is needed.
class WinPathsTest : public ::testing::Test {
protected:
    test::TempDir FDir;
    String FRoot = FDir.File("win");
    // The setting ends in a slash, but the expected paths have just one slash after the root, so
    // the mapping must not double it.
    TEnvSetting FWinRoot{"ZEMFA_WINROOT", FRoot + "/"};

    void SetUp() override {
        std::filesystem::create_directories(FRoot + "/c/Program Files/Embarcadero/Studio/20.0/Bin");
        std::filesystem::create_directories(FRoot + "/c/Users/user/AppData/Roaming");
        test::WriteWhole(FRoot + "/c/Program Files/Embarcadero/Studio/20.0/Bin/Vantor260.bpl", "");
    }
};

TEST_F(WinPathsTest, MapsEachExistingPartWithoutCase) {
    struct TCase {
        const char* Path;
        String Expected;
    };
    const String r = FRoot;
    // The drive letter becomes a folder in lower case, and existing parts take their spelling from
    // disk. "." and empty parts are dropped, so "D:\\Data\\.\\x\\\\y" ends in /d/Data/x/y, but a
    // separator at the end is kept.
    const TCase cases[] = {
        {"C:\\program files\\EMBARCADERO\\studio\\20.0\\bin\\vantor260.BPL",
         r + "/c/Program Files/Embarcadero/Studio/20.0/Bin/Vantor260.bpl"},
        // New parts keep their case, also below an existing one found without case.
        {"c:\\PROGRAM FILES\\Zemfa\\Lib\\Win32", r + "/c/Program Files/Zemfa/Lib/Win32"},
        {"C:\\Users\\user\\AppData\\Roaming\\Embarcadero\\BDS\\20.0\\",
         r + "/c/Users/user/AppData/Roaming/Embarcadero/BDS/20.0/"},
        {"C:/users/USER/appdata", r + "/c/Users/user/AppData"},
        {"C:", r + "/c"},
        {"C:\\", r + "/c/"},
        {"D:\\Data\\.\\x\\\\y", r + "/d/Data/x/y"},
        // ".." never climbs above the drive.
        {"C:\\Users\\..\\..\\..\\etc\\passwd", r + "/c/etc/passwd"},
        // Anything that is not a Windows path stays as it is.
        {"/usr/lib/firebird", "/usr/lib/firebird"},
        {"relative\\name", "relative\\name"},
        {"C", "C"},
        {"CD:\\x", "CD:\\x"},
        {"1:\\x", "1:\\x"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(MapPath(c.Path), c.Expected);
    }
    EXPECT_TRUE(IsWindowsPath("z:"));
    // After the colon there must be a separator or nothing at all.
    EXPECT_FALSE(IsWindowsPath("z:x"));
}

TEST_F(WinPathsTest, DefaultRootFollowsXdgDataHome) {
    // The root set by the fixture has to be unset, or the default would not be used.
    TEnvSetting noRoot("ZEMFA_WINROOT", std::nullopt);
    TEnvSetting xdg("XDG_DATA_HOME", "/data");
    EXPECT_EQ(MapPath("C:\\Windows"), "/data/zemfa/winroot/c/Windows");
    TEnvSetting noXdg("XDG_DATA_HOME", std::nullopt);
    TEnvSetting home("HOME", "/home/u");
    EXPECT_EQ(WinRoot(), "/home/u/.local/share/zemfa/winroot");
}

TEST_F(WinPathsTest, ShellFoldersAndScreenAreSettings) {
    {
        // All four are unset first, so the defaults are checked whatever the environment of the
        // test run holds.
        TEnvSetting appData("ZEMFA_APPDATA", std::nullopt);
        TEnvSetting system("ZEMFA_SYSTEMDIR", std::nullopt);
        TEnvSetting temp("TMPDIR", std::nullopt);
        TEnvSetting screen("ZEMFA_SCREEN", std::nullopt);
        EXPECT_EQ(ShellFolder(TShellFolder::AppData), "C:\\Users\\user\\AppData\\Roaming");
        EXPECT_EQ(ShellFolder(TShellFolder::System), "C:\\Windows\\System32");
        EXPECT_EQ(ShellFolder(TShellFolder::Temp), "/tmp");
        EXPECT_EQ(ScreenSize().Width, 1920);
        EXPECT_EQ(ScreenSize().Height, 1080);
    }
    TEnvSetting appData("ZEMFA_APPDATA", "D:\\Profiles\\ann\\");
    TEnvSetting system("ZEMFA_SYSTEMDIR", "C:\\WINNT\\system32");
    TEnvSetting temp("TMPDIR", FDir.Path() + "/");
    // The separator at the end of the setting is cut off, in Windows form here and in Unix form
    // for Temp.
    EXPECT_EQ(ShellFolder(TShellFolder::AppData), "D:\\Profiles\\ann");
    EXPECT_EQ(ShellFolder(TShellFolder::System), "C:\\WINNT\\system32");
    EXPECT_EQ(ShellFolder(TShellFolder::Temp), FDir.Path());
    struct TCase {
        const char* Setting;
        int32_t Width;
        int32_t Height;
    };
    // The "x" may have either case. An expected width of 0 marks a setting that must throw; a size
    // of zero is itself refused, so no good row can have it.
    const TCase cases[] = {{"1024x768", 1024, 768}, {"800X600", 800, 600}, {"1024", 0, 0},
                           {"0x768", 0, 0},         {"ax768", 0, 0},       {"1024x-1", 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Setting);
        TEnvSetting screen("ZEMFA_SCREEN", c.Setting);
        if (c.Width == 0) {
            EXPECT_THROW(ScreenSize(), EConvertError);
            continue;
        }
        EXPECT_EQ(ScreenSize().Width, c.Width);
        EXPECT_EQ(ScreenSize().Height, c.Height);
    }
}

TEST_F(WinPathsTest, FileVersionsComeFromSideFiles) {
    String dll = "C:\\Program Files\\Embarcadero\\Studio\\20.0\\Bin\\Tamrok.Zemfa.dll";
    // The version file has the mapped path plus ".version". The DLL itself is never made, so its
    // version is found without it.
    String side = FRoot + "/c/Program Files/Embarcadero/Studio/20.0/Bin/Tamrok.Zemfa.dll.version";
    // Without a version file the text is empty and nothing is thrown, whereas an empty version
    // file is an error in the table below.
    EXPECT_EQ(FileVersionText(dll), "");
    struct TCase {
        const char* Text;
        const char* Expected; // nullptr: an error
    };
    // Exactly four numbers from 0 to 65535 are needed, so 65536 fails. Blanks and line ends around
    // them are ignored.
    const TCase cases[] = {{"1.2.3.4\n", "1.2.3.4"},
                           {" 13.2.1.20000 \r\n", "13.2.1.20000"},
                           {"65535.0.0.65535", "65535.0.0.65535"},
                           {"1.2.3", nullptr},
                           {"1.2.3.4.5", nullptr},
                           {"1.2.3.", nullptr},
                           {"1.2..4", nullptr},
                           {"1.2.3.65536", nullptr},
                           {"1.2.3.x", nullptr},
                           {"", nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        test::WriteWhole(side, c.Text);
        if (c.Expected)
            EXPECT_EQ(FileVersionText(dll), c.Expected);
        else
            EXPECT_THROW(FileVersionText(dll), EConvertError);
    }
    test::WriteWhole(side, "7.0.1.2");
    TFileVersion version;
    ASSERT_TRUE(GetFileVersion(dll, version));
    EXPECT_EQ(version.Major, 7);
    // Build is the last of the four numbers, not the third.
    EXPECT_EQ(version.Build, 2);
}

} // namespace
} // namespace zemfa
