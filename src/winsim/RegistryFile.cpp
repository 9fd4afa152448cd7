/*
 * Keeps a tree of registry hives, keys and values in a REGEDIT-style text file. Load passes the
 * file's text to TRegTextReader, which fills a TRegTree; Modify takes a lock, loads, lets the
 * caller change the tree, formats it and renames a new file over the old one. When reading into an
 * empty tree, the reader also stores the original bytes of sections and values in the keys, and
 * FormatFileText reuses them for what did not change. FormatRegistryText writes a plain export
 * that ignores this stored layout. Tree paths go through SplitRegistryPath, which turns short hive
 * names into long ones.
 */
#include "winsim/RegistryFile.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zemfa {

namespace {

// Both headers are accepted on reading; this one is written whenever the tree has no preamble of
// its own to put back.
constexpr std::string_view RegHeader = "REGEDIT4";
constexpr std::string_view RegHeader5 = "Windows Registry Editor Version 5.00";

struct THiveName {
    const char* Name;
    const char* Short;
};
// Name is the form stored in the tree and written out, Short is accepted on input only.
constexpr THiveName Hives[] = {{"HKEY_CLASSES_ROOT", "HKCR"},
                               {"HKEY_CURRENT_USER", "HKCU"},
                               {"HKEY_LOCAL_MACHINE", "HKLM"},
                               {"HKEY_USERS", "HKU"},
                               {"HKEY_CURRENT_CONFIG", "HKCC"}};

// ---- reading the text form ----

class TRegTextReader {
public:
    // The reader keeps a view of Text and a reference to Source, so both must outlive it.
    TRegTextReader(TRegTree& Tree, std::string_view Text, const String& Source)
        : FTree(Tree), FText(Text), FSource(Source), FRecordLayout(Tree.Root.SubKeys().empty()) {}

    void Run();

private:
    // Puts the source and the number of the line read last in front of the problem. For continued
    // hex data that is the last line joined, not the one the value began on.
    [[noreturn]] void Fail(const String& Problem) const {
        throw ERegistryException(FSource + ":" + IntToStr(FLineNo) + ": " + Problem);
    }
    bool NextLine(String& Line);
    void ReadSection(const String& Line);
    void ReadValueLine(String Line);
    String ReadQuoted(const String& Line, size_t& Pos) const;
    String ReadHexBytes(String Text);
    void ApplyValue(TRegValue Value);

    TRegTree& FTree;
    std::string_view FText;
    const String& FSource;
    size_t FPos = 0;
    int32_t FLineNo = 0;
    // Sections recorded so far. The first one gets order 1, because order 0 marks a key that has
    // had no section line of its own.
    uint32_t FSections = 0;
    // A file read into an empty tree: its layout is what the tree is written back in.
    bool FRecordLayout;
    // The key that value lines go to: null before the first section and after a section that
    // deletes a key.
    TRegKey* FKey = nullptr;
    bool FInDeletedKey = false;
    // Where the text not yet given to a section or value begins.
    size_t FPending = 0;
    // Set when the text deletes something or spells a key twice. The stored bytes would then no
    // longer match the tree, so Run drops them at the end.
    bool FSpellingLost = false;

    void EndSpelling(size_t LineStart);
    size_t LeadStart(size_t LineStart) const;
    void ForgetSpellings(TRegKey& Key);
};

// A blank line right in front of a section line is that section's own: a section
// written anew gets one, so taking it away with the section leaves the text before.
size_t TRegTextReader::LeadStart(size_t LineStart) const {
    // Nothing lies between the last text handed out and this line, so there is no blank line to
    // claim.
    if (LineStart < FPending + 1) return LineStart;
    // The character at LineStart - 1 ends the previous line, so the search for that line's own
    // start begins one before it. In "REGEDIT4\n\n[HKCU\A]" the section is at 10, the break found
    // is at 8, and the blank line at 9 is returned as the start.
    const size_t Break = LineStart >= 2 ? FText.rfind('\n', LineStart - 2) : std::string_view::npos;
    const size_t From = Break == std::string_view::npos || Break < FPending ? FPending : Break + 1;
    const std::string_view Line = FText.substr(From, LineStart - From);
    return Line.find_first_not_of(" \t\r\n") == std::string_view::npos ? From : LineStart;
}

// The text since the last section or value goes to the key read last.
void TRegTextReader::EndSpelling(size_t LineStart) {
    if (!FRecordLayout) return;
    // This must run before ReadSection moves FKey on, or the trailing text would land in the next
    // key.
    if (FKey && FKey->Spelling())
        FKey->Spelling()->Tail = String(FText.substr(FPending, LineStart - FPending));
    FPending = LineStart;
}

// Drops only the stored bytes. Order and section name stay, so the sections are still written in
// the order of the file.
void TRegTextReader::ForgetSpellings(TRegKey& Key) {
    Key.Spelling().reset();
    for (const auto& [name, sub] : Key.SubKeys())
        ForgetSpellings(*sub);
}

bool TRegTextReader::NextLine(String& Line) {
    if (FPos >= FText.size()) return false;
    size_t end = FText.find('\n', FPos);
    if (end == std::string_view::npos) end = FText.size();
    Line = String(FText.substr(FPos, end - FPos));
    // For a last line without a line break this is one past the end of the text, which is why
    // users of FPos as an offset cap it with the text's size.
    FPos = end + 1;
    ++FLineNo;
    // Trailing blanks go too, so a line of blanks counts as empty and a closing "]" or a
    // continuing backslash is found at the very end.
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ' || Line.back() == '\t'))
        Line.pop_back();
    return true;
}

void TRegTextReader::Run() {
    String line;
    // An empty or blank text is an empty registry, not a missing header. Load relies on this for a
    // file that does not exist yet.
    if (Trim(FText).empty()) return;
    const size_t Break = FText.find('\n');
    // The first line decides for the whole file: if it ends in "\r\n", newly written lines do as
    // well.
    if (FRecordLayout && Break != std::string_view::npos && Break > 0 && FText[Break - 1] == '\r')
        FTree.LineBreak = "\r\n";
    while (NextLine(line) && line.empty()) {
    }
    // The UTF-8 byte order mark is removed from this copy only. It stays in the preamble, which is
    // cut from the original text.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (line != RegHeader && line != RegHeader5)
        Fail("the file does not start with \"" + String(RegHeader) + "\"");
    // LineStart is taken from FPos after the body has run, so the continuation lines that
    // ReadHexBytes consumed are not seen again here.
    for (size_t LineStart = FPos; NextLine(line); LineStart = FPos) {
        size_t start = line.find_first_not_of(" \t");
        // Comments and blank lines are not marked as used: FPending stays before them, so they
        // travel with the value that follows or end up in a section's head or tail.
        if (start == String::npos || line[start] == ';') continue;
        line.erase(0, start);
        if (line[0] == '[') {
            const size_t Lead = LeadStart(LineStart);
            // The text in front of the first section, header and comments included, is kept as it
            // stands.
            if (FRecordLayout && FSections == 0) FTree.Preamble = String(FText.substr(0, Lead));
            EndSpelling(Lead);
            ReadSection(line);
            const size_t End = std::min(FPos, FText.size());
            if (FRecordLayout && FKey && FKey->Spelling())
                FKey->Spelling()->Head = String(FText.substr(Lead, End - Lead));
            FPending = End;
        } else {
            ReadValueLine(line);
        }
    }
    EndSpelling(FText.size());
    if (FSpellingLost) {
        FTree.Preamble.clear();
        ForgetSpellings(FTree.Root);
    }
}

// Makes the named key the current one, creating it and its parents when needed. With a "-" after
// the bracket it deletes the key instead, and the value lines that follow are skipped until the
// next section.
void TRegTextReader::ReadSection(const String& Line) {
    if (Line.back() != ']') Fail("a key line must end with \"]\": " + Line);
    bool remove = Line.size() > 1 && Line[1] == '-';
    String path = Line.substr(remove ? 2 : 1, Line.size() - (remove ? 3 : 2));
    try {
        // The parts are not used here. Splitting first turns a bad path into an error with the
        // source and line number, which the one raised by Create or Delete would lack.
        SplitRegistryPath(path);
    } catch (const ERegistryException& e) {
        Fail(e.Message());
    }
    FInDeletedKey = remove;
    if (remove) {
        FTree.Delete(path);
        // The deleted key may be the current one or a parent of it, so the old pointer must not be
        // kept.
        FKey = nullptr;
        FSpellingLost = FSpellingLost || FRecordLayout;
    } else {
        FKey = &FTree.Create(path);
        // Order 0 also holds for a parent that Create made on the way to a deeper key. Such a key
        // takes its place in the order when its own section line comes.
        if (FRecordLayout && FKey->Order() == 0) {
            FKey->SetOrder(++FSections);
            FKey->SetSection(path);
            FKey->Spelling().emplace();
        } else if (FRecordLayout) {
            // A key spelled twice is written back as one section.
            FSpellingLost = true;
        }
    }
}

// Pos must be at the opening quote and is left just after the closing one, so the caller can check
// what follows. Escapes are undone on the way: "C:\\a" in the file yields C:\a.
String TRegTextReader::ReadQuoted(const String& Line, size_t& Pos) const {
    String text;
    for (++Pos; Pos < Line.size(); ++Pos) {
        char c = Line[Pos];
        if (c == '"') {
            ++Pos;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character escapes nothing, so the text counts as unclosed.
        if (++Pos >= Line.size()) break;
        switch (Line[Pos]) {
        case '\\':
        case '"':
            text += Line[Pos];
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            Fail(String("unknown escape \"\\") + Line[Pos] + "\" in a quoted text");
        }
    }
    Fail("a quoted text has no closing quote");
}

// Turns "01,ff" into two bytes and takes further lines from the reader when the data is continued.
// Empty data is allowed and gives no bytes.
String TRegTextReader::ReadHexBytes(String Text) {
    // Long data continues on the next line after a trailing backslash.
    while (!Text.empty() && Text.back() == '\\') {
        Text.pop_back();
        String next;
        if (!NextLine(next)) Fail("the hex data continues past the end of the file");
        Text += Trim(next);
    }
    String bytes;
    if (Trim(Text).empty()) return bytes;
    size_t pos = 0;
    // The "<=" lets the loop see the empty item after a trailing comma, so "01," is refused
    // instead of being read as one byte.
    while (pos <= Text.size()) {
        size_t comma = Text.find(',', pos);
        String item = Trim(Text.substr(pos, comma == String::npos ? String::npos : comma - pos));
        bool valid = !item.empty() && item.size() <= 2 &&
                     item.find_first_not_of("0123456789abcdefABCDEF") == String::npos;
        if (!valid) Fail("\"" + item + "\" is not a hex byte");
        bytes += static_cast<char>(std::stoi(item, nullptr, 16));
        if (comma == String::npos) break;
        pos = comma + 1;
    }
    return bytes;
}

// Parses a line of the form name=data and stores the value in the current key. Blanks around the
// "=" are not accepted. The form of the data selects the type: quoted text, "dword:", "hex:" or
// "hex(type):", with the type in hex digits.
void TRegTextReader::ReadValueLine(String Line) {
    if (FInDeletedKey) return;
    if (!FKey) Fail("a value line before the first key line");
    TRegValue value;
    size_t pos = 0;
    if (Line[0] == '@')
        pos = 1;
    else if (Line[0] == '"')
        value.Name = ReadQuoted(Line, pos);
    else
        Fail("a value line must start with a quoted name or \"@\": " + Line);
    if (pos >= Line.size() || Line[pos] != '=') Fail("\"=\" expected after the value's name");
    String data = Line.substr(pos + 1);
    // An unquoted "-" deletes the value, while a quoted one is ordinary text.
    if (data == "-") {
        FKey->DeleteValue(value.Name);
        FSpellingLost = FSpellingLost || FRecordLayout;
        return;
    }
    if (!data.empty() && data[0] == '"') {
        size_t end = 0;
        value.Type = REG_SZ;
        value.Data = ReadQuoted(data, end);
        if (end != data.size()) Fail("text after the closing quote of a value");
    } else if (data.rfind("dword:", 0) == 0) {
        String digits = data.substr(6);
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != String::npos)
            Fail("\"" + digits + "\" is not a double word (up to 8 hex digits)");
        uint32_t number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        value.Type = REG_DWORD;
        value.Data.resize(4);
        // The number is kept in the machine's own byte order, and FormatValue copies it back the
        // same way. On a little-endian machine "dword:0000000a" is stored as 0a 00 00 00.
        std::memcpy(value.Data.data(), &number, 4);
    } else if (data.rfind("hex:", 0) == 0) {
        value.Type = REG_BINARY;
        value.Data = ReadHexBytes(data.substr(4));
    } else if (data.rfind("hex(", 0) == 0 && data.find("):") != String::npos) {
        String type = data.substr(4, data.find("):") - 4);
        if (type.empty() || type.size() > 8 ||
            type.find_first_not_of("0123456789abcdefABCDEF") != String::npos)
            Fail("\"" + type + "\" is not a value type");
        value.Type = static_cast<uint32_t>(std::stoul(type, nullptr, 16));
        value.Data = ReadHexBytes(data.substr(data.find("):") + 2));
    } else {
        Fail("unknown value data: " + data);
    }
    // Values and Texts run in parallel: the same index gives a value as read and the bytes it was
    // written with, including comment lines in front of it. The copy has to be made before the
    // value is moved into the key.
    if (auto& Spelling = FKey->Spelling(); FRecordLayout && Spelling) {
        const size_t End = std::min(FPos, FText.size());
        Spelling->Values.push_back(value);
        Spelling->Texts.emplace_back(FText.substr(FPending, End - FPending));
        FPending = End;
    }
    FKey->SetValue(std::move(value));
}

// ---- writing the text form ----

String EscapeQuoted(const String& Text) {
    String out = "\"";
    for (char c : Text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

String HexBytes(const String& Data) {
    static const char* digits = "0123456789abcdef";
    String out;
    for (size_t i = 0; i < Data.size(); ++i) {
        // Without the cast, a byte from 80 up could be negative where char is signed and would
        // index outside the digits.
        auto byte = static_cast<uint8_t>(Data[i]);
        if (i > 0) out += ',';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Picks a form that ReadValueLine turns back into the same type and bytes. The short forms are
// used only when they lose nothing: a string holding a zero byte, or a double word not 4 bytes
// long, is written as "hex(type):".
String FormatValue(const TRegValue& Value) {
    String line = Value.Name.empty() ? String("@") : EscapeQuoted(Value.Name);
    line += '=';
    if (Value.Type == REG_SZ && Value.Data.find('\0') == String::npos) {
        line += EscapeQuoted(Value.Data);
    } else if (Value.Type == REG_DWORD && Value.Data.size() == 4) {
        uint32_t number = 0;
        std::memcpy(&number, Value.Data.data(), 4);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        line += text;
    } else if (Value.Type == REG_BINARY) {
        line += "hex:" + HexBytes(Value.Data);
    } else {
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", Value.Type);
        line += type + HexBytes(Value.Data);
    }
    return line + "\n";
}

// Text written here ends its lines with "\n"; a file keeps its own line break.
String WithLineBreaks(const String& Text, const String& LineBreak) {
    if (LineBreak == "\n") return Text;
    String Converted;
    Converted.reserve(Text.size() + Text.size() / 16);
    // Escapes write line breaks inside values as "\n": every one here ends a line.
    for (char C : Text)
        Converted += C == '\n' ? LineBreak : String(1, C);
    return Converted;
}

// The name is compared as well, so a value counts as unchanged only with the name, type and data
// that were read.
bool SameValue(const TRegValue& A, const TRegValue& B) {
    return A.Name == B.Name && A.Type == B.Type && A.Data == B.Data;
}

// A section the file held: its own bytes for what did not change.
String SpelledSection(const TRegKey& Key, const TRegSpelling& Spelling, const String& LineBreak) {
    String Text = Spelling.Head;
    // The key's values lead, not the stored texts: a deleted value drops out with the comments in
    // front of it, a changed one is formatted anew in its place, and an added one comes before the
    // tail.
    for (const TRegValue& Value : Key.Values()) {
        const auto Read = std::find_if(Spelling.Values.begin(), Spelling.Values.end(),
                                       [&](const TRegValue& V) { return SameValue(V, Value); });
        Text += Read != Spelling.Values.end()
                    ? Spelling.Texts[static_cast<size_t>(Read - Spelling.Values.begin())]
                    : WithLineBreaks(FormatValue(Value), LineBreak);
    }
    return Text + Spelling.Tail;
}

// Each section of the key and its sub keys, with the place its key had in the file.
void CollectSections(const TRegKey& Key, const String& Path, const String& LineBreak,
                     std::vector<std::pair<uint32_t, String>>& Out) {
    // A key with sub keys but no values gets no section, since reading a sub key's path creates it
    // again. A key with neither gets an empty section, or it would be gone after the next load.
    if (!Key.Values().empty() || Key.SubKeys().empty()) {
        String Text;
        if (Key.Spelling()) {
            Text = SpelledSection(Key, *Key.Spelling(), LineBreak);
        } else {
            Text = "\n[" + (Key.Section().empty() ? Path : Key.Section()) + "]\n";
            for (const TRegValue& value : Key.Values())
                Text += FormatValue(value);
            Text = WithLineBreaks(Text, LineBreak);
        }
        // Keys without a place in the file get the highest number and so sort behind those that
        // were read.
        Out.emplace_back(Key.Order() == 0 ? UINT32_MAX : Key.Order(), std::move(Text));
    }
    for (const auto& [name, sub] : Key.SubKeys())
        CollectSections(*sub, Path + "\\" + sub->Name(), LineBreak, Out);
}

// The file's text: sections in the order the file had them, new keys after them.
String FormatFileText(const TRegTree& Tree) {
    std::vector<std::pair<uint32_t, String>> Sections;
    // Hives get no section of their own, because a path must name a key below the hive.
    for (const auto& [name, hive] : Tree.Root.SubKeys())
        for (const auto& [subName, sub] : hive->SubKeys())
            CollectSections(*sub, hive->Name() + "\\" + sub->Name(), Tree.LineBreak, Sections);
    // The sort has to be stable: new keys share one number and must keep the order in which the
    // tree was walked.
    std::stable_sort(Sections.begin(), Sections.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    String Out = Tree.Preamble.empty() ? WithLineBreaks(String(RegHeader) + "\n", Tree.LineBreak)
                                       : Tree.Preamble;
    for (const auto& Section : Sections)
        Out += Section.second;
    return Out;
}

// Writes the key and what lies below it for an export, parents before their sub keys. Stored
// spelling, comments and file order play no part.
void FormatKey(const TRegKey& Key, const String& Path, String& Out) {
    if (!Key.Values().empty() || Key.SubKeys().empty()) {
        Out += "\n[" + Path + "]\n";
        for (const TRegValue& value : Key.Values())
            Out += FormatValue(value);
    }
    for (const auto& [name, sub] : Key.SubKeys())
        FormatKey(*sub, Path + "\\" + sub->Name(), Out);
}

// ---- the file ----

std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}

std::function<void()>& BeforeRenameHook() {
    static std::function<void()> hook;
    return hook;
}

// Reads errno, so call it right after the system call that failed.
[[noreturn]] void FailFile(const String& What, const String& FileName) {
    throw ERegistryException("cannot " + What + " the registry file " + FileName + ": " +
                             std::strerror(errno));
}

// Owns one file descriptor and closes it on scope exit, also when an exception passes. A negative
// number means there is nothing to close.
class TFileHandle {
public:
    explicit TFileHandle(int Fd) : FFd(Fd) {}
    ~TFileHandle() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Fd() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// A missing file gives an empty text with Exists false. Other failures raise, since taking an
// unreadable registry for an empty one would let Modify replace it.
String ReadWholeFile(const String& FileName, bool& Exists) {
    TFileHandle file(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    Exists = file.Fd() >= 0;
    if (!Exists) {
        if (errno == ENOENT) return String();
        FailFile("open", FileName);
    }
    String text;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(file.Fd(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) FailFile("read", FileName);
        if (count == 0) break;
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

// Mode: the permission bits the file gets, or nothing for the default ones.
void WriteWholeFile(const String& FileName, const String& Text, std::optional<mode_t> Mode) {
    TFileHandle file(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Fd() < 0) FailFile("create", FileName);
    // The mode is set while the file is still empty, before any registry data is in it. Unlike the
    // mode given to open, fchmod is not reduced by the umask.
    if (Mode && ::fchmod(file.Fd(), *Mode) != 0) FailFile("set the mode of", FileName);
    size_t done = 0;
    while (done < Text.size()) {
        // A write may take fewer bytes than asked, so the loop continues from what was done.
        ssize_t count = ::write(file.Fd(), Text.data() + done, Text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) FailFile("write", FileName);
        done += static_cast<size_t>(count);
    }
    // The data must be on disk before the rename makes it the registry.
    if (::fsync(file.Fd()) != 0) FailFile("flush", FileName);
    // Release comes first so that the destructor does not close the same descriptor number again.
    if (::close(file.Release()) != 0) FailFile("close", FileName);
}

} // namespace

// ---- keys and values ----

TRegKey* TRegKey::FindSubKey(const String& Name) const {
    auto found = FSubKeys.find(Name);
    return found == FSubKeys.end() ? nullptr : found->second.get();
}

// Returns the existing key if there is one. Keys are held by pointer, so the reference stays valid
// while other keys are added and ends when this key or a parent is deleted.
TRegKey& TRegKey::AddSubKey(const String& Name) {
    if (TRegKey* existing = FindSubKey(Name)) return *existing;
    auto key = std::make_unique<TRegKey>(Name);
    TRegKey& result = *key;
    FSubKeys.emplace(Name, std::move(key));
    return result;
}

bool TRegKey::DeleteSubKey(const String& Name) {
    return FSubKeys.erase(Name) > 0;
}

// The result points into FValues, so the next SetValue or DeleteValue may invalidate it.
const TRegValue* TRegKey::FindValue(const String& Name) const {
    auto found = FValueIndex.find(Name);
    return found == FValueIndex.end() ? nullptr : &FValues[found->second];
}

// An existing value keeps its place and the spelling of its name, and only type and data are
// replaced. A new one goes to the end, which keeps the values in creation order.
void TRegKey::SetValue(TRegValue Value) {
    auto found = FValueIndex.find(Value.Name);
    if (found != FValueIndex.end()) {
        TRegValue& existing = FValues[found->second];
        existing.Type = Value.Type;
        existing.Data = std::move(Value.Data);
        return;
    }
    FValueIndex.emplace(Value.Name, FValues.size());
    FValues.push_back(std::move(Value));
}

bool TRegKey::DeleteValue(const String& Name) {
    auto found = FValueIndex.find(Name);
    if (found == FValueIndex.end()) return false;
    FValues.erase(FValues.begin() + static_cast<std::ptrdiff_t>(found->second));
    // Erasing moves the later values down by one, so their stored positions must be rebuilt.
    IndexValues();
    return true;
}

void TRegKey::IndexValues() {
    FValueIndex.clear();
    for (size_t i = 0; i < FValues.size(); ++i)
        FValueIndex.emplace(FValues[i].Name, i);
}

// ---- paths ----

String CanonicalHiveName(std::string_view Name) {
    for (const THiveName& hive : Hives)
        if (SameText(Name, hive.Name) || SameText(Name, hive.Short)) return hive.Name;
    return String();
}

// Splits "HKCU\Software\X" into "HKEY_CURRENT_USER", "Software" and "X". It raises for an unknown
// hive, a hive alone, an empty part (so also a trailing backslash) and control characters.
std::vector<String> SplitRegistryPath(const String& Path) {
    std::vector<String> parts;
    size_t pos = 0;
    for (;;) {
        size_t slash = Path.find('\\', pos);
        parts.push_back(Path.substr(pos, slash == String::npos ? String::npos : slash - pos));
        if (slash == String::npos) break;
        pos = slash + 1;
    }
    String hive = CanonicalHiveName(parts[0]);
    if (hive.empty()) throw ERegistryException("\"" + parts[0] + "\" is not a registry hive");
    parts[0] = hive;
    if (parts.size() < 2)
        throw ERegistryException("the registry path \"" + Path + "\" names no key below the hive");
    for (const String& part : parts) {
        if (part.empty())
            throw ERegistryException("the registry path \"" + Path + "\" has an empty key name");
        // A line break would end the key's line in the file.
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20)
                throw ERegistryException("the registry path \"" + Path +
                                         "\" has a control character");
    }
    return parts;
}

// Null when a part of the path does not exist, but a malformed path raises. The tree keeps
// ownership of the key.
TRegKey* TRegTree::Find(const String& Path) const {
    const TRegKey* key = &Root;
    for (const String& part : SplitRegistryPath(Path)) {
        key = key->FindSubKey(part);
        if (!key) return nullptr;
    }
    return const_cast<TRegKey*>(key);
}

TRegKey& TRegTree::Create(const String& Path) {
    TRegKey* key = &Root;
    for (const String& part : SplitRegistryPath(Path))
        key = &key->AddSubKey(part);
    return *key;
}

// Walks to the parent and removes the last part with everything below it. False when the key or
// one of its parents is missing; parents stay even if they are now empty.
bool TRegTree::Delete(const String& Path) {
    std::vector<String> parts = SplitRegistryPath(Path);
    TRegKey* key = &Root;
    for (size_t i = 0; i + 1 < parts.size() && key; ++i)
        key = key->FindSubKey(parts[i]);
    return key && key->DeleteSubKey(parts.back());
}

// ---- text ----

void MergeRegistryText(TRegTree& Tree, std::string_view Text, const String& Source) {
    TRegTextReader(Tree, Text, Source).Run();
}

TRegTree ParseRegistryText(std::string_view Text, const String& Source) {
    TRegTree tree;
    MergeRegistryText(tree, Text, Source);
    return tree;
}

// SubTree may be empty for the whole registry, a hive name, or a key path. A missing key raises,
// while a hive without keys gives just the header.
String FormatRegistryText(const TRegTree& Tree, const String& SubTree) {
    String out = String(RegHeader) + "\n";
    if (SubTree.empty()) {
        for (const auto& [name, hive] : Tree.Root.SubKeys())
            for (const auto& [subName, sub] : hive->SubKeys())
                FormatKey(*sub, hive->Name() + "\\" + sub->Name(), out);
        return out;
    }
    String hive = CanonicalHiveName(SubTree);
    if (!hive.empty()) {
        if (const TRegKey* root = Tree.Root.FindSubKey(hive))
            for (const auto& [subName, sub] : root->SubKeys())
                FormatKey(*sub, hive + "\\" + sub->Name(), out);
        return out;
    }
    std::vector<String> parts = SplitRegistryPath(SubTree);
    const TRegKey* key = &Tree.Root;
    String path;
    for (const String& part : parts) {
        key = key->FindSubKey(part);
        if (!key) throw ERegistryException("the registry has no key " + SubTree);
        // The path is built from the names in the tree, so the export shows the stored spelling
        // rather than the caller's.
        path += (path.empty() ? "" : "\\") + key->Name();
    }
    FormatKey(*key, path, out);
    return out;
}

// ---- the file ----

TRegistryFile::TRegistryFile(String FileName) : FFileName(std::move(FileName)) {
    if (FFileName.empty()) throw ERegistryException("the registry file name is empty");
}

String TRegistryFile::DefaultFileName() {
    // A variable that is set but empty counts as not set. With only HOME=/home/u the result is
    // /home/u/.config/zemfa/registry.reg.
    if (const char* name = std::getenv("ZEMFA_REGISTRY"); name && *name) return name;
    String config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = String(home) + "/.config";
    else
        throw ERegistryException("neither ZEMFA_REGISTRY, XDG_CONFIG_HOME nor HOME is set");
    return config + "/zemfa/registry.reg";
}

// Takes no lock: Modify replaces the file by a rename, so a reader gets either the old contents or
// the new, not a mixture.
TRegTree TRegistryFile::Load() const {
    bool exists = false;
    String text = ReadWholeFile(FFileName, exists);
    return ParseRegistryText(text, FFileName);
}

// Change returns false to leave the file alone, and an exception from it also leaves the file as
// it was. It must not call Modify for the same file: that call would wait for the lock held here.
void TRegistryFile::Modify(const std::function<bool(TRegTree&)>& Change) const {
    std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
    std::error_code ignored;
    // The error is not checked here because opening the lock file just below fails if the folder
    // is missing.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    // The lock is on a separate file because the rename puts a new file in the registry's place,
    // and a lock on the old one would not hold back writers opening the new one. Closing the
    // handle releases it.
    String lockName = FFileName + ".lock";
    TFileHandle lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (lock.Fd() < 0) FailFile("lock", lockName);
    while (::flock(lock.Fd(), LOCK_EX) != 0)
        if (errno != EINTR) FailFile("lock", lockName);

    // The load must come after the lock, or a change written by another process in between would
    // be lost.
    TRegTree tree = Load();
    // The file keeps the order of its sections, and a change that changes nothing
    // leaves it as it was written.
    const String before = FormatFileText(tree);
    if (!Change(tree)) return;
    String after = FormatFileText(tree);
    if (after == before) return;
    // The registry keeps its mode (a private file stays private).
    struct stat info {};
    std::optional<mode_t> mode;
    if (::stat(FFileName.c_str(), &info) == 0) mode = info.st_mode & 07777;
    String tempName = FFileName + ".tmp";
    WriteWholeFile(tempName, after, mode);
    {
        std::lock_guard guard(HookLock());
        // The hook runs with HookLock held, so it must not call SetBeforeRenameHook, which would
        // wait for the same mutex.
        if (BeforeRenameHook()) BeforeRenameHook()();
    }
    if (::rename(tempName.c_str(), FFileName.c_str()) != 0) FailFile("replace", FFileName);
}

void TRegistryFile::RemoveLeftoverTemporary() const {
    // A writer holds the lock while its temporary exists: a temporary found under the
    // lock is one that a writer killed before its rename left.
    String lockName = FFileName + ".lock";
    // The lock file is not created here, and LOCK_NB gives up at once when a writer is busy, whose
    // temporary must not be removed.
    TFileHandle lock(::open(lockName.c_str(), O_RDWR | O_CLOEXEC));
    if (lock.Fd() < 0 || ::flock(lock.Fd(), LOCK_EX | LOCK_NB) != 0) return;
    ::unlink((FFileName + ".tmp").c_str());
}

// An empty function switches the hook off. The call waits while a hook is running.
void TRegistryFile::SetBeforeRenameHook(std::function<void()> Hook) {
    std::lock_guard guard(HookLock());
    BeforeRenameHook() = std::move(Hook);
}

} // namespace zemfa
