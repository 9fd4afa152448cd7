// The environment files that the setup program edits besides the registry: the
// environment options file, C++Builder's default project, help contents and desktop
// layouts. The text editors work on the file's bytes (8-bit text kept as it is); the
// file functions read and write through them, paths being local (already mapped).
#pragma once

#include "setup/SetupIde.h"

#include <array>
#include <optional>
#include <vector>

namespace zemfa::setup {

// A text file as lines; the line break (CRLF or LF) and a final break are kept, so that
// an unchanged file writes back byte for byte.
struct TTextLines {
    std::vector<String> Lines;
    String Break = "\r\n";
    bool FinalBreak = true;

    static TTextLines Parse(const String& Text);
    String Text() const;
};

// The files that the setup reads are the ones it edits: reading and writing one first
// removes the temporary files beside it that runs killed before their rename left
// (RemoveTemporariesOfEndedRuns).
std::optional<String> ReadWholeFile(const String& FileName);
// Replaces the file through a temporary beside it (a name of each write's own, with the
// writer's process id), so that a failed write leaves the old content; raises Exception
// on failure.
void WriteWholeFile(const String& FileName, const String& Content);
// Removes the temporary files of FileName whose writer is no longer running; those of a
// live run stay.
void RemoveTemporariesOfEndedRuns(const String& FileName);

// One list edit of the environment options file.
struct TEnvOptionsEdit {
    String SectionStart; // empty: the whole file
    String SectionEnd;
    String TagStart;
    String TagEnd;
    String Folder;
    bool Remove = false;
};
// Adds or removes Folder in the tag's ";" list; true when Text changed.
bool UpdateEnvOptionsText(String& Text, const TEnvOptionsEdit& Edit);
// The same on a file, as one locked read-modify-write (two setup runs at once keep each
// other's folders); a missing file is skipped. True when the file was rewritten.
bool UpdateEnvOptionsFile(const String& FileName, const TEnvOptionsEdit& Edit);

// The options file's platform sections and tags. Platform is one of Win32, Win64, OSX32,
// iOS device, iOS device 64, Android; Bin may be empty (the mobile platforms).
struct TEnvOptionsFolders {
    String Bin;
    String Lib;
    String Include;
};
std::vector<TEnvOptionsEdit> EnvOptionsPlatformEdits(int32_t Version, TIdePlatform Platform,
                                                     const TEnvOptionsFolders& Folders,
                                                     bool Remove);
// The .NET library path (Bin and Lib) of version 11's file.
std::vector<TEnvOptionsEdit> EnvOptionsDotNetPathEdits(const String& Bin, const String& Lib,
                                                       bool Remove);
TEnvOptionsEdit EnvOptionsNamespaceEdit(const String& Namespace, bool Remove);

// C++Builder's default project: adds the product's Include and Lib folders (InstallFolder
// ends with a backslash). True when Text changed length.
bool UpdateDefaultProjectText(String& Text, const String& InstallFolder, int32_t Version);

// Help contents lines: drops the product's old entries and appends its new ones.
void UpdateHelpContentsLines(TTextLines& Lines, const String& Name, bool WithInclude,
                             bool WithIndex);

// Desktop layouts (INI text).
bool AddLayoutSectionLines(TTextLines& Lines, const String& SourceSection,
                           const String& NewSection);
bool RemoveLayoutSectionLines(TTextLines& Lines, const String& Section);
bool AddLayoutSection(const String& FileName, const String& SourceSection,
                      const String& NewSection);
bool RemoveLayoutSection(const String& FileName, const String& Section);

// The nine values of the tool window's layout template: H and W are the top dock site's
// height and width, SW and SH the screen's size.
using TLayoutValues = std::array<int32_t, 9>;
TLayoutValues ComputeLayoutValues(int32_t Version, int32_t H, int32_t W, int32_t SW, int32_t SH);
String LayoutTemplateText(const TLayoutValues& Values);

// Num / Den (Den > 0) to the nearest integer, halves to even.
int64_t RoundHalfEven(int64_t Num, int64_t Den);

} // namespace zemfa::setup
