#include "idesim/IdeIntf.h"

#include "idesim/SimIde.h"
#include "rtl/SysUtils.h"

#include <map>

namespace zemfa::ide {

int32_t TInterfacedObject::Release() {
    const int32_t Count = --FRefCount;
    if (Count == 0) delete this;
    return Count;
}

// ---- Component names ----

namespace {

// Keeps the names and forgets a component when it is freed.
class TNameTable : public TComponent {
public:
    TNameTable() : TComponent(nullptr) {}
    ~TNameTable() override {
        for (auto& [Component, Name] : FNames)
            Component->RemoveFreeNotification(this);
    }

    String Get(const TComponent* Component) const {
        auto It = FNames.find(const_cast<TComponent*>(Component));
        return It == FNames.end() ? String() : It->second;
    }
    void Set(TComponent* Component, const String& Name) {
        if (FNames.find(Component) == FNames.end()) Component->FreeNotification(this);
        FNames[Component] = Name;
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove) FNames.erase(AComponent);
    }

private:
    std::map<TComponent*, String> FNames;
};

TNameTable& Names() {
    static TNameTable Table;
    return Table;
}

} // namespace

String ComponentName(const TComponent* Component) {
    return Component == nullptr ? String() : Names().Get(Component);
}

void SetComponentName(TComponent* Component, const String& Name) {
    if (Component == nullptr) throw EIdeError("SetComponentName needs a component");
    Names().Set(Component, Name);
}

TComponent* FindComponentByName(const TComponent* Owner, const String& Name) {
    if (Owner == nullptr || Name.empty()) return nullptr;
    for (int32_t I = 0; I < Owner->ComponentCount(); ++I) {
        TComponent* Child = Owner->Components(I);
        if (SameText(ComponentName(Child), Name)) return Child;
    }
    return nullptr;
}

String ComponentClassName(const TComponent* Component) {
    return Component == nullptr ? String() : Component->ClassName();
}

String FileNotificationName(int32_t Code) {
    static const char* const Names[] = {"ofnFileOpening",        "ofnFileOpened",
                                        "ofnFileClosing",        "ofnDefaultDesktopLoad",
                                        "ofnDefaultDesktopSave", "ofnProjectDesktopLoad",
                                        "ofnProjectDesktopSave", "ofnPackageInstalled",
                                        "ofnPackageUninstalled", "ofnActiveProjectChanged"};
    if (Code < 0 || Code >= static_cast<int32_t>(std::size(Names))) return std::to_string(Code);
    return Names[Code];
}

// ---- Selection list ----

namespace {

class TSelectionList : public TInterfacedObject, public IDesignerSelections {
public:
    int32_t Count() const override { return static_cast<int32_t>(FItems.size()); }
    TComponent* Get(int32_t Index) const override {
        if (Index < 0 || Index >= Count())
            throw EListError(Format("List index out of bounds (%d)", {Index}));
        return FItems[static_cast<size_t>(Index)];
    }
    int32_t Add(TComponent* Item) override {
        FItems.push_back(Item);
        return Count() - 1;
    }
    bool Equals(const IDesignerSelections& Other) const override {
        if (Other.Count() != Count()) return false;
        for (int32_t I = 0; I < Count(); ++I)
            if (Other.Get(I) != Get(I)) return false;
        return true;
    }

private:
    std::vector<TComponent*> FItems;
};

} // namespace

TIntf<IDesignerSelections> CreateSelectionList() {
    return TIntf<IDesignerSelections>(new TSelectionList);
}

} // namespace zemfa::ide
