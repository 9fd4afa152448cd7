// The encryption components: the encryptor under the library's name, and a dataset's
// encryption settings with a typed encryptor.
#pragma once

#include "dbaccess/KyEncryption.h"

namespace zemfa {

class TJexEncryptor : public TZrEncryptor {
public:
    explicit TJexEncryptor(TComponent* Owner) : TZrEncryptor(Owner) {}

    // Made only by MakeComponent or NewComponent, which run the second step of
    // creation: a component on the stack does not compile.
protected:
    ~TJexEncryptor() override = default;
};

class TJexEncryption : public TKyEncryption {
public:
    TJexEncryptor* Encryptor() const {
        return static_cast<TJexEncryptor*>(TKyEncryption::Encryptor());
    }
    void SetEncryptor(TJexEncryptor* Value) { TKyEncryption::SetEncryptor(Value); }
};

// Argument: the column name.
inline constexpr const char* SEncryptColumnMissing = "Column %s does not exist in the table";
inline constexpr const char* SEncryptColumnType =
    "Column %s cannot hold encrypted values: it must be VARCHAR(n) CHARACTER SET OCTETS "
    "or BLOB SUB_TYPE BINARY";
// Arguments: the column name, the bytes needed.
inline constexpr const char* SEncryptColumnShort =
    "Column %s is too short for an encrypted value of %d bytes";
inline constexpr const char* SEncryptTableArgs =
    "EncryptTable needs a table name, at least one column and an encryptor with a password";

} // namespace zemfa
