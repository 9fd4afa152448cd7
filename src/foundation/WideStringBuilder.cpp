/*
 * Builds UTF-16 text in one TBuilderBuffer<char16_t>, to which each edit is forwarded. This layer
 * turns strings, pointers and ranges into a data pointer with a 32-bit length, and checks the
 * range of a partial append itself. Appends and edits return the builder so that calls can be
 * chained.
 */
#include "foundation/WideStringBuilder.h"

namespace zemfa {

namespace {

int32_t SizeOf(const WideString& Value) {
    // The buffer counts in int32_t, so a longer text is refused here; the cast below would
    // otherwise cut its size.
    if (Value.size() > static_cast<size_t>(INT32_MAX)) throw EOutOfMemory("Text too long");
    return static_cast<int32_t>(Value.size());
}

} // namespace

WideStringBuilder::WideStringBuilder(int32_t Capacity) : FBuffer(Capacity) {}

WideStringBuilder::WideStringBuilder(const WideString& Value, int32_t Capacity)
    : FBuffer(Capacity) {
    Append(Value);
}

WideStringBuilder& WideStringBuilder::Append(const WideString& Value) {
    FBuffer.Append(Value.data(), SizeOf(Value));
    return *this;
}

WideStringBuilder& WideStringBuilder::Append(const char16_t* Value) {
    if (Value != nullptr) Append(WideString(Value));
    return *this;
}

WideStringBuilder& WideStringBuilder::Append(const WideString& Value, int32_t StartIndex,
                                             int32_t Count) {
    // An empty range returns before the check, so a Count of 0 is accepted with whatever
    // StartIndex.
    if (Count == 0) return *this;
    const int32_t Size = SizeOf(Value);
    // The sum is taken in 64 bits because two large int32_t values would overflow. With 5
    // characters, 3 + 2 passes and 3 + 3 throws.
    if (StartIndex < 0 || Count < 0 || StartIndex + int64_t{Count} > Size)
        throw ArgumentException("Range " + std::to_string(StartIndex) + " + " +
                                std::to_string(Count) + " is outside a text of " +
                                std::to_string(Size) + " characters");
    FBuffer.Append(Value.data() + StartIndex, Count);
    return *this;
}

WideStringBuilder& WideStringBuilder::Append(char16_t Ch) {
    FBuffer.Append(&Ch, 1);
    return *this;
}

WideStringBuilder& WideStringBuilder::Append(char16_t Ch, int32_t RepeatCount) {
    FBuffer.AppendRepeat(Ch, RepeatCount);
    return *this;
}

WideStringBuilder& WideStringBuilder::Append(const WideStringBuilder* Builder) {
    if (Builder != nullptr) FBuffer.Append(Builder->FBuffer.Data(), Builder->Length());
    return *this;
}

WideStringBuilder& WideStringBuilder::Insert(int32_t Index, const WideString& Value) {
    FBuffer.Insert(Index, Value.data(), SizeOf(Value));
    return *this;
}

WideStringBuilder& WideStringBuilder::Replace(const WideString& OldValue,
                                              const WideString& NewValue) {
    FBuffer.Replace(OldValue.data(), SizeOf(OldValue), NewValue.data(), SizeOf(NewValue));
    return *this;
}

WideString WideStringBuilder::ToString() const {
    return WideString(FBuffer.Data(), static_cast<size_t>(Length()));
}

} // namespace zemfa
