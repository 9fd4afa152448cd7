// Form files: the text form read into a tree and written back in the same layout, the
// binary form against bytes assembled by hand, exact round trips text -> binary -> text
// and binary -> text -> binary over a table of values of every kind, the resource
// wrapper with its size field, and clear errors for damaged input.
#include "rtl/FormFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zemfa {
namespace {

// Test texts are written with "\n"; form files end lines with CR LF.
String Crlf(std::string_view Text) {
    // Puts a CR before each LF without looking at what precedes it, so the input must hold bare
    // LFs; a CR LF would come out with two CRs.
    String Result;
    for (char C : Text) {
        if (C == '\n') Result += '\r';
        Result += C;
    }
    return Result;
}

// Returns a reference into Props, which must outlive it. An absent name throws and so ends the
// test, as there is no property to refer to.
const TFormProperty& Prop(const std::vector<TFormProperty>& Props, std::string_view Name) {
    for (const TFormProperty& P : Props)
        if (P.Name == Name) return P;
    throw std::runtime_error("no property " + String(Name));
}

// Sets the kind alone and leaves the other fields at their defaults. That is a complete value for
// kinds without data, such as vaNil and vaNull; the helpers below add the one field their kind
// uses.
TFormValue Typed(TValueType Type) {
    TFormValue Value;
    Value.Type = Type;
    return Value;
}
// The number is held as long double whatever the kind, so callers pass a value already rounded to
// the kind's precision: 0.1f for vaSingle, not 0.1L, which would not compare equal after a round
// trip.
TFormValue Float(TValueType Type, long double Number) {
    TFormValue Value = Typed(Type);
    Value.Float = Number;
    return Value;
}
// Serves both kinds that keep raw bytes in Str, vaUTF8String and vaBinary. Data with a zero byte
// needs an explicit length, since a plain literal would end there.
TFormValue Bytes(TValueType Type, std::string_view Data) {
    TFormValue Value = Typed(Type);
    Value.Str = String(Data);
    return Value;
}
// Takes UTF-16 code units rather than characters, so a lone surrogate can be given too.
TFormValue Wide(std::u16string_view Units) {
    TFormValue Value = Typed(TValueType::vaWString);
    Value.WStr = WideString(Units);
    return Value;
}
// Scaled counts ten-thousandths: 123456 stands for 12.3456.
TFormValue Currency(int64_t Scaled) {
    TFormValue Value = Typed(TValueType::vaCurrency);
    Value.Int = Scaled;
    return Value;
}
TFormValue List(std::vector<TFormValue> Items) {
    TFormValue Value = Typed(TValueType::vaList);
    Value.List = std::move(Items);
    return Value;
}
TFormValue Set(std::vector<String> Names) {
    TFormValue Value = Typed(TValueType::vaSet);
    Value.Set = std::move(Names);
    return Value;
}
TFormValue Collection(std::vector<TFormItem> Items) {
    TFormValue Value = Typed(TValueType::vaCollection);
    Value.Items = std::move(Items);
    return Value;
}

// Every value kind, nested objects, a collection, a multi-line string and the three
// keywords, in the layout the writer gives.
const String SampleText = Crlf(R"(inherited Form1: TForm1
  Left = 192
  Top = -8
  Height = 100000
  Big = 5000000000
  Ratio = 0.1
  Whole = 2.0
  Tiny = 1.5E-300
  Scale = 0.25s
  Born = 45000.5d
  Price = 12.3456c
  Caption = 'Customer''s list'
  Hint = 'Caf'#233
  Title = 'Gr'#0252'n'
  Note = 'Grün'
  Accent = #0065'BC'
  Lines.Text =
    'first'#13#10 +
    'second'
  Items.Strings = (
    'a'
    'b')
  Empty = ()
  Anchors = [akLeft, akTop]
  NoAnchors = []
  Color = clBtnFace
  Database = Form2.Database1
  Enabled = False
  Visible = True
  Link = nil
  Nothing = Null
  Data = {
    0001FF}
  NoData = {}
  Columns = <
    item
      FieldName = 'ID'
      Width = 40
    end
    item [3]
    end>
  NoColumns = <>
  Nested = (
    1
    (
      'x'
      2.5)
    <
      item
      end>)
  object Panel1: TPanel
    Align = alTop
    inline Frame1: TFrame1 [2]
      Tag = 1
    end
  end
  object TTimer
  end
end
)");

TEST(FormFilesTest, TheTextFormReadsIntoTheTree) {
    TFormObject Form = ReadFormText(SampleText);
    EXPECT_EQ(Form.Keyword, TFormKeyword::fkInherited);
    EXPECT_EQ(Form.Name, "Form1");
    EXPECT_EQ(Form.ClassName, "TForm1");
    const auto& P = Form.Props;

    // The reader picks the smallest integer type that holds the number: -8 fits 8 bits, 192 passes
    // 127 and takes 16, 100000 takes 32 and 5000000000 takes 64.
    EXPECT_EQ(Prop(P, "Top").Value, TFormValue::Integer(-8));
    EXPECT_EQ(Prop(P, "Top").Value.Type, TValueType::vaInt8);
    EXPECT_EQ(Prop(P, "Left").Value.Type, TValueType::vaInt16);
    EXPECT_EQ(Prop(P, "Height").Value.Type, TValueType::vaInt32);
    EXPECT_EQ(Prop(P, "Big").Value.Type, TValueType::vaInt64);
    // A number with a fraction and no suffix is extended; the suffixes s, d and c in the sample
    // select single, date and currency. The expected values are rounded to those types, hence 0.1L
    // here and 0.25f below.
    EXPECT_EQ(Prop(P, "Ratio").Value, Float(TValueType::vaExtended, 0.1L));
    EXPECT_EQ(Prop(P, "Whole").Value, Float(TValueType::vaExtended, 2));
    EXPECT_EQ(Prop(P, "Scale").Value, Float(TValueType::vaSingle, 0.25f));
    EXPECT_EQ(Prop(P, "Born").Value, Float(TValueType::vaDate, 45000.5));
    EXPECT_EQ(Prop(P, "Price").Value, Currency(123456));

    EXPECT_EQ(Prop(P, "Caption").Value, TFormValue::String8("Customer's list"));
    EXPECT_EQ(Prop(P, "Hint").Value, TFormValue::String8("Caf\xE9"));
    // The spelling decides the string kind. A three-digit code as in #233 is an 8-bit character, a
    // four-digit one as in #0252 makes the whole string wide, and a raw non-ASCII letter between
    // quotes makes it UTF-8. So #0065'BC' is wide although it is just ABC.
    EXPECT_EQ(Prop(P, "Title").Value, Wide(u"Gr\u00FCn"));
    EXPECT_EQ(Prop(P, "Note").Value, Bytes(TValueType::vaUTF8String, "Gr\xC3\xBCn"));
    EXPECT_EQ(Prop(P, "Accent").Value, Wide(u"ABC"));
    EXPECT_EQ(Prop(P, "Lines.Text").Value, TFormValue::String8("first\r\nsecond"));

    EXPECT_EQ(Prop(P, "Items.Strings").Value,
              List({TFormValue::String8("a"), TFormValue::String8("b")}));
    EXPECT_EQ(Prop(P, "Anchors").Value, Set({"akLeft", "akTop"}));
    EXPECT_EQ(Prop(P, "NoAnchors").Value, Set({}));
    EXPECT_EQ(Prop(P, "Database").Value, TFormValue::Ident("Form2.Database1"));
    EXPECT_EQ(Prop(P, "Enabled").Value, TFormValue::Boolean(false));
    EXPECT_EQ(Prop(P, "Link").Value.Type, TValueType::vaNil);
    EXPECT_EQ(Prop(P, "Nothing").Value.Type, TValueType::vaNull);
    // The length 3 is needed because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(Prop(P, "Data").Value, Bytes(TValueType::vaBinary, String("\x00\x01\xFF", 3)));

    const TFormValue& Columns = Prop(P, "Columns").Value;
    ASSERT_EQ(Columns.Items.size(), 2u);
    // An item without brackets has no index at all, which differs from index 0; the writer needs
    // this to leave the brackets out again.
    EXPECT_FALSE(Columns.Items[0].Index);
    EXPECT_EQ(Prop(Columns.Items[0].Props, "Width").Value, TFormValue::Integer(40));
    EXPECT_EQ(Columns.Items[1].Index, 3);
    EXPECT_TRUE(Columns.Items[1].Props.empty());
    EXPECT_EQ(Prop(P, "Nested").Value.List[2].Type, TValueType::vaCollection);

    ASSERT_EQ(Form.Children.size(), 2u);
    const TFormObject& Frame = Form.Children[0].Children.at(0);
    EXPECT_EQ(Frame.Keyword, TFormKeyword::fkInline);
    EXPECT_EQ(Frame.Position, 2);
    // With a single name and no colon, as in "object TTimer", that name is the class and the
    // object itself stays unnamed.
    EXPECT_EQ(Form.Children[1].Name, "");
    EXPECT_EQ(Form.Children[1].ClassName, "TTimer");
}

TEST(FormFilesTest, TheWriterGivesTheTextBackAndBinaryRoundTripsAreIdentities) {
    TFormObject Form = ReadFormText(SampleText);
    // This holds because the sample is already in the writer's own layout; a text laid out
    // differently would read into the same tree but not come back byte for byte.
    EXPECT_EQ(WriteFormText(Form), SampleText);
    String Binary = ObjectTextToBinary(SampleText);
    EXPECT_EQ(ReadFormBinary(Binary), Form);
    EXPECT_EQ(ObjectBinaryToText(Binary), SampleText);
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(Binary)), Binary);
}

// Hand-written layouts: LF or CR LF, tabs, keywords in any case, and names that are
// keywords elsewhere used as property names.
TEST(FormFilesTest, TheReaderTakesAnyLayout) {
    TFormObject Form = ReadFormText("OBJECT Form1 : TForm1\n\tItem = 1\n  End = 'e'\n"
                                    "Object=2 inherited\tChild:TChild End\nend");
    // The "=" that follows decides: "End = 'e'" is a property, while the "End" after TChild closes
    // the child. A reader that took keywords first would close the form too early.
    ASSERT_EQ(Form.Props.size(), 3u);
    EXPECT_EQ(Form.Props[0].Name, "Item");
    EXPECT_EQ(Form.Props[1].Name, "End");
    EXPECT_EQ(Form.Props[2].Value, TFormValue::Integer(2));
    ASSERT_EQ(Form.Children.size(), 1u);
    EXPECT_EQ(Form.Children[0].Keyword, TFormKeyword::fkInherited);
    // A string joined with "+" over several lines, codes and quoted parts mixed.
    TFormObject Joined = ReadFormText("object A: TA\n P = 'a' +\n   #13#10'b'+'c'\nend\n");
    // Neighbouring codes and quoted parts join without a "+"; the "+" is what carries the string
    // over to the next line.
    EXPECT_EQ(Joined.Props[0].Value, TFormValue::String8("a\r\nbc"));
}

// The binary form of a small object, byte by byte: flags with a child position, integers
// in their smallest type, an extended, strings, a set and a collection with an index.
TEST(FormFilesTest, TheBinaryFormMatchesBytesAssembledByHand) {
    // After the signature, 0xF3 is the flag prefix 0xF0 with bit 1 for inherited and bit 2 for a
    // position, which follows as the 8-bit integer 5. Names carry a length byte, and numbers are
    // stored low byte first: 2C 01 is 300. The last two zeros end the properties and the children.
    // Some literals are split because a hex escape swallows following hex digits: "\x05Form1"
    // would take the F into the escape.
    const char Raw[] = "TPF0"
                       "\xF3\x02\x05"
                       "\x06TForm1\x05"
                       "Form1"
                       "\x04Left\x02\xC0"
                       "\x05Width\x03\x2C\x01"
                       "\x03"
                       "Big\x13\x00\xF2\x05\x2A\x01\x00\x00\x00"
                       "\x05Ratio\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F"
                       "\x07"
                       "Caption\x06\x02Hi"
                       "\x04Wide\x12\x01\x00\x00\x00\xE9\x00"
                       "\x03Set\x0B\x06"
                       "akLeft\x05"
                       "akTop\x00"
                       "\x04"
                       "Cols\x0E\x02\x03\x01\x05Width\x02\x28\x00\x00"
                       "\x00"
                       "\x00";
    // The length drops the terminator that the compiler appends but keeps the zeros written in the
    // data, which a conversion from a plain char pointer would cut at.
    const String Stream(Raw, sizeof(Raw) - 1);
    TFormObject Form = ReadFormBinary(Stream);
    EXPECT_EQ(Form.Keyword, TFormKeyword::fkInherited);
    EXPECT_EQ(Form.Position, 5);
    EXPECT_EQ(Form.Name, "Form1");
    ASSERT_EQ(Form.Props.size(), 8u);
    EXPECT_EQ(Prop(Form.Props, "Left").Value, TFormValue::Integer(-64));
    EXPECT_EQ(Prop(Form.Props, "Width").Value, TFormValue::Integer(300));
    EXPECT_EQ(Prop(Form.Props, "Big").Value, TFormValue::Integer(5000000000));
    // An extended has ten bytes: a 64-bit mantissa with its leading bit stored, here C0 at the top
    // for binary 1.1, then the biased exponent 3FFF for 2^0, which gives 1.5.
    EXPECT_EQ(Prop(Form.Props, "Ratio").Value, Float(TValueType::vaExtended, 1.5L));
    EXPECT_EQ(Prop(Form.Props, "Wide").Value, Wide(u"\u00E9"));
    EXPECT_EQ(Prop(Form.Props, "Cols").Value.Items.at(0).Index, 3);
    // Byte equality also proves that the writer picks the same smallest integer types and the same
    // string kinds as the hand-made data.
    EXPECT_EQ(WriteFormBinary(Form), Stream);
    EXPECT_EQ(ObjectBinaryToText(Stream), Crlf(R"(inherited Form1: TForm1 [5]
  Left = -64
  Width = 300
  Big = 5000000000
  Ratio = 1.5
  Caption = 'Hi'
  Wide = #0233
  Set = [akLeft, akTop]
  Cols = <
    item [3]
      Width = 40
    end>
end
)"));
}

// A frame that the ancestor form holds already carries both flags; the text keeps them.
TEST(FormFilesTest, AnInheritedFrameKeepsBothFlags) {
    // 0xF5 is the prefix with bit 1 for inherited and bit 4 for inline. The zero after Form2 ends
    // its properties; of the last three, two close the frame's properties and children and one
    // closes the form's children.
    const char Raw[] = "TPF0\x06TForm2\x05"
                       "Form2\x00"
                       "\xF5\x07TFrame1\x06"
                       "Frame1\x00\x00\x00";
    const String Stream(Raw, sizeof(Raw) - 1);
    TFormObject Form = ReadFormBinary(Stream);
    ASSERT_EQ(Form.Children.size(), 1u);
    EXPECT_EQ(Form.Children[0].Keyword, TFormKeyword::fkInlineInherited);
    String Text = ObjectBinaryToText(Stream);
    // The second space after "inline" is deliberate: it is how the text records the inherited
    // flag. With one space the frame reads back as plain fkInline, as the last check shows, so
    // tidying the spacing would lose the flag.
    EXPECT_EQ(Text, Crlf("object Form2: TForm2\n  inline  Frame1: TFrame1\n  end\nend\n"));
    EXPECT_EQ(ObjectTextToBinary(Text), Stream);
    EXPECT_EQ(ReadFormText("object A: TA inline Frame1: TFrame1 end end").Children[0].Keyword,
              TFormKeyword::fkInline);
}

// Wraps one value in the smallest valid form, a root with a name, a class and the single property
// "Value", so a failure points at that value.
TFormObject Holding(const TFormValue& Value) {
    TFormObject Form;
    Form.Name = "Form1";
    Form.ClassName = "TForm1";
    Form.Props.push_back({"Value", Value});
    return Form;
}

// Pairs each value with a label for the failure trace. The values sit where a format changes or
// could lose something: type limits, empty values, control characters, invalid encodings and
// nesting.
std::vector<std::pair<const char*, TFormValue>> ValueCases() {
    // Holds zero, the quote, CR, LF and the bytes above 127, so each way of writing a character is
    // used, in strings as well as in binary data.
    String AllBytes;
    for (int Byte = 0; Byte < 256; ++Byte)
        AllBytes += char(Byte);
    // Thirty lines of over 20 bytes pass the 255 bytes a one-byte length can count, and the line
    // breaks make the text writer split the string.
    String LongLines;
    for (int Line = 0; Line < 30; ++Line)
        LongLines += "line " + std::to_string(Line) + " of a long text\r\n";
    // Every third unit is a non-ASCII letter, so the text keeps switching between codes and quoted
    // runs, over more than 255 units.
    WideString LongWide;
    for (int Index = 0; Index < 300; ++Index)
        LongWide += char16_t(Index % 3 == 0 ? u'\u00E9' : u'a' + Index % 26);
    TFormItem Indexed{7, {{"Caption", TFormValue::String8("x")}}};
    TFormItem Plain{std::nullopt, {{"Width", TFormValue::Integer(-1)}}};
    TFormItem Empty{std::nullopt, {}};
    using L = std::numeric_limits<long double>;
    using D = std::numeric_limits<double>;
    using F = std::numeric_limits<float>;
    // The integers stand on both sides of the type changes: 127 is the last 8-bit value and 128
    // needs 16 bits, 32768 needs 32, 2147483648 needs 64. The lone surrogate and the bad UTF-8
    // bytes have no valid character to stand for them, yet must come back unchanged.
    return {
        {"int8 low", TFormValue::Integer(-128)},
        {"int8 high", TFormValue::Integer(127)},
        {"int16", TFormValue::Integer(128)},
        {"int16 low", TFormValue::Integer(-32768)},
        {"int32", TFormValue::Integer(32768)},
        {"int32 high", TFormValue::Integer(2147483647)},
        {"int64", TFormValue::Integer(2147483648)},
        {"int64 low", TFormValue::Integer(std::numeric_limits<int64_t>::min())},
        {"int64 high", TFormValue::Integer(std::numeric_limits<int64_t>::max())},
        {"extended tenth", Float(TValueType::vaExtended, 0.1L)},
        {"extended third", Float(TValueType::vaExtended, 1.0L / 3)},
        {"extended huge", Float(TValueType::vaExtended, L::max())},
        {"extended denormal", Float(TValueType::vaExtended, L::denorm_min())},
        {"extended minus zero", Float(TValueType::vaExtended, -0.0L)},
        {"extended whole", Float(TValueType::vaExtended, -12345678901234567890.0L)},
        {"single", Float(TValueType::vaSingle, 0.1f)},
        {"single max", Float(TValueType::vaSingle, F::max())},
        {"single denormal", Float(TValueType::vaSingle, F::denorm_min())},
        {"date", Float(TValueType::vaDate, 45291.999988425923)},
        {"date before 1899", Float(TValueType::vaDate, -693593.25)},
        {"date denormal", Float(TValueType::vaDate, D::denorm_min())},
        {"currency", Currency(-123456789)},
        {"currency whole", Currency(50000)},
        {"currency low", Currency(std::numeric_limits<int64_t>::min())},
        {"currency high", Currency(std::numeric_limits<int64_t>::max())},
        {"string empty", TFormValue::String8("")},
        {"string quotes", TFormValue::String8("it's 'quoted'")},
        {"string every byte", TFormValue::String8(AllBytes)},
        {"long string", TFormValue::String8(String(300, 'x'))},
        {"string lines", TFormValue::String8(LongLines)},
        {"wide latin", Wide(u"caf\u00E9")},
        {"wide euro", Wide(u"\u20AC 5")},
        {"wide surrogates", Wide(u"\U0001F600!")},
        {"wide lone surrogate", Wide(std::u16string(1, char16_t(0xD800)))},
        {"wide ascii", Wide(u"abc")},
        {"wide control", Wide(u"\r\n")},
        {"wide long", Wide(LongWide)},
        {"utf8", Bytes(TValueType::vaUTF8String, "Gr\xC3\xBC\xC3\x9F"
                                                 "e")},
        {"utf8 cjk", Bytes(TValueType::vaUTF8String, "\xE6\x97\xA5\xE6\x9C\xAC\n")},
        {"utf8 bad bytes", Bytes(TValueType::vaUTF8String, "a\xFF\xC3(\x80")},
        {"ident", TFormValue::Ident("clBtnFace")},
        {"ident dotted", TFormValue::Ident("Form2.Database1")},
        {"true", TFormValue::Boolean(true)},
        {"false", TFormValue::Boolean(false)},
        {"nil", Typed(TValueType::vaNil)},
        {"null", Typed(TValueType::vaNull)},
        {"binary empty", Bytes(TValueType::vaBinary, "")},
        {"binary every byte", Bytes(TValueType::vaBinary, AllBytes)},
        {"set empty", Set({})},
        {"set", Set({"fsBold", "fsItalic", "fsUnderline"})},
        {"list empty", List({})},
        {"list nested",
         List({TFormValue::Integer(1), List({Wide(u"\u00E9"), List({})}), Collection({Plain})})},
        {"collection empty", Collection({})},
        {"collection", Collection({Indexed, Plain, Empty})},
    };
}

TEST(FormFilesTest, EveryValueKindRoundTripsExactly) {
    for (const auto& [Name, Value] : ValueCases()) {
        SCOPED_TRACE(Name);
        TFormObject Form = Holding(Value);
        String Binary = WriteFormBinary(Form);
        // Trees and bytes are both compared because either can miss a change. In an ordinary
        // floating comparison minus zero equals zero, for example, while their bytes differ.
        EXPECT_EQ(ReadFormBinary(Binary), Form);
        String Text = ObjectBinaryToText(Binary);
        EXPECT_EQ(ReadFormText(Text), Form) << Text;
        EXPECT_EQ(ObjectTextToBinary(Text), Binary) << Text;
        EXPECT_EQ(ObjectBinaryToText(ObjectTextToBinary(Text)), Text);
    }
}

TEST(FormFilesTest, ValuesHaveTheirTextForms) {
    // Each form has to read back as the same kind. An extended 1 needs ".0" or it would be an
    // integer, while 45000d is marked by its suffix. The wide "ab" has no character that needs a
    // code, so its first letter is written as the four-digit #0097 to mark the string as wide.
    // Numbers use the shortest digits for their type: 0.1f gives 0.1s.
    const std::pair<TFormValue, const char*> Cases[] = {
        {Float(TValueType::vaExtended, 1), "1.0"},
        {Float(TValueType::vaExtended, 1e300L), "1E+300"},
        {Float(TValueType::vaSingle, 0.1f), "0.1s"},
        {Float(TValueType::vaDate, 45000), "45000d"},
        {Currency(-5), "-0.0005c"},
        {Currency(120000), "12c"},
        {TFormValue::String8("a\tb"), "'a'#9'b'"},
        {TFormValue::String8("\xE9"), "#233"},
        {Wide(u"\u00E9t\u00E9"), "#0233't'#0233"},
        {Wide(u"\u20AC"), "#8364"},
        {Wide(u"ab"), "#0097'b'"},
        {Bytes(TValueType::vaUTF8String, "\xC3\xA9t\xC3\xA9\r"), "'\xC3\xA9t\xC3\xA9'#13"},
    };
    for (const auto& [Value, Text] : Cases) {
        String Written = WriteFormText(Holding(Value));
        EXPECT_EQ(Written, Crlf("object Form1: TForm1\n  Value = " + String(Text) + "\nend\n"));
    }
    // A long string is cut into parts of 64 characters joined by "+".
    String Written = WriteFormText(Holding(TFormValue::String8(String(100, 'a'))));
    // 100 characters make parts of 64 and 36. A string in several parts starts on its own line,
    // indented two more than the property.
    EXPECT_EQ(Written, Crlf("object Form1: TForm1\n  Value =\n    '" + String(64, 'a') +
                            "' +\n    '" + String(36, 'a') + "'\nend\n"));
}

// The text cannot tell these apart from 8-bit strings; they come back as such.
TEST(FormFilesTest, StringsTheTextCannotMarkBecome8Bit) {
    // The empty wide string has no character to write as a four-digit code, and the UTF-8 texts
    // contain no byte above 127, so nothing in the output shows their kind.
    for (const TFormValue& Value :
         {Wide(u""), Bytes(TValueType::vaUTF8String, ""), Bytes(TValueType::vaUTF8String, "ab")}) {
        TFormObject Back = ReadFormText(WriteFormText(Holding(Value)));
        // Wide fills WStr and leaves Str empty, so Value.Str is the right expected text for all
        // three values.
        EXPECT_EQ(Back.Props[0].Value, TFormValue::String8(Value.Str));
    }
}

TEST(FormFilesTest, TheResourceWrapperCarriesTheRealSize) {
    String Binary = ObjectTextToBinary(SampleText);
    String File = WriteFormResource({"TFORM1", FormResourceFlags, Binary});
    uint32_t Size = uint32_t(Binary.size());
    // The header is FF 0A 00, the name with its closing zero, and the flags 0x1030 low byte first:
    // 3 + 6 + 1 + 2 = 12 bytes. The length is given because of the zeros inside.
    String Header = String("\xFF\x0A\x00TFORM1\x00\x30\x10", 12);
    // Appends the size as four bytes, lowest first. It counts the form data alone, without the
    // header.
    for (int Shift = 0; Shift < 32; Shift += 8)
        Header += char(uint8_t(Size >> Shift));
    EXPECT_EQ(File.substr(0, Header.size()), Header);
    EXPECT_EQ(File.size(), Header.size() + Binary.size());
    EXPECT_TRUE(IsFormResource(File));
    EXPECT_FALSE(IsFormResource(SampleText));
    EXPECT_FALSE(IsFormResource(Binary));

    TFormResource Back = ReadFormResource(File);
    EXPECT_EQ(Back.Name, "TFORM1");
    EXPECT_EQ(Back.Flags, FormResourceFlags);
    EXPECT_EQ(Back.Data, Binary);
    EXPECT_EQ(WriteFormResource(Back), File);

    // Other flags are kept as read.
    String Other = File;
    // Offset 10 is the low byte of the flags, after 3 bytes of mark, 6 of name and 1 zero, so
    // 0x1030 becomes 0x1010.
    Other[10] = '\x10';
    EXPECT_EQ(ReadFormResource(Other).Flags, 0x1010);
    EXPECT_EQ(WriteFormResource(ReadFormResource(Other)), Other);
}

// Passes if Call throws an E whose message contains Part; Case merely labels a failure. An
// exception of another type is not caught here and fails the test through the framework. E must
// offer Message(), and has to be named explicitly as it cannot be deduced.
template <class E, class F> void ExpectError(F&& Call, const String& Part, const char* Case) {
    try {
        Call();
        ADD_FAILURE() << Case << ": no exception";
    } catch (const E& Error) {
        EXPECT_NE(Error.Message().find(Part), String::npos) << Case << ": " << Error.Message();
    }
}

TEST(FormFilesTest, BadTextGivesAClearErrorWithTheLine) {
    const struct {
        String Text;
        const char* Message;
    } Cases[] = {
        {"object Form1: TForm1\n  Left = 1\n", "line 3: \"end\" expected"},
        {"object Form1: TForm1\n  Caption = 'abc\nend\n", "line 2: unterminated string"},
        {"object A: TA\n  Data = {0G}\nend", "line 2: a pair of hexadecimal digits"},
        {"object A: TA\n  Data = {012}\nend", "a pair of hexadecimal digits"},
        {"object A: TA\n  X = 99999999999999999999\nend", "integer 99999999999999999999 is out"},
        {"object A: TA\n  X = 1E99999\nend", "out of range"},
        {"object A: TA\nend\nend", "line 3: text after the last"},
        {"thing A: TA\nend", "line 1: \"object\", \"inherited\" or \"inline\" expected"},
        {"object A: TA\n  P = 1.23456c\nend", "more than four decimals"},
        {"object A: TA\n  P = #\nend", "character code expected"},
        {"object A: TA\n  P = #1114112\nend", "character code expected"},
        {"object A: TA\n  P 1\nend", "\"=\" expected"},
        {"object A: TA\n  P = [a b]\nend", "\"]\" expected"},
        {"object A: TA\n  P = ;\nend", "unexpected character"},
        {"object A: TA\n  P = (1 2\nend", "a value expected"},
        {"object A: TA\n  P = <x>\nend", "\"item\" or \">\" expected"},
        {"object A: TA [x]\nend", "digits expected"},
        {"object A: TA\n  P = " + String(1000, '(') + "\nend", "nesting too deep"},
        {"", "a name expected"},
    };
    for (const auto& Case : Cases)
        ExpectError<EParserError>([&] { ReadFormText(Crlf(Case.Text)); }, Case.Message,
                                  Case.Text.c_str());
}

TEST(FormFilesTest, BadBinaryGivesAClearErrorWithTheOffset) {
    // The 17 bytes are the signature (4), the class name (1 + 6) and the object name (1 + 5). What
    // a case appends therefore starts at offset 17, where the properties begin: in "\x01P\x30" the
    // type byte is at 19, and 0x30 is reported as 48.
    const String Head("TPF0\x06TForm1\x05"
                      "Form1",
                      17);
    const struct {
        String Data;
        const char* Message;
    } Cases[] = {
        {"TPF1" + Head.substr(4) + String(2, '\0'), "offset 0: the stream does not start"},
        {Head, "offset 17: unexpected end of data"},
        {Head + String("\x01P\x30", 3), "offset 19: unknown value type 48"},
        {Head + String("\x01P\x0C\xFF\xFF\xFF\xFF", 7), "negative length"},
        {Head + String("\x01P\x06\x09"
                       "abc",
                       7),
         "unexpected end of data"},
        {Head + String("\x01P\x0E\x05", 4), "a collection item was expected"},
        {Head + String("\x01P", 2) + String(1000, '\x01'), "nesting too deep"},
        {Head + String(2, '\0') + "x", "offset 19: bytes follow the root object"},
        {String("TPF0\xF8\x00\x00", 7), "unknown object flags"},
        {String("TPF0\xF2\x06\x00", 7), "an integer was expected"},
        {String("TPF0\x00\x00\x00\x00", 8), "an object without a class name"},
    };
    for (const auto& Case : Cases)
        ExpectError<EReadError>([&] { ReadFormBinary(Case.Data); }, Case.Message, Case.Message);

    String Good = WriteFormResource({"F", FormResourceFlags, ObjectTextToBinary(SampleText)});
    // The size field must match the data exactly, so one byte too few and one byte too many are
    // both refused.
    ExpectError<EReadError>([&] { ReadFormResource(Good.substr(0, Good.size() - 1)); },
                            "the size field says", "short data");
    ExpectError<EReadError>([&] { ReadFormResource(Good + "x"); }, "the size field says",
                            "long data");
    // The name runs to the end of the input without its closing zero.
    ExpectError<EReadError>([&] { ReadFormResource(String("\xFF\x0A\x00NAME", 7)); }, "cut short",
                            "no name end");
    ExpectError<EReadError>([&] { ReadFormResource("TPF0"); }, "does not start with FF 0A 00",
                            "no header");
}

// Damaged files: every cut and every changed byte of a sample gives the reader's own
// error or a tree, never a read outside the input (the sanitizer build checks that).
TEST(FormFilesTest, DamagedInputOnlyEverGivesTheReadersError) {
    const String Binary = ObjectTextToBinary(SampleText);
    // A proper prefix can never be a whole form, because the last byte is the zero that ends the
    // root's children.
    for (size_t Cut = 0; Cut < Binary.size(); ++Cut)
        EXPECT_THROW(ReadFormBinary(Binary.substr(0, Cut)), EReadError) << Cut;
    // Starting at 4 leaves the signature intact, so the damage reaches the code behind that check
    // instead of being turned away at once.
    for (size_t Index = 4; Index < Binary.size(); ++Index)
        for (uint8_t Byte : {0x00, 0x01, 0x7F, 0x80, 0xF5, 0xFF}) {
            String Damaged = Binary;
            Damaged[Index] = char(Byte);
            // A changed byte may still give a valid tree, for instance inside a string, so
            // returning normally is accepted. Any exception other than EReadError leaves the loop
            // and fails the test.
            try {
                ReadFormBinary(Damaged);
            } catch (const EReadError&) {
            }
        }
    // The bound leaves the final "end" incomplete in every cut. A text that lacks just its last CR
    // LF is complete and parses, so longer cuts would not throw.
    for (size_t Cut = 0; Cut + 3 < SampleText.size(); ++Cut)
        EXPECT_THROW(ReadFormText(SampleText.substr(0, Cut)), EParserError) << Cut;
}

TEST(FormFilesTest, TreesTheFormsCannotHoldAreRefused) {
    // The factory picks the kind for an empty string, with a one-byte length. Putting 300
    // characters in afterwards leaves that kind in place, a mismatch the factory itself would not
    // produce.
    TFormValue Short = TFormValue::String8("");
    Short.Str = String(300, 'x');
    TFormValue Narrow = TFormValue::Integer(1);
    // In the same way the kind stays vaInt8, chosen for 1, while the number no longer fits it.
    Narrow.Int = 300;
    // A Null item would write the same zero byte that ends a list, cutting the list short on
    // reading. 1e39 is above the single maximum of about 3.4e38.
    const std::pair<TFormValue, const char*> BinaryCases[] = {
        {Short, "longer than 255 bytes"},
        {Narrow, "the integer 300 does not fit"},
        {List({Typed(TValueType::vaNull)}), "a Null item in a list"},
        {Float(TValueType::vaSingle, 1e39L), "a float beyond its type"},
    };
    // The init capture gives the lambda an ordinary reference; C++17 does not allow capturing a
    // structured binding by name.
    for (const auto& [Value, Message] : BinaryCases)
        ExpectError<EWriteError>([&V = Value] { WriteFormBinary(Holding(V)); }, Message, Message);

    // These values would not read back as what they are: "True" would become a boolean and "two
    // words" two tokens. A dot is allowed in an identifier value such as Form2.Database1, but not
    // in a set element.
    const std::pair<TFormValue, const char*> TextCases[] = {
        {Float(TValueType::vaExtended, std::numeric_limits<long double>::quiet_NaN()),
         "not a finite number"},
        {Float(TValueType::vaDate, std::numeric_limits<double>::infinity()), "not a finite number"},
        {TFormValue::Ident("True"), "the identifier 'True'"},
        {TFormValue::Ident("two words"), "the identifier 'two words'"},
        {Set({"a.b"}), "the set element 'a.b'"},
    };
    for (const auto& [Value, Message] : TextCases)
        ExpectError<EWriteError>([&V = Value] { WriteFormText(Holding(V)); }, Message, Message);

    TFormObject Nameless = Holding(TFormValue::Integer(1));
    // Both writers must refuse this, since the class name is what an object cannot do without; the
    // object name may be empty.
    Nameless.ClassName = "";
    ExpectError<EWriteError>([&] { WriteFormBinary(Nameless); }, "without a class name", "binary");
    ExpectError<EWriteError>([&] { WriteFormText(Nameless); }, "the class name ''", "text");
}

} // namespace
} // namespace zemfa
