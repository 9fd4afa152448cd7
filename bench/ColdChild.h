// Cold runs in a fresh process: the benchmark program runs itself again with Variable set
// to the path to measure, and the child prints "cold-seconds N" for the parent to read,
// and where it counts them "cold-faults N", the page faults of the measured work.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemfa::bench {

inline constexpr const char* ColdPrefix = "cold-seconds ";
inline constexpr const char* ColdFaultsPrefix = "cold-faults ";

// Page faults of the calling thread so far.
inline long ThreadFaults() {
    rusage Usage{};
    getrusage(RUSAGE_THREAD, &Usage);
    return Usage.ru_minflt + Usage.ru_majflt;
}

// The child's seconds; its page faults in Faults where asked for (-1 if it gave none).
inline double RunColdChild(const char* Variable, const char* Path, double* Faults = nullptr) {
    const std::string Command = std::string(Variable) + "=" + Path + " /proc/" +
                                std::to_string(getpid()) +
                                "/exe --benchmark_filter=^BM_ColdChild/ 2>/dev/null";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) throw std::runtime_error("cannot start the cold run");
    double Seconds = -1;
    if (Faults != nullptr) *Faults = -1;
    char Line[512];
    while (std::fgets(Line, sizeof Line, Pipe) != nullptr) {
        if (std::strncmp(Line, ColdPrefix, std::strlen(ColdPrefix)) == 0)
            Seconds = std::atof(Line + std::strlen(ColdPrefix));
        else if (Faults != nullptr &&
                 std::strncmp(Line, ColdFaultsPrefix, std::strlen(ColdFaultsPrefix)) == 0)
            *Faults = std::atof(Line + std::strlen(ColdFaultsPrefix));
    }
    if (pclose(Pipe) != 0 || Seconds < 0) throw std::runtime_error("the cold run failed");
    return Seconds;
}

inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

} // namespace zemfa::bench
