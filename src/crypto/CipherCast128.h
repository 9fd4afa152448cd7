// CAST-128 (RFC 2144): 12 rounds for keys up to 80 bits, 16 above.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

// Plugs a block cipher into TSymmetricAlgorithm by overriding its key set-up and its block hooks;
// the round count sits in FRounds, which is 0 on construction and read through Rounds().
class TCipher_Cast128 : public TSymmetricAlgorithm {
public:
    TCipher_Cast128();
    ~TCipher_Cast128() override;

    TCipherContext GetContext() const override;
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;
    uint8_t Rounds() const { return FRounds; }

protected:
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;

private:
    uint8_t FRounds = 0;
};

} // namespace zemfa
