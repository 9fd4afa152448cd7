// Child processes with an argument vector (no shell) and a time-out.
//
//   ZEMFA_PROCESS_TIMEOUT  seconds RunProcess waits by default (default 300)
#pragma once

#include "rtl/SysUtils.h"

#include <chrono>
#include <optional>

namespace zemfa {

struct TProcessResult {
    bool Started = false;
    // The exit status; -1 when the process did not start or ended by a signal.
    int32_t ExitCode = -1;
    bool Signalled = false;
    int32_t Signal = 0;
    // Killed after the time-out (then also Signalled).
    bool TimedOut = false;
    // Why the process could not start.
    String Error;

    bool Succeeded() const { return Started && !Signalled && ExitCode == 0; }
    // "exit code 3", "killed after the time-out", "ended by signal 11", "cannot start: ...".
    String Describe() const;
};

// ZEMFA_PROCESS_TIMEOUT as a duration; raises EConvertError when it is not a positive
// number of seconds.
std::chrono::milliseconds DefaultProcessTimeout();

// Starts Argv[0] (a Windows path is mapped like any path; a name without "/" is looked up
// in PATH) with Argv as its arguments, in a process group of its own, and waits. After the
// time-out the group gets SIGTERM, and SIGKILL when it has not ended 2 s later. Standard
// input, output and error are inherited. An empty Argv raises EArgumentException.
TProcessResult RunProcess(const std::vector<String>& Argv,
                          std::optional<std::chrono::milliseconds> Timeout = std::nullopt);

} // namespace zemfa
