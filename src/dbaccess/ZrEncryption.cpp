/*
 * Turns a variant into an authenticated byte string under a password, and back. EncryptValue packs
 * the value as a type code and its bytes; Encrypt then obtains a derived key, fills the header,
 * encrypts and appends the tag. DecryptValue runs the steps backwards, taking algorithm, salt and
 * iteration count from the stored header instead of the current settings, so values written under
 * older settings stay readable. Password, salt, settings and the key cache are shared under FLock,
 * which is held while a key is found or derived but not while data is encrypted. A password must
 * be set before a value that is not null can pass either way.
 */
#include "dbaccess/ZrEncryption.h"

#include "crypto/ZrCipher.h"
#include "crypto/ZrDECUtil.h"
#include "crypto/ZrHMAC.h"
#include "crypto/ZrRandom.h"
#include "dbaccess/KyEncryption.h"
#include "framework/ZrHash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zemfa {

namespace {

struct TAlgorithmInfo {
    TZrEncryptionAlgorithm Algorithm;
    uint8_t Id;
    TSymmetricAlgorithmClass CipherClass;
    // Bytes taken from the front of a 32-byte key, so an entry cannot ask for more than 32.
    size_t KeyLength;
    // An authenticated cipher (mode 3); the others get counter mode and an HMAC tag.
    bool Aead;
};

// The Id bytes are written into stored values, so renumbering an entry would make existing data
// unreadable. They do not follow the enum: eaTripleDES is 0 there and 5 here.
const TAlgorithmInfo Algorithms[] = {
    {eaChaCha20Poly1305, 1, CipherClassOf<TCipher_Chacha20Poly1305>, 32, true},
    {eaAES128, 2, CipherClassOf<TCipher_Rijndael>, 16, true},
    {eaAES192, 3, CipherClassOf<TCipher_Rijndael>, 24, true},
    {eaAES256, 4, CipherClassOf<TCipher_Rijndael>, 32, true},
    {eaTripleDES, 5, CipherClassOf<TCipher_3DES>, 24, false},
    {eaBlowfish, 6, CipherClassOf<TCipher_Blowfish>, 32, false},
    {eaCast128, 7, CipherClassOf<TCipher_Cast128>, 16, false},
};

// Returns a reference into the static table, so it stays valid after the caller has released its
// lock.
const TAlgorithmInfo& InfoOf(TZrEncryptionAlgorithm Algorithm) {
    for (const TAlgorithmInfo& Info : Algorithms)
        if (Info.Algorithm == Algorithm) return Info;
    throw EEncryptionError(SEncryptAlgorithm);
}

// Gives null instead of raising because the id is read from stored data; Decrypt reports an
// unknown one as a format error.
const TAlgorithmInfo* InfoById(uint8_t Id) {
    for (const TAlgorithmInfo& Info : Algorithms)
        if (Info.Id == Id) return &Info;
    return nullptr;
}

constexpr size_t SaltOffset = 6;
// 6 + 16 = 22; the 12 nonce bytes then end at 34, the header length. The counter-mode calls take
// everything from here to the end of the header as the nonce.
constexpr size_t NonceOffset = SaltOffset + EncryptedSaltLength;
// Two SHA-256 outputs: bytes 0 to 31 are the cipher key and bytes 32 to 63 the MAC key.
constexpr size_t DerivedKeyLength = 64;
constexpr size_t MaxCachedKeys = 8;

// Clears a key copy when it leaves scope.
struct TWipeGuard {
    // A reference, so the guard must be declared after the bytes it clears: locals are destroyed
    // in reverse order, and the buffer has to be alive when the guard runs.
    TBytes& Bytes;
    ~TWipeGuard() { SecureZero(Bytes.data(), Bytes.size()); }
};

// Feeds the two parts one after the other, which gives the MAC of their concatenation without
// building it. The sizes are passed on as int32_t, so each part must fit in that range.
TBytes HMACSHA256(std::span<const uint8_t> Key, std::span<const uint8_t> First,
                  std::span<const uint8_t> Second = {}) {
    THMAC Mac(THash_SHA256::Create, Key);
    Mac.Initialize();
    Mac.TransformBlock(First.data(), 0, static_cast<int32_t>(First.size()), nullptr, 0);
    Mac.TransformFinalBlock(Second.data(), 0, static_cast<int32_t>(Second.size()));
    return Mac.Hash();
}

// The cipher of a counter-mode value: a key of its own from the value's nonce, so that
// a 64-bit counter block never repeats under one key.
std::unique_ptr<TSymmetricAlgorithm> CounterCipher(const TAlgorithmInfo& Info,
                                                   std::span<const uint8_t> CipherKey,
                                                   std::span<const uint8_t> Nonce) {
    // HMAC yields 32 bytes, and the cipher takes the first KeyLength of them: 24 for triple DES,
    // 16 for Cast128, 32 for Blowfish.
    TBytes ValueKey = HMACSHA256(CipherKey, Nonce);
    TWipeGuard Wipe{ValueKey};
    auto Cipher = Info.CipherClass();
    Cipher->SetKey(std::span<const uint8_t>(ValueKey.data(), Info.KeyLength));
    Cipher->SetMode(cmCTR);
    // Each value counts from a zero block, which relies on the key differing per nonce; under a
    // shared key, two values would be encrypted with the same keystream.
    Cipher->Set_IV(TBytes(static_cast<size_t>(Cipher->BlockLength()), 0));
    return Cipher;
}

// The whole header goes in as associated data, so a changed version, algorithm id, iteration count
// or salt fails the tag just as changed ciphertext does. Encrypt and Decrypt must therefore pass
// identical header bytes.
std::unique_ptr<TSymmetricAlgorithm> AeadCipher(const TAlgorithmInfo& Info,
                                                std::span<const uint8_t> CipherKey,
                                                std::span<const uint8_t> Header) {
    auto Cipher = Info.CipherClass();
    Cipher->SetKey(CipherKey.first(Info.KeyLength));
    Cipher->SetMode(cmGCM);
    Cipher->Set_IV(Header.subspan(NonceOffset, EncryptedNonceLength));
    Cipher->AssociatedData.assign(Header.begin(), Header.end());
    return Cipher;
}

TBytes CounterTag(std::span<const uint8_t> MacKey, std::span<const uint8_t> Header,
                  std::span<const uint8_t> Cipher) {
    TBytes Tag = HMACSHA256(MacKey, Header, Cipher);
    // Keeps the first 16 of the 32 HMAC bytes, so both cipher families store a tag of the same
    // length and Decrypt can split a value without knowing the algorithm.
    Tag.resize(EncryptedTagLength);
    return Tag;
}

void Append(TBytes& Out, const void* Data, size_t Count) {
    const auto* P = static_cast<const uint8_t*>(Data);
    Out.insert(Out.end(), P, P + Count);
}

// Low byte first, whatever the machine's own order: 0x1234 becomes 34 12. The wider versions build
// on this one.
void AppendLE16(TBytes& Out, uint16_t V) {
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}

void AppendLE32(TBytes& Out, uint32_t V) {
    AppendLE16(Out, uint16_t(V));
    AppendLE16(Out, uint16_t(V >> 16));
}

void AppendLE64(TBytes& Out, uint64_t V) {
    AppendLE32(Out, uint32_t(V));
    AppendLE32(Out, uint32_t(V >> 32));
}

// Reads the packed fields in order; any short or left-over byte is a format error.
class TPackedReader {
public:
    explicit TPackedReader(std::span<const uint8_t> Data) : FData(Data) {}
    // Count may be at most 8, or the shift would exceed the 64-bit result. The bytes 34 12 give
    // 0x1234; signed fields get their sign back from the caller's cast.
    uint64_t LE(size_t Count) {
        Need(Count);
        uint64_t V = 0;
        for (size_t I = 0; I < Count; ++I)
            V |= uint64_t{FData[FPos + I]} << (8 * I);
        FPos += Count;
        return V;
    }
    // Used for text and byte strings, which carry no length of their own: they run to the end of
    // the packed data.
    std::span<const uint8_t> Rest() {
        auto R = FData.subspan(FPos);
        FPos = FData.size();
        return R;
    }
    void End() const {
        if (FPos != FData.size()) throw EEncryptionError(SEncryptedValueFormat);
    }

private:
    void Need(size_t Count) const {
        // FPos does not pass the end, so the subtraction cannot wrap; adding Count to FPos instead
        // could overflow for a huge Count.
        if (FData.size() - FPos < Count) throw EEncryptionError(SEncryptedValueFormat);
    }
    std::span<const uint8_t> FData;
    size_t FPos = 0;
};

// Writes 16 bytes: six 2-byte fields and the 4-byte fraction. It is a template because both
// timestamp types have these fields; the offset type's zone fields are appended by the caller.
template <class T> void AppendStamp(TBytes& Out, const T& S) {
    AppendLE16(Out, uint16_t(S.Year));
    for (uint16_t Part : {S.Month, S.Day, S.Hour, S.Minute, S.Second})
        AppendLE16(Out, Part);
    AppendLE32(Out, S.Fractions);
}

// Must read in the order AppendStamp writes. Each field has its own statement because the order of
// calls inside one argument list is not fixed by the language.
template <class T> T ReadStamp(TPackedReader& R) {
    T S;
    S.Year = int16_t(R.LE(2));
    S.Month = uint16_t(R.LE(2));
    S.Day = uint16_t(R.LE(2));
    S.Hour = uint16_t(R.LE(2));
    S.Minute = uint16_t(R.LE(2));
    S.Second = uint16_t(R.LE(2));
    S.Fractions = uint32_t(R.LE(4));
    return S;
}

constexpr TVarType varBytes = varArray | varByte;

} // namespace

uint8_t EncryptionAlgorithmId(TZrEncryptionAlgorithm Algorithm) {
    return InfoOf(Algorithm).Id;
}

namespace {

// The SHA-256 states after the HMAC key's inner and outer pad blocks: each later HMAC of
// a 32-byte message then costs two compressions and no allocation.
struct THmacSha256Pads {
    uint32_t Inner[8];
    uint32_t Outer[8];

    explicit THmacSha256Pads(std::span<const uint8_t> Password) {
        uint8_t Key[64] = {};
        // HMAC keys longer than the 64-byte hash block are replaced by their digest; shorter ones
        // are padded with zeros. A 100-byte password thus becomes 32 digest bytes and 32 zeros.
        if (Password.size() > sizeof Key) {
            THash_SHA256 Hash;
            const TBytes Digest = Hash.ComputeHash(TBytes(Password.begin(), Password.end()));
            std::copy(Digest.begin(), Digest.end(), Key);
        } else {
            std::copy(Password.begin(), Password.end(), Key);
        }
        Pad(Inner, Key, 0x36);
        Pad(Outer, Key, 0x5C);
        SecureZero(Key, sizeof Key);
    }
    ~THmacSha256Pads() {
        SecureZero(Inner, sizeof Inner);
        SecureZero(Outer, sizeof Outer);
    }
    THmacSha256Pads(const THmacSha256Pads&) = delete;
    THmacSha256Pads& operator=(const THmacSha256Pads&) = delete;

    // U := HMAC(U) for a 32-byte U, as state words.
    void Next(uint32_t* U) const {
        // The message and its padding: 0x80, then the length of pad block and message.
        uint8_t Block[64] = {};
        Block[32] = 0x80;
        // The length is in bits and big-endian: (64 + 32) * 8 = 768 = 0x0300, so byte 62 is 3 and
        // byte 63 stays 0.
        Block[62] = (64 + 32) * 8 >> 8;
        StoreWords(Block, U);
        std::copy_n(Inner, 8, U);
        Sha256Compress(U, Block);
        // U now holds the inner digest, also 32 bytes, so it overwrites the message while the
        // padding behind it serves again unchanged for the outer hash.
        StoreWords(Block, U);
        std::copy_n(Outer, 8, U);
        Sha256Compress(U, Block);
        // Only the first half held key material; the rest is constant padding.
        SecureZero(Block, 32);
    }

private:
    static void Pad(uint32_t* State, const uint8_t* Key, uint8_t Byte) {
        uint8_t Block[64];
        for (size_t I = 0; I < sizeof Block; ++I)
            Block[I] = Key[I] ^ Byte;
        std::copy_n(Sha256InitialState(), 8, State);
        Sha256Compress(State, Block);
        SecureZero(Block, sizeof Block);
    }
    static void StoreWords(uint8_t* Out, const uint32_t* Words) {
        for (int I = 0; I < 8; ++I)
            PutBE32(Out + 4 * I, Words[I]);
    }
};

} // namespace

// Each 32-byte block is the XOR of a chain of HMACs, the first over salt and block number and each
// later one over the result before it. The cost grows with Iterations times the number of blocks.
TBytes PBKDF2_HMAC_SHA256(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                          uint32_t Iterations, size_t Length) {
    if (Iterations == 0 || Length == 0) throw Exception(SInvalidInputArgs);
    // The salt may have any length, so the first HMAC of each block uses the general class; Pads
    // handles only the 32-byte messages that follow.
    THMAC Mac(THash_SHA256::Create, Password);
    const THmacSha256Pads Pads(Password);
    TBytes Out;
    // Block numbers start at 1, as PBKDF2 defines them. A 64-byte key takes two rounds of this
    // loop.
    for (uint32_t Block = 1; Out.size() < Length; ++Block) {
        uint8_t Index[4];
        PutBE32(Index, Block);
        Mac.Initialize();
        Mac.TransformBlock(Salt.data(), 0, static_cast<int32_t>(Salt.size()), nullptr, 0);
        Mac.TransformFinalBlock(Index, 0, 4);
        const TBytes First = Mac.Hash();
        uint32_t U[8];
        uint32_t T[8];
        for (int I = 0; I < 8; ++I)
            U[I] = T[I] = GetBE32(First.data() + 4 * I);
        // Starts at 1 because the HMAC above was the first iteration; with Iterations = 1 the loop
        // does not run and T is that first result.
        for (uint32_t I = 1; I < Iterations; ++I) {
            Pads.Next(U);
            for (int J = 0; J < 8; ++J)
                T[J] ^= U[J];
        }
        for (int I = 0; I < 8; ++I) {
            uint8_t Word[4];
            PutBE32(Word, T[I]);
            Out.insert(Out.end(), Word, Word + 4);
        }
        SecureZero(U, sizeof U);
        SecureZero(T, sizeof T);
    }
    // Whole blocks were appended, so the surplus is cut: for Length = 40, two blocks give 64 bytes
    // and 24 are dropped.
    Out.resize(Length);
    return Out;
}

// The type code comes first so that UnpackEncryptedValue can restore the same variant kind. A new
// case here needs its counterpart there, with fields in the same order and widths.
TBytes PackEncryptedValue(const Variant& Value) {
    const Variant V = Value.Deref();
    const TVarType Type = V.VarType();
    TBytes Out;
    AppendLE16(Out, Type);
    switch (Type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varCurrency:
        // Every integer kind takes 8 bytes, sign-extended: a Smallint of -2 is stored as FE
        // followed by seven FF. Currency stores its raw scaled integer, so no rounding through a
        // double occurs.
        AppendLE64(Out, uint64_t(Type == varCurrency ? V.AsCurrency().Raw : V.AsInt64()));
        break;
    case varUInt64:
        // Kept apart from the signed kinds because values above the Int64 maximum would not fit
        // AsInt64.
        AppendLE64(Out, V.AsUInt64());
        break;
    case varBoolean:
        Out.push_back(V.AsBoolean() ? 1 : 0);
        break;
    case varSingle:
        // Narrowed back to float before its bits are taken, so a Single occupies 4 bytes and
        // returns as the same number.
        AppendLE32(Out, std::bit_cast<uint32_t>(static_cast<float>(V.AsDouble())));
        break;
    case varDouble:
    case varDate:
        AppendLE64(Out, std::bit_cast<uint64_t>(V.AsDouble()));
        break;
    case varString:
    case varUString: {
        const String* Text = V.StringPtr();
        Append(Out, Text->data(), Text->size());
        break;
    }
    case varOleStr: {
        const String Text = V.AsString();
        Append(Out, Text.data(), Text.size());
        break;
    }
    case varSQLTimeStamp:
        AppendStamp(Out, V.AsSQLTimeStamp());
        break;
    case varSQLTimeStampOffset: {
        const TSQLTimeStampOffset S = V.AsSQLTimeStampOffset();
        AppendStamp(Out, S);
        AppendLE16(Out, uint16_t(S.TimeZoneHour));
        AppendLE16(Out, uint16_t(S.TimeZoneMinute));
        break;
    }
    case varFMTBcd: {
        const TBcd Bcd = V.AsBcd();
        Out.push_back(Bcd.Precision);
        Out.push_back(Bcd.SignSpecialPlaces);
        // The whole fraction array is written whatever the precision, which gives the field a
        // fixed length for the reader.
        Append(Out, Bcd.Fraction, sizeof Bcd.Fraction);
        break;
    }
    case varBytes: {
        const TBytes Bytes = VariantToBytes(V);
        Append(Out, Bytes.data(), Bytes.size());
        break;
    }
    default:
        throw EEncryptionError(Format(SEncryptValueType, {VarTypeAsText(Type)}));
    }
    return Out;
}

// Expects the output of PackEncryptedValue. Data that is too short, too long or of an unlisted
// kind raises the format error.
Variant UnpackEncryptedValue(std::span<const uint8_t> Packed) {
    TPackedReader R(Packed);
    const auto Type = static_cast<TVarType>(R.LE(2));
    Variant V;
    switch (Type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Read as Int64, then converted to the recorded kind, so a Smallint comes back as a
        // Smallint and not as an Int64.
        V = VarAsType(Variant(static_cast<int64_t>(R.LE(8))), Type);
        break;
    case varCurrency: {
        Currency C;
        C.Raw = static_cast<int64_t>(R.LE(8));
        V = Variant(C);
        break;
    }
    case varUInt64:
        V = Variant(static_cast<uint64_t>(R.LE(8)));
        break;
    case varBoolean:
        V = Variant(R.LE(1) != 0);
        break;
    case varSingle:
        V = Variant(std::bit_cast<float>(static_cast<uint32_t>(R.LE(4))));
        break;
    case varDouble:
        V = Variant(std::bit_cast<double>(R.LE(8)));
        break;
    case varDate:
        // A date has the same 8 bytes as a double; only the type code tells them apart, hence the
        // separate construction.
        V = Variant::FromDateTime(std::bit_cast<double>(R.LE(8)));
        break;
    case varString:
    case varUString:
    case varOleStr: {
        const auto Bytes = R.Rest();
        const String Text(Bytes.begin(), Bytes.end());
        // All three text kinds are stored as plain bytes, so the variant is rebuilt through the
        // constructor that matches the recorded kind.
        V = Type == varString   ? Variant::FromAnsiString(Text)
            : Type == varOleStr ? Variant(Variant(Text).AsWideString())
                                : Variant(Text);
        break;
    }
    case varSQLTimeStamp:
        V = Variant(ReadStamp<TSQLTimeStamp>(R));
        break;
    case varSQLTimeStampOffset: {
        auto S = ReadStamp<TSQLTimeStampOffset>(R);
        S.TimeZoneHour = int16_t(R.LE(2));
        S.TimeZoneMinute = int16_t(R.LE(2));
        V = Variant(S);
        break;
    }
    case varFMTBcd: {
        TBcd Bcd;
        Bcd.Precision = uint8_t(R.LE(1));
        Bcd.SignSpecialPlaces = uint8_t(R.LE(1));
        for (uint8_t& Digit : Bcd.Fraction)
            Digit = uint8_t(R.LE(1));
        V = Variant(Bcd);
        break;
    }
    case varBytes:
        V = BytesToVariant(R.Rest());
        break;
    default:
        throw EEncryptionError(SEncryptedValueFormat);
    }
    // Catches bytes left after a fixed-size value; text and byte strings have already consumed
    // everything through Rest.
    R.End();
    return V;
}

Variant BytesToVariant(std::span<const uint8_t> Bytes) {
    return VarFromBytes(Bytes);
}

TBytes VariantToBytes(const Variant& Value) {
    const Variant V = Value.Deref();
    // Lets a stored value that was kept in a text field be decrypted: its characters are taken as
    // raw bytes, without conversion.
    if (const String* Text = V.StringPtr()) return TBytes(Text->begin(), Text->end());
    if (V.VarType() != varBytes) throw EEncryptionError(SEncryptedValueFormat);
    return VarToBytes(V);
}

// ---- TZrEncryptor ----

TZrEncryptor::TZrEncryptor(TComponent* Owner) : TComponent(Owner) {}

TZrEncryptor::~TZrEncryptor() {
    // Takes no lock, so no other thread may still be using the encryptor at this point.
    ForgetKeys();
}

void TZrEncryptor::BeforeDestruction() {
    // The list is moved out first, so a client that calls RemoveClient while being notified cannot
    // disturb the loop.
    const std::vector<TKyEncryption*> Clients = std::move(FClients);
    FClients.clear();
    for (TKyEncryption* Client : Clients)
        Client->EncryptorDestroying(this);
    TComponent::BeforeDestruction();
}

TZrEncryptionAlgorithm TZrEncryptor::EncryptionAlgorithm() const {
    const std::lock_guard Guard(FLock);
    return FAlgorithm;
}

uint32_t TZrEncryptor::KeyIterations() const {
    const std::lock_guard Guard(FLock);
    return FIterations;
}

void TZrEncryptor::SetEncryptionAlgorithm(TZrEncryptionAlgorithm Value) {
    // Called only for its exception: an unknown value is refused before the setting changes.
    InfoOf(Value);
    const std::lock_guard Guard(FLock);
    FAlgorithm = Value;
}

void TZrEncryptor::SetPassword(const String& Value) {
    const std::lock_guard Guard(FLock);
    // Must come before the assignment, since it also clears FPassword. Dropping the salt makes the
    // next Encrypt draw a new one for the new password, and dropping the keys stops old ones from
    // being used with it.
    ForgetKeys();
    FPassword.assign(Value.begin(), Value.end());
}

bool TZrEncryptor::HasPassword() const {
    const std::lock_guard Guard(FLock);
    return !FPassword.empty();
}

void TZrEncryptor::SetKeyIterations(uint32_t Value) {
    // Applies to new values only. Decrypt also accepts stored counts from 1 up to the minimum.
    if (Value < MinKeyIterations || Value > MaxKeyIterations)
        throw EEncryptionError(
            Format(SEncryptIterations, {int32_t(MinKeyIterations), int32_t(MaxKeyIterations)}));
    const std::lock_guard Guard(FLock);
    FIterations = Value;
}

// Does not lock, because SetPassword calls it with FLock held and a std::mutex cannot be locked
// twice by one thread. Buffers are zeroed before clear, which by itself leaves the old bytes in
// memory.
void TZrEncryptor::ForgetKeys() noexcept {
    for (TDerivedKey& K : FKeys)
        SecureZero(K.Key.data(), K.Key.size());
    FKeys.clear();
    SecureZero(FPassword.data(), FPassword.size());
    FPassword.clear();
    FSalt.clear();
}

// The caller must hold FLock. A miss runs the full PBKDF2 under the lock, so other threads wait,
// but then find the key cached instead of deriving it again.
TBytes TZrEncryptor::KeyFor(std::span<const uint8_t> Salt, uint32_t Iterations) {
    for (const TDerivedKey& K : FKeys)
        if (K.Iterations == Iterations && std::ranges::equal(K.Salt, Salt)) return K.Key;
    if (FPassword.empty()) throw EEncryptionError(SEncryptorNoPassword);
    TDerivedKey New{TBytes(Salt.begin(), Salt.end()), Iterations,
                    PBKDF2_HMAC_SHA256(FPassword, Salt, Iterations, DerivedKeyLength)};
    // Makes room by dropping the key added first, not the one used least recently. Data with more
    // than 8 salt and count pairs in rotation derives keys over and over.
    if (FKeys.size() >= MaxCachedKeys) {
        SecureZero(FKeys.front().Key.data(), FKeys.front().Key.size());
        FKeys.erase(FKeys.begin());
    }
    FKeys.push_back(std::move(New));
    // Returned by value: once the lock is released, another thread may evict and wipe the cached
    // entry. The caller wipes its own copy.
    return FKeys.back().Key;
}

// The result is header, ciphertext and tag. A packed Integer has 2 + 8 bytes, so its stored form
// takes 34 + 10 + 16 = 60.
TBytes TZrEncryptor::Encrypt(std::span<const uint8_t> Plain) {
    TBytes Out(EncryptedHeaderLength);
    TBytes Key;
    const TAlgorithmInfo* Chosen = nullptr;
    {
        const std::lock_guard Guard(FLock);
        Chosen = &InfoOf(FAlgorithm);
        if (FPassword.empty()) throw EEncryptionError(SEncryptorNoPassword);
        // One salt serves all values under the current password, so the costly derivation runs
        // once per iteration count and not once per value.
        if (FSalt.empty()) {
            FSalt.resize(EncryptedSaltLength);
            SecureRandomBytes(FSalt.data(), FSalt.size());
        }
        Out[0] = EncryptedFormatVersion;
        Out[1] = Chosen->Id;
        PutBE32(&Out[2], FIterations);
        std::copy(FSalt.begin(), FSalt.end(), Out.begin() + SaltOffset);
        Key = KeyFor(FSalt, FIterations);
    }
    const TAlgorithmInfo& Info = *Chosen;
    TWipeGuard Wipe{Key};
    // A fresh nonce keeps values under the same key apart, so equal plaintexts give different
    // stored bytes. It has to be in place before the ciphers below read the header.
    SecureRandomBytes(&Out[NonceOffset], EncryptedNonceLength);
    const std::span<const uint8_t> Header(Out.data(), EncryptedHeaderLength);
    TBytes Cipher(Plain.size());
    TBytes Tag;
    const std::span<const uint8_t> CipherKey(Key.data(), 32);
    if (Info.Aead) {
        auto C = AeadCipher(Info, CipherKey, Header);
        C->EncodeBuffer(Plain.data(), Cipher.data(), Plain.size());
        Tag.assign(C->TagBlock().begin(), C->TagBlock().end());
    } else {
        auto C = CounterCipher(Info, CipherKey, Header.subspan(NonceOffset));
        C->EncodeBuffer(Plain.data(), Cipher.data(), Plain.size());
        Tag = CounterTag(std::span<const uint8_t>(Key).subspan(32), Header, Cipher);
    }
    // Header points into Out, and growing Out may move its buffer, so nothing may be appended
    // until the tag has been computed.
    Out.insert(Out.end(), Cipher.begin(), Cipher.end());
    Out.insert(Out.end(), Tag.begin(), Tag.end());
    return Out;
}

// Works on the stored header alone apart from the password. A wrong password and changed data both
// show up as a failed tag and cannot be told apart.
TBytes TZrEncryptor::Decrypt(std::span<const uint8_t> Stored) {
    // Header and tag; the bytes between may be none at all, as Encrypt takes any length.
    if (Stored.size() < EncryptedHeaderLength + EncryptedTagLength ||
        Stored[0] != EncryptedFormatVersion)
        throw EEncryptionError(SEncryptedValueFormat);
    const TAlgorithmInfo* Info = InfoById(Stored[1]);
    // The count is read before the tag can be checked, because the key depends on it; the range
    // test below therefore bounds the work a damaged header can cause.
    const uint32_t Iterations = GetBE32(&Stored[2]);
    if (Info == nullptr || Iterations == 0 || Iterations > MaxKeyIterations)
        throw EEncryptionError(SEncryptedValueFormat);
    const auto Header = Stored.first(EncryptedHeaderLength);
    // The size check above keeps this from wrapping: 60 stored bytes leave 60 - 34 - 16 = 10, and
    // 50 leave none.
    const auto Cipher = Stored.subspan(EncryptedHeaderLength,
                                       Stored.size() - EncryptedHeaderLength - EncryptedTagLength);
    const auto Tag = Stored.last(EncryptedTagLength);
    TBytes Key;
    {
        const std::lock_guard Guard(FLock);
        // Uses the value's own salt, which differs from FSalt for data written by another
        // encryptor or before the password was last set.
        Key = KeyFor(Header.subspan(SaltOffset, EncryptedSaltLength), Iterations);
    }
    TWipeGuard Wipe{Key};
    const std::span<const uint8_t> CipherKey(Key.data(), 32);
    TBytes Plain(Cipher.size());
    if (Info->Aead) {
        auto C = AeadCipher(*Info, CipherKey, Header);
        C->ExpectedTag.assign(Tag.begin(), Tag.end());
        try {
            C->DecodeBuffer(Cipher.data(), Plain.data(), Cipher.size());
        } catch (const Exception&) {
            // Whatever exception the cipher raises is turned into the one type callers of this
            // class expect.
            throw EEncryptionError(SEncryptedValueAuth);
        }
    } else {
        // The tag first: nothing of a changed value is ever decoded.
        const TBytes Expected =
            CounterTag(std::span<const uint8_t>(Key).subspan(32), Header, Cipher);
        if (!ConstantTimeEqual(Expected.data(), Tag.data(), EncryptedTagLength))
            throw EEncryptionError(SEncryptedValueAuth);
        auto C = CounterCipher(*Info, CipherKey, Header.subspan(NonceOffset));
        C->DecodeBuffer(Cipher.data(), Plain.data(), Cipher.size());
    }
    return Plain;
}

// Null and Empty are passed through unencrypted, so a reader of the stored data can see which
// values are missing.
Variant TZrEncryptor::EncryptValue(const Variant& Value) {
    if (VarIsNull(Value) || VarIsEmpty(Value)) return Null();
    TBytes Plain = PackEncryptedValue(Value);
    // Also covers the case where Encrypt raises, for example without a password.
    TWipeGuard Wipe{Plain};
    return BytesToVariant(Encrypt(Plain));
}

Variant TZrEncryptor::DecryptValue(const Variant& Stored) {
    if (VarIsNull(Stored) || VarIsEmpty(Stored)) return Null();
    TBytes Plain = Decrypt(VariantToBytes(Stored));
    TWipeGuard Wipe{Plain};
    return UnpackEncryptedValue(Plain);
}

// Adding a client twice has no effect, so one RemoveClient is enough. The pointers are not owned,
// and the list is not covered by FLock, so calls must not overlap.
void TZrEncryptor::AddClient(TKyEncryption* Client) {
    if (std::ranges::find(FClients, Client) == FClients.end()) FClients.push_back(Client);
}

void TZrEncryptor::RemoveClient(TKyEncryption* Client) noexcept {
    std::erase(FClients, Client);
}

} // namespace zemfa
