/*
 * Simulates a form designer environment in memory: a project's forms become live component trees
 * that can be edited, dragged onto, saved and closed while registered plug-ins are told what
 * happens. TSimIde is the outer face and keeps its state in one TSimServices, which plug-ins reach
 * through IdeServices(). Each open unit is a TSimModule that owns its component tree and hands out
 * a form editor and a designer pointing back to it. An edit runs through the module, which changes
 * the tree, appends to the event trace and then calls the listeners. Files open only inside an
 * open project, and links between forms are resolved by name, which may open further modules.
 */
#include "idesim/SimIde.h"

#include "components/JexClassInfo.h"
#include "idesim/FormLoader.h"
#include "idesim/FormWriter.h"
#include "rtl/ScopeGuard.h"
#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"
#include "rtl/TextHash.h"
#include "rtl/TypInfo.h"
#include "widgets/DBCtrls.h"
#include "winsim/MessageBox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <unordered_map>

namespace zemfa::ide {

namespace fs = std::filesystem;

namespace {

// Not an owner. The TSimIde constructor sets it as its last step and the destructor clears it
// last, so a value here also means that an environment is alive and a second one is refused.
IServices* GIdeServices = nullptr;

// "Form.Name" as the form's and the component's name ("" when there is no dot).
std::pair<String, String> SplitPath(const String& Path) {
    // Only the first dot divides: "Form1.Frame1.Edit1" gives "Form1" and "Frame1.Edit1", and the
    // second part stays a path that FindComponentByPath can follow into the frame.
    const size_t Dot = Path.find('.');
    if (Dot == String::npos) return {Path, String()};
    return {Path.substr(0, Dot), Path.substr(Dot + 1)};
}

} // namespace

// Registrations under handles that are never reused: removing one leaves the others'
// handles valid, and a notifier removed during a round is not called after it.
template <class T> class TRegistrations {
public:
    // Handles count up from 0 and the counter is not turned back by a removal, so an old handle
    // finds nothing rather than somebody else's notifier.
    int32_t Add(T* Item) {
        if (Item == nullptr) throw EIdeError("A notifier to register is nil");
        FItems.emplace(FNext, IntfOf(Item));
        return FNext++;
    }
    // Silent on purpose of the two ways out: the notifier is not told, and an unknown handle does
    // nothing. Destroy is the variant that calls Destroyed.
    void Remove(int32_t Handle) { FItems.erase(Handle); }
    // Drops one registration, telling its notifier it is destroyed.
    void Destroy(int32_t Handle) {
        // The entry is erased before Destroyed runs, so a notifier that removes its own handle
        // from inside that call finds nothing left to remove. Hold keeps the object alive until
        // the call returns.
        auto It = FItems.find(Handle);
        if (It == FItems.end()) return;
        TIntf<T> Hold = It->second;
        FItems.erase(It);
        Hold->Destroyed();
    }
    bool Empty() const { return FItems.empty(); }
    template <class F> void ForEach(F Call) {
        // The handles are copied first because Call may add or remove registrations. With handles
        // 0, 1 and 2, if the notifier at 0 removes 1, the lookup of 1 fails and 2 is still called.
        // One added during the round waits for the next round.
        std::vector<int32_t> Handles;
        for (const auto& Entry : FItems)
            Handles.push_back(Entry.first);
        for (int32_t Handle : Handles) {
            auto It = FItems.find(Handle);
            if (It == FItems.end()) continue;
            // A notifier may remove its own registration while it is being called; this reference
            // keeps it alive until it returns.
            TIntf<T> Hold = It->second;
            Call(*Hold);
        }
    }
    // Drops every registration, telling each notifier it is destroyed.
    void DestroyAll() {
        // The first entry is looked up afresh on each pass, so Destroyed may remove other
        // registrations without upsetting the loop. One that is added meanwhile is destroyed as
        // well, and the loop ends only when the map is empty.
        while (!FItems.empty()) {
            TIntf<T> Hold = FItems.begin()->second;
            FItems.erase(FItems.begin());
            Hold->Destroyed();
        }
    }

private:
    // Ordered by handle, which makes the calling order the order of registration and keeps the
    // event trace repeatable.
    std::map<int32_t, TIntf<T>> FItems;
    int32_t FNext = 0;
};

namespace {

// The component that holds a selected object: itself, or a field definition's dataset.
TComponent* HolderOf(TPersistent* Item) {
    // A null item passes both casts as null and gives nullptr, as does a persistent object that is
    // neither a component nor a field definition.
    if (auto* Component = dynamic_cast<TComponent*>(Item)) return Component;
    if (auto* Def = dynamic_cast<TFieldDef*>(Item)) return Def->DataSet();
    return nullptr;
}

// A selected object's name: a component's, or "DATASET.FieldDefs[NAME]".
String SelectedName(TPersistent* Item) {
    if (auto* Component = dynamic_cast<TComponent*>(Item)) return ComponentName(Component);
    if (auto* Def = dynamic_cast<TFieldDef*>(Item))
        return ComponentName(HolderOf(Item)) + ".FieldDefs[" + Def->Name() + "]";
    return Item != nullptr ? Item->ClassName() : String("nil");
}

// Trace lines built with the bare name read the same whichever folder the project lies in.
String FilePart(const String& Path) {
    return fs::path(Path).filename().string();
}

String ExtOf(const String& Path) {
    return fs::path(Path).extension().string();
}

// Ext comes with its dot, as ExtOf returns it: "src/Main.pas" with ".dfm" gives "src/Main.dfm".
String ChangeExt(const String& Path, const String& Ext) {
    return fs::path(Path).replace_extension(Ext).string();
}

String ReadWholeFile(const String& Path) {
    // Binary mode keeps the bytes as they are: binary form files must not be translated, and
    // WithUsedUnit looks for "\r\n" to learn the unit's line ends.
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw EIdeError(Format("Cannot open file %s", {Path}));
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The existing file of that name in its folder, matched without regard to case.
String ResolveFile(const String& Path) {
    // An exact match wins. Otherwise only the last part of the path is compared without case, so
    // the folder itself must be spelled as it is on disk.
    if (fs::exists(Path)) return Path;
    const fs::path Folder = fs::path(Path).parent_path();
    const String Name = fs::path(Path).filename().string();
    // With an error code the iterator does not raise on a missing or unreadable folder: the loop
    // simply has no entries, and the path comes back unchanged for the caller to fail on or test.
    std::error_code Error;
    for (const auto& Entry : fs::directory_iterator(Folder.empty() ? "." : Folder, Error))
        if (SameText(Entry.path().filename().string(), Name)) return Entry.path().string();
    return Path;
}

// Whether one of the unit's uses clauses names Unit.
bool UnitUses(const String& UnitText, const String& Unit) {
    // Matches from the word uses to the next semicolon, so the clauses of both the interface and
    // the implementation part are visited.
    static const std::regex Clause(R"(\buses\b([^;]*);)", std::regex::icase);
    // The optional tail swallows "in 'file'", so that words inside the quoted file name are not
    // taken for units: "Utils, Main in 'sub/Main.pas'" yields Utils and Main only.
    static const std::regex Name(R"(([A-Za-z_][\w.]*)(\s+in\s+'[^']*')?)");
    for (auto It = std::sregex_iterator(UnitText.begin(), UnitText.end(), Clause);
         It != std::sregex_iterator(); ++It) {
        const String List = (*It)[1].str();
        for (auto N = std::sregex_iterator(List.begin(), List.end(), Name);
             N != std::sregex_iterator(); ++N)
            if (SameText((*N)[1].str(), Unit)) return true;
    }
    return false;
}

// The unit's text with Unit added to the uses clause of its implementation part, which
// is made when there is none.
String WithUsedUnit(const String& UnitText, const String& Unit) {
    // Added lines take the line ends the unit already has, so that a file with "\r\n" does not
    // become mixed.
    const String Eol = UnitText.find("\r\n") != String::npos ? "\r\n" : "\n";
    static const std::regex Implementation(R"(\bimplementation\b)", std::regex::icase);
    static const std::regex Uses(R"(^\s*uses\b([^;]*);)", std::regex::icase);
    std::smatch M;
    if (!std::regex_search(UnitText, M, Implementation))
        throw EIdeError(Format("The unit has no implementation part to use %s", {Unit}));
    // The search goes on behind the implementation keyword, which leaves the uses clause of the
    // interface part alone. Positions found in Rest need After added to become positions in
    // UnitText.
    const size_t After = size_t(M.position(0) + M.length(0));
    const String Rest = UnitText.substr(After);
    std::smatch U;
    if (std::regex_search(Rest, U, Uses)) {
        // The match ends just past the semicolon, hence the minus one. In "implementation\nuses
        // A;" After is 14 and the match has position 0 and length 8, so the semicolon is at 21 and
        // the unit goes in before it: "uses A, B;".
        const size_t Semicolon = After + size_t(U.position(0) + U.length(0)) - 1;
        return UnitText.substr(0, Semicolon) + ", " + Unit + UnitText.substr(Semicolon);
    }
    // Without a clause one is written directly behind the keyword, after an empty line; the rest
    // of the unit follows unchanged.
    return UnitText.substr(0, After) + Eol + Eol + "uses" + Eol + "  " + Unit + ";" +
           UnitText.substr(After);
}

// The rule for component and form names. The casts are needed because isdigit and isalnum are
// undefined for negative char values.
bool IsIdent(const String& Name) {
    if (Name.empty() || std::isdigit(static_cast<unsigned char>(Name[0]))) return false;
    return std::all_of(Name.begin(), Name.end(), [](char C) {
        return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
    });
}

String Joined(const std::vector<String>& Items, const char* Separator) {
    String Result;
    for (size_t I = 0; I < Items.size(); ++I)
        Result += (I ? Separator : "") + Items[I];
    return Result;
}

// Whether Item is one of Owner's components or of its frames', by address only (Item
// may be gone).
bool OwnsDesigned(const TComponent& Owner, const void* Item) {
    // Addresses first, the newest (most often asked about) first; then the frames.
    for (int32_t I = Owner.ComponentCount() - 1; I >= 0; --I)
        if (Owner.Components(I) == Item) return true;
    // Frames may hold frames, so the search recurses. Item is only compared as an address and is
    // not dereferenced anywhere here, which is what lets callers ask about a component that may
    // have been freed.
    for (int32_t I = 0; I < Owner.ComponentCount(); ++I) {
        const TComponent* Own = Owner.Components(I);
        if (HasFrameComponents(*Own) && OwnsDesigned(*Own, Item)) return true;
    }
    return false;
}

} // namespace

// Returns nullptr while no TSimIde exists, so code that can run before or after the environment
// has to test the result.
IServices* IdeServices() {
    return GIdeServices;
}

class TSimModule;

// ---- Component editors ----

class TSimComponentEditor : public TInterfacedObject, public IComponentEditor {
public:
    // The verbs are a copy taken when the editor was asked for: registering new verbs for the
    // class later does not change an editor already handed out. The component is a plain pointer,
    // so the editor must not run verbs once the component is freed.
    TSimComponentEditor(TComponent* Component, std::vector<TVerb> Verbs)
        : FComponent(Component), FVerbs(std::move(Verbs)) {}
    int32_t GetVerbCount() override { return static_cast<int32_t>(FVerbs.size()); }
    String GetVerb(int32_t Index) override { return Verb(Index).Caption; }
    std::vector<String> GetSubVerbs(int32_t Index) override { return Verb(Index).SubItems; }
    // SubIndex -1 stands for the verb itself, 0 and up for one of its sub-items: a verb with three
    // sub-items accepts -1 to 2. A verb without an Execute function is accepted and does nothing.
    void ExecuteVerb(int32_t Index, int32_t SubIndex) override {
        const TVerb& Item = Verb(Index);
        if (SubIndex < -1 || SubIndex >= static_cast<int32_t>(Item.SubItems.size()))
            throw EIdeError(Format("Verb %s has no item %d", {Item.Caption, SubIndex}));
        if (Item.Execute) Item.Execute(FComponent, SubIndex);
    }
    // Runs the first verb, so the order in which verbs are registered decides what editing a
    // component does. With no verbs it does nothing.
    void Edit() override {
        if (!FVerbs.empty()) ExecuteVerb(0, -1);
    }

private:
    // The verb accessors all come through here, so an index out of range raises EIdeError instead
    // of reading past the list.
    const TVerb& Verb(int32_t Index) const {
        if (Index < 0 || Index >= static_cast<int32_t>(FVerbs.size()))
            throw EIdeError(Format("The component editor has no verb %d", {Index}));
        return FVerbs[static_cast<size_t>(Index)];
    }

    TComponent* FComponent;
    std::vector<TVerb> FVerbs;
};

// ---- Services ----

class TSimServices : public TInterfacedObject,
                     public IServices,
                     public IModuleServices,
                     public IPaletteServices {
public:
    explicit TSimServices(TSimIde& Ide) : FIde(Ide) {}

    // IServices
    int32_t AddNotifier(IIdeNotifier* Notifier) override { return FIdeNotifiers.Add(Notifier); }
    void RemoveNotifier(int32_t Index) override { FIdeNotifiers.Remove(Index); }
    String GetRootDirectory() override { return FRootDirectory; }
    String GetBaseRegistryKey() override { return "Software\\Tamrok\\IDE\\26.0"; }
    // The same object registered twice is stored twice and then called twice per event, while
    // UnregisterDesignNotification drops all of its entries at once.
    void RegisterDesignNotification(IDesignNotification* Notification) override {
        if (Notification == nullptr) throw EIdeError("A design notification to register is nil");
        FDesignNotifications.push_back(IntfOf(Notification));
    }
    void UnregisterDesignNotification(IDesignNotification* Notification) override {
        std::erase_if(FDesignNotifications, [&](const TIntf<IDesignNotification>& Item) {
            return Item.Get() == Notification;
        });
    }
    IDesigner* ActiveRoot() override;
    IDesigner* FindRootDesigner(TComponent* Component) override;
    // A class with no registered verbs still gets an editor, one with zero verbs. The designer
    // argument is not used.
    TIntf<IComponentEditor> GetComponentEditor(TComponent* Component, IDesigner*) override {
        if (Component == nullptr) throw EIdeError("GetComponentEditor needs a component");
        return TIntf<IComponentEditor>(new TSimComponentEditor(Component, VerbsOf(*Component)));
    }
    // One entry per class name, compared without case. A second registration replaces the verbs
    // but keeps the entry's place, which matters to VerbsOf, where the earlier entry wins a tie.
    void RegisterComponentEditor(const String& ClassName, std::vector<TVerb> Verbs) override {
        for (auto& Entry : FEditors)
            if (SameText(Entry.first, ClassName)) {
                Entry.second = std::move(Verbs);
                return;
            }
        FEditors.emplace_back(ClassName, std::move(Verbs));
    }
    TIntf<IDataSetDesigner> GetDataSetDesigner(TDataSet* DataSet, bool& Temporary) override;
    bool ShowNewFieldDialog(IDataSetDesigner* Designer, int32_t Columns) override;
    // A later factory for the same drag class replaces the earlier one, so at most one drag target
    // answers for a class.
    void RegisterDragTarget(const String& DragClassName, TDragTargetFactory Factory) override {
        if (!Factory) throw EIdeError("A drag target to register has no factory");
        Record("drag target registered " + DragClassName);
        for (auto& Entry : FDragTargets)
            if (SameText(Entry.first, DragClassName)) {
                Entry.second = std::move(Factory);
                return;
            }
        FDragTargets.emplace_back(DragClassName, std::move(Factory));
    }
    void UnregisterDragTarget(const String& DragClassName) override {
        Record("drag target unregistered " + DragClassName);
        std::erase_if(FDragTargets,
                      [&](const auto& Entry) { return SameText(Entry.first, DragClassName); });
    }
    TIntf<IModuleServices> ModuleServices() override { return IntfOf<IModuleServices>(this); }
    TIntf<IPaletteServices> PaletteServices() override { return IntfOf<IPaletteServices>(this); }
    // The pointer reaches into nested vectors. Inserting into or removing from the list that holds
    // the entry can move it, so find it again after such a change.
    TMenuEntry* FindMenuItem(const String& Name) override { return FindMenu(FMainMenu, Name); }
    // An index outside the list appends. With 3 entries, -1 and 7 both become 3, which is also the
    // regular position behind the last entry.
    void InsertMenuItem(TMenuEntry Item, TMenuEntry& Parent, int32_t Index) override {
        const auto Count = static_cast<int32_t>(Parent.Items.size());
        const int32_t At = Index < 0 || Index > Count ? Count : Index;
        // Recorded before the insertion because Item is moved from in the next statement and its
        // name would be gone.
        Record("menu inserted " + Item.Name + " in " + Parent.Name);
        Parent.Items.insert(Parent.Items.begin() + At, std::move(Item));
    }
    int32_t AddMenuImage(const String& Bitmap) override {
        FMenuImages.push_back(Bitmap);
        return static_cast<int32_t>(FMenuImages.size()) - 1;
    }
    // SetMainMenuAvailable(false) makes this return nullptr, which lets a script try a plug-in
    // against an environment without a main menu. FindMenuItem does not look at that switch.
    std::vector<TMenuEntry>* GetMainMenu() override { return FHasMainMenu ? &FMainMenu : nullptr; }
    // The trace gets a line only when an entry was really removed; an unknown name passes
    // silently.
    void RemoveMenuItem(TMenuEntry& Parent, const String& Name) override {
        if (std::erase_if(Parent.Items,
                          [&](const TMenuEntry& I) { return SameText(I.Name, Name); }))
            Record("menu removed " + Name + " from " + Parent.Name);
    }
    int32_t RegisterWizard(IWizard* Wizard) override {
        Record("wizard registered " + Wizard->GetIDString());
        const int32_t Handle = FWizards.Add(Wizard);
        // A package's wizards belong to the environment until the package unloads.
        if (!FRegisteringPackage.empty()) FPackageWizards.emplace_back(FRegisteringPackage, Handle);
        return Handle;
    }
    // The pair in FPackageWizards stays behind. That is harmless because UnloadPackage then calls
    // Destroy with a handle that no longer exists, and handles are not given out twice.
    void RemoveWizard(int32_t Index) override { FWizards.Remove(Index); }
    void RegisterDockableForm(const String& Name) override {
        FDockable.push_back(Name);
        Record("dockable form registered " + Name);
    }
    void UnregisterDockableForm(const String& Name) override {
        std::erase(FDockable, Name);
        Record("dockable form unregistered " + Name);
    }
    void AddAboutBoxEntry(const TAboutBoxEntry& Entry) override {
        FAboutBox.push_back(Entry);
        Record("about box " + Entry.Title + " (" + Entry.Company + ")");
    }
    void ShowHelp(const String& Namespace, const String& Topic) override {
        FHelpCalls.push_back(Namespace + "|" + Topic);
        Record("help " + Namespace + "|" + Topic);
    }

    // IModuleServices
    int32_t GetModuleCount() override { return static_cast<int32_t>(FModules.size()); }
    TIntf<IModule> GetModule(int32_t Index) override;
    TIntf<IModule> FindModule(const String& FileName) override;
    TIntf<IModule> FindFormModule(const String& FormName) override;
    TIntf<IModule> CurrentModule() override;
    TIntf<IProjectGroup> MainProjectGroup() override;
    TIntf<IProject> GetActiveProject() override;
    TIntf<IModule> OpenModule(const String& FileName) override;

    // IPaletteServices
    TIntf<IPaletteItem> GetBaseGroup() override;
    int32_t AddPaletteNotifier(IPaletteNotifier* Notifier) override {
        return FPaletteNotifiers.Add(Notifier);
    }
    void RemovePaletteNotifier(int32_t Index) override { FPaletteNotifiers.Remove(Index); }
    // Updates nest: each BeginUpdate needs its own EndUpdate, and one EndUpdate too many raises.
    void BeginUpdate() override { ++FPaletteUpdates; }
    void EndUpdate() override {
        if (FPaletteUpdates == 0) throw EIdeError("Palette EndUpdate without BeginUpdate");
        --FPaletteUpdates;
    }
    // Only notes the package name, in the list and in the trace. Repeated calls add the name
    // again, so LoadedPalettePackages shows how often a load was asked for.
    void EnsurePackageLoaded(IPaletteItem* Item) override {
        if (Item == nullptr || Item->IsGroup()) throw EIdeError("Not a component palette item");
        FLoadedPackages.push_back(Item->GetPackageName());
        Record("palette package loaded " + Item->GetPackageName());
    }

    // Shared by the environment's parts.
    void Record(const String& Text) { FEvents.push_back({FIde.Now(), Text}); }
    // A form or data module renamed: the project names it anew at once; the project file
    // and the links to it in the files of closed forms follow when its module is saved.
    void FormRenamed(const String& UnitFile, const String& OldName, const String& NewName);
    // A module closed without a save drops its renames: it keeps the name its file has.
    void DropFormRenames(TSimModule& Module);
    void SaveFormRenames(const String& UnitFile);
    // A form file of the project as the environment reads it: text or binary, its links
    // naming forms as they are called now.
    TFormObject ReadProjectForm(const String& FormFile) const;
    // The name a form has now that was known as Name before renames not yet saved.
    String RenamedForm(const String& Name) const;
    void FileNotify(TFileNotification Code, const String& FileName, bool* CancelOut = nullptr);
    // Gives the design notifications the same promise TRegistrations gives: the copy keeps each
    // one alive, and before every call the live list is searched, so one unregistered by an
    // earlier listener is skipped. One registered during the round is not in the copy and waits
    // for the next event.
    template <class F> void DesignNotify(F Call) {
        std::vector<TIntf<IDesignNotification>> Copy = FDesignNotifications;
        for (const auto& Item : Copy)
            if (std::find_if(FDesignNotifications.begin(), FDesignNotifications.end(),
                             [&](const auto& Live) { return Live.Get() == Item.Get(); }) !=
                FDesignNotifications.end())
                Call(*Item);
    }
    std::vector<TVerb> VerbsOf(const TComponent& Component) const;
    // Depth first: an entry is tested, then its whole submenu, then its next neighbour. With the
    // same name in two places the first in that order is returned.
    static TMenuEntry* FindMenu(std::vector<TMenuEntry>& Items, const String& Name) {
        for (TMenuEntry& Item : Items) {
            if (SameText(Item.Name, Name)) return &Item;
            if (TMenuEntry* Found = FindMenu(Item.Items, Name)) return Found;
        }
        return nullptr;
    }
    TSimModule* ModuleOfRoot(const TComponent* Root) const;
    // By an index of the forms' names: looked up for every wrapper of the tool window.
    TSimModule* ModuleOfForm(const String& FormName) const;
    // A module opened or closed; a form's rename the index sees by itself.
    void ModulesChanged() { FFormIndexStale = true; }
    TSimModule* ModuleOfFile(const String& FileName) const;
    // "Module.Name": a component of another form or data module of the project, which
    // is opened first when it is not open (as the environment opens a linked data
    // module); nullptr when there is none.
    TComponent* LinkTarget(const String& Path);
    // The resolver keeps a plain pointer to the services and must not outlive them. Calling it can
    // open another module, so a caller has to expect the list of open modules to grow.
    TLinkResolver Links() {
        return [this](const String& Path) { return LinkTarget(Path); };
    }
    // Before Module closes: the links of the other open forms into its components are
    // kept by name, so that their files keep them and its reopening links them again.
    void KeepLinksInto(TSimModule& Module);
    // After the form FormName opened: the kept links that name its components are linked
    // again; the forms that hold them hear they were modified.
    void RelinkKeptLinks(const String& FormName);
    // A link a form keeps by name because the component it names is not there: the
    // trace has it and a warning box tells the user.
    void ReportBrokenLink(const String& FormFile, TComponent& Instance, const String& Prop,
                          const String& Target);

    // Refers to the TSimIde that created this object. Record asks it for the time, and opening and
    // closing files goes back through it.
    TSimIde& FIde;
    String FRootDirectory;
    TRegistrations<IIdeNotifier> FIdeNotifiers;
    TRegistrations<IWizard> FWizards;
    TRegistrations<IPaletteNotifier> FPaletteNotifiers;
    std::vector<TIntf<IDesignNotification>> FDesignNotifications;
    // A list, not a map, because VerbsOf compares each registered class with the component's class
    // and lets the order of registration settle ties.
    std::vector<std::pair<String, std::vector<TVerb>>> FEditors;
    std::vector<TMenuEntry> FMainMenu;
    std::vector<String> FMenuImages;
    std::vector<String> FDockable;
    std::vector<String> FHelpCalls;
    std::vector<TIdeEvent> FEvents;
    std::vector<String> FLoadedPackages;
    // The nesting depth of BeginUpdate calls; it stays at zero or above because EndUpdate raises
    // at zero.
    int32_t FPaletteUpdates = 0;
    TIntf<class TSimPaletteItem> FPalette;
    TIntf<class TSimProject> FProject;
    TIntf<class TSimProjectGroup> FGroup;
    // In the order the modules finished opening. Searches by name return the first match, and the
    // last entry becomes current when the current module closes.
    std::vector<TIntf<TSimModule>> FModules;
    // While the project closes its files, none opens.
    bool FProjectClosing = false;
    // Units whose forms are being read: a link back to one of them cannot open it again.
    std::vector<String> FOpening;
    // The first open module of each form name, ignoring case.
    mutable std::unordered_map<String, TSimModule*, TTextHashIgnoreCase, TTextEqualIgnoreCase>
        FFormIndex;
    // Mutable because ModuleOfForm is const but rebuilds the index when it is out of date.
    mutable bool FFormIndexStale = true;
    // The count of ownerless renames at the time the index was built; a different count now means
    // some form may have a new name.
    mutable uint64_t FFormIndexRenames = 0;
    // Not an owner. Shut clears it when its module closes, and CloseModule then picks another open
    // module.
    TSimModule* FCurrent = nullptr;
    // Forms renamed since the last save, in order.
    struct TFormRename {
        // Ties the rename to its module, so that saving or closing one unit settles its own
        // renames and leaves those of other units waiting.
        String UnitFile;
        String Old;
        String New;
    };
    // The order carries meaning: Form1 to Main followed by Main to Shell must be applied in that
    // sequence to lead from Form1 to Shell.
    std::vector<TFormRename> FFormRenames;
    // Answers are used first in, first out. The flag tells OK from Cancel and the text is the
    // field name to create.
    std::deque<std::pair<bool, String>> FNewFieldAnswers;
    std::vector<std::pair<String, TDragTargetFactory>> FDragTargets;
    TCursor FDragCursor = crDefault;
    std::vector<TPackage> FPackages;
    // Filled only while LoadPackage runs a package's Register function. RegisterWizard reads it to
    // learn which package a wizard belongs to.
    String FRegisteringPackage;
    std::vector<std::pair<String, int32_t>> FPackageWizards;
    std::vector<TAboutBoxEntry> FAboutBox;
    bool FHasMainMenu = true;
    // Not owned; a clock given to SetClock has to live as long as the environment uses it.
    TClock* FClock = &TClock::Default();
    // Set or empty together with FClockNow, as SetClockHandler enforces. While set, the two take
    // the place of FClock.
    std::function<void(int64_t)> FAdvance;
    std::function<int64_t()> FClockNow;
    // The clock's reading that counts as time zero; Now subtracts it, so event times start near 0
    // whatever the clock shows.
    uint64_t FClockStart = TClock::Default().Now();
};

// ---- Palette ----

class TSimPaletteItem : public TInterfacedObject, public IPaletteItem {
public:
    // One class serves for groups and components. Only groups get children, and only components
    // get a class, a package and an icon.
    TSimPaletteItem(String Name, bool Group) : FName(std::move(Name)), FGroup(Group) {}
    bool IsGroup() override { return FGroup; }
    String GetName() override { return FName; }
    String GetClassName() override { return FClassName; }
    String GetPackageName() override { return FPackage; }
    int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
    TIntf<IPaletteItem> GetItem(int32_t Index) override {
        if (Index < 0 || Index >= GetCount())
            throw EIdeError(Format("Palette group %s has no item %d", {FName, Index}));
        return IntfOf<IPaletteItem>(FItems[static_cast<size_t>(Index)].Get());
    }
    // Returns false and leaves all three outputs untouched when there is no icon. Icons are
    // square, so one stored size fills both width and height.
    bool PaintIcon(std::vector<uint32_t>& Pixels, int32_t& Width, int32_t& Height) override {
        if (FIcon.empty()) return false;
        Pixels = FIcon;
        Width = Height = FIconSize;
        return true;
    }

    // Finds the group or makes it, so groups appear in the order they are first used. The
    // reference stays good when more items are added, because the vector holds handles and not the
    // items themselves.
    TSimPaletteItem& Group(const String& Name) {
        for (auto& Item : FItems)
            if (Item->FGroup && SameText(Item->FName, Name)) return *Item;
        FItems.emplace_back(new TSimPaletteItem(Name, true));
        return *FItems.back();
    }
    void AddComponent(const String& ClassName, const String& Package, std::vector<uint32_t> Icon,
                      int32_t IconSize) {
        TIntf<TSimPaletteItem> Item(new TSimPaletteItem(ClassName, false));
        Item->FClassName = ClassName;
        Item->FPackage = Package;
        Item->FIcon = std::move(Icon);
        Item->FIconSize = IconSize;
        FItems.push_back(std::move(Item));
    }

private:
    String FName;
    bool FGroup;
    String FClassName;
    String FPackage;
    std::vector<uint32_t> FIcon;
    int32_t FIconSize = 16;
    std::vector<TIntf<TSimPaletteItem>> FItems;
};

TIntf<IPaletteItem> TSimServices::GetBaseGroup() {
    return IntfOf<IPaletteItem>(FPalette.Get());
}

// ---- Modules, editors, designers ----

class TSimFormEditor;
class TSimDesigner;

// One open unit with its form. The module owns the form's components; editors and
// designers handed out refer back to it and raise once it is closed.
class TSimModule : public TInterfacedObject, public IModule {
public:
    // The services pointer doubles as the open mark: it is set here and becomes nullptr in Shut,
    // after which CheckOpen raises.
    TSimModule(TSimServices& Services, String FileName)
        : FServices(&Services), FFileName(std::move(FileName)) {}

    String GetFileName() override { return FFileName; }
    void SetFileName(const String& NewName) override;
    int32_t GetModuleFileCount() override;
    TIntf<IEditor> GetModuleFileEditor(int32_t Index) override;
    TIntf<IEditor> GetCurrentEditor() override;
    int32_t AddNotifier(IModuleNotifier* Notifier) override { return FNotifiers.Add(Notifier); }
    void RemoveNotifier(int32_t Index) override { FNotifiers.Remove(Index); }
    void Show() override;
    bool Close() override {
        CheckOpen();
        FServices->FIde.CloseFile(FFileName);
        return true;
    }

    // An interface handed out can outlive the closing of the module, so entry points call this
    // before they touch the services or the form.
    void CheckOpen() const {
        if (FServices == nullptr) throw EIdeError("The module is closed");
    }
    TSimServices& Services() const {
        CheckOpen();
        return *FServices;
    }
    // Nullptr for a unit without a form and again after Shut, so code that walks all modules has
    // to test it.
    TDesignRoot* Root() const { return FRoot.get(); }
    String FormName() const { return FRoot ? ComponentName(FRoot.get()) : String(); }
    TSimDesigner& Designer();
    TSimFormEditor& FormEditor();

    void Load(const String& FormFile,
              const std::function<void(TDesignRoot&, const String&)>& Ancestor,
              const TFrameSource& Frames);
    void LoadFormFile(const String& FormFile,
                      const std::function<void(TDesignRoot&, const String&)>& Ancestor,
                      const TFrameSource& Frames);
    void Activate();
    TComponent* Create(const String& ClassName, TComponent* Parent, int32_t X, int32_t Y, int32_t W,
                       int32_t H, const String& Name, const std::vector<String>& Props);
    void PlaceComponent(TComponent& Made, TComponent* Parent, int32_t X, int32_t Y, int32_t W,
                        int32_t H);
    void Delete(const std::vector<TComponent*>& Items);
    void Rename(TComponent* Component, const String& NewName);
    void SetProp(TComponent* Component, const String& PropName, const String& Value);
    void SelectOnly(const std::vector<TPersistent*>& Items);
    void NotifyModified();
    void NotifyRenamed(TComponent* Component, const String& OldName, const String& NewName);
    // A component freed outside Delete: the designer tells of it as Delete does.
    void AnnounceRemoval(TComponent* Item);
    // Ends the module: notifiers hear Destroyed, designers close, components go.
    void Shut();

    // Cleared as the last step of Shut; nullptr means closed.
    TSimServices* FServices;
    String FFileName;
    String FFormFile;
    TComponentPtr<TDesignRoot> FRoot;
    // True while Delete frees what it has announced already.
    bool FDeleting = false;
    // Created together with FDesigner at the end of LoadFormFile. Both are empty for a unit
    // without a form, and testing either one tells whether there is a form.
    TIntf<TSimFormEditor> FFormEditor;
    // Made on demand; a new file name makes a new one.
    TIntf<class TSimSourceEditor> FSourceEditor;
    TIntf<TSimDesigner> FDesigner;
    TRegistrations<IModuleNotifier> FNotifiers;
    // Components, or persistent objects that are no components (a field definition).
    std::vector<TPersistent*> FSelection;
    // True only while CloseModule asks the notifiers. An OpenFile for the same file in that span
    // sets FKeepOpen instead of opening anything, and the closing is then called off unless it is
    // forced.
    bool FClosing = false;
    bool FKeepOpen = false;
    // The unit's text as the editor holds it; written by a save when changed.
    String FUnitText;
    // Set when a uses clause was extended. SaveFile writes the unit only when this is true and
    // clears it after the write succeeded.
    bool FUnitChanged = false;
};

class TSimSourceEditor : public TInterfacedObject, public ISourceEditor {
public:
    TSimSourceEditor(TSimModule& Module, String FileName)
        : FModule(&Module), FFileName(std::move(FileName)) {}
    String GetFileName() override { return FFileName; }
    IModule* GetModule() override { return FModule; }
    void Show() override {}
    void MarkModified() override {}

    TSimModule* FModule;
    String FFileName;
};

class TSimComponent : public TInterfacedObject, public IComponent {
public:
    // FoundAs: the name the component was just found by, if it was.
    TSimComponent(TSimModule& Module, TComponent* Component, String FoundAs = String())
        : FModule(IntfOf(&Module)), FComponent(Component), FFoundAs(std::move(FoundAs)) {}
    // Like the other calls here, it goes through Component(), which checks on every use that the
    // component still exists. A wrapper may therefore be kept across deletions and raises instead
    // of using a freed object.
    String GetComponentType() override { return Component()->ClassName(); }
    TComponent* GetComponentHandle() override { return Component(); }
    String GetName() override { return ComponentName(Component()); }
    void Rename(const String& NewName) override { FModule->Rename(Component(), NewName); }
    bool Select(bool AddToSelection) override {
        std::vector<TPersistent*> Items;
        if (AddToSelection) Items = FModule->FSelection;
        Items.push_back(Component());
        FModule->SelectOnly(Items);
        return true;
    }
    // The form itself is answered with false here; TSimModule::Delete would raise for it.
    bool Delete() override {
        if (Component() == FModule->Root()) return false;
        FModule->Delete({Component()});
        return true;
    }

private:
    // The component, while its module still holds it.
    TComponent* Component() const {
        // The open check comes first because Root() is nullptr once the module has been shut, and
        // the searches below need a root.
        FModule->CheckOpen();
        TDesignRoot* Root = FModule->Root();
        if (FComponent == Root) return FComponent;
        // Still found by that name: one of the root's own, without a scan.
        if (!FFoundAs.empty() && FindComponentByPath(Root, FFoundAs) == FComponent)
            return FComponent;
        if (OwnsDesigned(*Root, FComponent)) return FComponent;
        throw EIdeError("The component was deleted");
    }

    // Keeps the module object alive, though not open. The component is held by address only and
    // may be gone at any time.
    TIntf<TSimModule> FModule;
    TComponent* FComponent;
    String FFoundAs;
};

class TSimFormEditor : public TInterfacedObject, public IFormEditor {
public:
    explicit TSimFormEditor(TSimModule& Module) : FModule(&Module) {}
    String GetFileName() override { return Module().FFormFile; }
    IModule* GetModule() override { return FModule; }
    void Show() override { Module().Activate(); }
    void MarkModified() override { Module().NotifyModified(); }
    TIntf<IComponent> GetRootComponent() override { return Wrap(Module().Root()); }
    TIntf<IComponent> FindComponent(const String& Name) override {
        TComponent* Found = FindComponentByPath(Module().Root(), Name);
        return Found ? Wrap(Found, Name) : TIntf<IComponent>();
    }
    // The handle may be stale. It is first looked up by address, and only when the form holds it
    // does ComponentPath read from it.
    TIntf<IComponent> GetComponentFromHandle(TComponent* Handle) override {
        TDesignRoot* Root = Module().Root();
        if (Handle == Root) return Wrap(Handle);
        if (OwnsDesigned(*Root, Handle)) return Wrap(Handle, ComponentPath(Handle));
        return TIntf<IComponent>();
    }
    int32_t GetSelCount() override { return static_cast<int32_t>(Module().FSelection.size()); }
    // The selection can also contain field definitions. They are counted by GetSelCount, but
    // asking for one here raises because it has no component to wrap.
    TIntf<IComponent> GetSelComponent(int32_t Index) override {
        if (Index < 0 || Index >= GetSelCount())
            throw EIdeError(Format("No selected component %d", {Index}));
        auto* Component =
            dynamic_cast<TComponent*>(Module().FSelection[static_cast<size_t>(Index)]);
        if (Component == nullptr) throw EIdeError(Format("Selection %d is no component", {Index}));
        return Wrap(Component);
    }
    // The empty name makes TSimModule::Create derive one from the class name.
    TIntf<IComponent> CreateComponent(TComponent* Container, const String& TypeName, int32_t X,
                                      int32_t Y, int32_t W, int32_t H) override {
        return Wrap(Module().Create(TypeName, Container, X, Y, W, H, String(), {}));
    }
    IDesigner* GetDesigner() override;
    int32_t AddNotifier(IFormNotifier* Notifier) override { return FNotifiers.Add(Notifier); }
    void RemoveNotifier(int32_t Index) override { FNotifiers.Remove(Index); }

    // Shut clears FModule, so an editor still held by a plug-in raises here instead of reaching
    // into a closed module.
    TSimModule& Module() const {
        if (FModule == nullptr) throw EIdeError("The form editor is closed");
        return *FModule;
    }
    TIntf<IComponent> Wrap(TComponent* Component, const String& FoundAs = String()) {
        return TIntf<IComponent>(new TSimComponent(Module(), Component, FoundAs));
    }

    TSimModule* FModule;
    TRegistrations<IFormNotifier> FNotifiers;
};

class TSimDesigner : public TInterfacedObject, public IDesigner {
public:
    explicit TSimDesigner(TSimModule& Module) : FModule(&Module) {}
    TComponent* GetRoot() override { return Module().Root(); }
    String GetRootName() override { return Module().FormName(); }
    void GetSelections(IDesignerSelections& List) override {
        for (TPersistent* Item : Module().FSelection)
            List.AddPersistent(Item);
    }
    // The whole list is gathered before SelectOnly judges it, so a list with one foreign item
    // changes nothing.
    void SetSelections(const IDesignerSelections& List) override {
        std::vector<TPersistent*> Items;
        for (int32_t I = 0; I < List.Count(); ++I)
            Items.push_back(List.GetPersistent(I));
        Module().SelectOnly(Items);
    }
    void SelectComponent(TComponent* Instance) override { Module().SelectOnly({Instance}); }
    void NoSelection() override { Module().SelectOnly({}); }
    TComponent* CreateComponent(const String& ClassName, TComponent* Parent, int32_t X, int32_t Y,
                                int32_t W, int32_t H) override {
        return Module().Create(ClassName, Parent, X, Y, W, H, String(), {});
    }
    void Modified() override { Module().NotifyModified(); }
    // The form's own name means the root, compared without case. This also makes the form's name
    // count as taken for new components and for renames.
    TComponent* GetComponent(const String& Name) override {
        if (SameText(Name, Module().FormName())) return Module().Root();
        return FindComponentByPath(Module().Root(), Name);
    }
    String GetComponentName(TComponent* Component) override { return ComponentName(Component); }
    // The leading T of a class name is dropped when more follows, then numbers are tried from 1:
    // for "TButton" the result is Button1, or Button2 when Button1 exists.
    String UniqueName(const String& BaseName) override {
        String Base = BaseName;
        if (Base.size() > 1 && (Base[0] == 'T' || Base[0] == 't')) Base.erase(0, 1);
        for (int32_t N = 1;; ++N) {
            const String Candidate = Base + std::to_string(N);
            if (GetComponent(Candidate) == nullptr) return Candidate;
        }
    }
    // The form's own components, those of the frames on it and those of the modules its
    // unit uses.
    bool IsComponentLinkable(TComponent* Component) override {
        // A null component and one without an owner count as linkable. For a component inside a
        // frame the design root is compared, so parts of the form's own frames pass.
        const TComponent* Owner = Component ? Component->Owner() : nullptr;
        if (Owner == nullptr || DesignRootOf(Owner) == Module().Root()) return true;
        // An empty unit name means that the owner's form is no open module, and such a component
        // is not linkable.
        const String Unit = UnitOfRoot(DesignRootOf(Owner));
        return !Unit.empty() && UnitUses(Module().FUnitText, Unit);
    }
    // Adds the component's unit to the unit's uses clause.
    void MakeComponentLinkable(TComponent* Component) override {
        // Does nothing when the link is possible already, which keeps a unit from being added to
        // the uses clause a second time.
        if (Component && Component->Owner() && !IsComponentLinkable(Component)) {
            TComponent* Root = DesignRootOf(Component);
            const String Unit = UnitOfRoot(Root);
            if (Unit.empty())
                throw EIdeError(Format("%s is no module of the project", {ComponentName(Root)}));
            // Changes only the text held in memory; the mark set next makes SaveFile write it to
            // the unit file.
            Module().FUnitText = WithUsedUnit(Module().FUnitText, Unit);
            Module().FUnitChanged = true;
            Module().Services().Record(
                Format("designer %s linked %s", {Module().FormName(), ComponentName(Root)}));
        }
    }
    String ModuleFileName() override { return Module().FFileName; }

    TSimModule& Module() const {
        if (FModule == nullptr) throw EIdeError("The designer is closed");
        return *FModule;
    }

    TSimModule* FModule;

private:
    // The unit name of the open module whose root that is ("" when none).
    String UnitOfRoot(const TComponent* Root) const {
        // "src/Data.pas" gives "Data", the name a uses clause needs. The cast comes first so that
        // only a real design root is looked up among the modules.
        const auto* DesignRoot = dynamic_cast<const TDesignRoot*>(Root);
        TSimModule* Other =
            DesignRoot != nullptr ? Module().Services().ModuleOfRoot(DesignRoot) : nullptr;
        return Other != nullptr ? fs::path(Other->FFileName).stem().string() : String();
    }
};

IDesigner* TSimFormEditor::GetDesigner() {
    return &Module().Designer();
}

TSimDesigner& TSimModule::Designer() {
    // Callers get a reference and need no test of their own: a closed module and a unit without a
    // form both raise.
    CheckOpen();
    if (!FDesigner) throw EIdeError(Format("%s has no form", {FilePart(FFileName)}));
    return *FDesigner;
}

TSimFormEditor& TSimModule::FormEditor() {
    CheckOpen();
    if (!FFormEditor) throw EIdeError(Format("%s has no form", {FilePart(FFileName)}));
    return *FFormEditor;
}

int32_t TSimModule::GetModuleFileCount() {
    CheckOpen();
    // The unit's source is editor 0 and the form, when there is one, is editor 1;
    // GetModuleFileEditor uses the same numbering.
    return FFormEditor ? 2 : 1;
}

TIntf<IEditor> TSimModule::GetModuleFileEditor(int32_t Index) {
    CheckOpen();
    if (Index == 0) {
        if (!FSourceEditor) FSourceEditor = MakeIntf<TSimSourceEditor>(*this, FFileName);
        return IntfOf<IEditor>(FSourceEditor.Get());
    }
    if (Index == 1 && FFormEditor) return IntfOf<IEditor>(FFormEditor.Get());
    throw EIdeError(Format("%s has no editor %d", {FilePart(FFileName), Index}));
}

TIntf<IEditor> TSimModule::GetCurrentEditor() {
    return GetModuleFileEditor(FFormEditor ? 1 : 0);
}

void TSimModule::Show() {
    Activate();
}

// Renames in memory only, nothing on disk is moved. The next SaveFile uses the new names.
void TSimModule::SetFileName(const String& NewName) {
    CheckOpen();
    if (NewName.empty()) throw EIdeError("A module needs a file name");
    const String Old = FFileName;
    FFileName = NewName;
    // The source editor carries the file name it was made with, so it is dropped and made anew
    // with the new name when next asked for.
    FSourceEditor = TIntf<TSimSourceEditor>();
    // The form file follows the unit and keeps its own extension: Main.pas to Shell.pas turns
    // Main.dfm into Shell.dfm.
    if (!FFormFile.empty()) FFormFile = ChangeExt(NewName, ExtOf(FFormFile));
    FServices->Record("module renamed " + FilePart(Old) + " -> " + FilePart(NewName));
    FNotifiers.ForEach([&](IModuleNotifier& N) { N.ModuleRenamed(NewName); });
}

void TDesignRoot::Notification(TComponent* AComponent, TOperation Operation) {
    // The base class does its own bookkeeping first. After that only the removal of a component
    // directly owned by this root is passed on, and containers, the helpers used for drop places,
    // are left out of it.
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent->Owner() == this && OnComponentRemoved &&
        dynamic_cast<TComponentContainer*>(AComponent) == nullptr)
        OnComponentRemoved(AComponent);
}

void TSimModule::AnnounceRemoval(TComponent* Item) {
    // Silent in three cases: Delete has announced its victims already, the module has been shut,
    // or the form has no designer yet.
    if (FDeleting || FServices == nullptr || !FDesigner) return;
    // The name is taken while the component still has it. A deletion is told to form notifiers as
    // a rename to an empty name.
    const String Name = ComponentName(Item);
    FServices->Record("designer " + FormName() + " deleted " + Name);
    NotifyRenamed(Item, Name, String());
    FServices->DesignNotify([&](IDesignNotification& N) { N.ItemDeleted(FDesigner.Get(), Item); });
    std::erase(FSelection, Item);
}

namespace {

// A form file, text or binary.
TFormObject ReadFormFile(const String& FileName) {
    const String Data = ReadWholeFile(FileName);
    // rfind with position 0 tests only the start of the data, so it is a prefix test that does not
    // scan the file. TPF0 is the signature of binary form files.
    return Data.rfind("TPF0", 0) == 0 ? ReadFormBinary(Data) : ReadFormText(Data);
}

// Owner's components and those of its frames are being designed.
void SetDesigningAll(TComponent& Owner) {
    // Goes down into inline frames only, because their components are owned by the frame and not
    // listed among the form's own.
    for (int32_t I = 0; I < Owner.ComponentCount(); ++I) {
        TComponent* Item = Owner.Components(I);
        Item->SetDesigning(true);
        if (dynamic_cast<TInlineFrame*>(Item) != nullptr) SetDesigningAll(*Item);
    }
}

} // namespace

void TSimModule::Load(const String& FormFile,
                      const std::function<void(TDesignRoot&, const String&)>& Ancestor,
                      const TFrameSource& Frames) {
    try {
        // A failure of any Exception type comes out as EIdeError. RelinkKeptLinks catches that
        // type, so a form that fails to load while a link is resolved does not break off the
        // relinking.
        LoadFormFile(FormFile, Ancestor, Frames);
    } catch (const Exception& E) {
        // A broken form names its file: a project has many.
        throw EIdeError(Format("%s: %s", {FilePart(FormFile), E.Message()}));
    }
}

void TSimModule::LoadFormFile(const String& FormFile,
                              const std::function<void(TDesignRoot&, const String&)>& Ancestor,
                              const TFrameSource& Frames) {
    FFormFile = FormFile;
    // Read through the services and not straight from disk, so that links to forms renamed but not
    // yet saved already use the new names.
    const TFormObject Form = FServices->ReadProjectForm(FormFile);
    FRoot = MakeComponent<TDesignRoot>();
    FRoot->SetDesigning(true);
    // Name and class are set before anything is loaded, since the ancestor step and the loading of
    // the form work on this root.
    SetComponentName(FRoot.get(), Form.Name);
    FRoot->SetFormClass(Form.ClassName);
    // The ancestor's components have to exist before the form's own file is applied, because an
    // inherited form file describes changes to them.
    if (Form.Keyword == TFormKeyword::fkInherited) {
        FRoot->SetInherited(true);
        Ancestor(*FRoot, Form.ClassName);
    }
    TFormContext Context{
        FServices->Links(), Frames,
        [this, &FormFile](TComponent& Instance, const String& Prop, const String& Target) {
            FServices->ReportBrokenLink(FormFile, Instance, Prop, Target);
        }};
    LoadForm(*FRoot, Form, Context);
    SetDesigningAll(*FRoot);
    // The editor, the designer and the removal hook come after loading. AnnounceRemoval needs a
    // designer, so nothing that happens during the load is told as a deletion.
    FFormEditor = MakeIntf<TSimFormEditor>(*this);
    FDesigner = MakeIntf<TSimDesigner>(*this);
    // The environment announces every removal, not only its own delete command's.
    FRoot->OnComponentRemoved = [this](TComponent* Item) { AnnounceRemoval(Item); };
}

void TSimModule::Activate() {
    CheckOpen();
    // A unit without a form becomes the current module too, but leaves no trace line and tells no
    // listener.
    FServices->FCurrent = this;
    if (!FFormEditor) return;
    FServices->Record("form activated " + FormName());
    FFormEditor->FNotifiers.ForEach([](IFormNotifier& N) { N.FormActivated(); });
}

void TSimModule::NotifyModified() {
    // Raises for a closed module or one without a form before anything is changed.
    TSimDesigner& D = Designer();
    // A component freed outside the designer (a field its dataset's designer deleted)
    // leaves the selection, as the designer drops every component it hears freed.
    std::erase_if(FSelection, [this](TPersistent* Item) {
        // The root is not in its own component list, so without this line the ownership test would
        // drop the form from its selection.
        if (Item == FRoot.get()) return false;
        // A field definition stays while its dataset does.
        return !OwnsDesigned(*FRoot, HolderOf(Item));
    });
    // A link set since (by a plug-in, a drop) replaces the one the form kept by name.
    for (TComponent* Keeping : ComponentsWithKeptLinks()) {
        // The list of components with kept links spans all open forms; only those of this form are
        // treated here.
        if (DesignRootOf(Keeping) != FRoot.get()) continue;
        // A property that now has a live link needs no kept name any more. Kept links of
        // properties that are still unassigned stay as they are.
        for (const auto& [Prop, Target] : ComponentLinks(*Keeping))
            SetKeptLink(Keeping, Prop, String());
    }
    // Trace first, then the design notifications, then the form's own notifiers. The recorded
    // order of events depends on this sequence.
    FServices->Record("designer " + FormName() + " modified");
    FServices->DesignNotify([&](IDesignNotification& N) { N.ItemsModified(&D); });
    FFormEditor->FNotifiers.ForEach([](IFormNotifier& N) { N.Modified(); });
}

void TSimModule::NotifyRenamed(TComponent* Component, const String& OldName,
                               const String& NewName) {
    // An insertion is told as a rename from an empty name and a deletion as a rename to one, so a
    // form notifier can follow all names through this single call.
    FFormEditor->FNotifiers.ForEach(
        [&](IFormNotifier& N) { N.ComponentRenamed(Component, OldName, NewName); });
}

void TSimModule::SelectOnly(const std::vector<TPersistent*>& Items) {
    TSimDesigner& D = Designer();
    // Each item is checked before the selection is touched, so a refused call leaves the old
    // selection in place. The form itself is allowed, a null item is not.
    for (TPersistent* Item : Items)
        if (Item != FRoot.get() && (Item == nullptr || DesignRootOf(HolderOf(Item)) != FRoot.get()))
            throw EIdeError(Format("%s: cannot select a component of another form", {FormName()}));
    FSelection = Items;
    std::vector<String> Names;
    for (TPersistent* Item : Items)
        Names.push_back(SelectedName(Item));
    FServices->Record("designer " + FormName() + " selection [" + Joined(Names, ", ") + "]");
    // The listeners get a list object of their own, which is filled from the same items and lives
    // until the round is over.
    TIntf<IDesignerSelections> List = CreateSelectionList();
    for (TPersistent* Item : Items)
        List->AddPersistent(Item);
    FServices->DesignNotify([&](IDesignNotification& N) { N.SelectionChanged(&D, List.Get()); });
}

// Controls take place and size (a size of -1 keeps the class's default); other
// components keep them as design properties.
void TSimModule::PlaceComponent(TComponent& Made, TComponent* Parent, int32_t X, int32_t Y,
                                int32_t W, int32_t H) {
    if (auto* Control = dynamic_cast<TSimControl*>(&Made)) {
        // Without a parent control the control stays at the top level of the form, which is where
        // ControlUnder begins its search.
        if (auto* ParentControl = dynamic_cast<TSimControl*>(Parent))
            Control->SetParent(ParentControl);
        Control->SetBounds(X >= 0 ? X : Control->Left(), Y >= 0 ? Y : Control->Top(),
                           W >= 0 ? W : Control->Width(), H >= 0 ? H : Control->Height());
        return;
    }
    // Lying directly on the form is expressed by having no Parent property. IconRect relies on
    // that: a component with a Parent is not hit as an icon on the form.
    if (Parent != nullptr && Parent != FRoot.get())
        SetDesignProperty(&Made, "Parent", ComponentName(Parent));
    // Negative values leave the property out, so a component created without a position has no
    // place on the form. Width and height play no part for components that are not controls.
    if (X >= 0) SetDesignProperty(&Made, "Left", std::to_string(X));
    if (Y >= 0) SetDesignProperty(&Made, "Top", std::to_string(Y));
}

TComponent* TSimModule::Create(const String& ClassName, TComponent* Parent, int32_t X, int32_t Y,
                               int32_t W, int32_t H, const String& Name,
                               const std::vector<String>& Props) {
    // Everything that can be refused by name is checked before a component exists. An empty name
    // skips these checks because UniqueName finds a free one later.
    TSimDesigner& D = Designer();
    if (!Name.empty() && !IsIdent(Name))
        throw EIdeError(Format("%s is not a valid component name", {Name}));
    if (!Name.empty() && D.GetComponent(Name) != nullptr)
        throw EIdeError(Format("A component named %s already exists", {Name}));
    TComponentFactory Factory = FindClass(ClassName);
    // The form is the owner from the start, so the component is freed with the form.
    TComponent* Made = Factory(FRoot.get());
    try {
        const String NewName = Name.empty() ? D.UniqueName(ClassName) : Name;
        SetComponentName(Made, NewName);
        Made->SetDesigning(true);
        PlaceComponent(*Made, Parent, X, Y, W, H);
        for (const String& Prop : Props) {
            // Only the first equals sign divides: "Caption=a=b" sets Caption to "a=b". "=x" has no
            // property name and is refused.
            const size_t Eq = Prop.find('=');
            if (Eq == String::npos || Eq == 0)
                throw EIdeError(Format("Property %s needs the form Name=Value", {Prop}));
            // May open another form when the value is a link such as "Data.Query1", because the
            // resolver opens the project's form of that name.
            SetPropertyText(*FRoot, *Made, Prop.substr(0, Eq), Prop.substr(Eq + 1),
                            FServices->Links());
        }
    } catch (...) {
        // A component that could not be set up leaves the form as it was.
        Made->Free();
        // Passed on unchanged, so the caller sees the original error and not one about the
        // clean-up.
        throw;
    }
    const String NewName = ComponentName(Made);
    FServices->Record("designer " + FormName() + " inserted " + NewName + ": " + ClassName);
    // The insertion is announced only after place and properties are set, so listeners see the
    // finished component. Selection and modification follow as events of their own.
    NotifyRenamed(Made, String(), NewName);
    FServices->DesignNotify([&](IDesignNotification& N) { N.ItemInserted(&D, Made); });
    SelectOnly({Made});
    NotifyModified();
    return Made;
}

void TSimModule::Delete(const std::vector<TComponent*>& Items) {
    TSimDesigner& D = Designer();
    // First all items are checked and gathered, then all are announced, then all are freed. A
    // refusal in the first step therefore leaves the form as it was.
    std::vector<TComponent*> Victims;
    for (TComponent* Item : Items) {
        // The form is refused here and not in the callers, since a script can name it as well as a
        // plug-in.
        if (Item == FRoot.get()) throw EIdeError("The form itself cannot be deleted");
        if (IsFromAncestor(Item))
            throw EIdeError(Format("Component %s was introduced in an ancestor form and cannot "
                                   "be deleted",
                                   {ComponentName(Item)}));
        if (FrameOf(Item) != nullptr)
            throw EIdeError(Format("Component %s belongs to frame %s and cannot be deleted",
                                   {ComponentPath(Item), ComponentName(FrameOf(Item))}));
        // A frame takes its components with it: each removal is told.
        if (dynamic_cast<TInlineFrame*>(Item) != nullptr)
            ForEachDesigned(*Item, [&Victims](TComponent& Inner) {
                if (std::find(Victims.begin(), Victims.end(), &Inner) == Victims.end())
                    Victims.push_back(&Inner);
            });
        // A dataset takes its persistent fields with it.
        if (auto* DataSet = dynamic_cast<TDataSet*>(Item))
            for (int32_t I = 0; I < DataSet->Fields().Count(); ++I) {
                // Only fields owned by the form are taken along. They are components of the form
                // in their own right, so each has to be announced and freed once.
                TField* Field = DataSet->Fields()[I];
                if (Field->Owner() == FRoot.get() &&
                    std::find(Victims.begin(), Victims.end(), Field) == Victims.end())
                    Victims.push_back(Field);
            }
        // Nothing may be listed twice or it would be freed twice: choosing a dataset together with
        // one of its fields still lists the field once. A chosen frame or dataset goes in behind
        // its parts and so is freed after them.
        if (std::find(Victims.begin(), Victims.end(), Item) == Victims.end())
            Victims.push_back(Item);
    }
    // All victims are announced before the first is freed, so a listener can still look at any of
    // them during these calls.
    for (TComponent* Item : Victims) {
        const String Name = ComponentName(Item);
        FServices->Record("designer " + FormName() + " deleted " + Name);
        NotifyRenamed(Item, Name, String());
        FServices->DesignNotify([&](IDesignNotification& N) { N.ItemDeleted(&D, Item); });
    }
    {
        // Freeing triggers the root's removal hook; this flag keeps AnnounceRemoval from telling
        // of each component a second time. The guard resets it even when a destructor path raises.
        FDeleting = true;
        TScopeGuard Done([this] { FDeleting = false; });
        for (TComponent* Item : Victims) {
            // Taken out of the selection first, so that the selection does not hold a freed
            // address while the remaining victims go.
            std::erase(FSelection, Item);
            Item->Free();
        }
    }
    // With its items gone the selection falls back to the form itself, and the listeners are told
    // of that before the modification.
    SelectOnly({FRoot.get()});
    NotifyModified();
}

void TSimModule::Rename(TComponent* Component, const String& NewName) {
    TSimDesigner& D = Designer();
    if (!IsIdent(NewName)) throw EIdeError(Format("%s is not a valid component name", {NewName}));
    TComponent* Other = D.GetComponent(NewName);
    // Finding the component itself under the new name is fine. It lets a form change only the case
    // of its name, since that lookup ignores case.
    if (Other != nullptr && Other != Component)
        throw EIdeError(Format("A component named %s already exists", {NewName}));
    if (Component != FRoot.get() && IsFromAncestor(Component))
        throw EIdeError(Format("Component %s was introduced in an ancestor form and cannot be "
                               "renamed",
                               {ComponentName(Component)}));
    if (FrameOf(Component) != nullptr)
        throw EIdeError(Format("Component %s belongs to frame %s and cannot be renamed",
                               {ComponentPath(Component), ComponentName(FrameOf(Component))}));
    const String OldName = ComponentName(Component);
    SetComponentName(Component, NewName);
    // Only a form's rename concerns others: the project entry and the links in other form files.
    // Renaming to the same name adds nothing to the waiting renames, though the listeners below
    // are still called.
    if (Component == FRoot.get() && OldName != NewName)
        FServices->FormRenamed(FFileName, OldName, NewName);
    FServices->Record("designer " + FormName() + " renamed " + OldName + " -> " + NewName);
    NotifyRenamed(Component, OldName, NewName);
    NotifyModified();
}

void TSimModule::SetProp(TComponent* Component, const String& PropName, const String& Value) {
    // The name must take the path through Rename, which checks that it is valid and free and tells
    // the listeners; setting it as a plain property would skip that.
    if (SameText(PropName, "Name")) return Rename(Component, Value);
    // A value that is refused raises here, before the trace line and the modification are made.
    SetPropertyText(*FRoot, *Component, PropName, Value, FServices->Links());
    FServices->Record("designer " + FormName() + " set " + ComponentName(Component) + "." +
                      PropName + " = " + Value);
    NotifyModified();
}

void TSimModule::Shut() {
    // Raises when the module is closed already. The reference is kept locally because FServices is
    // cleared at the end while the services are still needed on the way.
    TSimServices& S = Services();
    if (FFormEditor) {
        // The listeners hear of the end while the component tree still exists, so they can let go
        // of what they hold in it.
        FFormEditor->FNotifiers.DestroyAll();
        TSimDesigner* D = FDesigner.Get();
        S.Record("designer " + FormName() + " closed");
        S.DesignNotify([&](IDesignNotification& N) { N.DesignerClosed(D, false); });
    }
    FNotifiers.DestroyAll();
    // Plug-ins may still hold the editor and the designer. Clearing their back pointers turns
    // later calls into an EIdeError; dropping the references held here would not stop such calls.
    if (FFormEditor) FFormEditor->FModule = nullptr;
    if (FDesigner) FDesigner->FModule = nullptr;
    FFormEditor = TIntf<TSimFormEditor>();
    FDesigner = TIntf<TSimDesigner>();
    FSelection.clear();
    // The hook goes before the tree does. The form's end is told once by DesignerClosed and not as
    // a deletion of each component.
    if (FRoot) FRoot->OnComponentRemoved = nullptr;
    FRoot.reset();
    // Leaves no current module; CloseModule chooses the next one after this returns.
    if (S.FCurrent == this) S.FCurrent = nullptr;
    FServices = nullptr;
}

// ---- Projects ----

class TSimModuleInfo : public TInterfacedObject, public IModuleInfo {
public:
    TSimModuleInfo(TSimServices& Services, TModuleType Type, String Name, String FileName,
                   String FormName)
        : FServices(Services), FType(Type), FName(std::move(Name)), FFileName(std::move(FileName)),
          FFormName(std::move(FormName)) {}
    TModuleType GetModuleType() override { return FType; }
    String GetName() override { return FName; }
    String GetFileName() override { return FFileName; }
    String GetFormName() override { return FFormName; }
    // Called when the form is renamed and when an unsaved rename is dropped, so that LinkTarget
    // finds the unit under the name in force.
    void SetFormName(const String& Value) { FFormName = Value; }
    TIntf<IModule> OpenModule() override { return FServices.FIde.OpenFile(FFileName); }

private:
    TSimServices& FServices;
    TModuleType FType;
    String FName;
    String FFileName;
    String FFormName;
};

class TSimProject : public TInterfacedObject, public IProject {
public:
    TSimProject(String FileName, String Personality)
        : FFileName(std::move(FileName)), FPersonality(std::move(Personality)) {}
    String GetFileName() override { return FFileName; }
    void SetFileName(const String& NewName) override {
        // Only the name in memory changes. Later trace lines and SaveFormRenames use the new path.
        FFileName = NewName;
        FNotifiers.ForEach([&](IModuleNotifier& N) { N.ModuleRenamed(NewName); });
    }
    int32_t GetModuleFileCount() override { return 1; }
    TIntf<IEditor> GetModuleFileEditor(int32_t) override {
        throw EIdeError("The project file has no editor here");
    }
    TIntf<IEditor> GetCurrentEditor() override { return GetModuleFileEditor(0); }
    int32_t AddNotifier(IModuleNotifier* Notifier) override { return FNotifiers.Add(Notifier); }
    void RemoveNotifier(int32_t Index) override { FNotifiers.Remove(Index); }
    void Show() override {}
    // A project is not closed through its interface; TSimIde::CloseProject does it.
    bool Close() override { return false; }
    String GetPersonality() override { return FPersonality; }
    String GetFrameworkType() override { return "VCL"; }
    int32_t GetModuleCount() override { return static_cast<int32_t>(FEntries.size()); }
    TIntf<IModuleInfo> GetModule(int32_t Index) override {
        if (Index < 0 || Index >= GetModuleCount())
            throw EIdeError(Format("The project has no module %d", {Index}));
        return IntfOf<IModuleInfo>(FEntries[static_cast<size_t>(Index)].Get());
    }

    String FFileName;
    String FPersonality;
    // One entry for each unit the project file names with "in 'file'", in that order. Entries
    // exist whether or not the unit is open.
    std::vector<TIntf<TSimModuleInfo>> FEntries;
    TRegistrations<IModuleNotifier> FNotifiers;
};

class TSimProjectGroup : public TInterfacedObject, public IProjectGroup {
public:
    // The group is a shell around the one open project: it has exactly one entry, that one is
    // active, and SetActiveProject accepts nothing else.
    explicit TSimProjectGroup(TSimProject& Project) : FProject(IntfOf(&Project)) {}
    String GetFileName() override { return "ProjectGroup1.groupproj"; }
    void SetFileName(const String&) override {}
    int32_t GetModuleFileCount() override { return 0; }
    TIntf<IEditor> GetModuleFileEditor(int32_t) override {
        throw EIdeError("The project group has no editor");
    }
    TIntf<IEditor> GetCurrentEditor() override { return GetModuleFileEditor(0); }
    int32_t AddNotifier(IModuleNotifier* Notifier) override { return FNotifiers.Add(Notifier); }
    void RemoveNotifier(int32_t Index) override { FNotifiers.Remove(Index); }
    void Show() override {}
    bool Close() override { return false; }
    int32_t GetProjectCount() override { return 1; }
    TIntf<IProject> GetProject(int32_t Index) override {
        if (Index != 0) throw EIdeError(Format("The project group has no project %d", {Index}));
        return IntfOf<IProject>(FProject.Get());
    }
    TIntf<IProject> GetActiveProject() override { return GetProject(0); }
    void SetActiveProject(IProject* Project) override {
        if (Project != FProject.Get()) throw EIdeError("The project is not in the group");
    }

private:
    TIntf<TSimProject> FProject;
    TRegistrations<IModuleNotifier> FNotifiers;
};

// ---- Services: modules, designers, dialogs ----

TSimModule* TSimServices::ModuleOfRoot(const TComponent* Root) const {
    // Root should not be null: a unit without a form has a null root and would match.
    for (const auto& Module : FModules)
        if (Module->Root() == Root) return Module.Get();
    return nullptr;
}

TSimModule* TSimServices::ModuleOfForm(const String& FormName) const {
    // Forms have no owner: their renames are counted.
    const uint64_t Renames = TComponent::OwnerlessRenameCount();
    // Rebuilt on the next lookup after a module opened or closed, or after any component without
    // an owner was renamed. Between such changes a lookup costs one hash access.
    if (FFormIndexStale || FFormIndexRenames != Renames) {
        FFormIndex.clear();
        // emplace does not overwrite, so with two open forms of the same name the one opened first
        // is found. Units without a form are left out.
        for (const auto& Module : FModules)
            if (Module->Root()) FFormIndex.emplace(Module->FormName(), Module.Get());
        FFormIndexStale = false;
        FFormIndexRenames = Renames;
    }
    auto It = FFormIndex.find(std::string_view(FormName));
    return It != FFormIndex.end() ? It->second : nullptr;
}

TSimModule* TSimServices::ModuleOfFile(const String& FileName) const {
    // Accepts the full path or the bare name of either the unit or its form file, without regard
    // to case: "main.DFM" finds the module of src/Main.pas. The first open module that fits is
    // returned.
    for (const auto& Module : FModules)
        if (SameText(Module->FFileName, FileName) || SameText(Module->FFormFile, FileName) ||
            SameText(FilePart(Module->FFileName), FileName) ||
            (!Module->FFormFile.empty() && SameText(FilePart(Module->FFormFile), FileName)))
            return Module.Get();
    return nullptr;
}

IDesigner* TSimServices::ActiveRoot() {
    if (FCurrent == nullptr || !FCurrent->FDesigner) return nullptr;
    return FCurrent->FDesigner.Get();
}

IDesigner* TSimServices::FindRootDesigner(TComponent* Component) {
    // Climbs from owner to owner, so a component inside a frame leads to the designer of the form
    // that holds the frame. A null component, or one on no open form, gives nullptr.
    for (TComponent* C = Component; C != nullptr; C = C->Owner())
        if (TSimModule* Module = ModuleOfRoot(C)) return Module->FDesigner.Get();
    return nullptr;
}

TIntf<IModule> TSimServices::GetModule(int32_t Index) {
    if (Index < 0 || Index >= GetModuleCount())
        throw EIdeError(Format("No open module %d", {Index}));
    return IntfOf<IModule>(FModules[static_cast<size_t>(Index)].Get());
}

TIntf<IModule> TSimServices::FindModule(const String& FileName) {
    return IntfOf<IModule>(ModuleOfFile(FileName));
}

TIntf<IModule> TSimServices::FindFormModule(const String& FormName) {
    return IntfOf<IModule>(ModuleOfForm(FormName));
}

String TSimServices::RenamedForm(const String& Name) const {
    // The renames are applied in order, each to the result of the one before: with Form1 to Main
    // and Main to Shell waiting, "Form1" comes out as "Shell". A name no rename mentions is
    // returned unchanged.
    String Current = Name;
    for (const auto& Rename : FFormRenames)
        if (SameText(Current, Rename.Old)) Current = Rename.New;
    return Current;
}

void TSimServices::FormRenamed(const String& UnitFile, const String& OldName,
                               const String& NewName) {
    if (!FProject) return;
    // The entry changes at once so that links can be resolved by the new name, while the queued
    // rename tells later reads and saves what the files still say.
    for (const auto& E : FProject->FEntries)
        if (SameText(E->GetFileName(), UnitFile)) E->SetFormName(NewName);
    FFormRenames.push_back({UnitFile, OldName, NewName});
}

void TSimServices::DropFormRenames(TSimModule& Module) {
    const auto Own = [&](const TFormRename& R) { return SameText(R.UnitFile, Module.FFileName); };
    // The first waiting rename of the unit holds the name its file still has. After Form1 to A and
    // A to B, that name is Form1, and both steps are dropped together.
    const auto First = std::find_if(FFormRenames.begin(), FFormRenames.end(), Own);
    if (First == FFormRenames.end() || Module.Root() == nullptr) return;
    const String Saved = First->Old;
    std::erase_if(FFormRenames, Own);
    // The links of the open forms are kept by the name the files know.
    SetComponentName(Module.Root(), Saved);
    // Waiting renames exist only while a project is open, because FormRenamed ignores them
    // otherwise and CloseProject clears them. FProject needs no test here.
    for (const auto& E : FProject->FEntries)
        if (SameText(E->GetFileName(), Module.FFileName)) E->SetFormName(Saved);
}

TComponent* TSimServices::LinkTarget(const String& Path) {
    const auto [Named, Name] = SplitPath(Path);
    // A name without a dot does not point into another form, so there is nothing for this resolver
    // to find.
    if (Name.empty()) return nullptr;
    // A closed form's file names a form as it was called when the file was saved.
    const String FormName = RenamedForm(Named);
    // A form that is not open is opened through its project entry, unless it is being read at this
    // moment. If A links to B and B back to A, opening A opens B, and B's link resolves to nullptr
    // for now; RelinkKeptLinks takes it up once A is open.
    if (ModuleOfForm(FormName) == nullptr && FProject)
        for (const auto& E : FProject->FEntries)
            if (SameText(E->GetFormName(), FormName) &&
                std::find(FOpening.begin(), FOpening.end(), E->GetFileName()) == FOpening.end()) {
                FIde.OpenFile(E->GetFileName());
                break;
            }
    // Looked up again because the call above may have opened the module. When it did not, the link
    // has no target and the result is nullptr.
    TSimModule* Module = ModuleOfForm(FormName);
    return Module != nullptr ? FindComponentByPath(Module->Root(), Name) : nullptr;
}

void TSimServices::KeepLinksInto(TSimModule& Module) {
    // Must run while the closing form still has its components, since the name to keep is worked
    // out from the target itself.
    TDesignRoot* Closing = Module.Root();
    if (Closing == nullptr) return;
    int32_t Kept = 0;
    for (const auto& Other : FModules) {
        // The closing form needs no kept links to itself, and units without a form have no links
        // at all.
        if (Other.Get() == &Module || Other->Root() == nullptr) continue;
        ForEachDesigned(*Other->Root(), [&](TComponent& Item) {
            for (const auto& [Prop, Target] : ComponentLinks(Item))
                if (DesignRootOf(Target) == Closing) {
                    // Stored next to the property on the component that holds the link, so it is
                    // found again by RelinkKeptLinks and by the form writer.
                    SetKeptLink(&Item, Prop, LinkName(Item, Target));
                    ++Kept;
                }
        });
    }
    if (Kept > 0) Record(Format("links kept by name into %s: %d", {Module.FormName(), Kept}));
}

void TSimServices::RelinkKeptLinks(const String& FormName) {
    std::vector<TSimModule*> Touched;
    for (TComponent* Keeping : ComponentsWithKeptLinks()) {
        auto* Root = dynamic_cast<TDesignRoot*>(DesignRootOf(Keeping));
        // A component whose form is not among the open modules is passed over, such as one on a
        // form still being read.
        TSimModule* Holder = Root != nullptr ? ModuleOfRoot(Root) : nullptr;
        if (Holder == nullptr) continue;
        for (const auto& [Prop, Target] : KeptLinks(Keeping)) {
            // Only links into the newly opened form are tried; the others would fail again and
            // show their warning once more.
            if (!SameText(SplitPath(Target).first, FormName)) continue;
            try {
                // Goes the normal way of setting a property, so the link is resolved as if typed
                // in. The kept name is cleared afterwards by NotifyModified, which sees the live
                // link.
                SetPropertyText(*Root, *Keeping, Prop, Target, Links());
                if (std::find(Touched.begin(), Touched.end(), Holder) == Touched.end())
                    Touched.push_back(Holder);
            } catch (const EIdeError&) {
                // One link that cannot be made is reported and the others are still tried.
                ReportBrokenLink(Holder->FFormFile, *Keeping, Prop, Target);
            }
        }
    }
    // In the order of the open modules, so that the trace does not depend on addresses.
    for (const auto& Module : FModules)
        if (std::find(Touched.begin(), Touched.end(), Module.Get()) != Touched.end()) {
            Record("links relinked in " + Module->FormName() + " to " + FormName);
            Module->NotifyModified();
        }
}

void TSimServices::ReportBrokenLink(const String& FormFile, TComponent& Instance,
                                    const String& Prop, const String& Target) {
    // The trace names the place in full, such as "Main.Grid1.DataSource -> Data.Source1", while
    // the message box names the form's file and the path inside it.
    const String Where = ComponentName(DesignRootOf(&Instance)) + "." + ComponentPath(&Instance);
    Record("link kept " + Where + "." + Prop + " -> " + Target);
    MessageBox(Format("%s: %s.%s links to %s, which is not there. The form keeps the link; it "
                      "stays unassigned until %s is there.",
                      {FilePart(FormFile), ComponentPath(&Instance), Prop, Target, Target}),
               "Warning", MB_OK | MB_ICONWARNING);
}

TIntf<IModule> TSimServices::CurrentModule() {
    return IntfOf<IModule>(FCurrent);
}

TIntf<IProjectGroup> TSimServices::MainProjectGroup() {
    return IntfOf<IProjectGroup>(FGroup.Get());
}

TIntf<IProject> TSimServices::GetActiveProject() {
    return IntfOf<IProject>(FProject.Get());
}

TIntf<IModule> TSimServices::OpenModule(const String& FileName) {
    return FIde.OpenFile(FileName);
}

void TSimServices::FileNotify(TFileNotification Code, const String& FileName, bool* CancelOut) {
    Record("file " + FileNotificationName(Code) + " " + FilePart(FileName));
    // One flag goes through the whole round, so a notifier sees what earlier ones answered.
    // Callers that pass no CancelOut do not let listeners stop the event.
    bool Cancel = false;
    FIdeNotifiers.ForEach([&](IIdeNotifier& N) { N.FileNotification(Code, FileName, Cancel); });
    if (CancelOut != nullptr) *CancelOut = Cancel;
}

std::vector<TVerb> TSimServices::VerbsOf(const TComponent& Component) const {
    const String ClassName = ComponentClassName(&Component);
    // The editor of the nearest registered class wins, as the environment picks it.
    const std::vector<TVerb>* Best = nullptr;
    // Starts below every possible depth, so that the first registered class that fits is taken
    // whatever its depth.
    int32_t BestDepth = -1;
    for (const auto& [Registered, Verbs] : FEditors) {
        // An exact match gets 1000, well above the length of a class chain. Otherwise the depth is
        // the number of class infos from the registered class up to its root, so a class lower in
        // the hierarchy beats its ancestors: one with two known ancestors counts 3.
        int32_t Depth = -1;
        if (SameText(Registered, ClassName))
            Depth = 1000;
        else if (InheritsFrom(ClassName, Registered)) {
            Depth = 0;
            for (const TClassInfo* Info = FindClassInfo(Registered); Info != nullptr;
                 Info = FindClassInfo(Info->ParentName))
                ++Depth;
        }
        // The comparison is strict, so of two entries with equal depth the one registered first
        // keeps its place.
        if (Depth > BestDepth) {
            BestDepth = Depth;
            Best = &Verbs;
        }
    }
    return Best ? *Best : std::vector<TVerb>();
}

class TSimDataSetDesigner : public TInterfacedObject, public IDataSetDesigner {
public:
    // Made anew for each request and tied to the dataset by a plain pointer, so it must not be
    // used after the dataset is freed. The design level starts at zero each time.
    TSimDataSetDesigner(TSimServices& Services, TDataSet& DataSet)
        : FServices(Services), FDataSet(&DataSet) {}
    TDataSet* GetDataSet() override { return FDataSet; }
    void BeginDesign() override { ++FDesignLevel; }
    void EndDesign() override {
        if (FDesignLevel == 0) throw EIdeError("EndDesign without BeginDesign");
        --FDesignLevel;
    }
    TField* DoCreateField(const String& FieldName, const String& Component) override;
    void DataEvent(int32_t Event, intptr_t Info) override {
        FServices.Record(Format("dataset designer %s event %d info %d",
                                {ComponentName(FDataSet), Event, static_cast<int32_t>(Info)}));
    }
    bool SupportsInternalCalc() override { return false; }
    bool SupportsAggregates() override { return false; }

private:
    TSimServices& FServices;
    TDataSet* FDataSet;
    int32_t FDesignLevel = 0;
};

TField* TSimDataSetDesigner::DoCreateField(const String& FieldName, const String& Component) {
    // All checks come before the field is made, so a failed call leaves neither a field nor a
    // trace line.
    if (FieldName.empty()) throw EIdeError("DoCreateField needs a field definition name");
    if (const TComponent* Frame = FrameOf(FDataSet))
        throw EIdeError(Format(SFieldsInFrame, {ComponentPath(FDataSet), ComponentName(Frame)}));
    // The owner has to be the form itself, which is why datasets inside frames are turned away
    // before this.
    TSimModule* Module = FServices.ModuleOfRoot(FDataSet->Owner());
    if (Module == nullptr) throw EIdeError("The dataset is not on an open form");
    if (FDataSet->Fields().FindField(FieldName) != nullptr)
        throw EIdeError(Format("Field %s already exists", {FieldName}));
    TFieldDef* Def = FDataSet->FieldDefs().FindDef(FieldName);
    if (Def == nullptr) throw EIdeError(Format("Field definition %s not found", {FieldName}));
    TSimDesigner& Designer = Module->Designer();
    String Name = Component;
    if (Name.empty()) {
        // The name is the dataset's name followed by the letters, digits and underscores of the
        // field name: Query1 with "Net Price" gives Query1NetPrice. When that is taken, UniqueName
        // appends a number, here Query1NetPrice1.
        String Base = ComponentName(FDataSet);
        for (char C : FieldName)
            if (std::isalnum(static_cast<unsigned char>(C)) || C == '_') Base += C;
        Name = Designer.GetComponent(Base) == nullptr ? Base : Designer.UniqueName(Base);
    }
    // The form owns the field, not the dataset, so the field appears in the form's component list
    // and is named like any other component.
    TField* Field = Def->CreateField(Module->Root());
    SetComponentName(Field, Name);
    Field->SetDesigning(true);
    // Told like an insertion by the designer, but without selecting the field or reporting the
    // form as modified. A caller that adds several fields can do that once at the end.
    FServices.Record("designer " + Module->FormName() + " inserted " + Name + ": " +
                     Field->ClassName());
    Module->NotifyRenamed(Field, String(), Name);
    FServices.DesignNotify([&](IDesignNotification& N) { N.ItemInserted(&Designer, Field); });
    return Field;
}

TIntf<IDataSetDesigner> TSimServices::GetDataSetDesigner(TDataSet* DataSet, bool& Temporary) {
    if (DataSet == nullptr) throw EIdeError("GetDataSetDesigner needs a dataset");
    // Tells the caller that the designer belongs to this request alone and is not stored anywhere
    // here.
    Temporary = true;
    return TIntf<IDataSetDesigner>(new TSimDataSetDesigner(*this, *DataSet));
}

bool TSimServices::ShowNewFieldDialog(IDataSetDesigner* Designer, int32_t Columns) {
    if (Designer == nullptr) throw EIdeError("The New Field dialog needs a dataset designer");
    // Stands in for the user: without a prepared answer the call fails at once, so a script has to
    // queue one answer per expected dialog.
    if (FNewFieldAnswers.empty()) throw EIdeError("No answer queued for the New Field dialog");
    const auto [Ok, FieldName] = FNewFieldAnswers.front();
    // The answer is used up before it is acted on, whether it is Cancel, succeeds or leads to an
    // error.
    FNewFieldAnswers.pop_front();
    Record(Format("dialog New Field (%d columns) %s", {Columns, Ok ? "OK" : "Cancel"}));
    if (!Ok) return false;
    // Only EIdeError is shown as a message and turned into false; other exceptions reach the
    // caller.
    try {
        Designer->DoCreateField(FieldName, String());
    } catch (const EIdeError& E) {
        // The dialog tells the user itself; the caller sees no field made, as on Cancel.
        MessageBox(E.Message(), "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// ---- TSimIde ----

namespace {

// One unit of the project file. Form is empty for a unit without a form, and DataModule is true
// only when the braces name TDataModule.
struct TDprEntry {
    String Unit;
    String File;
    String Form;
    bool DataModule = false;
};

std::vector<TDprEntry> ReadDprEntries(const String& Text) {
    // The four groups are unit, file, form and form type, with the braces optional. "Data in
    // 'src/Data.pas' {DataMain: TDataModule}" fills all four. "Utils in 'Utils.pas'" fills two,
    // and the others read as empty text.
    static const std::regex Entry(
        R"((\w+)\s+in\s+'([^']+)'\s*(?:\{\s*(\w+)\s*(?::\s*(\w+)\s*)?\})?)", std::regex::icase);
    std::vector<TDprEntry> Entries;
    for (auto It = std::sregex_iterator(Text.begin(), Text.end(), Entry);
         It != std::sregex_iterator(); ++It) {
        const std::smatch& M = *It;
        Entries.push_back(
            {M[1].str(), M[2].str(), M[3].str(), SameText(M[4].str(), "TDataModule")});
    }
    return Entries;
}

// The class a unit's form class derives from ("TForm1" for "TForm2 = class(TForm1)").
String AncestorOf(const String& UnitText, const String& FormClass) {
    // Built on each call because the class name is part of the pattern. When the declaration is
    // not found, as in an empty unit text, the ancestor is taken to be TForm.
    const std::regex Decl("\\b" + FormClass + R"(\s*=\s*class\s*\(\s*(\w+)\s*\))",
                          std::regex::icase);
    std::smatch M;
    return std::regex_search(UnitText, M, Decl) ? M[1].str() : String("TForm");
}

} // namespace

TSimIde::TSimIde() : FServices(new TSimServices(*this)) {
    // Raising here does not disturb the running environment: a constructor that throws gets no
    // destructor call, so GIdeServices keeps pointing at the first one.
    if (GIdeServices != nullptr) throw EIdeError("Only one simulated environment runs at a time");
    RegisterJexClassInfo();
    RegisterDesignClasses();
    FServices->FPalette = TIntf<TSimPaletteItem>(new TSimPaletteItem("Palette", true));
    FServices->FMainMenu.push_back({"FileMenu", "&File", String(), {}, {}});
    FServices->FMainMenu.push_back({"ToolsMenu", "&Tools", String(), {}, {}});
    FServices->FMainMenu.push_back({"HelpMenu", "&Help", String(), {}, {}});
    // Last, so that plug-in code cannot reach the services before the palette and the menus exist.
    GIdeServices = FServices.Get();
}

TSimIde::~TSimIde() {
    try {
        // Packages go in the reverse order of loading and before the project closes, while the
        // services still work for their clean-up code.
        while (!FServices->FPackages.empty())
            UnloadPackage(FServices->FPackages.back().FileName);
        if (FServices->FProject) CloseProject();
    } catch (...) {
        // Going away: a plug-in failing now has nobody to tell.
    }
    // Runs even when the part above broke off, so that notifiers a plug-in left registered still
    // hear Destroyed.
    FServices->FIdeNotifiers.DestroyAll();
    FServices->FWizards.DestroyAll();
    FServices->FPaletteNotifiers.DestroyAll();
    FServices->FDesignNotifications.clear();
    GIdeServices = nullptr;
}

IServices& TSimIde::Services() {
    return *FServices;
}

void TSimIde::SetRootDirectory(const String& Value) {
    // A folder that is not there would send the package's files elsewhere.
    std::error_code Error;
    // An empty value is allowed and clears the setting; any other must name an existing folder.
    if (!Value.empty() && !fs::is_directory(Value, Error))
        throw EIdeError(Format("The environment folder %s does not exist", {Value}));
    FServices->FRootDirectory = Value;
}
const String& TSimIde::RootDirectory() const {
    return FServices->FRootDirectory;
}

void TSimIde::OpenProject(const String& DprPath, const String& Personality) {
    // Made absolute and normalised once, so that later comparisons and derived paths do not depend
    // on the working directory.
    const String Path = fs::absolute(ResolveFile(DprPath)).lexically_normal().string();
    // Read before the open project is closed: if the new file cannot be read, the old project
    // stays open.
    const String Text = ReadWholeFile(Path);
    if (FServices->FProject) CloseProject();
    TIntf<TSimProject> Project(new TSimProject(Path, Personality));
    const fs::path Folder = fs::path(Path).parent_path();
    for (const TDprEntry& E : ReadDprEntries(Text)) {
        // File names in the project are relative to its folder. Normalising takes out steps such
        // as "app/../src/Main.pas", which becomes "src/Main.pas".
        const String File = (Folder / fs::path(E.File)).lexically_normal().string();
        const TModuleType Type = E.Form.empty() ? omtUnit : E.DataModule ? omtDataModule : omtForm;
        // Only the entry is made here; units and forms are not read before OpenFile asks for them.
        // ResolveFile settles the spelling found on disk.
        Project->FEntries.push_back(
            MakeIntf<TSimModuleInfo>(*FServices, Type, E.Unit, ResolveFile(File), E.Form));
    }
    FServices->FProject = Project;
    FServices->FGroup = MakeIntf<TSimProjectGroup>(*Project);
    FServices->Record("project opened " + FilePart(Path) + " (" + Personality + ")");
    FServices->FileNotify(ofnActiveProjectChanged, Path);
}

void TSimIde::CloseProject() {
    if (!FServices->FProject) throw EIdeError("No project is open");
    // The project's end closes its files whatever the plug-ins ask; one reopening
    // another file as it closes would otherwise keep the project open forever.
    FServices->FProjectClosing = true;
    struct TClosing {
        bool& Flag;
        // Resets the flag also when a listener raises in the middle of closing; otherwise OpenFile
        // would refuse files from then on.
        ~TClosing() { Flag = false; }
    } Closing{FServices->FProjectClosing};
    // The end of the list is read afresh each time, because closing one module removes it and its
    // listeners may do further work. Forced closing makes sure that each pass takes a module away.
    while (!FServices->FModules.empty())
        CloseModule(FServices->FModules.back()->FFileName, true);
    // Keeps the project object alive after FProject is cleared, since its file name is still
    // needed for the last trace line.
    TIntf<TSimProject> Project = FServices->FProject;
    // No cancel flag is passed, so listeners hear of the closing but cannot prevent it.
    FServices->FileNotify(ofnFileClosing, Project->FFileName);
    Project->FNotifiers.DestroyAll();
    FServices->FProject = TIntf<TSimProject>();
    FServices->FGroup = TIntf<TSimProjectGroup>();
    // Renames that were not saved go with the project; its files keep the old names.
    FServices->FFormRenames.clear();
    FServices->Record("project closed " + FilePart(Project->FFileName));
}

TIntf<IProject> TSimIde::ActiveProject() {
    return FServices->GetActiveProject();
}

TIntf<IModule> TSimIde::OpenFile(const String& FileName) {
    TSimProject* Project = FServices->FProject.Get();
    if (Project == nullptr) throw EIdeError("No project is open");
    if (TSimModule* Open = FServices->ModuleOfFile(FileName)) {
        // A listener that opens the file while it is being asked about its closing asks for it to
        // stay open.
        if (Open->FClosing) Open->FKeepOpen = true;
        return IntfOf<IModule>(Open);
    }
    // Tested after the search among open modules, so a file that is still open can be reached even
    // while the project closes.
    if (FServices->FProjectClosing)
        throw EIdeError(Format("%s is not opened: the project is closing", {FileName}));
    // A form file opens its unit.
    const bool IsForm = SameText(ExtOf(FileName), ".dfm");
    // The project lists units, so Main.dfm is looked up as Main.pas.
    const String UnitName = IsForm ? ChangeExt(FilePart(FileName), ".pas") : FilePart(FileName);
    TSimModuleInfo* Entry = nullptr;
    for (const auto& E : Project->FEntries)
        if (SameText(FilePart(E->GetFileName()), UnitName) || SameText(E->GetFileName(), FileName))
            Entry = E.Get();
    if (Entry == nullptr) throw EIdeError(Format("%s is not a file of the project", {FileName}));
    const String UnitFile = Entry->GetFileName();
    TIntf<TSimModule> Module(new TSimModule(*FServices, UnitFile));
    // A missing unit file is no error; the module then has an empty text, and its form is taken to
    // descend from TForm.
    Module->FUnitText = fs::exists(UnitFile) ? ReadWholeFile(UnitFile) : String();
    if (!Entry->GetFormName().empty()) {
        const String& UnitText = Module->FUnitText;
        // An inherited form starts from its ancestor's components.
        auto Ancestor = [&](TDesignRoot& Root, const String& FormClass) {
            const String AncestorClass = AncestorOf(UnitText, FormClass);
            Root.SetAncestorClass(AncestorClass);
            LoadAncestor(Root, AncestorClass);
        };
        // Marks the unit as being read, which LinkTarget tests. Links may open further forms from
        // within the load, so this works as a stack, and the guard takes the entry off even when
        // loading fails.
        FServices->FOpening.push_back(UnitFile);
        TScopeGuard Opened([this] { FServices->FOpening.pop_back(); });
        Module->Load(ResolveFile(ChangeExt(UnitFile, ".dfm")), Ancestor, ProjectFrames());
    }
    // The module joins the list only after its form loaded, so a failed load leaves nothing half
    // open.
    FServices->FModules.push_back(Module);
    FServices->ModulesChanged();
    // Modules opened on the way through links set themselves current first; the one asked for
    // comes last and remains current.
    FServices->FCurrent = Module.Get();
    FServices->FileNotify(ofnFileOpened, UnitFile);
    if (Module->Root() != nullptr) {
        FServices->FileNotify(ofnFileOpened, Module->FFormFile);
        TSimDesigner* D = Module->FDesigner.Get();
        FServices->Record("designer " + Module->FormName() + " opened");
        FServices->DesignNotify([&](IDesignNotification& N) { N.DesignerOpened(D, false); });
        // After the module is in the list and its opening was told, so that the resolver finds the
        // form and the modified events come in a sensible order.
        FServices->RelinkKeptLinks(Module->FormName());
    }
    return IntfOf<IModule>(Module.Get());
}

std::optional<std::pair<String, TFormObject>> TSimIde::FindProjectForm(const String& FormClass) {
    TSimProject* Project = FServices->FProject.Get();
    // Open modules are searched first because they can hold edits that are not in any file yet.
    for (const auto& Module : FServices->FModules)
        if (Module->Root() != nullptr && SameText(Module->Root()->FormClass(), FormClass))
            return std::pair{Module->FFileName,
                             FormObjectOf(*Module->Root(), [this](const String& Class) {
                                 return EffectiveForm(Class);
                             })};
    for (const auto& E : Project->FEntries) {
        // Units without a form have no form file to read. The files of the others are read one
        // after another until a class matches, so this can cost several file reads.
        if (E->GetFormName().empty()) continue;
        const String FormFile = ResolveFile(ChangeExt(E->GetFileName(), ".dfm"));
        if (!fs::exists(FormFile)) continue;
        TFormObject Form = FServices->ReadProjectForm(FormFile);
        if (SameText(Form.ClassName, FormClass))
            return std::pair{E->GetFileName(), std::move(Form)};
    }
    // The normal answer for a class no form of the project declares, such as TForm itself.
    return std::nullopt;
}

std::optional<TFormObject> TSimIde::EffectiveForm(const String& FormClass) {
    std::optional<std::pair<String, TFormObject>> Found = FindProjectForm(FormClass);
    // The recursion along the ancestors ends here, when a class is not found in the project, or
    // below, when a form is not an inherited one.
    if (!Found) return std::nullopt;
    auto& [UnitFile, Form] = *Found;
    if (Form.Keyword != TFormKeyword::fkInherited) return std::move(Form);
    const String UnitText = fs::exists(UnitFile) ? ReadWholeFile(UnitFile) : String();
    // Builds from the top down: for TForm3 on TForm2 on TForm1, TForm1 is merged with TForm2's
    // changes and the result with those of TForm3. Without a base the form stands for itself.
    std::optional<TFormObject> Base = EffectiveForm(AncestorOf(UnitText, Form.ClassName));
    return Base ? MergeInherited(std::move(*Base), Form) : std::move(Form);
}

TFrameSource TSimIde::ProjectFrames() {
    // Holds a plain pointer to this object, so the source must not outlive the environment. A
    // class that is not in the project gives no value.
    return [this](const String& FrameClass) -> std::optional<TFormObject> {
        std::optional<std::pair<String, TFormObject>> Found = FindProjectForm(FrameClass);
        if (!Found) return std::nullopt;
        return std::move(Found->second);
    };
}

void TSimIde::LoadAncestor(TDesignRoot& Root, const String& AncestorClass) {
    std::optional<std::pair<String, TFormObject>> Found = FindProjectForm(AncestorClass);
    if (!Found) return;
    const auto& [UnitFile, Form] = *Found;
    // Higher ancestors are loaded first, so each level finds the components it changes. The
    // recursion stops at a class the project does not have.
    if (Form.Keyword == TFormKeyword::fkInherited) {
        const String UnitText = fs::exists(UnitFile) ? ReadWholeFile(UnitFile) : String();
        LoadAncestor(Root, AncestorOf(UnitText, Form.ClassName));
    }
    // The form starts as its ancestor is: its size, caption and components.
    const String FormFile = ChangeExt(UnitFile, ".dfm");
    LoadForm(Root, Form,
             {FServices->Links(), ProjectFrames(),
              [this, &FormFile](TComponent& Instance, const String& Prop, const String& Target) {
                  FServices->ReportBrokenLink(FormFile, Instance, Prop, Target);
              }});
    // At this point the root holds only what ancestors brought, since the form's own file is
    // applied after this returns. Delete and Rename refuse components marked here.
    for (int32_t I = 0; I < Root.ComponentCount(); ++I)
        SetFromAncestor(Root.Components(I), true);
}

void TSimIde::CloseFile(const String& FileName) {
    CloseModule(FileName, false);
}

void TSimIde::CloseModule(const String& FileName, bool Force) {
    TSimModule* Module = FServices->ModuleOfFile(FileName);
    if (Module == nullptr) throw EIdeError(Format("%s is not open", {FileName}));
    // The module leaves the list before it is shut, so this reference has to keep it alive until
    // the end.
    TIntf<TSimModule> Hold = IntfOf(Module);
    // From here until the flag is cleared, OpenFile on this module records a wish to keep it open.
    Module->FClosing = true;
    Module->FKeepOpen = false;
    bool Cancel = false;
    FServices->FileNotify(ofnFileClosing, Module->FFileName, &Cancel);
    // The form file is asked about only if nobody objected to closing the unit, so a refused
    // closing produces one notification and not two.
    if (Module->Root() != nullptr && !Cancel) {
        bool CancelForm = false;
        FServices->FileNotify(ofnFileClosing, Module->FFormFile, &CancelForm);
        Cancel = CancelForm;
    }
    Module->FClosing = false;
    // A forced closing still asked the listeners but does not heed the answer.
    if (!Force && (Cancel || Module->FKeepOpen)) {
        FServices->Record("file kept open " + FilePart(Module->FFileName));
        return;
    }
    if (!FServices->FProjectClosing) {
        // The form gets its saved name back before the links into it are noted; the other way
        // round they would keep a name that no file has.
        FServices->DropFormRenames(*Module);
        FServices->KeepLinksInto(*Module);
    }
    // Out of the list before Shut, so listeners called from there do not find a module that is
    // about to go.
    std::erase_if(FServices->FModules, [&](const auto& M) { return M.Get() == Module; });
    FServices->ModulesChanged();
    Module->Shut();
    // Falls back to the module opened last, and to none when the list is empty.
    if (FServices->FCurrent == nullptr && !FServices->FModules.empty())
        FServices->FCurrent = FServices->FModules.back().Get();
}

void TSimIde::RenameFile(const String& OldName, const String& NewName) {
    TSimProject* Project = FServices->FProject.Get();
    if (Project != nullptr && (SameText(FilePart(Project->FFileName), OldName) ||
                               SameText(Project->FFileName, OldName))) {
        // NewName is put into the folder the file is in now: /work/Old.dpr with New.dpr gives
        // /work/New.dpr.
        const String Full = (fs::path(Project->FFileName).parent_path() / NewName).string();
        FServices->Record("module renamed " + FilePart(Project->FFileName) + " -> " + NewName);
        Project->SetFileName(Full);
        return;
    }
    TSimModule* Module = FServices->ModuleOfFile(OldName);
    if (Module == nullptr) throw EIdeError(Format("%s is not open", {OldName}));
    Module->SetFileName((fs::path(Module->FFileName).parent_path() / NewName).string());
}

void TSimIde::ActivateForm(const String& FormName) {
    TSimModule* Module = FServices->ModuleOfForm(FormName);
    if (Module == nullptr) throw EIdeError(Format("Form %s is not open", {FormName}));
    Module->Activate();
}

TComponent* TSimIde::FindForm(const String& FormName) {
    // Looks among the open forms only and does not open one; nullptr means that the form is not
    // open.
    TSimModule* Module = FServices->ModuleOfForm(FormName);
    return Module ? Module->Root() : nullptr;
}

TComponent* TSimIde::FindComponentPath(const String& Path) {
    const auto [FormName, Name] = SplitPath(Path);
    TComponent* Root = FindForm(FormName);
    if (Root == nullptr) throw EIdeError(Format("Form %s is not open", {FormName}));
    // A path without a dot means the form itself. Callers may use the result without a test, since
    // whatever is not found raises.
    if (Name.empty()) return Root;
    TComponent* Found = FindComponentByPath(Root, Name);
    if (Found == nullptr) throw EIdeError(Format("Form %s has no component %s", {FormName, Name}));
    return Found;
}

TComponent* TSimIde::InsertComponent(const String& FormName, const String& ClassName,
                                     const String& Name, const std::vector<String>& Props) {
    TSimModule* Module = FServices->ModuleOfForm(FormName);
    if (Module == nullptr) throw EIdeError(Format("Form %s is not open", {FormName}));
    // The -1 values leave place and size to the class's defaults, and no parent means the
    // component lies on the form.
    return Module->Create(ClassName, nullptr, -1, -1, -1, -1, Name, Props);
}

void TSimIde::DeleteComponents(const std::vector<String>& Paths) {
    if (Paths.empty()) throw EIdeError("Nothing to delete");
    TSimModule* Module = nullptr;
    std::vector<TComponent*> Items;
    // All paths are resolved before anything is deleted, so one wrong path leaves every component
    // in place.
    for (const String& Path : Paths) {
        TComponent* Item = FindComponentPath(Path);
        TSimModule* Owner = FServices->ModuleOfForm(SplitPath(Path).first);
        if (Module != nullptr && Owner != Module)
            throw EIdeError("Components to delete together must be on one form");
        Module = Owner;
        Items.push_back(Item);
    }
    Module->Delete(Items);
}

void TSimIde::RenameComponent(const String& Path, const String& NewName) {
    TComponent* Item = FindComponentPath(Path);
    // The lookup needs no test for nullptr: FindComponentPath has raised already if the form is
    // not open.
    FServices->ModuleOfForm(SplitPath(Path).first)->Rename(Item, NewName);
}

void TSimIde::SetProperty(const String& Path, const String& PropName, const String& Value) {
    TComponent* Item = FindComponentPath(Path);
    FServices->ModuleOfForm(SplitPath(Path).first)->SetProp(Item, PropName, Value);
}

void TSimIde::Select(const std::vector<String>& Paths) {
    // No paths means to clear the selection of the current form, which therefore has to exist.
    if (Paths.empty()) {
        if (FServices->FCurrent == nullptr) throw EIdeError("No form is active");
        FServices->FCurrent->SelectOnly({});
        return;
    }
    TSimModule* Module = nullptr;
    std::vector<TPersistent*> Items;
    for (const String& Path : Paths) {
        Items.push_back(FindComponentPath(Path));
        TSimModule* Owner = FServices->ModuleOfForm(SplitPath(Path).first);
        if (Module != nullptr && Owner != Module)
            throw EIdeError("Components selected together must be on one form");
        Module = Owner;
    }
    // Selecting makes the form current without the activation event that ActivateForm gives.
    FServices->FCurrent = Module;
    Module->SelectOnly(Items);
}

int64_t TSimIde::Now() const {
    // A clock handler takes precedence over the clock and its start value; it reports its own time
    // unchanged.
    if (FServices->FClockNow) return FServices->FClockNow();
    return static_cast<int64_t>(FServices->FClock->Now() - FServices->FClockStart);
}

void TSimIde::Tick(int64_t Milliseconds) {
    if (Milliseconds < 0) throw EIdeError("The clock does not go back");
    if (FServices->FAdvance)
        FServices->FAdvance(Milliseconds);
    else
        FServices->FClock->Advance(static_cast<uint64_t>(Milliseconds));
}

void TSimIde::SetClockHandler(std::function<void(int64_t)> Advance,
                              std::function<int64_t()> NowFunc) {
    // The two negations turn the functions into flags, so this raises when exactly one is given.
    // Two empty functions are allowed and bring the clock back into use.
    if (!Advance != !NowFunc) throw EIdeError("A clock handler needs both Advance and Now");
    FServices->FAdvance = std::move(Advance);
    FServices->FClockNow = std::move(NowFunc);
}

TClock& TSimIde::Clock() const {
    return *FServices->FClock;
}

void TSimIde::SetClock(TClock& Value) {
    // A new clock ends a handler's rule and starts time afresh: if the clock shows 5000 now, Now
    // gives 0, and at 5250 it gives 250.
    FServices->FAdvance = nullptr;
    FServices->FClockNow = nullptr;
    FServices->FClock = &Value;
    FServices->FClockStart = Value.Now();
}

void TSimIde::LoadPackage(TPackage Package) {
    for (const TPackage& P : FServices->FPackages)
        if (SameText(P.FileName, Package.FileName))
            throw EIdeError(Format("Package %s is already loaded", {Package.FileName}));
    FServices->Record("package loaded " + Package.FileName);
    // Listed before its code runs, so that code can find it loaded. The guard below takes it off
    // again by removing the last entry.
    FServices->FPackages.push_back(Package);
    {
        // A package that fails to load or register is not loaded.
        TScopeGuard Unloaded([&] { FServices->FPackages.pop_back(); });
        if (Package.Load) Package.Load();
        // Set around Register only: wizards registered there belong to the package, those
        // registered by Load do not. The guard clears it on every way out.
        FServices->FRegisteringPackage = Package.FileName;
        TScopeGuard Registered([&] { FServices->FRegisteringPackage.clear(); });
        if (Package.Register) Package.Register();
        // From here on the package stays loaded, even if a listener fails in the notification that
        // follows.
        Unloaded.Dismiss();
    }
    FServices->FileNotify(ofnPackageInstalled, Package.FileName);
}

void TSimIde::UnloadPackage(const String& FileName) {
    auto It = std::find_if(FServices->FPackages.begin(), FServices->FPackages.end(),
                           [&](const TPackage& P) { return SameText(P.FileName, FileName); });
    if (It == FServices->FPackages.end())
        throw EIdeError(Format("Package %s is not loaded", {FileName}));
    // A copy, because erasing the entry would take the functions along that are still to be
    // called.
    const TPackage Package = *It;
    // Removed first, so a package whose clean-up raises is not left in the list.
    FServices->FPackages.erase(It);
    FServices->FileNotify(ofnPackageUninstalled, Package.FileName);
    if (Package.Unregister) Package.Unregister();
    auto& Owned = FServices->FPackageWizards;
    for (auto W = Owned.begin(); W != Owned.end();)
        if (SameText(W->first, Package.FileName)) {
            const int32_t Handle = W->second;
            // The handle is read and the pair erased before the wizard is told, and erase supplies
            // the next position for the loop.
            W = Owned.erase(W);
            FServices->FWizards.Destroy(Handle);
        } else {
            ++W;
        }
    // Last, after Unregister and after the package's wizards were told, because both may still run
    // the package's code.
    if (Package.Unload) Package.Unload();
    FServices->Record("package unloaded " + Package.FileName);
}

void TSimIde::AddPaletteItem(const String& Group, const String& ClassName, const String& Package,
                             std::vector<uint32_t> Icon, int32_t IconSize) {
    // An icon of size 16 needs 256 pixels. An empty icon is accepted with any size and makes
    // PaintIcon return false.
    if (!Icon.empty() && Icon.size() != static_cast<size_t>(IconSize) * IconSize)
        throw EIdeError("A palette icon needs IconSize x IconSize pixels");
    FServices->FPalette->Group(Group).AddComponent(ClassName, Package, std::move(Icon), IconSize);
}

const std::vector<String>& TSimIde::LoadedPalettePackages() const {
    return FServices->FLoadedPackages;
}

// ---- Drag and drop on a designer ----

namespace {

// The side of the square that counts as hit for a component without a visible control of its own.
inline constexpr int32_t DesignIconSize = 28;

// The icon rectangle of a non-visual component placed on the form; false for controls
// and components without a place.
bool IconRect(TComponent* Component, TRect& Rect) {
    // Left 40 and Top 10 give the rectangle 40, 10, 68, 38. Text that is no number counts as 0,
    // while a missing value means the component has no place.
    if (dynamic_cast<TSimControl*>(Component) != nullptr) return false;
    const String Left = DesignProperty(Component, "Left");
    const String Top = DesignProperty(Component, "Top");
    if (Left.empty() || Top.empty() || !DesignProperty(Component, "Parent").empty()) return false;
    const int32_t L = StrToIntDef(Left, 0);
    const int32_t T = StrToIntDef(Top, 0);
    Rect = {L, T, L + DesignIconSize, T + DesignIconSize};
    return true;
}

// The deepest visible control under the point that can hold controls, among the form's
// top-level controls (last created first) and their children; the point becomes that
// control's client coordinates. Nullptr (the form) when none holds controls.
TSimControl* ControlUnder(TComponent& Root, TPoint& P) {
    TSimControl* Found = nullptr;
    // Only controls without a parent are tested here. Later components are tried first, so of two
    // that overlap the newer one is hit.
    for (int32_t I = Root.ComponentCount() - 1; I >= 0 && Found == nullptr; --I) {
        auto* Control = dynamic_cast<TSimControl*>(Root.Components(I));
        if (Control != nullptr && Control->Parent() == nullptr && Control->Visible() &&
            Control->BoundsRect().Contains(P))
            Found = Control;
    }
    TSimControl* Deepest = nullptr;
    TPoint Inside = P;
    TPoint Q = P;
    for (TSimControl* C = Found; C != nullptr && C->Visible(); C = C->ControlAtPos(Q)) {
        // Each step turns the point into the coordinates of the control reached. For a point 50,
        // 60 and a panel at 10, 20 the point becomes 40, 40.
        Q = {Q.X - C->Left(), Q.Y - C->Top()};
        // A control that cannot hold others is passed through but not remembered. For a button on
        // that panel the result is still the panel with 40, 40.
        if (!AcceptsControls(C->ClassName())) continue;
        Deepest = C;
        Inside = Q;
    }
    P = Inside;
    return Deepest;
}

// Returns an empty handle when no target is registered for the drag object's class, which MoveDrag
// reads as a refusal.
TIntf<IDragTarget> MakeDragTarget(const std::vector<std::pair<String, TDragTargetFactory>>& Targets,
                                  const TDragObject& Source, IDesigner& Designer) {
    for (const auto& [Name, Factory] : Targets)
        if (SameText(Name, Source.ClassName())) return Factory(Designer);
    return {};
}

} // namespace

TDropPlace TSimIde::FindDropPlace(const String& TargetPath, int32_t X, int32_t Y) {
    const size_t Dot = TargetPath.find('.');
    // Without a dot the length is npos and the whole text is the form's name.
    const String FormName = TargetPath.substr(0, Dot);
    TSimModule* Module = FServices->ModuleOfForm(FormName);
    if (Module == nullptr) throw EIdeError(Format("Form %s is not open", {FormName}));
    TDropPlace Place;
    Place.Designer = &Module->Designer();
    Place.Target = Module->Root();
    Place.X = X;
    Place.Y = Y;
    // A component named outright is the target as it stands, and the coordinates are taken as
    // given. Only for a bare form name is the target worked out from the point.
    if (Dot != String::npos) {
        Place.Target = FindComponentPath(TargetPath);
        return Place;
    }
    TDesignRoot& Root = *Module->Root();
    // Icons are tested before controls, the newest first, so an icon lying over a panel receives
    // the drop.
    for (int32_t I = Root.ComponentCount() - 1; I >= 0; --I) {
        TRect Icon;
        if (IconRect(Root.Components(I), Icon) && Icon.Contains({X, Y})) {
            // The container wraps the component for the drag target and belongs to Place, so
            // Target is valid only as long as Place lives.
            Place.Container = MakeComponent<TComponentContainer>(Root.Components(I));
            Place.Target = Place.Container.get();
            // Relative to the icon: X 45 on an icon at 40 becomes 5.
            Place.X = X - Icon.Left;
            Place.Y = Y - Icon.Top;
            return Place;
        }
    }
    TPoint P{X, Y};
    if (TSimControl* Control = ControlUnder(Root, P)) {
        Place.Target = Control;
        Place.X = P.X;
        Place.Y = P.Y;
    }
    return Place;
}

bool TSimIde::MoveDrag(TDragObject& Source, const TDropPlace& Place, int32_t X, int32_t Y,
                       TIntf<IDragTarget>& Target) {
    // A target is made for every move. It is handed back so that DragDrop can finish on the same
    // object that accepted the drag.
    Target = MakeDragTarget(FServices->FDragTargets, Source, *Place.Designer);
    const bool Accepted =
        Target && Target->DragOver(Place.Target, &Source, Place.X, Place.Y, dsDragMove);
    // The cursor is asked for whether or not the drag was accepted, with the point as the caller
    // gave it and not the one relative to the target.
    FServices->FDragCursor = Source.GetDragCursor(Accepted, X, Y);
    return Accepted;
}

bool TSimIde::DragOver(TDragObject& Source, const String& TargetPath, int32_t X, int32_t Y) {
    TIntf<IDragTarget> Target;
    return MoveDrag(Source, FindDropPlace(TargetPath, X, Y), X, Y, Target);
}

bool TSimIde::DragDrop(TDragObject& Source, const String& TargetPath, int32_t X, int32_t Y) {
    const TDropPlace Place = FindDropPlace(TargetPath, X, Y);
    TIntf<IDragTarget> Target;
    // A drop is preceded by a move at the same point, and its answer decides whether the drop
    // takes place.
    const bool Accepted = MoveDrag(Source, Place, X, Y, Target);
    // Recorded before the drop runs, so the components it creates appear after this line in the
    // trace.
    FServices->Record(Format("designer %s drop %s at %d,%d %s",
                             {Place.Designer->GetRootName(), Source.ClassName(), X, Y,
                              String(Accepted ? "accepted" : "refused")}));
    if (Accepted) Target->DragDrop(Place.Target, &Source, Place.X, Place.Y);
    // The source is told the outcome in both cases; after a refusal it gets no target.
    Source.Finished(Accepted ? Place.Target : nullptr, Place.X, Place.Y, Accepted);
    return Accepted;
}

TCursor TSimIde::DragCursor() const {
    return FServices->FDragCursor;
}

void TSimIde::QueueNewFieldAnswer(bool Ok, const String& FieldName) {
    FServices->FNewFieldAnswers.emplace_back(Ok, FieldName);
}

std::vector<String> TSimIde::UnusedNewFieldAnswers() const {
    // Answers left over at the end show that a dialog a script expected did not appear. Each reads
    // "ok NAME" or "cancel", oldest first.
    std::vector<String> Result;
    for (const auto& [Ok, FieldName] : FServices->FNewFieldAnswers)
        Result.push_back(Ok ? "ok " + FieldName : String("cancel"));
    return Result;
}

const std::vector<TIdeEvent>& TSimIde::Events() const {
    // The live list and not a copy: it grows with each recorded event, and ClearEvents empties it.
    return FServices->FEvents;
}
void TSimIde::ClearEvents() {
    FServices->FEvents.clear();
}
void TSimIde::AddEvent(const String& Text) {
    FServices->Record(Text);
}
const std::vector<String>& TSimIde::HelpCalls() const {
    return FServices->FHelpCalls;
}
std::vector<TMenuEntry>& TSimIde::MainMenu() {
    // Gives the menu even while SetMainMenuAvailable has hidden it from plug-ins, so a script can
    // still inspect it.
    return FServices->FMainMenu;
}
const std::vector<String>& TSimIde::DockableForms() const {
    return FServices->FDockable;
}
void TSimIde::SetMainMenuAvailable(bool Value) {
    FServices->FHasMainMenu = Value;
}
const std::vector<TAboutBoxEntry>& TSimIde::AboutBox() const {
    return FServices->FAboutBox;
}

String TSimIde::DumpProject() {
    TSimProject* Project = FServices->FProject.Get();
    if (Project == nullptr) return "no project\n";
    String Out = "project " + FilePart(Project->FFileName) + " " + Project->FPersonality + "\n";
    for (const auto& E : Project->FEntries) {
        Out += Format("  module %s %s type %d", {E->GetName(), FilePart(E->GetFileName()),
                                                 static_cast<int32_t>(E->GetModuleType())});
        if (!E->GetFormName().empty()) Out += " form " + E->GetFormName();
        // The mark comes from the list of open modules, so the dump shows the project's units and
        // which of them are open in one view.
        if (FServices->ModuleOfFile(E->GetFileName()) != nullptr) Out += " open";
        Out += "\n";
    }
    return Out;
}

namespace {

void DumpFieldDefs(String& Out, const TFieldDefs& Defs, const String& Indent) {
    for (int32_t I = 0; I < Defs.Count(); ++I) {
        const TFieldDef* Def = Defs[I];
        Out += Format("%sdef %s type %d size %d\n",
                      {Indent, Def->Name(), static_cast<int32_t>(Def->DataType()), Def->Size()});
        // ChildDefs is reached through a cast because Defs is const here. Asking HasChildDefs
        // first limits this to definitions that have children; each level is indented by two more
        // blanks.
        if (Def->HasChildDefs())
            DumpFieldDefs(Out, const_cast<TFieldDef*>(Def)->ChildDefs(), Indent + "  ");
    }
}

// " (kept)" after a link the form keeps by name while the component is not there.
String KeptMark(const TComponent& Instance, const String& Prop) {
    // A property with a live link gets no mark even if a kept name is still stored, because the
    // live link is what counts.
    if (KeptLink(&Instance, Prop).empty()) return String();
    for (const auto& [Linked, Target] : ComponentLinks(Instance))
        if (SameText(Linked, Prop)) return String();
    return " (kept)";
}

// Place, parent and published values of a control; links as the form file names them.
void DumpControl(String& Out, const TSimControl& Control) {
    Out += Format("    Bounds = %d, %d, %d, %d\n",
                  {Control.Left(), Control.Top(), Control.Width(), Control.Height()});
    if (Control.Parent() != nullptr)
        Out += "    Parent = " + ComponentName(Control.Parent()) + "\n";
    for (const String& Name : Control.PropNames())
        Out +=
            "    " + Name + " = " + GetPropertyText(Control, Name) + KeptMark(Control, Name) + "\n";
}

} // namespace

String TSimIde::DumpForm(const String& FormName) {
    // Only modules with a form are in the index, so the root below needs no test.
    TSimModule* Module = FServices->ModuleOfForm(FormName);
    if (Module == nullptr) throw EIdeError(Format("Form %s is not open", {FormName}));
    TDesignRoot* Root = Module->Root();
    String Out = "form " + ComponentName(Root) + ": " + Root->FormClass() + " (" +
                 Root->AncestorClass() + ")\n";
    for (int32_t I = 0; I < Root->ComponentCount(); ++I) {
        TComponent* C = Root->Components(I);
        Out += "  " + ComponentName(C) + ": " + C->ClassName();
        if (IsFromAncestor(C)) Out += " inherited";
        Out += "\n";
        auto* Field = dynamic_cast<TField*>(C);
        // The properties printed by name, so that the loop over the design properties does not
        // print them again.
        std::vector<String> Shown;
        for (const char* Prop : {"Connection", "DataSet", "MasterSource", "FieldName"}) {
            // A field's dataset is the last of its lines, there when it has none too.
            if (Field != nullptr && SameText(Prop, "DataSet")) continue;
            const String Value = GetPropertyText(*C, Prop);
            if (Value.empty()) continue;
            Out += "    " + String(Prop) + " = " + Value + KeptMark(*C, Prop) + "\n";
            Shown.push_back(Prop);
        }
        if (Field != nullptr) {
            Out += "    DataSet = " + GetPropertyText(*C, "DataSet") + "\n";
            Shown.push_back("DataSet");
        }
        // Whatever else was set at design time, including the place of components that are not
        // controls.
        for (const auto& [Name, Value] : DesignProperties(C))
            if (std::none_of(Shown.begin(), Shown.end(),
                             [&Key = Name](const String& P) { return SameText(P, Key); }))
                Out += "    " + Name + " = " + Value + "\n";
        if (auto* Control = dynamic_cast<TSimControl*>(C)) DumpControl(Out, *Control);
        if (auto* DataSet = dynamic_cast<TDataSet*>(C))
            DumpFieldDefs(Out, DataSet->FieldDefs(), "    ");
    }
    return Out;
}

String TSimIde::FormFileText(const String& FormName) {
    TSimModule* Module = FServices->ModuleOfForm(FormName);
    // Produces the text of the form as a save would describe it, without touching the disk. A
    // binary form file is shown as text here too.
    if (Module == nullptr || Module->Root() == nullptr)
        throw EIdeError(Format("Form %s is not open", {FormName}));
    return WriteFormText(FormObjectOf(
        *Module->Root(), [this](const String& Class) { return EffectiveForm(Class); }));
}

namespace {

// The file is the old one or the whole new one, never a part.
void ReplaceFile(const String& Path, const String& Data) {
    // In the same folder as the target, so that the rename stays within one file system.
    const String Temporary = Path + ".zemfa-new";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
        Out << Data;
        // Flushed before the test, since data still in the buffer could fail to be written after
        // the check.
        Out.flush();
        if (!Out) throw EIdeError(Format("Cannot write %s", {Temporary}));
    }
    std::error_code Error;
    fs::rename(Temporary, Path, Error);
    if (Error) {
        // The half-finished replacement is cleared away and the old file stays. The message names
        // the target, as Error may be overwritten here.
        fs::remove(Temporary, Error);
        throw EIdeError(Format("Cannot replace %s", {Path}));
    }
}

// The form written as its file is: a binary form file stays binary.
void WriteFormFile(const String& Path, const TFormObject& Form) {
    // The file on disk decides the format; a form that has no file yet is written as text.
    const bool Binary = fs::exists(Path) && ReadWholeFile(Path).rfind("TPF0", 0) == 0;
    ReplaceFile(Path, Binary ? WriteFormBinary(Form) : WriteFormText(Form));
}

// Links "Old.Name" in Value become "New.Name"; whether any did.
bool RenameLinks(TFormValue& Value, const String& Old, const String& New) {
    bool Changed = false;
    // Only identifiers count as links, so text that merely looks like one stays. The dot must
    // follow directly: with Old "Form1", "Form1.Query1" is changed and "Form10.Query1" is not. The
    // size test comes first so that the index is valid.
    if (Value.Type == TValueType::vaIdent && Value.Str.size() > Old.size() &&
        Value.Str[Old.size()] == '.' && SameText(Value.Str.substr(0, Old.size()), Old)) {
        Value.Str = New + Value.Str.substr(Old.size());
        Changed = true;
    }
    // The call stands before Changed, because the other order would stop calling after the first
    // hit and leave later links with the old name.
    for (TFormValue& Item : Value.List)
        Changed = RenameLinks(Item, Old, New) || Changed;
    for (TFormItem& Item : Value.Items)
        for (TFormProperty& Prop : Item.Props)
            Changed = RenameLinks(Prop.Value, Old, New) || Changed;
    return Changed;
}

bool RenameLinks(TFormObject& Object, const String& Old, const String& New) {
    bool Changed = false;
    for (TFormProperty& Prop : Object.Props)
        Changed = RenameLinks(Prop.Value, Old, New) || Changed;
    // Nested components are covered by recursion, so one call on the form's object treats the
    // whole file.
    for (TFormObject& Child : Object.Children)
        Changed = RenameLinks(Child, Old, New) || Changed;
    return Changed;
}

// The project file's entry "Unit in 'File' {Old...}" naming New instead.
String RenameDprForm(const String& Text, const String& Old, const String& New) {
    // The word boundary keeps Form1 from matching Form10. Only the name is replaced, so a type
    // behind it, as in "{Form1: TDataModule}", stays.
    const std::regex Entry(R"((\bin\s+'[^']+'\s*\{\s*))" + Old + R"(\b)", std::regex::icase);
    // The name follows "$1" directly. Rename accepts only names that do not begin with a digit, so
    // the group number cannot run on into the name.
    return std::regex_replace(Text, Entry, "$1" + New);
}

} // namespace

TFormObject TSimServices::ReadProjectForm(const String& FormFile) const {
    // The file still has the names from its last save. The waiting renames are applied in order to
    // the copy in memory, and the file stays as it is.
    TFormObject Form = ReadFormFile(FormFile);
    for (const auto& Rename : FFormRenames)
        RenameLinks(Form, Rename.Old, Rename.New);
    return Form;
}

void TSimServices::SaveFormRenames(const String& UnitFile) {
    std::vector<TFormRename> Saving;
    for (const auto& Rename : FFormRenames)
        if (SameText(Rename.UnitFile, UnitFile)) Saving.push_back(Rename);
    // Without a waiting rename of this unit the project file and the other forms are not touched.
    if (Saving.empty() || !FProject) return;
    const String& Project = FProject->FFileName;
    const String Text = ReadWholeFile(Project);
    String Renamed = Text;
    for (const auto& Rename : Saving)
        Renamed = RenameDprForm(Renamed, Rename.Old, Rename.New);
    // Written only when the text differs, so a project file that does not name the form keeps its
    // bytes and its date.
    if (Renamed != Text) ReplaceFile(Project, Renamed);
    // The open forms write their links as they are; the closed ones are read and written.
    for (const auto& E : FProject->FEntries) {
        const String FormFile = ResolveFile(ChangeExt(E->GetFileName(), ".dfm"));
        // Units without a form, open modules and missing form files are skipped. An open form
        // writes the new names when it is saved itself.
        if (E->GetFormName().empty() || ModuleOfFile(E->GetFileName()) != nullptr ||
            !fs::exists(FormFile))
            continue;
        // Read directly and not through ReadProjectForm, which would also apply renames of other
        // units that are not saved yet and so write them to disk too early.
        TFormObject Form = ReadFormFile(FormFile);
        bool Changed = false;
        for (const auto& Rename : Saving)
            Changed = RenameLinks(Form, Rename.Old, Rename.New) || Changed;
        if (Changed) WriteFormFile(FormFile, Form);
    }
    // Forgotten only after all files were written; if one write raises, the renames wait for the
    // next save.
    std::erase_if(FFormRenames,
                  [&](const TFormRename& Rename) { return SameText(Rename.UnitFile, UnitFile); });
    Record("project saved " + FilePart(Project));
}

void TSimIde::SaveFile(const String& FileName) {
    TSimModule* Module = FServices->ModuleOfFile(FileName);
    if (Module == nullptr) throw EIdeError(Format("%s is not open", {FileName}));
    // The unit's text is written only when changed, whereas the form is written on every save. The
    // mark is cleared after the write, so a failed one is tried again next time.
    if (Module->FUnitChanged) {
        ReplaceFile(Module->FFileName, Module->FUnitText);
        Module->FUnitChanged = false;
        FServices->Record("file saved " + FilePart(Module->FFileName));
    }
    // A rename of the module reaches the project file and the closed forms' links.
    FServices->SaveFormRenames(Module->FFileName);
    if (Module->Root() == nullptr) return;
    // The form is described relative to its ancestor, which EffectiveForm supplies with unsaved
    // changes of open ancestor forms included.
    const TFormObject Form =
        FormObjectOf(*Module->Root(), [this](const String& Class) { return EffectiveForm(Class); });
    WriteFormFile(Module->FFormFile, Form);
    FServices->Record("file saved " + FilePart(Module->FFormFile));
}

void TSimIde::SaveAll() {
    // The names are copied first, so the loop does not depend on the module list staying unchanged
    // while files are saved.
    std::vector<String> Files;
    for (const auto& Module : FServices->FModules)
        Files.push_back(Module->FFileName);
    for (const String& File : Files)
        SaveFile(File);
}

String TSimIde::DumpSelection() {
    TSimModule* Module = FServices->FCurrent;
    // A current unit without a form reads the same as no current module. A form with nothing
    // selected gives empty brackets instead.
    if (Module == nullptr || Module->Root() == nullptr) return "selection none\n";
    std::vector<String> Names;
    for (TPersistent* Item : Module->FSelection)
        Names.push_back(SelectedName(Item));
    return "selection " + Module->FormName() + " [" + Joined(Names, ", ") + "]\n";
}

} // namespace zemfa::ide
