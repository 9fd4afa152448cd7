/*
 * Encrypts data by XORing a key stream into it and authenticates the ciphertext, whichever way the
 * message goes. PrepareAAD zeroes the block counter; the next AuthEncodeBlocks or AuthDecodeBlocks
 * then calls StartMessage, which derives the MAC key from counter block 0 and feeds in the
 * associated data; EmitAAD adds the lengths and writes the tag. Both sides share the 64 state
 * bytes behind Counter(): constants, key from 16, counter word at 48, nonce from 52. Long runs go
 * to the vector routines, and scalar loops finish the rest.
 */
#include "crypto/CipherChacha20Poly1305.h"

#include "crypto/ChachaSimd.h"
#include "crypto/ZrDECUtil.h"

#include <algorithm>

namespace zemfa {

// What GetContext reports: block, context, key bits min / max / step.
constexpr TCipherContext Chacha20Poly1305Context{64, 64, 256, 256, 0};

namespace {

__extension__ typedef unsigned __int128 TUInt128;

constexpr uint64_t Mask44 = 0xFFFFFFFFFFFULL;
constexpr uint64_t Mask42 = 0x3FFFFFFFFFFULL;

// memcpy permits unaligned input. The bytes are taken in host order, so the limb code depends on a
// little-endian machine.
inline uint64_t GetLE64(const uint8_t* P) {
    uint64_t V;
    std::memcpy(&V, P, 8);
    return V;
}

constexpr uint32_t Sigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// H := H * R modulo 2^130 - 5, limbs carried back below 2^44, 2^44, 2^42.
inline void CarryProducts(TUInt128 D0, TUInt128 D1, TUInt128 D2, uint64_t* H) {
    uint64_t C = uint64_t(D0 >> 44);
    H[0] = uint64_t(D0) & Mask44;
    D1 += C;
    C = uint64_t(D1 >> 44);
    H[1] = uint64_t(D1) & Mask44;
    D2 += C;
    C = uint64_t(D2 >> 42);
    H[2] = uint64_t(D2) & Mask42;
    // The carry out of limb 2 has weight 2^(44+44+42) = 2^130, which is 5 modulo the prime, so it
    // re-enters at limb 0 times 5.
    H[0] += C * 5;
    C = H[0] >> 44;
    H[0] &= Mask44;
    // This last carry is not passed on, so H[1] may slightly exceed 44 bits; the 128-bit products
    // have room for that, and Final carries fully.
    H[1] += C;
}

// Out := A * B modulo 2^130 - 5.
inline void Multiply(const uint64_t* A, const uint64_t* B, uint64_t* Out) {
    // A[1] * B[2] has weight 2^(44+88) = 2^132 = 4 * 2^130, which reduces to 4 * 5 = 20; hence the
    // factor 5 << 2 on limbs whose products wrap past the top.
    const uint64_t S1 = B[1] * (5 << 2), S2 = B[2] * (5 << 2);
    CarryProducts(TUInt128(A[0]) * B[0] + TUInt128(A[1]) * S2 + TUInt128(A[2]) * S1,
                  TUInt128(A[0]) * B[1] + TUInt128(A[1]) * B[0] + TUInt128(A[2]) * S2,
                  TUInt128(A[0]) * B[2] + TUInt128(A[1]) * B[1] + TUInt128(A[2]) * B[0], Out);
}

// Splits 16 bytes into 44, 44 and 40 bits: limb 1 joins the top 20 bits of T0 to the low 24 of T1.
// HighBit lands in limb 2, where bit 40 stands for 2^(88+40) = 2^128.
inline void Limbs(const uint8_t* Data, uint64_t HighBit, uint64_t* M) {
    const uint64_t T0 = GetLE64(Data), T1 = GetLE64(Data + 8);
    M[0] = T0 & Mask44;
    M[1] = ((T0 >> 44) | (T1 << 20)) & Mask44;
    M[2] = ((T1 >> 24) & Mask42) | HighBit;
}

} // namespace

// ---- Poly1305 ----

void TPoly1305::Start(const uint8_t* Key) {
    const uint64_t T0 = GetLE64(Key), T1 = GetLE64(Key + 8);
    // Clamping of r (RFC 8439 2.5.1), spread over 44-bit limbs.
    FData.r[0] = T0 & 0xFFC0FFFFFFFULL;
    FData.r[1] = ((T0 >> 44) | (T1 << 20)) & 0xFFFFFC0FFFFULL;
    FData.r[2] = (T1 >> 24) & 0x00FFFFFFC0FULL;
    // r^2 lets Blocks absorb two blocks per reduction.
    Multiply(FData.r, FData.r, FData.r2);
    // Powers left from an earlier key must go, or Blocks would find FHavePowers set and mix them
    // with the new r.
    DropPowers();
    FData.h[0] = FData.h[1] = FData.h[2] = 0;
    FData.pad[0] = GetLE64(Key + 16);
    FData.pad[1] = GetLE64(Key + 24);
    FBuffered = 0;
}

// The tables are cleared only if they were filled, which spares short messages the cost.
void TPoly1305::DropPowers() {
    if (FHavePowers) {
        SecureZero(FPowers, sizeof FPowers);
        SecureZero(FStep, sizeof FStep);
    }
    FHavePowers = false;
}

// Leaves r, h and the pad at zero, so Start must run before the object can authenticate again.
void TPoly1305::Wipe() {
    DropPowers();
    SecureZero(&FData, sizeof FData);
    SecureZero(FBuffer, sizeof FBuffer);
    FBuffered = 0;
}

// The powers from r and r^2: with IFMA in three vector multiplications, otherwise r^3 to
// r^8 in three multiplications' depth rather than seven.
void TPoly1305::MakePowers(bool Ifma) {
    // The table layout depends on the level: 44-bit limbs plus FStep for IFMA, 26-bit limbs
    // otherwise. The level must therefore stay the same until DropPowers.
    FHavePowers = true;
    if (Ifma) {
        chachasimd::Poly1305Powers(FData.r, FData.r2, FPowers, FStep);
        return;
    }
    uint64_t Power[9][3]; // r^k
    std::copy_n(FData.r, 3, Power[1]);
    std::copy_n(FData.r2, 3, Power[2]);
    Multiply(Power[2], Power[1], Power[3]);
    Multiply(Power[2], Power[2], Power[4]);
    // Each product needs only r^4 and a power already known, for example r^7 = r^4 * r^3, so none
    // of the four waits for another.
    for (int K = 5; K <= 8; ++K)
        Multiply(Power[4], Power[K - 4], Power[K]);
    // Column J holds r^(8-J): the first of eight blocks is multiplied by r^8 and the last by r.
    for (int J = 0; J < 8; ++J) {
        uint64_t L[5];
        chachasimd::Limbs26(Power[8 - J], L);
        for (int I = 0; I < 5; ++I)
            FPowers[I][J] = L[I];
        SecureZero(L, sizeof L);
    }
    SecureZero(Power, sizeof Power);
}

// Below this many blocks the vector code's set-up outweighs what it saves.
constexpr size_t PolyVectorBlocks = 16;

// For each block, h becomes (h + block) * r. HighBit is 2^40 for full blocks and 0 for a final
// block that carries its own end marker. A Count of 0 leaves h unchanged.
void TPoly1305::Blocks(const uint8_t* Data, size_t Count, uint64_t HighBit) {
    const chachasimd::TLevel Level = chachasimd::Active();
    // The vector routines take no HighBit and treat every block as full, so the marked final block
    // has to stay on the scalar path.
    if (Count >= PolyVectorBlocks && HighBit != 0 && Level >= chachasimd::TLevel::Avx512) {
        const bool Ifma = Level == chachasimd::TLevel::Avx512Ifma;
        if (!FHavePowers) MakePowers(Ifma);
        // Rounds down to what the routine accepts: of 45 blocks, IFMA takes 32 and leaves 13,
        // plain AVX-512 takes 40 and leaves 5.
        const size_t Wide = Ifma ? Count / 16 * 16 : Count / 8 * 8;
        if (Ifma)
            chachasimd::Poly1305Blocks16(FData.h, FPowers, FStep, Data, Wide);
        else
            chachasimd::Poly1305Blocks8(FData.h, FPowers, Data, Wide);
        Data += 16 * Wide;
        Count -= Wide;
    }
    const uint64_t R0 = FData.r[0], R1 = FData.r[1], R2 = FData.r[2];
    const uint64_t S1 = R1 * (5 << 2), S2 = R2 * (5 << 2);
    const uint64_t Q0 = FData.r2[0], Q1 = FData.r2[1], Q2 = FData.r2[2];
    const uint64_t T1 = Q1 * (5 << 2), T2 = Q2 * (5 << 2);
    uint64_t* H = FData.h;
    // Two blocks per reduction: h = (h + m1) r^2 + m2 r.
    for (; Count >= 2; Count -= 2, Data += 32) {
        uint64_t A[3], M[3];
        Limbs(Data, HighBit, A);
        Limbs(Data + 16, HighBit, M);
        // The limbs are added without carrying. They grow by about one bit, and the six products
        // in each sum below still stay far under 2^128.
        const uint64_t H0 = H[0] + A[0], H1 = H[1] + A[1], H2 = H[2] + A[2];
        const TUInt128 D0 = TUInt128(H0) * Q0 + TUInt128(H1) * T2 + TUInt128(H2) * T1 +
                            TUInt128(M[0]) * R0 + TUInt128(M[1]) * S2 + TUInt128(M[2]) * S1;
        const TUInt128 D1 = TUInt128(H0) * Q1 + TUInt128(H1) * Q0 + TUInt128(H2) * T2 +
                            TUInt128(M[0]) * R1 + TUInt128(M[1]) * R0 + TUInt128(M[2]) * S2;
        const TUInt128 D2 = TUInt128(H0) * Q2 + TUInt128(H1) * Q1 + TUInt128(H2) * Q0 +
                            TUInt128(M[0]) * R2 + TUInt128(M[1]) * R1 + TUInt128(M[2]) * R0;
        CarryProducts(D0, D1, D2, H);
    }
    // An odd block is left over: one step with r rather than r^2.
    if (Count != 0) {
        uint64_t M[3];
        Limbs(Data, HighBit, M);
        const uint64_t H0 = H[0] + M[0], H1 = H[1] + M[1], H2 = H[2] + M[2];
        const TUInt128 D0 = TUInt128(H0) * R0 + TUInt128(H1) * S2 + TUInt128(H2) * S1;
        const TUInt128 D1 = TUInt128(H0) * R1 + TUInt128(H1) * R0 + TUInt128(H2) * S2;
        const TUInt128 D2 = TUInt128(H0) * R2 + TUInt128(H1) * R1 + TUInt128(H2) * R0;
        CarryProducts(D0, D1, D2, H);
    }
}

// Accepts a message cut at any points. With 10 bytes buffered and 30 more arriving, 6 complete a
// block, 16 go straight through and 8 are kept.
void TPoly1305::Update(const uint8_t* Data, size_t Count) {
    if (FBuffered != 0) {
        const size_t N = std::min(16 - FBuffered, Count);
        std::memcpy(FBuffer + FBuffered, Data, N);
        FBuffered += N, Data += N, Count -= N;
        if (FBuffered < 16) return;
        Blocks(FBuffer, 1, uint64_t(1) << 40);
        FBuffered = 0;
    }
    Blocks(Data, Count / 16, uint64_t(1) << 40);
    std::memcpy(FBuffer, Data + Count / 16 * 16, Count % 16);
    FBuffered = Count % 16;
}

// Treats Data as a section of its own, zero-filled to 16 bytes: 20 bytes give one whole block and
// one of 4 bytes plus 12 zeros. The zeros count as data, so the high bit is set. FBuffer is
// bypassed, so no partial block from Update may be waiting, and only the last piece of a section
// may have an odd length.
void TPoly1305::UpdatePadded(const uint8_t* Data, size_t Count) {
    Blocks(Data, Count / 16, uint64_t(1) << 40);
    if (Count % 16 != 0) {
        uint8_t Last[16] = {};
        std::memcpy(Last, Data + Count / 16 * 16, Count % 16);
        Blocks(Last, 1, uint64_t(1) << 40);
    }
}

void TPoly1305::Final(uint8_t* Tag) {
    if (FBuffered != 0) {
        // The last partial block gets a 1 byte after its data instead of bit 128.
        FBuffer[FBuffered] = 1;
        std::fill(FBuffer + FBuffered + 1, FBuffer + 16, 0);
        Blocks(FBuffer, 1, 0);
    }
    // Carries twice round the limbs so that each is within its width and h is below 2^130, as the
    // single subtraction of p requires.
    uint64_t H0 = FData.h[0], H1 = FData.h[1], H2 = FData.h[2];
    uint64_t C = H1 >> 44;
    H1 &= Mask44, H2 += C, C = H2 >> 42, H2 &= Mask42, H0 += C * 5;
    C = H0 >> 44, H0 &= Mask44, H1 += C, C = H1 >> 44, H1 &= Mask44, H2 += C;
    C = H2 >> 42, H2 &= Mask42, H0 += C * 5, C = H0 >> 44, H0 &= Mask44, H1 += C;
    // h - p = h + 5 - 2^130; keep it when it does not borrow, chosen by masks.
    uint64_t G0 = H0 + 5;
    C = G0 >> 44, G0 &= Mask44;
    uint64_t G1 = H1 + C;
    C = G1 >> 44, G1 &= Mask44;
    uint64_t G2 = H2 + C - (uint64_t(1) << 42);
    // A borrow sets bit 63 of G2, making C zero, which keeps h; without one C is all ones and h -
    // p is taken. No branch depends on the secret value.
    C = (G2 >> 63) - 1;
    G0 &= C, G1 &= C, G2 &= C;
    C = ~C;
    H0 = (H0 & C) | G0, H1 = (H1 & C) | G1, H2 = (H2 & C) | G2;
    // Adding the pad modulo 2^128.
    const uint64_t T0 = FData.pad[0], T1 = FData.pad[1];
    H0 += T0 & Mask44;
    C = H0 >> 44, H0 &= Mask44;
    H1 += (((T0 >> 44) | (T1 << 20)) & Mask44) + C;
    C = H1 >> 44, H1 &= Mask44;
    H2 += ((T1 >> 24) & Mask42) + C;
    H2 &= Mask42;
    // The 44, 44 and 42 bits are packed into two words; H2 << 24 pushes out everything from bit
    // 128 up, which completes the reduction modulo 2^128.
    PutLE64(Tag, H0 | (H1 << 44));
    PutLE64(Tag + 8, (H1 >> 20) | (H2 << 24));
    // The key serves a single message, so nothing of it is kept after the tag.
    Wipe();
}

// ---- ChaCha20 ----

TCipher_Chacha20Poly1305::TCipher_Chacha20Poly1305()
    : TSymmetricAlgorithm(Chacha20Poly1305Context) {
    SetMode(cmCTR);
}

TCipher_Chacha20Poly1305::~TCipher_Chacha20Poly1305() {
    TCipher_Chacha20Poly1305::Protect();
}

TCipherContext TCipher_Chacha20Poly1305::GetContext() const {
    return Chacha20Poly1305Context;
}

void TCipher_Chacha20Poly1305::Protect() {
    TSymmetricAlgorithm::Protect();
    FCounterSpent = false;
    FPoly1305.Wipe();
}

void TCipher_Chacha20Poly1305::CheckMode(uint8_t Mode) const {
    // Running the block function over the data (modes 0 and 1) would give output that
    // nothing decrypts.
    if (Mode == cmECB || Mode == cmCBC)
        throw Exception(Format("%s runs only as a stream cipher (modes 2 and 3)", {ClassName()}));
    TSymmetricAlgorithm::CheckMode(Mode);
}

void TCipher_Chacha20Poly1305::Init(std::span<const uint8_t> Key, const uint8_t* IV) {
    InitBegin(Key);
    uint8_t* State = Counter();
    for (int I = 0; I < 4; ++I)
        PutLE32(State + 4 * I, Sigma[I]);
    // Reads 32 bytes whatever the span's length, so Key must hold the 256 bits that the context
    // demands.
    std::copy_n(Key.data(), 32, State + 16);
    InitEnd(IV);
}

// Needs 12 bytes from Offset on; of a longer Count only the first 12 are used. The counter word is
// not written here.
void TCipher_Chacha20Poly1305::SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) {
    if (Count < 12 || Offset < 0) throw Exception(SInvalidIV);
    RememberIV(Buffer + Offset, 12);
    std::copy_n(Buffer + Offset, 12, Counter() + 52);
    FCounterSpent = false;
    ResetStream();
}

std::span<const uint8_t> TCipher_Chacha20Poly1305::NonceState() const {
    // Mode 3 always restarts the counter, so only the nonce must not repeat.
    return CounterBlock().subspan(52, 12);
}

void TCipher_Chacha20Poly1305::CounterPosition(TCounterPosition& At,
                                               std::array<uint8_t, 16>& NextHigh) const {
    const std::span<const uint8_t> State = CounterBlock();
    std::copy_n(State.data() + 52, 12, At.High.begin());
    At.Low = GetLE32(State.data() + 48);
    At.Limit = uint64_t(1) << 32;
    // The 32-bit counter never carries into the nonce (CheckCounterRoom refuses).
    NextHigh = At.High;
}

void TCipher_Chacha20Poly1305::IncVector() {
    const uint32_t Next = GetLE32(Counter() + 48) + 1;
    PutLE32(Counter() + 48, Next);
    // After block 2^32 - 1 the counter reads 0 again, just as on a fresh stream. The flag tells
    // the two apart for CheckCounterRoom.
    if (Next == 0 && ChainMode() == cmCTR) FCounterSpent = true;
}

void TCipher_Chacha20Poly1305::CheckCounterRoom(uint64_t Blocks) const {
    const uint64_t Counter = GetLE32(CounterBlock().data() + 48);
    // The last usable block is 2^32 - 1: from counter 0xFFFFFFFE two blocks pass and three are
    // refused. A request for no blocks passes even when the counter is spent.
    if (Blocks != 0 && (FCounterSpent || Counter + Blocks > (uint64_t(1) << 32)))
        RaiseWithClassName(SCounterExhausted);
}

void TCipher_Chacha20Poly1305::Block(const uint32_t* State, uint8_t* Out) {
    uint32_t X[16];
    std::copy_n(State, 16, X);
    for (int I = 0; I < 10; ++I)
        chachasimd::DoubleRound(X);
    // Adding the input words back makes the function one-way; the rounds alone could be run
    // backwards.
    for (int I = 0; I < 16; ++I)
        PutLE32(Out + 4 * I, X[I] + State[I]);
}

void TCipher_Chacha20Poly1305::Encode(uint8_t* Data, size_t WordIndex, size_t) {
    // The block function of the words at Data, each then added to the state word.
    uint8_t* P = Data + 4 * WordIndex;
    uint32_t In[16], Added[16];
    for (int I = 0; I < 16; ++I) {
        In[I] = GetLE32(P + 4 * I);
        // Block adds In to its rounds' output, so adding State - In modulo 2^32 swaps that for the
        // state word. If the data is a copy of the state, the difference is 0 and the result is
        // the ordinary key stream block.
        Added[I] = GetLE32(Counter() + 4 * I) - In[I];
    }
    Block(In, P);
    for (int I = 0; I < 16; ++I)
        PutLE32(P + 4 * I, GetLE32(P + 4 * I) + Added[I]);
    SecureZero(In, sizeof In);
}

void TCipher_Chacha20Poly1305::Decode(uint8_t* Data, size_t WordIndex, size_t Count) {
    Encode(Data, WordIndex, Count);
}

// With PreIncrement the counter word names the last block used, without it the next one to use.
void TCipher_Chacha20Poly1305::StreamBlocks(uint8_t* Data, size_t Blocks, bool PreIncrement) {
    const size_t Total = Blocks;
    uint32_t State[16];
    for (int I = 0; I < 16; ++I)
        State[I] = GetLE32(Counter() + 4 * I);
    // The vector code takes whole runs of 16 and 8 blocks; the counter wraps at 32 bits
    // like the scalar loop.
    const chachasimd::TLevel Level = chachasimd::Active();
    const auto Wide = [&](size_t Run, void (*XorBlocks)(const uint32_t*, uint8_t*, size_t)) {
        const size_t N = Blocks / Run * Run;
        if (N == 0) return;
        // Steps to the first block of the run and back afterwards: from counter 0, 16 blocks use 1
        // to 16, the word reaches 17 and returns to 16.
        if (PreIncrement) ++State[12];
        XorBlocks(State, Data, N);
        State[12] += uint32_t(N);
        if (PreIncrement) --State[12];
        Data += 64 * N;
        Blocks -= N;
    };
    // Widest first, as each call leaves only its remainder: with AVX-512, 45 blocks split into 32,
    // then 8, then 5 for the scalar loop.
    if (Level >= chachasimd::TLevel::Avx512) Wide(16, chachasimd::XorBlocks16);
    if (Level >= chachasimd::TLevel::Avx2) Wide(8, chachasimd::XorBlocks8);
    uint8_t Stream[64];
    for (size_t B = 0; B < Blocks; ++B, Data += 64) {
        if (PreIncrement) ++State[12];
        Block(State, Stream);
        XORBuffers(Data, 0, Stream, 64);
        if (!PreIncrement) ++State[12];
    }
    PutLE32(Counter() + 48, State[12]);
    // Total is tested because Blocks has been reduced by now; an empty call at counter 0 must not
    // mark the stream as spent.
    if (State[12] == 0 && Total != 0 && ChainMode() == cmCTR) FCounterSpent = true;
    SecureZero(State, sizeof State);
    SecureZero(Stream, sizeof Stream);
}

void TCipher_Chacha20Poly1305::CounterBlocks(uint8_t* Data, size_t Blocks) {
    StreamBlocks(Data, Blocks, false);
}

// Pieces small enough to stay in the first-level cache between the two passes.
constexpr size_t AuthPiece = 128;

// The MAC key is made with the message's first sixteen blocks where the vector code runs
// (XorBlocks16After), by itself otherwise; the MAC then takes the associated data.
size_t TCipher_Chacha20Poly1305::StartMessage(uint8_t* Data, size_t Blocks, bool Encoding) {
    FKeyPending = false;
    uint8_t* Key = Scratch();
    size_t Done = 0;
    if (Blocks >= 16 && chachasimd::Active() >= chachasimd::TLevel::Avx512) {
        uint32_t State[16];
        for (int I = 0; I < 16; ++I)
            State[I] = GetLE32(Counter() + 4 * I);
        // Key receives block 0, the one before this counter, and the data is XORed with blocks 1
        // to 16.
        State[12] = 1;
        // Opening authenticates the ciphertext, which is not secret: a copy keeps it.
        uint8_t Sealed[1024];
        if (!Encoding) std::memcpy(Sealed, Data, sizeof Sealed);
        chachasimd::XorBlocks16After(State, Data, Key);
        FPoly1305.Start(Key);
        FPoly1305.UpdatePadded(AssociatedData.data(), AssociatedData.size());
        FPoly1305.UpdatePadded(Encoding ? Data : Sealed, sizeof Sealed);
        // Block 16 was the last used, which is where StreamBlocks with PreIncrement carries on.
        PutLE32(Counter() + 48, 16);
        SecureZero(State, sizeof State);
        Done = 16;
    } else {
        // The counter is still 0 from PrepareAAD, so encoding a copy of the state yields key
        // stream block 0.
        std::copy_n(Counter(), 64, Key);
        Encode(Key, 0, 0);
        FPoly1305.Start(Key);
        FPoly1305.UpdatePadded(AssociatedData.data(), AssociatedData.size());
    }
    SecureZero(Key, 64);
    return Done;
}

void TCipher_Chacha20Poly1305::AuthEncodeBlocks(uint8_t* Data, size_t Blocks) {
    // Continues after the blocks StartMessage has handled, in pieces of up to 128 * 64 = 8192
    // bytes. Encryption comes first because the MAC covers ciphertext.
    for (size_t Done = FKeyPending ? StartMessage(Data, Blocks, true) : 0; Done < Blocks;) {
        const size_t N = std::min(AuthPiece, Blocks - Done);
        StreamBlocks(Data + 64 * Done, N, true);
        FPoly1305.UpdatePadded(Data + 64 * Done, N * 64);
        Done += N;
    }
}

void TCipher_Chacha20Poly1305::AuthDecodeBlocks(uint8_t* Data, size_t Blocks) {
    for (size_t Done = FKeyPending ? StartMessage(Data, Blocks, false) : 0; Done < Blocks;) {
        const size_t N = std::min(AuthPiece, Blocks - Done);
        // The MAC must read the piece before StreamBlocks overwrites the ciphertext in place.
        FPoly1305.UpdatePadded(Data + 64 * Done, N * 64);
        StreamBlocks(Data + 64 * Done, N, true);
        Done += N;
    }
}

// ---- AEAD (RFC 8439 2.8) ----

void TCipher_Chacha20Poly1305::PrepareAAD() {
    // The block counter starts at 0, the MAC key's block; the whole blocks come next and
    // make the key with their own (StartMessage).
    PutLE32(Counter() + 48, 0);
    FKeyPending = true;
}

void TCipher_Chacha20Poly1305::CalcAAD(const uint8_t* Data, size_t Count) {
    FPoly1305.UpdatePadded(Data, Count);
}

// Closes the MAC with both lengths as 64-bit little-endian numbers, so AssociatedData must be
// unchanged since StartMessage. Final wipes the key, and the next message has to begin with
// PrepareAAD.
void TCipher_Chacha20Poly1305::EmitAAD(uint64_t TotalLength) {
    uint8_t Lengths[16];
    PutLE64(Lengths, uint64_t(AssociatedData.size()));
    PutLE64(Lengths + 8, TotalLength);
    FPoly1305.UpdatePadded(Lengths, 16);
    FPoly1305.Final(Tag());
}

} // namespace zemfa
