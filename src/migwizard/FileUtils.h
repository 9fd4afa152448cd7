// Folder and file-name routines of the migration wizard and the log writer of a run.
// Paths use "/" as the delimiter; none of the routines raises for a file-system
// failure, each reports it through its result.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

namespace zemfa {

// Dir + "/" (unless Dir is empty or ends in one) + Name without one leading "/";
// a Name that is a single "/" is appended unchanged.
String JoinPath(const String& Dir, const String& Name);
// Creates every missing folder of Path from the root down; True when all exist then.
bool ForceFolders(const String& Path);
// Deletes Folder with everything in it. A symbolic link is removed, never followed.
// The result is that of removing Folder itself.
bool DeleteFolderTree(const String& Folder);
// Copies the content of Source into Dest (subfolders created, files overwritten). The
// first failing entry of a folder ends that folder; any failure gives False.
bool CopyFolderTree(const String& Source, const String& Dest);
// A new folder of the system's temporary folder ($TMPDIR, else /tmp) named Prefix and
// a random part, created exclusively with mode 0700; empty when none could be made.
// Unique is kept for callers of the original interface and no longer names the folder.
String CreateTempFolder(const String& Prefix, int32_t Unique);
// "~" in front of the extension: Unit1.pas -> Unit1.~pas; no extension (or ".") -> ".~".
String BackupFileName(const String& FileName);

// Copies Source over Dest byte for byte (Dest created or truncated); False on failure.
bool CopyFileBytes(const String& Source, const String& Dest);
// Whether Path names an existing regular file (links followed) or folder.
bool IsRegularFile(const String& Path);
bool IsFolder(const String& Path);

// The log of a conversion run: a header line, the creation time, then one line per
// WriteLine, each ended by CR LF.
class TLogWriter {
public:
    // Gives the current date and time; DateTimeToStr formats it.
    using TClock = std::function<double()>;

    TLogWriter();
    ~TLogWriter();
    TLogWriter(const TLogWriter&) = delete;
    TLogWriter& operator=(const TLogWriter&) = delete;

    // Creates (or overwrites) FileName; raises EFCreateError when it cannot be made.
    void OpenLogFile(const String& FileName);
    // " " alone is an empty line; no CR LF is added after a line that ends in CR or LF.
    // Does nothing while no file is open.
    void WriteLine(const String& Str);
    void Write(const void* Buffer, int64_t Size);
    void CloseLogFile();
    bool IsOpen() const { return FLogFile != nullptr; }

    const String& Header() const { return FHeader; }
    void SetHeader(const String& Value) { FHeader = Value; }
    const String& CreationTimeString() const { return FCreationTimeString; }
    void SetCreationTimeString(const String& Value) { FCreationTimeString = Value; }
    bool EmptyLineAfterString() const { return FEmptyLineAfterString; }
    void SetEmptyLineAfterString(bool Value) { FEmptyLineAfterString = Value; }
    // The clock read for "Created at:"; the local time by default.
    void SetClock(TClock Value) { FClock = std::move(Value); }

private:
    struct TFileCloser {
        void operator()(std::FILE* F) const;
    };

    std::unique_ptr<std::FILE, TFileCloser> FLogFile;
    String FHeader;
    String FCreationTimeString = "Log created at:";
    bool FEmptyLineAfterString = false;
    TClock FClock;
};

} // namespace zemfa
