/*
 * Finds "&Name" references in SQL text and puts values in their place. Scan and Expand share one
 * scanner, FindRefs, so they agree on what is a reference and what is quoted or commented out.
 * Scan rebuilds the list from a text; Expand then replaces only names found in that list. Changes
 * made through the value and active setters reach the owning list's OnChange.
 */
#include "dbaccess/KyMacros.h"

#include <cctype>
#include <vector>

namespace zemfa {

namespace {

bool IsNameStart(char C) {
    // isalpha is undefined for negative values other than EOF, so the character goes through
    // unsigned char first.
    return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}

bool IsNamePart(char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '$';
}

struct TMacroRef {
    size_t Pos;    // of the "&"
    size_t Length; // with the "&"
    String Name;
};

// The end of the string, quoted name or comment that starts at I, or I when none does.
size_t SkipQuoted(const String& Text, size_t I) {
    const char C = Text[I];
    if (C == '\'' || C == '"') {
        // A doubled quote needs no special case: 'it''s' is skipped as 'it' and then 's'. Without
        // a closing quote the rest of the text counts as quoted.
        const size_t End = Text.find(C, I + 1);
        return End == String::npos ? Text.size() : End + 1;
    }
    if (C == '-' && I + 1 < Text.size() && Text[I + 1] == '-') {
        const size_t End = Text.find('\n', I);
        return End == String::npos ? Text.size() : End + 1;
    }
    if (C == '/' && I + 1 < Text.size() && Text[I + 1] == '*') {
        const size_t End = Text.find("*/", I + 2);
        return End == String::npos ? Text.size() : End + 2;
    }
    return I;
}

std::vector<TMacroRef> FindRefs(const String& Text) {
    std::vector<TMacroRef> Refs;
    size_t I = 0;
    while (I < Text.size()) {
        const size_t Skipped = SkipQuoted(Text, I);
        if (Skipped != I) {
            I = Skipped;
            continue;
        }
        if (Text[I] == '&' && I + 1 < Text.size() && IsNameStart(Text[I + 1])) {
            size_t End = I + 2;
            while (End < Text.size() && IsNamePart(Text[End]))
                ++End;
            Refs.push_back({I, End - I, Text.substr(I + 1, End - I - 1)});
            I = End;
            continue;
        }
        ++I;
    }
    return Refs;
}

} // namespace

void TMacro::SetValue(const String& Value) {
    if (Value == FValue) return;
    FValue = Value;
    if (auto* Macros = dynamic_cast<TMacros*>(Collection())) Macros->MacroChanged();
}

void TMacro::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    if (auto* Macros = dynamic_cast<TMacros*>(Collection())) Macros->MacroChanged();
}

void TMacro::AssignTo(TPersistent& Dest) const {
    auto* Other = dynamic_cast<TMacro*>(&Dest);
    if (Other == nullptr) {
        TCollectionItem::AssignTo(Dest);
        return;
    }
    Other->FName = FName;
    Other->FValue = FValue;
    Other->FActive = FActive;
}

TMacro* TMacros::FindMacro(const String& Name) const {
    for (int32_t I = 0; I < Count(); ++I)
        if (SameText(Items(I)->Name(), Name)) return Items(I);
    return nullptr;
}

TMacro* TMacros::MacroByName(const String& Name) const {
    TMacro* M = FindMacro(Name);
    if (M == nullptr) DatabaseError("Macro '" + Name + "' not found");
    return M;
}

void TMacros::Scan(const String& Text) {
    // Copies are needed because Clear drops the items whose values must survive.
    std::vector<std::unique_ptr<TMacro>> Previous;
    for (int32_t I = 0; I < Count(); ++I) {
        auto Copy = std::make_unique<TMacro>();
        Copy->Assign(*Items(I));
        Previous.push_back(std::move(Copy));
    }
    Clear();
    for (const TMacroRef& Ref : FindRefs(Text)) {
        // A name used twice, in whatever letter case, gets one macro.
        if (FindMacro(Ref.Name) != nullptr) continue;
        auto* M = static_cast<TMacro*>(Add());
        M->SetName(Ref.Name);
        for (const auto& Was : Previous)
            if (SameText(Was->Name(), Ref.Name)) M->Assign(*Was);
    }
}

String TMacros::Expand(const String& Text) const {
    if (Count() == 0) return Text;
    String Result;
    size_t From = 0;
    for (const TMacroRef& Ref : FindRefs(Text)) {
        const TMacro* M = FindMacro(Ref.Name);
        // From stays put, so the unknown reference is copied along with the text around it.
        if (M == nullptr) continue;
        Result.append(Text, From, Ref.Pos - From);
        if (M->Active()) Result += M->Value();
        // With T = "emp", "x &T y" gives "x ", then "emp", then " y" from position 4. The value
        // itself is not searched for macros.
        From = Ref.Pos + Ref.Length;
    }
    Result.append(Text, From, String::npos);
    return Result;
}

} // namespace zemfa
