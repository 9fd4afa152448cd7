// The setup program's units on their own: the environment table, the command line, the
// editors of the environment files and the layout values.
#include "setup/KySetupUtils.h"
#include "setup/SetupEnvFiles.h"
#include "setup/SetupIde.h"

#include <gtest/gtest.h>

namespace zemfa::setup {
namespace {

// Checks the fields that MakeIdeEntry fills from a name and a version. The suffix is filled in
// even where the table has no row: Delphi 13 gives "130" with an empty key, so an empty RegKey,
// not an empty suffix, marks a version without a row.
TEST(SetupIdeTest, TableRows) {
    struct TCase {
        const char* Name;
        int32_t Version;
        const char* Suffix;
        const char* Key;
        const char* Help;
        const char* Help2;
    };
    // Neither column can be worked out by one formula over the whole range: version 11 has the
    // suffix "105", not "110", and the key number jumps from 12.0 for version 19 to 14.0 for
    // version 20. The name is compared with its case, so "delphi" 26 finds no row although
    // "Delphi" 26 has one.
    const TCase Cases[] = {
        {"Delphi", 5, "50", "Software\\Borland\\Delphi\\5.0", "delphi5.cnt", ""},
        {"Delphi", 7, "70", "Software\\Borland\\Delphi\\7.0", "d7.cnt", "d7vcl.cnt"},
        {"Delphi", 11, "105", "Software\\Borland\\BDS\\5.0", "", ""},
        {"Delphi", 14, "140", "Software\\CodeGear\\BDS\\7.0", "", ""},
        {"Delphi", 19, "190", "Software\\Embarcadero\\BDS\\12.0", "", ""},
        {"Delphi", 20, "200", "Software\\Embarcadero\\BDS\\14.0", "", ""},
        {"Delphi", 26, "260", "Software\\Embarcadero\\BDS\\20.0", "", ""},
        {"Delphi", 29, "290", "Software\\Embarcadero\\BDS\\23.0", "", ""},
        {"CBuilder", 6, "60", "Software\\Borland\\C++Builder\\6.0", "bcb6.cnt", "bcb6vcl.cnt"},
        // No row: an empty key, which the setup treats as not installed.
        {"Delphi", 13, "130", "", "", ""},
        {"Delphi", 30, "300", "", "", ""},
        {"CBuilder", 10, "100", "", "", ""},
        {"delphi", 26, "260", "", "", ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(String(C.Name) + " " + IntToStr(C.Version));
        const TIDE Ide = MakeIdeEntry(C.Name, C.Version);
        EXPECT_EQ(Ide.Suffix, C.Suffix);
        EXPECT_EQ(Ide.RegKey, C.Key);
        EXPECT_EQ(Ide.HelpFile, C.Help);
        EXPECT_EQ(Ide.HelpFile2, C.Help2);
    }
}

// Pins which platforms a version offers, including those that a later version drops again.
TEST(SetupIdeTest, PlatformFlags) {
    // Flags in TIdePlatform order: .NET, Win32, Win64, OSX32, OSX64, OSXARM64, Linux64,
    // iOS device, iOS device 64, iOS simulator ARM64, Android, Android 64.
    struct TCase {
        const char* Name;
        int32_t Version;
        const char* Flags;
    };
    // Read by position: "011100000000" for version 16 is Win32, Win64 and OSX32. From 25 to 26 the
    // fifth and the twelfth character turn to 1, which adds OSX64 and Android 64; from 26 to 27
    // the eighth turns to 0, which drops the 32-bit iOS device. The same version number under
    // CBuilder has Win32 alone.
    const TCase Cases[] = {
        {"Delphi", 7, "010000000000"},    {"Delphi", 8, "110000000000"},
        {"Delphi", 11, "110000000000"},   {"Delphi", 12, "010000000000"},
        {"Delphi", 16, "011100000000"},   {"Delphi", 18, "011100010000"},
        {"Delphi", 19, "011100010010"},   {"Delphi", 22, "011100011010"},
        {"Delphi", 25, "011100111010"},   {"Delphi", 26, "011110111011"},
        {"Delphi", 27, "011110101011"},   {"Delphi", 28, "011111101111"},
        {"CBuilder", 26, "010000000000"},
    };
    for (const TCase& C : Cases) {
        const TIDE Ide = MakeIdeEntry(C.Name, C.Version);
        String Flags;
        // Building one string compares the whole row at once, its length included, and a failure
        // prints both rows. A flag inserted in the middle would shift the characters after it, so
        // the expected strings must change along with the order.
        for (bool Flag : Ide.Flags)
            Flags += Flag ? '1' : '0';
        EXPECT_EQ(Flags, C.Flags) << C.Name << " " << C.Version;
    }
}

// Pins the registry keys and product folders of a platform. They have to be checched one by one
// because the same platform can be spelled differently in the library key, in the C++ paths key
// and in the folder names.
TEST(SetupIdeTest, PlatformNames) {
    struct TCase {
        int32_t Version;
        TIdePlatform Platform;
        const char* Sub;
        const char* LibraryKey;
        const char* CppPathsKey;
        const char* Lib;
        const char* Bin;
        const char* Include;
    };
    // An empty expected string means that the platform has no such key or folder, as with Bin for
    // the mobile ones. Sub goes between the folder and the platform: "\\Delphi26" turns Lib\Win32
    // into Lib\Delphi26\Win32 and leaves the registry keys alone. Spellings change with the
    // version: the iOS device becomes iOSDevice32 at 22, and the Android folder becomes Android32
    // at 26 while its C++ key stays Android.
    const TCase Cases[] = {
        {7, ipWin32, "", "\\Library", "\\C++\\Paths", "Lib", "Bin", "Include"},
        {10, ipWin32, "", "\\Library", "\\CppPaths", "Lib", "Bin", "Include"},
        {26, ipWin32, "\\Delphi26", "\\Library\\Win32", "\\C++\\Paths\\Win32",
         "Lib\\Delphi26\\Win32", "Bin\\Delphi26\\Win32", "Include\\Delphi26\\Win32"},
        {26, ipOSX64, "", "\\Library\\OSX64", "\\C++\\Paths\\OSX64", "Lib\\OSX64", "Bin\\OSX64",
         ""},
        {26, ipLinux64, "", "\\Library\\Linux64", "\\C++\\Paths\\Linux64", "Lib\\Linux64",
         "Bin\\Linux64", ""},
        {26, ipIOSSimulator, "", "\\Library\\iOSSimulator", "", "Lib\\iOSSimulator", "", ""},
        {21, ipIOSDevice, "", "\\Library\\iOSDevice", "\\C++\\Paths\\iOSDevice", "Lib\\iOSDevice",
         "", "Include\\iOSDevice"},
        {22, ipIOSDevice, "", "\\Library\\iOSDevice32", "\\C++\\Paths\\iOSDevice32",
         "Lib\\iOSDevice32", "", "Include\\iOSDevice32"},
        {25, ipAndroid, "", "\\Library\\Android32", "\\C++\\Paths\\Android", "Lib\\Android", "",
         "Include\\Android"},
        {26, ipAndroid, "", "\\Library\\Android32", "\\C++\\Paths\\Android", "Lib\\Android32", "",
         "Include\\Android32"},
        {26, ipAndroid64, "", "\\Library\\Android64", "\\C++\\Paths\\Android64", "Lib\\Android64",
         "", ""},
        {8, ipDotNet, "", "\\Library", "", "", "", ""},
        {11, ipDotNet, "", "\\Library .NET", "", "", "", ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(IntToStr(C.Version) + " " + IntToStr(static_cast<int32_t>(C.Platform)));
        const TPlatformNames N =
            PlatformNames(MakeIdeEntry("Delphi", C.Version), C.Platform, C.Sub);
        EXPECT_EQ(N.LibraryKey, C.LibraryKey);
        EXPECT_EQ(N.CppPathsKey, C.CppPathsKey);
        EXPECT_EQ(N.Lib, C.Lib);
        EXPECT_EQ(N.Bin, C.Bin);
        EXPECT_EQ(N.Include, C.Include);
    }
}

// Covers the versions on both sides of the places where the numbering or the vendor changes.
TEST(SetupIdeTest, VersionFolders) {
    // Versions 10 and 13 give no value at all, which a caller has to test before using the folder.
    EXPECT_FALSE(EnvOptionsFolder(10));
    EXPECT_FALSE(EnvOptionsFolder(13));
    EXPECT_EQ(EnvOptionsFolder(11), "\\Borland\\BDS\\5.0\\");
    EXPECT_EQ(EnvOptionsFolder(14), "\\CodeGear\\BDS\\7.0\\");
    EXPECT_EQ(EnvOptionsFolder(19), "\\Embarcadero\\BDS\\12.0\\");
    EXPECT_EQ(EnvOptionsFolder(20), "\\Embarcadero\\BDS\\14.0\\");
    EXPECT_EQ(EnvOptionsFolder(29), "\\Embarcadero\\BDS\\23.0\\");
    // In the values checked here the BDS number is the version less 6 up to version 12 (9 gives
    // 3.0, 12 gives 6.0), less 7 from 14 to 19 (14 gives 7.0), and less 6 again from 20 (20 gives
    // 14.0). Version 7 still has a Delphi folder.
    EXPECT_EQ(ToolWindowVersionFolder(7), "Delphi\\7.0");
    EXPECT_EQ(ToolWindowVersionFolder(9), "BDS\\3.0");
    EXPECT_EQ(ToolWindowVersionFolder(12), "BDS\\6.0");
    EXPECT_EQ(ToolWindowVersionFolder(14), "BDS\\7.0");
    EXPECT_EQ(ToolWindowVersionFolder(19), "BDS\\12.0");
    EXPECT_EQ(ToolWindowVersionFolder(20), "BDS\\14.0");
    EXPECT_EQ(ToolWindowVersionFolder(26), "BDS\\20.0");
    // The vendor changes between neighbours: 14 is CodeGear and 15 is already Embarcadero.
    EXPECT_EQ(ConfigVendorFolder(11), "\\Borland\\");
    EXPECT_EQ(ConfigVendorFolder(14), "\\CodeGear\\");
    EXPECT_EQ(ConfigVendorFolder(15), "\\Embarcadero\\");
    EXPECT_EQ(InteropClassId(26), "{D4E93172-EC2B-433B-A620-C15AE7F62ED1}");
    // A version without a table row gets an empty id, not an error.
    EXPECT_EQ(InteropClassId(13), "");
}

TEST(SetupCommandLineTest, OptionsAndLists) {
    const std::vector<String> Args = {"-u",  "-path=C:\\X",  "-PATH=C:\\Y", "-N=N/A",
                                      "-FN", "-P=Win32|Net", "-VT"};
    // Option names match in either case and the first match wins, so "-path=C:\\X" hides the later
    // "-PATH=C:\\Y".
    EXPECT_EQ(OptionValue(Args, "-PATH"), "C:\\X");
    // The value "N/A" counts as an option not given.
    EXPECT_FALSE(OptionValue(Args, "-N"));
    // An option present without "=" has an empty value, which differs from the missing -CN below,
    // for which there is no value at all.
    EXPECT_EQ(OptionValue(Args, "-FN"), "");
    EXPECT_FALSE(OptionValue(Args, "-CN"));
    // Switches, unlike options with a value, match with their case: the "-u" in the list does not
    // count as "-U", the switch that turns a run into a removal.
    EXPECT_FALSE(SwitchGiven(Args, "-U"));
    EXPECT_TRUE(SwitchGiven(Args, "-VT"));
    // Empty items are kept, so the result has one item more than there are separators: "a||b|" has
    // three separators and gives four items. By the same rule an empty string gives one empty
    // item, not an empty list.
    EXPECT_EQ(SplitList("a||b|"), (std::vector<String>{"a", "", "b", ""}));
    EXPECT_EQ(SplitList(""), (std::vector<String>{""}));
    // A value is cut at 9999 characters, here from 12000.
    EXPECT_EQ(OptionValue({"-FN=" + String(12000, 'x')}, "-FN")->size(), 9999u);
}

// ---- Environment options file ----

const char* const SEnvOptions =
    "<Project>\r\n"
    "  <PropertyGroup Condition=\"'$(Platform)'=='Win32'\">\r\n"
    "    <DelphiLibraryPath>$(BDSLIB);C:\\Zemfa\\Lib\\</DelphiLibraryPath>\r\n"
    "  </PropertyGroup>\r\n"
    "  <PropertyGroup Condition=\"'$(Platform)'=='Win64'\">\r\n"
    "    <DelphiLibraryPath>$(BDSLIB)</DelphiLibraryPath>\r\n"
    "  </PropertyGroup>\r\n"
    "</Project>\r\n";

// The three folders are Bin, Lib and Include in that order. An empty folder yields no edits, so
// with just Lib given the first edit is the one for the Delphi library list.
TEnvOptionsEdit Win64Edit(const String& Folder, bool Remove) {
    return EnvOptionsPlatformEdits(26, ipWin64, {String(), Folder, String()}, Remove)[0];
}

TEST(SetupEnvOptionsTest, AddAndRemoveInTheSection) {
    String Text = SEnvOptions;
    // The folder is passed with a trailing backslash and written without it. The Win32 section
    // already holds this folder, so a search that did not stay inside the Win64 section would find
    // it there and add nothing.
    ASSERT_TRUE(UpdateEnvOptionsText(Text, Win64Edit("C:\\Zemfa\\Lib\\", false)));
    EXPECT_NE(Text.find("<DelphiLibraryPath>$(BDSLIB);C:\\Zemfa\\Lib</DelphiLibraryPath>\r\n"
                        "  </PropertyGroup>\r\n</Project>"),
              String::npos);
    const String Once = Text;
    // Items are compared without regard to case or a trailing backslash, so this spelling counts
    // as present: the function returns false and the text stays as it is.
    EXPECT_FALSE(UpdateEnvOptionsText(Text, Win64Edit("c:\\zemfa\\lib", false)));
    EXPECT_EQ(Text, Once);
    ASSERT_TRUE(UpdateEnvOptionsText(Text, Win64Edit("C:\\ZEMFA\\LIB", true)));
    EXPECT_EQ(Text, SEnvOptions);
    // The Win32 section holds the folder with a trailing backslash: a whole item found.
    auto Win32 = EnvOptionsPlatformEdits(26, ipWin32, {String(), "C:\\Zemfa\\Lib", String()}, true);
    ASSERT_TRUE(UpdateEnvOptionsText(Text, Win32[0]));
    EXPECT_NE(Text.find("<DelphiLibraryPath>$(BDSLIB)</DelphiLibraryPath>"), String::npos);
}

// Runs the list editing on bare snippets. A removed item takes one separator with it, whether it
// stands first, in the middle or last, and a longer path such as C:\Z\LibX or C:\Z\Lib\X is a
// different item. A tag without its end tag, or no tag, leaves the text alone.
TEST(SetupEnvOptionsTest, ListEdges) {
    struct TCase {
        const char* Text;
        const char* Folder;
        bool Remove;
        const char* Expected; // nullptr: unchanged
    };
    const TCase Cases[] = {
        {"<A>x;C:\\Z\\Lib;y</A>", "C:\\Z\\Lib", true, "<A>x;y</A>"},
        {"<A>C:\\Z\\Lib;y</A>", "C:\\Z\\Lib", true, "<A>y</A>"},
        {"<A>x;C:\\Z\\Lib;</A>", "C:\\Z\\Lib", true, "<A>x;</A>"},
        {"<A>C:\\Z\\Lib</A>", "C:\\Z\\Lib", true, "<A></A>"},
        {"<A>x;C:\\Z\\LibX</A>", "C:\\Z\\Lib", true, nullptr},
        // a list that ends in ";" keeps that end, so removing gives it back
        {"<A>x;</A>", "C:\\Z\\Lib", false, "<A>x;C:\\Z\\Lib;</A>"},
        {"<A></A>", "C:\\Z\\Lib", false, "<A>;C:\\Z\\Lib</A>"},
        {"<A>x;C:\\Z\\Lib\\X</A>", "C:\\Z\\Lib", false, "<A>x;C:\\Z\\Lib\\X;C:\\Z\\Lib</A>"},
        {"<A>x", "C:\\Z\\Lib", false, nullptr},
        {"<B>x</B>", "C:\\Z\\Lib", false, nullptr},
        // Letters beyond ASCII keep their bytes: positions found in the upper-cased copy
        // are those of the file.
        {"<a>C:\\Stra\xC3\x9F"
         "e;\xC3\xA4</a>",
         "C:\\Z", false,
         "<a>C:\\Stra\xC3\x9F"
         "e;\xC3\xA4;C:\\Z</a>"},
        {"<a>\xC3\xA4\xC3\xA4;C:\\Z;\xC3\x9F</a>", "c:\\z", true,
         "<a>\xC3\xA4\xC3\xA4;\xC3\x9F</a>"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        TEnvOptionsEdit Edit;
        // Tags are given in upper case because the search runs on an upper-cased copy of the text;
        // that is how the "<a>" cases are found. No section is set, so the whole snippet is
        // searched.
        Edit.TagStart = "<A>";
        Edit.TagEnd = "</A>";
        Edit.Folder = C.Folder;
        Edit.Remove = C.Remove;
        String Text = C.Text;
        // The return value must agree with the text: true goes with a change, false with a text
        // that is the same as before.
        EXPECT_EQ(UpdateEnvOptionsText(Text, Edit), C.Expected != nullptr);
        EXPECT_EQ(Text, C.Expected ? C.Expected : C.Text);
    }
}

TEST(SetupEnvOptionsTest, TagOutsideTheSectionIsLeftAlone) {
    // The Win64 section has no C++Builder list; the one of the section after it must not
    // be taken.
    String Text = "<PropertyGroup Condition=\"'$(Platform)'=='Win64'\"></PropertyGroup>"
                  "<PropertyGroup><CBuilderLibraryPath>x</CBuilderLibraryPath></PropertyGroup>";
    const String Before = Text;
    // Running the edits for all three folders tries the tags of both the Delphi and the C++ lists,
    // and none of them may match past the end of the Win64 section.
    for (const auto& Edit :
         EnvOptionsPlatformEdits(26, ipWin64, {"C:\\B", "C:\\L", "C:\\I"}, false))
        EXPECT_FALSE(UpdateEnvOptionsText(Text, Edit));
    EXPECT_EQ(Text, Before);
}

// Bin and Lib go into two lists and Include into one, which makes five edits when all three
// folders are given. Version 14 has no platform sections, shown by the empty SectionStart, and
// names its Delphi list differently from version 15.
TEST(SetupEnvOptionsTest, SectionsAndTagsPerVersion) {
    const auto Old = EnvOptionsPlatformEdits(14, ipWin32, {"B", "L", "I"}, false);
    ASSERT_EQ(Old.size(), 5u);
    EXPECT_EQ(Old[0].SectionStart, "");
    EXPECT_EQ(Old[0].TagStart, "<WIN32LIBRARYPATH>");
    EXPECT_EQ(Old[0].Folder, "B");
    EXPECT_EQ(Old[2].TagStart, "<CBUILDERLIBRARYPATH>");
    EXPECT_EQ(Old[4].TagEnd, "</CBUILDERINCLUDEPATH>");
    EXPECT_EQ(EnvOptionsPlatformEdits(15, ipWin32, {"B", "L", "I"}, false)[0].TagStart,
              "<DELPHILIBRARYPATH>");
    const auto Device = EnvOptionsPlatformEdits(22, ipIOSDevice, {"", "L", "I"}, false);
    // The empty Bin folder drops its two edits, which leaves three of the five.
    ASSERT_EQ(Device.size(), 3u);
    EXPECT_EQ(Device[0].SectionStart, "<PROPERTYGROUP CONDITION=\"'$(PLATFORM)'=='IOSDEVICE32'\">");
    EXPECT_EQ(Device[0].SectionEnd, "</PROPERTYGROUP>");
}

// ---- Desktop layouts ----

TTextLines Lines(std::vector<String> L) {
    TTextLines T;
    T.Lines = std::move(L);
    return T;
}

TEST(SetupLayoutTest, AddCopiesTheSourceSection) {
    TTextLines T = Lines({"[Main]", "A=1", "[structureview]", "Width=200", "Height=300", "[Dock]",
                          "TabDockClients=MyStructureView,StructureView,Other", "[End]"});
    // The source section is found although its case differs. The copy goes in front of it, and the
    // new name goes in front of the source's in the dock list, where MyStructureView is passed
    // over as a longer name.
    ASSERT_TRUE(AddLayoutSectionLines(T, "StructureView", "VtrToolWindow"));
    EXPECT_EQ(T.Lines,
              (std::vector<String>{
                  "[Main]", "A=1", "[VtrToolWindow]", "Width=200", "Height=300", "[structureview]",
                  "Width=200", "Height=300", "[Dock]",
                  "TabDockClients=MyStructureView,VtrToolWindow,StructureView,Other", "[End]"}));
    const auto Added = T.Lines;
    // The section is there already, so a second registration adds neither a second copy nor a
    // second dock item.
    EXPECT_FALSE(AddLayoutSectionLines(T, "StructureView", "VtrToolWindow"));
    EXPECT_EQ(T.Lines, Added);
    ASSERT_TRUE(RemoveLayoutSectionLines(T, "VtrToolWindow"));
    EXPECT_EQ(T.Lines, (std::vector<String>{
                           "[Main]", "A=1", "[structureview]", "Width=200", "Height=300", "[Dock]",
                           "TabDockClients=MyStructureView,StructureView,Other", "[End]"}));
}

TEST(SetupLayoutTest, RemoveMatchesWholeItems) {
    // The first "VtrToolWindow," of the line is inside a longer name.
    TTextLines T = Lines({"[VtrToolWindow]", "Width=1", "[Dock]",
                          "TabDockClients=MyVtrToolWindow,VtrToolWindow,Other", "[End]"});
    ASSERT_TRUE(RemoveLayoutSectionLines(T, "VtrToolWindow"));
    EXPECT_EQ(T.Lines,
              (std::vector<String>{"[Dock]", "TabDockClients=MyVtrToolWindow,Other", "[End]"}));
    // The last item has no comma after it, so the one before it goes: "A,VtrToolWindow" becomes
    // "A". The section here has no lines of its own, and its header still goes.
    TTextLines Last = Lines({"[VtrToolWindow]", "[Dock]", "TabDockClients=A,VtrToolWindow", "x"});
    ASSERT_TRUE(RemoveLayoutSectionLines(Last, "VtrToolWindow"));
    EXPECT_EQ(Last.Lines, (std::vector<String>{"[Dock]", "TabDockClients=A", "x"}));
    // The section header decides: without it the dock item stays too and the result is false.
    TTextLines None = Lines({"[A]", "TabDockClients=VtrToolWindow"});
    EXPECT_FALSE(RemoveLayoutSectionLines(None, "VtrToolWindow"));
}

TEST(SetupLayoutTest, TheLastLineIsNeverTaken) {
    // A source section at the end of the file: its last line is not copied, and a
    // removed section at the end keeps its last line.
    TTextLines T = Lines({"[StructureView]", "Width=200", "Height=300"});
    // Height=300 is the last line of the file, so the copy gets just Width=200. The source section
    // keeps both of its lines.
    ASSERT_TRUE(AddLayoutSectionLines(T, "StructureView", "VtrToolWindow"));
    EXPECT_EQ(T.Lines, (std::vector<String>{"[VtrToolWindow]", "Width=200", "[StructureView]",
                                            "Width=200", "Height=300"}));
    TTextLines R = Lines({"[A]", "[VtrToolWindow]", "Width=200", "Height=300"});
    ASSERT_TRUE(RemoveLayoutSectionLines(R, "VtrToolWindow"));
    EXPECT_EQ(R.Lines, (std::vector<String>{"[A]", "Height=300"}));
    TTextLines NoSource = Lines({"[A]", "x"});
    EXPECT_FALSE(AddLayoutSectionLines(NoSource, "StructureView", "VtrToolWindow"));
}

TEST(SetupLayoutTest, LinesKeepTheirBreaks) {
    // Covers mixed line ends within one text, a last line without a break, blank lines and the
    // empty text. Files that are read and written back without an edit depend on this to stay the
    // same byte for byte.
    for (const char* Text : {"a\r\nb\r\n", "a\nb", "", "a\r\n\r\n", "a\nb\r\nc\n"})
        EXPECT_EQ(TTextLines::Parse(Text).Text(), Text);
}

// The last six layout values are the top and height of the property inspector, the object tree and
// the tool window. From version 7 the three are stacked: 105 + 212 = 317 is the top of the tool
// window and 317 + 212 = 529 that of the inspector. Version 5 halves the height instead of
// dividing it by three, and the tree and the tool window share the top 104.
TEST(SetupLayoutTest, Values) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Other quotients
    // go to the nearest number, as 226.67 to 227.
    EXPECT_EQ(RoundHalfEven(5, 2), 2);
    EXPECT_EQ(RoundHalfEven(7, 2), 4);
    EXPECT_EQ(RoundHalfEven(-5, 2), -2);
    EXPECT_EQ(RoundHalfEven(680, 3), 227);
    // Version 7, 1024x768, H 78, W 1016: D = 768 - 78 - 10 = 680, E = round(226.67) - 15
    // = 212, C = 105.
    EXPECT_EQ(ComputeLayoutValues(7, 78, 1016, 1024, 768),
              (TLayoutValues{1024, 1016, 78, 529, 212, 105, 212, 317, 212}));
    // Version 5, 1024x750: SH = 750 x 0.73 = 547.5 -> 548, D = 548 - 77 - 10 = 461,
    // E = 230.5 -> 230, C = 104.
    EXPECT_EQ(ComputeLayoutValues(5, 77, 1000, 1024, 750),
              (TLayoutValues{1024, 1000, 77, 334, 230, 104, 230, 104, 230}));
    // Version 26 at 1920x1080, H 80: D = 990, E = 330 - 15 = 315, C = 107.
    EXPECT_EQ(ComputeLayoutValues(26, 80, 1900, 1920, 1080),
              (TLayoutValues{1920, 1900, 80, 737, 315, 107, 315, 422, 315}));
    const String Text = LayoutTemplateText(ComputeLayoutValues(7, 78, 1016, 1024, 768));
    EXPECT_NE(Text.find("[VtrToolWindow]\r\nCreate=1\r\nVisible=1\r\nState=0\r\nLeft=0\r\n"
                        "Top=317\r\nWidth=190\r\nHeight=212\r\n"),
              String::npos);
    EXPECT_TRUE(Text.ends_with("[DockHosts]\r\nDockHostCount=0\r\n"));
}

// ---- Default project and help contents ----

TEST(SetupDefaultProjectTest, OldXmlProject) {
    String Text = "<INCLUDEPATH value=\"$(BCB)\\include\"/>\r\n<LIBPATH value=\"$(BCB)\\lib\"/>";
    // In the XML project the folders are appended to the end of the value attribute. The product
    // path comes with its trailing backslash, to which "Include" and "Lib" are joined.
    ASSERT_TRUE(UpdateDefaultProjectText(Text, "C:\\Zemfa\\", 6));
    EXPECT_EQ(Text, "<INCLUDEPATH value=\"$(BCB)\\include;C:\\Zemfa\\Include\"/>\r\n"
                    "<LIBPATH value=\"$(BCB)\\lib;C:\\Zemfa\\Lib\"/>");
    EXPECT_FALSE(UpdateDefaultProjectText(Text, "C:\\Zemfa\\", 6));
    // Missing elements are not created; the text stays without them and the result is false.
    String NoElements = "<PROJECT></PROJECT>";
    EXPECT_FALSE(UpdateDefaultProjectText(NoElements, "C:\\Zemfa\\", 5));
}

TEST(SetupDefaultProjectTest, FlagLines) {
    String Text = "CFLAG1 = -O2 -I$(BCB)\\include -w\r\n"
                  "  -i\"C:\\x -I\" -Lold\r\n"
                  "OTHER = -Ixx\r\n"
                  "LFLAGS = -L$(BCB)\\lib -u\r\n";
    // Here the folder goes to the front of the flag's list, Include for -I and -i, Lib for -L, -U
    // and -u. The indented second line continues CFLAG1 and is edited with it, the -I inside the
    // quoted path is not taken for a flag, and the OTHER line is left alone. A bare -u gets the
    // folder followed by ";".
    ASSERT_TRUE(UpdateDefaultProjectText(Text, "C:\\Zemfa\\", 10));
    EXPECT_EQ(Text, "CFLAG1 = -O2 -IC:\\Zemfa\\Include;$(BCB)\\include -w\r\n"
                    "  -iC:\\Zemfa\\Include;\"C:\\x -I\" -LC:\\Zemfa\\Lib;old\r\n"
                    "OTHER = -Ixx\r\n"
                    "LFLAGS = -LC:\\Zemfa\\Lib;$(BCB)\\lib -uC:\\Zemfa\\Lib;\r\n");
    EXPECT_FALSE(UpdateDefaultProjectText(Text, "C:\\Zemfa\\", 10));
    String Spaced = "PFLAGS = -U$(BCB)\\lib\r\n";
    // A folder with a blank is put in quotes, which close before the separator so that the rest of
    // the list stays outside them. The second call must recognise the quoted form, or each
    // registration would add the folder again.
    ASSERT_TRUE(UpdateDefaultProjectText(Spaced, "C:\\Program Files\\Zemfa\\", 10));
    EXPECT_EQ(Spaced, "PFLAGS = -U\"C:\\Program Files\\Zemfa\\Lib\";$(BCB)\\lib\r\n");
    EXPECT_FALSE(UpdateDefaultProjectText(Spaced, "C:\\Program Files\\Zemfa\\", 10));
}

TEST(SetupHelpContentsTest, ReplacesTheProductsEntries) {
    TTextLines T = Lines({":Base d7.hlp", ";ZEMFA help support", "", "", ":Index Zemfa=Zemfa.hlp",
                          ":Include zemfa.cnt", ":Include d7vcl.cnt"});
    // The product's old heading, index and include lines are found in either case and dropped, and
    // a new block is appended after a single blank line. Lines of other products, such as
    // d7vcl.cnt, keep their order.
    UpdateHelpContentsLines(T, "Zemfa", true, true);
    EXPECT_EQ(T.Lines,
              (std::vector<String>{":Base d7.hlp", ":Include d7vcl.cnt", "", ";ZEMFA help support",
                                   ":Index ZEMFA=Zemfa.hlp", ":Include Zemfa.cnt"}));
    // With the first flag false no :Include line is written, so the block is a blank line, a
    // heading and the index line; that is why the blank is third from the end. The index title is
    // upper-cased while the file name keeps its case.
    UpdateHelpContentsLines(T, "ZrControls", false, true);
    EXPECT_EQ(T.Lines.back(), ":Index ZRCONTROLS=ZrControls.hlp");
    EXPECT_EQ(T.Lines[T.Lines.size() - 3], "");
}

} // namespace
} // namespace zemfa::setup
