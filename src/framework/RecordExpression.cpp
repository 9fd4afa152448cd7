#include "framework/RecordExpression.h"

#include <cctype>
#include <cmath>

namespace zemfa {

enum class TNodeKind : uint8_t { Constant, Field, Negate, Not, Binary, IsNull, Aggregate };
enum class TAggregateKind : uint8_t { Sum, Min, Max, Avg, Count };

struct TRecordExpression::TNode {
    TNodeKind Kind = TNodeKind::Constant;
    String Op;         // Binary: the operator, upper case
    Variant Value;     // Constant
    int32_t Index = 0; // Field: into FieldNames; Aggregate: its accumulator
    TAggregateKind Aggregate = TAggregateKind::Count;
    bool Negated = false;               // IS NOT NULL
    std::unique_ptr<TNode> Left, Right; // Right null for COUNT(*)
};

namespace {

using TNode = TRecordExpression::TNode;

enum class TTokenKind : uint8_t { End, Number, Text, Name, QuotedName, Symbol };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    String Text; // names upper-cased copy in Upper
    String Upper;
};

class TParser {
public:
    TParser(const String& Text, bool Aggregate, std::vector<String>& FieldNames)
        : FText(Text), FAggregate(Aggregate), FFieldNames(FieldNames) {
        Advance();
    }

    std::unique_ptr<TNode> ParseAll() {
        auto Root = ParseOr();
        if (FToken.Kind != TTokenKind::End) Fail("unexpected '" + FToken.Text + "'");
        return Root;
    }
    int32_t AggregateCount() const { return FAggregateCount; }

private:
    [[noreturn]] void Fail(const String& What) const {
        throw EDatabaseError(Format(SInvalidExpression, {FText, What}));
    }

    void Advance() {
        while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
        FToken = TToken();
        if (FPos >= FText.size()) return;
        const char C = FText[FPos];
        const auto IsNameChar = [](char Ch) {
            return std::isalnum(static_cast<unsigned char>(Ch)) || Ch == '_' || Ch == '$' ||
                   static_cast<unsigned char>(Ch) >= 0x80;
        };
        if (std::isdigit(static_cast<unsigned char>(C)) ||
            (C == '.' && FPos + 1 < FText.size() &&
             std::isdigit(static_cast<unsigned char>(FText[FPos + 1])))) {
            const size_t Start = FPos;
            while (FPos < FText.size() &&
                   (std::isdigit(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '.'))
                ++FPos;
            if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
                ++FPos;
                if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
                while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos])))
                    ++FPos;
            }
            FToken = {TTokenKind::Number, FText.substr(Start, FPos - Start), {}};
        } else if (C == '\'' || C == '"') {
            FToken.Kind = C == '\'' ? TTokenKind::Text : TTokenKind::QuotedName;
            for (++FPos;; ++FPos) {
                if (FPos >= FText.size()) Fail("no closing quote");
                if (FText[FPos] != C) {
                    FToken.Text += FText[FPos];
                } else if (FPos + 1 < FText.size() && FText[FPos + 1] == C) {
                    FToken.Text += C;
                    ++FPos;
                } else {
                    ++FPos;
                    break;
                }
            }
        } else if (IsNameChar(C)) {
            const size_t Start = FPos;
            while (FPos < FText.size() && IsNameChar(FText[FPos]))
                ++FPos;
            FToken.Kind = TTokenKind::Name;
            FToken.Text = FText.substr(Start, FPos - Start);
        } else {
            static const char* const Pairs[] = {"<>", "!=", "<=", ">=", "||"};
            FToken.Kind = TTokenKind::Symbol;
            FToken.Text = String(1, C);
            for (const char* Pair : Pairs)
                if (FText.compare(FPos, 2, Pair) == 0) FToken.Text = Pair;
            if (String("+-*/=<>(),").find(C) == String::npos && FToken.Text.size() == 1)
                Fail("unexpected '" + FToken.Text + "'");
            FPos += FToken.Text.size();
        }
        FToken.Upper = UpperCase(FToken.Text);
    }

    bool IsWord(const char* Word) const {
        return FToken.Kind == TTokenKind::Name && FToken.Upper == Word;
    }
    bool IsSymbol(const char* Symbol) const {
        return FToken.Kind == TTokenKind::Symbol && FToken.Text == Symbol;
    }
    void Expect(const char* Symbol) {
        if (!IsSymbol(Symbol)) Fail(String("'") + Symbol + "' expected");
        Advance();
    }

    static std::unique_ptr<TNode> Binary(const String& Op, std::unique_ptr<TNode> Left,
                                         std::unique_ptr<TNode> Right) {
        auto Node = std::make_unique<TNode>();
        Node->Kind = TNodeKind::Binary;
        Node->Op = Op;
        Node->Left = std::move(Left);
        Node->Right = std::move(Right);
        return Node;
    }

    std::unique_ptr<TNode> ParseOr() {
        auto Left = ParseAnd();
        while (IsWord("OR")) {
            Advance();
            Left = Binary("OR", std::move(Left), ParseAnd());
        }
        return Left;
    }
    std::unique_ptr<TNode> ParseAnd() {
        auto Left = ParseNot();
        while (IsWord("AND")) {
            Advance();
            Left = Binary("AND", std::move(Left), ParseNot());
        }
        return Left;
    }
    std::unique_ptr<TNode> ParseNot() {
        if (!IsWord("NOT")) return ParseComparison();
        Advance();
        auto Node = std::make_unique<TNode>();
        Node->Kind = TNodeKind::Not;
        Node->Left = ParseNot();
        return Node;
    }
    std::unique_ptr<TNode> ParseComparison() {
        auto Left = ParseAdd();
        if (IsWord("IS")) {
            Advance();
            auto Node = std::make_unique<TNode>();
            Node->Kind = TNodeKind::IsNull;
            if (IsWord("NOT")) {
                Node->Negated = true;
                Advance();
            }
            if (!IsWord("NULL")) Fail("NULL expected after IS");
            Advance();
            Node->Left = std::move(Left);
            return Node;
        }
        for (const char* Op : {"=", "<>", "!=", "<", "<=", ">", ">="})
            if (IsSymbol(Op)) {
                Advance();
                return Binary(String(Op) == "!=" ? "<>" : Op, std::move(Left), ParseAdd());
            }
        return Left;
    }
    std::unique_ptr<TNode> ParseAdd() {
        auto Left = ParseMultiply();
        while (IsSymbol("+") || IsSymbol("-") || IsSymbol("||")) {
            const String Op = FToken.Text;
            Advance();
            Left = Binary(Op, std::move(Left), ParseMultiply());
        }
        return Left;
    }
    std::unique_ptr<TNode> ParseMultiply() {
        auto Left = ParseUnary();
        while (IsSymbol("*") || IsSymbol("/")) {
            const String Op = FToken.Text;
            Advance();
            Left = Binary(Op, std::move(Left), ParseUnary());
        }
        return Left;
    }
    std::unique_ptr<TNode> ParseUnary() {
        if (IsSymbol("+")) {
            Advance();
            return ParseUnary();
        }
        if (!IsSymbol("-")) return ParsePrimary();
        Advance();
        auto Node = std::make_unique<TNode>();
        Node->Kind = TNodeKind::Negate;
        Node->Left = ParseUnary();
        return Node;
    }

    static std::unique_ptr<TNode> Constant(Variant Value) {
        auto Node = std::make_unique<TNode>();
        Node->Value = std::move(Value);
        return Node;
    }

    std::unique_ptr<TNode> ParsePrimary() {
        const TToken Token = FToken;
        switch (Token.Kind) {
        case TTokenKind::End:
            Fail("a value expected at the end");
        case TTokenKind::Number:
            Advance();
            return Constant(ReadNumber(Token.Text));
        case TTokenKind::Text:
            Advance();
            return Constant(Variant(Token.Text));
        case TTokenKind::Symbol:
            if (Token.Text != "(") Fail("unexpected '" + Token.Text + "'");
            Advance();
            {
                auto Inner = ParseOr();
                Expect(")");
                return Inner;
            }
        case TTokenKind::QuotedName:
            Advance();
            return FieldNode(Token.Text);
        case TTokenKind::Name:
            break;
        }
        Advance();
        if (Token.Upper == "NULL") return Constant(Null());
        if (Token.Upper == "TRUE") return Constant(Variant(true));
        if (Token.Upper == "FALSE") return Constant(Variant(false));
        if (IsSymbol("(")) return AggregateNode(Token);
        return FieldNode(Token.Text);
    }

    Variant ReadNumber(const String& Text) const {
        try {
            if (Text.find_first_of(".eE") == String::npos) return Variant(StrToInt64(Text));
            return Variant(StrToFloat(Text));
        } catch (const EConvertError&) {
            Fail("'" + Text + "' is not a number");
        }
    }

    std::unique_ptr<TNode> FieldNode(const String& Name) {
        if (FAggregate && FAggregateDepth == 0)
            Fail("field " + Name + " outside an aggregate function");
        auto Node = std::make_unique<TNode>();
        Node->Kind = TNodeKind::Field;
        int32_t Index = 0;
        while (Index < int32_t(FFieldNames.size()) && !SameText(FFieldNames[size_t(Index)], Name))
            ++Index;
        if (Index == int32_t(FFieldNames.size())) FFieldNames.push_back(Name);
        Node->Index = Index;
        return Node;
    }

    std::unique_ptr<TNode> AggregateNode(const TToken& Name) {
        static const struct {
            const char* Name;
            TAggregateKind Kind;
        } Functions[] = {{"SUM", TAggregateKind::Sum},
                         {"MIN", TAggregateKind::Min},
                         {"MAX", TAggregateKind::Max},
                         {"AVG", TAggregateKind::Avg},
                         {"COUNT", TAggregateKind::Count}};
        auto Node = std::make_unique<TNode>();
        Node->Kind = TNodeKind::Aggregate;
        bool Known = false;
        for (const auto& Function : Functions)
            if (Name.Upper == Function.Name) {
                Node->Aggregate = Function.Kind;
                Known = true;
            }
        if (!Known) Fail("unknown function " + Name.Text);
        if (!FAggregate) Fail(Name.Text + " is an aggregate function");
        if (FAggregateDepth > 0) Fail("an aggregate function inside another");
        Expect("(");
        if (IsSymbol("*")) {
            if (Node->Aggregate != TAggregateKind::Count) Fail("* is for COUNT only");
            Advance();
        } else {
            ++FAggregateDepth;
            Node->Left = ParseOr();
            --FAggregateDepth;
        }
        Expect(")");
        Node->Index = FAggregateCount++;
        return Node;
    }

    const String& FText;
    bool FAggregate;
    std::vector<String>& FFieldNames;
    size_t FPos = 0;
    TToken FToken;
    int32_t FAggregateDepth = 0;
    int32_t FAggregateCount = 0;
};

bool IsNullValue(const Variant& V) {
    return VarIsNull(V) || VarIsEmpty(V);
}

bool IsIntegral(const Variant& V) {
    return VarIsOrdinal(V) && VarType(V) != varBoolean;
}

class TEvaluator {
public:
    TEvaluator(const String& Text, const TRecordExpression::TFieldReader* Read,
               const std::vector<Variant>* Aggregates)
        : FText(Text), FRead(Read), FAggregates(Aggregates) {}

    Variant Eval(const TNode& Node) const {
        switch (Node.Kind) {
        case TNodeKind::Constant:
            return Node.Value;
        case TNodeKind::Field:
            return (*FRead)(Node.Index);
        case TNodeKind::Aggregate:
            return (*FAggregates)[size_t(Node.Index)];
        case TNodeKind::IsNull:
            return Variant(IsNullValue(Eval(*Node.Left)) != Node.Negated);
        case TNodeKind::Not: {
            const Variant Value = Eval(*Node.Left);
            return IsNullValue(Value) ? Null() : Variant(!Truth(Value));
        }
        case TNodeKind::Negate: {
            const Variant Value = Eval(*Node.Left);
            if (IsNullValue(Value)) return Null();
            if (IsIntegral(Value)) return Variant(-Value.AsInt64());
            return Variant(-Number(Value));
        }
        case TNodeKind::Binary:
            return EvalBinary(Node);
        }
        return Null();
    }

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
    // Below 0 when A comes before B.
    int32_t Compare(const Variant& A, const Variant& B) const {
        if (VarIsStr(A) && VarIsStr(B)) {
            const int Result = A.AsString().compare(B.AsString());
            return Result < 0 ? -1 : Result > 0;
        }
        const double X = Number(A), Y = Number(B);
        return X < Y ? -1 : X > Y;
    }

private:
    [[noreturn]] void Bad(const Variant& Value) const {
        throw EDatabaseError(Format(SExpressionValue, {FText, VarToStr(Value)}));
    }

    Variant EvalBinary(const TNode& Node) const {
        const String& Op = Node.Op;
        if (Op == "AND" || Op == "OR") {
            const bool Decider = Op == "OR";
            const Variant Left = Eval(*Node.Left);
            if (!IsNullValue(Left) && Truth(Left) == Decider) return Variant(Decider);
            const Variant Right = Eval(*Node.Right);
            if (!IsNullValue(Right) && Truth(Right) == Decider) return Variant(Decider);
            if (IsNullValue(Left) || IsNullValue(Right)) return Null();
            return Variant(!Decider);
        }
        const Variant Left = Eval(*Node.Left);
        const Variant Right = Eval(*Node.Right);
        if (IsNullValue(Left) || IsNullValue(Right)) return Null();
        if (Op == "||") return Variant(VarToStr(Left) + VarToStr(Right));
        if (Op == "+" || Op == "-" || Op == "*") {
            if (IsIntegral(Left) && IsIntegral(Right)) {
                const int64_t X = Left.AsInt64(), Y = Right.AsInt64();
                return Variant(Op == "+" ? X + Y : Op == "-" ? X - Y : X * Y);
            }
            const double X = Number(Left), Y = Number(Right);
            return Variant(Op == "+" ? X + Y : Op == "-" ? X - Y : X * Y);
        }
        if (Op == "/") {
            const double Y = Number(Right);
            if (Y == 0)
                throw EDatabaseError(Format(SInvalidExpression, {FText, "division by zero"}));
            return Variant(Number(Left) / Y);
        }
        const int32_t Result = Compare(Left, Right);
        if (Op == "=") return Variant(Result == 0);
        if (Op == "<>") return Variant(Result != 0);
        if (Op == "<") return Variant(Result < 0);
        if (Op == "<=") return Variant(Result <= 0);
        if (Op == ">") return Variant(Result > 0);
        return Variant(Result >= 0);
    }

    const String& FText;
    const TRecordExpression::TFieldReader* FRead;
    const std::vector<Variant>* FAggregates;
};

// What an aggregate function gathers over the records.
struct TAccumulator {
    int64_t Count = 0;
    int64_t IntegerSum = 0;
    double Sum = 0;
    bool Integral = true;
    Variant Extreme;
};

void CollectAggregates(const TNode& Node, std::vector<const TNode*>& Found) {
    if (Node.Kind == TNodeKind::Aggregate) {
        Found.push_back(&Node);
        return;
    }
    if (Node.Left) CollectAggregates(*Node.Left, Found);
    if (Node.Right) CollectAggregates(*Node.Right, Found);
}

} // namespace

TRecordExpression::TRecordExpression() = default;
TRecordExpression::~TRecordExpression() = default;
TRecordExpression::TRecordExpression(TRecordExpression&&) noexcept = default;
TRecordExpression& TRecordExpression::operator=(TRecordExpression&&) noexcept = default;

TRecordExpression TRecordExpression::Parse(const String& Text, bool Aggregate) {
    TRecordExpression Result;
    Result.FText = Text;
    if (Trim(Text).empty()) return Result;
    TParser Parser(Result.FText, Aggregate, Result.FFieldNames);
    Result.FRoot = Parser.ParseAll();
    Result.FAggregateCount = Parser.AggregateCount();
    return Result;
}

bool TRecordExpression::IsFalse(const Variant& Value) {
    return !IsNullValue(Value) && !Value.AsBoolean();
}

Variant TRecordExpression::Evaluate(const TFieldReader& Read) const {
    if (FRoot == nullptr) return Null();
    return TEvaluator(FText, &Read, nullptr).Eval(*FRoot);
}

Variant
TRecordExpression::EvaluateAggregate(const std::function<void(const TRecordVisitor&)>& Walk) const {
    if (FRoot == nullptr) return Null();
    std::vector<const TNode*> Nodes;
    CollectAggregates(*FRoot, Nodes);
    std::vector<TAccumulator> Totals(Nodes.size());
    Walk([&](const TFieldReader& Read) {
        const TEvaluator Evaluator(FText, &Read, nullptr);
        for (size_t I = 0; I < Nodes.size(); ++I) {
            const TNode& Node = *Nodes[I];
            TAccumulator& Total = Totals[I];
            if (!Node.Left) { // COUNT(*)
                ++Total.Count;
                continue;
            }
            const Variant Value = Evaluator.Eval(*Node.Left);
            if (IsNullValue(Value)) continue;
            ++Total.Count;
            switch (Node.Aggregate) {
            case TAggregateKind::Sum:
            case TAggregateKind::Avg:
                if (Total.Integral && IsIntegral(Value))
                    Total.IntegerSum += Value.AsInt64();
                else
                    Total.Integral = false;
                Total.Sum += Evaluator.Number(Value);
                break;
            case TAggregateKind::Min:
            case TAggregateKind::Max: {
                const bool Min = Node.Aggregate == TAggregateKind::Min;
                if (Total.Count == 1 || (Evaluator.Compare(Value, Total.Extreme) < 0) == Min)
                    Total.Extreme = Value;
                break;
            }
            case TAggregateKind::Count:
                break;
            }
        }
    });
    std::vector<Variant> Values(static_cast<size_t>(FAggregateCount));
    for (size_t I = 0; I < Nodes.size(); ++I) {
        const TAccumulator& Total = Totals[I];
        Variant& Value = Values[size_t(Nodes[I]->Index)];
        switch (Nodes[I]->Aggregate) {
        case TAggregateKind::Count:
            Value = Variant(Total.Count);
            break;
        case TAggregateKind::Sum:
            if (Total.Count > 0)
                Value = Total.Integral ? Variant(Total.IntegerSum) : Variant(Total.Sum);
            else
                Value = Null();
            break;
        case TAggregateKind::Avg:
            Value = Total.Count > 0 ? Variant(Total.Sum / double(Total.Count)) : Null();
            break;
        default:
            Value = Total.Count > 0 ? Total.Extreme : Null();
        }
    }
    return TEvaluator(FText, nullptr, &Values).Eval(*FRoot);
}

} // namespace zemfa
