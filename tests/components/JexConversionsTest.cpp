// ctest-labels: embedded
// Every road that converts a value in the client stores what the server stores for the
// same input, or raises the server's error. A generated table of texts for every column
// type (halves and places beyond the scale, each end of the range and one past it, signs,
// blanks, empty text, exponents, hexadecimal, the server's date forms and words,
// fractions of seconds, text longer than its column by blanks or by more) goes through
// the server's own conversion (a text parameter, cast to a wide VARCHAR for a text
// column; text over a UTF8 and a single-byte connection) and through a described
// command, its batch, the bulk loader and a dataset field (as text, as a text variant,
// and as the BCD and FMTBCD fields of those options); a table of doubles goes the same
// roads against a double parameter. What each road stored is compared byte for byte
// with the server's row; a refusal with the server's message.
#include "components/JexConnection.h"
#include "components/JexDataSet.h"

#include "clientapi/GDSCommand.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSLoader.h"
#include "clientapi/GDSTransaction.h"
#include "clientapi/JexProps.h"
#include "rtl/DateUtils.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;

enum TKind { kExact, kFloat, kDate, kTime, kStamp, kBool, kText };

struct TColumn {
    const char* Name;
    const char* Type;
    TKind Kind;
    int32_t Bits = 0;  // integer storage of an exact column
    int32_t Scale = 0; // its decimals
    // The character set of the connection its values go through.
    const char* Charset = "UTF8";
};

constexpr size_t TextLength = 4;

const std::vector<TColumn> Columns = {
    {"SI", "SMALLINT", kExact, 16, 0},
    {"I", "INTEGER", kExact, 32, 0},
    {"BI", "BIGINT", kExact, 64, 0},
    {"N41", "NUMERIC(4,1)", kExact, 16, 1},
    {"N42", "NUMERIC(4,2)", kExact, 16, 2},
    {"N43", "NUMERIC(4,3)", kExact, 16, 3},
    {"N92", "DECIMAL(9,2)", kExact, 32, 2},
    {"N93", "DECIMAL(9,3)", kExact, 32, 3},
    {"N94", "NUMERIC(9,4)", kExact, 32, 4},
    {"N180", "NUMERIC(18,0)", kExact, 64, 0},
    {"N182", "NUMERIC(18,2)", kExact, 64, 2},
    {"N183", "NUMERIC(18,3)", kExact, 64, 3},
    {"N184", "NUMERIC(18,4)", kExact, 64, 4},
    {"D", "DOUBLE PRECISION", kFloat},
    {"F", "FLOAT", kFloat},
    {"DT", "DATE", kDate},
    {"TM", "TIME", kTime},
    {"TS", "TIMESTAMP", kStamp},
    {"B", "BOOLEAN", kBool},
    // Text in the connection's set (UTF8), in others (single-byte, NONE), and the CHAR and
    // OCTETS columns, whose excess is refused or padded on rules of their own; all of
    // TextLength characters.
    {"VU", "VARCHAR(4) CHARACTER SET UTF8", kText},
    {"VW", "VARCHAR(4) CHARACTER SET WIN1252", kText},
    {"VN", "VARCHAR(4) CHARACTER SET NONE", kText},
    {"CU", "CHAR(4) CHARACTER SET UTF8", kText},
    {"CW", "CHAR(4) CHARACTER SET WIN1252", kText},
    {"VO", "VARCHAR(4) CHARACTER SET OCTETS", kText},
    {"CO", "CHAR(4) CHARACTER SET OCTETS", kText},
    // Over a single-byte connection: a column of its set and one of UTF8.
    {"SW", "VARCHAR(4) CHARACTER SET WIN1252", kText, 0, 0, "WIN1252"},
    {"SU", "VARCHAR(4) CHARACTER SET UTF8", kText, 0, 0, "WIN1252"},
};

// ---- The generated tables ----

String Digits(std::mt19937& Random, int32_t Count) {
    String Text;
    for (int32_t I = 0; I < Count; ++I)
        Text += static_cast<char>('0' + Random() % 10);
    return Text;
}

// The largest units of an exact column's storage as text at its scale, negated when
// asked, plus Past units beyond it.
String LimitText(const TColumn& Column, bool Negative, int32_t Past) {
    const uint64_t Highest = Column.Bits == 16 ? 32767 : Column.Bits == 32 ? 2147483647 : INT64_MAX;
    // One more unit below zero, and Past more on either side.
    const uint64_t Units = Highest + (Negative ? 1 : 0) + static_cast<uint64_t>(Past);
    String Text;
    for (uint64_t U = Units; U != 0 || Text.size() <= size_t(Column.Scale); U /= 10)
        Text.insert(Text.begin(), static_cast<char>('0' + static_cast<int>(U % 10)));
    if (Column.Scale > 0) Text.insert(Text.size() - size_t(Column.Scale), ".");
    return Negative ? "-" + Text : Text;
}

std::vector<String> NumberTexts(const TColumn& Column, std::mt19937& Random) {
    std::vector<String> Texts = {
        // Halves, below and beyond them.
        "2.5", "-2.5", "0.5", "-0.5", "1.49", "-1.5", "0.125", "-91503.25", "139.4545", "0.00005",
        "-0.00015", "0.0000499", "22648047875.03515", "-83877178611158.188", "2147483647.49",
        "32767.4", "32767.5", "327.675",
        // Signs, blanks, empty text, separators.
        "+7", "-0", "+-1", "- 1", "1-", " 12 ", "12   ", "\t12", "12\t", "1 2", "", "   ", "1,5",
        "1.2.3", ".5", "5.", ".", "-.5",
        // Exponents and hexadecimal.
        "1e2", "1.5E-1", "25e-1", "1e", "e1", "1e-400", "0e3275", "0e3276", "1E+2 ", "1e 2", "0x10",
        "0XaB", "0xFFFF", "0xFFFFFFFF", "0x0FFFFFFFF", "0x7FFFFFFFFFFFFFFF", "0x", "0x ", "-0x1",
        "0x1G",
        // Words and digits the storage cannot read whatever their value.
        "TRUE", "false", "abc", "1.000000000", "1.0000000000", "1.00000000000000000000",
        String(52, '1'), String(51, '0') + "1", String(52, '0') + "1", String(51, '0') + "1  ",
        "1\xC3\xA9",
        // Floating-point limits.
        "1e-330", "1e308", "1e309", "1.7976931348623157e308", "1.7976931348623159e308",
        "3.4028234e38", "3.4028236e38", "1e-50", "0.1", "123456789012345678901234567890"};
    // Each end of the column's range and one past it.
    if (Column.Kind == kExact)
        for (const bool Negative : {false, true})
            for (const int32_t Past : {0, 1})
                Texts.push_back(LimitText(Column, Negative, Past));
    // Random numbers of every size, with places up to beyond the scale.
    for (int32_t I = 0; I < 12; ++I) {
        String Text = (Random() % 3 == 0 ? "-" : "") + Digits(Random, 1 + Random() % 17);
        if (Random() % 4 != 0) Text += "." + Digits(Random, 1 + Random() % 6);
        Texts.push_back(Text);
    }
    return Texts;
}

std::vector<String> DateTexts(std::mt19937& Random) {
    std::vector<String> Texts = {
        // The server's words: the clock of the moment.
        "TODAY", "today", "yesterday", "Tomorrow", "NOW", "now", "TODAY!", "TODAY1", "TODAY 1",
        "NOWADAYS",
        // Its forms of a date, and dates outside the calendar.
        "2020-02-29", "2021-02-29", "2020-13-01", "0001-01-01", "9999-12-31", "0000-01-01",
        "1.2.2020", "1/2/2020", "01-JAN-2020", "JAN-01-2020", "January 1, 2020", "1 jan 2020",
        "2020.01.02", "1JAN2020", "31.12.99", "1/2/75", "1/2/76", "1/2", "1.2", "20-1-2",
        " 2020-01-01 ", "2020-01-01 ", "1899-12-30", "1899-12-29 23:59:59.9999",
        // Times, with and without dates, to the server's 1/10 000 s.
        "2020-01-01 10:00:00", "2020-01-01T10:00:00", "2020-01-01 10", "2020-01-01 10:5",
        "12/31/9999 23:59:59.9999", "10:00:00.5", "10:00:00:5", "23:59:59.9999", "00:00:00.0001",
        "10:00:00.12345", "10:00:00.00000", "24:00", "10:60", "10", "10:", "1:2:3.4", "010:00",
        "10:00 AM", "0:0:0",
        // Blanks and nothing.
        "", "   ", "\t2020-01-01"};
    for (int32_t I = 0; I < 8; ++I) {
        char Text[64];
        std::snprintf(Text, sizeof Text, "%04u-%02u-%02u %02u:%02u:%02u.%04u",
                      unsigned(1 + Random() % 9999), unsigned(1 + Random() % 12),
                      unsigned(1 + Random() % 28), unsigned(Random() % 24), unsigned(Random() % 60),
                      unsigned(Random() % 60), unsigned(Random() % 10000));
        Texts.push_back(Text);
    }
    return Texts;
}

std::vector<String> BooleanTexts() {
    return {"true", "TRUE", "False", " true ", "FALSE  ", "\ttrue\n", "1",
            "0",    "T",    "yes",   "",       "  ",      "true x",   "unknown"};
}

// Text for the four-character columns: as long, shorter, longer by blanks alone (which
// the server drops) and by anything else (which it refuses), in one- to three-byte
// characters; then random mixes with blanks at their end.
std::vector<String> TextTexts(std::mt19937& Random) {
    std::vector<String> Texts = {"abcd",
                                 "ab",
                                 "",
                                 "abc  ",
                                 "abcd ",
                                 "\xC3\xA4" + String("bc  "),
                                 "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F ",
                                 "\xE2\x82\xAC\xE2\x82\xAC  ",
                                 "    ",
                                 "      ",
                                 "abcd" + String(40, ' '),
                                 "ab" + String(60, ' '),
                                 "abcde",
                                 "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9",
                                 " abcd",
                                 "ab  c",
                                 "abcd\t",
                                 "abcd\xC2\xA0",
                                 "abcd\n",
                                 "abcd" + String(40, ' ') + "x"};
    const char* const Pieces[] = {"a", "b", "\xC3\xA4", "\xE2\x82\xAC", " "};
    for (int32_t I = 0; I < 16; ++I) {
        String Text;
        for (uint32_t N = Random() % 7; N > 0; --N)
            Text += Pieces[Random() % 5];
        Texts.push_back(Text + String(Random() % 4, ' '));
    }
    return Texts;
}

std::vector<String> TextsFor(const TColumn& Column, std::mt19937& Random) {
    switch (Column.Kind) {
    case kText:
        return TextTexts(Random);
    case kExact:
    case kFloat:
        return NumberTexts(Column, Random);
    case kBool:
        return BooleanTexts();
    default:
        return DateTexts(Random);
    }
}

// Doubles for the number columns: halves (of every scale from 0 to 4, either sign),
// values a hair below them, each column's ends and values beyond every range. Values a
// double cannot tell apart at a scale of four (fifteen digits and more) are left out for
// 64-bit columns: the client refuses those on purpose, and 2^63, which the server's own
// cast wraps to the other sign. A smaller column gets them: they are beyond its range.
std::vector<double> Doubles(const TColumn& Column, std::mt19937& Random) {
    std::vector<double> Values = {2.5,
                                  -2.5,
                                  0.5,
                                  -0.5,
                                  0.125,
                                  -91503.25,
                                  139.4545,
                                  0.49999999999999994,
                                  2.675,
                                  1.005,
                                  -0.0005,
                                  32767.4,
                                  32767.5,
                                  -32768.5,
                                  327.675,
                                  2147483647.4,
                                  2147483647.5,
                                  -2147483648.6,
                                  2e19,
                                  -1e19,
                                  1e300,
                                  3.4e38,
                                  3.5e38,
                                  1e-50,
                                  0};
    for (const double Half : {0.5, 0.05, 0.005, 0.0005, 0.00005, 1.5, 2.05, 3.005, 4.0005, 5.00005,
                              12.00015, 0.00025, 7.00035})
        for (const double Sign : {1.0, -1.0})
            Values.push_back(Sign * Half);
    if (Column.Kind == kExact && Column.Bits <= 32)
        for (const double Far : {1e15, -1e16, 123456789012345.6, 9.2e17, -9.2e17, 1e18})
            Values.push_back(Far);
    for (int32_t I = 0; I < 16; ++I)
        Values.push_back((Random() % 2 ? -1.0 : 1.0) * double(Random() % 1000000000) /
                         std::pow(10.0, double(Random() % 7)));
    return Values;
}

// ---- Roads ----

enum TRoad {
    rdServer,    // the server's conversion: a text (or double) parameter
    rdDescribed, // a described command
    rdBatch,     // its batch of two rows
    rdLoader,
    rdFieldText,    // a dataset field's SetAsString (SetAsFloat for doubles)
    rdFieldVariant, // its SetAsVariant
    rdFieldBCD,     // SetAsString of the field EnableBCD gives
    rdFieldFMTBCD,  // and EnableFMTBCD
    rdCount
};

const char* RoadName(int32_t Road) {
    static const char* const Names[] = {"server",     "described",     "batch",     "loader",
                                        "field text", "field variant", "BCD field", "FMTBCD field"};
    return Names[Road];
}

// What a road did with a value: stored it (Error empty) or refused it with a message.
struct TOutcome {
    bool Stored = false;
    String Error;
};

// The server's message without the lines that say a parameter was converted, and
// without the length of a text too long to read: the server counts the length the
// parameter declares, which is the text's own only when the text is sent as it stands.
// The server's words of a refusal: without the SQL code's lines and, from the loader's
// batches, without the last line that names the batch's row.
String EngineMessage(const String& Message) {
    static const String Prefix = "Dynamic SQL Error\rSQL error code = -303\r";
    String Result = Message.starts_with(Prefix) ? Message.substr(Prefix.size()) : Message;
    if (const size_t Row = Result.rfind("\rAt batch row: "); Row != String::npos) Result.erase(Row);
    if (const size_t Actual = Result.find(", actual "); Actual != String::npos)
        Result.erase(Actual);
    return Result;
}

struct TCase {
    size_t Column;
    String Text;
    bool IsDouble = false;
    double Number = 0;
    String Shown() const {
        if (!IsDouble) return "'" + Text + "'";
        char Buffer[40];
        std::snprintf(Buffer, sizeof Buffer, "%.17g", Number);
        return Buffer;
    }
};

// The BCD and FMTBCD options change the fields of scaled columns alone.
bool TakesRoad(const TColumn& Column, int32_t Road) {
    return (Road != rdFieldBCD && Road != rdFieldFMTBCD) || Column.Scale > 0;
}

int32_t RowId(size_t Case, int32_t Road) {
    return static_cast<int32_t>(Case) * rdCount + Road + 1;
}

class JexConversionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("conversions.fdb");
        String Table = "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY";
        for (const TColumn& Column : Columns)
            Table += String(", ") + Column.Name + " " + Column.Type;
        Db->Execute(Table + ")");
    }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }

    // A client-API connection in one character set and its transaction.
    struct TSide {
        TGDSConnection Connection;
        TGDSTransaction Transaction;
    };

    void SetUp() override {
        for (const char* Charset : {"UTF8", "WIN1252"}) {
            TSide& Side = Sides[Charset];
            Side.Connection.SetUsername("SYSDBA");
            Side.Connection.SetDatabase(Db->Path());
            Side.Connection.SetCharset(Charset);
            Side.Connection.Connect("");
            Side.Transaction.AddConnection(&Side.Connection);
            Side.Transaction.StartTransaction();
        }
    }
    void TearDown() override {
        for (auto& [Charset, Side] : Sides) {
            if (Side.Transaction.GetInTransaction()) Side.Transaction.Rollback();
            Side.Connection.Disconnect();
        }
    }

    TSide& SideOf(const TColumn& Column) { return Sides[Column.Charset]; }

    // Runs Write, noting what it did.
    template <class F> static TOutcome Attempt(F&& Write) {
        TOutcome Outcome;
        try {
            Write();
            Outcome.Stored = true;
        } catch (const Exception& E) {
            Outcome.Error = EngineMessage(E.Message());
            if (Outcome.Error.empty()) Outcome.Error = E.ClassName();
        }
        return Outcome;
    }

    std::unique_ptr<TGDSCommand> Insert(const TColumn& Column, bool Describe,
                                        const char* Value = ":V") {
        auto Command = std::make_unique<TGDSCommand>();
        Command->SetConnection(&SideOf(Column).Connection);
        Command->SetTransaction(&SideOf(Column).Transaction);
        Command->SetProp(pidDescribeParams, Variant(Describe));
        Command->SetSQL(String("INSERT INTO C (ID, ") + Column.Name + ") VALUES (:ID, " + Value +
                        ")");
        Command->Prepare();
        if (!Describe) Command->Params()[0]->SetDataType(dtInt32);
        return Command;
    }

    TOutcome Execute(TGDSCommand& Command, int32_t Id, const Variant& Value) {
        return Attempt([&] {
            Command.Params()[0]->SetValue(Variant(Id));
            Command.Params()[1]->SetValue(Value);
            Command.Execute();
        });
    }

    // Rows Id and -Id (two rows go as one group) hold the value.
    TOutcome Batch(TGDSCommand& Command, int32_t Id, const Variant& Value) {
        return Attempt([&] {
            for (int32_t I = 0; I < 2; ++I) {
                Command.Params()[I]->SetArraySize(2);
                Command.Params()[I]->SetItemValue(1, I == 0 ? Variant(-Id) : Value);
            }
            Command.Params()[0]->SetItemValue(0, Variant(Id));
            Command.Params()[1]->SetItemValue(0, Value);
            Command.ExecuteBatch(2, 0);
        });
    }

    TOutcome Load(const TColumn& Column, int32_t Id, const Variant& Value) {
        TGDSLoader Loader;
        Loader.SetConnection(&SideOf(Column).Connection);
        Loader.SetTransaction(&SideOf(Column).Transaction);
        Loader.SetTableName("C");
        Loader.AddColumn("ID");
        Loader.AddColumn(Column.Name);
        Loader.Prepare();
        const TOutcome Outcome = Attempt([&] {
            Loader.PutColumnData(0, 1, Variant(Id));
            Loader.PutColumnData(1, 1, Value);
            Loader.Load();
        });
        Loader.Finish();
        return Outcome;
    }

    // The cases of one column through every dataset road, one query per road.
    void PostAll(const std::vector<TCase>& Cases, const std::vector<size_t>& Of,
                 std::vector<std::array<TOutcome, rdCount>>& Outcomes) {
        const TColumn& Column = Columns[Cases[Of.front()].Column];
        for (const int32_t Road : {rdFieldText, rdFieldVariant, rdFieldBCD, rdFieldFMTBCD}) {
            if (!TakesRoad(Column, Road)) continue;
            auto Components = test::EmbeddedConnection(Db->Path(), Column.Charset);
            Components->Options().SetEnableBCD(Road == rdFieldBCD);
            Components->Options().SetEnableFMTBCD(Road == rdFieldFMTBCD);
            // One transaction: a commit per row would cost the run a disk flush each.
            Components->SetAutoCommit(false);
            Components->Connect();
            Components->StartTransaction();
            auto Query = test::QueryOn(*Components);
            Query->SetText(String("SELECT ID, ") + Column.Name + " FROM C WHERE ID < 0");
            Query->Open();
            for (const size_t Index : Of) {
                const TCase& Case = Cases[Index];
                Outcomes[Index][Road] = Attempt([&] {
                    Query->Append();
                    Query->FieldByName("ID")->SetAsInteger(RowId(Index, Road));
                    TField* Field = Query->FieldByName(Column.Name);
                    if (Case.IsDouble && Road == rdFieldVariant)
                        Field->SetAsVariant(Variant(Case.Number));
                    else if (Case.IsDouble)
                        Field->SetAsFloat(Case.Number);
                    else if (Road == rdFieldVariant)
                        Field->SetAsVariant(Variant(Case.Text));
                    else
                        Field->SetAsString(Case.Text);
                    Query->Post();
                });
                if (Query->State() != dsBrowse) Query->Cancel();
            }
            Query->Close();
            Components->Commit();
        }
    }

    static EmbeddedDatabase* Db;
    std::map<String, TSide> Sides;
};

EmbeddedDatabase* JexConversionsTest::Db = nullptr;

// ---- Comparing what was stored ----

int32_t ReadInt32(const String& Raw) {
    int32_t Value = 0;
    std::memcpy(&Value, Raw.data(), std::min(Raw.size(), sizeof Value));
    return Value;
}

// Days and 1/10 000 s of a stored DATE, TIME or TIMESTAMP as one count of 1/10 000 s.
int64_t Ticks(TKind Kind, const String& Raw) {
    constexpr int64_t TicksPerDay = 864000000;
    if (Kind == kDate) return int64_t{ReadInt32(Raw)} * TicksPerDay;
    if (Kind == kTime) return ReadInt32(Raw);
    return int64_t{ReadInt32(Raw)} * TicksPerDay + ReadInt32(Raw.substr(4));
}

bool IsClockWord(const String& Text) {
    const String Word = UpperCase(Trim(Text));
    return Word.starts_with("NOW") || Word.starts_with("TODAY") || Word.starts_with("YESTERDAY") ||
           Word.starts_with("TOMORROW");
}

// Whether a road's stored value is the server's. Values of the clock are read at their
// moment: NOW within a minute; TODAY and its neighbours exactly, unless midnight passed
// during the run.
bool SameValue(const TColumn& Column, const TCase& Case, const String& Road, const String& Server,
               bool MidnightPassed) {
    if (Road == Server) return true;
    if (Case.IsDouble || !IsClockWord(Case.Text) || Column.Kind == kExact ||
        Column.Kind == kFloat || Column.Kind == kBool)
        return false;
    const int64_t Distance = std::llabs(Ticks(Column.Kind, Road) - Ticks(Column.Kind, Server));
    const bool Now = UpperCase(Trim(Case.Text)).starts_with("NOW");
    if (Now && Column.Kind != kDate) return Distance <= 600000 || Distance >= 864000000 - 600000;
    return MidnightPassed;
}

// Text with characters past the text columns' length that are not blanks.
bool HasNonBlankExcess(const String& Text) {
    size_t Chars = 0;
    for (const char C : Text) {
        Chars += (static_cast<uint8_t>(C) & 0xC0) != 0x80;
        if (Chars > TextLength && C != ' ') return true;
    }
    return false;
}

// A refusal of text without the length it names: the parameter's in the connection's set
// where the client finds the excess, the column's bytes where the server's cast does.
String WithoutLength(const String& Error) {
    return Error.substr(0, Error.find("\rexpected length "));
}

// Whether a road refused a value as the server does. A dataset field refuses text too long
// for its record in words of its own. Text whose excess over its column is not all blanks
// is refused on every road, also where the server's cast keeps the first characters (as
// it does with text longer than the column's bytes in UTF8, whatever stands past them).
bool SameRefusal(const TColumn& Column, const TCase& Case, int32_t Road, const TOutcome& Own,
                 const TOutcome& Server) {
    if (Own.Stored) return false;
    const bool Text = Column.Kind == kText;
    if (!Server.Stored)
        return Own.Error == Server.Error ||
               (Text && (Road == rdFieldText || Road == rdFieldVariant ||
                         WithoutLength(Own.Error) == WithoutLength(Server.Error)));
    return Text && HasNonBlankExcess(Case.Text);
}

String Hex(const String& Bytes) {
    String Result;
    char Digits[3];
    for (const char C : Bytes) {
        std::snprintf(Digits, sizeof Digits, "%02X", static_cast<uint8_t>(C));
        Result += Digits;
    }
    return Result;
}

String Shown(const TOutcome& Outcome, const std::optional<String>& Stored) {
    if (!Outcome.Stored) return "refused: " + Outcome.Error;
    return Stored ? "stored x'" + Hex(*Stored) + "'" : String("stored NULL");
}

TEST_F(JexConversionsTest, EveryRoadStoresWhatTheServerStoresOrRefusesAsItDoes) {
    std::mt19937 Random(20240611);
    std::vector<TCase> Cases;
    for (size_t C = 0; C < Columns.size(); ++C) {
        for (const String& Text : TextsFor(Columns[C], Random))
            Cases.push_back({C, Text});
        if (Columns[C].Kind == kExact || Columns[C].Kind == kFloat)
            for (const double Number : Doubles(Columns[C], Random))
                Cases.push_back({C, String(), true, Number});
    }
    const TDateTime FirstDay = Date();
    std::vector<std::array<TOutcome, rdCount>> Outcomes(Cases.size());
    for (size_t C = 0; C < Columns.size(); ++C) {
        const TColumn& Column = Columns[C];
        // The server's own answer for a text column: its cast of the text to the column.
        auto ServerText =
            Insert(Column, false, Column.Kind == kText ? "CAST(:V AS VARCHAR(200))" : ":V");
        ServerText->Params()[1]->SetDataType(dtString);
        auto ServerDouble = Insert(Column, true, "CAST(:V AS DOUBLE PRECISION)");
        auto Described = Insert(Column, true);
        auto Batched = Insert(Column, true);
        std::vector<size_t> Of;
        for (size_t I = 0; I < Cases.size(); ++I) {
            if (Cases[I].Column != C) continue;
            Of.push_back(I);
            const TCase& Case = Cases[I];
            const Variant Value = Case.IsDouble ? Variant(Case.Number) : Variant(Case.Text);
            auto& Row = Outcomes[I];
            Row[rdServer] =
                Execute(Case.IsDouble ? *ServerDouble : *ServerText, RowId(I, rdServer), Value);
            Row[rdDescribed] = Execute(*Described, RowId(I, rdDescribed), Value);
            Row[rdBatch] = Batch(*Batched, RowId(I, rdBatch), Value);
            Row[rdLoader] = Load(Column, RowId(I, rdLoader), Value);
        }
        SideOf(Column).Transaction.Commit();
        SideOf(Column).Transaction.StartTransaction();
        PostAll(Cases, Of, Outcomes);
    }
    const bool MidnightPassed = Date() != FirstDay;

    std::map<int32_t, std::optional<String>> Stored;
    test::RawAttachment Reader(Db->Path(), {}, "NONE");
    String Select = "SELECT ID";
    for (const TColumn& Column : Columns)
        Select += String(", ") + Column.Name;
    for (const test::RawRow& Row : Reader.QueryRows(Select + " FROM C WHERE ID > 0")) {
        const int32_t Id = ReadInt32(*Row[0]);
        const size_t Case = size_t(Id - 1) / rdCount;
        ASSERT_LT(Case, Cases.size());
        Stored[Id] = Row[Cases[Case].Column + 1];
    }
    int32_t Differences = 0;
    for (size_t I = 0; I < Cases.size(); ++I) {
        const TCase& Case = Cases[I];
        const TColumn& Column = Columns[Case.Column];
        const TOutcome& Server = Outcomes[I][rdServer];
        const std::optional<String> ServerValue = Stored[RowId(I, rdServer)];
        for (int32_t Road = rdDescribed; Road < rdCount; ++Road) {
            if (!TakesRoad(Column, Road)) continue;
            const TOutcome& Own = Outcomes[I][Road];
            const std::optional<String> OwnValue = Stored[RowId(I, Road)];
            bool Same = SameRefusal(Column, Case, Road, Own, Server);
            if (Own.Stored && Server.Stored)
                Same =
                    OwnValue.has_value() == ServerValue.has_value() &&
                    (!OwnValue || SameValue(Column, Case, *OwnValue, *ServerValue, MidnightPassed));
            if (!Same && ++Differences <= 60)
                ADD_FAILURE() << Column.Type << " " << Case.Shown() << " by the " << RoadName(Road)
                              << ": " << Shown(Own, OwnValue) << "; the server "
                              << Shown(Server, ServerValue);
        }
    }
    EXPECT_EQ(Differences, 0) << "of " << Cases.size() << " cases";
}

} // namespace
} // namespace zemfa
