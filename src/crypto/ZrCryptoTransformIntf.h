// The two interfaces through which the framework drives ciphers and hashes.
#pragma once

#include <cstdint>
#include <string_view>

namespace zemfa {

class ICryptoTransform {
public:
    static constexpr std::string_view IID = "{AE5FFE08-1D09-4452-91C8-122B05513FEB}";
    virtual ~ICryptoTransform() = default;
    virtual void TransformBlock(uint8_t* Buffer, int32_t Offset, int32_t Count) = 0;
    virtual int32_t TransformBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count,
                                   uint8_t* Output, int32_t OutputOffset) = 0;
    virtual void TransformFinalBlock(uint8_t* Buffer, int32_t Offset, int32_t Count) = 0;
    virtual void SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) = 0;
    virtual int32_t GetOutputBlockSize() const = 0;
};

// A hash fed in pieces: Initialize starts a message, TransformBlock feeds bytes,
// TransformFinalBlock finishes and leaves the digest as the hash value.
class IHashTransform {
public:
    static constexpr std::string_view IID = "{2FA7F01B-FBAF-4357-A302-596DA966CD45}";
    virtual ~IHashTransform() = default;
    virtual void Initialize() = 0;
    virtual int32_t TransformBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count,
                                   uint8_t* Output, int32_t OutputOffset) = 0;
    virtual void TransformFinalBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count) = 0;
};

} // namespace zemfa
