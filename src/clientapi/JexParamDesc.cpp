/*
 * Maps server column types to database-type codes and manages the unmanaged buffer through which a
 * parameter's values are exchanged with the client library. AllocBindBuffer asks BindItemSize for
 * the bytes of one item, then keeps the present buffer if it matches or replaces it, together with
 * its null indicators. The size depends on the database type, the data type and sub type, and on
 * the connection's Unicode mode, dialect and server version, so these must be set before
 * allocating. Null state lives both in the base descriptor and in time-zone value objects, and the
 * item accessors combine the two.
 */
#include "clientapi/JexParamDesc.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexTimeStampTZ.h"
#include "foundation/Marshal.h"
#include "framework/KyConsts.h"

#include <algorithm>

namespace zemfa {

namespace {

// Bytes of the length word (VARYING) or the room kept behind text items.
constexpr int32_t TextItemExtra = 4;
// Room for the length word of byte items.
constexpr int32_t BytesItemExtra = 2;
// The text form of an FMTBCD value on a Firebird 4 server.
constexpr int32_t BcdTextLength = 1024;

// Relies on the numeric order of the constants: every code between these two bounds counts as a
// time-zone type.
bool IsTZ(uint16_t T) {
    return T >= dtJexTimeTZEx && T <= dtJexTimeStampTZ;
}

// Types whose item size follows from the data type alone, given no time-zone sub type
// and no INT128 or DECFLOAT database type.
bool IsFixedSizeType(uint16_t T) {
    // AllocBindBuffer skips the size calculation for these types, so each must have one constant
    // size in BindItemSize. dtDate and dtTime stay out because their size depends on the dialect,
    // and dtFMTBCD because its size depends on the server.
    switch (T) {
    case dtInt8:
    case dtInt16:
    case dtUInt8:
    case dtBoolean:
    case dtInt32:
    case dtUInt16:
    case dtSingle:
    case dtInt64:
    case dtUInt32:
    case dtUInt64:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtDateTime:
    case dtSQLTimeStamp:
        return true;
    default:
        return false;
    }
}

uint16_t CharLengthOf(const TGDSConnection& Connection) {
    const uint16_t Length = Connection.GetCharLength();
    // A width of 0 would size every text item to nothing.
    if (Length == 0)
        throw Exception("The bytes per character of the connection's character set are unknown");
    return Length;
}

} // namespace

int32_t JexGetDBType(int16_t SQLType, int16_t SQLSubType) {
    // Sub types 1 and 2 mark NUMERIC and DECIMAL kept in an integer. They win over the storage
    // width, so a SMALLINT and a BIGINT entry with sub type 1 both give 407.
    const auto ScaledOr = [SQLSubType](int32_t Plain) {
        return SQLSubType == 1 ? 407 : SQLSubType == 2 ? 408 : Plain;
    };
    // For text the low byte of the sub type is the character set, and 1 is OCTETS. The high byte
    // holds the collation and must be masked off.
    const bool Octets = (SQLSubType & 0xFF) == 1;
    switch (SQLType & ~1) {
    case SQL_BOOLEAN:
    case SQL_IB_BOOLEAN:
        return dbtBoolean;
    case SQL_SHORT:
        return ScaledOr(402);
    case SQL_LONG:
        return ScaledOr(403);
    case SQL_INT64:
        return ScaledOr(404);
    case SQL_FLOAT:
        return 405;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return 406;
    case SQL_TYPE_DATE:
        return 409;
    case SQL_TYPE_TIME:
        return 410;
    case SQL_TIMESTAMP:
        return dbtTimeStamp;
    case SQL_TEXT:
        return Octets ? 414 : 412;
    case SQL_VARYING:
        return Octets ? 415 : 413;
    case SQL_BLOB:
        return SQLSubType == 1 ? 417 : 416;
    case SQL_QUAD:
        return 416;
    case SQL_ARRAY:
        return 418;
    case SQL_INT128:
        return dbtInt128;
    case SQL_DEC16:
        return dbtDecFloat16;
    case SQL_DEC34:
        return dbtDecFloat34;
    case SQL_TIME_TZ:
        return 422;
    case SQL_TIMESTAMP_TZ:
        return 423;
    case SQL_TIME_TZ_EX:
        return 424;
    case SQL_TIMESTAMP_TZ_EX:
        return 425;
    default:
        return 0;
    }
}

TJexParamDesc::TJexParamDesc() = default;

TJexParamDesc::~TJexParamDesc() {
    FreeBindBuffer();
}

TGDSCommand* TJexParamDesc::GetGDSCommand() const {
    // The cast is unchecked: the command of this descriptor must be a TGDSCommand or null.
    return static_cast<TGDSCommand*>(GetCommand());
}

int32_t TJexParamDesc::GetBatchIters() const {
    return GetCommand() != nullptr ? GetCommand()->GetBatchIters() : 1;
}

int32_t TJexParamDesc::GetBatchOffset() const {
    return GetCommand() != nullptr ? GetCommand()->GetBatchOffset() : 0;
}

void TJexParamDesc::SetValue(const Variant& Value) {
    // An unsigned 64-bit value given to a parameter without a type settles it as dtInt64 before
    // the base class sees the value. A type that is already set is kept.
    if (Value.VarType() == varUInt64 && FDataType == dtUnknown) {
        FDataType = dtInt64;
        DescriptionChanged();
    }
    TParamDesc::SetValue(Value);
}

bool TJexParamDesc::IsObjectValue() const {
    return FDataType == dtJexArray || TParamDesc::IsObjectValue();
}

void TJexParamDesc::FreeBuffer() {
    // The bind buffer is not released here; it lives until FreeBindBuffer, a reallocation or the
    // destructor.
    TParamDesc::FreeBuffer();
}

bool TJexParamDesc::GetItemNull(int32_t Index) const {
    if (TParamDesc::GetItemNull(Index)) return true;
    const auto* Object =
        IsTimeStampTZType() ? dynamic_cast<const TJexTimeStampTZ*>(GetItemObject(Index)) : nullptr;
    return Object != nullptr && Object->GetIsNull();
}

void TJexParamDesc::SetItemNull(int32_t Index, bool Value) {
    TParamDesc::SetItemNull(Index, Value);
    auto* Object =
        IsTimeStampTZType() ? dynamic_cast<TJexTimeStampTZ*>(GetItemObject(Index)) : nullptr;
    // Only null is passed on to the object. Setting false does not clear a null object, so
    // GetItemNull keeps answering true until the object itself has a value.
    if (Object != nullptr && Value) Object->SetIsNull(true);
}

bool TJexParamDesc::IsTimeStampTZType() const {
    return IsTZ(FDataType) || IsTZ(FSubDataType);
}

uint16_t TJexParamDesc::GetTimeStampTZType(uint16_t DataType, uint16_t SubDataType) {
    // Returns the sub type even if that is no time-zone type either, so check IsTimeStampTZType
    // first.
    return IsTZ(DataType) ? DataType : SubDataType;
}

// Not a pure query: for output text and bytes it may also set the parameter's size from the entry.
int32_t TJexParamDesc::BindItemSize(TSQLVARAccessor& SQLVAR) {
    TGDSCommand* Command = GetGDSCommand();
    TGDSConnection* Connection = Command != nullptr ? Command->GetGDSConnection() : nullptr;
    // True only with a connection, which is why the Unicode branches below may dereference
    // Connection.
    const bool Unicode = Connection != nullptr && Connection->GetUseUnicode();
    const bool OutputLike = !IsInputLike();
    // Output text takes its size from the entry unless the caller gave one: in Unicode
    // mode in characters of the entry's character set, as a described parameter has it.
    const auto StringSizeRule = [&](bool Text = false) {
        // A size of 0 or the maximum string size counts as not given by the caller.
        if (!OutputLike || (FSize != 0 && FSize != GetMaxStringSize(Connection))) return;
        const uint16_t EntryCharLength =
            Text && Unicode
                ? Connection->GetCharLength(SQLVAR.sqlsubtype() & 0xFF, SQLVAR.sqlname())
                : 1;
        // With sqllen 40 and 4 bytes per character in the entry's set, the size becomes 10; if the
        // connection also uses 4, the text item takes 10 * 4 + 4 = 44 bytes. The lower bound of 1
        // avoids a division by zero for an unknown width.
        SetSize(SQLVAR.sqllen() / std::max<uint16_t>(EntryCharLength, 1));
    };

    // The client's binary value, whatever the data type the value is given in.
    if (FDBType == dbtInt128 || FDBType == dbtDecFloat34) return 16;
    if (FDBType == dbtDecFloat16) return 8;
    // The sub type counts too and must be tested before the switch: a dtDateTime with sub type
    // dtJexTimeStampTZ needs 12 bytes, not 8.
    for (const uint16_t T : {FDataType, FSubDataType}) {
        if (T == dtJexTimeTZ || T == dtJexTimeStampTZ || T == dtJexTimeStampTZEx) return 12;
        if (T == dtJexTimeTZEx) return 8;
    }
    switch (FDataType) {
    case dtUnknown:
        return 0;
    case dtString:
    case dtFixedChar:
        StringSizeRule(true);
        return Unicode ? FSize * CharLengthOf(*Connection) + TextItemExtra : FSize + TextItemExtra;
    case dtWideString:
    case dtFixedWideChar:
        StringSizeRule(true);
        return Unicode ? FSize * CharLengthOf(*Connection) + TextItemExtra
                       : FSize * 4 + TextItemExtra;
    case dtInt8:
    case dtInt16:
    case dtUInt8:
    case dtBoolean:
        return 2;
    // dtUInt16 shares the 4-byte size because 65535 does not fit a signed 16-bit item; dtUInt32
    // takes 8 bytes for the same reason.
    case dtInt32:
    case dtUInt16:
    case dtSingle:
        return 4;
    case dtInt64:
    case dtUInt32:
    case dtUInt64:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtBlob:
    case dtMemo:
    case dtWideMemo:
    case dtJexArray:
        return 8;
    case dtFMTBCD:
        // A Firebird 4 connection gets the value as text: 1028 bytes, or 4100 in Unicode mode at 4
        // bytes per character.
        if (Command != nullptr && Command->GetIsFB4Connection())
            return (Unicode ? CharLengthOf(*Connection) * BcdTextLength : BcdTextLength) +
                   TextItemExtra;
        return 8;
    case dtDate:
    case dtTime:
        // Outside dialect 3 these travel as TIMESTAMP: the item must hold 8 bytes.
        return Connection != nullptr && Connection->GetSQLDialect() != 3 ? 8 : 4;
    case dtDateTime:
    case dtSQLTimeStamp:
        return 8;
    case dtBytes:
    case dtVarBytes:
        StringSizeRule();
        return FSize + BytesItemExtra;
    case dtGuid:
        if (!OutputLike) {
            // An input GUID without a given size is bound as its 16 raw bytes, 18 with the length
            // word.
            if (FSize == 0 || FSize == GetMaxStringSize(Connection)) SetSize(16);
            return FSize + BytesItemExtra;
        }
        StringSizeRule();
        return (Unicode ? FSize * CharLengthOf(*Connection) : FSize) + BytesItemExtra;
    default:
        throw Exception(SUnknownDataType);
    }
}

void TJexParamDesc::AllocBindBuffer(int32_t Count, TSQLVARAccessor& SQLVAR, int32_t MinItemBytes) {
    const int32_t Items = std::max(Count != 0 ? Count : FArraySize, 1);
    // Rebinding a fixed-size type: its item size follows from the data type alone.
    if (FBindBuffer != nullptr && FBindBufferDataType == FDataType && FBindBufferLength == Items &&
        MinItemBytes == 0 && IsFixedSizeType(FDataType) && !IsTZ(FSubDataType) &&
        FDBType < dbtInt128)
        return;
    // Computed before anything is freed, so an exception for an unsupported type leaves the old
    // buffer in place.
    const int32_t ItemSize = std::max(BindItemSize(SQLVAR), MinItemBytes);
    if (FBindBuffer != nullptr && FBindBufferDataType == FDataType && FBindBufferLength == Items &&
        FBindBufferSize == ItemSize)
        return;
    FreeBindBuffer();
    DescriptionChanged();
    // Must follow FreeBindBuffer, which empties the vector. Each item starts as null (-1) until
    // SyncIndicator says otherwise.
    FIndicator.assign(static_cast<size_t>(Items), -1);
    FBindBufferDataType = FDataType;
    FBindBufferLength = Items;
    FBindBufferSize = ItemSize;
    // At least one byte, so that an item of size 0 still has an address.
    FBindBuffer = Marshal::AllocHGlobal(std::max<intptr_t>(intptr_t{Items} * ItemSize, 1));
}

// May be called repeatedly. Addresses obtained earlier from GetInternalValuePtr and
// GetIndicatorPtr are invalid afterwards.
void TJexParamDesc::FreeBindBuffer() {
    DescriptionChanged();
    FIndicator.clear();
    if (FBindBuffer != nullptr) Marshal::FreeHGlobal(FBindBuffer);
    FBindBuffer = nullptr;
    FBindBufferLength = 0;
    FBindBufferSize = 0;
    FBindBufferDataType = 0;
}

TBytes TJexParamDesc::GetValueBytes(const Variant& Value) {
    const Variant V = Value.Deref();
    if (VarIsEmpty(V) || VarIsNull(V)) return TBytes();
    if (VarType(V) == (varArray | varByte)) {
        const int32_t Low = VarArrayLowBound(V, 1);
        const int32_t High = VarArrayHighBound(V, 1);
        TBytes Bytes;
        // The lower bound need not be 0: bounds 1 to 3 give three bytes. An empty array has High =
        // Low - 1 and gives none.
        Bytes.reserve(static_cast<size_t>(std::max(High - Low + 1, 0)));
        for (int32_t I = Low; I <= High; ++I)
            Bytes.push_back(static_cast<uint8_t>(VarArrayGet(V, {I}).AsInteger()));
        return Bytes;
    }
    throw Exception("Unknown value type");
}

} // namespace zemfa
