/*
 * Converts the buffers of Firebird's TIME and TIMESTAMP WITH TIME ZONE values to and from
 * date-times, SQL time-stamp records and text. A buffer holds a UTC moment, a zone id and an
 * offset in minutes; in between, values travel as tick counts. Reading takes the UTC ticks from
 * the buffer and, when the value's own zone is wanted, goes through Native; writing turns
 * wall-clock ticks into UTC in ZoneToUTC and stores them in StoreTicks. Region zones are resolved
 * by the client's own table when the probe finds one, otherwise by the stored offset, the list of
 * names and the connection registered last.
 */
#include "client/TimeZoneUtils.h"

#include "client/GDS.h"
#include "client/JexConsts.h"
#include "client/JexError.h"
#include "client/OOApi.h"
#include "rtl/DateUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace zemfa {

namespace {

// Values are handled as ticks: ten-thousandths of a second since 1899-12-30 00:00, a
// linear count in the server's precision, so that no step rounds twice.
constexpr int64_t UnitsPerDay = 864000000;
// 3600 seconds of 10000 ticks each; 24 of these make UnitsPerDay.
constexpr int64_t UnitsPerHour = 36000000;
constexpr int64_t UnitsPerMinute = 600000;
constexpr int64_t UnitsPerSecond = 10000;
// Day 0 of the server (1858-11-17) is 15018 days before 1899-12-30.
constexpr int64_t IscDateDelta = 15018;
// TIME values take a region zone's offset on 2020-01-01, as the server does.
constexpr int64_t TimeBaseDay = 43831;
// Both ends are day numbers counted from 1899-12-30 and both days belong to the range, so the last
// valid tick is 9999-12-31 23:59:59.9999.
constexpr int64_t FirstDay = -693593; // 0001-01-01
constexpr int64_t LastDay = 2958465;  // 9999-12-31
constexpr unsigned NameBufferSize = 128;
// 840 minutes, applied to both signs by OffsetOfHrMin.
constexpr int32_t MaxOffset = 14 * 60;

const char* const SInvalidDataConversion = "Invalid data conversion";
const char* const SNoTimeZoneCalls = "The client library has no time-zone calls";
const char* const SNoTimeZoneConnection =
    "The offset of time zone \"%s\" needs a connection to a Firebird 4 server";
const char* const SBadTimeZoneOffsetText = "'%s' is not a valid time zone offset";
const char* const SBadTimeZoneValue = "'%s' is not a valid time zone value";
const char* const STimeZoneValueOutOfRange = "Time zone value out of range";

// Rounds towards minus infinity, where C++ division rounds towards zero. For tick -1 plain
// division by UnitsPerDay gives day 0; this gives -1, the day before, which is where that tick
// belongs.
int64_t FloorDiv(int64_t A, int64_t B) {
    return A / B - ((A % B != 0) && ((A < 0) != (B < 0)) ? 1 : 0);
}

// The result lies between 0 and UnitsPerDay - 1 for negative ticks too: -1 gives 863999999, the
// last tick of a day.
int64_t TimeOfDay(int64_t Ticks) {
    return Ticks - FloorDiv(Ticks, UnitsPerDay) * UnitsPerDay;
}

int64_t DateTimeToTicks(TDateTime Value) {
    // The limits are one day wider than the calendar on each side. TicksToDateTime and
    // PartsOfTicks apply the exact range later through CheckTicks.
    if (!std::isfinite(Value) || Value < double(FirstDay - 1) || Value > double(LastDay + 1))
        throw EConvertError(Format(SInvalidDateTime, {FloatToStr(Value)}));
    const double Day = std::trunc(Value);
    // The fraction counts forward from midnight even when the date is negative, hence fabs. -1.25
    // splits into day -1 and 0.25, giving -864000000 + 216000000 = -648000000, which is 1899-12-29
    // 06:00.
    const auto Units = static_cast<int64_t>(std::nearbyint(std::fabs(Value - Day) * UnitsPerDay));
    // A time that rounds to a whole day carries into the next day.
    return static_cast<int64_t>(Day) * UnitsPerDay + Units;
}

void CheckTicks(int64_t Ticks) {
    // Compares whole days, so each tick of the last day passes and the one after it throws.
    const int64_t Day = FloorDiv(Ticks, UnitsPerDay);
    if (Day < FirstDay || Day > LastDay) throw EConvertError(STimeZoneValueOutOfRange);
}

// The class library's rule: before 1899-12-30 the time of day is subtracted.
TDateTime TicksToDateTime(int64_t Ticks) {
    CheckTicks(Ticks);
    const int64_t Day = FloorDiv(Ticks, UnitsPerDay);
    const double Time = double(Ticks - Day * UnitsPerDay) / double(UnitsPerDay);
    // Undoes DateTimeToTicks: -648000000 is day -1 with time 0.25 and becomes -1.25, not -0.75.
    return Day >= 0 ? double(Day) + Time : double(Day) - Time;
}

// The defaults are day 0 at midnight. The clock fields are 32 bits wide so that the client can
// write straight into them; the date fields are 16 bits and are filled from separate variables
// after a decode.
struct TParts {
    uint16_t Year = 1899, Month = 12, Day = 30;
    uint32_t Hour = 0, Minute = 0, Second = 0, Fraction = 0;
};

TParts PartsOfTicks(int64_t Ticks) {
    CheckTicks(Ticks);
    TParts P;
    const int64_t Day = FloorDiv(Ticks, UnitsPerDay);
    // Never negative, because the day was rounded down. 450610001 units peel off as 12 hours, 31
    // minutes, 1 second and 1 ten-thousandth.
    int64_t Units = Ticks - Day * UnitsPerDay;
    DecodeDate(double(Day), P.Year, P.Month, P.Day);
    P.Hour = uint32_t(Units / UnitsPerHour);
    Units %= UnitsPerHour;
    P.Minute = uint32_t(Units / UnitsPerMinute);
    Units %= UnitsPerMinute;
    P.Second = uint32_t(Units / UnitsPerSecond);
    P.Fraction = uint32_t(Units % UnitsPerSecond);
    return P;
}

int64_t ClockTicks(uint32_t Hour, uint32_t Minute, uint32_t Second, uint32_t Fraction) {
    // 24:00:00 and a second of 60 are refused, so the result stays below UnitsPerDay and cannot
    // spill into the next day.
    if (Hour >= 24 || Minute >= 60 || Second >= 60 || Fraction >= 10000)
        RaiseError(Format(SBadTimeSpecification,
                          {int64_t(Hour), int64_t(Minute), int64_t(Second), int64_t(Fraction)}));
    return Hour * UnitsPerHour + Minute * UnitsPerMinute + Second * UnitsPerSecond + Fraction;
}

int64_t TicksOfParts(const TParts& P) {
    // The day is a plain linear count here, so the clock is added for dates before 1899-12-30 as
    // well, unlike in a TDateTime.
    const auto Day = static_cast<int64_t>(EncodeDate(P.Year, P.Month, P.Day));
    return Day * UnitsPerDay + ClockTicks(P.Hour, P.Minute, P.Second, P.Fraction);
}

// ISC_DATE and ISC_TIME of a tick count, and back.
int32_t IscDateOf(int64_t Ticks) {
    // 2020-01-01 is day 43831 here and 43831 + 15018 = 58849 for the server.
    return static_cast<int32_t>(FloorDiv(Ticks, UnitsPerDay) + IscDateDelta);
}
uint32_t IscTimeOf(int64_t Ticks) {
    return static_cast<uint32_t>(TimeOfDay(Ticks));
}
int64_t TicksOfIsc(int32_t Date, uint32_t Time) {
    // Widened to 64 bits before multiplying; a day count times UnitsPerDay does not fit in 32.
    return (int64_t(Date) - IscDateDelta) * UnitsPerDay + int64_t(Time);
}

// A wall-clock time on the day TIME values are converted on.
int64_t OnTimeBase(int64_t Ticks) {
    // Drops the date and keeps the clock, so that a region's offset does not depend on the date
    // part a TIME value happens to carry.
    return TimeBaseDay * UnitsPerDay + TimeOfDay(Ticks);
}

// The wall-clock ticks of a date-time: for TIME values its time of day on 2020-01-01.
int64_t WallTicks(TDateTime Value, bool Stamp) {
    const int64_t Ticks = DateTimeToTicks(Value);
    return Stamp ? Ticks : OnTimeBase(Ticks);
}

// A TIME result keeps its time of day only, on the date-time's day 0.
TDateTime ResultOf(int64_t Ticks, bool Stamp) {
    return Stamp ? TicksToDateTime(Ticks) : TicksToDateTime(TimeOfDay(Ticks));
}

// Milliseconds in Fractions, as the class library's records carry them; cut, never
// rounded, so that no value moves to the next day.
TSQLTimeStamp SQLTimeStampOf(int64_t Ticks, bool Stamp) {
    const TParts P = PartsOfTicks(Stamp ? Ticks : TimeOfDay(Ticks));
    TSQLTimeStamp R;
    R.Year = static_cast<int16_t>(P.Year);
    R.Month = P.Month;
    R.Day = P.Day;
    R.Hour = uint16_t(P.Hour);
    R.Minute = uint16_t(P.Minute);
    R.Second = uint16_t(P.Second);
    // 9999 ten-thousandths become 999 milliseconds; rounding would give 1000, which is no valid
    // fraction.
    R.Fractions = P.Fraction / 10;
    return R;
}

int64_t TicksOfSQLTimeStamp(const TSQLTimeStamp& Value, bool Stamp) {
    // Validates the record as the class library reads it (Fractions in milliseconds).
    SQLTimeStampToDateTime(Value);
    // Milliseconds to ten-thousandths: 123 becomes 1230. The date fields have been checked by now
    // even for a TIME value, which does not use them.
    const int64_t Clock = ClockTicks(Value.Hour, Value.Minute, Value.Second, Value.Fractions * 10);
    if (!Stamp) return TimeBaseDay * UnitsPerDay + Clock;
    TParts P;
    P.Year = static_cast<uint16_t>(Value.Year);
    P.Month = Value.Month;
    P.Day = Value.Day;
    return static_cast<int64_t>(EncodeDate(P.Year, P.Month, P.Day)) * UnitsPerDay + Clock;
}

// ---- The machine's own zone (the framework's GetUTCOffset and UTCTimeToLocalTime) ----

int32_t LocalOffsetAtUTC(int64_t UTCTicks) {
    // Ticks to Unix seconds, rounded down so that moments before the base date do not slip
    // forward. 2020-01-01 gives (43831 - 25569) * 86400 = 1577836800.
    const time_t Moment = static_cast<time_t>(FloorDiv(UTCTicks, UnitsPerSecond) -
                                              int64_t(UnixDateDelta) * SecsPerDay);
    tm Parts{};
    // A moment the system cannot break down is treated as UTC.
    if (localtime_r(&Moment, &Parts) == nullptr) return 0;
    // tm_gmtoff is in seconds east of UTC: 7200 becomes 120 minutes.
    return static_cast<int32_t>(Parts.tm_gmtoff / 60);
}

int32_t LocalOffsetAtWall(int64_t WallTicks) {
    const TParts P = PartsOfTicks(WallTicks);
    tm Parts{};
    // The C library counts years from 1900 and months from 0.
    Parts.tm_year = int(P.Year) - 1900;
    Parts.tm_mon = int(P.Month) - 1;
    Parts.tm_mday = int(P.Day);
    Parts.tm_hour = int(P.Hour);
    Parts.tm_min = int(P.Minute);
    Parts.tm_sec = int(P.Second);
    // -1 leaves it to mktime to find out whether daylight saving applies; 0 or 1 would assert one
    // of the two.
    Parts.tm_isdst = -1;
    // Called for its side effect: it normalises Parts and fills in tm_gmtoff, which the next line
    // reads.
    mktime(&Parts);
    return static_cast<int32_t>(Parts.tm_gmtoff / 60);
}

// The UTC moment of a wall-clock time, given the zone's offset at any UTC moment. A
// repeated or a skipped wall time takes the offset in force before the change, as the
// Firebird 4 server resolves them (ICU's "walltime first").
template <class TOffsetAt> int64_t WallToUTC(int64_t Wall, TOffsetAt OffsetAt) {
    // The offset must be known at the UTC moment, yet that moment depends on the offset. Sampling
    // a day before, at and a day after the wall time yields the offsets on both sides of a nearby
    // change.
    const int32_t Candidates[3] = {OffsetAt(Wall - UnitsPerDay), OffsetAt(Wall),
                                   OffsetAt(Wall + UnitsPerDay)};
    bool Found = false;
    int32_t Best = 0;
    // Tracked whether or not a candidate proves right, since it is needed when none does.
    int32_t Highest = Candidates[0];
    // A candidate holds only if subtracting it lands on a moment where that same offset applies.
    // Take 02:30 repeated when +120 turns into +60 at 01:00 UTC: +120 gives 00:30 and +60 gives
    // 01:30, both consistent, and the larger offset wins with 00:30.
    for (const int32_t Offset : Candidates) {
        Highest = std::max(Highest, Offset);
        // Of two readings the earlier moment, that is the larger offset.
        if ((!Found || Offset > Best) && OffsetAt(Wall - Offset * UnitsPerMinute) == Offset) {
            Best = Offset;
            Found = true;
        }
    }
    // Skipped: read with the offset after the change, the moment lies before the change.
    if (!Found) Best = OffsetAt(Wall - Highest * UnitsPerMinute);
    // Example of a skipped time: 02:30 when +60 turns into +120 at 01:00 UTC. Neither offset is
    // consistent; the highest leads to 00:30 UTC, where +60 applies, so the result is 01:30 UTC,
    // shown as 03:30 afterwards.
    return Wall - Best * UnitsPerMinute;
}

bool IsBlank(char C) {
    return C == 9 || C == 10 || C == 13 || C == ' ';
}

size_t SkipBlanks(const String& S, size_t Pos) {
    while (Pos < S.size() && IsBlank(S[Pos]))
        ++Pos;
    return Pos;
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Reads up to two digits; false when there is none or a third follows.
bool ReadTwoDigits(const String& S, size_t& Pos, int32_t& Value) {
    const size_t Start = Pos;
    Value = 0;
    // Goes on to a third digit on purpose: "123" then has length 3 and fails instead of being read
    // as 12 with a rest. Pos has moved even when the answer is false.
    while (Pos < S.size() && IsDigit(S[Pos]) && Pos - Start < 3)
        Value = Value * 10 + (S[Pos++] - '0');
    return Pos > Start && Pos - Start <= 2;
}

// Ticks and zone text of "[date] time[.fraction] [zone]"; false without a readable time.
bool ParseTicks(const String& Value, int64_t& Ticks, String& Zone, bool TimeOnly) {
    const TFormatSettings& Settings = FormatSettings();
    size_t Pos = SkipBlanks(Value, 0);
    // Finds the end of a stretch of digits and separators starting at Pos, without moving Pos.
    auto Run = [&](char Separator) {
        size_t End = Pos;
        while (End < Value.size() && (IsDigit(Value[End]) || Value[End] == Separator))
            ++End;
        return End;
    };
    Ticks = 0;
    if (!TimeOnly) {
        const size_t End = Run(Settings.DateSeparator);
        TDateTime Date = 0;
        // The date is optional. If the stretch is no date, Pos stays where it is and the same
        // characters are tried as a time below.
        if (End > Pos && TryStrToDate(Value.substr(Pos, End - Pos), Date, Settings)) {
            Ticks = DateTimeToTicks(Date);
            Pos = End;
        }
    }
    Pos = SkipBlanks(Value, Pos);
    const size_t End = Run(Settings.TimeSeparator);
    TDateTime Time = 0;
    // The stretch ends at the decimal point, so the time is read in whole seconds and the fraction
    // is handled separately in ticks.
    if (End == Pos || !TryStrToTime(Value.substr(Pos, End - Pos), Time, Settings)) return false;
    Ticks += TimeOfDay(DateTimeToTicks(Time));
    Pos = End;
    if (Pos < Value.size() && Value[Pos] == '.') {
        ++Pos;
        int32_t Digits = 0;
        int64_t Fraction = 0;
        // Digits after the fourth are passed over but not counted: ".12345" gives 1234.
        for (; Pos < Value.size() && IsDigit(Value[Pos]); ++Pos)
            if (Digits < 4) {
                Fraction = Fraction * 10 + (Value[Pos] - '0');
                ++Digits;
            }
        // Pads short fractions to ten-thousandths: ".5" becomes 5000. A point without digits
        // leaves the fraction at 0.
        for (; Digits > 0 && Digits < 4; ++Digits)
            Fraction *= 10;
        Ticks += Fraction;
    }
    Pos = SkipBlanks(Value, Pos);
    // A single leftover character is not taken as a zone. Zone then keeps the caller's value, so
    // callers pass it in empty.
    if (Value.size() - Pos >= 2) {
        size_t ZoneEnd = Pos;
        while (ZoneEnd < Value.size() && !IsBlank(Value[ZoneEnd]))
            ++ZoneEnd;
        Zone = Value.substr(Pos, ZoneEnd - Pos);
    }
    return true;
}

void WriteU16(void* BufPtr, size_t Offset, uint16_t Value) {
    // Copied bytewise because the address need not be aligned for the type; the same goes for the
    // readers below.
    std::memcpy(static_cast<uint8_t*>(BufPtr) + Offset, &Value, 2);
}
uint16_t ReadU16(const void* BufPtr, size_t Offset) {
    uint16_t Value;
    std::memcpy(&Value, static_cast<const uint8_t*>(BufPtr) + Offset, 2);
    return Value;
}
int32_t ReadI32(const void* BufPtr, size_t Offset) {
    int32_t Value;
    std::memcpy(&Value, static_cast<const uint8_t*>(BufPtr) + Offset, 4);
    return Value;
}
uint32_t ReadU32(const void* BufPtr, size_t Offset) {
    uint32_t Value;
    std::memcpy(&Value, static_cast<const uint8_t*>(BufPtr) + Offset, 4);
    return Value;
}

// The UTC moment of a buffer; a TIME buffer's on 2020-01-01.
int64_t UTCTicksOfBuffer(const void* BufPtr, bool Stamp) {
    // A time stamp has the date at byte 0, the time at 4, the zone id at 8 and the offset at 10. A
    // TIME value has no date, so its fields start at 0, 4 and 6.
    if (Stamp) return TicksOfIsc(ReadI32(BufPtr, 0), ReadU32(BufPtr, 4));
    return TimeBaseDay * UnitsPerDay + int64_t(ReadU32(BufPtr, 0));
}
uint16_t ZoneIDOfBuffer(const void* BufPtr, bool Stamp) {
    return ReadU16(BufPtr, Stamp ? 8 : 4);
}
int16_t ExtOffsetOfBuffer(const void* BufPtr, bool Stamp) {
    // The offset is signed minutes kept in 16 bits: -330 is stored as 65206 and the cast restores
    // it.
    return static_cast<int16_t>(ReadU16(BufPtr, Stamp ? 10 : 6));
}

String ClientText(const char* Buffer, size_t Size) {
    // Bounded by the buffer size, so a name that fills it without a terminator is not read past
    // its end.
    return String(Buffer, strnlen(Buffer, Size));
}

// An offset as the client reads it everywhere: signed and zero-padded ("+00:00" for UTC,
// which the unsigned "00:00" of the offset texts leaves open). Region names pass as given.
String ClientZoneText(const String& Zone) {
    // Short forms are brought to one shape: "2:0" is 120 minutes and goes out as "+02:00". A
    // malformed offset raises in GetTimeZoneOffsetValue.
    int32_t Offset = 0;
    if (!TTimeZoneUtils::IsTimeZoneOffset(Zone) ||
        !TTimeZoneUtils::GetTimeZoneOffsetValue(Zone, Offset))
        return Zone;
    return Offset == 0 ? String("+00:00") : TTimeZoneUtils::GetTimeZoneOffset(Offset);
}

} // namespace

// The value of a buffer in its own zone.
struct TTimeZoneUtils::TNative {
    // For TIME values Native cuts this down to the time of day.
    int64_t LocalTicks = 0;
    String Zone;
    // Signed minutes, positive east of UTC.
    int32_t Offset = 0;
};

TTimeZoneUtils::TTimeZoneUtils(TOOApi* OOApi) : FOOApi(OOApi) {}

bool TTimeZoneUtils::HasLocalTimeZone() const {
    // The probe calls the client, so it runs once and its answer holds for the life of this
    // object. Threads that arrive during the probe wait for it. It turns exceptions into false,
    // which also counts as an answer and is not retried.
    std::call_once(FProbed, [this] { FHasLocalTimeZone = ProbeLocalTimeZone(); });
    return FHasLocalTimeZone;
}

TTimeZoneUtils::~TTimeZoneUtils() {
    FOOApi = nullptr;
}

// A client with a zone table names region 65534; one without answers "GMT*" or an error
// in the status, which a failed call leaves without raising.
bool TTimeZoneUtils::ProbeLocalTimeZone() const {
    try {
        IUtil* Util = FOOApi != nullptr ? FOOApi->GetUtilIntf() : nullptr;
        if (Util == nullptr || !Util->HasTimeZones()) return false;
        ISC_TIME_TZ Value{0, 65534};
        unsigned H = 0, M = 0, S = 0, F = 0;
        char Name[NameBufferSize] = {};
        Util->decodeTimeTz(FOOApi->GetStatusIntf(), &Value, &H, &M, &S, &F, NameBufferSize, Name);
        // Has to come before another GetStatusIntf, which would clear the error.
        if (FOOApi->InErrorState()) return false;
        const String Text = ClientText(Name, sizeof Name);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        return !Text.empty() && Text.rfind("GMT*", 0) != 0;
    } catch (...) {
        return false;
    }
}

TTimeZoneConnection* TTimeZoneUtils::ConnectionForTimeZone() const {
    std::lock_guard<std::mutex> Guard(FConnectionsLock);
    // The connection registered last answers. The list holds plain pointers, so a connection must
    // be unregistered before it is destroyed.
    return FConnections.empty() ? nullptr : FConnections.back();
}

void TTimeZoneUtils::SetConnectionForTimeZone(TTimeZoneConnection* Connection) {
    std::lock_guard<std::mutex> Guard(FConnectionsLock);
    // Removing first keeps a connection in the list once and moves a repeated registration to the
    // end, making it the current one. A null Connection adds nothing.
    std::erase(FConnections, Connection);
    if (Connection != nullptr) FConnections.push_back(Connection);
}

void TTimeZoneUtils::UnregisterConnection(TTimeZoneConnection* Connection) {
    std::lock_guard<std::mutex> Guard(FConnectionsLock);
    std::erase(FConnections, Connection);
}

void TTimeZoneUtils::CheckStatus() {
    // Turns an error left in the thread's status into an exception. Call it directly after the
    // client call it is meant for, and before using what that call returned.
    if (FOOApi == nullptr || !FOOApi->InErrorState()) return;
    const intptr_t* Vector = FOOApi->GetStatusVector();
    const int32_t Code = FOOApi->GetErrorCode(Vector);
    // The first element of a status vector is the argument type, the second the error code itself.
    int32_t Number = Vector != nullptr ? static_cast<int32_t>(Vector[1]) : 0;
    // Stays as it is when there is no GDS to look up a message.
    String Message = "Time-zone conversion failed";
    String SQLMessage;
    if (FOOApi->GDS() != nullptr)
        FOOApi->GDS()->GetIBError(Code, false, Number, Vector, Message, SQLMessage);
    throw EJexError(Code, Number, Message, SQLMessage);
}

void TTimeZoneUtils::RequireTimeZoneCalls() {
    IUtil* Util = FOOApi != nullptr ? FOOApi->GetUtilIntf() : nullptr;
    // A util without time-zone calls is refused like a missing one. Code that follows this check
    // uses the result of GetUtilIntf without testing it for null.
    if (Util == nullptr || !Util->HasTimeZones()) RaiseError(SNoTimeZoneCalls);
}

// ---- Offset texts ----

String TTimeZoneUtils::GetTimeZoneOffset(int32_t TimeOffset) {
    const int32_t Absolute = TimeOffset < 0 ? -TimeOffset : TimeOffset;
    // -330 gives "-05:30" and 120 gives "+02:00"; zero carries no sign.
    const String Text = Format("%.2d:%.2d", {Absolute / 60, Absolute % 60});
    if (TimeOffset > 0) return "+" + Text;
    return TimeOffset < 0 ? "-" + Text : Text;
}

int32_t TTimeZoneUtils::OffsetOfHrMin(int16_t HrOffset, int16_t MinOffset) {
    const bool Contradicts = (HrOffset > 0 && MinOffset < 0);
    const int32_t Minutes = MinOffset < 0 ? -MinOffset : MinOffset;
    // The hour's sign rules the whole offset; with hour 0 the minutes carry it. (-5, 30) and (-5,
    // -30) both give -330, and (0, -30) gives -30.
    const int32_t Offset = HrOffset < 0 || (HrOffset == 0 && MinOffset < 0)
                               ? HrOffset * 60 - Minutes
                               : HrOffset * 60 + Minutes;
    // (5, -30) is refused as contradictory, and (14, 1) because 841 minutes exceed the limit.
    if (Contradicts || Minutes > 59 || Offset > MaxOffset || Offset < -MaxOffset)
        RaiseError(
            Format(SBadTimeZoneOffset, {Offset < 0 ? "-" : "+", HrOffset < 0 ? -HrOffset : HrOffset,
                                        Contradicts ? int32_t(MinOffset) : Minutes}));
    return Offset;
}

String TTimeZoneUtils::GetTimeZoneOffset(int16_t HrOffset, int16_t MinOffset) {
    const int32_t Offset = OffsetOfHrMin(HrOffset, MinOffset);
    const int32_t Absolute = Offset < 0 ? -Offset : Offset;
    // Not padded and always signed, unlike the overload that takes minutes: (5, 30) gives "+5:30"
    // and (0, 0) gives "+0:0".
    return String(Offset < 0 ? "-" : "+") + IntToStr(Absolute / 60) + ":" + IntToStr(Absolute % 60);
}

void TTimeZoneUtils::GetHrMinTimeZoneOffset(const String& TimeOffset, int16_t& HrOffset,
                                            int16_t& MinOffset) {
    const String Text = Trim(TimeOffset);
    size_t Pos = 0;
    const bool Negative = !Text.empty() && Text[0] == '-';
    if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) ++Pos;
    int32_t Hours = 0, Minutes = 0;
    bool MinusMinutes = false;
    // The hours are required, the colon and minutes optional: "+2" is read as two hours.
    bool Valid = ReadTwoDigits(Text, Pos, Hours);
    if (Valid && Pos < Text.size() && Text[Pos] == ':') {
        ++Pos;
        // A sign in front of the minutes is read so that "+5:-30" can be reported as an offset out
        // of range rather than as unreadable text. A plus there is accepted.
        MinusMinutes = Pos < Text.size() && (Text[Pos] == '-' || Text[Pos] == '+');
        if (MinusMinutes) MinusMinutes = Text[Pos++] == '-';
        Valid = ReadTwoDigits(Text, Pos, Minutes);
    }
    // Wrong shape, which includes empty text, raises EConvertError; a readable offset outside the
    // limits raises the other error below. The outputs are set only after both checks.
    if (!Valid || Pos != Text.size())
        throw EConvertError(Format(SBadTimeZoneOffsetText, {TimeOffset}));
    if (MinusMinutes || Minutes > 59 || Hours > 14 || (Hours == 14 && Minutes != 0))
        RaiseError(Format(SBadTimeZoneOffset,
                          {Negative ? "-" : "+", Hours, MinusMinutes ? -Minutes : Minutes}));
    HrOffset = static_cast<int16_t>(Negative ? -Hours : Hours);
    // Between -01:00 and 00:00 the sign stays with the minutes.
    MinOffset = static_cast<int16_t>(Negative && Hours == 0 ? -Minutes : Minutes);
}

int16_t TTimeZoneUtils::GetHrTimeZoneOffset(int32_t TimeOffset) {
    // Division rounds towards zero, so -330 gives -5 and -30 gives 0.
    return static_cast<int16_t>(TimeOffset / 60);
}

int16_t TTimeZoneUtils::GetMinTimeZoneOffset(int32_t TimeOffset) {
    const int32_t Minutes = TimeOffset % 60;
    // With hour 0 the minutes have to carry the sign: -30 stays -30, while -330 gives a plain 30
    // beside hour -5. OffsetOfHrMin puts either pair together again.
    if (TimeOffset / 60 == 0) return static_cast<int16_t>(Minutes);
    return static_cast<int16_t>(Minutes < 0 ? -Minutes : Minutes);
}

bool TTimeZoneUtils::IsTimeZoneOffset(const String& TimeZone) {
    const String Text = Trim(TimeZone);
    // Looks only at the characters, not their order, so "::" passes here and fails in
    // GetHrMinTimeZoneOffset. Empty text passes as well, since there is no character to object to.
    return std::all_of(Text.begin(), Text.end(),
                       [](char C) { return C == '+' || C == '-' || C == ':' || IsDigit(C); });
}

bool TTimeZoneUtils::GetTimeZoneOffsetValue(const String& TimeZone, int32_t& Offset) {
    // False means the text is a name and leaves Offset unchanged. Text that looks like an offset
    // but is malformed raises instead.
    if (!IsTimeZoneOffset(TimeZone)) return false;
    int16_t Hr = 0, Min = 0;
    GetHrMinTimeZoneOffset(TimeZone, Hr, Min);
    Offset = OffsetOfHrMin(Hr, Min);
    return true;
}

// ---- Ids and names ----

String TTimeZoneUtils::TimeZoneIDToTimeZoneName(uint16_t TimeZoneID) {
    if (!HasLocalTimeZone() && FTimeZoneNamesInitialized) {
        // Ids below the regions encode the offset itself as the distance in minutes from
        // UTCZoneID: 60 above it is "+01:00".
        if (TimeZoneID < FirstRegionID) return GetTimeZoneOffset(int32_t(TimeZoneID) - UTCZoneID);
        return FTimeZoneNamesList.Values(IntToStr(TimeZoneID));
    }
    try {
        RequireTimeZoneCalls();
        // Midnight serves as a dummy time; only the name in the answer is used.
        ISC_TIME_TZ Value{0, TimeZoneID};
        unsigned H = 0, M = 0, S = 0, F = 0;
        char Name[NameBufferSize] = {};
        FOOApi->GetUtilIntf()->decodeTimeTz(FOOApi->GetStatusIntf(), &Value, &H, &M, &S, &F,
                                            NameBufferSize, Name);
        if (!FOOApi->InErrorState()) return ClientText(Name, sizeof Name);
    } catch (...) {
    }
    // Reached after an exception and after an error left in the status alike, so the caller gets
    // the same complaint about the id in both cases.
    RaiseError(Format(SBadTimeZoneID, {int32_t(TimeZoneID)}));
}

uint16_t TTimeZoneUtils::TimeZoneNameToTimeZoneID(const String& TimeZone, int32_t& Offset) {
    // This branch does not write Offset; a caller that needs it has to work it out from the
    // returned id.
    if (HasLocalTimeZone()) {
        RequireTimeZoneCalls();
        ISC_TIME_TZ Value{0, 0};
        const String Zone = ClientZoneText(TimeZone);
        FOOApi->GetUtilIntf()->encodeTimeTz(FOOApi->GetStatusIntf(), &Value, 0, 0, 0, 0,
                                            Zone.c_str());
        if (FOOApi->InErrorState()) RaiseError(Format(SBadTimeZoneName, {TimeZone}));
        return Value.time_zone;
    }
    // The reverse of the id rule above: "+02:00" becomes UTCZoneID + 120.
    if (GetTimeZoneOffsetValue(TimeZone, Offset)) return static_cast<uint16_t>(UTCZoneID + Offset);
    // Marks the zone as a region, whose offset depends on the moment. ZoneToUTC tests for this
    // value.
    Offset = RegionOffset;
    // Entries have the id as name and the zone as value, and the zone must match exactly,
    // including case.
    for (int32_t I = 0; I < FTimeZoneNamesList.GetCount(); ++I)
        if (FTimeZoneNamesList.ValueFromIndex(I) == TimeZone) {
            int32_t Id = 0;
            // The range is checked before the cast, which would otherwise wrap a larger number
            // into some other id.
            if (TryStrToInt(FTimeZoneNamesList.Names(I), Id) && Id >= FirstRegionID && Id <= 65535)
                return static_cast<uint16_t>(Id);
        }
    RaiseError(Format(SBadTimeZoneName, {TimeZone}));
}

uint16_t TTimeZoneUtils::GetTimeZoneIDTimeTZ(const void* BufPtr) {
    return ZoneIDOfBuffer(BufPtr, false);
}

uint16_t TTimeZoneUtils::GetTimeZoneIDTimeStampTZ(const void* BufPtr) {
    return ZoneIDOfBuffer(BufPtr, true);
}

String TTimeZoneUtils::NameOfBuffer(const void* BufPtr, bool Stamp) {
    // Without a client table the id alone gives the name. With one the whole value is decoded and
    // the client's name for it is taken.
    if (!HasLocalTimeZone()) return TimeZoneIDToTimeZoneName(ZoneIDOfBuffer(BufPtr, Stamp));
    return Native(BufPtr, Stamp, false).Zone;
}

String TTimeZoneUtils::GetTimeZoneTimeTZ(const void* BufPtr) {
    return NameOfBuffer(BufPtr, false);
}

String TTimeZoneUtils::GetTimeZoneTimeStampTZ(const void* BufPtr) {
    return NameOfBuffer(BufPtr, true);
}

// ---- Local and effective offsets ----

int32_t TTimeZoneUtils::GetLocalOffset(TDateTime TimeValue, uint16_t DataType) {
    // Codes 103 and 105 keep the date of TimeValue; other codes take its clock on 2020-01-01.
    const bool Stamp = DataType == 103 || DataType == 105;
    return LocalOffsetAtWall(WallTicks(TimeValue, Stamp));
}

int32_t TTimeZoneUtils::GetLocalOffset(const TSQLTimeStamp& TimeValue, uint16_t DataType) {
    const bool Stamp = DataType == 103 || DataType == 105;
    return LocalOffsetAtWall(TicksOfSQLTimeStamp(TimeValue, Stamp));
}

String TTimeZoneUtils::GetLocalOffsetAsString(TDateTime TimeValue, uint16_t DataType) {
    return GetTimeZoneOffset(GetLocalOffset(TimeValue, DataType));
}

String TTimeZoneUtils::GetLocalOffsetAsString(const TSQLTimeStamp& TimeValue, uint16_t DataType) {
    return GetTimeZoneOffset(GetLocalOffset(TimeValue, DataType));
}

int32_t TTimeZoneUtils::ComputeEffectiveOffset(TDateTime LocalUTCTimeStamp,
                                               TDateTime UTCTimeStamp) {
    // Subtracting ticks rather than the two doubles keeps floating-point error out. A span of
    // 72000000 ticks gives 120 minutes.
    const int64_t Span = DateTimeToTicks(LocalUTCTimeStamp) - DateTimeToTicks(UTCTimeStamp);
    return static_cast<int32_t>(std::llround(double(Span) / double(UnitsPerMinute)));
}

// The zone's offset at a UTC moment: a fixed offset as written, a region's from the
// client's table or from the registered connection.
int32_t TTimeZoneUtils::OffsetAtUTC(int64_t UTCTicks, const String& TimeZone) {
    int32_t Offset = 0;
    // A fixed offset needs neither the client nor a connection.
    if (IsTimeZoneOffset(TimeZone) && GetTimeZoneOffsetValue(TimeZone, Offset)) return Offset;
    if (!HasLocalTimeZone()) {
        TTimeZoneConnection* Connection = ConnectionForTimeZone();
        if (Connection == nullptr) RaiseError(Format(SNoTimeZoneConnection, {TimeZone}));
        return Connection->GetEffectiveOffset(TimeZone, TicksToDateTime(UTCTicks));
    }
    const uint16_t Id = TimeZoneNameToTimeZoneID(TimeZone, Offset);
    // Keeps the moment inside the calendar before it is narrowed to the server's date and time.
    CheckTicks(UTCTicks);
    // Hands the client the UTC moment together with the zone id; what it decodes is the wall clock
    // there.
    ISC_TIMESTAMP_TZ Value{{IscDateOf(UTCTicks), IscTimeOf(UTCTicks)}, Id};
    TParts P;
    unsigned Year = 0, Month = 0, Day = 0;
    char Name[NameBufferSize] = {};
    FOOApi->GetUtilIntf()->decodeTimeStampTz(FOOApi->GetStatusIntf(), &Value, &Year, &Month, &Day,
                                             &P.Hour, &P.Minute, &P.Second, &P.Fraction,
                                             NameBufferSize, Name);
    CheckStatus();
    P.Year = uint16_t(Year);
    P.Month = uint16_t(Month);
    P.Day = uint16_t(Day);
    // 12:00 UTC decoded as 14:00 differs by 72000000 ticks, which is 120 minutes.
    return static_cast<int32_t>((TicksOfParts(P) - UTCTicks) / UnitsPerMinute);
}

int32_t TTimeZoneUtils::GetEffectiveOffset(TDateTime UTCTimeStamp, const String& TimeZone,
                                           bool TimeTZ) {
    (void)TimeTZ;
    // The moment is used with the date it was given, for TIME values too.
    return OffsetAtUTC(DateTimeToTicks(UTCTimeStamp), TimeZone);
}

int32_t TTimeZoneUtils::GetEffectiveOffset(const void* BufPtr, const String& TimeZone,
                                           bool TimeTZ) {
    // The flag has the opposite sense of Stamp. A TIME buffer is looked up on 2020-01-01.
    return OffsetAtUTC(UTCTicksOfBuffer(BufPtr, !TimeTZ), TimeZone);
}

// ---- Server dates and times ----

TDateTime TTimeZoneUtils::FBEncodeTime(uint32_t Hour, uint32_t Minute, uint32_t Second,
                                       uint32_t DMSecond) {
    // 06:00 is 216000000 ticks, a quarter of a day, and gives 0.25. Parts out of range raise in
    // ClockTicks.
    return double(ClockTicks(Hour, Minute, Second, DMSecond)) / double(UnitsPerDay);
}

void TTimeZoneUtils::FBDecodeTime(TDateTime TimeValue, uint16_t& Hour, uint16_t& Minute,
                                  uint16_t& Second, uint32_t& DMSecond) {
    double T = TimeValue * double(UnitsPerDay);
    // Rounds half away from zero before the days are removed. -1.25 becomes -1080000000 ticks, the
    // remainder is -216000000 and its absolute value reads as 06:00. A time that rounds up to a
    // full day becomes 00:00, without a carry into a date.
    T += T >= 0 ? 0.5 : -0.5;
    auto I = static_cast<int64_t>(std::fabs(std::trunc(std::fmod(T, double(UnitsPerDay)))));
    I %= UnitsPerDay;
    Hour = uint16_t(I / UnitsPerHour);
    I %= UnitsPerHour;
    Minute = uint16_t(I / UnitsPerMinute);
    I %= UnitsPerMinute;
    Second = uint16_t(I / UnitsPerSecond);
    DMSecond = uint32_t(I % UnitsPerSecond);
}

void TTimeZoneUtils::JexDecodeDate(TDateTime DateTimeValue, uint32_t& Year, uint32_t& Month,
                                   uint32_t& Day) {
    // Split at the server's precision: the class library's millisecond rounding would
    // move 23:59:59.9999 to the next day.
    const TParts P = PartsOfTicks(DateTimeToTicks(DateTimeValue));
    Year = P.Year;
    Month = P.Month;
    Day = P.Day;
}

void TTimeZoneUtils::JexDecodeTime(TDateTime DateTimeValue, uint32_t& Hour, uint32_t& Minute,
                                   uint32_t& Second, uint32_t& DMsec) {
    uint16_t H = 0, M = 0, S = 0;
    FBDecodeTime(DateTimeValue, H, M, S, DMsec);
    Hour = H;
    Minute = M;
    Second = S;
}

void TTimeZoneUtils::JexDecodeDateTime(TDateTime DateTimeValue, uint32_t& Year, uint32_t& Month,
                                       uint32_t& Day, uint32_t& Hour, uint32_t& Minute,
                                       uint32_t& Second, uint32_t& DMsec) {
    // Date and clock come from one tick count, so a time that rounds up to midnight moves the date
    // along with it.
    const TParts P = PartsOfTicks(DateTimeToTicks(DateTimeValue));
    Year = P.Year;
    Month = P.Month;
    Day = P.Day;
    Hour = P.Hour;
    Minute = P.Minute;
    Second = P.Second;
    DMsec = P.Fraction;
}

namespace {
// Plain dates and times need no time-zone calls, so unlike RequireTimeZoneCalls this accepts a
// util without them.
IUtil* RequireUtil(TOOApi* OOApi) {
    IUtil* Util = OOApi != nullptr ? OOApi->GetUtilIntf() : nullptr;
    if (Util == nullptr) RaiseError("The client library offers no object interface");
    return Util;
}
} // namespace

void TTimeZoneUtils::SQLEncodeDate(TDateTime Date, void* BufPtr) {
    uint32_t Y = 0, M = 0, D = 0;
    JexDecodeDate(Date, Y, M, D);
    const ISC_DATE Value = RequireUtil(FOOApi)->encodeDate(Y, M, D);
    std::memcpy(BufPtr, &Value, 4);
}

TDateTime TTimeZoneUtils::SQLDecodeDate(const void* BufPtr) {
    unsigned Y = 0, M = 0, D = 0;
    RequireUtil(FOOApi)->decodeDate(ReadI32(BufPtr, 0), &Y, &M, &D);
    TDateTime Result = 0;
    // Checked before the casts to 16 bits, where a year of 65537 would wrap to 1 and look valid.
    if (Y > 9999 || M > 12 || D > 31 ||
        !TryEncodeDate(uint16_t(Y), uint16_t(M), uint16_t(D), Result))
        throw Exception(SInvalidDataConversion);
    return Result;
}

void TTimeZoneUtils::SQLEncodeTime(TDateTime TimeValue, void* BufPtr) {
    uint16_t H = 0, M = 0, S = 0;
    uint32_t F = 0;
    FBDecodeTime(TimeValue, H, M, S, F);
    const ISC_TIME Value = RequireUtil(FOOApi)->encodeTime(H, M, S, F);
    std::memcpy(BufPtr, &Value, 4);
}

TDateTime TTimeZoneUtils::SQLDecodeTime(const void* BufPtr) {
    unsigned H = 0, M = 0, S = 0, F = 0;
    RequireUtil(FOOApi)->decodeTime(ReadU32(BufPtr, 0), &H, &M, &S, &F);
    try {
        return FBEncodeTime(H, M, S, F);
    } catch (const Exception&) {
        // Replaces the clock error, so that bad buffers report the same failure from this method
        // as from SQLDecodeDate.
        throw Exception(SInvalidDataConversion);
    }
}

void TTimeZoneUtils::SQLEncodeDateTime(TDateTime DateTimeValue, void* BufPtr) {
    // Date and time from one rounding, so that a time just before midnight moves to the
    // next day instead of becoming midnight of its own day.
    const TParts P = PartsOfTicks(DateTimeToTicks(DateTimeValue));
    IUtil* Util = RequireUtil(FOOApi);
    const ISC_DATE Date = Util->encodeDate(P.Year, P.Month, P.Day);
    const ISC_TIME Time = Util->encodeTime(P.Hour, P.Minute, P.Second, P.Fraction);
    std::memcpy(BufPtr, &Date, 4);
    std::memcpy(static_cast<uint8_t*>(BufPtr) + 4, &Time, 4);
}

TDateTime TTimeZoneUtils::SQLDecodeDateTime(const void* BufPtr) {
    const TDateTime Date = SQLDecodeDate(BufPtr);
    const TDateTime Time = SQLDecodeTime(static_cast<const uint8_t*>(BufPtr) + 4);
    // Before 1899-12-30 the time is subtracted: date -1 with 0.25 gives -1.25.
    return Date >= 0 ? Date + Time : Date - Time;
}

// ---- Conversions of buffers ----

TTimeZoneUtils::TNative TTimeZoneUtils::Native(const void* BufPtr, bool Stamp, bool OffsetText) {
    const int64_t UTC = UTCTicksOfBuffer(BufPtr, Stamp);
    TNative Result;
    if (!HasLocalTimeZone()) {
        // Without a client table the zone rules are unknown here, so the offset stored beside the
        // zone id is used.
        Result.Offset = ExtOffsetOfBuffer(BufPtr, Stamp);
        // 10:00 UTC with offset 120 becomes 12:00.
        Result.LocalTicks = UTC + Result.Offset * UnitsPerMinute;
        // OffsetText matters only in this branch: it avoids the name lookup for callers that want
        // the offset alone.
        Result.Zone = OffsetText ? GetTimeZoneOffset(Result.Offset)
                                 : TimeZoneIDToTimeZoneName(ZoneIDOfBuffer(BufPtr, Stamp));
    } else {
        RequireTimeZoneCalls();
        // A date outside the calendar stops here, before the client sees it.
        CheckTicks(UTC);
        // TIME values too go through the time stamp on 2020-01-01, which is how the client
        // converts them, so that the offset comes out exactly.
        ISC_TIMESTAMP_TZ Value{{IscDateOf(UTC), IscTimeOf(UTC)}, ZoneIDOfBuffer(BufPtr, Stamp)};
        TParts P;
        unsigned Year = 0, Month = 0, Day = 0;
        char Name[NameBufferSize] = {};
        FOOApi->GetUtilIntf()->decodeTimeStampTz(FOOApi->GetStatusIntf(), &Value, &Year, &Month,
                                                 &Day, &P.Hour, &P.Minute, &P.Second, &P.Fraction,
                                                 NameBufferSize, Name);
        CheckStatus();
        P.Year = uint16_t(Year);
        P.Month = uint16_t(Month);
        P.Day = uint16_t(Day);
        Result.LocalTicks = TicksOfParts(P);
        // The client returns no offset, so it is derived from the distance between its wall clock
        // and UTC.
        Result.Offset = static_cast<int32_t>((Result.LocalTicks - UTC) / UnitsPerMinute);
        Result.Zone = ClientText(Name, sizeof Name);
    }
    // The shift may cross midnight: 23:00 UTC at +02:00 is 01:00 of the next day, of which a TIME
    // value keeps 01:00.
    if (!Stamp) Result.LocalTicks = TimeOfDay(Result.LocalTicks);
    return Result;
}

// The UTC moment of a wall-clock time in the zone, with the zone's id and offset then.
int64_t TTimeZoneUtils::ZoneToUTC(int64_t Wall, const String& TimeZone, bool Stamp,
                                  uint16_t& ZoneID, int32_t& Offset) {
    // An empty zone means the machine's own, taken as the plain offset in force at this wall time
    // and not as a region.
    const String Zone = TimeZone.empty() ? GetTimeZoneOffset(LocalOffsetAtWall(Wall)) : TimeZone;
    int64_t UTC = 0;
    if (HasLocalTimeZone()) {
        RequireTimeZoneCalls();
        const TParts P = PartsOfTicks(Wall);
        ISC_TIMESTAMP_TZ Value{};
        const String Sent = ClientZoneText(Zone);
        FOOApi->GetUtilIntf()->encodeTimeStampTz(FOOApi->GetStatusIntf(), &Value, P.Year, P.Month,
                                                 P.Day, P.Hour, P.Minute, P.Second, P.Fraction,
                                                 Sent.c_str());
        CheckStatus();
        // The client has applied the zone rules, including those for repeated and skipped hours;
        // its UTC result is taken over as it is.
        UTC = TicksOfIsc(Value.utc_timestamp.timestamp_date, Value.utc_timestamp.timestamp_time);
        ZoneID = Value.time_zone;
    } else {
        // Also sets Offset, either to the minutes of a fixed zone or to the RegionOffset marker
        // that picks the branch below.
        ZoneID = TimeZoneNameToTimeZoneID(Zone, Offset);
        if (Offset == RegionOffset) {
            TTimeZoneConnection* Connection = ConnectionForTimeZone();
            if (Connection == nullptr) RaiseError(Format(SNoTimeZoneConnection, {Zone}));
            // Each probe asks the connection for the offset, and resolving one wall time takes
            // several of them.
            UTC = WallToUTC(Wall, [&](int64_t Moment) {
                // The probes a day around the ends of the calendar stay inside it.
                Moment =
                    std::clamp(Moment, FirstDay * UnitsPerDay, (LastDay + 1) * UnitsPerDay - 1);
                return Connection->GetEffectiveOffset(Zone, TicksToDateTime(Moment));
            });
        } else {
            // 12:00 at +02:00 is 10:00 UTC.
            UTC = Wall - Offset * UnitsPerMinute;
        }
    }
    // The zone's offset at the moment stored: in a skipped hour it is not the distance
    // from the wall-clock time given.
    Offset = ZoneID >= FirstRegionID ? OffsetAtUTC(UTC, Zone)
                                     : static_cast<int32_t>((Wall - UTC) / UnitsPerMinute);
    (void)Stamp;
    return UTC;
}

// Writes the whole value at once: a conversion that fails leaves the buffer as it was.
void TTimeZoneUtils::StoreTicks(void* BufPtr, bool Stamp, int64_t Wall, const String& TimeZone) {
    uint16_t ZoneID = 0;
    int32_t Offset = 0;
    const int64_t UTC = ZoneToUTC(Wall, TimeZone, Stamp, ZoneID, Offset);
    // A wall time inside the calendar can leave it in UTC: 0001-01-01 00:30 at +01:00 falls on the
    // day before and throws. TIME values keep only the clock, so they cannot run out of range.
    if (Stamp) CheckTicks(UTC);
    // Sized for the larger of the two layouts. The offsets written below must match those that the
    // buffer readers use.
    uint8_t Scratch[12] = {};
    // Keeps the bit pattern of a negative offset, which ExtOffsetOfBuffer turns back into a signed
    // number.
    const auto Ext = static_cast<uint16_t>(static_cast<int16_t>(Offset));
    if (Stamp) {
        const int32_t Date = IscDateOf(UTC);
        const uint32_t Time = IscTimeOf(UTC);
        std::memcpy(Scratch, &Date, 4);
        std::memcpy(Scratch + 4, &Time, 4);
        WriteU16(Scratch, 8, ZoneID);
        WriteU16(Scratch, 10, Ext);
    } else {
        const uint32_t Time = IscTimeOf(UTC);
        std::memcpy(Scratch, &Time, 4);
        WriteU16(Scratch, 4, ZoneID);
        WriteU16(Scratch, 6, Ext);
    }
    // A TIME buffer receives 8 bytes; anything after them is left alone.
    std::memcpy(BufPtr, Scratch, Stamp ? 12 : 8);
}

TDateTime TTimeZoneUtils::GetAsUTCDateTimeTimeTZ(const void* BufPtr) {
    // Reads the time as it stands, without the 2020-01-01 base, so the result falls on day 0.
    return TicksToDateTime(int64_t(ReadU32(BufPtr, 0)));
}

TDateTime TTimeZoneUtils::GetAsUTCDateTimeTimeStampTZ(const void* BufPtr) {
    return TicksToDateTime(UTCTicksOfBuffer(BufPtr, true));
}

TDateTime TTimeZoneUtils::GetAsUTCDateTimeTimeTZ(TDateTime Value, const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    // The UTC moment may lie on the previous day: 00:30 at +02:00 is 22:30, and ResultOf keeps
    // just that clock.
    return ResultOf(ZoneToUTC(WallTicks(Value, false), TimeZone, false, Id, Offset), false);
}

TDateTime TTimeZoneUtils::GetAsUTCDateTimeTimeStampTZ(TDateTime Value, const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    return ResultOf(ZoneToUTC(WallTicks(Value, true), TimeZone, true, Id, Offset), true);
}

namespace {
int64_t UTCToLocal(int64_t UTC) {
    // The offset is looked up at a UTC moment, so repeated or skipped hours leave no doubt here.
    return UTC + LocalOffsetAtUTC(UTC) * UnitsPerMinute;
}
} // namespace

TDateTime TTimeZoneUtils::GetAsLocalDateTimeTimeTZ(const void* BufPtr) {
    // The machine's offset is the one on 2020-01-01, because that is where the buffer's time is
    // placed.
    return ResultOf(UTCToLocal(UTCTicksOfBuffer(BufPtr, false)), false);
}

TDateTime TTimeZoneUtils::GetAsLocalDateTimeTimeStampTZ(const void* BufPtr) {
    return ResultOf(UTCToLocal(UTCTicksOfBuffer(BufPtr, true)), true);
}

TDateTime TTimeZoneUtils::GetAsLocalDateTimeTimeTZ(TDateTime Value, const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    return ResultOf(UTCToLocal(ZoneToUTC(WallTicks(Value, false), TimeZone, false, Id, Offset)),
                    false);
}

TDateTime TTimeZoneUtils::GetAsLocalDateTimeTimeStampTZ(TDateTime Value, const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    return ResultOf(UTCToLocal(ZoneToUTC(WallTicks(Value, true), TimeZone, true, Id, Offset)),
                    true);
}

TDateTime TTimeZoneUtils::GetAsNativeDateTimeTimeTZ(const void* BufPtr, String& TimeZone) {
    // Cleared first, so that a failing conversion leaves an empty name and not one from an earlier
    // value. The other native getters do the same.
    TimeZone.clear();
    TNative N = Native(BufPtr, false, false);
    TimeZone = N.Zone;
    return ResultOf(N.LocalTicks, false);
}

TDateTime TTimeZoneUtils::GetAsNativeDateTimeTimeStampTZ(const void* BufPtr, String& TimeZone) {
    TimeZone.clear();
    TNative N = Native(BufPtr, true, false);
    TimeZone = N.Zone;
    return ResultOf(N.LocalTicks, true);
}

TSQLTimeStamp TTimeZoneUtils::GetAsUTCSQLTimeStampTimeTZ(const void* BufPtr) {
    return SQLTimeStampOf(UTCTicksOfBuffer(BufPtr, false), false);
}

TSQLTimeStamp TTimeZoneUtils::GetAsUTCSQLTimeStampTimeStampTZ(const void* BufPtr) {
    return SQLTimeStampOf(UTCTicksOfBuffer(BufPtr, true), true);
}

TSQLTimeStamp TTimeZoneUtils::GetAsUTCSQLTimeStampTimeTZ(const TSQLTimeStamp& Value,
                                                         const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    // Fractions are milliseconds on the way in and are cut back to milliseconds on the way out.
    return SQLTimeStampOf(ZoneToUTC(TicksOfSQLTimeStamp(Value, false), TimeZone, false, Id, Offset),
                          false);
}

TSQLTimeStamp TTimeZoneUtils::GetAsUTCSQLTimeStampTimeStampTZ(const TSQLTimeStamp& Value,
                                                              const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    return SQLTimeStampOf(ZoneToUTC(TicksOfSQLTimeStamp(Value, true), TimeZone, true, Id, Offset),
                          true);
}

TSQLTimeStamp TTimeZoneUtils::GetAsLocalSQLTimeStampTimeTZ(const void* BufPtr) {
    return SQLTimeStampOf(UTCToLocal(UTCTicksOfBuffer(BufPtr, false)), false);
}

TSQLTimeStamp TTimeZoneUtils::GetAsLocalSQLTimeStampTimeStampTZ(const void* BufPtr) {
    return SQLTimeStampOf(UTCToLocal(UTCTicksOfBuffer(BufPtr, true)), true);
}

TSQLTimeStamp TTimeZoneUtils::GetAsLocalSQLTimeStampTimeTZ(const TSQLTimeStamp& Value,
                                                           const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    // From the inside out: record to wall-clock ticks, to UTC in the given zone, to the machine's
    // time.
    return SQLTimeStampOf(
        UTCToLocal(ZoneToUTC(TicksOfSQLTimeStamp(Value, false), TimeZone, false, Id, Offset)),
        false);
}

TSQLTimeStamp TTimeZoneUtils::GetAsLocalSQLTimeStampTimeStampTZ(const TSQLTimeStamp& Value,
                                                                const String& TimeZone) {
    uint16_t Id = 0;
    int32_t Offset = 0;
    return SQLTimeStampOf(
        UTCToLocal(ZoneToUTC(TicksOfSQLTimeStamp(Value, true), TimeZone, true, Id, Offset)), true);
}

TSQLTimeStamp TTimeZoneUtils::GetAsNativeSQLTimeStampTimeTZ(const void* BufPtr, String& TimeZone) {
    TimeZone.clear();
    TNative N = Native(BufPtr, false, false);
    TimeZone = N.Zone;
    return SQLTimeStampOf(N.LocalTicks, false);
}

TSQLTimeStamp TTimeZoneUtils::GetAsNativeSQLTimeStampTimeStampTZ(const void* BufPtr,
                                                                 String& TimeZone) {
    TimeZone.clear();
    TNative N = Native(BufPtr, true, false);
    TimeZone = N.Zone;
    return SQLTimeStampOf(N.LocalTicks, true);
}

TSQLTimeStampOffset TTimeZoneUtils::OffsetRecord(const void* BufPtr, bool Stamp) {
    // Asks for the offset text, as the record has no place for a zone name.
    const TNative N = Native(BufPtr, Stamp, true);
    // For a TIME value the ticks lie on day 0, so the date fields read 1899-12-30.
    const TParts P = PartsOfTicks(N.LocalTicks);
    TSQLTimeStampOffset R;
    R.Year = static_cast<int16_t>(P.Year);
    R.Month = P.Month;
    R.Day = P.Day;
    R.Hour = uint16_t(P.Hour);
    R.Minute = uint16_t(P.Minute);
    R.Second = uint16_t(P.Second);
    // Ten-thousandths here, where SQLTimeStampOf gives milliseconds. The setters for offset
    // records expect the same unit.
    R.Fractions = P.Fraction;
    // An offset of -330 becomes hour -5 and minute 30; -30 becomes hour 0 and minute -30.
    R.TimeZoneHour = GetHrTimeZoneOffset(N.Offset);
    R.TimeZoneMinute = GetMinTimeZoneOffset(N.Offset);
    return R;
}

TSQLTimeStampOffset TTimeZoneUtils::GetAsSQLTimeStampOffsetTimeTZ(const void* BufPtr) {
    return OffsetRecord(BufPtr, false);
}

TSQLTimeStampOffset TTimeZoneUtils::GetAsSQLTimeStampOffsetTimeStampTZ(const void* BufPtr) {
    return OffsetRecord(BufPtr, true);
}

String TTimeZoneUtils::AsString(const void* BufPtr, bool Stamp, String& TimeZone) {
    TimeZone.clear();
    const TNative N = Native(BufPtr, Stamp, false);
    TimeZone = N.Zone;
    const TParts P = PartsOfTicks(N.LocalTicks);
    const TFormatSettings& Settings = FormatSettings();
    const String Separator(1, Settings.TimeSeparator);
    String Text;
    if (Stamp) {
        TDateTime Date = 0;
        TryEncodeDate(P.Year, P.Month, P.Day, Date);
        Text = FormatDateTime(Settings.ShortDateFormat, Date) + " ";
    }
    // The clock has fixed widths and four fraction digits whatever the format settings say; only
    // the separator comes from them. A result looks like "14:05:09.0500 +02:00", with a point
    // before the fraction as ParseTicks expects it.
    Text += Format("%.2d", {int32_t(P.Hour)}) + Separator + Format("%.2d", {int32_t(P.Minute)}) +
            Separator + Format("%.2d", {int32_t(P.Second)}) + "." +
            Format("%.4d", {int32_t(P.Fraction)});
    return Text + " " + N.Zone;
}

String TTimeZoneUtils::GetAsStringTimeTZ(const void* BufPtr, String& TimeZone) {
    return AsString(BufPtr, false, TimeZone);
}

String TTimeZoneUtils::GetAsStringTimeStampTZ(const void* BufPtr, String& TimeZone) {
    return AsString(BufPtr, true, TimeZone);
}

void TTimeZoneUtils::SetAsDateTimeTimeTZ(void* BufPtr, TDateTime Value, const String& TimeZone) {
    StoreTicks(BufPtr, false, WallTicks(Value, false), TimeZone);
}

void TTimeZoneUtils::SetAsDateTimeTimeStampTZ(void* BufPtr, TDateTime Value,
                                              const String& TimeZone) {
    StoreTicks(BufPtr, true, WallTicks(Value, true), TimeZone);
}

void TTimeZoneUtils::SetAsSQLTimeStampTimeTZ(void* BufPtr, const TSQLTimeStamp& Value,
                                             const String& TimeZone) {
    StoreTicks(BufPtr, false, TicksOfSQLTimeStamp(Value, false), TimeZone);
}

void TTimeZoneUtils::SetAsSQLTimeStampTimeStampTZ(void* BufPtr, const TSQLTimeStamp& Value,
                                                  const String& TimeZone) {
    StoreTicks(BufPtr, true, TicksOfSQLTimeStamp(Value, true), TimeZone);
}

void TTimeZoneUtils::SetFromParts(void* BufPtr, bool Stamp, int64_t Wall, const String& TimeZone) {
    StoreTicks(BufPtr, Stamp, Wall, TimeZone);
}

void TTimeZoneUtils::SetAsSQLTimeStampOffsetTimeTZ(void* BufPtr, const TSQLTimeStampOffset& Value) {
    // OffsetOfHrMin refuses contradictory or excessive offsets before anything is stored. The text
    // form sends the offset through ZoneToUTC like any other zone.
    const String Zone = GetTimeZoneOffset(OffsetOfHrMin(Value.TimeZoneHour, Value.TimeZoneMinute));
    // Fractions are ten-thousandths here; the date fields of a TIME value are not used.
    const int64_t Clock = ClockTicks(Value.Hour, Value.Minute, Value.Second, Value.Fractions);
    // Placed on 2020-01-01 directly, as StoreTicks expects TIME values to be.
    SetFromParts(BufPtr, false, TimeBaseDay * UnitsPerDay + Clock, Zone);
}

void TTimeZoneUtils::SetAsSQLTimeStampOffsetTimeStampTZ(void* BufPtr,
                                                        const TSQLTimeStampOffset& Value) {
    const String Zone = GetTimeZoneOffset(OffsetOfHrMin(Value.TimeZoneHour, Value.TimeZoneMinute));
    TParts P;
    P.Year = static_cast<uint16_t>(Value.Year);
    P.Month = Value.Month;
    P.Day = Value.Day;
    P.Hour = Value.Hour;
    P.Minute = Value.Minute;
    P.Second = Value.Second;
    P.Fraction = Value.Fractions;
    // TicksOfParts checks the clock fields, so a bad hour or fraction raises before the buffer is
    // touched.
    SetFromParts(BufPtr, true, TicksOfParts(P), Zone);
}

void TTimeZoneUtils::SetAsString(void* BufPtr, bool Stamp, const String& Value) {
    int64_t Ticks = 0;
    String Zone;
    // A date is accepted for TIME values too and dropped below. Text without a zone leaves Zone
    // empty, which ZoneToUTC takes as the machine's own offset.
    if (!ParseTicks(Value, Ticks, Zone, false))
        throw EConvertError(Format(SBadTimeZoneValue, {Value}));
    StoreTicks(BufPtr, Stamp, Stamp ? Ticks : OnTimeBase(Ticks), Zone);
}

void TTimeZoneUtils::SetAsStringTimeTZ(void* BufPtr, const String& Value) {
    SetAsString(BufPtr, false, Value);
}

void TTimeZoneUtils::SetAsStringTimeStampTZ(void* BufPtr, const String& Value) {
    SetAsString(BufPtr, true, Value);
}

bool TTimeZoneUtils::ParseDateTimeTZString(const String& Value, TDateTime& DateTime,
                                           String& TimeZone, bool TimeOnly) {
    TimeZone.clear();
    // DateTime keeps its old value for empty text, but is 0 after text that cannot be read.
    if (Value.empty()) return false;
    DateTime = 0;
    int64_t Ticks = 0;
    if (!ParseTicks(Value, Ticks, TimeZone, TimeOnly)) return false;
    // The wall clock as written, not converted to UTC; the zone is returned beside it. Although
    // unreadable text answers false, a date outside the calendar throws here.
    DateTime = TicksToDateTime(Ticks);
    return true;
}

} // namespace zemfa
