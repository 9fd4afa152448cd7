/*
 * Runs a block cipher's Encode and Decode over buffers of any length in four modes, and keeps the
 * key, IV and chaining state between calls. A subclass's key schedule is framed by InitBegin,
 * which wipes the old key and selects its nonce history, and InitEnd, which sets the starting
 * counter and marks the object keyed. EncodeInPlace and DecodeInPlace then pick an engine by mode;
 * the engine handles the whole blocks through the virtual loops and the partial tail itself.
 * FCounterBlock holds the IV or running counter, FChainBlock the chaining value, and FScratch
 * working data or left-over key stream.
 */
#include "crypto/ZrSymmetricAlgorithm.h"

#include "crypto/ZrDECUtil.h"
#include "crypto/ZrRandom.h"
#include "framework/ZrHash.h"

#include <algorithm>

namespace zemfa {

// The context is an argument because a subclass's GetContext cannot be reached while the base is
// being built. ContextSize is in bytes and FContext in 32-bit words, so it is rounded up: 241
// bytes take 61 words.
TSymmetricAlgorithm::TSymmetricAlgorithm(const TCipherContext& Context)
    : FContextSize(Context.ContextSize), FKeyLength(Context.MaxBits / 8),
      FBlockLength(Context.BlockLength), FContext((size_t(Context.ContextSize) + 3) / 4),
      FChainBlock(size_t(Context.BlockLength)), FScratch(size_t(Context.BlockLength)),
      FCounterBlock(size_t(Context.BlockLength)) {
    FKeySizeRange.MaxBits = Context.MaxBits;
    FKeySizeRange.MinBits = Context.MinBits;
    FKeySizeRange.StepBits = Context.StepBits;
}

TSymmetricAlgorithm::~TSymmetricAlgorithm() {
    // The subclass part is already destroyed here, so this wipes the base's state only. FCallerIV
    // is wiped separately because Protect leaves it for the next key.
    TSymmetricAlgorithm::Protect();
    SecureZero(FCallerIV.data(), FCallerIV.size());
}

void TSymmetricAlgorithm::RaiseWithClassName(const char* Message) const {
    throw Exception(Format(Message, {ClassName()}));
}

// ---- ICryptoTransform ----

void TSymmetricAlgorithm::TransformBlock(uint8_t* Buffer, int32_t Offset, int32_t Count) {
    if (!TransformHandler) throw Exception(SNoTransformHandler);
    TransformHandler(Buffer, Offset, Count, Buffer, Offset);
}

int32_t TSymmetricAlgorithm::TransformBlock(const uint8_t* Input, int32_t InputOffset,
                                            int32_t Count, uint8_t* Output, int32_t OutputOffset) {
    if (!TransformHandler) throw Exception(SNoTransformHandler);
    TransformHandler(Input, InputOffset, Count, Output, OutputOffset);
    return Count;
}

void TSymmetricAlgorithm::TransformFinalBlock(uint8_t* Buffer, int32_t Offset, int32_t Count) {
    TransformBlock(Buffer, Offset, Count);
}

// ---- keys, IV and mode ----

bool TSymmetricAlgorithm::IsLegalKeySize(int32_t Bits) const {
    const TKeySizes& K = FKeySizeRange;
    // Walks the legal sizes upwards: with 128 to 256 in steps of 64, a request for 192 matches the
    // second candidate, while 200 ends the loop once the candidate is 256. A StepBits of 0 makes
    // MinBits the one legal size.
    for (int64_t Candidate = K.MinBits; Bits >= Candidate;) {
        if (Bits == Candidate) return true;
        if (K.StepBits == 0) break;
        Candidate += K.StepBits;
        if (Candidate >= int64_t(K.MaxBits) + K.StepBits) break;
    }
    return false;
}

// The old key is wiped before the new one is checked, so an illegal length leaves the object
// without a key.
void TSymmetricAlgorithm::InitBegin(std::span<const uint8_t> Key) {
    FIsKeyed = false;
    Protect();
    // The size is bounded first so that the bit count fits into int32_t.
    if (Key.size() > size_t(INT32_MAX / 8) || !IsLegalKeySize(int32_t(Key.size() * 8)))
        throw Exception(Format(
            SInvalidKeySize, {ClassName(), FKeySizeRange.MinBits / 8, FKeySizeRange.MaxBits / 8}));
    // A nonce may repeat only under another key; a digest tells keys apart without
    // keeping a copy of the key.
    const TBytes KeyDigest = THash_SHA256().ComputeHash(Key);
    TKeyedNonceHistory::TDigest Digest{};
    std::copy_n(KeyDigest.begin(), Digest.size(), Digest.begin());
    FHistory.SelectKey(Digest);
}

// Relies on InitBegin having zeroed the counter: a null IV encrypts that zero block, while passing
// Counter() itself keeps the counter as it stands. InitAEAD comes last, when key and counter are
// in place.
void TSymmetricAlgorithm::InitEnd(const uint8_t* IV) {
    if (IV == nullptr)
        Encode(Counter(), 0, 0);
    else if (IV != Counter())
        std::copy_n(IV, FBlockLength, Counter());
    FChainBlock = FCounterBlock;
    FIsKeyed = true;
    ResetStream();
    if (FChainMode == cmGCM) InitAEAD();
}

void TSymmetricAlgorithm::SetKey(std::span<const uint8_t> Key) {
    // Copied rather than moved, so the caller's IV survives if Init raises; restoring it
    // afterwards undoes any change Init made to it. Without a caller IV, ReapplyIV does nothing
    // and the counter stays as Init left it.
    TBytes IV = FCallerIV;
    Init(Key, Counter());
    FKeyLength = int32_t(Key.size());
    FCallerIV = std::move(IV);
    ReapplyIV();
}

void TSymmetricAlgorithm::Set_IV(std::span<const uint8_t> IV) {
    if (IV.size() > size_t(INT32_MAX)) throw Exception(SInvalidIV);
    SetIV(IV.data(), 0, int32_t(IV.size()));
}

void TSymmetricAlgorithm::SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) {
    // For a subclass that reports an output block size of 1, an empty IV is accepted and changes
    // nothing; otherwise it is refused below.
    if (GetOutputBlockSize() == 1 && Count == 0) return;
    if (Count <= 0 || Count > FBlockLength || Offset < 0) throw Exception(SInvalidIV);
    RememberIV(Buffer + Offset, size_t(Count));
    std::copy_n(Buffer + Offset, Count, Counter());
    FChainBlock = FCounterBlock;
    ResetStream();
}

void TSymmetricAlgorithm::RememberIV(const uint8_t* Buffer, size_t Count) {
    // ReapplyIV passes FCallerIV's own bytes, possibly shortened. Skipping the assignment avoids
    // copying a vector onto itself and keeps the full IV: 20 bytes cut to 16 for mode 1 are whole
    // again on return to mode 3.
    if (Buffer != FCallerIV.data()) FCallerIV.assign(Buffer, Buffer + Count);
}

// Clearing FEncodedSinceIV does not permit a repeated IV, since FHistory is kept and still refuses
// it.
void TSymmetricAlgorithm::ResetStream() {
    FStreamUsed = 0;
    FEncodedSinceIV = false;
}

void TSymmetricAlgorithm::ReapplyIV() {
    if (FCallerIV.empty()) return;
    // Only mode 3 takes IVs longer than a block.
    size_t Count = FCallerIV.size();
    if (FChainMode != cmGCM) Count = std::min(Count, size_t(FBlockLength));
    // SetIV is virtual, so a subclass's own derivation of the counter from the IV runs here, under
    // the mode now in FChainMode.
    SetIV(FCallerIV.data(), 0, int32_t(Count));
}

void TSymmetricAlgorithm::CheckMode(uint8_t Mode) const {
    if (Mode > cmGCM) throw Exception(Format("Unknown cipher mode %d", {int32_t(Mode)}));
    if (Mode == cmGCM && FBlockLength % 16 != 0) throw Exception(SGCMBlockSize);
}

void TSymmetricAlgorithm::SetMode(uint8_t Mode) {
    if (Mode == FChainMode) return;
    CheckMode(Mode);
    if (FIsKeyed && Mode == cmGCM) InitAEAD();
    // Has to be worked out before FChainMode changes, and ReapplyIV has to follow the change
    // because it reads the new mode.
    const bool Crosses = (Mode == cmGCM) != (FChainMode == cmGCM);
    FChainMode = Mode;
    // Mode 3 derives its counter from the IV differently, so the IV is set again.
    if (Crosses) ReapplyIV();
}

void TSymmetricAlgorithm::GenerateIV() {
    TBytes IV(static_cast<size_t>(FBlockLength));
    SecureRandomBytes(IV.data(), IV.size());
    Set_IV(IV);
}

void TSymmetricAlgorithm::GenerateKey() {
    // FKeyLength starts as the cipher's longest key and then follows SetKey, so after a 16-byte
    // key another 16-byte key is generated.
    TBytes Key(static_cast<size_t>(FKeyLength));
    SecureRandomBytes(Key.data(), Key.size());
    SetKey(Key);
    SecureZero(Key.data(), Key.size());
}

// FCounterBlock is not rewound, so mode 2 goes on with unused blocks. After 20 bytes with 16-byte
// blocks the counter has moved by two; the 12 unused bytes of the second block are dropped, and
// the next call starts with the third.
void TSymmetricAlgorithm::Done() {
    FScratch = FChainBlock;
    FChainBlock = FCounterBlock;
    FStreamUsed = 0;
}

// FHistory and FCallerIV are kept on purpose: the history must still refuse old nonces when the
// same key returns, and SetKey applies the IV again.
void TSymmetricAlgorithm::Protect() {
    FIsKeyed = false;
    SecureZero(FCounterBlock.data(), FCounterBlock.size());
    SecureZero(FChainBlock.data(), FChainBlock.size());
    SecureZero(FScratch.data(), FScratch.size());
    SecureZero(FContext.data(), FContext.size() * 4);
    SecureZero(FTagBlock, sizeof FTagBlock);
    FStreamUsed = 0;
}

// Counts up big-endian, the last byte first: an ending of 00 FF becomes 01 00. The loop stops at
// the first byte that does not wrap to zero.
void TSymmetricAlgorithm::IncVector() {
    // Byte 0 never changes.
    for (int32_t I = FBlockLength - 1; I >= 1; --I)
        if (++FCounterBlock[size_t(I)] != 0) break;
}

// ---- engines ----

void TSymmetricAlgorithm::CheckKeyed() const {
    if (!FIsKeyed) RaiseWithClassName(SNotInitialized);
}

void TSymmetricAlgorithm::EncodeBuffer(const uint8_t* Source, uint8_t* Dest, size_t Count) {
    // memmove allows the two buffers to overlap; the Count test keeps null pointers of an empty
    // message away from it.
    if (Source != Dest && Count > 0) std::memmove(Dest, Source, Count);
    EncodeInPlace(Dest, Count);
}

void TSymmetricAlgorithm::DecodeBuffer(const uint8_t* Source, uint8_t* Dest, size_t Count) {
    if (Source != Dest && Count > 0) std::memmove(Dest, Source, Count);
    DecodeInPlace(Dest, Count);
}

void TSymmetricAlgorithm::EncodeInPlace(uint8_t* Data, size_t Count) {
    CheckKeyed();
    switch (FChainMode) {
    case cmECB:
        RunBlocks(Data, Count, true);
        break;
    case cmCBC:
        RunChainEncode(Data, Count);
        break;
    case cmCTR:
        RunCounter(Data, Count, true);
        break;
    default:
        // Checked before GuardNonce, so a message refused for its length does not use up the
        // nonce.
        if (Count > MaxAuthLength()) RaiseWithClassName(SMessageTooLong);
        GuardNonce();
        RunAuthenticated(Data, Count, true);
        break;
    }
}

void TSymmetricAlgorithm::DecodeInPlace(uint8_t* Data, size_t Count) {
    CheckKeyed();
    switch (FChainMode) {
    case cmECB:
        RunBlocks(Data, Count, false);
        break;
    case cmCBC:
        RunChainDecode(Data, Count);
        break;
    case cmCTR:
        RunCounter(Data, Count, false);
        break;
    default:
        // Decoding records no nonce, as reading the same message again is legitimate.
        if (Count > MaxAuthLength()) RaiseWithClassName(SMessageTooLong);
        RunAuthenticated(Data, Count, false);
        break;
    }
}

// Encrypting moves the counter that NonceState returns by default, so a second message under one
// IV could look new to the history; FEncodedSinceIV catches that case. The nonce is recorded
// before any data is encrypted, so a later failure still spends it.
void TSymmetricAlgorithm::GuardNonce() {
    // Each mode-3 call is a whole message and needs its own IV.
    if (FEncodedSinceIV) RaiseWithClassName(SNonceReused);
    switch (FHistory.AddNonce(NonceState())) {
    case TNonceHistory::hrReused:
        RaiseWithClassName(SNonceReused);
    case TNonceHistory::hrFull:
        RaiseHistoryFull();
    case TNonceHistory::hrForgotten:
        RaiseWithClassName(SKeyHistoryForgotten);
    case TNonceHistory::hrAdded:
        break;
    }
    FEncodedSinceIV = true;
}

void TSymmetricAlgorithm::GuardCounter(uint64_t Blocks) {
    // Later calls continue the key stream of the same message: their blocks join the
    // run before them.
    TCounterPosition At;
    std::array<uint8_t, 16> NextHigh{};
    // Has to run before RunCounter moves the counter, because the recorded range starts at its
    // present value.
    CounterPosition(At, NextHigh);
    switch (FHistory.AddCounterRange(At, NextHigh, Blocks)) {
    case TNonceHistory::hrReused:
        RaiseWithClassName(SCounterReused);
    case TNonceHistory::hrFull:
        RaiseHistoryFull();
    case TNonceHistory::hrForgotten:
        RaiseWithClassName(SKeyHistoryForgotten);
    case TNonceHistory::hrAdded:
        break;
    }
}

void TSymmetricAlgorithm::RaiseHistoryFull() const {
    throw Exception(
        Format(SNonceHistoryFull, {ClassName(), static_cast<int64_t>(TNonceHistory::MaxEntries)}));
}

// Splits the counter block into a fixed high part and a counted low part. Blocks of 16 bytes give
// 8 and 8, blocks of 8 bytes give 1 and 7. The caller passes zeroed outputs, since bytes are
// shifted into At.Low and a short high part fills only the front of the arrays.
void TSymmetricAlgorithm::CounterPosition(TCounterPosition& At,
                                          std::array<uint8_t, 16>& NextHigh) const {
    const size_t BL = size_t(FBlockLength);
    const size_t LowBytes = std::min<size_t>(8, BL - 1);
    const size_t HighBytes = BL - LowBytes;
    for (size_t I = HighBytes; I < BL; ++I)
        At.Low = (At.Low << 8) | FCounterBlock[I];
    // Seven counted bytes give a limit of 2 to the power 56. Eight would need a shift by 64, which
    // is undefined, so 0 stands for the full range.
    At.Limit = LowBytes == 8 ? 0 : uint64_t(1) << (8 * LowBytes);
    TBytes Next(FCounterBlock.begin(), FCounterBlock.begin() + std::ptrdiff_t(HighBytes));
    // The carry out of the counted part, as IncVector makes it: byte 0 never changes.
    for (size_t I = HighBytes; I-- > 1;)
        if (++Next[I] != 0) break;
    // Blocks longer than 24 bytes have a high part that does not fit 16 bytes, so the first 16
    // bytes of its SHA-256 digest stand in for it.
    if (HighBytes > At.High.size()) {
        const TBytes A =
            THash_SHA256().ComputeHash(std::span<const uint8_t>(FCounterBlock.data(), HighBytes));
        const TBytes B = THash_SHA256().ComputeHash(Next);
        std::copy_n(A.begin(), At.High.size(), At.High.begin());
        std::copy_n(B.begin(), NextHigh.size(), NextHigh.begin());
        return;
    }
    std::copy_n(FCounterBlock.begin(), HighBytes, At.High.begin());
    std::copy(Next.begin(), Next.end(), NextHigh.begin());
}

void TSymmetricAlgorithm::RunBlocks(uint8_t* Data, size_t Count, bool Encoding) {
    const size_t BL = size_t(FBlockLength);
    const size_t Whole = Count / BL, Rest = Count % BL;
    // A block cipher cannot restore a partial block here: refuse it rather than
    // produce data that never decrypts.
    if (Rest != 0 && GetOutputBlockSize() != 1)
        throw Exception(Format(SPartialBlock, {ClassName(), FBlockLength}));
    if (Encoding)
        EncodeBlocks(Data, Whole);
    else
        DecodeBlocks(Data, Whole);
    if (Rest != 0) {
        uint8_t* Tail = Data + Whole * BL;
        // Encode gets a full block of room in Scratch, because only Rest bytes remain in the
        // caller's buffer. Both directions use Encode here, which suits a cipher whose Encode
        // undoes itself.
        std::copy_n(Tail, Rest, Scratch());
        Encode(Scratch(), 0, Rest);
        std::copy_n(Scratch(), Rest, Tail);
    }
}

void TSymmetricAlgorithm::RunChainEncode(uint8_t* Data, size_t Count) {
    const size_t BL = size_t(FBlockLength);
    const size_t Whole = Count / BL, Rest = Count % BL;
    EncodeChain(Data, Whole);
    // The tail keeps its length by being masked instead of padded: of 20 bytes with 16-byte
    // blocks, the last 4 are XORed with the start of the encrypted chaining value.
    if (Rest != 0) {
        FScratch = FChainBlock;
        Encode(Scratch(), 0, Rest);
        XORBuffers(Data + Whole * BL, 0, Scratch(), Rest);
        XORBuffers(Chain(), 0, Scratch(), BL);
    }
}

void TSymmetricAlgorithm::RunChainDecode(uint8_t* Data, size_t Count) {
    const size_t BL = size_t(FBlockLength);
    const size_t Whole = Count / BL, Rest = Count % BL;
    DecodeChain(Data, Whole);
    if (Rest != 0) {
        FScratch = FChainBlock;
        // Encode, not Decode: XOR with the same mask removes it, and the chaining value here
        // equals the encoder's, namely the last ciphertext block or the starting value.
        Encode(Scratch(), 0, Rest);
        XORBuffers(Data + Whole * BL, 0, Scratch(), Rest);
        XORBuffers(Chain(), 0, Scratch(), BL);
    }
}

// With 16-byte blocks, 4 bytes already used and 40 to process, 12 come from Scratch and the other
// 28 need two new blocks: one whole, one used for 12 bytes. FStreamUsed ends at 12.
void TSymmetricAlgorithm::RunCounter(uint8_t* Data, size_t Count, bool Encoding) {
    const size_t BL = size_t(FBlockLength);
    const size_t Left = FStreamUsed != 0 ? BL - FStreamUsed : 0;
    // New key-stream blocks, from the counter on; the block of the left-over bytes was
    // counted before.
    const uint64_t Blocks = Count > Left ? (Count - Left + BL - 1) / BL : 0;
    // Both checks come before any change, so a refusal leaves the data and the counter as they
    // were.
    CheckCounterRoom(Blocks);
    if (Encoding) GuardCounter(Blocks);
    size_t Done = 0;
    // Key stream left over from a partial block of the previous call.
    if (FStreamUsed != 0) {
        Done = std::min(BL - FStreamUsed, Count);
        XORBuffers(Data, 0, Scratch() + FStreamUsed, Done);
        // The remainder turns a fully used block into 0, which means nothing is left over.
        FStreamUsed = (FStreamUsed + Done) % BL;
    }
    const size_t Whole = (Count - Done) / BL;
    CounterBlocks(Data + Done, Whole);
    Done += Whole * BL;
    if (Done < Count) {
        FScratch = FCounterBlock;
        Encode(Scratch(), 0, 0);
        XORBuffers(Data + Done, 0, Scratch(), Count - Done);
        // The counter moves on at once although the block is only partly used; the rest of its key
        // stream stays in Scratch for the next call.
        IncVector();
        FStreamUsed = Count - Done;
    }
}

// The tag covers ciphertext, so CalcAAD runs after the XOR when encoding and before it when
// decoding. Unlike mode 2, the counter is stepped before each use, so its starting value encrypts
// no data.
void TSymmetricAlgorithm::RunAuthenticated(uint8_t* Data, size_t Count, bool Encoding) {
    const size_t BL = size_t(FBlockLength);
    const size_t Whole = Count / BL, Rest = Count % BL;
    PrepareAAD();
    if (Encoding)
        AuthEncodeBlocks(Data, Whole);
    else
        AuthDecodeBlocks(Data, Whole);
    if (Rest != 0) {
        uint8_t* Tail = Data + Whole * BL;
        if (!Encoding) CalcAAD(Tail, Rest);
        IncVector();
        FScratch = FCounterBlock;
        Encode(Scratch(), 0, 0);
        XORBuffers(Tail, 0, Scratch(), Rest);
        if (Encoding) CalcAAD(Tail, Rest);
    }
    EmitAAD(Count);
    // Encoding ends with the tag in FTagBlock. Decoding goes on to compare all 16 bytes, so an
    // empty or shortened ExpectedTag fails as well.
    if (Encoding) return;
    // No unauthenticated plaintext leaves here.
    if (ExpectedTag.size() != sizeof FTagBlock ||
        !ConstantTimeEqual(ExpectedTag.data(), FTagBlock, sizeof FTagBlock)) {
        // The plaintext was written before the tag was known, so the whole buffer is cleared.
        SecureZero(Data, Count);
        throw Exception(SDataCorrupt);
    }
}

void TSymmetricAlgorithm::EncodeBlocks(uint8_t* Data, size_t Blocks) {
    // Encode takes its position in 32-bit words: with 16-byte blocks, block 3 is at word 12, which
    // is byte 48.
    for (size_t I = 0; I < Blocks; ++I)
        Encode(Data, I * size_t(FBlockLength) / 4, 0);
}

void TSymmetricAlgorithm::DecodeBlocks(uint8_t* Data, size_t Blocks) {
    for (size_t I = 0; I < Blocks; ++I)
        Decode(Data, I * size_t(FBlockLength) / 4, 0);
}

void TSymmetricAlgorithm::EncodeChain(uint8_t* Data, size_t Blocks) {
    const size_t BL = size_t(FBlockLength);
    for (size_t I = 0; I < Blocks; ++I, Data += BL) {
        XORBuffers(Data, 0, Chain(), BL);
        Encode(Data, 0, 0);
        // The ciphertext stays in the chain after the loop, which lets the next call continue the
        // message.
        std::copy_n(Data, BL, Chain());
    }
}

void TSymmetricAlgorithm::DecodeChain(uint8_t* Data, size_t Blocks) {
    const size_t BL = size_t(FBlockLength);
    for (size_t I = 0; I < Blocks; ++I, Data += BL) {
        // Decode overwrites the ciphertext in place, yet the next block needs it as chaining
        // value, so it is saved first.
        std::copy_n(Data, BL, Scratch());
        Decode(Data, 0, 0);
        XORBuffers(Data, 0, Chain(), BL);
        std::copy_n(Scratch(), BL, Chain());
    }
}

// An override must leave Scratch alone when Blocks is 0, because RunCounter may still have unused
// key stream there.
void TSymmetricAlgorithm::CounterBlocks(uint8_t* Data, size_t Blocks) {
    const size_t BL = size_t(FBlockLength);
    for (size_t I = 0; I < Blocks; ++I, Data += BL) {
        FScratch = FCounterBlock;
        Encode(Scratch(), 0, 0);
        XORBuffers(Data, 0, Scratch(), BL);
        IncVector();
    }
}

void TSymmetricAlgorithm::AuthEncodeBlocks(uint8_t* Data, size_t Blocks) {
    const size_t BL = size_t(FBlockLength);
    for (size_t I = 0; I < Blocks; ++I, Data += BL) {
        IncVector();
        FScratch = FCounterBlock;
        Encode(Scratch(), 0, 0);
        XORBuffers(Data, 0, Scratch(), BL);
        CalcAAD(Data, BL);
    }
}

void TSymmetricAlgorithm::AuthDecodeBlocks(uint8_t* Data, size_t Blocks) {
    const size_t BL = size_t(FBlockLength);
    for (size_t I = 0; I < Blocks; ++I, Data += BL) {
        // Must precede the XOR, which replaces the ciphertext the tag is computed over.
        CalcAAD(Data, BL);
        IncVector();
        FScratch = FCounterBlock;
        Encode(Scratch(), 0, 0);
        XORBuffers(Data, 0, Scratch(), BL);
    }
}

} // namespace zemfa
