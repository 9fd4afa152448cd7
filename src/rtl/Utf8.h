// UTF-8 / UTF-16 primitives shared by the conversions, the string marshalling and the
// lexer. Inline: they sit on hot paths and allocate nothing.
#pragma once

#include "rtl/System.h"

#include <cstddef>
#include <cstdint>

namespace zemfa {

inline constexpr char32_t Utf8Replacement = 0xFFFD;

inline bool IsHighSurrogate(char32_t Unit) {
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}
inline bool IsLowSurrogate(char32_t Unit) {
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}
inline bool IsSurrogate(char32_t Unit) {
    return Unit >= 0xD800 && Unit <= 0xDFFF;
}

// What a UTF-8 lead byte starts: the trail bytes it needs, its payload bits and the
// allowed range of the first trail byte (which rules out overlong forms, surrogates and
// values above U+10FFFF). False for a byte that cannot start a sequence.
struct TUtf8Lead {
    int Trail;
    char32_t Code;
    uint8_t Low;
    uint8_t High;
};

inline bool ClassifyUtf8Lead(uint8_t Lead, TUtf8Lead& Info) {
    Info.Low = 0x80;
    Info.High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Info.Trail = 1;
        Info.Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Info.Trail = 2;
        Info.Code = Lead & 0x0F;
        if (Lead == 0xE0) Info.Low = 0xA0;  // no overlong forms
        if (Lead == 0xED) Info.High = 0x9F; // no surrogates
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Info.Trail = 3;
        Info.Code = Lead & 0x07;
        if (Lead == 0xF0) Info.Low = 0x90;  // no overlong forms
        if (Lead == 0xF4) Info.High = 0x8F; // nothing above U+10FFFF
    } else {
        return false;
    }
    return true;
}

// One character at P (P < End), advancing P. Malformed input gives U+FFFD for each
// maximal ill-formed part, as the Unicode standard recommends: the lead byte and the
// trail bytes that were still valid are consumed (at least one byte).
inline char32_t DecodeUtf8(const uint8_t*& P, const uint8_t* End) {
    const uint8_t Lead = *P++;
    if (Lead < 0x80) return Lead;
    TUtf8Lead Info;
    if (!ClassifyUtf8Lead(Lead, Info)) return Utf8Replacement;
    char32_t Code = Info.Code;
    for (int Index = 0; Index < Info.Trail; ++Index) {
        if (P == End || *P < Info.Low || *P > Info.High) return Utf8Replacement;
        Code = (Code << 6) | (*P++ & 0x3F);
        Info.Low = 0x80;
        Info.High = 0xBF;
    }
    return Code;
}

// Bytes of the UTF-8 form of Code.
inline size_t Utf8Length(char32_t Code) {
    return Code < 0x80 ? 1 : Code < 0x800 ? 2 : Code < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of Code (Utf8Length(Code) bytes) at Out; the bytes written.
inline size_t EncodeUtf8(char32_t Code, uint8_t* Out) {
    if (Code < 0x80) {
        Out[0] = static_cast<uint8_t>(Code);
        return 1;
    }
    if (Code < 0x800) {
        Out[0] = static_cast<uint8_t>(0xC0 | (Code >> 6));
        Out[1] = static_cast<uint8_t>(0x80 | (Code & 0x3F));
        return 2;
    }
    if (Code < 0x10000) {
        Out[0] = static_cast<uint8_t>(0xE0 | (Code >> 12));
        Out[1] = static_cast<uint8_t>(0x80 | ((Code >> 6) & 0x3F));
        Out[2] = static_cast<uint8_t>(0x80 | (Code & 0x3F));
        return 3;
    }
    Out[0] = static_cast<uint8_t>(0xF0 | (Code >> 18));
    Out[1] = static_cast<uint8_t>(0x80 | ((Code >> 12) & 0x3F));
    Out[2] = static_cast<uint8_t>(0x80 | ((Code >> 6) & 0x3F));
    Out[3] = static_cast<uint8_t>(0x80 | (Code & 0x3F));
    return 4;
}

inline void AppendUtf8(String& Out, char32_t Code) {
    uint8_t Bytes[4];
    Out.append(reinterpret_cast<const char*>(Bytes), EncodeUtf8(Code, Bytes));
}

// One unit below U+10000, a surrogate pair above.
inline void AppendUtf16(WideString& Out, char32_t Code) {
    if (Code < 0x10000) {
        Out += static_cast<char16_t>(Code);
    } else {
        Code -= 0x10000;
        Out += static_cast<char16_t>(0xD800 + (Code >> 10));
        Out += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
    }
}

// Bytes at the end of a UTF-8 block that begin a character the block cuts (0 when the
// block ends on a character boundary), so that they can go with the next block.
inline int32_t Utf8BrokenTail(const uint8_t* Data, int32_t Count) {
    int32_t Continuations = 0;
    while (Continuations < 3 && Continuations < Count &&
           (Data[Count - 1 - Continuations] & 0xC0) == 0x80)
        ++Continuations;
    if (Continuations >= Count) return 0;
    const uint8_t Lead = Data[Count - 1 - Continuations];
    const int32_t Need = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    return Need > Continuations + 1 ? Continuations + 1 : 0;
}

} // namespace zemfa
