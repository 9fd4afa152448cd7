// Texts to and from the client library: zero-terminated 8-bit buffers in UTF-8 or the
// system's 8-bit code page (UTF-8 on Linux), and UTF-8 to and from UTF-16 buffers.
// Byte counts are 32-bit signed. No conversion cuts a UTF-8 sequence or a surrogate pair:
// what does not fit whole is left out.
#pragma once

#include "foundation/ZrTypes.h"
#include "rtl/System.h"

#include <cstdint>
#include <memory>

namespace zemfa {

// The zero-terminated client text at Ptr; UseUnicode reads it as UTF-8, otherwise in the
// system code page.
String PtrToStringGDS(const void* Ptr, bool UseUnicode);
// Len bytes of client text at Ptr; the system code page ends the text at a zero byte.
String PtrToStringGDS(const void* Ptr, int32_t Len, bool UseUnicode);
void FreeStringGDS(void* Ptr, bool UseUnicode);
struct TFreeStringGDS {
    void operator()(char* Ptr) const { FreeStringGDS(Ptr, true); }
};
// A zero-terminated client text, freed with FreeStringGDS when its holder goes.
using TGDSString = std::unique_ptr<char, TFreeStringGDS>;
// A new zero-terminated buffer holding S for the client.
TGDSString StringToPtrGDS(const String& S, bool UseUnicode);

// UTF-8 bytes into a UTF-16 buffer of DestBytes bytes; the bytes written. With AddNull a
// terminator is written, replacing the last character when the buffer is full. Malformed
// UTF-8 becomes U+FFFD. Raises EAssertionFailed for a null Source or Dest.
int32_t Utf8ToWs(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes,
                 bool AddNull);
int32_t Utf8ToWsNew(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes,
                    bool AddNull);
// The hand-written decoder: stops at a zero byte, knows no four-byte sequences and raises
// EAssertionFailed for malformed sequences.
int32_t Utf8ToWsOld(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes,
                    bool AddNull);

// UTF-8 bytes into a zero-terminated 8-bit buffer in the system code page; the bytes
// written, terminator included.
int32_t Utf8ToAnsi(const void* Source, int32_t SourceBytes, void* Dest, int32_t DestBytes);
// All SourceBytes bytes of UTF-8 as an 8-bit value in the system code page.
AnsiString Utf8ToAnsi(const void* Source, int32_t SourceBytes);

// Zero-terminated UTF-16 text into at most DestBytes bytes of UTF-8, no terminator; the
// bytes written (0 for a null Source). Unpaired surrogates become U+FFFD.
int32_t WsToUtf8(const void* Source, void* Dest, int32_t DestBytes);
// Zero-terminated 8-bit text of the system code page into at most DestBytes bytes of
// UTF-8, no terminator; the bytes written (0 for a null Source).
int32_t AnsiToUtf8(const void* Source, void* Dest, int32_t DestBytes);

} // namespace zemfa
