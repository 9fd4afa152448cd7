// The property rules that decide what a rebuilt form object keeps: the base rules
// (BDE properties and the general keep-or-drop rule) and the rules of this library's
// form parser (IBX and FIBPlus properties). They are pure functions of the object's
// classes and one property, so each rule is testable on its own; the form parsers
// hand what they return to AddProperty.
#pragma once

#include "rtl/SysUtils.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zemfa {

// One property the rebuilt object gets: its name and its value as form text.
struct TRuleProperty {
    String Name;
    String Value;

    bool operator==(const TRuleProperty&) const = default;
};
using TRuleProperties = std::vector<TRuleProperty>;

// The owner's answer to a property look-up (the BDE alias -> connection reference).
using TRuleValueLookup = std::function<String(const String& PropName, const String& OldValue)>;

// The object and the property that one rule call sees.
struct TRuleInput {
    String OldClass; // as written in the form, compared exactly
    String NewClass; // class of the rebuilt object
    String Name;     // the property name as written
    String Value;    // the value as written, line breaks included
};

// What the rules ask of their owner. The new classes' published properties come from
// the class metadata (rtl/TypInfo.h).
struct TRuleContext {
    TRuleValueLookup GetPropertyValue;
};

// The base rules: BDE database and query properties, then the general keep rule.
TRuleProperties ApplyBaseRules(const TRuleInput& In, const TRuleContext& Context);
// This library's rules for IBX and FIBPlus classes; they fall back on the base rules.
TRuleProperties ApplyJexRules(const TRuleInput& In, const TRuleContext& Context);

// Whether a rebuilt object of that old class gets "AutoCommit = True" last.
bool NeedsAutoCommit(std::string_view OldClass);

// ---- Decisions over the whole object ----

// A rule that needs more than one property (the transaction's mode and parameters, the
// database's server and alias) or that has something to tell the user hands a marker
// property: its name starts with this character, which no form name holds. The markers
// are settled once the object is complete (FinishRuleObject); being properties, they go
// with the others when the parser backtracks.
constexpr char RuleMarker = '\x01';
bool IsRuleMarker(std::string_view Name);

// The object being rebuilt.
struct TRuleObject {
    String OldClass;
    String NewClass;
    String Name;
    // An "inherited" block holds only what differs from the ancestor's object.
    bool Inherited = false;
    // The text of each nested object (a dataset's persistent fields, say).
    std::vector<String> NestedObjects{};
};

// Settles the markers of a complete object: the properties they stand for are put in
// their place and what the user must check is added to Notes, one line each.
TRuleProperties FinishRuleObject(const TRuleObject& Object, const TRuleProperties& Props,
                                 std::vector<String>& Notes);

// ---- Form-language strings ----

// One character of a decoded form string. A quoted part gives its bytes as they stand
// (the file's own encoding); a "#n" code gives a character code, written back as a
// code with its digits as written (their count tells 8-bit from UTF-16 strings) unless
// it is printable ASCII.
struct TFormChar {
    uint32_t Code = 0;
    bool FromCode = false;
    uint8_t Digits = 0;

    bool operator==(const TFormChar&) const = default;
};
using TFormString = std::vector<TFormChar>;

// Decodes one string value: quoted parts (apostrophes doubled inside), "#n" codes and
// "+" joins across blanks and line breaks. Nothing when Text is not one such value.
std::optional<TFormString> DecodeFormString(std::string_view Text);
// Decodes a list of strings in parentheses, as a string-list property holds it.
std::optional<std::vector<TFormString>> DecodeFormStringList(std::string_view Text);
// The form text of a string: printable parts in apostrophes with apostrophes doubled,
// control characters and codes above ASCII as "#n".
String EncodeFormString(const TFormString& S);
// The bytes of a decoded string (codes above 127 as UTF-8), for look-ups and names.
String FormStringText(const TFormString& S);
TFormString FormStringOf(std::string_view Bytes);

// Removes the first occurrence of Member from a set value together with one ", "
// separator (before it when a blank precedes it, else after it when a comma follows).
String RemoveSetMember(std::string_view Value, std::string_view Member);
// Puts Prefix in front of the first occurrence of each member, in the given order.
String PrefixSetMembers(std::string_view Value, const std::vector<std::string_view>& Members,
                        std::string_view Prefix);

} // namespace zemfa
