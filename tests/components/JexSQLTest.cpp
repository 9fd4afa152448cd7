// ctest-labels: embedded
// The public components end to end on the embedded engine: connect, DDL and DML with
// :name parameters, output parameters, rows one by one, batches, auto-commit, errors.
#include "components/Jex.h"

#include "clientapi/JexProps.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// One database serves the whole suite, while each test gets a new connection and a new command.
// Checks made through Db run on another attachment, so they see the rows of the components once
// these are committed and not before. That is how the tests tell a commit from a transaction still
// open.
class JexSQLTest : public ::testing::Test {
protected:
    // The schema is made once and stays for every test. SetUp empties T alone, so a test that
    // writes to M or FC has to pick its own ids or delete its rows.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("sql.fdb");
        Db->Execute("CREATE PROCEDURE P_SUM (A INTEGER, B INTEGER) RETURNS (S INTEGER, "
                    "T VARCHAR(10)) AS BEGIN S = A + B; T = 'sum'; END");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                    "AMOUNT NUMERIC(9,2))");
        Db->Execute("CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY, TXT BLOB SUB_TYPE TEXT)");
        Db->Execute("CREATE TABLE FC (ID INTEGER, CN CHAR(8) CHARACTER SET NONE, "
                    "CU CHAR(8) CHARACTER SET UTF8)");
        Db->Execute("CREATE PROCEDURE P_FC (I INTEGER) RETURNS (CN CHAR(8) CHARACTER SET NONE, "
                    "CU CHAR(8) CHARACTER SET UTF8) AS BEGIN "
                    "SELECT CN, CU FROM FC WHERE ID = :I INTO :CN, :CU; END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // T is emptied before the new connection exists, and TearDown has already released the one of
    // the test before, so no transaction of an earlier test holds its rows.
    void SetUp() override {
        Db->Execute("DELETE FROM T");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        SQL = MakeComponent<TJexSQL>();
        SQL->SetConnection(Connection.get());
    }
    // The command goes first because it refers to the connection. A test may have released either
    // of them already; resetting an empty pointer does nothing.
    void TearDown() override {
        SQL.reset();
        Connection.reset();
    }
    // Counts the committed rows, since it asks through Db. A missing value becomes "?", which
    // fails the comparison with a readable text instead of raising.
    String Count() { return Db->QueryValue("SELECT COUNT(*) FROM T").value_or("?"); }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexSQL> SQL;
};

EmbeddedDatabase* JexSQLTest::Db = nullptr;

TEST_F(JexSQLTest, NamedParametersAreParsedAndBoundByName) {
    // The name behind the comment sign must not become a parameter, hence three parameters and not
    // four, and the lookup of NOT_ME at the end has to raise.
    SQL->SetText("INSERT INTO T (ID, NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT) -- :NOT_ME");
    ASSERT_EQ(SQL->Params().Count(), 3);
    EXPECT_EQ(SQL->Params().Items(1)->Name(), "NAME");
    SQL->SetAutoCommit(true);
    // The amounts are 1.5, 3.0 and 4.5, so the later query for 4.5 can find the third row alone.
    // The lookup by "name" also shows that the case of a parameter's name does not matter.
    for (int32_t Id = 1; Id <= 3; ++Id) {
        SQL->ParamByName("ID")->SetAsInteger(Id);
        SQL->ParamByName("name")->SetAsString("n" + std::to_string(Id));
        SQL->ParamByName("AMOUNT")->SetValue(Id * 1.5);
        SQL->Execute();
        EXPECT_EQ(SQL->RowsAffected(), 1);
    }
    // No Connect is called in this test: the execution opens the connection when it needs it.
    EXPECT_TRUE(Connection->Connected());
    // Auto-commit on both sides: the rows are there for another attachment.
    EXPECT_EQ(Count(), "3");
    EXPECT_EQ(Db->QueryValue("SELECT NAME FROM T WHERE AMOUNT = 4.5").value_or(""), "n3");
    EXPECT_THROW(SQL->ParamByName("NOT_ME"), EDatabaseError);
}

// Executions after the first rewrite only the values while every parameter keeps its
// description: a value of another kind, a null, longer text or a batch in between must
// still reach the row exactly.
TEST_F(JexSQLTest, RepeatedExecutionsStoreEachRowsOwnValues) {
    SQL->SetText("INSERT INTO T (ID, NAME, AMOUNT) VALUES (:ID, :NAME, :AMOUNT)");
    // Both references are used across all the executions below, so the text is set once and not
    // again in this test.
    TParam& Name = *SQL->ParamByName("NAME");
    TParam& Amount = *SQL->ParamByName("AMOUNT");
    // Sets all three parameters each time, so a value seen in the wrong row can only be one left
    // over from an earlier execution.
    const auto Row = [&](int32_t Id, const Variant& NameValue, const Variant& AmountValue) {
        SQL->ParamByName("ID")->SetAsInteger(Id);
        Name.SetValue(NameValue);
        Amount.SetValue(AmountValue);
        SQL->Execute();
    };
    Row(1, Variant("a"), Variant(1.25));
    Row(2, Null(), Null());
    // Twenty characters fill VARCHAR(20) exactly, after a row with one character and a row with
    // NULL. The amount arrives as text and is stored as 7.50.
    Row(3, Variant(String(20, 'z')), Variant("7.5"));
    // From here on the amount is an integer where it was a double and a text before, so the
    // description of the parameter has to change between two executions.
    Amount.SetDataType(ftInteger);
    Row(4, Variant("b"), Variant(int32_t{8}));
    // Arrays make the next execution a batch: Execute(2) takes elements 0 and 1 of each parameter
    // and writes rows 5 and 6. Row 7 then goes back to single values.
    SQL->ParamByName("ID")->SetValue(VarArrayOf({5, 6}));
    Name.SetValue(VarArrayOf({"c", "d"}));
    Amount.SetValue(VarArrayOf({9, 10}));
    SQL->Execute(2);
    Row(7, Variant("e"), Variant(int32_t{11}));
    Name.Clear();
    Row(8, Null(), Variant(int32_t{12}));
    // One character more than the column holds. The execution raises, so row 9 is missing from the
    // expected list, and row 10 shows that the command still works after the failure.
    EXPECT_THROW(Row(9, Variant(String(21, 'y')), Variant(int32_t{13})), EDatabaseError);
    Row(10, Variant("f"), Variant(int32_t{14}));
    // Nothing was committed until now, so this one commit also shows that the failed row did not
    // take the earlier rows with it.
    Connection->Commit();
    // Joins the table into one line, ordered by ID in the inner select, with "-" for NULL. The
    // column has two decimals, so 8 reads back as 8.00.
    EXPECT_EQ(Db->QueryValue("SELECT LIST(ID || '=' || COALESCE(NAME, '-') || '/' || "
                             "COALESCE(AMOUNT, '-'), ' ') FROM (SELECT * FROM T ORDER BY ID)")
                  .value_or(""),
              "1=a/1.25 2=-/- 3=" + String(20, 'z') +
                  "/7.50 4=b/8.00 5=c/9.00 6=d/10.00 7=e/11.00 8=-/12.00 10=f/14.00");
}

TEST_F(JexSQLTest, WithoutAutoCommitTheTransactionStaysOpenUntilCommit) {
    SQL->SetText("INSERT INTO T (ID) VALUES (:ID)");
    SQL->ParamByName("ID")->SetAsInteger(1);
    SQL->Execute();
    // The execution has started this transaction by itself; the test never calls StartTransaction.
    TJexTransaction* T = Connection->DefaultTransaction();
    EXPECT_TRUE(T->Active());
    // The other attachment does not see the row yet. After the commit the same count gives 1.
    EXPECT_EQ(Count(), "0");
    T->Commit();
    EXPECT_EQ(Count(), "1");
    EXPECT_FALSE(T->Active());
    // With no transaction active there is nothing to commit, and asking for it is an error rather
    // than a silent success.
    EXPECT_THROW(T->Commit(), EDatabaseError);
}

TEST_F(JexSQLTest, DDLThroughTheConnectionsOwnCommand) {
    Connection->ExecSQL("CREATE TABLE DDL_T (X INTEGER)");
    // The insert needs the table of the line before, and the check reads the row through Db. Both
    // statements must therefore have been committed with no Commit call here.
    Connection->ExecSQL("INSERT INTO DDL_T VALUES (5)");
    EXPECT_EQ(Db->QueryValue("SELECT X FROM DDL_T").value_or(""), "5");
    Connection->ExecSQL("DROP TABLE DDL_T");
}

// The open left the transaction running: the statements must not end up inside it.
TEST_F(JexSQLTest, ExecSQLCommitsAfterAQueryWasOpenedAndClosed) {
    // Opening the query starts the default transaction, and closing it does not end it.
    auto Query = test::QueryOn(*Connection);
    Query->SetText("SELECT ID FROM T");
    Query->Open();
    Query->Close();
    Connection->ExecSQL("INSERT INTO T (ID) VALUES (1)");
    Connection->ExecSQL("CREATE TABLE AFTER_OPEN (X INTEGER)");
    Connection->ExecSQL("INSERT INTO AFTER_OPEN VALUES (2)");
    EXPECT_EQ(Count(), "1");
    EXPECT_EQ(Db->QueryValue("SELECT X FROM AFTER_OPEN").value_or(""), "2");
    // The new attachment sees what was really stored: one row in T plus the X of 2 gives the 3
    // expected below.
    Connection->Disconnect();
    Connection->Connect();
    Query->SetText("SELECT (SELECT COUNT(*) FROM T) + X AS N FROM AFTER_OPEN");
    Query->Open();
    EXPECT_EQ(Query->FieldByName("N")->AsInteger(), 3);
    Query->Close();
    Connection->ExecSQL("DROP TABLE AFTER_OPEN");
    // Reads the system table over the other attachment, so a count of 0 means that the drop was
    // committed too.
    EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                             "'AFTER_OPEN'")
                  .value_or(""),
              "0");
}

TEST_F(JexSQLTest, OutputParametersOfAProcedure) {
    SQL->SetText("EXECUTE PROCEDURE P_SUM(:A, :B)");
    SQL->ParamByName("A")->SetAsInteger(40);
    SQL->ParamByName("B")->SetAsInteger(2);
    // S is created without a type, so the type has to come from the server's description. T gets
    // its type and the length of the procedure's VARCHAR(10) by hand.
    SQL->Params().CreateParam(ftUnknown, "S", ptOutput);
    SQL->Params().CreateParam(ftString, "T", ptOutput)->SetSize(10);
    SQL->Execute();
    // Two parameters come from the text and two were created here. The execution must fill these
    // and not add its own beside them, or the count would exceed 4.
    ASSERT_EQ(SQL->Params().Count(), 4);
    EXPECT_EQ(SQL->ParamByName("S")->AsInteger(), 42);
    EXPECT_EQ(SQL->ParamByName("T")->GetAsString(), "sum");
}

TEST_F(JexSQLTest, CreateProcCallDescribesTheProcedure) {
    // The name is given in lower case and still finds P_SUM, whose parameters then appear in the
    // text in their declared order.
    SQL->CreateProcCall("p_sum");
    EXPECT_EQ(Trim(SQL->Text()), "EXECUTE PROCEDURE P_SUM(:A, :B)");
    // The outputs may be among the parameters or not, so the test demands the two inputs and
    // creates S further down if it is missing.
    ASSERT_GE(SQL->Params().Count(), 2);
    EXPECT_EQ(SQL->Params().Items(0)->Name(), "A");
    EXPECT_EQ(SQL->Params().Items(0)->DataType(), ftInteger);
    EXPECT_EQ(SQL->Params().Items(1)->ParamType(), ptInput);
    // Only read for the description: no transaction is left open.
    EXPECT_FALSE(Connection->DefaultTransaction()->Active());
    SQL->ParamByName("A")->SetAsInteger(1);
    SQL->ParamByName("B")->SetAsInteger(2);
    if (SQL->FindParam("S") == nullptr) SQL->Params().CreateParam(ftInteger, "S", ptOutput);
    SQL->Execute();
    EXPECT_EQ(SQL->ParamByName("S")->AsInteger(), 3);
    // A name is only ever a name.
    try {
        // Raising is allowed but not required here. What counts is that the second statement in
        // the name never runs, which the check for table T proves.
        SQL->CreateProcCall("NO_SUCH_PROC; DROP TABLE T");
    } catch (const Exception&) {
    }
    EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'")
                  .value_or(""),
              "1");
}

TEST_F(JexSQLTest, LineEndsOfMemoParametersFollowTheConnectionsConvertEOL) {
    SQL->SetText("INSERT INTO M (ID, TXT) VALUES (:ID, :TXT)");
    SQL->SetAutoCommit(true);
    // The same text goes into row 1 without conversion and into row 2 with it. It holds a lone LF,
    // a CRLF and a lone CR: each must become one CRLF, and the CRLF already there must not be
    // doubled.
    for (const bool Convert : {false, true}) {
        Connection->SetConvertEOL(Convert);
        SQL->ParamByName("ID")->SetAsInteger(Convert ? 2 : 1);
        SQL->ParamByName("TXT")->SetDataType(ftMemo);
        SQL->ParamByName("TXT")->SetAsString("a\nb\r\nc\r");
        SQL->Execute();
    }
    // A plain text parameter is never touched.
    auto Plain = MakeComponent<TJexSQL>();
    // ConvertEOL is still true from the last pass of the loop, so the unchanged "x\ny" is due to
    // the parameter's type, a string and not a memo.
    Plain->SetConnection(Connection.get());
    Plain->SetAutoCommit(true);
    Plain->SetText("INSERT INTO M (ID, TXT) VALUES (3, :TXT)");
    Plain->ParamByName("TXT")->SetAsString("x\ny");
    Plain->Execute();
    // The column is a text BLOB; the cast turns it into plain text that can be compared.
    const auto Text = [](int Id) {
        return Db->QueryValue("SELECT CAST(TXT AS VARCHAR(20)) FROM M WHERE ID = " +
                              std::to_string(Id));
    };
    EXPECT_EQ(Text(1).value_or("?"), "a\nb\r\nc\r");
    EXPECT_EQ(Text(2).value_or("?"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(Text(3).value_or("?"), "x\ny");
    // SetUp does not clear M, so the rows are removed here.
    Db->Execute("DELETE FROM M");
}

TEST_F(JexSQLTest, OptionsReachTheCommandAndPlanAndTypeComeFromTheServer) {
    EXPECT_TRUE(SQL->QueryRowsAffected());
    EXPECT_FALSE(SQL->DescribeParams());
    EXPECT_EQ(SQL->Plan(), "");
    EXPECT_EQ(SQL->SQLType(), 0);
    SQL->SetText("SELECT NAME FROM T WHERE ID = :ID");
    ASSERT_NE(SQL->GetICommand(), nullptr);
    // Asks the command below the component for one property. The inner check fails if the command
    // does not know the property, so a false result cannot come from an ignored request.
    const auto Prop = [this](int32_t Id) {
        Variant V;
        EXPECT_TRUE(SQL->GetICommand()->GetProp(Id, V));
        return V.AsBoolean();
    };
    EXPECT_FALSE(Prop(pidDescribeParams));
    EXPECT_TRUE(Prop(pidQueryRowsAffected));
    // The command exists by now, so a changed option has to be handed on to it at once and not
    // just when it is created.
    SQL->SetDescribeParams(true);
    SQL->SetQueryRowsAffected(false);
    EXPECT_TRUE(Prop(pidDescribeParams));
    EXPECT_FALSE(Prop(pidQueryRowsAffected));
    // Setting the text prepares nothing, so there is no plan until Prepare has asked the server.
    EXPECT_EQ(SQL->Plan(), "");
    SQL->Prepare();
    EXPECT_NE(SQL->Plan().find("PLAN"), String::npos) << SQL->Plan();
    EXPECT_EQ(SQL->SQLType(), 1); // a select
    EXPECT_NE(SQL->Handle(), 0u);
    SQL->SetText("EXECUTE PROCEDURE P_SUM(1, 2)");
    SQL->Prepare();
    EXPECT_EQ(SQL->SQLType(), 8);
}

TEST_F(JexSQLTest, MacrosStandForPartsOfTheText) {
    SQL->SetText("INSERT INTO &TAB (ID, NAME) VALUES (:ID, '&NAME') -- &NOTE\n");
    // Of the three ampersands one starts a macro: the one inside quotes is data and the one behind
    // the comment sign is comment. The row stored below holds the text &NAME unchanged.
    ASSERT_EQ(SQL->Macros().Count(), 1);
    SQL->MacroByName("tab")->SetValue("T");
    SQL->SetAutoCommit(true);
    SQL->ParamByName("ID")->SetAsInteger(7);
    SQL->Execute();
    EXPECT_EQ(Db->QueryValue("SELECT NAME FROM T WHERE ID = 7").value_or(""), "&NAME");
    // A value brings its parameters; a changed value is prepared again.
    SQL->SetAutoCommit(false); // a commit would close the cursor
    SQL->SetText("SELECT NAME FROM T WHERE &COND");
    SQL->Params().CreateParam(ftString, "NAME", ptOutput)->SetSize(20);
    // The value itself contains :ID, so setting it must add that parameter before anything is
    // executed.
    SQL->MacroByName("COND")->SetValue("ID = :ID");
    ASSERT_NE(SQL->FindParam("ID"), nullptr);
    SQL->ParamByName("ID")->SetAsInteger(7);
    SQL->Execute();
    ASSERT_TRUE(SQL->ExecuteNext());
    EXPECT_EQ(SQL->ParamByName("NAME")->GetAsString(), "&NAME");
    // The new condition matches no row. A command that kept the earlier statement would still
    // return row 7.
    SQL->MacroByName("COND")->SetValue("ID = 8");
    SQL->Execute();
    EXPECT_FALSE(SQL->ExecuteNext());
    // An inactive macro stands for nothing, so the text ends after WHERE.
    SQL->MacroByName("COND")->SetActive(false);
    EXPECT_EQ(Trim(SQL->FinalSQL()), "SELECT NAME FROM T WHERE");
    EXPECT_THROW(SQL->MacroByName("NOTE"), EDatabaseError);
}

// Question marks are parameters too, taken by position: each gets its own value.
TEST_F(JexSQLTest, QuestionMarksAreParametersInTextOrder) {
    // A question mark takes its place in the list beside the named parameters: index 0 is the ID,
    // 1 is NAME and 2 is the amount.
    SQL->SetText("INSERT INTO T (ID, NAME, AMOUNT) VALUES (?, :NAME, ?)");
    ASSERT_EQ(SQL->Params().Count(), 3);
    SQL->Params().Items(0)->SetAsInteger(7);
    SQL->ParamByName("NAME")->SetAsString("seven");
    SQL->Params().Items(2)->SetValue(7.25);
    SQL->Execute();
    // In the body :A and :B are variables of the block, not parameters, so just the two question
    // marks in its head are counted.
    SQL->SetText("EXECUTE BLOCK (A INT = ?, B VARCHAR(20) = ?) AS BEGIN "
                 "INSERT INTO T (ID, NAME) VALUES (:A, :B); END");
    ASSERT_EQ(SQL->Params().Count(), 2);
    SQL->Params().Items(0)->SetAsInteger(8);
    SQL->Params().Items(1)->SetAsString("eight");
    SQL->Execute();
    Connection->DefaultTransaction()->Commit();
    // Row 8 has no amount. COALESCE gives it the column's two decimals, hence 0.00.
    EXPECT_EQ(Db->QueryValue("SELECT LIST(ID || ':' || NAME || ':' || COALESCE(AMOUNT, 0), ',') "
                             "FROM (SELECT * FROM T ORDER BY ID)")
                  .value_or(""),
              "7:seven:7.25,8:eight:0.00");
    auto Query = test::QueryOn(*Connection);
    Query->SetText("SELECT NAME FROM T WHERE ID = ? OR ID = ? ORDER BY ID");
    ASSERT_EQ(Query->Params().Count(), 2);
    // There is no row 9, so the single row found shows that the second value reached the second
    // question mark.
    Query->Params().Items(0)->SetAsInteger(9);
    Query->Params().Items(1)->SetAsInteger(8);
    Query->Open();
    EXPECT_EQ(Query->RecordCount(), 1);
    EXPECT_EQ(Query->FieldByName("NAME")->AsString(), "eight");
}

// In Unicode mode a CHAR(n) comes back as n characters, as an output parameter and as a
// field that is not trimmed, whatever the character set and the characters held.
TEST_F(JexSQLTest, FixedCharsAreTheirLengthInCharactersInUnicodeMode) {
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the escape. The four-byte character and "abc" make four characters, so four blanks fill
    // them up to eight.
    Db->Execute("INSERT INTO FC VALUES (1, '\xF0\x9F\x98\x80"
                "abc', 'ab')");
    Db->Execute("INSERT INTO FC VALUES (2, 'abcdefgh', '\xF0\x9F\x98\x80\xC3\xA9')");
    const char* Expected[][2] = {
        {"\xF0\x9F\x98\x80"
         "abc    ",
         "ab      "},
        {"abcdefgh", "\xF0\x9F\x98\x80\xC3\xA9      "},
    };
    // Set before the first open, so the connection is made in this mode.
    Connection->Options().SetUseUnicode(true);
    auto Query = test::QueryOn(*Connection);
    Query->Options().SetTrimFixedChar(false);
    Query->SetText("SELECT CN, CU FROM FC ORDER BY ID");
    Query->Open();
    for (const auto& Row : Expected) {
        EXPECT_EQ(Query->FieldByName("CN")->AsString(), Row[0]);
        EXPECT_EQ(Query->FieldByName("CU")->AsString(), Row[1]);
        Query->Next();
    }
    for (int32_t Id = 1; Id <= 2; ++Id) {
        SCOPED_TRACE(Id);
        // The update changes nothing; it is there for its RETURNING values, which arrive in
        // parameters named RET_ and the column.
        SQL->SetText("UPDATE FC SET ID = ID WHERE ID = :ID RETURNING CN, CU");
        SQL->ParamByName("ID")->SetAsInteger(Id);
        SQL->Execute();
        EXPECT_EQ(SQL->ParamByName("RET_CN")->GetAsString(), Expected[Id - 1][0]);
        EXPECT_EQ(SQL->ParamByName("RET_CU")->GetAsString(), Expected[Id - 1][1]);
        SQL->CreateProcCall("P_FC");
        SQL->ParamByName("I")->SetAsInteger(Id);
        for (const char* Name : {"CN", "CU"})
            if (SQL->FindParam(Name) == nullptr)
                SQL->Params().CreateParam(ftUnknown, Name, ptOutput);
        SQL->Execute();
        EXPECT_EQ(SQL->ParamByName("CN")->GetAsString(), Expected[Id - 1][0]);
        EXPECT_EQ(SQL->ParamByName("CU")->GetAsString(), Expected[Id - 1][1]);
    }
}

TEST_F(JexSQLTest, OutputParametersOfReturning) {
    auto Insert = MakeComponent<TJexSQL>();
    Insert->SetConnection(Connection.get());
    // The expression has no column name of its own, so the check is made on NAME, which gives
    // RET_NAME.
    Insert->SetText("INSERT INTO T (ID, NAME) VALUES (:ID, 'r') RETURNING ID * 2, NAME");
    Insert->ParamByName("ID")->SetAsInteger(21);
    Insert->Execute();
    // The outputs of RETURNING are found once the command knows its server.
    ASSERT_NE(Insert->FindParam("RET_NAME"), nullptr);
    EXPECT_EQ(Insert->ParamByName("RET_NAME")->GetAsString(), "r");
}

TEST_F(JexSQLTest, ExecuteNextReadsRowsIntoOutputParameters) {
    Db->Execute("INSERT INTO T (ID, NAME) VALUES (1, 'one')");
    Db->Execute("INSERT INTO T (ID, NAME) VALUES (2, 'two')");
    SQL->SetText("SELECT ID, NAME FROM T WHERE ID >= :FROM_ID ORDER BY ID");
    SQL->Params().CreateParam(ftInteger, "ID", ptOutput);
    SQL->Params().CreateParam(ftString, "NAME", ptOutput)->SetSize(20);
    // Before an execution there is no cursor to read from, which is an error and not an empty
    // result.
    EXPECT_THROW(SQL->ExecuteNext(), EDatabaseError);
    SQL->ParamByName("FROM_ID")->SetAsInteger(1);
    SQL->Execute();
    std::vector<String> Names;
    while (SQL->ExecuteNext())
        Names.push_back(std::to_string(SQL->ParamByName("ID")->AsInteger()) + " " +
                        SQL->ParamByName("NAME")->GetAsString());
    EXPECT_EQ(Names, (std::vector<String>{"1 one", "2 two"}));
    // Asking again after the last row gives false again and does not start over.
    EXPECT_FALSE(SQL->ExecuteNext());
}

TEST_F(JexSQLTest, BlobOutputParametersHoldTheFetchedBlob) {
    // M is not cleared between tests, so these ids are removed first in case they exist.
    Db->Execute("DELETE FROM M WHERE ID IN (10, 11)");
    Db->Execute("INSERT INTO M (ID, TXT) VALUES (10, 'fetched text')");
    Db->Execute("INSERT INTO M (ID, TXT) VALUES (11, NULL)");
    SQL->SetText("SELECT TXT FROM M WHERE ID IN (10, 11) ORDER BY ID");
    SQL->Params().CreateParam(ftMemo, "TXT", ptOutput);
    SQL->Execute();
    ASSERT_TRUE(SQL->ExecuteNext());
    // The pointer is used for every later row and for the second execution as well.
    TJexParam* Text = SQL->ParamByName("TXT");
    EXPECT_FALSE(Text->GetIsNull());
    ASSERT_NE(Text->AsIbBlob(), nullptr);
    EXPECT_EQ(Text->AsIbBlob()->AsString(), "fetched text");
    // A NULL in the next row is NULL, not the blob before it.
    ASSERT_TRUE(SQL->ExecuteNext());
    EXPECT_TRUE(Text->GetIsNull());
    EXPECT_FALSE(SQL->ExecuteNext());
    // Read at the fetch: still there once the transaction has ended.
    SQL->Execute();
    ASSERT_TRUE(SQL->ExecuteNext());
    Connection->DefaultTransaction()->Commit();
    EXPECT_EQ(Text->AsIbBlob()->AsString(), "fetched text");
}

TEST_F(JexSQLTest, AutoCommitOfASelectWaitsUntilItsRowsAreRead) {
    Db->Execute("INSERT INTO T (ID) VALUES (1)");
    Db->Execute("INSERT INTO T (ID) VALUES (2)");
    SQL->SetAutoCommit(true);
    SQL->SetText("SELECT ID FROM T ORDER BY ID");
    SQL->Params().CreateParam(ftInteger, "ID", ptOutput);
    TJexTransaction* T = Connection->DefaultTransaction();
    SQL->Execute();
    // A commit right after the execution would close the cursor, so it has to wait. The
    // ExecuteNext that finds no more rows performs it, and the transaction is inactive from then
    // on.
    EXPECT_TRUE(T->Active());
    EXPECT_TRUE(SQL->ExecuteNext());
    EXPECT_TRUE(SQL->ExecuteNext());
    EXPECT_EQ(SQL->ParamByName("ID")->AsInteger(), 2);
    EXPECT_FALSE(SQL->ExecuteNext());
    EXPECT_FALSE(T->Active());
    // Rows left unread: the next execution commits first.
    SQL->Execute();
    EXPECT_TRUE(SQL->ExecuteNext());
    SQL->Execute();
    EXPECT_TRUE(SQL->ExecuteNext());
    // A transaction begun by someone else in between is never committed for it.
    T->Commit();
    T->StartTransaction();
    SQL.reset();
    EXPECT_TRUE(T->Active());
    T->Rollback();
}

TEST_F(JexSQLTest, BatchOfParameterRowsWithOffset) {
    SQL->SetText("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    SQL->ParamByName("ID")->SetDataType(ftInteger);
    SQL->ParamByName("ID")->SetValue(VarArrayOf({1, 2, 3, 4, 5}));
    SQL->ParamByName("NAME")->SetDataType(ftString);
    SQL->ParamByName("NAME")->SetValue(VarArrayOf({"a", "b", "c", "d", "e"}));
    // Three rows starting at offset 1, counted from zero: the values 2, 3 and 4 with b, c and d.
    // The elements at both ends stay out.
    SQL->Execute(3, 1);
    Connection->Commit();
    EXPECT_EQ(Count(), "3");
    EXPECT_EQ(
        Db->QueryValue("SELECT LIST(NAME, '') FROM (SELECT NAME FROM T ORDER BY ID)").value_or(""),
        "bcd");
    // A batch of no rows is refused, not taken as nothing to do.
    EXPECT_THROW(SQL->Execute(0, 0), EDatabaseError);
}

TEST_F(JexSQLTest, ServerErrorsReachOnErrorWhichMaySilenceThem) {
    SQL->SetText("INSERT INTO NO_SUCH_TABLE VALUES (1)");
    EXPECT_THROW(SQL->Execute(), EJexError);
    int32_t Calls = 0;
    // The sender is the connection although the command failed. Fail set to false keeps the
    // exception from reaching the caller of Execute.
    Connection->OnError = [&](TObject* Sender, EDatabaseError& E, bool& Fail) {
        ++Calls;
        EXPECT_EQ(Sender, Connection.get());
        EXPECT_NE(dynamic_cast<EJexError*>(&E), nullptr);
        Fail = false;
    };
    SQL->UnPrepare();
    SQL->SetText("INSERT INTO T (ID) VALUES (1)");
    SQL->Execute();
    SQL->Execute(); // a key violation, silenced
    EXPECT_EQ(Calls, 1);
    // The connection and the command stay usable.
    EXPECT_TRUE(Connection->Connected());
    // Nothing was committed, so the row of the first insert is not visible to the other
    // attachment.
    EXPECT_EQ(Count(), "0");
}

TEST_F(JexSQLTest, ConnectingWithoutADatabaseNameFailsBeforeAnythingIsMade) {
    auto Empty = MakeComponent<TJexConnection>();
    EXPECT_THROW(Empty->Connect(), EDatabaseError);
    EXPECT_EQ(Empty->GetIConnection(), nullptr);
    // Here a name is given but no such file exists, so the error comes from the engine and has its
    // class, unlike the one above.
    auto Bad = test::EmbeddedConnection(Db->Dir().Path() + "/missing.fdb");
    EXPECT_THROW(Bad->Connect(), EJexError);
    EXPECT_FALSE(Bad->Connected());
}

TEST_F(JexSQLTest, CommandFollowsItsConnectionThroughDisconnectAndDestruction) {
    SQL->SetText("SELECT COUNT(*) FROM T");
    SQL->Params().CreateParam(ftInteger, "N", ptOutput);
    SQL->Execute();
    ASSERT_TRUE(SQL->ExecuteNext());
    EXPECT_EQ(SQL->ParamByName("N")->AsInteger(), 0);
    Connection->Disconnect();
    // A prepared statement belongs to its attachment, so the disconnect takes it away and the next
    // execution has to prepare again.
    EXPECT_FALSE(SQL->Prepared());
    SQL->Execute(); // connects again
    EXPECT_TRUE(Connection->Connected());
    Connection.reset();
    EXPECT_EQ(SQL->GetConnection(), nullptr);
    // Setting a text must work with no connection at all, since the command has just lost its own.
    SQL->SetText("SELECT 1 FROM RDB$DATABASE");
}

} // namespace
} // namespace zemfa
