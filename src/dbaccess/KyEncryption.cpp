/*
 * Holds a dataset's encryption settings, the list of encrypted fields and the encryptor, and
 * applies them to values and parameters. The conversion methods first look the field up in the
 * list; a plain field's value passes through unchanged, and only an encrypted one requires an
 * encryptor. The encryptor is not owned: each side knows the other, so the settings register as
 * its client and drop the pointer when it is destroyed. The functions at the end work out how
 * large a column must be for encrypted values.
 */
#include "dbaccess/KyEncryption.h"

#include <algorithm>

namespace zemfa {

namespace {

// The longest VARCHAR of single-byte characters a Firebird row may hold.
constexpr int32_t MaxVarCharBytes = 32765;
// UTF-8 bytes a character can take.
constexpr int32_t MaxCharBytes = 4;

// Both separators may be mixed, and blank entries are dropped: "A; B,,C" gives A, B and C.
std::vector<String> SplitFieldNames(const String& Value) {
    std::vector<String> Names;
    size_t Start = 0;
    while (Start <= Value.size()) {
        // Without a further separator End is the text's size, so Start then passes it and the loop
        // ends. An empty text takes one pass and gives no names.
        const size_t End = std::min(Value.find_first_of(";,", Start), Value.size());
        String Name = Trim(std::string_view(Value).substr(Start, End - Start));
        if (!Name.empty()) Names.push_back(std::move(Name));
        Start = End + 1;
    }
    return Names;
}

// Bytes of the value's own form (see PackEncryptedValue); -1 without a bound.
int32_t ValueBytes(TFieldType FieldType, int32_t Size) {
    switch (FieldType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        return Size * MaxCharBytes;
    case ftGuid:
        return 38;
    case ftBytes:
    case ftVarBytes:
        return Size;
    case ftBoolean:
        return 1;
    case ftSingle:
        return 4;
    case ftTimeStamp:
        return 16;
    case ftTimeStampOffset:
        return 20;
    case ftBCD:
    case ftFMTBcd:
        return 34;
    case ftBlob:
    case ftMemo:
    case ftWideMemo:
        return -1;
    default:
        // Integers, floats, currency, dates and times: 8 bytes.
        return 8;
    }
}

} // namespace

TKyEncryption::~TKyEncryption() {
    // Otherwise the encryptor would keep a pointer to a client that no longer exists.
    if (FEncryptor != nullptr) FEncryptor->RemoveClient(this);
}

void TKyEncryption::SetFields(const String& Value) {
    // The list and the text must change together: lookups use the list, while Assign copies the
    // text and has it split again.
    FFieldList = SplitFieldNames(Value);
    FFields = Value;
}

void TKyEncryption::SetEncryptor(TZrEncryptor* Value) {
    // Setting the same encryptor again must not register this client twice. On a real change the
    // old one is left before the new one is joined.
    if (Value == FEncryptor) return;
    if (FEncryptor != nullptr) FEncryptor->RemoveClient(this);
    FEncryptor = Value;
    if (FEncryptor != nullptr) FEncryptor->AddClient(this);
}

void TKyEncryption::EncryptorDestroying(TZrEncryptor* Encryptor) noexcept {
    // The encryptor is going away by itself, so the pointer is only cleared and RemoveClient is
    // not called. A notice from one already replaced changes nothing.
    if (FEncryptor == Encryptor) FEncryptor = nullptr;
}

bool TKyEncryption::IsFieldEncrypted(const String& FieldName) const {
    // Names match without regard to case.
    return std::ranges::any_of(FFieldList,
                               [&](const String& Name) { return SameText(Name, FieldName); });
}

TZrEncryptor& TKyEncryption::CheckEncryptor(const String& FieldName) const {
    // Called only for fields found in the list, so a dataset without encrypted fields works with
    // no encryptor.
    if (FEncryptor == nullptr) throw EEncryptionError(Format(SEncryptionNoEncryptor, {FieldName}));
    return *FEncryptor;
}

Variant TKyEncryption::EncryptFieldValue(const String& FieldName, const Variant& Value) const {
    if (!IsFieldEncrypted(FieldName)) return Value;
    return CheckEncryptor(FieldName).EncryptValue(Value);
}

void TKyEncryption::SetParamValue(TParam& Param, const String& FieldName,
                                  const Variant& Value) const {
    if (!IsFieldEncrypted(FieldName)) {
        // A plain value leaves the choice of data type to the parameter.
        Param.SetValue(Value);
        return;
    }
    SetEncryptedParamValue(Param, CheckEncryptor(FieldName).EncryptValue(Value));
}

void SetEncryptedParamValue(TParam& Param, const Variant& Stored) {
    // A byte array given to an untyped parameter would be taken for batch rows; a value
    // longer than a VARCHAR can only go to a blob.
    const int32_t Length = VarIsNull(Stored) ? 0 : VarArrayHighBound(Stored, 1) + 1;
    // Stored must be Null or a zero-based byte array: a high bound of 99 means 100 bytes. From
    // 32766 bytes on the parameter becomes a blob; below that one already declared a blob stays
    // so, and Null counts as length 0. The type is set before the value, so that the value meets a
    // typed parameter.
    if (Length > MaxVarCharBytes)
        Param.SetDataType(ftBlob);
    else if (Param.DataType() != ftBlob)
        Param.SetDataType(ftVarBytes);
    Param.SetValue(Stored);
}

Variant TKyEncryption::DecryptFieldValue(const String& FieldName, const Variant& Stored) const {
    if (!IsFieldEncrypted(FieldName)) return Stored;
    return CheckEncryptor(FieldName).DecryptValue(Stored);
}

void TKyEncryption::Assign(const TPersistent& Source) {
    if (const auto* Other = dynamic_cast<const TKyEncryption*>(&Source)) {
        SetFields(Other->FFields);
        // The encryptor is shared, not copied, and this object registers with it as a client of
        // its own.
        SetEncryptor(Other->FEncryptor);
        return;
    }
    TPersistent::Assign(Source);
}

int32_t EncryptedFieldSize(TFieldType FieldType, int32_t Size) {
    // A negative size counts as 0. The result 0 means no bound, as for memos. A string of 10
    // characters needs 40 bytes plus the overhead.
    const int32_t Bytes = ValueBytes(FieldType, std::max(Size, 0));
    return Bytes < 0 ? 0 : Bytes + static_cast<int32_t>(EncryptedValueOverhead);
}

String EncryptedColumnType(TFieldType FieldType, int32_t Size) {
    const int32_t Bytes = EncryptedFieldSize(FieldType, Size);
    // Both a value without a bound and one too long for a VARCHAR go to a blob: a string of 10000
    // characters may need 40000 bytes even before the overhead.
    if (Bytes == 0 || Bytes > MaxVarCharBytes) return "BLOB SUB_TYPE BINARY";
    return "VARCHAR(" + std::to_string(Bytes) + ") CHARACTER SET OCTETS";
}

} // namespace zemfa
