// The XML reader node by node, the writer's exact output, both over streams across the
// reader's block ends, and generated trees written and read back equal.
#include "foundation/ZrXml.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace zemfa {
namespace {

// One node as the reader shows it: type, full name, value and "name=value;" attributes.
struct TNode {
    XmlNodeType Type;
    String Name;
    String Value;
    String Attributes;
    // The defaulted comparison covers all four members, so EXPECT_EQ on two node vectors checks
    // order, count and content in one step.
    bool operator==(const TNode&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints failing nodes with it;
// the type shows as its enum number.
std::ostream& operator<<(std::ostream& Os, const TNode& N) {
    return Os << "{" << int(N.Type) << " '" << N.Name << "' '" << N.Value << "' '" << N.Attributes
              << "'}";
}

// Loops until Read returns false. An XmlException from the reader passes through to the caller,
// and the nodes gathered so far are lost.
std::vector<TNode> ReadAll(XmlTextReader& Reader) {
    std::vector<TNode> Nodes;
    while (Reader.Read()) {
        TNode Node{Reader.GetNodeType(), Reader.GetFullName(), Reader.GetValue(), ""};
        for (int32_t I = 0; I < Reader.GetAttributeCount(); ++I) {
            const String Prefix = Reader.GetAttributePrefix(I);
            // Prefix and name are joined again: prefix "p", name "x" and value "1" append
            // "p:x=1;", and without a prefix "x=1;". Expected strings in the tests must use this
            // exact form, including the final semicolon.
            Node.Attributes += (Prefix.empty() ? "" : Prefix + ":") + Reader.GetAttributeName(I) +
                               "=" + Reader.GetAttributeValue(I) + ";";
        }
        Nodes.push_back(Node);
    }
    return Nodes;
}

std::vector<TNode> ReadText(const String& Xml, bool Decode = false) {
    XmlTextReader Reader(Xml, Decode);
    return ReadAll(Reader);
}

// The stream reader is built with decoding off and there is no parameter for it, so results
// compare only with expectations made for Decode == false.
std::vector<TNode> ReadStream(const String& Xml) {
    TMemoryStream Stream;
    Stream.WriteBuffer(Xml.data(), int64_t(Xml.size()));
    XmlTextReader Reader(Stream, false);
    return ReadAll(Reader);
}

// Attributes takes the joined form that ReadAll builds, for example "x=1;y=c;".
TNode Start(const String& Name, const String& Attributes = "") {
    return {ntStartElement, Name, "", Attributes};
}
// An element such as <a/> is expected as this single node, with no End node after it.
TNode Closed(const String& Name, const String& Attributes = "") {
    return {ntClosedElement, Name, "", Attributes};
}
TNode End(const String& Name) {
    return {ntEndElement, Name, "", ""};
}
TNode Text(const String& Value) {
    return {ntText, "", Value, ""};
}

struct TReadCase {
    const char* Name;
    String Xml;
    bool Decode;
    std::vector<TNode> Nodes;
};

TEST(XmlTextReaderTest, NodesOfEachKind) {
    // Some expectations are easy to misread. Text runs up to the next "</", so <b/> inside it
    // stays text. With Decode off, &#x3c; still becomes "<" while &amp; stays as written; Decode
    // on resolves both. &#x92; and &#x96; both turn into an apostrophe, and the decimal &#65; is
    // left alone. The comment " hi " loses its trailing blank but keeps the leading one. An
    // unfinished start tag gives no node and no exception.
    const std::vector<TReadCase> Cases = {
        {"closed element", "<a/>", false, {Closed("a")}},
        {"closed element with attribute", "<a x='1'/>", false, {Closed("a", "x=1;")}},
        {"element with text", "<a>abc</a>", false, {Start("a"), Text("abc"), End("a")}},
        {"nested elements",
         "<a><b>1</b></a>",
         false,
         {Start("a"), Start("b"), Text("1"), End("b"), End("a")}},
        {"text runs to the closing tag",
         "<a>x<b/>y</a>",
         false,
         {Start("a"), Text("x<b/>y"), End("a")}},
        {"references without entities",
         "<a>&#x3c;&amp;</a>",
         false,
         {Start("a"), Text("<&amp;"), End("a")}},
        {"references with entities",
         "<a>&#x3c;&amp;</a>",
         true,
         {Start("a"), Text("<&"), End("a")}},
        {"folded and decimal references",
         "<a>&#x39;&#x92;&#x96;&#65;</a>",
         false,
         {Start("a"), Text("9''&#65;"), End("a")}},
        {"attributes in both quotes", "<a x=\"a b\" y='c'/>", false, {Closed("a", "x=a b;y=c;")}},
        {"one flag for both quotes", "<a x='a\"b c'/>", false, {Closed("a", "x='a\"b;")}},
        {"declaration",
         "<?xml version=\"1.0\"?><a/>",
         false,
         {{ntDeclaration, "xml", " version=\"1.0\"", ""}, Closed("a")}},
        {"comment", "<!-- hi --><a/>", false, {{ntComment, "", " hi", ""}, Closed("a")}},
        {"document type",
         "<!DOCTYPE x [<!ELEMENT x ANY>]><x/>",
         false,
         {{ntDocumentType, "x", "[<!ELEMENT x ANY", ""}, Closed("x")}},
        {"text of non-ASCII letters",
         "<a>\xC3\xA4\xC3\xB6\xC3\xBC</a>",
         false,
         {Start("a"), Text("\xC3\xA4\xC3\xB6\xC3\xBC"), End("a")}},
        {"text of punctuation", "<a>-</a>", false, {Start("a"), Text("-"), End("a")}},
        {"names with digits, hyphens and underscores",
         "<a-1_b>t</a-1_b>",
         false,
         {Start("a-1_b"), Text("t"), End("a-1_b")}},
        {"prefixes",
         "<p:a p:x=\"1\">t</p:a>",
         false,
         {Start("p:a", "p:x=1;"), Text("t"), End("p:a")}},
        {"text behind an end tag is passed over",
         "<r><a>1</a>junk<b>2</b></r>",
         false,
         {Start("r"), Start("a"), Text("1"), End("a"), Start("b"), Text("2"), End("b"), End("r")}},
        {"closed element and a line break", "<a x=\"1\"/>\n", false, {Closed("a", "x=1;")}},
        {"start tag without end", "<a x=\"1\"", false, {}},
        {"blanks and line breaks before the text",
         "<a>\r\n  t</a>",
         false,
         {Start("a"), Text("\r\n  t"), End("a")}},
    };
    for (const TReadCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ReadText(Case.Xml, Case.Decode), Case.Nodes);
        // ReadStream cannot decode entities, so the cases with Decode set run on the in-memory
        // reader alone.
        if (!Case.Decode) {
            EXPECT_EQ(ReadStream(Case.Xml), Case.Nodes);
        }
    }
}

TEST(XmlTextReaderTest, MalformedMarkupRaisesAgainOnEveryRead) {
    const std::vector<std::pair<String, String>> Cases = {
        {"<!-- no end", "Invalid comment tag"},
        {"<?xml no end", "Invalid declaration tag"},
        {"<!DOCTYPE x>", "Invalid Document type tag"},
    };
    for (const auto& [Xml, Message] : Cases) {
        XmlTextReader Reader(Xml, false);
        // The second attempt checks that a failed reader raises the same message again instead of
        // returning false, which a caller would take for the normal end of the input.
        for (int Attempt = 0; Attempt < 2; ++Attempt) {
            try {
                Reader.Read();
                ADD_FAILURE() << Xml << " was accepted";
            } catch (const XmlException& E) {
                EXPECT_EQ(E.Message(), Message);
            }
        }
        EXPECT_EQ(Reader.GetReadState(), XmlReadState::Error);
    }
}

TEST(XmlTextReaderTest, AttributeLookup) {
    XmlTextReader Reader(String("<p:a first=\"1\" p:second='2' />"), false);
    // The lookups below work on the current node, so a Read has to succeed first; ASSERT ends the
    // test if it does not.
    ASSERT_TRUE(Reader.Read());
    // Lookup ignores case, and an attribute with a prefix is found by its full name as well as by
    // its local name: "P:Second" and "second" both give index 1.
    EXPECT_EQ(Reader.GetAttributeIndex("FIRST"), 0);
    EXPECT_EQ(Reader.GetAttributeIndex("P:Second"), 1);
    EXPECT_EQ(Reader.GetAttributeIndex("second"), 1);
    EXPECT_EQ(Reader.GetAttributeIndex("third"), -1);
    EXPECT_EQ(Reader.Items("first"), "1");
    // After the move, name and value are those of the attribute, while the node type remains that
    // of the element.
    ASSERT_TRUE(Reader.MoveToAttribute("p:second"));
    EXPECT_EQ(Reader.GetFullName(), "p:second");
    EXPECT_EQ(Reader.GetValue(), "2");
    EXPECT_EQ(Reader.GetNodeType(), ntClosedElement);
    // A missing name is reported by the return value, whereas a bad index, below, raises an
    // exception that quotes the index.
    EXPECT_FALSE(Reader.MoveToAttribute("third"));
    try {
        Reader.MoveToAttribute(5);
        ADD_FAILURE() << "index 5 was accepted";
    } catch (const XmlException& E) {
        EXPECT_EQ(E.Message(), "Attribute not found (5)");
    }
}

// Tokens, names and closing tags that straddle the 8192-byte block end of a stream
// read as from one contiguous text.
TEST(XmlTextReaderTest, TokensAcrossBlockEnds) {
    // The item tag starts at offset Pad + 13: 6 bytes of <root>, 4 of the comment opening, Pad
    // letters and 3 of its end. With Pad 8170 it starts at 8183, so offset 8192 falls inside the
    // word "name"; with 8179 the tag starts exactly there; with 8182 the "-->" does; with 8200 the
    // offset lies within the comment text. Changing the text before the item shifts this range.
    for (int32_t Pad = 8170; Pad <= 8200; ++Pad) {
        const String Xml = "<root><!--" + String(size_t(Pad), 'c') +
                           "--><item-1 name=\"v\xC3\xA9 x\">text \xC3\xA4</item-1><!--" +
                           String(size_t(Pad), 'd') + "--><x/></root>";
        SCOPED_TRACE(Pad);
        const std::vector<TNode> Expected = ReadText(Xml);
        // Root start, comment, item start, text, item end, comment, closed x and root end make
        // eight. The assertion also keeps the indexes 2 and 3 below in range.
        ASSERT_EQ(Expected.size(), 8u);
        // These two checks tie the in-memory result to literal values; without them a mistake
        // shared by both readers would go unnoticed.
        EXPECT_EQ(Expected[2], Start("item-1", "name=v\xC3\xA9 x;"));
        EXPECT_EQ(Expected[3], Text("text \xC3\xA4"));
        EXPECT_EQ(ReadStream(Xml), Expected);
    }
}

TEST(XmlDecodeTest, DeleteInvisibleSymbol) {
    String Name = "a-1_b:c.d \xC3\xA4";
    // Works in place. Letters, the colon and the dot stay; digits, hyphen, underscore, blank and
    // the two bytes of the non-ASCII letter go.
    DeleteInvisibleSymbol(Name);
    EXPECT_EQ(Name, "ab:c.d");
}

// ---- Writer ----

String Written(const std::function<void(XmlTextWriter&)>& Write,
               XmlFormatting Formatting = fmtNone) {
    TMemoryStream Stream;
    StreamWriter Out(Stream, TEncoding::UTF8());
    XmlTextWriter Writer(Out);
    // Formatting is set before the callback runs, so it applies from the first tag; the quote
    // character is left to the callback.
    Writer.SetFormatting(Formatting);
    Write(Writer);
    // The writer is closed before the bytes are taken from the stream, so the result is the
    // finished output.
    Writer.Close();
    // The length comes from the stream size, not from a terminating zero, and the bytes are copied
    // before the local stream is destroyed.
    return String(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
}

TEST(XmlTextWriterTest, ExactOutput) {
    EXPECT_EQ(Written([](XmlTextWriter& W) {
                  W.WriteStartElement("a");
                  W.WriteAttributeString("x", "1");
                  W.WriteEndElement();
              }),
              "<a x=\"1\" />");
    // Unlike the element above, one with neither attributes nor content gets a separate end tag on
    // a new line instead of the short " />" form.
    EXPECT_EQ(Written([](XmlTextWriter& W) {
                  W.WriteStartElement("a");
                  W.WriteEndElement();
              }),
              "<a>\r\n</a>");
    // WriteString puts its argument out unescaped, so callers must encode text themselves;
    // WriteElementString in the next case encodes its value.
    EXPECT_EQ(Written([](XmlTextWriter& W) {
                  W.WriteStartElement("a");
                  W.WriteString("t & <raw>");
                  W.WriteEndElement();
              }),
              "<a>t & <raw>\r\n</a>");
    const auto TwoChildren = [](XmlTextWriter& W) {
        W.WriteStartElement("r");
        W.WriteElementString("c1", "v");
        W.WriteElementString("c2", "a&b<c");
        W.WriteEndElement();
    };
    EXPECT_EQ(Written(TwoChildren, fmtIndented),
              "<r>\r\n    <c1>v</c1>\r\n  <c2>a&#x26;b&#x3c;c</c2>\r\n</r>");
    EXPECT_EQ(Written(TwoChildren), "<r>\r\n<c1>v</c1>\r\n<c2>a&#x26;b&#x3c;c</c2>\r\n</r>");
    EXPECT_EQ(Written([](XmlTextWriter& W) {
                  W.SetQuoteChar(u'\'');
                  W.WriteStartElement("a");
                  W.WriteAttributeString("x", "it's");
                  W.WriteEndElement();
              }),
              "<a x='it&#x27;s' />");
    // The four-argument overload takes prefix, local name, namespace and value, and the xmlns
    // declaration follows the attribute. WriteFullEndElement forces an end tag where
    // WriteEndElement would have written " />".
    EXPECT_EQ(Written([](XmlTextWriter& W) {
                  W.WriteStartElement("a");
                  W.WriteAttributeString("p", "x", "urn:n", "1");
                  W.WriteFullEndElement();
              }),
              "<a p:x=\"1\" xmlns:p=\"urn:n\">\r\n</a>");
    // Hexadecimal references are what the reader resolves even with Decode off, so encoded text
    // can be read back without entity decoding.
    EXPECT_EQ(XMLEncode("&'\"<>"), "&#x26;&#x27;&#x22;&#x3c;&#x3e;");
}

TEST(XmlTextWriterTest, MisuseRaisesAndWritesNothing) {
    // The rejected calls are mixed with valid ones on a single writer. The final comparison shows
    // that they left no bytes behind and that the writer still accepts a second element
    // afterwards.
    EXPECT_EQ(Written([](XmlTextWriter& W) {
                  EXPECT_THROW(W.WriteStartElement("p", "a", ""), XmlException);
                  W.WriteStartElement("a");
                  W.WriteString("t");
                  try {
                      W.WriteAttributeString("x", "1");
                      ADD_FAILURE() << "an attribute after text was accepted";
                  } catch (const XmlException& E) {
                      EXPECT_EQ(E.Message(), "Token WriteAttributeString in state Content would "
                                             "result in an invalid XML document");
                  }
                  W.WriteEndElement();
                  try {
                      W.WriteEndElement();
                      ADD_FAILURE() << "an end tag without start tag was accepted";
                  } catch (const XmlException& E) {
                      EXPECT_EQ(E.Message(), "There was no XML start tag open");
                  }
                  W.WriteStartElement("b");
                  W.WriteEndElement();
              }),
              "<a>t\r\n</a><b>\r\n</b>");
}

TEST(StreamWriterTest, CreatesEmptiesOrAppends) {
    test::TempDir Dir;
    const String Path = Dir.Path() + "/out.xml";
    // Binary mode keeps "\r\n" from being translated on Windows. Each writer below is a temporary
    // that is destroyed at the end of its statement, before this lambda reads the file.
    const auto Contents = [&] {
        std::ifstream In(Path, std::ios::binary);
        std::stringstream S;
        S << In.rdbuf();
        return S.str();
    };
    { StreamWriter(Path, true).Write("\xC3\xA4"); }
    EXPECT_EQ(Contents(), "\xC3\xA4");
    { StreamWriter(Path, true).WriteLine("b"); }
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
    // "b" is one.
    EXPECT_EQ(Contents(), "\xC3\xA4"
                          "b\r\n");
    { StreamWriter(Path, false).Write("c"); }
    EXPECT_EQ(Contents(), "c");
}

// ---- Round trip ----

// A generated element: text only, attributes with children, attributes only, or
// attributes with text.
struct TElement {
    String Name;
    std::vector<std::pair<String, String>> Attributes;
    String Text;
    std::vector<TElement> Children;
};

class TTreeMaker {
public:
    // The generator repeats its sequence for a given seed, so a seed reported by a failing test
    // can be run again with the same build.
    explicit TTreeMaker(uint32_t Seed) : FRandom(Seed) {}

    TElement Make(int32_t Depth) {
        TElement E{Pick(Names), {}, "", {}};
        // From depth 3 on, Kind is 0 or 2, text only or attributes only, so no children are made
        // and the recursion ends. Above that it is 0 to 3, in the order listed at TElement.
        const int32_t Kind = Depth >= 3 ? int32_t(FRandom() % 2) * 2 : int32_t(FRandom() % 4);
        if (Kind == 0) {
            E.Text = Pick(Texts);
            return E;
        }
        // The count may be 0, so kind 2 can also yield an element with no attributes, text or
        // children.
        const int32_t Count = int32_t(FRandom() % 4);
        // The index keeps attribute names distinct within one element, as in "at0", "at1-x",
        // "at2_y".
        for (int32_t I = 0; I < Count; ++I)
            E.Attributes.emplace_back("at" + std::to_string(I) + Pick({"", "-x", "_y"}),
                                      Pick(Values));
        if (Kind == 1)
            for (int32_t I = int32_t(FRandom() % 4); I > 0; --I)
                E.Children.push_back(Make(Depth + 1));
        if (Kind == 3) E.Text = Pick(Texts);
        return E;
    }

private:
    // From must not be empty, since the modulo would then divide by zero.
    String Pick(const std::vector<String>& From) { return From[FRandom() % From.size()]; }

    std::mt19937 FRandom;
    const std::vector<String> Names = {"item", "a1", "x-y", "under_score", "n2-b_3", "Z"};
    // No text is empty, because Write and Expect take an empty Text to mean that there is none.
    // None ends in a blank or line break either, so trailing blanks in text are not covered by the
    // round trip.
    const std::vector<String> Texts = {
        "plain",           "\xC3\xA4\xC3\xB6\xC3\xBC", "-",         "a & b < c > d",
        "quote \" 'apos'", "\xE2\x82\xAC 10",          "  leading", "line\r\nbreak",
        "\xF0\x9F\x98\x80"};
    // Here the empty string, outer blanks and both quote characters do occur; they are expected to
    // come back unchanged under either quote setting.
    const std::vector<String> Values = {"",       "1",        "two words",    "\xC3\xA9t\xC3\xA9 ",
                                        "<&>\"'", " padded ", "\xE2\x82\xAC", "line\nend"};
};

void Write(XmlTextWriter& W, const TElement& E) {
    // WriteElementString escapes the text itself, so it gets the raw string. Encoding it here too
    // would turn "&" into "&#x26;" and then into "&#x26;#x26;".
    if (E.Attributes.empty() && E.Children.empty() && !E.Text.empty()) {
        W.WriteElementString(E.Name, E.Text);
        return;
    }
    W.WriteStartElement(E.Name);
    for (const auto& [Name, Value] : E.Attributes)
        W.WriteAttributeString(Name, Value);
    // WriteString does no escaping, hence the XMLEncode; a raw "<" in the text could otherwise be
    // read as markup.
    if (!E.Text.empty()) W.WriteString(XMLEncode(E.Text));
    for (const TElement& Child : E.Children)
        Write(W, Child);
    W.WriteEndElement();
}

// Predicts the reader's nodes for what Write puts out, so the two functions must be changed
// together.
void Expect(const TElement& E, std::vector<TNode>& Nodes) {
    String Attributes;
    for (const auto& [Name, Value] : E.Attributes)
        Attributes += Name + "=" + Value + ";";
    // Matches the writer's short form: with attributes alone the element is written with " />" and
    // read as one closed node. With no attributes either, it has a separate end tag and gives a
    // start and an end node.
    if (E.Children.empty() && E.Text.empty() && !E.Attributes.empty()) {
        Nodes.push_back(Closed(E.Name, Attributes));
        return;
    }
    Nodes.push_back(Start(E.Name, Attributes));
    if (!E.Text.empty()) Nodes.push_back(Text(E.Text));
    for (const TElement& Child : E.Children)
        Expect(Child, Nodes);
    Nodes.push_back(End(E.Name));
}

TEST(XmlRoundTripTest, GeneratedTreesReadBackEqual) {
    for (uint32_t Seed = 1; Seed <= 200; ++Seed) {
        SCOPED_TRACE(Seed);
        TTreeMaker Maker(Seed);
        TElement Root{"root_" + std::to_string(Seed), {{"seed", std::to_string(Seed)}}, "", {}};
        // Adds one to three children: seed 3 gives one, seed 4 two and seed 5 three. They start at
        // depth 1, so elements nest at most three levels below the root.
        for (uint32_t I = 0; I <= Seed % 3; ++I)
            Root.Children.push_back(Maker.Make(1));
        const String Xml = Written(
            [&](XmlTextWriter& W) {
                // Quote character depends on Seed % 3 and formatting on Seed % 2, so six
                // successive seeds cover each pairing of the two; seed 3 uses apostrophes with
                // indentation, seed 6 apostrophes without.
                W.SetQuoteChar(Seed % 3 == 0 ? u'\'' : u'"');
                Write(W, Root);
            },
            Seed % 2 ? fmtIndented : fmtNone);
        std::vector<TNode> Nodes;
        Expect(Root, Nodes);
        // Indentation and line breaks between elements must not appear as text nodes, since Expect
        // predicts none. The assertion stops at the first failing seed and prints its XML.
        ASSERT_EQ(ReadText(Xml), Nodes) << Xml;
        ASSERT_EQ(ReadStream(Xml), Nodes);
    }
}

TEST(XmlParserTest, IdentifiersAndSymbols) {
    auto Parser = TXmlParser::Create("<item name=\"v\">");
    Parser->SetOmitBlank(true);
    std::vector<std::pair<int32_t, String>> Tokens;
    String Ident;
    // The code is assigned and tested in the loop condition, so TokenEnd ends the loop without
    // being stored.
    for (int32_t Code; (Code = Parser->GetNextIdent(Ident)) != TokenEnd;)
        Tokens.emplace_back(Code, Ident);
    // Ident carries text for identifiers alone. It is reused between calls, so the empty strings
    // show that it is cleared for the other tokens; the quoted value "v" is reported as
    // TokenString without its content.
    const std::vector<std::pair<int32_t, String>> Expected = {
        {18, ""}, {TokenIdent, "item"}, {TokenIdent, "name"},
        {19, ""}, {TokenString, ""},    {20, ""}};
    EXPECT_EQ(Tokens, Expected);
}

} // namespace
} // namespace zemfa
