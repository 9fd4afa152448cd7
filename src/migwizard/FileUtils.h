// Folder and file-name routines of the migration wizard, the writes that replace a file
// whole, and the log writer of a run. Paths use "/" as the delimiter. The folder routines
// report a file-system failure through their result; the writes raise. Every operation
// that changes the disk passes the fault-injection point of FileFaults.h.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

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
// a random part, created exclusively with mode 0700 and locked until DeleteFolderTree
// removes it; empty when none could be made.
// Unique is kept for callers of the original interface and no longer names the folder.
String CreateTempFolder(const String& Prefix, int32_t Unique);
// Removes the folders named Prefix and a random part that runs of this user left in
// the system's temporary folder when they were stopped (a run's own folder is locked
// while it lives, so folders of runs still going are left alone).
void RemoveStaleTempFolders(const String& Prefix);
// The system's temporary folder that CreateTempFolder makes its folders in.
String TempFolderBase();
// "~" in front of the extension: Unit1.pas -> Unit1.~pas; no extension (or ".") -> ".~".
String BackupFileName(const String& FileName);

// Copies Source over Dest byte for byte (Dest created or truncated); False on failure.
bool CopyFileBytes(const String& Source, const String& Dest);
// Whether Path names an existing regular file (links followed) or folder.
bool IsRegularFile(const String& Path);
bool IsFolder(const String& Path);
// Path itself when absolute, else below the current folder ("./" parts dropped).
String AbsolutePath(const String& Path);

// The lines of a text as a string list reads them: CR LF, CR or LF ends a line, and a
// break at the very end opens no further line.
std::vector<String> SplitLines(const String& Text);

// The routines below raise on failure (EFCreateError, EWriteError), naming the file and
// the system's reason.
// Creates or truncates FileName and writes Bytes: for scratch files, not flushed.
void WriteWholeFile(const String& FileName, std::string_view Bytes);
// Puts Bytes in FileName so that a crash at any point leaves either the old content or
// the new one, never a mix: written to a temporary file beside it, flushed to disk and
// renamed over it, then the folder flushed (unless the caller flushes it later, once
// for many files). An existing file keeps its permissions; a link is followed to the
// file it names. A failure leaves the old content, unless only the folder's flush
// failed. Returns the folder that holds the file.
String WriteFileDurably(const String& FileName, std::string_view Bytes, bool SyncFolderNow = true);
// The temporary file WriteFileDurably writes beside FileName (beside the file a link
// names); a run stopped half-way may leave it behind, and the next write of FileName
// takes it over.
String TempFileBeside(const String& FileName);
// Raises unless WriteFileDurably may replace FileName: an existing regular file that may
// be written, in a folder that may be written.
void CheckReplaceable(const String& FileName);
// Flushes a folder's entries (files created, renamed or removed in it) to disk.
void SyncFolder(const String& Folder);
// Removes FileName (a missing one is fine) and flushes its folder.
void RemoveFileDurably(const String& FileName);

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
    // Does nothing while no file is open; a failed write raises EWriteError.
    void WriteLine(const String& Str);
    void Write(const void* Buffer, int64_t Size);
    void CloseLogFile();
    bool IsOpen() const { return FHandle >= 0; }

    const String& Header() const { return FHeader; }
    void SetHeader(const String& Value) { FHeader = Value; }
    const String& CreationTimeString() const { return FCreationTimeString; }
    void SetCreationTimeString(const String& Value) { FCreationTimeString = Value; }
    bool EmptyLineAfterString() const { return FEmptyLineAfterString; }
    void SetEmptyLineAfterString(bool Value) { FEmptyLineAfterString = Value; }
    // The clock read for "Created at:"; the local time by default.
    void SetClock(TClock Value) { FClock = std::move(Value); }

private:
    int FHandle = -1;
    String FFileName;
    String FHeader;
    String FCreationTimeString = "Log created at:";
    bool FEmptyLineAfterString = false;
    TClock FClock;
};

} // namespace zemfa
