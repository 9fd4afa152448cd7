// Database texts: splitting them into server, port, protocol and path, building
// the attach string back, and the SSL parameter text of a classic TCP attach.
// Pure text operations; offsets are 0-based byte offsets into UTF-8 text.
#pragma once

#include "framework/ZrVio.h"
#include "rtl/System.h"

#include <cstdint>
#include <vector>

namespace zemfa {

enum _TJexProtocol : uint8_t { _TCP = 0, _NetBEUI = 1, _SPX = 2, _Local = 3 };

// True when Text contains "://".
bool GetIsURLConnectionString(const String& Text);
// Offset of the first Delimiter in Host when text follows it (Port receives that
// text), else -1 with Port unchanged.
int32_t GetPortPosFromHost(const String& Host, const String& Delimiter, String& Port);
// True when Host carries a port after "/" (tried first) or "@".
bool GetPortFromHost(const String& Host, String& Port);
// Offset where the database part of Text begins, -1 when Text has no server part.
int32_t GetDBNamePos(const String& Text);
// Splits Text; DBNamePos is GetDBNamePos(Text).
void ParseDatabaseName(const String& Text, String& Server, String& Port, _TJexProtocol& Protocol,
                       String& Database, bool ParsePort, int32_t DBNamePos);
// The attach string. A non-empty SSLText that the chosen form cannot carry raises
// rather than letting the attachment go out unencrypted.
String GetFullDatabaseName(const String& Server, const String& Port, _TJexProtocol Protocol,
                           const String& Database, bool IsClientFB3, TIPVersion IPVersion,
                           const String& SSLText);
// "?ssl=true" + "?name=value" for each non-empty value + "??"; empty when disabled.
// Values are in the order of SSLParamNames; missing ones count as empty.
String SSLParamsToString(bool Enabled, const std::vector<String>& Values);
// Text with the value of every clientPassPhrase parameter replaced by "***", for
// texts that may quote an attach string (error messages).
String HideSSLPassPhrase(const String& Text);
// True for a port number from 1 to 65535, and for the texts that mean the default
// port: empty, "0" and the service name "gds_db".
bool IsValidPortText(const String& Port);

} // namespace zemfa
