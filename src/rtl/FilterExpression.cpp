#include "rtl/FilterExpression.h"

#include "rtl/Assertions.h"
#include "rtl/DateUtils.h"

#include <charconv>
#include <cstdio>

namespace zemfa {

namespace {

bool IsIdentStart(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' ||
           static_cast<uint8_t>(C) >= 0x80;
}

bool IsIdentChar(char C) {
    return IsIdentStart(C) || (C >= '0' && C <= '9') || C == '$' || C == '.';
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

bool IsContinuation(char C) {
    return (static_cast<uint8_t>(C) & 0xC0) == 0x80;
}

char FoldAscii(char C) {
    return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

int32_t Sign(int32_t Value) {
    return Value < 0 ? -1 : Value > 0 ? 1 : 0;
}

template <class T> int32_t OrderOf(T A, T B) {
    return A < B ? -1 : B < A ? 1 : 0;
}

bool ParseNumber(std::string_view Text, TFilterValue& Value) {
    const String Trimmed = Trim(Text);
    if (Trimmed.empty()) return false;
    const char* First = Trimmed.data();
    const char* Last = First + Trimmed.size();
    int64_t Integer = 0;
    if (auto R = std::from_chars(First, Last, Integer); R.ec == std::errc() && R.ptr == Last) {
        Value.Kind = TFilterValue::fvInteger;
        Value.Integer = Integer;
        return true;
    }
    double Float = 0;
    if (auto R = std::from_chars(First, Last, Float); R.ec == std::errc() && R.ptr == Last) {
        Value.Kind = TFilterValue::fvFloat;
        Value.Float = Float;
        return true;
    }
    return false;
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

double NumberOf(const TFilterValue& V) {
    return V.Kind == TFilterValue::fvInteger ? double(V.Integer) : V.Float;
}

int32_t CompareNumbers(const TFilterValue& A, const TFilterValue& B) {
    if (A.Kind == TFilterValue::fvInteger && B.Kind == TFilterValue::fvInteger)
        return OrderOf(A.Integer, B.Integer);
    const double X = NumberOf(A);
    const double Y = NumberOf(B);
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
        if (!ParseNumber(Text, B)) return FilterCompareUnknown;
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
        return FloatToStr(V.Float);
    }
}

// The length of the UTF-8 character at Text[At].
size_t CharLen(std::string_view Text, size_t At) {
    size_t End = At + 1;
    while (End < Text.size() && IsContinuation(Text[End]))
        ++End;
    return End - At;
}

} // namespace

int32_t CompareFilterValues(const TFilterValue& A, const TFilterValue& B, bool CaseInsensitive) {
    using K = TFilterValue;
    if (A.Kind == K::fvNull || B.Kind == K::fvNull) return FilterCompareUnknown;
    if (A.Kind == K::fvText && B.Kind == K::fvText)
        return Sign(CaseInsensitive ? CompareText(A.Text, B.Text) : CompareStr(A.Text, B.Text));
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

// Backtracks to the last % only: linear in practice, never exponential.
bool FilterLike(std::string_view Text, std::string_view Pattern, bool CaseInsensitive) {
    const auto Same = [CaseInsensitive](char A, char B) {
        return CaseInsensitive ? FoldAscii(A) == FoldAscii(B) : A == B;
    };
    size_t T = 0, P = 0;
    size_t StarP = std::string_view::npos, StarT = 0;
    while (T < Text.size()) {
        if (P < Pattern.size() && Pattern[P] == '%') {
            StarP = ++P;
            StarT = T;
        } else if (P < Pattern.size() && Pattern[P] == '_') {
            T += CharLen(Text, T);
            ++P;
        } else if (P < Pattern.size() && Same(Pattern[P], Text[T])) {
            ++P;
            ++T;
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

// ---- Nodes ----

struct TFilterExpression::TNode {
    enum TKind : uint8_t {
        nkAnd,
        nkOr,
        nkNot,
        nkCompare,
        nkIsNull,
        nkLike,
        nkBoolean,
        nkField,
        nkValue
    };
    enum TOp : uint8_t { opEq, opNe, opLt, opLe, opGt, opGe };
    explicit TNode(TKind NodeKind) : Kind(NodeKind) {}
    TKind Kind;
    TOp Op = opEq;
    bool Negated = false; // IS NOT NULL, NOT LIKE
    bool Partial = false; // the right operand is text ending in *
    // A LIKE pattern of a literal without _ and with % only at its ends: the text
    // between them is looked for at the start (PrefixLike), the end (SuffixLike), both
    // (the whole text) or anywhere (both false with a leading and a trailing %).
    bool SimpleLike = false;
    bool PrefixLike = false;
    bool SuffixLike = false;
    String LikeText;
    int32_t Left = -1;
    int32_t Right = -1;
    int32_t Field = -1;
    TFilterValue Value;
};

// ---- Parser ----

class TFilterExpression::TParser {
public:
    enum TTokenKind : uint8_t { tkEnd, tkIdent, tkName, tkString, tkNumber, tkSymbol };

    struct TToken {
        TTokenKind Kind = tkEnd;
        String Text; // the value: a name without its quotes, a string without its quotes
        size_t Pos = 0;
        size_t Len = 0;
    };

    TParser(TFilterExpression& Owner, const String& Text) : FOwner(Owner), FText(Text) {
        Advance();
    }

    int32_t Parse() {
        if (FToken.Kind == tkEnd) return -1;
        const int32_t Root = ParseOr();
        if (FToken.Kind != tkEnd) Fail("AND, OR or the end of the expression");
        return Root;
    }

private:
    // ---- Tokens ----

    [[noreturn]] void Fail(const String& Expected) const {
        const String Found = FToken.Kind == tkEnd
                                 ? String("the end of the text")
                                 : "'" + FText.substr(FToken.Pos, FToken.Len) + "'";
        DatabaseError(Format("Filter expression: expected %s at position %d, found %s",
                             {Expected, CharPosition(FToken.Pos), Found}));
    }

    [[noreturn]] void FailAt(size_t Pos, const String& What) const {
        DatabaseError(Format("Filter expression: %s at position %d", {What, CharPosition(Pos)}));
    }

    int32_t CharPosition(size_t Pos) const {
        int32_t Chars = 1;
        for (size_t I = 0; I < Pos && I < FText.size(); ++I)
            Chars += !IsContinuation(FText[I]);
        return Chars;
    }

    void Advance() {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                       FText[FPos] == '\r' || FText[FPos] == '\n'))
            ++FPos;
        FToken = TToken();
        FToken.Pos = FPos;
        if (FPos >= FText.size()) return;
        const char C = FText[FPos];
        if (C == '\'')
            ReadQuoted('\'', tkString, "unterminated string literal");
        else if (C == '"')
            ReadQuoted('"', tkName, "unterminated quoted field name");
        else if (C == '[')
            ReadBracketed();
        else if (IsDigit(C) || (C == '.' && FPos + 1 < FText.size() && IsDigit(FText[FPos + 1])))
            ReadNumber();
        else if (IsIdentStart(C))
            ReadIdent();
        else
            ReadSymbol();
        FToken.Len = FPos - FToken.Pos;
    }

    void ReadQuoted(char Quote, TTokenKind Kind, const char* Unterminated) {
        const size_t Start = FPos++;
        FToken.Kind = Kind;
        for (;;) {
            if (FPos >= FText.size()) FailAt(Start, Unterminated);
            const char C = FText[FPos++];
            if (C != Quote) {
                FToken.Text += C;
            } else if (FPos < FText.size() && FText[FPos] == Quote) {
                FToken.Text += Quote;
                ++FPos;
            } else {
                break;
            }
        }
        if (Kind == tkName && FToken.Text.empty()) FailAt(Start, "empty field name");
    }

    void ReadBracketed() {
        const size_t Start = FPos++;
        const size_t Close = FText.find(']', FPos);
        if (Close == String::npos) FailAt(Start, "unterminated field name in brackets");
        FToken.Kind = tkName;
        FToken.Text = FText.substr(FPos, Close - FPos);
        if (Trim(FToken.Text).empty()) FailAt(Start, "empty field name");
        FPos = Close + 1;
    }

    void ReadNumber() {
        const size_t Start = FPos;
        while (FPos < FText.size() && (IsDigit(FText[FPos]) || FText[FPos] == '.'))
            ++FPos;
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            size_t After = FPos + 1;
            if (After < FText.size() && (FText[After] == '+' || FText[After] == '-')) ++After;
            if (After < FText.size() && IsDigit(FText[After])) {
                FPos = After;
                while (FPos < FText.size() && IsDigit(FText[FPos]))
                    ++FPos;
            }
        }
        FToken.Kind = tkNumber;
        FToken.Text = FText.substr(Start, FPos - Start);
        if (FPos < FText.size() && IsIdentStart(FText[FPos]))
            FailAt(Start, "invalid number '" + FText.substr(Start, FPos - Start + 1) + "'");
    }

    void ReadIdent() {
        const size_t Start = FPos;
        while (FPos < FText.size() && IsIdentChar(FText[FPos]))
            ++FPos;
        FToken.Kind = tkIdent;
        FToken.Text = FText.substr(Start, FPos - Start);
    }

    void ReadSymbol() {
        static const char* const Symbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "(", ")", "-"};
        for (const char* Symbol : Symbols) {
            const size_t Len = std::char_traits<char>::length(Symbol);
            if (FText.compare(FPos, Len, Symbol) == 0) {
                FToken.Kind = tkSymbol;
                FToken.Text = Symbol;
                FPos += Len;
                return;
            }
        }
        const size_t Len = CharLen(FText, FPos);
        FailAt(FPos, "unexpected character '" + FText.substr(FPos, Len) + "'");
    }

    bool IsKeyword(const char* Word) const {
        return FToken.Kind == tkIdent && SameText(FToken.Text, Word);
    }
    bool IsSymbol(const char* Symbol) const {
        return FToken.Kind == tkSymbol && FToken.Text == Symbol;
    }

    // ---- Grammar ----

    int32_t Add(TNode Node) {
        FOwner.FNodes.push_back(std::move(Node));
        return int32_t(FOwner.FNodes.size() - 1);
    }

    int32_t Binary(TNode::TKind Kind, int32_t Left, int32_t Right) {
        TNode Node(Kind);
        Node.Left = Left;
        Node.Right = Right;
        return Add(std::move(Node));
    }

    int32_t ParseOr() {
        int32_t Left = ParseAnd();
        while (IsKeyword("OR")) {
            Advance();
            Left = Binary(TNode::nkOr, Left, ParseAnd());
        }
        return Left;
    }

    int32_t ParseAnd() {
        int32_t Left = ParseNot();
        while (IsKeyword("AND")) {
            Advance();
            Left = Binary(TNode::nkAnd, Left, ParseNot());
        }
        return Left;
    }

    int32_t ParseNot() {
        if (!IsKeyword("NOT")) return ParsePrimary();
        Advance();
        return Binary(TNode::nkNot, ParseNot(), -1);
    }

    int32_t ParsePrimary() {
        if (!IsSymbol("(")) return ParsePredicate();
        Advance();
        const int32_t Inner = ParseOr();
        if (!IsSymbol(")")) Fail("')'");
        Advance();
        return Inner;
    }

    bool IsNullLiteral(int32_t Node) const {
        const TNode& N = FOwner.FNodes[size_t(Node)];
        return N.Kind == TNode::nkValue && N.Value.Kind == TFilterValue::fvNull;
    }

    int32_t ParsePredicate() {
        const int32_t Left = ParseOperand();
        if (IsKeyword("IS")) {
            Advance();
            const bool Negated = IsKeyword("NOT");
            if (Negated) Advance();
            if (!IsKeyword("NULL")) Fail("NULL");
            Advance();
            return IsNull(Left, Negated);
        }
        const bool NotLike = IsKeyword("NOT");
        if (NotLike) {
            Advance();
            if (!IsKeyword("LIKE")) Fail("LIKE");
        }
        if (IsKeyword("LIKE")) {
            Advance();
            TNode Node(TNode::nkLike);
            Node.Left = Left;
            Node.Right = ParseOperand();
            Node.Negated = NotLike;
            NoteSimpleLike(Node);
            return Add(std::move(Node));
        }
        TNode::TOp Op;
        if (!ComparisonOp(Op)) {
            const TNode& Alone = FOwner.FNodes[size_t(Left)];
            const bool Boolean =
                Alone.Kind == TNode::nkField || Alone.Value.Kind == TFilterValue::fvBoolean;
            if (!Boolean) Fail("a comparison, IS or LIKE");
            return Binary(TNode::nkBoolean, Left, -1);
        }
        Advance();
        const int32_t Right = ParseOperand();
        // = NULL and <> NULL are what users mean by IS [NOT] NULL.
        if ((Op == TNode::opEq || Op == TNode::opNe) &&
            (IsNullLiteral(Left) || IsNullLiteral(Right)))
            return IsNull(IsNullLiteral(Right) ? Left : Right, Op == TNode::opNe);
        TNode Node(TNode::nkCompare);
        Node.Op = Op;
        Node.Left = Left;
        Node.Right = Right;
        const TNode& R = FOwner.FNodes[size_t(Right)];
        Node.Partial = (Op == TNode::opEq || Op == TNode::opNe) && R.Kind == TNode::nkValue &&
                       R.Value.Kind == TFilterValue::fvText && !R.Value.Text.empty() &&
                       R.Value.Text.back() == '*';
        return Add(std::move(Node));
    }

    void NoteSimpleLike(TNode& Node) const {
        const TNode& R = FOwner.FNodes[size_t(Node.Right)];
        if (R.Kind != TNode::nkValue || R.Value.Kind != TFilterValue::fvText) return;
        std::string_view Pattern = R.Value.Text;
        const bool Leading = !Pattern.empty() && Pattern.front() == '%';
        if (Leading) Pattern.remove_prefix(1);
        const bool Trailing = !Pattern.empty() && Pattern.back() == '%';
        if (Trailing) Pattern.remove_suffix(1);
        if (Pattern.find_first_of("%_") != std::string_view::npos) return;
        Node.SimpleLike = true;
        Node.PrefixLike = !Leading;
        Node.SuffixLike = !Trailing;
        Node.LikeText = String(Pattern);
    }

    int32_t IsNull(int32_t Operand, bool Negated) {
        TNode Node(TNode::nkIsNull);
        Node.Left = Operand;
        Node.Negated = Negated;
        return Add(std::move(Node));
    }

    bool ComparisonOp(TNode::TOp& Op) const {
        if (FToken.Kind != tkSymbol) return false;
        static const std::pair<const char*, TNode::TOp> Ops[] = {
            {"=", TNode::opEq},  {"<>", TNode::opNe}, {"!=", TNode::opNe}, {"<", TNode::opLt},
            {"<=", TNode::opLe}, {">", TNode::opGt},  {">=", TNode::opGe}};
        for (const auto& [Text, Value] : Ops)
            if (FToken.Text == Text) {
                Op = Value;
                return true;
            }
        return false;
    }

    int32_t ParseOperand() {
        TNode Node(TNode::nkValue);
        bool Minus = false;
        if (IsSymbol("-")) {
            Minus = true;
            Advance();
            if (FToken.Kind != tkNumber) Fail("a number after '-'");
        }
        switch (FToken.Kind) {
        case tkString:
            Node.Value.Kind = TFilterValue::fvText;
            Node.Value.Text = FToken.Text;
            break;
        case tkNumber:
            if (!ParseNumber((Minus ? "-" : "") + FToken.Text, Node.Value))
                FailAt(FToken.Pos, "invalid number '" + FToken.Text + "'");
            break;
        case tkName:
            Node.Kind = TNode::nkField;
            Node.Field = FieldIndex(FToken.Text);
            break;
        case tkIdent:
            if (IsKeyword("NULL")) {
                Node.Value.Kind = TFilterValue::fvNull;
            } else if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
                Node.Value.Kind = TFilterValue::fvBoolean;
                Node.Value.Boolean = IsKeyword("TRUE");
            } else if (IsKeyword("AND") || IsKeyword("OR") || IsKeyword("NOT") || IsKeyword("IS") ||
                       IsKeyword("LIKE")) {
                Fail("a field name or a value");
            } else {
                Node.Kind = TNode::nkField;
                Node.Field = FieldIndex(FToken.Text);
            }
            break;
        default:
            Fail("a field name or a value");
        }
        Advance();
        return Add(std::move(Node));
    }

    int32_t FieldIndex(const String& Name) {
        auto& Names = FOwner.FFieldNames;
        for (size_t I = 0; I < Names.size(); ++I)
            if (SameText(Names[I], Name)) return int32_t(I);
        Names.push_back(Name);
        return int32_t(Names.size() - 1);
    }

    TFilterExpression& FOwner;
    const String& FText;
    size_t FPos = 0;
    TToken FToken;
};

// ---- Expression ----

TFilterExpression::TFilterExpression(const String& Text) {
    TParser Parser(*this, Text);
    FRoot = Parser.Parse();
    FScratch.resize(2);
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(TFilterFieldReader& Reader, TFilterOptions Options) const {
    return FRoot < 0 || Truth(FRoot, Reader, Options) == tvTrue;
}

const TFilterValue& TFilterExpression::Operand(int32_t Node, TFilterFieldReader& Reader,
                                               int32_t Slot) const {
    const TNode& N = FNodes[size_t(Node)];
    if (N.Kind != TNode::nkField) return N.Value;
    TFilterValue& Value = FScratch[size_t(Slot)];
    Reader.ReadField(N.Field, Value);
    return Value;
}

TFilterExpression::TTruth TFilterExpression::Truth(int32_t Node, TFilterFieldReader& Reader,
                                                   TFilterOptions Options) const {
    const TNode& N = FNodes[size_t(Node)];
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
        if (Text && N.SimpleLike && !(Ci && !N.PrefixLike && !N.SuffixLike))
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

bool TFilterExpression::SimpleLike(const TNode& Node, std::string_view Text, bool CaseInsensitive) {
    const std::string_view Part = Node.LikeText;
    const auto Same = [CaseInsensitive](std::string_view A, std::string_view B) {
        return CaseInsensitive ? CompareText(A, B) == 0 : A == B;
    };
    if (Node.PrefixLike && Node.SuffixLike) return Same(Text, Part);
    if (Text.size() < Part.size()) return false;
    if (Node.PrefixLike) return Same(Text.substr(0, Part.size()), Part);
    if (Node.SuffixLike) return Same(Text.substr(Text.size() - Part.size()), Part);
    return Text.find(Part) != std::string_view::npos; // case-sensitive only
}

TFilterExpression::TTruth TFilterExpression::Compare(const TNode& Node, TFilterFieldReader& Reader,
                                                     TFilterOptions Options) const {
    const TFilterValue& L = Operand(Node.Left, Reader, 0);
    const TFilterValue& R = Operand(Node.Right, Reader, 1);
    const bool Ci = (Options & foCaseInsensitive) != 0;
    int32_t Result;
    if (Node.Partial && (Options & foNoPartialCompare) == 0 && L.Kind == TFilterValue::fvText) {
        const std::string_view Prefix(R.Text.data(), R.Text.size() - 1);
        const std::string_view Start = std::string_view(L.Text).substr(0, Prefix.size());
        Result = Sign(Ci ? CompareText(Start, Prefix) : CompareStr(Start, Prefix));
    } else {
        Result = CompareFilterValues(L, R, Ci);
    }
    if (Result == FilterCompareUnknown) return tvUnknown;
    bool Holds = false;
    switch (Node.Op) {
    case TNode::opEq:
        Holds = Result == 0;
        break;
    case TNode::opNe:
        Holds = Result != 0;
        break;
    case TNode::opLt:
        Holds = Result < 0;
        break;
    case TNode::opLe:
        Holds = Result <= 0;
        break;
    case TNode::opGt:
        Holds = Result > 0;
        break;
    case TNode::opGe:
        Holds = Result >= 0;
        break;
    }
    return Holds ? tvTrue : tvFalse;
}

} // namespace zemfa
