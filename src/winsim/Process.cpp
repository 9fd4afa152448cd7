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

// Polls until the child has ended or the deadline passes; true when it ended. The child
// is left unreaped, so its pid, and with it its group's id, cannot be reused meanwhile.
bool WaitForEnd(pid_t Pid, steady_clock::time_point Deadline) {
    for (milliseconds pause{1};; pause = std::min(pause * 2, milliseconds{50})) {
        siginfo_t info{};
        int rc = ::waitid(P_PID, static_cast<id_t>(Pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0 && info.si_pid == Pid) return true;
        // Anything else than an interruption is left to the reaping to report.
        if (rc != 0 && errno != EINTR) return true;
        auto now = steady_clock::now();
        if (now >= Deadline) return false;
        auto left = std::chrono::duration_cast<milliseconds>(Deadline - now);
        std::this_thread::sleep_for(std::min(pause, left));
    }
}

void Reap(pid_t Pid, TProcessResult& Result) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(Pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done != Pid) {
        Result.Error = String("cannot wait for the process: ") + std::strerror(errno);
        return;
    }
    if (WIFEXITED(status)) {
        Result.ExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        Result.Signalled = true;
        Result.Signal = WTERMSIG(status);
    }
}

// The group first gets a chance to end cleanly; what is left of it then is killed.
void StopGroup(pid_t Pid) {
    ::kill(-Pid, SIGTERM);
    WaitForEnd(Pid, steady_clock::now() + KillGrace);
    ::kill(-Pid, SIGKILL);
}

} // namespace

String TProcessResult::Describe() const {
    if (!Started) return "cannot start: " + Error;
    if (!Error.empty()) return Error;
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
    // The child starts with no signal blocked and the usual reactions to the signals
    // that end it, whatever this process set for itself.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT})
        sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attr, &signals);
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
    if (!WaitForEnd(pid, steady_clock::now() + timeout)) {
        result.TimedOut = true;
        StopGroup(pid);
    }
    Reap(pid, result);
    if (result.TimedOut) result.ExitCode = -1;
    return result;
}

} // namespace zemfa
