#include "foundation/SQLSecrets.h"

#include "foundation/JexParser.h"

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

// A token of the statement, string literals with doubled quotes joined into one.
struct TToken {
    int32_t Code;
    size_t Start, End;
    String Value;
};

std::vector<TToken> Tokens(const String& SQL) {
    auto Parser = TParser::Create<TJexParser>(SQL);
    // Kept, so that the position of each token is its own start.
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(false);
    std::vector<TToken> Result;
    String Lexem;
    for (int32_t Code = Parser->GetNext(Lexem); Code != TokenEnd; Code = Parser->GetNext(Lexem)) {
        const auto Start = static_cast<size_t>(Parser->PrevPos());
        const size_t End = std::min(static_cast<size_t>(Parser->CurrPos()), SQL.size());
        // 'it''s' comes from the lexer as 'it' and 's'.
        const bool Continues = Code == TokenString && !Result.empty() &&
                               Result.back().Code == TokenString && Result.back().End == Start &&
                               SQL[Start] == '\'' && SQL[Result.back().Start] == '\'';
        if (Continues) {
            Result.back().End = End;
            Result.back().Value += "'" + Lexem;
            continue;
        }
        Result.push_back(
            {Code, Start, End, Code == TokenString || Code == TokenIdent ? Lexem : String()});
    }
    return Result;
}

bool IsPasswordWord(const TToken& T, const String& SQL) {
    // A quoted identifier "PASSWORD" is a name, not the clause.
    return T.Code != TokenString && T.End - T.Start == PasswordSize &&
           SameUpper(SQL, T.Start, PasswordWord, PasswordSize);
}

// What may stand between PASSWORD and its literal: a character-set introducer (_UTF8),
// or the X of a hexadecimal literal written right before its quote.
bool IsLiteralPrefix(const std::vector<TToken>& List, size_t I, const String& SQL) {
    const TToken& T = List[I];
    if (T.Code != TokenIdent) return false;
    if (SQL[T.Start] == '_') return true;
    return T.End - T.Start == 1 && Upper(SQL[T.Start]) == 'X' && I + 1 < List.size() &&
           List[I + 1].Code == TokenString && List[I + 1].Start == T.End;
}

// The literal again, around another value: standard quotes doubled, Q'{...}' kept as such.
String Requoted(const String& SQL, const TToken& T, const String& Value) {
    if (SQL[T.Start] != '\'' && T.End - T.Start >= T.Value.size() + 4) {
        const size_t Prefix = (T.End - T.Start - T.Value.size() + 1) / 2;
        return SQL.substr(T.Start, Prefix) + Value +
               SQL.substr(T.Start + Prefix + T.Value.size(),
                          T.End - T.Start - Prefix - T.Value.size());
    }
    String Result = "'";
    for (char C : Value)
        Result += C == '\'' ? String("''") : String(1, C);
    return Result + "'";
}

struct TReplacement {
    size_t Start, End;
    String Text;
};

} // namespace

String MaskSQLSecrets(const String& SQL, std::vector<TSentSecrets>* Sent) {
    if (!ContainsPasswordWord(SQL)) return SQL;
    const std::vector<TToken> List = Tokens(SQL);
    std::vector<TReplacement> Replacements;
    TSentSecrets Own{SQL, {}, {}};
    bool AfterPassword = false;
    for (size_t I = 0; I < List.size(); ++I) {
        const TToken& T = List[I];
        if (T.Code == TokenBlank || T.Code == TokenComment) continue;
        if (AfterPassword && T.Code == TokenString) {
            Replacements.push_back({T.Start, T.End, String("'") + MaskedSecret + "'"});
            Own.Spans.emplace_back(T.Start, T.End);
            Own.Masks.push_back(Replacements.back().Text);
            AfterPassword = false;
            continue;
        }
        if (AfterPassword && IsLiteralPrefix(List, I, SQL)) continue;
        // A literal may be a statement that is run later (EXECUTE STATEMENT).
        if (T.Code == TokenString && ContainsPasswordWord(T.Value)) {
            const String Inner = MaskSQLSecrets(T.Value, Sent);
            if (Inner != T.Value) {
                // Quoted back, this text holds the nested statement's passwords too.
                Replacements.push_back({T.Start, T.End, Requoted(SQL, T, Inner)});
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

String HideSentSecrets(String Message, const std::vector<TSentSecrets>& Sent) {
    const String Mask = String("'") + MaskedSecret + "'";
    for (const TSentSecrets& S : Sent) {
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
