// The field encryptor: one value of a field becomes one self-describing, authenticated
// byte string, keyed from a password through PBKDF2-HMAC-SHA256.
//
// Stored format (version 1), all integers little-endian unless said otherwise:
//   [0]       format version, 1
//   [1]       algorithm id (EncryptionAlgorithmId)
//   [2..5]    PBKDF2 iteration count, big-endian
//   [6..21]   salt of the key derivation (16 bytes, one per encryptor and password)
//   [22..33]  nonce (12 bytes, fresh from the system's random source for every value)
//   [34..n-17] ciphertext of: value kind (VarType, 2 bytes) + the value's bytes
//   [n-16..]  tag (16 bytes) over bytes 0..33 and the ciphertext
#pragma once

#include "rtl/Component.h"
#include "rtl/Variants.h"

#include <mutex>
#include <span>
#include <vector>

namespace zemfa {

class TKyEncryption;

ZEMFA_EXCEPTION_CLASS(EEncryptionError, EDatabaseError);

inline constexpr const char* SEncryptorNoPassword = "The encryptor has no password";
inline constexpr const char* SEncryptedValueFormat =
    "The stored value is not an encrypted value of a known format";
inline constexpr const char* SEncryptedValueAuth =
    "The encrypted value cannot be decrypted: the password is wrong or the stored data "
    "was changed";
// Argument: the variant type's name.
inline constexpr const char* SEncryptValueType = "A value of type %s cannot be encrypted";
// Arguments: the lowest and highest count.
inline constexpr const char* SEncryptIterations = "Key iterations must be between %d and %d";
inline constexpr const char* SEncryptAlgorithm = "Unknown encryption algorithm";

// What a value is encrypted with. ChaCha20-Poly1305 and the AES sizes (in GCM) are
// authenticated ciphers; the 64-bit block ciphers run in counter mode under a key of
// their own per value, with an HMAC-SHA256 tag, so every value is authenticated.
enum TZrEncryptionAlgorithm : uint8_t {
    eaTripleDES,
    eaBlowfish,
    eaAES128,
    eaAES192,
    eaAES256,
    eaCast128,
    eaChaCha20Poly1305,
};

// The algorithm's byte in the stored format.
uint8_t EncryptionAlgorithmId(TZrEncryptionAlgorithm Algorithm);

inline constexpr uint8_t EncryptedFormatVersion = 1;
inline constexpr size_t EncryptedSaltLength = 16;
inline constexpr size_t EncryptedNonceLength = 12;
inline constexpr size_t EncryptedTagLength = 16;
inline constexpr size_t EncryptedHeaderLength = 2 + 4 + EncryptedSaltLength + EncryptedNonceLength;
// Stored bytes beyond the value's own: header, value kind, tag.
inline constexpr size_t EncryptedValueOverhead = EncryptedHeaderLength + 2 + EncryptedTagLength;

inline constexpr uint32_t DefaultKeyIterations = 600000;
inline constexpr uint32_t MinKeyIterations = 1000;
// A stored count above this is refused rather than run (a changed header could
// otherwise cost minutes per value).
inline constexpr uint32_t MaxKeyIterations = 10000000;

// PBKDF2 (RFC 8018) with HMAC-SHA256; Length bytes of key.
TBytes PBKDF2_HMAC_SHA256(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                          uint32_t Iterations, size_t Length);

// A value as the bytes that get encrypted: its VarType (2 bytes) and its native binary
// form (integers as 8 bytes, floats as IEEE bytes, text as UTF-8, dates as their
// fields). Null and Empty have no form; other kinds raise.
TBytes PackEncryptedValue(const Variant& Value);
Variant UnpackEncryptedValue(std::span<const uint8_t> Packed);

// A byte string as a varByte array and back; text variants give their bytes as they are.
Variant BytesToVariant(std::span<const uint8_t> Bytes);
TBytes VariantToBytes(const Variant& Value);

class TZrEncryptor : public TComponent {
public:
    explicit TZrEncryptor(TComponent* Owner);
    ~TZrEncryptor() override;
    void BeforeDestruction() override;

    TZrEncryptionAlgorithm EncryptionAlgorithm() const;
    void SetEncryptionAlgorithm(TZrEncryptionAlgorithm Value);
    // Write-only: the password is kept only to derive keys and is wiped when it
    // changes or the encryptor goes.
    void SetPassword(const String& Value);
    bool HasPassword() const;
    // PBKDF2 iterations for values encrypted from now on; a stored value carries its own.
    uint32_t KeyIterations() const;
    void SetKeyIterations(uint32_t Value);

    // Null and Empty stay Null; anything else becomes a varByte array in the stored
    // format. Thread-safe.
    Variant EncryptValue(const Variant& Value);
    // The value EncryptValue was given; Null stays Null. The stored form may be a
    // varByte array or text holding the bytes. Raises EEncryptionError for a wrong
    // password and for changed or foreign data.
    Variant DecryptValue(const Variant& Stored);
    TBytes Encrypt(std::span<const uint8_t> Plain);
    TBytes Decrypt(std::span<const uint8_t> Stored);

    // The encryption settings that refer to this encryptor; they forget it when it goes.
    void AddClient(TKyEncryption* Client);
    void RemoveClient(TKyEncryption* Client) noexcept;

private:
    struct TDerivedKey {
        TBytes Salt;
        uint32_t Iterations = 0;
        TBytes Key; // 32 bytes cipher key, 32 bytes MAC key
    };
    // The key for a salt and count, derived once and kept.
    TBytes KeyFor(std::span<const uint8_t> Salt, uint32_t Iterations);
    void ForgetKeys() noexcept;

    TZrEncryptionAlgorithm FAlgorithm = eaChaCha20Poly1305;
    uint32_t FIterations = DefaultKeyIterations;
    mutable std::mutex FLock;
    TBytes FPassword;
    // The salt of values encrypted under the current password; made on first use.
    TBytes FSalt;
    std::vector<TDerivedKey> FKeys;
    std::vector<TKyEncryption*> FClients;
};

} // namespace zemfa
