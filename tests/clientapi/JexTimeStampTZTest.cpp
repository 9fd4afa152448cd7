// The time-zone value object through a fake Firebird 4 client (zone data of the machine)
// and, for the paths that must refuse, the real Firebird 3 client.
#include "clientapi/JexTimeStampTZ.h"

#include "client/FakeClientLib.h"
#include "client/GDSList.h"
#include "client/IbaseApi.h"
#include "clientapi/JexDataTypes.h"
#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zemfa {
namespace {

using test::TFakeClientLib;

// Released by the last holder, as record slots release it.
struct TValueRef {
    explicit TValueRef(uint16_t DataType) : Value(new TJexTimeStampTZ(nullptr, DataType)) {}
    ~TValueRef() { Value->Release(); }
    TValueRef(const TValueRef&) = delete;
    TValueRef& operator=(const TValueRef&) = delete;
    TJexTimeStampTZ* operator->() const { return Value; }
    TJexTimeStampTZ& operator*() const { return *Value; }
    TJexTimeStampTZ* Value;
};

TDateTime At(int Y, int Mo, int D, int H = 0, int Mi = 0) {
    return EncodeDate(uint16_t(Y), uint16_t(Mo), uint16_t(D)) +
           EncodeTime(uint16_t(H), uint16_t(Mi), 0, 0);
}

class JexTimeStampTZTest : public ::testing::Test {
protected:
    // Values without a connection use the first library loaded: the fake here.
    void SetUp() override {
        GDSList.Clear();
        GDSList.GetGDS(FFake.Path());
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        GDSList.Clear();
        unsetenv("TZ");
        tzset();
    }

    TFakeClientLib FFake{"fakefb4"};
};

TEST_F(JexTimeStampTZTest, ANewValueIsNull) {
    for (uint16_t Type : {dtJexTimeTZEx, dtJexTimeStampTZEx, dtJexTimeTZ, dtJexTimeStampTZ}) {
        TValueRef V(Type);
        EXPECT_TRUE(V->GetIsNull());
        EXPECT_EQ(V->GetAsString(), "");
        EXPECT_EQ(V->GetAsLocalDateTime(), 0);
        EXPECT_EQ(V->GetAsLocalSQLTimeStamp(), NullSQLTimeStamp);
        EXPECT_EQ(V->GetAsSQLTimeStampOffset(), NullSQLTimeStampOffset);
        EXPECT_EQ(V->GetTimeZone(), "");
        EXPECT_EQ(V->GetTimeZoneID(), 0);
    }
    for (uint16_t Bad : {uint16_t(101), uint16_t(106)}) {
        try {
            TValueRef V(Bad);
            ADD_FAILURE() << "accepted " << Bad;
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.what()).rfind("TJexTimeStampTZ object. ", 0), 0u) << E.what();
        }
    }
}

TEST_F(JexTimeStampTZTest, ValuesInTheirZoneLocallyAndInUTC) {
    TValueRef V(dtJexTimeStampTZ);
    V->SetAsDateTime(At(2021, 7, 15, 12), "America/New_York");
    String Zone;
    EXPECT_EQ(V->GetAsDateTime(Zone), At(2021, 7, 15, 12));
    EXPECT_EQ(Zone, "America/New_York");
    EXPECT_EQ(V->GetAsUTCDateTime(), At(2021, 7, 15, 16));
    // The process runs in Berlin, six hours ahead in July.
    EXPECT_EQ(V->GetAsLocalDateTime(), At(2021, 7, 15, 18));
    EXPECT_EQ(V->GetAsLocalSQLTimeStamp().Hour, 18);
    const TSQLTimeStampOffset R = V->GetAsSQLTimeStampOffset();
    EXPECT_EQ(R.TimeZoneHour, -4);
    EXPECT_EQ(R.Hour, 12);
    EXPECT_EQ(V->GetAsString(), DateToStr(At(2021, 7, 15)) + " 12:00:00.0000 America/New_York");
    // Local setters take the process's offset at that moment.
    V->SetAsLocalDateTime(At(2021, 1, 15, 12));
    EXPECT_EQ(V->GetTimeZone(), "+01:00");
    EXPECT_EQ(V->GetAsUTCDateTime(), At(2021, 1, 15, 11));
    V->SetAsSQLTimeStampOffset(TSQLTimeStampOffset{2021, 1, 15, 12, 0, 0, 5000, 0, -30});
    EXPECT_EQ(V->GetTimeZone(), "-00:30");
    EXPECT_EQ(V->GetAsSQLTimeStampOffset().TimeZoneMinute, -30);
    // All-zero records and empty text make the value null.
    V->SetAsSQLTimeStampOffset(TSQLTimeStampOffset{0, 0, 0, 0, 0, 0, 0, 5, 30});
    EXPECT_TRUE(V->GetIsNull());
    V->SetAsString("12:00 +01:00");
    EXPECT_FALSE(V->GetIsNull());
    V->SetAsString("");
    EXPECT_TRUE(V->GetIsNull());
}

TEST_F(JexTimeStampTZTest, TheZoneNameIsCachedUntilTheValueChanges) {
    TValueRef V(dtJexTimeTZ);
    V->SetAsString("10:00 Europe/Berlin");
    V->GetAsString();
    const int Calls = FFake.Function<int (*)()>("fake_conversion_calls")();
    EXPECT_EQ(V->GetTimeZone(), "Europe/Berlin");
    EXPECT_EQ(FFake.Function<int (*)()>("fake_conversion_calls")(), Calls);
    V->SetAsString("10:00 -03:00");
    EXPECT_EQ(V->GetTimeZone(), "-03:00");
    // A value made null has no zone.
    V->SetIsNull(true);
    EXPECT_EQ(V->GetTimeZone(), "");
}

TEST_F(JexTimeStampTZTest, AFailedSetterKeepsTheValue) {
    TValueRef V(dtJexTimeStampTZ);
    V->SetAsDateTime(At(2021, 7, 15, 12), "+02:00");
    const String Before = V->GetAsString();
    EXPECT_THROW(V->SetAsString("no time here"), EConvertError);
    EXPECT_THROW(V->SetAsDateTime(At(2021, 7, 15, 12), "Mars/Olympus"), EJexError);
    EXPECT_THROW(V->SetAsSQLTimeStampOffset(TSQLTimeStampOffset{2021, 7, 15, 25, 0, 0, 0, 1, 0}),
                 EJexError);
    EXPECT_EQ(V->GetAsString(), Before);
    TValueRef Null(dtJexTimeStampTZ);
    EXPECT_THROW(Null->SetAsString("no time here"), EConvertError);
    EXPECT_TRUE(Null->GetIsNull());
}

// Assign takes the source's kind and copies exactly its bytes.
TEST_F(JexTimeStampTZTest, AssignCopiesTheSourcesKindAndBytes) {
    TValueRef Time(dtJexTimeTZ);
    Time->SetAsString("10:00 +05:30");
    TValueRef Stamp(dtJexTimeStampTZEx);
    Stamp->SetAsDateTime(At(2021, 7, 15, 12), "Europe/Berlin");
    Stamp->Assign(*Time);
    EXPECT_EQ(Stamp->GetDataType(), dtJexTimeTZ);
    EXPECT_EQ(Stamp->GetBufferSize(), 8);
    EXPECT_EQ(Stamp->GetAsString(), "10:00:00.0000 +05:30");
    const auto* Bytes = static_cast<const uint8_t*>(Stamp->GetBuffer());
    EXPECT_EQ(std::memcmp(Bytes, Time->GetBuffer(), 8), 0);
    Time->Assign(*Stamp);
    TValueRef Other(dtJexTimeStampTZ);
    Other->SetAsDateTime(At(2021, 7, 15, 12), "UTC");
    Time->Assign(*Other);
    EXPECT_EQ(Time->GetDataType(), dtJexTimeStampTZ);
    EXPECT_EQ(Time->GetAsUTCDateTime(), At(2021, 7, 15, 12));
    // A null source makes the copy null: no earlier value shows through.
    TValueRef Null(dtJexTimeStampTZ);
    Time->Assign(*Null);
    EXPECT_TRUE(Time->GetIsNull());
    // Changing between a time and a time-stamp kind drops a value of the other size.
    Other->SetDataType(dtJexTimeTZ);
    EXPECT_TRUE(Other->GetIsNull());
}

// Values order by moment, then by zone id.
TEST_F(JexTimeStampTZTest, ValuesCompareByLocalTimeThenZone) {
    TValueRef Berlin(dtJexTimeStampTZ);
    Berlin->SetAsDateTime(At(2024, 1, 1, 10), "Europe/Berlin");
    TValueRef SameMoment(dtJexTimeStampTZ);
    SameMoment->SetAsDateTime(At(2024, 1, 1, 9), "UTC");
    TValueRef Earlier(dtJexTimeStampTZ);
    Earlier->SetAsDateTime(At(2024, 1, 1, 9, 59), "Europe/Berlin");
    EXPECT_EQ(Earlier->Compare(*Berlin), -1);
    EXPECT_EQ(Berlin->Compare(*Earlier), 1);
    // The same moment: the zone ids decide.
    const int32_t ById = Berlin->GetTimeZoneID() < SameMoment->GetTimeZoneID() ? -1 : 1;
    EXPECT_EQ(Berlin->Compare(*SameMoment), ById);
    EXPECT_EQ(Berlin->Compare(*Berlin), 0);
    EXPECT_EQ(Berlin->CompareText(DateToStr(At(2024, 1, 1)) + " 10:00 Europe/Berlin"), 0);
    EXPECT_EQ(Berlin->CompareText(DateToStr(At(2024, 1, 1)) + " 09:59:59 Europe/Berlin"), 1);
    // The process runs in Berlin: a local date-time is stored at the offset +01:00 (id 1499).
    EXPECT_EQ(Berlin->CompareLocalDateTime(At(2024, 1, 1, 10)),
              Berlin->GetTimeZoneID() > 1499 ? 1 : -1);
    EXPECT_EQ(Berlin->CompareLocalDateTime(At(2024, 1, 1, 11)), -1);
    EXPECT_THROW(Berlin->CompareText("no time"), EConvertError);
    TValueRef Null(dtJexTimeStampTZ);
    EXPECT_EQ(Null->Compare(*Berlin), -1);
}

// A fetched value shown as a plain date-time is the local one.
TEST_F(JexTimeStampTZTest, FetchedValuesBecomeLocalDateTimes) {
    TValueRef V(dtJexTimeStampTZ);
    V->SetAsDateTime(At(2021, 7, 15, 12), "America/New_York");
    uint8_t Slot[12];
    std::memcpy(Slot, V->GetBuffer(), 12);
    TJexTimeStampTZ::ToLocalDateTime(nullptr, SQL_TIMESTAMP_TZ, Slot);
    TDateTime Local;
    std::memcpy(&Local, Slot, sizeof Local);
    EXPECT_EQ(Local, At(2021, 7, 15, 18));
}

// A client without time-zone support refuses instead of dropping or inventing values.
TEST(JexTimeStampTZFirebird3Test, TheFirebird3ClientRefusesClearly) {
    GDSList.Clear();
    GDSList.GetGDS("libfbclient.so.2");
    TValueRef V(dtJexTimeStampTZ);
    EXPECT_EQ(V->GetTimeZoneUtils(), nullptr);
    try {
        V->SetAsString("2021-07-15 12:00 +02:00");
        ADD_FAILURE() << "accepted";
    } catch (const EJexError& E) {
        EXPECT_NE(std::string(E.what()).find("Firebird 4"), std::string::npos) << E.what();
    }
    EXPECT_THROW(V->SetAsDateTime(At(2021, 7, 15), ""), EJexError);
    EXPECT_THROW(V->SetAsLocalDateTime(At(2021, 7, 15)), EJexError);
    EXPECT_TRUE(V->GetIsNull());
    EXPECT_EQ(V->GetAsString(), "");
    // A value that came from elsewhere is not read as zero.
    V->AllocBuffer();
    EXPECT_THROW(V->GetAsString(), EJexError);
    EXPECT_THROW(V->GetAsUTCDateTime(), EJexError);
    V->SetAsString("");
    EXPECT_TRUE(V->GetIsNull());
    GDSList.Clear();
}

} // namespace
} // namespace zemfa
