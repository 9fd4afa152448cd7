// The registry stand-in's storage: one file in REGEDIT4 text form, shared by every process.
//
// The file is named by ZEMFA_REGISTRY; without it $XDG_CONFIG_HOME/zemfa/registry.reg
// (XDG_CONFIG_HOME defaults to ~/.config). Readers load the whole file; a writer takes an
// exclusive flock on "<file>.lock", reloads, applies its change, writes "<file>.tmp",
// fsyncs it and renames it over the file, whose mode it keeps. So two processes never
// lose each other's writes, and a writer killed at any point leaves the last complete
// file. The file keeps the order of its sections (new keys go after them), and a change
// that changes nothing does not rewrite it.
//
// Text form:
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Tamrok\Zemfa]
//   @="default value"
//   "Name"="text with \\ and \" escaped"
//   "N"=dword:00000001
//   "B"=hex:01,00
//   "X"=hex(2):41,00        (any other value type, kept as bytes)
// Import also takes "[-KEY]" (delete the key) and "Name"=- (delete the value), ";" comment
// lines, CRLF line ends and hex data continued over lines ending in "\". Strings may carry
// "\n" and "\r" escapes (written so, to keep line breaks of a value). Keys are found
// without regard to ASCII case and keep the case they were created with; an export
// (FormatRegistryText) lists them sorted, as the system's registry does, the file keeps
// its own order; values keep their creation order.
#pragma once

#include "rtl/SysUtils.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zemfa {

ZEMFA_EXCEPTION_CLASS(ERegistryException, Exception);

// Value types as the system's registry numbers them.
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

struct TRegValue {
    String Name; // empty: the key's default value
    uint32_t Type = REG_SZ;
    // Raw data: the text of a string (no terminator), 4 little-endian bytes of a dword.
    String Data;
};

// Orders key names by their ASCII upper case, the registry's own order.
struct TRegNameLess {
    bool operator()(const String& A, const String& B) const { return CompareText(A, B) < 0; }
};

// A section as the file spelled it: its header line, each value's lines (with the
// comment and blank lines in front of them) and what follows its last value. A section
// written back puts out these bytes for every value that is still as it was read.
struct TRegSpelling {
    String Head;
    std::vector<TRegValue> Values; // as read
    std::vector<String> Texts;     // the lines of each of Values
    String Tail;
};

class TRegKey {
public:
    explicit TRegKey(String Name) : FName(std::move(Name)) {}

    const String& Name() const { return FName; }
    const std::vector<TRegValue>& Values() const { return FValues; }
    const std::map<String, std::unique_ptr<TRegKey>, TRegNameLess>& SubKeys() const {
        return FSubKeys;
    }

    TRegKey* FindSubKey(const String& Name) const;
    // The existing sub key of that name, or a new one named as given.
    TRegKey& AddSubKey(const String& Name);
    bool DeleteSubKey(const String& Name);

    const TRegValue* FindValue(const String& Name) const;
    // The place of the key's section in the file it was read from (1 first), 0 for a
    // key made since: a file written back keeps the order of its sections.
    uint32_t Order() const { return FOrder; }
    void SetOrder(uint32_t Value) { FOrder = Value; }
    // The key's path as the file's section header spelled it (empty for a new key).
    const String& Section() const { return FSection; }
    void SetSection(const String& Value) { FSection = Value; }
    // The section's text in the file it was read from; nothing for a key made since.
    const std::optional<TRegSpelling>& Spelling() const { return FSpelling; }
    std::optional<TRegSpelling>& Spelling() { return FSpelling; }
    // Replaces the data of an existing value in its place, else appends.
    void SetValue(TRegValue Value);
    bool DeleteValue(const String& Name);

private:
    void IndexValues();

    String FName;
    uint32_t FOrder = 0;
    String FSection;
    std::optional<TRegSpelling> FSpelling;
    std::vector<TRegValue> FValues;
    // Position of each value by name, so loading a large key stays linear.
    std::map<String, size_t, TRegNameLess> FValueIndex;
    std::map<String, std::unique_ptr<TRegKey>, TRegNameLess> FSubKeys;
};

// A whole registry: the hives (HKEY_CURRENT_USER, ...) are the sub keys of Root.
struct TRegTree {
    TRegKey Root{String()};
    // The line break of the file it was read from, which a file written back keeps.
    String LineBreak = "\n";
    // The text in front of the first section of that file ("REGEDIT4" and blank lines);
    // empty when the sections' spellings are not kept (a key the file named twice).
    String Preamble;

    // The key at Path ("HKEY_CURRENT_USER\Software\X"; HKCU, HKLM, HKCR, HKU and HKCC
    // abbreviate the hives), or nullptr.
    TRegKey* Find(const String& Path) const;
    TRegKey& Create(const String& Path);
    bool Delete(const String& Path);
};

// The hive's canonical name for a full or abbreviated one ("hkcu" -> "HKEY_CURRENT_USER");
// empty when the text names no hive.
String CanonicalHiveName(std::string_view Name);
// Splits "HIVE\a\b" into its canonical hive and key parts; raises ERegistryException for
// an unknown hive, a path with no key below the hive, or an empty part.
std::vector<String> SplitRegistryPath(const String& Path);

// Applies the sections of a REGEDIT4 text to Tree. Source names the text in errors
// ("<source>:<line>: <problem>").
void MergeRegistryText(TRegTree& Tree, std::string_view Text, const String& Source);
TRegTree ParseRegistryText(std::string_view Text, const String& Source);
// The canonical text of the tree, or of the key at SubTree and everything below it.
// A key gets a section when it has values or no sub keys (the others are implied by
// their sub keys). Raises ERegistryException when SubTree does not exist.
String FormatRegistryText(const TRegTree& Tree, const String& SubTree = String());

class TRegistryFile {
public:
    explicit TRegistryFile(String FileName);

    // ZEMFA_REGISTRY, else $XDG_CONFIG_HOME/zemfa/registry.reg.
    static String DefaultFileName();

    const String& FileName() const { return FFileName; }
    // The current content; a missing file is an empty registry.
    TRegTree Load() const;
    // A locked read-modify-write; nothing is written when Change throws or returns false.
    void Modify(const std::function<bool(TRegTree&)>& Change) const;

    // Removes the temporary file that a writer killed before its rename left; one of a
    // writer at work stays.
    void RemoveLeftoverTemporary() const;

    // Tests: called after the temporary file is complete, before the rename.
    static void SetBeforeRenameHook(std::function<void()> Hook);

private:
    String FFileName;
};

} // namespace zemfa
