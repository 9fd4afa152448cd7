#include "foundation/SQLSecrets.h"

#include "rtl/SysUtils.h"

#include <algorithm>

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
    // The bytes around Value: the opening (', q'{, ", a curly quote) and the closing.
    String Open, Close;
};

bool IsWordByte(uint8_t C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
           C == '$' || C >= 0x80;
}

constexpr const char* CurlyQuotes[][2] = {{"\xE2\x80\x9C", "\xE2\x80\x9D"},
                                          {"\xE2\x80\x98", "\xE2\x80\x99"}};

// The token from At up to the first Close (Doubled: a doubled Close stands for one).
TToken Enclosed(const String& SQL, size_t At, TKind Kind, String Open, String Close, bool Doubled) {
    TToken T{Kind, At, SQL.size(), String(), Open, Close};
    size_t P = At + Open.size();
    for (;;) {
        const size_t Found = SQL.find(Close, P);
        if (Found == String::npos) {
            T.Value += SQL.substr(P);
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
        return T;
    }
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

TToken NextToken(const String& SQL, size_t At) {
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
    for (const auto& Pair : CurlyQuotes)
        if (SQL.compare(At, 3, Pair[0]) == 0)
            return Enclosed(SQL, At, TKind::Quoted, Pair[0], Pair[1], false);
    if (IsWordByte(C)) {
        size_t P = At;
        while (P < SQL.size() && IsWordByte(static_cast<uint8_t>(SQL[P])) &&
               SQL.compare(P, 3, CurlyQuotes[0][0]) != 0 &&
               SQL.compare(P, 3, CurlyQuotes[1][0]) != 0)
            ++P;
        return {TKind::Word, At, P, SQL.substr(At, P - At), {}, {}};
    }
    return {TKind::Symbol, At, At + 1, {}, {}, {}};
}

std::vector<TToken> Tokens(const String& SQL) {
    std::vector<TToken> Result;
    for (size_t At = 0; At < SQL.size(); At = Result.back().End)
        Result.push_back(NextToken(SQL, At));
    return Result;
}

bool IsPasswordWord(const TToken& T, const String& SQL) {
    // A quoted identifier "PASSWORD" is a name, not the clause.
    return T.Kind == TKind::Word && T.End - T.Start == PasswordSize &&
           SameUpper(SQL, T.Start, PasswordWord, PasswordSize);
}

// What may stand between PASSWORD and its literal: a character-set introducer (_UTF8),
// or the X of a hexadecimal literal written right before its quote.
bool IsLiteralPrefix(const std::vector<TToken>& List, size_t I, const String& SQL) {
    const TToken& T = List[I];
    if (T.Kind != TKind::Word) return false;
    if (SQL[T.Start] == '_') return true;
    return T.End - T.Start == 1 && Upper(SQL[T.Start]) == 'X' && I + 1 < List.size() &&
           List[I + 1].Kind == TKind::Literal && List[I + 1].Start == T.End;
}

// The literal again, around another value: standard quotes doubled, Q'{...}' kept as such.
String Requoted(const TToken& T, const String& Value) {
    if (T.Open != "'") return T.Open + Value + T.Close;
    String Result = "'";
    for (char C : Value)
        Result += C == '\'' ? String("''") : String(1, C);
    return Result + "'";
}

// What a secret reads as: a literal as '***', a quoted one in its own quotes.
String MaskOf(const TToken& T) {
    if (T.Kind == TKind::Literal) return String("'") + MaskedSecret + "'";
    return T.Open + MaskedSecret + T.Close;
}

struct TReplacement {
    size_t Start, End;
    String Text;
};

// The index of the next token that is neither blank nor comment, or List.size().
size_t Significant(const std::vector<TToken>& List, size_t I) {
    while (I < List.size() && (List[I].Kind == TKind::Blank || List[I].Kind == TKind::Comment))
        ++I;
    return I;
}

bool IsSymbol(const TToken& T, const String& SQL, char C) {
    return T.Kind == TKind::Symbol && SQL[T.Start] == C;
}

// The name a PASSWORD clause takes its value from (:P, or a variable P), or empty. An
// unnamed parameter (?) is named by its place among the statement's question marks.
String SecretName(const std::vector<TToken>& List, size_t I, const String& SQL) {
    if (I < List.size() && IsSymbol(List[I], SQL, '?')) {
        const auto Before = std::count_if(List.begin(), List.begin() + static_cast<ptrdiff_t>(I),
                                          [&](const TToken& T) { return IsSymbol(T, SQL, '?'); });
        return UnnamedParamName(static_cast<int32_t>(Before));
    }
    if (I < List.size() && IsSymbol(List[I], SQL, ':')) I = Significant(List, I + 1);
    if (I >= List.size()) return String();
    const TToken& T = List[I];
    const bool Name = T.Kind == TKind::Word || (T.Kind == TKind::Quoted && T.Open == "\"");
    return Name ? UpperCase(T.Value) : String();
}

// Words after which a declaration or an assignment starts.
bool StartsItem(const TToken& T) {
    if (T.Kind != TKind::Word) return false;
    const String W = UpperCase(T.Value);
    for (const char* K : {"AS", "BEGIN", "DO", "THEN", "ELSE", "DECLARE", "VARIABLE", "END"})
        if (W == K) return true;
    return false;
}

// The name assigned at the '=' of List[I]: the first word of its item, which begins
// after an open parenthesis, a comma or a semicolon outside parentheses, or a word
// such as BEGIN.
String AssignedName(const std::vector<TToken>& List, size_t I, const String& SQL) {
    int32_t Depth = 0;
    String Name;
    while (I-- > 0) {
        const TToken& T = List[I];
        if (IsSymbol(T, SQL, ')')) ++Depth;
        if (IsSymbol(T, SQL, '(') && Depth-- == 0) break;
        if (Depth == 0 && (IsSymbol(T, SQL, ',') || IsSymbol(T, SQL, ';') || StartsItem(T))) break;
        if (Depth == 0 && T.Kind == TKind::Word) Name = UpperCase(T.Value);
    }
    return Name;
}

// Each Name = :Other (or = Other) of the statement.
std::vector<std::pair<String, String>> Assignments(const std::vector<TToken>& List,
                                                   const String& SQL) {
    std::vector<std::pair<String, String>> Result;
    for (size_t I = 0; I < List.size(); ++I) {
        if (!IsSymbol(List[I], SQL, '=')) continue;
        // Not a part of <=, >=, != or ^=.
        if (I > 0 && List[I - 1].Kind == TKind::Symbol &&
            String("<>!^~").find(SQL[List[I - 1].Start]) != String::npos)
            continue;
        const String Right = SecretName(List, Significant(List, I + 1), SQL);
        const String Left = AssignedName(List, I, SQL);
        if (!Right.empty() && !Left.empty()) Result.emplace_back(Left, Right);
    }
    return Result;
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

// A server refusing a secret quoted as a name ("Token unknown - line 1, column 23",
// then the token) names the token after the place: masked where the place is a secret's.
String HideUnknownToken(String Message, const TSentSecrets& S) {
    static const String Lead = "Token unknown - line ";
    for (size_t At = Message.find(Lead); At != String::npos; At = Message.find(Lead, At + 1)) {
        size_t P = At + Lead.size();
        const int64_t Line = NumberAt(Message, P);
        if (Message.compare(P, 9, ", column ") != 0) continue;
        P += 9;
        const int64_t Column = NumberAt(Message, P);
        for (size_t K = 0; K < S.Spans.size() && K < S.Masks.size(); ++K) {
            const auto [Start, End] = S.Spans[K];
            if (OffsetOf(S.Text, Line, Column, false) != Start &&
                OffsetOf(S.Text, Line, Column, true) != Start)
                continue;
            const String Token = S.Text.substr(Start, End - Start);
            // The token follows the place, on the message's next line.
            const size_t Found = Message.find_first_not_of(" \r\n-", P);
            if (Found == String::npos || Message.compare(Found, Token.size(), Token) != 0) continue;
            Message.replace(Found, Token.size(), S.Masks[K]);
        }
    }
    return Message;
}

} // namespace

String MaskSQLSecrets(const String& SQL, std::vector<TSentSecrets>* Sent) {
    if (!ContainsPasswordWord(SQL)) return SQL;
    const std::vector<TToken> List = Tokens(SQL);
    std::vector<TReplacement> Replacements;
    TSentSecrets Own{SQL, {}, {}};
    bool AfterPassword = false;
    for (size_t I = 0; I < List.size(); ++I) {
        const TToken& T = List[I];
        if (T.Kind == TKind::Blank || T.Kind == TKind::Comment) continue;
        if (AfterPassword && (T.Kind == TKind::Literal || T.Kind == TKind::Quoted)) {
            Replacements.push_back({T.Start, T.End, MaskOf(T)});
            Own.Spans.emplace_back(T.Start, T.End);
            Own.Masks.push_back(Replacements.back().Text);
            AfterPassword = false;
            continue;
        }
        if (AfterPassword && IsLiteralPrefix(List, I, SQL)) continue;
        // A literal may be a statement that is run later (EXECUTE STATEMENT).
        if (T.Kind == TKind::Literal && ContainsPasswordWord(T.Value)) {
            const String Inner = MaskSQLSecrets(T.Value, Sent);
            if (Inner != T.Value) {
                // Quoted back, this text holds the nested statement's passwords too.
                Replacements.push_back({T.Start, T.End, Requoted(T, Inner)});
                Own.Spans.emplace_back(T.Start, T.End);
                Own.Masks.push_back(Replacements.back().Text);
            }
        }
        AfterPassword = IsPasswordWord(T, SQL);
    }
    if (Replacements.empty()) return SQL;
    if (Sent != nullptr && !Own.Spans.empty()) Sent->push_back(std::move(Own));
    String Result;
    Result.reserve(SQL.size());
    size_t From = 0;
    for (const TReplacement& R : Replacements) {
        Result.append(SQL, From, R.Start - From);
        Result += R.Text;
        From = R.End;
    }
    Result.append(SQL, From, String::npos);
    return Result;
}

String UnnamedParamName(int32_t Place) {
    return "?" + std::to_string(Place);
}

std::set<String> SQLSecretParams(const String& SQL) {
    std::set<String> Names;
    if (!ContainsPasswordWord(SQL)) return Names;
    const std::vector<TToken> List = Tokens(SQL);
    for (size_t I = 0; I < List.size(); ++I) {
        if (IsPasswordWord(List[I], SQL)) {
            const String Name = SecretName(List, Significant(List, I + 1), SQL);
            if (!Name.empty()) Names.insert(Name);
        }
        // A literal holding a statement run by EXECUTE STATEMENT: its parameters are
        // not the outer statement's, but its variables' names may be.
        // Its question marks are its own, not the outer statement's.
        if (List[I].Kind == TKind::Literal && ContainsPasswordWord(List[I].Value))
            for (const String& Name : SQLSecretParams(List[I].Value))
                if (Name.front() != '?') Names.insert(Name);
    }
    // A secret variable takes its value from another name: X = :P, or an input of a
    // block, X VARCHAR(20) = :P. Followed until no name is added.
    for (size_t Before = 0; Before != Names.size();) {
        Before = Names.size();
        for (const auto& [Left, Right] : Assignments(List, SQL))
            if (Names.count(Left) != 0) Names.insert(Right);
    }
    return Names;
}

String HideSentSecrets(String Message, const std::vector<TSentSecrets>& Sent) {
    const String Mask = String("'") + MaskedSecret + "'";
    for (const TSentSecrets& S : Sent) {
        Message = HideUnknownToken(std::move(Message), S);
        if (S.Spans.empty() || S.Spans.front().first == 0) continue;
        const String Lead = S.Text.substr(0, S.Spans.front().first);
        for (size_t At = Message.find(Lead); At != String::npos; At = Message.find(Lead, At)) {
            // Walk the quote and the sent text side by side, literal by literal.
            size_t J = At + Lead.size();
            size_t From = S.Spans.front().first;
            for (size_t K = 0; K < S.Spans.size(); ++K) {
                const auto [Start, End] = S.Spans[K];
                const size_t Between = Start - From;
                if (Message.compare(J, Between, S.Text, From, Between) != 0) break;
                J += Between;
                size_t Matched = 0;
                while (J + Matched < Message.size() && Start + Matched < End &&
                       Message[J + Matched] == S.Text[Start + Matched])
                    ++Matched;
                const bool Whole = Start + Matched == End;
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
