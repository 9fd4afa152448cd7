// Grammar-driven matcher: a grammar given at run time as rule strings, matched by
// recursive descent with ordered choice and full backtracking.
//
// Positions are 0-based byte offsets into the UTF-8 input. Terminals compare with ASCII
// case folding byte by byte, so every position of the input stays where it is; character
// classes see the input's own characters (a valid UTF-8 sequence is one character, any
// other byte is the character of that code).
#pragma once

#include "rtl/SysUtils.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zemfa {

// Grammar and rule errors.
ZEMFA_EXCEPTION_CLASS(EGrammarError, Exception);

class TLL1Parser;

// Where a parse stands. A subclass that records more copies its own fields in Assign, so
// that restoring a saved state undoes whatever a failed alternative recorded.
class TParseState {
public:
    explicit TParseState(TLL1Parser& Parser) : FParser(&Parser) {}
    virtual ~TParseState() = default;
    TParseState(const TParseState&) = delete;
    TParseState& operator=(const TParseState&) = delete;

    virtual void Assign(const TParseState& Source);

    int32_t CurPos() const { return FCurPos; }
    void SetCurPos(int32_t Value) { FCurPos = Value; }
    TLL1Parser& Parser() const { return *FParser; }

private:
    int32_t FCurPos = 0;
    TLL1Parser* FParser;
};

// Class reference of a state class: creates a state owned by the given parser.
using TParseStateClass = std::unique_ptr<TParseState> (*)(TLL1Parser& Parser);

template <class T> TParseStateClass ParseStateClassOf() {
    return [](TLL1Parser& Parser) -> std::unique_ptr<TParseState> {
        return std::make_unique<T>(Parser);
    };
}

// Members of a character class: code points 0 to 255 by table, the rest all or none.
struct TCharSet {
    std::bitset<256> Chars;
    bool Wide = false;

    bool Contains(char32_t Ch) const { return Ch < 256 ? Chars.test(Ch) : Wide; }
    void Add(char32_t First, char32_t Last) {
        for (char32_t Ch = First; Ch <= Last; ++Ch)
            Chars.set(Ch);
    }
};

// Rule syntax: "<name>-alt|alt|...". The rule is lower-cased (ASCII), "\digits" is the
// character of that decimal code, "\x" the character x, a trailing "|" adds an empty
// alternative. Inside an alternative "<name>" is a nonterminal, "<*name>" a character
// class, anything else a terminal character.
class TLL1Parser {
public:
    explicit TLL1Parser(TParseStateClass ParseStateClass = ParseStateClassOf<TParseState>());
    virtual ~TLL1Parser();
    TLL1Parser(const TLL1Parser&) = delete;
    TLL1Parser& operator=(const TLL1Parser&) = delete;

    // Adds one rule; a second rule for a nonterminal appends its alternatives. Raises
    // EGrammarError "Cannot add rule. Invalid rule format." on a malformed rule, and
    // EAssertionFailed once the grammar is prepared (first parse).
    void AddRule(const String& ARule);
    // Drops every rule; the parser can then take a new grammar.
    void ClearRules();

    // Matches the nonterminal StartRule at Pos of InpStr. On success Pos moves past the
    // match (a prefix of the rest: what follows is not examined). The first call prepares
    // the grammar. The input must stay alive during the call only.
    bool ParseString(std::string_view InpStr, const String& StartRule, int32_t& Pos);

    TParseState& State() const { return *FState; }
    // Start of the last parse; -1 after a successful one.
    int32_t ErrorPos() const { return FErrorPos; }
    const String& ErrorStr() const { return FErrorStr; }
    bool RulesPrepared() const { return FRulesPrepared; }

    // Nonterminal names in list order (sorted, case-insensitive).
    std::vector<String> RuleNames() const;
    // Alternatives of a nonterminal as they stand (after preparation: in trial order).
    // Raises EGrammarError "Unknown nonterminal: " + Name when it has none.
    const std::vector<String>& Alternatives(const String& Name) const;
    // Grammar elements walked by the last parse: a measure of its work.
    int64_t WorkCount() const { return FWorkCount; }

protected:
    // The members of a class ("<*char>" ...) and whether it matches one character
    // (Single) or a run of one or more. An unknown class is an assertion failure.
    virtual void GetCharSet(const String& ClassName, TCharSet& CharSet, bool& Single);
    // Matches nonterminal Rule (see FindRule) at the current position; on failure the
    // state is as it was on entry. An override may record what matched but must match
    // what the rule's alternatives match: alternatives are skipped by their first bytes.
    virtual bool ParseRule(int32_t Rule);
    // Advances over the class's characters (GetCharSet) at the current position.
    virtual bool ParseCharClass(int32_t Class);
    virtual void BeforeParse() {}
    virtual void AfterParse(bool& /*Result*/) {}
    // True when a match of Rule starting now changes nothing of the state but the
    // position, so a result remembered for this rule and position may be reused
    // (backtracking then stays linear where a rule is tried again on the same text).
    virtual bool CanMemoize(int32_t /*Rule*/) const { return false; }

    // Index of a nonterminal (valid once prepared), -1 when it has no rules.
    int32_t FindRule(const String& Name) const;
    int32_t RuleCount() const { return static_cast<int32_t>(FRules.size()); }
    // Changes each time a grammar is prepared, so subclasses know when rule indexes
    // they looked up are stale.
    uint32_t GrammarVersion() const { return FGrammarVersion; }
    // The nonterminals that the alternatives of Rule name (valid once prepared).
    std::vector<int32_t> RuleReferences(int32_t Rule) const;
    const String& RuleName(int32_t Rule) const { return FRules[static_cast<size_t>(Rule)].Name; }
    const String& ClassName(int32_t Class) const {
        return FClasses[static_cast<size_t>(Class)].Name;
    }
    // The input of the current parse.
    std::string_view InputStr() const { return FInputStr; }

private:
    enum class TElementKind : uint8_t { Terminal, Class, Rule, Unknown };
    struct TElement {
        TElementKind Kind;
        uint8_t Ch;
        // Class or rule index; for Unknown an index into FUnknownNames.
        int32_t Index;
    };
    // The input bytes a match can begin with, and whether it can match nothing: an
    // alternative that cannot begin at the next byte is skipped without a trial.
    struct TStart {
        std::bitset<256> First;
        bool Nullable = false;

        bool CannotStart(std::string_view Input, int32_t Pos) const {
            if (Nullable) return false;
            return static_cast<size_t>(Pos) >= Input.size() ||
                   !First.test(static_cast<uint8_t>(Input[static_cast<size_t>(Pos)]));
        }
    };
    struct TAlternative {
        std::vector<TElement> Elements;
        TStart Start;
    };
    struct TNonterminal {
        String Name;
        std::vector<String> Alternatives;
        std::vector<TAlternative> Compiled;
        TStart Start;
    };
    struct TCharClass {
        String Name;
        TCharSet Set;
        bool Single = false;
    };

    void PrepareRules();
    void RemoveEmptyAlternatives();
    void OrderAlternatives();
    void Compile();
    TAlternative CompileAlternative(const String& Text);
    void ComputeStarts();
    TStart ElementsStart(const std::vector<TElement>& Elements) const;
    int32_t ClassIndex(const String& Name);
    bool MatchAlternative(const TAlternative& Alternative);
    bool MatchRule(int32_t Rule);
    TParseState& SavedState(size_t Level);
    char32_t CharAt(int32_t Pos, int32_t& Size) const;

    std::vector<TNonterminal> FRules;
    std::vector<TCharClass> FClasses;
    std::vector<String> FUnknownNames;
    std::unique_ptr<TParseState> FState;
    TParseStateClass FParseStateClass;
    // One saved state per level of rule nesting, reused between alternatives.
    std::vector<std::unique_ptr<TParseState>> FSaved;
    size_t FLevel = 0;
    // Where the stack stood when the parse began.
    uintptr_t FStackBase = 0;
    // The last success and the last failure of each rule that may be memoised: the
    // backtracking here tries a rule again right where it just matched or failed.
    struct TMemo {
        int32_t HitPos = -1;
        int32_t HitEnd = -1;
        int32_t MissPos = -1;
    };
    std::vector<TMemo> FMemo;
    int32_t FErrorPos = -1;
    String FErrorStr;
    bool FRulesPrepared = false;
    uint32_t FGrammarVersion = 0;
    std::string_view FInputStr;
    int64_t FWorkCount = 0;
};

} // namespace zemfa
