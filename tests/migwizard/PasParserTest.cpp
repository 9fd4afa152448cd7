/*
 * Runs the Pascal tokenizer over short texts and compares what comes back as pairs of code and
 * lexeme. Tokens() creates a parser for a text, pulls tokens in plain or form mode until TokenEnd,
 * and checks on the way that the joined lexemes equal the input. Blanks take part in that check
 * but are left out of the returned list, so the expected lists stay short while no byte can go
 * missing unnoticed. Moving the read position is tested on a parser directly, without that helper.
 */
#include "migwizard/PasParser.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Equality covers the exact spelling as well as the code: a keyword matches in any case, but its
// lexeme must still be the source's own "Uses" or "END".
struct TTok {
    int32_t Code;
    String Lexem;
    bool operator==(const TTok&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TTok.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const TTok& Tok, std::ostream* Out) {
    *Out << "{" << Tok.Code << ", \"" << Tok.Lexem << "\"}";
}

// Every token of Text but blanks; the concatenation of all of them must give Text back.
std::vector<TTok> Tokens(const String& Text, bool FormTokens = false) {
    auto Parser = TPasParser::Create(Text);
    std::vector<TTok> Result;
    String Whole;
    for (;;) {
        const int32_t Code = FormTokens ? Parser->GetNextFormToken() : Parser->GetNextToken();
        if (Code == TokenEnd) break;
        // Added before the blank filter, so line breaks and spaces count towards the round trip
        // too.
        Whole += Parser->Lexem();
        if (Code != TokenBlank) Result.push_back({Code, Parser->Lexem()});
    }
    // An EXPECT rather than an ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(Whole, Text) << "the tokens do not give the text back";
    return Result;
}

TEST(PasParserTest, UnitWalkKeepsEveryByte) {
    // The apostrophes in "it's" and "don't" stand in comments; if one of them opened a string, the
    // tokens after it would come out wrong.
    const String Unit = "unit Main;\r\n"
                        "{ A TQuery here }\r\n"
                        "(* it's a TQuery; *)\r\n"
                        "// don't TQuery\r\n"
                        "Uses DBTables, Forms;\r\n"
                        "type TForm1 = class(TForm) Query1: TQuery; END;\r\n"
                        "const S = 'TQuery''s'#13; X = $1F + 12;\r\n";
    // Words such as unit, type, class and const have no code of their own and come back as
    // TokenIdent. The doubled apostrophe is not joined: 'TQuery''s' gives the two strings 'TQuery'
    // and 's', and #13 gives a symbol and a number.
    const std::vector<TTok> Expected = {
        {TokenIdent, "unit"},
        {TokenIdent, "Main"},
        {lxPasSemicolon, ";"},
        {TokenComment, "{ A TQuery here }"},
        {TokenComment, "(* it's a TQuery; *)"},
        {TokenComment, "// don't TQuery"},
        {lxPasUSES, "Uses"},
        {TokenIdent, "DBTables"},
        {lxPasComma, ","},
        {TokenIdent, "Forms"},
        {lxPasSemicolon, ";"},
        {TokenIdent, "type"},
        {TokenIdent, "TForm1"},
        {lxPasEquals, "="},
        {TokenIdent, "class"},
        {lxPasLeftParen, "("},
        {TokenIdent, "TForm"},
        {lxPasRightParen, ")"},
        {TokenIdent, "Query1"},
        {lxPasColon, ":"},
        {TokenIdent, "TQuery"},
        {lxPasSemicolon, ";"},
        {lxPasEND, "END"},
        {lxPasSemicolon, ";"},
        {TokenIdent, "const"},
        {TokenIdent, "S"},
        {lxPasEquals, "="},
        {TokenString, "'TQuery'"},
        {TokenString, "'s'"},
        {3, "#"},
        {TokenNumber, "13"},
        {lxPasSemicolon, ";"},
        {TokenIdent, "X"},
        {lxPasEquals, "="},
        {TokenNumber, "$1F"},
        {10, "+"},
        {TokenNumber, "12"},
        {lxPasSemicolon, ";"},
    };
    EXPECT_EQ(Tokens(Unit), Expected);
}

TEST(PasParserTest, CommentsOfAllThreeKinds) {
    struct TCase {
        String Text;
        std::vector<TTok> Expected;
    };
    // A comment ends only at the closer of its own kind. In "{ (* } x *)" the brace closes it, so
    // x is an identifier and the rest falls apart into * (9) and ) (8). A line comment stops
    // before the line break, and a comment left open runs to the end of the text.
    const TCase Cases[] = {
        // An apostrophe in a parenthesis-star comment starts no string.
        {"(* don't *) TQuery", {{TokenComment, "(* don't *)"}, {TokenIdent, "TQuery"}}},
        {"(* a\r\n b *)x", {{TokenComment, "(* a\r\n b *)"}, {TokenIdent, "x"}}},
        {"{ (* } x *)", {{TokenComment, "{ (* }"}, {TokenIdent, "x"}, {9, "*"}, {8, ")"}}},
        {"(* { *) x }", {{TokenComment, "(* { *)"}, {TokenIdent, "x"}, {TokenSymbol, "}"}}},
        {"{$R *.dfm}", {{TokenComment, "{$R *.dfm}"}}},
        {"a // b } c\r\nd", {{TokenIdent, "a"}, {TokenComment, "// b } c"}, {TokenIdent, "d"}}},
        {"(x)", {{7, "("}, {TokenIdent, "x"}, {8, ")"}}},
        {"(* open", {{TokenComment, "(* open"}}},
        {"{ open", {{TokenComment, "{ open"}}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Tokens(Case.Text), Case.Expected) << Case.Text;
}

TEST(PasParserTest, UnknownCharactersAndNonAsciiBytesPassThrough) {
    // The literals are split because a hex escape takes in all hex digits that follow: "\x9Fe"
    // would be read as one escape. The null is added as a char, since a C string would end there.
    const String Text = String("a\x01") + '\0' + "b\x0C\x7F" + "Stra\xC3\x9F" +
                        "e caf\xE9 \xE9 'x\xE9y' \xD0\x96\xD1\x83\xD0\xBA;";
    // Control bytes give one TokenSymbol each, even side by side. Bytes such as \xE9 or \xD0 count
    // as identifier letters whether or not they form valid UTF-8, so a lone \xE9 is an identifier.
    const std::vector<TTok> Expected = {
        {TokenIdent, "a"},
        {TokenSymbol, "\x01"},
        {TokenSymbol, String(1, '\0')},
        {TokenIdent, "b"},
        {TokenSymbol, "\x0C"},
        {TokenSymbol, "\x7F"},
        {TokenIdent, "Stra\xC3\x9F"
                     "e"},
        {TokenIdent, "caf\xE9"},
        {TokenIdent, "\xE9"},
        {TokenString, "'x\xE9y'"},
        {TokenIdent, "\xD0\x96\xD1\x83\xD0\xBA"},
        {lxPasSemicolon, ";"},
    };
    EXPECT_EQ(Tokens(Text), Expected);
}

TEST(PasParserTest, SymbolAndKeywordCodes) {
    // The position in this string fixes the code: index plus one, so ( at index 6 has code 7.
    // Skipped characters keep their place, and $ is absent because it begins a number.
    const String Symbols = "!\"#%&'()*+,-./:;<=>?@[\\]^_`";
    for (size_t I = 0; I < Symbols.size(); ++I) {
        const char C = Symbols[I];
        if (C == '\'' || C == '_') continue; // a string quote and an identifier letter
        // The space keeps / and ( from meeting a character that would make them a comment opener,
        // and is itself dropped as a blank.
        const auto Toks = Tokens(String(1, C) + " ");
        ASSERT_EQ(Toks.size(), 1u) << C;
        EXPECT_EQ(Toks[0].Code, static_cast<int32_t>(I + 1)) << C;
    }
    // Keywords match in any case but only as whole words, so "iTem" is one while "Items" and
    // "_end" are identifiers.
    for (const auto& [Word, Code] :
         std::vector<std::pair<String, int32_t>>{{"end", lxPasEND},
                                                 {"Inherited", lxPasINHERITED},
                                                 {"INLINE", lxPasINLINE},
                                                 {"iTem", lxPasITEM},
                                                 {"object", lxPasOBJECT},
                                                 {"USES", lxPasUSES},
                                                 {"Items", TokenIdent},
                                                 {"_end", TokenIdent}}) {
        const auto Toks = Tokens(Word);
        ASSERT_EQ(Toks.size(), 1u);
        EXPECT_EQ(Toks[0], (TTok{Code, Word}));
    }
    // Letters directly after digits stay in the number: 12d is one token, not 12 and d.
    EXPECT_EQ(Tokens("$FF 12d"), (std::vector<TTok>{{TokenNumber, "$FF"}, {TokenNumber, "12d"}}));
}

TEST(PasParserTest, FormKeywordsOnlyStartALine) {
    // Keywords are used here as component names, as property names at the start of a line, and
    // inside a string, next to their real uses.
    const String Form = "object Form1: TForm1\r\n"
                        "  object Item: TQuery\r\n"
                        "    Object = 1\r\n"
                        "    End.Value = 2\r\n"
                        "  end\r\n"
                        "  inherited End: TTable\r\n"
                        "    Items = <\r\n"
                        "      item\r\n"
                        "        Caption = 'end'\r\n"
                        "      end>\r\n"
                        "  end\r\n"
                        "end";
    std::vector<std::pair<int32_t, String>> Words;
    // The range test relies on the keyword codes lying together from lxPasEND to lxPasUSES.
    // Symbols, numbers and strings are dropped, among them the caption 'end'.
    for (const TTok& Tok : Tokens(Form, true))
        if (Tok.Code == TokenIdent || (Tok.Code >= lxPasEND && Tok.Code <= lxPasUSES))
            Words.emplace_back(Tok.Code, Tok.Lexem);
    // Standing first on the line is not enough: Object before = and End before a dot are property
    // names and come back as identifiers. The end in "end>" is still a keyword.
    const std::vector<std::pair<int32_t, String>> Expected = {{lxPasOBJECT, "object"},
                                                              {TokenIdent, "Form1"},
                                                              {TokenIdent, "TForm1"},
                                                              {lxPasOBJECT, "object"},
                                                              {TokenIdent, "Item"},
                                                              {TokenIdent, "TQuery"},
                                                              {TokenIdent, "Object"},
                                                              {TokenIdent, "End"},
                                                              {TokenIdent, "Value"},
                                                              {lxPasEND, "end"},
                                                              {lxPasINHERITED, "inherited"},
                                                              {TokenIdent, "End"},
                                                              {TokenIdent, "TTable"},
                                                              {TokenIdent, "Items"},
                                                              {lxPasITEM, "item"},
                                                              {TokenIdent, "Caption"},
                                                              {lxPasEND, "end"},
                                                              {lxPasEND, "end"},
                                                              {lxPasEND, "end"}};
    EXPECT_EQ(Words, Expected);
}

TEST(PasParserTest, SetPosGoesOnFromThere) {
    auto Parser = TPasParser::Create("abc def");
    // Positions count from zero, so 4 is the d of "def".
    Parser->SetPos(4);
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->Lexem(), "def");
    EXPECT_TRUE(Parser->TokenStartsLine() == false);
    // The text has 7 characters, so 8 lies beyond even the position just after the last one.
    EXPECT_THROW(Parser->SetPos(8), EArgumentOutOfRangeException);
}

} // namespace
} // namespace zemfa
