/*
 * Stands between callers, who see plain values, and the record, which holds encrypted bytes. Reads
 * go through GetAsVariant, which fetches the bytes with ReadStored and decrypts them; the typed
 * getters only convert its result. Writes encrypt in SetVarValue and end in WriteStored.
 * StoredValue, StoredChanged and SetStoredValue bypass the encryptor and deal in the stored bytes
 * alone. Both the encryptor and the column's real type are looked up through the owning dataset on
 * each use, so the field must belong to one.
 */
#include "dbaccess/KyEncryptedField.h"

#include "dbaccess/KyDataSet.h"
#include "rtl/ScopeGuard.h"

#include <cstring>

namespace zemfa {

namespace {

// A non-blob value lies in the record as a 16-bit length in the machine's byte order, then its
// bytes: AA BB CC is 03 00 AA BB CC on a little-endian machine.
constexpr int32_t LengthBytes = 2;

// Null reads as an empty text, as the other getters turn it into zero, false or an empty array.
String PlainText(const Variant& V) {
    return VarIsNull(V) ? String() : V.AsString();
}

} // namespace

bool CanHoldEncrypted(uint16_t DataType) {
    // A fixed CHAR would pad the value and a text type would convert it.
    return DataType == dtVarBytes || DataType == dtExtVarBytes || DataType == dtBlob;
}

TKyEncryptedField::TKyEncryptedField(TComponent* AOwner) : TField(AOwner) {
    // The field type is variant whatever the column is, so code that needs the column's type must
    // ask the field description, as IsBlobColumn does.
    SetDataType(ftVariant);
}

bool TKyEncryptedField::IsBlobColumn() const {
    const auto* Owner = dynamic_cast<const TMemDataSet*>(DataSet());
    if (Owner == nullptr) DatabaseError(Format(SNoDataSet, {FieldName()}));
    return Owner->GetFieldDesc(*this).GetDataType() == dtBlob;
}

int32_t TKyEncryptedField::GetDataSize() const {
    // A blob column keeps only a pointer in the record. Otherwise the length prefix is added: a
    // column of 50 bytes takes 52.
    return IsBlobColumn() ? int32_t(sizeof(void*)) : Size() + LengthBytes;
}

// Fails both without an encryptor and when the dataset is of a kind that has no encryption
// settings.
TZrEncryptor& TKyEncryptedField::Encryptor() const {
    const auto* Owner = dynamic_cast<const TCustomKyDataSet*>(DataSet());
    TZrEncryptor* Result = Owner != nullptr ? Owner->Encryption().Encryptor() : nullptr;
    if (Result == nullptr) throw EEncryptionError(Format(SEncryptionNoEncryptor, {FieldName()}));
    return *Result;
}

TBytes TKyEncryptedField::ReadStored(bool& IsNull) const {
    // Without a buffer GetData only tells whether there is a value. IsNull keeps Null apart from
    // an empty stored value, as both return an empty array.
    IsNull = !GetData(nullptr);
    if (IsNull) return TBytes();
    if (IsBlobColumn()) {
        auto Stream = DataSet()->CreateBlobStream(const_cast<TKyEncryptedField*>(this), bmRead);
        TBytes Bytes(size_t(Stream->Size()));
        Stream->Read(Bytes.data(), int64_t(Bytes.size()));
        return Bytes;
    }
    TBytes Buffer(static_cast<size_t>(GetDataSize()));
    GetData(Buffer.data());
    uint16_t Length = 0;
    std::memcpy(&Length, Buffer.data(), LengthBytes);
    return TBytes(Buffer.begin() + LengthBytes, Buffer.begin() + LengthBytes + Length);
}

void TKyEncryptedField::WriteStored(const TBytes& Stored) {
    if (IsBlobColumn()) {
        auto Stream = DataSet()->CreateBlobStream(this, bmWrite);
        Stream->Write(Stored.data(), int64_t(Stored.size()));
        return;
    }
    // Cut, it would never decrypt again.
    if (int32_t(Stored.size()) > Size())
        throw EEncryptionError(
            Format(SEncryptedFieldTooLong, {FieldName(), int32_t(Stored.size()), Size()}));
    TBytes Buffer(LengthBytes + Stored.size());
    const auto Length = uint16_t(Stored.size());
    std::memcpy(Buffer.data(), &Length, LengthBytes);
    std::memcpy(Buffer.data() + LengthBytes, Stored.data(), Stored.size());
    SetData(Buffer.data());
}

Variant TKyEncryptedField::StoredValue(bool Old) const {
    if (Old) {
        // OldValue reads through GetAsVariant, which would decrypt. The flag makes it hand back
        // the stored bytes instead, and the guard clears it even when the read throws, so later
        // reads give plain values again.
        FReadStored = true;
        TScopeGuard Reset([this] { FReadStored = false; });
        return OldValue();
    }
    bool IsNull = false;
    const TBytes Stored = ReadStored(IsNull);
    return IsNull ? Null() : BytesToVariant(Stored);
}

bool TKyEncryptedField::StoredChanged() const {
    const Variant Now = StoredValue(false);
    const Variant Before = StoredValue(true);
    // Two Nulls are equal, and a Null against a value is a change. Only then is it valid to
    // compare bytes, which needs neither encryptor nor password.
    if (VarIsNull(Now) || VarIsNull(Before)) return VarIsNull(Now) != VarIsNull(Before);
    return VariantToBytes(Now) != VariantToBytes(Before);
}

void TKyEncryptedField::SetStoredValue(const Variant& Stored) {
    // Null and an unassigned variant have no bytes to store, so they clear the field.
    if (VarIsNull(Stored) || VarIsEmpty(Stored)) {
        Clear();
        return;
    }
    WriteStored(VariantToBytes(Stored));
}

Variant TKyEncryptedField::GetAsVariant() const {
    bool IsNull = false;
    const TBytes Stored = ReadStored(IsNull);
    // The order matters: a Null reads as Null even without an encryptor, and the stored form is
    // returned before Encryptor could throw.
    if (IsNull) return Null();
    if (FReadStored) return BytesToVariant(Stored);
    return Encryptor().DecryptValue(BytesToVariant(Stored));
}

void TKyEncryptedField::SetVarValue(const Variant& Value) {
    WriteStored(VariantToBytes(Encryptor().EncryptValue(Value)));
}

String TKyEncryptedField::GetAsString() const {
    return PlainText(GetAsVariant());
}

WideString TKyEncryptedField::GetAsWideString() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? WideString() : V.AsWideString();
}

int32_t TKyEncryptedField::GetAsInteger() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? 0 : V.AsInteger();
}

int64_t TKyEncryptedField::GetAsLargeInt() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? 0 : V.AsInt64();
}

double TKyEncryptedField::GetAsFloat() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? 0 : V.AsDouble();
}

Currency TKyEncryptedField::GetAsCurrency() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? Currency() : V.AsCurrency();
}

bool TKyEncryptedField::GetAsBoolean() const {
    const Variant V = GetAsVariant();
    return !VarIsNull(V) && V.AsBoolean();
}

TDateTime TKyEncryptedField::GetAsDateTime() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? 0 : V.AsDateTime();
}

TBytes TKyEncryptedField::GetAsBytes() const {
    const Variant V = GetAsVariant();
    return VarIsNull(V) ? TBytes() : VariantToBytes(V);
}

// The display flag makes no difference: the text shown and the text edited are the same plain
// value.
String TKyEncryptedField::GetText(bool) const {
    return GetAsString();
}

} // namespace zemfa
