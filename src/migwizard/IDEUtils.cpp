/*
 * Wraps the environment's services in small calls for project, file, menu and message work. Each
 * call fetches the services afresh through WizardServices(), and project queries go on from there
 * to the module services, the main project group and its active project. A missing link in that
 * chain gives an empty result or false, except that AddWizard throws and CloseProject reports
 * success.
 */
#include "migwizard/IDEUtils.h"

namespace zemfa {

using namespace ide;

namespace {

// Makes captions comparable whatever their hotkey marks or case: "&Tools" and "T&OOLS" both become
// "TOOLS".
String UpperPlain(const String& Caption) {
    return UpperCase(StripHotkey(Caption));
}

// Whether the active project lists the module's file: the module's owners include it.
bool OwnedByProject(IModule& Module, IProject& Project) {
    // Modules are matched by file name without regard to case, not by interface identity.
    const String FileName = Module.GetFileName();
    for (int32_t I = 0; I < Project.GetModuleCount(); ++I)
        if (SameText(Project.GetModule(I)->GetFileName(), FileName)) return true;
    return false;
}

} // namespace

// Drops single hotkey marks and turns a doubled one into a literal ampersand, so "Save && E&xit"
// gives "Save & Exit". A lone ampersand at the end vanishes.
String StripHotkey(const String& Caption) {
    String Result;
    for (size_t I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == '&') {
            if (I + 1 < Caption.size() && Caption[I + 1] == '&') Result += '&';
            // Steps onto the character after the mark; together with the loop's own increment this
            // consumes the pair, so the second half of "&&" is not read as a new mark.
            ++I;
            if (I < Caption.size() && Caption[I] != '&') Result += Caption[I];
            continue;
        }
        Result += Caption[I];
    }
    return Result;
}

TIntf<IModuleServices> TIDEUtils::GetModuleServices() {
    IWizardServices* Services = WizardServices();
    return Services ? Services->Services().ModuleServices() : TIntf<IModuleServices>();
}

TIntf<IProject> TIDEUtils::GetActiveProject() {
    TIntf<IModuleServices> Modules = GetModuleServices();
    if (!Modules) return TIntf<IProject>();
    TIntf<IProjectGroup> Group = Modules->MainProjectGroup();
    return Group ? Group->GetActiveProject() : TIntf<IProject>();
}

String TIDEUtils::GetProjectName() {
    TIntf<IProject> Project = GetActiveProject();
    return Project ? Project->GetFileName() : String();
}

bool TIDEUtils::SaveProject() {
    if (!GetActiveProject()) return false;
    // The services need no null check here, since an active project can only be reached through
    // them.
    return WizardServices()->SaveProject(false, true);
}

bool TIDEUtils::CloseProject() {
    TIntf<IModuleServices> Modules = GetModuleServices();
    // With no project group open there is nothing to close, which counts as success.
    if (!Modules || !Modules->MainProjectGroup()) return true;
    return WizardServices()->CloseProjectGroup();
}

bool TIDEUtils::OpenProject(const String& ProjName) {
    IWizardServices* Services = WizardServices();
    return Services != nullptr && Services->OpenProject(ProjName, true);
}

bool TIDEUtils::OpenFile(const String& FileName) {
    IWizardServices* Services = WizardServices();
    return Services != nullptr && Services->OpenFile(FileName);
}

bool TIDEUtils::ReloadFile(const String& FileName) {
    IWizardServices* Services = WizardServices();
    return Services != nullptr && Services->ReloadFile(FileName);
}

int32_t TIDEUtils::GetUnitCount() {
    TIntf<IProject> Project = GetActiveProject();
    return Project ? Project->GetModuleCount() : 0;
}

// Ind counts from zero and must stay below GetUnitCount(); it is passed on unchecked.
String TIDEUtils::GetUnitName(int32_t Ind) {
    TIntf<IProject> Project = GetActiveProject();
    return Project ? Project->GetModule(Ind)->GetFileName() : String();
}

void TIDEUtils::AddWizard(const TKyProductMenu& MainMenu, const String& Caption, const String& Name,
                          std::function<void()> ClickEvent) {
    IWizardServices* Services = WizardServices();
    if (Services == nullptr) throw EIdeError("The environment's services are not assigned");
    std::vector<TMenuEntry>& TopLevel = Services->MainMenuItems();
    TMenuEntry* ProductItem = nullptr;
    bool Clash = false;
    for (TMenuEntry& Item : TopLevel) {
        // The product's entry is recognised by Name, not caption, so a second wizard of the same
        // product joins the existing menu. The search stops there, and only entries ahead of it
        // can count as a caption clash.
        if (SameText(Item.Name, MainMenu.Name)) {
            ProductItem = &Item;
            break;
        }
        if (!MainMenu.AltCaption.empty() &&
            UpperPlain(Item.Caption) == UpperPlain(MainMenu.Caption))
            Clash = true;
    }
    const String ProductCaption = Clash ? MainMenu.AltCaption : MainMenu.Caption;
    if (ProductItem != nullptr) {
        // ProductItem points into the menu vector, so it is used before anything is added.
        ProductItem->Caption = ProductCaption;
    } else {
        TMenuEntry Product{MainMenu.Name, ProductCaption, String(), {}, {}};
        if (TopLevel.empty())
            TopLevel.push_back(std::move(Product));
        else
            Services->AddActionMenu(TopLevel.back().Name, std::move(Product), false, false);
    }
    // The product entry must exist by now, because the wizard's item is attached to it by name.
    Services->AddActionMenu(MainMenu.Name, TMenuEntry{Name, Caption, String(), {}, ClickEvent},
                            true, true);
}

void TIDEUtils::HideProjectForms() {
    TIntf<IModuleServices> Modules = GetModuleServices();
    TIntf<IProject> Project = GetActiveProject();
    if (!Modules || !Project) return;
    for (int32_t I = 0; I < Modules->GetModuleCount(); ++I) {
        TIntf<IModule> Module = Modules->GetModule(I);
        TIntf<IEditor> Source;
        // Stops at the module's first source editor.
        for (int32_t F = 0; F < Module->GetModuleFileCount() && !Source; ++F) {
            TIntf<IEditor> Editor = Module->GetModuleFileEditor(F);
            if (dynamic_cast<ISourceEditor*>(Editor.Get()) != nullptr) Source = Editor;
        }
        // Modules with a single file, or not listed by the active project, are left as they are.
        if (Source && Module->GetModuleFileCount() > 1 && OwnedByProject(*Module, *Project))
            Source->Show();
    }
}

void TIDEUtils::AddMessage(const String& Text) {
    if (IWizardServices* Services = WizardServices()) Services->AddTitleMessage(Text);
}

} // namespace zemfa
