// TRegistry and TRegistryIniFile over the registry file: keys, values of every type,
// the empty key that must never open the hive, and sharing between objects.
#include "winsim/Registry.h"

#include "WinsimTestSupport.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::ReadWhole;

// Drives TRegistry and TRegistryIniFile over one registry file in the temporary folder, whose name
// is passed to the objects directly. Reg gives a new object for the chosen hive, with no key open,
// so a test can write through one object and look through another; the file is what they share.
// The tests follow the usual course of opening a key, working on its values and then checking
// names, types and errors, or the file text itself.
class RegistryTest : public ::testing::Test {
protected:
    test::TempDir FDir;
    String FFile = FDir.File("registry.reg");

    // SetRootKey only selects the hive; a key must still be opened before values can be read or
    // written.
    TRegistry Reg(HKEY Root = HKEY_CURRENT_USER) {
        TRegistry reg(FFile);
        reg.SetRootKey(Root);
        return reg;
    }
};

TEST_F(RegistryTest, EmptyKeyNeverOpensTheHive) {
    TRegistry reg = Reg();
    ASSERT_TRUE(reg.OpenKey("Software\\Tamrok", true));
    reg.WriteString("Kept", "1");
    String before = ReadWhole(FFile);
    // "" and a lone backslash name no key, a doubled or trailing backslash leaves an empty part,
    // and a line break cannot stand in a key line of the file. A leading backslash alone is
    // allowed, so "\\Software\\" fails because of its end.
    for (const char* key : {"", "\\", "Software\\\\Tamrok", "\\Software\\", "Software\\Tamrok\\",
                            "Software\\Line\nBreak"}) {
        SCOPED_TRACE(key);
        // A new object for each name has never had a key open, so the value calls below must fail
        // too.
        TRegistry other = Reg();
        EXPECT_THROW(other.OpenKey(key, true), ERegistryException);
        EXPECT_THROW(other.OpenKeyReadOnly(key), ERegistryException);
        EXPECT_THROW(other.KeyExists(key), ERegistryException);
        EXPECT_THROW(other.DeleteKey(key), ERegistryException);
        EXPECT_THROW(other.CreateKey(key), ERegistryException);
        // Nothing is open, so no value of the hive is read or written either.
        EXPECT_THROW(other.WriteString("X", "y"), ERegistryException);
        EXPECT_THROW(other.GetValueNames(), ERegistryException);
        EXPECT_THROW(other.DeleteValue("X"), ERegistryException);
    }
    try {
        Reg().OpenKey("", false);
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "an empty registry key name; the hive itself is never opened");
    }
    EXPECT_THROW(TRegistryIniFile("", HKEY_CURRENT_USER, FFile), ERegistryException);
    // Even the calls that may create a key have left the file untouched, byte for byte.
    EXPECT_EQ(ReadWhole(FFile), before);
    // The object that failed stays usable.
    EXPECT_EQ(reg.ReadString("Kept"), "1");
}

TEST_F(RegistryTest, KeysOpenAbsoluteOrRelativeWithoutCase) {
    TRegistry reg = Reg(HKEY_LOCAL_MACHINE);
    // With false as the second argument a missing key is not created: the call returns false, does
    // not throw, and leaves the current path empty.
    EXPECT_FALSE(reg.OpenKey("Software\\Borland\\BDS\\5.0", false));
    EXPECT_EQ(reg.CurrentPath(), "");
    ASSERT_TRUE(reg.OpenKey("Software\\Borland", true));
    // A name without a leading backslash is taken below the open key, so this opens
    // Software\Borland\BDS\5.0.
    ASSERT_TRUE(reg.OpenKey("BDS\\5.0", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Borland\\BDS\\5.0");
    reg.WriteString("RootDir", "C:\\BDS");
    // The leading backslash makes the path start at the hive, whatever key is open.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\borland\\bds\\5.0", false));
    EXPECT_EQ(reg.ReadString("rootdir"), "C:\\BDS");
    EXPECT_TRUE(reg.KeyExists("\\software\\BORLAND"));
    // Another hive does not see it.
    TRegistry user = Reg();
    EXPECT_FALSE(user.KeyExists("Software\\Borland"));
    EXPECT_FALSE(user.OpenKeyReadOnly("Software\\Borland\\BDS\\5.0"));

    // Without closing first, the next name would be looked for below BDS\5.0 and not be found.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("Software\\Borland", false));
    // CreateKey does not move to the new key: the names listed next are still those below
    // Software\Borland. BDS exists already and only gains the subkey 6.0.
    ASSERT_TRUE(reg.CreateKey("BDS\\6.0"));
    ASSERT_TRUE(reg.CreateKey("Delphi"));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<String>{"BDS", "Delphi"}));
    EXPECT_TRUE(reg.HasSubKeys());
    // The key goes with its subkeys 5.0 and 6.0. Deleting it again returns false and does not
    // throw.
    EXPECT_TRUE(reg.DeleteKey("BDS"));
    EXPECT_FALSE(reg.DeleteKey("BDS"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Borland\\BDS\\5.0"));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<String>{"Delphi"}));
}

TEST_F(RegistryTest, ValuesOfEveryTypeKeepCreationOrder) {
    TRegistry reg = Reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", true));
    // "b.bpl" is written before "a.bpl", so a list sorted by name would not pass.
    reg.WriteString("C:\\Sys\\b.bpl", "3");
    reg.WriteInteger("C:\\Sys\\a.bpl", 2);
    const uint8_t one[] = {1, 0, 0};
    reg.WriteBinaryData("C:\\Sys\\c.bpl", one, 3);
    // The empty name is the key's default value, which takes its place in the order like any
    // other.
    reg.WriteString("", "default");
    reg.WriteExpandString("Path", "%SystemRoot%");
    EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"C:\\Sys\\b.bpl", "C:\\Sys\\a.bpl",
                                                        "C:\\Sys\\c.bpl", "", "Path"}));

    struct TCase {
        const char* Name;
        TRegDataType Type;
        int32_t Size;
    };
    // The size of a string counts its closing NUL: "3" gives 2, "default" 8 and "%SystemRoot%" 13.
    // An integer takes 4 bytes, binary data its own length, and a missing value gives -1.
    const TCase cases[] = {{"c:\\sys\\B.BPL", rdString, 2}, {"C:\\Sys\\a.bpl", rdInteger, 4},
                           {"C:\\Sys\\c.bpl", rdBinary, 3}, {"", rdString, 8},
                           {"Path", rdExpandString, 13},    {"Missing", rdUnknown, -1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(reg.GetDataType(c.Name), c.Type);
        EXPECT_EQ(reg.GetDataSize(c.Name), c.Size);
    }
    EXPECT_EQ(reg.ReadInteger("C:\\Sys\\a.bpl"), 2);
    EXPECT_EQ(reg.ReadString("Path"), "%SystemRoot%");
    // A missing string reads as empty, whereas ReadInteger below throws for a missing value.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadBinaryData("C:\\Sys\\c.bpl"), (TBytes{1, 0, 0}));
    uint8_t buffer[4] = {9, 9, 9, 9};
    // The buffer takes two of the three bytes, but the result is the full size of the value. The
    // third byte of the buffer keeps its 9.
    EXPECT_EQ(reg.ReadBinaryData("C:\\Sys\\c.bpl", buffer, 2), 3);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 9);
    EXPECT_THROW(reg.ReadInteger("C:\\Sys\\b.bpl"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(reg.ReadString("C:\\Sys\\a.bpl"), ERegistryException);
    // The explicit length puts a NUL inside the string; text like that is refused.
    EXPECT_THROW(reg.WriteString("Nul", String("a\0b", 3)), ERegistryException);

    // Rewriting keeps the place; deleting closes the gap.
    reg.WriteInteger("C:\\SYS\\B.BPL", 7);
    EXPECT_TRUE(reg.DeleteValue("c:\\sys\\a.bpl"));
    EXPECT_FALSE(reg.DeleteValue("c:\\sys\\a.bpl"));
    // Writing an integer over the string changed the type, but the value kept its place and its
    // first spelling.
    EXPECT_EQ(reg.GetValueNames(),
              (std::vector<String>{"C:\\Sys\\b.bpl", "C:\\Sys\\c.bpl", "", "Path"}));
    EXPECT_EQ(reg.ReadInteger("C:\\Sys\\b.bpl"), 7);
}

TEST_F(RegistryTest, ReadOnlyKeysAndVanishedKeys) {
    TRegistry writer = Reg();
    ASSERT_TRUE(writer.OpenKey("Software\\A", true));
    writer.WriteString("V", "1");
    TRegistry reader = Reg();
    // A key opened this way refuses both writing and deleting values, even though the other object
    // may change the same key.
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\A"));
    EXPECT_TRUE(reader.ReadOnly());
    EXPECT_THROW(reader.WriteString("V", "2"), ERegistryException);
    EXPECT_THROW(reader.DeleteValue("V"), ERegistryException);
    // Changes of another object are seen at once.
    writer.WriteString("W", "2");
    EXPECT_EQ(reader.ReadString("W"), "2");
    // A third object deletes the key while two others have it open. Reading then finds no value,
    // and writing throws; it must not bring the key back, which the last check confirms.
    ASSERT_TRUE(Reg().DeleteKey("Software\\A"));
    EXPECT_FALSE(reader.ValueExists("V"));
    EXPECT_THROW(writer.WriteString("V", "3"), ERegistryException);
    EXPECT_FALSE(Reg().KeyExists("Software\\A"));
}

TEST_F(RegistryTest, IniFileSectionsAreSubKeys) {
    {
        // The path names the parent key, and each section is a key directly below it.
        TRegistryIniFile ini("Software\\Tamrok\\Zemfa", HKEY_CURRENT_USER, FFile);
        // Only the backslash separates keys, so this name with slashes is one key and not three
        // levels.
        const String section = "BDE/IBX/FibPlus Migration Wizard";
        // Reading from a section that does not exist yet gives the default passed in.
        EXPECT_EQ(ini.ReadInteger(section, "Dest", 5), 5);
        EXPECT_EQ(ini.ReadString(section, "Directory", "none"), "none");
        EXPECT_TRUE(ini.ReadBool(section, "MakeBackup", true));
        ini.WriteInteger(section, "Dest", 1);
        ini.WriteString(section, "Directory", "C:\\Projects\\Old");
        ini.WriteBool(section, "IncludeSubDirs", true);
        ini.WriteBool(section, "MakeBackup", false);
        EXPECT_EQ(ini.ReadInteger(section, "Dest", 5), 1);
        EXPECT_EQ(ini.ReadString(section, "Directory", ""), "C:\\Projects\\Old");
        // An integer reads as text here, while TRegistry::ReadString throws for one.
        EXPECT_EQ(ini.ReadString(section, "Dest", ""), "1");
        EXPECT_TRUE(ini.ReadBool(section, "IncludeSubDirs", false));
        EXPECT_FALSE(ini.ReadBool(section, "MakeBackup", true));
        // The directory is not a number, so the default comes back and nothing is thrown.
        EXPECT_EQ(ini.ReadInteger(section, "Directory", -1), -1);
        EXPECT_EQ(ini.ReadSection(section),
                  (std::vector<String>{"Dest", "Directory", "IncludeSubDirs", "MakeBackup"}));
        EXPECT_EQ(ini.ReadSections(), (std::vector<String>{section}));
        // DeleteKey of the ini class removes one value; the section itself stays.
        ini.DeleteKey(section, "Directory");
        EXPECT_FALSE(ini.ValueExists(section, "Directory"));
        EXPECT_TRUE(ini.SectionExists(section));
    }
    TRegistry reg = Reg();
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tamrok\\Zemfa\\BDE/IBX/FibPlus Migration Wizard"));
    // Booleans are stored as the integers 1 and 0.
    EXPECT_EQ(reg.GetDataType("MakeBackup"), rdInteger);
    EXPECT_EQ(reg.ReadInteger("IncludeSubDirs"), 1);
    // Strings holding numbers or booleans read as such.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("Software\\Tamrok\\Zemfa\\S", true));
    // The blanks around the number are ignored when it is read as an integer.
    reg.WriteString("N", " 42 ");
    reg.WriteString("B", "True");
    TRegistryIniFile ini("\\Software\\Tamrok\\Zemfa", HKEY_CURRENT_USER, FFile);
    EXPECT_EQ(ini.ReadInteger("S", "N", 0), 42);
    EXPECT_TRUE(ini.ReadBool("S", "B", false));
    ini.EraseSection("S");
    EXPECT_FALSE(ini.SectionExists("S"));
}

} // namespace
} // namespace zemfa
