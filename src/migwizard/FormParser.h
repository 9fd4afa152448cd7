// The grammar of the textual form language and the parser that matches one object of a
// form, captures its header, its first-level properties and its nested objects, and
// writes the object anew under another class.
#pragma once

#include "migwizard/LL1Parser.h"

#include <functional>

namespace zemfa {

// Asks the owner for a replacement value of a property (an alias look-up, say).
using TGetPropertyValue = std::function<String(const String& PropName, const String& OldPropValue)>;

class TFormParser;

// Parse state of the form parser. Restoring a saved state (Assign) also drops the
// properties and nested objects that were recorded after it was saved.
class TFormParseState : public TParseState {
public:
    explicit TFormParseState(TLL1Parser& Parser) : TParseState(Parser) {}

    void Assign(const TParseState& Source) override;
    // Forgets the object: header texts, captures, counts and depth.
    void Reset();

    // Entries of the parser's property list that belong to this state.
    int32_t PropCount() const { return FPropCount; }
    void SetPropCount(int32_t Value) { FPropCount = Value; }
    // Start of the text being captured, -1 when none.
    int32_t StartPos() const { return FStartPos; }
    void SetStartPos(int32_t Value) { FStartPos = Value; }
    // The object's class name as written.
    const String& TypeName() const { return FTypeName; }
    void SetTypeName(std::string_view Value);
    // Name of the property whose value is being parsed.
    const String& CurPropName() const { return FCurPropName; }
    void SetCurPropName(std::string_view Value);
    const String& ObjKeyWord() const { return FObjKeyWord; }
    void SetObjKeyWord(std::string_view Value);
    const String& Name() const { return FName; }
    void SetName(std::string_view Value);
    // The creation order an inherited form gives after the class ("[2]"), as written.
    const String& ObjOrder() const { return FObjOrder; }
    void SetObjOrder(std::string_view Value);
    // Nesting depth inside the object, 0 at its own level.
    int32_t NestedObject() const { return FNestedObject; }
    void SetNestedObject(int32_t Value) { FNestedObject = Value; }
    // Entries of the parser's nested-object list that belong to this state.
    int32_t ObjectCount() const { return FObjectCount; }
    void SetObjectCount(int32_t Value) { FObjectCount = Value; }
    // Start of the first-level nested object being parsed, -1 when none.
    int32_t ObjectPos() const { return FObjectPos; }
    void SetObjectPos(int32_t Value) { FObjectPos = Value; }

private:
    int32_t FPropCount = 0;
    int32_t FStartPos = -1;
    String FTypeName;
    String FCurPropName;
    String FObjKeyWord;
    String FName;
    String FObjOrder;
    int32_t FNestedObject = 0;
    int32_t FObjectCount = 0;
    int32_t FObjectPos = -1;
    // Changes with every text set, so a restore copies the texts only when they differ.
    uint64_t FTextStamp = 0;
    TFormParser* FFormParser = nullptr;
};

// A collected property: its name and the lines of its value.
struct TFormParserProperty {
    String Name;
    std::vector<String> Lines;
};

// Matches one object of a text form ("<object>" from the position of its keyword) and
// rebuilds it. Each first-level property passes through ProcessProperty; only what that
// hands to AddProperty is written by MakeObject. Nested objects are copied as written.
class TFormParser : public TLL1Parser {
public:
    explicit TFormParser(TParseStateClass ParseStateClass = ParseStateClassOf<TFormParseState>());
    ~TFormParser() override;

    // The rules of the form language, in the order they are added.
    static const std::vector<String>& FormGrammar();

    // The object matched last, written anew under NewClassName (the old class when
    // empty), with Level times two spaces before each following line. The text stands
    // for exactly the characters from the keyword to the end of "end": its first line
    // carries no indentation and the last line no line break, so the layout around it
    // stays as it was. Lines are joined by CR LF. Empty when nothing was matched.
    virtual String MakeObject(int32_t Level);
    // What the user must check about the object rebuilt last (a property without a
    // counterpart, a guessed database), one line each.
    const std::vector<String>& Notes() const { return FNotes; }
    // Position just after "end" of the object matched last (the match itself also takes
    // the blanks after it); -1 when the last parse failed.
    int32_t ObjectEnd() const { return FObjectEnd; }

    // Appends a property (its value split into lines) to the rebuilt object.
    void AddProperty(const String& PropName, const String& ValueText);
    // Cuts the captures back to the first PropCount properties and ObjectCount nested
    // objects (a state being restored).
    void TruncateCaptures(int32_t PropCount, int32_t ObjectCount) {
        if (PropCount >= 0 && FProps.size() > static_cast<size_t>(PropCount))
            FProps.resize(static_cast<size_t>(PropCount));
        if (ObjectCount >= 0 && FNestedObjects.size() > static_cast<size_t>(ObjectCount))
            FNestedObjects.resize(static_cast<size_t>(ObjectCount));
    }

    const std::vector<TFormParserProperty>& Props() const { return FProps; }
    const std::vector<String>& NestedObjects() const { return FNestedObjects; }
    TFormParseState& FormState() const { return static_cast<TFormParseState&>(State()); }

    const String& NewClassName() const { return FNewClassName; }
    void SetNewClassName(const String& Value) { FNewClassName = Value; }
    const TGetPropertyValue& OnGetPropertyValue() const { return FGetPropertyValue; }
    void SetOnGetPropertyValue(TGetPropertyValue Value) { FGetPropertyValue = std::move(Value); }
    const String& ConnectionDefFileName() const { return FConnectionDefFileName; }
    void SetConnectionDefFileName(const String& Value) { FConnectionDefFileName = Value; }
    const String& DriverConfFileName() const { return FDriverConfFileName; }
    void SetDriverConfFileName(const String& Value) { FDriverConfFileName = Value; }

protected:
    void GetCharSet(const String& ClassName, TCharSet& CharSet, bool& Single) override;
    bool ParseRule(int32_t Rule) override;
    void BeforeParse() override;
    void AfterParse(bool& Result) override;
    // A rule may reuse its last match where nothing inside it records anything, and so
    // may a nested object (it records only once it is done, and nothing below the first
    // level): a backtracking matcher would otherwise parse each nested object again at
    // every level above it.
    bool CanMemoize(int32_t Rule) const override;

    // Called for each first-level property in text order, with the value as written
    // (line breaks included). The default applies the base rules (FormParserRules.h):
    // BDE properties, then what the new class publishes.
    virtual void ProcessProperty(const String& PropName, const String& PropValue);
    // Drops every collected property and nested object.
    void ResetProps();

private:
    enum class TCapture : uint8_t { None, ObjName, ObjType, FullPropName, PropValue, Keyword };

    void ResolveCaptureRules();
    void Capture(TCapture Kind, std::string_view Text);
    void EndNestedObject();
    // Puts the properties that rules decide over the whole object in their place.
    void SettleProperties();

    std::vector<String> FNestedObjects;
    String FNewClassName;
    TGetPropertyValue FGetPropertyValue;
    std::vector<TFormParserProperty> FProps;
    std::vector<String> FNotes;
    String FConnectionDefFileName;
    String FDriverConfFileName;
    // Capture kind of each rule index, filled once the grammar is prepared.
    std::vector<TCapture> FCaptures;
    // Whether a rule may be memoised, by rule index.
    std::vector<bool> FMemoisable;
    int32_t FNestedObjRule = -1;
    // Grammar version the rule indexes above were looked up for.
    uint32_t FResolvedVersion = 0;
    int32_t FObjectEnd = -1;
};

// Access to the fields of a form parse state, for rules that adjust them.
struct TFormParserUtils {
    static const String& GetName(const TFormParseState& Obj) { return Obj.Name(); }
    static const String& GetTypeName(const TFormParseState& Obj) { return Obj.TypeName(); }
    static void SetName(TFormParseState& Obj, std::string_view Value) { Obj.SetName(Value); }
    static void SetPropCount(TFormParseState& Obj, int32_t Value) { Obj.SetPropCount(Value); }
};

} // namespace zemfa
