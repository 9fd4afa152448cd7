// ctest-labels: embedded
// A dataset's own filters, aggregates, local order and Locate give the answer the
// server's WHERE, aggregate functions and ORDER BY give on the same rows: case-insensitive
// text as the UNICODE_CI collation compares it, BIGINT and NUMERIC values exactly with
// every option, overflow raised, dates and times as the server reads their text.
#include "components/JexDataSet.h"

#include "components/Jex.h"

#include "rtl/DBFields.h"
#include "rtl/ScaledNumber.h"
#include "rtl/ServerDateText.h"

#include "support/EmbeddedComponents.h"
#include "support/EmbeddedDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace zemfa {
namespace {

using test::EmbeddedDatabase;
using test::Ids;

// Whether a value in memory is the one the server gives as text (nullopt for NULL):
// exact numbers digit for digit, doubles to their last digits, dates and times to the
// server's 1/10 000 s, text byte for byte.
::testing::AssertionResult SameAsServer(const Variant& Ours,
                                        const std::optional<std::string>& Answer) {
    // An empty variant counts as NULL here, as an aggregate or field without a value may give
    // either.
    const bool Null = VarIsNull(Ours) || VarIsEmpty(Ours);
    const auto Differ = [&] {
        return ::testing::AssertionFailure() << "in memory " << (Null ? "NULL" : VarToStr(Ours))
                                             << ", the server " << Answer.value_or("NULL");
    };
    // If either side is NULL the answer is settled: both must be, and no value is compared.
    if (Null || !Answer) return Null == !Answer ? ::testing::AssertionSuccess() : Differ();
    bool Same;
    TScaledNumber Mine, Theirs;
    if (VarIsStr(Ours)) {
        // Text is tested first and byte for byte, so a string such as "10" is never compared as a
        // number.
        Same = Ours.AsString() == *Answer;
    } else if (VarToScaled(Ours, Mine)) {
        // The server's text must itself read as an exact number; if it does not, the two values
        // count as different.
        Same = ReadScaledText(*Answer, Theirs) && CompareScaled(Mine, Theirs) == 0;
    } else if (VarType(Ours) == varDate || VarIsSQLTimeStamp(Ours)) {
        // The kind is taken from the shape of the server's text: a dash means a date part, a colon
        // a time part, and both together a time stamp.
        const bool Date = Answer->find('-') != std::string::npos;
        const bool Time = Answer->find(':') != std::string::npos;
        const TServerDateKind Kind = Date && Time ? TServerDateKind::TimeStamp
                                     : Date       ? TServerDateKind::Date
                                                  : TServerDateKind::Time;
        int64_t Ticks = 0;
        // Both sides become whole ticks, so times one tick apart are told apart.
        Same = TryServerTextToTicks(*Answer, Kind, Ticks) &&
               Ticks == DateTimeToTicks(Ours.AsDateTime());
    } else {
        // The server writes a FLOAT with eight digits: such a value is a float's.
        const double X = Ours.AsDouble(), Y = std::strtod(Answer->c_str(), nullptr);
        // Eight digits and a point are nine characters, so the "e" stands at index 9, or at 10
        // behind a minus sign, as in "1.2500000e20". Such a text has too few digits for the
        // tolerance of a double, and both values are compared as floats instead.
        const bool Single = Answer->find("e") == 9 || Answer->find("e") == 10;
        Same = std::fabs(X - Y) <= 1e-12 * std::max(std::fabs(X), std::fabs(Y)) ||
               (Single && float(X) == float(Y));
    }
    return Same ? ::testing::AssertionSuccess() : Differ();
}

// ---- The generated table ----

// A column of the generated table G: its SQL type, the SQL literals of its values (a
// value may also be NULL) and its kind, which decides the conditions it gets.
enum class TGenKind { Number, Text, Date, Time, TimeStamp, Boolean };

struct TGenColumn {
    std::string Name;
    std::string Type;
    TGenKind Kind;
    // Kept as the server takes them, with quotes around text and dates. The same literals go into
    // the INSERTs and the conditions; a Locate needs them without quotes, which is what Unquoted
    // is for.
    std::vector<std::string> Values;
};

// A condition in the filter's words and the server's, with the options the filter needs.
struct TGenCondition {
    std::string Filter;
    // Often the same as the filter. It differs where the filter's option has to be spelled out as
    // a collation, or where the filter has words of its own, such as a trailing * for STARTING
    // WITH.
    std::string Sql;
    TFilterOptions Options = 0;
};

// Six blocks of 40 when the table is filled. The count must stay above what one fetch brings,
// because a test below requires that the open has not read all rows.
constexpr int32_t GeneratedRows = 240;

// Doubles each quote inside, so x'y becomes 'x''y'. Also used to wrap whole SELECT statements in
// ServerAnswers.
std::string Quoted(const std::string& Text) {
    std::string Result = "'";
    for (const char C : Text)
        Result += C == '\'' ? std::string("''") : std::string(1, C);
    return Result + "'";
}

// The inverse of Quoted. It expects a literal with its outer quotes, skips them, and drops the
// second of each doubled quote; the literal '' gives an empty text.
std::string Unquoted(const std::string& Literal) {
    std::string Result;
    for (size_t I = 1; I + 1 < Literal.size(); ++I) {
        Result += Literal[I];
        if (Literal[I] == '\'') ++I;
    }
    return Result;
}

// A date, time or time stamp in parts, written in the forms the server reads.
struct TGenStamp {
    int Y = 2000, Mo = 1, D = 1, H = 0, Mi = 0, S = 0, F = 0; // F: 1/10 000 s
    // The fraction is padded to four digits, so F = 1 is written .0001 and F = 5000 is written
    // .5000. Parts that the kind does not have are left out, not rejected.
    std::string Iso(TGenKind Kind) const {
        char Text[64];
        if (Kind == TGenKind::Date)
            std::snprintf(Text, sizeof Text, "%04d-%02d-%02d", Y, Mo, D);
        else if (Kind == TGenKind::Time)
            std::snprintf(Text, sizeof Text, "%02d:%02d:%02d.%04d", H, Mi, S, F);
        else
            std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d.%04d", Y, Mo, D, H, Mi,
                          S, F);
        return Text;
    }
    // Other forms of the same or a nearby value, and forms the server refuses.
    std::vector<std::string> Forms(TGenKind Kind) const {
        static const char* const Months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                             "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        char A[64], B[64], C[64], Bad[64];
        if (Kind == TGenKind::Time) {
            // Dividing by 1000 keeps the first digit of the fraction: 9999 is written as .9, a
            // nearby value and not the same one.
            std::snprintf(A, sizeof A, "%d.%02d.%02d.%d", H, Mi, S, F / 1000);
            std::snprintf(B, sizeof B, "%02d:%02d", H, Mi);
            std::snprintf(C, sizeof C, " %d:%d:%d ", H, Mi, S);
            // Five digits of fraction, one more than the server takes: 9999 is written .09999.
            std::snprintf(Bad, sizeof Bad, "%02d:%02d:%02d.%05d", H, Mi, S, F);
            return {A, B, C, Bad, "24:00", "TODAY", "NOW"};
        }
        // The first three forms name the same day in day-month, month-name and month-day order.
        // They carry no time, so as a time stamp they mean midnight.
        std::snprintf(A, sizeof A, "%d.%d.%04d", D, Mo, Y);
        std::snprintf(B, sizeof B, "%s %d %04d", Months[Mo - 1], D, Y);
        std::snprintf(C, sizeof C, "%02d/%02d/%04d", Mo, D, Y);
        // No month has a day 32, so this form must be refused whatever the other parts are.
        std::snprintf(Bad, sizeof Bad, "%04d-%02d-32", Y, Mo);
        std::vector<std::string> Result = {A, B, C, Bad, "hello", "TODAY", "YESTERDAY"};
        char More[64];
        // DATE columns get these forms with a time as well. The test does not need to know which
        // of them the server accepts, since a refusal is an answer too.
        std::snprintf(More, sizeof More, "%04d-%02d-%02d %02d:%02d:%02d.%d", Y, Mo, D, H, Mi, S,
                      F / 1000);
        Result.push_back(More);
        std::snprintf(More, sizeof More, "%d.%d.%04d %d:%02d", D, Mo, Y, H, Mi);
        Result.push_back(More);
        std::snprintf(More, sizeof More, "%04d-%02d-%02dT%02d:%02d", Y, Mo, D, H, Mi);
        Result.push_back(More);
        return Result;
    }
};

// The columns, their values drawn from fixed extremes and from a seeded generator.
std::vector<TGenColumn> GeneratedColumns(std::vector<TGenStamp>& Stamps) {
    // The seed is fixed, so a failure can be repeated on the same values. The numbers are cut to
    // their range with a plain remainder, because the distributions of the standard library may
    // give other values on another platform.
    std::mt19937_64 Random(20241231);
    // Both ends are included: Between(1, 12) can give 12 values. The range must be smaller than
    // the whole 64-bit range, or the divisor would become 0.
    const auto Between = [&](int64_t Low, int64_t High) {
        return Low + int64_t(Random() % uint64_t(High - Low + 1));
    };
    // Writes a whole number of units with the given scale. For -5 and 4 the digits are padded to
    // 00005, the point goes in front of the last four, and the result is -0.0005.
    const auto Decimal = [&](int64_t Units, int Scale) {
        std::string Digits = std::to_string(Units < 0 ? -Units : Units);
        while (int(Digits.size()) <= Scale)
            Digits.insert(0, "0");
        return (Units < 0 ? "-" : "") + Digits.insert(Digits.size() - size_t(Scale), ".");
    };
    // The order of this list matters: the code below fills columns by their index. B and N hold
    // the 64-bit limits, so their sums can overflow; B2, M and N2 stay small enough for sums over
    // all rows to fit.
    std::vector<TGenColumn> Columns = {
        {"SI", "SMALLINT", TGenKind::Number, {"-32768", "32767", "0", "1", "-1", "7", "-7", "100"}},
        {"I",
         "INTEGER",
         TGenKind::Number,
         {"-2147483648", "2147483647", "0", "42", "-42", "1000000", "-7"}},
        {"B",
         "BIGINT",
         TGenKind::Number,
         {"9223372036854775807", "-9223372036854775808", "9223372036854775806",
          "-9223372036854775807", "9007199254740993", "9007199254740992", "0", "-1"}},
        {"B2", "BIGINT", TGenKind::Number, {"0", "1", "-1"}},
        {"N",
         "NUMERIC(18,4)",
         TGenKind::Number,
         {"922337203685477.5807", "-922337203685477.5808", "12345678901234.5677",
          "12345678901234.5678", "12345678901234.5679", "99999999999999.9999",
          "99999999999999.9998", "0.0001", "-0.0001", "0"}},
        {"M",
         "NUMERIC(18,4)",
         TGenKind::Number,
         {"123456789012.3456", "123456789012.3457", "-0.5000"}},
        {"N2",
         "NUMERIC(9,2)",
         TGenKind::Number,
         {"1234567.89", "-1234567.89", "0.01", "0.10", "0.29", "1.10", "0"}},
        {"D",
         "DOUBLE PRECISION",
         TGenKind::Number,
         {"0.1", "0.2", "2.5", "-7.25", "1e10", "-3.5e-05", "0", "1.5"}},
        {"F", "FLOAT", TGenKind::Number, {"0.5", "1.25", "-3", "0.1", "1e20", "2"}},
        {"DT", "DATE", TGenKind::Date, {}},
        {"TM", "TIME", TGenKind::Time, {}},
        {"TS", "TIMESTAMP", TGenKind::TimeStamp, {}},
        {"CI", "VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI", TGenKind::Text, {}},
        {"BI", "VARCHAR(20) CHARACTER SET UTF8", TGenKind::Text, {}},
        {"BO", "BOOLEAN", TGenKind::Boolean, {"TRUE", "FALSE"}},
    };
    // Ten more values for B2, M and N2. Even 240 rows of M at the largest value drawn or listed
    // here come to less than 3e17 units of 1/10 000, well inside 64 bits.
    for (int I = 0; I < 10; ++I) {
        Columns[3].Values.push_back(std::to_string(Between(-(int64_t(1) << 40), int64_t(1) << 40)));
        Columns[5].Values.push_back(Decimal(Between(-1200000000000000, 1200000000000000), 4));
        Columns[6].Values.push_back(Decimal(Between(-100000000, 100000000), 2));
    }
    // The first three are one tick apart, across the end of a year. The others lie around the day
    // 1899-12-30, where a TDateTime is 0 and changes its sign, and at the first and last year.
    Stamps = {{2024, 12, 31, 23, 59, 59, 9999}, {2024, 12, 31, 23, 59, 59, 9998},
              {2025, 1, 1, 0, 0, 0, 0},         {1899, 12, 30, 6, 0, 0, 0},
              {1899, 12, 29, 18, 0, 0, 5000},   {1, 1, 1, 0, 0, 0, 1},
              {9999, 12, 31, 23, 59, 59, 9999}, {1800, 1, 1, 12, 0, 0, 0},
              {2024, 2, 29, 12, 0, 0, 1}};
    // Days stop at 28 so that each month has them. The braces make the draws run from left to
    // right, which keeps the parts in the same order with every compiler.
    for (int I = 0; I < 12; ++I)
        Stamps.push_back({int(Between(1850, 2150)), int(Between(1, 12)), int(Between(1, 28)),
                          int(Between(0, 23)), int(Between(0, 59)), int(Between(0, 59)),
                          int(Between(0, 9999))});
    // Each stamp goes into the date, time and time stamp columns, and each column takes its part
    // of it.
    for (const TGenStamp& Stamp : Stamps)
        for (size_t C = 9; C <= 11; ++C)
            Columns[C].Values.push_back(Quoted(Stamp.Iso(Columns[C].Kind)));
    // Texts that fall together or apart depending on the rule: sharp s and ss, the Kelvin sign and
    // k, a ligature, full-width letters, both small sigmas, a trailing blank, the empty text and
    // one with a quote.
    const char* const Texts[] = {
        "anna", "Anna",   "ANNA",    "Mia",    "oskar",       "Ärla",   "Åse",    "Ase",
        "é",    "e",      "E",       "z",      "Zebra",       "ß",      "ẞ",      "ss",
        "SS",   "straße", "STRASSE", "STRAẞE", "\u212Aelvin", "kelvin", "Kelvin", "ﬁ",
        "FI",   "fi",     "ＡＢ",    "ab",     "AB",          "Ǆ",      "ǆ",      "ǅ",
        "Ω",    "\u2126", "ω",       "a ",     "a",           "",       "ſ",      "s",
        "σ",    "ς",      "Σ",       "Жук",    "жук",         "Ｚ",     "10",     "9",
        "x'y",  "a\tb",   "Straße ", "kELVIN"};
    // The case-insensitive and the binary column get the same texts, so that a difference between
    // them is one of collation and not of data.
    for (const char* Text : Texts)
        for (size_t C = 12; C <= 13; ++C)
            Columns[C].Values.push_back(Quoted(Text));
    return Columns;
}

// Filled by the first call of GeneratedTable and empty before it. GeneratedConditions reads it
// inside its loop over that table, after the call.
std::vector<TGenStamp> GeneratedStamps;

std::vector<TGenColumn>& GeneratedTable() {
    // Made once and then shared, so the table in the database, the conditions and the Locates all
    // speak of the same values.
    static std::vector<TGenColumn> Columns = GeneratedColumns(GeneratedStamps);
    return Columns;
}

// Its rows: a value of each column's, or NULL one time in ten.
std::vector<std::vector<std::string>> GeneratedRowValues() {
    // A generator of its own with a fixed seed, so each call gives the same rows. The Locates rely
    // on it: they call this again to get values that stand together in a row of G.
    std::mt19937 Random(66);
    std::vector<std::vector<std::string>> Rows;
    for (int32_t R = 0; R < GeneratedRows; ++R) {
        // The values are in column order, and row R gets the ID R + 1 when it is inserted. A value
        // that is the SQL word NULL has no quotes, so it cannot be mistaken for a text.
        std::vector<std::string> Row;
        for (const TGenColumn& Column : GeneratedTable())
            Row.push_back(Random() % 10 == 0 ? "NULL"
                                             : Column.Values[Random() % Column.Values.size()]);
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

// A Locate over G and the condition of the server's WHERE that it stands for.
struct TGenLocate {
    // Several field names are separated by semicolons, and Values is then an array with one
    // element for each name.
    std::string Fields;
    Variant Values;
    TLocateOptions Options;
    std::string Condition;
};

// Locates of NULL and of values of every column, alone and two at a time (those of a
// row): numbers given as numbers and as text, text with and without case and partial.
std::vector<TGenLocate> GeneratedLocates() {
    std::mt19937 Random(7);
    std::vector<TGenLocate> Result;
    const auto Add = [&](const std::string& Fields, const Variant& Values, TLocateOptions Options,
                         const std::string& Condition) {
        Result.push_back({Fields, Values, Options, Condition});
    };
    for (const TGenColumn& Column : GeneratedTable()) {
        const std::string& C = Column.Name;
        // In SQL a comparison with NULL is never true, so a Locate of NULL stands for IS NULL.
        Add(C, Null(), 0, C + " IS NULL");
        for (int K = 0; K < 3; ++K) {
            // Drawn from the column's possible values and not from the rows, so a Locate may also
            // find nothing, which has to agree with the server as well.
            const std::string Literal = Column.Values[Random() % Column.Values.size()];
            const std::string Equal = C + " = " + Literal;
            // What a program would pass to Locate: the bare text, without the quotes and doubled
            // quotes of the literal.
            const String Text = Literal[0] == '\'' ? Unquoted(Literal) : Literal;
            switch (Column.Kind) {
            case TGenKind::Number:
                // A double is a double parameter's value; text becomes the column's type.
                if (C == "D" || C == "F")
                    Add(C, Variant(std::strtod(Literal.c_str(), nullptr)), 0,
                        C + " = CAST(" + Literal + " AS DOUBLE PRECISION)");
                else if (Literal.find('.') == std::string::npos)
                    Add(C, Variant(int64_t(std::stoll(Literal))), 0, Equal);
                else
                    Add(C, Variant(StrToBcd(Literal)), 0, Equal);
                // The same number once more as text. The server converts the quoted literal to the
                // type of the column, and the Locate must do the same without losing digits.
                Add(C, Variant(Text), 0, C + " = " + Quoted(Text));
                break;
            case TGenKind::Boolean:
                Add(C, Variant(Literal == "TRUE"), 0, Equal);
                break;
            case TGenKind::Text: {
                // The column CI compares without case by itself and needs a collation to compare
                // with case; for BI it is the other way round.
                const std::string Ci = C == "CI" ? C : C + " COLLATE UNICODE_CI";
                const std::string Cs = C == "CI" ? C + " COLLATE UTF8" : C;
                // Finds the end of the first character. Bytes of the form 10xxxxxx continue a
                // UTF-8 character, so for "Ärla" the head is two bytes long and is not cut in the
                // middle.
                size_t First = Text.empty() ? 0 : 1;
                while (First < Text.size() && (uint8_t(Text[First]) & 0xC0) == 0x80)
                    ++First;
                const std::string Head = Text.substr(0, First);
                Add(C, Variant(Text), loCaseInsensitive, Ci + " = " + Literal);
                Add(C, Variant(Text), 0, Cs + " = " + Literal);
                Add(C, Variant(Head), loCaseInsensitive | loPartialKey,
                    Ci + " STARTING WITH " + Quoted(Head));
                Add(C, Variant(Head), loPartialKey, Cs + " STARTING WITH " + Quoted(Head));
                break;
            }
            // Dates, times and time stamps are given as text in the form that was inserted.
            default:
                Add(C, Variant(Text), 0, Equal);
            }
        }
    }
    const auto Rows = GeneratedRowValues();
    const auto At = [](const char* Name) {
        const auto& Columns = GeneratedTable();
        return size_t(std::find_if(Columns.begin(), Columns.end(),
                                   [Name](const TGenColumn& C) { return C.Name == Name; }) -
                      Columns.begin());
    };
    // Both values come from one row, so the pair exists in the table unless it is searched
    // wrongly. NULL may be one of them or both.
    for (int K = 0; K < 6; ++K) {
        const auto& Row = Rows[Random() % Rows.size()];
        const std::string Number = Row[At("B2")], Text = Row[At("CI")];
        const Variant Values =
            VarArrayOf({Number == "NULL" ? Null() : Variant(int64_t(std::stoll(Number))),
                        Text == "NULL" ? Null() : Variant(Unquoted(Text))});
        // One case-insensitive option covers both fields; it has no effect on the number.
        Add("B2;CI", Values, loCaseInsensitive,
            (Number == "NULL" ? "B2 IS NULL" : "B2 = " + Number) + " AND " +
                (Text == "NULL" ? "CI IS NULL" : "CI = " + Text));
    }
    return Result;
}

// Texts shaped like dates and times, most of them close to what the server reads.
std::vector<std::string> GeneratedDateTexts() {
    std::mt19937 Random(1899);
    // One of the given texts at random, repeats allowed.
    const auto Pick = [&](std::initializer_list<const char*> From) {
        return std::string(From.begin()[Random() % From.size()]);
    };
    std::vector<std::string> Texts;
    while (Texts.size() < 150) {
        // Besides plain years there are some with two, three and five digits, the year 0, and the
        // two ends of the server's range.
        const std::string Y =
            Pick({"2024", "24", "1999", "0001", "9999", "76", "024", "10000", "0000"});
        const std::string M =
            Pick({"1", "01", "12", "13", "0", "DEC", "jan", "Sept", "february", "012"});
        const std::string D = Pick({"1", "29", "30", "31", "0", "32", "001"});
        const std::string S1 = Pick({"-", "/", ".", " ", ",", ":"});
        // The second separator is mostly the same as the first. In one case out of four it is
        // drawn again, which gives mixed forms such as 1-12/2024.
        const std::string S2 = Random() % 4 == 0 ? Pick({"-", "/", ".", " "}) : S1;
        // Three orders of day, month and year, a date without a year, and no date at all, which
        // leaves a time alone or an empty text.
        const std::string Dates[] = {Y + S1 + M + S2 + D, M + S1 + D + S2 + Y, D + S1 + M + S2 + Y,
                                     D + S1 + M, ""};
        std::string Text = Dates[Random() % 5];
        // Two texts out of three get a time, with seconds and a fraction in half of the cases
        // each. Hours and minutes include 24 and 60, one past their range.
        if (Random() % 3 != 0) {
            std::string Time = Pick({"0", "23", "24", "9", "010"}) + Pick({":", ".", " "}) +
                               Pick({"00", "59", "60", "5"});
            if (Random() % 2 != 0) Time += Pick({":", "."}) + Pick({"0", "59", "60", "07"});
            if (Random() % 2 != 0) Time += Pick({".", ":"}) + Pick({"5", "9999", "99999", "12"});
            Text += Text.empty() ? Time : Pick({" ", ",", "T", "  "}) + Time;
        }
        // One text in ten gets white space in front and a blank or a stray character behind, since
        // the server may ignore the one and refuse the other.
        if (Random() % 10 == 0) Text = Pick({" ", "\t"}) + Text + Pick({" ", "x", "."});
        Texts.push_back(Text);
    }
    for (const char* Word :
         {"TODAY", "tomorrow", "Yesterday", "hello", "TODAY5", "NOWX", "today x"})
        Texts.push_back(Word);
    return Texts;
}

// Each test puts the same question twice: to Query, which answers from its records in memory, and
// to Server, a plain attachment that knows nothing of the components. Both answers are brought to
// one form, mostly the ids joined by commas, and compared. The expected values thus come from the
// server rather than from a list in the test.
class JexServerAnswersTest : public ::testing::Test {
protected:
    // X is filled again by each test that uses it, T by the date test, and the generated table G
    // is written once here and only read afterwards.
    static void SetUpTestSuite() {
        Db = new EmbeddedDatabase("answers.fdb");
        Db->Execute("CREATE TABLE X (ID INTEGER NOT NULL PRIMARY KEY, B BIGINT, "
                    "N NUMERIC(18,4), S VARCHAR(30) CHARACTER SET UTF8 COLLATE UNICODE_CI)");
        Db->Execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP, TM TIME, "
                    "DT DATE)");
        Server = new test::RawAttachment(Db->Path());
        CreateGeneratedTable();
    }
    // The plain attachment is closed before the database it is attached to goes away.
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
        delete Db;
        Db = nullptr;
    }
    // Tests with several cases also call this and TearDown themselves, once for each case. Each
    // then starts with a new connection, on which the options can be set before it is opened.
    void SetUp() override {
        Db->Execute("DELETE FROM X");
        Connection = test::EmbeddedConnection(Db->Path(), "UTF8");
        Query = test::QueryOn(*Connection);
        Query->SetText("SELECT ID, B, N, S FROM X ORDER BY ID");
    }
    // May run twice in a row, as a test's own last call is followed by the one of the framework.
    // The pointers are empty the second time.
    void TearDown() override {
        Query.reset();
        Connection.reset();
    }
    // A row is written "B, N:1, 0.5": the columns, a colon, the values. The text is cut at the
    // first colon, so values may contain more of them. The ids count from 1 in the order given.
    static void Insert(const std::vector<std::string>& Rows) {
        Db->Execute("DELETE FROM X");
        int Id = 0;
        for (const std::string& Row : Rows)
            Db->Execute("INSERT INTO X (ID, " + Row.substr(0, Row.find(':')) + ") VALUES (" +
                        std::to_string(++Id) + ", " + Row.substr(Row.find(':') + 1) + ")");
    }
    // The ids the server's WHERE selects, as "1,2".
    static std::string ServerIds(const std::string& Condition, const std::string& Table = "X") {
        // The inner select sorts, so the list comes in the order of the ids, which is also the
        // order in which Query reads. No row gives NULL from LIST, and here an empty text.
        return Server
            ->QueryValue("SELECT LIST(ID, ',') FROM (SELECT ID FROM " + Table + " WHERE " +
                         Condition + " ORDER BY ID)")
            .value_or("");
    }
    // The ids in the server's ORDER BY (then by ID).
    static std::string ServerOrder(const std::string& Order, const std::string& Table = "X") {
        // Rows that are equal in the order asked for follow by ID. Query is opened in the order of
        // ID, so a local sort has to keep equal records in the order they had.
        return Server
            ->QueryValue("SELECT LIST(ID, ',') FROM (SELECT ID FROM " + Table + " ORDER BY " +
                         Order + ", ID)")
            .value_or("");
    }
    // The filter stays active afterwards, and its options too. A test that goes on with
    // aggregates, orders or another text has to switch it off first.
    std::string FilteredIds(const std::string& Condition, TFilterOptions Options) {
        Query->SetFilter(Condition);
        Query->SetFilterOptions(Options);
        Query->SetFiltered(true);
        return Ids(*Query);
    }
    static void CreateGeneratedTable();
    // Clears the aggregates of the call before, so that just this expression is computed. An error
    // in the expression or an overflow is left to the caller.
    Variant Aggregate(const std::string& Expression) {
        Query->Aggregates().Clear();
        TAggregate* Result = Query->Aggregates().Add();
        Result->SetExpression(Expression);
        Result->SetActive(true);
        Query->SetAggregatesActive(true);
        return Result->Value();
    }

    // The server's answer to a condition, or "refused" when it raises.
    static std::string ServerIdsOrRefused(const std::string& Condition,
                                          const std::string& Table = "X") {
        // The word stands in the place of the ids, so a refusal can be compared like a result.
        try {
            return ServerIds(Condition, Table);
        } catch (const std::exception&) {
            return "refused";
        }
    }
    // Catches the component's database errors alone. Another kind of exception is not taken for a
    // refusal and fails the test.
    std::string FilteredIdsOrRefused(const std::string& Condition, TFilterOptions Options) {
        try {
            return FilteredIds(Condition, Options);
        } catch (const EDatabaseError&) {
            return "refused";
        }
    }
    // An aggregate's value in memory against the server's, or both refused.
    void ExpectAggregateAsServer(const std::string& Expression, const std::string& Table = "X") {
        SCOPED_TRACE(Expression);
        std::optional<std::string> Answer;
        // The server is asked first, because its answer decides what is expected: where it raises,
        // the aggregate has to raise as well and there is no value to compare.
        try {
            Answer = Server->QueryValue("SELECT " + Expression + " FROM " + Table);
        } catch (const std::exception&) {
            EXPECT_THROW(Aggregate(Expression), EDatabaseError);
            return;
        }
        EXPECT_TRUE(SameAsServer(Aggregate(Expression), Answer));
    }

    // The answers of one-value SELECTs, run together in one statement: a refusal, or the
    // value as the server writes it (nullopt for NULL).
    struct TServerAnswer {
        // Kept apart from the value, because NULL is a proper answer and not a refusal.
        bool Refused = false;
        std::optional<std::string> Value;
    };
    // Wraps each SELECT in a statement of its own inside one block and catches its error there, so
    // a refused SELECT marks its row and the block goes on. The answers come back in the order of
    // the questions; the callers walk through both in step.
    static std::vector<TServerAnswer> ServerAnswers(const std::vector<std::string>& Selects) {
        std::vector<TServerAnswer> Answers;
        // A block stays well below the server's 64 KB of statement text.
        for (size_t From = 0; From < Selects.size();) {
            // R must hold the longest list: the 240 ids of G have 612 digits and 239 commas, 851
            // characters in all.
            std::string Block = "EXECUTE BLOCK RETURNS (R VARCHAR(8000) CHARACTER SET UTF8, "
                                "E VARCHAR(1)) AS BEGIN\n";
            // The size is tested before a SELECT is added, so each block takes at least one and
            // the outer loop always advances. A block ends with the SELECT that takes it past
            // 40000 bytes.
            for (; From < Selects.size() && Block.size() < 40000; ++From)
                Block += "R = NULL; E = ''; BEGIN EXECUTE STATEMENT " + Quoted(Selects[From]) +
                         " INTO :R; WHEN ANY DO E = 'r'; END SUSPEND;\n";
            // The first column is the value and the second the mark, which is "r" for a refusal.
            for (const test::RawRow& Row : Server->QueryRows(Block + "END"))
                Answers.push_back({Row[1].value_or("") == "r", Row[0]});
        }
        return Answers;
    }
    // NULL comes from a LIST over no rows and becomes an empty text, which is also what LocatedId
    // returns when it finds nothing.
    static std::string IdsOf(const TServerAnswer& Answer) {
        return Answer.Refused ? "refused" : Answer.Value.value_or("");
    }
    // Moves the dataset to the record found. Nothing found and refused are different results, an
    // empty text and a word.
    std::string LocatedId(const TGenLocate& Case) {
        try {
            return Query->Locate(Case.Fields, Case.Values, Case.Options)
                       ? Query->FieldByName("ID")->AsString()
                       : String();
        } catch (const EDatabaseError&) {
            return "refused";
        }
    }

    static EmbeddedDatabase* Db;
    static test::RawAttachment* Server;
    TComponentPtr<TJexConnection> Connection;
    TComponentPtr<TJexQuery> Query;
};

EmbeddedDatabase* JexServerAnswersTest::Db = nullptr;
test::RawAttachment* JexServerAnswersTest::Server = nullptr;

TEST_F(JexServerAnswersTest, CaseInsensitiveFiltersSelectTheRowsOfTheUnicodeCICollation) {
    // The column has the collation UNICODE_CI, so the server compares without case by itself,
    // while the filter has to be told so with an option.
    Insert({"S:'straße'", "S:'STRASSE'", "S:'Strasse'", "S:'ﬁ'", "S:'Fi'", "S:'Éclair'",
            "S:'eclair'", "S:'ＡＢ'", "S:'ab'", "S:'Ǆ'", "S:'b'", "S:'Zebra'"});
    Query->Open();
    // The patterns stra_e and stra__e differ by one character: they show whether a sharp s counts
    // as one character or as two. Others ask the same of a ligature and of a digraph.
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
    // 9007199254740993 is 2 to the power of 53 plus 1, the first whole number a double cannot
    // hold. Read as doubles, it and its neighbour 9007199254740992 would be equal. The other
    // values sit at the limits of 64 bits.
    Insert({"B, N:9223372036854775807, 922337203685477.5807",
            "B, N:9223372036854775806, 922337203685477.5806",
            "B, N:9007199254740993, 900719925474.0993", "B, N:9007199254740992, 900719925474.0992",
            "B, N:-9223372036854775808, -922337203685477.5808"});
    for (const bool Fmt : {false, true}) {
        SCOPED_TRACE(Fmt ? "FMTBCD" : "double");
        // The dataset is closed before the option and the text change; both take effect with the
        // open that follows.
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
        // Switched off before the second pass, which sets another text.
        Query->SetFiltered(false);
    }
}

TEST_F(JexServerAnswersTest, AggregatesSumAndCompareBigintsAndNumericsExactly) {
    // Pairs that differ in the last digit are given in both orders, so the result cannot depend on
    // which row is seen first. As doubles the sum of 922337203685477.5807 and
    // -922337203685477.5808 would lose its -0.0001. The lowest value has no positive counterpart
    // in 64 bits, so its negation must fail.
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
        // Gives each case a new connection, because the numeric option is set before the open.
        SetUp();
        Connection->Options().SetEnableFMTBCD(true);
        Insert(Case.Rows);
        Query->Open();
        // First makes sure that the server itself raises on these rows, and then demands the same
        // of the aggregate.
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

// NUMERIC(18,4) beyond a double's 15 digits, read with the default options (a
// TFloatField): filters, aggregates, the local order and constraints take the value the
// record keeps beside the double.
TEST_F(JexServerAnswersTest, ScaledValuesBeyondADoubleCompareSumAndSortAsStored) {
    // Neighbouring doubles are about 0.002 apart at twelve trillion and 0.125 at the larger
    // values, so the last digits here are lost in the field's double.
    Insert({"N:12345678901234.5679", "N:12345678901234.5677", "N:12345678901234.5678",
            "N:922337203685477.5807", "N:922337203685477.5806", "N:-922337203685477.5808"});
    Query->SetText("SELECT ID, N, S FROM X ORDER BY ID");
    Query->Open();
    // A requirement of the test: with another field class it would pass without touching the case
    // it is about.
    ASSERT_EQ(Query->FieldByName("N")->DataType(), ftFloat);
    for (const char* Condition :
         {"N = 12345678901234.5678", "N >= 12345678901234.5679", "N < 12345678901234.5678",
          "N <> 922337203685477.5806", "N > 922337203685477.5806", "N = '12345678901234.5677'"}) {
        SCOPED_TRACE(Condition);
        EXPECT_EQ(FilteredIds(Condition, 0), ServerIds(Condition));
    }
    // The aggregates below are compared with the whole table, so no filter may be left.
    Query->SetFiltered(false);
    // MAX(N) and MIN(N) + 0.0001 fit into 64 bits. The sum, the difference and the doubled maximum
    // lie beyond, and there the answer to match is the server's refusal.
    for (const char* Expression :
         {"MAX(N) - MIN(N)", "MAX(N)", "MIN(N) + 0.0001", "SUM(N)", "MAX(N) + MAX(N)"})
        ExpectAggregateAsServer(Expression);
    // Both sides read the same words, as DESC means the same in the local order and in SQL.
    for (const char* Order : {"N", "N DESC"}) {
        SCOPED_TRACE(Order);
        Query->SetIndexFieldNames(Order);
        EXPECT_EQ(Ids(*Query), ServerOrder(Order));
    }
    // The record holds .5677, which its double does not tell from .5678.
    TCheckConstraint* Other = Query->Constraints().Add();
    Other->SetCustomConstraint("N <> 12345678901234.5678");
    // Back to the order of the ids, so that First and Next lead to ID 2, the row ending in .5677.
    Query->SetIndexFieldNames("");
    Query->First();
    Query->Next();
    ASSERT_EQ(Query->FieldByName("N")->AsString(), "12345678901234.5677");
    // Another field is changed, not N. The constraint is checked on the post against the stored
    // value, and taken from the double it would see the forbidden .5678.
    Query->Edit();
    Query->FieldByName("S")->SetAsString("kept");
    EXPECT_NO_THROW(Query->Post());
}

// A master/detail link on such a column: the detail shows the rows of the master's exact
// value, in memory (LocalMasterDetail) as on the server, and reads again when a post
// changes the value below what its double tells.
TEST_F(JexServerAnswersTest, MasterDetailLinksOnScaledValuesBeyondADoubleMatchExactly) {
    // The value ending in .5677 stands in rows 1 and 3, so the detail must show "1,3" for them and
    // not the rows next to it. The last row has no value at all.
    Insert({"N:12345678901234.5677", "N:12345678901234.5678", "N:12345678901234.5677",
            "N:12345678901234.5679", "N:NULL"});
    Query->SetText("SELECT ID, N FROM X ORDER BY ID");
    const TComponentPtr<TDataSource> Source = MakeComponent<TDataSource>();
    Source->SetDataSet(Query.get());
    const TComponentPtr<TJexQuery> Detail = test::QueryOn(*Connection);
    Detail->SetText("SELECT ID, N FROM X ORDER BY ID");
    Detail->SetMasterFields("N");
    Detail->SetDetailFields("N");
    // With the source and both field lists set, each move in the master gives the detail a new
    // value to match.
    Detail->SetMasterSource(Source.get());
    Query->Open();
    Detail->Open();
    // As above, the link has to work on a double field for the test to mean anything.
    ASSERT_EQ(Query->FieldByName("N")->DataType(), ftFloat);
    for (const bool Local : {false, true}) {
        SCOPED_TRACE(Local ? "in memory" : "on the server");
        // Switched while the detail is open, so the next move of the master already uses the other
        // way.
        Detail->Options().SetLocalMasterDetail(Local);
        for (Query->First(); !Query->Eof(); Query->Next()) {
            const TField& N = *Query->FieldByName("N");
            SCOPED_TRACE(N.AsString());
            // A master without a value has no details, not the rows whose N is NULL too.
            EXPECT_EQ(Ids(*Detail), N.IsNull() ? "" : ServerIds("N = " + N.AsString()));
        }
    }
    Detail->Options().SetLocalMasterDetail(false);
    // Row 1 changes from .5677 to .5678, the same double as before. The detail must still notice
    // the change and now show rows 1 and 2.
    Query->First();
    Query->Edit();
    Query->FieldByName("N")->SetAsString("12345678901234.5678");
    Query->Post();
    // Taken before the commit, so it is what the detail shows right after the post. The commit
    // makes the new value visible to the server's other attachment and retains the transaction, so
    // the datasets can stay open.
    const std::string Shown = Ids(*Detail);
    Connection->DefaultTransaction()->CommitRetaining();
    EXPECT_EQ(Shown, ServerIds("N = 12345678901234.5678"));
}

// With EnableBCD the column is a TBCDField (a Currency): sums, averages and arithmetic
// are exact, or raise the server's overflow.
TEST_F(JexServerAnswersTest, CurrenciesSumAndAverageExactlyOrOverflowAsTheServer) {
    // The cases cover sums that fit, sums that cancel out to -0.0001, sums past the limit, and an
    // average that does not come out even: 0.0005 shared by three rows has more than four
    // decimals, so the cut must be the server's.
    const struct {
        std::vector<std::string> Rows;
        std::vector<const char*> Expressions;
    } Cases[] = {
        {{"N:98765432109876.0001", "N:98765432109876.0002"},
         {"SUM(N)", "AVG(N)", "MAX(N) - MIN(N)"}},
        {{"N:922337203685477.5807", "N:-922337203685477.5808"},
         {"MAX(N) + MIN(N)", "SUM(N)", "AVG(N)", "-MIN(N)"}},
        {{"N:922337203685477.5807", "N:922337203685477.5806"},
         {"MAX(N) + MAX(N)", "SUM(N)", "AVG(N)", "MIN(N) * 2"}},
        {{"N:0.0001", "N:0.0002", "N:0.0002"}, {"AVG(N)", "SUM(N) * 3", "AVG(N * 2)"}},
    };
    for (const auto& Case : Cases) {
        SetUp();
        // The option selects the field class, so it is set before the open; the assertion below
        // confirms that it did.
        Connection->Options().SetEnableBCD(true);
        Insert(Case.Rows);
        Query->SetText("SELECT ID, N FROM X ORDER BY ID");
        Query->Open();
        ASSERT_EQ(Query->FieldByName("N")->DataType(), ftBCD);
        for (const char* Expression : Case.Expressions)
            ExpectAggregateAsServer(Expression);
        TearDown();
    }
}

// Dates, times and time stamps against text: every form the server reads, with its
// fractions of a second, and a conversion error for text it refuses.
TEST_F(JexServerAnswersTest, DateAndTimeTextIsReadAsTheServerReadsIt) {
    // SetUp empties X alone, so the rows of T are made afresh here.
    Db->Execute("DELETE FROM T");
    // The columns are TS, TM and DT. The values lie one tick or one second apart, on both sides of
    // midnight, and before the day 1899-12-30.
    const char* const Rows[] = {"'2024-12-31 23:59:59.9999', '23:59:59.9999', '2024-12-31'",
                                "'2024-12-31 23:59:59.9998', '23:59:59.9998', '2024-12-30'",
                                "'2025-01-01 00:00:00', '00:00:00', '2025-01-01'",
                                "'2024-12-31 23:59:59', '23:59:59', '1899-12-29'",
                                "'1899-12-29 18:00:00.5', '12:00:00.0001', '0001-01-01'"};
    int Id = 0;
    for (const char* Row : Rows)
        Db->Execute("INSERT INTO T VALUES (" + std::to_string(++Id) + ", " + Row + ")");
    Query->SetText("SELECT ID, TS, TM, DT FROM T ORDER BY ID");
    Query->Open();
    // Some of these are forms the server does not read at all. They are in the same list, because
    // the filter has to refuse exactly the ones the server refuses.
    for (const char* Condition : {"TS >= '2024-12-31 23:59:59.9999'",
                                  "TS < '2024-12-31 23:59:59.9999'",
                                  "TS = '31.12.2024 23:59:59.9998'",
                                  "TS > 'DEC 31 2024 23:59:59.9'",
                                  "TS <= '12/31/2024 23:59:59'",
                                  "TS > '2024-12-31'",
                                  "TS < 'TOMORROW'",
                                  "TS = '1899-12-29 18:00:00.5'",
                                  "TS = '2024-12-31 23:59:59.99999'",
                                  "TS < 'hello'",
                                  "TS < '2024-02-30'",
                                  "TS > '2024-12-31 24:00'",
                                  "TS = '2024-12-31T23:59:59'",
                                  "TM >= '23:59:59.9999'",
                                  "TM < '23:59:59.9999'",
                                  "TM = '23.59.59.9998'",
                                  "TM > '23:59'",
                                  "TM = '12:00:00.0001'",
                                  "TM < 'TODAY'",
                                  "TM = '2024-12-31 23:59'",
                                  "TM < '24:00'",
                                  "DT = '31.12.2024'",
                                  "DT < 'JAN 1 2025'",
                                  "DT >= '12/31/24'",
                                  "DT = '2024-12-31 10:00'",
                                  "DT < 'TODAY'",
                                  "DT = '29-DEC-1899'",
                                  "DT = '0001-1-1'"}) {
        SCOPED_TRACE(Condition);
        EXPECT_EQ(FilteredIdsOrRefused(Condition, 0), ServerIdsOrRefused(Condition, "T"));
    }
    // Each text read as each kind, against the server's CAST.
    const std::pair<TServerDateKind, const char*> Kinds[] = {
        {TServerDateKind::Date, "DATE"},
        {TServerDateKind::Time, "TIME"},
        {TServerDateKind::TimeStamp, "TIMESTAMP"}};
    // The 150 generated texts and the 7 words, each read as three kinds, make 471 casts.
    const std::vector<std::string> Texts = GeneratedDateTexts();
    std::vector<std::string> Casts;
    // Runs in the same nesting as the loop that checks, texts outside and kinds inside. The
    // answers are matched by their place alone, so both must stay alike.
    for (const std::string& Text : Texts)
        for (const auto& [Kind, Type] : Kinds)
            Casts.push_back("SELECT CAST(" + Quoted(Text) + " AS " + Type + ") FROM RDB$DATABASE");
    const std::vector<TServerAnswer> Answers = ServerAnswers(Casts);
    auto Answer = Answers.begin();
    for (const std::string& Text : Texts)
        for (const auto& [Kind, Type] : Kinds) {
            SCOPED_TRACE(std::string(Type) + " '" + Text + "'");
            const TServerAnswer& Cast = *Answer++;
            int64_t Ticks = 0, Theirs = 0;
            // Both have to accept the text or both refuse it. On a difference the test ends here,
            // since there would be no value to compare.
            ASSERT_EQ(TryServerTextToTicks(Text, Kind, Ticks), !Cast.Refused);
            if (Cast.Refused) continue;
            // The server's result is text as well and is read by the same function, so the
            // comparison is one of ticks and not of spelling.
            ASSERT_TRUE(Cast.Value && TryServerTextToTicks(*Cast.Value, Kind, Theirs));
            EXPECT_EQ(Ticks, Theirs) << *Cast.Value;
        }
}

// A case-insensitive local order is the UNICODE_CI collation's, as the server's ORDER
// BY; LIKE matches characters of the same uppercase, as the server's LIKE.
TEST_F(JexServerAnswersTest, CaseInsensitiveOrderAndLikeAreTheServersOnUnicodeCI) {
    // Includes words that are equal in the collation but not in bytes, a NULL, and an A with and
    // without a trailing blank. The place of the NULL and the order among equal words have to
    // agree as well.
    Insert({"S:'anna'",        "S:'Mia'",    "S:'oskar'",   "S:'Ärla'",   "S:'Åse'",
            "S:'é'",           "S:'z'",      "S:'Ｚebra'",  "S:'Жук'",    "S:'ß'",
            "S:'ẞ'",           "S:'ss'",     "S:'STRASSE'", "S:'straße'", "S:'STRAẞE'",
            "S:'\u212Aelvin'", "S:'kelvin'", "S:'KELVIN'",  "S:NULL",     "S:'A'",
            "S:'a '"});
    Query->SetText("SELECT ID, S FROM X ORDER BY ID");
    Query->Open();
    for (const char* Order : {"S CIS", "S DESC CIS"}) {
        SCOPED_TRACE(Order);
        Query->SetIndexFieldNames(Order);
        // The third character tells the two orders apart, D in "S DESC CIS" and C in "S CIS". CIS
        // is a word of the local order; the server needs none, as its column has the collation.
        EXPECT_EQ(Ids(*Query), ServerOrder(Order[2] == 'D' ? "S DESC" : "S"));
    }
    // The filters below are compared with lists in the order of the ids, so the local order is
    // removed.
    Query->SetIndexFieldNames("");
    // Letters that share an uppercase with others or have one of another length. Each is put at
    // the start, at the end, inside, and behind one free character.
    const char* const Letters[] = {"ß", "ẞ", "\u212A", "k", "K", "s", "SS", "ſ"};
    for (const char* Letter : Letters)
        for (const char* Shape : {"%s%%", "%%%s", "%%%s%%", "_%s%%"}) {
            char Pattern[32];
            // In the shapes %% is the percent sign of LIKE and %s is the letter, so "_%s%%" with k
            // gives "_k%".
            std::snprintf(Pattern, sizeof Pattern, Shape, Letter);
            const std::string Condition = std::string("S LIKE '") + Pattern + "'";
            SCOPED_TRACE(Condition);
            EXPECT_EQ(FilteredIds(Condition, foCaseInsensitive), ServerIds(Condition));
        }
}

// The average of integers is the server's: an integer, cut toward zero.
TEST_F(JexServerAnswersTest, AveragesOfIntegersAreTheServersIntegerAverages) {
    // The first pair adds up to -1, and half of it cut toward zero is 0, not -1. In the same way 1
    // and 2 give 1, -1 and -2 give -1, and 5, 6 and 8 give 6. The last pair overflows in the sum.
    const std::vector<std::vector<std::string>> Cases = {
        {"B:9223372036854775807", "B:-9223372036854775808"},
        {"B:1", "B:2"},
        {"B:-1", "B:-2"},
        {"B:5", "B:6", "B:8"},
        {"B:9223372036854775807", "B:9223372036854775807"}};
    for (const auto& Rows : Cases) {
        SetUp();
        Insert(Rows);
        Query->Open();
        ExpectAggregateAsServer("AVG(B)");
        // Adding 1 to the largest BIGINT overflows inside a single row, before any sum is made.
        ExpectAggregateAsServer("AVG(B + 1)");
        TearDown();
    }
}

// Locate and Lookup find what the server's WHERE finds first in the dataset's order,
// comparing as the filters do.
TEST_F(JexServerAnswersTest, LocateAndLookupFindTheRowsTheServerFinds) {
    // Rows 2 and 4 have the same B and differ in S by case alone, so with and without the option a
    // different row is the first: 2 for any case, 4 for "äpfel" as written.
    Insert({"B, N, S:1, 12345678901234.5677, 'straße'", "B, N, S:2, 12345678901234.5678, 'ÄPFEL'",
            "B, N, S:3, NULL, NULL", "B, N, S:2, 0.5, 'äpfel'", "B, N, S:5, -1, 'Strasse'"});
    Query->SetText("SELECT ID, B, N, S FROM X ORDER BY ID");
    Query->Open();
    // Asks for one row in the given order, the one a Locate has to stop at. The word "none" stands
    // for no row on both sides.
    const auto ServerFirst = [](const std::string& Condition, const std::string& Order = "ID") {
        return Server
            ->QueryValue("SELECT LIST(ID) FROM (SELECT FIRST 1 ID FROM X WHERE " + Condition +
                         " ORDER BY " + Order + ")")
            .value_or("none");
    };
    // Reads the ID after the move, so it checks where the dataset stands and not just that Locate
    // returned true.
    const auto Located = [&](const String& Fields, const Variant& Values, TLocateOptions Options) {
        return Query->Locate(Fields, Values, Options) ? Query->FieldByName("ID")->AsString()
                                                      : String("none");
    };
    // The server's column ignores case by default, so the cases without the option need COLLATE
    // UTF8 on the server's side. The last case asks for a B that is in no row.
    const struct {
        const char* Fields;
        Variant Values;
        TLocateOptions Options;
        const char* Condition;
    } Cases[] = {
        {"S", Variant("äpfel"), loCaseInsensitive, "S = 'äpfel'"},
        {"S", Variant("äpfel"), 0, "S COLLATE UTF8 = 'äpfel'"},
        {"S", Variant("ÄP"), loCaseInsensitive | loPartialKey, "S STARTING WITH 'ÄP'"},
        {"S", Variant("STRASSE"), loCaseInsensitive, "S = 'STRASSE'"},
        {"S", Variant("Stra"), loPartialKey, "S COLLATE UTF8 STARTING WITH 'Stra'"},
        {"S", Null(), 0, "S IS NULL"},
        {"N", Variant("12345678901234.5678"), 0, "N = 12345678901234.5678"},
        {"N", Variant(StrToBcd("12345678901234.5677")), 0, "N = 12345678901234.5677"},
        {"B;S", VarArrayOf({Variant(int64_t(2)), Variant("äpfel")}), loCaseInsensitive,
         "B = 2 AND S = 'äpfel'"},
        {"B;N", VarArrayOf({Variant(int64_t(2)), Variant(0.5)}), 0, "B = 2 AND N = 0.5"},
        {"B", Variant(int64_t(4)), 0, "B = 4"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Condition);
        // Each case starts from the same record, so none of them depends on where the case before
        // it ended.
        Query->First();
        EXPECT_EQ(Located(Case.Fields, Case.Values, Case.Options), ServerFirst(Case.Condition));
    }
    // Not found: the dataset stays where it was.
    Query->Last();
    // The dataset was moved to the last record first, so a search that ran to the start or through
    // the rows would show.
    EXPECT_FALSE(Query->Locate("S", Variant("nowhere"), loCaseInsensitive));
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 5);
    // The first in the local order, of the records the filter shows.
    Query->SetIndexFieldNames("B DESC");
    // In this order the records run 5, 3, 2, 4, 1. Rows 2 and 4 are equal in B and keep the order
    // of their ids, so ID 2 is found.
    EXPECT_EQ(Located("B", Variant(int64_t(2)), 0), ServerFirst("B = 2", "B DESC, ID"));
    // No filter option is set, so the filter compares with case and hides row 2 but not row 4. The
    // same Locate must now stop at 4.
    Query->SetFilter("S <> 'ÄPFEL'");
    Query->SetFiltered(true);
    EXPECT_EQ(Located("B", Variant(int64_t(2)), 0),
              ServerFirst("B = 2 AND S COLLATE UTF8 <> 'ÄPFEL'"));
    Query->SetFiltered(false);
    Query->SetIndexFieldNames("");
    // Lookup reads without moving.
    Query->First();
    // Lookup takes no options and compares with case, so it reads row 4, whose B is 2.
    EXPECT_EQ(Query->Lookup("S", Variant("äpfel"), "B").AsInt64(), 2);
    // Several result fields come back as an array in the order of their names. The text in
    // capitals belongs to row 2.
    const Variant Both =
        Query->Lookup("B;S", VarArrayOf({Variant(int64_t(2)), Variant("ÄPFEL")}), "ID;N");
    ASSERT_TRUE(Both.IsArray());
    EXPECT_EQ(VarArrayGet(Both, {0}).AsInteger(), 2);
    // The field is a double under the default options, so the value is compared as one.
    EXPECT_DOUBLE_EQ(VarArrayGet(Both, {1}).AsDouble(), 12345678901234.5678);
    // Nothing found gives NULL and is no error. The dataset still stands on record 1.
    EXPECT_TRUE(VarIsNull(Query->Lookup("B", Variant(int64_t(9)), "S")));
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 1);
    // Bad requests raise and leave the dataset as it was.
    EXPECT_THROW(Query->Locate("B;S", Variant(int64_t(2)), 0), EDatabaseError);
    // The requests fail for different reasons: one value for two fields above, a field that does
    // not exist here, and a text that is no number next.
    EXPECT_THROW(Query->Locate("NOPE", Variant(int64_t(2)), 0), EDatabaseError);
    EXPECT_THROW(Query->Locate("N", Variant("abc"), 0), EDatabaseError);
    EXPECT_EQ(Query->FieldByName("ID")->AsInteger(), 1);
}

// The list of names is built together with the column definitions, in the order in which
// GeneratedRowValues gives the values.
void JexServerAnswersTest::CreateGeneratedTable() {
    std::string Create = "CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY";
    std::string Names = "ID";
    for (const TGenColumn& Column : GeneratedTable()) {
        Create += ", " + Column.Name + " " + Column.Type;
        Names += ", " + Column.Name;
    }
    // The table is made in a statement of its own before the first block inserts into it.
    Server->Execute(Create + ")");
    const auto Rows = GeneratedRowValues();
    std::string Block;
    for (size_t R = 0; R < Rows.size(); ++R) {
        std::string Values = std::to_string(R + 1);
        for (const std::string& Value : Rows[R])
            Values += ", " + Value;
        Block += "INSERT INTO G (" + Names + ") VALUES (" + Values + ");\n";
        // Sends 40 rows at a time to keep the statement short. The second condition sends what is
        // left when the number of rows is not a multiple of 40.
        if ((R + 1) % 40 == 0 || R + 1 == Rows.size()) {
            Server->Execute("EXECUTE BLOCK AS BEGIN\n" + Block + "END");
            Block.clear();
        }
    }
}

// The conditions over G: every comparison of each column with a few of its values and
// with text in other forms, IS [NOT] NULL, LIKE and partial compares of text in both
// collations, Booleans alone, columns against columns, and a few combinations.
std::vector<TGenCondition> GeneratedConditions() {
    // A seed of its own, so changes to the Locates or the rows do not change which conditions are
    // drawn.
    std::mt19937 Random(1231);
    std::vector<TGenCondition> Result;
    const auto Add = [&](const std::string& Filter, const std::string& Sql,
                         TFilterOptions Options = 0) {
        Result.push_back({Filter, Sql, Options});
    };
    const char* const Ops[] = {"=", "<>", "<", "<=", ">", ">="};
    std::vector<std::string> Plain; // conditions whose meaning needs no filter option
    for (const TGenColumn& Column : GeneratedTable()) {
        const std::string& C = Column.Name;
        Add(C + " IS NULL", C + " IS NULL");
        Add(C + " IS NOT NULL", C + " IS NOT NULL");
        // A Boolean can be a condition by itself, which the other kinds cannot. It gets these
        // forms and none of the comparisons below.
        if (Column.Kind == TGenKind::Boolean) {
            for (const char* Condition : {"BO", "NOT BO", "BO = TRUE", "BO <> FALSE", "BO < TRUE"})
                Add(Condition, Condition);
            continue;
        }
        std::vector<std::string> Literals;
        // Drawn with repeats, so the same literal may come twice; that costs time but does no
        // harm.
        for (int K = 0; K < 5; ++K)
            Literals.push_back(Column.Values[Random() % Column.Values.size()]);
        if (Column.Kind == TGenKind::Number) {
            // One value as text, which must be converted to the number's type, and one text that
            // is no number, to see both sides refuse it.
            Literals.push_back(Quoted(Column.Values[Random() % Column.Values.size()]));
            Literals.push_back("'abc'");
        }
        // All forms of one stamp, drawn anew for each column. Some are refused, and these count
        // like the others.
        if (Column.Kind == TGenKind::Date || Column.Kind == TGenKind::Time ||
            Column.Kind == TGenKind::TimeStamp)
            for (const std::string& Form :
                 GeneratedStamps[Random() % GeneratedStamps.size()].Forms(Column.Kind))
                Literals.push_back(Quoted(Form));
        // Decides the options: the column CI compares without case on the server, so its filters
        // need foCaseInsensitive to mean the same.
        const bool Ci = C == "CI";
        for (const std::string& Literal : Literals)
            for (const char* Op : Ops) {
                const std::string Condition = C + " " + Op + " " + Literal;
                Add(Condition, Condition, Ci ? foCaseInsensitive : 0);
                // Text is kept out, so the combinations made from this list can run without any
                // option.
                if (!Ci && Column.Kind != TGenKind::Text) Plain.push_back(Condition);
            }
        if (Column.Kind != TGenKind::Text) continue;
        // LIKE and partial compares: case-sensitively on the binary column, as its
        // collation on UNICODE_CI, and the binary column case-insensitively too.
        const std::string Ci_ = Ci ? C : C + " COLLATE UNICODE_CI";
        for (int K = 0; K < 8; ++K) {
            const std::string Value = Unquoted(Column.Values[Random() % Column.Values.size()]);
            // The length of the first character in bytes, found as in GeneratedLocates; 0 for the
            // empty text.
            size_t First = Value.empty() ? 0 : 1;
            while (First < Value.size() && (uint8_t(Value[First]) & 0xC0) == 0x80)
                ++First;
            const std::string Head = Value.substr(0, std::max<size_t>(First, 1));
            // For "Anna" these are A%, %Anna, _nna, Anna and %A%. None of the texts contains % or
            // _, so the wildcards are the ones added here. The empty text gives patterns made of
            // wildcards alone and the empty pattern.
            const std::string Patterns[] = {Head + "%", "%" + Value, "_" + Value.substr(First),
                                            Value, "%" + Head + "%"};
            for (const std::string& Pattern : Patterns) {
                Add(C + " LIKE " + Quoted(Pattern), C + " LIKE " + Quoted(Pattern),
                    Ci ? foCaseInsensitive : 0);
                if (!Ci)
                    Add(C + " NOT LIKE " + Quoted(Pattern), Ci_ + " NOT LIKE " + Quoted(Pattern),
                        foCaseInsensitive);
            }
            // In a filter a trailing * makes = a partial compare, and STARTING WITH is its
            // counterpart on the server.
            Add(C + " = " + Quoted(Head + "*"), C + " STARTING WITH " + Quoted(Head),
                Ci ? foCaseInsensitive : 0);
            // The opposite is a NOT around the whole condition. A NULL is neither in the one nor
            // in the other result, on both sides.
            Add(C + " <> " + Quoted(Head + "*"),
                "NOT (" + Ci_ + " STARTING WITH " + Quoted(Head) + ")", foCaseInsensitive);
            if (!Ci)
                Add(C + " <= " + Quoted(Value), Ci_ + " <= " + Quoted(Value), foCaseInsensitive);
        }
        // Letters with a partner in another case or another length, such as the Kelvin sign for K
        // and the long s for S. The patterns _ and % test single characters and the empty text.
        for (const char* Pattern : {"%ß%", "%ẞ%", "%\u212A%", "%K%", "_", "%", "%ſ%", "%S%"})
            Add(C + " LIKE '" + Pattern + "'", C + " LIKE '" + Pattern + "'",
                Ci ? foCaseInsensitive : 0);
    }
    // Two fields of different types, with no literal whose type could settle the comparison.
    for (const char* Condition :
         {"SI < I", "B2 <= B", "N >= M", "D > F", "DT <= TS", "N2 < M", "I <> B2", "TS > DT"})
        Add(Condition, Condition);
    // K runs through the three shapes in turn: AND, OR with a NOT, and a NOT around an OR. They
    // show that NULL passes through NOT as it does in SQL.
    for (int K = 0; K < 20; ++K) {
        const std::string& A = Plain[Random() % Plain.size()];
        const std::string& B = Plain[Random() % Plain.size()];
        const std::string Combined = K % 3 == 0   ? "(" + A + ") AND (" + B + ")"
                                     : K % 3 == 1 ? "(" + A + ") OR NOT (" + B + ")"
                                                  : "NOT ((" + A + ") OR (" + B + "))";
        Add(Combined, Combined);
    }
    return Result;
}

// Filters, aggregates, local orders and Locate over G, opened with the default options,
// EnableBCD and EnableFMTBCD, give the server's answers on the same rows.
TEST_F(JexServerAnswersTest, InMemoryAnswersAreTheServersOnAGeneratedTable) {
    const std::vector<TGenCondition> Conditions = GeneratedConditions();
    // B2, M and N2 stand here because their sums fit; N, with the limits in it, is there for the
    // overflow.
    std::vector<std::string> Aggregates = {
        "COUNT(*)",   "MAX(M) - MIN(M)", "MIN(N) + MAX(N)",  "SUM(B2) + 1", "-SUM(M)",
        "SUM(M * 2)", "MAX(N) - MIN(N)", "SUM(N2) - SUM(M)", "AVG(M + N2)", "SUM(SI * I)"};
    // Belongs to ServerOrders entry by entry: the same order in the local words and in SQL.
    // Whatever is added to one has to be added to the other at the same place.
    std::vector<std::string> Orders = {"CI CIS",     "CI DESC CIS", "BI CIS",      "BI DESC CIS",
                                       "SI; CI CIS", "BO; N DESC",  "DT DESC; TM", "BI; B2"};
    std::vector<std::string> ServerOrders = {
        "CI",     "CI DESC",    "BI COLLATE UNICODE_CI", "BI COLLATE UNICODE_CI DESC",
        "SI, CI", "BO, N DESC", "DT DESC, TM",           "BI, B2"};
    for (const TGenColumn& Column : GeneratedTable()) {
        const std::string& C = Column.Name;
        // MIN and MAX of text compare by code point, not by the CI column's collation.
        for (const char* Function : {"MIN", "MAX", "COUNT"})
            if (C != "BO" && (C != "CI" || Function[0] == 'C'))
                Aggregates.push_back(std::string(Function) + "(" + C + ")");
        // Over B and N these may go past 64 bits. That is wanted: the refusal is then the answer
        // to match.
        if (Column.Kind == TGenKind::Number)
            for (const char* Function : {"SUM", "AVG"})
                Aggregates.push_back(std::string(Function) + "(" + C + ")");
        // Without CIS the local order goes by code point. CI has another collation on the server,
        // so its plain order has to be asked for by name.
        const std::string Binary = C == "CI" ? "CI COLLATE UTF8" : C;
        Orders.push_back(C);
        Orders.push_back(C + " DESC");
        ServerOrders.push_back(Binary);
        ServerOrders.push_back(Binary + " DESC");
    }
    const std::vector<TGenLocate> Locates = GeneratedLocates();
    // The server's answers, all asked at once.
    std::vector<std::string> Selects;
    // The questions are laid out as conditions, aggregates, orders and Locates. The checks below
    // read the answers with a single iterator, so the parts and the order within them must stay
    // the same in both places.
    for (const TGenCondition& Condition : Conditions)
        Selects.push_back("SELECT LIST(ID, ',') FROM (SELECT ID FROM G WHERE " + Condition.Sql +
                          " ORDER BY ID)");
    for (const std::string& Expression : Aggregates)
        Selects.push_back("SELECT " + Expression + " FROM G");
    for (const std::string& Order : ServerOrders)
        Selects.push_back("SELECT LIST(ID, ',') FROM (SELECT ID FROM G ORDER BY " + Order +
                          ", ID)");
    // The Locates are asked twice, for the order of the fetch and for the local order CI CIS,
    // because the first matching row can differ.
    for (const char* Order : {"ID", "CI, ID"})
        for (const TGenLocate& Case : Locates)
            Selects.push_back("SELECT LIST(ID) FROM (SELECT FIRST 1 ID FROM G WHERE " +
                              Case.Condition + " ORDER BY " + Order + ")");
    // The server's answers do not depend on the client's numeric options, so they are asked once
    // and used for three passes.
    const std::vector<TServerAnswer> Answers = ServerAnswers(Selects);
    // Guards the iterator below against running past the end.
    ASSERT_EQ(Answers.size(), Selects.size());

    // Each option reads the exact numbers into another field class: doubles by default,
    // currencies, or decimals.
    for (const int Option : {0, 1, 2}) {
        SCOPED_TRACE(Option == 0 ? "default options" : Option == 1 ? "EnableBCD" : "EnableFMTBCD");
        SetUp();
        Connection->Options().SetEnableBCD(Option == 1);
        Connection->Options().SetEnableFMTBCD(Option == 2);
        Query->SetText("SELECT * FROM G ORDER BY ID");
        Query->Open();
        // Starts from the first answer again in each pass.
        auto Answer = Answers.begin();
        for (const TGenCondition& Condition : Conditions) {
            SCOPED_TRACE(Condition.Filter);
            EXPECT_EQ(FilteredIdsOrRefused(Condition.Filter, Condition.Options), IdsOf(*Answer++));
        }
        // The last condition is still active as a filter; the aggregates and orders are meant for
        // all rows.
        Query->SetFiltered(false);
        for (const std::string& Expression : Aggregates) {
            SCOPED_TRACE(Expression);
            // The answer is used more than once here, so the iterator is moved on at the end and
            // not while reading.
            if (Answer->Refused)
                EXPECT_THROW(Aggregate(Expression), EDatabaseError);
            else
                EXPECT_TRUE(SameAsServer(Aggregate(Expression), Answer->Value));
            ++Answer;
        }
        for (const std::string& Order : Orders) {
            SCOPED_TRACE(Order);
            Query->SetIndexFieldNames(Order);
            EXPECT_EQ(Ids(*Query), IdsOf(*Answer++));
        }
        for (const char* Order : {"", "CI CIS"}) {
            // The empty text restores the order of the fetch; the last of the orders above is
            // still set at this point.
            Query->SetIndexFieldNames(Order);
            for (const TGenLocate& Case : Locates) {
                SCOPED_TRACE("Locate " + Case.Fields + " (" + std::to_string(Case.Options) +
                             ") in order '" + Order + "': " + Case.Condition);
                EXPECT_EQ(LocatedId(Case), IdsOf(*Answer++));
            }
        }
        TearDown();
    }
}

// Calculated fields over G, each the value of a server expression, and a lookup field
// (a name chosen by the record's ID) likewise: the expression the server reads for each.
struct TGenCalcField {
    const char* Name;
    // Kept in brackets, or as a call or a name, so that it can stand inside a larger expression:
    // CB * 2 becomes (B2 + SI) * 2 and not B2 + SI * 2.
    const char* Sql;
};
// DECODE has no default, so an ID that leaves 3 when divided by 4 gives NULL, as the handler sets
// nothing for it. These expressions and the handler in AddGeneratedCalcFields must be changed
// together.
constexpr TGenCalcField GenCalcFields[] = {
    {"CB", "(B2 + SI)"},
    {"CD", "(D * 2)"},
    {"CN", "CAST(N2 + 1 AS NUMERIC(18,4))"},
    {"CM", "M"},
    {"CT", "(BI || '.')"},
    {"LK", "CAST(DECODE(MOD(ID, 4), 0, 'anna', 1, 'Ärla', 2, 'oskar') AS VARCHAR(5))"},
};

// A condition, order or aggregate over the calculated fields in the server's words:
// each name outside quotes replaced by its expression.
std::string OnServer(const std::string& Text) {
    // Goes through the text once, in quoted strings, words and single characters. What it puts in
    // is not searched again, so an expression may contain names of its own.
    std::string Result;
    for (size_t I = 0; I < Text.size();) {
        // Strings are copied whole, so a field's name inside quotes stays text. Each quote has to
        // be closed; a doubled quote is read as two strings side by side and comes out unchanged.
        if (Text[I] == '\'') {
            const size_t End = Text.find('\'', I + 1);
            Result += Text.substr(I, End + 1 - I);
            I = End + 1;
            continue;
        }
        size_t End = I;
        while (End < Text.size() && (std::isalnum(uint8_t(Text[End])) || Text[End] == '_'))
            ++End;
        // Neither a word nor a quote: one character is copied, so the loop always advances.
        if (End == I) {
            Result += Text[I++];
            continue;
        }
        // Whole words are compared, so the CN of a field is replaced but not letters that happen
        // to stand inside a longer name.
        const std::string Word = Text.substr(I, End - I);
        const auto Calc = std::find_if(std::begin(GenCalcFields), std::end(GenCalcFields),
                                       [&](const TGenCalcField& F) { return Word == F.Name; });
        Result += Calc != std::end(GenCalcFields) ? std::string(Calc->Sql) : Word;
        I = End;
    }
    return Result;
}

// The calculated fields of G on a query, filled by its OnCalcFields.
std::vector<TComponentPtr<TField>> AddGeneratedCalcFields(TJexQuery& Query) {
    // The fields belong to this vector. The caller has to keep it for as long as it uses the
    // query.
    std::vector<TComponentPtr<TField>> Fields;
    // Name and kind are set before the field joins the dataset, and the size by the caller before
    // that.
    const auto Add = [&](TComponentPtr<TField> Field, const char* Name, TFieldKind Kind) {
        Field->SetFieldName(Name);
        Field->SetFieldKind(Kind);
        Field->SetDataSet(&Query);
        Fields.push_back(std::move(Field));
    };
    // One field of each class that holds values differently: a 64-bit integer, a double, a
    // currency, a decimal and a string.
    Add(MakeComponent<TLargeintField>(), "CB", fkCalculated);
    Add(MakeComponent<TFloatField>(), "CD", fkCalculated);
    auto Money = MakeComponent<TBCDField>();
    Money->SetSize(4);
    Add(std::move(Money), "CN", fkCalculated);
    auto Decimal = MakeComponent<TFMTBCDField>();
    Decimal->SetSize(4);
    Decimal->SetPrecision(18);
    Add(std::move(Decimal), "CM", fkCalculated);
    auto Text = MakeComponent<TStringField>();
    Text->SetSize(100);
    Add(std::move(Text), "CT", fkCalculated);
    auto Looked = MakeComponent<TStringField>();
    Looked->SetSize(20);
    // A lookup field with no lookup dataset behind it; its value comes from the same handler as
    // the others.
    Add(std::move(Looked), "LK", fkLookup);
    // A field that is not set stays NULL. Each step therefore tests its sources first, as an SQL
    // expression is NULL when one of its operands is.
    Query.SetOnCalcFields([](TDataSet* DataSet) {
        const auto F = [DataSet](const char* Field) { return DataSet->FieldByName(Field); };
        if (!F("B2")->IsNull() && !F("SI")->IsNull())
            F("CB")->SetAsLargeInt(F("B2")->AsLargeInt() + F("SI")->AsLargeInt());
        if (!F("D")->IsNull()) F("CD")->SetAsFloat(F("D")->AsFloat() * 2);
        // The column's exact value, whatever field class the numeric mode gives it.
        if (!F("N2")->IsNull())
            F("CN")->SetAsCurrency(DataSet->FieldExactValue(*F("N2")).AsCurrency() +
                                   Currency::FromRaw(10000));
        // The exact value is handed on as it is. Read as a double, M would lose its last digits,
        // as in 123456789012.3456 against .3457 after arithmetic.
        if (!F("M")->IsNull()) F("CM")->SetValue(DataSet->FieldExactValue(*F("M")));
        if (!F("BI")->IsNull()) F("CT")->SetAsString(F("BI")->AsString() + ".");
        // The index is the remainder by 4, as in the server's DECODE; for a remainder of 3 the
        // field is left unset.
        static const char* const Names[] = {"anna", "Ärla", "oskar"};
        if (const int32_t Id = F("ID")->AsInteger(); Id % 4 != 3)
            F("LK")->SetAsString(Names[Id % 4]);
    });
    return Fields;
}

// Calculated and lookup fields in filters, aggregates, local orders, Locate and Lookup
// give the server's answers for their expressions, with every numeric option, with and
// without CacheCalcFields; aggregates also right after the open, when only the first
// rows are fetched, and with a filter active.
TEST_F(JexServerAnswersTest, CalculatedFieldsAnswerAsTheServersExpressionsOnAGeneratedTable) {
    // The plain conditions are written once, in the names of the fields, and OnServer makes the
    // server's text from them.
    const std::vector<TGenCondition> Conditions = [] {
        std::vector<TGenCondition> Result;
        for (const char* Condition : {"CB IS NULL",
                                      "CB = 0",
                                      "CB <= 20",
                                      "CB > -1",
                                      "CB <> 7",
                                      "CB >= '100'",
                                      "CB < 1099511627776",
                                      "CD = 0.2",
                                      "CD < 3",
                                      "CD >= -14.5",
                                      "CD <> 5",
                                      "CN = 1.1",
                                      "CN > 2",
                                      "CN <= 1.29",
                                      "CN = '1.01'",
                                      "CM = 123456789012.3456",
                                      "CM < 0",
                                      "CM >= 123456789012.3457",
                                      "CM IS NOT NULL",
                                      "CT = 'anna.'",
                                      "CT < 'b'",
                                      "CT LIKE 'S%'",
                                      "CT LIKE '%e.'",
                                      "CT IS NULL",
                                      "LK = 'anna'",
                                      "LK <> 'oskar'",
                                      "LK IS NULL",
                                      "LK > 'a'",
                                      "CB > 0 AND LK = 'Ärla'",
                                      "CT IS NULL OR CD > 1",
                                      "NOT (CB < 0) AND CN > 1",
                                      "CB < SI",
                                      "CM > CN"})
            Result.push_back({Condition, OnServer(Condition)});
        const std::string Ci = " COLLATE UNICODE_CI";
        // The expression has no case-insensitive collation of its own, so it is added behind it to
        // match the filter's option.
        Result.push_back({"CT = 'ANNA.'", OnServer("CT") + Ci + " = 'ANNA.'", foCaseInsensitive});
        Result.push_back(
            {"CT LIKE 'STRA%'", OnServer("CT") + Ci + " LIKE 'STRA%'", foCaseInsensitive});
        Result.push_back({"LK = 'ÄRLA'", OnServer("LK") + Ci + " = 'ÄRLA'", foCaseInsensitive});
        return Result;
    }();
    // SUM(CN - N2) mixes a calculated and a stored field: the difference is 1 in each row that has
    // an N2, so the sum counts these rows.
    const std::vector<std::string> Aggregates = {
        "SUM(CB)",     "MIN(CB)",   "MAX(CB)",  "AVG(CB)",   "COUNT(CB)",
        "SUM(CD)",     "MIN(CD)",   "MAX(CD)",  "SUM(CN)",   "AVG(CN)",
        "MIN(CN)",     "MAX(CN)",   "SUM(CM)",  "MIN(CM)",   "MAX(CM)",
        "AVG(CM)",     "MIN(CT)",   "MAX(CT)",  "COUNT(CT)", "MIN(LK)",
        "MAX(LK)",     "COUNT(LK)", "COUNT(*)", "SUM(SI)",   "SUM(CB * 2) + COUNT(*)",
        "SUM(CN - N2)"};
    // A filter on calculated fields that shows about half of the rows.
    const std::string Filter = "CB > 0 OR LK = 'anna'";
    // The first of each pair is the local order and the second the server's. CIS becomes a
    // collation on the expression it belongs to.
    const std::vector<std::pair<std::string, std::string>> Orders = {
        {"CB", "(B2 + SI)"},
        {"CB DESC", "(B2 + SI) DESC"},
        {"CD", "(D * 2)"},
        {"CN DESC", OnServer("CN") + " DESC"},
        {"CM", "M"},
        {"CT", "(BI || '.')"},
        {"CT DESC", "(BI || '.') DESC"},
        {"CT CIS", "(BI || '.') COLLATE UNICODE_CI"},
        {"LK; CB DESC", OnServer("LK") + ", (B2 + SI) DESC"},
        {"LK CIS; CD", OnServer("LK") + " COLLATE UNICODE_CI, (D * 2)"}};
    // The conditions use the names of the fields and are translated when the questions are built,
    // unlike those of GeneratedLocates, which are SQL already.
    std::vector<TGenLocate> Locates = {
        {"CB", Variant(int64_t(0)), 0, "CB = 0"},
        {"CB", Variant("7"), 0, "CB = 7"},
        {"CB", Null(), 0, "CB IS NULL"},
        {"CD", Variant(5.0), 0, "CD = 5"},
        {"CN", Variant(StrToBcd("1.1")), 0, "CN = 1.1"},
        {"CM", Variant("-0.5"), 0, "CM = -0.5"},
        {"CT", Variant("anna."), 0, "CT = 'anna.'"},
        {"CT", Variant("ANNA."), loCaseInsensitive, "CT COLLATE UNICODE_CI = 'ANNA.'"},
        {"CT", Variant("Stra"), loPartialKey, "CT STARTING WITH 'Stra'"},
        {"LK", Variant("Ärla"), 0, "LK = 'Ärla'"},
        {"LK", Variant("ärla"), loCaseInsensitive, "LK COLLATE UNICODE_CI = 'ärla'"},
        {"LK;CB", VarArrayOf({Variant("oskar"), Variant(int64_t(7))}), 0,
         "LK = 'oskar' AND CB = 7"},
        {"LK;CB", VarArrayOf({Variant("anna"), Null()}), 0, "LK = 'anna' AND CB IS NULL"}};
    // Locate in the fetching order, and in a local order of a calculated field with a
    // filter active.
    const std::pair<const char*, const char*> LocateViews[] = {{"", ""},
                                                               {"CB DESC", "LK IS NOT NULL"}};

    std::vector<std::string> Selects;
    // All aggregates without the filter come first and then all with it, in the order in which the
    // loop over Filtered takes them below.
    for (const std::string& Where : {std::string(), " WHERE " + OnServer(Filter)})
        for (const std::string& Expression : Aggregates)
            Selects.push_back("SELECT " + OnServer(Expression) + " FROM G" + Where);
    // These conditions already hold the server's expressions, so they are not translated a second
    // time.
    for (const TGenCondition& Condition : Conditions)
        Selects.push_back("SELECT LIST(ID, ',') FROM (SELECT ID FROM G WHERE " + Condition.Sql +
                          " ORDER BY ID)");
    for (const auto& Order : Orders)
        Selects.push_back("SELECT LIST(ID, ',') FROM (SELECT ID FROM G ORDER BY " + Order.second +
                          ", ID)");
    // The view's filter is joined to the condition with AND, and its order goes in front of the
    // ID, so the server's first row is the first one the filtered dataset shows.
    for (const auto& View : LocateViews)
        for (const TGenLocate& Case : Locates)
            Selects.push_back(
                "SELECT LIST(ID) FROM (SELECT FIRST 1 ID FROM G WHERE " + OnServer(Case.Condition) +
                (*View.second != 0 ? " AND " + OnServer(View.second) : "") + " ORDER BY " +
                (*View.first != 0 ? OnServer(View.first) + ", " : "") + "ID)");
    const std::vector<TServerAnswer> Answers = ServerAnswers(Selects);
    ASSERT_EQ(Answers.size(), Selects.size());

    // Three numeric options, each with and without the cache, make six passes over the same
    // answers.
    for (const int Option : {0, 1, 2})
        for (const bool Cache : {false, true}) {
            SCOPED_TRACE(std::string(Option == 0   ? "default options"
                                     : Option == 1 ? "EnableBCD"
                                                   : "EnableFMTBCD") +
                         (Cache ? ", CacheCalcFields" : ""));
            SetUp();
            Connection->Options().SetEnableBCD(Option == 1);
            Connection->Options().SetEnableFMTBCD(Option == 2);
            // The cache, the numeric options and the added fields all have to be in place before
            // the open.
            Query->Options().SetCacheCalcFields(Cache);
            const auto CalcFields = AddGeneratedCalcFields(*Query);
            Query->SetText("SELECT * FROM G ORDER BY ID");
            auto Answer = Answers.begin();
            // Right after each open only the first rows are fetched; the second open
            // has the filter on.
            for (const bool Filtered : {false, true}) {
                // The text is the same in both passes; whether it takes effect depends on Filtered
                // alone.
                Query->SetFilter(Filter);
                Query->SetFiltered(Filtered);
                Query->Open();
                // Shows that rows are still missing, so an aggregate computed from the fetched
                // ones alone would come out wrong.
                ASSERT_FALSE(Query->GetData()->GetFetchedAll());
                for (const std::string& Expression : Aggregates) {
                    SCOPED_TRACE(Expression + (Filtered ? " where " + Filter : ""));
                    // An overflow on the server is the expected answer here as well.
                    if (Answer->Refused)
                        EXPECT_THROW(Aggregate(Expression), EDatabaseError);
                    else
                        EXPECT_TRUE(SameAsServer(Aggregate(Expression), Answer->Value));
                    ++Answer;
                }
                // Closing drops the records, so the second pass begins with the first rows only,
                // as the first one did.
                Query->Close();
            }
            Query->SetFiltered(false);
            // This open serves all the checks that follow; from here on it no longer matters how
            // many rows have been fetched.
            Query->Open();
            for (const TGenCondition& Condition : Conditions) {
                SCOPED_TRACE(Condition.Filter);
                EXPECT_EQ(FilteredIdsOrRefused(Condition.Filter, Condition.Options),
                          IdsOf(*Answer++));
            }
            // The next lists cover all rows of G, and the last condition would still hide some.
            Query->SetFiltered(false);
            for (const auto& Order : Orders) {
                SCOPED_TRACE(Order.first);
                Query->SetIndexFieldNames(Order.first);
                EXPECT_EQ(Ids(*Query), IdsOf(*Answer++));
            }
            for (const auto& View : LocateViews) {
                Query->SetIndexFieldNames(View.first);
                Query->SetFilter(View.second);
                // The last conditions above compared without case, and the option stays until it
                // is reset.
                Query->SetFilterOptions(0);
                Query->SetFiltered(*View.second != 0);
                for (const TGenLocate& Case : Locates) {
                    SCOPED_TRACE("Locate " + Case.Condition + " in order '" + View.first + "'");
                    const std::string Expected = IdsOf(*Answer++);
                    // Lookup has no way to ask for a partial or case-insensitive search, so it is
                    // checked on the plain cases alone.
                    if (Case.Options == 0) {
                        const Variant Found = Query->Lookup(Case.Fields, Case.Values, "ID");
                        // Lookup gives NULL where Locate returns false; both become the empty text
                        // that stands for no row.
                        EXPECT_EQ(VarIsNull(Found) ? std::string() : VarToStr(Found), Expected);
                    }
                    // Where nothing is found the record and its calculated values stay.
                    Query->Last();
                    const String Id = Query->FieldByName("ID")->AsString();
                    const String Text = Query->FieldByName("CT")->AsString();
                    const std::string Located = LocatedId(Case);
                    EXPECT_EQ(Located, Expected);
                    // The calculated text is checked along with the ID, because the search
                    // computes these fields for other records on its way.
                    if (Located.empty()) {
                        EXPECT_EQ(Query->FieldByName("ID")->AsString(), Id);
                        EXPECT_EQ(Query->FieldByName("CT")->AsString(), Text);
                    }
                }
            }
            // Releases the query before the vector of fields goes out of scope at the end of the
            // pass.
            TearDown();
        }
}

} // namespace
} // namespace zemfa
