#include "clientapi/JexDateTime.h"

#include "foundation/Marshal.h"
#include "rtl/DateUtils.h"

namespace zemfa {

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

void DateTimeToJexTime(TDateTime Value, void* Dest) {
    const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
    Marshal::WriteInt32(Dest, Stamp.Time * 10);
}

void DateTimeToJexTimeStamp(TDateTime Value, void* Dest) {
    const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
    Marshal::WriteInt32(Dest, Stamp.Date - JexTimeStampDateDelta);
    Marshal::WriteInt32(Dest, 4, Stamp.Time * 10);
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
