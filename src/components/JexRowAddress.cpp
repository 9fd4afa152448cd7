#include "components/JexRowAddress.h"

#include "foundation/JexParser.h"
#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

constexpr int32_t lxStar = 10;
constexpr int32_t lxDot = 14;

// Where a statement may go on after its one table without adding rows or columns.
bool EndsTableSource(int32_t Code) {
    return Code == TokenEnd || Code == lxWHERE || Code == lxORDER || Code == lxROWS ||
           Code == lxPLAN || Code == lxFOR || Code == lxSemicolon;
}

// Tokens at the top level after the table that combine or group rows.
bool CombinesRows(int32_t Code) {
    return Code == lxUNION || Code == lxGROUP || Code == lxHAVING || Code == lxJOIN ||
           Code == lxMINUS;
}

// The lexer ends a quoted name at a doubled quote: pieces that touch are one name.
int32_t NextToken(TParser& Parser, String& Lexem) {
    const int32_t Code = Parser.GetNext(Lexem);
    while (Code == TokenIdent && Lexem.size() > 1 && Lexem.back() == '"') {
        const int64_t End = Parser.CurrPos();
        String Next;
        if (Parser.GetNext(Next) == TokenIdent && Next.front() == '"' &&
            Parser.CurrPos() - int64_t(Next.size()) == End) {
            Lexem += Next;
            continue;
        }
        Parser.Back();
        break;
    }
    return Code;
}

// FIRST and SKIP pick rows after the order, whatever the columns: their value is a
// number, a parameter or an expression in parentheses.
bool SkipRowLimit(TParser& Parser, String& Lexem) {
    int32_t Code = NextToken(Parser, Lexem);
    if (Code == TokenNumber || Lexem == "?") return true;
    if (Lexem == ":") return NextToken(Parser, Lexem) == TokenIdent;
    if (Code != lxLeftParen) return false;
    for (int32_t Depth = 1; Depth > 0;) {
        Code = NextToken(Parser, Lexem);
        if (Code == TokenEnd) return false;
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
    }
    return true;
}

} // namespace

String SelectRowAddress(const String& SQL, String& TableName) {
    TableName.clear();
    String Table;
    auto Parser = TParser::Create<TJexParser>(SQL);
    Parser->SetOmitBlank(true);
    Parser->SetOmitComment(true);
    Parser->SetUppered(false);
    String Lexem;
    if (NextToken(*Parser, Lexem) != lxSELECT) return String();
    int32_t Code = NextToken(*Parser, Lexem);
    if (Code == lxFIRST) {
        if (!SkipRowLimit(*Parser, Lexem)) return String();
        Code = NextToken(*Parser, Lexem);
    }
    if (Code == TokenIdent && SameText(Lexem, "SKIP")) {
        if (!SkipRowLimit(*Parser, Lexem)) return String();
        Code = NextToken(*Parser, Lexem);
    }
    // The select list: names, qualified names, stars and aliases, nothing computed.
    size_t StarAt = String::npos;
    int32_t Items = 0;
    for (bool Start = true; Code != lxFROM; Code = NextToken(*Parser, Lexem)) {
        // The query selects the address itself, perhaps under an alias.
        if (Code == TokenIdent && SameText(Lexem, "RDB$DB_KEY")) return String();
        if (Code == lxStar && Start) StarAt = size_t(Parser->CurrPos()) - 1;
        if (Start && Code != lxComma) ++Items;
        if (Code != TokenIdent && Code != lxComma && Code != lxDot && Code != lxStar &&
            Code != lxAS)
            return String();
        Start = Code == lxComma;
    }
    const size_t FromAt = size_t(Parser->CurrPos()) - Lexem.size();
    if (NextToken(*Parser, Lexem) != TokenIdent) return String();
    Table = Lexem;
    String Qualifier = Lexem;
    Code = NextToken(*Parser, Lexem);
    if (Code == lxAS) Code = NextToken(*Parser, Lexem);
    if (Code == TokenIdent) {
        Qualifier = Lexem;
        Code = NextToken(*Parser, Lexem);
    }
    if (!EndsTableSource(Code)) return String();
    for (int32_t Depth = 0; Code != TokenEnd; Code = NextToken(*Parser, Lexem)) {
        if (Code == lxLeftParen) ++Depth;
        if (Code == lxRightParen) --Depth;
        if (Depth == 0 && CombinesRows(Code)) return String();
    }
    TableName = Table;
    const String Address = Qualifier + ".RDB$DB_KEY";
    // A lone star cannot stand beside another column.
    if (Items == 1 && StarAt != String::npos)
        return SQL.substr(0, StarAt) + Qualifier + ".*, " + Address + SQL.substr(StarAt + 1);
    return SQL.substr(0, FromAt) + ", " + Address + " " + SQL.substr(FromAt);
}

} // namespace zemfa
