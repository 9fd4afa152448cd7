/*
 * Holds one time or time stamp with time zone as raw bytes and converts it to and from text,
 * date-times and offset time stamps. The conversions are done by the client library's time-zone
 * utilities, looked up through the connection when needed. Getters give a default while the value
 * is null. Setters go through Store, which converts into a scratch copy and checks the status
 * before it replaces the value. FTimeZone caches the zone text, and the methods here that replace
 * the buffer clear it.
 */
#include "clientapi/JexTimeStampTZ.h"

#include "client/GDSList.h"
#include "client/JexConsts.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/JexDataTypes.h"
#include "framework/KyConsts.h"
#include "rtl/DateUtils.h"

#include <cstring>

namespace zemfa {

namespace {
const char* const SNoTimeZoneSupport =
    "Time zone values need a Firebird 4 or later client library; this one has no time-zone "
    "support";
} // namespace

TJexTimeStampTZ::TJexTimeStampTZ(TGDSConnection* Connection, uint16_t DataType)
    : FConnection(Connection), FDataType(dtJexTimeStampTZ) {
    // The type is checked before it is stored because each later choice of buffer size and of time
    // or time stamp rests on it.
    if (!IsJexTimeZoneDataType(DataType))
        throw EArgumentException(String("TJexTimeStampTZ object. ") + SUnknownDataType);
    FDataType = DataType;
}

void TJexTimeStampTZ::SetDataType(uint16_t DataType) {
    if (!IsJexTimeZoneDataType(DataType))
        throw EArgumentException(String("TJexTimeStampTZ object. ") + SUnknownDataType);
    // Going from an 8-byte time type to a 12-byte stamp type, or back, drops the value, since its
    // bytes would be read at the wrong positions. Between types of one size the value stays. The
    // test must come before the assignment because GetBufferSize reads FDataType.
    if (BufferSizeOf(DataType) != GetBufferSize()) FreeBuffer();
    FDataType = DataType;
}

int32_t TJexTimeStampTZ::BufferSizeOf(uint16_t DataType) {
    // The 4 extra bytes of a time stamp are the day number in front of the time.
    return DataType == dtJexTimeTZ || DataType == dtJexTimeTZEx ? 8 : 12;
}

int32_t TJexTimeStampTZ::GetBufferSize() const {
    return BufferSizeOf(FDataType);
}

bool TJexTimeStampTZ::IsTime() const {
    return FDataType == dtJexTimeTZ || FDataType == dtJexTimeTZEx;
}

void TJexTimeStampTZ::AllocBuffer() {
    // Leaves a non-null value of zero bytes, unlike FreeBuffer, which leaves null.
    FBuffer.fill(0);
    FHasBuffer = true;
    FTimeZone.clear();
}

void TJexTimeStampTZ::FreeBuffer() {
    FBuffer.fill(0);
    FHasBuffer = false;
    FTimeZone.clear();
}

// Setting null wipes the bytes; clearing null only raises the flag, so the value is then whatever
// the buffer holds, zeros after FreeBuffer.
void TJexTimeStampTZ::SetIsNull(bool Value) {
    if (Value)
        FreeBuffer();
    else
        FHasBuffer = true;
}

void TJexTimeStampTZ::Assign(const TJexTimeStampTZ& Source) {
    // Without this test the fill below would erase the value before it is copied.
    if (&Source == this) return;
    FConnection = Source.FConnection;
    FDataType = Source.FDataType;
    FBuffer.fill(0);
    // Only the bytes that the source's type uses are copied; for a time type the last 4 stay zero.
    std::memcpy(FBuffer.data(), Source.FBuffer.data(), size_t(Source.GetBufferSize()));
    FHasBuffer = Source.FHasBuffer;
    FTimeZone.clear();
}

TGDS* TJexTimeStampTZ::GetGDS() const {
    // Without a connection the client library comes from the shared GDSList.
    if (FConnection != nullptr) return FConnection->GDS();
    return GDSList.GetGDS("");
}

// Gives null when the library, its object API or the utilities are absent, so callers can test for
// support without an exception.
TTimeZoneUtils* TJexTimeStampTZ::GetTimeZoneUtils() const {
    TGDS* GDS = GetGDS();
    TOOApi* Api = GDS != nullptr ? GDS->OOApi() : nullptr;
    return Api != nullptr ? Api->TimeZoneUtils() : nullptr;
}

TTimeZoneUtils& TJexTimeStampTZ::RequireUtils() const {
    TTimeZoneUtils* Utils = GetTimeZoneUtils();
    // The dereference below relies on RaiseError throwing.
    if (Utils == nullptr) RaiseError(SNoTimeZoneSupport);
    return *Utils;
}

// Turns an error recorded by the object API into an exception. It has to follow a conversion
// directly, before the result or the zone text is kept.
void TJexTimeStampTZ::CheckStatusIntf() {
    TGDS* GDS = GetGDS();
    if (GDS == nullptr || GDS->GetOOApiVersion() == ooNotSupported) return;
    TOOApi* Api = GDS->OOApi();
    if (!Api->InErrorState()) return;
    const intptr_t* Vector = Api->GetStatusVector();
    // Copied out: the connection's error routine reads a classic status vector.
    ISC_STATUS Copy[20] = {};
    // The copy stops at the first zero or after 19 entries, so the last element stays 0 and ends
    // the vector.
    for (int I = 0; I < 19 && Vector[I] != 0; ++I)
        Copy[I] = Vector[I];
    // A connection reports the error through its own routine; the code below builds the exception
    // when there is none.
    if (FConnection != nullptr && FConnection->GDS() != nullptr)
        FConnection->JexError(Copy, true, nullptr);
    int32_t Number = static_cast<int32_t>(Copy[1]);
    String Message = "Time-zone conversion failed", SQLMessage;
    const int32_t Code = Api->GetErrorCode(Vector);
    GDS->GetIBError(Code, false, Number, Copy, Message, SQLMessage);
    throw EJexError(Code, Number, Message, SQLMessage);
}

String TJexTimeStampTZ::GetLocalOffsetAsString(TDateTime Value, uint16_t DataType) const {
    // The helper is static and would run without the utilities; the test makes the result empty
    // for a client without time-zone support.
    return GetTimeZoneUtils() != nullptr ? TTimeZoneUtils::GetLocalOffsetAsString(Value, DataType)
                                         : String();
}

String TJexTimeStampTZ::GetLocalOffsetAsString(const TSQLTimeStamp& Value,
                                               uint16_t DataType) const {
    return GetTimeZoneUtils() != nullptr ? TTimeZoneUtils::GetLocalOffsetAsString(Value, DataType)
                                         : String();
}

// ---- Getters: defaults while null ----

String TJexTimeStampTZ::GetTimeZone() {
    // A null or an already cached zone returns here, so neither needs the utilities.
    if (!FTimeZone.empty() || GetIsNull()) return FTimeZone;
    TTimeZoneUtils& Utils = RequireUtils();
    FTimeZone =
        IsTime() ? Utils.GetTimeZoneTimeTZ(GetBuffer()) : Utils.GetTimeZoneTimeStampTZ(GetBuffer());
    CheckStatusIntf();
    return FTimeZone;
}

uint16_t TJexTimeStampTZ::GetTimeZoneID() const {
    if (GetIsNull()) return 0;
    // The id is read by static helpers, so this works without the utilities too.
    return IsTime() ? TTimeZoneUtils::GetTimeZoneIDTimeTZ(GetBuffer())
                    : TTimeZoneUtils::GetTimeZoneIDTimeStampTZ(GetBuffer());
}

String TJexTimeStampTZ::GetAsString() {
    if (GetIsNull()) return String();
    TTimeZoneUtils& Utils = RequireUtils();
    String Zone;
    const String Result = IsTime() ? Utils.GetAsStringTimeTZ(GetBuffer(), Zone)
                                   : Utils.GetAsStringTimeStampTZ(GetBuffer(), Zone);
    CheckStatusIntf();
    // The cache takes the zone only after the status check, so a failed conversion leaves it as it
    // was.
    FTimeZone = Zone;
    return Result;
}

TDateTime TJexTimeStampTZ::GetAsDateTime(String& TimeZone) {
    // Cleared first so that the null return does not leave the caller's old text in place.
    TimeZone.clear();
    if (GetIsNull()) return 0;
    TTimeZoneUtils& Utils = RequireUtils();
    const TDateTime Result = IsTime() ? Utils.GetAsNativeDateTimeTimeTZ(GetBuffer(), TimeZone)
                                      : Utils.GetAsNativeDateTimeTimeStampTZ(GetBuffer(), TimeZone);
    CheckStatusIntf();
    FTimeZone = TimeZone;
    return Result;
}

TSQLTimeStamp TJexTimeStampTZ::GetAsSQLTimeStamp(String& TimeZone) {
    TimeZone.clear();
    if (GetIsNull()) return NullSQLTimeStamp;
    TTimeZoneUtils& Utils = RequireUtils();
    const TSQLTimeStamp Result =
        IsTime() ? Utils.GetAsNativeSQLTimeStampTimeTZ(GetBuffer(), TimeZone)
                 : Utils.GetAsNativeSQLTimeStampTimeStampTZ(GetBuffer(), TimeZone);
    CheckStatusIntf();
    FTimeZone = TimeZone;
    return Result;
}

TDateTime TJexTimeStampTZ::GetAsUTCDateTime() {
    if (GetIsNull()) return 0;
    TTimeZoneUtils& Utils = RequireUtils();
    return IsTime() ? Utils.GetAsUTCDateTimeTimeTZ(GetBuffer())
                    : Utils.GetAsUTCDateTimeTimeStampTZ(GetBuffer());
}

TDateTime TJexTimeStampTZ::GetAsLocalDateTime() {
    if (GetIsNull()) return 0;
    TTimeZoneUtils& Utils = RequireUtils();
    return IsTime() ? Utils.GetAsLocalDateTimeTimeTZ(GetBuffer())
                    : Utils.GetAsLocalDateTimeTimeStampTZ(GetBuffer());
}

TSQLTimeStamp TJexTimeStampTZ::GetAsLocalSQLTimeStamp() {
    if (GetIsNull()) return NullSQLTimeStamp;
    TTimeZoneUtils& Utils = RequireUtils();
    return IsTime() ? Utils.GetAsLocalSQLTimeStampTimeTZ(GetBuffer())
                    : Utils.GetAsLocalSQLTimeStampTimeStampTZ(GetBuffer());
}

TSQLTimeStampOffset TJexTimeStampTZ::GetAsSQLTimeStampOffset() {
    if (GetIsNull()) return NullSQLTimeStampOffset;
    TTimeZoneUtils& Utils = RequireUtils();
    const TSQLTimeStampOffset Result = IsTime()
                                           ? Utils.GetAsSQLTimeStampOffsetTimeTZ(GetBuffer())
                                           : Utils.GetAsSQLTimeStampOffsetTimeStampTZ(GetBuffer());
    CheckStatusIntf();
    return Result;
}

// ---- Setters ----

template <class TSetter> void TJexTimeStampTZ::Store(TSetter Setter) {
    // Fetched before anything changes: without support this raises and the old value stays.
    TTimeZoneUtils& Utils = RequireUtils();
    // The setter works on a copy, so an exception from it or from the status check leaves the
    // stored value untouched.
    std::array<uint8_t, 12> Scratch = FBuffer;
    // A null starts from zero bytes, so bytes that the setter does not write are defined.
    if (!FHasBuffer) Scratch.fill(0);
    Setter(Utils, Scratch.data());
    CheckStatusIntf();
    FBuffer = Scratch;
    FHasBuffer = true;
    FTimeZone.clear();
}

void TJexTimeStampTZ::SetAsString(const String& Value) {
    if (Value.empty()) {
        // Even without utilities: a null needs no conversion.
        SetIsNull(true);
        return;
    }
    Store([&](TTimeZoneUtils& Utils, void* Buffer) {
        if (IsTime())
            Utils.SetAsStringTimeTZ(Buffer, Value);
        else
            Utils.SetAsStringTimeStampTZ(Buffer, Value);
    });
}

void TJexTimeStampTZ::SetAsDateTime(TDateTime Value, const String& TimeZone) {
    // A TDateTime has no blank form here: 0 is stored as a value, although GetAsDateTime also
    // returns 0 for null.
    Store([&](TTimeZoneUtils& Utils, void* Buffer) {
        if (IsTime())
            Utils.SetAsDateTimeTimeTZ(Buffer, Value, TimeZone);
        else
            Utils.SetAsDateTimeTimeStampTZ(Buffer, Value, TimeZone);
    });
}

void TJexTimeStampTZ::SetAsSQLTimeStamp(const TSQLTimeStamp& Value, const String& TimeZone) {
    // A blank time stamp becomes null before Store is reached, so it needs no utilities.
    if (IsSQLTimeStampBlank(Value)) {
        SetIsNull(true);
        return;
    }
    Store([&](TTimeZoneUtils& Utils, void* Buffer) {
        if (IsTime())
            Utils.SetAsSQLTimeStampTimeTZ(Buffer, Value, TimeZone);
        else
            Utils.SetAsSQLTimeStampTimeStampTZ(Buffer, Value, TimeZone);
    });
}

void TJexTimeStampTZ::SetAsLocalDateTime(TDateTime Value) {
    // Called only for its exception, so that missing support is reported before the offset is
    // worked out; the static helper below does not need the instance.
    RequireUtils();
    SetAsDateTime(Value, TTimeZoneUtils::GetLocalOffsetAsString(Value, FDataType));
}

void TJexTimeStampTZ::SetAsLocalSQLTimeStamp(const TSQLTimeStamp& Value) {
    if (IsSQLTimeStampBlank(Value)) {
        SetIsNull(true);
        return;
    }
    // Comes after the blank test, so a null can be set without time-zone support.
    RequireUtils();
    SetAsSQLTimeStamp(Value, TTimeZoneUtils::GetLocalOffsetAsString(Value, FDataType));
}

void TJexTimeStampTZ::SetAsSQLTimeStampOffset(const TSQLTimeStampOffset& Value) {
    if (IsSQLTimeStampOffsetBlank(Value)) {
        SetIsNull(true);
        return;
    }
    Store([&](TTimeZoneUtils& Utils, void* Buffer) {
        if (IsTime())
            Utils.SetAsSQLTimeStampOffsetTimeTZ(Buffer, Value);
        else
            Utils.SetAsSQLTimeStampOffsetTimeStampTZ(Buffer, Value);
    });
}

// ---- Order ----

namespace {
int32_t Sign(double A, double B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}
} // namespace

int64_t TJexTimeStampTZ::UTCTicks() const {
    // The buffer keeps the moment in UTC: days (time stamps only), then ten-thousandths of
    // a second. Ordering by them is exact and, unlike local date-times, never folds the
    // hour that a daylight-saving change repeats.
    const auto* Data = static_cast<const uint8_t*>(GetBuffer());
    int32_t Days = 0;
    uint32_t Time;
    if (IsTime()) {
        std::memcpy(&Time, Data, sizeof Time);
    } else {
        std::memcpy(&Days, Data, sizeof Days);
        std::memcpy(&Time, Data + sizeof Days, sizeof Time);
    }
    // A day has 864,000,000 ticks, so day 2 at one second past midnight gives 1,728,000,000 +
    // 10,000 = 1,728,010,000. Three days would already overflow 32 bits, hence the cast before the
    // multiplication.
    return int64_t(Days) * 864'000'000 + int64_t(Time);
}

// Returns -1, 0 or 1. Two nulls are equal, and a null against a value gives 0 - 1 = -1. Time and
// time stamp types are not told apart, and a time counts as day 0.
int32_t TJexTimeStampTZ::Compare(TJexTimeStampTZ& Other) {
    // Nulls first, as the framework orders them.
    if (GetIsNull() || Other.GetIsNull()) return int32_t(Other.GetIsNull()) - int32_t(GetIsNull());
    const int64_t Ticks = UTCTicks(), OtherTicks = Other.UTCTicks();
    if (Ticks != OtherTicks) return Ticks < OtherTicks ? -1 : 1;
    // The same moment in two zones is ordered by zone id, so 0 between two values means that both
    // moment and id agree.
    return Sign(GetTimeZoneID(), Other.GetTimeZoneID());
}

// Parses the text into a temporary of the same type and connection, so both sides are compared as
// UTC moments. Empty text becomes null and sorts before a value.
int32_t TJexTimeStampTZ::CompareText(const String& Value) {
    auto* Temporary = new TJexTimeStampTZ(FConnection, FDataType);
    try {
        Temporary->SetAsString(Value);
        const int32_t Result = Temporary->Compare(*this);
        Temporary->Release();
        // The temporary stood on the left, so the sign is turned round: if it is the greater one,
        // Compare gives 1 and this returns -1.
        return -Result;
    } catch (...) {
        Temporary->Release();
        throw;
    }
}

int32_t TJexTimeStampTZ::CompareLocalDateTime(TDateTime Value) {
    auto* Temporary = new TJexTimeStampTZ(FConnection, FDataType);
    try {
        Temporary->SetAsLocalDateTime(Value);
        const int32_t Result = Temporary->Compare(*this);
        Temporary->Release();
        return -Result;
    } catch (...) {
        // The temporary is released on the failing path as well, before the exception goes on to
        // the caller.
        Temporary->Release();
        throw;
    }
}

// Replaces the raw zoned value in Slot with a local TDateTime in place. Slot must hold 12 readable
// bytes for a time stamp type and 8 for a time, and room for the result.
void TJexTimeStampTZ::ToLocalDateTime(TGDSConnection* Connection, int16_t SQLType, void* Slot) {
    TGDS* GDS = Connection != nullptr ? Connection->GDS() : GDSList.GetGDS("");
    TOOApi* Api = GDS != nullptr ? GDS->OOApi() : nullptr;
    TTimeZoneUtils* Utils = Api != nullptr ? Api->TimeZoneUtils() : nullptr;
    if (Utils == nullptr) RaiseError(SNoTimeZoneSupport);
    // Read whole before the slot is overwritten.
    uint8_t Raw[12];
    // Any other SQLType is read as a time.
    const bool Stamp = SQLType == SQL_TIMESTAMP_TZ || SQLType == SQL_TIMESTAMP_TZ_EX;
    std::memcpy(Raw, Slot, Stamp ? 12 : 8);
    // For a time, TimeOf drops the date part that the conversion returns with it.
    const TDateTime Local = Stamp ? Utils->GetAsLocalDateTimeTimeStampTZ(Raw)
                                  : TimeOf(Utils->GetAsLocalDateTimeTimeTZ(Raw));
    std::memcpy(Slot, &Local, sizeof Local);
}

} // namespace zemfa
