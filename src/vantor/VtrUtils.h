// Debug log and project-file test as far as the dataset list uses them; the utilities'
// own unit replaces this header.
#pragma once

#include "rtl/System.h"

#include <vector>

namespace zemfa {

class TVtrUtils {
public:
    static void AddLogMessage(const String& Message);
    // True for ".dpr", ".bdsproj", ".dproj" and ".dpk", any case.
    static bool IsProject(const String& FileName);
};

// Lines logged since the last call (tests).
std::vector<String> TakeVtrLogLines();

} // namespace zemfa
