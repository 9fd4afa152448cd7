// The value object of one TIME or TIMESTAMP WITH TIME ZONE value: the client library's
// buffer (UTC value, zone id and, in the extended form, the offset in minutes). Record
// slots of time-zone columns and time-zone parameters hold it. Conversions go through
// the time-zone utilities of the client library that the value's connection uses; a
// client without them (older than Firebird 4) makes every conversion of a value raise.
#pragma once

#include "framework/MemData.h"
#include "rtl/SqlTimSt.h"

#include <array>
#include <cstdint>

namespace zemfa {

class TGDS;
class TGDSConnection;
class TTimeZoneUtils;

class TJexTimeStampTZ : public TSharedObject {
public:
    // DataType: 102 to 105. A new value is null.
    TJexTimeStampTZ(TGDSConnection* Connection, uint16_t DataType);

    TGDSConnection* GetConnection() const { return FConnection; }
    uint16_t GetDataType() const { return FDataType; }
    // A change between a time and a time-stamp kind drops the value, whose buffer would
    // have the other size.
    void SetDataType(uint16_t DataType);
    // Bytes of the client's buffer: 8 for times, 12 for time stamps.
    int32_t GetBufferSize() const;
    static int32_t BufferSizeOf(uint16_t DataType);
    // Makes the buffer (cleared) so that a value can be copied in; the value is not null
    // from then on.
    void AllocBuffer();
    void FreeBuffer();
    // Nullptr while null.
    void* GetBuffer() { return FHasBuffer ? FBuffer.data() : nullptr; }
    const void* GetBuffer() const { return FHasBuffer ? FBuffer.data() : nullptr; }
    void* GetTZValue() { return GetBuffer(); }
    bool GetIsNull() const { return !FHasBuffer; }
    // Null drops the buffer; not null keeps whatever it holds.
    void SetIsNull(bool Value);
    // Takes the source's connection, kind and value (null included), copying exactly the
    // bytes of its kind.
    void Assign(const TJexTimeStampTZ& Source);

    // The client library: the connection's, else the first one loaded.
    TGDS* GetGDS() const;
    // Nullptr when the client has no time-zone utilities.
    TTimeZoneUtils* GetTimeZoneUtils() const;

    // The value's zone name (cached until the value changes); empty while null.
    String GetTimeZone();
    uint16_t GetTimeZoneID() const;
    String GetAsString();
    // Empty text makes the value null; text that cannot be read raises and keeps the value.
    void SetAsString(const String& Value);
    // The value in its own zone, with the zone's name.
    TDateTime GetAsDateTime(String& TimeZone);
    TSQLTimeStamp GetAsSQLTimeStamp(String& TimeZone);
    TDateTime GetAsUTCDateTime();
    // Local values: in the process's time zone.
    TDateTime GetAsLocalDateTime();
    void SetAsLocalDateTime(TDateTime Value);
    TSQLTimeStamp GetAsLocalSQLTimeStamp();
    // An all-zero record makes the value null.
    void SetAsLocalSQLTimeStamp(const TSQLTimeStamp& Value);
    // Fractions in ten-thousandths of a second.
    TSQLTimeStampOffset GetAsSQLTimeStampOffset();
    void SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value);
    // A date-time or record given in the zone; an empty zone is the local offset.
    void SetAsDateTime(TDateTime Value, const String& TimeZone);
    void SetAsSQLTimeStamp(const TSQLTimeStamp& Value, const String& TimeZone);

    // This value against another: -1, 0 or 1 by the moment (in UTC), then by zone id; a
    // null value comes first.
    int32_t Compare(TJexTimeStampTZ& Other);
    // This value against a text (with or without zone) or a local date-time, read as a value
    // of this one's kind.
    int32_t CompareText(const String& Value);
    int32_t CompareLocalDateTime(TDateTime Value);

    // A fetched TIME or TIMESTAMP WITH TIME ZONE value (SQL type without the nullable bit)
    // turned in place into its local date-time (a time of day for TIME).
    static void ToLocalDateTime(TGDSConnection* Connection, int16_t SQLType, void* Slot);

    // Raises the client error that the last conversion left, if any.
    void CheckStatusIntf();
    // The local offset text at that moment; empty without utilities.
    String GetLocalOffsetAsString(TDateTime Value, uint16_t DataType) const;
    String GetLocalOffsetAsString(const TSQLTimeStamp& Value, uint16_t DataType) const;

protected:
    ~TJexTimeStampTZ() override = default;

private:
    bool IsTime() const;
    // The moment in ten-thousandths of a second since the client's day 0 (UTC).
    int64_t UTCTicks() const;
    // The utilities for a conversion; raises when the client has none.
    TTimeZoneUtils& RequireUtils() const;
    // Runs a setter on a copy of the buffer and keeps the result only when it succeeds.
    template <class TSetter> void Store(TSetter Setter);

    TGDSConnection* FConnection;
    uint16_t FDataType;
    bool FHasBuffer = false;
    std::array<uint8_t, 12> FBuffer{};
    String FTimeZone;
};

} // namespace zemfa
