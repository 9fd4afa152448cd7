// The undo file of a conversion run: which file each backup was made from. Written before
// the first original is touched, so that a run stopped at any point can be undone.
#pragma once

#include "rtl/System.h"

#include <vector>

namespace zemfa {

// A file the run changes and the backup of its original, both absolute.
struct TUndoEntry {
    String File;
    String Backup;

    bool operator==(const TUndoEntry&) const = default;
};

// The first line of an undo file in the form FormatUndoFile writes.
extern const char* const UndoFileHeader;

// The header line, then "file=backup" per entry, each line ended by LF. "%", "=", CR and
// LF in a name are written as %25, %3D, %0D and %0A, so any path can be carried.
String FormatUndoFile(const std::vector<TUndoEntry>& Entries);
// Reads that form, or the older one without the header (one "file=backup" per line, no
// escapes), where a line with several "=" is split before the first backup that exists.
// False, with the reason in Error, for a text that is no undo file: empty, a line
// without "=", a bad escape, or a last line cut off.
bool ParseUndoFile(const String& Text, std::vector<TUndoEntry>& Entries, String& Error);

} // namespace zemfa
