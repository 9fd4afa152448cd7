/*
 * Decides whether a record passes a dataset filter. The constructor parses the text into a flat
 * node list and prepares a shortcut for comparisons of a field with a whole number. Evaluate then
 * walks the nodes from the root in three-valued logic, fetching field values through the reader,
 * and accepts the record only if the result is true, not unknown. Field values land in two scratch
 * slots shared by all const methods, so two evaluations of one object must not overlap.
 * CheckLiterals can be called beforehand to find text literals that do not convert to their
 * field's type.
 */
#include "rtl/FilterExpression.h"

#include "rtl/Assertions.h"
#include "rtl/CaseFold.h"
#include "rtl/ScaledNumber.h"
#include "rtl/ServerDateText.h"

namespace zemfa {

namespace {

// In UTF-8 every byte after a character's first has the top bits 10, so 0x80 to 0xBF. The cast
// keeps the test independent of whether char is signed.
bool IsContinuation(char C) {
    return (static_cast<uint8_t>(C) & 0xC0) == 0x80;
}

// Built on < alone, so it gives 0 whenever neither value is below the other. That includes NaN,
// which is why CompareNumbers looks for NaN before calling it.
template <class T> int32_t OrderOf(T A, T B) {
    return A < B ? -1 : B < A ? 1 : 0;
}

bool IsTemporal(TFilterValue::TKind Kind) {
    return Kind == TFilterValue::fvDateTime || Kind == TFilterValue::fvDate ||
           Kind == TFilterValue::fvTime;
}

// Dates and times count as numbers because their value is in Float too, so a date can be compared
// with a plain number.
bool IsNumeric(TFilterValue::TKind Kind) {
    return Kind == TFilterValue::fvInteger || Kind == TFilterValue::fvFloat || IsTemporal(Kind);
}

// An integer, or a float that stands for an exact decimal.
bool ExactOf(const TFilterValue& V, TScaledNumber& Value) {
    if (V.Kind == TFilterValue::fvInteger) {
        Value = {V.Integer, 0};
        return true;
    }
    // Value is assigned in any case and means something only when the result is true.
    Value = V.Exact;
    return V.Kind == TFilterValue::fvFloat && V.HasExact;
}

double NumberOf(const TFilterValue& V) {
    return V.Kind == TFilterValue::fvInteger ? double(V.Integer) : V.Float;
}

// The value as a float of single precision, as the server converts an exact number.
float SingleOf(const TFilterValue& V) {
    // An exact value is converted from its decimal digits and not from Float.
    TScaledNumber Exact;
    if (ExactOf(V, Exact)) return float(double(ScaledToLongDouble(Exact)));
    return float(V.Float);
}

// Integers and decimals compare exactly, as the server's BIGINT and NUMERIC do; a
// single-precision float against an exact number in single precision; a double against
// an integer in long double, which holds every 64-bit integer, against a decimal in
// double. Dates and times compare to the server's 1/10 000 s.
int32_t CompareNumbers(const TFilterValue& A, const TFilterValue& B) {
    TScaledNumber ExactA, ExactB;
    const bool IsExactA = ExactOf(A, ExactA), IsExactB = ExactOf(B, ExactB);
    if (IsExactA && IsExactB) return CompareScaled(ExactA, ExactB);
    // A single-precision 0.1 widened to double is about 0.1000000015 and would differ from the
    // literal 0.1. With both rounded to float they are equal.
    if ((A.Single && IsExactB) || (B.Single && IsExactA)) return OrderOf(SingleOf(A), SingleOf(B));
    // Ticks are whole numbers, so tiny rounding differences between two TDateTime doubles do not
    // count. A date against a plain number goes on to the floating-point comparison below.
    if (IsTemporal(A.Kind) && IsTemporal(B.Kind))
        return OrderOf(DateTimeToTicks(A.Float), DateTimeToTicks(B.Float));
    const auto Wide = [](const TFilterValue& V) {
        return V.Kind == TFilterValue::fvInteger ? static_cast<long double>(V.Integer)
                                                 : static_cast<long double>(V.Float);
    };
    const long double X = Wide(A);
    const long double Y = Wide(B);
    if (X != X || Y != Y) return FilterCompareUnknown; // NaN orders nowhere
    return OrderOf(X, Y);
}

[[noreturn]] void RaiseConversion(std::string_view Text, const char* What) {
    DatabaseError(Format(SFilterConversion, {String(Text), String(What)}));
}

// Any kind other than a date or a time is taken as a time stamp, so callers pass temporal kinds
// only.
TServerDateKind DateKindOf(TFilterValue::TKind Kind) {
    return Kind == TFilterValue::fvDate   ? TServerDateKind::Date
           : Kind == TFilterValue::fvTime ? TServerDateKind::Time
                                          : TServerDateKind::TimeStamp;
}

// A number, date or Boolean against text: the text read as one of them, as the server
// reads it; text it refuses raises.
int32_t CompareWithText(const TFilterValue& A, std::string_view Text) {
    if (IsTemporal(A.Kind)) {
        int64_t Ticks = 0;
        if (!TryServerTextToTicks(Text, DateKindOf(A.Kind), Ticks))
            RaiseConversion(Text, A.Kind == TFilterValue::fvDate   ? "a date"
                                  : A.Kind == TFilterValue::fvTime ? "a time"
                                                                   : "a time stamp");
        // Both sides are in ticks here, as in CompareNumbers, so a date compares alike with text
        // and with another date.
        return OrderOf(DateTimeToTicks(A.Float), Ticks);
    }
    if (A.Kind == TFilterValue::fvBoolean) {
        bool Value = false;
        if (!TryStrToBool(Trim(Text), Value)) RaiseConversion(Text, "a Boolean");
        return OrderOf(A.Boolean, Value);
    }
    // What is left is an integer or a float, since both callers keep null and text out of A.
    TFilterValue B;
    if (!ReadNumberValue(Text, B)) RaiseConversion(Text, "a number");
    // Text becomes a value of the other's type: a single-precision float too.
    if (A.Single) return OrderOf(float(A.Float), SingleOf(B));
    return CompareNumbers(A, B);
}

String TextOf(const TFilterValue& V) {
    switch (V.Kind) {
    case TFilterValue::fvText:
        return V.Text;
    case TFilterValue::fvInteger:
        return IntToStr(V.Integer);
    case TFilterValue::fvBoolean:
        return V.Boolean ? "True" : "False";
    case TFilterValue::fvFloat:
        // A literal keeps the spelling it had in the filter, so 1.50 is matched as "1.50". A
        // field's value without such text is formatted from its exact decimal if it has one.
        if (!V.Text.empty()) return V.Text;
        return V.HasExact ? ScaledToText(V.Exact) : FloatToStr(V.Float);
    default:
        return FloatToStr(V.Float);
    }
}

// The length of the UTF-8 character at Text[At].
size_t CharLen(std::string_view Text, size_t At) {
    // Counts at least one byte, even in malformed text, so a loop that steps by this length always
    // advances. For 'é', stored in two bytes, it gives 2.
    size_t End = At + 1;
    while (End < Text.size() && IsContinuation(Text[End]))
        ++End;
    return End - At;
}

// Both arguments are single characters cut out by CharLen. Without case folding their bytes must
// be equal.
bool SameChar(std::string_view A, std::string_view B, bool CaseInsensitive) {
    return CaseInsensitive ? SameLikeCharCI(A, B) : A == B;
}

} // namespace

int32_t CompareFilterValues(const TFilterValue& A, const TFilterValue& B, bool CaseInsensitive) {
    using K = TFilterValue;
    // The common case first: a whole-number field against a whole number.
    if (A.Kind == K::fvInteger && B.Kind == K::fvInteger) return OrderOf(A.Integer, B.Integer);
    // Null against anything is unknown, so it has to be ruled out before the kinds are looked at.
    if (A.Kind == K::fvNull || B.Kind == K::fvNull) return FilterCompareUnknown;
    if (A.Kind == K::fvText && B.Kind == K::fvText)
        return CompareServerText(A.Text, B.Text, CaseInsensitive);
    if (IsNumeric(A.Kind) && IsNumeric(B.Kind)) return CompareNumbers(A, B);
    if (A.Kind == K::fvBoolean && B.Kind == K::fvBoolean) return OrderOf(A.Boolean, B.Boolean);
    if (B.Kind == K::fvText) return CompareWithText(A, B.Text);
    if (A.Kind == K::fvText) {
        // The operands are swapped so that the text comes second, and the order is negated to undo
        // that. The unknown marker is no order and must be returned as it is.
        const int32_t Result = CompareWithText(B, A.Text);
        return Result == FilterCompareUnknown ? Result : -Result;
    }
    // A Boolean against a number: False is 0, True 1.
    if (A.Kind == K::fvBoolean || B.Kind == K::fvBoolean) {
        // Text and null are dealt with above, so the other side is a number or a date here.
        const auto Number = [](const TFilterValue& V) {
            return V.Kind == K::fvBoolean ? (V.Boolean ? 1.0 : 0.0) : NumberOf(V);
        };
        return OrderOf(Number(A), Number(B));
    }
    return FilterCompareUnknown;
}

// Character by character, as the server's LIKE: _ is one character of the value, and
// case-insensitively a character matches one of the same simple uppercase ('ß' is not
// 'ss' nor 'ẞ'). Backtracks to the last % only: linear in practice, never exponential.
bool FilterLike(std::string_view Text, std::string_view Pattern, bool CaseInsensitive) {
    // T and P are byte positions at the start of a character. StarP is the place after the last %
    // seen, and StarT is where the text matched by that % currently ends.
    size_t T = 0, P = 0;
    size_t StarP = std::string_view::npos, StarT = 0;
    while (T < Text.size()) {
        const size_t TextLen = CharLen(Text, T);
        const size_t PatternLen = P < Pattern.size() ? CharLen(Pattern, P) : 0;
        // The % is tested before the literal comparison; otherwise a % in the text would use it up
        // as an ordinary character.
        if (P < Pattern.size() && Pattern[P] == '%') {
            StarP = ++P;
            StarT = T;
        } else if (P < Pattern.size() && Pattern[P] == '_') {
            T += TextLen;
            ++P;
        } else if (P < Pattern.size() && SameChar(Text.substr(T, TextLen),
                                                  Pattern.substr(P, PatternLen), CaseInsensitive)) {
            P += PatternLen;
            T += TextLen;
        } else if (StarP != std::string_view::npos) {
            // On a mismatch the last % takes one more character and the rest of the pattern starts
            // again. For "aab" LIKE "%ab", the first "a" matches but the second is not "b", so %
            // takes the first "a" and "ab" then matches to the end.
            StarT += CharLen(Text, StarT);
            T = StarT;
            P = StarP;
        } else {
            return false;
        }
    }
    // The text is used up here, and only % can match nothing. "ab" therefore matches "ab%%" but
    // not "ab_".
    while (P < Pattern.size() && Pattern[P] == '%')
        ++P;
    return P == Pattern.size();
}

// ---- Expression ----

TFilterExpression::TFilterExpression(const String& Text)
    : FParsed(ParseExpression(Text, TExpressionMode::Filter)) {
    // One slot for each operand. Operand returns references into this vector, so it must not be
    // resized during an evaluation.
    FScratch.resize(2);
    // There is one entry per node, with the same index. Nodes without a shortcut keep the default
    // entry, which IntegerCompare recognises by a Field below 0.
    FIntegerCompares.resize(FParsed.Nodes.size());
    for (size_t I = 0; I < FParsed.Nodes.size(); ++I) {
        const TNode& Node = FParsed.Nodes[I];
        // A partial comparison looks for a prefix, which the integer shortcut cannot do.
        if (Node.Kind != TNode::nkCompare || Node.Partial) continue;
        const TNode& L = FParsed.Nodes[size_t(Node.Left)];
        const TNode& R = FParsed.Nodes[size_t(Node.Right)];
        // The literal may stand on either side, and FieldLeft remembers which. With two fields,
        // the one taken as Literal fails the test below and the node gets no shortcut.
        const bool FieldLeft = L.Kind == TNode::nkField;
        const TNode& Field = FieldLeft ? L : R;
        const TNode& Literal = FieldLeft ? R : L;
        if (Field.Kind == TNode::nkField && Literal.Kind == TNode::nkValue &&
            Literal.Value.Kind == TFilterValue::fvInteger)
            FIntegerCompares[I] = {Field.Field, Literal.Value.Integer, Node.Op, FieldLeft};
    }
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(TFilterFieldReader& Reader, TFilterOptions Options) const {
    // An empty or blank filter has no root and accepts every record.
    if (FParsed.Root < 0) return true;
    TTruth Result;
    // A filter that is a single integer comparison is answered here without entering Truth.
    if (IntegerCompare(FParsed.Root, Reader, Result)) return Result == tvTrue;
    return Truth(FParsed.Root, Reader, Options) == tvTrue;
}

// Returns whether the shortcut applied; Result is set only then. On false the caller goes through
// Compare, which reads the field again.
bool TFilterExpression::IntegerCompare(int32_t Node, TFilterFieldReader& Reader,
                                       TTruth& Result) const {
    const TIntegerCompare& Compare = FIntegerCompares[size_t(Node)];
    if (Compare.Field < 0) return false;
    TFilterValue& Value = FScratch[0];
    Reader.ReadField(Compare.Field, Value);
    if (Value.Kind == TFilterValue::fvNull) {
        Result = tvUnknown;
        return true;
    }
    // The kind is known only once the field has been read. A float or text value, for example,
    // needs the general comparison.
    if (Value.Kind != TFilterValue::fvInteger) return false;
    // The operands keep their written order, so the operator need not be reversed. For 5 < F with
    // F = 7 the order of 5 and 7 is -1, and opLt holds.
    const int32_t Order = Compare.FieldLeft ? OrderOf(Value.Integer, Compare.Value)
                                            : OrderOf(Compare.Value, Value.Integer);
    Result = ComparisonHolds(Compare.Op, Order) ? tvTrue : tvFalse;
    return true;
}

// Raises for a text literal that its field's type cannot read, without needing a record. Only
// comparisons are checked, not LIKE patterns.
void TFilterExpression::CheckLiterals(const TFilterFieldReader& Reader) const {
    for (const TNode& Node : FParsed.Nodes) {
        if (Node.Kind != TNode::nkCompare) continue;
        const TNode& L = FParsed.Nodes[size_t(Node.Left)];
        const TNode& R = FParsed.Nodes[size_t(Node.Right)];
        const TNode& Field = L.Kind == TNode::nkField ? L : R;
        const TNode& Literal = L.Kind == TNode::nkField ? R : L;
        if (Field.Kind != TNode::nkField || Literal.Kind != TNode::nkValue ||
            Literal.Value.Kind != TFilterValue::fvText)
            continue;
        // The sample carries just the field's kind and zero values. The outcome of the comparison
        // is dropped, as only a failed conversion matters. Text fields need no conversion, and
        // fvNull gives no type to convert to.
        TFilterValue Sample;
        Sample.Kind = Reader.FieldKind(Field.Field);
        if (Sample.Kind != TFilterValue::fvNull && Sample.Kind != TFilterValue::fvText)
            CompareWithText(Sample, Literal.Value.Text);
    }
}

// A literal is returned straight from its node, while a field is read into the given slot. The
// reference holds until the next read into that slot, so the two operands of one node must use
// different slots.
const TFilterValue& TFilterExpression::Operand(int32_t Node, TFilterFieldReader& Reader,
                                               int32_t Slot) const {
    const TNode& N = FParsed.Nodes[size_t(Node)];
    if (N.Kind != TNode::nkField) return N.Value;
    TFilterValue& Value = FScratch[size_t(Slot)];
    Reader.ReadField(N.Field, Value);
    return Value;
}

TFilterExpression::TTruth TFilterExpression::Truth(int32_t Node, TFilterFieldReader& Reader,
                                                   TFilterOptions Options) const {
    const TNode& N = FParsed.Nodes[size_t(Node)];
    switch (N.Kind) {
    case TNode::nkAnd: {
        const TTruth L = Truth(N.Left, Reader, Options);
        // False decides an AND by itself and the right side is skipped. After unknown the right
        // side is still needed, because unknown AND false is false, while unknown AND true stays
        // unknown.
        if (L == tvFalse) return tvFalse;
        const TTruth R = Truth(N.Right, Reader, Options);
        return R == tvFalse ? tvFalse : L == tvTrue && R == tvTrue ? tvTrue : tvUnknown;
    }
    case TNode::nkOr: {
        const TTruth L = Truth(N.Left, Reader, Options);
        // The mirror of AND: true decides at once, and unknown OR true is true.
        if (L == tvTrue) return tvTrue;
        const TTruth R = Truth(N.Right, Reader, Options);
        return R == tvTrue ? tvTrue : L == tvFalse && R == tvFalse ? tvFalse : tvUnknown;
    }
    case TNode::nkNot: {
        const TTruth L = Truth(N.Left, Reader, Options);
        // NOT keeps unknown as it is, so a record whose F is null passes neither F = 1 nor NOT (F
        // = 1).
        return L == tvUnknown ? tvUnknown : L == tvTrue ? tvFalse : tvTrue;
    }
    case TNode::nkIsNull: {
        const bool Null = Operand(N.Left, Reader, 0).Kind == TFilterValue::fvNull;
        // Never unknown, unlike the comparisons. The inequality flips the answer for IS NOT NULL:
        // a null value with Negated set gives false.
        return Null != N.Negated ? tvTrue : tvFalse;
    }
    case TNode::nkBoolean: {
        const TFilterValue& V = Operand(N.Left, Reader, 0);
        // A null value, or one that is not a Boolean, is unknown, so the record does not pass.
        if (V.Kind != TFilterValue::fvBoolean) return tvUnknown;
        return V.Boolean ? tvTrue : tvFalse;
    }
    case TNode::nkLike: {
        const TFilterValue& L = Operand(N.Left, Reader, 0);
        const TFilterValue& R = Operand(N.Right, Reader, 1);
        // Tested before Negated is applied, so a null value fails both LIKE and NOT LIKE.
        if (L.Kind == TFilterValue::fvNull || R.Kind == TFilterValue::fvNull) return tvUnknown;
        const bool Ci = (Options & foCaseInsensitive) != 0;
        const bool Text = L.Kind == TFilterValue::fvText;
        bool Match;
        // The shortcut works on the value's own text. Values of other kinds are first turned into
        // text by TextOf and go through the full matcher.
        if (Text && N.SimpleLike)
            Match = SimpleLike(N, L.Text, Ci);
        else if (Text && R.Kind == TFilterValue::fvText)
            Match = FilterLike(L.Text, R.Text, Ci);
        else
            Match = FilterLike(TextOf(L), TextOf(R), Ci);
        return Match != N.Negated ? tvTrue : tvFalse;
    }
    default: {
        TTruth Result;
        // Comparisons below AND, OR and NOT get the integer shortcut here, as Evaluate only tries
        // it on the root.
        if (IntegerCompare(Node, Reader, Result)) return Result;
        return Compare(N, Reader, Options);
    }
    }
}

// Case-insensitively the pattern goes character by character, as FilterLike's does.
bool TFilterExpression::SimpleLike(const TNode& Node, std::string_view Text, bool CaseInsensitive) {
    const std::string_view Part = Node.LikeText;
    // The pattern is rebuilt from its parts: LikeText "ab" with only PrefixLike set gives "ab%",
    // and with neither flag "%ab%".
    if (CaseInsensitive)
        return FilterLike(
            Text, (Node.PrefixLike ? "" : "%") + Node.LikeText + (Node.SuffixLike ? "" : "%"),
            true);
    if (Node.PrefixLike && Node.SuffixLike) return Text == Part;
    // Keeps the subtraction for SuffixLike below from wrapping around when the text is shorter
    // than the part.
    if (Text.size() < Part.size()) return false;
    if (Node.PrefixLike) return Text.substr(0, Part.size()) == Part;
    if (Node.SuffixLike) return Text.substr(Text.size() - Part.size()) == Part;
    return Text.find(Part) != std::string_view::npos;
}

TFilterExpression::TTruth TFilterExpression::Compare(const TNode& Node, TFilterFieldReader& Reader,
                                                     TFilterOptions Options) const {
    const TFilterValue& L = Operand(Node.Left, Reader, 0);
    const TFilterValue& R = Operand(Node.Right, Reader, 1);
    const bool Ci = (Options & foCaseInsensitive) != 0;
    int32_t Result;
    // The prefix comparison needs a text value on the left and can be switched off by
    // foNoPartialCompare; the * is then compared as an ordinary character. A null value also takes
    // the other branch and comes out unknown.
    if (Node.Partial && (Options & foNoPartialCompare) == 0 && L.Kind == TFilterValue::fvText) {
        // The last character is the *, which Partial guarantees, so the length is at least 1.
        const std::string_view Prefix(R.Text.data(), R.Text.size() - 1);
        // A match counts as equal and anything else as greater. For 'Sm*', "Smith" gives 0, so =
        // holds; "Jones" gives 1, so <> holds.
        Result = ServerStartsWith(L.Text, Prefix, Ci) ? 0 : 1;
    } else {
        Result = CompareFilterValues(L, R, Ci);
    }
    // The marker has to be caught before ComparisonHolds, which would take it for an ordinary
    // order.
    if (Result == FilterCompareUnknown) return tvUnknown;
    return ComparisonHolds(Node.Op, Result) ? tvTrue : tvFalse;
}

} // namespace zemfa
