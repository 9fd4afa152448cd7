#include "clientapi/JexDateTime.h"

#include "foundation/Marshal.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace zemfa {

namespace {

// A date-time value as whole days since 1899-12-30 and ten-thousandths of a second, the
// server's precision. The fraction of a negative value is the time of its day; a time that
// rounds to midnight carries into the next day.
struct TJexDayTime {
    int64_t Days;
    int32_t Units;
};

TJexDayTime SplitDateTime(TDateTime Value) {
    if (!(std::fabs(Value) < 2147483647.0 - DateDelta))
        throw EConvertError(Format(SInvalidDateTime, {FloatToStr(Value)}));
    const double Day = std::trunc(Value);
    auto Units = static_cast<int64_t>(std::nearbyint(std::fabs(Value - Day) * JexTimeUnitsPerDay));
    auto Days = static_cast<int64_t>(Day);
    if (Units >= int64_t(JexTimeUnitsPerDay)) {
        Units -= int64_t(JexTimeUnitsPerDay);
        ++Days;
    }
    return {Days, static_cast<int32_t>(Units)};
}

} // namespace

void JexDateToDateTime(const void* Src, void* Dest) {
    const int32_t Days = Marshal::ReadInt32(Src);
    Marshal::WriteDouble(Dest, static_cast<double>(int64_t(Days) - JexDateDelta));
}

void JexTimeToDateTime(const void* Src, void* Dest) {
    const int32_t Time = Marshal::ReadInt32(Src);
    Marshal::WriteDouble(Dest, Time / JexTimeUnitsPerDay);
}

void JexTimeStampToDateTime(const void* Src, void* Dest) {
    const double Days = static_cast<double>(int64_t(Marshal::ReadInt32(Src)) - JexDateDelta);
    const double Time = Marshal::ReadInt32(Src, 4) / JexTimeUnitsPerDay;
    Marshal::WriteDouble(Dest, Days >= 0 ? Days + Time : Days - Time);
}

void DateTimeToJexDate(TDateTime Value, void* Dest) {
    const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
    Marshal::WriteInt32(Dest, Stamp.Date - JexTimeStampDateDelta);
}

// Times keep the server's precision: rounding them to milliseconds first turned a time
// just before midnight into midnight of the same day.
void DateTimeToJexTime(TDateTime Value, void* Dest) {
    // A time that rounds up to the next day stays the last instant of its own.
    if (!std::isfinite(Value)) throw EConvertError(Format(SInvalidDateTime, {FloatToStr(Value)}));
    const double Time = std::fabs(Value - std::trunc(Value));
    const auto Units = static_cast<int64_t>(std::nearbyint(Time * JexTimeUnitsPerDay));
    Marshal::WriteInt32(
        Dest, static_cast<int32_t>(std::min(Units, static_cast<int64_t>(JexTimeUnitsPerDay) - 1)));
}

void DateTimeToJexTimeStamp(TDateTime Value, void* Dest) {
    const TJexDayTime Split = SplitDateTime(Value);
    Marshal::WriteInt32(Dest, static_cast<int32_t>(Split.Days + JexDateDelta));
    Marshal::WriteInt32(Dest, 4, Split.Units);
}

TBcd JexDecimalToBcd(int64_t Value, int32_t Scale) {
    if (Scale < 0) throw EBcdException("Negative scale " + std::to_string(Scale));
    const bool Negative = Value < 0;
    // The magnitude as unsigned: negating the smallest Int64 would overflow.
    const uint64_t Magnitude = Negative ? 0 - static_cast<uint64_t>(Value) : uint64_t(Value);
    const String Digits = std::to_string(Magnitude);
    const auto L = static_cast<int32_t>(Digits.size());
    String Text;
    if (L <= Scale && Magnitude != 0)
        Text = "0." + String(size_t(Scale - L), '0') + Digits;
    else
        Text = Digits;
    if (Negative) Text = "-" + Text;
    // The text is ours, so it is read without the process's separators.
    TBcd Result = StrToBcd(Text, TFormatSettings::Invariant());
    if (L > Scale && Scale >= 1) {
        // The integer read stands for Value x 10^(-Scale).
        const int32_t Places = BcdScale(Result) + Scale;
        Result.SignSpecialPlaces = uint8_t((Result.SignSpecialPlaces & 0xC0) | Places);
    }
    return Result;
}

uint16_t Reverse2(uint16_t Value) {
    return uint16_t((Value >> 8) | (Value << 8));
}

uint32_t Reverse4(uint32_t Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

} // namespace zemfa
