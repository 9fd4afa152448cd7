// ctest-labels: embedded
// Comparing TIMESTAMP WITH TIME ZONE field values for sorting and locating, through a
// Firebird 4 client that runs on the embedded engine (tests/fakes/fb4forward.c).
#include "client/FakeClientLib.h"
#include "client/GDSList.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSRecordSet.h"
#include "clientapi/JexDataTypes.h"
#include "clientapi/JexProps.h"
#include "clientapi/JexTimeStampTZ.h"
#include "framework/MemData.h"
#include "framework/MemDataTypes.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::FakeLibPath;

struct TReleased {
    void operator()(TJexTimeStampTZ* Value) const { Value->Release(); }
};
using TValueRef = std::unique_ptr<TJexTimeStampTZ, TReleased>;

class TimeZoneCompareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // New York repeats 01:00 to 02:00 local time on 2024-11-03.
        setenv("TZ", "America/New_York", 1);
        tzset();
        Db = new EmbeddedDatabase("tzcompare.fdb");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
        GDSList.Clear();
    }
    void SetUp() override {
        Conn.SetClientLibrary(FakeLibPath("fb4forward"));
        Conn.SetUsername("SYSDBA");
        Conn.SetDatabase(Db->Path());
        Conn.SetProp(pidEnableJexTimeStampTZ, Variant(true));
        Conn.Connect("");
    }
    void TearDown() override { Conn.Disconnect(); }

    // "yyyy-mm-dd rest" with the date in the process's date format.
    static String Text(const std::string& Iso) {
        const TDateTime Date =
            EncodeDate(uint16_t(std::stoi(Iso.substr(0, 4))), uint16_t(std::stoi(Iso.substr(5, 2))),
                       uint16_t(std::stoi(Iso.substr(8, 2))));
        return DateToStr(Date) + Iso.substr(10);
    }
    TValueRef Value(const std::string& Iso) {
        TValueRef V(new TJexTimeStampTZ(&Conn, dtJexTimeStampTZ));
        V->SetAsString(Text(Iso));
        return V;
    }
    // The record's value (a slot holding Record's handle) against the searched one.
    int32_t Compare(TJexTimeStampTZ* Record, const void* ValuePtr, int32_t ValueLen,
                    uint16_t ValueType, TCompareOptions Options = 0) {
        void* Slot = nullptr;
        WriteSlotPtr(&Slot, Record);
        return Rs.InternalCompareFieldValue(ValuePtr, ValueLen, ValueType, &Slot, 0,
                                            dtJexTimeStampTZ, false, false, Options);
    }
    int32_t CompareObjects(TJexTimeStampTZ* Record, TJexTimeStampTZ* Searched,
                           TCompareOptions Options = 0) {
        void* Slot = nullptr;
        WriteSlotPtr(&Slot, Searched);
        return Compare(Record, &Slot, 0, dtJexTimeStampTZ, Options);
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Conn;
    TGDSRecordSet Rs;
};

EmbeddedDatabase* TimeZoneCompareTest::Db = nullptr;

// The record's value, the searched value's text and the answer: above 0 when the record's
// value sorts after it.
struct TCompareCase {
    const char* Record;
    const char* Searched;
    int32_t Expected;
};

TEST_F(TimeZoneCompareTest, ValuesCompareByMomentThenZoneInEveryForm) {
    const int32_t BerlinAfterUtc = Value("2024-01-01 10:00 Europe/Berlin")->GetTimeZoneID() >
                                           Value("2024-01-01 09:00 UTC")->GetTimeZoneID()
                                       ? 1
                                       : -1;
    const TCompareCase Cases[] = {
        {"2024-01-01 10:00 Europe/Berlin", "2024-01-01 10:00 Europe/Berlin", 0},
        {"2024-01-01 10:00 Europe/Berlin", "2024-01-01 09:59:59 Europe/Berlin", 1},
        {"2024-01-01 10:00 Europe/Berlin", "2024-01-01 10:00:00.0001 Europe/Berlin", -1},
        // The same moment in another zone: the zone ids decide.
        {"2024-01-01 10:00 Europe/Berlin", "2024-01-01 09:00 UTC", BerlinAfterUtc},
        {"2024-01-01 15:30 +05:30", "2024-01-01 07:00 -03:00", 1},
        // 01:30 local time twice: an hour apart, not equal.
        {"2024-11-03 06:30 UTC", "2024-11-03 05:30 UTC", 1},
        {"2024-11-03 01:30 -04:00", "2024-11-03 01:30 -05:00", -1},
    };
    for (const TCompareCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Record) + " / " + Case.Searched);
        TValueRef Record = Value(Case.Record), SearchedValue = Value(Case.Searched);
        EXPECT_EQ(CompareObjects(Record.get(), SearchedValue.get()), Case.Expected);
        const String Searched8 = Text(Case.Searched);
        EXPECT_EQ(Compare(Record.get(), Searched8.data(), int32_t(Searched8.size()), dtString),
                  Case.Expected);
        const WideString Wide = Variant(Searched8).AsWideString();
        EXPECT_EQ(Compare(Record.get(), Wide.data(), int32_t(Wide.size()), dtWideString),
                  Case.Expected);
    }
}

TEST_F(TimeZoneCompareTest, LocalDateTimesCompareAsTheMomentTheyStandFor) {
    TValueRef Record = Value("2024-01-01 10:00 Europe/Berlin");
    // 04:00 in New York is 09:00 UTC, the record's moment; a minute later sorts after it.
    const TDateTime Later = EncodeDateTime(2024, 1, 1, 4, 1, 0, 0);
    EXPECT_EQ(Compare(Record.get(), &Later, sizeof Later, dtDateTime), -1);
    const TDateTime Earlier = EncodeDateTime(2024, 1, 1, 3, 59, 0, 0);
    EXPECT_EQ(Compare(Record.get(), &Earlier, sizeof Earlier, dtDateTime), 1);
}

TEST_F(TimeZoneCompareTest, NullsSortFirstUnlessInverted) {
    TValueRef Set = Value("2024-01-01 10:00 UTC");
    TValueRef Null(new TJexTimeStampTZ(&Conn, dtJexTimeStampTZ));
    const TCompareOptions Invert = CompareOptionBit(coInvertNullOrder);
    EXPECT_EQ(CompareObjects(Null.get(), Set.get()), -1);
    EXPECT_EQ(CompareObjects(Set.get(), Null.get()), 1);
    EXPECT_EQ(CompareObjects(Null.get(), Null.get()), 0);
    EXPECT_EQ(CompareObjects(Null.get(), Set.get(), Invert), 1);
    // A slot without an object is null as well.
    EXPECT_EQ(CompareObjects(nullptr, Set.get()), -1);
    EXPECT_EQ(CompareObjects(Set.get(), nullptr, Invert), -1);
    const String Searched = Text("2024-01-01 10:00 UTC");
    EXPECT_EQ(Compare(Null.get(), Searched.data(), int32_t(Searched.size()), dtString), -1);
    EXPECT_EQ(Compare(nullptr, Searched.data(), int32_t(Searched.size()), dtString, Invert), 1);
}

TEST_F(TimeZoneCompareTest, BadSearchedValuesRaise) {
    TValueRef Record = Value("2024-01-01 10:00 UTC");
    const String Bad = "no time";
    EXPECT_THROW(Compare(Record.get(), Bad.data(), int32_t(Bad.size()), dtString), EConvertError);
    const int32_t Number = 5;
    EXPECT_THROW(Compare(Record.get(), &Number, sizeof Number, dtInt32), EDatabaseError);
    EXPECT_EQ(Record->GetAsString(), Value("2024-01-01 10:00 UTC")->GetAsString());
}

} // namespace
} // namespace zemfa
