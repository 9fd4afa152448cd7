#include "rtl/TypInfo.h"

namespace zemfa {

void RegisterClassInfo(TClassInfo) {}
const TClassInfo* FindClassInfo(std::string_view) {
    return nullptr;
}
bool InheritsFrom(std::string_view, std::string_view) {
    return false;
}
std::vector<TPublishedProp> GetPublishedProps(std::string_view) {
    return {};
}
bool FindPublishedProp(std::string_view, std::string_view, TPublishedProp&) {
    return false;
}

} // namespace zemfa
