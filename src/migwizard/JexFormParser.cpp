#include "migwizard/JexFormParser.h"

#include "migwizard/FormParserRules.h"

namespace zemfa {

void TJexFormParser::ProcessProperty(const String& PropName, const String& PropValue) {
    TRuleInput In{FormState().TypeName(), NewClassName(), PropName, PropValue};
    TRuleContext Context{OnGetPropertyValue()};
    for (const TRuleProperty& Prop : ApplyJexRules(In, Context))
        AddProperty(Prop.Name, Prop.Value);
}

// The old datasets committed through their database; the new ones are told to. An
// inherited block takes it from its ancestor's object.
String TJexFormParser::MakeObject(int32_t Level) {
    const TFormParseState& State = FormState();
    if (!State.Name().empty() && NeedsAutoCommit(State.TypeName()) &&
        !SameText(State.ObjKeyWord(), "inherited"))
        AddProperty("AutoCommit", "True");
    return TFormParser::MakeObject(Level);
}

} // namespace zemfa
