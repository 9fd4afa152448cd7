// Blowfish with big-endian blocks, and the variant that reads blocks in platform
// (little-endian) order and offers the salted key schedule of bcrypt.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

class TCipher_Blowfish : public TSymmetricAlgorithm {
public:
    TCipher_Blowfish();
    ~TCipher_Blowfish() override;

    TCipherContext GetContext() const override;
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;

protected:
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;

    void LoadTables();
    // P XORed with the key bytes taken cyclically; then the 521 encryptions that
    // replace P and the S-boxes, each input XORed with the next salt words (if any).
    void ExpandKey(std::span<const uint8_t> Key, std::span<const uint32_t> Salt);
    void EncryptWords(uint32_t& L, uint32_t& R) const;
    void DecryptWords(uint32_t& L, uint32_t& R) const;

private:
    uint32_t F(uint32_t X) const;
};

class TCipher_BlowfishLE : public TCipher_Blowfish {
public:
    TCipher_BlowfishLE() = default;

    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;
    // One key expansion on the current state: no tables loaded, no IV installed.
    void InitEx(std::span<const uint8_t> Key);
    // The salted expansion of bcrypt; an unkeyed object loads the tables first and
    // is keyed afterwards. The salt is read as big-endian words.
    void InitEx(std::span<const uint8_t> Key, std::span<const uint8_t> Salt);

protected:
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;
};

} // namespace zemfa
