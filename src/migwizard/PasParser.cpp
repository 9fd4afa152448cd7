/*
 * Sets up the base lexer for Pascal text and adds the line-based keyword test that form text
 * needs. InitParser installs the two shared lexeme tables and the comment marks, and the character
 * tests tell the base class which kind of token a character suits. GetNextFormToken scans one
 * token, then uses OldPos and Pos, the bounds of that token, to look around it without moving the
 * scan.
 */
#include "migwizard/PasParser.h"

namespace zemfa {

namespace {

std::unique_ptr<TLexemList>
MakePasTable(std::initializer_list<std::pair<const char*, int32_t>> Items) {
    auto List = std::make_unique<TLexemList>();
    for (const auto& [Key, Value] : Items)
        List->Add(Key, Value);
    // Sorted here, while the list can still be changed: callers get it as const.
    List->Sort();
    return List;
}

bool IsLineBlank(uint8_t B) {
    return B == ' ' || B == '\t';
}

} // namespace

const TLexemList& PasSymbolLexems() {
    static const std::unique_ptr<TLexemList> List =
        MakePasTable({{"!", 1},  {"\"", 2},  {"#", 3},  {"%", 4},  {"&", 5},  {"'", 6},  {"(", 7},
                      {")", 8},  {"*", 9},   {"+", 10}, {",", 11}, {"-", 12}, {".", 13}, {"/", 14},
                      {":", 15}, {";", 16},  {"<", 17}, {"=", 18}, {">", 19}, {"?", 20}, {"@", 21},
                      {"[", 22}, {"\\", 23}, {"]", 24}, {"^", 25}, {"_", 26}, {"`", 27}});
    return *List;
}

const TLexemList& PasKeywordLexems() {
    static const std::unique_ptr<TLexemList> List = MakePasTable({{"END", lxPasEND},
                                                                  {"INHERITED", lxPasINHERITED},
                                                                  {"INLINE", lxPasINLINE},
                                                                  {"ITEM", lxPasITEM},
                                                                  {"OBJECT", lxPasOBJECT},
                                                                  {"USES", lxPasUSES}});
    return *List;
}

void TPasParser::InitParser() {
    TParser::InitParser();
    FSymbolLexems = &PasSymbolLexems();
    FKeywordLexems = &PasKeywordLexems();
    FCommentBegin = "{";
    FCommentEnd = "}";
    FCommentBegin2 = "(*";
    FCommentEnd2 = "*)";
    FOmitBlank = false;
    FOmitComment = false;
    FUppered = false;
    FQuotedString = true;
}

bool TPasParser::IsSymbol(char32_t Ch) const {
    // "$" lies inside the first range below, so it must be turned away first; IsNumber takes it as
    // the start of a hex number such as $1F.
    if (Ch == '$') return false;
    if ((Ch >= '!' && Ch <= '/') || (Ch >= ':' && Ch <= '@') || (Ch >= '[' && Ch <= '^') ||
        Ch == '`' || (Ch >= '{' && Ch <= '~'))
        return true;
    // Characters no other token takes (control characters, DEL) pass as symbols of
    // their own rather than stopping the scan; the blanks are the lexer's own.
    return (Ch < 32 && Ch != ' ' && Ch != '\t' && Ch != '\r' && Ch != '\n') || Ch == 127;
}

bool TPasParser::IsNumber(char32_t Ch) const {
    // Looks at one character without its context, so the "F" of a name passes as well as the "F"
    // of $1F.
    return Ch == '$' || (Ch >= '0' && Ch <= '9') || (Ch >= 'A' && Ch <= 'F') ||
           (Ch >= 'a' && Ch <= 'f');
}

bool TPasParser::IsStringQuote(char32_t Ch) const {
    return Ch == '\'';
}

void TPasParser::SetPos(int32_t NewPos) {
    // NewPos may equal TextLength, which puts the scan at the end of the text. A parser reading
    // from a stream is refused whatever the position.
    if (FStream != nullptr || NewPos < 0 || NewPos > TextLength)
        throw EArgumentOutOfRangeException("TPasParser.SetPos: position " + IntToStr(NewPos) +
                                           " outside the text");
    Pos = NewPos;
    // OldPos moves along, so TokenStartsLine looks back from the new place and not from the token
    // read before the jump.
    OldPos = NewPos;
}

bool TPasParser::TokenStartsLine() {
    // Walks back from the token's first byte. For "  end" at the start of the text OldPos is 2,
    // bytes 1 and 0 are blanks, and running out of text counts as a line start.
    for (int32_t P = OldPos; P > 0; --P) {
        const uint8_t B = GetChar(P - 1);
        if (B == '\r' || B == '\n') return true;
        if (!IsLineBlank(B)) return false;
    }
    return true;
}

int32_t TPasParser::GetNextFormToken() {
    const int32_t Code = GetNextToken();
    // One range test is enough because the keyword codes run without a gap from 28 to 33; a new
    // keyword must keep them so.
    if (Code < lxPasEND || Code > lxPasUSES) return Code;
    bool Keyword = TokenStartsLine();
    if (Keyword) {
        // Looks ahead with a copy of Pos, so the blanks still come back as a token next. "Item =
        // 3" ends at "=" and is a name, while "item" before a line break stays a keyword.
        int32_t P = Pos;
        while (!AtEnd(P) && IsLineBlank(GetChar(P)))
            ++P;
        Keyword = AtEnd(P) || (GetChar(P) != '=' && GetChar(P) != '.');
    }
    // FToken itself is changed, so the parser's current token agrees with the code returned.
    if (!Keyword) FToken = TokenIdent;
    return FToken;
}

} // namespace zemfa
