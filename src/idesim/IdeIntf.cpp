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

// ---- Design-time data of components ----

namespace {

struct TDesignData {
    bool FromAncestor = false;
    std::vector<std::pair<String, String>> Props;
};

// Keeps what the environment knows of each component and forgets a component when it
// is freed.
class TDesignTable : public TComponent {
public:
    TDesignTable() : TComponent(nullptr) {}
    ~TDesignTable() override {
        for (auto& Entry : FData)
            Entry.first->RemoveFreeNotification(this);
    }

    const TDesignData* Find(const TComponent* Component) const {
        auto It = FData.find(const_cast<TComponent*>(Component));
        return It == FData.end() ? nullptr : &It->second;
    }
    TDesignData& Get(TComponent* Component) {
        auto It = FData.find(Component);
        if (It != FData.end()) return It->second;
        Component->FreeNotification(this);
        return FData[Component];
    }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove) FData.erase(AComponent);
    }

private:
    std::map<TComponent*, TDesignData> FData;
};

TDesignTable& DesignTable() {
    static TDesignTable Table;
    return Table;
}

void CheckComponent(const TComponent* Component) {
    if (Component == nullptr) throw EIdeError("The operation needs a component");
}

} // namespace

String ComponentName(const TComponent* Component) {
    return Component == nullptr ? String() : Component->Name();
}

void SetComponentName(TComponent* Component, const String& Name) {
    CheckComponent(Component);
    Component->SetName(Name);
}

TComponent* FindComponentByName(const TComponent* Owner, const String& Name) {
    return Owner == nullptr ? nullptr : Owner->FindComponent(Name);
}

bool IsFromAncestor(const TComponent* Component) {
    const TDesignData* Data = DesignTable().Find(Component);
    return Data != nullptr && Data->FromAncestor;
}

void SetFromAncestor(TComponent* Component, bool Value) {
    CheckComponent(Component);
    DesignTable().Get(Component).FromAncestor = Value;
}

std::vector<std::pair<String, String>> DesignProperties(const TComponent* Component) {
    const TDesignData* Data = DesignTable().Find(Component);
    return Data == nullptr ? std::vector<std::pair<String, String>>() : Data->Props;
}

String DesignProperty(const TComponent* Component, const String& Name) {
    const TDesignData* Data = DesignTable().Find(Component);
    if (Data == nullptr) return String();
    for (const auto& [PropName, Value] : Data->Props)
        if (SameText(PropName, Name)) return Value;
    return String();
}

void SetDesignProperty(TComponent* Component, const String& Name, const String& Value) {
    CheckComponent(Component);
    auto& Props = DesignTable().Get(Component).Props;
    for (auto& Entry : Props)
        if (SameText(Entry.first, Name)) {
            Entry.second = Value;
            return;
        }
    Props.emplace_back(Name, Value);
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
        return dynamic_cast<TComponent*>(GetPersistent(Index));
    }
    TPersistent* GetPersistent(int32_t Index) const override {
        if (Index < 0 || Index >= Count())
            throw EListError(Format("List index out of bounds (%d)", {Index}));
        return FItems[static_cast<size_t>(Index)];
    }
    int32_t Add(TComponent* Item) override { return AddPersistent(Item); }
    int32_t AddPersistent(TPersistent* Item) override {
        FItems.push_back(Item);
        return Count() - 1;
    }
    bool Equals(const IDesignerSelections& Other) const override {
        if (Other.Count() != Count()) return false;
        for (int32_t I = 0; I < Count(); ++I)
            if (Other.GetPersistent(I) != GetPersistent(I)) return false;
        return true;
    }

private:
    std::vector<TPersistent*> FItems;
};

} // namespace

TIntf<IDesignerSelections> CreateSelectionList() {
    return TIntf<IDesignerSelections>(new TSelectionList);
}

} // namespace zemfa::ide
