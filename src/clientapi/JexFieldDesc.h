// The field descriptor of the client-API record set: the framework's descriptor plus the
// column's character set, its SQL subtype, its domain and how the fetch treats it.
#pragma once

#include "framework/ZrRecordSet.h"

#include <cstdint>
#include <memory>

namespace zemfa {

class TJexFieldDesc : public TZrFieldDesc {
public:
    // Also decides whether the column goes through the fetch buffer and whether it needs
    // converting after the fetch.
    void SetDataType(uint16_t Value) override;
    // Computed columns keep their read-only state.
    void SetFieldReadOnly(bool Value, TZrTableInfo* UpdatingTable) override;
    void Assign(const TFieldDesc& Source) override;
    // SMALLINT, INTEGER, BIGINT, NUMERIC and DECIMAL columns.
    bool GetNumberStorage(int32_t& Bits, int32_t& Scale) const override;
    // Bits of such a column's integer storage (16, 32 or 64); 0 for other columns.
    void SetStorageBits(int32_t Value) { FStorageBits = Value; }

    // Character-set id of a text column or text BLOB, 0 otherwise.
    int32_t GetCharsetID() const { return FCharsetID; }
    void SetCharsetID(int32_t Value) { FCharsetID = Value; }
    // Bytes per character of that character set; 1 otherwise.
    int32_t GetCharLength() const { return FCharLength; }
    void SetCharLength(int32_t Value) { FCharLength = Value; }
    int32_t GetSQLSubType() const { return FSQLSubType; }
    void SetSQLSubType(int32_t Value) { FSQLSubType = Value; }
    const String& GetDomainName() const { return FDomainName; }
    void SetDomainName(const String& Value) { FDomainName = Value; }
    bool GetIsFetchBlock() const { return FIsFetchBlock; }
    bool GetIsProcess() const { return FIsProcess; }
    // The value comes from the server as text and is converted after the fetch; text that
    // does not convert gives null (a map rule that ignores errors).
    bool GetConvertText() const { return FConvertText; }
    void SetConvertText(bool Value) {
        FConvertText = Value;
        FIsProcess = FIsProcess || Value;
    }
    bool GetSkipSetReadOnly() const { return FSkipSetReadOnly; }
    void SetSkipSetReadOnly(bool Value) { FSkipSetReadOnly = Value; }

    // Values outside the record (heap text and bytes, blobs, arrays, objects, time-zone
    // values) and UTF-16 text come through the fetch buffer.
    static bool IsFetchBlockField(uint16_t DataType);
    // Data types converted in place after a block is fetched.
    static bool IsProcessFieldType(uint16_t DataType);

    static std::unique_ptr<TFieldDesc> Create() { return std::make_unique<TJexFieldDesc>(); }

private:
    int32_t FCharsetID = 0;
    int32_t FCharLength = 1;
    int32_t FSQLSubType = 0;
    String FDomainName;
    bool FIsFetchBlock = false;
    bool FIsProcess = false;
    bool FConvertText = false;
    bool FSkipSetReadOnly = false;
    int32_t FStorageBits = 0;
};

} // namespace zemfa
