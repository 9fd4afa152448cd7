// ctest-labels: embedded
// One prepared command executed again and again with only its values changed (the
// executions that rewrite only the values), and with its parameters changed in between:
// every row is stored exactly as a single execution would store it. A generated table
// of rows (every kind, nulls, other kinds than the parameter's, text on both sides of
// its described shape) checks each stored row against the server's own conversion.
#include "clientapi/GDSCommand.h"

#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexParamDesc.h"
#include "rtl/DateUtils.h"
#include "rtl/Encoding.h"

#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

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

// ---- Generated rows ----

using TRandom = std::mt19937_64;

uint64_t Below(TRandom& Random, uint64_t Count) {
    return Random() % Count;
}

int64_t Between(TRandom& Random, int64_t Low, int64_t High) {
    // In unsigned arithmetic: the span may pass the signed range.
    const uint64_t Span = static_cast<uint64_t>(High) - static_cast<uint64_t>(Low);
    return static_cast<int64_t>(static_cast<uint64_t>(Low) + Below(Random, Span + 1));
}

// A double of varied magnitude below Limit, either sign.
double RandomDouble(TRandom& Random, double Limit) {
    const double Unit = std::ldexp(static_cast<double>(Random() >> 11), -53);
    const double Value = Unit * Limit / std::pow(10.0, static_cast<double>(Below(Random, 12)));
    return Below(Random, 2) == 0 ? Value : -Value;
}

// Digits that read back as the same double, as text.
String DoubleLiteral(double Value) {
    char Text[40];
    std::snprintf(Text, sizeof(Text), "%.17g", Value);
    return Text;
}

// The double exactly, as the server computes it: its integer mantissa scaled by a power
// of two (the server's reading of a double literal may miss the last bit).
String ExactDouble(double Value) {
    int Exponent = 0;
    const auto Mantissa = static_cast<int64_t>(std::ldexp(std::frexp(Value, &Exponent), 53));
    return "(CAST(" + std::to_string(Mantissa) + " AS DOUBLE PRECISION) * POWER(2e0, " +
           std::to_string(Exponent - 53) + "))";
}

String DecimalLiteral(int64_t Units, int32_t Scale) {
    const bool Negative = Units < 0;
    String Digits = std::to_string(Negative ? -static_cast<uint64_t>(Units) : Units);
    if (Digits.size() <= static_cast<size_t>(Scale))
        Digits.insert(0, static_cast<size_t>(Scale) + 1 - Digits.size(), '0');
    Digits.insert(Digits.size() - static_cast<size_t>(Scale), ".");
    return Negative ? "-" + Digits : Digits;
}

String Quoted(const String& Text) {
    String Result = "'";
    for (const char C : Text)
        Result += C == '\'' ? String("''") : String(1, C);
    return Result + "'";
}

String Cast(const String& Literal, const char* Type) {
    return "CAST(" + Literal + " AS " + Type + ")";
}

// Text of Chars characters, single-byte ones and, as often as the text's own mix says,
// characters of two and three bytes (all of them in WIN1252).
String RandomText(TRandom& Random, int32_t Chars) {
    static const char* const Wide[] = {"\xC3\xA9", "\xC3\xAF", "\xE2\x82\xAC"};
    static const char Narrow[] = "abcXYZ09 '";
    const uint64_t WidePercent = std::array<uint64_t, 3>{0, 15, 60}[Below(Random, 3)];
    String Text;
    for (int32_t K = 0; K < Chars; ++K)
        Text += Below(Random, 100) < WidePercent ? String(Wide[Below(Random, 3)])
                                                 : String(1, Narrow[Below(Random, 10)]);
    return Text;
}

// A stamp's text as the server writes it, to the millisecond.
String StampText(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute,
                 uint16_t Second, uint16_t Milli) {
    char Text[64];
    std::snprintf(Text, sizeof(Text), "%04u-%02u-%02u %02u:%02u:%02u.%03u", Year, Month, Day, Hour,
                  Minute, Second, Milli);
    return Text;
}

// One column's value: what its parameter is set to, and the condition the stored column
// meets, in the server's terms.
struct TGenerated {
    Variant Value;
    String Condition;
};

// Text for a column of the SQL Type holding Chars characters: empty, full, near the
// column's length or blanks past it (which go unstored), in any mix of byte lengths; or
// a number as text.
TGenerated TextValue(TRandom& Random, const char* Column, const char* Type, int32_t Chars) {
    Variant Value;
    String Literal;
    switch (Below(Random, 8)) {
    case 0: {
        const int64_t Number = Between(Random, -999, 9999);
        Value = Variant(Number);
        Literal = std::to_string(Number);
        break;
    }
    case 1:
        Value = Variant(String());
        Literal = "''";
        break;
    case 2: {
        const String Text = RandomText(Random, Chars) + String(Below(Random, 4), ' ');
        Value = Variant(Text);
        Literal = Quoted(Text);
        break;
    }
    default: {
        const auto Length = static_cast<int32_t>(Between(Random, std::max(Chars - 3, 0), Chars));
        const String Text = RandomText(Random, Below(Random, 2) == 0 ? Length : Chars / 2);
        Value = Variant(Text);
        Literal = Quoted(Text);
        break;
    }
    }
    const String Expected = Cast(Literal, Type);
    const String Name(Column);
    return {Value, "(" + Name + " = " + Expected + " AND OCTET_LENGTH(" + Name +
                       ") = OCTET_LENGTH(" + Expected + "))"};
}

TGenerated NumberValue(const char* Column, Variant Value, const String& Expected) {
    return {std::move(Value), String(Column) + " = " + Expected};
}

// Text and a double set into a column of the SQL Type, which the server converts.
TGenerated TextInto(const char* Column, const String& Text, const char* Type) {
    return NumberValue(Column, Variant(Text), Cast(Quoted(Text), Type));
}
TGenerated DoubleInto(const char* Column, double Number, const char* Type) {
    return NumberValue(Column, Variant(Number), Cast(ExactDouble(Number), Type));
}

// The columns I, BI, D, N, S, W, C, TS of one row; a column is null one time in eight.
std::vector<TGenerated> GeneratedRow(TRandom& Random) {
    std::vector<TGenerated> Row;
    const auto Null = [&](const char* Column) {
        if (Below(Random, 8) != 0) return false;
        Row.push_back({zemfa::Null(), String(Column) + " IS NULL"});
        return true;
    };
    if (!Null("I")) {
        switch (Below(Random, 6)) {
        case 0: {
            const String Text = std::to_string(Between(Random, -99999, 99999)) + "." +
                                std::to_string(Below(Random, 1000));
            Row.push_back(TextInto("I", Text, "INTEGER"));
            break;
        }
        case 1:
            Row.push_back(DoubleInto("I", RandomDouble(Random, 2e9), "INTEGER"));
            break;
        case 2: {
            const int64_t Units = Between(Random, -20000000000000, 20000000000000);
            Row.push_back(NumberValue("I", Variant(Currency::FromRaw(Units)),
                                      Cast(DecimalLiteral(Units, 4), "INTEGER")));
            break;
        }
        default: {
            const auto Number = static_cast<int32_t>(Random());
            Row.push_back(NumberValue("I", Variant(Number), std::to_string(Number)));
        }
        }
    }
    if (!Null("BI")) {
        switch (Below(Random, 5)) {
        case 0:
            Row.push_back(
                TextInto("BI", std::to_string(static_cast<int64_t>(Random() >> 1)), "BIGINT"));
            break;
        case 1:
            Row.push_back(DoubleInto("BI", RandomDouble(Random, 9e18), "BIGINT"));
            break;
        default: {
            const int64_t Number = Between(Random, -INT64_MAX, INT64_MAX);
            Row.push_back(NumberValue("BI", Variant(Number), std::to_string(Number)));
        }
        }
    }
    if (!Null("D")) {
        switch (Below(Random, 5)) {
        case 0: {
            const int64_t Number = Between(Random, -(int64_t{1} << 62), int64_t{1} << 62);
            Row.push_back(NumberValue("D", Variant(Number),
                                      Cast(std::to_string(Number), "DOUBLE PRECISION")));
            break;
        }
        case 1:
            Row.push_back(
                TextInto("D", DoubleLiteral(RandomDouble(Random, 1e300)), "DOUBLE PRECISION"));
            break;
        default: {
            const double Number = RandomDouble(Random, 1e20);
            Row.push_back(NumberValue("D", Variant(Number), ExactDouble(Number)));
        }
        }
    }
    if (!Null("N")) {
        switch (Below(Random, 6)) {
        case 0: {
            const int64_t Number = Between(Random, -999999999999, 999999999999);
            Row.push_back(NumberValue("N", Variant(Number), std::to_string(Number)));
            break;
        }
        case 1:
            Row.push_back(DoubleInto("N", RandomDouble(Random, 1e12), "NUMERIC(18,4)"));
            break;
        case 2:
            Row.push_back(TextInto("N",
                                   DecimalLiteral(Between(Random, -999999999999, 999999999999), 6),
                                   "NUMERIC(18,4)"));
            break;
        default: {
            const int64_t Units = Between(Random, -99999999999999999, 99999999999999999);
            Row.push_back(
                NumberValue("N", Variant(Currency::FromRaw(Units)), DecimalLiteral(Units, 4)));
        }
        }
    }
    if (!Null("S")) Row.push_back(TextValue(Random, "S", "VARCHAR(40) CHARACTER SET UTF8", 40));
    if (!Null("W")) Row.push_back(TextValue(Random, "W", "VARCHAR(10) CHARACTER SET WIN1252", 10));
    if (!Null("C")) Row.push_back(TextValue(Random, "C", "CHAR(4) CHARACTER SET UTF8", 4));
    if (!Null("TS")) {
        const auto Year = static_cast<uint16_t>(Between(Random, 1, 9999));
        const auto Month = static_cast<uint16_t>(Between(Random, 1, 12));
        const auto Day = static_cast<uint16_t>(Between(Random, 1, 28));
        const auto Hour = static_cast<uint16_t>(Below(Random, 24));
        const auto Minute = static_cast<uint16_t>(Below(Random, 60));
        const auto Second = static_cast<uint16_t>(Below(Random, 60));
        const auto Milli = static_cast<uint16_t>(Below(Random, 1000));
        const String Text = StampText(Year, Month, Day, Hour, Minute, Second, Milli);
        if (Below(Random, 4) == 0)
            Row.push_back(TextInto("TS", Text, "TIMESTAMP"));
        else
            Row.push_back(NumberValue(
                "TS",
                VarFromDateTime(EncodeDateTime(Year, Month, Day, Hour, Minute, Second, Milli)),
                "TIMESTAMP " + Quoted(Text)));
    }
    return Row;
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

TEST_P(GDSCommandRebindTest, ADescriptorMadeEarlierTakesADeletedOnesPlace) {
    auto Earlier = std::make_unique<TJexParamDesc>();
    Earlier->SetParamType(pdInput);
    Earlier->SetDataType(dtString);
    Earlier->SetSize(30);
    const TRowCase Row = Rows()[0];
    Execute(1, Row);
    Execute(2, Row);
    // No descriptor is made or described anew: the list itself changed.
    Command.Params().Delete(8);
    Command.Params().Add(std::move(Earlier));
    Execute(3,
            {Row.I, Row.BI, Row.D, Row.N, Row.S, Row.W, Row.C, Variant("2001-02-03 04:05:06"), ""});
    EXPECT_EQ(Matches("ID = 3 AND TS = TIMESTAMP '2001-02-03 04:05:06'"), 1);
}

// Rows of random values, nulls and values of other kinds, all through the one prepared
// command; each stored row is compared with the server's reading of what was given.
TEST_P(GDSCommandRebindTest, GeneratedRowsAreStoredAsTheServerConvertsThem) {
    constexpr uint64_t Seed = 20241218;
    constexpr int32_t RowCount = 300;
    std::printf("generated rows: seed %llu\n", static_cast<unsigned long long>(Seed));
    SCOPED_TRACE("seed " + std::to_string(Seed));
    TRandom Random(Seed);
    std::vector<std::vector<TGenerated>> Rows;
    for (int32_t Id = 0; Id < RowCount; ++Id) {
        Rows.push_back(GeneratedRow(Random));
        Command.Params()[0]->SetValue(Variant(Id));
        for (size_t K = 0; K < Rows.back().size(); ++K)
            Command.Params()[static_cast<int32_t>(K) + 1]->SetValue(Rows.back()[K].Value);
        Command.Execute();
    }
    for (int32_t Id = 0; Id < RowCount; ++Id) {
        const String Row = "ID = " + std::to_string(Id);
        String All = Row;
        for (const TGenerated& Column : Rows[static_cast<size_t>(Id)])
            All += " AND " + Column.Condition;
        if (Matches(All) == 1) continue;
        for (const TGenerated& Column : Rows[static_cast<size_t>(Id)])
            EXPECT_EQ(Matches(Row + " AND " + Column.Condition), 1)
                << "row " << Id << ": " << Column.Condition;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GDSCommandRebindTest,
                         ::testing::Values(TMode{"Utf8Text", "UTF8", false, 0},
                                           TMode{"Unicode", "UTF8", true, 0},
                                           TMode{"Win1252Text", "WIN1252", false, 1252}),
                         [](const auto& Info) { return String(Info.param.Name); });

} // namespace
} // namespace zemfa
