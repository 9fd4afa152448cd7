// The peak of the process's resident memory over a stretch of work: the kernel's
// high-water mark, reset where the work starts.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zemfa::bench {

// The bytes of a line of /proc/self/status given in kB ("VmRSS:", "VmHWM:").
inline int64_t StatusBytes(const char* Key) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Key, 0) == 0) return std::atoll(Line.c_str() + std::strlen(Key)) * 1024;
    throw std::runtime_error(std::string("no ") + Key + " in /proc/self/status");
}

// Made where the work starts, it gives the heap's free pages back first, so that memory
// an earlier stretch freed counts again when the work takes it.
class TResidentPeak {
public:
    TResidentPeak() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        FStart = StatusBytes("VmRSS:");
    }
    // The peak's bytes above the resident size at the start.
    int64_t GrowthBytes() const { return StatusBytes("VmHWM:") - FStart; }

private:
    int64_t FStart = 0;
};

} // namespace zemfa::bench
