// The setup program's table of development-environment versions: package suffixes,
// registry keys, help files, platforms and the per-platform key and folder names.
#pragma once

#include "rtl/System.h"

#include <array>
#include <optional>

namespace zemfa::setup {

inline constexpr const char* SIdeDelphi = "Delphi";
inline constexpr const char* SIdeCBuilder = "CBuilder";

enum TIdePlatform {
    ipDotNet,
    ipWin32,
    ipWin64,
    ipOSX32,
    ipOSX64,
    ipOSXARM64,
    ipLinux64,
    ipIOSDevice,
    ipIOSDevice64,
    ipIOSSimARM64,
    ipAndroid,
    ipAndroid64,
    ipIOSSimulator // no flag of its own: present with either iOS device flag
};
inline constexpr int32_t IdeFlagCount = 12;

struct TIDE {
    String Name;
    int32_t Version = 0;
    String Suffix;
    // Empty for a version the table does not know: such an entry is not installed.
    String RegKey;
    String RootDir;
    String HelpFile;
    String HelpFile2;
    std::array<bool, IdeFlagCount> Flags{};
    // False when the environment's key is missing; the entry is then skipped.
    bool Installed = false;

    bool Has(TIdePlatform Platform) const { return Flags[Platform]; }
    bool IsDelphi() const { return Name == SIdeDelphi; }
    bool IsCBuilder() const { return Name == SIdeCBuilder; }
    // "Delphi 26", as the warnings name an entry.
    String Title() const;
};

// Suffix, key, help files and flags of Name and Version (no registry access).
TIDE MakeIdeEntry(const String& Name, int32_t Version);
String PackageSuffix(int32_t Version);

// The names an entry uses for one platform. Empty strings where the table has none.
struct TPlatformNames {
    String LibraryKey;  // under the entry's key, with a leading backslash
    String CppPathsKey; // the same for the C++Builder paths
    String Lib;         // product folders, relative to the install folder
    String Bin;
    String Include;
};

// Sub is "\Delphi" + version with "-S", else empty.
TPlatformNames PlatformNames(const TIDE& Ide, TIdePlatform Platform, const String& Sub);

// The environment options file's folder under the application-data folder
// ("\Embarcadero\BDS\20.0\"), or nothing for a version without that file.
std::optional<String> EnvOptionsFolder(int32_t Version);

// The tool window's version folder ("BDS\20.0", "Delphi\7.0").
String ToolWindowVersionFolder(int32_t Version);
// The vendor folder of the configuration folder ("\Embarcadero\").
String ConfigVendorFolder(int32_t Version);
// The interop server's class identifier, empty for versions without one.
String InteropClassId(int32_t Version);

} // namespace zemfa::setup
