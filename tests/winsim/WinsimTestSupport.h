// Helpers of the Windows stand-ins' tests: environment settings for one test, whole
// files, and the zemfa-reg tool with its output.
#pragma once

#include "support/TempDir.h"
#include "support/ToolPaths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zemfa::test {

// Sets (or with nullopt removes) an environment variable and restores it afterwards.
class TEnvSetting {
public:
    TEnvSetting(const char* Name, std::optional<std::string> Value) : FName(Name) {
        if (const char* old = std::getenv(Name)) FOld = old;
        if (Value)
            ::setenv(Name, Value->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    ~TEnvSetting() {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    TEnvSetting(const TEnvSetting&) = delete;
    TEnvSetting& operator=(const TEnvSetting&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

inline std::string ReadWhole(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWhole(const std::string& FileName, const std::string& Text) {
    std::ofstream(FileName, std::ios::binary) << Text;
}

struct TToolRun {
    int ExitCode = -1;
    std::string Output;
};

// Runs zemfa-reg with Args (each passed as one argument), capturing standard output;
// standard error goes to ErrorFile when given.
inline TToolRun RunZemfaReg(const std::vector<std::string>& Args,
                            const std::string& ErrorFile = "/dev/null") {
    auto quote = [](const std::string& Text) {
        std::string out = "'";
        for (char c : Text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string command = quote(ToolPath("zemfa-reg"));
    for (const std::string& arg : Args)
        command += " " + quote(arg);
    command += " 2>" + quote(ErrorFile);
    TToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Output.append(buffer, count);
    int status = ::pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace zemfa::test
