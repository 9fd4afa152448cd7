// What the administration tests share: services attached to the embedded engine or
// the private server, and the command-line tools they are compared with. A tool gets
// the login through ISC_USER and ISC_PASSWORD for the time of its run, so no password
// stands on a command line or in the output.
#pragma once

#include "admin/JexAdmin.h"

#include "support/EmbeddedDatabase.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace zemfa::test {

// Embedded when Login is null, else the private server's administrator.
template <class T> TComponentPtr<T> MakeService(const ServerLogin* Login) {
    auto S = MakeComponent<T>();
    if (Login == nullptr) {
        S->SetUsername("SYSDBA");
    } else {
        S->SetServer(Login->Host);
        S->SetPort(std::to_string(Login->Port));
        S->SetUsername(Login->AdminUser);
        S->SetPassword(Login->AdminPassword);
    }
    return S;
}

// The service manager's name for the command-line tools.
inline std::string ToolServiceManager(const ServerLogin* Login) {
    return Login == nullptr ? "service_mgr"
                            : Login->Host + "/" + std::to_string(Login->Port) + ":service_mgr";
}

// Runs Command (stderr joined) with the login in the environment; answers its output
// and sets Status to its exit code.
inline std::string RunTool(const std::string& Command, const ServerLogin* Login,
                           int* Status = nullptr) {
    setenv("ISC_USER", Login == nullptr ? "SYSDBA" : Login->AdminUser.c_str(), 1);
    if (Login != nullptr) setenv("ISC_PASSWORD", Login->AdminPassword.c_str(), 1);
    std::string Output;
    FILE* Pipe = popen((Command + " 2>&1").c_str(), "r");
    if (Pipe != nullptr) {
        std::array<char, 4096> Buffer{};
        size_t N = 0;
        while ((N = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
            Output.append(Buffer.data(), N);
        const int Code = pclose(Pipe);
        if (Status != nullptr) *Status = WIFEXITED(Code) ? WEXITSTATUS(Code) : -1;
    }
    unsetenv("ISC_USER");
    unsetenv("ISC_PASSWORD");
    return Output;
}

// The value after "Label: " in a tool's output, empty when absent.
inline std::string ToolValue(const std::string& Output, const std::string& Label) {
    std::istringstream In(Output);
    std::string Line;
    while (std::getline(In, Line)) {
        const size_t P = Line.find(Label + ":");
        if (P == std::string::npos) continue;
        std::string Value = Line.substr(P + Label.size() + 1);
        const size_t B = Value.find_first_not_of(" \t");
        return B == std::string::npos ? std::string() : Value.substr(B);
    }
    return {};
}

// The logins a test runs under: the embedded engine always, the server when it runs
// (the test fails under CI when it does not).
inline std::vector<const ServerLogin*> Targets(const std::optional<ServerLogin>& Server) {
    std::vector<const ServerLogin*> Result{nullptr};
    if (Server && !Server->AdminUser.empty())
        Result.push_back(&*Server);
    else if (IsCi())
        ADD_FAILURE() << NoServerMessage();
    return Result;
}

// The lines of a started action's output, read to its end.
inline std::vector<String> ReadLines(TJexControlAndQueryService& S) {
    std::vector<String> Lines;
    while (!S.Eof()) {
        String Line = S.GetNextLine();
        if (!S.Eof()) Lines.push_back(std::move(Line));
    }
    return Lines;
}

// Bytes of a parameter block or a reply, written as numbers.
inline TBytes Bytes(std::initializer_list<int> Values) {
    TBytes Result;
    for (int V : Values)
        Result.push_back(static_cast<uint8_t>(V));
    return Result;
}

// The output of a started action, read in chunks to its end.
inline String ReadChunks(TJexControlAndQueryService& S) {
    String Text;
    while (!S.Eof())
        Text += S.GetNextChunk();
    return Text;
}

inline std::string TargetName(const ServerLogin* Login) {
    return Login == nullptr ? "embedded" : "server";
}

} // namespace zemfa::test
