// The private test server started by scripts/firebird-server: its login from
// the environment, a guard that skips a test without it (fails under CI), and
// databases created on it. The password is never printed.
#pragma once

#include "support/RawClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace zemfa::test {

struct ServerLogin {
    std::string User;
    std::string Password;
    std::string Host = "127.0.0.1";
    int Port = 3050;
    // Folder on the server's side where tests may create databases.
    std::string DataDir;
    // The server's administrator (ZEMFA_TEST_ADMIN_USER, ZEMFA_TEST_ADMIN_PASSWORD),
    // for the service manager's actions that ask for it; empty when not handed over.
    std::string AdminUser;
    std::string AdminPassword;

    Credentials Login() const { return {User, Password}; }
    // inet://host:port/path
    std::string ConnectionString(const std::string& Path) const;
};

// gtest prints this instead of the fields, so the password never shows.
void PrintTo(const ServerLogin& Login, std::ostream* Out);

// Reads ZEMFA_TEST_USER, ZEMFA_TEST_PASSWORD, ZEMFA_TEST_PORT, ZEMFA_TEST_DATA_DIR
// (and ZEMFA_TEST_HOST, default 127.0.0.1). nullopt when one is missing;
// throws std::runtime_error when one is malformed.
std::optional<ServerLogin> FindServerLogin();
// True when the environment variable CI is set: a missing server is a failure.
bool IsCi();
std::string NoServerMessage();

// In a test body (or SetUp): declares `const ServerLogin& Name`, or skips the
// test when there is no server (fails it when CI is set).
#define ZEMFA_REQUIRE_SERVER(Name)                                                                 \
    const std::optional<::zemfa::test::ServerLogin> Name##_Found =                                 \
        ::zemfa::test::FindServerLogin();                                                          \
    if (!Name##_Found) {                                                                           \
        if (::zemfa::test::IsCi()) FAIL() << ::zemfa::test::NoServerMessage();                     \
        GTEST_SKIP() << ::zemfa::test::NoServerMessage();                                          \
    }                                                                                              \
    const ::zemfa::test::ServerLogin& Name = *Name##_Found

// Fixture for suites of server tests: Server holds the login in every test.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    ServerLogin Server;
};

// A new database on the test server under its data folder, under a name no
// other test process uses; dropped on destruction (a failed drop is a test failure).
class ServerDatabase {
public:
    explicit ServerDatabase(const ServerLogin& Login, const std::string& Prefix = "test",
                            int PageSize = 8192, Linger Keep = Linger::Minute);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // Path on the server's side.
    const std::string& Path() const { return FPath; }
    // inet://127.0.0.1:port/path
    const std::string& ConnectionString() const { return FConnection; }
    Credentials Login() const { return FLogin.Login(); }

    void Execute(const std::string& Sql) const { ExecuteSQL(FConnection, Sql, Login()); }
    std::optional<std::string> QueryValue(const std::string& Sql) const {
        return zemfa::test::QueryValue(FConnection, Sql, Login());
    }

private:
    ServerLogin FLogin;
    std::string FPath;
    std::string FConnection;
};

// A server instance of the test's own, started by scripts/firebird-server in a
// state folder of its own (own port, own login) and stopped on destruction: a test
// that kills its server process ends no attachment of another test.
class OwnServer {
public:
    // Throws std::runtime_error when the instance does not start.
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // Whether starting an instance is possible here (root, or sudo without a password).
    static bool CanStart();
    const ServerLogin& Login() const { return FLogin; }
    // True when the guardian runs the server and restarts it after a crash.
    bool Guarded() const;
    // The pid of this instance's server process, 0 while none runs.
    int ServerPid() const;
    // Kills this instance's server process (never another's) and returns its pid.
    int KillServer();
    // Waits, at most Timeout seconds, until the guardian has started a server process
    // other than OldPid; false when none came.
    bool WaitForRestart(int OldPid, int Timeout) const;

private:
    std::string FState;
    ServerLogin FLogin;
};

} // namespace zemfa::test
