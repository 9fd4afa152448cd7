// The value object of one TIME or TIMESTAMP WITH TIME ZONE value: the client library's
// buffer (UTC value, zone id and, in the extended form, the offset in minutes). Record
// slots of time-zone columns hold its handle. The conversions to local and zone-local
// values come with the time-zone work; here the object keeps what a fetch hands it.
#pragma once

#include "framework/MemData.h"

#include <array>
#include <cstdint>

namespace zemfa {

class TGDSConnection;

class TJexTimeStampTZ : public TSharedObject {
public:
    // DataType: 102 to 105. A new value is null.
    TJexTimeStampTZ(TGDSConnection* Connection, uint16_t DataType);

    TGDSConnection* GetConnection() const { return FConnection; }
    uint16_t GetDataType() const { return FDataType; }
    // Bytes of the client's buffer: 8 for times, 12 for time stamps.
    int32_t GetBufferSize() const;
    static int32_t BufferSizeOf(uint16_t DataType);
    // Makes the buffer (cleared) so that a value can be copied in; the value is not null
    // from then on.
    void AllocBuffer();
    // Nullptr while null.
    void* GetBuffer() { return FHasBuffer ? FBuffer.data() : nullptr; }
    const void* GetBuffer() const { return FHasBuffer ? FBuffer.data() : nullptr; }
    bool GetIsNull() const { return !FHasBuffer; }
    // Null drops the buffer; not null keeps whatever it holds.
    void SetIsNull(bool Value);
    void Assign(const TJexTimeStampTZ& Source);

protected:
    ~TJexTimeStampTZ() override = default;

private:
    TGDSConnection* FConnection;
    uint16_t FDataType;
    bool FHasBuffer = false;
    std::array<uint8_t, 12> FBuffer{};
};

} // namespace zemfa
