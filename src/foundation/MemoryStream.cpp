/*
 * Bytes are kept in one vector whose size is the capacity, while FLength marks where the content
 * ends and FPosition where the next read or write starts. The array overloads check the caller's
 * range and pass on to the pointer overloads, which trust it. Writes that go past FLength grow the
 * stream through SetLength; reads stop there. FLength stays within the vector's size, but
 * shrinking leaves FPosition alone, so it can lie beyond FLength.
 */
#include "foundation/MemoryStream.h"

#include "foundation/BoxwoodExceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zemfa {

namespace {

void CheckRange(const TBytes& Buffer, int32_t Offset, int32_t Count) {
    if (Offset < 0 || Offset + int64_t{Count} > static_cast<int64_t>(Buffer.size()))
        throw ArgumentException("Range " + std::to_string(Offset) + " + " + std::to_string(Count) +
                                " is outside an array of " + std::to_string(Buffer.size()) +
                                " bytes");
}

} // namespace

MemoryStream::MemoryStream(int32_t Capacity) {
    if (Capacity < 0)
        throw ArgumentException("Negative stream capacity " + std::to_string(Capacity));
    FData.resize(static_cast<size_t>(Capacity));
}

void MemoryStream::Write(const TBytes& Buffer, int32_t Offset, int32_t Count) {
    if (Count < 1) return;
    CheckRange(Buffer, Offset, Count);
    Write(Buffer.data(), Offset, Count);
}

void MemoryStream::Write(const void* Buffer, int32_t Offset, int32_t Count) {
    if (Count < 1) return;
    // Computed in 64 bits so that a position near the int32_t limit raises instead of wrapping to
    // a negative end.
    const int64_t End = int64_t{FPosition} + Count;
    if (End > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Stream too large");
    // Growing must come before the copy, because resize may move the buffer and data() has to be
    // taken afterwards.
    if (End > FLength) SetLength(static_cast<int32_t>(End));
    std::memcpy(FData.data() + FPosition, static_cast<const uint8_t*>(Buffer) + Offset,
                static_cast<size_t>(Count));
    FPosition = static_cast<int32_t>(End);
}

void MemoryStream::WriteByte(uint8_t Value) {
    Write(&Value, 0, 1);
}

int32_t MemoryStream::ReadableCount(int32_t Count) const {
    // The position can be past the end after a shrink, and the subtraction below would then be
    // negative. With length 10 and position 8, a request for 5 gives 2.
    if (Count < 1 || FPosition >= FLength) return 0;
    return std::min(Count, FLength - FPosition);
}

int32_t MemoryStream::Read(TBytes& Buffer, int32_t Offset, int32_t Count) {
    if (Count < 1) return 0;
    CheckRange(Buffer, Offset, Count);
    return Read(Buffer.data(), Offset, Count);
}

int32_t MemoryStream::Read(void* Buffer, int32_t Offset, int32_t Count) {
    const int32_t N = ReadableCount(Count);
    if (N > 0)
        std::memcpy(static_cast<uint8_t*>(Buffer) + Offset, FData.data() + FPosition,
                    static_cast<size_t>(N));
    FPosition += N;
    return N;
}

int32_t MemoryStream::ReadByte() {
    if (FPosition >= FLength) return -1;
    // Bytes come back as 0 to 255, so -1 can only mean the end.
    return FData[static_cast<size_t>(FPosition++)];
}

int32_t MemoryStream::Seek(int32_t Offset, int32_t Origin) {
    int64_t Target;
    switch (Origin) {
    case 0:
        Target = Offset;
        break;
    case 1:
        Target = int64_t{FPosition} + Offset;
        break;
    case 2:
        // Offset is subtracted here: with length 10, an Offset of 3 gives 7, and a negative one is
        // clamped to 10.
        Target = int64_t{FLength} - Offset;
        break;
    default:
        throw ArgumentException("Invalid seek origin " + std::to_string(Origin));
    }
    FPosition = static_cast<int32_t>(std::clamp<int64_t>(Target, 0, FLength));
    return FPosition;
}

void MemoryStream::SetLength(int32_t Value) {
    if (Value < 0) throw ArgumentException("Negative stream length " + std::to_string(Value));
    const int64_t Capacity = static_cast<int64_t>(FData.size());
    if (Value > Capacity) {
        // From capacity 100, a Value of 120 gives 150 and a Value of 200 gives 200. The cap keeps
        // the size within int32_t, which Capacity() returns.
        const int64_t Grown =
            std::min<int64_t>(Capacity + Capacity / 2, std::numeric_limits<int32_t>::max());
        FData.resize(static_cast<size_t>(std::max<int64_t>(Grown, Value)));
    }
    FLength = Value;
}

void MemoryStream::SetPosition(int32_t Value) {
    if (Value < 0) throw ArgumentException("Negative stream position " + std::to_string(Value));
    // Unlike Seek, this extends the stream. Bytes new to the vector are zero, but those within the
    // old capacity keep what they held, including content from before a shrink.
    if (Value > FLength) SetLength(Value);
    FPosition = Value;
}

TBytes MemoryStream::ToArray() const {
    return TBytes(FData.begin(), FData.begin() + FLength);
}

void MemoryStream::Close() {
    // Swapping with an empty temporary gives the memory back, which clear() would not do. Later
    // writes still work and grow from capacity 0.
    TBytes().swap(FData);
    FPosition = 0;
    FLength = 0;
}

} // namespace zemfa
