// Record expressions of check constraints and aggregates: SQL's nulls in arithmetic,
// comparisons and logic, aggregates over records, and texts that do not parse.
#include "framework/RecordExpression.h"
#include "rtl/FilterExpression.h"

#include <gtest/gtest.h>

#include <map>

namespace zemfa {
namespace {

// One record: A = 4, B = 2.5, S = 'it''s', N null.
Variant Evaluate(const String& Text) {
    // The keys are upper case, and at() throws for a name outside these four, so a mistyped field
    // in a case cannot pass for a null.
    const std::map<String, Variant> Record = {
        {"A", Variant(int32_t(4))}, {"B", Variant(2.5)}, {"S", Variant("it's")}, {"N", Null()}};
    // The flag says whether aggregates are allowed: with false, SUM(A) is refused, and with true
    // it parses.
    const TRecordExpression Expression = TRecordExpression::Parse(Text, false);
    // The expression asks for a field by its index in FieldNames(), not by name. UpperCase lets a
    // text that writes a or b find the keys A and B.
    return Expression.Evaluate([&](int32_t Index) {
        return Record.at(UpperCase(Expression.FieldNames()[size_t(Index)]));
    });
}

TEST(RecordExpression, ValuesFollowSqlNulls) {
    const struct {
        const char* Text;
        const char* Value; // VarToStr of the value, "null" for null
    } Cases[] = {
        {"a + 1", "5"},
        {"A * B - 1", "9"},
        {"-A / 8", "-0.5"},
        {"(A + 2) * 3", "18"},
        {"S || '!'", "it's!"},
        {"S = 'it''s'", "True"},
        {"\"A\" >= 4 and b < 3", "True"},
        {"A <> 4 OR NOT B = 2.5", "False"},
        {"A != 4", "False"},
        {"N + 1", "null"},
        {"N = N", "null"},
        {"N IS NULL", "True"},
        {"A IS NOT NULL", "True"},
        {"N > 1 OR A = 4", "True"},   // true wins over null
        {"N > 1 AND A = 5", "False"}, // false wins over null
        {"N > 1 AND A = 4", "null"},
        {"NOT N = 1", "null"},
        {"TRUE AND NOT FALSE", "True"},
        {"1.5e1 = 15", "True"},
        {"NULL", "null"},
        // Integers and literals with a point are exact, as the server's numbers.
        {"0.1 + 0.2 = 0.3", "True"},
        {"0.10 * 3", "0.3"},
        {"9007199254740993 > 9007199254740992.5", "True"},
        {"9223372036854775807 > 9223372036854775806", "True"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const Variant Value = Evaluate(Case.Text);
        // A null gets a word of its own, so that it cannot be mistaken for the text of some other
        // value.
        EXPECT_EQ(VarIsNull(Value) ? String("null") : VarToStr(Value), Case.Value);
    }
    // 4 = 5 is false, but null = 5 is null. SQL holds a check constraint broken only when it is
    // false, so IsFalse has to keep the two apart.
    EXPECT_TRUE(TRecordExpression::IsFalse(Evaluate("A = 5")));
    EXPECT_FALSE(TRecordExpression::IsFalse(Evaluate("N = 5")));
    // Values that do not combine, and division by zero, raise.
    // Integers past 64 bits raise, as the server's do, instead of wrapping around.
    EXPECT_EQ(VarToStr(Evaluate("9223372036854775806 + 1")), "9223372036854775807");
    // With A = 4, the sum and the difference leave the 64-bit range by a few units, and
    // 4611686018427387904 * 4 is 2 to the power of 64. -9223372036854775807 - 1 is the smallest
    // 64-bit integer, which has no positive counterpart. The last case is the same limit with four
    // decimals: 9223372036854775807 ten-thousandths plus one more.
    for (const char* Bad : {"S + 1", "A / 0", "S AND TRUE", "9223372036854775807 + A",
                            "-9223372036854775807 - A", "4611686018427387904 * A",
                            "-(-9223372036854775807 - 1)", "922337203685477.5807 + 0.0001"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(Evaluate(Bad), EDatabaseError);
    }
}

TEST(RecordExpression, TextsThatDoNotParseAreRefused) {
    // Parse alone has to raise, before any record is read. SUM(A) is well formed and fails only
    // because aggregates are not allowed here, while F(A) names no known function.
    for (const char* Bad : {"A +", "(A", "A = = 1", "'open", "\"open", "A # 1", "A IS 1", "SUM(A)",
                            "F(A)", "A B", "1..2"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(TRecordExpression::Parse(Bad, false), EDatabaseError);
    }
    // Blank text is no error: it gives an expression for which IsEmpty is true.
    EXPECT_TRUE(TRecordExpression::Parse("  ", false).IsEmpty());
}

TEST(RecordExpression, AggregatesGatherOverRecordsAndLeaveOutNulls) {
    // Column 0 is Q with 3, null, -1 and 5, so three values count and their sum is 7. Column 1 is
    // T with b, a, null and c. The nulls stand in different rows, so a row skipped for one column
    // still counts for the other.
    const std::vector<std::vector<Variant>> Rows = {{Variant(int32_t(3)), Variant("b")},
                                                    {Null(), Variant("a")},
                                                    {Variant(int32_t(-1)), Null()},
                                                    {Variant(int32_t(5)), Variant("c")}};
    // Runs Text over the first Count rows; a Count of 0 stands for an empty set of records.
    const auto Run = [&](const String& Text, size_t Count) {
        const TRecordExpression Expression = TRecordExpression::Parse(Text, true);
        // EvaluateAggregate is given the walk over the records, not the records themselves. The
        // walk calls Visit once for each record with a function that reads its fields. That
        // function refers to the loop variable R, so it is good only during its call of Visit.
        return Expression.EvaluateAggregate([&](const TRecordExpression::TRecordVisitor& Visit) {
            for (size_t R = 0; R < Count; ++R)
                Visit([&](int32_t Index) {
                    // Any name other than an upper-case Q reads column 1, so the texts below have
                    // to write their fields as Q and T.
                    return Rows[R][Expression.FieldNames()[size_t(Index)] == "Q" ? 0 : 1];
                });
        });
    };
    // The fields are 32-bit integers but the sum is 64-bit, which leaves room for many records.
    EXPECT_EQ(Run("SUM(Q)", 4).VarType(), varInt64);
    EXPECT_EQ(Run("SUM(Q)", 4).AsInt64(), 7);
    // The inner expression is worked out for each record before it is added: 1.5 - 0.5 + 2.5 =
    // 3.5.
    EXPECT_DOUBLE_EQ(Run("SUM(Q * 0.5)", 4).AsDouble(), 3.5);
    // The average of integers is an integer, as the server's (7 / 3 cut toward zero).
    EXPECT_EQ(Run("AVG(Q)", 4).VarType(), varInt64);
    EXPECT_EQ(Run("AVG(Q)", 4).AsInt64(), 2);
    EXPECT_EQ(Run("MIN(Q)", 4).AsInteger(), -1);
    EXPECT_EQ(Run("MAX(T)", 4).AsString(), "c");
    // COUNT(*) counts records, nulls or not, so it gives 4; COUNT(T) leaves out the third row and
    // gives 3.
    EXPECT_EQ(Run("COUNT(*)", 4).AsInt64(), 4);
    EXPECT_EQ(Run("COUNT(T)", 4).AsInt64(), 3);
    // Each aggregate is gathered over all rows first and the arithmetic is done on the results: 5
    // - (-1) + 4 = 10.
    EXPECT_EQ(Run("MAX(Q) - MIN(Q) + COUNT(*)", 4).AsInt64(), 10);
    // Without records COUNT is 0 while SUM, AVG and MIN are null, and a null makes the whole of
    // MIN(Q) + COUNT(*) null.
    EXPECT_EQ(Run("COUNT(*)", 0).AsInt64(), 0);
    EXPECT_TRUE(VarIsNull(Run("SUM(Q)", 0)));
    // Each record's term still fits, as 3 + 9223372036854775800 is below the limit of
    // 9223372036854775807. It is the running sum that overflows, at the second term that is not
    // null.
    EXPECT_THROW(Run("SUM(Q + 9223372036854775800)", 4), EDatabaseError);
    EXPECT_TRUE(VarIsNull(Run("AVG(Q)", 0)));
    EXPECT_TRUE(VarIsNull(Run("MIN(Q) + COUNT(*)", 0)));
    // A bare field beside or without an aggregate has no single value for a set of records.
    // Aggregates do not nest, the star is refused for AVG, and an empty argument is refused as
    // well.
    for (const char* Bad : {"Q", "SUM(Q) + Q", "SUM(SUM(Q))", "AVG(*)", "SUM()"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(TRecordExpression::Parse(Bad, true), EDatabaseError);
    }
}

// The same record as Evaluate's, read by a filter.
class TSameRecordReader : public TFilterFieldReader {
public:
    // Only a reference to the filter is kept, so the filter has to outlive its reader.
    explicit TSameRecordReader(const TFilterExpression& Expression) : FExpression(Expression) {}
    void ReadField(int32_t Index, TFilterValue& Value) override {
        const String Name = UpperCase(FExpression.FieldNames()[size_t(Index)]);
        // Starting from a fresh value keeps nothing of a field read earlier. For N it is also the
        // whole answer: a TFilterValue left as constructed is read as null.
        Value = TFilterValue();
        if (Name == "A") {
            Value.Kind = TFilterValue::fvInteger;
            Value.Integer = 4;
        } else if (Name == "B") {
            Value.Kind = TFilterValue::fvFloat;
            Value.Float = 2.5;
        } else if (Name == "S") {
            Value.Kind = TFilterValue::fvText;
            Value.Text = "it's";
        } else {
            ASSERT_EQ(Name, "N");
        }
    }

private:
    const TFilterExpression& FExpression;
};

// Filters and record expressions share one parser: a condition both languages know
// shows a record exactly when the record expression is true.
TEST(RecordExpression, ConditionsAgreeWithFilters) {
    for (const char* Text : {"A = 4",
                             "a=4",
                             "A <> 4",
                             "A != 3",
                             "A < 5 AND A <= 4 AND A > 3 AND A >= 4",
                             "4 = A",
                             "A > -5",
                             "B = 2.5",
                             "B < 1e1",
                             "1.5e1 > A",
                             "A = 4.0",
                             "S = 'it''s'",
                             "S < 'j'",
                             "S > 'j'",
                             "\"A\" = 4",
                             "[A] = 4",
                             "N IS NULL",
                             "N IS NOT NULL",
                             "A IS NULL",
                             "N = 1",
                             "N <> 1",
                             "NOT N = 1",
                             "N = 1 OR A = 4",
                             "N = 1 AND A = 4",
                             "N = 1 OR A = 5",
                             "NOT (A = 4)",
                             "NOT NOT A = 4",
                             "(A = 3 OR A = 4) AND NOT B > 3",
                             "A = 3 OR A = 4 AND B = 2.5",
                             "TRUE",
                             "FALSE OR A = 4",
                             "TRUE AND NOT FALSE"}) {
        SCOPED_TRACE(Text);
        const TFilterExpression Filter(Text);
        TSameRecordReader Reader(Filter);
        const Variant Value = Evaluate(Text);
        // A filter has two outcomes where a record expression has three, so null counts as not
        // shown: N = 1 is null here and false for the filter. VarIsNull is tested first so that
        // AsBoolean is not asked of a null.
        EXPECT_EQ(Filter.Evaluate(Reader, 0), !VarIsNull(Value) && Value.AsBoolean());
    }
}

// Both refuse these texts, naming the place; only a filter refuses arithmetic.
TEST(RecordExpression, ParseErrorsNameThePlaceLikeFilters) {
    // Positions count from 1, and the end of the text is one past its last character: "A =" has
    // three characters, so the missing value is at position 4. For 12abc the message quotes the
    // number up to and including the first character that does not belong, '12a'.
    const struct {
        const char* Text;
        const char* Error; // the same after "Filter expression: " and after SInvalidExpression
    } Cases[] = {
        {"A =", "expected a field name or a value at position 4, found the end of the text"},
        {"(A = 1", "expected ')' at position 7, found the end of the text"},
        {"A IS 1", "expected NULL at position 6, found '1'"},
        {"A # 1", "unexpected character '#' at position 3"},
        {"A = 'open", "unterminated string literal at position 5"},
        {"[] = 1", "empty field name at position 1"},
        {"A = 12abc", "invalid number '12a' at position 5"},
    };
    // Gives the message of the EDatabaseError that Parse raises. If nothing is raised it gives
    // "parsed", so a text that is wrongly accepted fails the comparison; other exceptions pass
    // through.
    const auto MessageOf = [](const auto& Parse) {
        try {
            Parse();
        } catch (const EDatabaseError& E) {
            return E.Message();
        }
        return String("parsed");
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        // The filter parses in its constructor, so making one is enough to get the error.
        EXPECT_EQ(MessageOf([&] { TFilterExpression Filter(Case.Text); }),
                  String("Filter expression: ") + Case.Error);
        EXPECT_EQ(MessageOf([&] { TRecordExpression::Parse(Case.Text, false); }),
                  Format(SInvalidExpression, {Case.Text, Case.Error}));
    }
    for (const char* Arithmetic : {"A + 1 = 5", "S || 'x' = 'y'", "A * 2 > 1", "A / 2 > 1"}) {
        SCOPED_TRACE(Arithmetic);
        EXPECT_THROW(TFilterExpression Filter(Arithmetic), EDatabaseError);
        EXPECT_NO_THROW(TRecordExpression::Parse(Arithmetic, false));
    }
}

} // namespace
} // namespace zemfa
