// AES (FIPS 197) with GCM (SP 800-38D) in mode 3.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

class TCipher_Rijndael : public TSymmetricAlgorithm {
public:
    TCipher_Rijndael();
    ~TCipher_Rijndael() override;

    TCipherContext GetContext() const override;
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;
    void SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) override;
    void Protect() override;
    // X := X * H in GF(2^128), X being 16 bytes.
    void GcmMulH(uint8_t* X) const;
    int32_t Rounds() const { return FRounds; }

    // AES-NI and PCLMULQDQ are used when the processor has them and they are not
    // switched off; the switch is read when a key is installed (tests compare both).
    static bool HardwareSupported();
    static void SetHardwareEnabled(bool Enabled);
    static bool HardwareEnabled();
    bool UsesHardware() const { return FUseHardware; }

protected:
    void IncVector() override;
    void InitAEAD() override;
    void PrepareAAD() override;
    void CalcAAD(const uint8_t* Data, size_t Count) override;
    void EmitAAD(uint64_t TotalLength) override;
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void EncodeBlocks(uint8_t* Data, size_t Blocks) override;
    void DecodeBlocks(uint8_t* Data, size_t Blocks) override;
    void EncodeChain(uint8_t* Data, size_t Blocks) override;
    void DecodeChain(uint8_t* Data, size_t Blocks) override;
    void CounterBlocks(uint8_t* Data, size_t Blocks) override;
    void AuthEncodeBlocks(uint8_t* Data, size_t Blocks) override;
    void AuthDecodeBlocks(uint8_t* Data, size_t Blocks) override;
    // inc32 leaves 2^32 - 2 blocks per message.
    uint64_t MaxAuthLength() const override { return ((uint64_t(1) << 32) - 2) * 16; }

private:
    void ExpandKey(std::span<const uint8_t> Key);
    void GhashData(const uint8_t* Data, size_t Blocks);
    void MakeJ0(const uint8_t* IV, size_t Count);

    int32_t FRounds = 0;
    uint8_t FGHASH[16] = {};
    // Multiples of H for the 4-bit table method, as high and low 64-bit halves.
    uint64_t FGcmHL[16] = {};
    uint64_t FGcmHH[16] = {};
    bool FUseHardware = false;
    bool FHaveH = false;
    // Round keys in byte order for AES-NI: encryption, then decryption; H to H^4.
    alignas(16) uint8_t FHwKeys[2][15 * 16] = {};
    alignas(16) uint8_t FHwPowers[64] = {};
};

} // namespace zemfa
