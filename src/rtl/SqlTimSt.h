// SQL time-stamp records of the class library (Data.SqlTimSt).
#pragma once

#include "rtl/System.h"

namespace zemfa {

// The meaning of Fractions depends on who fills the record: the conversions below use
// milliseconds (0 .. 999); the time-zone operations of the client use 1/10 000 s.
struct TSQLTimeStamp {
    int16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint32_t Fractions = 0;

    friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};

struct TSQLTimeStampOffset {
    int16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint32_t Fractions = 0;
    int16_t TimeZoneHour = 0;
    int16_t TimeZoneMinute = 0;

    friend bool operator==(const TSQLTimeStampOffset&, const TSQLTimeStampOffset&) = default;
};

static_assert(sizeof(TSQLTimeStamp) == 16, "layout of the class library");
static_assert(sizeof(TSQLTimeStampOffset) == 20, "layout of the class library");

inline constexpr TSQLTimeStamp NullSQLTimeStamp{};
inline constexpr TSQLTimeStampOffset NullSQLTimeStampOffset{};

// All date and time fields zero (the zone fields are not looked at).
bool IsSQLTimeStampBlank(const TSQLTimeStamp& TimeStamp);
bool IsSQLTimeStampOffsetBlank(const TSQLTimeStampOffset& TimeStamp);

// Fractions receive milliseconds.
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime);
// Fractions are read as milliseconds. A blank record is 0; an invalid date or time
// raises EConvertError. A day before 1899-12-30 subtracts its time (the class
// library's rule for negative date-times).
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& DateTime);
bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& DateTime, TDateTime& Value);

// The fields as they are, the zone dropped or zero.
TSQLTimeStamp SQLTimeStampOffsetToSQLTimeStamp(const TSQLTimeStampOffset& Value);
TSQLTimeStampOffset SQLTimeStampToSQLTimeStampOffset(const TSQLTimeStamp& Value,
                                                     int16_t TimeZoneHour = 0,
                                                     int16_t TimeZoneMinute = 0);

// "yyyy-mm-dd hh:nn:ss", with ".zzz" (Fractions as milliseconds) when not zero.
String SQLTimeStampToStr(const TSQLTimeStamp& DateTime);

} // namespace zemfa
