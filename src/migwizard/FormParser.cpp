/*
 * Parses the text of one form object with a rule grammar and writes it back with rewritten
 * properties. While the base parser tries alternatives, rule matches are captured into the parse
 * state and into two lists, properties and nested objects; restoring a saved state cuts both lists
 * back to the counts stored in it. Property values pass through the rewrite rules as they are
 * captured, so the new class name must be set before parsing. MakeObject then settles the
 * collected properties and builds the new text, and it gives an empty string if no object was
 * captured.
 */
#include "migwizard/FormParser.h"

#include "migwizard/FileUtils.h"
#include "migwizard/FormParserRules.h"

#include <algorithm>
#include <typeinfo>

namespace zemfa {

namespace {

const char* const FormLineBreak = "\r\n";

// These are the same four characters GetCharSet gives for <*delim>. The two must stay equal, or
// trimming would leave blanks that the grammar has consumed.
bool IsFormDelimiter(char C) {
    return C == '\t' || C == '\n' || C == '\r' || C == ' ';
}

// Source of text stamps: distinct for every text set anywhere in the thread.
uint64_t NextTextStamp() {
    // Each thread counts from 1 on its own, so equal stamps mean equal texts only within one
    // thread. States must not be assigned across threads.
    static thread_local uint64_t Stamp = 0;
    return ++Stamp;
}

} // namespace

// ---- TFormParseState ----

void TFormParseState::SetTypeName(std::string_view Value) {
    // One stamp covers all five strings of the state, so each setter has to renew it; otherwise
    // Assign would take the changed text for the old one and not copy it.
    FTypeName = Value;
    FTextStamp = NextTextStamp();
}

void TFormParseState::SetCurPropName(std::string_view Value) {
    FCurPropName = Value;
    FTextStamp = NextTextStamp();
}

void TFormParseState::SetObjKeyWord(std::string_view Value) {
    FObjKeyWord = Value;
    FTextStamp = NextTextStamp();
}

void TFormParseState::SetName(std::string_view Value) {
    FName = Value;
    FTextStamp = NextTextStamp();
}

void TFormParseState::SetObjOrder(std::string_view Value) {
    FObjOrder = Value;
    FTextStamp = NextTextStamp();
}

// Restores a state when the parser backs out of an alternative, and takes the parser's capture
// lists back with it. The strings are the costly part and are copied only when the stamps differ.
void TFormParseState::Assign(const TParseState& Source) {
    TParseState::Assign(Source);
    // Assign runs for every alternative tried: the exact type is checked first.
    const auto* From = typeid(Source) == typeid(TFormParseState)
                           ? static_cast<const TFormParseState*>(&Source)
                           : dynamic_cast<const TFormParseState*>(&Source);
    if (From == nullptr)
        throw EAssertionFailed("Assertion failure: the source is no form parse state (FormParser)");
    FPropCount = From->FPropCount;
    FStartPos = From->FStartPos;
    if (FTextStamp != From->FTextStamp) {
        FTypeName = From->FTypeName;
        FCurPropName = From->FCurPropName;
        FObjKeyWord = From->FObjKeyWord;
        FName = From->FName;
        FObjOrder = From->FObjOrder;
        FTextStamp = From->FTextStamp;
    }
    FNestedObject = From->FNestedObject;
    FObjectCount = From->FObjectCount;
    FObjectPos = From->FObjectPos;
    if (FFormParser == nullptr) FFormParser = dynamic_cast<TFormParser*>(&Parser());
    // With a stored count of 3 and two properties added since by a failed alternative, the list is
    // cut from 5 back to 3. Without this, properties of rejected matches would end up in the
    // object.
    if (FFormParser != nullptr) FFormParser->TruncateCaptures(FPropCount, FObjectCount);
}

// Clears the state only; the lists belong to the parser, so callers pair this with ResetProps.
void TFormParseState::Reset() {
    FObjKeyWord.clear();
    FName.clear();
    FObjOrder.clear();
    FTypeName.clear();
    FCurPropName.clear();
    FTextStamp = NextTextStamp();
    FStartPos = -1;
    FPropCount = 0;
    // The counts must match the emptied lists, or a later restore would keep entries.
    FNestedObject = 0;
    FObjectCount = 0;
    FObjectPos = -1;
}

// ---- TFormParser ----

const std::vector<String>& TFormParser::FormGrammar() {
    // Each entry is a rule name, "-" and its alternatives separated by "|". A trailing "|" adds an
    // empty alternative, which is how <empty_delim> accepts both "A=1" and "A = 1". Rules that are
    // captured are found by name in ResolveCaptureRules, so renaming one here silently ends its
    // capture.
    static const std::vector<String> Rules{
        "<obj_header>-<keyword><*delim><obj_name><empty_delim>:<empty_delim><obj_type>",
        "<obj_name>-<name>",
        // An inherited form gives a child's creation order after its class: "[2]".
        "<obj_type>-<name><obj_order>|<name>", "<obj_order>-<*delim><order_index>|<order_index>",
        "<order_index>-[<empty_delim><*digits><empty_delim>]",
        "<object>-<obj_header><*delim><properties>end<empty_delim>|<obj_header><*delim>end<"
        "empty_delim>",
        "<keyword>-object|inherited|inline", "<name>-<*char><char_or_digit_l>",
        "<char_or_digit_l>-<*chars_or_digits>|",
        "<properties>-<prop>|<nested_obj>|<prop><properties>|<nested_obj><properties>",
        "<nested_obj>-<object>",
        "<prop>-<full_prop_name><empty_delim>=<empty_delim><prop_value><*delim>",
        "<full_prop_name>-<prop_name>", "<prop_value>-<value>",
        "<prop_name>-<name>|<name>.<prop_name>", "<empty_delim>-<*delim>|",
        "<value>-<numeric_date>|<number>|<const>|<string>|<string2>|<strings>|<numbers>|<set>|<"
        "collection>|<binary>|<name>.<name>|<values>",
        "<sign>-+|-|", "<int>-<sign><*digits>", "<fixed_point>-<int>.<*digits>",
        "<float>-<fixed_point>e<int>|<int>e<int>",
        "<number>-<sign><*digits>.<*digits>e<int>|<sign><*digits>e<int>|<sign><*digits>.<*"
        "digits>|<sign><*digits>",
        // Suffixes mark a date ("d"), a currency ("c") or a single ("s") value.
        "<numeric_date>-<*digits><num_tail>|-<*digits><num_tail>",
        "<num_tail>-d|c|s|.<*digits><num_suffix>", "<num_suffix>-d|c|s", "<symbols>-<*symbols>|",
        "<byte>-#<*digits>", "<bytes>-<byte>|<byte><bytes>",
        "<string>-'<symbols>'|<bytes>|<bytes><string>|'<symbols>'<string>",
        "<string2>-<string>|<empty_delim><string><empty_delim>+<empty_delim><string2>",
        "<const>-<name>", "<number_list>-<number>|<number><*delim><number_list>|",
        "<numbers>-(<empty_delim><number_list><empty_delim>)",
        "<string_list>-<string2>|<string2><*delim><string_list>|",
        "<strings>-(<empty_delim><string_list><empty_delim>)",
        // A list of any values, as a property stored by the component itself writes one
        // ("Conditions.Data = (True)").
        "<value_list>-<value>|<value><*delim><value_list>|",
        "<values>-(<empty_delim><value_list><empty_delim>)",
        "<set_items>-<name>|<name><empty_delim>,<empty_delim><set_items>",
        "<set>-[<empty_delim>]|[<empty_delim><set_items><empty_delim>]",
        "<item_prop>-<prop_name><empty_delim>=<empty_delim><value>",
        "<item_props>-<item_prop><*delim><item_props>|<item_prop><*delim>|<*delim>",
        "<col_item>-item<*delim><item_props>end|item<empty_delim>[<empty_delim><*digits><"
        "empty_delim>]<*delim><item_props>end",
        "<col_items>-<col_item><*delim><col_items>|<col_item>|",
        "<collection>-\\60<empty_delim><col_items><empty_delim>\\62",
        "<binary>-{<empty_delim><hex_list><empty_delim>}",
        "<hex_list>-<*hexs>|<*hexs><*delim><hex_list>|"};
    return Rules;
}

// The state class is checked before any rule is added, so a wrong one fails at construction and
// not in the middle of a parse.
TFormParser::TFormParser(TParseStateClass ParseStateClass) : TLL1Parser(ParseStateClass) {
    if (dynamic_cast<TFormParseState*>(&State()) == nullptr)
        throw EAssertionFailed(
            "Assertion failure: the form parser needs a form parse state (FormParser)");
    for (const String& Rule : FormGrammar())
        AddRule(Rule);
}

TFormParser::~TFormParser() = default;

void TFormParser::GetCharSet(const String& ClassName, TCharSet& CharSet, bool& Single) {
    if (SameText(ClassName, "<*delim>")) {
        // Starts from an empty set, so nothing the caller left in CharSet can widen the
        // delimiters.
        CharSet = TCharSet();
        for (const char C : {'\t', '\n', '\r', ' '})
            CharSet.Chars.set(static_cast<uint8_t>(C));
        Single = false;
        return;
    }
    TLL1Parser::GetCharSet(ClassName, CharSet, Single);
    // Text beyond Latin-1 (raw UTF-8 in a string, say) is as much a symbol as "é": else
    // such an object would not match and keep properties its new class lacks.
    if (SameText(ClassName, "<*symbol>") || SameText(ClassName, "<*symbols>")) CharSet.Wide = true;
}

// Valid only after ResolveCaptureRules has sized the table, which BeforeParse sees to. A rule with
// captures inside must be matched anew each time, because reusing its result would skip those
// captures.
bool TFormParser::CanMemoize(int32_t Rule) const {
    return FMemoisable[static_cast<size_t>(Rule)];
}

void TFormParser::BeforeParse() {
    FormState().Reset();
    ResetProps();
    FObjectEnd = -1;
    // The rule tables are rebuilt only when the grammar has changed since they were made, so
    // repeated parses reuse them.
    if (FResolvedVersion != GrammarVersion()) ResolveCaptureRules();
}

// After a failed parse nothing captured remains, and FObjectEnd keeps the -1 set by BeforeParse.
void TFormParser::AfterParse(bool& Result) {
    if (!Result) {
        FormState().Reset();
        ResetProps();
        return;
    }
    const std::string_view Input = InputStr();
    int32_t End = FormState().CurPos();
    // The <object> rule also consumes blanks after "end". For "object A: TB", CR LF, "end", CR LF
    // the parser stops at 19, and the object's end becomes 17.
    while (End > 0 && IsFormDelimiter(Input[static_cast<size_t>(End - 1)]))
        --End;
    FObjectEnd = End;
}

void TFormParser::ResolveCaptureRules() {
    FResolvedVersion = GrammarVersion();
    FCaptures.assign(static_cast<size_t>(RuleCount()), TCapture::None);
    const std::pair<const char*, TCapture> Captures[] = {
        {"<obj_name>", TCapture::ObjName},
        {"<obj_type>", TCapture::ObjType},
        {"<full_prop_name>", TCapture::FullPropName},
        {"<prop_value>", TCapture::PropValue},
        {"<keyword>", TCapture::Keyword}};
    // A name the grammar lacks is passed over, so its kind is simply never captured.
    for (const auto& [Name, Kind] : Captures)
        if (const int32_t Rule = FindRule(Name); Rule >= 0)
            FCaptures[static_cast<size_t>(Rule)] = Kind;
    FNestedObjRule = FindRule("<nested_obj>");

    // A rule is pure when no capturing rule lies (transitively) inside it.
    const size_t Count = FCaptures.size();
    std::vector<std::vector<int32_t>> References(Count);
    for (size_t Rule = 0; Rule < Count; ++Rule)
        References[Rule] = RuleReferences(static_cast<int32_t>(Rule));
    std::vector<bool> Records(Count);
    // The nested object rule counts as recording although it has no capture kind, since ParseRule
    // adds to the object list when it matches.
    for (size_t Rule = 0; Rule < Count; ++Rule)
        Records[Rule] =
            FCaptures[Rule] != TCapture::None || static_cast<int32_t>(Rule) == FNestedObjRule;
    FMemoisable.assign(Count, true);
    // Repeats until a pass changes nothing. Entries only go from true to false, so the loop ends
    // even with recursive rules. <obj_header> refers to <keyword> and turns false, then <object>
    // does because of <obj_header>, while <value> has no capturing rule inside and stays true.
    for (bool Changed = true; Changed;) {
        Changed = false;
        for (size_t Rule = 0; Rule < Count; ++Rule) {
            if (!FMemoisable[Rule]) continue;
            for (const int32_t Inner : References[Rule]) {
                const size_t I = static_cast<size_t>(Inner);
                if (Records[I] || !FMemoisable[I]) {
                    FMemoisable[Rule] = false;
                    Changed = true;
                    break;
                }
            }
        }
    }
    // Set after the loop, so the rules around it stay false. Captures inside a nested object add
    // no properties to the outer one, and its own text is recorded by ParseRule after the base
    // call, so nothing is lost by reusing the match.
    if (FNestedObjRule >= 0) FMemoisable[static_cast<size_t>(FNestedObjRule)] = true;
}

// Wraps the base match with the captures: nested objects are tracked by depth and recorded as
// whole text, and the other capturing rules hand over the text they matched, only once they have
// succeeded.
bool TFormParser::ParseRule(int32_t Rule) {
    TFormParseState& State = FormState();
    if (Rule == FNestedObjRule) {
        const int32_t Depth = State.NestedObject();
        // The raised depth makes Capture ignore the names, types and values of everything inside
        // the nested object.
        State.SetNestedObject(Depth + 1);
        if (Depth == 0) {
            // The object's text starts with the indentation of its line.
            int32_t Start = State.CurPos();
            // Only spaces are stepped over, so the start cannot move past a line break into the
            // line before.
            while (Start > 0 && InputStr()[static_cast<size_t>(Start - 1)] == ' ')
                --Start;
            State.SetObjectPos(Start);
        }
        const bool Result = TLL1Parser::ParseRule(Rule);
        State.SetNestedObject(Depth);
        // Only the outermost nested object is recorded; deeper ones are already part of its text.
        if (Result && Depth == 0) EndNestedObject();
        return Result;
    }
    const TCapture Kind = FCaptures[static_cast<size_t>(Rule)];
    if (Kind == TCapture::None) return TLL1Parser::ParseRule(Rule);
    const int32_t Start = State.CurPos();
    State.SetStartPos(Start);
    if (!TLL1Parser::ParseRule(Rule)) return false;
    Capture(Kind, InputStr().substr(static_cast<size_t>(Start),
                                    static_cast<size_t>(State.CurPos() - Start)));
    State.SetStartPos(-1);
    return true;
}

void TFormParser::Capture(TCapture Kind, std::string_view Text) {
    TFormParseState& State = FormState();
    const bool OwnLevel = State.NestedObject() == 0;
    switch (Kind) {
    case TCapture::ObjName:
        if (OwnLevel) State.SetName(Text);
        break;
    case TCapture::ObjType:
        if (OwnLevel) {
            // The class name, then the creation order if one follows.
            size_t End = 0;
            // "TButton [2]" stops at the blank, giving the type "TButton" and, after trimming, the
            // order "[2]".
            while (End < Text.size() && !IsFormDelimiter(Text[End]) && Text[End] != '[')
                ++End;
            State.SetTypeName(Text.substr(0, End));
            State.SetObjOrder(Trim(String(Text.substr(End))));
        }
        break;
    case TCapture::FullPropName:
        // Stored at every depth, because PropValue clears it again at every depth. Properties of
        // collection items use <prop_name> and <value> directly, so they are not captured
        // separately and stay part of the collection's value.
        State.SetCurPropName(Text);
        break;
    case TCapture::Keyword:
        // The object's own keyword, not that of a nested object parsed after it.
        if (OwnLevel) State.SetObjKeyWord(Text);
        break;
    case TCapture::PropValue:
        if (State.CurPropName().empty()) break;
        if (OwnLevel) {
            // A value joined by "+" may be matched with the blank after "=" in front.
            size_t First = 0;
            while (First < Text.size() && IsFormDelimiter(Text[First]))
                ++First;
            const String PropName = State.CurPropName();
            ProcessProperty(PropName, String(Text.substr(First)));
        }
        State.SetCurPropName({});
        break;
    case TCapture::None:
        break;
    }
}

// Records the text of the nested object without its trailing blanks. Texts that differ only in
// letter case count as the same object and are kept once.
void TFormParser::EndNestedObject() {
    TFormParseState& State = FormState();
    const std::string_view Input = InputStr();
    const int32_t Start = State.ObjectPos();
    int32_t End = State.CurPos();
    while (End > Start && IsFormDelimiter(Input[static_cast<size_t>(End - 1)]))
        --End;
    String Text(Input.substr(static_cast<size_t>(Start), static_cast<size_t>(End - Start)));
    bool Known = false;
    for (const String& Item : FNestedObjects)
        Known = Known || SameText(Item, Text);
    if (!Known) FNestedObjects.push_back(std::move(Text));
    State.SetObjectPos(-1);
    // Keeps the state's count equal to the list length, which Assign relies on to drop this object
    // if the surrounding alternative fails.
    State.SetObjectCount(static_cast<int32_t>(FNestedObjects.size()));
}

// One property may yield none, one or several, depending on the list the rules return. The type
// name is already known here, since the grammar puts the object header before the properties.
void TFormParser::ProcessProperty(const String& PropName, const String& PropValue) {
    TRuleInput In{FormState().TypeName(), NewClassName(), PropName, PropValue};
    for (const TRuleProperty& Prop : ApplyBaseRules(In, {OnGetPropertyValue()}))
        AddProperty(Prop.Name, Prop.Value);
}

void TFormParser::AddProperty(const String& PropName, const String& ValueText) {
    FProps.push_back({PropName, SplitLines(ValueText)});
    FormState().SetPropCount(static_cast<int32_t>(FProps.size()));
}

void TFormParser::ResetProps() {
    FProps.clear();
    FNestedObjects.clear();
}

// Runs the rules that need the whole object, once all properties are known. It replaces FProps
// with the result.
void TFormParser::SettleProperties() {
    const TFormParseState& State = FormState();
    // Most objects have nothing to settle.
    const bool Markers =
        std::any_of(FProps.begin(), FProps.end(),
                    [](const TFormParserProperty& P) { return IsRuleMarker(P.Name); });
    if (!Markers && !SameText(State.TypeName(), "TTable") &&
        !SameText(State.TypeName(), "TIBTable"))
        return;
    TRuleProperties Props;
    Props.reserve(FProps.size());
    for (const TFormParserProperty& Prop : FProps) {
        String Value;
        // Lines are joined again with CR LF because the rules take a value as one text: "(" and
        // "1)" become "(", CR LF, "1)". AddProperty splits the result afterwards.
        for (size_t I = 0; I < Prop.Lines.size(); ++I)
            Value += (I ? FormLineBreak : "") + Prop.Lines[I];
        Props.push_back({Prop.Name, std::move(Value)});
    }
    const TRuleObject Object{State.TypeName(), FNewClassName, State.Name(),
                             SameText(State.ObjKeyWord(), "inherited"), FNestedObjects};
    FProps.clear();
    for (const TRuleProperty& Prop : FinishRuleObject(Object, Props, FNotes))
        AddProperty(Prop.Name, Prop.Value);
}

// Builds the object's text from the captures of the last successful parse. The first line carries
// no indentation and the last no line break, so the caller must place both.
String TFormParser::MakeObject(int32_t Level) {
    FNotes.clear();
    const TFormParseState& State = FormState();
    if (State.ObjKeyWord().empty() || State.Name().empty()) return String();
    SettleProperties();
    // Level 1 gives two spaces before "end", four before a property and six before the further
    // lines of its value. A negative level counts as 0.
    const String Indent(static_cast<size_t>(std::max(Level, 0)) * 2, ' ');
    String Text = State.ObjKeyWord() + " " + State.Name() + ": " +
                  (FNewClassName.empty() ? State.TypeName() : FNewClassName);
    if (!State.ObjOrder().empty()) Text += " " + State.ObjOrder();
    for (const TFormParserProperty& Prop : FProps) {
        Text += FormLineBreak + Indent + "  " + Prop.Name + " = ";
        if (Prop.Lines.empty()) continue;
        Text += Prop.Lines[0];
        for (size_t I = 1; I < Prop.Lines.size(); ++I)
            Text += FormLineBreak + Indent + "    " + Prop.Lines[I];
    }
    // Nested texts still have the indentation they had in the input, so they are inserted
    // unchanged and do not follow Level.
    for (const String& Nested : FNestedObjects)
        Text += FormLineBreak + Nested;
    Text += FormLineBreak + Indent + "end";
    return Text;
}

} // namespace zemfa
