// ctest-labels: embedded
// Comparing TIMESTAMP WITH TIME ZONE field values for sorting and locating, through a
// Firebird 4 client that runs on the embedded engine (tests/fakes/fb4forward.c).
#include "client/FakeClientLib.h"
#include "client/GDSList.h"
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

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::FakeLibPath;

// Values are given up through Release instead of delete, so a TValueRef stands for one reference
// to the object. A null TValueRef never calls this.
struct TReleased {
    void operator()(TJexTimeStampTZ* Value) const { Value->Release(); }
};
using TValueRef = std::unique_ptr<TJexTimeStampTZ, TReleased>;

// The database is made once for the suite, the connection anew for each test. Tests either build
// value objects in memory and compare them through hand-made slots, or insert rows with Fetched
// and compare what Rs read.
class TimeZoneCompareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // New York repeats 01:00 to 02:00 local time on 2024-11-03.
        setenv("TZ", "America/New_York", 1);
        // The zone is set for the whole process and must be in place before local date-times are
        // compared: a TDateTime carries no zone of its own.
        tzset();
        Db = new EmbeddedDatabase("tzcompare.fdb");
        // The engine stores plain octets of a marker length. Through the forwarding client the
        // column arrives as dtJexTimeStampTZ, which the fetched-column test asserts first.
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TS VARCHAR(" +
                    std::to_string(FB4_MARK_TIMESTAMP_TZ) + ") CHARACTER SET OCTETS)");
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
    // Rows from Fetched are never committed, so the rollback leaves T empty and the next test can
    // use the same IDs. Tests that build only objects start no transaction, hence the check.
    void TearDown() override {
        Rs.Close();
        if (Tr.GetInTransaction()) Tr.Rollback();
        Conn.Disconnect();
    }

    // "yyyy-mm-dd rest" with the date in the process's date format.
    static String Text(const std::string& Iso) {
        // Only the date is rewritten. "2024-11-03 01:30 -04:00" gives 2024, 11 and 3, and the tail
        // from position 10, " 01:30 -04:00", is appended with its leading space.
        const TDateTime Date =
            EncodeDate(uint16_t(std::stoi(Iso.substr(0, 4))), uint16_t(std::stoi(Iso.substr(5, 2))),
                       uint16_t(std::stoi(Iso.substr(8, 2))));
        return DateToStr(Date) + Iso.substr(10);
    }
    TValueRef Value(const std::string& Iso) {
        // The reference is owned before the text is parsed, so a text that raises does not leak
        // the object.
        TValueRef V(new TJexTimeStampTZ(&Conn, dtJexTimeStampTZ));
        V->SetAsString(Text(Iso));
        return V;
    }
    // The record's value (a slot holding Record's handle) against the searched one.
    int32_t Compare(TJexTimeStampTZ* Record, const void* ValuePtr, int32_t ValueLen,
                    uint16_t ValueType, TCompareOptions Options = 0) {
        // A local pointer plays the part of a record buffer whose field lies at offset 0. A null
        // Record gives a slot without an object.
        void* Slot = nullptr;
        WriteSlotPtr(&Slot, Record);
        return Rs.InternalCompareFieldValue(ValuePtr, ValueLen, ValueType, &Slot, 0,
                                            dtJexTimeStampTZ, false, false, Options);
    }
    int32_t CompareObjects(TJexTimeStampTZ* Record, TJexTimeStampTZ* Searched,
                           TCompareOptions Options = 0) {
        // An object is searched for through a slot too, so the address of the slot is passed, not
        // the object, and the length is 0.
        void* Slot = nullptr;
        WriteSlotPtr(&Slot, Searched);
        return Compare(Record, &Slot, 0, dtJexTimeStampTZ, Options);
    }

    // Rows 1, 2, ... of T with the values (nullptr: null), fetched into Rs in that order.
    std::vector<void*> Fetched(std::initializer_list<const char*> Values) {
        // The transaction stays open on return: the SELECT sees the uncommitted rows because it
        // runs in the same one.
        Tr.AddConnection(&Conn);
        Tr.StartTransaction();
        int32_t Id = 0;
        for (const char* Text : Values) {
            TGDSCommand Insert;
            Insert.SetConnection(&Conn);
            Insert.SetTransaction(&Tr);
            Insert.SetSQL("INSERT INTO T (ID, TS) VALUES (:ID, :TS)");
            // Parameter types are not set by hand here; they come from describing the statement,
            // so this has to precede Prepare.
            Insert.SetUseDescribeParams(true);
            Insert.Prepare();
            Insert.Params()[0]->SetValue(Variant(++Id));
            TValueRef V(new TJexTimeStampTZ(&Conn, dtJexTimeStampTZ));
            // The loop variable hides the method Text, hence this->. For a nullptr entry the
            // object is left without a value, which is how a null is inserted.
            if (Text != nullptr) V->SetAsString(this->Text(Text));
            Insert.Params()[1]->SetItemObject(0, V.get());
            Insert.Params()[1]->SetIsBound(true);
            Insert.Execute();
        }
        Rs.SetConnection(&Conn);
        Rs.SetTransaction(&Tr);
        Rs.SetSQL("SELECT TS FROM T ORDER BY ID");
        Rs.Open();
        // The pointers lead into records held by Rs, so they are for use only while it stays open.
        std::vector<void*> Records;
        while (Rs.GetNextRecord(nullptr))
            Records.push_back(Rs.GetCurrentRecord());
        return Records;
    }

    static EmbeddedDatabase* Db;
    TGDSConnection Conn;
    TGDSTransaction Tr;
    TGDSRecordSet Rs;
};

EmbeddedDatabase* TimeZoneCompareTest::Db = nullptr;

// The record's value, the searched value's text and the answer: above 0 when the record's
// value sorts after it.
struct TCompareCase {
    const char* Record;
    const char* Searched;
    // Compared exactly, so the answer has to be -1, 0 or 1, not just have the right sign.
    int32_t Expected;
};

TEST_F(TimeZoneCompareTest, ValuesCompareByMomentThenZoneInEveryForm) {
    // The order of the two zone ids is read from the objects rather than assumed. Both values are
    // 09:00 UTC, as Berlin is an hour ahead in January.
    const int32_t BerlinAfterUtc = Value("2024-01-01 10:00 Europe/Berlin")->GetTimeZoneID() >
                                           Value("2024-01-01 09:00 UTC")->GetTimeZoneID()
                                       ? 1
                                       : -1;
    // In the +05:30 and -03:00 pair both sides are 10:00 UTC, so the zone decides again. In the
    // last pair the sides are 05:30 and 06:30 UTC, so the record sorts first.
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
        // The length passed for a wide text counts characters, not bytes.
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
    // 03:59 in New York is 08:59 UTC, a minute before the record's 09:00 UTC, so the record sorts
    // after it.
    const TDateTime Earlier = EncodeDateTime(2024, 1, 1, 3, 59, 0, 0);
    EXPECT_EQ(Compare(Record.get(), &Earlier, sizeof Earlier, dtDateTime), 1);
}

TEST_F(TimeZoneCompareTest, NullsSortFirstUnlessInverted) {
    TValueRef Set = Value("2024-01-01 10:00 UTC");
    // An object that never got a value counts as null.
    TValueRef Null(new TJexTimeStampTZ(&Conn, dtJexTimeStampTZ));
    const TCompareOptions Invert = CompareOptionBit(coInvertNullOrder);
    EXPECT_EQ(CompareObjects(Null.get(), Set.get()), -1);
    EXPECT_EQ(CompareObjects(Set.get(), Null.get()), 1);
    EXPECT_EQ(CompareObjects(Null.get(), Null.get()), 0);
    EXPECT_EQ(CompareObjects(Null.get(), Set.get(), Invert), 1);
    // A slot without an object is null as well.
    EXPECT_EQ(CompareObjects(nullptr, Set.get()), -1);
    // Inversion works from the searched side too: the null now sorts last, so the record that has
    // a value comes before it.
    EXPECT_EQ(CompareObjects(Set.get(), nullptr, Invert), -1);
    const String Searched = Text("2024-01-01 10:00 UTC");
    EXPECT_EQ(Compare(Null.get(), Searched.data(), int32_t(Searched.size()), dtString), -1);
    EXPECT_EQ(Compare(nullptr, Searched.data(), int32_t(Searched.size()), dtString, Invert), 1);
}

TEST_F(TimeZoneCompareTest, FetchedColumnsCompareWithTextsAndEachOther) {
    const std::vector<void*> Rows =
        Fetched({"2024-01-01 10:00 Europe/Berlin", "2024-01-01 09:00 UTC", nullptr,
                 "2024-11-03 01:30 -04:00", "2024-11-03 01:30 -05:00"});
    ASSERT_EQ(Rows.size(), 5u);
    TFieldDesc& Field = Rs.Fields()[0];
    ASSERT_EQ(Field.GetDataType(), dtJexTimeStampTZ);
    // Rows are indexed from 0 while IDs start at 1: index 2 is the null row. The slot lies inside
    // the fetched record, so one row can be the searched value for another.
    const auto Slot = [&](size_t Row) { return Rs.GetFieldSlot(Field, Rows[Row]); };
    const auto CompareRows = [&](size_t Record, size_t Value, TCompareOptions Options = 0) {
        return Rs.CompareFieldValue(Slot(Value), 0, dtJexTimeStampTZ, Field, Rows[Record], Options);
    };
    const auto CompareText = [&](size_t Record, const std::string& Iso) {
        const String Searched = Text(Iso);
        return Rs.CompareFieldValue(Searched.data(), int32_t(Searched.size()), dtString, Field,
                                    Rows[Record], 0);
    };
    // Locating the Berlin text finds row 1 only; row 2 is the same moment in another zone.
    EXPECT_EQ(CompareText(0, "2024-01-01 10:00 Europe/Berlin"), 0);
    EXPECT_NE(CompareText(1, "2024-01-01 10:00 Europe/Berlin"), 0);
    // Only the symmetry is checked, since the zone ids decide the sign; the check above already
    // rules out 0.
    EXPECT_EQ(CompareRows(0, 1), -CompareRows(1, 0));
    // Index 4 is 06:30 UTC and index 3 is 05:30 UTC, though both read 01:30 local time.
    EXPECT_EQ(CompareRows(4, 3), 1);
    EXPECT_EQ(CompareRows(2, 0), -1);
    EXPECT_EQ(CompareRows(2, 2), 0);
    EXPECT_EQ(CompareRows(2, 0, CompareOptionBit(coInvertNullOrder)), 1);
    // A null pointer is a null searched value whatever its type says, so it equals the null row.
    EXPECT_EQ(Rs.CompareFieldValue(nullptr, 0, dtString, Field, Rows[2], 0), 0);
    EXPECT_EQ(Rs.GetFieldValue(Field, Rows[0]).AsString(),
              Value("2024-01-01 10:00 Europe/Berlin")->GetAsString());
    EXPECT_TRUE(VarIsNull(Rs.GetFieldValue(Field, Rows[2])));
}

TEST_F(TimeZoneCompareTest, BadSearchedValuesRaise) {
    TValueRef Record = Value("2024-01-01 10:00 UTC");
    const String Bad = "no time";
    EXPECT_THROW(Compare(Record.get(), Bad.data(), int32_t(Bad.size()), dtString), EConvertError);
    const int32_t Number = 5;
    // A type that cannot be compared with a time stamp raises a different error from a text that
    // cannot be parsed.
    EXPECT_THROW(Compare(Record.get(), &Number, sizeof Number, dtInt32), EDatabaseError);
    // A failed comparison must leave the record's own value as it was.
    EXPECT_EQ(Record->GetAsString(), Value("2024-01-01 10:00 UTC")->GetAsString());
}

} // namespace
} // namespace zemfa
