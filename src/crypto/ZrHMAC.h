// HMAC (RFC 2104) over any hash class of the framework.
#pragma once

#include "framework/ZrHashAlgorithm.h"

namespace zemfa {

class TKeyedHashAlgorithm : public THashAlgorithm {
public:
    ~TKeyedHashAlgorithm() override;

protected:
    TKeyedHashAlgorithm() = default;
    TBytes FKeyValue;
};

class THMAC : public TKeyedHashAlgorithm {
public:
    // Raises SInvalidInputArgs for a null hash class.
    THMAC(THashAlgorithmClass HashClass, std::span<const uint8_t> Key);
    ~THMAC() override;

    void Initialize() override;
    int32_t Get_HashSize() const override;
    int32_t Get_BlockSize() const override { return FBlockSize; }

protected:
    void HashCore(const uint8_t* Data, int32_t Offset, int32_t Count) override;
    TBytes HashFinal() override;

private:
    void StartMessage();

    std::unique_ptr<THashAlgorithm> FHashAlgorithm;
    bool FIsHashing = false;
    TBytes FPadded36;
    TBytes FPadded5C;
    int32_t FBlockSize = 0;
};

} // namespace zemfa
