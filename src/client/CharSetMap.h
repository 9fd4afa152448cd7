// The InterBase/Firebird character sets by id: name, bytes per character, code pages.
#pragma once

#include "client/ClientVersion.h"
#include "rtl/System.h"

#include <array>
#include <cstdint>

namespace zemfa {

struct TCharsetMap {
    uint16_t CharsetID;
    const char* CharSetName;
    // The most bytes one character takes; 0 for ids without a character set.
    int32_t CharSetWidth;
    // Code page of the id on a Firebird server; 0 when the id has none of its own.
    uint16_t FBCodePage;
    // Code page of the id on an InterBase server, which uses some ids for other sets.
    uint16_t InterBaseCodePage;
};

inline constexpr int32_t CharSetMapSize = 71;

// The ids the library treats on their own.
inline constexpr int32_t CharsetIdUnicodeFSS = 3;
inline constexpr int32_t CharsetIdUTF8 = 4;
// InterBase's UTF8; a Firebird server gives the id to WIN1256.
inline constexpr int32_t CharsetIdInterBaseUTF8 = 59;

// The two Unicode character sets of Firebird.
inline bool IsUnicodeCharsetID(int32_t CharsetID) {
    return CharsetID == CharsetIdUnicodeFSS || CharsetID == CharsetIdUTF8;
}

// UTF8 under the InterBase numbering: id 59 with a client after InterBase 7.0.
inline bool IsInterBaseUtf8(int32_t CharsetID, int64_t ClientVersion) {
    return CharsetID == CharsetIdInterBaseUTF8 && ClientVersion > cv70;
}

// Indexed by character-set id 0 to 70.
extern const std::array<TCharsetMap, CharSetMapSize> CharSetMap;

// True with the code page of the id (the Firebird column when FBServer, else the
// InterBase one); False and CodePage untouched for an id outside the table.
bool CharSetIDToCodePage(int32_t CharsetID, uint16_t& CodePage, bool FBServer);

} // namespace zemfa
