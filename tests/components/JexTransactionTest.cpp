// ctest-labels: embedded
// The transaction component over two connections of two databases: commit, rollback,
// retaining forms, savepoints, the close action on disconnect and destruction, isolation
// levels and the error event.
#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

// The two databases live for the whole suite, while the connections and the transaction are built
// anew for each test. T spans both A and B, so a test can check that one call takes effect in both
// databases.
class JexTransactionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DbA = new EmbeddedDatabase("a.fdb");
        DbB = new EmbeddedDatabase("b.fdb");
        DbA->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
        DbB->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
        // Has to exist before the trigger below, whose body names it. The trigger fires on every
        // commit in DbB, but an unset REFUSE reads as null, the comparison is then not true, and
        // ordinary commits pass.
        DbB->Execute("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
        // Refuses the commit of a transaction that asked for it.
        DbB->Execute("CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                     "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN "
                     "EXCEPTION E_NO_COMMIT; END");
    }
    static void TearDownTestSuite() {
        delete DbA;
        delete DbB;
        DbA = DbB = nullptr;
    }
    void SetUp() override {
        // Rows committed by an earlier test would otherwise show up in Rows and collide on the
        // primary key, since most tests insert ID 1.
        DbA->Execute("DELETE FROM T");
        DbB->Execute("DELETE FROM T");
        A = Open(*DbA);
        B = Open(*DbB);
        T = MakeComponent<TJexTransaction>();
        T->AddConnection(A.get());
        T->AddConnection(B.get());
    }
    void TearDown() override {
        // The transaction goes first: destroying it while active closes it with its close action,
        // which needs the connections. A test may already have reset T or A; a second reset does
        // nothing.
        T.reset();
        A.reset();
        B.reset();
    }
    static TComponentPtr<TJexConnection> Open(const EmbeddedDatabase& Db) {
        auto C = test::EmbeddedConnection(Db.Path());
        return C;
    }
    // Inserts Id into both databases inside Within (T by default).
    void InsertBoth(int32_t Id, TJexTransaction* Within = nullptr) {
        // One statement for each connection, both in the same transaction. Executing in an
        // inactive transaction starts it, so callers may skip StartTransaction.
        for (TJexConnection* C : {A.get(), B.get()}) {
            auto SQL = MakeComponent<TJexSQL>();
            SQL->SetConnection(C);
            SQL->SetTransaction(Within != nullptr ? Within : T.get());
            SQL->SetText("INSERT INTO T (ID) VALUES (:ID)");
            SQL->ParamByName("ID")->SetAsInteger(Id);
            SQL->Execute();
        }
    }
    // Does not read through A or B, so rows inserted in a still open transaction don't appear. The
    // inner ordering gives a stable text such as "1,3"; an empty table gives "", and a query
    // without a value gives "?" so that it can't pass for an empty table.
    static String Rows(const EmbeddedDatabase& Db) {
        return Db
            .QueryValue("SELECT COALESCE(LIST(ID, ','), '') FROM (SELECT ID FROM T ORDER BY ID)")
            .value_or("?");
    }

    static EmbeddedDatabase* DbA;
    static EmbeddedDatabase* DbB;
    TComponentPtr<TJexConnection> A, B;
    TComponentPtr<TJexTransaction> T;
};

EmbeddedDatabase* JexTransactionTest::DbA = nullptr;
EmbeddedDatabase* JexTransactionTest::DbB = nullptr;

TEST_F(JexTransactionTest, OneTransactionCommitsAndRollsBackBothDatabases) {
    int32_t Started = 0, Committed = 0;
    T->OnStart = [&](TObject*) { ++Started; };
    T->OnCommit = [&](TObject*) { ++Committed; };
    T->StartTransaction();
    EXPECT_TRUE(A->Connected());
    EXPECT_TRUE(B->Connected());
    InsertBoth(1);
    T->Commit();
    InsertBoth(2); // starts it again
    EXPECT_TRUE(T->Active());
    // Undoes only ID 2, as ID 1 was committed in the first run. The two runs account for two
    // starts, and the rollback must not count as a commit.
    T->Rollback();
    EXPECT_EQ(Rows(*DbA), "1");
    EXPECT_EQ(Rows(*DbB), "1");
    EXPECT_EQ(Started, 2);
    EXPECT_EQ(Committed, 1);
}

TEST_F(JexTransactionTest, RetainingFormsKeepTheTransactionActive) {
    T->StartTransaction();
    InsertBoth(1);
    T->CommitRetaining();
    EXPECT_TRUE(T->Active());
    InsertBoth(2);
    // Goes back only as far as the retaining commit: ID 1 is already permanent and ID 2 is undone,
    // which leaves the final Commit nothing more to add.
    T->RollbackRetaining();
    EXPECT_TRUE(T->Active());
    T->Commit();
    EXPECT_EQ(Rows(*DbA), "1");
    EXPECT_EQ(Rows(*DbB), "1");
}

TEST_F(JexTransactionTest, SavepointsOverBothConnections) {
    EXPECT_THROW(T->StartSavepoint("S1"), EDatabaseError); // not active
    T->StartTransaction();
    InsertBoth(1);
    T->StartSavepoint("S1");
    InsertBoth(2);
    // Undoes ID 2 but keeps ID 1, inserted before S1. Releasing S2 further down drops only the
    // savepoint, so ID 3 stays and the commit yields "1,3".
    T->RollbackSavepoint("S1");
    T->StartSavepoint("S2");
    InsertBoth(3);
    T->ReleaseSavepoint("S2");
    T->Commit();
    EXPECT_EQ(Rows(*DbA), "1,3");
    EXPECT_EQ(Rows(*DbB), "1,3");
}

TEST_F(JexTransactionTest, WorksOnAHandleStartedElsewhere) {
    T->StartTransaction();
    auto Other = MakeComponent<TJexTransaction>();
    Other->AddConnection(A.get());
    Other->AddConnection(B.get());
    EXPECT_EQ(Other->Handle(), 0u);
    // Other adopts the running transaction instead of starting one. Only the adopter reports the
    // handle as shared; T remains its owner.
    Other->SetHandle(T->Handle());
    EXPECT_TRUE(Other->Active());
    EXPECT_TRUE(Other->HandleIsShared());
    EXPECT_FALSE(T->HandleIsShared());
    InsertBoth(1, Other.get());
    // Ending it is the owner's business.
    Other->Commit();
    EXPECT_TRUE(T->Active());
    EXPECT_EQ(Rows(*DbA), "");
    T->Commit();
    EXPECT_EQ(Rows(*DbA), "1");
    EXPECT_EQ(Rows(*DbB), "1");
    Other->SetHandle(0);
    EXPECT_FALSE(Other->Active());
    // A transaction of its own is never dropped for an adopted one.
    Other->StartTransaction();
    const isc_tr_handle Own = Other->Handle();
    T->StartTransaction();
    // The refusal must leave Other as it was, with its own handle and still as its owner, so that
    // it can end that transaction itself.
    EXPECT_THROW(Other->SetHandle(T->Handle()), EDatabaseError);
    EXPECT_EQ(Other->Handle(), Own);
    EXPECT_FALSE(Other->HandleIsShared());
    Other->Rollback();
    // Once its own has ended, an adopted one is again left to its owner.
    Other->SetHandle(T->Handle());
    EXPECT_TRUE(Other->HandleIsShared());
    InsertBoth(2, Other.get());
    Other->Rollback(); // undoes nothing
    // Lets go of the adopted handle before T ends the transaction behind it. ID 2 survives the
    // Rollback above and becomes permanent with T's commit.
    Other->SetHandle(0);
    T->Commit();
    EXPECT_EQ(Rows(*DbA), "1,2");
    EXPECT_EQ(Rows(*DbB), "1,2");
}

TEST_F(JexTransactionTest, ImplicitCloseUsesTheCloseAction) {
    EXPECT_EQ(T->DefaultCloseAction(), taRollback);
    T->StartTransaction();
    InsertBoth(1);
    A->Disconnect(); // rolls back: the transaction spans A
    EXPECT_FALSE(T->Active());
    EXPECT_EQ(Rows(*DbA), "");
    EXPECT_EQ(Rows(*DbB), "");

    T->SetDefaultCloseAction(taCommitRetaining);
    EXPECT_EQ(T->DefaultCloseAction(), taCommitRetaining);
    T->StartTransaction();
    InsertBoth(2);
    // Deactivating goes through the close action, now a committing one, so ID 2 is kept where the
    // default would have undone it.
    T->SetActive(false);
    EXPECT_EQ(Rows(*DbA), "2");
    T->StartTransaction();
    InsertBoth(3);
    T.reset(); // destruction closes with the action too
    EXPECT_EQ(Rows(*DbA), "2,3");
    EXPECT_EQ(Rows(*DbB), "2,3");
}

TEST_F(JexTransactionTest, ConnectionDestroyedFirstLeavesTheTransactionUsable) {
    T->StartTransaction();
    InsertBoth(1);
    A.reset();
    EXPECT_FALSE(T->Active());
    // The destroyed connection has taken itself off the list, so the next start runs over B alone.
    // ID 1 was rolled back when A went.
    EXPECT_EQ(T->ConnectionsCount(), 1);
    T->StartTransaction();
    T->Commit();
    EXPECT_EQ(Rows(*DbA), "");
}

TEST_F(JexTransactionTest, IsolationLevelsMapToTheFrameworksAndChangeOnlyWhileInactive) {
    struct TCase {
        TJexIsolationLevel Level;
        uint8_t Framework;
        bool ReadOnly;
    };
    // All cases run on the same T, so each must fully replace the one before: iblTableStability
    // has to clear the read-only flag left by iblReadOnlyReadCommitted. Levels that share a
    // framework number, such as the two with 3, differ only in that flag.
    for (const TCase& C :
         {TCase{iblSnapshot, 4, false}, TCase{iblReadCommitted, 0, false},
          TCase{iblReadOnlyReadCommitted, 0, true}, TCase{iblTableStability, 3, false},
          TCase{iblReadOnlyTableStability, 3, true}, TCase{iblCustom, 5, false}}) {
        T->SetIsolationLevel(C.Level);
        EXPECT_EQ(T->IsolationLevel(), C.Level);
        EXPECT_EQ(T->FrameworkIsolationLevel(), C.Framework);
        EXPECT_EQ(T->ReadOnly(), C.ReadOnly);
    }
    T->SetIsolationLevel(iblReadOnlyReadCommitted);
    T->StartTransaction();
    EXPECT_THROW(T->SetIsolationLevel(iblSnapshot), EDatabaseError);
    EXPECT_THROW(T->Params().Add("read"), EDatabaseError);
    EXPECT_THROW(InsertBoth(1), EJexError); // read-only
    EXPECT_EQ(T->IsolationLevel(), iblReadOnlyReadCommitted);
    T->Rollback();
    T->SetFrameworkIsolationLevel(1); // read uncommitted: no InterBase level
    // The framework value itself is accepted; it is reading it back as one of the component's
    // levels that fails.
    EXPECT_THROW(T->IsolationLevel(), EAssertionFailed);
}

TEST_F(JexTransactionTest, ServerErrorsReachTheErrorEvent) {
    T->StartTransaction();
    InsertBoth(1);
    int32_t Calls = 0;
    T->OnError = [&](TObject* Sender, EJexError& E) {
        ++Calls;
        EXPECT_EQ(Sender, T.get());
        EXPECT_NE(E.ErrorNumber(), 0);
    };
    // The handler sees the error once, although T spans two connections, and the exception still
    // reaches the caller. The failed call doesn't end the transaction.
    EXPECT_THROW(T->RollbackSavepoint("NO_SUCH"), EJexError);
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(T->Active());
    // Ended here because the handler refers to the local Calls, while T lives on until TearDown.
    T->Rollback();
}

TEST_F(JexTransactionTest, AFailedCommitLeavesTheTransactionToTheCallersRollback) {
    T->StartTransaction();
    InsertBoth(1);
    auto Refuse = MakeComponent<TJexSQL>();
    // Only B's database has the refusing trigger. The flag is set inside T's own transaction, as
    // the USER_TRANSACTION context belongs to a single transaction.
    Refuse->SetConnection(B.get());
    Refuse->SetTransaction(T.get());
    Refuse->SetText(
        "EXECUTE BLOCK AS BEGIN RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1'); END");
    Refuse->Execute();
    try {
        T->Commit();
        FAIL() << "commit reported success";
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("commit refused"), String::npos) << E.Message();
    }
    EXPECT_TRUE(T->Active());
    // The refusal by B must not leave ID 1 committed in A: the transaction is still active over
    // both, and this undoes the row in each.
    T->Rollback();
    EXPECT_FALSE(T->Active());
    EXPECT_EQ(Rows(*DbA), "");
    EXPECT_EQ(Rows(*DbB), "");
}

TEST_F(JexTransactionTest, ActiveTrueTwiceAndFalseUnstartedDoNothing) {
    T->SetActive(false);
    EXPECT_FALSE(T->Active());
    T->SetActive(true);
    const isc_tr_handle Handle = T->Handle();
    T->SetActive(true);
    // An unchanged handle shows that the second activation kept the running transaction rather
    // than starting another.
    EXPECT_EQ(T->Handle(), Handle);
    EXPECT_FALSE(T->HandleIsShared());
    T->Rollback();
}

TEST_F(JexTransactionTest, StoredActiveStartsAfterLoadingByTheConnectionsRule) {
    // Read from a stored form: the connection was stored connected, the transaction
    // active; the transaction is loaded first and connects the connection itself.
    auto C = Open(*DbA);
    auto Stored = MakeComponent<TJexTransaction>();
    Stored->AddConnection(C.get());
    C->BeginLoading();
    Stored->BeginLoading();
    // While loading, these two setters only record the wish. The end of reading doesn't act on it
    // either; Stored connects C and starts when its own EndLoading runs.
    C->SetConnected(true);
    Stored->SetActive(true);
    C->EndReading();
    Stored->EndReading();
    EXPECT_FALSE(C->Connected());
    Stored->EndLoading();
    EXPECT_TRUE(C->Connected());
    EXPECT_TRUE(Stored->Active());
    C->EndLoading(); // harmless once connected
    Stored->Rollback();

    // A connection that does not keep design connections: inactive at run time,
    // active in the designer.
    C->Options().SetKeepDesignConnected(false);
    // Run time comes first and must leave Stored inactive; the designer pass then starts it from
    // the same stored value, and it is rolled back before the test ends.
    for (bool Designing : {false, true}) {
        Stored->SetDesigning(Designing);
        Stored->BeginLoading();
        Stored->SetActive(true);
        Stored->EndLoading();
        EXPECT_EQ(Stored->Active(), Designing);
        if (Stored->Active()) Stored->Rollback();
    }
}

} // namespace
} // namespace zemfa
