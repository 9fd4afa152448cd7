/*
 * Ties the tool window to the development environment. Initialization creates the window, Register
 * adds the about-box entry and the wizard with its Tools-menu item, and finalization removes the
 * window. The wizard's Execute and the menu click both end in showing that window. ExpertInstance
 * only remembers the current wizard and holds no reference, so the destructor has to clear it.
 */
#include "vantor/VtrExpert.h"

#include "rtl/SysUtils.h"
#include "vantor/VtrResources.h"
#include "vantor/VtrServicesProxy.h"
#include "vantor/VtrToolWindow.h"
#include "vantor/VtrUtils.h"

namespace zemfa {

namespace {

// Both numbers appear again below as the texts "#102" and "#106" handed to the environment; number
// and text must change together.
constexpr int32_t ResAboutBitmap = 102;
constexpr int32_t ResMenuBitmap = 106;

// A static inside the function is set up on first use, so it does not depend on the order in which
// units are initialised.
TVtrExpert*& ExpertInstance() {
    static TVtrExpert* expert = nullptr;
    return expert;
}

void ExpertLog(const String& Message) {
    TVtrUtils::AddLogMessage(Message);
}

ide::IServices& ExpertServices() {
    ide::IServices* services = ide::IdeServices();
    // Callers get a reference and need no null test, but they must expect this exception.
    if (services == nullptr) throw Exception("The environment's services are not available");
    return *services;
}

// The first top-level item named "ToolsMenu" in any case; nested items do not count.
ide::TMenuEntry* FindToolsMenu(std::vector<ide::TMenuEntry>& MainMenu) {
    // The loop variable is a reference, so the returned address points into the caller's vector
    // and holds only until that vector is changed.
    for (ide::TMenuEntry& item : MainMenu)
        if (SameText(item.Name, SVtrToolsMenuName)) return &item;
    return nullptr;
}

void AddProductInfo(ide::IServices& Services) {
    // Fails here, not in the environment, when the picture is missing.
    (void)VtrResourceBitmap(ResAboutBitmap);
    const String notice = "Copyright (c) Tamrok. All rights reserved.";
    Services.AddAboutBoxEntry(
        {"Tamrok", notice, "Tamrok Vantor",
         notice + "\r\nWeb: https://tamrok.example/vantor" + "\r\nSupport: support@tamrok.example",
         "#102"});
}

} // namespace

TVtrExpert* DockFrmExpert() {
    return ExpertInstance();
}

TVtrExpert::~TVtrExpert() {
    // Cleared only when it still names this object, so the end of an older wizard does not wipe
    // out a newer one.
    if (ExpertInstance() == this) ExpertInstance() = nullptr;
    if (!FMenuItemInserted || ide::IdeServices() == nullptr) return;
    // An exception that left a destructor would end the process, so removal failures stop here.
    try {
        std::vector<ide::TMenuEntry>* mainMenu = ide::IdeServices()->GetMainMenu();
        // The Tools menu is looked up afresh, since an address kept from the insertion could be
        // stale by now.
        if (ide::TMenuEntry* tools = mainMenu ? FindToolsMenu(*mainMenu) : nullptr)
            ide::IdeServices()->RemoveMenuItem(*tools, SVtrMenuItemName);
    } catch (...) {
        // The environment is going away; its menu goes with it.
    }
}

void TVtrExpert::Execute() {
    TVtrToolWindow::ShowForm();
}

void TVtrExpert::OnExecute(TObject* Sender) {
    (void)Sender;
    TVtrToolWindow::ShowForm();
}

void TVtrExpert::AddToolsMenuItem() {
    ExpertLog("TVtrExpert.AddToolsMenuItem - Try get IDE TMain menu object");
    ide::IServices& services = ExpertServices();
    std::vector<ide::TMenuEntry>* mainMenu = services.GetMainMenu();
    // Leaving here, or below without a Tools menu, keeps FMenuItemInserted false, so the
    // destructor leaves the menu alone.
    if (mainMenu == nullptr) {
        ExpertLog("TVtrExpert.AddToolsMenuItem - IDE MainMenu not found!");
        return;
    }
    ExpertLog("TVtrExpert.AddToolsMenuItem - try find tools menu");
    (void)VtrResourceBitmap(ResMenuBitmap);
    ExpertLog("TVtrExpert.AddToolsMenuItem - try add Vtr icon in IDE image list");
    const int32_t imageIndex = services.AddMenuImage("#106");
    ExpertLog("TVtrExpert.AddToolsMenuItem - Create custom menu item");
    ide::TMenuEntry item{SVtrMenuItemName, SVtrMenuItemCaption, "#106", {}, {}, imageIndex};
    // The item leaves the menu with the expert (destructor), so the click never outlives it.
    item.OnClick = [this] { OnExecute(nullptr); };
    ExpertLog("TVtrExpert.AddToolsMenuItem - try insert custom menu item in IDE main menu");
    ide::TMenuEntry* tools = FindToolsMenu(*mainMenu);
    if (tools == nullptr) {
        ExpertLog("TVtrExpert.AddToolsMenuItem - Tools menu not found!");
        return;
    }
    services.InsertMenuItem(std::move(item), *tools, 0);
    // Set only after the insertion has returned; if it raises, there is no item for the destructor
    // to remove.
    FMenuItemInserted = true;
    ExpertLog("TVtrExpert.AddToolsMenuItem - success");
}

void Register() {
    ExpertLog("procedure Register - Enter");
    try {
        ExpertLog("procedure Register - Try add product info");
        ide::IServices& services = ExpertServices();
        AddProductInfo(services);
        TVtrToolWindow::ShowOnStart() = false;
        ExpertLog("procedure Register - Try create TVtrExpert");
        // This local reference keeps the wizard alive until the procedure ends. If registration
        // raises before the environment holds its own reference, the wizard is destroyed here and
        // its destructor resets ExpertInstance.
        ide::TIntf<TVtrExpert> expert = ide::MakeIntf<TVtrExpert>();
        ExpertInstance() = expert.Get();
        ExpertLog("procedure Register - Try call RegisterPackageWizard");
        services.RegisterWizard(expert.Get());
        ExpertLog("procedure Register - Try DockFrmExpert.AddToolsMeniItem");
        // Comes after the registration, and a failure is only logged: the wizard then remains
        // registered without a menu item.
        expert->AddToolsMenuItem();
        ExpertLog("procedure Register - success");
    } catch (...) {
        ExpertLog("procedure Register - Failed");
    }
}

void VtrExpertInitialization() {
    ExpertLog("VtrExpert.Initialization - Try create TVtrToolWindow");
    // A failure to create the window is logged and goes no further, so loading the unit can
    // continue.
    try {
        TVtrToolWindow::CreateForm(VtrApiProxy());
        ExpertLog("VtrExpert.Initialization - success");
    } catch (...) {
        ExpertLog("VtrExpert.Initialization - failed");
    }
}

void VtrExpertFinalization() {
    ExpertLog("");
    ExpertLog("***** Vantor prepare to destroy *****");
    ExpertLog("VtrExpert.finalization: Try remove tool window...");
    // Removal is guarded in the same way, so unloading goes on after a failure.
    try {
        TVtrToolWindow::RemoveForm();
        ExpertLog("VtrExpert.finalization: success");
    } catch (...) {
        ExpertLog("VtrExpert.finalization: failed");
    }
}

} // namespace zemfa
