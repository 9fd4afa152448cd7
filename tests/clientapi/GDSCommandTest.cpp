// ctest-labels: embedded
// The command against the embedded engine: prepare, execute, close, row counts,
// cancelling, plans and the misuse checks.
#include "clientapi/GDSCommand.h"

#include "client/JexConsts.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "framework/KyConsts.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// The server's error for a cancelled operation.
constexpr int32_t isc_cancelled = 335544794;

// The database and table T are created once for the suite, while the connection, transaction and
// command are new members for each test. SetUp leaves Transaction running and Command bound to it,
// so a test can begin with SetSQL. What a test does through Transaction is rolled back in TearDown
// unless the test commits it.
class GDSCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("command.fdb");
        // The primary key matters to several tests: inserting ID 1 twice must fail, and the plan
        // for WHERE ID = 1 must go through an index.
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // Clears rows that an earlier test committed, such as IDs 1 and 2 of
        // RowCountsSurviveCommitAndClose, which TearDown's rollback can't undo. It runs on the
        // helper's own attachment, before this test's transaction starts.
        Db->Execute("DELETE FROM T");
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetUseUnicode(true);
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        // Must come before any Prepare: a command whose transaction isn't running is refused with
        // SNotInTransaction, as MisuseChecks shows.
        Transaction.StartTransaction();
        Command.SetConnection(&Connection);
        Command.SetTransaction(&Transaction);
    }
    void TearDown() override {
        // The statement goes first, then the transaction, then the attachment, so nothing is
        // closed after what it depends on. The rollback is conditional because a test may already
        // have ended the transaction.
        Command.Close();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
    }

    // Runs SQL on a command of its own.
    void Run(const String& SQL) {
        // A separate command keeps the SQL, statement and row counts of the fixture's Command
        // untouched, while the shared transaction lets Command see the rows written here.
        TGDSCommand C;
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL(SQL);
        C.Execute();
    }
    // Counts the rows of T that Transaction sees, including its uncommitted ones, and returns the
    // number as text. The default condition is true for every row, so it counts the whole table.
    String Count(const String& Where = "1 = 1") {
        TGDSCommand C;
        C.SetConnection(&Connection);
        C.SetTransaction(&Transaction);
        C.SetSQL("SELECT COUNT(*) FROM T WHERE " + Where);
        // The output parameter is declared before Prepare; ExecuteNext then puts the single row's
        // count into it. Without one, ExecuteNext raises an error.
        TParamDesc* Out = C.AddParam();
        Out->SetParamType(pdOutput);
        Out->SetDataType(dtInt64);
        C.Prepare();
        C.Execute();
        EXPECT_TRUE(C.ExecuteNext());
        return Out->GetValue().AsString();
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSCommand Command;
};

EmbeddedDatabase* GDSCommandTest::Db = nullptr;

TEST_F(GDSCommandTest, RowCountsOfInsertUpdateDelete) {
    // RDB$DATABASE holds exactly one row, so each SELECT gives one value and the union inserts IDs
    // 1, 2 and 3 with one statement.
    Command.SetSQL("INSERT INTO T (ID) SELECT R FROM (SELECT 1 AS R FROM RDB$DATABASE UNION ALL "
                   "SELECT 2 FROM RDB$DATABASE UNION ALL SELECT 3 FROM RDB$DATABASE)");
    Command.Prepare();
    EXPECT_EQ(Command.GetSQLType(), stInsert);
    Command.Execute();
    EXPECT_EQ(Command.GetRowsInserted(), 3);
    EXPECT_EQ(Command.GetRowsAffectedCount(), 3);
    EXPECT_EQ(Command.GetRowsUpdated(), 0);
    Variant V;
    ASSERT_TRUE(Command.GetProp(pidRowsInserted, V));
    EXPECT_EQ(V.AsInteger(), 3);

    // IDs 2 and 3 match, so two rows are updated. The inserted count must be back to 0: counts
    // describe the last execution and don't add up over several.
    Command.SetSQL("UPDATE T SET NAME = 'x' WHERE ID > 1");
    Command.Execute();
    EXPECT_EQ(Command.GetRowsUpdated(), 2);
    EXPECT_EQ(Command.GetRowsInserted(), 0);
    EXPECT_EQ(Command.GetRowsAffectedCount(), 2);

    Command.SetSQL("DELETE FROM T");
    Command.Execute();
    EXPECT_EQ(Command.GetRowsDeleted(), 3);
    EXPECT_EQ(Command.GetRowsAffectedCount(), 3);
}

TEST_F(GDSCommandTest, RowCountsOfOneBlockThatInsertsUpdatesAndDeletes) {
    Run("INSERT INTO T (ID) VALUES (1)");
    Run("INSERT INTO T (ID) VALUES (2)");
    // Each of the three statements touches one row: 3 is inserted, 1 updated and 2 deleted. The
    // total is therefore 1 + 1 + 1 = 3.
    Command.SetSQL("EXECUTE BLOCK AS BEGIN INSERT INTO T (ID) VALUES (3); "
                   "UPDATE T SET NAME = 'u' WHERE ID = 1; DELETE FROM T WHERE ID = 2; END");
    // Asked before any Prepare, so the kind has to be known from the SQL text alone.
    EXPECT_EQ(Command.GetStatementKind(), skExecuteBlock);
    Command.Execute();
    EXPECT_EQ(Command.GetRowsInserted(), 1);
    EXPECT_EQ(Command.GetRowsUpdated(), 1);
    EXPECT_EQ(Command.GetRowsDeleted(), 1);
    EXPECT_EQ(Command.GetRowsAffectedCount(), 3);
}

TEST_F(GDSCommandTest, RowCountsSurviveCommitAndClose) {
    Command.SetSQL("INSERT INTO T (ID) SELECT R FROM (SELECT 1 AS R FROM RDB$DATABASE UNION ALL "
                   "SELECT 2 FROM RDB$DATABASE)");
    Command.Prepare();
    Command.Execute();
    // The counts are read only after the commit, so they must not depend on the transaction still
    // running.
    Transaction.Commit();
    EXPECT_EQ(Command.GetRowsInserted(), 2);
    Transaction.StartTransaction();
    Command.SetSQL("DELETE FROM T WHERE ID = 1");
    Command.Prepare();
    Command.Execute();
    // The same rule for Close: the count of the deleted row stays readable once the statement is
    // gone.
    Command.Close();
    EXPECT_EQ(Command.GetRowsDeleted(), 1);
    EXPECT_EQ(Command.GetRowsAffectedCount(), 1);
}

TEST_F(GDSCommandTest, NoRowCountsWhenNotAsked) {
    // Zero counts here mean that they weren't asked for, not that nothing happened; the final
    // Count shows the row was inserted.
    Command.SetQueryRowsAffected(false);
    Command.SetSQL("INSERT INTO T (ID) VALUES (1)");
    Command.Execute();
    EXPECT_EQ(Command.GetRowsInserted(), 0);
    EXPECT_EQ(Command.GetRowsAffectedCount(), 0);
    EXPECT_EQ(Count(), "1");
}

TEST_F(GDSCommandTest, UnpreparedExecuteLeavesNoStatement) {
    Command.SetSQL("INSERT INTO T (ID) VALUES (7)");
    // Without a Prepare call, Execute prepares the statement itself and drops it afterwards, so
    // the handle is 0 again while the row count remains.
    Command.Execute();
    EXPECT_FALSE(Command.GetPrepared());
    EXPECT_EQ(Command.GetStmtHandle(), 0U);
    EXPECT_EQ(Command.GetRowsInserted(), 1);
    EXPECT_EQ(Count("ID = 7"), "1");
}

TEST_F(GDSCommandTest, BlankSQLRaisesEmptySQL) {
    for (const char* SQL : {"", "   ", " \r\n\t "}) {
        Command.SetSQL(SQL);
        try {
            Command.Prepare();
            FAIL() << "no error for [" << SQL << "]";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), SEmptySQL);
        }
        EXPECT_EQ(Command.GetStmtHandle(), 0U);
        EXPECT_FALSE(Command.GetActive());
    }
}

TEST_F(GDSCommandTest, SetTransactionRaisesWrongSQLTypeAndDropsTheStatement) {
    // Prepare refuses this statement type with the client's own message. Handle, active flag and
    // SQL type must then be back at zero, so that the same command can take new SQL.
    Command.SetSQL("SET TRANSACTION");
    try {
        Command.Prepare();
        FAIL() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), SWrongSQLType);
    }
    EXPECT_EQ(Command.GetStmtHandle(), 0U);
    EXPECT_FALSE(Command.GetActive());
    EXPECT_EQ(Command.GetSQLType(), 0);
    // The command still works.
    Command.SetSQL("INSERT INTO T (ID) VALUES (1)");
    Command.Execute();
    EXPECT_EQ(Count(), "1");
}

TEST_F(GDSCommandTest, ServerErrorOfPrepareLeavesNoStatement) {
    Command.SetSQL("SELECT * FROM NO_SUCH_TABLE");
    // An error reported by the server arrives as EJexError, and the failed Prepare must not leave
    // a half-made statement behind.
    EXPECT_THROW(Command.Prepare(), EJexError);
    EXPECT_EQ(Command.GetStmtHandle(), 0U);
    EXPECT_FALSE(Command.GetActive());
}

TEST_F(GDSCommandTest, FailedExecuteLeavesThePreparedCommandUsable) {
    Run("INSERT INTO T (ID) VALUES (1)");
    Command.SetSQL("INSERT INTO T (ID) VALUES (:ID)");
    // The parameter list is filled from the :ID marker as soon as the SQL is set, so the type can
    // be given before Prepare.
    Command.Params()[0]->SetDataType(dtInt32);
    Command.Prepare();
    std::vector<bool> Notified;
    // The callback gets the outcome of each Execute, failed ones included: the duplicate key gives
    // false and the later insert true.
    Command.SetAfterExecute([&](bool Ok) { Notified.push_back(Ok); });

    Command.Params()[0]->SetValue(1);
    try {
        Command.Execute();
        FAIL() << "duplicate key not reported";
    } catch (const EJexError& E) {
        EXPECT_NE(E.ErrorNumber(), 0);
    }
    EXPECT_TRUE(Command.GetPrepared());
    EXPECT_FALSE(Command.GetExecuting());
    // Back in the prepared state, the command can be run again with another value and no new
    // Prepare.
    EXPECT_EQ(Command.GetCursorState(), csPrepared);

    Command.Params()[0]->SetValue(2);
    Command.Execute();
    EXPECT_EQ(Command.GetRowsInserted(), 1);
    EXPECT_EQ(Notified, (std::vector<bool>{false, true}));
    // Row 1 comes from Run and row 2 from the second Execute. The failed insert added nothing and
    // didn't end the transaction.
    EXPECT_EQ(Count(), "2");
}

TEST_F(GDSCommandTest, FailedUnpreparedExecuteLeavesNoStatement) {
    Run("INSERT INTO T (ID) VALUES (1)");
    Command.SetSQL("INSERT INTO T (ID) VALUES (1)");
    // Unlike the prepared case above, the statement was made by Execute itself, so it must be
    // released on failure too.
    EXPECT_THROW(Command.Execute(), EJexError);
    EXPECT_EQ(Command.GetStmtHandle(), 0U);
    EXPECT_FALSE(Command.GetActive());
}

TEST_F(GDSCommandTest, MisuseChecks) {
    // Supplies one missing piece at a time, so each Prepare gets past the previous check and stops
    // at the next: connection, transaction, running transaction.
    TGDSCommand Loose;
    Loose.SetSQL("SELECT 1 FROM RDB$DATABASE");
    try {
        Loose.Prepare();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), SConnectionNotDefined);
    }
    Loose.SetConnection(&Connection);
    try {
        Loose.Prepare();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), STransactionNotAssigned);
    }
    TGDSTransaction Idle;
    Idle.AddConnection(&Connection);
    Loose.SetTransaction(&Idle);
    try {
        Loose.Prepare();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), SNotInTransaction);
    }
    try {
        Command.SetSQL("INSERT INTO T (ID) VALUES (5)");
        // Nothing has been executed yet, so the missing cursor is reported. After Execute below,
        // the same call fails for another reason: an INSERT has no rows to fetch.
        Command.ExecuteNext();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), SCursorNotOpened);
    }
    Command.Prepare();
    Command.Execute();
    try {
        Command.ExecuteNext();
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), SCantExecuteNonSelectStatement);
    }
}

TEST_F(GDSCommandTest, ExecuteNextReadsRowsThenReportsTheEnd) {
    Run("INSERT INTO T (ID, NAME) VALUES (1, 'one')");
    Run("INSERT INTO T (ID, NAME) VALUES (2, 'two')");
    Command.SetSQL("SELECT NAME FROM T ORDER BY ID");
    TParamDesc* Out = Command.AddParam();
    Out->SetParamType(pdOutput);
    Out->SetDataType(dtString);
    Out->SetSize(20);
    Command.Prepare();
    Command.Execute();
    ASSERT_TRUE(Command.ExecuteNext());
    EXPECT_EQ(Out->GetValue().AsString(), "one");
    ASSERT_TRUE(Command.ExecuteNext());
    EXPECT_EQ(Out->GetValue().AsString(), "two");
    EXPECT_FALSE(Command.ExecuteNext());
    // Asking again after the end returns false once more instead of raising an error.
    EXPECT_FALSE(Command.ExecuteNext());
    Command.Close();
    EXPECT_FALSE(Command.GetActive());
}

TEST_F(GDSCommandTest, ExecuteNextWithoutOutputParametersIsMisuse) {
    Run("INSERT INTO T (ID, NAME) VALUES (1, 'one')");
    for (const char* SQL : {"SELECT NAME FROM T", "SELECT ID, NAME FROM T"}) {
        SCOPED_TRACE(SQL);
        Command.SetSQL(SQL);
        Command.Prepare();
        Command.Execute();
        try {
            Command.ExecuteNext();
            // ADD_FAILURE records the failure without leaving the test, so the other query is
            // still tried; FAIL would return at once.
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find("output parameters"), String::npos) << E.Message();
        }
        // The cursor is still there for a command that gets its parameters.
        EXPECT_TRUE(Command.GetActive());
        Command.Close();
    }
    Command.SetSQL("SELECT NAME FROM T");
    TParamDesc* Out = Command.AddParam();
    Out->SetParamType(pdOutput);
    Out->SetDataType(dtString);
    Out->SetSize(20);
    Command.Prepare();
    Command.Execute();
    ASSERT_TRUE(Command.ExecuteNext());
    EXPECT_EQ(Out->GetValue().AsString(), "one");
}

TEST_F(GDSCommandTest, SelectForUpdateGetsTheCursorName) {
    const String Name = Command.GetCursor();
    // The name is the letter A followed by 32 lower-case hexadecimal digits, 33 characters in all.
    // The search below starts at index 1 to skip the A, which isn't in the allowed set.
    ASSERT_EQ(Name.size(), 33U);
    EXPECT_EQ(Name[0], 'A');
    EXPECT_EQ(Name.find_first_not_of("0123456789abcdef", 1), String::npos);
    TGDSCommand Other;
    EXPECT_NE(String(Other.GetCursor()), Name);

    Run("INSERT INTO T (ID) VALUES (1)");
    Command.SetSQL("SELECT ID FROM T FOR UPDATE");
    Command.Prepare();
    EXPECT_EQ(Command.GetSQLType(), stSelectForUpdate);
    Command.Execute();
    EXPECT_EQ(Command.GetCursorState(), csExecuted);
}

TEST_F(GDSCommandTest, GetPlanReturnsTheServersPlan) {
    Command.SetSQL("SELECT * FROM T WHERE ID = 1");
    EXPECT_EQ(Command.GetPlan(false), "");
    Command.Prepare();
    const String Plan = Command.GetPlan(false);
    // rfind with position 0 can match only at the start, so this tests a prefix. It stops before
    // the index name, which the server generates for the primary key.
    EXPECT_EQ(Plan.rfind("PLAN (T INDEX (", 0), 0U) << Plan;
    Variant V;
    ASSERT_TRUE(Command.GetProp(pidPlan, V));
    EXPECT_EQ(V.AsString(), Plan);
    const String Detailed = Command.GetPlan(true);
    EXPECT_NE(Detailed.find("Select Expression"), String::npos) << Detailed;
    EXPECT_NE(Detailed.find("\r\n"), String::npos);
    // The first line feed must be the one inside the first CR LF pair: if the pair starts at index
    // 5, the line feed is at 6. A bare line feed earlier in the text would break the equality.
    EXPECT_EQ(Detailed.find_first_of('\n'), Detailed.find("\r\n") + 1);

    Command.SetSQL("INSERT INTO T (ID) VALUES (1)");
    Command.Prepare();
    // This INSERT has no plan, and the plan of the previous SELECT must not linger.
    EXPECT_EQ(Command.GetPlan(false), "");
}

TEST_F(GDSCommandTest, BreakExecCancelsALongStatement) {
    // Nothing runs: nothing happens.
    Command.BreakExec();

    // Ten billion rounds keep the server busy long enough to be cancelled; the limit doesn't fit
    // in 32 bits, hence BIGINT.
    Command.SetSQL("EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN "
                   "WHILE (I < 10000000000) DO I = I + 1; END");
    Command.Prepare();
    // Execute blocks the test's thread, so the cancel has to come from another one. It waits until
    // the command reports that it is executing, then 200 ms more so that the loop is likely under
    // way on the server.
    std::thread Canceller([this] {
        while (!Command.GetExecuting())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Command.BreakExec();
    });
    try {
        Command.Execute();
        // FAIL would return from the test before join, and destroying a thread that is still
        // joinable ends the whole program.
        ADD_FAILURE() << "the statement was not cancelled";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.ErrorNumber(), isc_cancelled) << E.Message();
    }
    Canceller.join();
    EXPECT_FALSE(Command.GetExecuting());
    // The connection and the command go on working.
    Run("INSERT INTO T (ID) VALUES (1)");
    EXPECT_EQ(Count(), "1");
    Command.SetSQL("INSERT INTO T (ID) VALUES (2)");
    Command.Execute();
    EXPECT_EQ(Count(), "2");
}

TEST_F(GDSCommandTest, CloseAfterTheConnectionWasLost) {
    Command.SetSQL("SELECT ID FROM T");
    Command.Prepare();
    // Looks up the fixture's connection from the helper's attachment: CURRENT_CONNECTION leaves
    // out the helper itself, and the highest remaining id is the latest attachment.
    const String Id = Db->QueryValue("SELECT MAX(MON$ATTACHMENT_ID) FROM MON$ATTACHMENTS "
                                     "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
                          .value_or("0");
    // Deleting a row of this monitoring table makes Firebird shut down that attachment, so the
    // client learns of the loss only on its next call.
    Db->Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + Id);
    EXPECT_THROW(Run("INSERT INTO T (ID) VALUES (1)"), EJexError);
    // The server can no longer free the statement, yet Close must not throw and must still reset
    // the command's own state.
    EXPECT_NO_THROW(Command.Close());
    EXPECT_FALSE(Command.GetActive());
    EXPECT_EQ(Command.GetStmtHandle(), 0U);
    try {
        Transaction.Rollback();
    } catch (const EJexError&) { // the transaction went with the attachment
    }
}

TEST_F(GDSCommandTest, ChangingSQLDropsTheStatement) {
    Command.SetSQL("INSERT INTO T (ID) VALUES (1)");
    Command.Prepare();
    Command.SetSQL("INSERT INTO T (ID) VALUES (2)");
    // Setting new SQL discards the statement prepared for ID 1, so Execute can't run the old text:
    // only ID 2 is inserted.
    EXPECT_FALSE(Command.GetPrepared());
    Command.Execute();
    EXPECT_EQ(Count("ID = 2"), "1");
    EXPECT_EQ(Count("ID = 1"), "0");
}

TEST_F(GDSCommandTest, ConnectionMakesCommands) {
    std::unique_ptr<TZrCommand> Made = Connection.CreateCommand();
    auto* Cmd = dynamic_cast<TGDSCommand*>(Made.get());
    ASSERT_NE(Cmd, nullptr);
    EXPECT_EQ(Cmd->GetGDSConnection(), &Connection);
    // Commands made by the connection use its internal transaction, not the fixture's Transaction.
    EXPECT_EQ(Cmd->GetTransaction(), Connection.GetInternalTransaction());
    EXPECT_NO_THROW(Connection.Ping());
    Connection.ExecuteSQL("INSERT INTO T (ID) VALUES (9)");
    // The helper reads through another attachment, which sees only committed rows, so ExecuteSQL
    // must have committed its insert.
    EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM T WHERE ID = 9").value_or(""), "1");
    EXPECT_THROW(Connection.ExecuteSQL("INSERT INTO NOWHERE VALUES (1)"), EJexError);
}

TEST_F(GDSCommandTest, PropertiesOfTheCommand) {
    Variant V;
    EXPECT_TRUE(Command.SetProp(pidQueryRowsAffected, Variant(false)));
    EXPECT_FALSE(Command.GetQueryRowsAffected());
    EXPECT_TRUE(Command.SetProp(pidDescribeParams, Variant(true)));
    EXPECT_TRUE(Command.GetUseDescribeParams());
    EXPECT_TRUE(Command.SetProp(pidCacheBlobs, Variant(false)));
    EXPECT_TRUE(Command.GetProp(pidCacheBlobs, V));
    EXPECT_FALSE(V.AsBoolean());
    EXPECT_TRUE(Command.SetProp(pidStreamedBlobs, Variant(true)));
    EXPECT_TRUE(Command.GetStreamedBlobs());
    Command.SetSQL("UPDATE T SET NAME = NULL");
    // The statement kind is a byte, the statement type a word.
    EXPECT_TRUE(Command.GetProp(pidCommandKind, V));
    // The kind is available before Prepare, whereas the SQL type below is read after it.
    EXPECT_EQ(V.AsInteger(), skUpdate);
    EXPECT_EQ(V.VarType(), varByte);
    Command.Prepare();
    EXPECT_TRUE(Command.GetProp(pidSQLType, V));
    EXPECT_EQ(V.AsInteger(), stUpdate);
    EXPECT_EQ(V.VarType(), varWord);
    // An unknown property number is answered with false, not with an exception.
    EXPECT_FALSE(Command.SetProp(-5, Variant(1)));
}

} // namespace
} // namespace zemfa
