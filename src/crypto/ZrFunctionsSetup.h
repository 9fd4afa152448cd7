// The setup program's build of the common functions: UTF-8 buffers, 16-bit byte-order
// swaps, the pointer offset and class tests that also work across module boundaries.
#pragma once

#include "rtl/System.h"

#include <cstddef>
#include <typeinfo>

namespace zemfa::setup {

inline void* PtrOffset(void* Pointer, intptr_t Offset) {
    return static_cast<uint8_t*>(Pointer) + Offset;
}

// UTF-16 to UTF-8 into Dest (DestSize bytes) with a terminating zero; returns the bytes
// written including the zero (0 when the text does not fit). When the text fills Dest
// exactly, its last character gives way to the zero. Null Source: 0; null Dest: the
// bytes the text needs.
int32_t WideToUtf8Buffer(char* Dest, size_t DestSize, const char16_t* Source, size_t Length);
// The inverse, sizes in UTF-16 units; a last surrogate pair gives way as a whole.
int32_t Utf8ToWideBuffer(char16_t* Dest, size_t DestSize, const char* Source, size_t Length);

String Utf8Encode(const WideString& S);
WideString Utf8Decode(const String& S);
// 8-bit strings in the system code page (TEncoding::Default) to UTF-8 and back.
String AnsiToUtf8String(const String& S);
String Utf8ToAnsiString(const String& S);

// Exchanges the bytes of each 16-bit unit among the first ByteCount bytes; an odd last
// byte stays.
void SwapByteOrder16(void* Buffer, size_t ByteCount);
void SwapByteOrder16Copy(const void* Source, void* Dest, size_t ByteCount);

// True when Object's class is Class or derives from it.
bool IsClassOf(const TObject* Object, const std::type_info& Class);
// The same by class name (case-sensitive, without namespaces), so that a class of
// another module with the same name matches; false for a null object.
bool IsClassByName(const TObject* Object, const std::type_info& Class);

using TClassTest = bool (*)(const TObject* Object, const std::type_info& Class);
// The class test offered to other code: by name inside a shared library, else IsClassOf.
TClassTest ClassTestHook();
void SetClassTestHook(TClassTest Test);

} // namespace zemfa::setup
