// AES-NI and PCLMULQDQ paths of AES and GHASH. Call only when Available() is true.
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

} // namespace zemfa::aesni
