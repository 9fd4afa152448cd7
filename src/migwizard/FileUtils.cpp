#include "migwizard/FileUtils.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

bool MakeFolder(const String& Path) {
    if (mkdir(Path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsFolder(Path);
}

bool WriteAll(int Handle, const char* Data, size_t Size) {
    while (Size > 0) {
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

} // namespace

String JoinPath(const String& Dir, const String& Name) {
    String Result = Dir;
    if (!Result.empty() && Result.back() != '/') Result += '/';
    if (Name.size() > 1 && Name.front() == '/')
        Result.append(Name, 1);
    else
        Result += Name;
    return Result;
}

bool ForceFolders(const String& Path) {
    bool Result = true;
    for (size_t I = 1; I < Path.size(); ++I) {
        if (Path[I] != '/') continue;
        Result = MakeFolder(Path.substr(0, I));
        if (!Result) return false;
    }
    if (Path.empty() || Path == "/") return !Path.empty();
    if (Path.back() == '/') return Result;
    return MakeFolder(Path);
}

bool DeleteFolderTree(const String& Folder) {
    struct stat St;
    if (lstat(Folder.c_str(), &St) != 0) return false;
    // A link is removed itself: what it points to lies outside the folder.
    if (!S_ISDIR(St.st_mode)) return unlink(Folder.c_str()) == 0;
    std::vector<String> Names;
    ListFolder(Folder, Names);
    for (const String& Name : Names) {
        const String Path = JoinPath(Folder, Name);
        if (lstat(Path.c_str(), &St) != 0) continue;
        if (S_ISDIR(St.st_mode))
            DeleteFolderTree(Path);
        else
            unlink(Path.c_str());
    }
    return rmdir(Folder.c_str()) == 0;
}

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

String CreateTempFolder(const String& Prefix, int32_t /*Unique*/) {
    const char* Env = std::getenv("TMPDIR");
    String Base = Env && *Env ? Env : "/tmp";
    String Template = JoinPath(Base, Prefix + "XXXXXX");
    // mkdtemp makes the folder exclusively with mode 0700: no other user can plant
    // files or links in it before the run writes there.
    if (!mkdtemp(Template.data())) return String();
    return Template;
}

String BackupFileName(const String& FileName) {
    const size_t Slash = FileName.rfind('/');
    const size_t Dot = FileName.rfind('.');
    if (Dot == String::npos || (Slash != String::npos && Dot < Slash)) return FileName + ".~";
    return FileName.substr(0, Dot + 1) + "~" + FileName.substr(Dot + 1);
}

bool CopyFileBytes(const String& Source, const String& Dest) {
    const int In = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (In < 0) return false;
    const int Out = open(Dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
            Result = Got == 0;
            break;
        }
        if (!WriteAll(Out, Buffer, static_cast<size_t>(Got))) {
            Result = false;
            break;
        }
    }
    close(In);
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

// ---- TLogWriter ----

void TLogWriter::TFileCloser::operator()(std::FILE* F) const {
    std::fclose(F);
}

TLogWriter::TLogWriter() : FClock([] { return Now(); }) {}

TLogWriter::~TLogWriter() = default;

void TLogWriter::OpenLogFile(const String& FileName) {
    CloseLogFile();
    std::FILE* F = std::fopen(FileName.c_str(), "wb");
    if (!F) throw EFCreateError(Format(SFCreateErrorEx, {FileName, String(std::strerror(errno))}));
    FLogFile.reset(F);
    if (!FHeader.empty()) WriteLine(FHeader);
    const TFormatSettings& Settings = FormatSettings();
    WriteLine(FCreationTimeString + " " +
              FormatDateTime(Settings.ShortDateFormat + " " + Settings.LongTimeFormat, FClock()));
}

void TLogWriter::WriteLine(const String& Str) {
    if (!FLogFile) return;
    // Text is written as UTF-8, the system's 8-bit code page here, so nothing is cut.
    String Line = Str == " " ? String() : Str;
    if (Line.empty() || (Line.back() != '\r' && Line.back() != '\n')) Line += "\r\n";
    if (FEmptyLineAfterString) Line += "\r\n";
    Write(Line.data(), static_cast<int64_t>(Line.size()));
}

void TLogWriter::Write(const void* Buffer, int64_t Size) {
    if (FLogFile && Size > 0) std::fwrite(Buffer, 1, static_cast<size_t>(Size), FLogFile.get());
}

void TLogWriter::CloseLogFile() {
    FLogFile.reset();
}

} // namespace zemfa
