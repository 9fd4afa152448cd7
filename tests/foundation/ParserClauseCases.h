// Clause-function cases shared by the lexer's unit test and its server check: every
// SELECT they produce must be accepted by the server.
#pragma once

#include "foundation/JexParser.h"

#include <ostream>
#include <vector>

namespace zemfa::test {

// Chooses the call that RunClauseCase makes. A new value needs its own case label there, or its
// rows yield an empty string.
enum class TClauseFunction { AddWhere, ReplaceWhere, SetWhere, SetOrderBy };

// One call with its input and its exact output. Rows are filled by position, so the order of the
// fields is fixed by the table below. The last three have defaults and most rows leave them out; a
// row that sets ValidInput must also spell out OmitComment and Macro, as AddToEmptyCondition does.
struct TClauseCase {
    // Used as a test name suffix by the unit test and as a line comment in the server script, so
    // it has to be unique, on one line, and made of letters and digits.
    const char* Name;
    TClauseFunction Function;
    // Where ValidInput holds, the server check sends this text ahead of the result, so it must be
    // a complete statement once Macro is taken out.
    String SQL;
    // Condition or fields.
    String Argument;
    // Compared character by character, blanks and line breaks included. AddNewWhere, for example,
    // ends with a blank after the condition, while SetNewAfterTouchingComment has one before the
    // comment.
    String Expected;
    // Decides on which side of a trailing comment a new clause goes. For "SELECT * FROM T1-- note"
    // and A = 1, _SetWhere with true puts the clause before the comment, and with false after it
    // on a new line, where the comment cannot swallow it. SetOrderBy rows ignore this field.
    bool OmitComment = true;
    // Macro text that the framework would expand before the server sees the SQL.
    String Macro = "";
    // False where the input itself is no valid statement (only the result goes to the server).
    bool ValidInput = true;
};

// Tables the cases read: T1 (A, B, C), T2 (A, D).
inline constexpr const char* ClauseCaseTables[] = {
    "CREATE TABLE T1 (A INTEGER, B INTEGER, C VARCHAR(20))",
    "CREATE TABLE T2 (A INTEGER, D INTEGER)"};

// GoogleTest finds this function through the namespace of the type, so it must stay in
// zemfa::test. Failures then show the case name instead of the raw bytes of the struct.
inline void PrintTo(const TClauseCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Makes the call that a case describes and returns the SQL without judging it: the unit test
// compares it with Expected, and the server check adds it to its script. Exceptions from the
// clause functions pass through to the caller.
inline String RunClauseCase(const TClauseCase& Case) {
    // The cases need the dialect's lexer, because they use q'{...}' strings and clauses such as
    // ROWS that the plain SQL lexer does not know as keywords.
    const TSQLParserClass Jex = TJexParser::Class();
    // There is no default label, so a compiler can warn when a value of the enumeration is not
    // handled.
    switch (Case.Function) {
    // Adding has to narrow the result, so both conditions are put in parentheses. Without them, A
    // = 1 OR B = 2 AND C = 'x' OR C = 'y' would let through every row with A = 1, since AND binds
    // tighter than OR. If the old condition ends in a line comment that is kept, the closing
    // parenthesis goes on the next line; otherwise it would be commented out.
    case TClauseFunction::AddWhere:
        // The "&" marks macros. In "T1 &WHERE ORDER BY A" the macro is not taken for the clause,
        // so a real WHERE is added after it.
        return _AddWhere(Case.SQL, Case.Argument, Jex, Case.OmitComment, "&");
    // Replacing drops the old condition instead of joining it, and adds a WHERE on a new line if
    // there is none. The row Replace expects two blanks after WHERE, which is what the function
    // produces.
    case TClauseFunction::ReplaceWhere:
        return _ReplaceWhere(Case.SQL, Case.Argument, Jex, Case.OmitComment, "&");
    // Takes no macro character. An empty Argument removes the clause, so "T1 WHERE A = 1 ORDER BY
    // A" becomes "T1 ORDER BY A". A new clause normally follows on the same line, but text with
    // line breaks gets it on an indented line of its own, as in SetNewAfterCarriageReturn.
    case TClauseFunction::SetWhere:
        return _SetWhere(Case.SQL, Case.Argument, Jex, Case.OmitComment);
    // Fields in Argument may be separated by semicolons, which become commas: "B;C DESC" gives
    // ORDER BY B,C DESC. An empty Argument removes the list but keeps what follows, such as ROWS
    // 5. The old list has to be taken whole, so the keywords in NULLS FIRST, CASE ... END and
    // LEFT(C, 3) must not end it early.
    case TClauseFunction::SetOrderBy:
        return _SetOrderBy(Case.SQL, Case.Argument, Jex);
    }
    // Reached only for a value without a case label. No row expects an empty string, so the unit
    // test would fail.
    return String();
}

// The list is built on the first call and then shared. This matters because GoogleTest's parameter
// registration may ask for it during static initialization, when a namespace-level vector in
// another source file might not exist yet.
inline const std::vector<TClauseCase>& ClauseCases() {
    using F = TClauseFunction;
    // A new row is picked up by both the unit test and the server check, so its SQL may use only
    // the tables and columns in ClauseCaseTables. Several rows hold two statements: only the first
    // may change, so adding A = 1 to "SELECT * FROM T1; SELECT * FROM T2" puts the clause before
    // the semicolon.
    static const std::vector<TClauseCase> Cases{
        // Adding a condition.
        {"AddNewWhere", F::AddWhere, "SELECT * FROM T1", "A = 1", "SELECT * FROM T1\nWHERE A = 1 "},
        {"AddCannotWiden", F::AddWhere, "SELECT * FROM T1 WHERE A = 1 OR B = 2 ORDER BY A",
         "C = 'x' OR C = 'y'",
         "SELECT * FROM T1 WHERE (A = 1 OR B = 2) AND (C = 'x' OR C = 'y')  ORDER BY A"},
        {"AddAfterLineComment", F::AddWhere, "SELECT * FROM T1 -- note\nORDER BY A", "A > 0",
         "SELECT * FROM T1 -- note\nWHERE A > 0 \nORDER BY A", false},
        {"AddToConditionEndingInComment", F::AddWhere,
         "SELECT * FROM T1 WHERE A = 1 -- one\nORDER BY A", "B = 2",
         "SELECT * FROM T1 WHERE (A = 1 -- one\n) AND (B = 2) \nORDER BY A", false},
        {"AddWhereWithoutBlank", F::AddWhere, "SELECT * FROM T1 WHERE(A = 1)OR(B = 2)", "C = 'z'",
         "SELECT * FROM T1 WHERE((A = 1)OR(B = 2)) AND (C = 'z') "},
        {"AddBeforeSemicolon", F::AddWhere, "SELECT * FROM T1 WHERE A = 1 ;", "B = 2",
         "SELECT * FROM T1 WHERE (A = 1) AND (B = 2)  ;"},
        {"AddToFirstStatementOnly", F::AddWhere, "SELECT * FROM T1; SELECT * FROM T2", "A = 1",
         "SELECT * FROM T1\nWHERE A = 1 ; SELECT * FROM T2"},
        {"AddIgnoresInnerFrom", F::AddWhere,
         "SELECT A, (SELECT MAX(D) FROM T2 WHERE T2.A = T1.A) FROM T1 WHERE "
         "EXTRACT(YEAR FROM CURRENT_DATE) > 2000",
         "B = 1",
         "SELECT A, (SELECT MAX(D) FROM T2 WHERE T2.A = T1.A) FROM T1 WHERE "
         "(EXTRACT(YEAR FROM CURRENT_DATE) > 2000) AND (B = 1) "},
        {"AddAfterCommonTableExpression", F::AddWhere,
         "WITH X AS (SELECT A FROM T1 WHERE A > 0) SELECT * FROM X", "A < 10",
         "WITH X AS (SELECT A FROM T1 WHERE A > 0) SELECT * FROM X\nWHERE A < 10 "},
        {"AddPastQuotedTextAndOpenComment", F::AddWhere,
         "SELECT * FROM T1 WHERE C = q'{it's :p}' /*/ :x */ ORDER BY A", "B = 2",
         "SELECT * FROM T1 WHERE (C = q'{it's :p}') AND (B = 2)  /*/ :x */ ORDER BY A"},
        {"AddBeforeOrderOffsetFetch", F::AddWhere,
         "SELECT * FROM T1 ORDER BY A OFFSET 1 ROWS FETCH NEXT 2 ROWS ONLY", "A = 1",
         "SELECT * FROM T1\nWHERE A = 1  ORDER BY A OFFSET 1 ROWS FETCH NEXT 2 ROWS ONLY"},
        {"AddBeforeOffset", F::AddWhere, "SELECT * FROM T1 WHERE A = 1 OFFSET 2 ROWS", "B = 2",
         "SELECT * FROM T1 WHERE (A = 1) AND (B = 2)  OFFSET 2 ROWS"},
        {"AddBeforeFetch", F::AddWhere, "SELECT * FROM T1 FETCH FIRST 3 ROWS ONLY", "B = 2",
         "SELECT * FROM T1\nWHERE B = 2  FETCH FIRST 3 ROWS ONLY"},
        {"AddBeforeForUpdate", F::AddWhere, "SELECT * FROM T1 WHERE A = 1 FOR UPDATE", "B = 2",
         "SELECT * FROM T1 WHERE (A = 1) AND (B = 2)  FOR UPDATE"},
        {"AddBeforeWithLock", F::AddWhere, "SELECT * FROM T1 WITH LOCK", "A = 1",
         "SELECT * FROM T1\nWHERE A = 1  WITH LOCK"},
        {"AddBeforePlanAndRows", F::AddWhere, "SELECT * FROM T1 PLAN (T1 NATURAL) ROWS 2", "A = 1",
         "SELECT * FROM T1\nWHERE A = 1  PLAN (T1 NATURAL) ROWS 2"},
        {"AddAfterMacroKeyword", F::AddWhere, "SELECT * FROM T1 &WHERE ORDER BY A", "A = 1",
         "SELECT * FROM T1 &WHERE\nWHERE A = 1  ORDER BY A", true, "&WHERE"},
        {"AddToEmptyCondition", F::AddWhere, "SELECT * FROM T1 WHERE ORDER BY A", "A = 1",
         "SELECT * FROM T1 WHERE A = 1 ORDER BY A", true, "", false},
        // Replacing a condition.
        {"Replace", F::ReplaceWhere, "SELECT * FROM T1 WHERE A = 1 ORDER BY A", "B = 2",
         "SELECT * FROM T1 WHERE  B = 2 ORDER BY A"},
        {"ReplaceWithoutWhere", F::ReplaceWhere, "SELECT * FROM T1 ORDER BY A", "B = 2",
         "SELECT * FROM T1\nWHERE B = 2  ORDER BY A"},
        {"ReplaceWithoutBlanks", F::ReplaceWhere, "SELECT * FROM T1 WHERE(A = 1)ORDER BY A",
         "B = 2", "SELECT * FROM T1 WHERE B = 2 ORDER BY A"},
        // Setting or removing WHERE.
        {"Set", F::SetWhere, "SELECT * FROM T1 WHERE A = 1 ORDER BY A", "B = 2",
         "SELECT * FROM T1 WHERE B = 2 ORDER BY A"},
        {"SetRemoves", F::SetWhere, "SELECT * FROM T1 WHERE A = 1 ORDER BY A", "",
         "SELECT * FROM T1 ORDER BY A"},
        {"SetNew", F::SetWhere, "SELECT * FROM T1 ORDER BY A", "B = 2",
         "SELECT * FROM T1 WHERE B = 2 ORDER BY A"},
        {"SetNewAfterCarriageReturn", F::SetWhere, "SELECT *\r\nFROM T1", "A = 1",
         "SELECT *\r\nFROM T1\n  WHERE A = 1"},
        {"SetWithoutBlanks", F::SetWhere, "SELECT * FROM T1 WHERE(A = 1)ORDER BY A", "B = 2",
         "SELECT * FROM T1 WHERE B = 2 ORDER BY A"},
        {"SetBeforeSemicolon", F::SetWhere, "SELECT * FROM T1 WHERE A = 1;", "B = 2",
         "SELECT * FROM T1 WHERE B = 2;"},
        {"SetNewBeforeSemicolon", F::SetWhere, "SELECT * FROM T1 ;", "B = 2",
         "SELECT * FROM T1 WHERE B = 2 ;"},
        {"SetNewAfterLineComment", F::SetWhere, "SELECT * FROM T1 -- all\nORDER BY A", "A > 0",
         "SELECT * FROM T1 -- all\n WHERE A > 0\nORDER BY A", false},
        // A line comment right after the last token stays behind the new clause.
        {"SetNewAfterTouchingComment", F::SetWhere, "SELECT * FROM T1-- note", "A = 1",
         "SELECT * FROM T1 WHERE A = 1 -- note"},
        {"SetAfterTouchingComment", F::SetWhere, "SELECT * FROM T1 WHERE A = 1-- note", "B = 2",
         "SELECT * FROM T1 WHERE B = 2 -- note"},
        {"SetNewAfterTouchingReadComment", F::SetWhere, "SELECT * FROM T1-- note", "A = 1",
         "SELECT * FROM T1-- note\n WHERE A = 1", false},
        {"SetNewAfterTouchingCommentAndSemicolon", F::SetWhere, "SELECT * FROM T1;-- note", "A = 1",
         "SELECT * FROM T1 WHERE A = 1;-- note"},
        {"SetNewAfterSubQuery", F::SetWhere, "SELECT * FROM (SELECT A FROM T1)ORDER BY A", "A > 0",
         "SELECT * FROM (SELECT A FROM T1) WHERE A > 0 ORDER BY A"},
        {"SetInFirstStatementOnly", F::SetWhere, "SELECT * FROM T1 WHERE A = 1; SELECT * FROM T2",
         "", "SELECT * FROM T1; SELECT * FROM T2"},
        {"SetRemovesBeforeOffset", F::SetWhere, "SELECT * FROM T1 WHERE A = 1 OFFSET 1 ROWS", "",
         "SELECT * FROM T1 OFFSET 1 ROWS"},
        // Setting or removing ORDER BY.
        {"Order", F::SetOrderBy, "SELECT * FROM T1 ORDER BY A", "B;C DESC",
         "SELECT * FROM T1 ORDER BY B,C DESC"},
        {"OrderRemovedRowsKept", F::SetOrderBy, "SELECT * FROM T1 ORDER BY A ROWS 5", "",
         "SELECT * FROM T1 ROWS 5"},
        {"OrderWithNulls", F::SetOrderBy,
         "SELECT * FROM T1 ORDER BY A NULLS FIRST, B DESC NULLS LAST ROWS 3", "C",
         "SELECT * FROM T1 ORDER BY C ROWS 3"},
        {"OrderWithNullsRemoved", F::SetOrderBy,
         "SELECT * FROM T1 ORDER BY A NULLS FIRST, B DESC NULLS LAST ROWS 3", "",
         "SELECT * FROM T1 ROWS 3"},
        {"OrderBeforeOffsetFetch", F::SetOrderBy,
         "SELECT * FROM T1 ORDER BY A OFFSET 1 ROWS FETCH NEXT 2 ROWS ONLY", "B",
         "SELECT * FROM T1 ORDER BY B OFFSET 1 ROWS FETCH NEXT 2 ROWS ONLY"},
        {"OrderNewBeforeFetch", F::SetOrderBy,
         "SELECT * FROM T1 WHERE A > 0 FETCH FIRST 1 ROWS ONLY", "A",
         "SELECT * FROM T1 WHERE A > 0 ORDER BY A FETCH FIRST 1 ROWS ONLY"},
        {"OrderNewBeforeOffset", F::SetOrderBy, "SELECT * FROM T1 OFFSET 1 ROWS", "A NULLS LAST",
         "SELECT * FROM T1 ORDER BY A NULLS LAST OFFSET 1 ROWS"},
        {"OrderNewBeforeForUpdate", F::SetOrderBy, "SELECT * FROM T1 FOR UPDATE", "A",
         "SELECT * FROM T1 ORDER BY A FOR UPDATE"},
        {"OrderCaseRemoved", F::SetOrderBy,
         "SELECT * FROM T1 ORDER BY CASE WHEN A > 0 THEN 1 ELSE 2 END, B", "", "SELECT * FROM T1"},
        {"OrderCaseReplaced", F::SetOrderBy,
         "SELECT * FROM T1 ORDER BY CASE WHEN A > 0 THEN 1 ELSE 2 END DESC ROWS 1", "B",
         "SELECT * FROM T1 ORDER BY B ROWS 1"},
        {"OrderAfterBlankRuns", F::SetOrderBy, "SELECT * FROM T1  ORDER  BY  A  ROWS 2", "B",
         "SELECT * FROM T1  ORDER  BY  B  ROWS 2"},
        {"OrderBeforeSemicolon", F::SetOrderBy, "SELECT * FROM T1 ORDER BY A;", "B",
         "SELECT * FROM T1 ORDER BY B;"},
        {"OrderInFirstStatementOnly", F::SetOrderBy, "SELECT * FROM T1 ; SELECT * FROM T2", "A",
         "SELECT * FROM T1 ORDER BY A ; SELECT * FROM T2"},
        {"OrderOfUnion", F::SetOrderBy, "SELECT A FROM T1 UNION SELECT A FROM T2", "1",
         "SELECT A FROM T1 UNION SELECT A FROM T2 ORDER BY 1"},
        {"OrderIgnoresDerivedTable", F::SetOrderBy,
         "SELECT * FROM (SELECT FIRST 1 A FROM T1 ORDER BY A) X", "A DESC",
         "SELECT * FROM (SELECT FIRST 1 A FROM T1 ORDER BY A) X ORDER BY A DESC"},
        {"OrderWithoutBlanks", F::SetOrderBy, "SELECT * FROM T1 ORDER BY(A)ROWS 1", "B",
         "SELECT * FROM T1 ORDER BY B ROWS 1"},
        {"OrderNewAfterTouchingComment", F::SetOrderBy, "SELECT * FROM T1-- note", "A",
         "SELECT * FROM T1 ORDER BY A -- note"},
        {"OrderAfterTouchingComment", F::SetOrderBy, "SELECT * FROM T1 ORDER BY A-- note", "B",
         "SELECT * FROM T1 ORDER BY B -- note"},
        // A keyword that calls a function belongs to the list.
        {"OrderFunctionReplaced", F::SetOrderBy, "SELECT * FROM T1 ORDER BY LEFT(C, 3)", "A",
         "SELECT * FROM T1 ORDER BY A"},
        {"OrderFunctionsRemoved", F::SetOrderBy,
         "SELECT * FROM T1 ORDER BY A, LEFT(C, 3) DESC, RIGHT (C, 1) ROWS 1", "",
         "SELECT * FROM T1 ROWS 1"},
        {"OrderNewAfterCarriageReturn", F::SetOrderBy, "SELECT *\r\nFROM T1", "A",
         "SELECT *\r\nFROM T1\n  ORDER BY A"},
    };
    return Cases;
}

} // namespace zemfa::test
