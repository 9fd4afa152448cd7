// Cold runs in a fresh process: the benchmark program runs itself again with Variable set
// to the path to measure, and the child prints "cold-seconds N" for the parent to read,
// and where it counts them "cold-faults N", the page faults of the measured work, and
// "cold-value-faults N", those of the caller's values made before it, and where it
// measures it "cold-peak-bytes N", the growth of its resident memory's peak over the work.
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
inline constexpr const char* ColdValueFaultsPrefix = "cold-value-faults ";
inline constexpr const char* ColdPeakBytesPrefix = "cold-peak-bytes ";

// Page faults of the calling thread so far.
inline long ThreadFaults() {
    rusage Usage{};
    getrusage(RUSAGE_THREAD, &Usage);
    return Usage.ru_minflt + Usage.ru_majflt;
}

// The prefixed number of Line into Value where both are there.
inline void ReadColdFigure(const char* Line, const char* Prefix, double* Value) {
    if (Value != nullptr && std::strncmp(Line, Prefix, std::strlen(Prefix)) == 0)
        *Value = std::atof(Line + std::strlen(Prefix));
}

// The child's seconds; its page faults in Faults, those of its values in ValueFaults and
// its peak's growth in PeakBytes where asked for (-1 if it gave none).
inline double RunColdChild(const char* Variable, const char* Path, double* Faults = nullptr,
                           double* ValueFaults = nullptr, double* PeakBytes = nullptr) {
    const std::string Command = std::string(Variable) + "=" + Path + " /proc/" +
                                std::to_string(getpid()) +
                                "/exe --benchmark_filter=^BM_ColdChild/ 2>/dev/null";
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) throw std::runtime_error("cannot start the cold run");
    double Seconds = -1;
    for (double* Figure : {Faults, ValueFaults, PeakBytes})
        if (Figure != nullptr) *Figure = -1;
    char Line[512];
    while (std::fgets(Line, sizeof Line, Pipe) != nullptr) {
        ReadColdFigure(Line, ColdPrefix, &Seconds);
        ReadColdFigure(Line, ColdFaultsPrefix, Faults);
        ReadColdFigure(Line, ColdValueFaultsPrefix, ValueFaults);
        ReadColdFigure(Line, ColdPeakBytesPrefix, PeakBytes);
    }
    if (pclose(Pipe) != 0 || Seconds < 0) throw std::runtime_error("the cold run failed");
    return Seconds;
}

inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

} // namespace zemfa::bench
