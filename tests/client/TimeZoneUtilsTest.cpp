// Time-zone ids, names, offsets and value conversions through a fake Firebird 4 client
// whose util interface answers from the machine's zone data: with the client's own zone
// table, and without it, where names come from the server's list and region offsets from
// a connection (here one that answers as the server's transitions procedure does).
#include "client/FakeClientLib.h"
#include "client/JexCall.h"
#include "client/JexConsts.h"
#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

using namespace zemfa;
using zemfa::test::TFakeClientLib;

namespace {

// 24 * 60 * 60 * 10000, the ten-thousandths of a second in a day. It is a double so that dividing
// by it keeps the fraction.
constexpr double UnitsPerDay = 864000000.0;

// Builds a date-time from its parts, with F in ten-thousandths of a second.
TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0, int F = 0) {
    const TDateTime Date = EncodeDate(uint16_t(Y), uint16_t(Mo), uint16_t(D));
    const TDateTime Time =
        TTimeZoneUtils::FBEncodeTime(uint32_t(H), uint32_t(Mi), uint32_t(S), uint32_t(F));
    // Day numbers before 1899-12-30 are negative, and their time of day counts away from zero:
    // 1899-12-29 06:00 is -1 - 0.25 = -1.25. Adding the time would give -0.75, which is a
    // different time.
    return Date >= 0 ? Date + Time : Date - Time;
}

// "yyyy-mm-dd hh:nn:ss.ffff" to the ten-thousandth.
std::string Text(TDateTime Value) {
    // Tests compare these texts instead of the doubles, because decoding rounds to the
    // ten-thousandth and so hides the last-bit differences left by offset arithmetic.
    uint32_t Y, Mo, D, H, Mi, S, F;
    TTimeZoneUtils::JexDecodeDateTime(Value, Y, Mo, D, H, Mi, S, F);
    char Buffer[40];
    std::snprintf(Buffer, sizeof Buffer, "%04u-%02u-%02u %02u:%02u:%02u.%04u", Y, Mo, D, H, Mi, S,
                  F);
    return Buffer;
}

// Appends the offset as signed hours and minutes, so half past ten at one hour ahead of UTC ends
// in "1 0".
std::string Text(const TSQLTimeStampOffset& R) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%04d-%02u-%02u %02u:%02u:%02u.%04u %d %d", R.Year,
                  R.Month, R.Day, R.Hour, R.Minute, R.Second, R.Fractions, R.TimeZoneHour,
                  R.TimeZoneMinute);
    return Buffer;
}

// The process's zone for one test.
class TLocalZone {
public:
    explicit TLocalZone(const char* Zone) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* Old = std::getenv("TZ")) FOld = Old, FHadOld = true;
        setenv("TZ", Zone, 1);
        // Makes the C library take up the changed variable at once.
        tzset();
    }
    ~TLocalZone() {
        // A variable that was not set is removed, since an empty TZ is not the same as none: it
        // selects UTC.
        if (FHadOld)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    bool FHadOld = false;
};

// Region offsets as the server's transitions procedure reports them, from the fake's data.
class TServerOffsets : public TTimeZoneConnection {
public:
    // Only a reference is kept, so the fake must outlive this object.
    explicit TServerOffsets(const TFakeClientLib& Fake) : FFake(Fake) {}
    int32_t GetEffectiveOffset(const String& ZoneName, TDateTime UTCMoment) override {
        // Counts the requests, so that a test can show that no request was made.
        ++Calls;
        uint32_t Y, Mo, D, H, Mi, S, F;
        TTimeZoneUtils::JexDecodeDateTime(UTCMoment, Y, Mo, D, H, Mi, S, F);
        // EncodeDate counts from 1899-12-30, which is day 15018 in the server's numbering, so the
        // sum is the server's day number.
        const int32_t Date = int32_t(EncodeDate(uint16_t(Y), uint16_t(Mo), uint16_t(D))) + 15018;
        // Time of day in ten-thousandths of a second: 01:30:00.0000 gives 5400 * 10000 = 54000000.
        const uint32_t Time = ((H * 60 + Mi) * 60 + S) * 10000 + F;
        int Offset = 0;
        using TOffset = int (*)(const char*, int32_t, uint32_t, int*);
        // A zero result means that the fake does not know the zone. Raising then keeps the
        // untouched 0 from being taken for a real offset.
        if (!FFake.Function<TOffset>("fake_zone_offset")(ZoneName.c_str(), Date, Time, &Offset))
            throw EJexError(-1, 0, "unknown zone " + ZoneName, "");
        return Offset;
    }
    int Calls = 0;

private:
    const TFakeClientLib& FFake;
};

// Runs the utilities along either of two paths: zone answers from the client's table, or names
// from a list and region offsets from a connection. Load picks the path, and ServeOffsets supplies
// the connection that the second one needs for region zones.
class TimeZoneUtilsTest : public ::testing::Test {
protected:
    // The client with or without its own zone table; without it, the names list is
    // filled as a connection fills it from the server.
    TTimeZoneUtils& Load(bool ZoneTable) {
        // Set before the library object is created, because that object is what later asks the
        // client whether it has a table.
        FFake.Function<void (*)(int)>("fake_set_zone_table")(ZoneTable ? 1 : 0);
        // Replaces the previous library object, and with it the utilities it owned. A reference
        // returned by an earlier Load must not be used after this.
        FGDS = std::make_unique<TGDS>(FFake.Path());
        TTimeZoneUtils* Utils = FGDS->OOApi()->TimeZoneUtils();
        EXPECT_NE(Utils, nullptr);
        if (!ZoneTable) {
            const int Count = FFake.Function<int (*)()>("fake_zone_count")();
            for (int I = 0; I < Count; ++I) {
                char Line[128];
                FFake.Function<void (*)(int, char*, unsigned)>("fake_zone_line")(I, Line,
                                                                                 sizeof Line);
                // The lines go in just as the fake formats them, in the form in which a connection
                // would deliver them.
                Utils->TimeZoneNamesList().Add(Line);
            }
            // Marks the list as complete, so that lookups use it as it stands.
            Utils->SetTimeZoneNamesInitialized(true);
        }
        return *Utils;
    }
    // The utilities keep a pointer to FServer, not a copy, which is why the tests can read its
    // call counter.
    void ServeOffsets(TTimeZoneUtils& Utils) { Utils.SetConnectionForTimeZone(&FServer); }

    // Members are destroyed in reverse order: the process zone is restored first, then the library
    // object goes, then the connection it may still point to, and the fake library last. Moving
    // FGDS above the others would break that.
    TFakeClientLib FFake{"fakefb4"};
    TServerOffsets FServer{FFake};
    std::unique_ptr<TGDS> FGDS;
    TLocalZone FLocal{"America/New_York"};
};

// ---- Offset texts ----

TEST(TimeZoneOffsetTextTest, ZeroPaddedAndUnpaddedForms) {
    struct TCase {
        int32_t Offset;
        const char* Padded;
        const char* Unpadded;
        int16_t Hr, Min;
    };
    // The sign sits on the hour when there is one: -330 splits into -5 and 30. With a zero hour it
    // has to move to the minute, so -45 splits into 0 and -45. The last case, 1439, is beyond the
    // 14 hours allowed in texts and pairs, yet the single-number form still prints it.
    for (const TCase& C :
         {TCase{0, "00:00", "+0:0", 0, 0}, TCase{1, "+00:01", "+0:1", 0, 1},
          TCase{-1, "-00:01", "-0:1", 0, -1}, TCase{-45, "-00:45", "-0:45", 0, -45},
          TCase{330, "+05:30", "+5:30", 5, 30}, TCase{-330, "-05:30", "-5:30", -5, 30},
          TCase{-90, "-01:30", "-1:30", -1, 30}, TCase{840, "+14:00", "+14:0", 14, 0},
          TCase{1439, "+23:59", "", 23, 59}}) {
        SCOPED_TRACE(C.Offset);
        EXPECT_EQ(TTimeZoneUtils::GetTimeZoneOffset(C.Offset), C.Padded);
        EXPECT_EQ(TTimeZoneUtils::GetHrTimeZoneOffset(C.Offset), C.Hr);
        EXPECT_EQ(TTimeZoneUtils::GetMinTimeZoneOffset(C.Offset), C.Min);
        // An empty text marks the offset that cannot be built from a pair or read back, so the
        // remaining checks are left out.
        if (*C.Unpadded == '\0') continue;
        EXPECT_EQ(TTimeZoneUtils::GetTimeZoneOffset(C.Hr, C.Min), C.Unpadded);
        // Both forms read back to the offset, with its sign.
        int32_t Back = 12345;
        ASSERT_TRUE(TTimeZoneUtils::GetTimeZoneOffsetValue(C.Padded, Back));
        EXPECT_EQ(Back, C.Offset);
        ASSERT_TRUE(TTimeZoneUtils::GetTimeZoneOffsetValue(C.Unpadded, Back));
        EXPECT_EQ(Back, C.Offset);
    }
}

TEST(TimeZoneOffsetTextTest, OutOfRangeAndNegativeMinutesRaise) {
    // Fourteen hours either way is still allowed, blanks around the text are ignored, and a
    // missing sign means plus.
    for (const char* Good : {"+14:00", "-14:00", " +05:30 ", "5:30", "-00:30"}) {
        int16_t Hr = 99, Min = 99;
        EXPECT_NO_THROW(TTimeZoneUtils::GetHrMinTimeZoneOffset(Good, Hr, Min)) << Good;
    }
    // The message shows the offset as given.
    const struct {
        const char* Text;
        const char* Shown;
    } Bad[] = {{"+14:01", "+14:01"},  {"15:00", "+15:00"},    {"-15:00", "-15:00"},
               {"12:60", "+12:60"},   {"+05:-30", "+05:-30"}, {"05:-30", "+05:-30"},
               {"+0:-30", "+00:-30"}, {"-14:1", "-14:01"}};
    // Range errors show the offset in padded form with a sign, so "15:00" is reported as "+15:00"
    // and "-14:1" as "-14:01". The second one fails although its hour is allowed, because it is
    // one minute past the limit.
    for (const auto& B : Bad) {
        int16_t Hr = 0, Min = 0;
        try {
            TTimeZoneUtils::GetHrMinTimeZoneOffset(B.Text, Hr, Min);
            // ADD_FAILURE lets the loop go on to the next text, where FAIL would leave the test.
            ADD_FAILURE() << "no error for " << B.Text;
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), String("Invalid time zone offset ") + B.Shown);
        }
    }
    // Text that does not have the form of an offset raises EConvertError, whereas a well-formed
    // offset out of range raises EJexError. Callers can tell the two apart.
    for (const char* Malformed : {"+", "1:2:3", "+5:", "+123"}) {
        int16_t Hr = 0, Min = 0;
        EXPECT_THROW(TTimeZoneUtils::GetHrMinTimeZoneOffset(Malformed, Hr, Min), EConvertError)
            << Malformed;
    }
    // An hour and a minute of opposite signs say two things.
    const struct {
        int16_t Hr, Min;
        const char* Shown;
    } BadPairs[] = {{5, -30, "+05:-30"}, {-15, 0, "-15:00"}, {0, -75, "-00:75"}, {14, 1, "+14:01"}};
    // A pair such as -5 and 30 is the regular form of a negative offset, but 5 and -30 contradict
    // each other. A zero hour allows a negative minute, though not one beyond 59, hence the
    // failure of 0 and -75.
    for (const auto& P : BadPairs) {
        try {
            TTimeZoneUtils::GetTimeZoneOffset(P.Hr, P.Min);
            ADD_FAILURE() << "no error for " << P.Shown;
        } catch (const EJexError& E) {
            EXPECT_EQ(E.Message(), String("Invalid time zone offset ") + P.Shown);
        }
    }
    int32_t Offset = 7;
    // A region name is not an error here. The function returns false and leaves the output as it
    // was, which the 7 shows.
    EXPECT_FALSE(TTimeZoneUtils::GetTimeZoneOffsetValue("Europe/Paris", Offset));
    EXPECT_EQ(Offset, 7);
    EXPECT_TRUE(TTimeZoneUtils::IsTimeZoneOffset(" +05:30 "));
    EXPECT_FALSE(TTimeZoneUtils::IsTimeZoneOffset("UTC"));
    // The result is local time minus UTC in minutes: 13:00 against 12:00 gives 60, and 11:00 gives
    // -60.
    EXPECT_EQ(TTimeZoneUtils::ComputeEffectiveOffset(At(2021, 1, 1, 13), At(2021, 1, 1, 12)), 60);
    EXPECT_EQ(TTimeZoneUtils::ComputeEffectiveOffset(At(2021, 1, 1, 11), At(2021, 1, 1, 12)), -60);
}

// ---- The client's zone table ----

TEST_F(TimeZoneUtilsTest, ProbeChecksTheClientsAnswer) {
    EXPECT_TRUE(Load(true).HasLocalTimeZone());
    // Without a table the client answers "GMT*" without raising: not a table.
    EXPECT_FALSE(Load(false).HasLocalTimeZone());
    // A client that reports an error in the status (and leaves the name empty) has none.
    FFake.Function<void (*)(int)>("fake_set_zone_table")(-1);
    // A new library object follows each change of the fake, so that the probe is made against the
    // new setting.
    FGDS = std::make_unique<TGDS>(FFake.Path());
    EXPECT_FALSE(FGDS->OOApi()->TimeZoneUtils()->HasLocalTimeZone());
    // A util interface without time-zone methods is never called past its end.
    FFake.Function<void (*)(unsigned)>("fake_set_util_version")(2);
    // The table is switched on again, so the old interface version is the only possible reason for
    // the answer below.
    FFake.Function<void (*)(int)>("fake_set_zone_table")(1);
    FGDS = std::make_unique<TGDS>(FFake.Path());
    ASSERT_NE(FGDS->OOApi()->TimeZoneUtils(), nullptr);
    EXPECT_FALSE(FGDS->OOApi()->TimeZoneUtils()->HasLocalTimeZone());
    // Region or offset makes no difference here: without the interface methods the id lookup
    // raises instead of calling the client.
    EXPECT_THROW(FGDS->OOApi()->TimeZoneUtils()->TimeZoneIDToTimeZoneName(1769), EJexError);
}

TEST_F(TimeZoneUtilsTest, IdsAndNames) {
    // Both paths must give the same ids and names, since ids stored under one may be read under
    // the other.
    for (bool ZoneTable : {true, false}) {
        SCOPED_TRACE(ZoneTable);
        TTimeZoneUtils& Utils = Load(ZoneTable);
        int32_t Offset = 0;
        // The id of a fixed offset is its minutes plus 1439: +05:30 gives 330 + 1439 = 1769,
        // -03:00 gives -180 + 1439 = 1259, and -00:30 gives 1409.
        EXPECT_EQ(Utils.TimeZoneNameToTimeZoneID("+05:30", Offset), 1769);
        EXPECT_EQ(Utils.TimeZoneNameToTimeZoneID("-03:00", Offset), 1259);
        EXPECT_EQ(Utils.TimeZoneNameToTimeZoneID("-00:30", Offset), 1409);
        const uint16_t Berlin = Utils.TimeZoneNameToTimeZoneID("Europe/Berlin", Offset);
        // Region ids start at FirstRegionID, so the id alone tells a region from a fixed offset.
        EXPECT_GE(Berlin, TTimeZoneUtils::FirstRegionID);
        EXPECT_EQ(Utils.TimeZoneIDToTimeZoneName(Berlin), "Europe/Berlin");
        EXPECT_EQ(Utils.TimeZoneIDToTimeZoneName(1769), "+05:30");
        EXPECT_THROW(Utils.TimeZoneNameToTimeZoneID("Mars/Olympus", Offset), EJexError);
    }
    TTimeZoneUtils& Listed = Load(false);
    int32_t Offset = 0;
    Listed.TimeZoneNameToTimeZoneID("Australia/Lord_Howe", Offset);
    // A region has no single offset, so a marker comes back in place of minutes. Code that uses
    // the output as a number must test for it first.
    EXPECT_EQ(Offset, TTimeZoneUtils::RegionOffset);
    EXPECT_EQ(Listed.TimeZoneIDToTimeZoneName(1439), "00:00");
    // The reverse of the rule above: id 0 is -1439 minutes, or 23 hours and 59 minutes behind UTC.
    // An id that is neither an offset nor in the list gives an empty name without raising.
    EXPECT_EQ(Listed.TimeZoneIDToTimeZoneName(0), "-23:59");
    EXPECT_EQ(Listed.TimeZoneIDToTimeZoneName(60000), "");
    // Names in the list are matched with regard to case.
    EXPECT_THROW(Listed.TimeZoneNameToTimeZoneID("europe/berlin", Offset), EJexError);
}

// ---- Conversions ----

struct TZoneCase {
    // One row of the conversion table. Wall and NativeBack differ only where the wall time given
    // does not exist in the zone.
    const char* Zone;
    TDateTime Wall;       // as given in the zone
    TDateTime UTC;        // the moment stored
    TDateTime NativeBack; // read back in the zone
    int16_t Hr, Min;      // the zone's offset then
};

// Daylight-saving changes: a skipped or a repeated wall time takes the offset in force
// before the change, as the Firebird 4 server reads it; a skipped one so reads back an hour
// (or half an hour) later, a repeated one is the earlier moment.
std::vector<TZoneCase> ZoneCases() {
    // Berlin skips 02:30 on 2021-03-28. Read at the earlier +1 it is 01:30 UTC, and since +2
    // applies by then it comes back as 03:30. On 2021-10-31 the wall time 02:30 occurs twice; the
    // earlier +2 makes it 00:30 UTC. Lord Howe moves by half an hour, so 02:15 at +10:30 is 15:45
    // UTC of the day before and returns as 02:45. The remaining rows cover the ends of the
    // calendar and a negative day number.
    return {
        {"UTC", At(2021, 6, 15, 12), At(2021, 6, 15, 12), At(2021, 6, 15, 12), 0, 0},
        {"+05:30", At(2021, 6, 15, 12), At(2021, 6, 15, 6, 30), At(2021, 6, 15, 12), 5, 30},
        {"-03:00", At(2021, 6, 15, 22), At(2021, 6, 16, 1), At(2021, 6, 15, 22), -3, 0},
        {"-00:30", At(2021, 6, 15, 0, 10), At(2021, 6, 15, 0, 40), At(2021, 6, 15, 0, 10), 0, -30},
        {"Europe/Berlin", At(2021, 1, 15, 12), At(2021, 1, 15, 11), At(2021, 1, 15, 12), 1, 0},
        {"Europe/Berlin", At(2021, 7, 15, 12), At(2021, 7, 15, 10), At(2021, 7, 15, 12), 2, 0},
        {"Europe/Berlin", At(2021, 3, 28, 2, 30), At(2021, 3, 28, 1, 30), At(2021, 3, 28, 3, 30), 2,
         0},
        {"Europe/Berlin", At(2021, 10, 31, 2, 30), At(2021, 10, 31, 0, 30), At(2021, 10, 31, 2, 30),
         2, 0},
        {"America/New_York", At(2022, 3, 13, 2, 30), At(2022, 3, 13, 7, 30), At(2022, 3, 13, 3, 30),
         -4, 0},
        {"America/New_York", At(2022, 11, 6, 1, 30), At(2022, 11, 6, 5, 30), At(2022, 11, 6, 1, 30),
         -4, 0},
        {"America/New_York", At(2050, 7, 4, 9), At(2050, 7, 4, 13), At(2050, 7, 4, 9), -4, 0},
        {"Australia/Lord_Howe", At(2021, 1, 10, 12), At(2021, 1, 10, 1), At(2021, 1, 10, 12), 11,
         0},
        {"Australia/Lord_Howe", At(2021, 7, 10, 12), At(2021, 7, 10, 1, 30), At(2021, 7, 10, 12),
         10, 30},
        {"Australia/Lord_Howe", At(2021, 10, 3, 2, 15), At(2021, 10, 2, 15, 45),
         At(2021, 10, 3, 2, 45), 11, 0},
        {"Australia/Lord_Howe", At(2021, 4, 4, 1, 45), At(2021, 4, 3, 14, 45),
         At(2021, 4, 4, 1, 45), 11, 0},
        {"UTC", At(1, 1, 1), At(1, 1, 1), At(1, 1, 1), 0, 0},
        {"+05:30", At(1, 1, 1, 6), At(1, 1, 1, 0, 30), At(1, 1, 1, 6), 5, 30},
        {"UTC", At(9999, 12, 31, 23, 59, 59, 9999), At(9999, 12, 31, 23, 59, 59, 9999),
         At(9999, 12, 31, 23, 59, 59, 9999), 0, 0},
        {"-03:00", At(9999, 12, 31, 20, 59, 59, 9999), At(9999, 12, 31, 23, 59, 59, 9999),
         At(9999, 12, 31, 20, 59, 59, 9999), -3, 0},
        {"UTC", At(1899, 12, 29, 6), At(1899, 12, 29, 6), At(1899, 12, 29, 6), 0, 0},
    };
}

TEST_F(TimeZoneUtilsTest, TimeStampsInBothDirectionsOnBothPaths) {
    for (bool ZoneTable : {true, false}) {
        TTimeZoneUtils& Utils = Load(ZoneTable);
        // The list path knows only names, so region zones need a connection for their offsets. The
        // client path needs none.
        if (!ZoneTable) ServeOffsets(Utils);
        for (const TZoneCase& C : ZoneCases()) {
            SCOPED_TRACE(std::string(ZoneTable ? "client " : "list ") + C.Zone + " " +
                         Text(C.Wall));
            uint8_t Buffer[12] = {};
            try {
                // An exception is reported and the loop goes on, so one bad row does not hide the
                // results of the rows after it.
                Utils.SetAsDateTimeTimeStampTZ(Buffer, C.Wall, C.Zone);
            } catch (const Exception& E) {
                ADD_FAILURE() << E.what();
                continue;
            }
            EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(Buffer)), Text(C.UTC));
            // The overload without a buffer must reach the same moment as storing and reading
            // back.
            EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(C.Wall, C.Zone)), Text(C.UTC));
            // The old text shows that the call replaces the output and does not leave it or append
            // to it.
            String Zone = "stale";
            EXPECT_EQ(Text(Utils.GetAsNativeDateTimeTimeStampTZ(Buffer, Zone)), Text(C.NativeBack));
            const String Expected = C.Zone;
            EXPECT_EQ(Zone, Expected);
            EXPECT_EQ(Utils.GetTimeZoneTimeStampTZ(Buffer), Expected);
            const TSQLTimeStampOffset R = Utils.GetAsSQLTimeStampOffsetTimeStampTZ(Buffer);
            EXPECT_EQ(R.TimeZoneHour, C.Hr);
            EXPECT_EQ(R.TimeZoneMinute, C.Min);
            // The offset record stores the same moment again.
            uint8_t Again[12] = {};
            // The record holds the offset in hours and minutes but no zone name. The region is
            // lost on this way back, and so only the UTC moment is compared.
            Utils.SetAsSQLTimeStampOffsetTimeStampTZ(Again, R);
            EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(Again)), Text(C.UTC)) << Text(R);
            // So does the text form.
            String TextZone;
            const String AsText = Utils.GetAsStringTimeStampTZ(Buffer, TextZone);
            uint8_t FromText[12] = {};
            // The text carries the zone behind the time, so parsing needs nothing besides the
            // string.
            Utils.SetAsStringTimeStampTZ(FromText, AsText);
            EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(FromText)), Text(C.UTC)) << AsText;
        }
    }
}

TEST_F(TimeZoneUtilsTest, TimesTakeTheOffsetOfTheFirstOfJanuary2020) {
    for (bool ZoneTable : {true, false}) {
        SCOPED_TRACE(ZoneTable);
        TTimeZoneUtils& Utils = Load(ZoneTable);
        if (!ZoneTable) ServeOffsets(Utils);
        // A time with zone needs only 8 bytes, as it carries no date.
        uint8_t Buffer[8] = {};
        // Berlin keeps winter time on 2020-01-01 whatever the date given.
        Utils.SetAsDateTimeTimeTZ(Buffer, At(2021, 7, 1, 10, 0, 0, 5000), "Europe/Berlin");
        // 10:00 minus the winter offset of one hour is 09:00. Using the July date that was given
        // would have produced 08:00. The date itself is dropped, so results lie on day zero,
        // 1899-12-30.
        EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeTZ(Buffer)), "1899-12-30 09:00:00.5000");
        String Zone;
        EXPECT_EQ(Text(Utils.GetAsNativeDateTimeTimeTZ(Buffer, Zone)), "1899-12-30 10:00:00.5000");
        EXPECT_EQ(Zone, "Europe/Berlin");
        const TSQLTimeStampOffset R = Utils.GetAsSQLTimeStampOffsetTimeTZ(Buffer);
        EXPECT_EQ(Text(R), "1899-12-30 10:00:00.5000 1 0");
        // A time crossing midnight in UTC.
        Utils.SetAsDateTimeTimeTZ(Buffer, At(1899, 12, 30, 1, 0), "+05:30");
        // 01:00 minus 5:30 is four and a half hours before midnight, which wraps to 19:30 of the
        // same day zero. Reading back adds 5:30 and wraps again to 01:00, so neither direction may
        // let a day carry through.
        EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeTZ(Buffer)), "1899-12-30 19:30:00.0000");
        EXPECT_EQ(Text(Utils.GetAsNativeDateTimeTimeTZ(Buffer, Zone)), "1899-12-30 01:00:00.0000");
        String TextZone;
        EXPECT_EQ(Utils.GetAsStringTimeTZ(Buffer, TextZone), "01:00:00.0000 +05:30");
    }
}

TEST_F(TimeZoneUtilsTest, LocalValuesAreInTheProcesssZone) {
    TTimeZoneUtils& Utils = Load(true);
    uint8_t Buffer[12] = {};
    Utils.SetAsDateTimeTimeStampTZ(Buffer, At(2021, 7, 15, 12), "Europe/Berlin");
    // New York is six hours behind Berlin in July.
    EXPECT_EQ(Text(Utils.GetAsLocalDateTimeTimeStampTZ(Buffer)), "2021-07-15 06:00:00.0000");
    // Noon in Berlin at +2 is 10:00 UTC, and New York is at -4 in July, which gives 6.
    const TSQLTimeStamp Local = Utils.GetAsLocalSQLTimeStampTimeStampTZ(Buffer);
    EXPECT_EQ(Local.Hour, 6);
    // An empty zone is the local offset at that date-time.
    Utils.SetAsDateTimeTimeStampTZ(Buffer, At(2021, 1, 15, 12), "");
    String Zone;
    Utils.GetAsNativeDateTimeTimeStampTZ(Buffer, Zone);
    // The zone stored is the fixed offset valid on that date, not the name of the process's zone.
    // In January this is five hours behind UTC, although the same call in July would give four.
    EXPECT_EQ(Zone, "-05:00");
    // DateToStr writes the date in the format the parser expects, so the test does not depend on a
    // fixed date layout. With no zone in the text, local summer time applies: 12:30 + 4:00 = 16:30
    // UTC.
    Utils.SetAsStringTimeStampTZ(Buffer, DateToStr(At(2021, 7, 15)) + " 12:30");
    EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(Buffer)), "2021-07-15 16:30:00.0000");
    // SQL time stamps carry milliseconds.
    TSQLTimeStamp Given{2021, 7, 15, 12, 0, 0, 250};
    Utils.SetAsSQLTimeStampTimeStampTZ(Buffer, Given, "+02:00");
    // The 250 milliseconds become 2500 ten-thousandths, and 12:00 at +2 becomes 10:00.
    EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(Buffer)), "2021-07-15 10:00:00.2500");
    const TSQLTimeStamp Native = Utils.GetAsNativeSQLTimeStampTimeStampTZ(Buffer, Zone);
    EXPECT_EQ(Native, Given);
    // These overloads convert a value without storing it: 12 - 2 = 10 in UTC, then 10 - 4 = 6 in
    // New York.
    EXPECT_EQ(Utils.GetAsUTCSQLTimeStampTimeStampTZ(Given, "+02:00").Hour, 10);
    EXPECT_EQ(Utils.GetAsLocalSQLTimeStampTimeStampTZ(Given, "+02:00").Hour, 6);
}

// The offset at a UTC moment, across Berlin's change to summer time at 01:00 UTC.
TEST_F(TimeZoneUtilsTest, EffectiveOffsetIsTakenAtTheUTCMoment) {
    for (bool ZoneTable : {true, false}) {
        SCOPED_TRACE(ZoneTable);
        TTimeZoneUtils& Utils = Load(ZoneTable);
        if (!ZoneTable) ServeOffsets(Utils);
        EXPECT_EQ(Utils.GetEffectiveOffset(At(2021, 3, 28, 0, 59, 59), "Europe/Berlin", false), 60);
        // The moment of the change already belongs to the new offset; one second earlier the old
        // one holds.
        EXPECT_EQ(Utils.GetEffectiveOffset(At(2021, 3, 28, 1), "Europe/Berlin", false), 120);
        // Taken as a wall time in Berlin, 01:30 would still lie before the change and give 60. The
        // answer 120 shows that the argument is read as UTC.
        EXPECT_EQ(Utils.GetEffectiveOffset(At(2021, 3, 28, 1, 30), "Europe/Berlin", false), 120);
        EXPECT_EQ(Utils.GetEffectiveOffset(At(2021, 10, 2, 15, 29), "Australia/Lord_Howe", false),
                  630);
        // Lord Howe changes at 15:30 UTC, which is 02:00 there at +10:30, and gains only 30
        // minutes.
        EXPECT_EQ(Utils.GetEffectiveOffset(At(2021, 10, 2, 15, 30), "Australia/Lord_Howe", false),
                  660);
        EXPECT_EQ(Utils.GetEffectiveOffset(At(2021, 3, 28, 1), "-03:00", false), -180);
    }
}

TEST_F(TimeZoneUtilsTest, RegionZonesWithoutAConnectionRaise) {
    TTimeZoneUtils& Utils = Load(false);
    uint8_t Buffer[12];
    // The pattern shows that a failed conversion raises before it writes anything, so a field
    // keeps its former value.
    std::memset(Buffer, 0x5A, sizeof Buffer);
    EXPECT_THROW(Utils.SetAsDateTimeTimeStampTZ(Buffer, At(2021, 1, 1), "Europe/Berlin"),
                 EJexError);
    EXPECT_THROW(Utils.GetAsUTCDateTimeTimeStampTZ(At(2021, 1, 1), "Europe/Berlin"), EJexError);
    for (uint8_t Byte : Buffer)
        EXPECT_EQ(Byte, 0x5A);
    // A fixed offset needs none.
    Utils.SetAsDateTimeTimeStampTZ(Buffer, At(2021, 1, 1, 12), "+01:00");
    // One hour ahead of UTC is 60 + 1439 = 1499; the id is worked out without asking the
    // connection.
    EXPECT_EQ(Utils.GetTimeZoneIDTimeStampTZ(Buffer), 1499);
    EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(Buffer)), "2021-01-01 11:00:00.0000");
    // A connection that unregisters is no longer asked.
    ServeOffsets(Utils);
    // The same call that raised above succeeds once a connection is registered.
    Utils.SetAsDateTimeTimeStampTZ(Buffer, At(2021, 1, 1), "Europe/Berlin");
    // A connection has to unregister before it goes away, because the utilities hold only its
    // pointer.
    Utils.UnregisterConnection(&FServer);
    EXPECT_EQ(Utils.ConnectionForTimeZone(), nullptr);
    const int Calls = FServer.Calls;
    EXPECT_THROW(Utils.GetEffectiveOffset(At(2021, 1, 1), "Europe/Berlin", false), EJexError);
    // The unchanged counter proves that the exception came from the utilities and not from the
    // former connection.
    EXPECT_EQ(FServer.Calls, Calls);
}

TEST_F(TimeZoneUtilsTest, ClientErrorsRaiseAndLeaveTheBuffer) {
    TTimeZoneUtils& Utils = Load(true);
    uint8_t Buffer[12];
    std::memset(Buffer, 0x5A, sizeof Buffer);
    // The client rejects the zone name, and its error is turned into an exception before the
    // buffer is touched.
    EXPECT_THROW(Utils.SetAsDateTimeTimeStampTZ(Buffer, At(2021, 1, 1), "Mars/Olympus"), EJexError);
    // Text that is no time at all raises EConvertError, while a readable time with an offset
    // beyond 14 hours raises EJexError.
    EXPECT_THROW(Utils.SetAsStringTimeStampTZ(Buffer, "not a time"), EConvertError);
    EXPECT_THROW(Utils.SetAsStringTimeStampTZ(Buffer, "12:00 +15:00"), EJexError);
    for (uint8_t Byte : Buffer)
        EXPECT_EQ(Byte, 0x5A);
}

TEST_F(TimeZoneUtilsTest, RangeEndsAreExact) {
    TTimeZoneUtils& Utils = Load(true);
    // 9999-12-31 23:59:59.9999 UTC, as the server sends it.
    uint8_t Buffer[12] = {};
    // The buffer is put together by hand: the server's day number at offset 0, the time of day at
    // 4 and the zone id at 8.
    const int32_t Date = int32_t(At(9999, 12, 31)) + 15018;
    // The last unit of a day, one below 864000000. Near this date a double moves in steps of about
    // 40 microseconds, finer than the 100 microseconds of one unit, so rounding still recovers the
    // final .9999.
    const uint32_t Time = 863999999;
    std::memcpy(Buffer, &Date, 4);
    std::memcpy(Buffer + 4, &Time, 4);
    // The id for an offset of zero, which makes the value in the zone equal to the one in UTC.
    const uint16_t Utc = 1439;
    std::memcpy(Buffer + 8, &Utc, 2);
    EXPECT_EQ(Text(Utils.GetAsUTCDateTimeTimeStampTZ(Buffer)), "9999-12-31 23:59:59.9999");
    String Zone;
    EXPECT_EQ(Text(Utils.GetAsNativeDateTimeTimeStampTZ(Buffer, Zone)), "9999-12-31 23:59:59.9999");
    // Beyond the calendar in the zone: a clear error, no wrapped date.
    EXPECT_THROW(Utils.SetAsDateTimeTimeStampTZ(Buffer, At(9999, 12, 31, 23), "-03:00"),
                 EConvertError);
}

TEST(TimeZoneParseTest, TextsAreSplitIntoDateTimeAndZone) {
    struct TCase {
        const char* Text;
        bool Result;
        const char* Time;
        const char* Zone;
    };
    // Times without a date land on day zero. Digits after the fourth decimal are cut, not rounded,
    // so .123456 becomes .1234. A sign directly behind the seconds starts the zone, and anything
    // after the zone word is ignored.
    for (const TCase& C :
         {TCase{"12:30", true, "1899-12-30 12:30:00.0000", ""},
          TCase{"12:30:15.5 +02:00", true, "1899-12-30 12:30:15.5000", "+02:00"},
          TCase{"12:30:15.123456", true, "1899-12-30 12:30:15.1234", ""},
          TCase{"12:30:15+02:00", true, "1899-12-30 12:30:15.0000", "+02:00"},
          TCase{"12:30:15 Z", true, "1899-12-30 12:30:15.0000", ""},
          TCase{"  12:30 Europe/Berlin tail", true, "1899-12-30 12:30:00.0000", "Europe/Berlin"},
          TCase{"x", false, "", ""}}) {
        SCOPED_TRACE(C.Text);
        TDateTime Value = 42;
        // The zone is cleared even when parsing fails, as the case "x" shows.
        String Zone = "stale";
        EXPECT_EQ(TTimeZoneUtils::ParseDateTimeTZString(C.Text, Value, Zone, false), C.Result);
        EXPECT_EQ(Zone, C.Zone);
        // The value means something only when the parser returns true.
        if (C.Result) {
            EXPECT_EQ(Text(Value), C.Time);
        }
    }
    TDateTime Untouched = 42;
    String Zone;
    EXPECT_FALSE(TTimeZoneUtils::ParseDateTimeTZString("", Untouched, Zone, false));
    // Empty text is refused without an exception, and the value passed in survives.
    EXPECT_EQ(Untouched, 42);
}

TEST(TimeZoneTimePartsTest, EncodeAndDecodeTimesOfDay) {
    EXPECT_EQ(TTimeZoneUtils::FBEncodeTime(0, 0, 0, 0), 0);
    EXPECT_EQ(TTimeZoneUtils::FBEncodeTime(12, 0, 0, 0), 0.5);
    // This is 863999999 / 864000000. The comparison allows for the rounding of the two ways to
    // compute it.
    EXPECT_DOUBLE_EQ(TTimeZoneUtils::FBEncodeTime(23, 59, 59, 9999), 1 - 1 / UnitsPerDay);
    // Each of these four calls puts one part exactly one past its highest value, and each must
    // raise instead of carrying into the next part.
    EXPECT_THROW(TTimeZoneUtils::FBEncodeTime(24, 0, 0, 0), EJexError);
    EXPECT_THROW(TTimeZoneUtils::FBEncodeTime(0, 60, 0, 0), EJexError);
    EXPECT_THROW(TTimeZoneUtils::FBEncodeTime(0, 0, 60, 0), EJexError);
    EXPECT_THROW(TTimeZoneUtils::FBEncodeTime(0, 0, 0, 10000), EJexError);
    struct TCase {
        double Value;
        uint16_t H, M, S;
        uint32_t F;
    };
    // Only the time of day counts, and its sign is dropped: 2.75 gives 18:00 and -1.25 gives
    // 06:00. Less than half a unit rounds down to zero, while 0.4 of a unit short of a full day
    // rounds up and wraps to 00:00, as there is no date here to carry into.
    for (const TCase& C :
         {TCase{0.5, 12, 0, 0, 0}, TCase{2.75, 18, 0, 0, 0}, TCase{-1.25, 6, 0, 0, 0},
          TCase{0.4 / UnitsPerDay, 0, 0, 0, 0}, TCase{1 - 0.4 / UnitsPerDay, 0, 0, 0, 0}}) {
        uint16_t H, M, S;
        uint32_t F;
        TTimeZoneUtils::FBDecodeTime(C.Value, H, M, S, F);
        // Comparing the parts as one list shows all four in a failure message.
        EXPECT_EQ(std::vector<uint32_t>({H, M, S, F}), std::vector<uint32_t>({C.H, C.M, C.S, C.F}))
            << C.Value;
    }
    // With the date, a time that rounds to midnight belongs to the next day.
    EXPECT_EQ(Text(At(2021, 1, 1) + 1 - 0.4 / UnitsPerDay), "2021-01-02 00:00:00.0000");
    // The value is just above -2, the last instant of 1899-12-29. Rounding has to carry forward to
    // day 0, even though the number itself moves away from zero as the time grows.
    EXPECT_EQ(Text(At(1899, 12, 29) - (1 - 0.4 / UnitsPerDay)), "1899-12-30 00:00:00.0000");
}

} // namespace
