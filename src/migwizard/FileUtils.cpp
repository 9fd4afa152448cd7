/*
 * Wraps the POSIX file calls for work that must survive faults and interrupted runs: temporary
 * folders, tree copies and removals, durable file replacement and a log writer. Creating, writing,
 * syncing, renaming and removing pass through one fault-injection point that sets errno like a
 * real failure, so callers have a single error path. Durable replacement writes a file beside the
 * target, syncs it, renames it over the target and then syncs the folder, at once or later through
 * SyncFolder. Temporary folders stay locked while their process uses them, which lets a later run
 * tell abandoned ones from live ones.
 */
#include "migwizard/FileUtils.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "winsim/FileFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zemfa {

namespace {

// Names of a folder's entries without "." and "..", sorted so that every run walks
// the same order whatever the file system gives.
bool ListFolder(const String& Folder, std::vector<String>& Names) {
    DIR* Dir = opendir(Folder.c_str());
    if (!Dir) return false;
    while (const dirent* Entry = readdir(Dir)) {
        const String Name = Entry->d_name;
        if (Name != "." && Name != "..") Names.push_back(Name);
    }
    closedir(Dir);
    std::sort(Names.begin(), Names.end());
    return true;
}

// Removing what an earlier, stopped run left is no step of this run: the fault tests
// count only the run's own operations.
thread_local bool UncountedRemoval = false;

// Asks the fault-injection point; False (errno set) when the operation must fail.
bool MayChangeDisk(TFileOp Op) {
    // Set only around the sweep of stale folders; being thread-local, it leaves other threads'
    // operations counted.
    if (UncountedRemoval) return true;
    const int Error = FileOperation(Op);
    if (Error == 0) return true;
    errno = Error;
    return false;
}

bool MakeFolder(const String& Path) {
    if (IsFolder(Path)) return true;
    if (MayChangeDisk(TFileOp::MakeFolder) && mkdir(Path.c_str(), 0777) == 0) return true;
    // Another process may have made the folder between the check and mkdir; that counts as
    // success, but a plain file of that name does not.
    return errno == EEXIST && IsFolder(Path);
}

bool RemoveEntry(const String& Path, bool Folder) {
    if (!MayChangeDisk(TFileOp::Remove)) return false;
    return (Folder ? rmdir(Path.c_str()) : unlink(Path.c_str())) == 0;
}

// Returns -1 with errno set on failure. The umask still narrows Mode.
int CreateFile(const String& FileName, int Flags, mode_t Mode) {
    if (!MayChangeDisk(TFileOp::Create)) return -1;
    return open(FileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | Flags, Mode);
}

bool WriteAll(int Handle, const char* Data, size_t Size) {
    // A write may take only part of the data, so the loop goes on from where it stopped. Each
    // round, also one repeated after a signal, asks the fault point again.
    while (Size > 0) {
        if (!MayChangeDisk(TFileOp::Write)) return false;
        const ssize_t Written = ::write(Handle, Data, Size);
        if (Written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data += Written;
        Size -= static_cast<size_t>(Written);
    }
    return true;
}

bool SyncHandle(int Handle) {
    return MayChangeDisk(TFileOp::Sync) && fsync(Handle) == 0;
}

String Reason(int Error) {
    return String(std::strerror(Error));
}

[[noreturn]] void RaiseWriteError(const String& FileName, int Error) {
    throw EWriteError(Format("Cannot write file \"%s\". %s", {FileName, Reason(Error)}));
}

// A file descriptor closed when it goes; Close reports the error a close may give.
class TFileHandle {
public:
    explicit TFileHandle(int Handle) : FHandle(Handle) {}
    ~TFileHandle() {
        if (FHandle >= 0) close(FHandle);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FHandle; }
    bool Close() {
        const int Handle = FHandle;
        // Cleared before closing, so the destructor cannot close the same number again, which by
        // then may belong to another file.
        FHandle = -1;
        return close(Handle) == 0;
    }

private:
    int FHandle;
};

// Syncing the folder itself makes a rename or removal in it last through a crash; syncing the file
// alone does not cover its name.
bool SyncFolderEntries(const String& Folder) {
    TFileHandle Dir(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return Dir.Get() >= 0 && SyncHandle(Dir.Get());
}

// "a.txt" gives ".", "/a.txt" gives "/", "/d/a.txt" gives "/d".
String FolderOfFile(const String& FileName) {
    const size_t Slash = FileName.rfind('/');
    if (Slash == String::npos) return ".";
    return Slash == 0 ? String("/") : FileName.substr(0, Slash);
}

// The file a link names (the whole chain); FileName itself for anything else.
String FinalTarget(const String& FileName) {
    struct stat St;
    // A link that does not resolve also gives FileName, so callers meet the error in their own
    // file calls.
    if (lstat(FileName.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return FileName;
    char* Real = realpath(FileName.c_str(), nullptr);
    if (!Real) return FileName;
    String Result = Real;
    std::free(Real);
    return Result;
}

} // namespace

String JoinPath(const String& Dir, const String& Name) {
    String Result = Dir;
    if (!Result.empty() && Result.back() != '/') Result += '/';
    // One leading slash of Name is dropped: "/d/" and "/a" join to "/d/a", so an absolute Name
    // still lands under Dir.
    if (Name.size() > 1 && Name.front() == '/')
        Result.append(Name, 1);
    else
        Result += Name;
    return Result;
}

bool ForceFolders(const String& Path) {
    bool Result = true;
    // Starts at 1 to pass over the root's slash. "/a/b/c" makes "/a" and "/a/b" here and "/a/b/c"
    // at the end.
    for (size_t I = 1; I < Path.size(); ++I) {
        if (Path[I] != '/') continue;
        Result = MakeFolder(Path.substr(0, I));
        if (!Result) return false;
    }
    if (Path.empty() || Path == "/") return !Path.empty();
    // With a trailing slash, the loop has already made the last folder.
    if (Path.back() == '/') return Result;
    return MakeFolder(Path);
}

namespace {

// The temporary folders this process made, each held by a lock on its own handle: a
// folder whose lock is free belongs to a run that ended without removing it.
std::map<String, int>& HeldTempFolders() {
    static std::map<String, int> Held;
    return Held;
}

// Does not wait: -1 means that the folder could not be opened or that another handle holds its
// lock. The lock lives as long as the returned descriptor, so the caller must keep it open, and
// the system frees it when the process ends in whatever way.
int LockFolder(const String& Folder) {
    const int Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) return -1;
    if (flock(Fd, LOCK_EX | LOCK_NB) == 0) return Fd;
    close(Fd);
    return -1;
}

void ReleaseTempFolder(const String& Folder) {
    auto& Held = HeldTempFolders();
    if (const auto It = Held.find(Folder); It != Held.end()) {
        close(It->second);
        Held.erase(It);
    }
}

} // namespace

// Failures inside the tree are not reported one by one: an entry that stays makes the final rmdir
// fail, and that is the result. A folder that does not exist gives false.
bool DeleteFolderTree(const String& Folder) {
    // The lock is found by the exact path CreateTempFolder returned; for any other folder this
    // does nothing.
    ReleaseTempFolder(Folder);
    struct stat St;
    if (lstat(Folder.c_str(), &St) != 0) return false;
    // A link is removed itself: what it points to lies outside the folder.
    if (!S_ISDIR(St.st_mode)) return RemoveEntry(Folder, false);
    std::vector<String> Names;
    ListFolder(Folder, Names);
    for (const String& Name : Names) {
        const String Path = JoinPath(Folder, Name);
        // lstat does not follow links, so a link to a folder is unlinked below and never descended
        // into.
        if (lstat(Path.c_str(), &St) != 0) continue;
        if (S_ISDIR(St.st_mode))
            DeleteFolderTree(Path);
        else
            RemoveEntry(Path, false);
    }
    return RemoveEntry(Folder, true);
}

// Dest itself must exist already; only subfolders are made. The copy stops at the first failure
// and leaves what it has copied so far. A link to a file is read through and arrives as a plain
// file.
bool CopyFolderTree(const String& Source, const String& Dest) {
    std::vector<String> Names;
    if (!ListFolder(Source, Names)) return false;
    for (const String& Name : Names) {
        const String From = JoinPath(Source, Name);
        const String To = JoinPath(Dest, Name);
        struct stat St;
        bool Done = lstat(From.c_str(), &St) == 0;
        if (Done && S_ISDIR(St.st_mode))
            Done = MakeFolder(To) && CopyFolderTree(From, To);
        else if (Done)
            Done = CopyFileBytes(From, To);
        if (!Done) return false;
    }
    return true;
}

String TempFolderBase() {
    const char* Env = std::getenv("TMPDIR");
    return Env && *Env ? Env : "/tmp";
}

// Returns an empty string on failure. The folder is kept even when it cannot be locked, but then
// it is not listed as held.
String CreateTempFolder(const String& Prefix, int32_t /*Unique*/) {
    String Template = JoinPath(TempFolderBase(), Prefix + "XXXXXX");
    // mkdtemp makes the folder exclusively with mode 0700: no other user can plant
    // files or links in it before the run writes there.
    if (!MayChangeDisk(TFileOp::MakeFolder) || !mkdtemp(Template.data())) return String();
    if (const int Fd = LockFolder(Template); Fd >= 0) HeldTempFolders()[Template] = Fd;
    return Template;
}

void RemoveStaleTempFolders(const String& Prefix) {
    const String Base = TempFolderBase();
    std::vector<String> Names;
    ListFolder(Base, Names);
    for (const String& Name : Names) {
        // Matches the shape mkdtemp produces: the prefix followed by exactly six characters.
        if (Name.size() != Prefix.size() + 6 || Name.compare(0, Prefix.size(), Prefix) != 0)
            continue;
        const String Folder = JoinPath(Base, Name);
        struct stat St;
        // Folders of other users and those this process holds are passed over, and so are links,
        // since lstat reports the link itself.
        if (lstat(Folder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != geteuid() ||
            HeldTempFolders().count(Folder))
            continue;
        // A running run holds its folder's lock: only an abandoned folder is taken.
        const int Fd = LockFolder(Folder);
        if (Fd < 0) continue;
        UncountedRemoval = true;
        // Fd stays open until the tree is gone, so another process sweeping at the same time fails
        // to lock the folder and skips it.
        DeleteFolderTree(Folder);
        UncountedRemoval = false;
        close(Fd);
    }
}

String BackupFileName(const String& FileName) {
    const size_t Slash = FileName.rfind('/');
    const size_t Dot = FileName.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/readme" gives "v1.2/readme.~", while
    // "Unit1.pas" gives "Unit1.~pas".
    if (Dot == String::npos || (Slash != String::npos && Dot < Slash)) return FileName + ".~";
    return FileName.substr(0, Dot + 1) + "~" + FileName.substr(Dot + 1);
}

// Overwrites Dest in place and copies only the bytes, not permissions or times. On failure a
// partly written Dest may remain.
bool CopyFileBytes(const String& Source, const String& Dest) {
    const int In = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (In < 0) return false;
    const int Out = CreateFile(Dest, O_TRUNC, 0666);
    if (Out < 0) {
        close(In);
        return false;
    }
    bool Result = true;
    char Buffer[65536];
    for (;;) {
        const ssize_t Got = ::read(In, Buffer, sizeof(Buffer));
        if (Got < 0 && errno == EINTR) continue;
        if (Got <= 0) {
            // Zero means the end of the file; a negative count is a read error.
            Result = Got == 0;
            break;
        }
        if (!WriteAll(Out, Buffer, static_cast<size_t>(Got))) {
            Result = false;
            break;
        }
    }
    close(In);
    // close stands first so that Out is closed even after a failed copy; its own error also makes
    // the result false.
    return close(Out) == 0 && Result;
}

bool IsRegularFile(const String& Path) {
    struct stat St;
    return stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool IsFolder(const String& Path) {
    struct stat St;
    return stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// Works on the text alone: the path need not exist, and ".." parts and links stay as they are. An
// empty path, or a current folder that cannot be read, gives Path back unchanged.
String AbsolutePath(const String& Path) {
    if (Path.empty() || Path.front() == '/') return Path;
    String Rest = Path;
    // Strips leading "./" parts with any extra slashes: "././/a" becomes "a". What is left empty
    // stands for the current folder.
    while (Rest.compare(0, 2, "./") == 0)
        Rest.erase(0, Rest.find_first_not_of('/', 1));
    if (Rest == ".") Rest.clear();
    char* Cwd = getcwd(nullptr, 0);
    if (!Cwd) return Path;
    const String Folder = Cwd;
    std::free(Cwd);
    return Rest.empty() ? Folder : JoinPath(Folder, Rest);
}

// Accepts CR, LF and CRLF, also mixed. "a\r\n\nb\n" gives "a", "" and "b": an empty line inside is
// kept, but a final line break adds no line.
std::vector<String> SplitLines(const String& Text) {
    std::vector<String> Lines;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find_first_of("\r\n", Start);
        if (End == String::npos) End = Text.size();
        Lines.push_back(Text.substr(Start, End - Start));
        if (End < Text.size() && Text[End] == '\r' && End + 1 < Text.size() &&
            Text[End + 1] == '\n')
            ++End;
        Start = End + 1;
    }
    return Lines;
}

// Truncates the file before writing, so a failure can leave it short; WriteFileDurably keeps the
// old content until the new is complete.
void WriteWholeFile(const String& FileName, std::string_view Bytes) {
    TFileHandle Out(CreateFile(FileName, O_TRUNC, 0666));
    if (Out.Get() < 0) throw EFCreateError(Format(SFCreateErrorEx, {FileName, Reason(errno)}));
    if (!WriteAll(Out.Get(), Bytes.data(), Bytes.size()) || !Out.Close())
        RaiseWriteError(FileName, errno);
}

// "/p/Unit1.pas" gives "/p/.Unit1.pas.zemfa-new". Staying in the target's folder keeps the later
// rename within one file system, and following links first replaces the real file, not the link to
// it.
String TempFileBeside(const String& FileName) {
    const String Target = FinalTarget(FileName);
    const size_t Slash = Target.rfind('/');
    const size_t NameAt = Slash == String::npos ? 0 : Slash + 1;
    return Target.substr(0, NameAt) + "." + Target.substr(NameAt) + ".zemfa-new";
}

// Returns the folder whose entries need syncing. With SyncFolderNow false the rename is done but
// may not yet last through a crash: a caller replacing several files can then call SyncFolder once
// for each folder.
String WriteFileDurably(const String& FileName, std::string_view Bytes, bool SyncFolderNow) {
    const String Target = FinalTarget(FileName);
    const String Temp = TempFileBeside(Target);
    struct stat Old;
    const bool Exists = stat(Target.c_str(), &Old) == 0;
    // What a stopped run left there is taken over: it never was the file's content.
    struct stat Stale;
    if (lstat(Temp.c_str(), &Stale) == 0) RemoveEntry(Temp, false);
    // O_EXCL makes creation fail if the name is still taken, so nothing already there is written
    // into.
    TFileHandle Out(CreateFile(Temp, O_EXCL | O_NOFOLLOW, 0666));
    if (Out.Get() < 0) RaiseWriteError(Target, errno);
    bool Done = true;
    // The mask drops the file type bits: 0100644 becomes 0644. A new file gets 0666 less the
    // umask.
    if (Exists) {
        // The new file takes the old one's place: it keeps its permissions and owner.
        Done = fchmod(Out.Get(), Old.st_mode & 07777) == 0;
        if (Done && (Old.st_uid != geteuid() || Old.st_gid != getegid())) {
            // Only the superuser may give a file away; anyone else makes it their own.
            [[maybe_unused]] const int Ignored = fchown(Out.Get(), Old.st_uid, Old.st_gid);
        }
    }
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    Done = Done && WriteAll(Out.Get(), Bytes.data(), Bytes.size()) && SyncHandle(Out.Get());
    // Close comes first in the expression so that it runs even after a failed write.
    Done = Out.Close() && Done;
    Done = Done && MayChangeDisk(TFileOp::Rename) && rename(Temp.c_str(), Target.c_str()) == 0;
    if (!Done) {
        // Saved first, because removing the temporary file may change errno.
        const int Error = errno;
        RemoveEntry(Temp, false);
        RaiseWriteError(Target, Error);
    }
    const String Folder = FolderOfFile(Target);
    if (SyncFolderNow && !SyncFolderEntries(Folder)) RaiseWriteError(Target, errno);
    return Folder;
}

// Lets a caller find out before any change that a replacement would be refused. It raises
// EWriteError and alters nothing.
void CheckReplaceable(const String& FileName) {
    const String Target = FinalTarget(FileName);
    struct stat St;
    if (stat(Target.c_str(), &St) != 0) RaiseWriteError(FileName, errno);
    // A file nobody may write is kept as it is, also by the superuser (whom the system
    // would let through): its owner chose so.
    if (!S_ISREG(St.st_mode) || (St.st_mode & 0222) == 0)
        throw EWriteError(Format("Cannot write file \"%s\". The file is read-only.", {FileName}));
    if (access(Target.c_str(), W_OK) != 0) RaiseWriteError(FileName, errno);
    // The new content goes in through a file beside it.
    const String Folder = FolderOfFile(Target);
    // A rename needs write access to the folder, whatever the file's own permissions allow.
    if (access(Folder.c_str(), W_OK) != 0)
        throw EWriteError(Format("Cannot write file \"%s\". Its folder \"%s\": %s.",
                                 {FileName, Folder, Reason(errno)}));
}

void SyncFolder(const String& Folder) {
    if (!SyncFolderEntries(Folder)) RaiseWriteError(Folder, errno);
}

void RemoveFileDurably(const String& FileName) {
    struct stat St;
    // A file that is already gone is no error, and the folder is not synced then.
    if (lstat(FileName.c_str(), &St) != 0) return;
    if (!RemoveEntry(FileName, false))
        throw EWriteError(Format("Cannot remove file \"%s\". %s", {FileName, Reason(errno)}));
    SyncFolder(FolderOfFile(FileName));
}

// ---- TLogWriter ----

TLogWriter::TLogWriter() : FClock([] { return Now(); }) {}

TLogWriter::~TLogWriter() {
    CloseLogFile();
}

// Closes the log in use, then truncates the new one. The header, if set, goes first, followed by
// the line with the creation time. After a failed open the handle is negative, so later writes do
// nothing.
void TLogWriter::OpenLogFile(const String& FileName) {
    CloseLogFile();
    FHandle = CreateFile(FileName, O_TRUNC, 0666);
    if (FHandle < 0) throw EFCreateError(Format(SFCreateErrorEx, {FileName, Reason(errno)}));
    FFileName = FileName;
    if (!FHeader.empty()) WriteLine(FHeader);
    const TFormatSettings& Settings = FormatSettings();
    WriteLine(FCreationTimeString + " " +
              FormatDateTime(Settings.ShortDateFormat + " " + Settings.LongTimeFormat, FClock()));
}

void TLogWriter::WriteLine(const String& Str) {
    if (FHandle < 0) return;
    // Text is written as UTF-8, the system's 8-bit code page here, so nothing is cut.
    String Line = Str == " " ? String() : Str;
    // A line that already ends in CR or LF keeps that ending; "a" becomes "a" plus CRLF, and the
    // option below adds one more line break.
    if (Line.empty() || (Line.back() != '\r' && Line.back() != '\n')) Line += "\r\n";
    if (FEmptyLineAfterString) Line += "\r\n";
    Write(Line.data(), static_cast<int64_t>(Line.size()));
}

void TLogWriter::Write(const void* Buffer, int64_t Size) {
    if (FHandle < 0 || Size <= 0) return;
    if (!WriteAll(FHandle, static_cast<const char*>(Buffer), static_cast<size_t>(Size)))
        RaiseWriteError(FFileName, errno);
}

// May be called repeatedly, also with no log open.
void TLogWriter::CloseLogFile() {
    if (FHandle >= 0) close(FHandle);
    FHandle = -1;
}

} // namespace zemfa
