// The package's wizard in the environment, its Tools-menu item and the Register
// procedure the environment calls after loading the package.
#pragma once

#include "idesim/IdeIntf.h"

namespace zemfa {

inline constexpr const char* SVtrExpertID = "Quessa.Vantor";
inline constexpr const char* SVtrExpertName = "Vantor";
inline constexpr const char* SVtrMenuItemName = "ZrVantor";
inline constexpr const char* SVtrMenuItemCaption = "Vantor";
inline constexpr const char* SVtrToolsMenuName = "ToolsMenu";

// Shows the tool window from the environment's wizard list and from its Tools-menu item.
// The environment owns it through its count once registered.
class TVtrExpert : public ide::TInterfacedObject, public ide::IWizard {
public:
    TVtrExpert() = default;
    // Takes its item out of the Tools menu again.
    ~TVtrExpert() override;

    void AfterSave() override {}
    void BeforeSave() override {}
    void Destroyed() override {}
    void Modified() override {}
    String GetIDString() override { return SVtrExpertID; }
    String GetName() override { return SVtrExpertName; }
    // Enabled, nothing else.
    int32_t GetState() override { return 0; }
    void Execute() override;
    // The menu item's click.
    void OnExecute(TObject* Sender);
    // Puts "Vantor" first into the Tools menu; without a main menu or a Tools menu the
    // log says so and nothing is inserted.
    void AddToolsMenuItem();

private:
    bool FMenuItemInserted = false;
};

// The registered wizard while it lives; nullptr otherwise.
TVtrExpert* DockFrmExpert();

// Called by the environment once after the package's units are initialised: about-box
// entry, wizard, Tools-menu item. Logs every step and never raises.
void Register();

// The unit's load and unload parts: the tool window is made and removed. Never raise.
void VtrExpertInitialization();
void VtrExpertFinalization();

} // namespace zemfa
