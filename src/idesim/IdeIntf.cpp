/*
 * Keeps a side table of design-time facts about components (ancestor flag, text properties, stored
 * form values, links kept by name), so the components themselves carry none of it. The free
 * functions look a component up in one shared table: readers leave the table as it is and return
 * copies or empty results, while setters create the entry on first use. The table asks each
 * component it records for a free notification and drops the entry when that arrives. Helpers for
 * owner chains and dotted paths, notification code names and a reference-counted selection list
 * complete it.
 */
#include "idesim/IdeIntf.h"

#include "idesim/SimIde.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace zemfa::ide {

// The new count is copied to a local because FRefCount must not be read once the object has
// deleted itself. Reaching zero runs delete, so a counted object has to come from new.
int32_t TInterfacedObject::Release() {
    const int32_t Count = --FRefCount;
    if (Count == 0) delete this;
    return Count;
}

// ---- Design-time data of components ----

namespace {

// Each list holds a name at most once, compared with SameText, because entries go in through
// PutEntry or after SetKeptLink has erased the old one.
struct TDesignData {
    bool FromAncestor = false;
    std::vector<std::pair<String, String>> Props;
    std::vector<std::pair<String, TFormValue>> Stored;
    std::vector<std::pair<String, String>> KeptLinks;
};

// Keeps what the environment knows of each component and forgets a component when it
// is freed.
class TDesignTable : public TComponent {
public:
    TDesignTable() : TComponent(nullptr) {}
    // Components still in FData may outlive the table, so each is told to stop notifying it;
    // otherwise a later free would call into a destroyed object.
    ~TDesignTable() override {
        for (auto& Entry : FData)
            Entry.first->RemoveFreeNotification(this);
    }

    // Never adds an entry, so asking about an unknown component costs no notification. The
    // const_cast only matches the key type.
    const TDesignData* Find(const TComponent* Component) const {
        auto It = FData.find(const_cast<TComponent*>(Component));
        return It == FData.end() ? nullptr : &It->second;
    }
    // Registers for the free notification just once, when the entry is first made. The returned
    // reference survives later insertions, since unordered_map does not move its elements, but
    // ends when the component is freed.
    TDesignData& Get(TComponent* Component) {
        auto It = FData.find(Component);
        if (It != FData.end()) return It->second;
        Component->FreeNotification(this);
        return FData[Component];
    }

    // A component that keeps links is one to look at when a module opens.
    void NoteKeptLinks(TComponent* Component, bool Any) {
        if (Any)
            FKeeping.insert(Component);
        else
            FKeeping.erase(Component);
    }
    const std::set<TComponent*>& Keeping() const { return FKeeping; }
    bool Keeps(const TComponent* Component) const {
        return !FKeeping.empty() && FKeeping.count(const_cast<TComponent*>(Component)) != 0;
    }

protected:
    // Both containers are keyed by address, so a freed component must leave both, or a new one
    // allocated at the same address would inherit its data.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation != opRemove) return;
        FData.erase(AComponent);
        FKeeping.erase(AComponent);
    }

private:
    // Looked up for every component of every open module: hashed, not ordered.
    std::unordered_map<TComponent*, TDesignData> FData;
    // Holds just the components whose KeptLinks list is not empty; SetKeptLink updates it after
    // each change.
    std::set<TComponent*> FKeeping;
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

TComponent* DesignRootOf(const TComponent* Component) {
    if (Component == nullptr) return nullptr;
    while (Component->Owner() != nullptr)
        Component = Component->Owner();
    return const_cast<TComponent*>(Component);
}

// The root's own name is left out: Button1 in Frame1 on Form1 gives "Frame1.Button1", and Button1
// directly on Form1 gives "Button1". A root or null gives an empty string.
String ComponentPath(const TComponent* Component) {
    if (Component == nullptr || Component->Owner() == nullptr) return String();
    String Path = ComponentName(Component);
    for (const TComponent* Frame = Component->Owner(); Frame->Owner() != nullptr;
         Frame = Frame->Owner())
        Path = ComponentName(Frame) + "." + Path;
    return Path;
}

// An owner that has no owner itself is the root, not a frame, so components directly on the form
// give nullptr.
TComponent* FrameOf(const TComponent* Component) {
    TComponent* Owner = Component != nullptr ? Component->Owner() : nullptr;
    return Owner != nullptr && Owner->Owner() != nullptr ? Owner : nullptr;
}

bool HasFrameComponents(const TComponent& Component) {
    // Asked of every component of a form, most of which own none: the count before the cast.
    return Component.ComponentCount() > 0 &&
           dynamic_cast<const TInlineFrame*>(&Component) != nullptr;
}

// Visits an item before the contents of its frame. Item is read again after Visit returns, so
// Visit must not free it; the count is re-read on each pass.
void ForEachDesigned(TComponent& Owner, const std::function<void(TComponent&)>& Visit) {
    for (int32_t I = 0; I < Owner.ComponentCount(); ++I) {
        TComponent& Item = *Owner.Components(I);
        Visit(Item);
        if (HasFrameComponents(Item)) ForEachDesigned(Item, Visit);
    }
}

// Reverses ComponentPath by searching one owner per name. For "Frame1.Button1", the dot at 6 gives
// "Frame1", then Start becomes 7 and "Button1" is sought in that frame. A name not found at any
// step ends the search with nullptr.
TComponent* FindComponentByPath(const TComponent* Owner, const String& Path) {
    TComponent* Found = nullptr;
    size_t Start = 0;
    while (Owner != nullptr) {
        const size_t Dot = Path.find('.', Start);
        // On the last name Dot is npos, and the difference is still at least the remaining length,
        // so substr takes the rest.
        Found = FindComponentByName(Owner, Path.substr(Start, Dot - Start));
        if (Dot == String::npos || Found == nullptr) return Found;
        Owner = Found;
        Start = Dot + 1;
    }
    return nullptr;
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

namespace {

// Replacing a value keeps the entry's position and the spelling under which the name was first
// added; a new name goes last.
template <class T>
void PutEntry(std::vector<std::pair<String, T>>& Entries, const String& Name, const T& Value) {
    for (auto& Entry : Entries)
        if (SameText(Entry.first, Name)) {
            Entry.second = Value;
            return;
        }
    Entries.emplace_back(Name, Value);
}

} // namespace

void SetDesignProperty(TComponent* Component, const String& Name, const String& Value) {
    CheckComponent(Component);
    PutEntry(DesignTable().Get(Component).Props, Name, Value);
}

std::vector<std::pair<String, TFormValue>> StoredProperties(const TComponent* Component) {
    const TDesignData* Data = DesignTable().Find(Component);
    return Data != nullptr ? Data->Stored : std::vector<std::pair<String, TFormValue>>();
}

void NoteStoredProperty(TComponent* Component, const String& Name, const TFormValue& Value) {
    CheckComponent(Component);
    PutEntry(DesignTable().Get(Component).Stored, Name, Value);
}

std::vector<std::pair<String, String>> KeptLinks(const TComponent* Component) {
    const TDesignData* Data = DesignTable().Find(Component);
    return Data != nullptr ? Data->KeptLinks : std::vector<std::pair<String, String>>();
}

// An empty result means that no link is kept, which works because SetKeptLink never stores an
// empty target.
String KeptLink(const TComponent* Component, const String& Name) {
    // Few components keep links: the others cost no look-up of their design data.
    if (!DesignTable().Keeps(Component)) return String();
    const TDesignData* Data = DesignTable().Find(Component);
    if (Data == nullptr) return String();
    for (const auto& [Prop, Target] : Data->KeptLinks)
        if (SameText(Prop, Name)) return Target;
    return String();
}

// An empty Target drops the kept link. Otherwise the old entry is erased and the new one appended,
// so a changed link moves to the end of the list.
void SetKeptLink(TComponent* Component, const String& Name, const String& Target) {
    CheckComponent(Component);
    // Most properties set keep no link: nothing to drop costs no look-up.
    if (Target.empty() && KeptLink(Component, Name).empty()) return;
    auto& Links = DesignTable().Get(Component).KeptLinks;
    std::erase_if(Links, [&](const auto& Entry) { return SameText(Entry.first, Name); });
    if (!Target.empty()) Links.emplace_back(Name, Target);
    // Has to follow the edit above: KeptLink trusts this set and would report nothing for a
    // component missing from it.
    DesignTable().NoteKeptLinks(Component, !Links.empty());
}

// Returns a copy, so a caller can clear links while walking the result. The order is that of the
// addresses, not of the form.
std::vector<TComponent*> ComponentsWithKeptLinks() {
    const auto& Keeping = DesignTable().Keeping();
    return std::vector<TComponent*>(Keeping.begin(), Keeping.end());
}

String ComponentClassName(const TComponent* Component) {
    return Component == nullptr ? String() : Component->ClassName();
}

// The code is the index into Names: 0 gives "ofnFileOpening" and 9 "ofnActiveProjectChanged".
// Codes outside the table come back as digits, so 10 gives "10".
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

// Holds plain pointers in the order added, without owning them; duplicates are kept.
class TSelectionList : public TInterfacedObject, public IDesignerSelections {
public:
    int32_t Count() const override { return static_cast<int32_t>(FItems.size()); }
    // Gives nullptr for an item that is not a component, while a bad index throws from
    // GetPersistent.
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
    // Compares position by position, so the same items in another order are not equal.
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
