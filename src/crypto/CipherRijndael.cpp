/*
 * Implements AES with 128, 192 and 256-bit keys, with GCM on top, either by tables built at
 * compile time or through the routines in aesni. ExpandKey makes the round keys for both
 * directions and fixes the path for this object, and the block methods then branch on that path.
 * For GCM, InitAEAD derives the hash key's tables from the cipher key, MakeJ0 turns the IV into
 * the first counter, PrepareAAD begins the tag and hashes the associated data, and EmitAAD
 * finishes the tag. FGHASH carries the running hash between these steps.
 */
#include "crypto/CipherRijndael.h"

#include "crypto/AesNI.h"
#include "crypto/ZrDECUtil.h"

#include <algorithm>
#include <atomic>

namespace zemfa {

// What GetContext reports: block, context, key bits min / max / step.
constexpr TCipherContext RijndaelContext{16, 480, 128, 256, 64};

namespace {

// Multiplies by x in GF(2^8); a bit shifted out of the top is folded back as 0x1B. 0x57 becomes
// 0xAE, and 0xAE becomes 0x47.
constexpr uint8_t XTime(uint8_t X) {
    return uint8_t((X << 1) ^ ((X & 0x80) ? 0x1B : 0));
}
constexpr uint8_t Rotl8(uint8_t X, int N) {
    return uint8_t((X << N) | (X >> (8 - N)));
}
// Shift-and-add with XOR as the addition: GMul(0x57, 3) is 0x57 ^ 0xAE = 0xF9.
constexpr uint8_t GMul(uint8_t A, uint8_t B) {
    uint8_t P = 0;
    for (; B != 0; B >>= 1, A = XTime(A))
        if (B & 1) P ^= A;
    return P;
}
constexpr uint32_t Word(uint8_t A, uint8_t B, uint8_t C, uint8_t D) {
    return (uint32_t(A) << 24) | (uint32_t(B) << 16) | (uint32_t(C) << 8) | D;
}
// N must be 1 to 31, since N = 0 would shift by the full 32 bits, which is undefined. MakeTables
// treats K == 0 apart for this reason.
constexpr uint32_t Rotr(uint32_t V, int N) {
    return (V >> N) | (V << (32 - N));
}

// Rijndael_S is FIPS 197's S-box, built from its definition (inverse in GF(2^8), then
// the affine map); the T-tables combine it with MixColumns.
struct TRijndaelTables {
    uint8_t S[256];
    uint8_t InvS[256];
    uint32_t Te[4][256];
    uint32_t Td[4][256];
};

constexpr TRijndaelTables MakeTables() {
    TRijndaelTables T{};
    // Powers of 3 and their logarithms: P ^ XTime(P) is 3 * P, and 3 runs through all 255 nonzero
    // values. A 256th step would come back to 1 and overwrite its logarithm.
    uint8_t Exp[256] = {}, Log[256] = {};
    uint8_t P = 1;
    for (int I = 0; I < 255; ++I) {
        Exp[I] = P;
        Log[P] = uint8_t(I);
        P = uint8_t(P ^ XTime(P));
    }
    for (int X = 0; X < 256; ++X) {
        // The inverse of 3^n is 3^(255 - n). The modulo handles X = 1, whose logarithm 0 would
        // give index 255 instead of 0. Zero has no inverse and maps to itself.
        const uint8_t Inv = X == 0 ? 0 : Exp[(255 - Log[X]) % 255];
        const uint8_t S =
            uint8_t(Inv ^ Rotl8(Inv, 1) ^ Rotl8(Inv, 2) ^ Rotl8(Inv, 3) ^ Rotl8(Inv, 4) ^ 0x63);
        T.S[X] = S;
        T.InvS[S] = uint8_t(X);
    }
    // A separate loop, because InvS is complete only after the first one has visited every X.
    for (int X = 0; X < 256; ++X) {
        const uint8_t S = T.S[X], I = T.InvS[X];
        // One entry is the whole column that a state byte contributes after substitution and
        // column mixing. Tables 1 to 3 hold the same column rotated by 8 bits per row, so a round
        // needs only look-ups and XORs.
        const uint32_t E = Word(GMul(S, 2), S, S, GMul(S, 3));
        const uint32_t D = Word(GMul(I, 14), GMul(I, 9), GMul(I, 13), GMul(I, 11));
        for (int K = 0; K < 4; ++K) {
            T.Te[K][X] = K == 0 ? E : Rotr(E, 8 * K);
            T.Td[K][X] = K == 0 ? D : Rotr(D, 8 * K);
        }
    }
    return T;
}

constexpr TRijndaelTables Tab = MakeTables();
static_assert(Tab.S[0x00] == 0x63 && Tab.S[0x01] == 0x7C && Tab.S[0x53] == 0xED &&
              Tab.S[0xFF] == 0x16);

// GCM_Shift: the reduction of the four bits shifted out by the 4-bit table method.
constexpr uint16_t GCM_Shift[16] = {0x0000, 0x1C20, 0x3840, 0x2460, 0x7080, 0x6CA0, 0x48C0, 0x54E0,
                                    0xE100, 0xFD20, 0xD940, 0xC560, 0x9180, 0x8DA0, 0xA9C0, 0xB5E0};

// Shared by all objects, but read for a cipher only when its key is expanded.
std::atomic<TAesPath> PathLimit{TAesPath::Wide};

inline uint8_t B0(uint32_t V) {
    return uint8_t(V >> 24);
}
inline uint8_t B1(uint32_t V) {
    return uint8_t(V >> 16);
}
inline uint8_t B2(uint32_t V) {
    return uint8_t(V >> 8);
}
inline uint8_t B3(uint32_t V) {
    return uint8_t(V);
}

// The Td tables apply InvS first, so passing each byte through S cancels that and leaves the
// inverse column mixing alone.
uint32_t InvMixColumn(uint32_t W) {
    return Tab.Td[0][Tab.S[B0(W)]] ^ Tab.Td[1][Tab.S[B1(W)]] ^ Tab.Td[2][Tab.S[B2(W)]] ^
           Tab.Td[3][Tab.S[B3(W)]];
}

// ShiftRows lies in the choice of words: row r of output column c comes from column c + r, modulo
// 4. So T0 takes its bytes from S0, S1, S2 and S3, and T1 from S1, S2, S3 and S0.
void EncryptBlock(const uint32_t* RK, int Rounds, uint8_t* Block) {
    uint32_t S0 = GetBE32(Block) ^ RK[0], S1 = GetBE32(Block + 4) ^ RK[1],
             S2 = GetBE32(Block + 8) ^ RK[2], S3 = GetBE32(Block + 12) ^ RK[3];
    for (int R = 1; R < Rounds; ++R) {
        RK += 4;
        const uint32_t T0 =
            Tab.Te[0][B0(S0)] ^ Tab.Te[1][B1(S1)] ^ Tab.Te[2][B2(S2)] ^ Tab.Te[3][B3(S3)] ^ RK[0];
        const uint32_t T1 =
            Tab.Te[0][B0(S1)] ^ Tab.Te[1][B1(S2)] ^ Tab.Te[2][B2(S3)] ^ Tab.Te[3][B3(S0)] ^ RK[1];
        const uint32_t T2 =
            Tab.Te[0][B0(S2)] ^ Tab.Te[1][B1(S3)] ^ Tab.Te[2][B2(S0)] ^ Tab.Te[3][B3(S1)] ^ RK[2];
        const uint32_t T3 =
            Tab.Te[0][B0(S3)] ^ Tab.Te[1][B1(S0)] ^ Tab.Te[2][B2(S1)] ^ Tab.Te[3][B3(S2)] ^ RK[3];
        S0 = T0, S1 = T1, S2 = T2, S3 = T3;
    }
    RK += 4;
    // The last round has no column mixing, so it uses the plain S-box instead of Te.
    auto Last = [](uint32_t A, uint32_t B, uint32_t C, uint32_t D, uint32_t K) {
        return Word(Tab.S[B0(A)], Tab.S[B1(B)], Tab.S[B2(C)], Tab.S[B3(D)]) ^ K;
    };
    PutBE32(Block, Last(S0, S1, S2, S3, RK[0]));
    PutBE32(Block + 4, Last(S1, S2, S3, S0, RK[1]));
    PutBE32(Block + 8, Last(S2, S3, S0, S1, RK[2]));
    PutBE32(Block + 12, Last(S3, S0, S1, S2, RK[3]));
}

// Expects the reversed round keys made by ExpandKey, not the encryption keys. Rows shift the other
// way here: row r comes from column c - r, so T0 reads S0, S3, S2, S1.
void DecryptBlock(const uint32_t* RK, int Rounds, uint8_t* Block) {
    uint32_t S0 = GetBE32(Block) ^ RK[0], S1 = GetBE32(Block + 4) ^ RK[1],
             S2 = GetBE32(Block + 8) ^ RK[2], S3 = GetBE32(Block + 12) ^ RK[3];
    for (int R = 1; R < Rounds; ++R) {
        RK += 4;
        const uint32_t T0 =
            Tab.Td[0][B0(S0)] ^ Tab.Td[1][B1(S3)] ^ Tab.Td[2][B2(S2)] ^ Tab.Td[3][B3(S1)] ^ RK[0];
        const uint32_t T1 =
            Tab.Td[0][B0(S1)] ^ Tab.Td[1][B1(S0)] ^ Tab.Td[2][B2(S3)] ^ Tab.Td[3][B3(S2)] ^ RK[1];
        const uint32_t T2 =
            Tab.Td[0][B0(S2)] ^ Tab.Td[1][B1(S1)] ^ Tab.Td[2][B2(S0)] ^ Tab.Td[3][B3(S3)] ^ RK[2];
        const uint32_t T3 =
            Tab.Td[0][B0(S3)] ^ Tab.Td[1][B1(S2)] ^ Tab.Td[2][B2(S1)] ^ Tab.Td[3][B3(S0)] ^ RK[3];
        S0 = T0, S1 = T1, S2 = T2, S3 = T3;
    }
    RK += 4;
    auto Last = [](uint32_t A, uint32_t B, uint32_t C, uint32_t D, uint32_t K) {
        return Word(Tab.InvS[B0(A)], Tab.InvS[B1(B)], Tab.InvS[B2(C)], Tab.InvS[B3(D)]) ^ K;
    };
    PutBE32(Block, Last(S0, S3, S2, S1, RK[0]));
    PutBE32(Block + 4, Last(S1, S0, S3, S2, RK[1]));
    PutBE32(Block + 8, Last(S2, S1, S0, S3, RK[2]));
    PutBE32(Block + 12, Last(S3, S2, S1, S0, RK[3]));
}

// Sixty words hold the longest schedule, 4 * (14 + 1), so the two directions together fill the 480
// context bytes.
constexpr size_t DecKeyWords = 60; // decryption round keys start at byte 240

} // namespace

TCipher_Rijndael::TCipher_Rijndael() : TSymmetricAlgorithm(RijndaelContext) {}

TCipher_Rijndael::~TCipher_Rijndael() {
    TCipher_Rijndael::Protect();
}

TCipherContext TCipher_Rijndael::GetContext() const {
    return RijndaelContext;
}

// The processor is asked once, on the first call, and the answer is kept for the life of the
// process.
TAesPath TCipher_Rijndael::BestPath() {
    static const TAesPath Best = aesni::WideSupported() ? TAesPath::Wide
                                 : aesni::Supported()   ? TAesPath::AesNI
                                                        : TAesPath::Tables;
    return Best;
}

// A cipher that already has a key keeps its path until its key is expanded again.
void TCipher_Rijndael::SetPathLimit(TAesPath Limit) {
    PathLimit = Limit;
}

bool TCipher_Rijndael::HardwareSupported() {
    return BestPath() != TAesPath::Tables;
}

void TCipher_Rijndael::SetHardwareEnabled(bool Enabled) {
    SetPathLimit(Enabled ? TAesPath::Wide : TAesPath::Tables);
}

bool TCipher_Rijndael::HardwareEnabled() {
    // Taking the minimum relies on TAesPath being ordered Tables, AesNI, Wide; the same holds in
    // ExpandKey.
    return std::min(PathLimit.load(), BestPath()) != TAesPath::Tables;
}

void TCipher_Rijndael::Protect() {
    TSymmetricAlgorithm::Protect();
    // The hash tables and hardware keys are derived from the key but live in fields of this class,
    // so they are wiped here in addition to the base call.
    SecureZero(FGHASH, sizeof FGHASH);
    SecureZero(FGcmHL, sizeof FGcmHL);
    SecureZero(FGcmHH, sizeof FGcmHH);
    SecureZero(FHwKeys, sizeof FHwKeys);
    SecureZero(FHwPowers, sizeof FHwPowers);
    SecureZero(FWidePowers, sizeof FWidePowers);
    // Keeps SetIV from computing a counter with the wiped hash tables.
    FHaveH = false;
    FRounds = 0;
}

void TCipher_Rijndael::Init(std::span<const uint8_t> Key, const uint8_t* IV) {
    InitBegin(Key);
    ExpandKey(Key);
    InitEnd(IV);
}

void TCipher_Rijndael::ExpandKey(std::span<const uint8_t> Key) {
    if (Key.size() > 32) throw EAssertionFailed("Assertion failure");
    uint8_t Work[32] = {};
    std::copy(Key.begin(), Key.end(), Work);
    // A key between the standard sizes counts as the next larger one, filled up with the zeros of
    // Work: 20 bytes run as a 24-byte key with 12 rounds.
    FRounds = Key.size() <= 16 ? 10 : Key.size() <= 24 ? 12 : 14;
    // Nk is 4, 6 or 8 key words, and Total 44, 52 or 60 schedule words.
    const int Nk = FRounds - 6, Total = 4 * (FRounds + 1);
    uint32_t* W = ContextWords();
    for (int I = 0; I < Nk; ++I)
        W[I] = GetBE32(Work + 4 * I);
    uint8_t Rcon = 1;
    for (int I = Nk; I < Total; ++I) {
        uint32_t T = W[I - 1];
        // Each Nk-th word is rotated, substituted and mixed with the round constant. The other
        // branch is the additional substitution that only 256-bit keys have, halfway through each
        // group of eight.
        if (I % Nk == 0) {
            T = Rotl32(T, 8);
            T = Word(Tab.S[B0(T)], Tab.S[B1(T)], Tab.S[B2(T)], Tab.S[B3(T)]) ^
                (uint32_t(Rcon) << 24);
            Rcon = XTime(Rcon);
        } else if (Nk > 6 && I % Nk == 4) {
            T = Word(Tab.S[B0(T)], Tab.S[B1(T)], Tab.S[B2(T)], Tab.S[B3(T)]);
        }
        W[I] = W[I - Nk] ^ T;
    }
    // The equivalent inverse cipher: round keys reversed, inner ones through InvMixColumns.
    uint32_t* D = W + DecKeyWords;
    for (int R = 0; R <= FRounds; ++R)
        for (int C = 0; C < 4; ++C) {
            const uint32_t K = W[4 * (FRounds - R) + C];
            // The outermost two round keys stay as they are, because DecryptBlock applies them
            // outside the rounds that mix columns.
            D[4 * R + C] = (R == 0 || R == FRounds) ? K : InvMixColumn(K);
        }
    SecureZero(Work, sizeof Work);
    // Path and keys are settled together, so a later change of the limit cannot leave this object
    // on a path whose keys were not made.
    FPath = std::min(PathLimit.load(), BestPath());
    if (UsesHardware()) {
        // The words were loaded big-endian; storing them the same way restores the byte order of
        // the standard's schedule.
        for (int I = 0; I < Total; ++I)
            PutBE32(FHwKeys[0] + 4 * I, W[I]);
        aesni::MakeDecryptionKeys(FHwKeys[0], FHwKeys[1], FRounds);
    }
}

void TCipher_Rijndael::Encode(uint8_t* Data, size_t WordIndex, size_t) {
    if (UsesHardware())
        aesni::EncryptBlocks(FHwKeys[0], FRounds, Data + 4 * WordIndex, 1);
    else
        EncryptBlock(ContextWords(), FRounds, Data + 4 * WordIndex);
}

void TCipher_Rijndael::Decode(uint8_t* Data, size_t WordIndex, size_t) {
    if (UsesHardware())
        aesni::DecryptBlocks(FHwKeys[1], FRounds, Data + 4 * WordIndex, 1);
    else
        DecryptBlock(ContextWords() + DecKeyWords, FRounds, Data + 4 * WordIndex);
}

void TCipher_Rijndael::EncodeBlocks(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        aesni::EncryptBlocks(FHwKeys[0], FRounds, Data, Blocks);
    else
        TSymmetricAlgorithm::EncodeBlocks(Data, Blocks);
}

void TCipher_Rijndael::DecodeBlocks(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        aesni::DecryptBlocks(FHwKeys[1], FRounds, Data, Blocks);
    else
        TSymmetricAlgorithm::DecodeBlocks(Data, Blocks);
}

void TCipher_Rijndael::EncodeChain(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        aesni::EncryptChain(FHwKeys[0], FRounds, Data, Blocks, Chain());
    else
        TSymmetricAlgorithm::EncodeChain(Data, Blocks);
}

void TCipher_Rijndael::DecodeChain(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        aesni::DecryptChain(FHwKeys[1], FRounds, Data, Blocks, Chain());
    else
        TSymmetricAlgorithm::DecodeChain(Data, Blocks);
}

void TCipher_Rijndael::CounterBlocks(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        aesni::CounterXor(FHwKeys[0], FRounds, Counter(), Data, Blocks, false, false);
    else
        TSymmetricAlgorithm::CounterBlocks(Data, Blocks);
}

// ---- GCM ----

void TCipher_Rijndael::IncVector() {
    if (ChainMode() != cmGCM) {
        TSymmetricAlgorithm::IncVector();
        return;
    }
    // inc32 of SP 800-38D: the upper 96 bits never change.
    PutBE32(Counter() + 12, GetBE32(Counter() + 12) + 1);
}

void TCipher_Rijndael::InitAEAD() {
    if (!IsKeyed()) RaiseWithClassName(SNotInitialized);
    // The hash key H is the encryption of a zero block, so the round keys must exist before this
    // point.
    uint8_t H[16] = {};
    Encode(H, 0, 0);
    uint64_t VH = GetBE64(H), VL = GetBE64(H + 8);
    // Entry ReverseInt4(x) holds x * H, so that index 8 is H itself.
    FGcmHL[0] = FGcmHH[0] = 0;
    FGcmHL[8] = VL;
    FGcmHH[8] = VH;
    // In GCM's bit order a right shift multiplies by x, and a bit lost at the low end is folded
    // back as 0xE1 in the top byte. Entries 4, 2 and 1 thus become H times x, x^2 and x^3.
    for (int I = 4; I > 0; I >>= 1) {
        const uint64_t T = (VL & 1) * 0xE1000000ULL;
        VL = (VH << 63) | (VL >> 1);
        VH = (VH >> 1) ^ (T << 32);
        FGcmHL[I] = VL;
        FGcmHH[I] = VH;
    }
    // The product is linear, so the other entries are XORs of those already present: entry 5 is
    // entry 4 ^ entry 1. Entry 0 stays zero.
    for (int I = 2; I <= 8; I *= 2)
        for (int J = 1; J < I; ++J) {
            FGcmHH[I + J] = FGcmHH[I] ^ FGcmHH[J];
            FGcmHL[I + J] = FGcmHL[I] ^ FGcmHL[J];
        }
    if (UsesHardware()) {
        // The wide powers are built from FHwPowers, so this call comes first. They are needed on
        // the AesNI path too, since HardwareGcm hands them to both of its step routines.
        aesni::GhashPowers(H, FHwPowers);
        aesni::GhashPowersWide(FHwPowers, FWidePowers);
    }
    SecureZero(H, sizeof H);
    FHaveH = true;
}

void TCipher_Rijndael::GcmMulH(uint8_t* X) const {
    if (UsesHardware()) {
        // GHASH XORs a block in before it multiplies, so a zero block leaves the bare product X *
        // H.
        const uint8_t Zero[16] = {};
        aesni::GhashBlocks(FHwPowers, X, Zero, 1);
        return;
    }
    // Works through the 32 nibbles of X from the last to the first. The lowest one only loads Z,
    // which is why the loop skips the low half of byte 15; each of the other 31 shifts Z by four
    // bits and adds its table entry.
    uint8_t Low = X[15] & 0xF;
    uint64_t ZH = FGcmHH[Low], ZL = FGcmHL[Low];
    for (int I = 15; I >= 0; --I) {
        const uint8_t Lo = X[I] & 0xF, Hi = X[I] >> 4;
        if (I != 15) {
            // The four bits about to fall off must be read before ZL is shifted; GCM_Shift then
            // gives their reduction for the top 16 bits.
            const uint8_t Rem = uint8_t(ZL & 0xF);
            ZL = (ZH << 60) | (ZL >> 4);
            ZH = (ZH >> 4) ^ (uint64_t(GCM_Shift[Rem]) << 48);
            ZH ^= FGcmHH[Lo];
            ZL ^= FGcmHL[Lo];
        }
        const uint8_t Rem = uint8_t(ZL & 0xF);
        ZL = (ZH << 60) | (ZL >> 4);
        ZH = (ZH >> 4) ^ (uint64_t(GCM_Shift[Rem]) << 48);
        ZH ^= FGcmHH[Hi];
        ZL ^= FGcmHL[Hi];
    }
    PutBE64(X, ZH);
    PutBE64(X + 8, ZL);
}

void TCipher_Rijndael::GhashData(const uint8_t* Data, size_t Blocks) {
    if (UsesHardware()) {
        aesni::GhashBlocks(FHwPowers, FGHASH, Data, Blocks);
        return;
    }
    for (size_t I = 0; I < Blocks; ++I) {
        XORBuffers(FGHASH, 0, Data + 16 * I, 16);
        GcmMulH(FGHASH);
    }
}

void TCipher_Rijndael::SetIV(const uint8_t* Buffer, int32_t Offset, int32_t Count) {
    // GCM takes IVs of any length (SP 800-38D); the other modes at most one block.
    if (Count <= 0 || Offset < 0 || (ChainMode() != cmGCM && Count > 16))
        throw Exception(SInvalidIV);
    if (ChainMode() != cmGCM) {
        TSymmetricAlgorithm::SetIV(Buffer, Offset, Count);
        return;
    }
    // Stored before the test of FHaveH, so that an IV set ahead of the key is not lost.
    RememberIV(Buffer + Offset, size_t(Count));
    // Without a key the hash key is unknown; SetKey applies the IV again.
    if (FHaveH) MakeJ0(Buffer + Offset, size_t(Count));
    ResetStream();
}

void TCipher_Rijndael::MakeJ0(const uint8_t* IV, size_t Count) {
    uint8_t* J0 = Counter();
    // The usual 12-byte IV is used directly, followed by a 32-bit counter of 1. Any other length
    // goes through GcmMulH and so needs the tables from InitAEAD.
    if (Count == 12) {
        std::copy_n(IV, 12, J0);
        PutBE32(J0 + 12, 1);
    } else {
        // GHASH of the IV zero-padded to whole blocks, then its length in bits.
        std::fill_n(J0, 16, 0);
        for (size_t Done = 0; Done < Count; Done += 16) {
            // XORing only the bytes present has the same effect as padding the last piece with
            // zeros.
            XORBuffers(J0, 0, IV + Done, std::min<size_t>(16, Count - Done));
            GcmMulH(J0);
        }
        uint8_t Lengths[16] = {};
        PutBE64(Lengths + 8, uint64_t(Count) * 8);
        XORBuffers(J0, 0, Lengths, 16);
        GcmMulH(J0);
    }
    std::copy_n(J0, 16, Chain());
}

// Must run while the counter still holds J0: its encryption is the mask of the tag, and EmitAAD
// later XORs the hash into it.
void TCipher_Rijndael::PrepareAAD() {
    std::copy_n(Counter(), 16, Tag());
    Encode(Tag(), 0, 0);
    std::fill_n(FGHASH, 16, 0);
    const size_t Whole = AssociatedData.size() / 16, Rest = AssociatedData.size() % 16;
    GhashData(AssociatedData.data(), Whole);
    if (Rest != 0) CalcAAD(AssociatedData.data() + 16 * Whole, Rest);
}

// Count is at most 16, the size of FGHASH. A shorter piece counts as zero-padded and still costs
// one full multiplication, so only the last piece of a section may be short.
void TCipher_Rijndael::CalcAAD(const uint8_t* Data, size_t Count) {
    XORBuffers(FGHASH, 0, Data, Count);
    GcmMulH(FGHASH);
}

void TCipher_Rijndael::EmitAAD(uint64_t TotalLength) {
    uint8_t Lengths[16];
    // Both lengths are in bits, associated data first: 20 bytes of it and 32 of message give 160
    // and 256.
    PutBE64(Lengths, uint64_t(AssociatedData.size()) * 8);
    PutBE64(Lengths + 8, TotalLength * 8);
    CalcAAD(Lengths, 16);
    XORBuffers(Tag(), 0, FGHASH, 16);
}

void TCipher_Rijndael::AuthEncodeBlocks(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        HardwareGcm(Data, Blocks, true);
    else
        TSymmetricAlgorithm::AuthEncodeBlocks(Data, Blocks);
}

void TCipher_Rijndael::AuthDecodeBlocks(uint8_t* Data, size_t Blocks) {
    if (UsesHardware())
        HardwareGcm(Data, Blocks, false);
    else
        TSymmetricAlgorithm::AuthDecodeBlocks(Data, Blocks);
}

void TCipher_Rijndael::HardwareGcm(uint8_t* Data, size_t Blocks, bool Encrypt) {
    // The widest steps first, then steps of eight, then the blocks left one by one.
    const auto Steps = [&](size_t Step, auto Run) {
        // Takes as many whole steps as fit and moves Data and Blocks on for the next width. With
        // 29 blocks, the step of eight takes 24 and leaves 5.
        const size_t N = Blocks - Blocks % Step;
        if (N == 0) return;
        Run(FHwKeys[0], FRounds, FWidePowers, Counter(), FGHASH, Data, N, Encrypt);
        Data += 16 * N;
        Blocks -= N;
    };
    if (FPath == TAesPath::Wide) Steps(aesni::WideBlocks, aesni::GcmWide);
    Steps(8, aesni::GcmEight);
    // The hash covers ciphertext. Encryption therefore runs the key stream before hashing, and
    // decryption hashes first, before the ciphertext is overwritten in place.
    if (Encrypt) aesni::CounterXor(FHwKeys[0], FRounds, Counter(), Data, Blocks, true, true);
    aesni::GhashBlocks(FHwPowers, FGHASH, Data, Blocks);
    if (!Encrypt) aesni::CounterXor(FHwKeys[0], FRounds, Counter(), Data, Blocks, true, true);
}

} // namespace zemfa
