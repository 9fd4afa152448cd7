/*
 * Builds the combined message of an aggregate and copies caught exceptions into objects that can
 * be stored after their handler ends. An aggregate shares its inner exceptions with the list it
 * was given, while CloneException makes a new object carrying only the message.
 */
#include "foundation/BoxwoodExceptions.h"

#include <string_view>

namespace zemfa {

namespace {

String JoinMessages(const ExceptionArray& Exceptions) {
    String Result;
    for (size_t I = 0; I < Exceptions.size(); ++I) {
        if (I > 0) Result += "\r\n";
        // A null entry adds no text but keeps its separator: A, null, B gives A, an empty line,
        // then B.
        if (Exceptions[I]) Result += Exceptions[I]->Message();
    }
    return Result;
}

} // namespace

AggregateException::AggregateException(const ExceptionArray& Exceptions)
    : Exception(JoinMessages(Exceptions)), FExceptions(Exceptions) {}

std::shared_ptr<Exception> CloneException(const Exception& E) {
    // By name, not by inheritance: a subclass of these becomes a plain Exception.
    const std::string_view Name = E.ClassName();
    const String& Message = E.Message();
    if (Name == "ArgumentException") return std::make_shared<ArgumentException>(Message);
    if (Name == "InvalidDataException") return std::make_shared<InvalidDataException>(Message);
    if (Name == "InvalidOperationException")
        return std::make_shared<InvalidOperationException>(Message);
    if (Name == "JSONException") return std::make_shared<JSONException>(Message);
    if (Name == "OperationCanceledException")
        return std::make_shared<OperationCanceledException>(Message);
    // NotSupportedException and AggregateException also end here; an aggregate keeps its joined
    // message but loses its inner list.
    return std::make_shared<Exception>(Message);
}

} // namespace zemfa
