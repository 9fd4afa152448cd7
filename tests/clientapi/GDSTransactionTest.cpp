// ctest-labels: embedded
#include "clientapi/JexClasses.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// Checks transactions on two embedded databases: commit, rollback, the retaining forms,
// savepoints, isolation settings and the state left behind by failures. The databases are created
// once for the suite, while SetUp empties T in both and opens new connections CA and CB for each
// test. A test usually adds one or both connections to a TGDSTransaction, runs statements through
// it and then counts rows with Rows, which asks the database helper and so sees committed work
// only. A trigger in both databases lets a test make the server refuse a commit.
class GDSTransactionTest : public ::testing::Test {
protected:
    // Runs once before the first test. The table and the trigger stay for the whole suite, so a
    // test must not drop or change them.
    static void SetUpTestSuite() {
        A = new EmbeddedDatabase("tr_a.fdb");
        B = new EmbeddedDatabase("tr_b.fdb");
        for (EmbeddedDatabase* Db : {A, B}) {
            Db->Execute("CREATE TABLE T (ID INTEGER)");
            Db->Execute("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
            // Refuses the commit of a transaction that asked for it.
            Db->Execute("CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN "
                        "EXCEPTION E_NO_COMMIT; END");
        }
    }
    static void TearDownTestSuite() {
        delete A;
        delete B;
        A = B = nullptr;
    }
    void SetUp() override {
        // Rows committed by an earlier test are removed before the new connections open, so the
        // counts start at 0.
        A->Execute("DELETE FROM T");
        B->Execute("DELETE FROM T");
        CA = Connect(A->Path());
        CB = Connect(B->Path());
    }

    static std::unique_ptr<TGDSConnection> Connect(const String& Path) {
        auto C = std::make_unique<TGDSConnection>();
        C->SetUsername("SYSDBA");
        C->SetDatabase(Path);
        C->Connect("");
        return C;
    }
    static String Rows(const EmbeddedDatabase& Db) {
        // A missing value becomes the text null, which equals no expected count and so fails the
        // comparison.
        return Db.QueryValue("SELECT COUNT(*) FROM T").value_or("null");
    }
    // Reads one column of the transaction's row in MON$TRANSACTIONS. The server lists a
    // transaction there only while it is active, so this has to run before the commit; afterwards
    // the result is the text null.
    static String Monitor(const EmbeddedDatabase& Db, const String& Column, int64_t Id) {
        return Db
            .QueryValue("SELECT " + Column +
                        " FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = " + std::to_string(Id))
            .value_or("null");
    }

    static EmbeddedDatabase* A;
    static EmbeddedDatabase* B;
    std::unique_ptr<TGDSConnection> CA;
    std::unique_ptr<TGDSConnection> CB;
};

EmbeddedDatabase* GDSTransactionTest::A = nullptr;
EmbeddedDatabase* GDSTransactionTest::B = nullptr;

TEST_F(GDSTransactionTest, CommitAndRollback) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    EXPECT_TRUE(Tr.GetInTransaction());
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    Tr.Commit();
    EXPECT_FALSE(Tr.GetInTransaction());
    EXPECT_EQ(Rows(*A), "1");

    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (2)");
    Tr.Rollback();
    EXPECT_FALSE(Tr.GetInTransaction());
    EXPECT_EQ(Rows(*A), "1");
    // With no transaction active, Commit raises instead of passing silently.
    EXPECT_THROW(Tr.Commit(), EDatabaseError);
}

TEST_F(GDSTransactionTest, OneTransactionOverTwoDatabases) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.AddConnection(CB.get());
    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (7)");
    // The helper cannot see uncommitted rows, so both counts stay 0 until the one Commit turns
    // both into 1.
    EXPECT_EQ(Rows(*A), "0");
    EXPECT_EQ(Rows(*B), "0");
    Tr.Commit();
    EXPECT_EQ(Rows(*A), "1");
    EXPECT_EQ(Rows(*B), "1");
}

TEST_F(GDSTransactionTest, ErrorOverTwoDatabasesComesThroughTheTransaction) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.AddConnection(CB.get());
    Tr.StartTransaction();
    try {
        Tr.ExecuteImmediate("INSERT INTO NO_SUCH_TABLE VALUES (1)");
        FAIL() << "no error";
    } catch (const EJexError& E) {
        // The same code has to arrive in the exception and in the transaction's last error.
        EXPECT_EQ(E.ErrorCode(), -204);
        EXPECT_EQ(Tr.GetLastError(), -204);
    }
    Tr.Rollback();
}

TEST_F(GDSTransactionTest, ErrorTextsHideThePassPhraseOnEveryPath) {
    // Set after attaching: the server quotes the literal in its conversion error.
    CB->SSLOptions().SetEnabled(true);
    // The checks below search for the part after the question mark, so masking that stopped at
    // that character would be caught.
    CB->SSLOptions().SetClientPassPhrase("tr?secret");
    const String Literal = "h" + CB->SSLOptions().GetSSLString() + ":/db";
    for (const bool TwoConnections : {false, true}) {
        SCOPED_TRACE(TwoConnections);
        TGDSTransaction Tr;
        // CB, which knows the pass phrase, is the only connection in the first pass and the second
        // one in the other.
        if (TwoConnections) Tr.AddConnection(CA.get());
        Tr.AddConnection(CB.get());
        Tr.StartTransaction();
        try {
            Tr.ExecuteImmediate("INSERT INTO T VALUES ('" + Literal + "')");
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find("clientPassPhrase=***"), String::npos);
            EXPECT_EQ(E.Message().find("secret"), String::npos);
            EXPECT_EQ(E.SQLErrorMsg().find("secret"), String::npos);
        }
        Tr.Rollback();
    }
}

TEST_F(GDSTransactionTest, SavepointRollbackUndoesAnInsert) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    Tr.Savepoint("SP1");
    Tr.ExecuteImmediate("INSERT INTO T VALUES (2)");
    // Undoes the insert of 2 but keeps that of 1, so both the count and MAX(ID) are 1 after the
    // commit.
    Tr.RollbackToSavepoint("SP1");
    // A name in double quotes may hold a space, which shows that the name check does not refuse
    // quoted names as such.
    Tr.Savepoint("\"sp two\"");
    Tr.ReleaseSavepoint("\"sp two\"");
    Tr.Commit();
    EXPECT_EQ(Rows(*A), "1");
    EXPECT_EQ(A->QueryValue("SELECT MAX(ID) FROM T").value_or(""), "1");
}

TEST_F(GDSTransactionTest, SavepointNamesCannotCarrySQL) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    // Refused in turn: an empty name, a second statement, a leading digit, a lone quote inside
    // quotes, empty quotes and a hyphen outside quotes. The transaction stays active after each
    // refusal.
    for (const char* Name : {"", "SP1; DELETE FROM T", "1SP", "\"a\"b\"", "\"\"", "SP-1"})
        EXPECT_THROW(Tr.Savepoint(Name), EJexError) << Name;
    EXPECT_TRUE(Tr.GetInTransaction());
    Tr.Rollback();
    // The name is valid here; the error comes from the transaction having ended.
    EXPECT_THROW(Tr.Savepoint("SP1"), EDatabaseError);
}

TEST_F(GDSTransactionTest, RetainingKeepsTheHandle) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    const isc_tr_handle Handle = Tr.GetTransactionHandle();
    const int64_t Id = Tr.GetMultiTransactionID();
    EXPECT_GT(Id, 0);
    EXPECT_GE(CA->DatabaseInfo().InfoNextTransaction(), Id);
    // The number is asked through the base class too.
    TZrTransaction& Base = Tr;
    EXPECT_EQ(Base.GetMultiTransactionID(), Id);
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    // Makes row 1 visible to others but keeps the handle, so the next insert needs no new start.
    // RollbackRetaining below then drops row 2 alone, and the final count stays 1.
    Tr.CommitRetaining();
    EXPECT_EQ(Tr.GetTransactionHandle(), Handle);
    EXPECT_TRUE(Tr.GetInTransaction());
    EXPECT_EQ(Rows(*A), "1");
    Tr.ExecuteImmediate("INSERT INTO T VALUES (2)");
    Tr.RollbackRetaining();
    EXPECT_EQ(Tr.GetTransactionHandle(), Handle);
    Tr.Commit();
    EXPECT_EQ(Rows(*A), "1");
}

TEST_F(GDSTransactionTest, IsolationAndReadOnlyReachTheServer) {
    struct Case {
        uint8_t Level;
        bool ReadOnly;
        const char* Mode; // MON$ISOLATION_MODE: 0 consistency, 1 concurrency, 2 read committed
    };
    const Case Cases[] = {{ilReadCommitted, false, "2"},
                          {ilReadCommitted, true, "2"},
                          {ilSnapshot, true, "1"},
                          {ilIsolated, false, "0"}};
    for (const auto& C : Cases) {
        // The trace shows the level without the read-only flag, so the two read committed cases
        // look alike in a failure message.
        SCOPED_TRACE(int(C.Level));
        TGDSTransaction Tr;
        Tr.AddConnection(CA.get());
        Tr.SetIsolationLevel(C.Level);
        Tr.SetReadOnly(C.ReadOnly);
        Tr.StartTransaction();
        const int64_t Id = Tr.GetMultiTransactionID();
        EXPECT_EQ(Monitor(*A, "MON$ISOLATION_MODE", Id), C.Mode);
        EXPECT_EQ(Monitor(*A, "MON$READ_ONLY", Id), C.ReadOnly ? "1" : "0");
        Tr.Commit();
    }
}

TEST_F(GDSTransactionTest, CustomParameterLinesReachTheServer) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.SetIsolationLevel(ilCustom);
    // Semicolons separate four entries. A full constant name and short names without the prefix
    // can stand side by side.
    Tr.SetTransactionParams("isc_tpb_concurrency; wait; lock_timeout=7; write");
    EXPECT_EQ(Tr.GetParams().Count(), 4);
    Tr.StartTransaction();
    const int64_t Id = Tr.GetMultiTransactionID();
    EXPECT_EQ(Monitor(*A, "MON$ISOLATION_MODE", Id), "1");
    EXPECT_EQ(Monitor(*A, "MON$LOCK_TIMEOUT", Id), "7");
    // The lines cannot change under the transaction this object began.
    EXPECT_THROW(Tr.GetParams().Add("nowait"), EDatabaseError);
    Tr.Commit();
    // Other isolation levels drop the lines.
    Tr.SetIsolationLevel(ilReadCommitted);
    Tr.SetTransactionParams("wait");
    EXPECT_EQ(Tr.GetParams().Count(), 0);
}

TEST_F(GDSTransactionTest, StartErrorsLeaveTheObjectUsable) {
    TGDSTransaction Tr;
    EXPECT_THROW(Tr.StartTransaction(), EJexError); // no connections
    Tr.AddConnection(CA.get());
    // StartTransaction refuses this level and has to leave the object inactive, or the later
    // attempts on the same object could not begin.
    Tr.SetIsolationLevel(ilReadUnCommitted);
    EXPECT_THROW(Tr.StartTransaction(), EJexError);
    EXPECT_FALSE(Tr.GetInTransaction());
    Tr.SetIsolationLevel(ilCustom);
    // The text is accepted when it is set; the value that is not a number raises only at the
    // start.
    Tr.SetTransactionParams("lock_timeout=abc");
    EXPECT_THROW(Tr.StartTransaction(), EJexError);
    Tr.SetTransactionParams("concurrency");
    Tr.StartTransaction();
    Tr.Commit();

    TGDSTransaction Closed;
    // A connection that was never opened can be added, but the start then fails.
    auto Detached = std::make_unique<TGDSConnection>();
    Closed.AddConnection(Detached.get());
    EXPECT_THROW(Closed.StartTransaction(), EJexError);
    EXPECT_FALSE(Closed.GetInTransaction());
}

TEST_F(GDSTransactionTest, FailedCommitReportsTheServersError) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    // Sets the variable that the commit trigger tests. It belongs to this transaction alone, so
    // the next one on the same object commits normally.
    Tr.ExecuteImmediate("EXECUTE BLOCK AS BEGIN "
                        "RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1'); END");
    try {
        Tr.Commit();
        FAIL() << "commit reported success";
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("commit refused"), String::npos) << E.Message();
    }
    // As on the server, the transaction stays active: the caller's rollback ends it.
    EXPECT_TRUE(Tr.GetInTransaction());
    Tr.Rollback();
    EXPECT_FALSE(Tr.GetInTransaction());
    EXPECT_EQ(Rows(*A), "0");
    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (2)");
    Tr.Commit();
    EXPECT_EQ(Rows(*A), "1");
}

TEST_F(GDSTransactionTest, CommitWithALostConnectionIsNoSuccess) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    // Kept because the failed Commit makes the object forget its transaction, and the handle is
    // needed to end it on the server.
    const isc_tr_handle Handle = Tr.GetTransactionHandle();
    // Makes the client act as if the connection were lost while the attachment in fact stays
    // usable.
    Tr.GDS()->SetAlerterFatalError(true);
    EXPECT_THROW(Tr.Commit(), EJexError);
    Tr.GDS()->SetAlerterFatalError(false);
    EXPECT_FALSE(Tr.GetInTransaction());
    // The server still holds the transaction: end it so the attachment can go.
    Tr.SetTransactionHandle(Handle);
    Tr.Rollback();
    EXPECT_EQ(Rows(*A), "0");
}

TEST_F(GDSTransactionTest, AdoptedHandleIsNotEndedByItsGuest) {
    TGDSTransaction Owner;
    Owner.AddConnection(CA.get());
    Owner.StartTransaction();
    TGDSTransaction Guest;
    Guest.AddConnection(CA.get());
    Guest.AssignTransaction(&Owner);
    EXPECT_EQ(Guest.GetTransactionHandle(), Owner.GetTransactionHandle());
    Guest.Commit(); // not begun by the guest: nothing happens
    EXPECT_TRUE(Guest.GetInTransaction());
    // Done before the owner commits, because that commit ends the transaction whose handle the
    // guest shares.
    Guest.Reset();
    Owner.Commit();
}

TEST_F(GDSTransactionTest, DisconnectCommitsTheInternalTransaction) {
    auto* Internal = static_cast<TGDSTransaction*>(CA->GetInternalTransaction());
    ASSERT_NE(Internal, nullptr);
    // The internal transaction already has its connection, so it can start without AddConnection.
    EXPECT_EQ(Internal->Connections().Count(), 1);
    Internal->StartTransaction();
    Internal->ExecuteImmediate("INSERT INTO T VALUES (1)");
    // Disconnect commits the open internal transaction instead of rolling it back, as the row
    // count of 1 shows.
    CA->Disconnect();
    EXPECT_FALSE(Internal->GetInTransaction());
    EXPECT_EQ(Rows(*A), "1");
}

TEST_F(GDSTransactionTest, RefusedDetachKeepsTheHandleForTheNextTry) {
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.StartTransaction();
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    try {
        // Tr was started by the caller and is not the internal transaction, so Disconnect does not
        // end it and the server refuses to detach.
        CA->Disconnect();
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.ErrorNumber(), 335544357); // open transactions
    }
    // The server has shut the attachment down, but only a detach frees its handle.
    EXPECT_TRUE(CA->GetConnected());
    EXPECT_NE(CA->GetDatabaseHandle(), 0u);
    // The rollback raises because the attachment is shut down, yet the object counts as ended
    // afterwards, and the second Disconnect succeeds. The inserted row is not kept.
    EXPECT_THROW(Tr.Rollback(), EJexError);
    EXPECT_FALSE(Tr.GetInTransaction());
    CA->Disconnect();
    EXPECT_FALSE(CA->GetConnected());
    EXPECT_EQ(CA->GetDatabaseHandle(), 0u);
    EXPECT_EQ(Rows(*A), "0");
}

} // namespace
} // namespace zemfa
