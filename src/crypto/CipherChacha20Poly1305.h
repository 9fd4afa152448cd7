// ChaCha20 (modes 2 and 3) with the AEAD construction ChaCha20-Poly1305 of RFC 8439
// in mode 3.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

// Poly1305 accumulator, multiplier and final pad; 44-bit limbs with 128-bit products,
// carries and the final selection without data-dependent branches.
struct TPoly1305Data {
    uint64_t h[3];
    uint64_t r[3];
    uint64_t r2[3]; // r^2, for two blocks per step
    uint64_t pad[2];
};

// Poly1305 (RFC 8439 2.5) over a 32-byte one-time key.
class TPoly1305 {
public:
    ~TPoly1305() { Wipe(); }
    void Start(const uint8_t* Key);
    // The plain MAC: bytes in any pieces; Final pads the last block as the RFC says.
    void Update(const uint8_t* Data, size_t Count);
    // The AEAD form: a partial block is padded with zeros to 16 bytes and processed as
    // a whole one. Not mixed with Update within one message.
    void UpdatePadded(const uint8_t* Data, size_t Count);
    void Final(uint8_t* Tag);
    void Wipe();

private:
    void Blocks(const uint8_t* Data, size_t Blocks, uint64_t HighBit);
    void MakePowers(bool Ifma);
    void DropPowers();

    TPoly1305Data FData{};
    uint8_t FBuffer[16] = {};
    size_t FBuffered = 0;
    // r^8 to r^1 for the vector code, in 26-bit limbs (AVX-512) or in the 44-bit limbs of
    // FData (IFMA, with r^16 in FStep), made when a message first needs them and wiped
    // only then: short messages pay for neither.
    uint64_t FPowers[5][8] = {};
    uint64_t FStep[3] = {};
    bool FHavePowers = false;
};

class TCipher_Chacha20Poly1305 : public TSymmetricAlgorithm {
public:
    // Starts in mode 2: the block modes do not apply to a key stream.
    TCipher_Chacha20Poly1305();
    ~TCipher_Chacha20Poly1305() override;

    TCipherContext GetContext() const override;
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;
    // The first 12 bytes become the nonce; the block counter stays.
    void SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) override;
    void Protect() override;

    // The ChaCha20 block function (RFC 8439 2.3) of State into Out.
    static void Block(const uint32_t* State, uint8_t* Out);

protected:
    void IncVector() override;
    void PrepareAAD() override;
    void CalcAAD(const uint8_t* Data, size_t Count) override;
    void EmitAAD(uint64_t TotalLength) override;
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void CounterBlocks(uint8_t* Data, size_t Blocks) override;
    void AuthEncodeBlocks(uint8_t* Data, size_t Blocks) override;
    void AuthDecodeBlocks(uint8_t* Data, size_t Blocks) override;
    void CheckMode(uint8_t Mode) const override;
    std::span<const uint8_t> NonceState() const override;
    void CounterPosition(TCounterPosition& At, std::array<uint8_t, 16>& NextHigh) const override;
    // The 32-bit block counter starts at 1 for the message.
    void CheckCounterRoom(uint64_t Blocks) const override;
    uint64_t MaxAuthLength() const override { return ((uint64_t(1) << 32) - 1) * 64; }

private:
    void StreamBlocks(uint8_t* Data, size_t Blocks, bool PreIncrement);
    // Makes the MAC key and passes the associated data; returns the blocks of Data it
    // encoded or decoded on the way.
    size_t StartMessage(uint8_t* Data, size_t Blocks, bool Encoding);

    TPoly1305 FPoly1305;
    // The 32-bit counter came round to 0 in mode 2: its key stream would repeat.
    bool FCounterSpent = false;
    // Mode 3: the message's MAC key is still to be made.
    bool FKeyPending = false;
};

} // namespace zemfa
