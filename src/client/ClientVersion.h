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

// Parses the lower-cased version text of a client ("li-v6.3.11.33637 firebird 3.0").
// A text without "firebird" takes its version from MajorVersion and MinorVersion, the
// minor number counting tenths. Raises EConvertError for a number group that does not
// fit 32 bits or a Firebird version that is no number. Never uses the process locale.
TClientVersion ParseClientVersion(const String& Text, const std::function<int()>& MajorVersion,
                                  const std::function<int()>& MinorVersion);

} // namespace zemfa
