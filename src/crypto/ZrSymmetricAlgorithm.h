// The cipher base: key sizes, IV and chaining state, and the mode engines that run a
// cipher over a buffer of any length.
#pragma once

#include "crypto/ZrCryptoTransformIntf.h"
#include "crypto/ZrNonceHistory.h"
#include "rtl/SysUtils.h"

#include <functional>
#include <span>
#include <vector>

namespace zemfa {

// Legal key lengths in bits: MinBits, MinBits + StepBits, ... up to MaxBits.
class TKeySizes : public TObject {
public:
    int32_t MaxBits = 0;
    int32_t MinBits = 0;
    int32_t StepBits = 0;
};

// What a cipher reports about itself (GetContext).
struct TCipherContext {
    int32_t BlockLength;
    int32_t ContextSize;
    int32_t MinBits;
    int32_t MaxBits;
    int32_t StepBits;
};

// Mode numbers of SetMode.
inline constexpr uint8_t cmECB = 0;
inline constexpr uint8_t cmCBC = 1;
inline constexpr uint8_t cmCTR = 2;
inline constexpr uint8_t cmGCM = 3;

inline constexpr const char* SInvalidKeySize =
    "Length from Encryption key is invalid.\r\nKeysize for %s must be %d-%d bytes";
inline constexpr const char* SNotInitialized = "%s is not initialized. Set Key first";
inline constexpr const char* SInvalidIV = "Invalid Initialization Vector";
inline constexpr const char* SGCMBlockSize =
    "GCM supports only symmetric block ciphers whose block size is 128 bits";
inline constexpr const char* SDataCorrupt = "Encrypted data is corrupt";
inline constexpr const char* SNonceReused =
    "%s: this key and IV have already encrypted a message; set a new IV first";
inline constexpr const char* SCounterReused =
    "%s: this key has already encrypted with counter blocks of this IV's range; set an IV "
    "whose counter blocks are unused";
// Arguments: the class name, the number of messages.
inline constexpr const char* SNonceHistoryFull =
    "%s: this key has encrypted %d messages in counter or GCM mode, as many as are remembered "
    "to keep nonces from repeating; set a new key";
inline constexpr const char* SKeyHistoryForgotten =
    "%s: this key's nonces were forgotten to make room for those of later keys, so it "
    "encrypts no more in counter or GCM mode; set a new key";
inline constexpr const char* SPartialBlock =
    "%s: block-by-block mode needs data whose length is a multiple of %d bytes";
inline constexpr const char* SMessageTooLong = "%s: the message is too long for this mode";
inline constexpr const char* SCounterExhausted =
    "%s: the block counter for this IV is used up; set a new IV";
inline constexpr const char* SNoTransformHandler = "No transform handler is set";

using TTransformHandler = std::function<void(const uint8_t* Input, int32_t InputOffset,
                                             int32_t Count, uint8_t* Output, int32_t OutputOffset)>;

class TSymmetricAlgorithm : public TObject, public ICryptoTransform {
public:
    ~TSymmetricAlgorithm() override;
    TSymmetricAlgorithm(const TSymmetricAlgorithm&) = delete;
    TSymmetricAlgorithm& operator=(const TSymmetricAlgorithm&) = delete;

    // ICryptoTransform: methods 1 to 3 forward to TransformHandler.
    void TransformBlock(uint8_t* Buffer, int32_t Offset, int32_t Count) override;
    int32_t TransformBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count,
                           uint8_t* Output, int32_t OutputOffset) override;
    void TransformFinalBlock(uint8_t* Buffer, int32_t Offset, int32_t Count) override;
    void SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) override;
    int32_t GetOutputBlockSize() const override { return FBlockLength; }

    TTransformHandler TransformHandler;
    // Additional authenticated data of mode 3 and the tag that decoding must reproduce.
    TBytes AssociatedData;
    TBytes ExpectedTag;

    // Installs a key; an IV set before (Set_IV) stays in force.
    void SetKey(std::span<const uint8_t> Key);
    void Set_IV(std::span<const uint8_t> IV);
    void SetMode(uint8_t Mode);
    uint8_t ChainMode() const { return FChainMode; }
    uint8_t PadMode() const { return FPadMode; }

    // Output has the input's length in every mode. Source and Dest may be the same.
    // Mode 0 needs whole blocks for a block cipher. Modes 1 and 2 stream: later calls
    // continue the chaining value or the key stream (mode 1 in whole blocks, mode 2 in
    // pieces of any size). Each mode-3 call is one message, its tag left in TagBlock;
    // decoding zeroes Data and raises "Encrypted data is corrupt" unless ExpectedTag
    // matches. Encoding in modes 2 and 3 refuses a key and IV that already encrypted a
    // message.
    void EncodeBuffer(const uint8_t* Source, uint8_t* Dest, size_t Count);
    void DecodeBuffer(const uint8_t* Source, uint8_t* Dest, size_t Count);
    void EncodeInPlace(uint8_t* Data, size_t Count);
    void DecodeInPlace(uint8_t* Data, size_t Count);

    bool IsLegalKeySize(int32_t Bits) const;
    // Ends a message: chaining restarts from the IV; counters run on.
    virtual void Done();
    // Forgets the key and wipes all key-dependent state.
    virtual void Protect();
    virtual void GenerateIV();
    virtual void GenerateKey();
    // Key schedule; IV null uses the encryption of the zero block.
    virtual void Init(std::span<const uint8_t> Key, const uint8_t* IV) = 0;
    virtual TCipherContext GetContext() const = 0;

    const TKeySizes& KeySizeRange() const { return FKeySizeRange; }
    bool IsKeyed() const { return FIsKeyed; }
    int32_t KeyLength() const { return FKeyLength; }
    int32_t BlockLength() const { return FBlockLength; }
    int32_t ContextSize() const { return FContextSize; }
    std::span<const uint8_t> CounterBlock() const { return FCounterBlock; }
    std::span<const uint8_t> ChainBlock() const { return FChainBlock; }
    std::span<const uint8_t, 16> TagBlock() const {
        return std::span<const uint8_t, 16>(FTagBlock);
    }

protected:
    explicit TSymmetricAlgorithm(const TCipherContext& Context);

    virtual void IncVector();
    virtual void InitAEAD() {}
    virtual void PrepareAAD() {}
    virtual void CalcAAD(const uint8_t* /*Data*/, size_t /*Count*/) {}
    virtual void EmitAAD(uint64_t /*TotalLength*/) {}
    // One block at Data + 4 * WordIndex in place; Count > 0 when only that many bytes
    // of the block are used.
    virtual void Encode(uint8_t* Data, size_t WordIndex, size_t Count) = 0;
    virtual void Decode(uint8_t* Data, size_t WordIndex, size_t Count) = 0;

    // Whole-block loops of the engines; a cipher with a faster path overrides them.
    virtual void EncodeBlocks(uint8_t* Data, size_t Blocks);
    virtual void DecodeBlocks(uint8_t* Data, size_t Blocks);
    virtual void EncodeChain(uint8_t* Data, size_t Blocks);
    virtual void DecodeChain(uint8_t* Data, size_t Blocks);
    virtual void CounterBlocks(uint8_t* Data, size_t Blocks);
    virtual void AuthEncodeBlocks(uint8_t* Data, size_t Blocks);
    virtual void AuthDecodeBlocks(uint8_t* Data, size_t Blocks);
    // Raises when the cipher cannot run in Mode.
    virtual void CheckMode(uint8_t Mode) const;
    // The part of the state that must not repeat between two encryptions in mode 3
    // under one key.
    virtual std::span<const uint8_t> NonceState() const { return FCounterBlock; }
    // Where the counter of mode 2 stands, and what its fixed part becomes when the
    // counted part carries over; the base counts in the block's last eight bytes (seven
    // for 8-byte blocks) with carry into the others up to byte 1.
    virtual void CounterPosition(TCounterPosition& At, std::array<uint8_t, 16>& NextHigh) const;
    // Raises when the counter cannot give Blocks more key-stream blocks in mode 2
    // without coming round to a value already used.
    virtual void CheckCounterRoom(uint64_t /*Blocks*/) const {}
    // The longest message of one mode-3 run.
    virtual uint64_t MaxAuthLength() const { return UINT64_MAX; }
    // For SetIV overrides: keeps the caller's IV and starts a new message.
    void RememberIV(const uint8_t* Buffer, size_t Count);
    void ResetStream();
    // Re-applies the caller's last IV (after a key change or a switch into or out of
    // mode 3), so that key, IV and mode may be set in any order.
    void ReapplyIV();
    bool HasCallerIV() const { return !FCallerIV.empty(); }

    // Forgets the old key; raises the key-size message for an illegal length. Takes the
    // key itself so that the nonce guard knows whether the key changed.
    void InitBegin(std::span<const uint8_t> Key);
    void InitEnd(const uint8_t* IV);
    [[noreturn]] void RaiseWithClassName(const char* Message) const;

    uint8_t* ContextBytes() { return reinterpret_cast<uint8_t*>(FContext.data()); }
    uint32_t* ContextWords() { return FContext.data(); }
    const uint32_t* ContextWords() const { return FContext.data(); }
    uint8_t* Counter() { return FCounterBlock.data(); }
    uint8_t* Chain() { return FChainBlock.data(); }
    uint8_t* Scratch() { return FScratch.data(); }
    uint8_t* Tag() { return FTagBlock; }

private:
    void RunCounter(uint8_t* Data, size_t Count, bool Encoding);
    void RunChainEncode(uint8_t* Data, size_t Count);
    void RunChainDecode(uint8_t* Data, size_t Count);
    void RunBlocks(uint8_t* Data, size_t Count, bool Encoding);
    void RunAuthenticated(uint8_t* Data, size_t Count, bool Encoding);
    void CheckKeyed() const;
    void GuardNonce();
    void GuardCounter(uint64_t Blocks);
    [[noreturn]] void RaiseHistoryFull() const;

    uint8_t FChainMode = cmCBC;
    uint8_t FPadMode = 0;
    TKeySizes FKeySizeRange;
    bool FIsKeyed = false;
    int32_t FContextSize;
    int32_t FKeyLength;
    int32_t FBlockLength;
    std::vector<uint32_t> FContext;
    std::vector<uint8_t> FChainBlock;
    std::vector<uint8_t> FScratch;
    std::vector<uint8_t> FCounterBlock;
    uint8_t FTagBlock[16] = {};
    // Key stream bytes of Scratch already used by mode 2 (0: none left over).
    size_t FStreamUsed = 0;
    // The IV bytes the caller set last; kept so that a later key or mode change applies
    // them again.
    TBytes FCallerIV;
    // What the current key has encrypted in modes 2 and 3; kept while the same key is
    // set again.
    TKeyedNonceHistory FHistory;
    bool FEncodedSinceIV = false;
};

} // namespace zemfa
