// Record expressions of check constraints and aggregates: SQL's nulls in arithmetic,
// comparisons and logic, aggregates over records, and texts that do not parse.
#include "framework/RecordExpression.h"

#include <gtest/gtest.h>

#include <map>

namespace zemfa {
namespace {

// One record: A = 4, B = 2.5, S = 'it''s', N null.
Variant Evaluate(const String& Text) {
    const std::map<String, Variant> Record = {
        {"A", Variant(int32_t(4))}, {"B", Variant(2.5)}, {"S", Variant("it's")}, {"N", Null()}};
    const TRecordExpression Expression = TRecordExpression::Parse(Text, false);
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
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const Variant Value = Evaluate(Case.Text);
        EXPECT_EQ(VarIsNull(Value) ? String("null") : VarToStr(Value), Case.Value);
    }
    EXPECT_TRUE(TRecordExpression::IsFalse(Evaluate("A = 5")));
    EXPECT_FALSE(TRecordExpression::IsFalse(Evaluate("N = 5")));
    // Values that do not combine, and division by zero, raise.
    for (const char* Bad : {"S + 1", "A / 0", "S AND TRUE"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(Evaluate(Bad), EDatabaseError);
    }
}

TEST(RecordExpression, TextsThatDoNotParseAreRefused) {
    for (const char* Bad : {"A +", "(A", "A = = 1", "'open", "\"open", "A # 1", "A IS 1", "SUM(A)",
                            "F(A)", "A B", "1..2"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(TRecordExpression::Parse(Bad, false), EDatabaseError);
    }
    EXPECT_TRUE(TRecordExpression::Parse("  ", false).IsEmpty());
}

TEST(RecordExpression, AggregatesGatherOverRecordsAndLeaveOutNulls) {
    const std::vector<std::vector<Variant>> Rows = {{Variant(int32_t(3)), Variant("b")},
                                                    {Null(), Variant("a")},
                                                    {Variant(int32_t(-1)), Null()},
                                                    {Variant(int32_t(5)), Variant("c")}};
    const auto Run = [&](const String& Text, size_t Count) {
        const TRecordExpression Expression = TRecordExpression::Parse(Text, true);
        return Expression.EvaluateAggregate([&](const TRecordExpression::TRecordVisitor& Visit) {
            for (size_t R = 0; R < Count; ++R)
                Visit([&](int32_t Index) {
                    return Rows[R][Expression.FieldNames()[size_t(Index)] == "Q" ? 0 : 1];
                });
        });
    };
    EXPECT_EQ(Run("SUM(Q)", 4).VarType(), varInt64);
    EXPECT_EQ(Run("SUM(Q)", 4).AsInt64(), 7);
    EXPECT_DOUBLE_EQ(Run("SUM(Q * 0.5)", 4).AsDouble(), 3.5);
    EXPECT_DOUBLE_EQ(Run("AVG(Q)", 4).AsDouble(), 7.0 / 3);
    EXPECT_EQ(Run("MIN(Q)", 4).AsInteger(), -1);
    EXPECT_EQ(Run("MAX(T)", 4).AsString(), "c");
    EXPECT_EQ(Run("COUNT(*)", 4).AsInt64(), 4);
    EXPECT_EQ(Run("COUNT(T)", 4).AsInt64(), 3);
    EXPECT_EQ(Run("MAX(Q) - MIN(Q) + COUNT(*)", 4).AsInt64(), 10);
    EXPECT_EQ(Run("COUNT(*)", 0).AsInt64(), 0);
    EXPECT_TRUE(VarIsNull(Run("SUM(Q)", 0)));
    EXPECT_TRUE(VarIsNull(Run("AVG(Q)", 0)));
    EXPECT_TRUE(VarIsNull(Run("MIN(Q) + COUNT(*)", 0)));
    for (const char* Bad : {"Q", "SUM(Q) + Q", "SUM(SUM(Q))", "AVG(*)", "SUM()"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(TRecordExpression::Parse(Bad, true), EDatabaseError);
    }
}

} // namespace
} // namespace zemfa
