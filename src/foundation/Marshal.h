// Unmanaged memory: blocks, typed reads and writes at byte offsets, string marshalling.
#pragma once

#include "foundation/ZrTypes.h"

#include <cstring>

namespace zemfa {

// Class-level operations only. Values are read and written in native byte order at any
// alignment; pointers and offsets are not checked, byte-array ranges are.
class Marshal {
public:
    Marshal() = delete;

    // Size bytes from the heap, not cleared; raises EOutOfMemory when none are left.
    static void* AllocHGlobal(intptr_t Size);
    // Resizes Block (may move it), keeping the contents up to the smaller size.
    static void* ReallocHGlobal(void* Block, intptr_t Size);
    static void FreeHGlobal(void* Block);
    // Nothing to do: the buffer of StringToHGlobalAnsi belongs to the 8-bit value.
    static void FreeCoTaskMem(const void* /*Block*/) {}

    // Reference counting of an intrusively counted object (AddRef/Release members);
    // each returns the new count.
    template <class TIntf> static int32_t AddRef(TIntf* Intf) { return Intf->AddRef(); }
    template <class TIntf> static int32_t Release(TIntf* Intf) { return Intf->Release(); }
    // The object with one reference added for the caller, who gives it back with Release.
    template <class TIntf> static TIntf* GetIUnknownForObject(TIntf* Object) {
        Object->AddRef();
        return Object;
    }

#define ZEMFA_MARSHAL_ACCESS(Name, Type)                                                           \
    static Type Read##Name(const void* Ptr) {                                                      \
        return Load<Type>(Ptr, 0);                                                                 \
    }                                                                                              \
    static Type Read##Name(const void* Ptr, int32_t Offset) {                                      \
        return Load<Type>(Ptr, Offset);                                                            \
    }                                                                                              \
    static void Write##Name(void* Ptr, Type Value) {                                               \
        Store<Type>(Ptr, 0, Value);                                                                \
    }                                                                                              \
    static void Write##Name(void* Ptr, int32_t Offset, Type Value) {                               \
        Store<Type>(Ptr, Offset, Value);                                                           \
    }

    ZEMFA_MARSHAL_ACCESS(Int8, int8_t)
    ZEMFA_MARSHAL_ACCESS(Byte, uint8_t)
    ZEMFA_MARSHAL_ACCESS(Int16, int16_t)
    ZEMFA_MARSHAL_ACCESS(UInt16, uint16_t)
    ZEMFA_MARSHAL_ACCESS(Int32, int32_t)
    ZEMFA_MARSHAL_ACCESS(UInt32, uint32_t)
    ZEMFA_MARSHAL_ACCESS(Int64, int64_t)
    ZEMFA_MARSHAL_ACCESS(UInt64, uint64_t)
    ZEMFA_MARSHAL_ACCESS(NativeInt, intptr_t)
    ZEMFA_MARSHAL_ACCESS(NativeUInt, uintptr_t)
    ZEMFA_MARSHAL_ACCESS(Double, double)
#undef ZEMFA_MARSHAL_ACCESS

    static void* ReadIntPtr(const void* Ptr) {
        return Load<void*>(Ptr, 0);
    }
    static void* ReadIntPtr(const void* Ptr, int32_t Offset) {
        return Load<void*>(Ptr, Offset);
    }
    static void WriteIntPtr(void* Ptr, const void* Value) {
        Store<const void*>(Ptr, 0, Value);
    }
    static void WriteIntPtr(void* Ptr, int32_t Offset, const void* Value) {
        Store<const void*>(Ptr, Offset, Value);
    }

    // Wraps the zero-terminated text at Ptr without copying: valid while Ptr's memory is.
    static AnsiString PtrToStringAnsi(const void* Ptr);
    // A copy of Len bytes from Ptr in the value's own buffer; Len below 1 gives "".
    static AnsiString PtrToStringAnsi(const void* Ptr, int32_t Len);
    // A copy of the zero-terminated UTF-16 text at Ptr.
    static WideString PtrToStringUni(const void* Ptr);
    // A copy of Len UTF-16 code units from Ptr, zeros included.
    static WideString PtrToStringUni(const void* Ptr, int32_t Len);
    // The value's own zero-terminated buffer (the static empty text when it has none),
    // valid as long as the value or a copy of it lives.
    static const char* StringToHGlobalAnsi(const AnsiString& Value) {
        return Value;
    }
    // The string's own zero-terminated characters, valid while the string is unchanged.
    static const char16_t* StringToHGlobalUni(const WideString& S) {
        return S.c_str();
    }

    // Length bytes of Source from StartIndex to Destination; nothing when Length < 1.
    static void Copy(const TBytes& Source, int32_t StartIndex, void* Destination, int32_t Length);
    // Length bytes from Source into Destination at StartIndex; nothing when Length < 1.
    static void Copy(const void* Source, TBytes& Destination, int32_t StartIndex, int32_t Length);

private:
    template <class T> static T Load(const void* Ptr, int32_t Offset) {
        T Value;
        std::memcpy(&Value, static_cast<const char*>(Ptr) + Offset, sizeof(T));
        return Value;
    }
    template <class T> static void Store(void* Ptr, int32_t Offset, T Value) {
        std::memcpy(static_cast<char*>(Ptr) + Offset, &Value, sizeof(T));
    }
};

} // namespace zemfa
