// ctest-labels: server
#include "clientapi/JexClasses.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::ServerDatabase;
using test::ServerLogin;
using test::ServerTest;

// Runs the client classes against a live server over TCP: attaching and detaching, the ways to
// name host and database, a refused login and one transaction that spans two databases. Each test
// creates its own ServerDatabase and passes it to NewConnection, which returns a configured but
// still closed connection. Table contents are set up and checked through the database helper, not
// through the connection under test.
constexpr int32_t isc_login = 335544472;

class GDSServerTest : public ServerTest {
protected:
    // Leaves the connection closed, so a test can still change a property such as the password or
    // the IP version before it calls Connect.
    std::unique_ptr<TGDSConnection> NewConnection(const ServerDatabase& Db) const {
        auto C = std::make_unique<TGDSConnection>();
        C->SetUsername(Server.User);
        C->SetPassword(Server.Password);
        C->SetServer(Server.Host);
        C->SetPort(std::to_string(Server.Port));
        C->SetDatabase(Db.Path());
        return C;
    }
};

TEST_F(GDSServerTest, ConnectsOverTCP) {
    ServerDatabase Db(Server, "conn");
    auto C = NewConnection(Db);
    C->Connect("");
    ASSERT_TRUE(C->GetConnected());
    EXPECT_TRUE(C->DatabaseInfo().GetIsRemoteConnect());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // for 3.0.x.
    EXPECT_EQ(C->GetServerVersion().rfind("3.0.", 0), 0u);
    EXPECT_EQ(C->GetDBSQLDialect(), 3);
    // Connect on an open connection must not raise, nor may the second Disconnect below, when the
    // handle is already 0.
    C->Connect("");
    C->Disconnect();
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
    C->Disconnect();
}

TEST_F(GDSServerTest, URLForms) {
    ServerDatabase Db(Server, "url");
    for (const TIPVersion IP : {ivIPv4, ivIPBoth}) {
        auto C = NewConnection(Db);
        C->SetIPVersion(IP);
        C->Connect("");
        EXPECT_TRUE(C->DatabaseInfo().GetIsRemoteConnect());
        C->Disconnect();
    }
    auto C = NewConnection(Db);
    // With the server name emptied, the host can come only from the database string.
    C->SetServer("");
    C->SetDatabase(Db.ConnectionString());
    C->Connect("");
    EXPECT_TRUE(C->GetConnected());
}

TEST_F(GDSServerTest, WrongPasswordRaisesWithoutShowingIt) {
    ServerDatabase Db(Server, "login");
    auto C = NewConnection(Db);
    const String Wrong = "not-" + Server.Password + "-wrong";
    C->SetPassword(Wrong);
    try {
        C->Connect("");
        FAIL() << "no error";
    } catch (const EJexError& E) {
        EXPECT_EQ(E.ErrorNumber(), isc_login);
        EXPECT_EQ(E.Message().find(Wrong), String::npos);
    }
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
}

TEST_F(GDSServerTest, TransactionOverTwoServerDatabases) {
    ServerDatabase A(Server, "tra"), B(Server, "trb");
    A.Execute("CREATE TABLE T (ID INTEGER)");
    B.Execute("CREATE TABLE T (ID INTEGER)");
    auto CA = NewConnection(A);
    auto CB = NewConnection(B);
    CA->Connect("");
    CB->Connect("");
    TGDSTransaction Tr;
    Tr.AddConnection(CA.get());
    Tr.AddConnection(CB.get());
    Tr.SetIsolationLevel(ilSnapshot);
    Tr.StartTransaction();
    // One call inserts into the T of both databases, so after the savepoint rollback each count is
    // 1.
    Tr.ExecuteImmediate("INSERT INTO T VALUES (1)");
    Tr.Savepoint("SP1");
    Tr.ExecuteImmediate("INSERT INTO T VALUES (2)");
    Tr.RollbackToSavepoint("SP1");
    Tr.Commit();
    EXPECT_EQ(A.QueryValue("SELECT COUNT(*) FROM T").value_or(""), "1");
    EXPECT_EQ(B.QueryValue("SELECT COUNT(*) FROM T").value_or(""), "1");
    CA->Disconnect();
    CB->Disconnect();
}

} // namespace
} // namespace zemfa
