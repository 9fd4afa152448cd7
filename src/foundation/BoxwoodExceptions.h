// Exception family of the foundation units.
#pragma once

#include "rtl/SysUtils.h"

#include <memory>
#include <vector>

namespace zemfa {

ZEMFA_EXCEPTION_CLASS(ArgumentException, Exception);
ZEMFA_EXCEPTION_CLASS(NotSupportedException, Exception);
ZEMFA_EXCEPTION_CLASS(InvalidDataException, Exception);
ZEMFA_EXCEPTION_CLASS(InvalidOperationException, Exception);
ZEMFA_EXCEPTION_CLASS(JSONException, Exception);
ZEMFA_EXCEPTION_CLASS(OperationCanceledException, Exception);

// Shared, so that an aggregate stays copyable when it is thrown.
using ExceptionArray = std::vector<std::shared_ptr<Exception>>;

// Several failures reported as one.
class AggregateException : public Exception {
public:
    // The message is the inner messages joined by CR LF.
    explicit AggregateException(const ExceptionArray& Exceptions);
    explicit AggregateException(const String& Message) : Exception(Message) {}
    const char* ClassName() const override { return "AggregateException"; }

    const ExceptionArray& Exceptions() const { return FExceptions; }

private:
    ExceptionArray FExceptions;
};

// A new exception with E's message: of E's class when that class is ArgumentException,
// InvalidDataException, InvalidOperationException, JSONException or
// OperationCanceledException (matched by class name), else a plain Exception.
std::shared_ptr<Exception> CloneException(const Exception& E);

} // namespace zemfa
