/*
 * Turns the text of a filter or a calculated expression into a flat tree: a vector of nodes that
 * refer to their operands by index, with a list of the field names used and a count of the
 * aggregates. One recursive-descent parser serves all modes, with FFilter switching the grammar
 * where filters differ. Advance keeps one token of lookahead in FToken; the parse methods start at
 * that token and leave the first one they do not use for their caller. They nest by binding
 * strength, ParseOr loosest, and return the index of the node they built. Operands are added
 * before their operator, so a child's index is lower than its parent's. Errors end the parse
 * through Raise, which does not return.
 */
#include "rtl/ExpressionParser.h"

#include "rtl/Assertions.h"
#include "rtl/ScaledNumber.h"

#include <charconv>

namespace zemfa {

namespace {

using TNode = TExpressionNode;

// Every byte from 0x80 up counts as a letter, so UTF-8 names work without decoding them.
bool IsNameStart(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' ||
           static_cast<uint8_t>(C) >= 0x80;
}

// The dot makes a qualified name such as T.Amount one identifier token, not three.
bool IsNameChar(char C) {
    return IsNameStart(C) || (C >= '0' && C <= '9') || C == '$' || C == '.';
}

bool IsDecimal(char C) {
    return C >= '0' && C <= '9';
}

bool IsUtf8Continuation(char C) {
    return (static_cast<uint8_t>(C) & 0xC0) == 0x80;
}

enum TTokenKind : uint8_t { tkEnd, tkIdent, tkName, tkString, tkNumber, tkSymbol };

// Pos and Len are byte offsets into the source and cover the quotes or brackets too, so an error
// can show the token as it was typed even though Text has been unquoted.
struct TToken {
    TTokenKind Kind = tkEnd;
    String Text; // the value: a name without its quotes, a string without its quotes
    size_t Pos = 0;
    size_t Len = 0;
};

class TExpressionParser {
public:
    // Text and Result are held by reference and must outlive the parser. The first token is read
    // here, so a bad first character already raises in the constructor.
    TExpressionParser(const String& Text, TExpressionMode Mode, TParsedExpression& Result)
        : FText(Text), FMode(Mode), FFilter(Mode == TExpressionMode::Filter), FResult(Result) {
        Advance();
    }

    int32_t Parse() {
        // Blank text is not an error: the root is -1 and no nodes are added.
        if (FToken.Kind == tkEnd) return -1;
        const int32_t Root = ParseOr();
        // ParseOr stops at the first token it cannot use. Without this check the rest of "A = 1 B"
        // would be dropped silently.
        if (FToken.Kind != tkEnd)
            Fail(FFilter ? "AND, OR or the end of the expression"
                         : "an operator or the end of the expression");
        return Root;
    }

private:
    // ---- Errors ----

    [[noreturn]] void Raise(const String& What) const {
        if (FFilter) DatabaseError("Filter expression: " + What);
        DatabaseError(Format(SInvalidExpression, {FText, What}));
    }

    // Reports the current token as the unexpected one, so call it before advancing past that
    // token. FailAt is for errors that belong to an earlier place.
    [[noreturn]] void Fail(const String& Expected) const {
        const String Found = FToken.Kind == tkEnd
                                 ? String("the end of the text")
                                 : "'" + FText.substr(FToken.Pos, FToken.Len) + "'";
        Raise(Format("expected %s at position %d, found %s",
                     {Expected, CharPosition(FToken.Pos), Found}));
    }

    [[noreturn]] void FailAt(size_t Pos, const String& What) const {
        Raise(Format("%s at position %d", {What, CharPosition(Pos)}));
    }

    // Turns a byte offset into a 1-based character position by skipping UTF-8 continuation bytes.
    // In "é = 1" the equals sign is at byte 3 but is reported at position 3, because é takes two
    // bytes and counts once.
    int32_t CharPosition(size_t Pos) const {
        int32_t Chars = 1;
        for (size_t I = 0; I < Pos && I < FText.size(); ++I)
            Chars += !IsUtf8Continuation(FText[I]);
        return Chars;
    }

    // ---- Tokens ----

    void Advance() {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                       FText[FPos] == '\r' || FText[FPos] == '\n'))
            ++FPos;
        // Starting from a fresh token clears the old Text, which ReadQuoted relies on because it
        // appends. At the end of the text the kind stays tkEnd, so further calls do no harm.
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
        else if (IsDecimal(C) ||
                 (C == '.' && FPos + 1 < FText.size() && IsDecimal(FText[FPos + 1])))
            ReadNumber();
        else if (IsNameStart(C))
            ReadIdent();
        else
            ReadSymbol();
        FToken.Len = FPos - FToken.Pos;
    }

    // A doubled quote stands for one quote inside the text: 'it''s' gives it's. An empty string
    // literal is allowed, an empty quoted name is not.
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

    // Brackets have no escape, so the first ] ends the name. Only a blank name is refused; spaces
    // around other names are kept as part of them.
    void ReadBracketed() {
        const size_t Start = FPos++;
        const size_t Close = FText.find(']', FPos);
        if (Close == String::npos) FailAt(Start, "unterminated field name in brackets");
        FToken.Kind = tkName;
        FToken.Text = FText.substr(FPos, Close - FPos);
        if (Trim(FToken.Text).empty()) FailAt(Start, "empty field name");
        FPos = Close + 1;
    }

    // Takes digits and dots loosely, so "1.2.3" becomes one token that ReadNumberValue then
    // rejects as a whole.
    void ReadNumber() {
        const size_t Start = FPos;
        while (FPos < FText.size() && (IsDecimal(FText[FPos]) || FText[FPos] == '.'))
            ++FPos;
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            size_t After = FPos + 1;
            if (After < FText.size() && (FText[After] == '+' || FText[After] == '-')) ++After;
            // The e belongs to the number only if digits follow, after an optional sign. In "2e"
            // it is left unread, and the name check below then reports an invalid number.
            if (After < FText.size() && IsDecimal(FText[After])) {
                FPos = After;
                while (FPos < FText.size() && IsDecimal(FText[FPos]))
                    ++FPos;
            }
        }
        FToken.Kind = tkNumber;
        FToken.Text = FText.substr(Start, FPos - Start);
        if (FPos < FText.size() && IsNameStart(FText[FPos]))
            FailAt(Start, "invalid number '" + FText.substr(Start, FPos - Start + 1) + "'");
    }

    void ReadIdent() {
        const size_t Start = FPos;
        while (FPos < FText.size() && IsNameChar(FText[FPos]))
            ++FPos;
        FToken.Kind = tkIdent;
        FToken.Text = FText.substr(Start, FPos - Start);
    }

    void ReadSymbol() {
        // A filter knows no arithmetic: its operators are characters it does not expect.
        static const char* const Symbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">",
                                              "(",  ")",  "-",  "||", "+", "*", "/"};
        const size_t Known = FFilter ? 10 : std::size(Symbols);
        // The first match wins, so two-character operators must stand before their one-character
        // starts; otherwise "<=" would be read as "<" and "=". The first ten entries are the
        // filter's, so the order also decides what a filter accepts.
        for (size_t I = 0; I < Known; ++I) {
            const size_t Len = std::char_traits<char>::length(Symbols[I]);
            if (FText.compare(FPos, Len, Symbols[I]) == 0) {
                FToken.Kind = tkSymbol;
                FToken.Text = Symbols[I];
                FPos += Len;
                return;
            }
        }
        size_t End = FPos + 1;
        while (End < FText.size() && IsUtf8Continuation(FText[End]))
            ++End;
        FailAt(FPos, "unexpected character '" + FText.substr(FPos, End - FPos) + "'");
    }

    // Keywords are matched without regard to case and only against bare identifiers, so "AND" in
    // double quotes or [Not] in brackets can still name a field.
    bool IsKeyword(const char* Word) const {
        return FToken.Kind == tkIdent && SameText(FToken.Text, Word);
    }
    bool IsSymbol(const char* Symbol) const {
        return FToken.Kind == tkSymbol && FToken.Text == Symbol;
    }
    void Expect(const char* Symbol) {
        if (!IsSymbol(Symbol)) Fail(String("'") + Symbol + "'");
        Advance();
    }

    // ---- Conditions ----

    const TNode& NodeAt(int32_t Index) const { return FResult.Nodes[size_t(Index)]; }

    // Adding may move the vector's storage, so a reference from NodeAt must not be used after this
    // call. Indexes stay valid.
    int32_t Add(TNode Node) {
        FResult.Nodes.push_back(std::move(Node));
        return int32_t(FResult.Nodes.size() - 1);
    }

    int32_t Binary(TNode::TKind Kind, int32_t Left, int32_t Right, TNode::TOp Op = TNode::opEq) {
        TNode Node(Kind);
        Node.Op = Op;
        Node.Left = Left;
        Node.Right = Right;
        return Add(std::move(Node));
    }

    // The loop makes chains lean left: A OR B OR C becomes (A OR B) OR C. ParseAnd works the same
    // way one level down, so AND binds tighter.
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

    // NOT binds looser than a comparison: NOT A = 1 negates the whole of A = 1. The recursion lets
    // NOT NOT A nest.
    int32_t ParseNot() {
        if (IsKeyword("NOT")) {
            Advance();
            return Binary(TNode::nkNot, ParseNot(), -1);
        }
        // A record's parentheses hold values (see ParsePrimary), a filter's conditions.
        if (!FFilter || !IsSymbol("(")) return ParsePredicate();
        Advance();
        const int32_t Inner = ParseOr();
        Expect(")");
        return Inner;
    }

    bool IsNullLiteral(int32_t Node) const {
        return NodeAt(Node).Kind == TNode::nkValue &&
               NodeAt(Node).Value.Kind == TFilterValue::fvNull;
    }

    // Takes at most one comparison, IS or LIKE after the operand, so in A < B < C the second < is
    // left over and refused by the caller. Outside a filter a lone operand is returned as it is,
    // which lets the same path parse plain values.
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
        // After an operand, NOT can only begin NOT LIKE; the NOT before a condition was taken in
        // ParseNot.
        if (FFilter && (IsKeyword("NOT") || IsKeyword("LIKE"))) return ParseLike(Left);
        TNode::TOp Op;
        if (!ComparisonOp(Op)) return FFilter ? Condition(Left) : Left;
        Advance();
        const int32_t Right = ParseOperand();
        // = NULL and <> NULL are what filter users mean by IS [NOT] NULL; elsewhere the
        // comparison is null, as in SQL.
        if (FFilter && (Op == TNode::opEq || Op == TNode::opNe) &&
            (IsNullLiteral(Left) || IsNullLiteral(Right)))
            return IsNull(IsNullLiteral(Right) ? Left : Right, Op == TNode::opNe);
        TNode Node(TNode::nkCompare);
        Node.Op = Op;
        Node.Left = Left;
        Node.Right = Right;
        // Partial marks a filter comparison such as Name = 'Ab*', with a text literal ending in *
        // on the right. The star stays in the value's text, so whoever evaluates the node must
        // allow for it.
        const TNode& R = NodeAt(Right);
        Node.Partial = FFilter && (Op == TNode::opEq || Op == TNode::opNe) &&
                       R.Kind == TNode::nkValue && R.Value.Kind == TFilterValue::fvText &&
                       !R.Value.Text.empty() && R.Value.Text.back() == '*';
        return Add(std::move(Node));
    }

    // A filter's field or TRUE/FALSE alone.
    int32_t Condition(int32_t Operand) {
        // Any field passes here, since its type is not known while parsing. Other literals are
        // refused, so a filter of just 5 is an error.
        const TNode& Alone = NodeAt(Operand);
        const bool Boolean =
            Alone.Kind == TNode::nkField || Alone.Value.Kind == TFilterValue::fvBoolean;
        if (!Boolean) Fail("a comparison, IS or LIKE");
        return Binary(TNode::nkBoolean, Operand, -1);
    }

    // Called with NOT or LIKE as the current token. The pattern may also be a field, in which case
    // NoteSimpleLike leaves the node unmarked.
    int32_t ParseLike(int32_t Left) {
        const bool NotLike = IsKeyword("NOT");
        if (NotLike) {
            Advance();
            if (!IsKeyword("LIKE")) Fail("LIKE");
        }
        Advance();
        TNode Node(TNode::nkLike);
        Node.Left = Left;
        Node.Right = ParseOperand();
        Node.Negated = NotLike;
        NoteSimpleLike(Node);
        return Add(std::move(Node));
    }

    // Marks patterns whose only wildcards are a % at either end, so they can be matched by plain
    // text comparison. PrefixLike means the text must start the value, SuffixLike that it must end
    // it: 'ab%' gives ab with PrefixLike alone, '%ab%' gives ab with neither, and 'ab' has both.
    // 'a_b' and 'a%b' keep the general form.
    void NoteSimpleLike(TNode& Node) const {
        const TNode& R = NodeAt(Node.Right);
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

    // Op is set only when the result is true.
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

    // ---- Values ----

    int32_t ParseOperand() { return FFilter ? ParseLiteralOrField() : ParseAdd(); }

    int32_t ParseAdd() {
        int32_t Left = ParseMultiply();
        for (;;) {
            const TNode::TOp Op = IsSymbol("+")    ? TNode::opAdd
                                  : IsSymbol("-")  ? TNode::opSub
                                  : IsSymbol("||") ? TNode::opConcat
                                                   : TNode::opEq;
            // opEq serves here as "no operator of this level", as it is never an arithmetic one.
            if (Op == TNode::opEq) return Left;
            Advance();
            // The result becomes the left operand of the next round, so 7 - 2 - 1 is (7 - 2) - 1.
            Left = Binary(TNode::nkArithmetic, Left, ParseMultiply(), Op);
        }
    }

    int32_t ParseMultiply() {
        int32_t Left = ParseUnary();
        while (IsSymbol("*") || IsSymbol("/")) {
            const TNode::TOp Op = IsSymbol("*") ? TNode::opMul : TNode::opDiv;
            Advance();
            Left = Binary(TNode::nkArithmetic, Left, ParseUnary(), Op);
        }
        return Left;
    }

    // The sign binds tighter than * and /: -A * B is (-A) * B. A unary plus adds no node.
    int32_t ParseUnary() {
        if (IsSymbol("+")) {
            Advance();
            return ParseUnary();
        }
        if (!IsSymbol("-")) return ParsePrimary();
        Advance();
        return Binary(TNode::nkNegate, ParseUnary(), -1);
    }

    // Parentheses go back to ParseOr, so outside a filter they can hold a value or a condition:
    // both (A + B) * 2 and (A = 1) OR B parse here.
    int32_t ParsePrimary() {
        if (IsSymbol("(")) {
            Advance();
            const int32_t Inner = ParseOr();
            Expect(")");
            return Inner;
        }
        if (FToken.Kind != tkIdent || IsWord()) return ParseLiteralOrField();
        // Copied because Advance overwrites FToken. Only the token after the name tells a function
        // call from a field, and only a bare identifier can be a function.
        const TToken Name = FToken;
        Advance();
        if (IsSymbol("(")) return ParseAggregate(Name);
        return FieldNode(Name);
    }

    // NULL, TRUE and FALSE.
    bool IsWord() const { return IsKeyword("NULL") || IsKeyword("TRUE") || IsKeyword("FALSE"); }

    int32_t ParseLiteralOrField() {
        TNode Node(TNode::nkValue);
        bool Minus = false;
        // A filter has no negation node, so the minus becomes part of the literal. Outside a
        // filter, ParseUnary has already taken it.
        if (FFilter && IsSymbol("-")) {
            Minus = true;
            Advance();
            if (FToken.Kind != tkNumber) Fail("a number after '-'");
        }
        switch (FToken.Kind) {
        case tkString:
            Node.Value.Kind = TFilterValue::fvText;
            Node.Value.Text = FToken.Text;
            break;
        case tkNumber: {
            // The sign is joined on before conversion so that -9223372036854775808 fits int64_t,
            // which its digits alone would exceed.
            const String Number = (Minus ? "-" : "") + FToken.Text;
            if (!ReadNumberValue(Number, Node.Value))
                FailAt(FToken.Pos, "invalid number '" + FToken.Text + "'");
            // The server refuses digits without an exponent that do not fit 64 bits.
            if (Node.Value.Kind == TFilterValue::fvFloat && !Node.Value.HasExact &&
                FToken.Text.find_first_of("eE") == String::npos)
                FailAt(FToken.Pos, "number '" + FToken.Text + "' is out of range");
            break;
        }
        case tkName: {
            const TToken Name = FToken;
            Advance();
            return FieldNode(Name);
        }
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
                const TToken Name = FToken;
                Advance();
                return FieldNode(Name);
            }
            break;
        default:
            Fail("a field name or a value");
        }
        Advance();
        return Add(std::move(Node));
    }

    // Gives each distinct name one index in FieldNames, ignoring case: in Price + PRICE both nodes
    // get the same Field, and the first spelling is kept.
    int32_t FieldNode(const TToken& Name) {
        // Outside an aggregate there is no single record to take a field from, so SUM(A) / B is
        // refused at B.
        if (FMode == TExpressionMode::Aggregate && FAggregateDepth == 0)
            FailAt(Name.Pos, "field " + Name.Text + " outside an aggregate function");
        TNode Node(TNode::nkField);
        auto& Names = FResult.FieldNames;
        Node.Field = 0;
        while (Node.Field < int32_t(Names.size()) &&
               !SameText(Names[size_t(Node.Field)], Name.Text))
            ++Node.Field;
        if (Node.Field == int32_t(Names.size())) Names.push_back(Name.Text);
        return Add(std::move(Node));
    }

    // Called with the name already consumed and "(" as the current token. An unknown name is
    // reported before the mode is checked, so the message tells a misspelt function from an
    // aggregate used in the wrong mode.
    int32_t ParseAggregate(const TToken& Name) {
        static const std::pair<const char*, TNode::TAggregate> Functions[] = {
            {"SUM", TNode::agSum},
            {"MIN", TNode::agMin},
            {"MAX", TNode::agMax},
            {"AVG", TNode::agAvg},
            {"COUNT", TNode::agCount}};
        TNode Node(TNode::nkAggregate);
        bool Known = false;
        for (const auto& [Text, Kind] : Functions)
            if (SameText(Name.Text, Text)) {
                Node.Aggregate = Kind;
                Known = true;
            }
        if (!Known) FailAt(Name.Pos, "unknown function " + Name.Text);
        if (FMode != TExpressionMode::Aggregate)
            FailAt(Name.Pos, Name.Text + " is an aggregate function");
        if (FAggregateDepth > 0) FailAt(Name.Pos, "an aggregate function inside another");
        Expect("(");
        if (IsSymbol("*")) {
            if (Node.Aggregate != TNode::agCount) Fail("an expression (* is for COUNT only)");
            Advance();
        } else {
            // While the depth is above zero, FieldNode admits fields and a nested aggregate is
            // refused.
            ++FAggregateDepth;
            Node.Left = ParseOr();
            --FAggregateDepth;
        }
        Expect(")");
        // For an aggregate, Field is its running number, not an index into FieldNames: in SUM(A) /
        // COUNT(*) the two get 0 and 1.
        Node.Field = FResult.AggregateCount++;
        return Add(std::move(Node));
    }

    const String& FText;
    const TExpressionMode FMode;
    const bool FFilter;
    TParsedExpression& FResult;
    size_t FPos = 0;
    TToken FToken;
    int32_t FAggregateDepth = 0;
};

} // namespace

// Tries int64_t first and falls back to double, and each must use up the whole trimmed text. So
// "12" is an integer, "12.0" a float, and "1.2.3" or "1e999" fails. When it returns false, Value
// is unchanged.
bool ReadNumberValue(std::string_view Text, TFilterValue& Value) {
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
    if (auto R = std::from_chars(First, Last, Float); R.ec != std::errc() || R.ptr != Last)
        return false;
    Value.Kind = TFilterValue::fvFloat;
    Value.Float = Float;
    // A double cannot hold most decimal fractions exactly, so the scaled form is kept beside it
    // when ReadScaledText succeeds, along with the text as written. HasExact must be checked
    // before Exact is used.
    Value.HasExact = ReadScaledText(Trimmed, Value.Exact);
    Value.Text = Trimmed;
    return true;
}

TParsedExpression ParseExpression(const String& Text, TExpressionMode Mode) {
    TParsedExpression Result;
    TExpressionParser Parser(Text, Mode, Result);
    // The parser fills Nodes, FieldNames and AggregateCount in Result as it goes; only the root
    // index comes back as a return value.
    Result.Root = Parser.Parse();
    return Result;
}

} // namespace zemfa
