// Class-level accessors of the shared text encodings.
#pragma once

#include "rtl/Encoding.h"

namespace zemfa {

// Never created; each accessor returns the class library's shared object.
class Encoding : public TEncoding {
public:
    Encoding() = delete;

    // The system 8-bit code page (the ANSI encoding), not UTF-8 as such.
    static TEncoding& Default() { return TEncoding::Default(); }
    static TEncoding& ANSI() { return TEncoding::ANSI(); }
    static TEncoding& ASCII() { return TEncoding::ASCII(); }
    // UTF-16 little-endian.
    static TEncoding& Unicode() { return TEncoding::Unicode(); }
    static TEncoding& BigEndianUnicode() { return TEncoding::BigEndianUnicode(); }
    static TEncoding& UTF8() { return TEncoding::UTF8(); }
};

} // namespace zemfa
