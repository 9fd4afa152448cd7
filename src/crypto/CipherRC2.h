// RC2 (RFC 2268) with an effective key length apart from the key length.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

class TCipher_RC2 : public TSymmetricAlgorithm {
public:
    TCipher_RC2();
    ~TCipher_RC2() override;

    TCipherContext GetContext() const override;
    // With EffectiveKeySize 0 the first key's length in bits becomes the effective size.
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;
    int32_t EffectiveKeySize() const { return FEffectiveKeySize; }
    // Bits, 1 to 1024; applies from the next key.
    void SetEffectiveKeySize(int32_t Bits);

protected:
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;

private:
    int32_t FEffectiveKeySize = 0;
};

} // namespace zemfa
