#include "clientapi/JexCreateDatabase.h"

#include "client/JexError.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zemfa {

namespace {

enum class TClauseValue : uint8_t { Text, Integer, Pages, Name, CharacterSet, SecondaryFile };

struct TClause {
    const char* Name;
    TClauseValue Value;
    // False for the lines that set the call rather than add a clause.
    bool Written;
};

// In the order the statement's grammar wants: the initial options first, the secondary
// files before the difference file.
constexpr std::array<TClause, 10> Clauses{{
    {"USER", TClauseValue::Text, true},
    {"PASSWORD", TClauseValue::Text, true},
    {"ROLE", TClauseValue::Name, true},
    {"PAGE_SIZE", TClauseValue::Integer, true},
    {"LENGTH", TClauseValue::Pages, true},
    {"SET NAMES", TClauseValue::Text, true},
    {"DEFAULT CHARACTER SET", TClauseValue::CharacterSet, true},
    {"FILE", TClauseValue::SecondaryFile, true},
    {"DIFFERENCE FILE", TClauseValue::Text, true},
    {"SQL_DIALECT", TClauseValue::Integer, false},
}};
constexpr size_t UserClause = 0;
constexpr size_t PasswordClause = 1;
// The one clause that may be given once per file.
constexpr size_t FileClause = 7;

bool IsBlankChar(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

bool IsIdentChar(char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$';
}

size_t SkipBlanks(const String& S, size_t P) {
    while (P < S.size() && IsBlankChar(S[P]))
        ++P;
    return P;
}

// The position behind Name (its words split by any blanks) at the start of Line, or
// npos when the line starts otherwise.
size_t MatchName(const String& Line, const String& Name) {
    size_t P = 0;
    size_t N = 0;
    while (N < Name.size()) {
        if (Name[N] == ' ') {
            if (P >= Line.size() || !IsBlankChar(Line[P])) return String::npos;
            P = SkipBlanks(Line, P);
            ++N;
            continue;
        }
        if (P >= Line.size() || std::toupper(static_cast<unsigned char>(Line[P])) !=
                                    static_cast<unsigned char>(Name[N]))
            return String::npos;
        ++P;
        ++N;
    }
    if (P < Line.size() && IsIdentChar(Line[P])) return String::npos;
    return P;
}

[[noreturn]] void RaiseInvalid(const char* Name) {
    RaiseError(Format(SCreateParamInvalid, {String(Name)}));
}

// A value given as a quoted literal loses its quotes; any other value is the text.
String TextValue(const String& Value, const char* Name) {
    // The statement goes to the client as a C string: a NUL would end it there.
    if (Value.find('\0') != String::npos) RaiseInvalid(Name);
    if (Value[0] != '\'') return Value;
    String Result;
    size_t P = 1;
    for (;;) {
        if (P >= Value.size()) RaiseInvalid(Name); // no closing quote
        if (Value[P] == '\'') {
            if (P + 1 < Value.size() && Value[P + 1] == '\'') {
                Result += '\'';
                P += 2;
                continue;
            }
            if (P + 1 != Value.size()) RaiseInvalid(Name); // text behind the literal
            return Result;
        }
        Result += Value[P++];
    }
}

bool IsIdentifier(const String& S) {
    if (S.empty() || !std::isalpha(static_cast<unsigned char>(S[0]))) return false;
    for (const char C : S)
        if (!IsIdentChar(C)) return false;
    return true;
}

String CharacterSetValue(const String& Value, const char* Name) {
    size_t End = 0;
    while (End < Value.size() && !IsBlankChar(Value[End]))
        ++End;
    const String Charset = Value.substr(0, End);
    if (!IsIdentifier(Charset)) RaiseInvalid(Name);
    const String Rest = Trim(Value.substr(End));
    if (Rest.empty()) return Charset;
    const size_t P = MatchName(Rest, "COLLATION");
    if (P == String::npos) RaiseInvalid(Name);
    const String Collation = Trim(Rest.substr(P));
    if (!IsIdentifier(Collation)) RaiseInvalid(Name);
    return Charset + " COLLATION " + Collation;
}

// The length of a quoted literal at the start of Value, quotes included; npos when it
// does not close.
size_t LiteralLength(const String& Value) {
    for (size_t P = 1; P < Value.size(); ++P) {
        if (Value[P] != '\'') continue;
        if (P + 1 < Value.size() && Value[P + 1] == '\'') {
            ++P;
            continue;
        }
        return P + 1;
    }
    return String::npos;
}

// A plain identifier as it is, or a delimited one ("Mixed", its quotes doubled inside),
// written again delimited.
String NameValue(const String& Value, const char* Name) {
    if (IsIdentifier(Value)) return Value;
    if (Value.size() < 3 || Value[0] != '"' || Value.back() != '"') RaiseInvalid(Name);
    String Inner;
    for (size_t P = 1; P + 1 < Value.size(); ++P) {
        if (Value[P] == '\0') RaiseInvalid(Name);
        if (Value[P] == '"') {
            if (P + 2 >= Value.size() || Value[P + 1] != '"') RaiseInvalid(Name);
            ++P;
        }
        Inner += Value[P];
    }
    String Out = "\"";
    for (const char C : Inner)
        Out += C == '"' ? String("\"\"") : String(1, C);
    return Out + "\"";
}

// Takes Word (and the blanks after it) off the front of Rest; false when Rest starts
// otherwise.
bool TakeWord(String& Rest, const char* Word) {
    const size_t P = MatchName(Rest, Word);
    if (P == String::npos) return false;
    Rest = Trim(Rest.substr(P));
    return true;
}

// Takes a positive count off the front of Rest.
int32_t TakeCount(String& Rest, const char* Name) {
    size_t End = 0;
    while (End < Rest.size() && std::isdigit(static_cast<unsigned char>(Rest[End])))
        ++End;
    int32_t Result = 0;
    if (End == 0 || !TryStrToInt(Rest.substr(0, End), Result) || Result <= 0) RaiseInvalid(Name);
    Rest = Trim(Rest.substr(End));
    return Result;
}

// "n [PAGE[S]]", the length of a file in pages.
String PagesValue(String Rest, const char* Name) {
    const int32_t Pages = TakeCount(Rest, Name);
    if (!TakeWord(Rest, "PAGES")) TakeWord(Rest, "PAGE");
    if (!Rest.empty()) RaiseInvalid(Name);
    return IntToStr(Pages);
}

// "path [LENGTH [=] n [PAGE[S]]] [STARTING [AT [PAGE]] n]": the path bare (up to the first
// blank) or a quoted literal.
String SecondaryFileValue(const String& Value, const char* Name) {
    const size_t End = Value[0] == '\'' ? LiteralLength(Value)
                                        : std::min(Value.find_first_of(" \t\r\n"), Value.size());
    if (End == String::npos) RaiseInvalid(Name);
    String Out = QuotedStr(TextValue(Value.substr(0, End), Name));
    String Rest = Trim(Value.substr(End));
    if (TakeWord(Rest, "LENGTH")) {
        if (!Rest.empty() && Rest[0] == '=') Rest = Trim(Rest.substr(1));
        Out += " LENGTH " + IntToStr(TakeCount(Rest, Name));
        if (!TakeWord(Rest, "PAGES")) TakeWord(Rest, "PAGE");
    }
    if (TakeWord(Rest, "STARTING")) {
        if (TakeWord(Rest, "AT")) TakeWord(Rest, "PAGE");
        Out += " STARTING AT " + IntToStr(TakeCount(Rest, Name));
    }
    if (!Rest.empty()) RaiseInvalid(Name);
    return Out;
}

int32_t IntegerValue(const String& Value, const char* Name) {
    int32_t Result = 0;
    for (const char C : Value)
        if (!std::isdigit(static_cast<unsigned char>(C))) RaiseInvalid(Name);
    if (!TryStrToInt(Value, Result) || Result <= 0) RaiseInvalid(Name);
    return Result;
}

// The clause as it goes into the statement.
String ClauseText(const TClause& Clause, const String& Value) {
    const String Prefix = String(Clause.Name) + " ";
    switch (Clause.Value) {
    case TClauseValue::Text:
        return Prefix + QuotedStr(TextValue(Value, Clause.Name));
    case TClauseValue::Integer:
        return Prefix + IntToStr(IntegerValue(Value, Clause.Name));
    case TClauseValue::Pages:
        return Prefix + PagesValue(Value, Clause.Name);
    case TClauseValue::Name:
        return Prefix + NameValue(Value, Clause.Name);
    case TClauseValue::CharacterSet:
        return Prefix + CharacterSetValue(Value, Clause.Name);
    case TClauseValue::SecondaryFile:
        return Prefix + SecondaryFileValue(Value, Clause.Name);
    }
    RaiseInvalid(Clause.Name);
}

// The first word of a line, enough to name it in an error without its value.
String LineName(const String& Line) {
    size_t End = 0;
    while (End < Line.size() && !IsBlankChar(Line[End]) && Line[End] != '=')
        ++End;
    return Line.substr(0, End);
}

} // namespace

bool IsCreateDatabaseClause(const String& Line) {
    const String Text = Trim(Line);
    return std::any_of(Clauses.begin(), Clauses.end(), [&Text](const TClause& Clause) {
        return MatchName(Text, Clause.Name) != String::npos;
    });
}

TCreateDatabaseSQL BuildCreateDatabaseSQL(const String& AttachString,
                                          const std::vector<String>& Lines, const String& Username,
                                          const String& Password) {
    std::array<String, Clauses.size()> Values;
    std::array<bool, Clauses.size()> Given{};
    std::vector<String> Files;
    for (const String& Raw : Lines) {
        const String Line = Trim(Raw);
        if (Line.empty() || SameText(Line, "utf8_filename")) continue;
        size_t I = 0;
        size_t P = String::npos;
        for (; I < Clauses.size(); ++I)
            if ((P = MatchName(Line, Clauses[I].Name)) != String::npos) break;
        if (I == Clauses.size()) RaiseError(Format(SCreateParamUnknown, {LineName(Line)}));
        if (Given[I] && I != FileClause)
            RaiseError(Format(SCreateParamRepeated, {String(Clauses[I].Name)}));
        String Value = Trim(Line.substr(P));
        if (!Value.empty() && Value[0] == '=') Value = Trim(Value.substr(1));
        if (Value.empty()) RaiseInvalid(Clauses[I].Name);
        if (I == FileClause) Files.push_back(Value);
        Values[I] = Value;
        Given[I] = true;
    }
    if (!Given[UserClause] && !Username.empty()) {
        Values[UserClause] = QuotedStr(Username);
        Given[UserClause] = true;
    }
    if (!Given[PasswordClause] && !Password.empty()) {
        Values[PasswordClause] = QuotedStr(Password);
        Given[PasswordClause] = true;
    }
    if (AttachString.find('\0') != String::npos)
        RaiseError("The database name contains a NUL byte");
    TCreateDatabaseSQL Result;
    Result.SQL = "CREATE DATABASE " + QuotedStr(AttachString) + " ";
    for (size_t I = 0; I < Clauses.size(); ++I) {
        if (!Given[I]) continue;
        if (!Clauses[I].Written) {
            Result.Dialect = IntegerValue(Values[I], Clauses[I].Name);
            if (Result.Dialect > 3) RaiseInvalid(Clauses[I].Name);
            continue;
        }
        if (I == FileClause) {
            for (const String& File : Files)
                Result.SQL += ClauseText(Clauses[I], File) + "\n";
            continue;
        }
        Result.SQL += ClauseText(Clauses[I], Values[I]) + "\n";
    }
    return Result;
}

} // namespace zemfa
