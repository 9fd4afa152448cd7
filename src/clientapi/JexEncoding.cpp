/*
 * Converts text to 8-bit bytes and back; UTF-8 needs only a copy of the string's bytes, while the
 * code page goes through TEncoding::Default.
 */
#include "clientapi/JexEncoding.h"

#include "rtl/Encoding.h"

namespace zemfa {

TBytes Utf8Bytes(const String& Text) {
    return TBytes(Text.begin(), Text.end());
}

TBytes DefaultEncodingBytes(const String& Text) {
    return TEncoding::Default().GetBytes(std::string_view(Text));
}

String DefaultEncodingString(const char* Data, size_t Length) {
    return TEncoding::Default().GetString(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Data), Length));
}

} // namespace zemfa
