// Growable builder of 8-bit text.
#pragma once

#include "foundation/BuilderBuffer.h"
#include "foundation/ZrTypes.h"

namespace zemfa {

// Indexes are 0-based. An index or count outside the text raises ArgumentException
// and leaves the builder as it was.
class AnsiStringBuilder {
public:
    explicit AnsiStringBuilder(int32_t Capacity);
    AnsiStringBuilder(const AnsiString& Value, int32_t Capacity);

    AnsiStringBuilder& Append(const AnsiString& Value);
    AnsiStringBuilder& Append(const String& Value);
    // Zero-terminated text; null appends nothing.
    AnsiStringBuilder& Append(const char* Value);
    AnsiStringBuilder& Append(const AnsiString& Value, int32_t StartIndex, int32_t Count);
    AnsiStringBuilder& Append(const TBytes& Bytes, int32_t Offset, int32_t Count);
    AnsiStringBuilder& Append(char Ch);
    AnsiStringBuilder& Append(char Ch, int32_t RepeatCount);
    // The used part of Builder; nothing when it is null or empty.
    AnsiStringBuilder& Append(const AnsiStringBuilder* Builder);
    AnsiStringBuilder& Append(const AnsiStringBuilder& Builder) { return Append(&Builder); }

    AnsiStringBuilder& Insert(int32_t Index, const AnsiString& Value);
    // Replaces every occurrence; an empty OldValue replaces nothing.
    AnsiStringBuilder& Replace(const AnsiString& OldValue, const AnsiString& NewValue);

    AnsiString ToString() const;
    // The character at Index, or 0 outside the capacity (room beyond Length is read as it is).
    char GetChar(int32_t Index) const { return FBuffer.GetChar(Index); }
    char Chars(int32_t Index) const { return GetChar(Index); }

    int32_t Length() const { return FBuffer.Length(); }
    void SetActualLength(int32_t Value) { FBuffer.SetLength(Value); }
    int32_t Capacity() const { return FBuffer.Capacity(); }

private:
    TBuilderBuffer<char> FBuffer;
};

} // namespace zemfa
