// The setup program's registry, file and process routines, over the Windows stand-ins
// (the registry file, mapped paths, child processes with a time-out).
#pragma once

#include "winsim/Registry.h"

#include <optional>

namespace zemfa::setup {

// Opens Key (creating it when CanCreate and not removing), deletes every value named Name
// (any case) and, unless Remove, writes Value under Name when either is not empty. A key
// that cannot be opened is left alone.
void WriteRegistryString(const String& Key, const String& Name, const String& Value, HKEY Root,
                         bool CanCreate, bool Remove);
// Current user: deletes every value of Key whose name contains Text (any case).
void DeleteRegistryValuesContaining(const String& Key, const String& Text);
// Current user: adds Item to, or removes every equal item (any case) from, the ";" list
// of the string value; empty items are dropped. Nothing is written when the item is there
// already (registering) or not there (removing), so a removal never creates the value.
void UpdatePathList(const String& Key, const String& ValueName, const String& Item, bool Remove);
// The environment's request to reread its options file, IdeKey + "\Globals"
// "ForceEnvOptionsUpdate"="1" (current user). Registering writes it and keeps the value it
// replaced in StateKey, a key for every product of that environment, where each product
// is marked while its request pends. Removing puts that value back (or deletes the one
// written, with the keys left empty) when the request still pends and no other
// product's does; when the environment has consumed the request since, it knows the
// registered paths and is asked again ("1"). The registration's record (RecordKey, see
// RecordRegistration) notes that it asked: a removal whose registration never did
// changes nothing.
void UpdateOptionsRereadRequest(const String& IdeKey, const String& StateKey, const String& Product,
                                const String& RecordKey, bool Remove);
// Current user, one locked read-modify-write each. Registering writes the string value
// Key\Name and, the first time, keeps in StateKey the value it replaced and the first key
// it created; removing puts that value back (or deletes the one written) and deletes only
// the keys registering created, once they are empty. Where nothing is kept (registering
// never wrote it) removing changes nothing: the value is the user's.
void WriteKeptRegistryString(const String& Key, const String& Name, const String& Value,
                             const String& StateKey, bool Remove);
// The record of a registration (current user): registering writes it before it changes
// anything, removing runs only where one is and drops it when done, with the keys left
// empty. It names the install folder.
void RecordRegistration(const String& RecordKey, const String& InstallFolder);
bool RegistrationRecorded(const String& RecordKey);
void DropRegistrationRecord(const String& RecordKey);
// Marks in StateKey that registering made FileName, so that removing may take it away;
// TakeMadeFileMark tells whether it was marked and drops the mark.
void MarkMadeFile(const String& StateKey, const String& FileName);
bool TakeMadeFileMark(const String& StateKey, const String& FileName);
// The data of the first value whose name contains NamePart (any case); empty when none.
String FindRegistryValue(const String& Key, const String& NamePart, HKEY Root);
// A string value as it is, a double word as its number; empty otherwise.
String ReadRegistryValue(const String& Key, const String& Name, HKEY Root);
// The usage count of a shared file (string, double word or 1-4 byte binary); 0 when absent.
int64_t SharedDllCount(const String& Path);
// Registrations that a shared file guards run while some installer still counts it: a
// registration needs a count of at least 1, a removal one of at most 1 (an uninstaller
// may have lowered it to 0 already).
bool SharedGateOpen(int64_t Count, bool Remove);
// Current user, Key + "\AssemblyFolders\" + Name.
void RegisterAssemblyFolder(const String& Key, const String& Folder, const String& Name,
                            bool Remove);

// The .NET SDK folder of the highest registration whose major version is Major and whose
// minor version is at least Minor ("sdkInstallRootv2.0" names), or nothing.
std::optional<String> FindDotNetSdk(int32_t Major, int32_t Minor);

inline constexpr const char* SCannotFindSdk = "Can not find .Net Framework SDK";

// Installs assemblies into the global assembly cache and removes them, with the SDK's
// tool or the product's own one beside the setup program. The SDK folder, once found,
// serves the rest of the run.
class TGacInstaller {
public:
    // OwnFolder: the setup program's folder (a local path with a trailing "/").
    explicit TGacInstaller(String OwnFolder) : FOwnFolder(std::move(OwnFolder)) {}

    // The argument vector for one assembly; raises "Can not find .Net Framework SDK" when
    // neither tool is there.
    std::vector<String> CommandFor(const String& AssemblyFile, int32_t Version, bool Remove);
    // Runs it (nothing when the assembly is missing); a tool that fails, or does not end
    // within the process time-out, raises Exception.
    void Install(const String& AssemblyFile, int32_t Version, bool Remove);

private:
    String FOwnFolder;
    String FSdkFolder;
};

} // namespace zemfa::setup
