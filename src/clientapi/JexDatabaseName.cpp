/*
 * Splits a database text into server, port, protocol and path, and builds the attach string back
 * from such parts. GetDBNamePos finds where the path starts; ParseDatabaseName takes that offset
 * and reads the separator just before it to choose the protocol. GetFullDatabaseName goes the
 * other way and picks a URL, TCP, NetBEUI or SPX form, of which only the TCP form carries the SSL
 * text made by SSLParamsToString. HideSSLPassPhrase masks the pass phrase in a text that quotes
 * the result.
 */
#include "clientapi/JexDatabaseName.h"

#include "clientapi/JexGlobals.h"
#include "clientapi/JexMessages.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

constexpr const char* DefaultTCPPort = "3050";
constexpr const char* DefaultNetBEUIPort = "gds_db";

bool Contains(const String& Text, const char* Part) {
    return Text.find(Part) != String::npos;
}

bool EndsWith(const String& Text, char C) {
    return !Text.empty() && Text.back() == C;
}

// UTF-16 units in UTF-8 text: a four-byte sequence is a surrogate pair.
size_t Utf16Length(const String& Text, size_t From) {
    size_t Units = 0;
    for (size_t I = From; I < Text.size(); ++I) {
        const auto B = static_cast<unsigned char>(Text[I]);
        // Continuation bytes (binary 10xxxxxx) add nothing, so each character is counted once, at
        // its lead byte.
        if ((B & 0xC0) != 0x80) Units += (B >= 0xF0) ? 2 : 1;
    }
    return Units;
}

bool IsDefaultPort(const String& Port) {
    if (Port.empty()) return true;
    // With ForceUsingDefaultPort set, only an empty port is left out of the attach string; "0",
    // "3050" and "gds_db" are then written like any other port.
    if (ForceUsingDefaultPort) return false;
    return Port == "0" || Port == DefaultTCPPort || LowerCase(Port) == DefaultNetBEUIPort;
}

[[noreturn]] void RaiseSSLNotCarried() {
    RaiseError(SSSLNotCarried);
}

String URLForm(const String& Server, const String& Port, const String& Database,
               TIPVersion IPVersion) {
    const String Prefix = IPVersion == ivIPv4 ? "inet4://" : "inet6://";
    String HostPort;
    const int32_t P = GetPortPosFromHost(Server, "/", HostPort);
    if (P >= 0) return Prefix + Server.substr(0, P) + ":" + HostPort + "/" + Database;
    String Result = Prefix;
    if (!Server.empty()) Result += Server;
    if (!Port.empty()) Result += ":" + Port;
    if (!Server.empty() || !Port.empty()) Result += "/";
    return Result + Database;
}

String TCPForm(const String& Server, const String& Port, const String& Database,
               const String& SSLText) {
    String HostPort;
    if (GetPortFromHost(Server, HostPort)) return Server + SSLText + ":" + Database;
    if (IsDefaultPort(Port)) return Server + SSLText + ":" + Database;
    // GetPortFromHost finds no port in "host/", because nothing follows the slash, so that slash
    // is reused: "host/" and "3051" give "host/3051:db".
    return Server + (EndsWith(Server, '/') ? "" : "/") + Port + SSLText + ":" + Database;
}

String NetBEUIForm(const String& Server, const String& Port, const String& Database) {
    String HostPort;
    if (GetPortFromHost(Server, HostPort) || IsDefaultPort(Port))
        return "\\\\" + Server + "\\" + Database;
    return "\\\\" + Server + (EndsWith(Server, '@') ? "" : "@") + Port + "\\" + Database;
}

} // namespace

bool GetIsURLConnectionString(const String& Text) {
    return Contains(Text, "://");
}

int32_t GetPortPosFromHost(const String& Host, const String& Delimiter, String& Port) {
    const size_t P = Host.find(Delimiter);
    if (P == String::npos || P + Delimiter.size() >= Host.size()) return -1;
    Port = Host.substr(P + Delimiter.size());
    return static_cast<int32_t>(P);
}

bool GetPortFromHost(const String& Host, String& Port) {
    return GetPortPosFromHost(Host, "/", Port) >= 0 || GetPortPosFromHost(Host, "@", Port) >= 0;
}

int32_t GetDBNamePos(const String& Text) {
    // In "\\srv\db" the next backslash is at 5, so the path starts at 6. Without a second
    // separator the result is 2, which ParseDatabaseName reads as an empty server.
    if (Text.rfind("\\\\", 0) == 0) {
        const size_t Q = Text.find('\\', 2);
        return Q == String::npos ? 2 : static_cast<int32_t>(Q + 1);
    }
    // This test comes before the colon scan, so a text that holds both characters is split at the
    // "@".
    const size_t At = Text.find('@');
    if (At != String::npos) return static_cast<int32_t>(At + 1);
    // Colons inside brackets belong to an IPv6 address: "[::1]:emp" is split at the colon after
    // the bracket, giving 6.
    bool InBrackets = false;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '[') {
            InBrackets = true;
        } else if (C == ']') {
            InBrackets = false;
        } else if (C == ':' && !InBrackets) {
            // The part after the colon needs two characters and is no drive path.
            if (Utf16Length(Text, I + 1) >= 2 && Text[I + 1] != '\\')
                return static_cast<int32_t>(I + 1);
            // The first colon outside brackets settles the matter. In "C:\db" a backslash follows
            // it, so the whole text is a path without a server.
            return -1;
        }
    }
    return -1;
}

void ParseDatabaseName(const String& Text, String& Server, String& Port, _TJexProtocol& Protocol,
                       String& Database, bool ParsePort, int32_t DBNamePos) {
    // The -1 of GetDBNamePos ends here: the whole text becomes the path, and Port is set even when
    // ParsePort is false. The bounds also keep the index Pos - 1 below valid.
    if (DBNamePos < 1 || static_cast<size_t>(DBNamePos) > Text.size()) {
        Server.clear();
        Protocol = _TCP;
        Port = DefaultTCPPort;
        Database = Text;
        return;
    }
    const auto Pos = static_cast<size_t>(DBNamePos);
    String HostPort;
    switch (Text[Pos - 1]) {
    case ':':
        Protocol = _TCP;
        Server = Text.substr(0, Pos - 1);
        // Without ParsePort the server keeps its "/port" part and the caller's Port stays
        // unchanged.
        if (ParsePort) {
            const int32_t P = GetPortPosFromHost(Server, "/", HostPort);
            if (P >= 0) {
                Port = HostPort;
                Server.resize(P);
            } else {
                Port = DefaultTCPPort;
            }
        }
        break;
    case '@':
        Protocol = _SPX;
        Server = Text.substr(0, Pos - 1);
        Port.clear();
        break;
    case '\\':
        Protocol = _NetBEUI;
        // For "\\srv\db" Pos is 6, which takes three characters from offset 2. Pos 2 means there
        // was no second separator; Pos - 3 would wrap around there, so the server is empty.
        Server = Pos >= 3 ? Text.substr(2, Pos - 3) : String();
        if (ParsePort) {
            const int32_t P = GetPortPosFromHost(Server, "@", HostPort);
            if (P >= 0) {
                Port = HostPort;
                Server.resize(P);
            } else {
                Port = DefaultNetBEUIPort;
            }
        }
        break;
    default:
        break;
    }
    Database = Text.substr(Pos);
}

String GetFullDatabaseName(const String& Server, const String& Port, _TJexProtocol Protocol,
                           const String& Database, bool IsClientFB3, TIPVersion IPVersion,
                           const String& SSLText) {
    const bool SSL = !SSLText.empty();
    // A URL is already a complete attach string, so server, port and protocol are ignored.
    if (GetIsURLConnectionString(Database)) {
        if (SSL) RaiseSSLNotCarried();
        return Database;
    }
    if (Protocol == _Local && !Server.empty()) {
        if (SSL) RaiseSSLNotCarried();
        return IsClientFB3 ? "inet://" + Database : Database;
    }
    if (IPVersion == ivIPv4 || IPVersion == ivIPv6) {
        if (SSL) RaiseSSLNotCarried();
        return URLForm(Server, Port, Database, IPVersion);
    }
    if (Server.empty()) {
        if (SSL) RaiseSSLNotCarried();
        return Database;
    }
    switch (Protocol) {
    case _TCP:
        return TCPForm(Server, Port, Database, SSLText);
    case _NetBEUI:
        if (SSL) RaiseSSLNotCarried();
        return NetBEUIForm(Server, Port, Database);
    default: // _SPX; _Local without a server was handled above
        if (SSL) RaiseSSLNotCarried();
        return Server + "@" + Database;
    }
}

String SSLParamsToString(bool Enabled, const std::vector<String>& Values) {
    if (!Enabled) return String();
    String Params;
    const auto AppendSSLParam = [&Params](std::string_view Name, const String& Value) {
        if (!Value.empty()) Params += "?" + String(Name) + "=" + Value;
    };
    // The loop ends with the shorter of the two lists, so values beyond the known names are
    // dropped.
    for (size_t I = 0; I < SSLParamNames.size() && I < Values.size(); ++I)
        AppendSSLParam(SSLParamNames[I], Values[I]);
    return "?ssl=true" + Params + "??";
}

String HideSSLPassPhrase(const String& Text) {
    static const String Key = "clientPassPhrase=";
    String Result = Text;
    size_t P = Result.find(Key);
    while (P != String::npos) {
        // The pass phrase is the last SSL parameter and may hold "?" itself: it runs to
        // the last "??" that closes a parameter text, or to the end of the text.
        const size_t Start = P + Key.size();
        const size_t Close = Result.rfind("??");
        const size_t End = Close != String::npos && Close >= Start ? Close : Result.size();
        Result.replace(Start, End - Start, "***");
        // Three is the length of the mask just written, so the search goes on behind it and the
        // loop ends.
        P = Result.find(Key, Start + 3);
    }
    return Result;
}

bool IsValidPortText(const String& Port) {
    if (Port.empty() || Port == "0" || LowerCase(Port) == DefaultNetBEUIPort) return true;
    if (Port.size() > 5 || Port.find_first_not_of("0123456789") != String::npos) return false;
    // std::stoi throws on text without digits and on overflow; the test above leaves one to five
    // digits, at most 99999. "00000" gets this far and is refused as 0, although "0" was accepted.
    const int32_t Value = std::stoi(Port);
    return Value >= 1 && Value <= 65535;
}

} // namespace zemfa
