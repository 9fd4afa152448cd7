// Text to bytes for the client library: UTF-8, or the system's 8-bit code page.
#pragma once

#include "rtl/System.h"

namespace zemfa {

TBytes Utf8Bytes(const String& Text);
// The text in the system's 8-bit code page.
TBytes DefaultEncodingBytes(const String& Text);
// Bytes of the system's 8-bit code page back to text.
String DefaultEncodingString(const char* Data, size_t Length);

} // namespace zemfa
