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

// Adds Item to a ";" list or removes it (every copy, compared without case), keeping
// every other byte, empty items included: an item added to a list that ends in ";" gets
// one after it too, and a removed item takes the separator after it (else the one
// before), so adding and removing an item gives the list back as it was. False when
// nothing changes.
bool EditPathList(String& Text, const String& Item, bool Remove) {
    bool Changed = false;
    size_t Start = 0;
    while (Start <= Text.size()) {
        size_t End = Text.find(';', Start);
        if (End == String::npos) End = Text.size();
        if (End == Start || !SameText(Text.substr(Start, End - Start), Item)) {
            Start = End + 1;
            continue;
        }
        if (!Remove) return false;
        if (End < Text.size()) {
            Text.erase(Start, End + 1 - Start);
        } else {
            const size_t From = Start > 0 ? Start - 1 : 0;
            Text.erase(From, End - From);
            Start = Text.size() + 1;
        }
        Changed = true;
    }
    if (Remove || Item.empty()) return Changed;
    if (Text.empty())
        Text = Item;
    else if (Text.back() == ';')
        Text += Item + ";";
    else
        Text += ";" + Item;
    return true;
}

// "HKEY_CURRENT_USER\" + Key, as the registry file's tree names it.
String CurrentUserPath(const String& Key) {
    return HiveName(HKEY_CURRENT_USER) + "\\" +
           (!Key.empty() && Key[0] == '\\' ? Key.substr(1) : Key);
}

// Deletes the key at Path when it holds neither values nor sub keys, then each parent
// left so; the hive's own first level ("Software") stays, and so does every key shorter
// than Floor (a key that some other program made).
bool DeleteEmptyKeysAt(TRegTree& Tree, String Path, size_t Floor = 0) {
    bool Changed = false;
    for (;;) {
        const size_t Slash = Path.rfind('\\');
        if (Slash == String::npos || Path.find('\\') == Slash || Path.size() < Floor)
            return Changed;
        const TRegKey* K = Tree.Find(Path);
        if (K == nullptr || !K->Values().empty() || !K->SubKeys().empty()) return Changed;
        Tree.Delete(Path);
        Changed = true;
        Path.erase(Slash);
    }
}

bool DeleteKeyAndEmptyParents(TRegTree& Tree, const String& Path) {
    if (!Tree.Delete(Path)) return false;
    DeleteEmptyKeysAt(Tree, Path.substr(0, Path.rfind('\\')));
    return true;
}

// ---- the environment's request to reread its options file ----

// Named in a registration's record once it asked.
const char* const SRereadAsked = "Asked To Reread Options";

const char* const SForceEnvOptionsUpdate = "ForceEnvOptionsUpdate";
// A product whose registration's request pends is named by a value "Product <name>" in
// the kept state; the state's ForceEnvOptionsUpdate is the value its first one replaced.
const char* const SPendingPrefix = "Product ";

struct TRereadKeys {
    String Globals;
    String State;
    String Marker;
};

std::optional<TRegValue> RequestValue(const TRegTree& Tree, const String& Globals) {
    const TRegKey* K = Tree.Find(Globals);
    const TRegValue* V = K ? K->FindValue(SForceEnvOptionsUpdate) : nullptr;
    return V ? std::optional<TRegValue>(*V) : std::nullopt;
}

// Exactly what a registration writes: the environment has not consumed it.
bool IsRequest(const std::optional<TRegValue>& Value) {
    return Value && Value->Type == REG_SZ && Value->Data == "1";
}

bool HasPendingProduct(const TRegKey& State) {
    const String Prefix = SPendingPrefix;
    for (const TRegValue& V : State.Values())
        if (SameText(std::string_view(V.Name).substr(0, Prefix.size()), Prefix)) return true;
    return false;
}

bool RegisterRereadRequest(TRegTree& Tree, const TRereadKeys& Keys) {
    const std::optional<TRegValue> Current = RequestValue(Tree, Keys.Globals);
    TRegKey* State = Tree.Find(Keys.State);
    // Another registration's request still pends: the value it replaced stays kept.
    if (IsRequest(Current) && State && HasPendingProduct(*State)) {
        if (State->FindValue(Keys.Marker)) return false;
        State->SetValue({Keys.Marker, REG_SZ, String()});
        return true;
    }
    // What was kept before the environment last reread its options is stale.
    Tree.Delete(Keys.State);
    TRegKey& Kept = Tree.Create(Keys.State);
    if (Current) Kept.SetValue(*Current);
    Kept.SetValue({Keys.Marker, REG_SZ, String()});
    Tree.Create(Keys.Globals).SetValue({SForceEnvOptionsUpdate, REG_SZ, "1"});
    return true;
}

bool RemoveRereadRequest(TRegTree& Tree, const TRereadKeys& Keys) {
    const std::optional<TRegValue> Current = RequestValue(Tree, Keys.Globals);
    TRegKey* State = Tree.Find(Keys.State);
    if (!IsRequest(Current) || !State || !State->FindValue(Keys.Marker)) {
        // The environment reread its options since registering (or nothing was kept):
        // it knows the paths, so it must reread to drop them, and every kept value is
        // stale.
        const bool Dropped = DeleteKeyAndEmptyParents(Tree, Keys.State);
        if (IsRequest(Current)) return Dropped;
        Tree.Create(Keys.Globals).SetValue({SForceEnvOptionsUpdate, REG_SZ, "1"});
        return true;
    }
    State->DeleteValue(Keys.Marker);
    // Another product's request pends still: it stays, and so does the kept value.
    if (HasPendingProduct(*State)) return true;
    TRegKey* Globals = Tree.Find(Keys.Globals);
    if (const TRegValue* Kept = State->FindValue(SForceEnvOptionsUpdate)) {
        Globals->SetValue(*Kept);
    } else {
        Globals->DeleteValue(SForceEnvOptionsUpdate);
        DeleteEmptyKeysAt(Tree, Keys.Globals);
    }
    DeleteKeyAndEmptyParents(Tree, Keys.State);
    return true;
}

// ---- values that registering replaces and removing puts back ----

const char* const SKeptPrefix = "Kept ";
const char* const SWrotePrefix = "Wrote ";
const char* const SMadeKey = "Made Key";
const char* const SMadeFilePrefix = "Made File ";

// The first key of Path's chain that the tree lacks, or nothing when Path exists.
std::optional<String> FirstMissingKey(const TRegTree& Tree, const String& Path) {
    for (size_t Slash = Path.find('\\', Path.find('\\') + 1);; Slash = Path.find('\\', Slash + 1)) {
        const String Part = Path.substr(0, Slash);
        if (!Tree.Find(Part)) return Part;
        if (Slash == String::npos) return std::nullopt;
    }
}

bool KeepAndWrite(TRegTree& Tree, const String& Key, const TRegValue& Value, const String& State) {
    // A second registration keeps what the first one found.
    if (!Tree.Find(State)) {
        const std::optional<String> Missing = FirstMissingKey(Tree, Key);
        TRegKey& Kept = Tree.Create(State);
        const TRegKey* Old = Tree.Find(Key);
        if (const TRegValue* V = Old ? Old->FindValue(Value.Name) : nullptr)
            Kept.SetValue({SKeptPrefix + Value.Name, V->Type, V->Data});
        if (Missing) Kept.SetValue({SMadeKey, REG_SZ, *Missing});
    }
    // Removing tells setup's value from one the user chose since by it.
    Tree.Find(State)->SetValue({SWrotePrefix + Value.Name, Value.Type, Value.Data});
    // In its place: removing puts the old value back where it stood.
    Tree.Create(Key).SetValue(Value);
    return true;
}

// Whether the value at Key still is the one registering wrote (Value where an earlier
// registration did not note it).
bool HoldsWrittenValue(const TRegTree& Tree, const String& Key, const String& Name,
                       const String& Value, const TRegKey& Kept) {
    const TRegValue* Wrote = Kept.FindValue(SWrotePrefix + Name);
    const TRegValue Expected = Wrote ? *Wrote : TRegValue{Name, REG_SZ, Value};
    const TRegKey* Target = Tree.Find(Key);
    const TRegValue* Current = Target ? Target->FindValue(Name) : nullptr;
    return Current && Current->Type == Expected.Type && Current->Data == Expected.Data;
}

bool PutBack(TRegTree& Tree, const String& Key, const String& Name, const String& Value,
             const String& State) {
    TRegKey* Kept = Tree.Find(State);
    // Nothing kept: registering never wrote it (or was undone already), so the value and
    // the keys are the user's.
    if (!Kept) return false;
    // A value the user changed (or deleted) since is theirs: it stays as they left it.
    if (HoldsWrittenValue(Tree, Key, Name, Value, *Kept)) {
        if (const TRegValue* Old = Kept->FindValue(SKeptPrefix + Name))
            Tree.Find(Key)->SetValue({Name, Old->Type, Old->Data});
        else
            Tree.Find(Key)->DeleteValue(Name);
    }
    Kept->DeleteValue(SKeptPrefix + Name);
    Kept->DeleteValue(SWrotePrefix + Name);
    if (const TRegValue* Made = Kept->FindValue(SMadeKey)) {
        DeleteEmptyKeysAt(Tree, Key, Made->Data.size());
        Kept->DeleteValue(SMadeKey);
    }
    DeleteEmptyKeysAt(Tree, State);
    return true;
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
    // One locked read-modify-write: another setup run between reading and writing the
    // list would otherwise lose its entries.
    const String Path = CurrentUserPath(Key);
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&](TRegTree& Tree) {
        TRegKey* K = Tree.Find(Path);
        if (K == nullptr) return false;
        const TRegValue* Old = K->FindValue(ValueName);
        const bool IsText = Old && (Old->Type == REG_SZ || Old->Type == REG_EXPAND_SZ);
        String Text = IsText ? Old->Data : String();
        if (!EditPathList(Text, Item, Remove)) return false;
        // A list that held only this item was made by adding it.
        if (Remove && Text.empty()) return K->DeleteValue(ValueName);
        K->SetValue({Old ? Old->Name : ValueName, IsText ? Old->Type : REG_SZ, Text});
        return true;
    });
}

void UpdateOptionsRereadRequest(const String& IdeKey, const String& StateKey, const String& Product,
                                const String& RecordKey, bool Remove) {
    const TRereadKeys Keys{CurrentUserPath(IdeKey + "\\Globals"), CurrentUserPath(StateKey),
                           SPendingPrefix + Product};
    const String Record = CurrentUserPath(RecordKey);
    // One locked read-modify-write: a second setup run for another product at the same
    // time must see this one's kept value, and the record tells whether this
    // registration asked at all (a run killed before it did changed no path).
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&](TRegTree& Tree) {
        TRegKey* Asked = Tree.Find(Record);
        if (!Remove) {
            if (Asked) Asked->SetValue({SRereadAsked, REG_SZ, String()});
            return RegisterRereadRequest(Tree, Keys);
        }
        if (!Asked || !Asked->DeleteValue(SRereadAsked)) return false;
        RemoveRereadRequest(Tree, Keys);
        return true;
    });
}

void WriteKeptRegistryString(const String& Key, const String& Name, const String& Value,
                             const String& StateKey, bool Remove) {
    const String Path = CurrentUserPath(Key);
    const String State = CurrentUserPath(StateKey);
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&](TRegTree& Tree) {
        return Remove ? PutBack(Tree, Path, Name, Value, State)
                      : KeepAndWrite(Tree, Path, {Name, REG_SZ, Value}, State);
    });
}

void RecordRegistration(const String& RecordKey, const String& InstallFolder) {
    const String Path = CurrentUserPath(RecordKey);
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&](TRegTree& Tree) {
        Tree.Create(Path).SetValue({"Install Folder", REG_SZ, InstallFolder});
        return true;
    });
}

bool RegistrationRecorded(const String& RecordKey) {
    return TRegistryFile(TRegistryFile::DefaultFileName())
               .Load()
               .Find(CurrentUserPath(RecordKey)) != nullptr;
}

void DropRegistrationRecord(const String& RecordKey) {
    const String Path = CurrentUserPath(RecordKey);
    // The records of the setup runs are kept together: the keys left empty go, as the
    // kept values' keys do.
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&Path](TRegTree& Tree) {
        return DeleteKeyAndEmptyParents(Tree, Path);
    });
}

void MarkMadeFile(const String& StateKey, const String& FileName) {
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&](TRegTree& Tree) {
        Tree.Create(CurrentUserPath(StateKey)).SetValue({SMadeFilePrefix + FileName, REG_SZ, ""});
        return true;
    });
}

bool TakeMadeFileMark(const String& StateKey, const String& FileName) {
    bool Made = false;
    TRegistryFile(TRegistryFile::DefaultFileName()).Modify([&](TRegTree& Tree) {
        const String State = CurrentUserPath(StateKey);
        TRegKey* Kept = Tree.Find(State);
        Made = Kept && Kept->DeleteValue(SMadeFilePrefix + FileName);
        if (Made) DeleteEmptyKeysAt(Tree, State);
        return Made;
    });
    return Made;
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
