/*
 * Computes a keyed digest by running one hash object twice: over the inner pad and the message,
 * then over the outer pad and the first digest. The constructor turns the key into both pads, so
 * later messages reuse them. The inner pad is fed lazily, when the first data or the final call
 * arrives.
 */
#include "crypto/ZrHMAC.h"

#include "crypto/ZrDECUtil.h"

namespace zemfa {

TKeyedHashAlgorithm::~TKeyedHashAlgorithm() {
    SecureZero(FKeyValue.data(), FKeyValue.size());
}

THMAC::THMAC(THashAlgorithmClass HashClass, std::span<const uint8_t> Key) {
    if (HashClass == nullptr) throw EArgumentException(SInvalidInputArgs);
    FHashAlgorithm = HashClass();
    if (!FHashAlgorithm) throw EArgumentException(SInvalidInputArgs);
    // The pad length is the hash's input block, which the digest length does not
    // always tell (SHA-512/256 has a 32-byte digest on 128-byte blocks).
    FBlockSize = FHashAlgorithm->Get_BlockSize();
    if (FBlockSize <= 0) throw EArgumentException(SInvalidInputArgs);
    FKeyValue.assign(Key.begin(), Key.end());
    TBytes Block = FKeyValue;
    // A key of exactly one block is used unhashed. With SHA-256, a 200-byte key becomes its
    // 32-byte digest plus 32 zero bytes.
    if (Block.size() > size_t(FBlockSize)) {
        FHashAlgorithm->Initialize();
        Block = FHashAlgorithm->ComputeHash(FKeyValue);
    }
    Block.resize(size_t(FBlockSize), 0);
    FPadded36.resize(Block.size());
    FPadded5C.resize(Block.size());
    for (size_t I = 0; I < Block.size(); ++I) {
        FPadded36[I] = Block[I] ^ 0x36;
        FPadded5C[I] = Block[I] ^ 0x5C;
    }
    SecureZero(Block.data(), Block.size());
    THMAC::Initialize();
}

// Each pad is the key block XORed with a constant, so it reveals the key and is wiped like it.
THMAC::~THMAC() {
    SecureZero(FPadded36.data(), FPadded36.size());
    SecureZero(FPadded5C.data(), FPadded5C.size());
}

void THMAC::Initialize() {
    FHashAlgorithm->Initialize();
    FIsHashing = false;
    SetState(0);
}

int32_t THMAC::Get_HashSize() const {
    return FHashAlgorithm->Get_HashSize();
}

void THMAC::StartMessage() {
    // The flag keeps the inner pad to one feeding per message, however many pieces arrive.
    if (FIsHashing) return;
    FHashAlgorithm->TransformBlock(FPadded36.data(), 0, int32_t(FPadded36.size()), nullptr, 0);
    FIsHashing = true;
}

void THMAC::HashCore(const uint8_t* Data, int32_t Offset, int32_t Count) {
    StartMessage();
    if (Count > 0) FHashAlgorithm->TransformBlock(Data, Offset, Count, nullptr, 0);
}

TBytes THMAC::HashFinal() {
    // An empty message still gets the inner pad.
    StartMessage();
    FHashAlgorithm->TransformFinalBlock(nullptr, 0, 0);
    // The inner digest is copied out before Initialize resets the same hash object for the outer
    // pass.
    TBytes Inner = FHashAlgorithm->Hash();
    FHashAlgorithm->Initialize();
    FHashAlgorithm->TransformBlock(FPadded5C.data(), 0, int32_t(FPadded5C.size()), nullptr, 0);
    FHashAlgorithm->TransformFinalBlock(Inner.data(), 0, int32_t(Inner.size()));
    FIsHashing = false;
    return FHashAlgorithm->Hash();
}

} // namespace zemfa
