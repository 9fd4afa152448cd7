// RC4 on the block interface: a key stream XORed over the data.
#pragma once

#include "crypto/ZrSymmetricAlgorithm.h"

namespace zemfa {

class TCipher_RC4 : public TSymmetricAlgorithm {
public:
    TCipher_RC4();
    ~TCipher_RC4() override;

    TCipherContext GetContext() const override;
    void Init(std::span<const uint8_t> Key, const uint8_t* IV) override;
    // Restarts the key stream from its beginning.
    void Done() override;
    void Protect() override;
    int32_t GetOutputBlockSize() const override { return 1; }

protected:
    void Encode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void Decode(uint8_t* Data, size_t WordIndex, size_t Count) override;
    void EncodeBlocks(uint8_t* Data, size_t Blocks) override;
    void DecodeBlocks(uint8_t* Data, size_t Blocks) override;
    void CheckMode(uint8_t Mode) const override;

private:
    void Stream(uint8_t* Data, size_t Count);

    uint8_t FI = 0;
    uint8_t FJ = 0;
    uint8_t FSI = 0;
    uint8_t FSJ = 0;
};

} // namespace zemfa
