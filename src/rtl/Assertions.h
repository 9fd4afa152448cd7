// The routines of SysUtils that raise on a caller's behalf: DatabaseError, the error of a
// feature not supported, Abort and the assertion that names its unit and line.
#pragma once

#include "rtl/SysUtils.h"

namespace zemfa {

// Raises EDatabaseError with Msg.
[[noreturn]] void DatabaseError(const String& Msg);
// Argument: the feature.
inline constexpr const char* SFeatureNotSupported = "%s is not supported by this library";
// Raises ENotSupportedException naming a feature (a property, method or event) that is
// kept for compatibility but cannot work here; the README lists each with its reason.
[[noreturn]] void FeatureNotSupported(const String& Feature);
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
