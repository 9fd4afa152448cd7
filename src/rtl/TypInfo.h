// Published-property metadata of the class-library stand-in: for each registered class
// its name, its parent's name and the properties it publishes itself, so that tools can
// ask by name which properties a class (with its ancestors) publishes.
#pragma once

#include "rtl/SysUtils.h"

#include <string_view>
#include <vector>

namespace zemfa {

// The kinds of published properties (the class library's type kinds, reduced to the
// ones forms and tools tell apart).
enum class TPropKind {
    pkString,
    pkWideString,
    pkChar,
    pkInteger,
    pkInt64,
    pkFloat,
    pkEnumeration,
    pkBoolean,
    pkSet,
    pkClass,
    pkMethod,
    pkVariant,
};

struct TPublishedProp {
    String Name;
    TPropKind Kind = TPropKind::pkString;
    // The property's class for pkClass (a component reference or a sub-object), else empty.
    String ClassName;
};

struct TClassInfo {
    String Name;
    // Empty for a root class.
    String ParentName;
    // The properties this class adds or republishes, in published order.
    std::vector<TPublishedProp> Published;
};

inline constexpr const char* SClassInfoNoName = "A class to register needs a name";
inline constexpr const char* SClassInfoCycle = "Class %s is its own ancestor";

// Registers a class; registering a name again (any case) replaces that entry, so that
// registration functions may run more than once. EArgumentException for an empty name.
void RegisterClassInfo(TClassInfo Info);
// The class of that name (case-insensitive), or nullptr. The pointer stays valid until
// the class is registered again.
const TClassInfo* FindClassInfo(std::string_view ClassName);
// True when ClassName is AncestorName or descends from it through registered parents
// (names case-insensitive); false when ClassName is not registered.
bool InheritsFrom(std::string_view ClassName, std::string_view AncestorName);
// The registered ancestors' published properties followed by the class's own, root class
// first; a name republished by a descendant keeps the ancestor's position and takes the
// descendant's entry. Empty for an unregistered class.
std::vector<TPublishedProp> GetPublishedProps(std::string_view ClassName);
// The published property of that name (case-insensitive), own or inherited. A dotted
// name ("Options.Charset") is followed through class-typed properties whose class is
// registered. Returns false when the class or a step of the path is not found.
bool FindPublishedProp(std::string_view ClassName, std::string_view PropName, TPublishedProp& Prop);

} // namespace zemfa
