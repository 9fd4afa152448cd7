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

// Fetching in blocks and posting work the same over the wire: the rows that the server
// holds afterwards are the ones the dataset showed.
TEST_F(JexServerTest, AQueryFetchesInBlocksAndPostsOverTcp) {
    ServerDatabase Db(Server, "dataset");
    Db.Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
    for (int I = 1; I <= 7; ++I)
        Db.Execute("INSERT INTO T VALUES (" + std::to_string(I) + ", 'n" + std::to_string(I) +
                   "')");
    auto C = Open(Db.ConnectionString());
    auto Q = MakeComponent<TJexQuery>();
    Q->SetConnection(C.get());
    Q->SetFetchRows(3);
    Q->SetText("SELECT ID, NAME FROM T WHERE ID > :LOW ORDER BY ID");
    Q->ParamByName("LOW")->SetAsInteger(1);
    Q->Open();
    Q->Last();
    EXPECT_EQ(Q->FieldByName("ID")->AsInteger(), 7);
    EXPECT_EQ(Q->RecordCount(), 6);
    Q->First();
    Q->MoveBy(2);
    EXPECT_EQ(Q->FieldByName("NAME")->AsString(), "n4");
    Q->Edit();
    Q->FieldByName("NAME")->SetAsString("four");
    Q->Post();
    Q->Next();
    Q->Delete();
    Q->Append();
    Q->FieldByName("ID")->SetAsInteger(8);
    Q->FieldByName("NAME")->SetAsString("eight");
    Q->Post();
    EXPECT_EQ(
        Db.QueryValue("SELECT LIST(ID || '=' || NAME, ',') FROM (SELECT * FROM T ORDER BY ID)"),
        "1=n1,2=n2,3=n3,4=four,6=n6,7=n7,8=eight");
}

} // namespace
} // namespace zemfa
