// ctest-labels: embedded
// Values at the ends of their types' ranges go through a dataset post unchanged: a row
// read with the default field mapping and posted back as a new row stores what the
// table held, or the post raises and stores nothing.
#include "components/JexDataSet.h"

#include "components/Jex.h"

#include "rtl/DateUtils.h"
#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexDataSetValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("values.fdb");
        Db->Execute("CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, N152 NUMERIC(15,2), "
                    "N184 NUMERIC(18,4), N189 NUMERIC(18,9), D180 DECIMAL(18,0), "
                    "D92 DECIMAL(9,2), T TIME, TS TIMESTAMP)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM V");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    static std::string Value(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<null>");
    }
    // Reads row 1 and appends its values as row 2.
    void CopyRowOneToTwo() {
        Query->SetText("SELECT ID, N152, N184, N189, D180, D92, T, TS FROM V ORDER BY ID");
        Query->Open();
        std::vector<Variant> Values;
        for (int32_t I = 0; I < Query->Fields().Count(); ++I)
            Values.push_back(Query->Fields()[I]->Value());
        Query->Append();
        Query->Fields()[0]->SetAsInteger(2);
        for (int32_t I = 1; I < Query->Fields().Count(); ++I)
            Query->Fields()[I]->SetValue(Values[I]);
        Query->Post();
        Connection->DefaultTransaction()->Commit();
    }
    static std::string Row(int Id) {
        return Value("SELECT N152 || '|' || N184 || '|' || N189 || '|' || D180 || '|' || D92 "
                     "|| '|' || COALESCE(CAST(T AS VARCHAR(20)), '-') || '|' || "
                     "COALESCE(CAST(TS AS VARCHAR(30)), '-') FROM V WHERE ID = " +
                     std::to_string(Id));
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexDataSetValuesTest::Db = nullptr;

struct TScaledCase {
    const char* Column;
    const char* Stored;
    // What a post of the value as read stores; null: setting the double is refused.
    const char* Posted;
};

// Read as doubles (the default mapping), the values keep 15 digits: a double that stands
// for several values of the column (beside the end of its range, or with more digits) is
// refused when set, instead of storing a rounded or wrapped number.
const TScaledCase DoubleCases[] = {
    {"N152", "92233720368547758.07", nullptr},
    {"N152", "-92233720368547758.08", nullptr},
    {"N152", "9999999999999.99", "9999999999999.99"},
    {"N152", "-9999999999999.99", "-9999999999999.99"},
    {"N152", "92233720368547.75", nullptr},
    {"N184", "922337203685477.5807", nullptr},
    {"N184", "-922337203685477.5808", nullptr},
    {"N184", "99999999999.9999", "99999999999.9999"},
    {"N184", "-99999999999.9999", "-99999999999.9999"},
    {"N184", "922337203685.4775", nullptr},
    {"N189", "9223372036.854775807", nullptr},
    {"N189", "-9223372036.854775808", nullptr},
    {"N189", "999999.999999999", "999999.999999999"},
    {"N189", "-999999.999999999", "-999999.999999999"},
    {"D180", "9223372036854775807", "9223372036854775807"},
    {"D180", "-9223372036854775808", "-9223372036854775808"},
    {"D92", "21474836.47", "21474836.47"},
    {"D92", "-21474836.48", "-21474836.48"},
};

TEST_F(JexDataSetValuesTest, ScaledNumbersAreStoredExactlyOrRefusedNeverWrapped) {
    for (const TScaledCase& Case : DoubleCases) {
        const std::string Column = Case.Column;
        SCOPED_TRACE(Column + " = " + Case.Stored);
        SetUp();
        Db->Execute("INSERT INTO V (ID, " + Column + ") VALUES (1, " + Case.Stored + ")");
        Query->SetText("SELECT ID, " + Column + " FROM V ORDER BY ID");
        Query->Open();
        const Variant Read = Query->FieldByName(Column)->Value();
        Query->Append();
        Query->FieldByName("ID")->SetAsInteger(2);
        if (Case.Posted == nullptr) {
            // A double that stands for several values of the column is refused when set.
            try {
                Query->FieldByName(Column)->SetValue(Read);
                Query->Post();
                ADD_FAILURE() << "posted";
            } catch (const Exception& E) {
                EXPECT_NE(E.Message().find("field '" + Column + "' has more digits than a double"),
                          std::string::npos)
                    << E.Message();
            }
            Query->Cancel();
        } else {
            Query->FieldByName(Column)->SetValue(Read);
            Query->Post();
        }
        Connection->DefaultTransaction()->Commit();
        EXPECT_EQ(Value("SELECT LIST(" + Column + ") FROM V WHERE ID = 2"),
                  Case.Posted != nullptr ? Case.Posted : "<null>");
        EXPECT_EQ(Value("SELECT COUNT(*) FROM V"), Case.Posted != nullptr ? "2" : "1");
        TearDown();
    }
}

// With FMTBCD fields nothing goes through a double: the very ends post back exactly.
TEST_F(JexDataSetValuesTest, ScaledNumbersReadAsFMTBcdPostBackExactly) {
    const char* Rows[] = {
        "92233720368547758.07, 922337203685477.5807, 9223372036.854775807, "
        "9223372036854775807, 21474836.47",
        "-92233720368547758.08, -922337203685477.5808, -9223372036.854775808, "
        "-9223372036854775808, -21474836.48",
    };
    for (const char* Values : Rows) {
        SCOPED_TRACE(Values);
        SetUp();
        Connection->Options().SetEnableFMTBCD(true);
        Db->Execute(std::string("INSERT INTO V (ID, N152, N184, N189, D180, D92) VALUES (1, ") +
                    Values + ")");
        CopyRowOneToTwo();
        EXPECT_EQ(Row(2), Row(1));
        TearDown();
    }
}

// 23:59:59.9999 stays in its day; ten-thousandths are kept.
TEST_F(JexDataSetValuesTest, TimesKeepTenThousandthsAndNeverWrapToMidnight) {
    const char* Times[] = {"23:59:59.9999", "12:34:56.7891", "00:00:00.0001", "00:00:00.0000",
                           "23:59:59.9995"};
    for (const char* Time : Times) {
        SCOPED_TRACE(Time);
        SetUp();
        Db->Execute(std::string("INSERT INTO V (ID, N152, N184, N189, D180, D92, T, TS) VALUES "
                                "(1, 0, 0, 0, 0, 0, '") +
                    Time + "', '2024-02-29 " + Time + "')");
        CopyRowOneToTwo();
        EXPECT_EQ(Row(2), Row(1));
        TearDown();
    }
}

// Text of a date-time is cut to the precision it shows, never rounded into the next
// second, day or month.
TEST_F(JexDataSetValuesTest, DateTimeTextNeverRoundsIntoTheNextSecondOrDay) {
    struct Case {
        const char* Stored;
        const char* Stamp;
        const char* Time;
        const char* Milliseconds;
    };
    const Case Cases[] = {
        {"1900-02-28 23:59:59.9999", "02/28/1900 23:59:59", "23:59:59", "1900-02-28 23:59:59.999"},
        {"1899-12-29 23:59:59.9999", "12/29/1899 23:59:59", "23:59:59", "1899-12-29 23:59:59.999"},
        {"9999-12-31 23:59:59.9999", "12/31/9999 23:59:59", "23:59:59", "9999-12-31 23:59:59.999"},
        {"2024-01-31 12:34:56.7896", "01/31/2024 12:34:56", "12:34:56", "2024-01-31 12:34:56.789"},
        {"2024-01-31 00:00:00.0001", "01/31/2024", "00:00:00", "2024-01-31 00:00:00.000"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Stored);
        SetUp();
        const std::string Stored = C.Stored;
        Db->Execute("INSERT INTO V (ID, T, TS) VALUES (1, '" + Stored.substr(11) + "', '" + Stored +
                    "')");
        Query->SetText("SELECT T, TS FROM V");
        Query->Open();
        EXPECT_EQ(Query->FieldByName("TS")->AsString(), C.Stamp);
        EXPECT_EQ(Query->FieldByName("T")->AsString(), C.Time);
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Query->FieldByName("TS")->AsDateTime()),
                  C.Milliseconds);
        EXPECT_EQ(FormatDateTime("ddddd", Query->FieldByName("TS")->AsDateTime()),
                  std::string(C.Stamp).substr(0, 10));
        TearDown();
    }
}

// Time stamps before 1899-12-30 are negative date-times with the time of day as the
// absolute value of the fraction: they read and post back as they were.
TEST_F(JexDataSetValuesTest, TimeStampsBeforeTheEpochOfDateTimesPostBackUnchanged) {
    const char* Stamps[] = {"0001-01-01 15:15:00.0000", "0001-01-01 00:00:00.0000",
                            "1899-12-29 06:00:00.0000", "1899-12-29 23:59:59.9999",
                            "1000-06-15 12:00:00.1234", "9999-12-31 23:59:59.9999"};
    for (const char* Stamp : Stamps) {
        SCOPED_TRACE(Stamp);
        SetUp();
        Db->Execute(std::string("INSERT INTO V (ID, N152, N184, N189, D180, D92, TS) VALUES "
                                "(1, 0, 0, 0, 0, 0, '") +
                    Stamp + "')");
        CopyRowOneToTwo();
        EXPECT_EQ(Row(2), Row(1));
        TearDown();
    }
}

} // namespace
} // namespace zemfa
