/*
 * Finds the shared test server through environment variables, creates and drops databases on it,
 * and runs separate server instances through scripts/firebird-server. An OwnServer picks a state
 * folder, has the script start an instance there, reads the login from login.env and later finds
 * its processes through pid files in that folder. A pid counts only after a check against /proc,
 * because a pid file can outlive its process. Destructors report failures to gtest instead of
 * throwing.
 */
#include "support/TestServer.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace zemfa::test {

namespace {

// An empty variable counts as unset.
std::optional<std::string> Env(const char* Name) {
    const char* Value = std::getenv(Name);
    if (!Value || !*Value) return std::nullopt;
    return std::string(Value);
}

int ParsePort(const std::string& Text) {
    // The length limit keeps stoi in range: "70000" gets through here and fails the range check
    // below, while "+80" or an empty text becomes 0 and fails there too.
    const bool Digits = !Text.empty() && Text.size() <= 5 &&
                        Text.find_first_not_of("0123456789") == std::string::npos;
    const int Port = Digits ? std::stoi(Text) : 0;
    if (Port < 1 || Port > 65535)
        throw std::runtime_error("ZEMFA_TEST_PORT is not a port: " + Text);
    return Port;
}

// Letters, digits, _ and - only, so a prefix can add neither a folder nor a separator to the path
// built from it.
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
    // The counter separates names within a process, the pid separates running processes, and the
    // salt separates a process from an earlier one that had the same pid. A name looks like
    // test-1234-56789-0.fdb.
    static std::atomic<unsigned> Counter{0};
    static const unsigned Salt = std::random_device{}();
    return Prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(Salt % 100000) + "-" +
           std::to_string(Counter++) + ".fdb";
}

#ifndef ZEMFA_SOURCE_DIR
#error "ZEMFA_SOURCE_DIR must name the source tree (tests/CMakeLists.txt sets it)"
#endif

constexpr const char* ServerProgram = "/usr/sbin/firebird";
constexpr const char* GuardProgram = "/usr/sbin/fbguard";

// Runs scripts/firebird-server with the state folder; its output (it never shows
// the password) comes back for error messages.
std::string RunServerScript(const std::string& State, const std::string& Command, int& Status) {
    // Input from /dev/null keeps the script from waiting on the terminal, and 2>&1 is needed
    // because popen captures standard output alone.
    const std::string Line = "ZEMFA_FB_DIR='" + State +
                             "' '" ZEMFA_SOURCE_DIR "/scripts/firebird-server' " + Command +
                             " </dev/null 2>&1";
    FILE* Pipe = popen(Line.c_str(), "r");
    if (!Pipe) throw std::runtime_error("cannot run scripts/firebird-server");
    std::string Output;
    char Buffer[256];
    while (fgets(Buffer, sizeof(Buffer), Pipe))
        Output += Buffer;
    // pclose waits for the shell and gives its raw wait status, so exit code 1 arrives as 256;
    // callers compare it with 0 only.
    Status = pclose(Pipe);
    return Output;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

int ReadPid(const std::string& Path) {
    const std::string Text = ReadFile(Path);
    // Takes the leading digits, so "1234" with a line break gives 1234. A missing or empty file
    // gives 0, and so do more than nine digits, which could overflow stoi.
    const size_t End = Text.find_first_not_of("0123456789");
    const std::string Digits = Text.substr(0, End);
    return Digits.empty() || Digits.size() > 9 ? 0 : std::stoi(Digits);
}

// True when Pid is a live process of Program that belongs to the state folder.
bool IsInstanceProcess(int Pid, const char* Program, const std::string& State) {
    if (Pid <= 0) return false;
    const std::string Proc = "/proc/" + std::to_string(Pid);
    char Exe[256] = {};
    // readlink adds no terminator, so N sets the length. It fails when the process is gone.
    const ssize_t N = readlink((Proc + "/exe").c_str(), Exe, sizeof(Exe) - 1);
    if (N <= 0 || std::string(Exe, size_t(N)) != Program) return false;
    const std::string Stat = ReadFile(Proc + "/stat");
    // The stat line reads like "1234 (firebird) S 1", and the name in parentheses may itself
    // contain ") ", hence the search from the end. The letter after it is the state; Z is a
    // process that has died but still holds its pid.
    const size_t Paren = Stat.rfind(") ");
    if (Paren == std::string::npos || Stat.compare(Paren + 2, 1, "Z") == 0) return false;
    const std::string Environ = ReadFile(Proc + "/environ");
    const std::string Want = "FIREBIRD=" + State;
    // Entries in environ are separated by NUL bytes. Each is compared whole, so a state folder
    // ending in -12 does not match one ending in -1.
    for (size_t P = 0; P < Environ.size();) {
        const size_t End = Environ.find('\0', P);
        if (Environ.compare(P, (End == std::string::npos ? Environ.size() : End) - P, Want) == 0)
            return true;
        if (End == std::string::npos) break;
        P = End + 1;
    }
    return false;
}

// The value of "export NAME='value'" in the login file.
std::string LoginValue(const std::string& File, const std::string& Name) {
    // The key includes the opening quote, so the value runs from there to the next quote: export
    // X='abc' gives abc.
    const std::string Key = "export " + Name + "='";
    const size_t P = File.find(Key);
    if (P == std::string::npos) throw std::runtime_error("login file lacks " + Name);
    const size_t Start = P + Key.size();
    const size_t End = File.find('\'', Start);
    if (End == std::string::npos) throw std::runtime_error("login file: malformed " + Name);
    return File.substr(Start, End - Start);
}

} // namespace

bool OwnServer::CanStart() {
    // With -n sudo fails instead of asking for a password, which would stall the run.
    return geteuid() == 0 || std::system("sudo -n true >/dev/null 2>&1") == 0;
}

OwnServer::OwnServer()
    : FState((std::filesystem::temp_directory_path() / "zemfa-own-server-").string() +
             std::to_string(getpid()) + "-" + std::to_string(std::random_device{}() % 1000000)) {
    int Status = 0;
    const std::string Output = RunServerScript(FState, "start", Status);
    if (Status != 0) {
        // The destructor does not run when the constructor throws, so whatever the failed start
        // left running is stopped here. Output already holds the start's messages.
        RunServerScript(FState, "stop", Status);
        throw std::runtime_error("cannot start an own server instance: " + Output);
    }
    const std::string File = ReadFile(FState + "/login.env");
    FLogin.User = LoginValue(File, "ZEMFA_TEST_USER");
    FLogin.Password = LoginValue(File, "ZEMFA_TEST_PASSWORD");
    FLogin.Host = LoginValue(File, "ZEMFA_TEST_HOST");
    FLogin.Port = ParsePort(LoginValue(File, "ZEMFA_TEST_PORT"));
    FLogin.DataDir = LoginValue(File, "ZEMFA_TEST_DATA_DIR");
    FLogin.AdminUser = LoginValue(File, "ZEMFA_TEST_ADMIN_USER");
    FLogin.AdminPassword = LoginValue(File, "ZEMFA_TEST_ADMIN_PASSWORD");
}

OwnServer::~OwnServer() {
    int Status = 0;
    const std::string Output = RunServerScript(FState, "stop", Status);
    if (Status != 0) ADD_FAILURE() << "cannot stop the own server instance: " << Output;
}

bool OwnServer::Guarded() const {
    // False as well when launch.pid names a process of any program other than fbguard.
    return IsInstanceProcess(ReadPid(FState + "/launch.pid"), GuardProgram, FState);
}

int OwnServer::ServerPid() const {
    const int Pid = ReadPid(FState + "/run/server.pid");
    // 0 also covers a pid file left by a dead server and a pid that now belongs to another
    // process.
    return IsInstanceProcess(Pid, ServerProgram, FState) ? Pid : 0;
}

int OwnServer::KillServer() {
    const int Pid = ServerPid();
    if (Pid == 0) throw std::runtime_error("the own server instance has no server process");
    // SIGKILL cannot be caught, so the server ends without a shutdown, as in a crash.
    if (kill(Pid, SIGKILL) != 0) throw std::runtime_error("cannot kill the server process");
    return Pid;
}

bool OwnServer::WaitForRestart(int OldPid, int Timeout) const {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Timeout);
    while (std::chrono::steady_clock::now() < Deadline) {
        // Until the new server has written its pid file, this gives 0 or still OldPid; both mean
        // waiting another 100 ms.
        const int Pid = ServerPid();
        if (Pid != 0 && Pid != OldPid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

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
    // Checked before the port is parsed, so a malformed port beside a missing password still gives
    // nullopt.
    if (!User || !Password || !Port || !DataDir) return std::nullopt;
    ServerLogin Login;
    Login.User = *User;
    Login.Password = *Password;
    Login.Port = ParsePort(*Port);
    Login.DataDir = *DataDir;
    if (const auto Host = Env("ZEMFA_TEST_HOST")) Login.Host = *Host;
    if (const auto Admin = Env("ZEMFA_TEST_ADMIN_USER")) Login.AdminUser = *Admin;
    if (const auto Admin = Env("ZEMFA_TEST_ADMIN_PASSWORD")) Login.AdminPassword = *Admin;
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
    // The macro returns from SetUp when there is no server, and gtest then leaves out the test
    // body. Found refers to a local of this function, so the login is copied into the member.
    ZEMFA_REQUIRE_SERVER(Found);
    Server = Found;
}

ServerDatabase::ServerDatabase(const ServerLogin& Login, const std::string& Prefix, int PageSize,
                               Linger Keep)
    : FLogin(Login) {
    if (!IsPlainName(Prefix)) throw std::invalid_argument("database prefix must be a plain name");
    FPath = FLogin.DataDir + "/" + UniqueName(Prefix);
    FConnection = FLogin.ConnectionString(FPath);
    CreateDatabase(FConnection, FLogin.Login(), PageSize, Keep);
}

ServerDatabase::~ServerDatabase() {
    try {
        // An exception leaving a destructor would end the whole test program, so a failed drop is
        // recorded as a test failure.
        DropDatabase(FConnection, FLogin.Login());
    } catch (const std::exception& E) {
        ADD_FAILURE() << "cannot drop the test database " << FConnection << ": " << E.what();
    }
}

} // namespace zemfa::test
