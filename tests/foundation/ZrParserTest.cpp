/*
 * Checks the tokens, texts and positions that TParser and its SQL dialect TSQLParser report. Small
 * tables compare scans with lists of codes and texts, and further tests cover stepping back,
 * searching and the lexeme lists behind the look-up. The later part treats text mode as the
 * yardstick: the same script is written to a stream, in some tests in another encoding or with
 * short reads, and must give the tokens that a scan of the text gives. Those tests put multi-byte
 * characters across a block boundary on purpose. Streams are lent to the parser by plain pointer,
 * so they have to outlive it.
 */
#include "foundation/ZrParser.h"

#include "rtl/Classes.h"
#include "rtl/Encoding.h"

#include "ParserTokens.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace zemfa {
namespace {

using test::TTok;

// Reads until TokenEnd, which is not put in the result. The parser is left at its end, so it needs
// ToBegin or SetText before it can be scanned again.
std::vector<TTok> Scan(TParser& Parser) {
    std::vector<TTok> Result;
    for (;;) {
        String Lexem;
        const int32_t Code = Parser.GetNext(Lexem);
        if (Code == TokenEnd) return Result;
        Result.push_back({Code, Lexem});
    }
}

// Every token with its text: blanks and comments as tokens, strings with quotes.
template <class T> std::unique_ptr<T> Verbatim(std::unique_ptr<T> Parser) {
    // A round trip needs these four settings together: a dropped blank or comment, a removed quote
    // or an upper-cased keyword would make the joined tokens differ from the input. The parser is
    // moved in and handed back, so the call can be wrapped around Create.
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(false);
    Parser->SetQuotedString(true);
    Parser->SetUppered(false);
    return Parser;
}

// Puts the texts together again. The result can equal the input only for a parser set up by
// Verbatim.
String Join(const std::vector<TTok>& Tokens) {
    String Result;
    for (const TTok& Tok : Tokens)
        Result += Tok.Lexem;
    return Result;
}

// Writing leaves the position behind the last byte, and a parser starts at the stream's current
// position, so the position is set back to 0. The caller owns the stream and must keep it as long
// as the parser reads from it.
std::unique_ptr<TMemoryStream> StreamOf(const String& Text) {
    auto Stream = std::make_unique<TMemoryStream>();
    Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
    Stream->SetPosition(0);
    return Stream;
}

// ---- Token tables ----

struct TScanCase {
    const char* Name;
    String Text;
    // Empty where the default settings are tested. The test checks this before the call, since
    // calling an empty std::function throws.
    std::function<void(TParser&)> Setup;
    std::vector<TTok> Expected;
};

// GoogleTest finds this function by argument-dependent look-up and shows the name in its messages
// instead of the bytes of the struct.
void PrintTo(const TScanCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SQLScan : public testing::TestWithParam<TScanCase> {};

TEST_P(SQLScan, GivesTheTokens) {
    const TScanCase& Case = GetParam();
    auto Parser = TParser::Create<TSQLParser>(Case.Text);
    if (Case.Setup) Case.Setup(*Parser);
    EXPECT_EQ(Scan(*Parser), Case.Expected);
    // The end is lasting: asking again after TokenEnd gives TokenEnd and not an error or an old
    // token.
    EXPECT_EQ(Parser->GetNextToken(), TokenEnd);
}

// Each of these changes one default. Without them the SQL lexer drops blanks, strips the quotes of
// strings, reports comments as tokens and gives keywords in upper case.
auto KeepBlanks = [](TParser& P) { P.SetOmitBlank(false); };
auto KeepQuotes = [](TParser& P) { P.SetQuotedString(true); };
auto OmitComments = [](TParser& P) { P.SetOmitComment(true); };
auto NotUppered = [](TParser& P) { P.SetUppered(false); };

INSTANTIATE_TEST_SUITE_P(
    Cases, SQLScan,
    testing::Values(
        TScanCase{"KeywordAndIdent", "SELECT  a", {}, {{lxSELECT, "SELECT"}, {TokenIdent, "a"}}},
        TScanCase{"BlankToken",
                  "SELECT  a",
                  KeepBlanks,
                  {{lxSELECT, "SELECT"}, {TokenBlank, "  "}, {TokenIdent, "a"}}},
        TScanCase{"MixedCaseUppered", "Select", {}, {{lxSELECT, "SELECT"}}},
        TScanCase{"MixedCaseKept", "Select", NotUppered, {{lxSELECT, "Select"}}},
        TScanCase{"DollarInIdent", "ab$c x#1", {}, {{TokenIdent, "ab$c"}, {TokenIdent, "x#1"}}},
        TScanCase{"DecimalNumber", "1.5", {}, {{TokenNumber, "1.5"}}},
        TScanCase{"NumberThenPoint", "1. ", {}, {{TokenNumber, "1"}, {14, "."}}},
        TScanCase{"PointThenNumber", ".5", {}, {{14, "."}, {TokenNumber, "5"}}},
        TScanCase{"NoExponent", "1e5", {}, {{TokenNumber, "1"}, {TokenIdent, "e5"}}},
        TScanCase{"StringWithoutQuotes", "'ab c'", {}, {{TokenString, "ab c"}}},
        TScanCase{"StringWithQuotes", "'ab c'", KeepQuotes, {{TokenString, "'ab c'"}}},
        TScanCase{
            "DoubledQuoteIsTwoStrings", "'it''s'", {}, {{TokenString, "it"}, {TokenString, "s"}}},
        TScanCase{"UnterminatedString", "'abc", KeepQuotes, {{TokenString, "'abc"}}},
        TScanCase{"QuotedIdentNeverKeyword",
                  "\"select\" \"My Col\"",
                  {},
                  {{TokenIdent, "\"select\""}, {TokenIdent, "\"My Col\""}}},
        TScanCase{"UnlistedSymbolsOneByOne",
                  "<=>",
                  {},
                  {{TokenSymbol, "<"}, {19, "="}, {TokenSymbol, ">"}}},
        TScanCase{"ListedSymbols",
                  "(:p, ?)",
                  {},
                  {{8, "("}, {16, ":"}, {TokenIdent, "p"}, {12, ","}, {21, "?"}, {9, ")"}}},
        TScanCase{"InlineComment",
                  "a -- note\nb",
                  {},
                  {{TokenIdent, "a"}, {TokenComment, "-- note"}, {TokenIdent, "b"}}},
        TScanCase{"InlineCommentsOff",
                  "a--b",
                  [](TParser& P) { P.SetOmitInlineComment(true); },
                  {{TokenIdent, "a"}, {TokenSymbol, "-"}, {TokenSymbol, "-"}, {TokenIdent, "b"}}},
        TScanCase{"InlineCommentAtEnd", "a --", {}, {{TokenIdent, "a"}, {TokenComment, "--"}}},
        TScanCase{"BlockComment",
                  "a/* x\ny */b",
                  {},
                  {{TokenIdent, "a"}, {TokenComment, "/* x\ny */"}, {TokenIdent, "b"}}},
        TScanCase{"UnterminatedBlockComment", "/* x", {}, {{TokenComment, "/* x"}}},
        // The end marker counts only after the whole begin marker, as on the server.
        TScanCase{"SlashStarSlashStaysOpen",
                  "/*/ :p */ b",
                  {},
                  {{TokenComment, "/*/ :p */"}, {TokenIdent, "b"}}},
        TScanCase{"SlashStarSlashAlone", "/*/", {}, {{TokenComment, "/*/"}}},
        TScanCase{"CommentsOmitted",
                  "a /* x */ -- y\nb",
                  OmitComments,
                  {{TokenIdent, "a"}, {TokenIdent, "b"}}},
        TScanCase{"MultiByteLetters",
                  "Größe €1 ü",
                  {},
                  {{TokenIdent, "Größe"}, {TokenIdent, "€1"}, {TokenIdent, "ü"}}},
        TScanCase{"InvalidUtf8IsALetter",
                  "a\xC3 b\x80",
                  {},
                  {{TokenIdent, "a\xC3"}, {TokenIdent, "b\x80"}}},
        // Alternative quoting is off in the plain SQL lexer.
        TScanCase{
            "NoAlternativeQuoting", "q'{a}'", {}, {{TokenIdent, "q"}, {TokenString, "{a}"}}}));

// In the base lexer double quotes enclose a string and // starts a comment, while in SQL they
// enclose an identifier and -- starts the comment. The quotes are kept here so that the text "x"
// shows them.
TEST(ParserScan, BaseClassesDifferFromSQL) {
    auto Parser = TParser::Create("ab$c \"x\" $ _ // c\n#");
    Parser->SetQuotedString(true);
    EXPECT_EQ(Scan(*Parser), (std::vector<TTok>{{TokenIdent, "ab$c"},
                                                {TokenString, "\"x\""},
                                                {4, "$"},
                                                {TokenIdent, "_"},
                                                {TokenComment, "// c"},
                                                {3, "#"}}));
}

// The base lexer has three keywords, with the codes 29 to 31, and gives them in upper case. The
// word select is a plain identifier to it and keeps its case.
TEST(ParserScan, CommonKeywords) {
    auto Parser = TParser::Create("a and Not or select");
    EXPECT_EQ(
        Scan(*Parser),
        (std::vector<TTok>{
            {TokenIdent, "a"}, {29, "AND"}, {30, "NOT"}, {31, "OR"}, {TokenIdent, "select"}}));
}

// A keyword reported as an identifier is not upper-cased either, although that setting is still
// on.
TEST(ParserScan, OmitKeywordsReportsIdentifiers) {
    auto Parser = TParser::Create<TSQLParser>("select");
    Parser->SetOmitKeywords(true);
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->Lexem(), "select");
}

TEST(ParserScan, DecimalSeparatorOfTheBaseComesFromFormatSettings) {
    const char Saved = FormatSettings().DecimalSeparator;
    // The base parser takes over the separator when it is made: the scans run after the old value
    // is back, and 1,5 is still one number. The SQL parser was made under the same setting and yet
    // reads 1, a comma and 5, because its separator does not depend on it.
    FormatSettings().DecimalSeparator = ',';
    auto Base = TParser::Create("1,5 1.5");
    auto Sql = TParser::Create<TSQLParser>("1,5");
    // These settings are shared, so they are put back before the first check, and a failure cannot
    // leave the comma behind for other tests.
    FormatSettings().DecimalSeparator = Saved;
    EXPECT_EQ(Scan(*Base),
              (std::vector<TTok>{
                  {TokenNumber, "1,5"}, {TokenNumber, "1"}, {14, "."}, {TokenNumber, "5"}}));
    EXPECT_EQ(Scan(*Sql), (std::vector<TTok>{{TokenNumber, "1"}, {12, ","}, {TokenNumber, "5"}}));
}

TEST(ParserScan, DollarQuoting) {
    // Off by default; in the base lexer '$' is a symbol, so it can start such a string.
    auto Parser = TParser::Create("$a$ x $b$ y $a$ $$z$$ $1 $q");
    Parser->SetDollarQuoting(true);
    // A string ends only at its own tag, so $b$ inside $a$ is text, and $$ works as an empty tag.
    // A digit cannot begin a tag, which makes "$1" a symbol and a number.
    EXPECT_EQ(Scan(*Parser), (std::vector<TTok>{{TokenString, " x $b$ y "},
                                                {TokenString, "z"},
                                                {4, "$"},
                                                {TokenNumber, "1"},
                                                {TokenString, ""}}));
    // Going back to the start keeps the settings, so dollar quoting is still on for the second
    // pass. With quotes kept, the tags are part of the text.
    Parser->ToBegin();
    Parser->SetQuotedString(true);
    EXPECT_EQ(Parser->GetNextToken(), TokenString);
    EXPECT_EQ(Parser->Lexem(), "$a$ x $b$ y $a$");
}

TEST(ParserScan, UnknownSymbolRaisesAndStaysOnIt) {
    auto Parser = TParser::Create<TSQLParser>("a \f");
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    // The message is compared too, so the exception is caught by hand. It has to carry the code
    // point in four hex digits and the character itself.
    try {
        Parser->GetNextToken();
        FAIL() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Parser: The unknown symbol $000C  '\f'");
    }
    // The blank at offset 1 has been passed and the form feed at offset 2 has not, so the error
    // position points at the offending character.
    EXPECT_EQ(Parser->CurrPos(), 2);
}

// A dialect whose letters are ASCII only: a multi-byte character is tested whole.
class TAsciiParser : public TSQLParser {
public:
    using TSQLParser::TSQLParser;
    // The SQL lexer takes characters above ASCII as letters, so without the first test é would
    // start an identifier and no error would be raised.
    bool IsAlpha(char32_t Ch) const override { return Ch < 128 && TSQLParser::IsAlpha(Ch); }
    bool IsSymbol(char32_t Ch) const override { return Ch == U'«' || TSQLParser::IsSymbol(Ch); }
    bool IsStringQuote(char32_t Ch) const override { return Ch == U'«' || Ch == '\''; }
    // The argument is the character that opened the string. The base class is given the one that
    // closes it, because these two differ here; passed on unchanged, « would make it look for a
    // second «.
    void ToRightQuote(char32_t Quote) override {
        TSQLParser::ToRightQuote(Quote == U'«' ? U'»' : Quote);
    }
};

// The quotes « and » take two bytes each in UTF-8, and é does as well. They have to be recognized
// and stripped as whole characters, and the message must show $00E9 and not one of its bytes.
TEST(ParserScan, MultiByteCharacterIsClassifiedByItsCodePoint) {
    auto Parser = TParser::Create<TAsciiParser>("a «x y» é");
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->GetNextToken(), TokenString);
    EXPECT_EQ(Parser->Lexem(), "x y");
    try {
        Parser->GetNextToken();
        FAIL() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Parser: The unknown symbol $00E9  'é'");
    }
}

// ---- Positions, lines and stepping back ----

TEST(ParserPositions, PrevAndCurrPos) {
    // Three marks are kept after the second token: 0, where the scan of "ab" began, 2, where the
    // scan of "cd" began with its blanks, and 6, the end of "cd".
    auto Parser = TParser::Create<TSQLParser>("ab  cd");
    Parser->GetNextToken();
    Parser->GetNextToken();
    EXPECT_EQ(Parser->PrevPos(), 2); // the scan started right after "ab"
    EXPECT_EQ(Parser->CurrPos(), 6);
    EXPECT_EQ(Parser->PrevPrevPos(), 0);
}

TEST(ParserPositions, LineBreaksCountOnceEach) {
    auto Parser = TParser::Create<TSQLParser>("a\r\nb\nc\rd\n\n  e");
    // Lines count from 0. The column is the number of characters from the line's start to the
    // token's end, so "e" behind two blanks has column 3. "\r\n", "\n" and a lone "\r" are one
    // break each, and the empty line before "e" takes its line number from 3 to 5.
    std::vector<std::pair<int64_t, int32_t>> Lines;
    while (Parser->GetNextToken() != TokenEnd)
        Lines.push_back({Parser->CurrLine(), Parser->CurrCol()});
    EXPECT_EQ(Lines,
              (std::vector<std::pair<int64_t, int32_t>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {5, 3}}));
    // The call that found the end has moved the marks on by one, so the previous place is now the
    // end of "e".
    EXPECT_EQ(Parser->PrevLine(), 5);
    EXPECT_EQ(Parser->PrevCol(), 3);
}

// The break inside the string is counted only with advanced parsing on. The token after the string
// must be found in both modes.
TEST(ParserPositions, StringLinesCountWithAdvancedParsingOnly) {
    for (bool Advanced : {false, true}) {
        auto Parser = TParser::Create<TSQLParser>("'a\nb' c");
        Parser->SetAdvancedStringParsing(Advanced);
        Parser->GetNextToken();
        EXPECT_EQ(Parser->CurrLine(), Advanced ? 1 : 0);
        Parser->GetNextToken();
        EXPECT_EQ(Parser->Lexem(), "c");
    }
}

TEST(ParserPositions, BackStepsOverOneToken) {
    auto Parser = TParser::Create<TSQLParser>("a\nb c");
    Parser->GetNextToken();
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->CurrLine(), 1);
    // Undoes the scan of "b": the position returns to 1, right after "a", and the line to 0, as
    // the break belongs to the undone step. The next call then gives "b" once more.
    Parser->Back();
    EXPECT_EQ(Parser->CurrLine(), 0);
    EXPECT_EQ(Parser->CurrPos(), 1);
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->Lexem(), "b");
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->GetNextToken(), TokenEnd);
    // Stepping back from the end and reading on reaches the end again, and not "c".
    Parser->Back();
    EXPECT_EQ(Parser->GetNextToken(), TokenEnd);
}

TEST(ParserPositions, SetTextStartsOver) {
    auto Parser = TParser::Create<TSQLParser>("a b");
    Parser->GetNextToken();
    Parser->SetText("select");
    EXPECT_EQ(Parser->GetNextToken(), lxSELECT);
    EXPECT_EQ(Parser->PrevPos(), 0);
}

// ---- Searching ----

TEST(ParserSearch, ToLexemByCodeSkipsSubQueries) {
    // The closing parenthesis is at offset 23, so the outer FROM is looked for from 24. Without
    // skipping, the inner FROM is hit, whose scan began at 16 after the 1.
    auto Parser = TParser::Create<TSQLParser>("select (select 1 from a) from b");
    EXPECT_EQ(Parser->ToLexem(lxFROM, true), lxFROM);
    EXPECT_EQ(Parser->PrevPos(), 24); // right after ")", blanks not yet skipped
    Parser->ToBegin();
    EXPECT_EQ(Parser->ToLexem(lxFROM, false), lxFROM);
    EXPECT_EQ(Parser->PrevPos(), 16);
    Parser->ToBegin();
    // When nested text is skipped, the opening parenthesis counts as part of it, so it cannot be
    // found this way even though the text has one.
    EXPECT_EQ(Parser->ToLexem(lxLeftParen, true), TokenEnd);
}

TEST(ParserSearch, ToLexemByCodeFindsTheMatchingParenthesis) {
    auto Parser = TParser::Create<TSQLParser>("(a + (b)) c");
    // The opening parenthesis has to be read first, so that the search starts inside it at depth
    // 0. The pair around b cancels out, and the match is the one at offset 8, with the position
    // after it at 9.
    Parser->GetNextToken();
    EXPECT_EQ(Parser->ToLexem(lxRightParen, true), lxRightParen);
    EXPECT_EQ(Parser->CurrPos(), 9);
}

TEST(ParserSearch, ToLexemByCodes) {
    auto Parser = TParser::Create<TSQLParser>("a (where) where");
    // With a list of codes the flag has another meaning than in the search for one code. Nested
    // text is passed over although it is false, so neither the inner WHERE nor the listed opening
    // parenthesis is reported. The flag decides whether a closing parenthesis below depth 0 ends
    // the search.
    EXPECT_EQ(Parser->ToLexem({lxWHERE, lxLeftParen}, false), lxWHERE);
    EXPECT_EQ(Parser->PrevPos(), 9);
    // A closing parenthesis below depth 0 ends a nested query.
    Parser->SetText("x from t) where");
    EXPECT_EQ(Parser->ToLexem({lxWHERE}, true), lxRightParen);
    Parser->ToBegin();
    EXPECT_EQ(Parser->ToLexem({lxWHERE}, false), TokenEnd); // depth -1 is not depth 0
    Parser->ToBegin();
    EXPECT_EQ(Parser->ToLexem({lxORDER}, false), TokenEnd);
}

TEST(ParserSearch, ToLexemByText) {
    struct TCase {
        const char* Text;
        const char* Sought;
        bool Found;
        int64_t Pos;
    };
    // The sought text ignores case and must match a whole word: SEL passes over "select" and stops
    // at offset 10. In the fourth row the string, the quoted name and the comment are passed over
    // too, and the bare sel ends at 27. A failed search leaves the parser at the end of the text.
    for (const TCase& Case :
         std::initializer_list<TCase>{{"select sel x", "SEL", true, 10},
                                      {"sel x", "select", false, 5},
                                      {"a 12.5 b", "12", true, 6},
                                      {"a 'sel' \"sel\" /* sel */ sel", "Sel", true, 27},
                                      {"a ( b", "(", true, 3},
                                      {"a <", "<", true, 3}}) {
        auto Parser = TParser::Create<TSQLParser>(Case.Text);
        EXPECT_EQ(Parser->ToLexem(String(Case.Sought)), Case.Found) << Case.Text;
        EXPECT_EQ(Parser->CurrPos(), Case.Pos) << Case.Text;
        // The search leaves no state behind.
        Parser->ToBegin();
        EXPECT_NE(Parser->GetNextToken(), TokenEnd);
    }
}

TEST(ParserSearch, SymbolByCode) {
    auto Parser = TParser::Create<TSQLParser>("");
    // Code 16 is the colon. Code 5 has no entry among the SQL symbols, and the answer is then an
    // empty text and not an error.
    EXPECT_EQ(Parser->GetSymbolByCode(16), ":");
    EXPECT_EQ(Parser->GetSymbolByCode(5), "");
    // Symbol codes end at 28, and 29 is already the keyword AND.
    EXPECT_TRUE(TParser::IsSymbolCode(28));
    EXPECT_FALSE(TParser::IsSymbolCode(29));
}

// ---- Lexeme tables ----

TEST(LexemList, IndexByLengthFollowsChanges) {
    TLexemList List;
    List.Add("AB", 1);
    List.Add("C", 2);
    List.Add("DE", 3);
    // Asserted first, because a null pointer is the answer for a length without keys, and the next
    // line reads through it.
    ASSERT_NE(List.GetIndex(2), nullptr);
    // The index lists places in the list and not codes: AB is at 0 and DE at 2, though their codes
    // are 1 and 3. Length 0 and a length beyond the longest key give null.
    EXPECT_EQ(*List.GetIndex(2), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(List.GetIndex(0), nullptr);
    EXPECT_EQ(List.GetIndex(3), nullptr);
    EXPECT_EQ(List.MaxLength(), 2);
    // The index has been used by now, so this shows that a later Add is not hidden by an older
    // state of it. Clear has to do the same at the end.
    List.Add("FGH", 4);
    EXPECT_EQ(List.MaxLength(), 3);
    ASSERT_NE(List.Indexes(3), nullptr);
    EXPECT_EQ(*List.Indexes(3), (std::vector<int32_t>{3}));
    List.Clear();
    EXPECT_EQ(List.GetIndex(1), nullptr);
    EXPECT_EQ(List.MaxLength(), 0);
}

TEST(LexemList, IndexBuiltOnceUnderConcurrentFirstUse) {
    TLexemList List;
    // Of K0 to K199, the names K10 to K99 have three characters, which makes the 90 entries the
    // threads expect.
    for (int I = 0; I < 200; ++I)
        List.Add("K" + std::to_string(I), I);
    // Sorting changes the order of the list, so it is done before the threads start. They then
    // compete just for the first use of the index.
    List.Sort();
    std::vector<std::thread> Threads;
    // Atomic because eight threads may raise it. The threads count errors, and the check is made
    // once, after they have been joined.
    std::atomic<int> Wrong{0};
    for (int T = 0; T < 8; ++T)
        Threads.emplace_back([&] {
            const auto* Three = List.GetIndex(3);
            if (Three == nullptr || Three->size() != 90) ++Wrong;
        });
    for (auto& Thread : Threads)
        Thread.join();
    EXPECT_EQ(Wrong, 0);
}

// Quotes scanned as symbols, so that every symbol key can be looked up.
class TProbeParser : public TParser {
public:
    using TParser::TParser;
    bool IsStringQuote(char32_t /*Ch*/) const override { return false; }
};

struct TTableCase {
    const char* Name;
    const TLexemList& (*Table)();
    int32_t Count;
};

TEST(LexemList, SharedTablesAreSortedAndSearchable) {
    for (const TTableCase& Case : {TTableCase{"CommonSymbol", &CommonSymbolLexems, 28},
                                   TTableCase{"CommonKeyword", &CommonKeywordLexems, 3},
                                   TTableCase{"SQLSymbol", &SQLSymbolLexems, 11},
                                   TTableCase{"SQLKeyword", &SQLKeywordLexems, 51}}) {
        const TLexemList& Table = Case.Table();
        // Fixes the size of each table, so adding or removing a lexeme means changing the number
        // here as well.
        EXPECT_EQ(Table.Count(), Case.Count) << Case.Name;
        // Every key, written in lower case, is found by the scanner's look-up.
        for (int32_t I = 0; I < Table.Count(); ++I) {
            // Lower case input shows that the look-up folds case. The same table is set for
            // keywords and for symbols, so one loop serves both kinds; whether a key is scanned as
            // a word or as a symbol depends on its characters.
            auto Parser = TParser::Create<TProbeParser>(LowerCase(Table.Keys(I)));
            Parser->SetKeywordLexems(&Table);
            Parser->SetSymbolLexems(&Table);
            EXPECT_EQ(Parser->GetNextToken(), Table.Values(I)) << Case.Name << " " << Table.Keys(I);
        }
    }
    // In the base lexer there is no gap from 1 to 28, and each code stands for a single character.
    for (int32_t Code = 1; Code <= 28; ++Code)
        EXPECT_EQ(TParser::Create("")->GetSymbolByCode(Code).size(), 1u) << Code;
}

// ---- SQL lexer ----

TEST(SQLParser, ClauseOrder) {
    auto Parser = TParser::Create<TSQLParser>("");
    EXPECT_TRUE(Parser->IsClauseLexem(lxMINUS));
    EXPECT_FALSE(Parser->IsClauseLexem(lxFROM));
    // The result is -1, 0 or 1 for the order of two clauses. FROM is not a clause lexeme here, as
    // the check above shows, and comparing it gives -2, so a caller must not take every negative
    // result for "comes before".
    EXPECT_EQ(Parser->CompareClauseLexems(lxORDER, lxWHERE), 1);
    EXPECT_EQ(Parser->CompareClauseLexems(lxWHERE, lxORDER), -1);
    EXPECT_EQ(Parser->CompareClauseLexems(lxGROUP, lxGROUP), 0);
    EXPECT_EQ(Parser->CompareClauseLexems(lxFROM, lxGROUP), -2);
    EXPECT_TRUE(Parser->IsJoinLexem(lxOUTER));
    EXPECT_FALSE(Parser->IsJoinLexem(lxON));
    EXPECT_TRUE(Parser->IsSelectModifier(lxDISTINCT));
    EXPECT_FALSE(Parser->IsMacroAllowed(TokenString));
    EXPECT_TRUE(Parser->IsMacroAllowed(TokenIdent));
    // The name has to be in upper case; "null" is not recognized.
    EXPECT_TRUE(Parser->IsFunctionOrConst("NULL"));
    EXPECT_FALSE(Parser->IsFunctionOrConst("null"));
    EXPECT_FALSE(Parser->IsNumericMacroNameAllowed());
    EXPECT_FALSE(Parser->IsQuasiColumn("RDB$DB_KEY"));
}

TEST(SQLParser, ClassReferenceCreatesTheDialect) {
    // A dialect can be passed around as a value and create its parser later. That the right class
    // is created shows in the token: SQL reports lxSELECT, where the base lexer would report an
    // identifier.
    const TSQLParserClass Class = TSQLParser::Class();
    auto Parser = Class.Create("select");
    EXPECT_EQ(Parser->GetNextToken(), lxSELECT);
    EXPECT_TRUE(Class == TSQLParser::Class());
}

// ---- Round trip in text and stream mode ----

String MixedScript() {
    return "/* header */\r\nSELECT a.\"Név\", 'it''s', 1.5, :p -- tail\n"
           "FROM t\tWHERE x <> 'ü\nline' /*/ open */ AND y = 2;\n\n"
           "select '€', Größe from \"T\" -- end";
}

// A size of -1 reads to the end of the stream. The stream is declared before the parser and so is
// destroyed after it.
std::vector<TTok> ScanStream(const String& Text, int64_t Size = -1) {
    auto Stream = StreamOf(Text);
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Stream.get(), Size, nullptr));
    return Scan(*Parser);
}

TEST(RoundTrip, TextModeGivesTheInputBack) {
    const String Text = MixedScript();
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Text));
    EXPECT_EQ(Join(Scan(*Parser)), Text);
}

TEST(RoundTrip, StreamModeGivesTheSameTokens) {
    const String Text = MixedScript();
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Text));
    const auto Tokens = Scan(*Parser);
    EXPECT_EQ(ScanStream(Text), Tokens);
}

// A script over 64 KiB whose block boundary cuts a multi-byte character: inside an
// identifier, a string or a comment, and a four-byte one between tokens.
class RoundTripAcrossBlocks : public testing::TestWithParam<std::pair<const char*, String>> {};

TEST_P(RoundTripAcrossBlocks, StreamMatchesText) {
    const String& Cut = GetParam().second;
    const size_t Boundary = TParser::StreamBlockSize;
    // ASCII up to Cut, whose multi-byte character starts one byte before the boundary.
    String Text;
    while (Text.size() < Boundary)
        Text += "select a, b from t where c = 1;\n";
    // Shortens the text so that the euro sign's first byte lands on the block's last one. For "
    // ab€cd " the sign is at offset 3, so four bytes are cut from the block size and the sign
    // starts at Boundary - 1, with its other two bytes in the next block. The loop above has made
    // the text long enough, so nothing is padded.
    Text.resize(Boundary - 1 - Cut.find('\xE2'));
    Text += Cut;
    while (Text.size() < Boundary + 8000)
        Text += "\nselect 'ü€' from t -- Größe";
    // Guards the set-up: if the cut missed, the test would pass without testing the boundary. The
    // cast is needed where char is signed, as the byte would then be negative and unequal to 0xE2.
    ASSERT_EQ(static_cast<uint8_t>(Text[Boundary - 1]), 0xE2);

    auto Parser = Verbatim(TParser::Create<TSQLParser>(Text));
    const auto Tokens = Scan(*Parser);
    // Text mode is checked against the input first, so that its tokens can serve as the measure
    // for the stream.
    EXPECT_EQ(Join(Tokens), Text);
    const auto Streamed = ScanStream(Text);
    EXPECT_EQ(Join(Streamed), Text);
    EXPECT_EQ(Streamed, Tokens);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripAcrossBlocks,
                         testing::Values(std::pair<const char*, String>{"Ident", " ab€cd "},
                                         std::pair<const char*, String>{"String", " 'x€y' "},
                                         std::pair<const char*, String>{"Comment", "/*x€y*/"},
                                         std::pair<const char*, String>{"Alone",
                                                                        "\n\xE2\x82\xAC\n"}),
                         [](const auto& Info) { return String(Info.param.first); });

TEST(StreamMode, FourByteCharacterAcrossTheBoundary) {
    // The blank takes the block's second to last byte, so the first of the four bytes ends the
    // block and three follow in the next. The token with index 2 comes after the long identifier
    // and the blank.
    String Text(TParser::StreamBlockSize - 2, 'a');
    Text += " \xF0\x9F\x98\x80z 'x'";
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Text));
    const auto Tokens = Scan(*Parser);
    EXPECT_EQ(ScanStream(Text), Tokens);
    EXPECT_EQ(Tokens[2].Lexem, "\xF0\x9F\x98\x80z");
}

TEST(StreamMode, EmptyAndMissingStreams) {
    auto Empty = StreamOf("");
    EXPECT_EQ(TParser::Create<TSQLParser>(Empty.get(), nullptr)->GetNextToken(), TokenEnd);
    // A missing stream is refused when the parser is made, and not at the first token.
    EXPECT_THROW(TParser::Create<TSQLParser>(nullptr, nullptr), Exception);
}

TEST(StreamMode, ReadsOnlySizeBytesFromTheCurrentPosition) {
    auto Stream = StreamOf("skip select a from b");
    Stream->SetPosition(5);
    // Starts at offset 5, and eight bytes cover "select a", up to offset 12. The stream must stand
    // at 13 afterwards, so that another reader can go on from there.
    auto Parser = TParser::Create<TSQLParser>(Stream.get(), 8, nullptr);
    EXPECT_EQ(Parser->StartStreamPosition(), 5);
    EXPECT_EQ(Scan(*Parser), (std::vector<TTok>{{lxSELECT, "SELECT"}, {TokenIdent, "a"}}));
    EXPECT_EQ(Stream->Position(), 13);
}

TEST(StreamMode, PositionsAndLinesStayAbsoluteOverManyBlocks) {
    String Text;
    int64_t Lines = 0;
    while (Text.size() < 5 * static_cast<size_t>(TParser::StreamBlockSize)) {
        Text += "a 'b\nc' d\n";
        // Each piece has one break inside the string and one at its end.
        Lines += 2;
    }
    Text += "last";
    auto Stream = StreamOf(Text);
    auto Parser = TParser::Create<TSQLParser>(Stream.get(), -1, nullptr);
    EXPECT_TRUE(Parser->ToLexem(String("last")));
    EXPECT_EQ(Parser->CurrPos(), static_cast<int64_t>(Text.size()));
    // The scan of "last" began after the "d" before it, and the line break plus four letters make
    // five characters. Both positions count from the start of the text and not from the current
    // block.
    EXPECT_EQ(Parser->PrevPos(), static_cast<int64_t>(Text.size()) - 5);
    // A stream counts line breaks inside strings too.
    EXPECT_EQ(Parser->CurrLine(), Lines);
    EXPECT_EQ(Parser->CurrCol(), 4);
}

TEST(StreamMode, BackOverABlockBoundary) {
    String Text(TParser::StreamBlockSize - 3, ' ');
    Text += "abcdef ghi";
    auto Stream = StreamOf(Text);
    auto Parser = TParser::Create<TSQLParser>(Stream.get(), -1, nullptr);
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->Lexem(), "abcdef");
    Parser->GetNextToken();
    Parser->Back();
    // Just one step is remembered: the second call in a row does not go back another token, so
    // "ghi" comes next and not "abcdef".
    Parser->Back();
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->Lexem(), "ghi");
    // ToBegin reads the stream again from its start.
    Parser->ToBegin();
    EXPECT_EQ(Parser->GetNextToken(), TokenIdent);
    EXPECT_EQ(Parser->Lexem(), "abcdef");
}

// ---- Other encodings ----

std::vector<TTok> ScanEncoded(const String& Text, TEncoding& Encoding) {
    const TBytes Bytes = Encoding.GetBytes(std::string_view(Text));
    auto Stream = std::make_unique<TMemoryStream>();
    Stream->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Stream->SetPosition(0);
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Stream.get(), -1, &Encoding));
    return Scan(*Parser);
}

std::vector<TTok> ScanText(const String& Text) {
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Text));
    return Scan(*Parser);
}

TEST(StreamEncodings, Utf16WithASurrogatePairAcrossTheBoundary) {
    // 32,767 ASCII characters fill 65,534 bytes; the pair's halves fall on either side.
    String Text(32766, 'a');
    // The literal is split because b is a hex digit and would be read as part of \x80.
    Text += " \xF0\x9F\x98\x80"
            "b 'Größe' -- €";
    while (Text.size() < 80000)
        Text += "\nselect 'ü€' from t";
    // The stream holds UTF-16, yet its tokens are compared with those of the UTF-8 text, so the
    // parser has to report texts in UTF-8 whatever it reads.
    EXPECT_EQ(ScanEncoded(Text, TEncoding::Unicode()), ScanText(Text));
    EXPECT_EQ(ScanEncoded(Text, TEncoding::BigEndianUnicode()), ScanText(Text));
}

TEST(StreamEncodings, EightBitCodePage) {
    const String Text = "select 'Привет', Имя from t -- конец";
    // A Cyrillic letter is one byte in this code page and two in UTF-8, so token texts are longer
    // than the bytes they were read from.
    auto Cyrillic = TEncoding::GetEncoding(1251);
    EXPECT_EQ(ScanEncoded(Text, *Cyrillic), ScanText(Text));
}

TEST(StreamEncodings, DoubleByteCharacterAcrossTheBoundary) {
    std::unique_ptr<TEncoding> Japanese;
    try {
        Japanese = TEncoding::GetEncoding(932);
    } catch (const Exception&) {
        // The code page depends on the installed iconv, so its absence skips the test instead of
        // failing it.
        GTEST_SKIP() << "iconv lacks code page 932";
    }
    // After the blank, the first byte of 日 is the last one of the block and its second byte opens
    // the next.
    String Text(TParser::StreamBlockSize - 2, 'a');
    Text += " 日本語 '漢字'";
    EXPECT_EQ(ScanEncoded(Text, *Japanese), ScanText(Text));
}

// A stream whose Read hands out at most ReadSize bytes at a time, as the stream
// contract allows.
class TTrickleStream : public TMemoryStream {
public:
    TTrickleStream(const TBytes& Bytes, int64_t ReadSize) : FReadSize(ReadSize) {
        Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        SetPosition(0);
    }
    int64_t Read(void* Buffer, int64_t Count) override {
        // Gives fewer bytes than asked for although more follow. A reader that takes a short read
        // for the end of the stream would lose the rest. ReadSize must be at least 1, or no byte
        // would ever be asked for.
        return TMemoryStream::Read(Buffer, std::min(Count, FReadSize));
    }

private:
    int64_t FReadSize;
};

std::vector<TTok> ScanBytes(const TBytes& Bytes, TEncoding& Encoding, int64_t ReadSize) {
    TTrickleStream Stream(Bytes, ReadSize);
    auto Parser = Verbatim(TParser::Create<TSQLParser>(&Stream, -1, &Encoding));
    return Scan(*Parser);
}

TBytes Concat(std::initializer_list<TBytes> Parts) {
    TBytes Result;
    for (const TBytes& Part : Parts)
        Result.insert(Result.end(), Part.begin(), Part.end());
    return Result;
}

// Whatever sizes the stream's reads have, the tokens are those of the decoded text.
TEST(StreamEncodings, EveryReadSizeGivesTheTokensOfTextMode) {
    const String Script = "select 'Größe 😀', \"Név\" from t -- 日本 € 😀\n"
                          "where a <> 'ア' /* 漢字 */ and b = 1;";
    struct TCase {
        const char* Name;
        std::unique_ptr<TEncoding> Encoding;
        TBytes Bytes;
    };
    std::vector<TCase> Cases;
    Cases.push_back({"UTF-16LE", TEncoding::GetEncoding(CP_UTF16LE), {}});
    Cases.push_back({"UTF-16BE", TEncoding::GetEncoding(CP_UTF16BE), {}});
    Cases.push_back({"UTF-8", TEncoding::GetEncoding(CP_UTF8), {}});
    Cases.push_back({"CP1252", TEncoding::GetEncoding(1252), {}});
    for (TCase& Case : Cases)
        Case.Bytes = Case.Encoding->GetBytes(std::string_view(Script));
    try {
        auto Japanese = TEncoding::GetEncoding(932);
        // Encoded before the encoding is moved into the case below. The invalid bytes then stand
        // between two copies of the script, so the second copy shows whether decoding finds its
        // way back.
        const TBytes Text = Japanese->GetBytes(std::string_view(Script));
        // Bytes that are no character of the code page (0x80, 0xA0, 0xFD-0xFF), a lead
        // byte before one, and "ア" (0x83 0x41) whose second byte alone would be "A".
        const TBytes Invalid = {'\'', 0xFF, 0xFD, 0x80, 0x83, 0x41, 0xA0,
                                0x83, 0x41, 0x81, 0xFF, 0x83, 0x41, '\''};
        Cases.push_back({"CP932", std::move(Japanese), Concat({Text, Invalid, Text})});
    } catch (const Exception&) {
        ADD_FAILURE() << "iconv lacks code page 932";
    }
    for (TCase& Case : Cases) {
        // The measure is the bytes decoded in one piece and not the script, because code page 1252
        // has no Japanese characters and the invalid bytes of CP932 are no text to begin with.
        const auto Expected = ScanText(Case.Encoding->GetString(Case.Bytes));
        // Small sizes cut characters at changing places: reads of 3 bytes split every second
        // UTF-16 unit, and reads of 1 split each character longer than a byte.
        for (int64_t ReadSize = 1; ReadSize <= 9; ++ReadSize)
            EXPECT_EQ(ScanBytes(Case.Bytes, *Case.Encoding, ReadSize), Expected)
                << Case.Name << ", reads of " << ReadSize << " bytes";
        EXPECT_EQ(ScanBytes(Case.Bytes, *Case.Encoding, TParser::StreamBlockSize), Expected)
            << Case.Name;
    }
}

// Bytes that are no character just before a block end leave the next block's
// decoding alone.
TEST(StreamEncodings, InvalidBytesBeforeTheBlockEnd) {
    auto Japanese = TEncoding::GetEncoding(932);
    for (size_t Invalid = 0; Invalid <= 4; ++Invalid) {
        // ... 'x<invalid bytes><0x83 | 0x41>y' with the block boundary inside "ア".
        TBytes Bytes(TParser::StreamBlockSize - 3 - Invalid, 'a');
        Bytes.insert(Bytes.end(), {' ', '\''});
        Bytes.insert(Bytes.end(), Invalid, 0xFF);
        Bytes.insert(Bytes.end(), {0x83, 0x41, 'y', '\''});
        ASSERT_EQ(Bytes[TParser::StreamBlockSize - 1], 0x83);
        const auto Expected = ScanText(Japanese->GetString(Bytes));
        EXPECT_EQ(ScanBytes(Bytes, *Japanese, TParser::StreamBlockSize), Expected) << Invalid;
    }
}

TEST(StreamEncodings, DefaultIsTheSystemCodePage) {
    const String Text = "select 'ü' from t";
    auto Stream = StreamOf(Text);
    // No encoding is given, and the stream holds UTF-8, so this comparison holds where the
    // system's code page is UTF-8. Read as a single-byte code page, ü would turn into two
    // characters.
    auto Parser = Verbatim(TParser::Create<TSQLParser>(Stream.get(), nullptr));
    EXPECT_EQ(Scan(*Parser), ScanText(Text));
}

} // namespace
} // namespace zemfa
