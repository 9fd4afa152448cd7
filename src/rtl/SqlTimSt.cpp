/*
 * Converts between TDateTime values and time-stamp records, with Fractions as milliseconds, and
 * renders a record as text. The Try form does the checking and encoding; the raising form wraps it
 * and quotes the refused record in its error. Conversions to and from the offset record copy
 * fields and never shift the time by the zone.
 */
#include "rtl/SqlTimSt.h"

#include "rtl/DateUtils.h"

namespace zemfa {

// Fractions count too: a record with nothing but Fractions set is not blank, and its conversion
// then fails on the year.
bool IsSQLTimeStampBlank(const TSQLTimeStamp& TimeStamp) {
    return TimeStamp == NullSQLTimeStamp;
}

bool IsSQLTimeStampOffsetBlank(const TSQLTimeStampOffset& TimeStamp) {
    return IsSQLTimeStampBlank(SQLTimeStampOffsetToSQLTimeStamp(TimeStamp));
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime) {
    uint16_t y, m, d, h, n, s, ms;
    DecodeDateTime(DateTime, y, m, d, h, n, s, ms);
    TSQLTimeStamp r;
    r.Year = static_cast<int16_t>(y);
    r.Month = m;
    r.Day = d;
    r.Hour = h;
    r.Minute = n;
    r.Second = s;
    r.Fractions = ms;
    return r;
}

bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& DateTime, TDateTime& Value) {
    if (IsSQLTimeStampBlank(DateTime)) {
        Value = 0;
        return true;
    }
    // Both checks must precede the casts to 16 bits below: a year of -1 would turn into 65535, and
    // Fractions of 65536 into 0. Value stays untouched on failure.
    if (DateTime.Year < 1 || DateTime.Fractions >= 1000) return false;
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(static_cast<uint16_t>(DateTime.Year), DateTime.Month, DateTime.Day, d) ||
        !TryEncodeTime(DateTime.Hour, DateTime.Minute, DateTime.Second,
                       static_cast<uint16_t>(DateTime.Fractions), t))
        return false;
    // The sum depends on the sign of the day: 1899-12-29 06:00 is -1.25, not -0.75.
    Value = ComposeDateTime(d, t);
    return true;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& DateTime) {
    TDateTime v = 0;
    if (!TrySQLTimeStampToDateTime(DateTime, v))
        throw EConvertError(Format(SInvalidDateTime, {SQLTimeStampToStr(DateTime)}));
    return v;
}

TSQLTimeStamp SQLTimeStampOffsetToSQLTimeStamp(const TSQLTimeStampOffset& Value) {
    return TSQLTimeStamp{Value.Year,   Value.Month,  Value.Day,      Value.Hour,
                         Value.Minute, Value.Second, Value.Fractions};
}

TSQLTimeStampOffset SQLTimeStampToSQLTimeStampOffset(const TSQLTimeStamp& Value,
                                                     int16_t TimeZoneHour, int16_t TimeZoneMinute) {
    return TSQLTimeStampOffset{Value.Year,      Value.Month,  Value.Day,
                               Value.Hour,      Value.Minute, Value.Second,
                               Value.Fractions, TimeZoneHour, TimeZoneMinute};
}

String SQLTimeStampToStr(const TSQLTimeStamp& DateTime) {
    String r =
        Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {DateTime.Year, DateTime.Month, DateTime.Day,
                                                 DateTime.Hour, DateTime.Minute, DateTime.Second});
    // Three digits keep the place value: 7 ms is ".007".
    if (DateTime.Fractions != 0) r += Format(".%.3d", {DateTime.Fractions});
    return r;
}

} // namespace zemfa
