#include "foundation/SQLSecrets.h"

#include "foundation/JexReservedWords.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <map>

namespace zemfa {

namespace {

char Upper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - ('a' - 'A')) : C;
}

bool SameUpper(const String& Text, size_t At, const char* Word, size_t Size) {
    if (At + Size > Text.size()) return false;
    for (size_t I = 0; I < Size; ++I)
        if (Upper(Text[At + I]) != Word[I]) return false;
    return true;
}

constexpr char PasswordWord[] = "PASSWORD";
constexpr size_t PasswordSize = sizeof(PasswordWord) - 1;

// What a nested statement holds where a concatenation puts a name's value: a word outside
// quotes, characters inside them. No text of UTF-8 holds these bytes.
constexpr char Placeholder[] = "\xFF\xFE";
constexpr size_t PlaceholderSize = sizeof(Placeholder) - 1;

bool ContainsPasswordWord(const String& Text) {
    for (size_t P = Text.find_first_of("pP"); P != String::npos;
         P = Text.find_first_of("pP", P + 1))
        if (SameUpper(Text, P, PasswordWord, PasswordSize)) return true;
    return false;
}

// A token of the masker's own scan, which takes any bytes and never fails: control
// bytes are blanks, a quote left open runs to the end, any other byte is a symbol.
enum class TKind : uint8_t { Blank, Comment, Literal, Quoted, Word, Symbol };

struct TToken {
    TKind Kind;
    size_t Start, End;
    // A literal's text without its quotes, doubled quotes made single.
    String Value;
    // The bytes around Value: the opening (', q'{, ", a typographic quote) and the closing.
    String Open, Close;
    bool Closed = false;
};

bool IsWordByte(uint8_t C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
           C == '$' || C >= 0x80;
}

// Quotes a user may put around a password by mistake or by a word processor: where a
// PASSWORD clause takes its value, each opens a quoted token that the next of them
// closes. The curly pairs come first.
constexpr const char* TypographicQuotes[] = {
    "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\x99",
    "\xE2\x80\x9A", "\xE2\x80\x9B", "\xE2\x80\x9E", "\xE2\x80\x9F",
    "\xE2\x80\xB9", "\xE2\x80\xBA", "\xC2\xAB",     "\xC2\xBB",
    "\xC2\xB4",     "\xEF\xBC\x87", "\xEF\xBC\x82", "`"};

// The typographic quote at At, or null.
const char* TypographicQuoteAt(const String& SQL, size_t At) {
    for (const char* Quote : TypographicQuotes)
        if (SQL.compare(At, std::char_traits<char>::length(Quote), Quote) == 0) return Quote;
    return nullptr;
}

// The token from At up to the first Close (Doubled: a doubled Close stands for one).
TToken Enclosed(const String& SQL, size_t At, TKind Kind, String Open, String Close, bool Doubled) {
    TToken T{Kind, At, SQL.size(), String(), Open, Close};
    size_t P = At + Open.size();
    for (;;) {
        const size_t Found = SQL.find(Close, P);
        if (Found == String::npos) {
            T.Value += SQL.substr(std::min(P, SQL.size()));
            return T;
        }
        T.Value += SQL.substr(P, Found - P);
        P = Found + Close.size();
        if (Doubled && SQL.compare(P, Close.size(), Close) == 0) {
            T.Value += Close;
            P += Close.size();
            continue;
        }
        T.End = P;
        T.Closed = true;
        return T;
    }
}

// A typographic quote closes at the next one of any kind.
TToken TypographicallyQuoted(const String& SQL, size_t At, const char* Open) {
    const size_t From = At + std::char_traits<char>::length(Open);
    TToken T{TKind::Quoted, At, SQL.size(), String(), Open, String()};
    for (size_t P = From; P < SQL.size(); ++P) {
        if (const char* Close = TypographicQuoteAt(SQL, P)) {
            T.Value = SQL.substr(From, P - From);
            T.Close = Close;
            T.End = P + T.Close.size();
            T.Closed = true;
            return T;
        }
    }
    T.Value = SQL.substr(std::min(From, SQL.size()));
    return T;
}

char ClosingOf(char C) {
    switch (C) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case '<':
        return '>';
    default:
        return C;
    }
}

// OpensQuote: a typographic quote here opens a quoted value (it stands where a PASSWORD
// clause takes one); anywhere else it opens nothing and is a symbol of its own bytes.
TToken NextToken(const String& SQL, size_t At, bool OpensQuote) {
    const auto C = static_cast<uint8_t>(SQL[At]);
    const auto Next = [&](size_t I) { return At + I < SQL.size() ? SQL[At + I] : '\0'; };
    if (C <= ' ' || C == 0x7F) {
        size_t P = At;
        while (P < SQL.size() && (static_cast<uint8_t>(SQL[P]) <= ' ' || SQL[P] == 0x7F))
            ++P;
        return {TKind::Blank, At, P, {}, {}, {}};
    }
    if (C == '/' && Next(1) == '*') return Enclosed(SQL, At, TKind::Comment, "/*", "*/", false);
    if (C == '-' && Next(1) == '-') return Enclosed(SQL, At, TKind::Comment, "--", "\n", false);
    if (C == '\'') return Enclosed(SQL, At, TKind::Literal, "'", "'", true);
    if ((C == 'q' || C == 'Q') && Next(1) == '\'' && At + 2 < SQL.size())
        return Enclosed(SQL, At, TKind::Literal, SQL.substr(At, 3),
                        String(1, ClosingOf(Next(2))) + "'", false);
    if (C == '"') return Enclosed(SQL, At, TKind::Quoted, "\"", "\"", true);
    if (const char* Quote = TypographicQuoteAt(SQL, At)) {
        if (OpensQuote) return TypographicallyQuoted(SQL, At, Quote);
        return {TKind::Symbol, At, At + std::char_traits<char>::length(Quote), {}, {}, {}};
    }
    if (IsWordByte(C)) {
        size_t P = At;
        while (P < SQL.size() && IsWordByte(static_cast<uint8_t>(SQL[P])) &&
               TypographicQuoteAt(SQL, P) == nullptr)
            ++P;
        return {TKind::Word, At, P, SQL.substr(At, P - At), {}, {}};
    }
    return {TKind::Symbol, At, At + 1, {}, {}, {}};
}

bool IsPasswordToken(const String& SQL, const TToken& T) {
    return T.Kind == TKind::Word && T.End - T.Start == PasswordSize &&
           SameUpper(SQL, T.Start, PasswordWord, PasswordSize);
}

std::vector<TToken> Tokens(const String& SQL) {
    std::vector<TToken> Result;
    bool AfterPassword = false;
    for (size_t At = 0; At < SQL.size(); At = Result.back().End) {
        Result.push_back(NextToken(SQL, At, AfterPassword));
        const TToken& T = Result.back();
        if (T.Kind != TKind::Blank && T.Kind != TKind::Comment)
            AfterPassword = IsPasswordToken(SQL, T);
    }
    return Result;
}

// Value as a standard literal holds it: its quotes doubled.
String DoubledQuotes(const String& Value) {
    String Result;
    for (char C : Value)
        Result += C == '\'' ? String("''") : String(1, C);
    return Result;
}

// The literal again, around another value: standard quotes doubled, Q'{...}' kept as such.
String Requoted(const TToken& T, const String& Value) {
    if (T.Open != "'") return T.Open + Value + T.Close;
    return "'" + DoubledQuotes(Value) + "'";
}

// An edit of a text: Text in place of [Start, End).
struct TEdit {
    size_t Start, End;
    String Text;
};

// Text with the edits made, in order; one that overlaps the edit before is left out. A
// mask right after a quote would read as one literal with a doubled quote in it, after a
// lone q as a Q'...' literal: a blank keeps them apart, so that the masked text masks
// to itself.
String Spliced(const String& Text, const std::vector<TEdit>& Edits) {
    String Result;
    Result.reserve(Text.size());
    const auto Append = [&Result](const String& Piece) {
        const size_t N = Result.size();
        const bool LoneQ = N >= 1 && Upper(Result[N - 1]) == 'Q' &&
                           (N == 1 || !IsWordByte(static_cast<uint8_t>(Result[N - 2])));
        if (!Piece.empty() && Piece.front() == '\'' && (LoneQ || (N >= 1 && Result[N - 1] == '\'')))
            Result += ' ';
        Result += Piece;
    };
    size_t From = 0;
    for (const TEdit& E : Edits) {
        if (E.Start < From) continue;
        if (E.Start > From) Append(Text.substr(From, E.Start - From));
        Append(E.Text);
        From = E.End;
    }
    if (From < Text.size()) Append(Text.substr(From));
    return Result;
}

// A replacement of the text: Text in place of [Start, End), whose secret part (inside
// its quotes) is [ContentStart, ContentEnd).
struct TReplacement {
    size_t Start, End;
    String Text;
    size_t ContentStart, ContentEnd;
    // The whole secret masked, not only the pieces of a statement within a literal.
    bool Full;
};

// A secret value of the statement, masked whole: a literal as '***', a quoted one in its
// own quotes, a word as ***.
TReplacement FullMask(const TToken& T) {
    if (T.Kind == TKind::Word) return {T.Start, T.End, MaskedSecret, T.Start, T.End, true};
    const String Text = T.Kind == TKind::Literal ? String("'") + MaskedSecret + "'"
                                                 : T.Open + MaskedSecret + T.Close;
    const size_t ContentEnd = T.Closed ? T.End - T.Close.size() : T.End;
    return {T.Start, T.End, Text, std::min(T.Start + T.Open.size(), ContentEnd), ContentEnd, true};
}

// Words that may follow PASSWORD without being its value.
bool IsClauseWord(const String& Upper) {
    for (const char* W : {"ACTIVE", "INACTIVE", "FIRSTNAME", "MIDDLENAME", "LASTNAME", "ROLE",
                          "TAGS", "PLUGIN", "AUTONOMOUS", "COMMON", "CALLER", "PRIVILEGES"})
        if (Upper == W) return true;
    return IsJexReservedWord(Upper);
}

// Words after which a declaration or an assignment starts.
bool StartsItem(const TToken& T) {
    if (T.Kind != TKind::Word) return false;
    const String W = UpperCase(T.Value);
    for (const char* K : {"AS", "BEGIN", "DO", "THEN", "ELSE", "DECLARE", "VARIABLE", "END"})
        if (W == K) return true;
    return false;
}

// An item of a value expression: a secret to mask (a literal, a quoted value, a word that
// names nothing of the statement), or a name whose value flows into it.
struct TItem {
    bool Secret;
    size_t Token;
    String Name;
};

// The secrets of one statement text: what to mask, and the names whose values are secret.
class TSecretScan {
public:
    TSecretScan(const String& SQL, std::vector<TSentSecrets>* Sent)
        : FSQL(SQL), FList(Tokens(SQL)), FSent(Sent) {}

    void Run();
    String Masked() const;
    const std::map<size_t, TReplacement>& Replacements() const { return FReplacements; }
    const std::set<String>& Names() const { return FNames; }
    const std::set<String>& Values() const { return FValues; }

private:
    struct TChainPiece {
        size_t Token;
        bool Literal;
        String Name;
        size_t From = 0, To = 0; // its value in the joined text
    };

    size_t Significant(size_t I) const;
    size_t PreviousSignificant(size_t I) const;
    bool IsSymbol(size_t I, char C) const {
        return I < FList.size() && FList[I].Kind == TKind::Symbol && FSQL[FList[I].Start] == C;
    }
    bool IsWord(size_t I, const char* Word) const {
        return I < FList.size() && FList[I].Kind == TKind::Word && SameText(FList[I].Value, Word);
    }
    bool IsPasswordWord(size_t I) const;
    String ParamName(size_t I) const;
    size_t LiteralAfterPrefix(size_t I) const;
    size_t Operator(size_t I, bool ConcatOnly) const;
    size_t ReadOperand(size_t I, std::vector<TItem>& Items) const;
    size_t ReadGroup(size_t Open, std::vector<TItem>& Items) const;
    size_t ReadExpression(size_t I, std::vector<TItem>& Items, bool AfterPassword) const;
    String AssignedName(size_t I) const;
    std::vector<std::pair<String, size_t>> Assignments() const;
    void FindDeclared();
    void Take(const std::vector<TItem>& Items);
    void Add(const TReplacement& R);
    size_t ScanChain(size_t I);
    void MaskChain(std::vector<TChainPiece>& Pieces);
    bool Covered(const TToken& T) const;
    void MaskRepeats();

    const String& FSQL;
    const std::vector<TToken> FList;
    std::vector<TSentSecrets>* FSent;
    std::set<String> FDeclared;
    std::set<String> FNames;
    // The secret values as written (a literal's without its quotes).
    std::set<String> FValues;
    std::map<size_t, TReplacement> FReplacements;
};

size_t TSecretScan::Significant(size_t I) const {
    while (I < FList.size() && (FList[I].Kind == TKind::Blank || FList[I].Kind == TKind::Comment))
        ++I;
    return I;
}

size_t TSecretScan::PreviousSignificant(size_t I) const {
    while (I-- > 0)
        if (FList[I].Kind != TKind::Blank && FList[I].Kind != TKind::Comment) return I;
    return FList.size();
}

bool TSecretScan::IsPasswordWord(size_t I) const {
    // A quoted identifier "PASSWORD" is a name, not the clause.
    return IsPasswordToken(FSQL, FList[I]);
}

// The name of the parameter at I (:P, or the unnamed ? by its place), or empty.
String TSecretScan::ParamName(size_t I) const {
    if (IsSymbol(I, '?')) {
        const auto Before = std::count_if(
            FList.begin(), FList.begin() + static_cast<ptrdiff_t>(I),
            [&](const TToken& T) { return T.Kind == TKind::Symbol && FSQL[T.Start] == '?'; });
        return UnnamedParamName(static_cast<int32_t>(Before));
    }
    if (!IsSymbol(I, ':')) return String();
    const size_t J = Significant(I + 1);
    if (J >= FList.size()) return String();
    const TToken& T = FList[J];
    const bool Name = T.Kind == TKind::Word || (T.Kind == TKind::Quoted && T.Open == "\"");
    return Name ? UpperCase(T.Value) : String();
}

// The literal that the prefix at I introduces (a character set, _UTF8 'x', or the X of a
// hexadecimal literal written right before its quote); FList.size() when none.
size_t TSecretScan::LiteralAfterPrefix(size_t I) const {
    const TToken& T = FList[I];
    if (T.Kind != TKind::Word) return FList.size();
    if (FSQL[T.Start] == '_') {
        const size_t J = Significant(I + 1);
        if (J < FList.size() && FList[J].Kind == TKind::Literal) return J;
    }
    const bool Hex = T.End - T.Start == 1 && Upper(FSQL[T.Start]) == 'X' && I + 1 < FList.size() &&
                     FList[I + 1].Kind == TKind::Literal;
    return Hex ? I + 1 : FList.size();
}

// The index after the binary operator at I, or I when none stands there.
size_t TSecretScan::Operator(size_t I, bool ConcatOnly) const {
    if (IsSymbol(I, '|') && IsSymbol(I + 1, '|')) return I + 2;
    if (ConcatOnly) return I;
    for (const char C : {'+', '-', '*', '/'})
        if (IsSymbol(I, C)) return I + 1;
    return I;
}

size_t TSecretScan::ReadGroup(size_t Open, std::vector<TItem>& Items) const {
    int32_t Depth = 0;
    for (size_t I = Open; I < FList.size(); ++I) {
        const TToken& T = FList[I];
        if (IsSymbol(I, '(')) ++Depth;
        if (IsSymbol(I, ')') && --Depth == 0) return I + 1;
        if (T.Kind == TKind::Literal || T.Kind == TKind::Quoted) Items.push_back({true, I, {}});
        const String Param = ParamName(I);
        if (!Param.empty()) Items.push_back({false, I, Param});
        if (T.Kind == TKind::Word && !IsClauseWord(UpperCase(T.Value)))
            Items.push_back({false, I, UpperCase(T.Value)});
    }
    return FList.size();
}

size_t TSecretScan::ReadOperand(size_t I, std::vector<TItem>& Items) const {
    if (I >= FList.size()) return I;
    const TToken& T = FList[I];
    if (IsSymbol(I, '+') || IsSymbol(I, '-')) {
        const size_t J = Significant(I + 1);
        const size_t End = ReadOperand(J, Items);
        return End == J ? I : End;
    }
    if (IsSymbol(I, '(')) return ReadGroup(I, Items);
    const String Param = ParamName(I);
    if (!Param.empty()) {
        Items.push_back({false, I, Param});
        return IsSymbol(I, '?') ? I + 1 : Significant(I + 1) + 1;
    }
    if (T.Kind == TKind::Literal || T.Kind == TKind::Quoted) {
        Items.push_back({true, I, {}});
        return I + 1;
    }
    if (T.Kind != TKind::Word) return I;
    const size_t Literal = LiteralAfterPrefix(I);
    if (Literal < FList.size()) {
        Items.push_back({true, Literal, {}});
        return Literal + 1;
    }
    const size_t Next = Significant(I + 1);
    if (IsSymbol(Next, '(')) return ReadGroup(Next, Items); // a function's arguments
    const String Name = UpperCase(T.Value);
    if (IsClauseWord(Name)) return I;
    // A variable of the statement is named, anything else is the value itself.
    Items.push_back({FDeclared.count(Name) == 0, I, Name});
    return I + 1;
}

// The value expression at I: operands joined by operators. After PASSWORD, a literal
// that follows another without an operator is taken as a piece of the same value.
size_t TSecretScan::ReadExpression(size_t I, std::vector<TItem>& Items, bool AfterPassword) const {
    size_t End = ReadOperand(I, Items);
    if (End == I) return I;
    for (;;) {
        const size_t Next = Significant(End);
        size_t Operand = Operator(Next, false);
        if (Operand == Next) {
            const bool Juxtaposed =
                AfterPassword && Next < FList.size() &&
                (FList[Next].Kind == TKind::Literal || FList[Next].Kind == TKind::Quoted);
            if (!Juxtaposed) return End;
        } else {
            Operand = Significant(Operand);
        }
        const size_t After = ReadOperand(Operand, Items);
        if (After == Operand) return End;
        End = After;
    }
}

// The name assigned at the '=' (or DEFAULT) of FList[I]: the first word of its item,
// which begins after an open parenthesis, a comma or a semicolon outside parentheses, or
// a word such as BEGIN.
String TSecretScan::AssignedName(size_t I) const {
    int32_t Depth = 0;
    String Name;
    while (I-- > 0) {
        const TToken& T = FList[I];
        if (IsSymbol(I, ')')) ++Depth;
        if (IsSymbol(I, '(') && Depth-- == 0) break;
        if (Depth == 0 && (IsSymbol(I, ',') || IsSymbol(I, ';') || StartsItem(T))) break;
        if (Depth == 0 && T.Kind == TKind::Word) Name = UpperCase(T.Value);
    }
    return Name;
}

// Each Name = value (also :=, and a declaration's DEFAULT value): the name and where the
// value begins.
std::vector<std::pair<String, size_t>> TSecretScan::Assignments() const {
    std::vector<std::pair<String, size_t>> Result;
    for (size_t I = 0; I < FList.size(); ++I) {
        if (!IsSymbol(I, '=') && !IsWord(I, "DEFAULT")) continue;
        // Not a part of <=, >=, != or ^=.
        if (IsSymbol(I, '=') && I > 0 && FList[I - 1].Kind == TKind::Symbol &&
            String("<>!^~").find(FSQL[FList[I - 1].Start]) != String::npos)
            continue;
        const String Left = AssignedName(I);
        if (!Left.empty()) Result.emplace_back(Left, Significant(I + 1));
    }
    return Result;
}

void TSecretScan::FindDeclared() {
    for (const auto& Assignment : Assignments())
        FDeclared.insert(Assignment.first);
    for (size_t I = 0; I < FList.size(); ++I) {
        if (!IsWord(I, "DECLARE")) continue;
        size_t J = Significant(I + 1);
        if (IsWord(J, "VARIABLE")) J = Significant(J + 1);
        if (J < FList.size() && FList[J].Kind == TKind::Word)
            FDeclared.insert(UpperCase(FList[J].Value));
    }
}

void TSecretScan::Add(const TReplacement& R) {
    const auto Found = FReplacements.find(R.Start);
    if (Found != FReplacements.end() && Found->second.Full) return;
    FReplacements[R.Start] = R;
}

void TSecretScan::Take(const std::vector<TItem>& Items) {
    for (const TItem& Item : Items) {
        if (Item.Secret) {
            Add(FullMask(FList[Item.Token]));
            FValues.insert(FList[Item.Token].Value);
        }
        if (!Item.Name.empty() && !Item.Secret) FNames.insert(Item.Name);
    }
}

// A concatenation of literals and names from I: its literals joined, with a placeholder
// for each name, may be a statement run later (EXECUTE STATEMENT) whose secrets stand in
// some of its pieces. Returns the index after it.
size_t TSecretScan::ScanChain(size_t I) {
    std::vector<TChainPiece> Pieces;
    size_t End = I;
    for (size_t At = I;;) {
        const size_t Literal = FList[At].Kind == TKind::Literal ? At : LiteralAfterPrefix(At);
        String Name = ParamName(At);
        if (Literal < FList.size()) {
            Pieces.push_back({Literal, true, {}});
            End = Literal + 1;
        } else if (!Name.empty()) {
            Pieces.push_back({At, false, Name});
            End = IsSymbol(At, '?') ? At + 1 : Significant(At + 1) + 1;
        } else if (FList[At].Kind == TKind::Word && !IsClauseWord(UpperCase(FList[At].Value))) {
            Pieces.push_back({At, false, UpperCase(FList[At].Value)});
            End = At + 1;
        } else {
            break;
        }
        const size_t Next = Operator(Significant(End), true);
        if (Next == Significant(End)) break;
        At = Significant(Next);
        if (At >= FList.size()) break;
    }
    const bool HasLiteral =
        std::any_of(Pieces.begin(), Pieces.end(), [](const TChainPiece& P) { return P.Literal; });
    if (HasLiteral) MaskChain(Pieces);
    return std::max(End, I + 1);
}

void TSecretScan::MaskChain(std::vector<TChainPiece>& Pieces) {
    String Joined;
    for (TChainPiece& Piece : Pieces) {
        Piece.From = Joined.size();
        Joined += Piece.Literal ? FList[Piece.Token].Value : String(Placeholder);
        Piece.To = Joined.size();
    }
    if (!ContainsPasswordWord(Joined)) return;
    TSecretScan Inner(Joined, FSent);
    Inner.Run();
    FValues.insert(Inner.Values().begin(), Inner.Values().end());
    // The inner statement's own parameters (?) are not this one's.
    for (const String& Name : Inner.Names())
        if (Name.front() != '?' && Name.find(Placeholder) == String::npos) FNames.insert(Name);
    // Each literal's value with the inner replacements that fall in it.
    std::vector<std::vector<TEdit>> Edits(Pieces.size());
    for (const auto& Entry : Inner.Replacements()) {
        const TReplacement& R = Entry.second;
        const auto Within = std::find_if(Pieces.begin(), Pieces.end(), [&](const TChainPiece& P) {
            return P.Literal && P.From <= R.Start && R.End <= P.To;
        });
        if (Within != Pieces.end()) {
            Edits[static_cast<size_t>(Within - Pieces.begin())].push_back(
                {R.Start - Within->From, R.End - Within->From, R.Text});
            continue;
        }
        // A secret across pieces: its part in the first piece reads as the mask, its
        // parts in the others go, and the names in it are secrets.
        bool First = true;
        for (size_t K = 0; K < Pieces.size(); ++K) {
            const TChainPiece& P = Pieces[K];
            const size_t From = std::max(P.From, R.ContentStart);
            const size_t To = std::min(P.To, R.ContentEnd);
            if (From >= To) continue;
            if (P.Literal)
                Edits[K].push_back({From - P.From, To - P.From, First ? MaskedSecret : ""});
            else
                FNames.insert(P.Name);
            First = false;
        }
    }
    for (size_t K = 0; K < Pieces.size(); ++K) {
        if (Edits[K].empty()) continue;
        const TToken& T = FList[Pieces[K].Token];
        const String Value = Spliced(T.Value, Edits[K]);
        // A Q'...' literal whose masked value would close it early reads as another
        // literal the next time: masked whole instead.
        if (T.Open != "'" && (Value + T.Close).find(T.Close) != Value.size()) {
            Add(FullMask(T));
            continue;
        }
        const size_t ContentEnd = T.Closed ? T.End - T.Close.size() : T.End;
        Add({T.Start, T.End, Requoted(T, Value), T.Start + T.Open.size(), ContentEnd, false});
    }
}

void TSecretScan::Run() {
    if (!ContainsPasswordWord(FSQL)) return;
    FindDeclared();
    for (size_t I = 0; I < FList.size(); ++I) {
        if (!IsPasswordWord(I)) continue;
        std::vector<TItem> Items;
        ReadExpression(Significant(I + 1), Items, true);
        Take(Items);
    }
    // Concatenations, each from its first piece.
    for (size_t I = 0; I < FList.size();) {
        const size_t Previous = PreviousSignificant(I);
        const bool Continues = Previous < FList.size() && IsSymbol(Previous, '|') && Previous > 0 &&
                               IsSymbol(Previous - 1, '|');
        const TKind Kind = FList[I].Kind;
        I = (Kind == TKind::Literal || Kind == TKind::Word || Kind == TKind::Symbol) && !Continues
                ? ScanChain(I)
                : I + 1;
    }
    // A secret name takes its value from what is assigned to it. Followed until no name
    // is added.
    const auto Assigned = Assignments();
    for (size_t Before = 0; Before != FNames.size();) {
        Before = FNames.size();
        for (const auto& [Name, Value] : Assigned) {
            if (FNames.count(Name) == 0) continue;
            std::vector<TItem> Items;
            ReadExpression(Value, Items, false);
            Take(Items);
        }
    }
    MaskRepeats();
    if (FSent == nullptr || FReplacements.empty()) return;
    TSentSecrets Own{FSQL, {}, {}};
    for (const auto& Entry : FReplacements) {
        Own.Spans.emplace_back(Entry.second.Start, Entry.second.End);
        Own.Masks.push_back(Entry.second.Text);
    }
    FSent->push_back(std::move(Own));
}

// Whether a replacement falls in T: each covers a token or lies within one.
bool TSecretScan::Covered(const TToken& T) const {
    auto Next = FReplacements.lower_bound(T.End);
    if (Next == FReplacements.begin()) return false;
    --Next;
    return Next->second.End > T.Start;
}

// A value worth looking for again: one that a blank or a sign alone would not match all
// over the text.
bool IsRepeatable(const String& Value) {
    if (Value.empty() || Value == MaskedSecret) return false;
    const auto Byte = [](char C) { return static_cast<uint8_t>(C); };
    if (std::any_of(Value.begin(), Value.end(), [&](char C) { return IsWordByte(Byte(C)); }))
        return true;
    return Value.size() >= 3 &&
           std::none_of(Value.begin(), Value.end(), [&](char C) { return Byte(C) <= ' '; });
}

// The secret values where the statement repeats them (a comment that says what the
// password was, another literal or quoted name): masked there too, wherever one stands
// apart from the words around it. The longest value wins where two would match.
void TSecretScan::MaskRepeats() {
    std::vector<String> Values;
    for (const String& Value : FValues) {
        if (!IsRepeatable(Value)) continue;
        Values.push_back(Value);
        // In a standard literal a quote stands doubled.
        const String Doubled = DoubledQuotes(Value);
        if (Doubled != Value) Values.push_back(Doubled);
    }
    if (Values.empty()) return;
    std::sort(Values.begin(), Values.end(),
              [](const String& A, const String& B) { return A.size() > B.size(); });
    const auto Word = [](char C) { return IsWordByte(static_cast<uint8_t>(C)); };
    const auto Apart = [&](size_t At, const String& Value) {
        const size_t End = At + Value.size();
        const bool Before = At > 0 && Word(FSQL[At - 1]) && Word(Value.front());
        const bool After = End < FSQL.size() && Word(FSQL[End]) && Word(Value.back());
        return !Before && !After;
    };
    std::vector<TReplacement> Found;
    for (const TToken& T : FList) {
        // The statement's own words stay: a keyword or a name that the value equals says
        // nothing of it.
        const bool Text =
            T.Kind == TKind::Comment || T.Kind == TKind::Literal || T.Kind == TKind::Quoted;
        if (!Text || Covered(T)) continue;
        // Within its quotes or comment marks, which stay.
        const size_t End = T.Closed ? T.End - T.Close.size() : T.End;
        for (size_t P = std::min(T.Start + T.Open.size(), End); P < End;) {
            const auto Match = std::find_if(Values.begin(), Values.end(), [&](const String& V) {
                return V.size() <= End - P && FSQL.compare(P, V.size(), V) == 0 && Apart(P, V);
            });
            if (Match == Values.end()) {
                ++P;
                continue;
            }
            Found.push_back({P, P + Match->size(), MaskedSecret, P, P + Match->size(), true});
            P += Match->size();
        }
    }
    for (const TReplacement& R : Found)
        Add(R);
}

String TSecretScan::Masked() const {
    if (FReplacements.empty()) return FSQL;
    std::vector<TEdit> Edits;
    for (const auto& Entry : FReplacements)
        Edits.push_back({Entry.second.Start, Entry.second.End, Entry.second.Text});
    return Spliced(FSQL, Edits);
}

// The byte offset of a 1-based line and column of Text, the column counted in bytes or,
// ByChars, in UTF-8 characters; npos past the text.
size_t OffsetOf(const String& Text, int64_t Line, int64_t Column, bool ByChars) {
    size_t P = 0;
    for (int64_t L = 1; L < Line; ++L) {
        P = Text.find('\n', P);
        if (P == String::npos) return P;
        ++P;
    }
    for (int64_t C = 1; C < Column && P < Text.size(); ++C) {
        ++P;
        while (ByChars && P < Text.size() && (static_cast<uint8_t>(Text[P]) & 0xC0) == 0x80)
            ++P;
    }
    return P;
}

int64_t NumberAt(const String& Text, size_t& P) {
    int64_t N = 0;
    while (P < Text.size() && Text[P] >= '0' && Text[P] <= '9' && N < 1000000000)
        N = N * 10 + (Text[P++] - '0');
    return N;
}

// The span of S that holds Offset, or S.Spans.size().
size_t SpanAt(const TSentSecrets& S, size_t Offset) {
    for (size_t K = 0; K < S.Spans.size(); ++K)
        if (S.Spans[K].first <= Offset && Offset < S.Spans[K].second) return K;
    return S.Spans.size();
}

// A server refusing a secret ("Token unknown - line 1, column 23", then the token) names
// the token after the place: masked where the place lies in a secret.
String HideUnknownToken(String Message, const TSentSecrets& S) {
    static const String Lead = "Token unknown - line ";
    for (size_t At = Message.find(Lead); At != String::npos; At = Message.find(Lead, At + 1)) {
        size_t P = At + Lead.size();
        const int64_t Line = NumberAt(Message, P);
        if (Message.compare(P, 9, ", column ") != 0) continue;
        P += 9;
        const int64_t Column = NumberAt(Message, P);
        size_t K = SpanAt(S, OffsetOf(S.Text, Line, Column, false));
        if (K == S.Spans.size()) K = SpanAt(S, OffsetOf(S.Text, Line, Column, true));
        if (K == S.Spans.size() || K >= S.Masks.size()) continue;
        // The token follows the place, on the message's next line (lines end in '\r').
        const size_t Found = Message.find_first_not_of(" \r\n-", P);
        if (Found == String::npos) continue;
        const size_t End = std::min(Message.find_first_of("\r\n", Found), Message.size());
        Message.replace(Found, End - Found, S.Masks[K]);
    }
    return Message;
}

// How far Text[From, To) matches Message from J: the end in Message of what matched,
// and whether all of it did. A placeholder stands for any bytes up to the byte that
// follows it in Text (a doubled quote being a part of the value), or to the end.
std::pair<size_t, bool> Match(const String& Message, size_t J, const String& Text, size_t From,
                              size_t To) {
    size_t T = From;
    while (T < To) {
        if (Text.compare(T, PlaceholderSize, Placeholder) == 0) {
            T += PlaceholderSize;
            if (T >= Text.size()) return {Message.size(), T >= To};
            const char Stop = Text[T];
            for (; J < Message.size(); ++J) {
                if (Message[J] != Stop) continue;
                const bool Doubled =
                    Stop == '\'' && J + 1 < Message.size() && Message[J + 1] == '\'';
                if (!Doubled) break;
                ++J;
            }
            if (J >= Message.size()) return {Message.size(), false};
            continue;
        }
        if (J >= Message.size() || Message[J] != Text[T]) return {J, false};
        ++J;
        ++T;
    }
    return {J, true};
}

} // namespace

String MaskSQLSecrets(const String& SQL, std::vector<TSentSecrets>* Sent) {
    TSecretScan Scan(SQL, Sent);
    Scan.Run();
    return Scan.Masked();
}

String UnnamedParamName(int32_t Place) {
    return "?" + std::to_string(Place);
}

std::set<String> SQLSecretParams(const String& SQL) {
    TSecretScan Scan(SQL, nullptr);
    Scan.Run();
    return Scan.Names();
}

String HideSentSecrets(String Message, const std::vector<TSentSecrets>& Sent) {
    const String Mask = String("'") + MaskedSecret + "'";
    for (const TSentSecrets& S : Sent) {
        Message = HideUnknownToken(std::move(Message), S);
        if (S.Spans.empty()) continue;
        // The text before the first secret, from the last value only known at run time.
        const size_t First = S.Spans.front().first;
        const size_t Known = S.Text.rfind(Placeholder, First);
        const size_t LeadFrom = Known == String::npos || First == 0 ? 0 : Known + PlaceholderSize;
        if (LeadFrom >= First) continue;
        const String Lead = S.Text.substr(LeadFrom, First - LeadFrom);
        for (size_t At = Message.find(Lead); At != String::npos; At = Message.find(Lead, At)) {
            // Walk the quote and the sent text side by side, secret by secret.
            size_t J = At + Lead.size();
            size_t From = First;
            for (size_t K = 0; K < S.Spans.size(); ++K) {
                const auto [Start, End] = S.Spans[K];
                const auto Between = Match(Message, J, S.Text, From, Start);
                if (!Between.second) break;
                J = Between.first;
                const auto [Stop, Whole] = Match(Message, J, S.Text, Start, End);
                const size_t Matched = Stop - J;
                // Only the opening quote alike: another literal stands there (the same
                // words quoted one level deeper, say), none of this one's text.
                if (Matched == 0 || (Matched == 1 && !Whole && J + 1 < Message.size())) break;
                const String& Shown = Whole && K < S.Masks.size() ? S.Masks[K] : Mask;
                Message.replace(J, Matched, Shown);
                J += Shown.size();
                From = End;
                if (!Whole) break;
            }
            At = std::max(J, At + 1);
        }
    }
    return Message;
}

} // namespace zemfa
