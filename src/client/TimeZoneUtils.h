// Time-zone ids, names and offsets of a Firebird 4 client, the server's date and time
// encodings, and the conversions of TIME and TIMESTAMP WITH TIME ZONE buffers. The binding
// creates one per object-API wrapper of level ooVer4.
//
// Two paths: when the client carries its own zone table, the client converts values with
// zone names; otherwise connections ask the server for the extended value forms (which
// carry the offset), the zone names come from the server's list and a region's offset at
// a moment from a registered connection.
//
// Fractions of time parts and of TSQLTimeStampOffset records are ten-thousandths of a
// second; TSQLTimeStamp records carry milliseconds, as the class library's do.
#pragma once

#include "rtl/Classes.h"
#include "rtl/SqlTimSt.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zemfa {

class TOOApi;

// A connection that tells a region zone's offset at a moment, asking the server.
class TTimeZoneConnection {
public:
    // Minutes east of UTC of the zone at the UTC moment.
    virtual int32_t GetEffectiveOffset(const String& ZoneName, TDateTime UTCMoment) = 0;

protected:
    ~TTimeZoneConnection() = default;
};

class TTimeZoneUtils {
public:
    // Mark of TimeZoneNameToTimeZoneID for a region zone, which has no fixed offset.
    static constexpr int32_t RegionOffset = 841;
    // Ids 0 .. 2878 are fixed offsets: id - 1439 minutes.
    static constexpr uint16_t UTCZoneID = 1439;
    static constexpr uint16_t FirstRegionID = 2879;

    explicit TTimeZoneUtils(TOOApi* OOApi);
    virtual ~TTimeZoneUtils();
    TTimeZoneUtils(const TTimeZoneUtils&) = delete;
    TTimeZoneUtils& operator=(const TTimeZoneUtils&) = delete;

    // The wrapper that owns this object.
    TOOApi* OOApi() const { return FOOApi; }
    // Whether the client carries its own zone table; asked of the client once, on first
    // need, so that creating the binding makes no client call.
    bool HasLocalTimeZone() const;
    bool TimeZoneNamesInitialized() const { return FTimeZoneNamesInitialized; }
    void SetTimeZoneNamesInitialized(bool Value) { FTimeZoneNamesInitialized = Value; }
    // Lines "id=name" of the server's region zones.
    TStringList& TimeZoneNamesList() { return FTimeZoneNamesList; }

    // The connection that region offsets are asked of: the last one registered that is
    // still registered. A connection unregisters itself when it disconnects or goes, so
    // the utilities never call one that is gone.
    TTimeZoneConnection* ConnectionForTimeZone() const;
    void SetConnectionForTimeZone(TTimeZoneConnection* Connection);
    void UnregisterConnection(TTimeZoneConnection* Connection);

    // ---- Offset texts; offsets in minutes, positive east ----

    // "+05:30", "-00:45", "00:00".
    static String GetTimeZoneOffset(int32_t TimeOffset);
    // "+5:30", "-3:0"; an offset between -01:00 and 00:00 has hour 0 and a negative minute
    // and reads "-0:30". Minutes of the other sign than the hour raise.
    static String GetTimeZoneOffset(int16_t HrOffset, int16_t MinOffset);
    // Splits "[+|-]h[h][:m[m]]"; beyond 14 hours, minutes above 59 or negative minutes
    // raise. The minute is negative only for an offset between -01:00 and 00:00.
    static void GetHrMinTimeZoneOffset(const String& TimeOffset, int16_t& HrOffset,
                                       int16_t& MinOffset);
    // -90 gives -1 and 30; -30 gives 0 and -30; 90 gives 1 and 30.
    static int16_t GetHrTimeZoneOffset(int32_t TimeOffset);
    static int16_t GetMinTimeZoneOffset(int32_t TimeOffset);
    static int32_t OffsetOfHrMin(int16_t HrOffset, int16_t MinOffset);
    // Whether the text is written as an offset (only signs, digits and ":").
    static bool IsTimeZoneOffset(const String& TimeZone);
    // True with the offset when the text is an offset; Offset untouched otherwise.
    static bool GetTimeZoneOffsetValue(const String& TimeZone, int32_t& Offset);

    // ---- Ids and names ----

    String TimeZoneIDToTimeZoneName(uint16_t TimeZoneID);
    // Offset receives the fixed offset, or RegionOffset for a region zone.
    uint16_t TimeZoneNameToTimeZoneID(const String& TimeZone, int32_t& Offset);
    static uint16_t GetTimeZoneIDTimeTZ(const void* BufPtr);
    static uint16_t GetTimeZoneIDTimeStampTZ(const void* BufPtr);
    String GetTimeZoneTimeTZ(const void* BufPtr);
    String GetTimeZoneTimeStampTZ(const void* BufPtr);

    // ---- Local and effective offsets ----

    // The machine's offset at a local date-time; DataType 103 and 105 are time stamps,
    // the others times of day (taken on 2020-01-01).
    static int32_t GetLocalOffset(TDateTime TimeValue, uint16_t DataType);
    static int32_t GetLocalOffset(const TSQLTimeStamp& TimeValue, uint16_t DataType);
    static String GetLocalOffsetAsString(TDateTime TimeValue, uint16_t DataType);
    static String GetLocalOffsetAsString(const TSQLTimeStamp& TimeValue, uint16_t DataType);
    // Minutes from UTCTimeStamp to LocalUTCTimeStamp.
    static int32_t ComputeEffectiveOffset(TDateTime LocalUTCTimeStamp, TDateTime UTCTimeStamp);
    // The zone's offset at the UTC moment.
    int32_t GetEffectiveOffset(TDateTime UTCTimeStamp, const String& TimeZone, bool TimeTZ);
    // The zone's offset at the UTC moment of a buffer.
    int32_t GetEffectiveOffset(const void* BufPtr, const String& TimeZone, bool TimeTZ);

    // ---- Server dates and times (ISC_DATE, ISC_TIME, ISC_TIMESTAMP) ----

    // Raises SBadTimeSpecification for parts out of range.
    static TDateTime FBEncodeTime(uint32_t Hour, uint32_t Minute, uint32_t Second,
                                  uint32_t DMSecond);
    // The time of day to the nearest ten-thousandth; the day count is ignored.
    static void FBDecodeTime(TDateTime TimeValue, uint16_t& Hour, uint16_t& Minute,
                             uint16_t& Second, uint32_t& DMSecond);
    // The date at the server's precision: a time that rounds up to midnight gives the
    // next day, as in JexDecodeDateTime.
    static void JexDecodeDate(TDateTime DateTimeValue, uint32_t& Year, uint32_t& Month,
                              uint32_t& Day);
    static void JexDecodeTime(TDateTime DateTimeValue, uint32_t& Hour, uint32_t& Minute,
                              uint32_t& Second, uint32_t& DMsec);
    // Date and time together: a time that rounds up to midnight moves to the next day.
    static void JexDecodeDateTime(TDateTime DateTimeValue, uint32_t& Year, uint32_t& Month,
                                  uint32_t& Day, uint32_t& Hour, uint32_t& Minute, uint32_t& Second,
                                  uint32_t& DMsec);
    void SQLEncodeDate(TDateTime Date, void* BufPtr);
    TDateTime SQLDecodeDate(const void* BufPtr);
    void SQLEncodeTime(TDateTime TimeValue, void* BufPtr);
    TDateTime SQLDecodeTime(const void* BufPtr);
    void SQLEncodeDateTime(TDateTime DateTimeValue, void* BufPtr);
    TDateTime SQLDecodeDateTime(const void* BufPtr);

    // ---- Conversions of buffers; UTC, local (the process's zone) and native (own zone) ----

    TDateTime GetAsUTCDateTimeTimeTZ(const void* BufPtr);
    TDateTime GetAsUTCDateTimeTimeStampTZ(const void* BufPtr);
    // UTC of a date-time given in the zone.
    TDateTime GetAsUTCDateTimeTimeTZ(TDateTime Value, const String& TimeZone);
    TDateTime GetAsUTCDateTimeTimeStampTZ(TDateTime Value, const String& TimeZone);
    TDateTime GetAsLocalDateTimeTimeTZ(const void* BufPtr);
    TDateTime GetAsLocalDateTimeTimeStampTZ(const void* BufPtr);
    TDateTime GetAsLocalDateTimeTimeTZ(TDateTime Value, const String& TimeZone);
    TDateTime GetAsLocalDateTimeTimeStampTZ(TDateTime Value, const String& TimeZone);
    TDateTime GetAsNativeDateTimeTimeTZ(const void* BufPtr, String& TimeZone);
    TDateTime GetAsNativeDateTimeTimeStampTZ(const void* BufPtr, String& TimeZone);
    TSQLTimeStamp GetAsUTCSQLTimeStampTimeTZ(const void* BufPtr);
    TSQLTimeStamp GetAsUTCSQLTimeStampTimeStampTZ(const void* BufPtr);
    TSQLTimeStamp GetAsUTCSQLTimeStampTimeTZ(const TSQLTimeStamp& Value, const String& TimeZone);
    TSQLTimeStamp GetAsUTCSQLTimeStampTimeStampTZ(const TSQLTimeStamp& Value,
                                                  const String& TimeZone);
    TSQLTimeStamp GetAsLocalSQLTimeStampTimeTZ(const void* BufPtr);
    TSQLTimeStamp GetAsLocalSQLTimeStampTimeStampTZ(const void* BufPtr);
    TSQLTimeStamp GetAsLocalSQLTimeStampTimeTZ(const TSQLTimeStamp& Value, const String& TimeZone);
    TSQLTimeStamp GetAsLocalSQLTimeStampTimeStampTZ(const TSQLTimeStamp& Value,
                                                    const String& TimeZone);
    TSQLTimeStamp GetAsNativeSQLTimeStampTimeTZ(const void* BufPtr, String& TimeZone);
    TSQLTimeStamp GetAsNativeSQLTimeStampTimeStampTZ(const void* BufPtr, String& TimeZone);
    TSQLTimeStampOffset GetAsSQLTimeStampOffsetTimeTZ(const void* BufPtr);
    TSQLTimeStampOffset GetAsSQLTimeStampOffsetTimeStampTZ(const void* BufPtr);
    String GetAsStringTimeTZ(const void* BufPtr, String& TimeZone);
    String GetAsStringTimeStampTZ(const void* BufPtr, String& TimeZone);

    // Setters write the buffer only when the whole conversion succeeded. An empty zone is
    // the local offset at that date-time.
    void SetAsDateTimeTimeTZ(void* BufPtr, TDateTime Value, const String& TimeZone);
    void SetAsDateTimeTimeStampTZ(void* BufPtr, TDateTime Value, const String& TimeZone);
    void SetAsSQLTimeStampTimeTZ(void* BufPtr, const TSQLTimeStamp& Value, const String& TimeZone);
    void SetAsSQLTimeStampTimeStampTZ(void* BufPtr, const TSQLTimeStamp& Value,
                                      const String& TimeZone);
    void SetAsSQLTimeStampOffsetTimeTZ(void* BufPtr, const TSQLTimeStampOffset& Value);
    void SetAsSQLTimeStampOffsetTimeStampTZ(void* BufPtr, const TSQLTimeStampOffset& Value);
    // A text that cannot be read raises EConvertError and leaves the buffer as it was.
    void SetAsStringTimeTZ(void* BufPtr, const String& Value);
    void SetAsStringTimeStampTZ(void* BufPtr, const String& Value);

    // Splits "[date] time[.fraction] [zone]" (the process's date and time formats).
    static bool ParseDateTimeTZString(const String& Value, TDateTime& DateTime, String& TimeZone,
                                      bool TimeOnly);

private:
    struct TNative;

    bool ProbeLocalTimeZone() const;
    // Raises the client's error when its last call reported one.
    void CheckStatus();
    void RequireTimeZoneCalls();
    String NameOfBuffer(const void* BufPtr, bool Stamp);
    TNative Native(const void* BufPtr, bool Stamp, bool OffsetText);
    int64_t ZoneToUTC(int64_t WallTicks, const String& TimeZone, bool Stamp, uint16_t& ZoneID,
                      int32_t& Offset);
    int32_t OffsetAtUTC(int64_t UTCTicks, const String& TimeZone);
    void StoreTicks(void* BufPtr, bool Stamp, int64_t WallTicks, const String& TimeZone);
    void SetFromParts(void* BufPtr, bool Stamp, int64_t WallTicks, const String& TimeZone);
    TSQLTimeStampOffset OffsetRecord(const void* BufPtr, bool Stamp);
    String AsString(const void* BufPtr, bool Stamp, String& TimeZone);
    void SetAsString(void* BufPtr, bool Stamp, const String& Value);

    TOOApi* FOOApi;
    mutable std::once_flag FProbed;
    mutable bool FHasLocalTimeZone = false;
    bool FTimeZoneNamesInitialized = false;
    TStringList FTimeZoneNamesList;
    mutable std::mutex FConnectionsLock;
    std::vector<TTimeZoneConnection*> FConnections;
};

} // namespace zemfa
