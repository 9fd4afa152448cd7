// ctest-labels: embedded
// Cleanup calls that fail (as a BreakExec makes them fail) against the embedded engine,
// through a client library that forwards to the real one and fails chosen calls: a blob
// that did not close, a row-count query and a statement free after the statement ran.
#include "client/FakeClientLib.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexBlob.h"
#include "clientapi/JexParamDesc.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::TFakeClientLib;

constexpr ISC_STATUS isc_cancelled = 335544794;

// Where the failure happens: before the real call (the server object stays), or after it
// with the handle cell left as it was (the handle then names nothing).
enum TFailMode { BeforeCall = 0, AfterCall = 1 };

class FailedCleanupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("cleanup.fdb");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB SUB_TYPE 0)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM T");
        Conn.SetClientLibrary(Fake.Path());
        Conn.SetUsername("SYSDBA");
        Conn.SetDatabase(Db->Path());
        Conn.Connect("");
        Tr.AddConnection(&Conn);
        Tr.StartTransaction();
    }
    void TearDown() override {
        Fake.Function<void (*)()>("fake_reset")();
        if (Tr.GetInTransaction()) Tr.Rollback();
        Conn.Disconnect();
    }

    void FailNext(const char* Call, int Skip, int Count, TFailMode Mode) {
        Fake.Function<void (*)(const char*, int, int, ISC_STATUS, int)>("fake_fail")(
            Call, Skip, Count, isc_cancelled, Mode);
    }
    int Calls(const char* Call) { return Fake.Function<int (*)(const char*)>("fake_calls")(Call); }

    std::unique_ptr<TGDSCommand> NewCommand(const String& SQL) {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(&Conn);
        Command->SetTransaction(&Tr);
        Command->SetSQL(SQL);
        return Command;
    }
    // Rows of T as the transaction sees them.
    String Count(const String& Where = "1 = 1") {
        auto Command = NewCommand("SELECT COUNT(*) FROM T WHERE " + Where);
        TParamDesc* Out = Command->AddParam();
        Out->SetParamType(pdOutput);
        Out->SetDataType(dtInt64);
        Command->Prepare();
        Command->Execute();
        EXPECT_TRUE(Command->ExecuteNext());
        return Out->GetValue().AsString();
    }
    // Statements of other attachments that the server still holds.
    String ServerStatements() {
        return Db
            ->QueryValue("SELECT COUNT(*) FROM MON$STATEMENTS "
                         "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
            .value_or("none");
    }

    static EmbeddedDatabase* Db;
    TFakeClientLib Fake{"failclient"};
    TGDSConnection Conn;
    TGDSTransaction Tr;
};

EmbeddedDatabase* FailedCleanupTest::Db = nullptr;

class FailedCleanupModes : public FailedCleanupTest,
                           public ::testing::WithParamInterface<TFailMode> {};

// The close of a written blob parameter fails: that execution fails, the blob keeps no
// stale handle, and the next execution writes and stores its blob.
TEST_P(FailedCleanupModes, BlobWhoseCloseFailedLeavesNoHandle) {
    auto Insert = NewCommand("INSERT INTO T (ID, B) VALUES (:ID, :B)");
    Insert->Params()[0]->SetDataType(dtInt32);
    Insert->Params()[1]->SetDataType(dtBlob);
    auto* Blob = new TJexBlob(nullptr, nullptr);
    Insert->Params()[1]->SetItemObject(0, Blob);
    Insert->Params()[1]->SetIsBound(true);
    Blob->Release();
    const auto Write = [&](int32_t Id, const String& Value) {
        Insert->Params()[0]->SetValue(Id);
        Blob->Clear();
        Blob->Write(0, static_cast<int64_t>(Value.size()), Value.data());
    };
    Insert->Prepare();
    Write(1, "first value");
    FailNext("isc_close_blob", 0, 1, GetParam());
    EXPECT_THROW(Insert->Execute(), EJexError);
    EXPECT_EQ(Blob->GetHandle(), 0u);
    // A blob that may still be open on the server is given up.
    EXPECT_EQ(Calls("isc_cancel_blob"), 1);

    Write(2, "second value");
    ASSERT_NO_THROW(Insert->Execute());
    EXPECT_EQ(Count(), "1");
    EXPECT_EQ(Count("ID = 2 AND B = 'second value'"), "1");
}

// After an unprepared statement ran, its row-count query and its free fail: Execute
// reports success, the row is there once, and a statement that was not freed is freed
// before the next one.
TEST_P(FailedCleanupModes, BookkeepingAfterTheStatementIsNotItsFailure) {
    const String Before = ServerStatements();
    auto Insert = NewCommand("INSERT INTO T (ID) VALUES (:ID)");
    Insert->Params()[0]->SetDataType(dtInt32);
    struct TCase {
        const char* Call;
        int Skip; // the prepare's own information call comes first
        int Count;
    } const Cases[] = {{"isc_dsql_sql_info", 1, 1},
                       {"isc_dsql_sql_info", 1, 2},
                       {"isc_dsql_free_statement", 0, 1},
                       {"isc_dsql_free_statement", 0, 2}};
    int32_t Id = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Call) + " failing " + std::to_string(Case.Count));
        Insert->Params()[0]->SetValue(++Id);
        FailNext(Case.Call, Case.Skip, Case.Count, GetParam());
        ASSERT_NO_THROW(Insert->Execute());
        EXPECT_FALSE(Insert->GetPrepared());
        EXPECT_EQ(Count(), std::to_string(Id));
        if (String(Case.Call) == "isc_dsql_sql_info" && Case.Count == 2) {
            // Counts that could not be read are not made up.
            EXPECT_THROW(Insert->GetRowsAffectedCount(), EJexError);
        } else if (String(Case.Call) == "isc_dsql_sql_info") {
            EXPECT_EQ(Insert->GetRowsAffectedCount(), 1);
        }
    }
    // The next statement frees what the last free left behind.
    Insert->Params()[0]->SetValue(++Id);
    Insert->Execute();
    EXPECT_EQ(Insert->GetRowsAffectedCount(), 1);
    EXPECT_EQ(ServerStatements(), Before);
}

// An explicit Unprepare reports a free that failed twice, and the command stays usable.
TEST_P(FailedCleanupModes, FailedFreeOnUnprepareKeepsTheCommandUsable) {
    const String Before = ServerStatements();
    auto Insert = NewCommand("INSERT INTO T (ID) VALUES (:ID)");
    Insert->Params()[0]->SetDataType(dtInt32);
    Insert->Prepare();
    FailNext("isc_dsql_free_statement", 0, 2, GetParam());
    EXPECT_THROW(Insert->Unprepare(), EJexError);
    EXPECT_FALSE(Insert->GetPrepared());
    EXPECT_EQ(Insert->GetStmtHandle(), 0u);
    Insert->Params()[0]->SetValue(7);
    ASSERT_NO_THROW(Insert->Execute());
    EXPECT_EQ(Count(), "1");
    Insert.reset();
    EXPECT_EQ(ServerStatements(), Before);
}

INSTANTIATE_TEST_SUITE_P(Modes, FailedCleanupModes, ::testing::Values(BeforeCall, AfterCall),
                         [](const auto& Info) {
                             return Info.param == BeforeCall ? "BeforeCall" : "AfterCall";
                         });

} // namespace
} // namespace zemfa
