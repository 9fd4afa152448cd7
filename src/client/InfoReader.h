// The one reader of the client's information replies (isc_database_info,
// isc_transaction_info, isc_dsql_sql_info, isc_blob_info): items of an item byte, a
// 16-bit little-endian length and that many value bytes, integers little-endian whatever
// the platform, closed by isc_info_end. Nothing is ever read past the reply.
#pragma once

#include "client/IbaseApi.h"
#include "rtl/System.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zemfa {

class TInfoReader {
public:
    TInfoReader(const void* Reply, size_t Size);
    explicit TInfoReader(const TBytes& Reply) : TInfoReader(Reply.data(), Reply.size()) {}
    // The reader keeps no copy: a temporary reply would be gone before the first read.
    explicit TInfoReader(TBytes&&) = delete;

    // Steps to the next item. False at isc_info_end, at isc_info_truncated (Truncated()
    // then says so) and where the reply ends; raises EJexError when the item's length runs
    // past the reply. Inline: every statement's row count passes here.
    bool Next() {
        FItem = 0;
        FLength = 0;
        FValue = FNext;
        if (FNext >= FSize) return false;
        const uint8_t Item = FReply[FNext];
        if (Item == uint8_t(isc_info_end)) return false;
        if (Item == uint8_t(isc_info_truncated)) {
            FTruncated = true;
            return false;
        }
        const size_t Left = FSize - FNext;
        if (Left < 3) ItemPastEnd();
        const size_t Length = size_t{FReply[FNext + 1]} | size_t{FReply[FNext + 2]} << 8;
        if (Length > Left - 3) ItemPastEnd();
        FItem = Item;
        FLength = Length;
        FValue = FNext + 3;
        FNext = FValue + FLength;
        return true;
    }
    uint8_t Item() const { return FItem; }
    size_t Length() const { return FLength; }
    // Offset of the current item's value in the reply.
    size_t ValueOffset() const { return FValue; }
    // The current item's value as an integer (see Integer below).
    int64_t Value() const { return Integer(FValue, FLength); }
    // The items nested in the current item's value (isc_info_sql_records).
    TInfoReader Items() const { return TInfoReader(FReply + FValue, FLength); }
    // The client cut the reply: the buffer was too small for the rest.
    bool Truncated() const { return FTruncated; }

    // Reads at fixed offsets, for values of a layout of their own (counted strings,
    // fixed-size entries). Has says whether Count bytes stand at Offset; the other reads
    // see the bytes past the reply as 0.
    size_t Size() const { return FSize; }
    bool Has(size_t Offset, size_t Count) const {
        return Offset <= FSize && Count <= FSize - Offset;
    }
    uint8_t Byte(size_t Offset) const { return Offset < FSize ? FReply[Offset] : 0; }
    uint16_t Word(size_t Offset) const { return static_cast<uint16_t>(Unsigned(Offset, 2)); }
    uint64_t Unsigned(size_t Offset, size_t Count) const;
    // Count bytes at Offset: 0 bytes give 0, 1 byte unsigned, 2, 4 and 8 bytes signed;
    // any other count, or bytes past the reply, raise EJexError.
    int64_t Integer(size_t Offset, size_t Count) const {
        // Row counts come in 4 bytes: read in place.
        if (std::endian::native == std::endian::little && Count == 4 && Has(Offset, Count)) {
            int32_t Value;
            std::memcpy(&Value, FReply + Offset, sizeof Value);
            return Value;
        }
        return OtherInteger(Offset, Count);
    }
    // Up to Count bytes from Offset, fewer where the reply ends first.
    const char* Chars(size_t Offset) const {
        return reinterpret_cast<const char*>(FReply) + std::min(Offset, FSize);
    }
    size_t Available(size_t Offset, size_t Count) const {
        return Offset >= FSize ? 0 : std::min(Count, FSize - Offset);
    }

private:
    [[noreturn]] void ItemPastEnd() const;
    int64_t OtherInteger(size_t Offset, size_t Count) const;

    const uint8_t* FReply;
    size_t FSize;
    size_t FNext = 0;
    uint8_t FItem = 0;
    size_t FLength = 0;
    size_t FValue = 0;
    bool FTruncated = false;
};

} // namespace zemfa
