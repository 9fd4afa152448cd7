/*
 * Matches text against a grammar given as rule strings, by recursive descent with ordered choice.
 * AddRule collects lower-case alternatives in a list sorted by name; the first ParseString then
 * prepares them: empty alternatives are expanded away, the rest are ordered and compiled to
 * elements that refer to rules and classes by index, and start sets are computed. Matching moves
 * one shared state forward, and MatchRule puts it back after each alternative that fails. Because
 * of the indexes no rule can be added once the grammar is prepared, until ClearRules empties it.
 */
#include "migwizard/LL1Parser.h"

#include <algorithm>
#include <limits>

namespace zemfa {

namespace {

const char* const SInvalidRuleFormat = "Cannot add rule. Invalid rule format.";
const char* const SUnknownNonterminal = "Unknown nonterminal: ";
// Rule text is lowercased when it is added, so the capital letter keeps this marker apart from an
// ordinary rule name.
const char* const SSpecPlaceholder = "<__Spec>";

// Stack a parse may take (the recursion goes one level per list element of the input)
// before it gives up with a failed match instead of overflowing: half of the usual 8 MB.
constexpr uintptr_t MaxParseStack = 4 * 1024 * 1024;

uintptr_t StackPoint() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Thrown past the rules when the nesting limit is reached; ParseString turns it into a
// failed match.
struct TNestingLimit {};

// Only ASCII letters change. Bytes of multi-byte characters pass through and the length stays the
// same, so offsets in a folded copy also hold in the original.
char LowerAscii(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C;
}

String LowerAsciiCopy(std::string_view S) {
    String Result(S);
    for (char& C : Result)
        C = LowerAscii(C);
    return Result;
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Code must not exceed 0x10FFFF, which AddRule checks. For example 0x20AC takes the third branch
// and gives the bytes E2 82 AC.
void AppendUtf8(String& Out, uint32_t Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

// End (the ">") of the symbol starting at I of an alternative, npos when none starts
// there: "<" then a character other than "<" or ">", then up to a ">" with no "<".
size_t SymbolEnd(const String& S, size_t I) {
    if (S[I] != '<' || I + 1 >= S.size() || S[I + 1] == '<' || S[I + 1] == '>') return String::npos;
    const size_t J = S.find_first_of("<>", I + 1);
    return J != String::npos && S[J] == '>' ? J : String::npos;
}

// Kind of an alternative's first element: 0 a terminal (or empty), 1 a class, 2 a
// nonterminal.
int32_t FirstElementKind(const String& Alternative) {
    if (Alternative.empty() || SymbolEnd(Alternative, 0) == String::npos) return 0;
    return Alternative[1] == '*' ? 1 : 2;
}

// Letter case is ignored, and the first of several equal texts keeps its place.
void AddUnique(std::vector<String>& List, String Text) {
    for (const String& Item : List)
        if (SameText(Item, Text)) return;
    List.push_back(std::move(Text));
}

// Every form of Alternative with each occurrence of Name replaced by each of the
// Substitutes, occurrence by occurrence from the left.
std::vector<String> Substitute(const String& Alternative, const String& Name,
                               const std::vector<String>& Substitutes) {
    // All occurrences are marked before any is replaced, so a substitute that itself contains Name
    // is not expanded again. With Name "<a>" and the substitutes "b" and "", the alternative
    // "<a>x<a>" gives "bxb", "bx", "xb" and "x". The number of forms is the number of substitutes
    // to the power of the occurrences; without an occurrence the alternative comes back unchanged.
    const String Lower = LowerAsciiCopy(Alternative);
    const String Key = LowerAsciiCopy(Name);
    String Marked;
    size_t Occurrences = 0;
    size_t From = 0;
    for (size_t At = Lower.find(Key); At != String::npos; At = Lower.find(Key, From)) {
        Marked.append(Alternative, From, At - From);
        Marked += SSpecPlaceholder;
        From = At + Key.size();
        ++Occurrences;
    }
    Marked.append(Alternative, From, String::npos);
    std::vector<String> Forms{Marked};
    const size_t PlaceholderSize = std::char_traits<char>::length(SSpecPlaceholder);
    for (size_t Occurrence = 0; Occurrence < Occurrences; ++Occurrence) {
        std::vector<String> Next;
        Next.reserve(Forms.size() * Substitutes.size());
        for (const String& Form : Forms) {
            const size_t At = Form.find(SSpecPlaceholder);
            for (const String& Replacement : Substitutes)
                Next.push_back(Form.substr(0, At) + Replacement +
                               Form.substr(At + PlaceholderSize));
        }
        Forms = std::move(Next);
    }
    return Forms;
}

} // namespace

// ---- TParseState ----

void TParseState::Assign(const TParseState& Source) {
    // MatchRule saves and restores the state through this when it backtracks; here the position is
    // what is carried over.
    FCurPos = Source.FCurPos;
}

// ---- TLL1Parser: the grammar ----

TLL1Parser::TLL1Parser(TParseStateClass ParseStateClass) : FParseStateClass(ParseStateClass) {
    // The factory gets a parser whose construction is not finished, so it may keep the reference
    // but should not rely on the grammar yet.
    FState = FParseStateClass(*this);
}

TLL1Parser::~TLL1Parser() = default;

void TLL1Parser::AddRule(const String& ARule) {
    if (FRulesPrepared)
        throw EAssertionFailed(
            "Assertion failure: a rule added after the grammar was prepared (LL1Parser)");
    // Text of at most one character is ignored without an error.
    if (ARule.size() <= 1) return;
    const String Rule = LowerAsciiCopy(ARule);
    // In "<a>=b|c" Close is 2, the separator is the one character at 3, whatever it is, and the
    // alternatives start at 4.
    const size_t Close = Rule.find('>', 1);
    // A name must read "<name>" (a class name cannot be defined) and a separator follow.
    if (Close == String::npos || Close + 1 >= Rule.size() || Rule[0] != '<' || Close < 2 ||
        Rule[1] == '*')
        throw EGrammarError(SInvalidRuleFormat);
    std::vector<String> Alternatives;
    String Current;
    bool EndsWithBar = false;
    for (size_t I = Close + 2; I < Rule.size(); ++I) {
        const char C = Rule[I];
        // A backslash before a non-digit makes that character literal, so "\|" does not split the
        // alternatives. Before digits it takes the whole run as a decimal code: "\13\10" gives a
        // carriage return and a line feed.
        if (C == '\\') {
            if (I + 1 >= Rule.size()) throw EGrammarError(SInvalidRuleFormat);
            if (!IsDigit(Rule[I + 1])) {
                Current += Rule[++I];
                continue;
            }
            uint32_t Code = 0;
            while (I + 1 < Rule.size() && IsDigit(Rule[I + 1])) {
                Code = Code * 10 + static_cast<uint32_t>(Rule[++I] - '0');
                // Checked after each digit, so that a long run cannot overflow Code.
                if (Code > 0x10FFFF) throw EGrammarError(SInvalidRuleFormat);
            }
            AppendUtf8(Current, Code);
        } else if (C == '|') {
            // An empty piece between bars is dropped; only a bar at the very end adds an empty
            // alternative. "<a>=b||c" has two alternatives, and "<a>=b|" has "b" and the empty
            // one.
            if (!Current.empty()) Alternatives.push_back(std::move(Current));
            Current.clear();
            EndsWithBar = I + 1 == Rule.size();
        } else {
            Current += C;
        }
    }
    if (!Current.empty()) Alternatives.push_back(std::move(Current));
    if (EndsWithBar) Alternatives.emplace_back();

    const String Name = Rule.substr(0, Close + 1);
    // The list must stay sorted by CompareText, since FindRule searches it by halves. A name that
    // is already there gets the new alternatives appended, so a rule may be given in several
    // calls.
    auto At = std::lower_bound(FRules.begin(), FRules.end(), Name,
                               [](const TNonterminal& Item, const String& Key) {
                                   return CompareText(Item.Name, Key) < 0;
                               });
    if (At == FRules.end() || !SameText(At->Name, Name)) At = FRules.insert(At, {Name, {}, {}, {}});
    At->Alternatives.insert(At->Alternatives.end(), Alternatives.begin(), Alternatives.end());
}

// This is the way back to a grammar that accepts rules. The memo goes too, as it is indexed by
// rule.
void TLL1Parser::ClearRules() {
    FRules.clear();
    FClasses.clear();
    FUnknownNames.clear();
    FMemo.clear();
    FRulesPrepared = false;
}

std::vector<String> TLL1Parser::RuleNames() const {
    std::vector<String> Result;
    Result.reserve(FRules.size());
    for (const TNonterminal& Rule : FRules)
        Result.push_back(Rule.Name);
    return Result;
}

// The reference points into the rule list and is good only until rules are added or cleared. After
// preparation it shows the expanded and reordered alternatives, not the text that was added.
const std::vector<String>& TLL1Parser::Alternatives(const String& Name) const {
    const int32_t Rule = FindRule(Name);
    if (Rule < 0) throw EGrammarError(SUnknownNonterminal + Name);
    return FRules[static_cast<size_t>(Rule)].Alternatives;
}

int32_t TLL1Parser::FindRule(const String& Name) const {
    auto At = std::lower_bound(FRules.begin(), FRules.end(), Name,
                               [](const TNonterminal& Item, const String& Key) {
                                   return CompareText(Item.Name, Key) < 0;
                               });
    // A rule without alternatives counts as undefined. A rule whose only alternative was empty
    // ends up so after preparation, when the references to it have been replaced by nothing.
    if (At == FRules.end() || !SameText(At->Name, Name) || At->Alternatives.empty()) return -1;
    return static_cast<int32_t>(At - FRules.begin());
}

// Reads the compiled form, so the grammar must be prepared and Rule must be a valid index. Each
// rule appears once, in order of first reference; unknown names are left out.
std::vector<int32_t> TLL1Parser::RuleReferences(int32_t Rule) const {
    std::vector<int32_t> Result;
    for (const TAlternative& Alternative : FRules[static_cast<size_t>(Rule)].Compiled)
        for (const TElement& Element : Alternative.Elements)
            if (Element.Kind == TElementKind::Rule &&
                std::find(Result.begin(), Result.end(), Element.Index) == Result.end())
                Result.push_back(Element.Index);
    return Result;
}

// ---- Preparation ----

void TLL1Parser::PrepareRules() {
    RemoveEmptyAlternatives();
    OrderAlternatives();
    Compile();
    FRulesPrepared = true;
    ++FGrammarVersion;
}

// A rule with an empty alternative is written out where it is used. With "<a>=x|" and "<b>=<a>y",
// b becomes "xy" and "y", and a keeps only "x".
void TLL1Parser::RemoveEmptyAlternatives() {
    for (size_t X = 0; X < FRules.size(); ++X) {
        // A copy, because the expansion below replaces the very list it was taken from.
        const std::vector<String> Substitutes = FRules[X].Alternatives;
        if (std::find(Substitutes.begin(), Substitutes.end(), String()) == Substitutes.end())
            continue;
        const String Name = FRules[X].Name;
        auto Expand = [&](std::vector<String>& List) {
            std::vector<String> Result;
            for (const String& Alternative : List)
                for (String& Form : Substitute(Alternative, Name, Substitutes))
                    AddUnique(Result, std::move(Form));
            List = std::move(Result);
        };
        for (size_t Y = 0; Y < FRules.size(); ++Y)
            if (Y != X) Expand(FRules[Y].Alternatives);
        Expand(FRules[X].Alternatives);
        std::vector<String>& Own = FRules[X].Alternatives;
        Own.erase(std::remove(Own.begin(), Own.end(), String()), Own.end());
    }
}

// MatchRule takes the first alternative that fits, so the order decides the result. Terminals come
// before classes and classes before nonterminals. Within a kind the texts descend, which puts "ab"
// before its prefix "a"; the other way round "a" would match first and "ab" would not be tried.
void TLL1Parser::OrderAlternatives() {
    for (TNonterminal& Rule : FRules)
        std::stable_sort(Rule.Alternatives.begin(), Rule.Alternatives.end(),
                         [](const String& A, const String& B) {
                             const int32_t KindA = FirstElementKind(A);
                             const int32_t KindB = FirstElementKind(B);
                             if (KindA != KindB) return KindA < KindB;
                             return CompareText(A, B) > 0;
                         });
}

// Rule indexes are stored in the elements here, so the rule list must not change afterwards. Start
// sets come last because they follow references to rules compiled later.
void TLL1Parser::Compile() {
    FClasses.clear();
    FUnknownNames.clear();
    for (TNonterminal& Rule : FRules) {
        Rule.Compiled.clear();
        for (const String& Alternative : Rule.Alternatives)
            Rule.Compiled.push_back(CompileAlternative(Alternative));
    }
    ComputeStarts();
}

// Grows the start sets of the rules until none changes (rules refer to each other).
void TLL1Parser::ComputeStarts() {
    // The sets only grow and are bounded, so the loop ends. With "<a>=<b>" and "<b>=x", the first
    // pass fills b, the second passes its bytes on to a, and the third finds no change.
    for (bool Changed = true; Changed;) {
        Changed = false;
        for (TNonterminal& Rule : FRules) {
            TStart Start;
            for (TAlternative& Alternative : Rule.Compiled) {
                Alternative.Start = ElementsStart(Alternative.Elements);
                Start.First |= Alternative.Start.First;
                Start.Nullable = Start.Nullable || Alternative.Start.Nullable;
            }
            if (Start.First != Rule.Start.First || Start.Nullable != Rule.Start.Nullable) {
                Rule.Start = Start;
                Changed = true;
            }
        }
    }
}

// Gives the bytes a match may begin with. The set is a filter ahead of the real match, so it may
// hold too much but must not miss a byte.
TLL1Parser::TStart TLL1Parser::ElementsStart(const std::vector<TElement>& Elements) const {
    TStart Result;
    for (const TElement& Element : Elements) {
        switch (Element.Kind) {
        case TElementKind::Terminal:
            // Input bytes are folded before they are compared.
            if (Element.Ch < 'A' || Element.Ch > 'Z') Result.First.set(Element.Ch);
            if (Element.Ch >= 'a' && Element.Ch <= 'z') Result.First.set(Element.Ch - ('a' - 'A'));
            return Result;
        case TElementKind::Class: {
            const TCharSet& Set = FClasses[static_cast<size_t>(Element.Index)].Set;
            for (size_t B = 0; B < 128; ++B)
                if (Set.Chars.test(B)) Result.First.set(B);
            // Any byte from 128 on may begin a character of the upper codes.
            if (Set.Wide || (Set.Chars >> 128).any())
                for (size_t B = 128; B < 256; ++B)
                    Result.First.set(B);
            return Result;
        }
        case TElementKind::Rule: {
            const TStart& Rule = FRules[static_cast<size_t>(Element.Index)].Start;
            Result.First |= Rule.First;
            // A rule that may match nothing lets the next element begin the text too, so the scan
            // goes on.
            if (!Rule.Nullable) return Result;
            break;
        }
        case TElementKind::Unknown:
            // Tried wherever it stands, so the error comes when the matcher gets there.
            Result.First.set();
            return Result;
        }
    }
    Result.Nullable = true;
    return Result;
}

// A terminal element is one byte, so a multi-byte character becomes several of them in a row. The
// start set is left empty for ComputeStarts to fill.
TLL1Parser::TAlternative TLL1Parser::CompileAlternative(const String& Text) {
    std::vector<TElement> Result;
    for (size_t I = 0; I < Text.size();) {
        const size_t End = SymbolEnd(Text, I);
        if (End == String::npos) {
            Result.push_back({TElementKind::Terminal, static_cast<uint8_t>(Text[I]), 0});
            ++I;
            continue;
        }
        const String Name = Text.substr(I, End - I + 1);
        if (Name[1] == '*') {
            Result.push_back({TElementKind::Class, 0, ClassIndex(Name)});
        } else if (const int32_t Rule = FindRule(Name); Rule >= 0) {
            Result.push_back({TElementKind::Rule, 0, Rule});
        } else {
            // Reported when the matcher gets there, as a grammar may hold dead ends.
            FUnknownNames.push_back(Name);
            Result.push_back(
                {TElementKind::Unknown, 0, static_cast<int32_t>(FUnknownNames.size() - 1)});
        }
        I = End + 1;
    }
    return {std::move(Result), {}};
}

// Alternatives that name the same class share one entry. Entries are only appended, so an index
// handed out earlier stays right while compiling.
int32_t TLL1Parser::ClassIndex(const String& Name) {
    for (size_t I = 0; I < FClasses.size(); ++I)
        if (SameText(FClasses[I].Name, Name)) return static_cast<int32_t>(I);
    TCharClass Class;
    Class.Name = Name;
    GetCharSet(Name, Class.Set, Class.Single);
    FClasses.push_back(std::move(Class));
    return static_cast<int32_t>(FClasses.size() - 1);
}

// Single tells a class of exactly one character from one that takes a run. The symbol classes hold
// codes 1 to 255 without the apostrophe. An unknown class fails during preparation, whereas an
// unknown nonterminal fails only when matching reaches it.
void TLL1Parser::GetCharSet(const String& ClassName, TCharSet& CharSet, bool& Single) {
    CharSet = TCharSet();
    if (SameText(ClassName, "<*char>") || SameText(ClassName, "<*chars_or_digits>")) {
        CharSet.Add('A', 'Z');
        CharSet.Add('a', 'z');
        CharSet.Add('_', '_');
        Single = SameText(ClassName, "<*char>");
        if (!Single) CharSet.Add('0', '9');
    } else if (SameText(ClassName, "<*digit>") || SameText(ClassName, "<*digits>")) {
        CharSet.Add('0', '9');
        Single = SameText(ClassName, "<*digit>");
    } else if (SameText(ClassName, "<*symbol>") || SameText(ClassName, "<*symbols>")) {
        CharSet.Add(1, 255);
        CharSet.Chars.reset('\'');
        Single = SameText(ClassName, "<*symbol>");
    } else if (SameText(ClassName, "<*hexs>")) {
        CharSet.Add('0', '9');
        CharSet.Add('A', 'F');
        CharSet.Add('a', 'f');
        Single = false;
    } else {
        throw EAssertionFailed("Assertion failure: unknown character class " + ClassName +
                               " (LL1Parser)");
    }
}

// ---- Matching ----

bool TLL1Parser::ParseString(std::string_view InpStr, const String& StartRule, int32_t& Pos) {
    if (!FRulesPrepared) PrepareRules();
    if (InpStr.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2))
        throw EGrammarError("The input is too long to parse");
    if (Pos < 0 || static_cast<size_t>(Pos) > InpStr.size())
        throw EArgumentOutOfRangeException("Parse position " + IntToStr(Pos) +
                                           " lies outside the input");
    const int32_t Rule = FindRule(StartRule);
    if (Rule < 0) throw EGrammarError(SUnknownNonterminal + StartRule);
    FInputStr = InpStr;
    FState->SetCurPos(Pos);
    FErrorPos = Pos;
    FErrorStr.clear();
    FWorkCount = 0;
    FLevel = 0;
    // Depth is measured in bytes from this frame, on a stack that grows towards lower addresses.
    FStackBase = StackPoint();
    // Memo entries hold positions of one input, so each parse starts with a fresh table.
    FMemo.assign(FRules.size(), TMemo());
    BeforeParse();
    bool Result;
    try {
        Result = ParseRule(Rule);
    } catch (const TNestingLimit&) {
        Result = false;
    }
    // Called for a failed match and for a reached nesting limit alike.
    AfterParse(Result);
    FInputStr = {};
    if (!Result) return false;
    FErrorPos = -1;
    FErrorStr.clear();
    Pos = FState->CurPos();
    return true;
}

// Remembers one hit and one miss position per rule, which spares a second run when another
// alternative tries the same rule at the same place. A hit restores only the end position, so a
// rule whose matching has other effects must not pass CanMemoize.
bool TLL1Parser::ParseRule(int32_t Rule) {
    if (!CanMemoize(Rule)) return MatchRule(Rule);
    TMemo& Memo = FMemo[static_cast<size_t>(Rule)];
    const int32_t Start = FState->CurPos();
    if (Start == Memo.HitPos) {
        ++FWorkCount;
        FState->SetCurPos(Memo.HitEnd);
        return true;
    }
    if (Start == Memo.MissPos) {
        ++FWorkCount;
        return false;
    }
    const bool Result = MatchRule(Rule);
    // The table is sized once per parse, so the reference is still valid.
    if (Result) {
        Memo.HitPos = Start;
        Memo.HitEnd = FState->CurPos();
    } else {
        Memo.MissPos = Start;
    }
    return Result;
}

// Once an alternative matches, the others are not tried, even if the caller fails later. When
// false is returned the state is as it was on entry.
bool TLL1Parser::MatchRule(int32_t Rule) {
    const TNonterminal& Info = FRules[static_cast<size_t>(Rule)];
    if (Info.Start.CannotStart(FInputStr, FState->CurPos())) return false;
    if (FStackBase - StackPoint() > MaxParseStack) throw TNestingLimit();
    // Each nesting level has its own saved state, so deeper calls do not overwrite this one.
    TParseState& Saved = SavedState(FLevel);
    Saved.Assign(*FState);
    // Lowers the level on every way out, including the exception for the nesting limit.
    struct TLevelGuard {
        size_t& Level;
        explicit TLevelGuard(size_t& L) : Level(L) { ++Level; }
        ~TLevelGuard() { --Level; }
    } Guard(FLevel);
    for (const TAlternative& Alternative : Info.Compiled) {
        if (Alternative.Start.CannotStart(FInputStr, FState->CurPos())) continue;
        if (MatchAlternative(Alternative)) return true;
        FState->Assign(Saved);
    }
    return false;
}

// A failure partway leaves the position advanced; MatchRule puts it back.
bool TLL1Parser::MatchAlternative(const TAlternative& Alternative) {
    for (const TElement& Element : Alternative.Elements) {
        ++FWorkCount;
        switch (Element.Kind) {
        case TElementKind::Terminal: {
            const int32_t Pos = FState->CurPos();
            if (static_cast<size_t>(Pos) >= FInputStr.size() ||
                static_cast<uint8_t>(LowerAscii(FInputStr[static_cast<size_t>(Pos)])) != Element.Ch)
                return false;
            FState->SetCurPos(Pos + 1);
            break;
        }
        case TElementKind::Class:
            if (!ParseCharClass(Element.Index)) return false;
            break;
        case TElementKind::Rule:
            if (!ParseRule(Element.Index)) return false;
            break;
        case TElementKind::Unknown:
            throw EGrammarError(SUnknownNonterminal +
                                FUnknownNames[static_cast<size_t>(Element.Index)]);
        }
    }
    return true;
}

// A run takes all it can and gives nothing back, so "<*digits>5" does not match "125". At least
// one character is needed.
bool TLL1Parser::ParseCharClass(int32_t Class) {
    const TCharClass& Info = FClasses[static_cast<size_t>(Class)];
    const int32_t Start = FState->CurPos();
    int32_t Pos = Start;
    const size_t Size = FInputStr.size();
    while (static_cast<size_t>(Pos) < Size) {
        const uint8_t B = static_cast<uint8_t>(FInputStr[static_cast<size_t>(Pos)]);
        if (B < 0x80) {
            if (!Info.Set.Chars[B]) break;
            ++Pos;
        } else {
            int32_t CharSize;
            if (!Info.Set.Contains(CharAt(Pos, CharSize))) break;
            Pos += CharSize;
        }
        if (Info.Single) break;
    }
    if (Pos == Start) return false;
    FState->SetCurPos(Pos);
    return true;
}

// States are created when a depth is first reached and kept for later parses.
TParseState& TLL1Parser::SavedState(size_t Level) {
    while (FSaved.size() <= Level)
        FSaved.push_back(FParseStateClass(*this));
    return *FSaved[Level];
}

// Pos must lie inside the input. The bytes E2 82 AC give 0x20AC with Size 3; a lone E9 gives 0xE9
// with Size 1, so the caller still advances.
char32_t TLL1Parser::CharAt(int32_t Pos, int32_t& Size) const {
    const size_t P = static_cast<size_t>(Pos);
    const uint8_t Lead = static_cast<uint8_t>(FInputStr[P]);
    Size = 1;
    if (Lead < 0x80) return Lead;
    // Any byte that does not start a valid sequence is the character of its own code.
    int32_t Trail;
    char32_t Code;
    uint8_t Low = 0x80;
    uint8_t High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Trail = 1;
        Code = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Trail = 2;
        Code = Lead & 0x0F;
        // The narrower bounds for the second byte refuse overlong forms (E0, F0), surrogates (ED)
        // and codes above 0x10FFFF (F4).
        if (Lead == 0xE0) Low = 0xA0;
        if (Lead == 0xED) High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Trail = 3;
        Code = Lead & 0x07;
        if (Lead == 0xF0) Low = 0x90;
        if (Lead == 0xF4) High = 0x8F;
    } else {
        return Lead;
    }
    for (int32_t I = 1; I <= Trail; ++I) {
        if (P + static_cast<size_t>(I) >= FInputStr.size()) return Lead;
        const uint8_t B = static_cast<uint8_t>(FInputStr[P + static_cast<size_t>(I)]);
        if (I == 1 ? (B < Low || B > High) : (B & 0xC0) != 0x80) return Lead;
        Code = (Code << 6) | (B & 0x3F);
    }
    Size = Trail + 1;
    return Code;
}

} // namespace zemfa
