/*
 * Parses a connection string into settings and composes one from them, using the keyword table
 * from Keywords and the FRead and FWrite callbacks. Setting runs in stages: Split cuts the text
 * into pairs, every keyword is checked, and then the values are written, with a rollback if one is
 * refused. From the first secret keyword onwards, errors name that keyword instead of quoting
 * text, because a stray part may belong to the secret value. Quoted writes values in the form
 * ReadValue accepts.
 */
#include "dbaccess/ZrConnectionString.h"

#include "dbaccess/KyMessages.h"
#include "rtl/Assertions.h"

namespace zemfa {

namespace {

struct TPair {
    String Name;
    String Value;
    // The last secret keyword before this pair: a wrong part here may be a piece of that
    // value (a password holding ';' and '=').
    String AfterSecret;
};

// A part in error, quoted unless it may hold a secret: then only the keyword is named.
[[noreturn]] void BadPart(const String& Part, const String& Secret) {
    // An empty Secret means no secret keyword has come before, so the part itself can be shown.
    if (Secret.empty()) DatabaseError(Format(SBadConnectStringPart, {Part}));
    DatabaseError(Format(SBadConnectStringAfterSecret, {Secret, Secret}));
}

// The part at Pos, up to the next ';'.
String PartAt(const String& Text, size_t Pos) {
    const size_t Semi = Text.find(';', Pos);
    return Trim(Text.substr(Pos, Semi == String::npos ? String::npos : Semi - Pos));
}

// Reads a value at Pos (after '='), quoted or up to the next ';'. Secret names the
// keyword when the value is secret.
String ReadValue(const String& Text, size_t& Pos, const String& Secret) {
    // On return Pos stands at the ';' that ends the value or at the end of the text; Split relies
    // on this to step to the next pair.
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t'))
        ++Pos;
    // Inside quotes ';' and '=' are plain characters and blanks are kept. A doubled quote stands
    // for one, so 'it''s' reads as it's. The other quote character needs no doubling.
    if (Pos < Text.size() && (Text[Pos] == '\'' || Text[Pos] == '"')) {
        const char Quote = Text[Pos++];
        String Value;
        for (;;) {
            // The text ended before the closing quote.
            if (Pos >= Text.size()) BadPart(String(1, Quote) + Value, Secret);
            if (Text[Pos] == Quote) {
                if (Pos + 1 < Text.size() && Text[Pos + 1] == Quote) {
                    Value += Quote;
                    Pos += 2;
                    continue;
                }
                ++Pos;
                break;
            }
            Value += Text[Pos++];
        }
        // After the closing quote only spaces and tabs may come before the ';', so "a"b is an
        // error rather than a value of ab.
        while (Pos < Text.size() && Text[Pos] != ';') {
            if (Text[Pos] != ' ' && Text[Pos] != '\t') BadPart(PartAt(Text, Pos), Secret);
            ++Pos;
        }
        return Value;
    }
    const size_t End = Text.find(';', Pos);
    const size_t Stop = End == String::npos ? Text.size() : End;
    String Value = Trim(Text.substr(Pos, Stop - Pos));
    Pos = Stop;
    return Value;
}

using TIsSecret = std::function<bool(const String& Name)>;

std::vector<TPair> Split(const String& Text, const TIsSecret& IsSecret) {
    std::vector<TPair> Pairs;
    String AfterSecret;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        const size_t Eq = Text.find('=', Pos);
        const size_t Semi = Text.find(';', Pos);
        // There is no '=' before the next ';', so this part is not a pair. Blank parts are
        // skipped, which permits "A=1;;B=2" and a trailing ';'. If Password is a secret keyword,
        // "Password=ab;cd" fails at cd with a message that names just Password.
        if (Eq == String::npos || (Semi != String::npos && Semi < Eq)) {
            const String Part = PartAt(Text, Pos);
            if (!Part.empty()) BadPart(Part, AfterSecret);
            if (Semi == String::npos) break;
            Pos = Semi + 1;
            continue;
        }
        TPair Pair;
        Pair.Name = Trim(Text.substr(Pos, Eq - Pos));
        if (Pair.Name.empty()) BadPart(PartAt(Text, Pos), AfterSecret);
        Pos = Eq + 1;
        // Set before the value is read, so an error in the secret value itself is covered too. It
        // stays in force for the later pairs until another secret keyword replaces it.
        if (IsSecret(Pair.Name)) AfterSecret = Pair.Name;
        Pair.AfterSecret = AfterSecret;
        Pair.Value = ReadValue(Text, Pos, AfterSecret);
        Pairs.push_back(std::move(Pair));
        if (Pos < Text.size()) ++Pos; // the ';'
    }
    return Pairs;
}

// Values with outer blanks are quoted because ReadValue trims unquoted ones. Inner double quotes
// are doubled: a"b becomes "a""b".
String Quoted(const String& Value) {
    const bool Plain = Value.find_first_of(";=\"'") == String::npos && Trim(Value) == Value;
    if (Plain) return Value;
    String Out = "\"";
    for (const char C : Value) {
        if (C == '"') Out += '"';
        Out += C;
    }
    return Out + "\"";
}

} // namespace

// Names are compared with SameText, so letter case does not matter. An unknown name gives nullptr.
const TConnectionStringKeyword* TZrConnectionStringBuilder::FindKeyword(const String& Name) const {
    for (const TConnectionStringKeyword& K : Keywords())
        if (SameText(K.Name, Name)) return &K;
    return nullptr;
}

void TZrConnectionStringBuilder::SetConnectionString(const String& Text) {
    const std::vector<TPair> Pairs = Split(Text, [this](const String& Name) {
        const TConnectionStringKeyword* K = FindKeyword(Name);
        return K != nullptr && K->Secret;
    });
    // All keywords are checked before the first write, so an unknown one leaves the settings
    // untouched; it also means the lookup in the write loop below finds its entry.
    for (const TPair& Pair : Pairs) {
        const TConnectionStringKeyword* K = FindKeyword(Pair.Name);
        if (K == nullptr && !Pair.AfterSecret.empty()) BadPart(Pair.Name, Pair.AfterSecret);
        if (K == nullptr) DatabaseError(Format(SUnknownConnectStringKeyword, {Pair.Name}));
    }
    // A value refused leaves the settings as they were.
    std::vector<std::pair<int32_t, Variant>> Before;
    try {
        for (const TPair& Pair : Pairs) {
            const int32_t Id = FindKeyword(Pair.Name)->Id;
            // The old value is recorded before the write, so a setting whose write fails is
            // restored as well.
            Before.emplace_back(Id, FRead(Id));
            FWrite(Id, Variant(Pair.Value));
        }
    } catch (const Exception&) {
        // Going backwards matters when a keyword is repeated. If Port was 0 and the text is
        // "Port=1;Port=2", the saved values are 0 and 1; restoring 1 and then 0 ends at the
        // original.
        for (auto It = Before.rbegin(); It != Before.rend(); ++It)
            FWrite(It->first, It->second);
        const String& Secret = Pairs[Before.size() - 1].AfterSecret;
        // The refusal may quote the value, which may be a piece of the secret's.
        if (!Secret.empty())
            DatabaseError(Format(SBadConnectStringValueAfterSecret, {Secret, Secret}));
        throw;
    }
}

// Secret keywords are left out, so the result does not carry them back into SetConnectionString.
// An empty value is skipped unless its keyword has ComposeEmpty, which then yields "Name=".
String TZrConnectionStringBuilder::GetConnectionString() const {
    String Out;
    for (const TConnectionStringKeyword& K : Keywords()) {
        if (K.Secret) continue;
        const String Value = VarToStr(FRead(K.Id));
        if (Value.empty() && !K.ComposeEmpty) continue;
        if (!Out.empty()) Out += ';';
        Out += K.Name + '=' + Quoted(Value);
    }
    return Out;
}

} // namespace zemfa
