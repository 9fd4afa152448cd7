// Cold runs in a fresh process: the benchmark program runs itself again with Variable set
// to the path to measure, and the child prints "cold-seconds N" for the parent to read,
// and where it counts them "cold-faults N", the page faults of the measured work, and
// "cold-value-faults N", those of the caller's values made before it, and where it
// measures it "cold-peak-bytes N", the growth of its resident memory's peak over the work.
// RunForked runs a case in a forked child instead, for cases that need no fresh program
// image, only none of the state that earlier cases leave behind.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// The figures Work returns, run in a forked child of this process: the heap it grows,
// the caches it fills and whatever it leaves registered go with the child.
inline std::vector<double> RunForked(const std::function<std::vector<double>()>& Work) {
    int Pipe[2];
    if (pipe(Pipe) != 0) throw std::runtime_error("cannot make the pipe of a forked run");
    std::fflush(nullptr);
    const pid_t Child = fork();
    if (Child < 0) throw std::runtime_error("cannot fork the run");
    if (Child == 0) {
        close(Pipe[0]);
        int Code = 0;
        try {
            const std::vector<double> Figures = Work();
            const auto* Bytes = reinterpret_cast<const char*>(Figures.data());
            size_t Left = Figures.size() * sizeof(double);
            while (Left > 0) {
                const ssize_t Written = write(Pipe[1], Bytes, Left);
                if (Written <= 0) _exit(2);
                Bytes += Written;
                Left -= size_t(Written);
            }
        } catch (const std::exception& E) {
            std::fprintf(stderr, "forked run: %s\n", E.what());
            Code = 1;
        }
        // No exit handlers: they belong to the parent's run.
        _exit(Code);
    }
    close(Pipe[1]);
    std::vector<char> Bytes;
    char Buffer[4096];
    ssize_t Read;
    while ((Read = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Bytes.insert(Bytes.end(), Buffer, Buffer + Read);
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Bytes.size() % sizeof(double) != 0)
        throw std::runtime_error("the forked run failed");
    std::vector<double> Figures(Bytes.size() / sizeof(double));
    std::memcpy(Figures.data(), Bytes.data(), Bytes.size());
    return Figures;
}

inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

} // namespace zemfa::bench
