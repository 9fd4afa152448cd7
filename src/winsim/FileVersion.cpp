/*
 * Reads a version from the first line of the mapped side file and can turn it back into dotted
 * text. The line is trimmed, split at the dots and checked part by part. A missing side file is an
 * ordinary False, while malformed text raises.
 */
#include "winsim/FileVersion.h"

#include "winsim/WinPaths.h"

#include <fstream>
#include <sstream>

namespace zemfa {

namespace {

bool ParseVersionPart(const String& Text, uint16_t& Part) {
    // At most five digits keeps stoi within range (99999 at the largest), so the 65535 check below
    // sees the true number.
    if (Text.empty() || Text.size() > 5 || Text.find_first_not_of("0123456789") != String::npos)
        return false;
    int32_t value = std::stoi(Text);
    if (value > 65535) return false;
    Part = static_cast<uint16_t>(value);
    return true;
}

} // namespace

bool GetFileVersion(const String& FileName, TFileVersion& Version) {
    String sideFile = MapPath(FileName) + ".version";
    std::ifstream in(sideFile);
    if (!in) return false;
    String line;
    std::getline(in, line);
    line = Trim(line);
    std::vector<String> parts;
    std::stringstream split(line);
    for (String part; std::getline(split, part, '.');)
        parts.push_back(part);
    uint16_t* fields[] = {&Version.Major, &Version.Minor, &Version.Release, &Version.Build};
    // Splitting "1.2.3.4." also yields four parts, so the trailing dot needs its own test. The
    // count comes first because back() needs a non-empty line.
    bool valid = parts.size() == 4 && line.back() != '.';
    for (size_t i = 0; valid && i < 4; ++i)
        valid = ParseVersionPart(parts[i], *fields[i]);
    if (!valid)
        throw EConvertError(sideFile + ": '" + line +
                            "' is not a file version (four numbers 0..65535 such as 1.2.3.4)");
    return true;
}

String FileVersionText(const String& FileName) {
    TFileVersion version;
    if (!GetFileVersion(FileName, version)) return String();
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
           std::to_string(version.Release) + "." + std::to_string(version.Build);
}

} // namespace zemfa
