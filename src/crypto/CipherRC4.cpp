/*
 * Produces the RC4 key stream and XORs it over the data, so encryption and decryption are one
 * operation. Init shuffles a 256-byte table by the key and stores it twice in the context: a
 * working half, which Stream alters with each byte, and a saved half, from which Done restarts the
 * stream. FI and FJ belong to the working half and must move with it.
 */
#include "crypto/CipherRC4.h"

#include "crypto/ZrDECUtil.h"

#include <algorithm>

namespace zemfa {

// What GetContext reports: block, context, key bits min / max / step.
constexpr TCipherContext RC4Context{32, 512, 40, 2048, 8};

TCipher_RC4::TCipher_RC4() : TSymmetricAlgorithm(RC4Context) {}

TCipher_RC4::~TCipher_RC4() {
    TCipher_RC4::Protect();
}

TCipherContext TCipher_RC4::GetContext() const {
    return RC4Context;
}

void TCipher_RC4::Protect() {
    TSymmetricAlgorithm::Protect();
    FI = FJ = FSI = FSJ = 0;
}

void TCipher_RC4::CheckMode(uint8_t Mode) const {
    // Mode 3 would give a tag that authenticates nothing.
    if (Mode == cmGCM) throw Exception(Format("%s has no authenticated mode", {ClassName()}));
    TSymmetricAlgorithm::CheckMode(Mode);
}

void TCipher_RC4::Init(std::span<const uint8_t> Key, const uint8_t* IV) {
    InitBegin(Key);
    FI = FJ = 0;
    uint8_t Table[256];
    for (int I = 0; I < 256; ++I)
        Table[I] = uint8_t(I);
    uint8_t J = 0;
    for (size_t I = 0; I < 256; ++I) {
        // A short key repeats: with 5 bytes, step 7 uses Key[2]. The cast keeps J modulo 256.
        J = uint8_t(J + Table[I] + Key[I % Key.size()]);
        std::swap(Table[I], Table[J]);
    }
    // As in the original: the IV step runs on the still-empty table.
    InitEnd(IV);
    std::copy_n(Table, 256, ContextBytes());
    std::copy_n(Table, 256, ContextBytes() + 256);
    // Taken after InitEnd, so Done returns to the indices as that call left them.
    FSI = FI;
    FSJ = FJ;
    SecureZero(Table, sizeof Table);
}

void TCipher_RC4::Done() {
    TSymmetricAlgorithm::Done();
    FI = FSI;
    FJ = FSJ;
    std::copy_n(ContextBytes() + 256, 256, ContextBytes());
}

void TCipher_RC4::Stream(uint8_t* Data, size_t Count) {
    uint8_t* S = ContextBytes();
    uint8_t I = FI, J = FJ;
    for (size_t N = 0; N < Count; ++N) {
        I = uint8_t(I + 1);
        const uint8_t A = S[I];
        J = uint8_t(J + A);
        const uint8_t B = S[J];
        S[I] = B;
        S[J] = A;
        // The swap does not change the sum A + B, so the values read before it still serve.
        Data[N] ^= S[uint8_t(A + B)];
    }
    FI = I;
    FJ = J;
}

void TCipher_RC4::Encode(uint8_t* Data, size_t WordIndex, size_t Count) {
    // A multiple of 256, 0 included, stands for one block of 32 bytes.
    Count %= 256;
    Stream(Data + 4 * WordIndex, Count == 0 ? size_t(BlockLength()) : Count);
}

void TCipher_RC4::Decode(uint8_t* Data, size_t WordIndex, size_t Count) {
    Encode(Data, WordIndex, Count);
}

void TCipher_RC4::EncodeBlocks(uint8_t* Data, size_t Blocks) {
    Stream(Data, Blocks * size_t(BlockLength()));
}

void TCipher_RC4::DecodeBlocks(uint8_t* Data, size_t Blocks) {
    Stream(Data, Blocks * size_t(BlockLength()));
}

} // namespace zemfa
