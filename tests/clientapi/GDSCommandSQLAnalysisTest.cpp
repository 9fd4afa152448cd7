// SQL analysis of the command: parameter references, statement kinds, RETURNING
// output parameters, and procedure call texts; no server needed.
#include "clientapi/GDSCommand.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/JexGlobals.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Feeds SQL text to a TGDSCommand that is never executed and compares the results of its analysis.
// Each table row holds the text given to SetSQL, the rewritten text that GetSQL must return, the
// statement kind and the resulting parameter list, which ParamsOf flattens to strings. Further
// tests cover the switches that alter the scan and the byte positions of the references. The last
// group goes the other way: descriptors are added by hand and CreateProcCall builds the statement
// from them, with the procedure name treated according to the connection's dialect.
struct TAnalysisCase {
    const char* SQL;
    const char* Processed;
    uint8_t Kind;
    // "name" for an input reference, "<name" for an output parameter.
    std::vector<String> Params;
};

// Keeps the list's order, so a comparison checks positions and duplicates as well as names. Only
// pdOutput gets the "<" mark; an input-output parameter would look like an input here.
std::vector<String> ParamsOf(const TGDSCommand& Command) {
    std::vector<String> Result;
    for (int32_t I = 0; I < Command.Params().Count(); ++I) {
        const TParamDesc* P = Command.Params()[I];
        Result.push_back((P->GetParamType() == pdOutput ? "<" : "") + P->GetName());
    }
    return Result;
}

// Rules the rows pin down: a repeated name gives one parameter per occurrence, so ":A, :A" yields
// two; colons inside literals, quoted names and comments stay as they are; in EXECUTE BLOCK only
// the header's references are replaced, not those in the body. A RETURNING output is named RET_
// plus the alias if there is one, else the expression with each run of other characters turned
// into one underscore and none kept at the ends: "COALESCE(A, 0)" becomes RET_COALESCE_A_0.
const TAnalysisCase AnalysisCases[] = {
    {"SELECT * FROM T WHERE ID = :ID AND NAME = :\"Name\"",
     "SELECT * FROM T WHERE ID = ? AND NAME = ?",
     skSelect,
     {"ID", "Name"}},
    {"  /* lead */ -- line\n update T set A = :a",
     "  /* lead */ -- line\n update T set A = ?",
     skUpdate,
     {"a"}},
    {"UPDATE OR INSERT INTO T (ID) VALUES (:ID) MATCHING (ID)",
     "UPDATE OR INSERT INTO T (ID) VALUES (?) MATCHING (ID)",
     skUpdateOrInsert,
     {"ID"}},
    {"EXECUTE PROCEDURE P :X", "EXECUTE PROCEDURE P ?", skExecuteProcedure, {"X"}},
    {"EXECUTE PROCEDURE PKG.P(:X, :Y)",
     "EXECUTE PROCEDURE PKG.P(?, ?)",
     skExecuteProcedure,
     {"X", "Y"}},
    {"SELECT * FROM PKG.GET_ROWS(:N)", "SELECT * FROM PKG.GET_ROWS(?)", skSelect, {"N"}},
    {"EXECUTE BLOCK (X INT = :X) AS BEGIN SUSPEND; END",
     "EXECUTE BLOCK (X INT = ?) AS BEGIN SUSPEND; END",
     skExecuteBlock,
     {"X"}},
    {"EXECUTE BLOCK (X INT = :X) RETURNS (Y INT) AS BEGIN Y = :X; SUSPEND; END",
     "EXECUTE BLOCK (X INT = ?) RETURNS (Y INT) AS BEGIN Y = :X; SUSPEND; END",
     skExecuteBlock,
     {"X"}},
    {"EXECUTE BLOCK AS BEGIN EXECUTE PROCEDURE P; END",
     "EXECUTE BLOCK AS BEGIN EXECUTE PROCEDURE P; END",
     skExecuteProcedure,
     {}},
    {"INSERT INTO T (A) VALUES (:A) RETURNING ID, NAME AS N",
     "INSERT INTO T (A) VALUES (?) RETURNING ID, NAME AS N",
     skReturning,
     {"A", "<RET_ID", "<RET_N"}},
    {"DELETE FROM T WHERE ID = :ID RETURNING T.ID",
     "DELETE FROM T WHERE ID = ? RETURNING T.ID",
     skReturning,
     {"ID", "<RET_T_ID"}},
    {"CREATE PROCEDURE P (A INT) AS BEGIN INSERT INTO T VALUES (:A); END",
     "CREATE PROCEDURE P (A INT) AS BEGIN INSERT INTO T VALUES (:A); END",
     skOther,
     {}},
    {"SELECT ':A', \":B\" FROM T -- :C\nWHERE X = :D /* :E */",
     "SELECT ':A', \":B\" FROM T -- :C\nWHERE X = ? /* :E */",
     skSelect,
     {"D"}},
    {"SELECT Q'{:A}' FROM T WHERE X = :B", "SELECT Q'{:A}' FROM T WHERE X = ?", skSelect, {"B"}},
    {"SELECT 1 FROM T WHERE A = : B", "SELECT 1 FROM T WHERE A = B", skSelect, {}},
    {"SELECT 1 FROM T WHERE A = :(B)", "SELECT 1 FROM T WHERE A = B)", skSelect, {}},
    // A question mark is an unnamed input.
    {"SELECT ? FROM T", "SELECT ? FROM T", skSelect, {""}},
    {"WITH R AS (SELECT 1 X FROM RDB$DATABASE) SELECT * FROM R WHERE X = :X",
     "WITH R AS (SELECT 1 X FROM RDB$DATABASE) SELECT * FROM R WHERE X = ?",
     skSelect,
     {"X"}},
    {"delete from T where ID = :id", "delete from T where ID = ?", skDelete, {"id"}},
    {"INSERT INTO T (A) VALUES (:A)", "INSERT INTO T (A) VALUES (?)", skInsert, {"A"}},
    {"SELECT :A, :A FROM T", "SELECT ?, ? FROM T", skSelect, {"A", "A"}},
    {"SET GENERATOR G TO 5", "SET GENERATOR G TO 5", skOther, {}},
    // A RETURNING list splits at its top-level commas only.
    {"INSERT INTO T (A) VALUES (:A) RETURNING COALESCE(A, 0), ID",
     "INSERT INTO T (A) VALUES (?) RETURNING COALESCE(A, 0), ID",
     skReturning,
     {"A", "<RET_COALESCE_A_0", "<RET_ID"}},
    {"DELETE FROM T RETURNING IIF(A IN (1, 2), 'x', 'y') AS K, (SELECT MAX(B) FROM U)",
     "DELETE FROM T RETURNING IIF(A IN (1, 2), 'x', 'y') AS K, (SELECT MAX(B) FROM U)",
     skReturning,
     {"<RET_K", "<RET_SELECT_MAX_B_FROM_U"}},
    {"DELETE FROM T WHERE ID = ? RETURNING ID",
     "DELETE FROM T WHERE ID = ? RETURNING ID",
     skReturning,
     {"", "<RET_ID"}},
    {"INSERT INTO T DEFAULT VALUES RETURNING ID",
     "INSERT INTO T DEFAULT VALUES RETURNING ID",
     skReturning,
     {"<RET_ID"}},
    // RETURNING where it is a name.
    {"SELECT ID RETURNING FROM T WHERE A = :A",
     "SELECT ID RETURNING FROM T WHERE A = ?",
     skSelect,
     {"A"}},
    {"UPDATE T SET A = :RETURNING WHERE ID = :ID",
     "UPDATE T SET A = ? WHERE ID = ?",
     skUpdate,
     {"RETURNING", "ID"}},
    {"UPDATE T SET RETURNING = :V WHERE T.RETURNING = :W RETURNING RETURNING",
     "UPDATE T SET RETURNING = ? WHERE T.RETURNING = ? RETURNING RETURNING",
     skReturning,
     {"V", "W", "<RET_RETURNING"}},
    {"INSERT INTO T (RETURNING) VALUES (:A)",
     "INSERT INTO T (RETURNING) VALUES (?)",
     skInsert,
     {"A"}},
    {"", "", skOther, {}},
};

TEST(GDSCommandSQLAnalysisTest, Table) {
    for (const TAnalysisCase& Case : AnalysisCases) {
        // A new command for each row, so no parameter or kind left by the previous statement can
        // influence the result.
        TGDSCommand Command;
        Command.SetSQL(Case.SQL);
        EXPECT_EQ(Command.GetSQL(), Case.Processed) << Case.SQL;
        // The user's text must survive unchanged next to the rewritten one, since the names exist
        // only there and in the parameter list.
        EXPECT_EQ(Command.GetUserSQL(), Case.SQL);
        EXPECT_EQ(Command.GetStatementKind(), Case.Kind) << Case.SQL;
        EXPECT_EQ(ParamsOf(Command), Case.Params) << Case.SQL;
    }
}

TEST(GDSCommandSQLAnalysisTest, ReturningIgnoredWhenDisabled) {
    // This switch is a global, not a member of the command, so it has to be set back before other
    // tests analyse a RETURNING clause. The expectations come after the reset and still see
    // skInsert, which shows that the kind is settled while SetSQL runs.
    DisableReturningKeyword = true;
    TGDSCommand Command;
    Command.SetSQL("INSERT INTO T (A) VALUES (:A) RETURNING ID, NAME AS N");
    DisableReturningKeyword = false;
    EXPECT_EQ(Command.GetStatementKind(), skInsert);
    EXPECT_EQ(ParamsOf(Command), std::vector<String>{"A"});
}

TEST(GDSCommandSQLAnalysisTest, PositionsOfTheReferences) {
    TGDSCommand Command;
    Command.SetSQL("SELECT :A, :\"Bb\" FROM T");
    // Held by reference across the second SetSQL below, so the later checks read the new
    // statement's entries through the same container.
    const auto& Info = Command.ParamsInfo();
    ASSERT_EQ(Info.size(), 2U);
    // 0-based offsets of the colon and of the name's last byte.
    EXPECT_EQ(Info[0].Name, "A");
    EXPECT_EQ(Info[0].StartPosition, 7);
    EXPECT_EQ(Info[0].EndPosition, 8);
    // The entry points at the very descriptor in the parameter list, not at a copy of it.
    EXPECT_EQ(Info[0].ParamRef, Command.Params()[0]);
    EXPECT_EQ(Info[1].Name, "Bb");
    EXPECT_EQ(Info[1].StartPosition, 11);
    // For a quoted name the end is the closing quote: the colon is at 11, the opening quote at 12,
    // "Bb" at 13 and 14, and the closing quote at 15.
    EXPECT_EQ(Info[1].EndPosition, 15);
    // A question mark is a reference of one byte, without a name.
    Command.SetSQL("SELECT :A, ? FROM T WHERE X = '?'");
    // Two entries, not three: the question mark inside the literal '?' is no reference.
    ASSERT_EQ(Info.size(), 2U);
    EXPECT_EQ(Info[1].Name, "");
    EXPECT_EQ(Info[1].StartPosition, 11);
    EXPECT_EQ(Info[1].EndPosition, 11);
    EXPECT_EQ(Info[1].ParamRef, Command.Params()[1]);
}

TEST(GDSCommandSQLAnalysisTest, ScanningSwitchOffStillReplaces) {
    TGDSCommand Command;
    Command.SetScanParams(false);
    Command.SetSQL("SELECT * FROM T WHERE ID = :ID");
    EXPECT_EQ(Command.GetSQL(), "SELECT * FROM T WHERE ID = ?");
    EXPECT_EQ(Command.Params().Count(), 0);
    EXPECT_TRUE(Command.ParamsInfo().empty());

    TGDSCommand Disabled;
    Disabled.SetDisableParamScan(true);
    Disabled.SetSQL("SELECT * FROM T WHERE ID = :ID");
    EXPECT_EQ(Disabled.Params().Count(), 0);
    // The two switches are independent: disabling the scan leaves the ScanParams setting as it
    // was, although either one keeps the list empty.
    EXPECT_TRUE(Disabled.GetScanParams());
}

TEST(GDSCommandSQLAnalysisTest, ParseSQLNeedsAParameterList) {
    TGDSCommand Command;
    EXPECT_THROW(Command.ParseSQL("SELECT 1", nullptr, ""), EAssertionFailed);
}

// ---- Procedure calls ----

void AddBound(TGDSCommand& Command, const String& Name, TParamDirection Direction, bool Bound) {
    TParamDesc* P = Command.AddParam();
    P->SetName(Name);
    P->SetParamType(Direction);
    // Setting a value is what marks the descriptor as bound; the number itself never shows up in
    // the call text, which holds only names.
    if (Bound) P->SetValue(1);
}

// Of the five descriptors only A and B reach the argument list: SKIPPED is an input without a
// value, IO is left out despite its value because it is input-output, and OUT is an output.
TEST(GDSCommandSQLAnalysisTest, ProcCallFromBoundInputsDialect1) {
    TGDSConnection Connection;
    Connection.SetSQLDialect(1);
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    AddBound(Command, "A", pdInput, true);
    AddBound(Command, "SKIPPED", pdInput, false);
    AddBound(Command, "B", pdInput, true);
    AddBound(Command, "IO", pdInputOutput, true);
    AddBound(Command, "OUT", pdOutput, false);
    EXPECT_EQ(Command.CreateProcCall("Get_Total", false, false),
              "EXECUTE PROCEDURE GET_TOTAL(:A, :B)");
    // CreateProcCall also installs its result as the command's own SQL, with the references
    // replaced as SetSQL would do.
    EXPECT_EQ(Command.GetUserSQL(), "EXECUTE PROCEDURE GET_TOTAL(:A, :B)");
    EXPECT_EQ(Command.GetSQL(), "EXECUTE PROCEDURE GET_TOTAL(?, ?)");
    // The kind is not derived from the generated text here; the same sort of statement passed to
    // SetSQL gives skExecuteProcedure in the table above.
    EXPECT_EQ(Command.GetStatementKind(), skOther);
    // The last argument selects the SELECT form. The descriptors and their values outlive the
    // first call, so the same arguments appear again.
    EXPECT_EQ(Command.CreateProcCall("Get_Total", false, true), "SELECT * FROM GET_TOTAL(:A, :B)");
    // Dialect 1 has no quoted names: anything but a plain name is refused.
    EXPECT_THROW(Command.CreateProcCall("P; DROP TABLE T", false, false), Exception);
    EXPECT_THROW(Command.CreateProcCall("\"P\"", false, false), Exception);
}

TEST(GDSCommandSQLAnalysisTest, ProcNamesAreQuotedInDialect3) {
    TGDSConnection Connection;
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    // Plain names are trimmed and put in upper case, part by part around a dot, and a name already
    // in quotes keeps its case. Other text becomes a single quoted identifier with inner quotes
    // doubled, so P(1) is a name and not a call with an argument. Without descriptors no
    // parentheses follow.
    const std::pair<const char*, const char*> Cases[] = {
        {"Get_Total", "EXECUTE PROCEDURE GET_TOTAL"},
        {" p ", "EXECUTE PROCEDURE P"},
        {"\"Mixed Case\"", "EXECUTE PROCEDURE \"Mixed Case\""},
        {"pkg.proc", "EXECUTE PROCEDURE PKG.PROC"},
        {"P; DROP TABLE T", "EXECUTE PROCEDURE \"P; DROP TABLE T\""},
        {"P\"; DROP TABLE T; --", "EXECUTE PROCEDURE \"P\"\"; DROP TABLE T; --\""},
        {"P(1)", "EXECUTE PROCEDURE \"P(1)\""},
    };
    for (const auto& [Name, Expected] : Cases)
        EXPECT_EQ(Command.CreateProcCall(Name, false, false), Expected) << Name;
    EXPECT_THROW(Command.CreateProcCall("", false, false), Exception);
    // Every part around a dot needs a name; the empty one between the two dots is refused just
    // like a wholly empty name.
    EXPECT_THROW(Command.CreateProcCall("A..B", false, false), Exception);
}

} // namespace
} // namespace zemfa
