#include "winsim/Process.h"

#include "winsim/WinPaths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace zemfa {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds KillGrace{2000};

// Polls until the child ends or the deadline passes; true when it ended.
bool WaitUntil(pid_t Pid, steady_clock::time_point Deadline, int& Status) {
    milliseconds pause{1};
    for (;;) {
        pid_t done = ::waitpid(Pid, &Status, WNOHANG);
        if (done == Pid) return true;
        if (done < 0 && errno != EINTR) return true;
        auto now = steady_clock::now();
        if (now >= Deadline) return false;
        auto left = std::chrono::duration_cast<milliseconds>(Deadline - now);
        std::this_thread::sleep_for(std::min({pause, left, milliseconds{50}}));
        pause *= 2;
    }
}

void FillStatus(int Status, TProcessResult& Result) {
    if (WIFEXITED(Status)) {
        Result.ExitCode = WEXITSTATUS(Status);
    } else if (WIFSIGNALED(Status)) {
        Result.Signalled = true;
        Result.Signal = WTERMSIG(Status);
    }
}

// The group first gets a chance to end cleanly, then is killed.
int KillGroup(pid_t Pid) {
    int status = 0;
    ::kill(-Pid, SIGTERM);
    if (!WaitUntil(Pid, steady_clock::now() + KillGrace, status)) {
        ::kill(-Pid, SIGKILL);
        while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return status;
}

} // namespace

String TProcessResult::Describe() const {
    if (!Started) return "cannot start: " + Error;
    if (TimedOut) return "killed after the time-out";
    if (Signalled) return "ended by signal " + IntToStr(Signal);
    return "exit code " + IntToStr(ExitCode);
}

std::chrono::milliseconds DefaultProcessTimeout() {
    const char* text = std::getenv("ZEMFA_PROCESS_TIMEOUT");
    if (!text || !*text) return std::chrono::seconds(300);
    int32_t seconds = 0;
    if (!TryStrToInt(Trim(text), seconds) || seconds <= 0)
        throw EConvertError(String("ZEMFA_PROCESS_TIMEOUT must be a positive number of seconds, "
                                   "not '") +
                            text + "'");
    return std::chrono::seconds(seconds);
}

TProcessResult RunProcess(const std::vector<String>& Argv,
                          std::optional<std::chrono::milliseconds> Timeout) {
    if (Argv.empty()) throw EArgumentException("RunProcess needs at least the program's name");
    milliseconds timeout = Timeout ? *Timeout : DefaultProcessTimeout();
    String program = MapPath(Argv[0]);
    std::vector<String> args = Argv;
    args[0] = program;
    std::vector<char*> argv;
    for (String& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that a time-out also ends what the child started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    bool searchPath = program.find('/') == String::npos;
    int error = searchPath
                    ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);

    TProcessResult result;
    if (error != 0) {
        result.Error = program + ": " + std::strerror(error);
        return result;
    }
    result.Started = true;
    int status = 0;
    if (!WaitUntil(pid, steady_clock::now() + timeout, status)) {
        result.TimedOut = true;
        status = KillGroup(pid);
    }
    FillStatus(status, result);
    if (result.TimedOut) result.ExitCode = -1;
    return result;
}

} // namespace zemfa
