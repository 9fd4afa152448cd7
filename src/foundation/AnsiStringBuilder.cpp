/*
 * Builds a byte string piece by piece in FBuffer and copies it out on ToString. The overloads
 * reduce their argument to a pointer and an int32_t length, checking ranges where a part is
 * selected, and leave the storage to the buffer. The methods that change the text return the
 * builder itself, so calls can be chained.
 */
#include "foundation/AnsiStringBuilder.h"

#include <cstring>

namespace zemfa {

namespace {

// The sum is made in 64 bits: 2147483647 + 1 would overflow int32_t and could slip past the
// comparison.
void CheckRange(int32_t StartIndex, int32_t Count, int64_t Size) {
    if (StartIndex < 0 || Count < 0 || StartIndex + int64_t{Count} > Size)
        throw ArgumentException("Range " + std::to_string(StartIndex) + " + " +
                                std::to_string(Count) + " is outside a text of " +
                                std::to_string(Size) + " characters");
}

} // namespace

AnsiStringBuilder::AnsiStringBuilder(int32_t Capacity) : FBuffer(Capacity) {}

AnsiStringBuilder::AnsiStringBuilder(const AnsiString& Value, int32_t Capacity)
    : FBuffer(Capacity) {
    Append(Value);
}

AnsiStringBuilder& AnsiStringBuilder::Append(const AnsiString& Value) {
    FBuffer.Append(Value.Ptr(), Value.Length());
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Append(const String& Value) {
    // A longer text would turn into a wrong length in the cast below.
    if (Value.size() > static_cast<size_t>(INT32_MAX)) throw EOutOfMemory("Text too long");
    FBuffer.Append(Value.data(), static_cast<int32_t>(Value.size()));
    return *this;
}

// Null adds nothing; otherwise the text ends at its first zero byte.
AnsiStringBuilder& AnsiStringBuilder::Append(const char* Value) {
    if (Value != nullptr) Append(String(Value));
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Append(const AnsiString& Value, int32_t StartIndex,
                                             int32_t Count) {
    // A count of zero returns before the check, so even an out-of-range StartIndex is accepted
    // then.
    if (Count == 0) return *this;
    CheckRange(StartIndex, Count, Value.Length());
    FBuffer.Append(Value.Ptr() + StartIndex, Count);
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Append(const TBytes& Bytes, int32_t Offset, int32_t Count) {
    if (Count == 0) return *this;
    CheckRange(Offset, Count, static_cast<int64_t>(Bytes.size()));
    FBuffer.Append(reinterpret_cast<const char*>(Bytes.data()) + Offset, Count);
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Append(char Ch) {
    FBuffer.Append(&Ch, 1);
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Append(char Ch, int32_t RepeatCount) {
    FBuffer.AppendRepeat(Ch, RepeatCount);
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Append(const AnsiStringBuilder* Builder) {
    if (Builder != nullptr) FBuffer.Append(Builder->FBuffer.Data(), Builder->Length());
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Insert(int32_t Index, const AnsiString& Value) {
    FBuffer.Insert(Index, Value.Ptr(), Value.Length());
    return *this;
}

AnsiStringBuilder& AnsiStringBuilder::Replace(const AnsiString& OldValue,
                                              const AnsiString& NewValue) {
    FBuffer.Replace(OldValue.Ptr(), OldValue.Length(), NewValue.Ptr(), NewValue.Length());
    return *this;
}

// The result is a separate copy, so the builder can go on changing afterwards.
AnsiString AnsiStringBuilder::ToString() const {
    AnsiString Result;
    Result.SetLength(Length());
    // An empty text skips memcpy, which requires valid pointers even for zero bytes.
    if (Length() > 0) std::memcpy(Result.Ptr(), FBuffer.Data(), static_cast<size_t>(Length()));
    return Result;
}

} // namespace zemfa
