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

class TFormTreeWriter {
public:
    TFormObject Write(const TDesignRoot& Root) {
        TFormObject Form;
        Form.Keyword = Root.IsInherited() ? TFormKeyword::fkInherited : TFormKeyword::fkObject;
        Form.Name = ComponentName(&Root);
        Form.ClassName = Root.FormClass();
        Form.Props = FormProperties(Root);
        AddScope(const_cast<TDesignRoot&>(Root), Form, false);
        return Form;
    }

private:
    // The components Owner owns, each under its holder; InFrame: they are the frame's
    // own, which the form only changes.
    void AddScope(TComponent& Owner, TFormObject& Node, bool InFrame) {
        std::unordered_map<TComponent*, std::vector<TComponent*>> Held;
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
            Node.Children.push_back(ObjectOf(*Item, Held, InFrame));
    }

    TFormObject ObjectOf(TComponent& Item,
                         std::unordered_map<TComponent*, std::vector<TComponent*>>& Held,
                         bool InFrame) {
        const bool Frame = dynamic_cast<TInlineFrame*>(&Item) != nullptr;
        const bool Inherited = InFrame || IsFromAncestor(&Item);
        TFormObject Object;
        Object.Keyword =
            Frame ? (Inherited ? TFormKeyword::fkInlineInherited : TFormKeyword::fkInline)
                  : (Inherited ? TFormKeyword::fkInherited : TFormKeyword::fkObject);
        Object.Name = ComponentName(&Item);
        Object.ClassName = Item.ClassName();
        Object.Props = FormProperties(Item);
        if (Frame) AddScope(Item, Object, true);
        auto It = Held.find(&Item);
        if (It != Held.end())
            for (TComponent* Child : It->second)
                Object.Children.push_back(ObjectOf(*Child, Held, InFrame));
        return Object;
    }
};

} // namespace

TFormObject FormObjectOf(const TDesignRoot& Root) {
    return TFormTreeWriter().Write(Root);
}

} // namespace zemfa::ide
