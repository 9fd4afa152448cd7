// ctest-labels: embedded
// A connection registered with the time-zone utilities for region offsets unregisters
// itself when it disconnects, loses its library or is destroyed, so that a conversion
// afterwards reports the missing connection instead of calling a connection that is gone.
#include "clientapi/GDSConnection.h"

#include "client/FakeClientLib.h"
#include "client/GDSList.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::TFakeClientLib;

class TimeZoneConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Db = new EmbeddedDatabase("tzconn.fdb"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }

    // Utilities of a Firebird 4 client without a zone table, the server's list filled.
    TTimeZoneUtils& Utils() {
        FFake.Function<void (*)(int)>("fake_set_zone_table")(0);
        if (!FGDS) FGDS = std::make_unique<TGDS>(FFake.Path());
        TTimeZoneUtils& U = *FGDS->OOApi()->TimeZoneUtils();
        if (!U.TimeZoneNamesInitialized()) {
            U.TimeZoneNamesList().Add("65530=Europe/Berlin");
            U.SetTimeZoneNamesInitialized(true);
        }
        return U;
    }

    static std::unique_ptr<TGDSConnection> NewConnection() {
        auto C = std::make_unique<TGDSConnection>();
        C->SetUsername("SYSDBA");
        C->SetDatabase(Db->Path());
        return C;
    }

    static EmbeddedDatabase* Db;
    TFakeClientLib FFake{"fakefb4"};
    std::unique_ptr<TGDS> FGDS;
};

EmbeddedDatabase* TimeZoneConnectionTest::Db = nullptr;

TEST_F(TimeZoneConnectionTest, ADestroyedConnectionIsNeverAskedAgain) {
    TTimeZoneUtils& U = Utils();
    auto C = NewConnection();
    C->RegisterForTimeZone(U);
    EXPECT_EQ(U.ConnectionForTimeZone(), C.get());
    C.reset();
    EXPECT_EQ(U.ConnectionForTimeZone(), nullptr);
    uint8_t Buffer[12] = {};
    EXPECT_THROW(U.SetAsDateTimeTimeStampTZ(Buffer, EncodeDate(2021, 7, 1), "Europe/Berlin"),
                 EJexError);
    EXPECT_THROW(U.GetEffectiveOffset(EncodeDate(2021, 7, 1), "Europe/Berlin", false), EJexError);
}

TEST_F(TimeZoneConnectionTest, DisconnectingUnregistersAndTheEarlierConnectionAnswers) {
    TTimeZoneUtils& U = Utils();
    auto First = NewConnection();
    auto Second = NewConnection();
    First->Connect("");
    Second->Connect("");
    First->RegisterForTimeZone(U);
    Second->RegisterForTimeZone(U);
    EXPECT_EQ(U.ConnectionForTimeZone(), Second.get());
    Second->Disconnect();
    EXPECT_EQ(U.ConnectionForTimeZone(), First.get());
    // Registering again does not list a connection twice.
    First->RegisterForTimeZone(U);
    First->Disconnect();
    EXPECT_EQ(U.ConnectionForTimeZone(), nullptr);
    // A detached connection answers 0 without asking the server.
    EXPECT_EQ(First->GetEffectiveOffset("Europe/Berlin", EncodeDate(2021, 7, 1)), 0);
}

TEST_F(TimeZoneConnectionTest, AFirebird3ServerRegistersNothing) {
    auto C = NewConnection();
    C->Connect("");
    ASSERT_FALSE(C->IsFB4Server());
    TTimeZoneUtils& U = Utils();
    EXPECT_EQ(U.ConnectionForTimeZone(), nullptr);
    EXPECT_EQ(C->GetOffsetRecordSet(), nullptr);
}

} // namespace
} // namespace zemfa
