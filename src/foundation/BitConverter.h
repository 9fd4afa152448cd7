// Numbers to byte arrays and back, in native (little-endian) byte order.
#pragma once

#include "foundation/ZrTypes.h"

#include <bit>
#include <cstring>

namespace zemfa {

// Numbers and bytes are exchanged by copying a value's memory as it stands, so the assert stops a
// build for a target whose byte order would change the results. The GetBytes overloads share one
// template that sizes the array from the type. The reading methods share two: the array form
// checks the range and then hands over to the pointer form, which only copies. No state is kept,
// so calls need no order.
static_assert(std::endian::native == std::endian::little, "the library assumes little-endian");

// Class-level operations only. Reads from byte arrays check the range (ArgumentException);
// reads from text pointers do not.
class BitConverter {
public:
    BitConverter() = delete;

    // The argument's type fixes the length: uint16_t 0x0102 gives the two bytes 02 01. An int32_t
    // fits no overload exactly and is ambiguous, so the caller must cast it.
    static TBytes GetBytes(uint16_t Value) { return Bytes(Value); }
    static TBytes GetBytes(uint32_t Value) { return Bytes(Value); }
    static TBytes GetBytes(int64_t Value) { return Bytes(Value); }
    static TBytes GetBytes(double Value) { return Bytes(Value); }
    static TBytes GetBytes(float Value) { return Bytes(Value); }

    // Keeps the bits, not the numeric value: 0x3FF0000000000000 becomes 1.0.
    static double Int64BitsToDouble(int64_t Bits) { return std::bit_cast<double>(Bits); }
    static int64_t DoubleToInt64Bits(double Value) { return std::bit_cast<int64_t>(Value); }

    static double ToDouble(const TBytes& Source, int32_t Index) {
        return Read<double>(Source, Index);
    }
    static float ToSingle(const TBytes& Source, int32_t Index) {
        return Read<float>(Source, Index);
    }
    static int16_t ToInt16(const TBytes& Source, int32_t Index) {
        return Read<int16_t>(Source, Index);
    }
    static uint16_t ToUInt16(const TBytes& Source, int32_t Index) {
        return Read<uint16_t>(Source, Index);
    }
    static int32_t ToInt32(const TBytes& Source, int32_t Index) {
        return Read<int32_t>(Source, Index);
    }
    static uint32_t ToUInt32(const TBytes& Source, int32_t Index) {
        return Read<uint32_t>(Source, Index);
    }
    static int64_t ToInt64(const TBytes& Source, int32_t Index) {
        return Read<int64_t>(Source, Index);
    }

    // The caller must make sure that sizeof(double) bytes are readable from Source + Index; Index
    // counts bytes, not elements.
    static double ToDouble(const char* Source, int32_t Index) {
        return Read<double>(Source, Index);
    }
    static uint16_t ToUInt16(const char* Source, int32_t Index) {
        return Read<uint16_t>(Source, Index);
    }
    static int32_t ToInt32(const char* Source, int32_t Index) {
        return Read<int32_t>(Source, Index);
    }
    static int64_t ToInt64(const char* Source, int32_t Index) {
        return Read<int64_t>(Source, Index);
    }

    static constexpr bool IsLittleEndian() { return true; }

private:
    template <class T> static TBytes Bytes(T Value) {
        TBytes Result(sizeof(T));
        std::memcpy(Result.data(), &Value, sizeof(T));
        return Result;
    }
    template <class T> static T Read(const char* Source, int32_t Index) {
        T Value;
        // Copied rather than read through a cast pointer, because Source + Index need not be
        // aligned for T.
        std::memcpy(&Value, Source + Index, sizeof(T));
        return Value;
    }
    template <class T> static T Read(const TBytes& Source, int32_t Index) {
        // Must precede the pointer form, which has no length to test against.
        CheckRange(Source, Index, sizeof(T));
        return Read<T>(reinterpret_cast<const char*>(Source.data()), Index);
    }
    static void CheckRange(const TBytes& Source, int32_t Index, size_t Size);
};

} // namespace zemfa
