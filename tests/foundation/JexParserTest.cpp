/*
 * Checks the dialect lexer first and then the clause functions that use it to find and change
 * WHERE, FROM and ORDER BY in SQL text. The lexer tests turn a text into a list of tokens and
 * compare it whole. The functions that write SQL are mostly driven by the shared case table, while
 * the tests after it cover refusals, untouched input, positions and the functions that only read.
 */
#include "foundation/JexParser.h"

#include "ParserClauseCases.h"

#include "ParserTokens.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::TTok;

// Reads until TokenEnd, which is not added to the result. With QuotedString the lexem of a string
// keeps its quotes; without it only the body is returned.
std::vector<TTok> Scan(const String& Text, bool QuotedString = false) {
    auto Parser = TParser::Create<TJexParser>(Text);
    Parser->SetQuotedString(QuotedString);
    std::vector<TTok> Result;
    while (Parser->GetNextToken() != TokenEnd)
        Result.push_back({Parser->Token(), Parser->Lexem()});
    return Result;
}

// ---- The dialect's tables ----

TEST(JexParser, KeywordTableHoldsTheSQLKeywordsAndItsOwn) {
    const TLexemList& Table = JexKeywordLexems();
    // Pins the size of the dialect's table, so adding or removing a keyword means changing this
    // number.
    EXPECT_EQ(Table.Count(), 78);
    // Both tables are read through the dialect lexer. If they gave the same word different codes,
    // one of the two passes would fail.
    for (const TLexemList* Source : {&SQLKeywordLexems(), &Table}) {
        for (int32_t I = 0; I < Source->Count(); ++I) {
            auto Parser = TParser::Create<TJexParser>(Source->Keys(I));
            EXPECT_EQ(Parser->GetNextToken(), Source->Values(I)) << Source->Keys(I);
        }
    }
}

TEST(JexParser, DialectKeywordsAndClauses) {
    // Keywords match in any case and come back in upper case. "skip" is not in the tables, so it
    // stays an identifier as written.
    EXPECT_EQ(Scan("first rows plan declare skip"), (std::vector<TTok>{{lxFIRST, "FIRST"},
                                                                       {lxROWS, "ROWS"},
                                                                       {lxPLAN, "PLAN"},
                                                                       {lxDECLARE, "DECLARE"},
                                                                       {TokenIdent, "skip"}}));
    auto Parser = TParser::Create<TJexParser>("");
    EXPECT_TRUE(Parser->IsClauseLexem(lxFOR));
    EXPECT_FALSE(Parser->IsClauseLexem(lxMINUS));
    // The result follows the order of clauses in a statement: ROWS comes after ORDER, which gives
    // 1, and PLAN before it, which gives -1.
    EXPECT_EQ(Parser->CompareClauseLexems(lxROWS, lxORDER), 1);
    EXPECT_EQ(Parser->CompareClauseLexems(lxPLAN, lxORDER), -1);
    // The plain SQL lexer knows none of them.
    auto Sql = TParser::Create<TSQLParser>("first");
    EXPECT_EQ(Sql->GetNextToken(), TokenIdent);
    EXPECT_FALSE(Sql->IsClauseLexem(lxFOR));
}

// ---- Alternative quoting ----

struct TQuoteCase {
    const char* Text;
    // The lexem expected when the quotes are stripped.
    const char* Body;
};

// The string ends only where the closing delimiter is directly followed by a quote. In Q'(a)b)'
// the first ) is followed by b, so the body is a)b. A character that is no bracket, such as !,
// closes itself.
TEST(JexParser, AlternativeQuotingIsOneString) {
    for (const TQuoteCase& Case : std::initializer_list<TQuoteCase>{{"q'{it's :p}'", "it's :p"},
                                                                    {"Q'(a)b)'", "a)b"},
                                                                    {"q'<x>'", "x"},
                                                                    {"q'[]'", ""},
                                                                    {"q'!a'b!'", "a'b"},
                                                                    {"q'{a\nb}'", "a\nb"},
                                                                    {"q'{€}'", "€"}}) {
        EXPECT_EQ(Scan(Case.Text), (std::vector<TTok>{{TokenString, Case.Body}})) << Case.Text;
        // With quotes kept, the lexem is the whole text, with the q and the delimiters.
        EXPECT_EQ(Scan(Case.Text, true), (std::vector<TTok>{{TokenString, Case.Text}}))
            << Case.Text;
    }
}

TEST(JexParser, AlternativeQuotingEdges) {
    // Unterminated: the string runs to the end of the text.
    EXPECT_EQ(Scan("q'{ab", true), (std::vector<TTok>{{TokenString, "q'{ab"}}));
    // The opening q'{ is removed even though nothing closes it.
    EXPECT_EQ(Scan("q'{ab"), (std::vector<TTok>{{TokenString, "ab"}}));
    // Only a lone q opens it; other names before a string stay names.
    EXPECT_EQ(Scan("qq'a' x'41' q"), (std::vector<TTok>{{TokenIdent, "qq"},
                                                        {TokenString, "a"},
                                                        {TokenIdent, "x"},
                                                        {TokenString, "41"},
                                                        {TokenIdent, "q"}}));
}

TEST(JexParser, AlternativeQuotingCountsLines) {
    auto Parser = TParser::Create<TJexParser>("q'{a\nb}' c");
    Parser->GetNextToken();
    // The line break inside the string counts, although c has not been read yet.
    EXPECT_EQ(Parser->CurrLine(), 1);
}

TEST(JexParser, NoParameterInsideQuotedTextOrOpenComment) {
    // A ':' symbol followed by a name is a parameter for the framework.
    for (const char* Text :
         {"select q'{:a}' from t", "select 1 /*/ :a */ from t", "select ':a' from t -- :a"}) {
        auto Parser = TParser::Create<TJexParser>(Text);
        EXPECT_FALSE(Parser->ToLexem(String(":"))) << Text;
    }
}

// ---- Clause functions ----

class ClauseFunctions : public testing::TestWithParam<test::TClauseCase> {};

TEST_P(ClauseFunctions, ProduceTheExpectedSQL) {
    const test::TClauseCase& Case = GetParam();
    EXPECT_EQ(test::RunClauseCase(Case), Case.Expected) << Case.SQL;
}

// The case name becomes part of the test name, where GoogleTest requires unique names made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ClauseFunctions, testing::ValuesIn(test::ClauseCases()),
                         [](const auto& Info) { return String(Info.param.Name); });

// Passed to the functions to choose the lexer; one check in GetFrom passes the plain SQL lexer
// instead to show the difference.
const TSQLParserClass Jex = TJexParser::Class();

TEST(ClauseFunctions, WritersLeaveTextsWithoutSelectAlone) {
    for (const String SQL : {"UPDATE T1 SET A = 1", "", "DELETE FROM T1 WHERE A = 1"}) {
        EXPECT_EQ(_AddWhere(SQL, "B = 1", Jex, true, "&"), SQL);
        EXPECT_EQ(_ReplaceWhere(SQL, "B = 1", Jex, true, "&"), SQL);
        EXPECT_EQ(_SetWhere(SQL, "B = 1", Jex, true), SQL);
        EXPECT_EQ(_SetOrderBy(SQL, "B", Jex), SQL);
        EXPECT_EQ(_GetWhere(SQL, Jex, true, "&"), "");
    }
    // Condition and both positions are passed by reference. When there is no SELECT the positions
    // become -1 and Condition keeps its text; the positions start at 0 so that the -1 is seen to
    // be written.
    String Condition = "B = 1";
    int32_t StartPos = 0, EndPos = 0;
    _FindWherePosition("UPDATE T1 SET A = 1", Condition, Jex, true, "&", StartPos, EndPos);
    EXPECT_EQ(StartPos, -1);
    EXPECT_EQ(EndPos, -1);
    EXPECT_EQ(Condition, "B = 1");
}

// A condition in one part of a UNION would filter that part only.
TEST(ClauseFunctions, AConditionForAUnionIsRefusedAndNestedUnionsAreNot) {
    for (const String SQL : {"SELECT A FROM T1 UNION ALL SELECT A FROM T2",
                             "SELECT A FROM T1 WHERE A > 1 UNION SELECT A FROM T2 WHERE A < 5",
                             "WITH C AS (SELECT 1 A FROM RDB$DATABASE) SELECT A FROM C "
                             "UNION ALL SELECT A FROM T2 ORDER BY 1",
                             "(SELECT A FROM T1) UNION (SELECT A FROM T2)",
                             "((SELECT A FROM T1) UNION ALL (SELECT A FROM T2 WHERE A < 5))",
                             "(SELECT A FROM T1 WHERE A IN (SELECT B FROM T3)) UNION "
                             "SELECT A FROM T2"}) {
        EXPECT_THROW(_AddWhere(SQL, "A = 1", Jex, true, "&"), EDatabaseError) << SQL;
        EXPECT_THROW(_ReplaceWhere(SQL, "A = 1", Jex, true, "&"), EDatabaseError) << SQL;
        EXPECT_THROW(_SetWhere(SQL, "A = 1", Jex, true), EDatabaseError) << SQL;
        // A blank condition is not refused, even for a UNION, since nothing would be added.
        EXPECT_EQ(_AddWhere(SQL, "", Jex, true, "&"), SQL);
    }
    // Here the UNION sits inside a derived table, so the outer SELECT is a single one and its
    // WHERE filters all the rows.
    const String Nested = "SELECT A FROM (SELECT A FROM T1 UNION ALL SELECT A FROM T2) U";
    EXPECT_EQ(_AddWhere(Nested, "A = 1", Jex, true, "&"), Nested + "\nWHERE A = 1 ");
    for (const String Inner :
         {"SELECT A FROM ((SELECT A FROM T1) UNION (SELECT A FROM T2)) U",
          "WITH C AS (SELECT A FROM T1 UNION SELECT A FROM T2) SELECT A FROM C",
          "SELECT A FROM T1 WHERE A IN (SELECT A FROM T2 UNION SELECT A FROM T3)"})
        EXPECT_NO_THROW(_SetWhere(Inner, "A = 1", Jex, true)) << Inner;
    // A name that only reads like the keyword is no union.
    const String Quoted = "SELECT \"UNION\" FROM T1";
    EXPECT_NO_THROW(_AddWhere(Quoted, "A = 1", Jex, true, "&"));
}

TEST(ClauseFunctions, BlankConditionLeavesSQLAlone) {
    const String SQL = "SELECT * FROM T1 WHERE A = 1";
    // Blanks and line breaks alone count as no condition. _SetWhere differs: an empty condition
    // there removes the clause.
    EXPECT_EQ(_AddWhere(SQL, "  \n", Jex, true, "&"), SQL);
    EXPECT_EQ(_ReplaceWhere(SQL, "", Jex, true, "&"), SQL);
}

TEST(ClauseFunctions, FindWherePosition) {
    const String SQL = "SELECT * FROM T1 WHERE  A = 1 ORDER BY A";
    String Condition = "B = 2";
    int32_t StartPos = 0, EndPos = 0;
    _FindWherePosition(SQL, Condition, Jex, true, "&", StartPos, EndPos);
    // The condition starts after the whole run of blanks.
    EXPECT_EQ(StartPos, 24);
    // Positions count from zero and the end is inclusive: A stands at 24 and the digit 1 at 28.
    EXPECT_EQ(EndPos, 28);
    // The returned text starts by closing a parenthesis that the caller has to open at StartPos.
    // Put after EndPos, it gives (A = 1) AND (B = 2).
    EXPECT_EQ(Condition, ") AND (B = 2) ");
}

TEST(ClauseFunctions, GetWhere) {
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 WHERE A = 1 ORDER BY A", Jex, true, "&"), "A = 1");
    // Trailing blanks survive at the end of the text, but not before a following clause, as the
    // line above shows.
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 WHERE A = 1  ", Jex, true, "&"), "A = 1  ");
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 WHERE(A = 1)OR(B = 2)", Jex, true, "&"),
              "(A = 1)OR(B = 2)");
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 WHERE A = 1;", Jex, true, "&"), "A = 1");
    // With "&" as the macro character, &WHERE is a macro and not the keyword, so no condition is
    // found.
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 &WHERE A = 1", Jex, true, "&"), "");
    // With comments not omitted, one that follows the condition is returned as part of it.
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 WHERE A = 1 /* c */ ROWS 1", Jex, false, "&"),
              "A = 1 /* c */");
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 WHERE A = 1 OFFSET 1 ROWS", Jex, true, "&"), "A = 1");
    EXPECT_EQ(_GetWhere("SELECT * FROM T1 GROUP BY A", Jex, true, "&"), "");
}

TEST(ClauseFunctions, GetFrom) {
    for (const char* Stop : {"WHERE", "GROUP BY A", "HAVING 1 = 1", "UNION SELECT 1 FROM T2",
                             "PLAN (T1 NATURAL)", "ORDER BY A", "ROWS 1", "FOR UPDATE",
                             "OFFSET 1 ROWS", "FETCH FIRST 1 ROWS ONLY", "WITH LOCK"}) {
        // The FROM inside EXTRACT and the one in the subquery are in parentheses and must be
        // passed over; only the outer one counts.
        const String SQL =
            String("SELECT EXTRACT(YEAR FROM D), (SELECT 1 FROM T2) FROM T1 X ") + Stop;
        EXPECT_EQ(_GetFrom(SQL, Jex, true, "&"), "T1 X") << Stop;
    }
    EXPECT_EQ(_GetFrom("SELECT * FROM T1", Jex, true, "&"), "T1");
    EXPECT_EQ(
        _GetFrom("WITH C AS (SELECT A FROM T2) SELECT * FROM C JOIN T1 ON 1 = 1", Jex, true, "&"),
        "C JOIN T1 ON 1 = 1");
    // In the plain SQL lexer ROWS is no clause keyword.
    EXPECT_EQ(_GetFrom("SELECT * FROM T1 ROWS 1", TSQLParser::Class(), true, "&"), "T1 ROWS 1");
}

TEST(ClauseFunctions, GetOrderBy) {
    EXPECT_EQ(_GetOrderBy("SELECT * FROM T1 ORDER BY  A, B DESC  OFFSET 1 ROWS", Jex), "A, B DESC");
    // FIRST is a keyword, yet after NULLS it belongs to the list, which therefore ends at ROWS.
    EXPECT_EQ(_GetOrderBy("SELECT * FROM T1 ORDER BY A NULLS FIRST ROWS 1", Jex), "A NULLS FIRST");
    EXPECT_EQ(_GetOrderBy("SELECT * FROM T1 ORDER BY A FETCH FIRST 1 ROWS ONLY", Jex), "A");
    EXPECT_EQ(_GetOrderBy("SELECT * FROM T1 ORDER BY A /* x */;", Jex), "A");
    // An ORDER BY inside a derived table is not the statement's own.
    EXPECT_EQ(_GetOrderBy("SELECT * FROM (SELECT A FROM T1 ORDER BY A)", Jex), "");
    EXPECT_EQ(_GetOrderBy("SELECT * FROM T1 ORDER A", Jex), "");
}

} // namespace
} // namespace zemfa
