#include "foundation/SQLSecrets.h"

#include "foundation/JexParser.h"

namespace zemfa {

namespace {

bool IsPasswordWord(const TParser& Parser, const String& SQL) {
    if (Parser.Token() != TokenIdent && !TParser::IsSymbolCode(Parser.Token()) &&
        Parser.Token() <= 0)
        return false;
    const auto Start = static_cast<size_t>(Parser.PrevPos());
    // A quoted identifier "PASSWORD" is a name, not the clause.
    if (Start < SQL.size() && SQL[Start] == '"') return false;
    const String& L = Parser.Lexem();
    if (L.size() != 8) return false;
    static constexpr char Word[] = "PASSWORD";
    for (size_t I = 0; I < 8; ++I) {
        char C = L[I];
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - ('a' - 'A'));
        if (C != Word[I]) return false;
    }
    return true;
}

bool IsIntroducer(const TParser& Parser, const String& SQL) {
    const auto Start = static_cast<size_t>(Parser.PrevPos());
    return Parser.Token() == TokenIdent && Start < SQL.size() && SQL[Start] == '_';
}

struct TSpan {
    size_t Start, End;
};

} // namespace

String MaskSQLSecrets(const String& SQL, std::vector<String>* Secrets) {
    auto Parser = TParser::Create<TJexParser>(SQL);
    // Kept, so that the position of each token is its own start.
    Parser->SetOmitBlank(false);
    Parser->SetOmitComment(false);
    std::vector<TSpan> Spans;
    String Lexem;
    bool AfterPassword = false;
    // The end of the last masked literal: a literal that starts right there is the rest
    // of it ('it''s' comes from the lexer as 'it' and 's').
    size_t ContinueAt = String::npos;
    for (int32_t Code = Parser->GetNext(Lexem); Code != TokenEnd; Code = Parser->GetNext(Lexem)) {
        const auto Start = static_cast<size_t>(Parser->PrevPos());
        const size_t End = std::min(static_cast<size_t>(Parser->CurrPos()), SQL.size());
        if (Code == TokenString && Start == ContinueAt && SQL[Start] == '\'') {
            Spans.back().End = End;
            if (Secrets != nullptr) Secrets->back() += "'" + Lexem;
            ContinueAt = End;
            continue;
        }
        ContinueAt = String::npos;
        if (Code == TokenBlank || Code == TokenComment) continue;
        if (AfterPassword && Code == TokenString) {
            Spans.push_back({Start, End});
            if (Secrets != nullptr) Secrets->push_back(Lexem);
            AfterPassword = false;
            ContinueAt = End;
            continue;
        }
        if (AfterPassword && IsIntroducer(*Parser, SQL)) continue;
        AfterPassword = IsPasswordWord(*Parser, SQL);
    }
    if (Spans.empty()) return SQL;
    String Result;
    Result.reserve(SQL.size());
    size_t From = 0;
    for (const TSpan& S : Spans) {
        Result.append(SQL, From, S.Start - From);
        Result += '\'';
        Result += MaskedSecret;
        Result += '\'';
        From = S.End;
    }
    Result.append(SQL, From, String::npos);
    return Result;
}

String HideSecrets(String Text, const std::vector<String>& Secrets) {
    if (Secrets.empty()) return Text;
    for (const String& Secret : Secrets) {
        if (Secret.empty()) continue;
        const String Mask = MaskedSecret;
        for (size_t P = Text.find(Secret); P != String::npos;
             P = Text.find(Secret, P + Mask.size()))
            Text.replace(P, Secret.size(), Mask);
    }
    return Text;
}

} // namespace zemfa
