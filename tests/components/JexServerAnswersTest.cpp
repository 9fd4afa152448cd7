// ctest-labels: embedded
// A dataset's own filters and aggregates give the answer the server's WHERE and
// aggregate functions give on the same rows: case-insensitive text as the UNICODE_CI
// collation compares it, BIGINT and NUMERIC values exactly, overflow raised.
#include "components/JexDataSet.h"

#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexServerAnswersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("answers.fdb");
        Db->Execute("CREATE TABLE X (ID INTEGER NOT NULL PRIMARY KEY, B BIGINT, "
                    "N NUMERIC(18,4), S VARCHAR(30) CHARACTER SET UTF8 COLLATE UNICODE_CI)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM X");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, B, N, S FROM X ORDER BY ID");
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    static void Insert(const std::vector<std::string>& Rows) {
        Db->Execute("DELETE FROM X");
        int Id = 0;
        for (const std::string& Row : Rows)
            Db->Execute("INSERT INTO X (ID, " + Row.substr(0, Row.find(':')) + ") VALUES (" +
                        std::to_string(++Id) + ", " + Row.substr(Row.find(':') + 1) + ")");
    }
    // The ids the server's WHERE selects, as "1,2".
    static std::string ServerIds(const std::string& Condition) {
        return Db
            ->QueryValue("SELECT LIST(ID, ',') FROM (SELECT ID FROM X WHERE " + Condition +
                         " ORDER BY ID)")
            .value_or("");
    }
    std::string FilteredIds(const std::string& Condition, TFilterOptions Options) {
        Query->SetFilter(Condition);
        Query->SetFilterOptions(Options);
        Query->SetFiltered(true);
        std::string Ids;
        for (Query->First(); !Query->Eof(); Query->Next())
            Ids += (Ids.empty() ? "" : ",") + Query->FieldByName("ID")->AsString();
        return Ids;
    }
    Variant Aggregate(const std::string& Expression) {
        TAggregate* Result = Query->Aggregates().Add();
        Result->SetExpression(Expression);
        Result->SetActive(true);
        Query->SetAggregatesActive(true);
        return Result->Value();
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexServerAnswersTest::Db = nullptr;

TEST_F(JexServerAnswersTest, CaseInsensitiveFiltersSelectTheRowsOfTheUnicodeCICollation) {
    Insert({"S:'straße'", "S:'STRASSE'", "S:'Strasse'", "S:'ﬁ'", "S:'Fi'", "S:'Éclair'",
            "S:'eclair'", "S:'ＡＢ'", "S:'ab'", "S:'Ǆ'", "S:'b'", "S:'Zebra'"});
    Query->Open();
    for (const char* Condition :
         {"S = 'STRASSE'", "S = 'STRAẞE'",  "S LIKE 'stra_e'", "S LIKE 'stra__e'", "S LIKE '_'",
          "S LIKE '_I'",   "S LIKE 'FI'",   "S = 'FI'",        "S LIKE 'STRA%'",   "S LIKE '%SSE'",
          "S LIKE '%ß%'",  "S = 'ÉCLAIR'",  "S = 'ECLAIR'",    "S LIKE 'é%'",      "S = 'AB'",
          "S LIKE 'a_'",   "S LIKE 'ａ%'",  "S LIKE 'ǆ'",      "S = 'ǆ'",          "S < 'b'",
          "S >= 'Eclair'", "S <> 'strasse'"}) {
        SCOPED_TRACE(Condition);
        EXPECT_EQ(FilteredIds(Condition, foCaseInsensitive), ServerIds(Condition));
    }
}

TEST_F(JexServerAnswersTest, FiltersCompareBigintsAndNumericsExactly) {
    Insert({"B, N:9223372036854775807, 922337203685477.5807",
            "B, N:9223372036854775806, 922337203685477.5806",
            "B, N:9007199254740993, 900719925474.0993", "B, N:9007199254740992, 900719925474.0992",
            "B, N:-9223372036854775808, -922337203685477.5808"});
    for (const bool Fmt : {false, true}) {
        SCOPED_TRACE(Fmt ? "FMTBCD" : "double");
        Query->Close();
        Connection->Options().SetEnableFMTBCD(Fmt);
        // As a double, N's largest values do not read at all.
        Query->SetText(Fmt ? "SELECT ID, B, N FROM X ORDER BY ID"
                           : "SELECT ID, B FROM X ORDER BY ID");
        Query->Open();
        std::vector<const char*> Conditions = {
            "B = 9223372036854775807",  "B > 9223372036854775806", "B = 9007199254740993",
            "B < -9223372036854775807", "B >= 9007199254740992",   "B = -9223372036854775808"};
        if (Fmt)
            for (const char* More :
                 {"N = 922337203685477.5807", "N > 922337203685477.5806", "N = 900719925474.0993",
                  "N <= -922337203685477.5808", "N > 900719925474.0992"})
                Conditions.push_back(More);
        for (const char* Condition : Conditions) {
            SCOPED_TRACE(Condition);
            EXPECT_EQ(FilteredIds(Condition, 0), ServerIds(Condition));
        }
        // The server refuses a literal beyond 64 bits; so does the filter.
        for (const char* Refused : {"B < 9223372036854775808", "N < 922337203685477.58080"}) {
            SCOPED_TRACE(Refused);
            EXPECT_THROW(Db->Execute(std::string("SELECT ID FROM X WHERE ") + Refused),
                         std::exception);
            EXPECT_THROW(Query->SetFilter(Refused), EDatabaseError);
        }
        Query->SetFiltered(false);
    }
}

TEST_F(JexServerAnswersTest, AggregatesSumAndCompareBigintsAndNumericsExactly) {
    const struct {
        std::vector<std::string> Rows;
        const char* Expression;
        const char* Value; // null: the overflow the server raises
    } Cases[] = {
        {{"B:9223372036854775806", "B:9223372036854775807"}, "MAX(B)", "9223372036854775807"},
        {{"B:9223372036854775807", "B:9223372036854775806"}, "MAX(B)", "9223372036854775807"},
        {{"B:9223372036854775807", "B:9223372036854775806"}, "MIN(B)", "9223372036854775806"},
        {{"B:9223372036854775806", "B:9223372036854775807"}, "MIN(B)", "9223372036854775806"},
        {{"B:9007199254740993", "B:9007199254740992"}, "MAX(B)", "9007199254740993"},
        {{"B:9007199254740992", "B:9007199254740993"}, "MAX(B)", "9007199254740993"},
        {{"N:922337203685477.5807", "N:-922337203685477.5808"}, "SUM(N)", "-0.0001"},
        {{"N:922337203685477.5807", "N:922337203685477.5806"}, "SUM(N)", nullptr},
        {{"N:900719925474.0993", "N:0.0001"}, "MAX(N) + MIN(N)", "900719925474.0994"},
        {{"N:900719925474.0993", "N:0.0001"}, "MAX(N)", "900719925474.0993"},
        {{"N:-922337203685477.5808"}, "SUM(-N)", nullptr},
        {{"B:9223372036854775807", "B:9223372036854775807"}, "AVG(B)", nullptr},
        {{"B:-9223372036854775808"}, "SUM(-B)", nullptr},
        {{"B:9223372036854775807", "B:-1"}, "SUM(B) - 1", "9223372036854775805"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expression);
        SetUp();
        Connection->Options().SetEnableFMTBCD(true);
        Insert(Case.Rows);
        Query->Open();
        if (Case.Value == nullptr) {
            EXPECT_THROW(Db->QueryValue(std::string("SELECT ") + Case.Expression + " FROM X"),
                         std::exception);
            EXPECT_THROW(Aggregate(Case.Expression), EDatabaseError);
        } else {
            EXPECT_EQ(VarToStr(Aggregate(Case.Expression)), Case.Value);
        }
        TearDown();
    }
}

} // namespace
} // namespace zemfa
