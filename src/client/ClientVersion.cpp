/*
 * Turns a client's version text into its parts and one comparable number. The first four
 * characters are read by position; the rest is split into number groups and searched for
 * "firebird". The number after that word becomes the version, and without the word the two
 * callbacks supply it.
 */
#include "client/ClientVersion.h"

#include "rtl/SysUtils.h"

#include <cmath>

namespace zemfa {

namespace {

// Each non-digit closes a group, so "6.3.11.33637 firebird 3.0" gives 6, 3, 11 and 33637 and stops
// at the space. Two separators in a row leave an empty group, which counts as 0.
void ParseNumberGroups(const String& Rest, TClientVersion& Result) {
    String Groups[4];
    size_t Group = 0;
    for (char Ch : Rest) {
        if (Group == 4 || Ch == '\'') break;
        if (Ch >= '0' && Ch <= '9')
            Groups[Group] += Ch;
        else
            ++Group;
    }
    auto Number = [](const String& Digits) { return Digits.empty() ? 0 : StrToInt(Digits); };
    Result.Major = Number(Groups[0]);
    Result.Minor = Number(Groups[1]);
    Result.MinorMinor = Number(Groups[2]);
    Result.Build = Number(Groups[3]);
}

// The number after "firebird" times 10000, read with '.' whatever the locale says.
int64_t FirebirdVersionNumber(const String& VersionStr) {
    const double Value = StrToFloat(VersionStr, TFormatSettings::Invariant());
    const double Scaled = std::round(Value * 10000.0);
    // The class library's fixed-point type holds about 9.2e14 units of 1/10000.
    if (!std::isfinite(Scaled) || std::fabs(Scaled) > 9.2e18)
        throw EConvertError(Format(SInvalidFloat, {VersionStr}));
    return static_cast<int64_t>(Scaled);
}

} // namespace

TClientVersion ParseClientVersion(const String& Text, const std::function<int()>& MajorVersion,
                                  const std::function<int()>& MinorVersion) {
    TClientVersion Result;
    Result.PlatformCode = Text.substr(0, 2);
    Result.Distribution = Text.size() >= 4 ? static_cast<unsigned char>(Text[3]) : 0;
    const String Rest = Text.size() > 4 ? Text.substr(4) : String();
    ParseNumberGroups(Rest, Result);

    const size_t Found = Rest.find("firebird");
    if (Found != String::npos) {
        Result.IsFirebird = true;
        size_t Start = Found + 8;
        if (Start < Rest.size() && Rest[Start] == ' ') ++Start;
        // The explicit length 2 puts the NUL character into the search set; a plain literal would
        // end before it.
        size_t End = Rest.find_first_of(String(" \0", 2), Start);
        if (End == String::npos) End = Rest.size();
        Result.VersionStr = Rest.substr(Start, End - Start);
        Result.Version = FirebirdVersionNumber(Result.VersionStr);
    } else {
        // Called only without "firebird", as TGDS passes entry points that raise when the library
        // lacks them. 7 and 1 give 71000.
        const int Major = MajorVersion();
        const int Minor = MinorVersion();
        Result.VersionStr = IntToStr(Major) + "." + IntToStr(Minor);
        // Major + Minor / 10, times 10000, without rounding errors.
        Result.Version = int64_t{Major} * 10000 + int64_t{Minor} * 1000;
    }
    return Result;
}

} // namespace zemfa
