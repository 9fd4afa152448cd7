// The database parameter block: built from a connection's settings and its
// free-form parameter lines, handed unchanged to isc_attach_database.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <vector>

namespace zemfa {

// What the block is built from; ClientVersion is TClientVersion.Version
// (version times 10000).
struct TDPBSettings {
    String Username;
    String Password;
    String Charset;
    String Role;
    bool UseUnicode = false;
    bool TrustedAuthentication = false;
    bool NoDBTriggers = false;
    bool WireCompression = false;
    int32_t SQLDialect = 3;
    int64_t ClientVersion = 0;
    // The server knows UTF8 (every Firebird since 2.0).
    bool Utf8Available = false;
};

// The whole block, version byte first. Raises SDPBConstantNotSupported or
// SDPBConstantUnknown for a bad line name, EConvertError for a value that is no
// integer, and a clear error for a value longer than 255 bytes.
TBytes CreateDPB(const TDPBSettings& Settings, const std::vector<String>& Params);

// The character set that goes to the server. Unicode mode needs a Unicode set:
// UTF8 where the server has it, else UNICODE_FSS (which loses every character
// beyond the Basic Multilingual Plane).
String EffectiveCharset(const String& Charset, bool UseUnicode, bool Utf8Available);

} // namespace zemfa
