/*
 * Reads and writes database array columns through the client library's array calls and offers
 * their elements as variants, typed values, text or raw attribute bytes. A packed descriptor, in
 * one of two layouts and reached through an accessor, drives the work: it is looked up on the
 * server, taken from a type object or set by hand, and a shape (bounds, element size, key for
 * direct access) is derived from it. Type objects describe one dimension each and nest down to the
 * element, while array values hold handles, array id and, when cached, a row-major buffer. Cached
 * item changes wait in that buffer for a write call; uncached ones go out at once through a
 * descriptor narrowed to the slice. A change of bounds or element type must be followed by a new
 * shape, because element offsets rely on it.
 */
#include "clientapi/JexArray.h"

#include "client/GDSList.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexDateTime.h"
#include "foundation/JexParser.h"
#include "framework/KyConsts.h"
#include "framework/MemDataTypes.h"
#include "framework/SharedRef.h"
#include "rtl/Assertions.h"
#include "rtl/DateUtils.h"
#include "rtl/FmtBcd.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zemfa {

// ---- Descriptor ----

namespace {

// Argument: the bound asked for.
constexpr const char* SArrayBoundRange =
    "Array bound %d is outside -32768..32767, the range an array descriptor holds";

// A bound that the descriptor's 16 bits cannot hold is refused, never cut.
void CheckArrayBound(int32_t Value) {
    // The descriptor setters take int16_t, so a bare cast would wrap without notice: 40000 would
    // be stored as 40000 - 65536 = -25536 and the array would get other bounds than those asked
    // for.
    if (Value < std::numeric_limits<int16_t>::min() || Value > std::numeric_limits<int16_t>::max())
        throw Exception(Format(SArrayBoundRange, {Value}));
}

// Bytes of one name field in the short layout. The column name starts at 4 and ends at 4 + 32 =
// 36, where the relation name starts; that one ends at 68, where the dimension count is.
constexpr int32_t NameWidthV1 = 32;
// The same for the long layout: 8 + 68 = 76 is the start of the relation name, and 76 + 68 = 144
// the dimension count.
constexpr int32_t NameWidthV2 = 68;

// Goes through memcpy because descriptor fields and element slots are plain bytes that need not be
// aligned for a 16-bit read. The bytes are taken in the machine's own order.
int16_t ReadI16(const uint8_t* P) {
    int16_t V;
    std::memcpy(&V, P, 2);
    return V;
}

void WriteI16(uint8_t* P, int16_t V) {
    std::memcpy(P, &V, 2);
}

// Counts both codes of the fixed, varying and zero-terminated kinds. Elements of these types are
// cut or filled up on writing, and IsHasValueLen reports them as having a length of their own.
bool IsTextType(uint8_t DataType) {
    switch (DataType) {
    case blr_text:
    case blr_text2:
    case blr_varying:
    case blr_varying2:
    case blr_cstring:
    case blr_cstring2:
        return true;
    default:
        return false;
    }
}

// A varying element takes two bytes more in the buffer than its declared length; SyncShape adds
// them on the strength of this test.
bool IsVaryingType(uint8_t DataType) {
    return DataType == blr_varying || DataType == blr_varying2;
}

// The integer codes that may carry a decimal scale. With a scale other than 0 GetItemType turns
// them into BCD elements.
bool IsIntegerType(uint8_t DataType) {
    return DataType == blr_short || DataType == blr_long || DataType == blr_int64;
}

// Code 17 is InterBase's boolean only in the long layout (InterBase 7 brought both);
// Firebird describes its booleans as code 23.
bool IsBooleanType(const TDescAccessor& Desc) {
    return Desc.GetDataType() == blr_bool ||
           (Desc.GetDataType() == blr_boolean_dtype && Desc.GetDescType() == adGDS7);
}

// The longest prefix of Text of at most Bytes bytes that ends on a character boundary.
size_t Utf8Prefix(const String& Text, size_t Bytes) {
    if (Text.size() <= Bytes) return Text.size();
    // Text[N] is the first byte left out. While it is a continuation byte (binary 10xxxxxx) the
    // cut falls inside a character, so it moves back. The three bytes of "aé" with 2 allowed: byte
    // 2 continues the é, byte 1 starts it, and the result is 1.
    size_t N = Bytes;
    while (N > 0 && (static_cast<uint8_t>(Text[N]) & 0xC0) == 0x80)
        --N;
    return N;
}

// The message names the variant's type and the element's blr code; the value itself stays out of
// it.
[[noreturn]] void RaiseConvert(const Variant& Value, uint8_t DataType) {
    throw EConvertError(
        Format(SArrayItemConvertError, {VarTypeAsText(Value.VarType()), int32_t(DataType)}));
}

} // namespace

// Bytes of the whole descriptor: the offset of the first bound plus 16 dimensions of two 16-bit
// bounds. That is 72 + 16 * 4 = 136 for the short layout and 148 + 16 * 4 = 212 for the long one.
int32_t ARRAYDESC_LENGTH(TARRAYDESCType DescType) {
    return DescType == adGDS7 ? 212 : 136;
}

// The choice follows the loaded client library, since it is the client that fills and reads these
// bytes. With the other layout the fields would be looked for at wrong offsets.
TARRAYDESCType ArrayDescTypeOf(const TClientVersion& Client) {
    return IsInterBaseClientFrom(Client, cv70) ? adGDS7 : adGDS;
}

// Callers give the offset of a field in both layouts and get its address in the active one.
// Nothing is checked: FDesc must point to a block of at least ARRAYDESC_LENGTH bytes for that
// layout.
uint8_t* TDescAccessor::At(int32_t V1Offset, int32_t V2Offset) const {
    return static_cast<uint8_t*>(FDesc) + (FArrayDescType == adGDS7 ? V2Offset : V1Offset);
}

void TDescAccessor::Clear() {
    std::memset(FDesc, 0, size_t(ARRAYDESC_LENGTH(FArrayDescType)));
}

// The short layout has no version field. It reads as 1 and the setter does nothing, so callers
// need not ask which layout is in use.
int16_t TDescAccessor::GetDescVersion() const {
    return FArrayDescType == adGDS7 ? ReadI16(At(0, 0)) : 1;
}

void TDescAccessor::SetDescVersion(int16_t Value) {
    if (FArrayDescType == adGDS7) WriteI16(At(0, 0), Value);
}

uint8_t TDescAccessor::GetDataType() const {
    return *At(0, 2);
}

void TDescAccessor::SetDataType(uint8_t Value) {
    *At(0, 2) = Value;
}

// A signed power of ten: -2 stands for two decimals. The element conversions pass its negation as
// the number of decimals.
int8_t TDescAccessor::GetScale() const {
    return static_cast<int8_t>(*At(1, 4));
}

void TDescAccessor::SetScale(int8_t Value) {
    *At(1, 4) = static_cast<uint8_t>(Value);
}

// Kept in a 16-bit field and read back as unsigned, so a length of 40000 does not come out as
// -25536.
uint16_t TDescAccessor::GetLength() const {
    return static_cast<uint16_t>(ReadI16(At(2, 6)));
}

void TDescAccessor::SetLength(uint16_t Value) {
    WriteI16(At(2, 6), static_cast<int16_t>(Value));
}

String TDescAccessor::GetColumnName() const {
    const auto* P = reinterpret_cast<const char*>(At(4, 8));
    // The read stops at the end of the field, so a name that fills it without a terminator does
    // not run on into the next field.
    return String(P, strnlen(P, size_t(FArrayDescType == adGDS7 ? NameWidthV2 : NameWidthV1)));
}

String TDescAccessor::GetRelationName() const {
    const auto* P = reinterpret_cast<const char*>(At(36, 76));
    return String(P, strnlen(P, size_t(FArrayDescType == adGDS7 ? NameWidthV2 : NameWidthV1)));
}

void TDescAccessor::SetName(int32_t V1Offset, int32_t V2Offset, const String& Value) {
    // An empty name does not erase the one already in the descriptor.
    if (Value.empty()) return;
    const size_t Width = size_t(FArrayDescType == adGDS7 ? NameWidthV2 : NameWidthV1);
    // One byte is kept for the terminator, so longer names are cut to 31 bytes in the short layout
    // and to 67 in the long one.
    const size_t N = std::min(Value.size(), Width - 1);
    uint8_t* P = At(V1Offset, V2Offset);
    std::memcpy(P, Value.data(), N);
    P[N] = 0;
}

void TDescAccessor::SetColumnName(const String& Value) {
    SetName(4, 8, Value);
}

void TDescAccessor::SetRelationName(const String& Value) {
    SetName(36, 76, Value);
}

int16_t TDescAccessor::GetDimensions() const {
    return ReadI16(At(68, 144));
}

void TDescAccessor::SetDimensions(int16_t Value) {
    WriteI16(At(68, 144), Value);
}

// Dim counts from 0 and each dimension takes four bytes, low bound first. In the short layout
// dimension 1 has its low bound at 72 + 4 = 76 and its high bound at 78. Dim is not checked here
// and must stay below 16.
int16_t TDescAccessor::GetLowBound(int32_t Dim) const {
    return ReadI16(At(72 + 4 * Dim, 148 + 4 * Dim));
}

void TDescAccessor::SetLowBound(int32_t Dim, int16_t Value) {
    WriteI16(At(72 + 4 * Dim, 148 + 4 * Dim), Value);
}

int16_t TDescAccessor::GetHighBound(int32_t Dim) const {
    return ReadI16(At(74 + 4 * Dim, 150 + 4 * Dim));
}

void TDescAccessor::SetHighBound(int32_t Dim, int16_t Value) {
    WriteI16(At(74 + 4 * Dim, 150 + 4 * Dim), Value);
}

// Gives the variant type, the field type and the in-memory size of an element. The order of the
// tests matters: a scaled integer has to be caught before the switch, or a blr_long with scale -2
// would pass for a 4-byte integer instead of a BCD value.
TArrayItemType GetItemType(const TDescAccessor& Accessor) {
    const uint8_t DataType = Accessor.GetDataType();
    if (IsIntegerType(DataType) && Accessor.GetScale() != 0)
        return {varFMTBcd, dtFMTBCD, int32_t(sizeof(TBcd))};
    if (IsBooleanType(Accessor)) return {varBoolean, dtBoolean, 2};
    switch (DataType) {
    case blr_short:
        return {varSmallint, dtInt16, 2};
    case blr_long:
        return {varInteger, dtInt32, 4};
    case blr_int64:
        return {varInt64, dtInt64, 8};
    case blr_float:
    case blr_d_float:
    case blr_double:
        return {varDouble, dtFloat, 8};
    case blr_sql_date:
        return {varDate, dtDate, 8};
    case blr_sql_time:
        return {varDate, dtTime, 8};
    case blr_timestamp:
        return {varDate, dtDateTime, 8};
    default:
        // One byte more than the declared length leaves room for the terminator that
        // GetAttributeValue puts after the text.
        if (IsTextType(DataType)) return {varVariant, dtString, Accessor.GetLength() + 1};
        return {varVariant, dtUnknown, 0};
    }
}

// Turns a float element into an 8-byte double within the descriptor, so that buffers and
// conversions deal with one width. It has to run before sizes are derived, and BufItemToVariant
// has no case for blr_float: one left in place would read as an empty variant.
void AdaptArrayDesc(TDescAccessor& Accessor) {
    if (Accessor.GetDataType() == blr_float) {
        Accessor.SetDataType(blr_double);
        Accessor.SetLength(8);
    }
}

bool IsHasValueLen(const TDescAccessor& Accessor) {
    return IsTextType(Accessor.GetDataType());
}

// ---- Errors and client library ----

namespace {

// The descriptor holds the bounds of 16 dimensions: a larger count would read past it.
void CheckDescDimensions(const TDescAccessor& Accessor) {
    // The count is a signed 16-bit field, so a negative one is possible and refused as well.
    const int32_t Dims = Accessor.GetDimensions();
    if (Dims < 0 || Dims > MaxArrayDimensions)
        throw Exception(Format(SDescDimensionsError, {Dims}));
}

// Without a connection, or when it has no client library, the library comes from the shared list.
// That lets objects built from bare handles work without a connection object.
TGDS* GDSOf(TGDSConnection* Connection) {
    if (Connection != nullptr && Connection->GDS() != nullptr) return Connection->GDS();
    return GDSList.GetGDS(String());
}

// Turns a failed call's status vector into an exception. The SQL code has to be fetched first
// because the message lookup takes it. The TGDSCall guard covers both calls and ends with its
// block, before the connection is touched and the exception leaves.
[[noreturn]] void RaiseStatus(TGDS& GDS, TGDSConnection* Connection, ISC_STATUS* Vector) {
    ISC_LONG SQLCode = 0;
    int32_t ErrorNumber = 0;
    String ErrorMsg;
    String SQLErrorMsg;
    const bool UseUnicode = Connection != nullptr && Connection->GetUseUnicode();
    {
        TGDSCall Busy(GDS);
        SQLCode = GDS.isc_sqlcode(Vector);
        GDS.GetIBError(SQLCode, UseUnicode, ErrorNumber, Vector, ErrorMsg, SQLErrorMsg);
    }
    // Stored before the throw, so the code can still be asked of the connection once the exception
    // has been handled.
    if (Connection != nullptr) Connection->SetLastError(SQLCode);
    throw EJexError(SQLCode, ErrorNumber, ErrorMsg, SQLErrorMsg);
}

} // namespace

// ---- Array type ----

TJexArrayType::TJexArrayType(isc_db_handle DbHandle, isc_tr_handle TrHandle,
                             const String& TableName, const String& ColumnName, bool Describe)
    : FDbHandle(DbHandle), FTrHandle(TrHandle) {
    Init(TableName, ColumnName, Describe);
}

TJexArrayType::TJexArrayType(TGDSConnection* Connection, TGDSTransaction* Transaction,
                             const String& TableName, const String& ColumnName, bool Describe)
    : FConnection(Connection), FTransaction(Transaction) {
    // The handles are taken only when both objects are given, as the lookup on the server needs
    // the two together.
    if (Connection != nullptr && Transaction != nullptr) {
        FDbHandle = Connection->GetDatabaseHandle();
        FTrHandle = Transaction->GetTransactionHandle();
    }
    Init(TableName, ColumnName, Describe);
}

void TJexArrayType::Init(const String& TableName, const String& ColumnName, bool Describe) {
    // The layout has to be known before the block is allocated, since it decides the length, and
    // the accessor must be bound to the block before Clear writes through it.
    FADType = ArrayDescTypeOf(GetGDS()->ClientVersion());
    FArrayDesc = std::make_unique<uint8_t[]>(size_t(ARRAYDESC_LENGTH(FADType)));
    FDescAccessor = TDescAccessor(FADType, FArrayDesc.get());
    FDescAccessor.Clear();
    FTableName = TableName;
    FColumnName = ColumnName;
    if (Describe) this->Describe(TableName, ColumnName);
}

TGDS* TJexArrayType::GetGDS() const {
    return GDSOf(FConnection);
}

// Null lets go of the connection object but keeps its last handle. SetTransaction treats its
// handle the same way.
void TJexArrayType::SetConnection(TGDSConnection* Value) {
    if (Value != nullptr) FDbHandle = Value->GetDatabaseHandle();
    FConnection = Value;
}

void TJexArrayType::SetTransaction(TGDSTransaction* Value) {
    if (Value != nullptr) FTrHandle = Value->GetTransactionHandle();
    FTransaction = Value;
}

// Only a status above 0 raises. The message is built from the vector the last call filled, so the
// check must come before another call on this object.
void TJexArrayType::Check(ISC_STATUS Status) {
    if (Status > 0) RaiseStatus(*GetGDS(), FConnection, FStatusVector);
}

// Fetches the column's descriptor and builds the chain of nested types from it: this object stands
// for the first dimension and CreateAttr adds what lies below. Old attributes are removed first,
// so a second call does not pile them up.
void TJexArrayType::Describe(const String& TableName, const String& ColumnName) {
    ClearAttributes();
    TGDS& GDS = *GetGDS();
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_array_lookup_bounds(FStatusVector, &FDbHandle, &FTrHandle, TableName.c_str(),
                                           ColumnName.c_str(), FArrayDesc.get());
    });
    Check(Status);
    SetName(TableName + "." + ColumnName);
    // Without a dimension there is nothing to nest: the type keeps its new name but gets no size
    // and no attribute.
    if (FDescAccessor.GetDimensions() < 1) return;
    // Both bounds are included, so 1:5 gives 5 - 1 + 1 = 5 elements.
    SetSize(FDescAccessor.GetHighBound(0) - FDescAccessor.GetLowBound(0) + 1);
    FLowBound = FDescAccessor.GetLowBound(0);
    SetDataType(dtJexArray);
    CreateAttr(*this, 1);
}

// Adds to Type the attribute for what lies below dimension Dim, counted from 1: the element after
// the last dimension, otherwise a nested type. For [1:3, 0:4] the call with Dim 1 nests a type of
// 5 elements with low bound 0, and the call with Dim 2 adds the element and ends the recursion.
void TJexArrayType::CreateAttr(TJexArrayType& Type, int32_t Dim) {
    AdaptArrayDesc(FDescAccessor);
    TAttribute& Attr = Type.AddAttribute();
    Attr.SetScale(Type.FDescAccessor.GetScale());
    Attr.SetLength(FDescAccessor.GetLength());
    if (Dim == FDescAccessor.GetDimensions()) {
        const TArrayItemType Item = GetItemType(Type.FDescAccessor);
        Attr.SetDataType(Item.DataType);
        Attr.SetSize(Item.Size);
        return;
    }
    Attr.SetDataType(dtJexArray);
    Attr.SetSize(4);
    // Built with Describe off: the descriptor is copied below, which saves a server lookup for
    // each level.
    TSharedRef<TJexArrayType> Nested(
        FConnection != nullptr && FTransaction != nullptr
            ? new TJexArrayType(FConnection, FTransaction, FTableName, FColumnName, false)
            : new TJexArrayType(FDbHandle, FTrHandle, FTableName, FColumnName, false));
    Attr.SetObjectType(Nested.Get());
    Nested->SetName(Type.GetName() + "[" + IntToStr(Type.AttributeCount()) + "]");
    // The copy must be made before the recursion, because at the last dimension the element type
    // is read from the nested type's own descriptor. It already has floats turned into doubles.
    std::memcpy(Nested->FArrayDesc.get(), FArrayDesc.get(), size_t(ARRAYDESC_LENGTH(FADType)));
    // Dim counts from 1 and the descriptor's bounds from 0, so index Dim is already the next
    // dimension.
    Nested->FLowBound = FDescAccessor.GetLowBound(Dim);
    Nested->SetSize(FDescAccessor.GetHighBound(Dim) - FDescAccessor.GetLowBound(Dim) + 1);
    Nested->SetDataType(dtJexArray);
    CreateAttr(*Nested, Dim + 1);
}

// ---- Array value: life and properties ----

TCustomJexArray::TCustomJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle) {
    Init(DbHandle, TrHandle);
}

TCustomJexArray::TCustomJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle,
                                 const String& TableName, const String& ColumnName) {
    // Checked ahead of Init, so an empty name raises before the client library is asked for or
    // memory is taken.
    CheckNames(TableName, ColumnName);
    Init(DbHandle, TrHandle);
    SetTableName(TableName);
    SetColumnName(ColumnName);
}

TCustomJexArray::TCustomJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction)
    : FConnection(Connection), FTransaction(Transaction) {
    Init(Connection != nullptr ? Connection->GetDatabaseHandle() : 0,
         Transaction != nullptr ? Transaction->GetTransactionHandle() : 0);
}

TCustomJexArray::TCustomJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction,
                                 const String& TableName, const String& ColumnName)
    : FConnection(Connection), FTransaction(Transaction) {
    CheckNames(TableName, ColumnName);
    Init(Connection != nullptr ? Connection->GetDatabaseHandle() : 0,
         Transaction != nullptr ? Transaction->GetTransactionHandle() : 0);
    SetTableName(TableName);
    SetColumnName(ColumnName);
}

void TCustomJexArray::CheckNames(const String& TableName, const String& ColumnName) {
    if (TableName.empty()) throw Exception(SInvalidTable);
    if (ColumnName.empty()) throw Exception(SInvalidColumn);
}

// Starts with a zeroed descriptor of the value's own, so the accessor has memory to read before
// bounds or a type are set. Id 0 means that nothing is on the server yet, and FFirstWrite lets the
// first whole write keep the id it finds.
void TCustomJexArray::Init(isc_db_handle DbHandle, isc_tr_handle TrHandle) {
    FADType = ArrayDescTypeOf(GetGDS()->ClientVersion());
    FDbHandle = DbHandle;
    FTrHandle = TrHandle;
    FOwnDesc = std::make_unique<uint8_t[]>(size_t(ARRAYDESC_LENGTH(FADType)));
    FArrayDesc = FOwnDesc.get();
    FDescAccessor = TDescAccessor(FADType, FArrayDesc);
    FDescAccessor.Clear();
    SyncShape();
    SetArrayID(0);
    FFirstWrite = true;
}

TGDS* TCustomJexArray::GetGDS() const {
    return GDSOf(FConnection);
}

void TCustomJexArray::SetDbHandle(isc_db_handle Value) {
    if (Value == FDbHandle) return;
    // An array id belongs to the attachment it came from, so another handle makes it useless. The
    // same handle returns above and keeps the id.
    SetArrayID(0);
    FDbHandle = Value;
}

// Unlike SetTransaction, which keeps the array id, a different handle given here drops it.
void TCustomJexArray::SetTrHandle(isc_tr_handle Value) {
    if (Value == FTrHandle) return;
    SetArrayID(0);
    FTrHandle = Value;
}

// Goes through SetDbHandle, so a connection with another handle also drops the array id. Null
// changes neither the handle nor the id.
void TCustomJexArray::SetConnection(TGDSConnection* Value) {
    if (Value != nullptr) SetDbHandle(Value->GetDatabaseHandle());
    FConnection = Value;
}

void TCustomJexArray::SetTransaction(TGDSTransaction* Value) {
    // A restarted transaction has a new handle; the array id stays valid in the attachment.
    if (Value != nullptr) FTrHandle = Value->GetTransactionHandle();
    FTransaction = Value;
}

void TCustomJexArray::SetArrayType(TJexArrayType* Value) {
    SetObjectType(Value);
}

// Takes array types only. Null is passed on to the base and leaves the present descriptor in
// place.
void TCustomJexArray::SetObjectType(TObjectType* Value) {
    auto* Type = dynamic_cast<TJexArrayType*>(Value);
    if (Value != nullptr && Type == nullptr) throw Exception(SDataTypeNotSupported);
    TDBObject::SetObjectType(Value);
    // Points at the type's own block instead of copying it; OwnDesc makes the copy once this value
    // changes something in it.
    if (Type != nullptr) SetArrayDesc(Type->GetArrayDesc());
}

// The client keeps the id as a structure of 8 bytes, and memcpy carries it to and from an integer
// without reading it through a foreign type. The value 0 stands for no array.
int64_t TCustomJexArray::GetArrayID() const {
    int64_t Result;
    std::memcpy(&Result, &FArrayID, sizeof Result);
    return Result;
}

void TCustomJexArray::SetArrayID(int64_t Value) {
    std::memcpy(&FArrayID, &Value, sizeof Value);
}

// Copy on write. A descriptor that belongs to a type or came from outside is copied before the
// first change, so the change does not reach others who use the same block. With no descriptor the
// new block is all zero. The accessor has to be turned to the copy, or later writes would still go
// to the shared block.
uint8_t* TCustomJexArray::OwnDesc() {
    if (FArrayDesc != FOwnDesc.get()) {
        const size_t Length = size_t(ARRAYDESC_LENGTH(FADType));
        auto Copy = std::make_unique<uint8_t[]>(Length);
        if (FArrayDesc != nullptr) std::memcpy(Copy.get(), FArrayDesc, Length);
        FOwnDesc = std::move(Copy);
        FArrayDesc = FOwnDesc.get();
        FDescAccessor.SetDesc(FArrayDesc);
    }
    return FOwnDesc.get();
}

void TCustomJexArray::SetTableName(const String& Value) {
    FTableName = Value;
    OwnDesc();
    FDescAccessor.SetRelationName(Value);
}

void TCustomJexArray::SetColumnName(const String& Value) {
    FColumnName = Value;
    OwnDesc();
    FDescAccessor.SetColumnName(Value);
}

void TCustomJexArray::SetArrayDesc(void* Desc) {
    // Tested before anything is released, so a descriptor with a bad dimension count leaves the
    // value as it was.
    if (Desc != nullptr) CheckDescDimensions(TDescAccessor(FADType, Desc));
    FOwnDesc.reset();
    // The block is borrowed, not copied, so it must stay alive for as long as this value points to
    // it.
    FArrayDesc = Desc;
    FDescAccessor.SetDesc(Desc);
    if (Desc == nullptr) return SyncShape();
    if (FDescAccessor.GetDataType() == blr_float) {
        // AdaptArrayDesc writes to the descriptor, so a float one is copied first. Other element
        // types stay shared with their owner.
        OwnDesc();
        AdaptArrayDesc(FDescAccessor);
    }
    TakeBoundsFromDesc();
}

// Copies the descriptor's bounds to the lists that the bound properties read, and works out the
// item type. SyncShape comes last because its key for direct access depends on that item type.
void TCustomJexArray::TakeBoundsFromDesc() {
    const int32_t Dims = FDescAccessor.GetDimensions();
    FArrayDimensions = std::clamp(Dims, 0, MaxArrayDimensions);
    FArrayLowBounds.resize(size_t(FArrayDimensions));
    FArrayHighBounds.resize(size_t(FArrayDimensions));
    for (int32_t D = 0; D < FArrayDimensions; ++D) {
        FArrayLowBounds[size_t(D)] = FDescAccessor.GetLowBound(D);
        FArrayHighBounds[size_t(D)] = FDescAccessor.GetHighBound(D);
    }
    FInternalItemType = GetItemType(FDescAccessor).DataType;
    SyncShape();
}

// Rebuilds all that is derived from the descriptor, starting from an empty shape. Setters that
// change bounds, type, length or scale end here; without it offsets and sizes would still follow
// the old descriptor.
void TCustomJexArray::SyncShape() {
    FShape = {};
    if (FArrayDesc == nullptr) return SyncPlainAccess();
    FShape.Dims = std::clamp<int32_t>(FDescAccessor.GetDimensions(), 0, MaxArrayDimensions);
    bool Ordered = true;
    for (int32_t D = 0; D < FShape.Dims; ++D) {
        const int32_t Low = FDescAccessor.GetLowBound(D), High = FDescAccessor.GetHighBound(D);
        FShape.Bounds[size_t(2 * D)] = Low;
        FShape.Bounds[size_t(2 * D + 1)] = High;
        FShape.Lows[size_t(D)] = Low;
        // The span is the distance between the bounds and the extent the number of elements: 1:5
        // gives 4 and 5.
        FShape.Spans[size_t(D)] = uint32_t(High - Low);
        FShape.Extents[size_t(D)] = uint32_t(High - Low) + 1;
        Ordered = Ordered && High >= Low;
    }
    const uint8_t DataType = FDescAccessor.GetDataType();
    // Element size in the buffer: a blr_bool takes 1 byte, the other boolean its declared length,
    // and a varying text two bytes more than declared, so 12 for a length of 10.
    if (IsBooleanType(FDescAccessor))
        FShape.ItemSize = DataType == blr_bool ? 1 : FDescAccessor.GetLength();
    else
        FShape.ItemSize = FDescAccessor.GetLength() + (IsVaryingType(DataType) ? 2 : 0);
    // PlainType stays 0 for scaled numbers and booleans, whose stored bytes are not yet the value.
    // That also rules out a key for direct access.
    if (FDescAccessor.GetScale() == 0 && !IsBooleanType(FDescAccessor)) FShape.PlainType = DataType;
    // Bounds out of order leave every element to the generic checks.
    if (FShape.PlainType != 0 && Ordered)
        FShape.PlainKey = TArrayShape::PlainKeyOf(FInternalItemType, FShape.PlainType,
                                                  size_t(FShape.Dims), FShape.ItemSize);
    // The buffer grows first, because the key is granted only when its size equals that of the
    // shape.
    FitBuffer();
    SyncPlainAccess();
}

// Direct access is on only while the array is cached, the shape has a key and the buffer has
// exactly the shape's size. It starts as off, so leaving early withdraws a key granted before, and
// it must run again whenever one of these conditions may have changed.
void TCustomJexArray::SyncPlainAccess() {
    FPlainAccess = 0;
    if (!FCached || FShape.PlainKey == 0 || FArrayBuffer.empty()) return;
    // A buffer larger than the shape (bounds narrowed while it was held) is left to the
    // generic path.
    if (ShapeBytes() == FArrayBuffer.size()) FPlainAccess = FShape.PlainKey;
}

uint64_t TCustomJexArray::ShapeBytes() const {
    // Sizes are capped at one above the limit. That is enough to tell that an array is too large
    // without knowing by how much.
    constexpr uint64_t Past = uint64_t(MaxArrayTransfer) + 1;
    // Within 64 bits: at most Past (31 bits) times an extent of 32-bit bounds.
    uint64_t Bytes = uint64_t(FShape.ItemSize);
    for (int32_t D = 0; D < FShape.Dims; ++D) {
        const int64_t Extent =
            int64_t(FShape.Bounds[size_t(2 * D + 1)]) - FShape.Bounds[size_t(2 * D)] + 1;
        // Bounds the wrong way round make the whole array empty: 5:3 gives 3 - 5 + 1 = -1.
        if (Extent <= 0) return 0;
        Bytes = std::min(Bytes * uint64_t(Extent), Past);
    }
    return Bytes;
}

// Grows a held buffer to the size of the shape. It neither creates a buffer nor shrinks one.
void TCustomJexArray::FitBuffer() {
    const uint64_t Bytes = ShapeBytes();
    // Past one transfer the buffer stays as it is: CheckBufferCovers raises on access.
    if (FArrayBuffer.empty() || Bytes <= FArrayBuffer.size() || Bytes > MaxArrayTransfer) return;
    // Bytes already there keep their positions and the added tail is zero.
    FArrayBuffer.resize(size_t(Bytes), 0);
    SyncPlainAccess();
}

// Has to run before the buffer is indexed. It grows the buffer where it can and raises when the
// shape still needs more than is held, which happens once the size is past one transfer.
void TCustomJexArray::CheckBufferCovers() {
    FitBuffer();
    if (ShapeBytes() > FArrayBuffer.size())
        throw Exception(Format(SArrayTooLarge, {GetCachedSize(), MaxArrayTransfer}));
}

void TCustomJexArray::SetBuffer(TArrayBuffer Buffer) {
    FArrayBuffer = std::move(Buffer);
    // The new buffer may have another size, so the key for direct access has to be tested again.
    SyncPlainAccess();
}

void TCustomJexArray::SetArrayDimensions(int32_t Value) {
    if (Value < 0 || Value > MaxArrayDimensions) throw Exception(SInvalidDimension);
    OwnDesc();
    FDescAccessor.SetDimensions(static_cast<int16_t>(Value));
    // A dimension that comes back has the bounds its descriptor kept.
    FArrayDimensions = Value;
    FArrayLowBounds.resize(size_t(Value));
    FArrayHighBounds.resize(size_t(Value));
    for (int32_t D = 0; D < Value; ++D) {
        FArrayLowBounds[size_t(D)] = FDescAccessor.GetLowBound(D);
        FArrayHighBounds[size_t(D)] = FDescAccessor.GetHighBound(D);
    }
    SyncShape();
}

int32_t TCustomJexArray::GetArrayLowBound(int32_t Dim) const {
    if (Dim < 0 || Dim >= FArrayDimensions) throw Exception(SInvalidDimension);
    return FArrayLowBounds[size_t(Dim)];
}

void TCustomJexArray::SetArrayLowBound(int32_t Dim, int32_t Value) {
    if (Dim < 0 || Dim >= FArrayDimensions) throw Exception(SInvalidDimension);
    CheckArrayBound(Value);
    // The bound is kept twice: uncached index checks use this list, cached ones the shape made
    // from the descriptor. Both must be set, and the range check above comes before either
    // changes.
    FArrayLowBounds[size_t(Dim)] = Value;
    OwnDesc();
    FDescAccessor.SetLowBound(Dim, static_cast<int16_t>(Value));
    SyncShape();
}

int32_t TCustomJexArray::GetArrayHighBound(int32_t Dim) const {
    if (Dim < 0 || Dim >= FArrayDimensions) throw Exception(SInvalidDimension);
    return FArrayHighBounds[size_t(Dim)];
}

void TCustomJexArray::SetArrayHighBound(int32_t Dim, int32_t Value) {
    if (Dim < 0 || Dim >= FArrayDimensions) throw Exception(SInvalidDimension);
    CheckArrayBound(Value);
    FArrayHighBounds[size_t(Dim)] = Value;
    OwnDesc();
    FDescAccessor.SetHighBound(Dim, static_cast<int16_t>(Value));
    SyncShape();
}

int32_t TCustomJexArray::GetItemSize() const {
    return FShape.ItemSize;
}

// Sets the declared length, whereas GetItemSize returns the bytes in the buffer: for varying text
// a 10 set here reads back as 12.
void TCustomJexArray::SetItemSize(int32_t Value) {
    OwnDesc();
    FDescAccessor.SetLength(static_cast<uint16_t>(Value));
    SyncShape();
}

void TCustomJexArray::SetItemDataType(uint8_t DataType, uint16_t Length) {
    OwnDesc();
    // Old bytes make no sense under another type or length, so the buffer is dropped. Setting the
    // same pair again keeps it.
    if (DataType != FDescAccessor.GetDataType() || Length != FDescAccessor.GetLength())
        FreeBuffer();
    FDescAccessor.SetDataType(DataType);
    FDescAccessor.SetLength(Length);
    FInternalItemType = GetItemType(FDescAccessor).DataType;
    SyncShape();
}

void TCustomJexArray::SetItemScale(int8_t Value) {
    OwnDesc();
    FDescAccessor.SetScale(Value);
    SyncShape();
}

// Goes by the bounds set on this object, while GetCachedSize goes by DescBounds. Reversed bounds
// give 0, and a size past 64 bits raises in GetItemCount.
int64_t TCustomJexArray::GetArraySize() const {
    std::vector<int32_t> Bounds;
    for (int32_t D = 0; D < FArrayDimensions; ++D) {
        Bounds.push_back(FArrayLowBounds[size_t(D)]);
        Bounds.push_back(FArrayHighBounds[size_t(D)]);
    }
    return GetItemCount(Bounds) * GetItemSize();
}

int64_t TCustomJexArray::GetCachedSize() const {
    if (FArrayDesc == nullptr) return 0;
    return GetItemCount(DescBounds()) * GetItemSize();
}

int32_t TCustomJexArray::GetCachedLowBound(int32_t Dim) const {
    if (Dim < 0 || Dim >= GetCachedDimensions()) throw Exception(SInvalidDimension);
    return FDescAccessor.GetLowBound(Dim);
}

int32_t TCustomJexArray::GetCachedHighBound(int32_t Dim) const {
    if (Dim < 0 || Dim >= GetCachedDimensions()) throw Exception(SInvalidDimension);
    return FDescAccessor.GetHighBound(Dim);
}

void TCustomJexArray::SetCached(bool Value) {
    if (Value == FCached) return;
    // The cache cannot be switched off while a buffer is held; the buffer has to be released
    // first.
    if (!Value && HasBuffer()) throw Exception(SCannotDisableArrayCache);
    // An array that is already on the server is read before the flag changes, so a failed read
    // leaves the value uncached.
    if (Value && GetArrayID() != 0) {
        // A described value keeps the element type and bounds it was given.
        if (!FTableName.empty() && !FColumnName.empty() && GetArrayType() == nullptr &&
            FDescAccessor.GetDimensions() == 0)
            GetArrayInfo();
        ReadArray();
    }
    FCached = Value;
    SyncPlainAccess();
}

// A buffer alone counts as a value, even when nothing has been written to the server yet.
bool TCustomJexArray::GetIsNull() const {
    return GetArrayID() == 0 && !HasBuffer();
}

// The argument is ignored: any call makes the value null. Only the id and the buffer are dropped
// here, and nothing is sent to the server.
void TCustomJexArray::SetIsNull(bool /*Value*/) {
    SetArrayID(0);
    FreeBuffer();
}

void TCustomJexArray::Disconnect() {
    SetArrayDesc(nullptr);
    SetArrayID(0);
}

// ---- Checks and offsets ----

void TCustomJexArray::Check(ISC_STATUS Status) {
    if (Status > 0) RaiseStatus(*GetGDS(), FConnection, FStatusVector);
}

// Slice holds a low/high pair for each dimension, so its length is twice the dimension count. For
// an array 1:10 the slice 3:5 passes, 0:5 fails on its low bound, 3:11 on its high bound, and 5:3
// as reversed. Passing also means that the bounds fit the descriptor's 16 bits.
void TCustomJexArray::CheckBounds(TArrayIndices Slice) const {
    if (Slice.size() % 2 != 0 || int32_t(Slice.size() / 2) != GetCachedDimensions())
        throw Exception(SArrayDimensionError);
    for (int32_t D = 0; D < int32_t(Slice.size() / 2); ++D) {
        const int32_t Low = Slice[size_t(2 * D)];
        const int32_t High = Slice[size_t(2 * D + 1)];
        if (Low < FDescAccessor.GetLowBound(D)) throw Exception(Format(SArrayLowBoundError, {Low}));
        if (High > FDescAccessor.GetHighBound(D))
            throw Exception(Format(SArrayHighBoundError, {High}));
        if (High < Low) throw Exception(SInvalidDimension);
    }
}

// Tests against the descriptor's bounds, by which the buffer is laid out; CheckArrayIndices tests
// against the bounds set on this object.
void TCustomJexArray::CheckCachedIndices(TArrayIndices Indices) const {
    if (int32_t(Indices.size()) != FShape.Dims) throw Exception(SArrayDimensionError);
    for (size_t D = 0; D < Indices.size(); ++D) {
        const int32_t I = Indices[D];
        if (I < FShape.Bounds[2 * D] || I > FShape.Bounds[2 * D + 1])
            throw Exception(Format(SArrayIndexError, {I}));
    }
}

void TCustomJexArray::CheckItemIndices(TArrayIndices Indices) const {
    if (FCached)
        CheckCachedIndices(Indices);
    else
        CheckArrayIndices(Indices);
}

void TCustomJexArray::CheckArrayIndices(TArrayIndices Indices) const {
    if (int32_t(Indices.size()) != FArrayDimensions) throw Exception(SArrayDimensionError);
    for (int32_t D = 0; D < FArrayDimensions; ++D) {
        const int32_t I = Indices[size_t(D)];
        if (I < FArrayLowBounds[size_t(D)] || I > FArrayHighBounds[size_t(D)])
            throw Exception(Format(SArrayIndexError, {I}));
    }
}

namespace {

// Row-major position of Indices within Bounds (low/high pairs).
int64_t RowMajorIndex(TArrayIndices Indices, TArrayIndices Bounds) {
    // The last dimension runs fastest. With bounds 1:2, 0:2 the indices (2, 1) give 0 * 2 + 1 = 1
    // and then 1 * 3 + 1 = 4. Indices outside the bounds are not noticed here, so they must be
    // checked before.
    int64_t Result = 0;
    for (size_t D = 0; D < Indices.size(); ++D) {
        const int64_t Extent = int64_t(Bounds[2 * D + 1]) - Bounds[2 * D] + 1;
        Result = Result * Extent + (Indices[D] - Bounds[2 * D]);
    }
    return Result;
}

// Advances Indices to the next element of Bounds in row-major order; false after the last.
bool NextIndex(std::vector<int32_t>& Indices, TArrayIndices Bounds) {
    // Counts like an odometer from the last dimension: an index at its high bound goes back to the
    // low one and carries to the dimension before it. Within 1:2, 0:2 the indices (1, 2) are
    // followed by (2, 0). When false is returned, the indices stand at the low corner again.
    for (size_t D = Indices.size(); D-- > 0;) {
        if (Indices[D] < Bounds[2 * D + 1]) {
            ++Indices[D];
            return true;
        }
        Indices[D] = Bounds[2 * D];
    }
    return false;
}

// The first element of a slice in row-major order. The do-while loops that start here handle this
// element before any test, so they count on a slice with at least one element.
std::vector<int32_t> LowCorner(TArrayIndices Bounds) {
    std::vector<int32_t> Result;
    for (size_t D = 0; D < Bounds.size() / 2; ++D)
        Result.push_back(Bounds[2 * D]);
    return Result;
}

} // namespace

// The offset in bytes within a buffer of the whole array. The indices must have passed a check
// already, since a bad one gives an offset outside the element meant.
int64_t TCustomJexArray::GetItemOffset(TArrayIndices Indices) const {
    return RowMajorIndex(Indices, DescBounds()) * FShape.ItemSize;
}

// The same sum as RowMajorIndex, taken straight from the low bounds of the slice so that no index
// list is needed. In an array 1:2, 0:2 of 4-byte elements the slice 2:2, 1:2 starts at (1 * 3 + 1)
// * 4 = 16.
int64_t TCustomJexArray::LowCornerOffset(TArrayIndices Slice) const {
    int64_t Result = 0;
    for (size_t D = 0; D < Slice.size() / 2; ++D) {
        const int64_t Extent = int64_t(FShape.Bounds[2 * D + 1]) - FShape.Bounds[2 * D] + 1;
        Result = Result * Extent + (Slice[2 * D] - FShape.Bounds[2 * D]);
    }
    return Result * FShape.ItemSize;
}

namespace {

// The product of Factors (each above 0) in decimal, however many digits it has.
String DecimalProduct(const std::vector<int64_t>& Factors) {
    // Each limb holds nine decimal digits, so the text can be put together limb by limb without
    // dividing the whole number.
    constexpr uint32_t Base = 1000000000;
    std::vector<uint32_t> Limbs{1}; // base 10^9, lowest first
    // A factor is below 2^33 (an extent of 32-bit bounds, an item size): a limb times it
    // stays within 64 bits.
    for (const int64_t Factor : Factors) {
        uint64_t Carry = 0;
        for (uint32_t& Limb : Limbs) {
            const uint64_t V = uint64_t(Limb) * uint64_t(Factor) + Carry;
            Limb = uint32_t(V % Base);
            Carry = V / Base;
        }
        // What is carried past the highest limb opens new ones. The carry can exceed 10^9 and then
        // needs more than one limb, hence the loop.
        for (; Carry != 0; Carry /= Base)
            Limbs.push_back(uint32_t(Carry % Base));
    }
    String Result = std::to_string(Limbs.back());
    // Only the highest limb goes without leading zeros; the others are filled up to nine digits.
    // Limbs 5 and 2, lowest first, read 2000000005.
    for (size_t I = Limbs.size() - 1; I-- > 0;) {
        const String Part = std::to_string(Limbs[I]);
        Result += String(9 - Part.size(), '0') + Part;
    }
    return Result;
}

} // namespace

int64_t TCustomJexArray::GetItemCount(TArrayIndices Slice) const {
    const auto Extent = [&](size_t D) { return int64_t(Slice[2 * D + 1]) - Slice[2 * D] + 1; };
    int64_t Result = 1;
    bool Overflow = false;
    for (size_t D = 0; D < Slice.size() / 2; ++D) {
        // One empty dimension makes the count 0, even when the dimensions before it have
        // overflowed.
        if (Extent(D) <= 0) return 0;
        // Once Overflow is set the multiplication is skipped, since Result no longer means
        // anything.
        Overflow = Overflow || __builtin_mul_overflow(Result, Extent(D), &Result);
    }
    // Counts and offsets in bytes stay within 64 bits: past them nothing could hold the
    // array, and a wrapped count would read as a small one.
    const int64_t ItemSize = std::max(GetItemSize(), 1);
    int64_t Bytes = 0;
    if (!Overflow && !__builtin_mul_overflow(Result, ItemSize, &Bytes)) return Result;
    // The true size does not fit 64 bits, so it is worked out as decimal text, and only for the
    // message.
    std::vector<int64_t> Factors;
    for (size_t D = 0; D < Slice.size() / 2; ++D)
        Factors.push_back(Extent(D));
    Factors.push_back(ItemSize);
    throw Exception(Format(SArrayTooLargeText, {DecimalProduct(Factors), MaxArrayTransfer}));
}

// Raises for anything above one transfer, so the narrowing to 32 bits cuts nothing off.
int32_t TCustomJexArray::TransferSize(int64_t Size) {
    if (Size > MaxArrayTransfer) throw Exception(Format(SArrayTooLarge, {Size, MaxArrayTransfer}));
    return int32_t(Size);
}

// ---- Server transfers ----

void TCustomJexArray::NarrowedDesc(TArrayIndices Slice, TArrayDescBuffer& Desc) const {
    // The bounds of the slice go into a copy, as the descriptor in use must keep those of the
    // whole array. The slice has to pass CheckBounds first, which keeps the casts below from
    // changing a value.
    std::memcpy(Desc.data(), FArrayDesc, size_t(ARRAYDESC_LENGTH(FADType)));
    TDescAccessor Copy(FADType, Desc.data());
    Copy.SetDimensions(static_cast<int16_t>(Slice.size() / 2));
    for (int32_t D = 0; D < int32_t(Slice.size() / 2); ++D) {
        Copy.SetLowBound(D, static_cast<int16_t>(Slice[size_t(2 * D)]));
        Copy.SetHighBound(D, static_cast<int16_t>(Slice[size_t(2 * D + 1)]));
    }
}

// A slice of a single element: low and high bound of each dimension are both its index.
void TCustomJexArray::NarrowedDescToItem(TArrayIndices Indices, TArrayDescBuffer& Desc) const {
    std::memcpy(Desc.data(), FArrayDesc, size_t(ARRAYDESC_LENGTH(FADType)));
    TDescAccessor Copy(FADType, Desc.data());
    Copy.SetDimensions(static_cast<int16_t>(Indices.size()));
    for (int32_t D = 0; D < int32_t(Indices.size()); ++D) {
        Copy.SetLowBound(D, static_cast<int16_t>(Indices[size_t(D)]));
        Copy.SetHighBound(D, static_cast<int16_t>(Indices[size_t(D)]));
    }
}

void TCustomJexArray::GetSlice(void* Desc, void* Buffer, int32_t Size) {
    // Nothing on the server yet: every element is zero.
    if (GetArrayID() == 0) {
        std::memset(Buffer, 0, size_t(Size));
        return;
    }
    CallGetSlice(Desc, Buffer, Size);
}

void TCustomJexArray::CallGetSlice(void* Desc, void* Buffer, int32_t Size) {
    TGDS& GDS = *GetGDS();
    // The length goes in as the size of Buffer and the client may write back the number of bytes
    // it filled; that result is not used.
    ISC_LONG Length = Size;
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_array_get_slice(FStatusVector, &FDbHandle, &FTrHandle, &FArrayID, Desc,
                                       Buffer, &Length);
    });
    Check(Status);
}

// The array id is passed by address: with id 0 the client creates an array and puts its new id
// there. FFirstWrite is cleared only after Check, so a failed write leaves it as it was.
void TCustomJexArray::PutSlice(void* Desc, void* Buffer, int32_t Size) {
    TGDS& GDS = *GetGDS();
    ISC_LONG Length = Size;
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_array_put_slice(FStatusVector, &FDbHandle, &FTrHandle, &FArrayID, Desc,
                                       Buffer, &Length);
    });
    Check(Status);
    FFirstWrite = false;
}

void TCustomJexArray::AllocBuffer() {
    // The size is tested before the allocation, so an array past one transfer raises instead of
    // asking for the memory.
    SetBuffer(TArrayBuffer(size_t(TransferSize(GetCachedSize())), 0));
}

void TCustomJexArray::GetArrayInfo() {
    // The lookup writes into the descriptor, so it must be this value's own block and not one
    // shared with a type.
    OwnDesc();
    FDescAccessor.Clear();
    TGDS& GDS = *GetGDS();
    const ISC_STATUS Status = CallClient(GDS, [&] {
        return GDS.isc_array_lookup_bounds(FStatusVector, &FDbHandle, &FTrHandle,
                                           FTableName.c_str(), FColumnName.c_str(), FArrayDesc);
    });
    // The old descriptor is gone by now whether or not the lookup succeeded. The shape is renewed
    // before the check can raise, or it would go on describing the old bounds.
    SyncShape();
    Check(Status);
    CheckDescDimensions(FDescAccessor);
    // Floats are turned into doubles before bounds and sizes are taken, so each element counts 8
    // bytes.
    AdaptArrayDesc(FDescAccessor);
    TakeBoundsFromDesc();
}

void TCustomJexArray::ReadArray() {
    // Read into a local buffer, which replaces the held one only after the call succeeded. Changes
    // in the held buffer that were not written are lost then.
    TArrayBuffer Buffer(size_t(TransferSize(GetCachedSize())), 0);
    GetSlice(FArrayDesc, Buffer.data(), int32_t(Buffer.size()));
    SetBuffer(std::move(Buffer));
}

void TCustomJexArray::ReadArraySlice(TArrayIndices Slice) {
    CheckBounds(Slice);
    TArrayDescBuffer Desc;
    NarrowedDesc(Slice, Desc);
    // In a new buffer the elements outside the slice are zero, not the server's values.
    if (!HasBuffer()) AllocBuffer();
    CheckBufferCovers();
    const int32_t Size = TransferSize(GetItemCount(Slice) * GetItemSize());
    // A slice that forms one run is read straight into its place. For any other the client
    // delivers the elements packed without gaps, so they go through a dense block and are spread
    // over the buffer.
    if (IsContiguous(Slice))
        return GetSlice(Desc.data(), FArrayBuffer.data() + LowCornerOffset(Slice), Size);
    std::vector<uint8_t> Dense(size_t(Size), 0);
    GetSlice(Desc.data(), Dense.data(), Size);
    ScatterSlice(Slice, Dense.data());
}

// One run in storage order: every dimension after the first one that the slice takes
// more than one index of is taken whole.
bool TCustomJexArray::IsContiguous(TArrayIndices Slice) const {
    // In an array 1:3, 1:4 the slice 2:2, 1:3 is one run of 3 elements and 1:2, 1:4 one of 8. The
    // slice 1:2, 1:3 is not, because the fourth element of the first row lies between its two
    // parts.
    bool Spread = false;
    for (int32_t D = 0; D < int32_t(Slice.size() / 2); ++D) {
        const int32_t Low = Slice[size_t(2 * D)];
        const int32_t High = Slice[size_t(2 * D + 1)];
        const bool Whole =
            Low == FDescAccessor.GetLowBound(D) && High == FDescAccessor.GetHighBound(D);
        if (Spread && !Whole) return false;
        if (High > Low) Spread = true;
    }
    return true;
}

void TCustomJexArray::ReadArrayItem(TArrayIndices Indices) {
    std::vector<int32_t> Slice;
    for (const int32_t I : Indices) {
        Slice.push_back(I);
        Slice.push_back(I);
    }
    ReadArraySlice(Slice);
}

void TCustomJexArray::WriteArray() {
    if (!HasBuffer()) return;
    CheckBufferCovers();
    // Each whole write makes a new server array.
    if (FCached && !FFirstWrite) SetArrayID(0);
    PutSlice(FArrayDesc, FArrayBuffer.data(), TransferSize(GetCachedSize()));
    // Reached only when the write succeeded, as PutSlice raises otherwise and the value then still
    // counts as modified.
    FModified = false;
}

void TCustomJexArray::WriteArraySlice(TArrayIndices Slice) {
    // The slice is taken from the cache. Without a cache or a buffer there is nothing to send, and
    // the call returns without an error.
    if (!FCached || !HasBuffer()) return;
    CheckBounds(Slice);
    CheckBufferCovers();
    TArrayDescBuffer Desc;
    NarrowedDesc(Slice, Desc);
    // FModified stays as it is on both ways out, because elements outside the slice may still be
    // unsent.
    if (IsContiguous(Slice))
        return PutSlice(Desc.data(), FArrayBuffer.data() + LowCornerOffset(Slice),
                        TransferSize(GetItemCount(Slice) * GetItemSize()));
    std::vector<uint8_t> Dense = GatherSlice(Slice);
    PutSlice(Desc.data(), Dense.data(), int32_t(Dense.size()));
}

// Packs the elements of the slice one after the other in row-major order, as the client expects
// them. The slice must have been checked against the bounds and the buffer must cover the shape.
std::vector<uint8_t> TCustomJexArray::GatherSlice(TArrayIndices Slice) const {
    const int32_t ItemSize = GetItemSize();
    std::vector<uint8_t> Dense(size_t(GetItemCount(Slice) * ItemSize));
    std::vector<int32_t> Indices = LowCorner(Slice);
    const TArrayIndices Bounds = DescBounds();
    uint8_t* To = Dense.data();
    do {
        std::memcpy(To, FArrayBuffer.data() + RowMajorIndex(Indices, Bounds) * ItemSize,
                    size_t(ItemSize));
        To += ItemSize;
    } while (NextIndex(Indices, Slice));
    return Dense;
}

// The reverse of GatherSlice: From must hold every element of the slice, packed in row-major
// order.
void TCustomJexArray::ScatterSlice(TArrayIndices Slice, const uint8_t* From) {
    const int32_t ItemSize = GetItemSize();
    std::vector<int32_t> Indices = LowCorner(Slice);
    const TArrayIndices Bounds = DescBounds();
    do {
        std::memcpy(FArrayBuffer.data() + RowMajorIndex(Indices, Bounds) * ItemSize, From,
                    size_t(ItemSize));
        From += ItemSize;
    } while (NextIndex(Indices, Slice));
}

void TCustomJexArray::CreateTemporaryArray() {
    AllocBuffer();
    // With id 0 the write below creates a new array instead of changing the present one.
    SetArrayID(0);
    OwnDesc();
    // Has no effect in the short layout, which has no version field.
    FDescAccessor.SetDescVersion(2);
    WriteArray();
    if (!FCached) FreeBuffer();
}

void TCustomJexArray::ClearArray() {
    if (FCached) {
        if (HasBuffer()) std::fill(FArrayBuffer.begin(), FArrayBuffer.end(), 0);
        return;
    }
    // Uncached, a zeroed buffer is made just for this write and released after it.
    AllocBuffer();
    WriteArray();
    FreeBuffer();
}

void TCustomJexArray::Assign(const TCustomJexArray& Source) {
    // Without this test a self-assignment would free the very buffer it is about to copy.
    if (&Source == this) return;
    FCached = Source.FCached;
    FDbHandle = Source.FDbHandle;
    FTrHandle = Source.FTrHandle;
    FTableName = Source.FTableName;
    FColumnName = Source.FColumnName;
    FArrayID = Source.FArrayID;
    // The source's elements replace these: none are grown to its shape first.
    FreeBuffer();
    // A block that the source owns goes away with the source, so it is pointed at only until
    // OwnDesc has copied it. A block the source merely borrowed is borrowed here as well.
    if (Source.FArrayDesc == Source.FOwnDesc.get() && Source.FArrayDesc != nullptr) {
        // Gives up this value's own block first, so that OwnDesc then finds a foreign pointer and
        // makes the copy.
        SetArrayDesc(nullptr);
        FArrayDesc = Source.FArrayDesc;
        FDescAccessor.SetDesc(FArrayDesc);
        OwnDesc();
        TakeBoundsFromDesc();
    } else {
        SetArrayDesc(Source.FArrayDesc);
    }
    // Set after the descriptor, so the size of the buffer is compared with the new shape.
    SetBuffer(Source.FArrayBuffer);
    FModified = Source.FModified;
    // An id that a write made is the server's temporary one, gone once the row took it:
    // the copy writes anew too.
    FFirstWrite = Source.FFirstWrite;
}

// ---- Element conversion ----

Variant TCustomJexArray::BufItemToVariant(const uint8_t* Slot) const {
    const uint8_t DataType = FDescAccessor.GetDataType();
    const int8_t Scale = FDescAccessor.GetScale();
    // Tested before the switch, since one of the codes is a boolean only in the long layout. The
    // blr_bool form is true for any byte but 0, the 16-bit form only for exactly 1.
    if (IsBooleanType(FDescAccessor))
        return Variant(DataType == blr_bool ? Slot[0] != 0 : ReadI16(Slot) == 1);
    int64_t Integer = 0;
    double Moment = 0;
    switch (DataType) {
    case blr_short:
        Integer = ReadI16(Slot);
        if (Scale == 0) return Variant(static_cast<int16_t>(Integer));
        // A scaled integer becomes BCD, which keeps its decimals exact: a stored 1234 with scale
        // -2 reads as 12.34.
        return VarFMTBcdCreate(ScaledInt64ToBcd(Integer, -Scale));
    case blr_long: {
        int32_t V;
        std::memcpy(&V, Slot, 4);
        if (Scale == 0) return Variant(V);
        return VarFMTBcdCreate(ScaledInt64ToBcd(V, -Scale));
    }
    case blr_int64:
        std::memcpy(&Integer, Slot, 8);
        if (Scale == 0) return Variant(Integer);
        return VarFMTBcdCreate(ScaledInt64ToBcd(Integer, -Scale));
    case blr_double:
    case blr_d_float:
        std::memcpy(&Moment, Slot, 8);
        return Variant(Moment);
    case blr_sql_date:
        JexDateToDateTime(Slot, &Moment);
        return Variant::FromDateTime(Moment);
    case blr_sql_time:
        JexTimeToDateTime(Slot, &Moment);
        return Variant::FromDateTime(Moment);
    case blr_timestamp:
        JexTimeStampToDateTime(Slot, &Moment);
        return Variant::FromDateTime(Moment);
    case blr_text:
    case blr_text2:
        // Fixed-length text is returned in its full declared length, padding blanks included.
        return Variant::FromAnsiString(
            String(reinterpret_cast<const char*>(Slot), FDescAccessor.GetLength()));
    default:
        break;
    }
    if (IsTextType(DataType)) {
        const auto* Text = reinterpret_cast<const char*>(Slot);
        // The other text kinds end at their first zero byte, or at the end of the slot when there
        // is none.
        return Variant::FromAnsiString(String(Text, strnlen(Text, size_t(GetItemSize()))));
    }
    return Variant();
}

namespace {

// Booleans are ordinal too, but must not pass for numbers here.
bool IsIntegerVariant(const Variant& V) {
    return VarIsOrdinal(V) && !VarIsType(V, varBoolean);
}

bool IsNumberVariant(const Variant& V) {
    return IsIntegerVariant(V) || VarIsFloat(V) || VarIsType(V, varCurrency) || VarIsFMTBcd(V);
}

int64_t ScaledElement(const Variant& Value, int8_t Scale, uint8_t DataType) {
    if (!IsNumberVariant(Value) && !VarIsStr(Value)) RaiseConvert(Value, DataType);
    try {
        const bool Binary = VarIsType(Value, varSingle) || VarIsType(Value, varDouble);
        // Single and double values go through DoubleToBcd, the rest through AsBcd. The result is
        // the integer as stored: 12.34 with scale -2 gives 1234.
        return BcdToScaledInt64(Binary ? DoubleToBcd(Value.AsDouble()) : Value.AsBcd(), -Scale);
    } catch (const EConvertError&) {
        // Passed on as it is, since the handler below would replace its message with the general
        // one.
        throw;
    } catch (const Exception&) {
        RaiseConvert(Value, DataType);
    }
}

int64_t IntegerElement(const Variant& Value, int8_t Scale, uint8_t DataType, int64_t Min,
                       int64_t Max) {
    int64_t Result = 0;
    // With a scale, text and fractional numbers are taken as well. Without one only integers are:
    // 3.5 or the text "3" raises instead of being rounded or parsed.
    if (Scale != 0) {
        Result = ScaledElement(Value, Scale, DataType);
    } else {
        if (!IsIntegerVariant(Value)) RaiseConvert(Value, DataType);
        Result = Value.AsInt64();
    }
    // Tested before the caller narrows the result, so 40000 for a blr_short raises instead of
    // wrapping.
    if (Result < Min || Result > Max) RaiseConvert(Value, DataType);
    return Result;
}

} // namespace

void TCustomJexArray::VariantToBufItem(const Variant& Source, uint8_t* Slot) const {
    // The variant may refer to another one, and the type tests below need the value it refers to.
    const Variant Value = Source.Deref();
    const uint8_t DataType = FDescAccessor.GetDataType();
    const int8_t Scale = FDescAccessor.GetScale();
    if (IsTextType(DataType)) {
        const int32_t Size = GetItemSize();
        // The slot is zeroed first, so shorter text that is not fixed-length is followed by the
        // zero byte at which BufItemToVariant stops.
        std::memset(Slot, 0, size_t(Size));
        // Null and empty text clear the element.
        const String Text = VarIsNull(Value) || VarIsEmpty(Value) ? String() : Value.AsString();
        const int32_t Length = FDescAccessor.GetLength();
        // Text longer than the element is cut without an error. The cut keeps whole characters, so
        // it may leave a few bytes of the slot unused.
        const size_t N = Utf8Prefix(Text, size_t(Length));
        std::memcpy(Slot, Text.data(), N);
        // Fixed-length text is padded with blanks, as the server pads it.
        if (DataType == blr_text || DataType == blr_text2)
            std::memset(Slot + N, ' ', size_t(Length) - N);
        return;
    }
    if (IsBooleanType(FDescAccessor)) {
        // Numbers and text are not converted to a boolean but refused.
        if (!VarIsType(Value, varBoolean)) RaiseConvert(Value, DataType);
        if (DataType == blr_bool)
            Slot[0] = Value.AsBoolean() ? 1 : 0;
        else
            WriteI16(Slot, Value.AsBoolean() ? 1 : 0);
        return;
    }
    switch (DataType) {
    case blr_short:
        WriteI16(Slot, static_cast<int16_t>(
                           IntegerElement(Value, Scale, DataType, INT16_MIN, INT16_MAX)));
        return;
    case blr_long: {
        const auto V =
            static_cast<int32_t>(IntegerElement(Value, Scale, DataType, INT32_MIN, INT32_MAX));
        std::memcpy(Slot, &V, 4);
        return;
    }
    case blr_int64: {
        const int64_t V = IntegerElement(Value, Scale, DataType, INT64_MIN, INT64_MAX);
        std::memcpy(Slot, &V, 8);
        return;
    }
    case blr_double:
    case blr_d_float: {
        if (!IsNumberVariant(Value)) RaiseConvert(Value, DataType);
        const double V = Value.AsDouble();
        std::memcpy(Slot, &V, 8);
        return;
    }
    case blr_sql_date:
    case blr_sql_time:
    case blr_timestamp: {
        // Null clears a text element, but a date or time element refuses it.
        if (VarIsNull(Value) || VarIsEmpty(Value) || VarIsType(Value, varBoolean))
            RaiseConvert(Value, DataType);
        const TDateTime Moment = Value.AsDateTime();
        if (DataType == blr_sql_date)
            DateTimeToJexDate(Moment, Slot);
        else if (DataType == blr_sql_time)
            DateTimeToJexTime(Moment, Slot);
        else
            DateTimeToJexTimeStamp(Moment, Slot);
        return;
    }
    default:
        // Reading an element of such a type gives an empty variant; writing one raises.
        throw Exception(SDataTypeNotSupported);
    }
}

// Slice picks the elements and gives the result its bounds, while BufferBounds say how Buffer is
// laid out: by the whole array for the held buffer, by the slice itself for a dense block.
Variant TCustomJexArray::BufToVarArray(TArrayIndices Slice, const uint8_t* Buffer,
                                       TArrayIndices BufferBounds) const {
    Variant Result = VarArrayCreate(Slice, GetItemVarType());
    const int32_t ItemSize = GetItemSize();
    std::vector<int32_t> Indices = LowCorner(Slice);
    do {
        const uint8_t* Slot = Buffer + RowMajorIndex(Indices, BufferBounds) * ItemSize;
        VarArrayPut(Result, BufItemToVariant(Slot), Indices);
    } while (NextIndex(Indices, Slice));
    return Result;
}

// ---- Values ----

Variant TCustomJexArray::GetItems() {
    const std::vector<int32_t> Bounds(DescBounds().begin(), DescBounds().end());
    if (Bounds.empty()) return Null();
    // An uncached value is read anew on each call, and its buffer is released again before the
    // return.
    if (!FCached || !HasBuffer()) ReadArray();
    CheckBufferCovers();
    Variant Result = BufToVarArray(Bounds, FArrayBuffer.data(), Bounds);
    if (!FCached) FreeBuffer();
    return Result;
}

namespace {

std::vector<int32_t> VariantBounds(const Variant& Value) {
    std::vector<int32_t> Result;
    // Variant arrays count their dimensions from 1. The result has the low/high pairs that slices
    // use.
    for (int32_t D = 1; D <= VarArrayDimCount(Value); ++D) {
        Result.push_back(VarArrayLowBound(Value, D));
        Result.push_back(VarArrayHighBound(Value, D));
    }
    return Result;
}

} // namespace

void TCustomJexArray::SetItems(const Variant& Value) {
    if (VarIsNull(Value) || VarIsEmpty(Value)) return ClearArray();
    if (!VarIsArray(Value)) throw Exception(SVarIsNotArray);
    const TArrayIndices Own = DescBounds();
    // Only the extents have to agree, not the bounds themselves: a variant of 0:4 fits an array of
    // 1:5, and its element 0 becomes the array's element 1.
    const std::vector<int32_t> Given = VariantBounds(Value);
    if (Given.size() != Own.size()) throw Exception(SArrayDimensionError);
    for (size_t D = 0; D < Own.size(); D += 2)
        if (Given[D + 1] - Given[D] != Own[D + 1] - Own[D]) throw Exception(SInvalidDimension);
    // Converted into a fresh buffer first, so that a bad element leaves the value as it was.
    TArrayBuffer Buffer(size_t(TransferSize(GetCachedSize())), 0);
    std::vector<int32_t> From = LowCorner(Given);
    uint8_t* Slot = Buffer.data();
    do {
        // From walks the variant's bounds while Slot moves on by one element. Both follow
        // row-major order, which keeps them in step.
        VariantToBufItem(VarArrayGet(Value, From), Slot);
        Slot += GetItemSize();
    } while (NextIndex(From, Given));
    SetBuffer(std::move(Buffer));
    if (FCached) {
        FModified = true;
        return;
    }
    try {
        WriteArray();
    } catch (...) {
        // The buffer served only this write. Left behind after a failure it would make the value
        // look as if it held data.
        FreeBuffer();
        throw;
    }
    FreeBuffer();
}

Variant TCustomJexArray::GetItemsSlice(TArrayIndices Slice) {
    CheckBounds(Slice);
    if (FCached) {
        if (!HasBuffer()) ReadArray();
        CheckBufferCovers();
        return BufToVarArray(Slice, FArrayBuffer.data(), DescBounds());
    }
    // Uncached, only the slice travels from the server and the value keeps no buffer.
    TArrayDescBuffer Desc;
    NarrowedDesc(Slice, Desc);
    std::vector<uint8_t> Dense(size_t(TransferSize(GetItemCount(Slice) * GetItemSize())), 0);
    GetSlice(Desc.data(), Dense.data(), int32_t(Dense.size()));
    return BufToVarArray(Slice, Dense.data(), Slice);
}

void TCustomJexArray::SetItemsSlice(const Variant& Value) {
    // Null carries no bounds, so it clears the whole array and not just a part of it.
    if (VarIsNull(Value) || VarIsEmpty(Value)) return ClearArray();
    if (!VarIsArray(Value)) throw Exception(SVarIsNotArray);
    // Here the variant's own bounds say where its elements go, unlike in SetItems: a variant of
    // 0:4 raises for an array of 1:5.
    const std::vector<int32_t> Slice = VariantBounds(Value);
    CheckBounds(Slice);
    const int32_t ItemSize = GetItemSize();
    // The elements are converted into a block of their own before the buffer or the server is
    // touched, so one that cannot be converted changes nothing.
    std::vector<uint8_t> Dense(size_t(TransferSize(GetItemCount(Slice) * ItemSize)), 0);
    std::vector<int32_t> Indices = LowCorner(Slice);
    uint8_t* Slot = Dense.data();
    do {
        VariantToBufItem(VarArrayGet(Value, Indices), Slot);
        Slot += ItemSize;
    } while (NextIndex(Indices, Slice));
    if (FCached) {
        // The elements outside the slice must be present too, because a later WriteArray sends the
        // whole buffer. For an array not yet on the server they are zero.
        if (!HasBuffer()) ReadArray();
        CheckBufferCovers();
        ScatterSlice(Slice, Dense.data());
        FModified = true;
        return;
    }
    TArrayDescBuffer Desc;
    NarrowedDesc(Slice, Desc);
    PutSlice(Desc.data(), Dense.data(), int32_t(Dense.size()));
}

// Returns where the element's bytes are: within the held buffer when cached, otherwise in Scratch,
// which must have room for one element. A pointer into the buffer is good only until the buffer is
// replaced, grown or released.
const uint8_t* TCustomJexArray::ItemBytes(TArrayIndices Indices, uint8_t* Scratch) {
    if (FCached) {
        CheckCachedIndices(Indices);
        if (!HasBuffer()) ReadArray();
        CheckBufferCovers();
        return FArrayBuffer.data() + GetItemOffset(Indices);
    }
    CheckArrayIndices(Indices);
    TArrayDescBuffer Desc;
    NarrowedDescToItem(Indices, Desc);
    std::memset(Scratch, 0, size_t(FShape.ItemSize));
    GetSlice(Desc.data(), Scratch, FShape.ItemSize);
    return Scratch;
}

// Does not check the indices itself; SetPlainItem and SetItemValue do so before they call it.
void TCustomJexArray::StoreItemBytes(TArrayIndices Indices, uint8_t* Bytes) {
    if (FCached) {
        // Changing one element of an array on the server needs all the others first, as a later
        // WriteArray sends the whole buffer. A new array starts with zeros.
        if (!HasBuffer()) {
            if (GetArrayID() != 0)
                ReadArray();
            else
                AllocBuffer();
        }
        CheckBufferCovers();
        std::memcpy(FArrayBuffer.data() + GetItemOffset(Indices), Bytes, size_t(FShape.ItemSize));
        FModified = true;
        return;
    }
    TArrayDescBuffer Desc;
    NarrowedDescToItem(Indices, Desc);
    PutSlice(Desc.data(), Bytes, FShape.ItemSize);
}

// Takes the element's bytes as a T without going through a variant. IsPlain must have confirmed
// type and size, because Scratch has only sizeof(T) bytes and an uncached read writes a whole
// element to it.
template <typename T> T TCustomJexArray::PlainItem(TArrayIndices Indices) {
    uint8_t Scratch[sizeof(T)];
    T Value;
    std::memcpy(&Value, ItemBytes(Indices, Scratch), sizeof Value);
    return Value;
}

// Needs the same confirmation by IsPlain as PlainItem, and checks the indices because
// StoreItemBytes does not.
template <typename T> void TCustomJexArray::SetPlainItem(TArrayIndices Indices, T Value) {
    CheckItemIndices(Indices);
    uint8_t Bytes[sizeof(T)];
    std::memcpy(Bytes, &Value, sizeof Value);
    StoreItemBytes(Indices, Bytes);
}

Variant TCustomJexArray::GetItemValue(TArrayIndices Indices) {
    // A cached read points into the buffer, so scratch space is needed only without the cache.
    std::vector<uint8_t> Scratch(FCached ? 0 : size_t(FShape.ItemSize));
    return BufItemToVariant(ItemBytes(Indices, Scratch.data()));
}

void TCustomJexArray::SetItemValue(TArrayIndices Indices, const Variant& Value) {
    CheckItemIndices(Indices);
    // Converted first, so that a bad value leaves the element as it was.
    std::vector<uint8_t> Item(size_t(FShape.ItemSize), 0);
    VariantToBufItem(Value, Item.data());
    StoreItemBytes(Indices, Item.data());
}

// The typed accessors from here on do not convert between item types: for an element of another
// type the getters return an empty or zero value and the setters do nothing, with no error.
String TCustomJexArray::GetItemAsString(TArrayIndices Indices) {
    if (FInternalItemType != dtString) return String();
    return GetItemValue(Indices).AsString();
}

void TCustomJexArray::SetItemAsString(TArrayIndices Indices, const String& Value) {
    if (FInternalItemType == dtString) SetItemValue(Indices, Variant(Value));
}

WideString TCustomJexArray::GetItemAsWideString(TArrayIndices Indices) {
    if (FInternalItemType != dtString && FInternalItemType != dtWideString) return WideString();
    return GetItemValue(Indices).AsWideString();
}

void TCustomJexArray::SetItemAsWideString(TArrayIndices Indices, const WideString& Value) {
    if (FInternalItemType == dtString || FInternalItemType == dtWideString)
        SetItemValue(Indices, Variant(Value));
}

int32_t TCustomJexArray::ItemAsInteger(TArrayIndices Indices) {
    if (FInternalItemType != dtInt32) return 0;
    // A plain 4-byte element skips the variant. Both ways go through ItemBytes, so the index
    // checks are the same.
    if (IsPlain(blr_long, 4)) return PlainItem<int32_t>(Indices);
    return GetItemValue(Indices).AsInteger();
}

void TCustomJexArray::SetItemAsIntegerAny(TArrayIndices Indices, int32_t Value) {
    if (FInternalItemType != dtInt32) return;
    if (IsPlain(blr_long, 4)) return SetPlainItem(Indices, Value);
    SetItemValue(Indices, Variant(Value));
}

int16_t TCustomJexArray::ItemAsSmallInt(TArrayIndices Indices) {
    if (FInternalItemType != dtInt16) return 0;
    if (IsPlain(blr_short, 2)) return PlainItem<int16_t>(Indices);
    return static_cast<int16_t>(GetItemValue(Indices).AsInteger());
}

void TCustomJexArray::SetItemAsSmallIntAny(TArrayIndices Indices, int16_t Value) {
    if (FInternalItemType != dtInt16) return;
    if (IsPlain(blr_short, 2)) return SetPlainItem(Indices, Value);
    SetItemValue(Indices, Variant(Value));
}

double TCustomJexArray::ItemAsFloat(TArrayIndices Indices) {
    if (FInternalItemType != dtFloat) return 0;
    if (IsPlain(blr_double, 8) || IsPlain(blr_d_float, 8)) return PlainItem<double>(Indices);
    return GetItemValue(Indices).AsDouble();
}

void TCustomJexArray::SetItemAsFloatAny(TArrayIndices Indices, double Value) {
    if (FInternalItemType != dtFloat) return;
    if (IsPlain(blr_double, 8) || IsPlain(blr_d_float, 8)) return SetPlainItem(Indices, Value);
    SetItemValue(Indices, Variant(Value));
}

TDateTime TCustomJexArray::GetItemAsDateTime(TArrayIndices Indices) {
    // The range takes in dtDate, dtDateTime and the codes between them; the setter tests the same
    // range.
    if (FInternalItemType < dtDate || FInternalItemType > dtDateTime) return 0;
    return GetItemValue(Indices).AsDateTime();
}

void TCustomJexArray::SetItemAsDateTime(TArrayIndices Indices, TDateTime Value) {
    if (FInternalItemType >= dtDate && FInternalItemType <= dtDateTime)
        SetItemValue(Indices, Variant::FromDateTime(Value));
}

// ---- Text form ----

namespace {

// ItemType matters only for varDate, which dates, times and timestamps share: it decides which
// parts are written.
String ElementText(const Variant& V, uint16_t ItemType) {
    switch (V.VarType()) {
    case varSmallint:
    case varInteger:
    case varInt64:
        return IntToStr(V.AsInt64());
    case varDouble:
        return FloatToStr(V.AsDouble());
    case varFMTBcd:
        return BcdToStr(V.AsBcd());
    case varDate:
        // Fractions of a second stay in the text.
        return QuotedStr(FormatDateTime(ItemType == dtDate   ? "ddddd"
                                        : ItemType == dtTime ? "hh:nn:ss.zzz"
                                                             : "ddddd hh:nn:ss.zzz",
                                        V.AsDateTime()));
    case varBoolean:
        return BoolToStr(V.AsBoolean(), true);
    default:
        return QuotedStr(V.AsString());
    }
}

// Writes one dimension in parentheses and calls itself for the next. The levels share Indices,
// each setting its own place. An array 1:2, 1:2 holding 1 to 4 reads ((1; 2), (3; 4)).
void AppendLevel(const Variant& Items, TArrayIndices Bounds, std::vector<int32_t>& Indices,
                 size_t Dim, uint16_t ItemType, String& Out) {
    Out += '(';
    const bool Last = Dim + 1 == Indices.size();
    for (int32_t I = Bounds[2 * Dim]; I <= Bounds[2 * Dim + 1]; ++I) {
        if (I != Bounds[2 * Dim]) Out += Last ? "; " : ", ";
        Indices[Dim] = I;
        if (Last)
            Out += ElementText(VarArrayGet(Items, Indices), ItemType);
        else
            AppendLevel(Items, Bounds, Indices, Dim + 1, ItemType, Out);
    }
    Out += ')';
}

// The text between quotes with doubled quotes made single.
String Unquote(const String& Lexem) {
    // A token too short to have both quotes is returned unchanged.
    if (Lexem.size() < 2) return Lexem;
    const char Quote = Lexem.front();
    String Result;
    for (size_t I = 1; I + 1 < Lexem.size(); ++I) {
        Result += Lexem[I];
        // Of a doubled quote the first is kept and the second skipped.
        if (Lexem[I] == Quote && Lexem[I + 1] == Quote) ++I;
    }
    return Result;
}

} // namespace

String TCustomJexArray::GetAsString() {
    const std::vector<int32_t> Bounds(DescBounds().begin(), DescBounds().end());
    if (Bounds.empty()) return String();
    // Uses GetItems, so an uncached array is read whole from the server for its text.
    const Variant Items = GetItems();
    std::vector<int32_t> Indices = LowCorner(Bounds);
    String Result;
    AppendLevel(Items, Bounds, Indices, 0, FInternalItemType, Result);
    return Result;
}

namespace {

// Converts a number token, its sign already put in front by SetAsString. An unquoted number for a
// text, boolean or date array raises.
Variant NumberElement(uint16_t ItemType, const String& Text) {
    switch (ItemType) {
    case dtInt16:
        return Variant(static_cast<int16_t>(StrToInt(Text)));
    case dtInt32:
        return Variant(StrToInt(Text));
    case dtInt64:
        return Variant(StrToInt64(Text));
    case dtFloat:
        return Variant(StrToFloat(Text));
    case dtFMTBCD:
        return VarFMTBcdCreate(StrToBcd(Text));
    default:
        throw Exception(SInvalidArrayValue);
    }
}

// Converts a quoted token, which only text, boolean, date and time items accept; a quoted number
// for a numeric array raises.
Variant TextElement(uint16_t ItemType, const String& Text) {
    switch (ItemType) {
    case dtString:
        return Variant(Text);
    case dtBoolean:
        return Variant(StrToBool(Text));
    case dtDate:
    case dtTime:
    case dtDateTime:
        return Variant::FromDateTime(StrToDateTime(Text));
    default:
        throw Exception(SInvalidArrayValue);
    }
}

} // namespace

namespace {

struct TTextToken {
    int32_t Code;
    String Lexem;
};

// The tokens that carry elements; a string written with a doubled quote comes from the
// lexer as two strings side by side and is joined back here.
std::vector<TTextToken> ElementTokens(const String& Value) {
    auto Parser = TParser::Create<TJexParser>(Value);
    // Blanks have to be reported, since they tell two strings from one: 'a' 'b' are two elements,
    // while the halves of 'a''b' come with nothing between them. Blanks are not kept as tokens but
    // do go into Previous.
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(true);
    Parser->SetQuotedString(true);
    std::vector<TTextToken> Result;
    int32_t Previous = TokenEnd;
    String Lexem;
    for (int32_t Code = Parser->GetNext(Lexem); Code != TokenEnd; Code = Parser->GetNext(Lexem)) {
        // The joined part gets back the one quote that the doubled pair stood for: 'it''s' arrives
        // as 'it' and 's' and becomes it's.
        if (Code == TokenString && Previous == TokenString)
            Result.back().Lexem += "'" + Unquote(Lexem);
        else if (Code == TokenString)
            Result.push_back({Code, Unquote(Lexem)});
        else if (Code != TokenBlank && Code != TokenComment)
            Result.push_back({Code, Lexem});
        Previous = Code;
    }
    return Result;
}

} // namespace

void TCustomJexArray::SetAsString(const String& Value) {
    const std::vector<int32_t> Bounds(DescBounds().begin(), DescBounds().end());
    std::vector<int32_t> Indices = LowCorner(Bounds);
    String Sign;
    // Parentheses and separators yield no element and are passed over, so only the order counts:
    // elements fill the array in row-major order whatever their nesting. With fewer elements than
    // places the remaining ones keep their values.
    for (const TTextToken& Token : ElementTokens(Value)) {
        Variant Element;
        if (Token.Code == TokenNumber)
            Element = NumberElement(FInternalItemType, Sign + Token.Lexem);
        else if (Token.Code == TokenString)
            Element = TextElement(FInternalItemType, Token.Lexem);
        else if (Token.Code == TokenIdent && FInternalItemType == dtBoolean)
            Element = Variant(StrToBool(Token.Lexem));
        // A minus arrives as a token of its own and holds only for the token right after it. A
        // quoted "-" is text and sets no sign.
        Sign = Token.Code != TokenString && Token.Lexem == "-" ? "-" : "";
        if (VarIsEmpty(Element)) continue;
        if (Bounds.empty()) throw Exception(SInvalidArrayValue);
        // Stored one by one, so a later element that fails leaves the earlier ones changed.
        // Without the cache each of them is a separate write to the server.
        SetItemValue(Indices, Element);
        // After the last place the position returns to the low corner, so surplus elements start
        // over from the first one.
        if (!NextIndex(Indices, Bounds)) Indices = LowCorner(Bounds);
    }
}

// ---- Object fields ----

std::vector<int32_t> TCustomJexArray::GetArrayIndices(const String& Name) {
    // Collects the number from each pair of brackets: FIELD[2][-1] gives 2 and -1, and a name
    // without brackets gives an empty list. An unclosed bracket ends the scan, and text that is
    // not a number raises.
    std::vector<int32_t> Result;
    size_t Pos = 0;
    while ((Pos = Name.find('[', Pos)) != String::npos) {
        const size_t Close = Name.find(']', Pos);
        if (Close == String::npos) break;
        Result.push_back(StrToInt(Name.substr(Pos + 1, Close - Pos - 1)));
        Pos = Close + 1;
    }
    return Result;
}

void TCustomJexArray::GetAttributeValue(const String& Name, std::unique_ptr<uint8_t[]>& Buffer,
                                        uint16_t& Length, bool& IsBlank, bool& NativeBuffer) {
    IsBlank = GetIsNull();
    Buffer.reset();
    Length = 0;
    NativeBuffer = true;
    // A null value returns before the name is parsed, with an empty buffer and length 0.
    if (IsBlank) return;
    if (!FCached || !HasBuffer()) ReadArray();
    CheckBufferCovers();
    const std::vector<int32_t> Indices = GetArrayIndices(Name);
    CheckCachedIndices(Indices);
    TObjectType* Type = GetObjectType();
    // Each index after the first goes one nested type down, so the loop ends at the type whose
    // attribute is the element itself.
    for (size_t Level = 1; Level < Indices.size(); ++Level) {
        ZEMFA_ASSERT(Type != nullptr && Type->AttributeCount() > 0 &&
                     Type->GetAttributes(0).GetObjectType() != nullptr);
        Type = Type->GetAttributes(0).GetObjectType();
    }
    const int32_t Size = Type != nullptr && Type->AttributeCount() > 0
                             ? Type->GetAttributes(0).GetSize()
                             : GetItemType(FDescAccessor).Size;
    const int32_t ItemLength = FDescAccessor.GetLength();
    // Room for the larger of the attribute's size and the declared length with a terminator, which
    // is written below for text.
    Buffer = std::make_unique<uint8_t[]>(size_t(std::max(Size, ItemLength + 1)));
    NativeBuffer = false;
    std::memcpy(Buffer.get(), FArrayBuffer.data() + GetItemOffset(Indices), size_t(ItemLength));
    if (IsHasValueLen(FDescAccessor)) {
        Buffer[size_t(ItemLength)] = 0;
        Length = static_cast<uint16_t>(ItemLength);
    }
    if (!FCached) FreeBuffer();
}

void TCustomJexArray::SetAttributeValue(const String& Name, const void* Buffer, uint16_t Length) {
    const std::vector<int32_t> Indices = GetArrayIndices(Name);
    CheckCachedIndices(Indices);
    // The other elements have to be in place before one is changed: read from the server when
    // there is an array, zero otherwise.
    if (!HasBuffer()) {
        if (GetArrayID() != 0)
            ReadArray();
        else
            AllocBuffer();
    }
    CheckBufferCovers();
    uint8_t* Slot = FArrayBuffer.data() + GetItemOffset(Indices);
    const int32_t ItemLength = FDescAccessor.GetLength();
    if (IsHasValueLen(FDescAccessor)) {
        // Clears what a longer earlier text would leave behind. Input beyond the declared length
        // is cut.
        std::memset(Slot, 0, size_t(GetItemSize()));
        std::memcpy(Slot, Buffer, size_t(std::min<int32_t>(Length, ItemLength)));
    } else {
        // Length is not consulted for these types, so Buffer must hold at least the declared
        // length of an element.
        std::memcpy(Slot, Buffer, size_t(ItemLength));
    }
    // Only the buffer has changed, even for an uncached value; the server gets it with the next
    // WriteArray.
    FModified = true;
}

} // namespace zemfa
