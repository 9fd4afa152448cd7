// ctest-labels: embedded
// One prepared command executed again and again with only its values changed (the
// executions that rewrite only the values), and with its parameters changed in between:
// every row is stored exactly as a single execution would store it.
#include "clientapi/GDSCommand.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

constexpr const char* InsertSQL =
    "INSERT INTO R (ID, I, BI, D, N, S, W, C, TS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

struct TMode {
    const char* Name;
    const char* Charset;
    bool Unicode;
    uint32_t CodePage; // the system code page of 8-bit text
};

void PrintTo(const TMode& Mode, std::ostream* Out) {
    *Out << Mode.Name;
}

// A row's values (a null variant for NULL) and the condition its stored row meets.
struct TRowCase {
    Variant I, BI, D, N, S, W, C, TS;
    const char* Condition;
};

std::vector<TRowCase> Rows() {
    const Variant None = Null();
    const Variant Stamp = VarFromDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 30, 250));
    return {
        {Variant(int32_t{1}), Variant(int64_t{-2}), Variant(0.5), Variant(Currency(12.3456)),
         Variant("h\xC3\xA9llo"), Variant("caf\xC3\xA9"), Variant("ab"), Stamp,
         "I = 1 AND BI = -2 AND D = 0.5 AND N = 12.3456 AND S = 'h\xC3\xA9llo' AND "
         "W = 'caf\xC3\xA9' AND C = 'ab' AND TS = TIMESTAMP '2024-02-29 13:45:30.2500'"},
        // Every value null, then values again: no null flag or text length stays behind.
        {None, None, None, None, None, None, None, None,
         "I IS NULL AND BI IS NULL AND D IS NULL AND N IS NULL AND S IS NULL AND W IS NULL "
         "AND C IS NULL AND TS IS NULL"},
        {Variant(int32_t{INT32_MIN}), Variant(int64_t{INT64_MAX}), Variant(-1.5e10),
         Variant(Currency(-0.0001)), Variant(""), Variant("\xC3\xA9"), Variant("abcd"),
         VarFromDateTime(EncodeDate(1, 1, 1)),
         "I = -2147483648 AND BI = 9223372036854775807 AND D = -1.5e10 AND N = -0.0001 AND "
         "S = '' AND W = '\xC3\xA9' AND C = 'abcd' AND TS = TIMESTAMP '0001-01-01 00:00:00'"},
        // Longer text than before, and text given as a number.
        {Variant("77"), Variant(int64_t{0}), Variant(int32_t{3}), Variant(Currency(0.0)),
         Variant(String(40, 'x')), Variant("na\xC3\xAFve"), Variant("z"), Stamp,
         "I = 77 AND BI = 0 AND D = 3 AND N = 0 AND S = LPAD('', 40, 'x') AND "
         "W = 'na\xC3\xAFve' AND C = 'z'"},
        {Variant(int32_t{5}), None, Variant(0.25), None, Variant("short"), None, Variant("q"), None,
         "I = 5 AND BI IS NULL AND D = 0.25 AND N IS NULL AND S = 'short' AND W IS NULL AND "
         "C = 'q' AND TS IS NULL"},
    };
}

class GDSCommandRebindTest : public ::testing::TestWithParam<TMode> {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("rebind.fdb");
        Db->Execute("CREATE TABLE R (ID INTEGER, I INTEGER, BI BIGINT, D DOUBLE PRECISION, "
                    "N NUMERIC(18,4), S VARCHAR(40) CHARACTER SET UTF8, "
                    "W VARCHAR(10) CHARACTER SET WIN1252, C CHAR(4) CHARACTER SET UTF8, "
                    "TS TIMESTAMP)");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        Db->Execute("DELETE FROM R");
        OldCodePage = TEncoding::DefaultCodePage();
        if (GetParam().CodePage != 0) TEncoding::SetDefaultCodePage(GetParam().CodePage);
        Connection.SetUsername("SYSDBA");
        Connection.SetDatabase(Db->Path());
        Connection.SetCharset(GetParam().Charset);
        Connection.SetUseUnicode(GetParam().Unicode);
        Connection.Connect("");
        Transaction.AddConnection(&Connection);
        Transaction.StartTransaction();
        Command.SetConnection(&Connection);
        Command.SetTransaction(&Transaction);
        Command.SetScanParams(false);
        Command.SetSQL(InsertSQL);
        const uint16_t Types[] = {dtInt32,  dtInt32,  dtInt64,     dtFloat,   dtBCD,
                                  dtString, dtString, dtFixedChar, dtDateTime};
        for (const uint16_t Type : Types) {
            TParamDesc* Param = Command.AddParam();
            Param->SetParamType(pdInput);
            Param->SetDataType(Type);
        }
        Command.Params()[5]->SetSize(40);
        Command.Params()[6]->SetSize(10);
        Command.Params()[7]->SetSize(4);
        Command.Prepare();
    }
    void TearDown() override {
        Command.Close();
        if (Transaction.GetInTransaction()) Transaction.Rollback();
        Connection.Disconnect();
        TEncoding::SetDefaultCodePage(OldCodePage);
    }

    void Execute(int32_t Id, const TRowCase& Row) {
        const Variant* Values[] = {&Row.I, &Row.BI, &Row.D, &Row.N,
                                   &Row.S, &Row.W,  &Row.C, &Row.TS};
        Command.Params()[0]->SetValue(Variant(Id));
        for (int32_t K = 0; K < 8; ++K)
            Command.Params()[K + 1]->SetValue(*Values[K]);
        Command.Execute();
    }
    int32_t Matches(const String& Condition) {
        TGDSCommand Update;
        Update.SetConnection(&Connection);
        Update.SetTransaction(&Transaction);
        Update.SetSQL("UPDATE R SET ID = ID WHERE " + Condition);
        Update.Execute();
        return Update.GetRowsUpdated();
    }

    static EmbeddedDatabase* Db;
    uint32_t OldCodePage = 0;
    TGDSConnection Connection;
    TGDSTransaction Transaction;
    TGDSCommand Command;
};

EmbeddedDatabase* GDSCommandRebindTest::Db = nullptr;

TEST_P(GDSCommandRebindTest, RowsOfChangingValuesAreStoredExactly) {
    const std::vector<TRowCase> Cases = Rows();
    for (int32_t Round = 0; Round < 2; ++Round)
        for (size_t K = 0; K < Cases.size(); ++K)
            Execute(static_cast<int32_t>(Round * 100 + K), Cases[K]);
    for (int32_t Round = 0; Round < 2; ++Round)
        for (size_t K = 0; K < Cases.size(); ++K) {
            SCOPED_TRACE(Cases[K].Condition);
            EXPECT_EQ(
                Matches("ID = " + std::to_string(Round * 100 + K) + " AND " + Cases[K].Condition),
                1);
        }
}

TEST_P(GDSCommandRebindTest, ParametersChangedBetweenExecutionsAreBoundAgain) {
    const TRowCase Row = Rows()[0];
    Execute(1, Row);
    // Another kind of value for the same column.
    Command.Params()[1]->SetDataType(dtString);
    Execute(2, {Variant("42"), Row.BI, Row.D, Row.N, Row.S, Row.W, Row.C, Row.TS, ""});
    Command.Params()[1]->SetDataType(dtInt32);
    // A text too long for its column is the server's error; the command stays usable.
    EXPECT_THROW(Execute(3, {Row.I, Row.BI, Row.D, Row.N, Variant(String(41, 'y')), Row.W, Row.C,
                             Row.TS, ""}),
                 EDatabaseError);
    // A size that cuts nothing off lets a longer value through the same item size rules.
    Command.Params()[5]->SetSize(0);
    Execute(4, {Row.I, Row.BI, Row.D, Row.N, Variant(String(40, 'y')), Row.W, Row.C, Row.TS, ""});
    // A parameter without a value is left out of the binding, and the statement refused.
    Command.Params()[2]->SetIsBound(false);
    EXPECT_THROW(Command.Execute(), Exception);
    EXPECT_EQ(Matches(String("ID = 1 AND ") + Row.Condition), 1);
    EXPECT_EQ(Matches("ID = 2 AND I = 42"), 1);
    EXPECT_EQ(Matches("ID = 3"), 0);
    EXPECT_EQ(Matches("ID = 4 AND S = LPAD('', 40, 'y')"), 1);
}

TEST_P(GDSCommandRebindTest, AReplacedParameterIsBoundAgain) {
    const TRowCase Row = Rows()[0];
    Execute(1, Row);
    // The new descriptor may take the old one's memory; its own description counts.
    Command.Params().Delete(8);
    TParamDesc* Stamp = Command.AddParam();
    Stamp->SetParamType(pdInput);
    Stamp->SetDataType(dtString);
    Stamp->SetSize(30);
    Execute(2,
            {Row.I, Row.BI, Row.D, Row.N, Row.S, Row.W, Row.C, Variant("2001-02-03 04:05:06"), ""});
    EXPECT_EQ(Matches("ID = 2 AND TS = TIMESTAMP '2001-02-03 04:05:06'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, GDSCommandRebindTest,
                         ::testing::Values(TMode{"Utf8Text", "UTF8", false, 0},
                                           TMode{"Unicode", "UTF8", true, 0},
                                           TMode{"Win1252Text", "WIN1252", false, 1252}),
                         [](const auto& Info) { return String(Info.param.Name); });

} // namespace
} // namespace zemfa
