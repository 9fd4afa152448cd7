// A token as the lexer's tests compare it: its code and its text.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <ostream>

namespace zemfa::test {

struct TTok {
    int32_t Code;
    String Lexem;
    bool operator==(const TTok&) const = default;
};

inline void PrintTo(const TTok& Tok, std::ostream* Out) {
    *Out << "{" << Tok.Code << ", \"" << Tok.Lexem << "\"}";
}

} // namespace zemfa::test
