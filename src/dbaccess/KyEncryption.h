// A dataset's field encryption: which fields are stored encrypted and the encryptor
// that does it, with the calls a dataset makes around writing and reading a value, and
// the column type such a field needs on the server.
#pragma once

#include "dbaccess/ZrEncryption.h"
#include "rtl/DB.h"

namespace zemfa {

// Argument: the field name.
inline constexpr const char* SEncryptionNoEncryptor =
    "Field '%s' is to be encrypted, but no encryptor is set";

class TKyEncryption : public TPersistent {
public:
    TKyEncryption() = default;
    ~TKyEncryption() override;
    TKyEncryption(const TKyEncryption&) = delete;
    TKyEncryption& operator=(const TKyEncryption&) = delete;

    // Field names separated by ";" or ","; compared without regard to case.
    const String& Fields() const { return FFields; }
    void SetFields(const String& Value);
    // The names of Fields, trimmed, empty ones left out.
    const std::vector<String>& FieldList() const { return FFieldList; }
    TZrEncryptor* Encryptor() const { return FEncryptor; }
    void SetEncryptor(TZrEncryptor* Value);

    bool IsFieldEncrypted(const String& FieldName) const;
    // The value to write for a field: its stored form when the field is encrypted,
    // the value itself otherwise. An encrypted field without an encryptor raises
    // rather than being written in the clear.
    Variant EncryptFieldValue(const String& FieldName, const Variant& Value) const;
    // A parameter that writes the field gets its value: the stored form, typed as
    // bytes, when the field is encrypted; else the value as it is.
    void SetParamValue(TParam& Param, const String& FieldName, const Variant& Value) const;
    // The value of a field as read from the server, decrypted when it is encrypted.
    Variant DecryptFieldValue(const String& FieldName, const Variant& Stored) const;

    void Assign(const TPersistent& Source) override;
    // The encryptor is going.
    void EncryptorDestroying(TZrEncryptor* Encryptor) noexcept;

private:
    TZrEncryptor& CheckEncryptor(const String& FieldName) const;

    String FFields;
    std::vector<String> FFieldList;
    TZrEncryptor* FEncryptor = nullptr;
};

// Gives a parameter a stored form as it is, typed as bytes (a blob when it is longer
// than a VARCHAR can be).
void SetEncryptedParamValue(TParam& Param, const Variant& Stored);

// Bytes a stored value of a field of this type and size (characters for text, bytes
// for binary) can take; 0 when the size has no bound (blobs).
int32_t EncryptedFieldSize(TFieldType FieldType, int32_t Size = 0);
// The server column type that holds such a field: "VARCHAR(n) CHARACTER SET OCTETS",
// or "BLOB SUB_TYPE BINARY" when the size has no bound or is too long for a VARCHAR.
String EncryptedColumnType(TFieldType FieldType, int32_t Size = 0);

} // namespace zemfa
