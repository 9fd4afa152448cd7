/*
 * Encrypts and decrypts 8-byte blocks with DES and Triple DES through look-up tables that are
 * computed at compile time from the bit lists of FIPS 46-3. Init turns the key into subkey
 * schedules in the context words, and Encode and Decode choose which schedule to run, so they need
 * a finished Init. Both directions share MakeKey and DES_Func: decryption is the same sixteen
 * rounds with the subkeys in reverse, so the direction lies in the schedule alone. Triple DES
 * stores six schedules and makes three passes over each block.
 */
#include "crypto/CipherDES.h"

#include "crypto/ZrDECUtil.h"

#include <array>

namespace zemfa {

// What GetContext reports: block, context, key bits min / max / step.
constexpr TCipherContext SingleDESContext{8, 256, 64, 64, 0};
// The context sizes are whole schedules of 128 bytes: six here, two for single DES. Key bits from
// 128 to 192 in steps of 64 mean 16 or 24 bytes.
constexpr TCipherContext TripleDESContext{8, 768, 128, 192, 64};

namespace {

// The tables of FIPS 46-3; bit 1 is the most significant.
constexpr uint8_t DES_IP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t DES_P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                               2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t DES_PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                 10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                 63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t DES_PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                 26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t DES_Shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t DES_S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Checks at compile time that each S-box row holds 0 to 15 once each, which catches a mistyped
// value that repeats another in its row, though not two values swapped within a row.
constexpr bool RowsArePermutations() {
    for (const auto& Box : DES_S)
        for (int Row = 0; Row < 4; ++Row) {
            unsigned Seen = 0;
            for (int Col = 0; Col < 16; ++Col)
                Seen |= 1u << Box[16 * Row + Col];
            if (Seen != 0xFFFF) return false;
        }
    return true;
}
static_assert(RowsArePermutations());

// Bit Table[i] of an InBits-wide value becomes bit i + 1 of the result (both from the
// most significant end).
constexpr uint64_t Permute(uint64_t In, int InBits, const uint8_t* Table, int OutBits) {
    uint64_t Out = 0;
    // Table entries count from 1 at the top, hence the shift InBits - Table[I]: for entry 58 of a
    // 64-bit value it is 6.
    for (int I = 0; I < OutBits; ++I)
        Out = (Out << 1) | ((In >> (InBits - Table[I])) & 1);
    return Out;
}

// A 64-bit permutation as eight byte look-ups.
struct TByteTables {
    uint64_t T[8][256];
};
// A permutation moves each bit independently, so the result for a 64-bit value is the OR of the
// results for its eight bytes taken alone. Pos 0 is the most significant byte, the same order
// ByteTablePermute uses.
constexpr TByteTables MakeByteTables(const uint8_t* Table) {
    TByteTables R{};
    for (int Pos = 0; Pos < 8; ++Pos)
        for (int V = 0; V < 256; ++V)
            R.T[Pos][V] = Permute(uint64_t(V) << (56 - 8 * Pos), 64, Table, 64);
    return R;
}
// Swaps position and value, both counted from 1. DES_IP[0] is 58, so R[57] becomes 1: what IP
// moved from bit 58 to bit 1 goes back to bit 58.
constexpr std::array<uint8_t, 64> InverseOf(const uint8_t* Table) {
    std::array<uint8_t, 64> R{};
    for (int I = 0; I < 64; ++I)
        R[size_t(Table[I] - 1)] = uint8_t(I + 1);
    return R;
}
constexpr auto DES_FP = InverseOf(DES_IP);
constexpr TByteTables IPTables = MakeByteTables(DES_IP);
constexpr TByteTables FPTables = MakeByteTables(DES_FP.data());

// S-box i followed by P, for each 6-bit input.
struct TSPTables {
    uint32_t T[8][64];
};
constexpr TSPTables MakeSP() {
    TSPTables R{};
    for (int Box = 0; Box < 8; ++Box)
        for (int V = 0; V < 64; ++V) {
            // The outer two of the six bits choose the row and the inner four the column. V = 43
            // (101011) gives row 3, column 5, which in the first box is entry 53, the value 9.
            const int Row = ((V >> 4) & 2) | (V & 1), Col = (V >> 1) & 15;
            // Box 0 fills the top nibble and box 7 the lowest, the positions P expects.
            const uint64_t Bits = uint64_t(DES_S[Box][16 * Row + Col]) << (28 - 4 * Box);
            R.T[Box][V] = uint32_t(Permute(Bits, 32, DES_P, 32));
        }
    return R;
}
constexpr TSPTables SP = MakeSP();

inline uint64_t ByteTablePermute(const TByteTables& Tables, uint64_t V) {
    uint64_t Out = 0;
    for (int Pos = 0; Pos < 8; ++Pos)
        Out |= Tables.T[Pos][(V >> (56 - 8 * Pos)) & 0xFF];
    return Out;
}

// Rotating left by 4 * Box - 1 brings a box's six bits to the top, and the shift by 26 brings them
// down. For box 0 the count wraps to 31, so bit 32 comes first, followed by bits 1 to 5. The SP
// entries of different boxes occupy different bits, so XOR merges them without interference.
inline uint32_t RoundF(uint32_t R, const uint8_t* K) {
    uint32_t Out = 0;
    // Expansion E: the six bits around each nibble, the ends wrapping.
    for (int Box = 0; Box < 8; ++Box)
        Out ^= SP.T[Box][((Rotl32(R, unsigned(4 * Box - 1) & 31) >> 26) ^ K[Box]) & 63];
    return Out;
}

// Sixteen rounds of eight one-byte pieces are 128 bytes, or 32 words.
constexpr size_t ScheduleWords = 32;

} // namespace

TCipher_1DES::TCipher_1DES() : TSymmetricAlgorithm(SingleDESContext) {}

TCipher_1DES::TCipher_1DES(const TCipherContext& Context) : TSymmetricAlgorithm(Context) {}

// The call is qualified, so it does not depend on virtual dispatch during destruction.
// TCipher_3DES adds no fields and relies on this destructor too.
TCipher_1DES::~TCipher_1DES() {
    TSymmetricAlgorithm::Protect();
}

TCipherContext TCipher_1DES::GetContext() const {
    return SingleDESContext;
}

void TCipher_1DES::MakeKey(const uint8_t* Key, size_t Offset, uint32_t* Schedule, size_t WordOffset,
                           bool Reverse) {
    // The key is read with its first byte on top, as the tables count bits. PC1 lists no multiple
    // of 8, which is how the parity bits drop out.
    uint64_t K = 0;
    for (int I = 0; I < 8; ++I)
        K = (K << 8) | Key[Offset + size_t(I)];
    const uint64_t CD = Permute(K, 64, DES_PC1, 56);
    uint32_t C = uint32_t(CD >> 28) & 0xFFFFFFF, D = uint32_t(CD) & 0xFFFFFFF;
    // Eight 6-bit subkey pieces per round, one byte each: two words.
    auto* Out = reinterpret_cast<uint8_t*>(Schedule + WordOffset);
    for (int Round = 0; Round < 16; ++Round) {
        // The shifts add up to 28 over the sixteen rounds, a full turn of each 28-bit half. Each
        // half rotates on its own, and the mask drops the bit that has wrapped round.
        for (int S = 0; S < DES_Shifts[Round]; ++S) {
            C = ((C << 1) | (C >> 27)) & 0xFFFFFFF;
            D = ((D << 1) | (D >> 27)) & 0xFFFFFFF;
        }
        const uint64_t Sub = Permute((uint64_t(C) << 28) | D, 56, DES_PC2, 48);
        // Reversal only changes the slot: round 0 goes to slot 15, so DES_Func can walk any
        // schedule forwards.
        uint8_t* Slot = Out + 8 * (Reverse ? 15 - Round : Round);
        for (int Box = 0; Box < 8; ++Box)
            Slot[Box] = uint8_t((Sub >> (42 - 6 * Box)) & 63);
    }
}

// Works in place on eight bytes. The same code encrypts or decrypts, depending on the order of the
// subkeys in Schedule.
void TCipher_1DES::DES_Func(uint8_t* Data, size_t WordIndex, const uint32_t* Schedule) {
    uint8_t* P = Data + 4 * WordIndex;
    const uint64_t In = ByteTablePermute(IPTables, (uint64_t(GetBE32(P)) << 32) | GetBE32(P + 4));
    uint32_t L = uint32_t(In >> 32), R = uint32_t(In);
    // Read as bytes, just as MakeKey wrote them, so the machine's byte order has no effect on the
    // subkeys.
    const auto* K = reinterpret_cast<const uint8_t*>(Schedule);
    for (int Round = 0; Round < 16; ++Round, K += 8) {
        const uint32_t T = R;
        R = L ^ RoundF(R, K);
        L = T;
    }
    // R goes in front of L, which undoes the swap of the last round. Without this, a pass with the
    // reversed schedule would not invert the forward one.
    const uint64_t Out = ByteTablePermute(FPTables, (uint64_t(R) << 32) | L);
    PutBE32(P, uint32_t(Out >> 32));
    PutBE32(P + 4, uint32_t(Out));
}

void TCipher_1DES::Init(std::span<const uint8_t> Key, const uint8_t* IV) {
    InitBegin(Key);
    if (Key.size() != 8) throw EAssertionFailed("Assertion failure");
    MakeKey(Key.data(), 0, ContextWords(), 0, false);
    // The reversed schedule starts at word 32, where Decode looks for it.
    MakeKey(Key.data(), 0, ContextWords(), ScheduleWords, true);
    InitEnd(IV);
}

// The count is ignored: a call always transforms one whole block of 8 bytes.
void TCipher_1DES::Encode(uint8_t* Data, size_t WordIndex, size_t) {
    DES_Func(Data, WordIndex, ContextWords());
}

void TCipher_1DES::Decode(uint8_t* Data, size_t WordIndex, size_t) {
    DES_Func(Data, WordIndex, ContextWords() + ScheduleWords);
}

// ---- Triple DES ----

TCipher_3DES::TCipher_3DES() : TCipher_1DES(TripleDESContext) {}

TCipherContext TCipher_3DES::GetContext() const {
    return TripleDESContext;
}

void TCipher_3DES::Init(std::span<const uint8_t> Key, const uint8_t* IV) {
    InitBegin(Key);
    if (Key.size() != 16 && Key.size() != 24) throw EAssertionFailed("Assertion failure");
    // Offset of K3 within the key: a 16-byte key has no third part, so K1 serves again.
    const size_t K3 = Key.size() == 24 ? 16 : 0;
    // The schedules lie in the order of use: Encode reads words 0, 32 and 64, Decode 96, 128 and
    // 160. Moving one here means changing the offsets there.
    uint32_t* S = ContextWords();
    MakeKey(Key.data(), 0, S, 0, false);   // K1 encryption
    MakeKey(Key.data(), 8, S, 32, true);   // K2 decryption
    MakeKey(Key.data(), K3, S, 64, false); // K3 encryption
    MakeKey(Key.data(), K3, S, 96, true);  // K3 decryption
    MakeKey(Key.data(), 8, S, 128, false); // K2 encryption
    MakeKey(Key.data(), 0, S, 160, true);  // K1 decryption
    InitEnd(IV);
}

// The middle pass decrypts with K2, so when K1 equals K2 the first two passes cancel and the
// result is single DES under K3.
void TCipher_3DES::Encode(uint8_t* Data, size_t WordIndex, size_t) {
    DES_Func(Data, WordIndex, ContextWords());
    DES_Func(Data, WordIndex, ContextWords() + 32);
    DES_Func(Data, WordIndex, ContextWords() + 64);
}

// Undoes Encode from the last pass back: decrypt with K3, encrypt with K2, decrypt with K1.
void TCipher_3DES::Decode(uint8_t* Data, size_t WordIndex, size_t) {
    DES_Func(Data, WordIndex, ContextWords() + 96);
    DES_Func(Data, WordIndex, ContextWords() + 128);
    DES_Func(Data, WordIndex, ContextWords() + 160);
}

} // namespace zemfa
