// ctest-labels: server
#include "clientapi/JexClasses.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zemfa {
namespace {

using test::ServerTest;

// Each test builds its connection from the server's settings and calls CreateDatabase without a
// Connect, as there is nothing yet to attach to.
class GDSServerCreateTest : public ServerTest {};

// Over the server the attach string carries host and port, and the database is
// created with the connection's own user name and password.
TEST_F(GDSServerCreateTest, CreatesAndDropsWithTheConnectionsLogin) {
    const String Path = Server.DataDir + "/create-" + std::to_string(getpid()) + ".fdb";
    auto C = std::make_unique<TGDSConnection>();
    C->SetUsername(Server.User);
    C->SetPassword(Server.Password);
    C->SetServer(Server.Host);
    C->SetPort(std::to_string(Server.Port));
    C->SetDatabase(Path);
    // These lines are clauses for the new database. Both are read back below from the system
    // tables, to show that they reached the server.
    C->GetParams().Add("PAGE_SIZE 4096");
    C->GetParams().Add("DEFAULT CHARACTER SET WIN1251");
    C->CreateDatabase();
    ASSERT_TRUE(C->GetConnected());
    // Used for separate logins, so the answers come from the server and not from what the
    // connection remembers.
    const std::string Url = Server.ConnectionString(Path);
    EXPECT_EQ(test::QueryValue(Url, "SELECT MON$PAGE_SIZE FROM MON$DATABASE", Server.Login()),
              "4096");
    // The name comes padded with spaces, hence Trim, and in upper case, as the server folds user
    // names. A query without a value gives an empty string and fails the comparison.
    EXPECT_EQ(Trim(test::QueryValue(Url, "SELECT MON$OWNER FROM MON$DATABASE", Server.Login())
                       .value_or("")),
              UpperCase(Server.User));
    EXPECT_EQ(Trim(test::QueryValue(Url, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE",
                                    Server.Login())
                       .value_or("")),
              "WIN1251");
    C->DropDatabase();
    // Dropping also ends the attachment, so no Disconnect follows.
    EXPECT_FALSE(C->GetConnected());
    // The file is gone: the same name can be created again.
    C->GetParams().Clear();
    C->CreateDatabase();
    EXPECT_TRUE(C->GetConnected());
    C->DropDatabase();
}

TEST_F(GDSServerCreateTest, WrongPasswordRaisesWithoutShowingIt) {
    const String Path = Server.DataDir + "/nocreate-" + std::to_string(getpid()) + ".fdb";
    auto C = std::make_unique<TGDSConnection>();
    C->SetUsername(Server.User);
    // Quote, semicolon and space are characters that have a meaning in SQL text, so the password
    // has to be carried as a value.
    C->SetPassword("wr'ong; pass");
    C->SetServer(Server.Host);
    C->SetPort(std::to_string(Server.Port));
    C->SetDatabase(Path);
    try {
        C->CreateDatabase();
        FAIL() << "created with a wrong password";
    } catch (const EJexError& E) {
        // Searches only for the start of the password, so a message that shows it cut off at the
        // semicolon fails as well.
        EXPECT_EQ(E.Message().find("wr'ong"), String::npos);
    }
    // A failed create must leave the object as if it had not been tried: not connected and with a
    // zero handle. Hence there is nothing to drop.
    EXPECT_FALSE(C->GetConnected());
    EXPECT_EQ(C->GetDatabaseHandle(), 0u);
}

} // namespace
} // namespace zemfa
