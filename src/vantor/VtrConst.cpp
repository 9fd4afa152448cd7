/*
 * Turns a personality value into the text of its enumerator and raises for a value outside the
 * enumeration.
 */
#include "vantor/VtrConst.h"

#include "rtl/SysUtils.h"

namespace zemfa {

String PersonalityName(TPersonality Value) {
    switch (Value) {
    case prVCL:
        return "prVCL";
    case prCLR:
        return "prCLR";
    case prCLX:
        return "prCLX";
    }
    throw EArgumentOutOfRangeException(Format("Unknown personality %d", {int32_t(Value)}));
}

} // namespace zemfa
