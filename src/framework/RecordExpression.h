// Expressions over the fields of a record, evaluated in memory: the check constraints
// of a dataset (over one record) and its aggregates (over all records in memory).
#pragma once

#include "rtl/ExpressionParser.h"
#include "rtl/Variants.h"

#include <functional>
#include <vector>

namespace zemfa {

// Arguments: the expression, the value's text.
inline constexpr const char* SExpressionValue = "Expression '%s' cannot use the value '%s'";

// The text: numbers, 'text' (a doubled quote inside), NULL, TRUE, FALSE, field names
// (double quotes keep any other characters), + - * / and || (text), the comparisons
// = <> != < <= > >=, IS [NOT] NULL, NOT, AND, OR and parentheses; keywords in any case.
// Nulls follow SQL: arithmetic and comparisons with a null give null, AND and OR know
// their answer when one side decides it. Aggregate expressions also take SUM, MIN, MAX,
// AVG and COUNT over an expression (COUNT(*) counts records), and read fields only
// inside them: SUM(QTY * PRICE) / COUNT(*).
class TRecordExpression {
public:
    TRecordExpression();
    ~TRecordExpression();
    TRecordExpression(TRecordExpression&&) noexcept;
    TRecordExpression& operator=(TRecordExpression&&) noexcept;

    // Raises EDatabaseError SInvalidExpression for a text that does not parse.
    static TRecordExpression Parse(const String& Text, bool Aggregate);
    const String& Text() const { return FText; }
    bool IsEmpty() const { return FParsed.Root < 0; }
    // The names of the fields the expression reads; readers get an index into it.
    const std::vector<String>& FieldNames() const { return FParsed.FieldNames; }

    using TFieldReader = std::function<Variant(int32_t FieldIndex)>;
    // The value over one record. Values that do not combine raise EDatabaseError.
    Variant Evaluate(const TFieldReader& Read) const;
    // The value of an aggregate expression: Walk calls its visitor once per record with
    // that record's reader. Null values are left out; over no values SUM, MIN, MAX and
    // AVG are null and COUNT is 0. Sums of integers stay integers.
    using TRecordVisitor = std::function<void(const TFieldReader& Read)>;
    Variant EvaluateAggregate(const std::function<void(const TRecordVisitor&)>& Walk) const;
    // SQL truth: only a false answer (not a null one) is false.
    static bool IsFalse(const Variant& Value);

private:
    String FText;
    TParsedExpression FParsed;
    // The literals as Variants, by node (null for other nodes).
    std::vector<Variant> FConstants;
};

} // namespace zemfa
