#include "support/TestServer.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <random>
#include <stdexcept>

namespace zemfa::test {

namespace {

std::optional<std::string> Env(const char* Name) {
    const char* Value = std::getenv(Name);
    if (!Value || !*Value) return std::nullopt;
    return std::string(Value);
}

int ParsePort(const std::string& Text) {
    const bool Digits = !Text.empty() && Text.size() <= 5 &&
                        Text.find_first_not_of("0123456789") == std::string::npos;
    const int Port = Digits ? std::stoi(Text) : 0;
    if (Port < 1 || Port > 65535)
        throw std::runtime_error("ZEMFA_TEST_PORT is not a port: " + Text);
    return Port;
}

bool IsPlainName(const std::string& Name) {
    if (Name.empty()) return false;
    for (char C : Name) {
        const bool Ok = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                        (C >= '0' && C <= '9') || C == '_' || C == '-';
        if (!Ok) return false;
    }
    return true;
}

// Unique across the parallel test processes that share the data folder.
std::string UniqueName(const std::string& Prefix) {
    static std::atomic<unsigned> Counter{0};
    static const unsigned Salt = std::random_device{}();
    return Prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(Salt % 100000) + "-" +
           std::to_string(Counter++) + ".fdb";
}

} // namespace

std::string ServerLogin::ConnectionString(const std::string& Path) const {
    return "inet://" + Host + ":" + std::to_string(Port) + "/" + Path;
}

void PrintTo(const ServerLogin& Login, std::ostream* Out) {
    *Out << "ServerLogin{" << Login.User << "@" << Login.Host << ":" << Login.Port << "}";
}

std::optional<ServerLogin> FindServerLogin() {
    const auto User = Env("ZEMFA_TEST_USER");
    const auto Password = Env("ZEMFA_TEST_PASSWORD");
    const auto Port = Env("ZEMFA_TEST_PORT");
    const auto DataDir = Env("ZEMFA_TEST_DATA_DIR");
    if (!User || !Password || !Port || !DataDir) return std::nullopt;
    ServerLogin Login;
    Login.User = *User;
    Login.Password = *Password;
    Login.Port = ParsePort(*Port);
    Login.DataDir = *DataDir;
    if (const auto Host = Env("ZEMFA_TEST_HOST")) Login.Host = *Host;
    return Login;
}

bool IsCi() {
    return Env("CI").has_value();
}

std::string NoServerMessage() {
    return "no test server: ZEMFA_TEST_USER, ZEMFA_TEST_PASSWORD, ZEMFA_TEST_PORT and "
           "ZEMFA_TEST_DATA_DIR are not set (run the tests through scripts/run-tests, or "
           "scripts/firebird-server start and source its login-file)";
}

void ServerTest::SetUp() {
    ZEMFA_REQUIRE_SERVER(Found);
    Server = Found;
}

ServerDatabase::ServerDatabase(const ServerLogin& Login, const std::string& Prefix, int PageSize)
    : FLogin(Login) {
    if (!IsPlainName(Prefix)) throw std::invalid_argument("database prefix must be a plain name");
    FPath = FLogin.DataDir + "/" + UniqueName(Prefix);
    FConnection = FLogin.ConnectionString(FPath);
    CreateDatabase(FConnection, FLogin.Login(), PageSize);
}

ServerDatabase::~ServerDatabase() {
    try {
        DropDatabase(FConnection, FLogin.Login());
    } catch (const std::exception& E) {
        ADD_FAILURE() << "cannot drop the test database " << FConnection << ": " << E.what();
    }
}

} // namespace zemfa::test
