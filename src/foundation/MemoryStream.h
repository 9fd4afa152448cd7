// Growable byte stream over one buffer.
#pragma once

#include "rtl/System.h"

namespace zemfa {

// The buffer's size is the capacity; Length counts the bytes written. Reads stop at
// Length. Offsets and counts outside a caller's byte array raise ArgumentException.
class MemoryStream {
public:
    explicit MemoryStream(int32_t Capacity);

    // Writes Count bytes of Buffer from Offset at the position, extending the length.
    void Write(const TBytes& Buffer, int32_t Offset, int32_t Count);
    void Write(const void* Buffer, int32_t Offset, int32_t Count);
    void WriteByte(uint8_t Value);

    // Copies up to Count bytes (not past Length) into Buffer at Offset; returns the count.
    int32_t Read(TBytes& Buffer, int32_t Offset, int32_t Count);
    int32_t Read(void* Buffer, int32_t Offset, int32_t Count);
    // The byte at the position, or -1 at the end.
    int32_t ReadByte();

    // Origin 0: from the start; 1: from the position; 2: Offset bytes back from the end.
    // The result is clamped to 0 .. Length and returned.
    int32_t Seek(int32_t Offset, int32_t Origin);

    int32_t Length() const { return FLength; }
    // Grows the buffer to 1.5 times its capacity, or to Value when that is larger;
    // shrinking keeps the capacity and the bytes.
    void SetLength(int32_t Value);
    int32_t Capacity() const { return static_cast<int32_t>(FData.size()); }

    int32_t Position() const { return FPosition; }
    // Extends the length to Value when it is beyond it; negative values raise.
    void SetPosition(int32_t Value);

    // The buffer itself, all of its capacity.
    TBytes& GetBuffer() { return FData; }
    // A copy of the Length bytes written.
    TBytes ToArray() const;
    // Releases the buffer; the stream is then empty.
    void Close();

private:
    int32_t ReadableCount(int32_t Count) const;

    TBytes FData;
    int32_t FPosition = 0;
    int32_t FLength = 0;
};

} // namespace zemfa
