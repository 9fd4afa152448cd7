// ctest-labels: embedded
// TIME and TIMESTAMP WITH TIME ZONE parameters, output parameters and columns through a
// Firebird 4 client that runs on the embedded engine (tests/fakes/fb4forward.c), as value
// objects and as plain date-times.
#include "client/FakeClientLib.h"
#include "client/GDSList.h"
#include "client/JexError.h"
#include "client/TimeZoneUtils.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexTimeStampTZ.h"
#include "fakes/FakeFB4Types.h"
#include "framework/MemData.h"
#include "framework/MemDataTypes.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::FakeLibPath;
using test::TFakeClientLib;

std::string ZoneMarked(int Length) {
    return "VARCHAR(" + std::to_string(Length) + ") CHARACTER SET OCTETS";
}
const std::string StampTZ = ZoneMarked(FB4_MARK_TIMESTAMP_TZ);
const std::string TimeTZ = ZoneMarked(FB4_MARK_TIME_TZ);

struct TReleased {
    void operator()(TJexTimeStampTZ* Value) const { Value->Release(); }
};
using TValueRef = std::unique_ptr<TJexTimeStampTZ, TReleased>;

struct TValueCase;

class FB4TimeZonesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Plain date-times are read in the machine's zone.
        setenv("TZ", "UTC", 1);
        tzset();
        Db = new EmbeddedDatabase("fb4timezones.fdb");
        Db->Execute("CREATE PROCEDURE ECHO_TS (X " + StampTZ + ") RETURNS (Y " + StampTZ +
                    ") AS BEGIN Y = X; END");
        Db->Execute("CREATE PROCEDURE ECHO_T (X " + TimeTZ + ") RETURNS (Y " + TimeTZ +
                    ") AS BEGIN Y = X; END");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TS " + StampTZ + ", T " +
                    TimeTZ + ")");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void TearDown() override {
        Disconnect();
        if (Fb4) {
            // Later connections find the client as it was.
            Fb4->Function<void (*)(int)>("fake_set_zone_table")(1);
            GDSList.Clear();
        }
    }

    void Connect(bool EnableTZ, const std::string& Library = FakeLibPath("fb4forward")) {
        Conn.SetClientLibrary(Library);
        Conn.SetUsername("SYSDBA");
        Conn.SetDatabase(Db->Path());
        Conn.SetProp(pidEnableJexTimeStampTZ, Variant(EnableTZ));
        Conn.Connect("");
        Tr.AddConnection(&Conn);
        Tr.StartTransaction();
    }
    void Disconnect() {
        if (Tr.GetInTransaction()) Tr.Rollback();
        Conn.Disconnect();
    }
    std::unique_ptr<TGDSCommand> Prepared(const String& SQL) {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(&Conn);
        Command->SetTransaction(&Tr);
        Command->SetSQL(SQL);
        Command->SetUseDescribeParams(true);
        Command->Prepare();
        return Command;
    }

    void RoundTrip(const TValueCase& Case, bool EnableTZ);
    // The fake's client answers as one without a zone table until the test ends.
    void WithoutZoneTable() {
        Fb4 = std::make_unique<TFakeClientLib>("fb4forward");
        Fb4->Function<void (*)(int)>("fake_set_zone_table")(0);
        GDSList.Clear();
    }
    TValueRef MakeShared(uint16_t DataType) {
        return TValueRef(new TJexTimeStampTZ(&Conn, DataType));
    }
    static void BindObject(TParamDesc& Param, TJexTimeStampTZ* Value) {
        Param.SetItemObject(0, Value);
        Param.SetIsBound(true);
    }
    // The text that the engine keeps for the column of row 1.
    String CastText(const String& Column) {
        TGDSRecordSet Rs;
        const String Text =
            ReadColumn(Rs, "CAST(" + Column + " AS VARCHAR(100) CHARACTER SET NONE)").AsString();
        Rs.Close();
        return Text;
    }
    // Row 1 of T's expression; Rs stays open on it.
    Variant ReadColumn(TGDSRecordSet& Rs, const String& Expression) {
        Rs.SetConnection(&Conn);
        Rs.SetTransaction(&Tr);
        Rs.SetSQL("SELECT " + Expression + " FROM T WHERE ID = 1");
        Rs.Open();
        EXPECT_TRUE(Rs.GetNextRecord(nullptr));
        return Rs.GetFieldValue(Rs.Fields()[0], Rs.GetCurrentRecord());
    }
    static TSharedObject* ColumnObject(TGDSRecordSet& Rs) {
        return TSharedObject::FromHandle(
            ReadSlotPtr(Rs.GetFieldSlot(Rs.Fields()[0], Rs.GetCurrentRecord())));
    }

    static EmbeddedDatabase* Db;
    std::unique_ptr<TFakeClientLib> Fb4;
    TGDSConnection Conn;
    TGDSTransaction Tr;
};

EmbeddedDatabase* FB4TimeZonesTest::Db = nullptr;

// Fractions in ten-thousandths of a second.
// A wall-clock time in a zone, the moment it stands for and the wall-clock time that
// comes back: a time skipped or repeated by a daylight-saving change takes the offset in
// force before the change, as the Firebird 4 server reads it.
struct TValueCase {
    const char* Zone;
    TSQLTimeStamp In, Utc, Back;
};
const TValueCase Cases[] = {
    {"UTC",
     {2024, 6, 15, 12, 0, 0, 1234},
     {2024, 6, 15, 12, 0, 0, 1234},
     {2024, 6, 15, 12, 0, 0, 1234}},
    {"+05:30", {2024, 1, 1, 0, 0, 0, 0}, {2023, 12, 31, 18, 30, 0, 0}, {2024, 1, 1, 0, 0, 0, 0}},
    {"-03:00", {1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 3, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}},
    {"+05:30",
     {9999, 12, 31, 23, 59, 59, 9999},
     {9999, 12, 31, 18, 29, 59, 9999},
     {9999, 12, 31, 23, 59, 59, 9999}},
    {"Europe/Berlin",
     {2024, 7, 1, 12, 0, 0, 0},
     {2024, 7, 1, 10, 0, 0, 0},
     {2024, 7, 1, 12, 0, 0, 0}},
    {"Europe/Berlin",
     {2024, 3, 31, 2, 30, 0, 0},
     {2024, 3, 31, 1, 30, 0, 0},
     {2024, 3, 31, 3, 30, 0, 0}},
    {"Europe/Berlin",
     {2024, 10, 27, 2, 30, 0, 0},
     {2024, 10, 27, 0, 30, 0, 0},
     {2024, 10, 27, 2, 30, 0, 0}},
    {"America/New_York",
     {2024, 3, 10, 2, 30, 0, 0},
     {2024, 3, 10, 7, 30, 0, 0},
     {2024, 3, 10, 3, 30, 0, 0}},
    {"America/New_York",
     {2024, 11, 3, 1, 30, 0, 0},
     {2024, 11, 3, 5, 30, 0, 0},
     {2024, 11, 3, 1, 30, 0, 0}},
    {"Australia/Lord_Howe",
     {2024, 10, 6, 2, 15, 0, 0},
     {2024, 10, 5, 15, 45, 0, 0},
     {2024, 10, 6, 2, 45, 0, 0}},
    {"Australia/Lord_Howe",
     {2024, 4, 7, 1, 45, 0, 0},
     {2024, 4, 6, 14, 45, 0, 0},
     {2024, 4, 7, 1, 45, 0, 0}},
    // TIME WITH TIME ZONE (year 0): a region's offset is the one of 2020-01-01.
    {"+05:30", {0, 0, 0, 10, 30, 0, 0}, {0, 0, 0, 5, 0, 0, 0}, {0, 0, 0, 10, 30, 0, 0}},
    {"-03:00",
     {0, 0, 0, 23, 59, 59, 9999},
     {0, 0, 0, 2, 59, 59, 9999},
     {0, 0, 0, 23, 59, 59, 9999}},
    {"UTC", {0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}},
    {"Europe/Berlin", {0, 0, 0, 0, 30, 0, 0}, {0, 0, 0, 23, 30, 0, 0}, {0, 0, 0, 0, 30, 0, 0}},
    {"America/New_York", {0, 0, 0, 12, 0, 0, 0}, {0, 0, 0, 17, 0, 0, 0}, {0, 0, 0, 12, 0, 0, 0}},
    {"Australia/Lord_Howe", {0, 0, 0, 12, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 12, 0, 0, 0}},
};

// The text the fake keeps for a value: the wall-clock time and the zone.
std::string StoredText(const TSQLTimeStamp& T, const char* Zone) {
    char Text[80];
    if (T.Year == 0)
        std::snprintf(Text, sizeof Text, "%02u:%02u:%02u.%04u %s", T.Hour, T.Minute, T.Second,
                      unsigned(T.Fractions), Zone);
    else
        std::snprintf(Text, sizeof Text, "%04d-%02u-%02u %02u:%02u:%02u.%04u %s", T.Year, T.Month,
                      T.Day, T.Hour, T.Minute, T.Second, unsigned(T.Fractions), Zone);
    return Text;
}

// The value's text as the library writes and reads it (the date in the local format).
String ValueText(const TSQLTimeStamp& T, const char* Zone) {
    if (T.Year == 0) return StoredText(T, Zone);
    const std::string Text = StoredText(T, Zone);
    return DateToStr(EncodeDate(uint16_t(T.Year), T.Month, T.Day)) + Text.substr(10);
}

// A date-time holds milliseconds: the moment to the nearest one.
void ExpectMoment(TDateTime Value, const TSQLTimeStamp& Want) {
    const TDateTime Time =
        EncodeTime(Want.Hour, Want.Minute, Want.Second, 0) + Want.Fractions / 864000000.0;
    const TDateTime Expected =
        Want.Year == 0
            ? Time
            : ComposeDateTime(EncodeDate(uint16_t(Want.Year), Want.Month, Want.Day), Time);
    EXPECT_NEAR(Value, Expected, 1.0 / 86400000) << DateTimeToStr(Value);
}

// The case through the input and output parameters of a procedure, a stored row and the
// record set, as value objects or (EnableTZ off) as plain date-times.
void FB4TimeZonesTest::RoundTrip(const TValueCase& Case, bool EnableTZ) {
    SCOPED_TRACE(StoredText(Case.In, Case.Zone) + (EnableTZ ? " objects" : " date-times"));
    const bool Time = Case.In.Year == 0;
    const String Column = Time ? "T" : "TS";
    auto Value = MakeShared(Time ? dtJexTimeTZ : dtJexTimeStampTZ);
    Value->SetAsString(ValueText(Case.In, Case.Zone));
    ExpectMoment(Value->GetAsUTCDateTime(), Case.Utc);
    auto Echo = Prepared("EXECUTE PROCEDURE ECHO_" + Column + "(:X)");
    BindObject(*Echo->Params()[0], Value.get());
    Echo->Execute();
    auto* Out = dynamic_cast<TJexTimeStampTZ*>(Echo->Params()[1]->GetItemObject(0));
    ASSERT_NE(Out, nullptr);
    EXPECT_EQ(Out->GetAsString(), ValueText(Case.Back, Case.Zone));
    ExpectMoment(Out->GetAsUTCDateTime(), Case.Utc);
    // Stored as its wall-clock time and zone, read back as a column.
    auto Insert = Prepared("INSERT INTO T (ID, " + Column + ") VALUES (1, :V)");
    BindObject(*Insert->Params()[0], Value.get());
    Insert->Execute();
    EXPECT_EQ(CastText(Column), StoredText(Case.Back, Case.Zone));
    TGDSRecordSet Rs;
    const Variant Read = ReadColumn(Rs, Column);
    if (EnableTZ) {
        auto* Field = dynamic_cast<TJexTimeStampTZ*>(ColumnObject(Rs));
        ASSERT_NE(Field, nullptr);
        EXPECT_EQ(Field->GetAsString(), ValueText(Case.Back, Case.Zone));
    } else {
        // A plain date-time column is the moment in the machine's zone (UTC here).
        ExpectMoment(Read.AsDateTime(), Case.Utc);
    }
    Rs.Close();
    Prepared("DELETE FROM T")->Execute();
}

TEST_F(FB4TimeZonesTest, ValuesRoundTripThroughCommandAndRecordSet) {
    for (const bool EnableTZ : {true, false}) {
        Connect(EnableTZ);
        ASSERT_TRUE(Conn.IsFB4Server());
        for (const TValueCase& Case : Cases)
            RoundTrip(Case, EnableTZ);
        Disconnect();
    }
}

// A client without a zone table: the connection binds time zones to their extended forms
// and takes zone names and region offsets from the server, here the fake's answers on the
// engine.
TEST_F(FB4TimeZonesTest, WithoutAZoneTableTheServerGivesNamesAndOffsets) {
    WithoutZoneTable();
    Connect(true);
    ASSERT_TRUE(Conn.IsFB4Server());
    TTimeZoneUtils& Utils = *Conn.GDS()->OOApi()->TimeZoneUtils();
    ASSERT_FALSE(Utils.HasLocalTimeZone());
    EXPECT_EQ(Utils.TimeZoneNamesList().Values("65530"), "Europe/Berlin");
    EXPECT_EQ(Utils.TimeZoneNamesList().Values("65531"), "Australia/Lord_Howe");
    struct TOffsetCase {
        const char* Zone;
        TDateTime Utc;
        int32_t Offset;
    };
    const TOffsetCase Offsets[] = {
        {"Europe/Berlin", EncodeDateTime(2024, 3, 31, 0, 59, 59, 0), 60},
        {"Europe/Berlin", EncodeDateTime(2024, 3, 31, 1, 0, 0, 0), 120},
        {"Europe/Berlin", EncodeDateTime(2024, 10, 27, 0, 59, 59, 0), 120},
        {"Europe/Berlin", EncodeDateTime(2024, 10, 27, 1, 0, 0, 0), 60},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 6, 59, 0, 0), -300},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 7, 0, 0, 0), -240},
        {"Australia/Lord_Howe", EncodeDateTime(2024, 10, 5, 15, 29, 0, 0), 630},
        {"Australia/Lord_Howe", EncodeDateTime(2024, 10, 5, 15, 30, 0, 0), 660},
        {"+05:30", EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), 330},
        {"-00:30", EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), -30},
    };
    for (const TOffsetCase& Case : Offsets)
        EXPECT_EQ(Conn.GetEffectiveOffset(Case.Zone, Case.Utc), Case.Offset)
            << Case.Zone << " " << DateTimeToStr(Case.Utc);
    // Values come in their extended forms and convert through these answers.
    auto Echo = Prepared("EXECUTE PROCEDURE ECHO_TS(:X)");
    EXPECT_EQ(Echo->Params()[1]->GetDataType(), dtJexTimeStampTZ);
    for (const TValueCase& Case : Cases)
        RoundTrip(Case, true);
}

// SQL text may name the types; an unknown zone is refused by the server side.
TEST_F(FB4TimeZonesTest, TheTypeNamesInSQLAreTheTimeZoneTypes) {
    Connect(true);
    TGDSRecordSet Rs;
    Rs.SetConnection(&Conn);
    Rs.SetTransaction(&Tr);
    Rs.SetSQL("SELECT CAST(NULL AS TIMESTAMP WITH TIME ZONE) A, CAST(NULL AS TIME "
              "WITH  TIME ZONE) B, CAST(NULL AS TIMESTAMP) C FROM RDB$DATABASE");
    Rs.Open();
    EXPECT_EQ(Rs.Fields()[0].GetDataType(), dtJexTimeStampTZ);
    EXPECT_EQ(Rs.Fields()[1].GetDataType(), dtJexTimeTZ);
    EXPECT_EQ(Rs.Fields()[2].GetDataType(), dtDateTime);
    Rs.Close();
    auto Insert = Prepared("INSERT INTO T (ID, TS) VALUES (1, :V)");
    Insert->Params()[0]->SetDataType(dtString);
    Insert->Params()[0]->SetValue(Variant(String("2024-01-01 10:00:00 Mars/Olympus")));
    EXPECT_THROW(Insert->Execute(), EJexError);
    // Text in the server's own form is read by the server side.
    Insert->Params()[0]->SetValue(Variant(String("2024-01-01 10:00 +05:30")));
    Insert->Execute();
    EXPECT_EQ(CastText("TS"), "2024-01-01 10:00:00.0000 +05:30");
}

// The real Firebird 3 client has no time zones: a time-zone parameter reports that before
// anything reaches the client, whether it holds a value object (null or with a buffer) or
// a null value, and the command stays usable.
TEST_F(FB4TimeZonesTest, TheFirebird3ClientReportsTheMissingTypeForEveryBinding) {
    Connect(true, "libfbclient.so.2");
    ASSERT_FALSE(Conn.IsFB4Server());
    enum TBinding { NullObject, ObjectWithBuffer, NullValue };
    for (const TBinding Binding : {NullObject, ObjectWithBuffer, NullValue}) {
        SCOPED_TRACE(int(Binding));
        auto Command = Prepared("select cast(:P as timestamp) from rdb$database");
        TParamDesc* P = Command->Params()[0];
        P->SetDataType(Binding == NullValue ? dtJexTimeTZEx : dtJexTimeStampTZ);
        auto Value = MakeShared(dtJexTimeStampTZ);
        if (Binding == ObjectWithBuffer) Value->AllocBuffer();
        if (Binding == NullValue)
            P->SetValue(Null());
        else
            BindObject(*P, Value.get());
        try {
            Command->Execute();
            ADD_FAILURE() << "no error";
        } catch (const EJexError& E) {
            EXPECT_NE(E.Message().find("Firebird 4"), String::npos) << E.Message();
        }
        P->SetDataType(dtDateTime);
        P->SetItemObject(0, nullptr);
        P->SetValue(VarFromDateTime(EncodeDate(2024, 1, 1)));
        EXPECT_NO_THROW(Command->Execute());
    }
}

} // namespace
} // namespace zemfa
