// ctest-labels: embedded
// Connections, transactions, commands, record sets and blob values destroyed in every
// order while their handles are live: what goes first closes and unlinks what refers to
// it, nothing is committed that was not asked for, no attachment is left, and a program
// that exits with connected global objects exits cleanly.
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexProps.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

constexpr int32_t RowCount = 40;
constexpr const char* Query = "SELECT ID, B FROM T ORDER BY ID";

void Connect(TGDSConnection& C, const String& Path) {
    C.SetUsername("SYSDBA");
    C.SetDatabase(Path);
    C.Connect("");
}

void Start(TGDSTransaction& T, TGDSConnection& C) {
    T.AddConnection(&C);
    T.StartTransaction();
}

// Opens the query with small blocks, so that the cursor stays open, on the first row.
void Open(TGDSRecordSet& Q, TGDSConnection& C, TGDSTransaction& T) {
    if (!T.GetInTransaction()) Start(T, C);
    Q.SetConnection(&C);
    Q.SetTransaction(&T);
    Q.SetSQL(Query);
    Q.SetFetchRows(5);
    Q.Open();
    ASSERT_TRUE(Q.GetNextRecord(nullptr));
}

// An executed selecting command, its cursor open.
void Execute(TGDSCommand& Cmd, TGDSConnection& C, TGDSTransaction& T) {
    Cmd.SetConnection(&C);
    Cmd.SetTransaction(&T);
    Cmd.SetSQL("SELECT ID FROM T WHERE ID > 3 ORDER BY ID");
    Cmd.Prepare();
    Cmd.Execute();
}

void Insert(TGDSTransaction& T, int32_t Id) {
    T.ExecuteImmediate("INSERT INTO T (ID) VALUES (" + std::to_string(Id) + ")");
}

template <class F> String MessageOf(F&& Call) {
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message();
    }
    return "no error";
}

class LifetimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("lifetime.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER, B BLOB SUB_TYPE TEXT)");
        Db->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
                    std::to_string(RowCount) +
                    ") DO BEGIN INSERT INTO T VALUES (:I, 'blob ' || :I); I = I + 1; END END");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void TearDown() override {
        EXPECT_EQ(Attachments(), "0") << "an attachment was left behind";
        EXPECT_EQ(Rows(), std::to_string(RowCount)) << "something was committed";
    }

    // Attachments of users to the database, seen from another attachment.
    static String Attachments() {
        return Db
            ->QueryValue("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                         "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
            .value_or("null");
    }
    static String Rows() { return Db->QueryValue("SELECT COUNT(*) FROM T").value_or("null"); }
    static const String& Path() { return Db->Path(); }

    static EmbeddedDatabase* Db;
};

EmbeddedDatabase* LifetimeTest::Db = nullptr;

TEST_F(LifetimeTest, RecordSetDeclaredFirstWithItsCursorOpen) {
    TGDSRecordSet Q;
    TGDSTransaction T;
    TGDSConnection C;
    Connect(C, Path());
    Start(T, C);
    Insert(T, 1000);
    Open(Q, C, T);
}

TEST_F(LifetimeTest, PreparedCommandDeclaredFirstWithItsCursorOpen) {
    TGDSCommand Cmd;
    TGDSTransaction T;
    TGDSConnection C;
    Connect(C, Path());
    Start(T, C);
    Insert(T, 1000);
    Execute(Cmd, C, T);
    EXPECT_EQ(Cmd.GetCursorState(), csExecuted);
}

TEST_F(LifetimeTest, ConnectionGoesWhileARecordSetIsOpen) {
    TGDSRecordSet Q;
    TGDSTransaction T;
    auto C = std::make_unique<TGDSConnection>();
    Connect(*C, Path());
    Start(T, *C);
    Insert(T, 1000);
    Open(Q, *C, T);
    C.reset();
    EXPECT_FALSE(Q.GetActive());
    EXPECT_EQ(Q.GetConnection(), nullptr);
    EXPECT_EQ(MessageOf([&] { Q.GetNextRecord(nullptr); }), "Cursor is not open");
    EXPECT_EQ(MessageOf([&] { Q.GetNextRecord(nullptr); }), "Cursor is not open");
    EXPECT_NO_THROW(Q.Close());
    EXPECT_EQ(MessageOf([&] { Q.GetNextRecord(nullptr); }), "Cursor is not open");
    EXPECT_NE(MessageOf([&] { Q.Open(); }).find("connection"), String::npos);
    EXPECT_FALSE(T.GetInTransaction());
    EXPECT_EQ(T.Connections().Count(), 0);
    // Both go on with a new connection.
    TGDSConnection Again;
    Connect(Again, Path());
    Open(Q, Again, T);
    EXPECT_EQ(Q.GetFieldValue(Q.Fields()[0], Q.GetCurrentRecord()).AsInteger(), 1);
}

TEST_F(LifetimeTest, ConnectionGoesUnderAPreparedCommand) {
    TGDSCommand Cmd;
    TGDSTransaction T;
    auto C = std::make_unique<TGDSConnection>();
    Connect(*C, Path());
    Start(T, *C);
    Execute(Cmd, *C, T);
    C.reset();
    EXPECT_FALSE(Cmd.GetActive());
    EXPECT_EQ(Cmd.GetGDSConnection(), nullptr);
    EXPECT_EQ(MessageOf([&] { Cmd.Execute(); }), "Connection is not defined");
    EXPECT_NO_THROW(Cmd.Close());
}

TEST_F(LifetimeTest, TransactionGoesWhileARecordSetIsOpen) {
    TGDSConnection C;
    TGDSRecordSet Q;
    Connect(C, Path());
    {
        TGDSTransaction T;
        Start(T, C);
        Insert(T, 1000);
        Open(Q, C, T);
    }
    EXPECT_FALSE(Q.GetActive());
    EXPECT_EQ(MessageOf([&] { Q.GetNextRecord(nullptr); }), "Cursor is not open");
    EXPECT_EQ(MessageOf([&] { Q.GetNextRecord(nullptr); }), "Cursor is not open");
    EXPECT_NO_THROW(Q.Close());
    EXPECT_EQ(MessageOf([&] { Q.GetNextRecord(nullptr); }), "Cursor is not open");
    EXPECT_EQ(Q.GetTransaction(), nullptr);
    EXPECT_NE(MessageOf([&] { Q.Open(); }).find("ransaction"), String::npos);
    // The rollback let the connection go: the detach is not refused.
    EXPECT_NO_THROW(C.Disconnect());
    EXPECT_FALSE(C.GetConnected());
}

TEST_F(LifetimeTest, TransactionGoesUnderAPreparedCommand) {
    TGDSConnection C;
    TGDSCommand Cmd;
    Connect(C, Path());
    {
        TGDSTransaction T;
        Start(T, C);
        Execute(Cmd, C, T);
    }
    EXPECT_FALSE(Cmd.GetActive());
    EXPECT_EQ(Cmd.GetTransaction(), nullptr);
    EXPECT_EQ(MessageOf([&] { Cmd.Execute(); }), "Transaction is not assigned");
    TGDSTransaction Again;
    Start(Again, C);
    Cmd.SetTransaction(&Again);
    EXPECT_NO_THROW(Cmd.Prepare());
    EXPECT_NO_THROW(Cmd.Execute());
    EXPECT_EQ(Cmd.GetCursorState(), csExecuted);
}

TEST_F(LifetimeTest, ConnectionGoesWhileItsTransactionIsActive) {
    TGDSTransaction T;
    {
        TGDSConnection C;
        Connect(C, Path());
        Start(T, C);
        Insert(T, 1000);
    }
    EXPECT_FALSE(T.GetInTransaction());
    EXPECT_EQ(MessageOf([&] { T.Commit(); }), "Connection is not in a transaction");
    EXPECT_THROW(T.Rollback(), EDatabaseError);
    EXPECT_EQ(T.Connections().Count(), 0);
}

TEST_F(LifetimeTest, ActiveTransactionsAreRolledBackWhenTheirOwnerGoes) {
    // The transaction goes first: its destructor rolls back, and the connection's
    // detach is not refused. Then the internal transaction of a connection.
    {
        TGDSConnection C;
        Connect(C, Path());
        TGDSTransaction T;
        Start(T, C);
        Insert(T, 1000);
    }
    EXPECT_EQ(Attachments(), "0");
    {
        TGDSConnection C;
        Connect(C, Path());
        TZrTransaction* Internal = C.GetInternalTransaction();
        Internal->StartTransaction();
        static_cast<TGDSTransaction*>(Internal)->ExecuteImmediate("DELETE FROM T");
    }
}

// Blob values that the caller holds on to: a cached one, and an uncached stream blob
// whose server handle is still open when the transaction and the connection go.
TEST_F(LifetimeTest, BlobValuesOutliveTheirTransactionAndConnection) {
    for (const bool Streamed : {false, true}) {
        SCOPED_TRACE(Streamed ? "streamed" : "cached");
        TGDSRecordSet Q;
        auto T = std::make_unique<TGDSTransaction>();
        auto C = std::make_unique<TGDSConnection>();
        Connect(*C, Path());
        Q.SetProp(pidCacheBlobs, Variant(!Streamed));
        Q.SetProp(pidStreamedBlobs, Variant(Streamed));
        Open(Q, *C, *T);
        auto* Blob = dynamic_cast<TJexBlob*>(TSharedObject::FromHandle(
            ReadSlotPtr(Q.GetFieldSlot(Q.Fields()[1], Q.GetCurrentRecord()))));
        ASSERT_NE(Blob, nullptr);
        Blob->AddRef();
        if (Streamed) {
            Blob->AllocBlob(true);
            EXPECT_NE(Blob->GetHandle(), 0);
        } else {
            EXPECT_EQ(Blob->AsString(), "blob 1");
        }
        T.reset();
        EXPECT_EQ(Blob->GetTransaction(), nullptr);
        EXPECT_EQ(Blob->GetHandle(), 0);
        C.reset();
        EXPECT_EQ(Blob->GetConnection(), nullptr);
        // A cached value keeps its data; a streamed one raises: its server blob is gone.
        if (Streamed)
            EXPECT_THROW(Blob->AsString(), Exception);
        else
            EXPECT_EQ(Blob->AsString(), "blob 1");
        Blob->Release();
    }
}

// Built before the client library is loaded, so that they are destroyed after the
// library's own exit handlers have run.
TGDSConnection GlobalConnection;
TGDSTransaction GlobalTransaction;
TGDSRecordSet GlobalRecordSet;

constexpr const char* ExitDatabaseVariable = "ZEMFA_LIFETIME_EXIT_DB";

[[noreturn]] void ConnectGlobalsAndExit(const String& Database) {
    Connect(GlobalConnection, Database);
    Start(GlobalTransaction, GlobalConnection);
    Insert(GlobalTransaction, 1000);
    Open(GlobalRecordSet, GlobalConnection, GlobalTransaction);
    static TGDSConnection StaticConnection;
    Connect(StaticConnection, Database);
    StaticConnection.GetInternalTransaction()->StartTransaction();
    std::exit(0);
}

TEST(LifetimeExitTest, ExitWithGlobalObjectsConnectedIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: it takes the parent's database.
    std::optional<EmbeddedDatabase> Db;
    if (std::getenv(ExitDatabaseVariable) == nullptr) {
        Db.emplace("exit.fdb", 8192, test::Linger::None);
        Db->Execute("CREATE TABLE T (ID INTEGER, B BLOB SUB_TYPE TEXT)");
        Db->Execute("INSERT INTO T VALUES (1, 'blob 1')");
        ::setenv(ExitDatabaseVariable, Db->Path().c_str(), 1);
    }
    EXPECT_EXIT(ConnectGlobalsAndExit(std::getenv(ExitDatabaseVariable)),
                ::testing::ExitedWithCode(0), "");
    ::unsetenv(ExitDatabaseVariable);
    ASSERT_TRUE(Db.has_value());
    EXPECT_EQ(Db->QueryValue("SELECT COUNT(*) FROM T"), "1");
}

} // namespace
} // namespace zemfa
