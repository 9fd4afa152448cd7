/*
 * Holds the out-of-line half of the reply reader: the constructor, the malformed-item error, and
 * the integer reads that the inline four-byte path does not take. Unsigned is lenient and counts
 * bytes past the reply as zero, while OtherInteger checks length and bounds before it decodes.
 * Both take the least significant byte first and share LittleEndian on little-endian machines.
 */
#include "client/InfoReader.h"

#include "client/IbaseApi.h"
#include "client/JexConsts.h"
#include "client/JexError.h"
#include "rtl/SysUtils.h"

#include <bit>
#include <cstring>

namespace zemfa {

// A null Reply gets size 0, so the bounds checks keep it from being read.
TInfoReader::TInfoReader(const void* Reply, size_t Size)
    : FReply(static_cast<const uint8_t*>(Reply)), FSize(Reply == nullptr ? 0 : Size) {}

namespace {

// The common widths read whole; others byte by byte.
uint64_t LittleEndian(const uint8_t* Bytes, size_t Count) {
    switch (Count) {
    case 1:
        return Bytes[0];
    case 2: {
        uint16_t Value;
        std::memcpy(&Value, Bytes, sizeof Value);
        return Value;
    }
    case 4: {
        uint32_t Value;
        std::memcpy(&Value, Bytes, sizeof Value);
        return Value;
    }
    case 8: {
        uint64_t Value;
        std::memcpy(&Value, Bytes, sizeof Value);
        return Value;
    }
    default: {
        uint64_t Value = 0;
        // Starts at the highest byte: 01 02 03 gives 0x030201. Bytes after the eighth are ignored.
        for (size_t I = std::min<size_t>(Count, 8); I > 0; --I)
            Value = (Value << 8) | Bytes[I - 1];
        return Value;
    }
    }
}

} // namespace

// Next calls this before moving FNext, which still marks an item byte inside the reply.
void TInfoReader::ItemPastEnd() const {
    RaiseError(Format(SInfoItemPastEnd, {int32_t(FReply[FNext]), int32_t(FNext)}));
}

uint64_t TInfoReader::Unsigned(size_t Offset, size_t Count) const {
    // Replies are little-endian: on such a machine the bytes are the value.
    if constexpr (std::endian::native == std::endian::little) {
        if (Has(Offset, Count)) return LittleEndian(FReply + Offset, Count);
    }
    // Also serves little-endian machines when bytes are lacking: four bytes asked with 05 01 left
    // give 0x0105.
    uint64_t Value = 0;
    for (size_t I = std::min<size_t>(Count, 8); I > 0; --I)
        Value = (Value << 8) | Byte(Offset + I - 1);
    return Value;
}

int64_t TInfoReader::OtherInteger(size_t Offset, size_t Count) const {
    if (Count != 0 && Count != 1 && Count != 2 && Count != 4 && Count != 8)
        RaiseError(SInfoUnsupportedLength);
    if (!Has(Offset, Count))
        RaiseError(Format(SInfoValuePastEnd, {int32_t(Count), int32_t(Offset)}));
    const uint64_t Raw = std::endian::native == std::endian::little
                             ? LittleEndian(FReply + Offset, Count)
                             : Unsigned(Offset, Count);
    switch (Count) {
    case 2:
        // The narrowing cast restores the sign: FF FF gives -1, while a single FF stays 255.
        return static_cast<int16_t>(Raw);
    case 4:
        return static_cast<int32_t>(Raw);
    default: // 0, 1 (unsigned) and 8
        return static_cast<int64_t>(Raw);
    }
}

} // namespace zemfa
