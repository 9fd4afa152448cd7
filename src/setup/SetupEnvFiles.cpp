/*
 * Edits a handful of text files in place. The text functions work purely in memory on a String or
 * a TTextLines, and most of them report whether they changed anything; the file functions wrap
 * them as read, edit, write, and skip the write when nothing changed. Edits of the options file
 * are plain data: builder functions fill TEnvOptionsEdit records, and UpdateEnvOptionsText applies
 * one record at a time. All writes end in a rename over the target, and the file lock is built
 * around that, because a rename changes which file the name stands for.
 */
#include "setup/SetupEnvFiles.h"

#include "rtl/SysUtils.h"
#include "winsim/FileFaults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zemfa::setup {

namespace {

// Ignores case and accepts a match anywhere, so a longer path that contains Part counts as well.
bool ContainsText(const String& Text, const String& Part) {
    return UpperCase(Text).find(UpperCase(Part)) != String::npos;
}

// Takes off one backslash at most, so "C:\Zem\" and "C:\Zem" become the same list item.
String WithoutTrailingBackslash(const String& Folder) {
    return !Folder.empty() && Folder.back() == '\\' ? Folder.substr(0, Folder.size() - 1) : Folder;
}

// What a setup run adds to a file's name for the temporary file it writes first, with
// its process id and a number: "EnvOptions.proj.zemfa-tmp.4711.0".
const char* const STemporaryInfix = ".zemfa-tmp.";

// The process id of a temporary file's name after the infix ("PID.N"), or nothing.
std::optional<pid_t> TemporaryOwner(std::string_view Rest) {
    // For "4711.0" the dot is at 4 and the owner is 4711. A second dot ends up in the number part
    // and fails the digit test there.
    const size_t Dot = Rest.find('.');
    const auto Digits = [](std::string_view Text) {
        // Nine digits at most keep the value below 1,000,000,000, so neither stol nor the cast to
        // pid_t can overflow.
        return !Text.empty() && Text.size() <= 9 &&
               std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
    };
    if (Dot == std::string_view::npos || !Digits(Rest.substr(0, Dot)) ||
        !Digits(Rest.substr(Dot + 1)))
        return std::nullopt;
    const pid_t Pid = static_cast<pid_t>(std::stol(String(Rest.substr(0, Dot))));
    // Zero is refused because kill(0, ...) addresses the caller's whole process group, not one
    // process.
    return Pid > 0 ? std::optional<pid_t>(Pid) : std::nullopt;
}

// Start and end of each ";" item of Text[Begin, End).
std::vector<std::pair<size_t, size_t>> ListItems(const String& Text, size_t Begin, size_t End) {
    std::vector<std::pair<size_t, size_t>> Items;
    size_t Start = Begin;
    for (size_t I = Begin; I <= End; ++I)
        if (I == End || Text[I] == ';') {
            Items.emplace_back(Start, I);
            Start = I + 1;
        }
    return Items;
}

// Written in capitals because it is searched for in an upper-cased copy of the file; Name must be
// in capitals too.
String PlatformSection(const String& Name) {
    return "<PROPERTYGROUP CONDITION=\"'$(PLATFORM)'=='" + Name + "'\">";
}

// Section and Tag must be in capitals, for the same upper-cased search. An empty Section makes the
// edit apply to the first such tag of the whole file.
TEnvOptionsEdit TagEdit(const String& Section, const String& Tag, const String& Folder,
                        bool Remove) {
    TEnvOptionsEdit Edit;
    Edit.SectionStart = Section;
    Edit.SectionEnd = Section.empty() ? String() : String("</PROPERTYGROUP>");
    Edit.TagStart = "<" + Tag + ">";
    Edit.TagEnd = "</" + Tag + ">";
    Edit.Folder = Folder;
    Edit.Remove = Remove;
    return Edit;
}

// The items of a "TabDockClients=A,B,C" line: start and end of each, after the "=".
std::vector<std::pair<size_t, size_t>> DockClientItems(const String& Line) {
    std::vector<std::pair<size_t, size_t>> Items;
    size_t Start = Line.find('=');
    // A line without "=" has no items, while "TabDockClients=" has one empty item.
    if (Start == String::npos) return Items;
    ++Start;
    for (size_t I = Start; I <= Line.size(); ++I)
        if (I == Line.size() || Line[I] == ',') {
            Items.emplace_back(Start, I);
            Start = I + 1;
        }
    return Items;
}

// Returns the item's offset within the line, not its index, so that callers can insert or erase
// right there. The key is matched with its case, the item without.
std::optional<size_t> FindDockClient(const String& Line, const String& Section) {
    if (Line.find("TabDockClients") == String::npos) return std::nullopt;
    for (auto [Begin, End] : DockClientItems(Line))
        if (SameText(std::string_view(Line).substr(Begin, End - Begin), Section)) return Begin;
    return std::nullopt;
}

// The whole line has to match, apart from case. With duplicate headers the first one wins.
std::optional<size_t> FindLine(const TTextLines& Lines, const String& Line) {
    for (size_t I = 0; I < Lines.Lines.size(); ++I)
        if (SameText(Lines.Lines[I], Line)) return I;
    return std::nullopt;
}

// End of the section whose header is at Header: the next line that contains "[", and
// never past the file's last line.
size_t SectionEnd(const TTextLines& Lines, size_t Header) {
    size_t End = Header + 1;
    while (End + 1 < Lines.Lines.size() && Lines.Lines[End].find('[') == String::npos)
        ++End;
    return std::max(End, Header + 1);
}

// Inserts Folder into the quoted value of the first Element of a version 5/6 project.
bool AddToXmlElement(String& Text, const String& Element, const String& Folder) {
    const String Upper = UpperCase(Text);
    const size_t At = Upper.find("<" + Element);
    if (At == String::npos) return false;
    const size_t Open = Text.find('"', At);
    // The value has to be closed by a quote directly followed by "/>"; an element written in
    // another way is left alone.
    const size_t Close = Text.find("\"/>", At);
    if (Open == String::npos || Close == String::npos || Open >= Close) return false;
    // A folder that is already there leaves the text as it is, so running setup again does not add
    // it twice.
    if (ContainsText(Text.substr(Open + 1, Close - Open - 1), Folder)) return false;
    Text.insert(Close, ";" + Folder);
    return true;
}

// The name has to start the line, in capitals, with exactly one space on each side of the "=".
bool IsFlagLine(const String& Line) {
    for (const char* Name : {"CFLAG1", "IDLFLAGS", "PFLAGS", "RFLAGS", "AFLAGS", "LFLAGS"})
        if (Line.rfind(String(Name) + " = ", 0) == 0) return true;
    return false;
}

// The folders after every -I, -L and -U switch of one flag line (quoted parts skipped).
void AddToSwitches(String& Line, const String& Include, const String& Library) {
    bool Quoted = false;
    for (size_t I = 0; I < Line.size(); ++I) {
        if (Line[I] == '"') Quoted = !Quoted;
        // A switch counts only outside quotes and after a space, so a "-L" inside a path such as
        // "my-Lib" is no switch.
        if (Quoted || Line[I] != ' ' || I + 2 >= Line.size() || Line[I + 1] != '-') continue;
        // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, so "-i" is handled
        // like "-I".
        const char Switch = static_cast<char>(Line[I + 2] & ~0x20);
        if (Switch != 'I' && Switch != 'L' && Switch != 'U') continue;
        const String& Folder = Switch == 'I' ? Include : Library;
        const size_t ValueBegin = I + 3;
        size_t ValueEnd = ValueBegin;
        // The value runs to the first space outside quotes, or to the end of the line. It may be
        // empty, and then the folder becomes its whole content.
        for (bool InQuotes = false; ValueEnd < Line.size(); ++ValueEnd) {
            if (Line[ValueEnd] == '"') InQuotes = !InQuotes;
            if (Line[ValueEnd] == ' ' && !InQuotes) break;
        }
        // Folder arrives with its closing ";" and any quotes, and the search uses that same form.
        // This finds an earlier insertion, since line by line the folder is put in front of the
        // old value.
        if (ContainsText(Line.substr(ValueBegin, ValueEnd - ValueBegin), Folder)) continue;
        Line.insert(ValueBegin, Folder);
        // Continues with the old value after the inserted text. Skipping the insertion as a whole
        // keeps Quoted right, because its quotes come in pairs.
        I = ValueBegin + Folder.size() - 1;
    }
}

} // namespace

void RemoveTemporariesOfEndedRuns(const String& FileName) {
    const std::filesystem::path File(FileName);
    const String Prefix = File.filename().string() + STemporaryInfix;
    // The error-code forms are used so that a folder that is missing or cannot be read just ends
    // the loop instead of raising.
    std::error_code Error;
    std::filesystem::directory_iterator Folder(
        File.parent_path().empty() ? "." : File.parent_path(), Error);
    for (; !Error && Folder != std::filesystem::directory_iterator(); Folder.increment(Error)) {
        const String Name = Folder->path().filename().string();
        if (Name.rfind(Prefix, 0) != 0) continue;
        // A name that carries the prefix but not the "PID.N" form has no owner and is never
        // deleted.
        const auto Owner = TemporaryOwner(std::string_view(Name).substr(Prefix.size()));
        // A process that still runs (or that this one may not signal) owns its file.
        if (!Owner || *Owner == getpid() || kill(*Owner, 0) == 0 || errno != ESRCH) continue;
        // A failed removal is ignored: the leftover does not disturb the caller's read or write,
        // and a later call tries again.
        if (FileOperation(TFileOp::Remove) == 0) std::remove(Folder->path().c_str());
    }
}

TTextLines TTextLines::Parse(const String& Text) {
    TTextLines Result;
    // One CRLF is enough to choose CRLF. In a file with mixed breaks a lone LF then stays inside
    // its line and is written back unchanged. Text without any break gets CRLF.
    Result.Break = Text.find("\r\n") != String::npos || Text.find('\n') == String::npos
                       ? String("\r\n")
                       : String("\n");
    // The final break is kept as a flag, not as an extra empty line: "a\r\nb\r\n" gives the two
    // lines a and b with FinalBreak set.
    Result.FinalBreak = Text.empty() || Text.ends_with(Result.Break);
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find(Result.Break, Start);
        if (End == String::npos) End = Text.size();
        Result.Lines.push_back(Text.substr(Start, End - Start));
        Start = End + Result.Break.size();
    }
    return Result;
}

String TTextLines::Text() const {
    String Result;
    for (size_t I = 0; I < Lines.size(); ++I) {
        Result += Lines[I];
        // Breaks stand between the lines in any case, and after the last one only if FinalBreak is
        // set. Without lines the result is empty whatever the flag says.
        if (I + 1 < Lines.size() || FinalBreak) Result += Break;
    }
    return Result;
}

std::optional<String> ReadWholeFile(const String& FileName) {
    RemoveTemporariesOfEndedRuns(FileName);
    // Binary mode passes the line breaks through as they are, which Parse depends on. An empty
    // file gives an empty string; only a file that cannot be opened gives nothing.
    std::ifstream In(FileName, std::ios::binary);
    if (!In) return std::nullopt;
    return String(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const String& FileName, const String& Content) {
    RemoveTemporariesOfEndedRuns(FileName);
    // A name of this write's own: two setup runs never write one temporary file.
    static std::atomic<uint32_t> Counter{0};
    // The temporary stands beside the target because rename works only within one file system. The
    // counter separates several writes of the same process.
    const String Temporary =
        Format("%s%s%d.%d", {FileName, String(STemporaryInfix), int32_t(getpid()),
                             int32_t(Counter.fetch_add(1))});
    // The new file gets the mode of the one it replaces (a read-only file stays so) from
    // its start, so a run killed at any point leaves no file of another mode.
    struct stat Info {};
    // If there is no file to replace, the new one keeps the mode that open gives it: 0666 less the
    // umask.
    const bool Replacing = stat(FileName.c_str(), &Info) == 0;
    {
        if (FileOperation(TFileOp::Create) != 0) throw Exception("Cannot write file " + FileName);
        // O_EXCL makes open fail on an existing name instead of writing into a file that is not
        // this call's own.
        const int Fd = open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // fchmod is not subject to the umask, so the mode is taken over exactly. Even a read-only
        // mode does not stop the writes below, because the descriptor is already open for writing.
        bool Written = Fd >= 0 && (!Replacing || fchmod(Fd, Info.st_mode & 07777) == 0) &&
                       FileOperation(TFileOp::Write) == 0;
        // write may take fewer bytes than asked, so the loop goes on from Done. An interrupted
        // call is repeated; a result of 0 counts as failure, which keeps the loop from running
        // forever.
        for (size_t Done = 0; Written && Done < Content.size();) {
            const ssize_t N = write(Fd, Content.data() + Done, Content.size() - Done);
            Written = N > 0 || (N < 0 && errno == EINTR);
            if (N > 0) Done += static_cast<size_t>(N);
        }
        // Some file systems report a failed write only on close, so its result decides as well.
        if (Fd >= 0 && close(Fd) != 0) Written = false;
        if (!Written) {
            // Without a descriptor this call created no file, and one that has the name belongs to
            // somebody else.
            if (Fd >= 0) std::remove(Temporary.c_str());
            throw Exception("Cannot write file " + FileName);
        }
    }
    // A read-only file (help contents) is replaced all the same: the rename needs only
    // the folder to be writable.
    if (FileOperation(TFileOp::Rename) != 0 ||
        std::rename(Temporary.c_str(), FileName.c_str()) != 0) {
        // The target still has its old content here; only the finished temporary has to go.
        std::remove(Temporary.c_str());
        throw Exception("Cannot write file " + FileName);
    }
}

bool UpdateEnvOptionsText(String& Text, const TEnvOptionsEdit& Edit) {
    // Items are compared without a trailing backslash, and a new folder is written without one.
    const String Folder = WithoutTrailingBackslash(Edit.Folder);
    // Upper-casing only ASCII letters keeps every byte where it was, so positions found
    // in the copy hold in Text.
    const String Upper = UpperCase(Text);
    size_t RegionBegin = 0;
    size_t RegionEnd = Text.size();
    if (!Edit.SectionStart.empty()) {
        const size_t Start = Upper.find(Edit.SectionStart);
        if (Start == String::npos) return false;
        RegionBegin = Start + Edit.SectionStart.size();
        // The region ends at the section's own closing tag, so a tag found beyond it belongs to a
        // later section and is rejected below.
        RegionEnd = Upper.find(Edit.SectionEnd, RegionBegin);
        if (RegionEnd == String::npos) return false;
    }
    const size_t Tag = Upper.find(Edit.TagStart, RegionBegin);
    if (Tag == String::npos || Tag + Edit.TagStart.size() > RegionEnd) return false;
    const size_t ListBegin = Tag + Edit.TagStart.size();
    const size_t ListEnd = Upper.find(Edit.TagEnd, ListBegin);
    if (ListEnd == String::npos || ListEnd + Edit.TagEnd.size() > RegionEnd) return false;

    const String Wanted = UpperCase(Folder);
    // Whole items are compared, so "C:\Zem" is not found in "C:\Zemfa". Only the first match is
    // handled.
    for (auto [Begin, End] : ListItems(Upper, ListBegin, ListEnd)) {
        const std::string_view Item(Upper.data() + Begin, End - Begin);
        if (Item != Wanted && Item != Wanted + "\\") continue;
        if (!Edit.Remove) return false;
        // The separator after the item goes with it where there is one, so a list that
        // ends in ";" keeps that end.
        if (End < ListEnd)
            ++End;
        else if (Begin > ListBegin)
            --Begin;
        // In "A;B", removing A erases "A;" and leaves "B"; removing B erases ";B" and leaves "A".
        // A sole item leaves an empty list.
        Text.erase(Begin, End - Begin);
        return true;
    }
    if (Edit.Remove) return false;
    const bool EndsInSeparator = ListEnd > ListBegin && Text[ListEnd - 1] == ';';
    // "A" becomes "A;F" and "A;" becomes "A;F;", so the list keeps its style of ending.
    Text.insert(ListEnd, EndsInSeparator ? Folder + ";" : ";" + Folder);
    return true;
}

namespace {

// An exclusive lock on a file that is replaced by renames: the lock is taken on the file
// the name holds once the lock is granted, so that two setup runs edit it in turn.
class TFileLock {
public:
    explicit TFileLock(const String& FileName) {
        for (;;) {
            FFd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
            // A missing file leaves FFd at -1, which the bool operator reports as no lock.
            if (FFd < 0) return;
            // flock blocks until the other holder is done; a signal may interrupt the wait, and
            // then it is taken up again.
            while (flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat Locked {
            }, Named{};
            // Device and inode tell whether the name still stands for the locked file. If another
            // run renamed a new file into place during the wait, this lock is on the old file,
            // where it would keep nobody out.
            if (fstat(FFd, &Locked) == 0 && stat(FileName.c_str(), &Named) == 0 &&
                Locked.st_dev == Named.st_dev && Locked.st_ino == Named.st_ino)
                return;
            close(FFd); // replaced meanwhile: lock the new file
        }
    }
    ~TFileLock() {
        // Closing the descriptor also releases the lock.
        if (FFd >= 0) close(FFd);
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    explicit operator bool() const { return FFd >= 0; }

private:
    int FFd = -1;
};

} // namespace

bool UpdateEnvOptionsFile(const String& FileName, const TEnvOptionsEdit& Edit) {
    // Taken before the read and held until after the rename. A run that waited meanwhile finds the
    // name replaced, locks the new file and so reads this run's result. If the write raises, the
    // destructor still releases the lock.
    const TFileLock Lock(FileName);
    if (!Lock) return false;
    auto Text = ReadWholeFile(FileName);
    if (!Text || !UpdateEnvOptionsText(*Text, Edit)) return false;
    WriteWholeFile(FileName, *Text);
    return true;
}

std::vector<TEnvOptionsEdit> EnvOptionsPlatformEdits(int32_t Version, TIdePlatform Platform,
                                                     const TEnvOptionsFolders& Folders,
                                                     bool Remove) {
    String Section;
    String DelphiTag = "DELPHILIBRARYPATH";
    switch (Platform) {
    case ipWin32:
        // Version 14 looks for WIN32LIBRARYPATH in the whole file, version 15 for
        // DELPHILIBRARYPATH in the whole file, and version 16 for that tag within the WIN32
        // section.
        if (Version >= 16) Section = PlatformSection("WIN32");
        if (Version < 15) DelphiTag = "WIN32LIBRARYPATH";
        break;
    case ipWin64:
        Section = PlatformSection("WIN64");
        break;
    case ipOSX32:
        Section = PlatformSection("OSX32");
        break;
    case ipIOSDevice:
        // The section's name changes at version 22, the same limit PlatformNames uses for the
        // folder and the registry key.
        Section = PlatformSection(Version < 22 ? "IOSDEVICE" : "IOSDEVICE32");
        break;
    case ipIOSDevice64:
        Section = PlatformSection("IOSDEVICE64");
        break;
    case ipAndroid:
        Section = PlatformSection("ANDROID");
        break;
    default:
        // Other platforms get no edits at all, so a caller that loops over the result does nothing
        // for them.
        return {};
    }
    std::vector<TEnvOptionsEdit> Edits;
    // An edit with an empty folder would put a bare ";" into the list, so an empty Bin is left
    // out. New folders go to the end of the list, so Bin comes before Lib.
    if (!Folders.Bin.empty()) Edits.push_back(TagEdit(Section, DelphiTag, Folders.Bin, Remove));
    Edits.push_back(TagEdit(Section, DelphiTag, Folders.Lib, Remove));
    if (!Folders.Bin.empty())
        Edits.push_back(TagEdit(Section, "CBUILDERLIBRARYPATH", Folders.Bin, Remove));
    Edits.push_back(TagEdit(Section, "CBUILDERLIBRARYPATH", Folders.Lib, Remove));
    Edits.push_back(TagEdit(Section, "CBUILDERINCLUDEPATH", Folders.Include, Remove));
    return Edits;
}

std::vector<TEnvOptionsEdit> EnvOptionsDotNetPathEdits(const String& Bin, const String& Lib,
                                                       bool Remove) {
    return {TagEdit("", "DOTNETLIBRARYPATH", Bin, Remove),
            TagEdit("", "DOTNETLIBRARYPATH", Lib, Remove)};
}

// The namespace is treated as a list item just like a folder.
TEnvOptionsEdit EnvOptionsNamespaceEdit(const String& Namespace, bool Remove) {
    return TagEdit("", "DOTNETNAMESPACESEARCHPATH", Namespace, Remove);
}

bool UpdateDefaultProjectText(String& Text, const String& InstallFolder, int32_t Version) {
    // The edits below only insert text, so a changed length is the same as a change.
    const size_t Length = Text.size();
    if (Version == 5 || Version == 6) {
        // The results are ignored because the two elements are independent: one may be missing or
        // up to date while the other still needs its folder.
        AddToXmlElement(Text, "INCLUDEPATH", InstallFolder + "Include");
        AddToXmlElement(Text, "LIBPATH", InstallFolder + "Lib");
        return Text.size() != Length;
    }
    // Flag lines are split at spaces, so a path with a space needs quotes. "C:\My Zem\" gives
    // "C:\My Zem\Include" in quotes with the ";" after them; "C:\Zem\" gives C:\Zem\Include;
    // without any.
    const bool Spaced = InstallFolder.find(' ') != String::npos;
    const String Include =
        Spaced ? "\"" + InstallFolder + "Include\";" : InstallFolder + "Include;";
    const String Library = Spaced ? "\"" + InstallFolder + "Lib\";" : InstallFolder + "Lib;";
    TTextLines Lines = TTextLines::Parse(Text);
    bool InFlags = false;
    for (String& Line : Lines.Lines) {
        // A line that starts with a space continues the flag line above it. The first line that is
        // neither ends the run, so indented lines elsewhere are not touched.
        InFlags = IsFlagLine(Line) || (InFlags && Line.starts_with(" "));
        if (InFlags) AddToSwitches(Line, Include, Library);
    }
    Text = Lines.Text();
    return Text.size() != Length;
}

void UpdateHelpContentsLines(TTextLines& Lines, const String& Name, bool WithInclude,
                             bool WithIndex) {
    const String NAME = UpperCase(Name);
    auto& L = Lines.Lines;
    for (size_t I = 0; I < L.size();) {
        const String Line = UpperCase(L[I]);
        // Recognises the three kinds of line that the code below appends: the index entry, the
        // comment and the include.
        if (Line.find("=" + NAME) == String::npos && Line.find(";" + NAME) == String::npos &&
            Line.find(":INCLUDE " + NAME + ".CNT") == String::npos) {
            ++I;
            continue;
        }
        size_t End = I + 1;
        while (End < L.size() && Trim(L[End]).empty())
            ++End;
        L.erase(L.begin() + static_cast<ptrdiff_t>(I), L.begin() + static_cast<ptrdiff_t>(End));
    }
    // One blank line separates the entries from what is above. After an earlier run it is still
    // there and is used again, so repeated runs add no more blanks.
    if (!L.empty() && !Trim(L.back()).empty()) L.emplace_back();
    L.push_back(";" + NAME + " help support");
    if (WithIndex) L.push_back(":Index " + NAME + "=" + Name + ".hlp");
    if (WithInclude) L.push_back(":Include " + Name + ".cnt");
    Lines.FinalBreak = true;
}

bool AddLayoutSectionLines(TTextLines& Lines, const String& SourceSection,
                           const String& NewSection) {
    // A section that already exists means no change, so a repeated run does not insert a second
    // copy.
    if (FindLine(Lines, "[" + NewSection + "]")) return false;
    const auto Source = FindLine(Lines, "[" + SourceSection + "]");
    if (!Source) return false;
    auto& L = Lines.Lines;
    std::vector<String> Copy{"[" + NewSection + "]"};
    // The lines are copied out first, because inserting a vector's own elements into itself is not
    // allowed.
    Copy.insert(Copy.end(), L.begin() + static_cast<ptrdiff_t>(*Source + 1),
                L.begin() + static_cast<ptrdiff_t>(SectionEnd(Lines, *Source)));
    // The copy goes in front of the source section. With the source at 10 and 5 copied lines, the
    // copy takes 10 to 14, the source header moves to 15 and the search below starts at 16.
    L.insert(L.begin() + static_cast<ptrdiff_t>(*Source), Copy.begin(), Copy.end());
    // The dock site lists its clients; the new window docks beside the source one. Only a
    // whole list item counts, never a longer name that contains it.
    for (size_t I = *Source + Copy.size() + 1; I + 1 < L.size(); ++I)
        if (auto At = FindDockClient(L[I], SourceSection)) {
            // "A,Src" becomes "A,New,Src". Only the first list that names the source is changed.
            L[I].insert(*At, NewSection + ",");
            break;
        }
    return true;
}

bool RemoveLayoutSectionLines(TTextLines& Lines, const String& Section) {
    const auto Header = FindLine(Lines, "[" + Section + "]");
    if (!Header) return false;
    auto& L = Lines.Lines;
    L.erase(L.begin() + static_cast<ptrdiff_t>(*Header),
            L.begin() + static_cast<ptrdiff_t>(SectionEnd(Lines, *Header)));
    // After the erase, the header's index is that of the first line behind the section, so only
    // the lines after it are searched.
    for (size_t I = *Header; I < L.size(); ++I) {
        const auto At = FindDockClient(L[I], Section);
        if (!At) continue;
        // The item goes with the comma after it, or before it when it is the last one.
        size_t Begin = *At;
        // The match ignores case only, so the item is as long as Section.
        size_t End = Begin + Section.size();
        if (End < L[I].size() && L[I][End] == ',')
            ++End;
        else if (Begin > 0 && L[I][Begin - 1] == ',')
            --Begin;
        L[I].erase(Begin, End - Begin);
        break;
    }
    return true;
}

bool AddLayoutSection(const String& FileName, const String& SourceSection,
                      const String& NewSection) {
    auto Text = ReadWholeFile(FileName);
    if (!Text) return false;
    TTextLines Lines = TTextLines::Parse(*Text);
    // With nothing to add the file is not rewritten; a failed write raises out of here.
    if (!AddLayoutSectionLines(Lines, SourceSection, NewSection)) return false;
    WriteWholeFile(FileName, Lines.Text());
    return true;
}

bool RemoveLayoutSection(const String& FileName, const String& Section) {
    auto Text = ReadWholeFile(FileName);
    if (!Text) return false;
    TTextLines Lines = TTextLines::Parse(*Text);
    if (!RemoveLayoutSectionLines(Lines, Section)) return false;
    WriteWholeFile(FileName, Lines.Text());
    return true;
}

int64_t RoundHalfEven(int64_t Num, int64_t Den) {
    // C++ division rounds toward zero, so a negative Num leaves a negative rest. The step below
    // turns this into a floor: -7 / 2 gives -3 rest -1, then -4 rest 1.
    int64_t Quotient = Num / Den;
    int64_t Rest = Num % Den;
    if (Rest < 0) {
        --Quotient;
        Rest += Den;
    }
    // On an exact half only an odd quotient moves up: 5 / 2 stays 2, 7 / 2 becomes 4, and -7 / 2
    // stays -4.
    if (2 * Rest > Den || (2 * Rest == Den && Quotient % 2 != 0)) ++Quotient;
    return Quotient;
}

TLayoutValues ComputeLayoutValues(int32_t Version, int32_t H, int32_t W, int32_t SW, int32_t SH) {
    // SH x 0.73 exactly, as 73/100, so that a half is a true half.
    const int64_t Height = Version == 5 ? RoundHalfEven(int64_t{SH} * 73, 100) : SH;
    // With SH 768 and H 75, version 5 has Height 561, D 476 and E 238; other versions have Height
    // 768, D 683 and E 228 - 15 = 213. C is 102 in both.
    const int64_t D = Height - H - 10;
    const int64_t E = Version == 5 ? RoundHalfEven(D, 2) : RoundHalfEven(D, 3) - 15;
    const int64_t C = H + 27;
    auto I = [](int64_t Value) { return static_cast<int32_t>(Value); };
    // The order is that of N(1) to N(9) in LayoutTemplateText. With the numbers above, version 5
    // puts two windows at 102 and the third at 340; other versions stack three at 102, 315 and
    // 528.
    return {SW,   W,    H,    I(Version == 5 ? C + E : C + 2 * E),
            I(E), I(C), I(E), I(Version == 5 ? C : C + E),
            I(E)};
}

String LayoutTemplateText(const TLayoutValues& V) {
    // Index counts from 1, while the array counts from 0.
    auto N = [&V](int32_t Index) { return IntToStr(V[static_cast<size_t>(Index - 1)]); };
    TTextLines Lines;
    Lines.Lines = {"[Main Window]",
                   "Create=1",
                   "Visible=1",
                   "State=0",
                   "Left=0",
                   "Top=0",
                   "Width=" + N(1),
                   "Height=105",
                   "MaxLeft=-1",
                   "MaxTop=-1",
                   "ClientWidth=" + N(2),
                   "ClientHeight=" + N(3),
                   "",
                   "[PropertyInspector]",
                   "Create=1",
                   "Visible=1",
                   "State=0",
                   "Left=0",
                   "Top=" + N(4),
                   "Width=189",
                   "Height=" + N(5),
                   "MaxLeft=-1",
                   "MaxTop=-1",
                   "ClientWidth=181",
                   "ClientHeight=357",
                   "TBDockHeight=413",
                   "LRDockWidth=181",
                   "Dockable=1",
                   "SplitPos=85",
                   "ArrangeBy=Name",
                   "SelectedItem=Caption",
                   "ExpandedItems=",
                   "HiddenCategories=",
                   "",
                   "[ObjectTree]",
                   "Create=1",
                   "Visible=1",
                   "State=0",
                   "Left=0",
                   "Top=" + N(6),
                   "Width=190",
                   "Height=" + N(7),
                   "MaxLeft=-1",
                   "MaxTop=-1",
                   "ClientWidth=182",
                   "ClientHeight=203",
                   "TBDockHeight=354",
                   "LRDockWidth=190",
                   "Dockable=1",
                   "",
                   "[VtrToolWindow]",
                   "Create=1",
                   "Visible=1",
                   "State=0",
                   "Left=0",
                   "Top=" + N(8),
                   "Width=190",
                   "Height=" + N(9),
                   "MaxLeft=-1",
                   "MaxTop=-1",
                   "ClientWidth=184",
                   "ClientHeight=248",
                   "TBDockHeight=280",
                   "LRDockWidth=181",
                   "Dockable=1",
                   "",
                   "[DockHosts]",
                   "DockHostCount=0"};
    // The defaults of TTextLines apply, so every line, the last one included, ends in CRLF.
    return Lines.Text();
}

} // namespace zemfa::setup
