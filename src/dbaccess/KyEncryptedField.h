// The field of a column a dataset stores encrypted: it reads and writes the plain value
// while the record holds the stored form (a VARCHAR ... CHARACTER SET OCTETS or a
// BLOB SUB_TYPE BINARY value of the encryptor's format).
#pragma once

#include "dbaccess/KyEncryption.h"
#include "rtl/DB.h"

namespace zemfa {

// Argument: the field name.
inline constexpr const char* SEncryptedFieldColumn =
    "Field '%s' is encrypted: its column must be VARCHAR(n) CHARACTER SET OCTETS or "
    "BLOB SUB_TYPE BINARY";
// Arguments: the field name, the bytes needed, the bytes of the column.
inline constexpr const char* SEncryptedFieldTooLong =
    "The encrypted value of field '%s' takes %d bytes, its column holds %d";

// A variant field: the value keeps the kind it was written with. Reading decrypts with
// the dataset's encryptor and raises EEncryptionError without one, with a wrong
// password and for a stored value that is not the encryptor's; nothing is ever read
// from a value that fails its check.
class TKyEncryptedField : public TField {
public:
    explicit TKyEncryptedField(TComponent* AOwner);

    // The record's stored form (a byte array, or Null), current or before the edit.
    Variant StoredValue(bool Old = false) const;
    // Whether the edit wrote the field: its stored form differs from the old one.
    bool StoredChanged() const;
    // Writes a stored form as it is (one the server gave back).
    void SetStoredValue(const Variant& Stored);

    int32_t GetDataSize() const override;
    // The size is the column's bytes (0 for a blob column).
    void CheckTypeSize(int32_t) const override {}

protected:
    String GetAsString() const override;
    WideString GetAsWideString() const override;
    int32_t GetAsInteger() const override;
    int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    bool GetAsBoolean() const override;
    TDateTime GetAsDateTime() const override;
    TBytes GetAsBytes() const override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    String GetText(bool DisplayText) const override;

public:
    void SetAsString(const String& Value) override { SetVarValue(Value); }
    void SetAsInteger(int32_t Value) override { SetVarValue(Variant(Value)); }
    void SetAsLargeInt(int64_t Value) override { SetVarValue(Variant(Value)); }
    void SetAsFloat(double Value) override { SetVarValue(Variant(Value)); }
    void SetAsBoolean(bool Value) override { SetVarValue(Variant(Value)); }
    void SetAsDateTime(TDateTime Value) override { SetVarValue(Variant::FromDateTime(Value)); }
    void SetAsBytes(const TBytes& Value) override { SetVarValue(BytesToVariant(Value)); }

private:
    bool IsBlobColumn() const;
    TBytes ReadStored(bool& IsNull) const;
    void WriteStored(const TBytes& Stored);
    TZrEncryptor& Encryptor() const;

    // Set while the old stored form is read through the dataset's old-value state.
    mutable bool FReadStored = false;
};

// Whether a column of this internal data type can hold encrypted values.
bool CanHoldEncrypted(uint16_t DataType);

} // namespace zemfa
