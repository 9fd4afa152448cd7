// ctest-labels: server
// The server process dies under an attached service: the failing call raises a fatal
// error, the service is inactive afterwards and its detach is quiet; a service whose
// first call after the loss is the detach ends quietly too. The test runs an instance
// of its own, so that no other test loses its server.
#include "AdminTools.h"
#include "client/JexError.h"

namespace zemfa {
namespace {

using test::OwnServer;

TEST(JexServiceLostTest, ALostAttachmentLeavesTheServiceInactive) {
    ZEMFA_REQUIRE_SERVER(Shared);
    (void)Shared;
    if (!OwnServer::CanStart()) GTEST_SKIP() << "starting an own server instance needs root";
    OwnServer Server;
    auto Queried = test::MakeService<TJexServerProperties>(&Server.Login());
    auto Detached = test::MakeService<TJexServerProperties>(&Server.Login());
    Queried->Attach();
    Detached->Attach();
    Queried->FetchVersionInfo();
    Server.KillServer();
    try {
        Queried->FetchVersionInfo();
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_TRUE(IsAttachmentLost(E.ErrorNumber())) << E.ErrorNumber() << " " << E.Message();
    }
    EXPECT_FALSE(Queried->Active());
    EXPECT_NO_THROW(Queried->Detach());
    EXPECT_TRUE(Detached->Active());
    EXPECT_NO_THROW(Detached->Detach());
    EXPECT_FALSE(Detached->Active());
}

} // namespace
} // namespace zemfa
