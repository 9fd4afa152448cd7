#include "crypto/ZrNonceHistory.h"

#include "framework/ZrHash.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

// Two multiply-mixes of the key's words: cheaper than a general byte hash, which every
// message of the counter modes pays.
size_t TNonceHistory::TNonceHash::operator()(const TNonceKey& Key) const noexcept {
    uint64_t A, B;
    std::memcpy(&A, Key.data(), 8);
    std::memcpy(&B, Key.data() + 8, 8);
    uint64_t H = (A ^ (uint64_t(Key[16]) << 56)) * 0x9E3779B97F4A7C15ULL;
    H = (H ^ (H >> 32) ^ B) * 0xD6E8FEB86659FD93ULL;
    return size_t(H ^ (H >> 32));
}

void TNonceHistory::Clear() {
    FNonces.clear();
    FRanges.clear();
}

TNonceHistory::TResult TNonceHistory::AddNonce(std::span<const uint8_t> Nonce) {
    TNonceKey Key{};
    if (Nonce.size() <= 16) {
        std::copy(Nonce.begin(), Nonce.end(), Key.begin());
        Key[16] = uint8_t(Nonce.size());
    } else {
        // Longer nonces by digest; the length byte keeps them apart from short ones.
        const TBytes Digest = THash_SHA256().ComputeHash(Nonce);
        std::copy_n(Digest.begin(), 16, Key.begin());
        Key[16] = 0xFF;
    }
    // One lookup: a key past the bound is taken out again.
    const auto [At, Added] = FNonces.insert(Key);
    if (!Added) return hrReused;
    if (Size() > MaxEntries) {
        FNonces.erase(At);
        return hrFull;
    }
    return hrAdded;
}

bool TNonceHistory::Overlaps(const THigh& High, uint64_t First, uint64_t Last) const {
    auto It = FRanges.lower_bound({High, First});
    if (It != FRanges.end() && It->first.first == High && It->first.second <= Last) return true;
    if (It == FRanges.begin()) return false;
    --It;
    return It->first.first == High && It->second >= First;
}

void TNonceHistory::Insert(const THigh& High, uint64_t First, uint64_t Last) {
    auto Next = FRanges.lower_bound({High, First});
    // Joined with the run it continues and the run it reaches, so that a stream passed in
    // many pieces stays one entry.
    if (Last != UINT64_MAX && Next != FRanges.end() && Next->first.first == High &&
        Next->first.second == Last + 1) {
        Last = Next->second;
        Next = FRanges.erase(Next);
    }
    if (First != 0 && Next != FRanges.begin()) {
        auto Prev = std::prev(Next);
        if (Prev->first.first == High && Prev->second == First - 1) {
            Prev->second = Last;
            return;
        }
    }
    FRanges.emplace_hint(Next, std::make_pair(High, First), Last);
}

TNonceHistory::TResult TNonceHistory::AddCounterRange(const TCounterPosition& At,
                                                      const std::array<uint8_t, 16>& NextHigh,
                                                      uint64_t Blocks) {
    if (Blocks == 0) return hrAdded;
    // Up to two runs: the blocks before the carry and those after it.
    const uint64_t Max = At.Limit == 0 ? UINT64_MAX : At.Limit - 1;
    const uint64_t After = Max - At.Low;
    const uint64_t First = Blocks - 1 <= After ? Blocks : After + 1;
    const uint64_t Rest = Blocks - First;
    const uint64_t Last = At.Low + (First - 1);
    if (Overlaps(At.High, At.Low, Last) || (Rest != 0 && Overlaps(NextHigh, 0, Rest - 1)))
        return hrReused;
    if (Size() + (Rest != 0 ? 2 : 1) > MaxEntries) return hrFull;
    Insert(At.High, At.Low, Last);
    if (Rest != 0) Insert(NextHigh, 0, Rest - 1);
    return hrAdded;
}

void TKeyedNonceHistory::SelectKey(const TDigest& Digest) {
    FCurrentForgotten = false;
    auto Kept = std::find_if(FKeys.begin(), FKeys.end(),
                             [&Digest](const auto& Entry) { return Entry.first == Digest; });
    if (Kept != FKeys.end()) {
        FKeys.splice(FKeys.begin(), FKeys, Kept);
        return;
    }
    if (FForgotten.contains(Digest)) {
        FCurrentForgotten = true;
        return;
    }
    if (FKeys.size() >= MaxKeys) {
        // Only a key that encrypted in these modes needs remembering as refused.
        if (FKeys.back().second.Size() != 0) {
            if (FForgottenOrder.size() >= MaxForgottenKeys) {
                FForgotten.erase(FForgottenOrder.front());
                FForgottenOrder.pop_front();
            }
            FForgotten.insert(FKeys.back().first);
            FForgottenOrder.push_back(FKeys.back().first);
        }
        FKeys.pop_back();
    }
    FKeys.emplace_front(Digest, TNonceHistory());
}

TNonceHistory::TResult TKeyedNonceHistory::AddNonce(std::span<const uint8_t> Nonce) {
    if (FCurrentForgotten || FKeys.empty()) return TNonceHistory::hrForgotten;
    return FKeys.front().second.AddNonce(Nonce);
}

TNonceHistory::TResult TKeyedNonceHistory::AddCounterRange(const TCounterPosition& At,
                                                           const std::array<uint8_t, 16>& NextHigh,
                                                           uint64_t Blocks) {
    if (FCurrentForgotten || FKeys.empty()) return TNonceHistory::hrForgotten;
    return FKeys.front().second.AddCounterRange(At, NextHigh, Blocks);
}

} // namespace zemfa
