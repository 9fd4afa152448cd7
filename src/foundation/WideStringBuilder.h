// Growable builder of UTF-16 text.
#pragma once

#include "foundation/BuilderBuffer.h"
#include "rtl/System.h"

namespace zemfa {

// Indexes count UTF-16 code units from 0. An index or count outside the text raises
// ArgumentException and leaves the builder as it was.
class WideStringBuilder {
public:
    explicit WideStringBuilder(int32_t Capacity);
    WideStringBuilder(const WideString& Value, int32_t Capacity);

    WideStringBuilder& Append(const WideString& Value);
    // Zero-terminated text; null appends nothing.
    WideStringBuilder& Append(const char16_t* Value);
    WideStringBuilder& Append(const WideString& Value, int32_t StartIndex, int32_t Count);
    WideStringBuilder& Append(char16_t Ch);
    WideStringBuilder& Append(char16_t Ch, int32_t RepeatCount);
    // The used part of Builder; nothing when it is null or empty.
    WideStringBuilder& Append(const WideStringBuilder* Builder);
    WideStringBuilder& Append(const WideStringBuilder& Builder) { return Append(&Builder); }

    WideStringBuilder& Insert(int32_t Index, const WideString& Value);
    // Replaces every occurrence; an empty OldValue replaces nothing.
    WideStringBuilder& Replace(const WideString& OldValue, const WideString& NewValue);

    WideString ToString() const;
    // The code unit at Index, or 0 outside the capacity.
    char16_t GetChar(int32_t Index) const { return FBuffer.GetChar(Index); }
    char16_t Chars(int32_t Index) const { return GetChar(Index); }

    int32_t Length() const { return FBuffer.Length(); }
    void SetActualLength(int32_t Value) { FBuffer.SetLength(Value); }
    int32_t Capacity() const { return FBuffer.Capacity(); }

private:
    TBuilderBuffer<char16_t> FBuffer;
};

} // namespace zemfa
