// AES-NI and PCLMULQDQ paths of AES and GHASH, and GCM with VAES and VPCLMULQDQ. Call the
// former only when Supported() is true, the latter when WideSupported() is.
// Round keys are in FIPS 197 byte order, 16 bytes per round.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zemfa::aesni {

// The processor has AES-NI, PCLMULQDQ and SSSE3.
bool Supported();

void MakeDecryptionKeys(const uint8_t* EncKeys, uint8_t* DecKeys, int Rounds);
void EncryptBlocks(const uint8_t* Keys, int Rounds, uint8_t* Data, size_t Blocks);
void DecryptBlocks(const uint8_t* DecKeys, int Rounds, uint8_t* Data, size_t Blocks);
void EncryptChain(const uint8_t* Keys, int Rounds, uint8_t* Data, size_t Blocks, uint8_t* Chain);
void DecryptChain(const uint8_t* DecKeys, int Rounds, uint8_t* Data, size_t Blocks, uint8_t* Chain);
// XORs the key stream of Blocks counter blocks into Data. The counter advances after
// each block (Inc32: its last 32 bits only; otherwise bytes 15 down to 1) and before
// each block when PreIncrement is set.
void CounterXor(const uint8_t* Keys, int Rounds, uint8_t* Counter, uint8_t* Data, size_t Blocks,
                bool Inc32, bool PreIncrement);

// GHASH. Powers holds H, H^2, H^3, H^4 in the form GhashMultiply uses (64 bytes).
void GhashPowers(const uint8_t* H, uint8_t* Powers);
// X := (X xor block) * H for each of Blocks 16-byte blocks of Data.
void GhashBlocks(const uint8_t* Powers, uint8_t* X, const uint8_t* Data, size_t Blocks);

// GCM over Blocks whole blocks of Data in place, a multiple of the step: the key stream
// of the counter blocks after Counter (inc32) XORed in, and GHASH X taken over the
// ciphertext. Counter is left at the last block used. Wide holds H^16 down to H (256
// bytes), made by GhashPowersWide from the Powers of GhashPowers.
constexpr size_t WideBlocks = 16;
void GhashPowersWide(const uint8_t* Powers, uint8_t* Wide);
// Steps of eight blocks.
void GcmEight(const uint8_t* Keys, int Rounds, const uint8_t* Wide, uint8_t* Counter, uint8_t* X,
              uint8_t* Data, size_t Blocks, bool Encrypt);

// The processor has VAES, VPCLMULQDQ and AVX-512 F, BW and VL besides.
bool WideSupported();
// Steps of WideBlocks blocks.
void GcmWide(const uint8_t* Keys, int Rounds, const uint8_t* Wide, uint8_t* Counter, uint8_t* X,
             uint8_t* Data, size_t Blocks, bool Encrypt);

} // namespace zemfa::aesni
