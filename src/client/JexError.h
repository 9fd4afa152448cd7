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
// Fatal errors after which the attachment is gone; an invalid transaction handle
// alone leaves the attachment as it is.
bool IsAttachmentLost(int32_t ErrorNumber);
// True for the server's errors of a row that another transaction holds (lock conflict,
// deadlock, update conflict, lock time-out).
bool IsLockConflict(int32_t ErrorNumber);

} // namespace zemfa
