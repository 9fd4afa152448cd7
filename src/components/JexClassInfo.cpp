#include "components/JexClassInfo.h"

#include "rtl/TypInfo.h"

namespace zemfa {

void RegisterJexClassInfo() {}

} // namespace zemfa
