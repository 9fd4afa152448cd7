/*
 * Checks how TFormParser reads one object from the text of a form, records its properties and
 * direct children, and writes it back under another class name. Each parse goes through Parse with
 * a start position that also receives the end position, so a test that parses twice sets it back
 * to 0 first. The results are then compared with exact text, line breaks and indentation included.
 * Two small subclasses override the property hook, one to watch the calls and one to change what
 * is kept. The last test bounds the counted work per character, so that deep nesting costs about
 * as much as a flat form.
 */
#include "migwizard/FormParser.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

// Form text is written with "\n" here and parsed with CR LF, as form files have it.
String Crlf(std::string_view Text) {
    // An existing '\r' is not looked for: "A\nB" becomes "A\r\nB", but text that already has CR LF
    // would get a second '\r'. Convert a text once, after it is complete.
    String Result;
    for (const char C : Text) {
        if (C == '\n') Result += '\r';
        Result += C;
    }
    return Result;
}

// Undoes the splitting of a value into lines. The break goes between lines and not after the last,
// so the result can be compared with the value as it stood in the form; no lines give an empty
// string.
String Joined(const std::vector<String>& Lines) {
    String Result;
    for (size_t I = 0; I < Lines.size(); ++I)
        Result += (I == 0 ? "" : "\r\n") + Lines[I];
    return Result;
}

// Remembers every call of the property hook (backtracking may repeat one) and keeps
// every property, as the base does.
class TRecordingParser : public TFormParser {
public:
    // Calls in the order they came, repeats included. Nothing here clears it, so a second parse
    // with the same parser adds to the list.
    std::vector<std::pair<String, String>> Seen;

protected:
    void ProcessProperty(const String& PropName, const String& PropValue) override {
        Seen.emplace_back(PropName, PropValue);
        TFormParser::ProcessProperty(PropName, PropValue);
    }
};

// Renames one property, drops another and keeps the rest: the shape of the rules that
// subclasses add.
class TRenamingParser : public TFormParser {
protected:
    // A property is kept only if this calls the base or AddProperty; a plain return drops it.
    void ProcessProperty(const String& PropName, const String& PropValue) override {
        if (PropName == "IndexDefs") return;
        if (PropName == "DatabaseName") {
            // Without a callback, or with an empty answer, DatabaseName is dropped too, since the
            // return below is reached either way.
            const String Answer =
                OnGetPropertyValue() ? OnGetPropertyValue()(PropName, PropValue) : String();
            if (!Answer.empty()) AddProperty("Connection", Answer);
            return;
        }
        TFormParser::ProcessProperty(PropName, PropValue);
    }
};

// Matching starts at the "<object>" rule and at index Pos, which need not be the start of Text. On
// success Pos moves past what was consumed, which may include the line break after "end".
bool Parse(TFormParser& Parser, const String& Text, int32_t& Pos) {
    return Parser.ParseString(Text, "<object>", Pos);
}

TEST(FormParserTest, GrammarHasItsRulesAndExpandsHeaders) {
    TFormParser Parser;
    // Adding or removing a grammar rule changes this count, so the number has to be updated along
    // with the grammar.
    EXPECT_EQ(TFormParser::FormGrammar().size(), 46u);
    int32_t Pos = 0;
    // The whole object stands on one line: blanks are enough as delimiters, and no line break is
    // needed before "end".
    ASSERT_TRUE(Parse(Parser, "object A: B end", Pos));
    // Comparing vectors checks the order as well: the longer form with a creation order comes
    // before the bare name.
    EXPECT_EQ(Parser.Alternatives("<obj_type>"),
              (std::vector<String>{"<name><obj_order>", "<name>"}));
    // "<empty_delim>" (a delimiter or nothing) expands into both places of the header.
    EXPECT_EQ(Parser.Alternatives("<obj_header>"),
              (std::vector<String>{"<keyword><*delim><obj_name><*delim>:<obj_type>",
                                   "<keyword><*delim><obj_name><*delim>:<*delim><obj_type>",
                                   "<keyword><*delim><obj_name>:<obj_type>",
                                   "<keyword><*delim><obj_name>:<*delim><obj_type>"}));
}

TEST(FormParserTest, ObjectWithoutPropertiesInAnyCase) {
    TFormParser Parser;
    Parser.SetNewClassName("TJexQuery");
    for (const String Text : {"object Query1: TQuery\nend", "OBJECT Query1 : TQuery\nEND\n"}) {
        const String Form = Crlf(Text);
        int32_t Pos = 0;
        ASSERT_TRUE(Parse(Parser, Form, Pos)) << Text;
        EXPECT_EQ(Pos, static_cast<int32_t>(Form.size()));
        // ObjectEnd stops right after "end", while Pos also covers a line break behind it. For the
        // second text, with CR LF, "END" takes indexes 24 to 26, so ObjectEnd is 27 and Pos is 29.
        EXPECT_EQ(Parser.ObjectEnd(), static_cast<int32_t>(Form.find_last_of("dD") + 1));
        EXPECT_EQ(Parser.FormState().TypeName(), "TQuery");
        // The level indents the lines after the header, not the header itself, whose indentation
        // is already in the surrounding text. "end" comes back in lower case even where "END" was
        // read, and the blank before the colon is gone.
        EXPECT_EQ(Parser.MakeObject(1),
                  Parser.FormState().ObjKeyWord() + " Query1: TJexQuery\r\n  end");
    }
}

TEST(FormParserTest, EveryValueKindReachesTheHookVerbatim) {
    // The last two strings hold bytes above 127, one as UTF-8 sequences and one as a lone 0xE9,
    // which is not valid UTF-8 there. Both have to come back byte for byte.
    const std::vector<std::pair<String, String>> Cases = {
        {"Left", "10"},
        {"Tag", "-5"},
        {"Scale", "+3"},
        {"Ratio", "1.5"},
        {"Big", "1.5E3"},
        {"Small", "-2.5e-3"},
        {"Power", "7e2"},
        {"When", "12d"},
        {"Align", "alClient"},
        {"Active", "True"},
        {"DataSet", "Form1.Database1"},
        {"Caption", "'abc'"},
        {"Hint", "''"},
        {"Text", "#13#10"},
        {"Quote", "'a'#39'b'"},
        {"Doubled", "'it''s'"},
        {"Lines", "'line one' +\n    'line two' +\n    #9'three'"},
        {"Anchors", "[]"},
        {"Options", "[akLeft, akTop,akRight]"},
        {"SQL.Strings", "(\n    'select *'\n    'from t')"},
        {"Widths", "(\n    1\n    2 3)"},
        {"Conditions.Data", "(True)"},
        {"Mixed", "(\n    False\n    'a' 1.5 [x])"},
        {"Columns", "<\n    item\n      Title = 'A'\n      Width = 64\n    end\n    item\n"
                    "      Expanded = False\n    end>"},
        {"Picture.Data", "{\n    0A0B0C\n    ff00}"},
        {"Font.Name", "'Tahoma'"},
        {"Cyrillic", "'\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC'"},
        {"Latin1", "'caf\xE9'"},
    };
    // All values go into a single object, so each must also end at the right place for the next
    // property to be read.
    String Form = "object Query1: TQuery\n";
    for (const auto& [Name, Value] : Cases)
        Form += "  " + Name + " = " + Value + "\n";
    Form = Crlf(Form + "end\n");
    TRecordingParser Parser;
    int32_t Pos = 0;
    ASSERT_TRUE(Parse(Parser, Form, Pos));
    // Props is counted rather than Seen, because the hook may be called again for the same
    // property.
    ASSERT_EQ(Parser.Props().size(), Cases.size());
    for (size_t I = 0; I < Cases.size(); ++I) {
        EXPECT_EQ(Parser.Props()[I].Name, Cases[I].first);
        // Cases still holds "\n", as only Form was converted, so the expected value is converted
        // here.
        EXPECT_EQ(Joined(Parser.Props()[I].Lines), Crlf(Cases[I].second)) << Cases[I].first;
    }
}

// Values with a type suffix, collection items and children with a creation order (as
// inherited forms write them) are rebuilt, the order kept after the class.
TEST(FormParserTest, SuffixedValuesAndCreationOrders) {
    const String Form = Crlf("inherited Query1: TQuery [2]\n"
                             "  Price = 45000.5d\n"
                             "  Limit = 12.5c\n"
                             "  Rate = -1.5s\n"
                             "  Count = 7c\n"
                             "  Params = <\n"
                             "    item [0]\n"
                             "      Value = 1.5s\n"
                             "    end>\n"
                             "  object Child: TField [1]\n"
                             "  end\n"
                             "end\n");
    TFormParser Parser;
    Parser.SetNewClassName("TNewQuery");
    int32_t Pos = 0;
    ASSERT_TRUE(Parse(Parser, Form, Pos));
    // The later lines of a value keep their own blanks and get four more at level 0: "item [0]"
    // moves from column 4 to column 8. The child object is copied with its indentation unchanged.
    EXPECT_EQ(Parser.MakeObject(0), Crlf("inherited Query1: TNewQuery [2]\n"
                                         "  Price = 45000.5d\n"
                                         "  Limit = 12.5c\n"
                                         "  Rate = -1.5s\n"
                                         "  Count = 7c\n"
                                         "  Params = <\n"
                                         "        item [0]\n"
                                         "          Value = 1.5s\n"
                                         "        end>\n"
                                         "  object Child: TField [1]\n"
                                         "  end\n"
                                         "end"));
}

TEST(FormParserTest, TextBeyondLatin1IsASymbol) {
    // Without it the object would not match and keep properties its new class lacks.
    const String Form = Crlf("object L: TLabel\n  Caption = '\xE6\x97\xA5\xE6\x9C\xAC'\nend\n");
    TFormParser Parser;
    int32_t Pos = 0;
    ASSERT_TRUE(Parse(Parser, Form, Pos));
    ASSERT_EQ(Parser.Props().size(), 1u);
    // The six bytes between the quotes are two characters of three UTF-8 bytes each, and they must
    // not be altered or split.
    EXPECT_EQ(Parser.Props()[0].Lines[0], "'\xE6\x97\xA5\xE6\x9C\xAC'");
}

TEST(FormParserTest, PropertyOfAFailedAlternativeIsNotRebuilt) {
    // No line break after the last "end": the alternative that wants one fails after
    // both properties were recorded, and the next alternative records them again.
    const String Form = Crlf("object Q: TQuery\n  A = 1\n  B = 'two'\nend");
    TRecordingParser Parser;
    int32_t Pos = 0;
    ASSERT_TRUE(Parse(Parser, Form, Pos));
    // Only a lower bound is checked, since the exact number of repeats depends on how the grammar
    // orders its alternatives. If both properties are recorded twice, Seen has four entries while
    // Props has two.
    EXPECT_GT(Parser.Seen.size(), 2u) << "the hook saw properties of failed alternatives";
    ASSERT_EQ(Parser.Props().size(), 2u);
    EXPECT_EQ(Parser.MakeObject(0), "object Q: TQuery\r\n  A = 1\r\n  B = 'two'\r\nend");
}

TEST(FormParserTest, ObjectThatDoesNotMatchLeavesNothing) {
    TRecordingParser Parser;
    int32_t Pos = 0;
    // A successful parse comes first so that the failing one has old results to clear.
    ASSERT_TRUE(Parse(Parser, Crlf("object Q: TQuery\n  A = 1\nend\n"), Pos));
    // "A = 1" still matches before "?" fits no value, so a property from the failed attempt must
    // disappear as well.
    const String Broken = Crlf("object Q: TQuery\n  A = 1\n  B = ?\nend\n");
    Pos = 0;
    EXPECT_FALSE(Parse(Parser, Broken, Pos));
    EXPECT_EQ(Pos, 0);
    EXPECT_EQ(Parser.ErrorPos(), 0);
    EXPECT_TRUE(Parser.Props().empty());
    EXPECT_TRUE(Parser.NestedObjects().empty());
    // -1 means that no object was matched. Cast to size_t and passed to substr, as the nested test
    // does with a valid end, it would throw, so the result of the parse has to be checked first.
    EXPECT_EQ(Parser.ObjectEnd(), -1);
    EXPECT_EQ(Parser.MakeObject(0), "");
}

TEST(FormParserTest, NestedObjectsAreCopiedAndTheirPropertiesNotProcessed) {
    const String Form = Crlf("object Form1: TForm1\n"
                             "  object Query1: TQuery\n"
                             "    SQL.Strings = (\n"
                             "      'select 1')\n"
                             "    Left = 8\n"
                             "    object Query1ID: TIntegerField\n"
                             "      FieldName = 'ID'\n"
                             "    end\n"
                             "    inline Frame1: TFrame1\n"
                             "      object Inner: TQuery\n"
                             "      end\n"
                             "    end\n"
                             "  end\n"
                             "end\n");
    // The header of Query1ID contains this text too, but the outer object comes first. Start is
    // 24: 22 characters for the first line with its CR LF, then two blanks that stay outside the
    // object.
    const int32_t Start = static_cast<int32_t>(Form.find("object Query1"));
    TRecordingParser Parser;
    Parser.SetNewClassName("TJexQuery");
    int32_t Pos = Start;
    ASSERT_TRUE(Parse(Parser, Form, Pos));
    EXPECT_EQ(Pos, static_cast<int32_t>(Form.rfind("end")));
    // The form's own "end" has no blanks before it, so the last "  end" belongs to Query1. The end
    // lies two characters before Pos, which has also passed the CR LF.
    EXPECT_EQ(Parser.ObjectEnd(), static_cast<int32_t>(Form.rfind("  end") + 5));
    // FieldName belongs to a child and must never reach the hook, or a subclass could rename or
    // drop properties of objects it was not asked about.
    for (const auto& [Name, Value] : Parser.Seen)
        EXPECT_TRUE(Name == "SQL.Strings" || Name == "Left") << Name;
    EXPECT_EQ(Parser.FormState().Name(), "Query1");
    EXPECT_EQ(Parser.FormState().TypeName(), "TQuery");
    // Only direct children are counted. Inner is part of the text of Frame1 and gets no entry of
    // its own.
    ASSERT_EQ(Parser.NestedObjects().size(), 2u);
    EXPECT_EQ(Parser.NestedObjects()[0],
              "    object Query1ID: TIntegerField\r\n      FieldName = 'ID'\r\n    end");
    // The header keyword is the object's own, not that of the last nested header.
    EXPECT_EQ(Parser.MakeObject(1), "object Query1: TJexQuery\r\n"
                                    "    SQL.Strings = (\r\n"
                                    "            'select 1')\r\n"
                                    "    Left = 8\r\n"
                                    "    object Query1ID: TIntegerField\r\n"
                                    "      FieldName = 'ID'\r\n"
                                    "    end\r\n"
                                    "    inline Frame1: TFrame1\r\n"
                                    "      object Inner: TQuery\r\n"
                                    "      end\r\n"
                                    "    end\r\n"
                                    "  end");
    // In place of the original characters the layout around the object is kept.
    const String Rebuilt = Form.substr(0, static_cast<size_t>(Start)) + Parser.MakeObject(1) +
                           Form.substr(static_cast<size_t>(Parser.ObjectEnd()));
    // MakeObject ends without a line break; the one after "  end" comes from the original text, so
    // none is lost or doubled.
    EXPECT_NE(Rebuilt.find("  end\r\nend\r\n"), String::npos) << Rebuilt;
    // The name is part of the search because Inner, copied unchanged, still has the class TQuery.
    EXPECT_EQ(Rebuilt.find("Query1: TQuery"), String::npos);
}

TEST(FormParserTest, HookDecidesWhatIsRebuilt) {
    const String Form = Crlf("object T: TTable\n"
                             "  DatabaseName = 'SALES'\n"
                             "  IndexDefs = <>\n"
                             "  TableName = 'CUSTOMER'\n"
                             "end\n");
    TRenamingParser Parser;
    std::vector<String> Asked;
    Parser.SetOnGetPropertyValue([&Asked](const String& Name, const String& Value) {
        Asked.push_back(Name + "=" + Value);
        // The answer is written into the form as it is. Here it is a reference without quotes; a
        // string value would have to bring its own.
        return String("MainForm.Database1");
    });
    Parser.SetNewClassName("TJexTable");
    int32_t Pos = 0;
    ASSERT_TRUE(Parse(Parser, Form, Pos));
    EXPECT_FALSE(Asked.empty());
    // The value arrives with its quotes. Only the first call is compared, since backtracking may
    // ask again.
    EXPECT_EQ(Asked.front(), "DatabaseName='SALES'");
    // Connection stands where DatabaseName stood, because properties are written in the order in
    // which they were added.
    EXPECT_EQ(Parser.MakeObject(0), "object T: TJexTable\r\n"
                                    "  Connection = MainForm.Database1\r\n"
                                    "  TableName = 'CUSTOMER'\r\n"
                                    "end");
}

TEST(FormParserTest, StateRestoreDropsLaterCaptures) {
    TFormParser Parser;
    // The copy is created through the state class and not as a plain TParseState, which Assign
    // refuses at the end of this test.
    auto Saved = ParseStateClassOf<TFormParseState>()(Parser);
    Saved->Assign(Parser.State());
    Parser.AddProperty("A", "1");
    // AddProperty splits the value at CR LF, giving the two lines "x" and "y".
    Parser.AddProperty("B", "x\r\ny");
    ASSERT_EQ(Parser.Props().size(), 2u);
    EXPECT_EQ(Parser.Props()[1].Lines, (std::vector<String>{"x", "y"}));
    Parser.State().Assign(*Saved);
    EXPECT_TRUE(Parser.Props().empty());
    TParseState Plain(Parser);
    EXPECT_THROW(Parser.State().Assign(Plain), EAssertionFailed);
}

// A form of Chains first-level panels, each the head of a chain Depth objects deep in
// which every object's child is its last element (the case that makes a backtracking
// matcher parse a child again at each level).
String ChainText(int32_t Chain, int32_t Level, int32_t Depth) {
    const String Indent(static_cast<size_t>(Level) * 2, ' ');
    String Text = Indent + "object P" + IntToStr(Chain) + "_" + IntToStr(Level) + ": TPanel\n" +
                  Indent + "  Left = 8\n" + Indent + "  Caption = 'level " + IntToStr(Level) +
                  "'\n";
    // The recursion ends at Level == Depth. The child's text has no final line break, so it is
    // added here, before this object's "end".
    if (Level < Depth) Text += ChainText(Chain, Level + 1, Depth) + "\n";
    return Text + Indent + "end";
}

// Chains are numbered from 0 and levels from 1, level 0 being the form. The text holds Chains *
// Depth panels besides the form itself.
String ChainForm(int32_t Chains, int32_t Depth) {
    String Text = "object Form1: TForm1\n  Caption = 'Deep'\n";
    for (int32_t I = 0; I < Chains; ++I)
        Text += ChainText(I, 1, Depth) + "\n";
    return Crlf(Text + "end\n");
}

TEST(FormParserTest, DeepFormsStayLinear) {
    // 240 objects either way: 20 chains 12 deep, or 240 first-level objects.
    const String Deep = ChainForm(20, 12);
    const String Flat = ChainForm(240, 1);
    TFormParser Parser;
    int32_t Pos = 0;
    ASSERT_TRUE(Parse(Parser, Deep, Pos));
    EXPECT_EQ(Pos, static_cast<int32_t>(Deep.size()));
    ASSERT_EQ(Parser.NestedObjects().size(), 20u);
    // Children are listed in text order, so index 7 is chain 7. The whole chain is one entry, with
    // its indentation and without a final line break, just as ChainText returns it.
    EXPECT_EQ(Parser.NestedObjects()[7], Crlf(ChainText(7, 1, 12)));
    // Dividing by the length makes the two forms comparable, as deeper indentation makes one text
    // longer. The count is read before the same parser goes on to the flat form.
    const double DeepWork = static_cast<double>(Parser.WorkCount()) / Deep.size();
    Pos = 0;
    ASSERT_TRUE(Parse(Parser, Flat, Pos));
    EXPECT_EQ(Parser.NestedObjects().size(), 240u);
    const double FlatWork = static_cast<double>(Parser.WorkCount()) / Flat.size();
    // Re-parsing each chain at every level would cost 2^11 times its size.
    EXPECT_LT(DeepWork, 2 * FlatWork) << DeepWork << " vs " << FlatWork;
    // The ratio alone would still pass if both forms became equally slow, so the work per
    // character has a fixed limit too.
    EXPECT_LT(FlatWork, 50.0);
}

} // namespace
} // namespace zemfa
