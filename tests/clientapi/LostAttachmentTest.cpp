// ctest-labels: embedded
// An attachment that the server shuts down (deleted from MON$ATTACHMENTS by another
// attachment): the error is fatal, the connection marks itself lost, the record set
// stays failed until closed, and the same objects attach again.
#include "client/JexError.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexClasses.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

constexpr int32_t LostRowCount = 300;

class LostAttachmentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("lost.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
        Db->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                    std::to_string(LostRowCount) +
                    ") DO BEGIN INSERT INTO T VALUES (:I); I = I + 1; "
                    "END END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        Query.Close();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
        Db->Execute("DELETE FROM T WHERE ID >= " + std::to_string(LostRowCount));
    }

    // Ends every other attachment of the database, as an administrator would.
    static void ShutDownOtherAttachments() {
        Db->Execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                    "AND MON$SYSTEM_FLAG = 0");
    }
    void Run(const String& SQL) {
        TGDSCommand Command;
        Command.SetConnection(&Connection);
        Command.SetTransaction(&Transaction);
        Command.SetSQL(SQL);
        Command.Execute();
    }
    void OpenQuery() {
        Query.SetConnection(&Connection);
        Query.SetTransaction(&Transaction);
        Query.SetFetchRows(10);
        Query.SetSQL("SELECT ID FROM T ORDER BY ID");
        Query.Open();
    }
    int32_t ReadAll() {
        int32_t Rows = 0;
        while (Query.GetNextRecord(nullptr))
            ++Rows;
        return Rows;
    }
    static void ExpectFatal(const std::function<void()>& Call) {
        try {
            Call();
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_TRUE(IsFatalError(E.ErrorNumber())) << E.ErrorNumber() << " " << E.Message();
        }
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSRecordSet Query;
};

EmbeddedDatabase* LostAttachmentTest::Db = nullptr;

TEST_F(LostAttachmentTest, FailedFetchStaysFailedUntilClosed) {
    OpenQuery();
    for (int I = 0; I < 5; ++I)
        ASSERT_TRUE(Query.GetNextRecord(nullptr));
    ShutDownOtherAttachments();
    int32_t Read = 5;
    ExpectFatal([&] { Read += ReadAll(); });
    EXPECT_LT(Read, LostRowCount);
    // The client answers "no more rows" now; the record set must not pass that on.
    for (int I = 0; I < 3; ++I)
        ExpectFatal([&] { Query.GetNextRecord(nullptr); });
    EXPECT_FALSE(Connection.GetConnected());
    EXPECT_EQ(Connection.GetDatabaseHandle(), 0u);
    Query.Close();
    Transaction.Rollback();
    EXPECT_FALSE(Transaction.GetInTransaction());
    Connection.Disconnect();

    Connection.Connect("");
    Transaction.StartTransaction();
    OpenQuery();
    EXPECT_EQ(ReadAll(), LostRowCount);
}

TEST_F(LostAttachmentTest, LostBeforeCommitKeepsOnlyWhatWasCommitted) {
    Run("INSERT INTO T VALUES (" + std::to_string(LostRowCount) + ")");
    Transaction.Commit();
    Transaction.StartTransaction();
    Run("INSERT INTO T VALUES (" + std::to_string(LostRowCount + 1) + ")");
    ShutDownOtherAttachments();
    ExpectFatal([&] { Transaction.Commit(); });
    EXPECT_FALSE(Transaction.GetInTransaction());
    EXPECT_FALSE(Connection.GetConnected());
    // Lost already: nothing left to detach, and nothing to report twice.
    Connection.Disconnect();
    EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM T"), std::to_string(LostRowCount + 1));

    Connection.Connect("");
    Transaction.StartTransaction();
    OpenQuery();
    EXPECT_EQ(ReadAll(), LostRowCount + 1);
}

// The transaction died with the attachment: once the connection attached again, ending it
// is no error and touches nothing of the new attachment.
TEST_F(LostAttachmentTest, TransactionLostWithTheAttachmentEndsQuietlyAfterReconnecting) {
    for (const bool Commit : {false, true}) {
        SCOPED_TRACE(Commit ? "commit" : "rollback");
        if (!Transaction.GetInTransaction()) Transaction.StartTransaction();
        Run("INSERT INTO T VALUES (" + std::to_string(LostRowCount) + ")");
        ShutDownOtherAttachments();
        ExpectFatal(
            [&] { Run("INSERT INTO T VALUES (" + std::to_string(LostRowCount + 1) + ")"); });
        EXPECT_FALSE(Connection.GetConnected());
        Connection.Connect("");
        ASSERT_TRUE(Connection.GetConnected());
        // Another transaction of the new attachment, which the old one must not reach.
        TGDSTransaction Other;
        Other.AddConnection(&Connection);
        Other.StartTransaction();
        Other.ExecuteImmediate("INSERT INTO T VALUES (" + std::to_string(LostRowCount + 2) + ")");
        if (Commit) {
            EXPECT_THROW(Transaction.Commit(), EJexError);
        } else {
            EXPECT_NO_THROW(Transaction.Rollback());
        }
        EXPECT_FALSE(Transaction.GetInTransaction());
        EXPECT_TRUE(Other.GetInTransaction());
        Other.Commit();
        EXPECT_EQ(
            Db->QueryValue("SELECT LIST(ID) FROM T WHERE ID >= " + std::to_string(LostRowCount)),
            std::to_string(LostRowCount + 2));
        Db->Execute("DELETE FROM T WHERE ID >= " + std::to_string(LostRowCount));
        // The transaction starts again on the new attachment.
        Transaction.StartTransaction();
        Run("INSERT INTO T VALUES (" + std::to_string(LostRowCount + 3) + ")");
        Transaction.Rollback();
        EXPECT_FALSE(Transaction.GetInTransaction());
    }
}

TEST_F(LostAttachmentTest, LostConnectionThatMadeNoCallDetachesQuietly) {
    Transaction.Rollback();
    ShutDownOtherAttachments();
    Connection.Disconnect();
    EXPECT_FALSE(Connection.GetConnected());
    EXPECT_EQ(Connection.GetDatabaseHandle(), 0u);
    Connection.Connect("");
    EXPECT_TRUE(Connection.GetConnected());
}

} // namespace
} // namespace zemfa
