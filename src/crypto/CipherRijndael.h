// AES (FIPS 197) with GCM (SP 800-38D) in mode 3.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

// The ways of running AES, slowest first: the tables; AES-NI and PCLMULQDQ; GCM also with
// VAES and VPCLMULQDQ on 512-bit registers.
enum class TAesPath : uint8_t { Tables, AesNI, Wide };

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

    // A key takes the fastest path that the processor has, up to the limit in force when
    // it is installed (tests compare every path); switching the hardware off is the limit
    // Tables, on is Wide.
    static TAesPath BestPath();
    static void SetPathLimit(TAesPath Limit);
    static bool HardwareSupported();
    static void SetHardwareEnabled(bool Enabled);
    static bool HardwareEnabled();
    TAesPath Path() const { return FPath; }
    bool UsesHardware() const { return FPath != TAesPath::Tables; }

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
    // GCM over whole blocks on AES-NI or wider.
    void HardwareGcm(uint8_t* Data, size_t Blocks, bool Encrypt);
    void MakeJ0(const uint8_t* IV, size_t Count);

    int32_t FRounds = 0;
    uint8_t FGHASH[16] = {};
    // Multiples of H for the 4-bit table method, as high and low 64-bit halves.
    uint64_t FGcmHL[16] = {};
    uint64_t FGcmHH[16] = {};
    TAesPath FPath = TAesPath::Tables;
    bool FHaveH = false;
    // Round keys in byte order for AES-NI: encryption, then decryption; H to H^4, and
    // H^16 down to H for the steps of GCM.
    alignas(16) uint8_t FHwKeys[2][15 * 16] = {};
    alignas(16) uint8_t FHwPowers[64] = {};
    alignas(64) uint8_t FWidePowers[256] = {};
};

} // namespace zemfa
