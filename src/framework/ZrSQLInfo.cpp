/*
 * Converts object names between the form written in SQL and the form the database stores,
 * following the quote characters and identifier case that the database's TSQLInfo reports.
 * NormalizeName splits a dotted name and rebuilds it part by part from the other methods. Quoted
 * parts keep their case; unquoted ones of identifier shape are folded.
 */
#include "framework/ZrSQLInfo.h"

#include "rtl/SysUtils.h"

namespace zemfa {

namespace {

bool IsAsciiLetter(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

} // namespace

// Only ASCII counts, and the first character must be a letter: A$1 passes, _A and 1A do not.
bool IsIdentShape(const String& Value) {
    if (Value.empty() || !IsAsciiLetter(Value[0])) return false;
    for (const char C : Value)
        if (!IsAsciiLetter(C) && !(C >= '0' && C <= '9') && C != '_' && C != '$') return false;
    return true;
}

bool TSQLInfo::IsQuoted(const String& Value) const {
    if (Value.size() < 2 || Value.front() != LeftQuote() || Value.back() != RightQuote())
        return false;
    // Inside, every quote must be doubled: otherwise the text is several tokens.
    for (size_t I = 1; I + 1 < Value.size(); ++I) {
        if (Value[I] != RightQuote()) continue;
        // The bound keeps the closing quote from serving as the second half of a pair. With double
        // quotes, "a""b" is one token, while "a"."b" fails at the quote after a.
        if (I + 2 >= Value.size() || Value[I + 1] != RightQuote()) return false;
        ++I;
    }
    return true;
}

String TSQLInfo::UnQuote(const String& Value) const {
    if (!IsQuoted(Value)) return Value;
    String Result;
    Result.reserve(Value.size() - 2);
    for (size_t I = 1; I + 1 < Value.size(); ++I) {
        Result += Value[I];
        // IsQuoted has made sure that inner quotes come in pairs, so the second is skipped: "a""b"
        // gives a"b.
        if (Value[I] == RightQuote()) ++I;
    }
    return Result;
}

// Expects a bare name; one already quoted would be wrapped again and its quotes doubled.
String TSQLInfo::Quote(const String& Value) const {
    String Result(1, LeftQuote());
    for (const char C : Value) {
        Result += C;
        if (C == RightQuote()) Result += C;
    }
    Result += RightQuote();
    return Result;
}

String TSQLInfo::ToIdentCase(const String& Value) const {
    switch (IdentCase()) {
    case icUpper:
        return UpperCase(Value);
    case icLower:
        return LowerCase(Value);
    default:
        return Value;
    }
}

String TSQLInfo::ExactName(const String& Value) const {
    if (IsQuoted(Value)) return UnQuote(Value);
    return IsIdentShape(Value) ? ToIdentCase(Value) : Value;
}

bool TSQLInfo::IsPlainIdent(const String& Value) const {
    // With upper-case folding EMP is plain, but Emp is not: unquoted, it would mean EMP.
    return IsIdentShape(Value) && ToIdentCase(Value) == Value;
}

String TSQLInfo::QuoteIfNeed(const String& Value) const {
    return IsPlainIdent(Value) ? Value : Quote(Value);
}

std::vector<String> TSQLInfo::SplitName(const String& Value) const {
    std::vector<String> Parts;
    String Part;
    bool InQuotes = false;
    for (const char C : Value) {
        // A doubled quote flips the state twice, so a dot after it is still inside the name.
        if (C == LeftQuote() || C == RightQuote()) InQuotes = !InQuotes;
        if (C == '.' && !InQuotes) {
            Parts.push_back(Trim(Part));
            Part.clear();
        } else {
            Part += C;
        }
    }
    Parts.push_back(Trim(Part));
    return Parts;
}

// UnQuoteNames wins over QuoteNames. With upper-case folding, emp."Dept" becomes EMP."Dept" with
// neither set, "EMP"."Dept" with QuoteNames and EMP.Dept with UnQuoteNames. An empty part, as in
// a..b or an empty name, raises EConvertError.
String TSQLInfo::NormalizeName(const String& Value, bool QuoteNames, bool UnQuoteNames) const {
    String Result;
    for (const String& Part : SplitName(Value)) {
        if (Part.empty()) throw EConvertError("Invalid object name");
        String Name;
        if (IsQuoted(Part))
            Name = UnQuoteNames ? UnQuote(Part) : Part;
        else if (IsIdentShape(Part))
            Name = UnQuoteNames || !QuoteNames ? ToIdentCase(Part) : Quote(ToIdentCase(Part));
        else
            Name = UnQuoteNames ? Part : Quote(Part);
        if (!Result.empty()) Result += '.';
        Result += Name;
    }
    return Result;
}

} // namespace zemfa
