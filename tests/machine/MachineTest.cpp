// ctest-labels: embedded server
// Checks the machine before anything else: the client library loads, the
// embedded engine creates and opens a database, and the private test server
// takes the test login on 127.0.0.1. Lines starting "[machine]" go to the log.
#include "support/EmbeddedDatabase.h"
#include "support/TestServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <iostream>

namespace zemfa::test {
namespace {

// The remote protocol of the current attachment; NULL when embedded.
constexpr const char* ProtocolQuery =
    "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION";

TEST(MachineTest, ClientLibraryLoads) {
    void* Library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Library, nullptr) << dlerror();
    char Version[256] = {};
    ClientApi::Get().GetClientVersion(Version);
    std::cout << "[machine] client library libfbclient.so.2: " << Version << std::endl;
    EXPECT_NE(std::string(Version).find("Firebird"), std::string::npos) << Version;
    // Only drops the reference taken here; ClientApi keeps the library loaded.
    dlclose(Library);
}

TEST(MachineTest, EmbeddedEngineCreatesAndAttaches) {
    EmbeddedDatabase Db;
    Db.Execute("CREATE TABLE T (A VARCHAR(10))");
    // a-umlaut and the euro sign: two- and three-byte UTF-8 through the engine.
    Db.Execute("INSERT INTO T VALUES ('\xC3\xA4\xE2\x82\xAC')");
    EXPECT_EQ(Db.QueryValue("SELECT A FROM T"), "\xC3\xA4\xE2\x82\xAC");
    RawAttachment Attachment(Db.Path());
    EXPECT_EQ(Attachment.QueryValue(ProtocolQuery), std::nullopt);
    EXPECT_EQ(Attachment.QueryValue("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"),
              "UTF8                           ");
    EXPECT_EQ(Attachment.QueryValue("SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "3");
    EXPECT_EQ(Attachment.QueryValue("SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "8192");
    std::cout << "[machine] attached via the embedded engine: " << Db.Path() << std::endl;
}

TEST(MachineTest, ServerTakesTestLoginOnLoopback) {
    ZEMFA_REQUIRE_SERVER(Server);
    ServerDatabase Db(Server, "machine");
    RawAttachment Attachment(Db.ConnectionString(), Db.Login());
    EXPECT_EQ(Attachment.QueryValue(ProtocolQuery), "TCPv4");
    EXPECT_EQ(Attachment.QueryValue("SELECT CURRENT_USER FROM RDB$DATABASE"), Server.User);
    const auto Address = Attachment.QueryValue("SELECT MON$REMOTE_ADDRESS FROM MON$ATTACHMENTS "
                                               "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    ASSERT_TRUE(Address.has_value());
    EXPECT_EQ(Address->rfind("127.0.0.1/", 0), 0u) << *Address;
    std::cout << "[machine] attached via 127.0.0.1 as " << Server.User << ": "
              << Db.ConnectionString() << std::endl;
}

} // namespace
} // namespace zemfa::test
