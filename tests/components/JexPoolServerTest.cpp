// ctest-labels: server
// Pooled connections over TCP survive a server restart: the idle attachments of the
// killed server are found broken before reuse and replaced. The test runs a server
// instance of its own, so that no other test loses its server.
#include "components/Jex.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace zemfa {
namespace {

using test::OwnServer;
using test::ServerDatabase;

constexpr int RestartTimeout = 60;

class JexPoolServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEMFA_REQUIRE_SERVER(Shared);
        (void)Shared;
        if (!OwnServer::CanStart()) GTEST_SKIP() << "starting an own server instance needs root";
        Server.emplace();
        if (!Server->Guarded()) GTEST_SKIP() << "no guardian here to restart a killed server";
        Db.emplace(Server->Login(), "pool");
        Db->Execute("CREATE PROCEDURE ATT RETURNS (ID INTEGER) AS BEGIN ID = CURRENT_CONNECTION; "
                    "END");
    }
    void TearDown() override {
        DisconnectConnections();
        Db.reset();
        Server.reset();
    }

    TComponentPtr<TJexConnection> Pooled() const {
        auto C = MakeComponent<TJexConnection>();
        C->SetDatabase(Db->ConnectionString());
        C->SetUsername(Server->Login().User);
        C->SetPassword(Server->Login().Password);
        C->SetPooling(true);
        return C;
    }
    static int32_t AttachmentId(TJexConnection& C) {
        auto SQL = MakeComponent<TJexSQL>();
        SQL->SetConnection(&C);
        SQL->SetText("EXECUTE PROCEDURE ATT");
        SQL->Params().CreateParam(ftUnknown, "ID", ptOutput);
        SQL->Execute();
        return SQL->ParamByName("ID")->AsInteger();
    }
    // The restarted server may not listen yet: the component tries again, bounded.
    static void ConnectSoon(TJexConnection& C) {
        const auto Deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(RestartTimeout);
        for (;;) {
            try {
                C.Connect();
                return;
            } catch (const EJexError&) {
                EXPECT_FALSE(C.Connected());
                if (std::chrono::steady_clock::now() > Deadline) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    std::optional<OwnServer> Server;
    std::optional<ServerDatabase> Db;
};

TEST_F(JexPoolServerTest, IdleAttachmentsOfARestartedServerAreReplaced) {
    auto A = Pooled();
    auto B = Pooled();
    A->Connect();
    B->Connect();
    const int32_t IdA = AttachmentId(*A);
    const int32_t IdB = AttachmentId(*B);
    EXPECT_NE(IdA, IdB);
    A->Disconnect();
    B->Disconnect();
    // Reused while the server lives.
    A->Connect();
    const int32_t Reused = AttachmentId(*A);
    EXPECT_TRUE(Reused == IdA || Reused == IdB) << Reused;
    A->Disconnect();

    const int Pid = Server->KillServer();
    ASSERT_TRUE(Server->WaitForRestart(Pid, RestartTimeout));
    // Both idle attachments are dead: each connect gets a working one.
    ConnectSoon(*A);
    ConnectSoon(*B);
    EXPECT_NE(AttachmentId(*A), AttachmentId(*B));
}

} // namespace
} // namespace zemfa
