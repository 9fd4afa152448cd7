/*
 * Loads, checks and saves the tool's configuration, one XML file with the preferences and a
 * section per personality. The service finds the folder, makes sure a file exists, and passes its
 * text through CheckWholeConfiguration before the parts read it; each part then reads the same
 * text for its own section. Saving goes the other way: WriteConfiguration collects the parts into
 * one document and ReplaceFile puts it in place in one step. If the file fails to load at start,
 * the defaults are used and FKeepBrokenFile blocks Save until SaveByUser or a good Load clears it.
 * A global reference gives other code access to the service.
 */
#include "vantor/VtrCfgIntf.h"

#include "foundation/XmlTextReader.h"
#include "foundation/XmlTextWriter.h"
#include "rtl/Encoding.h"
#include "rtl/SysUtils.h"
#include "vantor/VtrResources.h"
#include "vantor/VtrUtils.h"
#include "winsim/Registry.h"
#include "winsim/WinPaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zemfa {

namespace {

// stat follows links, so a link to a regular file counts as existing, while a folder of that name
// or a dangling link does not.
bool CfgFileExists(const String& FileName) {
    struct stat st {};
    return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes the temporary file unless it was renamed into place.
class TTempFileGuard {
public:
    explicit TTempFileGuard(String Name) : FName(std::move(Name)) {}
    ~TTempFileGuard() {
        if (!FName.empty()) ::unlink(FName.c_str());
    }
    // Two guards with the same name would both unlink it, and one of them might do so after the
    // other was released.
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;
    void Release() { FName.clear(); }

private:
    String FName;
};

// Where a chain of symbolic links ends (the name itself when it is no link).
String FollowLinks(String FileName) {
    // The limit ends a circle such as a -> b -> a, which would otherwise loop for good. A dangling
    // link yields the name it points to, so the file is created there.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(FileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return FileName;
        String target(size_t(PATH_MAX), '\0');
        const ssize_t length = ::readlink(FileName.c_str(), target.data(), target.size());
        if (length <= 0) return FileName;
        // readlink writes no terminating zero, so the length it returns is what cuts the buffer to
        // the name.
        target.resize(size_t(length));
        const size_t slash = FileName.rfind('/');
        // A relative target counts from the link's folder: "/cfg/a.xml" pointing to "../b.xml"
        // becomes "/cfg/../b.xml". A link name without a slash lies in the current directory,
        // where the target holds as it is.
        FileName = target[0] == '/' || slash == String::npos
                       ? target
                       : FileName.substr(0, slash + 1) + target;
    }
    return FileName;
}

// Writes through Fill into a new file beside FileName and renames it over FileName, so
// that readers see the old file or the whole new one, never a part. A link is written
// through, not replaced.
void ReplaceFile(const String& LinkName, const std::function<void(StreamWriter&)>& Fill) {
    const String FileName = FollowLinks(LinkName);
    // The temporary file lies in the target's folder because rename cannot move a file between
    // file systems. mkstemp replaces the six X in place, so pattern holds the real name
    // afterwards.
    String pattern = FileName + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", {FileName, String(std::strerror(errno))}));
    // The new file takes the old one's permissions (mkstemp makes it private).
    struct stat old {};
    ::fchmod(fd, ::stat(FileName.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644);
    ::close(fd);
    // From here on an exception, whether from Fill or from a failed rename, removes the temporary
    // file and leaves the old one as it was.
    TTempFileGuard guard(pattern);
    {
        // The inner block ends the writer's life before the rename, so that the text is out of its
        // buffers when the file takes its final name.
        StreamWriter writer(pattern, false);
        Fill(writer);
    }
    if (::rename(pattern.c_str(), FileName.c_str()) != 0)
        throw EWriteError(
            Format("Cannot replace file \"%s\". %s", {FileName, String(std::strerror(errno))}));
    guard.Release();
}

// An empty text counts as blank.
bool IsBlankText(const String& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; });
}

// The reader is lenient; the file must be well-formed, or a save would write back what
// the reader guessed. Checks the markup's tokens; nesting is ReadElementPaths' work.
class TXmlTokenCheck {
public:
    explicit TXmlTokenCheck(const String& Text) : FText(Text) {}

    // Each turn consumes at least one character or throws, so the loop ends. A "<!DOCTYPE" matches
    // none of the special openings and reaches StartTag, where "!" begins no name, so document
    // types are refused.
    void Run() {
        while (FPos < FText.size()) {
            if (FText[FPos] != '<') {
                Text();
            } else if (Skip("<?")) {
                SkipPast("?>", "An unclosed declaration");
            } else if (Skip("<!--")) {
                SkipPast("-->", "An unclosed comment");
            } else if (Skip("<![CDATA[")) {
                SkipPast("]]>", "An unclosed CDATA section");
            } else if (Skip("</")) {
                Name();
                Blanks();
                Expect('>');
            } else {
                ++FPos;
                StartTag();
            }
        }
    }

private:
    const String& FText;
    size_t FPos = 0;

    [[noreturn]] void Fail(const String& What) const {
        throw XmlException(What + " at offset " + std::to_string(FPos));
    }
    // The end of the text reads as a zero character, which matches no expected token; code that
    // must tell the end from a real zero compares FPos as well.
    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
    // Moves on only when the whole token matches. Near the end the compared piece is shorter than
    // the token and so differs from it.
    bool Skip(const char* Token) {
        const size_t Len = std::strlen(Token);
        if (FText.compare(FPos, Len, Token) != 0) return false;
        FPos += Len;
        return true;
    }
    void SkipPast(const char* Token, const char* Message) {
        const size_t At = FText.find(Token, FPos);
        if (At == String::npos) Fail(Message);
        FPos = At + std::strlen(Token);
    }
    void Expect(char C) {
        if (Peek() != C) Fail(String("Expected '") + C + "'");
        ++FPos;
    }
    bool Blanks() {
        const size_t Begin = FPos;
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')
            ++FPos;
        return FPos > Begin;
    }
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted without decoding.
    // Digits, "-" and "." may follow but not begin a name: "a1" passes, "1a" does not.
    static bool NameByte(uint8_t B, bool First) {
        if (std::isalpha(B) || B == '_' || B == ':' || B >= 0x80) return true;
        return !First && (std::isdigit(B) || B == '-' || B == '.');
    }
    String Name() {
        const size_t Begin = FPos;
        while (FPos < FText.size() && NameByte(uint8_t(FText[FPos]), FPos == Begin))
            ++FPos;
        if (FPos == Begin) Fail("A name expected");
        return FText.substr(Begin, FPos - Begin);
    }
    // "&amp;" and the other four the XML defines (the file declares none of its own),
    // "&#10;" or "&#xA;" of a character XML allows.
    void Reference() {
        ++FPos;
        // "#x" has to be tried before "#", which would match it too and leave the "x" to be read
        // as a decimal digit.
        if (Skip("#x")) {
            CharacterCode(true);
        } else if (Skip("#")) {
            CharacterCode(false);
        } else {
            const String Entity = Name();
            if (Entity != "amp" && Entity != "lt" && Entity != "gt" && Entity != "quot" &&
                Entity != "apos")
                Fail("An undefined entity &" + Entity + ";");
        }
        Expect(';');
    }
    void CharacterCode(bool Hex) {
        const size_t Begin = FPos;
        while (FPos < FText.size() &&
               (Hex ? std::isxdigit(uint8_t(FText[FPos])) : std::isdigit(uint8_t(FText[FPos]))))
            ++FPos;
        // At most eight digits keep std::stoul within the range of a 32-bit unsigned long, so it
        // cannot throw; at least one keeps it from getting an empty string.
        if (FPos == Begin || FPos - Begin > 8) Fail("A bad character reference");
        const unsigned long Code =
            std::stoul(FText.substr(Begin, FPos - Begin), nullptr, Hex ? 16 : 10);
        // "&#x41;" gives 65 and passes. "&#0;" fails, and so does "&#xD800;", as the surrogates
        // D800 to DFFF are no characters.
        const bool Allowed =
            Code == 0x9 || Code == 0xA || Code == 0xD || (Code >= 0x20 && Code <= 0xD7FF) ||
            (Code >= 0xE000 && Code <= 0xFFFD) || (Code >= 0x10000 && Code <= 0x10FFFF);
        if (!Allowed) Fail("A reference to a character XML does not allow");
    }
    void Text() {
        while (FPos < FText.size() && FText[FPos] != '<') {
            if (FText[FPos] == '&')
                Reference();
            else
                ++FPos;
        }
    }
    void StartTag() {
        Name();
        std::set<String> Seen;
        for (;;) {
            // The blank is noted before the end of the tag is tested, since it is required only
            // before another attribute: <a b="1"/> is accepted, <a b="1"c="2"> is not.
            const bool Separated = Blanks();
            if (Skip("/>") || Skip(">")) return;
            if (!Separated) Fail("Attributes need a blank between them");
            // insert reports false for a name already in the set, which is kept per tag.
            if (!Seen.insert(Name()).second) Fail("A duplicate attribute");
            Blanks();
            Expect('=');
            Blanks();
            AttributeValue();
        }
    }
    void AttributeValue() {
        const char Quote = Peek();
        if (Quote != '"' && Quote != '\'') Fail("A quoted value expected");
        ++FPos;
        // Only the quote that opened the value ends it, so the other kind may stand inside. The
        // end of the text also differs from Quote and is caught by the size test in the loop.
        while (Peek() != Quote) {
            if (FPos >= FText.size() || Peek() == '<') Fail("A bad attribute value");
            if (Peek() == '&')
                Reference();
            else
                ++FPos;
        }
        ++FPos;
    }
};

// The element paths ("Vantor/Preferences") down to a personality's sections; raises
// XmlException unless the text is one closed root element and nothing else.
std::set<String> ReadElementPaths(const String& XmlText) {
    // The tokens are checked first because the reader used below accepts broken markup without
    // complaint.
    TXmlTokenCheck(XmlText).Run();
    // Four levels reach "Vantor/CustomizeSection/<personality>/DatasetSection". Deeper elements
    // still go on the path, so that their end tags are matched, but are not recorded.
    constexpr size_t Depth = 4;
    XmlTextReader reader(XmlText, true);
    std::vector<String> path;
    std::set<String> found;
    bool rootClosed = false;
    // The root is closed once the path runs empty; from then on another start tag is a second
    // root.
    auto leave = [&] {
        path.pop_back();
        rootClosed = path.empty();
    };
    while (reader.Read()) {
        const XmlNodeType type = reader.GetNodeType();
        if (type == ntStartElement || type == ntClosedElement) {
            if (rootClosed) throw XmlException("A second root element: " + reader.GetName());
            path.push_back(reader.GetName());
            if (path.size() <= Depth) {
                String joined = path.front();
                for (size_t i = 1; i < path.size(); ++i)
                    joined += "/" + path[i];
                found.insert(joined);
            }
            // An element closed in its own tag has no end tag to follow, so it leaves the path at
            // once.
            if (type == ntClosedElement) leave();
        } else if (type == ntEndElement) {
            // The test for an empty path also protects back and pop_back, which need an element.
            if (path.empty() || path.back() != reader.GetName())
                throw XmlException("Unexpected end tag: " + reader.GetName());
            leave();
        } else if (type == ntText && path.empty() && !IsBlankText(reader.GetValue())) {
            throw XmlException("Text outside the root element");
        }
    }
    // Also catches a text without elements, such as an empty file.
    if (!rootClosed) throw XmlException("The text ends before its root element does");
    return found;
}

// The preferences whose values are read as a choice: a value outside it is a broken
// file, not a setting to guess at.
void CheckPreferenceValues(const String& XmlText) {
    // Needs a text that ReadElementPaths has accepted, as end tags are popped here without
    // comparing names. Closed elements are not pushed, since they hold no text and bring no end
    // tag.
    XmlTextReader reader(XmlText, true);
    std::vector<String> path;
    while (reader.Read()) {
        const XmlNodeType type = reader.GetNodeType();
        if (type == ntStartElement) {
            path.push_back(reader.GetName());
        } else if (type == ntEndElement && !path.empty()) {
            path.pop_back();
        } else if (type == ntText && path.size() == 3 && path[1] == "Preferences" &&
                   path[2] == "GroupMode") {
            const String value = reader.GetValue();
            if (value != "0" && value != "1" && value != "2")
                throw XmlException("GroupMode " + value + " is no grouping (0, 1 or 2)");
        }
    }
}

// Raises XmlException unless the text holds a whole configuration: the root, the
// preferences and each personality's dataset and field sections.
void CheckWholeConfiguration(const String& XmlText) {
    const std::set<String> found = ReadElementPaths(XmlText);
    // The list grows with PersonalityCount: two personalities would make 3 + 2 * 2 = 7 required
    // paths. Values are looked at only once the structure is known to be complete.
    std::vector<String> needed = {"Vantor", "Vantor/Preferences", "Vantor/CustomizeSection"};
    for (int32_t i = 0; i < PersonalityCount; ++i) {
        const String section = "Vantor/CustomizeSection/" + PersonalityName(TPersonality(i));
        needed.push_back(section + "/DatasetSection");
        needed.push_back(section + "/FieldSection");
    }
    for (const String& path : needed)
        if (found.count(path) == 0) throw XmlException("Not a whole configuration: no " + path);
    CheckPreferenceValues(XmlText);
}

bool IsStartTag(const XmlTextReader& Reader) {
    return Reader.GetNodeType() == ntStartElement || Reader.GetNodeType() == ntClosedElement;
}

} // namespace

// ---- TVtrPreferences ----

String TVtrPreferences::GetValueByName(const String& Name) const {
    return FParamList.Values(Name);
}

void TVtrPreferences::SetValueByName(const String& Name, const String& Value) {
    FParamList.SetValues(Name, Value);
    NoteChange();
    FModified = true;
}

// Keeps the debug flag in step with the list, so it has to run after a change to FParamList.
// "true" in any case switches it on; a missing or other value switches it off.
void TVtrPreferences::NoteChange() {
    FDebugMode = SameText(GetValueByName("DebugMode"), "True");
}

void TVtrPreferences::Load() {
    InternalLoad(FConfigurationService.ReadConfigText());
}

void TVtrPreferences::LoadDefault() {
    InternalLoad(VtrResourceText(ResDefaultConfig));
    // Set after InternalLoad, which clears the flag: defaults taken over the user's values are a
    // change still to be saved.
    FModified = true;
}

void TVtrPreferences::InternalLoad(const String& XmlText) {
    // Cleared first, so that values missing from the new text do not survive from the old one.
    FParamList.Clear();
    // The kept flag follows the list also when a bad text stops the read half-way.
    try {
        ReadPreferences(XmlText);
    } catch (...) {
        NoteChange();
        throw;
    }
    NoteChange();
    FModified = false;
}

void TVtrPreferences::ReadPreferences(const String& XmlText) {
    XmlTextReader reader(XmlText, true);
    bool inSection = false;
    while (reader.Read()) {
        if (!inSection) {
            inSection = IsStartTag(reader) && reader.GetName() == "Preferences";
            continue;
        }
        if (reader.GetNodeType() == ntEndElement && reader.GetName() == "Preferences") break;
        if (reader.GetNodeType() != ntStartElement) continue;
        const String name = reader.GetName();
        // The value is expected directly behind the start tag. An element with no text there adds
        // no entry to the list.
        if (!reader.Read()) break;
        if (reader.GetNodeType() != ntText) continue;
        // A scan of all forms is a command's state, never a setting that survives.
        FParamList.Add(name + "=" +
                       (SameText(name, "ScanAllForms") ? String("False") : reader.GetValue()));
    }
}

void TVtrPreferences::InternalSave(XmlTextWriter& Writer) {
    Writer.WriteStartElement("Preferences");
    for (int32_t i = 0; i < FParamList.Count(); ++i) {
        const String name = FParamList.Names(i);
        // A name that cannot be an element name is left out, as it would make the whole file
        // unreadable for the next load.
        if (IsXmlName(name)) Writer.WriteElementString(name, FParamList.ValueFromIndex(i));
    }
    Writer.WriteFullEndElement();
    FModified = false;
}

// ---- TVtrConfigurationService ----

TVtrConfigurationService::TVtrConfigurationService() {
    // The parts must exist before EnsureConfigFile, which fills them with the defaults when it has
    // to write a new file.
    FindConfigFilePath();
    CreateParts();
    // A new file holds the defaults, which memory holds already.
    if (!EnsureConfigFile()) return;
    try {
        Load();
    } catch (const std::exception& e) {
        // The bad file stays untouched until the user saves; the tool works on defaults.
        TVtrUtils::AddLogMessage("TVtrConfigurationService.Load - failed!");
        TVtrUtils::AddLogMessage(String("Exception.Message is '") + e.what() + "'");
        // Replaces whatever a load that failed half-way has left in the parts.
        LoadDefaultContent();
        FKeepBrokenFile = true;
    }
}

// Neither reads nor creates a configuration file; the path is still determined, so that a later
// Save has a target.
TVtrConfigurationService::TVtrConfigurationService(TDefaultsInMemory) {
    FindConfigFilePath();
    CreateParts();
    LoadDefaultContent();
}

void TVtrConfigurationService::CreateParts() {
    FPreferences = std::make_unique<TVtrPreferences>(*this);
    for (int32_t i = 0; i < PersonalityCount; ++i)
        FPersonalityList[size_t(i)] = std::make_unique<TVtrPersonality>(*this, TPersonality(i));
}

void TVtrConfigurationService::LoadDefaultContent() {
    FPreferences->InternalLoad(VtrResourceText(ResDefaultConfig));
    for (auto& personality : FPersonalityList)
        personality->InternalLoad(VtrResourceText(ResDefaultConfig));
    // The defaults as the file written of them loads them: memory and file agree from
    // the first start on (a group the content leaves out loads as an empty one).
    const String written = SaveToText();
    // The parts are loaded a second time, now from their own output, which also leaves the
    // preferences marked as unmodified.
    FPreferences->InternalLoad(written);
    for (auto& personality : FPersonalityList)
        personality->InternalLoad(written);
}

// The folder comes from the registry value "ConfigFilePath" of the current user. A missing key, an
// empty value or a registry that cannot be read leads to the program folder, so startup does not
// depend on the registry.
void TVtrConfigurationService::FindConfigFilePath() {
    String folder;
    try {
        const String& registryFile = VtrEnvironment().RegistryFileName;
        TRegistry registry = registryFile.empty() ? TRegistry() : TRegistry(registryFile);
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (registry.OpenKeyReadOnly(CurrentIDEInfo().VtrManRegistryKey))
            folder = registry.ReadString("ConfigFilePath");
    } catch (const std::exception& e) {
        TVtrUtils::AddLogMessage(String("TVtrConfigurationService: registry not readable: ") +
                                 e.what());
        folder.clear();
    }
    // The value is a folder whether or not it ends with a delimiter.
    FConfigFilePath =
        folder.empty() ? VtrProgramFolder() : IncludeTrailingDelimiter(MapPath(folder));
}

// Returns true when a file was already there and still has to be loaded, false when it was just
// written from the defaults in memory.
bool TVtrConfigurationService::EnsureConfigFile() {
    if (CfgFileExists(ConfigFileName())) return true;
    LoadDefaultContent();
    // Written as every save writes it: the file has one format.
    const auto fill = [this](StreamWriter& Writer) { WriteConfiguration(Writer); };
    try {
        ReplaceFile(ConfigFileName(), fill);
    } catch (const std::exception& e) {
        TVtrUtils::AddLogMessage("TVtrConfigurationService: cannot create " + ConfigFileName() +
                                 ", using the current directory: " + e.what());
        // An empty path makes the file name relative to the current directory. A file found there
        // is loaded, not overwritten; if writing fails there too, the exception leaves the
        // constructor.
        FConfigFilePath.clear();
        if (CfgFileExists(ConfigFileName())) return true;
        ReplaceFile(ConfigFileName(), fill);
    }
    return false;
}

String TVtrConfigurationService::ReadConfigText() const {
    // Binary mode keeps the bytes as they are. An empty file gives an empty text, which
    // CheckWholeConfiguration then refuses.
    std::ifstream in(ConfigFileName(), std::ios::binary);
    if (!in) throw EFOpenError(Format("Cannot open file \"%s\"", {ConfigFileName()}));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TVtrConfigurationService::Load() {
    const String text = ReadConfigText();
    // Checked before the first part is touched, so a refused file leaves the settings in memory as
    // they were.
    CheckWholeConfiguration(text);
    FPreferences->InternalLoad(text);
    for (auto& personality : FPersonalityList)
        personality->InternalLoad(text);
    // Reached only when each part has loaded; after an exception the broken file stays protected.
    FKeepBrokenFile = false;
}

// Resets the preferences and the active personality; the other personalities keep their settings.
void TVtrConfigurationService::LoadDefault() {
    GetCurrentPersonality().LoadDefault();
    FPreferences->LoadDefault();
}

void TVtrConfigurationService::SaveByUser() {
    // The user's explicit save is the consent to overwrite a file that did not load, so the block
    // is lifted before Save tests it.
    FKeepBrokenFile = false;
    Save();
}

void TVtrConfigurationService::Save() {
    // Returns without an exception, so the log is the only sign that nothing was written.
    if (FKeepBrokenFile) {
        TVtrUtils::AddLogMessage("TVtrConfigurationService.Save - " + ConfigFileName() +
                                 " did not load and is kept until saved from the options");
        return;
    }
    ReplaceFile(ConfigFileName(), [this](StreamWriter& Stream) { WriteConfiguration(Stream); });
}

// Shared by Save, EnsureConfigFile and SaveToText, so that file and text have the same layout. The
// element names must match the paths CheckWholeConfiguration requires, or the output could not be
// loaded again.
void TVtrConfigurationService::WriteConfiguration(StreamWriter& Stream) const {
    XmlTextWriter writer(Stream);
    writer.SetFormatting(fmtIndented);
    writer.SetIndentation(2);
    writer.SetIndentChar(u' ');
    writer.WriteStartElement("Vantor");
    FPreferences->InternalSave(writer);
    writer.WriteStartElement("CustomizeSection");
    for (auto& personality : FPersonalityList)
        personality->InternalSave(writer);
    writer.WriteFullEndElement();
    writer.WriteFullEndElement();
    writer.Close();
}

String TVtrConfigurationService::SaveToText() const {
    TMemoryStream stream;
    {
        // The block destroys the writer before the stream is read, so that buffered text is not
        // missing from the result.
        StreamWriter writer(stream, TEncoding::UTF8());
        WriteConfiguration(writer);
    }
    return String(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Same check and order as Load, but FKeepBrokenFile stays as it is: a text from elsewhere says
// nothing about the file on disk.
void TVtrConfigurationService::LoadFromText(const String& Text) {
    CheckWholeConfiguration(Text);
    FPreferences->InternalLoad(Text);
    for (auto& personality : FPersonalityList)
        personality->InternalLoad(Text);
}

// Looks at the preferences and the active personality only, so the answer can change when another
// personality becomes active.
bool TVtrConfigurationService::Modified() const {
    return FPersonalityList[FActivePersonality]->Modified() || FPreferences->Modified();
}

void TVtrConfigurationService::SetAcitvePersonality(int32_t Personality) {
    // The number is used as an index into FPersonalityList, so it must be in range before it is
    // stored.
    if (Personality < 0 || Personality >= PersonalityCount)
        throw EArgumentOutOfRangeException(Format("Unknown personality %d", {Personality}));
    FActivePersonality = TPersonality(Personality);
}

namespace {

// Two items give a line like "  DatasetSection: Grid=TDBGrid, None=None; default TDBGrid".
String DumpList(const String& Title, const TBindableControlInfoList& List) {
    String line = "  " + Title + ":";
    for (int32_t i = 0; i < List.GetCount(); ++i) {
        const TBindableControlInfoRef item = List.GetItem(i);
        line += (i == 0 ? " " : ", ") + item->GetCaption() + "=" + item->GetClassName();
    }
    // Asks DefaultItem and not GetDefaultItem, which would make the first item the default and so
    // change the list by dumping it.
    if (List.DefaultItem()) line += "; default " + List.DefaultItem()->GetClassName();
    return line + "\n";
}

} // namespace

// Lists each personality, not just the active one, in a fixed order, so two dumps can be compared
// as text.
String DumpConfiguration(TVtrConfigurationService& Service) {
    String text = "Preferences\n";
    const TStringList& params = Service.GetPreferences().Params();
    for (int32_t i = 0; i < params.Count(); ++i)
        text += "  " + params[i] + "\n";
    for (int32_t p = 0; p < PersonalityCount; ++p) {
        TVtrPersonality& personality = Service.GetPersonality(TPersonality(p));
        text += personality.SectionName() + "\n";
        text += DumpList("DatasetSection", *personality.GetDataSetBindCtrlInfoList());
        for (int32_t g = 0; g < personality.FieldGroupCount(); ++g)
            text += DumpList(personality.GetFieldGroup(g) + " " +
                                 IntToStr(personality.GetFieldGroupNumber(g)),
                             *personality.GetFieldBindCtrlInfoList(g));
    }
    return text;
}

namespace {
TVtrConfigurationServiceRef& GlobalService() {
    // Created on the first call, so it can be used during the start of other static objects
    // whatever their order.
    static TVtrConfigurationServiceRef service;
    return service;
}
} // namespace

// Null until a service is set. The pointer carries no reference of its own, so do not keep it
// across a call of SetVtrConfigurationService.
TVtrConfigurationService* VtrConfigurationService() {
    return GlobalService().Get();
}

void SetVtrConfigurationService(TVtrConfigurationServiceRef Service) {
    GlobalService() = std::move(Service);
}

// Without a service the result is an empty string, so callers need no null test of their own.
String VtrPreference(const String& Name) {
    auto* service = VtrConfigurationService();
    return service ? service->GetPreferences().GetValueByName(Name) : String();
}

} // namespace zemfa
