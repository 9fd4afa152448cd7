// The registry file's text form: exact round trips through zemfa-reg, escapes, keys
// without regard to case, value order, and errors that name the line.
#include "winsim/RegistryFile.h"

#include "WinsimTestSupport.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::ReadWhole;
using test::RunZemfaReg;
using test::TEnvSetting;
using test::TestDataPath;
using test::WriteWhole;

// Checks the registry text form from two sides: ParseRegistryText and TRegistryFile are called
// directly, and the zemfa-reg tool is run through RunZemfaReg. The fixture points ZEMFA_REGISTRY
// at a file in its temporary folder, so what the tool stores can be read back from FFile. Most
// tests import or set values, then compare the stored or exported text as a whole, which also
// fixes the order of keys and values and the line ends.
class RegistryFileTest : public ::testing::Test {
protected:
    test::TempDir FDir;
    // The order of these members matters: FFile is built from FDir and FRegistry from FFile, and
    // members are initialised in the order they are declared.
    String FFile = FDir.File("registry.reg");
    TEnvSetting FRegistry{"ZEMFA_REGISTRY", FFile};
};

TEST_F(RegistryFileTest, ExportAfterImportIsIdentical) {
    // The comparison is exact, so the fixture must be written just as the tool exports it.
    // Comments, CRLF line ends or continued hex lines in it would be lost on export and fail the
    // test.
    String fixture = TestDataPath("winsim/data/roundtrip.reg");
    ASSERT_EQ(RunZemfaReg({"import", fixture}).ExitCode, 0);
    test::TToolRun exported = RunZemfaReg({"export"});
    ASSERT_EQ(exported.ExitCode, 0);
    EXPECT_EQ(exported.Output, ReadWhole(fixture));
    // The stored file is that text too, and importing it again changes nothing.
    EXPECT_EQ(ReadWhole(FFile), ReadWhole(fixture));
    ASSERT_EQ(RunZemfaReg({"import", fixture}).ExitCode, 0);
    EXPECT_EQ(ReadWhole(FFile), ReadWhole(fixture));
}

TEST_F(RegistryFileTest, ValuesKeepEscapesTypesAndOrder) {
    // The second argument is the name that error messages put in front of the line number.
    TRegTree tree = ParseRegistryText(ReadWhole(TestDataPath("winsim/data/roundtrip.reg")), "t");
    const TRegKey* lib = tree.Find("HKCU\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32");
    ASSERT_NE(lib, nullptr);
    std::vector<String> names;
    for (const TRegValue& value : lib->Values())
        names.push_back(value.Name);
    // The names are not in alphabetical order, so a reader that sorted them would fail here.
    EXPECT_EQ(names, (std::vector<String>{"Search Path", "Zeta", "Alpha", "Empty", "Lines"}));
    EXPECT_EQ(lib->FindValue("search path")->Data,
              "$(BDSLIB)\\$(Platform)\\release;C:\\Zemfa\\Lib\\Win32");
    // Data holds the real carriage return and line feed, not their escapes.
    EXPECT_EQ(lib->FindValue("Lines")->Data, "one\r\ntwo");
    EXPECT_EQ(lib->FindValue("Alpha")->Type, REG_DWORD);
    // A double word is kept as its four raw bytes; with all of them 0xff the check does not depend
    // on byte order.
    EXPECT_EQ(lib->FindValue("Alpha")->Data, String(4, '\xff'));
    const TRegKey* packages = tree.Find("HKCU\\Software\\Embarcadero\\BDS\\20.0\\Known Packages");
    ASSERT_NE(packages, nullptr);
    EXPECT_EQ(packages->Values()[0].Name,
              "C:\\Program Files\\Embarcadero\\Studio\\20.0\\Bin\\dclzemfa260.bpl");
    EXPECT_EQ(packages->Values()[0].Data, "Zemfa \"Data\" Access");
    const TRegKey* shared =
        tree.Find("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
    ASSERT_NE(shared, nullptr);
    // A binary value without bytes is still a value: it is found and has its type, and only its
    // data is empty.
    EXPECT_EQ(shared->FindValue("Nothing")->Type, REG_BINARY);
    EXPECT_EQ(shared->FindValue("Nothing")->Data, "");
    EXPECT_EQ(shared->FindValue("Expand")->Type, REG_EXPAND_SZ);
    // The length must be given because the literal holds NUL bytes, and without it the string
    // would end after "%". The four bytes are "%", NUL, "A", NUL: the data of this type stays as
    // raw bytes and is not turned into text.
    EXPECT_EQ(shared->FindValue("Expand")->Data, String("%\0A\0", 4));
    const TRegKey* server =
        tree.Find("HKCR\\CLSID\\{D4E93172-EC2B-433B-A620-C15AE7F62ED1}\\InprocServer32");
    ASSERT_NE(server, nullptr);
    // The empty name is that of the key's default value, which the text form writes as "@".
    EXPECT_EQ(server->Values()[0].Name, "");
    EXPECT_EQ(server->Values()[0].Data, "mscoree.dll");
}

TEST_F(RegistryFileTest, KeysAndValuesAreFoundWithoutCaseAndKeepTheirFirstCase) {
    ASSERT_EQ(RunZemfaReg({"set", "HKCU\\Software\\Tamrok\\Zemfa", "Dest", "dword", "1"}).ExitCode,
              0);
    // The hive is accepted by its long name in any case. The parent keys exist already and keep
    // the spelling of the first command; only "Sub" is new.
    ASSERT_EQ(RunZemfaReg({"set", "hkey_current_user\\SOFTWARE\\tamrok\\ZEMFA\\Sub", "First",
                           "string", "a"})
                  .ExitCode,
              0);
    // Overwriting in another case keeps the value's place and first spelling.
    ASSERT_EQ(RunZemfaReg({"set", "HKCU\\software\\TAMROK\\zemfa", "Second", "string", "b", "DEST",
                           "dword", "0x10"})
                  .ExitCode,
              0);
    // "DEST" changed "Dest" in place, so it still stands before "Second", and 0x10 is written as
    // eight hex digits, 00000010.
    EXPECT_EQ(ReadWhole(FFile), "REGEDIT4\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Tamrok\\Zemfa]\n"
                                "\"Dest\"=dword:00000010\n"
                                "\"Second\"=\"b\"\n"
                                "\n"
                                "[HKEY_CURRENT_USER\\Software\\Tamrok\\Zemfa\\Sub]\n"
                                "\"First\"=\"a\"\n");
    // The exported key line has the stored spelling, not the one used to ask for it.
    test::TToolRun sub = RunZemfaReg({"export", "HKCU\\SOFTWARE\\TAMROK\\ZEMFA\\SUB"});
    EXPECT_EQ(sub.Output, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tamrok\\Zemfa\\Sub]\n"
                          "\"First\"=\"a\"\n");
}

TEST_F(RegistryFileTest, ImportMergesAndDeletes) {
    // CRLF line ends, a comment and hex data continued on an indented line are all accepted on
    // import. The export below has none of them: it writes LF and joins the hex bytes on one line.
    WriteWhole(FDir.File("base.reg"), "REGEDIT4\r\n\r\n; a comment\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                      "\"Keep\"=\"1\"\r\n\"Drop\"=\"2\"\r\n"
                                      "\"Long\"=hex:01,02,\\\r\n  03,04\r\n"
                                      "[HKEY_CURRENT_USER\\Software\\B\\C]\r\n\"X\"=\"x\"\r\n");
    ASSERT_EQ(RunZemfaReg({"import", FDir.File("base.reg")}).ExitCode, 0);
    // "Drop"=- removes one value, and a key line starting with "[-" removes the key with what is
    // below it, here B with its subkey C. Values the file does not name, such as "Keep", stay, and
    // "New" is added after them.
    WriteWhole(FDir.File("change.reg"), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
                                        "\"Drop\"=-\n\"New\"=\"n\"\n"
                                        "[-HKEY_CURRENT_USER\\Software\\B]\n");
    ASSERT_EQ(RunZemfaReg({"import", FDir.File("change.reg")}).ExitCode, 0);
    EXPECT_EQ(RunZemfaReg({"export"}).Output, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
                                              "\"Keep\"=\"1\"\n\"Long\"=hex:01,02,03,04\n"
                                              "\"New\"=\"n\"\n");
}

TEST_F(RegistryFileTest, BadTextNamesItsLineAndChangesNothing) {
    struct TCase {
        const char* Text;
        const char* Error;
    };
    // Each error text starts with the number of the line at fault, and several give only the start
    // of the message because it is searched for as a part. The double word 123456789 fails for
    // having nine hex digits where eight are the most that fit.
    const TCase cases[] = {
        {"[HKEY_CURRENT_USER\\Software\\A]\n", ":1: the file does not start with \"REGEDIT4\""},
        {"REGEDIT4\n\"A\"=\"1\"\n", ":2: a value line before the first key line"},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A\n", ":3: a key line must end with \"]\""},
        {"REGEDIT4\n[HKEY_NOWHERE\\A]\n", ":2: \"HKEY_NOWHERE\" is not a registry hive"},
        {"REGEDIT4\n[HKEY_CURRENT_USER]\n", ":2: the registry path \"HKEY_CURRENT_USER\" names no"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", ":2: the registry path"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=\"x\\q\"\n", ":3: unknown escape \"\\q\""},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=\"open\n", ":3: a quoted text has no closing quote"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=\"x\" y\n", ":3: text after the closing quote"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=dword:123456789\n", ":3: \"123456789\" is not a double word"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=hex:01,xz\n", ":3: \"xz\" is not a hex byte"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=hex:01,\\\n", ":3: the hex data continues past the end"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"=float:1\n", ":3: unknown value data: float:1"},
        {"REGEDIT4\n[HKCU\\A]\nA=\"1\"\n", ":3: a value line must start with a quoted name"},
        {"REGEDIT4\n[HKCU\\A]\n\"A\"\"1\"\n", ":3: \"=\" expected"},
    };
    // The registry must hold something first, so that a failed import which emptied or replaced
    // the file would show.
    ASSERT_EQ(RunZemfaReg({"set", "HKCU\\Software\\Kept", "V", "string", "v"}).ExitCode, 0);
    String before = ReadWhole(FFile);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ParseRegistryText(c.Text, "bad.reg");
            ADD_FAILURE() << "no error";
        } catch (const ERegistryException& e) {
            EXPECT_NE(e.Message().find(String("bad.reg") + c.Error), String::npos) << e.Message();
        }
        // The same text goes through the tool, which must exit with 1 and write the message to its
        // error output.
        WriteWhole(FDir.File("bad.reg"), c.Text);
        String errors = FDir.File("errors.txt");
        EXPECT_EQ(RunZemfaReg({"import", FDir.File("bad.reg")}, errors).ExitCode, 1);
        EXPECT_NE(ReadWhole(errors).find(c.Error), String::npos) << ReadWhole(errors);
        // Many of these texts have a good key line before the bad line, so this also shows that
        // nothing is stored from an import that fails halfway.
        EXPECT_EQ(ReadWhole(FFile), before);
    }
    // A damaged registry file is reported with its line by every reader.
    WriteWhole(FFile, "REGEDIT4\n[HKCU\\A]\ngarbage\n");
    try {
        TRegistryFile(FFile).Load();
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(),
                  FFile + ":3: a value line must start with a quoted name or \"@\": garbage");
    }
}

TEST_F(RegistryFileTest, ToolCommandsAndExitCodes) {
    struct TCase {
        std::vector<std::string> Args;
        int ExitCode;
    };
    // Exit code 2 means a command line of the wrong form, 1 a well-formed command that failed. The
    // rows run in order on one registry: the last delete needs the set before it, and the failing
    // ones must leave no key behind. 4294967296 is one more than a double word holds, and 300 is
    // more than a byte holds.
    const TCase cases[] = {
        {{}, 2},
        {{"--help"}, 0},
        {{"frob"}, 2},
        {{"import"}, 2},
        {{"export", "HKCU\\A", "HKCU\\B"}, 2},
        {{"set", "HKCU\\A", "N", "string"}, 2},
        {{"set", "HKCU\\A", "N", "float", "1"}, 2},
        {{"delete"}, 2},
        {{"set", "", "N", "string", "v"}, 1},
        {{"set", "HKCU", "N", "string", "v"}, 1},
        {{"set", "HKCU\\A\\", "N", "string", "v"}, 1},
        {{"set", "HKCU\\A", "N", "dword", "4294967296"}, 1},
        {{"set", "HKCU\\A", "N", "hex", "1,2,300"}, 1},
        {{"import", "/nonexistent/file.reg"}, 1},
        {{"export", "HKCU\\Missing"}, 1},
        {{"delete", "HKCU\\Missing"}, 1},
        {{"delete", "HKCU\\Software\\T", "Missing"}, 1},
        {{"set", "HKCU\\Software\\T", "@", "string", "d", "D", "dword", "4294967295", "H", "hex",
          "0a,ff"},
         0},
        {{"delete", "HKCU\\Software\\T", "D"}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Args));
        EXPECT_EQ(RunZemfaReg(c.Args).ExitCode, c.ExitCode);
    }
    // "@" on the command line named the default value. "D" is gone through the last row of the
    // table.
    EXPECT_EQ(RunZemfaReg({"export", "hkcu\\software\\t"}).Output,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n@=\"d\"\n\"H\"=hex:0a,ff\n");
    ASSERT_EQ(RunZemfaReg({"set", "HKLM\\Software\\M", "V", "string", "m"}).ExitCode, 0);
    // A hive alone may be exported, although set refuses it as a key.
    EXPECT_EQ(RunZemfaReg({"export", "HKEY_LOCAL_MACHINE"}).Output,
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\M]\n\"V\"=\"m\"\n");
    // A hive without keys exports just the header, unlike a missing key, which fails with exit
    // code 1.
    EXPECT_EQ(RunZemfaReg({"export", "HKCR"}).Output, "REGEDIT4\n");
    // Deleting a key takes its subkeys along, here "M", so the last export finds nothing in any
    // hive.
    EXPECT_EQ(RunZemfaReg({"delete", "HKLM\\Software"}).ExitCode, 0);
    EXPECT_EQ(RunZemfaReg({"delete", "HKCU\\Software"}).ExitCode, 0);
    EXPECT_EQ(RunZemfaReg({"export"}).Output, "REGEDIT4\n");
}

TEST_F(RegistryFileTest, DefaultFileFollowsXdgConfigHome) {
    // The fixture's ZEMFA_REGISTRY names the file outright, so it must be unset before the default
    // name comes into play.
    TEnvSetting noRegistry("ZEMFA_REGISTRY", std::nullopt);
    {
        TEnvSetting xdg("XDG_CONFIG_HOME", FDir.Path());
        EXPECT_EQ(TRegistryFile::DefaultFileName(), FDir.Path() + "/zemfa/registry.reg");
        // The folder is made on the first write.
        ASSERT_EQ(RunZemfaReg({"set", "HKCU\\Software\\X", "A", "string", "1"}).ExitCode, 0);
        EXPECT_NE(ReadWhole(FDir.Path() + "/zemfa/registry.reg").find("\"A\"=\"1\""), String::npos);
    }
    TEnvSetting xdg("XDG_CONFIG_HOME", std::nullopt);
    // Without XDG_CONFIG_HOME the name is built from HOME and ".config".
    TEnvSetting home("HOME", "/home/someone");
    EXPECT_EQ(TRegistryFile::DefaultFileName(), "/home/someone/.config/zemfa/registry.reg");
}

} // namespace
} // namespace zemfa
