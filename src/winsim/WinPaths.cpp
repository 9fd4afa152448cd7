/*
 * Turns drive-letter paths into file names below a root folder, and answers the shell folders and
 * the screen size. The settings are read from the environment at each call and nothing is cached,
 * so a changed variable counts from the next call on. MapPath cuts the path into parts, puts the
 * drive letter in front as a folder and walks down from WinRoot, asking the disk at each step how
 * the existing entry is spelled.
 */
#include "winsim/WinPaths.h"

#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace zemfa {

namespace {

String EnvOr(const char* Name, const String& Default) {
    // A variable set to nothing counts as unset and gives the default.
    const char* value = std::getenv(Name);
    return value && *value ? String(value) : Default;
}

String HomeFolder() {
    return EnvOr("HOME", "/");
}

bool PathExists(const String& Path) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as an entry.
    return ::lstat(Path.c_str(), &info) == 0;
}

// The entry of Folder named Part, compared without regard to ASCII case; the smallest
// such name when there are several, so the choice does not depend on directory order.
std::optional<String> FindEntryNoCase(const String& Folder, const String& Part) {
    // An exact match wins over other spellings and saves reading the folder.
    if (PathExists(Folder + "/" + Part)) return Part;
    DIR* dir = ::opendir(Folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<String> found;
    while (dirent* entry = ::readdir(dir)) {
        String name = entry->d_name;
        if (SameText(name, Part) && (!found || name < *found)) found = name;
    }
    ::closedir(dir);
    return found;
}

std::vector<String> SplitWindowsParts(std::string_view Rest) {
    std::vector<String> parts;
    String part;
    auto flush = [&] {
        if (part == "..") {
            // At the top ".." has nothing to remove and is dropped: "\a\..\..\b" gives just "b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : Rest) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    // The last part has no separator after it to flush it.
    flush();
    return parts;
}

} // namespace

bool IsWindowsPath(std::string_view Path) {
    if (Path.size() < 2 || Path[1] != ':') return false;
    char drive = Path[0];
    bool letter = (drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z');
    // "C:a", with no separator after the colon, is not taken as a Windows path, so MapPath returns
    // it unchanged.
    return letter && (Path.size() == 2 || Path[2] == '\\' || Path[2] == '/');
}

String WinRoot() {
    String dataHome = EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
    String root = EnvOr("ZEMFA_WINROOT", dataHome + "/zemfa/winroot");
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

String MapPath(const String& Path) {
    if (!IsWindowsPath(Path)) return Path;
    std::vector<String> parts = SplitWindowsParts(std::string_view(Path).substr(2));
    parts.insert(parts.begin(), LowerCase(Path.substr(0, 1)));
    String result = WinRoot();
    // Once a part is missing nothing below it can exist, so the remaining parts are appended as
    // given without a lookup.
    bool exists = true;
    for (const String& part : parts) {
        String name = part;
        if (exists) {
            std::optional<String> found = FindEntryNoCase(result, part);
            exists = found.has_value();
            if (found) name = *found;
        }
        result += "/" + name;
    }
    char last = Path.back();
    if (Path.size() > 2 && (last == '\\' || last == '/')) result += "/";
    return result;
}

String ShellFolder(TShellFolder Folder) {
    String value;
    switch (Folder) {
    case TShellFolder::AppData:
        value = EnvOr("ZEMFA_APPDATA", "C:\\Users\\user\\AppData\\Roaming");
        break;
    case TShellFolder::System:
        value = EnvOr("ZEMFA_SYSTEMDIR", "C:\\Windows\\System32");
        break;
    case TShellFolder::Temp:
        value = EnvOr("TMPDIR", "/tmp");
        break;
    }
    // Stops at one character, so "/" stays "/".
    while (value.size() > 1 && (value.back() == '\\' || value.back() == '/'))
        value.pop_back();
    return value;
}

TScreenSize ScreenSize() {
    String text = EnvOr("ZEMFA_SCREEN", "1920x1080");
    size_t x = text.find_first_of("xX");
    TScreenSize size;
    // The test for npos comes first: the conversions cut the text around x.
    bool valid = x != String::npos && TryStrToInt(text.substr(0, x), size.Width) &&
                 TryStrToInt(text.substr(x + 1), size.Height) && size.Width > 0 && size.Height > 0;
    if (!valid)
        throw EConvertError("ZEMFA_SCREEN must be WIDTHxHEIGHT, such as 1920x1080, not '" + text +
                            "'");
    return size;
}

} // namespace zemfa
