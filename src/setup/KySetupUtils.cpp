/*
 * Turns the setup program's arguments into a TSetupOptions and uses it to register a product with
 * the development environments, or to undo that. ReadCommandLine pairs names with versions, looks
 * the entries up in the registry and sets Complete last. RegisterAll then runs one
 * TEntryRegistration after another over the installed entries. Each run edits registry values,
 * path lists, option files, layouts and the assembly cache. Most steps serve both directions, as
 * they hand the Remove flag down to the helpers. The record written before the first change and
 * dropped after the last one tells a later removal that there is something to undo.
 */
#include "setup/KySetupUtils.h"

#include "setup/SetupEnvFiles.h"

#include "winsim/MessageBox.h"
#include "winsim/WinPaths.h"

#include <filesystem>

namespace zemfa::setup {

namespace {

// Longest value kept from a NAME=value argument; OptionValue cuts off the rest without an error.
constexpr size_t MaxOptionValue = 9999;
const char* const SVantorKey = "Software\\Tamrok\\Vantor\\";
// What registering replaced, to be put back by removing.
const char* const SSetupKey = "Software\\Tamrok\\Setup\\";

// Names that become parts of registry key paths: a backslash would open another key, a
// control character breaks the registry file's lines.
void CheckKeyPart(const String& Value, const String& What) {
    // The bytes are read as unsigned: as signed ones, those of non-ASCII letters would be
    // negative, fall below 0x20 and be refused.
    for (unsigned char C : Value)
        if (C == '\\' || C < 0x20 || C == 0x7F)
            throw ECommandLineError("Invalid " + What + ": " + Value);
}

// The overload with an error code does not throw for a file it cannot query; such a file counts as
// missing.
bool LocalFileExists(const String& WindowsPath) {
    std::error_code Error;
    return std::filesystem::exists(MapPath(WindowsPath), Error);
}

// Text comes back unchanged when What does not occur; later occurrences stay.
String ReplaceFirst(const String& Text, const String& What, const String& By) {
    const size_t At = Text.find(What);
    return At == String::npos ? Text : Text.substr(0, At) + By + Text.substr(At + What.size());
}

// Flags are only ever switched on, so repeated items and their order do not matter and unknown
// items are ignored. "-P=Win32|OSX" sets PWin32 and POSX. "All" works for -P only: the -G list has
// to name each of its platforms.
void ReadPlatforms(const std::vector<String>& Args, TSetupOptions& O) {
    if (auto P = OptionValue(Args, "-P"))
        for (const String& Item : SplitList(*P)) {
            const bool All = SameText(Item, "All");
            O.PWin32 = O.PWin32 || All || SameText(Item, "Win32");
            O.PWin64 = O.PWin64 || All || SameText(Item, "Win64");
            O.POSX = O.POSX || All || SameText(Item, "OSX");
            O.PLinux64 = O.PLinux64 || All || SameText(Item, "Linux64");
            O.PIOS = O.PIOS || All || SameText(Item, "iOS");
            O.PAndroid = O.PAndroid || All || SameText(Item, "Android");
            O.PNet = O.PNet || All || SameText(Item, "Net");
        }
    if (auto G = OptionValue(Args, "-G"))
        for (const String& Item : SplitList(*G)) {
            O.GWin32 = O.GWin32 || SameText(Item, "Win32");
            O.GWin64 = O.GWin64 || SameText(Item, "Win64");
            O.GNet = O.GNet || SameText(Item, "Net");
        }
}

// One environment's registration; Remove undoes it with the same steps.
class TEntryRegistration {
public:
    // Options, Ide and Gac are kept as references and must outlive the object. Record is built
    // from the product name and the environment's title, so registering and removing meet at the
    // same key only if both are given alike. With SubFolders, version 23 makes Sub "\Delphi23".
    TEntryRegistration(const TSetupOptions& Options, const TIDE& Ide, TGacInstaller& Gac)
        : O(Options), Ide(Ide), Gac(Gac), Key(Ide.RegKey), Sfx(Ide.Suffix),
          Sub(Options.SubFolders ? "\\Delphi" + IntToStr(Ide.Version) : String()),
          Path(Options.InstallFolder), Remove(Options.Remove),
          Record(SSetupKey + String("Registered\\") + Options.ProductName + "\\" + Ide.Title()) {}

    void Run() {
        // Removing takes away only what a registration made: with none recorded, what is
        // there is the user's (a setup killed before it began, or removed already).
        if (Remove && !RegistrationRecorded(Record)) {
            MessageBox(Format(SNotRegistered, {O.ProductName, Ide.Title()}), SSetupCaption,
                       MB_ICONINFORMATION);
            return;
        }
        // Written before anything else changes, so a registration that stops halfway can still be
        // removed.
        if (!Remove) RecordRegistration(Record, Path);
        // Must be set before Win32Packages and ToolWindow, which build their package entries on
        // it.
        PackagesKey = Key + (IsAppmethod() ? "\\Known Appmethod Packages" : "\\Known Packages");
        // Asked for before any path changes and withdrawn after the last: a run killed
        // on the way never leaves changed paths without the kept request.
        if (!Remove) RereadRequest();
        if (Ide.Has(ipDotNet)) DotNet();
        Win32Packages();
        SearchPaths();
        if (O.Wizard && Ide.IsDelphi()) Expert();
        if (O.ToolWindow) ToolWindow();
        // Help contents and the default project are edited only when registering; a removal leaves
        // both files as they are.
        if (O.Help && !Remove && !Ide.HelpFile.empty()) HelpContents();
        if (Ide.IsCBuilder() && !Remove) DefaultProject();
        if (O.SubFolders) SubFolderPaths();
        if (!Remove) return;
        // The request is handled while the record still exists, because the record's key is passed
        // along. Dropping the record comes last: a removal that fails earlier keeps it and can be
        // run again.
        RereadRequest();
        DropRegistrationRecord(Record);
    }

private:
    // Either value is enough, in any letter case. The second read has an empty name, which is the
    // key's default value.
    bool IsAppmethod() const {
        auto Is = [](const String& S) { return UpperCase(S) == "APPMETHOD"; };
        return Is(ReadRegistryValue(Key + "\\Maintenance", "ProductVersion", HKEY_CURRENT_USER)) ||
               Is(ReadRegistryValue(Key + "\\Personalities", "", HKEY_CURRENT_USER));
    }

    TPlatformNames Names(TIdePlatform Platform) const { return PlatformNames(Ide, Platform, Sub); }

    // SubKey is appended straight to Key, so it has to begin with a backslash, as in "\CppPaths".
    // The Remove flag decides whether Folder goes into the list or out of it, so callers need no
    // branch of their own.
    void PathItem(const String& SubKey, const String& ValueName, const String& Folder) {
        UpdatePathList(Key + SubKey, ValueName, Folder, Remove);
    }

    void EnvOptions(const std::vector<TEnvOptionsEdit>& Edits) {
        // A version for which no options folder is known has no file to edit, and the edits are
        // skipped.
        const auto Folder = EnvOptionsFolder(Ide.Version);
        if (!Folder) return;
        const String FileName =
            MapPath(ShellFolder(TShellFolder::AppData) + *Folder + "EnvOptions.proj");
        for (const TEnvOptionsEdit& Edit : Edits)
            UpdateEnvOptionsFile(FileName, Edit);
    }

    void Assembly(const String& Name, const String& DesignFile, bool WithEnvOptions) {
        RegisterAssemblyFolder(Key, Path + "Bin", Name, Remove);
        PathItem(Names(ipDotNet).LibraryKey, "Namespace Search Path", Name);
        if (WithEnvOptions && Ide.Version == 11)
            EnvOptions({EnvOptionsNamespaceEdit(Name, Remove)});
        // Values naming this design file go first, in any folder, so that an earlier registration
        // from another place does not stay beside the new one.
        DeleteRegistryValuesContaining(Key + "\\Known Assemblies", DesignFile);
        WriteRegistryString(Key + "\\Known Assemblies", Path + "Bin\\" + DesignFile,
                            Name + ".Design", HKEY_CURRENT_USER, false, Remove);
    }

    // The Wox and Vcl assemblies are shared between products, so they are touched only when the
    // gate on the DLL's share count lets them through. The product's own assemblies need no such
    // gate.
    void DotNet() {
        if (O.Wox && O.PNet &&
            SharedGateOpen(SharedDllCount(Ide.RootDir + "Bin\\Tamrok.Wox.dll"), Remove)) {
            Assembly("Tamrok.Wox", "Tamrok.Wox.Design.dll", true);
            Gac.Install(Ide.RootDir + "Bin\\Tamrok.Wox.dll", Ide.Version, Remove);
            Gac.Install(Ide.RootDir + "Bin\\Tamrok.Wox.AdoNet.dll", Ide.Version, Remove);
        }
        if (O.GNet && SharedGateOpen(SharedDllCount(Ide.RootDir + "Bin\\Tamrok.Vcl.dll"), Remove)) {
            Assembly("Tamrok.Vcl", "Tamrok.Vcl.dll", true);
            Gac.Install(Ide.RootDir + "Bin\\Tamrok.Vcl.dll", Ide.Version, Remove);
        }
        if (O.PNet) {
            // For a product named Abc this gives "Tamrok.Abc", with "Tamrok.Abc.Design.dll" as its
            // design assembly.
            const String N = "Tamrok." + O.ProductName;
            Assembly(N, N + ".Design.dll", true);
            Gac.Install(Path + "Bin\\" + N + ".dll", Ide.Version, Remove);
            if (O.Wox) Gac.Install(Path + "Bin\\" + N + ".AdoNet.dll", Ide.Version, Remove);
        }
        // Either family of .NET parts needs the Bin and Lib folders, so they are entered once for
        // both.
        if (O.PNet || O.GNet) {
            const String LibraryKey = Names(ipDotNet).LibraryKey;
            PathItem(LibraryKey, "Search Path", Path + "Bin");
            PathItem(LibraryKey, "Search Path", Path + "Lib");
            if (Ide.Version == 11)
                EnvOptions(EnvOptionsDotNetPathEdits(Path + "Bin", Path + "Lib", Remove));
        }
    }

    // The value's name is the package file with its full path, its data the description.
    void Package(const String& FileName, const String& Description) {
        WriteRegistryString(PackagesKey, FileName, Description, HKEY_CURRENT_USER, false, Remove);
    }

    void DeleteAll(const String& SubKey, const std::vector<String>& Names) {
        for (const String& Name : Names)
            DeleteRegistryValuesContaining(SubKey, Name);
    }

    void Win32Packages() {
        const String Disabled = Key + "\\Disabled Packages";
        if (O.Wox && O.PWin32) {
            // The leading backslash limits a match to whole file names: "\wox" plus the suffix is
            // not found inside "dclwox" plus the suffix, which therefore has an item of its own.
            std::vector<String> Wox{"\\wox" + Sfx + ".bpl", "\\woxvcl" + Sfx + ".bpl"};
            if (O.Fmx) Wox.push_back("\\woxfmx" + Sfx + ".bpl");
            Wox.push_back("\\dclwox" + Sfx + ".bpl");
            // Disabled entries are cleared whatever the gate says; the known packages below change
            // only when it is open.
            DeleteAll(Disabled, Wox);
            if (SharedGateOpen(SharedDllCount(O.SystemFolder + "wox" + Sfx + ".bpl"), Remove)) {
                DeleteAll(PackagesKey, Wox);
                Package(Ide.RootDir + "Bin\\dclwox" + Sfx + ".bpl", "Tamrok Data Access");
            }
        }
        if (O.GWin32) {
            const String Controls = "\\dclzrcontrols" + Sfx + ".bpl";
            DeleteRegistryValuesContaining(Disabled, Controls);
            if (SharedGateOpen(SharedDllCount(O.SystemFolder + "zrcontrols" + Sfx + ".bpl"),
                               Remove)) {
                DeleteRegistryValuesContaining(PackagesKey, Controls);
                Package(Ide.RootDir + "Bin\\dclzrcontrols" + Sfx + ".bpl", "Tamrok controls");
            }
        }
        const String& P = O.Prefix;
        if (O.PWin32) {
            std::vector<String> Own{P + Sfx + ".bpl", P + "vcl" + Sfx + ".bpl"};
            if (O.Fmx) Own.push_back(P + "fmx" + Sfx + ".bpl");
            Own.push_back("dcl" + P + Sfx + ".bpl");
            DeleteAll(Disabled, Own);
            if (O.Fmx) Own.push_back("dcl" + P + "fmx" + Sfx + ".bpl");
            // Old entries go before the new one is written, since a copy registered from another
            // folder has a different value name and would not be overwritten.
            DeleteAll(PackagesKey, Own);
            Package(Ide.RootDir + "Bin\\dcl" + P + Sfx + ".bpl", O.Description);
        }
        // The FireMonkey design package is entered only where the environment's own dclfmxstd
        // package is known. A removal makes the same test, but with PWin32 the deletion above has
        // already covered this entry. A description "Abc Components" becomes "Abc GUI FireMonkey
        // related Components".
        if (O.Fmx &&
            !FindRegistryValue(PackagesKey, "dclfmxstd" + Sfx + ".bpl", HKEY_CURRENT_USER).empty())
            Package(Ide.RootDir + "Bin\\dcl" + P + "fmx" + Sfx + ".bpl",
                    ReplaceFirst(O.Description, "Components", "GUI FireMonkey related Components"));
    }

    // Lib and Bin into the platform's search path, its options-file section and the
    // C++Builder paths.
    void DesktopPlatform(TIdePlatform Platform) {
        const TPlatformNames N = Names(Platform);
        PathItem(N.LibraryKey, "Search Path", Path + N.Lib);
        PathItem(N.LibraryKey, "Search Path", Path + N.Bin);
        // The folders go in the order Bin, Lib, Include; MobilePlatform leaves the first one
        // empty.
        EnvOptions(EnvOptionsPlatformEdits(Ide.Version, Platform,
                                           {Path + N.Bin, Path + N.Lib, Path + N.Include}, Remove));
        PathItem(N.CppPathsKey, "LibraryPath", Path + N.Lib);
        PathItem(N.CppPathsKey, "IncludePath", Path + N.Include);
    }

    // For platforms that get the library search path only, without options file or C++Builder
    // paths.
    void LibAndBin(TIdePlatform Platform) {
        const TPlatformNames N = Names(Platform);
        PathItem(N.LibraryKey, "Search Path", Path + N.Lib);
        PathItem(N.LibraryKey, "Search Path", Path + N.Bin);
    }

    // OptionsFrom is the first version whose options file and C++ paths are edited as well. With
    // 20 for Android, version 19 gets the library path alone and version 20 gets everything. Bin
    // is left out for these platforms.
    void MobilePlatform(TIdePlatform Platform, int32_t OptionsFrom) {
        const TPlatformNames N = Names(Platform);
        PathItem(N.LibraryKey, "Search Path", Path + N.Lib);
        if (Ide.Version < OptionsFrom) return;
        EnvOptions(EnvOptionsPlatformEdits(Ide.Version, Platform,
                                           {String(), Path + N.Lib, Path + N.Include}, Remove));
        PathItem(N.CppPathsKey, "LibraryPath", Path + N.Lib);
        PathItem(N.CppPathsKey, "IncludePath", Path + N.Include);
    }

    void Win32Paths() {
        const TPlatformNames N = Names(ipWin32);
        PathItem(N.LibraryKey, "Search Path", Path + N.Lib);
        PathItem(N.LibraryKey, "Search Path", Path + N.Bin);
        // Where the headers go depends on the environment: C++Builder takes them in the same
        // search path, version 10 in its CppPaths key, version 11 and later in the options file
        // and the C++ paths. Other environments below 10 get no header folder.
        if (Ide.IsCBuilder()) {
            PathItem(N.LibraryKey, "Search Path", Path + N.Include);
        } else if (Ide.Version == 10) {
            PathItem("\\CppPaths", "SearchPath", Path + N.Include);
            PathItem("\\CppPaths", "SearchPath", Path + N.Lib);
        } else if (Ide.Version >= 11) {
            EnvOptions(EnvOptionsPlatformEdits(
                Ide.Version, ipWin32, {Path + N.Bin, Path + N.Lib, Path + N.Include}, Remove));
            PathItem(N.CppPathsKey, "LibraryPath", Path + N.Lib);
            PathItem(N.CppPathsKey, "IncludePath", Path + N.Include);
        }
    }

    // The environment rereads its options file, after a removal too unless it has not
    // done so since registering.
    void RereadRequest() {
        // Only versions from 11 on take part, and only if a Win32 part was chosen. Run calls this
        // first when registering and near the end when removing.
        if ((O.PWin32 || O.GWin32) && Ide.Version >= 11)
            UpdateOptionsRereadRequest(Key, SSetupKey + ToolWindowVersionFolder(Ide.Version),
                                       O.ProductName, Record, Remove);
    }

    // Apart from Win32, a platform needs both the user's choice and an environment that has it.
    // The .NET paths are not handled here but in DotNet.
    void SearchPaths() {
        if (O.PWin32 || O.GWin32) Win32Paths();
        if (Ide.Has(ipWin64) && (O.PWin64 || O.GWin64)) DesktopPlatform(ipWin64);
        if (O.POSX) {
            if (Ide.Has(ipOSX32)) DesktopPlatform(ipOSX32);
            if (Ide.Has(ipOSX64)) LibAndBin(ipOSX64);
            if (Ide.Has(ipOSXARM64)) LibAndBin(ipOSXARM64);
        }
        if (O.PLinux64 && Ide.Has(ipLinux64)) LibAndBin(ipLinux64);
        if (O.PIOS) {
            // The ARM64 simulator takes precedence. Without it, either device platform stands for
            // the older simulator, which is not asked about itself. SubFolderPaths repeats this
            // choice, so a change here belongs there too.
            if (Ide.Has(ipIOSSimARM64))
                PathItem(Names(ipIOSSimARM64).LibraryKey, "Search Path",
                         Path + Names(ipIOSSimARM64).Lib);
            else if (Ide.Has(ipIOSDevice) || Ide.Has(ipIOSDevice64))
                PathItem(Names(ipIOSSimulator).LibraryKey, "Search Path",
                         Path + Names(ipIOSSimulator).Lib);
            if (Ide.Has(ipIOSDevice)) MobilePlatform(ipIOSDevice, 19);
            if (Ide.Has(ipIOSDevice64)) MobilePlatform(ipIOSDevice64, 19);
        }
        if (O.PAndroid) {
            if (Ide.Has(ipAndroid)) MobilePlatform(ipAndroid, 20);
            if (Ide.Has(ipAndroid64))
                PathItem(Names(ipAndroid64).LibraryKey, "Search Path",
                         Path + Names(ipAndroid64).Lib);
        }
    }

    void Expert() {
        // From version 16 on the wizard lies one level deeper: version 23 with subfolders gives
        // "Bin\Delphi23\Win32", version 15 without them just "Bin".
        const String Folder = "Bin" + Sub + (Ide.Version >= 16 ? "\\Win32" : "");
        WriteRegistryString(Key + "\\Experts", O.ExpertName,
                            Path + Folder + "\\" + O.ExpertName + Sfx + ".dll", HKEY_CURRENT_USER,
                            true, Remove);
    }

    // Enters a .NET class as a COM server by hand. COM loads mscoree.dll, which finds the real
    // class through the Class, Assembly and RuntimeVersion values.
    void InteropServer() {
        Gac.Install(Path + "Bin\\Tamrok.Wox.VtrManager.dll", Ide.Version, Remove);
        const String C = InteropClassId(Ide.Version);
        // The assembly's version follows the environment's: version 9 gives "13.2.1.3000" here and
        // a class name ending in "InteropServices90" below. ToolWindow calls this only above
        // version 8, so the difference stays positive.
        const String A = "13.2.1." + IntToStr(Ide.Version - 6) + "000";
        const String P = "Tamrok.Wox.VtrManager.InteropServices" + IntToStr(Ide.Version) + "0";
        const String Class = "Tamrok.Wox.VtrManager.TVtrInteropServices";
        const String Assembly = "Tamrok.Wox.VtrManager, Version=" + A +
                                ", Culture=neutral, PublicKeyToken=5c1e04d29a7b3f86";
        auto Put = [this](const String& K, const String& Name, const String& Value) {
            WriteRegistryString(K, Name, Value, HKEY_CLASSES_ROOT, true, Remove);
        };
        const String Clsid = "CLSID\\" + C;
        Put(P, "", Class);
        Put(P + "\\CLSID", "", C);
        Put(Clsid, "", Class);
        Put(Clsid + "\\InprocServer32", "", "mscoree.dll");
        Put(Clsid + "\\InprocServer32", "ThreadingModel", "Both");
        // The same values are stored twice, directly under the server key and in a subkey named
        // after the assembly version.
        for (const String& K : {Clsid + "\\InprocServer32", Clsid + "\\InprocServer32\\" + A}) {
            Put(K, "Class", Class);
            Put(K, "Assembly", Assembly);
            Put(K, "RuntimeVersion", "v1.1.4322");
        }
        Put(Clsid + "\\ProgId", "", P);
        // This is a bare key without a value, which Put cannot express, so it is created directly
        // and only when registering.
        if (!Remove) {
            TRegistry Reg;
            Reg.SetRootKey(HKEY_CLASSES_ROOT);
            Reg.CreateKey(Clsid +
                          "\\Implemented Categories\\{62C8FE65-4EBB-45E7-B440-6E39B2CDBF29}");
        }
    }

    // The old environments keep the tool window's layout in a desktop file of their own.
    void OldDesktop(const String& VersionFolder) {
        const String File = Ide.RootDir + "Bin\\Vantor.dst";
        // An existing desktop file ends the step at once, so neither that file nor the session's
        // desktop name and ShowOnStart are changed.
        if (LocalFileExists(File)) return;
        const String MainWindow = Key + "\\Main Window";
        // A missing value or one that is no number counts as 0.
        const auto Number = [&MainWindow](const char* Name) {
            return StrToIntDef(ReadRegistryValue(MainWindow, Name, HKEY_CURRENT_USER), 0);
        };
        const TScreenSize Screen = ScreenSize();
        WriteWholeFile(MapPath(File),
                       LayoutTemplateText(ComputeLayoutValues(
                           Ide.Version, Number("TopDockSiteHeight"), Number("TopDockSiteWidth"),
                           Screen.Width, Screen.Height)));
        const String Session = Key + "\\Session";
        // Read before the name is written below, because ShowOnStart depends on the earlier state:
        // "False" if no desktop was set and Vantor becomes it, "True" if the user already had
        // another.
        const bool NoDesktop = ReadRegistryValue(Session, "DesktopName", HKEY_CURRENT_USER).empty();
        if (NoDesktop)
            WriteRegistryString(Session, "DesktopName", "Vantor", HKEY_CURRENT_USER, true, false);
        WriteRegistryString(SVantorKey + VersionFolder, "ShowOnStart", NoDesktop ? "False" : "True",
                            HKEY_CURRENT_USER, true, false);
    }

    // Where registering keeps what it replaced and made for the tool window.
    String ToolWindowStateKey() const {
        // The key holds the version but no product name, so products that register the tool window
        // for the same version share it.
        return SSetupKey + String("Vantor\\") + ToolWindowVersionFolder(Ide.Version);
    }

    // Versions 9 and 10 have their layouts in Bin and are edited in place. From 11 on the files
    // lie in the user's configuration folder, and a missing one is first copied from Bin.
    void LayoutFiles(const String& Folder) {
        for (const char* Name : {"Default Layout.dst", "Classic Undocked.dst"}) {
            const String Target = MapPath(Folder + Name);
            if (Ide.Version >= 11 && !Remove && !LocalFileExists(Folder + Name)) {
                const auto Source = ReadWholeFile(MapPath(Ide.RootDir + "Bin\\" + Name));
                if (Source) {
                    // Marked first: removing takes a copy only while it is the
                    // environment's own, so a mark without its copy is harmless.
                    MarkMadeFile(ToolWindowStateKey(), Folder + Name);
                    // The configuration folder may not exist yet, and the copy needs it.
                    std::filesystem::create_directories(
                        std::filesystem::path(Target).parent_path());
                    WriteWholeFile(Target, *Source);
                }
            }
            if (!Remove) {
                AddLayoutSection(Target, "StructureView", "VtrToolWindow");
                continue;
            }
            // The section has to go before the comparison below, or a copy made by registering
            // would never equal the original again. The test that Target can be read matters too:
            // two unreadable files would compare as equal.
            RemoveLayoutSection(Target, "VtrToolWindow");
            // Only the copy registering made goes, and only while it is the environment's
            // own still: the user's own layout stays even where it equals that.
            if (Ide.Version >= 11 && TakeMadeFileMark(ToolWindowStateKey(), Folder + Name) &&
                ReadWholeFile(Target) &&
                ReadWholeFile(Target) == ReadWholeFile(MapPath(Ide.RootDir + "Bin\\" + Name)))
                std::filesystem::remove(std::filesystem::path(Target));
        }
    }

    void ToolWindow() {
        const String Bpl = "Vantor" + Sfx + ".bpl";
        DeleteRegistryValuesContaining(Key + "\\Disabled Packages", Bpl);
        const String V = ToolWindowVersionFolder(Ide.Version);
        // Stays empty when the gate is closed, which for version 11 and later also means that the
        // layout files are left alone.
        String ConfigFolder;
        if (SharedGateOpen(SharedDllCount(Ide.RootDir + "Bin\\" + Bpl), Remove)) {
            DeleteRegistryValuesContaining(PackagesKey, Bpl);
            Package(Ide.RootDir + "Bin\\" + Bpl, "Tamrok Vantor");
            // Versions below 11 keep the configuration in their own Bin folder, later ones under
            // the user's application data.
            ConfigFolder = Ide.Version < 11 ? Ide.RootDir + "Bin\\"
                                            : ShellFolder(TShellFolder::AppData) +
                                                  ConfigVendorFolder(Ide.Version) + V + "\\";
            WriteKeptRegistryString(SVantorKey + V, "ConfigFilePath", ConfigFolder,
                                    ToolWindowStateKey(), Remove);
            // Depends on the gate as well, as the COM entries belong to the shared tool window and
            // not to one product.
            if (Ide.Version > 8 && O.PNet) InteropServer();
        }
        // Removing leaves desktops alone: it must not create what registering would.
        if (Ide.Version < 9) {
            if (!Remove) OldDesktop(V);
        } else if (Ide.Version <= 10) {
            LayoutFiles(Ide.RootDir + "Bin\\");
        } else if (!ConfigFolder.empty()) {
            LayoutFiles(ConfigFolder);
        }
    }

    void HelpFile(const String& FileName, const String& Name, bool WithInclude) {
        const String File = Ide.RootDir + "Help\\" + FileName;
        const auto Text = ReadWholeFile(MapPath(File));
        // A missing help file is only a warning; the registration goes on with the next step.
        if (!Text) {
            MessageBox(Format(SCannotFindHelp, {Ide.Title()}), SWarningCaption);
            return;
        }
        TTextLines Lines = TTextLines::Parse(*Text);
        UpdateHelpContentsLines(Lines, Name, WithInclude, true);
        WriteWholeFile(MapPath(File), Lines.Text());
    }

    void HelpContents() {
        auto Update = [this](const String& Name, bool WithInclude) {
            // An environment may have one contents file or two; an empty name means there is none.
            for (const String* File : {&Ide.HelpFile, &Ide.HelpFile2})
                if (!File->empty()) HelpFile(*File, Name, WithInclude);
        };
        Update(O.ProductName, true);
        if (O.GWin32 || O.GNet) Update("ZrControls", false);
    }

    void DefaultProject() {
        const String File = MapPath(Ide.RootDir + "Bin\\default.bpr");
        auto Text = ReadWholeFile(File);
        // Written back only if the file could be read and the update returns true, so otherwise it
        // stays untouched.
        if (Text && UpdateDefaultProjectText(*Text, Path, Ide.Version)) WriteWholeFile(File, *Text);
    }

    // Adds the common Lib folder to the chosen platforms' search paths, besides the platform
    // folders that SearchPaths enters. The platforms are collected first so that the path step is
    // written once.
    void SubFolderPaths() {
        std::vector<TIdePlatform> Platforms;
        auto Add = [&](bool Chosen, TIdePlatform Platform) {
            if (Chosen && Ide.Has(Platform)) Platforms.push_back(Platform);
        };
        Add(O.PWin32, ipWin32);
        Add(O.PWin64, ipWin64);
        Add(O.POSX, ipOSX32);
        Add(O.POSX, ipOSX64);
        Add(O.PLinux64, ipLinux64);
        if (O.PIOS && Ide.Has(ipIOSSimARM64))
            Platforms.push_back(ipIOSSimARM64);
        else if (O.PIOS && (Ide.Has(ipIOSDevice) || Ide.Has(ipIOSDevice64)))
            Platforms.push_back(ipIOSSimulator);
        Add(O.PIOS, ipIOSDevice);
        Add(O.PIOS, ipIOSDevice64);
        Add(O.PAndroid, ipAndroid);
        Add(O.PAndroid, ipAndroid64);
        // The express edition, in any letter case, also gets the Source folder.
        const bool Express = LowerCase(O.Edition) == "express";
        for (TIdePlatform Platform : Platforms) {
            const String LibraryKey = Names(Platform).LibraryKey;
            PathItem(LibraryKey, "Search Path", Path + "Lib");
            if (Express) PathItem(LibraryKey, "Search Path", Path + "Source");
        }
    }

    const TSetupOptions& O;
    const TIDE& Ide;
    TGacInstaller& Gac;
    // Has no trailing backslash, as the subkeys appended to it bring their own.
    const String Key;
    const String Sfx;
    const String Sub;
    // Ends in a backslash, which ReadCommandLine ensures; folder names are appended directly.
    const String Path;
    const bool Remove;
    // Where registering records itself, for the removal.
    const String Record;
    // Empty until Run sets it.
    String PackagesKey;
};

} // namespace

// The first matching argument decides, even if its value is "N/A"; later ones are not looked at. A
// bare name gives an empty string, which differs from nothing. For "-P", "-p=Win32" gives "Win32",
// while "-PATH=C:\X" does not match because an "A" follows the name.
std::optional<String> OptionValue(const std::vector<String>& Args, const String& Name) {
    for (const String& Arg : Args) {
        const bool Bare = SameText(Arg, Name);
        // The length is tested first, so that the character after the name exists when it is read.
        if (!Bare && !(Arg.size() > Name.size() && Arg[Name.size()] == '=' &&
                       SameText(std::string_view(Arg).substr(0, Name.size()), Name)))
            continue;
        const String Value = Bare ? String() : Arg.substr(Name.size() + 1, MaxOptionValue);
        if (Value == "N/A") return std::nullopt;
        return Value;
    }
    return std::nullopt;
}

// Unlike in OptionValue, letter case counts: "-u" does not stand for "-U".
bool SwitchGiven(const std::vector<String>& Args, const String& Name) {
    return std::find(Args.begin(), Args.end(), Name) != Args.end();
}

// The result has at least one item: an empty text gives one empty string, and "A||B" gives "A", ""
// and "B". ReadCommandLine relies on the kept empty items, as it pairs two lists by position.
std::vector<String> SplitList(const String& Text) {
    std::vector<String> Items;
    size_t Start = 0;
    for (;;) {
        const size_t Bar = Text.find('|', Start);
        Items.push_back(Text.substr(Start, Bar == String::npos ? String::npos : Bar - Start));
        if (Bar == String::npos) return Items;
        Start = Bar + 1;
    }
}

void FillIdeEntry(TIDE& Ide) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // A version without a row has no key: it is not installed (never the hive itself).
    Ide.Installed = !Ide.RegKey.empty() && Reg.OpenKeyReadOnly(Ide.RegKey);
    if (!Ide.Installed) {
        MessageBox(Format(SNotInstalled, {Ide.Title()}), SWarningCaption);
        return;
    }
    String Root = Reg.ValueExists("RootDir") ? Reg.ReadString("RootDir") : String();
    // The test for empty comes first because back() needs a character. With no RootDir value the
    // folder becomes a single backslash.
    if (Root.empty() || Root.back() != '\\') Root += '\\';
    Ide.RootDir = Root;
}

TSetupOptions ReadCommandLine(const std::vector<String>& Args) {
    TSetupOptions O;
    // Without a name the wizard's value would be the Experts key's default value.
    if (SwitchGiven(Args, "-MW") && OptionValue(Args, "-MWN").value_or(String()).empty())
        throw ECommandLineError(SWizardNeedsName);
    const auto Names = OptionValue(Args, "-CN");
    const auto Versions = OptionValue(Args, "-CV");
    // From here on a missing required value returns the options as filled so far, with Complete
    // still false. The environments are looked up before the product's values are checked, so
    // their warnings can appear even in a run that then does nothing.
    if (!Names || !Versions) return O;
    const std::vector<String> NameList = SplitList(*Names);
    const std::vector<String> VersionList = SplitList(*Versions);
    if (NameList.size() != VersionList.size()) throw ECommandLineError(SInvalidIdeList);
    std::vector<TIDE> Ides;
    // Every version is read before any entry is looked up, as a bad one ends the run.
    for (size_t I = 0; I < NameList.size(); ++I)
        Ides.push_back(MakeIdeEntry(NameList[I], StrToInt(VersionList[I])));
    for (TIDE& Ide : Ides)
        FillIdeEntry(Ide);
    O.Ides = std::move(Ides);

    const auto Product = OptionValue(Args, "-N");
    const auto Description = OptionValue(Args, "-FN");
    if (!Product || Product->empty() || !Description || Description->empty()) return O;
    O.ProductName = *Product;
    O.Description = *Description;
    // The lower-case product name stands in only when -PL is absent or "N/A".
    O.Prefix = OptionValue(Args, "-PL").value_or(LowerCase(O.ProductName));
    CheckKeyPart(O.ProductName, "product name");
    CheckKeyPart(O.Prefix, "package prefix");
    O.ExpertName = OptionValue(Args, "-MWN").value_or(String());
    const auto Path = OptionValue(Args, "-PATH");
    if (!Path || Path->empty()) return O;
    // The path is known not to be empty here, so back() is valid.
    O.InstallFolder = Path->back() == '\\' ? *Path : *Path + "\\";

    O.Edition = OptionValue(Args, "-R").value_or(String());
    O.Remove = SwitchGiven(Args, "-U");
    O.SubFolders = SwitchGiven(Args, "-S");
    O.Wox = SwitchGiven(Args, "-WOX");
    O.Fmx = SwitchGiven(Args, "-FMX");
    O.Help = SwitchGiven(Args, "-H");
    O.Wizard = SwitchGiven(Args, "-MW");
    O.ToolWindow = SwitchGiven(Args, "-VT");
    ReadPlatforms(Args, O);
    O.SystemFolder = ShellFolder(TShellFolder::System) + "\\";
    // Set only after everything else has been read; RegisterAll refuses options without it.
    O.Complete = true;
    return O;
}

void RegisterAll(const TSetupOptions& Options, TGacInstaller& Gac) {
    if (!Options.Complete) return;
    const String Product = UpperCase(Options.ProductName);
    // These product names mean that there is nothing to register. OptionValue drops only the
    // upper-case "N/A", so "n/a" gets this far and is caught through UpperCase.
    if (Product == "N/A" || Product == "DUMMY") return;
    for (const TIDE& Ide : Options.Ides) {
        if (!Ide.Installed) continue;
        try {
            TEntryRegistration(Options, Ide, Gac).Run();
        } catch (const std::exception& Error) {
            MessageBox(Error.what(), SSetupCaption);
            // Environments handled before the error keep their changes, and later ones are not
            // tried. Steps the failed one had already taken are not rolled back.
            return;
        }
    }
}

} // namespace zemfa::setup
