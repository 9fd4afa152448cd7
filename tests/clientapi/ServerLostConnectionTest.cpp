// ctest-labels: server
// The server process dies under a connection (killed; the guardian starts it again):
// mid-fetch and between an INSERT and its commit. The error is clear and fatal, the
// process goes on, the same objects attach again, and exactly the committed rows stay.
// The test runs an instance of its own, so that no other test loses its server.
#include "client/JexError.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexClasses.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace zemfa {
namespace {

using test::OwnServer;
using test::ServerDatabase;

constexpr int32_t LostConnRowCount = 20000;
// Bounds of the waits for the guardian's restart, in seconds.
constexpr int RestartTimeout = 60;

class ServerLostConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEMFA_REQUIRE_SERVER(Shared);
        (void)Shared;
        if (!OwnServer::CanStart()) GTEST_SKIP() << "starting an own server instance needs root";
        Server.emplace();
        if (!Server->Guarded()) GTEST_SKIP() << "no guardian here to restart a killed server";
        Db = std::make_unique<ServerDatabase>(Server->Login(), "lost");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, PAD VARCHAR(100))");
        Db->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                    std::to_string(LostConnRowCount) +
                    ") DO BEGIN INSERT INTO T VALUES (:I, "
                    "LPAD('', 100, 'x')); I = I + 1; END END");
        const test::ServerLogin& Login = Server->Login();
        Connection.SetUsername(Login.User);
        Connection.SetPassword(Login.Password);
        Connection.SetServer(Login.Host);
        Connection.SetPort(std::to_string(Login.Port));
        Connection.SetDatabase(Db->Path());
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
    }
    void TearDown() override {
        Query.Close();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
        Db.reset();
        Server.reset();
    }

    void KillAndExpectLost(const std::function<void()>& Call) {
        const int Pid = Server->KillServer();
        try {
            Call();
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_TRUE(IsFatalError(E.ErrorNumber())) << E.ErrorNumber() << " " << E.Message();
            EXPECT_FALSE(E.Message().empty());
        }
        EXPECT_FALSE(Connection.GetConnected());
        EXPECT_EQ(Connection.GetDatabaseHandle(), 0u);
        ASSERT_TRUE(Server->WaitForRestart(Pid, RestartTimeout));
    }
    // The restarted server may not listen yet: the same object tries again, bounded.
    void Reconnect() {
        const auto Deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(RestartTimeout);
        for (;;) {
            try {
                Connection.Connect("");
                return;
            } catch (const EJexError&) {
                EXPECT_FALSE(Connection.GetConnected());
                if (std::chrono::steady_clock::now() > Deadline) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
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
        Query.SetSQL("SELECT ID, PAD FROM T ORDER BY ID");
        Query.Open();
    }
    int32_t ReadAll() {
        int32_t Rows = 0;
        while (Query.GetNextRecord(nullptr))
            ++Rows;
        return Rows;
    }

    std::optional<OwnServer> Server;
    std::unique_ptr<ServerDatabase> Db;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSRecordSet Query;
};

TEST_F(ServerLostConnectionTest, KilledMidFetchAndBeforeCommit) {
    OpenQuery();
    for (int I = 0; I < 20; ++I)
        ASSERT_TRUE(Query.GetNextRecord(nullptr));
    int32_t Read = 20;
    KillAndExpectLost([&] { Read += ReadAll(); });
    EXPECT_LT(Read, LostConnRowCount);
    for (int I = 0; I < 3; ++I)
        EXPECT_THROW(Query.GetNextRecord(nullptr), EJexError);
    // Ending what the lost attachment held is quiet.
    Query.Close();
    Transaction.Rollback();
    Connection.Disconnect();

    Reconnect();
    Transaction.StartTransaction();
    Run("INSERT INTO T (ID) VALUES (" + std::to_string(LostConnRowCount) + ")");
    Transaction.Commit();
    Transaction.StartTransaction();
    Run("INSERT INTO T (ID) VALUES (" + std::to_string(LostConnRowCount + 1) + ")");
    KillAndExpectLost([&] { Transaction.Commit(); });
    EXPECT_FALSE(Transaction.GetInTransaction());
    Connection.Disconnect();

    Reconnect();
    Transaction.StartTransaction();
    OpenQuery();
    EXPECT_EQ(ReadAll(), LostConnRowCount + 1);
    EXPECT_EQ(Db->QueryValue("SELECT MAX(ID) FROM T"), std::to_string(LostConnRowCount));
}

} // namespace
} // namespace zemfa
