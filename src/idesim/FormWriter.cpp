#include "idesim/FormWriter.h"

#include "idesim/FormLoader.h"
#include "idesim/SimIde.h"
#include "rtl/DB.h"
#include "rtl/DBFields.h"
#include "widgets/Controls.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace zemfa::ide {

namespace {

bool IsInline(const TFormObject& Object) {
    return Object.Keyword == TFormKeyword::fkInline ||
           Object.Keyword == TFormKeyword::fkInlineInherited;
}

// The object of that name among Scope's, at any depth below it but not inside a frame,
// whose objects are the frame's.
TFormObject* FindObject(TFormObject& Scope, const String& Name) {
    for (TFormObject& Child : Scope.Children) {
        if (SameText(Child.Name, Name)) return &Child;
        if (IsInline(Child)) continue;
        if (TFormObject* Found = FindObject(Child, Name)) return Found;
    }
    return nullptr;
}

// "SQL" and "SQL.Strings" name one property.
String PlainName(const String& Name) {
    constexpr std::string_view Lines = ".Strings";
    if (Name.size() > Lines.size() && SameText(Name.substr(Name.size() - Lines.size()), Lines))
        return Name.substr(0, Name.size() - Lines.size());
    return Name;
}

const TFormProperty* FindProperty(const std::vector<TFormProperty>& Props, const String& Name) {
    for (const TFormProperty& Prop : Props)
        if (SameText(PlainName(Prop.Name), PlainName(Name))) return &Prop;
    return nullptr;
}

// Props over Base: each one replaces the one of its name or comes last.
std::vector<TFormProperty> Overlay(std::vector<TFormProperty> Base,
                                   const std::vector<TFormProperty>& Props) {
    for (const TFormProperty& Prop : Props) {
        auto It = std::find_if(Base.begin(), Base.end(), [&](const TFormProperty& B) {
            return SameText(PlainName(B.Name), PlainName(Prop.Name));
        });
        if (It != Base.end())
            *It = Prop;
        else
            Base.push_back(Prop);
    }
    return Base;
}

// Moves the children that Derived gives a position to that place among Into's, in the
// order of the positions, as loading the derived form places its objects.
void PlaceChildren(TFormObject& Into, const TFormObject& Derived) {
    std::vector<const TFormObject*> Placed;
    for (const TFormObject& Child : Derived.Children)
        if (Child.Position) Placed.push_back(&Child);
    std::stable_sort(Placed.begin(), Placed.end(), [](const TFormObject* A, const TFormObject* B) {
        return *A->Position < *B->Position;
    });
    auto& Children = Into.Children;
    for (const TFormObject* Child : Placed) {
        auto It = std::find_if(Children.begin(), Children.end(),
                               [&](const TFormObject& C) { return SameText(C.Name, Child->Name); });
        if (It == Children.end()) continue;
        TFormObject Moved = std::move(*It);
        Moved.Position.reset();
        Children.erase(It);
        const auto At =
            std::min<size_t>(size_t(std::max<int64_t>(*Child->Position, 0)), Children.size());
        Children.insert(Children.begin() + std::ptrdiff_t(At), std::move(Moved));
    }
}

void MergeChildren(TFormObject& Into, const TFormObject& Derived) {
    for (const TFormObject& Child : Derived.Children) {
        const bool Changes = Child.Keyword == TFormKeyword::fkInherited ||
                             Child.Keyword == TFormKeyword::fkInlineInherited;
        TFormObject* Target = Changes ? FindObject(Into, Child.Name) : nullptr;
        if (Target == nullptr) {
            Into.Children.push_back(Child);
            continue;
        }
        Target->Props = Overlay(Target->Props, Child.Props);
        MergeChildren(*Target, Child);
    }
    PlaceChildren(Into, Derived);
}

// The components' values that differ from what the ancestor gives them, and the links
// the ancestor has that the component cleared.
std::vector<TFormProperty> Changed(const TComponent& Item, const std::vector<TFormProperty>& Now,
                                   const std::vector<TFormProperty>& Base) {
    std::vector<TFormProperty> Props;
    for (const TFormProperty& Prop : Now) {
        const TFormProperty* Was = FindProperty(Base, Prop.Name);
        if (Was == nullptr || !SameFormValue(Was->Value, Prop.Value)) Props.push_back(Prop);
    }
    for (const TFormProperty& Was : Base)
        if (FindProperty(Now, Was.Name) == nullptr && IsClearedLink(Item, Was.Name)) {
            TFormValue Nil;
            Nil.Type = TValueType::vaNil;
            Props.push_back({Was.Name, Nil});
        }
    return Props;
}

// The component that holds Item in the form file, among the components of Item's own
// owner; nullptr for an object at the owner's top level.
TComponent* HolderOf(TComponent& Item) {
    TComponent* Holder = nullptr;
    if (auto* Field = dynamic_cast<TField*>(&Item))
        Holder = Field->ParentField() != nullptr ? static_cast<TComponent*>(Field->ParentField())
                                                 : Field->DataSet();
    else if (auto* Control = dynamic_cast<TSimControl*>(&Item))
        Holder = Control->Parent();
    else
        Holder = FindComponentByName(Item.Owner(), DesignProperty(&Item, "Parent"));
    // What the form places in one of its frames stays the form's object.
    return Holder != nullptr && Holder->Owner() == Item.Owner() ? Holder : nullptr;
}

using THeld = std::unordered_map<TComponent*, std::vector<TComponent*>>;

class TFormTreeWriter {
public:
    explicit TFormTreeWriter(const TFormSource& Ancestors) : FAncestors(Ancestors) {}

    TFormObject Write(const TDesignRoot& Root) {
        TFormObject Form;
        Form.Keyword = Root.IsInherited() ? TFormKeyword::fkInherited : TFormKeyword::fkObject;
        Form.Name = ComponentName(&Root);
        Form.ClassName = Root.FormClass();
        Form.Props = FormProperties(Root);
        std::optional<TFormObject> Base =
            Root.IsInherited() ? Ancestor(Root.AncestorClass()) : std::nullopt;
        if (Base) Form.Props = Changed(Root, Form.Props, Base->Props);
        AddScope(const_cast<TDesignRoot&>(Root), Form, Base ? &*Base : nullptr, false);
        return Form;
    }

private:
    std::optional<TFormObject> Ancestor(const String& FormClass) const {
        return FAncestors ? FAncestors(FormClass) : std::nullopt;
    }

    // The components Owner owns, each under its holder. Base: what the ancestor (or the
    // frame's file) has for them; InFrame: they are a frame's, which the form only changes.
    void AddScope(TComponent& Owner, TFormObject& Node, TFormObject* Base, bool InFrame) {
        THeld Held;
        std::vector<TComponent*> Top;
        for (int32_t I = 0; I < Owner.ComponentCount(); ++I) {
            TComponent* Item = Owner.Components(I);
            if (dynamic_cast<TComponentContainer*>(Item) != nullptr) continue;
            TComponent* Holder = HolderOf(*Item);
            (Holder != nullptr ? Held[Holder] : Top).push_back(Item);
        }
        // Fields in their dataset's order: the order is their index.
        for (auto& [Holder, Items] : Held)
            if (dynamic_cast<TDataSet*>(Holder) != nullptr ||
                dynamic_cast<TObjectField*>(Holder) != nullptr)
                std::stable_sort(Items.begin(), Items.end(), [](TComponent* A, TComponent* B) {
                    auto* FA = dynamic_cast<TField*>(A);
                    auto* FB = dynamic_cast<TField*>(B);
                    return FA != nullptr && FB != nullptr && FA->Index() < FB->Index();
                });
        for (TComponent* Item : Top)
            if (std::optional<TFormObject> Object = ObjectOf(*Item, Held, Base, InFrame))
                Node.Children.push_back(std::move(*Object));
    }

    // Nothing for a component the ancestor has as it is.
    std::optional<TFormObject> ObjectOf(TComponent& Item, THeld& Held, TFormObject* Base,
                                        bool InFrame) {
        const bool Frame = dynamic_cast<TInlineFrame*>(&Item) != nullptr;
        TFormObject* Was = Base != nullptr ? FindObject(*Base, ComponentName(&Item)) : nullptr;
        const bool Inherited = InFrame || (IsFromAncestor(&Item) && Was != nullptr);
        TFormObject Object;
        Object.Keyword =
            Frame ? (Inherited ? TFormKeyword::fkInlineInherited : TFormKeyword::fkInline)
                  : (Inherited ? TFormKeyword::fkInherited : TFormKeyword::fkObject);
        Object.Name = ComponentName(&Item);
        Object.ClassName = Item.ClassName();
        Object.Props = FormProperties(Item);
        if (Frame) {
            // A frame's values and components are its file's, with what the form changes.
            std::optional<TFormObject> File = Ancestor(Item.ClassName());
            if (File && Was != nullptr) {
                File->Props = Overlay(File->Props, Was->Props);
                MergeChildren(*File, *Was);
            }
            if (File) Object.Props = Changed(Item, Object.Props, File->Props);
            AddScope(Item, Object, File ? &*File : nullptr, true);
        } else if (Was != nullptr && Inherited) {
            Object.Props = Changed(Item, Object.Props, Was->Props);
        }
        auto It = Held.find(&Item);
        if (It != Held.end()) {
            const bool Placed = !InFrame && Was != nullptr && Inherited &&
                                FieldsMoved(It->second, *Was, dynamic_cast<TDataSet*>(&Item));
            for (TComponent* Child : It->second) {
                std::optional<TFormObject> Inner = ObjectOf(*Child, Held, Base, InFrame);
                if (!Placed) {
                    if (Inner) Object.Children.push_back(std::move(*Inner));
                    continue;
                }
                // Each field with its place, inherited ones also when nothing else changed.
                auto* Field = dynamic_cast<TField*>(Child);
                if (!Inner && Field != nullptr)
                    Inner = TFormObject{TFormKeyword::fkInherited,
                                        ComponentName(Child),
                                        Child->ClassName(),
                                        std::nullopt,
                                        {},
                                        {}};
                if (!Inner) continue;
                if (Field != nullptr) Inner->Position = Field->Index();
                Object.Children.push_back(std::move(*Inner));
            }
        }
        if (Inherited && Was != nullptr && Object.Props.empty() && Object.Children.empty())
            return std::nullopt;
        return Object;
    }

    // Whether the inherited dataset's fields stand in another order than loading the
    // form without places gives: the ancestor's fields in its order, then the form's own.
    static bool FieldsMoved(const std::vector<TComponent*>& Fields, const TFormObject& Was,
                            const TDataSet* DataSet) {
        if (DataSet == nullptr) return false;
        std::vector<const TComponent*> Loaded;
        for (const TFormObject& Object : Was.Children)
            for (const TComponent* Field : Fields)
                if (IsFromAncestor(Field) && SameText(ComponentName(Field), Object.Name))
                    Loaded.push_back(Field);
        for (const TComponent* Field : Fields)
            if (std::find(Loaded.begin(), Loaded.end(), Field) == Loaded.end())
                Loaded.push_back(Field);
        return !std::equal(Loaded.begin(), Loaded.end(), Fields.begin(), Fields.end());
    }

    const TFormSource& FAncestors;
};

} // namespace

TFormObject FormObjectOf(const TDesignRoot& Root, const TFormSource& Ancestors) {
    return TFormTreeWriter(Ancestors).Write(Root);
}

TFormObject MergeInherited(TFormObject Ancestor, const TFormObject& Derived) {
    Ancestor.Keyword = TFormKeyword::fkObject;
    Ancestor.Name = Derived.Name;
    Ancestor.ClassName = Derived.ClassName;
    Ancestor.Props = Overlay(Ancestor.Props, Derived.Props);
    MergeChildren(Ancestor, Derived);
    return Ancestor;
}

} // namespace zemfa::ide
