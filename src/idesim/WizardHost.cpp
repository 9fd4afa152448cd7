/*
 * Gives wizard libraries their environment by forwarding to a TSimIde and recording what happens
 * in the message view and the IDE's trace. Libraries first enter a process-wide map under their
 * file name; LoadExperts then matches registry values against that map and runs the entries it
 * finds, handing them the host and a callback that registers wizards with the IDE. The current
 * services pointer is one process-wide variable, not owned here. Opening a project or file turns
 * an Exception into a message and a false result, while an unknown menu item raises EIdeError.
 */
#include "idesim/WizardHost.h"

#include "winsim/Registry.h"

#include <filesystem>
#include <map>

namespace zemfa::ide {

namespace {

IWizardServices* GWizardServices = nullptr;

// Keys are upper-cased file names.
std::map<String, TWizardInitProc>& WizardLibraries() {
    // Built on first use, so a library can register itself during another file's static
    // initialisation.
    static std::map<String, TWizardInitProc> Libraries;
    return Libraries;
}

// The file name of a Windows or POSIX path.
String LibraryFileName(const String& Path) {
    // Cuts after the last separator of either kind: "C:\Wiz\My.dll" and "/opt/My.dll" both give
    // "My.dll".
    const size_t Slash = Path.find_last_of("\\/");
    return Slash == String::npos ? Path : Path.substr(Slash + 1);
}

// Searches Items and their children depth-first; sets List and Index of the found item.
bool FindEntry(std::vector<TMenuEntry>& Items, const String& Name, std::vector<TMenuEntry>*& List,
               size_t& Index) {
    // An item is tested before its children, and they before its next sibling, so among equal
    // names the first in that order wins. List points into the menu itself, so it must be used
    // before the menu changes.
    for (size_t I = 0; I < Items.size(); ++I) {
        if (SameText(Items[I].Name, Name)) {
            List = &Items;
            Index = I;
            return true;
        }
        if (FindEntry(Items[I].Items, Name, List, Index)) return true;
    }
    return false;
}

} // namespace

IWizardServices* WizardServices() {
    return GWizardServices;
}

void SetWizardServices(IWizardServices* Value) {
    GWizardServices = Value;
}

void RegisterWizardLibrary(const String& FileName, TWizardInitProc Init) {
    WizardLibraries()[UpperCase(FileName)] = std::move(Init);
}

TWizardHost::TWizardHost(TSimIde& Ide) : FIde(Ide) {}

TWizardHost::~TWizardHost() {
    // Another host may have been assigned meanwhile; its pointer stays.
    if (GWizardServices == this) GWizardServices = nullptr;
}

IServices& TWizardHost::Services() {
    return FIde.Services();
}

// The second argument has no effect. Only Exception and its descendants become a message; anything
// else passes to the caller.
bool TWizardHost::OpenProject(const String& ProjName, bool) {
    try {
        FIde.OpenProject(ProjName);
        return true;
    } catch (const Exception& E) {
        AddTitleMessage(E.Message());
        return false;
    }
}

bool TWizardHost::OpenFile(const String& FileName) {
    try {
        FIde.OpenFile(FileName);
        return true;
    } catch (const Exception& E) {
        AddTitleMessage(E.Message());
        return false;
    }
}

bool TWizardHost::ReloadFile(const String& FileName) {
    if (!std::filesystem::exists(FileName)) return false;
    FReloaded.push_back(FileName);
    FIde.AddEvent("file reloaded " + LibraryFileName(FileName));
    // An open module shows the file as it now is on disk.
    TIntf<IModuleServices> Modules = Services().ModuleServices();
    // A file that is not open needs no more than the record above. Unlike OpenFile, these calls go
    // straight to the IDE, so what they raise reaches the caller.
    if (Modules && Modules->FindModule(FileName)) {
        FIde.CloseFile(FileName);
        FIde.OpenFile(FileName);
    }
    return true;
}

// Both flags are ignored, and nothing is written.
bool TWizardHost::SaveProject(bool, bool) {
    TIntf<IProject> Project = FIde.ActiveProject();
    if (!Project || FSaveRefused) return false;
    // The simulation keeps no unsaved editor buffers: the files on disk are the project.
    FIde.AddEvent("project saved " + LibraryFileName(Project->GetFileName()));
    return true;
}

bool TWizardHost::CloseProjectGroup() {
    if (FIde.ActiveProject()) FIde.CloseProject();
    return true;
}

std::vector<TMenuEntry>& TWizardHost::MainMenuItems() {
    return FIde.MainMenu();
}

void TWizardHost::AddActionMenu(const String& Reference, TMenuEntry Item, bool InsertAfter,
                                bool InsertAsChild) {
    std::vector<TMenuEntry>* List = nullptr;
    size_t Index = 0;
    if (!FindEntry(MainMenuItems(), Reference, List, Index))
        throw EIdeError("Menu item " + Reference + " not found");
    // Traced before the insertion, because Item is moved from below.
    FIde.AddEvent("menu inserted " + Item.Name + (InsertAsChild ? " in " : " next to ") +
                  Reference);
    if (InsertAsChild) {
        std::vector<TMenuEntry>& Children = (*List)[Index].Items;
        Children.insert(InsertAfter ? Children.end() : Children.begin(), std::move(Item));
    } else {
        // With Reference at index 2, the new item lands at 3 when InsertAfter, else at 2, pushing
        // Reference to 3.
        List->insert(List->begin() + static_cast<std::ptrdiff_t>(Index + (InsertAfter ? 1 : 0)),
                     std::move(Item));
    }
}

void TWizardHost::AddTitleMessage(const String& Text) {
    FMessages.push_back(Text);
    FIde.AddEvent("message " + Text);
}

std::vector<String> TWizardHost::LoadExperts(const String& BaseKey, const String& RegistryFile) {
    TRegistry Registry = RegistryFile.empty() ? TRegistry() : TRegistry(RegistryFile);
    Registry.SetRootKey(HKEY_CURRENT_USER);
    std::vector<String> Loaded;
    if (!Registry.OpenKeyReadOnly(BaseKey + "\\Experts")) return Loaded;
    for (const String& Name : Registry.GetValueNames()) {
        // One bad value must not keep the other experts from loading.
        const TRegDataType Type = Registry.GetDataType(Name);
        if (Type != rdString && Type != rdExpandString) {
            AddTitleMessage("Expert value " + (Name.empty() ? String("(Default)") : Name) +
                            " is not a string; skipped");
            continue;
        }
        const String Path = Registry.ReadString(Name);
        const String FileName = LibraryFileName(Path);
        auto It = WizardLibraries().find(UpperCase(FileName));
        if (It == WizardLibraries().end()) {
            AddTitleMessage("Cannot load wizard library " + Path);
            continue;
        }
        FIde.AddEvent("wizard library loaded " + FileName);
        const TWizardRegisterProc Register = [this](IWizard* Wizard) {
            Services().RegisterWizard(Wizard);
        };
        // The entry's answer is not looked at: Loaded lists each library whose entry returned.
        It->second(*this, Register);
        Loaded.push_back(FileName);
    }
    return Loaded;
}

bool TWizardHost::ClickMenuItem(const String& Name) {
    TMenuEntry* Item = Services().FindMenuItem(Name);
    // Raised outside the try block, so a missing item reaches the caller and is not mistaken for a
    // failing handler. An item without a handler counts as clicked.
    if (Item == nullptr) throw EIdeError("Menu item " + Name + " not found");
    if (!Item->OnClick) return true;
    // The handler may change the menu: call a copy.
    const std::function<void()> Click = Item->OnClick;
    try {
        Click();
        return true;
    } catch (const std::exception& E) {
        AddTitleMessage(String("Unhandled exception: ") + E.what());
        return false;
    }
}

} // namespace zemfa::ide
