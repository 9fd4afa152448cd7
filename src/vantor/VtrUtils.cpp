#include "vantor/VtrUtils.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrFileNames.h"

#include <utility>

namespace zemfa {

namespace {
std::vector<String>& UtilsLogLines() {
    static std::vector<String> Lines;
    return Lines;
}
} // namespace

void TVtrUtils::AddLogMessage(const String& Message) {
    UtilsLogLines().push_back(Message);
}

bool TVtrUtils::IsProject(const String& FileName) {
    String Ext = vtrfiles::ExtractFileExt(FileName);
    for (const char* Project : {".dpr", ".bdsproj", ".dproj", ".dpk"})
        if (SameText(Ext, Project)) return true;
    return false;
}

std::vector<String> TakeVtrLogLines() {
    return std::exchange(UtilsLogLines(), {});
}

} // namespace zemfa
