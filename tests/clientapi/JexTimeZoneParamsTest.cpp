// ctest-labels: embedded
// Time-zone parameter values: converted by a fake Firebird 4 client's time-zone calls, or
// bound as value objects; on the real Firebird 3 client and server the same paths report
// that time zones are not available.
#include "clientapi/JexTimeZoneParams.h"

#include "client/FakeClientLib.h"
#include "client/GDSList.h"
#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexParamDesc.h"
#include "clientapi/JexTimeStampTZ.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::TFakeClientLib;

TDateTime ZoneAt(int Y, int Mo, int D, int H = 0, int Mi = 0) {
    return EncodeDate(uint16_t(Y), uint16_t(Mo), uint16_t(D)) +
           EncodeTime(uint16_t(H), uint16_t(Mi), 0, 0);
}

class JexTimeZoneParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "America/New_York", 1);
        tzset();
        // An attachment made elsewhere: the fake is only asked for time-zone conversions.
        FConnection.SetClientLibrary(FFake.Path());
        FConnection.SetDatabaseHandle(5);
        FCommand.SetConnection(&FConnection);
        FParam.SetDataType(dtJexTimeStampTZ);
        FParam.SetParamType(pdInput);
    }
    void TearDown() override {
        FConnection.SetDatabaseHandle(0);
        // Later connections without a library name must not find the fake.
        GDSList.Clear();
        unsetenv("TZ");
        tzset();
    }
    TTimeZoneUtils& Utils() { return *FConnection.GDS()->OOApi()->TimeZoneUtils(); }
    // The UTC moment bound for a value.
    TDateTime Bound(const Variant& Value) {
        FParam.SetValue(Value);
        uint8_t Item[12] = {};
        void* Data = BindTimeZoneParam(FCommand, FParam, 0, FParam.GetValue(), Item);
        EXPECT_EQ(Data, Item);
        return Utils().GetAsUTCDateTimeTimeStampTZ(Item);
    }

    TFakeClientLib FFake{"fakefb4"};
    TGDSConnection FConnection;
    TGDSCommand FCommand;
    TJexParamDesc FParam;
};

TEST_F(JexTimeZoneParamsTest, ValuesAreConvertedWithTheirZoneOrTheLocalOffset) {
    // A date-time and an SQL time stamp are local: New York is four hours behind UTC in July.
    EXPECT_EQ(Bound(VarFromDateTime(ZoneAt(2021, 7, 15, 12))), ZoneAt(2021, 7, 15, 16));
    EXPECT_EQ(Bound(Variant(TSQLTimeStamp{2021, 7, 15, 12, 0, 0, 0})), ZoneAt(2021, 7, 15, 16));
    // Text keeps the zone it names, and is local without one.
    EXPECT_EQ(Bound(Variant(DateToStr(ZoneAt(2021, 7, 15)) + " 12:00 Europe/Berlin")),
              ZoneAt(2021, 7, 15, 10));
    EXPECT_EQ(Bound(Variant(DateToStr(ZoneAt(2021, 7, 15)) + " 12:00")), ZoneAt(2021, 7, 15, 16));
    // A record with an offset carries its own.
    EXPECT_EQ(Bound(Variant(TSQLTimeStampOffset{2021, 7, 15, 12, 0, 0, 0, 5, 30})),
              ZoneAt(2021, 7, 15, 6, 30));
    FParam.SetValue(Variant("not a time"));
    uint8_t Item[12] = {};
    EXPECT_THROW(BindTimeZoneParam(FCommand, FParam, 0, FParam.GetValue(), Item), EConvertError);
}

TEST_F(JexTimeZoneParamsTest, ValueObjectsAreBoundInPlaceAndReadBack) {
    auto* Object = new TJexTimeStampTZ(&FConnection, dtJexTimeStampTZ);
    Object->SetAsDateTime(ZoneAt(2021, 7, 15, 12), "+02:00");
    FParam.SetItemObject(0, Object);
    uint8_t Item[12] = {};
    EXPECT_EQ(BindTimeZoneParam(FCommand, FParam, 0, FParam.GetValue(), Item),
              Object->GetTZValue());
    EXPECT_FALSE(FParam.GetItemNull(0));
    // A null object is a null input.
    Object->SetIsNull(true);
    EXPECT_TRUE(FParam.GetItemNull(0));
    EXPECT_EQ(BindTimeZoneParam(FCommand, FParam, 0, FParam.GetValue(), Item), nullptr);
    // An output value lands in the item's object, made when there is none.
    TJexParamDesc Out;
    Out.SetDataType(dtJexTimeTZ);
    Out.SetParamType(pdOutput);
    uint8_t Written[8] = {};
    Utils().SetAsStringTimeTZ(Written, "10:30 -03:00");
    ReadOutTimeZoneParam(FCommand, Out, 0, Written);
    auto* Made = dynamic_cast<TJexTimeStampTZ*>(Out.GetItemObject(0));
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->GetConnection(), &FConnection);
    EXPECT_EQ(Made->GetAsString(), "10:30:00.0000 -03:00");
    EXPECT_FALSE(Out.GetItemNull(0));
    Object->Release();
}

// On Firebird 3 a time-zone parameter reports the missing support; nothing is sent.
TEST(JexTimeZoneParamsFirebird3Test, AFirebird3ConnectionReportsTheMissingType) {
    EmbeddedDatabase Db("tzparams.fdb");
    TGDSConnection Connection;
    Connection.SetClientLibrary("libfbclient.so.2");
    Connection.SetUsername("SYSDBA");
    Connection.SetDatabase(Db.Path());
    Connection.Connect("");
    TGDSTransaction Transaction;
    Transaction.AddConnection(&Connection);
    Transaction.StartTransaction();
    TGDSCommand Command;
    Command.SetConnection(&Connection);
    Command.SetTransaction(&Transaction);
    Command.SetSQL("select cast(:P as timestamp) from rdb$database");
    Command.Prepare();
    TParamDesc* P = Command.Params().FindParam("P");
    ASSERT_NE(P, nullptr);
    P->SetDataType(dtJexTimeStampTZ);
    P->SetValue(VarFromDateTime(ZoneAt(2021, 7, 15, 12)));
    try {
        Command.Execute();
        ADD_FAILURE() << "no error";
    } catch (const EJexError& E) {
        EXPECT_NE(E.Message().find("Firebird 4"), String::npos) << E.Message();
    }
    // The command and the connection stay usable.
    P->SetDataType(dtDateTime);
    try {
        Command.Execute();
    } catch (const Exception& E) {
        ADD_FAILURE() << E.ClassName() << ": " << E.Message();
    }
    Command.Unprepare();
    Transaction.Commit();
    Connection.Disconnect();
}

} // namespace
} // namespace zemfa
