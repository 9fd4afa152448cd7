// Every cipher and mode on 64 MiB against OpenSSL's EVP for the same algorithm, key and
// mode in the same run; AEAD messages of 16 B, 1 KiB and 1 MiB; key derivation. Counters:
// <Name>MBps (ours), <Name>OpenSSLMBps and <Name>OverOpenSSL, our time divided by OpenSSL's (1.0 =
// as fast; the goal for AES CTR/GCM and CBC decryption is at most 3, for ChaCha20-Poly1305 at most
// 4; for the AEAD messages of 1 KiB and 1 MiB, ChaCha20Poly1305OverOpenSSL and
// ChaCha20Poly1305DecOverOpenSSL at most 1.0). Modes that decrypt differently report Dec...
// counters too. Before timing, both sides must
// give the same bytes. ZEMFA_CIPHER_PORTABLE=1 runs AES on its table code and ChaCha20-Poly1305
// without vector code, ZEMFA_CIPHER_AESNI=1 AES on AES-NI without the wide GCM path.
#include "crypto/ChachaSimd.h"
#include "crypto/CipherBlowfish.h"
#include "crypto/CipherCast128.h"
#include "crypto/CipherChacha20Poly1305.h"
#include "crypto/CipherDES.h"
#include "crypto/CipherRC2.h"
#include "crypto/CipherRC4.h"
#include "crypto/CipherRijndael.h"
#include "dbaccess/ZrEncryption.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zemfa;

namespace {

constexpr size_t DataBytes = size_t(64) << 20;
constexpr size_t CheckBytes = 4096;

using TClock = std::chrono::steady_clock;

struct TBenchCase {
    std::string Name;
    std::function<std::unique_ptr<TSymmetricAlgorithm>()> Make;
    const EVP_CIPHER* (*Evp)();
    size_t KeyLength;
    uint8_t Mode;
    size_t IVLength; // 0: none
    bool TimeDecryption;
    bool Aead;
};

std::vector<uint8_t> Pattern(size_t Count, uint8_t Seed) {
    std::vector<uint8_t> Out(Count);
    for (size_t I = 0; I < Count; ++I)
        Out[I] = uint8_t(I * 131 + Seed);
    return Out;
}

// The IV of message Number: OpenSSL's ChaCha20 takes the counter word first.
std::vector<uint8_t> IVFor(const TBenchCase& Case, uint32_t Number) {
    return Pattern(Case.IVLength, uint8_t(Number));
}

std::vector<uint8_t> EvpIV(const TBenchCase& Case, const std::vector<uint8_t>& IV) {
    if (Case.Evp == EVP_chacha20 && Case.Mode == cmCTR) {
        std::vector<uint8_t> Out(4, 0); // block counter 0, little-endian
        Out.insert(Out.end(), IV.begin(), IV.begin() + 12);
        return Out;
    }
    return IV;
}

struct TEvpContext {
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    ~TEvpContext() { EVP_CIPHER_CTX_free(Ctx); }
};

// One OpenSSL run over Data in place; returns false when the cipher is not available.
bool RunEvp(const TBenchCase& Case, const std::vector<uint8_t>& Key, const std::vector<uint8_t>& IV,
            bool Encrypt, uint8_t* Data, size_t Count, uint8_t* Tag) {
    const EVP_CIPHER* Cipher = Case.Evp();
    if (Cipher == nullptr) return false;
    TEvpContext C;
    const std::vector<uint8_t> TheirIV = EvpIV(Case, IV);
    if (EVP_CipherInit_ex(C.Ctx, Cipher, nullptr, nullptr, nullptr, Encrypt ? 1 : 0) != 1)
        return false;
    if (Case.Evp == EVP_rc2_cbc || Case.Evp == EVP_rc2_ecb) {
        EVP_CIPHER_CTX_set_key_length(C.Ctx, int(Key.size()));
        EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_SET_RC2_KEY_BITS, int(Key.size() * 8), nullptr);
    } else if (EVP_CIPHER_get_key_length(Cipher) != int(Key.size())) {
        EVP_CIPHER_CTX_set_key_length(C.Ctx, int(Key.size()));
    }
    if (Case.Aead)
        EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_SET_IVLEN, int(TheirIV.size()), nullptr);
    if (EVP_CipherInit_ex(C.Ctx, nullptr, nullptr, Key.data(),
                          TheirIV.empty() ? nullptr : TheirIV.data(), -1) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(C.Ctx, 0);
    if (Case.Aead && !Encrypt) EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_SET_TAG, 16, Tag);
    int Out = 0;
    for (size_t Done = 0; Done < Count;) {
        const int N = int(std::min<size_t>(Count - Done, size_t(1) << 30));
        if (EVP_CipherUpdate(C.Ctx, Data + Done, &Out, Data + Done, N) != 1) return false;
        Done += size_t(N);
    }
    uint8_t Last[64];
    if (EVP_CipherFinal_ex(C.Ctx, Last, &Out) != 1) return false;
    if (Case.Aead && Encrypt) EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_GET_TAG, 16, Tag);
    return true;
}

std::unique_ptr<TSymmetricAlgorithm> Ours(const TBenchCase& Case, const std::vector<uint8_t>& Key,
                                          const std::vector<uint8_t>& IV) {
    auto C = Case.Make();
    C->SetKey(Key);
    C->SetMode(Case.Mode);
    if (!IV.empty()) C->Set_IV(IV);
    return C;
}

double Seconds(TClock::duration D) {
    return std::chrono::duration<double>(D).count();
}

void RunCase(benchmark::State& State, const TBenchCase& Case) {
    const std::vector<uint8_t> Key = Pattern(Case.KeyLength, 1);
    // Same bytes from both, on a short message first.
    {
        const std::vector<uint8_t> IV = IVFor(Case, 0);
        std::vector<uint8_t> A = Pattern(CheckBytes, 2), B = A;
        uint8_t TagA[16] = {}, TagB[16] = {};
        auto C = Ours(Case, Key, IV);
        C->EncodeInPlace(A.data(), A.size());
        std::memcpy(TagA, C->TagBlock().data(), 16);
        if (!RunEvp(Case, Key, IV, true, B.data(), B.size(), TagB)) {
            State.SkipWithError("OpenSSL does not offer this cipher here");
            return;
        }
        if (A != B || (Case.Aead && std::memcmp(TagA, TagB, 16) != 0)) {
            State.SkipWithError("output differs from OpenSSL");
            return;
        }
    }
    std::vector<uint8_t> Data = Pattern(DataBytes, 3);
    TClock::duration OurEnc{}, OurDec{}, TheirEnc{}, TheirDec{};
    uint32_t Message = 1;
    for (auto _ : State) {
        const std::vector<uint8_t> IV = IVFor(Case, Message++);
        uint8_t Tag[16] = {};
        // Both sides make their context and set the key inside the timer.
        auto T0 = TClock::now();
        auto E = Ours(Case, Key, IV);
        E->EncodeInPlace(Data.data(), Data.size());
        const TClock::duration Enc = TClock::now() - T0;
        OurEnc += Enc;
        if (Case.TimeDecryption) {
            T0 = TClock::now();
            auto D = Ours(Case, Key, IV);
            D->ExpectedTag.assign(E->TagBlock().begin(), E->TagBlock().end());
            D->DecodeInPlace(Data.data(), Data.size());
            OurDec += TClock::now() - T0;
        }
        T0 = TClock::now();
        RunEvp(Case, Key, IV, true, Data.data(), Data.size(), Tag);
        TheirEnc += TClock::now() - T0;
        if (Case.TimeDecryption) {
            T0 = TClock::now();
            RunEvp(Case, Key, IV, false, Data.data(), Data.size(), Tag);
            TheirDec += TClock::now() - T0;
        }
        State.SetIterationTime(Seconds(Enc));
        benchmark::DoNotOptimize(Data.data());
    }
    const double MB = double(DataBytes) * double(State.iterations()) / 1e6;
    State.counters[Case.Name + "MBps"] = MB / Seconds(OurEnc);
    State.counters[Case.Name + "OpenSSLMBps"] = MB / Seconds(TheirEnc);
    State.counters[Case.Name + "OverOpenSSL"] = Seconds(OurEnc) / Seconds(TheirEnc);
    if (Case.TimeDecryption) {
        State.counters[Case.Name + "DecMBps"] = MB / Seconds(OurDec);
        State.counters[Case.Name + "DecOpenSSLMBps"] = MB / Seconds(TheirDec);
        State.counters[Case.Name + "DecOverOpenSSL"] = Seconds(OurDec) / Seconds(TheirDec);
    }
}

template <class T> std::unique_ptr<TSymmetricAlgorithm> New() {
    return std::make_unique<T>();
}

std::vector<TBenchCase> Cases() {
    return {
        {"Aes128Ecb", New<TCipher_Rijndael>, EVP_aes_128_ecb, 16, cmECB, 0, true, false},
        {"Aes128Cbc", New<TCipher_Rijndael>, EVP_aes_128_cbc, 16, cmCBC, 16, true, false},
        {"Aes128Ctr", New<TCipher_Rijndael>, EVP_aes_128_ctr, 16, cmCTR, 16, false, false},
        {"Aes128Gcm", New<TCipher_Rijndael>, EVP_aes_128_gcm, 16, cmGCM, 12, true, true},
        {"Aes256Ecb", New<TCipher_Rijndael>, EVP_aes_256_ecb, 32, cmECB, 0, true, false},
        {"Aes256Cbc", New<TCipher_Rijndael>, EVP_aes_256_cbc, 32, cmCBC, 16, true, false},
        {"Aes256Ctr", New<TCipher_Rijndael>, EVP_aes_256_ctr, 32, cmCTR, 16, false, false},
        {"Aes256Gcm", New<TCipher_Rijndael>, EVP_aes_256_gcm, 32, cmGCM, 12, true, true},
        {"Chacha20", New<TCipher_Chacha20Poly1305>, EVP_chacha20, 32, cmCTR, 12, false, false},
        {"Chacha20Poly1305", New<TCipher_Chacha20Poly1305>, EVP_chacha20_poly1305, 32, cmGCM, 12,
         true, true},
        {"DesCbc", New<TCipher_1DES>, EVP_des_cbc, 8, cmCBC, 8, true, false},
        {"TripleDesCbc", New<TCipher_3DES>, EVP_des_ede3_cbc, 24, cmCBC, 8, true, false},
        {"BlowfishCbc", New<TCipher_Blowfish>, EVP_bf_cbc, 16, cmCBC, 8, true, false},
        {"Cast128Cbc", New<TCipher_Cast128>, EVP_cast5_cbc, 16, cmCBC, 8, true, false},
        {"Rc2Cbc", New<TCipher_RC2>, EVP_rc2_cbc, 16, cmCBC, 8, true, false},
        {"Rc4", New<TCipher_RC4>, EVP_rc4, 16, cmECB, 0, false, false},
    };
}

// AEAD messages of one size as the field encryptor makes them: the key set up once on both
// sides before timing, then per message a new nonce, the text encrypted and the tag taken;
// opening sets the nonce and the expected tag, decrypts and checks the tag. Counters
// <Name>OverOpenSSL (our time over OpenSSL's) and <Name>MBps per size, Dec... for opening.
struct TAeadCase {
    std::string Name;
    TBenchCase Cipher;
};

struct TEvpAead {
    TEvpContext C;
    bool Start(const TBenchCase& Case, const std::vector<uint8_t>& Key) {
        return EVP_EncryptInit_ex(C.Ctx, Case.Evp(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
               EVP_EncryptInit_ex(C.Ctx, nullptr, nullptr, Key.data(), nullptr) == 1;
    }
    void Encrypt(const uint8_t* IV, uint8_t* Data, size_t Count, uint8_t* Tag) {
        int Out = 0;
        EVP_EncryptInit_ex(C.Ctx, nullptr, nullptr, nullptr, IV);
        EVP_EncryptUpdate(C.Ctx, Data, &Out, Data, int(Count));
        EVP_EncryptFinal_ex(C.Ctx, Data + Out, &Out);
        EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_GET_TAG, 16, Tag);
    }
};

// The same context opening: false when the tag does not match.
struct TEvpAeadOpen {
    TEvpContext C;
    bool Start(const TBenchCase& Case, const std::vector<uint8_t>& Key) {
        return EVP_DecryptInit_ex(C.Ctx, Case.Evp(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) == 1 &&
               EVP_DecryptInit_ex(C.Ctx, nullptr, nullptr, Key.data(), nullptr) == 1;
    }
    bool Decrypt(const uint8_t* IV, uint8_t* Data, size_t Count, const uint8_t* Tag) {
        int Out = 0;
        EVP_DecryptInit_ex(C.Ctx, nullptr, nullptr, nullptr, IV);
        EVP_CIPHER_CTX_ctrl(C.Ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<uint8_t*>(Tag));
        EVP_DecryptUpdate(C.Ctx, Data, &Out, Data, int(Count));
        return EVP_DecryptFinal_ex(C.Ctx, Data + Out, &Out) == 1;
    }
};

void EncryptOurs(TSymmetricAlgorithm& C, const std::vector<uint8_t>& IV, uint8_t* Data,
                 size_t Count, uint8_t* Tag) {
    C.Set_IV(IV);
    C.EncodeInPlace(Data, Count);
    std::memcpy(Tag, C.TagBlock().data(), 16);
}

// Raises when the tag does not match.
void DecryptOurs(TSymmetricAlgorithm& C, const std::vector<uint8_t>& IV, uint8_t* Data,
                 size_t Count, const uint8_t* Tag) {
    C.Set_IV(IV);
    C.ExpectedTag.assign(Tag, Tag + 16);
    C.DecodeInPlace(Data, Count);
}

// The two sides take turns over groups of about 64 KiB of messages, and each group keeps its
// best time over the rounds, so that load on the machine in one turn does not count against
// one side only.
class TGroupTimes {
public:
    TGroupTimes(size_t Messages, size_t Size)
        : FGroup(std::max<size_t>(1, (size_t(64) << 10) / Size)),
          FOur((Messages + FGroup - 1) / FGroup, TClock::duration::max()), FTheir(FOur) {}
    size_t Groups() const { return FOur.size(); }
    size_t First(size_t Group) const { return Group * FGroup; }
    void Keep(size_t Group, TClock::duration Our, TClock::duration Their) {
        FOur[Group] = std::min(FOur[Group], Our);
        FTheir[Group] = std::min(FTheir[Group], Their);
    }
    double Our() const { return Sum(FOur); }
    double Their() const { return Sum(FTheir); }

private:
    static double Sum(const std::vector<TClock::duration>& Times) {
        double Total = 0;
        for (const TClock::duration& T : Times)
            Total += Seconds(T);
        return Total;
    }
    size_t FGroup;
    std::vector<TClock::duration> FOur, FTheir;
};

// Times Run(Message) of each side over the messages' groups; false when a side failed.
template <class TOurs, class TTheirs>
bool TakeTurns(TGroupTimes& Times, size_t Messages, TOurs&& OurRun, TTheirs&& TheirRun) {
    bool Done = true;
    for (size_t Group = 0; Group < Times.Groups(); ++Group) {
        const size_t First = Times.First(Group), Last = std::min(Messages, Times.First(Group + 1));
        auto T0 = TClock::now();
        for (size_t M = First; M < Last; ++M)
            OurRun(M);
        const TClock::duration Our = TClock::now() - T0;
        T0 = TClock::now();
        for (size_t M = First; M < Last; ++M)
            Done = TheirRun(M) && Done;
        Times.Keep(Group, Our, TClock::now() - T0);
    }
    return Done;
}

// Both sides open Messages copies of one sealed message, each copied into place first.
bool TimeOpening(const TBenchCase& Cipher, const std::vector<uint8_t>& Key,
                 const std::vector<uint8_t>& IV, size_t Size, size_t Messages, TGroupTimes& Times) {
    const std::vector<uint8_t> Text = Pattern(Size, 5);
    std::vector<uint8_t> Sealed = Text, Work(Size);
    uint8_t Tag[16];
    TEvpAead Sealer;
    TEvpAeadOpen Evp;
    if (!Sealer.Start(Cipher, Key) || !Evp.Start(Cipher, Key)) return false;
    Sealer.Encrypt(IV.data(), Sealed.data(), Size, Tag);
    auto C = Ours(Cipher, Key, IV);
    // Both open it to the text before timing.
    Work = Sealed;
    DecryptOurs(*C, IV, Work.data(), Size, Tag);
    if (Work != Text) return false;
    Work = Sealed;
    if (!Evp.Decrypt(IV.data(), Work.data(), Size, Tag) || Work != Text) return false;
    const bool Opened = TakeTurns(
        Times, Messages,
        [&](size_t) {
            std::memcpy(Work.data(), Sealed.data(), Size);
            DecryptOurs(*C, IV, Work.data(), Size, Tag);
        },
        [&](size_t) {
            std::memcpy(Work.data(), Sealed.data(), Size);
            return Evp.Decrypt(IV.data(), Work.data(), Size, Tag);
        });
    benchmark::DoNotOptimize(Work.data());
    return Opened;
}

void RunAead(benchmark::State& State, const TAeadCase& Case, size_t Size) {
    const TBenchCase& Cipher = Case.Cipher;
    const std::vector<uint8_t> Key = Pattern(Cipher.KeyLength, 1);
    // Enough messages for a measurable batch, fewer than a key's nonce history holds.
    const size_t Messages = std::clamp<size_t>((size_t(8) << 20) / Size, 8, 20000);
    std::vector<std::vector<uint8_t>> IVs;
    for (size_t M = 0; M < Messages; ++M) {
        std::vector<uint8_t> IV(12, 0);
        std::memcpy(IV.data(), &M, sizeof M);
        IVs.push_back(std::move(IV));
    }
    std::vector<uint8_t> Ours1 = Pattern(Size, 3), Theirs1 = Ours1;
    uint8_t OurTag[16], TheirTag[16];
    TEvpAead Evp;
    if (!Evp.Start(Cipher, Key)) {
        State.SkipWithError("OpenSSL does not offer this cipher here");
        return;
    }
    // The same bytes and tags from both, over two messages of one keyed object.
    {
        auto C = Ours(Cipher, Key, IVs[0]);
        for (size_t M = 0; M < 2; ++M) {
            EncryptOurs(*C, IVs[M], Ours1.data(), Size, OurTag);
            Evp.Encrypt(IVs[M].data(), Theirs1.data(), Size, TheirTag);
            if (Ours1 != Theirs1 || std::memcmp(OurTag, TheirTag, 16) != 0) {
                State.SkipWithError("output differs from OpenSSL");
                return;
            }
        }
    }
    std::vector<uint8_t> Data = Pattern(Size, 4);
    TGroupTimes Seal(Messages, Size), Open(Messages, Size);
    for (auto _ : State) {
        if (!TimeOpening(Cipher, Key, IVs[0], Size, Messages, Open)) {
            State.SkipWithError("opening differs from OpenSSL");
            return;
        }
        auto C = Ours(Cipher, Key, IVs[0]); // a fresh nonce history for the batch
        const auto T0 = TClock::now();
        TakeTurns(
            Seal, Messages, [&](size_t M) { EncryptOurs(*C, IVs[M], Data.data(), Size, OurTag); },
            [&](size_t M) {
                Evp.Encrypt(IVs[M].data(), Data.data(), Size, TheirTag);
                return true;
            });
        State.SetIterationTime(Seconds(TClock::now() - T0));
        benchmark::DoNotOptimize(Data.data());
    }
    const double MB = double(Size) * double(Messages) / 1e6;
    State.counters[Case.Name + "MBps"] = MB / Seal.Our();
    State.counters[Case.Name + "OpenSSLMBps"] = MB / Seal.Their();
    State.counters[Case.Name + "OverOpenSSL"] = Seal.Our() / Seal.Their();
    State.counters[Case.Name + "DecMBps"] = MB / Open.Our();
    State.counters[Case.Name + "DecOpenSSLMBps"] = MB / Open.Their();
    State.counters[Case.Name + "DecOverOpenSSL"] = Open.Our() / Open.Their();
}

// Key derivation as the field encryptor does it: PBKDF2-HMAC-SHA256, 32 bytes, against
// OpenSSL's PKCS5_PBKDF2_HMAC with the same password, salt and count. Counters:
// Pbkdf2Ms, Pbkdf2OpenSSLMs and Pbkdf2OverOpenSSL (ours over theirs).
void RunPbkdf2(benchmark::State& State) {
    constexpr uint32_t Iterations = 100000;
    const std::vector<uint8_t> Password = Pattern(24, 5);
    const std::vector<uint8_t> Salt = Pattern(16, 9);
    std::vector<uint8_t> Theirs(32);
    const auto Openssl = [&] {
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(Password.data()), int(Password.size()),
                          Salt.data(), int(Salt.size()), int(Iterations), EVP_sha256(),
                          int(Theirs.size()), Theirs.data());
    };
    Openssl();
    if (PBKDF2_HMAC_SHA256(Password, Salt, Iterations, 32) != Theirs) {
        State.SkipWithError("PBKDF2 differs from OpenSSL's");
        return;
    }
    TClock::duration Ours{}, Their{};
    for (auto _ : State) {
        auto T0 = TClock::now();
        benchmark::DoNotOptimize(PBKDF2_HMAC_SHA256(Password, Salt, Iterations, 32));
        Ours += TClock::now() - T0;
        T0 = TClock::now();
        Openssl();
        Their += TClock::now() - T0;
        State.SetIterationTime(Seconds(TClock::now() - T0));
    }
    const double N = double(State.iterations());
    State.counters["Pbkdf2Ms"] = Seconds(Ours) * 1000 / N;
    State.counters["Pbkdf2OpenSSLMs"] = Seconds(Their) * 1000 / N;
    State.counters["Pbkdf2OverOpenSSL"] = Seconds(Ours) / Seconds(Their);
}

const bool Registered = [] {
    // ZEMFA_CIPHER_PORTABLE=1 measures AES on its tables instead of AES-NI, and ChaCha20 and
    // Poly1305 without vector code.
    if (const char* Portable = std::getenv("ZEMFA_CIPHER_PORTABLE"); Portable && *Portable == '1') {
        TCipher_Rijndael::SetHardwareEnabled(false);
        chachasimd::SetLimit(chachasimd::TLevel::Portable);
    } else if (const char* AesNI = std::getenv("ZEMFA_CIPHER_AESNI"); AesNI && *AesNI == '1') {
        TCipher_Rijndael::SetPathLimit(TAesPath::AesNI);
    }
    // DES, Blowfish, CAST-128, RC2 and RC4 live in OpenSSL's legacy provider.
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    for (const TBenchCase& Case : Cases())
        benchmark::RegisterBenchmark(Case.Name.c_str(),
                                     [Case](benchmark::State& S) { RunCase(S, Case); })
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    const TAeadCase Aeads[] = {
        {"ChaCha20Poly1305",
         {"", New<TCipher_Chacha20Poly1305>, EVP_chacha20_poly1305, 32, cmGCM, 12, false, true}},
        {"AesGcm", {"", New<TCipher_Rijndael>, EVP_aes_256_gcm, 32, cmGCM, 12, false, true}},
    };
    for (const TAeadCase& Case : Aeads)
        for (size_t Size : {size_t(16), size_t(1024), size_t(1) << 20})
            benchmark::RegisterBenchmark(
                ("Aead" + Case.Name + "/" + std::to_string(Size)).c_str(),
                [Case, Size](benchmark::State& S) { RunAead(S, Case, Size); })
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Pbkdf2", RunPbkdf2)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
