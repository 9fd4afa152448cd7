// The routines of SysUtils that raise on a caller's behalf: DatabaseError, Abort and
// the assertion that names its unit and line.
#pragma once

#include "rtl/SysUtils.h"

namespace zemfa {

// Raises EDatabaseError with Msg.
[[noreturn]] void DatabaseError(const String& Msg);
// Raises the silent EAbort: the operation ends without an error to show.
[[noreturn]] void Abort();
// Raises EAssertionFailed "Message (Unit, line Line)".
[[noreturn]] void AssertErrorHandler(const String& Message, const char* File, int32_t Line);

} // namespace zemfa

// An internal consistency check named by unit and line; never compiled out.
#define ZEMFA_ASSERT(Condition)                                                                    \
    do {                                                                                           \
        if (!(Condition)) ::zemfa::AssertErrorHandler("Assertion failure", __FILE__, __LINE__);    \
    } while (false)
