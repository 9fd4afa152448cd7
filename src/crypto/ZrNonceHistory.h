// What one key has encrypted in the counter modes: the nonces of whole messages (GCM)
// and the counter blocks of key stream (CTR), so that none serves twice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>

namespace zemfa {

// A counter block split where the counter carries: High does not change within a run of
// Limit blocks, Low counts them.
struct TCounterPosition {
    std::array<uint8_t, 16> High{};
    uint64_t Low = 0;
    // Low runs from 0 to Limit - 1 (0: the whole 64-bit range).
    uint64_t Limit = 0;
};

class TNonceHistory {
public:
    // Nonces and counter ranges one key remembers; at this bound the key encrypts no
    // more (a new key starts afresh), since forgetting would let a nonce come back.
    static constexpr size_t MaxEntries = size_t(1) << 16;

    // hrForgotten: the key's history was dropped to make room for later keys.
    enum TResult : uint8_t { hrAdded, hrReused, hrFull, hrForgotten };

    void Clear();
    // Records a message's nonce.
    TResult AddNonce(std::span<const uint8_t> Nonce);
    // Records Blocks counter blocks from At on, ending under High at Limit; a run that
    // goes past it continues under NextHigh from 0.
    TResult AddCounterRange(const TCounterPosition& At, const std::array<uint8_t, 16>& NextHigh,
                            uint64_t Blocks);
    size_t Size() const { return FNonces.size() + FRanges.size(); }

private:
    using TNonceKey = std::array<uint8_t, 17>;
    struct TNonceHash {
        size_t operator()(const TNonceKey& Key) const noexcept;
    };
    using THigh = std::array<uint8_t, 16>;
    // (High, first block) -> last block; disjoint, adjacent runs joined.
    using TRanges = std::map<std::pair<THigh, uint64_t>, uint64_t>;

    bool Overlaps(const THigh& High, uint64_t First, uint64_t Last) const;
    void Insert(const THigh& High, uint64_t First, uint64_t Last);

    std::unordered_set<TNonceKey, TNonceHash> FNonces;
    TRanges FRanges;
};

// The histories of every key an object was given, each found by its key's digest (the
// key itself is never kept), so that a key set again still refuses what it used before.
class TKeyedNonceHistory {
public:
    using TDigest = std::array<uint8_t, 32>;
    // Keys whose histories are kept; past them the least recently set key's history is
    // dropped and that key refuses to encrypt in these modes from then on.
    static constexpr size_t MaxKeys = 64;
    // Dropped keys remembered as refused; past them the oldest is let go.
    static constexpr size_t MaxForgottenKeys = TNonceHistory::MaxEntries;

    void SelectKey(const TDigest& Digest);
    TNonceHistory::TResult AddNonce(std::span<const uint8_t> Nonce);
    TNonceHistory::TResult AddCounterRange(const TCounterPosition& At,
                                           const std::array<uint8_t, 16>& NextHigh,
                                           uint64_t Blocks);

private:
    // Most recently set first.
    std::list<std::pair<TDigest, TNonceHistory>> FKeys;
    std::set<TDigest> FForgotten;
    std::deque<TDigest> FForgottenOrder;
    bool FCurrentForgotten = false;
};

} // namespace zemfa
