/*
 * Builds live components below a design root from a parsed form and turns live components back
 * into form properties or display text. Loading creates the whole component tree first and queues
 * each object's properties, then applies them in three passes, so values can name components that
 * stand later in the form. A value goes to a registered setter, else to the built-in ones, else to
 * the component's design properties as text, and is noted so that writing can compare it with what
 * the component holds now. One static table of property descriptions serves setting, reading and
 * link lookup alike. Classes have to be registered before a form that creates objects of them is
 * loaded.
 */
#include "idesim/FormLoader.h"

#include "components/JexCharsets.h"
#include "components/JexClassInfo.h"
#include "components/JexConnection.h"
#include "components/JexDataSet.h"
#include "components/JexDataSource.h"
#include "components/JexEncryption.h"
#include "components/JexFields.h"
#include "components/JexParams.h"
#include "components/JexSQL.h"
#include "components/JexStoredProc.h"
#include "components/JexTable.h"
#include "components/JexTransaction.h"
#include "components/JexUpdateSQL.h"
#include "dbaccess/KyMacros.h"
#include "framework/Aggregates.h"
#include "framework/CheckConstraints.h"
#include "idesim/SimIde.h"
#include "rtl/Component.h"
#include "rtl/DBFields.h"
#include "rtl/FieldTypeNames.h"
#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "rtl/Variants.h"
#include "widgets/DBCtrls.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>

namespace zemfa::ide {

namespace {

using TResolver = std::function<TComponent*(const String&)>;

// The list is a local static, so it is constructed on first use. A registration that runs during
// another unit's static initialisation therefore finds it ready.
std::vector<TPropertySetter>& ExtraSetters() {
    static std::vector<TPropertySetter> Setters;
    return Setters;
}

// An identifier is looked up by name in any letter case, and its position in FieldTypeEnumNames
// becomes the enumeration value, so the table has to keep the order of TFieldType. A value that is
// not an identifier is taken as the ordinal held in Int. An unknown name throws.
TFieldType FieldTypeOf(const TFormValue& Value) {
    if (Value.Type != TValueType::vaIdent) return static_cast<TFieldType>(Value.Int);
    for (int32_t I = 0; I < FieldTypeEnumCount; ++I)
        if (SameText(Value.Str, FieldTypeEnumNames[I])) return static_cast<TFieldType>(I);
    throw EIdeError(Format("Unknown field type %s", {Value.Str}));
}

// Doubles inner quotes and adds the outer pair: O'Brien becomes 'O''Brien', and an empty text
// becomes ''.
String QuoteText(const String& S) {
    String Result = "'";
    for (char C : S) {
        if (C == '\'') Result += '\'';
        Result += C;
    }
    return Result + "'";
}

// Spells a value as the form file does. ApplyProperty stores this text for properties it has no
// setter for, SameFormValue compares by it, and error messages show it.
String ValueText(const TFormValue& Value) {
    switch (Value.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        return std::to_string(Value.Int);
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaCurrency:
    case TValueType::vaDate: {
        char Buffer[64];
        // The L modifier needs Value.Float to be a long double. Ten significant digits hide binary
        // rounding, so 0.1 gives "0.1", and trailing zeros are dropped, so 2.50 gives "2.5".
        std::snprintf(Buffer, sizeof Buffer, "%.10Lg", Value.Float);
        return Buffer;
    }
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString:
        return QuoteText(Value.Str);
    case TValueType::vaIdent:
        return Value.Str;
    case TValueType::vaFalse:
        return "False";
    case TValueType::vaTrue:
        return "True";
    case TValueType::vaNil:
        return "nil";
    case TValueType::vaSet: {
        String Result = "[";
        for (size_t I = 0; I < Value.Set.size(); ++I)
            Result += (I ? ", " : "") + Value.Set[I];
        return Result + "]";
    }
    case TValueType::vaList: {
        String Result = "(";
        // Elements are spelled by the same function, so a list of two strings gives ('a' 'b') with
        // each one quoted.
        for (size_t I = 0; I < Value.List.size(); ++I)
            Result += (I ? " " : "") + ValueText(Value.List[I]);
        return Result + ")";
    }
    case TValueType::vaCollection:
        return "<" + std::to_string(Value.Items.size()) + " items>";
    default:
        return String();
    }
}

bool IsBoolean(const TFormValue& Value) {
    return Value.Type == TValueType::vaTrue || Value.Type == TValueType::vaFalse;
}

bool IsText(const TFormValue& Value) {
    switch (Value.Type) {
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaWString:
        return true;
    default:
        return false;
    }
}

bool IsInteger(const TFormValue& Value) {
    switch (Value.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
        return true;
    default:
        return false;
    }
}

// Lines of a string list value ("(...)" of strings), or one text.
String LinesText(const TFormValue& Value) {
    // A single text comes back unchanged, while each list element gets a line break after it: ('a'
    // 'b') gives "a\nb\n". TextValue reverses this and does not take the final break for an extra
    // empty line.
    if (IsText(Value)) return Value.Str;
    if (Value.Type != TValueType::vaList) throw EIdeError("A list of strings is expected");
    String Text;
    for (const TFormValue& Line : Value.List)
        Text += Line.Str + "\n";
    return Text;
}

// A link to a component that is not there; a form being read may keep it by name.
class ELinkMissing : public EComponentError {
public:
    // Carries the bare name beside the message, because ApplyProperty needs it to decide whether
    // the link lies outside the form and to store it as a kept link.
    explicit ELinkMissing(const String& Target)
        : EComponentError(Format("no component named %s", {Target})), FTarget(Target) {}
    const char* ClassName() const override { return "ELinkMissing"; }
    const String& Target() const { return FTarget; }

private:
    String FTarget;
};

// A component named by an identifier or a string value; nil clears. The error names
// the component and property once it reaches ApplyProperty.
template <class T> T* LinkOf(const TFormValue& Value, const TResolver& Resolve) {
    // Nil and an empty name both clear the link. The two failures have different types on purpose:
    // a missing component throws ELinkMissing, which ApplyProperty may turn into a kept link,
    // while a component of the wrong class throws a plain EComponentError, which it reports as an
    // error.
    if (Value.Type == TValueType::vaNil) return nullptr;
    const String Name = Value.Str;
    if (Name.empty()) return nullptr;
    TComponent* Target = Resolve(Name);
    if (Target == nullptr) throw ELinkMissing(Name);
    T* Typed = dynamic_cast<T*>(Target);
    if (Typed == nullptr) throw EComponentError(Format("%s is a %s", {Name, Target->ClassName()}));
    return Typed;
}

void LoadFieldDefs(TFieldDefs& Defs, const TFormValue& Value) {
    if (Value.Type != TValueType::vaCollection)
        throw EIdeError("FieldDefs: a collection is expected");
    // Cleared after the kind check, so a value that is no collection leaves the old definitions in
    // place. From here on the form's items replace them completely.
    Defs.Clear();
    for (const TFormItem& Item : Value.Items) {
        TFieldDef* Def = Defs.AddFieldDef();
        // Values are set in the order the file gives them, and an item property with none of the
        // names below is passed over without an error. ChildDefs goes through this same function
        // for the nested definitions.
        for (const TFormProperty& Prop : Item.Props) {
            if (SameText(Prop.Name, "Name"))
                Def->SetName(Prop.Value.Str);
            else if (SameText(Prop.Name, "DataType"))
                Def->SetDataType(FieldTypeOf(Prop.Value));
            else if (SameText(Prop.Name, "Size"))
                Def->SetSize(static_cast<int32_t>(Prop.Value.Int));
            else if (SameText(Prop.Name, "Precision"))
                Def->SetPrecision(static_cast<int32_t>(Prop.Value.Int));
            else if (SameText(Prop.Name, "Attributes")) {
                // Starts from zero, so the set replaces the attributes the definition had.
                // [faRequired, faFixed] gives faRequired | faFixed; a flag that matches none of
                // the four names adds nothing.
                TFieldAttributes Attributes = 0;
                for (const String& Flag : Prop.Value.Set) {
                    if (SameText(Flag, "faRequired")) Attributes |= faRequired;
                    if (SameText(Flag, "faReadonly")) Attributes |= faReadonly;
                    if (SameText(Flag, "faUnNamed")) Attributes |= faUnNamed;
                    if (SameText(Flag, "faFixed")) Attributes |= faFixed;
                }
                Def->SetAttributes(Attributes);
            } else if (SameText(Prop.Name, "ChildDefs"))
                LoadFieldDefs(Def->ChildDefs(), Prop.Value);
        }
    }
}

// Handles the two families that have a connection, datasets and TCustomKySQL. The name is resolved
// before the class is looked at, so a missing component throws even for an instance that neither
// cast matches. False means that the instance has no such property here.
bool SetConnectionLink(TComponent& Instance, const TFormValue& Value, const TResolver& Resolve) {
    auto* Connection = LinkOf<TCustomKyConnection>(Value, Resolve);
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance)) {
        DataSet->SetConnection(Connection);
        return true;
    }
    if (auto* Sql = dynamic_cast<TCustomKySQL*>(&Instance)) {
        Sql->SetConnection(Connection);
        return true;
    }
    return false;
}

bool SetSqlText(TComponent& Instance, const TFormValue& Value) {
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance)) {
        DataSet->SQL().SetText(LinesText(Value));
        return true;
    }
    if (auto* Sql = dynamic_cast<TCustomKySQL*>(&Instance)) {
        Sql->SQL().SetText(LinesText(Value));
        return true;
    }
    return false;
}

// False means that the name is no bound, and SetControlProperty then treats the integer as an
// ordinary published value.
bool SetBound(TSimControl& Control, const String& Name, int32_t Value) {
    if (SameText(Name, "Left"))
        Control.SetLeft(Value);
    else if (SameText(Name, "Top"))
        Control.SetTop(Value);
    else if (SameText(Name, "Width"))
        Control.SetWidth(Value);
    else if (SameText(Name, "Height"))
        Control.SetHeight(Value);
    else
        return false;
    return true;
}

// Controls keep their published values in their own bag; names of components become
// references.
bool SetControlProperty(TSimControl& Control, const String& Name, const TFormValue& Value,
                        const TResolver& Resolve) {
    // Bounds are tried first, since the control keeps them in members of its own and
    // FormProperties reads them from there. Left = 8 calls SetLeft(8) and never reaches the bag.
    if (IsInteger(Value) && SetBound(Control, Name, static_cast<int32_t>(Value.Int))) return true;
    switch (Value.Type) {
    case TValueType::vaIdent:
        // A component of that name wins over an enumeration value. For Align = alClient the lookup
        // normally finds nothing, Align is no component property, and the word is stored as text
        // below; ControlValue writes it back as an identifier when the published property is an
        // enumeration.
        if (TComponent* Target = Resolve(Value.Str)) {
            Control.SetComponentProp(Name, Target);
            return true;
        }
        // A component property names a component, never a text.
        if (TPublishedProp Prop;
            FindPublishedProp(Control.ClassName(), Name, Prop) && Prop.Kind == TPropKind::pkClass)
            throw ELinkMissing(Value.Str);
        Control.SetProp(Name, Variant(Value.Str));
        return true;
    case TValueType::vaNil:
        Control.SetComponentProp(Name, nullptr);
        return true;
    case TValueType::vaTrue:
    case TValueType::vaFalse:
        Control.SetProp(Name, Variant(Value.Type == TValueType::vaTrue));
        return true;
    default:
        if (IsInteger(Value)) {
            Control.SetProp(Name, Variant(Value.Int));
            return true;
        }
        if (IsText(Value)) {
            Control.SetProp(Name, Variant(Value.Str));
            return true;
        }
        // Floats, sets, lists and collections end here. ApplyProperty then keeps them as a design
        // property in the spelling ValueText gives.
        return false;
    }
}

// How a form's value becomes a property's value and how that value reads back as text.
template <class T> struct TCodec {
    // Throws when the form's value is of a kind the property cannot take. ApplyProperty adds the
    // names of the component and the property to that message.
    std::function<T(const TFormValue&)> Read;
    // Has to give text that Read accepts after parsing, unless RawText is set.
    std::function<String(const T&)> Write;
    // Write gives the text itself, not its form-file spelling.
    bool RawText = false;
};

TCodec<bool> BoolCodec() {
    return {[](const TFormValue& V) {
                if (!IsBoolean(V)) throw EConvertError("True or False expected");
                return V.Type == TValueType::vaTrue;
            },
            [](const bool& V) { return String(V ? "True" : "False"); }};
}

template <class T> TCodec<T> IntCodec() {
    return {[](const TFormValue& V) {
                if (!IsInteger(V)) throw EConvertError("An integer expected");
                return static_cast<T>(V.Int);
            },
            [](const T& V) { return std::to_string(V); }};
}

// RawText is true, so CurrentValue passes the text to TextValue and does not parse it. A table
// name such as ORDERS would otherwise be read as an identifier and lose its quotes in the written
// form.
TCodec<String> TextCodec() {
    return {[](const TFormValue& V) { return LinesText(V); }, [](const String& V) { return V; },
            true};
}

// An enumeration whose values are its names' positions.
template <class E> TCodec<E> EnumCodec(std::vector<const char*> Names) {
    // The names have to stand in the order of the enumeration, starting at zero. With {"lmNone",
    // "lmLockImmediate", "lmLockDelayed"} the identifier lmLockDelayed is found at 2 and becomes
    // TLockMode(2). Anything but a known identifier throws, a plain number included.
    return {[Names](const TFormValue& V) {
                for (size_t I = 0; I < Names.size(); ++I)
                    if (V.Type == TValueType::vaIdent && SameText(V.Str, Names[I]))
                        return static_cast<E>(I);
                throw EConvertError(Format("%s is not a value of this property", {ValueText(V)}));
            },
            [Names](const E& V) {
                const auto I = static_cast<size_t>(V);
                // A value beyond the names is shown as its number, so reading it never indexes
                // past the list.
                return I < Names.size() ? String(Names[I]) : std::to_string(I);
            }};
}

// A set whose members are the bits of their names' positions.
TCodec<uint8_t> SetCodec(std::vector<const char*> Names) {
    return {[Names](const TFormValue& V) {
                if (V.Type != TValueType::vaSet) throw EConvertError("A set expected");
                uint8_t Bits = 0;
                for (const String& Member : V.Set) {
                    size_t I = 0;
                    while (I < Names.size() && !SameText(Member, Names[I]))
                        ++I;
                    if (I == Names.size())
                        throw EConvertError(Format("%s is not a member of this set", {Member}));
                    Bits |= static_cast<uint8_t>(1U << I);
                }
                return Bits;
            },
            [Names](const uint8_t& V) {
                // The text starts with the bracket, so a length above 1 shows that a member is
                // already there and a comma is due. An empty set gives "[]".
                String Text = "[";
                for (size_t I = 0; I < Names.size(); ++I)
                    if (V & (1U << I)) Text += (Text.size() > 1 ? ", " : "") + String(Names[I]);
                return Text + "]";
            }};
}

// A published property of the live datasets: how a form's value sets it and how its
// current value reads back as text.
struct TLiveProp {
    // Compared in any letter case and without ".Strings". Properties of a sub-object use the
    // dotted form the file has, such as "SmartFetch.Enabled".
    const char* Name;
    // False means that the instance is not of a class that has the property, and SetBuiltIn goes
    // on looking. A value that does not fit throws instead.
    std::function<bool(TComponent&, const TFormValue&, const TResolver&)> Set;
    // No value means that the instance lacks the property. An empty string is a real value and has
    // to be told apart from that.
    std::function<std::optional<String>(TComponent&)> Get;
    // Get gives the text itself (a string or lines), not its form-file spelling.
    bool RawText = false;
    // For a link: whether the component has it, and the component it names.
    std::function<bool(TComponent&, TComponent*&)> Target = nullptr;
};

// The object that holds a property: the component itself or one of its sub-objects.
template <class O> using TTarget = O* (*)(TComponent&);

// Gives null for a component of another class, which the table's functions report as "no such
// property". That is what lets one table serve all component classes.
template <class C> C* SelfOf(TComponent& I) {
    return dynamic_cast<C*>(&I);
}
TKyDataSetOptions* KyOptionsOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&I);
    return DataSet ? &DataSet->Options() : nullptr;
}
// Null for a component that is not a TCustomJexDataSet, so the Options entries built on it count
// as absent there, while those built on KyOptionsOf need only a TCustomKyDataSet.
TJexDataSetOptions* JexOptionsOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomJexDataSet*>(&I);
    return DataSet ? &DataSet->Options() : nullptr;
}
TSmartFetchOptions* SmartFetchOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&I);
    return DataSet ? &DataSet->SmartFetch() : nullptr;
}
TFieldOptions* FieldOptionsOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&I);
    return DataSet ? &DataSet->FieldOptions() : nullptr;
}
TJexEncryption* EncryptionOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomJexDataSet*>(&I);
    return DataSet ? &DataSet->Encryption() : nullptr;
}

// Makes a table entry from a getter, a setter and a codec. For FetchRows = 25 the target function
// finds the dataset, the codec turns the value into the integer 25 and std::invoke calls
// SetFetchRows with it; reading runs the other way and gives "25". The codec reads before the
// setter is called, so a value of the wrong kind leaves the property as it was.
template <class O, class G, class S, class T>
TLiveProp Live(const char* Name, TTarget<O> Target, G Get, S Set, TCodec<T> Codec) {
    return {Name,
            [Target, Set, Codec](TComponent& I, const TFormValue& V, const TResolver&) {
                O* Holder = Target(I);
                if (Holder == nullptr) return false;
                std::invoke(Set, *Holder, Codec.Read(V));
                return true;
            },
            [Target, Get, Codec](TComponent& I) -> std::optional<String> {
                O* Holder = Target(I);
                if (Holder == nullptr) return std::nullopt;
                return Codec.Write(std::invoke(Get, *Holder));
            },
            Codec.RawText};
}

// A reference to another component of the form, read back as its name.
template <class O, class L, class G, class S>
TLiveProp Link(const char* Name, TTarget<O> Target, G Get, S Set) {
    // L is the class the named component must have; LinkOf throws for another. The extra function
    // at the end hands out the pointer itself, because the text alone could not tell LinkValue
    // whether the instance has the link and it is merely empty.
    return {Name,
            [Target, Set](TComponent& I, const TFormValue& V, const TResolver& Resolve) {
                O* Holder = Target(I);
                if (Holder == nullptr) return false;
                std::invoke(Set, *Holder, LinkOf<L>(V, Resolve));
                return true;
            },
            [Target, Get](TComponent& I) -> std::optional<String> {
                O* Holder = Target(I);
                if (Holder == nullptr) return std::nullopt;
                return LinkName(I, std::invoke(Get, *Holder));
            },
            false,
            [Target, Get](TComponent& I, TComponent*& Linked) {
                O* Holder = Target(I);
                if (Holder == nullptr) return false;
                Linked = std::invoke(Get, *Holder);
                return true;
            }};
}

// One property of a collection's items: how a form's value sets it and how it reads
// back; a value equal to a fresh item's reads back as nothing, as a form leaves it out.
struct TItemProp {
    // Looked up in any letter case, as the names of the component properties are.
    const char* Name;
    std::function<void(TCollectionItem&, const TFormValue&)> Set;
    std::function<std::optional<String>(const TCollectionItem&)> Get;
};

template <class I, class T, class G, class S>
TItemProp ItemProp(const char* Name, G Get, S Set, TCodec<T> Codec) {
    return {Name,
            [Set, Codec](TCollectionItem& Item, const TFormValue& V) {
                // The cast is not checked at run time. A list of item properties may therefore be
                // paired only with a collection whose items are of class I.
                std::invoke(Set, static_cast<I&>(Item), Codec.Read(V));
            },
            [Get, Codec](const TCollectionItem& Item) -> std::optional<String> {
                const String Text = Codec.Write(T(std::invoke(Get, static_cast<const I&>(Item))));
                if (Text == Codec.Write(T(std::invoke(Get, I())))) return std::nullopt;
                return Text;
            }};
}

// A plain member of an item class (the map rules keep their values so).
template <class I, class T> TItemProp ItemField(const char* Name, T I::*Member, TCodec<T> Codec) {
    // Wraps the member in a getter and a setter, so that rules without accessor methods share
    // ItemProp's comparison with a fresh item.
    return ItemProp<I, T>(
        Name, [Member](const I& Item) { return Item.*Member; },
        [Member](I& Item, const T& V) { Item.*Member = V; }, std::move(Codec));
}

// An item's text reads back quoted, as the form writes it.
TCodec<String> ItemTextCodec() {
    // Differs from TextCodec in its quotes: an item's text is set into the longer text that
    // Collection builds, and ParseValueText later has to find where it ends. RawText stays false
    // for the same reason.
    return {[](const TFormValue& V) { return LinesText(V); },
            [](const String& V) { return QuoteText(V); }};
}

// A type beyond the table is written as its number, which FieldTypeOf accepts again, so such a
// value survives being written and read.
TCodec<TFieldType> FieldTypeCodec() {
    return {[](const TFormValue& V) { return FieldTypeOf(V); },
            [](const TFieldType& V) {
                return V < FieldTypeEnumCount ? String(FieldTypeEnumNames[V]) : std::to_string(V);
            }};
}

// A parameter's value as the form writes it: a number, a text, a truth value or Null.
TCodec<Variant> VariantCodec() {
    return {[](const TFormValue& V) -> Variant {
                if (IsInteger(V)) {
                    // An integer that fits 32 bits becomes a 32-bit variant and a larger one stays
                    // 64-bit: 2147483647 takes the first way, 2147483648 the second.
                    if (V.Int >= INT32_MIN && V.Int <= INT32_MAX)
                        return Variant(static_cast<int32_t>(V.Int));
                    return Variant(V.Int);
                }
                if (IsText(V)) return Variant(V.Str);
                if (IsBoolean(V)) return Variant(V.Type == TValueType::vaTrue);
                switch (V.Type) {
                case TValueType::vaExtended:
                case TValueType::vaSingle:
                case TValueType::vaCurrency:
                case TValueType::vaDate:
                    return Variant(static_cast<double>(V.Float));
                case TValueType::vaNil:
                    return Null();
                case TValueType::vaIdent:
                    // Null is the one identifier accepted as a parameter value. Other words fall
                    // through to the error below, as sets, lists and collections do.
                    if (SameText(V.Str, "Null")) return Null();
                    break;
                default:
                    break;
                }
                throw EConvertError(Format("%s is not a parameter value", {ValueText(V)}));
            },
            [](const Variant& V) -> String {
                // An empty variant is spelled Null as well. The two therefore count as equal when
                // ItemProp compares a value with a fresh item's, and both come back from the form
                // as Null.
                if (VarIsNull(V) || VarIsEmpty(V)) return "Null";
                if (VarIsStr(V)) return QuoteText(VarToStr(V));
                if (VarIsType(V, varBoolean)) return V.AsBoolean() ? "True" : "False";
                return VarToStr(V);
            }};
}

// A collection of the live datasets: the form's items replace the collection's, and it
// reads back as the form writes it.
TLiveProp Collection(const char* Name, TTarget<TCollection> Target,
                     std::vector<TItemProp> ItemProps) {
    return {Name,
            [Target, ItemProps, Name](TComponent& I, const TFormValue& V, const TResolver&) {
                TCollection* Items = Target(I);
                if (Items == nullptr) return false;
                if (V.Type != TValueType::vaCollection)
                    throw EConvertError(Format("%s: a collection is expected", {Name}));
                // Done after the kind check, so a value that is no collection leaves the items
                // alone. If an item below fails, the ones added before it stay.
                Items->Clear();
                for (const TFormItem& FormItem : V.Items) {
                    TCollectionItem& Item = *Items->Add();
                    // The names of an item are checked before its first value is set, so a
                    // misspelt property is reported instead of being skipped.
                    for (const TFormProperty& Prop : FormItem.Props)
                        if (std::none_of(ItemProps.begin(), ItemProps.end(), [&](const auto& P) {
                                return SameText(P.Name, Prop.Name);
                            }))
                            throw EConvertError(
                                Format("an item of %s has no property %s", {Name, Prop.Name}));
                    // In the order of ItemProps, so that a value follows its type.
                    for (const TItemProp& ItemProp : ItemProps)
                        for (const TFormProperty& Prop : FormItem.Props)
                            if (SameText(ItemProp.Name, Prop.Name)) ItemProp.Set(Item, Prop.Value);
                }
                return true;
            },
            [Target, ItemProps](TComponent& I) -> std::optional<String> {
                TCollection* Items = Target(I);
                if (Items == nullptr) return std::nullopt;
                // Builds the collection on one line, for example <item Name = 'A' Value = 'x' end
                // item Name = 'B' end>, which ParseValueText reads back. The second item shows a
                // value left out because a fresh item has the same. An empty collection gives
                // "<>".
                String Text = "<";
                for (int32_t Index = 0; Index < Items->Count(); ++Index) {
                    Text += Index ? " item" : "item";
                    for (const TItemProp& ItemProp : ItemProps)
                        if (std::optional<String> Value = ItemProp.Get(*Items->Items(Index)))
                            Text += " " + String(ItemProp.Name) + " = " + *Value;
                    Text += " end";
                }
                return Text + ">";
            }};
}

TCollection* ParamsOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&I);
    return DataSet ? &DataSet->Params() : nullptr;
}
TCollection* MacrosOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&I);
    return DataSet ? &DataSet->Macros() : nullptr;
}
// The cast goes to TMemDataSet, not TCustomKyDataSet, for aggregates and constraints.
TCollection* AggregatesOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TMemDataSet*>(&I);
    return DataSet ? &DataSet->Aggregates() : nullptr;
}
TCollection* ConstraintsOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TMemDataSet*>(&I);
    return DataSet ? &DataSet->Constraints() : nullptr;
}
TCollection* DataTypeMapOf(TComponent& I) {
    auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&I);
    return DataSet ? &DataSet->DataTypeMap() : nullptr;
}

std::vector<TItemProp> ParamItemProps() {
    using P = TJexParam;
    // Collection sets an item's values in this order, whatever the order in the file. Value has to
    // stay behind DataType and the sizes; moving it up would set it on a parameter that has no
    // type yet.
    return {
        ItemProp<P, String>("Name", &P::Name, &P::SetName, ItemTextCodec()),
        ItemProp<P, TFieldType>("DataType", &P::DataType, &P::SetDataType, FieldTypeCodec()),
        ItemProp<P, TParamType>("ParamType", &P::ParamType, &P::SetParamType,
                                EnumCodec<TParamType>({"ptUnknown", "ptInput", "ptOutput",
                                                       "ptInputOutput", "ptResult"})),
        ItemProp<P, int32_t>("Size", &P::Size, &P::SetSize, IntCodec<int32_t>()),
        ItemProp<P, int32_t>("Precision", &P::Precision, &P::SetPrecision, IntCodec<int32_t>()),
        ItemProp<P, int32_t>("NumericScale", &P::NumericScale, &P::SetNumericScale,
                             IntCodec<int32_t>()),
        ItemProp<P, Variant>("Value", &P::Value, &P::SetValue, VariantCodec()),
    };
}

std::vector<TItemProp> MacroItemProps() {
    return {
        ItemProp<TMacro, String>("Name", &TMacro::Name, &TMacro::SetName, ItemTextCodec()),
        ItemProp<TMacro, String>("Value", &TMacro::Value, &TMacro::SetValue, ItemTextCodec()),
        ItemProp<TMacro, bool>("Active", &TMacro::Active, &TMacro::SetActive, BoolCodec()),
    };
}

std::vector<TItemProp> AggregateItemProps() {
    using A = TAggregate;
    return {
        ItemProp<A, String>("AggregateName", &A::AggregateName, &A::SetAggregateName,
                            ItemTextCodec()),
        ItemProp<A, String>("Expression", &A::Expression, &A::SetExpression, ItemTextCodec()),
        ItemProp<A, bool>("Active", &A::Active, &A::SetActive, BoolCodec()),
        ItemProp<A, bool>("Visible", &A::Visible, &A::SetVisible, BoolCodec()),
    };
}

std::vector<TItemProp> ConstraintItemProps() {
    using K = TCheckConstraint;
    return {
        ItemProp<K, String>("CustomConstraint", &K::CustomConstraint, &K::SetCustomConstraint,
                            ItemTextCodec()),
        ItemProp<K, String>("ImportedConstraint", &K::ImportedConstraint, &K::SetImportedConstraint,
                            ItemTextCodec()),
        ItemProp<K, String>("ErrorMessage", &K::ErrorMessage, &K::SetErrorMessage, ItemTextCodec()),
        ItemProp<K, bool>("FromDictionary", &K::FromDictionary, &K::SetFromDictionary, BoolCodec()),
    };
}

std::vector<TItemProp> MapRuleItemProps() {
    using R = TJexCharsetMapRule;
    return {
        ItemField<R, String>("FieldName", &R::FieldName, ItemTextCodec()),
        ItemField<R, int32_t>("DBType", &R::DBType, IntCodec<int32_t>()),
        ItemField<R, int32_t>("DBLengthMin", &R::DBLengthMin, IntCodec<int32_t>()),
        ItemField<R, int32_t>("DBLengthMax", &R::DBLengthMax, IntCodec<int32_t>()),
        ItemField<R, int32_t>("DBScaleMin", &R::DBScaleMin, IntCodec<int32_t>()),
        ItemField<R, int32_t>("DBScaleMax", &R::DBScaleMax, IntCodec<int32_t>()),
        ItemField<R, TFieldType>("FieldType", &R::FieldType, FieldTypeCodec()),
        ItemField<R, int32_t>("FieldLength", &R::FieldLength, IntCodec<int32_t>()),
        ItemField<R, int32_t>("FieldScale", &R::FieldScale, IntCodec<int32_t>()),
        ItemField<R, bool>("IgnoreErrors", &R::IgnoreErrors, BoolCodec()),
        ItemField<R, String>("Format", &R::Format, ItemTextCodec()),
    };
}

// The datasets' published properties that their live components hold (beside
// Connection, SQL, MasterSource, field definitions and state, which have setters of their
// own). Events stay design properties: the simulated environment has no code to bind.
const std::vector<TLiveProp>& LiveProps() {
    using DS = TCustomKyDataSet;
    using JDS = TCustomJexDataSet;
    using KO = TKyDataSetOptions;
    using JO = TJexDataSetOptions;
    // Built once, on the first call, and never changed afterwards, so pointers to its entries stay
    // valid. FindLiveProp takes the first match, so a name may stand here once. An entry added
    // here can be set, read as text and written to a form without further code; one made with Link
    // is also found by LinkValue and ComponentLinks.
    static const std::vector<TLiveProp> Props = {
        Live("TableName", SelfOf<TCustomJexTable>, &TCustomJexTable::TableName,
             &TCustomJexTable::SetTableName, TextCodec()),
        Live("OrderFields", SelfOf<TCustomJexTable>, &TCustomJexTable::OrderFields,
             &TCustomJexTable::SetOrderFields, TextCodec()),
        Live("StoredProcName", SelfOf<TJexStoredProc>, &TJexStoredProc::StoredProcName,
             &TJexStoredProc::SetStoredProcName, TextCodec()),
        Live("MasterFields", SelfOf<DS>, &DS::MasterFields, &DS::SetMasterFields, TextCodec()),
        Live("DetailFields", SelfOf<DS>, &DS::DetailFields, &DS::SetDetailFields, TextCodec()),
        Live("KeyFields", SelfOf<DS>, &DS::KeyFields, &DS::SetKeyFields, TextCodec()),
        Live("UpdatingTable", SelfOf<DS>, &DS::UpdatingTable, &DS::SetUpdatingTable, TextCodec()),
        Live("FilterSQL", SelfOf<DS>, &DS::FilterSQL, &DS::SetFilterSQL, TextCodec()),
        Live("Filter", SelfOf<DS>, &DS::Filter, &DS::SetFilter, TextCodec()),
        Live("Filtered", SelfOf<DS>, &DS::Filtered, &DS::SetFiltered, BoolCodec()),
        Live("FilterOptions", SelfOf<DS>, &DS::FilterOptions, &DS::SetFilterOptions,
             SetCodec({"foCaseInsensitive", "foNoPartialCompare"})),
        Live("IndexFieldNames", SelfOf<DS>, &DS::IndexFieldNames, &DS::SetIndexFieldNames,
             TextCodec()),
        Live("KeyGenerator", SelfOf<JDS>, &JDS::KeyGenerator, &JDS::SetKeyGenerator, TextCodec()),
        Live("GeneratorMode", SelfOf<JDS>, &JDS::GeneratorMode, &JDS::SetGeneratorMode,
             EnumCodec<TGeneratorMode>({"gmInsert", "gmPost"})),
        Live("GeneratorStep", SelfOf<JDS>, &JDS::GeneratorStep, &JDS::SetGeneratorStep,
             IntCodec<int32_t>()),
        Live("CheckMode", SelfOf<JDS>, &JDS::CheckMode, &JDS::SetCheckMode,
             EnumCodec<TCheckMode>({"cmNone", "cmException", "cmRefresh"})),
        Live("LockMode", SelfOf<DS>, &DS::LockMode, &DS::SetLockMode,
             EnumCodec<TLockMode>({"lmNone", "lmLockImmediate", "lmLockDelayed"})),
        Live("RefreshOptions", SelfOf<DS>, &DS::RefreshOptions, &DS::SetRefreshOptions,
             SetCodec({"roBeforeEdit", "roAfterInsert", "roAfterUpdate"})),
        Live("FetchRows", SelfOf<DS>, &DS::FetchRows, &DS::SetFetchRows, IntCodec<int32_t>()),
        Live("FetchAll", SelfOf<DS>, &DS::FetchAll, &DS::SetFetchAll, BoolCodec()),
        Live("UniDirectional", SelfOf<DS>, &DS::UniDirectional, &DS::SetUniDirectional,
             BoolCodec()),
        Live("ReadOnly", SelfOf<DS>, &DS::ReadOnly, &DS::SetReadOnly, BoolCodec()),
        Live("CachedUpdates", SelfOf<DS>, &DS::CachedUpdates, &DS::SetCachedUpdates, BoolCodec()),
        Live("AutoCommit", SelfOf<DS>, &DS::AutoCommit, &DS::SetAutoCommit, BoolCodec()),
        Live("AutoCalcFields", SelfOf<DS>, &DS::AutoCalcFields, &DS::SetAutoCalcFields,
             BoolCodec()),
        Live("AggregatesActive", SelfOf<DS>, &DS::AggregatesActive, &DS::SetAggregatesActive,
             BoolCodec()),
        Live("LocalConstraints", SelfOf<DS>, &DS::LocalConstraints, &DS::SetLocalConstraints,
             BoolCodec()),
        Live("ObjectView", SelfOf<DS>, &DS::ObjectView, &DS::SetObjectView, BoolCodec()),
        Live("LocalUpdate", SelfOf<DS>, &DS::LocalUpdate, &DS::SetLocalUpdate, BoolCodec()),
        Live("DMLRefresh", SelfOf<DS>, &DS::DMLRefresh, &DS::SetDMLRefresh, BoolCodec()),
        Live("ParamCheck", SelfOf<DS>, &DS::ParamCheck, &DS::SetParamCheck, BoolCodec()),
        Live("Debug", SelfOf<DS>, &DS::Debug, &DS::SetDebug, BoolCodec()),
        Live("Tag", SelfOf<DS>, &DS::Tag, &DS::SetTag, IntCodec<intptr_t>()),
        Live("SQLInsert", SelfOf<DS>, &DS::SQLInsert, &DS::SetSQLInsert, TextCodec()),
        Live("SQLUpdate", SelfOf<DS>, &DS::SQLUpdate, &DS::SetSQLUpdate, TextCodec()),
        Live("SQLDelete", SelfOf<DS>, &DS::SQLDelete, &DS::SetSQLDelete, TextCodec()),
        Live("SQLRefresh", SelfOf<DS>, &DS::SQLRefresh, &DS::SetSQLRefresh, TextCodec()),
        Live("SQLLock", SelfOf<DS>, &DS::SQLLock, &DS::SetSQLLock, TextCodec()),
        Live("SQLRecCount", SelfOf<DS>, &DS::SQLRecCount, &DS::SetSQLRecCount, TextCodec()),
        Link<JDS, TJexTransaction>("Transaction", SelfOf<JDS>, &JDS::Transaction,
                                   &JDS::SetTransaction),
        Link<JDS, TJexTransaction>("UpdateTransaction", SelfOf<JDS>, &JDS::UpdateTransaction,
                                   &JDS::SetUpdateTransaction),
        Link<JDS, TJexUpdateSQL>("UpdateObject", SelfOf<JDS>, &JDS::UpdateObject,
                                 &JDS::SetUpdateObject),
        Live("Encryption.Fields", EncryptionOf, &TJexEncryption::Fields, &TJexEncryption::SetFields,
             TextCodec()),
        Link<TJexEncryption, TJexEncryptor>("Encryption.Encryptor", EncryptionOf,
                                            &TJexEncryption::Encryptor,
                                            &TJexEncryption::SetEncryptor),
        Live("SmartFetch.Enabled", SmartFetchOf, &TSmartFetchOptions::Enabled,
             &TSmartFetchOptions::SetEnabled, BoolCodec()),
        Live("SmartFetch.LiveBlock", SmartFetchOf, &TSmartFetchOptions::LiveBlock,
             &TSmartFetchOptions::SetLiveBlock, IntCodec<int32_t>()),
        Live("SmartFetch.PrefetchedFields", SmartFetchOf, &TSmartFetchOptions::PrefetchedFields,
             &TSmartFetchOptions::SetPrefetchedFields, TextCodec()),
        Live("FieldOptions.AutoCreateMode", FieldOptionsOf, &TFieldOptions::AutoCreateMode,
             &TFieldOptions::SetAutoCreateMode,
             EnumCodec<TFieldsAutoCreateMode>(
                 {"acExclusive", "acCombineComputed", "acCombineAlways"})),
        Live("FieldOptions.PositionMode", FieldOptionsOf, &TFieldOptions::PositionMode,
             &TFieldOptions::SetPositionMode,
             EnumCodec<TFieldsPositionMode>({"poLast", "poFirst", "poFieldNo"})),
        Live("FieldOptions.UpdatePersistent", FieldOptionsOf, &TFieldOptions::UpdatePersistent,
             &TFieldOptions::SetUpdatePersistent, BoolCodec()),
        Live("Options.AutoClose", JexOptionsOf, &JO::AutoClose, &JO::SetAutoClose, BoolCodec()),
        Live("Options.FieldsAsString", JexOptionsOf, &JO::FieldsAsString, &JO::SetFieldsAsString,
             BoolCodec()),
        Live("Options.DeferredBlobRead", JexOptionsOf, &JO::DeferredBlobRead,
             &JO::SetDeferredBlobRead, BoolCodec()),
        Live("Options.CacheBlobs", JexOptionsOf, &JO::CacheBlobs, &JO::SetCacheBlobs, BoolCodec()),
        Live("Options.StreamedBlobs", JexOptionsOf, &JO::StreamedBlobs, &JO::SetStreamedBlobs,
             BoolCodec()),
        Live("Options.ComplexArrayFields", JexOptionsOf, &JO::ComplexArrayFields,
             &JO::SetComplexArrayFields, BoolCodec()),
        Live("Options.DeferredArrayRead", JexOptionsOf, &JO::DeferredArrayRead,
             &JO::SetDeferredArrayRead, BoolCodec()),
        Live("Options.CacheArrays", JexOptionsOf, &JO::CacheArrays, &JO::SetCacheArrays,
             BoolCodec()),
        Live("Options.BooleanDomainFields", JexOptionsOf, &JO::BooleanDomainFields,
             &JO::SetBooleanDomainFields, BoolCodec()),
        Live("Options.DescribeParams", JexOptionsOf, &JO::DescribeParams, &JO::SetDescribeParams,
             BoolCodec()),
        Live("Options.SetDomainNames", JexOptionsOf, &JO::SetDomainNames, &JO::SetSetDomainNames,
             BoolCodec()),
        Live("Options.QueryRowsAffected", JexOptionsOf, &JO::QueryRowsAffected,
             &JO::SetQueryRowsAffected, BoolCodec()),
        Live("Options.SetFieldsReadOnly", KyOptionsOf, &KO::SetFieldsReadOnly,
             &KO::SetSetFieldsReadOnly, BoolCodec()),
        Live("Options.RequiredFields", KyOptionsOf, &KO::RequiredFields, &KO::SetRequiredFields,
             BoolCodec()),
        Live("Options.FieldOrigins", KyOptionsOf, &KO::FieldOrigins, &KO::SetFieldOrigins,
             EnumCodec<TFieldOrigins>(
                 {"foNone", "foField", "foTableAndField", "foTableAliasAndField"})),
        Live("Options.DefaultValues", KyOptionsOf, &KO::DefaultValues, &KO::SetDefaultValues,
             BoolCodec()),
        Live("Options.StrictUpdate", KyOptionsOf, &KO::StrictUpdate, &KO::SetStrictUpdate,
             BoolCodec()),
        Live("Options.NumberRange", KyOptionsOf, &KO::NumberRange, &KO::SetNumberRange,
             BoolCodec()),
        Live("Options.QueryRecCount", KyOptionsOf, &KO::QueryRecCount, &KO::SetQueryRecCount,
             BoolCodec()),
        Live("Options.AutoPrepare", KyOptionsOf, &KO::AutoPrepare, &KO::SetAutoPrepare,
             BoolCodec()),
        Live("Options.TrimFixedChar", KyOptionsOf, &KO::TrimFixedChar, &KO::SetTrimFixedChar,
             BoolCodec()),
        Live("Options.SetEmptyStrToNull", KyOptionsOf, &KO::SetEmptyStrToNull,
             &KO::SetSetEmptyStrToNull, BoolCodec()),
        Live("Options.LongStrings", KyOptionsOf, &KO::LongStrings, &KO::SetLongStrings,
             BoolCodec()),
        Live("Options.RemoveOnRefresh", KyOptionsOf, &KO::RemoveOnRefresh, &KO::SetRemoveOnRefresh,
             BoolCodec()),
        Live("Options.FlatBuffers", KyOptionsOf, &KO::FlatBuffers, &KO::SetFlatBuffers,
             BoolCodec()),
        Live("Options.DetailDelay", KyOptionsOf, &KO::DetailDelay, &KO::SetDetailDelay,
             IntCodec<int32_t>()),
        Live("Options.LocalMasterDetail", KyOptionsOf, &KO::LocalMasterDetail,
             &KO::SetLocalMasterDetail, BoolCodec()),
        Live("Options.CacheCalcFields", KyOptionsOf, &KO::CacheCalcFields, &KO::SetCacheCalcFields,
             BoolCodec()),
        Live("Options.FullRefresh", KyOptionsOf, &KO::FullRefresh, &KO::SetFullRefresh,
             BoolCodec()),
        Live("Options.QuoteNames", KyOptionsOf, &KO::QuoteNames, &KO::SetQuoteNames, BoolCodec()),
        Live("Options.ReturnParams", KyOptionsOf, &KO::ReturnParams, &KO::SetReturnParams,
             BoolCodec()),
        Live("Options.CompressBlobMode", KyOptionsOf, &KO::CompressBlobMode,
             &KO::SetCompressBlobMode,
             EnumCodec<TCompressBlobMode>({"cbNone", "cbClient", "cbServer", "cbClientServer"})),
        Live("Options.UpdateAllFields", KyOptionsOf, &KO::UpdateAllFields, &KO::SetUpdateAllFields,
             BoolCodec()),
        Live("Options.PrepareUpdateSQL", KyOptionsOf, &KO::PrepareUpdateSQL,
             &KO::SetPrepareUpdateSQL, BoolCodec()),
        Live("Options.MasterFieldsNullable", KyOptionsOf, &KO::MasterFieldsNullable,
             &KO::SetMasterFieldsNullable, BoolCodec()),
        Live("Options.InsertAllSetFields", KyOptionsOf, &KO::InsertAllSetFields,
             &KO::SetInsertAllSetFields, BoolCodec()),
        Live("Options.ExtendedFieldsInfo", KyOptionsOf, &KO::ExtendedFieldsInfo,
             &KO::SetExtendedFieldsInfo, BoolCodec()),
        Collection("Params", ParamsOf, ParamItemProps()),
        Collection("Macros", MacrosOf, MacroItemProps()),
        Collection("Aggregates", AggregatesOf, AggregateItemProps()),
        Collection("Constraints", ConstraintsOf, ConstraintItemProps()),
        Collection("DataTypeMap", DataTypeMapOf, MapRuleItemProps()),
    };
    return Props;
}

// A string list's lines may come as "Name.Strings".
String WithoutLines(String Name) {
    // "SQLInsert.Strings" becomes "SQLInsert", with the ending matched in any letter case. The
    // name has to be longer than the ending, so the bare text ".Strings" is left as it is and
    // never becomes an empty name.
    constexpr std::string_view Lines = ".Strings";
    if (Name.size() > Lines.size() && SameText(Name.substr(Name.size() - Lines.size()), Lines))
        Name.resize(Name.size() - Lines.size());
    return Name;
}

// Finds an entry by name alone. Whether a given component has the property is known only from what
// the entry's Set, Get or Target returns for it.
const TLiveProp* FindLiveProp(const String& Name) {
    const String Plain = WithoutLines(Name);
    for (const TLiveProp& Prop : LiveProps())
        if (SameText(Prop.Name, Plain)) return &Prop;
    return nullptr;
}

// A dataset's property that its class does not publish is a fault of the form, not a
// value to keep; Left and Top are where the designer shows it.
void CheckPublished(const TComponent& Instance, const String& Name) {
    // Components other than datasets pass without a check, so an unknown property of theirs ends
    // as a design property.
    if (dynamic_cast<const TCustomKyDataSet*>(&Instance) == nullptr) return;
    const String ClassName = Instance.ClassName();
    // A class without class information has no list to check against, so its properties are
    // accepted.
    if (FindClassInfo(ClassName) == nullptr) return;
    if (SameText(Name, "Left") || SameText(Name, "Top")) return;
    const String Published = WithoutLines(Name);
    TPublishedProp Prop;
    if (!FindPublishedProp(ClassName, Published, Prop))
        throw EIdeError(Format("%s.%s: %s has no published property %s",
                               {ComponentName(&Instance), Name, ClassName, Published}));
}

// A persistent field belongs to a dataset of its own form: the form file holds it
// with the dataset. A frame's dataset takes fields only in the frame's own file.
void CheckFieldPlace(const TField& Field, const TDataSet* DataSet) {
    // A field without a dataset is in order, and so is one whose dataset has the same owner, be it
    // the form or a frame. Any other dataset is refused; the rest of the function picks the
    // message.
    if (DataSet == nullptr || DataSet->Owner() == Field.Owner()) return;
    // A dataset inside a frame of the field's own form gets the message about frames. One that
    // belongs to another form gets the general one.
    const TComponent* Frame = FrameOf(DataSet);
    if (Frame != nullptr && DesignRootOf(Frame) == DesignRootOf(&Field))
        throw EComponentError(
            Format(SFieldsInFrame, {ComponentPath(DataSet), ComponentName(Frame)}));
    throw EComponentError(Format("%s is not a dataset of %s",
                                 {LinkName(Field, DataSet), ComponentName(DesignRootOf(&Field))}));
}

// A source whose new dataset reaches the source again through its masters would make
// that dataset its own master: refused, as the master link itself refuses it.
void CheckNoMasterLoop(const TDataSource& Source, const TDataSet* DataSet) {
    // Follows the chain from the new dataset to its master source, to that source's dataset and so
    // on. Say D1 has master source S2, S2 shows D2 and D2 has master source S: giving S the
    // dataset D1 walks D1, S2, D2, S and is refused. The walk ends because the links already made
    // contain no loop, and it stops at a dataset that has no master source.
    for (const TDataSet* Detail = DataSet; Detail != nullptr;) {
        const auto* Ky = dynamic_cast<const TCustomKyDataSet*>(Detail);
        const TDataSource* Master = Ky != nullptr ? Ky->MasterSource() : nullptr;
        if (Master == nullptr) return;
        if (Master == &Source) DatabaseError(SCircularMasterSource);
        Detail = Master->DataSet();
    }
}

// The setters of the properties the library's classes model.
bool SetBuiltIn(TComponent& Instance, const String& Name, const TFormValue& Value,
                const TResolver& Resolve) {
    // True means that the property was set and false that nothing here models it; a value that
    // does not fit throws. Connection and SQL return at once, so a false from them skips the rest
    // of the function.
    if (SameText(Name, "Connection")) return SetConnectionLink(Instance, Value, Resolve);
    if (SameText(Name, "SQL.Strings") || SameText(Name, "SQL")) return SetSqlText(Instance, Value);
    if (auto* Source = dynamic_cast<TDataSource*>(&Instance); Source && SameText(Name, "DataSet")) {
        auto* DataSet = LinkOf<TDataSet>(Value, Resolve);
        // Checked before the assignment, so a refused dataset leaves the source linked as it was.
        CheckNoMasterLoop(*Source, DataSet);
        Source->SetDataSet(DataSet);
        return true;
    }
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance);
        DataSet && SameText(Name, "MasterSource")) {
        DataSet->SetMasterSource(LinkOf<TDataSource>(Value, Resolve));
        return true;
    }
    if (const TLiveProp* Prop = FindLiveProp(Name)) {
        // A dataset class that has the member but does not publish it: a fault of the form.
        CheckPublished(Instance, Name);
        // A table entry may match by name and still not apply. A control's ReadOnly finds the
        // datasets' entry, whose Set returns false for a control, and the control branch further
        // down takes the value.
        if (Prop->Set(Instance, Value, Resolve)) return true;
    }
    if (auto* DataSet = dynamic_cast<TDataSet*>(&Instance)) {
        if (SameText(Name, "FieldDefs")) {
            LoadFieldDefs(DataSet->FieldDefs(), Value);
            return true;
        }
        if (SameText(Name, "Active")) {
            if (!IsBoolean(Value)) throw EConvertError("True or False expected");
            // Opens or closes the live dataset right here, which is why LoadPass puts this
            // property in the last pass.
            DataSet->SetActive(Value.Type == TValueType::vaTrue);
            return true;
        }
    }
    if (auto* Connection = dynamic_cast<TCustomKyConnection*>(&Instance);
        Connection && SameText(Name, "Connected")) {
        if (!IsBoolean(Value)) throw EConvertError("True or False expected");
        Connection->SetConnected(Value.Type == TValueType::vaTrue);
        return true;
    }
    // The live connection opens the database the form names (a data preview, say); the
    // text stays a design property too, as the form file wrote it.
    if (auto* Connection = dynamic_cast<TJexConnection*>(&Instance);
        Connection && SameText(Name, "Database") && IsText(Value))
        Connection->SetDatabase(Value.Str);
    if (auto* Control = dynamic_cast<TSimControl*>(&Instance))
        return SetControlProperty(*Control, Name, Value, Resolve);
    if (auto* Field = dynamic_cast<TField*>(&Instance)) {
        if (SameText(Name, "DataSet")) {
            auto* DataSet = LinkOf<TDataSet>(Value, Resolve);
            // Comes before SetDataSet, so a field that may not belong to the dataset never enters
            // it.
            CheckFieldPlace(*Field, DataSet);
            Field->SetDataSet(DataSet);
            return true;
        }
        if (SameText(Name, "FieldName") && IsText(Value)) {
            Field->SetFieldName(Value.Str);
            return true;
        }
        if (SameText(Name, "Size") && IsInteger(Value)) {
            Field->SetSize(static_cast<int32_t>(Value.Int));
            return true;
        }
        if (SameText(Name, "Index") && IsInteger(Value)) {
            Field->SetIndex(static_cast<int32_t>(Value.Int));
            return true;
        }
    }
    // ApplyProperty keeps what arrives here as a design property. That includes a connection's
    // Database, which was also passed to the live connection, and a field's FieldName, Size or
    // Index when the value is of another kind.
    return false;
}

// Properties that writing the form takes from the component whatever the form gave: a
// field's name and a control's bounds. The form's values of them are not kept, which
// spares each field a design entry.
bool WrittenFromComponent(const TComponent& Instance, const String& Name) {
    // The other names of a field are noted as usual. A dataset is neither field nor control, so
    // its Left and Top are noted as well, and that is how they get back into the form.
    if (dynamic_cast<const TField*>(&Instance) != nullptr) return SameText(Name, "FieldName");
    if (dynamic_cast<const TSimControl*>(&Instance) == nullptr) return false;
    for (const char* Bound : {"Left", "Top", "Width", "Height"})
        if (SameText(Name, Bound)) return true;
    return false;
}

// Notes the property as the form set it, for writing the form.
void NoteFormProperty(TComponent& Instance, const TFormProperty& Prop) {
    if (!WrittenFromComponent(Instance, Prop.Name))
        NoteStoredProperty(&Instance, Prop.Name, Prop.Value);
}

// A link to a component of another module that is not there: the first part of the
// name is no component of the instance's form (a frame).
bool IsOutsideLink(const TComponent& Instance, const String& Target) {
    // With no component DataMod in the form, "DataMod.Query1" is an outside link. "Frame1.Gone" is
    // not when the form has a Frame1, and neither is "Query1", which has no dot; both are plain
    // errors.
    const size_t Dot = Target.find('.');
    return Dot != String::npos &&
           FindComponentByName(DesignRootOf(&Instance), Target.substr(0, Dot)) == nullptr;
}

// Sets the property from the form's value and notes it as the form's. With Broken, a
// link to a missing component of another module is kept by name instead of failing.
void ApplyProperty(TComponent& Instance, const TFormProperty& Prop, const TResolver& Resolve,
                   const TBrokenLink& Broken = nullptr) {
    // Setters registered from outside are asked first, in their order of registration, and the
    // first one that returns true ends the search. SetBuiltIn follows. A dataset property that
    // nobody took must at least be published before it is kept as text.
    bool Done = false;
    try {
        for (const TPropertySetter& Setter : ExtraSetters())
            if (!Done && Setter(Instance, Prop.Name, Prop.Value, Resolve)) Done = true;
        if (!Done) Done = SetBuiltIn(Instance, Prop.Name, Prop.Value, Resolve);
        if (!Done) CheckPublished(Instance, Prop.Name);
    } catch (const EIdeError&) {
        // Such an error already has its full text and passes unchanged. The order of the handlers
        // matters: this one and the next have to stand before the one for Exception, which would
        // otherwise catch both.
        throw;
    } catch (const ELinkMissing& E) {
        if (!Broken || !IsOutsideLink(Instance, E.Target()))
            throw EIdeError(
                Format("%s.%s: %s", {ComponentName(&Instance), Prop.Name, E.Message()}));
        // Unassigned in memory: what the ancestor or the frame's file linked it to is not
        // the form's link, and a live link would replace the kept one.
        TFormValue Nil;
        // Clearing goes through the same setters as a normal value. LinkOf answers nil without
        // resolving a name, so the missing component is not looked up a second time.
        Nil.Type = TValueType::vaNil;
        bool Cleared = false;
        for (const TPropertySetter& Setter : ExtraSetters())
            if (!Cleared && Setter(Instance, Prop.Name, Nil, Resolve)) Cleared = true;
        if (!Cleared) SetBuiltIn(Instance, Prop.Name, Nil, Resolve);
        SetKeptLink(&Instance, Prop.Name, E.Target());
        // Notes the value with the original name, not the nil. On writing, CurrentValue finds the
        // link empty, takes the kept name and puts the same line back.
        NoteFormProperty(Instance, Prop);
        // Reported last, when the link is cleared and its name is kept, so the callback sees the
        // final state.
        Broken(Instance, Prop.Name, E.Target());
        // Leaves before the end of the function, which would erase the kept name again.
        return;
    } catch (const Exception& E) {
        throw EIdeError(Format("%s.%s: %s", {ComponentName(&Instance), Prop.Name, E.Message()}));
    }
    // Stored in form-file spelling, since FormProperties runs this text through ParseValueText
    // when it writes the form.
    if (!Done) SetDesignProperty(&Instance, Prop.Name, ValueText(Prop.Value));
    // Reached only when the property was set or kept, so a value that failed is not noted as the
    // form's.
    NoteFormProperty(Instance, Prop);
    // What the form sets now replaces a link it kept.
    SetKeptLink(&Instance, Prop.Name, String());
}

// Collections wait until the statements are set, as a new statement scans its parameters
// and macros again; Active and Connected wait until every link of the form is set.
int LoadPass(const String& Name) {
    // The number is the pass in which Build applies the property, and Build's list of passes has
    // to contain each one returned here. A query with Active = True listed above its connection is
    // opened in pass 2, after pass 0 has set its Connection and SQL.
    if (SameText(Name, "Active") || SameText(Name, "Connected")) return 2;
    for (const char* Collection : {"Params", "Macros", "Aggregates", "Constraints", "DataTypeMap"})
        if (SameText(Name, Collection)) return 1;
    // Links, statements and plain values, in the order of the file.
    return 0;
}

struct TPendingProps {
    TComponent* Instance;
    // Not owned. Points into the caller's form or into a frame file held by the builder, and both
    // have to stay in place until Build is done.
    const std::vector<TFormProperty>* Props;
    // Whose names the values name first: the form, or the frame that holds the instance.
    TComponent* Scope;
};

// Names of Root's components and of its frames' components ("Frame.Name"), then
// Outside's.
TResolver ResolverOf(TDesignRoot& Root, const TLinkResolver& Outside) {
    // Root is captured by reference, so the resolver must not outlive it; Outside is copied. The
    // root's own name is tried first, since Root is not among its own components. With no match
    // and no Outside the result is null, which LinkOf turns into ELinkMissing.
    return [&Root, Outside](const String& Name) -> TComponent* {
        if (SameText(Name, ComponentName(&Root))) return &Root;
        if (TComponent* Own = FindComponentByPath(&Root, Name)) return Own;
        return Outside ? Outside(Name) : nullptr;
    };
}

// Serves one load, as its queues are filled and never emptied. The order of FPending carries a
// rule: a frame's own file is queued while the frame is being made, ahead of what the form says
// about that frame, so within a pass the form's values come later and win.
class TFormBuilder {
public:
    TFormBuilder(TDesignRoot& Root, const TFormContext& Context) : FRoot(Root), FContext(Context) {}

    void Build(const TFormObject& Form) {
        // The root's own values are queued ahead of those of its components and take part in the
        // same passes.
        FPending.push_back({&FRoot, &Form.Props, &FRoot});
        for (const TFormObject& Child : Form.Children)
            AddObject(Child, &FRoot, &FRoot);
        const TResolver Resolve = ResolverOf(FRoot, FContext.Links);
        // The passes form the outer loop, so each one covers the whole form, frames included,
        // before the next begins.
        for (int Pass : {0, 1, 2})
            for (const TPendingProps& Entry : FPending) {
                // Names in a frame's values mean the frame's own components first. With two frames
                // that each hold a Query1, each one's data source finds its own; a name the frame
                // lacks is looked up in the form and then outside.
                const TResolver InFrame = [&Entry, &Resolve](const String& Name) {
                    TComponent* Own = FindComponentByPath(Entry.Scope, Name);
                    return Own != nullptr ? Own : Resolve(Name);
                };
                const TResolver& Names = Entry.Scope == &FRoot ? Resolve : InFrame;
                for (const TFormProperty& Prop : *Entry.Props)
                    if (LoadPass(Prop.Name) == Pass)
                        ApplyProperty(*Entry.Instance, Prop, Names, FContext.Broken);
            }
        // Comes after the passes, because DataSet and Index values set there can still move a
        // field.
        PlaceFields();
    }

private:
    TComponent* MakeObject(const TFormObject& Object, TComponent* Owner) {
        if (Object.Keyword == TFormKeyword::fkInherited ||
            Object.Keyword == TFormKeyword::fkInlineInherited) {
            // The component has to be there already, so the ancestor's form is loaded into the
            // same root first. Nothing is created here, and the inherited object's values are
            // simply applied over the existing ones.
            TComponent* Existing = FindComponentByName(Owner, Object.Name);
            if (Existing == nullptr)
                throw EIdeError(Format("%s: the ancestor has no component %s",
                                       {ComponentName(Owner), Object.Name}));
            return Existing;
        }
        // Names are unique within one owner. Two frames may each have a Query1, as each frame owns
        // its components.
        if (FindComponentByName(Owner, Object.Name) != nullptr)
            throw EIdeError(Format("%s: a component named %s already exists",
                                   {ComponentName(Owner), Object.Name}));
        // A registered class is preferred. The project's frames are asked only when the class is
        // unknown and the object is written with the inline keyword.
        TComponentFactory Factory = GetClass(Object.ClassName);
        if (!Factory && Object.Keyword == TFormKeyword::fkInline)
            if (TComponent* Frame = MakeFrame(Object, Owner)) return Frame;
        if (!Factory)
            throw EIdeError(Format("%s: class %s of %s is not registered",
                                   {ComponentName(Owner), Object.ClassName, Object.Name}));
        TComponent* Instance = Factory(Owner);
        SetComponentName(Instance, Object.Name);
        return Instance;
    }

    // A frame of the project with the components of its own file; nullptr when the
    // project has no frame of the class.
    TComponent* MakeFrame(const TFormObject& Object, TComponent* Owner) {
        // Works without a frame source too: an unset Frames counts as finding no frame, and
        // MakeObject then reports the class as not registered.
        std::optional<TFormObject> Source =
            FContext.Frames ? FContext.Frames(Object.ClassName) : std::nullopt;
        if (!Source) return nullptr;
        // FFrameClasses holds the chain of frames being built at this moment. If A holds B and B
        // holds A, the second A is found in it and refused; without the check the nesting would
        // never end.
        if (std::find(FFrameClasses.begin(), FFrameClasses.end(), Object.ClassName) !=
            FFrameClasses.end())
            throw EIdeError(
                Format("%s: frame %s holds itself", {ComponentName(Owner), Object.ClassName}));
        auto* Frame = NewComponent<TInlineFrame>(Owner);
        Frame->SetFrameClass(Object.ClassName);
        SetComponentName(Frame, Object.Name);
        // Pending entries keep pointers into the frame's file.
        const TFormObject& File = FFrameFiles.emplace_back(std::move(*Source));
        // Queued with the frame as scope, so values in the frame's file name its own components
        // first.
        FPending.push_back({Frame, &File.Props, Frame});
        FFrameClasses.push_back(Object.ClassName);
        for (const TFormObject& Child : File.Children)
            AddObject(Child, Frame, Frame);
        // Taken off again once the children exist, so a second frame of the same class beside this
        // one is allowed.
        FFrameClasses.pop_back();
        return Frame;
    }

    // An inherited form's places of fields ("inherited Name: TClass [n]"), lowest first,
    // so that each lands where the form had it.
    void PlaceFields() {
        // Moving the lowest position first keeps earlier moves intact. With A, B, C, D and the
        // places D [0] and A [2], D moves first and gives D, A, B, C, then A gives D, B, A, C. The
        // other way round, A would be pushed on to 3. Equal positions keep the order of the file.
        std::stable_sort(FPlaces.begin(), FPlaces.end(),
                         [](const auto& A, const auto& B) { return A.second < B.second; });
        // A field without a dataset, or one below a parent field, is passed over. A position past
        // the end means the last place: 9 among four fields becomes 3.
        for (const auto& [Field, Position] : FPlaces)
            if (TDataSet* DataSet = Field->DataSet();
                DataSet != nullptr && Field->ParentField() == nullptr)
                Field->SetIndex(static_cast<int32_t>(
                    std::clamp<int64_t>(Position, 0, DataSet->Fields().Count() - 1)));
    }

    void AddObject(const TFormObject& Object, TComponent* Parent, TComponent* Owner) {
        // Parent and Owner are separate: a child of a panel has the panel as parent but is owned
        // by the form or frame. An inherited object keeps the parent it has, so only a new one is
        // attached below.
        const bool New =
            Object.Keyword == TFormKeyword::fkObject || Object.Keyword == TFormKeyword::fkInline;
        TComponent* Instance = MakeObject(Object, Owner);
        if (New) Attach(*Instance, Parent);
        if (auto* Field = dynamic_cast<TField*>(Instance); Field != nullptr && Object.Position)
            FPlaces.emplace_back(Field, *Object.Position);
        // Follows MakeObject, which may have queued a whole frame file. The scope is the owner, so
        // what the form writes for the frame itself resolves names in the form, while what it
        // writes for components inside resolves them in the frame first.
        FPending.push_back({Instance, &Object.Props, Owner});
        // What the form changes in a frame's components is the frame's.
        TComponent* ChildOwner =
            dynamic_cast<TInlineFrame*>(Instance) != nullptr ? Instance : Owner;
        for (const TFormObject& Child : Object.Children)
            AddObject(Child, Instance, ChildOwner);
    }

    // Fields below a dataset belong to it; other children below a component name it
    // as their parent.
    static void Attach(TComponent& Instance, TComponent* Parent) {
        auto* Field = dynamic_cast<TField*>(&Instance);
        if (Field != nullptr) {
            // An object field is tested before a dataset, since a field nested in it belongs to
            // the object field and not directly to the dataset.
            if (auto* ParentField = dynamic_cast<TObjectField*>(Parent)) {
                Field->SetParentField(ParentField);
                return;
            }
            if (auto* DataSet = dynamic_cast<TDataSet*>(Parent)) {
                Field->SetDataSet(DataSet);
                return;
            }
        }
        // Two controls are linked directly. In other cases the parent's name becomes the design
        // property "Parent", except below the root, which needs no note. FormProperties leaves
        // that property out of what it writes.
        auto* Control = dynamic_cast<TSimControl*>(&Instance);
        auto* ParentControl = dynamic_cast<TSimControl*>(Parent);
        if (Control != nullptr && ParentControl != nullptr)
            Control->SetParent(ParentControl);
        else if (dynamic_cast<TDesignRoot*>(Parent) == nullptr)
            SetDesignProperty(&Instance, "Parent", ComponentName(Parent));
    }

    TDesignRoot& FRoot;
    // A reference, so the context has to live as long as the builder.
    const TFormContext& FContext;
    std::vector<TPendingProps> FPending;
    // A deque, because adding to its end leaves existing elements where they are. A nested frame
    // adds its file while the outer one is still being walked, and FPending points into both; a
    // vector could move them.
    std::deque<TFormObject> FFrameFiles;
    std::vector<std::pair<TField*, int64_t>> FPlaces;
    // The frames being built, outermost first.
    std::vector<String> FFrameClasses;
};

template <class T> void RegisterDesignClass(const char* Name) {
    // A class that is already registered keeps its factory, so calling this twice does no harm and
    // an earlier registration under the same name wins.
    if (!GetClass(Name)) RegisterClass(Name, ComponentFactoryOf<T>());
}

// Lets the form reader do the parsing by wrapping the text in a small object: 5 becomes an object
// with the one line "Value = 5". Text that brings a second property with it, through a line break
// for instance, gives more than one entry and is refused.
TFormValue ParseValueText(const String& Text) {
    const TFormObject Holder =
        ReadFormText("object Holder: THolder\n  Value = " + Text + "\nend\n");
    if (Holder.Props.size() != 1) throw EIdeError(Format("Bad property value: %s", {Text}));
    return Holder.Props.front().Value;
}

} // namespace

void RegisterPropertySetter(TPropertySetter Setter) {
    // The list is shared by all forms, and nothing here removes an entry. ApplyProperty asks the
    // setters in this order and before the built-in ones, so a setter should return true only for
    // properties it has really handled.
    ExtraSetters().push_back(std::move(Setter));
}

void RegisterDesignClasses() {
    RegisterDesignClass<TJexConnection>("TJexConnection");
    RegisterDesignClass<TJexTransaction>("TJexTransaction");
    RegisterDesignClass<TJexQuery>("TJexQuery");
    RegisterDesignClass<TJexTable>("TJexTable");
    RegisterDesignClass<TJexStoredProc>("TJexStoredProc");
    RegisterDesignClass<TJexSQL>("TJexSQL");
    RegisterDesignClass<TJexUpdateSQL>("TJexUpdateSQL");
    RegisterDesignClass<TJexDataSource>("TJexDataSource");
    RegisterDesignClass<TDataSource>("TDataSource");
    RegisterDesignClass<TJexEncryptor>("TJexEncryptor");
    RegisterDesignClass<TStringField>("TStringField");
    RegisterDesignClass<TWideStringField>("TWideStringField");
    RegisterDesignClass<TSmallintField>("TSmallintField");
    RegisterDesignClass<TIntegerField>("TIntegerField");
    RegisterDesignClass<TLargeintField>("TLargeintField");
    RegisterDesignClass<TFloatField>("TFloatField");
    RegisterDesignClass<TBCDField>("TBCDField");
    RegisterDesignClass<TFMTBCDField>("TFMTBCDField");
    RegisterDesignClass<TBooleanField>("TBooleanField");
    RegisterDesignClass<TDateField>("TDateField");
    RegisterDesignClass<TTimeField>("TTimeField");
    RegisterDesignClass<TDateTimeField>("TDateTimeField");
    RegisterDesignClass<TSQLTimeStampField>("TSQLTimeStampField");
    RegisterDesignClass<TBlobField>("TBlobField");
    RegisterDesignClass<TMemoField>("TMemoField");
    RegisterDesignClass<TWideMemoField>("TWideMemoField");
    RegisterDesignClass<TBytesField>("TBytesField");
    RegisterDesignClass<TADTField>("TADTField");
    RegisterFieldClasses();
    RegisterWidgetClasses();
    RegisterJexClassInfo();
}

// For an inherited form this is called once for each ancestor and then for the form itself, with
// the same Root, the topmost ancestor first. An exception part way leaves the components made so
// far in Root.
void LoadForm(TDesignRoot& Root, const TFormObject& Form, const TFormContext& Context) {
    TFormBuilder(Root, Context).Build(Form);
}

void SetPropertyText(TDesignRoot& Root, TComponent& Instance, const String& Name,
                     const String& ValueText, const TLinkResolver& Outside) {
    // The text is in form-file spelling, so a string needs its quotes: TableName takes 'ORDERS',
    // while a bare ORDERS is an identifier, which LinesText refuses. Names are resolved from the
    // root even when the instance sits in a frame. As no Broken is passed on, a missing component
    // is an error in each case.
    const TFormValue Value = ParseValueText(ValueText);
    ApplyProperty(Instance, TFormProperty{Name, Value}, ResolverOf(Root, Outside));
}

namespace {

// Whether Name is a link property of Instance (a class-typed property that names a
// component), and the component it names now.
bool LinkValue(TComponent& Instance, const String& Name, TComponent*& Target) {
    // Null from the start, so a caller that gets false also gets no component. True with a null
    // Target means that the link exists and is empty. A field's DataSet is deliberately no link
    // here; CurrentValue and GetPropertyText treat it on their own.
    Target = nullptr;
    if (SameText(Name, "Connection")) {
        if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance)) {
            Target = DataSet->GetConnection();
            return true;
        }
        if (auto* Sql = dynamic_cast<TCustomKySQL*>(&Instance)) {
            Target = Sql->GetConnection();
            return true;
        }
    }
    if (auto* Source = dynamic_cast<TDataSource*>(&Instance); Source && SameText(Name, "DataSet")) {
        Target = Source->DataSet();
        return true;
    }
    if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(&Instance);
        DataSet && SameText(Name, "MasterSource")) {
        Target = DataSet->MasterSource();
        return true;
    }
    if (const TLiveProp* Prop = FindLiveProp(Name); Prop && Prop->Target)
        return Prop->Target(Instance, Target);
    if (auto* Control = dynamic_cast<TSimControl*>(&Instance);
        Control && Control->IsComponentProp(Name)) {
        Target = Control->GetComponentProp(Name);
        return true;
    }
    return false;
}

// A control's value as a form file writes it: an enumeration's by its name.
TFormValue ControlValue(const TSimControl& Control, const String& Name, const Variant& Value) {
    // Tested ahead of the ordinals so that a truth value is written as a word and not as a number.
    if (VarIsType(Value, varBoolean)) return TFormValue::Boolean(Value.AsBoolean());
    if (VarIsOrdinal(Value)) return TFormValue::Integer(Value.AsInt64());
    TPublishedProp Prop;
    if (FindPublishedProp(Control.ClassName(), Name, Prop) && Prop.Kind == TPropKind::pkEnumeration)
        return TFormValue::Ident(VarToStr(Value));
    return TFormValue::String8(VarToStr(Value));
}

// Lines of text as a form file writes them: one string, or a list of its lines.
TFormValue TextValue(const String& Text) {
    // Text without a line break stays one string. "a\r\nb\n" becomes the list 'a', 'b': the
    // carriage return is dropped and the break at the end starts no third line, whereas "a\n\nb"
    // keeps its empty middle line.
    if (Text.find('\n') == String::npos) return TFormValue::String8(Text);
    TFormValue Lines;
    Lines.Type = TValueType::vaList;
    size_t Start = 0;
    while (Start < Text.size()) {
        size_t End = Text.find('\n', Start);
        if (End == String::npos) End = Text.size();
        String Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.List.push_back(TFormValue::String8(Line));
        // Steps over the line break. For a last line without one it moves past the end, which
        // finishes the loop.
        Start = End + 1;
    }
    return Lines;
}

// The counterpart of LoadFieldDefs, under the same item names. A Size or Precision of zero and an
// empty attribute set are left out, and child definitions are written by calling this function
// again.
TFormValue FieldDefsValue(const TFieldDefs& Defs) {
    TFormValue Items;
    Items.Type = TValueType::vaCollection;
    for (int32_t I = 0; I < Defs.Count(); ++I) {
        const TFieldDef* Def = Defs[I];
        TFormItem Item;
        Item.Props.push_back({"Name", TFormValue::String8(Def->Name())});
        Item.Props.push_back({"DataType", TFormValue::Ident(FieldTypeEnumNames[Def->DataType()])});
        if (Def->Size() != 0) Item.Props.push_back({"Size", TFormValue::Integer(Def->Size())});
        if (Def->Precision() != 0)
            Item.Props.push_back({"Precision", TFormValue::Integer(Def->Precision())});
        TFormValue Attributes;
        Attributes.Type = TValueType::vaSet;
        const std::pair<TFieldAttributes, const char*> Flags[] = {{faRequired, "faRequired"},
                                                                  {faReadonly, "faReadonly"},
                                                                  {faUnNamed, "faUnNamed"},
                                                                  {faFixed, "faFixed"}};
        for (const auto& [Flag, FlagName] : Flags)
            if (Def->Attributes() & Flag) Attributes.Set.push_back(FlagName);
        if (!Attributes.Set.empty()) Item.Props.push_back({"Attributes", Attributes});
        if (Def->HasChildDefs())
            Item.Props.push_back(
                {"ChildDefs", FieldDefsValue(const_cast<TFieldDef*>(Def)->ChildDefs())});
        Items.Items.push_back(std::move(Item));
    }
    return Items;
}

// The value of Name that Instance holds now, as a form file writes it; nothing when the
// component holds none (a link cleared) or Name is no property a form stores.
std::optional<TFormValue> CurrentValue(TComponent& Instance, const String& Name,
                                       const TFormValue& AsSet) {
    // Links are asked first, because an empty one needs its own answer: the kept name if there is
    // one, otherwise nothing, so that FormProperties drops the line of a link that was cleared.
    TComponent* Target = nullptr;
    if (LinkValue(Instance, Name, Target)) {
        if (Target != nullptr) return TFormValue::Ident(LinkName(Instance, Target));
        const String Kept = KeptLink(&Instance, Name);
        if (!Kept.empty()) return TFormValue::Ident(Kept);
        return std::nullopt;
    }
    if (auto* Field = dynamic_cast<TField*>(&Instance)) {
        // The dataset holds its fields, in their order.
        if (SameText(Name, "DataSet") || SameText(Name, "Index")) return std::nullopt;
        if (SameText(Name, "FieldName")) return TFormValue::String8(Field->FieldName());
        if (SameText(Name, "Size")) return TFormValue::Integer(Field->Size());
    }
    if (auto* DataSet = dynamic_cast<TDataSet*>(&Instance)) {
        if (SameText(Name, "FieldDefs")) return FieldDefsValue(DataSet->FieldDefs());
        if (SameText(Name, "Active")) return TFormValue::Boolean(DataSet->Active());
    }
    if (auto* Connection = dynamic_cast<TCustomKyConnection*>(&Instance);
        Connection && SameText(Name, "Connected"))
        return TFormValue::Boolean(Connection->Connected());
    if (SameText(WithoutLines(Name), "SQL") &&
        (dynamic_cast<TCustomKyDataSet*>(&Instance) || dynamic_cast<TCustomKySQL*>(&Instance)))
        return TextValue(GetPropertyText(Instance, "SQL"));
    // Raw text is wrapped as a string or a list of lines. Other entries give form-file spelling,
    // which has to be parsed back into a value: "True" becomes a boolean and "[roBeforeEdit]" a
    // set.
    if (const TLiveProp* Prop = FindLiveProp(Name))
        if (std::optional<String> Text = Prop->Get(Instance))
            return Prop->RawText ? TextValue(*Text) : ParseValueText(*Text);
    if (auto* Control = dynamic_cast<TSimControl*>(&Instance); Control && Control->HasProp(Name))
        return ControlValue(*Control, Name, Control->GetProp(Name));
    if (SameText(Name, "Parent")) return std::nullopt;
    // The bag keeps the form's text: the value as the form gave it.
    return AsSet;
}

} // namespace

bool SameFormValue(const TFormValue& A, const TFormValue& B) {
    // The spelling decides where the kinds differ, so a 5 held as vaInt8 equals a 5 held as
    // vaInt32.
    return A == B || ValueText(A) == ValueText(B);
}

bool IsClearedLink(const TComponent& Instance, const String& Name) {
    TComponent* Target = nullptr;
    // A link that waits for its component by name is not a cleared one. The cast is needed only
    // because LinkValue takes a component that is not const.
    return LinkValue(const_cast<TComponent&>(Instance), Name, Target) && Target == nullptr &&
           KeptLink(&Instance, Name).empty();
}

String LinkName(const TComponent& From, const TComponent* Target) {
    if (Target == nullptr) return String();
    // Names are relative to the frame or form that owns From. A root has no owner and counts as
    // its own scope.
    const TComponent* Scope = From.Owner() != nullptr ? From.Owner() : &From;
    // A neighbour with the same owner, or a root, needs no path.
    if (Target->Owner() == nullptr || Target->Owner() == Scope) return ComponentName(Target);
    // A component of a frame placed inside From's frame: named from that frame on.
    String Inner = ComponentName(Target);
    // Climbs from the target's owner and puts each frame's name in front. If From lies in Frame1,
    // which holds Frame2 with Query1, the first step gives "Frame2.Query1" and the second meets
    // Frame1 as the scope and returns it. The loop stops below the root, where the path from the
    // form takes over.
    for (const TComponent* Owner = Target->Owner(); Owner != nullptr && Owner->Owner() != nullptr;
         Owner = Owner->Owner()) {
        if (Owner == Scope) return Inner;
        Inner = ComponentName(Owner) + "." + Inner;
    }
    // A target in the same form gets its path from the root. One in another form has that form's
    // name in front, the shape in which an outside resolver receives it on loading.
    const TComponent* Root = DesignRootOf(Target);
    if (Root == DesignRootOf(&From)) return ComponentPath(Target);
    return ComponentName(Root) + "." + ComponentPath(Target);
}

std::vector<std::pair<String, TComponent*>> ComponentLinks(const TComponent& Instance) {
    auto& Self = const_cast<TComponent&>(Instance);
    std::vector<std::pair<String, TComponent*>> Links;
    // Adds a property only when it is a link of this instance and is set now, so the names below
    // can be offered without checking the class first. A link kept by name has no component and
    // does not appear.
    auto Add = [&](const String& Name) {
        TComponent* Target = nullptr;
        if (LinkValue(Self, Name, Target) && Target != nullptr) Links.emplace_back(Name, Target);
    };
    for (const char* Name : {"Connection", "DataSet", "MasterSource"})
        Add(Name);
    if (dynamic_cast<TCustomKyDataSet*>(&Self) != nullptr)
        for (const TLiveProp& Prop : LiveProps())
            if (Prop.Target) Add(Prop.Name);
    if (auto* Control = dynamic_cast<TSimControl*>(&Self))
        for (const String& Name : Control->PropNames())
            if (Control->IsComponentProp(Name)) Add(Name);
    return Links;
}

std::vector<TFormProperty> FormProperties(const TComponent& Instance) {
    auto& Self = const_cast<TComponent&>(Instance);
    std::vector<TFormProperty> Props;
    // Ignores ".Strings", so a form's "SQL.Strings" and the plain "SQL" count as one property and
    // are not written twice.
    auto Written = [&Props](const String& Name) {
        return std::any_of(Props.begin(), Props.end(), [&](const TFormProperty& P) {
            return SameText(WithoutLines(P.Name), WithoutLines(Name));
        });
    };
    // The first value put under a name stays. The order of the sections below is therefore their
    // priority: the component's own bounds, then what the form set, then links made since, and the
    // design properties near the end.
    auto Put = [&](const String& Name, const TFormValue& Value) {
        if (!Written(Name)) Props.push_back({Name, Value});
    };
    auto* Control = dynamic_cast<TSimControl*>(&Self);
    if (Control != nullptr) {
        Put("Left", TFormValue::Integer(Control->Left()));
        Put("Top", TFormValue::Integer(Control->Top()));
        // A size the class gives a new control needs no line: it comes back so.
        const TSize Default = DefaultControlSize(Control->ClassName());
        // Width and Height go together. With a class default of 75 by 25, a control of 100 by 25
        // gets both lines and one of 75 by 25 gets neither.
        if (Control->Width() != Default.Width || Control->Height() != Default.Height) {
            Put("Width", TFormValue::Integer(Control->Width()));
            Put("Height", TFormValue::Integer(Control->Height()));
        }
    }
    if (auto* Field = dynamic_cast<TField*>(&Self))
        Put("FieldName", TFormValue::String8(Field->FieldName()));
    // What the form set, as the component holds it now.
    for (const auto& [Name, AsSet] : StoredProperties(&Self)) {
        // The bounds are the control's own, above.
        if (WrittenFromComponent(Self, Name)) continue;
        // No value means that the line is to go, as for a link cleared since loading. When the
        // spelling is unchanged the form's own value is used, so a number keeps the integer kind
        // the file gave it.
        if (std::optional<TFormValue> Now = CurrentValue(Self, Name, AsSet))
            Put(Name, SameFormValue(*Now, AsSet) ? AsSet : *Now);
    }
    // Links made otherwise (by the tool window, a drop) and the ones kept by name.
    for (const auto& [Name, Target] : ComponentLinks(Self))
        Put(Name, TFormValue::Ident(LinkName(Self, Target)));
    for (const auto& [Name, Target] : KeptLinks(&Self))
        Put(Name, TFormValue::Ident(Target));
    // Picks up values that reached the control without coming from the form. Component references
    // are left out, as the links above have covered them.
    if (Control != nullptr)
        for (const String& Name : Control->PropNames())
            if (!Control->IsComponentProp(Name))
                Put(Name, ControlValue(*Control, Name, Control->GetProp(Name)));
    // Written is asked here although Put asks it too, because the text would otherwise be parsed
    // before Put could turn it down.
    for (const auto& [Name, Text] : DesignProperties(&Self))
        if (!SameText(Name, "Parent") && !Written(Name)) Put(Name, ParseValueText(Text));
    // Covers definitions the dataset got without a line in the form. If the form had one, it was
    // written above with the current definitions.
    if (auto* DataSet = dynamic_cast<TDataSet*>(&Self); DataSet && DataSet->FieldDefs().Count() > 0)
        Put("FieldDefs", FieldDefsValue(DataSet->FieldDefs()));
    return Props;
}

// Gives text for display, so a table name comes back as ORDERS without quotes and would need them
// again for SetPropertyText. A property the component does not have gives whatever DesignProperty
// returns for the name.
String GetPropertyText(const TComponent& Instance, const String& Name) {
    auto* Self = const_cast<TComponent*>(&Instance);
    if (SameText(Name, "Name")) return ComponentName(Self);
    TComponent* Target = nullptr;
    // An empty link shows the name it was kept under, if it has one, so a broken link stays
    // visible. An empty text means that it is really clear.
    if (LinkValue(*Self, Name, Target))
        return Target != nullptr ? LinkName(Instance, Target) : KeptLink(Self, Name);
    if (SameText(WithoutLines(Name), "SQL")) {
        if (auto* DataSet = dynamic_cast<TCustomKyDataSet*>(Self)) return DataSet->SQL().Text();
        if (auto* Sql = dynamic_cast<TCustomKySQL*>(Self)) return Sql->SQL().Text();
    }
    // Needed separately, since LinkValue does not report a field's dataset as a link.
    if (auto* Field = dynamic_cast<TField*>(Self); Field && SameText(Name, "DataSet"))
        return LinkName(Instance, Field->DataSet());
    if (auto* DataSet = dynamic_cast<TDataSet*>(Self); DataSet && SameText(Name, "Active"))
        return DataSet->Active() ? "True" : "False";
    if (auto* Connection = dynamic_cast<TCustomKyConnection*>(Self);
        Connection && SameText(Name, "Connected"))
        return Connection->Connected() ? "True" : "False";
    if (const TLiveProp* Prop = FindLiveProp(Name))
        if (std::optional<String> Text = Prop->Get(*Self)) return *Text;
    if (auto* Field = dynamic_cast<TField*>(Self); Field && SameText(Name, "FieldName"))
        return Field->FieldName();
    if (auto* Field = dynamic_cast<TField*>(Self); Field && SameText(Name, "Index"))
        return std::to_string(Field->Index());
    if (auto* Control = dynamic_cast<TSimControl*>(Self)) {
        if (SameText(Name, "Left")) return std::to_string(Control->Left());
        if (SameText(Name, "Top")) return std::to_string(Control->Top());
        if (SameText(Name, "Width")) return std::to_string(Control->Width());
        if (SameText(Name, "Height")) return std::to_string(Control->Height());
        if (SameText(Name, "Parent")) return ComponentName(Control->Parent());
        if (Control->HasProp(Name)) return VarToStr(Control->GetProp(Name));
    }
    // Last resort for names nothing above knows. For values that came through ApplyProperty this
    // is the form-file spelling, with quotes around strings.
    return DesignProperty(Self, Name);
}

} // namespace zemfa::ide
