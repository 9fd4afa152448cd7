/*
 * Offers registry keys and typed values on top of a registry file, and an ini-style view of one
 * key whose subkeys act as sections. An open key is just a remembered path: reads load the tree
 * and look the path up again, and changes run as callbacks inside the file's Modify. Value access
 * therefore needs a successful open first, and must cope with a key that has gone since. The ini
 * class keeps no key open between calls; it builds a short-lived TRegistry for each access and
 * turns absent sections or unsuitable types into defaults.
 */
#include "winsim/Registry.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

namespace {

// Marked noreturn so that callers may end on it without returning a value, as ReadString does.
[[noreturn]] void FailData(const char* Problem, const String& Name) {
    throw ERegistryException(String(Problem) + " '" + Name + "'");
}

TRegDataType DataTypeOf(uint32_t Type) {
    switch (Type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// Removes the terminator that WriteExpandString stores, and further NULs at the end if there are
// several.
String StripTerminators(String Text) {
    while (!Text.empty() && Text.back() == '\0')
        Text.pop_back();
    return Text;
}

} // namespace

String HiveName(HKEY Root) {
    switch (Root) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
        return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG:
        return "HKEY_CURRENT_CONFIG";
    default:
        throw ERegistryException("unknown registry root key " + IntToHex(Root, 8));
    }
}

// ---- TRegistry ----

TRegistry::TRegistry() : FFile(TRegistryFile::DefaultFileName()) {}

TRegistry::TRegistry(const String& FileName) : FFile(FileName) {}

void TRegistry::SetRootKey(HKEY Value) {
    // Called for its exception: an unknown root raises here, before the open key is given up.
    HiveName(Value);
    // The current path is relative to the old hive, so it must not survive the change of root.
    CloseKey();
    FRootKey = Value;
}

// A leading backslash means relative to the hive, otherwise to the open key if there is one. With
// "Software\A" open, "B" becomes "Software\A\B" and "\B" becomes "B". The result has no leading
// backslash, the form FCurrentPath is kept in.
String TRegistry::ResolveKey(const String& Key) const {
    bool absolute = !Key.empty() && Key[0] == '\\';
    String relative = absolute ? Key.substr(1) : Key;
    if (relative.empty())
        throw ERegistryException("an empty registry key name; the hive itself is never opened");
    if (FKeyOpen && !absolute) relative = FCurrentPath + "\\" + relative;
    SplitRegistryPath(FullPath(relative));
    return relative;
}

String TRegistry::FullPath(const String& RelativePath) const {
    return HiveName(FRootKey) + "\\" + RelativePath;
}

bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
    String relative = ResolveKey(Key);
    String full = FullPath(relative);
    bool exists = true;
    if (CanCreate) {
        FFile.Modify([&](TRegTree& Tree) {
            // The callback's result tells whether the tree was changed; an existing key is left as
            // it is.
            if (Tree.Find(full)) return false;
            Tree.Create(full);
            return true;
        });
    } else {
        exists = FFile.Load().Find(full) != nullptr;
    }
    // A failed open leaves the previously open key and its read-only state untouched.
    if (!exists) return false;
    FCurrentPath = relative;
    FKeyOpen = true;
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const String& Key) {
    if (!OpenKey(Key, false)) return false;
    // Set after OpenKey, which clears the flag on success. WriteValue and DeleteValue refuse to
    // work while it is set.
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
    FKeyOpen = false;
    FReadOnly = false;
}

// Leaves the current key as it was. True also covers a key that existed already, since failures
// surface as exceptions.
bool TRegistry::CreateKey(const String& Key) {
    String full = FullPath(ResolveKey(Key));
    FFile.Modify([&](TRegTree& Tree) {
        if (Tree.Find(full)) return false;
        Tree.Create(full);
        return true;
    });
    return true;
}

bool TRegistry::KeyExists(const String& Key) const {
    return FFile.Load().Find(FullPath(ResolveKey(Key))) != nullptr;
}

bool TRegistry::DeleteKey(const String& Key) {
    String full = FullPath(ResolveKey(Key));
    bool deleted = false;
    // The assignment hands the same result to Modify and, through the captured variable, to the
    // caller.
    FFile.Modify([&](TRegTree& Tree) { return deleted = Tree.Delete(full); });
    return deleted;
}

// With no key open FCurrentPath is empty and the full path would name the bare hive, so value
// methods and listings call this first.
void TRegistry::RequireOpenKey() const {
    if (!FKeyOpen)
        throw ERegistryException("no registry key is open; the hive itself is never used");
}

bool TRegistry::HasSubKeys() const {
    return !GetKeyNames().empty();
}

std::vector<String> TRegistry::GetKeyNames() const {
    RequireOpenKey();
    TRegTree tree = FFile.Load();
    std::vector<String> names;
    // If the key was deleted after it was opened, the lookup finds nothing and the list is empty.
    if (const TRegKey* key = tree.Find(FullPath(FCurrentPath)))
        for (const auto& [name, sub] : key->SubKeys())
            names.push_back(sub->Name());
    return names;
}

std::vector<String> TRegistry::GetValueNames() const {
    RequireOpenKey();
    TRegTree tree = FFile.Load();
    std::vector<String> names;
    if (const TRegKey* key = tree.Find(FullPath(FCurrentPath)))
        for (const TRegValue& value : key->Values())
            names.push_back(value.Name);
    return names;
}

// The result points into Tree, so the caller must keep that tree alive for as long as it uses the
// pointer.
const TRegValue* TRegistry::FindValue(const TRegTree& Tree, const String& Name) const {
    const TRegKey* key = Tree.Find(FullPath(FCurrentPath));
    return key ? key->FindValue(Name) : nullptr;
}

bool TRegistry::ValueExists(const String& Name) const {
    RequireOpenKey();
    // The temporary tree lives to the end of this expression, long enough for the comparison with
    // nullptr.
    return FindValue(FFile.Load(), Name) != nullptr;
}

bool TRegistry::DeleteValue(const String& Name) {
    RequireOpenKey();
    if (FReadOnly) throw ERegistryException("the registry key " + FCurrentPath + " is read-only");
    String full = FullPath(FCurrentPath);
    bool deleted = false;
    FFile.Modify([&](TRegTree& Tree) {
        TRegKey* key = Tree.Find(full);
        // A key that has vanished counts as nothing deleted, whereas WriteValue raises in that
        // case.
        return deleted = key && key->DeleteValue(Name);
    });
    return deleted;
}

// Expand strings written here already store their NUL, so just REG_SZ gets one added: "abc" has
// size 4 as either type.
bool TRegistry::GetDataInfo(const String& Name, TRegDataInfo& Info) const {
    RequireOpenKey();
    TRegTree tree = FFile.Load();
    const TRegValue* value = FindValue(tree, Name);
    // Reset first, so a missing value leaves the defaults that GetDataType then returns.
    Info = TRegDataInfo();
    if (!value) return false;
    Info.RegData = DataTypeOf(value->Type);
    // A string's size counts its terminator, as the system reports it.
    Info.DataSize = static_cast<int32_t>(value->Data.size()) + (value->Type == REG_SZ ? 1 : 0);
    return true;
}

TRegDataType TRegistry::GetDataType(const String& Name) const {
    TRegDataInfo info;
    GetDataInfo(Name, info);
    return info.RegData;
}

int32_t TRegistry::GetDataSize(const String& Name) const {
    TRegDataInfo info;
    // -1 marks a missing value and keeps it apart from an empty binary value, whose size is 0.
    return GetDataInfo(Name, info) ? info.DataSize : -1;
}

TRegValue TRegistry::LoadValue(const String& Name) const {
    RequireOpenKey();
    TRegTree tree = FFile.Load();
    const TRegValue* value = FindValue(tree, Name);
    if (!value) FailData("Failed to get data for", Name);
    // Returned as a copy, because the pointer ends with the local tree.
    return *value;
}

String TRegistry::ReadString(const String& Name) const {
    RequireOpenKey();
    TRegTree tree = FFile.Load();
    const TRegValue* value = FindValue(tree, Name);
    // A missing value reads as an empty string here, while the integer and binary reads raise
    // through LoadValue.
    if (!value) return String();
    if (value->Type == REG_SZ) return value->Data;
    if (value->Type == REG_EXPAND_SZ) return StripTerminators(value->Data);
    FailData("Invalid data type for", Name);
}

void TRegistry::WriteValue(TRegValue Value) {
    RequireOpenKey();
    if (FReadOnly) throw ERegistryException("the registry key " + FCurrentPath + " is read-only");
    String full = FullPath(FCurrentPath);
    FFile.Modify([&](TRegTree& Tree) {
        // Looked up again in the tree being modified. A key deleted since it was opened raises
        // instead of being quietly created anew.
        TRegKey* key = Tree.Find(full);
        if (!key) throw ERegistryException("the registry key " + full + " no longer exists");
        key->SetValue(std::move(Value));
        return true;
    });
}

void TRegistry::WriteString(const String& Name, const String& Value) {
    // REG_SZ data is kept without a terminator, and one is added when its size or bytes are asked
    // for.
    if (Value.find('\0') != String::npos)
        throw ERegistryException("a registry string cannot hold a NUL character ('" + Name + "')");
    WriteValue(TRegValue{Name, REG_SZ, Value});
}

void TRegistry::WriteExpandString(const String& Name, const String& Value) {
    // The terminator is stored as part of the data, unlike in WriteString; ReadString strips it
    // again.
    WriteValue(TRegValue{Name, REG_EXPAND_SZ, Value + '\0'});
}

int32_t TRegistry::ReadInteger(const String& Name) const {
    TRegValue value = LoadValue(Name);
    // The size check ensures that the copy below reads exactly the four bytes that WriteInteger
    // stores, in the machine's own byte order.
    if (value.Type != REG_DWORD || value.Data.size() != 4) FailData("Invalid data type for", Name);
    int32_t number = 0;
    std::memcpy(&number, value.Data.data(), 4);
    return number;
}

void TRegistry::WriteInteger(const String& Name, int32_t Value) {
    String data(4, '\0');
    std::memcpy(data.data(), &Value, 4);
    WriteValue(TRegValue{Name, REG_DWORD, data});
}

// Returns the full size of the value, not the number of bytes copied: a 10-byte value and a
// BufSize of 4 copy 4 bytes and return 10. A BufSize of 0 or less copies nothing, which serves to
// ask for the size.
int32_t TRegistry::ReadBinaryData(const String& Name, void* Buffer, int32_t BufSize) const {
    TBytes data = ReadBinaryData(Name);
    size_t count = std::min(data.size(), static_cast<size_t>(std::max(BufSize, 0)));
    if (count > 0) std::memcpy(Buffer, data.data(), count);
    return static_cast<int32_t>(data.size());
}

TBytes TRegistry::ReadBinaryData(const String& Name) const {
    TRegValue value = LoadValue(Name);
    if (value.Type == REG_DWORD) FailData("Invalid data type for", Name);
    // Adds the terminator that REG_SZ data lacks, so the length agrees with GetDataSize.
    if (value.Type == REG_SZ) value.Data += '\0';
    return TBytes(value.Data.begin(), value.Data.end());
}

void TRegistry::WriteBinaryData(const String& Name, const void* Buffer, int32_t BufSize) {
    // Checked before the cast, which would turn a negative size into a huge one.
    if (BufSize < 0) throw ERegistryException("a negative size of binary data for '" + Name + "'");
    String data(static_cast<const char*>(Buffer), static_cast<size_t>(BufSize));
    WriteValue(TRegValue{Name, REG_BINARY, data});
}

// ---- TRegistryIniFile ----

TRegistryIniFile::TRegistryIniFile(const String& Key, HKEY Root)
    : TRegistryIniFile(Key, Root, TRegistryFile::DefaultFileName()) {}

TRegistryIniFile::TRegistryIniFile(const String& Key, HKEY Root, const String& RegistryFileName)
    : FKey(Key), FRoot(Root), FRegistryFileName(RegistryFileName) {
    // Kept without the leading backslash, which SectionKey puts back. A key of just "\" becomes
    // empty and raises below.
    if (!FKey.empty() && FKey[0] == '\\') FKey.erase(0, 1);
    if (FKey.empty())
        throw ERegistryException("an empty registry key name; the hive itself is never opened");
    SplitRegistryPath(HiveName(FRoot) + "\\" + FKey);
}

// The leading backslash makes ResolveKey start at the hive. Key "Software\A" with section "B"
// gives "\Software\A\B"; an empty section gives the key itself.
String TRegistryIniFile::SectionKey(const String& Section) const {
    return "\\" + FKey + (Section.empty() ? String() : "\\" + Section);
}

namespace {

// Opens a TRegistry of the ini file on one section.
TRegistry OpenSection(const String& FileName, HKEY Root, const String& Key, bool Create,
                      bool& Opened) {
    TRegistry reg(FileName);
    reg.SetRootKey(Root);
    // Reads take the read-only way, so asking for an absent section does not create it.
    Opened = Create ? reg.OpenKey(Key, true) : reg.OpenKeyReadOnly(Key);
    return reg;
}

} // namespace

String TRegistryIniFile::ReadString(const String& Section, const String& Ident,
                                    const String& Default) const {
    bool opened = false;
    TRegistry reg = OpenSection(FRegistryFileName, FRoot, SectionKey(Section), false, opened);
    if (!opened) return Default;
    switch (reg.GetDataType(Ident)) {
    case rdString:
    case rdExpandString:
        return reg.ReadString(Ident);
    case rdInteger:
        // A number is handed out as text, so a stored 42 reads as "42".
        return IntToStr(reg.ReadInteger(Ident));
    default:
        return Default;
    }
}

void TRegistryIniFile::WriteString(const String& Section, const String& Ident,
                                   const String& Value) {
    bool opened = false;
    // The temporary registry object lasts until the write on it is done. The section is created if
    // it is absent.
    OpenSection(FRegistryFileName, FRoot, SectionKey(Section), true, opened)
        .WriteString(Ident, Value);
}

int32_t TRegistryIniFile::ReadInteger(const String& Section, const String& Ident,
                                      int32_t Default) const {
    bool opened = false;
    TRegistry reg = OpenSection(FRegistryFileName, FRoot, SectionKey(Section), false, opened);
    if (!opened) return Default;
    switch (reg.GetDataType(Ident)) {
    case rdInteger:
        return reg.ReadInteger(Ident);
    case rdString:
    case rdExpandString:
        // Text is accepted as a number too: " 12 " gives 12, and text that is no number gives
        // Default.
        return StrToIntDef(Trim(reg.ReadString(Ident)), Default);
    default:
        return Default;
    }
}

void TRegistryIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
    bool opened = false;
    OpenSection(FRegistryFileName, FRoot, SectionKey(Section), true, opened)
        .WriteInteger(Ident, Value);
}

bool TRegistryIniFile::ReadBool(const String& Section, const String& Ident, bool Default) const {
    // WriteBool stores an integer, which arrives here as text through the integer case of
    // ReadString. Text that is not a boolean gives Default.
    String text = ReadString(Section, Ident, Default ? "1" : "0");
    bool value = Default;
    return TryStrToBool(Trim(text), value) ? value : Default;
}

void TRegistryIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
    WriteInteger(Section, Ident, Value ? 1 : 0);
}

bool TRegistryIniFile::SectionExists(const String& Section) const {
    TRegistry reg(FRegistryFileName);
    reg.SetRootKey(FRoot);
    return reg.KeyExists(SectionKey(Section));
}

bool TRegistryIniFile::ValueExists(const String& Section, const String& Ident) const {
    bool opened = false;
    TRegistry reg = OpenSection(FRegistryFileName, FRoot, SectionKey(Section), false, opened);
    // Opened is tested first because ValueExists raises when no key is open.
    return opened && reg.ValueExists(Ident);
}

std::vector<String> TRegistryIniFile::ReadSection(const String& Section) const {
    bool opened = false;
    TRegistry reg = OpenSection(FRegistryFileName, FRoot, SectionKey(Section), false, opened);
    return opened ? reg.GetValueNames() : std::vector<String>();
}

// Lists the direct subkeys of the ini file's key; deeper levels are not walked.
std::vector<String> TRegistryIniFile::ReadSections() const {
    bool opened = false;
    TRegistry reg = OpenSection(FRegistryFileName, FRoot, SectionKey(String()), false, opened);
    return opened ? reg.GetKeyNames() : std::vector<String>();
}

void TRegistryIniFile::EraseSection(const String& Section) {
    TRegistry reg(FRegistryFileName);
    reg.SetRootKey(FRoot);
    // An empty Section names the ini file's own key, so that key is the one deleted. The result is
    // dropped, so an absent section passes silently.
    reg.DeleteKey(SectionKey(Section));
}

void TRegistryIniFile::DeleteKey(const String& Section, const String& Ident) {
    TRegistry reg(FRegistryFileName);
    reg.SetRootKey(FRoot);
    // Opened for writing because DeleteValue refuses a read-only key, but without creating a
    // section that is absent.
    if (reg.OpenKey(SectionKey(Section), false)) reg.DeleteValue(Ident);
}

} // namespace zemfa
