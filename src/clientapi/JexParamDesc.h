// The library's parameter descriptor: the framework's descriptor plus an unmanaged bind
// buffer (one item per value), 16-bit null indicators and the server's database type.
#pragma once

#include "framework/ZrParamDesc.h"

#include <cstdint>
#include <vector>

namespace zemfa {

class TGDSCommand;
class TSQLVARAccessor;

// Database-type codes of the product's type map that this layer relies on.
inline constexpr int32_t dbtBoolean = 401;
inline constexpr int32_t dbtTimeStamp = 411; // last of the numeric, date and time codes
inline constexpr int32_t dbtInt128 = 419;
inline constexpr int32_t dbtDecFloat16 = 420;
inline constexpr int32_t dbtDecFloat34 = 421;

// The database-type code of an XSQLVAR type (nullable bit ignored) and sub type;
// 0 for a type the map does not know.
int32_t JexGetDBType(int16_t SQLType, int16_t SQLSubType);

class TJexParamDesc : public TParamDesc {
public:
    TJexParamDesc();
    ~TJexParamDesc() override;

    void SetValue(const Variant& Value) override;
    bool IsObjectValue() const override;
    // A time-zone item's value object answers for it: null while the object is null.
    bool GetItemNull(int32_t Index) const override;
    void SetItemNull(int32_t Index, bool Value) override;
    void FreeBuffer() override;

    TGDSCommand* GetGDSCommand() const;
    int32_t GetBatchIters() const;
    int32_t GetBatchOffset() const;

    bool IsTimeStampTZType() const;
    static uint16_t GetTimeStampTZType(uint16_t DataType, uint16_t SubDataType);

    // Sizes the bind buffer for Count items (0: the array size; at least 1) by the
    // data type. MinItemBytes lets a caller ask for room for a longer value. Raises
    // SUnknownDataType for a type it cannot bind (nothing allocated then).
    void AllocBindBuffer(int32_t Count, TSQLVARAccessor& SQLVAR, int32_t MinItemBytes = 0);
    void FreeBindBuffer();
    // The item size AllocBindBuffer would choose (without MinItemBytes).
    int32_t BindItemSize(TSQLVARAccessor& SQLVAR);

    // Address of item Index of the bind buffer (Index is checked against its items).
    void* GetInternalValuePtr(int32_t Index) {
        if (FBindBuffer == nullptr) return nullptr;
        if (Index < 0 || Index >= FBindBufferLength) RaiseIndexError(Index);
        return static_cast<char*>(FBindBuffer) + intptr_t{Index} * FBindBufferSize;
    }
    int16_t* GetIndicatorPtr(int32_t Index) {
        if (Index < 0 || static_cast<size_t>(Index) >= FIndicator.size()) RaiseIndexError(Index);
        return &FIndicator[static_cast<size_t>(Index)];
    }
    void SyncIndicator(int32_t Index, bool IsNull) { *GetIndicatorPtr(Index) = IsNull ? -1 : 0; }

    // The bytes of a byte-array value; none for Empty and Null; any other kind raises
    // "Unknown value type".
    static TBytes GetValueBytes(const Variant& Value);

    int32_t GetDBType() const { return FDBType; }
    void SetDBType(int32_t Value) {
        FDBType = Value;
        DescriptionChanged();
    }
    // Bits of the integer storage (16, 32 or 64) of the SMALLINT, INTEGER, BIGINT, NUMERIC or
    // DECIMAL entry the parameter was described from: what text and doubles are converted
    // to, as the server converts them for that column. 0 for any other entry.
    int32_t GetStorageBits() const { return FStorageBits; }
    void SetStorageBits(int32_t Value) { Describe(FStorageBits, Value); }
    void* GetBindBuffer() const { return FBindBuffer; }
    int32_t GetBindBufferLength() const { return FBindBufferLength; }
    int32_t GetBindBufferSize() const { return FBindBufferSize; }
    uint16_t GetBindBufferDataType() const { return FBindBufferDataType; }
    const std::vector<int16_t>& GetIndicators() const { return FIndicator; }

private:
    void* FBindBuffer = nullptr;
    int32_t FBindBufferLength = 0;
    int32_t FBindBufferSize = 0;
    uint16_t FBindBufferDataType = 0;
    std::vector<int16_t> FIndicator;
    int32_t FDBType = -1;
    int32_t FStorageBits = 0;
};

} // namespace zemfa
