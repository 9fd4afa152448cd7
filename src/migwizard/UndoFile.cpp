/*
 * Turns a list of file and backup pairs into text and back. Writing escapes both names and joins
 * them with a bare "=", so in that form the sign can only be a separator. Reading compares the
 * opening line with the header and by that picks one of two paths: strict unescaping, or the older
 * split that looks on disk for an existing backup. The first bad line ends the read.
 */
#include "migwizard/UndoFile.h"

#include "migwizard/FileUtils.h"
#include "rtl/SysUtils.h"

namespace zemfa {

// ParseUndoFile compares the whole first line with this text, so a change to it makes files
// already written read as the older form, with their escapes left as they are.
const char* const UndoFileHeader =
    "; zemfa-migwizard undo file, version 2: one file=backup a line; %25 %3D %0D %0A stand for "
    "% = CR LF";

namespace {

String Escape(const String& Name) {
    String Out;
    Out.reserve(Name.size());
    for (const char C : Name) {
        if (C == '%')
            Out += "%25";
        else if (C == '=')
            Out += "%3D";
        else if (C == '\r')
            Out += "%0D";
        else if (C == '\n')
            Out += "%0A";
        else
            Out += C;
    }
    return Out;
}

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

bool Unescape(const String& Text, String& Out) {
    Out.clear();
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] != '%') {
            Out += Text[I];
            continue;
        }
        // Both digits must lie inside the text. For "%3D" at I = 0, 2 < 3 holds and 3 * 16 + 13
        // gives 61, the "=" sign; a cut "%3" gives -1 and fails.
        const int High = I + 2 < Text.size() ? HexValue(Text[I + 1]) : -1;
        const int Low = High >= 0 ? HexValue(Text[I + 2]) : -1;
        if (Low < 0) return false;
        Out += static_cast<char>(High * 16 + Low);
        I += 2;
    }
    return true;
}

// Lines without their CR LF, LF or CR ends; empty lines dropped.
std::vector<String> Lines(const String& Text) {
    std::vector<String> Result = SplitLines(Text);
    std::erase(Result, String());
    return Result;
}

// An old line: the backup is the part after the first "=" that names an existing file.
TUndoEntry SplitOldLine(const String& Line) {
    // The caller has made sure there is an "=". For "a=b=c.bak" the candidates are "b=c.bak", then
    // "c.bak"; if neither exists, the first "=" splits the line.
    for (size_t Eq = Line.find('='); Eq != String::npos; Eq = Line.find('=', Eq + 1))
        if (IsRegularFile(Line.substr(Eq + 1))) return {Line.substr(0, Eq), Line.substr(Eq + 1)};
    const size_t Eq = Line.find('=');
    return {Line.substr(0, Eq), Line.substr(Eq + 1)};
}

} // namespace

String FormatUndoFile(const std::vector<TUndoEntry>& Entries) {
    String Text = String(UndoFileHeader) + "\n";
    for (const TUndoEntry& E : Entries)
        Text += Escape(E.File) + "=" + Escape(E.Backup) + "\n";
    return Text;
}

bool ParseUndoFile(const String& Text, std::vector<TUndoEntry>& Entries, String& Error) {
    Entries.clear();
    const std::vector<String> All = Lines(Text);
    if (All.empty()) {
        Error = "it is empty";
        return false;
    }
    const bool Escaped = All.front() == UndoFileHeader;
    // Written whole and renamed into place, a file of this form always ends in a line break.
    if (Escaped && Text.back() != '\n') {
        Error = "its last line is cut off";
        return false;
    }
    for (size_t I = Escaped ? 1 : 0; I < All.size(); ++I) {
        const String& Line = All[I];
        const size_t Eq = Line.find('=');
        if (Eq == String::npos) {
            Error = Format("line %d has no \"=\"", {static_cast<int>(I + 1)});
            return false;
        }
        TUndoEntry Entry;
        // Escape leaves no "=" inside a name, so a second one in the escaped form means damage.
        // Entries read before a bad line stay in the list.
        if (!Escaped)
            Entry = SplitOldLine(Line);
        else if (Line.find('=', Eq + 1) != String::npos ||
                 !Unescape(Line.substr(0, Eq), Entry.File) ||
                 !Unescape(Line.substr(Eq + 1), Entry.Backup)) {
            Error = Format("line %d is damaged", {static_cast<int>(I + 1)});
            return false;
        }
        Entries.push_back(std::move(Entry));
    }
    return true;
}

} // namespace zemfa
