/*
 * Parses an expression into an array of nodes that refer to each other by index, and evaluates it
 * by recursion from the root. Parse turns the literals into Variants once, stored under their
 * node's index, so that evaluating many records does not convert them again. A plain expression is
 * evaluated directly against one record's reader. An aggregate one takes two passes: the records
 * are walked to fill one accumulator per aggregate node, then the tree is evaluated once with the
 * finished results in place of those nodes. Evaluation leaves the parsed state unchanged.
 */
#include "framework/RecordExpression.h"

#include "rtl/CaseFold.h"
#include "rtl/ScaledNumber.h"

#include <cmath>

namespace zemfa {

namespace {

constexpr const char* SIntegerOverflow = "integer overflow: the result does not fit in 64 bits";

using TNode = TExpressionNode;

// An Empty variant, such as a reader may return, counts as null throughout the evaluation.
bool IsNullValue(const Variant& V) {
    return VarIsNull(V) || VarIsEmpty(V);
}

bool IsIntegral(const Variant& V) {
    // Booleans are ordinal too; leaving them out sends a negated boolean through Number instead of
    // exact arithmetic.
    return VarIsOrdinal(V) && VarType(V) != varBoolean;
}

// A Currency or a BCD: a decimal whose sums and products stay decimals.
bool IsDecimal(const Variant& V) {
    return VarIsFMTBcd(V) || VarType(V) == varCurrency;
}

// Holds only references and pointers to its arguments, so it is cheap to make per record but must
// not outlive them. FRead is needed for field nodes and FAggregates for aggregate nodes; the side
// that a pass does not use is null.
class TEvaluator {
public:
    TEvaluator(const String& Text, const TParsedExpression& Parsed,
               const std::vector<Variant>& Constants, const TRecordExpression::TFieldReader* Read,
               const std::vector<Variant>* Aggregates)
        : FText(Text), FParsed(Parsed), FConstants(Constants), FRead(Read),
          FAggregates(Aggregates) {}

    Variant Eval(int32_t Index) const {
        const TNode& Node = FParsed.Nodes[size_t(Index)];
        switch (Node.Kind) {
        case TNode::nkValue:
            return FConstants[size_t(Index)];
        case TNode::nkField:
            return (*FRead)(Node.Field);
        case TNode::nkAggregate:
            return (*FAggregates)[size_t(Node.Field)];
        case TNode::nkIsNull:
            // Comparing with Negated flips the answer for IS NOT NULL: a null operand gives true
            // != true, which is false. The result itself is never null.
            return Variant(IsNullValue(Eval(Node.Left)) != Node.Negated);
        case TNode::nkNot: {
            const Variant Value = Eval(Node.Left);
            return IsNullValue(Value) ? Null() : Variant(!Truth(Value));
        }
        case TNode::nkNegate: {
            const Variant Value = Eval(Node.Left);
            if (IsNullValue(Value)) return Null();
            // Subtracting from zero keeps exact values exact and gives negation the same overflow
            // check as any other subtraction.
            if (IsIntegral(Value) || IsDecimal(Value))
                return Arithmetic(TNode::opSub, Variant(int64_t(0)), Value);
            return Variant(-Number(Value));
        }
        case TNode::nkAnd:
        case TNode::nkOr:
            return EvalLogic(Node);
        case TNode::nkArithmetic:
        case TNode::nkCompare:
            return EvalBinary(Node);
        default: // a record's text has no filter conditions
            return Null();
        }
    }

    // A failed conversion is reported as an EDatabaseError that names the expression and the
    // value, instead of the conversion's own error.
    bool Truth(const Variant& Value) const {
        try {
            return Value.AsBoolean();
        } catch (const Exception&) {
            Bad(Value);
        }
    }
    double Number(const Variant& Value) const {
        try {
            if (VarIsSQLTimeStamp(Value) || VarType(Value) == varDate) return Value.AsDateTime();
            return Value.AsDouble();
        } catch (const Exception&) {
            Bad(Value);
        }
    }
    // Below 0 when A comes before B, as the server orders them: text by code point
    // without trailing blanks, integers and decimals exactly.
    int32_t Compare(const Variant& A, const Variant& B) const {
        // Only two texts compare as text: '10' comes before '9', but '10' against the number 9
        // compares as numbers and comes after it.
        if (VarIsStr(A) && VarIsStr(B)) return CompareServerText(A.AsString(), B.AsString(), false);
        try {
            return VarCompareNumbers(A, B);
        } catch (const Exception&) {
            // The value that does not read as a number is named.
            Number(A);
            Number(B);
            // Both values read as numbers, so neither is to blame and the original error goes on.
            throw;
        }
    }

private:
    [[noreturn]] void Bad(const Variant& Value) const {
        throw EDatabaseError(Format(SExpressionValue, {FText, VarToStr(Value)}));
    }

    Variant EvalLogic(const TNode& Node) const {
        // Decider is the operand value that settles the answer alone: true for OR, false for AND.
        // NULL AND FALSE is therefore false, NULL AND TRUE is null, and TRUE AND TRUE ends at
        // !Decider, which is true. When the left side decides, the right one is not evaluated and
        // cannot raise an error.
        const bool Decider = Node.Kind == TNode::nkOr;
        const Variant Left = Eval(Node.Left);
        if (!IsNullValue(Left) && Truth(Left) == Decider) return Variant(Decider);
        const Variant Right = Eval(Node.Right);
        if (!IsNullValue(Right) && Truth(Right) == Decider) return Variant(Decider);
        if (IsNullValue(Left) || IsNullValue(Right)) return Null();
        return Variant(!Decider);
    }

    Variant EvalBinary(const TNode& Node) const {
        // Both sides are evaluated before the null test, so an error in the right one is raised
        // even when the left one is null.
        const Variant Left = Eval(Node.Left);
        const Variant Right = Eval(Node.Right);
        if (IsNullValue(Left) || IsNullValue(Right)) return Null();
        switch (Node.Op) {
        case TNode::opConcat:
            return Variant(VarToStr(Left) + VarToStr(Right));
        case TNode::opAdd:
        case TNode::opSub:
        case TNode::opMul:
            return Arithmetic(Node.Op, Left, Right);
        case TNode::opDiv: {
            // Division works in doubles even for integers: 7 / 2 gives 3.5. A null dividend has
            // already returned null, so NULL / 0 does not raise.
            const double Y = Number(Right);
            if (Y == 0)
                throw EDatabaseError(Format(SInvalidExpression, {FText, "division by zero"}));
            return Variant(Number(Left) / Y);
        }
        default:
            break;
        }
        // What remains are the comparison operators, each judged by the sign that Compare returns.
        return Variant(ComparisonHolds(Node.Op, Compare(Left, Right)));
    }

    template <class T> static T Apply(TNode::TOp Op, T X, T Y) {
        return Op == TNode::opAdd ? X + Y : Op == TNode::opSub ? X - Y : X * Y;
    }

    // Integers give an integer, an integer or decimal with a decimal gives a BCD: exact,
    // with the server's overflow past 64 bits of units.
    Variant Arithmetic(TNode::TOp Op, const Variant& Left, const Variant& Right) const {
        TScaledNumber X, Y, Result;
        // One operand without an exact form, such as a double, moves the whole operation to
        // doubles, where no overflow is raised.
        if (!VarToScaled(Left, X) || !VarToScaled(Right, Y))
            return Variant(Apply(Op, Number(Left), Number(Right)));
        const char Symbol = Op == TNode::opAdd ? '+' : Op == TNode::opSub ? '-' : '*';
        if (!ScaledArithmetic(Symbol, X, Y, Result)) RaiseOverflow();
        // One decimal operand is enough for a BCD result, even when the value is whole.
        if (IsDecimal(Left) || IsDecimal(Right)) return Variant(ScaledToBcd(Result));
        return Variant(static_cast<int64_t>(Result.Units));
    }

public:
    // As the server does, rather than wrapping around.
    [[noreturn]] void RaiseOverflow() const {
        throw EDatabaseError(Format(SInvalidExpression, {FText, SIntegerOverflow}));
    }

private:
    const String& FText;
    const TParsedExpression& FParsed;
    const std::vector<Variant>& FConstants;
    const TRecordExpression::TFieldReader* FRead;
    const std::vector<Variant>* FAggregates;
};

Variant ConstantOf(const TFilterValue& Value) {
    switch (Value.Kind) {
    case TFilterValue::fvInteger:
        return Variant(Value.Integer);
    case TFilterValue::fvFloat:
        // A literal with a point and no exponent is an exact decimal, as the server's.
        return Value.HasExact ? Variant(ScaledToBcd(Value.Exact)) : Variant(Value.Float);
    case TFilterValue::fvBoolean:
        return Variant(Value.Boolean);
    case TFilterValue::fvText:
        return Variant(Value.Text);
    default:
        return Null();
    }
}

// What an aggregate function gathers over the records: the sum stays exact while every
// value is an integer or a decimal (Decimal: one was a Currency or BCD).
struct TAccumulator {
    // ExactSum and Sum run side by side, so when the first inexact value arrives Sum already
    // covers the earlier ones. Exact never returns to true after that. Extreme means something
    // only once Count is above 0.
    int64_t Count = 0;
    TScaledNumber ExactSum;
    double Sum = 0;
    bool Exact = true;
    bool Decimal = false;
    Variant Extreme;
};

// The exact sum's average, cut to its scale as the server's is: the average of integers
// is an integer.
Variant ExactAverage(const TAccumulator& Total) {
    // The division drops the remainder: integers 1 and 2 average to 1, and a sum of 35 units at
    // scale 2 over two values gives 17 units, or 0.17. Count must not be 0, which the caller
    // checks.
    const TScaledNumber Average = {Total.ExactSum.Units / Total.Count, Total.ExactSum.Scale};
    if (!Total.Decimal) return Variant(static_cast<int64_t>(Average.Units));
    return Variant(ScaledToBcd(Average));
}

// Adds a value to a sum or average: exactly while the values allow, raising the
// server's overflow past 64 bits of units.
void Accumulate(const TEvaluator& Evaluator, const Variant& Value, TAccumulator& Total) {
    TScaledNumber Exact;
    if (Total.Exact && VarToScaled(Value, Exact)) {
        // The running sum is checked at each step, so an overflow on the way raises even if later
        // values would bring the total back into range.
        if (!ScaledArithmetic('+', Total.ExactSum, Exact, Total.ExactSum))
            Evaluator.RaiseOverflow();
        Total.Decimal = Total.Decimal || IsDecimal(Value);
    } else {
        // ExactSum stops here and is not read again; the result comes from Sum.
        Total.Exact = false;
    }
    Total.Sum += Evaluator.Number(Value);
}

// Gathers the aggregate nodes from left to right without entering their arguments, which are
// evaluated per record. The pointers lead into Parsed.Nodes, so that array must not change while
// they are in use.
void CollectAggregates(const TParsedExpression& Parsed, int32_t Index,
                       std::vector<const TNode*>& Found) {
    if (Index < 0) return;
    const TNode& Node = Parsed.Nodes[size_t(Index)];
    if (Node.Kind == TNode::nkAggregate) {
        Found.push_back(&Node);
        return;
    }
    CollectAggregates(Parsed, Node.Left, Found);
    CollectAggregates(Parsed, Node.Right, Found);
}

} // namespace

TRecordExpression::TRecordExpression() = default;
TRecordExpression::~TRecordExpression() = default;
TRecordExpression::TRecordExpression(TRecordExpression&&) noexcept = default;
TRecordExpression& TRecordExpression::operator=(TRecordExpression&&) noexcept = default;

TRecordExpression TRecordExpression::Parse(const String& Text, bool Aggregate) {
    TRecordExpression Result;
    Result.FText = Text;
    // Blank text skips the parser, so it raises no syntax error.
    if (Trim(Text).empty()) return Result;
    Result.FParsed =
        ParseExpression(Text, Aggregate ? TExpressionMode::Aggregate : TExpressionMode::Record);
    Result.FConstants.resize(Result.FParsed.Nodes.size());
    for (size_t I = 0; I < Result.FConstants.size(); ++I)
        if (Result.FParsed.Nodes[I].Kind == TNode::nkValue)
            Result.FConstants[I] = ConstantOf(Result.FParsed.Nodes[I].Value);
    return Result;
}

bool TRecordExpression::IsFalse(const Variant& Value) {
    // The null test comes first, so a check constraint with an unknown answer is not taken as
    // broken.
    return !IsNullValue(Value) && !Value.AsBoolean();
}

// For expressions parsed without Aggregate: no aggregate results are supplied here.
Variant TRecordExpression::Evaluate(const TFieldReader& Read) const {
    if (IsEmpty()) return Null();
    return TEvaluator(FText, FParsed, FConstants, &Read, nullptr).Eval(FParsed.Root);
}

Variant
TRecordExpression::EvaluateAggregate(const std::function<void(const TRecordVisitor&)>& Walk) const {
    if (IsEmpty()) return Null();
    std::vector<const TNode*> Nodes;
    CollectAggregates(FParsed, FParsed.Root, Nodes);
    // One accumulator per found node, under the same position as in Nodes; the visitor and the
    // loop after the walk both rely on this pairing.
    std::vector<TAccumulator> Totals(Nodes.size());
    Walk([&](const TFieldReader& Read) {
        const TEvaluator Evaluator(FText, FParsed, FConstants, &Read, nullptr);
        for (size_t I = 0; I < Nodes.size(); ++I) {
            const TNode& Node = *Nodes[I];
            TAccumulator& Total = Totals[I];
            if (Node.Left < 0) { // COUNT(*)
                ++Total.Count;
                continue;
            }
            const Variant Value = Evaluator.Eval(Node.Left);
            // Skipped before counting, so COUNT of an expression and the divisor of AVG cover only
            // the values that are not null.
            if (IsNullValue(Value)) continue;
            ++Total.Count;
            switch (Node.Aggregate) {
            case TNode::agSum:
            case TNode::agAvg:
                Accumulate(Evaluator, Value, Total);
                break;
            case TNode::agMin:
            case TNode::agMax: {
                const bool Min = Node.Aggregate == TNode::agMin;
                // The first value is taken without a comparison, as Extreme is still empty. For
                // MAX over 3, 5, 4: 5 is not below 3 and replaces it, while 4 is below 5 and is
                // passed over. Among equal values MIN keeps the first and MAX the last.
                if (Total.Count == 1 || (Evaluator.Compare(Value, Total.Extreme) < 0) == Min)
                    Total.Extreme = Value;
                break;
            }
            case TNode::agCount:
                break;
            }
        }
    });
    std::vector<Variant> Values(static_cast<size_t>(FParsed.AggregateCount));
    for (size_t I = 0; I < Nodes.size(); ++I) {
        const TAccumulator& Total = Totals[I];
        // The tree finds a result by the node's Field, not by its position in Nodes, so each one
        // is stored in that slot.
        Variant& Value = Values[size_t(Nodes[I]->Field)];
        switch (Nodes[I]->Aggregate) {
        case TNode::agCount:
            Value = Variant(Total.Count);
            break;
        case TNode::agSum:
            if (Total.Count == 0)
                Value = Null();
            else if (!Total.Exact)
                Value = Variant(Total.Sum);
            else
                Value = Total.Decimal ? Variant(ScaledToBcd(Total.ExactSum))
                                      : Variant(static_cast<int64_t>(Total.ExactSum.Units));
            break;
        case TNode::agAvg:
            // Without values the average is null, which also keeps the count of 0 out of the
            // divisions.
            if (Total.Count == 0)
                Value = Null();
            else
                Value =
                    Total.Exact ? ExactAverage(Total) : Variant(Total.Sum / double(Total.Count));
            break;
        default:
            Value = Total.Count > 0 ? Total.Extreme : Null();
        }
    }
    // The only evaluation of the whole tree. For SUM(QTY * PRICE) / COUNT(*) over the records 2 *
    // 3 and 4 * 5 it divides 26 by 2 and gives 13. No reader is passed, as fields are read only
    // inside the aggregates, during the walk.
    return TEvaluator(FText, FParsed, FConstants, nullptr, &Values).Eval(FParsed.Root);
}

} // namespace zemfa
