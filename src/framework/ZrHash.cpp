/*
 * Computes MD5 and the SHA digests over a shared block buffer. HashCore cuts the incoming bytes
 * into blocks and hands each to the derived class's Compress, which mixes it into that class's
 * FState; HashFinal adds the padding and has Digest turn the state into bytes. Initialize must run
 * before the next message, because HashFinal clears the buffer and counters but leaves FState as
 * it was. The constructors call it, and so do the base class's ComputeHash and TransformFinalBlock
 * when they finish. An object holds running state without a lock, so it serves one message at a
 * time.
 */
#include "framework/ZrHash.h"

#include "framework/ShaNI.h"

#include <algorithm>
#include <cstring>

namespace zemfa {

namespace {

// For all three rotations N must lie strictly between 0 and the word width: at 0 the opposite
// shift would be by the full width, which C++ leaves undefined.
inline uint32_t Rotl(uint32_t V, int N) {
    return (V << N) | (V >> (32 - N));
}
inline uint32_t Rotr(uint32_t V, int N) {
    return (V >> N) | (V << (32 - N));
}
inline uint64_t Rotr64(uint64_t V, int N) {
    return (V >> N) | (V << (64 - N));
}
// The loaders assemble words byte by byte, so the block may have any alignment and the result does
// not depend on the processor's byte order.
inline uint32_t LoadLE32(const uint8_t* P) {
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
inline uint32_t LoadBE32(const uint8_t* P) {
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}
inline uint64_t LoadBE64(const uint8_t* P) {
    return (uint64_t(LoadBE32(P)) << 32) | LoadBE32(P + 4);
}
// Appends the low Bytes bytes of V, highest first: 0x67452301 with Bytes 4 becomes 67 45 23 01.
void StoreBE(TBytes& Out, uint64_t V, int Bytes) {
    for (int I = Bytes - 1; I >= 0; --I)
        Out.push_back(uint8_t(V >> (8 * I)));
}

// RFC 1321: the integer parts of 2^32 * |sin(i)|.
constexpr uint32_t MD5_T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// The row is the round of 16 steps, the column the step modulo 4: step 17 takes row 1, column 1, a
// rotation by 9.
constexpr int MD5_Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// FIPS 180-4 4.2.2: the first 32 bits of the fractional parts of the cube roots of
// the first 64 primes.
constexpr uint32_t SHA256_H[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};
// FIPS 180-4 4.2.3 and 5.3.4, 5.3.5.
constexpr uint64_t SHA512_K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};
constexpr uint64_t SHA512_H[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};
constexpr uint64_t SHA384_H[8] = {
    0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL, 0x152fecd8f70e5939ULL,
    0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL, 0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL,
};

} // namespace

// ---- TBlockHash ----

TBlockHash::TBlockHash(int32_t BlockSize, bool BigEndian)
    : FBlockSize(BlockSize), FBigEndian(BigEndian) {}

TBlockHash::~TBlockHash() {
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
}

// Resets only what the base owns. The chaining state belongs to the derived class, whose
// Initialize calls this and then sets its start value.
void TBlockHash::ResetBuffer() {
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    FUsed = 0;
    FLength = 0;
}

// Between calls FUsed stays below the block size, since a full block is compressed at once. With
// 64-byte blocks, 10 bytes waiting and 200 arriving, 54 complete the buffer, two blocks are
// compressed straight from the input, and the last 18 wait.
void TBlockHash::HashCore(const uint8_t* Data, int32_t Offset, int32_t Count) {
    if (Count <= 0) return;
    const size_t BS = size_t(FBlockSize);
    const uint8_t* P = Data + Offset;
    size_t Left = size_t(Count);
    FLength += Left;
    if (FUsed != 0) {
        const size_t N = std::min(BS - FUsed, Left);
        std::memcpy(FBuffer.data() + FUsed, P, N);
        FUsed += N, P += N, Left -= N;
        // The input ran out before the block was full; going on would overwrite the waiting bytes
        // from the start of the buffer.
        if (FUsed < BS) return;
        Compress(FBuffer.data());
        FUsed = 0;
    }
    for (; Left >= BS; P += BS, Left -= BS)
        Compress(P);
    std::memcpy(FBuffer.data(), P, Left);
    FUsed = Left;
}

TBytes TBlockHash::HashFinal() {
    const size_t BS = size_t(FBlockSize);
    // The length field is 8 bytes (16 for 128-byte blocks, the top half zero here).
    const size_t LengthBytes = BS == 128 ? 16 : 8;
    // Taken before the padding, which must not count towards the message length.
    const uint64_t Bits = FLength * 8;
    // HashCore leaves at least one byte free, so the marker always fits.
    FBuffer[FUsed++] = 0x80;
    // If the marker reaches into the length field, the padding needs a block of its own. With
    // 64-byte blocks, 55 message bytes still finish in one block (FUsed is 56), while 56 bytes
    // take a second.
    if (FUsed > BS - LengthBytes) {
        std::fill(FBuffer.begin() + FUsed, FBuffer.begin() + BS, 0);
        Compress(FBuffer.data());
        FUsed = 0;
    }
    std::fill(FBuffer.begin() + FUsed, FBuffer.begin() + BS, 0);
    // The loop takes the lowest length byte first; it lands on the last byte of the block for
    // big-endian hashes and on the first of the final eight for MD5. A 3-byte message has 24 bits,
    // so SHA-256 ends its block with 0x18.
    for (int I = 0; I < 8; ++I) {
        const uint8_t B = uint8_t(Bits >> (8 * I));
        if (FBigEndian)
            FBuffer[BS - 1 - I] = B;
        else
            FBuffer[BS - 8 + I] = B;
    }
    Compress(FBuffer.data());
    TBytes Result = Digest();
    ResetBuffer();
    return Result;
}

// ---- MD5 ----

THash_MD5::THash_MD5() : TBlockHash(64, false) {
    THash_MD5::Initialize();
}

THash_MD5::~THash_MD5() {
    std::fill(std::begin(FState), std::end(FState), 0);
}

void THash_MD5::Initialize() {
    ResetBuffer();
    FState[0] = 0x67452301;
    FState[1] = 0xefcdab89;
    FState[2] = 0x98badcfe;
    FState[3] = 0x10325476;
}

// Runs the 64 MD5 steps on a copy of the state and adds the result to the old state, so each block
// depends on those before it.
void THash_MD5::Compress(const uint8_t* Block) {
    uint32_t M[16];
    for (int I = 0; I < 16; ++I)
        M[I] = LoadLE32(Block + 4 * I);
    uint32_t A = FState[0], B = FState[1], C = FState[2], D = FState[3];
    for (int I = 0; I < 64; ++I) {
        uint32_t F;
        int G;
        switch (I / 16) {
        case 0:
            F = (B & C) | (~B & D);
            G = I;
            break;
        case 1:
            F = (D & B) | (~D & C);
            // Each round reads all 16 message words in another order: steps 16 and 17 take words 1
            // and 6, steps 32 and 33 take 5 and 8, steps 48 and 49 take 0 and 7.
            G = (5 * I + 1) % 16;
            break;
        case 2:
            F = B ^ C ^ D;
            G = (3 * I + 5) % 16;
            break;
        default:
            F = C ^ (B | ~D);
            G = (7 * I) % 16;
            break;
        }
        // The old D is kept because it becomes A. B is assigned last of the shifted three, since
        // its sum still needs the old A and B, and C must already have taken the old B.
        const uint32_t T = D;
        D = C;
        C = B;
        B = B + Rotl(A + F + MD5_T[I] + M[G], MD5_Shift[I / 16][I % 4]);
        A = T;
    }
    FState[0] += A;
    FState[1] += B;
    FState[2] += C;
    FState[3] += D;
}

TBytes THash_MD5::Digest() const {
    TBytes Out;
    // MD5 writes its words lowest byte first, unlike StoreBE: 0x67452301 becomes 01 23 45 67.
    for (uint32_t W : FState)
        for (int I = 0; I < 4; ++I)
            Out.push_back(uint8_t(W >> (8 * I)));
    return Out;
}

// ---- SHA-1 ----

THash_SHA1::THash_SHA1() : TBlockHash(64, true) {
    THash_SHA1::Initialize();
}

THash_SHA1::~THash_SHA1() {
    std::fill(std::begin(FState), std::end(FState), 0);
}

void THash_SHA1::Initialize() {
    ResetBuffer();
    const uint32_t Start[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    std::copy(std::begin(Start), std::end(Start), FState);
}

void THash_SHA1::Compress(const uint8_t* Block) {
    uint32_t W[80];
    for (int I = 0; I < 16; ++I)
        W[I] = LoadBE32(Block + 4 * I);
    // Stretches the 16 message words to one per step, so each input word influences many later
    // steps.
    for (int I = 16; I < 80; ++I)
        W[I] = Rotl(W[I - 3] ^ W[I - 8] ^ W[I - 14] ^ W[I - 16], 1);
    uint32_t A = FState[0], B = FState[1], C = FState[2], D = FState[3], E = FState[4];
    for (int I = 0; I < 80; ++I) {
        // The mixing function and its constant change together every 20 steps; the second and
        // fourth groups share the function but not the constant.
        uint32_t F, K;
        if (I < 20)
            F = (B & C) | (~B & D), K = 0x5a827999;
        else if (I < 40)
            F = B ^ C ^ D, K = 0x6ed9eba1;
        else if (I < 60)
            F = (B & C) | (B & D) | (C & D), K = 0x8f1bbcdc;
        else
            F = B ^ C ^ D, K = 0xca62c1d6;
        // T needs all five old values, so it is computed before the shift below, which must run
        // from E back to A to avoid overwriting a value still to be moved.
        const uint32_t T = Rotl(A, 5) + F + E + K + W[I];
        E = D;
        D = C;
        C = Rotl(B, 30);
        B = A;
        A = T;
    }
    FState[0] += A;
    FState[1] += B;
    FState[2] += C;
    FState[3] += D;
    FState[4] += E;
}

TBytes THash_SHA1::Digest() const {
    TBytes Out;
    for (uint32_t W : FState)
        StoreBE(Out, W, 4);
    return Out;
}

// ---- SHA-256 ----

THash_SHA256::THash_SHA256() : TBlockHash(64, true) {
    THash_SHA256::Initialize();
}

THash_SHA256::~THash_SHA256() {
    std::fill(std::begin(FState), std::end(FState), 0);
}

void THash_SHA256::Initialize() {
    ResetBuffer();
    std::copy(std::begin(SHA256_H), std::end(SHA256_H), FState);
}

// State is updated in place and must hold eight words; Block must have 64 readable bytes. V[0] to
// V[7] are the standard's working variables a to h.
void Sha256CompressPortable(uint32_t* State, const uint8_t* Block) {
    uint32_t W[64];
    for (int I = 0; I < 16; ++I)
        W[I] = LoadBE32(Block + 4 * I);
    for (int I = 16; I < 64; ++I) {
        const uint32_t S0 = Rotr(W[I - 15], 7) ^ Rotr(W[I - 15], 18) ^ (W[I - 15] >> 3);
        const uint32_t S1 = Rotr(W[I - 2], 17) ^ Rotr(W[I - 2], 19) ^ (W[I - 2] >> 10);
        W[I] = W[I - 16] + S0 + W[I - 7] + S1;
    }
    uint32_t V[8];
    std::copy_n(State, 8, V);
    for (int I = 0; I < 64; ++I) {
        const uint32_t S1 = Rotr(V[4], 6) ^ Rotr(V[4], 11) ^ Rotr(V[4], 25);
        const uint32_t Ch = (V[4] & V[5]) ^ (~V[4] & V[6]);
        const uint32_t T1 = V[7] + S1 + Ch + Sha256RoundConstants[I] + W[I];
        const uint32_t S0 = Rotr(V[0], 2) ^ Rotr(V[0], 13) ^ Rotr(V[0], 22);
        const uint32_t Maj = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
        // Moves each variable one place up; the ranges overlap, so the copy has to run from the
        // back. Afterwards V[4] holds the old V[3], to which T1 is added, and V[0] is free for the
        // new value. T1, S0 and Maj therefore have to be computed before it.
        std::copy_backward(V, V + 7, V + 8);
        V[4] += T1;
        V[0] = T1 + S0 + Maj;
    }
    for (int I = 0; I < 8; ++I)
        State[I] += V[I];
}

void Sha256Compress(uint32_t* State, const uint8_t* Block) {
    // The processor is asked once, on the first call; C++ makes this initialization safe when
    // several threads arrive together.
    static const bool Accelerated = shani::Supported();
    if (Accelerated)
        shani::Sha256Compress(State, Block, 1);
    else
        Sha256CompressPortable(State, Block);
}

const uint32_t* Sha256InitialState() {
    return SHA256_H;
}

void THash_SHA256::Compress(const uint8_t* Block) {
    Sha256Compress(FState, Block);
}

TBytes THash_SHA256::Digest() const {
    TBytes Out;
    for (uint32_t W : FState)
        StoreBE(Out, W, 4);
    return Out;
}

// ---- SHA-512 family ----

THash_SHA512::THash_SHA512() : TBlockHash(128, true) {
    THash_SHA512::Initialize();
}

THash_SHA512::~THash_SHA512() {
    std::fill(std::begin(FState), std::end(FState), 0);
}

const uint64_t* THash_SHA512::StartValue() const {
    return SHA512_H;
}

// StartValue is virtual, so this one method serves the derived variants too. Inside a constructor
// the call reaches only the class being constructed.
void THash_SHA512::Initialize() {
    ResetBuffer();
    std::copy_n(StartValue(), 8, FState);
}

// Same structure as the SHA-256 compression, with 64-bit words, 80 rounds and other rotation
// counts.
void THash_SHA512::Compress(const uint8_t* Block) {
    uint64_t W[80];
    for (int I = 0; I < 16; ++I)
        W[I] = LoadBE64(Block + 8 * I);
    for (int I = 16; I < 80; ++I) {
        const uint64_t S0 = Rotr64(W[I - 15], 1) ^ Rotr64(W[I - 15], 8) ^ (W[I - 15] >> 7);
        const uint64_t S1 = Rotr64(W[I - 2], 19) ^ Rotr64(W[I - 2], 61) ^ (W[I - 2] >> 6);
        W[I] = W[I - 16] + S0 + W[I - 7] + S1;
    }
    uint64_t V[8];
    std::copy(std::begin(FState), std::end(FState), V);
    for (int I = 0; I < 80; ++I) {
        const uint64_t S1 = Rotr64(V[4], 14) ^ Rotr64(V[4], 18) ^ Rotr64(V[4], 41);
        const uint64_t Ch = (V[4] & V[5]) ^ (~V[4] & V[6]);
        const uint64_t T1 = V[7] + S1 + Ch + SHA512_K[I] + W[I];
        const uint64_t S0 = Rotr64(V[0], 28) ^ Rotr64(V[0], 34) ^ Rotr64(V[0], 39);
        const uint64_t Maj = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
        // As in SHA-256, this back-to-front shift must follow the calculation of T1, S0 and Maj.
        std::copy_backward(V, V + 7, V + 8);
        V[4] += T1;
        V[0] = T1 + S0 + Maj;
    }
    for (int I = 0; I < 8; ++I)
        FState[I] += V[I];
}

TBytes THash_SHA512::Digest() const {
    TBytes Out;
    for (uint64_t W : FState)
        StoreBE(Out, W, 8);
    // Shorter variants keep the front of the state: 48 bytes are the first six words, 32 bytes the
    // first four.
    Out.resize(size_t(Get_HashSize()));
    return Out;
}

// The base constructor has already run Initialize, but with SHA-512's start value. The second call
// is needed because only now does StartValue reach this class's override.
THash_SHA384::THash_SHA384() {
    THash_SHA384::Initialize();
}

const uint64_t* THash_SHA384::StartValue() const {
    return SHA384_H;
}

THash_SHA512_256::THash_SHA512_256() {
    THash_SHA512_256::Initialize();
}

// FIPS 180-4 5.3.6: SHA-512 with its start value XOR a5a5... over "SHA-512/256".
const uint64_t* THash_SHA512_256::StartValue() const {
    // Calculated on the first call and then shared by all objects; the static array keeps the
    // returned pointer valid.
    static const std::array<uint64_t, 8> Value = [] {
        // The generator derives from THash_SHA512, not from this class, whose constructor would
        // call StartValue again while the static is still being initialized.
        struct TGenerator : THash_SHA512 {
            const uint64_t* StartValue() const override { return Start; }
            uint64_t Start[8];
            TGenerator() {
                for (int I = 0; I < 8; ++I)
                    Start[I] = SHA512_H[I] ^ 0xa5a5a5a5a5a5a5a5ULL;
                // Start must be filled first, because Initialize copies it into the state.
                Initialize();
            }
        } Generator;
        const char Name[] = "SHA-512/256";
        // The size leaves out the terminating zero, so exactly 11 characters are hashed. The
        // generator keeps the 64-byte digest size, which supplies all eight words read below.
        const TBytes Digest =
            Generator.ComputeHash({reinterpret_cast<const uint8_t*>(Name), sizeof Name - 1});
        std::array<uint64_t, 8> Result{};
        for (int I = 0; I < 8; ++I)
            Result[size_t(I)] = LoadBE64(Digest.data() + 8 * I);
        return Result;
    }();
    return Value.data();
}

} // namespace zemfa
