// ARRAY columns: the client library's array descriptor in its two layouts, the object
// type of an ARRAY column (one nested type per dimension) and the array value object,
// which reads and writes whole arrays, slices and single elements, cached or not, and
// converts elements to and from variants and text.
#pragma once

#include "client/GDS.h"
#include "client/IbaseApi.h"
#include "framework/LargeBlockCache.h"
#include "framework/MemDataTypes.h"
#include "framework/ObjectTypes.h"
#include "rtl/Variants.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace zemfa {

class TGDSConnection;
class TGDSTransaction;

// Messages of the array columns. Arguments: the offending index or bound.
inline constexpr const char* SInvalidTable = "Table name must be set";
inline constexpr const char* SInvalidColumn = "Column name must be set";
inline constexpr const char* SInvalidDimension = "Invalid array dimension";
inline constexpr const char* SArrayDimensionError = "Wrong number of array dimensions";
inline constexpr const char* SArrayIndexError = "Array index %d out of bounds";
inline constexpr const char* SArrayLowBoundError = "Slice low bound %d is below the array's";
inline constexpr const char* SArrayHighBoundError = "Slice high bound %d is above the array's";
inline constexpr const char* SVarIsNotArray = "Variant is not an array";
inline constexpr const char* SCannotDisableArrayCache =
    "Cannot switch the array cache off while it holds elements";
inline constexpr const char* SInvalidArrayValue = "Invalid value";
// Arguments: the bytes needed, the most one transfer carries.
inline constexpr const char* SArrayTooLarge =
    "The array needs %d bytes, more than the %d bytes that one transfer carries: read it by "
    "slices or elements, uncached";
// The same, with the bytes needed as text (past 64 bits).
inline constexpr const char* SArrayTooLargeText =
    "The array needs %s bytes, more than the %d bytes that one transfer carries: read it by "
    "slices or elements, uncached";
// Argument: the descriptor's dimension count.
inline constexpr const char* SDescDimensionsError =
    "Array descriptor has %d dimensions; an array has at most 16";
// Arguments: the variant's type name, the element's blr type.
inline constexpr const char* SArrayItemConvertError =
    "Cannot convert a value of type %s to an array element of type %d";

// Element types of a descriptor (blr codes of the client interface).
inline constexpr uint8_t blr_short = 7;
inline constexpr uint8_t blr_long = 8;
inline constexpr uint8_t blr_float = 10;
inline constexpr uint8_t blr_d_float = 11;
inline constexpr uint8_t blr_sql_date = 12;
inline constexpr uint8_t blr_sql_time = 13;
inline constexpr uint8_t blr_text = 14;
inline constexpr uint8_t blr_text2 = 15;
inline constexpr uint8_t blr_int64 = 16;
// InterBase's boolean (16 bits); on Firebird code 17 is another type.
inline constexpr uint8_t blr_boolean_dtype = 17;
// Firebird's boolean (one byte).
inline constexpr uint8_t blr_bool = 23;
inline constexpr uint8_t blr_double = 27;
inline constexpr uint8_t blr_timestamp = 35;
inline constexpr uint8_t blr_varying = 37;
inline constexpr uint8_t blr_varying2 = 38;
inline constexpr uint8_t blr_cstring = 40;
inline constexpr uint8_t blr_cstring2 = 41;

inline constexpr int32_t MaxArrayDimensions = 16;
// The client's slice calls take a 32-bit length.
inline constexpr int64_t MaxArrayTransfer = INT32_MAX;

// The descriptor layout: adGDS 136 bytes, adGDS7 212 bytes (InterBase 7 and later).
enum TARRAYDESCType : uint8_t { adGDS = 0, adGDS7 = 1 };

int32_t ARRAYDESC_LENGTH(TARRAYDESCType DescType);
// The long layout belongs to InterBase clients of 7.0 and later; a Firebird client
// takes the short one whatever its number.
TARRAYDESCType ArrayDescTypeOf(const TClientVersion& Client);

// Typed access to a descriptor buffer that the accessor does not own.
class TDescAccessor {
public:
    TDescAccessor(TARRAYDESCType DescType, void* Desc) : FDesc(Desc), FArrayDescType(DescType) {}

    void SetDesc(void* Desc) { FDesc = Desc; }
    void* GetDesc() const { return FDesc; }
    TARRAYDESCType GetDescType() const { return FArrayDescType; }
    void Clear();

    int16_t GetDescVersion() const;
    void SetDescVersion(int16_t Value);
    uint8_t GetDataType() const;
    void SetDataType(uint8_t Value);
    int8_t GetScale() const;
    void SetScale(int8_t Value);
    uint16_t GetLength() const;
    void SetLength(uint16_t Value);
    String GetColumnName() const;
    // An empty name leaves the field as it is; a long one is cut to the field's width.
    void SetColumnName(const String& Value);
    String GetRelationName() const;
    void SetRelationName(const String& Value);
    int16_t GetDimensions() const;
    void SetDimensions(int16_t Value);
    int16_t GetLowBound(int32_t Dim) const;
    void SetLowBound(int32_t Dim, int16_t Value);
    int16_t GetHighBound(int32_t Dim) const;
    void SetHighBound(int32_t Dim, int16_t Value);

private:
    uint8_t* At(int32_t V1Offset, int32_t V2Offset) const;
    void SetName(int32_t V1Offset, int32_t V2Offset, const String& Value);

    void* FDesc;
    TARRAYDESCType FArrayDescType;
};

// What an element looks like to variants and to the in-memory data.
struct TArrayItemType {
    TVarType VarType = varVariant;
    uint16_t DataType = 0;
    int32_t Size = 0;
};

TArrayItemType GetItemType(const TDescAccessor& Accessor);
// FLOAT elements travel as doubles (the server converts them); every other element keeps
// its own type, so that BIGINT and scaled elements stay exact.
void AdaptArrayDesc(TDescAccessor& Accessor);
bool IsHasValueLen(const TDescAccessor& Accessor);

// The object type of one ARRAY column, or of one of its inner dimensions.
class TJexArrayType : public TObjectType {
public:
    TJexArrayType(isc_db_handle DbHandle, isc_tr_handle TrHandle, const String& TableName,
                  const String& ColumnName, bool Describe);
    TJexArrayType(TGDSConnection* Connection, TGDSTransaction* Transaction, const String& TableName,
                  const String& ColumnName, bool Describe);

    TGDS* GetGDS() const;
    isc_db_handle GetDbHandle() const { return FDbHandle; }
    void SetDbHandle(isc_db_handle Value) { FDbHandle = Value; }
    isc_tr_handle GetTrHandle() const { return FTrHandle; }
    void SetTrHandle(isc_tr_handle Value) { FTrHandle = Value; }
    TGDSConnection* GetConnection() const { return FConnection; }
    void SetConnection(TGDSConnection* Value);
    TGDSTransaction* GetTransaction() const { return FTransaction; }
    void SetTransaction(TGDSTransaction* Value);
    const String& GetTableName() const { return FTableName; }
    const String& GetColumnName() const { return FColumnName; }
    void* GetArrayDesc() const { return FArrayDesc.get(); }
    TARRAYDESCType GetDescType() const { return FADType; }
    const TDescAccessor& GetDescAccessor() const { return FDescAccessor; }
    // The low bound of the dimension this type describes (names of element fields).
    int32_t GetLowBound() const { return FLowBound; }
    void SetLowBound(int32_t Value) { FLowBound = Value; }

    // Looks the column's descriptor up on the server and builds the attribute tree.
    void Describe(const String& TableName, const String& ColumnName);

protected:
    ~TJexArrayType() override = default;

private:
    void Init(const String& TableName, const String& ColumnName, bool Describe);
    void CreateAttr(TJexArrayType& Type, int32_t Dim);
    void Check(ISC_STATUS Status);

    isc_db_handle FDbHandle = 0;
    isc_tr_handle FTrHandle = 0;
    TGDSConnection* FConnection = nullptr;
    TGDSTransaction* FTransaction = nullptr;
    String FTableName;
    String FColumnName;
    ISC_STATUS FStatusVector[20] = {};
    std::unique_ptr<uint8_t[]> FArrayDesc;
    TDescAccessor FDescAccessor{adGDS, nullptr};
    int32_t FLowBound = 0;
    TARRAYDESCType FADType = adGDS;
};

// Element indices: one per dimension. Slice bounds: low and high bound per dimension.
using TArrayIndices = std::span<const int32_t>;

// Cached elements. A large buffer is kept for the next of its size when freed, so that an
// array read again meets no page faults.
using TArrayBuffer = std::vector<uint8_t, TLargeBlockAllocator<uint8_t, MappedBlockMinBytes>>;

// A descriptor of either layout, on the stack.
using TArrayDescBuffer = std::array<uint8_t, 212>;

// The descriptor's bounds and element size, kept beside it: element access then neither
// decodes the descriptor's layout nor allocates.
struct TArrayShape {
    int32_t Dims = 0;
    int32_t ItemSize = 0;
    // The blr type of an unscaled number element, else 0: its bytes are the value.
    uint8_t PlainType = 0;
    // Item type, plain type, dimensions and size in one word (see PlainKeyOf); 0 when not
    // plain.
    uint64_t PlainKey = 0;
    std::array<int32_t, 2 * MaxArrayDimensions> Bounds{};
    // Per dimension: the low bound, the high bound's distance from it and the index count.
    std::array<int32_t, MaxArrayDimensions> Lows{};
    std::array<uint32_t, MaxArrayDimensions> Spans{};
    std::array<uint32_t, MaxArrayDimensions> Extents{};

    // A count of indices beyond any array's dimensions matches no key.
    static constexpr uint64_t PlainKeyOf(uint16_t ItemType, uint8_t Type, size_t Dims,
                                         int32_t Size) {
        return uint64_t(ItemType) << 48 | uint64_t(Type) << 40 |
               uint64_t(Dims < 0xFF ? Dims : 0xFF) << 32 | uint32_t(Size);
    }

    TArrayIndices BoundPairs() const { return {Bounds.data(), size_t(2 * Dims)}; }
};

// A copy of an element's indices for the out-of-line calls, so that the caller's own need
// not live in memory for the inline path. More indices than an array has dimensions keep
// one too many: they raise the same dimension error.
class TArrayIndexCopy {
public:
    explicit TArrayIndexCopy(TArrayIndices Indices)
        : FCount(Indices.size() < FValues.size() ? Indices.size() : FValues.size()) {
        for (size_t I = 0; I < FCount; ++I)
            FValues[I] = Indices[I];
    }
    operator TArrayIndices() const { return {FValues.data(), FCount}; }

private:
    std::array<int32_t, MaxArrayDimensions + 1> FValues;
    size_t FCount;
};

// One ARRAY value. Its descriptor is either the array type's (read only, shared by every
// value of the column) or an own copy, made the first time the value changes it; every
// slice and element transfer narrows a private copy, so the value's bounds stay those of
// the whole array.
class TCustomJexArray : public TDBObject {
public:
    TCustomJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle);
    TCustomJexArray(isc_db_handle DbHandle, isc_tr_handle TrHandle, const String& TableName,
                    const String& ColumnName);
    // Either may be null; given ones lend their handles and client library.
    TCustomJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction);
    TCustomJexArray(TGDSConnection* Connection, TGDSTransaction* Transaction,
                    const String& TableName, const String& ColumnName);

    // ---- Properties ----
    TGDS* GetGDS() const;
    isc_db_handle GetDbHandle() const { return FDbHandle; }
    void SetDbHandle(isc_db_handle Value);
    isc_tr_handle GetTrHandle() const { return FTrHandle; }
    void SetTrHandle(isc_tr_handle Value);
    TGDSConnection* GetConnection() const { return FConnection; }
    void SetConnection(TGDSConnection* Value);
    TGDSTransaction* GetTransaction() const { return FTransaction; }
    void SetTransaction(TGDSTransaction* Value);
    TJexArrayType* GetArrayType() const { return static_cast<TJexArrayType*>(GetObjectType()); }
    void SetArrayType(TJexArrayType* Value);
    void SetObjectType(TObjectType* Value) override;
    const String& GetTableName() const { return FTableName; }
    void SetTableName(const String& Value);
    const String& GetColumnName() const { return FColumnName; }
    void SetColumnName(const String& Value);
    int64_t GetArrayID() const;
    void SetArrayID(int64_t Value);
    ISC_QUAD* GetArrayIDPtr() { return &FArrayID; }
    void* GetArrayDesc() const { return FArrayDesc; }
    const TDescAccessor& GetDescAccessor() const { return FDescAccessor; }

    int32_t GetArrayDimensions() const { return FArrayDimensions; }
    void SetArrayDimensions(int32_t Value);
    int32_t GetArrayLowBound(int32_t Dim) const;
    void SetArrayLowBound(int32_t Dim, int32_t Value);
    int32_t GetArrayHighBound(int32_t Dim) const;
    void SetArrayHighBound(int32_t Dim, int32_t Value);
    // Sizes in bytes: 64 bits, as 16 dimensions of 16-bit bounds overflow 32.
    int64_t GetArraySize() const;
    int64_t GetCachedSize() const;
    int32_t GetCachedDimensions() const { return FDescAccessor.GetDimensions(); }
    int32_t GetCachedLowBound(int32_t Dim) const;
    int32_t GetCachedHighBound(int32_t Dim) const;
    int32_t GetItemSize() const;
    void SetItemSize(int32_t Value);
    int8_t GetItemScale() const { return FDescAccessor.GetScale(); }
    void SetItemScale(int8_t Value);
    uint16_t GetInternalItemType() const { return FInternalItemType; }
    // Gives the elements another client type and length (the server converts them); cached
    // elements of the old layout are dropped.
    void SetItemDataType(uint8_t DataType, uint16_t Length);
    TVarType GetItemVarType() const { return GetItemType(FDescAccessor).VarType; }

    bool GetCached() const { return FCached; }
    void SetCached(bool Value);
    bool GetIsNull() const override;
    // Either value forgets the server array and the elements.
    void SetIsNull(bool Value);
    bool GetModified() const { return FModified; }
    bool HasBuffer() const { return !FArrayBuffer.empty(); }

    // ---- Server ----
    // Looks the descriptor up by table and column name.
    void GetArrayInfo();
    void ReadArray();
    void ReadArraySlice(TArrayIndices Slice);
    void ReadArrayItem(TArrayIndices Indices);
    void WriteArray();
    void WriteArraySlice(TArrayIndices Slice);
    // A new server array of zero elements.
    void CreateTemporaryArray();
    void ClearArray();
    void Assign(const TCustomJexArray& Source);

    // ---- Values ----
    Variant GetItems();
    void SetItems(const Variant& Value);
    Variant GetItemsSlice(TArrayIndices Slice);
    // The variant's own bounds give the slice.
    void SetItemsSlice(const Variant& Value);
    Variant GetItemValue(TArrayIndices Indices);
    void SetItemValue(TArrayIndices Indices, const Variant& Value);
    String GetAsString();
    void SetAsString(const String& Value);

    String GetItemAsString(TArrayIndices Indices);
    void SetItemAsString(TArrayIndices Indices, const String& Value);
    WideString GetItemAsWideString(TArrayIndices Indices);
    void SetItemAsWideString(TArrayIndices Indices, const WideString& Value);
    // A cached element whose bytes are the value is taken and given inline; the rest
    // (reads from the server, conversions, errors) goes the out-of-line way.
    int32_t GetItemAsInteger(TArrayIndices Indices) {
        if (int64_t Index; PlainIndex(Indices, dtInt32, blr_long, 4, Index))
            return LoadPlain<int32_t>(Index);
        return ItemAsInteger(TArrayIndexCopy(Indices));
    }
    void SetItemAsInteger(TArrayIndices Indices, int32_t Value) {
        if (int64_t Index; PlainIndex(Indices, dtInt32, blr_long, 4, Index))
            return StorePlain(Index, Value);
        SetItemAsIntegerAny(TArrayIndexCopy(Indices), Value);
    }
    int16_t GetItemAsSmallInt(TArrayIndices Indices) {
        if (int64_t Index; PlainIndex(Indices, dtInt16, blr_short, 2, Index))
            return LoadPlain<int16_t>(Index);
        return ItemAsSmallInt(TArrayIndexCopy(Indices));
    }
    void SetItemAsSmallInt(TArrayIndices Indices, int16_t Value) {
        if (int64_t Index; PlainIndex(Indices, dtInt16, blr_short, 2, Index))
            return StorePlain(Index, Value);
        SetItemAsSmallIntAny(TArrayIndexCopy(Indices), Value);
    }
    double GetItemAsFloat(TArrayIndices Indices) {
        if (int64_t Index; PlainIndex(Indices, dtFloat, blr_double, 8, Index))
            return LoadPlain<double>(Index);
        return ItemAsFloat(TArrayIndexCopy(Indices));
    }
    void SetItemAsFloat(TArrayIndices Indices, double Value) {
        if (int64_t Index; PlainIndex(Indices, dtFloat, blr_double, 8, Index))
            return StorePlain(Index, Value);
        SetItemAsFloatAny(TArrayIndexCopy(Indices), Value);
    }
    TDateTime GetItemAsDateTime(TArrayIndices Indices);
    void SetItemAsDateTime(TArrayIndices Indices, TDateTime Value);

    // ---- Object fields ----
    void Disconnect() override;
    void GetAttributeValue(const String& Name, std::unique_ptr<uint8_t[]>& Buffer, uint16_t& Length,
                           bool& IsBlank, bool& NativeBuffer) override;
    void SetAttributeValue(const String& Name, const void* Buffer, uint16_t Length) override;
    bool GetAttrIsNull(const String& /*Name*/) const override { return GetIsNull(); }
    // Every "[i]" group of an attribute name, in order.
    static std::vector<int32_t> GetArrayIndices(const String& Name);

    // Adopts Desc (not copied; nullptr forgets the descriptor) and takes bounds and
    // element type from it. A descriptor of more than 16 dimensions raises and is not
    // adopted.
    void SetArrayDesc(void* Desc);

    int64_t GetItemOffset(TArrayIndices Indices) const;
    int64_t GetItemCount(TArrayIndices Slice) const;

    // Public so that an owner that never shares the object may hold it alone.
    ~TCustomJexArray() override = default;

private:
    void Init(isc_db_handle DbHandle, isc_tr_handle TrHandle);
    void CheckNames(const String& TableName, const String& ColumnName);
    void Check(ISC_STATUS Status);
    uint8_t* OwnDesc();
    void TakeBoundsFromDesc();
    void AllocBuffer();
    // The size of one transfer; raises SArrayTooLarge beyond what a slice call carries.
    static int32_t TransferSize(int64_t Size);
    void FreeBuffer() { SetBuffer({}); }
    // Every change of the cache, the shape or the buffer goes through these, so that
    // FPlainAccess stays in step.
    void SetBuffer(TArrayBuffer Buffer);
    void SyncPlainAccess();
    // The bytes the shape takes, MaxArrayTransfer + 1 for more than one transfer carries.
    uint64_t ShapeBytes() const;
    // A held buffer that a wider shape outgrew grows to it; the old bytes stay at its start.
    void FitBuffer();
    // Raises where the held buffer cannot cover the shape, before any element is touched.
    void CheckBufferCovers();
    void CheckBounds(TArrayIndices Slice) const;
    void CheckCachedIndices(TArrayIndices Indices) const;
    void CheckArrayIndices(TArrayIndices Indices) const;
    void NarrowedDesc(TArrayIndices Slice, TArrayDescBuffer& Desc) const;
    void NarrowedDescToItem(TArrayIndices Indices, TArrayDescBuffer& Desc) const;
    int64_t LowCornerOffset(TArrayIndices Slice) const;
    void CheckItemIndices(TArrayIndices Indices) const;
    // The element's bytes: its cached slot, or Scratch (ItemSize bytes) read from the server.
    const uint8_t* ItemBytes(TArrayIndices Indices, uint8_t* Scratch);
    // Bytes (ItemSize) become the element, in the cache or on the server; the indices are
    // checked.
    void StoreItemBytes(TArrayIndices Indices, uint8_t* Bytes);
    // Elements whose bytes are the typed value (blr type Type, T's size) go without a
    // variant; the others through the generic conversion.
    bool IsPlain(uint8_t Type, size_t Size) const {
        return FShape.PlainType == Type && size_t(FShape.ItemSize) == Size;
    }
    template <typename T> T PlainItem(TArrayIndices Indices);
    template <typename T> void SetPlainItem(TArrayIndices Indices, T Value);
    // The row-major position of a cached element of item type ItemType held as blr type
    // Type in Size bytes, at indices within the bounds; false otherwise.
    bool PlainIndex(TArrayIndices Indices, uint16_t ItemType, uint8_t Type, int32_t Size,
                    int64_t& Index) const {
        if (FPlainAccess != TArrayShape::PlainKeyOf(ItemType, Type, Indices.size(), Size))
            return false;
        Index = 0;
        for (size_t D = 0; D < Indices.size(); ++D) {
            // Below the low bound wraps to above the span: one comparison for both ends.
            const uint32_t Offset = uint32_t(Indices[D]) - uint32_t(FShape.Lows[D]);
            if (Offset > FShape.Spans[D]) return false;
            Index = Index * FShape.Extents[D] + Offset;
        }
        return true;
    }
    template <typename T> T LoadPlain(int64_t Index) const {
        T Value;
        std::memcpy(&Value, FArrayBuffer.data() + Index * int64_t(sizeof Value), sizeof Value);
        return Value;
    }
    template <typename T> void StorePlain(int64_t Index, T Value) {
        std::memcpy(FArrayBuffer.data() + Index * int64_t(sizeof Value), &Value, sizeof Value);
        FModified = true;
    }
    int32_t ItemAsInteger(TArrayIndices Indices);
    void SetItemAsIntegerAny(TArrayIndices Indices, int32_t Value);
    int16_t ItemAsSmallInt(TArrayIndices Indices);
    void SetItemAsSmallIntAny(TArrayIndices Indices, int16_t Value);
    double ItemAsFloat(TArrayIndices Indices);
    void SetItemAsFloatAny(TArrayIndices Indices, double Value);
    void SyncShape();
    void GetSlice(void* Desc, void* Buffer, int32_t Size);
    void CallGetSlice(void* Desc, void* Buffer, int32_t Size);
    void PutSlice(void* Desc, void* Buffer, int32_t Size);
    bool IsContiguous(TArrayIndices Slice) const;
    std::vector<uint8_t> GatherSlice(TArrayIndices Slice) const;
    void ScatterSlice(TArrayIndices Slice, const uint8_t* From);
    Variant BufItemToVariant(const uint8_t* Slot) const;
    void VariantToBufItem(const Variant& Value, uint8_t* Slot) const;
    Variant BufToVarArray(TArrayIndices Slice, const uint8_t* Buffer,
                          TArrayIndices BufferBounds) const;
    TArrayIndices DescBounds() const { return FShape.BoundPairs(); }

    ISC_STATUS FStatusVector[20] = {};
    isc_db_handle FDbHandle = 0;
    isc_tr_handle FTrHandle = 0;
    TGDSConnection* FConnection = nullptr;
    TGDSTransaction* FTransaction = nullptr;
    ISC_QUAD FArrayID = {};
    void* FArrayDesc = nullptr;
    std::unique_ptr<uint8_t[]> FOwnDesc;
    String FTableName;
    String FColumnName;
    TArrayBuffer FArrayBuffer;
    bool FCached = false;
    bool FFirstWrite = true;
    int32_t FArrayDimensions = 0;
    std::vector<int32_t> FArrayHighBounds;
    std::vector<int32_t> FArrayLowBounds;
    bool FModified = false;
    uint16_t FInternalItemType = 0;
    TARRAYDESCType FADType = adGDS;
    TDescAccessor FDescAccessor{adGDS, nullptr};
    TArrayShape FShape;
    // The shape's plain key while the elements are cached in a buffer of the shape's
    // size, else 0: one comparison admits an element to the inline path.
    uint64_t FPlainAccess = 0;
};

// What the client-API layer needs of an array value beyond its public face.
struct TJexArrayUtils {
    static ISC_QUAD* GetArrayIDPtr(TCustomJexArray& Array) { return Array.GetArrayIDPtr(); }
    static void SetArrayDesc(TCustomJexArray& Array, void* Desc) { Array.SetArrayDesc(Desc); }
};

} // namespace zemfa
