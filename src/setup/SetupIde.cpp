/*
 * Translates an IDE's name and version into the registry keys, folder names, platform flags and
 * ids that differ from release to release. MakeIdeEntry builds a TIDE record from two row tables
 * and a set of version ranges, and PlatformNames later derives the names for one platform from
 * such a record. The remaining functions are lookups by version number alone. Nothing here touches
 * the registry or the disk, and the tables are constant after their first use. Version numbers and
 * the numbers in paths differ by an offset that changes between releases, so a new version has to
 * be entered in several places.
 */
#include "setup/SetupIde.h"

#include "rtl/SysUtils.h"

#include <map>

namespace zemfa::setup {

namespace {

// The pointers refer to string literals, so a row owns nothing. MakeIdeEntry assigns them to
// RegKey, HelpFile and HelpFile2, in this order.
struct TIdeRow {
    const char* Key;
    const char* Help;
    const char* Help2;
};

// The number in the key is not the version: 8 to 12 are 6 ahead of it, 14 to 19 are 7 ahead, and
// from 20 on it is 6 again. There is no row for 13. The table is built on the first call, and the
// reference stays valid until the program ends.
const std::map<int32_t, TIdeRow>& DelphiRows() {
    static const std::map<int32_t, TIdeRow> Rows = {
        {5, {"Software\\Borland\\Delphi\\5.0", "delphi5.cnt", ""}},
        {6, {"Software\\Borland\\Delphi\\6.0", "delphi6.cnt", "del6vcl.cnt"}},
        {7, {"Software\\Borland\\Delphi\\7.0", "d7.cnt", "d7vcl.cnt"}},
        {8, {"Software\\Borland\\BDS\\2.0", "", ""}},
        {9, {"Software\\Borland\\BDS\\3.0", "", ""}},
        {10, {"Software\\Borland\\BDS\\4.0", "", ""}},
        {11, {"Software\\Borland\\BDS\\5.0", "", ""}},
        {12, {"Software\\CodeGear\\BDS\\6.0", "", ""}},
        {14, {"Software\\CodeGear\\BDS\\7.0", "", ""}},
        {15, {"Software\\Embarcadero\\BDS\\8.0", "", ""}},
        {16, {"Software\\Embarcadero\\BDS\\9.0", "", ""}},
        {17, {"Software\\Embarcadero\\BDS\\10.0", "", ""}},
        {18, {"Software\\Embarcadero\\BDS\\11.0", "", ""}},
        {19, {"Software\\Embarcadero\\BDS\\12.0", "", ""}},
        {20, {"Software\\Embarcadero\\BDS\\14.0", "", ""}},
        {21, {"Software\\Embarcadero\\BDS\\15.0", "", ""}},
        {22, {"Software\\Embarcadero\\BDS\\16.0", "", ""}},
        {23, {"Software\\Embarcadero\\BDS\\17.0", "", ""}},
        {24, {"Software\\Embarcadero\\BDS\\18.0", "", ""}},
        {25, {"Software\\Embarcadero\\BDS\\19.0", "", ""}},
        {26, {"Software\\Embarcadero\\BDS\\20.0", "", ""}},
        {27, {"Software\\Embarcadero\\BDS\\21.0", "", ""}},
        {28, {"Software\\Embarcadero\\BDS\\22.0", "", ""}},
        {29, {"Software\\Embarcadero\\BDS\\23.0", "", ""}},
    };
    return Rows;
}

// Only versions 5 and 6 have rows; an entry for another version gets no key from here.
const std::map<int32_t, TIdeRow>& CBuilderRows() {
    static const std::map<int32_t, TIdeRow> Rows = {
        {5, {"Software\\Borland\\C++Builder\\5.0", "bcb5.cnt", ""}},
        {6, {"Software\\Borland\\C++Builder\\6.0", "bcb6.cnt", "bcb6vcl.cnt"}},
    };
    return Rows;
}

void SetDelphiFlags(TIDE& Ide) {
    const int32_t V = Ide.Version;
    // Only this range and that of ipIOSDevice have an upper end; the others stay open, so a newer
    // version gets those platforms by itself. Version 22, for example, has Win64, OSX32, both iOS
    // devices and Android.
    Ide.Flags[ipDotNet] = V >= 8 && V <= 11;
    Ide.Flags[ipWin64] = V >= 16;
    Ide.Flags[ipOSX32] = V >= 16;
    Ide.Flags[ipOSX64] = V >= 26;
    Ide.Flags[ipOSXARM64] = V >= 28;
    Ide.Flags[ipLinux64] = V >= 25;
    Ide.Flags[ipIOSDevice] = V >= 18 && V <= 26;
    Ide.Flags[ipIOSDevice64] = V >= 22;
    Ide.Flags[ipIOSSimARM64] = V >= 28;
    Ide.Flags[ipAndroid] = V >= 19;
    Ide.Flags[ipAndroid64] = V >= 26;
}

// Folder is joined without a separator: "X\Win64" gives "LibX\Win64". Where Bin or Include is
// false, that name stays unset.
TPlatformNames Names(const String& LibraryKey, const String& CppPathsKey, const String& Folder,
                     bool Bin, bool Include) {
    TPlatformNames N;
    N.LibraryKey = LibraryKey;
    N.CppPathsKey = CppPathsKey;
    N.Lib = "Lib" + Folder;
    if (Bin) N.Bin = "Bin" + Folder;
    if (Include) N.Include = "Include" + Folder;
    return N;
}

} // namespace

String TIDE::Title() const {
    return Name + " " + IntToStr(Version);
}

// The result is the version with a 0 after it, so 7 gives "70" and 27 gives "270"; version 11
// alone breaks the pattern.
String PackageSuffix(int32_t Version) {
    return Version == 11 ? String("105") : IntToStr(Version) + "0";
}

TIDE MakeIdeEntry(const String& Name, int32_t Version) {
    TIDE Ide;
    Ide.Name = Name;
    Ide.Version = Version;
    Ide.Suffix = PackageSuffix(Version);
    // A name that is neither product also ends up with the Delphi rows here, but the test below
    // keeps them from being used.
    const auto& Rows = Ide.IsCBuilder() ? CBuilderRows() : DelphiRows();
    if (Ide.IsDelphi() || Ide.IsCBuilder()) {
        // A version without a row, such as 13, still yields an entry, just without key and help
        // files.
        if (auto Row = Rows.find(Version); Row != Rows.end()) {
            Ide.RegKey = Row->second.Key;
            Ide.HelpFile = Row->second.Help;
            Ide.HelpFile2 = Row->second.Help2;
        }
    }
    // Win32 holds for every entry; the other platforms are set for Delphi alone.
    Ide.Flags[ipWin32] = true;
    if (Ide.IsDelphi()) SetDelphiFlags(Ide);
    return Ide;
}

TPlatformNames PlatformNames(const TIDE& Ide, TIdePlatform Platform, const String& Sub) {
    const int32_t V = Ide.Version;
    switch (Platform) {
    case ipWin32:
        // Before version 16 the library key has no level per platform, and neither has the folder.
        // Version 10 alone keeps its C++ paths under another key.
        if (V < 16)
            return Names("\\Library", V == 10 ? "\\CppPaths" : "\\C++\\Paths", Sub, true, true);
        return Names("\\Library\\Win32", "\\C++\\Paths\\Win32", Sub + "\\Win32", true, true);
    case ipWin64:
        return Names("\\Library\\Win64", "\\C++\\Paths\\Win64", Sub + "\\Win64", true, true);
    case ipOSX32:
        return Names("\\Library\\OSX32", "\\C++\\Paths\\OSX32", Sub + "\\OSX32", true, true);
    case ipOSX64:
        return Names("\\Library\\OSX64", "\\C++\\Paths\\OSX64", Sub + "\\OSX64", true, false);
    case ipOSXARM64:
        return Names("\\Library\\OSXARM64", "\\C++\\Paths\\OSXARM64", Sub + "\\OSXARM64", true,
                     false);
    case ipLinux64:
        return Names("\\Library\\Linux64", "\\C++\\Paths\\Linux64", Sub + "\\Linux64", true, false);
    case ipIOSSimulator:
        // The simulators have no key for C++ paths, and neither Bin nor Include.
        return Names("\\Library\\iOSSimulator", "", Sub + "\\iOSSimulator", false, false);
    case ipIOSSimARM64:
        return Names("\\Library\\iOSSimARM64", "", Sub + "\\iOSSimARM64", false, false);
    case ipIOSDevice:
        // Version 22 renames the 32-bit device in the keys and in the folder alike.
        if (V < 22)
            return Names("\\Library\\iOSDevice", "\\C++\\Paths\\iOSDevice", Sub + "\\iOSDevice",
                         false, true);
        return Names("\\Library\\iOSDevice32", "\\C++\\Paths\\iOSDevice32", Sub + "\\iOSDevice32",
                     false, true);
    case ipIOSDevice64:
        return Names("\\Library\\iOSDevice64", "\\C++\\Paths\\iOSDevice64", Sub + "\\iOSDevice64",
                     false, true);
    case ipAndroid:
        // The keys are the same for all versions; only the folder changes, from "\Android" in
        // version 25 to "\Android32" in version 26, where the 64-bit platform joins it.
        return Names("\\Library\\Android32", "\\C++\\Paths\\Android",
                     Sub + (V < 26 ? "\\Android" : "\\Android32"), false, true);
    case ipAndroid64:
        return Names("\\Library\\Android64", "\\C++\\Paths\\Android64", Sub + "\\Android64", false,
                     false);
    case ipDotNet: {
        TPlatformNames N;
        // Only the library key is set for .NET; version 8 still uses the plain "\Library".
        N.LibraryKey = V < 9 ? "\\Library" : "\\Library .NET";
        return N;
    }
    }
    // A platform without a case above gets a record with no names set.
    return {};
}

std::optional<String> EnvOptionsFolder(int32_t Version) {
    if (Version == 11) return String("\\Borland\\BDS\\5.0\\");
    if (Version == 12) return String("\\CodeGear\\BDS\\6.0\\");
    if (Version == 14) return String("\\CodeGear\\BDS\\7.0\\");
    // Version 13 ends here as well, and so does everything before 11. A release after 29 needs a
    // higher limit.
    if (Version < 15 || Version > 29) return std::nullopt;
    // 15 to 19 are BDS 8.0 to 12.0; BDS 13.0 was never released, so 20 is 14.0.
    const int32_t Bds = Version <= 19 ? Version - 7 : Version - 6;
    return "\\Embarcadero\\BDS\\" + IntToStr(Bds) + ".0\\";
}

String ToolWindowVersionFolder(int32_t Version) {
    // The order of the tests matters: what is left for the last line is 9 to 13. Version 19 gives
    // "BDS\12.0", 20 gives "BDS\14.0", 9 gives "BDS\3.0" and 8 gives "Delphi\8.0".
    if (Version >= 20) return "BDS\\" + IntToStr(Version - 6) + ".0";
    if (Version >= 14) return "BDS\\" + IntToStr(Version - 7) + ".0";
    if (Version < 9) return "Delphi\\" + IntToStr(Version) + ".0";
    return "BDS\\" + IntToStr(Version - 6) + ".0";
}

// The limits are the same as in the registry keys of DelphiRows: 12 is the first CodeGear version
// and 15 the first Embarcadero one.
String ConfigVendorFolder(int32_t Version) {
    if (Version < 12) return "\\Borland\\";
    if (Version <= 14) return "\\CodeGear\\";
    return "\\Embarcadero\\";
}

String InteropClassId(int32_t Version) {
    static const std::map<int32_t, const char*> Ids = {
        {9, "{F8E1B3E6-00D7-466D-B484-3CA656783938}"},
        {10, "{657D33D6-A9DB-4987-AB4A-AA0F0C29A76C}"},
        {11, "{E8040CF8-4865-463E-B601-23B0CDFA4F1D}"},
        {12, "{A13AB3E6-AD5A-4E87-939D-061161205191}"},
        {14, "{C2967BB1-40AC-4704-8E48-A5D4643EFB66}"},
        {15, "{9A67E431-B4DA-4EB7-9F8E-4B10CC80D22C}"},
        {16, "{DC38B3E6-0ADA-46A0-91E9-7E1A9027E269}"},
        {17, "{9D4DDA3B-ED1D-49D1-9B51-99818233B5EA}"},
        {18, "{554E57FC-ADB5-4729-A2D5-68EAF62828C4}"},
        {19, "{2B2459EB-A859-4C7C-BAAC-A0F25BFE535D}"},
        {20, "{5C189E17-2BDE-42DA-8E85-5D43D7186ECD}"},
        {21, "{AB4A74BD-D3F6-4081-BCB0-D9B5E1EEFE06}"},
        {22, "{3FC1D0EB-B65D-4650-9C25-41CA2085A6DE}"},
        {23, "{F013693D-D06F-4C62-82DE-1672DDAD28EC}"},
        {24, "{41EE502E-1010-4D3C-9928-ED98D0AE3C6F}"},
        {25, "{4FD1036E-4674-4CC8-9FDA-8F405333B860}"},
        {26, "{D4E93172-EC2B-433B-A620-C15AE7F62ED1}"},
        {27, "{AB3882D3-BD71-4CDB-942F-6AE91D0C2FFC}"},
        {28, "{7FD5662A-5279-4239-8AFF-0A1295CB2DE1}"},
        {29, "{7853B5EE-ADDA-4AC3-9C30-2E371012D815}"},
    };
    // A version without a row, such as 8 or 13, gives an empty string, which the caller has to
    // tell from an id.
    auto It = Ids.find(Version);
    return It == Ids.end() ? String() : String(It->second);
}

} // namespace zemfa::setup
