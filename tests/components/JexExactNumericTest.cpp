// ctest-labels: embedded
// NUMERIC(18,4) values beyond a double's 15 digits, read with the default options (the
// field a TFloatField): the record keeps the stored value, so that the row is found
// again by it, its text shows it, and a double that cannot name one value is refused.
// The text of every scale and storage, in a field and in an output parameter, is the
// server's.
#include "components/JexDataSet.h"

#include "components/Jex.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include "support/RawClient.h"

#include <gtest/gtest.h>

#include <random>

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

// A NUMERIC or DECIMAL column of Digits digits and Scale decimals.
struct TScaledColumn {
    std::string Name;
    int32_t Digits;
    int32_t Scale;
};

// Every scale of the three storages: NUMERIC(4,s) in 16 bits, DECIMAL(9,s) in 32,
// NUMERIC(18,s) in 64.
std::vector<TScaledColumn> ScaledColumns() {
    std::vector<TScaledColumn> Columns;
    for (const int32_t Digits : {4, 9, 18})
        for (int32_t Scale = 1; Scale <= Digits; ++Scale)
            Columns.push_back(
                {"C" + std::to_string(Digits) + "_" + std::to_string(Scale), Digits, Scale});
    return Columns;
}

// Units of 10^-Scale as the decimal text of their value.
std::string UnitsText(int64_t Units, int32_t Scale) {
    std::string Digits = std::to_string(Units < 0 ? -Units : Units);
    if (Digits.size() <= size_t(Scale)) Digits.insert(0, size_t(Scale) + 1 - Digits.size(), '0');
    Digits.insert(Digits.size() - size_t(Scale), ".");
    return (Units < 0 ? "-" : "") + Digits;
}

TEST_F(JexExactNumericTest, TextOfEveryScaleIsTheServers) {
    // Values whose last place is not zero (the server's text then pads no zeros): the
    // smallest, small ones, each end of the precision, a power of ten past 10^15 and
    // generated ones.
    const std::vector<TScaledColumn> Columns = ScaledColumns();
    std::mt19937_64 Random(78);
    std::vector<std::vector<int64_t>> Rows(9);
    for (const TScaledColumn& Column : Columns) {
        int64_t Largest = 1;
        for (int32_t I = 0; I < Column.Digits; ++I)
            Largest *= 10;
        Largest -= 1;
        const int64_t Generated = int64_t(Random() % uint64_t(Largest / 10)) * 10 + 7;
        const std::vector<int64_t> Units = {1,
                                            9,
                                            -99,
                                            12345 % Largest,
                                            Largest,
                                            -Largest,
                                            (Largest + 1) / 10 + 1,
                                            Generated,
                                            -Generated / 100 * 10 - 3};
        for (size_t R = 0; R < Rows.size(); ++R)
            Rows[R].push_back(Units[R]);
    }
    // The table, and a procedure that returns a row's values as output parameters.
    std::string Table = "CREATE TABLE S (ID INTEGER NOT NULL PRIMARY KEY";
    std::string Returns, Names, Into, Joined;
    for (const TScaledColumn& Column : Columns) {
        const std::string Type = (Column.Digits == 9 ? " DECIMAL(" : " NUMERIC(") +
                                 std::to_string(Column.Digits) + "," +
                                 std::to_string(Column.Scale) + ")";
        const std::string Comma = Names.empty() ? "" : ", ";
        Table += ", " + Column.Name + Type;
        Returns += Comma + Column.Name + Type;
        Names += Comma + Column.Name;
        Into += Comma + ":" + Column.Name;
        Joined += (Joined.empty() ? "" : " || '|' || ") + Column.Name;
    }
    Db->Execute(Table + ")");
    Db->Execute("CREATE PROCEDURE ROW_OF_S (ID INTEGER) RETURNS (" + Returns +
                ") AS BEGIN SELECT " + Names + " FROM S WHERE ID = :ID INTO " + Into + "; END");
    for (size_t R = 0; R < Rows.size(); ++R) {
        std::string Values = std::to_string(R);
        for (size_t C = 0; C < Columns.size(); ++C)
            Values += ", " + UnitsText(Rows[R][C], Columns[C].Scale);
        Db->Execute("INSERT INTO S VALUES (" + Values + ")");
    }
    Query = test::QueryOn(*Connection);
    Query->SetText("SELECT * FROM S ORDER BY ID");
    Query->Open();
    auto Procedure = MakeComponent<TJexSQL>();
    Procedure->SetConnection(Connection.get());
    Procedure->SetText("EXECUTE PROCEDURE ROW_OF_S(:ID)");
    for (const TScaledColumn& Column : Columns)
        Procedure->Params().CreateParam(ftUnknown, Column.Name, ptOutput);
    test::RawAttachment Server(Db->Path());
    for (size_t R = 0; R < Rows.size(); ++R, Query->Next()) {
        std::string Texts =
            Server.QueryValue("SELECT " + Joined + " FROM S WHERE ID = " + std::to_string(R))
                .value_or("");
        Procedure->ParamByName("ID")->SetAsInteger(static_cast<int32_t>(R));
        Procedure->Execute();
        for (const TScaledColumn& Column : Columns) {
            const size_t Bar = Texts.find('|');
            const std::string Text = Texts.substr(0, Bar);
            Texts.erase(0, Bar == std::string::npos ? Texts.size() : Bar + 1);
            EXPECT_EQ(Query->FieldByName(Column.Name)->AsString(), Text) << Column.Name;
            // A parameter holds a double: its text is the stored value where the double
            // names it.
            const int64_t Units = Rows[R][size_t(&Column - Columns.data())];
            if (Units > -(int64_t{1} << 53) && Units < int64_t{1} << 53) {
                EXPECT_EQ(Procedure->ParamByName(Column.Name)->AsString(), Text) << Column.Name;
            }
        }
    }
}

} // namespace
} // namespace zemfa
