#include "vantor/VtrResources.h"

#include "rtl/SysUtils.h"

namespace zemfa {

const String& VtrResourceText(int32_t Id) {
    static const String empty;
    (void)Id;
    return empty;
}

} // namespace zemfa
