// The version of a loaded client library and the parsing of its version text.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <functional>

namespace zemfa {

struct TClientVersion {
    bool IsFirebird = false;
    // First two characters of the version text ("li", "wi").
    String PlatformCode;
    // Fourth character of the version text ('v' for a release).
    char16_t Distribution = 0;
    // The version as text: "2.5", "14.0"; "5" or "6" while only guessed.
    String VersionStr;
    // The version times 10000: 25000 stands for 2.5. Every threshold compares this.
    int64_t Version = 0;
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t MinorMinor = 0;
    int32_t Build = 0;
};

// Client versions (times 10000) that the library's rules compare with.
inline constexpr int64_t cv21 = 21000;
inline constexpr int64_t cv25 = 25000;
inline constexpr int64_t cv30 = 30000;
inline constexpr int64_t cv60 = 60000;
inline constexpr int64_t cv70 = 70000;
inline constexpr int64_t cv71 = 71000;
inline constexpr int64_t cv90 = 90000;

// A client of version From or later that is numbered below 6.0. InterBase numbers its
// clients from 6.0 on; below that stand the Firebird clients, so this is "a Firebird
// client from From" wherever a client's version is all that is known.
inline bool IsFirebirdNumberFrom(int64_t Version, int64_t From) {
    return Version >= From && Version < cv60;
}

// An InterBase client (not Firebird, whatever its number) of version From or later.
inline bool IsInterBaseClientFrom(const TClientVersion& Client, int64_t From) {
    return !Client.IsFirebird && Client.Version >= From;
}

// InterBase 6 to 8 clients are not thread-safe; Firebird clients are from 2.5 on.
inline bool IsClientThreadSafe(const TClientVersion& Client) {
    return Client.Version >= cv25 &&
           (Client.IsFirebird || Client.Version < cv60 || Client.Version >= cv90);
}

// Parses the lower-cased version text of a client ("li-v6.3.11.33637 firebird 3.0").
// A text without "firebird" takes its version from MajorVersion and MinorVersion, the
// minor number counting tenths. Raises EConvertError for a number group that does not
// fit 32 bits or a Firebird version that is no number. Never uses the process locale.
TClientVersion ParseClientVersion(const String& Text, const std::function<int()>& MajorVersion,
                                  const std::function<int()>& MinorVersion);

} // namespace zemfa
