// The library's error routines: raising a message and telling fatal error numbers.
#pragma once

#include "rtl/SysUtils.h"

namespace zemfa {

// Raises the library's error, EJexError with error code and number 0 and an empty
// SQL message, so that callers catch misuse and server errors as one class.
[[noreturn]] void RaiseError(const String& Message);

// True for error numbers after which the attachment, and with it every transaction
// handle, no longer exists (lost connection, shutdown, invalid handles).
bool IsFatalError(int32_t ErrorNumber);

} // namespace zemfa
