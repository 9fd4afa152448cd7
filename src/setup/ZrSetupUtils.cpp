#include "setup/ZrSetupUtils.h"

#include "winsim/FileVersion.h"
#include "winsim/Process.h"
#include "winsim/WinPaths.h"

#include <unistd.h>

namespace zemfa::setup {

namespace {

const char* const SSharedDllsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char* const SPublicKeyToken = ", Culture=neutral, PublicKeyToken=5c1e04d29a7b3f86";

bool ContainsNoCase(const String& Text, const String& Part) {
    return UpperCase(Text).find(UpperCase(Part)) != String::npos;
}

// A value's data as text: strings as they are, double words as numbers.
String ValueText(const TRegistry& Reg, const String& Name) {
    switch (Reg.GetDataType(Name)) {
    case rdString:
    case rdExpandString:
        return Reg.ReadString(Name);
    case rdInteger:
        return IntToStr(Reg.ReadInteger(Name));
    default:
        return String();
    }
}

std::vector<String> SplitPathList(const String& Text) {
    std::vector<String> Items;
    size_t Start = 0;
    while (Start <= Text.size()) {
        size_t End = Text.find(';', Start);
        if (End == String::npos) End = Text.size();
        if (End > Start) Items.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
    return Items;
}

String JoinPathList(const std::vector<String>& Items) {
    String Result;
    for (const String& Item : Items)
        Result += (Result.empty() ? "" : ";") + Item;
    return Result;
}

bool FileExists(const String& WindowsPath) {
    return access(MapPath(WindowsPath).c_str(), F_OK) == 0;
}

String FileNameWithoutExtension(const String& Path) {
    const size_t Slash = Path.find_last_of("\\/");
    String Name = Slash == String::npos ? Path : Path.substr(Slash + 1);
    const size_t Dot = Name.rfind('.');
    return Dot == String::npos ? Name : Name.substr(0, Dot);
}

// The SDK a version of the environment works with: major version and lowest minor one.
std::pair<int32_t, int32_t> WantedSdk(int32_t Version) {
    if (Version == 8) return {1, 0};
    if (Version <= 10) return {1, 1};
    return {2, 0};
}

} // namespace

void WriteRegistryString(const String& Key, const String& Name, const String& Value, HKEY Root,
                         bool CanCreate, bool Remove) {
    TRegistry Reg;
    Reg.SetRootKey(Root);
    // Nothing to remove from a key that is not there: a removal never creates it.
    if (!Reg.OpenKey(Key, CanCreate && !Remove)) return;
    for (const String& Existing : Reg.GetValueNames())
        if (SameText(Existing, Name)) Reg.DeleteValue(Existing);
    if (!Remove && (!Name.empty() || !Value.empty())) Reg.WriteString(Name, Value);
}

void DeleteRegistryValuesContaining(const String& Key, const String& Text) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (!Reg.OpenKey(Key, false)) return;
    for (const String& Name : Reg.GetValueNames())
        if (ContainsNoCase(Name, Text)) Reg.DeleteValue(Name);
}

void UpdatePathList(const String& Key, const String& ValueName, const String& Item, bool Remove) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (!Reg.OpenKey(Key, false)) return;
    std::vector<String> Items = SplitPathList(ValueText(Reg, ValueName));
    const auto Same = [&Item](const String& Existing) { return SameText(Existing, Item); };
    if (Remove) {
        if (std::erase_if(Items, Same) == 0) return;
    } else {
        if (std::any_of(Items.begin(), Items.end(), Same)) return;
        Items.push_back(Item);
    }
    Reg.WriteString(ValueName, JoinPathList(Items));
}

String FindRegistryValue(const String& Key, const String& NamePart, HKEY Root) {
    TRegistry Reg;
    Reg.SetRootKey(Root);
    if (!Reg.OpenKeyReadOnly(Key)) return String();
    for (const String& Name : Reg.GetValueNames())
        if (ContainsNoCase(Name, NamePart)) return ValueText(Reg, Name);
    return String();
}

String ReadRegistryValue(const String& Key, const String& Name, HKEY Root) {
    TRegistry Reg;
    Reg.SetRootKey(Root);
    if (!Reg.OpenKeyReadOnly(Key) || !Reg.ValueExists(Name)) return String();
    return ValueText(Reg, Name);
}

int64_t SharedDllCount(const String& Path) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!Reg.OpenKeyReadOnly(SSharedDllsKey)) return 0;
    for (const String& Name : Reg.GetValueNames()) {
        if (!SameText(Name, Path)) continue;
        switch (Reg.GetDataType(Name)) {
        case rdString:
            return StrToInt64Def(Trim(Reg.ReadString(Name)), 0);
        case rdInteger:
            return static_cast<uint32_t>(Reg.ReadInteger(Name));
        case rdBinary: {
            const TBytes Data = Reg.ReadBinaryData(Name);
            if (Data.empty() || Data.size() > 4) return 0;
            int64_t Count = 0;
            for (size_t I = Data.size(); I-- > 0;)
                Count = Count * 256 + Data[I];
            return Count;
        }
        default:
            return 0;
        }
    }
    return 0;
}

bool SharedGateOpen(int64_t Count, bool Remove) {
    return Remove ? Count <= 1 : Count >= 1;
}

void RegisterAssemblyFolder(const String& Key, const String& Folder, const String& Name,
                            bool Remove) {
    const String Path = Key + "\\AssemblyFolders\\" + Name;
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (Reg.KeyExists(Path)) Reg.DeleteKey(Path);
    if (Remove || !Reg.OpenKey(Path, true)) return;
    Reg.WriteString("", Folder);
}

std::optional<String> FindDotNetSdk(int32_t Major, int32_t Minor) {
    static const String Prefix = "sdkInstallRootv";
    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!Reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\.NETFramework")) return std::nullopt;
    std::optional<String> Found;
    for (const String& Name : Reg.GetValueNames()) {
        if (Name.find(Prefix) == String::npos || Name.size() <= Prefix.size()) continue;
        const String Numbers = Name.substr(Prefix.size());
        const size_t Dot = Numbers.find('.');
        int32_t NameMajor = 0;
        int32_t NameMinor = 0;
        if (Dot == String::npos || !TryStrToInt(Numbers.substr(0, Dot), NameMajor) ||
            !TryStrToInt(Numbers.substr(Dot + 1), NameMinor))
            continue;
        if (NameMajor == Major && NameMinor >= Minor) Found = ValueText(Reg, Name);
    }
    return Found;
}

std::vector<String> TGacInstaller::CommandFor(const String& AssemblyFile, int32_t Version,
                                              bool Remove) {
    if (FSdkFolder.empty()) {
        const auto [Major, Minor] = WantedSdk(Version);
        FSdkFolder = FindDotNetSdk(Major, Minor).value_or(String());
    }
    if (!FSdkFolder.empty()) {
        const String Tool = FSdkFolder + "Bin\\GacUtil.exe";
        if (!Remove) return {Tool, "/i", AssemblyFile};
        return {Tool, "/u",
                FileNameWithoutExtension(AssemblyFile) +
                    ", Version=" + FileVersionText(AssemblyFile) + SPublicKeyToken};
    }
    const String Own = FOwnFolder + "ZrGacUtil.exe";
    if (access(Own.c_str(), X_OK) != 0) throw Exception(SCannotFindSdk);
    return {Own, Remove ? "/uv" : "/i", "/path", AssemblyFile};
}

void TGacInstaller::Install(const String& AssemblyFile, int32_t Version, bool Remove) {
    if (!FileExists(AssemblyFile)) return;
    const std::vector<String> Argv = CommandFor(AssemblyFile, Version, Remove);
    const TProcessResult Result = RunProcess(Argv);
    if (!Result.Succeeded())
        throw Exception(Argv[0] + " " + Argv[1] + " " + AssemblyFile + ": " + Result.Describe());
}

} // namespace zemfa::setup
