// ctest-labels: embedded
// NUMERIC(18,4) values beyond a double's 15 digits, read with the default options (the
// field a TFloatField): the record keeps the stored value, so that the row is found
// again by it, its text shows it, and a double that cannot name one value is refused.
#include "components/JexDataSet.h"

#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

class JexExactNumericTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("exactnum.fdb");
        Db->Execute("CREATE TABLE E (N NUMERIC(18,4) NOT NULL PRIMARY KEY, V VARCHAR(10))");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM E");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
    }
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    // The row keyed N opened as the only record, SmartFetch as asked.
    void OpenRow(const std::string& N, bool Smart = false) {
        Db->Execute("INSERT INTO E VALUES (" + N + ", 'old')");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT N, V FROM E WHERE N = " + N);
        Query->SetKeyFields("N");
        Query->SmartFetch().SetEnabled(Smart);
        Query->Open();
    }
    static std::string Server(const std::string& Sql) {
        return Db->QueryValue(Sql).value_or("<none>");
    }

    static EmbeddedDatabase* Db;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexExactNumericTest::Db = nullptr;

const char* const Values[] = {"12345678901234.5678", "922337203685477.5807",
                              "-922337203685477.5808", "99999999999999.9999", "0.0001"};

TEST_F(JexExactNumericTest, RowsAreReadEditedRefreshedAndDeletedByTheirExactValue) {
    for (const bool Smart : {false, true})
        for (const char* N : Values) {
            SCOPED_TRACE(std::string(N) + (Smart ? " SmartFetch" : ""));
            Db->Execute("DELETE FROM E");
            OpenRow(N, Smart);
            ASSERT_EQ(Query->RecordCount(), 1);
            TField* Field = Query->FieldByName("N");
            EXPECT_EQ(Field->DataType(), ftFloat);
            EXPECT_EQ(Field->AsString(), N);
            Query->Edit();
            Query->FieldByName("V")->SetAsString("new");
            Query->Post();
            EXPECT_EQ(Server("SELECT V FROM E"), "new");
            EXPECT_EQ(Server("SELECT N FROM E"), N);
            Db->Execute("UPDATE E SET V = 'elsewhere'");
            Query->RefreshRecord();
            EXPECT_EQ(Query->FieldByName("V")->AsString(), "elsewhere");
            EXPECT_EQ(Field->AsString(), N);
            Query->Delete();
            EXPECT_EQ(Server("SELECT COUNT(*) FROM E"), "0");
        }
}

TEST_F(JexExactNumericTest, ExactTextIsStoredAndAnAmbiguousDoubleIsRefused) {
    OpenRow("1");
    TField* Field = Query->FieldByName("N");
    for (const char* N : Values) {
        SCOPED_TRACE(N);
        Query->Edit();
        Field->SetAsString(N);
        EXPECT_EQ(Field->AsString(), N);
        Query->Post();
        EXPECT_EQ(Server("SELECT N FROM E"), N);
    }
    // A BCD value keeps its digits too, also where only they change and not the double.
    Query->Edit();
    Field->SetAsString("12345678901234.5678");
    Query->Post();
    Query->Edit();
    Field->SetValue(Variant(StrToBcd("12345678901234.5679", TFormatSettings::Invariant())));
    Query->Post();
    EXPECT_EQ(Server("SELECT N FROM E"), "12345678901234.5679");
    // So do a Currency and text given as a variant; more places are rounded as the
    // server rounds them.
    const std::pair<Variant, const char*> Exact[] = {
        {Variant(Currency::FromRaw(INT64_MAX)), "922337203685477.5807"},
        {Variant(Currency::FromRaw(-123456789012345678)), "-12345678901234.5678"},
        {Variant(String("22648047875.03515")), "22648047875.0352"},
        {Variant(String("-83877178611158.18885")), "-83877178611158.1889"}};
    for (const auto& [Value, Stored] : Exact) {
        SCOPED_TRACE(Stored);
        Query->Edit();
        Field->SetValue(Value);
        EXPECT_EQ(Field->AsString(), Stored);
        Query->Post();
        EXPECT_EQ(Server("SELECT N FROM E"), Stored);
    }
    Query->Edit();
    Field->SetAsCurrency(Currency::FromRaw(INT64_MIN));
    Query->Post();
    EXPECT_EQ(Server("SELECT N FROM E"), "-922337203685477.5808");
    Query->Edit();
    Field->SetAsString("12345678901234.5679");
    Query->Post();
    // 99999999999999.9999 as a double is 1E14, as are its neighbours: refused, naming
    // the field and the way to the exact value; the record keeps what it had.
    Query->Edit();
    try {
        Field->SetAsFloat(99999999999999.9999);
        FAIL() << "no exception";
    } catch (const EDatabaseError& E) {
        EXPECT_NE(E.Message().find("'N'"), String::npos) << E.Message();
        EXPECT_NE(E.Message().find("EnableFMTBCD"), String::npos) << E.Message();
        EXPECT_NE(E.Message().find("AsString"), String::npos) << E.Message();
    }
    EXPECT_EQ(Field->AsString(), "12345678901234.5679");
    // A double that tells one value of the scale from its neighbours is taken, rounded to
    // the scale as the server rounds.
    Field->SetAsFloat(0.1 + 0.2);
    Query->Post();
    EXPECT_EQ(Server("SELECT N FROM E"), "0.3000");
    Query->Edit();
    Field->SetAsFloat(1234.5678);
    Query->Post();
    EXPECT_EQ(Server("SELECT N FROM E"), "1234.5678");
    EXPECT_EQ(Field->AsString(), "1234.5678");
}

} // namespace
} // namespace zemfa
