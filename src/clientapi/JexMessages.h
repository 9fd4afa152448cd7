// Messages of the client-API layer that the product's message table does not have.
#pragma once

#include "client/JexConsts.h"
#include "client/JexError.h"
#include "framework/KyConsts.h"
#include "rtl/SysUtils.h"

#include <string>

namespace zemfa {

// The value itself is never quoted: it may be a password.
inline String SParamValueTooLong(const String& ItemName, size_t Bytes) {
    return "The value of parameter-block item \"" + ItemName + "\" is " + std::to_string(Bytes) +
           " bytes long; at most 255 bytes fit";
}
inline constexpr const char* SSSLNotCarried =
    "SSL is enabled, but this form of database name cannot carry the SSL parameters; "
    "use a TCP server name (host or host/port)";
inline String STPBLineMalformed(const String& Line) {
    return "Transaction parameter line \"" + Line + "\" is malformed";
}
inline String STPBLockModeRepeated(const String& Line, const String& Table) {
    return "Transaction parameter line \"" + Line + "\" gives a second lock mode to the " +
           "reservation of table " + Table;
}
inline String STPBLockModeDetached(const String& Line, const String& Table) {
    return "Transaction parameter line \"" + Line + "\" must follow the first reservation of " +
           "table " + Table + " directly";
}

} // namespace zemfa
