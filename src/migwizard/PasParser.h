// Lexer for Pascal units, project files and text forms: every byte of the text comes back
// in some token (blanks, comments and strings included), so a walk that writes the tokens
// out again reproduces the text, and only the tokens it changes differ.
#pragma once

#include "foundation/ZrParser.h"

namespace zemfa {

// Symbol codes of the walks.
inline constexpr int32_t lxPasLeftParen = 7;
inline constexpr int32_t lxPasRightParen = 8;
inline constexpr int32_t lxPasComma = 11;
inline constexpr int32_t lxPasDot = 13;
inline constexpr int32_t lxPasColon = 15;
inline constexpr int32_t lxPasSemicolon = 16;
inline constexpr int32_t lxPasEquals = 18;

// Keyword codes (recognised in any letter case).
inline constexpr int32_t lxPasEND = 28;
inline constexpr int32_t lxPasINHERITED = 29;
inline constexpr int32_t lxPasINLINE = 30;
inline constexpr int32_t lxPasITEM = 31;
inline constexpr int32_t lxPasOBJECT = 32;
inline constexpr int32_t lxPasUSES = 33;

// Shared tables: the symbols "!" 1 to "`" 27 and the keywords above.
const TLexemList& PasSymbolLexems();
const TLexemList& PasKeywordLexems();

// Blanks and comments come back as tokens, text keeps its case, strings keep their
// quotes. Comments are "{...}", "(*...*)" and "//" to the line end. A character that no
// token takes (a control character, say) is a symbol token of its own; letters beyond
// ASCII and stray non-UTF-8 bytes belong to identifiers.
class TPasParser : public TParser {
public:
    using TParser::TParser;
    static std::unique_ptr<TPasParser> Create(String Text) {
        return TParser::Create<TPasParser>(std::move(Text));
    }
    static TParserClass Class() { return TParserClass::Of<TPasParser>(); }

    void InitParser() override;
    bool IsSymbol(char32_t Ch) const override;
    bool IsNumber(char32_t Ch) const override;
    bool IsStringQuote(char32_t Ch) const override;

    // Goes on scanning from NewPos (a 0-based offset into the text).
    void SetPos(int32_t NewPos);

    // The token read last is the first of its line (only spaces and tabs before it).
    bool TokenStartsLine();
    // GetNextToken for form text. Component and property names may read like keywords
    // ("Item", "Object", "End"), so a keyword counts only as the first token of its line
    // and when no "=" or "." follows it there (a property name); otherwise it comes back
    // as TokenIdent.
    int32_t GetNextFormToken();
};

} // namespace zemfa
