// Date and time of the class-library stand-in (the SysUtils and DateUtils routines).
//
// TDateTime counts days since 1899-12-30. For a negative value the integral part is
// the day and the fraction, taken as its absolute value, is still the time of day:
// -1.25 is 1899-12-29 06:00 and -0.25 is 1899-12-30 06:00, as in the class library.
#pragma once

#include "rtl/SysUtils.h"

namespace zemfa {

inline constexpr int32_t HoursPerDay = 24;
inline constexpr int32_t MinsPerHour = 60;
inline constexpr int32_t SecsPerMin = 60;
inline constexpr int32_t MSecsPerSec = 1000;
inline constexpr int32_t MinsPerDay = HoursPerDay * MinsPerHour;
inline constexpr int32_t SecsPerDay = MinsPerDay * SecsPerMin;
inline constexpr int32_t SecsPerHour = SecsPerMin * MinsPerHour;
inline constexpr int32_t MSecsPerDay = SecsPerDay * MSecsPerSec;
// Days from 0001-01-01 to 1899-12-31: TTimeStamp.Date of the date-time 0 minus one.
inline constexpr int32_t DateDelta = 693594;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr int32_t UnixDateDelta = 25569;
// The range EncodeDate can produce: 0001-01-01 and 9999-12-31.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999999;

inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* STimeEncodeError = "Invalid argument to time encode";
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";

// Time: milliseconds since midnight. Date: days since 0001-01-01, plus one.
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
};

// Rounds to the millisecond. Raises EConvertError for NaN, infinities and values far
// outside the calendar (beyond the 32-bit day count).
TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);
// Raises EConvertError when Time is outside 0 .. MSecsPerDay - 1 or Date is below 1.
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
// Milliseconds since 0001-01-01 minus one day, the class library's linear count.
int64_t DateTimeToMilliseconds(TDateTime DateTime);

bool IsLeapYear(uint16_t Year);
// 28 to 31; 0 for a month outside 1 .. 12.
uint16_t DaysInAMonth(uint16_t Year, uint16_t Month);

// Year 1 .. 9999, Month 1 .. 12, Day 1 .. days of the month; else EConvertError
// "Invalid argument to date encode".
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Date);
// Hour < 24, Min < 60, Sec < 60, MSec < 1000; else EConvertError
// "Invalid argument to time encode".
TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Time);
TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour,
                         uint16_t Minute, uint16_t Second, uint16_t MilliSecond);
bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute,
                       uint16_t Second, uint16_t MilliSecond, TDateTime& Value);
// The day of Date; all zero before 0001-01-01.
void DecodeDate(TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime Time, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
void DecodeDateTime(TDateTime Value, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Minute, uint16_t& Second, uint16_t& MilliSecond);
// 1 is Sunday, 7 is Saturday.
uint16_t DayOfWeek(TDateTime DateTime);
// Day and time joined by the negative-value rule: a negative Date subtracts the time.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);
TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);

// Absolute distances with fraction.
double MilliSecondSpan(TDateTime ANow, TDateTime AThen);
double SecondSpan(TDateTime ANow, TDateTime AThen);
double MinuteSpan(TDateTime ANow, TDateTime AThen);
TDateTime IncMilliSecond(TDateTime Value, int64_t NumberOfMilliSeconds);
TDateTime IncSecond(TDateTime Value, int64_t NumberOfSeconds);
TDateTime IncMinute(TDateTime Value, int64_t NumberOfMinutes);
TDateTime IncDay(TDateTime Value, int32_t NumberOfDays);

// Local time of the machine.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// The class library's date-time format: c d dd ddd dddd ddddd dddddd m mm mmm mmmm
// yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'literal' "literal"; m after h
// is minutes. Without am/pm hours run 00 to 23. An empty format is "c".
String FormatDateTime(const String& Format, TDateTime DateTime);
String FormatDateTime(const String& Format, TDateTime DateTime, const TFormatSettings& Settings);
// "c" of the settings: short date, and the long time when the time is not midnight.
String DateTimeToStr(TDateTime DateTime);
String DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings);
String DateToStr(TDateTime Date);
String DateToStr(TDateTime Date, const TFormatSettings& Settings);
String TimeToStr(TDateTime Time);
String TimeToStr(TDateTime Time, const TFormatSettings& Settings);
// Read in the order of the settings' ShortDateFormat (day, month, year) with its
// DateSeparator, then h[:n[:s[.zzz]]] with an optional AM/PM. Raise EConvertError.
TDateTime StrToDateTime(const String& S);
TDateTime StrToDateTime(const String& S, const TFormatSettings& Settings);
TDateTime StrToDate(const String& S);
TDateTime StrToDate(const String& S, const TFormatSettings& Settings);
TDateTime StrToTime(const String& S);
TDateTime StrToTime(const String& S, const TFormatSettings& Settings);
bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& Settings);

} // namespace zemfa
