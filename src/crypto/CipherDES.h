// DES (FIPS 46-3) and Triple DES, encrypt-decrypt-encrypt (SP 800-67).
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

class TCipher_1DES : public TSymmetricAlgorithm {
public:
    TCipher_1DES();
    ~TCipher_1DES() override;

    TCipherContext GetContext() const override;
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;

    // The 32-word schedule of the eight key bytes at Key + Offset, written at
    // Schedule + WordOffset words; reversed for decryption. Parity bits are ignored.
    static void MakeKey(const uint8_t* Key, size_t Offset, uint32_t* Schedule, size_t WordOffset,
                        bool Reverse);
    // One DES transformation of the block at Data + 4 * WordIndex with Schedule.
    static void DES_Func(uint8_t* Data, size_t WordIndex, const uint32_t* Schedule);

protected:
    explicit TCipher_1DES(const TCipherContext& Context);
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;
};

class TCipher_3DES : public TCipher_1DES {
public:
    TCipher_3DES();

    TCipherContext GetContext() const override;
    // K1 = bytes 0-7, K2 = bytes 8-15, K3 = bytes 16-23 or, for a 16-byte key, K1.
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;

protected:
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;
};

} // namespace zemfa
