// TRegistry and TRegistryIniFile of the class library, over the registry file of
// RegistryFile.h. Every read loads the file, every change is one locked write, so
// several objects and processes see each other's changes at once.
#pragma once

#include "winsim/RegistryFile.h"

namespace zemfa {

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// "HKEY_CURRENT_USER" for HKEY_CURRENT_USER; raises ERegistryException for another number.
String HiveName(HKEY Root);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int32_t DataSize = 0;
};

class TRegistry {
public:
    // The file of TRegistryFile::DefaultFileName().
    TRegistry();
    explicit TRegistry(const String& FileName);

    HKEY RootKey() const { return FRootKey; }
    // Closes the open key.
    void SetRootKey(HKEY Value);

    // A key starting with "\" is taken from the hive, any other from the open key (from
    // the hive when none is open). An empty key, or one with an empty part, raises
    // ERegistryException: the hive itself is never opened. False when the key does not
    // exist and CanCreate is false.
    bool OpenKey(const String& Key, bool CanCreate);
    bool OpenKeyReadOnly(const String& Key);
    void CloseKey();
    // The open key below the hive ("Software\X"), empty when none is open.
    const String& CurrentPath() const { return FCurrentPath; }
    bool ReadOnly() const { return FReadOnly; }

    bool CreateKey(const String& Key);
    bool KeyExists(const String& Key) const;
    // Deletes the key with everything below it; false when it does not exist.
    bool DeleteKey(const String& Key);
    bool HasSubKeys() const;
    // Sub keys in the registry's order; values in creation order.
    std::vector<String> GetKeyNames() const;
    std::vector<String> GetValueNames() const;

    // The operations on values below raise ERegistryException when no key is open, and
    // writing ones also when it was opened read-only. An empty Name is the default value.
    bool ValueExists(const String& Name) const;
    bool DeleteValue(const String& Name);
    bool GetDataInfo(const String& Name, TRegDataInfo& Info) const;
    TRegDataType GetDataType(const String& Name) const;
    // Bytes of the data, a string's terminator included; -1 when the value is missing.
    int32_t GetDataSize(const String& Name) const;

    // Empty when the value is missing; a value of another type raises.
    String ReadString(const String& Name) const;
    void WriteString(const String& Name, const String& Value);
    void WriteExpandString(const String& Name, const String& Value);
    // A missing value or one of another type raises.
    int32_t ReadInteger(const String& Name) const;
    void WriteInteger(const String& Name, int32_t Value);
    // Copies at most BufSize bytes and returns the data's size; a missing value or one
    // of another type raises (strings and binary data are both readable).
    int32_t ReadBinaryData(const String& Name, void* Buffer, int32_t BufSize) const;
    TBytes ReadBinaryData(const String& Name) const;
    void WriteBinaryData(const String& Name, const void* Buffer, int32_t BufSize);

    const TRegistryFile& File() const { return FFile; }

private:
    String ResolveKey(const String& Key) const;
    String FullPath(const String& RelativePath) const;
    const TRegValue* FindValue(const TRegTree& Tree, const String& Name) const;
    TRegValue LoadValue(const String& Name) const;
    void RequireOpenKey() const;
    void WriteValue(TRegValue Value);

    TRegistryFile FFile;
    HKEY FRootKey = HKEY_CURRENT_USER;
    String FCurrentPath;
    bool FKeyOpen = false;
    bool FReadOnly = false;
};

// The class library's registry ini file: the sections are sub keys of one key (an empty
// section is the key itself), the idents their values. The key is created on first write.
class TRegistryIniFile {
public:
    explicit TRegistryIniFile(const String& Key, HKEY Root = HKEY_CURRENT_USER);
    TRegistryIniFile(const String& Key, HKEY Root, const String& RegistryFileName);

    const String& FileName() const { return FKey; }

    // Reads give Default when the value is missing or unreadable as that type.
    String ReadString(const String& Section, const String& Ident, const String& Default) const;
    void WriteString(const String& Section, const String& Ident, const String& Value);
    // A double word, or a string holding a number.
    int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default) const;
    void WriteInteger(const String& Section, const String& Ident, int32_t Value);
    // Stored as a double word 0 or 1; any non-zero number reads as true.
    bool ReadBool(const String& Section, const String& Ident, bool Default) const;
    void WriteBool(const String& Section, const String& Ident, bool Value);

    bool SectionExists(const String& Section) const;
    bool ValueExists(const String& Section, const String& Ident) const;
    std::vector<String> ReadSection(const String& Section) const;
    std::vector<String> ReadSections() const;
    void EraseSection(const String& Section);
    void DeleteKey(const String& Section, const String& Ident);

private:
    String SectionKey(const String& Section) const;

    String FKey;
    HKEY FRoot;
    String FRegistryFileName;
};

} // namespace zemfa
