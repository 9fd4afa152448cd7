// ctest-labels: server
// The connection component against the private server: each TCP shape of the database
// text, the port and protocol rewriting on a live component, and a wrong password.
#include "components/Jex.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::ServerDatabase;

class JexServerTest : public test::ServerTest {
protected:
    TComponentPtr<TJexConnection> Open(const String& Database) const {
        auto C = MakeComponent<TJexConnection>();
        C->SetDatabase(Database);
        C->SetUsername(Server.User);
        C->SetPassword(Server.Password);
        return C;
    }
    String Port() const { return std::to_string(Server.Port); }
};

TEST_F(JexServerTest, EachDatabaseShapeConnects) {
    ServerDatabase Db(Server, "shape");
    const String Shapes[] = {
        Server.Host + "/" + Port() + ":" + Db.Path(),
        Db.ConnectionString(),
    };
    for (const String& Text : Shapes) {
        SCOPED_TRACE(Text);
        auto C = Open(Text);
        C->Connect();
        EXPECT_TRUE(C->Connected());
        C->ExecSQL("SELECT 1 FROM RDB$DATABASE");
    }
    // Separate settings with a path alone.
    auto C = Open(Db.Path());
    C->SetServer(Server.Host);
    C->SetPort(Port());
    C->Connect();
    EXPECT_TRUE(C->Connected());
}

TEST_F(JexServerTest, PortAndProtocolRewriteTheTextOfALiveComponent) {
    ServerDatabase Db(Server, "rewrite");
    auto C = Open(Server.Host + "/1:" + Db.Path()); // a port nobody listens on
    EXPECT_THROW(C->Connect(), EJexError);
    C->SetPort(Port());
    EXPECT_EQ(C->Database().find("/1:"), String::npos) << C->Database();
    C->Connect();
    EXPECT_TRUE(C->Connected());
    // With the client-API object there, a protocol change rewrites the text at once.
    C->Options().SetProtocol(TJexProtocol::Local);
    EXPECT_FALSE(C->Connected());
    EXPECT_EQ(C->Database().find(Server.Host), String::npos) << C->Database();
    C->Options().SetProtocol(TJexProtocol::TCP);
    C->SetServer(Server.Host);
    C->SetPort(Port());
    C->Connect();
    EXPECT_TRUE(C->Connected());
}

TEST_F(JexServerTest, AWrongPasswordFailsWithoutShowingItAndTheComponentStaysUsable) {
    ServerDatabase Db(Server, "pw");
    auto C = Open(Db.ConnectionString());
    C->SetPassword("wrong-Secret-9");
    try {
        C->Connect();
        FAIL();
    } catch (const EJexError& E) {
        EXPECT_EQ(E.Message().find("wrong-Secret-9"), String::npos);
    }
    EXPECT_FALSE(C->Connected());
    C->SetPassword(Server.Password);
    C->Connect();
    EXPECT_TRUE(C->Connected());
}

TEST_F(JexServerTest, CreatesAndDropsOverTcpWithThePartsOfTheDatabaseText) {
    ServerDatabase Db(Server, "create");
    const String Path = Db.Path() + "-made.fdb";
    auto C = Open(Server.Host + "/" + Port() + ":" + Path);
    C->Params().Add("PAGE_SIZE 8192");
    C->CreateDatabase();
    ASSERT_TRUE(C->Connected());
    EXPECT_TRUE(C->IsFirebirdConnection());
    EXPECT_EQ(test::QueryValue(Server.ConnectionString(Path),
                               "SELECT MON$PAGE_SIZE FROM MON$DATABASE", Server.Login()),
              "8192");
    C->DropDatabase();
    EXPECT_FALSE(C->Connected());
    EXPECT_THROW(C->Connect(), EJexError); // gone from the server
}

} // namespace
} // namespace zemfa
