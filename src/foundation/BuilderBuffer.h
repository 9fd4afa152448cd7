// Growable character buffer behind AnsiStringBuilder and WideStringBuilder.
#pragma once

#include "foundation/BoxwoodExceptions.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zemfa {

// The vector's size is the capacity; characters from the used length up to the
// capacity are kept as they stand (zero in never-used room).
template <class CharT> class TBuilderBuffer {
public:
    explicit TBuilderBuffer(int32_t Capacity) {
        if (Capacity < 0) Fail("Negative builder capacity", Capacity, 0);
        FString.resize(static_cast<size_t>(Capacity));
    }

    int32_t Capacity() const { return static_cast<int32_t>(FString.size()); }
    int32_t Length() const { return FActualLength; }
    const CharT* Data() const { return FString.data(); }

    CharT GetChar(int32_t Index) const {
        return Index < 0 || Index >= Capacity() ? CharT(0) : FString[static_cast<size_t>(Index)];
    }

    void SetLength(int32_t Value) {
        if (Value < 0) Fail("Negative builder length", Value, FActualLength);
        // Lengthening adds Value - used characters; shortening keeps the capacity.
        if (Value > FActualLength) Reserve(Value - FActualLength);
        FActualLength = Value;
    }

    void Append(const CharT* Text, int32_t Count) { Insert(FActualLength, Text, Count); }

    void AppendRepeat(CharT Ch, int32_t Count) {
        if (Count < 0) Fail("Negative repeat count", Count, FActualLength);
        Reserve(Count);
        std::fill_n(At(FActualLength), Count, Ch);
        FActualLength += Count;
    }

    void Insert(int32_t Index, const CharT* Text, int32_t Count) {
        if (Index < 0 || Index > FActualLength) Fail("Index out of range", Index, FActualLength);
        if (Count <= 0) return;
        // Text may point into this buffer, which growing can move.
        std::basic_string<CharT> Own;
        const std::less<const CharT*> Less;
        if (!Less(Text, FString.data()) && Less(Text, FString.data() + FString.size())) {
            Own.assign(Text, static_cast<size_t>(Count));
            Text = Own.data();
        }
        Reserve(Count);
        std::copy_backward(At(Index), At(FActualLength), At(FActualLength + Count));
        std::copy_n(Text, Count, At(Index));
        FActualLength += Count;
    }

    // Replaces every occurrence of Old (M characters) by New (N characters); text that a
    // replacement produced is not searched again.
    void Replace(const CharT* Old, int32_t M, const CharT* New, int32_t N) {
        if (M <= 0) return;
        int32_t Start = 0;
        while (Start + M <= FActualLength) {
            const CharT* Found = std::search(At(Start), At(FActualLength), Old, Old + M);
            if (Found == At(FActualLength)) break;
            const auto P = static_cast<int32_t>(Found - FString.data());
            std::copy_n(New, std::min(M, N), At(P));
            if (M > N) {
                std::copy(At(P + M), At(FActualLength), At(P + N));
                FActualLength -= M - N;
            } else if (M < N) {
                Insert(P + M, New + M, N - M);
            }
            Start = P + N;
        }
    }

    static void Fail(const char* What, int64_t Value, int64_t Length) {
        throw ArgumentException(String(What) + ": " + std::to_string(Value) + " (length " +
                                std::to_string(Length) + ")");
    }

private:
    CharT* At(int32_t Index) { return FString.data() + Index; }

    // Makes room for Count more characters: used length + Count + half the old capacity.
    void Reserve(int32_t Count) {
        const int64_t Room = static_cast<int64_t>(FString.size()) - FActualLength;
        if (Room >= Count) return;
        const int64_t NewCapacity =
            int64_t{FActualLength} + Count + static_cast<int64_t>(FString.size()) / 2;
        if (NewCapacity > std::numeric_limits<int32_t>::max())
            throw EOutOfMemory("Builder capacity too large");
        FString.resize(static_cast<size_t>(NewCapacity));
    }

    std::vector<CharT> FString;
    int32_t FActualLength = 0;
};

} // namespace zemfa
