#include "rtl/FilterExpression.h"

#include "rtl/CaseFold.h"
#include "rtl/DateUtils.h"
#include "rtl/ScaledNumber.h"

#include <cstdio>

namespace zemfa {

namespace {

bool IsContinuation(char C) {
    return (static_cast<uint8_t>(C) & 0xC0) == 0x80;
}

int32_t Sign(int32_t Value) {
    return Value < 0 ? -1 : Value > 0 ? 1 : 0;
}

template <class T> int32_t OrderOf(T A, T B) {
    return A < B ? -1 : B < A ? 1 : 0;
}

// 'YYYY-MM-DD', with ' HH:MM[:SS[.mmm]]' after it, else the format settings' form.
bool ParseDateTime(std::string_view Text, double& Value) {
    const String S = Trim(Text);
    unsigned Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, Sec = 0, Ms = 0;
    int Used = 0;
    const int Got = std::sscanf(S.c_str(), "%4u-%2u-%2u%n %2u:%2u%n:%2u%n.%3u%n", &Y, &Mo, &D,
                                &Used, &H, &Mi, &Used, &Sec, &Used, &Ms, &Used);
    if (Got >= 3 && size_t(Used) == S.size() && Got != 4) {
        TDateTime Result = 0;
        if (TryEncodeDateTime(uint16_t(Y), uint16_t(Mo), uint16_t(D), uint16_t(H), uint16_t(Mi),
                              uint16_t(Sec), uint16_t(Ms), Result)) {
            Value = Result;
            return true;
        }
        return false;
    }
    TDateTime Result = 0;
    if (!TryStrToDateTime(S, Result, FormatSettings())) return false;
    Value = Result;
    return true;
}

bool IsNumeric(TFilterValue::TKind Kind) {
    return Kind == TFilterValue::fvInteger || Kind == TFilterValue::fvFloat ||
           Kind == TFilterValue::fvDateTime;
}

// An integer, or a float whose text holds its exact decimal digits (a NUMERIC value or a
// literal with a point).
bool ExactOf(const TFilterValue& V, TScaledNumber& Value) {
    if (V.Kind == TFilterValue::fvInteger) {
        Value = {V.Integer, 0};
        return true;
    }
    return V.Kind == TFilterValue::fvFloat && !V.Text.empty() && ReadScaledText(V.Text, Value);
}

double NumberOf(const TFilterValue& V) {
    return V.Kind == TFilterValue::fvInteger ? double(V.Integer) : V.Float;
}

// Integers and decimals compare exactly, as the server's BIGINT and NUMERIC do; a
// double against an integer in long double, which holds every 64-bit integer, against a
// decimal in double.
int32_t CompareNumbers(const TFilterValue& A, const TFilterValue& B) {
    if (TScaledNumber ExactA, ExactB; ExactOf(A, ExactA) && ExactOf(B, ExactB))
        return CompareScaled(ExactA, ExactB);
    const auto Wide = [](const TFilterValue& V) {
        return V.Kind == TFilterValue::fvInteger ? static_cast<long double>(V.Integer)
                                                 : static_cast<long double>(V.Float);
    };
    const long double X = Wide(A);
    const long double Y = Wide(B);
    if (X != X || Y != Y) return FilterCompareUnknown; // NaN orders nowhere
    return OrderOf(X, Y);
}

// A number, date or Boolean against text: the text read as one of them.
int32_t CompareWithText(const TFilterValue& A, std::string_view Text) {
    TFilterValue B;
    switch (A.Kind) {
    case TFilterValue::fvDateTime:
        if (!ParseDateTime(Text, B.Float)) return FilterCompareUnknown;
        B.Kind = TFilterValue::fvDateTime;
        return CompareNumbers(A, B);
    case TFilterValue::fvBoolean: {
        bool Value = false;
        if (!TryStrToBool(Trim(Text), Value)) return FilterCompareUnknown;
        return OrderOf(A.Boolean, Value);
    }
    default:
        if (!ReadNumberValue(Text, B)) return FilterCompareUnknown;
        return CompareNumbers(A, B);
    }
}

String TextOf(const TFilterValue& V) {
    switch (V.Kind) {
    case TFilterValue::fvText:
        return V.Text;
    case TFilterValue::fvInteger:
        return IntToStr(V.Integer);
    case TFilterValue::fvBoolean:
        return V.Boolean ? "True" : "False";
    default:
        return V.Kind == TFilterValue::fvFloat && !V.Text.empty() ? V.Text : FloatToStr(V.Float);
    }
}

// The length of the UTF-8 character at Text[At].
size_t CharLen(std::string_view Text, size_t At) {
    size_t End = At + 1;
    while (End < Text.size() && IsContinuation(Text[End]))
        ++End;
    return End - At;
}

bool SameChar(std::string_view A, std::string_view B, bool CaseInsensitive) {
    return CaseInsensitive ? SameCharFolded(A, B) : A == B;
}

// The first characters of Text, as many as Like has.
std::string_view Head(std::string_view Text, std::string_view Like) {
    size_t T = 0;
    for (size_t L = 0; L < Like.size() && T < Text.size(); L += CharLen(Like, L))
        T += CharLen(Text, T);
    return Text.substr(0, T);
}

} // namespace

int32_t CompareFilterValues(const TFilterValue& A, const TFilterValue& B, bool CaseInsensitive) {
    using K = TFilterValue;
    if (A.Kind == K::fvNull || B.Kind == K::fvNull) return FilterCompareUnknown;
    if (A.Kind == K::fvText && B.Kind == K::fvText)
        return Sign(CaseInsensitive ? CompareCollatedCI(A.Text, B.Text)
                                    : CompareStr(A.Text, B.Text));
    if (IsNumeric(A.Kind) && IsNumeric(B.Kind)) return CompareNumbers(A, B);
    if (A.Kind == K::fvBoolean && B.Kind == K::fvBoolean) return OrderOf(A.Boolean, B.Boolean);
    if (B.Kind == K::fvText) return CompareWithText(A, B.Text);
    if (A.Kind == K::fvText) {
        const int32_t Result = CompareWithText(B, A.Text);
        return Result == FilterCompareUnknown ? Result : -Result;
    }
    // A Boolean against a number: False is 0, True 1.
    if (A.Kind == K::fvBoolean || B.Kind == K::fvBoolean) {
        const auto Number = [](const TFilterValue& V) {
            return V.Kind == K::fvBoolean ? (V.Boolean ? 1.0 : 0.0) : NumberOf(V);
        };
        return OrderOf(Number(A), Number(B));
    }
    return FilterCompareUnknown;
}

// Character by character, as the server's LIKE: _ is one character of the value, and
// case-insensitively a character matches one of the same simple case folding ('ß' is
// not 'ss'). Backtracks to the last % only: linear in practice, never exponential.
bool FilterLike(std::string_view Text, std::string_view Pattern, bool CaseInsensitive) {
    size_t T = 0, P = 0;
    size_t StarP = std::string_view::npos, StarT = 0;
    while (T < Text.size()) {
        const size_t TextLen = CharLen(Text, T);
        const size_t PatternLen = P < Pattern.size() ? CharLen(Pattern, P) : 0;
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
            StarT += CharLen(Text, StarT);
            T = StarT;
            P = StarP;
        } else {
            return false;
        }
    }
    while (P < Pattern.size() && Pattern[P] == '%')
        ++P;
    return P == Pattern.size();
}

// ---- Expression ----

TFilterExpression::TFilterExpression(const String& Text)
    : FParsed(ParseExpression(Text, TExpressionMode::Filter)) {
    FScratch.resize(2);
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(TFilterFieldReader& Reader, TFilterOptions Options) const {
    return FParsed.Root < 0 || Truth(FParsed.Root, Reader, Options) == tvTrue;
}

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
        if (L == tvFalse) return tvFalse;
        const TTruth R = Truth(N.Right, Reader, Options);
        return R == tvFalse ? tvFalse : L == tvTrue && R == tvTrue ? tvTrue : tvUnknown;
    }
    case TNode::nkOr: {
        const TTruth L = Truth(N.Left, Reader, Options);
        if (L == tvTrue) return tvTrue;
        const TTruth R = Truth(N.Right, Reader, Options);
        return R == tvTrue ? tvTrue : L == tvFalse && R == tvFalse ? tvFalse : tvUnknown;
    }
    case TNode::nkNot: {
        const TTruth L = Truth(N.Left, Reader, Options);
        return L == tvUnknown ? tvUnknown : L == tvTrue ? tvFalse : tvTrue;
    }
    case TNode::nkIsNull: {
        const bool Null = Operand(N.Left, Reader, 0).Kind == TFilterValue::fvNull;
        return Null != N.Negated ? tvTrue : tvFalse;
    }
    case TNode::nkBoolean: {
        const TFilterValue& V = Operand(N.Left, Reader, 0);
        if (V.Kind != TFilterValue::fvBoolean) return tvUnknown;
        return V.Boolean ? tvTrue : tvFalse;
    }
    case TNode::nkLike: {
        const TFilterValue& L = Operand(N.Left, Reader, 0);
        const TFilterValue& R = Operand(N.Right, Reader, 1);
        if (L.Kind == TFilterValue::fvNull || R.Kind == TFilterValue::fvNull) return tvUnknown;
        const bool Ci = (Options & foCaseInsensitive) != 0;
        const bool Text = L.Kind == TFilterValue::fvText;
        bool Match;
        if (Text && N.SimpleLike)
            Match = SimpleLike(N, L.Text, Ci);
        else if (Text && R.Kind == TFilterValue::fvText)
            Match = FilterLike(L.Text, R.Text, Ci);
        else
            Match = FilterLike(TextOf(L), TextOf(R), Ci);
        return Match != N.Negated ? tvTrue : tvFalse;
    }
    default:
        return Compare(N, Reader, Options);
    }
}

// Case-insensitively the pattern goes character by character, as FilterLike's does.
bool TFilterExpression::SimpleLike(const TNode& Node, std::string_view Text, bool CaseInsensitive) {
    const std::string_view Part = Node.LikeText;
    if (CaseInsensitive)
        return FilterLike(
            Text, (Node.PrefixLike ? "" : "%") + Node.LikeText + (Node.SuffixLike ? "" : "%"),
            true);
    if (Node.PrefixLike && Node.SuffixLike) return Text == Part;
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
    if (Node.Partial && (Options & foNoPartialCompare) == 0 && L.Kind == TFilterValue::fvText) {
        const std::string_view Prefix(R.Text.data(), R.Text.size() - 1);
        const std::string_view Whole = L.Text;
        Result = Ci ? CompareCollatedCI(Head(Whole, Prefix), Prefix)
                    : Sign(CompareStr(Whole.substr(0, Prefix.size()), Prefix));
    } else {
        Result = CompareFilterValues(L, R, Ci);
    }
    if (Result == FilterCompareUnknown) return tvUnknown;
    return ComparisonHolds(Node.Op, Result) ? tvTrue : tvFalse;
}

} // namespace zemfa
