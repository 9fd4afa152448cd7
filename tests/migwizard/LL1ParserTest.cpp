#include "migwizard/LL1Parser.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using Strings = std::vector<String>;

// Adds two classes to see what the matcher hands them: "<*upper>" (A-Z, one character)
// and "<*any>" (any character from 128 on, a run).
class TTestParser : public TLL1Parser {
public:
    explicit TTestParser(const Strings& Rules) {
        for (const String& Rule : Rules)
            AddRule(Rule);
    }

protected:
    void GetCharSet(const String& ClassName, TCharSet& CharSet, bool& Single) override {
        if (ClassName == "<*upper>") {
            CharSet = TCharSet();
            CharSet.Add('A', 'Z');
            Single = true;
        } else if (ClassName == "<*any>") {
            CharSet = TCharSet();
            CharSet.Add(128, 255);
            CharSet.Wide = true;
            Single = false;
        } else {
            TLL1Parser::GetCharSet(ClassName, CharSet, Single);
        }
    }
};

// Position after the match of Rule at From, or -1 when it does not match.
int32_t MatchEnd(TLL1Parser& Parser, std::string_view Input, const String& Rule, int32_t From = 0) {
    int32_t Pos = From;
    if (!Parser.ParseString(Input, Rule, Pos)) {
        EXPECT_EQ(Pos, From) << "a failed parse keeps the position";
        EXPECT_EQ(Parser.ErrorPos(), From);
        return -1;
    }
    EXPECT_EQ(Parser.ErrorPos(), -1);
    EXPECT_EQ(Parser.ErrorStr(), "");
    return Pos;
}

TEST(LL1ParserTest, EmptyAlternativeExpandsIntoEveryUse) {
    TTestParser Parser({"<sign>-+|-|", "<int>-<sign><*digits>", "<pair>-<sign>:<sign>"});
    EXPECT_EQ(Parser.Alternatives("<sign>"), (Strings{"+", "-", ""}));
    EXPECT_EQ(MatchEnd(Parser, "-12x", "<int>"), 3);

    // Prepared: the sign itself has two alternatives, each use three forms, in trial
    // order (terminals first, then classes; descending within a kind).
    EXPECT_EQ(Parser.Alternatives("<sign>"), (Strings{"-", "+"}));
    EXPECT_EQ(Parser.Alternatives("<int>"), (Strings{"-<*digits>", "+<*digits>", "<*digits>"}));
    EXPECT_EQ(Parser.Alternatives("<pair>"),
              (Strings{":-", ":+", ":", "-:-", "-:+", "-:", "+:-", "+:+", "+:"}));
    for (const auto& [Input, End] :
         std::vector<std::pair<String, int32_t>>{{"+7", 2}, {"42", 2}, {"-", -1}, {"x1", -1}})
        EXPECT_EQ(MatchEnd(Parser, Input, "<int>"), End) << Input;
    for (const auto& [Input, End] : std::vector<std::pair<String, int32_t>>{
             {"+:-", 3}, {":", 1}, {"-:", 2}, {":+", 2}, {"+", -1}})
        EXPECT_EQ(MatchEnd(Parser, Input, "<pair>"), End) << Input;
}

TEST(LL1ParserTest, RecursiveEmptyAlternative) {
    TTestParser Parser({"<list>-<*digit>|<*digit><list>|", "<group>-(<list>)"});
    for (const auto& [Input, End] :
         std::vector<std::pair<String, int32_t>>{{"()", 2}, {"(1)", 3}, {"(123)", 5}, {"(12", -1}})
        EXPECT_EQ(MatchEnd(Parser, Input, "<group>"), End) << Input;
}

TEST(LL1ParserTest, TerminalsIgnoreCaseClassesSeeTheInput) {
    TTestParser Parser({"<kw>-object|inherited|inline", "<Up>-<*Upper>x"});
    for (const String Input : {"object", "OBJECT", "Object", "inHERited"})
        EXPECT_GT(MatchEnd(Parser, Input, "<kw>"), 0) << Input;
    EXPECT_EQ(MatchEnd(Parser, "objec", "<kw>"), -1);
    // Names of rules and classes are case-blind too; the class sees "A", not "a".
    EXPECT_EQ(MatchEnd(Parser, "AX", "<UP>"), 2);
    EXPECT_EQ(MatchEnd(Parser, "ax", "<up>"), -1);
}

TEST(LL1ParserTest, CaseFoldingKeepsEveryPosition) {
    // Letters whose Unicode lower case has another byte length (KELVIN SIGN -> "k",
    // capital I with dot -> "i" + combining dot, capital sharp s): the terminals after
    // them must still be read at their own positions.
    TTestParser Parser({"<t>-<*any>end"});
    const String Input = "\xE2\x84\xAA\xC4\xB0\xE1\xBA\x9E"
                         "END";
    EXPECT_EQ(MatchEnd(Parser, Input, "<t>"), static_cast<int32_t>(Input.size()));
}

TEST(LL1ParserTest, OrderedChoiceBacktracksAndMatchesAPrefix) {
    TTestParser Parser(
        {"<s>-<a>c|<a>b", "<a>-a|aa", "<list>-<item>|<item>,<list>", "<item>-<*chars_or_digits>"});
    EXPECT_EQ(MatchEnd(Parser, "ab", "<s>"), 2);
    EXPECT_EQ(MatchEnd(Parser, "aab", "<s>"), 3);
    // The longer alternative is tried first, so the whole list is taken.
    EXPECT_EQ(Parser.Alternatives("<list>"), (Strings{"<item>,<list>", "<item>"}));
    EXPECT_EQ(MatchEnd(Parser, "a1,b2,c3;rest", "<list>"), 8);
    EXPECT_EQ(MatchEnd(Parser, "x; a,b", "<list>", 3), 6);
    EXPECT_EQ(MatchEnd(Parser, "x;", "<list>", 1), -1);
}

TEST(LL1ParserTest, ClassesOfTheBase) {
    TTestParser Parser({"<char>-<*char>", "<cod>-<*chars_or_digits>", "<digit>-<*digit>",
                        "<digits>-<*digits>", "<symbol>-<*symbol>", "<symbols>-<*symbols>",
                        "<hexs>-<*hexs>"});
    struct TCase {
        const char* Rule;
        String Input;
        int32_t End;
    };
    const TCase Cases[] = {
        {"<char>", "ab", 1},
        {"<char>", "_1", 1},
        {"<char>", "1a", -1},
        {"<cod>", "a_1b-", 4},
        {"<digit>", "12", 1},
        {"<digits>", "123a", 3},
        {"<symbol>", "ab", 1},
        {"<symbol>", "'", -1},
        {"<symbols>", "a b'c", 3},
        {"<symbols>", "\xC3\xA9x'", 3}, // U+00E9 is one character of the class
        {"<symbols>", "\xD0\x96", -1},  // U+0416 lies beyond 255
        {"<symbols>", "\xE9z'", 2},     // a stray byte is the character of its code
        {"<hexs>", "09afAFg", 6},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(MatchEnd(Parser, Case.Input, Case.Rule), Case.End)
            << Case.Rule << " on " << Case.Input;
}

TEST(LL1ParserTest, RuleSyntax) {
    TTestParser Parser({"<a>-x", "<a>-y|z", "x", "<esc>-\\60\\62|a\\|b|\\\\|\\65", "<cap>-ABC"});
    // A second rule appends; a one-character rule is ignored; escapes; lower case.
    EXPECT_EQ(Parser.Alternatives("<a>"), (Strings{"x", "y", "z"}));
    EXPECT_EQ(Parser.Alternatives("<esc>"), (Strings{"<>", "a|b", "\\", "A"}));
    EXPECT_EQ(Parser.Alternatives("<cap>"), (Strings{"abc"}));
    EXPECT_EQ(Parser.RuleNames(), (Strings{"<a>", "<cap>", "<esc>"}));
    EXPECT_EQ(MatchEnd(Parser, "<>", "<esc>"), 2);
    EXPECT_EQ(MatchEnd(Parser, "A|B", "<esc>"), 3);
    EXPECT_EQ(MatchEnd(Parser, "aBc", "<cap>"), 3);
}

TEST(LL1ParserTest, MalformedRulesAreRefusedAndTheGrammarStays) {
    TTestParser Parser({"<ok>-yes"});
    for (const String Rule :
         {"<a", "<a>", "abc", "<a>-x\\", "no name>-x", "<*cls>-x", "<>-x", "<a>-\\99999999"}) {
        try {
            Parser.AddRule(Rule);
            ADD_FAILURE() << "accepted: " << Rule;
        } catch (const EGrammarError& E) {
            EXPECT_STREQ(E.what(), "Cannot add rule. Invalid rule format.") << Rule;
        }
    }
    EXPECT_EQ(Parser.RuleNames(), (Strings{"<ok>"}));
    EXPECT_EQ(MatchEnd(Parser, "YES", "<ok>"), 3);
}

TEST(LL1ParserTest, UnknownNonterminalIsReportedWhenReached) {
    TTestParser Parser({"<a>-x|y<missing>", "<b>-<a>"});
    // Dead ends are allowed until the matcher reaches them.
    EXPECT_EQ(MatchEnd(Parser, "x", "<b>"), 1);
    try {
        int32_t Pos = 0;
        Parser.ParseString("y", "<b>", Pos);
        ADD_FAILURE() << "no error";
    } catch (const EGrammarError& E) {
        EXPECT_STREQ(E.what(), "Unknown nonterminal: <missing>");
    }
    try {
        int32_t Pos = 0;
        Parser.ParseString("x", "<nothing>", Pos);
        ADD_FAILURE() << "no error";
    } catch (const EGrammarError& E) {
        EXPECT_STREQ(E.what(), "Unknown nonterminal: <nothing>");
    }
    // The parser stays usable.
    EXPECT_EQ(MatchEnd(Parser, "x", "<a>"), 1);
}

TEST(LL1ParserTest, GrammarFreezesAtTheFirstParseUntilCleared) {
    TTestParser Parser({"<a>-x"});
    EXPECT_EQ(MatchEnd(Parser, "x", "<a>"), 1);
    EXPECT_TRUE(Parser.RulesPrepared());
    EXPECT_THROW(Parser.AddRule("<a>-y"), EAssertionFailed);
    EXPECT_EQ(MatchEnd(Parser, "y", "<a>"), -1);
    Parser.ClearRules();
    Parser.AddRule("<a>-y");
    EXPECT_EQ(MatchEnd(Parser, "y", "<a>"), 1);
}

TEST(LL1ParserTest, BadPositionAndUnknownClass) {
    TTestParser Parser({"<a>-x"});
    int32_t Pos = 5;
    EXPECT_THROW(Parser.ParseString("x", "<a>", Pos), EArgumentOutOfRangeException);
    Pos = 1;
    EXPECT_FALSE(Parser.ParseString("x", "<a>", Pos)) << "the end of the input never matches";

    TTestParser Classless({"<a>-<*nosuch>"});
    Pos = 0;
    EXPECT_THROW(Classless.ParseString("x", "<a>", Pos), EAssertionFailed);
}

TEST(LL1ParserTest, VeryDeepInputFailsInsteadOfOverflowing) {
    TTestParser Parser({"<list>-<*digit>|<*digit>,<list>"});
    String Input;
    for (int I = 0; I < 200000; ++I)
        Input += "1,";
    Input += "1";
    EXPECT_EQ(MatchEnd(Parser, Input, "<list>"), -1);
    // A long list of ordinary size still parses.
    const String Long = Input.substr(Input.size() - 4001);
    EXPECT_EQ(MatchEnd(Parser, Long, "<list>"), static_cast<int32_t>(Long.size()));
    EXPECT_EQ(MatchEnd(Parser, "1,2,3", "<list>"), 5);
}

} // namespace
} // namespace zemfa
