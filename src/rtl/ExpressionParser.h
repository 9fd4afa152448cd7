// The one parser of the library's expressions: dataset filters (FilterExpression.h) and
// the record expressions of check constraints and aggregates (framework's
// RecordExpression.h). Both read the same tokens into the same flat node list; the mode
// says which part of the language a user accepts, and how its errors read. Each user
// evaluates the nodes in its own way (filters over TFilterValue, records over Variant).
#pragma once

#include "rtl/ScaledNumber.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <vector>

namespace zemfa {

// Arguments: the expression, what is wrong.
inline constexpr const char* SInvalidExpression = "Invalid expression '%s': %s";

// A value the expression compares: a field's or a literal's. Dates, times and time
// stamps (fvDate, fvTime, fvDateTime) hold their TDateTime in Float.
struct TFilterValue {
    enum TKind : uint8_t {
        fvNull,
        fvInteger,
        fvFloat,
        fvDateTime,
        fvBoolean,
        fvText,
        fvDate,
        fvTime
    };
    TKind Kind = fvNull;
    int64_t Integer = 0;
    double Float = 0;
    bool Boolean = false;
    // A float that stands for an exact decimal (a NUMERIC value, a literal with a point
    // and no exponent whose digits fit 64 bits): Exact is that value.
    bool HasExact = false;
    TScaledNumber Exact;
    // A float of single precision (a FLOAT column's), compared with exact numbers and
    // text in single precision, as the server compares it.
    bool Single = false;
    String Text; // a literal number's own text
};

enum class TExpressionMode : uint8_t {
    // Conditions only: operands are fields and literals (a - only before a number),
    // [NOT] LIKE, = NULL meaning IS NULL, a field or TRUE/FALSE alone as a condition,
    // parentheses around conditions. Errors start "Filter expression: ".
    Filter,
    // Values: + - * / ||, unary signs, parentheses around any value. Errors are
    // SInvalidExpression.
    Record,
    // Record, and SUM, MIN, MAX, AVG and COUNT, outside of which no field is read.
    Aggregate
};

struct TExpressionNode {
    enum TKind : uint8_t {
        nkAnd,
        nkOr,
        nkNot,
        nkCompare,
        nkIsNull,
        nkLike,
        nkBoolean, // a filter's field or TRUE/FALSE alone
        nkField,
        nkValue,
        nkNegate,
        nkArithmetic,
        nkAggregate
    };
    enum TOp : uint8_t { opEq, opNe, opLt, opLe, opGt, opGe, opAdd, opSub, opMul, opDiv, opConcat };
    enum TAggregate : uint8_t { agSum, agMin, agMax, agAvg, agCount };
    explicit TExpressionNode(TKind NodeKind) : Kind(NodeKind) {}
    TKind Kind;
    TOp Op = opEq;
    TAggregate Aggregate = agCount;
    bool Negated = false; // IS NOT NULL, NOT LIKE
    bool Partial = false; // a filter's right operand is text ending in *
    // A LIKE pattern of a literal without _ and with % only at its ends: the text
    // between them is looked for at the start (PrefixLike), the end (SuffixLike), both
    // (the whole text) or anywhere (both false with a leading and a trailing %).
    bool SimpleLike = false;
    bool PrefixLike = false;
    bool SuffixLike = false;
    String LikeText;
    int32_t Left = -1; // -1 for COUNT(*)
    int32_t Right = -1;
    int32_t Field = -1; // nkField: into FieldNames; nkAggregate: its slot
    TFilterValue Value; // nkValue
};

// Whether comparison Op holds for two values in Order (below 0, 0 or above 0).
inline bool ComparisonHolds(TExpressionNode::TOp Op, int32_t Order) {
    switch (Op) {
    case TExpressionNode::opEq:
        return Order == 0;
    case TExpressionNode::opNe:
        return Order != 0;
    case TExpressionNode::opLt:
        return Order < 0;
    case TExpressionNode::opLe:
        return Order <= 0;
    case TExpressionNode::opGt:
        return Order > 0;
    default:
        return Order >= 0;
    }
}

struct TParsedExpression {
    std::vector<TExpressionNode> Nodes;
    // The field names the text uses, each once, in the order of first use.
    std::vector<String> FieldNames;
    int32_t Root = -1; // -1 for an empty or blank text
    int32_t AggregateCount = 0;
};

// A number's text (blanks around it allowed) as an integer, else as a float (exact when
// its digits allow).
bool ReadNumberValue(std::string_view Text, TFilterValue& Value);

// Raises EDatabaseError naming the 1-based character position and the token at fault.
TParsedExpression ParseExpression(const String& Text, TExpressionMode Mode);

} // namespace zemfa
