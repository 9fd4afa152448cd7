// The framework's hash base: a message is fed in pieces and finished into a digest.
#pragma once

#include "rtl/SysUtils.h"

#include <memory>
#include <span>

namespace zemfa {

inline constexpr const char* SInvalidInputArgs = "Invalid input arguments";

class THashAlgorithm : public TObject {
public:
    ~THashAlgorithm() override;
    THashAlgorithm(const THashAlgorithm&) = delete;
    THashAlgorithm& operator=(const THashAlgorithm&) = delete;

    // Starts a new message.
    virtual void Initialize() = 0;
    // Digest size in bytes.
    virtual int32_t Get_HashSize() const = 0;
    int32_t GetHashSize() const { return Get_HashSize(); }
    // Input block size in bytes (what HMAC pads the key to).
    virtual int32_t Get_BlockSize() const = 0;

    // Hash of Buffer as a whole message; the object is ready for the next one.
    TBytes ComputeHash(std::span<const uint8_t> Buffer);
    // Feeds Count bytes; copies them to Output when it is given. Returns Count.
    int32_t TransformBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count,
                           uint8_t* Output, int32_t OutputOffset);
    // Feeds the last Count bytes and finishes: the digest becomes Hash(). Returns
    // the bytes fed.
    TBytes TransformFinalBlock(const uint8_t* Input, int32_t InputOffset, int32_t Count);
    // Digest of the last finished message.
    const TBytes& Hash() const { return FHashValue; }
    // 0 between messages, 1 while one is being fed.
    int32_t State() const { return FState; }

protected:
    THashAlgorithm() = default;
    virtual void HashCore(const uint8_t* Data, int32_t Offset, int32_t Count) = 0;
    virtual TBytes HashFinal() = 0;
    void SetState(int32_t Value) { FState = Value; }

private:
    static void CheckRange(const uint8_t* Data, int32_t Offset, int32_t Count);

    TBytes FHashValue;
    int32_t FState = 0;
};

// A hash class reference: makes a new object of the class.
using THashAlgorithmClass = std::unique_ptr<THashAlgorithm> (*)();

template <class T> std::unique_ptr<THashAlgorithm> HashClassOf() {
    return std::make_unique<T>();
}

} // namespace zemfa
